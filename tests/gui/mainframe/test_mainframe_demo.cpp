// The main window in demo mode, as an operator uses it: a program is opened
// through the File menu, listed, previewed and started on the simulated
// machine (fast test clock); the position displays follow, the run ends,
// a prompt pauses it, a stop interrupts it, a chosen line starts it.
#include "gui/mainframe/askmsgdialog.h"
#include "gui/operation/progressdialog.h"
#include "gui/mainframe/quorvane2frame.h"
#include "gui/mainframe/mainpages.h"

#include "config/configfiles.h"
#include "config/errors.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "config/paths.h"
#include "gui/listing/textdisplay.h"
#include "gui/operation/prgexecstate.h"
#include "gui/panels/gui_handler.h"
#include "gui/panels/messagelist.h"
#include "gui/preview/gcodegrafic.h"
#include "motion/backend.h"
#include "interp/simulation.h"
#include "tests/common/screenshot.h"
#include "tests/gui/mainframe/demoframe.h"
#include "tests/gui/mainframe/programframe.h"
#include "tests/gui/mainframe/runloop.h"
#include "tests/common/testutil.h"
#include "tests/sim/simenv.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/notebook.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using qvtest::g_boxes;

using qvtest::HasLine;

class DemoFrame : public qvtest::ProgramFrameTest<> {
protected:
    wxString Shown(int axis) { return frame->GetPositionText(axis)->GetValue(); }
};

} // namespace

TEST_F(DemoFrame, OpensInDemoModeWithItsFourPages)
{
    EXPECT_TRUE(frame->IsDemoMode());
    EXPECT_EQ(frame->GetBackEnd(), static_cast<BackEnd*>(frame->GetSimulation()));
    EXPECT_TRUE(HasLine(*frame->GetMessageList(), "Program runs in DEMO MODE"));
    wxNotebook* book = frame->GetNotebook();
    ASSERT_EQ(book->GetPageCount(), 4u);
    const char* names[4] = {"Program", "Jog/Setup", "Diagnostics", "Custom"};
    const char* shots[4] = {"mainframe_program", "mainframe_jog", "mainframe_diagnostics", "mainframe_custom"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(book->GetPageText(i), names[i]);
        book->SetSelection(i);
        wxTheApp->Yield(true);
        qvtest::SaveScreenshot(frame, shots[i]);
    }
}

TEST_F(DemoFrame, AProgramIsLoadedListedAndRunToItsEnd)
{
    const fs::path p = Program("part.nc", "%\nG54\nG0 X10 Y5\nG1 X20 F6000\nG0 Z-2\nM30\n");
    Open(p);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0),
              wxString::Format("File loaded: %s", wxString::FromUTF8(p.string())));
    EXPECT_TRUE(frame->GetTitle().Contains("part.nc"));
    TextDisplay* list = frame->GetProgramList();
    ASSERT_EQ(list->GetVisibleLineCount(), 6);
    EXPECT_EQ(list->OnGetItemText(2, 0), "G0 X10 Y5");
    EXPECT_TRUE(HasLine(*frame->GetMessageList(), "Offsets used: G54"));
    EXPECT_GT(frame->GetPreview()->GetSegmentCount(), 0);
    EXPECT_TRUE(frame->GetRunState().CanStart());
    qvtest::SaveScreenshot(frame, "mainframe_loaded");

    Start();
    EXPECT_TRUE(frame->GetRunState().IsRunning());
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    EXPECT_EQ(Shown(0), "20.000");
    EXPECT_EQ(Shown(1), "5.000");
    EXPECT_EQ(Shown(2), "-2.000");
    // M30 rewinds: the program can be started again.
    EXPECT_TRUE(frame->GetRunState().CanStart());
    EXPECT_FALSE(frame->GetRunState().IsRunning());
}

TEST_F(DemoFrame, AProgramWithoutAStartLabelSaysSoAtLoad)
{
    Open(Program("nolabel.nc", "G0 X10\nM30\n"));
    EXPECT_TRUE(HasLine(*frame->GetMessageList(), "'%'-sign missing at beginning of program"));
}

TEST_F(DemoFrame, APromptPausesTheRunAndItsAnswerIsUsed)
{
    SetAskMsgRunner([](AskMsgDialog& d) {
        EXPECT_EQ(d.GetFieldCount(), 1);
        qvtest::SaveScreenshot(&d, "mainframe_prompt");
        d.GetField(0)->ChangeValue("7");
        return static_cast<int>(wxID_OK);
    });
    Open(Program("ask.nc", "%\nG0 X1\nASKINT \"how far?\" I1 J10\nG0 X=#0\nM0\nG0 Y3\nM30\n"));
    Start();
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    EXPECT_EQ(Shown(0), "7.000");
    EXPECT_EQ(Shown(1), "3.000");
    // M0 paused the run with a confirmation, answered OK.
    EXPECT_EQ(g_boxes.size(), 1u);
}

TEST_F(DemoFrame, APromptKeepsTheInputOffAndTicksInsideItDoNothing)
{
    // The runner is a plain function: it reaches the test through these.
    static Quorvane2Frame* promptFrame;
    static int asked;
    promptFrame = frame;
    asked = 0;
    SetAskMsgRunner([](AskMsgDialog& d) {
        Quorvane2Frame* frame = promptFrame;
        ++asked;
        // The hot keys and handsets are off while the prompt is open.
        EXPECT_EQ(frame->GetInputSuspendCount(), 1);
        EXPECT_EQ(frame->GetTimer1Depth(), 1);
        EXPECT_FALSE(frame->IsTimer1Running());
        // A tick of the prompt's own event loop: refused, no second prompt.
        if (asked == 1)
            frame->Timer1Tick();
        d.GetField(0)->ChangeValue("4");
        return static_cast<int>(wxID_OK);
    });
    Open(Program("asknest.nc", "%\nASKINT \"how far?\" I1 J10\nG0 X=#0\nM30\n"));
    Start();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Shown(0), "4.000");
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    EXPECT_EQ(frame->GetTimer1Depth(), 0);
    EXPECT_TRUE(frame->IsTimer1Running());
}

TEST_F(DemoFrame, EveryEndOfARunSaysWhenAndHowLongAndShowsWhereItEnded)
{
    struct Case {
        const char* name;
        const char* text;
        int shownLine; // the program list's current line afterwards
        bool canStart; // M30 rewinds; M2 wants a rewind; EXIT resumes
    } cases[] = {
        // The list shows the M2 line, after the last move at line 3.
        {"m2.nc", "%\nG0 X1\nG0 X2\nM5\nM9\nM2\n", 6, false},
        {"m30.nc", "%\nG0 X1\nG0 X2\nM30\n", 1, true},
        // The resume line is the one after the EXIT.
        {"exit.nc", "%\nG0 X1\nEXIT\nG0 X5\nM30\n", 4, true},
    };
    auto count = [&](const wxString& part) {
        int n = 0;
        for (const wxString& l : frame->GetMessageList()->GetLines())
            n += l.StartsWith(part) ? 1 : 0;
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open(Program(c.name, c.text));
        const int completed = count("Completed at: "), elapsed = count("Elapsed time: ");
        Start();
        ASSERT_TRUE(RunToEnd());
        EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
        EXPECT_EQ(count("Completed at: "), completed + 1);
        EXPECT_EQ(count("Elapsed time: "), elapsed + 1);
        EXPECT_EQ(frame->GetProgramList()->GetCurrentLine(), c.shownLine);
        EXPECT_EQ(frame->GetRunState().CanStart(), c.canStart);
    }
}

TEST_F(DemoFrame, LinesPrintedByAnotherThreadAppearAtTheNextTick)
{
    MessageList* list = frame->GetMessageList();
    std::thread([] { Print("a line of the machine's worker"); }).join();
    EXPECT_TRUE(list->IsRefreshPending());
    EXPECT_EQ(list->GetItemCount(), list->GetCount() - 1);
    frame->Timer1Tick();
    EXPECT_FALSE(list->IsRefreshPending());
    ASSERT_EQ(list->GetItemCount(), list->GetCount());
    EXPECT_EQ(list->OnGetItemText(list->GetItemCount() - 1, 0), "a line of the machine's worker");
}

// The 40 ms timer as the event loop runs it: a still window with a program
// is woken for its idle work (camera, handwheel display, 3-D view) after
// every second tick, not after each; while the machine moves, after every
// tick, so that the 3-D tool follows it as often as before.
TEST_F(DemoFrame, TheTimerWakesTheIdleWorkOfAStillWindowEverySecondTickAndOfAMovingOneEveryTick)
{
    // The 3-D view draws as in the program (the application enables it).
    struct Rendering {
        Rendering() { GCodeGrafic::EnableRendering(); }
        ~Rendering() { GCodeGrafic::DisableRendering(); }
    } rendering;
    Open(Program("still.nc", "%\nG0 X0 Y0\nG1 X450 F30\nM30\n"));
    // The application's idle passes, counted while it lives.
    struct IdleCounter : wxEvtHandler {
        int passes = 0;
        IdleCounter() { wxTheApp->Bind(wxEVT_IDLE, &IdleCounter::OnIdle, this); }
        ~IdleCounter() override { wxTheApp->Unbind(wxEVT_IDLE, &IdleCounter::OnIdle, this); }
        void OnIdle(wxIdleEvent& e)
        {
            ++passes;
            e.Skip();
        }
    } counter;
    // The idle passes during `ticks` ticks of the timer, the main loop
    // waiting for each (no other event comes to the window meanwhile).
    const auto idleOver = [&](long ticks) {
        const long until = frame->GetTimer1TickCount() + ticks;
        counter.passes = 0;
        while (frame->GetTimer1TickCount() < until)
            g_main_context_iteration(nullptr, TRUE);
        return counter.passes;
    };
    idleOver(50); // the first pictures of the program drawn
    const int still = idleOver(40);
    EXPECT_GE(still, 18);
    EXPECT_LE(still, 24) << "a still window is woken after every tick";
    // Each 10 ms of machine time takes 100 us, so the long move lasts.
    clock.realUs = 100;
    Start();
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    const int moving = idleOver(40);
    EXPECT_TRUE(frame->GetRunState().IsRunning());
    // (under load a tick may come before the idle pass of the one before)
    EXPECT_GE(moving, 25) << "a moving machine's window is woken only after every second tick";
    Command(Quorvane2Frame::ID_STOP, wxEVT_BUTTON);
    clock.realUs = 0;
    ASSERT_TRUE(RunToEnd());
}

TEST_F(DemoFrame, AStopInterruptsTheRunAndResumeFinishesIt)
{
    Open(Program("long.nc", "%\nG0 X0 Y0\nG1 X300 F60\nG0 Y4\nM30\n"));
    // Each 10 ms of machine time takes 100 us, so the long move lasts.
    clock.realUs = 100;
    Start();
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    // A load while the machine runs is refused.
    EXPECT_FALSE(frame->LoadNcFile(wxString::FromUTF8(Program("other.nc", "%\nM30\n").string())));
    ASSERT_FALSE(g_boxes.empty());
    EXPECT_EQ(g_boxes.back(), "Please stop the machine, first.");
    for (int i = 0; i < 50; ++i) {
        frame->Timer1Tick();
        std::this_thread::sleep_for(2ms);
    }
    Command(Quorvane2Frame::ID_STOP, wxEVT_BUTTON);
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(frame->GetRunState().GetFlags() & PrgExecState::Stopped);
    EXPECT_EQ(frame->GetStartButton()->GetLabel(), "Resume");
    const double x = wxAtof(Shown(0));
    EXPECT_GT(x, 0.0);
    EXPECT_LT(x, 300.0);
    clock.realUs = 0;
    Start();
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    EXPECT_EQ(Shown(0), "300.000");
    EXPECT_EQ(Shown(1), "4.000");
}

// A program that loops without moving (no block sends the machine anything
// that takes time) serves the window's commands and ends on Stop as any run
// does; the window's timer work meanwhile (the e-stop display sets outputs
// through the worker) goes on.
TEST_F(DemoFrame, ALoopThatMovesNothingStillEndsOnStop)
{
    using Clock = std::chrono::steady_clock;
    // The run is under test, not the preview: its bound is lowered (the
    // preview of a loop runs to it, minutes in a sanitizer's build).
    frame->SetPreviewBounds(1'000'000, 1'000'000);
    for (const char* text : {"%\nG1 X0 Y0 F500\nREWIND\n", "%\nREWIND\n"}) {
        SCOPED_TRACE(text);
        Open(Program("loop.nc", text));
        Start();
        ASSERT_TRUE(frame->GetRunState().IsRunning());
        const auto ticks = Clock::now();
        for (int i = 0; i < 20; ++i) {
            frame->Timer1Tick();
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_LT(Clock::now() - ticks, 8s) << "the timer waited for the worker";
        ASSERT_TRUE(frame->GetBackEnd()->IsBusy());
        const auto stop = Clock::now();
        Command(Quorvane2Frame::ID_STOP, wxEVT_BUTTON);
        ASSERT_TRUE(RunToEnd(10s));
        EXPECT_LT(Clock::now() - stop, 8s);
        EXPECT_FALSE(frame->GetBackEnd()->IsBusy());
        EXPECT_EQ(frame->GetParser().GetErrorCode(), ERR_USER_BREAK) << frame->GetParser().GetErrorText();
    }
}

// A program's LOGFILE that leaves the folder of the log files or names a
// file the program keeps is refused as the program loads (with its line and
// column), so the program's user and parameter files and a file outside
// the folder stay as they were; a name inside the folder is written by the
// run on the simulated machine.
TEST_F(DemoFrame, ALogFileOutsideTheLogFolderIsRefusedAndNoFileIsReplaced)
{
    const fs::path config(std::string(Paths::GetParameterDir().utf8_str()));
    const fs::path logDir(std::string(Paths::GetLogDir().utf8_str()));
    fs::create_directories(logDir);
    const fs::path outside = logDir.parent_path() / "outside.txt";
    qvtest::WriteFile(outside, "outside\n");
    const fs::path users = config / "Users.txt", table = config / "ParameterTable.txt";
    if (!fs::exists(users))
        qvtest::WriteFile(users, "");
    ASSERT_TRUE(fs::exists(table));
    const std::string before[] = {qvtest::ReadFile(users), qvtest::ReadFile(table), qvtest::ReadFile(outside)};
    const std::string names[] = {"%appdata%/../config/Users.txt", "%appdata%/../config/ParameterTable.txt",
                                 "../outside.txt", outside.string(), "%appdata%/log.txt"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        frame->GetMessageList()->Clear();
        Open(Program("log.nc", "%\nLOGFILE \"" + name + "\"\nPRINT>1;\"overwritten\"\nM30\n"));
        EXPECT_FALSE(frame->GetRunState().CanStart());
        EXPECT_TRUE(HasLine(*frame->GetMessageList(),
                            wxString::FromUTF8("Could not open Logfile: " + name + " line 2 column")));
    }
    EXPECT_EQ(qvtest::ReadFile(users), before[0]);
    EXPECT_EQ(qvtest::ReadFile(table), before[1]);
    EXPECT_EQ(qvtest::ReadFile(outside), before[2]);

    Open(Program("log.nc", "%\nLOGFILE \"%appdata%/run.txt\"\nPRINT>1;\"written\"\nM30\n"));
    ASSERT_TRUE(frame->GetRunState().CanStart()) << frame->GetParser().GetErrorText();
    Start();
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    EXPECT_EQ(qvtest::ReadFile(logDir / "run.txt"), "written\n");
}

TEST_F(DemoFrame, ARunFromAChosenLineStartsThere)
{
    Open(Program("from.nc", "%\nG0 X1 Y1\nG0 Y7\nG0 X3\nM30\n"));
    TextDisplay* list = frame->GetProgramList();
    wxListEvent pick(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
    pick.m_itemIndex = 3; // "G0 X3"
    pick.SetEventObject(list);
    list->ProcessWindowEvent(pick);
    EXPECT_EQ(frame->GetSelectedLine(), 4);
    EXPECT_EQ(frame->GetStartButton()->GetLabel(), "Run from");
    frame->Timer1Tick();
    const wxString y0 = Shown(1);
    Start();
    EXPECT_EQ(frame->runFromAsked, 1);
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    EXPECT_EQ(Shown(0), "3.000");
    // Lines before the chosen one did not move the machine.
    EXPECT_EQ(Shown(1), y0);
}

TEST_F(DemoFrame, RunFromChoiceThreeSetsTheCursorBackToTheResumeLine)
{
    Open(Program("from3.nc", "%\nG0 X1\nG0 X2\nM30\n"));
    frame->SelectStartLine(3);
    frame->runFromChoice = 3;
    Start();
    EXPECT_FALSE(frame->GetRunState().IsRunning());
    EXPECT_EQ(frame->GetSelectedLine(), frame->GetRunState().GetResumeLine());
}

TEST_F(DemoFrame, ALongRebuildShowsTheProgressWindow)
{
    ProgressUpdate progress(5000, frame, &frame->GetParser());
    progress.OnProgress(1200);
    wxTheApp->Yield(true);
    EXPECT_EQ(progress.GetLastPosition(), 1200);
    qvtest::SaveScreenshot(&progress, "mainframe_progress");
}

TEST_F(DemoFrame, TheCloseWritesTheGuiSettings)
{
    EXPECT_TRUE(frame->CloseFrame(false));
    delete frame;
    frame = nullptr;
    EXPECT_TRUE(fs::exists(fs::path(Paths::GetParameterDir().utf8_string()) / "GuiSettings.txt"));
}

// Demo mode shows the demo picture on every page with its tool tip.
TEST_F(DemoFrame, TheStatusPicturesShowTheDemoMode)
{
    const wxString demo = GUI_Handler::StateText(-1, 0);
    ASSERT_FALSE(demo.empty());
    int pictures = 0;
    for (wxStaticBitmap* picture : frame->GetPages().statusBitmap) {
        if (!picture)
            continue;
        ++pictures;
        EXPECT_EQ(picture->GetToolTipText(), demo);
    }
    EXPECT_GT(pictures, 0);
}

// A double-click on "Stop" stops the run and starts nothing; the click of
// its own after the stop has ended starts again.
TEST_F(DemoFrame, ADoubleClickOnStopNeverStartsTheProgramAgain)
{
    Open(Program("long.nc", "%\nG0 X0 Y0\nG1 X300 F60\nG0 Y4\nM30\n"));
    clock.realUs = 100;
    frame->clickClockHeld = true;
    frame->clickMs = 10000;
    Start();
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    for (int i = 0; i < 20; ++i) {
        frame->Timer1Tick();
        std::this_thread::sleep_for(2ms);
    }
    Start(); // "Stop"
    // The stop ends before the second click comes (134 ms later).
    ASSERT_TRUE(RunToEnd());
    ASSERT_TRUE(frame->GetRunState().GetFlags() & PrgExecState::Stopped);
    frame->clickMs += 134;
    Start();
    EXPECT_FALSE(frame->GetRunState().IsRunning());
    EXPECT_FALSE(frame->GetBackEnd()->IsBusy());
    EXPECT_EQ(frame->GetStartButton()->GetLabel(), "Resume");
    EXPECT_FALSE(frame->GetStartButton()->GetValue());
    // Its own click, later, resumes.
    frame->clickMs += 2000;
    clock.realUs = 0;
    Start();
    EXPECT_TRUE(frame->GetRunState().IsRunning());
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Shown(0), "300.000");
}
