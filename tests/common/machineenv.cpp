/*
 * Prepares the global machine parameters for tests: an environment keeps parameter files open in a
 * temporary home around the whole run, while the helpers overwrite axes and work offsets in those
 * globals, so their values outlast the call.
 */
#include "tests/common/machineenv.h"

#include "config/configfiles.h"
#include "machine/axisconfig.h"
#include "motion/machinestate.h"

namespace qvtest {

void MachineEnvironment::SetUp()
{
    m_home = std::make_unique<TempDir>();
    OpenParameterFiles();
    if (m_reset)
        m_reset();
}

void MachineEnvironment::TearDown()
{
    SetCurrentState(nullptr);
    CloseParameterFiles();
    // Removed last, so the files are closed while their directory still exists.
    m_home.reset();
}

::testing::Environment* AddMachineEnvironment(std::function<void()> reset)
{
    // GoogleTest takes ownership and deletes the environment itself.
    return ::testing::AddGlobalTestEnvironment(new MachineEnvironment(std::move(reset)));
}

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

void SetNineAxes(const std::function<void(AxisParams&)>& more)
{
    const int channels[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}; // X Y Z A B C U V W
    GetAxisConfig().Build(channels);
    MachineParams& mp = GetMachineParams();
    for (int n = 0; n < NumAxes; n++) {
        AxisParams& a = mp.Axis[n];
        a.Resolution = 1000;
        a.MaxVelocity = 100;
        // Travel differs per axis: n = 0 gives -100 to 500, n = 8 gives -180 to 580.
        a.MinPosition = -100 - 10 * n;
        a.MaxPosition = 500 + 10 * n;
        if (more)
            more(a);
    }
    // Runs after the loop so that it also covers what the callback changed.
    mp.ClampAxes();
}

void SetWorkOffsets(const std::function<AxisVector(int k)>& offset, bool mappingOff)
{
    MachineParams& mp = GetMachineParams();
    for (int k = 0; k < 6; k++) {
        // The callback counts from 1, the array from 0: offset(1) lands in WorkOffset[0], G54.
        mp.WorkOffset[k] = offset(k + 1);
        mp.WorkTransformation[k].ClearAll();
        if (mappingOff)
            mp.WorkTransformation[k].SetMapping(false);
        mp.WorkTransformation[k].SetOffset(mp.WorkOffset[k]);
    }
    mp.WorkOffset[OffsetG92] = AxisVector();
}

} // namespace qvtest
