// ImportSetup: the start dialog "DXF-Import Settings" of every DXF import.
// It shows the drawing's file name and layer count; "Start conversation"
// converts with the stored settings, "Setup Importfilter" (enabled by the
// caller for users with the right) opens the DXF import dialog first.  Both
// end the dialog with wxID_OK; the close box gives wxID_CANCEL.
//
// GUI thread only.
#pragma once
#include <wx/dialog.h>

class wxButton;
class wxPanel;
class wxStaticText;
class wxTextCtrl;

class ImportSetup : public wxDialog {
public:
    ImportSetup(wxWindow* parent, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    void OnSetupFilter(wxCommandEvent& event);
    void OnStartConversion(wxCommandEvent& event);

    wxPanel* m_panel = nullptr;
    wxTextCtrl* m_fileName = nullptr;   // set by the caller, never read
    wxStaticText* m_layerCount = nullptr;
    wxButton* m_setup = nullptr;        // "Setup Importfilter", disabled at first
    wxButton* m_start = nullptr;        // "Start conversation"
    wxStaticText* m_hint = nullptr;
    wxStaticText* m_fileLabel = nullptr;
    wxStaticText* m_countLabel = nullptr;
    // "Setup Importfilter" ended the dialog.
    bool m_setupChosen = false;
};
