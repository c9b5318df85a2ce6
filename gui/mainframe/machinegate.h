// The gate between the window and the machine: the one place every command
// that reaches the machine or the loaded program asks whether it may act
// now.  The answer depends on who sent the command (GateSource) and on what
// the window and the machine are doing (GateState): run it, refuse it (with
// the text the operator is shown, or silently), or hold it back until the
// machine is idle again.  The table is data (machinegate.cpp).
//
// Stop, feed hold and the e-stop never ask: they act at once from every
// state and inside every loop.  The releases of keys and inputs never ask
// either (a release that ends a held motion always ends it).
//
// Nested loops: a handler waiting in a modal dialog or a progress window
// lets the toolkit dispatch the timer, keys and device events meanwhile.
// NestedLoopDepth() counts the modal dialogs running now (every wx modal
// dialog, the toolkit's message boxes included); IsInNestedLoop() adds what
// the toolkit says of the main loop (another loop active, or the main loop
// yielding).  The window's own waits (the preview, run from a line, a load
// or an import) are states of their own, known to the window.
//
// GUI thread only.
#pragma once

enum class GateSource {
    Menu,            // a menu entry or a button of the window
    HotKey,          // a key of the hot-key table
    Pendant,         // a USB pendant's key or wheel
    ControllerInput, // a controller input bound in the hot-key table
    Handset,         // the network handset
    EstopStartup,    // the start-up macro at the e-stop's release
    FolderWatcher,   // the watched folder (received or changed programs)
    Timer,           // the timers' own actions: a reconnection, what was held back
    TimerClose,      // the timer's close once the power-off macro has ended
    Count
};

enum class GateState {
    Idle,             // nothing runs
    Running,          // a program, MDI line or macro runs on the machine
    Paused,           // the running program waits (M0, a prompt)
    Unwinding,        // a stop was given and the worker still ends the run
    ManualMotion,     // jog, handwheel jog, homing, a direct move
    PreviewBuilding,  // the window's interpreter builds the preview
    RunFromPreparing, // the window's interpreter runs to the chosen line
    Loading,          // a program is loaded or a drawing imported
    NestedLoop,       // a modal dialog or another nested loop is open
    Closing,          // the window closes
    Estop,            // the machine is in its stop state (e-stop, door...)
    Count
};

enum class GateVerdict { Run, Refuse, Defer };

struct GateAnswer {
    GateVerdict verdict;
    // The text shown for a refusal (untranslated; translated where shown);
    // null: refused without a word (the operator did nothing to be told).
    const char* message;
};

// The table's answer.
GateAnswer GateDecide(GateSource source, GateState state);
// Names for the log and the tests.
const char* GateSourceName(GateSource source);
const char* GateStateName(GateState state);

// The functions of the hot-key table (by number) that act from every state
// and loop: "Stop program", "Feed hold" and the handset's "Handwheel panic".
bool IsAlwaysActingFunction(int function);
// The window is inside a wait of its own or a nested loop (the states
// between PreviewBuilding and NestedLoop) or closes: the presses of keys,
// inputs and pendants start nothing then.
bool IsWindowWait(GateState state);

// The modal dialogs running now and the nested-loop test (see above).
int NestedLoopDepth();
bool IsInNestedLoop();
// Counts the modal dialogs (registered once, at the first call).
void WatchModalLoops();
