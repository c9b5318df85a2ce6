// The lubrication service of the real machine's I/O cycle: a pulse of the
// lubrication output that lasts a given time in I/O cycles (25 a second,
// at least two), and the distance travelled since it was last taken, which
// decides when the next pulse is due.  One part of the I/O cycle; the
// owner switches the output and reads the positions.
//
// Units: seconds, machine units.  Threads: the machine's worker runs the
// cycles and reports the positions; TakeTravel may be called from any
// thread (the travelled distance is atomic).
#pragma once
#include <atomic>

#include "config/coordinates.h"

class Lubrication {
public:
    static constexpr int CyclesPerSecond = 25;

    enum class Switch { None, On, Off };

    // A pulse of `seconds` from the next cycle on (a running one restarts).
    void Start(double seconds);
    // One I/O cycle: the switch of the output that falls into it.
    Switch Cycle();
    // Cycles of the running pulse still to come (0: none).
    int GetCount() const { return m_count; }

    // The machine is now at `pos`: returns the move since the last report
    // and adds its length to the travelled distance.
    AxisVector Travel(const AxisVector& pos);
    // A reset position of one axis (homing): no travel is counted for it.
    void SetAxisPosition(int axis, double position) { m_last[axis] = position; }
    // The distance travelled since the last call; starts again from 0.
    double TakeTravel() { return m_travel.exchange(0.0); }

private:
    int m_pulse = 1;
    int m_count = 0;
    AxisVector m_last;
    std::atomic<double> m_travel{0};
};
