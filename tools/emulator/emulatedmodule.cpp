/*
 * Plays a module's end of a raw Ethernet link to the PC. A frame is checked, its records are run
 * in sequence order and a reply with the module's state goes back; a scan request resets the link
 * and an end frame closes it. Positions and synchronous outputs wait in a buffer that Consume
 * empties at the pace Tick grants, while other records act on arrival. The calls that use the
 * changing state take one mutex, and the helpers they call rely on it being held already.
 */
#include "emulatedmodule.h"
#include "modbus_device.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace emu {

namespace {
// Numbers are put together byte by byte, low byte first, so the host's byte order and alignment do
// not matter: 34 12 reads as 0x1234.
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put16(Frame& f, uint16_t v)
{
    f.push_back(uint8_t(v));
    f.push_back(uint8_t(v >> 8));
}
void Put32(Frame& f, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        f.push_back(uint8_t(v >> (8 * i)));
}
bool IsBroadcast(const uint8_t* p)
{
    for (int i = 0; i < 6; ++i)
        if (p[i] != 0xFF)
            return false;
    return true;
}
} // namespace

EmulatedModule::EmulatedModule(const ModuleConfig& config) : m_cfg(config), m_image(kImageSize, 0) {}

bool EmulatedModule::Wants(const uint8_t* f, size_t len) const
{
    // 20 bytes are the header: two addresses of 6, the type of 2, length and sequence number of 2
    // each, and two acknowledge bytes.
    if (len < 20)
        return false;
    if (memcmp(f, m_cfg.mac.data(), 6) == 0)
        return true;
    // A broadcast is taken only as a scan request; other frames must carry this module's address.
    return IsBroadcast(f) && Le16(f + 14) == kRescom;
}

// Writes the 20 bytes in the layout OnFrame reads, with the length at offset 14 and the sequence
// number at 16. The frame goes to m_pc, so Reset must have stored the PC's address first.
void EmulatedModule::Header(Frame& f, uint16_t length, uint16_t sn, uint8_t an, uint8_t ab)
{
    f.insert(f.end(), m_pc.begin(), m_pc.end());
    f.insert(f.end(), m_cfg.mac.begin(), m_cfg.mac.end());
    f.push_back(0x15);
    f.push_back(0xB3);
    Put16(f, length);
    Put16(f, sn);
    f.push_back(an);
    f.push_back(ab);
}

// Starts the numbering afresh: frame 1 is the next to run, and 0xFF marks 0 and the seven numbers
// before it as seen. Buffered commands, positions and parameters outlive the reset.
void EmulatedModule::Reset(const Mac& pc)
{
    m_pc = pc;
    m_connected = true;
    m_hi = 0;
    m_bits = 0xFF;
    m_nextExec = 1;
    m_held.clear();
    m_txSn = 0;
    m_parReply = false;
    m_update = false;
}

Frame EmulatedModule::BuildIdentity()
{
    // The cut at 250 keeps the text's size within its one length byte.
    std::string text = m_cfg.product + "\n" + m_cfg.hardware + "\n" + m_cfg.software;
    if (text.size() > 250)
        text.resize(250);
    Frame f;
    Header(f, uint16_t(text.size() + 2), 0, 0, 0xFF);
    f.push_back(uint8_t(text.size()));
    f.push_back(0xFF);
    f.insert(f.end(), text.begin(), text.end());
    return f;
}

// Picks one kind of content by priority: a waiting Modbus answer, the progress of an update, or
// the state with either parameters or positions. During an update a Modbus answer stays waiting.
Frame EmulatedModule::BuildReply()
{
    Frame data;
    uint8_t type = 0;
    if (!m_modbusReply.empty() && !m_update) {
        type = 29; // ModbusData
        // At most 253 bytes go out, and the clear below drops whatever was beyond them.
        data.assign(m_modbusReply.begin(), m_modbusReply.begin() + std::min<size_t>(m_modbusReply.size(), 253));
        m_modbusReply.clear();
    } else if (m_update) {
        type = 15;
        // The gauge jumps from 0 to 4095 only when the image has no gap left and the module is set
        // to accept it; there are no values between.
        uint16_t gauge = UpdateComplete() && m_cfg.acceptUpdate ? 4095 : 0;
        Put16(data, gauge);
        Put16(data, m_lastBlock);
        if (!m_cfg.shortUpdateReplies) {
            data.push_back(m_flags);
            data.push_back(uint8_t(m_inputs));
            data.push_back(uint8_t(m_inputs >> 8));
            data.push_back(uint8_t(m_inputs >> 16));
        }
    } else {
        const bool queued = m_motionInBuffer > 0;
        const uint32_t inputs = m_machine.Inputs(m_inputs, m_positions, m_lastTick);
        Put16(data, uint16_t(m_motionInBuffer | m_machine.GaugeFlags(queued)));
        // The number of the last command taken from the buffer, which tells the PC how far the
        // stream has run.
        Put16(data, m_refNum);
        data.push_back(uint8_t(m_flags | m_machine.StatusFlags(inputs, queued)));
        data.push_back(uint8_t(inputs));
        data.push_back(uint8_t(inputs >> 8));
        data.push_back(uint8_t(inputs >> 16));
        if (m_parReply) {
            type = 23;
            // Parameters take the place of the positions: six of them make 8 + 24 = 32 bytes of
            // data.
            for (int i = 0; i < m_parCount; ++i)
                Put32(data, uint32_t(m_parValues[i]));
        } else {
            for (int i = 0; i < std::clamp(m_cfg.axes, 0, 6); ++i)
                Put32(data, uint32_t(m_positions[i]));
        }
    }
    Frame f;
    // The number is used up even if the reply is then lost, so the PC sees a gap. The last two
    // header bytes acknowledge the newest frame and the seven before it.
    Header(f, uint16_t(data.size() + 2), ++m_txSn, uint8_t(m_hi), m_bits);
    f.push_back(uint8_t(data.size()));
    f.push_back(type);
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

void EmulatedModule::OnFrame(const uint8_t* f, size_t len, int64_t nowUs, std::vector<Frame>& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (len < 20 || f[12] != 0x15 || f[13] != 0xB3)
        return;
    if (m_mute)
        return;
    Mac src;
    memcpy(src.data(), f + 6, 6);
    const uint16_t length = Le16(f + 14);
    const uint16_t sn = Le16(f + 16);

    // For scan and end frames the length field holds a code instead of a size, so both are handled
    // before it is used as one.
    if (length == kRescom) {
        // A scan request resets the link; the answer is the identity.
        Reset(src);
        m_count.scans++;
        out.push_back(BuildIdentity());
        return;
    }
    if (length == kEndcom) {
        if (sn == 0)
            m_count.scanEnds++;
        else
            m_count.endComs++;
        m_connected = false;
        // Judged before m_update is cleared below; an incomplete or refused update leaves the
        // version as it was.
        if (m_update && UpdateComplete() && m_cfg.acceptUpdate)
            TakeUpdatedVersion();
        m_update = false;
        m_held.clear();
        return;
    }
    // Only the PC whose scan opened the link is heard.
    if (!m_connected || memcmp(src.data(), m_pc.data(), 6) != 0) {
        m_count.framesIgnored++;
        return;
    }
    // Drawn once for the frame and once for the reply. A frame lost here has changed nothing, so
    // its repeat is fresh; after a lost reply the records have already run, so the repeat counts
    // as a duplicate.
    auto lost = [this] { return m_loss > 0 && std::uniform_real_distribution<double>(0, 1)(m_lossRng) < m_loss; };
    if (lost())
        return;
    m_count.framesIn++;
    // The smaller of the stated length and the bytes present, so padding is not read as records
    // and a short frame is not read past its end.
    size_t recLen = std::min<size_t>(length, len - 20);

    // The signed 16-bit difference survives the wrap of the counter: after 65535, frame 1 gives 2
    // and not -65534.
    int d = int16_t(uint16_t(sn - m_hi));
    bool fresh;
    if (d > 0) {
        // Bit 7 stands for the newest frame and bit 6 for the one before it, down to bit 0. Frame
        // 2 right after a reset turns 0xFF into 0x3F and then 0xBF, where the open bit 6 says that
        // frame 1 is missing.
        m_bits = d >= 8 ? 0 : uint8_t(m_bits >> d);
        m_bits |= 0x80;
        m_hi = sn;
        fresh = true;
    } else if (d > -8) {
        // A late frame fills its own bit: frame 1 after frame 2 has d = -1 and sets 0x40, which
        // makes 0xBF 0xFF again.
        uint8_t bit = uint8_t(1u << (7 + d));
        fresh = !(m_bits & bit);
        m_bits |= bit;
    } else {
        // Eight or more behind is outside the window and counts as already seen.
        fresh = false;
    }
    if (!fresh) {
        // A duplicate runs nothing but is still answered below, so a PC that missed the reply gets
        // its acknowledgement by repeating the frame.
        m_count.duplicates++;
    } else {
        if (sn != m_nextExec)
            m_count.outOfOrder++;
        // Kept as a copy until the gap before it closes: if 3 comes before 2, it waits here, and
        // the arrival of 2 runs both.
        m_held.emplace(sn, Frame(f + 20, f + 20 + recLen));
        // Execute in sequence order whatever came first.
        for (auto it = m_held.find(m_nextExec); it != m_held.end(); it = m_held.find(m_nextExec)) {
            // Cleared for each frame, so parameters are sent only if the last frame run asked for
            // them.
            m_parReply = false;
            Execute(it->second.data(), it->second.size());
            // Erased only after Execute, which reads the records straight from the held frame.
            m_held.erase(it);
            m_nextExec++;
        }
    }
    // A negative time means that no tick has come yet; the first frame then sets the clock.
    if (m_lastTick < 0)
        m_lastTick = nowUs;
    // Run before the reply is built, so outputs at the head of the buffer already show in this
    // answer.
    Consume();
    Frame reply = BuildReply();
    if (lost())
        return;
    out.push_back(std::move(reply));
    m_count.repliesOut++;
}

// A record is a code byte, a length byte and that many bytes of data. One that would run past the
// end stops the loop, while those before it have taken effect.
void EmulatedModule::Execute(const uint8_t* r, size_t len)
{
    size_t pos = 0;
    while (pos + 2 <= len) {
        uint8_t code = r[pos], n = r[pos + 1];
        if (pos + 2 + n > len)
            break;
        ExecuteRecord(code, r + pos + 2, n);
        pos += 2 + size_t(n);
    }
}

void EmulatedModule::ExecuteRecord(uint8_t code, const uint8_t* p, uint8_t n)
{
    if (m_cfg.record)
        m_executed.push_back(ExecutedRecord{code, std::string(reinterpret_cast<const char*>(p), n)});
    m_motion.OnReceived(code, p, n);
    switch (code) {
    case 1: // SetPosition
        if (n >= 5 && p[0] < 6) {
            const int32_t old = m_positions[p[0]];
            m_positions[p[0]] = int32_t(Le32(p + 1));
            m_machine.OnSetPosition(p[0], old, m_positions[p[0]]);
        }
        break;
    case 6: // FeedOverride
        m_machine.OnFeedOverride(p, n);
        break;
    case 11: // StopCondition
        m_machine.OnStopCondition(p, n);
        break;
    // Switches the bit on arrival, unlike code 24, which waits its turn in the buffer.
    case 17: // UBufOutput
        if (n >= 2)
            m_machine.OnOutputBit(p[0], p[1] != 0, m_lastTick);
        break;
    case 2: { // NextPosition
        if (n < 4)
            break;
        BufferedCommand c{};
        c.code = 2;
        c.cmdNum = Le16(p);
        // Two bytes of number, then two for each axis: n = 8 gives three axes, and more than six
        // are cut off.
        c.k = std::min((n - 2) / 2, 6);
        for (int i = 0; i < c.k; ++i)
            c.values[i] = int16_t(Le16(p + 2 + 2 * i));
        // Logged before the overflow check, so the log shows what was sent, including positions
        // the full buffer then drops.
        if (m_cfg.record)
            m_positionLog.emplace_back(c.cmdNum, std::vector<int16_t>(c.values, c.values + c.k));
        // Only positions count against the capacity; queued outputs do not.
        if (m_motionInBuffer >= m_cfg.bufferCapacity) {
            m_count.overflows++;
            break;
        }
        m_buffer.push_back(c);
        m_motionInBuffer++;
        break;
    }
    case 9:  // Outputs
    case 13: // Pwm
    case 24: { // OutputSync
        if (n < 4)
            break;
        BufferedCommand c{};
        c.code = code;
        c.cmdNum = Le16(p);
        // For code 24 the low byte is the bit number and the high byte its state, so 0x0105
        // switches bit 5 on.
        c.word = code == 24 ? uint16_t(p[2] | (p[3] << 8)) : Le16(p + 2);
        m_buffer.push_back(c);
        break;
    }
    case 10: // ClearBuffer
        m_buffer.clear();
        // This counter must follow the positions in m_buffer, so the two are cleared together.
        m_motionInBuffer = 0;
        m_machine.OnClearBuffer();
        break;
    case 14: // UpdateKey
        // A key starts an update or starts it over: image and block list are emptied so that
        // blocks of an earlier try do not count as covered.
        if (n >= 128) {
            m_key.assign(p, p + 128);
            m_update = true;
            m_blocks.clear();
            std::fill(m_image.begin(), m_image.end(), 0);
            m_lastBlock = 0;
        }
        break;
    case 15: { // UpdateData
        if (!m_update || n < 2)
            break;
        int addr = Le16(p);
        int l = n - 2;
        // A block has to lie wholly inside the image. One that does not is dropped and m_lastBlock
        // stays, so the reply goes on naming the last block stored.
        if (addr >= 0 && addr + l <= kImageSize) {
            memcpy(m_image.data() + addr, p + 2, size_t(l));
            m_blocks[addr] = l;
            m_lastBlock = uint16_t(addr);
        }
        break;
    }
    case 22: { // SetPar
        if (n < 2)
            break;
        uint16_t idx = Le16(p);
        for (int i = 0; 2 + 4 * i + 4 <= n && i < 6; ++i)
            m_params[uint16_t(idx + i)] = int32_t(Le32(p + 2 + 4 * i));
        break;
    }
    case 23: { // GetPar
        if (n < 3)
            break;
        uint16_t idx = Le16(p);
        m_parCount = std::min<int>(p[2], 6);
        // The values are copied now, so a later SetPar in the same frame does not change the
        // answer. An index never set reads as 0.
        for (int i = 0; i < m_parCount; ++i) {
            auto it = m_params.find(uint16_t(idx + i));
            m_parValues[i] = it == m_params.end() ? 0 : it->second;
        }
        m_parReply = true;
        break;
    }
    case 28: // Modbus
        if (m_modbusBank) {
            // Parameter 6 is the bus's data rate.
            auto rate = m_params.find(6);
            m_modbusReply = m_modbusBank->HandleBatch(p, n, rate == m_params.end() ? 0 : rate->second);
            // Bit 0x10 of the status stays set until the PC sends ModbusAck.
            m_flags |= 0x10;
        }
        break;
    case 29: // ModbusAck
        m_flags &= uint8_t(~0x10);
        break;
    default:
        break;
    }
}

// Takes commands strictly from the front. A position that may not run yet also holds back the
// outputs behind it, which keeps them in step with the path.
void EmulatedModule::Consume()
{
    while (!m_buffer.empty()) {
        BufferedCommand& c = m_buffer.front();
        if (c.code == 2) {
            // The controller stops by itself (emergency stop, a stop
            // condition, feed override 0).
            if (!m_machine.MayMove(m_machine.Inputs(m_inputs, m_positions, m_lastTick))) {
                // Credit is capped at one position while stopped, so the motion does not leap
                // ahead when it is released.
                m_consumeCredit = std::min(m_consumeCredit, 1.0);
                break;
            }
            // A rate of 0 needs no credit, and the buffer runs through at once.
            if (m_cfg.consumeRate > 0) {
                if (m_consumeCredit < 1.0)
                    break;
                m_consumeCredit -= 1.0;
            }
            IntegratePositions(m_positions, c.values, c.k);
            m_motion.OnExecuted(2, c.cmdNum, m_positions, 0, m_lastTick);
            m_motionInBuffer--;
            m_count.motionConsumed++;
        } else if (c.code == 9) {
            m_outputs = c.word;
            m_machine.OnOutputWord(c.word, m_lastTick);
        } else if (c.code == 13) {
            m_pwm = c.word;
        } else if (c.code == 24) {
            uint8_t bit = uint8_t(c.word & 0xFF);
            // A larger number would shift past the 32-bit word, so it switches nothing; the
            // command still counts as executed.
            if (bit < 32) {
                if (c.word >> 8)
                    m_outputBits |= 1u << bit;
                else
                    m_outputBits &= ~(1u << bit);
                m_machine.OnOutputBit(bit, (c.word >> 8) != 0, m_lastTick);
            }
        }
        if (c.code != 2)
            m_motion.OnExecuted(c.code, c.cmdNum, m_positions, c.word, m_lastTick);
        m_refNum = c.cmdNum;
        // Removed last, because c refers to the front element.
        m_buffer.pop_front();
    }
}

void EmulatedModule::Tick(int64_t nowUs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_lastTick < 0)
        m_lastTick = nowUs;
    if (m_cfg.consumeRate > 0) {
        // The controller runs the stream at the pace of its feed override.
        m_consumeCredit += double(nowUs - m_lastTick) * m_cfg.consumeRate * m_machine.FeedRate() / 1e6;
        // Credit does not pile up while the buffer is empty.
        if (m_buffer.empty() && m_consumeCredit > 1.0)
            m_consumeCredit = 1.0;
    }
    // The clock moves on before Consume, so what runs now carries the time of this tick.
    m_lastTick = nowUs;
    Consume();
}

bool EmulatedModule::UpdateComplete() const
{
    // The map yields the blocks by rising address, and one counts only if it starts where the
    // covered part ends: 0 and 128, each 128 long, cover 256, while a hole stops the count for
    // good.
    int covered = 0;
    for (auto& [a, l] : m_blocks)
        if (a == covered)
            covered += l;
    return covered >= kImageSize;
}

// The new firmware runs after the link closes: its version is the "Sw V..."
// text the image carries, else the configured one.
void EmulatedModule::TakeUpdatedVersion()
{
    static const std::string mark = "Sw V";
    auto it = std::search(m_image.begin(), m_image.end(), mark.begin(), mark.end());
    if (it != m_image.end()) {
        auto end = it + long(mark.size());
        while (end != m_image.end() && (std::isdigit(*end) || *end == '.'))
            ++end;
        // The mark needs at least one digit or dot behind it. Only its first occurrence in the
        // image is tried before the configured version is used.
        if (end - it > long(mark.size())) {
            m_cfg.software.assign(it, end);
            return;
        }
    }
    if (!m_cfg.updatedSoftware.empty())
        m_cfg.software = m_cfg.updatedSoftware;
}

void EmulatedModule::SetIdentity(const std::string& product, const std::string& hardware, const std::string& software)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cfg.product = product;
    m_cfg.hardware = hardware;
    m_cfg.software = software;
}

std::string EmulatedModule::Identity()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cfg.product + " / " + m_cfg.hardware + " / " + m_cfg.software;
}

std::string EmulatedModule::Software()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cfg.software;
}

void EmulatedModule::SetMute(bool mute)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mute = mute;
}
void EmulatedModule::SetInputs(uint32_t inputs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The replies carry the inputs in three bytes, hence 24 bits.
    m_inputs = inputs & 0xFFFFFF;
}
void EmulatedModule::SetCount(int channel, int32_t count)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (channel >= 0 && channel < 6)
        m_positions[channel] = count;
}
void EmulatedModule::SetModbusFlag(bool on)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_flags = on ? uint8_t(m_flags | 0x10) : uint8_t(m_flags & ~0x10);
}
void EmulatedModule::SetModbusBank(ModbusDeviceBank* bank)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_modbusBank = bank;
}
void EmulatedModule::SetConsumeRate(double perSecond)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cfg.consumeRate = perSecond;
}
void EmulatedModule::SetLoss(double probability)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // At 0 no random number is drawn at all.
    m_loss = probability;
}
void EmulatedModule::SetAcceptUpdate(bool accept)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cfg.acceptUpdate = accept;
}

std::vector<ExecutedRecord> EmulatedModule::Executed()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Returns a copy made under the lock, so the caller can go through it while frames keep
    // coming. It stays empty unless recording is on.
    return m_executed;
}

std::vector<uint16_t> EmulatedModule::OutputWords()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<uint16_t> words;
    // The word follows the two-byte command number. The list is in order of arrival, so it also
    // holds words still waiting in the buffer.
    for (const ExecutedRecord& r : m_executed)
        if (r.code == 9 && r.payload.size() >= 4)
            words.push_back(Le16(reinterpret_cast<const uint8_t*>(r.payload.data()) + 2));
    return words;
}

std::vector<EmulatedModule::DisplayRecord> EmulatedModule::DisplayRecords()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<DisplayRecord> records;
    // Two bytes are needed for the leading number; a record of just those gives an empty data
    // part.
    for (const ExecutedRecord& r : m_executed)
        if (r.code == 27 && r.payload.size() >= 2) {
            const auto* p = reinterpret_cast<const uint8_t*>(r.payload.data());
            records.push_back({Le16(p), std::vector<uint8_t>(p + 2, p + r.payload.size())});
        }
    return records;
}

ModuleConfig HandsetModule(int model)
{
    ModuleConfig c;
    c.product = model == 4 ? "NetZilmo4 Vostrem-Electronics" : "NetZilmo3 Vostrem-Electronics";
    c.hardware = "Hw V1.00";
    c.software = "Sw V1.35";
    return c;
}

ModuleConfig IoExtensionModule()
{
    ModuleConfig c;
    c.product = "NetFerrix1 Vostrem-Electronics";
    c.hardware = "Hw V1.00";
    c.software = "Sw V1.35";
    return c;
}

// Pins 1 to 29 map to bits 0 to 28 and pins 30 to 37 to bits 15 to 22, so pin 30 gives 0x8000.
// Other numbers add nothing.
uint32_t HandsetKeys(std::initializer_list<int> pins)
{
    uint32_t word = 0;
    for (int pin : pins) {
        if (pin >= 1 && pin <= 29)
            word |= 1u << (pin - 1);
        else if (pin >= 30 && pin <= 37)
            word |= 1u << (pin - 15);
    }
    return word;
}
std::vector<std::pair<uint16_t, std::vector<int16_t>>> EmulatedModule::Positions()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_positionLog;
}
ModuleCounters EmulatedModule::Counters()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_count;
}
bool EmulatedModule::IsConnected()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_connected;
}
uint16_t EmulatedModule::OutputWord()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outputs;
}
uint16_t EmulatedModule::PwmWord()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pwm;
}
uint16_t EmulatedModule::RefNum()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_refNum;
}
int EmulatedModule::BufferLevel()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_motionInBuffer;
}
int32_t EmulatedModule::Parameter(uint16_t index)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Looked up with find, so that asking for an unknown index does not create it.
    auto it = m_params.find(index);
    return it == m_params.end() ? 0 : it->second;
}
std::vector<uint8_t> EmulatedModule::Image()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_image;
}
std::vector<uint8_t> EmulatedModule::UpdateKey()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_key;
}
std::map<int, int> EmulatedModule::UpdateBlocks()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Start address to length, for the blocks stored since the last key.
    return m_blocks;
}
bool EmulatedModule::InUpdate()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_update;
}
size_t EmulatedModule::HeldFrames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Above zero while frames wait for an earlier one that has not arrived.
    return m_held.size();
}

} // namespace emu
