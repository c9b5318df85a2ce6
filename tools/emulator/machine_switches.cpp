/*
 * Builds the input word from switch positions, output followers and stuck contacts, and judges
 * input words against the emergency stop and the last stop condition to tell whether motion may
 * run. The hooks change the state this rests on: outputs, offsets, feed hold and the latched stop.
 * Public methods lock m_mutex before touching that state; it is not recursive, so LiveStop and
 * UpdateFollowers rely on their caller holding it.
 */
#include "machine_switches.h"

#include <algorithm>

namespace emu {

namespace {
uint32_t Le24(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }
constexpr uint8_t kStatusEstop = 0x2;
constexpr uint8_t kStatusStop = 0x8;
} // namespace

void MachineSwitches::AddSwitch(int channel, int bit, int32_t position, bool activeBelow)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (channel >= 0 && channel < 6 && bit >= 0 && bit < 24)
        m_switches.push_back(Switch{channel, bit, position, activeBelow});
}

void MachineSwitches::ClearSwitches()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_switches.clear();
}

void MachineSwitches::SetPhysicalOffset(int channel, int32_t offset)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (channel >= 0 && channel < 6)
        m_offset[channel] = offset;
}

void MachineSwitches::AddFollower(int bit, int outBit, int64_t delayUs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An output that is already on counts as on since time 0, not since this call; -1 waits for
    // UpdateFollowers to see it rise.
    if (bit >= 0 && bit < 24 && outBit >= 0 && outBit < 32)
        m_followers.push_back(Follower{bit, outBit, delayUs, (m_outputs >> outBit) & 1 ? 0 : -1});
}

void MachineSwitches::SetStuck(int bit, bool stuck)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (bit < 0 || bit >= 24)
        return;
    if (stuck)
        m_stuck |= 1u << bit;
    else
        m_stuck &= ~(1u << bit);
}

void MachineSwitches::SetEstopInput(int bit, bool pressedLow)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_estopBit = bit;
    m_estopLow = pressedLow;
}

uint32_t MachineSwitches::Inputs(uint32_t base, const int32_t counts[6], int64_t nowUs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Kept for Count and PhysicalPosition, which report the counts of the latest Inputs call.
    for (int c = 0; c < 6; ++c)
        m_counts[c] = counts[c];
    uint32_t word = base | m_stuck;
    for (const Switch& s : m_switches) {
        const int64_t p = int64_t(counts[s.channel]) + m_offset[s.channel];
        if (s.below ? p <= s.position : p >= s.position)
            word |= 1u << s.bit;
    }
    for (const Follower& f : m_followers)
        if (f.onSince >= 0 && nowUs - f.onSince >= f.delayUs)
            word |= 1u << f.bit;
    return word & 0xFFFFFF;
}

uint8_t MachineSwitches::LiveStop(uint32_t inputs) const
{
    uint8_t s = 0;
    if (m_estopBit >= 0) {
        const bool high = (inputs >> m_estopBit) & 1;
        // With m_estopLow set, a bit reading 0 gives false != true, which means pressed.
        if (high != m_estopLow)
            s |= kStatusEstop;
    }
    // A bit of match is 1 where the input equals m_state: with m_select and m_state both 0x4, an
    // input word of 0x4 stops and 0x0 does not.
    const uint32_t match = ~(inputs ^ m_state) & 0xFFFFFF;
    if (m_estopSelect & match)
        s |= kStatusEstop;
    if (m_select & match)
        s |= kStatusStop;
    return s;
}

void MachineSwitches::OnStopCondition(const uint8_t* p, int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (n >= 9) {
        // Both classes share this one state word. A payload under 6 bytes leaves the previous
        // condition in force.
        m_select = Le24(p);
        m_state = Le24(p + 3);
        m_estopSelect = Le24(p + 6);
    } else if (n >= 6) {
        m_select = Le24(p); // the short form knows no emergency class
        m_state = Le24(p + 3);
        m_estopSelect = 0;
    }
}

void MachineSwitches::OnClearBuffer()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // If a condition still fires, the next MayMove latches it again and counts another stop.
    m_latched = 0;
}

void MachineSwitches::OnFeedOverride(const uint8_t* p, int n)
{
    if (n < 2)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    // Signed, so words from 0x8000 up are negative and hold the motion as 0 does. 512 gives a rate
    // of 0.5; 2048 is limited to 1.0.
    const int word = int16_t(uint16_t(p[0] | (p[1] << 8)));
    m_feedHold = word <= 0;
    m_feedRate = std::clamp(word / 1024.0, 0.0, 1.0);
}

void MachineSwitches::UpdateFollowers(uint32_t before, int64_t nowUs)
{
    for (Follower& f : m_followers) {
        // Only a rising edge starts the delay; writing an output that is already on keeps its
        // onSince.
        const bool was = (before >> f.outBit) & 1, is = (m_outputs >> f.outBit) & 1;
        if (is && !was)
            f.onSince = nowUs;
        else if (!is)
            f.onSince = -1;
    }
}

void MachineSwitches::OnOutputWord(uint16_t word, int64_t nowUs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t before = m_outputs;
    // The word replaces outputs 0 to 15; bits 16 to 31, which OnOutputBit can set, stay as they
    // are.
    m_outputs = (m_outputs & ~0xFFFFu) | word;
    UpdateFollowers(before, nowUs);
}

void MachineSwitches::OnOutputBit(int bit, bool on, int64_t nowUs)
{
    if (bit < 0 || bit >= 32)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint32_t before = m_outputs;
    if (on)
        m_outputs |= 1u << bit;
    else
        m_outputs &= ~(1u << bit);
    UpdateFollowers(before, nowUs);
}

// Shifts the offset against the count so that their sum stays: going from count 1000 with offset 0
// to count 0 makes the offset 1000.
void MachineSwitches::OnSetPosition(int channel, int32_t oldCount, int32_t newCount)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (channel >= 0 && channel < 6)
        m_offset[channel] += oldCount - newCount;
}

bool MachineSwitches::MayMove(uint32_t inputs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const uint8_t live = LiveStop(inputs);
    // Counted only on the change from free to stopped; a further condition while latched adds its
    // bit but no count.
    if (live && !m_latched)
        ++m_stops;
    m_latched |= live;
    return !m_latched && !m_feedHold;
}

uint8_t MachineSwitches::StatusFlags(uint32_t inputs, bool motionQueued)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Reports a live stop without latching it; MayMove does the latching.
    const uint8_t stop = uint8_t(LiveStop(inputs) | m_latched);
    uint8_t flags = stop;
    if (motionQueued && !stop && !m_feedHold)
        flags |= 0x1;
    return flags;
}

uint16_t MachineSwitches::GaugeFlags(bool motionQueued)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return motionQueued && m_feedHold ? 0x8000 : 0;
}

int32_t MachineSwitches::PhysicalPosition(int channel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return channel >= 0 && channel < 6 ? m_counts[channel] + m_offset[channel] : 0;
}

int32_t MachineSwitches::Count(int channel)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return channel >= 0 && channel < 6 ? m_counts[channel] : 0;
}

int MachineSwitches::StopCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stops;
}

uint32_t MachineSwitches::OutputBits()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outputs;
}

double MachineSwitches::FeedRate()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_feedRate;
}

bool MachineSwitches::IsHeld()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_feedHold;
}

} // namespace emu
