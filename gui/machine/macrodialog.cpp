/*
 * Lists the macro slots, opens a slot's file in the program editor, and stores the macro and icon
 * folders. The selection handlers keep the list's row in `selected`, and EditMacro works on that
 * row. The two folder fields are working copies that reach the parameters when the dialog ends
 * with OK, whereas a macro is written as soon as the editor saves it. The handwheel switch comes
 * from outside through SetMacroDialogServices and is copied under a lock before use.
 */
#include "gui/machine/macrodialog.h"

#include "gui/widgets/richtextdisplay.h"
#include "gui/operation/gcodeeditor.h"

#include "gui/widgets/dialogbuttons.h"
#include "config/logging.h"
#include "config/configfiles.h"
#include "config/paths.h"
#include "gui/widgets/mytextctrl.h"
#include "machine/generalparams.h"
#include "machine/macros.h"
#include "machine/textfileio.h"

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>

#include <mutex>

namespace {

std::mutex g_servicesLock;
MacroDialogServices g_services;

// Returns a copy, so the callbacks run without the lock held, and a change of services during a
// long modal edit does not affect the copy in use.
MacroDialogServices Services()
{
    std::lock_guard<std::mutex> lock(g_servicesLock);
    return g_services;
}

// The program editor run for a macro file: its modal run and its error
// box go through the macro dialog (which the tests answer).
class MacroFileEditor : public GCodeEditor {
public:
    MacroFileEditor(wxWindow* parent, std::function<int(GCodeEditor&)> run,
                    std::function<void(const wxString&, const wxString&)> error)
        : GCodeEditor(parent, true), m_run(std::move(run)), m_error(std::move(error))
    {
    }

protected:
    // Both overrides hand over to the functions given at construction; EditMacro passes ones that
    // call the dialog's virtual ShowEditor and ShowError, so an override in a class derived from
    // the dialog also governs the editor.
    int RunModal() override { return m_run(*this); }
    void ShowError(const wxString& message, const wxString& caption) override { m_error(message, caption); }

private:
    std::function<int(GCodeEditor&)> m_run;
    std::function<void(const wxString&, const wxString&)> m_error;
};

} // namespace

void SetMacroDialogServices(const MacroDialogServices& services)
{
    std::lock_guard<std::mutex> lock(g_servicesLock);
    g_services = services;
}

// --- list ---------------------------------------------------------------------

MacroListCtrl::MacroListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                             const wxValidator& validator, const wxString& name)
    : wxListCtrl(parent, id, pos, size, style, validator, name)
{
    Fill();
}

// The row number must equal the slot number: EditMacro passes the selected row to MacroLabel as a
// slot. ClearAll removes the columns along with the rows, so both are built again each time.
void MacroListCtrl::Fill()
{
    ClearAll();
    InsertColumn(0, _("Name"), wxLIST_FORMAT_LEFT, 75);
    InsertColumn(1, _("Description"), wxLIST_FORMAT_LEFT, 250);
    for (int slot = 0; slot < NumMacroSlots; ++slot) {
        long row = InsertItem(slot, MacroFileName(slot));
        SetItem(row, 1, MacroLabel(slot));
    }
}

bool MacroListCtrl::GetSelectedName(wxString& name) const
{
    // The check covers -1, which stands for no selection, and a row beyond the end of the list.
    // `name` is left as it was when the result is false.
    if (selected < 0 || selected >= GetItemCount())
        return false;
    name = GetItemText(selected, 0);
    return true;
}

// --- dialog -------------------------------------------------------------------

MacroDialog::MacroDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : wxDialog(parent, id, _("Macros"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    wxPanel* panel = new wxPanel(this);
    wxBoxSizer* panelSizer = new wxBoxSizer(wxVERTICAL);

    wxBoxSizer* listRow = new wxBoxSizer(wxHORIZONTAL);
    m_list = new MacroListCtrl(panel, wxID_ANY);
    m_list->SetMinSize(ConvertDialogToPixels(wxSize(150, 120)));
    listRow->Add(m_list, 1, wxEXPAND | wxALL, 5);
    m_edit = new wxButton(panel, wxID_ANY, _("Edit Macro"));
    // Starts disabled because no row is selected yet; OnSelected and OnDeselected switch it from
    // then on.
    m_edit->Disable();
    listRow->Add(m_edit, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    panelSizer->Add(listRow, 1, wxEXPAND);

    const GeneralParams& gp = GetGeneralParams();
    wxFlexGridSizer* grid = new wxFlexGridSizer(3, 0, 0);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(panel, wxID_ANY, _("Macro path")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // The field starts from the stored folder. EditMacro reads the field and not the parameter, so
    // a folder typed here takes effect for editing before "Save".
    m_macroPath = new myTextCtrl(panel, wxID_ANY, gp.MacroDir);
    grid->Add(m_macroPath, 1, wxEXPAND | wxALL, 5);
    m_macroButton = new wxButton(panel, wxID_ANY, "> ...");
    m_macroButton->SetMinSize(wxSize(50, -1));
    grid->Add(m_macroButton, 0, wxALL, 5);
    grid->Add(new wxStaticText(panel, wxID_ANY, _("Icon path")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_iconPath = new myTextCtrl(panel, wxID_ANY, gp.IconDir);
    grid->Add(m_iconPath, 1, wxEXPAND | wxALL, 5);
    m_iconButton = new wxButton(panel, wxID_ANY, "> ...");
    m_iconButton->SetMinSize(wxSize(50, -1));
    grid->Add(m_iconButton, 0, wxALL, 5);
    panelSizer->Add(grid, 0, wxEXPAND);
    panel->SetSizer(panelSizer);
    top->Add(panel, 1, wxEXPAND | wxALL, 5);

    auto* buttons = MakeOkCancelButtons(this, _("Save"));
    top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    SetSizerAndFit(top);

    m_chooser.Define(this, [](wxWindow* owner) {
        return new wxDirDialog(owner, _("Select directory"), wxString(),
                               wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST | wxDD_CHANGE_DIR);
    });

    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &MacroDialog::OnSelected, this);
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, &MacroDialog::OnDeselected, this);
    // A double click anywhere on the list (the list hands its rows' mouse
    // events to the control first).
    m_list->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) {
        // Skip lets the list finish its own handling of the double click, and CallAfter opens the
        // modal editor once this event is done, not from inside the list's mouse handling.
        e.Skip();
        CallAfter([this] { EditMacro(); });
    });
    m_edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EditMacro(); });
    m_macroButton->Bind(wxEVT_BUTTON,
                        [this](wxCommandEvent&) { OnChooseFolder(m_macroPath, _("Select macro directory")); });
    m_iconButton->Bind(wxEVT_BUTTON,
                       [this](wxCommandEvent&) { OnChooseFolder(m_iconPath, _("Select macro icon directory")); });
}

void MacroDialog::OnSelected(wxListEvent& event)
{
    // Row and button change together, so the button is enabled while `selected` names a row.
    m_list->selected = static_cast<int>(event.GetIndex());
    m_edit->Enable();
}

void MacroDialog::OnDeselected(wxListEvent&)
{
    m_list->selected = -1;
    m_edit->Disable();
}

void MacroDialog::OnChooseFolder(wxTextCtrl* field, const wxString& message)
{
    // The field's text is resolved to a start folder for the chooser, and the choice is converted
    // back before it is stored in the field. Cancelling leaves the field unchanged.
    wxString chosen;
    if (ChooseFolder(message, Paths::ResolveConfigPath(field->GetValue()), chosen))
        field->SetValue(Paths::MakeConfigRelative(chosen));
}

bool MacroDialog::ChooseFolder(const wxString& message, const wxString& start, wxString& chosen)
{
    // One chooser serves both the macro and the icon folder, so path and title are set before each
    // showing; otherwise those of the previous use would appear.
    m_chooser->SetPath(start);
    m_chooser->SetMessage(message);
    if (m_chooser->ShowModal() != wxID_OK)
        return false;
    chosen = m_chooser->GetPath();
    return true;
}

int MacroDialog::ShowModal()
{
    // The folders are stored after the modal loop has ended and just for OK, so Cancel drops what
    // was typed in the two fields.
    int result = wxDialog::ShowModal();
    if (result == wxID_OK)
        StoreFolders();
    return result;
}

void MacroDialog::StoreFolders()
{
    // The order matters: the folders are set first, then the general parameters go into the
    // parameter table, and the table file is written last so that it contains them.
    Paths::SetMacroDir(m_macroPath->GetValue());
    Paths::SetIconDir(m_iconPath->GetValue());
    GetGeneralParams().Write(ParameterTableFile, true);
    ParameterTableFile.Write();
}

int MacroDialog::ShowEditor(GCodeEditor& editor) { return editor.ShowModal(); }

void MacroDialog::ShowError(const wxString& message, const wxString& caption)
{
    wxMessageBox(message, caption, wxOK | wxICON_ERROR, this);
}

void MacroDialog::EditMacro()
{
    // Also reached by a double click, which does not depend on the button being enabled, so a
    // missing selection is caught here.
    wxString name;
    if (m_list->selected < 0 || !m_list->GetSelectedName(name))
        return;
    const wxString path =
        wxFileName(Paths::ResolveConfigPath(m_macroPath->GetValue()), name, "txt").GetFullPath();

    // The same copy is used to switch the handwheel off before the edit and on after it. Each call
    // is guarded because calling an empty std::function throws.
    const MacroDialogServices services = Services();
    if (services.setHandwheelActive)
        services.setHandwheelActive(false);

    // The one program editor, with the macro editor's stored geometry; a
    // save that fails keeps it open with the text, so nothing typed is
    // lost.  Every "Save" marks the macros as changed, written or not.
    GCodeEditor::FileKind kind = GCodeEditor::MacroFile();
    // The original writer is copied out before kind.write is replaced. The new function calls that
    // copy; going through kind.write again would make it call itself.
    const auto write = kind.write;
    kind.write = [this, write](const wxString& file, const wxString& text) {
        edited = true;
        return write(file, text);
    };
    MacroFileEditor* editor = new MacroFileEditor(
        this, [this](GCodeEditor& e) { return ShowEditor(e); },
        [this](const wxString& message, const wxString& caption) { ShowError(message, caption); });
    // The slot's description may differ after the edit, so a successful run fetches the label
    // again for this one row; the other rows are not touched.
    if (editor->EditFile(path, false, kind, GCodeEditor::MacroEditorWindowId))
        m_list->SetItem(m_list->selected, 1, MacroLabel(m_list->selected));
    // Toolkit windows are ended with Destroy, which lets pending events finish before the object
    // is deleted. The editor's functions capture this dialog, which outlives the modal edit.
    editor->Destroy();
    if (services.setHandwheelActive)
        services.setHandwheelActive(true);
}
