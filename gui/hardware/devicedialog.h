// "Edit Device": the name and the bus address (1..255) of one device on the
// controller's Modbus.  The dialog holds no device; its caller fills it,
// shows it and applies what it reads back to the Modbus table.  The address
// is shown and typed in hexadecimal or decimal as the table's "DisplayHex"
// setting was when the dialog was built.  The bus interface is shown but
// cannot be changed (the controller has an RS485 bus only).  GUI thread only.
#pragma once
#include <wx/dialog.h>

class wxChoice;
class wxTextCtrl;

class DeviceDialog : public wxDialog {
public:
    DeviceDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);

    void SetDevice(int address, const wxString& name);
    // The name as typed and the address, held in 1..255 as the field's focus
    // loss would hold it (a text that is no number reads as 1).
    void GetDevice(int& address, wxString& name) const;

    wxTextCtrl* GetNameField() const { return m_name; }
    wxTextCtrl* GetAddressField() const { return m_address; }
    wxChoice* GetInterfaceChoice() const { return m_interface; }

private:
    wxTextCtrl* m_name = nullptr;
    wxTextCtrl* m_address = nullptr;
    wxChoice* m_interface = nullptr;
};
