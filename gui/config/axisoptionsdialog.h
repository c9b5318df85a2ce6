// "Advanced Axis Configuration": the step/dir signal mode of one axis row
// (incremental, or a servo whose absolute position is read over MODBUS),
// the MODBUS register that delivers that position and the machine-wide
// homing policy of absolute encoders ("AbsEncType").  SaveAxis stores at
// once into the global machine parameters, the MODBUS axis table and both
// files.  GUI thread only; the machine is idle while it is open.
#pragma once
#include <wx/dialog.h>

#include <functional>

class IoAssignDialog;
class ModbusRegister;
class wxButton;
class wxRadioButton;
class wxTextCtrl;

class AxisOptionsDialog : public wxDialog {
public:
    AxisOptionsDialog(wxWindow* parent, wxWindowID id);

    // Row 0..7 of the axis assignment and the text shown for it.
    void LoadAxis(int row, const wxString& title);
    // False when a file could not be written.
    bool SaveAxis();
    void UpdateControls();
    void ReadStepMode();
    void ReadHomingMode();

    void OnStepModeSelect(wxCommandEvent& event);
    void OnHomingModeSelect(wxCommandEvent& event);
    void OnChangeRegister(wxCommandEvent& event);

    // Picks the position register among the MODBUS table's read registers
    // (the signal assignment dialog in its register selection); returns
    // false when nothing was chosen.  Replaceable for tests.
    std::function<bool(ModbusRegister*& reg)> chooseRegister;
    // The modal run of that selection dialog; replaceable for tests.
    std::function<int(IoAssignDialog& dialog)> runRegisterDialog;

    int GetStepMode() const { return stepMode; }
    int GetHomingMode() const { return homingMode; }
    ModbusRegister* GetPosRegister() const { return posRegister; }
    wxRadioButton* GetStepButton(int mode) const { return m_step[mode]; }
    wxRadioButton* GetHomingButton(int mode) const { return m_homing[mode]; }
    wxButton* GetChangeButton() const { return m_change; }
    wxTextCtrl* GetTitleField() const { return m_title; }

private:
    bool ChooseRegister(ModbusRegister*& reg);

    int axis = 0;
    int stepMode = 0;
    int homingMode = 0;
    ModbusRegister* posRegister = nullptr;

    wxTextCtrl* m_title = nullptr;
    wxRadioButton* m_step[3] = {};
    wxRadioButton* m_homing[3] = {};
    wxTextCtrl* m_device = nullptr;
    wxTextCtrl* m_deviceAddress = nullptr;
    wxTextCtrl* m_register = nullptr;
    wxTextCtrl* m_registerAddress = nullptr;
    wxButton* m_change = nullptr;
};
