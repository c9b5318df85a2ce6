// The emulated controller's motion side: a position record carries the low
// 16 bits of each channel's absolute count, which the controller continues
// into its 32-bit position the short way round; and a recording of the
// motion stream as the module executed it, so that tests can check the
// path, the velocities and where the numbered state changes (outputs, PWM)
// fell between the positions.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

namespace emu {

// Continues each of the k 32-bit counts with its 16-bit record value: the
// new count is the one nearest to the old whose low 16 bits are the value.
void IntegratePositions(int32_t counts[6], const int16_t values[6], int k);

struct MotionEvent {
    uint8_t code = 0;        // record code (2 position, 3 acceleration, 4 velocity, 9, 10, 13, 24, ...)
    uint16_t cmdNum = 0;     // numbered records (2, 9, 13, 24)
    int32_t pos[6] = {};     // position records: the counts after integration
    uint32_t value = 0;      // 4: raw velocity; 9: output word; 13: raw duty; 24: bit | state << 8;
                             // 3: fraction of vmax per 5 ms; 6/16: raw override; 1: channel
    uint32_t value2 = 0;     // 3: filter word; 1: count
    uint64_t received = 0;   // position records received before this event
    uint64_t executed = 0;   // position records executed before this event
    int64_t timeUs = -1;     // numbered records: the module's clock when executed (microseconds)
};

// Thread-safe: the module feeds it under its own lock, tests read copies.
class MotionRecorder {
public:
    // A record as the module receives it (velocity, acceleration and the
    // other unnumbered commands take effect here).
    void OnReceived(uint8_t code, const uint8_t* payload, int length);
    // A numbered record as the module executes it from its buffer; for a
    // position, `counts` are the counts after integration; `nowUs` is the
    // module's clock.
    void OnExecuted(uint8_t code, uint16_t cmdNum, const int32_t counts[6], uint32_t value, int64_t nowUs);

    std::vector<MotionEvent> Events();
    // The executed positions, in order.
    std::vector<MotionEvent> Positions();
    void Clear();

private:
    std::mutex m_mutex;
    std::vector<MotionEvent> m_events;
    uint64_t m_received = 0;
    uint64_t m_executed = 0;
};

} // namespace emu
