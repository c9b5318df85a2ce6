// The main window: a notebook of four pages ("Program", "Jog/Setup",
// "Diagnostics", "Custom"), the menus and the status bar.  The frame owns
// the window's interpreter, the simulated machine (demo mode), the program
// listing, the message list and the preview stage, and turns the operator's
// actions into calls on the current machine's BackEnd.
//
// Timer1 (40 ms) watches the machine, refreshes the position displays and
// the current line, presents the prompts of a running program and moves the
// run through its states to its end; Timer2 (1 s) counts the operating time.
// Lengths are millimetres; positions shown are workpiece coordinates.
//
// GUI thread only: every handler, both timers and every BackEnd call of the
// window run there.  The machine's worker runs the program; it is joined in
// the destructor.
#pragma once
#include <array>
#include <memory>
#include <wx/frame.h>
#include <wx/timer.h>

#include "gui/mainframe/previewstage.h"
#include "gui/mainframe/startupprompts.h"
#include "interp/gcodeparser.h"

class BackEnd;
class MessageList;
class MessageMirror;
class PrgExecState;
class RecentFiles;
class RealMachine;
class Simulation;
class SimulationClock;
class TextDisplay;
class wxButton;
class wxNotebook;
class wxPanel;
class wxStaticText;
class wxToggleButton;
class wxListEvent;

class Quorvane2Frame : public wxFrame {
public:
    // Menu and control ids of the frame.
    enum : int {
        ID_FILE_OPEN = wxID_HIGHEST + 100,
        ID_FILE_CLOSE,
        ID_ONLINE_HELP,
        ID_START,
        ID_STOP,
        ID_REWIND,
        ID_OPEN_BUTTON,
        ID_RECENT_FIRST = wxID_FILE1
    };
    static constexpr int Timer1Ms = 40;
    static constexpr int Timer2Ms = 1000;
    static constexpr int DisplayAxes = 4;
    // The close waits for a busy machine at most this long.
    static constexpr int CloseWaitSteps = 20;
    static constexpr int CloseWaitStepMs = 500;

    // `clock`: time base of the simulated machine (null: real time; tests
    // pass a fast clock).  The machine's worker is started here.
    explicit Quorvane2Frame(SimulationClock* clock = nullptr);
    ~Quorvane2Frame() override;

    // --- start-up ---------------------------------------------------------
    // After Show: connects the machine (demo mode on this build when no
    // controller is configured), then the start-up notices.
    void ShowStartupInfo();
    // Opens the controller modules of the mapping file when hardware is
    // configured (general parameter "DemoMode" bit 1 set, bit 0 clear) and
    // makes the real machine current ("Hardware connected: %s"); false when
    // no controller answers (the caller falls back to demo mode).
    bool ConnectHardware();
    // Selects the simulated machine; says "Program runs in DEMO MODE".
    void EnterDemoMode();
    // One-time checks at the first idle moment.
    void StartupChecks();
    bool IsDemoMode() const { return m_demoMode; }

    // --- loading ---------------------------------------------------------
    // The one entry for putting a program into the window.  Refused with a
    // message while the machine runs or a rebuild runs.
    bool LoadNcFile(const wxString& path, const wxString& drawing = wxString());
    void RebuildToolpath(bool reset);
    // Prints the work offsets a program uses (bit n = offset n, 0 G53).
    void ShowOffsetsUsed(unsigned mask);
    void CloseNcFile();

    // --- run control --------------------------------------------------------
    void OnStartButton();
    void OnStopButton();
    void OnRewind();
    // The operator picks the start line of the next start (run from).
    void SelectStartLine(int line);
    // Fast-forwards the interpreter to the selected line; false refuses the
    // start (the error is shown).
    bool PrepareRunFrom(double feed, bool approach, bool rapid);
    // True (and the message "Please stop the machine, first.") while the
    // machine is busy.
    bool IsMachineRunning(bool tell = true);

    // --- timers ------------------------------------------------------------
    // One tick of each timer (the timers call them; tests call them too).
    void Timer1Tick();
    void Timer2Tick();
    void StartTimer1();

    // --- closing -------------------------------------------------------------
    // The orderly close; false while refused (machine running).
    bool CloseFrame(bool force);

    // --- inspection ---------------------------------------------------------
    GCodeParser& GetParser() { return m_parser; }
    BackEnd* GetBackEnd() const { return m_backEnd; }
    Simulation* GetSimulation() const { return m_simulation.get(); }
    RealMachine* GetRealMachine() const { return m_realMachine.get(); }
    // The e-stop text of the status bar ("" while ready).
    wxString GetEstopText() const;
    PrgExecState& GetRunState() { return *m_prgState; }
    TextDisplay* GetProgramList() const { return m_programList; }
    MessageList* GetMessageList() const { return m_messageList; }
    wxNotebook* GetNotebook() const { return m_notebook; }
    wxStaticText* GetPositionText(int axis) const { return m_position[axis]; }
    wxToggleButton* GetStartButton() const { return m_startButton; }
    ToolpathPreview& GetPreview() { return m_preview; }
    int GetSelectedLine() const { return m_selectedLine; }
    double GetOperatingSeconds() const { return m_operatingSeconds; }

    // --- startup (mainframe_startup.cpp, mainframe_close.cpp) ---
    // The dialogs of the machine connection and the close; the frame starts
    // with the windowless answers of StartupPrompts, the program installs
    // the real dialogs.
    void SetStartupPrompts(std::shared_ptr<StartupPrompts> prompts);
    StartupPrompts& GetStartupPrompts() { return *m_startupPrompts; }
    // The connection loop ("Hardware problem", "Network problem", the
    // hardware selection), then the real machine or demo mode.
    // `interactive` false opens the hardware selection first.
    StartupConnectResult ConnectMachine(bool interactive);
    // The driver's pending adapter error: NetworkUsable, NetworkDemoMode or
    // NetworkQuit (the window was asked to close).
    int CheckNetworkAdapter();
    // The same for a driver error `code` with its `text`: only "no network
    // adapter" (-11) asks "Network problem"; Cancel closes the window, with a
    // power-off button it runs in demo mode instead.
    int CheckNetworkError(int code, const wxString& text);
    // Closes the banner window of the start-up.
    void CloseStartupSplash();
    // True once the close has been accepted (also when asked for during the
    // start-up).
    bool IsClosing() const { return m_closing; }
    // 0 open, 1 power-off requested, 2 close accepted, 3 shut down.
    int GetCloseState() const { return m_closeState; }
    // The power-off button ("PowerButtonShow"): runs the shutdown macro; the
    // window closes from Timer1 once the machine is idle.
    void OnPowerOffButton(wxCommandEvent& event);
    // Timer1's part of the start-up and the power-off: closes the banner
    // window, and the window itself once the shutdown macro of the power-off
    // has ended; true when the tick has nothing more to do.
    bool StartupCloseTick();
    // The shutdown macro "Shutdown.txt" as an MDI line, when it exists in
    // the macro folder; true when started.
    bool StartShutdownMacro();

protected:
    // Seams for tests: the file chooser and the run-from question.
    // Empty: cancelled.
    virtual wxString ChooseNcFile();
    // 0 cancel, 1 start at once, 2 retract and approach, 3 reset the cursor;
    // feed and rapid as the dialog gives them.
    virtual int AskRunFrom(int flags, double& feed, bool& rapid);

private:
    // Construction, in order.
    void CreateMachines(SimulationClock* clock);
    void CreateLayout();
    wxPanel* CreateProgramPage(wxNotebook* book);
    wxPanel* CreateJogPage(wxNotebook* book);
    wxPanel* CreateDiagnosticsPage(wxNotebook* book);
    wxPanel* CreateCustomPage(wxNotebook* book);
    void CreateMenus();
    void CreateStatusBarFields();
    void BindEvents();

    // Handlers.
    void OnMenuFileOpen(wxCommandEvent& event);
    void OnMenuFileClose(wxCommandEvent& event);
    void OnMenuRecent(wxCommandEvent& event);
    void OnMenuExit(wxCommandEvent& event);
    void OnOnlineHelp(wxCommandEvent& event);
    void OnStartToggle(wxCommandEvent& event);
    void OnCodeListLine(wxListEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnTimer1(wxTimerEvent& event);
    void OnTimer2(wxTimerEvent& event);

    // Run state helpers.
    void SetRunButton(int mode, bool enabled);
    void ShowRunError();
    void UpdatePositions();
    void SaveAtClose();

    GCodeParser m_parser;
    ToolpathPreview m_preview;
    std::unique_ptr<Simulation> m_simulation;
    std::unique_ptr<RealMachine> m_realMachine; // when a controller is connected
    BackEnd* m_backEnd = nullptr; // the current machine (the simulation in demo mode)
    std::unique_ptr<PrgExecState> m_prgState;
    RecentFiles* m_recentFiles = nullptr; // submenu, owned by the menu bar
    wxTimer m_timer1;
    wxTimer m_timer2;

    // Windows (children of the frame; plain pointers).
    wxNotebook* m_notebook = nullptr;
    TextDisplay* m_programList = nullptr;
    MessageList* m_messageList = nullptr;
    MessageMirror* m_messageMirror = nullptr;
    std::array<wxStaticText*, DisplayAxes> m_position{};
    std::array<wxStaticText*, DisplayAxes> m_jogPosition{};
    wxStaticText* m_modeText = nullptr;
    wxStaticText* m_lineText = nullptr;
    wxToggleButton* m_startButton = nullptr;
    wxButton* m_stopButton = nullptr;
    wxButton* m_rewindButton = nullptr;

    bool m_demoMode = false;
    bool m_rebuildRunning = false;
    bool m_rebuildRequested = false;
    bool m_closing = false;
    int m_selectedLine = 0;
    double m_resumeFeed = 0.0;
    double m_estimatedTime = 0.0; // ms
    double m_operatingSeconds = 0.0;
    int m_lastCursor = -1;
    int m_estopState = 0; // BackEnd::GetEstopState at the last tick

    // --- startup (mainframe_startup.cpp, mainframe_close.cpp) ---
    std::shared_ptr<StartupPrompts> m_startupPrompts = std::make_shared<StartupPrompts>();
    int m_closeState = 0;
};
