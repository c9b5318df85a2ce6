// The mist nozzles of the I/O cycle: with mist coolant (M7) on, the nozzle
// on the side the machine travels towards is switched on (outputs 20 east,
// 22 north, 21 west, 23 south), with a margin of 5 degrees before the
// choice changes, and kept while the machine stands.  One part of the I/O
// cycle; the owner switches the outputs.
//
// Angles in degrees, counter-clockwise from +X.  Threads: the machine's
// worker.
#pragma once
#include "config/coordinates.h"

class MistNozzles {
public:
    // The outputs to switch off, then on (0: none).
    struct Change {
        int off = 0;
        int on = 0;
    };

    // The nozzle layout of the general parameters' "MistNozzles" setting:
    // 1 turns the sectors by 90 degrees, 2 by 0, anything else by 45.
    void SetLayout(int mistNozzles) { m_offset = mistNozzles == 1 ? 90 : (mistNozzles == 2 ? 0 : 45); }
    // The last move `d` of the machine; `mist`: mist coolant on.
    Change Select(const AxisVector& d, bool mist);

    int GetOutput() const { return m_output; }
    double GetOffset() const { return m_offset; }

private:
    double m_angle = 0;
    double m_offset = 45;
    int m_output = 0;
};
