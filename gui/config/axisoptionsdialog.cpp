/*
 * Builds a dialog for one axis row and carries its settings between the MODBUS axis table, the
 * machine parameters and the controls. LoadAxis must run after construction, since it sets the
 * row, the register and both modes that the other methods work on. A click on a radio button is
 * read back into stepMode or homingMode, and a step mode change also refreshes the controls
 * through UpdateControls. A newly picked register is held only in posRegister until SaveAxis,
 * which the caller runs, stores everything and writes both files.
 */
#include "gui/config/axisoptionsdialog.h"

#include "config/configfiles.h"
#include "config/parafile.h"
#include "gui/widgets/validators.h"
#include "gui/hardware/ioassigndialog.h"
#include "io/modbus.h"
#include "machine/machineparams.h"

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

AxisOptionsDialog::AxisOptionsDialog(wxWindow* parent, wxWindowID id)
    : wxDialog(parent, id, _("Advanced Axis Configuration"))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(this, wxID_ANY, _("Selected Axis"), wxDefaultPosition, wxDefaultSize, 0,
                              "ID_STATICTEXT18"),
             0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_title = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(40, -1), wxTE_READONLY,
                             wxDefaultValidator, "ID_TEXTCTRL5");
    row->Add(m_title, 0, wxALL, 5);
    top->Add(row);

    auto* mode = new wxStaticBoxSizer(wxVERTICAL, this, _("Step/Dir Signal Mode"));
    const wxString steps[3] = {_("Incremental (classical stepper or servo), no MODBUS"),
                               _("Servo, single turn absolute, with MODBUS"),
                               _("Servo, multi turn absolute, with MODBUS")};
    // Only the first button carries wxRB_GROUP, which opens a group that lasts until the next
    // button with that flag. The homing loop below sets it again, so the two sets of three exclude
    // each other only within themselves.
    for (int i = 0; i < 3; ++i) {
        m_step[i] = new wxRadioButton(this, wxID_ANY, steps[i], wxDefaultPosition, wxDefaultSize,
                                      i == 0 ? wxRB_GROUP : 0, wxDefaultValidator,
                                      wxString::Format("ID_RADIOBUTTON%d", i + 1));
        m_step[i]->Bind(wxEVT_RADIOBUTTON, &AxisOptionsDialog::OnStepModeSelect, this);
        mode->Add(m_step[i], 0, wxALL, 3);
    }
    m_step[0]->SetValue(true);
    top->Add(mode, 0, wxEXPAND | wxALL, 5);

    auto* bus = new wxStaticBoxSizer(wxVERTICAL, this, _("MODBUS Configuration"));
    auto* grid = new wxFlexGridSizer(4, 4, 8);
    // Each call adds two cells, a label and a read-only field. With four grid columns, device and
    // its address fill the first row, register and its address the second, and the Change button
    // starts the third.
    auto field = [&](const wxString& label, const char* labelName, const char* name, int width) {
        grid->Add(new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, labelName), 0,
                  wxALIGN_CENTER_VERTICAL);
        auto* t = new wxTextCtrl(this, wxID_ANY, wxString(), wxDefaultPosition, wxSize(width, -1), wxTE_READONLY,
                                 wxDefaultValidator, name);
        grid->Add(t);
        return t;
    };
    m_device = field(_("MODBUS Device"), "ID_STATICTEXT2", "ID_TEXTCTRL1", 160);
    m_deviceAddress = field(_("Address"), "ID_STATICTEXT5", "ID_TEXTCTRL3", 40);
    m_register = field(_("Position Register"), "ID_STATICTEXT3", "ID_TEXTCTRL2", 160);
    m_registerAddress = field(_("Address"), "ID_STATICTEXT4", "ID_TEXTCTRL4", 40);
    SetIntValidator(m_deviceAddress, 1, 255, nullptr);
    SetIntValidator(m_registerAddress, 0, 65535, nullptr);
    m_change = new wxButton(this, wxID_ANY, _("Change..."), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                            "ID_BUTTON1");
    // Starts disabled to match the preselected incremental mode; UpdateControls enables it once a
    // MODBUS mode is chosen.
    m_change->Disable();
    m_change->Bind(wxEVT_BUTTON, &AxisOptionsDialog::OnChangeRegister, this);
    grid->Add(m_change);
    bus->Add(grid, 0, wxALL, 3);
    top->Add(bus, 0, wxEXPAND | wxALL, 5);

    auto* homing = new wxStaticBoxSizer(wxVERTICAL, this, _("Homing Options"));
    const wxString homes[3] = {_("Homing whenever required after drive disabled/enabled"),
                               _("Homing only once after power up"),
                               _("No homing, battery buffered absolute encoder")};
    for (int i = 0; i < 3; ++i) {
        m_homing[i] = new wxRadioButton(this, wxID_ANY, homes[i], wxDefaultPosition, wxDefaultSize,
                                        i == 0 ? wxRB_GROUP : 0, wxDefaultValidator,
                                        wxString::Format("ID_RADIOBUTTON%d", i + 4));
        m_homing[i]->Bind(wxEVT_RADIOBUTTON, &AxisOptionsDialog::OnHomingModeSelect, this);
        homing->Add(m_homing[i], 0, wxALL, 3);
    }
    m_homing[0]->SetValue(true);
    top->Add(homing, 0, wxEXPAND | wxALL, 5);

    auto* buttons = new wxStdDialogButtonSizer;
    // No handler is bound for Save here: wxDialog itself ends the modal run with wxID_OK, and
    // storing is left to SaveAxis.
    buttons->AddButton(new wxButton(this, wxID_OK, _("Save")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxALIGN_CENTER | wxALL, 5);
    SetSizerAndFit(top);
}

void AxisOptionsDialog::LoadAxis(int row, const wxString& title)
{
    axis = row;
    m_title->ChangeValue(title);
    Modbus& modbus = GetModbus();
    posRegister = modbus.GetAxisPosRegister(axis);
    // An absolute mode needs a register to read from, so a row without one is loaded as
    // incremental whatever mode the table holds.
    stepMode = posRegister ? modbus.GetAxisStepMode(axis) : 0;
    homingMode = GetMachineParams().AbsEncType;
    UpdateControls();
}

// Shows the members in the controls. ChangeValue and the radio buttons' SetValue send no events,
// so OnStepModeSelect can call this without being triggered again.
void AxisOptionsDialog::UpdateControls()
{
    if (stepMode != 0) {
        if (posRegister) {
            const Modbus& modbus = GetModbus();
            ModbusDevice* device = posRegister->GetDevice();
            // A register may come without a device; the name field is then emptied.
            m_device->ChangeValue(device ? device->GetName() : wxString());
            m_deviceAddress->ChangeValue(modbus.FormatValue(posRegister->GetDeviceAddress(), 2));
            m_register->ChangeValue(posRegister->GetName());
            m_registerAddress->ChangeValue(modbus.FormatValue(posRegister->GetAddress(), 4));
        }
        m_change->Enable();
        // Mode 1 selects the single turn button and any other nonzero mode the multi turn one, so
        // a stored 3 would show as multi turn and be read back as 2.
        m_step[stepMode == 1 ? 1 : 2]->SetValue(true);
    } else {
        m_step[0]->SetValue(true);
        m_change->Disable();
    }
    // A policy outside 0..2 has no button, so the current selection stays. SaveAxis then stores
    // what the buttons show, not the loaded number.
    if (homingMode >= 0 && homingMode < 3)
        m_homing[homingMode]->SetValue(true);
}

void AxisOptionsDialog::ReadStepMode()
{
    // Falls back to 0 when neither absolute button is set, so the first button needs no test of
    // its own.
    stepMode = m_step[1]->GetValue() ? 1 : m_step[2]->GetValue() ? 2 : 0;
}

void AxisOptionsDialog::ReadHomingMode()
{
    homingMode = m_homing[1]->GetValue() ? 1 : m_homing[2]->GetValue() ? 2 : 0;
}

void AxisOptionsDialog::OnStepModeSelect(wxCommandEvent&)
{
    ReadStepMode();
    // Leaving a MODBUS mode only disables the Change button. posRegister is kept, so going back
    // shows the same register again.
    UpdateControls();
}

void AxisOptionsDialog::OnHomingModeSelect(wxCommandEvent&) { ReadHomingMode(); }

bool AxisOptionsDialog::ChooseRegister(ModbusRegister*& reg)
{
    if (chooseRegister)
        return chooseRegister(reg);
    // The position is read: the dialog offers the devices' read registers.
    IoAssignDialog dialog(this);
    dialog.runModal = runRegisterDialog;
    // Works on a copy, so the caller's pointer stays untouched when the dialog is cancelled or
    // answers without a register.
    ModbusRegister* chosen = reg;
    if (!dialog.SelectModbusRegister(chosen) || !chosen)
        return false;
    reg = chosen;
    return true;
}

void AxisOptionsDialog::OnChangeRegister(wxCommandEvent&)
{
    ModbusRegister* reg = posRegister;
    if (ChooseRegister(reg)) {
        posRegister = reg;
        UpdateControls();
    }
}

bool AxisOptionsDialog::SaveAxis()
{
    // Reads the buttons once more, so that the stored modes are those on screen even if no select
    // event came before.
    ReadStepMode();
    ReadHomingMode();
    MachineParams& params = GetMachineParams();
    // Not tied to the row: this one value holds for the whole machine, so saving any row replaces
    // it.
    params.AbsEncType = homingMode;
    params.WriteAxes(ParameterTableFile);
    bool ok = ParameterTableFile.Write();
    Modbus& modbus = GetModbus();
    modbus.SetAxisPosRegister(axis, posRegister);
    modbus.SetAxisStepMode(axis, stepMode);
    modbus.Save(ModbusTableFile);
    // Write stands before the && so that the MODBUS file is written even when the parameter file
    // failed; the result is true only if both succeeded.
    ok = ModbusTableFile.Write() && ok;
    return ok;
}
