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
    PackJogLists();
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

wxTextCtrl* ConfigDialog::NewField(wxWindow* page, const wxString& name, FieldRange range, long style)
{
    auto* t = new myTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxSize(110, -1), style | wxTE_RIGHT,
                             wxDefaultValidator, name);
    SetFloatValidator(t, range.min, range.max, nullptr);
    return t;
}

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
    m_dirChooser.Define(this, [](wxWindow* owner) {
        auto* chooser = new wxDirDialog(owner, _("Select directory"), wxString(),
                                        wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST, wxDefaultPosition, wxDefaultSize,
                                        "wxDirDialog");
        chooser->SetName("wxDirDialog"); // GTK's chooser drops the name given to Create
        return chooser;
    });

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
    if (!plain)
        return NewField(page, name, range);
    auto* t = new wxTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxSize(110, -1), wxTE_RIGHT,
                             wxDefaultValidator, name);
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
                                    "ID_LISTCTRL1");
    m_outputList = new OutputListCtrl(page, wxID_ANY, wxDefaultPosition, wxSize(380, 300), style,
                                      wxDefaultValidator, "ID_LISTCTRL2");
    m_inputList->axisConfig = &m_axisConfig;
    auto button = [&](const wxString& label, const wxString& name, bool enabled) {
        auto* b = new wxButton(page, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
        b->Enable(enabled);
        return b;
    };
    m_ioButtons = {button(_("Edit"), "ID_BUTTON5", false),   button(_("Add"), "ID_BUTTON1", true),
                   button(_("Remove"), "ID_BUTTON2", false), button(_("Edit"), "ID_BUTTON6", false),
                   button(_("Add"), "ID_BUTTON3", true),     button(_("Duplicate"), "ID_BUTTON13", false),
                   button(_("Remove"), "ID_BUTTON4", false)};

    auto* grid = new wxFlexGridSizer(3, 2, 4, 10);
    grid->AddGrowableCol(0);
    grid->AddGrowableCol(1);
    grid->AddGrowableRow(1);
    grid->Add(new wxStaticText(page, wxID_ANY, _("Inputs"), wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT62"));
    grid->Add(new wxStaticText(page, wxID_ANY, _("Outputs"), wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT63"));
    grid->Add(m_inputList, 1, wxEXPAND);
    grid->Add(m_outputList, 1, wxEXPAND);
    auto* inButtons = new wxBoxSizer(wxHORIZONTAL);
    inButtons->AddStretchSpacer();
    for (int i = 0; i < 3; ++i)
        inButtons->Add(m_ioButtons[size_t(i)], 0, wxRIGHT, 4);
    inButtons->AddStretchSpacer();
    auto* outButtons = new wxBoxSizer(wxHORIZONTAL);
    for (int i = 3; i < 7; ++i)
        outButtons->Add(m_ioButtons[size_t(i)], 0, wxRIGHT, 4);
    grid->Add(inButtons, 0, wxEXPAND);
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
    auto button = [&](const wxString& label, const char* name) {
        return new wxButton(page, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
    };
    auto check = [&](wxSizer* sizer, const wxString& label, const char* name) {
        auto* c = new wxCheckBox(page, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
        sizer->Add(c, 0, wxALL, 2);
        return c;
    };
    // A jog list with its "Add" and "Delete" under it.
    auto listBox = [&](wxSizer* group, int width, const char* name) {
        auto* l = new wxListBox(page, wxID_ANY, wxDefaultPosition, page->ConvertDialogToPixels(wxSize(width, 70)), 0,
                                nullptr, wxLB_SINGLE, wxDefaultValidator, name);
        group->Add(l, 1, wxEXPAND);
        return l;
    };
    auto buttonRow = [&](wxSizer* group, const char* addName, const char* deleteName, wxButton*& add,
                         wxButton*& remove) {
        add = button(_("Add"), addName);
        remove = button(_("Delete"), deleteName);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(add, 1, wxALL, 2);
        row->Add(remove, 1, wxALL, 2);
        group->Add(row, 0, wxEXPAND);
    };
    auto* speeds = Group(page, _("Speed"));
    m_jogSpeedList = listBox(speeds, 150, "ID_LISTBOX1");
    m_includeRapid = check(speeds, _("include rapid"), "ID_CHECKBOX12");
    buttonRow(speeds, "ID_BUTTON9", "ID_BUTTON10", m_addSpeed, m_deleteSpeed);
    auto* steps = Group(page, _("Step size"));
    m_jogStepList = listBox(steps, 120, "ID_LISTBOX2");
    buttonRow(steps, "ID_BUTTON7", "ID_BUTTON8", m_addStep, m_deleteStep);
    m_addSpeed->Bind(wxEVT_BUTTON, &ConfigDialog::OnAddJogSpeed, this);
    m_deleteSpeed->Bind(wxEVT_BUTTON, &ConfigDialog::OnDeleteJogSpeed, this);
    m_addStep->Bind(wxEVT_BUTTON, &ConfigDialog::OnAddJogStep, this);
    m_deleteStep->Bind(wxEVT_BUTTON, &ConfigDialog::OnDeleteJogStep, this);
    m_jogSpeedList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateJogButtons(); });
    m_jogStepList->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateJogButtons(); });
    m_includeRapid->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnIncludeRapid, this);

    const char* speedLabels[4] = {"Linear fast speed", "Linear slow speed", "Rotary fast speed", "Rotary slow speed"};
    auto* hotkeys = Group(page, _("Hotkeys"));
    auto* hk = Grid(2);
    const char* hotkeyNames[4] = {"ID_CHOICE5", "ID_CHOICE9", "ID_CHOICE10", "ID_CHOICE11"};
    for (int i = 0; i < 4; ++i) {
        m_hotkeyChoices[i] = AddChoice(page, hk, wxGetTranslation(speedLabels[i]), wxArrayString(), nullptr, nullptr,
                                       {nullptr, hotkeyNames[i], nullptr});
        m_hotkeyChoices[i]->Bind(wxEVT_CHOICE, &ConfigDialog::OnHotkeySelect, this);
    }
    hotkeys->Add(hk);
    auto* options = Group(page, _("Options"));
    AddCheck(page, options, _("Save Jog settings on exit"), &GeneralParams::SaveJogSettings, nullptr, "ID_CHECKBOX35");

    auto* wheel = Group(page, _("Handwheel"));
    auto* wg = Grid(2);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 2; ++k) {
            wg->Add(new wxStaticText(page, wxID_ANY, k ? _("Step size") : wxGetTranslation(speedLabels[i])), 0,
                    wxALIGN_CENTER_VERTICAL);
            auto* c = new wxComboBox(page, wxID_ANY, wxString(), wxDefaultPosition, wxSize(150, -1), 0, nullptr, 0,
                                     wxDefaultValidator, wxString::Format("ID_COMBOBOX%d", 1 + 2 * i + k));
            m_wheelCombos[size_t(i + 4 * k)] = c;
            wg->Add(c, 1, wxEXPAND);
        }
    wheel->Add(wg, 0, wxEXPAND);
    m_wheelPosMode = new wxRadioButton(page, wxID_ANY, _("Position mode, allow delayed following"),
                                       wxDefaultPosition, wxDefaultSize, wxRB_GROUP, wxDefaultValidator,
                                       "ID_RADIOBUTTON14");
    m_wheelVelMode = new wxRadioButton(page, wxID_ANY, _("Velocity mode, ignore overturning"), wxDefaultPosition,
                                       wxDefaultSize, 0, wxDefaultValidator, "ID_RADIOBUTTON12");
    m_wheelPosMode->SetValue(true);
    // Position mode is the only one the handwheel offers.
    m_wheelVelMode->Disable();
    wheel->Add(m_wheelPosMode, 0, wxALL, 2);
    wheel->Add(m_wheelVelMode, 0, wxALL, 2);
    auto* sg = new wxFlexGridSizer(3, 4, 8);
    sg->AddGrowableCol(1);
    auto slider = [&](const wxString& label, int min, int max, const char* name, const wxString& start,
                      const char* labelName, wxStaticText*& value) {
        sg->Add(new wxStaticText(page, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
        auto* s = new wxSlider(page, wxID_ANY, min, min, max, wxDefaultPosition, wxSize(150, -1), wxSL_HORIZONTAL,
                               wxDefaultValidator, name);
        sg->Add(s, 1, wxEXPAND);
        value = new wxStaticText(page, wxID_ANY, start, wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT, labelName);
        value->SetMinSize(wxSize(page->GetTextExtent("100 ms").x + 4, -1));
        sg->Add(value, 0, wxALIGN_CENTER_VERTICAL);
        return s;
    };
    m_accSlider = slider(_("Reduce Acceleration"), 1, 20, "ID_SLIDER2", _("50 %"), "ID_STATICTEXT144", m_accLabel);
    m_filterSlider = slider(_("Smoothing filter"), 0, 25, "ID_SLIDER1", _("100 ms"), "ID_STATICTEXT146", m_filterLabel);
    wheel->Add(sg, 0, wxEXPAND);
    m_accSlider->Bind(wxEVT_SLIDER, &ConfigDialog::OnAccelSlider, this);
    m_filterSlider->Bind(wxEVT_SLIDER, &ConfigDialog::OnFilterSlider, this);

    auto* wheelOptions = Group(page, _("Handwheel"));
    using M = MachineParams;
    AddCheck(page, wheelOptions, _("Locking wheel, 1 pitch = 4 steps"), nullptr, &M::WheelPitch4Steps, "ID_CHECKBOX37");
    AddCheck(page, wheelOptions, _("Auto activate feed override on program start"), nullptr, &M::WheelFovrOnStart,
             "ID_CHECKBOX38");
    AddCheck(page, wheelOptions, _("Enable button always required"), nullptr, &M::WheelEnaAlways, "ID_CHECKBOX39");
    AddCheck(page, wheelOptions, _("Hide IOs from Diagnosis tab"), nullptr, &M::WheelHideIo, "ID_CHECKBOX49");

    auto* top = new wxGridBagSizer(2, 2);
    top->Add(speeds, wxGBPosition(0, 0), wxDefaultSpan, wxEXPAND | wxALL, 3);
    top->Add(steps, wxGBPosition(0, 1), wxDefaultSpan, wxEXPAND | wxALL, 3);
    top->Add(wheel, wxGBPosition(0, 2), wxGBSpan(3, 1), wxEXPAND | wxALL, 3);
    top->Add(hotkeys, wxGBPosition(1, 0), wxGBSpan(2, 1), wxEXPAND | wxALL, 3);
    top->Add(options, wxGBPosition(1, 1), wxDefaultSpan, wxEXPAND | wxALL, 3);
    top->Add(wheelOptions, wxGBPosition(2, 1), wxDefaultSpan, wxEXPAND | wxALL, 3);
    page->SetSizer(top);
    return page;
}

wxPanel* ConfigDialog::CreateSpecialPage()
{
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL8");
    using G = GeneralParams;
    // A control over the whole row of a three-column grid.
    auto wholeRow = [](wxSizer* grid, wxWindow* w) {
        grid->Add(w, 0, wxALIGN_CENTER_VERTICAL);
        grid->AddSpacer(0);
        grid->AddSpacer(0);
    };
    auto radio = [&](const wxString& label, const char* name) {
        auto* r = new wxRadioButton(page, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                    name);
        r->Bind(wxEVT_RADIOBUTTON, &ConfigDialog::OnDrumAxisSelect, this);
        return r;
    };
    auto* drum = Group(page, _("Drum Engraving"));
    auto* dg = Grid(3);
    wxWindow* diameter = AddNumber(page, dg, _("Workpiece Diameter"), "mm", {1, 2000}, &G::DefaultRotDia, nullptr,
                                   {"ID_STATICTEXT84", "ID_TEXTCTRL12", "ID_STATICTEXT109"});
    // One group of three: none starts a group of its own.
    m_drumX = radio(_("X-axis is projected onto B-axis"), "ID_RADIOBUTTON9");
    wholeRow(dg, m_drumX);
    const FieldRange drumRange{-9999.999, 9999.999};
    m_drumPos[0] = AddNumber(page, dg, _("X-position of B-axis"), "mm", drumRange, nullptr, nullptr,
                             {"ID_STATICTEXT111", "ID_TEXTCTRL37", "ID_STATICTEXT110"});
    m_drumY = radio(_("Y-axis is projected onto A-axis"), "ID_RADIOBUTTON8");
    wholeRow(dg, m_drumY);
    m_drumNone = radio(_("No turning Axis"), "ID_RADIOBUTTON10");
    wholeRow(dg, m_drumNone);
    m_drumPos[1] = AddNumber(page, dg, _("Y-position of A-axis"), "mm", drumRange, nullptr, nullptr,
                             {"ID_STATICTEXT127", "ID_TEXTCTRL36", "ID_STATICTEXT114"});
    m_drumPos[2] = AddNumber(page, dg, _("Z-position of A-axis"), "mm", drumRange, nullptr, nullptr,
                             {"ID_STATICTEXT113", "ID_TEXTCTRL38", "ID_STATICTEXT112"});
    for (int i : {0, 1, 2})
        if (auto* label = dynamic_cast<wxStaticText*>(page->FindWindow(i == 0   ? "ID_STATICTEXT111"
                                                                        : i == 1 ? "ID_STATICTEXT127"
                                                                                 : "ID_STATICTEXT113")))
            label->SetWindowStyleFlag(label->GetWindowStyleFlag() | wxALIGN_RIGHT);
    wxCheckBox* autoPos = AddCheck(page, dg, _("Position is calculated from current offset"), nullptr,
                                   &MachineParams::AutoDrumPos, "ID_CHECKBOX34");
    dg->AddSpacer(0);
    dg->AddSpacer(0);
    drum->Add(dg, 0, wxEXPAND);
    m_drumInputs = {diameter, m_drumX, m_drumPos[0], m_drumY, m_drumNone, m_drumPos[1], m_drumPos[2], autoPos};

    auto* laser = Group(page, _("Laser cutting / engraving"));
    auto* lg = Grid(3);
    m_laserInputs = {AddNumber(page, lg, _("Laser power bias level"), "%", {0, 100}, &G::LaserBias, nullptr,
                               {"ID_STATICTEXT83", "ID_TEXTCTRL48", "ID_STATICTEXT68"})};
    laser->Add(lg, 0, wxEXPAND);
    auto* foam = Group(page, _("Styro-foam Wire Cutting"));
    auto* fg = Grid(3);
    m_foamInputs = {AddNumber(page, fg, _("Wire length"), "mm", {1, 100000}, &G::FoamWireLen, nullptr,
                              {"ID_STATICTEXT105", "ID_TEXTCTRL34", "ID_STATICTEXT129"})};
    foam->Add(fg, 0, wxEXPAND);

    auto* plasma = Group(page, _("Plasma Cutting"));
    auto* pg = Grid(3);
    wxWindow* divider = AddNumber(page, pg, _("THC Voltage Divider 1/"), wxString(), {1, 100}, &G::ThcDivider,
                                  nullptr, {"ID_STATICTEXT90", "ID_TEXTCTRL27", nullptr});
    wxWindow* gain = AddNumber(page, pg, _("THC Gain"), "mm/Vs", {1, 100}, &G::ThcGain, nullptr,
                               {"ID_STATICTEXT91", "ID_TEXTCTRL28", "ID_STATICTEXT104"});
    m_thcLimits = AddCheck(page, pg, _("use min/max Voltage instead of ArcGood signal"), &G::ThcUseLimits, nullptr,
                           "ID_CHECKBOX45");
    pg->AddSpacer(0);
    pg->AddSpacer(0);
    // Its own handler marks the change.
    m_thcLimits->Unbind(wxEVT_CHECKBOX, &ConfigDialog::OnModified, this);
    m_thcLimits->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnThcLimitsCheck, this);
    m_thcMin = AddNumber(page, pg, _("THC min. Voltage"), "V", {0, 300}, &G::ThcMinVolt, nullptr,
                         {"ID_STATICTEXT85", "ID_TEXTCTRL49", "ID_STATICTEXT128"});
    m_thcMax = AddNumber(page, pg, _("THC max. Voltage"), "V", {0, 300}, &G::ThcMaxVolt, nullptr,
                         {"ID_STATICTEXT161", "ID_TEXTCTRL56", "ID_STATICTEXT162"});
    wxWindow* deadband = AddNumber(page, pg, _("THC Deadband"), "V", {0, 10}, &G::ThcDeadband, nullptr,
                                   {"ID_STATICTEXT159", "ID_TEXTCTRL55", "ID_STATICTEXT160"});
    wxWindow* jog = AddNumber(page, pg, _("Z Jog Speed"), "mm/s", {1, 100}, &G::ThcJogSpeed, nullptr,
                              {"ID_STATICTEXT138", "ID_TEXTCTRL50", "ID_STATICTEXT139"});
    m_thcAutoMode = AddChoice(page, pg, _("Auto volt activation"), Items({"manually", "first cut", "always"}),
                              &G::ThcAutoMode, nullptr, {"ID_STATICTEXT163", "ID_CHOICE40", nullptr});
    // The choice has no handler: a change of it alone is no modification.
    m_thcAutoMode->Unbind(wxEVT_CHOICE, &ConfigDialog::OnModified, this);
    plasma->Add(pg, 0, wxEXPAND);
    m_plasmaInputs = {divider, gain, m_thcLimits, m_thcMin, m_thcMax, deadband, jog, m_thcAutoMode};

    auto* knife = Group(page, _("Tangential Knife"));
    auto* kg = Grid(3);
    wxWindow* stopAngle = AddNumber(page, kg, _("Max. continous Angle"), "^0", {0, 180}, &G::TanStopAngle, nullptr,
                                    {"ID_STATICTEXT86", "ID_TEXTCTRL21", "ID_STATICTEXT87"});
    wxWindow* skipAngle = AddNumber(page, kg, _("Retract if Angle >"), "^0", {0, 180}, &G::TanSkipAngle, nullptr,
                                    {"ID_STATICTEXT88", "ID_TEXTCTRL22", "ID_STATICTEXT89"});
    m_tangentialMode = AddChoice(page, kg, _("Pierce and retract mode"),
                                 Items({"automatic (2D only)", "custom control (3D)"}), nullptr, nullptr,
                                 {"ID_STATICTEXT165", "ID_CHOICE42", nullptr});
    m_tangentialMode->Bind(wxEVT_CHOICE, &ConfigDialog::OnModified, this);
    knife->Add(kg, 0, wxEXPAND);
    m_knifeInputs = {stopAngle, skipAngle, m_tangentialMode};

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
    auto radio = [&](wxSizer* sizer, const char* label, const char* name, bool group, int indent = 0) {
        auto* r = new wxRadioButton(page, wxID_ANY, wxGetTranslation(label), wxDefaultPosition, wxDefaultSize,
                                    group ? wxRB_GROUP : 0, wxDefaultValidator, name);
        sizer->Add(r, 0, indent ? wxLEFT : wxALL, indent ? indent : 2);
        return r;
    };
    // An indented row after the control it belongs to: label, field, unit.
    auto indented = [&](wxSizer* sizer) {
        auto* g = Grid(3);
        sizer->Add(g, 0, wxLEFT, 20);
        return g;
    };
    auto* stop = Group(page, _("At program stop..."));
    AddCheck(page, stop, _("stop spindle"), &G::SpindleOff, nullptr, "ID_CHECKBOX14");
    AddCheck(page, stop, _("coolant off"), &G::CoolantOff, nullptr, "ID_CHECKBOX15");
    AddCheck(page, stop, _("lift Z to safe level after stop"), &G::RetractZ, nullptr, "ID_CHECKBOX13");
    AddNumber(page, indented(stop), _("Z axis safety level"), "mm", {-999.999, 999.999}, nullptr,
              &MachineParams::SafeZLevel, {"ID_STATICTEXT80", "ID_TEXTCTRL20", "ID_STATICTEXT81"});
    AddCheck(page, stop, _("lift Z after coordinate reset"), &G::SaveZReset, nullptr, "ID_CHECKBOX22");
    // No handler: a change of it alone is no modification.
    AddCheck(page, stop, _("allow rapid moves for \"run from here\""), nullptr, &MachineParams::RunFromRapid,
             "ID_CHECKBOX44")
        ->Unbind(wxEVT_CHECKBOX, &ConfigDialog::OnModified, this);

    auto* homing = Group(page, _("Homing"));
    m_warnHome = {radio(homing, "Warn if no homing performed at power up only", "ID_RADIOBUTTON5", true),
                  radio(homing, "Warn each time when homimng status unclear", "ID_RADIOBUTTON6", false),
                  radio(homing, "Don't care (NOT recommended)", "ID_RADIOBUTTON7", false),
                  radio(homing, "Enforce homing at power up", "ID_RADIOBUTTON19", false)};
    for (int i = 0; i < 3; ++i)
        m_warnHome[size_t(i)]->Bind(wxEVT_RADIOBUTTON, &ConfigDialog::OnModified, this);
    m_homeAfterStop = new wxCheckBox(page, wxID_ANY, _("New Homing after E-stop required"), wxDefaultPosition,
                                     wxDefaultSize, 0, wxDefaultValidator, "ID_CHECKBOX18");
    m_homeAfterStop->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnHomeAfterStopCheck, this);
    homing->Add(m_homeAfterStop, 0, wxALL, 2);
    m_homeStopOnce = radio(homing, "only if E-stop has been triggered while moving", "ID_RADIOBUTTON15", true, 20);
    m_homeStopAlways = radio(homing, "always when E-stop has been triggered", "ID_RADIOBUTTON16", false, 20);
    m_homeStopOnce->SetValue(true);
    m_homeStopOnce->Disable();
    m_homeStopAlways->Disable();

    auto* door = Group(page, _("Safety Door"));
    m_doorMode = {radio(door, "no Safety Door", "ID_RADIOBUTTON1", true),
                  radio(door, "temporary Feed Hold when Door open, auto resume", "ID_RADIOBUTTON3", false),
                  radio(door, "Stop Program/Motion when door is opened", "ID_RADIOBUTTON2", false),
                  radio(door, "Stop Program/Motion, but allow slow Jogging", "ID_RADIOBUTTON4", false)};
    for (wxRadioButton* r : m_doorMode)
        r->Bind(wxEVT_RADIOBUTTON, &ConfigDialog::OnDoorModeSelect, this);
    // No automatic resume exists: the mode is shown when stored, never offered.
    m_doorMode[1]->Disable();
    m_reducedSpeed = AddNumber(page, indented(door), _("reduce Speed to"), "mm/min", {0, 2000}, &G::ReducedSpeed,
                               nullptr, {"ID_STATICTEXT82", "ID_TEXTCTRL32", "ID_STATICTEXT96"});
    m_reducedSpeed->Disable();

    auto* signals = Group(page, _("Safety Signals"));
    m_circuit = {radio(signals, "no Safety Circuit", "ID_RADIOBUTTON11", true),
                 radio(signals, "redundant Safety Circuit", "ID_RADIOBUTTON13", false)};
    for (wxRadioButton* r : m_circuit)
        r->Bind(wxEVT_RADIOBUTTON, &ConfigDialog::OnModified, this);
    AddCheck(page, signals, _("Servos enabled permanently"), &G::EnablePermanent, nullptr, "ID_CHECKBOX17");
    AddNumber(page, indented(signals), _("Holding brake delay"), "s", {0, 2}, &G::BrakeDelay, nullptr,
              {"ID_STATICTEXT140", "ID_TEXTCTRL51", "ID_STATICTEXT141"});
    auto* limits = Group(page, _("Soft Limits"));
    AddCheck(page, limits, _("Enforce soft limits"), &G::EnforceSoftLimits, nullptr, "ID_CHECKBOX27");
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
    return wxGetTranslation(n >= 951 && n <= 982 ? kMacroParameterDescriptions[n - 951] : "-");
}

wxPanel* ConfigDialog::CreateVariablesPage()
{
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL10");
    auto* vars = Group(page, _("Macro Parameters"));
    m_variableList = new wxListCtrl(page, wxID_ANY, wxDefaultPosition, wxSize(-1, 300),
                                    wxLC_REPORT | wxLC_SINGLE_SEL, wxDefaultValidator, "ID_LISTCTRL3");
    m_variableList->SetMinSize(wxSize(page->ConvertDialogToPixels(wxSize(250, 0)).x, 300));
    m_variableList->Bind(wxEVT_LIST_ITEM_SELECTED, &ConfigDialog::OnVariableSelect, this);
    m_variableList->Bind(wxEVT_LIST_ITEM_DESELECTED, &ConfigDialog::OnVariableSelect, this);
    vars->Add(m_variableList, 1, wxEXPAND);
    auto* vg = new wxFlexGridSizer(2, 4, 8);
    vg->AddGrowableCol(0);
    m_variableDescription = new wxStaticText(page, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                             "ID_STATICTEXT126");
    m_variableDescription->SetMinSize(wxSize(20, -1));
    vg->Add(m_variableDescription, 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
    // A plain field without a range: any value of a variable can be typed.
    m_variableValue = new wxTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition, wxSize(110, -1),
                                     wxTE_RIGHT | wxTE_PROCESS_ENTER, wxDefaultValidator, "ID_TEXTCTRL47");
    m_variableValue->Disable();
    // Typing stores the value at once; the row's cell follows.
    m_variableValue->Bind(wxEVT_TEXT, [this](wxCommandEvent&) {
        if (m_selectedVariableRow < 0)
            return;
        const int n = m_firstListedVariable + m_selectedVariableRow;
        double v = m_variables[n];
        if (ReadVariableText(m_variableValue->GetValue(), &v)) {
            m_variables[n] = v;
            m_variableList->SetItem(m_selectedVariableRow, 2, Fmt(v));
        }
        m_modified = true;
    });
    m_variableValue->Bind(wxEVT_TEXT_ENTER, &ConfigDialog::OnVariableValueEnter, this);
    vg->Add(m_variableValue);
    m_showAll = new wxCheckBox(page, wxID_ANY, _("Show all Variables"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ID_CHECKBOX36");
    m_showAll->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnShowAllVariables, this);
    vg->Add(m_showAll);
    vars->Add(vg, 0, wxEXPAND | wxTOP, 4);

    auto* keepout = Group(page, _("ATC Keepout Area"));
    m_keepoutActive = new wxCheckBox(page, wxID_ANY, _("activate Keepout Area"), wxDefaultPosition, wxDefaultSize,
                                     0, wxDefaultValidator, "ID_CHECKBOX5");
    m_keepoutActive->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnKeepoutActivate, this);
    keepout->Add(m_keepoutActive, 0, wxALL, 2);
    auto* kg = new wxFlexGridSizer(3, 4, 8);
    const char* names[6] = {"lower Limit X", "upper Limit X", "lower Limit Y", "upper Limit Y", "lower Limit Z",
                            "upperLimit Z"};
    const char* ids[6][3] = {{"ID_CHECKBOX4", "ID_TEXTCTRL43", "ID_STATICTEXT120"},
                             {"ID_CHECKBOX29", "ID_TEXTCTRL42", "ID_STATICTEXT121"},
                             {"ID_CHECKBOX30", "ID_TEXTCTRL41", "ID_STATICTEXT122"},
                             {"ID_CHECKBOX32", "ID_TEXTCTRL46", "ID_STATICTEXT123"},
                             {"ID_CHECKBOX31", "ID_TEXTCTRL45", "ID_STATICTEXT125"},
                             {"ID_CHECKBOX33", "ID_TEXTCTRL44", "ID_STATICTEXT124"}};
    for (int i = 0; i < 6; ++i) {
        m_keepoutBox[i] = new wxCheckBox(page, wxID_ANY, wxGetTranslation(names[i]), wxDefaultPosition,
                                         wxDefaultSize, 0, wxDefaultValidator, ids[i][0]);
        m_keepoutBox[i]->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnKeepoutLimitCheck, this);
        m_keepoutField[i] = NewField(page, ids[i][1], {-9999.999, 9999.999});
        m_keepoutField[i]->Disable();
        kg->Add(m_keepoutBox[i], 0, wxALIGN_CENTER_VERTICAL);
        kg->Add(m_keepoutField[i]);
        // The unit keeps its width whatever the group gets.
        auto* unit = new wxStaticText(page, wxID_ANY, "mm", wxDefaultPosition, wxDefaultSize, 0, ids[i][2]);
        unit->SetMinSize(unit->GetBestSize());
        kg->Add(unit, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    }
    keepout->Add(kg, 0, wxALL, 2);
    auto* options = Group(page, _("Options"));
    m_startupMode = {new wxRadioButton(page, wxID_ANY, _("Execute Startup macro only once"), wxDefaultPosition,
                                       wxDefaultSize, wxRB_GROUP, wxDefaultValidator, "ID_RADIOBUTTON17"),
                     new wxRadioButton(page, wxID_ANY, _("Execute each time EStop is released"), wxDefaultPosition,
                                       wxDefaultSize, 0, wxDefaultValidator, "ID_RADIOBUTTON18")};
    for (wxRadioButton* r : m_startupMode) {
        r->Bind(wxEVT_RADIOBUTTON, &ConfigDialog::OnModified, this);
        options->Add(r, 0, wxALL, 2);
    }
    m_startupMode[0]->SetValue(true);

    auto* right = new wxBoxSizer(wxVERTICAL);
    right->Add(keepout, 0, wxEXPAND | wxALL, 3);
    right->Add(options, 0, wxEXPAND | wxALL, 3);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(vars, 1, wxEXPAND | wxALL, 3);
    top->Add(right, 0, wxEXPAND);
    page->SetSizer(top);
    return page;
}

wxPanel* ConfigDialog::CreateMaintenancePage()
{
    auto* page = new wxPanel(m_notebook, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL11");
    auto interval = [&](wxSizer* grid, const wxString& label, const wxString& unit, FieldRange range,
                        double GeneralParams::*key, const char* const (&ids)[3]) {
        auto* box = new wxCheckBox(page, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                   ids[0]);
        box->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnModified, this);
        wxTextCtrl* field = NewField(page, ids[1], range, wxTE_PROCESS_ENTER);
        field->Bind(wxEVT_TEXT, &ConfigDialog::OnIntervalText, this);
        field->Bind(wxEVT_TEXT_ENTER, &ConfigDialog::OnMaintenanceEnter, this);
        auto* unitLabel = new wxStaticText(page, wxID_ANY, unit, wxDefaultPosition, wxDefaultSize, 0, ids[2]);
        if (auto* bag = dynamic_cast<wxGridBagSizer*>(grid)) {
            const int row = bag->GetItemCount() / 3;
            bag->Add(box, wxGBPosition(row, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
            bag->Add(field, wxGBPosition(row, 1));
            bag->Add(unitLabel, wxGBPosition(row, 2), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
        } else {
            grid->Add(box, 0, wxALIGN_CENTER_VERTICAL);
            grid->Add(field);
            grid->Add(unitLabel, 0, wxALIGN_CENTER_VERTICAL);
        }
        m_intervals.push_back({box, field, range, key});
    };
    auto* maint = Group(page, _("Maintenance Interval"));
    // The file name takes the field's and the unit's columns.
    auto* mg = new wxGridBagSizer(4, 8);
    interval(mg, _("operating hours"), _("h"), {0, 999999.99}, &GeneralParams::MaintOpHours,
             {"ID_CHECKBOX40", "ID_TEXTCTRL52", "ID_STATICTEXT147"});
    interval(mg, _("total elapsed time"), _("days"), {0, 9999.99}, &GeneralParams::MaintTotDays,
             {"ID_CHECKBOX41", "ID_TEXTCTRL53", "ID_STATICTEXT148"});
    m_pdfBox = new wxCheckBox(page, wxID_ANY, _("Display PDF file"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "ID_CHECKBOX50");
    m_pdfBox->Bind(wxEVT_CHECKBOX, &ConfigDialog::OnModified, this);
    m_pdfName = new wxTextCtrl(page, wxID_ANY, wxString(), wxDefaultPosition,
                               wxSize(page->ConvertDialogToPixels(wxSize(150, 0)).x, -1), wxTE_PROCESS_ENTER,
                               wxDefaultValidator, "ID_TEXTCTRL57");
    m_pdfName->Bind(wxEVT_TEXT, &ConfigDialog::OnIntervalText, this);
    m_pdfName->Bind(wxEVT_TEXT_ENTER, &ConfigDialog::OnMaintenanceEnter, this);
    mg->Add(m_pdfBox, wxGBPosition(2, 0), wxDefaultSpan, wxALIGN_CENTER_VERTICAL);
    mg->Add(m_pdfName, wxGBPosition(2, 1), wxGBSpan(1, 2), wxEXPAND);
    maint->Add(mg);
    auto* lube = Group(page, _("Lubrication Interval"));
    auto* lg = new wxFlexGridSizer(3, 4, 8);
    interval(lg, _("operating time"), _("min"), {0, 9999.99}, &GeneralParams::LubeOpMins,
             {"ID_CHECKBOX46", "ID_TEXTCTRL58", "ID_STATICTEXT153"});
    interval(lg, _("total elapsed time"), _("min"), {0, 9999.99}, &GeneralParams::LubeTotMins,
             {"ID_CHECKBOX47", "ID_TEXTCTRL59", "ID_STATICTEXT154"});
    interval(lg, _("travel distance"), _("m"), {0, 9999.99}, &GeneralParams::LubeDistM,
             {"ID_CHECKBOX48", "ID_TEXTCTRL60", "ID_STATICTEXT155"});
    AddNumber(page, lg, _("Pulse duration"), _("s"), {0, 99.99}, &GeneralParams::LubePulsSecs, nullptr,
              {"ID_STATICTEXT149", "ID_TEXTCTRL54", "ID_STATICTEXT150"})
        ->Bind(wxEVT_TEXT, &ConfigDialog::OnModified, this);
    lube->Add(lg);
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
    m_accSlider->SetValue(std::clamp(int(std::floor(m_machineParams.WheelAccFactor / 5)), 1, 20));
    m_filterSlider->SetValue(std::clamp(m_machineParams.WheelFilterTime / 10, 0, 25));
    wxCommandEvent sliderEvent;
    OnAccelSlider(sliderEvent);
    OnFilterSlider(sliderEvent);

    // Special
    m_drumX->SetValue(m_machineParams.DrumAxis == 1);
    m_drumY->SetValue(m_machineParams.DrumAxis == 0);
    m_drumNone->SetValue(m_machineParams.DrumAxis != 0 && m_machineParams.DrumAxis != 1);
    m_drumPos[0]->ChangeValue(Fmt(m_machineParams.DrumPos.x));
    m_drumPos[1]->ChangeValue(Fmt(m_machineParams.DrumPos.y));
    m_drumPos[2]->ChangeValue(Fmt(m_machineParams.DrumPos.z));
    m_tangentialMode->SetSelection(gp.TangentialMode ? 1 : 0);
    EnableSpecialPage(m_machineType);

    // Safety
    m_homeAfterStop->SetValue(gp.HomeAfterStop != 0);
    m_homeStopAlways->SetValue(gp.HomeAfterStop >= 2);
    m_homeStopOnce->SetValue(gp.HomeAfterStop < 2);
    m_homeStopOnce->Enable(gp.HomeAfterStop != 0);
    m_homeStopAlways->Enable(gp.HomeAfterStop != 0);
    m_warnHome[gp.WarnHomeMode == 1 || gp.WarnHomeMode == 2 ? size_t(gp.WarnHomeMode) : 0]->SetValue(true);
    m_doorMode[gp.SafetyDoorMode >= 1 && gp.SafetyDoorMode <= 3 ? size_t(gp.SafetyDoorMode) : 0]->SetValue(true);
    m_reducedSpeed->Enable(gp.SafetyDoorMode == 3);
    m_circuit[gp.RedundantCircuit == 1 ? 1 : 0]->SetValue(true);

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
    m_startupMode[gp.StartupOnEsRel ? 1 : 0]->SetValue(true);
    m_showAll->SetValue(s_showAllVariables);
    FillVariableList();

    // Maintenance
    for (const Interval& i : m_intervals) {
        i.field->ChangeValue(Fmt(gp.*i.key));
        i.box->SetValue(gp.*i.key > 0);
    }
    // The box follows the name alone; "MaintDsiplayPdf" is not this page's.
    m_pdfName->ChangeValue(gp.MaintPdfName);
    m_pdfBox->SetValue(!gp.MaintPdfName.empty());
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
    // An edit of the laser bias alone is no change.
    for (const NumberField& f : m_numbers)
        if (f.ctrl->IsModified() && f.ctrl != m_laserInputs.front() &&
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
    if (event.GetId() != wxID_CANCEL)
        return event.Skip();
    // The Cancel click of the close box's own handling: answered already.
    const bool confirmed = std::exchange(m_discardConfirmed, false);
    if (confirmed || ConfirmDiscard())
        event.Skip();
}

void ConfigDialog::OnClose(wxCloseEvent& event)
{
    if (event.CanVeto() && !ConfirmDiscard()) {
        event.Veto();
        return;
    }
    // wx closes a dialog by clicking its Cancel button, which must not ask again.
    m_discardConfirmed = true;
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
    // A ticked "Remove override code" removes it, whatever the two fields hold.
    if (!m_overrideClear->GetValue() && m_overrideCode->GetValue() != m_overrideRepeat->GetValue()) {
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
    EnableSpecialPage(t);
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
    // Only the fields' enabling follows; the choice itself is stored with the axis page.
    UpdateHomeSwitchFields();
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
    // Never above what an emergency stop of X, Y and Z brakes, ticked or
    // not: the axes as edited on the axis page.
    const double limit = EditedXyzStopAccel();
    if (ParseDouble(m_cvAccel->GetValue()) > limit)
        m_cvAccel->ChangeValue(Fmt(limit));
}

double ConfigDialog::EditedXyzStopAccel() const
{
    // The axis shown takes what its field holds when it was typed into
    // since the page was last stored.
    double limit = 0;
    for (int a = 0; a < 3; ++a) {
        const AxisParams& axis = m_machineParams.Axis[a];
        const double v = m_currentAxis == &axis && m_stopAcceler->IsModified() ? ParseDouble(m_stopAcceler->GetValue())
                                                                              : axis.StopAcceler;
        limit = a == 0 ? v : std::min(limit, v);
    }
    return limit;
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

namespace {
// The list scrolled as it was before it was refilled: `top` the first row
// shown then.  (A refill starts at the top; the row the user just edited
// must stay under the mouse, so that the next click hits the row it aims at.)
void ScrollBackTo(wxListCtrl* list, long top)
{
    const long count = list->GetItemCount();
    if (top <= 0 || count == 0)
        return;
    top = std::min(top, count - 1);
    wxRect row;
    if (list->GetItemRect(0, row) && row.height > 0)
        list->ScrollList(0, static_cast<int>(top - list->GetTopItem()) * row.height);
    if (list->GetTopItem() != top) {
        // Past the row first, so that making it visible puts it at the top.
        list->EnsureVisible(count - 1);
        list->EnsureVisible(top);
    }
}
} // namespace

void ConfigDialog::FillInputList()
{
    IoMapping& io = GetIoMapping();
    auto lock = io.Lock();
    const bool module = ColumnModule();
    const long top = m_inputList->GetItemCount() > 0 ? m_inputList->GetTopItem() : 0;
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
    ScrollBackTo(m_inputList, top);
    if (m_inputList->selectedRow > 0 && m_inputList->selectedRow < m_inputList->GetItemCount())
        m_inputList->EnsureVisible(m_inputList->selectedRow);
}

void ConfigDialog::FillOutputList()
{
    IoMapping& io = GetIoMapping();
    auto lock = io.Lock();
    const bool module = ColumnModule();
    const long top = m_outputList->GetItemCount() > 0 ? m_outputList->GetTopItem() : 0;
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
    ScrollBackTo(m_outputList, top);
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

void ConfigDialog::ProposeStandardPin(int signal, IoPin& pin)
{
    IoMapping& io = GetIoMapping();
    auto lock = io.Lock();
    auto* main = dynamic_cast<IoModuleBase*>(io.GetMainModule());
    if (!main)
        return;
    for (const StandardPin& p : StandardPins(*main))
        if (!p.output && p.signal == signal) {
            pin = IoPin(IoPin::KindModule, main->GetFirstPin() + p.localPin, 0, 0, 0);
            return;
        }
}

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
            // Only an assignment made is a change: a cancelled dialog is none.
            m_modified = true;
            FillInputList();
            break;
        }
        Message(_("Input pin assignment not possible"), caption, wxOK);
    }
    m_assignDialog = nullptr;
    dialog.reset();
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
    m_ioButtons[0]->Disable();
    m_ioButtons[2]->Disable();
    m_modified = true;
}

void ConfigDialog::EditInput(wxCommandEvent&)
{
    IoMapping& io = GetIoMapping();
    if (!m_inputList->selectedSignal)
        return;
    const InputSignal copy = *m_inputList->selectedSignal;
    // The e-stop's pin is hardwired in the controller; an e-stop without
    // one is given a pin here, its standard pin proposed.
    const bool estopWithoutPin = copy.number == 1 && !copy.pin.IsUsed();
    if (copy.number == 1 && !estopWithoutPin && !dynamic_cast<MicroVantuModule*>(io.GetMainModule())) {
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
    bool edited = false;
    if (estopWithoutPin)
        ProposeStandardPin(number, pin);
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
        if (ok) {
            edited = true;
            break;
        }
        Message(_("Input pin assignment not possible"), _("Edit Input"), wxOK);
    }
    m_assignDialog = nullptr;
    dialog.reset();
    FillInputList();
    // Until a row is selected again; the row number stays for the scrolling.
    m_inputList->selectedSignal = nullptr;
    m_ioButtons[0]->Disable();
    m_ioButtons[2]->Disable();
    // A cancelled edit puts the signal back as it was: no change.
    if (edited)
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
    if (assigned) {
        m_ioChanged = true;
        m_modified = true;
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
    for (size_t b : {3u, 5u, 6u})
        m_ioButtons[b]->Disable();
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
    bool changed = false;
    for (;;) {
        if (!dialog->AddOutput(false, edited, pin, description, safety)) {
            if (hasRange)
                io.AssignAnalogOutput(number, saved, minVal, maxVal, minReg, maxReg, savedDescription);
            else
                io.AssignOutput(number, saved, savedDescription);
            break;
        }
        const bool ok = AssignAnsweredOutput(*dialog, edited, pin, description);
        if (ok) {
            changed = true;
            break;
        }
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
    for (size_t b : {3u, 5u, 6u})
        m_ioButtons[b]->Disable();
    // A cancelled edit puts the pin back as it was: no change.
    if (changed)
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
    if (speed)
        CoupleHotkeySpeeds();
    m_modified = true;
}

void ConfigDialog::PackJogLists()
{
    MachineParams& m = m_machineParams;
    const int speeds = CountJogEntries(m.JogSpeed), steps = CountJogEntries(m.JogStep);
    int speedMoved[5], stepMoved[5];
    PackJogEntries(m.JogSpeed, &speedMoved);
    PackJogEntries(m.JogStep, &stepMoved);
    // "rapid" stays behind the speeds: its index is the count, which packing keeps.
    for (int* i : {&m.JogFastLin, &m.JogSlowLin, &m.JogFastRot, &m.JogSlowRot, &m.WheelLinSpeed1,
                   &m.WheelLinSpeed2, &m.WheelRotSpeed1, &m.WheelRotSpeed2})
        *i = MovedJogIndex(*i, speedMoved, speeds);
    for (int* i : {&m.WheelLinStep1, &m.WheelLinStep2, &m.WheelRotStep1, &m.WheelRotStep2})
        *i = MovedJogIndex(*i, stepMoved, steps);
}

int ConfigDialog::RunTextEntry(wxTextEntryDialog& dialog)
{
    return runTextEntry ? runTextEntry(dialog) : dialog.ShowModal();
}

void ConfigDialog::OnAddJogSpeed(wxCommandEvent&)
{
    if (CountJogEntries(m_machineParams.JogSpeed) > 4)
        return;
    wxTextEntryDialog dlg(this, _("Enter jog speed in mm/min"), _("Jog Speeds"));
    wxString text;
    double v = 0;
    if (RunTextEntry(dlg) == wxID_OK && TryParseDouble(text = dlg.GetValue(), &v) && v > 0)
        AddJogValue(true, v);
    // Also after Cancel or a value refused.
    m_modified = true;
}

void ConfigDialog::OnAddJogStep(wxCommandEvent&)
{
    if (CountJogEntries(m_machineParams.JogStep) > 4)
        return;
    wxTextEntryDialog dlg(this, _("Enter jog step in mm"), _("Jog Step Sizes"));
    wxString text;
    double v = 0;
    if (RunTextEntry(dlg) == wxID_OK && TryParseDouble(text = dlg.GetValue(), &v) && v > 0)
        AddJogValue(false, v);
    m_modified = true;
}

void ConfigDialog::OnDeleteJogSpeed(wxCommandEvent&) { DeleteJogValue(true, m_jogSpeedList->GetSelection()); }

void ConfigDialog::OnDeleteJogStep(wxCommandEvent&) { DeleteJogValue(false, m_jogStepList->GetSelection()); }

void ConfigDialog::OnIncludeRapid(wxCommandEvent&)
{
    m_machineParams.JogRapid = m_includeRapid->GetValue();
    FillJogLists();
    FillHandwheelChoices();
    CoupleHotkeySpeeds();
}

void ConfigDialog::OnHotkeySelect(wxCommandEvent& event)
{
    const auto it = std::find(m_hotkeyChoices.begin(), m_hotkeyChoices.end(), event.GetEventObject());
    if (it == m_hotkeyChoices.end() || (*it)->GetSelection() < 0)
        return;
    const int sel = (*it)->GetSelection();
    MachineParams& m = m_machineParams;
    const bool rotary = it - m_hotkeyChoices.begin() >= 2, fast = (it - m_hotkeyChoices.begin()) % 2 == 0;
    int& fastIndex = rotary ? m.JogFastRot : m.JogFastLin;
    int& slowIndex = rotary ? m.JogSlowRot : m.JogSlowLin;
    // The other of the pair follows, so the fast speed is never below the slow one.
    if (fast) {
        fastIndex = sel;
        if (fastIndex < slowIndex)
            slowIndex = sel;
    } else {
        slowIndex = sel;
        if (fastIndex < slowIndex)
            fastIndex = sel;
    }
    CoupleHotkeySpeeds();
}

void ConfigDialog::CoupleHotkeySpeeds()
{
    MachineParams& m = m_machineParams;
    int* pairs[2][2] = {{&m.JogFastLin, &m.JogSlowLin}, {&m.JogFastRot, &m.JogSlowRot}};
    for (int p = 0; p < 2; ++p) {
        int& fast = *pairs[p][0];
        int& slow = *pairs[p][1];
        if (fast < slow)
            fast = slow;
        for (int k = 0; k < 2; ++k) {
            wxChoice* choice = m_hotkeyChoices[size_t(2 * p + k)];
            int& index = k == 0 ? fast : slow;
            const int n = int(choice->GetCount());
            index = n > 0 ? std::clamp(index, 0, n - 1) : 0;
            choice->SetSelection(n > 0 ? index : wxNOT_FOUND);
        }
    }
    m_modified = true;
}

void ConfigDialog::OnAccelSlider(wxCommandEvent&)
{
    m_accLabel->SetLabel(wxString::Format(_("%d %%"), 5 * m_accSlider->GetValue()));
}

void ConfigDialog::OnFilterSlider(wxCommandEvent&)
{
    m_filterLabel->SetLabel(wxString::Format(_("%d ms"), 10 * m_filterSlider->GetValue()));
}

void ConfigDialog::FillHotkeyChoice(wxChoice* choice, bool rotary, int& index)
{
    choice->Clear();
    const wxString unit = rotary ? _("^0") : _("mm");
    for (double v : m_machineParams.JogSpeed)
        if (v > 0)
            choice->Append(wxString::Format("%s %s/min", Fmt(v), unit));
    if (m_machineParams.JogRapid)
        choice->Append(_("rapid"));
    const int n = int(choice->GetCount());
    index = n > 0 ? std::clamp(index, 0, n - 1) : 0;
    choice->SetSelection(n > 0 ? index : wxNOT_FOUND);
}

void ConfigDialog::FillWheelCombo(wxComboBox* combo, bool speed, bool rotary, int index, double value)
{
    combo->Clear();
    const wxString unit = rotary ? _("^0") : _("mm");
    const double(&slots)[5] = speed ? m_machineParams.JogSpeed : m_machineParams.JogStep;
    for (double v : slots)
        if (v > 0)
            combo->Append(wxString::Format(speed ? "%s %s/min" : "%s %s", Fmt(v), unit));
    if (speed && m_machineParams.JogRapid)
        combo->Append(_("rapid"));
    // As wide as its longest entry and the drop-down button.
    int widest = 0;
    for (const wxString& item : combo->GetStrings())
        widest = std::max(widest, combo->GetTextExtent(item).GetWidth());
    const int wanted = widest + combo->GetSizeFromTextSize(0).GetWidth();
    if (wanted > combo->GetMinSize().GetWidth()) {
        combo->SetMinSize(wxSize(wanted, -1));
        combo->GetParent()->Layout();
    }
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

void ConfigDialog::EnableSpecialPage(int type)
{
    const bool drum = type == 0 || type == 1 || type == 5;
    for (wxWindow* w : m_drumInputs)
        w->Enable(drum);
    if (drum)
        UpdateDrumFields();
    for (wxWindow* w : m_laserInputs)
        w->Enable(type == 1 || type == 2);
    for (wxWindow* w : m_plasmaInputs)
        w->Enable(type == 5);
    m_thcMin->Enable(type == 5 && m_thcLimits->GetValue());
    m_thcMax->Enable(type == 5 && m_thcLimits->GetValue());
    for (wxWindow* w : m_knifeInputs)
        w->Enable(type == 3);
    for (wxWindow* w : m_foamInputs)
        w->Enable(type == 4);
}

void ConfigDialog::UpdateDrumFields()
{
    const int type = m_machineTypeChoice->GetSelection();
    if (type != 0 && type != 1 && type != 5)
        return;
    m_drumPos[0]->Enable(m_drumX->GetValue());
    m_drumPos[1]->Enable(m_drumY->GetValue());
}

void ConfigDialog::OnDrumAxisSelect(wxCommandEvent&)
{
    UpdateDrumFields();
    m_modified = true;
}

void ConfigDialog::OnThcLimitsCheck(wxCommandEvent&)
{
    m_thcMin->Enable(m_thcLimits->GetValue());
    m_thcMax->Enable(m_thcLimits->GetValue());
    m_modified = true;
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
    m_variableList->ClearAll();
    const int widths[3] = {40, 170, 35};
    const char* titles[3] = {"Parameter", "Description", "Value"};
    for (int c = 0; c < 3; ++c)
        m_variableList->AppendColumn(wxGetTranslation(titles[c]), wxLIST_FORMAT_LEFT,
                                     m_variableList->ConvertDialogToPixels(wxSize(widths[c], 0)).x);
    m_selectedVariableRow = -1;
    m_variableValue->Disable();
    for (int n = m_firstListedVariable; n < m_listedVariableEnd; ++n) {
        const long row = m_variableList->InsertItem(m_variableList->GetItemCount(), wxString::Format("#%d", n));
        m_variableList->SetItem(row, 1, VariableDescription(n));
        m_variableList->SetItem(row, 2, Fmt(m_variables[n]));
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
            m_variableList->SetItem(m_selectedVariableRow, 2, Fmt(v));
        }
    }
    if (event.GetEventType() == wxEVT_LIST_ITEM_SELECTED && static_cast<wxListEvent&>(event).GetIndex() >= 0) {
        m_selectedVariableRow = int(static_cast<wxListEvent&>(event).GetIndex());
        const int n = m_firstListedVariable + m_selectedVariableRow;
        m_variableValue->ChangeValue(Fmt(m_variables[n]));
        m_variableValue->Enable();
        m_variableDescription->SetLabel(VariableDescription(n));
    } else {
        m_selectedVariableRow = -1;
        m_variableValue->Disable();
        m_variableValue->ChangeValue(wxString());
        m_variableDescription->SetLabel(wxString());
    }
}

void ConfigDialog::OnVariableValueEnter(wxCommandEvent&)
{
    if (m_selectedVariableRow >= 0)
        m_variableList->SetFocus();
}

void ConfigDialog::OnShowAllVariables(wxCommandEvent&)
{
    wxListEvent leave(wxEVT_LIST_ITEM_DESELECTED);
    OnVariableSelect(leave);
    // At once, for the rest of the run: also when the dialog is cancelled.
    s_showAllVariables = m_showAll->GetValue();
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

void ConfigDialog::OnIntervalText(wxCommandEvent&)
{
    // Typing alone leaves the boxes; Enter or a click sets them.
    m_modified = true;
}

void ConfigDialog::OnMaintenanceEnter(wxCommandEvent& event)
{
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
    // Never above what an emergency stop of the edited X, Y and Z brakes.
    gp.CvAccLimited = m_cvAccelCheck->GetValue();
    gp.CvAcceler = std::min(ReadRangedValue(m_cvAccel->GetValue(), {1, 100000}), EditedXyzStopAccel());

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
    mp.WheelVelMode = m_wheelVelMode->GetValue();
    mp.WheelAccFactor = m_accSlider->GetValue() * 5.0;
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
    gp.StartupOnEsRel = m_startupMode[1]->GetValue();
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
    gp.MaintPdfName = m_pdfBox->GetValue() ? m_pdfName->GetValue() : wxString();

    // Commit; the assignment after the parameters, whose display flags it takes.
    GetMachineParams() = m_machineParams;
    StoreAxisAssignment();
    GetAxisConfig() = m_axisConfig;
    m_axisConfig.Save(ParameterTableFile);
    GetMachineParams().WriteAxes(ParameterTableFile);
    // "DemoMode" keeps what the file holds: a demo run forced by a missing
    // controller is no choice of the user.
    int storedDemoMode = 0;
    const bool hadDemoMode = ParameterTableFile.ReadInt("DemoMode", &storedDemoMode);
    gp.Write(ParameterTableFile, true);
    if (hadDemoMode)
        ParameterTableFile.WriteInt("DemoMode", storedDemoMode);
    else
        ParameterTableFile.RemoveEntry("DemoMode");
    if (m_overrideCode->IsEnabled()) {
        // Only the hash goes into the file; the typed code is forgotten.
        const bool remove = m_overrideClear->GetValue();
        const wxString code = remove ? wxString() : m_overrideCode->GetValue();
        const bool store = remove || (!code.empty() && code == m_overrideRepeat->GetValue());
        if (store && !EstopOverride::StoreCode(ParameterTableFile, code) && m_failedFile.empty())
            m_failedFile = "ParameterTable.txt";
        m_overrideCode->ChangeValue(wxString());
        m_overrideRepeat->ChangeValue(wxString());
    }
    // The mapping file holds the live I/O mapping.  With modules its write
    // stores the controller address, and with it the finished parameter
    // file; otherwise (or when that failed) the parameter file is written here.
    m_applied = true;
    MappingTableFile.Clear();
    GetIoMapping().WriteToFile(MappingTableFile, true);
    WriteFile(MappingTableFile, "MappingTable.txt");
    if (ParameterTableFile.IsDirty())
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
