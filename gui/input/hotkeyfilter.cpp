#include "gui/input/hotkeyfilter.h"

#include <wx/textctrl.h>
#include <wx/window.h>

#include "config/logging.h"
#include "input/hotkeys.h"

int HotkeyModifiers(const wxKeyEvent& e)
{
    return (e.AltDown() ? 1 : 0) | (e.RawControlDown() ? 2 : 0) | (e.ShiftDown() ? 4 : 0) |
           (e.MetaDown() ? 8 : 0);
}

bool DispatchHotkeyEvent(Hotkeys& hotkeys, wxKeyEvent& event)
{
    const wxEventType type = event.GetEventType();
    if (type != wxEVT_CHAR_HOOK && type != wxEVT_KEY_UP)
        return false;
    return hotkeys.DispatchKey(event.GetKeyCode(), HotkeyModifiers(event), type == wxEVT_CHAR_HOOK);
}

int HotkeyFilterEvent(wxEvent& event, HotkeyFilterMemory& memory, Hotkeys* hotkeys)
{
    if (!hotkeys)
        return -1;
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_ACTIVATE_APP) {
        if (auto* a = dynamic_cast<wxActivateEvent*>(&event); a && !a->GetActive()) {
            hotkeys->ReleaseHeldKeys();
            memory = HotkeyFilterMemory();
        }
        return -1;
    }
    if (!hotkeys->IsEnabled() || (type != wxEVT_CHAR_HOOK && type != wxEVT_KEY_UP))
        return -1;
    auto* key = dynamic_cast<wxKeyEvent*>(&event);
    if (!key)
        return -1;
    const int code = key->GetKeyCode();
    const bool heldRelease = type == wxEVT_KEY_UP && hotkeys->IsKeyHeld(code);
    if (!heldRelease && Hotkeys::IsHookableKey(code)) {
        wxWindow* focus = wxWindow::FindFocus();
        if (focus && focus->IsKindOf(wxCLASSINFO(wxTextCtrl)))
            return -1;
    }
    if (type == memory.lastType && code == memory.lastKeyCode) {
        LogMessage(21, "ERRORDEBUG: Filterevent same type %d key=%d", int(type), code);
        return 1;
    }
    LogMessage(21, "ERRORDEBUG: Filterevent type changed %d key=%d", int(type), code);
    memory.lastType = type;
    memory.lastKeyCode = code;
    return DispatchHotkeyEvent(*hotkeys, *key) ? 1 : -1;
}
