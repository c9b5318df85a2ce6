// Controller start-up and shutdown with the output routing, the machine's
// outputs and inputs, the torch height control words and the status codes
// of the command interface.
#include <algorithm>
#include <cmath>
#include <vector>

#include "config/logging.h"
#include "driver/src/drivertypes.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "io/modbus.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/tracebuffer.h"
#include "realmachine/realmachine.h"
#include "realmachine/pinrouting.h"

namespace {

constexpr int kLogOut = LOG_INOUT | 3; // 131
constexpr int kPlasmaCutter = 5;
constexpr int kInputEstop = 1;
constexpr int kInputArcOk = 57;
constexpr int kOutputCurrentReduction = 2;
constexpr int kOutputPwm = 5;
constexpr int kOutputChargePump = 6;
constexpr int kOutputEnableInverted = 17;
constexpr int kOutputHomed = 27;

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
    m_module = module;
    m_driverOk = true;
    m_safety.SetMotionState(SafetyPlc::MotionIdle);
    InitAxisScales();
    CheckServoReadyInputs();

    m_port.ClearBuffer(m_module);
    m_port.Sync(m_module, true);
    m_planner.AccelerationLost();
    m_planner.SetFeedFactor(1.0);
    m_planner.FeedOverrideLost();
    m_planner.ChangeFeedOvr(100);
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

    if (m_output.InitCompensation()) {
        GetInternalActPos();
        m_output.InitBacklash(m_actPos);
    }
    GetInternalActPos();
    if (!m_driverOk) {
        HandleDriverError();
        return false;
    }
    m_planner.SetPlannedEnd(m_actPos);
    m_planner.SetInterpolatedPosition(m_actPos);
    m_output.InitTangentialFilter(m_rawActPos);
    UpdatePlannerLimits();
    LogMessage(LOG_POSITION | 3, "Position read back: X%1.3f Y%1.3f Z%1.3f", m_actPos[0], m_actPos[1], m_actPos[2]);

    // The machine's own set: every limit switch stops the motion.
    m_stopConds.Reset();
    for (int n = 0; n < NumAxes; ++n) {
        m_stopConds.SetSignalCondition(20 + n, false, false);
        m_stopConds.SetSignalCondition(40 + n, false, false);
    }
    EnableModbus(true);

    // The first record: the actual position, so that the controller and the
    // planner agree on where the stream starts.
    m_output.ToMotorSteps(m_actPos, m_sentSteps, (m_state.load() & stateHandwheel) != 0);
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
    m_planner.DropSegment();
    m_planner.ClearRemainder();
    m_planner.VelocityLost();

    // Output routing.  The outputs are set here directly: the worker is idle
    // while the machine connects.
    IoMapping& io = GetIoMapping();
    if (!mainModule) {
        auto lock = io.Lock();
        mainModule = dynamic_cast<IoModuleBase*>(io.GetMainModule());
    }
    PinRouting routing = Routing();
    bool ok = true;
    // (a) The PWM output.
    int pwmPin = -1;
    {
        auto lock = io.Lock();
        OutputSignal* s = io.GetOutputSignal(kOutputPwm);
        if (s && s->pins[0].IsModulePin() && s->pins[0].IsUsed() && s->modules[0])
            pwmPin = s->pins[0].GetPinNumber() - s->modules[0]->GetFirstPin();
    }
    if (pwmPin >= 0) {
        if (GetGeneralParams().InvertPwm) {
            int32_t pwmRef = m_ref;
            if (m_port.SetPwm(m_module, 100, &pwmRef, false, 0))
                m_ref = pwmRef;
        }
        if (pwmPin == 1 || pwmPin == 9 || pwmPin == 17 || pwmPin == 37)
            ok = routing.SendMapping(kOutputPwm, pwmPin) && ok;
        const double freq = GetGeneralParams().PwmFreq;
        const double period = freq > 0.0392 ? 10.0 / freq : 2.0;
        ok = routing.SendPwmPeriod(static_cast<int>(std::floor(period + 0.5))) && ok;
    } else {
        ok = routing.SendMapping(kOutputPwm, 0) && ok;
    }
    // (b) The charge pump.
    bool chargePump = false;
    std::vector<int> pumpPins;
    {
        auto lock = io.Lock();
        // (The fixed signal always exists: it counts once it has a pin.)
        OutputSignal* s = io.GetOutputSignal(kOutputChargePump);
        if (s && s->pins[0].IsUsed()) {
            chargePump = true;
            for (int k = 0; k < OutputSignal::MaxPins && s->pins[k].IsUsed(); ++k) {
                if (!s->pins[k].IsModulePin() || !s->modules[k])
                    continue;
                const int pin = s->pins[k].GetPinNumber() - s->modules[k]->GetFirstPin();
                if (pin == 16 || pin == 36)
                    pumpPins.push_back(pin);
            }
        }
    }
    if (ok && chargePump) {
        for (int pin : pumpPins) {
            ok = routing.SendMapping(kOutputChargePump, pin) && ok;
            if (!ok)
                break;
        }
        if (ok) {
            SetOutputDirect(kOutputEnableInverted, true);
            SetOutputDirect(kOutputChargePump, true);
        }
    } else {
        ok = routing.SendMapping(kOutputChargePump, 0) && ok;
    }
    // (c) The product's own records.
    const AxisConfig& ac = GetAxisConfig();
    if (product == PRODUCT_CNCVANTU) {
        const bool c4 = ac.IsChannelActive(4), c5 = ac.IsChannelActive(5);
        ok = routing.MapPinRange(22, 23, c4, io) && ok;
        ok = routing.MapPinRange(24, 25, c5, io) && ok;
        ok = routing.MapPinRange(26, 29, false, io) && ok;
        ok = routing.SendMappingPair(45, c4 ? 22 : 0) && ok;
        ok = routing.SendMappingPair(46, c5 ? 24 : 0) && ok;
    } else if (product == PRODUCT_MICROVANTU) {
        bool inverted = false;
        {
            auto lock = io.Lock();
            if (InputSignal* s = io.GetInputSignal(kInputEstop))
                inverted = s->invert;
        }
        ok = routing.SendMappingPair(1, inverted ? 0 : 1) && ok;
    } else if (product == PRODUCT_NETKARVO2) {
        int32_t masks[2] = {0, 0};
        {
            auto lock = io.Lock();
            for (int k = 0; k <= 5; ++k) {
                if (!ac.IsChannelActive(k))
                    continue;
                masks[0] |= 1 << k;
                InputSignal* s = io.GetInputSignal(10 + k);
                if (s && s->invert)
                    masks[1] |= 1 << k;
            }
        }
        m_driverOk = m_port.SetPar(m_module, 2, masks, 2);
        if (!m_driverOk) {
            HandleDriverError();
            ok = false;
        }
    }
    if (!ok) {
        HandleDriverError();
        return false;
    }
    // (d) Reduced motor current until the first motion, then the stop
    // conditions.
    SetOutputDirect(kOutputCurrentReduction, true);
    m_port.Sync(m_module, true);
    GetInternalActPos();
    m_planner.SetPlannedEnd(m_actPos);
    m_planner.SetInterpolatedPosition(m_actPos);
    m_activeStopConds = m_stopConds;
    m_activeStopConds.SetStopCondition();
    m_port.FeedOverrideFull(m_module);
    m_safety.SetMisc(1u << 16);
    return true;
}

PinRouting RealMachine::Routing()
{
    return PinRouting(m_port, m_module, [this](bool ok) {
        m_driverOk = ok;
        if (!ok)
            HandleDriverError();
    });
}

void RealMachine::ShutdownInOut()
{
    LogMessage(LOG_ALWAYS | 3, "ShutdownInOut()");
    if (m_safety.IsConnected()) {
        m_safety.SetMotionState(m_safety.GetMotionState() | SafetyPlc::MotionShutdownMark);
        try {
            ServosOff(true); // the drives are off even when a stop ends the brake delay
        } catch (const Error_t& e) {
            LogMessage(LOG_ALWAYS | 1, "ShutdownInOut: stop %d during the brake delay", e.GetCode());
        }
        m_noMotionTime = 0;
        GetIoMapping().AllOutputsOff(true);
        SetOutputDirect(kOutputEnableInverted, true);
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
                m_planner.VelocityLost();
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
    // The poll must see the controller after the clearing, not a status of
    // the stop that came before it: everything is acknowledged first.
    m_port.Sync(m_module, true);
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
        // The worker itself (the motion start asks here) must not post a
        // command to itself: it would wait for its own answer.  There, and
        // without a running worker, the output goes the command's way at once.
        if (IsStarted() && !IsWorkerThread())
            SetOutput(kOutputHomed, false);
        else
            SetOutputDirect(kOutputHomed, false);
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

int RealMachine::GetStopReason() { return m_safety.GetStopReason(*this); }

// ----------------------------------------------------------------------------
// Torch height control

void RealMachine::SetThcMode()
{
    const GeneralParams& gp = GetGeneralParams();
    const MachineParams& mp = GetMachineParams();
    const AxisParams& z = mp.Axis[2];
    const int c = GetAxisConfig().MasterChannel(2);
    const double scale = c >= 0 ? m_output.GetAxisScale(c) : 1.0;
    const double r = z.Resolution;
    double lo = m_thcZMin * scale, hi = m_thcZMax * scale;
    if (lo > hi)
        std::swap(lo, hi);
    const double vel = z.MaxVelocity * r;
    const double acc = z.WorkAcceler * r;
    const bool on = thcState.IsActive();
    if (on)
        LogMessage(LOG_POSITION | 3, "THC ON volt=%f vel=%f acc=%f auto=%d", m_arcVoltNom, vel, acc,
                   m_thcAuto ? 1 : 0);
    else
        LogMessage(LOG_POSITION | 3, "THC OFF");
    const double divider = gp.ThcDivider != 0 ? gp.ThcDivider : 1.0;
    // A refused THC word (a value out of the controller's range) is not a
    // link failure: it is logged and the machine stays connected.
    if (!m_port.SetThc(m_module, on, c, gp.ThcGain, m_arcVoltNom / divider, gp.ThcDeadband / divider,
                       static_cast<int32_t>(lo), static_cast<int32_t>(hi), static_cast<int32_t>(vel),
                       static_cast<int32_t>(acc), m_thcAuto, z.DirInverted))
        LogMessage(LOG_POSITION | 1, "THC parameters refused by the controller");
    if (!on && thcState.IsAutomatic()) {
        int32_t value = 0;
        if (m_port.GetPar(m_module, 4, &value, 1)) {
            m_arcVoltNom = value * gp.ThcDivider / 409.6;
            machineState->SetVar(981, m_arcVoltNom);
            thcState.SetAutomatic(false);
        }
    }
}
