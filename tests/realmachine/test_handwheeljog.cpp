// The handwheel jog's control loop on its own: a simulated axis follows the
// commands pass by pass; the wheel's counts become whole steps, the command
// encodes the velocity as direction and ratio, and the soft limit holds.
#include <gtest/gtest.h>

#include <cmath>

#include "config/parafile.h"
#include "machine/machineparams.h"
#include "motion/machinestate.h"
#include "tests/common/testutil.h"
#include "realmachine/handwheeljog.h"
#include "rmtest.h"

namespace {

class WheelLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        rmtest::ResetMachine();
        RealState().ResetTransformations();
    }
    void TearDown() override { rmtest::ResetMachine(); }

    void Start(double step, double speed, const AxisVector& from)
    {
        actual = from;
        jog.Start(0, step, speed, false, *RealState().GetActiveTransformation(), RealState(), actual,
                  HandwheelJog::Settings::FromParameters());
        jog.Begin(0, 0, 0);
    }
    // `passes` passes of 10 ms with the wheel at `count`; the axis moves
    // by the commanded velocity.
    HandwheelJog::Command Run(int count, int passes)
    {
        HandwheelJog::Command cmd;
        for (int i = 0; i < passes; ++i) {
            time += 100000; // 10 ms in 100 ns
            cmd = jog.Step(count, time, time, true, actual, *RealState().GetActiveTransformation(), RealState());
            actual += cmd.velocity * 0.01;
        }
        return cmd;
    }

    HandwheelJog jog;
    AxisVector actual;
    int time = 0;
};

TEST_F(WheelLoop, CountsBecomeStepsAndTheCommandCarriesTheVelocity)
{
    Start(0.01, 20, rmtest::Vec(3, 0, 0));
    EXPECT_EQ(jog.GetAxisMask(), 1);
    EXPECT_NEAR(jog.GetStepVector()[0], 0.01, 1e-12);
    EXPECT_GT(jog.GetVmax(), 0);
    EXPECT_LE(jog.GetVmax(), 20);

    // The wheel standing: no motion.
    HandwheelJog::Command c = Run(0, 10);
    EXPECT_EQ(c.ratio, 0);
    EXPECT_NEAR(actual[0], 3, 1e-12);

    // 50 counts forward: the axis settles 0.5 mm further, only X moves.
    bool encoded = false;
    for (int count = 5; count <= 50; count += 5) {
        c = Run(count, 1);
        const double length = c.velocity.Length();
        if (length > 0 && length <= jog.GetVmax()) {
            // direction * 1.28 of the planned speed, ratio of 2^30.
            const double v = c.ratio / 1073741824.0 * jog.GetVmax();
            EXPECT_NEAR(v, length, jog.GetVmax() * 1e-8);
            EXPECT_NEAR(c.direction.Length(), jog.GetVmax() * 1.28, 1e-9);
            encoded = true;
        }
    }
    EXPECT_TRUE(encoded);
    Run(50, 300);
    EXPECT_NEAR(actual[0], 3.5, 1e-3);
    EXPECT_NEAR(c.target[0], 3.5, 1e-9);
    EXPECT_EQ(actual[1], 0);
    EXPECT_EQ(actual[2], 0);
}

TEST_F(WheelLoop, TheWheelIsHeldAtTheLastWholeStepInsideTheSoftLimit)
{
    MachineParams& mp = GetMachineParams();
    mp.Axis[0].MaxPosition = 1.0;
    mp.ClampAxes();
    RealState().ResetTransformations();
    Start(0.1, 20, rmtest::Vec(0, 0, 0));
    EXPECT_NEAR(jog.GetLimitHigh(), 10, 1e-6);
    const HandwheelJog::Command c = Run(100, 400); // 10 mm asked
    EXPECT_NEAR(c.target[0], 1.0, 1e-9);
    EXPECT_NEAR(actual[0], 1.0, 1e-3);
    EXPECT_LE(actual[0], 1.0 + 1e-3);
    jog.Stop();
    EXPECT_EQ(jog.GetVmax(), 0);
    EXPECT_EQ(jog.GetStep(), 0);
}

// The handwheel's share of the acceleration and its smoothing as
// "ParameterTable.txt" may hold them after a hand edit: the wheel still
// follows its counts, never faster in its acceleration than the axis, never
// away from its target, and its target stays a number.
TEST_F(WheelLoop, DamagedWheelSettingsOfTheFileKeepTheWheelInsideTheAxisLimits)
{
    const char* const texts[] = {"WheelAccFactor=-50\n", "WheelAccFactor=1000\n", "WheelFilterTime=-15\n",
                                 "WheelFilterTime=-1000\n"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        rmtest::ResetMachine();
        qvtest::TempDir dir(false);
        qvtest::WriteFile(dir / "ParameterTable.txt", text);
        ParaFile file(ParaFile::FindReplace);
        ASSERT_TRUE(file.Open(wxString::FromUTF8((dir / "ParameterTable.txt").string())));
        GetMachineParams().ReadAxes(file);
        RealState().ResetTransformations();
        time = 0;
        Start(0.01, 20, rmtest::Vec(3, 0, 0));
        const double accelPerPass = GetMachineParams().Axis[0].WorkAcceler * 0.01;
        double v = 0;
        double least = actual[0];
        HandwheelJog::Command c;
        for (int pass = 0; pass < 1500; ++pass) {
            c = Run(2000, 1); // 20 mm asked
            ASSERT_TRUE(std::isfinite(c.target[0]) && std::isfinite(c.velocity[0])) << "pass " << pass;
            EXPECT_LE(std::fabs(c.velocity[0] - v), accelPerPass * (1 + 1e-9)) << "pass " << pass;
            v = c.velocity[0];
            least = std::min(least, actual[0]);
        }
        EXPECT_GE(least, 3 - 1e-9);
        EXPECT_NEAR(actual[0], 23, 1e-3);
    }
}

// A handwheel speed typed or stored as a negative number (the wheel
// settings take a typed value): the axis still follows the wheel to its
// counts, never the other way, and settles there.
TEST_F(WheelLoop, ANegativeWheelSpeedStillFollowsTheWheel)
{
    Start(0.01, -20, rmtest::Vec(3, 0, 0));
    EXPECT_GT(jog.GetVmax(), 0);
    double least = actual[0];
    for (int pass = 0; pass < 400; ++pass) {
        const HandwheelJog::Command c = Run(50, 1);
        ASSERT_TRUE(std::isfinite(c.velocity[0])) << "pass " << pass;
        least = std::min(least, actual[0]);
    }
    EXPECT_GE(least, 3 - 1e-9);
    EXPECT_NEAR(actual[0], 3.5, 1e-3);
}

} // namespace
