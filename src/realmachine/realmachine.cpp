#include "realmachine/realmachine.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <exception>
#include <optional>

#include "config/language.h"
#include "config/logging.h"
#include "config/messages.h"
#include "interp/gcodeparser.h"
#include "machine/generalparams.h"
#include "motion/machinestate.h"
#include "motion/tracebuffer.h"
#include "realmachine/spindlemapping.h"

#include <wx/intl.h>

namespace {

constexpr int kLogRun = LOG_TRACE | 3; // 35

std::mutex& RunnerMutex()
{
    static std::mutex m;
    return m;
}

ProgramRunner& Runner()
{
    static ProgramRunner r;
    return r;
}

// The interpreter's program run.  It catches its own errors (the user break
// included) and records them in the parser.
bool ExecuteOnParser(GCodeParser* parser)
{
    if (!parser)
        return true;
    parser->ExecuteProgram(wxString("%"));
    return parser->IsOk();
}

} // namespace

void SetProgramRunner(ProgramRunner runner)
{
    std::lock_guard<std::mutex> l(RunnerMutex());
    Runner() = std::move(runner);
}

// ----------------------------------------------------------------------------
// Construction

RealMachine::RealMachine(GCodeParser* parser, ControllerPort* port)
    : m_port(port ? *port : GetDriverPort()), m_parser(parser)
{
    SetMachineState(&RealState());
    RegisterPitchParaSection(); // the lead-screw maps in parameter exports
    m_nomS = GetGeneralParams().DefaultRPM;
    m_planner.Lookahead().Merge(RealState());
    m_io.SetPosition(RealState().GetMachinePosition());
    InitAxisScales();
    // The I/O mapping's modules, stop conditions and Modbus batch go over
    // the same link as the motion.
    if (port)
        GetIoMapping().SetControllerPort(port);
}

RealMachine::~RealMachine()
{
    // The worker runs this object's loop: it ends before any member goes.
    Shutdown();
    ShutdownInOut();
    m_changes.Clear();
    if (&GetIoMapping().GetControllerPort() == &m_port)
        GetIoMapping().SetControllerPort(nullptr);
}

bool RealMachine::Start()
{
    static std::once_flag poolOnce;
    std::call_once(poolOnce, [] { StateChange::Init(); });
    return WorkerThread::Start();
}

// ----------------------------------------------------------------------------
// Worker loop

void RealMachine::ThreadLoop()
{
    while (!(m_state.load() & stateExit))
        ProcessWorkCmd();
}

void RealMachine::ProcessWorkCmd()
{
    WorkCmd* cmd = GetCommand();
    if (!cmd)
        return;
    bool answered = false;
    auto answer = [&] {
        if (!answered) {
            answered = true;
            cmd->Reply();
        }
    };
    const int state = m_state.load();
    const bool busy = (state & stateBusy) != 0;
    const int code = cmd->code; // the sender's message may be gone once answered
    // Anything else that a command lets out ends that command, not the
    // worker: the machine keeps serving its mailbox.
    auto fail = [&](const char* what) {
        LogMessage(LOG_ALWAYS | 1, "ProcessWorkCmd: command %d ended by an exception (%s); the worker goes on", code,
                   what);
        ClearStateBits(stateBusy | stateDeferredBreak);
        Print(wxString::Format(TranslateAnyThread("Internal error: the machine command %d was ended (%s)."), code,
                               wxString::FromUTF8(what)));
    };
    try {
        switch (code) {
        case CMD_RUN: {
            if (busy)
                break;
            std::optional<wxString> text;
            if (cmd->text)
                text = *cmd->text;
            ChangeStateBits(0x15E, stateBusy);
            m_streamLead = -1;
            m_streamBehindTold = false;
            m_planner.ClearRemainder();
            thcState.BeginProgram();
            if (text)
                SetTextRunError(0, wxString());
            answer();
            struct Watch {
                bool& on;
                explicit Watch(bool& flag) : on(flag) { on = true; }
                ~Watch() { on = false; }
            } watch(m_streamWatched);
            RunProgramCommand(text ? &*text : nullptr, text.has_value());
            break;
        }
        case CMD_STOP:
        case CMD_STOP_MOTION:
            if (m_runMode.load() != 0)
                LogMessage(LOG_USER | 4, "StopJog/Prg != execStd");
            if (state & stateHandwheel) {
                StopHandwheelJog();
            } else if (state & (stateBusy | statePaused)) {
                const MachineState* cs = GetCurrentState();
                if (!cs)
                    cs = machineState;
                if (cs && cs->TestModeBit(MODE_DEFERRED_STOP) && !(state & statePaused)) {
                    LogMessage(kLogRun, "StopJog/Prg deferred Break");
                    SetStateBits(stateDeferredBreak);
                } else {
                    LogMessage(kLogRun, "StopJog/Prg stateBreak");
                    SetStateBits(stateBreak);
                }
                ClearStateBits(statePaused);
            } else {
                EndMotion();
            }
            break;
        case CMD_CONTINUE:
            if (state & statePaused)
                ChangeStateBits(0x156, stateBusy);
            break;
        case CMD_FEED_OVERRIDE:
            m_feedOvrReq = cmd->value;
            if (busy)
                m_planner.ChangeFeedOvr(m_feedOvrReq);
            break;
        case CMD_SPINDLE_OVERRIDE:
            m_spindleOvrReq = cmd->value;
            if (GetGeneralParams().MachineType == 5 && cmd->flag1)
                AcceptArcVoltageOverride();
            ChangeSpindleOvr(m_spindleOvrReq);
            break;
        case CMD_EXIT:
            SetStateBits(stateExit);
            break;
        case CMD_JOG: {
            if (busy)
                break;
            const int axis = cmd->axis, axis2 = cmd->axis2;
            const double step = cmd->value, speed = cmd->value2;
            const bool pos1 = cmd->flag1, pos2 = cmd->flag2, snap = cmd->flag3;
            ChangeStateBits(0x15E, stateBusy);
            answer();
            ExecuteJog(axis, pos1, axis2, pos2, step, speed, snap);
            ClearStateBits(stateBusy);
            break;
        }
        case CMD_MOVE: {
            if (busy)
                break;
            const AxisVector target = cmd->target;
            const double value1 = cmd->value2, value2 = cmd->value;
            const bool direct = cmd->flag1;
            ChangeStateBits(0x15E, stateBusy);
            answer();
            ExecuteMoveTo(target, value1, value2, direct);
            ClearStateBits(stateBusy);
            break;
        }
        case CMD_POLL_IO:
            if (busy)
                break;
            m_io.Poll(true);
            CheckMotionTimer();
            break;
        case CMD_SET_OUTPUT:
            SetPwm(cmd->axis, cmd->value, cmd->flag1, 0.0);
            break;
        case CMD_HOME: {
            if (busy)
                break;
            const int axis = cmd->axis;
            ChangeStateBits(0x15E, stateBusy);
            answer();
            ExecuteHome(axis, false);
            ClearStateBits(stateBusy);
            break;
        }
        case CMD_WAIT_STOP:
            WaitStop();
            break;
        case CMD_SET_OUTPUT_NOW:
            InternalSetOutput(cmd->axis, cmd->flag1, true);
            if (machineState)
                FollowCoolantOutput(*machineState, cmd->axis, cmd->flag1);
            break;
        case CMD_RELEASE_DOOR:
            UnlockDoor();
            break;
        case CMD_RECONNECT: {
            answer();
            struct Done {
                std::atomic<bool>& flag;
                ~Done() { flag = false; }
            } done{m_reconnecting};
            if (!busy)
                Reconnect();
            break;
        }
        case CMD_THC_ENABLE:
            if (thcState.SetEnable(cmd->flag1) && busy)
                SetThcMode();
            break;
        case CMD_HANDWHEEL_JOG:
            if (cmd->flag1) {
                if (busy)
                    break;
                if (GetGeneralParams().HandwheelKind == 1 && !m_io.HasHandsetModule())
                    break;
                const int axis = cmd->axis;
                const double step = cmd->value, speed = cmd->value2;
                const bool snap = cmd->flag2;
                StartHandwheelJog(axis, step, speed, snap);
                answer();
                ExecuteHandwheelJog();
            } else {
                StopHandwheelJog();
            }
            break;
        default:
            break;
        }
    } catch (const Error_t& e) {
        ClearStateBits(stateBusy);
        Print(e.GetText());
    } catch (const std::exception& e) {
        fail(e.what());
    } catch (...) {
        fail("unknown");
    }
    answer();
}

void RealMachine::RunProgramCommand(const wxString* text, bool withText)
{
    ProgramRunner runner;
    {
        std::lock_guard<std::mutex> l(RunnerMutex());
        runner = Runner();
    }
    auto run = [&](GCodeParser* p) {
        if (p)
            p->SetProgressUpdate(this);
        try {
            return runner ? runner(p, *this) : ExecuteOnParser(p);
        } catch (const Error_t& e) {
            // A run that lets its error out has failed all the same.
            LogMessage(kLogRun, "Program run ended by error %d", e.GetCode());
            return false;
        }
    };
    bool ok = true;
    if (!withText) {
        ok = run(m_parser);
    } else {
        // A parser of its own runs the MDI text (or the CALL line of a
        // macro); the main parser comes back afterwards, whatever happened.
        auto temp = std::make_unique<GCodeParser>(wxString(*text));
        temp->SetTarget(this, &RealState());
        GCodeParser* previous = m_parser;
        m_parser = temp.get();
        struct Restore {
            RealMachine* self;
            GCodeParser* previous;
            ~Restore() { self->m_parser = previous; }
        } restore{this, previous};
        ok = run(temp.get());
        if (!ok)
            SetTextRunError(temp->GetErrorCode() ? temp->GetErrorCode() : ERR_SUBPROGRAM, temp->GetErrorText());
    }
    m_planner.ClearStreamFeed();
    thcState.EndProgram();
    ClearStateBits(stateBusy | stateDeferredBreak);
    if (!ok)
        SetStateBits(stateError);
    if (!(m_state.load() & stateBreak))
        SetStateBits(stateComplete);
}

int RealMachine::OnProgress(int line)
{
    (void)line;
    if (CommandPending() && IsWorkerThread())
        ProcessWorkCmd();
    const int s = m_state.load();
    if ((s & (stateBreak | stateExit)) && !(s & stateCatch) && m_runMode.load() <= 0) {
        m_waitActive = false;
        LogMessage(kLogRun, "Throw UserBreak m_state= %X", s);
        Raise(ERR_USER_BREAK);
    }
    return m_state.load();
}

void RealMachine::BetweenBlocks(int line)
{
    if (IsWorkerThread() && m_safety.IsConnected() &&
        std::chrono::steady_clock::now() - m_io.GetLastPass() >= std::chrono::milliseconds(kBlockPollMs)) {
        m_io.Poll(true);
        CheckMotionTimer();
        CheckMachineStop(false);
        if (!m_link.ok)
            HandleDriverError();
    }
    OnProgress(line);
}

void RealMachine::Raise(const Error_t& error)
{
    if (m_parser)
        m_parser->ThrowError(error);
    throw error;
}

// ----------------------------------------------------------------------------
// Program hooks

void RealMachine::StartProgram(const wxString& name)
{
    (void)name;
    // No line of the run before (another program's, or this one's before a
    // stop) stands for this run's line: a stop before the machine reports
    // a line of its own resumes where the interpreter stood.
    SetLine(0);
    m_planner.SetSegmentLine(0);
    machineState->SetCurrentLine(0);
    m_planner.DropSegment();
    m_planner.Lookahead().Merge(RealState());
    UpdatePlannerLimits();
}

// ----------------------------------------------------------------------------
// Moves of the program: the motion must be allowed, then the planner takes
// them (a line with a stop condition runs as a probing move).

void RealMachine::AddLine(const AxisVector& target, double feed, bool rapid, Condition* until, bool keepC)
{
    const Error_t begin = BeginMotion(false);
    if (begin.GetCode() != 0)
        Raise(begin);
    if (!until || rapid) {
        m_planner.AddLine(target, feed, rapid, keepC);
        return;
    }
    AxisVector targetM;
    if (!m_planner.BeginProbeLine(target, targetM))
        return;
    WaitStopAndSync(false);
    StopConditions conds = m_stopConds;
    int signal = 0;
    bool expected = false;
    if (until->GetSingleInput(signal, expected))
        conds.SetSignalCondition(signal, false, !expected);
    MoveToProbe(targetM, feed, conds);
    m_planner.EndProbeLine(target);
}

void RealMachine::AddArc(const AxisVector& target, const Point3& centre, double feed, int plane, bool clockwise)
{
    const Error_t begin = BeginMotion(false);
    if (begin.GetCode() != 0)
        Raise(begin);
    m_planner.AddArc(target, centre, feed, plane, clockwise);
}

void RealMachine::SetArcStart(const AxisVector& start, bool clockwise) { m_planner.SetArcStart(start, clockwise); }

// ----------------------------------------------------------------------------
// The planner's sink: positions go to the output stage (NextPosition), the
// controller settings to the port (realmachine_velocity.cpp), the modal
// changes into the trace (realmachine_modal.cpp).

void RealMachine::SegmentQueued()
{
    // The spindle speed of the segment now buffered: on the fly, the S words
    // collected since the last segment are averaged over this one.
    m_actS = m_nomS;
    m_sCountCur = m_sCount;
    if (m_pwmOnTheFly) {
        m_sCount = 0;
        m_sSum = 0;
        m_sPosCurX = m_sPosX;
        m_sPosCurY = m_sPosY;
    }
}

void RealMachine::ChainStarts(bool accelerationSet)
{
    // A pending spindle change goes out at rest: a stop before the
    // acceleration is set, a new speed after it.
    if (m_sCount != 0 && (accelerationSet ? m_nomS != 0 : m_nomS == 0))
        UpdatePwm(false);
    if (accelerationSet)
        m_output.RestartKnife();
}

void RealMachine::UpdatePlannerLimits()
{
    PlannerLimits limits = PlannerLimits::FromParameters();
    limits.knifeFilter = m_output.IsKnifeOn();
    limits.backlashFilter = m_output.IsBacklashOn();
    m_planner.SetLimits(limits);
}

void RealMachine::ResetRunFlags() { ClearStateBits(0x156); }

void RealMachine::HandleBreak()
{
    LogMessage(kLogRun, "HandleBreak m_state= %X", m_state.load());
    try {
        if (m_state.load() & stateBreak) {
            CatchBreak();
        } else {
            LogMessage(kLogRun, "EndProgram LastMove");
            m_planner.DoLastMove(true);
        }
        m_planner.ChangeVelocity(0);
        m_planner.ClearStreamFeed();
        WaitStopAndSync(false);
    } catch (const Error_t&) {
        // The run is over; its error was recorded where it was raised.
    }
}

void RealMachine::EndProgram()
{
    LogMessage(kLogRun, "EndProgram m_state= %X", m_state.load());
    HandleBreak();
    EndMotion();
    WriteTraceMark(0);
    LogMessage(kLogRun, "EndProgram ok");
}

void RealMachine::WaitStop()
{
    if (m_state.load() & stateBreak)
        HandleBreak();
    WaitStopAndSync(false);
}

void RealMachine::SetRunMode(int mode)
{
    m_runMode = mode;
    m_safety.SetFlagBits(SafetyPlc::FlagStopMacro, mode == 2);
}

void RealMachine::SetMaxRpm(double s)
{
    m_toolMaxS = s;
    LogMessage(LOG_INOUT | 4, "SetMaxRpm toolMaxS=%f", s);
}

// ----------------------------------------------------------------------------
// Command interface: operations posted to the worker

void RealMachine::SetFeedOverride(double percent)
{
    WorkCmd c;
    c.PackFeedOverride(percent);
    Post(c);
}

void RealMachine::SetSpindleOverride(double percent)
{
    WorkCmd c;
    c.PackSpindleOverride(percent, false);
    Post(c);
}

void RealMachine::SetThirdOverride(double percent) { SetSpindleOverride(percent); }

void RealMachine::AcceptSpindleOverride()
{
    WorkCmd c;
    c.PackSpindleOverride(100, true);
    Post(c);
}

void RealMachine::PollIo()
{
    if (!m_safety.IsConnected()) {
        TryReconnect();
        return;
    }
    // A busy worker polls by itself and would leave the command unread
    // until its next tick (a send of its run may be waiting for room in
    // the window): the window does not wait for it.
    if (m_waitActive.load() || (m_state.load() & stateBusy))
        return;
    WorkCmd c(CMD_POLL_IO);
    Post(c);
}

void RealMachine::SetOutput(int signal, bool on)
{
    WorkCmd c;
    c.PackSetOutput(signal, on, 0);
    Post(c);
}

void RealMachine::SetAnalogOutput(int signal, double percent)
{
    WorkCmd c;
    c.PackSetOutput(signal, false, percent);
    Post(c);
}

void RealMachine::RequestWaitStop()
{
    WorkCmd c(CMD_WAIT_STOP);
    Post(c);
}

void RealMachine::SetOutputImmediate(int signal, bool on)
{
    WorkCmd c;
    c.PackSetOutputImmediate(signal, on);
    Post(c);
}

void RealMachine::ReleaseDoorLock()
{
    WorkCmd c(CMD_RELEASE_DOOR);
    Post(c);
}

void RealMachine::SetHandwheelJog(bool on, int axis, double stepPerCount, double speed, bool snap)
{
    WorkCmd c;
    c.PackHandwheelJog(on, axis, stepPerCount, speed, snap);
    Post(c);
}

// ----------------------------------------------------------------------------
// Direct operations

void RealMachine::GetActualPosition(AxisVector& pos)
{
    m_io.CopyPosition(pos);
}

void RealMachine::GetPosition(AxisVector& pos) { GetActualPosition(pos); }

double RealMachine::GetActualSpindle()
{
    const MachineState& s = *machineState;
    const double v = s.GetAxisVar('S');
    if (s.TestModeBit(MODE_SPINDLE_CW))
        return v;
    if (s.TestModeBit(MODE_SPINDLE_CCW))
        return -v;
    return 0;
}

double RealMachine::GetArcVoltage() { return GetGeneralParams().ThcDivider * m_io.GetRawPosition()[5] / 409.5; }

int RealMachine::GetCursor()
{
    const int l = machineState->GetCurrentLine();
    LogMessage(LOG_TRACE | 4, "GetCursor CurrLine=%d", l);
    return l;
}

void RealMachine::TryReconnect()
{
    // Only a link that was lost, not one given up or never made.
    if (!m_io.IsConnectionBad() || m_reconnecting.load() || (m_state.load() & stateBusy))
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastReconnect < std::chrono::seconds(1))
        return;
    m_lastReconnect = now;
    // The search waits for the module's answer and the connection scans for
    // it (a third of a second each, and more while it is still away): on
    // the worker, so that the window does not wait.  The worker answers at
    // once.
    m_reconnecting = true;
    WorkCmd c(CMD_RECONNECT);
    if (!Post(c))
        m_reconnecting = false;
}

void RealMachine::WaitReconnectEnded()
{
    if (IsWorkerThread())
        return;
    for (int waited = 0; m_reconnecting.load(); waited += 10) {
        if (waited >= kReconnectWaitMs) {
            LogMessage(LOG_NETWORK | 1, "The search for the lost controller did not end in time");
            return;
        }
        m_port.Pause(10);
    }
}

void RealMachine::Reconnect()
{
    if (!m_io.IsConnectionBad())
        return;
    IoMapping& io = GetIoMapping();
    MacAddress address;
    {
        auto lock = io.Lock();
        IoModule* main = io.GetMainModule();
        if (!main)
            return;
        address = main->address;
    }
    if (!m_reconnectTold) {
        m_reconnectTold = true;
        LogMessage(LOG_NETWORK | 1, "Controller link lost: seeking the controller again");
    }
    if (m_port.SearchModule(address.Bytes()) == 0)
        return;
    io.CloseModules();
    if (!InitInOut())
        return;
    LogMessage(LOG_NETWORK | 1, "Controller answers again: connected again");
    m_reconnectTold = false;
    m_io.SetConnectionBad(false);
    // The controller may have been switched off: every axis is homed
    // again.
    ClearHomedAxes();
    m_reconnected = true;
}

void RealMachine::ForceClose()
{
    WaitReconnectEnded();
    m_link.ok = false;
    HandleDriverError();
    m_io.SetConnectionBad(false);
}

// All six values of the handset poll: the wheel with its time stamps and,
// on a handset with them, the potentiometers and the selector.
int RealMachine::GetHandwheelValue(int index) { return m_io.GetHandwheelValue(index); }

void RealMachine::SetDisplayText(const wxString& text) { m_io.GetDisplay().SetText(text); }

void RealMachine::SetDisplayMode(int mode) { m_io.GetDisplay().SetMode(mode); }

void RealMachine::SetMaintenanceMode(bool on)
{
    m_safety.SetFlagBits(SafetyPlc::FlagMaintenance, on);
    LogMessage(LOG_USER | 1, on ? "State changed: entering maintenance mode" : "State changed: leaving maintenance mode");
}

double RealMachine::TakeTravelDistance() { return m_io.GetLubrication().TakeTravel(); }
