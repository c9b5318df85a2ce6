#include "motion/joglimits.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <wx/intl.h>

#include "config/formatting.h"
#include "config/language.h"
#include "config/messages.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/frontend.h"
#include "motion/machinestate.h"
#include "motion/trajectorylimits.h"
#include "config/transformation.h"

namespace {

// Three quarters of a motor step of axis i.
double StepTolerance(int i)
{
    const double res = GetMachineParams().Axis[i].Resolution;
    return 0.75 / (res > 0 ? res : 1.0);
}

// One hour of travel at the highest MaxVelocity of the axes that `u` moves.
double OneHourOfTravel(const AxisVector& u)
{
    const MachineParams& mp = GetMachineParams();
    double far = 0;
    for (int i = 0; i < NumAxes; ++i)
        if (u[i] != 0)
            far = std::max(far, mp.Axis[i].MaxVelocity * 3600.0);
    return far;
}

// Within the soft limits, or beyond one only where the axis has not gone
// further out than at `from`: a machine that stands beyond a limit may jog
// back inside, and an axis beyond its limit does not hold the others.
bool NotFurtherOut(const MachineState& state, const AxisVector& from, const AxisVector& p)
{
    const double tol = PositionTolerance();
    for (int i = 0; i < NumAxes; ++i) {
        if (p[i] > state.GetAxisMax(i) + tol && p[i] > from[i] + tol)
            return false;
        if (p[i] < state.GetAxisMin(i) - tol && p[i] < from[i] - tol)
            return false;
    }
    return true;
}

// The target of a jog under a transformation that bends straight lines
// (non-uniform scaling or the surface map): searched along the workpiece
// line W + direction * t, t in 0..g.
AxisVector SearchDistortedTarget(const MachineState& state, const Transformation& T, const AxisVector& position,
                                 const AxisVector& W,
                                 const AxisVector& h, const AxisVector& direction, const AxisVector& u,
                                 bool continuous, bool snap, double g, double tol)
{
    if (continuous)
        g = std::max(g, OneHourOfTravel(u));
    else if (snap) {
        const double len = direction.Length();
        g = len > 0 ? (h - W).Length() / len : 0.0;
    }

    double result = g;
    if (state.GetJogZoneCheck()) {
        AxisVector lastTested = T.ToMachine(W);
        auto isGood = [&](double t) {
            lastTested = T.ToMachine(W + direction * t);
            return NotFurtherOut(state, position, lastTested) && !InProtectedZone(Point3(lastTested), false);
        };
        // Coarse search in whole units, then bisection down to the tolerance.
        double good = 0, t = 1;
        while (t < g) {
            if (!isGood(t))
                break;
            good = t;
            t += 1;
        }
        t = std::min(t, g);
        double d = t - good;
        while (d > tol) {
            d /= 2;
            if (isGood(good + d))
                good += d;
            else
                t -= d;
        }
        if (good + tol >= g || std::fabs(t - g) < tol)
            result = g;
        else
            result = good;
        if (result < tol) {
            for (int i = 0; i < NumAxes; ++i) {
                if (direction[i] > 0 && lastTested[i] > state.GetAxisMax(i))
                    ReportSoftLimit(state, i, direction[i]);
                else if (direction[i] < 0 && lastTested[i] < state.GetAxisMin(i))
                    ReportSoftLimit(state, i, direction[i]);
            }
        }
    }
    return T.ToMachine(W + direction * result);
}

} // namespace

AxisVector LimitJogMove(FrontEnd& stage, const AxisVector& position, const AxisVector& direction,
                        double step, double& speed, bool snap)
{
    const MachineState* state = stage.GetMachineState();
    if (!state)
        return position;
    const Transformation& T = *state->GetActiveTransformation();
    const MachineParams& mp = GetMachineParams();

    // 1. Where the jog starts, in workpiece coordinates.
    const bool continuous = step <= 0;
    const AxisVector W = T.ToWorkpiece(position);
    AxisVector h = W;

    // 2. Three quarters of a step on each moving axis.
    AxisVector tv = T.ToMachine(W + direction) - position;
    for (int i = 0; i < NumAxes; ++i)
        tv[i] *= StepTolerance(i);
    double tol = tv.Length();

    // 3. Snap to the step grid: the step ends on the next multiple of the
    //    step in the jog direction; a position within the tolerance of a
    //    multiple counts as on it.
    const double g = continuous ? 1.0 : step;
    if (snap && !continuous) {
        for (int i = 0; i < NumAxes; ++i) {
            if (direction[i] == 0)
                continue;
            double v = std::floor(h[i] / step + 0.5) * step;
            if ((v - h[i] > tol && direction[i] > 0) || (v - h[i] < -tol && direction[i] < 0))
                v -= direction[i] * step;
            h[i] = v;
        }
    }

    // 4. The unlimited target.
    h += direction * g;
    AxisVector target = T.ToMachine(h);
    const AxisVector u = target - position;

    // 5. Speed: at most what the moving axes allow along the move.
    double m = 0;
    for (int i = 0; i < NumAxes; ++i)
        if (u[i] != 0)
            m += mp.Axis[i].MaxVelocity;
    LimitVelocityByAxes(u, m);
    if (speed <= 0 || speed > m)
        speed = m;

    // 6. A bending transformation: search along the workpiece line.
    if (T.DistortsArcs())
        return SearchDistortedTarget(*state, T, position, W, h, direction, u, continuous, snap, g, tol);

    // 7. A linear transformation: up to the nearest limit along u.
    double f = DBL_MAX;
    int axis = -1;
    for (int i = 0; i < NumAxes; ++i) {
        if (u[i] == 0)
            continue;
        const double limit = u[i] > 0 ? state->GetAxisMax(i) : state->GetAxisMin(i);
        const double r = (limit - position[i]) / u[i];
        if (r < f) {
            f = r;
            axis = i;
        }
    }
    const double far = OneHourOfTravel(u);
    if (axis >= 0)
        tol = StepTolerance(axis);

    target = position;
    const bool check = state->GetJogZoneCheck();
    if (continuous) {
        if (!check)
            target += u * far;
        else if (axis < 0 || f >= tol)
            target += u * (axis < 0 ? 0.0 : f);
        else
            ReportSoftLimit(*state, axis, u[axis]);
    } else {
        if (!check)
            target += u;
        else if (axis < 0 || f >= tol)
            target += u * (axis < 0 ? 0.0 : std::min(f, 1.0));
        else
            ReportSoftLimit(*state, axis, u[axis]);
    }
    return target;
}

void ReportSoftLimit(const MachineState& state, int axis, double direction)
{
    const bool upper = direction > 0;
    double limit = upper ? state.GetAxisMax(axis) : state.GetAxisMin(axis);
    if (GetGeneralParams().DisplayInch)
        limit /= 25.4;
    const wxString side = upper ? TranslateAnyThread("upper(2)") : TranslateAnyThread("lower(2)");
    Print(wxString::Format(TranslateAnyThread("Position is at/behind %s soft limit of axis %s = %s"), side,
                           GetAxisConfig().AxisLetterOfChannel(axis), FormatFixed(limit, 3, false)));
}
