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
#include "tests/realmachine/netsetup.h"
#include "tests/realmachine/rmtest.h"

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

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kEstopPin = 10, kEstopBit = 0;

double Mm(int32_t counts) { return counts / rmtest::kCounts; }

int AnswerOk(const wxString&, const wxString&, long) { return wxOK; }

class NetFrame : public ::testing::Test {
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
        MachineParams& mp = GetMachineParams();
        for (int n = 0; n < 9; ++n) {
            mp.Axis[n].MinPosition = -500;
            mp.Axis[n].MaxPosition = 500;
        }
        mp.ClampAxes();
        RealState().ResetTransformations();
        RealState().SetModeWord(0);
        RealState().SetCurrOffsetFromFile(0);
        SetMessageBoxHandler(&AnswerOk);

        std::string err, text;
        emulator = rmnet::StartEstopModule(kEstopPin, kEstopBit, text, err);
        ASSERT_NE(emulator, nullptr) << err;
        module = &emulator->Module(0);
        // The program's own mapping file, as the start-up reads it.
        CloseParameterFiles();
        qvtest::WriteFile(fs::path(Paths::GetParameterDir().utf8_string()) / "MappingTable.txt", text);
        OpenParameterFiles();

        frame = new Quorvane2Frame;
        frame->Show();
        frame->ShowStartupInfo();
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
        SetMessageBoxHandler(nullptr);
        SetCurrentState(nullptr);
        rmtest::ResetMachine();
    }
    // The 40 ms timer until `done` or the time is up.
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
    bool RunToEnd(double seconds = 30)
    {
        return Tick([&] { return !frame->GetRunState().IsRunning(); }, seconds);
    }
    double Physical(int channel) { return Mm(module->Machine().PhysicalPosition(channel)); }
    bool Listed(const wxString& part)
    {
        for (const wxString& l : frame->GetMessageList()->GetLines())
            if (l.Contains(part))
                return true;
        return false;
    }
    void Start()
    {
        wxCommandEvent e(wxEVT_TOGGLEBUTTON, Quorvane2Frame::ID_START);
        frame->ProcessWindowEvent(e);
    }

    qvtest::TempDir dir{false};
    std::unique_ptr<emu::ModuleEmulator> emulator;
    emu::EmulatedModule* module = nullptr;
    Quorvane2Frame* frame = nullptr;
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
