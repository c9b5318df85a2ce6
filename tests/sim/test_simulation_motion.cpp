// The motion model of the simulated machine on its worker, with a test clock
// whose ticks pass as fast as the worker runs: lines and arcs in ticks of
// 10 ms at the programmed speed, the time carried from one move into the
// next, overrides, dwell, homing, spindle and the command texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <ostream>
#include <vector>

#include "config/errors.h"
#include "io/iomapping.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "config/transformation.h"
#include "motion/surfacemapping.h"
#include "simfixture.h"
#include "tests/common/testutil.h"

namespace simtest {
namespace {

constexpr double kEps = 1e-9;

// Positions seen by the clock, one per sleep, while `on` is set.
struct Track {
    std::vector<AxisVector> points;
    std::atomic<bool> on{false};
};

class SimMotion : public SimFixture {
protected:
    // A 3 x 3 surface map over 0..100 with a bump of 4 mm in its middle,
    // switched on (L49+) in work offset G54.  The worker is idle: the stage
    // is driven from here.
    void SwitchOnBumpMap()
    {
        SurfaceMapping& map = GetSurfaceMapping();
        ASSERT_TRUE(map.SetBoundaries(0, 0, 100, 100, 3, 3));
        map.SetValue(1, 1, 4.0);
        state->SetCurrTransNum(1);
        NcCommand l49('L', 49);
        l49.flag = true;
        sim->AddCmd(l49);
    }
    void SwitchOffMap()
    {
        NcCommand off('L', 49);
        sim->AddCmd(off);
        GetSurfaceMapping().Clear();
    }

    // Records the machine position at every tick while the track is on.
    void RecordInto(Track& track)
    {
        clock.onSleep = [this, &track](long, int ms) {
            if (ms == Simulation::TickMs && track.on.load())
                track.points.push_back(Position());
        };
    }
};

TEST_F(SimMotion, FeedLinePlaysOneTickPerTenMillisecondsAtTheFeed)
{
    // 12.5 mm/s: 0.125 mm per tick, exact in binary, so 10 mm are 80 ticks.
    std::atomic<double> feedSeen{0};
    clock.onSleep = [&](long n, int) {
        if (n == 40)
            feedSeen = sim->GetActualFeed();
    };
    Run([](Simulation& s) {
        s.SetLine(4);
        s.AddLine(Vec(10, 0, 0), 12.5, false, nullptr, false);
    });
    EXPECT_EQ(clock.calls.load(), 80);
    EXPECT_EQ(clock.elapsedMs.load(), 800);
    EXPECT_DOUBLE_EQ(feedSeen.load(), 12.5 * 60);
    EXPECT_TRUE(PositionsEqual(Position(), Vec(10, 0, 0)));
    EXPECT_TRUE(PositionsEqual(state->GetPosition(), Vec(10, 0, 0)));
    EXPECT_EQ(state->GetCurrentLine(), 4);
    EXPECT_EQ(sim->GetCursor(), 4);
    EXPECT_EQ(sim->GetState() & (kComplete | kError | kBreak | kBusy), kComplete);
    EXPECT_EQ(sim->GetActualFeed(), 0.0); // speeds are cleared at the end of a run
}

TEST_F(SimMotion, RapidRunsAtTheSpeedOfItsSlowestAxis)
{
    GetMachineParams().Axis[1].MaxVelocity = 50;
    // Y 50 mm at 50 mm/s takes 1 s whatever X does: 100 ticks; X's share
    // of 20 mm alone would take 0.2 s.
    Run([](Simulation& s) { s.AddLine(Vec(20, 50, 0), -1, true, nullptr, false); });
    EXPECT_NEAR(static_cast<double>(clock.calls.load()), 100, 1);
    EXPECT_TRUE(PositionsEqual(Position(), Vec(20, 50, 0)));
}

TEST_F(SimMotion, LineShorterThanTheToleranceChangesNothing)
{
    Run([](Simulation& s) {
        s.SetLine(3);
        s.AddLine(Vec(1, 0, 0), 50, false, nullptr, false);
        s.SetLine(9);
        s.AddLine(Vec(1.0001, 0, 0), 50, false, nullptr, false);
    });
    EXPECT_EQ(state->GetCurrentLine(), 3);
    EXPECT_TRUE(PositionsEqual(state->GetPosition(), Vec(1, 0, 0)));
    EXPECT_EQ(Position()[0], 1.0);
}

TEST_F(SimMotion, OvershootOfTheLastTickStartsTheNextMoveFurtherAlong)
{
    // 10.05 mm at 0.125 mm per tick: 81 ticks reach 10.125, the 0.075 mm
    // beyond the end are 6 ms carried into the next move, which starts
    // that much further along and ends after 79 more ticks.
    std::atomic<double> carry{-1};
    std::atomic<double> firstOfSecond{0};
    clock.onSleep = [&](long n, int) {
        if (n == 82)
            firstOfSecond = Position()[0];
    };
    Run([&](Simulation& s) {
        s.AddLine(Vec(10.05, 0, 0), 12.5, false, nullptr, false);
        carry = s.GetTimeCarry();
        s.AddLine(Vec(20, 0, 0), 12.5, false, nullptr, false);
    });
    EXPECT_NEAR(carry.load(), 0.006, kEps);
    EXPECT_NEAR(firstOfSecond.load(), 10.125, kEps);
    EXPECT_EQ(clock.calls.load(), 81 + 79);
    EXPECT_TRUE(PositionsEqual(Position(), Vec(20, 0, 0)));
}

TEST_F(SimMotion, OverrideDroppingToZeroInTheLastTickCarriesOnlyAFiniteTime)
{
    // The override goes to 0 during the last tick of the first move: the
    // overshoot is still time at the speed it was travelled at, and the
    // second move stands at its start until the override is raised again.
    std::atomic<double> carry{-1};
    std::atomic<double> heldAt{-1};
    clock.onSleep = [&](long n, int) {
        if (n == 81)
            sim->SetFeedOverride(0);
        if (n == 121) {
            heldAt = Position()[0];
            sim->SetFeedOverride(100);
        }
    };
    Run([&](Simulation& s) {
        s.AddLine(Vec(10.05, 0, 0), 12.5, false, nullptr, false);
        carry = s.GetTimeCarry();
        s.AddLine(Vec(20, 0, 0), 12.5, false, nullptr, false);
    });
    EXPECT_TRUE(std::isfinite(carry.load()));
    EXPECT_NEAR(carry.load(), 0.006, kEps);
    EXPECT_NEAR(heldAt.load(), 10.05, kEps);
    EXPECT_TRUE(std::isfinite(sim->GetTimeCarry()));
    EXPECT_TRUE(PositionsEqual(Position(), Vec(20, 0, 0)));
    EXPECT_GE(clock.calls.load(), 121 + 79);
    EXPECT_EQ(sim->GetState() & (kComplete | kError), kComplete);
}

TEST_F(SimMotion, ArcFollowsItsCircleAndEndsOnTheTarget)
{
    Track track;
    RecordInto(track);
    Run([&](Simulation& s) {
        s.AddLine(Vec(10, 0, 0), -1, true, nullptr, false);
        track.on = true;
        s.SetLine(2);
        s.SetArcStart(Vec(10, 0, 0), false);
        s.AddArc(Vec(0, 10, 0), Point3(0, 0, 0), 10, 2, false);
        track.on = false;
    });
    const double length = 10 * M_PI / 2; // at 0.1 mm per tick
    EXPECT_NEAR(static_cast<double>(track.points.size()), length / 0.1, 1.5);
    double lastAngle = -1;
    for (const AxisVector& p : track.points) {
        EXPECT_NEAR(std::hypot(p[0], p[1]), 10, 1e-9);
        const double angle = std::atan2(p[1], p[0]);
        EXPECT_GT(angle, lastAngle);
        lastAngle = angle;
    }
    ASSERT_FALSE(track.points.empty());
    // The last tick is within one tick of travel of the end: no jump.
    EXPECT_LT(std::hypot(track.points.back()[0], track.points.back()[1] - 10), 0.1 + 1e-9);
    EXPECT_TRUE(PositionsEqual(Position(), Vec(0, 10, 0)));
    EXPECT_TRUE(PositionsEqual(state->GetPosition(), Vec(0, 10, 0)));
    EXPECT_EQ(state->GetCurrentLine(), 2);
    const Point3 arcStart = state->GetArcStart();
    EXPECT_EQ(arcStart.x, 10.0);
}

TEST_F(SimMotion, FlatArcRunsAsALineAlongItsChord)
{
    // Radius 1, sweep 1 degree: the sagitta 1.5e-4 is below the tolerance.
    const double a = 1.0 * M_PI / 180;
    const AxisVector end = Vec(std::cos(a), std::sin(a), 0);
    Track track;
    RecordInto(track);
    Run([&](Simulation& s) {
        s.AddLine(Vec(1, 0, 0), -1, true, nullptr, false);
        track.on = true;
        s.SetArcStart(Vec(1, 0, 0), false);
        s.AddArc(end, Point3(0, 0, 0), 0.1, 2, false);
        track.on = false;
    });
    ASSERT_GT(track.points.size(), 10u);
    for (const AxisVector& p : track.points) {
        // Distance from the chord through (1, 0) and the end.
        const double dx = end[0] - 1, dy = end[1];
        const double dist = std::fabs((p[0] - 1) * dy - p[1] * dx) / std::hypot(dx, dy);
        EXPECT_LT(dist, 1e-9);
    }
    EXPECT_TRUE(PositionsEqual(Position(), end));
}

TEST_F(SimMotion, UniformlyScaledArcTakesItsMachineLength)
{
    // G54 scaled by 2: the arc of radius 10 is one of radius 20 on the
    // machine; at 10 mm/s it takes twice the ticks and never jumps.
    state->SetCurrTransNum(1);
    state->GetActiveTransformation()->SetScaling(2, 2, 2, Point3(0, 0, 0));
    state->UpdateTransformation();
    ASSERT_FALSE(state->GetActiveTransformation()->DistortsArcs());
    const AxisVector centreM = state->GetActiveTransformation()->ToMachine(Vec(0, 0, 0));
    const AxisVector endM = state->GetActiveTransformation()->ToMachine(Vec(0, 10, 0));
    Track track;
    RecordInto(track);
    Run([&](Simulation& s) {
        s.AddLine(Vec(10, 0, 0), -1, true, nullptr, false);
        track.on = true;
        s.SetArcStart(Vec(10, 0, 0), false);
        s.AddArc(Vec(0, 10, 0), Point3(0, 0, 0), 10, 2, false);
        track.on = false;
    });
    const double machineLength = 20 * M_PI / 2;
    EXPECT_NEAR(static_cast<double>(track.points.size()), machineLength / 0.1, 1.5);
    for (const AxisVector& p : track.points)
        EXPECT_NEAR(std::hypot(p[0] - centreM[0], p[1] - centreM[1]), 20, 1e-9);
    ASSERT_FALSE(track.points.empty());
    const AxisVector last = track.points.back();
    EXPECT_LT(std::hypot(last[0] - endM[0], last[1] - endM[1]), 0.1 + 1e-9);
    EXPECT_TRUE(PositionsEqual(Position(), endM));
}

// A mirror (G51 with a negative factor) keeps every length: the moves take
// the time their feed gives, whatever the signs of the factors.
struct MirrorCase {
    const char* name;
    double sx, sy, sz;
    double lengthFactor; // machine length of one workpiece millimetre
};

void PrintTo(const MirrorCase& c, std::ostream* os) { *os << c.name; }

class SimMirror : public SimMotion, public ::testing::WithParamInterface<MirrorCase> {};

TEST_P(SimMirror, MovesTakeTheTimeOfTheirMachineLength)
{
    const MirrorCase& c = GetParam();
    state->SetCurrTransNum(1);
    state->GetActiveTransformation()->SetScaling(c.sx, c.sy, c.sz, Point3(0, 0, 0));
    state->UpdateTransformation();
    EXPECT_DOUBLE_EQ(state->GetActiveTransformation()->GetScale(), c.lengthFactor);
    // 10 mm and a quarter circle of radius 10 at 12.5 mm/s in the workpiece:
    // one tick per 0.125 mm of machine length.
    Track track;
    RecordInto(track);
    Run([&](Simulation& s) {
        s.AddLine(Vec(0, 0, 0), -1, true, nullptr, false);
        track.on = true;
        s.AddLine(Vec(10, 0, 0), 12.5, false, nullptr, false);
        s.SetArcStart(Vec(10, 0, 0), false);
        s.AddArc(Vec(0, 10, 0), Point3(0, 0, 0), 12.5, 2, false);
        track.on = false;
    });
    EXPECT_NEAR(static_cast<double>(track.points.size()), (10 + 5 * M_PI) * c.lengthFactor / 0.125, 2.5);
    EXPECT_TRUE(PositionsEqual(Position(), state->GetActiveTransformation()->ToMachine(Vec(0, 10, 0))));
    EXPECT_EQ(sim->GetState() & (kComplete | kError | kBreak | kBusy), kComplete);
}

INSTANTIATE_TEST_SUITE_P(Factors, SimMirror,
                         ::testing::Values(MirrorCase{"Plain", 1, 1, 1, 1}, MirrorCase{"MirrorX", -1, 1, 1, 1}, MirrorCase{"MirrorY", 1, -1, 1, 1},
                                           MirrorCase{"MirrorAll", -1, -1, -1, 1},
                                           MirrorCase{"MirrorXScaledByTwo", -2, 2, 2, 2}),
                         [](const ::testing::TestParamInfo<MirrorCase>& info) { return info.param.name; });

struct ArcErrorCase {
    const char* name;
    bool knife;
    bool keepout;
    AxisVector start;
    Point3 centre;
    AxisVector end;
    int plane;
    bool clockwise;
    int code;
};

void PrintTo(const ArcErrorCase& c, std::ostream* os) { *os << c.name; }

class SimArcErrors : public SimMotion, public ::testing::WithParamInterface<ArcErrorCase> {};

TEST_P(SimArcErrors, EndTheRunWithTheirCode)
{
    const ArcErrorCase& c = GetParam();
    SetTangentialTool(c.knife);
    if (c.keepout) {
        GeneralParams& gp = GetGeneralParams();
        gp.AtcHasKeepout = true;
        gp.AtcKeepoutMin = Point3(-15, 0, -100);
        gp.AtcKeepoutMax = Point3(50, 50, 100);
    }
    Run([&](Simulation& s) {
        s.AddLine(c.start, -1, true, nullptr, true);
        s.SetArcStart(c.start, c.clockwise);
        s.AddArc(c.end, c.centre, 10, c.plane, c.clockwise);
    });
    EXPECT_EQ(runError.load(), c.code);
    EXPECT_FALSE(parser.IsOk());
    EXPECT_EQ(sim->GetState() & (kError | kComplete | kBusy), kError | kComplete);
    // The arc did not move.
    EXPECT_TRUE(PositionsEqual(Position(), c.start));
}

INSTANTIATE_TEST_SUITE_P(
    Arcs, SimArcErrors,
    ::testing::Values(ArcErrorCase{"KnifeOutsideXY", true, false, Vec(0, 10, 0), Point3(0, 0, 0), Vec(0, 0, 10), 0,
                                   false, ERR_TANGENTIAL_NOT_XY},
                      ArcErrorCase{"BeyondSoftLimit", false, false, Vec(495, 0, 0), Point3(495, 10, 0),
                                   Vec(495, 20, 0), 2, false, ERR_ARC_RANGE},
                      ArcErrorCase{"KeepOutArea", false, true, Vec(-20, 25, 0), Point3(-10, 25, 0), Vec(0, 25, 0),
                                   2, true, ERR_ATC_KEEPOUT}),
    [](const ::testing::TestParamInfo<ArcErrorCase>& info) { return info.param.name; });

TEST_F(SimMotion, SurfaceMappedFeedLineFollowsTheMapInPieces)
{
    ASSERT_NO_FATAL_FAILURE(SwitchOnBumpMap());
    const Transformation* T = state->GetActiveTransformation();
    ASSERT_TRUE(T->IsMappingActive());
    Track track;
    RecordInto(track);
    Run([&](Simulation& s) {
        s.AddLine(Vec(0, 50, 0), -1, true, nullptr, false);
        s.WaitStop();
        track.on = true;
        s.AddLine(Vec(100, 50, 0), 50, false, nullptr, false);
        track.on = false;
    });
    EXPECT_EQ(sim->GetState() & (kError | kComplete), kComplete);
    ASSERT_GT(track.points.size(), 150u);
    double lowest = 1e9, highest = -1e9;
    for (const AxisVector& p : track.points) {
        // Every machine point lies on the mapped work line (to the chord
        // error of one piece), which a straight machine move would leave
        // by up to the height of the bump.
        const AxisVector w = T->ToWorkpiece(p);
        EXPECT_NEAR(w[1], 50, 1e-6);
        EXPECT_NEAR(w[2], 0, 0.01);
        lowest = std::min(lowest, p[2]);
        highest = std::max(highest, p[2]);
    }
    EXPECT_GT(highest - lowest, 1.0);
    EXPECT_TRUE(PositionsEqual(Position(), T->ToMachine(Vec(100, 50, 0))));
    SwitchOffMap();
}

TEST_F(SimMotion, SurfaceMappedLineStandsAtOverrideZeroAndGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(SwitchOnBumpMap());
    std::atomic<double> heldFrom{0}, heldTo{0};
    clock.onSleep = [&](long n, int) {
        if (n == 20)
            sim->SetFeedOverride(0);
        if (n == 25)
            heldFrom = Position()[0];
        if (n == 80) {
            heldTo = Position()[0];
            sim->SetFeedOverride(100);
        }
    };
    Run([](Simulation& s) { s.AddLine(Vec(20, 50, 0), 50, false, nullptr, false); });
    EXPECT_EQ(heldFrom.load(), heldTo.load());
    EXPECT_EQ(sim->GetState() & (kError | kComplete), kComplete);
    EXPECT_TRUE(PositionsEqual(state->GetActiveTransformation()->ToWorkpiece(Position()), Vec(20, 50, 0)));
    SwitchOffMap();
}

TEST_F(SimMotion, JogUnderTheSurfaceMapRunsInPiecesAlongTheMappedLine)
{
    ASSERT_NO_FATAL_FAILURE(SwitchOnBumpMap());
    const Transformation* T = state->GetActiveTransformation();
    ASSERT_TRUE(T->IsMappingActive());
    const AxisVector from = T->ToMachine(Vec(30, 50, 0));
    sim->MoveTo(from, 0, 50, true);
    ASSERT_TRUE(WaitIdle());
    Track track;
    RecordInto(track);
    track.on = true;
    sim->Jog(0, true, 40, 50, false);
    ASSERT_TRUE(WaitIdle());
    track.on = false;
    ASSERT_GT(track.points.size(), 60u);
    for (const AxisVector& p : track.points) {
        const AxisVector w = T->ToWorkpiece(p);
        EXPECT_NEAR(w[1], 50, 1e-6);
        EXPECT_NEAR(w[2], 0, 0.01);
    }
    EXPECT_TRUE(PositionsEqual(T->ToWorkpiece(Position()), Vec(70, 50, 0)));
    SwitchOffMap();
}

TEST_F(SimMotion, StartWithoutAnInterpreterEndsAtOnceWithTheErrorBit)
{
    Simulation bare(nullptr);
    bare.SetClock(&clock);
    ASSERT_TRUE(bare.Start());
    bare.RunProgram();
    ASSERT_TRUE(WaitFor([&] { return !bare.IsBusy(); }));
    EXPECT_EQ(bare.GetState() & (kError | kComplete | kBusy), kError | kComplete);
}

TEST_F(SimMotion, DwellWaitsItsTimeInTicksAndCarriesTheRest)
{
    std::atomic<double> carryAfterDwell{-1};
    std::atomic<long> ticksOfDwell{0};
    Run([&](Simulation& s) {
        s.AddLine(Vec(10.05, 0, 0), 12.5, false, nullptr, false); // leaves 6 ms
        const long before = clock.calls.load();
        NcCommand g4('G', 4, 0.5, true);
        s.AddCmd(g4);
        ticksOfDwell = clock.calls.load() - before;
        carryAfterDwell = s.GetTimeCarry();
    });
    EXPECT_EQ(ticksOfDwell.load(), 50);
    EXPECT_NEAR(carryAfterDwell.load(), 0.006, 1e-9);
}

TEST_F(SimMotion, HomingSetsEachMaskedAxisByItsSwitchMode)
{
    MachineParams& mp = GetMachineParams();
    mp.Axis[0].HomeSwitchMode = 1; // X to its minimum
    mp.Axis[1].HomeSwitchMode = 2; // Y to its maximum
    mp.Axis[2].HomeSwitchMode = 3; // Z to its home position
    mp.Axis[2].HomePosition = 7;
    mp.Axis[3].HomeSwitchMode = 0; // A stays
    mp.Axis[4].HomeSwitchMode = 1; // B is not in the mask
    Run([](Simulation& s) {
        s.AddLine(Vec(1, 2, 3, 4, 5), -1, true, nullptr, false);
        NcCommand g74('G', 74, 0x0F);
        s.AddCmd(g74);
    });
    const AxisVector p = Position();
    EXPECT_EQ(p[0], mp.Axis[0].MinPosition);
    EXPECT_EQ(p[1], mp.Axis[1].MaxPosition);
    EXPECT_EQ(p[2], 7.0);
    EXPECT_EQ(p[3], 4.0);
    EXPECT_EQ(p[4], 5.0);
}

TEST_F(SimMotion, SpindleFollowsItsWordsWithinTheToolsMaximum)
{
    // The worker is idle: the stage is driven directly from here.
    EXPECT_EQ(sim->GetProgrammedS(), 1000.0); // DefaultRPM
    auto cmd = [&](char code, int number, double value = 0) { sim->AddCmd(NcCommand(code, number, value)); };
    cmd('S', -1, 5000);
    EXPECT_EQ(sim->GetActualSpindle(), 0.0);
    cmd('M', 3);
    EXPECT_EQ(sim->GetActualSpindle(), 5000.0);
    cmd('M', 4);
    EXPECT_EQ(sim->GetActualSpindle(), -5000.0);
    cmd('S', -1, 800);
    EXPECT_EQ(sim->GetActualSpindle(), -800.0);
    cmd('M', 5);
    EXPECT_EQ(sim->GetActualSpindle(), 0.0);

    sim->SetMaxRpm(3000);
    cmd('S', -1, 5000);
    EXPECT_EQ(sim->GetProgrammedS(), 3000.0);
    cmd('S', -1, 2000);
    sim->SetSpindleOverride(120);
    EXPECT_EQ(sim->GetSpindleOverride(), 120.0);
    sim->SetSpindleOverride(200); // 4000 rpm would exceed the tool
    EXPECT_DOUBLE_EQ(sim->GetSpindleOverride(), 150.0);
    cmd('S', -1, 2500); // 2500 x 150 % exceeds 3000: the override goes back
    EXPECT_EQ(sim->GetSpindleOverride(), 100.0);
}

TEST_F(SimMotion, FeedOverrideScalesTheSpeedUpToTheMovesLimit)
{
    std::atomic<double> at50{0}, at200{0};
    clock.onSleep = [&](long n, int) {
        if (n == 5)
            sim->SetFeedOverride(50);
        if (n == 6)
            at50 = sim->GetSpeed();
        if (n == 7)
            sim->SetFeedOverride(200);
        if (n == 8)
            at200 = sim->GetSpeed();
    };
    Run([](Simulation& s) { s.AddLine(Vec(10, 0, 0), 20, false, nullptr, false); });
    EXPECT_DOUBLE_EQ(at50.load(), 10.0);
    EXPECT_DOUBLE_EQ(at200.load(), 30.0); // 1.5 x the feed
    EXPECT_EQ(sim->GetFeedOverride(), 200.0);
}

TEST_F(SimMotion, RapidUnderAFeedOverrideAboveHundredKeepsToTheSlowestAxis)
{
    // A rapid already runs as fast as its slowest axis allows: an override of
    // 150 % set before it, or turned during it, does not make it faster.
    GetMachineParams().Axis[1].MaxVelocity = 50;
    sim->SetFeedOverride(150);
    std::atomic<double> fastest{0};
    clock.onSleep = [&](long n, int) {
        if (n == 50)
            sim->SetFeedOverride(150);
        fastest = std::max(fastest.load(), sim->GetSpeed());
    };
    Run([](Simulation& s) { s.AddLine(Vec(0, 50, 0), -1, true, nullptr, false); });
    EXPECT_DOUBLE_EQ(fastest.load(), 50.0);
    EXPECT_NEAR(static_cast<double>(clock.calls.load()), 100, 1);
    EXPECT_TRUE(PositionsEqual(Position(), Vec(0, 50, 0)));
}

TEST_F(SimMotion, LongProgramRunsOnTheTestClockWithoutWaiting)
{
    // 5000 lines of 5 mm at 50 mm/s: 500 s of machine time.
    const auto t0 = std::chrono::steady_clock::now();
    std::atomic<int> lastLine{0};
    Run([&](Simulation& s) {
        for (int n = 1; n <= 5000; ++n) {
            s.SetLine(n);
            s.AddLine(Vec((n % 2) ? 5 : 0, 0, 0), 50, false, nullptr, false);
            lastLine = s.GetCursor();
        }
    });
    EXPECT_EQ(clock.elapsedMs.load(), 500L * 1000);
    EXPECT_EQ(lastLine.load(), 5000);
    EXPECT_EQ(sim->GetState() & (kComplete | kError | kBreak), kComplete);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 60s);
}

TEST_F(SimMotion, CommandTextRunsInATemporaryInterpreter)
{
    {
        const wxString text("G1 X1");
        sim->RunMdi(text);
    } // the caller's text is gone while the run goes on
    ASSERT_TRUE(WaitIdle());
    GCodeParser* mdi = lastParser.load();
    EXPECT_NE(mdi, &parser);
    EXPECT_EQ(runs.load(), 1);
    EXPECT_EQ(lastLabel, "%");

    // The next start runs the default interpreter again.
    Run([](Simulation&) {});
    EXPECT_EQ(lastParser.load(), &parser);
    EXPECT_EQ(sim->GetState() & (kComplete | kError), kComplete);
}

TEST_F(SimMotion, CommandTextParserIsTargetedAtTheMachine)
{
    std::atomic<bool> targeted{false}, mdi{false};
    std::atomic<bool> textKept{false};
    Program check = [&](Simulation& s) {
        GCodeParser* p = lastParser.load();
        targeted = p->GetTarget() == &s && p->GetTargetState() == state.get();
        mdi = p->IsMdi();
        textKept = p->GetFileName() == "M8";
    };
    program = check;
    sim->RunMdi("M8");
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(targeted.load());
    EXPECT_TRUE(mdi.load());
    EXPECT_TRUE(textKept.load());
}

TEST_F(SimMotion, QueriesAnswerFromTheMachinesFields)
{
    EXPECT_EQ(sim->GetEstopState(), -1);
    EXPECT_EQ(sim->GetLevel(), 1);
    // A stop while neither busy nor paused changes nothing.
    const int before = sim->GetState();
    sim->StopProgram(false);
    sim->StopMotion();
    EXPECT_EQ(sim->GetState(), before);

    IoMapping& io = GetIoMapping();
    InputSignal* estop = io.GetInputSignal(1);
    InputSignal* in5 = io.GetInputSignal(5);
    ASSERT_TRUE(estop && in5);
    const bool oldEstop = estop->invert, old5 = in5->invert;
    estop->invert = true;
    in5->invert = true;
    EXPECT_FALSE(sim->GetInput(1));
    EXPECT_TRUE(sim->GetInput(5));
    in5->invert = false;
    EXPECT_FALSE(sim->GetInput(5));
    EXPECT_FALSE(sim->GetInput(IO_SIGNAL_COUNT + 5));
    estop->invert = oldEstop;
    in5->invert = old5;

    sim->SetOutput(3, true);
    EXPECT_TRUE(sim->GetOutput(3));
    sim->SetOutput(3, false);
    EXPECT_FALSE(sim->GetOutput(3));
    sim->SetOutput(IO_SIGNAL_COUNT + 3, true);
    EXPECT_FALSE(sim->GetOutput(IO_SIGNAL_COUNT + 3));

    sim->SetFeedOverride(40);
    EXPECT_DOUBLE_EQ(sim->GetFeedOverride(), 40.0);

    AxisVector p = Vec(1, 2, 3);
    sim->GetPosition(p); // the stage's read-back of the machine position
    EXPECT_TRUE(PositionsEqual(p, AxisVector()));
}

TEST_F(SimMotion, TorchHeightEnableGoesThroughTheWorker)
{
    sim->SetThcEnable(true);
    EXPECT_TRUE(sim->GetThcState().IsOn());
    EXPECT_TRUE(state->TestModeBit(MODE_THC_ENABLE));
    sim->SetThcEnable(false);
    EXPECT_FALSE(sim->GetThcState().IsOn());
}

TEST_F(SimMotion, WaitStopGivesTheStateTheMachinesPosition)
{
    state->SetCurrTransNum(2);
    Run([](Simulation& s) {
        s.AddLine(Vec(1, 2, 3), -1, true, nullptr, false);
        NcCommand g74('G', 74, -1);
        s.AddCmd(g74); // moves nothing: every switch mode is 0
        s.WaitStop();
    });
    EXPECT_TRUE(PositionsEqual(state->GetPosition(), Vec(1, 2, 3)));
    EXPECT_TRUE(PositionsEqual(Position(), Vec(1, 2, 3) + WorkOffset(2)));
}

// A program run through the interpreter's own execution loop: the machine
// is started without a test runner.

class SimProgram : public SimFixture {
protected:
    void SetUp() override
    {
        SimFixture::SetUp();
        sim->SetProgramRunner({}); // the machine's own call into the interpreter
    }
};

TEST_F(SimProgram, LoadedProgramRunsOnTheSimulatedMachine)
{
    qvtest::TempDir dir(false);
    const auto file = dir / "square.nc";
    qvtest::WriteFile(file, "%\r\nG0 X10 Y0\r\nG1 X20 F600\r\nG1 Y10\r\nM30\r\n");
    parser.NewMainFile(wxString::FromUTF8(file.string()));
    parser.SetTarget(sim.get(), state.get());
    sim->RunProgram();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(parser.IsOk()) << parser.GetErrorText().utf8_str().data();
    EXPECT_EQ(sim->GetState() & (kComplete | kError | kBreak), kComplete);
    EXPECT_TRUE(PositionsEqual(Position(), Vec(20, 10, 0)));
    // 10 mm rapid at 100 mm/s, then 20 mm at 10 mm/s: about 2.1 s.
    EXPECT_NEAR(static_cast<double>(clock.elapsedMs.load()), 2100, 50);
}

} // namespace
} // namespace simtest
