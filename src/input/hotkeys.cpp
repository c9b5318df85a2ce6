/*
 * Holds the fixed table of functions that keys, controller inputs, remote buttons and function
 * buttons can trigger, and turns each press or release into a call on the target or the hand
 * wheel. Keys and buttons are looked up and run directly. Inputs are polled for changes, queued as
 * events to the main window and come back through ExecuteFunction. All these paths end in
 * RunFunction, which does nothing until a target is set. Lists of held keys tie a release to the
 * function its press started, and switching the table off uses them to end what is still running.
 */
#include "input/hotkeys.h"

#include <wx/intl.h>

#include "config/logging.h"
#include "input/handwheel.h"
#include "input/hardkeyevent.h"
#include "input/hotkeytarget.h"
#include "io/iomapping.h"
#include "machine/axisconfig.h"
#include "machine/machineparams.h"
#include "machine/macros.h"
#include "motion/backend.h"

#include <string_view>

namespace {

// Not owned here, and null until SetHotkeys is called, so users of GetHotkeys must allow for null.
Hotkeys* g_hotkeys = nullptr;

// Asked anew at each press, because the hand wheel comes into being only when a fitting input is
// assigned. It goes through the registered table, not the one that runs the function.
HandWheel* Handset()
{
    Hotkeys* hk = GetHotkeys();
    return hk ? hk->GetHandWheel() : nullptr;
}

// Speed selections of the jog functions.
enum SpeedKind { Current, SlowLin, SlowRot, FastLin, FastRot };

// Reads the parameters at each press, so a changed setting counts from the next jog on. Current
// reads none and gives -1.
int SpeedSelection(SpeedKind kind)
{
    const MachineParams& mp = GetMachineParams();
    switch (kind) {
    case SlowLin: return mp.JogSlowLin;
    case SlowRot: return mp.JogSlowRot;
    case FastLin: return mp.JogFastLin;
    case FastRot: return mp.JogFastRot;
    default: return -1;
    }
}

// Single-axis jog on place `pos` of the handwheel axis order.
template <int pos, bool plus, SpeedKind speed>
void JogAxis(HotkeyTarget* w, bool pressed)
{
    // The release is handled before the axis is looked up, so a jog is stopped even if the place
    // no longer leads to an axis.
    if (!pressed) {
        w->Hotkey_JogStop();
        return;
    }
    // pos is a place in the configured order, not an axis number. A negative result means no axis
    // there, and the press starts nothing.
    const int axis = GetAxisConfig().HandwheelAxis(pos);
    if (axis >= 0)
        w->Hotkey_JogStart(axis, plus, SpeedSelection(speed), -1, false);
}

// X and Y together, taken as logical axes 0 and 1.
template <bool xPlus, bool yPlus, SpeedKind speed>
void JogDiagonal(HotkeyTarget* w, bool pressed)
{
    // The last two arguments are the second axis and its direction; the single-axis jog passes -1
    // there for none.
    if (pressed)
        w->Hotkey_JogStart(0, xPlus, SpeedSelection(speed), 1, yPlus);
    else
        w->Hotkey_JogStop();
}

// Turns a member function into a plain callback that fits the constant table. The release is
// dropped, so the function runs once for each press reported.
template <void (HotkeyTarget::*op)()>
void OnPress(HotkeyTarget* w, bool pressed)
{
    if (pressed)
        (w->*op)();
}

// As OnPress, with a fixed argument. The value is an int for every use and is converted to the
// parameter type, so SetThcEnable with 0 is called with false.
template <typename Arg, void (HotkeyTarget::*op)(Arg), int value>
void OnPressWith(HotkeyTarget* w, bool pressed)
{
    if (pressed)
        (w->*op)(Arg(value));
}

// Without a hand wheel the press has no effect; the target is not asked instead.
template <void (HandWheel::*op)()>
void HandsetButton(HotkeyTarget*, bool pressed)
{
    if (HandWheel* h = Handset(); h && pressed)
        (h->*op)();
}

// The one hand-wheel function that also works without a hand wheel: the request then goes to the
// target.
void HandsetDoor(HotkeyTarget* w, bool pressed)
{
    if (!pressed)
        return;
    if (HandWheel* h = Handset())
        h->OnDoorButton();
    else
        w->RequestDoorUnlock();
}

// Passes on the release too, unlike the other hand-wheel buttons, because enabling lasts as long
// as the button is held.
void HandsetEnable(HotkeyTarget*, bool pressed)
{
    if (HandWheel* h = Handset())
        h->OnEnableButton(pressed);
}

// Acts on both edges: the press names the axis, the release passes -1 in its place. A release that
// got lost would leave the target without that second call.
template <int axis>
void MoveToZero(HotkeyTarget* w, bool pressed)
{
    w->OnMoveToZero(pressed ? axis : -1);
}

// n counts from 1, while the macro column of the table counts from 0: "User macro 1" runs with 1
// and has index 0.
template <int n>
void UserMacro(HotkeyTarget* w, bool pressed)
{
    if (pressed)
        w->InvokeUserMacro(n);
}

} // namespace

Hotkeys* GetHotkeys() { return g_hotkeys; }
void SetHotkeys(Hotkeys* hotkeys) { g_hotkeys = hotkeys; }

Hotkeys::Hotkeys()
{
    RegisterHotkeyParaSection();
    using T = HotkeyTarget;
    // One row of the table. The callback gets the target and whether this is a press; captureless
    // functions are needed so that the table can be constexpr.
    struct Entry {
        const char* name;
        HotkeyCallback cb;
        // Set for functions that can move the machine. Their input presses are dropped while the
        // table is off, RunFunction leaves the hand-wheel mode before them, and the key file may
        // not put them on a function button.
        bool moving;
        // Assigning a trigger to such a function makes AssignKey try to create the hand wheel.
        bool handwheel;
        // Index of the user macro whose label replaces the name, or -1.
        int macro;
    };
    // The order is the function number of the key file: append only.
    static constexpr Entry table[] = {
        {"Jog X+", JogAxis<0, true, Current>, true, false, -1},
        {"Jog X-", JogAxis<0, false, Current>, true, false, -1},
        {"Jog Y+", JogAxis<1, true, Current>, true, false, -1},
        {"Jog Y-", JogAxis<1, false, Current>, true, false, -1},
        {"Jog Z+", JogAxis<2, true, Current>, true, false, -1},
        {"Jog Z-", JogAxis<2, false, Current>, true, false, -1},
        {"Jog 4+", JogAxis<3, true, Current>, true, false, -1},
        {"Jog 4-", JogAxis<3, false, Current>, true, false, -1},
        {"Jog 5+", JogAxis<4, true, Current>, true, false, -1},
        {"Jog 5-", JogAxis<4, false, Current>, true, false, -1},
        {"Jog 6+", JogAxis<5, true, Current>, true, false, -1},
        {"Jog 6-", JogAxis<5, false, Current>, true, false, -1},
        {"Jog X+Y+", JogDiagonal<true, true, Current>, true, false, -1},
        {"Jog X-Y+", JogDiagonal<false, true, Current>, true, false, -1},
        {"Jog X+Y-", JogDiagonal<true, false, Current>, true, false, -1},
        {"Jog X-Y-", JogDiagonal<false, false, Current>, true, false, -1},
        {"Jog X+ slow", JogAxis<0, true, SlowLin>, true, false, -1},
        {"Jog X- slow", JogAxis<0, false, SlowLin>, true, false, -1},
        {"Jog Y+ slow", JogAxis<1, true, SlowLin>, true, false, -1},
        {"Jog Y- slow", JogAxis<1, false, SlowLin>, true, false, -1},
        {"Jog Z+ slow", JogAxis<2, true, SlowLin>, true, false, -1},
        {"Jog Z- slow", JogAxis<2, false, SlowLin>, true, false, -1},
        {"Jog 4+ slow", JogAxis<3, true, SlowRot>, true, false, -1},
        {"Jog 4- slow", JogAxis<3, false, SlowRot>, true, false, -1},
        {"Jog 5+ slow", JogAxis<4, true, SlowRot>, true, false, -1},
        {"Jog 5- slow", JogAxis<4, false, SlowRot>, true, false, -1},
        {"Jog 6+ slow", JogAxis<5, true, SlowRot>, true, false, -1},
        {"Jog 6- slow", JogAxis<5, false, SlowRot>, true, false, -1},
        {"Jog X+Y+ slow", JogDiagonal<true, true, SlowLin>, true, false, -1},
        {"Jog X-Y+ slow", JogDiagonal<false, true, SlowLin>, true, false, -1},
        {"Jog X+Y- slow", JogDiagonal<true, false, SlowLin>, true, false, -1},
        {"Jog X-Y- slow", JogDiagonal<false, false, SlowLin>, true, false, -1},
        {"Jog X+ fast", JogAxis<0, true, FastLin>, true, false, -1},
        {"Jog X- fast", JogAxis<0, false, FastLin>, true, false, -1},
        {"Jog Y+ fast", JogAxis<1, true, FastLin>, true, false, -1},
        {"Jog Y- fast", JogAxis<1, false, FastLin>, true, false, -1},
        {"Jog Z+ fast", JogAxis<2, true, FastLin>, true, false, -1},
        {"Jog Z- fast", JogAxis<2, false, FastLin>, true, false, -1},
        {"Jog 4+ fast", JogAxis<3, true, FastRot>, true, false, -1},
        {"Jog 4- fast", JogAxis<3, false, FastRot>, true, false, -1},
        {"Jog 5+ fast", JogAxis<4, true, FastRot>, true, false, -1},
        {"Jog 5- fast", JogAxis<4, false, FastRot>, true, false, -1},
        {"Jog 6+ fast", JogAxis<5, true, FastRot>, true, false, -1},
        {"Jog 6- fast", JogAxis<5, false, FastRot>, true, false, -1},
        {"Jog X+Y+ fast", JogDiagonal<true, true, FastLin>, true, false, -1},
        {"Jog X-Y+ fast", JogDiagonal<false, true, FastLin>, true, false, -1},
        {"Jog X+Y- fast", JogDiagonal<true, false, FastLin>, true, false, -1},
        {"Jog X-Y- fast", JogDiagonal<false, false, FastLin>, true, false, -1},
        {"Feed hold", OnPress<&T::OnAbortOrFeedHold>, false, false, -1},
        {"Feed resume", OnPress<&T::OnFeedResume>, false, false, -1},
        {"Toggle M3", OnPressWith<int, &T::ToggleSpindleOrCoolant, 3>, false, false, -1},
        {"Toggle M4", OnPressWith<int, &T::ToggleSpindleOrCoolant, 4>, false, false, -1},
        {"Toggle M7", OnPressWith<int, &T::ToggleSpindleOrCoolant, 7>, false, false, -1},
        {"Toggle M8", OnPressWith<int, &T::ToggleSpindleOrCoolant, 8>, false, false, -1},
        {"Toggle Start", OnPress<&T::ToggleStartFromGui>, true, false, -1},
        {"Rewind", OnPress<&T::RewindFromGui>, false, false, -1},
        {"Increment FeedOverride", OnPress<&T::FeedOverrideUp>, false, false, -1},
        {"Decrement FeedOverride", OnPress<&T::FeedOverrideDown>, false, false, -1},
        {"Open MDI", OnPress<&T::OpenMdi>, false, false, -1},
        {"Reset X", OnPressWith<int, &T::ResetAxis, 0>, false, false, -1},
        {"Reset Y", OnPressWith<int, &T::ResetAxis, 1>, false, false, -1},
        {"Reset Z", OnPressWith<int, &T::ResetAxis, 2>, false, false, -1},
        {"Reset all", OnPressWith<int, &T::ResetAxis, -1>, false, false, -1},
        {"Increment JogFeed", OnPress<&T::JogSpeedUp>, false, false, -1},
        {"Decrement JogFeed", OnPress<&T::JogSpeedDown>, false, false, -1},
        {"Reset 4", OnPressWith<int, &T::ResetAxis, 3>, false, false, -1},
        {"Reset 5", OnPressWith<int, &T::ResetAxis, 4>, false, false, -1},
        {"Reset 6", OnPressWith<int, &T::ResetAxis, 5>, false, false, -1},
        {"Home all", OnPressWith<int, &T::StartHoming, -1>, false, false, -1},
        {"Jog rapid", OnPressWith<int, &T::SelectJogSpeed, 0>, false, false, -1},
        {"Set jogspeed 1", OnPressWith<int, &T::SelectJogSpeed, 1>, false, false, -1},
        {"Set jogspeed 2", OnPressWith<int, &T::SelectJogSpeed, 2>, false, false, -1},
        {"Set jogspeed 3", OnPressWith<int, &T::SelectJogSpeed, 3>, false, false, -1},
        {"Set jogspeed 4", OnPressWith<int, &T::SelectJogSpeed, 4>, false, false, -1},
        {"Jog continous", OnPressWith<int, &T::SelectJogStep, 0>, false, false, -1},
        {"Set jogstep 1", OnPressWith<int, &T::SelectJogStep, 1>, false, false, -1},
        {"Set jogstep 2", OnPressWith<int, &T::SelectJogStep, 2>, false, false, -1},
        {"Set jogstep 3", OnPressWith<int, &T::SelectJogStep, 3>, false, false, -1},
        {"Set jogstep 4", OnPressWith<int, &T::SelectJogStep, 4>, false, false, -1},
        {"Handwheel door", HandsetDoor, false, true, -1},
        {"Handwheel coolant", HandsetButton<&HandWheel::OnCoolantButton>, false, true, -1},
        {"Handwheel axis", HandsetButton<&HandWheel::OnAxisButton>, false, true, -1},
        {"Handwheel zero", HandsetButton<&HandWheel::OnZeroButton>, false, true, -1},
        {"Handwheel speed", HandsetButton<&HandWheel::OnSpeedButton>, false, true, -1},
        {"Handwheel start", HandsetButton<&HandWheel::OnStartButton>, true, true, -1},
        {"Handwheel feed", HandsetButton<&HandWheel::OnFeedButton>, false, true, -1},
        {"Handwheel spindle", HandsetButton<&HandWheel::OnSpindleButton>, false, true, -1},
        {"Handwheel enable", HandsetEnable, false, true, -1},
        {"Handwheel panic", HandsetButton<&HandWheel::OnPanicButton>, false, true, -1},
        {"Cycle jogspeed", OnPressWith<int, &T::StepJogSpeed, -1>, false, false, -1},
        {"Cycle jogstep", OnPressWith<int, &T::SelectJogStep, -1>, false, false, -1},
        {"Move X to zero", MoveToZero<0>, true, false, -1},
        {"Move Y to zero", MoveToZero<1>, true, false, -1},
        {"Move Z to zero", MoveToZero<2>, true, false, -1},
        {"Move to zero position", OnPress<&T::OnZeroPos>, true, false, -1},
        {"Move to park position", OnPress<&T::OnParkPos>, true, false, -1},
        {"Start program", OnPress<&T::OnStartButton>, true, false, -1},
        {"Stop program", OnPress<&T::OnStopButton>, false, false, -1},
        {"User macro 1", UserMacro<1>, false, false, 0},
        {"User macro 2", UserMacro<2>, false, false, 1},
        {"User macro 3", UserMacro<3>, false, false, 2},
        {"User macro 4", UserMacro<4>, false, false, 3},
        {"User macro 5", UserMacro<5>, false, false, 4},
        {"User macro 6", UserMacro<6>, false, false, 5},
        {"User macro 7", UserMacro<7>, false, false, 6},
        {"User macro 8", UserMacro<8>, false, false, 7},
        {"User macro 9", UserMacro<9>, false, false, 8},
        {"User macro 10", UserMacro<10>, false, false, 9},
        {"THC toggle", OnPress<&T::ToggleThc>, false, false, -1},
        {"THC off", OnPressWith<bool, &T::SetThcEnable, 0>, false, false, -1},
        {"THC (automatic) on", OnPressWith<bool, &T::SetThcEnable, 1>, false, false, -1},
        {"THC adjust+", OnPress<&T::ThirdOverrideUp>, false, false, -1},
        {"THC adjust-", OnPress<&T::ThirdOverrideDown>, false, false, -1},
        {"Move to Camera crosshair", OnPressWith<int, &T::OnMoveToCamera, 1>, true, false, -1},
        {"Move Camera back", OnPressWith<int, &T::OnMoveToCamera, 0>, true, false, -1},
        {"Offset to crosshair", OnPress<&T::OnSetOffsetToCamera>, true, false, -1},
        {"Increment Spindle", OnPress<&T::SpindleOverrideUp>, false, false, -1},
        {"Decrement Spindle", OnPress<&T::SpindleOverrideDown>, false, false, -1},
        {"Handwheel origin", HandsetButton<&HandWheel::OnOriginButton>, true, true, -1},
        {"Handwheel park", HandsetButton<&HandWheel::OnParkButton>, true, true, -1},
        {"User macro 11", UserMacro<11>, false, false, 10},
        {"User macro 12", UserMacro<12>, false, false, 11},
        {"User macro 13", UserMacro<13>, false, false, 12},
        {"User macro 14", UserMacro<14>, false, false, 13},
        {"User macro 15", UserMacro<15>, false, false, 14},
        {"User macro 16", UserMacro<16>, false, false, 15},
        {"User macro 17", UserMacro<17>, false, false, 16},
        {"User macro 18", UserMacro<18>, false, false, 17},
        {"User macro 19", UserMacro<19>, false, false, 18},
        {"User macro 20", UserMacro<20>, false, false, 19},
        {"Handwheel measure", HandsetButton<&HandWheel::OnMeasureButton>, true, true, -1},
        {"Handwheel home", HandsetButton<&HandWheel::OnHomeButton>, true, true, -1},
        {"Offset G53", OnPressWith<int, &T::OnCoordMode, 0>, false, false, -1},
        {"Offset G54", OnPressWith<int, &T::OnCoordMode, 1>, false, false, -1},
        {"Offset G55", OnPressWith<int, &T::OnCoordMode, 2>, false, false, -1},
        {"Offset G56", OnPressWith<int, &T::OnCoordMode, 3>, false, false, -1},
        {"Offset G57", OnPressWith<int, &T::OnCoordMode, 4>, false, false, -1},
        {"Offset G58", OnPressWith<int, &T::OnCoordMode, 5>, false, false, -1},
        {"Offset G59", OnPressWith<int, &T::OnCoordMode, 6>, false, false, -1},
    };
    // These checks stop the build if a row is added without the count, or if rows shift under the
    // named constants. Three speeds with 16 jog rows each come before "Feed hold", so kFeedHold
    // has to be 48.
    static_assert(sizeof(table) / sizeof(table[0]) == kFunctionCount);
    static_assert(std::string_view(table[kFeedHold].name) == "Feed hold");
    static_assert(std::string_view(table[kHandwheelPanic].name) == "Handwheel panic");
    static_assert(std::string_view(table[kStopProgram].name) == "Stop program");
    m_functions.reserve(kFunctionCount);
    // The names are translated here, once, in the language set when the table is built.
    for (const Entry& e : table)
        AddFunction(wxGetTranslation(e.name), e.cb, e.moving, e.handwheel, e.macro);
}

Hotkeys::~Hotkeys() { delete m_handWheel; }

// The position in m_functions is the function number, so the order of the calls matters.
void Hotkeys::AddFunction(const wxString& name, HotkeyCallback callback, bool moving, bool handwheel,
                          int macroIndex)
{
    HotkeyFunction f;
    f.name = name;
    f.callback = callback;
    f.moving = moving;
    f.handwheel = handwheel;
    f.macroIndex = macroIndex;
    m_functions.push_back(std::move(f));
}

// For a user macro the label is fetched at each call, so it is not tied to the name stored at
// construction. A number outside the table gives an empty string.
wxString Hotkeys::GetFunctionName(int i) const
{
    if (!InTable(i))
        return wxString();
    if (m_functions[i].macroIndex >= 0)
        return UserMacroLabel(m_functions[i].macroIndex);
    return m_functions[i].name;
}

int Hotkeys::GetMacroIndex(int i) const { return InTable(i) ? m_functions[i].macroIndex : -1; }
// Wider than the jogs: the flag is also set for "Start program" and the moves to zero or park, for
// example. Numbers outside the table give false.
bool Hotkeys::IsJogFunction(int i) const { return InTable(i) && m_functions[i].moving; }
bool Hotkeys::IsHandwheelFunction(int i) const { return InTable(i) && m_functions[i].handwheel; }

// Makes at most one hand wheel, for the first assigned signal whose input belongs to a
// ZilmoModule; further calls return at once. The object receives m_target as it is at this moment
// and belongs to the table, whose destructor deletes it.
void Hotkeys::CreateHandWheel(int signalNumber)
{
    if (m_handWheel || signalNumber < 0 || signalNumber >= IO_SIGNAL_COUNT)
        return;
    IoMapping& io = GetIoMapping();
    // The signal and its module are looked at only under this lock, which is held until the method
    // returns.
    auto lock = io.Lock();
    InputSignal* sig = io.GetInputSignal(signalNumber);
    if (!sig || !sig->module)
        return;
    if (auto* zilmo = dynamic_cast<ZilmoModule*>(sig->module))
        m_handWheel = new HandWheel(m_target, zilmo);
}

// The common end of all trigger paths. The target is checked here once, so the callbacks can use
// it without a test of their own.
void Hotkeys::RunFunction(int i, bool pressed)
{
    if (!InTable(i) || !m_target)
        return;
    const HotkeyFunction& f = m_functions[i];
    // Done before the callback, so that a moving function starts with the hand-wheel mode left. It
    // happens on the release as well.
    if (f.moving)
        m_target->LeaveHandwheelMode();
    f.callback(m_target, pressed);
}

// An input event may wait in the queue while the table is switched off, so the state is checked
// again here. Only presses of moving functions are dropped: "Feed hold" still runs, and a release
// passes so that a started motion can end.
void Hotkeys::ExecuteFunction(const HardKeyEvent& event)
{
    const int i = event.GetFunctionIndex();
    const bool pressed = event.GetEventType() == EVT_HARDKEY_DOWN;
    if (pressed && !m_enabled && InTable(i) && m_functions[i].moving)
        return;
    RunFunction(i, pressed);
}

// Switching off sends a release for all that is still on: held keys, held remote keys, then
// inputs. Switching on presses nothing by itself.
void Hotkeys::SetEnabled(bool on)
{
    m_enabled = on;
    if (!on) {
        ReleaseHeldKeys();
        std::vector<HeldKey> remote;
        // The list is emptied before the callbacks run, so one that comes back into the table can
        // neither release a key twice nor change the list being walked.
        remote.swap(m_heldRemoteKeys);
        for (const HeldKey& h : remote)
            RunFunction(h.function, false);
        // An input that is on keeps its state: it presses nothing again when
        // the table comes back, only its release is seen then.
        for (size_t i = 0; i < m_functions.size(); ++i)
            for (const HotkeyAssignment& a : m_functions[i].assignments)
                if (a.kind == HotkeyAssignment::Input && a.lastState) {
                    RunFunction(int(i), false);
                    // One release per function is enough, even if several of its inputs are on.
                    break;
                }
    }
    // The hand wheel follows the table in both directions, unlike the releases above.
    if (m_handWheel)
        m_handWheel->SetActive(on);
}

// Finds the function a held key started and forgets that entry, so a second release of the same
// key finds nothing. Returns -1 if no press was recorded.
int Hotkeys::TakeHeld(std::vector<HeldKey>& held, int code)
{
    for (size_t k = 0; k < held.size(); ++k)
        if (held[k].keyCode == code) {
            const int function = held[k].function;
            held.erase(held.begin() + long(k));
            return function;
        }
    return -1;
}

// A held key may report its press again and again; the pair of code and function is stored once,
// so a single release clears it.
void Hotkeys::AddHeld(std::vector<HeldKey>& held, int code, int function)
{
    for (const HeldKey& h : held)
        if (h.keyCode == code && h.function == function)
            return;
    held.push_back({code, function});
}

// The modifiers are not looked at. Code 351, which is F12, gives false, and 65, the letter A,
// gives true.
bool Hotkeys::IsHookableKey(int keyCode)
{
    // 27 Escape, 340..363 F1..F24 in the toolkit's key codes.
    return !(keyCode == 27 || (keyCode >= 340 && keyCode <= 363));
}

// Returns whether the key was used. Take Ctrl+J on function 4 with Ctrl let go first: the release
// of J comes without modifiers, yet the held list still leads to 4. A lookup by the present
// modifiers would miss it and leave the function running.
bool Hotkeys::DispatchKey(int keyCode, int modifiers, bool pressed)
{
    // A release ends what the press of the same key started, whatever the
    // modifiers are now.
    int function = pressed ? -1 : TakeHeld(m_heldKeys, keyCode);
    // Reached by each press, and by a release whose press was not recorded; that one is looked up
    // with the modifiers it comes with.
    if (function < 0) {
        int index = 0;
        if (!FindAssignment(HotkeyAssignment::Key(keyCode, modifiers), function, index))
            return false;
        // Recorded before the function runs, so that a callback which switches the table off finds
        // the key in the list.
        if (pressed)
            AddHeld(m_heldKeys, keyCode, function);
    }
    RunFunction(function, pressed);
    LogMessage(20, pressed ? "DispatchEvent ### CHAR_HOOK" : "DispatchEvent ### KEY_UP");
    return true;
}

// Counts only keys whose press led to a function; a key without an assignment is never in the
// list.
bool Hotkeys::IsKeyHeld(int keyCode) const
{
    for (const HeldKey& h : m_heldKeys)
        if (h.keyCode == keyCode)
            return true;
    return false;
}

// Sends each held key its release once. As in SetEnabled, the list is swapped out first; the real
// key-up that follows finds no entry and goes through the lookup.
void Hotkeys::ReleaseHeldKeys()
{
    std::vector<HeldKey> held;
    held.swap(m_heldKeys);
    for (const HeldKey& h : held)
        RunFunction(h.function, false);
}

// Compares each assigned input with its last known state and posts an event for a change only.
// While the table is off the states stay as they are, which SetEnabled relies on to see which
// inputs were on.
void Hotkeys::PollSignals()
{
    if (!m_enabled)
        return;
    // Loaded once into a local, so the test and the calls below use the same pointer even if the
    // back end is exchanged meanwhile.
    BackEnd* be = currentBackEnd.load();
    if (!be)
        return;
    // The first pass after start or after reading a key file only notes the states. An input that
    // is already on then does not count as a press and starts no motion.
    if (!m_inputStatesTaken) {
        TakeInputStates();
        return;
    }
    for (size_t i = 0; i < m_functions.size(); ++i)
        for (HotkeyAssignment& a : m_functions[i].assignments) {
            if (a.kind != HotkeyAssignment::Input)
                continue;
            const bool state = be->GetInput(a.signalNumber);
            if (state == a.lastState)
                continue;
            // Stored before the handler is checked, so a change seen without a handler is used up
            // and not posted later.
            a.lastState = state;
            if (!m_target || !m_target->GetHotkeyEventHandler())
                continue;
            // Queued rather than run here, so the function runs where the handler processes its
            // events. wxQueueEvent takes over the event, which must not be deleted or used
            // afterwards.
            auto* ev = new HardKeyEvent(state ? EVT_HARDKEY_DOWN : EVT_HARDKEY_UP, int(i));
            ev->SetEventObject(m_target->GetHotkeyEventHandler());
            wxQueueEvent(m_target->GetHotkeyEventHandler(), ev);
        }
}

// Without a back end the flag stays false, so the next poll tries again.
void Hotkeys::TakeInputStates()
{
    BackEnd* be = currentBackEnd.load();
    if (!be)
        return;
    for (HotkeyFunction& f : m_functions)
        for (HotkeyAssignment& a : f.assignments)
            if (a.kind == HotkeyAssignment::Input)
                a.lastState = be->GetInput(a.signalNumber);
    m_inputStatesTaken = true;
}

// Keeps no held list: press and release are each looked up in the present assignments. False tells
// the caller that the button has no function.
bool Hotkeys::OnButtonType4(int button, bool pressed)
{
    int function = 0, index = 0;
    if (!FindAssignment(HotkeyAssignment::FunctionButton(button), function, index))
        return false;
    RunFunction(function, pressed);
    return true;
}

// Works like DispatchKey, but without modifiers and with a list of its own, since remote key
// numbers could equal keyboard codes. The release reaches the function of the press even if the
// key was assigned anew in between.
bool Hotkeys::OnRemoteButton(int key, bool pressed)
{
    int function = pressed ? -1 : TakeHeld(m_heldRemoteKeys, key);
    if (function < 0) {
        int index = 0;
        if (!FindAssignment(HotkeyAssignment::RemoteKey(key), function, index))
            return false;
        if (pressed)
            AddHeld(m_heldRemoteKeys, key, function);
    }
    RunFunction(function, pressed);
    return true;
}
