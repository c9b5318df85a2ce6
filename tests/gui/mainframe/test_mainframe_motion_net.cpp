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
#include "gui/users/usermanagement.h"
#include "io/iomapping.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "moduleemulator.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "realmachine/realmachine.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/realmachine/netsetup.h"
#include "tests/realmachine/rmtest.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/tglbtn.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kEstopPin = 10, kEstopBit = 0;

double Mm(int32_t counts) { return counts / rmtest::kCounts; }

int AnswerOk(const wxString&, const wxString&, long) { return wxOK; }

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

class NetMotion : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string skip, failure;
        if (!rmnet::PrepareNetwork(skip, failure)) {
            if (!failure.empty())
                FAIL() << failure;
            GTEST_SKIP() << skip;
        }
        rmtest::ResetMachine();
        GetGeneralParams().DemoMode = 2; // hardware configured
        GetGeneralParams().WarnHomeMode = 0;
        MachineParams& mp = GetMachineParams();
        for (int n = 0; n < 9; ++n) {
            mp.Axis[n].MinPosition = -500;
            mp.Axis[n].MaxPosition = 500;
        }
        mp.ClampAxes();
        mp.HomingOrder = 0;
        RealState().ResetTransformations();
        RealState().SetModeWord(0);
        RealState().SetCurrOffsetFromFile(0);
        SetMessageBoxHandler(&AnswerOk);
        users = std::make_unique<UserManagement>();
        SetUserManagement(users.get());
        const_cast<UserRecord&>(users->GetCurrentUser()) = users->GetUsers()[0];

        std::string err, text;
        emulator = rmnet::StartEstopModule(kEstopPin, kEstopBit, text, err);
        ASSERT_NE(emulator, nullptr) << err;
        module = &emulator->Module(0);
        // The flood output on the module's first output pin.
        const std::string noOutputs = "NumOutputs=0\r\n";
        const size_t at = text.find(noOutputs);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, noOutputs.size(),
                     "NumOutputs=1\r\noutSignal_00=8\r\noutName_00=flood\r\noutSigType_00=1\r\noutPin_00=1\r\n");
        CloseParameterFiles();
        qvtest::WriteFile(fs::path(Paths::GetParameterDir().utf8_string()) / "MappingTable.txt", text);
        OpenParameterFiles();

        frame = new AnsweringFrame;
        frame->Show();
        frame->ShowStartupInfo();
        ASSERT_NE(frame->GetRealMachine(), nullptr);
        const SafetyPlc& plc = frame->GetRealMachine()->GetSafety();
        Tick([&] { return plc.GetCircuitState() == 6 || plc.GetCircuitState() == 8; }, 3.0);
        Tick([&] { return frame->GetBackEnd()->GetEstopState() == BackEnd::estopReady; }, 3.0);
    }
    void TearDown() override
    {
        if (frame) {
            frame->CloseFrame(true);
            delete frame;
        }
        IoMapping& io = GetIoMapping();
        io.ClearModules();
        io.InitSignals();
        emulator.reset();
        SetUserManagement(nullptr);
        SetMessageBoxHandler(nullptr);
        SetCurrentState(nullptr);
        rmtest::ResetMachine();
    }
    bool Tick(const std::function<bool()>& done, double seconds)
    {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            if (done())
                return true;
            frame->Timer1Tick();
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(Quorvane2Frame::Timer1Ms));
        }
        return done();
    }
    bool UntilIdle(double seconds = 20)
    {
        return Tick([&] { return frame->GetManualAction() == ManualNone && !frame->GetBackEnd()->IsBusy(); },
                    seconds);
    }
    double Physical(int channel) { return Mm(module->Machine().PhysicalPosition(channel)); }
    bool Listed(const wxString& part)
    {
        for (const wxString& l : frame->GetMessageList()->GetLines())
            if (l.Contains(part))
                return true;
        return false;
    }

    qvtest::TempDir dir{false};
    std::unique_ptr<emu::ModuleEmulator> emulator;
    emu::EmulatedModule* module = nullptr;
    std::unique_ptr<UserManagement> users;
    AnsweringFrame* frame = nullptr;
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
    MotionState& m = frame->GetMotion();
    wxCommandEvent flood(wxEVT_TOGGLEBUTTON, Quorvane2Frame::ID_FLOOD);
    frame->ProcessWindowEvent(flood);
    ASSERT_TRUE(Tick([&] { return RealState().TestModeBit(MODE_COOLANT_M8); }, 5));
    ASSERT_TRUE(Tick([&] { return m.flood->GetValue(); }, 2));
    ASSERT_TRUE(Tick([&] { return !frame->GetBackEnd()->IsBusy(); }, 5));
    frame->ProcessWindowEvent(flood);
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
