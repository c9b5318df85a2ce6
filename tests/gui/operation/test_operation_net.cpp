// Work offsets and rotation reach the real machine: the module emulator on
// a veth pair plays the controller, the dialogs change the current machine
// state ("Real"), an MDI line and a direct move run on the real machine,
// and the emulated axes end where the offsets and the rotation put them.
#include "gui/operation/offsetdialog.h"
#include "gui/operation/prgexecstate.h"
#include "gui/operation/rotatedialog.h"

#include "config/parafile.h"
#include "gui/widgets/mytextctrl.h"
#include "interp/gcodeparser.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "moduleemulator.h"
#include "motion/machinestate.h"
#include "realmachine/realmachine.h"
#include "tests/common/testutil.h"
#include "tests/realmachine/netfixture.h"
#include "tests/realmachine/rmtest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace {

// The main window's part without a window: a machine of the test's own,
// the real state current and its back end the current one.
class NetOperation : public rmnet::NetMachineTest {
protected:
    void SetUp() override
    {
        Open({4}); // X Y Z and A
        if (!Ready())
            return;
        RotateDialog::ResetShared();
        WideTravel(1);
        SetCurrentState(&RealState());
        std::string text;
        StartEstopModule(text);
        if (!Ready())
            return;
        OpenModules(text);
        if (!Ready())
            return;
        StartMachine(&parser, true);
    }
    void TearDown() override
    {
        currentBackEnd = nullptr;
        NetMachineTest::TearDown();
    }
    void AfterModules() override { SetCurrentState(nullptr); }
    bool Idle(double seconds = 20) { return NetMachineTest::Idle(seconds); }
    void RunMdi(const wxString& text)
    {
        machine->RunMdi(text);
        ASSERT_TRUE(Idle()) << text;
        ASSERT_FALSE(machine->GetState() & BackEnd::stateError) << text;
    }
    AxisVector Actual()
    {
        AxisVector p;
        machine->GetActualPosition(p);
        return p;
    }

    GCodeParser parser;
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
