// "Change Username": shows a user's present name and takes a new one,
// starting from a copy of the present name.  It stores nothing; the caller
// reads the new name after OK and checks it.  GUI thread only.
#pragma once
#include <wx/dialog.h>

class myTextCtrl;

class ChgUsrnameDialog : public wxDialog {
public:
    ChgUsrnameDialog(wxWindow* parent, const wxString& oldName, wxWindowID id = wxID_ANY,
                     const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    wxString GetNewName() const;
    myTextCtrl* GetNewField() const { return m_newName; }
    myTextCtrl* GetOldField() const { return m_oldName; }
    void OnNewNameText(wxCommandEvent& event);

private:
    myTextCtrl* m_newName = nullptr;
    myTextCtrl* m_oldName = nullptr;
};
