// The main window's message list: a virtual one-column list control that
// shows the last 100 operator messages (the store is MessageRing), and its
// mirrors, further list controls on other pages that show the same lines
// without holding them.
//
// Threads: any thread adds lines and clears (Print, the interpreter); only
// the GUI thread touches the controls.  A change made on another thread
// only stores the line and raises the refresh flag; the main window's 40 ms
// timer then calls RefreshList.  Text widths of such lines are measured on
// the GUI thread at that refresh.  The ring's lock guards the lines and the
// members below it.
#pragma once
#include "config/messages.h"

#include <wx/listctrl.h>

class MessageMirror;

class MessageList : public wxListCtrl, public MessageRing {
public:
    MessageList(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
                const wxString& name = wxListCtrlNameStr);
    ~MessageList() override;

    using MessageRing::AddLine;
    using MessageRing::Clear;
    // Brings the window and every mirror up to date.  GUI thread only.
    virtual void RefreshList();
    wxString OnGetItemText(long item, long column) const override;
    int GetColumnWidthWanted() const;

    // Mirrors: attached once, head first.  Called by MessageMirror::AttachTo.
    void AddMirror(MessageMirror* mirror);

protected:
    void OnLineAdded(const wxString& text, bool ringWasFull) override;
    void OnCleared() override;

private:
    // Widens the wanted column width for `text`; true when it grew.
    bool Measure(const wxString& text);
    void RefreshMirrors();

    // Guarded by the ring's lock.
    MessageMirror* m_firstMirror = nullptr;
    int m_columnWidth = 0;
};

class MessageMirror : public wxListCtrl {
public:
    MessageMirror(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
                  const wxString& name = wxListCtrlNameStr);

    void AttachTo(MessageList* list);
    // Copies the source's item count, scroll position and column width.
    void RefreshFromList();
    wxString OnGetItemText(long item, long column) const override;

private:
    friend class MessageList;
    MessageList* m_source = nullptr;
    MessageMirror* m_nextMirror = nullptr;
};
