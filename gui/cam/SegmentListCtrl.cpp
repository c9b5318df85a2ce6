/*
 * Fills a six-column report list from the post-processor's layers and keeps its text in step with
 * that data. Fill builds the headings and rows, SetRow writes the text of one row, and FitColumns
 * then sizes the columns to what was written. Columns 2 and 3 hold the layer and segment index as
 * text; UpdateRow and GetSelectedSegment parse them back, so these two cells are the only link
 * from a row to its segment. The class itself only resets and reads m_selectedRow; the owner sets
 * it.
 */
#include "gui/cam/SegmentListCtrl.h"

#include "cam/postprocessor.h"
#include "config/formatting.h"

#include <wx/settings.h>

#include <algorithm>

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
    for (int c = 0; c < Columns; ++c)
        InsertColumn(c, titles[c], wxLIST_FORMAT_LEFT);
    if (m_pp) {
        long row = 0;
        // l counts skipped layers too, so it stays a valid index into layers. With layer 0
        // switched off and layer 1 holding two segments, rows 0 and 1 carry (1, 0) and (1, 1).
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
    FitColumns();
}

void SegmentListCtrl::FitColumns()
{
    // Every heading and every value whole, at least the widths the list
    // always had; the list as wide as all of them together (a column
    // beyond the list's edge would be hidden behind its scroll bar).
    const int least[Columns] = {20, 100, 30, 30, 50, 50};
    const int headingPad = FromDIP(24), cellPad = FromDIP(12);
    int total = 0;
    for (int c = 0; c < Columns; ++c) {
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        GetColumn(c, item);
        int width = std::max(FromDIP(least[c]), GetTextExtent(item.GetText()).x + headingPad);
        for (long row = 0; row < GetItemCount(); ++row)
            width = std::max(width, GetTextExtent(GetItemText(row, c)).x + cellPad);
        SetColumnWidth(c, width);
        total += width;
    }
    const int frame = GetSize().x - GetClientSize().x;
    // GetMetric gives -1 when the platform does not know the bar's width; 16 DIP stand in then.
    // The minimum height is passed through unchanged.
    const int bar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    SetMinSize(wxSize(total + std::max(frame, 0) + (bar > 0 ? bar : FromDIP(16)) + FromDIP(4), GetMinSize().y));
}

void SegmentListCtrl::SetRow(long row, int l, int s)
{
    const PPLayer& layer = m_pp->layers[static_cast<size_t>(l)];
    const PPSegment& seg = layer.segments[static_cast<size_t>(s)];
    SetItem(row, 0, seg.enabled ? "1" : "0");
    SetItem(row, 1, wxString::FromUTF8(layer.settings.name));
    SetItem(row, 2, IntToString(l));
    SetItem(row, 3, IntToString(s));
    // Column 4 follows the heading chosen in Fill: one power for the whole job in laser mode, else
    // the depth of the layer.
    SetItem(row, 4, FormatFixed(m_pp->laserMode ? m_pp->laserPower : layer.settings.depth, 9, true));
    SetItem(row, 5, FormatFixed(layer.settings.xyFeed, 9, true));
}

void SegmentListCtrl::UpdateRow(int layer, int segment)
{
    for (long row = 0; row < GetItemCount(); ++row)
        if (ParseInt(GetItemText(row, 2)) == layer && ParseInt(GetItemText(row, 3)) == segment) {
            SetRow(row, layer, segment);
            FitColumns();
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
