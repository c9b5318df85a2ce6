// SegmentListCtrl: the segment list of the segment view, one row per
// segment of every enabled layer of the post-processor (switched-off ones
// included), with its on flag, layer, index and the layer's depth or laser
// power and feed.  GUI thread only.
#pragma once
#include <wx/listctrl.h>

class PostProcessor;

class SegmentListCtrl : public wxListCtrl {
public:
    SegmentListCtrl(wxWindow* owner, PostProcessor* pp, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = wxLC_REPORT,
                    const wxValidator& validator = wxDefaultValidator, const wxString& name = "ID_LISTCTRL1");

    static constexpr int Columns = 6;

    void Fill();
    // Widens the columns to their headings and values, and the list's least
    // width to all columns.
    void FitColumns();
    // Rewrites the row of (layer, segment) from the data, when listed.
    void UpdateRow(int layer, int segment);
    bool GetSelectedSegment(int* layer, int* segment) const;

    int m_selectedRow = -1;
    PostProcessor* m_pp;

private:
    void SetRow(long row, int layer, int segment);
};
