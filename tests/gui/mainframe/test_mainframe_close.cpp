// The main window's close in demo mode, driven through its handlers: it
// waits for a handler still running below it (a dialog, an import, the
// search of a run from a line) and goes on from the 40 ms timer after it;
// a termination stops a run as Stop does; at the close's bound the machine
// is stopped and waited for; the pendant's reader ends before the machines.
#include "gui/mainframe/aboutdialog.h"
#include "gui/mainframe/mainpages.h"
#include "gui/mainframe/quorvane2frame.h"
#include "gui/mainframe/startupprompts.h"
#include "gui/state/guiparameters.h"
#include "QuorvRC/usb_handwheel.h"
#include "config/configfiles.h"
#include "config/parafile.h"
#include "config/paths.h"
#include "machine/generalparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "tests/common/messageboxes.h"
#include "tests/gui/mainframe/programframe.h"
#include "tests/gui/mainframe/quietpendant.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The frame of these tests: the close's waiting steps take 5 ms of real
// time each (the simulated machine goes on meanwhile) and are counted.
class CloseTestFrame : public qvtest::ProgramTestFrame {
public:
    using qvtest::ProgramTestFrame::ProgramTestFrame;
    int closeSleeps = 0;
    int closeSleptMs = 0;

protected:
    void SleepAtClose(int ms) override
    {
        ++closeSleeps;
        closeSleptMs += ms;
        wxMilliSleep(5);
    }
};

class CloseFrame : public qvtest::ProgramFrameTest<CloseTestFrame> {
protected:
    void AfterClose() override
    {
        qvtest::ProgramFrameTest<CloseTestFrame>::AfterClose();
        guiParameters.PowerButtonShow = false;
        for (const char* name : {"Shutdown.txt", "PrgStop.txt"})
            fs::remove(MacroDir() / name);
        clock.realUs = 0;
    }
    fs::path MacroDir() const
    {
        const fs::path dir(Paths::GetMacroDir().utf8_string());
        fs::create_directories(dir);
        return dir;
    }
    // The window was closed and handed to the toolkit for deletion: the
    // fixture deletes it itself.
    bool ClosedAndDestroyed()
    {
        const bool pending = wxPendingDelete.Member(frame);
        if (pending)
            wxPendingDelete.DeleteObject(frame);
        return frame->IsClosing() && pending;
    }
};

// The notices of the close, as the operator would see them.
class TellingPrompts : public StartupPrompts {
public:
    std::vector<std::string> told;
    void Tell(wxWindow*, const wxString& text, const wxString&) override { told.push_back(text.utf8_string()); }
};

// A settings file whose write failed during the session (its name taken by
// a folder, as a full disk or a read-only folder would refuse it) stays
// unwritten: the close tries it once more and names it with the reason in
// its one notice, and nothing else says it again; a file written in the
// session is not named.
void ExpectNamedOnceAtTheClose(Quorvane2Frame& frame, ParaFile& file)
{
    auto prompts = std::make_shared<TellingPrompts>();
    frame.SetStartupPrompts(prompts);
    ASSERT_TRUE(file.Write());
    const fs::path path(file.GetName().utf8_string());
    const std::string kept = qvtest::ReadFile(path);
    fs::remove(path);
    fs::create_directories(path / "inside");
    file.WriteInt("Blocked", 1);
    ASSERT_FALSE(file.Write());
    qvtest::g_boxes.clear();
    ASSERT_TRUE(frame.CloseFrame(false));
    const bool stillDirty = file.IsDirty();
    fs::remove_all(path);
    qvtest::WriteFile(path, kept);
    ASSERT_TRUE(file.Open(file.GetName()));
    EXPECT_TRUE(stillDirty);
    for (const wxString& box : qvtest::g_boxes)
        ADD_FAILURE() << "also said: " << box.utf8_string();
    ASSERT_EQ(prompts->told.size(), 1u);
    EXPECT_NE(prompts->told[0].find(path.string() + ": Is a directory"), std::string::npos) << prompts->told[0];
    EXPECT_EQ(prompts->told[0].find("ParameterTable.txt"), std::string::npos) << prompts->told[0];
}

TEST_F(CloseFrame, AToolTableThatCouldNotBeWrittenIsNamedAtTheCloseOnce)
{
    ExpectNamedOnceAtTheClose(*frame, ToolTableFile);
}

TEST_F(CloseFrame, AVariableFileThatCouldNotBeWrittenIsNamedAtTheCloseOnce)
{
    ExpectNamedOnceAtTheClose(*frame, VariableTableFile);
}

// The power-off's close comes from the timer, which also ticks inside a
// modal dialog's loop: with the About box open it waits until the box has
// ended, and then closes.
TEST_F(CloseFrame, ThePowerOffCloseWaitsUntilAnOpenDialogHasEnded)
{
    guiParameters.PowerButtonShow = true;
    wxBitmapButton* button = frame->GetPages().shutdownButton;
    ASSERT_NE(button, nullptr);
    wxCommandEvent click(wxEVT_BUTTON, MainPages::ID_BITMAPBUTTON2);
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
    ASSERT_EQ(frame->GetCloseState(), 1);
    bool dialogSeen = false;
    bool closedUnderTheDialog = true;
    frame->CallAfter([&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* about = dynamic_cast<AboutDialog*>(w); about && about->IsModal()) {
                dialogSeen = true;
                // The ticks of the machine's rest, inside the box's loop.
                for (int i = 0; i < 3; ++i)
                    frame->Timer1Tick();
                closedUnderTheDialog = frame->IsClosing();
                about->EndModal(wxID_OK);
            }
    });
    wxCommandEvent f1(wxEVT_MENU, Quorvane2Frame::ID_MENU_ABOUT);
    f1.SetEventObject(frame);
    frame->ProcessWindowEvent(f1);
    ASSERT_TRUE(dialogSeen);
    EXPECT_FALSE(closedUnderTheDialog);
    EXPECT_FALSE(frame->IsClosing());
    // The first tick after the box closes the window.
    frame->Timer1Tick();
    EXPECT_TRUE(ClosedAndDestroyed());
    EXPECT_EQ(frame->GetCloseState(), 3);
}

// The close box or a termination while a drawing is imported (inside the
// import's yield): the window stays until the import has returned, and the
// close goes on at the next tick.
TEST_F(CloseFrame, ACloseDuringADrawingImportWaitsForTheImport)
{
    const struct {
        const char* name;
        std::function<void(Quorvane2Frame*)> close;
    } ways[] = {
        {"the close box", [](Quorvane2Frame* f) { f->Close(false); }},
        {"a termination", [](Quorvane2Frame* f) { f->CloseAtTermination(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        // A file that no importer takes: each is asked in turn, the DXF
        // importer's question yields first.
        const fs::path drawing = Program("notes.xyz", "no drawing\n");
        bool asked = false;
        bool closedInside = true;
        wxTheApp->CallAfter([&] {
            asked = true;
            way.close(frame);
            closedInside = frame->IsClosing();
        });
        frame->OnImportDrawing(wxString::FromUTF8(drawing.string()));
        ASSERT_TRUE(asked);
        EXPECT_FALSE(closedInside);
        EXPECT_FALSE(frame->IsClosing());
        EXPECT_TRUE(frame->IsCloseDeferred());
        EXPECT_EQ(qvtest::g_boxes.size(), 1u) << "the import ended with its own word";
        frame->Timer1Tick();
        EXPECT_TRUE(ClosedAndDestroyed());
        // A fresh window for the next way.
        delete frame;
        qvtest::g_boxes.clear();
        frame = new CloseTestFrame(&clock);
        frame->Show();
        frame->ShowStartupInfo();
    }
}

// The close box during the search of a run from a line (its progress window
// yields at every thousandth line): the search and the run's start end
// first, the close then stops the run.
TEST_F(CloseFrame, ACloseDuringTheSearchOfARunFromWaitsForTheSearch)
{
    std::string text = "%\nG90 G0 X0 Y0\n";
    for (int i = 0; i < 1500; ++i)
        text += "G1 X" + std::to_string(i % 50) + " F3000\n";
    text += "M30\n";
    Open(Program("long.nc", text));
    ASSERT_TRUE(frame->GetRunState().CanStart());
    frame->SelectStartLine(1400);
    frame->runFromChoice = 1;
    bool asked = false;
    bool closedInside = true;
    wxTheApp->CallAfter([&] {
        asked = true;
        frame->Close(false);
        closedInside = frame->IsClosing();
    });
    // The run after the search is held in its first move until the close
    // has had its tick: on the fast clock the last hundred lines would
    // otherwise end before it, and the close would then rightly go on.
    std::atomic<bool> ticked{false};
    simtest::WorkerHold hold(clock, frame->GetBackEnd(), [&] { return !ticked.load(); });
    Start();
    ASSERT_TRUE(asked);
    EXPECT_FALSE(closedInside);
    EXPECT_TRUE(frame->IsCloseDeferred());
    // The program runs: the close box's close is refused at the tick, as
    // during any run.
    frame->Timer1Tick();
    EXPECT_FALSE(frame->IsClosing());
    EXPECT_FALSE(frame->IsCloseDeferred());
    ticked = true;
    hold.Release();
    ASSERT_TRUE(RunToEnd());
    EXPECT_FALSE(frame->IsClosing());
    frame->Close(false);
    EXPECT_TRUE(ClosedAndDestroyed());
}

// A termination during a run stops it as Stop does, its stop macro
// included, and closes the window.
TEST_F(CloseFrame, ATerminationDuringARunStopsItWithItsStopMacroAndCloses)
{
    qvtest::WriteFile(MacroDir() / "PrgStop.txt", "%\nM99\nSimulation\n#510=#510+1\nM99\n");
    SimState().SetVar(510, 0);
    clock.realUs = 1000;
    Open(Program("long.nc", "%\nG90 G1 X400 F100\nM30\n"));
    Start();
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    ASSERT_TRUE(qvtest::TickFrameUntil(frame, [&] {
        AxisVector p;
        frame->GetBackEnd()->GetActualPosition(p);
        return p[0] > 0.01;
    }));
    frame->CloseAtTermination();
    EXPECT_TRUE(ClosedAndDestroyed());
    EXPECT_FALSE(frame->GetBackEnd()->IsBusy());
    EXPECT_DOUBLE_EQ(SimState().GetVar(510), 1.0) << "the stop macro ran once";
    AxisVector p;
    frame->GetBackEnd()->GetActualPosition(p);
    EXPECT_LT(p[0], 400);
}

// The close box while a program waits at its M0: the program is stopped,
// not continued under the closing window.
TEST_F(CloseFrame, AProgramPausedAtTheCloseIsStoppedNotContinued)
{
    Open(Program("pause.nc", "%\nG90 G0 X0\nM0\nG1 X10 F600\nM30\n"));
    Start();
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(frame->GetBackEnd()->GetState() & BackEnd::statePaused) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(frame->GetBackEnd()->GetState() & BackEnd::statePaused);
    ASSERT_TRUE(frame->CloseFrame(false));
    EXPECT_FALSE(frame->GetBackEnd()->IsBusy());
    AxisVector p;
    frame->GetBackEnd()->GetActualPosition(p);
    EXPECT_NEAR(p[0], 0.0, 1e-9) << "the move after the M0 did not run";
}

// The shutdown macro turns spindle and coolant on and moves for minutes:
// after the close's wait the machine is stopped and waited for, and the
// window closes with the machine at rest.
TEST_F(CloseFrame, AtTheBoundOfTheCloseTheMachineIsStoppedAndWaitedFor)
{
    qvtest::WriteFile(MacroDir() / "Shutdown.txt", "%\nM99\nSimulation\nM3 S12000\nM8\nG91 G1 X200 F300\nM99\n");
    clock.realUs = 1000;
    ASSERT_TRUE(frame->CloseFrame(false));
    EXPECT_EQ(frame->GetCloseState(), 3);
    EXPECT_FALSE(frame->GetBackEnd()->IsBusy()) << "the machine came to rest before the window closed";
    EXPECT_GE(frame->closeSleptMs, Quorvane2Frame::CloseWaitSteps * Quorvane2Frame::CloseWaitStepMs);
    EXPECT_LE(frame->closeSleeps, Quorvane2Frame::CloseWaitSteps + Quorvane2Frame::CloseStopWaitSteps);
    AxisVector p;
    frame->GetBackEnd()->GetActualPosition(p);
    EXPECT_LT(p[0], 200);
}

// A pendant whose reader thread has loaded the current machine and calls
// it once more when the pendant is ended (as a reader inside the wheel's
// call does): the call is made only while that machine is still the
// current one, and the test records whether it was.
class ReaderPendant : public QuietPendant {
public:
    ReaderPendant()
    {
        m_reader = std::thread([this] {
            BackEnd* held = currentBackEnd.load();
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_ending; });
            machineAtEnd = currentBackEnd.load() == held && held != nullptr;
            if (machineAtEnd)
                held->SetHandWheelPos(1, 0, 0);
        });
    }
    ~ReaderPendant() override
    {
        {
            std::lock_guard lock(m_lock);
            m_ending = true;
        }
        m_wake.notify_all();
        m_reader.join();
        if (seen)
            *seen = machineAtEnd ? 1 : 0;
    }
    int* seen = nullptr;        // 1: the machine was still there when the reader ended, 0 not
    bool machineAtEnd = false;

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_ending = false; // guarded by m_lock
    std::thread m_reader;
};

TEST_F(CloseFrame, ThePendantsReaderEndsBeforeTheMachinesGo)
{
    const struct {
        const char* name;
        bool closeFirst;
    } ways[] = {{"closed, then deleted", true}, {"deleted without its close", false}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        int seen = -1;
        frame->SetPendantFactory([&](int k, wxEvtHandler*) -> std::unique_ptr<USB_HandWheel> {
            if (k != 3)
                return nullptr;
            auto p = std::make_unique<ReaderPendant>();
            p->seen = &seen;
            return p;
        });
        frame->DetectHandwheel();
        ASSERT_NE(frame->GetPendant(), nullptr);
        if (way.closeFirst) {
            ASSERT_TRUE(frame->CloseFrame(true));
        }
        delete frame;
        EXPECT_EQ(seen, 1);
        EXPECT_EQ(currentBackEnd.load(), nullptr);
        frame = new CloseTestFrame(&clock);
        frame->Show();
        frame->ShowStartupInfo();
    }
}

} // namespace

namespace {
Quorvane2Frame* g_promptFrame = nullptr;
int g_asked = 0;
} // namespace

// The close of a program paused at its M0, whose stop macro asks a
// question: the close waits and shows it, and the 40 ms timer fires inside
// the question's own loop while the run has not yet been ended by a tick.
// That tick shows no second question of the same prompt inside the first;
// the answer reaches the macro once.
TEST_F(CloseFrame, ATickInsideTheClosesPromptAsksNothingAgain)
{
    qvtest::WriteFile(MacroDir() / "PrgStop.txt",
                      "%\nM99\nSimulation\nASKINT \"Park at X?\" I1 J10\n#500=#0\nG0 X=#500\nM99\n");
    Open(Program("pause.nc", "%\nG90 G0 X0\nM0\nG1 X10 F600\nM30\n"));
    Start();
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    BackEnd* be = frame->GetBackEnd();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!(be->GetState() & BackEnd::statePaused) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(be->GetState() & BackEnd::statePaused);
    g_promptFrame = frame;
    g_asked = 0;
    SetAskMsgRunner([](AskMsgDialog& d) {
        // The timer's tick, as the dialog's loop runs it.
        if (++g_asked == 1)
            g_promptFrame->Timer1Tick();
        if (d.GetFieldCount() > 0)
            d.GetField(0)->ChangeValue("7");
        return static_cast<int>(wxID_OK);
    });
    ASSERT_TRUE(frame->CloseFrame(false));
    EXPECT_EQ(g_asked, 1);
    EXPECT_DOUBLE_EQ(State().GetVar(500), 7.0);
    AxisVector p;
    be->GetActualPosition(p);
    EXPECT_NEAR(p[0], 7.0, 1e-6);
}

// The close of a program paused at its M0 and the forced close (a
// termination) of a running one: the run is stopped, and the shutdown
// macro runs after it as at every close.
TEST_F(CloseFrame, TheShutdownMacroRunsAfterTheRunTheCloseStopped)
{
    qvtest::WriteFile(MacroDir() / "Shutdown.txt", "%\nM99\nSimulation\n#501=#501+1\nM99\n");
    struct Case {
        const char* name;
        const char* program;
        bool paused; // else a forced close while it runs
    };
    const Case cases[] = {
        {"paused at M0", "%\nG90 G0 X0\nM0\nG1 X10 F600\nM30\n", true},
        {"running, forced", "%\nG90 G0 X0\nG1 X300 F100\nM30\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (frame->IsClosing()) {
            // A fresh window for the next case.
            delete frame;
            simtest::ResetMachine();
            frame = new CloseTestFrame(&clock);
            frame->Show();
            frame->ShowStartupInfo();
        }
        State().SetVar(501, 0);
        Open(Program("run.nc", c.program));
        Start();
        ASSERT_TRUE(frame->GetRunState().IsRunning());
        BackEnd* be = frame->GetBackEnd();
        const int until = c.paused ? BackEnd::statePaused : BackEnd::stateBusy;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(be->GetState() & until) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(be->GetState() & until);
        ASSERT_TRUE(frame->CloseFrame(!c.paused));
        EXPECT_EQ(State().GetVar(501), 1);
        EXPECT_FALSE(be->IsBusy());
        AxisVector p;
        be->GetActualPosition(p);
        EXPECT_LT(p[0], 10 - 1e-6) << "the run did not go on";
    }
}
