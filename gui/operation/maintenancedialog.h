// The warning before maintenance mode: a modal dialog "Maintenance Mode"
// whose OK stays disabled until "I have read and understood this" is
// ticked.  The caller enters maintenance mode only for OK with the box
// ticked (EntersMaintenance).
//
// GUI thread only.
#pragma once
#include <wx/dialog.h>

class wxButton;
class wxCheckBox;
class wxPanel;
class wxStaticBitmap;
class wxStaticText;
class wxStdDialogButtonSizer;

class MaintenanceDialog : public wxDialog {
public:
    // Position and size are not applied: the dialog sizes itself.
    MaintenanceDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxDefaultSize);
    ~MaintenanceDialog() override = default;

    // The result of the modal run and the box decide.
    bool EntersMaintenance(int result) const;

    void OnAcknowledge(wxCommandEvent& event);

    wxCheckBox* acknowledgement = nullptr;
    wxButton* GetOkButton() const { return m_ok; }
    wxStaticText* GetHeadline() const { return m_headline; }

private:
    wxPanel* m_panel = nullptr;
    wxStaticBitmap* m_picture = nullptr;
    wxStaticText* m_headline = nullptr;
    wxStaticText* m_warning = nullptr;
    wxStaticText* m_rights = nullptr;
    wxStdDialogButtonSizer* m_buttons = nullptr;
    wxButton* m_ok = nullptr;
};
