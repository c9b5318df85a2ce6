#include "gui/panels/messagelist.h"

namespace {
constexpr long kListStyle = wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER | wxLC_SINGLE_SEL;
} // namespace

MessageList::MessageList(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                         const wxValidator& validator, const wxString& name)
    : wxListCtrl(parent, id, pos, size, style | kListStyle, validator, name)
{
    InsertColumn(0, wxString(), wxLIST_FORMAT_LEFT);
    m_columnWidth = GetClientSize().x;
    SetColumnWidth(0, m_columnWidth);
    Clear();
}

MessageList::~MessageList()
{
    if (GetGlobalMessageList() == this)
        SetGlobalMessageList(nullptr);
}

bool MessageList::Measure(const wxString& text)
{
    const int width = GetTextExtent(text).x + 10;
    if (width <= m_columnWidth)
        return false;
    m_columnWidth = width;
    return true;
}

void MessageList::OnLineAdded(const wxString& text, bool ringWasFull)
{
    const bool grew = Measure(text);
    if (!ringWasFull) {
        const int count = GetCount();
        SetItemCount(count);
        EnsureVisible(count - 1);
        if (grew)
            SetColumnWidth(0, m_columnWidth);
    } else {
        Refresh();
    }
    RefreshMirrors();
}

void MessageList::OnCleared()
{
    m_columnWidth = GetColumnWidth(0);
    RefreshList();
}

void MessageList::RefreshList()
{
    std::lock_guard<std::recursive_mutex> g(Lock());
    // Lines that came from other threads are measured here.
    for (const wxString& line : GetLines())
        Measure(line);
    const int count = GetCount();
    SetItemCount(count);
    if (count > 0)
        EnsureVisible(count - 1);
    if (GetColumnWidth(0) != m_columnWidth)
        SetColumnWidth(0, m_columnWidth);
    Refresh();
    RefreshMirrors();
    SetRefreshPending(false);
}

wxString MessageList::OnGetItemText(long item, long) const { return GetLine(static_cast<int>(item)); }

int MessageList::GetColumnWidthWanted() const
{
    std::lock_guard<std::recursive_mutex> g(Lock());
    return m_columnWidth;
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

MessageMirror::MessageMirror(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                             const wxValidator& validator, const wxString& name)
    : wxListCtrl(parent, id, pos, size, style | kListStyle, validator, name)
{
    InsertColumn(0, wxString(), wxLIST_FORMAT_LEFT);
    SetColumnWidth(0, GetClientSize().x);
}

void MessageMirror::AttachTo(MessageList* list)
{
    m_source = list;
    if (list)
        list->AddMirror(this);
}

void MessageMirror::RefreshFromList()
{
    if (!m_source)
        return;
    const int count = m_source->GetItemCount();
    SetItemCount(count);
    const int lines = m_source->GetCount();
    if (lines > 0)
        EnsureVisible(lines - 1);
    const int width = m_source->GetColumnWidthWanted();
    if (GetColumnWidth(0) != width)
        SetColumnWidth(0, width);
    Refresh();
}

wxString MessageMirror::OnGetItemText(long item, long column) const
{
    return m_source ? m_source->OnGetItemText(item, column) : wxString();
}
