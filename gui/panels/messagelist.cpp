#include "gui/panels/messagelist.h"

#include <wx/settings.h>

#include <algorithm>

namespace {
constexpr long kListStyle = wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER | wxLC_SINGLE_SEL;
// The list control draws a row's text inset into its column and shortens a
// text that does not fit with an ellipsis: rows are wrapped this much
// narrower than the column.
constexpr int kTextMargin = 12;
// Below this a wrap would cut every word into single letters.
constexpr int kLeastWrapWidth = 40;

// The longest part of `text` from `start` to before `end` that begins at
// `start` and fits `width` (at least one character).  Its length is found
// in doubling steps first, so that no text much longer than a row is ever
// measured: a line of program text may hold tens of thousands of characters
// without a space, and measuring what is left of it for every row held the
// window (and every thread that prints) for minutes.
size_t FittingPrefix(const wxString& text, size_t start, size_t end, int width,
                     const std::function<int(const wxString&)>& extent)
{
    const size_t n = end - start;
    const auto fits = [&](size_t k) { return extent(text.Mid(start, k)) <= width; };
    size_t lo = 1, hi = 2; // lo fits (or is the one character a row holds at least)
    while (hi <= n && fits(hi)) {
        lo = hi;
        hi *= 2;
    }
    hi = std::min(hi, n + 1); // does not fit, or one past the end
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

void WrapParagraph(const wxString& text, int width, const std::function<int(const wxString&)>& extent,
                   std::vector<wxString>& rows)
{
    if (extent(text) <= width) {
        rows.push_back(text);
        return;
    }
    wxString row;
    size_t i = 0;
    const size_t n = text.length();
    while (i < n) {
        // The next word with the spaces after it.
        size_t end = i;
        while (end < n && text[end] != ' ')
            ++end;
        while (end < n && text[end] == ' ')
            ++end;
        const wxString word = text.Mid(i, end - i);
        i = end;
        wxString candidate = row + word;
        if (extent(wxString(candidate).Trim(true)) <= width) {
            row = candidate;
            continue;
        }
        if (!row.empty()) {
            rows.push_back(row.Trim(true));
            row.clear();
        }
        // A word too wide for a row of its own is cut.
        size_t letters = word.length();
        while (letters > 0 && word[letters - 1] == ' ')
            --letters;
        size_t from = 0;
        for (;;) {
            const size_t k = FittingPrefix(word, from, letters, width, extent);
            if (from + k >= letters)
                break;
            rows.push_back(word.Mid(from, k));
            from += k;
        }
        row = word.Mid(from);
    }
    row.Trim(true);
    if (!row.empty() || rows.empty())
        rows.push_back(row);
}

} // namespace

std::vector<wxString> WrapMessage(const wxString& text, int width, const std::function<int(const wxString&)>& extent)
{
    std::vector<wxString> rows;
    size_t start = 0;
    for (;;) {
        const size_t nl = text.find('\n', start);
        wxString paragraph = text.Mid(start, nl == wxString::npos ? wxString::npos : nl - start);
        if (!paragraph.empty() && paragraph.Last() == '\r')
            paragraph.RemoveLast();
        WrapParagraph(paragraph, width, extent, rows);
        if (nl == wxString::npos)
            break;
        start = nl + 1;
    }
    return rows;
}

// --- the control ---------------------------------------------------------------------

MessageView::MessageView(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                         const wxValidator& validator, const wxString& name)
    : wxListCtrl(parent, id, pos, size, style | kListStyle, validator, name)
{
    InsertColumn(0, wxString(), wxLIST_FORMAT_LEFT);
    m_wrapWidth = WantedWrapWidth();
    SetColumnWidth(0, m_wrapWidth + kTextMargin);
    Bind(wxEVT_SIZE, &MessageView::OnSize, this);
}

int MessageView::WantedWrapWidth() const
{
    // Room is kept for the vertical scroll bar whether it shows or not, so
    // that its coming does not wrap everything again.
    int width = GetClientSize().x;
    const int bar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    if (bar > 0 && GetSize().x - width < bar)
        width -= bar - (GetSize().x - width);
    return std::max(kLeastWrapWidth, width - kTextMargin);
}

void MessageView::OnSize(wxSizeEvent& event)
{
    event.Skip();
    if (WantedWrapWidth() == m_wrapWidth)
        return;
    if (MessageList* source = Source())
        source->UpdateView(*this);
}

wxString MessageView::OnGetItemText(long item, long) const
{
    if (item < 0 || item >= static_cast<long>(m_rows.size()))
        return wxString();
    return m_rows[static_cast<size_t>(item)].text;
}

int MessageView::GetLineOfRow(long item) const
{
    if (item < 0 || item >= static_cast<long>(m_rows.size()))
        return -1;
    return static_cast<int>(m_rows[static_cast<size_t>(item)].serial - m_firstSerial);
}

// --- the list ------------------------------------------------------------------------

MessageList::MessageList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                         const wxValidator& validator, const wxString& name)
    : MessageView(parent, id, pos, size, style, validator, name)
{
    Clear();
}

MessageList::~MessageList()
{
    if (GetGlobalMessageList() == this)
        SetGlobalMessageList(nullptr);
}

void MessageList::UpdateView(MessageView& v)
{
    std::lock_guard<std::recursive_mutex> g(Lock());
    const int width = v.WantedWrapWidth();
    if (width != v.m_wrapWidth) {
        v.m_wrapWidth = width;
        v.m_rewrap = true;
    }
    const unsigned long long added = GetAddedCount();
    const unsigned long long first = added - static_cast<unsigned long long>(GetCount());
    const size_t before = v.m_rows.size();
    bool changed = false;
    if (v.m_rewrap || v.m_clears != GetClearCount()) {
        changed = !v.m_rows.empty();
        v.m_rows.clear();
        v.m_endSerial = first;
        v.m_clears = GetClearCount();
        v.m_rewrap = false;
    }
    // The lines the ring has dropped since.
    const auto kept = std::find_if(v.m_rows.begin(), v.m_rows.end(),
                                   [&](const MessageView::Row& r) { return r.serial >= first; });
    changed = changed || kept != v.m_rows.begin();
    v.m_rows.erase(v.m_rows.begin(), kept);
    v.m_endSerial = std::max(v.m_endSerial, first);
    v.m_firstSerial = first;
    const auto extent = [&v](const wxString& s) { return v.GetTextExtent(s).x; };
    for (unsigned long long s = v.m_endSerial; s < added; ++s)
        for (wxString& row : WrapMessage(GetLine(static_cast<int>(s - first)), width, extent))
            v.m_rows.push_back({s, std::move(row)});
    changed = changed || v.m_endSerial != added || v.m_rows.size() != before;
    v.m_endSerial = added;
    const int column = width + kTextMargin;
    if (v.GetColumnWidth(0) != column)
        v.SetColumnWidth(0, column);
    if (!changed)
        return;
    const long rows = static_cast<long>(v.m_rows.size());
    v.SetItemCount(rows);
    if (rows > 0)
        v.EnsureVisible(rows - 1);
    v.Refresh();
}

void MessageList::OnLineAdded(const wxString&, bool)
{
    UpdateView(*this);
    RefreshMirrors();
}

void MessageList::OnCleared() { RefreshList(); }

void MessageList::RefreshList()
{
    std::lock_guard<std::recursive_mutex> g(Lock());
    UpdateView(*this);
    RefreshMirrors();
    SetRefreshPending(false);
}

void MessageList::AddMirror(MessageMirror* mirror)
{
    std::lock_guard<std::recursive_mutex> g(Lock());
    mirror->m_nextMirror = m_firstMirror;
    m_firstMirror = mirror;
}

void MessageList::RefreshMirrors()
{
    for (MessageMirror* m = m_firstMirror; m; m = m->m_nextMirror)
        m->RefreshFromList();
}

// --- a mirror ------------------------------------------------------------------------

MessageMirror::MessageMirror(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                             const wxValidator& validator, const wxString& name)
    : MessageView(parent, id, pos, size, style, validator, name)
{
}

void MessageMirror::AttachTo(MessageList* list)
{
    m_source = list;
    if (list) {
        list->AddMirror(this);
        list->UpdateView(*this);
    }
}

void MessageMirror::RefreshFromList()
{
    if (m_source)
        m_source->UpdateView(*this);
}
