// The block search stage: commands change the state at once, moves only the
// end position, and a knife cutter's arcs leave the knife tangential.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "machine/generalparams.h"
#include "motion/fastforward.h"
#include "motion/machinestate.h"
#include "motion/trajectorylimits.h"
#include "simenv.h"

namespace simtest {
namespace {

// Feeds a FastForward stage by direct calls, as an interpreter would, and reads the outcome from
// two places. Modal commands must show up in the shared MachineState, while the end of the last
// move is asked of the stage itself. Each test attaches the state first, seeds a start position
// where it needs an end position, then adds commands or moves. The stages are locals of the test
// bodies, so they are gone before TearDown frees the state they point to.
class BlockSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetMachine();
        state = std::make_unique<MachineState>("Search");
    }
    void TearDown() override
    {
        state.reset();
        ResetMachine();
    }
    std::unique_ptr<MachineState> state;
};

TEST_F(BlockSearch, StateHoldsTheModalSituationAndTheEndOfTheLastMove)
{
    FastForward ff(nullptr);
    ff.SetMachineState(state.get());
    EXPECT_EQ(ff.GetLevel(), 1);

    ff.AddLine(Vec(1, 2, 3), -1, true, nullptr, false); // the seed
    ff.AddCmd(NcCommand('G', 55, 55));
    ff.AddCmd(NcCommand('#', 920, 3));
    ff.AddCmd(NcCommand('#', 925, 12.5));
    ff.AddCmd(NcCommand('M', 6));
    ff.AddCmd(NcCommand('M', 3));
    ff.AddCmd(NcCommand('M', 8));
    ff.AddCmd(NcCommand('G', 91, 91, true));
    ff.AddCmd(NcCommand('#', 100, 7));
    // The target counts as absolute although G91 was passed on before it: the end expected below
    // is not the seed plus this vector, which would give X 11, Y 22, Z 2 before the offset.
    ff.AddLine(Vec(10, 20, -1), 5, false, nullptr, false);
    ff.WaitStop();

    EXPECT_EQ(state->GetCurrTransNum(), 2);
    EXPECT_EQ(state->GetToolNumber(), 3);
    EXPECT_EQ(state->GetToolLength(), 12.5);
    EXPECT_TRUE(state->TestModeBit(MODE_SPINDLE_CW));
    EXPECT_TRUE(state->TestModeBit(MODE_COOLANT_M8));
    EXPECT_TRUE(state->TestModeBit(MODE_INCREMENTAL));
    EXPECT_EQ(state->GetVar(100), 7.0);

    AxisVector end;
    ff.GetEndPosition(end);
    // Moves go in as workpiece coordinates and the end comes out in machine coordinates, so the
    // offset of G55, transformation 2, is added.
    EXPECT_TRUE(PositionsEqual(end, Vec(10, 20, -1) + WorkOffset(2)));

    // The read-back of a position (after a macro of the searched lines)
    // answers where the searched program stands, not what was passed in.
    AxisVector probe = Vec(4, 5, 6);
    ff.GetPosition(probe);
    EXPECT_TRUE(PositionsEqual(probe, end));
}

TEST_F(BlockSearch, WithoutAMoveTheEndStaysAtTheSeed)
{
    FastForward ff(nullptr);
    ff.SetMachineState(state.get());
    ff.AddLine(Vec(7, 8, 9), -1, true, nullptr, false);
    // Neither command carries a position, so the seed has to survive them unchanged.
    ff.AddCmd(NcCommand('M', 8));
    ff.AddCmd(NcCommand('S', -1, 1200));
    AxisVector end;
    ff.GetEndPosition(end);
    EXPECT_TRUE(PositionsEqual(end, Vec(7, 8, 9)));
}

TEST_F(BlockSearch, ArcStartGoesIntoTheState)
{
    FastForward ff(nullptr);
    ff.SetMachineState(state.get());
    ff.SetArcStart(Vec(1.5, 2.5, 3.5, 9), true);
    const Point3 s = state->GetArcStart();
    EXPECT_EQ(s.x, 1.5);
    EXPECT_EQ(s.y, 2.5);
    EXPECT_EQ(s.z, 3.5);
}

// One arc around the origin with radius 10; c is the C expected at its end, in degrees.
struct KnifeCase {
    int machineType;
    AxisVector start;
    AxisVector end;
    int plane;
    bool clockwise;
    double c;
};

TEST_F(BlockSearch, KnifeCutterArcsLeaveTheKnifeTangentialOthersKeepC)
{
    const KnifeCase cases[] = {
        {3, Vec(10, 0, 0), Vec(0, 10, 0, 0, 0, 33), 2, false, 180}, // counter-clockwise: end angle 90 + 90
        {3, Vec(0, 10, 0), Vec(10, 0, 0, 0, 0, 33), 2, true, -90},  // clockwise: end angle 0 - 90
        {3, Vec(0, 10, 0), Vec(0, 0, 10), 0, false, 180},           // the YZ plane
        {0, Vec(10, 0, 0), Vec(0, 10, 0, 0, 0, 33), 2, false, 33},  // milling machine: C as programmed
    };
    for (const KnifeCase& k : cases) {
        // The setting is global and outlasts a pass of the loop, so each case sets its own type
        // before building its stage.
        GetGeneralParams().MachineType = k.machineType;
        FastForward ff(nullptr);
        EXPECT_EQ(ff.IsKnifeCutter(), k.machineType == 3);
        ff.SetMachineState(state.get());
        ff.AddLine(k.start, -1, true, nullptr, false);
        // AddArc takes no start point, so it is handed over separately beforehand.
        ff.SetArcStart(k.start, k.clockwise);
        ff.AddArc(k.end, Point3(0, 0, 0), 10, k.plane, k.clockwise);
        AxisVector end;
        ff.GetEndPosition(end);
        EXPECT_NEAR(end[5], k.c, 1e-9) << "type " << k.machineType << " plane " << k.plane;
        // Only X, Y and Z must match the programmed end, because a knife cutter replaces the
        // programmed C, such as 33 by 180 in the first case.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(end[i], k.end[i], 1e-9);
    }
}

} // namespace
} // namespace simtest
