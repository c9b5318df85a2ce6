/*
 * Holds the run state as one flag word, derives the run button from it, and decides how a run
 * ends. State changes go through Assign, which also updates the button. At the end of a run
 * DecideRunEnd turns a snapshot into a decision without touching any state, and ApplyRunEnd then
 * carries it out.
 */
#include "gui/operation/prgexecstate.h"

#include "config/errors.h"
#include "interp/gcodeparser.h"
#include "machine/machineparams.h"

#include <algorithm>
#include <cmath>

PrgExecState::PrgExecState(RunButtonSink s) : sink(std::move(s)) {}

// Replaces the whole word, so a caller that wants to keep bits must pass them in, as MarkMoved
// does.
void PrgExecState::Assign(int newFlags)
{
    flags = newFlags;
    UpdateButton();
}

void PrgExecState::SetReadyAtStart()
{
    resumeLine = 0;
    Assign(Ready);
}

void PrgExecState::SetReady() { Assign(Ready); }

void PrgExecState::SetRunning()
{
    resumeLine = 0;
    Assign(Running);
}

void PrgExecState::SetStopped(int line)
{
    resumeLine = line;
    Assign(Stopped);
}

void PrgExecState::MarkMoved()
{
    if (flags & Stopped)
        Assign(flags | Moved);
}

// Ignored while running. Stopped is set along with RunFrom so that CanStart holds.
void PrgExecState::SetRunFrom()
{
    if (!(flags & Running))
        Assign(RunFrom | Stopped);
}

void PrgExecState::SetCompleted()
{
    resumeLine = 0;
    Assign(Completed);
}

// There is room for one saved word, so temporary runs must not be nested.
void PrgExecState::BeginTemporaryRun()
{
    savedFlags = flags;
    Assign(Temporary | Running);
}

void PrgExecState::EndTemporaryRun()
{
    if (flags & Temporary)
        Assign(savedFlags);
}

void PrgExecState::Clear() { Assign(0); }

// The order matters where bits combine: RunFrom | Stopped (0x14) gives "Run from", not "Resume".
// Completed alone gives a disabled "Start".
void PrgExecState::ButtonFor(int f, int& mode, bool& enabled)
{
    enabled = true;
    if (f & Running)
        mode = ButtonStop;
    else if (f & RunFrom)
        mode = ButtonRunFrom;
    else if (f & Stopped)
        mode = ButtonResume;
    else {
        mode = ButtonStart;
        enabled = (f & Ready) != 0;
    }
}

void PrgExecState::UpdateButton()
{
    int mode = ButtonStart;
    bool enabled = false;
    ButtonFor(flags, mode, enabled);
    if (sink)
        sink(mode, enabled);
}

// --- end of a run ----------------------------------------------------------------

bool IsResumableError(int code) { return code == ERR_USER_BREAK || code == ERR_ARC_GOOD_LOST; }

RunEnd DecideRunEnd(const RunTick& t)
{
    RunEnd end;
    if (t.busy || t.paused)
        return end;
    if (t.mdiRun) {
        if (t.mdiQueued) {
            end.kind = RunEnd::NextMdiLine;
            return end;
        }
        end.kind = RunEnd::TemporaryEnded;
        double sum = 0;
        for (int i = 0; i < 9; ++i) {
            const double d = t.position[i] - t.mdiStart[i];
            sum += d * d;
        }
        // Straight-line distance over all axes: moves of 3 and 4 on two axes count as 5.
        end.moved = std::sqrt(sum) > t.tolerance;
        return end;
    }
    if (t.completed) {
        switch (t.endState) {
        case END_ERROR: // stopped
            end.kind = RunEnd::Stopped;
            end.line = t.cursorLine;
            break;
        case END_M30:
            end.kind = RunEnd::Rewound;
            break;
        case END_EXIT:
            end.kind = RunEnd::Stopped;
            // Resuming at the EXIT line would exit again, so a cursor at 12 gives 13.
            end.line = t.cursorLine + 1;
            end.setStartLine = true;
            break;
        default: // end of text, M2 or M99, M2 in a sub-program
            end.kind = RunEnd::Completed;
            break;
        }
    } else {
        end.kind = RunEnd::Stopped;
        end.line = t.cursorLine;
    }
    // An error overrides the kind chosen above, even for a completed run.
    if (t.errorCode != 0) {
        end.reportError = true;
        if (IsResumableError(t.errorCode)) {
            end.kind = RunEnd::Stopped;
            end.line = t.errorLine;
            end.setStartLine = false;
        } else {
            end.kind = RunEnd::Reset;
            end.line = t.errorLine;
            end.setStartLine = false;
        }
    }
    return end;
}

void ApplyRunEnd(PrgExecState& state, const RunEnd& end)
{
    switch (end.kind) {
    case RunEnd::TemporaryEnded:
        state.EndTemporaryRun();
        // Has to follow EndTemporaryRun: MarkMoved needs the Stopped bit, which comes back with
        // the saved flags.
        if (end.moved)
            state.MarkMoved();
        break;
    case RunEnd::Stopped:
        state.SetStopped(end.line);
        break;
    case RunEnd::Rewound:
        state.SetReadyAtStart();
        break;
    case RunEnd::Completed:
        state.SetCompleted();
        break;
    case RunEnd::Reset:
        state.Reset();
        break;
    default:
        break;
    }
}

// Starting from 1 rules out a division by zero and caps the result at 0.5. A largest resolution of
// 400 gives 0.00125.
double MdiMoveTolerance(const MachineParams& params)
{
    double finest = 1.0;
    for (const AxisParams& a : params.Axis)
        finest = std::max(finest, a.Resolution);
    return 0.5 / finest;
}
