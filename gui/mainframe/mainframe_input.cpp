// The main window: the USB pendant (probe and events), hot keys wired to
// controller inputs, the handwheel jog mode, the suspension of all input
// while a modal dialog is open, and the operations the hot-key table calls.
#include "gui/mainframe/peripherystate.h"

#include <algorithm>

#include "QuorvRC/rcevent.h"
#include "QuorvRC/usb_handwheel.h"
#include "config/errors.h"
#include "config/logging.h"
#include "config/messages.h"
#include "config/transformation.h"
#include "gui/operation/dontanoymsgbox.h"
#include "gui/operation/prgexecstate.h"
#include "gui/mainframe/framerights.h"
#include "gui/users/usermanagement.h"
#include "input/hardkeyevent.h"
#include "input/hotkeys.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"

void Quorvane2Frame::PeripheryDeleter::operator()(PeripheryState* state) const
{
    if (!state)
        return;
    // The pendant's reader stops before the frame it posts to goes away.
    if (state->pendant)
        state->pendant->EnableTarget(false, state->frame);
    state->pendant.reset();
    state->watcher.reset();
    if (Hotkeys* hotkeys = GetHotkeys(); hotkeys && hotkeys->GetTargetWindow() == state->frame)
        hotkeys->SetTargetWindow(nullptr);
    delete state;
}

Quorvane2Frame::PeripheryState& Quorvane2Frame::Periphery()
{
    if (!m_periphery) {
        m_periphery.reset(new PeripheryState);
        m_periphery->frame = this;
    }
    return *m_periphery;
}

void Quorvane2Frame::BindPeripheryEvents()
{
    Periphery();
    Bind(EVT_HARDKEY_DOWN, &Quorvane2Frame::OnHardKey, this);
    Bind(EVT_HARDKEY_UP, &Quorvane2Frame::OnHardKey, this);
    Bind(wxEVT_BUTTON, &Quorvane2Frame::OnToolChange, this, ID_TOOL_CHANGE);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuLogin, this, ID_MENU_LOGIN);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuLogout, this, ID_MENU_LOGOUT);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuUsers, this, ID_MENU_USERS);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuCreateNcFile, this, ID_MENU_CREATE_NC);
    Bind(wxEVT_BUTTON, &Quorvane2Frame::OnEditProgram, this, ID_EDIT_PROGRAM);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnSupport, this, ID_MENU_SUPPORT);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuManual, this, ID_MENU_USER_MANUAL);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuManual, this, ID_MENU_REFERENCE_MANUAL);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuAbout, this, ID_MENU_ABOUT);
    Bind(wxEVT_BUTTON, &Quorvane2Frame::OnResetPartCounter, this, ID_RESET_PART_COUNTER);
    if (UserManagement* users = GetUserManagement())
        users->SetFrame(this, [this] { OnUserChanged(); });
    UpdateUserMacroList();
    EnableUserMacroButtons();
    // The watcher once the event loop runs.
    CallAfter([this] { StartFileWatcher(); });
    if (Hotkeys* hotkeys = GetHotkeys())
        hotkeys->SetTargetWindow(this);
}

int Quorvane2Frame::GetManualAction() const { return m_periphery ? m_periphery->manualAction : 0; }

void Quorvane2Frame::SetManualAction(int action) { Periphery().manualAction = action; }

int Quorvane2Frame::GetInputSuspendCount() const { return m_periphery ? m_periphery->inputSuspendCount : 0; }

USB_HandWheel* Quorvane2Frame::GetPendant() const { return m_periphery ? m_periphery->pendant.get() : nullptr; }

void Quorvane2Frame::SetPendantFactory(PendantFactory factory) { Periphery().pendantFactory = std::move(factory); }

// --- the pendant -----------------------------------------------------------

void Quorvane2Frame::DetectHandwheel()
{
    PeripheryState& p = Periphery();
    if (p.pendant)
        return; // detected once per run
    const wxString connected = _("%s connected via USB");
    int found = -1;
    std::unique_ptr<USB_HandWheel> device = ::DetectHandwheel(this, p.pendantFactory, &found);
    if (device)
        Print(wxString::Format(connected, wxGetTranslation(HandWheelDeviceName(found))));
    // Neither handwheel of the XHC family answered, nor anything before them.
    if (found < 0)
        ShowDontAnoyMessage(_("The XHC Handwheel is not connected or powered off."), _("Important information"), 6,
                            wxOK | wxCENTRE, this);
    if (!device) {
        ShowMessageBox(_("A third party USB Handwheel is not connected or powered off."), _("Warning"),
                       wxOK | wxCENTRE);
        LogMessage(0x12, "no handwheel found");
        return;
    }
    LogMessage(0x12, "*RemoteControl IsOk == true");
    p.pendant = std::move(device);
    p.pendantIndex = found;
    Bind(EVT_RC_EVENT, &Quorvane2Frame::OnRCEvent, this, RC_DATA_EVENT);
    Bind(EVT_RC_EVENT, &Quorvane2Frame::OnRCEvent, this, RC_STATUS_EVENT);
    // A dialog open at this moment switches delivery on when it closes.
    if (p.inputSuspendCount == 0)
        p.pendant->EnableTarget(true, this);
}

void Quorvane2Frame::OnRCEvent(RCEvent& event)
{
    const RCEvent ev(event);
    if (ev.GetId() != RC_DATA_EVENT)
        return; // the connection state changes nothing here
    PeripheryState& p = Periphery();
    const int mask = ev.GetChangeMask();
    double speed = ev.GetJogSpeed();
    double step = ev.GetStep();
    const int axis = ev.GetAxis();
    const int range = ev.GetJogMode();
    BackEnd* be = m_backEnd;
    if (be && !be->IsBusy()) {
        if (mask & RC_JOGAXIS) {
            // An axis change arriving while the previous one is still being
            // handled (the homing question's event loop) is dropped whole.
            if (p.rcJogBusy)
                return;
            p.rcJogBusy = true;
            HandwheelMode(axis >= 0);
            if (axis < 0) {
                be->SetHandwheelJog(false, 0, 0.0, 0.0, true);
                LogMessage(0x13, "SetHandwheelJog Off");
            } else {
                const bool keepOwn = p.pendant && p.pendant->GetKind() == 3 && range < 0;
                if (!keepOwn && GetJogParameters(&step, &speed, axis, range) && p.pendant)
                    p.pendant->SetJogStep(step);
                if (GetAxisConfig().IsAxisEnabled(axis)) {
                    be->SetHandwheelJog(true, axis, step, speed, true);
                    LogMessage(0x13, "SetHandwheelJog On, Axis: %d, speed: %02f, step: %02f", axis, speed, step);
                }
            }
            p.rcJogBusy = false;
        }
        if (mask & RC_JOGSPEED)
            SetJogSpeedFromRemote(ev.GetJogSpeed());
        if (mask & RC_JOGSTEP)
            SetJogStep(ev.GetStep());
    }
    // Keys and the override potentiometers act while the machine runs too.
    if (mask & (RC_KEY | RC_DIRKEY)) {
        if (Hotkeys* hotkeys = GetHotkeys())
            hotkeys->OnRemoteButton(ev.GetKey(), ev.IsKeyDown());
    }
    if (mask & RC_FEED)
        SetFeedOverride(ev.GetFeedValue());
    if (mask & RC_SPINDLE)
        SetSpindleOverride(ev.GetSpindleValue());
}

bool Quorvane2Frame::HandwheelMode(bool on)
{
    PeripheryState& p = Periphery();
    LogMessage(0x12, "HandwheelMode on=%d action=%d", on ? 1 : 0, p.manualAction);
    if (on && p.manualAction == 0) {
        if (!CheckHoming(true))
            return false;
        LogMessage(0x12, "HandwheelMode CheckHoming ok");
        // The question may have started a homing meanwhile.
        if (p.manualAction != 0)
            return false;
        p.manualAction = 4;
        m_prgState->MarkMoved();
        LogMessage(0x12, "HandwheelMode action=jogWheel");
        return true;
    }
    if (!on && p.manualAction == 4) {
        p.manualAction = 0;
        return true;
    }
    return false;
}

void Quorvane2Frame::LeaveHandwheelMode()
{
    if (HandwheelMode(false) && m_backEnd)
        m_backEnd->SetHandwheelJog(false, 0, 0.0, 0.0, true);
}

void Quorvane2Frame::SuspendInput()
{
    PeripheryState& p = Periphery();
    if (p.inputSuspendCount++ != 0)
        return;
    if (p.manualAction == 4) {
        if (m_backEnd)
            m_backEnd->SetHandwheelJog(false, 0, 0.0, 0.0, true);
        p.manualAction = 0;
    }
    if (Hotkeys* hotkeys = GetHotkeys())
        hotkeys->SetEnabled(false);
    if (p.pendant)
        p.pendant->EnableTarget(false, this);
}

void Quorvane2Frame::ResumeInput()
{
    PeripheryState& p = Periphery();
    if (p.inputSuspendCount == 0)
        return; // unpaired: nothing to give back
    if (--p.inputSuspendCount != 0)
        return;
    if (Hotkeys* hotkeys = GetHotkeys())
        hotkeys->SetEnabled(true);
    if (p.pendant)
        p.pendant->EnableTarget(true, this);
}

void Quorvane2Frame::OnHardKey(HardKeyEvent& event)
{
    if (Hotkeys* hotkeys = GetHotkeys())
        hotkeys->ExecuteFunction(event);
}

// --- readiness ---------------------------------------------------------------

bool Quorvane2Frame::CheckMachineReady(bool allowMaintenance, bool allowDoorJog)
{
    BackEnd* be = m_backEnd;
    if (!be)
        return false;
    bool ok = false;
    switch (be->GetEstopState()) {
    case BackEnd::estopDemo:
    case BackEnd::estopReady:
    case 7: // ready, handwheel jog
        ok = true;
        break;
    case BackEnd::estopMaintenance:
        ok = allowMaintenance;
        break;
    case BackEnd::estopDoorOpen:
        ok = allowDoorJog && GetGeneralParams().SafetyDoorMode == 3;
        break;
    default:
        ok = false;
        break;
    }
    if (!ok)
        Print(Error_t(be->GetStopReason()).GetText());
    return ok;
}

bool Quorvane2Frame::CheckHoming(bool)
{
    // The homing question belongs to the homing controls; without them no
    // axis asks to be homed first.
    return true;
}

// --- jogging and overrides as the hot keys and pendants ask for them ---------

void Quorvane2Frame::Hotkey_JogStart(int axis, bool positive, int, int secondAxis, bool secondPositive)
{
    LogMessage(0x8003, "Hotkey_JogStart axis %d%c", axis, positive ? '+' : '-');
    BackEnd* be = m_backEnd;
    PeripheryState& p = Periphery();
    if (!be || axis < 0 || axis > 8 || p.manualAction != 0)
        return;
    // The hot key asks the same rights as the jog buttons.
    if (!CheckActionRight(FrameRights::JogAxis(axis)))
        return;
    if (secondAxis >= 0 && (secondAxis > 8 || !CheckActionRight(FrameRights::JogAxis(secondAxis))))
        return;
    if (!CheckHoming(false) || !CheckMachineReady(false, true))
        return;
    // The first entry of the jog speed list, per minute in the parameter file.
    const double speed = std::max(GetMachineParams().JogSpeed[0] / 60.0, 0.01);
    p.manualAction = 1;
    m_prgState->MarkMoved();
    if (secondAxis >= 0)
        be->JogTwoAxes(axis, positive, secondAxis, secondPositive, p.jogStep, speed, false);
    else
        be->Jog(axis, positive, p.jogStep, speed, false);
}

void Quorvane2Frame::Hotkey_JogStop()
{
    PeripheryState& p = Periphery();
    if (p.manualAction != 1)
        return;
    LogMessage(0x8003, "Hotkey_JogStop");
    // A step jog ends by itself; a continuous one is stopped.
    if (p.jogStep == 0.0 && m_backEnd)
        m_backEnd->StopMotion();
}

bool Quorvane2Frame::GetJogParameters(double*, double*, int, int range)
{
    // Without the handwheel table of the jog controls the event's own step
    // and speed stay in force.
    (void)range;
    return false;
}

void Quorvane2Frame::JogSpeedUp() {}
void Quorvane2Frame::JogSpeedDown() {}
void Quorvane2Frame::SelectJogSpeed(int) {}
void Quorvane2Frame::StepJogSpeed(int) {}
void Quorvane2Frame::SelectJogStep(int) {}
void Quorvane2Frame::SetJogSpeedFromRemote(double) {}

void Quorvane2Frame::SetJogStep(double step)
{
    if (step >= 0.0)
        Periphery().jogStep = step;
}

double Quorvane2Frame::GetJogStep() const { return m_periphery ? m_periphery->jogStep : 0.0; }

bool Quorvane2Frame::IsJogEnabled() { return !IsMachineRunning(false) && !m_prgState->IsRunning(); }

void Quorvane2Frame::OnAbortOrFeedHold()
{
    LogMessage(0x13, "UserAction: AbortOrFeedHold");
    ClearCommandQueue();
    if (m_backEnd && m_backEnd->IsBusy())
        OnStopButton();
}

void Quorvane2Frame::OnFeedResume()
{
    if (m_backEnd && (m_backEnd->GetState() & BackEnd::statePaused))
        m_backEnd->ContinueProgram();
}

void Quorvane2Frame::ToggleSpindleOrCoolant(int) {}

void Quorvane2Frame::ToggleStartFromGui()
{
    if (m_prgState->IsRunning())
        OnStopButton();
    else
        OnStartButton();
    m_prgState->UpdateButton();
}

void Quorvane2Frame::RewindFromGui() { OnRewind(); }

void Quorvane2Frame::FeedOverrideUp() { SetFeedOverride(GetFeedOverride() + 10.0); }
void Quorvane2Frame::FeedOverrideDown() { SetFeedOverride(GetFeedOverride() - 10.0); }
void Quorvane2Frame::SpindleOverrideUp() { SetSpindleOverride(GetSpindleOverride() + 10.0); }
void Quorvane2Frame::SpindleOverrideDown() { SetSpindleOverride(GetSpindleOverride() - 10.0); }
void Quorvane2Frame::ThirdOverrideUp() {}
void Quorvane2Frame::ThirdOverrideDown() {}

void Quorvane2Frame::SetFeedOverride(double percent)
{
    PeripheryState& p = Periphery();
    p.feedOverride = std::clamp(percent, 0.0, 200.0);
    if (m_backEnd)
        m_backEnd->SetFeedOverride(p.feedOverride);
}

void Quorvane2Frame::SetSpindleOverride(double percent)
{
    PeripheryState& p = Periphery();
    p.spindleOverride = std::clamp(percent, 0.0, 200.0);
    if (m_backEnd)
        m_backEnd->SetSpindleOverride(p.spindleOverride);
}

double Quorvane2Frame::GetFeedOverride() { return Periphery().feedOverride; }
double Quorvane2Frame::GetSpindleOverride() { return Periphery().spindleOverride; }
double Quorvane2Frame::GetActualFeed() { return m_backEnd ? m_backEnd->GetActualFeed() : 0.0; }
double Quorvane2Frame::GetActualSpindle() { return m_backEnd ? m_backEnd->GetActualSpindle() : 0.0; }

void Quorvane2Frame::GetWorkPosition(AxisVector* pos)
{
    MachineState* state = GetCurrentState();
    if (!pos || !m_backEnd || !state)
        return;
    AxisVector machine;
    m_backEnd->GetActualPosition(machine);
    *pos = state->GetActiveTransformation()->ToWorkpiece(machine);
}

void Quorvane2Frame::OpenMdi()
{
    LogMessage(0x13, "UserAction: OpenMdi");
    if (!CheckActionRight(FrameRights::OpenMdi))
        return;
}

void Quorvane2Frame::ToggleThc() {}

void Quorvane2Frame::SetThcEnable(bool on)
{
    if (m_backEnd)
        m_backEnd->SetThcEnable(on);
}

int Quorvane2Frame::RequestDoorUnlock()
{
    if (!m_backEnd)
        return 0;
    m_backEnd->ReleaseDoorLock();
    return 1;
}

void Quorvane2Frame::ResetAxis(int) {}

void Quorvane2Frame::StartHoming(int axisMask)
{
    LogMessage(0x13, "UserAction: StartHoming %d", axisMask);
    PeripheryState& p = Periphery();
    BackEnd* be = m_backEnd;
    if (!be)
        return;
    if (p.manualAction == 3) {
        be->StopMotion();
        return;
    }
    if (p.manualAction != 0)
        return;
    // The right and the machine's readiness are asked here, so that neither
    // a hot key nor a pendant passes by the button's guard.
    if (!CheckActionRight(FrameRights::Homing) || !CheckMachineReady(false, false))
        return;
    p.manualAction = 3;
    m_prgState->MarkMoved();
    if (axisMask < 0) {
        be->Home(-1);
        return;
    }
    for (int a = 0; a < 9; ++a)
        if (axisMask & (1 << a))
            be->Home(a);
}

void Quorvane2Frame::OnMoveToZero(int) {}
void Quorvane2Frame::OnZeroPos() {}
void Quorvane2Frame::OnParkPos() {}
void Quorvane2Frame::OnMoveToCamera(int) {}

void Quorvane2Frame::OnSetOffsetToCamera()
{
    LogMessage(0x13, "UserAction: SetOffsetToCamera");
    // Setting a work offset from the camera changes offsets: their right.
    if (!CheckActionRight(FrameRights::ChangeOffsets))
        return;
    LeaveHandwheelMode();
}

void Quorvane2Frame::OnCoordMode(int) {}
void Quorvane2Frame::ChangeOffsetTo(AxisVector) {}
