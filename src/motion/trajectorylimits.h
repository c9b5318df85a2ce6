// Limit geometry of moves, without state of its own: unit directions of
// nine-axis moves, corner angles with rotary weighting, the velocities an
// axis set allows along a direction, on an arc and through a corner, arc
// centres, angles and bounding boxes, and the soft-limit and keep-out tests
// of lines and arcs with the clipping of manual moves at the keep-out area.
//
// Positions in mm (AxisVector X Y Z A B C U V W, or Point3 X Y Z), angles
// in degrees, velocities in the stage feed units.  Result codes of the
// soft-limit tests: 0 inside, 256 + axis above the upper limit of axis 0..2,
// 512 + axis below the lower limit, 1024 in the tool changer's keep-out area.
#pragma once
#include "config/coordinates.h"

class MachineState;
class Transformation;

enum SoftLimitCode {
    LIMIT_OK = 0,
    LIMIT_ABOVE = 0x100,    // + axis
    LIMIT_BELOW = 0x200,    // + axis
    LIMIT_KEEPOUT = 0x400,
};

// Zero threshold of lengths and determinants.
constexpr double kGeomEpsilon = 2.220446049250313e-16;

// Distance tolerance of the motion layers (PositionEpsilon of the machine
// parameters).
double PositionTolerance();

double MinXyzWorkAccel();
double MinXyzStopAccel();
void NormalizeMoveVector(AxisVector& v);
double CornerAngle(AxisVector a, AxisVector b, const Point3& corner);
void LimitVelocityByAxes(const AxisVector& direction, double& velocity);
void CheckCircularVelocity(const Transformation* t, int plane, double arcLength, double helixLength,
                           double radius, double& velocity);
double MaxAccelAlong(const AxisVector& direction);
double CornerFilterTime();
bool RotaryBendExceeded(AxisVector a, AxisVector b);
double MaxCornerVelocity(const AxisVector& a, const AxisVector& b, const Point3& corner, double requested);

// The least radius difference an arc is allowed, also with a CenterTolerance
// of 0: far below the step of any machine (1 nm against 1 um at 1000 steps
// per mm) and far above the rounding of the doubles the radii are computed
// from (about 1e-12 mm at 10 m from the origin), so that an exact arc moved
// by a work offset is not refused.
inline constexpr double kCenterToleranceFloor = 1e-6;

// Moves the centre (x, y) onto the perpendicular bisector of start and end;
// false when start and end radius differ by more than CenterTolerance (at
// least kCenterToleranceFloor).
bool CheckRadiusOk(const Point3& start, Point3& centre, const Point3& end);

struct ArcAngles {
    double radius = 0;
    double startAngle = 0;
    double endAngle = 0;
    double sweep = 0;      // 0 < sweep <= 360
    Point3 startTangent;   // unit XY directions of travel
    Point3 endTangent;
};
// Angles of an arc in the XY plane given in x and y of each point.
ArcAngles CalcArcAngles(const Point3& start, const Point3& centre, const Point3& end, bool clockwise);
// `angle` plus whole turns, the one nearest to `reference` (degrees): the
// knife's C that reaches a direction of travel without a jump.
double NearestTurn(double angle, double reference);
// The knife's C at `toAngle` of an arc in the XY plane, continuing without
// a jump from `fromC` at `fromAngle` (arc angles in degrees; `offset` is
// +90 counter-clockwise, -90 clockwise; the direction is mapped through t).
double KnifeCOnArc(const Transformation* t, double fromC, double fromAngle, double toAngle, double offset);
// Centre (x, y) of the arc of radius R (negative: the long arc); false when
// no circle of that radius joins the points.
bool CalcArcCentre(const Point3& start, const Point3& end, double R, bool clockwise, Point3& centre);

void ExtendBounds(const Point3& p, Point3& boxMin, Point3& boxMax);
// Bounding box of an arc in plane `plane` (index of the normal axis), in
// machine coordinates through t when t is given.
void GetArcExtents(const Transformation* t, const Point3& start, const Point3& centre, const Point3& end,
                   bool clockwise, int plane, double radius, double startAngle, double endAngle, double sweep,
                   Point3& boxMin, Point3& boxMax);
int CheckArcSoftLimits(const MachineState& state, const Point3& start, const Point3& centre, const Point3& end,
                       bool clockwise, int plane, double radius, double startAngle, double endAngle,
                       double sweep);
int CheckLineSoftLimits(const MachineState& state, bool transform, const AxisVector& start,
                        const AxisVector& end, bool testKeepout);

// Segment p -> q on coordinates (u, v, w) = (p.x, p.y, p.z): the (u, v) where
// w equals g.
bool IntersectAtCoordinate(const Point3& p, const Point3& q, double g, double& u, double& v);
bool PointInRect(double u, double v, double minU, double minV, double maxU, double maxV, bool narrow);
bool LineCrossesProtectedZone(const Point3& start, const Point3& end);
bool InProtectedZone(const Point3& p, bool narrow);
bool IsWithinSoftLimits(const MachineState& state, const AxisVector& p);
void GetTravelRange(const MachineState& state, const AxisVector& p, const AxisVector& direction,
                    double& backward, double& forward);
bool PositionsEqual(const AxisVector& a, const AxisVector& b);
bool ClipToProtectedZone(const Point3& start, AxisVector& target);
