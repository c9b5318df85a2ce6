// "Predefined parameters": the operator picks one predefined parameter set
// (a parameter export file "*.ini") from the folder tree below the
// "defaults" folder of the parameter folder, one subfolder per machine type;
// a folder named "Addons" (any case) is left out.  Items are tagged as file
// or folder, so only a parameter file can be chosen.  GUI thread only.
#pragma once
#include <wx/dialog.h>
#include <wx/treectrl.h>

class wxButton;

class TreeFileDialog : public wxDialog {
public:
    TreeFileDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);

    // Adds the folder `name` inside `folder` below `parent` with everything
    // below it; an unset parent makes it the (hidden) root.
    void ScanDir(const wxString& folder, const wxString& name, wxTreeItemId parent);
    // The chosen parameter file; empty while none was chosen.
    wxString GetPath() const { return m_selectedPath; }

    void OnSelectionChanged(wxTreeEvent& event);
    void OnOkClick(wxCommandEvent& event);

    wxTreeCtrl* GetTree() const { return m_tree; }
    wxButton* GetOkButton() const { return m_ok; }

private:
    wxString m_selectedPath;
    wxString m_rootPath;
    wxTreeCtrl* m_tree = nullptr;
    wxButton* m_ok = nullptr;
};
