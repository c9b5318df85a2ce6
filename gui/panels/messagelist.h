// The main window's message list: a virtual one-column list control that
// shows the last 100 operator messages (the store is MessageRing), and its
// mirrors, further list controls on other pages that show the same lines
// without holding them.
//
// Each control wraps a message wider than itself over as many rows as it
// needs (at spaces, inside a word only when the word alone is too wide; a
// line feed in a message starts a new row), so a whole message is readable
// without a sideways scroll; it wraps again when it is resized.  An item of
// the control is one such row; the messages keep their order.
//
// Threads: any thread adds lines and clears (Print, the interpreter); only
// the GUI thread touches the controls.  A change made on another thread
// only stores the line and raises the refresh flag; the main window's 40 ms
// timer then calls RefreshList, which wraps the new lines.  The ring's lock
// guards the lines and the list's mirror chain; the rows of each control
// are GUI-thread only.
#pragma once
#include "config/messages.h"

#include <wx/listctrl.h>

#include <functional>
#include <vector>

class MessageList;

// `text` cut into rows no wider than `width` pixels as `extent` measures
// them.  Rows break after spaces (the spaces at a break are dropped), inside
// a word only when it does not fit a row of its own, and at each line feed;
// every row holds at least one character, so a row may be wider than
// `width` only when a single character is.  An empty text is one empty row.
std::vector<wxString> WrapMessage(const wxString& text, int width, const std::function<int(const wxString&)>& extent);

// A list control that shows the rows of the wrapped lines of a MessageList.
class MessageView : public wxListCtrl {
public:
    MessageView(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                const wxValidator& validator, const wxString& name);

    wxString OnGetItemText(long item, long column) const override;
    // The width the rows are wrapped to, in pixels.
    int GetWrapWidth() const { return m_wrapWidth; }
    // Index of the message (0 = oldest) that row `item` belongs to, -1 for
    // none.
    int GetLineOfRow(long item) const;

protected:
    // The list whose lines are shown; null for none.
    virtual MessageList* Source() const = 0;

private:
    friend class MessageList;
    struct Row {
        unsigned long long serial; // the line's number among all added
        wxString text;
    };
    void OnSize(wxSizeEvent& event);
    // The width the rows get at the control's present size.
    int WantedWrapWidth() const;

    // GUI thread only.
    std::vector<Row> m_rows;
    unsigned long long m_firstSerial = 0; // of the oldest line shown
    unsigned long long m_endSerial = 0;   // one past the newest line wrapped
    unsigned long long m_clears = 0;      // the ring's clears seen
    int m_wrapWidth = 0;
    bool m_rewrap = true; // wrap every line again at the next update
};

class MessageMirror;

class MessageList : public MessageView, public MessageRing {
public:
    MessageList(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
                const wxString& name = wxListCtrlNameStr);
    ~MessageList() override;

    using MessageRing::AddLine;
    using MessageRing::Clear;
    // Brings the window and every mirror up to date.  GUI thread only.
    virtual void RefreshList();

    // Mirrors: attached once, head first.  Called by MessageMirror::AttachTo.
    void AddMirror(MessageMirror* mirror);
    // Brings `view`'s rows up to the lines held now.  GUI thread only.
    void UpdateView(MessageView& view);

protected:
    void OnLineAdded(const wxString& text, bool ringWasFull) override;
    void OnCleared() override;
    MessageList* Source() const override { return const_cast<MessageList*>(this); }

private:
    void RefreshMirrors();

    // Guarded by the ring's lock.
    MessageMirror* m_firstMirror = nullptr;
};

class MessageMirror : public MessageView {
public:
    MessageMirror(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
                  const wxString& name = wxListCtrlNameStr);

    void AttachTo(MessageList* list);
    // Brings the rows up to the source's lines.
    void RefreshFromList();

protected:
    MessageList* Source() const override { return m_source; }

private:
    friend class MessageList;
    MessageList* m_source = nullptr;
    MessageMirror* m_nextMirror = nullptr;
};
