/*
 * Follows a program without moving anything: moves only update the end position, and commands
 * change the machine state directly. Each target passes through the transformation active at that
 * moment, so moves and commands must arrive in program order. Without a machine state, these calls
 * have no effect.
 */
#include "motion/fastforward.h"

#include "machine/generalparams.h"
#include "motion/machinestate.h"
#include "motion/trajectorylimits.h"
#include "config/transformation.h"

namespace {
constexpr int kKnifeCutter = 3;
constexpr int kAxisC = 5;
} // namespace

FastForward::FastForward(GCodeParser* parser) : knifeCutter(GetGeneralParams().MachineType == kKnifeCutter)
{
    (void)parser;
}

void FastForward::AddLine(const AxisVector& target, double feed, bool rapid, Condition* stop, bool keepC)
{
    (void)feed, (void)rapid, (void)stop, (void)keepC;
    if (machineState)
        endPosition = machineState->GetActiveTransformation()->ToMachine(target);
}

void FastForward::AddArc(const AxisVector& target, const Point3& centre, double feed, int plane,
                         bool clockwise)
{
    (void)feed;
    if (!machineState)
        return;
    const AxisVector before = endPosition;
    endPosition = machineState->GetActiveTransformation()->ToMachine(target);
    if (!knifeCutter)
        return;
    // The knife stands tangential to the arc at its end.
    const int a = (plane + 1) % 3;
    // The two axes follow `plane` cyclically: plane 2 gives axes 0 and 1, plane 0 gives 1 and 2,
    // plane 1 gives 2 and 0.
    const int b = (plane + 2) % 3;
    const ArcAngles angles = CalcArcAngles(Point3(before[a], before[b], 0), Point3(centre[a], centre[b], 0),
                                           Point3(target[a], target[b], 0), clockwise);
    // The tangent is 90 degrees ahead of the radius in the direction of travel: an arc from 0 to
    // 90 ends at C 180, one from 90 to 0 at C -90.
    endPosition[kAxisC] = angles.endAngle > angles.startAngle ? angles.endAngle + 90.0 : angles.endAngle - 90.0;
}

void FastForward::SetArcStart(const AxisVector& start, bool clockwise)
{
    (void)clockwise;
    if (machineState)
        machineState->SetArcStart(Point3(start[0], start[1], start[2]));
}

void FastForward::AddCmd(const NcCommand& cmd)
{
    if (machineState)
        ExecuteStateChange(*machineState, cmd);
}
