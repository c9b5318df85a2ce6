// The signal assignment dialog and the "Input/Output" page under the test's
// X server, driven through their handlers, with a CncVantu main module and
// an I/O extension in the mapping and a recording controller port: the
// three modes, the live input states, the output switch set back at the
// end of a run, the range fields, the latency warning, the page's buttons
// and selection rules, and Cancel of the configuration dialog putting the
// assignments back (in memory, in "MappingTable.txt" and in an export).
#include "gui/config/axisoptionsdialog.h"
#include "gui/config/configdialog.h"
#include "gui/hardware/ioassigndialog.h"
#include "tests/common/screenshot.h"
#include "tests/gui/machine/guitest.h"

#include "config/configfiles.h"
#include "config/paths.h"
#include "driver/src/controllerport.h"
#include "io/iomapping.h"
#include "io/modbus.h"
#include "machine/paraexport.h"
#include "motion/machinestate.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>
#include <fstream>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// The modules get these values as their handle, and SwitchPort tells the modules apart by them.
// Both are non-zero, because handle 0 stands for a module that is not open.
constexpr uint32_t kMain = 0x21, kExt = 0x22;

// The addresses differ in the last byte alone: Mac(1) is the main module, Mac(2) the extension.
// The value is cut to eight bits, so two numbers that are 256 apart would give the same address.
MacAddress Mac(int last)
{
    uint8_t b[6] = {0x00, 0x0A, 0x35, 0x00, 0x41, uint8_t(last)};
    return MacAddress(b);
}

// Takes the output commands of the main module and refuses those of every
// other; the link of a module can be declared lost.
class SwitchPort : public ControllerPort {
public:
    // One accepted output command. `bit` is the position in the module's output word, as
    // OutputBit() gives it, not the pin number.
    struct Switch {
        uint32_t module;
        int bit, state;
    };
    // Accepted commands in the order they came. A refused command leaves no entry, so the size
    // counts real switchings and the last entry shows how an output was left.
    std::vector<Switch> switches;
    // Handle of the module whose link counts as broken; 0 means that no link is lost. A test sets
    // it in the middle of a dialog run, and the next Tick() sees the change.
    uint32_t lost = 0;

    // The return value is what the dialog acts on: false makes it untick the clicked box again,
    // true keeps the tick and has the output restored at the end of the run.
    bool UBufOutput(uint32_t m, uint8_t bit, uint8_t state) override
    {
        if (m != kMain)
            return false;
        switches.push_back({m, bit, state});
        return true;
    }
    // The test for 0 is needed because `lost` is 0 by default: without it a module that is not
    // open would compare equal and be reported as broken.
    bool IsConnectionBad(uint32_t m) override { return m != 0 && m == lost; }
    // From here on the port gives fixed answers and records nothing. Success is reported for
    // closing a module, for SetOutputs and for SetPwm, so switching through UBufOutput is the one
    // thing a test can observe.
    bool CloseModule(uint32_t) override { return true; }
    bool GetModuleInfo(uint32_t, ModuleDescription*) override { return false; }
    bool Sync(uint32_t, bool) override { return false; }
    bool SendNop(uint32_t) override { return false; }
    bool GetActualPosition(uint32_t, int32_t*, int, int32_t*) override { return false; }
    bool GetBufferStatus(uint32_t, int*, int*) override { return false; }
    // The main module is connected while its link is not lost.
    bool GetInputs(uint32_t m, uint32_t* word) override
    {
        *word = 0;
        // The word handed back stays 0 even when the module answers. Input states therefore come
        // from the tests, which call SetInputWord() on the module itself; this return value tells
        // whether the module can be reached.
        return m == kMain && m != lost;
    }
    bool GetError(uint32_t, DriverError*) override { return false; }
    bool SendPosition(uint32_t, const int32_t*, int, int32_t*, int*) override { return false; }
    bool SetAxisPosition(uint32_t, int, int32_t) override { return false; }
    bool SetAcceleration(uint32_t, double, double, double, double, double) override { return false; }
    bool SetVelocity(uint32_t, double) override { return false; }
    int VelocityToRaw(uint32_t, double) override { return 0; }
    bool SendCommand5(uint32_t) override { return false; }
    bool ClearBuffer(uint32_t) override { return false; }
    bool SetFeedOverride(uint32_t, double) override { return false; }
    bool FeedOverrideZero(uint32_t) override { return false; }
    bool FeedOverrideFull(uint32_t) override { return false; }
    bool SetSpindleOverride(uint32_t, double) override { return false; }
    bool SetOutputs(uint32_t, uint16_t, int32_t*, bool) override { return true; }
    bool SetOutputSync(uint32_t, uint8_t, bool, int32_t*, bool) override { return false; }
    bool SetPwm(uint32_t, double, int32_t*, bool, double) override { return true; }
    bool SendMapping(uint32_t, const uint8_t*, int) override { return false; }
    bool SetPar(uint32_t, uint16_t, const int32_t*, int) override { return false; }
    bool GetPar(uint32_t, uint16_t, int32_t*, int) override { return false; }
    bool UpdateDisplay(uint32_t, uint16_t, const uint8_t*, int) override { return false; }
};

// Reads in binary mode, so line ends stay as they are on disk and two results can be compared byte
// for byte. A file that cannot be opened gives an empty string, which then fails the caller's
// comparison.
std::string ReadAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// "key=value" lines of a parameter file.
std::map<std::string, std::string> Entries(const fs::path& p)
{
    // Lines without '=' are dropped, and a key that occurs twice keeps its last value. The map
    // sorts by key text, so "outSignal_10" comes before "outSignal_2".
    std::map<std::string, std::string> out;
    std::istringstream in(ReadAll(p));
    std::string line;
    while (std::getline(in, line)) {
        // getline() cuts at '\n' only. With CRLF line ends the value would stay "20\r" and never
        // equal "20".
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The first '=' separates key and value, so further ones remain part of the value.
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

// The pins of output `signal` as a mapping file or an export lists them.
std::vector<std::string> FilePins(const fs::path& p, int signal)
{
    // Signal and pin are stored under two keys that share a suffix. With outSignal_3=20 and
    // outPin_3=41, asking for signal 20 finds the first key, takes "3" from behind the ten
    // characters of "outSignal_" and looks up outPin_3, giving "41". A signal without a matching
    // pin key adds nothing, and the order is that of the key texts.
    std::vector<std::string> pins;
    const auto e = Entries(p);
    for (const auto& [key, value] : e)
        if (key.rfind("outSignal_", 0) == 0 && value == std::to_string(signal)) {
            const auto pin = e.find("outPin_" + key.substr(10));
            if (pin != e.end())
                pins.push_back(pin->second);
        }
    return pins;
}

// Takes a key that contains "Signal_" but does not begin with "out" as one of an input. Without
// the second condition an output with the same number would be counted as well.
bool FileHasInput(const fs::path& p, int signal)
{
    for (const auto& [key, value] : Entries(p))
        if (key.find("Signal_") != std::string::npos && key.rfind("out", 0) != 0 && value == std::to_string(signal))
            return true;
    return false;
}

// Runs one modal run of the dialog: shown while `step` acts on it.
int RunShown(IoAssignDialog& d, const std::function<int(IoAssignDialog&)>& step)
{
    // Stands in for the modal loop: no events are waited for, `step` calls the dialog's handlers
    // directly and its return value becomes the modal result. The dialog is visible meanwhile,
    // which the IsShown() checks and the screenshots need.
    d.Show();
    const int r = step(d);
    d.Hide();
    return r;
}

// Calls the timer handler at once instead of waiting for it, so a test decides exactly when the
// boxes are refreshed. The local timer is never started; it exists because a wxTimerEvent is built
// from a timer.
void Tick(IoAssignDialog& d)
{
    wxTimer timer;
    wxTimerEvent ev(timer);
    d.OnTimer(ev);
}

// Each test starts with two open modules, the main one from pin 0 and the extension from pin 40,
// and with output 20 on pin 41. A pin's global number is the first pin plus its number in the
// module, so "InOut Pin5" of the extension is 45. Mapping, Modbus and parameters are global
// objects, hence the resetting both before and after a test.
class IoAssignTest : public ::testing::Test {
protected:
    // The parameter files live in a folder of this test's own: in the
    // shared user folder another test program running beside it (or a
    // second run of this one) rewrites "MappingTable.txt" between a write
    // and its check.
    qvtest::TempDir home{true};

    void SetUp() override
    {
        gtest_machine::OpenConfiguration();
        GetGeneralParams().DemoMode = 2; // real hardware configured
        IoMapping& io = GetIoMapping();
        // Modules and signals are emptied first, so that nothing left in the shared mapping can
        // hold a pin or a signal number the test needs.
        io.ClearModules();
        io.InitSignals();
        io.SetControllerPort(&port);
        main = new CncVantuModule;
        main->address = Mac(1);
        main->displayText = "CncVantu main";
        main->SetFirstPin(0);
        // The handle is set by hand, as no real connection is opened; with a value other than 0
        // the dialog treats the module as open and lists its pins.
        main->handle = kMain;
        ext = new FerrixModule;
        ext->address = Mac(2);
        ext->displayText = "NetFerrix1 ext";
        ext->SetFirstPin(40);
        ext->handle = kExt;
        io.AddModule(main);
        io.AddModule(ext);
        // Pin 41 is pin 1 of the extension (40 + 1). The tests find this output as row "O20" with
        // the text "InOut Pin1".
        ASSERT_TRUE(io.AssignOutputPin(20, 41, "Vacuum"));
        GetModbus().Clear();
        GetMachineParams().AxisSetIndex = 0;
        // Rebuilds the axis configuration from axis set 0, so it matches the AxisSetIndex just set
        // and not whatever ran before.
        int ch[NumChannels];
        GetAxisSetChannels(ch, 0, 0);
        GetAxisConfig().Build(ch);
        SetCurrentState(&RealState());
    }
    void TearDown() override
    {
        IoMapping& io = GetIoMapping();
        // All handles go back to 0, the mark of a module that is not open, before the modules are
        // taken out of the mapping.
        for (IoModule* m = io.GetMainModule(); m; m = io.GetNextModule(m))
            m->handle = 0;
        io.ClearModules();
        io.InitSignals();
        // The port is a member of the fixture and dies with it, while the mapping lives on.
        // Without this reset the mapping would keep a pointer to a destroyed object.
        io.SetControllerPort(nullptr);
        GetModbus().Clear();
        GetModbus().SetDisplayHex(true);
        gtest_machine::CloseConfiguration();
    }
    fs::path ParamDir() const { return fs::path(Paths::GetParameterDir().utf8_string()); }
    IoAssignDialog* NewDialog()
    {
        // The dialog has no parent, so each test has to call Destroy() on it. Its notices go to
        // `told` as "caption: text" instead of opening a message box that would wait for a user.
        auto* d = new IoAssignDialog(nullptr);
        d->tell = [this](const wxString& text, const wxString& caption) { told.push_back(caption + ": " + text); };
        return d;
    }

    SwitchPort port;
    CncVantuModule* main = nullptr;
    FerrixModule* ext = nullptr;
    // Notices of every dialog made by NewDialog() in this test. They add up over several dialogs,
    // so a test that counts them per case clears the list first.
    std::vector<wxString> told;
};

// The configuration dialog with its message boxes answered.
class TestConfig : public ConfigDialog {
public:
    TestConfig() : ConfigDialog(nullptr, wxID_ANY)
    {
        // A yes/no question is answered with Yes, any other box with OK, and both are recorded as
        // "caption: text". The tests compare the beginning of that text, so they check the caption
        // along with the message.
        SetMessageFn([this](const wxString& text, const wxString& caption, long style, int) {
            messages.push_back(caption + ": " + text);
            return (style & wxYES_NO) ? int(wxYES) : int(wxOK);
        });
    }
    std::vector<wxString> messages;
    // Sends the click through the button's event handler, from where it travels up to the dialog.
    // This also works on a disabled button, so tests check IsEnabled() separately. Buttons 0, 1
    // and 2 are Edit, Add and Remove for inputs; 3, 4, 5 and 6 are Edit, Add, Duplicate and Remove
    // for outputs.
    void Press(int button)
    {
        wxCommandEvent ev(wxEVT_BUTTON, GetIoButton(button)->GetId());
        ev.SetEventObject(GetIoButton(button));
        GetIoButton(button)->GetEventHandler()->ProcessEvent(ev);
    }
    // `nth` counts from 0 among the rows that show this signal, and the result is -1 if there are
    // too few. The count goes down only on a match, because && skips its right side otherwise:
    // with nth = 1 the first match compares 1 with 0 and leaves 0, the second one compares 0 with
    // 0 and is returned.
    long FindRow(wxListCtrl* list, const wxString& signal, int nth = 0)
    {
        for (long r = 0; r < list->GetItemCount(); ++r)
            if (list->GetItemText(r, 0) == signal && nth-- == 0)
                return r;
        return -1;
    }
};

} // namespace

TEST_F(IoAssignTest, NewInputAlwaysRowLiveStatesAndTheModulePin)
{
    IoAssignDialog* d = NewDialog();
    // The replacement for the modal call sees the dialog after AddInput() has filled it and before
    // the results are read back. The same dialog is used for several runs by setting another
    // function.
    d->runModal = [&](IoAssignDialog& dlg) {
        return RunShown(dlg, [&](IoAssignDialog& x) {
            EXPECT_EQ(x.GetTitle(), "Add new input signal");
            EXPECT_TRUE(x.GetSignalField()->IsEnabled());
            EXPECT_FALSE(x.GetEstopBox()->IsShown());
            wxListBox* modules = x.GetModuleList();
            EXPECT_EQ(modules->GetCount(), 2u);
            EXPECT_EQ(modules->GetSelection(), wxNOT_FOUND);
            // Choosing the module fills the pin list; until then no module row is selected.
            x.SelectModuleRow(0);
            wxCheckListBox* pins = x.GetPinList();
            EXPECT_EQ(pins->GetString(0), "always off");
            EXPECT_EQ(x.GetPinHeader()->GetLabel(), "Pin");
            // An input of the module shows as it goes on and off.
            const int row = pins->FindString("Lpt1 pin12");
            const int bit = main->InputBit(12);
            EXPECT_NE(row, wxNOT_FOUND);
            EXPECT_GE(bit, 0);
            // The lambda returns an int, so ASSERT_ macros, which return nothing, cannot be used
            // in it. EXPECT_ reports the failure and this return keeps an invalid row or a
            // negative shift count from being used.
            if (row == wxNOT_FOUND || bit < 0)
                return int(wxID_CANCEL);
            // Sets just the bit that belongs to pin 12. The boxes do not follow by themselves;
            // they change with the next Tick().
            main->SetInputWord(1u << bit);
            Tick(x);
            EXPECT_TRUE(pins->IsChecked(row));
            EXPECT_FALSE(pins->IsChecked(0));
            main->SetInputWord(0);
            Tick(x);
            EXPECT_FALSE(pins->IsChecked(row));
            // "active Low" turns the always row into "always on", checked.
            x.GetActiveLowBox()->SetValue(true);
            wxCommandEvent ev;
            // SetValue() sends no event, so the handler has to be called by hand. It renames the
            // first row at once, while the tick marks change with the next Tick().
            x.OnActiveLowChanged(ev);
            EXPECT_EQ(pins->GetString(0), "always on");
            Tick(x);
            EXPECT_TRUE(pins->IsChecked(0));
            // The input word is still 0 here. With "active Low" a low input counts as on, so this
            // box is ticked although nothing has been switched.
            EXPECT_TRUE(pins->IsChecked(row));
            // A click on a box only tells what the boxes show.
            x.ClickPinBox(row);
            EXPECT_EQ(told.size(), 1u);
            Tick(x);
            EXPECT_TRUE(pins->IsChecked(row));
            qvtest::SaveScreenshot(&x, "ioassign_input");
            x.HighlightPinRow(0);
            return int(wxID_OK);
        });
    };
    int signal = 100;
    IoPin pin;
    wxString description = "";
    bool activeLow = false;
    // Choosing the first row of the main module gives a module pin that is not in use. Together
    // with activeLow this describes an input that is permanently on.
    ASSERT_TRUE(d->AddInput(true, signal, pin, description, activeLow));
    EXPECT_EQ(signal, 100);
    EXPECT_TRUE(pin.IsModulePin());
    EXPECT_FALSE(pin.IsUsed());
    EXPECT_TRUE(activeLow);

    // The extension's always row is the unassigned pin as well; a pin of it
    // is its global number.
    for (int choose : {0, 5}) {
        d->runModal = [&](IoAssignDialog& dlg) {
            return RunShown(dlg, [&](IoAssignDialog& x) {
                x.SelectModuleRow(1);
                if (choose == 0)
                    x.HighlightPinRow(0);
                else
                    x.HighlightPinRow(x.GetPinList()->FindString("InOut Pin5"));
                return int(wxID_OK);
            });
        };
        // Starts from an empty pin again, since the pin goes in as well as out and the run before
        // has written to it.
        pin = IoPin();
        ASSERT_TRUE(d->AddInput(true, signal, pin, description, activeLow));
        EXPECT_EQ(pin.GetPinNumber(), choose == 0 ? 0 : 45);
    }
    // OK without a module row counts as Cancel.
    d->runModal = [&](IoAssignDialog& dlg) {
        return RunShown(dlg, [&](IoAssignDialog& x) {
            x.GetModuleList()->SetSelection(wxNOT_FOUND);
            wxCommandEvent ev;
            // Clearing the list selection by code sends no event either; the handler tells the
            // dialog that no module is chosen any more.
            x.OnModuleSelected(ev);
            return int(wxID_OK);
        });
    };
    signal = 123;
    pin = IoPin(IoPin::KindModule, 7, 0, 0, 0);
    // The modal result was OK, yet the call returns false and leaves its reference arguments
    // alone: signal 123 and pin 7 are preset to values a write would disturb.
    EXPECT_FALSE(d->AddInput(true, signal, pin, description, activeLow));
    EXPECT_EQ(signal, 123);
    EXPECT_EQ(pin.GetPinNumber(), 7);
    d->Destroy();
}

TEST_F(IoAssignTest, EstopInputAndTheLatencyWarning)
{
    IoAssignDialog* d = NewDialog();
    d->runModal = [&](IoAssignDialog& dlg) {
        return RunShown(dlg, [&](IoAssignDialog& x) {
            EXPECT_EQ(x.GetTitle(), "Assign input pin");
            EXPECT_FALSE(x.GetModuleList()->IsEnabled());
            EXPECT_FALSE(x.GetPinList()->IsEnabled());
            EXPECT_FALSE(x.GetSignalField()->IsEnabled());
            EXPECT_EQ(x.GetModuleList()->GetSelection(), 0);
            EXPECT_EQ(x.GetPinList()->GetCount(), 1u);
            EXPECT_EQ(x.GetPinList()->GetString(0), "Lpt1 pin11");
            return int(wxID_CANCEL);
        });
    };
    // Input 1 arrives with its pin 11. The dialog locks module, pin and signal number and lists
    // this one pin, without the "always" row in front of it.
    int signal = 1;
    IoPin pin(IoPin::KindModule, 11, 0, 0, 0);
    wxString description = "emergency stop";
    bool activeLow = true;
    EXPECT_FALSE(d->AddInput(false, signal, pin, description, activeLow));
    d->Destroy();

    // The register adds a third module row, so row 0 is the main module, row 1 the extension and
    // row 2 the Modbus device.
    GetModbus().AddRegister(5, "Sensor", 3, "Level", 100, false, false);
    struct Case {
        int signal;
        int row;
        bool warned;
    } cases[] = {{31, 0, false}, {31, 1, true}, {31, 2, true}, {9, 1, true}, {100, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "input " << c.signal << " row " << c.row);
        told.clear();
        IoAssignDialog* a = NewDialog();
        a->runModal = [&](IoAssignDialog& dlg) {
            return RunShown(dlg, [&](IoAssignDialog& x) {
                // The warning comes as soon as the row is selected, so it is counted even though
                // the run ends with Cancel.
                x.SelectModuleRow(c.row);
                return int(wxID_CANCEL);
            });
        };
        int s = c.signal;
        IoPin p;
        wxString text;
        bool low = false;
        // The first argument selects between adding a new input and assigning a pin to an existing
        // one; here the numbers from 100 up are the new ones.
        a->AddInput(c.signal >= 100, s, p, text, low);
        EXPECT_EQ(told.size(), c.warned ? 1u : 0u);
        a->Destroy();
    }
}

TEST_F(IoAssignTest, OutputSwitchIsSetBackAndARefusedOneUnticks)
{
    IoAssignDialog* d = NewDialog();
    d->runModal = [&](IoAssignDialog& dlg) {
        return RunShown(dlg, [&](IoAssignDialog& x) {
            EXPECT_EQ(x.GetTitle(), "Add new output signal");
            EXPECT_FALSE(x.GetActiveLowBox()->IsEnabled());
            EXPECT_TRUE(x.GetEstopBox()->IsShown());
            EXPECT_TRUE(x.GetEstopBox()->GetValue()); // safety level 0
            // The extension refuses the switch: its box goes back.
            x.SelectModuleRow(1);
            const int extRow = x.GetPinList()->FindString("InOut Pin2");
            EXPECT_NE(extRow, wxNOT_FOUND);
            if (extRow != wxNOT_FOUND) {
                // SwitchPort returns false for the extension. The box, the output word and the
                // count of switched outputs must then look as if there had been no click.
                x.ClickPinBox(extRow);
                EXPECT_FALSE(x.GetPinList()->IsChecked(extRow));
            }
            EXPECT_EQ(ext->GetOutputWord(), 0u);
            EXPECT_EQ(x.GetSwitchedCount(), 0);
            // The main module switches at once.
            x.SelectModuleRow(0);
            wxCheckListBox* pins = x.GetPinList();
            // OutputBit() turns the pin into its position in the output word. That position, not
            // the pin number, appears in the recorded command.
            const int bit = main->OutputBit(1);
            const int row = pins->FindString(main->GetPinName(1));
            EXPECT_GE(bit, 0);
            EXPECT_NE(row, wxNOT_FOUND);
            if (bit < 0 || row == wxNOT_FOUND)
                return int(wxID_CANCEL);
            x.ClickPinBox(row);
            EXPECT_TRUE(pins->IsChecked(row));
            EXPECT_TRUE(main->GetOutputWord() & (1u << bit));
            // The refused click on the extension was not recorded, so the first entry belongs to
            // the main module.
            EXPECT_EQ(port.switches.size(), 1u);
            if (!port.switches.empty()) {
                EXPECT_EQ(port.switches[0].bit, bit);
                EXPECT_EQ(port.switches[0].state, 1);
            }
            // Counts the outputs that still have to be set back: 0 after the refused click, 1 now,
            // and 0 again once the run is over.
            EXPECT_EQ(x.GetSwitchedCount(), 1);
            // The clicked pin became the chosen one.
            EXPECT_EQ(x.GetChosenPinNumber(), 1);
            qvtest::SaveScreenshot(&x, "ioassign_output");
            return int(wxID_OK);
        });
    };
    int signal = GetIoMapping().FindFreeOutput();
    IoPin pin;
    wxString description = "Lamp";
    ASSERT_TRUE(d->AddOutput(true, signal, pin, description, 0));
    // Nothing of the switching is handed back; the output is off again.
    EXPECT_EQ(pin.GetPinNumber(), 1);
    EXPECT_EQ(main->GetOutputWord(), 0u);
    // Ending the run sends a second command with state 0, on OK just as on Cancel. The size is
    // asserted because the next line reads entry 1.
    ASSERT_EQ(port.switches.size(), 2u);
    EXPECT_EQ(port.switches[1].state, 0);
    EXPECT_EQ(d->GetSwitchedCount(), 0);

    // Another pin of a fixed output: the number cannot change.
    d->runModal = [&](IoAssignDialog& dlg) {
        return RunShown(dlg, [&](IoAssignDialog& x) {
            EXPECT_FALSE(x.GetSignalField()->IsEnabled());
            EXPECT_FALSE(x.GetEstopBox()->GetValue()); // safety level 3
            return int(wxID_CANCEL);
        });
    };
    // The call is again one for adding, but output 27 has a fixed meaning, so only its pin can be
    // chosen. The last argument, the safety level, decides the e-stop box: 0 ticks it, 3 does not.
    signal = 27;
    EXPECT_FALSE(d->AddOutput(true, signal, pin, description, 3));
    d->Destroy();
}

TEST_F(IoAssignTest, ModbusRowsRangeFieldsAndTheRegisterSelection)
{
    Modbus& modbus = GetModbus();
    // The row texts checked below are hexadecimal: device 10 shows as #0A and register 16 as
    // #0010. The setting is global, so the test sets it itself.
    modbus.SetDisplayHex(true);
    ModbusRegister* level = modbus.AddRegister(10, "Sensor", 16, "Level", 100, false, false);
    modbus.AddRegister(10, "Sensor", 17, "Flow", 100, false, false);
    // The sixth argument marks a register that is written. "Valve" is therefore missing where an
    // input is chosen, and the register list has two rows.
    modbus.AddRegister(10, "Sensor", 32, "Valve", 100, true, false);
    IoAssignDialog* d = NewDialog();
    // Analogue presets.
    d->SetRange(false, 5, 6, 7, 8);
    EXPECT_EQ(d->GetTypeChoice()->GetSelection(), 0);
    const char* digital[4] = {"0.0", "1.0", "0", "1"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d->GetRangeField(i)->GetValue(), digital[i]);
        EXPECT_FALSE(d->GetRangeField(i)->IsEnabled());
    }
    d->SetRange(true, -10, 10, 0, 4095);
    EXPECT_EQ(d->GetTypeChoice()->GetSelection(), 1);
    // The field order is lowest value, highest value, lowest register value, highest register
    // value; GetRange() returns them in the same order.
    const char* analog[4] = {"-10.0", "10.0", "0", "4095"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(d->GetRangeField(i)->GetValue(), analog[i]);
        EXPECT_TRUE(d->GetRangeField(i)->IsEnabled());
    }
    // Polarity has no meaning for an analogue signal, so the box is cleared and disabled.
    EXPECT_FALSE(d->GetActiveLowBox()->GetValue());
    EXPECT_FALSE(d->GetActiveLowBox()->IsEnabled());

    // An input on a register: digital, then analogue and back keeps the
    // polarity and shows the stored range again.
    d->runModal = [&](IoAssignDialog& dlg) {
        return RunShown(dlg, [&](IoAssignDialog& x) {
            EXPECT_EQ(x.GetModuleList()->GetString(2), "MODBUS: Sensor #0A");
            // The dialog opens on the pin that was passed in: device 10 is row 2 behind the two
            // modules, register 17 the second register row, and bit 4 pin row 4.
            EXPECT_EQ(x.GetModuleList()->GetSelection(), 2);
            EXPECT_EQ(x.GetPinHeader()->GetLabel(), "Bit");
            EXPECT_EQ(x.GetRegisterList()->GetCount(), 2u);
            EXPECT_EQ(x.GetRegisterList()->GetString(0), "#0010 Level");
            EXPECT_EQ(x.GetRegisterList()->GetSelection(), 1);
            EXPECT_EQ(x.GetPinList()->GetSelection(), 4);
            EXPECT_TRUE(x.GetActiveLowBox()->GetValue());
            x.GetTypeChoice()->SetSelection(1);
            wxCommandEvent ev;
            x.OnTypeChanged(ev);
            // The range set before the run was kept while the type was digital, and appears again
            // when the type changes to analogue.
            EXPECT_EQ(x.GetRangeField(1)->GetValue(), "10.0");
            EXPECT_FALSE(x.GetActiveLowBox()->GetValue());
            x.GetTypeChoice()->SetSelection(0);
            x.OnTypeChanged(ev);
            // Changing to analogue cleared the polarity box, changing back ticks it again: the
            // dialog remembers the state it had as digital.
            EXPECT_TRUE(x.GetActiveLowBox()->GetValue());
            x.GetTypeChoice()->SetSelection(1);
            x.OnTypeChanged(ev);
            EXPECT_EQ(x.GetRangeField(3)->GetValue(), "4095");
            // Row 0 is register 16 and pin row 2 is its bit 2. Together with the new end value
            // 1000 these are the results expected after the run.
            x.GetRangeField(3)->ChangeValue("1000");
            x.SelectRegisterRow(0);
            x.HighlightPinRow(2);
            return int(wxID_OK);
        });
    };
    // Stores an analogue range and then switches the type to digital, so that the run opens as
    // digital with a range waiting behind it. This has to be done before AddInput() starts the
    // run.
    d->SetRange(true, -10, 10, 0, 4095);
    d->GetTypeChoice()->SetSelection(0);
    {
        wxCommandEvent ev;
        d->OnTypeChanged(ev);
    }
    int signal = 100;
    // For a Modbus pin the arguments after the kind are an unused pin number, the device address,
    // the register and the bit: here device 10, register 17, bit 4.
    IoPin pin(IoPin::KindModbus, 0, 10, 17, 4);
    wxString description = "level";
    bool activeLow = true;
    ASSERT_TRUE(d->AddInput(true, signal, pin, description, activeLow));
    EXPECT_TRUE(pin.IsModbusRegister());
    EXPECT_EQ(pin.GetRegister(), 16);
    EXPECT_EQ(pin.GetBit(), 2);
    EXPECT_TRUE(d->IsAnalog());
    double a, b;
    int c, e;
    d->GetRange(a, b, c, e);
    EXPECT_DOUBLE_EQ(a, -10);
    EXPECT_EQ(e, 1000);
    d->Destroy();

    // A Modbus row without a register hands back no pin, in both modes.
    for (bool output : {false, true}) {
        SCOPED_TRACE(output ? "output" : "input");
        // The new device gets a register of the wrong direction for the mode, a read register for
        // the output and a written one for the input. So the device is listed, but its register
        // list is empty.
        modbus.AddRegister(11, "Empty", 1, output ? "In" : "Out", 100, output ? false : true, false);
        IoAssignDialog* r = NewDialog();
        r->runModal = [&](IoAssignDialog& dlg) {
            return RunShown(dlg, [&](IoAssignDialog& x) {
                // Device 11 was added last and is the last module row.
                x.SelectModuleRow(int(x.GetModuleList()->GetCount()) - 1);
                EXPECT_EQ(x.GetRegisterList()->GetCount(), 0u);
                return int(wxID_OK);
            });
        };
        int s = 101;
        // Preset to a real pin, so that IsUsed() being false proves that the pin was cleared and
        // not just left alone. Unlike OK without a module row, this run returns true.
        IoPin p(IoPin::KindModule, 7, 0, 0, 0);
        wxString text;
        bool low = false;
        ASSERT_TRUE(output ? r->AddOutput(true, s, p, text, 0) : r->AddInput(true, s, p, text, low));
        EXPECT_FALSE(p.IsUsed());
        r->Destroy();
        // Removes the device, because the second pass adds its own with the same address, and the
        // register selection below expects a single device in the list.
        modbus.RemoveDevice(modbus.FindDevice(11));
    }

    // Register selection: only the devices, only read registers.
    IoAssignDialog* sel = NewDialog();
    sel->runModal = [&](IoAssignDialog& dlg) {
        return RunShown(dlg, [&](IoAssignDialog& x) {
            EXPECT_EQ(x.GetTitle(), "Select MODBUS register");
            EXPECT_EQ(x.GetModuleList()->GetCount(), 1u);
            EXPECT_EQ(x.GetModuleList()->GetSelection(), 0);
            EXPECT_FALSE(x.GetPinList()->IsEnabled());
            EXPECT_FALSE(x.GetSignalField()->IsEnabled());
            EXPECT_EQ(x.GetRegisterList()->GetSelection(), 0);
            qvtest::SaveScreenshot(&x, "ioassign_register");
            x.SelectRegisterRow(1);
            return int(wxID_OK);
        });
    };
    // The register passed in is the one selected on opening, so "Level" gives row 0. Row 1 then
    // hands back register 17 through the same pointer.
    ModbusRegister* reg = level;
    ASSERT_TRUE(sel->SelectModbusRegister(reg));
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->GetAddress(), 17);
    sel->Destroy();
}

TEST_F(IoAssignTest, ALostModuleEndsTheLiveDisplay)
{
    IoAssignDialog* d = NewDialog();
    d->runModal = [&](IoAssignDialog& dlg) {
        return RunShown(dlg, [&](IoAssignDialog& x) {
            x.SelectModuleRow(0);
            // All input bits are on, so the first real pin behind the "always" row is ticked
            // whatever its bit is.
            main->SetInputWord(~0u);
            Tick(x);
            EXPECT_TRUE(x.GetPinList()->IsChecked(1));
            // The next tick finds the link broken: it gives one notice, clears the boxes and ends
            // the live display. The input word still has all bits set, so a later tick that read
            // it would tick the box again.
            port.lost = kMain;
            Tick(x);
            EXPECT_TRUE(x.IsLiveDisplayEnded());
            EXPECT_EQ(told.size(), 1u);
            EXPECT_FALSE(x.GetPinList()->IsChecked(1));
            Tick(x);
            EXPECT_EQ(told.size(), 1u);
            EXPECT_FALSE(x.GetPinList()->IsChecked(1));
            return int(wxID_CANCEL);
        });
    };
    int signal = 100;
    IoPin pin;
    wxString text;
    bool low = false;
    EXPECT_FALSE(d->AddInput(true, signal, pin, text, low));
    d->Destroy();

    // A module that is not open offers no pins and says so.
    ext->handle = 0;
    IoAssignDialog* c = NewDialog();
    c->runModal = [&](IoAssignDialog& dlg) {
        return RunShown(dlg, [&](IoAssignDialog& x) {
            x.SelectModuleRow(1);
            EXPECT_EQ(x.GetPinList()->GetCount(), 0u);
            EXPECT_TRUE(x.GetHint()->GetLabel().Contains("not connected"));
            return int(wxID_CANCEL);
        });
    };
    EXPECT_FALSE(c->AddInput(true, signal, pin, text, low));
    c->Destroy();
}

TEST_F(IoAssignTest, PageButtonsAndSelection)
{
    TestConfig d;
    // Page 4, the fifth one, holds the input and output lists.
    d.GetNotebook()->SetSelection(4);
    wxListCtrl* inputs = d.GetInputList();
    wxListCtrl* outputs = d.GetOutputList();
    // Two modules: the "Module" column is there.
    EXPECT_EQ(inputs->GetColumnCount(), 5);
    EXPECT_EQ(outputs->GetColumnCount(), 4);
    // Every button that acts on a row is disabled while none is selected; the Add buttons 1 and 4
    // are left out because they need no row.
    for (int b : {0, 2, 3, 5, 6})
        EXPECT_FALSE(d.GetIoButton(b)->IsEnabled()) << b;
    const long o20 = d.FindRow(outputs, "O20");
    ASSERT_GE(o20, 0);
    EXPECT_EQ(outputs->GetItemText(o20, 1), "InOut Pin1");
    EXPECT_EQ(outputs->GetItemText(o20, 3), "#2");
    const long i1 = d.FindRow(inputs, "I1");
    ASSERT_GE(i1, 0);
    EXPECT_EQ(inputs->GetItemText(i1, 2), "-");

    // Input 1 with its pin: Edit, no Remove; Edit shows the hardwired
    // notice only.
    ASSERT_TRUE(GetIoMapping().AssignInputPin(1, 11, true, "emergency stop"));
    d.SelectInputRow(i1);
    EXPECT_TRUE(d.GetIoButton(0)->IsEnabled());
    EXPECT_FALSE(d.GetIoButton(2)->IsEnabled());
    d.Press(0);
    ASSERT_EQ(d.messages.size(), 1u);
    EXPECT_TRUE(d.messages[0].StartsWith("Edit Input: For safety reasons"));
    EXPECT_FALSE(d.IsModified());
    // Without a pin Edit gives it one: the assignment proposes the
    // controller's e-stop pin (the module and pin lists stay fixed).
    GetIoMapping().ReleaseInput(1);
    ASSERT_FALSE(GetIoMapping().IsInputAssigned(1));
    int shown = 0;
    d.runAssignDialog = [&](IoAssignDialog& dlg) {
        return RunShown(dlg, [&](IoAssignDialog& x) {
            ++shown;
            EXPECT_FALSE(x.GetPinList()->IsEnabled());
            return int(wxID_OK);
        });
    };
    d.SelectInputRow(d.FindRow(inputs, "I1"));
    d.Press(0);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(d.messages.size(), 1u) << d.messages.back();
    ASSERT_TRUE(GetIoMapping().IsInputAssigned(1));
    // Nothing was chosen in the dialog, so pin 11 and the inversion are the values it proposed.
    EXPECT_EQ(GetIoMapping().GetInputSignal(1)->pin.GetPinNumber(), 11);
    EXPECT_TRUE(GetIoMapping().GetInputSignal(1)->invert);

    // Add input: a number that exists is refused, the dialog opens again.
    int runs = 0;
    d.runAssignDialog = [&](IoAssignDialog& dlg) {
        return RunShown(dlg, [&](IoAssignDialog& x) {
            ++runs;
            // The first run enters the number that is taken, the second a free one. The count
            // reaches 2 only if the page opens the dialog again after the refusal.
            x.GetSignalField()->ChangeValue(runs == 1 ? "100" : "105");
            x.SelectModuleRow(1);
            x.HighlightPinRow(x.GetPinList()->FindString("Input Pin3"));
            x.GetDescriptionField()->ChangeValue("door");
            return int(wxID_OK);
        });
    };
    // Input 100 has no pin, so the refusal rests on the number alone. It must exist before the Add
    // button is pressed.
    ASSERT_TRUE(GetIoMapping().AssignInput(100, IoPin(), false, "taken"));
    d.Press(1);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(d.messages.back().StartsWith("Add Input: Input signal with same number already exists"));
    InputSignal* s105 = GetIoMapping().GetInputSignal(105);
    ASSERT_NE(s105, nullptr);
    // "Input Pin3" is pin 11 of the extension, so the global number is 40 + 11 = 51.
    EXPECT_EQ(s105->pin.GetPinNumber(), 51);
    EXPECT_TRUE(d.IsModified());
    const long i105 = d.FindRow(inputs, "I105");
    ASSERT_GE(i105, 0);
    EXPECT_EQ(inputs->GetItemText(i105, 3), "door");
    EXPECT_EQ(inputs->GetItemText(i105, 4), "#2");

    // Output rows: Duplicate adds a second pin to output 20.
    d.SelectOutputRow(d.FindRow(outputs, "O20"));
    EXPECT_TRUE(d.GetIoButton(3)->IsEnabled());
    EXPECT_TRUE(d.GetIoButton(5)->IsEnabled());
    EXPECT_TRUE(d.GetIoButton(6)->IsEnabled());
    d.runAssignDialog = [&](IoAssignDialog& dlg) {
        return RunShown(dlg, [&](IoAssignDialog& x) {
            EXPECT_FALSE(x.GetSignalField()->IsEnabled());
            x.SelectModuleRow(1);
            x.HighlightPinRow(x.GetPinList()->FindString("InOut Pin3"));
            return int(wxID_OK);
        });
    };
    d.Press(5);
    // The second pin has a row of its own directly below the first, under the same signal name.
    EXPECT_EQ(d.FindRow(outputs, "O20", 1), d.FindRow(outputs, "O20") + 1);
    EXPECT_EQ(GetIoMapping().GetOutputSignal(20)->GetPinCount(), 2);

    // A right click clears the output selection.
    wxListEvent rc(wxEVT_LIST_ITEM_RIGHT_CLICK, outputs->GetId());
    // The handler is called directly with a bare event, as no real mouse click reaches the list.
    d.OnOutputDeselected(rc);
    for (int b : {3, 5, 6})
        EXPECT_FALSE(d.GetIoButton(b)->IsEnabled()) << b;

    // A row without a pin: Edit only.
    const long o27 = d.FindRow(outputs, "O27");
    ASSERT_GE(o27, 0);
    EXPECT_EQ(outputs->GetItemText(o27, 1), "0");
    d.SelectOutputRow(o27);
    EXPECT_TRUE(d.GetIoButton(3)->IsEnabled());
    EXPECT_FALSE(d.GetIoButton(5)->IsEnabled());
    EXPECT_FALSE(d.GetIoButton(6)->IsEnabled());

    // Remove the second pin of output 20; after it nothing is selected.
    d.SelectOutputRow(d.FindRow(outputs, "O20", 1));
    d.Press(6);
    EXPECT_EQ(GetIoMapping().GetOutputSignal(20)->GetPinCount(), 1);
    d.Press(6); // still enabled, does nothing
    EXPECT_EQ(GetIoMapping().GetOutputSignal(20)->GetPinCount(), 1);

    // A cancelled edit puts the pin back.
    d.SelectOutputRow(d.FindRow(outputs, "O20"));
    d.runAssignDialog = [&](IoAssignDialog& dlg) {
        return RunShown(dlg, [&](IoAssignDialog& x) {
            EXPECT_EQ(x.GetTitle(), "Assign output pin");
            // The edited pin is offered again.
            EXPECT_NE(x.GetPinList()->FindString("InOut Pin1"), wxNOT_FOUND);
            return int(wxID_CANCEL);
        });
    };
    wxListEvent dc(wxEVT_LIST_ITEM_ACTIVATED, outputs->GetId());
    // A double click or Enter on a row takes the same path as the Edit button. The pin under edit
    // must be offered as free, and a cancelled run has to leave it assigned.
    d.OnOutputActivated(dc);
    EXPECT_EQ(GetIoMapping().GetOutputSignal(20)->pins[0].GetPinNumber(), 41);
    qvtest::SaveScreenshot(&d, "configdialog_iopage");
}

TEST_F(IoAssignTest, CancelPutsTheMappingBackAndSaveWritesIt)
{
    IoMapping& io = GetIoMapping();
    // Writes the starting state to disk first, so that there is a file to compare with after
    // Cancel.
    MappingTableFile.Clear();
    io.WriteToFile(MappingTableFile, true);
    const fs::path mappingFile = ParamDir() / "MappingTable.txt";
    const std::string stored = ReadAll(mappingFile);
    ASSERT_EQ(FilePins(mappingFile, 20), std::vector<std::string>{"41"});

    // Cancel has to come first: it leaves output 20 on pin 41, which is where the Save pass
    // starts. In the other order output 20 would already be on pin 42.
    for (bool save : {false, true}) {
        SCOPED_TRACE(save ? "Save" : "Cancel");
        {
            // The dialog lives in an inner block and is destroyed before the export and the
            // checks, so they see what remains after it is gone.
            TestConfig d;
            // Output 20 moves to pin 42; input 110 is added.
            d.SelectOutputRow(d.FindRow(d.GetOutputList(), "O20"));
            d.runAssignDialog = [&](IoAssignDialog& dlg) {
                return RunShown(dlg, [&](IoAssignDialog& x) {
                    x.SelectModuleRow(1);
                    x.HighlightPinRow(x.GetPinList()->FindString("InOut Pin2"));
                    return int(wxID_OK);
                });
            };
            d.Press(3);
            // Edits reach the shared mapping while the configuration dialog is still open. Cancel
            // therefore has to undo them actively and cannot merely drop them.
            ASSERT_EQ(io.GetOutputSignal(20)->pins[0].GetPinNumber(), 42);
            d.runAssignDialog = [&](IoAssignDialog& dlg) {
                return RunShown(dlg, [&](IoAssignDialog& x) {
                    x.GetSignalField()->ChangeValue("110");
                    x.SelectModuleRow(0);
                    x.HighlightPinRow(x.GetPinList()->FindString("Lpt1 pin12"));
                    return int(wxID_OK);
                });
            };
            d.Press(1);
            ASSERT_NE(io.GetInputSignal(110), nullptr);
            if (save) {
                wxCommandEvent ev(wxEVT_BUTTON, wxID_OK);
                d.OnSave(ev);
                // A skipped event means that the handler did not stop the closing. Without a modal
                // loop nothing follows it, so the test calls ApplyChanges() itself to have the
                // files written.
                ASSERT_TRUE(ev.GetSkipped());
                EXPECT_TRUE(d.ApplyChanges());
            } else {
                wxCommandEvent ev(wxEVT_BUTTON, wxID_CANCEL);
                d.OnCancel(ev);
                EXPECT_TRUE(ev.GetSkipped());
                // The question is asked because the mapping was changed, and TestConfig answers it
                // with Yes.
                EXPECT_TRUE(d.messages.back().StartsWith("Save Configuration: Configuration was modified"));
            }
        }
        const fs::path exported = ParamDir() / (save ? "save.txt" : "cancel.txt");
        // The export gives a second view of the result besides the memory and the mapping file,
        // and all three have to agree.
        ASSERT_TRUE(ExportParameters(wxString::FromUTF8(exported.string()), PARA_IOMAPPING));
        if (save) {
            EXPECT_EQ(io.GetOutputSignal(20)->pins[0].GetPinNumber(), 42);
            EXPECT_NE(io.GetInputSignal(110), nullptr);
            EXPECT_EQ(FilePins(mappingFile, 20), std::vector<std::string>{"42"});
            EXPECT_TRUE(FileHasInput(mappingFile, 110));
            EXPECT_EQ(FilePins(exported, 20), std::vector<std::string>{"42"});
            EXPECT_TRUE(FileHasInput(exported, 110));
        } else {
            EXPECT_EQ(io.GetOutputSignal(20)->pins[0].GetPinNumber(), 41);
            EXPECT_EQ(io.GetOutputSignal(20)->GetPinCount(), 1);
            EXPECT_EQ(io.GetInputSignal(110), nullptr);
            // Compared byte for byte: a cancelled dialog must leave the stored file as it was.
            EXPECT_EQ(ReadAll(mappingFile), stored);
            EXPECT_EQ(FilePins(exported, 20), std::vector<std::string>{"41"});
            EXPECT_FALSE(FileHasInput(exported, 110));
            // The pins are free again for the next opening.
            IoPin pin42(IoPin::KindModule, 42, 0, 0, 0);
            // The assignment succeeds only if Cancel released pin 42. It is removed right after,
            // since the Save pass needs the same pin.
            EXPECT_TRUE(io.AssignOutput(120, pin42, "probe"));
            io.RemoveOutputPin(120, pin42);
        }
    }
}

TEST_F(IoAssignTest, AxisOptionsTakeTheRegisterOfTheSelection)
{
    Modbus& modbus = GetModbus();
    modbus.AddRegister(1, "Servo", 0x100, "Position", 100, false, true);
    ModbusRegister* turns = modbus.AddRegister(1, "Servo", 0x102, "Turns", 100, false, true);
    modbus.AddRegister(1, "Servo", 0x200, "Command", 100, true, false);
    AxisOptionsDialog o(nullptr, wxID_ANY);
    o.LoadAxis(0, "1: X");
    o.GetStepButton(1)->SetValue(true);
    wxCommandEvent ev;
    // Setting the radio button by code sends no event, so the handler is called to switch the step
    // mode before the register is changed.
    o.OnStepModeSelect(ev);
    int shown = 0;
    o.runRegisterDialog = [&](IoAssignDialog& dlg) {
        return RunShown(dlg, [&](IoAssignDialog& x) {
            ++shown;
            // The register selection lists Modbus devices without the I/O modules, so the device
            // is row 0 here and not row 2.
            x.SelectModuleRow(0);
            EXPECT_EQ(x.GetRegisterList()->GetCount(), 2u); // the write register is not offered
            x.SelectRegisterRow(1);
            return int(wxID_OK);
        });
    };
    o.OnChangeRegister(ev);
    EXPECT_EQ(shown, 1);
    // Compares pointers: the dialog must refer to the register object held by the Modbus list, not
    // to a copy.
    EXPECT_EQ(o.GetPosRegister(), turns);
}

TEST_F(IoAssignTest, AnAnalogueInputIsAddedAndACancelledEditKeepsItsRange)
{
    GetModbus().AddRegister(5, "Sensor", 3, "Level", 100, false, false);
    IoMapping& io = GetIoMapping();
    TestConfig d;
    d.runAssignDialog = [&](IoAssignDialog& dlg) {
        return RunShown(dlg, [&](IoAssignDialog& x) {
            x.GetSignalField()->ChangeValue("130");
            // Rows 0 and 1 are the two modules, so row 2 is the Modbus device.
            x.SelectModuleRow(2);
            x.SelectRegisterRow(0);
            x.GetTypeChoice()->SetSelection(1);
            wxCommandEvent ev;
            x.OnTypeChanged(ev);
            // The third field is left at 0, so the input maps register values 0 to 4095 onto -5 to
            // 5.
            x.GetRangeField(0)->ChangeValue("-5");
            x.GetRangeField(1)->ChangeValue("5");
            x.GetRangeField(3)->ChangeValue("4095");
            x.GetDescriptionField()->ChangeValue("level");
            return int(wxID_OK);
        });
    };
    d.Press(1);
    InputSignal* s = io.GetInputSignal(130);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->HasRange);
    EXPECT_DOUBLE_EQ(s->MinVal, -5);
    EXPECT_DOUBLE_EQ(s->MaxVal, 5);
    EXPECT_EQ(s->MaxReg, 4095);
    EXPECT_TRUE(s->pin.IsModbusRegister());
    const long row = d.FindRow(d.GetInputList(), "I130");
    ASSERT_GE(row, 0);
    // The text is made of register 3 in four digits and bit 0; the device address 5 appears in the
    // module column.
    EXPECT_EQ(d.GetInputList()->GetItemText(row, 1), "MB: 0003-0");
    EXPECT_EQ(d.GetInputList()->GetItemText(row, 4), "MB: 05");

    // Edit shows the range; a cancel after a refused attempt puts it back.
    d.SelectInputRow(row);
    int runs = 0;
    d.runAssignDialog = [&](IoAssignDialog& dlg) {
        return RunShown(dlg, [&](IoAssignDialog& x) {
            ++runs;
            EXPECT_EQ(x.GetTypeChoice()->GetSelection(), 1);
            EXPECT_EQ(x.GetRangeField(0)->GetValue(), "-5.0");
            if (runs == 1) {
                // Equal register ends have no scale: the mapping refuses.
                x.GetRangeField(3)->ChangeValue("0");
                return int(wxID_OK);
            }
            return int(wxID_CANCEL);
        });
    };
    d.Press(0);
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(d.messages.back().StartsWith("Edit Input: Input pin assignment not possible"));
    // Looked up again rather than using the old pointer, because the edit has worked on this
    // signal in between.
    s = io.GetInputSignal(130);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->HasRange);
    EXPECT_EQ(s->MaxReg, 4095);
    EXPECT_EQ(s->name, "level");
}

// After an edit or a removal nothing is selected: the buttons that need a
// selection are disabled, so none of them stays enabled doing nothing.
TEST_F(IoAssignTest, EditAndRemoveLeaveTheSelectionButtonsDisabled)
{
    TestConfig d;
    wxListCtrl* inputs = d.GetInputList();
    wxListCtrl* outputs = d.GetOutputList();
    // Each edit is cancelled, so the test shows that the selection is cleared even when nothing
    // has changed.
    d.runAssignDialog = [](IoAssignDialog&) { return int(wxID_CANCEL); };
    struct Case {
        const char* name;
        bool output;
        int press;
    } cases[] = {{"input edit", false, 0}, {"input remove", false, 2}, {"output edit", true, 3},
                 {"output remove", true, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.output) {
            const long row = d.FindRow(outputs, "O20");
            ASSERT_GE(row, 0);
            d.SelectOutputRow(row);
        } else {
            const long row = d.FindRow(inputs, "I2");
            ASSERT_GE(row, 0);
            d.SelectInputRow(row);
        }
        ASSERT_TRUE(d.GetIoButton(c.press)->IsEnabled());
        d.Press(c.press);
        for (int b : c.output ? std::vector<int>{3, 5, 6} : std::vector<int>{0, 2})
            EXPECT_FALSE(d.GetIoButton(b)->IsEnabled()) << b;
        // The Add button of the same list needs no selection and has to stay enabled.
        EXPECT_TRUE(d.GetIoButton(c.output ? 4 : 1)->IsEnabled());
    }
}

// With controller modules the Save writes "ParameterTable.txt" once, when
// it holds every page's keys (the module list's controller address with them).
TEST_F(IoAssignTest, SaveWritesTheParameterTableOnce)
{
    const fs::path table = ParamDir() / "ParameterTable.txt";
    TestConfig d;
    // The non-blocking mode lets the reading loop below end when no event is left; otherwise
    // read() would wait for one forever.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The folder is watched, not the file, because a file replaced by renaming would escape a
    // watch on the old one. One event type covers writing in place, the other a finished file
    // moved to its name. The watch must exist before ApplyChanges(), as earlier writes are not
    // reported.
    ASSERT_GE(inotify_add_watch(watch, ParamDir().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO), 0);
    ASSERT_TRUE(d.ApplyChanges());
    int writes = 0;
    // The buffer is read as inotify_event records, so it needs their alignment.
    alignas(inotify_event) char buffer[8192];
    // One read() can deliver several events, so the inner loop walks through the buffer and the
    // outer one repeats until read() returns an error or nothing.
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            // A length of 0 means that no name follows. Other files written by the Save are
            // skipped here, so they do not affect the count.
            if (e->len > 0 && std::string(e->name) == "ParameterTable.txt")
                ++writes;
            // Records vary in size: the fixed part is followed by `len` bytes of name, padding
            // included. Stepping by the fixed size alone would land inside the name.
            p += sizeof(inotify_event) + e->len;
        }
    close(watch);
    EXPECT_EQ(writes, 1);
    // The address must be that of the main module, both in memory and in the file: a single write
    // made too early would pass the count but lack this key.
    EXPECT_EQ(GetGeneralParams().ControllerAdr, Mac(1).ToString());
    std::ifstream in(table);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("ControllerAdr=" + Mac(1).ToString().utf8_string()), std::string::npos);
}

// An assignment dialog that is only cancelled changes nothing: Cancel of
// the configuration asks no "Configuration was modified" question after
// it, for Add and Edit of an input and of an output.
TEST_F(IoAssignTest, ACancelledAssignDialogIsNoChange)
{
    struct Case {
        const char* name;
        const char* row; // the row Edit acts on; null: Add
        int press;
    } cases[] = {{"add input", nullptr, 1}, {"edit input", "I2", 0}, {"add output", nullptr, 4},
                 {"edit output", "O20", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new configuration dialog for each case, so a change flag set by one case cannot carry
        // over to the next.
        TestConfig d;
        int shown = 0;
        // Returns Cancel without showing the dialog; `shown` proves that the button really got as
        // far as opening it.
        d.runAssignDialog = [&](IoAssignDialog&) {
            ++shown;
            return int(wxID_CANCEL);
        };
        if (c.row) {
            // The first letter of the row name tells the list: "O20" is an output, "I2" an input.
            const bool output = c.row[0] == 'O';
            const long row = d.FindRow(output ? d.GetOutputList() : d.GetInputList(), c.row);
            ASSERT_GE(row, 0);
            output ? d.SelectOutputRow(row) : d.SelectInputRow(row);
        }
        d.Press(c.press);
        EXPECT_EQ(shown, 1);
        EXPECT_FALSE(d.IsModified());
        wxCommandEvent ev(wxEVT_BUTTON, wxID_CANCEL);
        d.OnCancel(ev);
        EXPECT_TRUE(ev.GetSkipped());
        // Other messages are allowed; what must not appear is the question about unsaved changes.
        for (const wxString& m : d.messages)
            EXPECT_FALSE(m.Contains("Configuration was modified")) << m;
    }
    // The mapping is as it was.
    EXPECT_EQ(GetIoMapping().GetOutputSignal(20)->pins[0].GetPinNumber(), 41);
    EXPECT_NE(GetIoMapping().GetInputSignal(2), nullptr);
}

// After an edit the lists stay scrolled where they were: the edited row
// is where it was on the screen, so that the next click hits the row it
// aims at.
TEST_F(IoAssignTest, TheListsKeepTheirScrollingAfterAnEdit)
{
    TestConfig d;
    d.GetNotebook()->SetSelection(4);
    d.Show();
    // Lets the pending layout and paint events run. Before that the lists do not have their final
    // size, and the rows per page and the scroll position would not be reliable.
    wxTheApp->Yield(true);
    struct Case {
        const char* name;
        wxListCtrl* list;
        int press;
    } cases[] = {{"inputs", d.GetInputList(), 0}, {"outputs", d.GetOutputList(), 3}};
    // OK once (the edit as it was), then Cancel should the mapping refuse it.
    int runs = 0;
    d.runAssignDialog = [&](IoAssignDialog&) { return ++runs == 1 ? int(wxID_OK) : int(wxID_CANCEL); };
    for (const Case& c : cases) {
        runs = 0;
        SCOPED_TRACE(c.name);
        wxListCtrl* list = c.list;
        const long count = list->GetItemCount();
        const long perPage = list->GetCountPerPage();
        // Needs clearly more rows than fit on a page, so that the middle of the list is a scrolled
        // position with rows above and below it.
        ASSERT_GT(count, perPage + 10) << "the list needs a scroll bar";
        // Scrolled to the middle, the edited row inside the page, not its first.
        list->EnsureVisible(count - 1);
        list->EnsureVisible(count / 2);
        wxTheApp->Yield(true);
        const long top = list->GetTopItem();
        ASSERT_GT(top, 0);
        long row = top + perPage / 2;
        // an editable row: not the hardwired e-stop
        while (row < count && list->GetItemText(row, 0) == "I1")
            ++row;
        // Skipping the e-stop row must not push the choice off the visible page, or its position
        // on the screen could not be compared.
        ASSERT_LT(row, top + perPage);
        const wxString signal = list->GetItemText(row, 0);
        wxRect before;
        ASSERT_TRUE(list->GetItemRect(row, before));
        list == d.GetInputList() ? d.SelectInputRow(row) : d.SelectOutputRow(row);
        ASSERT_TRUE(d.GetIoButton(c.press)->IsEnabled());
        d.Press(c.press);
        // Gives the list the chance to carry out any scrolling that the edit has left pending,
        // before its position is read.
        wxTheApp->Yield(true);
        EXPECT_EQ(list->GetTopItem(), top);
        EXPECT_EQ(list->GetItemText(row, 0), signal);
        wxRect after;
        ASSERT_TRUE(list->GetItemRect(row, after));
        // The pixel position is compared in addition to the top row. As the row number and its
        // signal are unchanged too, a click at the same spot hits the same signal.
        EXPECT_EQ(after.y, before.y) << "the edited row moved on the screen";
    }
    qvtest::SaveScreenshot(&d, "configdialog_iopage_scrolled");
    d.Hide();
}
