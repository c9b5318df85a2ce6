// The main window: the USB pendant (probe and events), hot keys wired to
// controller inputs, the handwheel jog mode, the suspension of all input
// while a modal dialog is open, the operations the hot-key table calls, and
// the smaller input bindings: the program list's line choice, the message
// lists' pop-up menu and the mouse wheel over the coordinate-system choices.
#include "gui/mainframe/peripherystate.h"

#include <algorithm>

#include <wx/thread.h>

#include "QuorvRC/rcevent.h"
#include "QuorvRC/usb_analoge_rc.h"
#include "QuorvRC/usb_handwheel.h"
#include "QuorvRC/usb_remotecontrol.h"
#include "QuorvRC/usb_xhc.h"
#include "QuorvRC/usb_xhc_whb04b_6.h"
#include "QuorvRC/winpc_nc_fb.h"
#include "config/errors.h"
#include "config/logging.h"
#include "config/messages.h"
#include "config/transformation.h"
#include "gui/widgets/dontanoymsgbox.h"
#include "gui/operation/prgexecstate.h"
#include "gui/mainframe/framerights.h"
#include "gui/listing/textdisplay.h"
#include "gui/panels/messagelist.h"
#include "gui/users/usermanagementgui.h"
#include "input/hardkeyevent.h"
#include "input/handwheel.h"
#include "input/hotkeys.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/statbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>

void Quorvane2Frame::PeripheryDeleter::operator()(PeripheryState* state) const
{
    if (!state)
        return;
    // The pendant's reader stops before the frame it posts to goes away.
    if (state->pendant)
        state->pendant->EnableTarget(false, state->frame);
    state->pendant.reset();
    state->watcher.reset();
    if (Hotkeys* hotkeys = GetHotkeys(); hotkeys && hotkeys->GetTargetWindow() == &state->hotkeyTarget)
        hotkeys->SetTargetWindow(nullptr);
    delete state;
}

Quorvane2Frame::PeripheryState& Quorvane2Frame::Periphery()
{
    if (!m_periphery) {
        m_periphery.reset(new PeripheryState(*this));
    }
    return *m_periphery;
}

void Quorvane2Frame::BindPeripheryEvents()
{
    Periphery();
    MainPages& pages = *m_pages;
    Bind(EVT_HARDKEY_DOWN, &Quorvane2Frame::OnHardKey, this);
    Bind(EVT_HARDKEY_UP, &Quorvane2Frame::OnHardKey, this);
    for (wxButton* b : pages.changeTool)
        b->Bind(wxEVT_BUTTON, &Quorvane2Frame::OnToolChange, this);
    pages.editProgram->Bind(wxEVT_BUTTON, &Quorvane2Frame::OnEditProgram, this);
    pages.resetPartCount->Bind(wxEVT_BUTTON, &Quorvane2Frame::OnResetPartCounter, this);
    pages.resetUserTime->Bind(wxEVT_BUTTON, &Quorvane2Frame::OnResetUserTimer, this);
    // The message list and its mirrors on the other pages share one menu.
    m_messageList->Bind(wxEVT_RIGHT_DOWN, &Quorvane2Frame::ShowMessageMenu, this);
    for (MessageMirror* mirror : pages.messageMirror)
        if (mirror)
            mirror->Bind(wxEVT_RIGHT_DOWN, &Quorvane2Frame::ShowMessageMenu, this);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnClearMessages, this, ID_MESSAGE_CLEAR);
    for (wxChoice* choice : pages.coordChoice)
        choice->Bind(wxEVT_MOUSEWHEEL, &Quorvane2Frame::OnChoiceMouseWheel, this);
    pages.macroList->Bind(wxEVT_LIST_ITEM_SELECTED, &Quorvane2Frame::OnUserMacroSelected, this);
    pages.macroList->Bind(wxEVT_LIST_ITEM_DESELECTED, &Quorvane2Frame::OnUserMacroDeselected, this);
    pages.macroList->Bind(wxEVT_LIST_ITEM_ACTIVATED, &Quorvane2Frame::OnUserMacroActivated, this);
    pages.invokeMacro->Bind(wxEVT_BUTTON, &Quorvane2Frame::OnInvokeUserMacro, this);
    pages.abortMacro->Bind(wxEVT_BUTTON, &Quorvane2Frame::OnAbortUserMacro, this);
    pages.outputs->Bind(wxEVT_CHECKLISTBOX, &Quorvane2Frame::OnOutputToggled, this);
    pages.outputs->Bind(wxEVT_LISTBOX_DCLICK, &Quorvane2Frame::OnPwmDoubleClick, this);
    // The input list only shows; its marks follow the machine.
    pages.inputs->Bind(wxEVT_CHECKLISTBOX, [list = pages.inputs](wxCommandEvent& e) {
        const unsigned n = static_cast<unsigned>(e.GetInt());
        if (n < list->GetCount())
            list->Check(n, !list->IsChecked(n));
    });
    // The registry's maintenance toggle and the displays' input hooks.
    m_guiHost->maintenanceMode = [this](bool on) { OnMaintenanceMode(on); };
    m_guiHost->leaveHandwheelMode = [this] { LeaveHandwheelMode(); };
    m_guiHost->suspendInput = [this] { SuspendInput(); };
    m_guiHost->resumeInput = [this] { ResumeInput(); };
    // "User function" buttons run the function the hot-key table gives them.
    m_guiHost->functionButton = [](int button, bool pressed) {
        if (Hotkeys* hotkeys = GetHotkeys())
            hotkeys->OnButtonType4(button, pressed);
    };
    UpdateFunctionButtons();
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuLogin, this, ID_MENU_LOGIN);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuLogout, this, ID_MENU_LOGOUT);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuUsers, this, ID_MENU_USERS);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuCreateNcFile, this, ID_MENU_CREATE_NC);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnSupport, this, ID_MENU_SUPPORT);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuManual, this, ID_MENU_USER_MANUAL);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuManual, this, ID_MENU_REFERENCE_MANUAL);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuAbout, this, ID_MENU_ABOUT);
    if (UserManagementGui* users = GetUserManagementGui())
        users->SetFrame(this, [this] { OnUserChanged(); });
    UpdateUserMacroList();
    EnableUserMacroButtons();
    // The watcher once the event loop runs.
    CallAfter([this] { StartFileWatcher(); });
    if (Hotkeys* hotkeys = GetHotkeys())
        hotkeys->SetTargetWindow(&GetHotkeyTarget());
}

int Quorvane2Frame::GetInputSuspendCount() const { return m_periphery ? m_periphery->inputSuspendCount : 0; }

USB_HandWheel* Quorvane2Frame::GetPendant() const { return m_periphery ? m_periphery->pendant.get() : nullptr; }

void Quorvane2Frame::EndPendant()
{
    if (!m_periphery || !m_periphery->pendant)
        return;
    // Delivery off first; the driver's end then waits for its reader, which
    // may be inside a call on the current machine.
    m_periphery->pendant->EnableTarget(false, this);
    m_periphery->pendant.reset();
    LogMessage(0x14, "pendant ended");
}

void Quorvane2Frame::SetPendantFactory(PendantFactory factory) { Periphery().pendantFactory = std::move(factory); }

void Quorvane2Frame::DeactivateHandset(bool keepModes)
{
    if (Hotkeys* hotkeys = GetHotkeys(); hotkeys && hotkeys->GetHandWheel())
        hotkeys->GetHandWheel()->Deactivate(keepModes);
}

void Quorvane2Frame::HandwheelIdle()
{
    if (USB_HandWheel* pendant = GetPendant())
        pendant->UpdateDisplay();
}

// --- the pendant -----------------------------------------------------------

void Quorvane2Frame::DetectHandwheel()
{
    PeripheryState& p = Periphery();
    if (p.pendant)
        return; // detected once per run
    const wxString connected = _("%s connected via USB");
    int found = -1;
    // The XHC pendant drives the frame through the input interface; every
    // pendant's reader asks it for the machine's speeds (the copy the tick
    // publishes) rather than read the machine parameters the GUI thread
    // changes.
    HotkeyTarget* target = &p.hotkeyTarget;
    auto standard = [target](int k, wxEvtHandler* owner) -> std::unique_ptr<USB_HandWheel> {
        switch (k) {
        case 0: return std::make_unique<USB_RemoteControl>(owner, target);
        case 1: return std::make_unique<USB_Analoge_RC>(owner, target);
        case 2: return std::make_unique<WINPCNCFB>(owner, target);
        case 3: return std::make_unique<USB_XHC>(owner, target);
        default: return std::make_unique<USB_XHC04B>(owner, target);
        }
    };
    std::unique_ptr<USB_HandWheel> device =
        ::DetectHandwheel(this, p.pendantFactory ? p.pendantFactory : PendantFactory(standard), &found);
    if (device)
        Print(wxString::Format(connected, wxGetTranslation(HandWheelDeviceName(found))));
    // Neither handwheel of the XHC family answered, nor anything before them.
    if (found < 0)
        ShowDontAnoyMessage(_("The XHC Handwheel is not connected or powered off."), _("Important information"), 6,
                            wxOK | wxCENTRE, GetNoticeParent());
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
    // Queued before a modal dialog switched the pendant off, and delivered
    // by the dialog's own event loop: nothing starts under the dialog (what
    // the pendant held was ended when input was switched off); only a key's
    // release still goes to the hot keys.
    // The same inside the window's own waits and nested loops, where the
    // pendant may still be on.  Its stop and feed hold keys act always.
    CommandSource source(*this, GateSource::Pendant);
    if (p.inputSuspendCount > 0 || IsWindowWait(GetGateState()) || IsInNestedLoop()) {
        if (mask & (RC_KEY | RC_DIRKEY))
            if (Hotkeys* hotkeys = GetHotkeys()) {
                int function = -1, index = 0;
                const bool stop = hotkeys->FindAssignment(HotkeyAssignment::RemoteKey(ev.GetKey()), function, index) &&
                                  IsAlwaysActingFunction(function);
                if (!ev.IsKeyDown() || stop)
                    hotkeys->OnRemoteButton(ev.GetKey(), ev.IsKeyDown());
            }
        return;
    }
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
            if (axis >= 0 && m_motion->manualAction != ManualHandwheel) {
                // The mode was refused (the homing question cancelled,
                // another manual action runs or the question started the
                // homing): the controller gets no handwheel jog the window
                // does not know of.
                LogMessage(0x13, "SetHandwheelJog refused, manual action %d", m_motion->manualAction);
            } else if (axis < 0) {
                be->SetHandwheelJog(false, 0, 0.0, 0.0, true);
                LogMessage(0x13, "SetHandwheelJog Off");
            } else {
                const bool keepOwn = p.pendant && p.pendant->GetKind() == 3 && range < 0;
                if (!keepOwn && GetJogParameters(step, speed, axis, range) && p.pendant)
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
    MotionState& m = *m_motion;
    LogMessage(0x12, "HandwheelMode on=%d action=%d", on ? 1 : 0, m.manualAction);
    if (on && m.manualAction == ManualNone) {
        if (!CheckHoming(true))
            return false;
        LogMessage(0x12, "HandwheelMode CheckHoming ok");
        // The question may have started a homing meanwhile.
        if (m.manualAction != ManualNone)
            return false;
        m.manualAction = ManualHandwheel;
        m_prgState->MarkMoved();
        LogMessage(0x12, "HandwheelMode action=jogWheel");
        return true;
    }
    if (!on && m.manualAction == ManualHandwheel) {
        m.manualAction = ManualNone;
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
    if (m_motion->manualAction == ManualHandwheel) {
        if (m_backEnd)
            m_backEnd->SetHandwheelJog(false, 0, 0.0, 0.0, true);
        m_motion->manualAction = ManualNone;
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
    Hotkeys* hotkeys = GetHotkeys();
    if (!hotkeys)
        return;
    // A controller input's press delivered inside a nested loop (the timer
    // polls the inputs there too) starts nothing; its release passes.
    if (event.GetEventType() == EVT_HARDKEY_DOWN && (IsWindowWait(GetGateState()) || IsInNestedLoop()) &&
        !IsAlwaysActingFunction(event.GetFunctionIndex())) {
        LogMessage(0x13, "input %d refused while %s", event.GetFunctionIndex(), GateStateName(GetGateState()));
        return;
    }
    CommandSource source(*this, GateSource::ControllerInput);
    hotkeys->ExecuteFunction(event);
}

// --- program list, message menu, coordinate-system choices -------------------------

void Quorvane2Frame::EnableCodeListSelection(bool on)
{
    // Disconnected first, so that connecting twice still calls the handler
    // once.  A double click or Enter chooses the line as a click does.
    for (const auto& type : {wxEVT_LIST_ITEM_SELECTED, wxEVT_LIST_ITEM_ACTIVATED}) {
        m_programList->Unbind(type, &Quorvane2Frame::OnCodeListLine, this);
        if (on)
            m_programList->Bind(type, &Quorvane2Frame::OnCodeListLine, this);
    }
}

void Quorvane2Frame::ShowMessageMenu(wxMouseEvent& event)
{
    auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
    wxWindow* parent = window ? window->GetParent() : nullptr;
    if (!parent) {
        event.Skip();
        return;
    }
    // The click in the coordinates of the list's parent, where the menu opens.
    wxMenu menu;
    menu.Append(ID_MESSAGE_CLEAR, _("Clear"));
    PopupMessageMenu(parent, menu, window->GetPosition() + event.GetPosition());
}

void Quorvane2Frame::PopupMessageMenu(wxWindow* window, wxMenu& menu, const wxPoint& pos)
{
    window->PopupMenu(&menu, pos);
}

void Quorvane2Frame::OnClearMessages(wxCommandEvent&)
{
    if (m_messageList)
        m_messageList->Clear();
}

void Quorvane2Frame::OnChoiceMouseWheel(wxMouseEvent&)
{
    // Consumed: the work offset changes only by choosing an entry.
}

// --- "User function" buttons ------------------------------------------------------

void Quorvane2Frame::UpdateFunctionButton(int button, int guiId)
{
    Hotkeys* hotkeys = GetHotkeys();
    const int function = hotkeys ? hotkeys->FindButtonFunction(button) : -1;
    if (function < 0) {
        m_gui->ShowControl(guiId, false, wxString());
        return;
    }
    // A user macro shows its description, any other function its name.
    const wxString name = hotkeys->GetFunctionName(function);
    m_gui->ShowControl(guiId, true, hotkeys->GetMacroIndex(function) >= 0 ? name : wxGetTranslation(name));
}

void Quorvane2Frame::UpdateFunctionButtons()
{
    for (int button = 1; button <= 3; ++button)
        UpdateFunctionButton(button, 47 + button);
    if (wxStaticBox* box = m_pages->userFunctionBox)
        box->Show(std::any_of(m_pages->userFunction.begin() + 3, m_pages->userFunction.end(),
                              [](wxButton* b) { return b && b->IsShown(); }));
    for (int page : {MainPages::Program, MainPages::JogSetup})
        m_pages->page[page]->Layout();
}

// --- what the input code asks beyond the frame's own operations ---------------

void Quorvane2Frame::SetJogStep(double step)
{
    if (step < 0.0)
        return;
    MotionState& m = *m_motion;
    m.jogStep = step;
    // The pendant's step replaces the list's choice as a typed step does.
    m_pages->jogStepList->SetSelection(wxNOT_FOUND);
    m_pages->typedStep->SetValue(step != 0.0);
}

double Quorvane2Frame::GetJogStep() const { return m_motion->jogStep; }

void Quorvane2Frame::ToggleStartFromGui()
{
    // As a click: nothing while the "Start program" button is disabled.
    if (!m_gui->IsControlEnabled(1))
        return;
    ToggleRun();
}

void Quorvane2Frame::RewindFromGui()
{
    // As a click: nothing while the "Rewind" button is disabled (no right
    // to edit the program, a manual action running).
    if (!m_gui->IsControlEnabled(6))
        return;
    OnRewind();
}

void Quorvane2Frame::OnSetOffsetToCamera()
{
    LogMessage(0x13, "UserAction: Set Offset to Camera");
    // Never under a running program (it works in that offset) nor inside
    // the window's own waits.
    if (AskGate(m_commandSource, "offset to crosshair") != GateVerdict::Run)
        return;
    // Setting a work offset from the camera changes offsets: their right.
    if (!CheckActionRight(FrameRights::ChangeOffsets))
        return;
    LeaveHandwheelMode();
    MachineState* state = GetCurrentState();
    if (!m_backEnd || !state)
        return;
    // The work zero goes under the crosshair in X and Y (#978/#979: the
    // camera's distance from the tool), the rest where the machine stands.
    AxisVector zero;
    m_backEnd->GetActualPosition(zero);
    zero[0] += state->GetVar(978);
    zero[1] += state->GetVar(979);
    ChangeOffsetTo(zero);
}

HotkeyTarget& Quorvane2Frame::GetHotkeyTarget() { return Periphery().hotkeyTarget; }

// --- the input interface ----------------------------------------------------------

namespace {
// A function of the hot-key table: its key, or the input, pendant or
// handset the frame's entry named while it dispatches.
GateSource HotkeySource(const Quorvane2Frame& frame)
{
    const GateSource s = frame.GetCommandSource();
    return s == GateSource::Menu ? GateSource::HotKey : s;
}
} // namespace

wxEvtHandler* FrameHotkeyTarget::GetHotkeyEventHandler() { return &m_frame; }
void FrameHotkeyTarget::Hotkey_JogStart(int axis, bool positive, int speedSelection, int secondAxis,
                                        bool secondPositive)
{
    m_frame.Hotkey_JogStart(axis, positive, speedSelection, secondAxis, secondPositive);
}
void FrameHotkeyTarget::Hotkey_JogStop() { m_frame.Hotkey_JogStop(); }
bool FrameHotkeyTarget::HandwheelMode(bool on) { return m_frame.HandwheelMode(on); }
void FrameHotkeyTarget::LeaveHandwheelMode() { m_frame.LeaveHandwheelMode(); }
bool FrameHotkeyTarget::CheckHoming(bool ask) { return m_frame.CheckHoming(ask); }
bool FrameHotkeyTarget::GetJogParameters(double* step, double* speed, int axis, int range)
{
    double st = 0.0, sp = 0.0;
    if (!step || !speed)
        return false;
    if (wxThread::IsMain()) {
        if (!m_frame.GetJogParameters(st, sp, axis, range))
            return false;
    } else {
        // A pendant's reader: the window's tables and the machine parameters
        // change on the GUI thread, so it reads their last published copy.
        if (axis < 0 || axis >= NumAxes || (range != 0 && range != 1))
            return false;
        std::lock_guard<std::mutex> lock(m_jogLock);
        const JogSet& set = m_jog[size_t(axis)][size_t(range)];
        if (!set.valid)
            return false;
        st = set.step;
        sp = set.speed;
    }
    *step = st;
    *speed = sp;
    return true;
}

void FrameHotkeyTarget::PublishJogParameters()
{
    std::array<std::array<JogSet, 2>, NumAxes> sets;
    for (int axis = 0; axis < NumAxes; ++axis)
        for (int range = 0; range < 2; ++range) {
            JogSet& set = sets[size_t(axis)][size_t(range)];
            set.valid = m_frame.GetJogParameters(set.step, set.speed, axis, range);
        }
    std::array<double, NumAxes> maxVelocity;
    for (int axis = 0; axis < NumAxes; ++axis)
        maxVelocity[size_t(axis)] = GetMachineParams().Axis[axis].MaxVelocity;
    const FeedLimit feedLimit{GetMachineParams().MaxFeed, GetMachineParams().JogRapid};
    // Most ticks change nothing: the readers' copy is written only when a
    // value changed.
    if (sets == m_jogShown && maxVelocity == m_maxVelocityShown && feedLimit == m_feedLimitShown)
        return;
    m_jogShown = sets;
    m_maxVelocityShown = maxVelocity;
    m_feedLimitShown = feedLimit;
    std::lock_guard<std::mutex> lock(m_jogLock);
    m_jog = sets;
    m_maxVelocity = maxVelocity;
    m_feedLimit = feedLimit;
}

void FrameHotkeyTarget::GetJogFeedLimit(double* maxFeed, bool* jogRapid)
{
    FeedLimit limit;
    if (wxThread::IsMain())
        limit = {GetMachineParams().MaxFeed, GetMachineParams().JogRapid};
    else {
        std::lock_guard<std::mutex> lock(m_jogLock);
        limit = m_feedLimit;
    }
    if (maxFeed)
        *maxFeed = limit.maxFeed;
    if (jogRapid)
        *jogRapid = limit.jogRapid;
}

bool FrameHotkeyTarget::GetAxisMaxVelocity(int axis, double* speed)
{
    if (!speed || axis < 0 || axis >= NumAxes)
        return false;
    if (wxThread::IsMain()) {
        *speed = GetMachineParams().Axis[axis].MaxVelocity;
        return true;
    }
    std::lock_guard<std::mutex> lock(m_jogLock);
    *speed = m_maxVelocity[size_t(axis)];
    return true;
}
void FrameHotkeyTarget::JogSpeedUp() { m_frame.JogSpeedUp(); }
void FrameHotkeyTarget::JogSpeedDown() { m_frame.JogSpeedDown(); }
void FrameHotkeyTarget::SelectJogSpeed(int index) { m_frame.SelectJogSpeed(index); }
void FrameHotkeyTarget::StepJogSpeed(int index) { m_frame.StepJogSpeed(index); }
void FrameHotkeyTarget::SelectJogStep(int index) { m_frame.SelectJogStep(index); }
void FrameHotkeyTarget::SetJogStep(double step) { m_frame.SetJogStep(step); }
bool FrameHotkeyTarget::IsJogEnabled() { return m_frame.IsJogEnabled(); }
void FrameHotkeyTarget::OnAbortOrFeedHold() { m_frame.OnAbortOrFeedHold(); }
void FrameHotkeyTarget::OnFeedResume() { m_frame.OnFeedResume(); }
void FrameHotkeyTarget::ToggleSpindleOrCoolant(int type) { m_frame.ToggleSpindleOrCoolant(type); }
void FrameHotkeyTarget::ToggleStartFromGui()
{
    Quorvane2Frame::CommandSource source(m_frame, HotkeySource(m_frame));
    m_frame.ToggleStartFromGui();
}
void FrameHotkeyTarget::RewindFromGui() { m_frame.RewindFromGui(); }
void FrameHotkeyTarget::FeedOverrideUp() { m_frame.FeedOverrideUp(); }
void FrameHotkeyTarget::FeedOverrideDown() { m_frame.FeedOverrideDown(); }
void FrameHotkeyTarget::SpindleOverrideUp() { m_frame.SpindleOverrideUp(); }
void FrameHotkeyTarget::SpindleOverrideDown() { m_frame.SpindleOverrideDown(); }
void FrameHotkeyTarget::ThirdOverrideUp() { m_frame.ThirdOverrideUp(); }
void FrameHotkeyTarget::ThirdOverrideDown() { m_frame.ThirdOverrideDown(); }
void FrameHotkeyTarget::SetFeedOverride(double percent) { m_frame.SetFeedOverride(percent); }
void FrameHotkeyTarget::SetSpindleOverride(double percent) { m_frame.SetSpindleOverride(percent); }
double FrameHotkeyTarget::GetFeedOverride() { return m_frame.GetFeedOverride(); }
double FrameHotkeyTarget::GetSpindleOverride() { return m_frame.GetSpindleOverride(); }
double FrameHotkeyTarget::GetActualFeed() { return m_frame.GetActualFeed(); }
double FrameHotkeyTarget::GetActualSpindle() { return m_frame.GetActualSpindle(); }
void FrameHotkeyTarget::GetWorkPosition(AxisVector* pos) { m_frame.GetWorkPosition(pos); }
void FrameHotkeyTarget::OpenMdi() { m_frame.OpenMdi(); }
void FrameHotkeyTarget::OnStartButton()
{
    Quorvane2Frame::CommandSource source(m_frame, HotkeySource(m_frame));
    m_frame.OnStartButton();
}
void FrameHotkeyTarget::OnStopButton() { m_frame.OnStopButton(); }
void FrameHotkeyTarget::InvokeUserMacro(int n) { m_frame.InvokeUserMacro(n); }
void FrameHotkeyTarget::ToggleThc() { m_frame.ToggleThc(); }
void FrameHotkeyTarget::SetThcEnable(bool on) { m_frame.SetThcEnable(on); }
int FrameHotkeyTarget::RequestDoorUnlock()
{
    m_frame.RequestDoorUnlock();
    return 1;
}
void FrameHotkeyTarget::ResetAxis(int axis) { m_frame.ResetAxis(axis); }
void FrameHotkeyTarget::StartHoming(int axisMask)
{
    // The frame homes one axis or, with -1, all of them.
    if (axisMask < 0) {
        m_frame.StartHoming(-1);
        return;
    }
    for (int a = 0; a < 9; ++a)
        if (axisMask & (1 << a)) {
            m_frame.StartHoming(a);
            return;
        }
}
void FrameHotkeyTarget::OnMoveToZero(int axis) { m_frame.OnMoveToZero(axis); }
void FrameHotkeyTarget::OnZeroPos() { m_frame.OnZeroPos(); }
void FrameHotkeyTarget::OnParkPos() { m_frame.OnParkPos(); }
void FrameHotkeyTarget::OnMoveToCamera(int toCamera) { m_frame.OnMoveToCamera(toCamera != 0); }
void FrameHotkeyTarget::OnSetOffsetToCamera()
{
    Quorvane2Frame::CommandSource source(m_frame, HotkeySource(m_frame));
    m_frame.OnSetOffsetToCamera();
}
void FrameHotkeyTarget::OnCoordMode(int n) { m_frame.OnCoordMode(n); }
void FrameHotkeyTarget::ChangeOffsetTo(AxisVector offset)
{
    // The pendant's offset change: never under a running program, and only
    // with the right the window's own offset commands ask.
    if (m_frame.AskGate(GateSource::Pendant, "pendant offset") != GateVerdict::Run)
        return;
    if (m_frame.CheckActionRight(FrameRights::ChangeOffsets))
        m_frame.ChangeOffsetTo(offset);
}
