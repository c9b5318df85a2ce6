// The main window's manual actions on the real machine, with the module
// emulator on a veth pair playing the controller: jogs reach the emulated
// axes (with the homing question above 16.6 units/s), MDI lines and their
// queue run there and a queued line is dropped once the emergency stop is
// pressed, the flood button runs M8 and M9 on the real machine, and homing
// is refused in emergency stop with the stop reason shown.  A stop (the
// door, the e-stop) during a held move ends it and gives the controls back;
// maintenance mode relaxes the door only, never the alarm.
#include "gui/mainframe/quorvane2frame.h"

#include "config/errors.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "config/paths.h"
#include "gui/mainframe/mainpages.h"
#include "gui/operation/mdidialog.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/operation/prgexecstate.h"
#include "gui/panels/gui_handler.h"
#include "gui/panels/messagelist.h"
#include "gui/users/usermanagementgui.h"
#include "input/hotkeys.h"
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
#include <wx/bmpbuttn.h>
#include <wx/tglbtn.h>

#include <atomic>
#include <chrono>
#include <cmath>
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
    bool AskMaintenance() override { return true; }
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
        // spindle on pin 14 (bit 1); the alarm input ("alarm 1") on pin 11
        // (bit 1), the safety door on pin 35 (bit 12), both off.
        OpenFrame([](std::string& text) {
            const std::string oneInput = "NumInputs=1\r\n";
            size_t at = text.find(oneInput);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, oneInput.size(), "NumInputs=3\r\n");
            const std::string noOutputs = "NumOutputs=0\r\n";
            at = text.find(noOutputs);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, noOutputs.size(),
                         "inSignal_01=2\r\ninName_01=alarm\r\ninSigType_01=1\r\ninPin_01=11\r\ninInvert_01=0\r\n"
                         "inSignal_02=58\r\ninName_02=door\r\ninSigType_02=1\r\ninPin_02=35\r\ninInvert_02=0\r\n"
                         "NumOutputs=2\r\noutSignal_00=8\r\noutName_00=flood\r\noutSigType_00=1\r\noutPin_00=1\r\n"
                         "outSignal_01=3\r\noutName_01=spindle\r\noutSigType_01=1\r\noutPin_01=14\r\n");
        });
        if (!Ready())
            return;
        ASSERT_NE(frame->GetRealMachine(), nullptr);
        ASSERT_TRUE(GetIoMapping().IsInputAssigned(2));
        ASSERT_TRUE(GetIoMapping().IsInputAssigned(58));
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
    // The module's inputs: the e-stop contact (closed = released), the alarm
    // and the door; true once the machine reports `state`.
    bool Inputs(bool estop, bool alarm, bool door, int state)
    {
        module->SetInputs((estop ? 0u : 1u << EstopBit) | (alarm ? 1u << 1 : 0u) | (door ? 1u << 12 : 0u));
        BackEnd* be = frame->GetBackEnd();
        if (Tick([&] { return be->GetEstopState() == state; }, 5))
            return true;
        ADD_FAILURE() << "e-stop state " << be->GetEstopState() << " (flags " << be->GetEstopFlags()
                      << "), alarm input " << be->GetInput(2) << ", door input " << be->GetInput(58);
        return false;
    }
    bool Enabled(int guiId) { return frame->GetGuiHandler()->IsControlEnabled(guiId); }
    bool JogXEnabled() { return frame->GetPages().jog[MainPages::JogXUp]->IsEnabled(); }
    bool SpindleOn() { return (module->Machine().OutputBits() >> 1 & 1) != 0; }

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

// "Move X to zero" held on a hot key while the door (mode "Stop
// Program/Motion, but allow slow Jogging") opens and stops the move: the
// key's release ends the move although the door refuses a new one, and
// once the door is shut the manual controls are back.
TEST_F(NetMotion, TheReleaseOfAMoveToZeroKeyEndsTheMoveWhateverTheDoorSays)
{
    GetGeneralParams().SafetyDoorMode = DoorModeAllowJog;
    GetGeneralParams().WarnHomeMode = WarnHomeDontCare;
    frame->ExecuteMdiCommand("G1 X100 F6000");
    ASSERT_TRUE(UntilIdle());
    ASSERT_NEAR(Physical(0), 100, 0.01);
    frame->GetMotion().jogSpeed = 5;
    frame->OnMoveToZero(0);
    ASSERT_EQ(frame->GetManualAction(), ManualMove);
    ASSERT_TRUE(Tick([&] { return Physical(0) < 98; }, 5));
    ASSERT_TRUE(Inputs(false, false, true, BackEnd::estopDoorOpen));
    ASSERT_TRUE(Tick([&] { return !frame->GetBackEnd()->IsBusy(); }, 5)) << "the door stops the move";
    const double stopped = Physical(0);
    EXPECT_GT(stopped, 1);
    frame->OnMoveToZero(-1);
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
    ASSERT_TRUE(Inputs(false, false, false, BackEnd::estopReady));
    Tick([] { return false; }, 0.3);
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
    EXPECT_TRUE(JogXEnabled());
    EXPECT_TRUE(Enabled(40)) << "Home all";
    EXPECT_TRUE(Enabled(7)) << "Spindle";
    EXPECT_TRUE(frame->GetPages().toZeroPosition->IsEnabled());
    EXPECT_NEAR(Physical(0), stopped, 0.01) << "nothing moved by itself";
}

// An e-stop while a jog is held (mouse button, hot key, the camera window's
// Z button, the handwheel's axis selector): the motion stops, and after the
// e-stop is released the manual controls are back although the jog's own
// release never came through; the late release moves nothing.
TEST_F(NetMotion, AnEStopDuringAHeldJogGivesTheControlsBackOnceReleased)
{
    GetGeneralParams().WarnHomeMode = WarnHomeDontCare;
    MotionState& m = frame->GetMotion();
    m.jogStep = 0;
    m.jogSpeed = 10;
    const int xPlus = MainPages::JogButtonId(MainPages::JogXUp);
    const struct {
        const char* name;
        std::function<void()> hold, release;
        int axis; // the axis the jog moves, -1 none
    } ways[] = {
        {"mouse", [&] { frame->JogButton(xPlus, true); }, [&] { frame->JogButton(xPlus, false); }, 0},
        {"hot key", [&] { frame->Hotkey_JogStart(0, true, -1, -1, true); }, [&] { frame->Hotkey_JogStop(); }, 0},
        {"camera window", [&] { frame->CamJogZStart(true); }, [&] { frame->CamJogStop(); }, 2},
        {"handwheel", [&] { ASSERT_TRUE(frame->HandwheelMode(true)); }, [&] { frame->LeaveHandwheelMode(); }, -1},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.name);
        w.hold();
        ASSERT_NE(frame->GetManualAction(), ManualNone);
        if (w.axis >= 0) {
            const double from = Physical(w.axis);
            ASSERT_TRUE(Tick([&] { return Physical(w.axis) > from + 0.5; }, 5));
        }
        ASSERT_TRUE(Inputs(true, false, false, BackEnd::estopActive));
        ASSERT_TRUE(Tick([&] { return !frame->GetBackEnd()->IsBusy(); }, 5));
        ASSERT_TRUE(Inputs(false, false, false, BackEnd::estopReady));
        Tick([] { return false; }, 0.3);
        EXPECT_EQ(frame->GetManualAction(), ManualNone);
        EXPECT_TRUE(JogXEnabled());
        EXPECT_TRUE(Enabled(40)) << "Home all";
        EXPECT_TRUE(Enabled(7)) << "Spindle";
        EXPECT_TRUE(Enabled(10)) << "Flood";
        EXPECT_TRUE(frame->GetPages().toParkPosition->IsEnabled());
        const double stoppedX = Physical(0), stoppedZ = Physical(2);
        w.release();
        Tick([] { return false; }, 0.2);
        EXPECT_NEAR(Physical(0), stoppedX, 0.01);
        EXPECT_NEAR(Physical(2), stoppedZ, 0.01);
        EXPECT_EQ(frame->GetManualAction(), ManualNone);
    }
}

// Maintenance mode relaxes the door only.  With the alarm active it shows
// the alarm and keeps jog, spindle and the other manual controls refused;
// with the door open (and nothing else) it lets the jog go.
TEST_F(NetMotion, MaintenanceModeLetsTheOpenDoorJogButNeverHidesTheAlarm)
{
    GetGeneralParams().SafetyDoorMode = 1;
    GetGeneralParams().WarnHomeMode = WarnHomeDontCare;
    MotionState& m = frame->GetMotion();
    m.jogStep = 2;
    m.jogSpeed = 10;
    ASSERT_TRUE(Inputs(false, true, false, BackEnd::estopAlarm));
    frame->OnMaintenanceMode(true);
    ASSERT_TRUE(frame->IsMaintenanceMode());
    Tick([] { return false; }, 0.3);
    EXPECT_EQ(frame->GetBackEnd()->GetEstopState(), BackEnd::estopAlarm);
    EXPECT_EQ(frame->GetEstopText(), _("Alarm"));
    EXPECT_FALSE(JogXEnabled());
    EXPECT_FALSE(Enabled(7)) << "Spindle";
    EXPECT_FALSE(Enabled(10)) << "Flood";
    EXPECT_FALSE(Enabled(40)) << "Home all";
    EXPECT_TRUE(Enabled(47)) << "the maintenance toggle stays usable";
    frame->GetMessageList()->Clear();
    // The handlers refuse too, naming the alarm.
    const MainPages& p = frame->GetPages();
    wxToggleButton* spindle = p.spindleCw[MainPages::OnJog];
    wxCommandEvent click(wxEVT_TOGGLEBUTTON, spindle->GetId());
    click.SetEventObject(spindle);
    spindle->ProcessWindowEvent(click);
    Tick([] { return false; }, 0.3);
    EXPECT_FALSE(SpindleOn());
    EXPECT_FALSE(RealState().TestModeBit(MODE_SPINDLE_CW));
    frame->Hotkey_JogStart(0, true, -1, -1, true);
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
    EXPECT_TRUE(Listed(Error_t(ERR_ALARM1).GetText()));
    EXPECT_NEAR(Physical(0), 0, 0.01);

    // The alarm gone, the door open: maintenance lets the jog go.
    ASSERT_TRUE(Inputs(false, false, true, BackEnd::estopMaintenance));
    ASSERT_TRUE(frame->IsMaintenanceMode());
    Tick([] { return false; }, 0.3);
    EXPECT_TRUE(JogXEnabled());
    frame->Hotkey_JogStart(0, true, -1, -1, true);
    ASSERT_EQ(frame->GetManualAction(), ManualMove);
    ASSERT_TRUE(Tick([&] { return !frame->GetBackEnd()->IsBusy(); }, 10));
    frame->Hotkey_JogStop();
    EXPECT_NEAR(Physical(0), 2, 0.01);
    // The door alone with the alarm back: the alarm again.
    ASSERT_TRUE(Inputs(false, true, true, BackEnd::estopAlarm));
    frame->Hotkey_JogStart(0, true, -1, -1, true);
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
    frame->OnMaintenanceMode(false);
}

namespace {

// "Start program" on a controller input ("spare", signal 100 on pin 12,
// bit 2), a program loaded: the frame starts up with that input on.
class NetHotkeyInput : public qvtest::NetFrameTest<AnsweringFrame> {
protected:
    void SetUp() override
    {
        NetFrameTest::SetUp();
        if (!Ready())
            return;
        GetGeneralParams().WarnHomeMode = 0;
        users = std::make_unique<UserManagementGui>();
        SetUserManagement(users.get());
        const_cast<UserRecord&>(users->GetCurrentUser()) = users->GetUsers()[0];
        hotkeys = std::make_unique<Hotkeys>();
        SetHotkeys(hotkeys.get());
        for (int i = 0; i < hotkeys->GetFunctionCount(); ++i)
            if (hotkeys->GetFunctionName(i) == "Start program")
                startFunction = i;
        ASSERT_GE(startFunction, 0);
        OpenFrame([&](std::string& text) {
            const std::string oneInput = "NumInputs=1\r\n";
            size_t at = text.find(oneInput);
            ASSERT_NE(at, std::string::npos);
            text.replace(at, oneInput.size(), "NumInputs=2\r\n");
            const std::string outputs = "NumOutputs=";
            at = text.find(outputs);
            ASSERT_NE(at, std::string::npos);
            text.insert(at, "inSignal_01=100\r\ninName_01=spare\r\ninSigType_01=1\r\ninPin_01=12\r\ninInvert_01=0\r\n");
            ASSERT_TRUE(hotkeys->AssignKey(startFunction, HotkeyAssignment::Signal(100)));
            hotkeys->WriteKeyFile(true, &HotkeysFile);
            SetInput(true);
        });
        if (!Ready())
            return;
        ASSERT_NE(frame->GetRealMachine(), nullptr);
        ASSERT_TRUE(hotkeys->HasAssignment(startFunction)) << "read from the key file at the start";
        Tick([&] { return frame->GetBackEnd()->GetEstopState() == BackEnd::estopReady; }, 3.0);
        qvtest::WriteFile(dir / "short.nc", "%\nG1 X2 F600\nM30\n");
        ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8((dir / "short.nc").string())));
    }
    void AfterModules() override
    {
        SetHotkeys(nullptr);
        SetUserManagement(nullptr);
        NetFrameTest::AfterModules();
    }
    void TearDown() override
    {
        NetFrameTest::TearDown();
        hotkeys.reset();
    }
    void SetInput(bool on) { module->SetInputs(1u << EstopBit | (on ? 1u << 2 : 0u)); }
    // Nothing started, nothing asked.
    bool Untouched() { return frame->asked == 0 && !frame->GetRunState().IsRunning() && Physical(0) == 0; }

    std::unique_ptr<UserManagement> users;
    std::unique_ptr<Hotkeys> hotkeys;
    int startFunction = -1;
};

} // namespace

// The input on at the start and at a reconnection is where it starts: no
// press, no homing question, no run; a change after that is a press.
TEST_F(NetHotkeyInput, AnInputOnAtTheConnectionStartsNothingOnlyAChangeDoes)
{
    Tick([] { return false; }, 1.0);
    EXPECT_TRUE(Untouched()) << "the input on at the start pressed \"Start program\"";

    // The link lost and back with the input turned off meanwhile and on
    // again before the controller answers.
    module->SetMute(true);
    ASSERT_TRUE(Tick([&] { return frame->GetConnectionNotice() != nullptr; }, 30));
    SetInput(false);
    Tick([] { return false; }, 0.2);
    SetInput(true);
    module->SetMute(false);
    ASSERT_TRUE(Tick([&] { return frame->GetConnectionNotice() == nullptr; }, 30));
    ASSERT_TRUE(Tick([&] { return frame->GetBackEnd()->GetEstopState() == BackEnd::estopReady; }, 10));
    Tick([] { return false; }, 1.0);
    EXPECT_TRUE(Untouched()) << "the input on at the reconnection pressed \"Start program\"";

    // Off and on again: that is a press.
    SetInput(false);
    Tick([] { return false; }, 0.3);
    SetInput(true);
    EXPECT_TRUE(Tick([&] { return frame->asked > 0 || frame->GetRunState().IsRunning(); }, 3));
    Tick([&] { return !frame->GetRunState().IsRunning(); }, 20);
}

// A program held by the feed override at 0: a line entered in the MDI window
// is refused with a word and the window does not wait for the held machine;
// the e-stop then stops the run and the program lives on.
TEST_F(NetMotion, AnMdiLineDuringAFeedHoldIsRefusedAndTheWindowNeverWaits)
{
    GetGeneralParams().WarnHomeMode = WarnHomeDontCare;
    qvtest::WriteFile(dir / "long.nc", "%\nG1 X200 F1200\nM30\n");
    ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8((dir / "long.nc").string())));
    wxCommandEvent start(wxEVT_TOGGLEBUTTON, Quorvane2Frame::ID_START);
    frame->ProcessWindowEvent(start);
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    ASSERT_TRUE(Tick([&] { return Physical(0) > 2; }, 10));
    frame->SetFeedOverride(0);
    double last = Physical(0);
    ASSERT_TRUE(Tick(
        [&] {
            const bool still = std::abs(Physical(0) - last) < 1e-6;
            last = Physical(0);
            return still;
        },
        5));
    Tick([] { return false; }, 0.3);
    ASSERT_TRUE(frame->GetRunState().IsRunning()) << "messages:" << Messages();
    const double held = Physical(0);

    frame->OpenMdi();
    MdiDialog* mdi = frame->GetMdiWindow();
    ASSERT_NE(mdi, nullptr);
    // Should the window wait for the held machine, the feed comes back after
    // five seconds so that the test ends.
    std::atomic<bool> returned{false}, rescued{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 100 && !returned; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!returned) {
            rescued = true;
            frame->GetBackEnd()->SetFeedOverride(100);
        }
    });
    mdi->GetCommandLine()->SetValue("G1 X40 Y20 F1500");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, mdi->GetCommandLine()->GetId());
    enter.SetEventObject(mdi->GetCommandLine());
    mdi->GetCommandLine()->ProcessWindowEvent(enter);
    returned = true;
    watchdog.join();
    EXPECT_FALSE(rescued) << "the window waited for the held machine";
    EXPECT_TRUE(Listed(_("Please stop the machine, first.")));
    EXPECT_NE(frame->GetManualAction(), ManualMdi);
    Tick([] { return false; }, 0.3);
    if (!rescued) {
        EXPECT_TRUE(frame->GetRunState().IsRunning()) << "still held";
        EXPECT_NEAR(Physical(0), held, 0.01);
    }
    EXPECT_NEAR(Physical(1), 0, 0.01) << "the MDI line moved";

    // The e-stop stops the run; the window goes on.
    ASSERT_TRUE(Inputs(true, false, false, BackEnd::estopActive));
    EXPECT_TRUE(Tick([&] { return !frame->GetRunState().IsRunning(); }, 10));
    ASSERT_TRUE(Inputs(false, false, false, BackEnd::estopReady));
    frame->SetFeedOverride(100);
    Tick([] { return false; }, 0.3);
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
    EXPECT_TRUE(JogXEnabled());
}
