// Direct move paths and their keep-out test.
#include "gui/mainframe/directmove.h"

#include "motion/machinestate.h"
#include "motion/trajectorylimits.h"

#include <algorithm>

namespace {
constexpr int Z = 2;

Point3 Xyz(const AxisVector& v) { return Point3(v[0], v[1], v[2]); }

// Needs target, safeZ and safeW already set in the plan. The start's other axes go into up and the
// target's into over, so X and Y change only between those two points.
void Lift(DirectMovePlan& p, const AxisVector& cur, int wAxis)
{
    p.up = cur;
    p.over = p.target;
    p.up[Z] = p.over[Z] = p.safeZ;
    if (wAxis >= 0)
        p.up[wAxis] = p.over[wAxis] = p.safeW;
}
} // namespace

DirectMovePlan PlanDirectMove(const AxisVector& cur, const AxisVector& target, int mode, int wAxis,
                              const MachineState& limits)
{
    DirectMovePlan p;
    AxisVector t = target;
    switch (mode) {
    // The loop starts at Z and runs to the last axis, so the rotary axes are held along with the
    // height.
    case MoveXYOnly:
        for (int i = Z; i < NumAxes; ++i)
            t[i] = cur[i];
        break;
    case MoveZNotDown:
        if (t[Z] < cur[Z])
            t[Z] = cur[Z];
        if (wAxis >= 0 && t[wAxis] < cur[wAxis])
            t[wAxis] = cur[wAxis];
        break;
    case MoveZOnly:
        t = cur;
        t[Z] = target[Z];
        if (wAxis >= 0)
            t[wAxis] = target[wAxis];
        break;
    default:
        break;
    }
    // The higher end sets the travel height: from Z -30 to -5 the move lifts first, from -5 to -30
    // it descends last.
    p.safeZ = std::max(cur[Z], t[Z]);
    if (wAxis >= 0)
        p.safeW = std::max(cur[wAxis], t[wAxis]);
    for (int i = 0; i < NumAxes; ++i)
        limits.ClampToAxisLimits(i, t[i]);
    // The safe height gets the same limits as the target, so a target that is the higher end still
    // equals it and PlanCrossesKeepOut tests no descent.
    limits.ClampToAxisLimits(Z, p.safeZ);
    if (wAxis >= 0)
        limits.ClampToAxisLimits(wAxis, p.safeW);
    p.target = t;
    Lift(p, cur, wAxis);
    return p;
}

DirectMovePlan PlanLiftMove(const AxisVector& cur, const AxisVector& target, int wAxis)
{
    DirectMovePlan p;
    p.target = target;
    // With the target's own height as travel height, over equals target and no descent remains.
    p.safeZ = target[Z];
    if (wAxis >= 0)
        p.safeW = target[wAxis];
    Lift(p, cur, wAxis);
    return p;
}

bool PlanCrossesKeepOut(const AxisVector& cur, const DirectMovePlan& p, int wAxis)
{
    const bool lift = cur[Z] != p.safeZ || (wAxis >= 0 && cur[wAxis] != p.safeW);
    const bool lower = p.target[Z] != p.safeZ || (wAxis >= 0 && p.target[wAxis] != p.safeW);
    if (lift && LineCrossesProtectedZone(Xyz(cur), Xyz(p.up)))
        return true;
    if (LineCrossesProtectedZone(Xyz(p.up), Xyz(p.over)))
        return true;
    return lower && LineCrossesProtectedZone(Xyz(p.over), Xyz(p.target));
}
