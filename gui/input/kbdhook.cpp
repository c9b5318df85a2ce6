/*
 * Turns raw key records into toolkit key events and offers them to the hot keys. KeyboardHookProc
 * follows the modifier and lock keys in a shared state; for other keys it leaves the record and
 * the event type in file-wide variables, from which BuildHookKeyEvent fills the event with the
 * help of HookKeyCode. The kbdHook constructor gives the shared state its start values from the
 * real keyboard. Nothing here is locked, so construction and every call belong on one thread.
 */
#include "gui/input/kbdhook.h"

#include <wx/event.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/window.h>

#include "gui/input/hotkeyfilter.h"
#include "input/hotkeys.h"

namespace {

void* g_hook = nullptr; // no low-level hook exists on this platform
KbdHookState g_state;
KbdHookRecord g_key;
wxEventType g_type = 0;
const int g_eventId = wxNewId();

// Handles the codes whose result does not depend on Num Lock; 0 means no toolkit code. Digits and
// letters pass through unchanged because the toolkit uses their ASCII values as well: 0x41 stays
// 'A'. Function keys are computed by offset, so 0x74 becomes WXK_F1 + 4, which is F5.
int Common(uint32_t vk)
{
    if ((vk >= 0x05 && vk <= 0x0B) || (vk >= 0x0D && vk <= 0x0F) || (vk >= 0x15 && vk <= 0x20) ||
        (vk >= 0x30 && vk <= 0x5A) || vk == 0x5E || vk == 0x5F)
        return int(vk);
    switch (vk) {
    case 1: return WXK_LBUTTON;
    case 2: return WXK_RBUTTON;
    case 3: return WXK_CANCEL;
    case 4: return WXK_MBUTTON;
    case 0x0C: return WXK_CLEAR;
    case 0x10: return WXK_SHIFT;
    case 0x11: return WXK_CONTROL;
    case 0x12: return WXK_MENU;
    case 0x13: return WXK_PAUSE;
    case 0x14: return WXK_CAPITAL;
    case 0x29: return WXK_SELECT;
    case 0x2A: return WXK_PRINT;
    case 0x2B: return WXK_EXECUTE;
    case 0x2C: return WXK_SNAPSHOT;
    case 0x2D: return WXK_INSERT;
    case 0x2E: return WXK_DELETE;
    case 0x2F: return WXK_HELP;
    case 0x5B: return WXK_WINDOWS_LEFT;
    case 0x5C: return WXK_WINDOWS_RIGHT;
    case 0x5D: return WXK_WINDOWS_MENU;
    case 0x6A: return WXK_MULTIPLY;
    case 0x6B: return WXK_ADD;
    case 0x6C: return WXK_SEPARATOR;
    case 0x6D: return WXK_SUBTRACT;
    case 0x6E: return WXK_DECIMAL;
    case 0x6F: return WXK_DIVIDE;
    case 0x90: return WXK_NUMLOCK;
    case 0x91: return WXK_SCROLL;
    default: break;
    }
    if (vk >= 0x70 && vk <= 0x87)
        return WXK_F1 + int(vk - 0x70);
    return 0;
}

} // namespace

KbdHookState& HookKeyState() { return g_state; }

// The two ranges that depend on Num Lock are looked up first, by offset from their first code, and
// everything else goes to Common. For 0x67 the offset is 7: WXK_NUMPAD7 with Num Lock on,
// WXK_NUMPAD_HOME with it off. The pad's 5 (0x65) has no navigation meaning and gives 0 with Num
// Lock off.
int HookKeyCode(uint32_t vk, bool numLock)
{
    static const int off[] = {WXK_PAGEUP, WXK_PAGEDOWN, WXK_END, WXK_HOME, WXK_LEFT, WXK_UP, WXK_RIGHT, WXK_DOWN};
    static const int on[] = {WXK_NUMPAD_PAGEUP, WXK_NUMPAD_PAGEDOWN, WXK_NUMPAD_END,   WXK_NUMPAD_HOME,
                             WXK_NUMPAD_LEFT,   WXK_NUMPAD_UP,       WXK_NUMPAD_RIGHT, WXK_NUMPAD_DOWN};
    static const int padOff[] = {WXK_NUMPAD_INSERT, WXK_NUMPAD_END,   WXK_NUMPAD_DOWN, WXK_NUMPAD_PAGEDOWN,
                                 WXK_NUMPAD_LEFT,   0,                WXK_NUMPAD_RIGHT, WXK_NUMPAD_HOME,
                                 WXK_NUMPAD_UP,     WXK_NUMPAD_PAGEUP};
    if (vk >= 0x21 && vk <= 0x28)
        return numLock ? on[vk - 0x21] : off[vk - 0x21];
    if (vk >= 0x60 && vk <= 0x69)
        return numLock ? WXK_NUMPAD0 + int(vk - 0x60) : padOff[vk - 0x60];
    return vk < 264 ? Common(vk) : 0;
}

kbdHook::kbdHook()
{
    // The hook procedure flips the lock states on a press instead of reading them, so a wrong
    // start value would stay inverted from then on.
    g_state.alt = wxGetKeyState(WXK_ALT);
    g_state.num = wxGetKeyState(WXK_NUMLOCK);
    g_state.shift = wxGetKeyState(WXK_SHIFT);
    g_state.scroll = wxGetKeyState(WXK_SCROLL);
    g_state.control = wxGetKeyState(WXK_CONTROL);
    g_state.caps = wxGetKeyState(WXK_CAPITAL);
}

kbdHook::~kbdHook() { g_hook = nullptr; }

bool kbdHook::IsInstalled() const { return g_hook != nullptr; }

void BuildHookKeyEvent(wxKeyEvent& e)
{
    // Takes its input from g_type, g_key and g_state, so the hook procedure has to set all three
    // before the call.
    e.SetEventType(g_type);
    e.SetId(g_eventId);
    e.m_x = e.m_y = -1;
    e.SetControlDown(g_state.control);
    // Caps Lock reverses Shift: with Caps Lock on, an unshifted key is reported as shifted, and
    // holding Shift as well cancels it.
    e.SetShiftDown(g_state.shift != g_state.caps);
    e.SetAltDown(g_state.alt);
    e.SetMetaDown(false);
    e.m_keyCode = HookKeyCode(g_key.vkCode, g_state.num);
    e.m_rawCode = g_key.scanCode;
    e.m_rawFlags = g_key.flags;
    e.SetTimestamp(long(g_key.time));
}

long KeyboardHookProc(int code, unsigned message, const KbdHookRecord& record)
{
    bool handled = false, keyUp = false, dispatch = false;
    if (code == 0) {
        // Kept file-wide because BuildHookKeyEvent has no record parameter and reads the key from
        // here.
        g_key = record;
        const uint32_t vk = record.vkCode;
        // Each modifier can arrive under its general code or under its left or right one; all
        // three must drive the same state.
        const bool isShift = vk == 0x10 || vk == 0xA0 || vk == 0xA1;
        const bool isControl = vk == 0x11 || vk == 0xA2 || vk == 0xA3;
        const bool isLock = vk == 0x14 || vk == 0x90 || vk == 0x91;
        switch (message) {
        case KbdKeyDown:
            if (isShift)
                g_state.shift = true;
            else if (isControl)
                g_state.control = true;
            else if (isLock) {
                // A lock key toggles on its press, not under key repeat.
                bool& lock = vk == 0x14 ? g_state.caps : vk == 0x90 ? g_state.num : g_state.scroll;
                if (!(record.flags & 0x40000000u))
                    lock = !lock;
            } else
                dispatch = true;
            break;
        case KbdKeyUp:
            keyUp = true;
            if (isShift)
                g_state.shift = false;
            else if (isControl)
                g_state.control = false;
            else if (!isLock)
                dispatch = true;
            break;
        // The system messages set or clear Alt whatever key they carry and leave dispatch false,
        // so they update the state without running a hot key.
        case KbdSysKeyDown:
            g_state.alt = true;
            if (record.scanCode == 0x21D)
                g_state.control = true;
            break;
        case KbdSysKeyUp:
            keyUp = true;
            g_state.alt = false;
            if (record.scanCode == 0x21D)
                g_state.control = false;
            break;
        default: break;
        }
    }
    if (dispatch) {
        // The dispatch tells press from release by these two event types, so a press goes out as
        // wxEVT_CHAR_HOOK and not as a key-down event.
        g_type = keyUp ? wxEVT_KEY_UP : wxEVT_CHAR_HOOK;
        wxKeyEvent event(g_type);
        BuildHookKeyEvent(event);
        Hotkeys* hk = GetHotkeys();
        wxWindow* focus = wxWindow::FindFocus();
        // With the focus in a text control the key is left alone, so typing a letter into a field
        // starts no function. The state above has been updated by then in either case.
        if (hk && hk->IsEnabled() && Hotkeys::IsHookableKey(event.GetKeyCode()) &&
            !(focus && focus->IsKindOf(wxCLASSINFO(wxTextCtrl))))
            handled = DispatchHotkeyEvent(*hk, event);
    }
    return handled ? 1 : 0;
}
