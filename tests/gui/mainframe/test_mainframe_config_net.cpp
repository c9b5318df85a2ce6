// "Machine..." on the real machine against the module emulator: after Save
// the modules are opened again with the written mapping, every axis must be
// homed again, and a program still runs on the emulated axes.  The signal
// assignment dialog of the "Input/Output" page shows the emulated module's
// input live, its output test switches the emulated output and sets it back,
// an output pin moved and saved drives the new pin, output 27 is off after
// Save, and a muted module ends the live display within the driver's
// give-up time.
#include "gui/config/configdialog.h"
#include "gui/hardware/ioassigndialog.h"
#include "gui/machine/parafiledialog.h"
#include "gui/panels/messagelist.h"
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/paths.h"
#include "gui/operation/prgexecstate.h"
#include "machine/generalparams.h"
#include "machine/paraexport.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "realmachine/realmachine.h"
#include "io/iomapping.h"
#include "moduleemulator.h"
#include "tests/common/netframe.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/gui/machine/guitest.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace {

// The frame with the homing question of an unhomed start answered.
class NoHomingFrame : public Quorvane2Frame {
public:
    int homingAsked = 0;
    HomingAnswer AskHomingQuestion() override
    {
        ++homingAsked;
        return HomingAnswer::NoHoming;
    }
};

class ConfigNetFrame : public qvtest::OpenNetFrameTest<NoHomingFrame> {};

} // namespace

TEST_F(ConfigNetFrame, SaveReopensTheModulesAndRequiresHomingAgain)
{
    ASSERT_TRUE(frame);
    RealMachine* machine = frame->GetRealMachine();
    ASSERT_NE(machine, nullptr);
    ASSERT_FALSE(frame->IsDemoMode());
    const SafetyPlc& plc = machine->GetSafety();
    Tick([&] { return plc.GetCircuitState() == 6 || plc.GetCircuitState() == 8; }, 3.0);
    machine->SetHomedAxes(7);
    RealState().SetModalFlag(9, true);
    const std::filesystem::path mapping =
        std::filesystem::path(Paths::GetParameterDir().utf8_string()) / "MappingTable.txt";
    std::filesystem::remove(mapping);

    int shown = 0;
    frame->runConfigDialog = [&](ConfigDialog& d) {
        ++shown;
        d.SetMessageFn([](const wxString&, const wxString&, long, int) { return int(wxYES); });
        auto* rpm = d.Control<wxTextCtrl>("ID_TEXTCTRL14");
        rpm->SetValue("9000");
        rpm->MarkDirty();
        return int(wxID_OK);
    };
    wxCommandEvent e(wxEVT_MENU, Quorvane2Frame::ID_MENU_CONFIG_MACHINE);
    e.SetEventObject(frame);
    frame->ProcessWindowEvent(e);
    frame->runConfigDialog = nullptr;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    EXPECT_DOUBLE_EQ(GetGeneralParams().DefaultRPM, 9000);
    EXPECT_TRUE(std::filesystem::exists(mapping));
    EXPECT_EQ(machine->GetHomedAxes(), 0);
    EXPECT_FALSE(RealState().TestModeBit(9));
    EXPECT_EQ(frame->GetBackEnd(), static_cast<BackEnd*>(machine));

    // The modules opened again drive the emulated axes.
    Tick([&] { return plc.GetCircuitState() == 6 || plc.GetCircuitState() == 8; }, 3.0);
    Tick([&] { return !frame->GetBackEnd()->IsBusy(); }, 5.0);
    qvtest::WriteFile(dir / "after.nc", "%\nG1 X5 F1200\nM30\n");
    ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8((dir / "after.nc").string())));
    wxCommandEvent start(wxEVT_TOGGLEBUTTON, Quorvane2Frame::ID_START);
    frame->ProcessWindowEvent(start);
    EXPECT_TRUE(Tick([&] { return !frame->GetRunState().IsRunning(); }, 30));
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    // The start asked for the homing that the new configuration requires.
    EXPECT_EQ(frame->homingAsked, 1);
}

// "Import settings" with the I/O mapping (alone, and with the module
// addresses): the import closes the modules to take the mapping and opens
// them again; the machine must be connected again through them, its axes
// homed again, and a program still runs on the emulated axes.
TEST_F(ConfigNetFrame, AnImportOfTheMappingConnectsTheMachineAgain)
{
    ASSERT_TRUE(frame);
    RealMachine* machine = frame->GetRealMachine();
    ASSERT_NE(machine, nullptr);
    const SafetyPlc& plc = machine->GetSafety();
    struct Case {
        const char* what;
        int mask;
    };
    double x = 0;
    // The toolkit's own message boxes (the question about the module
    // addresses) are answered Yes without being shown.
    struct YesToBoxes : wxModalDialogHook {
        std::vector<std::string> asked;
        int Enter(wxDialog* d) override
        {
            if (auto* box = dynamic_cast<wxMessageDialogBase*>(d)) {
                asked.push_back(box->GetMessage().utf8_string());
                return wxID_YES;
            }
            return wxID_NONE;
        }
        void Exit(wxDialog*) override {}
    } boxes;
    boxes.Register();
    for (const Case& c : {Case{"mapping", PARA_IOMAPPING}, Case{"mapping and modules", PARA_IOMAPPING | PARA_MODULES}}) {
        SCOPED_TRACE(c.what);
        Tick([&] { return plc.GetCircuitState() == 6 || plc.GetCircuitState() == 8; }, 3.0);
        Tick([&] { return !frame->GetBackEnd()->IsBusy(); }, 5.0);
        const std::filesystem::path file = dir / "mapping.ini";
        ASSERT_TRUE(ExportParameters(wxString::FromUTF8(file.string()), c.mask));
        LastParaFilePath = wxString::FromUTF8(file.string());
        machine->SetHomedAxes(7);
        std::vector<wxString> titles;
        {
            auto answer = [&titles] {
                for (wxWindow* w : wxTopLevelWindows)
                    if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) {
                        titles.push_back(d->GetTitle());
                        d->EndModal(dynamic_cast<wxMessageDialogBase*>(d) ? wxID_YES : wxID_OK);
                        return;
                    }
            };
            gtest_machine::ModalScript script({[&] {
                                                   ParaFileDialog* d = gtest_machine::OpenModal<ParaFileDialog>();
                                                   ASSERT_NE(d, nullptr);
                                                   d->CheckFile();
                                                   EXPECT_EQ(d->GetMask(), c.mask);
                                                   d->EndModal(wxID_OK);
                                               },
                                               answer, answer, answer, answer});
            wxCommandEvent e(wxEVT_MENU, Quorvane2Frame::ID_MENU_IMPORT_SETTINGS);
            e.SetEventObject(frame);
            frame->ProcessWindowEvent(e);
        }
        // Only the question about the module addresses, when they come.
        EXPECT_EQ(titles.size(), 0u) << (titles.empty() ? wxString() : titles[0]);
        EXPECT_EQ(boxes.asked.size(), (c.mask & PARA_MODULES) ? 1u : 0u);
        boxes.asked.clear();
        EXPECT_EQ(frame->GetInputSuspendCount(), 0);
        machine = frame->GetRealMachine();
        ASSERT_NE(machine, nullptr);
        EXPECT_EQ(frame->GetBackEnd(), static_cast<BackEnd*>(machine));
        EXPECT_FALSE(frame->IsDemoMode());
        EXPECT_EQ(machine->GetHomedAxes(), 0);

        // The machine works through the modules opened again.
        EXPECT_TRUE(Tick([&] { return plc.GetCircuitState() == 6 || plc.GetCircuitState() == 8; }, 5.0))
            << plc.GetCircuitState();
        Tick([&] { return !frame->GetBackEnd()->IsBusy(); }, 5.0);
        x += 5;
        qvtest::WriteFile(dir / "after.nc", "%\nG90 G1 X" + std::to_string(int(x)) + " F1200\nM30\n");
        ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8((dir / "after.nc").string())));
        wxCommandEvent start(wxEVT_TOGGLEBUTTON, Quorvane2Frame::ID_START);
        frame->ProcessWindowEvent(start);
        EXPECT_TRUE(Tick([&] { return !frame->GetRunState().IsRunning(); }, 30));
        EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
        EXPECT_NEAR(RealState().GetMachinePosition()[0], x, 0.01);
    }
    boxes.Unregister();
}

namespace {

// Outputs 20 on pin 1 (bit 0) and 27 on pin 16 (bit 2) of the emulated
// CncVantu; its pins 14 (bit 1) and 17 (bit 3) are free outputs, pin 12
// (bit 2 of the inputs) a free input.
constexpr int kPin20 = 1, kBit20 = 0, kPin27 = 16, kBit27 = 2, kMovedPin = 14, kMovedBit = 1;
constexpr int kTestPin = 17, kTestBit = 3, kInputPin = 12, kInputBit = 2;

void MapOutputs(std::string& text)
{
    const std::string mapped =
        "NumOutputs=2\r\noutSignal_00=20\r\noutName_00=Vacuum\r\noutSigType_00=1\r\noutPin_00=" +
        std::to_string(kPin20) + "\r\noutSignal_01=27\r\noutName_01=homing completed\r\noutSigType_01=1\r\noutPin_01=" +
        std::to_string(kPin27);
    const size_t at = text.find("NumOutputs=0");
    if (at != std::string::npos)
        text.replace(at, std::string("NumOutputs=0").size(), mapped);
}

class ConfigNetOutputs : public qvtest::NetFrameTest<NoHomingFrame> {
protected:
    void SetUp() override
    {
        NetFrameTest::SetUp();
        if (!Ready())
            return;
        OpenFrame(&MapOutputs);
        if (!Ready() || !frame)
            return;
        machine = frame->GetRealMachine();
        ASSERT_NE(machine, nullptr);
        const SafetyPlc& plc = machine->GetSafety();
        Tick([&] { return plc.GetCircuitState() == 6 || plc.GetCircuitState() == 8; }, 3.0);
    }
    bool EmulatedBit(int bit) { return (module->Machine().OutputBits() >> bit) & 1u; }
    // Opens "Machine..." with `body` as the dialog's run.
    void RunConfig(const std::function<int(ConfigDialog&)>& body)
    {
        frame->runConfigDialog = [&](ConfigDialog& d) {
            d.SetMessageFn([](const wxString&, const wxString&, long, int) { return int(wxYES); });
            return body(d);
        };
        wxCommandEvent e(wxEVT_MENU, Quorvane2Frame::ID_MENU_CONFIG_MACHINE);
        e.SetEventObject(frame);
        frame->ProcessWindowEvent(e);
        frame->runConfigDialog = nullptr;
        EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    }
    static void TickDialog(IoAssignDialog& d)
    {
        wxTimer timer;
        wxTimerEvent ev(timer);
        d.OnTimer(ev);
    }
    static long FindRow(wxListCtrl* list, const wxString& text)
    {
        for (long r = 0; r < list->GetItemCount(); ++r)
            if (list->GetItemText(r, 0) == text)
                return r;
        return -1;
    }
    static void Press(ConfigDialog& d, int button)
    {
        wxCommandEvent ev(wxEVT_BUTTON, d.GetIoButton(button)->GetId());
        ev.SetEventObject(d.GetIoButton(button));
        d.GetIoButton(button)->GetEventHandler()->ProcessEvent(ev);
    }
    CncVantuModule pins; // the program's pin names and bits of the module
    RealMachine* machine = nullptr;
};

} // namespace

TEST_F(ConfigNetOutputs, LiveInputAndOutputTestOnTheEmulatedModule)
{
    ASSERT_TRUE(frame);
    bool inputShown = false, inputCleared = false, switched = false, offAfterRun = false;
    RunConfig([&](ConfigDialog& d) {
        // Add Input: the emulator's input shows live in the pin list.
        d.runAssignDialog = [&](IoAssignDialog& a) {
            a.Show();
            a.SelectModuleRow(0);
            const int row = a.GetPinList()->FindString(pins.GetPinName(kInputPin));
            EXPECT_NE(row, wxNOT_FOUND);
            if (row != wxNOT_FOUND) {
                module->SetInputs((1u << EstopBit) | (1u << kInputBit));
                inputShown = Tick(
                    [&] {
                        TickDialog(a);
                        return a.GetPinList()->IsChecked(row);
                    },
                    3.0);
                module->SetInputs(1u << EstopBit);
                inputCleared = Tick(
                    [&] {
                        TickDialog(a);
                        return !a.GetPinList()->IsChecked(row);
                    },
                    3.0);
            }
            a.Hide();
            return int(wxID_CANCEL);
        };
        Press(d, 1);
        // Add Output: the switch drives the emulated output at once; it is
        // off again when the run ends.
        d.runAssignDialog = [&](IoAssignDialog& a) {
            a.Show();
            a.SelectModuleRow(0);
            const int row = a.GetPinList()->FindString(pins.GetPinName(kTestPin));
            EXPECT_NE(row, wxNOT_FOUND);
            if (row != wxNOT_FOUND) {
                a.ClickPinBox(row);
                EXPECT_TRUE(a.GetPinList()->IsChecked(row));
                switched = Tick([&] { return EmulatedBit(kTestBit); }, 3.0);
                qvtest::SaveScreenshot(&a, "ioassign_output_emulator");
            }
            a.Hide();
            return int(wxID_CANCEL);
        };
        Press(d, 4);
        offAfterRun = Tick([&] { return !EmulatedBit(kTestBit); }, 3.0);
        return int(wxID_CANCEL);
    });
    EXPECT_TRUE(inputShown);
    EXPECT_TRUE(inputCleared);
    EXPECT_TRUE(switched);
    EXPECT_TRUE(offAfterRun);
    EXPECT_FALSE(EmulatedBit(kTestBit));
}

TEST_F(ConfigNetOutputs, AMovedOutputPinDrivesTheNewPinAndOutput27IsOffAfterSave)
{
    ASSERT_TRUE(frame);
    machine->SetOutput(27, true);
    ASSERT_TRUE(Tick([&] { return EmulatedBit(kBit27); }, 3.0));
    RunConfig([&](ConfigDialog& d) {
        const long row = FindRow(d.GetOutputList(), "O20");
        EXPECT_GE(row, 0);
        d.SelectOutputRow(row);
        d.runAssignDialog = [&](IoAssignDialog& a) {
            a.SelectModuleRow(0);
            a.HighlightPinRow(a.GetPinList()->FindString(pins.GetPinName(kMovedPin)));
            return int(wxID_OK);
        };
        Press(d, 3);
        return int(wxID_OK);
    });
    // ApplyConfiguration switched output 27 off on the controller.
    EXPECT_TRUE(Tick([&] { return !EmulatedBit(kBit27); }, 3.0));
    const SafetyPlc& plc = machine->GetSafety();
    Tick([&] { return plc.GetCircuitState() == 6 || plc.GetCircuitState() == 8; }, 3.0);
    OutputSignal* s = GetIoMapping().GetOutputSignal(20);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->pins[0].GetPinNumber(), kMovedPin);
    machine->SetOutput(20, true);
    EXPECT_TRUE(Tick([&] { return EmulatedBit(kMovedBit); }, 3.0));
    EXPECT_FALSE(EmulatedBit(kBit20));
    machine->SetOutput(20, false);
    EXPECT_TRUE(Tick([&] { return !EmulatedBit(kMovedBit); }, 3.0));
}

TEST_F(ConfigNetOutputs, AMutedModuleEndsTheLiveDisplayAndTheGuiWaitIsBounded)
{
    ASSERT_TRUE(frame);
    using Clock = std::chrono::steady_clock;
    double longest = 0, untilEnded = -1;
    int shown = 0;
    RunConfig([&](ConfigDialog& d) {
        d.runAssignDialog = [&](IoAssignDialog& a) {
            a.Show();
            a.tell = [&](const wxString&, const wxString&) { ++shown; };
            a.SelectModuleRow(0);
            const int row = a.GetPinList()->FindString(pins.GetPinName(kTestPin));
            EXPECT_NE(row, wxNOT_FOUND);
            module->SetMute(true);
            const auto muted = Clock::now();
            // The frame's timer goes on (its I/O poll fills the send window);
            // each switch and each tick of the dialog is timed.
            Tick(
                [&] {
                    const auto t0 = Clock::now();
                    if (row != wxNOT_FOUND)
                        a.ClickPinBox(row);
                    TickDialog(a);
                    longest = std::max(longest, std::chrono::duration<double>(Clock::now() - t0).count());
                    if (a.IsLiveDisplayEnded() && untilEnded < 0)
                        untilEnded = std::chrono::duration<double>(Clock::now() - muted).count();
                    return a.IsLiveDisplayEnded();
                },
                40.0);
            a.Hide();
            return int(wxID_CANCEL);
        };
        Press(d, 4);
        return int(wxID_CANCEL);
    });
    std::printf("muted module with the assignment dialog open: longest GUI wait %.2f s, live display ended "
                "%.2f s after the mute\n",
                longest, untilEnded);
    RecordProperty("longest_gui_wait_s", std::to_string(longest));
    RecordProperty("live_display_ended_s", std::to_string(untilEnded));
    EXPECT_GT(untilEnded, 0);
    EXPECT_EQ(shown, 1);
    // Bounded by the driver's give-up (its no-acknowledge doublings, about 11 s).
    EXPECT_LT(longest, 20.0);
    module->SetMute(false);
}

// The same import while the controller stops answering: the machine cannot
// be connected again through the modules opened again, and the window says
// so once.
TEST_F(ConfigNetFrame, AnImportOfTheMappingThatCannotConnectAgainSaysSoOnce)
{
    ASSERT_TRUE(frame);
    RealMachine* machine = frame->GetRealMachine();
    ASSERT_NE(machine, nullptr);
    const SafetyPlc& plc = machine->GetSafety();
    Tick([&] { return plc.GetCircuitState() == 6 || plc.GetCircuitState() == 8; }, 3.0);
    const std::filesystem::path file = dir / "mapping.ini";
    ASSERT_TRUE(ExportParameters(wxString::FromUTF8(file.string()), PARA_IOMAPPING));
    LastParaFilePath = wxString::FromUTF8(file.string());
    frame->GetMessageList()->Clear();
    {
        gtest_machine::ModalScript script({[&] {
            ParaFileDialog* d = gtest_machine::OpenModal<ParaFileDialog>();
            ASSERT_NE(d, nullptr);
            module->SetMute(true);
            d->EndModal(wxID_OK);
        }});
        wxCommandEvent e(wxEVT_MENU, Quorvane2Frame::ID_MENU_IMPORT_SETTINGS);
        e.SetEventObject(frame);
        frame->ProcessWindowEvent(e);
        EXPECT_TRUE(script.Done());
    }
    // The window goes on for a while; the failure is said once.
    Tick([] { return false; }, 3.0);
    const wxString said = Error_t(ERR_NETWORK).GetText();
    const std::vector<wxString> lines = frame->GetMessageList()->GetLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), said), 1) << said;
    EXPECT_FALSE(plc.IsConnected());
    module->SetMute(false);
}
