#include "interp/simulation.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <exception>
#include <time.h>
#include <wx/intl.h>

#include "config/errors.h"
#include "config/language.h"
#include "config/logging.h"
#include "config/messages.h"
#include "interp/gcodeparser.h"
#include "io/iomapping.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/joglimits.h"
#include "motion/machinestate.h"
#include "motion/trajectorylimits.h"
#include "config/transformation.h"

namespace {

constexpr int kAxisZ = 2;
constexpr int kAxisC = 5;
constexpr int kAxisW = 8;
constexpr double kPi = 3.14159265358979323846;
constexpr double kDegToRad = kPi / 180.0;
// A piece of a bent move outside 0.7 .. 1.4 of the wanted length has its
// step corrected and is tried again; after this many tries it is taken.
constexpr int kMaxPieceRetries = 20;

class RealTime : public SimulationClock {
public:
    void Sleep(int ms) override
    {
        timespec t;
        clock_gettime(CLOCK_MONOTONIC, &t);
        t.tv_nsec += static_cast<long>(ms) * 1000000L;
        t.tv_sec += t.tv_nsec / 1000000000L;
        t.tv_nsec %= 1000000000L;
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
        }
    }
};

// The seconds that an overshoot `over` of a move took at `stepSpeed`, the
// speed of the step that travelled it.  The speed in force may have dropped
// to 0 since (feed override 0 in the last tick), so it is not the divisor;
// and nothing that is not a finite time is carried into the next move.
double CarryTime(double over, double stepSpeed)
{
    if (!(stepSpeed > 0))
        return 0.0;
    const double t = over / stepSpeed;
    return std::isfinite(t) && t > 0 ? t : 0.0;
}

bool IsKnife() { return IsTangentialTool(); }

} // namespace

SimulationClock& RealTimeClock()
{
    static RealTime clock;
    return clock;
}

int RunParserProgram(GCodeParser& parser, const wxString& label) { return parser.ExecuteProgram(label); }

// ---------------------------------------------------------------------------

Simulation::Simulation(GCodeParser* defaultParser_)
    : programmedS(GetGeneralParams().DefaultRPM), parser(defaultParser_), defaultParser(defaultParser_),
      clock(&RealTimeClock())
{
}

Simulation::~Simulation() { Shutdown(); }

void Simulation::SetClock(SimulationClock* c) { clock.store(c ? c : &RealTimeClock()); }

void Simulation::SetProgramRunner(ProgramRunner r) { runner = std::move(r); }

AxisVector Simulation::ReadPosition() const
{
    std::lock_guard<std::mutex> lock(positionMutex);
    return position;
}

void Simulation::WritePosition(const AxisVector& p)
{
    std::lock_guard<std::mutex> lock(positionMutex);
    position = p;
}

// --- worker loop -------------------------------------------------------------

void Simulation::ThreadLoop()
{
    do {
        ProcessWorkCmd();
    } while (!(GetState() & stateExit));
}

void Simulation::ProcessWorkCmd()
{
    WorkCmd* cmd = GetCommand();
    switch (cmd->code) {
    case CMD_RUN:
        RunCommand(*cmd);
        break;
    case CMD_STOP:
    case CMD_STOP_MOTION:
        // A stop in the pause of a program: the run still unwinds on the
        // worker (its stop handling may move the machine), so the machine
        // reports busy again until the run has ended.
        if (GetState() & (stateBusy | statePaused))
            ChangeStateBits(statePaused, stateBreak | (inProgramRun ? stateBusy : 0));
        cmd->Reply();
        break;
    case CMD_CONTINUE:
        if (GetState() & statePaused)
            ChangeStateBits(stateBreak | statePaused | stateError | stateCatch, stateBusy);
        cmd->Reply();
        break;
    case CMD_EXIT:
        SetStateBits(stateExit);
        cmd->Reply();
        break;
    case CMD_JOG:
    case CMD_MOVE:
    case CMD_HOME: {
        // Refused while a program runs, waits in its pause or unwinds: the
        // motion would start inside the program's own run.
        if ((GetState() & (stateBusy | statePaused)) || inProgramRun) {
            cmd->Reply();
            break;
        }
        ChangeStateBits(stateBreak | statePaused | stateComplete | stateError, stateBusy);
        const int code = cmd->code;
        const int axis = cmd->axis, axis2 = cmd->axis2;
        const double value = cmd->value, value2 = cmd->value2;
        const bool flag1 = cmd->flag1, flag2 = cmd->flag2, flag3 = cmd->flag3;
        const AxisVector target = cmd->target;
        cmd->Reply();
        if (code == CMD_JOG)
            ExecuteJog(axis, axis2, value, value2, flag1, flag2, flag3);
        else if (code == CMD_HOME)
            ExecuteHome(axis);
        else
            ExecuteMoveTo(target, value2, value, flag1);
        speed.store(0.0);
        programmedSpeed.store(0.0);
        ClearStateBits(stateBusy);
        break;
    }
    case CMD_THC_ENABLE:
        thcState.SetEnable(cmd->flag1);
        cmd->Reply();
        break;
    case CMD_SET_OUTPUT_NOW:
        SetOutput(cmd->axis, cmd->flag1);
        if (machineState)
            FollowCoolantOutput(*machineState, cmd->axis, cmd->flag1);
        cmd->Reply();
        break;
    default:
        cmd->Reply();
        break;
    }
}

void Simulation::RunCommand(WorkCmd& cmd)
{
    // A second start while a program runs, waits in its pause or unwinds
    // after a stop is answered and dropped (it would run the interpreter
    // again inside its own run).
    if ((GetState() & (stateBusy | statePaused)) || inProgramRun) {
        cmd.Reply();
        return;
    }
    ChangeStateBits(stateBreak | statePaused | stateComplete | stateError, stateBusy);
    timeCarry.store(0.0);
    bool ok = false;
    if (!cmd.text) {
        cmd.Reply();
        ok = RunInterpreter(defaultParser);
    } else {
        const wxString text(*cmd.text); // the caller's text lives only until the answer
        GCodeParser* textParser = nullptr;
        try {
            textParser = new GCodeParser(text);
            textParser->SetTarget(this, machineState);
        } catch (const Error_t& e) {
            LogMessage(LOG_ALWAYS | 1, "Simulation: command text not prepared, error %d", e.GetCode());
            delete textParser;
            textParser = nullptr;
        } catch (const std::exception& e) {
            LogMessage(LOG_ALWAYS | 1, "Simulation: command text not prepared: %s", e.what());
            delete textParser;
            textParser = nullptr;
        }
        SetTextRunError(0, wxString());
        cmd.Reply();
        if (textParser) {
            ok = RunInterpreter(textParser);
            if (!ok)
                SetTextRunError(textParser->GetErrorCode() ? textParser->GetErrorCode() : ERR_SUBPROGRAM,
                                textParser->GetErrorText());
            delete textParser;
        }
        parser = defaultParser;
    }
    FinishRun(ok);
}

bool Simulation::RunInterpreter(GCodeParser* p)
{
    if (!p) {
        LogMessage(LOG_ALWAYS | 1, "Simulation: no interpreter for the program start");
        return false;
    }
    parser = p;
    runMode.store(0);
    inProgramRun = true;
    bool ok = true;
    try {
        if (runner)
            runner(*p, "%");
        else
            RunParserProgram(*p, "%");
        ok = p->IsOk();
    } catch (const Error_t& e) {
        // An error after the execution loop's own handler (end macros,
        // saving): the run still ends here, with the error recorded.
        LogMessage(LOG_ALWAYS | 1, "Simulation: run ended by error %d", e.GetCode());
        p->SetError(e.GetCode());
        ok = false;
    } catch (const std::exception& e) {
        LogMessage(LOG_ALWAYS | 1, "Simulation: run ended by exception: %s", e.what());
        ok = false;
    }
    inProgramRun = false;
    return ok;
}

void Simulation::FinishRun(bool ok)
{
    speed.store(0.0);
    programmedSpeed.store(0.0);
    // One step, so that a caller never sees the machine idle without the
    // outcome of its run.
    int old = m_state.load(std::memory_order_relaxed);
    int now;
    do {
        now = old & ~stateBusy;
        if (!ok)
            now |= stateError;
        if (!(old & stateBreak))
            now |= stateComplete;
    } while (!m_state.compare_exchange_weak(old, now, std::memory_order_acq_rel));
}

int Simulation::OnProgress(int line)
{
    (void)line;
    if (CommandPending())
        ProcessWorkCmd();
    const int st = GetState();
    // The program's stop macro runs after the stop that ended the program:
    // the break would end it at its first block and leave the spindle and
    // coolant on.  Jogs, moves and an exit always end.
    const bool inEndMacro = inProgramRun && runMode.load() > 0;
    if ((st & stateExit) || ((st & stateBreak) && !inEndMacro))
        RaiseMotionError(ERR_USER_BREAK);
    return GetState();
}

void Simulation::RaiseMotionError(int code)
{
    if (inProgramRun && parser)
        parser->RaiseError(code);
    throw Error_t(code);
}

void Simulation::Tick()
{
    clock.load()->Sleep(TickMs);
    OnProgress(0);
}

void Simulation::HoldWhileStopped()
{
    while (!(PlayedSpeed() > 0))
        Tick();
}

// --- command interface --------------------------------------------------------

void Simulation::SetOutput(int signal, bool on)
{
    if (OutputSignal* s = GetIoMapping().GetOutputSignal(signal))
        s->state.store(on);
}

void Simulation::SetOutputImmediate(int signal, bool on)
{
    WorkCmd cmd;
    cmd.PackSetOutputImmediate(signal, on);
    Post(cmd);
}

bool Simulation::GetOutput(int signal)
{
    OutputSignal* s = GetIoMapping().GetOutputSignal(signal);
    return s ? s->state.load() : false;
}

bool Simulation::GetInput(int signal)
{
    // Without hardware every physical level is 0: the logical value is the
    // inversion.  The emergency stop never reads active in demo mode.
    if (signal == 1)
        return false;
    InputSignal* s = GetIoMapping().GetInputSignal(signal);
    return s ? s->invert : false;
}

void Simulation::SetFeedOverride(double percent)
{
    // Only the factor: the worker works the speed out of it at its next
    // tick, from the values of the move it plays then.
    feedFactor.store(percent / 100.0);
}

double Simulation::PlayedSpeed()
{
    const double v = std::min(programmedSpeed.load() * feedFactor.load(), speedLimit.load());
    speed.store(v);
    return v;
}

void Simulation::SetSpindleOverride(double percent)
{
    const double limit = maxRpm.load();
    const double s = programmedS.load();
    if (limit != 0 && limit < s * percent / 100.0)
        percent = limit / s * 100.0;
    spindleOverride.store(percent);
}

// --- stage operations -----------------------------------------------------------

void Simulation::AddLineInternal(const AxisVector& d, double L, bool rapid)
{
    if (!rapid) {
        double lim = speedLimit.load();
        LimitVelocityByAxes(d, lim);
        speedLimit.store(lim);
        if (speed.load() > lim)
            speed.store(lim);
    }
    const AxisVector start = ReadPosition();
    double stepSpeed = PlayedSpeed();
    double travelled = timeCarry.load() * stepSpeed;
    while (travelled < L) {
        WritePosition(start + d * (travelled / L));
        stepSpeed = PlayedSpeed();
        travelled += stepSpeed * TickSeconds;
        Tick();
    }
    timeCarry.store(CarryTime(travelled - L, stepSpeed));
}

void Simulation::AddLine(const AxisVector& target, double feed, bool rapid, Condition* stop, bool keepC)
{
    (void)stop;
    if (!machineState)
        return;
    const Transformation* T = machineState->GetActiveTransformation();
    const MachineParams& mp = GetMachineParams();
    const bool knife = IsKnife();
    AxisVector start = ReadPosition();
    const AxisVector end = T->ToMachine(target);
    if (knife && !keepC)
        start[kAxisC] = end[kAxisC];
    AxisVector d = end - start;
    const double L = d.Length();
    const double tol = PositionTolerance();
    if (L < tol)
        return;
    machineState->SetCurrentLine(GetLine());

    if (rapid) {
        if (knife && std::fabs(d[kAxisC]) > tol) {
            while (d[kAxisC] > 180.0)
                d[kAxisC] -= 360.0;
            while (d[kAxisC] < -180.0)
                d[kAxisC] += 360.0;
        }
        const double rapidLength = d.Length();
        double slowest = 0;
        for (int i = 0; i < NumAxes; ++i)
            if (d[i] != 0)
                slowest = std::max(slowest, std::fabs(d[i]) / mp.Axis[i].MaxVelocity);
        const double v = slowest > 0 ? rapidLength / slowest : 0.0;
        programmedSpeed.store(v);
        speedLimit.store(v);
        // The rapid speed is already what the slowest axis allows: an
        // override above 100 % must not take it beyond (it would run faster
        // than the axes can, and faster than after the next override turn).
        speed.store(std::min(feedFactor.load() * v, v));
    } else {
        programmedSpeed.store(feed);
        double lim = 1.5 * feed;
        LimitVelocityByAxes(d, lim);
        speedLimit.store(lim);
        speed.store(std::min(feedFactor.load() * feed, lim));
    }

    if (!rapid && T->IsMappingActive()) {
        MappedFeedLine(start, end, target, feed);
    } else {
        // With the knife (C not programmed) the start already carries the
        // target's C: the knife turns before the move.
        WritePosition(start);
        AddLineInternal(d, d.Length(), rapid);
    }
    machineState->SetPosition(target);
    WritePosition(end);
}

// A feed move under the surface map, in pieces of about one tick of travel
// between the work position and the target.
void Simulation::MappedFeedLine(const AxisVector& start, const AxisVector& end, const AxisVector& target,
                                double feed)
{
    const Transformation* T = machineState->GetActiveTransformation();
    const AxisVector W0 = machineState->GetPosition();
    const AxisVector dw = target - W0;
    const double Lw = dw.Length();
    double step = feed * TickSeconds / T->GetScale();
    double s = step;
    AxisVector prev = start;
    WritePosition(start);
    int retries = 0;
    for (;;) {
        HoldWhileStopped();
        const bool last = !(s < Lw);
        const AxisVector pieceEnd = last ? end : T->ToMachine(W0 + dw * (s / Lw));
        const AxisVector piece = pieceEnd - prev;
        const double l = piece.Length();
        const double w = PlayedSpeed() * TickSeconds;
        if (!last && l > kGeomEpsilon && (l > 1.4 * w || l < 0.7 * w) && retries < kMaxPieceRetries) {
            s -= step;
            step *= w / l;
            s += step;
            ++retries;
            continue;
        }
        retries = 0;
        const int code = CheckLineSoftLimits(*machineState, false, prev, pieceEnd, true);
        if (code)
            RaiseMotionError((code & LIMIT_KEEPOUT) ? ERR_ATC_KEEPOUT : ERR_NUMBER_RANGE);
        AddLineInternal(piece, l, false);
        WritePosition(pieceEnd);
        prev = pieceEnd;
        if (last)
            break;
        s += step;
    }
}

void Simulation::AddArc(const AxisVector& target, const Point3& centre, double feed, int plane, bool clockwise)
{
    if (!machineState)
        return;
    if (plane < 0 || plane > 2)
        plane = 2;
    const Transformation* T = machineState->GetActiveTransformation();
    const MachineParams& mp = GetMachineParams();
    const bool knife = IsKnife();
    const double tol = PositionTolerance();
    const int a = (plane + 1) % 3;
    const int b = (plane + 2) % 3;

    // 1. Angles in the arc's plane.
    const AxisVector start = machineState->GetPosition();
    const ArcAngles ang = CalcArcAngles(Point3(start[a], start[b], 0), Point3(centre[a], centre[b], 0),
                                        Point3(target[a], target[b], 0), clockwise);
    const double radius = ang.radius;

    // 2. The tangential knife turns with the arc.
    double leastDuration = 0;
    if (knife) {
        if (plane != 2)
            RaiseMotionError(ERR_TANGENTIAL_NOT_XY);
        leastDuration = std::fabs(ang.sweep) / mp.Axis[kAxisC].MaxVelocity;
    }

    // 3. Soft limits and the keep-out area.
    const int code = CheckArcSoftLimits(*machineState, Point3(start), centre, Point3(target), clockwise, plane,
                                        radius, ang.startAngle, ang.endAngle, ang.sweep);
    if (code)
        RaiseMotionError((code & LIMIT_KEEPOUT) ? ERR_ATC_KEEPOUT : ERR_ARC_RANGE);

    // 4. Lengths.
    const double scale = T->GetScale();
    const double h = target[plane] - start[plane];
    const double angleSpan = ang.endAngle - ang.startAngle;
    const double arcLength = std::fabs(angleSpan) * radius * kDegToRad;
    const double length = std::sqrt(arcLength * arcLength + h * h);
    const double scaledLength = length * scale;
    if (scaledLength < tol)
        return;

    // 5. A flat arc is a line.
    if (ang.sweep < 90.0 && (1.0 - std::cos(ang.sweep * kDegToRad)) * radius * scale < tol) {
        AddLine(target, feed, false, nullptr, false);
        return;
    }

    // 6. Duration and knife offset.
    const double knifeOffset = ang.endAngle > ang.startAngle ? 90.0 : -90.0;
    machineState->SetCurrentLine(GetLine());
    programmedSpeed.store(feed);
    if (!(feed > 0)) {
        // No feed: the motion stands until the program is stopped.
        speedLimit.store(0.0);
        speed.store(0.0);
        HoldWhileStopped();
    }
    const double duration = std::max(scaledLength / feed, leastDuration);

    // The knife's C runs on from where it stands (after the turn to the
    // start direction), without a jump of whole turns.
    const double startC = T->ToWorkpiece(ReadPosition())[kAxisC];
    auto arcPoint = [&](double angle, double height) {
        AxisVector wp = start;
        wp[a] = centre[a] + radius * std::cos(angle * kDegToRad);
        wp[b] = centre[b] + radius * std::sin(angle * kDegToRad);
        wp[plane] = height;
        if (knife)
            wp[kAxisC] = KnifeCOnArc(T, startC, ang.startAngle, angle, knifeOffset);
        return T->ToMachine(wp);
    };

    if (T->DistortsArcs()) {
        // 7. Bent by the transformation: pieces of about one tick of travel.
        speed.store(feedFactor.load() * feed);
        speedLimit.store(1.5 * feed);
        double dp = TickSeconds / duration;
        double p = dp;
        AxisVector prev = ReadPosition();
        int retries = 0;
        while (p <= 1.0) {
            HoldWhileStopped();
            const AxisVector pieceEnd = arcPoint(ang.startAngle + p * angleSpan, start[plane] + p * h);
            const AxisVector piece = pieceEnd - prev;
            const double l = piece.Length();
            const double w = PlayedSpeed() * TickSeconds;
            if (l > kGeomEpsilon && (l > 1.4 * w || l < 0.7 * w) && retries < kMaxPieceRetries) {
                p -= dp;
                dp *= w / l;
                p += dp;
                ++retries;
                continue;
            }
            retries = 0;
            const int c = CheckLineSoftLimits(*machineState, false, prev, pieceEnd, true);
            if (c)
                RaiseMotionError((c & LIMIT_KEEPOUT) ? ERR_ATC_KEEPOUT : ERR_NUMBER_RANGE);
            AddLineInternal(piece, l, false);
            WritePosition(pieceEnd);
            prev = pieceEnd;
            p += dp;
        }
    } else {
        // 8. Played directly, tick by tick along the angle.  The arc is done
        //    when the travel at the programmed speed has covered its
        //    duration (its machine length, or longer while the knife's turn
        //    takes more time).
        double lim = 1.5 * feed;
        CheckCircularVelocity(T, plane, arcLength * scale, h * scale, radius * scale, lim);
        speedLimit.store(lim);
        speed.store(std::min(feedFactor.load() * feed, lim));
        const double k = TickSeconds / duration;
        const double heightStep = h * k;
        const double angleStep = angleSpan * k;
        const double travelLength = feed * duration;
        double stepSpeed = PlayedSpeed();
        double travelled = timeCarry.load() * stepSpeed;
        const double f = timeCarry.load() / TickSeconds;
        double angle = ang.startAngle + f * angleStep;
        double height = start[plane] + f * heightStep;
        while (travelLength > travelled) {
            WritePosition(arcPoint(angle, height));
            stepSpeed = PlayedSpeed();
            const double r = stepSpeed / feed;
            travelled += stepSpeed * TickSeconds;
            angle += r * angleStep;
            height += r * heightStep;
            Tick();
        }
        timeCarry.store(CarryTime(travelled - travelLength, stepSpeed));
    }

    // 9. The arc ends at its target.
    AxisVector endW = target;
    if (knife)
        endW[kAxisC] = KnifeCOnArc(T, startC, ang.startAngle, ang.endAngle, knifeOffset);
    machineState->SetPosition(endW);
    WritePosition(T->ToMachine(endW));
}

void Simulation::SetArcStart(const AxisVector& start, bool clockwise)
{
    (void)clockwise;
    if (machineState)
        machineState->SetArcStart(Point3(start[0], start[1], start[2]));
}

void Simulation::AddCmd(const NcCommand& cmd)
{
    if (!machineState)
        return;
    machineState->SetCurrentLine(GetLine());
    switch (cmd.code) {
    case 'G':
        if (cmd.number == 4) {
            double carry = timeCarry.load() + cmd.value;
            timeCarry.store(carry);
            while (carry >= TickSeconds) {
                carry -= TickSeconds;
                timeCarry.store(carry);
                Tick();
            }
        } else if (cmd.number == 74) {
            const int mask = static_cast<int>(cmd.value);
            const AxisVector p = HomedPosition(ReadPosition(), mask);
            WritePosition(p);
        }
        break;
    case 'M':
        if (cmd.number == 0 || cmd.number == 1) {
            ChangeStateBits(stateBusy, statePaused);
            while (GetState() & statePaused) {
                clock.load()->Sleep(PauseMs);
                OnProgress(0);
            }
        } else if (cmd.number == 3) {
            spindleSpeed.store(programmedS.load());
        } else if (cmd.number == 4) {
            spindleSpeed.store(-programmedS.load());
        } else if (cmd.number == 5) {
            spindleSpeed.store(0.0);
        }
        break;
    case 'S': {
        double s = cmd.value;
        const double limit = maxRpm.load();
        if (limit != 0) {
            if (s > limit)
                s = limit;
            if (s * spindleOverride.load() / 100.0 > limit)
                spindleOverride.store(100.0);
        }
        programmedS.store(s);
        if (machineState->TestModeBit(MODE_SPINDLE_CW))
            spindleSpeed.store(s);
        else if (machineState->TestModeBit(MODE_SPINDLE_CCW))
            spindleSpeed.store(-s);
        break;
    }
    default:
        break;
    }
    ExecuteStateChange(*machineState, cmd);
}

void Simulation::WaitStop()
{
    if (machineState)
        machineState->SetPositionFromMachine(ReadPosition());
}

// --- jogs and moves -----------------------------------------------------------------

void Simulation::MoveLine(const AxisVector& target, double moveSpeed)
{
    const AxisVector d = target - ReadPosition();
    if (d.Length() < PositionTolerance() || moveSpeed == 0)
        return;
    speedLimit.store(1.5 * moveSpeed);
    programmedSpeed.store(moveSpeed);
    speed.store(feedFactor.load() * moveSpeed);
    try {
        AddLineInternal(d, d.Length(), false);
    } catch (...) {
        speed.store(0.0);
        throw;
    }
    WritePosition(target);
    speed.store(0.0);
}

void Simulation::ExecuteJog(int axis, int axis2, double step, double jogSpeed, bool positive1, bool positive2,
                            bool snap)
{
    if (!machineState)
        return;
    try {
        AxisVector direction;
        if (axis >= 0 && axis < NumAxes)
            direction[axis] = positive1 ? 1.0 : -1.0;
        if (axis2 >= 0 && axis2 < NumAxes)
            direction[axis2] = positive2 ? 1.0 : -1.0;
        const AxisVector from = ReadPosition();
        double v = jogSpeed;
        AxisVector target = LimitJogMove(*this, from, direction, step, v, snap);
        if (machineState->GetJogZoneCheck()) {
            if (ClipToProtectedZone(Point3(from), target) && PositionsEqual(target, from))
                throw Error_t(ERR_ATC_KEEPOUT);
        }
        const Transformation* T = machineState->GetActiveTransformation();
        if (!T->IsMappingActive()) {
            MoveLine(target, v);
            return;
        }
        // Under the surface map the jog runs in pieces of about one tick
        // of travel in workpiece coordinates.
        const AxisVector wFrom = T->ToWorkpiece(from);
        const AxisVector dw = T->ToWorkpiece(target) - wFrom;
        const double Lw = dw.Length();
        if (!(v > 0) || Lw < PositionTolerance())
            return;
        const double w = v * TickSeconds;
        double workStep = w / T->GetScale();
        double s = 0;
        AxisVector prev = from;
        int retries = 0;
        while (s < Lw) {
            double next = s + workStep;
            const bool last = !(next < Lw);
            if (last)
                next = Lw;
            const AxisVector pieceEnd = last ? target : T->ToMachine(wFrom + dw * (next / Lw));
            const double l = (pieceEnd - prev).Length();
            if (!last && l > kGeomEpsilon && (l > 1.4 * w || l < 0.7 * w) && retries < kMaxPieceRetries) {
                workStep *= w / l;
                ++retries;
                continue;
            }
            retries = 0;
            const int code = CheckLineSoftLimits(*machineState, false, prev, pieceEnd, true);
            if (code)
                throw Error_t((code & LIMIT_KEEPOUT) ? ERR_ATC_KEEPOUT : ERR_NUMBER_RANGE);
            MoveLine(pieceEnd, v);
            prev = pieceEnd;
            s = next;
        }
    } catch (const Error_t& e) {
        if (e.GetCode() != ERR_USER_BREAK)
            Print(e.GetText());
    }
}

void Simulation::ExecuteMoveTo(const AxisVector& target, double safeZ, double moveSpeed, bool direct)
{
    try {
        if (!(moveSpeed > 0))
            moveSpeed = 3.0 * GetMachineParams().MaxFeed;
        if (direct) {
            MoveLine(target, moveSpeed);
            return;
        }
        const bool wLikeZ = GetAxisConfig().IsAxisEnabled(kAxisW) && GetGeneralParams().TreatWasZ;
        const AxisVector from = ReadPosition();
        const double wHeight = std::max(target[kAxisW], from[kAxisW]);
        AxisVector up = from;
        up[kAxisZ] = safeZ;
        if (wLikeZ)
            up[kAxisW] = wHeight;
        MoveLine(up, moveSpeed);
        AxisVector over = target;
        over[kAxisZ] = safeZ;
        if (wLikeZ)
            over[kAxisW] = wHeight;
        MoveLine(over, moveSpeed);
        MoveLine(target, moveSpeed);
    } catch (const Error_t& e) {
        if (e.GetCode() != ERR_USER_BREAK)
            Print(e.GetText());
    }
}

void Simulation::ExecuteHome(int mask)
{
    // As the real machine homes: one axis after the other in the set's
    // homing order, each at its homing speed onto its switch; an axis without
    // a switch, or left out of the homing of all axes, keeps its place.
    const MachineParams& mp = GetMachineParams();
    const AxisConfig& axes = GetAxisConfig();
    int used = 0, homed = 0;
    try {
        for (int step = 0; step < NumAxes; ++step) {
            const int t = axes.AxisOfName(mp.MapAxis(step) + 1);
            if (t < 0 || t >= NumAxes || !axes.IsAxisEnabled(t))
                continue;
            used |= 1 << t;
            const AxisParams& a = mp.Axis[t];
            if (!((mask >> t) & 1) || (mask == -1 && a.HomeExclude))
                continue;
            if (a.HomeSwitchMode != 0) {
                Print(wxString::Format(TranslateAnyThread("Homing axis %s"), axes.LetterOfAxis(t)));
                const double v = a.RefVelocity > 0 ? a.RefVelocity : a.MaxVelocity;
                MoveLine(HomedPosition(ReadPosition(), 1 << t), v);
            }
            homed |= 1 << t;
        }
    } catch (const Error_t& e) {
        if (e.GetCode() != ERR_USER_BREAK)
            Print(e.GetText());
        return;
    }
    LogMessage(0x13, "Simulation homing done mask=%X", homed);
    if (machineState && used != 0 && (homed & used) == used)
        machineState->SetModalFlag(MODE_HOMED, true);
}

AxisVector HomedPosition(const AxisVector& from, int mask)
{
    const MachineParams& mp = GetMachineParams();
    const AxisConfig& axes = GetAxisConfig();
    AxisVector p = from;
    for (int i = 0; i < NumAxes; ++i) {
        if (!axes.IsAxisEnabled(i) || !((mask >> i) & 1))
            continue;
        switch (mp.Axis[i].HomeSwitchMode) {
        case 0:
            break;
        case 1:
            p[i] = mp.Axis[i].MinPosition;
            break;
        case 2:
            p[i] = mp.Axis[i].MaxPosition;
            break;
        default:
            p[i] = mp.Axis[i].HomePosition;
            break;
        }
    }
    return p;
}
