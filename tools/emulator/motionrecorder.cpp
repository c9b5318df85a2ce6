/*
 * Turns 16-bit position records into 32-bit counts and logs the motion stream. Unnumbered commands
 * are logged on receipt and numbered ones on execution, in one list. Each event also carries how
 * many positions had been received and executed before it, which places it between the positions.
 */
#include "motionrecorder.h"

namespace emu {

namespace {
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p)
{
    // Widened before the shift, since a top byte of 0x80 or more shifted as int would reach the
    // sign bit.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
} // namespace

void IntegratePositions(int32_t counts[6], const int16_t values[6], int k)
{
    for (int i = 0; i < k && i < 6; ++i) {
        // The difference modulo 65536, read as signed, is the short way round: from 65530 to the
        // value 5 it is 11, giving 65541; from 3 to 65534 it is -5, giving -2. A difference of
        // exactly 32768 goes down.
        const int16_t step = int16_t(uint16_t(uint16_t(values[i]) - uint16_t(uint32_t(counts[i]) & 0xFFFF)));
        counts[i] = int32_t(uint32_t(counts[i]) + uint32_t(int32_t(step)));
    }
}

void MotionRecorder::OnReceived(uint8_t code, const uint8_t* p, int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    MotionEvent e;
    e.code = code;
    e.received = m_received;
    e.executed = m_executed;
    switch (code) {
    case 2:
        ++m_received;
        return; // recorded when executed
    case 1: // SetPosition: channel, count
        // Payloads too short for their code leave no event.
        if (n < 5)
            return;
        e.value = p[0];
        e.value2 = Le32(p + 1);
        break;
    case 3: // Acceleration: fraction per 5 ms, filter word
        if (n < 4)
            return;
        e.value = Le16(p);
        e.value2 = Le16(p + 2);
        break;
    case 4:  // Velocity
    case 6:  // FeedOverride
    case 16: // SpindleOverride
        if (n < 2)
            return;
        e.value = Le16(p);
        break;
    case 10: // ClearBuffer
        break;
    default:
        return;
    }
    m_events.push_back(e);
}

void MotionRecorder::OnExecuted(uint8_t code, uint16_t cmdNum, const int32_t counts[6], uint32_t value,
                               int64_t nowUs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    MotionEvent e;
    e.code = code;
    e.cmdNum = cmdNum;
    e.timeUs = nowUs;
    e.received = m_received;
    e.executed = m_executed;
    if (code == 2) {
        for (int i = 0; i < 6; ++i)
            e.pos[i] = counts[i];
        // Counted after the snapshot above, so the first position carries executed = 0, and an
        // output change with executed = 5 fell after the fifth.
        ++m_executed;
    }
    e.value = value;
    m_events.push_back(e);
}

std::vector<MotionEvent> MotionRecorder::Events()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
}

std::vector<MotionEvent> MotionRecorder::Positions()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<MotionEvent> out;
    for (const MotionEvent& e : m_events)
        if (e.code == 2)
            out.push_back(e);
    return out;
}

void MotionRecorder::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
    m_received = m_executed = 0;
}

} // namespace emu
