/*
 * Keeps the operator's recent message lines in a fixed ring and routes new texts to it from any
 * thread. Print and PrintForTheList log a text first and then, holding the global lock, add it to
 * the installed ring, which takes its own lock inside that one. Additions on the GUI thread reach
 * the virtual hook, while those from other threads set the refresh flag for a later redraw.
 * ShowMessageBox calls the installed handler or derives an answer from the style bits.
 */
#include "config/messages.h"

#include "config/logging.h"

#include <wx/thread.h>

void MessageRing::AddLine(const wxString& text)
{
    // Tested before anything is counted, so a form feed raises the clear count and leaves m_added
    // alone.
    if (!text.empty() && text[0] == wxUniChar(12)) {
        Clear();
        return;
    }
    const bool gui = wxThread::IsMain();
    std::lock_guard<std::recursive_mutex> g(m_lock);
    bool wasFull = false;
    ++m_added;
    if (m_count < kLines) {
        m_lines[m_count++] = text;
    } else {
        wasFull = true;
        // In a full ring m_first is both the oldest slot and the next to be written: with m_first
        // 99 the text goes to slot 99 and m_first wraps to 0.
        m_lines[m_first] = text;
        m_first = (m_first + 1) % kLines;
    }
    if (gui)
        OnLineAdded(text, wasFull);
    else
        m_refreshPending = true;
}

void MessageRing::Clear()
{
    const bool gui = wxThread::IsMain();
    std::lock_guard<std::recursive_mutex> g(m_lock);
    m_count = 0;
    m_first = 0;
    ++m_clears;
    if (gui)
        OnCleared();
    else
        m_refreshPending = true;
}

int MessageRing::GetCount() const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_count;
}

wxString MessageRing::GetLine(int index) const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (index < 0 || index >= m_count)
        return wxString();
    return m_lines[(m_first + index) % kLines];
}

unsigned long long MessageRing::GetAddedCount() const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_added;
}

unsigned long long MessageRing::GetClearCount() const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_clears;
}

std::vector<wxString> MessageRing::GetLines() const
{
    std::lock_guard<std::recursive_mutex> g(m_lock);
    std::vector<wxString> v;
    v.reserve(static_cast<size_t>(m_count));
    for (int i = 0; i < m_count; ++i)
        v.push_back(m_lines[(m_first + i) % kLines]);
    return v;
}

namespace {

struct GlobalList {
    std::mutex lock;
    MessageRing* list = nullptr;
    std::vector<wxString> kept;  // PrintForTheList texts said before a list existed
};

GlobalList& Global()
{
    // Allocated once and not deleted, so a Print during static destruction at exit still finds a
    // live lock.
    static GlobalList* g = new GlobalList;
    return *g;
}

std::atomic<MessageBoxHandler> g_boxHandler{nullptr};

} // namespace

void SetGlobalMessageList(MessageRing* list)
{
    GlobalList& g = Global();
    std::lock_guard<std::mutex> l(g.lock);
    g.list = list;
    // Kept texts are handed over under the global lock, so they come before whatever Print adds
    // next. A null list leaves them kept.
    if (list) {
        for (const wxString& text : g.kept)
            list->AddLine(text);
        g.kept.clear();
    }
}

MessageRing* GetGlobalMessageList()
{
    GlobalList& g = Global();
    std::lock_guard<std::mutex> l(g.lock);
    return g.list;
}

namespace {

// Logs the text and adds it to the list; without a list it is kept for the
// next one when `keep` says so.
void PrintLine(const wxString& text, bool keep)
{
    LogText(text);
    GlobalList& g = Global();
    std::lock_guard<std::mutex> l(g.lock);
    if (g.list)
        g.list->AddLine(text);
    else if (keep)
        g.kept.push_back(text);
}

} // namespace

void Print(const wxString& text)
{
    PrintLine(text, false);
}

void PrintForTheList(const wxString& text)
{
    PrintLine(text, true);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    return g_boxHandler.exchange(handler);
}

int ShowMessageBox(const wxString& message, const wxString& caption, long style)
{
    if (MessageBoxHandler h = g_boxHandler.load())
        return h(message, caption, style);
    LogText(caption.empty() ? message : caption + ": " + message);
    if (style & wxYES_NO) {
        if (style & wxNO_DEFAULT)
            return wxNO;
        // wxCANCEL_DEFAULT counts only when the box has a Cancel button too.
        if ((style & wxCANCEL) && (style & wxCANCEL_DEFAULT))
            return wxCANCEL;
        return wxYES;
    }
    if ((style & wxCANCEL) && (style & wxCANCEL_DEFAULT))
        return wxCANCEL;
    return wxOK;
}
