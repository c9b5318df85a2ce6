// The main window's manual actions on the real machine, with the module
// emulator on a veth pair playing the controller: jogs reach the emulated
// axes (with the homing question above 16.6 units/s), MDI lines and their
// queue run there and a queued line is dropped once the emergency stop is
// pressed, the flood button runs M8 and M9 on the real machine, and homing
// is refused in emergency stop with the stop reason shown.
#include "gui/mainframe/quorvane2frame.h"

#include "config/messages.h"
#include "config/parafile.h"
#include "config/paths.h"
#include "gui/operation/prgexecstate.h"
#include "gui/panels/messagelist.h"
#include "users/usermanagement.h"
#include "io/iomapping.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "moduleemulator.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "realmachine/realmachine.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/common/netframe.h"
#include "tests/realmachine/rmtest.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/tglbtn.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

class AnsweringFrame : public Quorvane2Frame {
public:
    HomingAnswer answer = HomingAnswer::NoHoming;
    int asked = 0;
    HomingAnswer AskHomingQuestion() override
    {
        ++asked;
        return answer;
    }
    bool IsMouseOverJogButton(int) override { return true; }
};

class NetMotion : public qvtest::NetFrameTest<AnsweringFrame> {
protected:
    void SetUp() override
    {
        NetFrameTest::SetUp();
        if (!Ready())
            return;
        GetGeneralParams().WarnHomeMode = 0;
        GetMachineParams().HomingOrder = 0;
        users = std::make_unique<UserManagement>();
        SetUserManagement(users.get());
        const_cast<UserRecord&>(users->GetCurrentUser()) = users->GetUsers()[0];

        // The flood output on the module's first output pin.
        OpenFrame([](std::string& text) {
            const std::string noOutputs = "NumOutputs=0\r\n";
            const size_t at = text.find(noOutputs);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, noOutputs.size(),
                         "NumOutputs=1\r\noutSignal_00=8\r\noutName_00=flood\r\noutSigType_00=1\r\noutPin_00=1\r\n");
        });
        if (!Ready())
            return;
        ASSERT_NE(frame->GetRealMachine(), nullptr);
        const SafetyPlc& plc = frame->GetRealMachine()->GetSafety();
        Tick([&] { return plc.GetCircuitState() == 6 || plc.GetCircuitState() == 8; }, 3.0);
        Tick([&] { return frame->GetBackEnd()->GetEstopState() == BackEnd::estopReady; }, 3.0);
    }
    void AfterModules() override
    {
        SetUserManagement(nullptr);
        NetFrameTest::AfterModules();
    }
    bool UntilIdle(double seconds = 20)
    {
        return Tick([&] { return frame->GetManualAction() == ManualNone && !frame->GetBackEnd()->IsBusy(); },
                    seconds);
    }

    std::unique_ptr<UserManagement> users;
};

} // namespace

TEST_F(NetMotion, JogsReachTheControllerAndFastOnesAskForHomingFirst)
{
    ASSERT_EQ(frame->GetBackEnd()->GetEstopState(), BackEnd::estopReady);
    MotionState& m = frame->GetMotion();
    m.jogStep = 2;
    // Slow enough to jog an unreferenced machine without a question.
    m.jogSpeed = 16.6;
    frame->Hotkey_JogStart(0, true, -1, -1, true);
    EXPECT_EQ(frame->asked, 0);
    ASSERT_EQ(frame->GetManualAction(), ManualMove);
    ASSERT_TRUE(Tick([&] { return !frame->GetBackEnd()->IsBusy(); }, 10));
    frame->Hotkey_JogStop();
    EXPECT_NEAR(Physical(0), 2, 0.01);

    // Faster: the question comes and this press does not move, whatever the
    // answer; "No homing" lets the next press jog.
    m.jogSpeed = 16.7;
    frame->Hotkey_JogStart(1, false, -1, -1, true);
    EXPECT_EQ(frame->asked, 1);
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
    EXPECT_TRUE(RealState().TestModeBit(HomedModalFlag));
    frame->Hotkey_JogStart(1, false, -1, -1, true);
    EXPECT_EQ(frame->asked, 1);
    ASSERT_EQ(frame->GetManualAction(), ManualMove);
    ASSERT_TRUE(Tick([&] { return !frame->GetBackEnd()->IsBusy(); }, 10));
    frame->Hotkey_JogStop();
    EXPECT_NEAR(Physical(1), -2, 0.01);
    frame->Timer1Tick();
    qvtest::SaveScreenshot(frame, "mainframe_motion_hardware_jog");
}

TEST_F(NetMotion, MdiLinesAndTheirQueueRunOnTheControllerAndEStopDropsTheRest)
{
    GetGeneralParams().WarnHomeMode = WarnHomeDontCare;
    frame->ExecuteMdiCommand("G1 X5 F1200");
    frame->ExecuteMdiCommand("G1 Y-3");
    ASSERT_TRUE(UntilIdle());
    EXPECT_NEAR(Physical(0), 5, 0.01);
    EXPECT_NEAR(Physical(1), -3, 0.01);
    EXPECT_FALSE(frame->GetRunState().IsRunning());

    // A line queued behind a long one, then the emergency stop: the queued
    // line is checked again and dropped.
    frame->ExecuteMdiCommand("G1 X60 F600");
    frame->ExecuteMdiCommand("G1 Y20");
    ASSERT_TRUE(Tick([&] { return Physical(0) > 7; }, 10));
    module->SetInputs(0);
    ASSERT_TRUE(UntilIdle());
    EXPECT_TRUE(Listed("Queued MDI commands dropped"));
    EXPECT_TRUE(frame->GetMotion().mdiQueue.Empty());
    EXPECT_NEAR(Physical(1), -3, 0.01);
    EXPECT_LT(Physical(0), 60);
}

TEST_F(NetMotion, TheFloodButtonRunsItsCodesOnTheMachine)
{
    // Idle: the button runs M8 on the machine, then M9.
    // The "Jog/Setup" copy is clicked; both copies follow the machine.
    const MainPages& p = frame->GetPages();
    wxToggleButton* button = p.floodCoolant[MainPages::OnJog];
    wxCommandEvent flood(wxEVT_TOGGLEBUTTON, button->GetId());
    flood.SetEventObject(button);
    button->ProcessWindowEvent(flood);
    ASSERT_TRUE(Tick([&] { return RealState().TestModeBit(MODE_COOLANT_M8); }, 5));
    ASSERT_TRUE(Tick([&] { return p.floodCoolant[0]->GetValue() && p.floodCoolant[1]->GetValue(); }, 2));
    ASSERT_TRUE(Tick([&] { return !frame->GetBackEnd()->IsBusy(); }, 5));
    button->ProcessWindowEvent(flood);
    ASSERT_TRUE(Tick([&] { return !RealState().TestModeBit(MODE_COOLANT_M8); }, 5));
    ASSERT_TRUE(Tick([&] { return !frame->GetBackEnd()->IsBusy(); }, 5));

}

TEST_F(NetMotion, HomingInEmergencyStopIsRefusedWithTheReason)
{
    module->SetInputs(0); // the e-stop button pressed
    ASSERT_TRUE(Tick([&] { return frame->GetBackEnd()->GetEstopState() == BackEnd::estopActive; }, 3));
    frame->Timer1Tick();
    frame->GetMessageList()->Clear();
    frame->StartHoming(-1);
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
    EXPECT_GT(frame->GetMessageList()->GetLines().size(), 0u);
    // Nor does a jog or an MDI line start.
    frame->Hotkey_JogStart(0, true, -1, -1, true);
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
    frame->ExecuteMdiCommand("G1 X5 F600");
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
    EXPECT_FALSE(frame->GetRunState().IsRunning());
}
