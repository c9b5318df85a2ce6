#include "gui/input/hotkeyfilter.h"

#include <wx/spinctrl.h>
#include <wx/stc/stc.h>
#include <wx/textctrl.h>
#include <wx/textentry.h>
#include <wx/window.h>

#include "config/logging.h"
#include "input/hotkeys.h"

namespace {
// Every control the operator types into keeps its keys: text fields, combo
// boxes, spin controls, search fields and the styled program editor (and
// the inner entry of a composite control, whose parent is one of them).
bool IsTextEntryFocus(wxWindow* focus)
{
    for (wxWindow* w = focus; w; w = w->GetParent()) {
        if (auto* stc = dynamic_cast<wxStyledTextCtrl*>(w))
            return !stc->GetReadOnly();
        if (auto* entry = dynamic_cast<wxTextEntry*>(w))
            return entry->IsEditable();
        if (dynamic_cast<wxSpinCtrl*>(w) || dynamic_cast<wxSpinCtrlDouble*>(w))
            return true;
        if (w->IsTopLevel())
            break;
    }
    return false;
}
} // namespace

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
    if (!hotkeys->IsEnabled()) {
        // Switching the table off released every held key, and the releases
        // that come now pass by: the next press after it is switched on again
        // is a new one, never the repeat of the press before.
        memory = HotkeyFilterMemory();
        return -1;
    }
    if (type != wxEVT_CHAR_HOOK && type != wxEVT_KEY_UP)
        return -1;
    auto* key = dynamic_cast<wxKeyEvent*>(&event);
    if (!key)
        return -1;
    const int code = key->GetKeyCode();
    const bool heldRelease = type == wxEVT_KEY_UP && hotkeys->IsKeyHeld(code);
    if (!heldRelease && Hotkeys::IsHookableKey(code)) {
        wxWindow* focus = wxWindow::FindFocus();
        if (IsTextEntryFocus(focus))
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
