// The machine around an emulated controller module, for the tests of the
// real machine: the switches that the axes run onto (home and limit
// switches, a probe that trips at a height) at configured positions of the
// motor channels, fixed inputs (emergency stop, door, safety loops, servo
// ready) set by the test, inputs that follow an output after a delay (a
// safety relay, a drive that reports ready), contacts stuck closed, and the
// controller's own reaction to them: it stops the axes while its
// emergency-stop input is pressed or a stop condition it was sent (command
// 11) fires, holds them at a feed override of 0 and runs them at the pace
// the feed override word sets (1024 = 100 %: one position per 5 ms).
//
// Positions: a channel's physical position is its controller count plus an
// offset; SetPosition records (command 1) change the count but not where the
// axis stands.  The switches are evaluated against the physical position.
//
// Status reported with every reply (the flags byte): bit 0 the axes move
// (motion queued and not held), bit 1 stopped by the emergency-stop input or
// an emergency-class condition, bit 3 stopped by a stop-class condition.  A
// stop is kept (latched) until the buffer is cleared (command 10), also when
// its input goes away; while a condition fires or a stop is kept, no motion
// record is executed.  The buffer gauge has bit 15 set while motion is held
// at feed override 0.
//
// Threads: configuration and observation from the test's thread, the hooks
// from the emulated module under its lock; the object has a lock of its own
// (taken after the module's).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace emu {

class MachineSwitches {
public:
    // --- configuration ---------------------------------------------------------
    // Input bit `bit` reads 1 while the physical position of `channel` is at
    // or below `position` (activeBelow) or at or above it (counts).
    void AddSwitch(int channel, int bit, int32_t position, bool activeBelow);
    void ClearSwitches();
    // Physical position = count + offset.
    void SetPhysicalOffset(int channel, int32_t offset);
    // Input bit `bit` reads 1 `delayUs` after output bit `outBit` went on and
    // 0 as soon as it goes off.
    void AddFollower(int bit, int outBit, int64_t delayUs);
    // A contact stuck closed: input bit `bit` reads 1 whatever else happens.
    void SetStuck(int bit, bool stuck);
    // The controller's emergency-stop input: bit `bit`, pressed when the bit
    // reads 0 (a normally closed contact) with `pressedLow`, else when 1.
    // bit < 0: none (the default).
    void SetEstopInput(int bit, bool pressedLow);

    // --- hooks of the module (under its lock) -------------------------------------
    // The input word reported: the test's word with the switch, follower and
    // stuck bits set.
    uint32_t Inputs(uint32_t base, const int32_t counts[6], int64_t nowUs);
    void OnStopCondition(const uint8_t* payload, int length);
    void OnClearBuffer();
    void OnFeedOverride(const uint8_t* payload, int length);
    void OnOutputWord(uint16_t word, int64_t nowUs);
    void OnOutputBit(int bit, bool on, int64_t nowUs);
    void OnSetPosition(int channel, int32_t oldCount, int32_t newCount);
    // Whether the next motion record may be executed with these inputs;
    // records (latches) a stop that fires.
    bool MayMove(uint32_t inputs);
    uint8_t StatusFlags(uint32_t inputs, bool motionQueued);
    uint16_t GaugeFlags(bool motionQueued);

    // --- observations ------------------------------------------------------------
    int32_t PhysicalPosition(int channel);
    // The controller's count of a channel as last seen.
    int32_t Count(int channel);
    // Stops the controller made (a condition or the emergency stop firing
    // while it was free to move).
    int StopCount();
    uint32_t OutputBits();
    bool IsHeld();
    // The pace of the motion stream the feed override word sets: its word
    // / 1024, limited to 0..1 (1 before any word arrived).
    double FeedRate();

private:
    struct Switch {
        int channel;
        int bit;
        int32_t position;
        bool below;
    };
    struct Follower {
        int bit;
        int outBit;
        int64_t delayUs;
        int64_t onSince; // -1 while the output is off
    };
    uint8_t LiveStop(uint32_t inputs) const;
    void UpdateFollowers(uint32_t before, int64_t nowUs);

    std::mutex m_mutex;
    std::vector<Switch> m_switches;
    std::vector<Follower> m_followers;
    int32_t m_offset[6] = {};
    int32_t m_counts[6] = {};
    uint32_t m_stuck = 0;
    int m_estopBit = -1;
    bool m_estopLow = true;
    uint32_t m_select = 0, m_state = 0, m_estopSelect = 0;
    uint8_t m_latched = 0;
    bool m_feedHold = false;
    double m_feedRate = 1.0;
    uint32_t m_outputs = 0;
    int m_stops = 0;
};

} // namespace emu
