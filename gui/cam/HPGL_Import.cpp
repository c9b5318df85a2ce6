/*
 * Runs the set-up dialog of the HPGL import: the operator chooses whether depth, feed and tool
 * come from the plot, from global values or from each pen, and edits single pens. Init fills the
 * controls with values fitted to the machine, then lays the stored settings over them. Pen data
 * lives in the parser's `pens` records, which the dialog changes in place; Choice returns just the
 * remaining output options. HpglImportWindows keeps the dialog alive after the modal run, so that
 * SaveConfig can still read its controls, and the parser must live until then too.
 */
#include "gui/cam/HPGL_Import.h"

#include "config/configfiles.h"
#include "config/constants.h"
#include "config/formatting.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "cam/dxfsettings.h"
#include "gui/cam/LayerDialog.h"
#include "gui/cam/PenListCtrl.h"
#include "gui/cam/StiftDialog.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/widgets/validators.h"
#include "gui/tools/selecttooldialog.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/machinestate.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/cshelp.h>
#include <wx/log.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {
const long ID_PANEL1 = wxNewId();
const long ID_LISTCTRL1 = wxNewId();
const long ID_BUTTON1 = wxNewId();
const long ID_BUTTON2 = wxNewId();
const long ID_BUTTON3 = wxNewId();
const long ID_BUTTON4 = wxNewId();

constexpr double Big = 99999.9;
// Text form of a number for fields and for Choice, so that values reach both in the same format.
wxString Num(double v) { return FormatFixed(v, 9, true); }

// `width` is in dialog units, which follow the font, and sets only a minimum; with -1 the field
// keeps its default width.
myTextCtrl* Field(wxWindow* parent, const char* name, const wxString& start, int width = -1)
{
    auto* f = new myTextCtrl(parent, wxNewId(), start, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
    if (width > 0)
        f->SetMinSize(wxSize(parent->ConvertDialogToPixels(wxSize(width, 0)).x, -1));
    return f;
}
// Item 1 is selected at once, so a box needs at least two items. In the depth, feed and tool boxes
// item 1 is the global value, in the offset box the lower left corner.
wxRadioBox* Radio(wxWindow* parent, const wxString& title, const std::vector<wxString>& items, const char* name)
{
    auto* r = new wxRadioBox(parent, wxNewId(), title, wxDefaultPosition, wxDefaultSize,
                             static_cast<int>(items.size()), items.data(), 1, wxRA_SPECIFY_COLS, wxDefaultValidator,
                             name);
    r->SetSelection(1);
    return r;
}
wxCheckBox* Check(wxWindow* parent, const wxString& label, const char* name, bool on)
{
    auto* c = new wxCheckBox(parent, wxNewId(), label, wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, name);
    c->SetValue(on);
    return c;
}
// A stored number outside the box's items is ignored and the selection stays: a 2 for the tool
// box, which has only items 0 and 1, changes nothing.
void SelectIfValid(wxRadioBox* r, int item)
{
    if (item >= 0 && item < static_cast<int>(r->GetCount()))
        r->SetSelection(item);
}
} // namespace

HPGL_Import::HPGL_Import(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&)
    : wxDialog(parent, -1, "Quorvane II HPGL-Import", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER)
{
    auto* panel = new wxPanel(this, ID_PANEL1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* ps = new wxBoxSizer(wxVERTICAL);
    m_pens = new PenListCtrl(panel, ID_LISTCTRL1, wxDefaultPosition, wxSize(600, 150), wxLC_REPORT | wxLC_SINGLE_SEL);
    m_pens->SetToolTip(_("right click to edit"));
    ps->Add(m_pens, 1, wxALL | wxEXPAND, 5);

    auto* columns = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* row1 = new wxBoxSizer(wxHORIZONTAL);
    m_zChoice = Radio(panel, _("Z-depth"),
                      {_("Z-depth is penwidth PW"), _("Z-depth for all pens is the global value"),
                       _("Z-depth is different for each pen (manual)")},
                      "ID_RADIOBOX1");
    m_feedChoice = Radio(panel, _("Feed"),
                         {_("Feed is penvelocity VS"), _("Feed  for all pens is the global value"),
                          _("Feed is different for each pen (manual)")},
                         "ID_RADIOBOX2");
    row1->Add(m_zChoice, 0, wxALL, 3);
    row1->Add(m_feedChoice, 0, wxALL, 3);
    auto* row2 = new wxBoxSizer(wxHORIZONTAL);
    m_toolChoice = Radio(panel, _("Tools"), {_("Different pen means different tool"), _("Only global tool")},
                         "ID_RADIOBOX3");
    m_offset = Radio(panel, _("Zero offset"), {_("like in file"), _("lower left corner"), _("middle of workpiece")},
                     "ID_RADIOBOX4");
    row2->Add(m_toolChoice, 0, wxALL, 3);
    row2->Add(m_offset, 0, wxALL, 3);
    left->Add(row1);
    left->Add(row2);
    auto* general = new wxStaticBoxSizer(wxVERTICAL, panel, _("General settings"));
    // The static box, not the panel, is the parent of the controls inside it, as wxWidgets wants
    // it for controls within a wxStaticBoxSizer.
    wxWindow* gb = general->GetStaticBox();
    m_corel = Check(gb, _("Import from Corel Draw"), "ID_CHECKBOX1", true);
    m_save = Check(gb, _("Save parameters"), "ID_CHECKBOX2", true);
    m_cv = Check(gb, _("Const velocity mode"), "ID_CHECKBOX3", true);
    m_lineNumbers = Check(gb, _("Generate line numbers"), "ID_CHECKBOX4", true);
    m_metric = Check(gb, _("Metric plotter units"), "ID_CHECKBOX5", HpglMetricUnitsDefault);
    m_metric->SetToolTip(_("0.025 or 0.0254mm/unit"));
    m_metric->SetHelpText(_("Normal plotter units are 0.025mm, but some programs are using imperial values and then "
                            "one plotter unit is 0.0254mm. Try this by drawing a line of 100mm and check, if in the "
                            "converted file the length of the line is correct. "));
    for (wxCheckBox* c : {m_corel, m_save, m_cv, m_lineNumbers, m_metric})
        general->Add(c, 0, wxALL, 3);
    left->Add(general, 0, wxALL | wxEXPAND, 3);
    columns->Add(left, 0, wxALL, 3);

    auto* right = new wxBoxSizer(wxVERTICAL);
    auto* globals = new wxStaticBoxSizer(wxVERTICAL, panel, _("Global Settings"));
    wxWindow* sb = globals->GetStaticBox();
    auto* gg = new wxFlexGridSizer(3, 0, 0);
    for (const wxString& t : {_("Z-depth"), _("Spindle speed"), _("XY-feed")})
        gg->Add(new wxStaticText(sb, wxID_ANY, t), 0, wxLEFT | wxTOP, 3);
    m_zDepth = Field(sb, "ID_TEXTCTRL1", "-1.0");
    m_spindle = Field(sb, "ID_TEXTCTRL2", "10000.0");
    m_xyFeed = Field(sb, "ID_TEXTCTRL3", "500.0");
    for (wxWindow* w : {(wxWindow*)m_zDepth, (wxWindow*)m_spindle, (wxWindow*)m_xyFeed})
        gg->Add(w, 0, wxALL, 3);
    gg->Add(new wxStaticText(sb, wxID_ANY, _("Tool")), 0, wxLEFT | wxTOP, 3);
    gg->AddSpacer(0);
    gg->Add(new wxStaticText(sb, wxID_ANY, _("Z-feed")), 0, wxLEFT | wxTOP, 3);
    m_tool = Field(sb, "ID_TEXTCTRL4", "1");
    // The tool number cannot be typed: it comes from the tool pick, the defaults or the settings
    // file. That is why it gets no range validator below.
    m_tool->Disable();
    m_selectTool = new wxButton(sb, ID_BUTTON1, _("Select Tool"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "ID_BUTTON1");
    m_zFeed = Field(sb, "ID_TEXTCTRL5", "500.0");
    for (wxWindow* w : {(wxWindow*)m_tool, (wxWindow*)m_selectTool, (wxWindow*)m_zFeed})
        gg->Add(w, 0, wxALL, 3);
    globals->Add(gg);
    right->Add(globals, 0, wxALL | wxEXPAND, 3);
    auto* zrow = new wxBoxSizer(wxHORIZONTAL);
    auto* zvalues = new wxStaticBoxSizer(wxVERTICAL, panel, _("Z-Values"));
    wxWindow* zb = zvalues->GetStaticBox();
    auto* zg = new wxFlexGridSizer(2, 0, 0);
    m_materialTop = Field(zb, "ID_TEXTCTRL6", "0.0", 40);
    m_safeZ = Field(zb, "ID_TEXTCTRL7", "10.0", 40);
    zg->Add(new wxStaticText(zb, wxID_ANY, _("Top of material")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    zg->Add(m_materialTop, 0, wxALL, 3);
    zg->Add(new wxStaticText(zb, wxID_ANY, _("Z safety height (G0)")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    zg->Add(m_safeZ, 0, wxALL, 3);
    zvalues->Add(zg);
    zrow->Add(zvalues, 0, wxALL, 3);
    auto* extremas = new wxStaticBoxSizer(wxVERTICAL, panel, _("Program extremas"));
    wxWindow* eb = extremas->GetStaticBox();
    auto* eg = new wxFlexGridSizer(4, 0, 0);
    const wxString labels[6] = {_(" X-"), _("X+"), _("Y-"), _("Y+"), _("X  "), _("Y  ")};
    const char* names[6] = {"ID_TEXTCTRL8", "ID_TEXTCTRL9", "ID_TEXTCTRL10", "ID_TEXTCTRL11", "ID_TEXTCTRL12",
                            "ID_TEXTCTRL13"};
    // The index order is X-, X+, Y-, Y+, size X, size Y, and UpdateExtents fills the fields by the
    // same index. All are created first because the first four and the last two go into different
    // grids.
    for (int i = 0; i < 6; ++i) {
        m_extent[i] = Field(eb, names[i], wxString(), 50);
        m_extent[i]->Disable();
    }
    for (int i = 0; i < 4; ++i) {
        eg->Add(new wxStaticText(eb, wxID_ANY, labels[i]), 0, wxALL | wxALIGN_CENTER_VERTICAL, 2);
        eg->Add(m_extent[i], 0, wxALL, 2);
    }
    extremas->Add(eg);
    extremas->Add(new wxStaticText(eb, wxID_ANY, _("Size:")), 0, wxALL, 2);
    auto* sg = new wxFlexGridSizer(4, 0, 0);
    for (int i = 4; i < 6; ++i) {
        sg->Add(new wxStaticText(eb, wxID_ANY, labels[i]), 0, wxALL | wxALIGN_CENTER_VERTICAL, 2);
        sg->Add(m_extent[i], 0, wxALL, 2);
    }
    extremas->Add(sg);
    zrow->Add(extremas, 0, wxALL, 3);
    right->Add(zrow);
    auto* last = new wxBoxSizer(wxHORIZONTAL);
    m_reset = new wxButton(panel, ID_BUTTON2, _("Reset to default values"), wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, "ID_BUTTON2");
    last->Add(m_reset, 0, wxALL, 3);
    auto* note = new wxStaticText(panel, wxID_ANY, _("All measurements are in metric units (mm)."));
    note->SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HOTLIGHT));
    last->Add(note, 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    right->Add(last);
    columns->Add(right, 0, wxALL, 3);
    ps->Add(columns);
    panel->SetSizer(ps);

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_start = new wxButton(this, ID_BUTTON3, _("Start Conversion"), wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, "ID_BUTTON3");
    m_cancel = new wxButton(this, ID_BUTTON4, _("Cancel"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                            "ID_BUTTON4");
    buttons->Add(m_start, 0, wxALL, 5);
    buttons->Add(m_cancel, 0, wxALL, 5);
    top->Add(buttons, 0, wxALIGN_RIGHT);
    SetSizerAndFit(top);

    // Feed and speed limits come from the machine's parameters, read once while the dialog is
    // built. The three Z fields accept negative values as well, since a depth below the workpiece
    // zero is negative.
    const double maxFeed = MaxImportFeed();
    double minS = 0, maxS = 0;
    SpindleRange(minS, maxS);
    for (myTextCtrl* f : {m_zDepth, m_materialTop, m_safeZ})
        SetFloatValidator(f, -Big, Big, nullptr);
    SetFloatValidator(m_spindle, minS, maxS, nullptr);
    SetFloatValidator(m_xyFeed, 1, maxFeed, nullptr);
    SetFloatValidator(m_zFeed, 1, maxFeed, nullptr);

    m_pens->Bind(wxEVT_LIST_ITEM_SELECTED, &HPGL_Import::OnPenSelected, this);
    m_pens->Bind(wxEVT_LIST_ITEM_DESELECTED, &HPGL_Import::OnPenDeselected, this);
    m_pens->Bind(wxEVT_LIST_ITEM_RIGHT_CLICK, &HPGL_Import::OnPenRightClick, this);
    // Both boxes alter the scale of the drawing, so a click goes straight to UpdateExtents and the
    // shown extents follow.
    m_corel->Bind(wxEVT_CHECKBOX, &HPGL_Import::UpdateExtents, this);
    m_metric->Bind(wxEVT_CHECKBOX, &HPGL_Import::UpdateExtents, this);
    m_selectTool->Bind(wxEVT_BUTTON, &HPGL_Import::OnSelectTool, this);
    m_reset->Bind(wxEVT_BUTTON, &HPGL_Import::OnResetDefaults, this);
    // Start and Cancel have ids of their own rather than wxID_OK and wxID_CANCEL, so wxDialog does
    // not end the modal run for them; their handlers do it.
    m_start->Bind(wxEVT_BUTTON, &HPGL_Import::OnStartConversion, this);
    m_cancel->Bind(wxEVT_BUTTON, &HPGL_Import::OnCancel, this);

    SetTitle(wxString::Format(_("%s HPGL Import"), Constants::AppName()));
    Centre(wxBOTH);
}

// Must run before the dialog is shown, and its order matters: SetDefaults reads `m_file`,
// LoadConfig walks the rows of the pen list and overrides the defaults, and UpdateExtents needs
// the final state of the check boxes. It is called by hand because setting a check box from code
// sends no event. The parser is kept as a pointer and not owned; a null `file` means the common
// settings file.
void HPGL_Import::Init(HPGL_Parser* parser, ParaFile* file)
{
    m_parser = parser;
    m_file = file ? file : &GuiSettingsFile;
    m_pens->SetParser(parser);
    SetDefaults();
    LoadConfig(m_file);
    wxCommandEvent none;
    UpdateExtents(none);
}

namespace {

// The first values of the dialog, fitted to the machine: the speed inside
// the spindle's range (the machine's default speed when 10000 lies outside
// it), and safe height, top of material and depth inside the Z travel as
// the current work offset places it.  On a machine whose tool cuts as soon
// as it is on (beam, torch, jet) the head stays at the cutting height, as
// the DXF import keeps it: the DXF import's safe height and top of material
// from `file`, and as the depth that height when its laser mode holds the
// heights (else its depth).
struct FirstValues {
    double speed = 10000, safeZ = 10, top = 0, depth = -1;
};

// Works in three steps: spindle speed, heights of a cutting machine, then the limits of the Z
// travel. Each step is skipped when the machine data gives no usable range, so without a Z axis
// the heights are returned unfitted.
FirstValues FitFirstValues(ParaFile* file)
{
    FirstValues v;
    const GeneralParams& gp = GetGeneralParams();
    // The test for a real range also keeps std::clamp valid, which needs its lower limit not above
    // its upper one. With a range of 1000 to 8000 and a default speed of 9000, the 10000 lies
    // outside and the result is 8000.
    if (gp.MaxS > gp.MinS && (v.speed < gp.MinS || v.speed > gp.MaxS))
        v.speed = std::clamp(gp.DefaultRPM, gp.MinS, gp.MaxS);
    // Without a settings file there are no DXF heights to take over, and the machine is then
    // treated like a milling machine.
    const bool cutter = gp.ToolCutsWhenOn() && file;
    if (cutter) {
        DxfImportSettings dxf;
        ReadDxfImportSettings(dxf, *file);
        v.safeZ = dxf.safeZ;
        v.top = dxf.materialTop;
        v.depth = dxf.laser != 0 ? dxf.safeZ : dxf.zDepth;
    }
    const int z = GetAxisConfig().AxisOfLetter('Z');
    if (z < 0 || z >= NumAxes)
        return v;
    const AxisParams& a = GetMachineParams().Axis[z];
    // An empty or reversed travel, where minimum is not below maximum, cannot serve as clamp
    // limits, so the values stay as they are.
    if (!(a.MinPosition < a.MaxPosition))
        return v;
    // With no machine state or no active transformation the offset stays 0 and the limits are the
    // plain machine positions.
    double offset = 0;
    if (const MachineState* state = GetCurrentState(); state && state->GetActiveTransformation())
        offset = state->GetActiveTransformation()->GetTotalOffset()[z];
    // The fields hold workpiece coordinates, so the offset is subtracted from the machine limits.
    // A travel of -80 to 0 with an offset of -5 gives -75 to 5: the safe height drops from 10 to
    // 5, while top 0 and depth -1 stay.
    const double lo = a.MinPosition - offset, hi = a.MaxPosition - offset;
    v.safeZ = std::clamp(v.safeZ, lo, hi);
    // The order keeps depth <= top <= safe height: each clamp uses the result before it as its
    // upper limit. With an upper travel limit of -3, all three become -3.
    v.top = std::clamp(v.top, lo, v.safeZ);
    // On a cutting machine the depth may reach the safe height instead of the top. With safe
    // height 1.5, top 0 and DXF laser mode on, the depth stays 1.5; a limit at the top would pull
    // the head down to 0.
    v.depth = std::clamp(v.depth, lo, cutter ? v.safeZ : v.top);
    return v;
}

} // namespace

void HPGL_Import::SetDefaults()
{
    // Fitted anew on each call, so a reset takes the work offset that is active at that moment.
    const FirstValues first = FitFirstValues(m_file);
    for (wxRadioBox* r : {m_zChoice, m_feedChoice, m_toolChoice, m_offset})
        r->SetSelection(1);
    for (wxCheckBox* c : {m_corel, m_save, m_cv, m_lineNumbers})
        c->SetValue(true);
    m_metric->SetValue(HpglMetricUnitsDefault);
    // A default-built record supplies the usual values for comparison. A value the fitting left
    // alone is still exactly equal and gets its familiar text such as "-1.0"; a changed one is
    // written with the digits it needs.
    const FirstValues plain;
    auto text = [](double v, double usual, const char* usualText) {
        return v == usual ? wxString(usualText) : FormatFixed(v, 9, true);
    };
    m_zDepth->SetValue(text(first.depth, plain.depth, "-1.0"));
    m_spindle->SetValue(text(first.speed, plain.speed, "10000"));
    m_xyFeed->SetValue("500.0");
    m_tool->SetValue("1");
    m_zFeed->SetValue("500.0");
    m_materialTop->SetValue(text(first.top, plain.top, "0.0"));
    m_safeZ->SetValue(text(first.safeZ, plain.safeZ, "10.0"));
}

void HPGL_Import::UpdateExtents(wxCommandEvent&)
{
    if (!m_parser)
        return;
    // With "Import from Corel Draw" the plot's own scaling is left out.
    m_parser->SetCorel(m_corel->GetValue());
    // The factors are read only after SetCorel, which decides whether the plot's own scaling
    // counts.
    const HPGL_Parser& p = *m_parser;
    // The reader maps the user units of SC onto plotter units; the extents
    // take the plotter unit's size as the writer does.
    double fx = p.scaleX, fy = p.scaleY;
    // 1.016 is 0.0254 / 0.025, the ratio of the imperial to the metric plotter unit. With a factor
    // of 0.025, X from 0 to 4000 gives 100 mm with the box ticked and 101.6 mm without.
    if (!m_metric->GetValue()) {
        fx *= 1.016;
        fy *= 1.016;
    }
    // Same order as `m_extent`: four limits, then width and height. The sizes are differences of
    // the unscaled limits, multiplied once.
    const double v[6] = {p.minX * fx, p.maxX * fx, p.minY * fy, p.maxY * fy, (p.maxX - p.minX) * fx,
                         (p.maxY - p.minY) * fy};
    for (int i = 0; i < 6; ++i)
        m_extent[i]->ChangeValue(Num(v[i]));
}

// Snapshot of the controls at the time of the call, used for the pen check and as the tool
// fallback in LoadConfig. The selections are passed on as item indices, so the order of the radio
// items is part of their meaning.
HpglGlobals HPGL_Import::Globals()
{
    HpglGlobals g;
    g.zSelection = m_zChoice->GetSelection();
    g.feedSelection = m_feedChoice->GetSelection();
    g.toolSelection = m_toolChoice->GetSelection();
    g.zDepth = FloatFieldValue(m_zDepth);
    g.xyFeed = FloatFieldValue(m_xyFeed);
    g.zFeed = FloatFieldValue(m_zFeed);
    g.spindleSpeed = FloatFieldValue(m_spindle);
    g.tool = ParseInt(m_tool->GetValue());
    return g;
}

// Checks the pens in the order of the table, taking each pen number from column 0. Without a
// parser there is nothing to check and the result is true.
bool HPGL_Import::CheckPens(wxString& messages)
{
    if (!m_parser)
        return true;
    std::vector<int> rows;
    for (int r = 0; r < m_pens->GetItemCount(); ++r)
        rows.push_back(ParseInt(m_pens->GetItemText(r, 0)));
    return CheckHpglPens(*m_parser, rows, Globals(), messages);
}

bool HPGL_Import::NeedsPenCheck() { return HpglNeedsPenCheck(Globals()); }

// False means that nothing was stored, either because the operator unticked saving or because the
// file could not be written; only the first case is logged here.
bool HPGL_Import::SaveConfig(ParaFile* file)
{
    if (!m_save->GetValue()) {
        wxLogMessage("HPGL_Import::Config not saved");
        return false;
    }
    // Held until the method returns, so the values and the final Write form one unit.
    auto lock = file->Lock();
    file->WriteInt("HPGL_ZSel", m_zChoice->GetSelection());
    file->WriteInt("HPGL_FeedSel", m_feedChoice->GetSelection());
    file->WriteInt("HPGL_ToolSel", m_toolChoice->GetSelection());
    file->WriteInt("HPGL_OffsetSel", m_offset->GetSelection());
    file->WriteInt("HPGL_Corel", m_corel->GetValue() ? 1 : 0);
    file->WriteInt("HPGL_metric", m_metric->GetValue() ? 1 : 0);
    file->WriteInt("HPGL_withln", m_lineNumbers->GetValue() ? 1 : 0);
    file->WriteInt("HPGL_constVel", m_cv->GetValue() ? 1 : 0);
    file->WriteDouble("HPGL_ZTiefe", FloatFieldValue(m_zDepth));
    file->WriteDouble("HPGL_ZFeed", FloatFieldValue(m_zFeed));
    file->WriteDouble("HPGL_SpindelSpeed", FloatFieldValue(m_spindle));
    file->WriteDouble("HPGL_Feedrate", FloatFieldValue(m_xyFeed));
    file->WriteInt("HPGL_Tool", ParseInt(m_tool->GetValue()));
    file->WriteDouble("HPGL_TopMat", FloatFieldValue(m_materialTop));
    file->WriteDouble("HPGL_ZG0", FloatFieldValue(m_safeZ));
    // Pen entries are stored under the pen number, not the row, so a pen finds its values again in
    // another plot. Only pens in the table are written, and a row whose number the parser does not
    // know is skipped.
    for (int r = 0; r < m_pens->GetItemCount(); ++r) {
        const int number = ParseInt(m_pens->GetItemText(r, 0));
        const int index = m_parser ? m_parser->FindPen(number) : -1;
        if (index < 0)
            continue;
        // from the pen record: the table shows the feed without its fraction
        const HPGL_Pen& p = m_parser->pens[static_cast<size_t>(index)];
        file->WriteIndexedDouble("HPGL_Speed", number, p.feed);
        file->WriteIndexedDouble("HPGL_ZFeed", number, p.zFeed);
        file->WriteIndexedDouble("HPGL_ZValue", number, p.zDepth);
        file->WriteIndexedDouble("HPGL_SSpeed", number, p.spindleSpeed);
        file->WriteIndexedInt("HPGL_AssTool", number, p.tool);
        file->WriteIndexedInt("HPGL_PenActive", number, p.active ? 1 : 0);
        file->WriteIndexedDouble("HPGL_VS", number, p.vs);
    }
    if (!file->Write())
        return false;
    wxLogMessage("HPGL_Import::Config saved");
    return true;
}

// A key missing from the file leaves its control untouched, so SetDefaults has to run first. The
// global fields are read before the pens, because a pen without an entry takes over what those
// fields then hold.
void HPGL_Import::LoadConfig(ParaFile* file)
{
    auto lock = file->Lock();
    int i = 0;
    double d = 0;
    const std::pair<const char*, wxRadioBox*> radios[] = {
        {"HPGL_ZSel", m_zChoice}, {"HPGL_FeedSel", m_feedChoice}, {"HPGL_ToolSel", m_toolChoice},
        {"HPGL_OffsetSel", m_offset}};
    for (const auto& [key, box] : radios)
        if (file->ReadInt(key, &i))
            SelectIfValid(box, i);
    // The save box is left out here just as SaveConfig leaves it out, so it starts ticked in each
    // new dialog.
    const std::pair<const char*, wxCheckBox*> checks[] = {
        {"HPGL_Corel", m_corel}, {"HPGL_metric", m_metric}, {"HPGL_withln", m_lineNumbers}, {"HPGL_constVel", m_cv}};
    for (const auto& [key, box] : checks)
        if (file->ReadInt(key, &i))
            box->SetValue(i != 0);
    const std::pair<const char*, myTextCtrl*> fields[] = {
        {"HPGL_ZTiefe", m_zDepth},  {"HPGL_ZFeed", m_zFeed},       {"HPGL_SpindelSpeed", m_spindle},
        {"HPGL_Feedrate", m_xyFeed}, {"HPGL_TopMat", m_materialTop}, {"HPGL_ZG0", m_safeZ}};
    for (const auto& [key, field] : fields)
        if (file->ReadDouble(key, &d))
            field->SetValue(Num(d));
    if (file->ReadInt("HPGL_Tool", &i))
        m_tool->SetValue(IntToString(i));
    if (m_parser) {
        // Taken after the stored global tool has been put into its field, so pens without a tool
        // entry receive that one.
        const HpglGlobals g = Globals();
        for (int r = 0; r < m_pens->GetItemCount(); ++r) {
            const int number = ParseInt(m_pens->GetItemText(r, 0));
            const int index = m_parser->FindPen(number);
            if (index < 0)
                continue;
            HPGL_Pen& p = m_parser->pens[static_cast<size_t>(index)];
            // Each value falls back by itself: a pen with a stored depth but no stored feed keeps
            // its depth and takes the global feed. A pen without an active entry counts as active.
            p.zDepth = file->ReadIndexedDouble("HPGL_ZValue", number, &d) ? d : ParseDouble(m_zDepth->GetValue());
            p.feed = file->ReadIndexedDouble("HPGL_Speed", number, &d) ? d : ParseDouble(m_xyFeed->GetValue());
            p.spindleSpeed =
                file->ReadIndexedDouble("HPGL_SSpeed", number, &d) ? d : ParseDouble(m_spindle->GetValue());
            p.zFeed = file->ReadIndexedDouble("HPGL_ZFeed", number, &d) ? d : ParseDouble(m_zFeed->GetValue());
            p.tool = file->ReadIndexedInt("HPGL_AssTool", number, &i) ? i : g.tool;
            p.active = file->ReadIndexedInt("HPGL_PenActive", number, &i) ? i != 0 : true;
            p.vs = file->ReadIndexedDouble("HPGL_VS", number, &d) ? d : 0;
        }
    }
    // The records were changed behind the table's back, so it is rebuilt to show them.
    m_pens->RebuildList();
}

// Carries only the output options. Depths, feeds and tools are not in it; the pens' values stay in
// the parser's records.
HpglImportChoice HPGL_Import::Choice()
{
    HpglImportChoice c;
    c.offsetSelection = m_offset->GetSelection();
    c.corel = m_corel->GetValue();
    c.metric = m_metric->GetValue();
    c.lineNumbers = m_lineNumbers->GetValue();
    // The safe height travels as text, already formatted, unlike the other options.
    c.safeZ = Num(FloatFieldValue(m_safeZ));
    c.constantVelocity = m_cv->GetValue();
    return c;
}

// The selected row is kept in the list control itself; -1 stands for no selection, which the
// deselect handler restores.
void HPGL_Import::OnPenSelected(wxListEvent& event) { m_pens->m_selectedRow = static_cast<int>(event.GetIndex()); }
void HPGL_Import::OnPenDeselected(wxListEvent&) { m_pens->m_selectedRow = -1; }
void HPGL_Import::OnPenRightClick(wxListEvent&) { EditSelectedPen(); }

int HPGL_Import::RunPenDialog(StiftDialog& dialog) { return dialog.ShowModal(); }

// Returns -1 both when the operator cancels and when OK is pressed with no tool selected. The
// place that GetSelectedTool also delivers is not needed here.
int HPGL_Import::PickTool()
{
    SelectToolDialog pick(this, -1);
    int number = -1, place = 0;
    if (pick.ShowModal() == wxID_OK && pick.list && pick.list->GetSelectedTool(number, place))
        return number;
    return -1;
}

// Shows the selected pen with the values its current choices give it and leaves open only those
// that are set per pen. Nothing happens without a parser, without a selection or for a number the
// parser does not know.
void HPGL_Import::EditSelectedPen()
{
    int number = 0;
    if (!m_parser || !m_pens->GetSelectedPen(number))
        return;
    const int index = m_parser->FindPen(number);
    if (index < 0)
        return;
    // Editing works on a copy, so a cancelled dialog leaves the parser's record as it was.
    HPGL_Pen pen = m_parser->pens[static_cast<size_t>(index)];
    auto* d = new StiftDialog(this, -1);
    d->m_enabled->SetValue(pen.active);
    // Item 0 shows the pen width and item 1 the global depth, both locked; otherwise the pen's own
    // depth is open for editing. It is shown even when it is 0 or negative, since such depths are
    // ordinary values.
    switch (m_zChoice->GetSelection()) {
    case 0:
        d->m_zDepth->SetValue(Num(pen.pw));
        d->m_zDepth->Disable();
        break;
    case 1:
        d->m_zDepth->SetValue(m_zDepth->GetValue());
        d->m_zDepth->Disable();
        break;
    default:
        d->m_zDepth->SetValue(Num(pen.zDepth));
        break;
    }
    const int feedChoice = m_feedChoice->GetSelection();
    if (feedChoice == 1) {
        d->m_xyFeed->SetValue(m_xyFeed->GetValue());
        d->m_zFeed->SetValue(m_zFeed->GetValue());
    } else {
        // A feed of 0 or less counts as not set and the global text is shown instead: a pen with
        // feed 0 and a global "500.0" shows "500.0".
        d->m_xyFeed->SetValue(pen.feed > 0 ? Num(pen.feed) : m_xyFeed->GetValue());
        d->m_zFeed->SetValue(pen.zFeed > 0 ? Num(pen.zFeed) : m_zFeed->GetValue());
    }
    // Only item 2, the manual feed, can be edited. With item 0 the pen's feeds are visible but
    // locked.
    d->m_xyFeed->Enable(feedChoice == 2);
    d->m_zFeed->Enable(feedChoice == 2);
    // Tool and spindle speed share one choice: both belong to the pen when different pens mean
    // different tools, otherwise both are the locked global values.
    const bool perPen = m_toolChoice->GetSelection() == 0;
    if (perPen) {
        d->m_tool->SetValue(pen.tool >= 1 ? IntToString(pen.tool) : m_tool->GetValue());
        d->m_spindle->SetValue(pen.spindleSpeed > 0 ? Num(pen.spindleSpeed) : m_spindle->GetValue());
    } else {
        d->m_tool->SetValue(m_tool->GetValue());
        d->m_spindle->SetValue(m_spindle->GetValue());
    }
    d->m_tool->Enable(perPen);
    d->m_spindle->Enable(perPen);
    d->m_selectTool->Enable(perPen);
    if (RunPenDialog(*d) == wxID_OK) {
        pen.active = d->m_enabled->GetValue();
        pen.zDepth = FloatFieldValue(d->m_zDepth);
        pen.tool = IntFieldValue(d->m_tool);
        pen.feed = FloatFieldValue(d->m_xyFeed);
        pen.spindleSpeed = FloatFieldValue(d->m_spindle);
        pen.zFeed = FloatFieldValue(d->m_zFeed);
        m_parser->pens[static_cast<size_t>(index)] = pen;
    }
    // The fields must have been read by now, as the dialog goes away here. The table is rebuilt
    // after a cancel too, which is harmless because the records are then unchanged.
    d->Destroy();
    m_pens->RebuildList();
}

void HPGL_Import::OnSelectTool(wxCommandEvent&)
{
    // -1 means nothing was picked and the old number stays.
    const int tool = PickTool();
    if (tool >= 0)
        m_tool->SetValue(IntToString(tool));
}

void HPGL_Import::OnResetDefaults(wxCommandEvent&) { SetDefaults(); }

void HPGL_Import::OnStartConversion(wxCommandEvent&)
{
    wxString messages;
    // The pen check runs on every start, but its messages are shown only when the current choices
    // call for it. They inform the operator and do not hold back the conversion.
    if (!CheckPens(messages) && NeedsPenCheck())
        ShowMessageBox(messages, _("Import Error"), wxOK | wxCENTRE);
    m_pens->RebuildList();
    EndModal(wxID_OK);
}

void HPGL_Import::OnCancel(wxCommandEvent&) { EndModal(wxID_CANCEL); }

// --- the importer's dialog interface ----------------------------------------------

HpglImportWindows::~HpglImportWindows()
{
    // The last dialog is still alive here, because Show does not destroy it when its modal run
    // ends.
    if (m_dialog)
        m_dialog->Destroy();
}

bool HpglImportWindows::Show(HPGL_Parser& parser, HpglImportChoice& choice)
{
    // A dialog left from an earlier import is removed first. Destroy is used instead of delete
    // because wxWidgets may still have events pending for a top-level window.
    if (m_dialog)
        m_dialog->Destroy();
    m_dialog = new HPGL_Import(m_parent, -1);
    // The dialog keeps this parser's address and SaveConfig looks up the pens through it, so the
    // parser has to outlive Show until the settings have been saved.
    m_dialog->Init(&parser, m_file);
    const bool ok = m_dialog->ShowModal() == wxID_OK;
    // After a cancel `choice` keeps what the caller put in.
    if (ok)
        choice = m_dialog->Choice();
    return ok;
}

void HpglImportWindows::SaveConfig()
{
    // Does nothing before the first Show. The values are read from the hidden dialog's controls
    // and go into the file that Init settled on, which is the common settings file when none was
    // given.
    if (m_dialog)
        m_dialog->SaveConfig(m_dialog->m_file);
}
