// The simulated machine between two threads: this test thread is the GUI,
// polling position, line and state word while the worker plays a program,
// and stopping, pausing and continuing it in the middle of a move; jogs and
// moves are commands answered before their work.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

#include "config/errors.h"
#include "config/language.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "simfixture.h"

namespace simtest {
namespace {

class SimThreads : public SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        clock.realUs = 100; // a tick takes about 0.1 ms of real time
    }
    // One straight move of 100 mm at 10 mm/s: 1000 ticks.
    static void LongMove(Simulation& s)
    {
        s.SetLine(1);
        s.AddLine(Vec(100, 0, 0), 10, false, nullptr, false);
    }
    double X() const { return Position()[0]; }
};

TEST_F(SimThreads, PollerSeesPositionLineAndStateWhileTheWorkerRuns)
{
    clock.realUs = 300;
    constexpr int kLines = 40;
    struct Sample {
        int state;
        int line;
        AxisVector pos;
    };
    std::vector<Sample> samples;
    std::atomic<bool> done{false};
    std::thread poller([&] {
        while (!done.load()) {
            Sample s;
            s.state = sim->GetState();
            s.line = sim->GetCursor();
            sim->GetActualPosition(s.pos);
            samples.push_back(s);
            std::this_thread::sleep_for(100us);
        }
    });
    Launch([](Simulation& s) {
        for (int n = 1; n <= kLines; ++n) {
            s.SetLine(n);
            s.AddLine(Vec((n % 2) ? 2 : 0, 0.5 * n, 0), 20, false, nullptr, false);
        }
    });
    // The GUI thread changes the override meanwhile.
    for (int i = 0; !Idle() && i < 100000; ++i) {
        sim->SetFeedOverride((i % 2) ? 100 : 150);
        (void)sim->GetActualFeed();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(WaitIdle());
    done = true;
    poller.join();

    ASSERT_GT(samples.size(), 20u);
    bool sawBusy = false;
    int lastLine = 0;
    double lastY = 0;
    for (const Sample& s : samples) {
        sawBusy = sawBusy || (s.state & kBusy);
        EXPECT_GE(s.line, lastLine);
        lastLine = s.line;
        // Each copy is consistent: Y grows, X stays between the zig-zag's
        // ends, and the two belong to the same point of the path.
        EXPECT_GE(s.pos[1], lastY - 1e-12);
        lastY = s.pos[1];
        EXPECT_GE(s.pos[0], -1e-9);
        EXPECT_LE(s.pos[0], 2 + 1e-9);
        EXPECT_LE(s.pos[1], 0.5 * kLines + 1e-9);
    }
    EXPECT_TRUE(sawBusy);
    EXPECT_EQ(sim->GetCursor(), kLines);
    EXPECT_EQ(sim->GetState() & (kComplete | kError | kBreak | kBusy), kComplete);
    EXPECT_TRUE(PositionsEqual(Position(), Vec(0, 0.5 * kLines, 0)));
}

class SimStops : public SimThreads, public ::testing::WithParamInterface<bool> {};

TEST_P(SimStops, StopInTheMiddleOfAMoveEndsTheRunWithTheUserBreak)
{
    Launch(&SimThreads::LongMove);
    ASSERT_TRUE(WaitFor([&] { return X() > 5; }));
    if (GetParam())
        sim->StopProgram(false);
    else
        sim->StopMotion();
    ASSERT_TRUE(WaitIdle());
    const double stoppedAt = X();
    EXPECT_GT(stoppedAt, 5);
    EXPECT_LT(stoppedAt, 100);
    EXPECT_EQ(runError.load(), ERR_USER_BREAK);
    EXPECT_EQ(sim->GetState() & (kBreak | kError | kComplete | kBusy), kBreak | kError);
    std::this_thread::sleep_for(5ms);
    EXPECT_EQ(X(), stoppedAt);

    // The next start clears the outcome of the last one.
    Run([](Simulation& s) { s.AddLine(Vec(0, 0, 0), -1, true, nullptr, false); });
    EXPECT_EQ(sim->GetState() & (kBreak | kError | kComplete), kComplete);
}

INSTANTIATE_TEST_SUITE_P(StopAndStopMotion, SimStops, ::testing::Bool());

TEST_F(SimThreads, FeedOverrideZeroHoldsTheMoveUntilRaisedOrStopped)
{
    Launch(&SimThreads::LongMove);
    ASSERT_TRUE(WaitFor([&] { return X() > 5; }));
    sim->SetFeedOverride(0);
    // Let the tick in progress end, then watch a hundred more pass.
    auto ticksPass = [&](long n) {
        const long until = clock.calls.load() + n;
        return WaitFor([&] { return clock.calls.load() >= until; });
    };
    ASSERT_TRUE(ticksPass(3));
    const double heldAt = X();
    ASSERT_TRUE(ticksPass(100));
    EXPECT_EQ(X(), heldAt);
    EXPECT_TRUE(sim->IsBusy());

    sim->SetFeedOverride(100);
    ASSERT_TRUE(WaitFor([&] { return X() > heldAt + 1; }));

    sim->SetFeedOverride(0);
    ASSERT_TRUE(ticksPass(3));
    sim->StopProgram(false);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(runError.load(), ERR_USER_BREAK);
    EXPECT_LT(X(), 100);
}

class SimPause : public SimThreads, public ::testing::WithParamInterface<bool> {};

TEST_P(SimPause, M0PausesUntilContinueOrStop)
{
    const bool cont = GetParam();
    Launch([](Simulation& s) {
        s.SetLine(1);
        s.AddLine(Vec(10, 0, 0), 50, false, nullptr, false);
        s.SetLine(2);
        s.AddCmd(NcCommand('M', 0));
        s.SetLine(3);
        s.AddLine(Vec(20, 0, 0), 50, false, nullptr, false);
    });
    ASSERT_TRUE(WaitFor([&] { return (sim->GetState() & (kBusy | kPaused)) == kPaused; }));
    EXPECT_EQ(sim->GetCursor(), 2);
    EXPECT_TRUE(PositionsEqual(Position(), Vec(10, 0, 0)));

    // While paused a start, a jog and a move are answered and dropped.
    sim->RunProgram();
    sim->Jog(1, true, 1, 50, false);
    sim->MoveTo(Vec(0, 30, 0), 0, 50, true);
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(sim->GetState() & (kBusy | kPaused), kPaused);
    EXPECT_TRUE(PositionsEqual(Position(), Vec(10, 0, 0)));

    if (cont) {
        sim->ContinueProgram();
        ASSERT_TRUE(WaitIdle());
        EXPECT_TRUE(PositionsEqual(Position(), Vec(20, 0, 0)));
        EXPECT_EQ(sim->GetCursor(), 3);
        EXPECT_EQ(sim->GetState() & (kBreak | kError | kComplete), kComplete);
        EXPECT_EQ(runError.load(), 0);
    } else {
        sim->StopProgram(false);
        // Until the run has ended on the worker the machine reports busy.
        if (!(sim->GetState() & kBusy)) {
            EXPECT_EQ(runError.load(), ERR_USER_BREAK);
        }
        ASSERT_TRUE(WaitIdle());
        EXPECT_TRUE(PositionsEqual(Position(), Vec(10, 0, 0)));
        EXPECT_EQ(runError.load(), ERR_USER_BREAK);
        EXPECT_EQ(sim->GetState() & (kBreak | kError | kComplete), kBreak | kError);
    }
}

INSTANTIATE_TEST_SUITE_P(ContinueAndStop, SimPause, ::testing::Bool());

TEST_F(SimThreads, SecondStartJogAndMoveWhileRunningAreDropped)
{
    Launch(&SimThreads::LongMove);
    ASSERT_TRUE(WaitFor([&] { return X() > 1; }));
    sim->RunProgram();
    sim->Jog(1, true, 5, 50, false);
    sim->MoveTo(Vec(0, 30, 0), 0, 50, true);
    const double x1 = X();
    ASSERT_TRUE(WaitFor([&] { return X() > x1 + 1; }));
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(Position()[1], 0.0);
    sim->StopProgram(false);
    ASSERT_TRUE(WaitIdle());
}

TEST_F(SimThreads, ExitWhileAProgramRunsEndsTheRunAndJoinsTheWorker)
{
    Launch(&SimThreads::LongMove);
    ASSERT_TRUE(WaitFor([&] { return X() > 1; }));
    sim.reset(); // exit command, served at the next tick; then the join
    EXPECT_EQ(runError.load(), ERR_USER_BREAK);
    EXPECT_EQ(runs.load(), 1);
}

TEST_F(SimThreads, JogSnapsToTheStepGridAndAContinuousJogStopsOnCommand)
{
    MessageCapture messages;
    sim->SetLine(7);
    sim->MoveTo(Vec(9.6, 0, 0), 0, 50, true);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(sim->GetCursor(), 0);
    EXPECT_TRUE(PositionsEqual(Position(), Vec(9.6, 0, 0)));

    sim->Jog(0, true, 1, 50, true);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(PositionsEqual(Position(), Vec(10, 0, 0)));

    sim->JogTwoAxes(0, true, 1, false, 2, 50, false);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(PositionsEqual(Position(), Vec(12, -2, 0)));

    sim->Jog(0, true, 0, 100, false);
    ASSERT_TRUE(WaitFor([&] { return X() > 20; }));
    EXPECT_TRUE(sim->IsBusy());
    sim->StopMotion();
    ASSERT_TRUE(WaitIdle());
    EXPECT_GT(X(), 20);
    EXPECT_LT(X(), 500);
    EXPECT_TRUE(messages.Lines().empty()); // a stop is not an error to show
}

TEST_F(SimThreads, JogAtTheSoftLimitReportsItAndStays)
{
    MessageCapture messages;
    sim->MoveTo(Vec(500, 0, 0), 0, 0, true);
    ASSERT_TRUE(WaitIdle());
    sim->Jog(0, true, 1, 50, false);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(PositionsEqual(Position(), Vec(500, 0, 0)));
    const std::vector<wxString> lines = messages.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Position is at/behind upper(2) soft limit of axis X = 500.000");
}

// The window loads a language (here the program's own texts, again and
// again) while the worker prints the soft limit's text for a jog it has
// already answered: every line comes out whole, in one of the languages.
TEST_F(SimThreads, TheWorkersTextWhileTheWindowLoadsALanguage)
{
    MessageCapture messages;
    sim->MoveTo(Vec(500, 0, 0), 0, 0, true);
    ASSERT_TRUE(WaitIdle());
    constexpr int kJogs = 90; // fewer than the ring keeps
    for (int jog = 0; jog < kJogs; ++jog) {
        sim->Jog(0, true, 1, 50, false);
        // Loads until the worker has done the jog (at least once).
        for (int load = 0; load == 0 || !Idle(); ++load)
            LoadLanguage(load % 2 ? "" : BuiltInLanguage);
        ASSERT_TRUE(WaitIdle());
    }
    const std::vector<wxString> lines = messages.Lines();
    ASSERT_EQ(lines.size(), size_t(kJogs));
    for (const wxString& line : lines)
        EXPECT_TRUE(line == "Position is at/behind upper(2) soft limit of axis X = 500.000" ||
                    line == "Position is at/behind upper soft limit of axis X = 500.000")
            << line;
    EXPECT_TRUE(PositionsEqual(Position(), Vec(500, 0, 0)));
}

TEST_F(SimThreads, JogIntoTheKeepOutAreaStopsAtItsFace)
{
    GeneralParams& gp = GetGeneralParams();
    gp.AtcHasKeepout = true;
    gp.AtcKeepoutMin = Point3(50, -50, -100);
    gp.AtcKeepoutMax = Point3(100, 50, 100);
    MessageCapture messages;
    sim->Jog(0, true, 0, 100, false);
    ASSERT_TRUE(WaitIdle());
    EXPECT_NEAR(X(), 50, 1e-9);
    // Standing at the face, a jog further in cannot move: -1062 is shown.
    sim->Jog(0, true, 1, 100, false);
    ASSERT_TRUE(WaitIdle());
    EXPECT_NEAR(X(), 50, 1e-9);
    const std::vector<wxString> lines = messages.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], Error_t(ERR_ATC_KEEPOUT).GetText());
}

TEST_F(SimThreads, MoveToLiftsToSafeZTravelsAndLowers)
{
    clock.realUs = 0;
    GetGeneralParams().TreatWasZ = true;
    std::vector<AxisVector> points;
    clock.onSleep = [&](long, int) { points.push_back(Position()); };
    AxisVector from = Vec(10, 10, 0);
    from[8] = 5;
    sim->MoveTo(from, 0, 100, true);
    ASSERT_TRUE(WaitIdle());
    points.clear();

    AxisVector target = Vec(50, 20, -5);
    target[8] = 2;
    sim->MoveTo(target, 30, 100, false);
    ASSERT_TRUE(WaitIdle());
    ASSERT_FALSE(points.empty());
    double highest = -1e9;
    for (const AxisVector& p : points) {
        const bool atStart = std::fabs(p[0] - 10) < 1e-9 && std::fabs(p[1] - 10) < 1e-9;
        const bool atEnd = std::fabs(p[0] - 50) < 1e-9 && std::fabs(p[1] - 20) < 1e-9;
        const bool atSafeZ = std::fabs(p[2] - 30) < 1e-9;
        EXPECT_TRUE(atStart || atEnd || atSafeZ) << p[0] << " " << p[1] << " " << p[2];
        if (atSafeZ && !atStart && !atEnd) {
            EXPECT_NEAR(p[8], 5, 1e-9); // W travels at its higher height
        }
        highest = std::max(highest, p[2]);
    }
    EXPECT_NEAR(highest, 30, 1e-9);
    EXPECT_TRUE(PositionsEqual(Position(), target));

    // Speed 0: the machine's own rapid choice, held to the axis' maximum.
    points.clear();
    sim->MoveTo(target + Vec(30, 0, 0), 0, 0, true);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(points.size(), 30u); // 30 mm at 100 mm/s
}

} // namespace
} // namespace simtest
