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
#include "driver/src/controllerport.h"
#include "driver/src/driverlog.h"
#include "gui/config/configdialog.h"
#include "gui/hardware/estoptestdialog.h"
#include "gui/hardware/ioassigndialog.h"
#include "gui/hardware/informedialog.h"
#include "gui/mainframe/startupconnection.h"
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
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr int kEstopBit = 1; // Lpt1 pin11 closed: the e-stop released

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
        prompts = std::make_shared<qvtest::ConnectingOperator>(*module, kEstopBit, "firstconnect");
        frame = new Quorvane2Frame;
        frame->SetStartupPrompts(prompts);
        frame->Show();
        frame->ShowStartupInfo();
    }
    // The controller on the network: a CncVantu whose e-stop (Lpt1 pin11,
    // input bit 1) is released, consuming 1000 positions a second.
    void StartController() { StartMainController("CncVantu Morlane", kEstopBit); }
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
        // Until the window has seen the end of the homing too: no program
        // starts while a manual action runs.
        Tick([&] { return !frame->GetBackEnd()->IsBusy() && frame->GetManualAction() == 0; }, 5.0);
        return homed;
    }
    bool WaitReady()
    {
        return Tick([&] { return frame->GetBackEnd()->GetEstopState() == BackEnd::estopReady; }, 5.0);
    }
    // What every run on the module begins with: connected, ready, homed, and
    // `program` loaded (written as `name` in the test folder).
    void ConnectHomeAndLoad(const std::string& name, const std::string& program)
    {
        ASSERT_TRUE(ConnectThroughTheHardwareMenu());
        ASSERT_TRUE(WaitReady()) << frame->GetEstopText();
        ASSERT_TRUE(Home());
        qvtest::WriteFile(dir / name, program);
        ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8((dir / name).string())));
    }
    std::shared_ptr<qvtest::ConnectingOperator> prompts;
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
    EXPECT_FALSE(Listed("slower than the program")) << "a good link kept the pace";
    qvtest::SaveScreenshot(frame, "firstconnect_after_run");
}

namespace {
// The module and its spindle output on pin 14; `inputs` mapping lines.
void WriteMapping(const std::string& inputs)
{
    CloseParameterFiles();
    qvtest::WriteFile(fs::path(Paths::GetParameterDir().utf8_string()) / "MappingTable.txt",
                      "moduleNum=1\r\nmoduleAdr_00=" + rmnet::MacText(rmnet::ModuleMac(1)) + "\r\n" + inputs +
                          "NumOutputs=1\r\noutSignal_00=3\r\noutName_00=spindle forward\r\n"
                          "outSigType_00=1\r\noutPin_00=14\r\noutSafetyLevel_00=0\r\n");
    OpenParameterFiles();
}
// A spare input of the operator's on the e-stop's standard pin 11.
const std::string kSpareOnPin11 = "NumInputs=1\r\ninSignal_00=100\r\ninName_00=spare\r\ninSigType_00=1\r\n"
                                  "inPin_00=11\r\ninInvert_00=0\r\n";
} // namespace

// A mapping that holds other pins but lost its e-stop's: the connection
// gives the e-stop its standard pin back and keeps the others.
TEST_F(FirstConnect, EachFixedSignalWithoutAPinGetsItsStandardPin)
{
    GeneralParams& gp = GetGeneralParams();
    gp.DemoMode = 2;
    gp.ControllerAdr = rmnet::MacText(rmnet::ModuleMac(1));
    WriteMapping("NumInputs=0\r\n");
    frame->GetMessageList()->Clear();
    ASSERT_TRUE(frame->ConnectHardware());
    IoMapping& io = GetIoMapping();
    ASSERT_TRUE(io.IsInputAssigned(1));
    EXPECT_EQ(io.GetInputSignal(1)->pin.GetPinNumber(), 11);
    EXPECT_TRUE(io.GetInputSignal(1)->invert);
    ASSERT_TRUE(io.IsOutputAssigned(3));
    EXPECT_EQ(io.GetOutputSignal(3)->pins[0].GetPinNumber(), 14);
    ParaFile mapping(ParaFile::FindReplace);
    ASSERT_TRUE(mapping.Open(Paths::GetParameterDir() + "/MappingTable.txt"));
    wxString v;
    ASSERT_TRUE(mapping.GetEntry("inPin_00", v));
    EXPECT_EQ(v, "11");
    EXPECT_FALSE(Listed("emergency stop input has no pin"));
    EXPECT_TRUE(WaitReady()) << frame->GetEstopText();
}

// A machine whose e-stop has no pin (its standard pin is the operator's
// spare input) stays in emergency stop and says where the pin is assigned;
// the way the message names gives it one: "Machine..." > Input/Output, Edit
// on the e-stop proposes its standard pin, Save, and the machine is ready.
TEST_F(FirstConnect, AnEstopWithoutAPinIsNamedInTheMessageListAndGetsItThere)
{
    GeneralParams& gp = GetGeneralParams();
    gp.DemoMode = 2;
    gp.ControllerAdr = rmnet::MacText(rmnet::ModuleMac(1));
    WriteMapping(kSpareOnPin11);
    frame->GetMessageList()->Clear();
    ASSERT_TRUE(frame->ConnectHardware());
    EXPECT_FALSE(GetIoMapping().IsInputAssigned(1));
    EXPECT_TRUE(Listed("The emergency stop input has no pin: the machine stays in emergency stop.\nAssign its pin "
                       "in \"Machine...\" > Input/Output."));
    Tick([&] { return false; }, 0.5);
    EXPECT_EQ(frame->GetBackEnd()->GetEstopState(), BackEnd::estopActive);

    std::vector<wxString> told;
    int assignShown = 0;
    wxString proposed;
    frame->runConfigDialog = [&](ConfigDialog& d) {
        d.SetMessageFn([&](const wxString& text, const wxString&, long, int) {
            told.push_back(text);
            return int(wxYES);
        });
        wxListCtrl* inputs = d.GetInputList();
        long row = -1;
        for (long r = 0; r < inputs->GetItemCount(); ++r)
            if (inputs->GetItemText(r, 0) == "I1")
                row = r;
        EXPECT_GE(row, 0);
        if (row < 0)
            return int(wxID_CANCEL);
        d.SelectInputRow(row);
        d.runAssignDialog = [&](IoAssignDialog& a) {
            ++assignShown;
            wxCheckListBox* pins = a.GetPinList();
            proposed = pins->GetSelection() >= 0 ? pins->GetString(pins->GetSelection()) : wxString();
            return int(wxID_OK);
        };
        wxCommandEvent edit(wxEVT_BUTTON, d.GetIoButton(0)->GetId());
        edit.SetEventObject(d.GetIoButton(0));
        d.GetIoButton(0)->GetEventHandler()->ProcessEvent(edit);
        return int(wxID_OK);
    };
    wxCommandEvent e(wxEVT_MENU, Quorvane2Frame::ID_MENU_CONFIG_MACHINE);
    e.SetEventObject(frame);
    frame->ProcessWindowEvent(e);
    frame->runConfigDialog = nullptr;
    for (const wxString& t : told)
        EXPECT_FALSE(t.Contains("hardwired")) << t;
    EXPECT_EQ(assignShown, 1);
    EXPECT_TRUE(proposed.Contains("11")) << proposed;
    IoMapping& io = GetIoMapping();
    ASSERT_TRUE(io.IsInputAssigned(1));
    EXPECT_EQ(io.GetInputSignal(1)->pin.GetPinNumber(), 11);
    EXPECT_TRUE(WaitReady()) << frame->GetEstopText();
}

// The Safety Test on an e-stop without a pin says so and passes no step
// (an e-stop without a pin reads as pressed).
TEST_F(FirstConnect, TheSafetyTestOfAnEstopWithoutAPinSaysSoAndPassesNoStep)
{
    CloseParameterFiles();
    qvtest::WriteFile(fs::path(Paths::GetParameterDir().utf8_string()) / "MappingTable.txt", kSpareOnPin11 +
                      "NumOutputs=0\r\n");
    OpenParameterFiles();
    prompts->cancelAfter = 40;
    wxCommandEvent e(wxEVT_MENU, Quorvane2Frame::ID_MENU_HARDWARE);
    e.SetEventObject(frame);
    frame->ProcessWindowEvent(e);
    EXPECT_GT(prompts->estopSteps, 40);
    EXPECT_FALSE(prompts->releaseAsked) << "the press step passed";
    EXPECT_EQ(prompts->lastRequest, EstopTestDialog::NoPinText());
    EXPECT_TRUE(frame->IsDemoMode());
}

// The link goes in the middle of a run (the emulator ends) and comes back
// (a new emulator with the same module): the notice stays while the link is
// lost, says what to do, and closes when the machine is connected again by
// itself; a program then runs on the new link.
TEST_F(FirstConnect, TheNoticeStaysWhileTheLinkIsLostAndTheMachineConnectsAgain)
{
    ASSERT_NO_FATAL_FAILURE(ConnectHomeAndLoad("long.nc", "%\nG1 X200 F600\nM30\n"));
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

// The link cut in the middle of a run (the controller answers nothing): the
// notice is shown as soon as the driver sees the link bad and the run stops
// then, not when the driver gives the link up; idle the back end reports
// the link bad as soon as the driver judges it so (the driver's time to its
// judgement: tests/driver, LinkWatch).  The times are printed.
TEST_F(FirstConnect, ALinkLostDuringARunIsShownAndStopsTheRunAsSoonAsItIsSeen)
{
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };
    ASSERT_NO_FATAL_FAILURE(ConnectHomeAndLoad("long.nc", "%\nG1 X200 F600\nM30\n"));
    Start();
    ASSERT_TRUE(Tick([&] { return Physical(0) > 2; }, 10));

    module->SetMute(true);
    const auto cut = Clock::now();
    ASSERT_TRUE(Tick([&] { return frame->GetConnectionNotice() != nullptr; }, 30));
    const double shown = seconds(cut);
    ASSERT_TRUE(RunToEnd(30));
    const double stopped = seconds(cut);
    printf("link lost during a run: notice after %.2f s, run stopped after %.2f s\n", shown, stopped);
    // The driver judges a link with motion in flight bad after some 1.8 s
    // of silence and gives it up after some 11 s.  A time-out that fires
    // late (a loaded machine held the driver up) starts the judgement anew,
    // so the bounds leave room for that and still tell the two apart.
    EXPECT_LT(shown, 6.0);
    EXPECT_LT(stopped, 6.5);
    EXPECT_TRUE(Listed("network communication error"));

    // Back, connected again by itself; then cut while idle.
    module->SetMute(false);
    ASSERT_TRUE(Tick([&] { return frame->GetConnectionNotice() == nullptr; }, 20));
    ASSERT_TRUE(WaitReady()) << frame->GetEstopText();
    Tick([] { return false; }, 0.5);
    uint32_t main = 0;
    {
        auto lock = GetIoMapping().Lock();
        ASSERT_NE(GetIoMapping().GetMainModule(), nullptr);
        main = GetIoMapping().GetMainModule()->GetHandle();
    }
    ControllerPort& port = GetDriverPort();
    module->SetMute(true);
    const auto idleCut = Clock::now();
    // Idle, the back end reports the link bad as soon as the driver judges
    // it so, not at the next I/O poll.
    int ticks = 0;
    bool judged = false, reported = true;
    double longest = 0;
    auto last = Clock::now();
    ASSERT_TRUE(Tick(
        [&] {
            longest = std::max(longest, seconds(last));
            last = Clock::now();
            ++ticks;
            if (port.IsConnectionBad(main)) {
                judged = true;
                reported = reported && frame->GetBackEnd()->IsConnectionBad();
            }
            return frame->GetConnectionNotice() != nullptr;
        },
        30));
    const double idle = seconds(idleCut);
    printf("link lost while idle: notice after %.2f s (%d ticks, the longest %.2f s)\n", idle, ticks - 1, longest);
    EXPECT_LT(idle, 3.0);
    if (judged) {
        EXPECT_TRUE(reported) << "the back end waited for the next I/O poll";
    }
}

// A controller that moves in real time holds a full buffer, and the run
// waits for room in it when the link is cut: the run stops as soon as the
// link is seen bad, not when the driver gives the link up (after its 26th
// time-out, some eleven seconds later).  The time is printed.
TEST_F(FirstConnect, ARunWaitingForRoomInTheControllersBufferStopsWhenTheLinkIsSeenBad)
{
    using Clock = std::chrono::steady_clock;
    ASSERT_NO_FATAL_FAILURE(ConnectHomeAndLoad("long.nc", "%\nG1 X300 F600\nM30\n"));
    module->SetConsumeRate(200); // real time
    Start();
    // Long enough for the program to fill the controller's buffer.
    ASSERT_TRUE(Tick([&] { return Physical(0) > 30; }, 10));

    const uint32_t givenUp = StatusGet(DriverStatusBlock(), SW_CONN_LOST);
    module->SetMute(true);
    const auto cut = Clock::now();
    ASSERT_TRUE(Tick([&] { return frame->GetConnectionNotice() != nullptr; }, 30));
    ASSERT_TRUE(RunToEnd(30));
    printf("link lost while the run waits for room: run stopped after %.2f s\n",
           std::chrono::duration<double>(Clock::now() - cut).count());
    EXPECT_EQ(StatusGet(DriverStatusBlock(), SW_CONN_LOST), givenUp)
        << "the run went on until the driver gave the link up";
    EXPECT_TRUE(Listed("network communication error"));
}

// The machine connected again by itself after a lost link ends the
// connection as any other: the tower light is sent to the controller again
// and the "homed" output (27) goes off with the homing.  The controller
// comes back switched off and on (a new emulator, its outputs all off).
TEST_F(FirstConnect, TheAutomaticReconnectSendsTheTowerLightAndSwitchesHomedOff)
{
    GeneralParams& gp = GetGeneralParams();
    gp.DemoMode = 2;
    gp.ControllerAdr = rmnet::MacText(rmnet::ModuleMac(1));
    // The lights 24..26 on pins 1, 14, 16 (bits 0..2), "homed" on pin 17 (bit 3).
    CloseParameterFiles();
    std::string text = "moduleNum=1\r\nmoduleAdr_00=" + rmnet::MacText(rmnet::ModuleMac(1)) +
                       "\r\nNumInputs=1\r\ninSignal_00=1\r\ninName_00=estop\r\ninSigType_00=1\r\ninPin_00=11\r\n"
                       "inInvert_00=1\r\nNumOutputs=4\r\n";
    const int pins[4] = {1, 14, 16, 17};
    for (int i = 0; i < 4; ++i)
        text += "outSignal_0" + std::to_string(i) + "=" + std::to_string(24 + i) + "\r\noutName_0" +
                std::to_string(i) + "=out\r\noutSigType_0" + std::to_string(i) + "=1\r\noutPin_0" +
                std::to_string(i) + "=" + std::to_string(pins[i]) + "\r\n";
    qvtest::WriteFile(fs::path(Paths::GetParameterDir().utf8_string()) / "MappingTable.txt", text);
    OpenParameterFiles();
    ASSERT_TRUE(frame->ConnectHardware());
    ASSERT_TRUE(WaitReady()) << frame->GetEstopText();
    ASSERT_TRUE(Home());
    auto outputs = [&] { return module ? module->Machine().OutputBits() : 0u; };
    ASSERT_TRUE(Tick([&] { return (outputs() & 0x8) != 0 && (outputs() & 0x7) != 0; }, 3)) << outputs();
    const uint32_t light = outputs() & 0x7;
    ASSERT_TRUE(frame->GetBackEnd()->GetOutput(27));

    emulator.reset(); // switched off
    module = nullptr;
    ASSERT_TRUE(Tick([&] { return frame->GetConnectionNotice() != nullptr; }, 30));
    ASSERT_TRUE(Tick([&] { return frame->GetBackEnd()->GetEstopState() == BackEnd::estopDisconnected; }, 20));
    frame->GetMessageList()->Clear();
    StartController(); // and on again
    ASSERT_TRUE(Tick([&] { return frame->GetConnectionNotice() == nullptr; }, 15)) << "the notice stays";
    EXPECT_TRUE(Listed("Hardware connected: "));
    ASSERT_TRUE(WaitReady()) << frame->GetEstopText();
    EXPECT_TRUE(Tick([&] { return (outputs() & 0x7) == light; }, 3)) << "the tower light: " << outputs();
    EXPECT_FALSE(frame->GetBackEnd()->GetOutput(27));
    EXPECT_FALSE(RealState().TestModeBit(9));
    EXPECT_EQ(outputs() & 0x8, 0u);
}

// The configured address answers, but as a module the program does not
// know: the connection says what answered, not that nothing did.
TEST_F(FirstConnect, AnAddressAnsweringAsAnUnknownKindIsNamed)
{
    emulator.reset();
    emu::ModuleConfig other;
    other.mac = rmnet::ModuleMac(1);
    other.product = "Strangeware X1";
    other.software = "Sw V2.00";
    other.record = false;
    std::string error;
    emulator = rmnet::StartEmulator(other, error);
    ASSERT_NE(emulator, nullptr) << error;
    module = &emulator->Module(0);
    GeneralParams& gp = GetGeneralParams();
    gp.DemoMode = 2;
    gp.ControllerAdr = rmnet::MacText(rmnet::ModuleMac(1));
    WriteMapping("NumInputs=0\r\n");
    frame->GetMessageList()->Clear();
    EXPECT_FALSE(frame->ConnectHardware());
    EXPECT_EQ(prompts->problemsAsked, 1);
    EXPECT_TRUE(Listed("answered as \"Strangeware X1\" Hw V1.10 Sw V2.00")) << frame->GetMessageList()->GetLines().size();
    EXPECT_FALSE(Listed("No controller answered"));
    EXPECT_TRUE(frame->IsDemoMode());
}

// A slow, lossy link (60 % of the frames lost each way) during a run on a
// controller that moves in real time: once the stream falls behind the
// program's pace the message list says so, once, with what to do.
TEST_F(FirstConnect, AStreamFallingBehindIsToldOnceWithWhatToDo)
{
    ASSERT_NO_FATAL_FAILURE(ConnectHomeAndLoad("slow.nc", "%\nG1 X80 F1200\nG1 X0\nG1 X80\nM30\n"));
    module->SetConsumeRate(200); // real time
    frame->GetMessageList()->Clear();
    Start();
    ASSERT_TRUE(Tick([&] { return Physical(0) > 1; }, 10));
    EXPECT_FALSE(Listed("slower than the program"));
    module->SetLoss(0.6);
    const wxString told = "The link to the controller is slower than the program";
    EXPECT_TRUE(Tick([&] { return Listed(told); }, 20));
    RunToEnd(60);
    int times = 0;
    for (const wxString& l : frame->GetMessageList()->GetLines())
        times += l.Contains(told) ? 1 : 0;
    EXPECT_EQ(times, 1);
    EXPECT_TRUE(Listed("Check the network cable"));
    if (HasFailure())
        for (const wxString& l : frame->GetMessageList()->GetLines())
            printf("listed: %s\n", static_cast<const char*>(l.utf8_str()));
}

