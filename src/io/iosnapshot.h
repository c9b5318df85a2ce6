// A copy of the signal assignments of the I/O mapping (inputs and outputs
// with their pins, polarity, names, ranges and safety levels; not the
// module list), taken when an editor opens and put back when the editor is
// cancelled.  Plain values: it holds no pointer into the mapping.
//
// Threads: Take and Restore take the mapping's lock for their whole run.
#pragma once
#include "io/iopins.h"

#include <vector>

class IoMapping;

class IoSignalSnapshot {
public:
    // Copies every existing signal of the mapping.
    void Take(const IoMapping& io);
    // Makes the mapping's signal table what it was at Take: signals made
    // since are deleted, changed ones get their assignment back, pins are
    // allocated on their modules again.  Pins whose module has gone are
    // left unassigned.  False when a pin could not be assigned again.
    bool Restore(IoMapping& io) const;
    bool IsTaken() const { return m_taken; }

private:
    struct Input {
        Signal signal;
        IoPin pin;
        bool invert = false;
    };
    struct Output {
        Signal signal;
        std::vector<IoPin> pins;
        int safetyLevel = 0;
    };
    std::vector<Input> m_inputs;
    std::vector<Output> m_outputs;
    bool m_taken = false;
};
