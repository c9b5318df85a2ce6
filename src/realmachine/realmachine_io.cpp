// Controller start-up and shutdown, the machine's outputs and inputs, the
// status codes of the command interface, motion begin and end, and the
// wait for standstill with the clean-up after a stop.
#include <algorithm>
#include <cmath>

#include "config/logging.h"
#include "driver/src/drivertypes.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "io/modbus.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "motion/tracebuffer.h"
#include "realmachine/realmachine.h"

namespace {

constexpr int kLogOut = LOG_INOUT | 3; // 131
constexpr int kLogWait = LOG_TRACE | 3;
constexpr int kPlasmaCutter = 5;
constexpr int kInputArcOk = 57;

} // namespace

// ----------------------------------------------------------------------------
// Start-up and shutdown

bool RealMachine::InitInOut()
{
    LogMessage(LOG_ALWAYS | 5, "InitInOut OpenModule");
    IoMapping& io = GetIoMapping();
    const int result = io.CheckModulesOpen();
    m_handsetModule = nullptr;
    uint32_t handle = 0;
    IoModuleBase* main = nullptr;
    if (result > PRODUCT_OLD_FIRMWARE) {
        auto lock = io.Lock();
        IoModule* m = io.GetMainModule();
        handle = m ? m->GetHandle() : 0;
        main = dynamic_cast<IoModuleBase*>(m);
        m_handsetModule = io.FindZilmoModule();
        if (m_handsetModule)
            io.AssignZilmoSignals();
    }
    if (handle == 0) {
        HandleDriverError();
        return false;
    }
    return ConnectMainModule(handle, main);
}

bool RealMachine::ConnectMainModule(uint32_t module, IoModuleBase* mainModule)
{
    (void)mainModule;
    m_module = module;
    m_driverOk = true;
    m_safety.SetMotionState(SafetyPlc::MotionIdle);
    InitAxisScales();
    CheckServoReadyInputs();

    m_port.ClearBuffer(m_module);
    m_port.Sync(m_module, true);
    m_acceleration = -1;
    SetFeedFactor(1.0);
    m_actFeedOvr = -1;
    ChangeFeedOvr(100);
    const double spindle = m_spindleOvr.load();
    m_spindleOvr = -1;
    ChangeSpindleOvr(spindle);

    // The module's description first: the number of position words decides
    // how much of the actual position is read back below.
    ModuleDescription description;
    m_driverOk = m_port.GetModuleInfo(m_module, &description);
    if (!m_driverOk) {
        HandleDriverError();
        return false;
    }
    const int product = IoModule::CheckFirmware(description);
    m_posChannels = (product == PRODUCT_CNCVANTU || product == PRODUCT_NETKARVO2) ? 6 : 4;
    m_modbusWanted = IsNetKarvo2V142(description);
    m_bufHighWater = std::max(1, static_cast<int>(description.word512) - 112);

    InitCompensation();
    GetInternalActPos();
    if (!m_driverOk) {
        HandleDriverError();
        return false;
    }
    m_curEnd = m_actPos;
    m_interpPos = m_actPos;
    InitTangentialFilter();
    LogMessage(LOG_POSITION | 3, "Position read back: X%1.3f Y%1.3f Z%1.3f", m_actPos[0], m_actPos[1], m_actPos[2]);

    m_stopConds.Reset();
    for (int n = 0; n < NumAxes; ++n) {
        m_stopConds.SetSignalCondition(20 + n, false, false);
        m_stopConds.SetSignalCondition(40 + n, false, false);
    }
    EnableModbus(true);

    // The first record: the actual position, so that the controller and the
    // planner agree on where the stream starts.
    ToMotorSteps(m_actPos, m_sentSteps);
    int32_t ref = 0;
    int gauge = 0;
    m_driverOk = m_port.SendPosition(m_module, m_sentSteps.Data(), m_posChannels, &ref, &gauge);
    if (!m_driverOk) {
        HandleDriverError();
        return false;
    }
    m_ref = ref;
    m_lastRef = ref;
    m_bufLevel = gauge;
    LogMessage(LOG_TRACE | 4, "TraceBuffer newRef=$%04X", m_ref & 0xFFFF);
    delete m_trace;
    m_trace = new TraceBuffer(machineState);
    m_trace->Init(m_bufHighWater, static_cast<int16_t>(m_ref));
    m_changes.Clear();
    m_segPending = false;
    m_remSegLen = 0;
    m_velocity = 0;

    // Routing of the PWM, charge pump and motor channel pins and the
    // product's own set-up records belong to the output configuration of
    // the machine; the stream works without them.
    m_port.Sync(m_module, true);
    m_activeStopConds = &m_stopConds;
    m_stopConds.SetStopCondition();
    m_port.FeedOverrideFull(m_module);
    m_safety.SetMisc(1u << 16);
    GetInternalActPos();
    m_curEnd = m_actPos;
    m_interpPos = m_actPos;
    return true;
}

void RealMachine::ShutdownInOut()
{
    LogMessage(LOG_ALWAYS | 3, "ShutdownInOut()");
    if (m_safety.IsConnected()) {
        m_safety.SetMotionState(m_safety.GetMotionState() | SafetyPlc::MotionShutdownMark);
        ServosOff(true);
        m_noMotionTime = 0;
        GetIoMapping().AllOutputsOff(true);
        InternalSetOutput(17, true, false);
        m_port.Sync(m_module, true);
        m_port.Pause(100);
        m_safety.SetMisc(0);
    }
    EnableModbus(false);
    GetIoMapping().CloseModules();
    m_handsetModule = nullptr;
    delete m_trace;
    m_trace = nullptr;
    m_changes.Clear();
    m_module = 0;
}

void RealMachine::EnableModbus(bool on)
{
    if (on == m_modbusActive)
        return;
    if (on) {
        Modbus& mb = GetModbus();
        if (mb.GetDeviceCount() > 0 && m_modbusWanted) {
            GetIoMapping().CompileModbusSchedule();
            const int32_t baud = mb.GetBaudrate();
            m_modbusActive = m_port.SetPar(m_module, 6, &baud, 1);
        } else {
            m_modbusActive = false;
        }
    } else {
        GetModbus().ClearSchedule();
        m_modbusActive = false;
    }
}

// ----------------------------------------------------------------------------
// Outputs and inputs

void RealMachine::InternalSetOutput(int signal, bool on, bool immediate)
{
    IoMapping& io = GetIoMapping();
    {
        // A buffered output on a module other than the main controller waits
        // for standstill first (without the mapping's lock held: the wait
        // runs the I/O cycle).
        auto lock = io.Lock();
        OutputSignal* s = io.GetOutputSignal(signal);
        if (!s)
            return;
        if (on == s->state.load() && !immediate && !s->resend.load()) {
            LogMessage(LOG_INOUT | 6, "  SetOutput #%d isOn=%d", signal, on ? 1 : 0);
            return;
        }
        bool otherModule = false;
        for (int k = 0; k < OutputSignal::MaxPins && s->pins[k].IsUsed(); ++k)
            if (s->pins[k].IsModulePin() && s->modules[k] && s->modules[k]->GetHandle() != m_module)
                otherModule = true;
        lock.unlock();
        if (otherModule && !immediate)
            WaitStop();
    }
    auto lock = io.Lock();
    OutputSignal* s = io.GetOutputSignal(signal);
    if (!s)
        return;
    bool pending = immediate;
    for (int k = 0; k < OutputSignal::MaxPins; ++k) {
        const IoPin& pin = s->pins[k];
        if (!pin.IsUsed())
            break;
        if (pin.IsModulePin()) {
            IoModuleBase* m = s->modules[k];
            if (!m)
                break;
            const int bit = m->OutputBit(pin.GetPinNumber() - m->GetFirstPin());
            if (bit < 0)
                continue;
            m->SetOutputBit(bit, on);
            if (signal == 1)
                LogMessage(kLogOut, "InternalSetOutput Enable=%d", on ? 1 : 0);
            if (immediate) {
                m_port.UBufOutput(m->GetHandle(), static_cast<uint8_t>(bit), on ? 1 : 0);
                LogMessage(LOG_INOUT | 4, "  UBufOutput #%d=%d after %X", signal, on ? 1 : 0, m->GetOutputWord());
            } else {
                int32_t ref = 0;
                const bool onMain = m->GetHandle() == m_module;
                m_port.SetOutputSync(m->GetHandle(), static_cast<uint8_t>(bit), on, &ref, false);
                if (onMain)
                    m_ref = ref;
                LogMessage(LOG_INOUT | 4, "  SetOutput #%d=%d after %X", signal, on ? 1 : 0, m->GetOutputWord());
                m_velocity = 0;
            }
        } else if (pin.IsModbusRegister()) {
            Modbus& mb = GetModbus();
            auto ml = mb.Lock();
            ModbusRegister* r = m_modbusActive ? mb.FindRegister(pin.GetModbusKey(1)) : nullptr;
            if (r) {
                const int32_t mask = int32_t(1) << (pin.GetBit() & 31);
                const int32_t value = r->GetValue();
                const int32_t next = on ? (value | mask) : (value & ~mask);
                if (next != value)
                    mb.ScheduleWrite(r, next);
            } else {
                pending = true;
            }
        }
        // A logic-array net as output sends nothing.
    }
    s->state = on;
    s->resend = pending;
}

void RealMachine::SetPwm(int signal, double percent, bool onTheFly, double time)
{
    if (signal != 5) {
        InternalSetOutput(signal, onTheFly, false);
        return;
    }
    {
        IoMapping& io = GetIoMapping();
        auto lock = io.Lock();
        OutputSignal* s = io.GetOutputSignal(5);
        if (!s)
            return;
        s->state = percent > 0;
    }
    double value = percent;
    if (GetGeneralParams().InvertPwm)
        value = 100 - value;
    LogMessage(LOG_INOUT | 4, "  SetPwm = %f, onTheFly = %d", value, onTheFly ? 1 : 0);
    int32_t ref = m_ref;
    if (m_port.SetPwm(m_module, value, &ref, onTheFly, time))
        m_ref = ref;
}

void RealMachine::ClearBufferWithSync()
{
    m_port.ClearBuffer(m_module);
    LogMessage(LOG_ALWAYS | 4, "#### ClearBufferWithSync() ####");
    uint16_t word = 0;
    {
        IoMapping& io = GetIoMapping();
        auto lock = io.Lock();
        if (auto* m = dynamic_cast<IoModuleBase*>(io.GetMainModule()))
            word = static_cast<uint16_t>(m->GetOutputWord());
    }
    int32_t ref = m_ref;
    if (m_port.SetOutputs(m_module, word, &ref, false))
        m_ref = ref;
    DoPollIo(true);
}

bool RealMachine::GetInput(int signal)
{
    IoMapping& io = GetIoMapping();
    auto lock = io.Lock();
    InputSignal* s = io.GetInputSignal(signal);
    if (!s)
        return false;
    if (signal == kInputArcOk && !s->module && (!s->pin.IsUsed() || s->pin.IsModulePin())) {
        const GeneralParams& gp = GetGeneralParams();
        if (gp.MachineType == kPlasmaCutter && gp.ThcUseLimits) {
            const double v = GetArcVoltage();
            return gp.ThcMinVolt <= v && v <= gp.ThcMaxVolt;
        }
    }
    return s->Read();
}

double RealMachine::GetAnalogInput(int signal) { return GetIoMapping().ReadAnalogInput(signal); }

bool RealMachine::GetOutput(int signal)
{
    IoMapping& io = GetIoMapping();
    auto lock = io.Lock();
    OutputSignal* s = io.GetOutputSignal(signal);
    return s && s->state.load();
}

// ----------------------------------------------------------------------------
// Status codes of the command interface

int RealMachine::GetEstopState()
{
    int f;
    if (!m_safety.IsConnected()) {
        f = estopFlagDisconnected;
    } else {
        f = 0;
        if (m_safety.IsDoorOpen(*this))
            f |= estopFlagDoorOpen;
        if (m_safety.IsEstop())
            f |= estopFlagEstop;
        const MachineState* cs = GetCurrentState();
        if (cs && cs->GetVar(941) != 0)
            f |= estopFlagPushButtonJog;
        if (GetInput(2) || GetInput(3))
            f |= estopFlagAlarm;
        if (!m_safety.IsCircuitReady())
            f |= estopFlagSafetyCircuit;
        if (m_safety.TestFlagBits(SafetyPlc::FlagMaintenance) && f != 0)
            f |= estopFlagMaintenance;
        if (f == 0)
            f = estopFlagNone;
    }
    m_estopFlags = f;
    if (m_safety.TakeHaltFlag()) {
        LogMessage(LOG_ALWAYS | 1, "Stall possible, new homing required");
        if (MachineState* cs = GetCurrentState())
            cs->ClearModalFlag(MODE_HOMED);
        if (IsStarted() && !IsWorkerThread())
            SetOutput(27, false);
        else
            InternalSetOutput(27, false, true);
    }
    if (f & estopFlagDisconnected)
        return estopDisconnected;
    if (f & estopFlagEstop)
        return estopActive;
    if (f & estopFlagPushButtonJog)
        return estopPushButtonJog;
    if (f & estopFlagMaintenance)
        return estopMaintenance;
    if ((f & estopFlagDoorOpen) && GetGeneralParams().SafetyDoorMode != 3)
        return estopDoorOpen;
    if (f & estopFlagAlarm)
        return estopAlarm;
    if (f & estopFlagSafetyCircuit)
        return estopSafetyCircuit;
    if (f & estopFlagDoorOpen)
        return estopDoorOpen;
    return estopReady;
}

int RealMachine::GetStopReason()
{
    switch (GetEstopState()) {
    case estopReady:
        return 0;
    case estopActive:
        return ERR_ESTOP;
    case estopDisconnected:
        return ERR_NETWORK;
    case estopDoorOpen:
        return ERR_DOOR_OPEN;
    case estopMaintenance:
        return ERR_MAINTENANCE_MODE;
    default:
        break;
    }
    if (GetInput(2))
        return ERR_ALARM1;
    if (GetInput(3))
        return ERR_ALARM2;
    if (const int n = m_safety.GetCircuitError())
        return SafetyCircuitErrorCode(n);
    if (!m_safety.IsCircuitReady())
        return ERR_SAFETY_NOT_READY;
    return ERR_ESTOP;
}

// ----------------------------------------------------------------------------
// Motion begin and end

Error_t RealMachine::BeginMotion(bool allowOpenDoor)
{
    (void)allowOpenDoor;
    if (m_safety.IsDoorUnlocked())
        return Error_t(0);
    if (!m_safety.IsConnected())
        return Error_t(ERR_NETWORK);
    m_noMotionTime = 0;
    // Enabling the drives (servo enable and ready inputs, brake, door lock,
    // motor current) belongs to the machine's safety work; until it is
    // there the machine counts as enabled.
    m_safety.SetDoorState(SafetyPlc::DoorActive);
    return Error_t(0);
}

void RealMachine::EndMotion()
{
    if (m_noMotionTime == 0) {
        m_noMotionTime = 1;
        LogMessage(kLogOut, "EndMotion Timer start");
    } else {
        LogMessage(kLogOut, "EndMotion Timer re-start");
    }
}

void RealMachine::CheckMotionTimer()
{
    if (m_noMotionTime == 0)
        return;
    LogMessage(kLogOut, "noMotionTime=%d", m_noMotionTime);
    if (m_noMotionTime == 5) {
        ReduceCurrent();
    } else if (m_noMotionTime == 60) {
        ServosOff(false);
        m_noMotionTime = 0;
        return;
    }
    ++m_noMotionTime;
}

int RealMachine::GetServosNotReady()
{
    if (!m_servoReadyMapped)
        return 0;
    const AxisConfig& ac = GetAxisConfig();
    int mask = 0;
    for (int n = 0; n < NumAxes; ++n) {
        if (!ac.IsAxisEnabled(n))
            continue;
        const int a = ac.MasterChannel(n), b = ac.SlaveChannel(n);
        if ((a >= 0 && !GetInput(10 + a)) || (b >= 0 && !GetInput(10 + b))) {
            LogMessage(LOG_INOUT | 5, "WaitServosReady inReady%d=0", n);
            mask |= 1 << n;
        }
    }
    return mask;
}

void RealMachine::CheckServoReadyInputs()
{
    m_servoReadyMapped = false;
    m_servoReadyOnEstop = false;
    IoMapping& io = GetIoMapping();
    auto lock = io.Lock();
    const AxisConfig& ac = GetAxisConfig();
    for (int n = 0; n < NumAxes; ++n) {
        if (!ac.IsAxisEnabled(n) || !io.IsInputAssigned(10 + n))
            continue;
        m_servoReadyMapped = true;
        m_servoReadyOnEstop = io.InputsSharePin(10 + n, 1);
    }
}

// ----------------------------------------------------------------------------
// Waiting for standstill

void RealMachine::CatchBreak()
{
    SetStateBits(stateCatch);
    m_port.FeedOverrideZero(m_module);
    LogMessage(kLogWait, "CatchBreak, actFeedOvr=-1");
    m_actFeedOvr = -1;
    m_velocity = 0;
    m_segPending = false;
}

void RealMachine::InternalWaitStop(bool force)
{
    LogMessage(kLogWait, "InternalWaitStop start");
    if (m_probing)
        LogMessage(kLogWait, "InternalWaitStop while homing!");
    if (!(m_state.load() & stateBreak)) {
        DoLastMove(true);
        ChangeVelocity(0);
    }
    m_waitActive = true;
    struct ClearWait {
        std::atomic<bool>& flag;
        ~ClearWait() { flag = false; }
    } clearWait{m_waitActive};
    bool cleared = false;
    for (;;) {
        DoPollIo(true);
        const int level = m_bufLevel.load();
        const int status = m_ctrlStatus.load();
        if (!m_moving && level == 0 && !force) {
            if (!m_trace || m_trace->IsEmpty()) {
                LogMessage(kLogWait, "InternalWaitStop shortcut !moving && bufLevel==0");
                break;
            }
            LogMessage(kLogWait, "InternalWaitStop shortcut TraceBuffer not empty !!!");
        }
        if (!m_driverOk || !m_safety.IsConnected())
            break;
        if (!(status & 0x1)) {
            const bool breakSet = (m_state.load() & stateBreak) != 0;
            if (!cleared && ((status & 0xE) || force || (breakSet && (level & 0x8000)))) {
                ClearingAfterStop();
                cleared = true;
            } else if (level & 0x7FFF) {
                if (breakSet && !(m_state.load() & stateCatch)) {
                    LogMessage(kLogWait, "Catch break");
                    CatchBreak();
                }
            } else if (!m_trace || m_trace->IsEmpty()) {
                m_moving = false;
                LogMessage(kLogWait, "InternalWaitStop bufLevel==0");
                ChangeFeedOvr(m_feedOvrReq);
                break;
            }
        }
        OnProgress(0);
        m_port.Pause(50);
    }
    LogMessage(kLogWait, "InternalWaitStop end");
    HandleDriverError();
    if (cleared && !m_homingActive && m_activeStopConds)
        m_activeStopConds->SetStopCondition();
}

void RealMachine::ClearingAfterStop()
{
    GetInternalActPos();
    m_curLine = machineState->GetCurrentLine();
    SetLine(m_curLine);
    LogMessage(kLogWait, "InternalWaitStop() ClearStopCond");
    StopConditions::ClearStopCondition();
    m_ref = m_lastRef;
    m_port.ClearBuffer(m_module);
    uint16_t word = 0;
    {
        IoMapping& io = GetIoMapping();
        auto lock = io.Lock();
        if (auto* m = dynamic_cast<IoModuleBase*>(io.GetMainModule()))
            word = static_cast<uint16_t>(m->GetOutputWord());
    }
    int32_t ref = m_ref;
    m_port.SetOutputs(m_module, word, &ref, false);
    m_ref = ref;
    LogMessage(LOG_ALWAYS | 4, "#### ClearBuffer() InternalWaitStop ####");
    m_port.Sync(m_module, true);
    m_velocity = 0;
    if (m_safety.IsEstop()) {
        LogMessage(LOG_ALWAYS | 1, "E-Stop !!!");
        GetIoMapping().AllOutputsOff(false);
        m_noMotionTime = 0;
        m_acceleration = -1;
        if (m_safety.TakeHaltFlag()) {
            LogMessage(LOG_ALWAYS | 1, "Stall possible, new homing required");
            machineState->ClearModalFlag(MODE_HOMED);
            InternalSetOutput(27, false, true);
        }
    }
    m_actFeed = 0;
    LogMessage(kLogWait, "Trace Clear ### line=%d ref=$%04X", m_curLine, m_ref & 0xFFFF);
    if (m_trace)
        m_trace->Clear(static_cast<int16_t>(m_ref), m_curLine);
    m_changes.Clear();
    ResetTangential();
    LogMessage(kLogWait, "Position after Stop: X%1.3f Y%1.3f Z%1.3f C%1.3f", m_actPos[0], m_actPos[1], m_actPos[2],
               m_actPos[5]);
    LogMessage(kLogWait, "old nomPos: X%1.3f Y%1.3f Z%1.3f C%1.3f", m_curEnd[0], m_curEnd[1], m_curEnd[2],
               m_curEnd[5]);
    m_interpPos = m_actPos;
    m_compPos = m_actPos;
    // The stream restarts from where the machine stands.
    ToMotorSteps(m_actPos, m_sentSteps);
}

void RealMachine::WaitStopAndSync(bool force)
{
    InternalWaitStop(force);
    m_curEnd = m_actPos;
    machineState->SetPosition(machineState->GetActiveTransformation()->ToWorkpiece(m_actPos));
}

void RealMachine::ResetTangential()
{
    if (GetGeneralParams().MachineType != 3 || m_tangAxis < 0 || m_tangTurn == 0)
        return;
    m_tangFilter.Preset(AxisSteps());
    m_tangSteps = m_tangStepsB = m_rawActPos;
    m_tangStepsB[m_tangAxis] = (m_tangSteps[m_tangAxis] - m_tangParamA) % m_tangTurn;
    LogMessage(kLogWait, "ResetTangential: X%d Y%d Z%d C%d", m_tangSteps[0], m_tangSteps[1], m_tangSteps[2],
               m_tangSteps[m_tangAxis]);
}

void RealMachine::MoveToProbe(const AxisVector& target, double speed, StopConditions conds)
{
    LogMessage(kLogWait, "MoveToProbe");
    DoPollIo(true);
    if (conds.CheckStopInputs(false) != 0)
        return;
    m_probing = true;
    m_activeStopConds = &conds;
    conds.SetStopCondition();
    int err = 0;
    try {
        PointToPointMove(target, speed, 100);
    } catch (const Error_t& e) {
        SetStateBits(stateCatch);
        m_probing = false;
        if (!m_homingActive)
            m_activeStopConds = &m_stopConds;
        err = e.GetCode();
        LogMessage(kLogWait, "MoveToProbe catch err=%d", err);
        if (err == ERR_USER_BREAK)
            CatchBreak();
    }
    m_probing = false;
    if (!m_homingActive) {
        m_activeStopConds = &m_stopConds;
        m_stopConds.SetStopCondition();
    }
    WaitStopAndSync(false);
    ClearStateBits(stateBreak | stateCatch);
    if (err != 0 && err != ERR_LIMIT_SWITCH)
        Raise(err);
    LogMessage(kLogWait, "MTP actPos: X%1.3f Y%1.3f Z%1.3f", m_actPos[0], m_actPos[1], m_actPos[2]);
    LogMessage(kLogWait, "MTP nomPos: X%1.3f Y%1.3f Z%1.3f", m_curEnd[0], m_curEnd[1], m_curEnd[2]);
}
