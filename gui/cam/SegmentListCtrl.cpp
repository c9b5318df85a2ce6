#include "gui/cam/SegmentListCtrl.h"

#include "cam/postprocessor.h"
#include "config/formatting.h"

SegmentListCtrl::SegmentListCtrl(wxWindow* owner, PostProcessor* pp, wxWindowID id, const wxPoint& pos,
                                 const wxSize& size, long style, const wxValidator& validator, const wxString& name)
    : wxListCtrl(owner, id, pos, size, style, validator, name), m_pp(pp)
{
    Fill();
}

void SegmentListCtrl::Fill()
{
    ClearAll();
    m_selectedRow = -1;
    const bool laser = m_pp && m_pp->laserMode;
    const wxString titles[] = {_("On"), _("Layername"), _("LayerNr."), _("Segment"),
                               laser ? _("Power %") : _("Z-depth"), _("Feed")};
    const int widths[] = {20, 100, 30, 30, 50, 50};
    for (int c = 0; c < 6; ++c) {
        InsertColumn(c, titles[c], wxLIST_FORMAT_LEFT);
        SetColumnWidth(c, widths[c]);
    }
    if (!m_pp)
        return;
    long row = 0;
    for (size_t l = 0; l < m_pp->layers.size(); ++l) {
        const PPLayer& layer = m_pp->layers[l];
        if (!layer.settings.enabled || layer.segments.empty())
            continue;
        for (size_t s = 0; s < layer.segments.size(); ++s) {
            InsertItem(row, wxString());
            SetRow(row++, static_cast<int>(l), static_cast<int>(s));
        }
    }
}

void SegmentListCtrl::SetRow(long row, int l, int s)
{
    const PPLayer& layer = m_pp->layers[static_cast<size_t>(l)];
    const PPSegment& seg = layer.segments[static_cast<size_t>(s)];
    SetItem(row, 0, seg.enabled ? "1" : "0");
    SetItem(row, 1, wxString::FromUTF8(layer.settings.name));
    SetItem(row, 2, IntToString(l));
    SetItem(row, 3, IntToString(s));
    SetItem(row, 4, FormatFixed(m_pp->laserMode ? m_pp->laserPower : layer.settings.depth, 9, true));
    SetItem(row, 5, FormatFixed(layer.settings.xyFeed, 9, true));
}

void SegmentListCtrl::UpdateRow(int layer, int segment)
{
    for (long row = 0; row < GetItemCount(); ++row)
        if (ParseInt(GetItemText(row, 2)) == layer && ParseInt(GetItemText(row, 3)) == segment) {
            SetRow(row, layer, segment);
            return;
        }
}

bool SegmentListCtrl::GetSelectedSegment(int* layer, int* segment) const
{
    if (m_selectedRow < 0 || m_selectedRow >= GetItemCount())
        return false;
    *layer = ParseInt(GetItemText(m_selectedRow, 2));
    *segment = ParseInt(GetItemText(m_selectedRow, 3));
    return true;
}
