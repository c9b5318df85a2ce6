// The main window: the feed, spindle and third overrides (the sliders and
// reset buttons of "Program" reach them through the registry, the hot keys
// through the step operations) and the jog speed steps.
#include "gui/mainframe/quorvane2frame.h"

#include "config/logging.h"
#include "gui/mainframe/overridesteps.h"
#include "motion/backend.h"


namespace {
constexpr int RightOverrideFeed = 11050100;
constexpr int RightOverrideSpindle = 11050200;
} // namespace

double Quorvane2Frame::GetFeedOverride() const { return m_motion->feedOverride; }
double Quorvane2Frame::GetSpindleOverride() const { return m_motion->spindleOverride; }
double Quorvane2Frame::GetThirdOverride() const { return m_motion->thirdOverride; }

void Quorvane2Frame::ApplyFeedOverride(double percent)
{
    MotionState& m = *m_motion;
    if (percent == m.feedOverride)
        return;
    m.feedOverride = Overrides::LimitFeedOrSpindle(percent);
    m_gui->SetIndicatorValue(10002, m.feedOverride);
    if (BackEnd* be = m_backEnd)
        be->SetFeedOverride(m.feedOverride);
}

void Quorvane2Frame::SetFeedOverride(double percent)
{
    if (!CheckUserRight(RightOverrideFeed, true)) {
        // The slider shows the value in force again.
        m_gui->SetIndicatorValue(10002, m_motion->feedOverride);
        return;
    }
    ApplyFeedOverride(percent);
}

void Quorvane2Frame::SetSpindleOverride(double percent)
{
    MotionState& m = *m_motion;
    if (!CheckUserRight(RightOverrideSpindle, true)) {
        m_gui->SetIndicatorValue(10003, m.spindleOverride);
        return;
    }
    if (percent == m.spindleOverride)
        return;
    m.spindleOverride = Overrides::LimitFeedOrSpindle(percent);
    m_gui->SetIndicatorValue(10003, m.spindleOverride);
    if (BackEnd* be = m_backEnd)
        be->SetSpindleOverride(m.spindleOverride);
}

void Quorvane2Frame::SetThirdOverride(double percent)
{
    MotionState& m = *m_motion;
    if (!CheckUserRight(RightOverrideSpindle, true)) {
        m_gui->SetIndicatorValue(10006, m.thirdOverride);
        return;
    }
    if (percent == m.thirdOverride)
        return;
    m.thirdOverride = percent;
    m_gui->SetIndicatorValue(10006, percent);
    if (BackEnd* be = m_backEnd)
        be->SetThirdOverride(percent);
}

void Quorvane2Frame::FeedOverrideUp() { SetFeedOverride(Overrides::FeedUp(m_motion->feedOverride)); }
void Quorvane2Frame::FeedOverrideDown() { SetFeedOverride(Overrides::FeedDown(m_motion->feedOverride)); }
void Quorvane2Frame::SpindleOverrideUp() { SetSpindleOverride(Overrides::SpindleUp(m_motion->spindleOverride)); }
void Quorvane2Frame::SpindleOverrideDown() { SetSpindleOverride(Overrides::SpindleDown(m_motion->spindleOverride)); }

void Quorvane2Frame::ThirdOverrideUp()
{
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
