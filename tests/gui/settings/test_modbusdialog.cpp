// The Modbus configuration under the test's X server, through its handlers:
// the register and device dialogs' fields in hexadecimal and decimal with
// their typing rules, and the Modbus dialog on the global table: lists,
// selection, add, edit, move, copy and remove, the duplicate and address
// messages, and the settings it writes into "ModbusTable.txt".
#include "config/configfiles.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "gui/widgets/validators.h"
#include "gui/hardware/devicedialog.h"
#include "gui/settings/modbusdialog.h"
#include "gui/settings/registerdialog.h"
#include "io/modbus.h"
#include "tests/common/screenshot.h"
#include "tests/gui/machine/guitest.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/textctrl.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// The message boxes shown and the answers they get (OK when none is queued).
std::vector<wxString> g_shown;
std::deque<int> g_answers;
int AnswerBox(const wxString& message, const wxString&, long)
{
    g_shown.push_back(message);
    if (g_answers.empty())
        return wxOK;
    const int a = g_answers.front();
    g_answers.pop_front();
    return a;
}
bool Shown(const wxString& part)
{
    for (const wxString& s : g_shown)
        if (s.Contains(part))
            return true;
    return false;
}

// One key press as the toolkit hands it to the field's validator; true when
// the validator lets it through (then it is inserted as the control would).
bool Type(wxTextCtrl* field, wxChar ch)
{
    wxKeyEvent ev(wxEVT_CHAR);
    ev.m_uniChar = ch;
    ev.m_keyCode = ch;
    ev.SetEventObject(field);
    ev.SetId(field->GetId());
    field->GetValidator()->ProcessEventLocally(ev);
    if (ev.GetSkipped())
        field->WriteText(wxString(ch));
    return ev.GetSkipped();
}
std::string TypeAll(wxTextCtrl* field, const wxString& text, const char* keys)
{
    field->ChangeValue(text);
    field->SetInsertionPointEnd();
    std::string r;
    for (const char* k = keys; *k; ++k)
        r += Type(field, wxChar(*k)) ? '+' : '-';
    return r;
}
void Leave(wxTextCtrl* field)
{
    wxFocusEvent ev(wxEVT_KILL_FOCUS, field->GetId());
    ev.SetEventObject(field);
    field->GetEventHandler()->ProcessEvent(ev);
}

class ModbusDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        gtest_machine::OpenConfiguration();
        g_shown.clear();
        g_answers.clear();
        previousBox = SetMessageBoxHandler(&AnswerBox);
        Modbus& mb = GetModbus();
        mb.Clear();
        mb.SetDisplayHex(true);
        mb.SetBaudrate(19200);
        mb.SetTimeout(100);
    }
    void TearDown() override
    {
        SetMessageBoxHandler(previousBox);
        Modbus& mb = GetModbus();
        mb.Clear();
        mb.SetDisplayHex(true);
        mb.SetBaudrate(9600);
        mb.SetTimeout(100);
        gtest_machine::CloseConfiguration();
    }
    // Device 1 "drive" with 0x10 read and write, device 10 "io" with 300.
    static void Fill()
    {
        Modbus& mb = GetModbus();
        mb.AddRegister(1, "drive", 0x10, "speed", 100, false, false);
        mb.AddRegister(1, "drive", 0x10, "set speed", 0, true, false);
        mb.AddRegister(10, "io", 300, "inputs", 50, false, true);
    }
    static std::vector<std::string> Column(wxListCtrl* list, int column)
    {
        std::vector<std::string> texts;
        for (int row = 0; row < list->GetItemCount(); ++row)
            texts.push_back(list->GetItemText(row, column).ToStdString());
        return texts;
    }
    // A click on a row: the list's selection and its event.
    static void ClickDevice(ModbusDialog& d, int row)
    {
        d.GetDeviceList()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wxListEvent ev(wxEVT_LIST_ITEM_SELECTED, d.GetDeviceList()->GetId());
        ev.SetIndex(row);
        d.OnDeviceSelected(ev);
    }
    static void ClickRegister(ModbusDialog& d, int row)
    {
        d.GetRegisterList()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        wxListEvent ev(wxEVT_LIST_ITEM_SELECTED, d.GetRegisterList()->GetId());
        ev.SetIndex(row);
        d.OnRegisterSelected(ev);
    }
    static void Press(ModbusDialog& d, void (ModbusDialog::*handler)(wxCommandEvent&))
    {
        wxCommandEvent ev(wxEVT_BUTTON);
        (d.*handler)(ev);
    }
    static wxString Stored(const char* key)
    {
        ParaFile disk(ParaFile::FindReplace);
        EXPECT_TRUE(disk.Open(ModbusTableFile.GetName()));
        wxString v;
        disk.GetEntry(key, v);
        return v;
    }

    qvtest::TempDir dir;
    MessageBoxHandler previousBox = nullptr;
};

} // namespace

TEST_F(ModbusDialogs, RegisterDialogShowsAndReadsInHexAndDecimal)
{
    struct Case {
        bool hex;
        const char *address, *number;
    };
    for (const Case& c : {Case{true, "0A", "012C"}, Case{false, "10", "300"}}) {
        SCOPED_TRACE(c.hex);
        GetModbus().SetDisplayHex(c.hex);
        RegisterDialog d(nullptr);
        EXPECT_TRUE(d.GetTitle().empty());
        const ModbusRegisterValues v{10, "io", 300, "inputs", 250, 1, 1};
        d.SetRegister(v);
        EXPECT_EQ(d.GetDeviceAddressField()->GetValue(), c.address);
        EXPECT_EQ(d.GetNumberField()->GetValue(), c.number);
        EXPECT_EQ(d.GetIntervalField()->GetValue(), "250");
        EXPECT_EQ(d.GetAccessChoice()->GetStringSelection(), "write");
        EXPECT_EQ(d.GetSizeChoice()->GetStringSelection(), "32 bit");
        EXPECT_EQ(d.GetRegister(), v);
        if (c.hex) {
            d.SetTitle("Edit MODBUS Register");
            qvtest::SaveScreenshot(&d, "modbus_register_dialog");
        }
    }
    // Poll interval takes any text; no number reads as 0; 16 bit is 0.
    RegisterDialog d(nullptr);
    d.SetRegister({1, "", 0, "", 200, 0, 0});
    d.GetIntervalField()->ChangeValue("abc");
    d.GetSizeChoice()->SetSelection(0);
    EXPECT_EQ(d.GetRegister().interval, 0);
    EXPECT_EQ(d.GetRegister().size, 0);
    EXPECT_EQ(d.GetRegister().access, 0);
}

TEST_F(ModbusDialogs, AddressAndNumberFieldsKeepTheirRanges)
{
    struct Case {
        bool hex;
        bool number; // the register number, else the device address
        const char* text;
        const char* keys;
        const char* typed;
    };
    const Case cases[] = {
        {true, false, "", "aG", "--"},  // upper-case hexadecimal digits only
        {true, false, "", "FF0", "++-"}, // a third digit exceeds FF
        {true, true, "", "FFFF0", "++++-"},
        {false, false, "", "256", "++-"},
        {false, false, "", "255", "+++"},
        {false, false, "", "0", "+"},   // 0 may be typed
        {false, true, "", "65536", "++++-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keys) + (c.hex ? " hex" : " dec") + (c.number ? " number" : " address"));
        GetModbus().SetDisplayHex(c.hex);
        RegisterDialog d(nullptr);
        wxTextCtrl* field = c.number ? d.GetNumberField() : d.GetDeviceAddressField();
        EXPECT_EQ(TypeAll(field, c.text, c.keys), c.typed);
    }
    // The focus loss clamps and rewrites; OK without it reads the same.
    struct Leaving {
        bool hex;
        const char *text, *after;
        int address;
    };
    for (const Leaving& c : {Leaving{false, "", "1", 1}, Leaving{true, "", "01", 1}, Leaving{false, "0", "1", 1},
                             Leaving{true, "0", "01", 1}}) {
        GetModbus().SetDisplayHex(c.hex);
        RegisterDialog d(nullptr);
        d.GetDeviceAddressField()->ChangeValue(c.text);
        EXPECT_EQ(d.GetRegister().deviceAddress, c.address) << c.text;
        Leave(d.GetDeviceAddressField());
        EXPECT_EQ(d.GetDeviceAddressField()->GetValue(), c.after) << c.text;
    }
}

TEST_F(ModbusDialogs, DeviceDialog)
{
    for (bool hex : {true, false}) {
        GetModbus().SetDisplayHex(hex);
        DeviceDialog d(nullptr);
        EXPECT_EQ(d.GetTitle(), "Edit Device");
        EXPECT_TRUE(d.GetNameField()->GetValue().empty());
        EXPECT_FALSE(d.GetInterfaceChoice()->IsEnabled());
        EXPECT_EQ(d.GetInterfaceChoice()->GetStringSelection(), "RTU (RS485)");
        d.SetDevice(10, "io box");
        EXPECT_EQ(d.GetAddressField()->GetValue(), hex ? "0A" : "10");
        int address = 0;
        wxString name;
        d.GetDevice(address, name);
        EXPECT_EQ(address, 10);
        EXPECT_EQ(name, "io box");
        EXPECT_EQ(TypeAll(d.GetAddressField(), "", hex ? "1FF" : "256"), "++-");
        d.GetAddressField()->ChangeValue("0");
        d.GetNameField()->ChangeValue("");
        d.GetDevice(address, name);
        EXPECT_EQ(address, 1) << "0 names no device";
        EXPECT_TRUE(name.empty());
        Leave(d.GetAddressField());
        EXPECT_EQ(d.GetAddressField()->GetValue(), hex ? "01" : "1");
        if (hex) {
            d.SetDevice(10, "io box");
            qvtest::SaveScreenshot(&d, "modbus_device_dialog");
        }
    }
}

TEST_F(ModbusDialogs, OpensWithTheTableAndTogglesHexadecimal)
{
    Fill();
    GetModbus().SetBaudrate(14400);
    GetModbus().SetTimeout(250);
    ModbusDialog d(nullptr);
    EXPECT_EQ(d.GetTitle(), "MODBUS Configuration");
    // A rate none of the six is its own entry.
    EXPECT_EQ(d.GetRateChoice()->GetCount(), 7u);
    EXPECT_EQ(d.GetRateChoice()->GetStringSelection(), "14400");
    EXPECT_EQ(d.GetTimeoutField()->GetValue(), "250");
    EXPECT_TRUE(d.GetHexBox()->GetValue());
    EXPECT_EQ(Column(d.GetDeviceList(), 0), (std::vector<std::string>{"01", "0A"}));
    EXPECT_EQ(Column(d.GetDeviceList(), 1), (std::vector<std::string>{"drive", "io"}));
    EXPECT_EQ(Column(d.GetRegisterList(), 1), (std::vector<std::string>{"0010", "0010", "012C"}));
    EXPECT_EQ(Column(d.GetRegisterList(), 2), (std::vector<std::string>{"R", "W", "R"}));
    EXPECT_EQ(Column(d.GetRegisterList(), 3), (std::vector<std::string>{"100", "0", "50"}));
    EXPECT_EQ(Column(d.GetRegisterList(), 4), (std::vector<std::string>{"drive", "drive", "io"}));
    EXPECT_EQ(Column(d.GetRegisterList(), 5), (std::vector<std::string>{"speed", "set speed", "inputs"}));
    for (wxButton* b : {d.GetEditDeviceButton(), d.GetCopyDeviceButton(), d.GetRemoveDeviceButton(),
                        d.GetEditRegisterButton(), d.GetRemoveRegisterButton()})
        EXPECT_FALSE(b->IsEnabled()) << b->GetName();
    EXPECT_TRUE(d.GetAddRegisterButton()->IsEnabled());

    // A device row filters the registers; no row shows them all.
    ClickDevice(d, 1);
    EXPECT_EQ(Column(d.GetRegisterList(), 5), (std::vector<std::string>{"inputs"}));
    EXPECT_TRUE(d.GetCopyDeviceButton()->IsEnabled());
    ClickRegister(d, 0);
    EXPECT_TRUE(d.GetEditRegisterButton()->IsEnabled());
    qvtest::SaveScreenshot(&d, "modbus_dialog");
    wxListEvent off(wxEVT_LIST_ITEM_DESELECTED);
    d.OnDeviceDeselected(off);
    EXPECT_EQ(d.GetRegisterList()->GetItemCount(), 3);
    EXPECT_FALSE(d.GetEditRegisterButton()->IsEnabled());

    d.GetHexBox()->SetValue(false);
    wxCommandEvent click(wxEVT_CHECKBOX);
    d.OnHexClicked(click);
    EXPECT_FALSE(GetModbus().GetDisplayHex()) << "taken at once";
    EXPECT_EQ(Column(d.GetDeviceList(), 0), (std::vector<std::string>{"1", "10"}));
    EXPECT_EQ(Column(d.GetRegisterList(), 1), (std::vector<std::string>{"16", "16", "300"}));
    EXPECT_EQ(Column(d.GetRegisterList(), 0), (std::vector<std::string>{"1", "1", "10"}));

    // OK keeps the odd rate and holds the time-out in its range.
    d.GetTimeoutField()->ChangeValue("5");
    EXPECT_TRUE(d.ApplySettings());
    EXPECT_EQ(GetModbus().GetBaudrate(), 14400);
    EXPECT_EQ(GetModbus().GetTimeout(), 10);
    EXPECT_EQ(Stored("Baudrate"), "14400");
    EXPECT_EQ(Stored("Timeout"), "10");
    EXPECT_EQ(Stored("DisplayHex"), "0");
    EXPECT_EQ(Stored("NumRegisters"), "3");
    Leave(d.GetTimeoutField());
    EXPECT_EQ(d.GetTimeoutField()->GetValue(), "10");
}

TEST_F(ModbusDialogs, AddRemembersAndRefusesDuplicates)
{
    Fill();
    ModbusDialog d(nullptr);
    std::vector<ModbusRegisterValues> offered;
    std::vector<wxString> titles;
    std::deque<ModbusRegisterValues> entries;
    d.runRegisterDialog = [&](RegisterDialog& r) {
        offered.push_back(r.GetRegister());
        titles.push_back(r.GetTitle());
        if (entries.empty())
            return int(wxID_CANCEL);
        r.SetRegister(entries.front());
        entries.pop_front();
        return int(wxID_OK);
    };
    // Nothing selected: the remembered values with number 0 and no name.
    // The first entry is a duplicate; OK on the message goes back with it.
    entries = {{1, "drive", 0x10, "again", 300, 1, 0}, {1, "drive", 0x11, "again", 300, 1, 0}};
    g_answers = {wxOK};
    Press(d, &ModbusDialog::OnAddRegister);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0], (ModbusRegisterValues{1, "", 0, "", 200, 0, 0}));
    EXPECT_EQ(offered[1], (ModbusRegisterValues{1, "drive", 0x10, "again", 300, 1, 0})) << "as last entered";
    EXPECT_EQ(titles[0], "Add MODBUS Register");
    EXPECT_TRUE(Shown("A register with the same address and\nnumber already exists."));
    ASSERT_NE(GetModbus().FindRegister(MakeModbusKey(1, 0x11, true)), nullptr);
    EXPECT_EQ(d.GetSelectedDeviceRow(), 0) << "the device of the new register";
    EXPECT_EQ(d.GetRegisterList()->GetItemCount(), 3);

    // With a row selected the seven values are that register's; unchanged,
    // it is a duplicate, and Cancel on the message adds nothing.
    ClickRegister(d, 2);
    const ModbusRegisterValues selected{1, "drive", 0x11, "again", 300, 1, 0};
    offered.clear();
    entries = {selected};
    g_shown.clear();
    g_answers = {wxCANCEL};
    Press(d, &ModbusDialog::OnAddRegister);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], selected);
    EXPECT_TRUE(Shown("already exists"));
    EXPECT_EQ(GetModbus().GetDeviceCount(), 2);
    EXPECT_EQ(GetModbus().FindDevice(1)->GetRegisterCount(), 3);

    // Cancel in the register dialog remembers what it was offered.
    d.SelectRegister(-1);
    offered.clear();
    Press(d, &ModbusDialog::OnAddRegister);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(d.GetRememberedValues().interval, 300);
    EXPECT_EQ(d.GetRememberedValues().access, 1);
    EXPECT_EQ(d.GetRememberedValues().deviceName, "drive");
}

TEST_F(ModbusDialogs, EditMovesARegisterOrItsDevice)
{
    Fill();
    ModbusDialog d(nullptr);
    std::deque<ModbusRegisterValues> entries;
    std::vector<wxString> titles;
    d.runRegisterDialog = [&](RegisterDialog& r) {
        titles.push_back(r.GetTitle());
        if (entries.empty())
            return int(wxID_CANCEL);
        r.SetRegister(entries.front());
        entries.pop_front();
        return int(wxID_OK);
    };
    // Only the description: in place, the device selection stays.
    ClickDevice(d, 0);
    ClickRegister(d, 0);
    entries = {{1, "drive", 0x10, "rpm", 100, 0, 0}};
    Press(d, &ModbusDialog::OnEditRegister);
    EXPECT_EQ(titles.back(), "Edit MODBUS Register");
    EXPECT_EQ(GetModbus().FindRegister(MakeModbusKey(1, 0x10, false))->GetName(), "rpm");
    EXPECT_EQ(d.GetSelectedDeviceRow(), 0);
    EXPECT_EQ(Column(d.GetRegisterList(), 5), (std::vector<std::string>{"rpm", "set speed"}));

    // A new device name through the register: the device list shows it.
    ClickRegister(d, 1);
    entries = {{1, "spindle", 0x10, "set speed", 0, 1, 0}};
    Press(d, &ModbusDialog::OnEditRegister);
    EXPECT_EQ(Column(d.GetDeviceList(), 1), (std::vector<std::string>{"spindle", "io"}));
    EXPECT_EQ(d.GetSelectedDeviceRow(), 0);

    // To an address no device has, answered No: only this register goes.
    ClickRegister(d, 0);
    entries = {{0x20, "new", 0x10, "rpm", 100, 0, 0}};
    g_answers = {wxNO};
    Press(d, &ModbusDialog::OnEditRegister);
    EXPECT_TRUE(Shown("Do you like to change the address\nof all registers of the same device?"));
    EXPECT_EQ(Column(d.GetDeviceList(), 0), (std::vector<std::string>{"01", "0A", "20"}));
    EXPECT_EQ(GetModbus().FindDevice(0x20)->GetName(), "new");
    EXPECT_EQ(GetModbus().FindDevice(1)->GetRegisterCount(), 1);

    // Answered Yes: the whole device takes the address.
    d.SelectDeviceByAddress(1);
    ClickRegister(d, 0);
    entries = {{0x30, "spindle", 0x10, "set speed", 0, 1, 0}};
    g_answers = {wxYES};
    Press(d, &ModbusDialog::OnEditRegister);
    EXPECT_EQ(Column(d.GetDeviceList(), 0), (std::vector<std::string>{"0A", "20", "30"}));
    EXPECT_EQ(GetModbus().FindRegister(MakeModbusKey(0x30, 0x10, true))->GetDevice()->GetName(), "spindle");

    // To an existing device holding that register: the duplicate message,
    // Cancel changes nothing.
    d.SelectDeviceByAddress(0x30);
    ClickRegister(d, 0);
    entries = {{0x20, "new", 0x10, "set speed", 0, 0, 0}};
    g_shown.clear();
    g_answers = {wxCANCEL};
    Press(d, &ModbusDialog::OnEditRegister);
    EXPECT_TRUE(Shown("already exists"));
    EXPECT_NE(GetModbus().FindRegister(MakeModbusKey(0x30, 0x10, true)), nullptr);
    EXPECT_EQ(GetModbus().FindDevice(0x20)->GetRegisterCount(), 1);
}

TEST_F(ModbusDialogs, DeviceEditCopyAndRemove)
{
    Fill();
    GetModbus().AddRegister(2, "meter", 1, "power", 500, false, false);
    GetModbus().AddRegister(4, "valve", 1, "state", 500, true, false);
    ModbusDialog d(nullptr);
    std::deque<std::pair<int, wxString>> entries;
    d.runDeviceDialog = [&](DeviceDialog& dd) {
        if (entries.empty())
            return int(wxID_CANCEL);
        dd.SetDevice(entries.front().first, entries.front().second);
        entries.pop_front();
        return int(wxID_OK);
    };
    // Copy of device 1 while 1, 2, 4 and 10 exist: device 3.
    d.SelectDeviceByAddress(1);
    Press(d, &ModbusDialog::OnCopyDevice);
    EXPECT_EQ(Column(d.GetDeviceList(), 0), (std::vector<std::string>{"01", "02", "03", "04", "0A"}));
    EXPECT_EQ(d.GetSelectedDeviceRow(), 2);
    EXPECT_EQ(Column(d.GetRegisterList(), 5), (std::vector<std::string>{"speed", "set speed"}));
    EXPECT_EQ(GetModbus().FindDevice(3)->GetName(), "drive");

    // Renamed: the list shows it, the selection stays.
    entries = {{3, "drive 2"}};
    Press(d, &ModbusDialog::OnEditDevice);
    EXPECT_EQ(Column(d.GetDeviceList(), 1)[2], "drive 2");
    EXPECT_EQ(Column(d.GetRegisterList(), 4), (std::vector<std::string>{"drive 2", "drive 2"}));
    EXPECT_EQ(d.GetSelectedDeviceRow(), 2);

    // An address in use is refused with a message.
    entries = {{4, "drive 3"}};
    Press(d, &ModbusDialog::OnEditDevice);
    EXPECT_TRUE(Shown("already used by the device \"valve\""));
    EXPECT_EQ(GetModbus().FindDevice(3)->GetName(), "drive 3");
    EXPECT_EQ(GetModbus().FindDevice(4)->GetName(), "valve");
    EXPECT_EQ(d.GetSelectedDeviceRow(), 2);

    // A free address moves the device and its registers.
    entries = {{0x40, "drive 3"}};
    Press(d, &ModbusDialog::OnEditDevice);
    EXPECT_EQ(Column(d.GetDeviceList(), 0), (std::vector<std::string>{"01", "02", "04", "0A", "40"}));
    EXPECT_EQ(d.GetSelectedDeviceRow(), 4);
    EXPECT_NE(GetModbus().FindRegister(MakeModbusKey(0x40, 0x10, true)), nullptr);

    // Removing a device's last register takes the device out of the list.
    d.SelectDeviceByAddress(2);
    ClickRegister(d, 0);
    Press(d, &ModbusDialog::OnRemoveRegister);
    EXPECT_EQ(GetModbus().FindDevice(2), nullptr);
    EXPECT_EQ(Column(d.GetDeviceList(), 0), (std::vector<std::string>{"01", "04", "0A", "40"}));
    // A register of a device with more keeps the device.
    d.SelectDeviceByAddress(1);
    ClickRegister(d, 1);
    Press(d, &ModbusDialog::OnRemoveRegister);
    EXPECT_EQ(Column(d.GetRegisterList(), 5), (std::vector<std::string>{"speed"}));
    EXPECT_FALSE(d.GetRemoveRegisterButton()->IsEnabled());

    // Remove takes a device with every register.
    d.SelectDeviceByAddress(0x40);
    Press(d, &ModbusDialog::OnRemoveDevice);
    EXPECT_EQ(GetModbus().FindDevice(0x40), nullptr);
    EXPECT_EQ(Column(d.GetDeviceList(), 0), (std::vector<std::string>{"01", "04", "0A"}));
    EXPECT_EQ(d.GetRegisterList()->GetItemCount(), 3);
    EXPECT_EQ(d.GetSelectedDeviceRow(), -1);
}
