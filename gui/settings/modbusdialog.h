// "MODBUS Configuration": the operator edits the global Modbus table: the
// data rate (bit/s) and time-out (ms) of the serial bus behind the
// controller, whether bus addresses and register numbers are shown in
// hexadecimal, the devices (bus address 1..255 and name) and their holding
// registers.  Devices and registers change in the table at once; the rate
// and the time-out only in ApplySettings, which the opener calls after OK
// and which also writes "ModbusTable.txt".  The opener undoes everything on
// Cancel by reading the table file again.  The dialog keeps no copy of the
// table: each list row carries the bus address or the register key.
//
// Threads: the GUI thread; each edit holds the table's lock while it runs.
#pragma once
#include <wx/dialog.h>

#include <functional>
#include <vector>

#include "io/modbusedit.h"

class DeviceDialog;
class RegisterDialog;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxListCtrl;
class wxListEvent;
class wxTextCtrl;

class ModbusDialog : public wxDialog {
public:
    ModbusDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);

    // Takes over rate, time-out and the display setting and writes the
    // whole table into "ModbusTable.txt"; false when the file could not be
    // written (the table keeps the new values).
    bool ApplySettings();

    // How the register dialog was run: an edit of the selected register, an
    // add, or again after the duplicate message with the values entered.
    enum class RegisterMode { Edit, Add, Again };
    // Fills the register dialog for `mode`, runs it and, on OK, returns the
    // entered values in `v`; the values are remembered for the next add
    // whatever the answer.  True on OK.
    bool RunRegisterDialog(RegisterMode mode, ModbusRegisterValues& v);
    // The duplicate message: wxOK goes back to the register dialog, wxCANCEL
    // gives the change up.
    int AskDuplicateRegister();

    // The handlers.
    void OnHexClicked(wxCommandEvent& event);
    void OnDeviceSelected(wxListEvent& event);
    void OnDeviceDeselected(wxListEvent& event);
    void OnEditDevice(wxCommandEvent& event);
    void OnCopyDevice(wxCommandEvent& event);
    void OnRemoveDevice(wxCommandEvent& event);
    void OnRegisterSelected(wxListEvent& event);
    void OnRegisterDeselected(wxListEvent& event);
    void OnEditRegister(wxCommandEvent& event);
    void OnAddRegister(wxCommandEvent& event);
    void OnRemoveRegister(wxCommandEvent& event);

    // Marks the row selected (-1: none) as a click would.
    void SelectDevice(int row);
    void SelectRegister(int row);
    void SelectDeviceByAddress(int address);
    int GetSelectedDeviceRow() const { return m_deviceRow; }
    int GetSelectedRegisterRow() const { return m_registerRow; }
    const ModbusRegisterValues& GetRememberedValues() const { return m_remembered; }

    // The sub-dialogs' modal runs (a test answers them); they return the
    // dialog's end code.  Unset, the dialog is shown modally.
    std::function<int(RegisterDialog&)> runRegisterDialog;
    std::function<int(DeviceDialog&)> runDeviceDialog;

    wxChoice* GetRateChoice() const { return m_rate; }
    wxTextCtrl* GetTimeoutField() const { return m_timeout; }
    wxCheckBox* GetHexBox() const { return m_hex; }
    wxListCtrl* GetDeviceList() const { return m_devices; }
    wxListCtrl* GetRegisterList() const { return m_registers; }
    wxButton* GetEditDeviceButton() const { return m_editDevice; }
    wxButton* GetCopyDeviceButton() const { return m_copyDevice; }
    wxButton* GetRemoveDeviceButton() const { return m_removeDevice; }
    wxButton* GetEditRegisterButton() const { return m_editRegister; }
    wxButton* GetAddRegisterButton() const { return m_addRegister; }
    wxButton* GetRemoveRegisterButton() const { return m_removeRegister; }

private:
    void FillDeviceList();
    void FillDeviceRow(int row, const ModbusDevice& device);
    // The names of the listed devices written again; the selection stays.
    void RefreshDeviceNames();
    void FillRegisterList();
    void FillRegisterRow(int row, const ModbusRegister& reg);
    int SelectedDeviceAddress() const;

    wxChoice* m_rate = nullptr;
    std::vector<int> m_rates; // the rate of each entry of m_rate
    wxTextCtrl* m_timeout = nullptr;
    wxCheckBox* m_hex = nullptr;
    wxListCtrl* m_devices = nullptr;
    wxListCtrl* m_registers = nullptr;
    wxButton* m_editDevice = nullptr;
    wxButton* m_copyDevice = nullptr;
    wxButton* m_removeDevice = nullptr;
    wxButton* m_editRegister = nullptr;
    wxButton* m_addRegister = nullptr;
    wxButton* m_removeRegister = nullptr;
    int m_deviceRow = -1;
    int m_registerRow = -1;
    // Offered to the next add while no register row is selected.
    ModbusRegisterValues m_remembered;
};
