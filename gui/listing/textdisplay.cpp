// The program listing (virtual list view).
#include "gui/listing/textdisplay.h"

#include "interp/textcontrol.h"

#include <wx/settings.h>

TextDisplay::TextDisplay(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxListCtrl(parent, id, pos, size, wxLC_REPORT | wxLC_VIRTUAL | wxLC_SINGLE_SEL | wxLC_HRULES)
{
    InsertColumn(0, _("Line"), wxLIST_FORMAT_RIGHT, 70);
    InsertColumn(1, _("Program"), wxLIST_FORMAT_LEFT, 600);
    m_markAttr.SetBackgroundColour(wxColour(255, 230, 120));
    SetItemCount(0);
}

TextDisplay::~TextDisplay()
{
    TextControl::Abandon(m_text);
}

void TextDisplay::SetText(TextControl* text)
{
    TextControl::Abandon(m_text);
    m_text = text ? text->Share() : nullptr;
    m_current = 0;
    if (!m_text) {
        SetRange(1, 0);
        return;
    }
    int first = 0, last = 0;
    if (m_text->GetFileRange(1, first, last))
        SetRange(first, last);
    else
        SetRange(1, m_text->GetLineCount() - 1);
}

void TextDisplay::SetRange(int first, int last)
{
    m_first = first;
    m_last = last;
    SetItemCount(GetVisibleLineCount());
    Refresh();
}

int TextDisplay::LineOfRow(long row) const
{
    if (row < 0 || row >= GetVisibleLineCount())
        return 0;
    return m_first + static_cast<int>(row);
}

wxString TextDisplay::GetLineString(int line) const
{
    if (!m_text || line < m_first || line > m_last)
        return wxString();
    const char* t = m_text->GetLine(line);
    return t ? wxString::FromUTF8(t) : wxString();
}

void TextDisplay::SetCurrentLine(int line)
{
    if (m_text && (line < m_first || line > m_last)) {
        int first = 0, last = 0;
        if (m_text->GetFileRange(line, first, last))
            SetRange(first, last);
    }
    const int oldRow = m_current - m_first;
    m_current = line;
    const long row = line - m_first;
    if (oldRow >= 0 && oldRow < GetItemCount())
        RefreshItem(oldRow);
    if (row >= 0 && row < GetItemCount()) {
        RefreshItem(row);
        EnsureVisible(row);
    }
}

wxString TextDisplay::OnGetItemText(long item, long column) const
{
    const int line = LineOfRow(item);
    if (line == 0)
        return wxString();
    if (column == 0)
        return wxString::Format("%d", static_cast<int>(item) + 1);
    return GetLineString(line);
}

wxListItemAttr* TextDisplay::OnGetItemAttr(long item) const
{
    return LineOfRow(item) == m_current && m_current != 0 ? &m_markAttr : nullptr;
}
