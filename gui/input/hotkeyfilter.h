// The keyboard path into the hot keys: what the application's event filter
// calls for every event, and the dispatch of one key event.  GUI thread.
#pragma once
#include <wx/event.h>

class Hotkeys;

// Modifier bits of a key event as the key file stores them: 1 Alt,
// 2 Control, 4 Shift, 8 Meta.
int HotkeyModifiers(const wxKeyEvent& event);

// A key event (wxEVT_CHAR_HOOK press, wxEVT_KEY_UP release) to the table;
// true when a function ran.
bool DispatchHotkeyEvent(Hotkeys& hotkeys, wxKeyEvent& event);

// The application filter's memory: the last key event that passed.
struct HotkeyFilterMemory {
    wxEventType lastType = 0;
    int lastKeyCode = 0;
};

// The hot-key part of the application's event filter: -1 go on, 1 done.
// Keys while a text field has the focus stay with it (Escape and F1..F24
// excepted), the auto-repeat of a held key is swallowed, every other
// press or release goes to the table.  The release of a key whose press
// ran a function always reaches the table, whichever control has the
// focus then, and leaving the program (deactivation) releases every held
// key, so no jog outlives its key.
int HotkeyFilterEvent(wxEvent& event, HotkeyFilterMemory& memory, Hotkeys* hotkeys);
