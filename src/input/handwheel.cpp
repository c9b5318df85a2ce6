/*
 * Turns handset buttons and wheel counts into jogs, override changes and program starts through a
 * state machine in m_mode: 0 idle, 1 axis jog, 2 start awaiting confirmation, 4 and 5 feed and
 * spindle override, 6 and 7 that confirmation on top of 4 or 5. Button handlers switch mode and
 * LEDs together, so LedsOff has to run while m_mode still names the old state. The enable button
 * completes an action: it engages the jog in mode 1 and starts the program in 2, 6 and 7. Poll
 * follows the back end, applies wheel steps to the overrides and refreshes the display.
 */
#include "input/handwheel.h"

#include <wx/intl.h>

#include "config/formatting.h"
#include "input/hotkeytarget.h"
#include "io/iomodules.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/backend.h"

#include <cmath>
#include <cstdlib>

namespace {

// Callers keep the loaded pointer in a local and test it, so the check and the call that follows
// use the same back end.
BackEnd* Be() { return currentBackEnd.load(); }

// Halves round upwards, also below zero: 2.5 gives 3 and -2.5 gives -2.
int RoundInt(double x) { return int(std::floor(x + 0.5)); }

} // namespace

HandWheel::HandWheel(HotkeyTarget* mainWindow, ZilmoModule* module)
    : HandWheel(mainWindow, module ? module->GetKind() : 0)
{
}

HandWheel::HandWheel(HotkeyTarget* mainWindow, int model) : m_main(mainWindow), m_model(model)
{
    GetGeneralParams().HandwheelKind = 1;
    FillSlots();
}

HandWheel::~HandWheel() { GetGeneralParams().HandwheelKind = 0; }

// Packs the enabled handwheel axes without gaps, at most six of nine: axes 0, 2 and 5 land in
// slots 0, 1 and 2. Unused slots keep axis -1, so a negative slot 0 means that there is no axis at
// all.
void HandWheel::FillSlots()
{
    const AxisConfig& ac = GetAxisConfig();
    const MachineParams& mp = GetMachineParams();
    const bool inch = GetGeneralParams().DisplayInch;
    int j = 0;
    for (int k = 0; k < 9 && j < kSlots; ++k) {
        if (!ac.IsAxisEnabled(k) || !mp.Axis[k].HandwheelAxis)
            continue;
        m_slotAxis[j] = k;
        const wxString letter = ac.AxisLetterOfChannel(k);
        m_slotLetter[j] = letter.empty() ? ' ' : char(letter[0].GetValue());
        if (IsRotaryAxisName(ac.NameOfAxis(k)))
            m_slotUnit[j] = wxString(wxUniChar(0xB0)) + " ";
        else
            m_slotUnit[j] = inch ? "in" : "mm";
        ++j;
    }
}

bool HandWheel::EnaAlways() const { return GetMachineParams().WheelEnaAlways; }

void HandWheel::SetLed(int output, bool on)
{
    if (BackEnd* be = Be())
        be->SetOutputImmediate(output, on);
}

void HandWheel::LedsOff()
{
    switch (m_mode) {
    case 1:
        SetLed(LedAxis1 + m_slot, false);
        SetLed(LedSpeed, false);
        break;
    case 2: SetLed(LedStart, false); break;
    case 4: SetLed(LedFeed, false); break;
    case 5: SetLed(LedSpindle, false); break;
    // Modes 6 and 7 do more than switch LEDs: the confirmation is dropped and m_mode falls back to
    // the override below it. Code that tests m_mode after LedsOff therefore never sees 6 or 7.
    case 6:
        SetLed(LedStart, false);
        m_mode = 4;
        SetLed(LedFeed, false);
        break;
    case 7:
        SetLed(LedStart, false);
        m_mode = 5;
        SetLed(LedSpindle, false);
        break;
    default: break;
    }
}

void HandWheel::SelectAxis()
{
    m_mode = 1;
    m_blink = 0;
    m_main->GetJogParameters(&m_jogStep, &m_jogSpeed, m_slotAxis[m_slot], m_speedToggle ? 0 : 1);
    SetLed(LedSpeed, m_speedToggle);
    SetLed(LedAxis1 + m_slot, true);
    // With the enable button already held, no new press will come to engage the jog, so it starts
    // here. Step and speed must have been fetched before this.
    if (EnaAlways() && m_enableHeld)
        StartJog();
}

void HandWheel::StartJog()
{
    // The main window can refuse the wheel mode; the jog then stays disengaged and the back end is
    // not told.
    if (!m_main->HandwheelMode(true))
        return;
    if (BackEnd* be = Be())
        be->SetHandwheelJog(true, m_slotAxis[m_slot], m_jogStep, m_jogSpeed, true);
    m_jogEngaged = true;
    m_jogReported = false;
}

void HandWheel::StopJog()
{
    // Without an engaged jog nothing changes, not even the mode; otherwise the mode ends at 0.
    // Callers that still need the old mode must save it first.
    if (!m_jogEngaged)
        return;
    m_main->HandwheelMode(false);
    if (BackEnd* be = Be())
        be->SetHandwheelJog(false, 0, 0.0, 0.0, true);
    m_jogEngaged = false;
    LedsOff();
    m_mode = 0;
}

void HandWheel::ResetWheelReference()
{
    BackEnd* be = Be();
    // Turns made before an override mode was entered must not count as steps in it.
    m_wheelRef = be ? be->GetHandwheelValue(0) : 0;
}

int HandWheel::TakeWheelSteps()
{
    BackEnd* be = Be();
    const int v = be ? be->GetHandwheelValue(0) : 0;
    // The reference follows the wheel while the enable button is up, so turning it then causes no
    // jump once the button is pressed.
    if (EnaAlways() && !m_enableHeld) {
        m_wheelRef = v;
        return 0;
    }
    // Four counts make one step and the division truncates towards zero: from reference 100, a
    // reading of 103 gives 0 and 92 gives -2. With 0 the reference stays, so slow turning still
    // adds up.
    const int d = (v - m_wheelRef) / 4;
    if (d > 0)
        m_wheelRef += 4 * d - 1;
    else if (d < 0)
        m_wheelRef += 4 * d + 1;
    // Restarting the blink phase keeps the value visible while the wheel is turned.
    if (d != 0)
        m_blink = 0;
    return d;
}

// --- buttons ------------------------------------------------------------------

void HandWheel::OnDoorButton()
{
    // The jog ends even when the request itself is then refused because the enable button is up or
    // the machine is busy.
    if (EnaAlways()) {
        StopJog();
        if (!m_enableHeld || m_busy)
            return;
    } else if (m_jogEngaged || m_busy)
        return;
    m_main->RequestDoorUnlock();
}

void HandWheel::OnCoolantButton()
{
    if (EnaAlways() ? !m_enableHeld : m_jogEngaged)
        return;
    m_main->ToggleSpindleOrCoolant(8);
}

// Runs the action, except when the enable button is always needed and not held: the press then
// acts as a stop.
void HandWheel::OriginLike(void (HandWheel::*action)())
{
    if (m_enableHeld)
        (this->*action)();
    else if (EnaAlways())
        m_main->OnStopButton();
    else
        (this->*action)();
}

void HandWheel::GoZeroPos() { m_main->OnZeroPos(); }
void HandWheel::GoParkPos() { m_main->OnParkPos(); }
void HandWheel::GoMeasure() { m_main->InvokeUserMacro(1); }
void HandWheel::GoHome() { m_main->StartHoming(-1); }
void HandWheel::OnOriginButton() { OriginLike(&HandWheel::GoZeroPos); }
void HandWheel::OnParkButton() { OriginLike(&HandWheel::GoParkPos); }
void HandWheel::OnMeasureButton() { OriginLike(&HandWheel::GoMeasure); }
void HandWheel::OnHomeButton() { OriginLike(&HandWheel::GoHome); }

void HandWheel::AxisOrSpeed(bool speed)
{
    if (EnaAlways() ? (!m_enableHeld || m_busy) : (m_jogEngaged || m_busy))
        return;
    // Without a filled slot there is no axis to jog.
    if (m_slotAxis[0] < 0)
        return;
    LedsOff();
    // Only a press in jog mode steps the axis or flips the speed. From another mode the first
    // press just selects the current slot again, after the homing check.
    if (m_mode == 1) {
        if (EnaAlways())
            StopJog();
        if (speed)
            m_speedToggle = !m_speedToggle;
        else {
            int s = m_slot;
            // Skips empty slots and wraps to slot 0: with slots 0 to 2 filled, slot 2 is followed
            // by 0.
            do {
                ++s;
            } while (s < kSlots && m_slotAxis[s] < 0);
            m_slot = s < kSlots ? s : 0;
        }
    } else if (!m_main->CheckHoming(true)) {
        Deactivate(false);
        return;
    }
    SelectAxis();
}

void HandWheel::OnAxisButton() { AxisOrSpeed(false); }
void HandWheel::OnSpeedButton() { AxisOrSpeed(true); }

void HandWheel::OnZeroButton()
{
    // Saved first because OverrideButtonAllowed may end the jog, which sets m_mode to 0; the test
    // for jog mode below would then fail.
    const int mode = m_mode;
    if (!OverrideButtonAllowed())
        return;
    if (mode != 1 || !HasSlot())
        return;
    if (!m_busy)
        m_main->ResetAxis(m_slotAxis[m_slot]);
    // Restores the jog mode that the guard may have ended and, with the enable button held,
    // resumes the jog.
    SelectAxis();
}

void HandWheel::OnStartButton()
{
    if (EnaAlways() ? !(m_enableHeld || m_busy) : m_jogEngaged)
        return;
    // A second press withdraws the pending confirmation.
    if (m_mode == 2 || m_mode == 6 || m_mode == 7) {
        Deactivate(false);
        return;
    }
    if (m_busy) {
        m_main->OnStopButton();
        return;
    }
    if (!m_main->IsJogEnabled())
        return;
    // With the enable button always needed, start is taken while the wheel
    // jogs: the confirmation is no jog mode, so the jog ends here.  Left on,
    // the wheel would go on moving the axis after the enable button is let
    // go, and the program would start into a running wheel jog.
    StopJog();
    // Keeps modes 4 and 5, so the next line can put the confirmation on top of the override: 4
    // becomes 6, 5 becomes 7, anything else 2.
    Deactivate(true);
    m_mode = m_mode == 4 ? 6 : m_mode == 5 ? 7 : 2;
    SetLed(LedStart, true);
    // The guards above let this point be reached only with the enable button held, so for model 1
    // the confirmation is given at once.
    if (m_model == 1 && EnaAlways())
        OnEnableButton(true);
}

void HandWheel::ToggleOverrideMode(int overrideMode, int confirmMode, int led)
{
    // Has to precede the tests, as it turns 6 into 4 and 7 into 5. The feed button thus leads from
    // 0 to 4, from 2 to 6, and from 4 or 6 to 0.
    LedsOff();
    m_blink = 0;
    if (m_mode == 2) {
        m_mode = confirmMode;
        SetLed(LedStart, true);
        SetLed(led, true);
        ResetWheelReference();
    } else if (m_mode == overrideMode) {
        m_mode = 0;
    } else {
        m_mode = overrideMode;
        SetLed(led, true);
        ResetWheelReference();
    }
}

void HandWheel::ToggleFeedMode() { ToggleOverrideMode(4, 6, LedFeed); }
void HandWheel::ToggleSpindleMode() { ToggleOverrideMode(5, 7, LedSpindle); }

bool HandWheel::OverrideButtonAllowed()
{
    if (EnaAlways()) {
        if (!m_enableHeld)
            return false;
        StopJog();
        return true;
    }
    return !m_jogEngaged;
}

void HandWheel::OnFeedButton()
{
    if (OverrideButtonAllowed())
        ToggleFeedMode();
}

void HandWheel::OnSpindleButton()
{
    if (OverrideButtonAllowed())
        ToggleSpindleMode();
}

void HandWheel::StartFeedOverride()
{
    // The toggle would switch the feed override off again in these modes.
    if (m_mode == 4 || m_mode == 6)
        return;
    ToggleFeedMode();
}

void HandWheel::OnEnableButton(bool pressed)
{
    m_enableHeld = pressed;
    SetLed(LedEnable, pressed);
    switch (m_mode) {
    case 1:
        m_jogEngaged = pressed;
        m_jogReported = false;
        m_blink = 0;
        if (m_main->HandwheelMode(pressed))
            if (BackEnd* be = Be())
                be->SetHandwheelJog(pressed, m_slotAxis[m_slot], m_jogStep, m_jogSpeed, true);
        break;
    case 2:
    case 6:
    case 7:
        if (pressed) {
            SetLed(LedStart, false);
            // The confirmation is used up before the start is passed on; an override mode below it
            // stays in force, 6 returning to 4 and 7 to 5.
            m_mode = m_mode == 2 ? 0 : m_mode == 6 ? 4 : 5;
            m_main->OnStartButton();
        } else
            m_jogEngaged = false;
        break;
    case 4:
        // A feed override of 80 jumps to 100, but one below 50 is left as it is.
        if (pressed && !EnaAlways() && m_main->GetFeedOverride() >= 50)
            m_main->SetFeedOverride(100);
        break;
    case 5:
        if (pressed && !EnaAlways())
            m_main->SetSpindleOverride(100);
        break;
    case 0: m_jogEngaged = false; break;
    default: break;
    }
}

void HandWheel::OnPanicButton()
{
    // The panic button ends an engaged wheel jog and stops any motion.
    StopJog();
    Deactivate(false);
    if (BackEnd* be = Be())
        be->StopMotion();
}

// --- the rest of the program -------------------------------------------------------

void HandWheel::Deactivate(bool keepOverride)
{
    if (keepOverride && (m_mode == 4 || m_mode == 5))
        return;
    LedsOff();
    m_mode = 0;
    // An empty text makes the next Poll set the display mode and send its page again.
    m_lastDisplay.clear();
}

void HandWheel::SetActive(bool on)
{
    m_active = on;
    if (!on)
        Deactivate(false);
}

void HandWheel::Shutdown()
{
    Deactivate(false);
    if (BackEnd* be = Be()) {
        be->SetDisplayMode(0);
        be->SetDisplayText(wxString());
    }
}

void HandWheel::PollAnalogInputs()
{
    if (EnaAlways() && !m_enableHeld)
        return;
    BackEnd* be = Be();
    if (!be)
        return;
    const int a = be->GetHandwheelValue(3);
    const int b = be->GetHandwheelValue(4);
    const int c = be->GetHandwheelValue(5);
    if (c != m_lastSelector) {
        m_main->StepJogSpeed(c);
        m_lastSelector = c;
    }
    // Two slopes meet at 100 %: readings 0, 250 and 500 give 0, 50 and 100 %, and 1000 gives 150
    // %.
    const int p = a <= 500 ? (2 * a + 5) / 10 : (a + 505) / 10;
    // Changes of up to 5 counts are ignored as jitter, except at exactly 500, so that 100 % can be
    // reached from a reading close by.
    if (std::abs(a - m_lastFeedPot) > 5 || a == 500) {
        if (p != m_lastFeedPercent) {
            // The first pass only records the knob positions, so connecting a handset does not
            // alter the overrides.
            if (m_primed)
                m_main->SetFeedOverride(p);
            m_lastFeedPercent = p;
        }
        m_lastFeedPot = a;
    } else if (p == m_lastFeedPercent)
        m_lastFeedPot = a;
    // One slope here, so the spindle starts at 50 %: readings 0, 500 and 1000 give 50, 100 and 150
    // %.
    const int q = (b + 505) / 10;
    if (std::abs(b - m_lastSpindlePot) > 5 || b == 500) {
        if (q != m_lastSpindlePercent) {
            if (m_primed)
                m_main->SetSpindleOverride(q);
            m_lastSpindlePercent = q;
        }
        m_lastSpindlePot = b;
    } else if (q == m_lastSpindlePercent)
        m_lastSpindlePot = b;
    m_primed = true;
}

void HandWheel::Poll()
{
    BackEnd* be = Be();
    const bool busy = be && be->IsBusy();
    // The LED is written only when the busy state changes; writing it on every pass would wipe out
    // the light of a pending confirmation.
    if (busy != m_busy) {
        SetLed(LedStart, busy);
        m_busy = busy;
    }
    // The main window may end the back end's wheel jog on its own (another
    // action, a stop): the logic then no longer counts the jog as engaged.
    // The back end's state decides, once it has reported the jog running; a
    // jog it has not started yet stays engaged.
    if (!be)
        m_jogEngaged = false;
    else if (m_jogEngaged) {
        if (be->IsHandwheelJogActive())
            m_jogReported = true;
        else if (m_jogReported)
            m_jogEngaged = false;
    }

    wxString page;
    switch (m_mode) {
    case 0: FormatAxisPage(page); break;
    case 1:
        FormatAxisPage(page);
        // The steps are discarded, since the back end moves the axis itself; the call keeps the
        // reference current and restarts the blinking.
        TakeWheelSteps();
        break;
    case 2: FormatConfirmPage(page); break;
    case 4:
        m_main->SetFeedOverride(m_main->GetFeedOverride() + TakeWheelSteps());
        FormatOverridePage(page);
        break;
    case 5:
        m_main->SetSpindleOverride(m_main->GetSpindleOverride() + TakeWheelSteps());
        FormatOverridePage(page);
        break;
    case 6:
        FormatConfirmPage(page);
        m_main->SetFeedOverride(m_main->GetFeedOverride() + TakeWheelSteps());
        break;
    case 7:
        FormatConfirmPage(page);
        m_main->SetSpindleOverride(m_main->GetSpindleOverride() + TakeWheelSteps());
        break;
    default: break;
    }

    if (m_model == 1) {
        PollAnalogInputs();
        if (m_mode == 2 || m_mode == 6) {
            if (m_blink == 7)
                SetLed(LedStart, false);
            else if (m_blink == 14)
                SetLed(LedStart, true);
        }
    } else if (page != m_lastDisplay && be) {
        if (m_lastDisplay.empty())
            be->SetDisplayMode(0x7FFF);
        m_lastDisplay = page;
        be->SetDisplayText(page);
    }
    // The counter runs from 0 to 14, which is 0.6 s at 40 ms per call; while inactive it stays at
    // 0 and nothing blinks.
    ++m_blink;
    if (m_blink > 14 || !m_active)
        m_blink = 0;
}

// --- display pages ------------------------------------------------------------------

void HandWheel::FormatAxisPage(wxString& page)
{
    AxisVector pos;
    m_main->GetWorkPosition(&pos);
    // The display has three lines, so it shows either slots 0 to 2 or 3 to 5, whichever group
    // holds the selected one.
    const int first = m_slot <= 2 ? 0 : 3;
    for (int s = first; s < first + 3; ++s) {
        if (m_slotAxis[s] < 0) {
            page += wxString(' ', 16);
            continue;
        }
        wxString value;
        if (!(m_mode == 1 && s == m_slot && m_blink > 7))
            value = FormatFixed(pos[m_slotAxis[s]], 4, false);
        // Padding to 11, also for a value blanked by blinking, keeps each line at 16 characters:
        // letter, colon, value, space and two for the unit.
        if (value.length() < 11)
            value = wxString(' ', 11 - value.length()) + value;
        page += wxString::Format("%c:%s %s", m_slotLetter[s], value, m_slotUnit[s]);
    }
}

void HandWheel::FormatOverridePage(wxString& page)
{
    // Twelve characters here and four for the percentage, or four blanks while blinking, fill one
    // 16-character line.
    page += wxString::Format("S:%8d  ", RoundInt(m_main->GetActualSpindle()));
    if (m_mode == 5 && m_blink > 7)
        page += "    ";
    else
        page += wxString::Format("%3d%%", RoundInt(m_main->GetSpindleOverride()));
    page += wxString::Format("F:%8d  ", RoundInt(m_main->GetActualFeed()));
    if (m_mode == 4 && m_blink > 7)
        page += "    ";
    else
        page += wxString::Format("%3d%%", RoundInt(m_main->GetFeedOverride()));
    page += wxString::Format(_("%c: Step=%s"), m_slotLetter[m_slot], FormatFixed(m_jogStep, 4, true));
    page += m_slotUnit[m_slot];
    if (page.length() < 48)
        page += wxString(' ', 48 - page.length());
}

void HandWheel::FormatConfirmPage(wxString& page)
{
    // Three lines of 16 characters run together, so a translation has to keep the padding.
    page += _("Confirm start   with enable     button          ");
}
