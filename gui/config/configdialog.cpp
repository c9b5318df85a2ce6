#include "gui/config/configdialog.h"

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
#include "gui/config/mytextctrl.h"
#include "gui/config/stepcalcdlg.h"
#include "gui/config/validators.h"
#include "gui/hardware/estopoverride.h"
#include "gui/hardware/ioassigndialog.h"
#include "gui/machine/axisnamechoice.h"
#include "gui/machine/parafiledialog.h"
#include "gui/operation/dontanoymsgbox.h"
#include "gui/panels/guiparameters.h"
#include "gui/users/usermanagement.h"
#include "io/iomapping.h"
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

int ConfigDialog::s_lastAxis = 0;
bool ConfigDialog::s_showAllVariables = false;

namespace {

wxString Fmt(double v) { return FormatFixed(v, 9, true); }

wxArrayString Items(std::initializer_list<const char*> texts)
{
    wxArrayString a;
    for (const char* t : texts)
        a.Add(wxGetTranslation(t));
    return a;
}

wxFlexGridSizer* Grid(int cols)
{
    auto* g = new wxFlexGridSizer(cols, 4, 8);
    g->AddGrowableCol(1);
    return g;
}

wxStaticBoxSizer* Group(wxWindow* page, const wxString& title)
{
    return new wxStaticBoxSizer(wxVERTICAL, page, title);
}

// The right of "Machine...".
constexpr int kMachineConfigRight = 10020100;

constexpr int UnitResolution = 0, UnitVelocity = 1, UnitAccel = 2, UnitPosition = 3;

} // namespace

ConfigDialog::ConfigDialog(wxWindow* parent, wxWindowID id)
    : wxDialog(parent, id, wxString::Format(_("%s Configuration"), Constants::AppName()), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE)
{
    m_axisConfig = GetAxisConfig();
    m_machineParams = GetMachineParams();
    PackJogEntries(m_machineParams.JogSpeed);
    PackJogEntries(m_machineParams.JogStep);
    m_ioSnapshot.Take(GetIoMapping());
    CreatePages();
    FillPages();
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
    if (!m_ioChanged)
        return;
    m_ioChanged = false;
    if (!m_ioSnapshot.Restore(GetIoMapping()))
        LogMessage(0x80, "Configuration cancelled: not every I/O assignment could be put back");
}

// --- construction helpers ---------------------------------------------------

wxTextCtrl* ConfigDialog::NewField(wxWindow* page, const wxString& name, FieldRange range)
{
    auto* t = new wxTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxSize(110, -1), 0, wxDefaultValidator,
                             name);
    SetFloatValidator(t, range.min, range.max, nullptr);
    return t;
}

wxTextCtrl* ConfigDialog::AddNumber(wxWindow* page, wxSizer* grid, const wxString& label, const wxString& unit,
                                    FieldRange range, double GeneralParams::*general,
                                    double MachineParams::*machine)
{
    grid->Add(new wxStaticText(page, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    wxTextCtrl* t = NewField(page, label, range);
    grid->Add(t, 1, wxEXPAND);
    grid->Add(new wxStaticText(page, wxID_ANY, unit), 0, wxALIGN_CENTER_VERTICAL);
    if (general || machine)
        m_numbers.push_back({t, range, general, machine});
    return t;
}

wxCheckBox* ConfigDialog::AddCheck(wxWindow* page, wxSizer* sizer, const wxString& label,
                                   bool GeneralParams::*general, bool MachineParams::*machine)
{
    auto* c = new wxCheckBox(page, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, label);
    sizer->Add(c, 0, wxALL, 2);
    if (general || machine) {
        m_bools.push_back({c, general, machine});
        c->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnModified, this);
    }
    return c;
}

wxChoice* ConfigDialog::AddChoice(wxWindow* page, wxSizer* grid, const wxString& label, const wxArrayString& items,
                                  int GeneralParams::*general, int MachineParams::*machine)
{
    grid->Add(new wxStaticText(page, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
    auto* c = new wxChoice(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, items, 0, wxDefaultValidator, label);
    grid->Add(c, 1, wxEXPAND);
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
    if (field->IsModified())
        m_modified = true;
    return ReadRangedValue(field->GetValue(), range);
}

int ConfigDialog::Message(const wxString& text, const wxString& caption, long style, int dontAnnoy)
{
    if (m_message)
        return m_message(text, caption, style, dontAnnoy);
    if (dontAnnoy >= 0)
        return ShowDontAnoyMessage(text, caption, dontAnnoy, style, this);
    return wxMessageBox(text, caption, style, this);
}

void ConfigDialog::CreatePages()
{
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    m_notebook = new wxNotebook(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "ID_NOTEBOOK1");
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
    SetMinSize(GetSize());
    CreateOriginPictures();
    m_dirChooser = new wxDirDialog(this, _("Select directory"), wxString(), wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST,
                                   wxDefaultPosition, wxDefaultSize, "wxDirDialog");
    m_dirChooser->SetName("wxDirDialog"); // GTK's chooser drops the name given to Create

    Bind(wxEVT_BUTTON, &ConfigDialog::OnCancel, this, wxID_CANCEL);
    Bind(wxEVT_BUTTON, &ConfigDialog::OnSave, this, wxID_OK);
    Bind(wxEVT_CLOSE_WINDOW, &ConfigDialog::OnClose, this);
}

namespace {

// Controls of the first four pages, created under their window names.
wxStaticText* NamedLabel(wxWindow* page, const wxString& text, const wxString& name, long style = 0)
{
    return new wxStaticText(page, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, style, name);
}

wxChoice* NamedChoice(wxWindow* page, const wxString& name, const wxArrayString& items,
                      const wxSize& size = wxDefaultSize)
{
    auto* c = new wxChoice(page, wxID_ANY, wxDefaultPosition, size, items, 0, wxDefaultValidator, name);
    if (!items.empty())
        c->SetSelection(0);
    return c;
}

wxCheckBox* NamedCheck(wxWindow* page, const wxString& text, const wxString& name)
{
    return new wxCheckBox(page, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
}

wxButton* NamedButton(wxWindow* page, const wxString& text, const wxString& name, long style = 0)
{
    return new wxButton(page, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, style, wxDefaultValidator, name);
}

// The origin pictures' files, index = OrientXY (lower left, lower right,
// upper right, upper left).
const char* const kOriginPictures[4] = {"Origin_DL.png", "Origin_DR.png", "Origin_UR.png", "Origin_UL.png"};

} // namespace

wxTextCtrl* ConfigDialog::NewNumberField(wxWindow* page, const wxString& name, FieldRange range, bool plain)
{
    wxTextCtrl* t = plain ? new wxTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxSize(110, -1), wxTE_RIGHT,
                                           wxDefaultValidator, name)
                          : new myTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxSize(110, -1),
                                           wxTE_RIGHT, wxDefaultValidator, name);
    SetFloatValidator(t, range.min, range.max, nullptr);
    return t;
}

wxPanel* ConfigDialog::CreateGeneralPage()
{
    using G = GeneralParams;
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL2");
    auto* left = new wxFlexGridSizer(2, 4, 8);
    left->AddGrowableCol(1);
    auto labelCell = [&](wxSizer* sizer, const wxString& text, const wxString& name) {
        sizer->Add(NamedLabel(page, text, name), 0, wxALIGN_CENTER_VERTICAL);
    };
    wxArrayString languages;
    ListSelectableLanguages(languages);
    labelCell(left, _("Language"), "ID_STATICTEXT1");
    m_language = NamedChoice(page, "ID_CHOICE1", wxArrayString(), wxSize(100, -1));
    m_language->Append(languages);
    m_language->Bind(wxEVT_CHOICE, &ConfigDialog::OnLanguageSelect, this);
    left->Add(m_language, 1, wxEXPAND);
    labelCell(left, _("Machine Type"), "ID_STATICTEXT2");
    m_machineTypeChoice = NamedChoice(page, "ID_CHOICE2", wxArrayString(), wxSize(100, -1));
    m_machineTypeChoice->Bind(wxEVT_CHOICE, &ConfigDialog::OnMachineTypeSelect, this);
    left->Add(m_machineTypeChoice, 1, wxEXPAND);
    labelCell(left, _("Comment"), "ID_STATICTEXT3");
    m_comment = new myTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxSize(200, 50), wxTE_MULTILINE,
                               wxDefaultValidator, "ID_TEXTCTRL1");
    m_comment->SetMinSize(wxSize(200, 50));
    m_comment->SetToolTip(_("enter machine description here"));
    left->Add(m_comment, 1, wxEXPAND);
    left->AddGrowableRow(2);
    labelCell(left, _("Options"), "ID_STATICTEXT50");

    auto* options = new wxGridBagSizer(4, 8);
    options->Add(NamedLabel(page, _("Display Units"), "ID_STATICTEXT117"), {0, 0}, {1, 1}, wxALIGN_CENTER_VERTICAL);
    m_displayUnits = NamedChoice(page, "ID_CHOICE30", Items({"metric (mm)", "imperial (inch)"}));
    options->Add(m_displayUnits, {0, 1}, {1, 1}, wxEXPAND);
    options->Add(NamedLabel(page, _("Automatic reload"), "ID_STATICTEXT118"), {1, 0}, {1, 1},
                 wxALIGN_CENTER_VERTICAL);
    auto* reload = NamedChoice(page, "ID_CHOICE34",
                               Items({"never", "ask if same file is modified", "ask for any new file",
                                      "always without asking", "spool mode"}));
    m_choices.push_back({reload, &G::WatchFileMode, nullptr});
    options->Add(reload, {1, 1}, {1, 2}, wxEXPAND);
    options->Add(NamedLabel(page, _("watch path"), "ID_STATICTEXT119", wxALIGN_RIGHT), {2, 0}, {1, 1},
                 wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT);
    m_watchPath = new myTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxSize(200, -1), wxTE_READONLY,
                                 wxDefaultValidator, "ID_TEXTCTRL40");
    options->Add(m_watchPath, {2, 1}, {1, 2}, wxEXPAND);
    auto* browse = NamedButton(page, "...", "ID_BUTTON12", wxBU_EXACTFIT);
    browse->Bind(wxEVT_BUTTON, &ConfigDialog::OnSelectWatchPath, this);
    options->Add(browse, {2, 3}, {1, 1}, wxALIGN_CENTER_VERTICAL);
    const struct {
        const char* text;
        const char* name;
        bool G::*key;
    } checks[] = {{"Reload last job at startup", "ID_CHECKBOX16", &G::LoadLastJob},
                  {"Stop preview at first error", "ID_CHECKBOX21", &G::StopOnError},
                  {"Ignore Z range during preview", "ID_CHECKBOX26", &G::ignoreZPreview}};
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
    m_g53Choice = NamedChoice(page, "ID_CHOICE36", Items({"always modal", "always non-modal", "automatic"}));
    m_g53Choice->SetToolTip(_("Modal means G53 stays active until a G54..G59 is invoked (compatible with older "
                              "Quorvane versions).\nNon-modal means G53 is effective only for the current line of "
                              "code (compatible with the RS274 standard)."));
    m_g53Choice->Bind(wxEVT_CHOICE, &ConfigDialog::OnG53ModeSelect, this);
    m_choices.push_back({m_g53Choice, &G::ModalG53, nullptr});
    right->Add(m_g53Choice, {3, 1}, {1, 1}, wxEXPAND);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left, 0, wxEXPAND | wxALL, 5);
    top->AddSpacer(20);
    top->Add(right, 0, wxALL, 5);
    page->SetSizer(top);
    top->Fit(page);
    return page;
}

wxPanel* ConfigDialog::CreateAssignPage()
{
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL3");
    auto* grid = new wxFlexGridSizer(2, 4, 8);
    grid->AddGrowableCol(1);
    auto row = [&](const wxString& label, const wxString& labelName, const wxString& name,
                   const wxArrayString& items) {
        grid->Add(NamedLabel(page, label, labelName), 0, wxALIGN_CENTER_VERTICAL);
        wxChoice* c = NamedChoice(page, name, items);
        grid->Add(c, 1, wxEXPAND);
        return c;
    };
    m_axisSetChoice = row(_("Configuration"), "ID_STATICTEXT9", "ID_CHOICE6", wxArrayString());
    m_axisSetChoice->Bind(wxEVT_CHOICE, &ConfigDialog::OnAxisConfigSelect, this);
    m_gantryChoice = row(_("Gantry"), "ID_STATICTEXT17", "ID_CHOICE31", wxArrayString());
    m_gantryChoice->Bind(wxEVT_CHOICE, &ConfigDialog::OnGantrySelect, this);
    m_homingOrder = row(_("Homing order"), "ID_STATICTEXT64", "ID_CHOICE8",
                        Items({"Z first, X next, then Y", "Z first, Y next, then X", "Z first, ABC before XY",
                               "X first, Z last", "Z first, X+Y simultanously", "X first, Z next, then Y",
                               "custom macro"}));
    m_homingOrder->Bind(wxEVT_CHOICE, &ConfigDialog::OnModified, this);
    m_choices.push_back({m_homingOrder, nullptr, &MachineParams::HomingOrder});
    m_gantryHomeChoice =
        row(_("Gantry homing mode"), "ID_STATICTEXT158", "ID_CHOICE39", Items({"interlocked", "individual"}));
    m_gantryHomeChoice->Bind(wxEVT_CHOICE, &ConfigDialog::OnGantrySelect, this);
    m_backlashChoice = row(_("Backlash compensation"), "ID_STATICTEXT108", "ID_CHOICE13",
                           Items({"off", "on, Z up/down", "on, Z always up", "spindle mapping"}));
    m_backlashChoice->Bind(wxEVT_CHOICE, &ConfigDialog::OnBacklashSelect, this);
    m_treatWChoice =
        row(_("Treat W axis as"), "ID_STATICTEXT157", "ID_CHOICE38", Items({"inependent axis", "second Z axis"}));
    m_treatWChoice->Bind(wxEVT_CHOICE, &ConfigDialog::OnModified, this);

    // The origin corner: four radio buttons around its picture, in the
    // order of the grid's cells; `orient` is the corner's OrientXY.
    auto* origin = new wxFlexGridSizer(3, 2, 2);
    const struct {
        int cell;
        const char* name;
        int orient;
    } corners[4] = {{0, "ID_RADIO_UL", 3}, {2, "ID_RADIO_UR", 2}, {6, "ID_RADIO_DL", 0}, {8, "ID_RADIO_DR", 1}};
    for (int cell = 0, k = 0; cell < 9; ++cell) {
        if (cell == 4) {
            wxImage blank(32, 32);
            blank.SetRGB(wxRect(0, 0, 32, 32), 255, 255, 255);
            m_originPicture = new wxStaticBitmap(page, wxID_ANY, wxBitmap(blank), wxDefaultPosition, wxSize(32, 32),
                                                 0, "ID_STATICBITMAP1");
            origin->Add(m_originPicture, 0, wxALIGN_CENTER);
        } else if (k < 4 && corners[k].cell == cell) {
            auto* b = new wxRadioButton(page, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                                        k == 0 ? wxRB_GROUP : 0, wxDefaultValidator, corners[k].name);
            b->Bind(wxEVT_RADIOBUTTON, &ConfigDialog::OnOriginSelect, this);
            m_originButtons[size_t(corners[k].orient)] = b;
            origin->Add(b, 0, wxALIGN_CENTER);
            ++k;
        } else {
            origin->AddSpacer(0);
        }
    }
    m_originButtons[0]->SetValue(true);
    auto* originRow = new wxBoxSizer(wxHORIZONTAL);
    originRow->Add(NamedLabel(page, _("Origin / Orientation"), "ID_STATICTEXT67"), 0, wxALIGN_CENTER_VERTICAL |
                   wxRIGHT, 8);
    originRow->Add(origin, 0, wxALIGN_CENTER_VERTICAL);
    auto* leftColumn = new wxBoxSizer(wxVERTICAL);
    leftColumn->Add(grid, 0, wxEXPAND);
    leftColumn->Add(originRow, 0, wxTOP, 12);

    auto* rows = new wxFlexGridSizer(5, 4, 8);
    rows->AddSpacer(0);
    rows->Add(NamedLabel(page, _("Type"), "ID_STATICTEXT4"));
    rows->Add(NamedLabel(page, _("Name"), "ID_STATICTEXT6"));
    rows->Add(NamedLabel(page, _("Signal"), "ID_STATICTEXT5"));
    rows->AddSpacer(0);
    const struct {
        const char *label, *type, *name, *signal, *button;
    } names[8] = {{"ID_STATICTEXT8", "ID_CHOICE3", "ID_CHOICE4", "ID_CHOICE43", "ID_BUTTON15"},
                  {"ID_STATICTEXT16", "ID_CHOICE27", "ID_CHOICE20", "ID_CHOICE44", "ID_BUTTON16"},
                  {"ID_STATICTEXT15", "ID_CHOICE26", "ID_CHOICE19", "ID_CHOICE45", "ID_BUTTON17"},
                  {"ID_STATICTEXT14", "ID_CHOICE25", "ID_CHOICE18", "ID_CHOICE46", "ID_BUTTON18"},
                  {"ID_STATICTEXT13", "ID_CHOICE28", "ID_CHOICE29", "ID_CHOICE47", "ID_BUTTON19"},
                  {"ID_STATICTEXT12", "ID_CHOICE24", "ID_CHOICE17", "ID_CHOICE48", "ID_BUTTON20"},
                  {"ID_STATICTEXT11", "ID_CHOICE23", "ID_CHOICE16", "ID_CHOICE49", "ID_BUTTON21"},
                  {"ID_STATICTEXT7", "ID_CHOICE22", "ID_CHOICE15", "ID_CHOICE50", "ID_BUTTON22"}};
    const wxArrayString types = Items({"(disabled)", "Linear", "Rotary", "Slave to"});
    const wxArrayString signals = Items({"Step/Dir incremental", "Step/Dir+ MODBUS"});
    for (int r = 0; r < 8; ++r) {
        rows->Add(NamedLabel(page, wxString::Format(_("Axis #%d"), r + 1), names[r].label), 0,
                  wxALIGN_CENTER_VERTICAL);
        m_typeChoices[r] = NamedChoice(page, names[r].type, types);
        m_typeChoices[r]->Bind(wxEVT_CHOICE, &ConfigDialog::OnAxisTypeSelect, this);
        m_nameChoices[r] = NamedChoice(page, names[r].name, Items({"none"}), wxSize(70, -1));
        m_nameChoices[r]->Bind(wxEVT_CHOICE, &ConfigDialog::OnAxisNameSelect, this);
        m_axisNameChoices[r] = std::make_unique<AxisNameChoice>(0, m_nameChoices[r], "-");
        m_signalChoices[r] = NamedChoice(page, names[r].signal, signals);
        m_signalChoices[r]->Disable();
        rows->Add(m_typeChoices[r]);
        rows->Add(m_nameChoices[r]);
        rows->Add(m_signalChoices[r]);
        m_advancedButtons[r] = NamedButton(page, _("Advanced..."), names[r].button);
        m_advancedButtons[r]->Bind(wxEVT_BUTTON, &ConfigDialog::OnAxisAdvanced, this);
        rows->Add(m_advancedButtons[r]);
    }
    // The ninth channel is the spindle's.
    rows->Add(NamedLabel(page, wxString::Format(_("Axis #%d"), 9), "ID_STATICTEXT10"), 0, wxALIGN_CENTER_VERTICAL);
    auto* spindleType = NamedChoice(page, "ID_CHOICE21", Items({"(disabled)", "Spindle"}));
    spindleType->SetSelection(1);
    spindleType->Disable();
    rows->Add(spindleType);
    auto* spindleName = NamedChoice(page, "ID_CHOICE14", Items({"none", "S"}), wxSize(70, -1));
    spindleName->SetSelection(1);
    spindleName->Disable();
    rows->Add(spindleName);
    rows->Add(NamedLabel(page, _("PWM/Analogue"), "ID_STATICTEXT61"), 0, wxALIGN_CENTER_VERTICAL);
    rows->AddSpacer(0);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(leftColumn, 0, wxALL, 5);
    top->Add(rows, 0, wxALL, 5);
    page->SetSizer(top);
    top->Fit(page);
    return page;
}

wxPanel* ConfigDialog::CreateAxisPage()
{
    using R = AxisPageRanges;
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL4");
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    line->Add(NamedLabel(page, _("Select Axis"), "ID_STATICTEXT18"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_selectAxis = NamedChoice(page, "ID_CHOICE32", wxArrayString(), page->ConvertDialogToPixels(wxSize(36, -1)));
    m_selectAxis->Bind(wxEVT_CHOICE, &ConfigDialog::OnSelectAxis, this);
    line->Add(m_selectAxis, 0, wxALIGN_CENTER_VERTICAL);
    line->AddSpacer(page->ConvertDialogToPixels(wxSize(20, -1)).x);
    line->Add(NamedLabel(page, _("Unit"), "ID_STATICTEXT103"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_unitChoice = NamedChoice(page, "ID_CHOICE12", Items({"mm/s", "mm/min"}));
    m_unitChoice->Bind(wxEVT_CHOICE, &ConfigDialog::OnUnitSelect, this);
    line->Add(m_unitChoice, 0, wxALIGN_CENTER_VERTICAL);
    line->AddStretchSpacer();
    auto* calc = NamedButton(page, _("Open Calculator"), "ID_BUTTON11");
    calc->Bind(wxEVT_BUTTON, &ConfigDialog::OnOpenCalculator, this);
    line->Add(calc, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    auto* steps = NamedButton(page, _("Simple Step Calculator"), "ID_BUTTON14");
    steps->Bind(wxEVT_BUTTON, &ConfigDialog::OnStepCalculator, this);
    line->Add(steps, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);

    auto* grid = new wxGridBagSizer(4, 8);
    auto unit = [&](int r, int c, const wxString& name, int kind) {
        auto* u = new wxStaticText(page, wxID_ANY, wxString(), wxDefaultPosition, wxSize(70, -1), 0, name);
        grid->Add(u, {r, c}, {1, 1}, wxALIGN_CENTER_VERTICAL);
        m_unitLabels.push_back({u, kind});
    };
    // A label, its field and its unit from column `c` of row `r`.
    auto number = [&](wxTextCtrl*& field, int r, int c, const wxString& label, const wxString& labelName,
                      const wxString& name, FieldRange range, const wxString& unitName, int kind) {
        grid->Add(NamedLabel(page, label, labelName), {r, c}, {1, 1}, wxALIGN_CENTER_VERTICAL);
        field = NewNumberField(page, name, range);
        grid->Add(field, {r, c + 1}, {1, 1}, wxEXPAND);
        unit(r, c + 2, unitName, kind);
    };
    auto check = [&](wxCheckBox*& box, int r, int c, int span, const wxString& label, const wxString& name) {
        box = NamedCheck(page, label, name);
        box->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnModified, this);
        grid->Add(box, {r, c}, {1, span}, wxALIGN_CENTER_VERTICAL);
    };
    const FieldRange velocity{R::MinVelocity, R::MaxVelocity}, homing{R::MinVelocity, R::MaxHomingVelocity};
    const FieldRange offset{0, R::MaxHomeOffset};
    number(m_resolution, 0, 0, _("Resolution"), "ID_STATICTEXT19", "ID_TEXTCTRL2", R::Resolution, "ID_STATICTEXT20",
           UnitResolution);
    number(m_minPosition, 0, 3, _("min. Position"), "ID_STATICTEXT21", "ID_TEXTCTRL3", R::Position,
           "ID_STATICTEXT22", UnitPosition);
    number(m_maxVelocity, 1, 0, _("max. Velocity"), "ID_STATICTEXT28", "ID_TEXTCTRL7", velocity, "ID_STATICTEXT26",
           UnitVelocity);
    number(m_maxPosition, 1, 3, _("max. Position"), "ID_STATICTEXT23", "ID_TEXTCTRL4", R::Position,
           "ID_STATICTEXT27", UnitPosition);
    number(m_workAcceler, 2, 0, _("work Acceleration"), "ID_STATICTEXT71", "ID_TEXTCTRL23", R::Acceleration,
           "ID_STATICTEXT70", UnitAccel);
    number(m_refVelocity, 2, 3, _("homing Velocity"), "ID_STATICTEXT30", "ID_TEXTCTRL5", homing, "ID_STATICTEXT74",
           UnitVelocity);
    number(m_stopAcceler, 3, 0, _("EStop Acceleration"), "ID_STATICTEXT29", "ID_TEXTCTRL6", R::Acceleration,
           "ID_STATICTEXT25", UnitAccel);
    m_inchingCheck = NamedCheck(page, _("inching Velocity"), "ID_CHECKBOX8");
    m_inchingCheck->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnInchingCheck, this);
    grid->Add(m_inchingCheck, {3, 3}, {1, 1}, wxALIGN_CENTER_VERTICAL);
    m_refInching = NewNumberField(page, "ID_TEXTCTRL16", homing);
    m_refInching->Disable();
    grid->Add(m_refInching, {3, 4}, {1, 1}, wxEXPAND);
    unit(3, 5, "ID_STATICTEXT24", UnitVelocity);
    number(m_maxJerk, 4, 0, _("max. Jerk"), "ID_STATICTEXT31", "ID_TEXTCTRL8", {0, R::MaxJerk}, "ID_STATICTEXT32",
           UnitVelocity);
    grid->Add(NamedLabel(page, _("Home Switch at"), "ID_STATICTEXT33"), {4, 3}, {1, 1}, wxALIGN_CENTER_VERTICAL);
    m_homeSwitchChoice = NamedChoice(page, "ID_CHOICE33",
                                     Items({"none", "outside min. Position", "outside max. Position",
                                            "inside min. Position", "inside max. Position"}));
    m_homeSwitchChoice->Bind(wxEVT_CHOICE, &ConfigDialog::OnHomeSwitchSelect, this);
    grid->Add(m_homeSwitchChoice, {4, 4}, {1, 2}, wxEXPAND);
    check(m_displayCheck, 5, 0, 1, _("Enable Display"), "ID_CHECKBOX1");
    check(m_handwheelCheck, 5, 1, 2, _("Enable Handwheel and Hotkeys"), "ID_CHECKBOX2");
    number(m_homePosition, 5, 3, _("Home Switch Position"), "ID_STATICTEXT106", "ID_TEXTCTRL35", R::HomePosition,
           "ID_STATICTEXT107", UnitPosition);
    number(m_backlash, 6, 0, _("Backlash"), "ID_STATICTEXT97", "ID_TEXTCTRL33", R::Backlash, "ID_STATICTEXT98",
           UnitPosition);
    m_backlash->SetToolTip(_("to be enabled in General Config"));
    number(m_refTolerance, 6, 3, _("Home Switch Tolerance"), "ID_STATICTEXT52", "ID_TEXTCTRL15", R::Tolerance,
           "ID_STATICTEXT54", UnitPosition);
    grid->Add(NamedLabel(page, _("Output Type"), "ID_STATICTEXT35"), {7, 0}, {1, 1}, wxALIGN_CENTER_VERTICAL);
    m_outputType = NamedChoice(page, "ID_CHOICE35", Items({"step/dir", "quadrature"}));
    m_outputType->Disable();
    grid->Add(m_outputType, {7, 1}, {1, 1}, wxEXPAND);
    check(m_dirInverted, 7, 2, 1, _("Dir inverted (master)"), "ID_CHECKBOX7");
    number(m_refOffset, 7, 3, _("Home Offset (master)"), "ID_STATICTEXT51", "ID_TEXTCTRL24", offset,
           "ID_STATICTEXT53", UnitPosition);
    check(m_slaveInverted, 8, 2, 1, _("Dir inverted (slave)"), "ID_CHECKBOX28");
    number(m_slaveOffset, 8, 3, _("Home Offset (slave)"), "ID_STATICTEXT115", "ID_TEXTCTRL39", offset,
           "ID_STATICTEXT116", UnitPosition);
    check(m_homeExclude, 9, 3, 4, _("exclude from initial Homing Procedure"), "ID_CHECKBOX42");
    m_slaveOffset->Disable();
    m_slaveInverted->Disable();
    m_homePosition->Disable();
    m_backlash->Disable();

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(line, 0, wxEXPAND | wxALL, 5);
    top->Add(grid, 0, wxALL, 5);
    page->SetSizer(top);
    top->Fit(page);
    return page;
}

wxPanel* ConfigDialog::CreateExtrasPage()
{
    using G = GeneralParams;
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL5");
    auto* grid = new wxFlexGridSizer(6, 4, 8);
    grid->AddGrowableCol(1);
    grid->AddGrowableCol(4);
    auto unit = [&](const char* text) {
        grid->Add(new wxStaticText(page, wxID_ANY, wxGetTranslation(text)), 0, wxALIGN_CENTER_VERTICAL);
    };
    // One group of label, field and unit; `plain` for the fields that keep
    // the standard context menu.
    auto number = [&](const wxString& label, const wxString& name, const char* unitText, FieldRange range,
                      double G::*key, bool plain = false) {
        grid->Add(new wxStaticText(page, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        wxTextCtrl* t = NewNumberField(page, name, range, plain);
        m_numbers.push_back({t, range, key, nullptr});
        grid->Add(t, 1, wxEXPAND);
        unit(unitText);
        return t;
    };
    auto check = [&](const wxString& label, const wxString& name, bool G::*key, bool tracked = true) {
        auto* c = NamedCheck(page, label, name);
        if (tracked)
            c->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnModified, this);
        m_bools.push_back({c, key, nullptr});
        grid->Add(c, 0, wxALIGN_CENTER_VERTICAL);
        return c;
    };
    number(_("Exact Stop Angle Limit"), "ID_TEXTCTRL9", "^0", {0, 90}, &G::MaxStopAngle);
    number(_("min. Spindle Speed"), "ID_TEXTCTRL26", "/min", {0, 100000}, &G::MinS);
    number(_("CV-Mode Corner Tolerance"), "ID_TEXTCTRL10", "mm", {0, 100}, &G::TrajectTol);
    number(_("max. Spindle Speed"), "ID_TEXTCTRL25", "/min", {0, 1000000}, &G::MaxS);
    number(_("CV-Mode Angle Limit"), "ID_TEXTCTRL17", "^0", {0, 180}, &G::MaxBendAngle);
    number(_("Spindle Delay"), "ID_TEXTCTRL29", "s", {0, 30}, &G::SpindleDelay);
    m_cvAccelCheck = NamedCheck(page, _("CV-Mode Acceleration"), "ID_CHECKBOX6");
    m_cvAccelCheck->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnCvAccelCheck, this);
    grid->Add(m_cvAccelCheck, 0, wxALIGN_CENTER_VERTICAL);
    m_cvAccel = NewNumberField(page, "ID_TEXTCTRL18", {1, 100000});
    m_cvAccel->Disable();
    grid->Add(m_cvAccel, 1, wxEXPAND);
    unit("mm/s^2");
    number(_("Spindle Ramp Time"), "ID_TEXTCTRL30", "s/1000rpm", {0, 10}, &G::SpindleRamp);
    number(_("Circle Center Tolerance"), "ID_TEXTCTRL11", "mm", {0, 100}, &G::CenterTolerance);
    number(_("Coolant Delay"), "ID_TEXTCTRL31", "s", {0, 30}, &G::CoolantDelay);
    grid->Add(new wxStaticText(page, wxID_ANY, _("Circle Center")), 0, wxALIGN_CENTER_VERTICAL);
    check(_("IJK absolute"), "ID_CHECKBOX3", &G::CenterAbs);
    grid->AddSpacer(0);
    number(_("Default Feed rate"), "ID_TEXTCTRL13", "mm/min", {1, 60000}, &G::DefaultFeed);
    number(_("PWM frequency"), "ID_TEXTCTRL19", "kHz", {0.04, 10}, &G::PwmFreq);
    number(_("Default Spindle Speed"), "ID_TEXTCTRL14", "/min", {1, 100000}, &G::DefaultRPM);
    check(_("display Feedrate"), "ID_CHECKBOX9", &G::DisplayF);
    check(_("display Spindle Speed"), "ID_CHECKBOX10", &G::DisplayS);
    grid->AddSpacer(0);
    check(_("CV-mode default on"), "ID_CHECKBOX25", &G::DefaultCv);
    check(_("M4-Button"), "ID_CHECKBOX19", &G::DisplayM4);
    grid->AddSpacer(0);
    m_displayOvr = check(_("actual Feedrate (override)"), "ID_CHECKBOX23", &G::DisplayOvr);
    check(_("PWM inverted"), "ID_CHECKBOX11", &G::InvertPwm, false);
    grid->AddSpacer(0);
    check(_("ignore D for G41/42"), "ID_CHECKBOX24", &G::IgnoreD);
    check(_("M7-Button"), "ID_CHECKBOX20", &G::DisplayM7);
    grid->AddSpacer(0);
    m_sCurveFields[0] = number(_("Jog S-curve filter time"), "ID_TEXTCTRL61", "ms", {0, 100}, &G::SCurveTime, true);
    grid->Add(new wxStaticText(page, wxID_ANY, _("Mist coolant nozzles")), 0, wxALIGN_CENTER_VERTICAL);
    auto* mist = NamedChoice(page, "ID_CHOICE37", Items({"4 quadrants", "only left/right", "only front/back"}));
    mist->Bind(wxEVT_CHOICE, &ConfigDialog::OnModified, this);
    m_choices.push_back({mist, &G::MistNozzles, nullptr});
    grid->Add(mist, 1, wxEXPAND);
    grid->AddSpacer(0);
    m_sCurveFields[1] = number(_("Jog S-curve filter rate"), "ID_TEXTCTRL62", "%", {0, 100}, &G::SCurveRate, true);
    for (int i = 0; i < 3; ++i)
        grid->AddSpacer(0);
    m_sCurveFields[2] =
        number(_("Jog S-curve min. Speed"), "ID_TEXTCTRL63", "mm/s", {0, 100}, &G::SCurveSpeed, true);
    for (int i = 0; i < 3; ++i)
        grid->AddSpacer(0);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 0, wxALL, 5);
    page->SetSizer(top);
    top->Fit(page);
    return page;
}

wxPanel* ConfigDialog::CreateIoPage()
{
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL6");
    const long style = wxLC_REPORT | wxLC_SINGLE_SEL;
    m_inputList = new InputListCtrl(page, wxID_ANY, wxDefaultPosition, wxSize(380, 300), style, wxDefaultValidator,
                                    "Inputs");
    m_outputList = new OutputListCtrl(page, wxID_ANY, wxDefaultPosition, wxSize(380, 300), style,
                                      wxDefaultValidator, "Outputs");
    m_inputList->axisConfig = &m_axisConfig;
    auto button = [&](const wxString& label, const wxString& name, bool enabled) {
        auto* b = new wxButton(page, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
        b->Enable(enabled);
        return b;
    };
    m_ioButtons = {button(_("Edit"), "Edit Input", false),       button(_("Add"), "Add Input", true),
                   button(_("Remove"), "Remove Input", false),    button(_("Edit"), "Edit Output", false),
                   button(_("Add"), "Add Output", true),          button(_("Duplicate"), "Duplicate Output", false),
                   button(_("Remove"), "Remove Output", false)};

    auto* grid = new wxFlexGridSizer(3, 2, 4, 10);
    grid->AddGrowableCol(0);
    grid->AddGrowableCol(1);
    grid->AddGrowableRow(1);
    grid->Add(new wxStaticText(page, wxID_ANY, _("Inputs")));
    grid->Add(new wxStaticText(page, wxID_ANY, _("Outputs")));
    grid->Add(m_inputList, 1, wxEXPAND);
    grid->Add(m_outputList, 1, wxEXPAND);
    auto* inButtons = new wxBoxSizer(wxHORIZONTAL);
    for (int i = 0; i < 3; ++i)
        inButtons->Add(m_ioButtons[size_t(i)], 0, wxRIGHT, 4);
    auto* outButtons = new wxBoxSizer(wxHORIZONTAL);
    for (int i = 3; i < 7; ++i)
        outButtons->Add(m_ioButtons[size_t(i)], 0, wxRIGHT, 4);
    grid->Add(inButtons);
    grid->Add(outButtons);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(grid, 1, wxEXPAND | wxALL, 5);
    page->SetSizer(top);

    m_inputList->Bind(wxEVT_LIST_ITEM_SELECTED, &ConfigDialog::OnInputSelected, this);
    m_inputList->Bind(wxEVT_LIST_ITEM_DESELECTED, &ConfigDialog::OnInputDeselected, this);
    m_inputList->Bind(wxEVT_LIST_ITEM_ACTIVATED, &ConfigDialog::OnInputActivated, this);
    m_outputList->Bind(wxEVT_LIST_ITEM_SELECTED, &ConfigDialog::OnOutputSelected, this);
    m_outputList->Bind(wxEVT_LIST_ITEM_DESELECTED, &ConfigDialog::OnOutputDeselected, this);
    m_outputList->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &ConfigDialog::OnOutputDeselected, this);
    m_outputList->Bind(wxEVT_LIST_ITEM_ACTIVATED, &ConfigDialog::OnOutputActivated, this);
    m_ioButtons[0]->Bind(wxEVT_BUTTON, &ConfigDialog::EditInput, this);
    m_ioButtons[1]->Bind(wxEVT_BUTTON, &ConfigDialog::OnAddInput, this);
    m_ioButtons[2]->Bind(wxEVT_BUTTON, &ConfigDialog::OnRemoveInput, this);
    m_ioButtons[3]->Bind(wxEVT_BUTTON, &ConfigDialog::EditOutput, this);
    m_ioButtons[4]->Bind(wxEVT_BUTTON, &ConfigDialog::OnAddOutput, this);
    m_ioButtons[5]->Bind(wxEVT_BUTTON, &ConfigDialog::OnDuplicateOutput, this);
    m_ioButtons[6]->Bind(wxEVT_BUTTON, &ConfigDialog::OnRemoveOutput, this);
    return page;
}

wxPanel* ConfigDialog::CreateJogPage()
{
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL7");
    auto* speeds = Group(page, _("Speed"));
    m_jogSpeedList = new wxListBox(page, wxID_ANY, wxDefaultPosition, wxSize(140, 130), 0, nullptr, 0,
                                   wxDefaultValidator, "Jog Speeds");
    speeds->Add(m_jogSpeedList, 1, wxEXPAND);
    m_addSpeed = new wxButton(page, wxID_ANY, _("Add"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                              "Add Speed");
    m_deleteSpeed = new wxButton(page, wxID_ANY, _("Delete"), wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "Delete Speed");
    speeds->Add(m_addSpeed, 0, wxEXPAND);
    speeds->Add(m_deleteSpeed, 0, wxEXPAND);
    m_includeRapid = new wxCheckBox(page, wxID_ANY, _("include rapid"), wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, "include rapid");
    speeds->Add(m_includeRapid);
    auto* steps = Group(page, _("Step size"));
    m_jogStepList = new wxListBox(page, wxID_ANY, wxDefaultPosition, wxSize(140, 130), 0, nullptr, 0,
                                  wxDefaultValidator, "Jog Steps");
    steps->Add(m_jogStepList, 1, wxEXPAND);
    m_addStep = new wxButton(page, wxID_ANY, _("Add"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                             "Add Step");
    m_deleteStep = new wxButton(page, wxID_ANY, _("Delete"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "Delete Step");
    steps->Add(m_addStep, 0, wxEXPAND);
    steps->Add(m_deleteStep, 0, wxEXPAND);
    m_addSpeed->Bind(wxEVT_BUTTON, &ConfigDialog::OnAddJogSpeed, this);
    m_deleteSpeed->Bind(wxEVT_BUTTON, &ConfigDialog::OnDeleteJogSpeed, this);
    m_addStep->Bind(wxEVT_BUTTON, &ConfigDialog::OnAddJogStep, this);
    m_deleteStep->Bind(wxEVT_BUTTON, &ConfigDialog::OnDeleteJogStep, this);
    m_jogSpeedList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateJogButtons(); });
    m_jogStepList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateJogButtons(); });
    m_includeRapid->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnIncludeRapid, this);

    auto* hotkeys = Group(page, _("Hotkeys"));
    auto* hk = Grid(2);
    const char* speedLabels[4] = {"Linear fast speed", "Linear slow speed", "Rotary fast speed", "Rotary slow speed"};
    for (int i = 0; i < 4; ++i) {
        m_hotkeyChoices[i] = AddChoice(page, hk, wxGetTranslation(speedLabels[i]), wxArrayString(), nullptr);
        m_hotkeyChoices[i]->SetName(wxString("Hotkey ") + speedLabels[i]);
        m_hotkeyChoices[i]->Bind(wxEVT_CHOICE, &ConfigDialog::OnModified, this);
    }
    hotkeys->Add(hk);
    AddCheck(page, hotkeys, _("Save Jog settings on exit"), &GeneralParams::SaveJogSettings);

    auto* wheel = Group(page, _("Handwheel"));
    auto* wg = new wxFlexGridSizer(3, 4, 8);
    wg->Add(new wxStaticText(page, wxID_ANY, wxString()));
    wg->Add(new wxStaticText(page, wxID_ANY, _("Speed")));
    wg->Add(new wxStaticText(page, wxID_ANY, _("Step size")));
    for (int i = 0; i < 4; ++i) {
        wg->Add(new wxStaticText(page, wxID_ANY, wxGetTranslation(speedLabels[i])), 0, wxALIGN_CENTER_VERTICAL);
        for (int k = 0; k < 2; ++k) {
            auto* c = new wxComboBox(page, wxID_ANY, wxString(), wxDefaultPosition, wxSize(130, -1), 0, nullptr, 0,
                                     wxDefaultValidator,
                                     wxString::Format("Wheel %s %s", speedLabels[i], k ? "step" : "speed"));
            m_wheelCombos[i + 4 * k] = c;
            c->Bind(wxEVT_COMBOBOX, &ConfigDialog::OnModified, this);
            c->Bind(wxEVT_TEXT, &ConfigDialog::OnModified, this);
            wg->Add(c);
        }
    }
    wheel->Add(wg);
    m_wheelPosMode = new wxRadioButton(page, wxID_ANY, _("Position mode, allow delayed following"),
                                       wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
    m_wheelVelMode = new wxRadioButton(page, wxID_ANY, _("Velocity mode, ignore overturning"));
    // The velocity mode is shown as stored; it cannot be chosen here.
    m_wheelPosMode->Disable();
    m_wheelVelMode->Disable();
    wheel->Add(m_wheelPosMode);
    wheel->Add(m_wheelVelMode);
    using M = MachineParams;
    AddCheck(page, wheel, _("Locking wheel, 1 pitch = 4 steps"), nullptr, &M::WheelPitch4Steps);
    AddCheck(page, wheel, _("Auto activate feed override on program start"), nullptr, &M::WheelFovrOnStart);
    AddCheck(page, wheel, _("Enable button always required"), nullptr, &M::WheelEnaAlways);
    AddCheck(page, wheel, _("Hide IOs from Diagnosis tab"), nullptr, &M::WheelHideIo);
    wheel->Add(new wxStaticText(page, wxID_ANY, _("Reduce Acceleration")));
    m_accSlider = new wxSlider(page, wxID_ANY, 0, 0, 20, wxDefaultPosition, wxSize(200, -1),
                               wxSL_HORIZONTAL | wxSL_LABELS, wxDefaultValidator, "Reduce Acceleration");
    wheel->Add(m_accSlider, 0, wxEXPAND);
    wheel->Add(new wxStaticText(page, wxID_ANY, _("Smoothing filter")));
    m_filterSlider = new wxSlider(page, wxID_ANY, 0, 0, 20, wxDefaultPosition, wxSize(200, -1),
                                  wxSL_HORIZONTAL | wxSL_LABELS, wxDefaultValidator, "Smoothing filter");
    wheel->Add(m_filterSlider, 0, wxEXPAND);
    m_accSlider->Bind(wxEVT_SLIDER, &ConfigDialog::OnSliderChange, this);
    m_filterSlider->Bind(wxEVT_SLIDER, &ConfigDialog::OnSliderChange, this);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    auto* lists = new wxBoxSizer(wxVERTICAL);
    auto* pair = new wxBoxSizer(wxHORIZONTAL);
    pair->Add(speeds, 0, wxALL, 3);
    pair->Add(steps, 0, wxALL, 3);
    lists->Add(pair);
    lists->Add(hotkeys, 0, wxALL, 3);
    top->Add(lists);
    top->Add(wheel, 0, wxALL, 3);
    page->SetSizer(top);
    return page;
}

wxPanel* ConfigDialog::CreateSpecialPage()
{
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL8");
    using G = GeneralParams;
    auto* drum = Group(page, _("Drum Engraving"));
    m_drumX = new wxRadioButton(page, wxID_ANY, _("X-axis is projected onto B-axis"), wxDefaultPosition,
                                wxDefaultSize, wxRB_GROUP, wxDefaultValidator, "X-axis is projected onto B-axis");
    m_drumY = new wxRadioButton(page, wxID_ANY, _("Y-axis is projected onto A-axis"), wxDefaultPosition,
                                wxDefaultSize, 0, wxDefaultValidator, "Y-axis is projected onto A-axis");
    m_drumNone = new wxRadioButton(page, wxID_ANY, _("No turning Axis"), wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "No turning Axis");
    for (wxRadioButton* r : {m_drumX, m_drumY, m_drumNone}) {
        r->Bind(wxEVT_RADIOBUTTON, &ConfigDialog::OnDrumAxisSelect, this);
        drum->Add(r);
    }
    auto* dg = Grid(3);
    AddNumber(page, dg, _("Workpiece Diameter"), "mm", {1, 2000}, &G::DefaultRotDia);
    const char* pos[3] = {"X-position of B-axis", "Y-position of A-axis", "Z-position of A-axis"};
    for (int i = 0; i < 3; ++i)
        m_drumPos[i] = AddNumber(page, dg, wxGetTranslation(pos[i]), "mm", {-9999.999, 9999.999}, nullptr);
    drum->Add(dg);
    AddCheck(page, drum, _("Position is calculated from current offset"), nullptr, &MachineParams::AutoDrumPos);

    auto* laser = Group(page, _("Laser cutting / engraving"));
    auto* lg = Grid(3);
    AddNumber(page, lg, _("Laser power bias level"), "%", {0, 100}, &G::LaserBias);
    laser->Add(lg);
    auto* foam = Group(page, _("Styro-foam Wire Cutting"));
    auto* fg = Grid(3);
    AddNumber(page, fg, _("Wire length"), "mm", {1, 100000}, &G::FoamWireLen);
    foam->Add(fg);

    auto* plasma = Group(page, _("Plasma Cutting"));
    auto* pg = Grid(3);
    AddNumber(page, pg, _("THC Voltage Divider 1/"), wxString(), {1, 100}, &G::ThcDivider);
    AddNumber(page, pg, _("THC Gain"), wxString(), {1, 100}, &G::ThcGain);
    m_thcMin = AddNumber(page, pg, _("THC min. Voltage"), "V", {0, 300}, &G::ThcMinVolt);
    m_thcMax = AddNumber(page, pg, _("THC max. Voltage"), "V", {0, 300}, &G::ThcMaxVolt);
    AddNumber(page, pg, _("THC Deadband"), "V", {0, 10}, &G::ThcDeadband);
    AddNumber(page, pg, _("Z Jog Speed"), "mm/s", {1, 100}, &G::ThcJogSpeed);
    AddChoice(page, pg, _("Auto volt activation"), Items({"off", "on"}), &G::ThcAutoMode);
    plasma->Add(pg);
    m_thcLimits = AddCheck(page, plasma, _("use min/max Voltage instead of ArcGood signal"), &G::ThcUseLimits);
    m_thcLimits->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnThcLimitsCheck, this);

    auto* knife = Group(page, _("Tangential Knife"));
    auto* kg = Grid(3);
    AddNumber(page, kg, _("Max. continous Angle"), "^0", {0, 180}, &G::TanStopAngle);
    AddNumber(page, kg, _("Retract if Angle >"), "^0", {0, 180}, &G::TanSkipAngle);
    m_tangentialMode = AddChoice(page, kg, _("Pierce and retract mode"), Items({"off", "on"}), nullptr);
    m_tangentialMode->Bind(wxEVT_CHOICE, &ConfigDialog::OnModified, this);
    knife->Add(kg);

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(drum, 0, wxEXPAND | wxALL, 3);
    left->Add(laser, 0, wxEXPAND | wxALL, 3);
    left->Add(foam, 0, wxEXPAND | wxALL, 3);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(plasma, 0, wxEXPAND | wxALL, 3);
    right->Add(knife, 0, wxEXPAND | wxALL, 3);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left);
    top->Add(right);
    page->SetSizer(top);
    return page;
}

wxPanel* ConfigDialog::CreateSafetyPage()
{
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL9");
    using G = GeneralParams;
    auto* stop = Group(page, _("At program stop..."));
    auto* sg = Grid(3);
    AddNumber(page, sg, _("Z axis safety level"), "mm", {-999.999, 999.999}, nullptr, &MachineParams::SafeZLevel);
    stop->Add(sg);
    AddCheck(page, stop, _("lift Z to safe level after stop"), &G::RetractZ);
    AddCheck(page, stop, _("lift Z after coordinate reset"), &G::SaveZReset);
    AddCheck(page, stop, _("allow rapid moves for \"run from here\""), nullptr, &MachineParams::RunFromRapid);
    AddCheck(page, stop, _("stop spindle"), &G::SpindleOff);
    AddCheck(page, stop, _("coolant off"), &G::CoolantOff);

    auto* homing = Group(page, _("Homing"));
    const char* warn[4] = {"Warn if no homing performed at power up only", "Warn each time when homimng status unclear",
                           "Don't care (NOT recommended)", "Enforce homing at power up"};
    for (int i = 0; i < 4; ++i) {
        m_warnHome[i] = new wxRadioButton(page, wxID_ANY, wxGetTranslation(warn[i]), wxDefaultPosition,
                                          wxDefaultSize, i == 0 ? wxRB_GROUP : 0, wxDefaultValidator, warn[i]);
        m_warnHome[i]->Bind(wxEVT_RADIOBUTTON, &ConfigDialog::OnModified, this);
        homing->Add(m_warnHome[i]);
    }
    // Nothing stands behind this choice: it is shown, never offered.
    m_warnHome[3]->Disable();
    m_homeAfterStop = new wxCheckBox(page, wxID_ANY, _("New Homing after E-stop required"), wxDefaultPosition,
                                     wxDefaultSize, 0, wxDefaultValidator, "New Homing after E-stop required");
    m_homeAfterStop->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnHomeAfterStopCheck, this);
    homing->Add(m_homeAfterStop);
    m_homeStopOnce = new wxRadioButton(page, wxID_ANY, _("only when axes were moving"), wxDefaultPosition,
                                       wxDefaultSize, wxRB_GROUP, wxDefaultValidator, "only when axes were moving");
    m_homeStopAlways =
        new wxRadioButton(page, wxID_ANY, _("always when E-stop has been triggered"), wxDefaultPosition,
                          wxDefaultSize, 0, wxDefaultValidator, "always when E-stop has been triggered");
    homing->Add(m_homeStopOnce);
    homing->Add(m_homeStopAlways);

    auto* door = Group(page, _("Safety Door"));
    const char* doors[4] = {"no Safety Door", "temporary Feed Hold when Door open, auto resume",
                            "Stop Program/Motion when door is opened", "Stop Program/Motion, but allow slow Jogging"};
    for (int i = 0; i < 4; ++i) {
        m_doorMode[i] = new wxRadioButton(page, wxID_ANY, wxGetTranslation(doors[i]), wxDefaultPosition,
                                          wxDefaultSize, i == 0 ? wxRB_GROUP : 0, wxDefaultValidator, doors[i]);
        m_doorMode[i]->Bind(wxEVT_RADIOBUTTON, &ConfigDialog::OnDoorModeSelect, this);
        door->Add(m_doorMode[i]);
    }
    // No automatic resume exists: the mode is shown when stored, never offered.
    m_doorMode[1]->Disable();
    auto* dg = Grid(3);
    m_reducedSpeed = AddNumber(page, dg, _("reduce Speed to"), "mm/min", {0, 2000}, &G::ReducedSpeed);
    door->Add(dg);

    auto* signals = Group(page, _("Safety Signals"));
    const char* circuits[2] = {"no Safety Circuit", "redundant Safety Circuit"};
    for (int i = 0; i < 2; ++i) {
        m_circuit[i] = new wxRadioButton(page, wxID_ANY, wxGetTranslation(circuits[i]), wxDefaultPosition,
                                         wxDefaultSize, i == 0 ? wxRB_GROUP : 0, wxDefaultValidator, circuits[i]);
        m_circuit[i]->Bind(wxEVT_RADIOBUTTON, &ConfigDialog::OnModified, this);
        signals->Add(m_circuit[i]);
    }
    AddCheck(page, signals, _("Servos enabled permanently"), &G::EnablePermanent);
    auto* bg = Grid(3);
    AddNumber(page, bg, _("Holding brake delay"), "s", {0, 2}, &G::BrakeDelay);
    signals->Add(bg);
    auto* limits = Group(page, _("Soft Limits"));
    AddCheck(page, limits, _("Enforce soft limits"), &G::EnforceSoftLimits);

    // Set or cleared only by a user who may configure the machine.
    auto* overrideGroup = Group(page, _("E-Stop Test Override"));
    auto* og = Grid(2);
    auto secret = [&](const wxString& label) {
        og->Add(new wxStaticText(page, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        auto* t = new wxTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxSize(140, -1), wxTE_PASSWORD,
                                 wxDefaultValidator, label);
        og->Add(t, 1, wxEXPAND);
        return t;
    };
    m_overrideCode = secret(_("New override code"));
    m_overrideRepeat = secret(_("Repeat override code"));
    overrideGroup->Add(og);
    m_overrideClear = new wxCheckBox(page, wxID_ANY, _("Remove override code"), wxDefaultPosition, wxDefaultSize, 0,
                                     wxDefaultValidator, "Remove override code");
    m_overrideClear->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnModified, this);
    overrideGroup->Add(m_overrideClear);
    UserManagement* users = GetUserManagement();
    const bool mayOverride = users && users->CheckRight(kMachineConfigRight, true);
    for (wxWindow* w : {static_cast<wxWindow*>(m_overrideCode), static_cast<wxWindow*>(m_overrideRepeat),
                        static_cast<wxWindow*>(m_overrideClear)})
        w->Enable(mayOverride);

    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(stop, 0, wxEXPAND | wxALL, 3);
    left->Add(homing, 0, wxEXPAND | wxALL, 3);
    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(door, 0, wxEXPAND | wxALL, 3);
    right->Add(signals, 0, wxEXPAND | wxALL, 3);
    right->Add(limits, 0, wxEXPAND | wxALL, 3);
    right->Add(overrideGroup, 0, wxEXPAND | wxALL, 3);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(left);
    top->Add(right);
    page->SetSizer(top);
    return page;
}

wxPanel* ConfigDialog::CreateVariablesPage()
{
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL10");
    auto* vars = Group(page, _("Macro Parameters"));
    m_variableList = new wxListCtrl(page, wxID_ANY, wxDefaultPosition, wxSize(260, 300),
                                    wxLC_REPORT | wxLC_SINGLE_SEL, wxDefaultValidator, "Variables");
    m_variableList->AppendColumn(_("Variable"), wxLIST_FORMAT_LEFT, 80);
    m_variableList->AppendColumn(_("Value"), wxLIST_FORMAT_LEFT, 160);
    m_variableList->Bind(wxEVT_LIST_ITEM_SELECTED, &ConfigDialog::OnVariableSelect, this);
    m_variableList->Bind(wxEVT_LIST_ITEM_DESELECTED, &ConfigDialog::OnVariableSelect, this);
    vars->Add(m_variableList, 1, wxEXPAND);
    auto* vg = Grid(3);
    m_variableValue = AddNumber(page, vg, _("Value"), wxString(), {-9999.999, 9999.999}, nullptr);
    m_variableValue->Disable();
    // Typing stores the value at once; the row's cell follows.
    m_variableValue->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        if (m_selectedVariableRow < 0)
            return;
        const int n = m_firstListedVariable + m_selectedVariableRow;
        double v = m_variables[n];
        if (ReadVariableText(m_variableValue->GetValue(), &v)) {
            m_variables[n] = v;
            m_variableList->SetItem(m_selectedVariableRow, 1, Fmt(v));
        }
        m_modified = true;
    });
    vars->Add(vg);
    m_showAll = new wxCheckBox(page, wxID_ANY, _("Show all Variables"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "Show all Variables");
    m_showAll->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnShowAllVariables, this);
    vars->Add(m_showAll);

    auto* keepout = Group(page, _("ATC Keepout Area"));
    m_keepoutActive = new wxCheckBox(page, wxID_ANY, _("activate Keepout Area"), wxDefaultPosition, wxDefaultSize,
                                     0, wxDefaultValidator, "activate Keepout Area");
    m_keepoutActive->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnKeepoutActivate, this);
    keepout->Add(m_keepoutActive);
    auto* kg = new wxFlexGridSizer(3, 4, 8);
    const char* names[6] = {"lower Limit X", "upper Limit X", "lower Limit Y", "upper Limit Y", "lower Limit Z",
                            "upperLimit Z"};
    for (int i = 0; i < 6; ++i) {
        m_keepoutBox[i] = new wxCheckBox(page, wxID_ANY, wxGetTranslation(names[i]), wxDefaultPosition,
                                         wxDefaultSize, 0, wxDefaultValidator, names[i]);
        m_keepoutBox[i]->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnKeepoutLimitCheck, this);
        m_keepoutField[i] = NewField(page, wxString(names[i]) + " value", {-10000000, 10000000});
        kg->Add(m_keepoutBox[i], 0, wxALIGN_CENTER_VERTICAL);
        kg->Add(m_keepoutField[i]);
        kg->Add(new wxStaticText(page, wxID_ANY, "mm"), 0, wxALIGN_CENTER_VERTICAL);
    }
    keepout->Add(kg);
    auto* options = Group(page, _("Options"));
    AddCheck(page, options, _("Execute each time EStop is released"), &GeneralParams::StartupOnEsRel);

    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(keepout, 0, wxEXPAND | wxALL, 3);
    right->Add(options, 0, wxEXPAND | wxALL, 3);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(vars, 1, wxEXPAND | wxALL, 3);
    top->Add(right);
    page->SetSizer(top);
    return page;
}

wxPanel* ConfigDialog::CreateMaintenancePage()
{
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL11");
    auto interval = [&](wxSizer* grid, const wxString& label, const wxString& unit, FieldRange range,
                        double GeneralParams::*key) {
        auto* box = new wxCheckBox(page, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                   label);
        box->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnModified, this);
        wxTextCtrl* field = NewField(page, label + " value", range);
        field->Bind(wxEVT_TEXT, &ConfigDialog::OnIntervalText, this);
        grid->Add(box, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(field);
        grid->Add(new wxStaticText(page, wxID_ANY, unit), 0, wxALIGN_CENTER_VERTICAL);
        m_intervals.push_back({box, field, range, key});
    };
    auto* maint = Group(page, _("Maintenance Interval"));
    auto* mg = new wxFlexGridSizer(3, 4, 8);
    interval(mg, _("operating hours"), "h", {0, 999999.99}, &GeneralParams::MaintOpHours);
    interval(mg, _("total elapsed time"), _("days"), {0, 9999.99}, &GeneralParams::MaintTotDays);
    maint->Add(mg);
    m_pdfBox = new wxCheckBox(page, wxID_ANY, _("Display PDF file"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "Display PDF file");
    m_pdfBox->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnModified, this);
    m_pdfName = new wxTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxSize(240, -1), 0,
                               wxDefaultValidator, "PDF file");
    m_pdfName->Bind(wxEVT_TEXT, &ConfigDialog::OnIntervalText, this);
    maint->Add(m_pdfBox);
    maint->Add(m_pdfName, 0, wxEXPAND);
    auto* lube = Group(page, _("Lubrication Interval"));
    auto* lg = new wxFlexGridSizer(3, 4, 8);
    interval(lg, _("operating time"), "min", {0, 9999.99}, &GeneralParams::LubeOpMins);
    interval(lg, _("total elapsed time") + " ", "min", {0, 9999.99}, &GeneralParams::LubeTotMins);
    interval(lg, _("travel distance"), "m", {0, 9999.99}, &GeneralParams::LubeDistM);
    lube->Add(lg);
    auto* pg = Grid(3);
    AddNumber(page, pg, _("Pulse duration"), "s", {0, 99.99}, &GeneralParams::LubePulsSecs);
    lube->Add(pg);
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(maint, 0, wxEXPAND | wxALL, 3);
    top->Add(lube, 0, wxEXPAND | wxALL, 3);
    page->SetSizer(top);
    return page;
}

// --- filling -----------------------------------------------------------------

void ConfigDialog::FillPages()
{
    const GeneralParams& gp = GetGeneralParams();
    for (const NumberField& f : m_numbers)
        f.ctrl->ChangeValue(Fmt(f.general ? gp.*f.general : m_machineParams.*f.machine));
    for (const BoolField& f : m_bools)
        f.ctrl->SetValue(f.general ? gp.*f.general : m_machineParams.*f.machine);
    for (const ChoiceField& f : m_choices) {
        const int v = f.general ? gp.*f.general : m_machineParams.*f.machine;
        f.ctrl->SetSelection(v >= 0 && v < int(f.ctrl->GetCount()) ? v : wxNOT_FOUND);
    }

    // General
    for (unsigned i = 0; i < m_language->GetCount(); ++i)
        if (m_language->GetString(i).CmpNoCase(gp.Language) == 0)
            m_language->SetSelection(i);
    m_comment->ChangeValue(gp.MachineDescr);
    m_displayUnits->SetSelection(gp.DisplayInch ? 1 : 0);
    m_watchPath->ChangeValue(gp.WatchFileDir);

    // Assign Axes
    FillMachineTypes();
    m_machineType = std::clamp(gp.MachineType, 0, GetMachineTypeCount() - 1);
    m_machineTypeChoice->SetSelection(m_machineType);
    m_backlashChoice->SetSelection(std::clamp(m_machineParams.BacklashEna, 0, 3));
    m_gantryHomeChoice->SetSelection(m_machineParams.GantryHomeMode ? 1 : 0);
    m_treatWChoice->SetSelection(gp.TreatWasZ ? 1 : 0);
    m_selectAxisChoice = std::make_unique<AxisNameChoice>(0, m_selectAxis, "-");
    ApplyMachineType(true);
    if (m_machineParams.GantryConfig >= 0 && m_machineParams.GantryConfig < int(m_gantryChoice->GetCount()))
        m_gantryChoice->SetSelection(m_machineParams.GantryConfig);
    ApplyAxisConfiguration();
    ShowOrigin(m_machineParams.OrientXY);
    // Select the axis shown last in this run.
    if (s_lastAxis >= 0 && s_lastAxis < int(m_selectAxis->GetCount()))
        m_selectAxis->SetSelection(s_lastAxis);
    LoadAxisPage();

    // Extras
    m_cvAccelCheck->SetValue(gp.CvAccLimited);
    m_cvAccel->ChangeValue(Fmt(gp.CvAccLimited ? gp.CvAcceler : MinXyzWorkAccel()));
    UpdateCvAccelField();
    // Decided once at opening: ticking "display Feedrate" later does not
    // change it.
    m_displayOvr->Enable(gp.DisplayF);

    // Input/Output
    FillInputList();
    FillOutputList();

    // Jogspeed
    m_includeRapid->SetValue(m_machineParams.JogRapid);
    FillJogLists();
    FillHandwheelChoices();
    m_wheelPosMode->SetValue(!m_machineParams.WheelVelMode);
    m_wheelVelMode->SetValue(m_machineParams.WheelVelMode);
    m_accSlider->SetValue(std::clamp(int(std::floor(m_machineParams.WheelAccFactor / 5)), 0, 20));
    m_filterSlider->SetValue(std::clamp(m_machineParams.WheelFilterTime / 10, 0, 20));
    m_sliderTouched = false;

    // Special
    m_drumX->SetValue(m_machineParams.DrumAxis == 1);
    m_drumY->SetValue(m_machineParams.DrumAxis == 0);
    m_drumNone->SetValue(m_machineParams.DrumAxis != 0 && m_machineParams.DrumAxis != 1);
    m_drumPos[0]->ChangeValue(Fmt(m_machineParams.DrumPos.x));
    m_drumPos[1]->ChangeValue(Fmt(m_machineParams.DrumPos.y));
    m_drumPos[2]->ChangeValue(Fmt(m_machineParams.DrumPos.z));
    UpdateDrumFields();
    m_thcMin->Enable(gp.ThcUseLimits);
    m_thcMax->Enable(gp.ThcUseLimits);
    m_tangentialMode->SetSelection(gp.TangentialMode ? 1 : 0);

    // Safety
    m_homeAfterStop->SetValue(gp.HomeAfterStop != 0);
    m_homeStopAlways->SetValue(gp.HomeAfterStop >= 2);
    m_homeStopOnce->SetValue(gp.HomeAfterStop < 2);
    m_homeStopOnce->Enable(gp.HomeAfterStop != 0);
    m_homeStopAlways->Enable(gp.HomeAfterStop != 0);
    if (gp.WarnHomeMode >= 0 && gp.WarnHomeMode < 3)
        m_warnHome[gp.WarnHomeMode]->SetValue(true);
    if (gp.SafetyDoorMode >= 0 && gp.SafetyDoorMode < 4)
        m_doorMode[gp.SafetyDoorMode]->SetValue(true);
    m_reducedSpeed->Enable(gp.SafetyDoorMode == 3);
    if (gp.RedundantCircuit >= 0 && gp.RedundantCircuit < 2)
        m_circuit[gp.RedundantCircuit]->SetValue(true);

    // Variables
    if (MachineState* state = GetCurrentState())
        for (int n = 100; n < 1000; ++n)
            m_variables[n] = state->GetVar(n);
    m_keepoutMin = gp.AtcKeepoutMin;
    m_keepoutMax = gp.AtcKeepoutMax;
    m_keepoutActive->SetValue(gp.AtcHasKeepout);
    for (int i = 0; i < 6; ++i)
        m_keepoutBox[i]->SetValue((gp.AtcKeepoutMask & (1 << i)) != 0);
    UpdateKeepoutFields();
    m_showAll->SetValue(s_showAllVariables);
    FillVariableList();

    // Maintenance
    for (const Interval& i : m_intervals) {
        i.field->ChangeValue(Fmt(gp.*i.key));
        i.box->SetValue(gp.*i.key > 0);
    }
    m_pdfName->ChangeValue(gp.MaintPdfName);
    m_pdfBox->SetValue(!gp.MaintPdfName.empty() && gp.MaintDsiplayPdf);
}

// --- change tracking ---------------------------------------------------------

void ConfigDialog::OnModified(wxCommandEvent& event)
{
    m_modified = true;
    event.Skip();
}

void ConfigDialog::CollectModified()
{
    StoreAxisPage();
    for (const NumberField& f : m_numbers)
        if (f.ctrl->IsModified() &&
            std::find(m_sCurveFields.begin(), m_sCurveFields.end(), f.ctrl) == m_sCurveFields.end())
            m_modified = true;
    for (wxTextCtrl* t : {m_comment, m_cvAccel, m_drumPos[0], m_drumPos[1], m_drumPos[2], m_watchPath})
        if (t->IsModified())
            m_modified = true;
}

bool ConfigDialog::ConfirmDiscard()
{
    CollectModified();
    if (m_modified &&
        Message(_("Configuration was modified\nAre you sure you want to discard the changes?"),
                _("Save Configuration"), wxYES_NO) != wxYES)
        return false;
    m_modified = false;
    RestoreMapping();
    if (m_inputList->GetItemCount() > 0 || m_outputList->GetItemCount() > 0) {
        FillInputList();
        FillOutputList();
    }
    // A language chosen and then dropped: the stored one again.
    if (m_languageChanged)
        LoadLanguage(GetGeneralParams().Language);
    return true;
}

void ConfigDialog::OnCancel(wxCommandEvent& event)
{
    if (event.GetId() != wxID_CANCEL || ConfirmDiscard())
        event.Skip();
}

void ConfigDialog::OnClose(wxCloseEvent& event)
{
    if (event.CanVeto() && !ConfirmDiscard()) {
        event.Veto();
        return;
    }
    event.Skip();
}

void ConfigDialog::OnSave(wxCommandEvent& event)
{
    // An active keep-out area must be a valid one.
    if (m_keepoutActive->GetValue() && !ValidateKeepoutArea()) {
        m_keepoutActive->SetValue(false);
        m_notebook->SetSelection(8);
        return;
    }
    if (m_overrideCode->GetValue() != m_overrideRepeat->GetValue()) {
        Message(_("The two override codes differ. Please enter the same code twice."), _("E-Stop Test Override"),
                wxOK);
        m_notebook->SetSelection(7);
        return;
    }
    event.Skip();
}

// --- general page --------------------------------------------------------------

void ConfigDialog::OnLanguageSelect(wxCommandEvent& event)
{
    const int sel = event.GetSelection();
    if (sel >= 0)
        LoadLanguage(m_language->GetString(sel));
    m_languageChanged = true;
    m_modified = true;
}

void ConfigDialog::OnSelectWatchPath(wxCommandEvent&)
{
    wxString start = m_watchPath->GetValue();
    if (start.empty())
        start = guiParameters.NcFilePath;
    m_dirChooser->SetPath(start);
    wxString chosen = start;
    int result = wxID_CANCEL;
    if (runDirChooser) {
        result = runDirChooser(*m_dirChooser, chosen);
    } else {
        result = m_dirChooser->ShowModal();
        chosen = m_dirChooser->GetPath();
    }
    if (result != wxID_OK)
        return;
    // With the path separator of this platform appended.
    m_watchPath->ChangeValue(chosen + wxFILE_SEP_PATH);
    m_modified = true;
}

void ConfigDialog::OnG53ModeSelect(wxCommandEvent&)
{
    if (m_g53Choice->GetSelection() != 2)
        Message(_("Changing the G53 behaviour mode affects\nall macros. Make sure you have installed\nmacros that are "
                  "compatible with the selected\nmode and software version!"),
                _("Warning"), wxOK | wxCENTRE);
    m_modified = true;
}

void ConfigDialog::FillMachineTypes()
{
    m_machineTypeChoice->Clear();
    for (int t = 0; t < GetMachineTypeCount(); ++t)
        m_machineTypeChoice->Append(GetMachineTypeName(t));
}

void ConfigDialog::OnMachineTypeSelect(wxCommandEvent&)
{
    // The axis page is shown anew below: what was typed there first.
    StoreAxisPage();
    ApplyMachineType(false);
    FillGantryModes();
    ApplyAxisConfiguration();
    LoadAxisPage();
    FillInputList();
    m_modified = true;
}

// --- assign axes ---------------------------------------------------------------

void ConfigDialog::ApplyMachineType(bool keepSelection)
{
    const int t = std::max(0, m_machineTypeChoice->GetSelection());
    int s = keepSelection ? m_machineParams.AxisSetIndex : m_axisSetChoice->GetSelection();
    if (!keepSelection)
        s = MapAxisSetIndex(m_machineType, t, std::max(0, s));
    m_axisSetChoice->Clear();
    for (int i = 0; i < GetAxisSetCount(t); ++i)
        m_axisSetChoice->Append(GetAxisSetName(t, i));
    m_axisSetChoice->SetSelection(IsValidAxisSet(t, s) ? s : 0);
    m_machineType = t;
    if (keepSelection)
        FillGantryModes();
}

void ConfigDialog::FillGantryModes()
{
    const int t = m_machineType;
    const int s = std::max(0, m_axisSetChoice->GetSelection());
    const int old = m_gantryChoice->GetSelection();
    m_gantryChoice->Clear();
    for (int g = 0; g < GetGantryModeCount(t, s); ++g)
        m_gantryChoice->Append(GetGantryModeName(t, s, g));
    m_gantryChoice->SetSelection(old >= 0 && old < int(m_gantryChoice->GetCount()) ? old : 0);
}

void ConfigDialog::ApplyAxisConfiguration()
{
    const int t = m_machineType;
    const int s = std::max(0, m_axisSetChoice->GetSelection());
    m_customAxes = s == int(m_axisSetChoice->GetCount()) - 1;
    m_treatWChoice->Enable(m_customAxes);
    if (!m_customAxes) {
        int channels[NumChannels];
        if (!AxisSetChannelsWithGantry(channels, t, s, std::max(0, m_gantryChoice->GetSelection()))) {
            m_gantryChoice->SetSelection(0);
            GetAxisSetChannels(channels, t, s);
        }
        m_axisConfig.Build(channels);
    }
    UpdateAxisRows();
}

void ConfigDialog::UpdateAxisRow(int c)
{
    const int a = m_axisConfig.NameOfChannel(c);
    m_typeChoices[c]->SetSelection(RowTypeOf(m_axisConfig, c));
    m_typeChoices[c]->Enable(m_customAxes);
    int mask = 1 << a;
    if (m_customAxes)
        mask |= (~m_axisConfig.NameMask() & 0x3FE) | 1;
    m_axisNameChoices[c]->SetMask(mask);
    m_axisNameChoices[c]->SelectName(a);
    m_signalChoices[c]->SetSelection(GetModbus().GetAxisStepMode(c) > 0 ? 1 : 0);
}

void ConfigDialog::UpdateAxisRows()
{
    for (int c = 0; c < 8; ++c)
        UpdateAxisRow(c);
    m_selectAxisChoice->SetMask(m_axisConfig.NameMask() & ~1);
}

void ConfigDialog::StoreAxisAssignment()
{
    int rows[8];
    for (int c = 0; c < 8; ++c)
        rows[c] = std::max(0, m_axisNameChoices[c]->GetSelectedName());
    BuildAssignmentFromRows(m_axisConfig, rows);
}

void ConfigDialog::OnAxisTypeSelect(wxCommandEvent& event)
{
    int row = -1;
    for (int c = 0; c < 8; ++c)
        if (m_typeChoices[c] == event.GetEventObject())
            row = c;
    if (row < 0)
        return;
    const int type = m_typeChoices[row]->GetSelection();
    const int current = m_axisConfig.NameOfChannel(row);
    const int allowed = AllowedRowNames(type, current, m_axisConfig.NameMask());
    m_axisNameChoices[row]->SetMask(allowed);
    m_axisNameChoices[row]->SelectName(PickRowName(type, current, allowed));
    StoreAxisAssignment();
    m_modified = true;
}

void ConfigDialog::OnAxisNameSelect(wxCommandEvent&)
{
    m_modified = true;
    StoreAxisAssignment();
    UpdateAxisRows();
}

void ConfigDialog::OnAxisAdvanced(wxCommandEvent& event)
{
    int row = -1;
    for (int c = 0; c < 8; ++c)
        if (m_advancedButtons[c] == event.GetEventObject())
            row = c;
    if (row < 0)
        return;
    AxisOptionsDialog dlg(this, wxID_ANY);
    dlg.LoadAxis(row, wxString::Format("%d: %s", row + 1, m_axisNameChoices[row]->GetSelectionText()));
    const int result = runAxisOptions ? runAxisOptions(dlg) : dlg.ShowModal();
    if (result != wxID_OK)
        return;
    if (!dlg.SaveAxis())
        Message(_("The axis options could not be saved to \"ParameterTable.txt\" or \"ModbusTable.txt\"."),
                _("Advanced Axis Configuration"), wxOK | wxICON_ERROR);
    // Saved at once: the working copy takes the homing policy as well.
    m_machineParams.AbsEncType = GetMachineParams().AbsEncType;
    ApplyAxisConfiguration();
    m_modified = true;
}

void ConfigDialog::OnAxisConfigSelect(wxCommandEvent&)
{
    FillGantryModes();
    ApplyAxisConfiguration();
    m_modified = true;
    FillInputList();
    if (m_customAxes)
        Message(_("Caution! Custom axis configurations are for experts only. Use this only\nif you know well what "
                  "you do. There is no guarantee that all possible\nconfigurations will actually work. Carefully "
                  "test all axes after any\nchange whether the motion is as expected."),
                _("Custom Axis Configuration"), wxOK | wxCENTRE);
}

void ConfigDialog::OnGantrySelect(wxCommandEvent&)
{
    // The page first, so that nothing typed there is lost by the reload.
    StoreAxisPage();
    ApplyAxisConfiguration();
    LoadAxisPage();
    m_modified = true;
    FillInputList();
}

void ConfigDialog::CreateOriginPictures()
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxInitAllImageHandlers();
    m_originImages = std::make_unique<wxImageList>(32, 32, true, 4);
    for (const char* file : kOriginPictures) {
        wxImage image;
        {
            wxLogNull quiet;
            const wxString path = wxFileName(Paths::GetImagesDir(), file).GetFullPath();
            if (!wxFileName::FileExists(path) || !image.LoadFile(path, wxBITMAP_TYPE_PNG))
                LogMessage(0x80, "origin picture missing: %s", file);
        }
        if (!image.IsOk() || image.GetWidth() != 32 || image.GetHeight() != 32) {
            image.Create(32, 32);
            image.SetRGB(wxRect(0, 0, 32, 32), 255, 255, 255);
        }
        m_originImages->Add(wxBitmap(image));
    }
}

void ConfigDialog::ShowOrigin(int orient)
{
    if (orient < 0 || orient > 3)
        return; // the layout's choice stays
    m_originPicture->SetBitmap(m_originImages->GetBitmap(orient));
    m_originButtons[size_t(orient)]->SetValue(true);
}

void ConfigDialog::OnOriginSelect(wxCommandEvent& event)
{
    for (int orient = 0; orient < 4; ++orient)
        if (m_originButtons[size_t(orient)] == event.GetEventObject()) {
            m_machineParams.OrientXY = orient;
            ShowOrigin(orient);
        }
    m_modified = true;
}

void ConfigDialog::OnBacklashSelect(wxCommandEvent&)
{
    StoreAxisPage();
    m_machineParams.BacklashEna = std::max(0, m_backlashChoice->GetSelection());
    LoadAxisPage();
    m_modified = true;
}

// --- axes config -----------------------------------------------------------------

void ConfigDialog::UpdateUnitLabels()
{
    m_perMinute = m_unitChoice->GetSelection() > 0;
    m_timeFactor = m_perMinute ? 60.0 : 1.0;
    using R = AxisPageRanges;
    auto setMax = [](wxTextCtrl* t, double max) {
        if (auto* v = dynamic_cast<FloatValidator*>(t->GetValidator()))
            v->SetMax(max);
    };
    setMax(m_maxVelocity, R::MaxVelocity * m_timeFactor);
    setMax(m_refVelocity, R::MaxHomingVelocity * m_timeFactor);
    setMax(m_refInching, R::MaxHomingVelocity * m_timeFactor);
    setMax(m_maxJerk, R::MaxJerk * m_timeFactor);
    const bool rotary = IsRotaryAxisName(m_selectAxisChoice->GetSelectedName());
    const wxString len = rotary ? "^0" : "mm";
    const wxString texts[4] = {"steps/" + len, len + (m_perMinute ? "/min" : "/s"), len + "/s^2", len};
    for (auto& [label, kind] : m_unitLabels)
        label->SetLabel(wxGetTranslation(texts[kind]));
    const int sel = m_unitChoice->GetSelection();
    m_unitChoice->SetString(0, wxGetTranslation(len + "/s"));
    m_unitChoice->SetString(1, wxGetTranslation(len + "/min"));
    m_unitChoice->SetSelection(sel);
}

void ConfigDialog::SetInchingField(bool enabled)
{
    if (!m_currentAxis)
        return;
    const double v = enabled ? m_currentAxis->RefInching : m_currentAxis->DefaultRefInching();
    m_refInching->ChangeValue(Fmt(v * m_timeFactor));
    m_refInching->Enable(enabled);
    m_inchingCheck->SetValue(enabled);
}

void ConfigDialog::LoadAxisPage()
{
    UpdateUnitLabels();
    if (m_selectAxis->GetSelection() < 0 || m_selectAxis->GetSelection() >= int(m_selectAxis->GetCount()))
        m_selectAxis->SetSelection(0);
    s_lastAxis = m_selectAxis->GetSelection();
    const int a = m_axisConfig.AxisOfName(m_selectAxisChoice->GetSelectedName());
    if (a < 0 || a > 8)
        return;
    UpdateUnitLabels();
    m_currentAxis = &m_machineParams.Axis[a];
    const AxisParams& p = *m_currentAxis;
    const double f = m_timeFactor;
    m_resolution->ChangeValue(Fmt(p.Resolution));
    m_maxVelocity->ChangeValue(Fmt(p.MaxVelocity * f));
    m_refVelocity->ChangeValue(Fmt(p.RefVelocity * f));
    SetInchingField(p.RefInching > 0);
    m_stopAcceler->ChangeValue(Fmt(p.StopAcceler));
    m_workAcceler->ChangeValue(Fmt(p.WorkAcceler));
    m_maxJerk->ChangeValue(Fmt(p.MaxJumpVel * f));
    m_minPosition->ChangeValue(Fmt(p.MinPosition));
    m_maxPosition->ChangeValue(Fmt(p.MaxPosition));
    m_refOffset->ChangeValue(Fmt(p.RefOffset));
    m_slaveOffset->ChangeValue(Fmt(p.SlaveOffset));
    const bool hasSlave = m_axisConfig.SlaveChannel(a) >= 0;
    m_slaveOffset->Enable(hasSlave);
    m_slaveInverted->Enable(hasSlave);
    m_refTolerance->ChangeValue(Fmt(p.RefTolerance));
    m_backlash->ChangeValue(Fmt(p.Backlash));
    m_backlash->Enable(m_machineParams.BacklashEna != 0);
    m_displayCheck->SetValue(p.DisplayAxis);
    m_handwheelCheck->SetValue(p.HandwheelAxis);
    m_dirInverted->SetValue(p.DirInverted);
    m_slaveInverted->SetValue(hasSlave ? p.SlaveInverted : p.DirInverted);
    m_homeSwitchChoice->SetSelection(std::clamp(p.HomeSwitchMode, 0, 4));
    m_homeExclude->SetValue(p.HomeExclude);
    UpdateHomeSwitchFields();
    m_outputType->SetSelection(std::clamp(p.SignalType, 0, 1));
}

void ConfigDialog::UpdateHomeSwitchFields()
{
    if (!m_currentAxis)
        return;
    const AxisParams& p = *m_currentAxis;
    const int mode = m_homeSwitchChoice->GetSelection();
    switch (mode) {
    case 1:
        m_homePosition->ChangeValue(Fmt(p.MinPosition));
        break;
    case 2:
        m_homePosition->ChangeValue(Fmt(p.MaxPosition));
        break;
    case 3:
    case 4:
        m_homePosition->ChangeValue(Fmt(std::max(std::min(p.HomePosition, p.MaxPosition), p.MinPosition)));
        break;
    default:
        m_homePosition->ChangeValue(wxString());
        break;
    }
    m_homePosition->Enable(mode == 3 || mode == 4);
    if (mode >= 1) {
        m_homeOffsetMin = mode >= 3 ? -1000 : 0;
        for (wxTextCtrl* t : {m_refOffset, m_slaveOffset}) {
            if (auto* v = dynamic_cast<FloatValidator*>(t->GetValidator()))
                v->SetMin(m_homeOffsetMin);
            if (m_homeOffsetMin == 0 && ParseDouble(t->GetValue()) < 0)
                t->ChangeValue("0.0");
        }
    }
}

void ConfigDialog::StoreAxisPage()
{
    if (!m_currentAxis)
        return;
    AxisPageInput in;
    for (auto [text, field] : {std::pair{&in.resolution, m_resolution}, {&in.maxVelocity, m_maxVelocity},
                               {&in.refVelocity, m_refVelocity}, {&in.refInching, m_refInching},
                               {&in.stopAcceler, m_stopAcceler}, {&in.workAcceler, m_workAcceler},
                               {&in.maxJerk, m_maxJerk}, {&in.minPosition, m_minPosition},
                               {&in.maxPosition, m_maxPosition}, {&in.homePosition, m_homePosition},
                               {&in.refOffset, m_refOffset}, {&in.slaveOffset, m_slaveOffset},
                               {&in.refTolerance, m_refTolerance}, {&in.backlash, m_backlash}}) {
        *text = field->GetValue();
        if (field->IsModified())
            m_modified = true;
    }
    in.inching = m_inchingCheck->GetValue();
    in.display = m_displayCheck->GetValue();
    in.handwheel = m_handwheelCheck->GetValue();
    in.dirInverted = m_dirInverted->GetValue();
    in.slaveInverted = m_slaveInverted->GetValue();
    in.slaveEnabled = m_slaveInverted->IsEnabled();
    in.homeExclude = m_homeExclude->GetValue();
    in.homeSwitchMode = std::max(0, m_homeSwitchChoice->GetSelection());
    in.signalType = std::max(0, m_outputType->GetSelection());
    in.homeOffsetMin = m_homeOffsetMin;
    const wxString caption = _("Axis Configuration");
    ::StoreAxisPage(*m_currentAxis, in, m_timeFactor, [&](AxisPageCheck check) {
        const bool question = IsAxisPageQuestion(check);
        return Message(AxisPageCheckText(check), caption, question ? wxYES_NO : wxOK) == wxYES;
    });
    for (wxTextCtrl* t : {m_resolution, m_maxVelocity, m_refVelocity, m_refInching, m_stopAcceler, m_workAcceler,
                          m_maxJerk, m_minPosition, m_maxPosition, m_homePosition, m_refOffset, m_slaveOffset,
                          m_refTolerance, m_backlash})
        t->DiscardEdits();
}

void ConfigDialog::OnSelectAxis(wxCommandEvent&)
{
    StoreAxisPage();
    LoadAxisPage();
}

void ConfigDialog::OnUnitSelect(wxCommandEvent&)
{
    // Stored in the unit the fields were shown in.
    const int sel = m_unitChoice->GetSelection();
    m_unitChoice->SetSelection(m_perMinute ? 1 : 0);
    UpdateUnitLabels();
    StoreAxisPage();
    m_unitChoice->SetSelection(sel);
    LoadAxisPage();
}

void ConfigDialog::OnInchingCheck(wxCommandEvent&)
{
    if (m_currentAxis) {
        m_currentAxis->RefVelocity =
            ReadRangedValue(m_refVelocity->GetValue(),
                            {AxisPageRanges::MinVelocity, AxisPageRanges::MaxHomingVelocity * m_timeFactor}) /
            m_timeFactor;
        SetInchingField(m_inchingCheck->GetValue());
    }
    m_modified = true;
}

void ConfigDialog::OnHomeSwitchSelect(wxCommandEvent&)
{
    UpdateHomeSwitchFields();
    m_modified = true;
}

void ConfigDialog::OnOpenCalculator(wxCommandEvent&)
{
    const int a = m_axisConfig.AxisOfName(m_selectAxisChoice->GetSelectedName());
    if (openDriveCalculator && a >= 0)
        openDriveCalculator(a);
}

void ConfigDialog::OnStepCalculator(wxCommandEvent&)
{
    StepCalcDlg dlg(this);
    guiParameters.LoadWindowPos(&dlg, 12);
    dlg.currentResolution->ChangeValue(m_resolution->GetValue());
    dlg.newResolution->ChangeValue(m_resolution->GetValue());
    const int result = runStepCalculator ? runStepCalculator(dlg) : dlg.ShowModal();
    if (result == wxID_OK) {
        m_resolution->SetValue(dlg.newResolution->GetValue());
        m_resolution->MarkDirty();
    }
    guiParameters.SaveWindowPosAndSize(&dlg, 12);
}

// --- extras --------------------------------------------------------------------------

void ConfigDialog::UpdateCvAccelField()
{
    m_cvAccel->Enable(m_cvAccelCheck->GetValue());
    // Never above what an emergency stop of X, Y and Z brakes, ticked or not.
    const double limit = MinXyzStopAccel();
    if (ParseDouble(m_cvAccel->GetValue()) > limit)
        m_cvAccel->ChangeValue(Fmt(limit));
}

void ConfigDialog::OnCvAccelCheck(wxCommandEvent&)
{
    UpdateCvAccelField();
    m_modified = true;
}

// --- input/output -------------------------------------------------------------------

namespace {

// The "Module" column of a pin: "#%d" with the module's place in the list
// (from 1), "MB: %02X" with a register's device address, else nothing.
wxString ModuleColumn(const IoMapping& io, const IoPin& pin, const IoModuleBase* module)
{
    if (pin.IsModbusRegister())
        return wxString::Format(_("MB: %02X"), pin.GetDevice() & 0xFF);
    if (!pin.IsModulePin() || !pin.IsUsed())
        return wxString();
    if (!module)
        module = io.FindModuleOfPin(pin.GetPinNumber());
    for (int i = 0; module && i < io.GetModuleCount(); ++i)
        if (io.GetModule(i) == static_cast<const IoModule*>(module))
            return wxString::Format("#%d", i + 1);
    return wxString();
}

void AddColumns(wxListCtrl* list, std::initializer_list<std::pair<const char*, int>> columns)
{
    int c = list->GetColumnCount();
    for (const auto& [header, width] : columns)
        list->InsertColumn(c++, wxGetTranslation(header), wxLIST_FORMAT_LEFT,
                           list->ConvertDialogToPixels(wxSize(width, 0)).x);
}

} // namespace

bool ConfigDialog::ColumnModule() const
{
    return GetIoMapping().GetModuleCount() > 1 || GetModbus().GetDeviceCount() > 0;
}

void ConfigDialog::FillInputList()
{
    IoMapping& io = GetIoMapping();
    auto lock = io.Lock();
    const bool module = ColumnModule();
    m_inputList->DeleteAllItems();
    m_inputList->DeleteAllColumns();
    AddColumns(m_inputList, {{"Signal", 28}, {"Pin", 56}, {"Pol.", 20}, {"Description", 133}});
    if (module)
        AddColumns(m_inputList, {{"Module", 33}});
    InputSignal* s = nullptr;
    while (io.NextSignal(s)) {
        const long row = m_inputList->InsertItem(m_inputList->GetItemCount(), wxString::Format("I%d", s->number));
        m_inputList->SetItemData(row, s->number);
        m_inputList->SetItem(row, 1, IoModuleBase::GetPinText(s->pin));
        m_inputList->SetItem(row, 2, s->invert ? "-" : "+");
        m_inputList->SetItem(row, 3, io.GetSignalText(*s, m_inputList->axisConfig));
        if (module)
            m_inputList->SetItem(row, 4, ModuleColumn(io, s->pin, s->module));
    }
    if (m_inputList->selectedRow > 0 && m_inputList->selectedRow < m_inputList->GetItemCount())
        m_inputList->EnsureVisible(m_inputList->selectedRow);
}

void ConfigDialog::FillOutputList()
{
    IoMapping& io = GetIoMapping();
    auto lock = io.Lock();
    const bool module = ColumnModule();
    m_outputList->DeleteAllItems();
    m_outputList->DeleteAllColumns();
    AddColumns(m_outputList, {{"Signal", 28}, {"Pin", 57}, {"Description", 133}});
    if (module)
        AddColumns(m_outputList, {{"Module", 33}});
    OutputSignal* s = nullptr;
    IoPin* pin = nullptr;
    int slot = 0;
    while (io.NextOutputPinSlot(s, pin, slot)) {
        const long row = m_outputList->InsertItem(m_outputList->GetItemCount(), wxString::Format("O%d", s->number));
        m_outputList->SetItemPtrData(row, reinterpret_cast<wxUIntPtr>(pin));
        m_outputList->SetItem(row, 1, pin ? IoModuleBase::GetPinText(*pin) : wxString("0"));
        m_outputList->SetItem(row, 2, GetOutputSignalText(*s));
        if (module && pin)
            m_outputList->SetItem(row, 3,
                                  ModuleColumn(io, *pin, slot >= 0 && slot < OutputSignal::MaxPins ? s->modules[slot]
                                                                                                   : nullptr));
    }
    if (m_outputList->selectedRow > 0 && m_outputList->selectedRow < m_outputList->GetItemCount())
        m_outputList->EnsureVisible(m_outputList->selectedRow);
}

// --- input/output: selection ---------------------------------------------------------------

void ConfigDialog::OnInputSelected(wxListEvent& event)
{
    m_inputList->selectedRow = event.GetIndex();
    if (m_inputList->selectedRow < 0)
        return;
    InputSignal* s = GetIoMapping().GetInputSignal(int(m_inputList->GetItemData(m_inputList->selectedRow)));
    m_inputList->selectedSignal = s;
    if (s) {
        m_ioButtons[0]->Enable();
        m_ioButtons[2]->Enable(s->number != 1);
    }
}

void ConfigDialog::OnInputDeselected(wxListEvent&)
{
    m_inputList->selectedSignal = nullptr;
    m_inputList->selectedRow = -1;
    m_ioButtons[0]->Disable();
    m_ioButtons[2]->Disable();
}

void ConfigDialog::OnInputActivated(wxListEvent&)
{
    wxCommandEvent ev;
    EditInput(ev);
}

void ConfigDialog::OnOutputSelected(wxListEvent& event)
{
    m_outputList->selectedRow = event.GetIndex();
    if (m_outputList->selectedRow < 0)
        return;
    const wxString text = m_outputList->GetItemText(m_outputList->selectedRow, 0);
    OutputSignal* s = GetIoMapping().GetOutputSignal(int(ParseInt(text.Mid(1))));
    if (!s)
        return;
    m_outputList->selectedSignal = s;
    m_outputList->selectedPin = reinterpret_cast<IoPin*>(m_outputList->GetItemData(m_outputList->selectedRow));
    // Edit always; Remove, and Duplicate while the signal has room, only on
    // a row that shows a pin.
    const bool hasPin = m_outputList->selectedPin && m_outputList->selectedPin->IsUsed();
    m_ioButtons[3]->Enable();
    m_ioButtons[6]->Enable(hasPin);
    m_ioButtons[5]->Enable(hasPin && !s->IsFull());
}

void ConfigDialog::OnOutputDeselected(wxListEvent&)
{
    if (m_outputList->selectedRow >= 0 && m_outputList->selectedRow < m_outputList->GetItemCount())
        m_outputList->SetItemState(m_outputList->selectedRow, 0, wxLIST_STATE_SELECTED);
    m_outputList->selectedRow = -1;
    m_outputList->selectedSignal = nullptr;
    m_outputList->selectedPin = nullptr;
    m_ioButtons[3]->Disable();
    m_ioButtons[6]->Disable();
    m_ioButtons[5]->Disable();
}

void ConfigDialog::OnOutputActivated(wxListEvent&)
{
    wxCommandEvent ev;
    EditOutput(ev);
}

void ConfigDialog::SelectInputRow(long row)
{
    m_inputList->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    wxListEvent ev(wxEVT_LIST_ITEM_SELECTED, m_inputList->GetId());
    ev.m_itemIndex = row;
    OnInputSelected(ev);
}

void ConfigDialog::SelectOutputRow(long row)
{
    m_outputList->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    wxListEvent ev(wxEVT_LIST_ITEM_SELECTED, m_outputList->GetId());
    ev.m_itemIndex = row;
    OnOutputSelected(ev);
}

// --- input/output: buttons ------------------------------------------------------------------

bool ConfigDialog::AssignAnsweredInput(IoAssignDialog& dialog, int number, const IoPin& pin,
                                       const wxString& description, bool inverted)
{
    IoMapping& io = GetIoMapping();
    if (!dialog.IsAnalog())
        return io.AssignInput(number, pin, inverted, description);
    double minVal, maxVal;
    int minReg, maxReg;
    dialog.GetRange(minVal, maxVal, minReg, maxReg);
    return io.AssignAnalogInput(number, pin, minVal, maxVal, minReg, maxReg, description);
}

bool ConfigDialog::AssignAnsweredOutput(IoAssignDialog& dialog, int number, const IoPin& pin,
                                        const wxString& description)
{
    IoMapping& io = GetIoMapping();
    if (!dialog.IsAnalog())
        return io.AssignOutput(number, pin, description);
    double minVal, maxVal;
    int minReg, maxReg;
    dialog.GetRange(minVal, maxVal, minReg, maxReg);
    return io.AssignAnalogOutput(number, pin, minVal, maxVal, minReg, maxReg, description);
}

std::unique_ptr<IoAssignDialog> ConfigDialog::NewAssignDialog()
{
    auto dialog = std::make_unique<IoAssignDialog>(this);
    dialog->runModal = runAssignDialog;
    if (m_message)
        dialog->tell = [this](const wxString& text, const wxString& caption) { Message(text, caption, wxOK); };
    return dialog;
}

void ConfigDialog::OnAddInput(wxCommandEvent&)
{
    IoMapping& io = GetIoMapping();
    int number = io.FindFreeInput();
    IoPin pin;
    bool inverted = false;
    wxString description;
    const wxString caption = _("Add Input");
    std::unique_ptr<IoAssignDialog> dialog = NewAssignDialog();
    m_assignDialog = dialog.get();
    while (dialog->AddInput(true, number, pin, description, inverted)) {
        if (io.GetInputSignal(number)) {
            Message(_("Input signal with same number already exists\nPlease choose a different number"), caption,
                    wxOK);
            continue;
        }
        const bool ok = AssignAnsweredInput(*dialog, number, pin, description, inverted);
        if (ok) {
            m_ioChanged = true;
            FillInputList();
            break;
        }
        Message(_("Input pin assignment not possible"), caption, wxOK);
    }
    m_assignDialog = nullptr;
    dialog.reset();
    m_modified = true;
}

void ConfigDialog::OnRemoveInput(wxCommandEvent&)
{
    InputSignal* s = m_inputList->selectedSignal;
    if (!s)
        return;
    GetIoMapping().ReleaseInput(s->number);
    m_ioChanged = true;
    m_inputList->selectedSignal = nullptr;
    m_inputList->selectedRow = -1;
    FillInputList();
    m_modified = true;
}

void ConfigDialog::EditInput(wxCommandEvent&)
{
    IoMapping& io = GetIoMapping();
    if (!m_inputList->selectedSignal)
        return;
    const InputSignal copy = *m_inputList->selectedSignal;
    if (copy.number == 1 && !dynamic_cast<MicroVantuModule*>(io.GetMainModule())) {
        Message(_("For safety reasons the E-stop input is hardwired and\ncannot be changed. Please contact Vostrem "
                  "Electronics\nif you need a different pin assignment or polarity."),
                _("Edit Input"), wxOK);
        return;
    }
    io.ReleaseInput(copy.number);
    m_ioChanged = true;
    std::unique_ptr<IoAssignDialog> dialog = NewAssignDialog();
    m_assignDialog = dialog.get();
    dialog->SetRange(copy.HasRange, copy.MinVal, copy.MaxVal, copy.MinReg, copy.MaxReg);
    int number = copy.number;
    IoPin pin = copy.pin;
    wxString description = copy.name;
    bool inverted = copy.invert;
    for (;;) {
        if (!dialog->AddInput(false, number, pin, description, inverted)) {
            if (copy.HasRange)
                io.AssignAnalogInput(copy.number, copy.pin, copy.MinVal, copy.MaxVal, copy.MinReg, copy.MaxReg,
                                     copy.name);
            else
                io.AssignInput(copy.number, copy.pin, copy.invert, copy.name);
            break;
        }
        const bool ok = AssignAnsweredInput(*dialog, number, pin, description, inverted);
        if (ok)
            break;
        Message(_("Input pin assignment not possible"), _("Edit Input"), wxOK);
    }
    m_assignDialog = nullptr;
    dialog.reset();
    FillInputList();
    m_inputList->selectedSignal = nullptr;
    m_modified = true;
}

void ConfigDialog::AddOutput(const wxString& caption, int number)
{
    IoPin pin;
    wxString description;
    bool assigned = false;
    std::unique_ptr<IoAssignDialog> dialog = NewAssignDialog();
    m_assignDialog = dialog.get();
    while (dialog->AddOutput(true, number, pin, description, 0)) {
        const bool ok = AssignAnsweredOutput(*dialog, number, pin, description);
        if (ok) {
            assigned = true;
            break;
        }
        Message(_("Output pin assignment not possible"), caption, wxOK);
    }
    m_assignDialog = nullptr;
    dialog.reset();
    m_modified = true;
    if (assigned) {
        m_ioChanged = true;
        FillOutputList();
    }
}

void ConfigDialog::OnAddOutput(wxCommandEvent&) { AddOutput(_("Add Output"), GetIoMapping().FindFreeOutput()); }

void ConfigDialog::OnDuplicateOutput(wxCommandEvent&)
{
    if (m_outputList->selectedSignal)
        AddOutput(_("Add Output"), m_outputList->selectedSignal->number);
}

void ConfigDialog::OnRemoveOutput(wxCommandEvent&)
{
    OutputSignal* s = m_outputList->selectedSignal;
    IoPin* pin = m_outputList->selectedPin;
    if (!s || !pin)
        return;
    const IoPin removed = *pin;
    GetIoMapping().RemoveOutputPin(s->number, removed);
    m_ioChanged = true;
    m_outputList->selectedRow = -1;
    m_outputList->selectedSignal = nullptr;
    m_outputList->selectedPin = nullptr;
    FillOutputList();
    m_modified = true;
}

void ConfigDialog::EditOutput(wxCommandEvent&)
{
    IoMapping& io = GetIoMapping();
    if (!m_outputList->selectedSignal)
        return;
    const int number = m_outputList->selectedSignal->number;
    const IoPin saved = m_outputList->selectedPin ? *m_outputList->selectedPin : IoPin();
    IoPin pin = saved;
    OutputSignal* s = io.GetOutputSignal(number);
    if (!s)
        return;
    std::unique_ptr<IoAssignDialog> dialog = NewAssignDialog();
    m_assignDialog = dialog.get();
    const wxString savedDescription = s->name;
    wxString description = savedDescription;
    const bool hasRange = s->HasRange;
    const double minVal = s->MinVal, maxVal = s->MaxVal;
    const int minReg = s->MinReg, maxReg = s->MaxReg;
    const int safety = s->GetSafetyLevel();
    dialog->SetRange(hasRange, minVal, maxVal, minReg, maxReg);
    io.RemoveOutputPin(number, saved);
    m_ioChanged = true;
    int edited = number;
    for (;;) {
        if (!dialog->AddOutput(false, edited, pin, description, safety)) {
            if (hasRange)
                io.AssignAnalogOutput(number, saved, minVal, maxVal, minReg, maxReg, savedDescription);
            else
                io.AssignOutput(number, saved, savedDescription);
            break;
        }
        const bool ok = AssignAnsweredOutput(*dialog, edited, pin, description);
        if (ok)
            break;
        Message(_("Output pin assignment not possible"), _("Edit Output"), wxOK);
    }
    // A user output deleted with its last pin gets its safety level back.
    if (OutputSignal* again = io.GetOutputSignal(number))
        again->SafetyLevel = safety;
    m_assignDialog = nullptr;
    dialog.reset();
    FillOutputList();
    m_outputList->selectedSignal = nullptr;
    m_outputList->selectedPin = nullptr;
    m_modified = true;
}

// --- jogspeed ---------------------------------------------------------------------------

void ConfigDialog::FillJogLists()
{
    m_jogSpeedList->Clear();
    m_jogStepList->Clear();
    for (int i = 0; i < 5; ++i) {
        if (m_machineParams.JogSpeed[i] > 0)
            m_jogSpeedList->Append(wxString::Format(_("%s mm/min"), Fmt(m_machineParams.JogSpeed[i])));
        if (m_machineParams.JogStep[i] > 0)
            m_jogStepList->Append(wxString::Format(_("%s mm"), Fmt(m_machineParams.JogStep[i])));
    }
    if (m_machineParams.JogRapid)
        m_jogSpeedList->Append(_("rapid"));
    m_jogStepList->Append(_("continous"));
    UpdateJogButtons();
}

void ConfigDialog::UpdateJogButtons()
{
    const int speeds = CountJogEntries(m_machineParams.JogSpeed);
    const int steps = CountJogEntries(m_machineParams.JogStep);
    const int s1 = m_jogSpeedList->GetSelection(), s2 = m_jogStepList->GetSelection();
    m_addSpeed->Enable(speeds < 5);
    m_deleteSpeed->Enable(speeds > 0 && s1 >= 0 && s1 < speeds);
    m_addStep->Enable(steps < 5);
    m_deleteStep->Enable(steps > 0 && s2 >= 0 && s2 < steps);
}

bool ConfigDialog::AddJogValue(bool speed, double value)
{
    double(&slots)[5] = speed ? m_machineParams.JogSpeed : m_machineParams.JogStep;
    if (!InsertJogEntry(slots, value))
        return false;
    FillJogLists();
    FillHandwheelChoices();
    m_modified = true;
    return true;
}

void ConfigDialog::DeleteJogValue(bool speed, int row)
{
    double(&slots)[5] = speed ? m_machineParams.JogSpeed : m_machineParams.JogStep;
    if (row < 0 || row >= CountJogEntries(slots))
        return;
    DeleteJogEntry(slots, row);
    FillJogLists();
    FillHandwheelChoices();
    m_modified = true;
}

void ConfigDialog::OnAddJogSpeed(wxCommandEvent&)
{
    if (CountJogEntries(m_machineParams.JogSpeed) > 4)
        return;
    wxTextEntryDialog dlg(this, _("Enter jog speed in mm/min"), _("Jog Speeds"));
    wxString text;
    double v = 0;
    if (dlg.ShowModal() == wxID_OK && TryParseDouble(text = dlg.GetValue(), &v) && v > 0)
        AddJogValue(true, v);
}

void ConfigDialog::OnAddJogStep(wxCommandEvent&)
{
    if (CountJogEntries(m_machineParams.JogStep) > 4)
        return;
    wxTextEntryDialog dlg(this, _("Enter jog step in mm"), _("Jog Step Sizes"));
    wxString text;
    double v = 0;
    if (dlg.ShowModal() == wxID_OK && TryParseDouble(text = dlg.GetValue(), &v) && v > 0)
        AddJogValue(false, v);
}

void ConfigDialog::OnDeleteJogSpeed(wxCommandEvent&) { DeleteJogValue(true, m_jogSpeedList->GetSelection()); }

void ConfigDialog::OnDeleteJogStep(wxCommandEvent&) { DeleteJogValue(false, m_jogStepList->GetSelection()); }

void ConfigDialog::OnIncludeRapid(wxCommandEvent&)
{
    m_machineParams.JogRapid = m_includeRapid->GetValue();
    FillJogLists();
    FillHandwheelChoices();
    m_modified = true;
}

void ConfigDialog::OnSliderChange(wxCommandEvent&)
{
    m_sliderTouched = true;
    m_modified = true;
}

void ConfigDialog::FillHotkeyChoice(wxChoice* choice, bool rotary, int& index)
{
    choice->Clear();
    const wxString unit = rotary ? "^0/min" : "mm/min";
    for (double v : m_machineParams.JogSpeed)
        if (v > 0)
            choice->Append(Fmt(v) + " " + unit);
    if (m_machineParams.JogRapid)
        choice->Append(_("rapid"));
    const int n = int(choice->GetCount());
    index = n > 0 ? std::clamp(index, 0, n - 1) : 0;
    choice->SetSelection(n > 0 ? index : wxNOT_FOUND);
}

void ConfigDialog::FillWheelCombo(wxComboBox* combo, bool speed, bool rotary, int index, double value)
{
    combo->Clear();
    const wxString len = rotary ? "^0" : "mm";
    const double(&slots)[5] = speed ? m_machineParams.JogSpeed : m_machineParams.JogStep;
    for (double v : slots)
        if (v > 0)
            combo->Append(Fmt(v) + " " + len + (speed ? "/min" : ""));
    if (index >= 0 && index < int(combo->GetCount()))
        combo->SetSelection(index);
    else
        combo->ChangeValue(Fmt(value));
}

void ConfigDialog::FillHandwheelChoices()
{
    MachineParams& m = m_machineParams;
    int* hot[4] = {&m.JogFastLin, &m.JogSlowLin, &m.JogFastRot, &m.JogSlowRot};
    for (int i = 0; i < 4; ++i)
        FillHotkeyChoice(m_hotkeyChoices[i], i >= 2, *hot[i]);
    const std::pair<int, double> wheel[8] = {
        {m.WheelLinSpeed1, m.WheelLinSpeed1v}, {m.WheelLinSpeed2, m.WheelLinSpeed2v},
        {m.WheelRotSpeed1, m.WheelRotSpeed1v}, {m.WheelRotSpeed2, m.WheelRotSpeed2v},
        {m.WheelLinStep1, m.WheelLinStep1v},   {m.WheelLinStep2, m.WheelLinStep2v},
        {m.WheelRotStep1, m.WheelRotStep1v},   {m.WheelRotStep2, m.WheelRotStep2v}};
    for (int i = 0; i < 8; ++i)
        FillWheelCombo(m_wheelCombos[i], i < 4, (i % 4) >= 2, wheel[i].first, wheel[i].second);
}

// --- special ----------------------------------------------------------------------------

void ConfigDialog::UpdateDrumFields()
{
    m_drumPos[0]->Enable(m_drumX->GetValue());
    m_drumPos[1]->Enable(m_drumY->GetValue());
    m_drumPos[2]->Enable(m_drumX->GetValue() || m_drumY->GetValue());
}

void ConfigDialog::OnDrumAxisSelect(wxCommandEvent&)
{
    UpdateDrumFields();
    m_modified = true;
}

void ConfigDialog::OnThcLimitsCheck(wxCommandEvent& event)
{
    m_thcMin->Enable(m_thcLimits->GetValue());
    m_thcMax->Enable(m_thcLimits->GetValue());
    m_modified = true;
    event.Skip();
}

// --- safety -----------------------------------------------------------------------------

void ConfigDialog::OnHomeAfterStopCheck(wxCommandEvent&)
{
    m_homeStopOnce->Enable(m_homeAfterStop->GetValue());
    m_homeStopAlways->Enable(m_homeAfterStop->GetValue());
    m_modified = true;
}

void ConfigDialog::OnDoorModeSelect(wxCommandEvent&)
{
    const bool slowJog = m_doorMode[3]->GetValue();
    if (slowJog && !(ParseDouble(m_reducedSpeed->GetValue()) > 0))
        m_reducedSpeed->ChangeValue("1000.0");
    m_reducedSpeed->Enable(slowJog);
    m_modified = true;
}

// --- variables and keep-out -------------------------------------------------------------------

void ConfigDialog::FillVariableList()
{
    m_firstListedVariable = m_showAll->GetValue() ? 100 : 951;
    m_listedVariableEnd = m_showAll->GetValue() ? 1000 : 983;
    m_variableList->DeleteAllItems();
    m_selectedVariableRow = -1;
    m_variableValue->Disable();
    for (int n = m_firstListedVariable; n < m_listedVariableEnd; ++n) {
        const long row = m_variableList->InsertItem(m_variableList->GetItemCount(), wxString::Format("#%d", n));
        m_variableList->SetItem(row, 1, Fmt(m_variables[n]));
    }
}

void ConfigDialog::OnVariableSelect(wxCommandEvent& event)
{
    // The value typed for the row left is kept.
    if (m_selectedVariableRow >= 0) {
        const int n = m_firstListedVariable + m_selectedVariableRow;
        double v = m_variables[n];
        if (ReadVariableText(m_variableValue->GetValue(), &v)) {
            m_variables[n] = v;
            m_variableList->SetItem(m_selectedVariableRow, 1, Fmt(v));
        }
    }
    if (event.GetEventType() == wxEVT_LIST_ITEM_SELECTED) {
        m_selectedVariableRow = int(static_cast<wxListEvent&>(event).GetIndex());
        m_variableValue->ChangeValue(Fmt(m_variables[m_firstListedVariable + m_selectedVariableRow]));
        m_variableValue->Enable();
    } else {
        m_selectedVariableRow = -1;
        m_variableValue->Disable();
    }
}

void ConfigDialog::OnShowAllVariables(wxCommandEvent&)
{
    wxListEvent leave(wxEVT_LIST_ITEM_DESELECTED);
    OnVariableSelect(leave);
    FillVariableList();
}

void ConfigDialog::UpdateKeepoutFields()
{
    const MachineParams& stored = GetMachineParams();
    for (int i = 0; i < 6; ++i) {
        const int axis = i / 2;
        const bool upper = i % 2 != 0;
        double& limit = (upper ? m_keepoutMax : m_keepoutMin)[axis];
        const bool ticked = m_keepoutBox[i]->GetValue();
        if (m_keepoutShown[i] && !ticked)
            limit = ParseDouble(m_keepoutField[i]->GetValue());
        if (!ticked)
            m_keepoutField[i]->ChangeValue(
                Fmt(upper ? stored.Axis[axis].MaxPosition : stored.Axis[axis].MinPosition));
        else if (!m_keepoutShown[i])
            m_keepoutField[i]->ChangeValue(Fmt(limit));
        m_keepoutField[i]->Enable(ticked);
        m_keepoutShown[i] = ticked;
    }
}

bool ConfigDialog::ValidateKeepoutArea()
{
    double lower[3], upper[3];
    for (int a = 0; a < 3; ++a) {
        lower[a] = ParseDouble(m_keepoutField[2 * a]->GetValue());
        upper[a] = ParseDouble(m_keepoutField[2 * a + 1]->GetValue());
    }
    const int bad = KeepoutBadAxes(lower, upper);
    if (bad == 0)
        return true;
    for (int a = 0; a < 3; ++a)
        if (bad & (1 << a)) {
            m_keepoutBox[2 * a]->SetValue(false);
            m_keepoutBox[2 * a + 1]->SetValue(false);
        }
    UpdateKeepoutFields();
    Message(_("Keepout area minimum must be less than maximum\nvalues. Please enter valid limits and try again."),
            _("ATC Keepout Area"), wxOK);
    return false;
}

void ConfigDialog::OnKeepoutActivate(wxCommandEvent&)
{
    if (m_keepoutActive->GetValue() && !ValidateKeepoutArea())
        m_keepoutActive->SetValue(false);
    m_modified = true;
}

void ConfigDialog::OnKeepoutLimitCheck(wxCommandEvent&)
{
    UpdateKeepoutFields();
    m_modified = true;
}

// --- maintenance ----------------------------------------------------------------------------

void ConfigDialog::OnIntervalText(wxCommandEvent& event)
{
    // Typing sets the box as Enter does.
    if (event.GetEventObject() == m_pdfName) {
        m_pdfBox->SetValue(!m_pdfName->GetValue().empty());
    } else {
        for (const Interval& i : m_intervals)
            if (i.field == event.GetEventObject())
                i.box->SetValue(ParseDouble(i.field->GetValue()) > 0);
    }
    m_modified = true;
}

// --- apply ------------------------------------------------------------------------------------

bool ConfigDialog::WriteFile(ParaFile& file, const wxString& name)
{
    if (file.Write())
        return true;
    if (m_failedFile.empty())
        m_failedFile = name;
    return false;
}

bool ConfigDialog::ApplyChanges()
{
    GeneralParams& gp = GetGeneralParams();
    MachineParams& mp = m_machineParams;
    m_failedFile.clear();

    // The controls bound to a key.
    for (const NumberField& f : m_numbers) {
        const double v = ReadRangedValue(f.ctrl->GetValue(), f.range);
        if (f.general)
            gp.*f.general = v;
        else
            mp.*f.machine = v;
    }
    for (const BoolField& f : m_bools)
        (f.general ? gp.*f.general : mp.*f.machine) = f.ctrl->GetValue();
    for (const ChoiceField& f : m_choices) {
        const int sel = f.ctrl->GetSelection();
        if (sel < 0)
            continue;
        (f.general ? gp.*f.general : mp.*f.machine) = sel;
    }

    // General and assign axes.
    if (m_language->GetSelection() >= 0)
        gp.Language = m_language->GetStringSelection();
    gp.MachineType = std::max(0, m_machineTypeChoice->GetSelection());
    gp.MachineDescr = m_comment->GetValue();
    gp.DisplayInch = m_displayUnits->GetSelection() > 0;
    gp.WatchFileDir = NormalizeWatchPath(m_watchPath->GetValue());
    mp.BacklashEna = std::max(0, m_backlashChoice->GetSelection());
    mp.AxisSetIndex = std::max(0, m_axisSetChoice->GetSelection());
    mp.GantryConfig = std::max(0, m_gantryChoice->GetSelection());
    mp.GantryHomeMode = m_gantryHomeChoice->GetSelection() > 0;
    gp.TreatWasZ = m_treatWChoice->GetSelection() > 0;

    StoreAxisPage();

    // Extras.
    gp.CvAccLimited = m_cvAccelCheck->GetValue();
    gp.CvAcceler = ReadRangedValue(m_cvAccel->GetValue(), {1, 100000});

    // Jogspeed.
    mp.JogRapid = m_includeRapid->GetValue();
    int* hot[4] = {&mp.JogFastLin, &mp.JogSlowLin, &mp.JogFastRot, &mp.JogSlowRot};
    for (int i = 0; i < 4; ++i)
        if (m_hotkeyChoices[i]->GetSelection() >= 0)
            *hot[i] = m_hotkeyChoices[i]->GetSelection();
    const std::pair<int*, double*> wheel[8] = {
        {&mp.WheelLinSpeed1, &mp.WheelLinSpeed1v}, {&mp.WheelLinSpeed2, &mp.WheelLinSpeed2v},
        {&mp.WheelRotSpeed1, &mp.WheelRotSpeed1v}, {&mp.WheelRotSpeed2, &mp.WheelRotSpeed2v},
        {&mp.WheelLinStep1, &mp.WheelLinStep1v},   {&mp.WheelLinStep2, &mp.WheelLinStep2v},
        {&mp.WheelRotStep1, &mp.WheelRotStep1v},   {&mp.WheelRotStep2, &mp.WheelRotStep2v}};
    for (int i = 0; i < 8; ++i) {
        wxComboBox* c = m_wheelCombos[i];
        // A typed text that matches a list entry counts as that entry.
        int sel = c->GetSelection();
        if (sel < 0)
            sel = c->FindString(c->GetValue());
        ReadComboText(sel, c->GetValue(), wheel[i].first, wheel[i].second);
    }
    mp.WheelAccFactor = SliderAccFactor(m_accSlider->GetValue(), m_sliderTouched, mp.WheelAccFactor);
    if (m_sliderTouched)
        mp.WheelFilterTime = m_filterSlider->GetValue() * 10;

    // Special.
    for (int i = 0; i < 3; ++i)
        mp.DrumPos[i] = ReadRangedValue(m_drumPos[i]->GetValue(), {-9999.999, 9999.999});
    mp.DrumAxis = m_drumX->GetValue() ? 1 : m_drumY->GetValue() ? 0 : -1;
    gp.TangentialMode = m_tangentialMode->GetSelection() > 0;

    // Safety.
    gp.HomeAfterStop = HomeAfterStopValue(m_homeAfterStop->GetValue(), m_homeStopAlways->GetValue());
    auto selected = [](const auto& buttons, int count) {
        for (int i = 0; i < count; ++i)
            if (buttons[i]->GetValue())
                return i;
        return -1;
    };
    gp.WarnHomeMode = RadioGroupValue(selected(m_warnHome, 3), gp.WarnHomeMode);
    gp.SafetyDoorMode = RadioGroupValue(selected(m_doorMode, 4), gp.SafetyDoorMode);
    gp.RedundantCircuit = RadioGroupValue(selected(m_circuit, 2), gp.RedundantCircuit);

    // Variables and keep-out area.
    gp.AtcHasKeepout = m_keepoutActive->GetValue();
    bool lowerTicked[3], upperTicked[3];
    for (int a = 0; a < 3; ++a) {
        gp.AtcKeepoutMin[a] = ParseDouble(m_keepoutField[2 * a]->GetValue());
        gp.AtcKeepoutMax[a] = ParseDouble(m_keepoutField[2 * a + 1]->GetValue());
        lowerTicked[a] = m_keepoutBox[2 * a]->GetValue();
        upperTicked[a] = m_keepoutBox[2 * a + 1]->GetValue();
    }
    gp.AtcKeepoutMask = KeepoutMaskOf(lowerTicked, upperTicked);
    if (m_selectedVariableRow >= 0) {
        double v = m_variables[m_firstListedVariable + m_selectedVariableRow];
        if (ReadVariableText(m_variableValue->GetValue(), &v))
            m_variables[m_firstListedVariable + m_selectedVariableRow] = v;
    }
    // Every variable: edits made while another range was shown count too.
    if (MachineState* state = GetCurrentState())
        for (int n = 100; n < 1000; ++n)
            if (state->GetVar(n) != m_variables[n])
                state->SetVar(n, m_variables[n]);
    s_showAllVariables = m_showAll->GetValue();

    // Maintenance.
    for (const Interval& i : m_intervals)
        gp.*i.key = IntervalValue(i.box->GetValue(), i.field->GetValue(), i.range);
    gp.MaintDsiplayPdf = m_pdfBox->GetValue();
    gp.MaintPdfName = m_pdfBox->GetValue() ? m_pdfName->GetValue() : wxString();

    // The mapping file holds the live I/O mapping.
    m_applied = true;
    MappingTableFile.Clear();
    GetIoMapping().WriteToFile(MappingTableFile, true);
    WriteFile(MappingTableFile, "MappingTable.txt");

    // Commit; the assignment after the parameters, whose display flags it takes.
    GetMachineParams() = m_machineParams;
    StoreAxisAssignment();
    GetAxisConfig() = m_axisConfig;
    m_axisConfig.Save(ParameterTableFile);
    GetMachineParams().WriteAxes(ParameterTableFile);
    gp.Write(ParameterTableFile, true);
    if (m_overrideCode->IsEnabled()) {
        // Only the hash goes into the file; the typed code is forgotten.
        const wxString code = m_overrideClear->GetValue() ? wxString() : m_overrideCode->GetValue();
        if ((m_overrideClear->GetValue() || !code.empty()) && code == m_overrideRepeat->GetValue() &&
            !EstopOverride::StoreCode(ParameterTableFile, code) && m_failedFile.empty())
            m_failedFile = "ParameterTable.txt";
        m_overrideCode->ChangeValue(wxString());
        m_overrideRepeat->ChangeValue(wxString());
    }
    WriteFile(ParameterTableFile, "ParameterTable.txt");
    if (MachineState* state = GetCurrentState())
        state->SaveChangedVars();
    if (VariableTableFile.IsDirty())
        WriteFile(VariableTableFile, "VariableTable.txt");

    if (m_languageChanged)
        Message(_("The language has been changed. However, text in\nopen windows won't be updated until the "
                  "next\nrestart of the software."),
                _("Language selection"), wxOK | wxCENTRE);
    const bool ok = m_failedFile.empty();
    if (ok) {
        Message(_("After changing the machine parameters it's strongly\nrecommended to make a Backup of the "
                  "settings.\nPlease go to Menu -> File -> Export settings...)\nIf you have problems, please read "
                  "the manual.\n(see Menu - Help - User manual or Online help)"),
                _("Important"), wxOK | wxCENTRE, 5);
        if (!FullParameterExportDone && guiParameters.GetDontAnoyFlag(5))
            guiParameters.SetDontAnoyFlag(5, false);
    } else {
        Message(wxString::Format(_("The configuration could not be saved to \"%s\"."), m_failedFile),
                _("Save Configuration"), wxOK | wxICON_ERROR);
    }
    m_modified = false;
    return ok;
}
