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
#include "gui/users/usermanagementgui.h"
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
        users = std::make_unique<UserManagementGui>();
        SetUserManagement(users.get());
        const_cast<UserRecord&>(users->GetCurrentUser()) = users->GetUsers()[0];

        // The flood output on the module's first output pin (bit 0), the
        // spindle on pin 14 (bit 1).
        OpenFrame([](std::string& text) {
            const std::string noOutputs = "NumOutputs=0\r\n";
            const size_t at = text.find(noOutputs);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, noOutputs.size(),
                         "NumOutputs=2\r\noutSignal_00=8\r\noutName_00=flood\r\noutSigType_00=1\r\noutPin_00=1\r\n"
                         "outSignal_01=3\r\noutName_01=spindle\r\noutSigType_01=1\r\noutPin_01=14\r\n");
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

// The shipped mill macros switch the mapped outputs: the Spindle and Flood
// buttons and a program's M3/M8 ... M5/M9 switch the module's outputs as
// the window's LEDs show.
TEST_F(NetMotion, SpindleAndCoolantSwitchTheirOutputsOnTheModule)
{
    namespace fs = std::filesystem;
    const fs::path macros = dir / "macros";
    fs::create_directories(macros);
    struct Restore {
        wxString folder = GetGeneralParams().MacroDir;
        ~Restore() { GetGeneralParams().MacroDir = folder; }
    } restore;
    Paths::SetMacroDir(wxString::FromUTF8(macros.string()));
    for (const char* m : {"M3", "M4", "M5", "M7", "M8", "M9"})
        fs::copy_file(fs::path(QV_SOURCE_DIR) / "resources/macros/Mill" / (std::string(m) + ".txt"),
                      macros / (std::string(m) + ".txt"), fs::copy_options::overwrite_existing);
    GetGeneralParams().SpindleDelay = 0;
    GetGeneralParams().CoolantDelay = 0;
    GetGeneralParams().WarnHomeMode = WarnHomeDontCare;
    auto output = [&](int bit) { return (module->Machine().OutputBits() >> bit & 1) != 0; };
    const MainPages& p = frame->GetPages();
    auto click = [&](wxToggleButton* button) {
        wxCommandEvent ev(wxEVT_TOGGLEBUTTON, button->GetId());
        ev.SetEventObject(button);
        button->ProcessWindowEvent(ev);
    };
    const struct {
        wxToggleButton* button;
        int mode, bit;
    } buttons[] = {{p.spindleCw[MainPages::OnJog], MODE_SPINDLE_CW, 1},
                   {p.floodCoolant[MainPages::OnJog], MODE_COOLANT_M8, 0}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.bit);
        click(b.button);
        ASSERT_TRUE(Tick([&] { return RealState().TestModeBit(b.mode) && !frame->GetBackEnd()->IsBusy(); }, 5));
        EXPECT_TRUE(Tick([&] { return output(b.bit); }, 2)) << "the LED is on, the output off";
        click(b.button);
        ASSERT_TRUE(Tick([&] { return !RealState().TestModeBit(b.mode) && !frame->GetBackEnd()->IsBusy(); }, 5));
        EXPECT_TRUE(Tick([&] { return !output(b.bit); }, 2));
    }

    // A program: both on while it cuts, both off at its end.
    qvtest::WriteFile(dir / "cut.nc", "%\nM3 S12000\nM8\nG1 X20 F300\nM5\nM9\nM30\n");
    ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8((dir / "cut.nc").string())));
    wxCommandEvent start(wxEVT_TOGGLEBUTTON, Quorvane2Frame::ID_START);
    frame->ProcessWindowEvent(start);
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    bool bothOn = false;
    ASSERT_TRUE(Tick(
        [&] {
            bothOn = bothOn || (output(0) && output(1) && Physical(0) > 0.5 && Physical(0) < 19.5);
            return !frame->GetRunState().IsRunning();
        },
        30));
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    EXPECT_TRUE(bothOn);
    EXPECT_FALSE(output(0));
    EXPECT_FALSE(output(1));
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
