#include "simenv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "config/configfiles.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine/offsetmapping.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "tests/common/testutil.h"

namespace simtest {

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

[[maybe_unused]] ::testing::Environment* const s_env = ::testing::AddGlobalTestEnvironment(new Environment);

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

AxisVector WorkOffset(int k) { return Vec(100.0 * k, 10.0 * k, -5.0 * k); }

void ResetMachine()
{
    const int channels[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}; // X Y Z A B C U V W
    GetAxisConfig().Build(channels);
    GeneralParams& gp = GetGeneralParams();
    gp.MachineType = 0;
    gp.AtcHasKeepout = false;
    gp.DisplayInch = false;
    gp.TreatWasZ = false;
    gp.DefaultRPM = 1000;
    gp.CvAccLimited = false;
    MachineParams& mp = GetMachineParams();
    for (int n = 0; n < NumAxes; n++) {
        mp.Axis[n].Resolution = 1000;
        mp.Axis[n].MaxVelocity = 100;
        mp.Axis[n].WorkAcceler = 1000;
        mp.Axis[n].StopAcceler = 1000;
        mp.Axis[n].MinPosition = -100 - 10 * n;
        mp.Axis[n].MaxPosition = 500 + 10 * n;
        mp.Axis[n].HomePosition = 0;
        mp.Axis[n].HomeSwitchMode = 0;
    }
    mp.ClampAxes();
    mp.SafeZLevel = 50;
    mp.BaseTransformation.ClearAll();
    for (int k = 0; k < 6; k++) {
        mp.WorkOffset[k] = WorkOffset(k + 1);
        mp.WorkTransformation[k].ClearAll();
        mp.WorkTransformation[k].SetMapping(false);
        mp.WorkTransformation[k].SetOffset(mp.WorkOffset[k]);
    }
    mp.WorkOffset[OffsetG92] = AxisVector();
    for (int k = 1; k <= 6; k++)
        SetOffsetSurfaceMapping(k, false);
    SetTangentialTool(false);
    currentBackEnd = nullptr;
    SetCurrentState(nullptr);
}

MessageCapture::MessageCapture() { SetGlobalMessageList(&ring); }
MessageCapture::~MessageCapture() { SetGlobalMessageList(nullptr); }

void TestClock::Sleep(int ms)
{
    const long n = ++calls;
    elapsedMs += ms;
    if (onSleep)
        onSleep(n, ms);
    const int us = realUs.load();
    if (us > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(us));
    else
        std::this_thread::yield();
}

} // namespace simtest
