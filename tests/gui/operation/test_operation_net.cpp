// Work offsets and rotation reach the real machine: the module emulator on
// a veth pair plays the controller, the dialogs change the current machine
// state ("Real"), an MDI line and a direct move run on the real machine,
// and the emulated axes end where the offsets and the rotation put them.
#include "gui/operation/offsetdialog.h"
#include "gui/operation/prgexecstate.h"
#include "gui/operation/rotatedialog.h"

#include "config/parafile.h"
#include "gui/config/mytextctrl.h"
#include "interp/gcodeparser.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "moduleemulator.h"
#include "motion/machinestate.h"
#include "realmachine/realmachine.h"
#include "tests/common/testutil.h"
#include "tests/realmachine/netsetup.h"
#include "tests/realmachine/rmtest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kEstopPin = 10, kEstopBit = 0;

double Mm(int32_t counts) { return counts / rmtest::kCounts; }

class NetOperation : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string skip, failure;
        if (!rmnet::PrepareNetwork(skip, failure)) {
            if (!failure.empty())
                FAIL() << failure;
            GTEST_SKIP() << skip;
        }
        rmtest::ResetMachine({4}); // X Y Z and A
        RotateDialog::ResetShared();
        GetGeneralParams().DemoMode = 2;
        MachineParams& mp = GetMachineParams();
        for (int n = 0; n < 9; ++n) {
            mp.Axis[n].MinPosition = -500;
            mp.Axis[n].MaxPosition = 500;
        }
        mp.ClampAxes();
        RealState().ResetTransformations();
        RealState().SetModeWord(0);
        RealState().SetCurrOffsetFromFile(1);
        SetCurrentState(&RealState());
        Connect();
    }
    void TearDown() override
    {
        currentBackEnd = nullptr;
        machine.reset();
        IoMapping& io = GetIoMapping();
        io.ClearModules();
        io.InitSignals();
        emulator.reset();
        SetCurrentState(nullptr);
        rmtest::ResetMachine();
    }

    void Connect()
    {
        std::string err, text;
        emulator = rmnet::StartEstopModule(kEstopPin, kEstopBit, text, err);
        ASSERT_NE(emulator, nullptr) << err;
        module = &emulator->Module(0);
        qvtest::WriteFile(dir / "MappingTable.txt", text);
        ParaFile f(ParaFile::FindReplace);
        ASSERT_TRUE(f.Open((dir / "MappingTable.txt").string()));
        IoMapping& io = GetIoMapping();
        io.ReadModules(f);
        ASSERT_EQ(io.CheckModulesOpen(), PRODUCT_CNCVANTU);
        io.ReadMapping(f);
        machine = std::make_unique<RealMachine>(&parser);
        ASSERT_TRUE(machine->InitInOut());
        ASSERT_TRUE(machine->Start());
        parser.SetTarget(machine.get(), &RealState());
        currentBackEnd = machine.get();
        const SafetyPlc& plc = machine->GetSafety();
        Poll([&] { return plc.GetCircuitState() == 6 || plc.GetCircuitState() == 8; }, 2.0);
    }
    // The main window's 40 ms I/O poll until `done` or the time is up.
    bool Poll(const std::function<bool()>& done, double seconds)
    {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            if (done())
                return true;
            machine->PollIo();
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
        return done();
    }
    bool Idle(double seconds = 20)
    {
        return Poll([&] { return !(machine->GetState() & BackEnd::stateBusy); }, seconds);
    }
    void RunMdi(const wxString& text)
    {
        machine->RunMdi(text);
        ASSERT_TRUE(Idle()) << text;
        ASSERT_FALSE(machine->GetState() & BackEnd::stateError) << text;
    }
    double Physical(int channel) { return Mm(module->Machine().PhysicalPosition(channel)); }
    AxisVector Actual()
    {
        AxisVector p;
        machine->GetActualPosition(p);
        return p;
    }

    qvtest::TempDir dir;
    GCodeParser parser;
    std::unique_ptr<emu::ModuleEmulator> emulator;
    emu::EmulatedModule* module = nullptr;
    std::unique_ptr<RealMachine> machine;
};

} // namespace

TEST_F(NetOperation, AWorkOffsetSetInTheDialogMovesTheMachine)
{
    OffsetDialog d(nullptr);
    d.SelectRow(2); // G56
    d.GetField(0)->ChangeValue("4");
    d.GetField(1)->ChangeValue("-2.5");
    d.GetField(2)->ChangeValue("1");
    wxCommandEvent e;
    d.OnUse(e);
    ASSERT_TRUE(d.SaveOffsets());
    ASSERT_EQ(RealState().GetCurrTransNum(), 3);
    RunMdi("G1 X6 Y3 Z-2 F1200");
    EXPECT_NEAR(Physical(0), 10, 0.01);
    EXPECT_NEAR(Physical(1), 0.5, 0.01);
    EXPECT_NEAR(Physical(2), -1, 0.01);
    EXPECT_NEAR(Actual()[0], Physical(0), 1e-6);
}

TEST_F(NetOperation, TheRotationLineRunsFirstAndTheRotaryAxisMovesAfterIt)
{
    GetMachineParams().WorkOffset[0][3] = 5; // G54 shifts A by 5 degrees
    RealState().SetCurrOffsetFromFile(1);
    RealState().SetPosition(RealState().GetActiveTransformation()->ToWorkpiece(Actual()));
    PrgExecState run;
    run.SetReady();
    RotateDialog d(nullptr);
    d.SetCurrentAngle(0);
    d.PressStep(0, 90);
    d.SelectAxis("A");
    d.PressStep(1, 15); // A from -5 (work) to 10 (work) = 15 (machine)
    RotationRun rotation(d, Actual(), RealState());
    ASSERT_EQ(rotation.GetCommand(), "G17 G68 R90.0");
    EXPECT_NEAR(rotation.GetMoveTarget()[3], 15, 1e-9);
    rotation.Start(*machine, &run);
    ASSERT_TRUE(Idle());
    EXPECT_TRUE(RealState().TestModeBit(MODE_ROTATION));
    ASSERT_TRUE(rotation.TakeMove(*machine));
    machine->MoveTo(rotation.GetMoveTarget(), GetMachineParams().SafeZLevel, 20, true);
    ASSERT_TRUE(Idle());
    EXPECT_NEAR(Physical(3), 15, 0.01);
    // The turned coordinates reach the controller.
    RunMdi("G1 X10 Y0 F1200");
    AxisVector programmed = RealState().GetPosition();
    const AxisVector expected = RealState().GetActiveTransformation()->ToMachine(programmed);
    EXPECT_NEAR(Physical(0), expected[0], 0.01);
    EXPECT_NEAR(Physical(1), expected[1], 0.01);
    programmed[0] = 0;
    const AxisVector origin = RealState().GetActiveTransformation()->ToMachine(programmed);
    EXPECT_NEAR(Physical(0) - origin[0], 0, 0.01);
    EXPECT_NEAR(std::fabs(Physical(1) - origin[1]), 10, 0.01);
}
