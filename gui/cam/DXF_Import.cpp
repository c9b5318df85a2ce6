/*
 * Builds the DXF import dialog and keeps three things in step: the controls, the settings record
 * m_settings and the post-processor. OnControlChanged carries a changed control into the record,
 * UpdateControls carries the record back into the controls, and ApplyToPostProcessor passes the
 * record on, after which the layer list and the extents are refreshed. Init runs at the end of the
 * constructor and loads the stored settings. A single layer is edited on a copy in
 * EditSelectedLayer, and SaveSettings writes the record to the settings file.
 */
#include "gui/cam/DXF_Import.h"

#include <algorithm>

#include "cam/dxfparser.h"
#include "cam/postprocessor.h"
#include "config/configfiles.h"
#include "config/constants.h"
#include "config/formatting.h"
#include "config/messages.h"
#include "gui/cam/LayerDialog.h"
#include "gui/cam/LayerListCtrl.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/widgets/validators.h"
#include "gui/tools/selecttooldialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

namespace {
// Control ids, taken once from the toolkit's counter.
const long ID_PANEL3 = wxNewId();
const long ID_LISTCTRL = wxNewId();
const long ID_NOTEBOOK1 = wxNewId();
const long ID_PANEL1 = wxNewId();
const long ID_PANEL2 = wxNewId();
const long ID_PANEL4 = wxNewId();
const long ID_RBGlobal = wxNewId();
const long ID_RBOffset = wxNewId();
const long ID_RBDrill = wxNewId();
const long ID_BUTTON2 = wxNewId();
const long ID_BUTTON4 = wxNewId();
const long ID_Tool = wxNewId();
const long ID_DrillTool = wxNewId();

// Limit of the heights, depths, dwell and peck in both directions, and the upper limit of the
// scale.
constexpr double Big = 99999.9;

// Shared by the controls, the extents and ReadChoice, so a number has the same form in all of
// them.
wxString Num(double v) { return FormatFixed(v, 9, true); }

// The parent window owns the new control and deletes it. The name is the wxWidgets window name, by
// which a control can be looked up, so it should stay unique within the dialog.
myTextCtrl* Field(wxWindow* parent, const char* name, long style = 0, wxSize size = wxDefaultSize)
{
    return new myTextCtrl(parent, wxNewId(), wxString(), wxDefaultPosition, size, style, wxDefaultValidator, name);
}
wxCheckBox* Check(wxWindow* parent, const wxString& label, const char* name)
{
    return new wxCheckBox(parent, wxNewId(), label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
}
wxStaticText* Label(wxWindow* parent, const wxString& text)
{
    return new wxStaticText(parent, wxID_ANY, text);
}
} // namespace

// `pp` must not be null and must outlive the dialog, since Init and the handlers use it without a
// check. `segments` may be null; the segment button then does nothing. Without a settings file the
// dialog uses GuiSettingsFile.
DXF_Import::DXF_Import(wxWindow* parent, PostProcessor* pp, SegmentView* segments, ParaFile* settingsFile,
                       wxWindowID, const wxPoint&, const wxSize&)
    : wxDialog(parent, -1, wxString::Format(_("%s DXF Import"), Constants::AppName()), wxDefaultPosition,
               wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_pp(pp), m_segments(segments), m_file(settingsFile ? settingsFile : &GuiSettingsFile)
{
    m_settings.SetDefaults();
    m_panel = new wxPanel(this, ID_PANEL3, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL3");
    auto* panelSizer = new wxBoxSizer(wxVERTICAL);
    m_layers = new LayerListCtrl(m_panel, ID_LISTCTRL, pp, wxDefaultPosition, wxSize(900, 150),
                                 wxLC_REPORT | wxLC_SINGLE_SEL);
    m_layers->SetMinSize(wxSize(900, 150));
    m_layers->SetToolTip(_("right click to edit"));
    panelSizer->Add(m_layers, 1, wxALL | wxEXPAND, 5);

    auto* grid = new wxFlexGridSizer(2, 0, 0);
    grid->AddGrowableCol(0);
    // The pages are created as children of the notebook, as AddPage requires.
    m_notebook = new wxNotebook(m_panel, ID_NOTEBOOK1, wxDefaultPosition, wxDefaultSize, 0, "ID_NOTEBOOK1");

    // --- "Layer values" ---
    auto* page1 = new wxPanel(m_notebook, ID_PANEL1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* p1 = new wxBoxSizer(wxHORIZONTAL);
    const wxString individual[] = {_("All layers using the global values"), _("The layers are using they own values.")};
    m_individual = new wxRadioBox(page1, ID_RBGlobal, _("Individual Layer Data"), wxDefaultPosition, wxDefaultSize, 2,
                                  individual, 1, wxRA_SPECIFY_COLS, wxDefaultValidator, "ID_RBGlobal");
    const wxString offsets[] = {_("like in file"), _("lower left corner"), _("middle of workpiece")};
    m_offset = new wxRadioBox(page1, ID_RBOffset, _("Zero offset"), wxDefaultPosition, wxDefaultSize, 3, offsets, 1,
                              wxRA_SPECIFY_COLS, wxDefaultValidator, "ID_RBOffset");
    p1->Add(m_individual, 0, wxALL, 5);
    p1->Add(m_offset, 0, wxALL, 5);
    page1->SetSizer(p1);

    // --- "Global settings" ---
    auto* page2 = new wxPanel(m_notebook, ID_PANEL2, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL2");
    auto* p2 = new wxBoxSizer(wxVERTICAL);
    auto* milling = new wxStaticBoxSizer(wxVERTICAL, page2, _("Settings for milling"));
    // Controls inside a static box sizer are made children of the box itself, as wxWidgets
    // recommends, not of the page around it.
    wxWindow* mb = milling->GetStaticBox();
    auto* mg = new wxFlexGridSizer(3, 0, 0);
    mg->Add(Label(mb, _("Z-depth")), 0, wxLEFT | wxTOP, 3);
    mg->Add(Label(mb, _("Spindle speed")), 0, wxLEFT | wxTOP, 3);
    mg->Add(Label(mb, _("XY-feed")), 0, wxLEFT | wxTOP, 3);
    m_zDepth = Field(mb, "ID_Zdepth");
    m_spindle = Field(mb, "ID_Spindle");
    m_xyFeed = Field(mb, "ID_XYFeed");
    // The casts give the braced list one common element type; the loop needs it because the
    // controls are of different classes.
    for (wxWindow* w : {(wxWindow*)m_zDepth, (wxWindow*)m_spindle, (wxWindow*)m_xyFeed})
        mg->Add(w, 0, wxALL, 3);
    mg->Add(Label(mb, _("Top of material")), 0, wxLEFT | wxTOP, 3);
    m_safeZLabel = Label(mb, _("Z safety height (G0)\n"));
    mg->Add(m_safeZLabel, 0, wxLEFT | wxTOP, 3);
    m_relSafeZLabel = Label(mb, _("Z safety heigth rel."));
    mg->Add(m_relSafeZLabel, 0, wxLEFT | wxTOP, 3);
    m_materialTop = Field(mb, "ID_TopMat");
    m_safeZ = Field(mb, "ID_ZSafe");
    m_relSafeZ = Field(mb, "ID_TEXTCTRL28");
    // Shows a derived value, the safety height above the material, which UpdateRelativeSafeZ
    // computes; it takes no input.
    m_relSafeZ->Disable();
    for (wxWindow* w : {(wxWindow*)m_materialTop, (wxWindow*)m_safeZ, (wxWindow*)m_relSafeZ})
        mg->Add(w, 0, wxALL, 3);
    mg->Add(Label(mb, _("Tool")), 0, wxLEFT | wxTOP, 3);
    // Fills the label cell above the Select Tool button. The grid has three columns and is filled
    // row by row, so without it the Z-feed label would stand above the button.
    mg->AddSpacer(0);
    mg->Add(Label(mb, _("Z-feed")), 0, wxLEFT | wxTOP, 3);
    m_tool = Field(mb, "ID_TEXTCTRL4");
    // The tool number is not typed in; it changes through PickTool or with the record.
    m_tool->Disable();
    m_selectTool = new wxButton(mb, ID_Tool, _("Select Tool"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                "ID_Tool");
    m_zFeed = Field(mb, "ID_ZFeed");
    for (wxWindow* w : {(wxWindow*)m_tool, (wxWindow*)m_selectTool, (wxWindow*)m_zFeed})
        mg->Add(w, 0, wxALL, 3);
    milling->Add(mg, 0, wxALL, 3);
    p2->Add(milling, 0, wxALL | wxEXPAND, 5);

    // Kept as a member because Init hides the whole group when no layer has drill points.
    m_drillGroup = new wxStaticBoxSizer(wxVERTICAL, page2, _("Settings for drilling"));
    wxWindow* db = m_drillGroup->GetStaticBox();
    const wxString cycles[] = {_("G81"), _("G82"), _("G83"), _("no Cycle")};
    m_cycle = new wxRadioBox(db, ID_RBDrill, _("Use cycle for Holes"), wxDefaultPosition, wxDefaultSize, 4, cycles, 1,
                             wxRA_SPECIFY_COLS, wxDefaultValidator, "ID_RBDrill");
    m_drillGroup->Add(m_cycle, 0, wxALL, 3);
    auto* dg = new wxFlexGridSizer(4, 0, 0);
    m_drillDepth = Field(db, "ID_DrillZ");
    m_drillRetract = Field(db, "ID_DrillR");
    m_drillDwell = Field(db, "ID_DrillP");
    m_drillPeck = Field(db, "ID_DrillQ");
    m_drillTool = Field(db, "ID_TEXTCTRL22");
    m_drillTool->Disable();
    m_selectDrill = new wxButton(db, ID_DrillTool, _("Select Drill"), wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "ID_DrillTool");
    m_drillFeed = Field(db, "ID_DrillFeed");
    dg->Add(Label(db, _("Z-depth")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    dg->Add(m_drillDepth, 0, wxALL, 3);
    dg->Add(Label(db, _("Retract R")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    dg->Add(m_drillRetract, 0, wxALL, 3);
    dg->Add(Label(db, _("Dwell")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    dg->Add(m_drillDwell, 0, wxALL, 3);
    dg->Add(Label(db, _("Peck")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    dg->Add(m_drillPeck, 0, wxALL, 3);
    dg->Add(Label(db, _("Tool")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    dg->Add(m_drillTool, 0, wxALL, 3);
    // Keeps the third column empty, so the button lands in the fourth, under the other entry
    // fields.
    dg->AddSpacer(0);
    dg->Add(m_selectDrill, 0, wxALL, 3);
    dg->Add(Label(db, _("Z-feed")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    dg->Add(m_drillFeed, 0, wxALL, 3);
    m_drillGroup->Add(dg, 0, wxALL, 3);
    p2->Add(m_drillGroup, 0, wxALL | wxEXPAND, 5);
    page2->SetSizer(p2);

    // --- "Extras" ---
    auto* page4 = new wxPanel(m_notebook, ID_PANEL4, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL4");
    auto* p4 = new wxBoxSizer(wxVERTICAL);
    auto* general = new wxStaticBoxSizer(wxVERTICAL, page4, _("General settings"));
    wxWindow* gb = general->GetStaticBox();
    auto* gg = new wxFlexGridSizer(2, 0, 0);
    m_save = Check(gb, _("Save parameters"), "ID_Save");
    m_cv = Check(gb, _("Const velocity mode"), "ID_CV");
    m_lineNumbers = Check(gb, _("Generate line numbers"), "ID_LineNr");
    m_inch = Check(gb, _("File in in inch"), "ID_Inch");
    m_scale = Check(gb, _("Scale"), "ID_Scale");
    m_scaleValue = Field(gb, "ID_ScaleValue");
    for (wxWindow* w : {(wxWindow*)m_save, (wxWindow*)m_cv, (wxWindow*)m_lineNumbers, (wxWindow*)m_inch,
                        (wxWindow*)m_scale, (wxWindow*)m_scaleValue})
        gg->Add(w, 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    general->Add(gg, 0, wxALL, 3);
    p4->Add(general, 0, wxALL | wxEXPAND, 5);
    auto* material = new wxStaticBoxSizer(wxVERTICAL, page4, _("Material and Machine Z-Values"));
    wxWindow* tb = material->GetStaticBox();
    auto* tg = new wxFlexGridSizer(4, 0, 0);
    m_laser = Check(tb, _("Lasermodus:"), "ID_Laser");
    m_laserPower = Field(tb, "ID_LaserPower");
    m_knife = Check(tb, _("Tangential knife"), "ID_Knife");
    tg->Add(m_laser, 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    tg->AddSpacer(0);
    tg->Add(Label(tb, _("Laser Power (in%):")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    tg->Add(m_laserPower, 0, wxALL, 3);
    tg->Add(m_knife, 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    tg->AddSpacer(0);
    material->Add(tg, 0, wxALL, 3);
    p4->Add(material, 0, wxALL | wxEXPAND, 5);
    auto* start = new wxStaticBoxSizer(wxVERTICAL, page4, _("Prog-Start G-Code"));
    m_leadIn = Field(start->GetStaticBox(), "ID_Leadin", wxTE_MULTILINE, wxSize(-1, 55));
    start->Add(m_leadIn, 0, wxALL | wxEXPAND, 3);
    p4->Add(start, 0, wxALL | wxEXPAND, 5);
    auto* end = new wxStaticBoxSizer(wxVERTICAL, page4, _("Prog-End G-Code"));
    m_leadOut = Field(end->GetStaticBox(), "ID_Leadout", wxTE_MULTILINE, wxSize(-1, 55));
    end->Add(m_leadOut, 0, wxALL | wxEXPAND, 3);
    p4->Add(end, 0, wxALL | wxEXPAND, 5);
    page4->SetSizer(p4);

    m_notebook->AddPage(page1, _("Layer values"), false);
    // The `true` makes this the page shown when the dialog opens.
    m_notebook->AddPage(page2, _("Global settings"), true);
    m_notebook->AddPage(page4, _("Extras"), false);
    grid->Add(m_notebook, 1, wxALL | wxEXPAND, 5);

    // --- "Program extremas" and "Change Segments" ---
    auto* side = new wxBoxSizer(wxVERTICAL);
    auto* extremas = new wxStaticBoxSizer(wxVERTICAL, m_panel, _("Program extremas"));
    wxWindow* eb = extremas->GetStaticBox();
    auto* eg = new wxFlexGridSizer(4, 0, 0);
    // The order is fixed by the `values` array in UpdateExtents: minimum and maximum of X, Y and Z
    // at 0 to 5, the sizes at 6 to 8. Names, labels and values must be changed together.
    const char* names[9] = {"ID_TEXTCTRL8",  "ID_TEXTCTRL9",  "ID_TEXTCTRL10", "ID_TEXTCTRL11", "ID_TEXTCTRL15",
                            "ID_TEXTCTRL16", "ID_TEXTCTRL13", "ID_TEXTCTRL14", "ID_TEXTCTRL17"};
    const wxString labels[9] = {_(" X-"), _("X+"), _("Y-"), _("Y+"), _("Z-"), _("Z+"), _("X"), _("Y"), _("Z")};
    for (int i = 0; i < 9; ++i) {
        m_extent[i] = Field(eb, names[i], 0, wxSize(80, -1));
        m_extent[i]->Disable();
    }
    for (int i = 0; i < 6; ++i) {
        eg->Add(Label(eb, labels[i]), 0, wxALL | wxALIGN_CENTER_VERTICAL, 2);
        eg->Add(m_extent[i], 0, wxALL, 2);
    }
    extremas->Add(eg, 0, wxALL, 2);
    extremas->Add(Label(eb, _("Size:")), 0, wxALL, 2);
    auto* sg = new wxFlexGridSizer(4, 0, 0);
    for (int i = 6; i < 9; ++i) {
        sg->Add(Label(eb, labels[i]), 0, wxALL | wxALIGN_CENTER_VERTICAL, 2);
        sg->Add(m_extent[i], 0, wxALL, 2);
    }
    extremas->Add(sg, 0, wxALL, 2);
    side->Add(extremas, 0, wxALL | wxEXPAND, 5);
    m_changeSegments = new wxButton(m_panel, ID_BUTTON4, _("Change Segments"), wxDefaultPosition, wxDefaultSize, 0,
                                    wxDefaultValidator, "ID_BUTTON4");
    side->Add(m_changeSegments, 0, wxALL | wxEXPAND, 5);
    grid->Add(side, 0, wxALL, 0);
    m_defaults = new wxButton(m_panel, ID_BUTTON2, _("Set default values"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "ID_BUTTON2");
    grid->Add(m_defaults, 0, wxALL, 5);
    auto* note = new wxStaticText(m_panel, wxID_ANY, _("All measurements are in metric units (mm)."),
                                  wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT4");
    note->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HOTLIGHT));
    grid->Add(note, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    panelSizer->Add(grid, 0, wxEXPAND);
    m_panel->SetSizer(panelSizer);

    m_top = new wxBoxSizer(wxVERTICAL);
    m_top->Add(m_panel, 1, wxEXPAND);
    auto* buttons = new wxStdDialogButtonSizer;
    // With wxID_OK the dialog's standard handling applies: the validators are checked, and the
    // dialog ends with wxID_OK if they pass.
    auto* ok = new wxButton(this, wxID_OK, _("Start Conversion"));
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    // Realize arranges the buttons in the platform's order and must follow the last AddButton.
    buttons->Realize();
    m_top->Add(buttons, 0, wxALL | wxALIGN_RIGHT, 5);
    SetSizer(m_top);

    // --- validators (no target: the record follows the text events) ---
    const double maxFeed = MaxImportFeed();
    double minS = 0, maxS = 0;
    SpindleRange(minS, maxS);
    // These may be negative, because depths and heights are positions on the Z axis.
    for (myTextCtrl* f : {m_zDepth, m_materialTop, m_safeZ, m_drillDepth, m_drillRetract, m_drillDwell, m_drillPeck})
        SetFloatValidator(f, -Big, Big, nullptr);
    SetFloatValidator(m_spindle, minS, maxS, nullptr);
    // The lower limit of 1 keeps a feed of zero out.
    for (myTextCtrl* f : {m_xyFeed, m_zFeed, m_drillFeed})
        SetFloatValidator(f, 1, maxFeed, nullptr);
    SetIntValidator(m_tool, 1, 999, nullptr);
    SetIntValidator(m_drillTool, 1, 999, nullptr);
    // Just above zero, since a factor of 0 would collapse the drawing to a point.
    SetFloatValidator(m_scaleValue, 0.000001, Big, nullptr);
    SetFloatValidator(m_laserPower, 0.000001, 100, nullptr);

    // --- events ---
    m_layers->Bind(wxEVT_LIST_ITEM_SELECTED, &DXF_Import::OnLayerSelected, this);
    m_layers->Bind(wxEVT_LIST_ITEM_DESELECTED, &DXF_Import::OnLayerDeselected, this);
    m_layers->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &DXF_Import::OnEditLayer, this);
    for (wxRadioBox* r : {m_individual, m_offset, m_cycle})
        r->Bind(wxEVT_RADIOBOX, &DXF_Import::OnControlChanged, this);
    // The two tool fields are left out on purpose of this list: their numbers are written to the
    // record by the tool buttons' branch, not by a text event.
    for (myTextCtrl* f : {m_zDepth, m_spindle, m_xyFeed, m_materialTop, m_safeZ, m_zFeed, m_drillDepth, m_drillRetract,
                          m_drillDwell, m_drillPeck, m_drillFeed, m_scaleValue, m_laserPower, m_leadIn, m_leadOut})
        f->Bind(wxEVT_TEXT, &DXF_Import::OnControlChanged, this);
    for (wxCheckBox* c : {m_save, m_cv, m_lineNumbers, m_inch, m_scale, m_laser, m_knife})
        c->Bind(wxEVT_CHECKBOX, &DXF_Import::OnControlChanged, this);
    // The tool buttons use the same handler because a picked tool needs the same apply and refresh
    // as any other change.
    m_selectTool->Bind(wxEVT_BUTTON, &DXF_Import::OnControlChanged, this);
    m_selectDrill->Bind(wxEVT_BUTTON, &DXF_Import::OnControlChanged, this);
    m_changeSegments->Bind(wxEVT_BUTTON, &DXF_Import::OnChangeSegments, this);
    m_defaults->Bind(wxEVT_BUTTON, &DXF_Import::OnDefaults, this);

    // Must come after all controls, sizers and validators exist, because it fills, shows and
    // measures them.
    Init();
    Centre(wxBOTH);
}

// Loads the stored settings over the defaults, passes them to the post-processor and fits the
// dialog to the drawing's content. Defaults come first so that ReadFromFile starts from a complete
// record.
void DXF_Import::Init()
{
    SetDefaultValues();
    ReadFromFile(m_settings, *m_file);
    // The one call that may show the warning: stored individual data can belong to layers of
    // another drawing. Later changes apply silently, or the box would come up with every
    // keystroke.
    ApplyToPostProcessor(true);
    UpdateControls();
    m_hasDrillPoints = false;
    for (const PPLayer& l : m_pp->layers)
        if (!l.drillPoints.empty())
            m_hasDrillPoints = true;
    // The box and its contents are both switched, so that no empty frame remains.
    m_drillGroup->GetStaticBox()->Show(m_hasDrillPoints);
    m_drillGroup->ShowItems(m_hasDrillPoints);
    // The panel's cached best size still includes the drill group; dropping it lets Fit shrink the
    // dialog when the group is hidden.
    m_panel->InvalidateBestSize();
    m_panel->Layout();
    Fit();
}

// Resets the record, the post-processor and the controls; the settings file is not touched.
void DXF_Import::SetDefaultValues()
{
    // The save box has no counterpart in m_settings, so UpdateControls does not reset it and it is
    // set here.
    m_save->SetValue(true);
    m_settings.SetDefaults();
    ApplyToPostProcessor(false);
    UpdateControls();
}

// ApplyDxfSettings tells whether every layer could be assigned. That matters just for individual
// settings; with global values the result is ignored even when `warn` is set.
void DXF_Import::ApplyToPostProcessor(bool warn)
{
    const bool all = ApplyDxfSettings(m_settings, *m_pp);
    if (warn && !all && m_settings.individual != 0)
        ShowMessageBox(_("Not all Layer could be assigned, but the setting is individual.\nPlease open the "
                         "Filtersetup and check the data."),
                       wxMessageBoxCaptionStr, wxOK | wxCENTRE);
}

// Copies the record into the controls, then sets which of them are enabled, shown and how they are
// labelled, and finally refreshes the layer list and the extents. It can be called whenever the
// record has changed as a whole.
void DXF_Import::UpdateControls()
{
    const DxfImportSettings& s = m_settings;
    // SetValue on a text field sends a text event at once. Without this flag OnControlChanged
    // would run for each field while the others still show old values, applying the settings and
    // measuring the extents every time.
    m_updating = true;
    m_lineNumbers->SetValue(s.withLineNumbers != 0);
    // A stored number outside the items would be an invalid selection for the radio box, so the
    // present one is left alone. The offset and the drill cycle are guarded in the same way.
    if (s.individual >= 0 && s.individual < 2)
        m_individual->SetSelection(s.individual);
    if (s.offsetSelection >= 0 && s.offsetSelection < 3)
        m_offset->SetSelection(s.offsetSelection);
    m_zDepth->SetValue(Num(s.zDepth));
    m_zFeed->SetValue(Num(s.zFeed));
    m_spindle->SetValue(Num(s.spindleSpeed));
    m_xyFeed->SetValue(Num(s.xyFeed));
    m_tool->SetValue(IntToString(s.tool));
    m_materialTop->SetValue(Num(s.materialTop));
    m_safeZ->SetValue(Num(s.safeZ));
    m_inch->SetValue(s.inch != 0);
    m_cv->SetValue(s.constantVelocity != 0);
    if (CycleItem(s.drillCycle) >= 0)
        m_cycle->SetSelection(CycleItem(s.drillCycle));
    m_drillDepth->SetValue(Num(s.drillDepth));
    m_drillRetract->SetValue(Num(s.drillRetract));
    m_drillPeck->SetValue(Num(s.drillPeck));
    m_drillDwell->SetValue(Num(s.drillDwell));
    m_drillFeed->SetValue(Num(s.drillFeed));
    m_drillTool->SetValue(IntToString(s.drillTool));
    m_scale->SetValue(s.scale != 0);
    m_scaleValue->SetValue(Num(s.scaleValue));
    m_laser->SetValue(s.laser != 0);
    m_laserPower->SetValue(Num(s.laserPower));
    m_knife->SetValue(s.tangentialKnife != 0);
    m_leadIn->SetValue(s.leadIn);
    m_leadOut->SetValue(s.leadOut);
    m_updating = false;
    UpdateRelativeSafeZ();

    // With individual layer data the global milling and drilling values are greyed out. m_safeZ is
    // not in this list because it stays in use in both modes, under another label.
    const bool global = s.individual == 0;
    for (wxWindow* w : {(wxWindow*)m_zDepth, (wxWindow*)m_spindle, (wxWindow*)m_xyFeed, (wxWindow*)m_materialTop,
                        (wxWindow*)m_zFeed, (wxWindow*)m_selectTool, (wxWindow*)m_cycle, (wxWindow*)m_drillDepth,
                        (wxWindow*)m_drillDwell, (wxWindow*)m_drillRetract, (wxWindow*)m_drillPeck,
                        (wxWindow*)m_selectDrill, (wxWindow*)m_drillFeed})
        w->Enable(global);
    m_relSafeZ->Show(global);
    m_relSafeZLabel->Show(global);
    // In individual mode the same field holds the height for the tool change, so its label changes
    // with the mode.
    m_safeZLabel->SetLabel(global ? _("Save Z") : _("Save Z (G53)\nfor Tool change"));
    // the laser mode holds the heights, the power only counts with it
    if (s.laser != 0) {
        // Overrules the loop above, which may just have enabled the material top.
        m_materialTop->Disable();
        m_safeZ->Disable();
    } else {
        // The material top needs no line here: the loop has already set it according to `global`.
        m_safeZ->Enable();
    }
    m_laserPower->Enable(s.laser != 0);
    // The label text and the hidden fields change the space needed, so the page is laid out again.
    m_panel->Layout();
    m_layers->FillRows();
    UpdateExtents();
}

// Recomputes the post-processor's extents and shows them. It runs after every change that can move
// or resize the program, so the fields match the settings just applied.
void DXF_Import::UpdateExtents()
{
    m_pp->ComputeExtents();
    const PPExtents& e = m_pp->extents;
    // Same order as the names and labels in the constructor.
    const double values[9] = {e.min.x, e.max.x, e.min.y, e.max.y, e.min.z, e.max.z, e.size.x, e.size.y, e.size.z};
    int widest = 0;
    for (int i = 0; i < 9; ++i) {
        // ChangeValue sends no text event, unlike SetValue.
        m_extent[i]->ChangeValue(Num(values[i]));
        widest = std::max(widest, m_extent[i]->GetTextExtent(m_extent[i]->GetValue()).x);
    }
    // Every value whole: the fields as wide as the longest (with the
    // entry's padding and frame), the dialog as large as its content needs.
    const int width = std::max(FromDIP(80), widest + FromDIP(24));
    // All nine fields have the same width, so the first stands for the rest, and the layout is
    // redone just when the width changes.
    if (m_extent[0]->GetMinSize().x != width) {
        for (myTextCtrl* f : m_extent)
            f->SetMinSize(wxSize(width, -1));
        m_panel->Layout();
        if (wxSizer* sizer = GetSizer()) {
            const wxSize need = sizer->GetMinSize();
            const wxSize have = GetClientSize();
            // The dialog grows here but does not shrink, so a size the operator has dragged larger
            // is kept.
            if (have.x < need.x || have.y < need.y)
                SetClientSize(wxSize(std::max(have.x, need.x), std::max(have.y, need.y)));
            Layout();
        }
    }
}

// Safety height minus material top: 20 and 5 give 15. It reads the fields, not the record, so both
// must be filled before the call.
void DXF_Import::UpdateRelativeSafeZ()
{
    m_relSafeZ->ChangeValue(FormatFixed(FloatFieldValue(m_safeZ) - FloatFieldValue(m_materialTop), 3, false));
}

// Returns the number of the chosen tool, or -1 when the dialog is cancelled or no tool is
// selected. The tool's place is required by GetSelectedTool but not used here.
int DXF_Import::PickTool()
{
    SelectToolDialog pick(this, -1);
    int number = -1, place = 0;
    if (pick.ShowModal() == wxID_OK && pick.list && pick.list->GetSelectedTool(number, place))
        return number;
    return -1;
}

// One handler for the radio boxes, text fields, check boxes and tool buttons. It finds the source,
// writes that one value to the record and then applies the whole record. Text events come with
// each keystroke, so typing 12.5 into an empty field applies it four times. A new control needs
// both its Bind in the constructor and a branch here.
void DXF_Import::OnControlChanged(wxCommandEvent& event)
{
    // Set while UpdateControls fills the fields; the record is then the source and must not be
    // written back.
    if (m_updating)
        return;
    DxfImportSettings& s = m_settings;
    wxObject* src = event.GetEventObject();
    auto number = [](myTextCtrl* f) { return FloatFieldValue(f); };
    if (src == m_individual) {
        s.individual = m_individual->GetSelection();
        // The post-processor has to know the new mode before UpdateControls fills the layer rows
        // from it.
        ApplyToPostProcessor(false);
        UpdateControls();
    } else if (src == m_offset) {
        s.offsetSelection = m_offset->GetSelection();
    } else if (src == m_lineNumbers) {
        s.withLineNumbers = m_lineNumbers->GetValue() ? 1 : 0;
    } else if (src == m_scale) {
        s.scale = m_scale->GetValue() ? 1 : 0;
        if (m_scale->GetValue()) {
            // Scale and inch exclude each other. Setting a check box from code sends no event, so
            // its record is cleared by hand on the next line.
            m_inch->SetValue(false);
            s.inch = 0; // the box cleared keeps its record in step
        }
    } else if (src == m_cv) {
        s.constantVelocity = m_cv->GetValue() ? 1 : 0;
    } else if (src == m_inch) {
        s.inch = m_inch->GetValue() ? 1 : 0;
        // SetValue sends a text event, so this handler runs again inside this call and stores the
        // factor through the m_scaleValue branch. The factor 25.4 is the number of millimetres in
        // an inch. The apply at the end of the outer call then works with the final state, after
        // `scale` has been cleared.
        m_scaleValue->SetValue(m_inch->GetValue() ? "25.4" : "1.0");
        m_scale->SetValue(false);
        s.scale = 0;
    } else if (src == m_scaleValue) {
        s.scaleValue = number(m_scaleValue);
    } else if (src == m_laser) {
        s.laser = m_laser->GetValue() ? 1 : 0;
        if (m_laser->GetValue()) {
            m_materialTop->Disable();
            m_safeZ->Disable();
            // Laser and tangential knife exclude each other; box and record are cleared together.
            m_knife->SetValue(false);
            s.tangentialKnife = 0;
            m_laserPower->Enable();
        } else {
            // Leaving laser mode gives the material top back just for global values; with
            // individual ones UpdateControls has greyed it out and it must stay so.
            m_materialTop->Enable(s.individual == 0);
            m_safeZ->Enable();
            m_laserPower->Disable();
        }
    } else if (src == m_knife) {
        s.tangentialKnife = m_knife->GetValue() ? 1 : 0;
        if (m_knife->GetValue()) {
            // Ticking the knife ends laser mode without an event from the laser box, so this
            // branch repeats what the laser branch does when switched off. The same enable rules
            // also stand in UpdateControls; a change belongs in all three places.
            m_laser->SetValue(false);
            s.laser = 0; // the box cleared keeps its record in step
            m_materialTop->Enable(s.individual == 0);
            m_safeZ->Enable();
            m_laserPower->Disable();
        }
    } else if (src == m_laserPower) {
        s.laserPower = number(m_laserPower);
    } else if (src == m_leadIn) {
        s.leadIn = m_leadIn->GetValue();
    } else if (src == m_leadOut) {
        s.leadOut = m_leadOut->GetValue();
    } else if (src == m_zDepth) {
        s.zDepth = number(m_zDepth);
    } else if (src == m_spindle) {
        s.spindleSpeed = number(m_spindle);
    } else if (src == m_xyFeed) {
        s.xyFeed = number(m_xyFeed);
    } else if (src == m_zFeed) {
        s.zFeed = number(m_zFeed);
    } else if (src == m_materialTop) {
        s.materialTop = number(m_materialTop);
        // The relative height depends on this field and on m_safeZ, so either branch refreshes it.
        UpdateRelativeSafeZ();
    } else if (src == m_safeZ) {
        s.safeZ = number(m_safeZ);
        UpdateRelativeSafeZ();
    } else if (src == m_cycle) {
        // The record holds the cycle's own number, not the position in the radio box; CycleItem is
        // the way back in UpdateControls.
        s.drillCycle = CycleOfItem(m_cycle->GetSelection());
    } else if (src == m_drillDepth) {
        s.drillDepth = number(m_drillDepth);
    } else if (src == m_drillRetract) {
        s.drillRetract = number(m_drillRetract);
    } else if (src == m_drillDwell) {
        s.drillDwell = number(m_drillDwell);
    } else if (src == m_drillPeck) {
        s.drillPeck = number(m_drillPeck);
    } else if (src == m_drillFeed) {
        s.drillFeed = number(m_drillFeed);
    } else if (src == m_selectTool || src == m_selectDrill) {
        const int tool = PickTool();
        // A cancelled pick returns -1 and leaves field and record as they were.
        if (tool >= 0) {
            myTextCtrl* field = src == m_selectTool ? m_tool : m_drillTool;
            field->ChangeValue(IntToString(tool));
            (src == m_selectTool ? s.tool : s.drillTool) = tool;
        }
    }
    // Runs for every source, also for the save box, which has no branch because its state is read
    // in ReadChoice. The order matters: the rows and extents are taken from the post-processor, so
    // the record must be applied first.
    ApplyToPostProcessor(false);
    m_layers->FillRows();
    UpdateExtents();
}

void DXF_Import::OnDefaults(wxCommandEvent&) { SetDefaultValues(); }

void DXF_Import::OnChangeSegments(wxCommandEvent&)
{
    if (m_segments)
        ShowSegments(*m_segments, *m_pp);
}

void DXF_Import::OnLayerSelected(wxListEvent& event) { m_layers->m_selectedRow = static_cast<int>(event.GetIndex()); }

// -1 stands for no selected row.
void DXF_Import::OnLayerDeselected(wxListEvent&) { m_layers->m_selectedRow = -1; }

void DXF_Import::OnEditLayer(wxListEvent&) { EditSelectedLayer(); }

// Shows the dialog and returns how it ended; EditSelectedLayer calls it once for each attempt.
int DXF_Import::RunLayerDialog(LayerDialog& dialog) { return dialog.ShowModal(); }

// Edits one layer's settings on a copy. The loop shows the dialog until the operator cancels or
// CheckLayerValues accepts the values, and the layer is not changed before that.
void DXF_Import::EditSelectedLayer()
{
    wxString name;
    if (!m_layers->GetSelectedLayerName(&name))
        return;
    // The layer is found by its name, converted from wxString to UTF-8, and the index is checked
    // before use, since the name may not be found.
    const int index = m_pp->GetLayerIndex(std::string(name.utf8_str()));
    if (index < 0 || index >= static_cast<int>(m_pp->layers.size()))
        return;
    // A reference into the post-processor's list, used again after the dialog: no layer may be
    // added or removed while it is open.
    PPLayer& layer = m_pp->layers[static_cast<size_t>(index)];
    PPLayerSettings copy = layer.settings;
    const bool drill = !layer.drillPoints.empty();
    // Created after the early returns, so each path from here on reaches the Destroy below.
    auto* dialog = new LayerDialog(this, -1);
    int result = wxID_CANCEL;
    do {
        // Filled again on each pass, so after a refusal the operator sees the values just entered
        // and can correct them.
        dialog->Fill(copy, drill);
        if (!drill)
            dialog->HideDrillSettings();
        result = RunLayerDialog(*dialog);
        if (result == wxID_OK)
            dialog->Read(copy);
    } while (result == wxID_OK && !m_pp->CheckLayerValues(copy));
    // Reached with wxID_OK only when the values were accepted. After a cancel the copy is dropped,
    // along with anything read in a refused attempt.
    if (result == wxID_OK) {
        layer.settings = copy;
        // Gets just the index, so the new settings are put into the layer first.
        StoreLayerEntry(index);
    }
    dialog->Destroy();
    m_layers->FillRows();
    UpdateExtents();
}

// Collects the choices for the conversion from the controls. Numbers are read and formatted again,
// so the result has the form of Num and not the text as typed. The save choice exists in its check
// box alone, so this is where it leaves the dialog.
void DXF_Import::ReadChoice(DxfImportChoice& c)
{
    c.offsetSelection = m_offset->GetSelection();
    c.lineNumbers = m_lineNumbers->GetValue();
    c.materialTop = Num(FloatFieldValue(m_materialTop));
    c.safeZ = Num(FloatFieldValue(m_safeZ));
    c.constantVelocity = m_cv->GetValue();
    c.laserMode = m_laser->GetValue();
    c.laserPower = Num(FloatFieldValue(m_laserPower));
    c.tangentialKnife = m_knife->GetValue();
    c.saveParameters = m_save->GetValue();
}

// Writes the record without looking at the save box; honouring that choice, and a false result, is
// up to the caller.
bool DXF_Import::SaveSettings() { return WriteDxfImportSettings(m_settings, *m_file); }
