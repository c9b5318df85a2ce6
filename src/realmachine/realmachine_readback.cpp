// The machine's heartbeat: the I/O cycle reads the controller's status,
// buffer gauge, inputs and actual position, applies the modal changes the
// controller has reached, runs the soft logic, Modbus and the supervisor,
// and turns a detected stop into an Error_t.  Around it: the dwell, the
// lubrication pulse, the handset display and the directional mist nozzles.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "config/logging.h"
#include "config/messages.h"
#include "driver/src/drivertypes.h"
#include "io/iomapping.h"
#include "io/logicarray.h"
#include "io/modbus.h"
#include "machine/generalparams.h"
#include "motion/condition.h"
#include "motion/tracebuffer.h"
#include "realmachine/realmachine.h"

namespace {

constexpr int kCAxis = 5;
constexpr int kOutputLube = 19;
constexpr int kInputArcOk = 57;


} // namespace


void RealMachine::GetInternalActPos()
{
    AxisSteps buffer;
    const int previous = m_lastRef;
    int32_t ref = m_lastRef;
    m_driverOk = m_port.GetActualPosition(m_module, buffer.Data(), m_posChannels, &ref);
    m_lastRef = ref;
    LogMessage(LOG_POSITION | 6, "GetInternalActPos ref=$%04X last=$%04X", m_lastRef & 0xFFFF, previous & 0xFFFF);
    if (!m_driverOk)
        return;
    m_rawActPos = buffer;
    if (m_trace)
        m_actFeed = m_trace->Read(m_lastRef);
    m_output.UnwrapKnife(buffer);
    m_output.ReverseCompensation(buffer.Data(), m_posChannels, &m_actPos);
    machineState->SetPosition(machineState->GetActiveTransformation()->ToWorkpiece(m_actPos));
    SelectMistNozzle(m_lube.Travel(m_actPos));
    PublishActualPosition();
    LogMessage(LOG_POSITION | 6, "ActPos X%1.3f Y%1.3f Z%1.3f C%1.3f", m_actPos[0], m_actPos[1], m_actPos[2],
               m_actPos[kCAxis]);
}

void RealMachine::SelectMistNozzle(const AxisVector& d)
{
    const MistNozzles::Change c = m_nozzles.Select(d, machineState->TestModeBit(MODE_COOLANT_M7));
    if (c.off != 0)
        InternalSetOutput(c.off, false, true);
    if (c.on != 0)
        InternalSetOutput(c.on, true, true);
}

bool RealMachine::DoPollIo(bool sync)
{
    if (!m_safety.IsConnected())
        return false;
    if (sync && !m_connectionBad.load())
        m_port.Sync(m_module, false);
    int level = 0, status = 0;
    m_driverOk = m_port.GetBufferStatus(m_module, &level, &status);
    m_bufLevel = level;
    m_ctrlStatus = status;
    LogMessage(LOG_INOUT | 6, "DoPollIo bufLevel= %d, status= %d", level, status);
    if (m_driverOk)
        GetInternalActPos();

    bool bad = false;
    bool failed = !m_driverOk;
    IoModuleBase* main = nullptr;
    uint32_t mainInputs = 0;
    {
        IoMapping& io = GetIoMapping();
        auto lock = io.Lock();
        main = dynamic_cast<IoModuleBase*>(io.GetMainModule());
        for (IoModule* m = io.GetMainModule(); m && !failed; m = io.GetNextModule(m)) {
            const uint32_t h = m->GetHandle();
            if (h == 0)
                continue;
            if (m_port.IsConnectionBad(h)) {
                bad = true;
                continue;
            }
            if (sync && h != m_module && m != m_handsetModule)
                m_port.Sync(h, false);
            uint32_t word = 0;
            if (!m_port.GetInputs(h, &word)) {
                m_driverOk = false;
                failed = true;
                break;
            }
            if (auto* mb = dynamic_cast<IoModuleBase*>(m))
                mb->SetInputWord(word);
            if (m == main)
                mainInputs = word;
        }
    }
    m_connectionBad = bad;
    HandleDriverError();
    if (!failed && !bad) {
        m_safety.Cycle(*this, m_port, m_module, level, status, mainInputs);
        if (m_safety.IsStopping()) {
            if (m_planner.GetAcceleration() != -1)
                LogMessage(LOG_ALWAYS | 1, "E-Stop or Alarm!!!");
            m_planner.AccelerationLost();
        }
        if (m_handsetModule || (m_state.load() & stateHandwheel))
            ServeHandset();
        GetLogicArray().Execute(this);
        if (m_modbusActive)
            GetModbus().Poll();
        switch (m_lube.Cycle()) {
        case Lubrication::Switch::On: InternalSetOutput(kOutputLube, true, true); break;
        case Lubrication::Switch::Off: InternalSetOutput(kOutputLube, false, true); break;
        case Lubrication::Switch::None: break;
        }
    }
    m_pollCounter = 0;
    return true;
}

void RealMachine::CheckMachineStop(bool servoTest)
{
    int code = 0, mask = 0;
    const int status = m_ctrlStatus.load();
    if (m_safety.IsEstop() || (status & 0x2)) {
        code = ERR_ESTOP;
    } else if (servoTest && (mask = GetServosNotReady()) != 0) {
        m_port.SendCommand5(m_module);
        code = ERR_SERVO;
    } else if (status & 0x8) {
        code = ERR_LIMIT_SWITCH;
    } else if (CheckActiveStopConditions() != 0) {
        m_port.SendCommand5(m_module);
        code = ERR_LIMIT_SWITCH;
    }
    if (code == 0)
        return;
    if (code == ERR_LIMIT_SWITCH && m_thcAvailable && machineState->TestModeBit(MODE_SPINDLE_CW) &&
        !GetInput(kInputArcOk)) {
        code = ERR_ARC_GOOD_LOST;
    } else {
        if (!(code == ERR_LIMIT_SWITCH && m_probing))
            AllOutputsOffAtStop();
        EndMotion();
    }
    SetStateBits(stateBreak);
    m_planner.DropSegment();
    m_planner.VelocityLost();
    Error_t e(code);
    e.SetRow(mask);
    Raise(e);
}

void RealMachine::HandleDriverError()
{
    if (m_driverOk)
        return;
    if (m_safety.IsConnected())
        Print(Error_t(ERR_NETWORK).GetText());
    m_safety.SetMisc(0);
    DriverError record;
    m_port.GetError(m_module, &record);
    LogMessage(LOG_NETWORK | 1, "Error = %d", record.code);
    m_port.CloseModule(m_module);
}

void RealMachine::InternalDelay(double seconds, Condition* until, bool waitForCondition)
{
    using Clock = std::chrono::steady_clock;
    InternalWaitStop(false);
    if (m_state.load() & stateBreak)
        return;
    LogMessage(LOG_TRACE | 3, "Internal delay start %fs", seconds);
    WriteTraceMark(0);
    const long ms = seconds > 0 ? static_cast<long>(std::floor(seconds * 1000)) : 0;
    const int step = until ? 5 : 50;
    if (!until)
        waitForCondition = false;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
    long remaining = ms;
    while (remaining > 0 || waitForCondition) {
        if (!m_safety.IsConnected())
            Raise(ERR_NETWORK);
        if (until) {
            {
                IoMapping& io = GetIoMapping();
                auto lock = io.Lock();
                for (IoModule* m = io.GetMainModule(); m; m = io.GetNextModule(m))
                    if (m->GetHandle() != 0)
                        m_port.Sync(m->GetHandle(), false);
            }
            if (until->Evaluate(machineState))
                return;
        }
        ++m_pollCounter;
        m_port.Pause(remaining > 0 ? static_cast<int>(std::min<long>(step, remaining)) : step);
        OnProgress(0);
        DoPollIo(true);
        CheckMotionTimer();
        CheckMachineStop(false);
        if (!m_driverOk) {
            HandleDriverError();
            return;
        }
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        remaining = left > 0 ? (left + 999) / 1000 : 0;
    }
    LogMessage(LOG_TRACE | 3, "Internal delay end");
}

void RealMachine::StartLubrication() { m_lube.Start(GetGeneralParams().LubePulsSecs); }

void RealMachine::SetHandWheelPos(int count, int timeStamp, int elapsed)
{
    m_usbHwPos = count;
    m_usbHwTime = timeStamp;
    m_usbHwEt = elapsed;
    LogMessage(LOG_INOUT | 6, "SetHandWheelPos p=%X ts=%X et=%X", count, timeStamp, elapsed);
}

void RealMachine::ServeHandset()
{
    switch (GetGeneralParams().HandwheelKind) {
    case 1: {
        IoMapping& io = GetIoMapping();
        auto lock = io.Lock();
        m_handsetModule = io.FindZilmoModule();
        if (m_handsetModule && m_handsetModule->GetHandle() != 0) {
            const uint32_t h = m_handsetModule->GetHandle();
            int32_t values[6] = {};
            if (m_port.GetActualPosition(h, values, 6, nullptr))
                for (int i = 0; i < 6; ++i)
                    m_hwPos[i] = values[i];
            const bool odd = (m_usbHwCount++ & 1) != 0;
            if (odd && m_display.IsChanged())
                UpdateDisplay();
            else
                m_port.SendNop(h);
        }
        break;
    }
    case 3:
        m_hwPos[0] = m_usbHwPos.load();
        m_hwPos[1] = m_usbHwEt.load();
        m_hwPos[2] = m_usbHwTime.load();
        break;
    default:
        m_hwPos[0] = m_hwPos[1] = m_hwPos[2] = 0;
        break;
    }
}

void RealMachine::UpdateDisplay()
{
    wxString text;
    const bool changed = m_display.TakeChange(text);
    IoMapping& io = GetIoMapping();
    auto lock = io.Lock();
    IoModuleBase* handset = io.FindZilmoModule();
    if (!changed || !handset)
        return;
    LogMessage(LOG_INOUT | 6, "UpdateDisplay: l=%d %s", static_cast<int>(text.length()),
               static_cast<const char*>(text.utf8_str()));
    uint8_t packet[HandsetDisplay::PacketSize] = {};
    const int length = HandsetDisplay::BuildPacket(text, packet);
    m_port.UpdateDisplay(handset->GetHandle(), static_cast<uint16_t>(m_display.GetMode()), packet, length);
}

void RealMachine::WriteTraceMark(double value)
{
    if (m_trace)
        m_trace->Write(static_cast<int16_t>(m_ref), m_planner.GetSegmentLine(), value, nullptr);
}
