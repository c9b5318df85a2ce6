/*
 * Lets the operator set the PWM output by slider and leaves it at 0 afterwards. The constructor
 * builds the controls and then zeroes the output, slider events send new values, and the
 * destructor zeroes the output again; on an engraver the bias is changed around this. Each of the
 * three fetches the current back end anew and sends nothing when there is none.
 */
#include "gui/hardware/testpwmdialog.h"

#include "io/iomodules.h"
#include "machine/generalparams.h"
#include "motion/backend.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>

namespace {
bool Engraver() { return IsEngraverMachine(GetGeneralParams().MachineType); }
} // namespace

TestPwmDialog::TestPwmDialog(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&)
    : wxDialog(parent, wxID_ANY, _("Test PWM output"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    m_panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // The range is the duty in percent, and the start value of 0 matches the output set at the end
    // of the constructor.
    m_slider = new wxSlider(m_panel, wxID_ANY, 0, 0, 100, wxDefaultPosition,
                            wxSize(m_panel->ConvertDialogToPixels(wxSize(133, -1)).GetWidth(), -1),
                            wxSL_HORIZONTAL | wxSL_AUTOTICKS | wxSL_LABELS,
                            wxDefaultValidator, "ID_SLIDER1");
    m_slider->SetTickFreq(10);
    row->Add(m_slider, 1, wxALL | wxEXPAND, 5);
    m_panel->SetSizer(row);
    row->Fit(m_panel);
    row->SetSizeHints(m_panel);
    top->Add(m_panel, 1, wxALL | wxEXPAND, 5);
    auto* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_CANCEL, _("Close")));
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    SetSizer(top);
    top->Fit(this);
    top->SetSizeHints(this);

    // Thumb tracking makes the output follow the slider during a drag. One movement can raise
    // several of these events, which merely sends the same value again.
    for (const wxEventTypeTag<wxScrollEvent>& type :
         {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN, wxEVT_SCROLL_PAGEUP,
          wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED})
        m_slider->Bind(type, &TestPwmDialog::OnSliderChange, this);
    m_slider->Bind(wxEVT_SLIDER, &TestPwmDialog::OnSliderChange, this);

    BackEnd* backEnd = currentBackEnd.load();
    if (!backEnd)
        return;
    if (Engraver())
        backEnd->SetPwmBias(-1.0);
    backEnd->SetAnalogOutput(PwmSignal, 0.0);
}

TestPwmDialog::~TestPwmDialog()
{
    BackEnd* backEnd = currentBackEnd.load();
    if (!backEnd)
        return;
    // The output goes to 0 before the bias returns, so the bias does not come back while the
    // slider's last value is still set. LaserBias is divided by 100: 20 is passed as 0.2.
    backEnd->SetAnalogOutput(PwmSignal, 0.0);
    if (Engraver())
        backEnd->SetPwmBias(GetGeneralParams().LaserBias / 100.0);
}

void TestPwmDialog::OnSliderChange(wxCommandEvent& event)
{
    // The value is read from the slider and not from the event, so one handler serves both the
    // scroll and the slider events.
    if (BackEnd* backEnd = currentBackEnd.load())
        backEnd->SetAnalogOutput(PwmSignal, static_cast<double>(m_slider->GetValue()));
    event.Skip();
}
