/*
 * Builds the dialog's input rows and carries one register's values into them and back. The
 * constructor creates the controls and limits what the address and number fields accept;
 * SetRegister then fills the controls, and GetRegister reads them back. Both directions pass the
 * address and the register number through the Modbus object's FormatValue and ParseValue, so these
 * two need a matching pair of calls when a field is added.
 */
#include "gui/settings/registerdialog.h"

#include "config/formatting.h"
#include "gui/widgets/validators.h"

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

RegisterDialog::RegisterDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, wxString(), pos, size, wxDEFAULT_DIALOG_STYLE, "RegisterDialog")
{
    const bool hex = GetModbus().GetDisplayHex();
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    grid->AddGrowableCol(1);
    int label = 0;
    // The label names count up with the calls, from ID_STATICTEXT1 for the device name to
    // ID_STATICTEXT7 for the size, so a row put in between renames those after it.
    auto addRow = [&](const wxString& text, wxWindow* field) {
        grid->Add(new wxStaticText(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0,
                                   wxString::Format("ID_STATICTEXT%d", ++label)),
                  0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        grid->Add(field, 1, wxALL | wxEXPAND, 5);
    };
    auto text = [&](int n, long style) {
        return new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, style, wxDefaultValidator,
                              wxString::Format("ID_TEXTCTRL%d", n));
    };
    // wxWidgets tabs through controls in the order of their creation, so the fields are created in
    // the order in which the rows are added below.
    m_deviceName = text(1, 0);
    m_deviceAddress = text(2, wxTE_RIGHT);
    m_name = text(3, 0);
    m_number = text(4, wxTE_RIGHT);
    m_interval = text(5, wxTE_RIGHT);
    const wxString access[] = {_("read"), _("write")};
    m_access = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, access, 0, wxDefaultValidator,
                            "ID_CHOICE1");
    const wxString sizes[] = {_("16 bit"), _("32 bit")};
    m_size = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, sizes, 0, wxDefaultValidator,
                          "ID_CHOICE2");
    m_access->SetSelection(0);
    m_size->SetSelection(0);
    addRow(_("Device name"), m_deviceName);
    addRow(_("Device address"), m_deviceAddress);
    addRow(_("Register name"), m_name);
    addRow(_("Register number"), m_number);
    addRow(_("Poll interval"), m_interval);
    addRow(_("Access"), m_access);
    addRow(_("Size"), m_size);
    if (hex) {
        SetHexValidator(m_deviceAddress, 1, 255, nullptr);
        SetHexValidator(m_number, 0, 65535, nullptr);
    } else {
        SetIntValidator(m_deviceAddress, 1, 255, nullptr);
        SetIntValidator(m_number, 0, 65535, nullptr);
    }

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxALL | wxEXPAND, 5);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_CENTER, 5);
    SetSizerAndFit(top);
}

void RegisterDialog::SetRegister(const ModbusRegisterValues& v)
{
    const Modbus& mb = GetModbus();
    // ChangeValue, unlike SetValue, sends no text event, so filling the fields does not look like
    // typing.
    m_deviceName->ChangeValue(v.deviceName);
    // The largest address, 255, needs two hexadecimal digits (FF) and the largest register number,
    // 65535, needs four (FFFF): the 2 here and the 4 below.
    m_deviceAddress->ChangeValue(mb.FormatValue(v.deviceAddress, 2));
    m_name->ChangeValue(v.name);
    m_number->ChangeValue(mb.FormatValue(v.number, 4));
    m_interval->ChangeValue(IntToString(v.interval));
    m_access->SetSelection(v.access ? 1 : 0);
    m_size->SetSelection(v.size ? 1 : 0);
}

ModbusRegisterValues RegisterDialog::GetRegister() const
{
    const Modbus& mb = GetModbus();
    ModbusRegisterValues v;
    v.deviceName = m_deviceName->GetValue();
    // An address of 0 would name no device: the table file drops such
    // registers when it is read again.
    v.deviceAddress = std::clamp(mb.ParseValue(m_deviceAddress->GetValue()), 1, 255);
    v.name = m_name->GetValue();
    // A decimal 70000 comes back as 65535.
    v.number = std::clamp(mb.ParseValue(m_number->GetValue()), 0, 65535);
    v.interval = ParseInt(m_interval->GetValue());
    v.access = m_access->GetSelection() == 0 ? 0 : 1;
    v.size = m_size->GetSelection() == 0 ? 0 : 1;
    return v;
}
