/*
 * Builds a small form for a device's name and bus address and converts between its fields and
 * plain values. The constructor lays out the fields and picks the address filter; SetDevice and
 * GetDevice then move the data, as no validator is given a variable to fill. Formatting and
 * parsing go through the Modbus object, whose number base has to agree with the filter chosen.
 */
#include "gui/hardware/devicedialog.h"

#include "gui/widgets/validators.h"
#include "io/modbus.h"

#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

DeviceDialog::DeviceDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, _("Edit Device"), pos, size, wxDEFAULT_DIALOG_STYLE, "DeviceDialog")
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* grid = new wxFlexGridSizer(2, 5, 5);
    grid->AddGrowableCol(1);
    auto label = [&](const wxString& text, const char* name) {
        grid->Add(new wxStaticText(panel, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, name), 0,
                  wxALL | wxALIGN_CENTER_VERTICAL, 5);
    };
    label(_("Device name"), "ID_STATICTEXT1");
    m_name = new wxTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                            "ID_TEXTCTRL1");
    grid->Add(m_name, 1, wxALL | wxEXPAND, 5);
    label(_("Device address"), "ID_STATICTEXT2");
    m_address = new wxTextCtrl(panel, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_RIGHT,
                               wxDefaultValidator, "ID_TEXTCTRL2");
    // The base of the filter is fixed here for the dialog's life. The null target leaves reading
    // the field to GetDevice.
    if (GetModbus().GetDisplayHex())
        SetHexValidator(m_address, 1, 255, nullptr);
    else
        SetIntValidator(m_address, 1, 255, nullptr);
    grid->Add(m_address, 1, wxALL | wxEXPAND, 5);
    label(_("Interface"), "ID_STATICTEXT3");
    const wxString interfaces[] = {_("RTU (RS485)"), _("TCP/IP")};
    m_interface = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 2, interfaces, 0,
                               wxDefaultValidator, "ID_CHOICE1");
    m_interface->SetSelection(0);
    m_interface->Disable();
    grid->Add(m_interface, 1, wxALL | wxEXPAND, 5);
    panel->SetSizer(grid);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxALL | wxEXPAND, 5);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_CENTER, 5);
    SetSizerAndFit(top);
}

void DeviceDialog::SetDevice(int address, const wxString& name)
{
    // ChangeValue fills the fields without sending text events.
    m_name->ChangeValue(name);
    m_address->ChangeValue(GetModbus().FormatValue(address, 2));
}

void DeviceDialog::GetDevice(int& address, wxString& name) const
{
    // The range is enforced here as well, without relying on the field having lost the focus: a
    // parsed 0 gives 1 and 300 gives 255.
    name = m_name->GetValue();
    // Address 0 names no device: the table file drops it when read again.
    address = std::clamp(GetModbus().ParseValue(m_address->GetValue()), 1, 255);
}
