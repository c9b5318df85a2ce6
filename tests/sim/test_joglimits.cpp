// Limits of manual moves: snapping to the step grid, the soft limits with and
// without the keep-out check, the speed, a bending transformation, and the
// message that names the limit.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>
#include <wx/translation.h>

#include "config/language.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/frontend.h"
#include "motion/joglimits.h"
#include "motion/machinestate.h"
#include "motion/trajectorylimits.h"
#include "config/transformation.h"
#include "simenv.h"

namespace simtest {
namespace {

// A stage that only carries its machine state.
class StateStage : public FrontEnd {
public:
    void AddLine(const AxisVector&, double, bool, Condition*, bool) override {}
    void AddArc(const AxisVector&, const Point3&, double, int, bool) override {}
    void AddCmd(const NcCommand&) override {}
};

class JogLimits : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetMachine();
        state = std::make_unique<MachineState>("Jog"); // G53: machine = workpiece
        stage.SetMachineState(state.get());
    }
    void TearDown() override
    {
        stage.SetMachineState(nullptr);
        state.reset();
        ResetMachine();
    }
    AxisVector Jog(const AxisVector& from, int axis, double dir, double step, double& speed, bool snap)
    {
        AxisVector d;
        d[axis] = dir;
        return LimitJogMove(stage, from, d, step, speed, snap);
    }

    StateStage stage;
    std::unique_ptr<MachineState> state;
};

struct SnapCase {
    double from;
    double dir;
    double step;
    bool snap;
    double to;
};

TEST_F(JogLimits, StepEndsOnTheNextMultipleOfTheStepInTheJogDirection)
{
    const SnapCase cases[] = {
        {9.6, +1, 1, true, 10},     {9.4, +1, 1, true, 10},      {9.6, -1, 1, true, 9},
        {9.4, -1, 1, true, 9},      {10, +1, 1, true, 11},       {10.0002, +1, 1, true, 11}, // within the tolerance
        {9.9998, -1, 1, true, 9},   {9.6, +1, 0.5, true, 10.0},  {-9.6, -1, 1, true, -10},
        {9.6, +1, 1, false, 10.6},  {9.6, -1, 1, false, 8.6},
    };
    for (const SnapCase& c : cases) {
        double speed = 10;
        const AxisVector t = Jog(Vec(c.from, 3, 0), 0, c.dir, c.step, speed, c.snap);
        EXPECT_NEAR(t[0], c.to, 1e-9) << "from " << c.from << " dir " << c.dir << " snap " << c.snap;
        EXPECT_EQ(t[1], 3.0);
    }
}

TEST_F(JogLimits, ContinuousJogGoesToTheLimitOrOneHourAway)
{
    double speed = 10;
    AxisVector t = Jog(Vec(9.6, 0, 0), 0, +1, 0, speed, false);
    EXPECT_NEAR(t[0], 500, 1e-9);
    t = Jog(Vec(9.6, 0, 0), 1, -1, 0, speed, false);
    EXPECT_NEAR(t[1], -110, 1e-9);
    EXPECT_EQ(t[0], 9.6);

    state->SetJogZoneCheck(false);
    t = Jog(Vec(9.6, 0, 0), 0, +1, 0, speed, false);
    EXPECT_NEAR(t[0], 9.6 + 100 * 3600, 1e-6);
}

TEST_F(JogLimits, StepIsCutAtTheLimitOnlyWithTheCheck)
{
    double speed = 10;
    EXPECT_NEAR(Jog(Vec(499.5, 0, 0), 0, +1, 1, speed, false)[0], 500, 1e-9);
    state->SetJogZoneCheck(false);
    EXPECT_NEAR(Jog(Vec(499.5, 0, 0), 0, +1, 1, speed, false)[0], 500.5, 1e-9);
}

struct LimitCase {
    int axis;
    double at;
    double dir;
    double step;
    bool inch;
    const char* text;
};

TEST_F(JogLimits, AJogThatCannotMoveNamesTheLimitAndStays)
{
    const LimitCase cases[] = {
        {0, 500, +1, 0, false, "Position is at/behind upper(2) soft limit of axis X = 500.000"},
        {0, 500, +1, 1, false, "Position is at/behind upper(2) soft limit of axis X = 500.000"},
        {1, -110, -1, 0, false, "Position is at/behind lower(2) soft limit of axis Y = -110.000"},
        {2, 520, +1, 2, true, "Position is at/behind upper(2) soft limit of axis Z = 20.472"},
    };
    for (const LimitCase& c : cases) {
        GetGeneralParams().DisplayInch = c.inch;
        MessageCapture messages;
        AxisVector from;
        from[c.axis] = c.at;
        double speed = 10;
        const AxisVector t = Jog(from, c.axis, c.dir, c.step, speed, false);
        EXPECT_TRUE(PositionsEqual(t, from)) << c.text;
        const std::vector<wxString> lines = messages.Lines();
        ASSERT_EQ(lines.size(), 1u) << c.text;
        EXPECT_EQ(lines[0], c.text);
    }
}

// With the program's own texts as the window loads them, the message says
// "lower" and "upper", not the word's key with its message number.
TEST_F(JogLimits, TheLimitsNameReadsAsAWordWithTheProgramsOwnTexts)
{
    ASSERT_TRUE(LoadLanguage(BuiltInLanguage));
    const LimitCase cases[] = {
        {0, 500, +1, 0, false, "Position is at/behind upper soft limit of axis X = 500.000"},
        {1, -110, -1, 0, false, "Position is at/behind lower soft limit of axis Y = -110.000"},
    };
    for (const LimitCase& c : cases) {
        GetGeneralParams().DisplayInch = c.inch;
        MessageCapture messages;
        AxisVector from;
        from[c.axis] = c.at;
        double speed = 10;
        Jog(from, c.axis, c.dir, c.step, speed, false);
        const std::vector<wxString> lines = messages.Lines();
        ASSERT_EQ(lines.size(), 1u) << c.text;
        EXPECT_EQ(lines[0], c.text);
    }
    LoadLanguage("");
    wxTranslations::Set(nullptr);
}

TEST_F(JogLimits, SpeedIsLoweredToWhatTheMovingAxesAllow)
{
    GetMachineParams().Axis[1].MaxVelocity = 50;
    struct Case {
        double requested;
        bool twoAxes;
        double expected;
    };
    const Case cases[] = {
        {500, false, 100}, {0, false, 100}, {-5, false, 100}, {40, false, 40},
        // X and Y together: Y's 50 mm/s along the diagonal allow 50 * sqrt(2).
        {500, true, 50 * std::sqrt(2.0)}, {0, true, 50 * std::sqrt(2.0)}, {30, true, 30},
    };
    for (const Case& c : cases) {
        AxisVector d;
        d[0] = 1;
        if (c.twoAxes)
            d[1] = 1;
        double speed = c.requested;
        LimitJogMove(stage, Vec(0, 0, 0), d, 1, speed, false);
        EXPECT_NEAR(speed, c.expected, 1e-9) << c.requested << (c.twoAxes ? " XY" : " X");
    }
}

TEST_F(JogLimits, UnderABendingTransformationTheTargetIsSearchedAlongTheWorkLine)
{
    // G54 scaled 2:1 in X only (a bending transformation).
    state->SetCurrTransNum(1);
    Transformation* T = state->GetActiveTransformation();
    T->SetScaling(2, 1, 1, Point3(0, 0, 0));
    state->UpdateTransformation();
    ASSERT_TRUE(T->DistortsArcs());
    const AxisVector from = T->ToMachine(Vec(10, 0, 0));
    double speed = 10;

    // A step of 1 in the work is 2 on the machine's X.
    AxisVector t = Jog(from, 0, +1, 1, speed, false);
    EXPECT_NEAR(t[0] - from[0], 2, 1e-9);

    // Continuous with the check: up to the upper limit of X.
    t = Jog(from, 0, +1, 0, speed, false);
    EXPECT_LE(t[0], 500 + PositionTolerance());
    EXPECT_GT(t[0], 500 - 0.01);
    EXPECT_TRUE(IsWithinSoftLimits(*state, t));

    // Standing at the limit: nothing can move, the limit is named.
    {
        MessageCapture messages;
        const AxisVector atLimit = T->ToMachine(Vec(200, 0, 0)); // X 500
        ASSERT_NEAR(atLimit[0], 500, 1e-9);
        t = Jog(atLimit, 0, +1, 0, speed, false);
        EXPECT_NEAR(t[0], 500, 0.01);
        const std::vector<wxString> lines = messages.Lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "Position is at/behind upper(2) soft limit of axis X = 500.000");
    }

    // Standing beyond the limit (X 510): a jog back inside goes down to the
    // lower limit; one further out stays.
    {
        MessageCapture messages;
        const AxisVector beyond = T->ToMachine(Vec(205, 0, 0));
        ASSERT_NEAR(beyond[0], 510, 1e-9);
        t = Jog(beyond, 0, -1, 0, speed, false);
        EXPECT_NEAR(t[0], state->GetAxisMin(0), 0.01);
        t = Jog(beyond, 0, -1, 5, speed, false);
        EXPECT_NEAR(t[0], 500, 1e-9);
        t = Jog(beyond, 0, +1, 0, speed, false);
        EXPECT_NEAR(t[0], 510, 0.01);
        EXPECT_EQ(messages.Lines().size(), 1u);
    }

    // Without the check: one hour of travel along the work line.
    state->SetJogZoneCheck(false);
    t = Jog(from, 0, +1, 0, speed, false);
    EXPECT_NEAR(t[0] - from[0], 2 * 100 * 3600, 1e-6);
}

} // namespace
} // namespace simtest
