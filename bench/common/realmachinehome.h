// The program home and machine of the real machine's benchmarks: a program
// folder of its own below the temporary folder (QUORV_HOME points there)
// with the parameter files open, no log, and axes X, Y, Z with resolution
// 1000, MaxVelocity 50 mm/s, WorkAcceler 500, StopAcceler 800 mm/s^2,
// MaxJumpVel 5 mm/s and a travel of -1000..1000 mm; a milling machine with
// trajectory tolerance 0.01 mm, constant-velocity acceleration 500 mm/s^2,
// stop angle 10 and bend angle 100 degrees.  Main thread.
#pragma once
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "config/configfiles.h"
#include "config/logging.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/machinestate.h"

namespace qvbench {

// Makes the folder "<tag>-<pid>" and sets up the machine; returns the folder.
inline std::filesystem::path SetUpRealMachineHome(const std::string& tag)
{
    const std::filesystem::path home = std::filesystem::temp_directory_path() / (tag + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    setenv("QUORV_HOME", home.c_str(), 1);
    OpenParameterFiles();
    StateChange::Init();
    SetLogLevel(0);
    SetLogCategoryMask(0);

    const int channels[9] = {1, 2, 3, 0, 0, 0, 0, 0, 0};
    GetAxisConfig().Build(channels);
    MachineParams& mp = GetMachineParams();
    for (int n = 0; n < NumAxes; ++n) {
        AxisParams& a = mp.Axis[n];
        a.Resolution = 1000;
        a.MaxVelocity = 50;
        a.WorkAcceler = 500;
        a.StopAcceler = 800;
        a.MaxJumpVel = 5;
        a.MinPosition = -1000;
        a.MaxPosition = 1000;
    }
    mp.ClampAxes();
    GeneralParams& gp = GetGeneralParams();
    gp.MachineType = 0;
    gp.TrajectTol = 0.01;
    gp.CvAcceler = 500;
    gp.MaxStopAngle = 10;
    gp.MaxBendAngle = 100;
    gp.CenterTolerance = 0.01;
    return home;
}

} // namespace qvbench
