// The machine of the interpreter and preview benchmarks: axes X, Y, Z with
// resolution 1000, 200 mm/s and a travel of +-1e7 mm, a milling machine.
#pragma once
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"

namespace qvbench {

inline void SetUpMachine()
{
    int names[9] = {1, 2, 3, 0, 0, 0, 0, 0, 0}; // X Y Z
    GetAxisConfig().Build(names);
    MachineParams& mp = GetMachineParams();
    for (int i = 0; i < 9; ++i) {
        mp.Axis[i].Resolution = 1000;
        mp.Axis[i].MaxVelocity = 200;
        mp.Axis[i].MinPosition = -1e7;
        mp.Axis[i].MaxPosition = 1e7;
    }
    mp.ClampAxes();
    GeneralParams& gp = GetGeneralParams();
    gp.MachineType = 0;
    gp.CenterTolerance = 0.01;
    gp.MaxS = 24000;
}

} // namespace qvbench
