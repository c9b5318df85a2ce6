// The gate between the window and the machine in demo mode, driven through
// the frame's handlers: the running program keeps its work offset and its
// parser against the offset commands of the hot keys, the pendant and the
// camera window; the start-up macro of an e-stop release, a second start,
// a start inside the load's filter dialog and the watched folder's notices
// reach nothing inside the window's own waits (the preview, the search of
// a run from a line, the load); a held notice's reload does not hold the
// ticks; the stop acts inside a dialog whatever the language.
#include "gui/mainframe/quorvane2frame.h"

#include "config/language.h"
#include "config/messages.h"
#include "config/paths.h"
#include "config/transformation.h"
#include "gui/hardware/testpwmdialog.h"
#include "gui/listing/textdisplay.h"
#include "gui/operation/prgexecstate.h"
#include "gui/panels/messagelist.h"
#include "input/hardkeyevent.h"
#include "input/hotkeys.h"
#include "input/hotkeytarget.h"
#include "io/iomapping.h"
#include "io/iopins.h"
#include "machine/generalparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "tests/cam/fakeconstrucam.h"
#include "tests/common/messageboxes.h"
#include "tests/common/testutil.h"
#include "tests/config/mofile.h"
#include "tests/gui/mainframe/cancelleddialogs.h"
#include "tests/gui/mainframe/ownlanguage.h"
#include "tests/gui/mainframe/programframe.h"
#include "tests/gui/mainframe/runloop.h"
#include "tests/sim/simenv.h"
#include "motion/askmsgrequest.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checklst.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/fswatcher.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qvtest::g_boxes;
using qvtest::HasLine;

// The filter dialog of the load runs `whileOpen` as the operator's dialog
// would let events through.
struct FilterWithEvents : FakeConstruCam {
    std::function<void()> whileOpen;
    bool Show(wxWindow* parent, ConstruCamChoice& c) override
    {
        if (whileOpen)
            whileOpen();
        return FakeConstruCam::Show(parent, c);
    }
};

// The program frame whose preview answers at once (its clock runs 200 ms
// a read) and runs `duringRebuild` once from the progress window's loop.
class GateFrame : public qvtest::ProgramTestFrame {
public:
    using ProgramTestFrame::ProgramTestFrame;
    FilterWithEvents filter;
    std::function<void()> duringRebuild;
    int64_t now = 0;

protected:
    ConstruCamDialog& ProgramFilterDialog() override { return filter; }
    int64_t RebuildClockMs() override
    {
        if (duringRebuild) {
            std::function<void()> once = std::move(duringRebuild);
            duringRebuild = nullptr;
            CallAfter(once);
        }
        return now += 200;
    }
};

class Gate : public qvtest::ProgramFrameTest<GateFrame> {
protected:
    MessageList& Messages() { return *frame->GetMessageList(); }
    // A program of `lines` lines: "%", a start move, then feed moves along X.
    // Starts `program` and waits (without a tick, which would show its
    // prompt) until the machine stands at its M0.
    bool StartToTheM0(const std::filesystem::path& program)
    {
        BackEnd* be = frame->GetBackEnd();
        Open(program);
        Start();
        if (!frame->GetRunState().IsRunning())
            return false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(be->GetState() & BackEnd::statePaused) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return (be->GetState() & BackEnd::statePaused) != 0;
    }
    std::string LongProgram(int lines)
    {
        std::string text = "%\nG90 G0 X0 Y0\n";
        for (int n = 3; n < lines; ++n)
            text += "G1 X" + std::to_string(n / 10) + "." + std::to_string(n % 10) + " F3000\n";
        text += "M30\n";
        return text;
    }
};

const char* const kSquare = "%\nG21 G90 G54\nG0 X10 Y10\nG1 X300 F600\nG1 Y200\nG1 X10\nG1 Y10\nM30\n";

int FunctionNamed(Hotkeys& hotkeys, const char* name)
{
    for (int i = 0; i < hotkeys.GetFunctionCount(); ++i)
        if (hotkeys.GetFunctionName(i) == wxGetTranslation(name))
            return i;
    return -1;
}

// The program's hot-key table driving `frame` while it lives.
class InstalledHotkeys {
public:
    explicit InstalledHotkeys(Quorvane2Frame& frame)
    {
        SetHotkeys(&table);
        table.SetTargetWindow(&frame.GetHotkeyTarget());
    }
    ~InstalledHotkeys() { SetHotkeys(nullptr); }
    InstalledHotkeys(const InstalledHotkeys&) = delete;
    InstalledHotkeys& operator=(const InstalledHotkeys&) = delete;
    Hotkeys table;
};

// A controller input switched on (`down`) or off, as the input poll queues
// it to the window.
void Input(Quorvane2Frame& frame, int function, bool down)
{
    HardKeyEvent e(down ? EVT_HARDKEY_DOWN : EVT_HARDKEY_UP, function);
    e.SetEventObject(&frame);
    frame.ProcessWindowEvent(e);
}

// Runs `inside` from the event loop of a modal dialog over `frame`.
void InsideModal(Quorvane2Frame& frame, const std::function<void()>& inside)
{
    wxDialog dialog(&frame, wxID_ANY, "Modal");
    dialog.CallAfter([&] {
        inside();
        dialog.EndModal(wxID_OK);
    });
    dialog.ShowModal();
}

} // namespace

// The offset commands while the program runs in G54: the hot key "Offset to
// crosshair", the pendant's "1/2" (through the input interface, as its
// reader's call on the window's thread does) and the camera window's
// offset button.  Each is refused with the reason; the program keeps its
// offset and its parser and ends where it was written to end.
TEST_F(Gate, TheRunningProgramKeepsItsOffsetAgainstEveryOffsetCommand)
{
    InstalledHotkeys installed(*frame);
    Hotkeys* hotkeys = &installed.table;
    const int function = FunctionNamed(*hotkeys, "Offset to crosshair");
    ASSERT_GE(function, 0);
    hotkeys->ClearAssignments(function);
    ASSERT_TRUE(hotkeys->AssignKey(function, HotkeyAssignment::Key(WXK_F9, 6, "Ctrl+Shift+F9")));
    struct Case {
        const char* name;
        std::function<void()> command;
    };
    const Case cases[] = {
        {"hot key", [&] {
             hotkeys->DispatchKey(WXK_F9, 6, true);
             hotkeys->DispatchKey(WXK_F9, 6, false);
         }},
        {"pendant 1/2", [&] {
             AxisVector at;
             frame->GetBackEnd()->GetActualPosition(at);
             const Transformation* trans = State().GetActiveTransformation();
             AxisVector work = trans->ToWorkpiece(at);
             work[0] /= 2;
             frame->GetHotkeyTarget().ChangeOffsetTo(trans->ToMachine(work));
         }},
        {"camera window", [&] { frame->OnSetOffsetToCamera(); }},
    };
    Open(Program("square.nc", kSquare));
    BackEnd* be = frame->GetBackEnd();
    // A run without a command: the offset and the end it keeps.
    Start();
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(State().GetCurrTransNum(), 1);
    const AxisVector g54 = State().GetActiveTransformation()->GetTotalOffset();
    AxisVector written;
    be->GetActualPosition(written);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Messages().Clear();
        {
            simtest::WorkerHold hold(clock, be, [be] { return be->GetCursor() >= 4; });
            Start();
            ASSERT_TRUE(frame->GetRunState().IsRunning());
            ASSERT_TRUE(qvtest::TickFrameUntil(frame, [&] { return be->GetCursor() >= 4; }));
            c.command();
            EXPECT_TRUE(HasLine(Messages(), "Please stop the machine, first."));
            hold.Release();
            ASSERT_TRUE(RunToEnd());
        }
        EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
        EXPECT_TRUE(HasLine(Messages(), "Completed at")) << c.name;
        ASSERT_EQ(State().GetCurrTransNum(), 1);
        const AxisVector offset = State().GetActiveTransformation()->GetTotalOffset();
        EXPECT_NEAR(offset[0], g54[0], 1e-9);
        EXPECT_NEAR(offset[1], g54[1], 1e-9);
        AxisVector end;
        be->GetActualPosition(end);
        EXPECT_NEAR(end[0], written[0], 1e-6);
        EXPECT_NEAR(end[1], written[1], 1e-6);
        EXPECT_FALSE(frame->IsRebuildDeferred());
    }
    hotkeys->ClearAssignments(function);
}

// The e-stop's release while the preview is built (its progress window lets
// the timer run): the start-up macro does not take the window's parser to
// the machine; it is held back, and the preview ends whole.
TEST_F(Gate, TheStartupMacroOfAReleaseDuringThePreviewWaitsForIt)
{
    const fs::path macros(Paths::GetMacroDir().utf8_string());
    fs::create_directories(macros);
    qvtest::WriteFile(macros / "Startup.txt", "%\n#500=#500+1\nM99\nSimulation\nM99\n");
    GetGeneralParams().StartupOnEsRel = 1;
    State().SetVar(500, 0);
    BackEnd* be = frame->GetBackEnd();
    AxisVector before;
    be->GetActualPosition(before);
    bool ran = false, wasRebuilding = false;
    frame->duringRebuild = [&] {
        ran = true;
        wasRebuilding = frame->IsRebuildRunning();
        // The release as the status step sees it.
        StatusLogic& status = frame->GetStatusLogic();
        const int last = status.lastEstopState;
        status.lastEstopState = 0;
        frame->RunStartupMacro();
        status.lastEstopState = last;
    };
    Open(Program("long.nc", LongProgram(3000)));
    GetGeneralParams().StartupOnEsRel = 0;
    ASSERT_TRUE(ran);
    EXPECT_TRUE(wasRebuilding);
    EXPECT_TRUE(frame->IsStartupMacroDeferred());
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    EXPECT_FALSE(frame->IsPreviewIncomplete());
    ASSERT_TRUE(qvtest::SettleFrame(frame));
    EXPECT_EQ(State().GetVar(500), 0);
    AxisVector after;
    be->GetActualPosition(after);
    EXPECT_NEAR(after[0], before[0], 1e-9);
    EXPECT_NEAR(after[1], before[1], 1e-9);
}

// A second start (the toggle, a hot key, an input) while run-from's search
// of a long program lets the progress window's events through: it is no
// start, the run-from question is asked once, and the run goes from the
// chosen line to the end.
TEST_F(Gate, ASecondStartDuringTheRunFromSearchIsNoStart)
{
    Open(Program("long.nc", LongProgram(1500)));
    ASSERT_GT(frame->GetProgramList()->GetVisibleLineCount(), 1000);
    frame->SelectStartLine(1400);
    frame->runFromChoice = 2;
    bool inside = false;
    frame->CallAfter([&] {
        inside = frame->IsRunFromPreparing();
        Start();
    });
    Start();
    EXPECT_TRUE(inside);
    EXPECT_EQ(frame->runFromAsked, 1);
    EXPECT_TRUE(HasLine(Messages(), "Please wait until the current operation has ended."));
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    EXPECT_TRUE(HasLine(Messages(), "Completed at"));
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
}

// A start while the load's filter dialog is open (a hot key or an input
// that its loop delivers) starts nothing: the load goes on, the new program
// is loaded and ready.
TEST_F(Gate, AStartInsideTheLoadsFilterDialogStartsNothing)
{
    Open(Program("old.nc", "%\nG90 G1 X50 F600\nM30\n"));
    ASSERT_TRUE(frame->GetRunState().CanStart());
    bool started = false;
    frame->filter.whileOpen = [&] {
        frame->GetHotkeyTarget().OnStartButton();
        started = frame->GetRunState().IsRunning() || frame->GetBackEnd()->IsBusy();
    };
    const fs::path cc = Program("cc.din", "(ConstruCAM-3D V5)\n(Job 1)\n(Export \"WinPC-NC / PC-NC\")\n%\nG1 X1 "
                                          "F25\nM30\n");
    Open(cc);
    EXPECT_EQ(frame->filter.shown, 1);
    EXPECT_FALSE(started);
    EXPECT_FALSE(frame->GetRunState().IsRunning());
    EXPECT_EQ(frame->GetOpenedNcFile(), wxString::FromUTF8(cc.string()));
    EXPECT_NE(frame->GetParser().GetFileName(), wxString::FromUTF8(tmp.path().string()) + "/old.nc");
    EXPECT_TRUE(frame->GetRunState().CanStart());
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    ASSERT_TRUE(qvtest::SettleFrame(frame));
    AxisVector at;
    frame->GetBackEnd()->GetActualPosition(at);
    EXPECT_LT(at[0], 49);
}

// The watched folder's reload of the loaded program, noticed while run-
// from's search of it runs, does not replace the program under the search:
// the run goes on with the program searched, and the reload comes once the
// machine is idle.
TEST_F(Gate, AFolderReloadDuringTheRunFromSearchWaitsForTheIdleMachine)
{
    SetMessageBoxHandler([](const wxString& message, const wxString&, long) {
        g_boxes.push_back(message);
        return static_cast<int>(wxYES);
    });
    GetGeneralParams().WatchFileMode = 3; // reload a changed program without asking
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    frame->StartFileWatcher();
    const fs::path file = Program("long.nc", LongProgram(1500));
    const wxString path = wxString::FromUTF8(file.string());
    Open(file);
    ASSERT_EQ(frame->GetWatchedFile(), path);
    const int lines = frame->GetProgramList()->GetVisibleLineCount();
    ASSERT_GT(lines, 1000);
    frame->SelectStartLine(1400);
    frame->runFromChoice = 2;
    bool inside = false;
    frame->CallAfter([&] {
        inside = frame->IsRunFromPreparing();
        qvtest::WriteFile(file, "%\nG90 G0 X1\nM30\n");
        frame->SkipNextFileEvent(false);
        wxFileSystemWatcherEvent modify(wxFSW_EVENT_MODIFY, wxFileName(path), wxFileName(path));
        frame->OnFileChanged(modify);
        frame->OnFileChanged(modify);
    });
    Start();
    EXPECT_TRUE(inside);
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    EXPECT_EQ(frame->GetProgramList()->GetVisibleLineCount(), lines);
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    // It ended at the searched program's end.
    AxisVector at;
    frame->GetBackEnd()->GetActualPosition(at);
    const double lastX = (lines - 1) / 10 + ((lines - 1) % 10) / 10.0;
    EXPECT_NEAR(State().GetActiveTransformation()->ToWorkpiece(at)[0], lastX, 1e-6);
    EXPECT_TRUE(qvtest::TickFrameUntil(frame, [&] { return frame->GetProgramList()->GetVisibleLineCount() == 3; }));
    GetGeneralParams().WatchFileMode = 0;
}

// A controller input pressed while a modal dialog is open (the timer polls
// the inputs inside its loop) starts no jog; its release, and the stop of
// a running program, act there at once.
TEST_F(Gate, InsideAModalDialogAnInputStartsNothingButItsReleaseAndStopAct)
{
    InstalledHotkeys installed(*frame);
    const int jog = FunctionNamed(installed.table, "Jog X+");
    const int stop = FunctionNamed(installed.table, "Stop program");
    ASSERT_GE(jog, 0);
    ASSERT_GE(stop, 0);
    int actionInside = -1;
    InsideModal(*frame, [&] {
        Input(*frame, jog, true);
        actionInside = frame->GetManualAction();
        Input(*frame, jog, false);
    });
    EXPECT_EQ(actionInside, 0);
    ASSERT_TRUE(Standing());

    // A jog held from before the dialog ends at its release inside it.
    Input(*frame, jog, true);
    ASSERT_NE(frame->GetManualAction(), 0);
    InsideModal(*frame, [&] { Input(*frame, jog, false); });
    EXPECT_TRUE(Standing());

    // The stop acts inside the dialog.
    Open(Program("square.nc", kSquare));
    BackEnd* be = frame->GetBackEnd();
    simtest::WorkerHold hold(clock, be, [be] { return be->GetCursor() >= 4; });
    Start();
    ASSERT_TRUE(qvtest::TickFrameUntil(frame, [&] { return be->GetCursor() >= 4; }));
    InsideModal(*frame, [&] { Input(*frame, stop, true); });
    Input(*frame, stop, false);
    hold.Release();
    ASSERT_TRUE(RunToEnd());
    EXPECT_FALSE(HasLine(Messages(), "Completed at"));
    EXPECT_LT(be->GetCursor(), 8);
}

// A reload of the watched program held back inside a modal dialog is taken
// up once the window is idle again; its filter dialog then runs from the
// event loop, not inside the tick that let it go: the ticks inside the
// dialog run whole (here: a line printed by another thread is shown).
TEST_F(Gate, AHeldFolderReloadsFilterDialogDoesNotHoldTheTicks)
{
    SetMessageBoxHandler([](const wxString& message, const wxString&, long) {
        g_boxes.push_back(message);
        return static_cast<int>(wxYES);
    });
    GetGeneralParams().WatchFileMode = 3; // reload a changed program without asking
    // The program is written before the watch starts: the only notice is
    // the one given below.
    const fs::path cc = Program("cc.din", "(ConstruCAM-3D V5)\n(Job 1)\n(Export \"WinPC-NC / PC-NC\")\n%\nG1 X1 "
                                          "F25\nM30\n");
    const wxString path = wxString::FromUTF8(cc.string());
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    frame->StartFileWatcher();
    Open(cc);
    ASSERT_EQ(frame->filter.shown, 1);
    ASSERT_EQ(frame->GetWatchedFile(), path);

    // The notice comes while a dialog is open: it is held.
    InsideModal(*frame, [&] {
        frame->SkipNextFileEvent(false);
        // A write's burst: the reload takes its second notice.
        wxFileSystemWatcherEvent modify(wxFSW_EVENT_MODIFY, wxFileName(path), wxFileName(path));
        frame->OnFileChanged(modify);
        frame->OnFileChanged(modify);
    });
    ASSERT_EQ(frame->filter.shown, 1);

    MessageList* list = frame->GetMessageList();
    int depthInside = -1;
    bool shownInside = false;
    frame->filter.whileOpen = [&] {
        depthInside = frame->GetTimer1Depth();
        std::thread([] { Print("a line of the machine's worker"); }).join();
        frame->Timer1Tick();
        shownInside = !list->IsRefreshPending();
    };
    ASSERT_TRUE(qvtest::TickFrameUntil(frame, [&] { return frame->filter.shown == 2; }));
    frame->filter.whileOpen = nullptr;
    EXPECT_EQ(depthInside, 0);
    EXPECT_TRUE(shownInside) << "the tick inside the reload's dialog ran";
    EXPECT_TRUE(frame->GetRunState().CanStart());
    GetGeneralParams().WatchFileMode = 0;
}

// A language chosen while the program runs translates the texts from then
// on, while the hot-key table keeps the names it was made with: the stop
// of a controller input inside a modal dialog still acts.
TEST_F(Gate, UnderAnotherLanguageTheStopStillActsInsideAModalDialog)
{
    InstalledHotkeys installed(*frame);
    const int stop = FunctionNamed(installed.table, "Stop program");
    ASSERT_GE(stop, 0);
    const qvtest::OwnLanguageFolder own;
    ASSERT_TRUE(own.Ready());
    qvtest::WriteMoFile(own.Lang() / "Deutsch.mo", {{"Stop program", "Programm stoppen"},
                                                       {"Feed hold", "Vorschub halten"},
                                                       {"Handwheel panic", "Handrad Panik"}});
    ASSERT_TRUE(LoadLanguage("Deutsch"));
    ASSERT_EQ(wxGetTranslation("Stop program"), "Programm stoppen");

    Open(Program("square.nc", kSquare));
    BackEnd* be = frame->GetBackEnd();
    simtest::WorkerHold hold(clock, be, [be] { return be->GetCursor() >= 4; });
    Start();
    ASSERT_TRUE(qvtest::TickFrameUntil(frame, [&] { return be->GetCursor() >= 4; }));
    InsideModal(*frame, [&] { Input(*frame, stop, true); });
    Input(*frame, stop, false);
    hold.Release();
    ASSERT_TRUE(RunToEnd());
    EXPECT_FALSE(HasLine(Messages(), "Completed at"));
    EXPECT_LT(be->GetCursor(), 8);
}

// The connection commands while a program runs on the simulated machine or
// waits at its M0: the double click on the status picture (its reconnect,
// which the simulated machine's state always allows) and "Hardware...".
// Each is refused with the reason; the parser keeps the machine and the
// state the worker runs it with, and the program ends where it was written
// to end.
TEST_F(Gate, TheConnectionCommandsLeaveTheRunningProgramItsMachine)
{
    struct Case {
        const char* name;
        bool paused; // at the M0, before the tick shows its box
        std::function<void()> command;
    };
    const Case cases[] = {
        {"reconnect while running", false,
         [&] {
             wxMouseEvent click(wxEVT_LEFT_DCLICK);
             frame->OnReconnect(click);
         }},
        {"reconnect at the M0", true,
         [&] {
             wxMouseEvent click(wxEVT_LEFT_DCLICK);
             frame->OnReconnect(click);
         }},
        {"hardware at the M0", true, [&] { Command(Quorvane2Frame::ID_MENU_HARDWARE); }},
    };
    GetGeneralParams().DemoMode = 1;
    BackEnd* be = frame->GetBackEnd();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Messages().Clear();
        Open(Program("m0.nc", c.paused ? "%\nG21 G90 G54\nG0 X10 Y10\nM0\nG1 X300 F600\nG1 Y200\nM30\n" : kSquare));
        {
            simtest::WorkerHold hold(clock, be, [be] { return be->GetCursor() >= 4; });
            Start();
            ASSERT_TRUE(frame->GetRunState().IsRunning());
            if (c.paused) {
                hold.Release();
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (!(be->GetState() & BackEnd::statePaused) && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ASSERT_TRUE(be->GetState() & BackEnd::statePaused);
            } else {
                ASSERT_TRUE(qvtest::TickFrameUntil(frame, [&] { return be->GetCursor() >= 4; }));
            }
            const MachineState* parserState = frame->GetParser().GetMachineState();
            const FrontEnd* target = frame->GetParser().GetTarget();
            frame->GetStatusLogic().lastEstopState = -1;
            c.command();
            EXPECT_TRUE(HasLine(Messages(), "Please stop the machine, first."));
            // No connection was made (the demo mode's is said anew).
            EXPECT_FALSE(HasLine(Messages(), "Program runs in DEMO MODE"));
            EXPECT_EQ(frame->GetParser().GetMachineState(), parserState);
            EXPECT_EQ(frame->GetParser().GetTarget(), target);
            EXPECT_EQ(frame->GetBackEnd(), be);
            hold.Release();
            ASSERT_TRUE(RunToEnd());
        }
        EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
        EXPECT_TRUE(HasLine(Messages(), "Completed at"));
        AxisVector end;
        be->GetActualPosition(end);
        EXPECT_NEAR(State().GetActiveTransformation()->ToWorkpiece(end)[0], c.paused ? 300 : 10, 1e-6);
        EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    }
}

// A start-up macro that asks (run by the hardware selection here, as by an
// e-stop's release, without a program run of the window): the tick shows
// its prompt as a program's, with the input off, and the answer goes on
// or stops the macro.  The machine is not left paused for a prompt nobody
// sees.
TEST_F(Gate, AMacroRunWithoutAProgramShowsItsPrompt)
{
    const fs::path macros(Paths::GetMacroDir().utf8_string());
    fs::create_directories(macros);
    qvtest::WriteFile(macros / "Startup.txt",
                      "%\nM99\nSimulation\nASKINT \"Park at X?\" I1 J10\n#500=#0\nG0 X=#500\nM99\n");
    static int asked;
    static int suspended;
    static int answer;
    static Quorvane2Frame* promptFrame;
    promptFrame = frame;
    SetAskMsgRunner([](AskMsgDialog& d) {
        ++asked;
        suspended = promptFrame->GetInputSuspendCount();
        if (d.GetFieldCount() > 0)
            d.GetField(0)->ChangeValue("7");
        return answer;
    });
    struct Case {
        const char* name;
        int answer;
        double var500;
        bool moves; // to the answered X, else where it stood
    };
    const Case cases[] = {{"OK", wxID_OK, 7, true}, {"Cancel", wxID_CANCEL, 0, false}};
    BackEnd* be = frame->GetBackEnd();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        asked = 0;
        suspended = -1;
        answer = c.answer;
        State().SetVar(500, 0);
        AxisVector before;
        be->GetActualPosition(before);
        Command(Quorvane2Frame::ID_MENU_HARDWARE);
        ASSERT_TRUE(qvtest::TickFrameUntil(frame, [&] { return asked > 0; }));
        ASSERT_TRUE(Standing());
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(suspended, 1);
        EXPECT_EQ(frame->GetInputSuspendCount(), 0);
        EXPECT_FALSE(be->GetState() & BackEnd::statePaused);
        EXPECT_EQ(pendingPrompt.load(), nullptr);
        EXPECT_EQ(State().GetVar(500), c.var500);
        AxisVector at;
        be->GetActualPosition(at);
        if (c.moves)
            EXPECT_NEAR(State().GetActiveTransformation()->ToWorkpiece(at)[0], 7, 1e-6);
        else
            EXPECT_NEAR(at[0], before[0], 1e-9);
    }
    SetAskMsgRunner(nullptr);
    fs::remove(macros / "Startup.txt");
}

// The settings commands while a program waits at its M0 (the machine is not
// busy, but the worker stands inside the program): the machine
// configuration, whose apply shuts the outputs down and sets them up again,
// the settings import, the spindle mapping, the Modbus set-up, the PWM
// calibration (which switches the spindle off at its end) and the axis
// compensation.  Each is refused with the reason before its dialog opens,
// as under a running program; the program then ends where it was written
// to end.
TEST_F(Gate, TheSettingsCommandsWaitForTheProgramPausedAtItsM0)
{
    const struct {
        const char* name;
        int id;
    } cases[] = {
        {"machine configuration", Quorvane2Frame::ID_MENU_CONFIG_MACHINE},
        {"settings import", Quorvane2Frame::ID_MENU_IMPORT_SETTINGS},
        {"spindle mapping", Quorvane2Frame::ID_MENU_SPINDLE_MAPPING},
        {"Modbus", Quorvane2Frame::ID_MENU_MODBUS},
        {"PWM calibration", Quorvane2Frame::ID_MENU_CALIB_PWM},
        {"axis compensation", Quorvane2Frame::ID_MENU_AXIS_COMPENSATION},
    };
    const fs::path program = Program("m0.nc", "%\nG21 G90 G54\nG0 X10 Y10\nM0\nG1 X300 F600\nG1 Y200\nM30\n");
    BackEnd* be = frame->GetBackEnd();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Messages().Clear();
        g_boxes.clear();
        ASSERT_TRUE(StartToTheM0(program));
        std::vector<wxString> opened;
        {
            qvtest::CancelledDialogs dialogs;
            Command(c.id);
            opened = dialogs.names;
        }
        EXPECT_TRUE(opened.empty()) << opened.front();
        EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
        EXPECT_TRUE(HasLine(Messages(), "Please stop the machine, first."));
        EXPECT_EQ(frame->GetInputSuspendCount(), 0);
        ASSERT_TRUE(RunToEnd());
        EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
        EXPECT_TRUE(HasLine(Messages(), "Completed at"));
        AxisVector end;
        be->GetActualPosition(end);
        EXPECT_NEAR(State().GetActiveTransformation()->ToWorkpiece(end)[0], 300, 1e-6);
    }
}

// A double click on the PWM output while a program runs and while it waits
// at its M0: the output's test, which sets the PWM output, is refused with
// the reason, as the window's other commands under a program are; on the
// idle machine it opens.
TEST_F(Gate, ThePwmOutputsTestWaitsForTheProgram)
{
    IoMapping& io = GetIoMapping();
    ASSERT_TRUE(io.AssignOutput(TestPwmDialog::PwmSignal, IoPin(IoPin::KindNet, 8, 0, 0, 0), "PWM"));
    frame->FillIoList();
    wxCheckListBox* outputs = frame->GetOutputList();
    int pwm = -1;
    for (unsigned i = 0; i < outputs->GetCount(); ++i)
        if (outputs->GetString(i).StartsWith("#O5 "))
            pwm = static_cast<int>(i);
    ASSERT_GE(pwm, 0);
    // The dialogs the double click opened.
    auto doubleClick = [&] {
        qvtest::CancelledDialogs dialogs;
        wxCommandEvent e(wxEVT_LISTBOX_DCLICK, outputs->GetId());
        e.SetInt(pwm);
        e.SetEventObject(outputs);
        outputs->GetEventHandler()->ProcessEvent(e);
        return dialogs.names.size();
    };
    BackEnd* be = frame->GetBackEnd();
    const struct {
        const char* name;
        bool paused;
    } cases[] = {{"running", false}, {"at the M0", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Messages().Clear();
        if (c.paused) {
            ASSERT_TRUE(StartToTheM0(Program("m0.nc", "%\nG21 G90 G54\nG0 X10 Y10\nM0\nG1 X300 F600\nM30\n")));
            EXPECT_EQ(doubleClick(), 0u);
            EXPECT_TRUE(HasLine(Messages(), "Please stop the machine, first."));
            ASSERT_TRUE(RunToEnd());
        } else {
            Open(Program("square.nc", kSquare));
            simtest::WorkerHold hold(clock, be, [be] { return be->GetCursor() >= 4; });
            Start();
            ASSERT_TRUE(frame->GetRunState().IsRunning());
            ASSERT_TRUE(qvtest::TickFrameUntil(frame, [&] { return be->GetCursor() >= 4; }));
            EXPECT_EQ(doubleClick(), 0u);
            EXPECT_TRUE(HasLine(Messages(), "Please stop the machine, first."));
            hold.Release();
            ASSERT_TRUE(RunToEnd());
        }
        EXPECT_EQ(frame->GetInputSuspendCount(), 0);
        EXPECT_TRUE(HasLine(Messages(), "Completed at"));
    }
    ASSERT_TRUE(Standing());
    EXPECT_EQ(doubleClick(), 1u);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    io.ReleaseOutput(TestPwmDialog::PwmSignal);
}
