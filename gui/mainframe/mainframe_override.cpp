// The main window: the feed, spindle and third overrides (sliders, reset
// buttons, step operations) and the jog speed steps.
#include "gui/mainframe/quorvane2frame.h"

#include "config/logging.h"
#include "gui/mainframe/overridesteps.h"
#include "motion/backend.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbox.h>

namespace {
// Keeps three override percentages and the jog speed in MotionState and brings each change to the
// slider and the back end. The three setters first ask CheckUserRight and, when refused, put the
// slider back on the stored value; ApplyFeedOverride is the feed path without that question. The
// up and down methods fetch the next value from Overrides and go through the setters, so the same
// right applies to them. Jog speed steps come from the speeds object in the same state and end in
// UpdateJogSpeedDisplay.
constexpr int RightOverrideFeed = 11050100;
constexpr int RightOverrideSpindle = 11050200;
} // namespace

void Quorvane2Frame::CreateOverrideControls(wxWindow* parent, wxSizer* sizer)
{
    MotionState& m = *m_motion;
    auto* box = new wxStaticBoxSizer(wxHORIZONTAL, parent, _("Overrides"));
    wxWindow* b = box->GetStaticBox();
    // Builds one labelled slider, starting at 100, and returns it so that the caller can keep the
    // pointer. A resetId of 0 means no reset button, as for "V %" below.
    auto column = [&](const wxString& title, int sliderId, int min, int max, int resetId) {
        auto* col = new wxStaticBoxSizer(wxVERTICAL, b, title);
        auto* slider = new wxSlider(col->GetStaticBox(), sliderId, 100, min, max, wxDefaultPosition, wxSize(-1, 120),
                                    wxSL_VERTICAL | wxSL_INVERSE | wxSL_LABELS);
        col->Add(slider, 1, wxEXPAND | wxALL, 2);
        if (resetId)
            col->Add(new wxButton(col->GetStaticBox(), resetId, _("Reset\n100%")), 0, wxEXPAND | wxALL, 2);
        box->Add(col, 1, wxEXPAND | wxALL, 2);
        return slider;
    };
    m.feedSlider = column(_("F %"), ID_FEED_SLIDER, 0, 150, ID_FEED_RESET);
    m.spindleSlider = column(_("S %"), ID_SPINDLE_SLIDER, 10, 150, ID_SPINDLE_RESET);
    m.thirdSlider = column(_("V %"), ID_THIRD_SLIDER, 50, 150, 0);
    sizer->Add(box, 0, wxEXPAND | wxALL, 4);
}

double Quorvane2Frame::GetFeedOverride() const { return m_motion->feedOverride; }
double Quorvane2Frame::GetSpindleOverride() const { return m_motion->spindleOverride; }
double Quorvane2Frame::GetThirdOverride() const { return m_motion->thirdOverride; }

// The request is compared before it is limited; what is stored, shown and sent on is the limited
// value, not the request.
void Quorvane2Frame::ApplyFeedOverride(double percent)
{
    MotionState& m = *m_motion;
    if (percent == m.feedOverride)
        return;
    m.feedOverride = Overrides::LimitFeedOrSpindle(percent);
    // The cast drops the fraction, so a stored 87.6 would show as 87 while the back end gets 87.6.
    // SetValue sends no slider event, so this does not call the setter again.
    if (m.feedSlider)
        m.feedSlider->SetValue(static_cast<int>(m.feedOverride));
    // Without a back end the value is still stored and shown.
    if (BackEnd* be = m_backEnd)
        be->SetFeedOverride(m.feedOverride);
}

void Quorvane2Frame::SetFeedOverride(double percent)
{
    if (!CheckUserRight(RightOverrideFeed, true)) {
        // The slider shows the value in force again.
        if (m_motion->feedSlider)
            m_motion->feedSlider->SetValue(static_cast<int>(m_motion->feedOverride));
        return;
    }
    ApplyFeedOverride(percent);
}

void Quorvane2Frame::SetSpindleOverride(double percent)
{
    MotionState& m = *m_motion;
    if (!CheckUserRight(RightOverrideSpindle, true)) {
        if (m.spindleSlider)
            m.spindleSlider->SetValue(static_cast<int>(m.spindleOverride));
        return;
    }
    if (percent == m.spindleOverride)
        return;
    m.spindleOverride = Overrides::LimitFeedOrSpindle(percent);
    if (m.spindleSlider)
        m.spindleSlider->SetValue(static_cast<int>(m.spindleOverride));
    if (BackEnd* be = m_backEnd)
        be->SetSpindleOverride(m.spindleOverride);
}

void Quorvane2Frame::SetThirdOverride(double percent)
{
    MotionState& m = *m_motion;
    if (!CheckUserRight(RightOverrideSpindle, true)) {
        if (m.thirdSlider)
            m.thirdSlider->SetValue(static_cast<int>(m.thirdOverride));
        return;
    }
    if (percent == m.thirdOverride)
        return;
    m.thirdOverride = percent;
    if (m.thirdSlider)
        m.thirdSlider->SetValue(static_cast<int>(percent));
    if (BackEnd* be = m_backEnd)
        be->SetThirdOverride(percent);
}

void Quorvane2Frame::FeedOverrideUp() { SetFeedOverride(Overrides::FeedUp(m_motion->feedOverride)); }
void Quorvane2Frame::FeedOverrideDown() { SetFeedOverride(Overrides::FeedDown(m_motion->feedOverride)); }
void Quorvane2Frame::SpindleOverrideUp() { SetSpindleOverride(Overrides::SpindleUp(m_motion->spindleOverride)); }
void Quorvane2Frame::SpindleOverrideDown() { SetSpindleOverride(Overrides::SpindleDown(m_motion->spindleOverride)); }

void Quorvane2Frame::ThirdOverrideUp()
{
    // Stays false when ThirdUp reports no step; then the setter is skipped, and no user right is
    // asked for nothing.
    bool changed = false;
    const double v = Overrides::ThirdUp(m_motion->thirdOverride, changed);
    if (changed)
        SetThirdOverride(v);
}

void Quorvane2Frame::ThirdOverrideDown()
{
    bool changed = false;
    const double v = Overrides::ThirdDown(m_motion->thirdOverride, changed);
    if (changed)
        SetThirdOverride(v);
}

void Quorvane2Frame::JogSpeedUp()
{
    // The next speed is looked up from the current one, so the stored speed must be replaced
    // before the display is updated.
    m_motion->jogSpeed = m_motion->speeds.SpeedUp(m_motion->jogSpeed);
    UpdateJogSpeedDisplay();
}

void Quorvane2Frame::JogSpeedDown()
{
    m_motion->jogSpeed = m_motion->speeds.SpeedDown(m_motion->jogSpeed);
    UpdateJogSpeedDisplay();
}

void Quorvane2Frame::SetJogSpeedFromRemote(double speed)
{
    m_motion->jogSpeed = m_motion->speeds.FromRemote(speed);
    UpdateJogSpeedDisplay();
}
