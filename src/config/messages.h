// Messages for the operator: Print, the line store of the main window's
// message list, and message boxes asked for by code without a window.
#pragma once
#include <atomic>
#include <mutex>
#include <vector>
#include <wx/defs.h>
#include <wx/string.h>

// The last 100 operator messages, oldest first.  The main window's list
// control derives from it and draws the lines in the GUI-thread hooks; the
// store itself needs no GUI.  Any thread may add or clear.
class MessageRing {
public:
    static constexpr int kLines = 100;

    MessageRing() = default;
    virtual ~MessageRing() = default;
    MessageRing(const MessageRing&) = delete;
    MessageRing& operator=(const MessageRing&) = delete;

    // Appends `text`; when the ring is full the oldest line is replaced.  A
    // text whose first character is a form feed (12) clears the list
    // instead and is not stored.  An empty text is an empty line.
    void AddLine(const wxString& text);
    // Empties the list (the slots are overwritten by later lines).
    void Clear();

    int GetCount() const;
    // Line `index`, 0 = oldest; empty outside 0..GetCount()-1.
    wxString GetLine(int index) const;
    std::vector<wxString> GetLines() const;
    // Lines added since the ring was made (a clear does not reset it) and
    // clears made: a view that keeps its own copy of the lines tells from
    // them what changed.  Line `index` is the (GetAddedCount() - GetCount()
    // + index)-th line added.
    unsigned long long GetAddedCount() const;
    unsigned long long GetClearCount() const;

    // Set by additions and clears made on another thread than the GUI
    // thread; the window refreshes on its timer and then resets it.
    bool IsRefreshPending() const { return m_refreshPending.load(); }
    void SetRefreshPending(bool pending) { m_refreshPending = pending; }

protected:
    // Called with the lock held, on the GUI thread only.
    virtual void OnLineAdded(const wxString& /*text*/, bool /*ringWasFull*/) {}
    virtual void OnCleared() {}
    // The lock of the store, for derived classes that read several fields
    // at once (re-entrant).
    std::recursive_mutex& Lock() const { return m_lock; }

private:
    mutable std::recursive_mutex m_lock;
    int m_count = 0;
    int m_first = 0;
    unsigned long long m_added = 0;
    unsigned long long m_clears = 0;
    std::atomic<bool> m_refreshPending{false};
    wxString m_lines[kLines];
};

// The main window's message list; null while there is none.  The main
// window sets it once the list exists and clears it before the list is
// destroyed; Print waits for a running addition before the pointer changes.
void SetGlobalMessageList(MessageRing* list);
MessageRing* GetGlobalMessageList();

// A message for the operator: written unchanged into the log file (no time
// stamp, no filter, a '%' stays a '%') and added to the message list when
// one exists.  Any thread.
void Print(const wxString& text);
// Print for a note that must reach the message list although it may come
// before the list exists (start-up): without a list the text is kept and
// added to the next list that SetGlobalMessageList installs.  Any thread.
void PrintForTheList(const wxString& text);

// Message boxes for code that has no window of its own.  The GUI installs
// the handler (a toolkit message box, GUI thread only); without one the text
// goes to the log and the box's default answer comes back: wxNO with
// wxNO_DEFAULT, wxCANCEL with wxCANCEL_DEFAULT, else wxYES for Yes/No boxes
// and wxOK otherwise.  An empty caption is the toolkit's default caption.
using MessageBoxHandler = int (*)(const wxString& message, const wxString& caption, long style);
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
int ShowMessageBox(const wxString& message, const wxString& caption = wxString(), long style = wxOK | wxCENTRE);
