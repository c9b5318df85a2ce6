// The run state of the loaded NC program as the main window sees it, and
// what its run button offers: Start, Stop, Run from or Resume.  A small
// bit-flag object, one per main window, without a window of its own: every
// change of the flags ends by handing the button's mode and enabled state to
// the run-button sink (the main window's GUI handler).
//
// Also here, as pure functions: how the main window's 40 ms timer ends a
// run (DecideRunEnd) and the position tolerance that tells whether an MDI
// line moved the machine.
//
// GUI thread only; no locking.
#pragma once
#include <functional>

#include "config/coordinates.h"

class MachineParams;

class PrgExecState {
public:
    // Flag bits.
    enum : int {
        Ready = 0x01,     // a program is loaded and prepared; Start is allowed
        Running = 0x02,   // a program, or a temporary command, runs
        Stopped = 0x04,   // interrupted, can be resumed at the resume line
        Moved = 0x08,     // the machine moved while stopped
        RunFrom = 0x10,   // the operator chose another start line
        Completed = 0x20, // the program ran to its end
        Temporary = 0x80  // an MDI line or rotation command runs on top of the saved flags
    };
    // Run button modes: 1 "Start", 2 "Stop", 3 "Run from", 4 "Resume".
    enum ButtonMode : int { ButtonStart = 1, ButtonStop = 2, ButtonRunFrom = 3, ButtonResume = 4 };

    // Receives every button update (mode, enabled); may be empty.
    using RunButtonSink = std::function<void(int mode, bool enabled)>;

    explicit PrgExecState(RunButtonSink sink = nullptr);
    virtual ~PrgExecState() = default;

    void SetReadyAtStart();
    void SetReady();
    void SetRunning();
    void SetStopped(int line);
    void MarkMoved();
    void SetRunFrom();
    void SetCompleted();
    void BeginTemporaryRun();
    void EndTemporaryRun();
    void Clear();
    void Reset() { Clear(); }

    bool IsRunning() const { return (flags & Running) != 0; }
    bool NeedsRunFromDialog() const { return (flags & (Moved | RunFrom)) != 0; }
    bool CanStart() const { return (flags & (Ready | Stopped)) != 0; }
    // Manual jogging and the jog-gated starts (hot keys, handset): a
    // program is ready or stopped.
    bool CanJog() const { return (flags & (Ready | Stopped)) != 0; }
    int GetFlags() const { return flags; }
    int GetResumeLine() const { return resumeLine; }

    // The button for a flag word (first matching rule).
    static void ButtonFor(int flags, int& mode, bool& enabled);
    void UpdateButton();

private:
    void Assign(int newFlags);

    int flags = 0;
    int savedFlags = 0;
    int resumeLine = 0;
    RunButtonSink sink;
};

// --- end of a run ----------------------------------------------------------------

// What the 40 ms timer sees of the machine while the run state is running.
struct RunTick {
    bool busy = false;       // the back end's busy bit
    bool paused = false;     // its paused bit
    bool completed = false;  // its completed bit
    int cursorLine = 0;      // the back end's cursor
    bool mdiRun = false;     // the manual action is an MDI line (a temporary run)
    bool mdiQueued = false;  // further MDI lines wait
    AxisVector mdiStart;     // position when the MDI line started
    AxisVector position;     // actual position now
    double tolerance = 0.5;  // MdiMoveTolerance
    int endState = 0;        // GCodeParser::GetEndState: 0 text end, 1 M2/M99, 2 M2 in a sub, 3 stopped, 4 M30, 5 EXIT
    int errorCode = 0;       // the interpreter's error (0 none)
    int errorLine = 0;
};

struct RunEnd {
    enum Kind {
        StillRunning, // nothing to do this tick
        NextMdiLine,  // start the next queued MDI line; the state stays temporary
        TemporaryEnded,
        Stopped,      // SetStopped(line)
        Rewound,      // SetReadyAtStart, program back at line 1
        Completed,    // SetCompleted, the code list shows the last line
        Reset         // an error that cannot be resumed: Reset, error line marked
    };
    Kind kind = StillRunning;
    int line = 0;              // Stopped: the resume line
    bool moved = false;        // TemporaryEnded: MarkMoved afterwards
    bool setStartLine = false; // Stopped after EXIT: the line is also the start line
    bool reportError = false;  // the interpreter's error is reported
};

// Error codes after which a stopped program can be resumed at the error
// line: the user break and the lost arc-good signal.
bool IsResumableError(int code);

RunEnd DecideRunEnd(const RunTick& tick);
// Carries the decision out on the state (TemporaryEnded, Stopped,
// Rewound, Completed, Reset; the others change nothing).
void ApplyRunEnd(PrgExecState& state, const RunEnd& end);

// Half a step of the finest axis: 0.5 / max(1, largest resolution).
double MdiMoveTolerance(const MachineParams& params);
