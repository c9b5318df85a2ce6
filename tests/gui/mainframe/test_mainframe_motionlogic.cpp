// The main window's manual-action rules without a window: the jog speed
// and step lists with their speed steps, the jog pad rotation, the override
// steps and bounds, the safety and homing decisions, the MDI queue and its
// re-check, and the path of a direct move with its keep-out test.
#include "gui/mainframe/directmove.h"
#include "gui/mainframe/jogsettings.h"
#include "gui/mainframe/manualchecks.h"
#include "gui/mainframe/overridesteps.h"

#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Three speed entries: 600, 1200 and 3000 mm/min; largest axis speed 30
// units/s (limit 20), floor 0.01.
JogSpeedList Speeds(bool rapid) { return JogSpeedList({600, 1200, 3000, 0, 0}, rapid, 30, 0.01); }

} // namespace

// Entries are stored per minute and read per second, so 600 becomes 600 / 60 = 10. The rows run
// against the indices: with three entries, index 0 sits on row 2. A caller must convert with
// RowOfIndex and IndexOfRow and not use one number for both.
TEST(JogSpeeds, EntriesAreUsedPerSecondAndListedFromTheTop)
{
    const JogSpeedList s = Speeds(false);
    EXPECT_EQ(s.Count(), 3);
    EXPECT_DOUBLE_EQ(s.SpeedOfIndex(0), 10.0);
    // 3000 / 60 = 50 comes back unchanged although the list's limit is 20: SpeedOfIndex does not
    // cut an entry to the limit.
    EXPECT_DOUBLE_EQ(s.SpeedOfIndex(2), 50.0);
    // Rows: entry 2 on top, entry 0 at the bottom; with rapid one row more.
    EXPECT_EQ(s.RowOfIndex(2), 0);
    EXPECT_EQ(s.RowOfIndex(0), 2);
    EXPECT_EQ(s.IndexOfRow(0), 2);
    // The rapid entry takes the index after the last real one, here 3, and the top row, so each
    // real entry moves down one row. Its speed reads as 0, which marks rapid and does not mean
    // standing still.
    const JogSpeedList r = Speeds(true);
    EXPECT_EQ(r.RowCount(), 4);
    EXPECT_EQ(r.RowOfIndex(3), 0); // the rapid entry
    EXPECT_EQ(r.IndexOfRow(0), 3);
    EXPECT_EQ(r.IndexOfRow(3), 0);
    EXPECT_DOUBLE_EQ(r.SpeedOfIndex(3), 0.0);
    // A gap ends the entries.
    EXPECT_EQ(JogSpeedList({600, 0, 3000, 0, 0}, false, 30, 0.01).Count(), 1);
}

// One row down is one index less, so 2 gives 1. An index that falls below 0 wraps to the highest
// one, which is 2 without rapid and 3 with it.
TEST(JogSpeeds, AStepWithoutIndexGoesOneRowDownAndWrapsToTheTop)
{
    // From entry 0 (the last row) to entry 2 (the top row) without rapid,
    // to the rapid entry with it.
    EXPECT_EQ(Speeds(false).NextIndex(0), 2);
    EXPECT_EQ(Speeds(true).NextIndex(0), 3);
    EXPECT_DOUBLE_EQ(Speeds(true).SpeedOfIndex(Speeds(true).NextIndex(0)), 0.0);
    EXPECT_EQ(Speeds(false).NextIndex(2), 1);
    // Nothing selected yet (-1): -2 wraps as well.
    EXPECT_EQ(Speeds(false).NextIndex(-1), 2);
}

TEST(JogSpeeds, UpDownAndRemoteSteps)
{
    const JogSpeedList plain = Speeds(false);
    const JogSpeedList rapid = Speeds(true);
    const double L = 20.0;
    // The expected values in the table are built from L, so the test ends here if the list works
    // out another limit.
    ASSERT_DOUBLE_EQ(plain.Limit(), L);
    // L / 1.05 is about 19.05, and one step up by 1.1 would give about 20.95. That is past the
    // limit, so the plain list stops at 20 while the list with rapid switches to 0. Going down, 0
    // must be caught before the division, or rapid would end at the floor instead of at L.
    struct Case {
        const char* what;
        double got;
        double want;
    } cases[] = {
        {"down from 0.011 stops at the floor", plain.SpeedDown(0.011), 0.01},
        {"down from the floor stays", plain.SpeedDown(0.01), 0.01},
        {"down divides by 1.1", plain.SpeedDown(11), 10},
        {"up multiplies by 1.1", plain.SpeedUp(10), 11},
        {"up to the limit without rapid gives L", plain.SpeedUp(L / 1.05), L},
        {"up to the limit with rapid gives rapid", rapid.SpeedUp(L / 1.05), 0},
        {"up from rapid stays rapid", rapid.SpeedUp(0), 0},
        {"down from rapid gives L", rapid.SpeedDown(0), L},
        {"remote full scale with rapid selects rapid", rapid.FromRemote(30), 0},
        {"remote full scale without rapid gives L", plain.FromRemote(30), L},
        {"remote below the floor gives the floor", plain.FromRemote(0.001), 0.01},
        {"remote in range is taken", rapid.FromRemote(5), 5},
    };
    // The steps multiply and divide by 1.1, which has no exact binary form, hence a tolerance
    // instead of an exact comparison.
    for (const Case& c : cases)
        EXPECT_NEAR(c.got, c.want, 1e-9) << c.what;
    // A speed of 0 counts as rapid only in a list built with rapid; the plain list gives it no
    // such meaning.
    EXPECT_TRUE(rapid.IsRapid(0));
    EXPECT_FALSE(plain.IsRapid(0));
}

// The bound lies between 16.6 and 16.7. Rapid needs a case of its own, because its 0 would pass a
// plain "faster than" comparison as the slowest jog.
TEST(JogSpeeds, TheHomingQuestionGuardsFastAndRapidJogsOnly)
{
    EXPECT_FALSE(JogNeedsHomingCheck(16.6));
    EXPECT_FALSE(JogNeedsHomingCheck(0.01));
    EXPECT_TRUE(JogNeedsHomingCheck(16.7));
    EXPECT_TRUE(JogNeedsHomingCheck(0)); // rapid
}

TEST(JogSteps, RowsWrapAndTypedStepsAreRead)
{
    // The zeros end the list, as with the speeds. Row 0 is added for continuous jogging, and the
    // steps follow from the largest to the smallest, so three steps fill rows 1 to 3.
    const JogStepList s({0.1, 1, 10, 0, 0});
    EXPECT_EQ(s.Count(), 3);
    EXPECT_DOUBLE_EQ(s.StepOfRow(0), 0.0); // continuous
    EXPECT_DOUBLE_EQ(s.StepOfRow(1), 10.0);
    EXPECT_DOUBLE_EQ(s.StepOfRow(3), 0.1);
    // With -1 the result is the row after the second argument: 1 gives 2, and 3, the last row,
    // wraps to 0. A row past the end, such as 5, gives 0.
    EXPECT_EQ(s.NormalizeRow(-1, 1), 2);
    EXPECT_EQ(s.NormalizeRow(-1, 3), 0);
    EXPECT_EQ(s.NormalizeRow(5, 0), 0);

    // Blanks around the number are ignored and 1000 is the largest step taken. 0.00005 is accepted
    // but read as 0, the same value the continuous row has.
    struct Case {
        const char* text;
        bool ok;
        double step;
    } cases[] = {
        {"0.5", true, 0.5},   {" 2.25 ", true, 2.25}, {"0.00005", true, 0.0}, {"1000", true, 1000},
        {"", false, 0},       {"abc", false, 0},      {"-1", false, 0},      {"1000.5", false, 0},
    };
    for (const Case& c : cases) {
        // No accepted case expects -1, so a parser that reports success without writing the step
        // is noticed. After a refusal the value is not checked.
        double step = -1;
        EXPECT_EQ(JogStepList::ParseTyped(c.text, step), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(step, c.step) << c.text;
        }
    }
}

// Directions count 0 to 7 in eighths of a turn: 0 is X+, 2 is Y+, 4 is X- and 6 is Y-, with the
// diagonals between. Each orientation step takes off 2 and wraps at 8, so 0 with orientation 1
// becomes -2, which is 6, and 1 becomes 7.
TEST(JogPad, TheRotationTurnsThePadAgainstTheAxes)
{
    // OrientXY 1: X+ jogs Y-; 2: X+ jogs X-; 3: X+ jogs Y+.
    EXPECT_EQ(RotatePadDirection(0, 1), 6);
    EXPECT_EQ(RotatePadDirection(0, 2), 4);
    EXPECT_EQ(RotatePadDirection(0, 3), 2);
    EXPECT_EQ(RotatePadDirection(1, 1), 7);
    const PadJog yMinus = PadJogOfDirection(RotatePadDirection(0, 1));
    EXPECT_EQ(yMinus.axis, 1);
    EXPECT_FALSE(yMinus.positive);
    // -1 marks that there is no second axis; only the diagonals fill axis2 and positive2.
    EXPECT_EQ(yMinus.axis2, -1);
    const PadJog diagonal = PadJogOfDirection(3); // X- Y+
    EXPECT_EQ(diagonal.axis, 0);
    EXPECT_FALSE(diagonal.positive);
    EXPECT_EQ(diagonal.axis2, 1);
    EXPECT_TRUE(diagonal.positive2);
}

// The step is 1 below 20, 2 from 20 and 3 from 100, and the result stays within 0 to 150. Feed
// drops the fraction first: 99.9 becomes 99, then 99 - 2 = 97. Spindle keeps it, so 19.5 gives
// 20.5.
TEST(OverrideSteps, BandsAndBounds)
{
    struct Case {
        const char* what;
        double got;
        double want;
    } cases[] = {
        {"feed 19.5 up (truncated, +1)", Overrides::FeedUp(19.5), 20},
        {"feed 20 up", Overrides::FeedUp(20), 22},
        {"feed 100 up", Overrides::FeedUp(100), 103},
        {"feed 150 up stays", Overrides::FeedUp(150), 150},
        {"feed 1 down", Overrides::FeedDown(1), 0},
        {"feed 0 down stays", Overrides::FeedDown(0), 0},
        {"feed 99.9 down", Overrides::FeedDown(99.9), 97},
        {"spindle 19.5 up (unrounded)", Overrides::SpindleUp(19.5), 20.5},
        {"spindle 99 up", Overrides::SpindleUp(99), 101},
        {"spindle 100 down", Overrides::SpindleDown(100), 97},
        {"spindle 149 up", Overrides::SpindleUp(149), 150},
        {"limit 160", Overrides::LimitFeedOrSpindle(160), 150},
        {"limit -5", Overrides::LimitFeedOrSpindle(-5), 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(c.got, c.want) << c.what;

    bool changed = false;
    EXPECT_DOUBLE_EQ(Overrides::ThirdUp(149.5, changed), 150);
    EXPECT_TRUE(changed);
    // The flag is still true from the call before, so this passes only if ThirdUp writes false
    // when the value is already at its upper bound of 150.
    Overrides::ThirdUp(150, changed);
    EXPECT_FALSE(changed);
    // The lower bound of this override is 50, not 0 as for feed and spindle.
    Overrides::ThirdDown(50, changed);
    EXPECT_FALSE(changed);
    EXPECT_DOUBLE_EQ(Overrides::ThirdDown(50.5, changed), 50);
    EXPECT_TRUE(changed);
}

// An open door needs both the door jog permission and door mode 3, and the maintenance state needs
// the maintenance flag. The rows from estopActive on grant every permission and still expect a
// refusal, as does the unknown state 42: a state not listed as allowed must refuse.
TEST(ManualChecks, TheSafetyStateAgainstAManualAction)
{
    struct Case {
        int estop;
        bool maintenance, doorJog;
        int doorMode;
        bool ready;
    } cases[] = {
        {BackEnd::estopDemo, false, false, 0, true},
        {BackEnd::estopReady, false, false, 0, true},
        {7, false, false, 0, true},
        {BackEnd::estopMaintenance, true, false, 0, true},
        {BackEnd::estopMaintenance, false, false, 0, false},
        {BackEnd::estopDoorOpen, false, true, 3, true},
        {BackEnd::estopDoorOpen, false, true, 2, false},
        {BackEnd::estopDoorOpen, false, false, 3, false},
        {BackEnd::estopActive, true, true, 3, false},
        {BackEnd::estopDisconnected, true, true, 3, false},
        {BackEnd::estopAlarm, true, true, 3, false},
        {BackEnd::estopSafetyCircuit, true, true, 3, false},
        {BackEnd::estopPushButtonJog, true, true, 3, false},
        {42, true, true, 3, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadyForManualAction(c.estop, c.maintenance, c.doorJog, c.doorMode), c.ready)
            << "state " << c.estop << " maintenance " << c.maintenance << " door jog " << c.doorJog;
}

TEST(ManualChecks, TheHomingQuestionIsAskedOnlyWhenNothingElseCounts)
{
    HomingFacts f;
    EXPECT_EQ(DecideHomingCheck(f), HomingCheck::Ask);
    // Only this fact changes, and it gets a result of its own, so a caller can tell this pass from
    // the ordinary one.
    f.autoHomed = true;
    EXPECT_EQ(DecideHomingCheck(f), HomingCheck::PassAutoHomed);
    // Each round sets one fact alone, which shows that any of the three is enough without the
    // others.
    for (int variant = 0; variant < 3; ++variant) {
        HomingFacts g;
        g.allHomed = variant == 0;
        g.warnHomeMode = variant == 1 ? WarnHomeDontCare : 0;
        g.demo = variant == 2;
        EXPECT_EQ(DecideHomingCheck(g), HomingCheck::Pass) << variant;
    }
    EXPECT_EQ(HomingMacroLine(""), "G74");
    EXPECT_EQ(HomingMacroLine("Z"), "G74 Z0");
}

TEST(MdiQueue, LinesQueueInOrderAndAreCheckedAgainBeforeTheyRun)
{
    MdiQueue q;
    q.Push("G0 X1");
    q.Push("G74 Z0");
    q.Push("G0 X2");
    EXPECT_EQ(q.Size(), 3u);
    // Take removes the line it returns, while Front only looks, so "G74 Z0" is still in the queue
    // afterwards.
    EXPECT_EQ(q.Take(), "G0 X1");
    EXPECT_EQ(q.Front(), "G74 Z0");

    HomingFacts unhomed;
    // The check looks at how the text begins and does not parse the line. "G7400" passes because
    // it starts with G74, while "G17 G74" is refused although it contains the homing code.
    EXPECT_EQ(RecheckQueuedLine("G0 X2", unhomed), MdiRecheck::NotHomed);
    EXPECT_EQ(RecheckQueuedLine("G74 Z0", unhomed), MdiRecheck::Run);
    EXPECT_EQ(RecheckQueuedLine("G7400", unhomed), MdiRecheck::Run);
    EXPECT_EQ(RecheckQueuedLine("G17 G74", unhomed), MdiRecheck::NotHomed);
    HomingFacts homed;
    homed.allHomed = true;
    EXPECT_EQ(RecheckQueuedLine("G0 X2", homed), MdiRecheck::Run);

    // Clear returns how many lines it dropped: three pushed less one taken leaves 2.
    EXPECT_EQ(q.Clear(), 2u);
    EXPECT_TRUE(q.Empty());
    // The whole text must match, so even a trailing blank makes it a different line.
    EXPECT_TRUE(IsChangerReturnLine("G79"));
    EXPECT_FALSE(IsChangerReturnLine("G79 "));
}

// The planner reads the limits and the keep-out box from the global parameters. The fixture
// therefore copies both sets before changing them, gives nine axes a travel of -100 to 100, and
// puts the copies back after each test.
class DirectMoves : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = GetGeneralParams();
        savedMachine = GetMachineParams();
        MachineParams& mp = GetMachineParams();
        for (int n = 0; n < 9; ++n) {
            mp.Axis[n].MinPosition = -100;
            mp.Axis[n].MaxPosition = 100;
        }
        mp.ClampAxes();
        state.ResetTransformations();
    }
    // GoogleTest calls this even when an assertion ended the test body early, so changed limits or
    // a keep-out box do not reach the next test.
    void TearDown() override
    {
        GetGeneralParams() = saved;
        GetMachineParams() = savedMachine;
    }
    // Leaving out a asks for position 0 on axis 3; it does not mean that the axis stays where it
    // is.
    static AxisVector At(double x, double y, double z, double a = 0)
    {
        AxisVector v;
        v[0] = x;
        v[1] = y;
        v[2] = z;
        v[3] = a;
        return v;
    }
    // This is a reference, not a copy, and TearDown does not restore it. SetUp resets its
    // transformations so that each test plans from the same state.
    MachineState& state = SimState();
    GeneralParams saved;
    MachineParams savedMachine;
};

TEST_F(DirectMoves, TheChoiceRestrictsTheTargetAndTheLargerZIsTheTravelHeight)
{
    const AxisVector cur = At(10, 10, -10, 45);
    const AxisVector target = At(50, 60, -20, 90);
    DirectMovePlan p = PlanDirectMove(cur, target, MoveAllAxes, -1, state);
    EXPECT_DOUBLE_EQ(p.target[0], 50);
    EXPECT_DOUBLE_EQ(p.target[2], -20);
    EXPECT_DOUBLE_EQ(p.safeZ, -10); // travels at the start's height, lowers at the end
    EXPECT_DOUBLE_EQ(PlanDirectMove(cur, At(50, 60, -5), MoveAllAxes, -1, state).safeZ, -5);

    // Axes outside the choice take their target from the current position: Z stays at -10 and axis
    // 3 at 45.
    p = PlanDirectMove(cur, target, MoveXYOnly, -1, state);
    EXPECT_DOUBLE_EQ(p.target[1], 60);
    EXPECT_DOUBLE_EQ(p.target[2], -10);
    EXPECT_DOUBLE_EQ(p.target[3], 45);

    // The target's -20 lies below the current -10, so Z is held while X still goes to 50.
    p = PlanDirectMove(cur, target, MoveZNotDown, -1, state);
    EXPECT_DOUBLE_EQ(p.target[0], 50);
    EXPECT_DOUBLE_EQ(p.target[2], -10);

    p = PlanDirectMove(cur, target, MoveZOnly, -1, state);
    EXPECT_DOUBLE_EQ(p.target[0], 10);
    EXPECT_DOUBLE_EQ(p.target[3], 45);
    EXPECT_DOUBLE_EQ(p.target[2], -20);

    // Beyond the travel: limited, no message.
    p = PlanDirectMove(cur, At(500, -500, 300), MoveAllAxes, -1, state);
    EXPECT_DOUBLE_EQ(p.target[0], 100);
    EXPECT_DOUBLE_EQ(p.target[1], -100);
    // The travel height is limited as well: the requested Z of 300 gives 100, not a height outside
    // the travel.
    EXPECT_DOUBLE_EQ(p.safeZ, 100);
}

// A move is tested piece by piece: to the travel height, across, then down to the target. Checking
// only its end points would miss the first case, where both X 0 and X 80 lie outside the box.
TEST_F(DirectMoves, ThePiecesAreTestedAgainstTheKeepOutArea)
{
    GeneralParams& gp = GetGeneralParams();
    gp.AtcHasKeepout = true;
    gp.AtcKeepoutMin = Point3(30, -10, -50);
    gp.AtcKeepoutMax = Point3(40, 10, 0);
    // Travel at Z -10 through the box between X 30 and 40.
    const AxisVector cur = At(0, 0, -10);
    EXPECT_TRUE(PlanCrossesKeepOut(cur, PlanDirectMove(cur, At(80, 0, -10), MoveAllAxes, -1, state), -1));
    // Above the box the same travel is free.
    const AxisVector high = At(0, 0, 20);
    // The travel height is the larger of 20 and 20, which is above the box's top at 0.
    EXPECT_FALSE(PlanCrossesKeepOut(high, PlanDirectMove(high, At(80, 0, 20), MoveAllAxes, -1, state), -1));
    // The descent into the box counts too.
    EXPECT_TRUE(PlanCrossesKeepOut(high, PlanDirectMove(high, At(35, 0, -20), MoveAllAxes, -1, state), -1));

    // The lift after zeroing: straight up beside the box is free, up out
    // of the box's floor through it is not.
    EXPECT_FALSE(PlanCrossesKeepOut(At(0, 0, -40), PlanLiftMove(At(0, 0, -40), At(0, 0, 5), -1), -1));
    // The lift starts at Z -60, below the box's floor at -50, and ends at 5 above its top. Both
    // ends are free, but X 35 lies between 30 and 40, so the way up crosses it.
    EXPECT_TRUE(PlanCrossesKeepOut(At(35, 0, -60), PlanLiftMove(At(35, 0, -60), At(35, 0, 5), -1), -1));
    // The corners stay set and the move is the one that crossed at the start of the test; the flag
    // alone switches the area off.
    gp.AtcHasKeepout = false;
    EXPECT_FALSE(PlanCrossesKeepOut(cur, PlanDirectMove(cur, At(80, 0, -10), MoveAllAxes, -1, state), -1));
}
