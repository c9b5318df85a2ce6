// The main window on the real machine: the module emulator on a veth pair
// plays the controller.  The start-up finds it, a program runs to its end on
// the emulated axes, and an emergency stop during a run stops it and shows
// the e-stop state.
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/errors.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "config/paths.h"
#include "gui/operation/prgexecstate.h"
#include "gui/panels/messagelist.h"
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
#include "gui/mainframe/statusdisplay.h"
#include "gui/mainframe/startupprompts.h"
#include <wx/splash.h>

#include <gtest/gtest.h>
#include <wx/statbmp.h>
#include <wx/app.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/tglbtn.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

// The frame with the homing question of an unhomed start answered.
class StartFrame : public Quorvane2Frame {
public:
    int homingAsked = 0;
    HomingAnswer homingAnswer = HomingAnswer::NoHoming;
    HomingAnswer AskHomingQuestion() override
    {
        ++homingAsked;
        return homingAnswer;
    }
};

class NetFrame : public qvtest::OpenNetFrameTest<StartFrame> {
protected:
    bool RunToEnd(double seconds = 30)
    {
        return Tick([&] { return !frame->GetRunState().IsRunning(); }, seconds);
    }
    void Start()
    {
        wxCommandEvent e(wxEVT_TOGGLEBUTTON, Quorvane2Frame::ID_START);
        frame->ProcessWindowEvent(e);
    }
    void Stop()
    {
        wxCommandEvent e(wxEVT_BUTTON, Quorvane2Frame::ID_STOP);
        frame->ProcessWindowEvent(e);
    }
};

} // namespace

TEST_F(NetFrame, TheStartUpFindsTheControllerAndAProgramRunsToItsEnd)
{
    ASSERT_FALSE(frame->IsDemoMode());
    ASSERT_NE(frame->GetRealMachine(), nullptr);
    EXPECT_EQ(frame->GetBackEnd(), static_cast<BackEnd*>(frame->GetRealMachine()));
    EXPECT_TRUE(Listed("Hardware connected: "));
    // The safety circuit comes up with the polled inputs.
    const SafetyPlc& plc = frame->GetRealMachine()->GetSafety();
    Tick([&] { return plc.GetCircuitState() == 6 || plc.GetCircuitState() == 8; }, 3.0);

    qvtest::WriteFile(dir / "part.nc", "%\nG1 X12 Y-4 F1200\nG1 Z-2\nM30\n");
    ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8((dir / "part.nc").string())));
    Start();
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    EXPECT_EQ(frame->homingAsked, 1) << "the machine is not homed";
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    EXPECT_NEAR(Physical(0), 12, 0.01);
    EXPECT_NEAR(Physical(1), -4, 0.01);
    EXPECT_NEAR(Physical(2), -2, 0.01);
    frame->Timer1Tick();
    EXPECT_EQ(frame->GetPositionText(0)->GetValue(), "12.000");
    qvtest::SaveScreenshot(frame, "mainframe_hardware");
}

TEST_F(NetFrame, AnEmergencyStopDuringARunStopsItAndIsShown)
{
    ASSERT_NE(frame->GetRealMachine(), nullptr);
    const SafetyPlc& plc = frame->GetRealMachine()->GetSafety();
    Tick([&] { return plc.GetCircuitState() == 6 || plc.GetCircuitState() == 8; }, 3.0);
    qvtest::WriteFile(dir / "long.nc", "%\nG1 X60 F600\nG1 X0\nM30\n");
    ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8((dir / "long.nc").string())));
    Start();
    ASSERT_TRUE(Tick([&] { return Physical(0) > 5; }, 10));
    module->SetInputs(0); // the e-stop button pressed
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(frame->GetParser().GetErrorCode(), ERR_ESTOP);
    EXPECT_LT(Physical(0), 60);
    Tick([&] { return frame->GetEstopText() == "Emergency stop"; }, 2.0);
    EXPECT_EQ(frame->GetEstopText(), "Emergency stop");
    // The status pictures show the state with its text; the light is red.
    EXPECT_EQ(frame->GetPages().statusBitmap[MainPages::Program]->GetToolTipText(), GUI_Handler::StateText(1, 0));
    EXPECT_EQ(frame->GetStatusLogic().trafficLightShown, StatusLogic::Red);
    qvtest::SaveScreenshot(frame, "mainframe_estop");
}

// A program that loops without moving (nothing is streamed between its
// blocks) still ends on Stop and on the e-stop button, and the window's
// timer work goes on meanwhile.
TEST_F(NetFrame, ALoopThatMovesNothingEndsOnStopAndOnTheEstop)
{
    using Clock = std::chrono::steady_clock;
    ASSERT_NE(frame->GetRealMachine(), nullptr);
    const SafetyPlc& plc = frame->GetRealMachine()->GetSafety();
    Tick([&] { return plc.GetCircuitState() == 6 || plc.GetCircuitState() == 8; }, 3.0);
    // The run is under test, not the preview: its bound is lowered (the
    // preview of a loop runs to it, minutes in a sanitizer's build).
    frame->SetPreviewBounds(1'000'000, 1'000'000);
    int n = 0;
    for (const char* text : {"%\nG1 X0 Y0 F500\nREWIND\n", "%\nREWIND\n"}) {
        const auto file = dir / ("loop" + std::to_string(++n) + ".nc");
        qvtest::WriteFile(file, text);
        ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8(file.string())));
        // Stopped, then started again (resumed) and ended by the e-stop.
        for (bool estop : {false, true}) {
            SCOPED_TRACE(std::string(text) + (estop ? " e-stop" : " Stop"));
            Start();
            ASSERT_TRUE(frame->GetRunState().IsRunning());
            const auto ticks = Clock::now();
            for (int i = 0; i < 20; ++i) {
                frame->Timer1Tick();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            EXPECT_LT(Clock::now() - ticks, std::chrono::seconds(8)) << "the timer waited for the worker";
            ASSERT_TRUE(frame->GetBackEnd()->IsBusy())
                << frame->GetParser().GetErrorText() << " / "
                << (frame->GetMessageList()->GetLines().empty() ? wxString() : frame->GetMessageList()->GetLines().back());
            const auto stop = Clock::now();
            if (estop)
                module->SetInputs(0);
            else
                Stop();
            ASSERT_TRUE(RunToEnd(10));
            ASSERT_TRUE(Tick([&] { return !frame->GetBackEnd()->IsBusy(); }, 3.0));
            EXPECT_LT(Clock::now() - stop, std::chrono::seconds(8));
            EXPECT_EQ(frame->GetParser().GetErrorCode(), estop ? ERR_ESTOP : ERR_USER_BREAK)
                << frame->GetParser().GetErrorText();
        }
        module->SetInputs(1u << EstopBit);
        Tick([&] { return frame->GetEstopText() != "Emergency stop"; }, 3.0);
        Tick([&] { return plc.GetCircuitState() == 6 || plc.GetCircuitState() == 8; }, 3.0);
    }
}

namespace {

// The frame whose close waits 20 ms of real time for each of its steps (the
// emulated controller goes on meanwhile).
class ShortWaitFrame : public StartFrame {
protected:
    void SleepAtClose(int) override { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }
};

class NetClose : public qvtest::OpenNetFrameTest<ShortWaitFrame> {
protected:
    void TearDown() override
    {
        std::filesystem::remove(std::filesystem::path(Paths::GetMacroDir().utf8_string()) / "Shutdown.txt");
        NetFrameTest::TearDown();
    }
};

} // namespace

// A shutdown macro that moves for minutes with spindle and coolant on: at
// the close's bound the controller is stopped and waited for before the
// module is closed, and nothing moves after the close.
TEST_F(NetClose, AtTheBoundTheMovingShutdownMacroIsStoppedBeforeTheModuleIsClosed)
{
    ASSERT_NE(frame->GetRealMachine(), nullptr);
    const SafetyPlc& plc = frame->GetRealMachine()->GetSafety();
    Tick([&] { return plc.GetCircuitState() == 6 || plc.GetCircuitState() == 8; }, 3.0);
    const std::filesystem::path macros(Paths::GetMacroDir().utf8_string());
    std::filesystem::create_directories(macros);
    qvtest::WriteFile(macros / "Shutdown.txt", "%\nM3 S12000\nM8\nG91 G1 X200 F300\nM99\nSimulation\nM99\n");
    ASSERT_TRUE(frame->CloseFrame(false));
    EXPECT_EQ(frame->GetCloseState(), 3);
    const double atClose = Physical(0);
    EXPECT_GT(atClose, 0.05) << "the macro moved";
    EXPECT_LT(atClose, 200);
    EXPECT_FALSE(frame->GetBackEnd()->IsBusy());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_NEAR(Physical(0), atClose, 0.001) << "the controller moved on after the module was closed";
}

// A start needs the homing question answered and a machine that is ready;
// a refusal releases the start button and starts nothing.
TEST_F(NetFrame, TheStartIsRefusedWithoutHomingAnswerOrWithTheEstopPressed)
{
    ASSERT_NE(frame->GetRealMachine(), nullptr);
    const SafetyPlc& plc = frame->GetRealMachine()->GetSafety();
    Tick([&] { return plc.GetCircuitState() == 6 || plc.GetCircuitState() == 8; }, 3.0);
    qvtest::WriteFile(dir / "part.nc", "%\nG1 X5 F1200\nM30\n");
    ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8((dir / "part.nc").string())));

    frame->homingAnswer = HomingAnswer::Cancel;
    Start();
    EXPECT_EQ(frame->homingAsked, 1);
    EXPECT_FALSE(frame->GetRunState().IsRunning());
    EXPECT_FALSE(frame->GetStartButton()->GetValue());

    frame->homingAnswer = HomingAnswer::NoHoming;
    module->SetInputs(0); // the e-stop button pressed
    ASSERT_TRUE(Tick([&] { return frame->GetBackEnd()->GetEstopState() == BackEnd::estopActive; }, 3.0));
    frame->GetMessageList()->Clear();
    Start();
    EXPECT_EQ(frame->homingAsked, 2);
    EXPECT_FALSE(frame->GetRunState().IsRunning());
    EXPECT_FALSE(frame->GetStartButton()->GetValue());
    EXPECT_FALSE(frame->GetMessageList()->GetLines().empty()) << "the reason is printed";
    EXPECT_NEAR(Physical(0), 0, 0.01);
}

TEST_F(NetFrame, TheHardwareMenuConnectsTheControllerAgainAndForgetsTheHoming)
{
    RealMachine* machine = frame->GetRealMachine();
    ASSERT_NE(machine, nullptr);
    const SafetyPlc& plc = machine->GetSafety();
    Tick([&] { return plc.GetCircuitState() == 6 || plc.GetCircuitState() == 8; }, 3.0);
    machine->SetHomedAxes(7);
    RealState().SetModalFlag(9, true);
    frame->GetMessageList()->Clear();
    frame->Timer1Tick();
    ASSERT_GE(frame->GetStatusLogic().trafficLightShown, 0);

    wxCommandEvent e(wxEVT_MENU, Quorvane2Frame::ID_MENU_HARDWARE);
    e.SetEventObject(frame);
    frame->ProcessWindowEvent(e);
    // The tower light is sent again with the next status tick.
    EXPECT_EQ(frame->GetStatusLogic().trafficLightShown, -1);
    frame->Timer1Tick();
    EXPECT_EQ(frame->GetStatusLogic().trafficLightShown, frame->GetStatusLogic().trafficLight);
    // The same machine on the same controller, opened again.
    EXPECT_FALSE(frame->IsDemoMode());
    EXPECT_EQ(frame->GetRealMachine(), machine);
    EXPECT_EQ(frame->GetBackEnd(), static_cast<BackEnd*>(machine));
    EXPECT_TRUE(Listed("Hardware connected: "));
    EXPECT_EQ(machine->GetHomedAxes(), 0);
    EXPECT_FALSE(RealState().TestModeBit(9));
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);

    // A program runs to its end on the connection made again.
    Tick([&] { return plc.GetCircuitState() == 6 || plc.GetCircuitState() == 8; }, 3.0);
    Tick([&] { return !frame->GetBackEnd()->IsBusy(); }, 5.0);
    qvtest::WriteFile(dir / "again.nc", "%\nG1 X7 F1200\nM30\n");
    ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8((dir / "again.nc").string())));
    Start();
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    EXPECT_NEAR(Physical(0), 7, 0.01);
}

namespace {

// A start-up macro that counts its runs on the real machine in #500.
class NetStartupMacro : public qvtest::NetFrameTest<> {
protected:
    void Open(bool everyRelease)
    {
        GetGeneralParams().StartupOnEsRel = everyRelease;
        const std::filesystem::path macros(Paths::GetMacroDir().utf8_string());
        std::filesystem::create_directories(macros);
        qvtest::WriteFile(macros / "Startup.txt", "%\n#500=#500+1\nM99\nSimulation\nM99\n");
        RealState().SetVar(500, 0);
        OpenFrame();
    }
    void PressAndRelease(bool everyRelease);
    bool RunsCounted(double n) { return Tick([&] { return RealState().GetVar(500) == n; }, 5.0); }
    void TearDown() override
    {
        GetGeneralParams().StartupOnEsRel = false;
        NetFrameTest::TearDown();
    }
};

} // namespace

// The first released state, then a press and a release of the e-stop; the
// runs counted after each.
void NetStartupMacro::PressAndRelease(bool everyRelease)
{
    Open(everyRelease);
    ASSERT_NE(frame->GetRealMachine(), nullptr);
    // The controller's first released state counts as a release.
    ASSERT_TRUE(RunsCounted(1));
    EXPECT_EQ(frame->IsStartupMacroDone(), !everyRelease);
    module->SetInputs(0); // the e-stop pressed
    ASSERT_TRUE(Tick([&] { return frame->GetStatusLogic().lastEstopState != 0; }, 3.0));
    module->SetInputs(1u << EstopBit); // and released
    ASSERT_TRUE(Tick([&] { return frame->GetStatusLogic().lastEstopState == 0; }, 3.0));
    if (everyRelease) {
        EXPECT_TRUE(RunsCounted(2));
    } else {
        Tick([] { return false; }, 0.5);
        EXPECT_EQ(RealState().GetVar(500), 1);
    }
}

TEST_F(NetStartupMacro, RunsOnceAtTheFirstRelease) { PressAndRelease(false); }

TEST_F(NetStartupMacro, RunsAtEveryReleaseWithItsSetting) { PressAndRelease(true); }

namespace {

// The hardware-problem question, recording whether the start-up banner
// (which stays on top) was still up when it came.
struct BannerPrompts : StartupPrompts {
    bool asked = false;
    bool bannerUp = false;
    HardwareAnswer AskHardwareProblem(wxWindow*) override
    {
        asked = true;
        // (a closed banner waits for its deletion hidden)
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* s = dynamic_cast<wxSplashScreen*>(w);
                s && !s->IsBeingDeleted() && !wxPendingDelete.Member(s) && s->IsShown())
                bannerUp = true;
        return HardwareAnswer::DemoMode;
    }
};

class NetNoAnswer : public qvtest::NetFrameTest<> {};

} // namespace

TEST_F(NetNoAnswer, TheBannerIsClosedBeforeTheHardwareProblemQuestion)
{
    // A stored controller that does not answer on a usable adapter.
    std::string text;
    StartEstopModule(text);
    if (!Ready())
        return;
    emulator.reset();
    CloseParameterFiles();
    qvtest::WriteFile(std::filesystem::path(Paths::GetParameterDir().utf8_string()) / "MappingTable.txt", text);
    OpenParameterFiles();
    GetGeneralParams().DemoMode = 2;
    defaultUsers.emplace();
    wxBitmap banner(64, 32);
    new wxSplashScreen(banner, wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_NO_TIMEOUT, 0, nullptr, wxID_ANY);
    wxTheApp->Yield(true);
    auto prompts = std::make_shared<BannerPrompts>();
    frame = new Quorvane2Frame;
    frame->SetStartupPrompts(prompts);
    frame->Show();
    frame->ShowStartupInfo();
    EXPECT_TRUE(prompts->asked);
    EXPECT_FALSE(prompts->bannerUp);
    EXPECT_TRUE(frame->IsDemoMode());
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* s = dynamic_cast<wxSplashScreen*>(w); s && !s->IsBeingDeleted() && !wxPendingDelete.Member(s))
            s->Destroy();
}
