/*
 * Shows the progress of a long interpreter run and passes the operator's abort on to the
 * interpreter. ProgressUpdate shows itself on construction and hands each count to
 * ProgressDialog::Update, which refreshes the window, lets events run and reports the abort flag.
 * Show disables the parent and the destructor enables it again, so hiding the window is not enough
 * to free the parent.
 */
#include "gui/operation/progressdialog.h"

#include "config/errors.h"
#include "interp/fileparser.h"

#include <wx/button.h>
#include <wx/datetime.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

int64_t RemainingMs(int64_t range, int64_t elapsedMs, int64_t position)
{
    if (position <= 0)
        return -1;
    // Multiplying first keeps the integer division accurate: 250 of 1000 after 10000 ms gives
    // 40000 - 10000 = 30000 ms left.
    return range * elapsedMs / position - elapsedMs;
}

wxString FormatRemaining(int64_t ms)
{
    if (ms < 0)
        return wxString::Format(_("Remaining time: %s"), "--:--:--");
    return wxTimeSpan::Milliseconds(ms).Format(_("Remaining time: %H:%M:%S"));
}

ProgressDialog::ProgressDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, Clock c)
    : wxDialog(parent, id, _("Open file"), pos, size, wxDEFAULT_DIALOG_STYLE), clock(std::move(c))
{
    if (!clock)
        clock = [] { return static_cast<int64_t>(wxDateTime::Now().GetTicks()); };
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    m_panel = new wxPanel(this, wxID_ANY);
    wxBoxSizer* inner = new wxBoxSizer(wxVERTICAL);
    m_message = new wxStaticText(m_panel, wxID_ANY, _("Building toolpath..."));
    m_gauge = new wxGauge(m_panel, wxID_ANY, 100, wxDefaultPosition, wxDefaultSize, wxGA_HORIZONTAL);
    m_gauge->SetMinSize(wxSize(ConvertDialogToPixels(wxSize(200, 0)).x, -1));
    m_remaining = new wxStaticText(m_panel, wxID_ANY, FormatRemaining(0));
    inner->Add(m_message, 0, wxALL, 5);
    inner->Add(m_gauge, 0, wxEXPAND | wxALL, 5);
    inner->Add(m_remaining, 0, wxALIGN_CENTER | wxALL, 5);
    m_panel->SetSizer(inner);
    top->Add(m_panel, 1, wxEXPAND | wxALL, 5);
    m_abort = new wxButton(this, wxID_ANY, _("Abort"));
    top->Add(m_abort, 0, wxALIGN_CENTER | wxALL, 5);
    SetSizerAndFit(top);
    Centre();
    m_abort->Bind(wxEVT_BUTTON, &ProgressDialog::OnAbort, this);
    // The close box and Escape press "Abort": the window would otherwise just
    // hide and leave the operator a disabled main window with no way to end
    // the run before the program does.
    SetEscapeId(m_abort->GetId());
    parentWindow = parent;
    startTime = clock();
}

ProgressDialog::~ProgressDialog()
{
    if (parentWindow)
        parentWindow->Enable();
}

bool ProgressDialog::Show(bool show)
{
    if (parentWindow)
        parentWindow->Disable();
    return wxDialog::Show(show);
}

void ProgressDialog::SetMessage(const wxString& text) { m_message->SetLabel(text); }

void ProgressDialog::SetRange(int n)
{
    range = n;
    m_gauge->SetRange(n);
}

bool ProgressDialog::Update(int position)
{
    const int64_t elapsedMs = (clock() - startTime) * 1000;
    const int64_t seconds = elapsedMs / 1000;
    // The clock ticks in whole seconds, so the label changes at most once per tick, however often
    // Update is called.
    if (seconds > lastShown) {
        lastShown = seconds;
        m_remaining->SetLabel(FormatRemaining(RemainingMs(range, elapsedMs, position)));
    }
    // The clamp keeps the gauge within its range when a position overshoots.
    m_gauge->SetValue(std::clamp<int64_t>(position, 0, range));
    // A click on "Abort" is handled inside this call, so the flag must be read after it.
    wxYield();
    return !aborted;
}

void ProgressDialog::OnAbort(wxCommandEvent&) { aborted = true; }

ProgressUpdate::ProgressUpdate(int range, wxWindow* parent, FileParser* parser, Clock clock)
    : ProgressDialog(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, std::move(clock)), interpreter(parser),
      rangeLines(range)
{
    SetRange(range);
    Show(true);
    // Without an argument this is the window's repaint, not a progress step.
    Update();
}

int ProgressUpdate::OnProgress(int count)
{
    if (count > rangeLines)
        return 0;
    if (!ProgressDialog::Update(count)) {
        // The run ends through the interpreter's error; the return value is 0 either way.
        if (interpreter)
            interpreter->RaiseError(ERR_USER_BREAK);
        return 0;
    }
    lastPosition = count;
    return 0;
}
