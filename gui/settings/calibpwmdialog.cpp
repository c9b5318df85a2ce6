/*
 * Lets the operator drive the PWM output by sliders and tie a range of S values to a range of
 * duty. The five limit fields are the source: ReadLimits copies them into m_limits, the Adjust
 * methods keep each minimum below its maximum, and UpdateOutput turns the slider positions into S,
 * duty and voltage, shows them and sends the duty to the back end. Output and inversion take
 * effect at once, while the limits reach the general parameters only in SaveCalibration. Finish
 * must run at the end to switch the outputs off and settle the inversion.
 */
#include "gui/settings/calibpwmdialog.h"

#include "config/configfiles.h"
#include "config/formatting.h"
#include "config/parafile.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/widgets/validators.h"
#include "io/iomodules.h"
#include "machine/generalparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

// Signal numbers passed to the back end: the first for SetAnalogOutput, the second for SetOutput.
// Finish switches off the same two that the handlers drive.
constexpr int kPwmSignal = 5;
constexpr int kSpindleSignal = 3;

// Gives whole numbers a decimal part, so "24000" becomes "24000.0". Text with a capital N or O is
// not a plain number and stays as it is.
wxString NumberText(double v)
{
    wxString text = FormatFixed(v, 9, true);
    if (!text.Contains(".") && !text.Contains("N") && !text.Contains("O"))
        text += ".0";
    return text;
}

// Null when no back end is set, so each caller tests the result. Callers keep it in a local
// variable, so that the test and the use see the same pointer.
BackEnd* Machine() { return currentBackEnd.load(); }

} // namespace

// Makes stored limits usable before they are shown. A pair that is equal or reversed is replaced
// as a whole, so 0 and 0 for S become 0 and 24000. The negated comparison also catches NaN, which
// a plain minS >= maxS would let through.
void PwmLimits::Repair()
{
    if (!(minS < maxS)) {
        minS = 0;
        maxS = 24000;
    }
    if (!(minPwm < maxPwm)) {
        minPwm = 0;
        maxPwm = 100;
    }
    if (maxV < 1)
        maxV = 10;
}

// Keeps the minima and raises the maxima until S has a gap of at least 1 and the duty one of 0.1.
// With minS 5000 and maxS 3000, maxS becomes 5001. Only at the upper end does the minimum give
// way: minS 99999.5 would need 100000.5, so the pair becomes 99999 and 100000. The result tells
// the caller whether the fields must be redrawn.
bool PwmLimits::AdjustMaxima()
{
    bool changed = false;
    if (minS + 1 > maxS) {
        maxS = minS + 1;
        if (maxS > 100000) {
            maxS = 100000;
            minS = 99999;
        }
        changed = true;
    }
    if (minPwm + 0.1 > maxPwm) {
        maxPwm = minPwm + 0.1;
        if (maxPwm > 100) {
            maxPwm = 100;
            minPwm = 99.9;
        }
        changed = true;
    }
    return changed;
}

// The mirror of AdjustMaxima: the maxima stay and the minima are lowered. With minPwm 50 and
// maxPwm 20, minPwm becomes 19.9. At the lower end the maximum gives way, so maxS 0.5 ends as the
// pair 0 and 1.
bool PwmLimits::AdjustMinima()
{
    bool changed = false;
    if (minS + 1 > maxS) {
        minS = maxS - 1;
        if (minS < 0) {
            minS = 0;
            maxS = 1;
        }
        changed = true;
    }
    if (minPwm + 0.1 > maxPwm) {
        minPwm = maxPwm - 0.1;
        if (minPwm < 0) {
            minPwm = 0;
            maxPwm = 0.1;
        }
        changed = true;
    }
    return changed;
}

PwmLimits::Output PwmLimits::At(int coarse, int fine) const
{
    // One coarse step is 1/1000 of the range and one fine step half of that, so the fine slider
    // reaches 5 % to either side. Coarse 500 and fine 20 give 0.5 + 0.01 = 0.51; with 0..100 %, S
    // 0..24000 and 10 V that is 51 %, S 12240 and 5.1 V. The clamp holds sums such as 1000 with
    // +100 at the end of the range.
    const double x = std::clamp(coarse / 1000.0 + fine / 2000.0, 0.0, 1.0);
    Output o;
    o.duty = minPwm + (maxPwm - minPwm) * x;
    o.speed = minS + (maxS - minS) * x;
    o.voltage = o.duty / 100 * maxV;
    return o;
}

// Builds the controls, binds the handlers, then loads the parameters. The limits must be in
// m_limits before UpdateOutput runs at the end, as that call already sends a duty to the machine.
// The window names given to the controls are what GetField searches for.
CalibPwmDialog::CalibPwmDialog(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&)
    : wxDialog(parent, wxID_ANY, _("PWM Output Calibration"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxSTAY_ON_TOP)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* output = new wxStaticBoxSizer(wxVERTICAL, this, _("Output setting"));
    auto* sliders = new wxFlexGridSizer(4, 5, 5);
    sliders->AddGrowableCol(2);
    const wxBitmap back = wxArtProvider::GetBitmap(wxART_GO_BACK, wxART_BUTTON);
    const wxBitmap forward = wxArtProvider::GetBitmap(wxART_GO_FORWARD, wxART_BUTTON);
    auto arrow = [&](wxSizer* into, const wxBitmap& art, const char* name) {
        auto* b = new wxBitmapButton(this, wxID_ANY, art, wxDefaultPosition, wxDefaultSize, wxBU_AUTODRAW,
                                     wxDefaultValidator, name);
        into->Add(b, 0, wxALIGN_CENTER_VERTICAL);
        return b;
    };
    const int sliderWidth = ConvertDialogToPixels(wxSize(133, 0)).x;
    sliders->Add(new wxStaticText(this, wxID_ANY, _("Coarse"), wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT1"),
                 0, wxALIGN_CENTER_VERTICAL);
    // OnStep tells the buttons apart by their index: 0 and 1 move the coarse slider, 2 and 3 the
    // fine one, and the even ones step back.
    m_steps[0] = arrow(sliders, back, "ID_BITMAPBUTTON1");
    m_coarse = new wxSlider(this, wxID_ANY, 0, 0, 1000, wxDefaultPosition, wxDefaultSize,
                            wxSL_HORIZONTAL | wxSL_AUTOTICKS, wxDefaultValidator, "ID_SLIDER1");
    m_coarse->SetTickFreq(100);
    m_coarse->SetMinSize(wxSize(sliderWidth, -1));
    sliders->Add(m_coarse, 1, wxEXPAND);
    m_steps[1] = arrow(sliders, forward, "ID_BITMAPBUTTON2");
    sliders->Add(new wxStaticText(this, wxID_ANY, _("Fine"), wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT2"), 0,
                 wxALIGN_CENTER_VERTICAL);
    m_steps[2] = arrow(sliders, back, "ID_BITMAPBUTTON3");
    m_fine = new wxSlider(this, wxID_ANY, 0, -100, 100, wxDefaultPosition, wxDefaultSize,
                          wxSL_HORIZONTAL | wxSL_AUTOTICKS, wxDefaultValidator, "ID_SLIDER2");
    m_fine->SetTickFreq(20);
    m_fine->SetMinSize(wxSize(sliderWidth, -1));
    sliders->Add(m_fine, 1, wxEXPAND);
    m_steps[3] = arrow(sliders, forward, "ID_BITMAPBUTTON4");
    output->Add(sliders, 0, wxALL | wxEXPAND, 5);

    auto* shown = new wxFlexGridSizer(8, 5, 5);
    auto display = [&](const wxString& label, const char* labelName, const char* name) {
        shown->Add(new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, labelName), 0,
                   wxALIGN_CENTER_VERTICAL);
        auto* t = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxTE_READONLY | wxTE_RIGHT | wxBORDER_STATIC, wxDefaultValidator, name);
        shown->Add(t, 1, wxEXPAND);
        return t;
    };
    m_showS = display(_("S"), "ID_STATICTEXT9", "ID_TEXTCTRL7");
    m_showPwm = display(_("PWM"), "ID_STATICTEXT10", "ID_TEXTCTRL9");
    m_showV = display(_("Voltage"), "ID_STATICTEXT11", "ID_TEXTCTRL8");
    shown->AddSpacer(30);
    m_m3 = new wxCheckBox(this, wxID_ANY, _("M3 Output"), wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                          "ID_CHECKBOX1");
    shown->Add(m_m3, 0, wxALIGN_CENTER_VERTICAL);
    output->Add(shown, 0, wxALL | wxEXPAND, 5);
    top->Add(output, 0, wxALL | wxEXPAND, 5);

    auto* limits = new wxStaticBoxSizer(wxHORIZONTAL, this, _("Limits"));
    // Seven columns hold both rows: two label and field pairs and an arrow, then either the empty
    // cell and the inversion box or the voltage pair. Without the empty cell the second row would
    // start one column early.
    auto* grid = new wxFlexGridSizer(7, 5, 5);
    auto limit = [&](const wxString& label, const char* labelName, const char* name, const wxString& tip) {
        grid->Add(new wxStaticText(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, 0, labelName), 0,
                  wxALIGN_CENTER_VERTICAL);
        // Without wxTE_PROCESS_ENTER the field would not send the wxEVT_TEXT_ENTER that the
        // handlers below are bound to.
        auto* t = new myTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                 wxTE_RIGHT | wxTE_PROCESS_ENTER, wxDefaultValidator, name);
        if (!tip.empty())
            t->SetToolTip(tip);
        grid->Add(t, 1, wxEXPAND);
        return t;
    };
    m_minS = limit(_("min. S"), "ID_STATICTEXT6", "ID_TEXTCTRL1", wxString());
    m_minPwm = limit(_("min. PWM"), "ID_STATICTEXT5", "ID_TEXTCTRL2", _("PWM duty % at min S"));
    m_takeMin = arrow(grid, back, "ID_BITMAPBUTTON5");
    m_takeMin->SetToolTip(_("insert curent value here"));
    grid->AddSpacer(0);
    m_invert = new wxCheckBox(this, wxID_ANY, _("PWM inverted"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "ID_CHECKBOX2");
    grid->Add(m_invert, 0, wxALIGN_CENTER_VERTICAL);
    m_maxS = limit(_("max. S"), "ID_STATICTEXT4", "ID_TEXTCTRL3", wxString());
    m_maxPwm = limit(_("max. PWM"), "ID_STATICTEXT3", "ID_TEXTCTRL4", _("PWM duty % at max S"));
    m_takeMax = arrow(grid, back, "ID_BITMAPBUTTON6");
    m_takeMax->SetToolTip(_("insert curent value here"));
    m_maxV = limit(_("max. V"), "ID_STATICTEXT8", "ID_TEXTCTRL6", _("full scale voltage"));
    limits->Add(grid, 1, wxALL | wxEXPAND, 5);
    top->Add(limits, 0, wxALL | wxEXPAND, 5);

    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_OK, _("Save")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxALL | wxALIGN_CENTER, 5);
    SetSizerAndFit(top);

    m_coarse->Bind(wxEVT_SLIDER, &CalibPwmDialog::OnCoarseSlider, this);
    m_fine->Bind(wxEVT_SLIDER, &CalibPwmDialog::OnFineSlider, this);
    for (wxWindow* b : m_steps)
        b->Bind(wxEVT_BUTTON, &CalibPwmDialog::OnStep, this);
    m_m3->Bind(wxEVT_CHECKBOX, &CalibPwmDialog::OnM3Check, this);
    m_minS->Bind(wxEVT_TEXT_ENTER, &CalibPwmDialog::OnMinimumEnter, this);
    m_minPwm->Bind(wxEVT_TEXT_ENTER, &CalibPwmDialog::OnMinimumEnter, this);
    m_maxS->Bind(wxEVT_TEXT_ENTER, &CalibPwmDialog::OnMaximumEnter, this);
    m_maxPwm->Bind(wxEVT_TEXT_ENTER, &CalibPwmDialog::OnMaximumEnter, this);
    m_maxV->Bind(wxEVT_TEXT_ENTER, &CalibPwmDialog::OnVoltageEnter, this);
    m_takeMin->Bind(wxEVT_BUTTON, &CalibPwmDialog::OnTakeMinPwm, this);
    m_takeMax->Bind(wxEVT_BUTTON, &CalibPwmDialog::OnTakeMaxPwm, this);
    m_invert->Bind(wxEVT_CHECKBOX, &CalibPwmDialog::OnInvertCheck, this);
    Bind(wxEVT_CLOSE_WINDOW, &CalibPwmDialog::OnClose, this);

    SetFloatValidator(m_minS, 0, 100000, nullptr);
    SetFloatValidator(m_maxS, 0, 100000, nullptr);
    SetFloatValidator(m_minPwm, 0, 100, nullptr);
    SetFloatValidator(m_maxPwm, 0, 100, nullptr);
    SetFloatValidator(m_maxV, 1, 400, nullptr);

    const GeneralParams& gp = GetGeneralParams();
    // Repair works on this copy; the general parameters keep their own values until
    // SaveCalibration.
    m_limits = PwmLimits{gp.MinS, gp.MaxS, gp.MinPwmDuty, gp.MaxPwmDuty, gp.MaxPwmVolt};
    m_limits.Repair();
    m_engraver = IsEngraverMachine(gp.MachineType);
    // OnInvertCheck changes the live parameter, so the value found here is kept for Finish to
    // restore.
    m_invertAtOpening = gp.InvertPwm;
    m_invert->SetValue(gp.InvertPwm);
    // SetValue sends no check box event, so showing the state does not switch the spindle output.
    m_m3->SetValue(RealState().TestModeBit(0));
    ShowLimits();
    // Both sliders stand at 0 here, so opening the dialog sends the minimum duty.
    UpdateOutput();
    // This bias holds while the dialog is in use; Finish replaces it with the one from LaserBias,
    // under the same m_engraver test.
    if (m_engraver)
        if (BackEnd* be = Machine())
            be->SetPwmBias(-1.0);
}

// Null when no child has that name or when it is not a text control, as for "ID_SLIDER1".
wxTextCtrl* CalibPwmDialog::GetField(const wxString& name) const
{
    return dynamic_cast<wxTextCtrl*>(FindWindow(name));
}

// Overwrites all of m_limits from the fields, so a change made to m_limits alone is lost at the
// next call unless ShowLimits has written it back.
void CalibPwmDialog::ReadLimits()
{
    // Each field as its range holds it, as its focus loss would: text
    // pasted and taken with Enter (the field still has the focus) must not
    // send a duty beyond 0..100 % or a "nan" to the output, nor store it.
    // A field whose number was held shows the number taken.
    bool held = false;
    auto read = [&held](wxTextCtrl* field) {
        const double v = FloatFieldValue(field);
        // Written as a negated equality because NaN equals nothing: a text parsed as NaN counts as
        // held too.
        held = held || !(v == ParseDouble(field->GetValue()));
        return v;
    };
    m_limits.minS = read(m_minS);
    m_limits.maxS = read(m_maxS);
    m_limits.minPwm = read(m_minPwm);
    m_limits.maxPwm = read(m_maxPwm);
    m_limits.maxV = read(m_maxV);
    // Redrawn only when a number was held, so an accepted "5000" stays as typed and does not turn
    // into "5000.0".
    if (held)
        ShowLimits();
}

// ChangeValue, unlike SetValue, sends no text event, so writing the fields does not look like
// operator input.
void CalibPwmDialog::ShowLimits()
{
    m_minS->ChangeValue(NumberText(m_limits.minS));
    m_maxS->ChangeValue(NumberText(m_limits.maxS));
    m_minPwm->ChangeValue(NumberText(m_limits.minPwm));
    m_maxPwm->ChangeValue(NumberText(m_limits.maxPwm));
    m_maxV->ChangeValue(NumberText(m_limits.maxV));
}

// For use after a minimum was changed: the fields are read first, then the new minimum wins over
// the maxima.
void CalibPwmDialog::AdjustMaxima()
{
    ReadLimits();
    if (m_limits.AdjustMaxima())
        ShowLimits();
}

// For use after a maximum was changed, and by the slider handlers and SaveCalibration to pick up
// limits typed without Enter.
void CalibPwmDialog::AdjustMinima()
{
    ReadLimits();
    if (m_limits.AdjustMinima())
        ShowLimits();
}

// Works from m_limits and does not read the limit fields, so handlers that depend on them call
// ReadLimits or an Adjust method first. Without a back end the three displays still follow the
// sliders.
void CalibPwmDialog::UpdateOutput()
{
    const PwmLimits::Output o = m_limits.At(m_coarse->GetValue(), m_fine->GetValue());
    m_showS->ChangeValue(NumberText(o.speed));
    m_showPwm->ChangeValue(NumberText(o.duty));
    m_showV->ChangeValue(NumberText(o.voltage));
    if (BackEnd* be = Machine())
        be->SetAnalogOutput(kPwmSignal, o.duty);
}

bool CalibPwmDialog::SaveCalibration()
{
    // Takes in numbers typed but not confirmed with Enter and puts the pairs in order before they
    // are stored.
    AdjustMinima();
    GeneralParams& gp = GetGeneralParams();
    gp.MinS = m_limits.minS;
    gp.MaxS = m_limits.maxS;
    gp.MinPwmDuty = m_limits.minPwm;
    gp.MaxPwmDuty = m_limits.maxPwm;
    gp.MaxPwmVolt = m_limits.maxV;
    gp.InvertPwm = m_invert->GetValue();
    // The saved inversion becomes the one to return to, so a later Finish(false) does not undo it.
    m_invertAtOpening = gp.InvertPwm;
    // The parameters go into the table first, then the table is written. If that fails the result
    // is false, but the general parameters in memory already hold the new values.
    gp.Write(ParameterTableFile, true);
    return ParameterTableFile.Write();
}

// Ends the output test. The modal flag and the inversion are settled even without a back end; the
// spindle signal, the duty and the bias need one.
void CalibPwmDialog::Finish(bool saved)
{
    // Only the first call acts, so a later one cannot switch off outputs that were set in the
    // meantime.
    if (m_finished)
        return;
    m_finished = true;
    BackEnd* be = Machine();
    RealState().SetModalFlag(0, false);
    // The inversion goes back first: the 0 % below is sent under the
    // inversion that stays in force (sent under a cancelled one it would
    // drive the spindle at full speed).
    if (!saved)
        GetGeneralParams().InvertPwm = m_invertAtOpening;
    if (be) {
        be->SetOutput(kSpindleSignal, false);
        be->SetAnalogOutput(kPwmSignal, 0.0);
    }
    if (m_engraver && be)
        be->SetPwmBias(GetGeneralParams().LaserBias / 100);
}

void CalibPwmDialog::OnCoarseSlider(wxCommandEvent&)
{
    // A coarse move starts again from the middle of the fine range. SetValue sends no slider
    // event, so OnFineSlider does not run as well.
    m_fine->SetValue(0);
    AdjustMinima();
    UpdateOutput();
}

void CalibPwmDialog::OnFineSlider(wxCommandEvent&)
{
    AdjustMinima();
    UpdateOutput();
}

// Moves one slider by a single position and stops at its ends: coarse 1000 stays 1000 on a step
// forward. Unlike dragging the coarse slider, a coarse step keeps the fine offset.
void CalibPwmDialog::OnStep(wxCommandEvent& event)
{
    const wxObject* from = event.GetEventObject();
    wxSlider* slider = (from == m_steps[0] || from == m_steps[1]) ? m_coarse : m_fine;
    const int step = (from == m_steps[0] || from == m_steps[2]) ? -1 : 1;
    slider->SetValue(std::clamp(slider->GetValue() + step, slider->GetMin(), slider->GetMax()));
    AdjustMinima();
    UpdateOutput();
}

// The modal flag follows the box even when there is no back end to switch the signal.
void CalibPwmDialog::OnM3Check(wxCommandEvent&)
{
    RealState().SetModalFlag(0, m_m3->GetValue());
    if (BackEnd* be = Machine())
        be->SetOutput(kSpindleSignal, m_m3->GetValue());
}

// The value just entered wins and the opposite limit moves: min. S 30000 against max. S 24000
// raises the maximum to 30001. Neither Enter handler sends a duty; the output follows at the next
// UpdateOutput.
void CalibPwmDialog::OnMinimumEnter(wxCommandEvent&) { AdjustMaxima(); }
void CalibPwmDialog::OnMaximumEnter(wxCommandEvent&) { AdjustMinima(); }

// The full scale voltage has no partner to be ordered against, so reading is enough. UpdateOutput
// then shows the new voltage and sends the duty again.
void CalibPwmDialog::OnVoltageEnter(wxCommandEvent&)
{
    ReadLimits();
    UpdateOutput();
}

// Takes the displayed duty as the new minimum and lets the maximum give way. With 10..80 % and the
// slider at its end, 80 becomes the minimum and the maximum moves to 80.1.
void CalibPwmDialog::OnTakeMinPwm(wxCommandEvent&)
{
    m_minPwm->ChangeValue(m_showPwm->GetValue());
    AdjustMaxima();
}

// The counterpart for the maximum: with 10..80 % and the sliders at 0, 10 becomes the maximum and
// the minimum drops to 9.9.
void CalibPwmDialog::OnTakeMaxPwm(wxCommandEvent&)
{
    m_maxPwm->ChangeValue(m_showPwm->GetValue());
    AdjustMinima();
}

// Changes the live parameter at once and sends the duty again so that it goes out under the new
// inversion. Finish(false) takes the change back unless it was saved.
void CalibPwmDialog::OnInvertCheck(wxCommandEvent&)
{
    GetGeneralParams().InvertPwm = m_invert->GetValue();
    UpdateOutput();
}

// Closing the window counts as not saved. The outputs are switched off before the dialog goes
// away; EndModal is valid only for a modal dialog, so a modeless one destroys itself.
void CalibPwmDialog::OnClose(wxCloseEvent&)
{
    Finish(false);
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Destroy();
}
