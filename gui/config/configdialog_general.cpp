// The configuration dialog's page "General".
#include "gui/config/configdialog.h"
#include "gui/config/configdialog_parts.h"
#include "config/axisnames.h"
#include "config/configfiles.h"
#include "config/constants.h"
#include "config/formatting.h"
#include "config/language.h"
#include "config/logging.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "config/parameters.h"
#include "config/paths.h"
#include "gui/config/axisoptionsdialog.h"
#include "gui/config/languagechooser.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/config/stepcalcdlg.h"
#include "gui/widgets/validators.h"
#include "gui/hardware/estopoverride.h"
#include "gui/hardware/ioassigndialog.h"
#include "gui/machine/axisnamechoice.h"
#include "gui/machine/parafiledialog.h"
#include "gui/widgets/dontanoymsgbox.h"
#include "gui/state/guiparameters.h"
#include "users/usermanagement.h"
#include "io/iomapping.h"
#include "io/standardpins.h"
#include "io/modbus.h"
#include "motion/machinestate.h"
#include "motion/trajectorylimits.h"
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/gbsizer.h>
#include <wx/imaglist.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <algorithm>
#include <cmath>
#include <utility>

using namespace configdialog;

// Builds the page's controls, shows stored values in them and reacts to the user's choices. Some
// choices and the check boxes are entered in m_choices and m_bools with the GeneralParams member
// they stand for; language, comment, display units and watch path have control members of their
// own, which FillGeneralPage sets. The controls have to be created before the other methods run,
// as those use them unchecked. The handlers set m_modified once a change stands. A new machine
// type reaches beyond this page: it also renews the axis page and the input list.
wxPanel* ConfigDialog::CreateGeneralPage()
{
    using G = GeneralParams;
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL2");
    // Two columns, label and field. The number of rows is left open, so a further label and field
    // pair simply makes a new row.
    auto* left = new wxFlexGridSizer(2, 4, 8);
    left->AddGrowableCol(1);
    // A label is a child window of the page and is merely placed by the sizer, so the lambda needs
    // both.
    auto labelCell = [&](wxSizer* sizer, const wxString& text, const wxString& name) {
        sizer->Add(NamedLabel(page, text, name), 0, wxALIGN_CENTER_VERTICAL);
    };
    wxArrayString languages;
    ListSelectableLanguages(languages);
    labelCell(left, _("Language"), "ID_STATICTEXT1");
    m_language = NamedChoice(page, "ID_CHOICE1", wxArrayString(), wxSize(100, -1));
    // The entry texts serve as keys: FillGeneralPage compares them with the stored language and
    // OnLanguageSelect passes them to LoadLanguage. They must therefore stay untranslated.
    m_language->Append(languages);
    m_language->Bind(wxEVT_CHOICE, &ConfigDialog::OnLanguageSelect, this);
    left->Add(m_language, 1, wxEXPAND);
    labelCell(left, _("Machine Type"), "ID_STATICTEXT2");
    // Created without entries; FillMachineTypes puts the type names in.
    m_machineTypeChoice = NamedChoice(page, "ID_CHOICE2", wxArrayString(), wxSize(100, -1));
    m_machineTypeChoice->Bind(wxEVT_CHOICE, &ConfigDialog::OnMachineTypeSelect, this);
    left->Add(m_machineTypeChoice, 1, wxEXPAND);
    labelCell(left, _("Comment"), "ID_STATICTEXT3");
    m_comment = new myTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxSize(200, 50), wxTE_MULTILINE,
                               wxDefaultValidator, "ID_TEXTCTRL1");
    m_comment->SetMinSize(wxSize(200, 50));
    m_comment->SetToolTip(_("enter machine description here"));
    left->Add(m_comment, 1, wxEXPAND);
    // Rows count from 0: language 0, machine type 1, comment 2. Spare height thus goes to the
    // multi-line comment field.
    left->AddGrowableRow(2);
    labelCell(left, _("Options"), "ID_STATICTEXT50");

    auto* options = new wxGridBagSizer(4, 8);
    options->Add(NamedLabel(page, _("Display Units"), "ID_STATICTEXT117"), {0, 0}, {1, 1}, wxALIGN_CENTER_VERTICAL);
    // The order of the two entries is fixed by FillGeneralPage, which selects 1 for DisplayInch
    // and 0 otherwise.
    m_displayUnits = NamedChoice(page, "ID_CHOICE30", Items({"metric (mm)", "imperial (inch)"}));
    options->Add(m_displayUnits, {0, 1}, {1, 1}, wxEXPAND);
    options->Add(NamedLabel(page, _("Automatic reload"), "ID_STATICTEXT118"), {1, 0}, {1, 1},
                 wxALIGN_CENTER_VERTICAL);
    auto* reload = NamedChoice(page, "ID_CHOICE34",
                               Items({"never", "ask if same file is modified", "ask for any new file",
                                      "always without asking", "spool mode"}));
    // Entered with its member here, the choice is left out of FillGeneralPage, which sets just the
    // controls that are not in these tables.
    m_choices.push_back({reload, &G::WatchFileMode, nullptr});
    options->Add(reload, {1, 1}, {1, 2}, wxEXPAND);
    options->Add(NamedLabel(page, _("watch path"), "ID_STATICTEXT119", wxALIGN_RIGHT), {2, 0}, {1, 1},
                 wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT);
    // Read-only for the user: a new path comes in through the "..." button, whose handler appends
    // the path separator.
    m_watchPath = new myTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxSize(200, -1), wxTE_READONLY,
                                 wxDefaultValidator, "ID_TEXTCTRL40");
    options->Add(m_watchPath, {2, 1}, {1, 2}, wxEXPAND);
    auto* browse = NamedButton(page, "...", "ID_BUTTON12", wxBU_EXACTFIT);
    browse->Bind(wxEVT_BUTTON, &ConfigDialog::OnSelectWatchPath, this);
    options->Add(browse, {2, 3}, {1, 1}, wxALIGN_CENTER_VERTICAL);
    // The table holds plain literals, so the texts are translated in the loop below, when the
    // boxes are created. The member pointer says which bool of GeneralParams a box stands for.
    const struct {
        const char* text;
        const char* name;
        bool G::*key;
    } checks[] = {{"Reload last job at startup", "ID_CHECKBOX16", &G::LoadLastJob},
                  {"Stop preview at first error", "ID_CHECKBOX21", &G::StopOnError},
                  {"Ignore Z range during preview", "ID_CHECKBOX26", &G::ignoreZPreview}};
    // Box i goes to grid row 3 + i, so the three boxes take rows 3, 4 and 5 and the next control
    // starts at row 6. A fourth box would need the loop bound raised and row 6 moved down, since a
    // wxGridBagSizer cell can hold one item.
    for (int i = 0; i < 3; ++i) {
        auto* c = NamedCheck(page, wxGetTranslation(checks[i].text), checks[i].name);
        c->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnModified, this);
        m_bools.push_back({c, checks[i].key, nullptr});
        options->Add(c, {3 + i, 0}, {1, 2});
    }
    options->Add(NamedLabel(page, _("Restore coordinate transformation from last sesion"), "ID_STATICTEXT164",
                            wxALIGN_CENTRE_HORIZONTAL),
                 {6, 0}, {1, 2}, wxALIGN_CENTER);
    auto* restore = NamedChoice(page, "ID_CHOICE41", Items({"on request", "always", "never"}));
    restore->Bind(wxEVT_CHOICE, &ConfigDialog::OnModified, this);
    m_choices.push_back({restore, &G::RestoreTransformation, nullptr});
    options->Add(restore, {6, 2}, {1, 2}, wxEXPAND);
    left->Add(options, 1, wxEXPAND);

    auto* right = new wxGridBagSizer(4, 8);
    right->Add(NamedLabel(page, _("Tool change"), "ID_STATICTEXT73"), {0, 0}, {1, 1}, wxALIGN_CENTER_VERTICAL);
    auto* toolChange = NamedChoice(page, "ID_CHOICE7", Items({"manually", "automatic", "ignore"}), wxSize(60, -1));
    toolChange->Bind(wxEVT_CHOICE, &ConfigDialog::OnModified, this);
    m_choices.push_back({toolChange, &G::ToolChangeMode, nullptr});
    right->Add(toolChange, {0, 1}, {1, 1}, wxEXPAND);
    auto* alwaysG79 = NamedCheck(page, _("Always measure tool length after manual toolchange"), "ID_CHECKBOX43");
    m_bools.push_back({alwaysG79, &G::AlwaysG79, nullptr});
    right->Add(alwaysG79, {1, 0}, {1, 2});
    auto* interruptible = NamedCheck(page, _("Tool change is interruptible"), "ID_CHECKBOX51");
    m_bools.push_back({interruptible, &G::ToolChangeInt, nullptr});
    right->Add(interruptible, {2, 0}, {1, 1});
    right->Add(NamedLabel(page, _("G53 behaviour"), "ID_STATICTEXT151"), {3, 0}, {1, 1}, wxALIGN_CENTER_VERTICAL);
    // OnG53ModeSelect relies on this order: index 2, "automatic", is the one entry chosen without
    // a warning.
    m_g53Choice = NamedChoice(page, "ID_CHOICE36", Items({"always modal", "always non-modal", "automatic"}));
    m_g53Choice->SetToolTip(_("Modal means G53 stays active until a G54..G59 is invoked (compatible with older "
                              "Quorvane versions).\nNon-modal means G53 is effective only for the current line of "
                              "code (compatible with the RS274 standard)."));
    m_g53Choice->Bind(wxEVT_CHOICE, &ConfigDialog::OnG53ModeSelect, this);
    m_choices.push_back({m_g53Choice, &G::ModalG53, nullptr});
    right->Add(m_g53Choice, {3, 1}, {1, 1}, wxEXPAND);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    // wxEXPAND in a horizontal sizer stretches the height, which is what lets the comment row
    // grow. The right half keeps its own height.
    top->Add(left, 0, wxEXPAND | wxALL, 5);
    top->AddSpacer(20);
    top->Add(right, 0, wxALL, 5);
    page->SetSizer(top);
    top->Fit(page);
    return page;
}

// The page "General" from the stored values.
void ConfigDialog::FillGeneralPage(const GeneralParams& gp)
{
    // Case is ignored in the comparison. Without a match the selection is left as it was, which
    // for a freshly filled choice means none (-1).
    for (unsigned i = 0; i < m_language->GetCount(); ++i)
        if (m_language->GetString(i).CmpNoCase(gp.Language) == 0)
            m_language->SetSelection(i);
    // The index to go back to if a language chosen later cannot be loaded. It may be -1, which
    // OnLanguageSelect allows for.
    m_languageLoaded = m_language->GetSelection();
    // ChangeValue sends no text event, unlike SetValue, so filling the page does not look like
    // typing by the user.
    m_comment->ChangeValue(gp.MachineDescr);
    m_displayUnits->SetSelection(gp.DisplayInch ? 1 : 0);
    m_watchPath->ChangeValue(gp.WatchFileDir);
}

// --- general page --------------------------------------------------------------

void ConfigDialog::OnLanguageSelect(wxCommandEvent& event)
{
    // The language is loaded as soon as it is chosen. Example: entry 2 is in use and entry 4 fails
    // to load; the choice goes back to 2, language 2 is loaded again, and neither
    // m_languageChanged nor m_modified is set.
    const int sel = event.GetSelection();
    if (sel >= 0 && !LoadLanguage(m_language->GetString(sel))) {
        // A damaged or unreadable catalogue: the operator is told, and the
        // language in use stays chosen (and is what OK stores).
        const wxString failed = m_language->GetString(sel);
        // SetSelection sends no choice event, so this does not call the handler again.
        m_language->SetSelection(m_languageLoaded);
        // With -1 the language in use has no entry in the list, so its name is taken from the
        // stored parameters instead.
        LoadLanguage(m_languageLoaded >= 0 ? m_language->GetString(m_languageLoaded) : GetGeneralParams().Language);
        ShowLanguageLoadFailure(failed, GetTitle());
        return;
    }
    // Reached after a successful load, so this index is a valid one to return to the next time.
    m_languageLoaded = sel;
    m_languageChanged = true;
    m_modified = true;
}

void ConfigDialog::OnSelectWatchPath(wxCommandEvent&)
{
    // The chooser opens at the current watch path or, if there is none yet, at the NC file path.
    wxString start = m_watchPath->GetValue();
    if (start.empty())
        start = guiParameters.NcFilePath;
    m_dirChooser->SetPath(start);
    wxString chosen = start;
    int result = wxID_CANCEL;
    // runDirChooser, when set, takes the place of the modal dialog and hands back the path through
    // `chosen`. Both branches leave a result code and a path, so the code after them is the same.
    if (runDirChooser) {
        result = runDirChooser(*m_dirChooser, chosen);
    } else {
        result = m_dirChooser->ShowModal();
        chosen = m_dirChooser->GetPath();
    }
    // A cancelled chooser changes neither the path nor m_modified.
    if (result != wxID_OK)
        return;
    // With the path separator of this platform appended.
    m_watchPath->ChangeValue(chosen + wxFILE_SEP_PATH);
    m_modified = true;
}

void ConfigDialog::OnG53ModeSelect(wxCommandEvent&)
{
    // The warning has an OK button alone, so it informs but does not take the choice back; the
    // dialog counts as modified either way.
    if (m_g53Choice->GetSelection() != 2)
        Message(_("Changing the G53 behaviour mode affects\nall macros. Make sure you have installed\nmacros that are "
                  "compatible with the selected\nmode and software version!"),
                _("Warning"), wxOK | wxCENTRE);
    m_modified = true;
}

void ConfigDialog::FillMachineTypes()
{
    // Cleared first, so that a repeated call does not add the names twice. The index of an entry
    // equals its machine type number, and the selection is lost with the old entries.
    m_machineTypeChoice->Clear();
    for (int t = 0; t < GetMachineTypeCount(); ++t)
        m_machineTypeChoice->Append(GetMachineTypeName(t));
}

void ConfigDialog::OnMachineTypeSelect(wxCommandEvent&)
{
    // The axis page is shown anew below: what was typed there first.
    StoreAxisPage();
    // The order counts: the typed axis values are stored before the type is applied, and the
    // gantry modes and axis configuration are brought up to date before LoadAxisPage shows the
    // page again.
    ApplyMachineType(false);
    FillGantryModes();
    ApplyAxisConfiguration();
    LoadAxisPage();
    // The signal descriptions are made with the dialog's axis configuration, so the input list is
    // refilled after that has been applied.
    FillInputList();
    m_modified = true;
}
