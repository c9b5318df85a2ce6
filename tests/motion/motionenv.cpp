/*
 * Gives the machine-state tests one known starting machine by handing ResetMachine to the shared
 * test environment, with work offsets that differ by number and axis so that a mix-up shows in the
 * values.
 */
#include "motionenv.h"

#include "machine/machineparams.h"
#include "machine/offsetmapping.h"
#include "motion/machinestate.h"
#include "tests/common/machineenv.h"

namespace motiontest {

namespace {

[[maybe_unused]] ::testing::Environment* const s_env = qvtest::AddMachineEnvironment(&ResetMachine);

} // namespace

// Offset 2, for example, is (200, 20, -10, 2).
AxisVector WorkOffset(int k)
{
    return Vec(100.0 * k, 10.0 * k, -5.0 * k, k);
}

void ResetMachine()
{
    qvtest::SetNineAxes();
    MachineParams& mp = GetMachineParams();
    mp.SafeZLevel = 50;
    mp.BaseTransformation.ClearAll();
    qvtest::SetWorkOffsets(WorkOffset);
    for (int k = 1; k <= 6; k++)
        SetOffsetSurfaceMapping(k, false);
    currentBackEnd = nullptr;
    SetCurrentState(nullptr);
}

} // namespace motiontest
