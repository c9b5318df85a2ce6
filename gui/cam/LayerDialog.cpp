/*
 * Edits the settings of one layer through a form: Fill turns the numbers into text, Read turns the
 * text back into numbers. The order is construct, hide the drill group if it is not needed, Fill,
 * run modally, then Read after OK; until Read the layer is untouched. Field limits come from the
 * machine and general parameters, while a new tool number comes from a pick list shared by the cut
 * and the drill button.
 */
#include "gui/cam/LayerDialog.h"

#include "cam/postprocessor.h"
#include "config/formatting.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/widgets/validators.h"
#include "gui/tools/selecttooldialog.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"

#include <algorithm>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {
const long ID_PANEL1 = wxNewId();
const long ID_CHECKBOX1 = wxNewId();
const long ID_BUTTON1 = wxNewId();
const long ID_BUTTON2 = wxNewId();
const long ID_TEXTCTRL1 = wxNewId();
const long ID_TEXTCTRL2 = wxNewId();
const long ID_TEXTCTRL12 = wxNewId();
const long ID_TEXTCTRL13 = wxNewId();
const long ID_TEXTCTRL3 = wxNewId();
const long ID_TEXTCTRL4 = wxNewId();
const long ID_TEXTCTRL5 = wxNewId();
const long ID_TEXTCTRL10 = wxNewId();
const long ID_TEXTCTRL11 = wxNewId();
const long ID_TEXTCTRL6 = wxNewId();
const long ID_TEXTCTRL7 = wxNewId();
const long ID_TEXTCTRL8 = wxNewId();
const long ID_TEXTCTRL9 = wxNewId();
const long ID_RADIOBOX1 = wxNewId();

constexpr double Big = 99999.9;

wxString Num(double v) { return FormatFixed(v, 9, true); }

myTextCtrl* Field(wxWindow* parent, long id, const char* name, const wxString& start)
{
    return new myTextCtrl(parent, id, start, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
}
} // namespace

// Keeps the largest axis speed and converts it from per second to per minute: a fastest axis of 50
// gives 3000. With no axis speed above 0 the result is 1, so the feed fields, whose lower limit is
// 1, do not get a reversed range.
double MaxImportFeed()
{
    double fastest = 0;
    for (const AxisParams& a : GetMachineParams().Axis)
        fastest = std::max(fastest, a.MaxVelocity);
    return std::max(1.0, 60 * fastest);
}

// MinS wins when the two are reversed: MinS 1000 with MaxS 500 gives 1000 to 1000.
void SpindleRange(double& min, double& max)
{
    const GeneralParams& gp = GetGeneralParams();
    min = gp.MinS;
    max = std::max(gp.MinS, gp.MaxS);
}

// The -1 lets Fill tell an unknown cycle from a real item. The cases must match the table in
// CycleOfItem and the order of the radio labels in the constructor.
int CycleItem(int cycle)
{
    switch (cycle) {
    case 81:
        return 0;
    case 82:
        return 1;
    case 83:
        return 2;
    case 0:
        return 3;
    default:
        return -1;
    }
}

// An index outside the table, such as the -1 of a radio box without a selection, falls back to
// cycle 81. Item 2 gives 83, and CycleItem(83) gives 2 again.
int CycleOfItem(int item)
{
    static const int cycles[] = {81, 82, 83, 0};
    return item >= 0 && item < 4 ? cycles[item] : 81;
}

// Builds the form first and sets the validators afterwards, when the fields exist. The id,
// position and size arguments are ignored.
LayerDialog::LayerDialog(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&)
    : wxDialog(parent, -1, _("Tool Settings"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE)
{
    m_panel = new wxPanel(this, ID_PANEL1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    auto* groups = new wxBoxSizer(wxHORIZONTAL);

    auto* path = new wxStaticBoxSizer(wxVERTICAL, m_panel, _("Path settings"));
    // The controls of a group are children of its static box, not of the panel, so hiding the box
    // hides them too.
    wxWindow* pb = path->GetStaticBox();
    m_enabled = new wxCheckBox(pb, ID_CHECKBOX1, _("Layer enabled"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ID_CHECKBOX1");
    path->Add(m_enabled, 0, wxALL, 5);
    auto* pathGrid = new wxFlexGridSizer(2, 0, 0);
    auto row = [](wxFlexGridSizer* g, wxWindow* left, wxWindow* right) {
        g->Add(left, 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
        g->Add(right, 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    };
    auto label = [](wxWindow* p, const wxString& t) { return new wxStaticText(p, wxID_ANY, t); };
    m_selectTool = new wxButton(pb, ID_BUTTON1, _("Select Tool"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "ID_BUTTON1");
    m_tool = Field(pb, ID_TEXTCTRL1, "ID_TEXTCTRL1", "0");
    // SetValue still works on a disabled field, so Fill and the pick list can change the number.
    m_tool->Disable();
    row(pathGrid, m_selectTool, m_tool);
    m_depth = Field(pb, ID_TEXTCTRL2, "ID_TEXTCTRL2", "0.0");
    row(pathGrid, label(pb, _("Z-depth")), m_depth);
    m_materialTop = Field(pb, ID_TEXTCTRL12, "ID_TEXTCTRL12", "0.0");
    row(pathGrid, label(pb, _("Top material")), m_materialTop);
    m_safeZ = Field(pb, ID_TEXTCTRL13, "ID_TEXTCTRL13", "0.0");
    row(pathGrid, label(pb, _("G0 Z-Height")), m_safeZ);
    m_spindle = Field(pb, ID_TEXTCTRL3, "ID_TEXTCTRL3", "0.0");
    row(pathGrid, label(pb, _("Spindle speed")), m_spindle);
    m_xyFeed = Field(pb, ID_TEXTCTRL4, "ID_TEXTCTRL4", "0.0");
    row(pathGrid, label(pb, _("XY-Feed")), m_xyFeed);
    m_zFeed = Field(pb, ID_TEXTCTRL5, "ID_TEXTCTRL5", "0.0");
    row(pathGrid, label(pb, _("Z-Feed")), m_zFeed);
    path->Add(pathGrid, 0, wxALL, 5);
    groups->Add(path, 0, wxALL | wxEXPAND, 5);

    m_drillGroup = new wxStaticBoxSizer(wxHORIZONTAL, m_panel, _("Drill Settings"));
    wxWindow* db = m_drillGroup->GetStaticBox();
    auto* drillGrid = new wxFlexGridSizer(2, 0, 0);
    m_selectDrill = new wxButton(db, ID_BUTTON2, _("Select Drill"), wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "ID_BUTTON2");
    m_drillTool = Field(db, ID_TEXTCTRL10, "ID_TEXTCTRL10", "0");
    m_drillTool->Disable();
    row(drillGrid, m_selectDrill, m_drillTool);
    m_drillFeed = Field(db, ID_TEXTCTRL11, "ID_TEXTCTRL11", "0.0");
    row(drillGrid, label(db, _("Z-Feed")), m_drillFeed);
    m_drillDepth = Field(db, ID_TEXTCTRL6, "ID_TEXTCTRL6", "0.0");
    row(drillGrid, label(db, _("Z-depth")), m_drillDepth);
    m_drillRetract = Field(db, ID_TEXTCTRL7, "ID_TEXTCTRL7", "0.0");
    row(drillGrid, label(db, _("retract R")), m_drillRetract);
    m_drillPeck = Field(db, ID_TEXTCTRL8, "ID_TEXTCTRL8", "0.0");
    row(drillGrid, label(db, _("Peck Q")), m_drillPeck);
    m_drillDwell = Field(db, ID_TEXTCTRL9, "ID_TEXTCTRL9", "0.0");
    row(drillGrid, label(db, _("Dwell P")), m_drillDwell);
    m_drillGroup->Add(drillGrid, 0, wxALL, 5);
    const wxString cycles[] = {_("G81 (normal drill)"), _("G82 (Face drill)"), _("G83 (Peck drill)"),
                               _("no cycle")};
    m_cycle = new wxRadioBox(db, ID_RADIOBOX1, _("Drill Cycle"), wxDefaultPosition, wxDefaultSize, 4, cycles, 1,
                             wxRA_SPECIFY_COLS, wxDefaultValidator, "ID_RADIOBOX1");
    m_cycle->SetSelection(0);
    m_drillGroup->Add(m_cycle, 0, wxALL, 5);
    groups->Add(m_drillGroup, 0, wxALL | wxEXPAND, 5);

    panelSizer->Add(groups, 0, wxALIGN_CENTER_HORIZONTAL);
    m_panel->SetSizer(panelSizer);
    m_top = new wxBoxSizer(wxVERTICAL);
    m_top->Add(m_panel, 1, wxEXPAND);
    m_top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    SetSizerAndFit(m_top);
    Centre(wxBOTH);

    // The limits are read once here; a later change of the machine parameters reaches only dialogs
    // built after it.
    const double maxFeed = MaxImportFeed();
    double minS = 0, maxS = 0;
    SpindleRange(minS, maxS);
    SetIntValidator(m_tool, 1, 999, nullptr);
    SetIntValidator(m_drillTool, 1, 999, nullptr);
    for (myTextCtrl* f : {m_depth, m_drillDepth, m_drillRetract, m_drillPeck, m_drillDwell})
        SetFloatValidator(f, -Big, Big, nullptr);
    SetFloatValidator(m_spindle, minS, maxS, nullptr);
    for (myTextCtrl* f : {m_xyFeed, m_zFeed, m_drillFeed})
        SetFloatValidator(f, 1, maxFeed, nullptr);

    m_selectTool->Bind(wxEVT_BUTTON, &LayerDialog::OnSelectTool, this);
    m_selectDrill->Bind(wxEVT_BUTTON, &LayerDialog::OnSelectDrill, this);
}

// Hiding alone would leave a gap in the window. The panel's cached best size has to be dropped
// before the layout runs again, inner sizer before outer, and Fit then shrinks the dialog to what
// is left. The hidden controls still exist, and Read still takes values from them.
void LayerDialog::HideDrillSettings()
{
    m_drillGroup->GetStaticBox()->Hide();
    m_drillGroup->ShowItems(false);
    m_panel->InvalidateBestSize();
    m_panel->GetSizer()->Layout();
    m_top->Layout();
    Fit();
}

void LayerDialog::Fill(const PPLayerSettings& L, bool drill)
{
    m_enabled->SetValue(L.enabled);
    m_tool->SetValue(IntToString(L.tool));
    m_depth->SetValue(Num(L.depth));
    m_materialTop->SetValue(Num(L.materialTop));
    m_safeZ->SetValue(Num(L.safeZ));
    m_spindle->SetValue(Num(L.spindleSpeed));
    m_xyFeed->SetValue(Num(L.xyFeed));
    m_zFeed->SetValue(Num(L.zFeed));
    // Without drill the drill controls keep what they held, on a new dialog the constructor's
    // start values.
    if (!drill)
        return;
    m_drillFeed->SetValue(Num(L.drillFeed));
    m_drillDwell->SetValue(Num(L.drillDwell));
    m_drillPeck->SetValue(Num(L.drillPeck));
    m_drillRetract->SetValue(Num(L.drillRetract));
    m_drillDepth->SetValue(Num(L.drillDepth));
    m_drillTool->SetValue(IntToString(L.drillTool));
    // An unknown cycle leaves the selection alone, since -1 is no item to select: on a new dialog
    // cycle 84 leaves the first item chosen.
    if (CycleItem(L.drillCycle) >= 0)
        m_cycle->SetSelection(CycleItem(L.drillCycle));
}

// Writes the drill members too, whatever was passed to Fill. Members without a control, such as
// the name, keep their values, so pass the layer's existing settings rather than a blank
// structure.
void LayerDialog::Read(PPLayerSettings& L)
{
    L.enabled = m_enabled->GetValue();
    // The tool numbers are set only through the pick list, never typed: they
    // are read as they stand, so tool 0 (no tool change) stays 0 and is not
    // pulled into the validator's range.
    L.tool = ParseInt(m_tool->GetValue());
    L.depth = FloatFieldValue(m_depth);
    L.materialTop = FloatFieldValue(m_materialTop);
    L.safeZ = FloatFieldValue(m_safeZ);
    L.spindleSpeed = FloatFieldValue(m_spindle);
    L.xyFeed = FloatFieldValue(m_xyFeed);
    L.zFeed = FloatFieldValue(m_zFeed);
    L.drillTool = ParseInt(m_drillTool->GetValue());
    L.drillFeed = FloatFieldValue(m_drillFeed);
    L.drillDepth = FloatFieldValue(m_drillDepth);
    L.drillRetract = FloatFieldValue(m_drillRetract);
    L.drillPeck = FloatFieldValue(m_drillPeck);
    L.drillDwell = FloatFieldValue(m_drillDwell);
    L.drillCycle = CycleOfItem(m_cycle->GetSelection());
}

int RunToolPickList(wxWindow* parent)
{
    SelectToolDialog pick(parent, -1);
    int number = -1, place = 0;
    // The list pointer is tested before use, and the selection is read while the dialog object
    // still exists. The call also fills place, which is not used here.
    if (pick.ShowModal() == wxID_OK && pick.list && pick.list->GetSelectedTool(number, place))
        return number;
    return -1;
}

// Both buttons go through this virtual, so an override replaces the list for the cut and the drill
// tool alike.
int LayerDialog::PickTool() { return RunToolPickList(this); }

void LayerDialog::OnSelectTool(wxCommandEvent&)
{
    const int tool = PickTool();
    // Tool 0 is accepted and only a negative result means none, so a cancelled list leaves the old
    // number. Only the number is taken over; feeds, speeds and depths stay as they are.
    if (tool >= 0)
        m_tool->SetValue(IntToString(tool));
}

void LayerDialog::OnSelectDrill(wxCommandEvent&)
{
    const int tool = PickTool();
    if (tool >= 0)
        m_drillTool->SetValue(IntToString(tool));
}
