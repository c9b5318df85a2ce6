/*
 * Shows the segments of a post-processor as a list beside a drawing and lets the user switch,
 * duplicate and edit them in place. A click in the list goes through SelectRow, which stores the
 * row in m_list and the layer and segment index in view. The edit handlers then get their segment
 * from SelectedSegment, which checks those indexes anew each time, and change the post-processor's
 * data directly. List and drawing do not follow the data by themselves: a handler that changes
 * what they show must update the row and call PaintNow.
 */
#include "gui/cam/dxfDrawPanel.h"

#include "cam/postprocessor.h"
#include "config/formatting.h"
#include "gui/cam/SegmentListCtrl.h"
#include "gui/widgets/mytextctrl.h"

#include <cmath>
#include <initializer_list>
#include <vector>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dc.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {
const long ID_LISTCTRL1 = wxNewId();
const long ID_CHECKBOX1 = wxNewId();
const long ID_CHECKBOX2 = wxNewId();
const long ID_CHECKBOX3 = wxNewId();
const long ID_CHECKBOX4 = wxNewId();
const long ID_BUTTON1 = wxNewId();
const long ID_BUTTON2 = wxNewId();
const long ID_BUTTON3 = wxNewId();
const long ID_BUTTON4 = wxNewId();
const long ID_TEXTCTRL1 = wxNewId();
const long ID_TEXTCTRL2 = wxNewId();
const long ID_TEXTCTRL3 = wxNewId();
const long ID_STATICTEXT1 = wxNewId();
const long ID_STATICTEXT2 = wxNewId();
const long ID_STATICTEXT3 = wxNewId();

wxString Num(double v) { return FormatFixed(v, 9, true); }
} // namespace

dxfDrawPanel::dxfDrawPanel(wxWindow* parent, PostProcessor* pp, wxWindowID, const wxPoint&, const wxSize&)
    : wxDialog(parent, -1, wxString(), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE), m_pp(pp)
{
    view = DrawPaneView();
    // This first call comes before the pane is created; ResetView tests m_pane for that reason.
    ResetView();
    auto* grid = new wxFlexGridSizer(3, 0, 0);
    grid->AddGrowableCol(1);
    grid->AddGrowableRow(0);

    auto* left = new wxBoxSizer(wxVERTICAL);
    m_list = new SegmentListCtrl(this, pp, ID_LISTCTRL1, wxDefaultPosition,
                                 ConvertDialogToPixels(wxSize(100, 100)), wxLC_REPORT);
    left->Add(m_list, 1, wxALL | wxEXPAND, 3);
    auto* edits = new wxFlexGridSizer(2, 0, 0);
    m_enabled = new wxCheckBox(this, ID_CHECKBOX1, _("Enabled"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ID_CHECKBOX1");
    m_moveToEnd = new wxButton(this, ID_BUTTON1, _("Move to end"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ID_BUTTON1");
    m_moveToFirst = new wxButton(this, ID_BUTTON2, _("Move to first"), wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "ID_BUTTON2");
    m_moveToFirst->Disable(); // no action of its own
    m_ownValues = new wxCheckBox(this, ID_CHECKBOX2, _("Own Values"), wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "ID_CHECKBOX2");
    auto field = [this](long id, const char* name) {
        return new myTextCtrl(this, id, wxString(), wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER,
                              wxDefaultValidator, name);
    };
    m_power = field(ID_TEXTCTRL1, "ID_TEXTCTRL1");
    m_feed = field(ID_TEXTCTRL2, "ID_TEXTCTRL2");
    m_tool = field(ID_TEXTCTRL3, "ID_TEXTCTRL3");
    m_labels[0] = new wxStaticText(this, ID_STATICTEXT1, _("Power"), wxDefaultPosition, wxDefaultSize, 0,
                                   "ID_STATICTEXT1");
    m_labels[1] = new wxStaticText(this, ID_STATICTEXT2, _("Feed"), wxDefaultPosition, wxDefaultSize, 0,
                                   "ID_STATICTEXT2");
    m_labels[2] = new wxStaticText(this, ID_STATICTEXT3, _("Tool"), wxDefaultPosition, wxDefaultSize, 0,
                                   "ID_STATICTEXT3");
    edits->Add(m_enabled, 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    edits->Add(m_moveToEnd, 0, wxALL | wxEXPAND, 3);
    edits->AddSpacer(0);
    edits->Add(m_moveToFirst, 0, wxALL | wxEXPAND, 3);
    edits->Add(m_ownValues, 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
    edits->AddSpacer(0);
    // The order Power, Feed, Tool matches m_labels, so index i pairs each label with its field.
    myTextCtrl* fields[3] = {m_power, m_feed, m_tool};
    for (int i = 0; i < 3; ++i) {
        edits->Add(m_labels[i], 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
        edits->Add(fields[i], 0, wxALL | wxEXPAND, 3);
    }
    left->Add(edits, 0, wxALL, 3);
    m_noRefresh = new wxCheckBox(this, ID_CHECKBOX3, _("deactivate Refresh"), wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "ID_CHECKBOX3");
    m_viewDeleted = new wxCheckBox(this, ID_CHECKBOX4, _("view deleted"), wxDefaultPosition, wxDefaultSize, 0,
                                   wxDefaultValidator, "ID_CHECKBOX4");
    m_resetView = new wxButton(this, ID_BUTTON3, _("Reset Pan/Zoom"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ID_BUTTON3");
    m_optimize = new wxButton(this, ID_BUTTON4, _("Optimize Segments"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "ID_BUTTON4");
    m_optimize->SetToolTip(_("Be carefully on double lines"));
    // The casts give the braced list one common element type; with the different control pointers
    // it could not be deduced.
    for (wxWindow* w : {(wxWindow*)m_noRefresh, (wxWindow*)m_viewDeleted, (wxWindow*)m_resetView,
                        (wxWindow*)m_optimize})
        left->Add(w, 0, wxALL | wxEXPAND, 3);
    grid->Add(left, 1, wxALL | wxEXPAND, 3);

    m_pane = new BasicDrawPane(this, this);
    m_pane->SetMinSize(ConvertDialogToPixels(wxSize(350, 250)));
    grid->Add(m_pane, 1, wxALL | wxEXPAND, 3);
    // This spacer fills the third column of the first row and holds it at least 250 dialog units
    // high. It also pushes the OK button, added next, to the start of the second row.
    grid->Add(1, ConvertDialogToPixels(wxSize(0, 250)).y);
    grid->Add(CreateStdDialogButtonSizer(wxOK), 0, wxALL | wxALIGN_RIGHT, 5);
    SetSizerAndFit(grid);
    // The own-value fields stay off until a segment that has own values is selected or the box is
    // ticked.
    EnableOwnFields(false);

    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, &dxfDrawPanel::OnSegmentSelected, this);
    m_enabled->Bind(wxEVT_CHECKBOX, &dxfDrawPanel::OnEnabled, this);
    m_moveToEnd->Bind(wxEVT_BUTTON, &dxfDrawPanel::OnMoveToEnd, this);
    m_ownValues->Bind(wxEVT_CHECKBOX, &dxfDrawPanel::OnOwnValues, this);
    m_power->Bind(wxEVT_TEXT_ENTER, &dxfDrawPanel::OnPowerEnter, this);
    m_feed->Bind(wxEVT_TEXT_ENTER, &dxfDrawPanel::OnFeedEnter, this);
    m_tool->Bind(wxEVT_TEXT_ENTER, &dxfDrawPanel::OnToolEnter, this);
    m_noRefresh->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { view.liveRefreshOff = m_noRefresh->GetValue(); });
    m_viewDeleted->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        view.viewDeleted = m_viewDeleted->GetValue();
        m_pane->PaintNow();
    });
    m_resetView->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ResetView(); });
    m_optimize->Bind(wxEVT_BUTTON, &dxfDrawPanel::OnOptimizeSegments, this);
}

void dxfDrawPanel::ResetView()
{
    view.Reset();
    if (view.drawnOnce && m_pane)
        m_pane->PaintNow();
}

void dxfDrawPanel::EnableOwnFields(bool on)
{
    // Labels are switched along with their fields, so the whole block looks active or inactive
    // together.
    for (wxWindow* w : {(wxWindow*)m_power, (wxWindow*)m_feed, (wxWindow*)m_tool, (wxWindow*)m_labels[0],
                        (wxWindow*)m_labels[1], (wxWindow*)m_labels[2]})
        w->Enable(on);
}

// The one way for the edit handlers to reach a segment; null means there is nothing to edit. The
// pointer leads into a vector, so it is good only until segments are added or rebuilt and must not
// be kept between events.
PPSegment* dxfDrawPanel::SelectedSegment()
{
    // None while the optimization rebuilds the segments: no edit reaches
    // them then.
    if (!m_pp || m_list->m_selectedRow < 0 || m_optimizing)
        return nullptr;
    const int l = view.selectedLayer, s = view.selectedSegment;
    // The indexes in view were stored at selection time, and the layers may have changed since, so
    // both are checked against the current sizes.
    if (l < 0 || l >= static_cast<int>(m_pp->layers.size()))
        return nullptr;
    auto& segs = m_pp->layers[static_cast<size_t>(l)].segments;
    if (s < 0 || s >= static_cast<int>(segs.size()))
        return nullptr;
    return &segs[static_cast<size_t>(s)];
}

void dxfDrawPanel::SelectRow(int row)
{
    // Must come first: GetSelectedSegment reads the row from the list, and SelectedSegment returns
    // null while it is negative.
    m_list->m_selectedRow = row;
    int l = 0, s = 0;
    if (m_list->GetSelectedSegment(&l, &s)) {
        // SelectedSegment below works from these two values, so they have to be stored before it
        // is called.
        view.selectedLayer = l;
        view.selectedSegment = s;
        if (PPSegment* seg = SelectedSegment()) {
            m_enabled->SetValue(seg->enabled);
            m_ownValues->SetValue(seg->ownValues);
            // The fields are emptied so that no number of the previously selected segment stays
            // visible. OnOwnValues fills them when the box is ticked.
            m_power->ChangeValue(wxString());
            m_feed->ChangeValue(wxString());
            m_tool->ChangeValue(wxString());
            EnableOwnFields(seg->ownValues);
        }
    } else {
        view.selectedLayer = view.selectedSegment = 0;
    }
    m_pane->PaintNow();
}

void dxfDrawPanel::OnSegmentSelected(wxListEvent& event) { SelectRow(static_cast<int>(event.GetIndex())); }

void dxfDrawPanel::OnEnabled(wxCommandEvent&)
{
    PPSegment* seg = SelectedSegment();
    if (!seg)
        return;
    seg->enabled = m_enabled->GetValue();
    m_list->UpdateRow(view.selectedLayer, view.selectedSegment);
    m_pane->PaintNow();
}

// Moves a segment by appending a copy to its layer and switching the original off where it is.
// Nothing is erased, so the other segments keep their indexes and the list rows stay valid.
// Example: with segments 0 to 3 and segment 1 selected, the copy becomes segment 4 and segment 1
// is switched off.
void dxfDrawPanel::OnMoveToEnd(wxCommandEvent&)
{
    PPSegment* seg = SelectedSegment();
    if (!seg)
        return;
    // Copied before the flag is cleared, so the new segment keeps the original's on or off state.
    const PPSegment copy = *seg;
    seg->enabled = false;
    auto& segs = m_pp->layers[static_cast<size_t>(view.selectedLayer)].segments;
    segs.push_back(copy); // invalidates seg
    // the list and the picture show the change at once
    m_list->UpdateRow(view.selectedLayer, view.selectedSegment);
    const long row = m_list->GetItemCount();
    long insertAt = row;
    // Finds the place after the last row of this layer, because the rows are grouped by layer. If
    // the layer occupies rows 3 to 5, the loop ends with insertAt = 6, and the rows of later
    // layers move down.
    for (long r = 0; r < row; ++r)
        if (ParseInt(m_list->GetItemText(r, 2)) == view.selectedLayer)
            insertAt = r + 1;
    m_list->InsertItem(insertAt, wxString());
    // The row above belongs to the same layer, so its name, layer number, depth or power and feed
    // hold for the copy too. Only the segment index and the on flag differ; they are overwritten
    // next.
    for (int c = 0; c < 6; ++c)
        m_list->SetItem(insertAt, c, m_list->GetItemText(insertAt - 1, c));
    m_list->SetItem(insertAt, 3, IntToString(static_cast<int>(segs.size()) - 1));
    m_list->SetItem(insertAt, 0, copy.enabled ? "1" : "0");
    // Rows from insertAt on have moved down by one, so a selected row among them must move as well
    // to keep naming the same segment.
    if (m_list->m_selectedRow >= insertAt)
        ++m_list->m_selectedRow;
    m_pane->PaintNow();
    m_list->SetFocus();
}

// Ticking shows the values stored in the segment and opens the fields. Unticking clears only the
// flag and the display: power, depth, feed and tool stay in the segment and reappear when the box
// is ticked again.
void dxfDrawPanel::OnOwnValues(wxCommandEvent&)
{
    PPSegment* seg = SelectedSegment();
    if (!seg)
        return;
    if (m_ownValues->GetValue()) {
        EnableOwnFields(true);
        // The first field serves two values: power in laser mode, depth otherwise. OnPowerEnter
        // makes the same choice when it stores the entry.
        m_power->ChangeValue(Num(m_pp->laserMode ? seg->power : seg->depth));
        m_feed->ChangeValue(Num(seg->feed));
        m_tool->ChangeValue(Num(seg->tool));
        seg->ownValues = true;
    } else {
        seg->ownValues = false;
        m_power->ChangeValue(wxString());
        m_feed->ChangeValue(wxString());
        m_tool->ChangeValue(wxString());
        EnableOwnFields(false);
    }
}

// Enter stores the field and moves on to the next one (Power, Feed, Tool,
// round again); the event goes no further, since on GTK an unhandled Enter
// presses the dialog's default button and would close it.
// A value that is no finite number ("nan", "inf", pasted) is not taken: the
// segment's value stays as it was.
void dxfDrawPanel::OnPowerEnter(wxCommandEvent&)
{
    const double v = ParseDouble(m_power->GetValue());
    // Both branches are members of the segment, so the conditional yields the member itself and
    // the assignment writes into it.
    if (PPSegment* seg = SelectedSegment(); seg && std::isfinite(v))
        (m_pp->laserMode ? seg->power : seg->depth) = v;
    m_feed->SetFocus();
}

void dxfDrawPanel::OnFeedEnter(wxCommandEvent&)
{
    const double v = ParseDouble(m_feed->GetValue());
    if (PPSegment* seg = SelectedSegment(); seg && std::isfinite(v))
        seg->feed = v;
    m_tool->SetFocus();
}

void dxfDrawPanel::OnToolEnter(wxCommandEvent&)
{
    if (PPSegment* seg = SelectedSegment()) {
        const double t = ParseDouble(m_tool->GetValue());
        // The cast drops decimals, so 3.7 becomes tool 3. The limit of 2e9 lies below the largest
        // 32-bit int, 2147483647, because converting a double outside the int range is undefined.
        // Other entries store 0.
        seg->tool = std::isfinite(t) && std::fabs(t) < 2e9 ? static_cast<int>(t) : 0;
    }
    m_power->SetFocus();
}

void dxfDrawPanel::OnOptimizeSegments(wxCommandEvent&)
{
    if (m_optimizing)
        return;
    // The edits are off meanwhile (their handlers refuse a click that was
    // queued before), and on again however the run ends (an exception
    // included: the dialog stays usable).
    struct Optimizing {
        bool& flag;
        std::vector<wxWindow*> disabled;
        // The flag goes up before any control is touched, so SelectedSegment already refuses
        // edits. Only controls that were enabled are recorded; one that was off before is
        // therefore not switched on at the end.
        Optimizing(bool& f, std::initializer_list<wxWindow*> edits) : flag(f)
        {
            flag = true;
            for (wxWindow* w : edits)
                if (w->IsEnabled()) {
                    w->Disable();
                    disabled.push_back(w);
                }
        }
        ~Optimizing()
        {
            for (wxWindow* w : disabled)
                w->Enable();
            flag = false;
        }
        // A copy would run the destructor a second time, enabling the controls and clearing the
        // flag while the run still goes on.
        Optimizing(const Optimizing&) = delete;
        Optimizing& operator=(const Optimizing&) = delete;
    };
    {
        // The inner block ends the guard's life right after the run, so the controls are back and
        // the flag is clear before the repaint and refill. The Power, Feed and Tool fields are not
        // in the list; their handlers store nothing while SelectedSegment returns null.
        Optimizing optimizing(m_optimizing, {m_optimize, m_moveToEnd, m_enabled, m_ownValues, m_list});
        m_pp->OptimizeSegments();
    }
    m_pane->PaintNow();
    // The old rows name indexes from before the rebuild, so the list is built anew. Fill also
    // drops the selection, and edits have no target until a row is chosen again.
    m_list->Fill();
}

void dxfDrawPanel::DrawSegments(wxDC& dc) { DrawPostProcessor(dc, m_pp, view); }

void SegmentWindows::ShowModal(PostProcessor& pp)
{
    // The extents are brought up to date before the dialog exists, so they match the segments it
    // starts with.
    pp.ComputeExtents();
    auto* dialog = new dxfDrawPanel(m_parent, &pp);
    dialog->ShowModal();
    // wxWidgets windows are released with Destroy rather than delete, which lets pending events
    // finish first. The dialog holds only a pointer to pp, which has to stay alive until the modal
    // loop has ended.
    dialog->Destroy();
}
