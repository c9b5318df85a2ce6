// "change number only" of the tool change dialog, run by the test's thread
// in the window's place against a real machine and its worker thread, on
// the recording controller.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include <wx/choice.h>

#include "config/errors.h"
#include "config/parafile.h"
#include "gui/config/configdialog.h"
#include "gui/tools/toolchangedialog.h"
#include "interp/gcodeparser.h"
#include "io/iomapping.h"
#include "machine/generalparams.h"
#include "motion/machinestate.h"
#include "realmachine/realmachine.h"
#include "tests/realmachine/rmtest.h"

namespace {

bool WaitUntil(const std::function<bool()>& f, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (f())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return f();
}

// The M6 of the change runs as a program run on the worker that is held
// until released: the worker's interpreter runs the line, then a move is
// queued with the feed held at 0 by the operator, and the run serves the
// commands sent meanwhile, as the interpreter does between its blocks.  The
// controller executes nothing until the release.  Every later run is the
// worker's interpreter alone.
class NumberOnlyOnTheWorker : public ::testing::Test {
protected:
    void SetUp() override
    {
        rmtest::ResetMachine();
        port.Reset();
        machine = std::make_unique<RealMachine>(nullptr, &port);
        ASSERT_TRUE(machine->ConnectMainModule(0, nullptr));
        port.consumeAtOnce = false;
        port.onPause = [this](rmtest::FakeController& c) {
            if (release)
                c.Consume();
        };
        SetProgramRunner([this](GCodeParser* parser, RealMachine& m) {
            const int run = runs++;
            parser->ExecuteProgram(wxString("%"));
            lastError = parser->IsOk() ? 0 : parser->GetErrorCode();
            if (run > 0)
                return parser->IsOk();
            m.StartProgram("M6");
            m.AddLine(rmtest::Vec(1, 0, 0), 10, false, nullptr, false);
            running = true;
            while (!release) {
                m.OnProgress(0);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            modeAtTheEnd = GetGeneralParams().ToolChangeMode;
            pendingAtTheEnd = GetGeneralParams().NumberOnlyChange;
            m.EndProgram();
            return true;
        });
        ASSERT_TRUE(machine->Start());
        machine->SetFeedOverride(0); // the operator holds the feed
        GetGeneralParams().ToolChangeMode = 1;
    }
    void TearDown() override
    {
        Release();
        EndNumberOnlyChangeWhenIdle(*machine);
        machine.reset();
        SetProgramRunner(nullptr);
        GetGeneralParams().ToolChangeMode = 0;
        IoMapping& io = GetIoMapping();
        io.ClearModules();
        io.InitSignals();
        rmtest::ResetMachine();
    }
    void Release()
    {
        release = true;
        if (window.joinable())
            window.join();
        EXPECT_TRUE(WaitUntil([this] { return !machine->IsBusy(); }, 20000));
    }
    // The window's change, its bounded wait for the worker ending at once.
    void StartWindowChange()
    {
        window = std::thread([this] {
            result = ChangeToolNumberOnly(*machine, [this] { return !machine->IsBusy(); });
            returned = true;
        });
    }

    rmtest::FakeController port;
    std::unique_ptr<RealMachine> machine;
    std::thread window;
    std::atomic<bool> release{false}, running{false}, returned{false};
    std::atomic<NumberOnlyResult> result{NumberOnlyResult::Done};
    std::atomic<int> runs{0}, lastError{1}, modeAtTheEnd{-1}, pendingAtTheEnd{-1};
};

// The fault this guards against: the window sent the worker's wait for
// standstill, which has no bound while the feed is held at 0, and so waited
// as long as the operator held it.
TEST_F(NumberOnlyOnTheWorker, TheWindowDoesNotWaitForAMachineHeldAtFeedZero)
{
    StartWindowChange();
    // A generous bound for a call that returns at once: it only keeps a
    // failing case from hanging the program.
    EXPECT_TRUE(WaitUntil([this] { return returned.load(); }, 10000)) << "the window waits on the machine";
    EXPECT_TRUE(WaitUntil([this] { return running.load(); }, 10000));
    EXPECT_EQ(result, NumberOnlyResult::StillRunning) << "the held M6 is reported as ended";
    Release();
    EXPECT_TRUE(returned);
}

// The fault this guards against: the window's bounded wait ran out while
// the M6 still ran, and the configured mode was put back under it, so that
// the M6 changed the tool for real.  The M6 takes the number-only change
// when the worker interprets it; the configured mode is never touched.
TEST_F(NumberOnlyOnTheWorker, TheM6TakesTheChangeAndTheConfiguredModeStays)
{
    StartWindowChange();
    ASSERT_TRUE(WaitUntil([this] { return returned.load() && running.load(); }, 10000));
    EXPECT_EQ(result, NumberOnlyResult::StillRunning);
    EXPECT_EQ(lastError, 0) << "the M6 did not ignore its change";
    EXPECT_EQ(GetGeneralParams().NumberOnlyChange, 0) << "not taken by the M6";
    EXPECT_EQ(GetGeneralParams().ToolChangeMode, 1);
    EXPECT_TRUE(EndNumberOnlyChangeWhenIdle(*machine)); // a tick while the M6 runs: nothing pending
    Release();
    EXPECT_EQ(modeAtTheEnd, 1);
    EXPECT_EQ(pendingAtTheEnd, 0);
}

// The fault this guards against: while the M6 outlasted the window's wait,
// the configured mode was "ignore" until the next tick after the machine's
// end: the configuration dialog showed (and would have saved) "ignore", and
// a line started before that tick ignored its own tool change.
TEST_F(NumberOnlyOnTheWorker, TheDialogAndALineStartedAtTheEndSeeTheConfiguredMode)
{
    StartWindowChange();
    ASSERT_TRUE(WaitUntil([this] { return returned.load() && running.load(); }, 10000));
    {
        ConfigDialog dialog(nullptr, wxID_ANY);
        auto* mode = dynamic_cast<wxChoice*>(dialog.FindWindow("ID_CHOICE7"));
        ASSERT_NE(mode, nullptr);
        EXPECT_EQ(mode->GetSelection(), 1) << "the dialog shows the change's ignore";
        ParaFile file(0);
        GetGeneralParams().Write(file, false);
        int saved = -1;
        EXPECT_TRUE(file.ReadInt("ToolChangeMode", &saved));
        EXPECT_EQ(saved, 1) << "the file would keep the change's ignore";
    }
    Release();
    // No tick between the end of the M6 and the next line.
    ASSERT_FALSE(machine->IsBusy());
    machine->RunMdi("M6 T77");
    ASSERT_TRUE(WaitUntil([this] { return runs.load() == 2 && !machine->IsBusy(); }, 20000));
    EXPECT_EQ(lastError, ERR_TOOL_NOT_FOUND) << "the line's M6 ignored its tool change";
}

// The fault this guards against: a line still running (one the tool list
// started) took the change's "ignore" for its own M6, while the worker
// dropped the change's M6.
TEST_F(NumberOnlyOnTheWorker, AChangeWhileALineRunsIsRefused)
{
    machine->RunMdi("G4 P0");
    ASSERT_TRUE(WaitUntil([this] { return running.load(); }, 10000));
    EXPECT_EQ(ChangeToolNumberOnly(*machine, [this] { return !machine->IsBusy(); }), NumberOnlyResult::Refused);
    EXPECT_EQ(GetGeneralParams().NumberOnlyChange, 0);
    EXPECT_EQ(GetGeneralParams().ToolChangeMode, 1);
    Release();
    EXPECT_EQ(runs, 1) << "a second run was sent";
    EXPECT_EQ(modeAtTheEnd, 1);
}

} // namespace
