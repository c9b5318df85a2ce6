// The modeless window that shows how far a long run of the interpreter
// without motion has got (the preview rebuild of a long program, the block
// search of a run from a line), estimates the remaining time and lets the
// operator abort.  From Show to its destruction the parent window is
// disabled; each update yields to the event loop so that the GUI stays
// alive while the interpreter runs on the GUI thread.
//
// Times come through a clock seam with a resolution of one second, as the
// estimate needs no more; tests put in their own.
//
// GUI thread only.
#pragma once
#include <wx/dialog.h>

#include <cstdint>
#include <functional>

#include "motion/backend.h"

class FileParser;
class wxButton;
class wxGauge;
class wxPanel;
class wxStaticText;

// Remaining milliseconds of a run that reached `position` of `range` after
// `elapsedMs`: range * elapsed / position - elapsed (integer arithmetic).
// Position 0 (or below) gives no estimate: -1.
int64_t RemainingMs(int64_t range, int64_t elapsedMs, int64_t position);
// "Remaining time: %H:%M:%S" of a span of milliseconds; no estimate shows
// "--:--:--".
wxString FormatRemaining(int64_t ms);

class ProgressDialog : public wxDialog {
public:
    // Seconds since some fixed moment (the wall clock by default).
    using Clock = std::function<int64_t()>;

    ProgressDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, Clock clock = nullptr);
    ~ProgressDialog() override;

    // Disables the parent, then shows or hides the dialog.
    bool Show(bool show = true) override;
    void SetMessage(const wxString& text);
    void SetRange(int n);
    // Shows the position and the remaining time, processes pending events;
    // false once "Abort" was pressed.
    bool Update(int position);
    using wxDialog::Update; // the repaint
    void OnAbort(wxCommandEvent& event);

    wxButton* GetAbortButton() const { return m_abort; }
    wxGauge* GetGauge() const { return m_gauge; }
    wxStaticText* GetMessageText() const { return m_message; }
    wxStaticText* GetRemainingText() const { return m_remaining; }
    bool IsAborted() const { return aborted; }

private:
    wxButton* m_abort = nullptr;
    wxGauge* m_gauge = nullptr;
    wxPanel* m_panel = nullptr;
    wxStaticText* m_message = nullptr;
    wxStaticText* m_remaining = nullptr;
    wxWindow* parentWindow = nullptr;
    int64_t range = 100;
    bool aborted = false;
    Clock clock;
    int64_t startTime = 0;  // seconds
    int64_t lastShown = 0;  // elapsed seconds last shown
};

// The interpreter's progress hook with this window: shown at construction
// with the range (program lines, or 1) over its parent; each progress call
// up to the range updates it, and once "Abort" was pressed the next call
// ends the interpreter's run with the user break (-100).  Deleting it gives
// the parent back.
class ProgressUpdate : public CallBackHook, public ProgressDialog {
public:
    ProgressUpdate(int range, wxWindow* parent, FileParser* interpreter, Clock clock = nullptr);
    ~ProgressUpdate() override = default;

    // Interpreter thread (the GUI thread here).
    int OnProgress(int count) override;
    int GetLastPosition() const { return lastPosition; }

private:
    FileParser* interpreter;
    int rangeLines;
    int lastPosition = 0;
};
