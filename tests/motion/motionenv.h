// Shared set-up of the machine-state tests: a temporary program home with
// the parameter files opened, nine axes in use, and machine parameters with
// travel limits and work offsets.
#pragma once
#include "config/coordinates.h"
#include "motion/backend.h"
#include "tests/common/machineenv.h"

namespace motiontest {

// Work offset k (1..6) of the machine parameters used by ResetMachine.
AxisVector WorkOffset(int k);

// Puts the global machine parameters, the axis assignment and the two
// global machine states back into a known condition: axes X..W in use with
// travel [-100 - 10 n, 500 + 10 n] (n the axis index), resolution 1000
// (tolerance 0.0005), safe Z 50, work offsets G54..G59 = WorkOffset(1..6),
// G92 zero, no transformation elements.
void ResetMachine();

using qvtest::Vec;

// A machine whose inputs and outputs the test sets.
class SignalMachine : public BackEnd {
public:
    bool inputs[64] = {};
    bool outputs[64] = {};
    AxisVector position;
    bool GetInput(int s) override { return s >= 0 && s < 64 && inputs[s]; }
    bool GetOutput(int s) override { return s >= 0 && s < 64 && outputs[s]; }
    void GetActualPosition(AxisVector& p) override { p = position; }
};

} // namespace motiontest
