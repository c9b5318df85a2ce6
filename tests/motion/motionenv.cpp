#include "motionenv.h"

#include <gtest/gtest.h>

#include <memory>

#include "config/configfiles.h"
#include "machine/axisconfig.h"
#include "machine/machineparams.h"
#include "machine/offsetmapping.h"
#include "motion/machinestate.h"
#include "tests/common/testutil.h"

namespace motiontest {

namespace {

class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        home = std::make_unique<qvtest::TempDir>();
        OpenParameterFiles();
        ResetMachine();
    }
    void TearDown() override
    {
        SetCurrentState(nullptr);
        CloseParameterFiles();
        home.reset();
    }
    std::unique_ptr<qvtest::TempDir> home;
};

[[maybe_unused]] ::testing::Environment* const s_env =
    ::testing::AddGlobalTestEnvironment(new Environment);

} // namespace

AxisVector Vec(double x, double y, double z, double a, double b, double c)
{
    AxisVector v;
    v[0] = x;
    v[1] = y;
    v[2] = z;
    v[3] = a;
    v[4] = b;
    v[5] = c;
    return v;
}

AxisVector WorkOffset(int k)
{
    return Vec(100.0 * k, 10.0 * k, -5.0 * k, k);
}

void ResetMachine()
{
    const int channels[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}; // X Y Z A B C U V W
    GetAxisConfig().Build(channels);
    MachineParams& mp = GetMachineParams();
    for (int n = 0; n < NumAxes; n++) {
        mp.Axis[n].Resolution = 1000;
        mp.Axis[n].MaxVelocity = 100;
        mp.Axis[n].MinPosition = -100 - 10 * n;
        mp.Axis[n].MaxPosition = 500 + 10 * n;
    }
    mp.ClampAxes();
    mp.SafeZLevel = 50;
    mp.BaseTransformation.ClearAll();
    for (int k = 0; k < 6; k++) {
        mp.WorkOffset[k] = WorkOffset(k + 1);
        mp.WorkTransformation[k].ClearAll();
        mp.WorkTransformation[k].SetOffset(mp.WorkOffset[k]);
    }
    mp.WorkOffset[OffsetG92] = AxisVector();
    for (int k = 1; k <= 6; k++)
        SetOffsetSurfaceMapping(k, false);
    currentBackEnd = nullptr;
    SetCurrentState(nullptr);
}

} // namespace motiontest
