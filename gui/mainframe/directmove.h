// The path of a direct move of the main window (park position, work zero,
// camera offset, rotary targets, the lift after zeroing): the target
// restricted by the "Movements" choice and limited to the travel, the safe
// height it travels at, and the test of its three pieces (lift, travel,
// descent) against the keep-out area of the automatic tool changer.
//
// Machine coordinates in millimetres (degrees for rotary axes).  Plain
// functions on values; the travel limits come from the machine state.
#pragma once
#include "config/coordinates.h"

class MachineState;

// Entries of the "Movements" choice, in this order.
enum DirectMoveMode : int { MoveAllAxes = 0, MoveXYOnly = 1, MoveZNotDown = 2, MoveZOnly = 3 };

struct DirectMovePlan {
    AxisVector target; // where the move ends
    double safeZ = 0;  // travel height of Z
    double safeW = 0;  // travel height of the axis lifted like Z (wAxis >= 0)
    AxisVector up;     // the start lifted to the safe height
    AxisVector over;   // the target at the safe height
};

// cur: the machine position now; wAxis: the axis assigned to the letter W
// when it is lifted like Z, else -1.
DirectMovePlan PlanDirectMove(const AxisVector& cur, const AxisVector& target, int mode, int wAxis,
                              const MachineState& limits);
// The lift after zeroing: straight to `target`, travelling at its own Z.
DirectMovePlan PlanLiftMove(const AxisVector& cur, const AxisVector& target, int wAxis);
// True when one of the pieces crosses the keep-out area (X, Y, Z of the
// end points): the lift only when the start is not at the safe height, the
// descent only when the target is not.
bool PlanCrossesKeepOut(const AxisVector& cur, const DirectMovePlan& plan, int wAxis);
