// Seeded faults on a stream of frames: loss, duplication, reordering and
// delay, so that the driver's repeat logic meets real loss.  The same seed
// gives the same decisions for the same sequence of frames.
#pragma once

#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace emu {

using Frame = std::vector<uint8_t>;

struct FaultPlan {
    double drop = 0;       // probability that a frame is lost
    double duplicate = 0;  // probability that a frame arrives twice
    double reorder = 0;    // probability that a frame is overtaken by the next one
    double delay = 0;      // probability that a frame is held back
    int delayMinUs = 500;
    int delayMaxUs = 3000;
    int reorderHoldUs = 3000; // a held frame leaves at the latest after this time

    bool Any() const { return drop > 0 || duplicate > 0 || reorder > 0 || delay > 0; }
};

struct FaultCounts {
    uint64_t passed = 0;
    uint64_t dropped = 0;
    uint64_t duplicated = 0;
    uint64_t reordered = 0;
    uint64_t delayed = 0;
};

class FaultyChannel {
public:
    FaultyChannel(const FaultPlan& plan, uint64_t seed);
    // A frame enters at `nowUs`; frames that leave now are appended to `ready`.
    void Push(const Frame& frame, int64_t nowUs, std::vector<Frame>& ready);
    // Frames whose time has come.
    void Poll(int64_t nowUs, std::vector<Frame>& ready);
    // Time of the next frame held back, INT64_MAX when none.
    int64_t NextRelease() const;
    const FaultCounts& Counts() const { return m_counts; }

private:
    bool Chance(double p);

    FaultPlan m_plan;
    std::mt19937_64 m_rng;
    std::multimap<int64_t, Frame> m_delayed;
    bool m_holding = false;
    Frame m_held;
    int64_t m_heldUntil = 0;
    FaultCounts m_counts;
};

} // namespace emu
