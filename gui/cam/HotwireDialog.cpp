/*
 * Builds the hot-wire cutting dialog, reads contours for an east and a west side from dxf or dat
 * files, previews them and, on OK, writes a program for the axes X, Y, U and V. An open button
 * puts the chosen path into the side's label, ReadContour reads that path into m_read, and
 * ShowContours rebuilds the layers of m_contours that the pane paints. The job is taken from
 * m_read and the text fields; m_contours serves the preview alone. OK leads to
 * TransferDataFromWindow, which has ReadJob check the input, then checks the moves against the
 * axis travel before it writes the file. Index 0 is east and 1 is west throughout.
 */
#include "gui/cam/HotwireDialog.h"

#include "cam/camfile.h"
#include "cam/dxfparser.h"
#include "cam/postprocessor.h"
#include "config/formatting.h"
#include "config/messages.h"
#include "gui/cam/LayerDialog.h"
#include "gui/widgets/mytextctrl.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif
#include <cmath>

namespace {
const long ID_NOTEBOOK1 = wxNewId();
const long ID_PANEL2 = wxNewId();
const long ID_PANEL3 = wxNewId();
const long ID_PANEL4 = wxNewId();
const long ID_RADIOBOX1 = wxNewId();
const long ID_RADIOBOX2 = wxNewId();
const long ID_BUTTON1 = wxNewId();
const long ID_BUTTON2 = wxNewId();
const long ID_CHECKBOX1 = wxNewId();
const long ID_CHECKBOX2 = wxNewId();

wxString Name(const char* base, int n) { return wxString::Format("%s%d", base, n); }

// A function, not a constant: a constant at this level would be translated during static
// initialisation, before main runs.
wxString Caption() { return _("Hotwire cutting cam"); }
wxString SideTitle(int side) { return side == 0 ? _("East side") : _("West side"); }
// The labels of a side's fields, in the order of m_side.
wxString SideLabel(int i)
{
    const wxString labels[4] = {_("Scale:"), _("Offset Z:"), _("Offset X:"), _("Rotation:")};
    return labels[i];
}
// The labels of the workpiece fields, in the order of m_workpiece.
wxString WorkLabel(int i)
{
    const wxString labels[3] = {_("Offset from East side:"), _("Offset from North side:"), _("Workpiece length:")};
    return labels[i];
}

// The number of a field, `empty` for an empty one; false when it holds
// something else.
bool FieldValue(const wxTextCtrl* field, double empty, double& v)
{
    // Surrounding blanks are dropped first, so a field holding just spaces counts as empty and
    // gives the default.
    wxString text = field->GetValue();
    text.Trim(true).Trim(false);
    if (text.empty()) {
        v = empty;
        return true;
    }
    // The finite test rejects text that parses to infinity or NaN. In that case v has already been
    // written, so callers must go by the return value.
    return TryParseDouble(text, &v) && std::isfinite(v);
}
} // namespace

// Position and size are accepted but not used. The handlers are bound at the end, once the
// controls and the pane exist.
HotwireDialog::HotwireDialog(wxWindow* parent, wxWindowID id, const wxPoint&, const wxSize&)
    : m_contours(std::make_unique<PostProcessor>())
{
    view = DrawPaneView();
    view.selectedLayer = view.selectedSegment = -1; // nothing highlighted
    ResetView();
    Create(parent, id, Caption(), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    SetClientSize(800, 500);
    auto* grid = new wxFlexGridSizer(3, 0, 0);
    m_notebook = new wxNotebook(this, ID_NOTEBOOK1, wxDefaultPosition, wxDefaultSize, 0, "ID_NOTEBOOK1");

    // --- "Files" ---
    auto* files = new wxPanel(m_notebook, ID_PANEL2, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL2");
    auto* fs = new wxBoxSizer(wxVERTICAL);
    auto* east = new wxStaticBoxSizer(wxVERTICAL, files, _("East side"));
    // The order matters: OnEastOpenFile takes selection 1 as dat and the other as dxf.
    const wxString eastTypes[] = {_("dxf"), _("dat")};
    m_eastType = new wxRadioBox(east->GetStaticBox(), ID_RADIOBOX1, _("File type"), wxDefaultPosition, wxDefaultSize,
                                2, eastTypes, 1, wxRA_SPECIFY_COLS, wxDefaultValidator, "ID_RADIOBOX1");
    m_eastOpen = new wxButton(east->GetStaticBox(), ID_BUTTON1, _("Open file"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "ID_BUTTON1");
    m_eastFile = new wxStaticText(east->GetStaticBox(), wxNewId(), _("filename"), wxDefaultPosition, wxDefaultSize, 0,
                                  "ID_STATICTEXT1");
    // The label is more than display: after a file is chosen it holds the path that ReadContour
    // opens.
    m_eastFile->Disable();
    east->Add(m_eastType, 0, wxALL, 3);
    east->Add(m_eastOpen, 0, wxALL, 3);
    east->Add(m_eastFile, 0, wxALL | wxEXPAND, 3);
    fs->Add(east, 0, wxALL | wxEXPAND, 3);
    auto* west = new wxStaticBoxSizer(wxVERTICAL, files, _("West side"));
    // "none" comes first, so the indices are one higher than on the east side: 0 none, 1 dxf, 2
    // dat. WestContours, ReadJob and the west handlers compare with these numbers.
    const wxString westTypes[] = {_("none"), _("dxf"), _("dat")};
    m_westType = new wxRadioBox(west->GetStaticBox(), ID_RADIOBOX2, _("File type"), wxDefaultPosition, wxDefaultSize,
                                3, westTypes, 1, wxRA_SPECIFY_COLS, wxDefaultValidator, "ID_RADIOBOX2");
    m_westType->SetToolTip(_("If \"none\" is selected, the same file as for East side was used for West side."));
    m_westOpen = new wxButton(west->GetStaticBox(), ID_BUTTON2, _("Open file"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "ID_BUTTON2");
    // Matches the initial selection "none"; OnWestFileType enables the button once a file type is
    // chosen.
    m_westOpen->Disable();
    m_westFile = new wxStaticText(west->GetStaticBox(), wxNewId(), _("filename"), wxDefaultPosition, wxDefaultSize, 0,
                                  "ID_STATICTEXT2");
    m_westFile->Disable();
    west->Add(m_westType, 0, wxALL, 3);
    west->Add(m_westOpen, 0, wxALL, 3);
    west->Add(m_westFile, 0, wxALL | wxEXPAND, 3);
    fs->Add(west, 0, wxALL | wxEXPAND, 3);
    files->SetSizer(fs);

    // --- "Setting sides" ---
    auto* sides = new wxPanel(m_notebook, ID_PANEL3, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL3");
    auto* ss = new wxBoxSizer(wxVERTICAL);
    for (int side = 0; side < 2; ++side) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, sides, SideTitle(side));
        wxWindow* b = box->GetStaticBox();
        auto* g = new wxFlexGridSizer(2, 0, 0);
        for (int i = 0; i < 4; ++i) {
            // Both sides share the flat array m_side, four fields each. West "Offset X" is side 1,
            // i 2, so n = 6: its field is named ID_TEXTCTRL7 and its label ID_STATICTEXT9. The
            // workpiece page carries on with text controls from 9 and labels from 11.
            const int n = side * 4 + i;
            g->Add(new wxStaticText(b, wxNewId(), SideLabel(i), wxDefaultPosition, wxDefaultSize, 0,
                                    Name("ID_STATICTEXT", n + 3)),
                   0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
            m_side[n] = new myTextCtrl(b, wxNewId(), wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                       wxDefaultValidator, Name("ID_TEXTCTRL", n + 1));
            g->Add(m_side[n], 0, wxALL, 3);
        }
        // Fills the label column, so that the check box lands under the text fields.
        g->AddSpacer(0);
        wxCheckBox* hide = new wxCheckBox(b, side == 0 ? ID_CHECKBOX1 : ID_CHECKBOX2,
                                          side == 0 ? _("Hide east side") : _("Hide west side"), wxDefaultPosition,
                                          wxDefaultSize, 0, wxDefaultValidator, Name("ID_CHECKBOX", side + 1));
        (side == 0 ? m_hideEast : m_hideWest) = hide;
        g->Add(hide, 0, wxALL, 3);
        box->Add(g);
        ss->Add(box, 0, wxALL | wxEXPAND, 3);
    }
    sides->SetSizer(ss);

    // --- "Workpiece" ---
    auto* work = new wxPanel(m_notebook, ID_PANEL4, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL4");
    auto* wg = new wxFlexGridSizer(2, 0, 0);
    for (int i = 0; i < 3; ++i) {
        wg->Add(new wxStaticText(work, wxNewId(), WorkLabel(i), wxDefaultPosition, wxDefaultSize, 0,
                                 Name("ID_STATICTEXT", i + 11)),
                0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
        m_workpiece[i] = new wxTextCtrl(work, wxNewId(), wxString(), wxDefaultPosition, wxDefaultSize, 0,
                                        wxDefaultValidator, Name("ID_TEXTCTRL", i + 9));
        wg->Add(m_workpiece[i], 0, wxALL, 3);
    }
    m_workpiece[1]->SetToolTip(_("The offset from the origin of the machine, the north side."));
    m_workpiece[2]->SetToolTip(_("Length beween east side and west side. The length of the finished workpiece."));
    work->SetSizer(wg);

    m_notebook->AddPage(files, _("Files"), true);
    m_notebook->AddPage(sides, _("Setting sides"), false);
    m_notebook->AddPage(work, _("Workpiece"), false);
#ifdef __WXGTK__
    // The notebook is as wide as its tabs, which wx does not count: the
    // third page hid behind GTK's scroll arrows.  Without them GTK's own
    // request holds every tab.
    gtk_notebook_set_scrollable(GTK_NOTEBOOK(m_notebook->GetHandle()), FALSE);
    gint tabsWidth = 0;
    gtk_widget_get_preferred_width(m_notebook->GetHandle(), &tabsWidth, nullptr);
    // Takes the wider of the pages' and the tabs' request; -1 leaves the height to the sizer.
    m_notebook->SetMinSize(wxSize(std::max(m_notebook->GetBestSize().x, int(tabsWidth)), -1));
#endif

    grid->Add(m_notebook, 0, wxALL | wxEXPAND, 3);
    m_pane = new BasicDrawPanel(this, this);
    m_pane->SetMinSize(wxSize(600, 400));
    grid->Add(m_pane, 1, wxALL | wxEXPAND, 3);
    // The grid has three columns. This spacer ends the first row and keeps it at least 400 high;
    // the one after the buttons keeps the pane's column at least 600 wide.
    grid->Add(10, 400);
    grid->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxALIGN_RIGHT, 3);
    grid->Add(600, 10);
    SetSizer(grid);
    grid->SetSizeHints(this);

    // The east type box has no handler: its selection is read when the east file is opened. The
    // west type box needs one, because changing it discards the west file.
    m_eastOpen->Bind(wxEVT_BUTTON, &HotwireDialog::OnEastOpenFile, this);
    m_westType->Bind(wxEVT_RADIOBOX, &HotwireDialog::OnWestFileType, this);
    m_westOpen->Bind(wxEVT_BUTTON, &HotwireDialog::OnWestOpenFile, this);
    for (wxCheckBox* hide : {m_hideEast, m_hideWest})
        hide->Bind(wxEVT_CHECKBOX, &HotwireDialog::OnHideSide, this);
}

// Defined here, where PostProcessor is a complete type, as deleting the object held by m_contours
// requires.
HotwireDialog::~HotwireDialog() = default;

void HotwireDialog::DrawSegments(wxDC& dc) { DrawPostProcessor(dc, m_contours.get(), view); }

void HotwireDialog::ResetView()
{
    view.Reset();
    // The constructor calls this before it creates the pane, hence the test of m_pane. Before the
    // first drawing there is nothing to repaint either.
    if (view.drawnOnce && m_pane)
        m_pane->PaintNow();
}

// The path comes from the side's label, so that must be set before the call. `side` must be
// exactly "East" or "West"; other text reads nothing and returns 0, though m_lastRead still
// records it.
int HotwireDialog::ReadDxfContour(const wxString& side)
{
    m_lastRead = side + " dxf";
    return ReadContour(side == "East" ? 0 : side == "West" ? 1 : -1, false);
}

int HotwireDialog::ReadDatContour(const wxString& side)
{
    m_lastRead = side + " dat";
    return ReadContour(side == "East" ? 0 : side == "West" ? 1 : -1, true);
}

// Returns the number of contours now held for the side, 0 after a failure.
int HotwireDialog::ReadContour(int side, bool dat)
{
    if (side < 0)
        return 0;
    SideContours& read = m_read[side];
    // Emptied before reading, so a failed read leaves the side without contours instead of keeping
    // those of the previous file.
    read = SideContours();
    const wxString path = (side == 0 ? m_eastFile : m_westFile)->GetLabel();
    std::vector<HotwireContour> contours;
    wxString error, notices;
    bool ok = false;
    if (dat) {
        // A dat file yields one contour, a dxf file can yield several; both end up in the same
        // vector.
        HotwireContour c;
        ok = ReadHotwireDat(path, c, &error);
        if (ok)
            contours.push_back(std::move(c));
    } else {
        ok = ReadHotwireDxf(path, HotwireChordTolerance(GetGeneralParams().TrajectTol), contours, &error, &notices);
    }
    if (ok) {
        // File name and contours are set together, so read.file names a file that was read
        // successfully.
        read.file = path;
        read.contours = std::move(contours);
    }
    // Redrawn before the modal message boxes, so the pane behind them already matches m_read.
    ShowContours();
    if (!ok)
        ShowMessageBox(wxString::Format(_("The file %s could not be read:\n%s"), path, error), Caption(),
                       wxOK | wxICON_ERROR);
    else if (!notices.empty())
        // What the drawing loses in the import (entities left out), as the
        // DXF import says it.
        ShowMessageBox(notices, Caption(), wxOK | wxICON_INFORMATION);
    return static_cast<int>(read.contours.size());
}

// With the type "none" the west side is the east side's vector itself, not a copy. A change to the
// east contours therefore changes both sides.
const std::vector<HotwireContour>& HotwireDialog::WestContours() const
{
    return m_westType->GetSelection() == 0 ? m_read[0].contours : m_read[1].contours;
}

// Rebuilds both layers from m_read, even if one side changed, since the west side may show the
// east contours. Call it after each change to m_read, the west type or the hide boxes.
void HotwireDialog::ShowContours()
{
    m_contours->PPClear();
    const std::vector<HotwireContour>* sides[2] = {&m_read[0].contours, &WestContours()};
    const bool hidden[2] = {m_hideEast->GetValue(), m_hideWest->GetValue()};
    const char* names[2] = {"East", "West"};
    for (int side = 0; side < 2; ++side) {
        if (sides[side]->empty())
            continue;
        // A side without contours gets no layer, so the index is looked up only after the layer
        // has been added. Hiding switches off the layer in the preview; ReadJob does not look at
        // the hide boxes, so a hidden side is still cut.
        AddHotwireLayer(*m_contours, names[side], *sides[side]);
        m_contours->layers[m_contours->GetLayerIndex(names[side])].settings.enabled = !hidden[side];
    }
    m_pane->Refresh();
}

// Returns an empty string on cancel and then keeps m_lastDir; otherwise the next selection, for
// either side, starts in the folder chosen here.
wxString HotwireDialog::ChooseFile(const wxString& wildcard)
{
    wxFileDialog dlg(this, _("Select file"), m_lastDir, wxString(), wildcard, wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK)
        return wxString();
    m_lastDir = dlg.GetDirectory();
    return dlg.GetPath();
}

void HotwireDialog::OnEastOpenFile(wxCommandEvent&)
{
    // The old file is dropped before the selection, so cancelling leaves the east side empty, and
    // ShowContours must then remove it from the pane.
    m_eastFile->SetLabel(wxString());
    m_read[0] = SideContours();
    const bool dat = m_eastType->GetSelection() == 1;
    const wxString path = ChooseFile(dat ? "*.dat" : "*.dxf");
    if (path.empty()) {
        ShowContours();
        return;
    }
    m_eastFile->SetLabel(path);
    if (dat)
        ReadDatContour("East");
    else
        ReadDxfContour("East");
}

void HotwireDialog::OnWestOpenFile(wxCommandEvent&)
{
    m_contours->PPClear();
    m_westFile->SetLabel(wxString());
    m_read[1] = SideContours();
    const int type = m_westType->GetSelection();
    const wxString path = type == 0 ? wxString() : ChooseFile(type == 2 ? "*.dat" : "*.dxf");
    if (path.empty()) {
        ShowContours();
        return;
    }
    // Must precede the read, which takes the path from this label.
    m_westFile->SetLabel(path);
    if (type == 2)
        ReadDatContour("West");
    else
        ReadDxfContour("West");
}

void HotwireDialog::OnWestFileType(wxCommandEvent&)
{
    m_westOpen->Enable(m_westType->GetSelection() != 0);
    // The file read so far belonged to the previous type, so it is forgotten. After a switch to
    // "none" the redraw shows the east contours for the west side as well.
    m_westFile->SetLabel(wxString());
    m_read[1] = SideContours();
    ShowContours();
}

void HotwireDialog::OnHideSide(wxCommandEvent&) { ShowContours(); }

// Fills the job and gathers every problem found, so that the operator sees them in one message. On
// false the job may be partly filled and must not be used.
bool HotwireDialog::ReadJob(HotwireJob& job, wxString& problems) const
{
    problems.clear();
    const auto bad = [&problems](const wxString& field, const wxString& rule) {
        problems += "\n" + field + " " + rule;
    };
    const GeneralParams& gp = GetGeneralParams();
    const wxString number = _("(a number)");
    for (int side = 0; side < 2; ++side) {
        HotwirePlacement& p = side == 0 ? job.eastPlacement : job.westPlacement;
        myTextCtrl* const* f = m_side + side * 4;
        const auto name = [side](int i) { return SideTitle(side) + ", " + SideLabel(i); };
        // An empty scale means 1, the other empty placement fields mean 0. Zero and negative
        // scales are refused.
        if (!FieldValue(f[0], 1, p.scale) || p.scale <= 0)
            bad(name(0), _("(a number greater than 0)"));
        if (!FieldValue(f[1], 0, p.offsetZ))
            bad(name(1), number);
        if (!FieldValue(f[2], 0, p.offsetX))
            bad(name(2), number);
        if (!FieldValue(f[3], 0, p.rotation))
            bad(name(3), number);
    }
    HotwireWorkpiece& w = job.work;
    w.wireLength = gp.FoamWireLen;
    const wxString wire = FormatFixed(w.wireLength, 3, true);
    // The result is kept because the length check below depends on a valid offset.
    const bool fromEast = FieldValue(m_workpiece[0], 0, w.fromEast) && w.fromEast >= 0 && w.fromEast <= w.wireLength;
    if (!fromEast)
        bad(WorkLabel(0), wxString::Format(_("(0 .. the wire length %s)"), wire));
    if (!FieldValue(m_workpiece[1], 0, w.fromNorth))
        bad(WorkLabel(1), number);
    // An empty length reaches the west tower (from a wrong offset: the whole wire).
    if (!FieldValue(m_workpiece[2], w.wireLength - (fromEast ? w.fromEast : 0), w.length) || w.length <= 0 ||
        (fromEast && w.fromEast + w.length > w.wireLength + 1e-9))
        bad(WorkLabel(2), wxString::Format(_("(greater than 0, at most the wire length %s less the offset from "
                                             "east side)"),
                                           wire));
    job.east = m_read[0].contours;
    job.eastFile = m_read[0].file;
    job.west = WestContours();
    job.westFile = m_westType->GetSelection() == 0 ? wxString() : m_read[1].file;
    // With "none" this is the east vector, which TransferDataFromWindow has already found not
    // empty. The message thus appears when dxf or dat is chosen but no contour was read.
    if (job.west.empty())
        problems += "\n" + SideTitle(1) + ": " + _("no contour read (open a file, or choose the file type none)");
    job.feed = gp.DefaultFeed;
    double minS = 0, maxS = 0;
    SpindleRange(minS, maxS);
    // The heat is the default spindle speed, limited to the spindle range: with a range of 0 to
    // 100, a default of 150 gives 100. std::clamp requires minS not to exceed maxS.
    job.heat = std::clamp(gp.DefaultRPM, minS, maxS);
    // Written as a negation so that NaN is refused too.
    if (!(job.feed > 0))
        problems += "\n" + _("No feed: the general parameters (DefaultFeed) give none.");
    if (problems.empty())
        return true;
    // Each entry begins with a line break, so the heading gets a line of its own.
    problems = _("Please correct these fields:") + problems;
    return false;
}

// wxWidgets calls this when OK is pressed; returning false keeps the dialog open with its input,
// so the operator can correct it and try again.
bool HotwireDialog::TransferDataFromWindow()
{
    // Cleared first and set again only after a successful write, so a non-empty m_ncFile means
    // that this run produced the program.
    m_ncFile.clear();
    if (!wxDialog::TransferDataFromWindow())
        return false;
    if (m_read[0].contours.empty())
        return true; // nothing to cut: closes without a program
    HotwireJob job;
    wxString problems;
    if (!ReadJob(job, problems)) {
        ShowMessageBox(problems, Caption(), wxOK | wxICON_WARNING);
        return false;
    }
    HotwireAxisTravel travel[4];
    const char letters[4] = {'X', 'Y', 'U', 'V'};
    wxString missing;
    for (int k = 0; k < 4; ++k) {
        const int axis = GetAxisConfig().AxisOfLetter(letters[k]);
        if (axis < 0) {
            // Collected over all four letters, so one message names every missing axis.
            missing += wxString::Format(_("The machine has no %c axis.\n"), letters[k]);
            continue;
        }
        const AxisParams& a = GetMachineParams().Axis[axis];
        travel[k] = {letters[k], a.MinPosition, a.MaxPosition};
    }
    // The same moves go to the travel check and to HotwireProgram, so what is written is what was
    // checked.
    const std::vector<HotwireTowers> moves = HotwireMoves(job);
    // travel is completely filled only if no axis is missing, so the check is skipped otherwise.
    const wxString outside = missing.empty() ? HotwireTravelProblem(moves, travel) : wxString();
    if (!missing.empty() || !outside.empty()) {
        ShowMessageBox(missing.empty() ? _("The cut leaves the travel of the machine:") + "\n" + outside
                                       : missing + _("A hot-wire program needs the axes X, Y, U and V."),
                       Caption(), wxOK | wxICON_WARNING);
        return false;
    }
    // The extension is appended, not replaced: "wing.dxf" gives "wing.dxf.nc", and "wing.dat" in
    // the same folder gets a program of its own.
    const wxString path = m_read[0].file + ".nc";
    std::string error;
    if (!WriteFileAtomic(NarrowFileName(path), HotwireProgram(job, moves), true, &error)) {
        ShowMessageBox(wxString::Format(_("The file %s could not be written."), path) + "\n" +
                           wxString::FromUTF8(error),
                       Caption(), wxOK | wxICON_ERROR);
        return false;
    }
    m_ncFile = path;
    return true;
}
