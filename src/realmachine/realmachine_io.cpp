// Controller start-up and shutdown (the controller's own set-up is the
// ControllerSetup's), the machine's outputs and inputs, the torch height
// control request and the status codes of the command interface.

#include <algorithm>

#include "config/language.h"
#include "config/logging.h"
#include "config/messages.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "io/modbus.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "motion/tracebuffer.h"
#include "realmachine/realmachine.h"

#include <wx/intl.h>

#include <cmath>

namespace {

constexpr int kLogOut = LOG_INOUT | 3; // 131
constexpr int kPlasmaCutter = 5;
constexpr int kInputArcOk = 57;
constexpr int kInputEstop = 1;
constexpr int kOutputCurrentReduction = 2;
constexpr int kOutputEnableInverted = 17;
constexpr int kOutputHomed = 27;

} // namespace

// ----------------------------------------------------------------------------
// Start-up and shutdown

bool RealMachine::InitInOut()
{
    WaitReconnectEnded();
    LogMessage(LOG_ALWAYS | 5, "InitInOut OpenModule");
    m_io.SetHandsetModule(nullptr);
    const ControllerSetup::Modules found = m_setup.OpenModules();
    m_io.SetHandsetModule(found.handset);
    if (found.handle == 0) {
        HandleDriverError();
        return false;
    }
    return ConnectMainModule(found.handle, found.main);
}

bool RealMachine::ConnectMainModule(uint32_t module, IoModuleBase* mainModule)
{
    m_link.module = module;
    m_link.ok = true;
    ForgetRefusedOutputs();
    m_safety.SetMotionState(SafetyPlc::MotionIdle);
    InitAxisScales();
    CheckServoReadyInputs();

    m_port.ClearBuffer(m_link.module);
    StartWithOutputsOff();
    m_port.Sync(m_link.module, true);
    m_planner.AccelerationLost();
    m_planner.SetFeedFactor(1.0);
    m_planner.FeedOverrideLost();
    m_planner.ChangeFeedOvr(100);
    // Sent again as it stands: the window reads it meanwhile (the shown
    // spindle speed), so no mark of "not sent yet" is stored.
    ChangeSpindleOvr(m_spindleOvr.load(), true);

    // The module's description first: the number of position words decides
    // how much of the actual position is read back below.
    if (!m_setup.ReadDescription())
        return false;
    m_link.channels = m_setup.Info().channels;
    m_bufHighWater = m_setup.Info().bufferHighWater;

    if (m_output.InitCompensation()) {
        m_io.ReadPosition();
        m_output.InitBacklash(m_io.GetPosition());
    }
    m_io.ReadPosition();
    if (!m_link.ok) {
        HandleDriverError();
        return false;
    }
    m_planner.SetPlannedEnd(m_io.GetPosition());
    m_planner.SetInterpolatedPosition(m_io.GetPosition());
    m_output.InitTangentialFilter(m_io.GetRawPosition());
    UpdatePlannerLimits();
    LogMessage(LOG_POSITION | 3, "Position read back: X%1.3f Y%1.3f Z%1.3f", m_io.GetPosition()[0], m_io.GetPosition()[1], m_io.GetPosition()[2]);

    // The machine's own set: every limit switch stops the motion.
    m_stopConds.Reset();
    for (int n = 0; n < NumAxes; ++n) {
        m_stopConds.SetSignalCondition(20 + n, false, false);
        m_stopConds.SetSignalCondition(40 + n, false, false);
    }
    // A new connection (also one made again after a lost link, where the
    // controller may have been switched off) sets the Modbus up anew.
    EnableModbus(false);
    EnableModbus(true);

    // The first record: the actual position, so that the controller and the
    // planner agree on where the stream starts.
    m_output.ToMotorSteps(m_io.GetPosition(), m_sentSteps, (m_state.load() & stateHandwheel) != 0);
    int32_t ref = 0;
    int gauge = 0;
    m_link.ok = m_port.SendPosition(m_link.module, m_sentSteps.Data(), m_link.channels, &ref, &gauge);
    if (!m_link.ok) {
        HandleDriverError();
        return false;
    }
    m_ref = ref;
    m_io.StreamStarted(ref, gauge);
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
    (void)mainModule;
    if (!m_setup.RouteOutputs(ControllerSetup::Settings::FromParameters()))
        return false;
    // (d) Reduced motor current until the first motion, then the stop
    // conditions.
    SetOutputDirect(kOutputCurrentReduction, true);
    m_port.Sync(m_link.module, true);
    m_io.ReadPosition();
    m_planner.SetPlannedEnd(m_io.GetPosition());
    m_planner.SetInterpolatedPosition(m_io.GetPosition());
    m_activeStopConds = m_stopConds;
    m_activeStopConds.SetStopCondition();
    m_port.FeedOverrideFull(m_link.module);
    m_safety.SetMisc(1u << 16);
    // An e-stop input without a pin reads as pressed: the machine stays in
    // emergency stop until it has one.
    if (!GetIoMapping().IsInputAssigned(kInputEstop))
        Print(TranslateAnyThread("The emergency stop input has no pin: the machine stays in emergency stop.\nAssign "
                                 "its pin in \"Machine...\" > Input/Output."));
    return true;
}

void RealMachine::SendPwmDuty(double percent)
{
    int32_t ref = m_ref;
    if (m_port.SetPwm(m_link.module, percent, &ref, false, 0))
        m_ref = ref;
}

void RealMachine::ShutdownInOut()
{
    WaitReconnectEnded();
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
        m_port.Sync(m_link.module, true);
        m_port.Pause(100);
        m_safety.SetMisc(0);
    }
    EnableModbus(false);
    GetIoMapping().CloseModules();
    m_io.SetHandsetModule(nullptr);
    delete m_trace;
    m_trace = nullptr;
    m_changes.Clear();
    m_link.module = 0;
    // Closed on purpose: no lost link to connect again.
    m_io.SetConnectionBad(false);
}

void RealMachine::EnableModbus(bool on)
{
    if (on == m_io.IsModbusActive())
        return;
    if (on) {
        Modbus& mb = GetModbus();
        if (mb.GetDeviceCount() > 0 && m_setup.Info().modbus) {
            GetIoMapping().CompileModbusSchedule();
            const int32_t baud = mb.GetBaudrate();
            m_io.SetModbusActive(m_port.SetPar(m_link.module, 6, &baud, 1));
        } else {
            m_io.SetModbusActive(false);
        }
    } else {
        GetModbus().ClearSchedule();
        m_io.SetModbusActive(false);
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
            if (s->pins[k].IsModulePin() && s->modules[k] && s->modules[k]->GetHandle() != m_link.module)
                otherModule = true;
        lock.unlock();
        if (otherModule && !immediate)
            WaitStop();
    }
    SendOutput(signal, on, immediate);
}

void RealMachine::SendOutput(int signal, bool on, bool immediate)
{
    // The image changes under the mapping's lock; the records go out after
    // it is left, since a send may wait for room in the window (up to the
    // time the link is judged bad) and the window's status refresh takes
    // that lock every tick.  The send lock keeps the records of two
    // changes in the order of their images.
    IoMapping& io = GetIoMapping();
    auto sending = io.SendLock();
    struct Send {
        uint32_t handle;
        uint8_t bit;
        bool onMain;
    };
    std::vector<Send> sends;
    bool pending = immediate;
    {
        auto lock = io.Lock();
        OutputSignal* s = io.GetOutputSignal(signal);
        if (!s)
            return;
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
                sends.push_back({m->GetHandle(), static_cast<uint8_t>(bit), m->GetHandle() == m_link.module});
                LogMessage(LOG_INOUT | 4, "  %s #%d=%d after %X", immediate ? "UBufOutput" : "SetOutput", signal,
                           on ? 1 : 0, m->GetOutputWord());
            } else if (pin.IsModbusRegister()) {
                if (!m_io.IsModbusActive() || !SwitchModbusOutputPin(pin, on))
                    pending = true;
            }
            // A logic-array net as output sends nothing.
        }
        s->state = on;
    }
    bool refused = false;
    for (const Send& x : sends) {
        if (immediate) {
            if (!m_port.UBufOutput(x.handle, x.bit, on ? 1 : 0))
                refused = true;
        } else {
            int32_t ref = 0;
            if (!m_port.SetOutputSync(x.handle, x.bit, on, &ref, false))
                refused = true;
            else if (x.onMain)
                m_ref = ref;
            m_planner.VelocityLost();
        }
    }
    auto lock = io.Lock();
    OutputSignal* s = io.GetOutputSignal(signal);
    if (!s)
        return;
    if (refused) {
        // The link took no more (seen bad while it waits for answers): the
        // change goes out again with the next good pass of the I/O cycle,
        // so that a spindle or coolant switched off does not stay on.
        LogMessage(LOG_ALWAYS | 2, "SetOutput #%d=%d refused by the link, sent again with the next I/O pass", signal,
                   on ? 1 : 0);
        pending = true;
        if (std::find(m_refusedOutputs.begin(), m_refusedOutputs.end(), RefusedOutput{signal, immediate}) ==
            m_refusedOutputs.end())
            m_refusedOutputs.push_back({signal, immediate});
    }
    s->resend = pending;
}

void RealMachine::StartWithOutputsOff()
{
    IoMapping& io = GetIoMapping();
    auto sending = io.SendLock();
    std::vector<std::pair<uint32_t, uint32_t>> words; // module handle, output word
    {
        auto lock = io.Lock();
        // Every output on a module pin goes off with its module (a closed
        // module's image is cleared already): the signals show what the
        // modules will have.  The PWM output is set by the start-up.  The
        // drives' disable (servo enable inverted) goes on instead: the
        // drives stay disabled until the machine is ready.
        for (int signal = 0; signal < IO_SIGNAL_COUNT; ++signal) {
            OutputSignal* s = io.GetOutputSignal(signal);
            if (!s || signal == 5)
                continue;
            const bool on = signal == kOutputEnableInverted;
            bool onModule = false;
            for (int k = 0; k < OutputSignal::MaxPins && s->pins[k].IsUsed(); ++k) {
                IoModuleBase* m = s->modules[k];
                if (!s->pins[k].IsModulePin() || !m)
                    continue;
                onModule = true;
                const int bit = m->OutputBit(s->pins[k].GetPinNumber() - m->GetFirstPin());
                if (bit >= 0)
                    m->SetOutputBit(bit, on);
            }
            if (onModule) {
                s->state = on;
                s->resend = false;
            }
        }
        // The image holds nothing else now but the PWM pin's bit, which the
        // word leaves off as before.
        for (IoModule* m = io.GetMainModule(); m; m = io.GetNextModule(m))
            if (auto* mb = dynamic_cast<IoModuleBase*>(m); mb && mb->IsOpen()) {
                uint32_t word = 0;
                if (OutputSignal* s = io.GetOutputSignal(kOutputEnableInverted))
                    for (int k = 0; k < OutputSignal::MaxPins && s->pins[k].IsUsed(); ++k)
                        if (s->modules[k] == mb && s->pins[k].IsModulePin())
                            if (const int bit = mb->OutputBit(s->pins[k].GetPinNumber() - mb->GetFirstPin());
                                bit >= 0 && bit < 16)
                                word |= 1u << bit;
                words.emplace_back(mb->GetHandle(), word);
            }
    }
    for (const auto& [h, word] : words) {
        LogMessage(LOG_INOUT | 4, "  All outputs off at the connection of module %X (word %X)", h, word);
        int32_t ref = 0;
        if (m_port.SetOutputs(h, static_cast<uint16_t>(word), &ref, false) && h == m_link.module)
            m_ref = ref;
    }
}

void RealMachine::ResendRefusedOutputs()
{
    std::vector<RefusedOutput> again;
    {
        auto lock = GetIoMapping().Lock();
        again.swap(m_refusedOutputs);
    }
    for (const RefusedOutput& r : again) {
        bool state = false;
        {
            auto lock = GetIoMapping().Lock();
            OutputSignal* s = GetIoMapping().GetOutputSignal(r.signal);
            // Switched since and gone out: nothing is owed.
            if (!s || !s->resend.load())
                continue;
            state = s->state.load();
        }
        LogMessage(LOG_ALWAYS | 2, "SetOutput #%d=%d sent again", r.signal, state ? 1 : 0);
        SendOutput(r.signal, state, r.immediate);
    }
}

void RealMachine::ForgetRefusedOutputs()
{
    auto lock = GetIoMapping().Lock();
    m_refusedOutputs.clear();
}

void RealMachine::SetPwm(int signal, double percent, bool onTheFly, double time)
{
    if (signal != 5) {
        InternalSetOutput(signal, onTheFly, false);
        return;
    }
    // A duty that is no number is 0 %: taken into the inversion as it is,
    // its complement would reach the module as full power.
    if (std::isnan(percent))
        percent = 0;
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
    if (m_port.SetPwm(m_link.module, value, &ref, onTheFly, time))
        m_ref = ref;
}

void RealMachine::SendMainOutputWord()
{
    IoMapping& io = GetIoMapping();
    auto sending = io.SendLock();
    uint16_t word = 0;
    {
        auto lock = io.Lock();
        if (auto* m = dynamic_cast<IoModuleBase*>(io.GetMainModule()))
            word = static_cast<uint16_t>(m->GetOutputWord());
    }
    int32_t ref = m_ref;
    if (m_port.SetOutputs(m_link.module, word, &ref, false))
        m_ref = ref;
}

void RealMachine::ClearBufferWithSync()
{
    m_port.ClearBuffer(m_link.module);
    LogMessage(LOG_ALWAYS | 4, "#### ClearBufferWithSync() ####");
    SendMainOutputWord();
    // The poll must see the controller after the clearing, not a status of
    // the stop that came before it: everything is acknowledged first.
    m_port.Sync(m_link.module, true);
    m_io.Poll(true);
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
    bool maintenance = false;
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
        // Maintenance relaxes the door only: an alarm or a safety circuit
        // that is not ready stays what it is, with its own stop reason.
        maintenance = m_safety.TestFlagBits(SafetyPlc::FlagMaintenance);
        if (maintenance && f != 0 && (f & (estopFlagAlarm | estopFlagSafetyCircuit)) == 0)
            f |= estopFlagMaintenance;
        if (f == 0)
            f = estopFlagNone;
    }
    m_estopFlags = f;
    if (m_safety.TakeHaltFlag()) {
        LogMessage(LOG_ALWAYS | 1, "Stall possible, new homing required");
        // Where the axes stand is unknown: each one searches its switch
        // over its whole travel again.
        m_manual.ClearHomedAxes();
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
    // (In maintenance the open door ranks below the alarm and the circuit.)
    if ((f & estopFlagDoorOpen) && GetGeneralParams().SafetyDoorMode != 3 && !maintenance)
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
    ControllerSetup::Thc thc;
    thc.on = thcState.IsActive();
    thc.automatic = m_thcAuto;
    thc.takeVoltage = thcState.IsAutomatic();
    thc.nominalVolt = m_arcVoltNom;
    thc.zMin = m_thcZMin;
    thc.zMax = m_thcZMax;
    double voltage = 0;
    if (m_setup.SendThc(thc, ControllerSetup::Settings::FromParameters(), voltage)) {
        m_arcVoltNom = voltage;
        machineState->SetVar(981, m_arcVoltNom);
        thcState.SetAutomatic(false);
    }
}
