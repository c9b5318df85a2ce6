/*
 * Works out how fast a path may go and whether it stays inside the machine's travel and outside
 * the keep-out box. The speed side reduces directions to unit vectors with NormalizeMoveVector,
 * measures the bend with CornerAngle and applies axis, centripetal and corner bounds. The geometry
 * side settles an arc's centre, angles and extents, then compares machine coordinates with the
 * limits and the box faces. Nothing is stored here: the functions read the global parameters and
 * the passed state, and hand results back as return values or through reference arguments.
 */
#include "motion/trajectorylimits.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "config/logging.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/machinestate.h"
#include "config/transformation.h"

namespace {

constexpr int kFoamCutter = 4;

AxisVector FromPoint(const Point3& p)
{
    AxisVector v;
    v.FromPoint3(p);
    return v;
}

Point3 ToPoint(const AxisVector& v) { return Point3(v[0], v[1], v[2]); }

int LetterAxis(char letter, int fallback)
{
    int a = GetAxisConfig().ChannelOfAxisLetter(letter);
    return a >= 0 ? a : fallback;
}

double Cosine2D(const AxisVector& a, const AxisVector& b, int i, int j)
{
    double la = std::sqrt(a[i] * a[i] + a[j] * a[j]);
    double lb = std::sqrt(b[i] * b[i] + b[j] * b[j]);
    // An end that stands still has no direction; 1.0 means no bend, so the min in CornerAngle then
    // takes the other pair.
    if (la <= kGeomEpsilon || lb <= kGeomEpsilon)
        return 1.0;
    return (a[i] * b[i] + a[j] * b[j]) / (la * lb);
}

const Transformation* ActiveTrans(const MachineState& s) { return s.GetActiveTransformation(); }

int TestXyzLimits(const MachineState& state, const Point3& lo, const Point3& hi, double tol)
{
    for (int axis = 0; axis < 3; ++axis) {
        if (lo[axis] < state.GetAxisMin(axis) - tol)
            return LIMIT_BELOW + axis;
        if (hi[axis] > state.GetAxisMax(axis) + tol)
            return LIMIT_ABOVE + axis;
    }
    return LIMIT_OK;
}

} // namespace

double PositionTolerance()
{
    double e = GetMachineParams().PositionEpsilon;
    // A parameter of zero or less falls back to 0.5, so the tolerance is always positive.
    return e > 0 ? e : 0.5;
}

double MinXyzWorkAccel()
{
    const MachineParams& mp = GetMachineParams();
    return std::min({mp.Axis[0].WorkAcceler, mp.Axis[1].WorkAcceler, mp.Axis[2].WorkAcceler});
}

double MinXyzStopAccel()
{
    const MachineParams& mp = GetMachineParams();
    return std::min({mp.Axis[0].StopAcceler, mp.Axis[1].StopAcceler, mp.Axis[2].StopAcceler});
}

void NormalizeMoveVector(AxisVector& v)
{
    bool take[NumAxes];
    for (bool& t : take)
        t = true;
    if (GetGeneralParams().MachineType == kFoamCutter) {
        int u = LetterAxis('U', 6), w = LetterAxis('V', 7);
        // The pair with the longer travel sets the length and the other is left out: X/Y (3, 4)
        // with U/V (6, 8) gives 10, and X/Y comes out as (0.3, 0.4).
        if (std::sqrt(v[u] * v[u] + v[w] * v[w]) > std::sqrt(v[0] * v[0] + v[1] * v[1]))
            take[0] = take[1] = false;
        else
            take[u] = take[w] = false;
    }
    const AxisConfig& ac = GetAxisConfig();
    double sum = 0;
    for (int i = 0; i < NumAxes; ++i)
        if (take[i] && ac.IsAxisEnabled(i))
            sum += v[i] * v[i];
    double len = std::sqrt(sum);
    // v is scaled as a whole, including components left out of the length. Below half the
    // tolerance it becomes zero, so LimitVelocityByAxes then leaves the speed unchanged and
    // MaxAccelAlong returns DBL_MAX.
    if (len >= PositionTolerance() * 0.5)
        v *= 1.0 / len;
    else
        v = AxisVector();
}

double CornerAngle(AxisVector a, AxisVector b, const Point3& p)
{
    const MachineParams& mp = GetMachineParams();
    bool rotary = a[3] != 0 || a[4] != 0 || b[3] != 0 || b[4] != 0;
    if (rotary && (mp.DrumAxis == 0 || mp.DrumAxis == 1)) {
        // The turn of the drum becomes the linear motion of the corner point.
        for (AxisVector* v : {&a, &b}) {
            AxisVector& w = *v;
            if (mp.DrumAxis == 0) {
                double dy = p.y - mp.DrumPos.y, dz = p.z - mp.DrumPos.z;
                // The turn in radians times the distance from the drum centre is the sideways path
                // of the point: 10 degrees at dz = 50 and dy = 0 take 8.73 from Y and leave Z
                // alone. a and b are copies, so the caller's vectors stay as they are.
                double k = w[3] * DegToRad;
                w[1] -= dz * k;
                w[2] += dy * k;
            } else {
                double dz = p.z - mp.DrumPos.z, dx = p.x - mp.DrumPos.x;
                double k = w[4] * DegToRad;
                w[2] -= dx * k;
                w[0] += dz * k;
            }
        }
    }
    double c;
    if (GetGeneralParams().MachineType == kFoamCutter) {
        int u = LetterAxis('U', 6), v = LetterAxis('V', 7);
        // The smaller cosine is the sharper bend, so the end with the worse corner decides.
        c = std::min(Cosine2D(a, b, 0, 1), Cosine2D(a, b, u, v));
    } else {
        double la = std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
        double lb = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
        if (la <= kGeomEpsilon || lb <= kGeomEpsilon)
            return 0;
        c = (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]) / (la * lb);
    }
    // Rounding can push c just past 1 or -1, where acos gives NaN.
    if (c >= 1)
        return 0;
    if (c <= -1)
        return 180;
    return std::acos(c) * RadToDeg;
}

void LimitVelocityByAxes(const AxisVector& d, double& v)
{
    AxisVector u = d;
    NormalizeMoveVector(u);
    const MachineParams& mp = GetMachineParams();
    for (int i = 0; i < NumAxes; ++i) {
        double a = std::fabs(u[i]);
        // Each axis carries its share of the path speed. With d along (3, 4) the shares are 0.6
        // and 0.8; an X limit of 30 cuts v = 100 to 50, and Y is then tested against 50.
        if (a > kGeomEpsilon && a * v > mp.Axis[i].MaxVelocity)
            v = mp.Axis[i].MaxVelocity / a;
    }
}

void CheckCircularVelocity(const Transformation* t, int n, double a, double b, double R, double& v)
{
    const MachineParams& mp = GetMachineParams();
    const GeneralParams& gp = GetGeneralParams();
    double s = std::sqrt(a * a + b * b);
    // a is the travel in the plane and b the travel along axis n, so g turns an in-plane speed
    // into one along the helix: a = 30 and b = 40 give s = 50 and g = 5/3, and an in-plane limit
    // of 30 allows 50 on the path.
    double g = a > kGeomEpsilon ? s / a : 1.0;
    if (R < 0)
        R = 0;
    if (t && t->IsTilted()) {
        // In a tilted plane the circle can load X, Y and Z alike, so the lowest of the three
        // limits applies, without the gain g.
        v = std::min({v, mp.Axis[0].MaxVelocity, mp.Axis[1].MaxVelocity, mp.Axis[2].MaxVelocity});
        double acc = gp.CvAccLimited ? gp.CvAcceler : MinXyzWorkAccel();
        v = std::min(v, g * std::sqrt(acc * R));
        return;
    }
    if (n < 0 || n > 2)
        n = 2;
    int i = (n + 1) % 3, j = (n + 2) % 3;
    double lim = std::min(g * mp.Axis[i].MaxVelocity, g * mp.Axis[j].MaxVelocity);
    if (lim < v) {
        v = lim;
        LogMessage(0x804, "CheckCircularVelocity limit=XY %f", v);
    }
    if (b != 0) {
        lim = mp.Axis[n].MaxVelocity * s / std::fabs(b);
        if (lim < v) {
            v = lim;
            LogMessage(0x804, "CheckCircularVelocity limit=Z %f", v);
        }
    }
    double ai = gp.CvAccLimited ? gp.CvAcceler : mp.Axis[i].WorkAcceler;
    double aj = gp.CvAccLimited ? gp.CvAcceler : mp.Axis[j].WorkAcceler;
    // Centripetal acceleration is the in-plane speed squared over R: an acceleration of 400 with R
    // = 25 allows 100, times g along the path. R = 0 brings v to 0.
    lim = std::min(g * std::sqrt(ai * R), g * std::sqrt(aj * R));
    if (lim < v) {
        v = lim;
        LogMessage(0x804, "CheckCircularVelocity limit=centripedal %f", v);
    }
}

double MaxAccelAlong(const AxisVector& d)
{
    AxisVector u = d;
    NormalizeMoveVector(u);
    const MachineParams& mp = GetMachineParams();
    double best = DBL_MAX;
    for (int i = 0; i < NumAxes; ++i) {
        double a = std::fabs(u[i]);
        if (a > kGeomEpsilon)
            best = std::min(best, mp.Axis[i].WorkAcceler / a);
    }
    return best;
}

double CornerFilterTime()
{
    double acc = MinXyzWorkAccel();
    if (acc <= 0)
        return 0;
    return std::sqrt(8 * GetGeneralParams().TrajectTol / acc);
}

bool RotaryBendExceeded(AxisVector a, AxisVector b)
{
    if (a[3] == 0 && a[4] == 0 && a[5] == 0 && b[3] == 0 && b[4] == 0 && b[5] == 0)
        return false;
    NormalizeMoveVector(a);
    NormalizeMoveVector(b);
    double limit = std::sin(GetGeneralParams().MaxBendAngle * DegToRad);
    for (int i = 3; i <= 5; ++i)
        if (std::fabs(b[i] - a[i]) > limit)
            return true;
    return false;
}

double MaxCornerVelocity(const AxisVector& a, const AxisVector& b, const Point3& p, double vReq)
{
    const GeneralParams& gp = GetGeneralParams();
    const MachineParams& mp = GetMachineParams();
    double theta = CornerAngle(a, b, p);
    const MachineState* cs = GetCurrentState();
    // Without a current state, or with bit 7 clear, the axis jump limits further down decide
    // instead of the tolerance formulas.
    bool cv = cs && cs->TestModeBit(7);
    if (cv) {
        if (theta > gp.MaxBendAngle || RotaryBendExceeded(a, b)) {
            LogMessage(0x803, "MaxCornerVelocity angle=%f limit=angle", theta);
            return 0;
        }
        if (theta < kGeomEpsilon)
            return DBL_MAX;
        double vt = 163.923048454 * std::sqrt(gp.TrajectTol * gp.CvAcceler) / theta;
        // This needs the unnormalised lengths of a and b: two moves of 10 give rho = 6.37 at 90
        // degrees and 12.73 at 45. The lower of vc and vt is returned; vReq only decides whether
        // the limit is logged.
        double rho = 28.64788975654116 * (a.Length() + b.Length()) / theta;
        double vc = std::sqrt(gp.CvAcceler * rho);
        if (vc < vt) {
            if (vc < vReq)
                LogMessage(0x803, "MaxCornerVelocity angle=%f vel=%f limit=Fcp r=%f", theta, vc, rho);
            return vc;
        }
        if (vt < vReq)
            LogMessage(0x803, "MaxCornerVelocity angle=%f vel=%f limit=filter", theta, vt);
        return vt;
    }
    if (theta > gp.MaxStopAngle) {
        LogMessage(0x803, "MaxCornerVelocity angle=%f limit=angle", theta);
        return 0;
    }
    double v = mp.MaxFeed;
    AxisVector u = a, w = b;
    NormalizeMoveVector(u);
    NormalizeMoveVector(w);
    for (int i = 0; i < NumAxes; ++i) {
        double d = std::fabs(w[i] - u[i]);
        // d is the change in the axis's share of the speed, so the new v equals MaxJumpVel / d.
        // Turning from X to Y at 90 degrees makes d = 1 on both axes, and v ends no higher than
        // the lower of their jump limits.
        if (d * v > mp.Axis[i].MaxJumpVel)
            v = v * mp.Axis[i].MaxJumpVel / (d * v);
    }
    if (v < vReq)
        LogMessage(0x803, "MaxCornerVelocity angle=%f vel=%f limit=jerk", theta, v);
    return v;
}

bool CheckRadiusOk(const Point3& s, Point3& c, const Point3& e)
{
    LogMessage(0x41, "CheckRadiusOk S=(%f,%f) C=(%f,%f) E=(%f,%f)", s.x, s.y, c.x, c.y, e.x, e.y);
    double kx = e.x - s.x, ky = e.y - s.y;
    double d = 0;
    if (std::fabs(kx) > kGeomEpsilon || std::fabs(ky) > kGeomEpsilon) {
        d = std::fabs(VectorLength2D(c.x - s.x, c.y - s.y) - VectorLength2D(c.x - e.x, c.y - e.y));
        // c slides along the chord until it is equally far from both ends. With s = (0, 0), e =
        // (10, 0) and c = (4, 0), d is 2, f is 0.1 and c.x becomes 5. The caller's c changes even
        // when the result is false; for a full circle, where s and e coincide, it stays.
        double f = 0.5 - ((c.x - s.x) * kx + (c.y - s.y) * ky) / (kx * kx + ky * ky);
        c.x += f * kx;
        c.y += f * ky;
    }
    return d <= std::max(GetGeneralParams().CenterTolerance, kCenterToleranceFloor);
}

double NearestTurn(double angle, double reference)
{
    if (!std::isfinite(angle) || !std::isfinite(reference))
        return angle;
    // Gives the equivalent of angle within 180 degrees of reference: 10 with reference 350 becomes
    // 370.
    return reference + std::remainder(angle - reference, 360.0);
}

// Chains NearestTurn through the steps so that C winds with the arc. Without t and offset, going
// from 0 to 360 takes eight steps and ends a full turn further on; a single call would find 360
// equivalent to 0 and lose the turn.
double KnifeCOnArc(const Transformation* t, double fromC, double fromAngle, double toAngle, double offset)
{
    // Steps of at most 45 degrees follow the direction through a whole
    // circle and through a mapping that bends it.
    const double span = toAngle - fromAngle;
    const int steps = std::max(1, static_cast<int>(std::ceil(std::fabs(span) / 45.0)));
    double c = fromC;
    for (int k = 1; k <= steps; ++k) {
        const double a = fromAngle + span * k / steps + offset;
        c = NearestTurn(t ? t->MapAngle(a) : a, c);
    }
    return c;
}

ArcAngles CalcArcAngles(const Point3& s, const Point3& c, const Point3& e, bool clockwise)
{
    ArcAngles r;
    double rs = 0;
    CartesianToPolar(s.x - c.x, s.y - c.y, &r.startAngle, &rs);
    CartesianToPolar(e.x - c.x, e.y - c.y, &r.endAngle, &r.radius);
    r.sweep = r.endAngle - r.startAngle;
    if (!clockwise) {
        // Equal angles mean a full circle, hence <= and not <. Start 90 and end 0 give -90, so the
        // sweep becomes 270 and the start -270, which keeps endAngle = startAngle + sweep.
        if (r.sweep <= 0) {
            r.sweep += 360;
            r.startAngle -= 360;
        }
    } else {
        // Clockwise the end is shifted instead and the sweep stays positive, so endAngle =
        // startAngle - sweep: start 0 and end 90 give a sweep of 270 and an end of -270.
        r.sweep = -r.sweep;
        if (r.sweep <= 0) {
            r.sweep += 360;
            r.endAngle -= 360;
        }
    }
    double q = r.radius > kGeomEpsilon ? 1.0 / r.radius : 0.0;
    if (clockwise)
        q = -q;
    r.startTangent = Point3(-(s.y - c.y) * q, (s.x - c.x) * q, 0);
    r.endTangent = Point3(-(e.y - c.y) * q, (e.x - c.x) * q, 0);
    return r;
}

bool CalcArcCentre(const Point3& s, const Point3& e, double R, bool clockwise, Point3& c)
{
    double mx = (s.x + e.x) / 2, my = (s.y + e.y) / 2;
    double h = VectorLength2D(mx - s.x, my - s.y);
    if (h == 0 || R == 0)
        return false;
    double tol = PositionTolerance();
    double ar = std::fabs(R);
    if (h <= ar - tol) {
        double delta = std::sqrt(R * R - h * h);
        // A positive delta puts the centre to the right of the chord. s = (0, 0), e = (6, 0) and R
        // = 5 clockwise give h = 3, delta = 4 and centre (3, -4); R = -5 picks the longer arc,
        // with centre (3, 4).
        if (clockwise == (R < 0))
            delta = -delta;
        c = Point3(mx + (my - s.y) / h * delta, my - (mx - s.x) / h * delta, s.z);
        return true;
    }
    // When half the chord matches the radius within the tolerance, the arc is taken as a half
    // circle about the chord's midpoint.
    if (h <= ar + tol) {
        c = Point3(mx, my, s.z);
        return true;
    }
    return false;
}

void ExtendBounds(const Point3& p, Point3& lo, Point3& hi)
{
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], p[k]);
        hi[k] = std::max(hi[k], p[k]);
    }
}

void GetArcExtents(const Transformation* t, const Point3& s, const Point3& c, const Point3& e, bool clockwise,
                   int n, double R, double a1, double a2, double sweep, Point3& lo, Point3& hi)
{
    lo = Point3(DBL_MAX, DBL_MAX, DBL_MAX);
    hi = Point3(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    if (n < 0 || n > 2)
        n = 2;
    const int i = (n + 1) % 3, j = (n + 2) % 3;
    auto add = [&](const Point3& p) {
        ExtendBounds(t ? ToPoint(t->ToMachine(FromPoint(p))) : p, lo, hi);
    };
    // Unless the map rotates or bends the arc, its extremes lie at multiples of 90 degrees or at
    // the ends. Otherwise it is sampled every 5 degrees; under a pure rotation the extreme is then
    // at most 2.5 degrees from a sample, an error below 0.001 R.
    bool fine = t && (t->IsRotated() || t->DistortsArcs());
    const double step = fine ? 5.0 : 90.0;
    const int maxPoints = fine ? 73 : 5;
    // Always walked counter-clockwise.
    double angle = clockwise ? a2 : a1;
    const Point3& last = clockwise ? s : e;
    add(clockwise ? e : s);
    double remaining = std::isfinite(sweep) ? std::min(sweep, 360.0) : 0.0;
    if (!std::isfinite(angle))
        angle = 0;
    for (int taken = 1; taken < maxPoints; ++taken) {
        // This is the next multiple of step even when angle already lies on one. From 30 with a
        // sweep of 100, the point at 90 is added with 40 left, and 180 lies beyond the end.
        double next = (std::floor(angle / step) + 1) * step;
        remaining -= next - angle;
        if (remaining <= 0)
            break;
        Point3 p = c;
        p[i] = c[i] + R * std::cos(next * DegToRad);
        p[j] = c[j] + R * std::sin(next * DegToRad);
        add(p);
        angle = next;
    }
    add(last);
}

int CheckArcSoftLimits(const MachineState& state, const Point3& s, const Point3& c, const Point3& e,
                       bool clockwise, int plane, double R, double a1, double a2, double sweep)
{
    double tol = PositionTolerance();
    Point3 lo, hi;
    GetArcExtents(ActiveTrans(state), s, c, e, clockwise, plane, R, a1, a2, sweep, lo, hi);
    int code = TestXyzLimits(state, lo, hi, tol);
    if (code)
        return code;
    const GeneralParams& gp = GetGeneralParams();
    if (gp.AtcHasKeepout) {
        bool overlap = true;
        // The arc's bounding box is compared, not its path, so an arc that bends round a corner of
        // the zone counts as a hit. Touching counts too.
        for (int k = 0; k < 3; ++k)
            if (!(lo[k] <= gp.AtcKeepoutMax[k] && hi[k] >= gp.AtcKeepoutMin[k]))
                overlap = false;
        if (overlap)
            return LIMIT_KEEPOUT;
    }
    return LIMIT_OK;
}

int CheckLineSoftLimits(const MachineState& state, bool transform, const AxisVector& s, const AxisVector& e,
                        bool testKeepout)
{
    double tol = PositionTolerance();
    const Transformation* t = ActiveTrans(state);
    // The travel limits form a box, so a straight move stays inside when both ends do. Only the
    // end is tested; s is taken to be inside already.
    AxisVector em = (transform && t) ? t->ToMachine(e) : e;
    Point3 ep = ToPoint(em);
    int code = TestXyzLimits(state, ep, ep, tol);
    if (code)
        return code;
    // The other axes in use have their travel too (a foam cutter's U and V,
    // a rotary axis): under a rotation or scaling the words are not tested
    // against it, so the line is.  The knife's C turns on without end.
    const AxisConfig& ac = GetAxisConfig();
    for (int axis = 3; axis < NumAxes; ++axis) {
        if (!ac.IsAxisEnabled(axis) || (axis == 5 && IsTangentialTool()))
            continue;
        if (em[axis] < state.GetAxisMin(axis) - tol)
            return LIMIT_BELOW + axis;
        if (em[axis] > state.GetAxisMax(axis) + tol)
            return LIMIT_ABOVE + axis;
    }
    if (testKeepout && GetGeneralParams().AtcHasKeepout) {
        AxisVector sm = (transform && t) ? t->ToMachine(s) : s;
        if (LineCrossesProtectedZone(ToPoint(sm), ep))
            return LIMIT_KEEPOUT;
    }
    return LIMIT_OK;
}

bool IntersectAtCoordinate(const Point3& p, const Point3& q, double g, double& u, double& v)
{
    if (q.z == p.z)
        return false;
    double m = (g - p.z) / (q.z - p.z);
    // m is the fraction of the way from p to q. A plane within the tolerance of p is accepted even
    // when m lies outside 0 to 1.
    if (std::fabs(g - p.z) > PositionTolerance() && (m < 0 || m > 1))
        return false;
    u = p.x + m * (q.x - p.x);
    v = p.y + m * (q.y - p.y);
    return true;
}

bool PointInRect(double u, double v, double minU, double minV, double maxU, double maxV, bool narrow)
{
    // narrow shrinks the rectangle by the tolerance on each side; otherwise it grows by the same
    // amount.
    double e = narrow ? -PositionTolerance() : PositionTolerance();
    return minU - e < u && u < maxU + e && minV - e < v && v < maxV + e;
}

namespace {

// The faces of the keep-out box as (u, v, w) coordinate orders.
struct Face {
    // w is the component across the face, u and v those within it. Reorder puts w into z, where
    // IntersectAtCoordinate expects it.
    int u, v, w;  // point components
    bool atMax;
};
constexpr Face kFaces[6] = {
    {0, 1, 2, true}, {0, 1, 2, false},  // top, bottom (X, Y)
    {2, 1, 0, true}, {2, 1, 0, false},  // x = max, x = min (Z, Y)
    {0, 2, 1, true}, {0, 2, 1, false},  // y = max, y = min (X, Z)
};

Point3 Reorder(const Point3& p, const Face& f) { return Point3(p[f.u], p[f.v], p[f.w]); }

bool MeetsFace(const Point3& s, const Point3& e, const Face& f, const Point3& lo, const Point3& hi, double& u,
               double& v)
{
    double g = f.atMax ? hi[f.w] : lo[f.w];
    if (!IntersectAtCoordinate(Reorder(s, f), Reorder(e, f), g, u, v))
        return false;
    return PointInRect(u, v, lo[f.u], lo[f.v], hi[f.u], hi[f.v], false);
}

} // namespace

bool LineCrossesProtectedZone(const Point3& s, const Point3& e)
{
    const GeneralParams& gp = GetGeneralParams();
    if (!gp.AtcHasKeepout)
        return false;
    const Point3& lo = gp.AtcKeepoutMin;
    const Point3& hi = gp.AtcKeepoutMax;
    for (int k = 0; k < 3; ++k)
        if ((s[k] > hi[k] && e[k] > hi[k]) || (s[k] < lo[k] && e[k] < lo[k]))
            return false;
    for (const Face& f : kFaces) {
        double u, v;
        if (MeetsFace(s, e, f, lo, hi, u, v))
            return true;
    }
    // Catches a move that lies inside the box and meets none of its faces.
    return InProtectedZone(e, false);
}

bool InProtectedZone(const Point3& p, bool narrow)
{
    const GeneralParams& gp = GetGeneralParams();
    if (!gp.AtcHasKeepout)
        return false;
    const Point3& lo = gp.AtcKeepoutMin;
    const Point3& hi = gp.AtcKeepoutMax;
    double e = narrow ? -PositionTolerance() : PositionTolerance();
    return PointInRect(p.x, p.y, lo.x, lo.y, hi.x, hi.y, narrow) && lo.z - e < p.z && p.z < hi.z + e;
}

bool IsWithinSoftLimits(const MachineState& state, const AxisVector& p)
{
    double tol = PositionTolerance();
    for (int i = 0; i < NumAxes; ++i)
        if (p[i] < state.GetAxisMin(i) - tol || p[i] > state.GetAxisMax(i) + tol)
            return false;
    return true;
}

void GetTravelRange(const MachineState& state, const AxisVector& p, const AxisVector& d, double& backward,
                    double& forward)
{
    bool any = false;
    double fMin = DBL_MAX, bMax = -DBL_MAX;
    for (int i = 0; i < NumAxes; ++i) {
        if (d[i] == 0)
            continue;
        any = true;
        double lo = state.GetAxisMin(i), hi = state.GetAxisMax(i);
        // Both values are multiples of d. With travel 0 to 100, p = 30 and d = -2, f is 15 and b
        // is -35. The axis that runs out first decides, and a p already past a limit in that
        // direction leaves 0.
        double f = d[i] > 0 ? (hi - p[i]) / d[i] : (lo - p[i]) / d[i];
        double b = d[i] > 0 ? (lo - p[i]) / d[i] : (hi - p[i]) / d[i];
        fMin = std::min(fMin, f);
        bMax = std::max(bMax, b);
    }
    forward = (any && fMin > 0) ? fMin : 0;
    backward = (any && bMax < 0) ? bMax : 0;
}

bool PositionsEqual(const AxisVector& a, const AxisVector& b)
{
    double tol = PositionTolerance();
    for (int i = 0; i < NumAxes; ++i)
        if (std::fabs(a[i] - b[i]) > tol)
            return false;
    return true;
}

bool ClipToProtectedZone(const Point3& s, AxisVector& t)
{
    const GeneralParams& gp = GetGeneralParams();
    if (!gp.AtcHasKeepout)
        return false;
    if (InProtectedZone(s, true)) {
        // A start inside the narrowed box allows no XYZ motion; the other axes of t keep their
        // targets.
        t[0] = s.x;
        t[1] = s.y;
        t[2] = s.z;
        return true;
    }
    const Point3& lo = gp.AtcKeepoutMin;
    const Point3& hi = gp.AtcKeepoutMax;
    bool cut = false;
    for (int axis : {2, 0, 1}) {
        // tp is read again for each axis because an earlier cut has already shortened the move,
        // and the next face must be tested against the shorter line.
        Point3 tp = ToPoint(t);
        if (s[axis] == tp[axis])
            continue;
        // The face the move runs towards: going down meets the top face.
        bool atMax = s[axis] > tp[axis];
        const Face* face = nullptr;
        for (const Face& f : kFaces)
            if (f.w == axis && f.atMax == atMax)
                face = &f;
        double u, v;
        if (MeetsFace(s, tp, *face, lo, hi, u, v)) {
            t[face->u] = u;
            t[face->v] = v;
            t[face->w] = atMax ? hi[axis] : lo[axis];
            cut = true;
        }
    }
    return cut;
}
