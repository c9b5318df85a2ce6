#include "gui/mainframe/machinegate.h"

#include "input/hotkeys.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/modalhook.h>

namespace {

constexpr int kSources = static_cast<int>(GateSource::Count);
constexpr int kStates = static_cast<int>(GateState::Count);

// The texts of a refusal.
constexpr const char* kStopFirst = "Please stop the machine, first.";
constexpr const char* kWaitFirst = "Please wait until the current operation has ended.";

constexpr GateAnswer R{GateVerdict::Run, nullptr};
constexpr GateAnswer D{GateVerdict::Defer, nullptr};
constexpr GateAnswer S{GateVerdict::Refuse, kStopFirst}; // the machine is busy
constexpr GateAnswer W{GateVerdict::Refuse, kWaitFirst}; // the window is busy
constexpr GateAnswer Q{GateVerdict::Refuse, nullptr};    // refused without a word

// Rows: the states; columns: the sources in the order of GateSource
// (Menu, HotKey, Pendant, ControllerInput, Handset, EstopStartup,
// FolderWatcher, Timer, TimerClose).
//
// What the operator does while the machine works is refused with the
// reason, and so is a program the folder brings (the operator loads it once
// the machine is idle); what the machine itself (the e-stop's release) or
// the timer brings waits until it is idle.
//
// Inside the window's own waits (the preview, the search of a run from a
// line, a load, a dialog) the keys and devices are refused without a word:
// the operator is busy with that wait, the key will be pressed again; the
// folder's notices, the release and the timer wait for the end.  A menu
// entry or button reached inside a modal dialog's loop is that dialog's own
// (the window under it takes no click), and it acts.
//
// The close refuses everything but its own step.  In the stop state the
// commands go on to their own checks, which say what the stop state allows;
// the start-up macro waits for the release.
constexpr GateAnswer kTable[kStates][kSources] = {
    /* Idle             */ {R, R, R, R, R, R, R, R, R},
    /* Running          */ {S, S, S, S, S, D, S, D, D},
    /* Paused           */ {S, S, S, S, S, D, S, D, D},
    /* Unwinding        */ {S, S, S, S, S, D, S, D, D},
    /* ManualMotion     */ {S, S, S, S, S, D, S, D, D},
    /* PreviewBuilding  */ {W, Q, Q, Q, Q, D, D, D, D},
    /* RunFromPreparing */ {W, Q, Q, Q, Q, D, D, D, D},
    /* Loading          */ {W, Q, Q, Q, Q, D, D, D, D},
    /* NestedLoop       */ {R, Q, Q, Q, Q, D, D, D, D},
    /* Closing          */ {Q, Q, Q, Q, Q, Q, Q, Q, R},
    /* Estop            */ {R, R, R, R, R, D, R, R, R},
};

class ModalCounter : public wxModalDialogHook {
public:
    int Enter(wxDialog*) override
    {
        ++depth;
        return wxID_NONE;
    }
    void Exit(wxDialog*) override
    {
        if (depth > 0)
            --depth;
    }
    int depth = 0;
};

ModalCounter& Counter()
{
    static ModalCounter counter;
    return counter;
}

} // namespace

GateAnswer GateDecide(GateSource source, GateState state)
{
    const int s = static_cast<int>(source), t = static_cast<int>(state);
    if (s < 0 || s >= kSources || t < 0 || t >= kStates)
        return Q;
    return kTable[t][s];
}

const char* GateSourceName(GateSource source)
{
    static const char* const names[kSources] = {"menu/button", "hot key",  "pendant",
                                                "controller input", "handset", "e-stop release start-up macro",
                                                "folder watcher", "timer", "power-off close"};
    const int s = static_cast<int>(source);
    return s >= 0 && s < kSources ? names[s] : "?";
}

const char* GateStateName(GateState state)
{
    static const char* const names[kStates] = {"idle",           "program running",   "paused",
                                               "unwinding",      "manual motion",     "preview building",
                                               "run-from preparing", "loading",      "nested loop",
                                               "closing",        "e-stop"};
    const int t = static_cast<int>(state);
    return t >= 0 && t < kStates ? names[t] : "?";
}

bool IsAlwaysActingFunction(int function)
{
    return function == Hotkeys::kStopProgram || function == Hotkeys::kFeedHold ||
           function == Hotkeys::kHandwheelPanic;
}

bool IsWindowWait(GateState state)
{
    return state == GateState::PreviewBuilding || state == GateState::RunFromPreparing ||
           state == GateState::Loading || state == GateState::NestedLoop || state == GateState::Closing;
}

void WatchModalLoops()
{
    static bool registered = false;
    if (!registered)
        Counter().Register();
    registered = true;
}

int NestedLoopDepth() { return Counter().depth; }

bool IsInNestedLoop()
{
    if (NestedLoopDepth() > 0)
        return true;
    // Without a main loop (a test driving the window itself) only the
    // counted dialogs tell.
    wxEventLoopBase* main = wxTheApp ? wxTheApp->GetMainLoop() : nullptr;
    if (!main)
        return false;
    wxEventLoopBase* active = wxEventLoopBase::GetActive();
    return (active && active != main) || main->IsYielding();
}
