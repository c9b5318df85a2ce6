/*
 * Fills list controls with tools, fits their columns and reads a chosen tool back. The constructor
 * works out the current tool's row, then FillList builds the list and marks that row. The cell
 * texts are the only link back to the tool: InsertToolRow writes number and place to columns 1 and
 * 2 and ReadToolRow parses them there, so both must change together.
 */
#include "gui/tools/toolpicklist.h"

#include "config/formatting.h"
#include "machine/tooltable.h"
#include "motion/machinestate.h"

#include <wx/intl.h>
#include <wx/gdicmn.h>
#include <wx/settings.h>

#include <algorithm>

void InsertToolRow(wxListCtrl& list, long row, const ToolRecord& tool)
{
    list.InsertItem(row, wxEmptyString, ToolTypeOrDefault(tool.type));
    list.SetItem(row, 1, IntToString(tool.number));
    list.SetItem(row, 2, IntToString(tool.place));
    list.SetItem(row, 3, tool.name);
}

ToolPickList::ToolPickList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                           const wxValidator& validator, const wxString& name, bool pixels)
    : wxListCtrl(parent, id, pos, size, style, validator, name), m_pixels(pixels)
{
    const MachineState* state = GetCurrentState();
    // Row 0 is "no tool", so table index 2 is row 3, and an index of -1 becomes row 0. Without a
    // machine state row 0 is chosen as well.
    m_selectedRow = state ? GetToolTable().FindTool(state->GetToolNumber(), state->GetToolPlace()) + 1 : 0;
    FillList();
}

void ToolPickList::FillList()
{
    // Removes the columns along with the rows, which is why they are inserted again below.
    ClearAll();
    struct Column {
        const char* heading;
        int du, px;
    } const columns[] = {{"Type", 28, 40}, {"T#", 28, 40}, {"P#", 28, 40},
                         {"Name", 100, 150}, {"Dia1", 33, 50}, {"Len1", 33, 50}};
    for (int c = 0; c < 6; ++c) {
        // Only a starting width: FitColumnsToTexts sets each column anew at the end.
        const int width = m_pixels ? columns[c].px : ConvertDialogToPixels(wxSize(columns[c].du, 0)).x;
        InsertColumn(c, wxGetTranslation(columns[c].heading), wxLIST_FORMAT_LEFT, width);
    }
    InsertItem(0, wxEmptyString, -1);
    SetItem(0, 1, "0");
    SetItem(0, 2, wxEmptyString);
    SetItem(0, 3, _("no tool (T0, ejected)"));
    if (m_selectedRow == 0)
        SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    long row = 1;
    for (const ToolRecord& r : GetToolTable().GetAll()) {
        InsertToolRow(*this, row, r);
        SetItem(row, 4, FormatFixed(r.dia1, 9, true));
        SetItem(row, 5, FormatFixed(r.len1, 9, true));
        if (row == m_selectedRow) {
            SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
            EnsureVisible(row);
        }
        ++row;
    }
    FitColumnsToTexts(*this);
}

void FitColumnsToTexts(wxListCtrl& list)
{
    int total = 0;
    for (int c = 0; c < list.GetColumnCount(); ++c) {
        // Autosizing measures the entries, so the heading is measured separately below. At normal
        // scaling, entries 30 pixels wide under a 45 pixel heading give 45 + 16 = 61.
        list.SetColumnWidth(c, wxLIST_AUTOSIZE);
        int width = list.GetColumnWidth(c);
        wxListItem item;
        item.SetMask(wxLIST_MASK_TEXT);
        list.GetColumn(c, item);
        width = std::max(width, list.GetTextExtent(item.GetText()).x + list.FromDIP(16));
        list.SetColumnWidth(c, width);
        total += width;
    }
    // (at most two thirds of the screen: beyond that the list scrolls)
    const int need = std::min(total + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, &list) + list.FromDIP(4),
                              wxGetClientDisplayRect().width * 2 / 3);
    // Only the width may grow here; the least height is kept.
    list.SetMinSize(wxSize(std::max(list.GetMinSize().x, need), list.GetMinSize().y));
}

void SetLeastListSize(wxListCtrl& list, const wxSize& least)
{
    // A least size of 300 x 200 on a list that already needs 419 gives 419 x 200.
    list.SetMinSize(wxSize(std::max(least.x, list.GetMinSize().x), least.y));
}

bool ReadToolRow(const wxListCtrl& list, int row, int& number, int& place)
{
    // Also catches -1, the value for no remembered row.
    if (row < 0 || row >= list.GetItemCount())
        return false;
    number = ParseInt(list.GetItemText(row, 1));
    place = ParseInt(list.GetItemText(row, 2));
    return true;
}

bool ToolPickList::GetSelectedTool(int& number, int& place) const
{
    // Reads the remembered row, not the control's own selection, so an owner that misses a
    // selection event gets the earlier tool.
    return ReadToolRow(*this, m_selectedRow, number, place);
}
