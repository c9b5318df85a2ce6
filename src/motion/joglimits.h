// Limits of manual moves: before a jog moves the machine, LimitJogMove turns
// the operator's request (axes and directions, a step or continuous motion,
// a speed, snapping to the step grid) into a target and a speed that respect
// the soft limits and the tool changer's keep-out area, and ReportSoftLimit
// tells the operator which limit stopped the jog.  Both machines call them on
// their worker threads at the start of every jog.
#pragma once
#include "config/coordinates.h"

class FrontEnd;
class MachineState;

// stage: the stage whose machine state supplies the active transformation,
//   the keep-out check flag (jogZoneCheck) and the axis limits;
// position: the machine position now (machine coordinates);
// direction: +1 or -1 on each jogged axis, 0 elsewhere (workpiece directions);
// step: the jog step, 0 or less for continuous jogging;
// speed: the requested speed, lowered where needed (0 or less: the highest);
// snap: end the step on the step grid.
// Returns the target in machine coordinates; the position itself when the
// jog cannot move at all (the limit is then reported in the message list).
// Raises no error.
AxisVector LimitJogMove(FrontEnd& stage, const AxisVector& position, const AxisVector& direction,
                        double step, double& speed, bool snap);

// "Position is at/behind %s soft limit of axis %s = %s" in the message list:
// upper when direction > 0, else lower, with the limit of the state.
void ReportSoftLimit(const MachineState& state, int axis, double direction);
