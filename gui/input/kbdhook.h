// A desktop-wide keyboard path to the hot keys: a low-level keyboard hook
// turns raw key transitions into the toolkit's key events and hands them to
// the hot-key dispatch.  Nothing in the program makes one, and it stays
// that way: such a hook sees the keys typed into every other application.
// On this platform there is no hook to install at all, so the constructor
// takes the key state and the hook procedure can only be fed directly.
//
// Threads: the thread that constructed it (the GUI thread).
#pragma once
#include <cstdint>

class wxKeyEvent;

// The platform's low-level key record and the four key messages.
struct KbdHookRecord {
    uint32_t vkCode = 0;
    uint32_t scanCode = 0;
    uint32_t flags = 0;
    uint32_t time = 0;
};
enum KbdHookMessage : unsigned {
    KbdKeyDown = 0x0100,
    KbdKeyUp = 0x0101,
    KbdSysKeyDown = 0x0104,
    KbdSysKeyUp = 0x0105,
};

class kbdHook {
public:
    kbdHook();
    virtual ~kbdHook();
    kbdHook(const kbdHook&) = delete;
    kbdHook& operator=(const kbdHook&) = delete;

    bool IsInstalled() const;
};

// The hook procedure: 1 when a hot key took the key (swallowed), else
// what the next hook answers (0 here).  code 0 is an action.
long KeyboardHookProc(int code, unsigned message, const KbdHookRecord& record);
// Fills `event` from the key state and the key being handled.
void BuildHookKeyEvent(wxKeyEvent& event);
// The toolkit key code of a virtual-key code with Num Lock on or off.
int HookKeyCode(uint32_t vkCode, bool numLock);
// The key state the hook follows (for tests).
struct KbdHookState {
    bool alt = false, control = false, shift = false, caps = false, num = false, scroll = false;
};
KbdHookState& HookKeyState();
