// dxfDrawPanel: the segment view and edit dialog over an import's
// post-processor: the segment list, the drawing with pan and zoom, and the
// edits of the selected segment (on or off, own power or depth, feed and
// tool, moved to the end of its layer) and the joining of touching
// segments.  Every edit goes straight into the post-processor.
//
// SegmentWindows is the importers' SegmentView on top of it.
// GUI thread only.
#pragma once
#include <wx/dialog.h>

#include "cam/dxfparser.h"
#include "gui/cam/BasicDrawPane.h"

class SegmentListCtrl;
class myTextCtrl;
class wxButton;
class wxCheckBox;
class wxListEvent;
class wxStaticText;
struct PPSegment;

class dxfDrawPanel : public wxDialog, public DrawPaneOwner {
public:
    dxfDrawPanel(wxWindow* parent, PostProcessor* pp, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);

    void DrawSegments(wxDC& dc) override;
    void ResetView() override;
    // The segment of the selection, or null when there is none (or while
    // the segments are optimized).
    PPSegment* SelectedSegment();
    void SelectRow(int row);

    void OnSegmentSelected(wxListEvent& event);
    void OnEnabled(wxCommandEvent& event);
    void OnMoveToEnd(wxCommandEvent& event);
    void OnOwnValues(wxCommandEvent& event);
    void OnPowerEnter(wxCommandEvent& event);
    void OnFeedEnter(wxCommandEvent& event);
    void OnToolEnter(wxCommandEvent& event);
    void OnOptimizeSegments(wxCommandEvent& event);

    PostProcessor* m_pp;
    BasicDrawPane* m_pane = nullptr;
    SegmentListCtrl* m_list = nullptr;
    wxCheckBox* m_enabled = nullptr;
    wxCheckBox* m_ownValues = nullptr;
    wxCheckBox* m_noRefresh = nullptr;
    wxCheckBox* m_viewDeleted = nullptr;
    wxButton* m_moveToEnd = nullptr;
    wxButton* m_moveToFirst = nullptr;
    wxButton* m_resetView = nullptr;
    wxButton* m_optimize = nullptr;
    myTextCtrl* m_power = nullptr;
    myTextCtrl* m_feed = nullptr;
    myTextCtrl* m_tool = nullptr;
    wxStaticText* m_labels[3] = {};

    // "Optimize Segments" runs: its point comparisons let the dialog's
    // events through, and no edit (nor a second run) may change the
    // segments under it.
    bool IsOptimizing() const { return m_optimizing; }

private:
    void EnableOwnFields(bool on);
    bool m_optimizing = false;
};

class SegmentWindows : public SegmentView {
public:
    explicit SegmentWindows(wxWindow* parent) : m_parent(parent) {}
    void ShowModal(PostProcessor& pp) override;

private:
    wxWindow* m_parent;
};
