/*
 * Shifts programmed lines and XY arcs sideways by the tool radius, running one move behind its
 * input. AddLine and AddArc describe the new move in the next* fields; ProcessNext then settles
 * where the held move in the cur* fields ends, Emit sends it to nextStage, and Advance makes the
 * new move the held one. The state field steers this: 0 no move held, 1 lead-in held, 2 running, 3
 * switched off and waiting for the lead-out. SetMode must splice the stage in first; after Detach,
 * moves and commands pass to formerStage. Errors leave through Fail, which throws.
 */
#include "interp/radiuscomp.h"

#include <algorithm>
#include <cmath>

#include "config/errors.h"
#include "interp/gcodeparser.h"
#include "motion/machinestate.h"
#include "motion/trajectorylimits.h"
#include "config/transformation.h"

namespace {

Point3 Xy(const AxisVector& v) { return Point3(v[0], v[1], 0); }

double Dot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y; }

// Unit XY direction from a to b; false when there is no XY motion.
bool UnitXy(const AxisVector& a, const AxisVector& b, Point3& d)
{
    double dx = b[0] - a[0], dy = b[1] - a[1];
    double len = std::sqrt(dx * dx + dy * dy);
    // Too short to divide by; d stays as it was, and the caller has to supply a direction.
    if (len <= kGeomEpsilon)
        return false;
    d = Point3(dx / len, dy / len, 0);
    return true;
}

} // namespace

RadiusComp::RadiusComp() = default;

RadiusComp::~RadiusComp()
{
    // The interpreter deletes its stage only when compensation is off; should
    // it still be spliced in, its slot gets the stage behind it back.
    if (mode != MODE_OFF && targetSlot && *targetSlot == this)
        *targetSlot = nextStage;
}

// The throw ends the caller even when there is no parser or RaiseError returns. Callers rely on
// this: after a failed intersection they would otherwise go on with an unset point.
void RadiusComp::Fail(int code)
{
    if (parser)
        parser->RaiseError(code);
    throw Error_t(code);
}

void RadiusComp::SetMode(GCodeParser* interp, int newMode, FrontEnd** slot, double r, bool abort)
{
    // The negated comparison also turns a NaN radius into MODE_OFF.
    if (!slot || !*slot || !(r >= kGeomEpsilon))
        newMode = MODE_OFF;  // nothing to stand in front of, or no radius
    if (interp) {
        SetMachineState(interp->GetTargetState());
        parser = interp;
        if (interp->GetMachineState())
            curEnd = interp->GetMachineState()->GetPosition();
    }
    MachineState* own = interp ? interp->GetMachineState() : nullptr;
    if (newMode == MODE_OFF) {
        if (mode == MODE_OFF && !abort)
            return;  // nothing to end
        // In state 2 the stage stays spliced in after the flags are cleared; state 3 makes
        // ProcessNext lead out with the next move and then detach.
        if (abort || state == 2) {
            if (own) {
                own->ClearModalFlag(4);
                own->ClearModalFlag(5);
            }
            if (abort) {
                // They belong behind the move that is dropped; what switches
                // something off still has to reach the machine, nothing that
                // switches something on may.
                for (const HeldCommand& h : heldCommands)
                    if (SwitchesOff(h.command))
                        switchOffs.push_back(h);
                // Must be empty before Detach, whose FlushCommands would otherwise send the
                // dropped commands on.
                heldCommands.clear();
                Detach();
                return;
            }
            state = 3;
            return;
        }
        // Switching off in state 0 or 1 comes before a compensated path exists, so there is
        // nothing to lead out of.
        Fail(ERR_RC_TERMINATED);
    }
    if (own)
        own->SetModalFlag(newMode == MODE_LEFT ? 4 : 5, true);
    if (mode != MODE_OFF)
        Fail(ERR_RC_MUST_BE_OFF);
    tolerance = PositionTolerance();
    radius = r;
    // The angle in degrees at which r * (1 - cos(angle)) reaches the tolerance; smaller corners
    // count as tangent. With r = 5 and a tolerance of 0.01 it is acos(0.998), about 3.6 degrees. A
    // radius within the tolerance would push the acos argument to 0 or below, hence the fixed 90.
    cornerLimit = r <= tolerance ? 90.0 : std::acos(1.0 - tolerance / r) * 57.29577951308232;
    mode = newMode;
    state = 0;
    // Read the old stage out of the slot before this stage takes its place; Detach and the
    // destructor put it back through targetSlot.
    nextStage = *slot;
    formerStage = nextStage;
    targetSlot = slot;
    *slot = this;
    heldCommands.clear();
    nextStage->BeginCompensation();
    curLine = line.load();
}

bool RadiusComp::SwitchesOff(const NcCommand& command)
{
    return (command.code == 'M' && (command.number == 5 || command.number == 9)) ||
           (command.code == 'O' && !command.flag);
}

std::vector<RadiusComp::HeldCommand> RadiusComp::TakeSwitchOffs()
{
    std::vector<HeldCommand> taken;
    taken.swap(switchOffs);
    return taken;
}

void RadiusComp::Detach()
{
    if (mode == MODE_OFF || !targetSlot || !nextStage)
        return;
    // Flush while nextStage is still set, since FlushCommands does nothing without it, and before
    // the stage behind is told that compensation ends.
    FlushCommands();
    nextStage->EndCompensation();
    *targetSlot = nextStage;
    formerStage = nextStage;
    mode = MODE_OFF;
    radius = 0;
    nextStage = nullptr;
}

int RadiusComp::GetLevel() const
{
    // Still answers after Detach, when nextStage is null; 0 if the stage was never spliced in.
    const FrontEnd* behind = nextStage ? nextStage : formerStage;
    return behind ? behind->GetLevel() : 0;
}

void RadiusComp::AddCmd(const NcCommand& command)
{
    if (!nextStage) {
        if (formerStage)
            formerStage->AddCmd(command);
        return;
    }
    if (state == 0) {
        nextStage->AddCmd(command);
        return;
    }
    // A move is held: the command must reach the machine after it.
    heldCommands.push_back(HeldCommand{command, line.load()});
}

void RadiusComp::FlushCommands()
{
    if (heldCommands.empty() || !nextStage)
        return;
    // Swap out first: a stage may call back into this one.
    std::vector<HeldCommand> pending;
    pending.swap(heldCommands);
    for (const HeldCommand& h : pending) {
        // Each command goes out under the line it was given on, not that of the move just emitted.
        nextStage->SetLine(h.line);
        nextStage->AddCmd(h.command);
    }
    pending.clear();
    if (heldCommands.empty())
        heldCommands.swap(pending);  // keeps the capacity
}

void RadiusComp::AddLine(const AxisVector& target, double feed, bool rapid, Condition* condition, bool keepC)
{
    if (!nextStage) {
        if (formerStage)
            formerStage->AddLine(target, feed, rapid, condition, keepC);
        return;
    }
    // A move without XY travel, such as a pure Z move, takes over the held move's end direction.
    // The corner angle is then 0 and the joint is treated as tangent.
    if (!UnitXy(curEnd, target, nextStartDir))
        nextStartDir = curEndDir;
    nextEndDir = nextStartDir;
    nextIsArc = false;
    nextRapid = rapid;
    nextKeepC = keepC;
    // Emit passes no condition on, so a line with one is rejected instead of losing it.
    if (condition)
        Fail(ERR_UNTIL_IN_G41);
    // The stage behind gets the programmed contour at once, while the compensated move follows
    // when its end is known.
    nextStage->AddProgrammedLine(target);
    ProcessNext(target, feed);
}

void RadiusComp::AddArc(const AxisVector& target, const Point3& centre, double feed, int plane, bool clockwise)
{
    if (!nextStage) {
        if (formerStage)
            formerStage->AddArc(target, centre, feed, plane, clockwise);
        return;
    }
    if (plane != 2)
        Fail(ERR_RC_NOT_XY);
    nextCentre = centre;
    ArcAngles a = CalcArcAngles(Xy(curEnd), centre, Xy(target), clockwise);
    nextArcRadius = a.radius;
    nextStartDir = a.startTangent;
    nextEndDir = a.endTangent;
    // Clockwise sweeps are kept negative; CheckArcSweep recognises a reversed arc by this sign.
    nextSweep = clockwise ? -a.sweep : a.sweep;
    nextIsArc = true;
    nextRapid = false;
    nextClockwise = clockwise;
    nextKeepC = false;
    nextStage->AddProgrammedArc(target, centre, plane, clockwise);
    ProcessNext(target, feed);
}

void RadiusComp::ProcessNext(const AxisVector& target, double feed)
{
    nextEnd = target;
    nextFeed = feed;
    switch (state) {
    case 0:
        // No earlier move to finish: the new one just becomes the held move.
        state = 1;
        break;
    case 1:
        // The lead-in starts at the uncompensated position and ends beside the start of the second
        // move, offset square to that move's direction.
        OffsetPoint(nextStartDir, curEnd);
        if (nextIsArc) {
            nextArcRadius = AdjustArcRadius(nextClockwise, nextArcRadius);
            if (nextArcRadius < 0)
                Fail(ERR_RC_INTERSECTION);
        }
        // Shifting the end has taken it off the programmed circle, so a lead-in arc needs a new
        // centre.
        if (curIsArc)
            LeadArcCentre(curEnd, curEndDir, curStart, curClockwise, curIsArc, curCentre);
        Emit();
        FlushCommands();
        state = 2;
        break;
    case 2: {
        // Positive means a turn to the left. Going from +X to +Y gives +90, which is an inner
        // corner for MODE_LEFT and an outer one for MODE_RIGHT.
        cornerAngle = AngleDiff(nextStartDir, curEndDir);
        bool left = (mode == MODE_LEFT);
        bool outer = left ? cornerAngle < -cornerLimit : cornerAngle > cornerLimit;
        bool inner = left ? cornerAngle > cornerLimit : cornerAngle < -cornerLimit;
        if (outer)
            OuterCorner();
        else if (inner)
            InnerCorner();
        else
            TangentCorner();
        break;
    }
    case 3:
        // Lead-out: the held move ends offset by its own end direction, the
        // newest move runs from there to its programmed end.
        OffsetPoint(curEndDir, curEnd);
        Emit();
        FlushCommands();
        if (nextIsArc)
            LeadArcCentre(curEnd, nextStartDir, nextEnd, nextClockwise, nextIsArc, nextCentre);
        // The lead-out is sent in the same call, because no later move will come to push it out.
        // Its end is not offset, which brings the tool back to the programmed point.
        Advance();
        curLine = line.load();
        Emit();
        Detach();
        return;
    default:
        return;
    }
    Advance();
    curLine = line.load();
}

void RadiusComp::Advance()
{
    // After a settled corner curEnd is the offset point, so curStart is where the tool centre
    // really stands. The new curEnd remains the programmed point until its own corner is settled.
    curStart = curEnd;
    curEnd = nextEnd;
    curFeed = nextFeed;
    curEndDir = nextEndDir;
    curIsArc = nextIsArc;
    curArcRadius = nextArcRadius;
    curCentre = nextCentre;
    curClockwise = nextClockwise;
    curSweep = nextSweep;
    curRapid = nextRapid;
    curKeepC = nextKeepC;
}

void RadiusComp::TangentCorner()
{
    OffsetPoint(curEndDir, curEnd);
    if (nextIsArc) {
        nextArcRadius = AdjustArcRadius(nextClockwise, nextArcRadius);
        // Negative when the tool is larger than the arc it should run inside: a radius of 3 with a
        // tool radius of 5 gives -2.
        if (nextArcRadius < 0)
            Fail(ERR_RC_INTERSECTION);
    }
    Emit();
    FlushCommands();
}

void RadiusComp::OuterCorner()
{
    // Keep the programmed corner before curEnd is shifted; it is the centre of the connecting arc.
    AxisVector corner = curEnd;
    AxisVector q = curEnd;
    OffsetPoint(curEndDir, curEnd);
    Emit();
    // Held commands take effect between the held move and the connecting arc.
    FlushCommands();
    OffsetPoint(nextStartDir, q);
    curFeed = std::min(curFeed, nextFeed);
    // Example for MODE_LEFT with radius 5: along +X to (10, 0), then along -Y. The held move ends
    // at (10, 5), q is (15, 0), and a clockwise arc around (10, 0) joins them. Points closer than
    // the tolerance need no arc.
    if (VectorLength2D(q[0] - curEnd[0], q[1] - curEnd[1]) > tolerance) {
        nextStage->SetLine(curLine);
        nextStage->AddArc(q, Point3(corner[0], corner[1], corner[2]), curFeed, 2, cornerAngle < 0);
    }
    // Advance copies curEnd into curStart, so the next move starts where the connecting arc ended.
    curEnd = q;
    if (nextIsArc) {
        nextArcRadius = AdjustArcRadius(nextClockwise, nextArcRadius);
        if (nextArcRadius < 0)
            Fail(ERR_RC_INTERNAL);
    }
}

void RadiusComp::InnerCorner()
{
    Point3 corner = Xy(curEnd);
    // Goes in as a hint: the circle intersections return the crossing on the side of the
    // programmed corner.
    Point3 x = corner;
    if (curIsArc && nextIsArc) {
        nextArcRadius = AdjustArcRadius(nextClockwise, nextArcRadius);
        if (nextArcRadius < 0)
            Fail(ERR_RC_INTERSECTION);
        if (!IntersectCircles(curCentre, curArcRadius, nextCentre, nextArcRadius, x))
            Fail(ERR_RC_INTERSECTION);
        curEnd[0] = x.x;
        curEnd[1] = x.y;
        // Needs the new curEnd, from which it works out the end tangent and the remaining sweep.
        CheckArcSweep();
        UpdateStartTangent(nextArcRadius, nextClockwise, nextCentre, x, nextStartDir, nextSweep);
    } else if (curIsArc) {
        Point3 p = corner;
        OffsetPoint(nextStartDir, p);
        if (!IntersectLineCircle(p, nextStartDir, curCentre, curArcRadius, x))
            Fail(ERR_RC_INTERSECTION);
        curEnd[0] = x.x;
        curEnd[1] = x.y;
        CheckArcSweep();
    } else if (nextIsArc) {
        Point3 p = corner;
        OffsetPoint(curEndDir, p);
        nextArcRadius = AdjustArcRadius(nextClockwise, nextArcRadius);
        if (nextArcRadius < 0)
            Fail(ERR_RC_INTERSECTION);
        if (!IntersectLineCircle(p, curEndDir, nextCentre, nextArcRadius, x))
            Fail(ERR_RC_INTERSECTION);
        curEnd[0] = x.x;
        curEnd[1] = x.y;
        // A crossing behind the start would make the held line run backwards, meaning it is too
        // short for this corner.
        if (Dot(curEndDir, Xy(curEnd) - Xy(curStart)) < 0)
            Fail(ERR_RC_INTERSECTION);
        UpdateStartTangent(nextArcRadius, nextClockwise, nextCentre, x, nextStartDir, nextSweep);
    } else {
        Point3 q = corner;
        OffsetPoint(nextStartDir, q);
        double s = 0;
        // Example for MODE_LEFT with radius 5: a held line from (0, 5) along +X and a corner at
        // (10, 0) turning to +Y. q is (5, 0), s is 5 and both moves meet at (5, 5).
        if (IntersectLines(Xy(curStart), curEndDir, q, nextStartDir, x, s)) {
            if (s < 0)
                Fail(ERR_RC_INTERSECTION);
            curEnd[0] = x.x;
            curEnd[1] = x.y;
        } else {
            // Parallel offset paths never cross; opposite directions are a U-turn, equal ones
            // simply continue at q.
            if (Dot(curEndDir, nextStartDir) < 0)
                Fail(ERR_RC_UTURN);
            curEnd[0] = q.x;
            curEnd[1] = q.y;
        }
    }
    Emit();
    FlushCommands();
}

void RadiusComp::Emit()
{
    const MachineState* ts = machineState;
    if (ts) {
        const Transformation* t = ts->GetActiveTransformation();
        // Axis limits apply in machine coordinates, so the end point is transformed first. Just
        // the end point in X and Y is tested here, not the way to it.
        AxisVector m = t ? t->ToMachine(curEnd) : curEnd;
        for (int axis = 0; axis < 2; ++axis)
            if (m[axis] < ts->GetAxisMin(axis) - tolerance || m[axis] > ts->GetAxisMax(axis) + tolerance)
                Fail(ERR_RC_RANGE);
    }
    nextStage->SetLine(curLine);
    if (curIsArc) {
        curCentre.z = curEnd[2];
        Point3 s(curStart[0], curStart[1], curStart[2]);
        Point3 e(curEnd[0], curEnd[1], curEnd[2]);
        // Start, end and centre may each have been moved since the arc was programmed, so confirm
        // that they still fit one circle.
        if (!CheckRadiusOk(s, curCentre, e))
            Fail(ERR_RADIUS_DIFFERS);
        nextStage->AddArc(curEnd, curCentre, curFeed, 2, curClockwise);
    } else {
        nextStage->AddLine(curEnd, curFeed, curRapid, nullptr, curKeepC);
    }
}

// Shifts p by the radius along the normal of d, which must be a unit vector. With d = (1, 0) and
// radius 5, MODE_LEFT moves (0, 0) to (0, 5) and MODE_RIGHT to (0, -5).
void RadiusComp::OffsetPoint(const Point3& d, AxisVector& p) const
{
    if (mode == MODE_LEFT) {
        p[0] -= radius * d.y;
        p[1] += radius * d.x;
    } else {
        p[0] += radius * d.y;
        p[1] -= radius * d.x;
    }
}

void RadiusComp::OffsetPoint(const Point3& d, Point3& p) const
{
    if (mode == MODE_LEFT) {
        p.x -= radius * d.y;
        p.y += radius * d.x;
    } else {
        p.x += radius * d.y;
        p.y -= radius * d.x;
    }
}

// With a tool radius of 5 in MODE_LEFT, a counter-clockwise arc of 20 becomes 15 and a clockwise
// one 25. The result can be negative; callers must check for that.
double RadiusComp::AdjustArcRadius(bool clockwise, double R) const
{
    // The tool runs inside a counter-clockwise arc on the left.
    if (mode == MODE_LEFT)
        return clockwise ? R + radius : R - radius;
    return clockwise ? R - radius : R + radius;
}

// Direction of a minus direction of b in degrees, folded to the shorter way round: 170 against
// -170 gives 340, which becomes -20.
double RadiusComp::AngleDiff(const Point3& a, const Point3& b)
{
    double aa, ra, ab, rb;
    CartesianToPolar(a.x, a.y, &aa, &ra);
    CartesianToPolar(b.x, b.y, &ab, &rb);
    double d = aa - ab;
    if (d > 180)
        d -= 360;
    else if (d < -180)
        d += 360;
    return d;
}

bool RadiusComp::IntersectLines(const Point3& p, const Point3& d, const Point3& q, const Point3& e, Point3& x,
                                double& s)
{
    double det = d.x * e.y - d.y * e.x;
    // Nearly parallel; x and s are left unset.
    if (std::fabs(det) < kGeomEpsilon)
        return false;
    // With a unit d this is the distance from p to the crossing, negative when it lies behind p.
    s = ((q.x - p.x) * e.y - (q.y - p.y) * e.x) / det;
    x = Point3(p.x + s * d.x, p.y + s * d.y, 0);
    return true;
}

// The direction e must be a unit vector. p goes in as a hint and comes out as the crossing. For a
// circle of radius 5 around (0, 0) and the line y = 3 along +X, the foot f is (0, 3) and h is 4;
// the hint (10, 0) selects (4, 3).
bool RadiusComp::IntersectLineCircle(const Point3& q, const Point3& e, const Point3& c, double R, Point3& p) const
{
    Point3 n(-e.y, e.x, 0);
    double s = Dot(Point3(q.x - c.x, q.y - c.y, 0), n);
    Point3 f(c.x + s * n.x, c.y + s * n.y, 0);
    double gap = std::fabs(s) - R;
    if (gap > tolerance)
        return false;
    // A line that misses the circle by no more than the tolerance counts as touching at f; this
    // also keeps the root below from going negative.
    if (gap >= 0) {
        p = f;
        return true;
    }
    double h = std::sqrt(R * R - s * s);
    if (Dot(e, Point3(p.x - f.x, p.y - f.y, 0)) >= 0)
        p = Point3(f.x + h * e.x, f.y + h * e.y, 0);
    else
        p = Point3(f.x - h * e.x, f.y - h * e.y, 0);
    return true;
}

bool RadiusComp::IntersectCircles(const Point3& c1, double r1, const Point3& c2, double r2, Point3& p) const
{
    double dx = c2.x - c1.x, dy = c2.y - c1.y;
    double D = std::sqrt(dx * dx + dy * dy);
    if (D >= tolerance) {
        if (D > tolerance + r1 + r2 || std::fabs(r1 - r2) > tolerance + D)
            return false;
        // Distance from c1 along the line of centres to the common chord, with h half the chord.
        // Two radii of 5 with centres 6 apart give a = 3 and h = 4.
        double a = (D * D + r1 * r1 - r2 * r2) / (2 * D);
        Point3 u(dx / D, dy / D, 0);
        Point3 m(c1.x + a * u.x, c1.y + a * u.y, 0);
        // Slightly negative when the circles just miss each other within the tolerance; they then
        // count as touching.
        double hh = r1 * r1 - a * a;
        double h = hh < 0 ? 0 : std::sqrt(hh);
        Point3 n(-u.y, u.x, 0);
        if (Dot(n, Point3(p.x - c2.x, p.y - c2.y, 0)) >= 0)
            p = Point3(m.x + h * n.x, m.y + h * n.y, 0);
        else
            p = Point3(m.x - h * n.x, m.y - h * n.y, 0);
        return true;
    }
    if (std::fabs(r1 - r2) > tolerance)
        return false;
    // Practically the same circle, so there is no single crossing: the hint is moved radially onto
    // the mean circle. A hint at the centre has no direction and stays.
    Point3 m((c1.x + c2.x) / 2, (c1.y + c2.y) / 2, 0);
    double vx = p.x - m.x, vy = p.y - m.y;
    double len = std::sqrt(vx * vx + vy * vy);
    if (len > kGeomEpsilon) {
        double k = (r1 + r2) / 2 / len;
        p = Point3(m.x + vx * k, m.y + vy * k, 0);
    }
    return true;
}

void RadiusComp::UpdateTangent(double R, bool clockwise, const Point3& c, const Point3& p, Point3& dir,
                               double& sweep)
{
    double rr = clockwise ? -R : R;
    if (std::fabs(rr) <= kGeomEpsilon)
        return;
    // The tangent is the radius vector turned by 90 degrees, with the negative rr reversing it for
    // clockwise arcs. At (5, 0) on a counter-clockwise circle around the origin it is (0, 1).
    Point3 t((c.y - p.y) / rr, (p.x - c.x) / rr, 0);
    sweep += AngleDiff(t, dir);
    dir = t;
}

void RadiusComp::UpdateStartTangent(double R, bool clockwise, const Point3& c, const Point3& p, Point3& dir,
                                    double& sweep)
{
    // Moving the start forward along the arc shortens the sweep by the
    // angle that the start tangent turns.
    double turned = 0;
    UpdateTangent(R, clockwise, c, p, dir, turned);
    // If the start of a 90 degree counter-clockwise arc moves forward by 10 degrees, 80 remain.
    sweep -= turned;
}

void RadiusComp::LeadArcCentre(const AxisVector& p, const Point3& d, const AxisVector& q, bool& clockwise,
                               bool& isArc, Point3& centre) const
{
    Point3 v(0, 0, 0);
    OffsetPoint(d, v);
    Point3 w(p[0] - q[0], p[1] - q[1], 0);
    Point3 mid((p[0] + q[0]) / 2, (p[1] + q[1]) / 2, 0);
    Point3 x;
    double s = 0;
    // The new centre lies on the normal at p, which keeps the tangent d there, and on the
    // perpendicular bisector of p and q, which makes both equally far away. If these are parallel,
    // q lies straight along d and the move becomes a line.
    if (!IntersectLines(Xy(p), v, mid, Point3(-w.y, w.x, 0), x, s)) {
        isArc = false;
        return;
    }
    centre = Point3(x.x, x.y, centre.z);
    if (s < 0)
        clockwise = !clockwise;
}

void RadiusComp::CheckArcSweep()
{
    // An arc shrunk to a point has no tangent to update.
    if (curArcRadius <= 0)
        return;
    UpdateTangent(curArcRadius, curClockwise, curCentre, Xy(curEnd), curEndDir, curSweep);
    // A changed sign means the end has moved back past the start: a counter-clockwise sweep of 30
    // shortened by 40 becomes -10, so the arc is too short for this corner.
    if (std::fabs(curSweep) > 360 || (curSweep > 0 && curClockwise) || (curSweep < 0 && !curClockwise))
        Fail(ERR_RC_INTERSECTION);
}
