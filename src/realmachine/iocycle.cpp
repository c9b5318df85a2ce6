// The machine's heartbeat: the I/O cycle reads the controller's status,
// buffer gauge, inputs and actual position and serves the lubrication
// pulse, the mist nozzles, the soft logic, Modbus and the handset.
#include "realmachine/iocycle.h"

#include <vector>

#include "config/logging.h"
#include "driver/src/controllerport.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "io/logicarray.h"
#include "io/modbus.h"
#include "machine/generalparams.h"
#include "realmachine/outputstage.h"

namespace {

constexpr int kCAxis = 5;

} // namespace

IoCycle::IoCycle(ControllerPort& port, ControllerLink& link, IoMapping& io, OutputStage& output, IoCycleHost& host,
                 LogicSignals& signals)
    : m_port(port), m_link(link), m_io(io), m_output(output), m_host(host), m_signals(signals)
{
}

void IoCycle::ReadPosition()
{
    AxisSteps buffer;
    const int previous = m_lastRef;
    int32_t ref = m_lastRef;
    m_link.ok = m_port.GetActualPosition(m_link.module, buffer.Data(), m_link.channels, &ref);
    m_lastRef = ref;
    LogMessage(LOG_POSITION | 6, "GetInternalActPos ref=$%04X last=$%04X", m_lastRef & 0xFFFF, previous & 0xFFFF);
    if (!m_link.ok)
        return;
    m_rawPos = buffer;
    m_host.ReferenceReached(m_lastRef);
    m_output.ReverseCompensation(buffer.Data(), m_link.channels, &m_pos);
    m_host.PositionRead(m_pos);
    SelectMistNozzle(m_lube.Travel(m_pos));
    {
        std::lock_guard<std::mutex> l(m_posMutex);
        m_posShared = m_pos;
    }
    LogMessage(LOG_POSITION | 6, "ActPos X%1.3f Y%1.3f Z%1.3f C%1.3f", m_pos[0], m_pos[1], m_pos[2], m_pos[kCAxis]);
}

void IoCycle::CopyPosition(AxisVector& pos)
{
    std::lock_guard<std::mutex> l(m_posMutex);
    pos = m_posShared;
}

void IoCycle::SetPosition(const AxisVector& pos)
{
    m_pos = pos;
    std::lock_guard<std::mutex> l(m_posMutex);
    m_posShared = pos;
}

void IoCycle::SelectMistNozzle(const AxisVector& d)
{
    const MistNozzles::Change c = m_nozzles.Select(d, m_host.MistCoolantOn());
    if (c.off != 0)
        m_host.SwitchOutput(c.off, false);
    if (c.on != 0)
        m_host.SwitchOutput(c.on, true);
}

bool IoCycle::Poll(bool sync)
{
    if (!m_host.LinkUp())
        return false;
    m_watched = m_link.module;
    m_lastPass = std::chrono::steady_clock::now();
    if (sync && !m_connectionBad.load())
        m_port.Sync(m_link.module, false);
    int level = 0, status = 0;
    m_link.ok = m_port.GetBufferStatus(m_link.module, &level, &status);
    m_bufLevel = level;
    m_status = status;
    LogMessage(LOG_INOUT | 6, "DoPollIo bufLevel= %d, status= %d", level, status);
    if (m_link.ok)
        ReadPosition();

    bool bad = false;
    bool failed = !m_link.ok;
    uint32_t mainInputs = 0;
    // The modules are asked without the mapping's lock held (a keep-alive
    // may wait for room in the window, and the window's status refresh
    // takes that lock every tick); their input words are taken into the
    // modules that are still there afterwards.
    struct Read {
        uint32_t handle;
        bool main, sync, ok = false;
        uint32_t word = 0;
    };
    std::vector<Read> reads;
    if (!failed) {
        auto lock = m_io.Lock();
        IoModuleBase* main = dynamic_cast<IoModuleBase*>(m_io.GetMainModule());
        for (IoModule* m = m_io.GetMainModule(); m; m = m_io.GetNextModule(m)) {
            const uint32_t h = m->GetHandle();
            if (h != 0)
                reads.push_back({h, main && m == main, sync && h != m_link.module && m != m_handsetModule});
        }
    }
    for (Read& r : reads) {
        if (m_port.IsConnectionBad(r.handle)) {
            bad = true;
            continue;
        }
        if (r.sync)
            m_port.Sync(r.handle, false);
        if (!m_port.GetInputs(r.handle, &r.word)) {
            m_link.ok = false;
            failed = true;
            break;
        }
        r.ok = true;
        if (r.main)
            mainInputs = r.word;
    }
    if (!reads.empty()) {
        auto lock = m_io.Lock();
        for (IoModule* m = m_io.GetMainModule(); m; m = m_io.GetNextModule(m)) {
            auto* mb = dynamic_cast<IoModuleBase*>(m);
            if (!mb)
                continue;
            for (const Read& r : reads)
                if (r.ok && r.handle == m->GetHandle())
                    mb->SetInputWord(r.word);
        }
    }
    // A failed read is a bad link too: the flag stays set while the link
    // is down, until it is back or given up.
    m_connectionBad = bad || failed;
    m_host.CheckLink();
    if (!failed && !bad) {
        m_host.ResendRefusedOutputs();
        m_host.Supervise(level, status, mainInputs);
        if (m_handsetModule || m_host.HandwheelJogActive())
            ServeHandset();
        GetLogicArray().Execute(&m_signals);
        if (m_modbusActive)
            GetModbus().Poll();
        switch (m_lube.Cycle()) {
        case Lubrication::Switch::On: m_host.SwitchOutput(LubeOutput, true); break;
        case Lubrication::Switch::Off: m_host.SwitchOutput(LubeOutput, false); break;
        case Lubrication::Switch::None: break;
        }
    }
    m_withoutPoll = 0;
    return true;
}

bool IoCycle::IsLinkReportedBad() const
{
    if (m_connectionBad.load())
        return true;
    // A module closed since is not bad (its link state was reset).
    const uint32_t main = m_watched.load();
    return main != 0 && m_port.IsConnectionBad(main);
}

void IoCycle::SetUsbHandwheel(int count, int timeStamp, int elapsed)
{
    {
        std::lock_guard lock(m_hwMutex);
        m_usbHw.value[0] = count;
        m_usbHw.value[1] = elapsed;
        m_usbHw.value[2] = timeStamp;
    }
    LogMessage(LOG_INOUT | 6, "SetHandWheelPos p=%X ts=%X et=%X", count, timeStamp, elapsed);
}

void IoCycle::ServeHandset()
{
    // The handwheel kind is switched at run time on the GUI thread (the
    // handwheel logic's set-up and end, the pendant probe); a plain value,
    // read here without a lock.
    switch (GetGeneralParams().HandwheelKind) {
    case 1: {
        // The records go out without the mapping's lock held: a send may
        // wait for room in the window, and the window's status refresh
        // takes that lock every tick.
        uint32_t h = 0;
        {
            auto lock = m_io.Lock();
            m_handsetModule = m_io.FindZilmoModule();
            if (m_handsetModule)
                h = m_handsetModule->GetHandle();
        }
        if (h != 0) {
            HandwheelSample read;
            if (m_port.GetActualPosition(h, read.value, 6, nullptr)) {
                std::lock_guard hw(m_hwMutex);
                m_hw = read;
            }
            const bool odd = (m_usbHwCount++ & 1) != 0;
            if (odd && m_display.IsChanged())
                UpdateDisplay();
            else
                m_port.SendNop(h);
        }
        break;
    }
    case 3: {
        std::lock_guard lock(m_hwMutex);
        for (int i = 0; i < 3; ++i)
            m_hw.value[i] = m_usbHw.value[i];
        break;
    }
    default: {
        std::lock_guard lock(m_hwMutex);
        for (int i = 0; i < 3; ++i)
            m_hw.value[i] = 0;
        break;
    }
    }
}

void IoCycle::UpdateDisplay()
{
    wxString text;
    const bool changed = m_display.TakeChange(text);
    uint32_t handle = 0;
    bool found = false;
    {
        auto lock = m_io.Lock();
        if (IoModuleBase* handset = m_io.FindZilmoModule()) {
            handle = handset->GetHandle();
            found = true;
        }
    }
    if (!changed || !found)
        return;
    LogMessage(LOG_INOUT | 6, "UpdateDisplay: l=%d %s", static_cast<int>(text.length()),
               static_cast<const char*>(text.utf8_str()));
    uint8_t packet[HandsetDisplay::PacketSize] = {};
    const int length = HandsetDisplay::BuildPacket(text, packet);
    m_port.UpdateDisplay(handle, static_cast<uint16_t>(m_display.GetMode()), packet, length);
}
