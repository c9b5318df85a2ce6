// The tangential knife cutter's turning axis against the module emulator on
// a veth pair: the shipped knife set and its macros run knife programs, and
// the C the emulated controller holds, the one read back and the one the
// machine state (the interpreter's and the window's) holds are the same
// number; the axis never turns faster than its MaxVelocity, and it turns
// only while Z stands still (the pen up above the material, or cutting).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "config/parafile.h"
#include "interp/gcodeparser.h"
#include "io/iomapping.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine/tooltable.h"
#include "moduleemulator.h"
#include "motion/machinestate.h"
#include "realmachine/realmachine.h"
#include "rmtest.h"
#include "tests/common/testutil.h"
#include "netfixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kC = 5;

class NetKnife : public rmnet::NetMachineTest {
protected:
    void SetUp() override
    {
        Open();
        if (!Ready())
            return;
        // The shipped knife set's machine values and its type's macros.
        const fs::path res = fs::path(QV_SOURCE_DIR) / "resources";
        ParaFile file(ParaFile::ReadOnly);
        ASSERT_TRUE(file.OpenPath(wxString::FromUTF8((res / "defaults/Knife/Tangential knife 1000x600.ini").string())));
        GetToolTable().Clear();
        for (wxString section = file.NextSection(); !section.empty(); section = file.NextSection())
            if (section == "MachineParameters") {
                GetAxisConfig().Load(file);
                GetMachineParams().ReadAxes(file);
                GetGeneralParams().Read(file, false);
            } else if (section == "ToolList") {
                GetToolTable().Load(file);
            }
        file.Close();
        ASSERT_EQ(GetGeneralParams().MachineType, 3);
        RealState().SetVar(920, 1); // the set's knife (T1) in the holder
        fs::create_directories(dir / "macros");
        for (const fs::directory_entry& e : fs::directory_iterator(res / "macros/Knife"))
            fs::copy_file(e.path(), dir / "macros" / e.path().filename());
        Paths::SetMacroDir(wxString::FromUTF8((dir / "macros").string()));
        GetGeneralParams().DemoMode = 2;
        WideTravel();
        GetMachineParams().Axis[kC].MinPosition = -100000; // the set's endless turning
        GetMachineParams().Axis[kC].MaxPosition = 100000;
        GetMachineParams().ClampAxes();
        RealState().SetPosition(AxisVector());

        ASSERT_NO_FATAL_FAILURE(StartMainModule()); // five times real time
        module->SetInputs(1); // the emergency stop released (pin 10, bit 0)
        OpenModules(std::string("moduleNum=1\r\nmoduleAdr_00=") + rmnet::MacText(rmnet::ModuleMac(1)) +
                    "\r\nNumInputs=1\r\n"
                    "inSignal_00=1\r\ninName_00=emergency stop\r\ninSigType_00=1\r\ninPin_00=10\r\n"
                    "inInvert_00=1\r\nNumOutputs=0\r\n");
    }
    void TearDown() override
    {
        SetProgramRunner(nullptr);
        SetTangentialTool(false);
        GetToolTable().Clear();
        RealState().SetVar(920, 0);
        NetMachineTest::TearDown();
    }

    // Runs `program` to its end through the interpreter.
    void Run(const std::string& program)
    {
        qvtest::WriteFile(dir / "knife.nc", program);
        parser.NewMainFile(wxString::FromUTF8((dir / "knife.nc").string()));
        StartMachine(&parser);
        ASSERT_TRUE(machine);
        machine->RunProgram();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!(machine->GetState() & BackEnd::stateComplete) && std::chrono::steady_clock::now() < deadline) {
            machine->PollIo();
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        ASSERT_TRUE(machine->GetState() & BackEnd::stateComplete) << "the program did not end";
        ASSERT_TRUE(Idle(10));
        EXPECT_TRUE(parser.IsOk()) << parser.GetErrorText().utf8_str();
        // A few cycles more read the last position back.
        for (int n = 0; n < 5; ++n) {
            machine->PollIo();
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    }

    // Counts per degree of C and per mm of Z.
    double Scale(int axis) { return machine->GetAxisScale(GetAxisConfig().MasterChannel(axis)); }
    int Channel(int axis) { return GetAxisConfig().MasterChannel(axis); }

    GCodeParser parser;
};

struct KnifeCase {
    const char* name;
    const char* program;
    double c; // where C ends, in degrees
};

TEST_F(NetKnife, CIsOneNumberNeverFasterThanItsAxisAndTurnsOnlyWhileZStands)
{
    if (!Ready())
        return;
    const KnifeCase cases[] = {
        {"a turn past two turns", "%\nG90 G21\nG0 Z10\nG0 C725\n", 725},
        // The controller still holds 725 from the case before.  From
        // (100,100) about (75,100) clockwise: the knife turns to -90 above
        // the material (the short way, to 630), goes down and turns a half
        // turn with the cut.
        {"a cut after a turn past two turns",
         "%\nG90 G21\nG0 Z10\nG0 C725\nG0 X100 Y100\nG1 Z-1 F300\nG2 X50 Y100 I-25 J0 F1000\n", 450},
    };
    for (const KnifeCase& k : cases) {
        SCOPED_TRACE(k.name);
        Run(k.program);
        if (HasFatalFailure())
            return;
        const int c = Channel(kC), z = Channel(2);
        ASSERT_GE(c, 0);
        ASSERT_GE(z, 0);
        const double cScale = Scale(kC), zScale = Scale(2);
        const double held = module->Machine().PhysicalPosition(c) / cScale;
        AxisVector read;
        machine->GetActualPosition(read);
        EXPECT_NEAR(held, k.c, 0.01) << "the controller";
        EXPECT_NEAR(read[kC], held, 0.01) << "read back";
        EXPECT_NEAR(RealState().GetPosition()[kC], held, 0.01) << "the machine state";

        // The executed positions, 5 ms apart.
        const double vmax = GetMachineParams().Axis[kC].MaxVelocity;
        const auto pos = module->Motion().Positions();
        double fastest = 0;
        int turnsWhileZMoves = 0;
        for (size_t i = 1; i < pos.size(); ++i) {
            const double dc = std::fabs(pos[i].pos[c] - pos[i - 1].pos[c]) / cScale;
            const double dz = std::fabs(pos[i].pos[z] - pos[i - 1].pos[z]) / zScale;
            fastest = std::max(fastest, dc / 0.005);
            if (dc > 1e-9 && dz > 1e-9)
                ++turnsWhileZMoves;
        }
        EXPECT_LE(fastest, vmax * 1.01) << "degrees per second";
        EXPECT_EQ(turnsWhileZMoves, 0);
        machine.reset();
        module->Motion().Clear();
    }
}

} // namespace
