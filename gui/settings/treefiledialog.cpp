/*
 * Shows a tree of folders and .ini files in a dialog and turns the selected item back into a file
 * path. The constructor leaves the tree empty; a ScanDir call with an unset parent creates the
 * hidden root, stores m_rootPath and fills the tree by recursion. Each selection change rebuilds
 * the path from the item labels and switches the OK button, so labels must stay the names on disk.
 * GetPath is meaningful once the dialog has ended with wxID_OK.
 */
#include "gui/settings/treefiledialog.h"

#include "config/logging.h"

#include <wx/button.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {
// What an item stands for.
class ItemKind : public wxTreeItemData {
public:
    // The tree control owns this object and deletes it with its item, so each item needs its own.
    explicit ItemKind(bool file) : isFile(file) {}
    bool isFile;
};
} // namespace

TreeFileDialog::TreeFileDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, _("Predefined parameters"), pos, size, wxCAPTION | wxRESIZE_BORDER)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(panel, wxID_ANY,
                                 _("Please select your machine type to load\na predefined parameter set or select "
                                   "the\ndefault parameter file."),
                                 wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL),
                0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    m_tree = new wxTreeCtrl(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTR_SINGLE | wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_HIDE_ROOT);
    m_tree->SetMinSize(panel->ConvertDialogToPixels(wxSize(150, 150)));
    column->Add(m_tree, 1, wxALL | wxEXPAND, 5);
    panel->SetSizer(column);
    top->Add(panel, 1, wxALL | wxEXPAND, 5);
    // With wxID_ANY the built-in wxID_OK handling does not apply, so OnOkClick has to end the
    // dialog.
    m_ok = new wxButton(this, wxID_ANY, _("OK"));
    m_ok->Disable();
    top->Add(m_ok, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    SetSizerAndFit(top);
    Centre(wxBOTH);
    m_tree->Bind(wxEVT_TREE_SEL_CHANGED, &TreeFileDialog::OnSelectionChanged, this);
    m_ok->Bind(wxEVT_BUTTON, &TreeFileDialog::OnOkClick, this);
}

void TreeFileDialog::ScanDir(const wxString& folder, const wxString& name, wxTreeItemId parent)
{
    const wxString path = wxFileName(folder, name).GetFullPath();
    if (!parent.IsOk()) {
        parent = m_tree->AddRoot(name, -1, -1, new ItemKind(false));
        m_rootPath = path;
    }
    if (!wxDir::Exists(path))
        return;
    wxDir dir(path);
    if (!dir.IsOpened())
        return;
    wxString entry;
    // Each recursion level has its own wxDir, so scanning a subfolder does not disturb this
    // enumeration.
    for (bool more = dir.GetFirst(&entry, wxEmptyString, wxDIR_DIRS); more; more = dir.GetNext(&entry)) {
        LogMessage(0x13, "parameter dir found: %s", entry.utf8_str().data());
        if (entry.CmpNoCase("Addons") == 0)
            continue;
        const wxTreeItemId item = m_tree->AppendItem(parent, entry, -1, -1, new ItemKind(false));
        ScanDir(path, entry, item);
    }
    for (bool more = dir.GetFirst(&entry, "*.ini", wxDIR_FILES); more; more = dir.GetNext(&entry)) {
        LogMessage(0x13, "parameter file found: %s", entry.utf8_str().data());
        m_tree->AppendItem(parent, entry.BeforeLast('.'), -1, -1, new ItemKind(true));
    }
}

void TreeFileDialog::OnSelectionChanged(wxTreeEvent&)
{
    const wxTreeItemId item = m_tree->GetSelection();
    if (!item.IsOk())
        return;
    auto* kind = dynamic_cast<ItemKind*>(m_tree->GetItemData(item));
    // Only a parameter file is a set: a folder, also an empty one, is not.
    if (!kind || !kind->isFile) {
        // m_selectedPath keeps its former value here; the disabled button is what blocks the
        // choice.
        m_ok->Disable();
        return;
    }
    // Walks up to the hidden root, whose name m_rootPath already contains: item "Basic" under
    // "MillA" gives "MillA/Basic", then root path, separator and ".ini" are added.
    wxString relative = m_tree->GetItemText(item);
    const wxTreeItemId root = m_tree->GetRootItem();
    for (wxTreeItemId p = m_tree->GetItemParent(item); p.IsOk() && p != root; p = m_tree->GetItemParent(p))
        relative = m_tree->GetItemText(p) + "/" + relative;
    m_selectedPath = m_rootPath + wxFileName::GetPathSeparator() + relative + ".ini";
    m_ok->Enable();
}

void TreeFileDialog::OnOkClick(wxCommandEvent&)
{
    // EndModal may only be called while the dialog runs modally.
    if (IsModal())
        EndModal(wxID_OK);
}
