// The hot-key table: 139 fixed machine functions, each with the triggers
// that run it (keyboard keys, controller inputs, keys of a USB remote
// control or handwheel, the three on-screen function buttons), the key file
// "Hotkeys.txt" and the entry points that turn triggers into runs.
//
// The place of a function in the table is its number in the key file, so
// the order of registration never changes; new functions are appended.
//
// Threads: GUI thread only (the key filter, the 40 ms timer, the hard-key
// and remote-control event handlers and the dialogs all run there).
#pragma once
#include <vector>
#include <wx/string.h>

class HandWheel;
class HotkeyTarget;
class HardKeyEvent;
class ParaFile;

// One trigger.  Only the fields of its kind carry meaning.
struct HotkeyAssignment {
    enum Kind { Keyboard = 1, Input = 2, Remote = 3, Button = 4 };
    int kind = 0;
    wxString keyText;      // kind 1: as shown to the operator, never matched
    int keyCode = 0;       // kind 1: toolkit key code
    int modifiers = 0;     // kind 1: 1 Alt, 2 Control, 4 Shift, 8 Meta
    int signalNumber = -1; // kind 2: controller input of the I/O mapping
    bool lastState = false; // kind 2: input state at the last poll (not stored)
    int keyNumber = -1;    // kind 3: remote key; kind 4: function button 1..3

    static HotkeyAssignment Key(int code, int mods, const wxString& text = wxString());
    static HotkeyAssignment Signal(int number);
    static HotkeyAssignment RemoteKey(int key);
    static HotkeyAssignment FunctionButton(int button);
    // Same kind and the same key code and modifiers / signal / key number;
    // other kinds never match.
    bool SameTrigger(const HotkeyAssignment& other) const;
};

// A callback gets the target window and whether the trigger was pressed
// (true) or released.
using HotkeyCallback = void (*)(HotkeyTarget* target, bool pressed);

struct HotkeyFunction {
    wxString name; // translated when the table is built
    HotkeyCallback callback = nullptr;
    int macroIndex = -1;
    bool handwheel = false; // a button of the network handset
    bool moving = false;    // moves the machine: leaves handwheel mode first
    std::vector<HotkeyAssignment> assignments;
};

class Hotkeys {
public:
    static constexpr int kFunctionCount = 139;
    // The numbers of the functions that the window treats on their own
    // (they act from every state and inside every loop): their places in
    // the table, whatever the language calls them.
    static constexpr int kFeedHold = 48;
    static constexpr int kHandwheelPanic = 88;
    static constexpr int kStopProgram = 97;
    static constexpr int kFileVersion = 3;

    Hotkeys();
    virtual ~Hotkeys();
    Hotkeys(const Hotkeys&) = delete;
    Hotkeys& operator=(const Hotkeys&) = delete;

    void SetTargetWindow(HotkeyTarget* target) { m_target = target; }
    HotkeyTarget* GetTargetWindow() const { return m_target; }

    // --- the table ---
    int GetFunctionCount() const { return int(m_functions.size()); }
    // User macros give their macro's description; empty outside the table.
    wxString GetFunctionName(int i) const;
    int GetMacroIndex(int i) const;
    bool IsJogFunction(int i) const;
    bool IsHandwheelFunction(int i) const;
    HandWheel* GetHandWheel() const { return m_handWheel; }
    // Creates the network handset logic when `signalNumber` is an input of a
    // handset module and none exists yet.
    void CreateHandWheel(int signalNumber);

    // --- running ---
    // The run step: leaves handwheel mode for moving functions, then the
    // callback.  Nothing without a target or outside the table.
    void RunFunction(int i, bool pressed);
    // A HardKeyEvent: EVT_HARDKEY_DOWN runs as pressed, anything else as
    // released.  A press of a moving function queued before the table was
    // switched off is not run while it is off (no move starts under a modal
    // dialog, whose event loop delivers it).
    void ExecuteFunction(const HardKeyEvent& event);

    // --- dispatch ---
    bool IsEnabled() const { return m_enabled; }
    // Also passes the state to the handset logic.  Switching off releases
    // what every trigger holds: the held keyboard keys and remote keys and
    // the controller inputs that are on, for their releases then go to the
    // dialog or are not read, and no jog may run on under it.
    void SetEnabled(bool on);
    // Escape and F1..F24 are not hookable: they reach the hot keys even
    // while a text field has the focus.
    static bool IsHookableKey(int keyCode);
    // A keyboard key pressed or released with these modifiers; true when a
    // function ran.
    bool DispatchKey(int keyCode, int modifiers, bool pressed);
    // Keyboard releases: every function that a key press started is ended by
    // the release of the same key code, whatever the modifiers are then.
    // The key filter calls this when a key's release went elsewhere (another
    // control took it) or the program lost the focus.
    void ReleaseHeldKeys();
    // A key press ran a function whose release has not come yet.
    bool IsKeyHeld(int keyCode) const;
    // Controller inputs: queues a HardKeyEvent to the target for every
    // changed input of a kind-2 trigger.  Nothing while disabled.
    void PollSignals();
    // The assigned inputs' present states become their starting states: only
    // a change after this is a press or a release.  At a connection to the
    // controller and after a reconnection; the first poll after the table
    // was made or read takes them the same way.
    void TakeInputStates();
    bool OnButtonType4(int button, bool pressed);
    // A remote key's release ends what its press started, as a keyboard
    // key's does.
    bool OnRemoteButton(int key, bool pressed);

    // --- assignments ---
    bool FindAssignment(const HotkeyAssignment& t, int& function, int& index) const;
    bool AssignKey(int function, const HotkeyAssignment& t);
    void RemoveAssignment(int function, int index);
    void ClearAssignments(int function);
    void ClearAllAssignments();
    void RemoveAssignmentsOfType(int kind);
    void RemoveMatchingAssignments(int function, const HotkeyAssignment& t);
    bool GetAssignment(int function, int index, HotkeyAssignment& out) const;
    const std::vector<HotkeyAssignment>* GetAssignmentList(int function) const;
    bool HasAssignment(int function) const;
    int FindButtonFunction(int button) const;

    // --- the key file ---
    void ReadKeyFile(bool buttonsOnly, ParaFile* file);
    void WriteKeyFile(bool clearFirst, ParaFile* file);

private:
    void AddFunction(const wxString& name, HotkeyCallback callback, bool moving, bool handwheel,
                     int macroIndex);
    bool InTable(int i) const { return i >= 0 && i < GetFunctionCount(); }
    void ReadVersion3(bool buttonsOnly, ParaFile* file);
    void ReadOldVersion(bool buttonsOnly, ParaFile* file);
    void AddFromFile(int function, const HotkeyAssignment& t);

    HandWheel* m_handWheel = nullptr; // owned
    std::vector<HotkeyFunction> m_functions;
    HotkeyTarget* m_target = nullptr;
    bool m_enabled = true;
    bool m_inputStatesTaken = false; // TakeInputStates ran for the assignments in force
    // Functions pressed and not yet released, with the key code (keyboard)
    // or key number (remote) of their press.
    struct HeldKey {
        int keyCode;
        int function;
    };
    std::vector<HeldKey> m_heldKeys;
    std::vector<HeldKey> m_heldRemoteKeys;
    // The function that `code` holds in `held` (removed from it), or -1.
    static int TakeHeld(std::vector<HeldKey>& held, int code);
    static void AddHeld(std::vector<HeldKey>& held, int code, int function);
};

// The one table of the program: null before start-up and after the main
// window is gone.
Hotkeys* GetHotkeys();
void SetHotkeys(Hotkeys* hotkeys);

// Puts the "Hotkeys" section into the parameter export and import.
void RegisterHotkeyParaSection();
