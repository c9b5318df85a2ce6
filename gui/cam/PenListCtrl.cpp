/*
 * Lists the used pens of an HPGL parser, one row each, and gives back the pen number of the
 * selected row. SetParser stores a plain pointer and rebuilds the table; later changes to the pens
 * show only after another RebuildList.
 */
#include "gui/cam/PenListCtrl.h"

#include "cam/hpglparser.h"
#include "config/formatting.h"

#include <cmath>

PenListCtrl::PenListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                         const wxValidator& validator, const wxString& name)
    : wxListCtrl(parent, id, pos, size, style, validator, name)
{
}

// Null is allowed and leaves the table empty, without even the headings.
void PenListCtrl::SetParser(HPGL_Parser* parser)
{
    m_parser = parser;
    RebuildList();
}

void PenListCtrl::AddColumn(int column, const wxString& title, int width)
{
    int pixels = 0;
    if (width > 0) {
        pixels = ConvertDialogToPixels(wxSize(width, 0)).x;
    } else {
        int w = 0, h = 0;
        GetTextExtent(title, &w, &h);
        pixels = w + ConvertDialogToPixels(wxSize(10, 0)).x;
    }
    InsertColumn(column, title, wxLIST_FORMAT_LEFT, pixels);
}

void PenListCtrl::RebuildList()
{
    ClearAll();
    if (!m_parser)
        return;
    const wxString titles[] = {_("Pen"),      _("PW (mm)"),       _("VS (mm/min)"),
                               _("Z-depth (mm)"), _("Spindle speed"), _("Tool no."),
                               _("Feed (mm/min)"), _("Z-Feed (mm/min)"), _("Active")};
    for (int c = 0; c < 9; ++c)
        AddColumn(c, titles[c], 0);
    auto num = [](double v) { return FormatFixed(v, 9, true); };
    long row = 0;
    for (const HPGL_Pen& p : m_parser->pens) {
        if (!p.used)
            continue;
        InsertItem(row, IntToString(p.pen));
        // Casting a double outside the int range is undefined, so NaN, infinity and magnitudes
        // from 2e9 up become 0 first; a 32-bit int ends at 2147483647. A feed of 1234.9 shows as
        // 1234.
        const double feed = std::isfinite(p.feed) && std::fabs(p.feed) < 2e9 ? std::trunc(p.feed) : 0;
        const wxString cells[] = {num(p.pw),         num(p.vs), num(p.zDepth), num(p.spindleSpeed),
                                  IntToString(p.tool), IntToString(static_cast<int>(feed)), num(p.zFeed),
                                  p.active ? "1" : "0"};
        for (int c = 0; c < 8; ++c)
            SetItem(row, c + 1, cells[c]);
        ++row;
    }
}

bool PenListCtrl::GetSelectedPen(int& pen) const
{
    if (m_selectedRow < 0 || m_selectedRow >= GetItemCount())
        return false;
    // Skipped pens make the row differ from the index in pens, so the number is read back from the
    // text of column 0.
    pen = ParseInt(GetItemText(m_selectedRow, 0));
    return true;
}
