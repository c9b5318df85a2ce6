// The application object: process start-up and end.
#pragma once
#include <memory>
#include <wx/app.h>
#include <wx/snglinst.h>
#include <wx/timer.h>

#include "gui/input/hotkeyfilter.h"

class wxFrame;
class wxIdleEvent;
class wxLog;
class mySplashScreen;
class FirstStartChoices;
class UserManagement;

class Quorvane2App : public wxApp {
public:
    Quorvane2App();
    ~Quorvane2App() override;

    // Sets up the process (keep-awake, image formats, single instance, user
    // folders, working folder, log file), then loads the configuration and
    // opens the main window.  False ends the program.
    bool OnInit() override;
    // The hot keys see every key event first (a text entry keeps its keys).
    int FilterEvent(wxEvent& event) override;
    // Writes "end of log" and closes the log file.
    int OnExit() override;

    // Destroys the banner window if it is still shown.
    void CloseSplash();
    // Asks for a system timer resolution of `interval` x 100 ns and logs
    // what is in effect.
    void SetSystemTimer(unsigned interval);

    bool IsStartupComplete() const { return m_startupComplete; }
    // The warning of a high start-up load (above 45 percent); empty below.
    static wxString CpuLoadWarning(double percent);
    // The first-start questions (null: the standard dialogs); for tests.
    void SetFirstStartChoices(std::unique_ptr<FirstStartChoices> choices);
    bool AreStartupChecksDone() const { return m_startupChecksDone; }
    void SetStartupChecksDone() { m_startupChecksDone = true; }

protected:
    // Steps of OnInit, in this order.
    // Refuses a second instance ("%s is already running"); false when one runs.
    bool CheckSingleInstance();
    // Creates the user data folder (and, standing in for an installer, the
    // parameter folder with its sub-folders and the temporary folder) and
    // makes the resources folder the working folder.
    void PrepareFolders();
    // Trims and opens "log.txt" and makes it the toolkit's log target.
    void OpenLog();
    // Restores the previous log target and closes the log file.
    void CloseLog();
    // The command-line argument, and whether it names an existing file or
    // folder (relative to the working folder); an invalid one is said.
    bool WasCalledWithArgument(wxString& argument);
    // The banner "banner.png" of the 3-D model folder, when it loads.
    void ShowSplash();
    // The configuration records from the parameter files.
    void LoadConfiguration();
    // Idle work: the main window's one-time checks.
    void OnIdle(wxIdleEvent& event);

private:
    // SIGTERM / SIGINT: an orderly close through the main window.
    static void OnTerminateSignal(int sig);
    // A termination request: ends the open modal dialogs first and closes
    // the window only once no dialog and no start-up step runs any more
    // (a window deleted under a running dialog would take the dialog along).
    void ContinueTermination();

    bool m_idleHandlerBound = false;
    bool m_closeRequested = false; // a termination asked the main window to close
    wxLog* m_logTarget = nullptr;   // owned
    wxLog* m_previousLog = nullptr; // not owned
    bool m_logInstalled = false;
    mySplashScreen* m_splash = nullptr;
    bool m_splashShown = false;
    wxFrame* m_mainFrame = nullptr;
    bool m_startupChecksDone = false;
    bool m_startupComplete = false;
    bool m_terminating = false; // a termination signal came
    wxTimer m_terminationTimer;  // the next look at it
    wxSingleInstanceChecker m_instanceChecker;
    int m_lastFilterEventType = 0;
    int m_lastFilterKeyCode = 0;
    HotkeyFilterMemory m_hotkeyMemory;
    std::unique_ptr<UserManagement> m_users;
    std::unique_ptr<FirstStartChoices> m_firstStartChoices;

    friend class mySplashScreen;
};

// Ends every shown native message box (GTK's own dialogs behind
// wxMessageDialog and wxMessageBox) with its close button's answer; true when
// one was shown.  GUI thread.
bool EndNativeMessageBoxes();
// Starts keeping the order in which modal windows run (once; the start of
// the program calls it before its first window).  GUI thread.
void WatchModalWindows();
// Ends the innermost modal window with its close button's answer: the one
// whose loop started last (a native message box included).  True when one
// runs; the caller comes back for the next one once that window's loop has
// returned.  One at a time from the innermost out, because a dialog ended
// while a dialog nested in it runs is hidden, but its loop goes on: the
// program waited for ever behind a window that no longer showed.  GUI thread.
bool EndInnermostModal();

// The one application object.
Quorvane2App& wxGetApp();

// The C library's character type: the system's when it is UTF-8, else
// "C.UTF-8", so that file names and arguments beyond ASCII decode (a start
// without LANG is in the "C" locale); numbers always in the "C" form
// (LC_NUMERIC).  Returns the character type now in effect.
wxString UseUtf8CharacterType();

// Process entry of the GUI program (called by main()).
int QuorvMain(int argc, char** argv);
