// A new user's first connection to a controller, as in the program: a first
// start without hardware (demo mode), "Hardware..." with a scan, the module
// connected, the Safety Test passed at the emulated e-stop button; then the
// machine is ready (the e-stop has its standard pin), is homed, runs a small
// program to its end, and the coordinates follow the emulated module.
// Then the link goes while a program runs and comes back: the notice stays
// while the link is lost and closes when the machine is connected again.
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/paths.h"
#include "gui/hardware/estoptestdialog.h"
#include "gui/hardware/hardwaredialog.h"
#include "gui/hardware/informedialog.h"
#include "gui/mainframe/startupprompts.h"
#include "gui/operation/prgexecstate.h"
#include "gui/panels/messagelist.h"
#include "io/iomapping.h"
#include "machine/generalparams.h"
#include "moduleemulator.h"
#include "motion/backend.h"
#include "realmachine/realmachine.h"
#include "tests/common/netframe.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/gui/machine/guitest.h"
#include "tests/realmachine/netsetup.h"
#include "tests/realmachine/rmtest.h"

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/tglbtn.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kReleased = 1u << 1; // Lpt1 pin11 closed: the e-stop released

// The operator at the hardware selection: the first module found is
// connected and saved; at the Safety Test the e-stop button is pressed and
// released on the emulated module.
class OperatorPrompts : public StartupPrompts {
public:
    explicit OperatorPrompts(emu::EmulatedModule& module) : m_module(module) {}
    int dialogs = 0;
    int estopSteps = 0;
    wxString requestText;
    bool requestFits = false;

    void RunHardwareDialog(wxWindow* parent) override
    {
        ++dialogs;
        struct Dialog : public HardwareDialog {
            using HardwareDialog::HardwareDialog;
            void PauseBetweenSteps() override {}
        } dialog(parent);
        wxListBox* found = dialog.GetDetectedList();
        if (found->GetCount() == 0 || !dialog.Lists().detected[0].hasRecord) {
            ADD_FAILURE() << "no module found";
            return;
        }
        found->SetSelection(0);
        wxCommandEvent select(wxEVT_LISTBOX, found->GetId());
        select.SetInt(0);
        dialog.OnDetectedSelected(select);
        wxCommandEvent click(wxEVT_BUTTON);
        dialog.OnConnect(click);
        wxTimer hand;
        hand.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { Operate(dialog); });
        hand.Start(20);
        gtest_machine::ModalScript watchdog({});
        dialog.ShowAndApply();
        hand.Stop();
        EXPECT_FALSE(watchdog.TimedOut());
    }

private:
    void Operate(HardwareDialog& dialog)
    {
        if (dialog.IsModal()) {
            qvtest::SaveScreenshot(&dialog, "firstconnect_hardware_dialog");
            dialog.EndModal(wxID_OK);
            return;
        }
        for (wxWindow* w : wxTopLevelWindows) {
            auto* test = dynamic_cast<EstopTestDialog*>(w);
            if (!test || !test->IsModal())
                continue;
            if (estopSteps++ == 0) {
                // The whole request is shown.
                wxStaticText* line = test->GetRequestLine();
                requestText = line->GetLabel();
                requestFits = line->GetSize().x >= line->GetBestSize().x &&
                              test->GetClientSize().x >= line->GetBestSize().x;
                qvtest::SaveScreenshot(test, "firstconnect_safety_test");
            }
            m_module.SetInputs(test->IsExpectingPress() ? 0 : kReleased);
        }
    }
    emu::EmulatedModule& m_module;
};

class FirstConnect : public qvtest::NetFrameTest<> {
protected:
    void SetUp() override
    {
        NetFrameTest::SetUp();
        if (!Ready())
            return;
        StartController();
        if (!Ready())
            return;
        // A first start: no controller configured, an empty mapping.
        GeneralParams& gp = GetGeneralParams();
        gp.DemoMode = 1;
        gp.ControllerAdr.clear();
        CloseParameterFiles();
        qvtest::WriteFile(fs::path(Paths::GetParameterDir().utf8_string()) / "MappingTable.txt",
                          "NumInputs=0\r\nNumOutputs=0\r\n");
        OpenParameterFiles();
        GetIoMapping().ClearModules();
        defaultUsers.emplace();
        prompts = std::make_shared<OperatorPrompts>(*module);
        frame = new Quorvane2Frame;
        frame->SetStartupPrompts(prompts);
        frame->Show();
        frame->ShowStartupInfo();
    }
    // The controller on the network: a CncVantu whose e-stop (Lpt1 pin11,
    // input bit 1) is released, consuming 1000 positions a second.
    void StartController()
    {
        emu::ModuleConfig main;
        main.mac = rmnet::ModuleMac(1);
        main.product = "CncVantu Morlane";
        main.software = "Sw V1.42";
        main.consumeRate = 1000;
        main.record = false;
        std::string error;
        emulator = rmnet::StartEmulator(main, error);
        ASSERT_NE(emulator, nullptr) << error;
        module = &emulator->Module(0);
        module->SetInputs(kReleased);
        module->Machine().SetEstopInput(1, true);
    }
    void Start()
    {
        wxCommandEvent e(wxEVT_TOGGLEBUTTON, Quorvane2Frame::ID_START);
        frame->ProcessWindowEvent(e);
    }
    bool RunToEnd(double seconds = 30)
    {
        return Tick([&] { return !frame->GetRunState().IsRunning(); }, seconds);
    }
    // "Hardware...", scan, connect, Safety Test; true when the frame drives
    // the real machine afterwards.
    bool ConnectThroughTheHardwareMenu()
    {
        wxCommandEvent e(wxEVT_MENU, Quorvane2Frame::ID_MENU_HARDWARE);
        e.SetEventObject(frame);
        frame->ProcessWindowEvent(e);
        return !frame->IsDemoMode() && frame->GetRealMachine() &&
               frame->GetBackEnd() == static_cast<BackEnd*>(frame->GetRealMachine());
    }
    // Homes every axis through the window; true when all three are homed.
    bool Home()
    {
        frame->StartHoming(-1);
        const bool homed = Tick([&] { return frame->GetRealMachine()->GetHomedAxes() == 7; }, 10.0);
        Tick([&] { return !frame->GetBackEnd()->IsBusy(); }, 5.0);
        return homed;
    }
    bool WaitReady()
    {
        return Tick([&] { return frame->GetBackEnd()->GetEstopState() == BackEnd::estopReady; }, 5.0);
    }
    std::shared_ptr<OperatorPrompts> prompts;
};

} // namespace

TEST_F(FirstConnect, AFirstConnectionGivesAMachineThatHomesAndRunsAProgram)
{
    ASSERT_TRUE(frame->IsDemoMode());
    ASSERT_TRUE(Listed("Program runs in DEMO MODE"));
    ASSERT_TRUE(ConnectThroughTheHardwareMenu());
    EXPECT_EQ(prompts->dialogs, 1);
    EXPECT_GE(prompts->estopSteps, 2);
    EXPECT_TRUE(Listed("Hardware connected: "));
    EXPECT_FALSE(Listed("Program runs in DEMO MODE")) << "the demo mode has ended";
    // The Safety Test shows its whole request.
    EXPECT_EQ(prompts->requestText, "Please PRESS the emergency stop button at the machine");
    EXPECT_TRUE(prompts->requestFits);

    // The e-stop has its standard pin, in memory and in the mapping file.
    IoMapping& io = GetIoMapping();
    ASSERT_TRUE(io.IsInputAssigned(1));
    EXPECT_EQ(io.GetInputSignal(1)->pin.GetPinNumber(), 11);
    EXPECT_TRUE(io.GetInputSignal(1)->invert);
    ParaFile mapping(ParaFile::FindReplace);
    ASSERT_TRUE(mapping.Open(Paths::GetParameterDir() + "/MappingTable.txt"));
    wxString v;
    ASSERT_TRUE(mapping.GetEntry("NumInputs", v));
    EXPECT_EQ(v, "1");
    ASSERT_TRUE(mapping.GetEntry("inSignal_00", v));
    EXPECT_EQ(v, "1");
    ASSERT_TRUE(mapping.GetEntry("inPin_00", v));
    EXPECT_EQ(v, "11");
    EXPECT_FALSE(Listed("emergency stop input has no pin"));

    // Ready, homed, a program to its end.
    ASSERT_TRUE(WaitReady()) << frame->GetEstopText();
    ASSERT_TRUE(Home());
    qvtest::WriteFile(dir / "first.nc", "%\nG1 X15 Y8 F1500\nG1 Z-3\nG0 X2\nM30\n");
    ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8((dir / "first.nc").string())));
    Start();
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    EXPECT_NEAR(Physical(0), 2, 0.01);
    EXPECT_NEAR(Physical(1), 8, 0.01);
    EXPECT_NEAR(Physical(2), -3, 0.01);
    frame->Timer1Tick();
    EXPECT_EQ(frame->GetPositionText(0)->GetValue(), "2.000");
    EXPECT_EQ(frame->GetPositionText(1)->GetValue(), "8.000");
    qvtest::SaveScreenshot(frame, "firstconnect_after_run");
}

// A machine whose e-stop has no pin (its mapping holds other pins, so it
// is no first connection) stays in emergency stop and says where the pin is
// assigned.
TEST_F(FirstConnect, AnEstopWithoutAPinIsNamedInTheMessageList)
{
    GeneralParams& gp = GetGeneralParams();
    gp.DemoMode = 2;
    gp.ControllerAdr = rmnet::MacText(rmnet::ModuleMac(1));
    CloseParameterFiles();
    qvtest::WriteFile(fs::path(Paths::GetParameterDir().utf8_string()) / "MappingTable.txt",
                      "moduleNum=1\r\nmoduleAdr_00=" + rmnet::MacText(rmnet::ModuleMac(1)) +
                          "\r\nNumInputs=0\r\nNumOutputs=1\r\noutSignal_00=3\r\noutName_00=spindle forward\r\n"
                          "outSigType_00=1\r\noutPin_00=14\r\noutSafetyLevel_00=0\r\n");
    OpenParameterFiles();
    frame->GetMessageList()->Clear();
    ASSERT_TRUE(frame->ConnectHardware());
    EXPECT_FALSE(GetIoMapping().IsInputAssigned(1));
    EXPECT_TRUE(Listed("The emergency stop input has no pin: the machine stays in emergency stop.\nAssign its pin "
                       "in \"Machine...\" > Input/Output."));
    Tick([&] { return false; }, 0.5);
    EXPECT_EQ(frame->GetBackEnd()->GetEstopState(), BackEnd::estopActive);
}

// The link goes in the middle of a run (the emulator ends) and comes back
// (a new emulator with the same module): the notice stays while the link is
// lost, says what to do, and closes when the machine is connected again by
// itself; a program then runs on the new link.
TEST_F(FirstConnect, TheNoticeStaysWhileTheLinkIsLostAndTheMachineConnectsAgain)
{
    ASSERT_TRUE(ConnectThroughTheHardwareMenu());
    ASSERT_TRUE(WaitReady()) << frame->GetEstopText();
    ASSERT_TRUE(Home());
    qvtest::WriteFile(dir / "long.nc", "%\nG1 X200 F600\nM30\n");
    ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8((dir / "long.nc").string())));
    Start();
    ASSERT_TRUE(Tick([&] { return Physical(0) > 2; }, 10));

    emulator.reset(); // the controller goes away
    module = nullptr;
    // The driver reports the link bad after its repeats have gone
    // unanswered for a while (about ten seconds).
    ASSERT_TRUE(Tick([&] { return frame->GetConnectionNotice() != nullptr; }, 30));
    InformeDialog* notice = frame->GetConnectionNotice();
    bool saysWhatToDo = false;
    wxWindowList pending(notice->GetChildren());
    while (!pending.empty()) {
        wxWindow* w = pending.front();
        pending.pop_front();
        if (auto* text = dynamic_cast<wxStaticText*>(w))
            saysWhatToDo = saysWhatToDo || text->GetLabel().Contains("network cable");
        for (wxWindow* c : w->GetChildren())
            pending.push_back(c);
    }
    EXPECT_TRUE(saysWhatToDo);
    qvtest::SaveScreenshot(notice, "firstconnect_connection_problem");
    // The program gives up; the notice stays while the link is down.
    ASSERT_TRUE(RunToEnd(20));
    ASSERT_TRUE(Tick([&] { return frame->GetBackEnd()->GetEstopState() == BackEnd::estopDisconnected; }, 10));
    Tick([] { return false; }, 1.0);
    EXPECT_NE(frame->GetConnectionNotice(), nullptr) << "the notice closed while the link is still lost";
    EXPECT_TRUE(frame->GetBackEnd()->IsConnectionBad());

    // The controller is back: the machine connects again by itself.
    frame->GetMessageList()->Clear();
    StartController();
    ASSERT_TRUE(Tick([&] { return frame->GetConnectionNotice() == nullptr; }, 15)) << "the notice stays";
    EXPECT_TRUE(Listed("Hardware connected: "));
    ASSERT_TRUE(WaitReady()) << frame->GetEstopText();
    // The controller may have lost its position: homed again.
    EXPECT_EQ(frame->GetRealMachine()->GetHomedAxes(), 0);
    ASSERT_TRUE(Home());
    qvtest::WriteFile(dir / "after.nc", "%\nG1 X4 Y3 F1500\nM30\n");
    ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8((dir / "after.nc").string())));
    Start();
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    EXPECT_NEAR(Physical(0), 4, 0.01);
    EXPECT_NEAR(Physical(1), 3, 0.01);
}
