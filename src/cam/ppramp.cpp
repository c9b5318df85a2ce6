// Approach ramp: the tool descends along the contour over `rampLength` until
// it has gained `stepPerPass`; the walked elements (the last one split where
// the ramp ends) become the list `approach`.
#include <cmath>

#include "cam/postprocessor.h"

namespace {

double ElementLength(const PPElement& e)
{
    switch (e.kind) {
    case PPLine:
    case PPPolyLine:
        return std::sqrt((e.end.x - e.start.x) * (e.end.x - e.start.x) + (e.end.y - e.start.y) * (e.end.y - e.start.y) +
                         (e.end.z - e.start.z) * (e.end.z - e.start.z));
    // A drawing may give its curve a negative radius: the length is that
    // of the curve all the same (a negative one would make the ramp climb).
    case PPArc:
    case PPPolyArc:
        return std::fabs(e.radius) * M_PI * std::fabs(e.sweep) / 180.0;
    case PPCircle:
        return 2 * M_PI * std::fabs(e.radius);
    default:
        return 0;
    }
}

PPVertex At(double x, double y, double z)
{
    PPVertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

} // namespace

bool PostProcessor::MakeAnfahrt(double& depth, double& walked)
{
    approach.clear();
    depth = 0;
    walked = 0;
    bool reached = false;
    const double s = stepPerPass;
    const double R = rampLength;
    if (!currentSegment) {
        return false;
    }
    for (PPElement& e : currentSegment->elements) {
        e.start.z = -depth;
        if (reached) {
            e.end.z = -depth;
            approach.push_back(e);
            continue;
        }
        const double length = ElementLength(e);
        walked += length;
        if (walked == R) {
            e.end.z = -s;
            depth = s;
            reached = true;
            approach.push_back(e);
        } else if (walked > R) {
            const double rest = length - (walked - R);
            if (e.kind == PPLine || e.kind == PPPolyLine) {
                const double f = length > 0 ? rest / length : 0;
                const PPVertex P = At(e.start.x + (e.end.x - e.start.x) * f, e.start.y + (e.end.y - e.start.y) * f, -s);
                PPElement a = e, b = e;
                a.start = At(e.start.x, e.start.y, -depth);
                a.end = P;
                b.start = P;
                b.end = At(e.end.x, e.end.y, -s);
                approach.push_back(a);
                approach.push_back(b);
            } else {
                // Arcs, and circles as a clockwise turn from their topmost
                // point: the first piece descends, the rest stays at -s.
                const bool circle = e.kind == PPCircle;
                PPVertex from = circle ? At(e.centre.x, e.centre.y + e.radius, 0) : e.start;
                const bool cw = circle ? true : e.clockwise;
                double a0, r;
                CartesianToPolar(from.x - e.centre.x, from.y - e.centre.y, &a0, &r);
                const double dA = r > 0 ? rest / (2 * M_PI * r) * 360.0 : 0;
                const double a1 = cw ? a0 - dA : a0 + dA;
                const PPVertex P = At(e.centre.x + r * std::cos(a1 * DegToRad), e.centre.y + r * std::sin(a1 * DegToRad), -s);
                PPElement a = e, b = e;
                if (circle) {
                    a.kind = b.kind = PPArc;
                    a.clockwise = b.clockwise = true;
                    a.radius = b.radius = e.radius;
                    a.sweep = dA;
                    b.sweep = 360.0 - dA;
                } else {
                    const double sign = e.sweep < 0 ? -1.0 : 1.0;
                    a.sweep = sign * dA;
                    b.sweep = sign * (std::fabs(e.sweep) - dA);
                }
                a.start = At(from.x, from.y, -depth);
                a.end = P;
                b.start = P;
                b.end = circle ? At(from.x, from.y, -s) : At(e.end.x, e.end.y, -s);
                approach.push_back(a);
                approach.push_back(b);
            }
            depth = s;
            reached = true;
        } else {
            depth = R > 0 ? s * walked / R : s;
            e.end.z = -depth;
            approach.push_back(e);
        }
    }
    return reached;
}
