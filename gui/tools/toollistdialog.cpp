/*
 * Shows the tool table as a list and edits the table through it. The selection events keep the
 * list's m_selectedRow current; the actions turn that row back into a number and place and fetch
 * the record afresh from the table. Edit, Add and Remove change the shared table at once, not when
 * the dialog closes, and then call Refill, which rebuilds the list and drops the selection. Moving
 * the tool changer leaves the table alone and goes through the two callbacks given to the
 * constructor.
 */
#include "gui/tools/toollistdialog.h"

#include "gui/widgets/dialogbuttons.h"
#include "config/formatting.h"
#include "config/paths.h"
#include "gui/widgets/toolimages.h"
#include "gui/tools/tooldialog.h"
#include "gui/tools/toolfields.h"
#include "gui/tools/toollistexport.h"
#include "gui/tools/toolpicklist.h"
#include "machine/generalparams.h"
#include "machine/tooltable.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/imaglist.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>

ToolListCtrl::ToolListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                           const wxValidator& validator, const wxString& name)
    : wxListCtrl(parent, id, pos, size, style, validator, name)
{
    // FillList takes the column titles from the label set, so this comes first.
    m_labelSet = CurrentToolLabelSet();
    FillList();
}

void ToolListCtrl::FillList()
{
    // The columns are inserted again below; without removing them, each refill would add another
    // fourteen.
    DeleteAllItems();
    DeleteAllColumns();
    m_selectedRow = -1;
    auto width = [this](int du) { return ConvertDialogToPixels(wxSize(du, 0)).x; };
    InsertColumn(0, _("Type"), wxLIST_FORMAT_LEFT, width(28));
    InsertColumn(1, _("T#"), wxLIST_FORMAT_LEFT, width(28));
    InsertColumn(2, _("P#"), wxLIST_FORMAT_LEFT, width(28));
    InsertColumn(3, _("Name"), wxLIST_FORMAT_LEFT, width(100));
    // Property i belongs in column 4 + i, here and in the row loop below: defaultS, index 4, is in
    // column 8.
    for (int i = 0; i < 10; ++i)
        InsertColumn(4 + i, GetToolPropertyShortName(m_labelSet, i), wxLIST_FORMAT_LEFT, width(33));
    // One consistent reading of the table, also while the machine's worker
    // runs a macro that changes it.
    long row = 0;
    for (const ToolRecord& r : GetToolTable().GetAll()) {
        InsertToolRow(*this, row, r);
        for (int i = 0; i < 10; ++i)
            SetItem(row, 4 + i, FormatFixed(r.*kToolProperties[i], 9, true));
        ++row;
    }
    FitColumnsToTexts(*this);
}

bool ToolListCtrl::GetSelectedTool(int& number, int& place) const
{
    return ReadToolRow(*this, m_selectedRow, number, place);
}

ToolListDialog::ToolListDialog(wxWindow* parent, MdiRunner runMdi, VarSetter setVar0, wxWindowID id,
                               const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, _("Tool List"), pos, size,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxMAXIMIZE_BOX | wxRESIZE_BORDER),
      m_runMdi(std::move(runMdi)), m_setVar0(std::move(setVar0))
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    list = new ToolListCtrl(panel, wxID_ANY);
    SetLeastListSize(*list, panel->ConvertDialogToPixels(wxSize(300, 200)));
    row->Add(list, 1, wxALL | wxEXPAND, 5);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    auto button = [&](const wxString& label, const char* name) {
        auto* b = new wxButton(panel, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                               name);
        buttons->Add(b, 0, wxALL | wxEXPAND, 5);
        return b;
    };
    editButton = button(_("Edit"), "ID_BUTTON3");
    addButton = button(_("Add"), "ID_BUTTON2");
    removeButton = button(_("Remove"), "ID_BUTTON1");
    csvButton = button(_("Save as .csv"), "ID_BUTTON4");
    atcButton = button(_("Move ATC\nto tool"), "ID_BUTTON5");
    // Both need a row, and none is selected yet. OnToolSelected enables them, and OnToolDeselected
    // and Refill disable them again.
    editButton->Disable();
    removeButton->Disable();
    row->Add(buttons, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    panel->SetSizer(row);
    top->Add(panel, 1, wxALL | wxEXPAND, 5);
    auto* std = MakeOkCancelButtons(this, _("Save"));
    top->Add(std, 0, wxALIGN_CENTER_HORIZONTAL);
    m_images.reset(CreateToolImageList());
    m_chooser.Define(this, [](wxWindow* owner) {
        return new wxFileDialog(owner, _("Select file"), wxEmptyString, wxEmptyString, _("*.csv"), wxFD_OPEN);
    });
    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);

    list->Bind(wxEVT_LIST_ITEM_SELECTED, &ToolListDialog::OnToolSelected, this);
    list->Bind(wxEVT_LIST_ITEM_DESELECTED, &ToolListDialog::OnToolDeselected, this);
    list->Bind(wxEVT_LEFT_DCLICK, &ToolListDialog::OnListDoubleClick, this);
    editButton->Bind(wxEVT_BUTTON, &ToolListDialog::OnEdit, this);
    addButton->Bind(wxEVT_BUTTON, &ToolListDialog::OnAddTool, this);
    removeButton->Bind(wxEVT_BUTTON, &ToolListDialog::OnRemove, this);
    csvButton->Bind(wxEVT_BUTTON, &ToolListDialog::OnSaveCsv, this);
    atcButton->Bind(wxEVT_BUTTON, &ToolListDialog::OnMoveAtc, this);

    m_labelSet = CurrentToolLabelSet();
    if (m_labelSet != 0)
        SetTitle(_("Material List"));
    list->SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);
    // The button runs M61, so it is shown only if the macro directory holds a readable M61.txt,
    // and never on label sets 1 and 2.
    const wxString macro = wxFileName(Paths::ResolveConfigPath(GetGeneralParams().MacroDir), "M61", "txt").GetFullPath();
    atcButton->Show(m_labelSet == 0 && wxFileName::IsFileReadable(macro));
    // The button may have been hidden after the sizer was fitted, so the column is laid out again.
    Layout();
}

// The images are freed before the child windows are, so the list gives them up first.
ToolListDialog::~ToolListDialog() { list->SetImageList(nullptr, wxIMAGE_LIST_SMALL); }

void ToolListDialog::Refill()
{
    // The rebuilt list shows no selection, so none is remembered either.
    list->FillList();
    // The buttons are reset by hand, without relying on a deselect event from the cleared list.
    editButton->Disable();
    removeButton->Disable();
}

void ToolListDialog::OnToolSelected(wxListEvent& event)
{
    list->m_selectedRow = int(event.GetIndex());
    if (list->m_selectedRow >= 0) {
        editButton->Enable();
        removeButton->Enable();
    }
}

void ToolListDialog::OnToolDeselected(wxListEvent&)
{
    list->m_selectedRow = -1;
    editButton->Disable();
    removeButton->Disable();
}

// The record is both input and result and is written only after OK. The edited values must be
// fetched before Destroy, because they live in the dialog.
bool ToolListDialog::EditTool(ToolRecord& record)
{
    auto* d = new ToolDialog(this, record);
    const bool ok = d->ShowModal() == wxID_OK;
    if (ok)
        d->GetTool(record);
    d->Destroy();
    return ok;
}

bool ToolListDialog::RunToolDialog(ToolRecord& record) { return EditTool(record); }

int ToolListDialog::AskOverwrite()
{
    wxMessageDialog box(this, _("Tool with same number already exists\nDo you want to overwrite it?"),
                        _("Add Tool"), wxYES_NO | wxCANCEL);
    return box.ShowModal();
}

void ToolListDialog::Tell(const wxString& message, const wxString& caption)
{
    wxMessageBox(message, caption, wxOK | wxCENTRE, nullptr);
}

bool ToolListDialog::ChooseCsvFile(wxString& path)
{
    if (m_chooser->ShowModal() != wxID_OK)
        return false;
    path = m_chooser->GetPath();
    return true;
}

// Returns true when the record may be stored under its number and place. If another tool is
// already there, the operator decides: Yes allows the overwrite, No drops the whole edit, and
// Cancel sets again, on which the callers reopen the editor with the values already entered. self
// is the tool being edited, or null when adding.
bool ToolListDialog::ConfirmReplace(const ToolRecord& record, bool& again, const ToolRecord* self)
{
    again = false;
    ToolRecord other;
    if (!GetToolTable().GetTool(other, record.number, record.place))
        return true;
    // Finding the edited tool itself is no clash. The comparison uses the record the table
    // returned.
    if (self && other.number == self->number && other.place == self->place)
        return true;
    switch (AskOverwrite()) {
    case wxID_YES:
        return true;
    case wxID_CANCEL:
        again = true;
        return false;
    default:
        return false;
    }
}

// number and place keep the tool's old key while the loop changes copy, and original keeps the
// record as it was for ConfirmReplace. copy lives outside the loop, so the entries survive a
// return to the editor. With no row selected, as after a double click on empty space, nothing
// happens.
void ToolListDialog::EditSelectedTool()
{
    int number = 0, place = 0;
    ToolRecord copy;
    if (!list->GetSelectedTool(number, place) || !GetToolTable().GetTool(copy, number, place))
        return;
    const ToolRecord original = copy;
    for (;;) {
        if (!RunToolDialog(copy))
            return;
        // Another tool of the new number and place is replaced only after
        // the operator agreed.
        const bool moved = copy.number != number || copy.place != place;
        bool again = false;
        if (!moved || ConfirmReplace(copy, again, &original))
            break;
        if (!again)
            return;
    }
    // The tool is addressed by its old key, since copy may carry a new one: tool 5 renumbered to 7
    // is passed as 5 together with a record numbered 7.
    GetToolTable().ReplaceTool(number, place, copy);
    Refill();
}

void ToolListDialog::OnEdit(wxCommandEvent&) { EditSelectedTool(); }

void ToolListDialog::OnListDoubleClick(wxMouseEvent& event)
{
    // Skip lets the list's own mouse handling go on. The tool comes from the remembered row and
    // not from the mouse position.
    event.Skip();
    EditSelectedTool();
}

void ToolListDialog::OnAddTool(wxCommandEvent&)
{
    // A selected tool serves as the template for the new one. Without one, the record starts blank
    // with a type suited to the machine: 15, "beam / jet", on label sets 1 and 2, 13, "knife", on
    // machine type 3, and otherwise 1, "end mill".
    ToolRecord record;
    int number = 0, place = 0;
    if (!list->GetSelectedTool(number, place) || !GetToolTable().GetTool(record, number, place)) {
        record = ToolRecord();
        record.type = m_labelSet != 0 ? 15 : GetGeneralParams().MachineType == 3 ? 13 : 1;
    }
    // The free number is only a proposal. The operator can type another, so the result is still
    // checked for a clash.
    record.number = GetToolTable().GetFreeNumber();
    for (;;) {
        if (!RunToolDialog(record))
            return;
        bool again = false;
        if (ConfirmReplace(record, again))
            break;
        if (!again)
            return;
    }
    GetToolTable().AddTool(record);
    Refill();
}

void ToolListDialog::OnRemove(wxCommandEvent&)
{
    int number = 0, place = 0;
    if (!list->GetSelectedTool(number, place))
        return;
    // No question is asked first; the tool leaves the table at once.
    GetToolTable().RemoveTool(number, place);
    Refill();
}

void ToolListDialog::OnSaveCsv(wxCommandEvent&)
{
    wxString path;
    if (!ChooseCsvFile(path))
        return;
    wxString error;
    if (!WriteToolListCsv(path, GetToolTable(), GetGeneralParams().MachineType, &error))
        Tell(wxString::Format(_("Could not open file %s"), path) + "\n" + error, path);
}

void ToolListDialog::OnMoveAtc(wxCommandEvent&)
{
    int number = 0, place = 0;
    if (!list->GetSelectedTool(number, place)) {
        Tell(_("No tool selected."), wxMessageBoxCaptionStr);
        return;
    }
    // Place 0 falls back to the tool number: tool 12 in place 3 gives 3, while tool 12 in place 0
    // gives 12.
    const int target = place != 0 ? place : number;
    if (!m_runMdi)
        return;
    // M61 is sent without an argument, so the target has to be handed over before the line runs.
    if (m_setVar0)
        m_setVar0(target);
    m_runMdi("M61");
}
