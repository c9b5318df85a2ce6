/*
 * Builds the frame of the machine configuration dialog and the helpers its pages are made with.
 * The constructor copies the global records and snapshots the I/O mapping first, then creates the
 * controls and fills them. AddNumber, AddCheck and AddChoice register each control together with a
 * pointer to the record member it shows, and FillPages walks these lists before the page-specific
 * fillers run. Checkboxes and choices report edits through OnModified, while number fields are
 * checked for edits when ReadField reads them. Unless the changes were applied, the destructor
 * puts the I/O assignments back.
 */
#include "gui/config/configdialog.h"
#include "gui/config/configdialog_parts.h"
#include "config/axisnames.h"
#include "config/configfiles.h"
#include "config/constants.h"
#include "config/formatting.h"
#include "config/language.h"
#include "config/logging.h"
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

int ConfigDialog::s_lastAxis = 0;
bool ConfigDialog::s_showAllVariables = false;

ConfigDialog::ConfigDialog(wxWindow* parent, wxWindowID id)
    : wxDialog(parent, id, wxString::Format(_("%s Configuration"), Constants::AppName()), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE)
{
    // The working copies must exist before the pages, because FillPages reads m_machineParams. The
    // snapshot is likewise taken before the user can edit the live mapping.
    m_axisConfig = GetAxisConfig();
    m_machineParams = GetMachineParams();
    PackJogLists();
    m_ioSnapshot.Take(GetIoMapping());
    CreatePages();
    FillPages();
    // Cleared last, so that nothing done while building and filling counts as an edit by the user.
    m_modified = false;
    m_languageChanged = false;
}

ConfigDialog::~ConfigDialog()
{
    // Closed without Save (by whatever way): the assignments of the opening.
    if (!m_applied)
        RestoreMapping();
}

void ConfigDialog::RestoreMapping()
{
    // Without an edit on the Input/Output page the live mapping is left alone.
    if (!m_ioChanged)
        return;
    // Cleared before restoring, so a second call, such as the destructor's after an earlier
    // restore, does nothing.
    m_ioChanged = false;
    if (!m_ioSnapshot.Restore(GetIoMapping()))
        LogMessage(0x80, "Configuration cancelled: not every I/O assignment could be put back");
}

// --- construction helpers ---------------------------------------------------

wxTextCtrl* ConfigDialog::NewField(wxWindow* page, const wxString& name, FieldRange range, long style)
{
    // Right alignment is added to whatever style the caller passes, and the validator gets the
    // same range that ReadField later applies to the text.
    auto* t = new myTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxSize(110, -1), style | wxTE_RIGHT,
                             wxDefaultValidator, name);
    SetFloatValidator(t, range.min, range.max, nullptr);
    return t;
}

// Adds three cells, label, field and unit, so the grid needs three columns to keep its rows
// aligned. Without a control name the label becomes the window name, which is what Control looks
// up.
wxTextCtrl* ConfigDialog::AddNumber(wxWindow* page, wxSizer* grid, const wxString& label, const wxString& unit,
                                    FieldRange range, double GeneralParams::*general,
                                    double MachineParams::*machine, const RowNames& names)
{
    grid->Add(new wxStaticText(page, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0,
                               names.label ? names.label : wxStaticTextNameStr),
              0, wxALIGN_CENTER_VERTICAL);
    wxTextCtrl* t = NewField(page, names.control ? wxString(names.control) : label, range);
    grid->Add(t, 1, wxEXPAND);
    grid->Add(new wxStaticText(page, wxID_ANY, wxGetTranslation(unit), wxDefaultPosition, wxDefaultSize, 0,
                               names.unit ? names.unit : wxStaticTextNameStr),
              0, wxALIGN_CENTER_VERTICAL);
    // A field without a member pointer is not registered: FillPages skips it and its page has to
    // fill it. No handler is bound either, since ReadField detects edits from the control's own
    // modified flag.
    if (general || machine)
        m_numbers.push_back({t, range, general, machine});
    return t;
}

wxCheckBox* ConfigDialog::AddCheck(wxWindow* page, wxSizer* sizer, const wxString& label,
                                   bool GeneralParams::*general, bool MachineParams::*machine, const char* name)
{
    auto* c = new wxCheckBox(page, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                             name ? wxString(name) : label);
    sizer->Add(c, 0, wxALL, 2);
    // Only a checkbox bound to a record member is registered and reports changes through
    // OnModified; for an unbound one the page must bind its own handler.
    if (general || machine) {
        m_bools.push_back({c, general, machine});
        c->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnModified, this);
    }
    return c;
}

wxChoice* ConfigDialog::AddChoice(wxWindow* page, wxSizer* grid, const wxString& label, const wxArrayString& items,
                                  int GeneralParams::*general, int MachineParams::*machine, const RowNames& names)
{
    grid->Add(new wxStaticText(page, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0,
                               names.label ? names.label : wxStaticTextNameStr),
              0, wxALIGN_CENTER_VERTICAL);
    auto* c = new wxChoice(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, items, 0, wxDefaultValidator,
                           names.control ? wxString(names.control) : label);
    grid->Add(c, 1, wxEXPAND);
    // A choice has no unit label. In a three-column grid an empty cell takes its place, otherwise
    // the next row's label would slide into the unit column.
    if (auto* flex = dynamic_cast<wxFlexGridSizer*>(grid); flex && flex->GetCols() == 3)
        grid->AddSpacer(0);
    if (general || machine) {
        m_choices.push_back({c, general, machine});
        c->Bind(wxEVT_CHOICE, &ConfigDialog::OnModified, this);
    }
    return c;
}

double ConfigDialog::ReadField(wxTextCtrl* field, FieldRange range)
{
    // Only ever sets the flag, so one edited field marks the dialog as modified however many
    // unedited ones are read after it. ChangeValue resets the control's own flag, so filled-in
    // values do not count as edits.
    if (field->IsModified())
        m_modified = true;
    return ReadRangedValue(field->GetValue(), range);
}

int ConfigDialog::Message(const wxString& text, const wxString& caption, long style, int dontAnnoy)
{
    // The replacement function comes first and also receives the don't-annoy id. Otherwise an id
    // of 0 or more selects the box the user can silence, and -1 the plain message box.
    if (m_message)
        return m_message(text, caption, style, dontAnnoy);
    if (dontAnnoy >= 0)
        return ShowDontAnoyMessage(text, caption, dontAnnoy, style, this);
    return wxMessageBox(text, caption, style, this);
}

void ConfigDialog::CreatePages()
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    // Assigned before the page builders run, so the member is already valid inside them.
    m_notebook = new wxNotebook(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "ID_NOTEBOOK1");
    // The order of these calls is the tab order, and therefore also the page index in the
    // notebook.
    m_notebook->AddPage(CreateGeneralPage(), _("General"));
    m_notebook->AddPage(CreateAssignPage(), _("Assign Axes"));
    m_notebook->AddPage(CreateAxisPage(), _("Axes Config"));
    m_notebook->AddPage(CreateExtrasPage(), _("Extras"));
    m_notebook->AddPage(CreateIoPage(), _("Input/Output"));
    m_notebook->AddPage(CreateJogPage(), _("Jogspeed"));
    m_notebook->AddPage(CreateSpecialPage(), _("Special"));
    m_notebook->AddPage(CreateSafetyPage(), _("Safety"));
    m_notebook->AddPage(CreateVariablesPage(), _("Variables"));
    m_notebook->AddPage(CreateMaintenancePage(), _("Maintenance"));

    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    panelSizer->Add(m_notebook, 1, wxEXPAND | wxALL, 5);
    panel->SetSizerAndFit(panelSizer);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    auto* buttons = new wxStdDialogButtonSizer;
    auto* save = new wxButton(this, wxID_OK, _("Save"));
    save->SetDefault();
    buttons->AddButton(save);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, _("Cancel")));
    buttons->Realize();
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 5);
    SetSizerAndFit(top);
    // The fitted size becomes the minimum, so the dialog cannot get smaller than its layout needs.
    SetMinSize(GetSize());
    CreateOriginPictures();
    // Only a factory is handed over here; the lambda captures nothing and gets the owner window as
    // its argument.
    m_dirChooser.Define(this, [](wxWindow* owner) {
        auto* chooser = new wxDirDialog(owner, _("Select directory"), wxString(),
                                        wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST, wxDefaultPosition, wxDefaultSize,
                                        "wxDirDialog");
        chooser->SetName("wxDirDialog"); // GTK's chooser drops the name given to Create
        return chooser;
    });

    // Handlers added with Bind run before wxDialog's own event table, so these methods decide
    // about cancelling, saving and closing before the default handling can end the dialog.
    Bind(wxEVT_BUTTON, &ConfigDialog::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_BUTTON, &ConfigDialog::OnSave, this, wxID_OK);
    Bind(wxEVT_CLOSE_WINDOW, &ConfigDialog::OnClose, this);
}

// Both variants share width, alignment and range validator; only the control class differs.
wxTextCtrl* ConfigDialog::NewNumberField(wxWindow* page, const wxString& name, FieldRange range, bool plain)
{
    if (!plain)
        return NewField(page, name, range);
    auto* t = new wxTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxSize(110, -1), wxTE_RIGHT,
                             wxDefaultValidator, name);
    SetFloatValidator(t, range.min, range.max, nullptr);
    return t;
}

// Entry i describes variable 951 + i, so the order is fixed: index 22, the number of slots,
// belongs to #973. The texts are also the keys for the translation lookup, so altering even the
// spelling of one loses its translation.
const char* const ConfigDialog::kMacroParameterDescriptions[32] = {
    "tool length probe lower Z-limit",     "tool length probe approach feed",
    "tool length probe height for Z0 finder", "3D probe approach feed",
    "3D probe tip ball diameter",          "drill hole finder max. diameter",
    "edge finder corner distance",         "edge finder max. edge distance",
    "edge finder 2nd point distance",      "tool length probe X position",
    "tool length probe Y position",        "tool length probe Z offset",
    "tool length probe X safety position", "tool length probe Y safety position",
    "tool changer X position of T1",       "tool changer Y position of T1",
    "tool changer Z position of T1",       "tool changer X offset T2 to T1",
    "tool changer Y offset T2 to T1",      "tool changer X aproach distance",
    "tool changer Y aproach distance",     "tool changer Z aproach distance",
    "tool changer number of slots",        "tool changer X safety position",
    "tool changer Y safety position",      "tool changer Z safety position",
    "Z axis lower limit",                  "camera 1 offset X",
    "camera 1 offset Y",                   "camera 1 offset Z",
    "plasma cut THC nominal voltage",      "3D probe Z offset"};

wxString ConfigDialog::VariableDescription(int n)
{
    // Translated at each call, so the text follows the language in use at that moment. For example
    // 957 gives index 6, the edge finder corner distance, while 950 and 983 give "-".
    return wxGetTranslation(n >= 951 && n <= 982 ? kMacroParameterDescriptions[n - 951] : "-");
}

// --- filling -----------------------------------------------------------------

void ConfigDialog::FillPages()
{
    // General values come straight from the global record, machine values from the working copy.
    // The setters used in these loops send no events, so filling does not trigger OnModified.
    const GeneralParams& gp = GetGeneralParams();
    for (const NumberField& f : m_numbers)
        f.ctrl->ChangeValue(Fmt(f.general ? gp.*f.general : m_machineParams.*f.machine));
    for (const BoolField& f : m_bools)
        f.ctrl->SetValue(f.general ? gp.*f.general : m_machineParams.*f.machine);
    for (const ChoiceField& f : m_choices) {
        const int v = f.general ? gp.*f.general : m_machineParams.*f.machine;
        // A stored number without a matching item leaves the choice empty instead of selecting a
        // wrong one: with four items, 3 selects the last and 4 or -1 selects none.
        f.ctrl->SetSelection(v >= 0 && v < int(f.ctrl->GetCount()) ? v : wxNOT_FOUND);
    }

    // These follow the loops, so a page can still adjust a bound control after its plain value is
    // set. "Axes Config" has no filler of its own in this sequence.
    FillGeneralPage(gp);
    FillAssignPage(gp);
    FillExtrasPage(gp);
    FillIoPage(gp);
    FillJogPage(gp);
    FillSpecialPage(gp);
    FillSafetyPage(gp);
    FillVariablesPage(gp);
    FillMaintenancePage(gp);
}
