/*
 * Shows the MODBUS table as two linked lists, devices and registers, and applies each edit at once
 * to the shared table, then refreshes the lists from it. The selected device filters the register
 * list. Rows carry the device address or the register key as item data, and the handlers use
 * these, not the shown text, to find the entries again. FillDeviceList leads through SelectDevice
 * and FillRegisterList to SelectRegister, so refilling the devices resets both selections. Data
 * rate and time-out wait for ApplySettings, which also saves the table.
 */
#include "gui/settings/modbusdialog.h"

#include "config/configfiles.h"
#include "config/formatting.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "gui/widgets/validators.h"
#include "gui/hardware/devicedialog.h"
#include "gui/settings/registerdialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

ModbusDialog::ModbusDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, _("MODBUS Configuration"), pos, size, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER,
               "ModbusDialog")
{
    Modbus& mb = GetModbus();
    auto du = [this](int x, int y) { return ConvertDialogToPixels(wxSize(x, y)); };
    auto* top = new wxBoxSizer(wxVERTICAL);

    // Communication settings.
    auto* settingsBox = new wxStaticBoxSizer(wxVERTICAL, this, _("Communication Settings"));
    wxWindow* sp = settingsBox->GetStaticBox();
    auto* grid = new wxFlexGridSizer(6, 5, 5);
    auto label = [&](const wxString& text, const char* name) {
        grid->Add(new wxStaticText(sp, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, name), 0,
                  wxALL | wxALIGN_CENTER_VERTICAL, 5);
    };
    label(_("Data rate"), "ID_STATICTEXT1");
    // Kept in display order, because ApplySettings turns the selected index back into a rate
    // through this list.
    m_rates = ModbusEdit::BaudRateChoices(mb.GetBaudrate());
    m_rate = new wxChoice(sp, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                          "ID_CHOICE1");
    for (int rate : m_rates) {
        m_rate->Append(IntToString(rate));
        // The entry just appended is the last one, so its index is the count less one.
        if (rate == mb.GetBaudrate())
            m_rate->SetSelection(int(m_rate->GetCount()) - 1);
    }
    grid->Add(m_rate, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    label(_("Bd"), "ID_STATICTEXT2");
    // An empty fourth cell. With it the first row has its six cells and "Timeout" starts the
    // second row.
    grid->Add(du(30, 10).x, du(30, 10).y);
    label(_("Display numbers"), "ID_STATICTEXT3");
    m_hex = new wxCheckBox(sp, wxID_ANY, _("hexadecimal"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                           "ID_CHECKBOX1");
    m_hex->SetValue(mb.GetDisplayHex());
    grid->Add(m_hex, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    label(_("Timeout"), "ID_STATICTEXT4");
    m_timeout = new wxTextCtrl(sp, wxID_ANY, IntToString(mb.GetTimeout()), wxDefaultPosition, wxSize(du(42, 0).x, -1),
                               wxTE_RIGHT, wxDefaultValidator, "ID_TEXTCTRL1");
    SetIntValidator(m_timeout, 10, 2000, nullptr);
    grid->Add(m_timeout, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    label(_("ms"), "ID_STATICTEXT5");
    settingsBox->Add(grid, 0, wxALL, 5);
    top->Add(settingsBox, 0, wxALL | wxEXPAND, 5);

    auto button = [](wxWindow* box, const wxString& text, const char* name) {
        return new wxButton(box, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
    };
    // Devices.
    auto* deviceBox = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Device List"));
    wxWindow* dp = deviceBox->GetStaticBox();
    // Single selection, since the dialog remembers just one row for each list.
    m_devices = new wxListCtrl(dp, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL,
                               wxDefaultValidator, "ID_LISTCTRL1");
    m_devices->SetMinSize(du(400, 50));
    deviceBox->Add(m_devices, 1, wxALL | wxEXPAND, 5);
    auto* deviceButtons = new wxBoxSizer(wxVERTICAL);
    m_editDevice = button(dp, _("Edit"), "ID_BUTTON1");
    m_copyDevice = button(dp, _("Copy"), "ID_BUTTON2");
    m_removeDevice = button(dp, _("Remove"), "ID_BUTTON3");
    for (wxButton* b : {m_editDevice, m_copyDevice, m_removeDevice})
        deviceButtons->Add(b, 0, wxALL | wxEXPAND, 5);
    deviceBox->Add(deviceButtons, 0, wxALL, 0);
    top->Add(deviceBox, 2, wxALL | wxEXPAND, 5);

    // Registers.
    auto* registerBox = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Holding Registers"));
    wxWindow* rp = registerBox->GetStaticBox();
    m_registers = new wxListCtrl(rp, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL,
                                 wxDefaultValidator, "ID_LISTCTRL2");
    m_registers->SetMinSize(du(400, 100));
    registerBox->Add(m_registers, 1, wxALL | wxEXPAND, 5);
    auto* registerButtons = new wxBoxSizer(wxVERTICAL);
    m_editRegister = button(rp, _("Edit"), "ID_BUTTON4");
    m_addRegister = button(rp, _("Add"), "ID_BUTTON5");
    m_removeRegister = button(rp, _("Remove"), "ID_BUTTON6");
    for (wxButton* b : {m_editRegister, m_addRegister, m_removeRegister})
        registerButtons->Add(b, 0, wxALL | wxEXPAND, 5);
    registerBox->Add(registerButtons, 0, wxALL, 0);
    top->Add(registerBox, 3, wxALL | wxEXPAND, 5);

    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_CENTER, 5);
    SetSizerAndFit(top);

    m_hex->Bind(wxEVT_CHECKBOX, &ModbusDialog::OnHexClicked, this);
    m_devices->Bind(wxEVT_LIST_ITEM_SELECTED, &ModbusDialog::OnDeviceSelected, this);
    m_devices->Bind(wxEVT_LIST_ITEM_DESELECTED, &ModbusDialog::OnDeviceDeselected, this);
    m_editDevice->Bind(wxEVT_BUTTON, &ModbusDialog::OnEditDevice, this);
    m_copyDevice->Bind(wxEVT_BUTTON, &ModbusDialog::OnCopyDevice, this);
    m_removeDevice->Bind(wxEVT_BUTTON, &ModbusDialog::OnRemoveDevice, this);
    m_registers->Bind(wxEVT_LIST_ITEM_SELECTED, &ModbusDialog::OnRegisterSelected, this);
    m_registers->Bind(wxEVT_LIST_ITEM_DESELECTED, &ModbusDialog::OnRegisterDeselected, this);
    m_editRegister->Bind(wxEVT_BUTTON, &ModbusDialog::OnEditRegister, this);
    m_addRegister->Bind(wxEVT_BUTTON, &ModbusDialog::OnAddRegister, this);
    m_removeRegister->Bind(wxEVT_BUTTON, &ModbusDialog::OnRemoveRegister, this);

    // Comes last because it reaches both lists and the buttons that depend on a selection, so all
    // of them must exist by now.
    FillDeviceList();
}

// --- lists -----------------------------------------------------------------------

void ModbusDialog::FillDeviceList()
{
    const Modbus& mb = GetModbus();
    // Held for the whole walk, because each step starts from the device pointer of the step
    // before. SelectDevice below leads to FillRegisterList, which locks again on the same thread,
    // so the lock has to allow nesting.
    auto lock = mb.Lock();
    // The old index is dropped before the rows go; after the refill it could name a different
    // device.
    m_deviceRow = -1;
    m_devices->ClearAll();
    m_devices->InsertColumn(0, _("Adr"), wxLIST_FORMAT_LEFT, ConvertDialogToPixels(wxSize(20, 0)).x);
    m_devices->InsertColumn(1, _("Name"), wxLIST_FORMAT_LEFT, ConvertDialogToPixels(wxSize(100, 0)).x);
    int row = 0;
    // A null argument starts the walk and a null result ends it.
    for (const ModbusDevice* d = mb.NextDevice(nullptr); d; d = mb.NextDevice(d))
        FillDeviceRow(row++, *d);
    // With no device selected, the device buttons are disabled and the registers of all devices
    // are listed.
    SelectDevice(-1);
}

void ModbusDialog::FillDeviceRow(int row, const ModbusDevice& device)
{
    m_devices->InsertItem(row, GetModbus().FormatValue(device.GetAddress(), 2));
    // The address is stored as a number because the text in the first column changes with the
    // hexadecimal setting.
    m_devices->SetItemData(row, device.GetAddress());
    m_devices->SetItem(row, 1, device.GetName());
}

void ModbusDialog::RefreshDeviceNames()
{
    const Modbus& mb = GetModbus();
    auto lock = mb.Lock();
    // Names are replaced in place, so the selection and the register filter survive, which a call
    // to FillDeviceList would not allow. A row whose address is no longer in the table keeps its
    // text.
    for (int row = 0; row < m_devices->GetItemCount(); ++row)
        if (const ModbusDevice* d = mb.FindDevice(int(m_devices->GetItemData(row))))
            m_devices->SetItem(row, 1, d->GetName());
}

void ModbusDialog::FillRegisterList()
{
    const Modbus& mb = GetModbus();
    auto lock = mb.Lock();
    m_registerRow = -1;
    m_registers->ClearAll();
    const std::pair<wxString, int> columns[] = {{_("Adr"), 20},    {_("Number"), 36}, {_("R/W"), 24},
                                                {_("Interval"), 32}, {_("Device"), 100}, {_("Description"), 200}};
    int c = 0;
    for (const auto& [title, width] : columns)
        m_registers->InsertColumn(c++, title, wxLIST_FORMAT_LEFT, ConvertDialogToPixels(wxSize(width, 0)).x);
    // The filter is -1 when no device is selected, and then every register passes. With device 5
    // selected, only registers of address 5 get a row, and the rows are numbered without gaps.
    const int filter = SelectedDeviceAddress();
    int row = 0;
    for (const ModbusRegister* r = mb.NextRegister(nullptr); r; r = mb.NextRegister(r))
        if (filter < 0 || r->GetDeviceAddress() == filter)
            FillRegisterRow(row++, *r);
    // The rows are new, so no earlier register selection can be carried over; Edit and Remove are
    // disabled until one is picked.
    SelectRegister(-1);
}

void ModbusDialog::FillRegisterRow(int row, const ModbusRegister& reg)
{
    const Modbus& mb = GetModbus();
    m_registers->InsertItem(row, mb.FormatValue(reg.GetDeviceAddress(), 2));
    // The key identifies the register in the table whatever its row is, and also contains the
    // device address, which OnRemoveRegister extracts.
    m_registers->SetItemData(row, reg.GetKey());
    m_registers->SetItem(row, 1, mb.FormatValue(reg.GetAddress(), 4));
    m_registers->SetItem(row, 2, reg.IsWrite() ? "W" : "R");
    m_registers->SetItem(row, 3, IntToString(reg.GetInterval()));
    // A register without a device gets an empty cell.
    m_registers->SetItem(row, 4, reg.GetDevice() ? reg.GetDevice()->GetName() : wxString());
    m_registers->SetItem(row, 5, reg.GetName());
}

int ModbusDialog::SelectedDeviceAddress() const
{
    // Covers both "nothing selected" and an index beyond the present rows. Callers treat -1 as no
    // device, FillRegisterList as no filter.
    if (m_deviceRow < 0 || m_deviceRow >= m_devices->GetItemCount())
        return -1;
    return int(m_devices->GetItemData(m_deviceRow));
}

// --- selection -------------------------------------------------------------------

void ModbusDialog::SelectDevice(int row)
{
    // Must be set before FillRegisterList runs, because that reads the filter from it.
    m_deviceRow = row;
    const bool on = row >= 0;
    m_editDevice->Enable(on);
    m_copyDevice->Enable(on);
    m_removeDevice->Enable(on);
    FillRegisterList();
}

void ModbusDialog::SelectRegister(int row)
{
    m_registerRow = row;
    // Only Edit and Remove depend on a selected register. Add stays enabled, as it also works from
    // remembered values.
    m_editRegister->Enable(row >= 0);
    m_removeRegister->Enable(row >= 0);
}

void ModbusDialog::SelectDeviceByAddress(int address)
{
    for (int row = 0; row < m_devices->GetItemCount(); ++row) {
        // Searches by address, since a refill may have put the device in another row.
        if (int(m_devices->GetItemData(row)) != address)
            continue;
        // The state is given twice: the first argument is the new value, the second the mask of
        // the bits to change.
        m_devices->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        m_devices->EnsureVisible(row);
        // The list's own event has selected the row where it sends one.
        if (m_deviceRow != row)
            SelectDevice(row);
        return;
    }
    // An address that is not listed clears the selection and shows all registers.
    SelectDevice(-1);
}

void ModbusDialog::OnDeviceSelected(wxListEvent& event) { SelectDevice(int(event.GetIndex())); }
void ModbusDialog::OnDeviceDeselected(wxListEvent&) { SelectDevice(-1); }
void ModbusDialog::OnRegisterSelected(wxListEvent& event) { SelectRegister(int(event.GetIndex())); }
void ModbusDialog::OnRegisterDeselected(wxListEvent&) { SelectRegister(-1); }

void ModbusDialog::OnHexClicked(wxCommandEvent&)
{
    // The table's flag has to change first, because FormatValue formats the rows during the
    // refill. The refill also drops the current selections.
    GetModbus().SetDisplayHex(m_hex->GetValue());
    FillDeviceList();
}

// --- registers -------------------------------------------------------------------

bool ModbusDialog::RunRegisterDialog(RegisterMode mode, ModbusRegisterValues& v)
{
    // Again leaves v as the operator entered it, so that a duplicate can be corrected without
    // retyping. The other modes start from the selected register. Add without a selection takes
    // device, interval, access and size from the last dialog and leaves number and name as the
    // caller set them.
    if (mode != RegisterMode::Again) {
        const ModbusRegister* selected =
            m_registerRow >= 0 ? GetModbus().FindRegister(int32_t(m_registers->GetItemData(m_registerRow))) : nullptr;
        if (selected) {
            v = ModbusEdit::ValuesOf(*selected);
        } else if (mode == RegisterMode::Add) {
            v.deviceAddress = m_remembered.deviceAddress;
            v.deviceName = m_remembered.deviceName;
            v.interval = m_remembered.interval;
            v.access = m_remembered.access;
            v.size = m_remembered.size;
        }
    }
    bool ok = false;
    {
        RegisterDialog dialog(this, wxID_ANY);
        if (mode == RegisterMode::Edit)
            dialog.SetTitle(_("Edit MODBUS Register"));
        else if (mode == RegisterMode::Add)
            dialog.SetTitle(_("Add MODBUS Register"));
        else
            dialog.SetTitle(_("MODBUS Register"));
        dialog.SetRegister(v);
        // A hook, when set, stands in for the modal loop and must return the same kind of result,
        // wxID_OK to accept.
        ok = (runRegisterDialog ? runRegisterDialog(dialog) : dialog.ShowModal()) == wxID_OK;
        // On any other result v keeps the values the dialog was opened with.
        if (ok)
            v = dialog.GetRegister();
    }
    // Runs after a cancel too. Cancelling an Add that was prefilled from a selected register
    // therefore still makes that register's device, interval, access and size the preset for the
    // next Add without a selection.
    m_remembered.deviceAddress = v.deviceAddress;
    m_remembered.deviceName = v.deviceName;
    m_remembered.interval = v.interval;
    m_remembered.access = v.access;
    m_remembered.size = v.size;
    return ok;
}

int ModbusDialog::AskDuplicateRegister()
{
    return ShowMessageBox(_("A register with the same address and\nnumber already exists. Please change one\nof them "
                            "to avoid conflicts. (Cancel\ndiscards all changes)"),
                          _("MODBUS Register"), wxOK | wxCANCEL | wxICON_WARNING);
}

void ModbusDialog::OnAddRegister(wxCommandEvent&)
{
    Modbus& mb = GetModbus();
    ModbusRegisterValues v;
    // Number and name count only when no register is selected; otherwise RunRegisterDialog
    // replaces the whole of v.
    v.number = 0;
    v.name.clear();
    RegisterMode mode = RegisterMode::Add;
    // Repeats until the register is added or the operator cancels, either in the dialog or in the
    // duplicate message.
    while (RunRegisterDialog(mode, v)) {
        if (ModbusEdit::AddRegister(mb, v)) {
            // The devices are refilled as well, in case the register belongs to one not listed
            // before. Selecting its device then brings the new register into view.
            FillDeviceList();
            SelectDeviceByAddress(v.deviceAddress);
            return;
        }
        if (AskDuplicateRegister() != wxOK)
            return;
        mode = RegisterMode::Again;
    }
}

void ModbusDialog::OnEditRegister(wxCommandEvent&)
{
    if (m_registerRow < 0)
        return;
    Modbus& mb = GetModbus();
    // Taken once, before the loop, so that it keeps naming the original register even after v has
    // been given another address or number.
    const int32_t key = int32_t(m_registers->GetItemData(m_registerRow));
    ModbusRegisterValues v;
    RegisterMode mode = RegisterMode::Edit;
    while (RunRegisterDialog(mode, v)) {
        // The dialog may have been open for long; if the register has gone meanwhile, the edit is
        // dropped.
        if (!mb.FindRegister(key))
            return;
        // Decided afresh in each round, because the address entered may differ after a duplicate.
        bool moveDevice = false;
        if (ModbusEdit::AsksDeviceMove(mb, key, v))
            moveDevice = ShowMessageBox(_("Do you like to change the address\nof all registers of the same device?"),
                                        _("MODBUS Register"), wxYES_NO | wxICON_QUESTION) == wxYES;
        const ModbusEdit::EditResult r = ModbusEdit::EditRegister(mb, key, v, moveDevice);
        if (r.duplicate) {
            if (AskDuplicateRegister() != wxOK)
                return;
            mode = RegisterMode::Again;
            continue;
        }
        // The refresh is as small as the result permits. Changed devices rebuild both lists and
        // lose the selection; a new name or a plain register change keeps the device selected and
        // its filter in force.
        if (r.devicesChanged) {
            FillDeviceList();
        } else {
            if (r.renamed)
                RefreshDeviceNames();
            FillRegisterList();
        }
        return;
    }
}

void ModbusDialog::OnRemoveRegister(wxCommandEvent&)
{
    if (m_registerRow < 0)
        return;
    Modbus& mb = GetModbus();
    const int32_t key = int32_t(m_registers->GetItemData(m_registerRow));
    // The device address sits in bits 17 to 24 of the key. A key of 0xA0010 shifted right by 17
    // gives 5, and the mask drops whatever lies above.
    const int device = (key >> 17) & 0xFF;
    mb.RemoveRegisterByKey(key);
    if (!mb.FindDevice(device)) {
        // The device went with its last register.
        FillDeviceList();
        return;
    }
    // The device still exists, so removing the one row is enough and the device selection stays.
    m_registers->DeleteItem(m_registerRow);
    SelectRegister(-1);
}

// --- devices ---------------------------------------------------------------------

void ModbusDialog::OnEditDevice(wxCommandEvent&)
{
    const int address = SelectedDeviceAddress();
    Modbus& mb = GetModbus();
    if (address < 0)
        return;
    wxString name;
    {
        // The name is copied under the lock, which ends with this block. Holding it while the
        // dialog waits for the operator would block other users of the table.
        auto lock = mb.Lock();
        const ModbusDevice* device = mb.FindDevice(address);
        if (!device)
            return;
        name = device->GetName();
    }
    int newAddress = address;
    {
        // The block ends the dialog before the table is changed; after a cancel newAddress and
        // name are not used.
        DeviceDialog dialog(this, wxID_ANY);
        dialog.SetDevice(address, name);
        if ((runDeviceDialog ? runDeviceDialog(dialog) : dialog.ShowModal()) != wxID_OK)
            return;
        dialog.GetDevice(newAddress, name);
    }
    // The result decides how much has to be redrawn. Missing means that the device is no longer in
    // the table, so there is nothing to update.
    switch (ModbusEdit::EditDevice(mb, address, newAddress, name)) {
    case ModbusEdit::DeviceEdit::Missing:
    case ModbusEdit::DeviceEdit::Unchanged:
        return;
    case ModbusEdit::DeviceEdit::Renamed:
        // The name appears in both lists, in the device row and in the "Device" column of the
        // registers.
        RefreshDeviceNames();
        FillRegisterList();
        return;
    case ModbusEdit::DeviceEdit::Moved:
        // The rows still hold the old address as item data, so they are rebuilt and the device is
        // selected again under its new one.
        FillDeviceList();
        SelectDeviceByAddress(newAddress);
        return;
    case ModbusEdit::DeviceEdit::AddressInUse: {
        // Said, not only left undone: the operator asked for a new address
        // and would otherwise take the other device's row for this one.
        const ModbusDevice* other = mb.FindDevice(newAddress);
        ShowMessageBox(wxString::Format(_("The address %s is already used by the device \"%s\".\nThe device keeps "
                                          "its address %s."),
                                        mb.FormatValue(newAddress, 2), other ? other->GetName() : wxString(),
                                        mb.FormatValue(address, 2)),
                       _("Edit Device"), wxOK | wxICON_WARNING);
        // Both lists are refreshed as after a rename, so that they show whatever name the table
        // now holds. The device row stays selected.
        RefreshDeviceNames();
        FillRegisterList();
        return;
    }
    }
}

void ModbusDialog::OnCopyDevice(wxCommandEvent&)
{
    const int address = SelectedDeviceAddress();
    if (address < 0)
        return;
    // Returns the address of the copy, or a negative number when none was made, and then the lists
    // stay as they are.
    const int copy = ModbusEdit::CopyDevice(GetModbus(), address);
    if (copy < 0)
        return;
    FillDeviceList();
    SelectDeviceByAddress(copy);
}

void ModbusDialog::OnRemoveDevice(wxCommandEvent&)
{
    const int address = SelectedDeviceAddress();
    Modbus& mb = GetModbus();
    if (address < 0)
        return;
    {
        // One lock spans lookup and removal, so the pointer cannot become stale between them. It
        // ends before the refill, which takes its own.
        auto lock = mb.Lock();
        ModbusDevice* device = mb.FindDevice(address);
        if (!device)
            return;
        mb.RemoveDevice(device);
    }
    FillDeviceList();
}

// --- settings --------------------------------------------------------------------

bool ModbusDialog::ApplySettings()
{
    Modbus& mb = GetModbus();
    // The selection is an index into m_rates, not a rate.
    mb.SetBaudrate(ModbusEdit::BaudRateOf(m_rates, m_rate->GetSelection()));
    // Held in the field's range as its focus loss holds it: a time-out of 0
    // would never wait for a reply.
    mb.SetTimeout(IntFieldValue(m_timeout));
    mb.SetDisplayHex(m_hex->GetValue());
    {
        // The table's lock before the file's, as the machine worker takes them.
        auto tableLock = mb.Lock();
        auto fileLock = ModbusTableFile.Lock();
        // Emptied first, so that entries of removed devices or registers do not remain in the
        // file's data.
        ModbusTableFile.Clear();
        mb.Save(ModbusTableFile);
    }
    // Writes after both locks have been released, so that these two are not held during disk
    // access. On false the new settings are still in force in memory; only the saving has failed.
    return ModbusTableFile.Write();
}
