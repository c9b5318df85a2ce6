// The modeless MDI window, kept above other windows: one line of the NC
// dialect typed by the operator, handed in upper case to the owner's
// execute callback, with a history of the last 20 lines walked with the
// arrow keys, and "Stop MDI Command", handed to the owner's stop callback.
// The window knows nothing of the machine.  Escape and the close box hide
// it; the history lives as long as the window.
//
// GUI thread only.
#pragma once
#include <wx/dialog.h>

#include <deque>
#include <functional>

class myTextCtrl;
class wxButton;

// The history of entered lines, newest first, at most 20, and the
// operator's position in it.
class MdiHistory {
public:
    static constexpr size_t MaxEntries = 20;

    // A line entered: kept unless it equals the newest entry; the position
    // goes back to 0.
    void Add(const wxString& line);
    // Up: true with the line to show when there is an older entry.
    bool Up(wxString& line);
    // Down: the line to show (empty at the end of the walk).
    wxString Down();

    size_t Size() const { return entries.size(); }
    const wxString& At(size_t i) const { return entries[i]; }
    int GetPosition() const { return position; }

private:
    std::deque<wxString> entries;
    int position = 0;
};

class MdiDialog : public wxDialog {
public:
    using ExecuteCallback = std::function<void(const wxString& line)>;
    using StopCallback = std::function<void()>;

    MdiDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize);
    ~MdiDialog() override = default;

    void SetCallbacks(ExecuteCallback execute, StopCallback stop);
    void EnableInput(bool enable);
    void EnableStopButton(bool enable);

    void OnTextEnter(wxCommandEvent& event);
    void OnKeyDown(wxKeyEvent& event);
    void OnStopButton(wxCommandEvent& event);
    // A key as the command line would get it; true when it was consumed.
    bool HandleKey(int keyCode);

    myTextCtrl* GetCommandLine() const { return m_line; }
    wxButton* GetStopButton() const { return m_stop; }
    const MdiHistory& GetHistory() const { return history; }

private:
    void OnClose(wxCloseEvent& event);
    // The height the line and the button need, fixed; `width` kept within
    // the window's least width and 600 pixels (negative: the least).
    void FixHeight(int width);

    myTextCtrl* m_line = nullptr;
    wxButton* m_stop = nullptr;
    MdiHistory history;
    bool hadFocus = false;
    ExecuteCallback execute;
    StopCallback stop;
};
