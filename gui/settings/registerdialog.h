// The small dialog in which the operator enters one holding register of the
// Modbus table: its device (name and bus address), its description and
// number, its poll interval (ms), read or write access and 16 or 32 bit.
// It only shows and returns the values; the Modbus configuration dialog
// fills it, gives it its title and stores what it returns.  Addresses and
// numbers are shown and typed in hexadecimal or decimal as the table's
// "DisplayHex" setting was when the dialog was built.  GUI thread only.
#pragma once
#include <wx/dialog.h>

#include "io/modbusedit.h"

class wxChoice;
class wxTextCtrl;

class RegisterDialog : public wxDialog {
public:
    RegisterDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);

    void SetRegister(const ModbusRegisterValues& v);
    // The fields as typed; a number that is no number reads as 0, and the
    // address and the register number are held in their ranges (1..255,
    // 0..65535) as the fields' focus loss would hold them.
    ModbusRegisterValues GetRegister() const;

    wxTextCtrl* GetDeviceNameField() const { return m_deviceName; }
    wxTextCtrl* GetDeviceAddressField() const { return m_deviceAddress; }
    wxTextCtrl* GetNameField() const { return m_name; }
    wxTextCtrl* GetNumberField() const { return m_number; }
    wxTextCtrl* GetIntervalField() const { return m_interval; }
    wxChoice* GetAccessChoice() const { return m_access; }
    wxChoice* GetSizeChoice() const { return m_size; }

private:
    wxTextCtrl* m_deviceName = nullptr;
    wxTextCtrl* m_deviceAddress = nullptr;
    wxTextCtrl* m_name = nullptr;
    wxTextCtrl* m_number = nullptr;
    wxTextCtrl* m_interval = nullptr;
    wxChoice* m_access = nullptr;
    wxChoice* m_size = nullptr;
};
