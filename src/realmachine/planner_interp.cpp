// Lines, arcs and point-to-point moves: the interpreter's moves become
// segments of the look-ahead chain, and a buffered segment becomes one
// position per 5 ms of travel.
#include <algorithm>
#include <cmath>

#include "config/errors.h"
#include "config/logging.h"
#include "motion/trajectorylimits.h"
#include "realmachine/planner.h"

namespace {

constexpr int kLogPlan = LOG_TRAJECTORY | 3;
constexpr int kLogPos = LOG_POSITION | 4;
constexpr int kCAxis = 5;
// Retries of one piece of a subdivided move whose length is off the cycle
// distance; a transformation that never gives a fitting piece (a step in
// the surface map) takes the last try.
constexpr int kMaxPieceRetries = 12;

// A keep-out hit takes precedence when several limit bits are set.
int LimitError(int code) { return (code & LIMIT_KEEPOUT) ? ERR_ATC_KEEPOUT : ERR_NUMBER_RANGE; }

} // namespace

// The piece is measured from the planned end, not from the last position sent. The soft limits are
// checked first, and Fail does not return, so a refused piece does not enter the chain.
// m_nextTangential is not set here: the caller must have done it.
void Planner::AddPiece(const AxisVector& point, double velocity)
{
    const int limit = CheckLineSoftLimits(m_lookahead, false, m_curEnd, point, true);
    if (limit != 0)
        m_sink.Fail(LimitError(limit));
    m_nextDelta = point - m_curEnd;
    m_nextLen = m_nextDelta.Length();
    m_nextStartDir = m_nextDelta;
    NormalizeMoveVector(m_nextStartDir);
    m_nextEndDir = m_nextStartDir;
    m_nextVel = velocity;
    m_nextIsArc = false;
    m_nextEnd = point;
    AddSegment();
}

// Fills the m_next fields for a straight move. On false the callers return without moving the
// look-ahead position or m_curEnd, so a run of tiny moves adds up until one is long enough. With a
// tolerance of 0.05 in constant-velocity mode, moves below 0.005 are held back this way.
bool Planner::StartLine(const AxisVector& target, AxisVector& targetM)
{
    const Transformation* t = m_lookahead.GetActiveTransformation();
    targetM = t->ToMachine(target);
    if (IsLogEnabled(LOG_OFFSETS | 3))
        LogMessage(LOG_OFFSETS | 3, "AddLine Zo=%f tag=%d", t->GetTotalOffset()[2], t->GetTag());

    m_nextDelta = targetM - m_curEnd;
    m_nextLen = m_nextDelta.Length();
    const bool cv = m_lookahead.TestModeBit(MODE_CONTINUOUS);
    if ((cv && m_nextLen < 0.1 * m_limits.trajectTol) || m_nextLen < m_limits.halfStep)
        return false; // absorbed into the next move, measured from m_curEnd
    m_nextStartDir = m_nextDelta;
    NormalizeMoveVector(m_nextStartDir);
    m_nextEndDir = m_nextStartDir;
    m_sink.MoveBegins();
    return true;
}

bool Planner::BeginProbeLine(const AxisVector& target, AxisVector& targetM)
{
    if (!StartLine(target, targetM))
        return false;
    // The probing move is made by the caller, so the buffered segment has to be out before it
    // starts.
    DoLastMove(true);
    return true;
}

void Planner::AddLine(const AxisVector& target, double feed, bool rapid, bool keepC)
{
    const double halfStep = m_limits.halfStep;
    const Transformation* t = m_lookahead.GetActiveTransformation();
    AxisVector targetM;
    if (!StartLine(target, targetM))
        return;

    if (rapid) {
        // PointToPointMove writes straight into the m_cur fields, which would destroy a segment
        // still waiting there.
        DoLastMove(true);
        double v = m_limits.maxFeed;
        // The knife turns to the C asked for, all the way at its own pace:
        // the planner, the controller's count and the position read back
        // stay one number (a jump by whole turns would reach the controller
        // as a turn of a different size, its records carrying 16 bits).
        if (m_limits.knifeFilter && std::fabs(targetM[kCAxis] - m_curEnd[kCAxis]) > halfStep) {
            LogMessage(kLogPlan, "Rapid CTurn oldC=%f newC=%f", m_curEnd[kCAxis], targetM[kCAxis]);
            v = std::max(v, m_limits.knifeVelocity);
        }
        // The factor 3 only sets a generous ceiling; PointToPointMove reduces it by the axis
        // limits and by the length of the move.
        PointToPointMove(targetM, 3.0 * v, m_sink.RequestedFeedOverride());
    } else {
        // A feed of 100 is planned as 150 and sent with an override of 66.7 percent, which gives
        // 100 again and leaves the operator room up to 150 percent.
        feed *= 1.5;
        SetFeedFactor(FeedFactor);
        m_nextTangential = IsTangentialTool() && !keepC;
        // The knife's turn is taken out of the direction so that it does not count in the axis
        // limits of the travel.
        if (m_nextTangential)
            m_nextDelta[kCAxis] = 0;
        LimitVelocityByAxes(m_nextDelta, feed);
        // ChangeVelocity reports and clamps a velocity above the limit last sent, so the feed is
        // held to it here. Before the first acceleration m_vmax is 0 and says nothing.
        if (m_vmax > 0 && feed > m_vmax)
            feed = m_vmax;
        ChangeFeedOvr(m_sink.RequestedFeedOverride());
        m_nextIsArc = false;
        m_nextVel = feed;
        if (!t->IsMappingActive()) {
            m_nextEnd = targetM;
            AddSegment();
        } else {
            // Every piece gets its own height correction.  The pieces are
            // about one cycle of this move long; the last one ends exactly
            // at the target.
            const AxisVector p0 = m_lookahead.GetPosition();
            const AxisVector dir = target - p0;
            const double length = dir.Length();
            const double d = feed * Cycle;
            double scale = t->GetScale();
            if (!(scale > 0))
                scale = 1.0;
            // d is a machine distance, while s and step run along the line in workpiece units,
            // hence the division by the scale.
            double step = d / scale;
            if (length > 0 && step > 0) {
                double s = step;
                int retries = 0;
                // Ending half a step early keeps the closing piece from being a sliver: with a
                // constant step it is between 0.5 and 1.5 steps long.
                while (s < length - step / 2) {
                    const AxisVector point = t->ToMachine(p0 + dir * (s / length));
                    const double pieceLen = (point - m_curEnd).Length();
                    // A piece that comes out too long or too short is tried again from the same
                    // starting point with a corrected step. With d at 0.5 the accepted range is
                    // 0.35 to 0.7; a piece of 1.0 halves the step.
                    if ((pieceLen > 1.4 * d || pieceLen < 0.7 * d) && pieceLen > 0 && retries < kMaxPieceRetries) {
                        s -= step;
                        step *= d / pieceLen;
                        s += step;
                        ++retries;
                        continue;
                    }
                    retries = 0;
                    // A piece below half a step is skipped without losing travel, because the next
                    // one is again measured from m_curEnd.
                    if (pieceLen >= halfStep)
                        AddPiece(point, feed);
                    s += step;
                }
            }
            if ((targetM - m_curEnd).Length() > 0)
                AddPiece(targetM, feed);
        }
    }
    m_lookahead.SetPosition(target);
}

// Plans an arc in one of three ways: a nearly flat one as a line, one under a distorting
// transformation as line pieces, and any other as a single arc segment. Angles, radius and centre
// stay in workpiece coordinates, while lengths and velocities are in machine units.
void Planner::AddArc(const AxisVector& target, const Point3& centre, double feed, int plane, bool clockwise)
{
    const double halfStep = m_limits.halfStep;
    if (plane < 0 || plane > 2)
        plane = 2;
    // The two axes of the plane in cyclic order: plane 2 gives axes 0 and 1, plane 1 gives 2 and
    // 0.
    const int i = (plane + 1) % 3, j = (plane + 2) % 3;
    m_nextPlane = plane;
    m_nextCentre = centre;
    const AxisVector start = m_lookahead.GetPosition();
    const ArcAngles aa = CalcArcAngles(Point3(start[i], start[j], 0), Point3(centre[i], centre[j], 0),
                                       Point3(target[i], target[j], 0), clockwise);
    m_nextRadius = aa.radius;
    m_nextStartAngle = aa.startAngle;
    m_nextEndAngle = aa.endAngle;
    const double sweep = aa.endAngle - aa.startAngle; // signed
    m_nextStartDir = AxisVector();
    m_nextEndDir = AxisVector();
    m_nextStartDir[i] = aa.startTangent.x;
    m_nextStartDir[j] = aa.startTangent.y;
    m_nextEndDir[i] = aa.endTangent.x;
    m_nextEndDir[j] = aa.endTangent.y;

    double minTime = 0;
    const bool knife = IsTangentialTool();
    if (knife) {
        if (plane != 2)
            m_sink.Fail(ERR_TANGENTIAL_NOT_XY);
        const double cv = m_limits.knifeVelocity;
        // The knife has to turn by the whole sweep, so 90 degrees at 180 degrees/s need at least
        // 0.5 s, however short the arc is.
        minTime = cv > 0 ? std::fabs(sweep) / cv : 0;
    }

    const int limit = CheckArcSoftLimits(m_lookahead, Point3(start), centre, Point3(target), clockwise, plane,
                                         aa.radius, aa.startAngle, aa.endAngle, aa.sweep);
    if (limit != 0)
        m_sink.Fail((limit & LIMIT_KEEPOUT) ? ERR_ATC_KEEPOUT : ERR_ARC_RANGE);

    const Transformation* t = m_lookahead.GetActiveTransformation();
    const double scale = t->GetScale();
    const double helix = target[plane] - start[plane];
    const double arcLen = aa.radius * std::fabs(sweep) * DegToRad;
    // The helix is unrolled into a right triangle: an arc of 3 with a rise of 4 is 5 long, before
    // scaling.
    m_nextLen = std::sqrt(arcLen * arcLen + helix * helix) * scale;
    if (m_nextLen < halfStep)
        return;

    // A flat arc (the sagitta below half a step) runs as a line.
    if (std::fabs(sweep) < 90 && (1 - std::cos(sweep * DegToRad)) * aa.radius * scale < halfStep) {
        // The feed is still the programmed one here, since AddLine applies the factor 1.5 itself.
        AddLine(target, feed, false, false);
        return;
    }

    m_sink.MoveBegins();
    SetFeedFactor(FeedFactor);
    feed *= 1.5;
    ChangeFeedOvr(m_sink.RequestedFeedOverride());
    const double cOffset = aa.endAngle > aa.startAngle ? 90.0 : -90.0;
    // The knife's C runs on from where it stands (after the turn to the
    // start direction), without a jump of whole turns.
    const double startC = t->ToWorkpiece(m_curEnd)[kCAxis];

    if (t->DistortsArcs()) {
        // Cut into line pieces of about one cycle each; the last ends
        // exactly at the target.
        double time = feed > 0 ? m_nextLen / feed : 0;
        time = std::max(time, minTime);
        const double arcVel = time > 0 ? m_nextLen / time : 0;
        const double d = arcVel * Cycle;
        m_nextIsArc = false;
        // Set before the loop because AddPiece leaves this flag as it finds it.
        m_nextTangential = knife;
        // The point at fraction f of the sweep: the angle and the rise grow in proportion to f,
        // and the transformation is applied to each point on its own, so its distortion is
        // followed.
        auto pointAt = [&](double f) {
            const double angle = aa.startAngle + sweep * f;
            AxisVector p = start;
            p[i] = centre[i] + aa.radius * std::cos(angle * DegToRad);
            p[j] = centre[j] + aa.radius * std::sin(angle * DegToRad);
            p[plane] = start[plane] + f * helix;
            if (knife)
                p[kCAxis] = KnifeCOnArc(t, startC, aa.startAngle, angle, cOffset);
            return t->ToMachine(p);
        };
        if (time > 0 && d > 0) {
            // The loop runs over fractions of the arc: a time of 0.5 s gives dF = 0.01, or about
            // 100 pieces. The fitting of the piece length works as in AddLine, with dF in the
            // place of the step.
            double dF = Cycle / time;
            double f = dF;
            int retries = 0;
            while (f < 1 - dF / 2) {
                const AxisVector point = pointAt(f);
                const double pieceLen = (point - m_curEnd).Length();
                if ((pieceLen > 1.4 * d || pieceLen < 0.7 * d) && pieceLen > 0 && retries < kMaxPieceRetries) {
                    f -= dF;
                    dF *= d / pieceLen;
                    f += dF;
                    ++retries;
                    continue;
                }
                retries = 0;
                if (pieceLen >= halfStep)
                    AddPiece(point, arcVel);
                f += dF;
            }
        }
        AxisVector endW = target;
        if (knife)
            endW[kCAxis] = KnifeCOnArc(t, startC, aa.startAngle, aa.endAngle, cOffset);
        const AxisVector end = t->ToMachine(endW);
        if ((end - m_curEnd).Length() > 0)
            AddPiece(end, arcVel > 0 ? arcVel : feed);
        m_lookahead.SetPosition(target);
        return;
    }

    CheckCircularVelocity(t, plane, arcLen * scale, helix * scale, aa.radius, feed);
    if (m_vmax > 0)
        feed = std::min(feed, m_vmax);
    // Stretches the move to the time the knife needs: 10 mm at 40 mm/s would take 0.25 s, so a
    // minimum of 0.5 s lowers the feed to 20.
    if (minTime > 0 && feed > 0 && m_nextLen / feed < minTime)
        feed = m_nextLen / minTime;
    // The climb per unit of arc length, matching tangents of length 1 in the plane: a rise of 2
    // over an arc of 10 gives 0.2.
    const double rise = arcLen > 0 ? helix / arcLen : 0;
    m_nextStartDir[plane] = rise;
    m_nextEndDir[plane] = rise;
    m_nextEnd = t->ToMachine(target);
    {
        // A direction cannot go through the transformation as a point can, so the tip of the
        // tangent is transformed and the transformed foot subtracted. For the start this takes
        // m_curEnd as the machine position of the arc start.
        AxisVector ts = t->ToMachine(start + m_nextStartDir) - m_curEnd;
        NormalizeMoveVector(ts);
        m_nextStartDir = ts;
        AxisVector te = t->ToMachine(target + m_nextEndDir) - m_nextEnd;
        NormalizeMoveVector(te);
        m_nextEndDir = te;
    }
    m_lookahead.SetPosition(target);
    m_nextVel = feed;
    m_nextIsArc = true;
    m_nextTangential = knife;
    m_nextDelta = m_nextEnd - m_curEnd;
    if (knife) {
        AxisVector endW = target;
        // The end angle of the knife follows from the sweep and startC, not from the C of the
        // target.
        endW[kCAxis] = KnifeCOnArc(t, startC, aa.startAngle, aa.endAngle, cOffset);
        m_nextEnd[kCAxis] = t->ToMachine(endW)[kCAxis];
    }
    AddSegment();
}

void Planner::SetArcStart(const AxisVector& start, bool clockwise)
{
    StateChange* change = StateChange::GetNew();
    change->command = NcCommand('G', clockwise ? 2 : 3);
    change->start = AxisVector();
    for (int k = 0; k < 3; ++k)
        change->start[k] = start[k];
    // Executed on the look-ahead state first, because the sink owns the change once it has been
    // propagated.
    change->Execute(m_lookahead);
    m_sink.PropagateChange(change);
    // The planned position snaps to the arc start within half a step (both
    // compared in machine coordinates).
    const AxisVector startM = m_lookahead.GetActiveTransformation()->ToMachine(start);
    for (int k = 0; k < 3; ++k) {
        const double res = m_limits.resolution[k];
        // At 100 steps per mm the window is 0.005 mm. A larger difference is left alone, as it is
        // more than rounding.
        if (res > 0 && std::fabs(startM[k] - m_curEnd[k]) <= 0.5 / res)
            m_curEnd[k] = startM[k];
    }
}

// Runs a complete move from rest to rest without the look-ahead: the segment is put into the m_cur
// fields and interpolated at once. A buffered segment must have been sent before.
void Planner::PointToPointMove(const AxisVector& target, double v, double feedOverride)
{
    m_nextDelta = target - m_curEnd;
    m_nextLen = m_nextDelta.Length();
    if (m_nextLen < m_limits.halfStep)
        return;
    LogMessage(kLogPlan, "PointToPointMove enter");
    LimitVelocityByAxes(m_nextDelta, v);
    const double a = MaxAccelAlong(m_nextDelta);
    // The peak of a move that accelerates over its first half and brakes over the second: v
    // squared is 2 * a * length / 2. For 100 mm at 400 mm/s2 that is 200 mm/s, and a higher
    // velocity could not be reached.
    v = std::min(v, std::sqrt(m_nextLen * a));
    // The limit must not be below v, or ChangeVelocity would clamp the move.
    const double vmax = std::max(m_limits.maxFeed, v);
    // The velocity is not raised by 1.5 here, so the override goes out unscaled.
    SetFeedFactor(1.0);
    double sCurve = 0;
    if (v >= m_limits.sCurveSpeed && a > 0)
        sCurve = std::max(m_limits.sCurveRate * (v / a) / 100, m_limits.sCurveTime / 1000);
    // Must run before the m_cur fields are filled: if the path is still moving, it stops at
    // m_curEnd, which has to be the old end until then.
    StartNewPolyLine(a, vmax, sCurve);
    ChangeFeedOvr(feedOverride);

    m_curVel = v;
    m_curStart = m_curEnd;
    m_curLen = m_nextLen;
    m_curDelta = m_nextDelta;
    m_curEnd = target;
    m_curTangential = false;
    m_curIsArc = false;
    m_sink.PointToPointActive(true);
    // CheckStop and Progress may raise out of the interpolation; the destructor reports the move
    // as done in that case too.
    struct ClearActive {
        PositionSink& sink;
        ~ClearActive() { sink.PointToPointActive(false); }
    } clearActive{m_sink};
    LogMessage(kLogPlan, "PointToPointMove MakeLinearMove");
    MakeLinearMove();
    // The interpolation stops up to one step short, and this sends the exact target and leaves the
    // path at rest.
    ChangeVelocity(0);
    LogMessage(kLogPlan, "PointToPointMove exit");
}

// Sends the positions of the buffered line, spaced by one cycle of travel. The spacing carries on
// over the joint with the previous segment through m_remSegLen, the distance already covered since
// the last position; the end point itself is not sent specially.
void Planner::MakeLinearMove()
{
    m_sink.CheckStop();
    ChangeVelocity(m_curVel);
    if (IsLogEnabled(LOG_POSITION | 3))
        LogMessage(LOG_POSITION | 3, "MakeLinearMove from X%1.3f Y%1.3f Z%1.3f C%1.3f to X%1.3f Y%1.3f Z%1.3f C%1.3f",
                   m_curStart[0], m_curStart[1], m_curStart[2], m_curStart[5], m_curEnd[0], m_curEnd[1],
                   m_curEnd[2], m_curEnd[5]);
    LogMessage(kLogPos, "MakeLinearMove start ref=%d", m_sink.Reference());
    m_progFeed = m_curVel;
    const double step = m_curVel * Cycle;
    if (!(step > 0)) {
        // Nothing to interpolate at no speed; the stop sends the end point.
        LogMessage(LOG_ALWAYS | 2, "MakeLinearMove without velocity skipped");
        return;
    }
    if (m_curTangential) {
        // Brings the knife's last angle within half a turn of the new one by whole turns: 350
        // against 10 becomes -10.
        while (m_interpPos[kCAxis] - m_curEnd[kCAxis] > 180)
            m_interpPos[kCAxis] -= 360;
        while (m_interpPos[kCAxis] - m_curEnd[kCAxis] < -180)
            m_interpPos[kCAxis] += 360;
        // The knife holds its final angle along the whole line, so C is removed from the travel
        // and the length is measured again.
        m_curStart[kCAxis] = m_curEnd[kCAxis];
        m_curDelta[kCAxis] = 0;
        m_curLen = m_curDelta.Length();
    }
    // After a faster segment the leftover can exceed a step of this one. With 0.5 left and a step
    // of 0.2, positions go out at 0.2 and 0.4 on the way to the start, and 0.1 remains for the
    // line.
    if (step < m_remSegLen) {
        LogMessage(kLogPlan, "Insert remSegLen=%1.3f", m_remSegLen);
        InterpolateLine(m_interpPos, m_curStart, step);
        LogMessage(kLogPlan, "End of Insert");
    }
    InterpolateLine(m_curStart, m_curEnd, step - m_remSegLen);
    LogMessage(kLogPos, "MakeLinearMove end ref=%d", m_sink.Reference());
}

void Planner::InterpolateLine(AxisVector from, const AxisVector& to, double s)
{
    const AxisVector delta = to - from;
    const double length = delta.Length();
    const double step = m_curVel * Cycle;
    if (!(step > 0))
        return;
    if (length > 0) {
        const double inv = 1.0 / length;
        while (s <= length) {
            Emit(from + delta * (s * inv), 0);
            s += step;
            m_sink.Progress();
        }
    } else {
        // A segment without length sends nothing. A positive s passes through and hands the old
        // remainder on: a step of 0.3 and s of 0.2 give 0.1 again.
        while (s <= 0)
            s += step;
    }
    m_remSegLen = length - s + step;
}

// The arc counterpart of MakeLinearMove: angle and height advance by equal shares per cycle in
// workpiece coordinates, and each point is transformed on its own.
void Planner::MakeCircularMove()
{
    m_sink.CheckStop();
    m_progFeed = m_curVel;
    ChangeVelocity(m_curVel);
    LogMessage(LOG_POSITION | 3, "MakeCircularMove l=%1.3f from X%1.3f Y%1.3f to X%1.3f Y%1.3f ref=%d", m_curLen,
               m_curStart[0], m_curStart[1], m_curEnd[0], m_curEnd[1], m_sink.Reference());
    const double step = m_curVel * Cycle;
    if (!(step > 0) || !(m_curLen > 0)) {
        LogMessage(LOG_ALWAYS | 2, "MakeCircularMove without velocity or length skipped");
        return;
    }
    if (step < m_remSegLen) {
        LogMessage(kLogPlan, "Insert remSegLen=%1.3f", m_remSegLen);
        InterpolateLine(m_interpPos, m_curStart, step);
        LogMessage(kLogPlan, "End of Insert");
    }
    // The arc was planned with the look-ahead transformation; it is
    // interpolated with the same one.
    const Transformation* t = m_lookahead.GetActiveTransformation();
    const int n = m_curPlane, i = (n + 1) % 3, j = (n + 2) % 3;
    const double f = step / m_curLen;
    const AxisVector start = t->ToWorkpiece(m_curStart);
    const AxisVector end = t->ToWorkpiece(m_curEnd);
    const double dH = f * (end[n] - start[n]);
    const double dA = f * (m_curEndAngle - m_curStartAngle);
    const double cOffset = dA > 0 ? 90.0 : -90.0;
    // The first position completes the step begun in the previous segment: with a step of 0.3 and
    // 0.1 left over it lies 2/3 of a step into the arc.
    const double f0 = 1 - m_remSegLen / step;
    double h = start[n] + f0 * dH;
    double angle = m_curStartAngle + f0 * dA;
    // The number of whole steps that fit, counting the leftover: a length of 1.0 plus 0.1 at a
    // step of 0.3 gives 3 positions, at 0.2, 0.5 and 0.8, and a new remainder of 0.2.
    const long count = static_cast<long>(std::floor((m_curLen + m_remSegLen) / step));
    m_remSegLen = m_curLen + m_remSegLen - count * step;
    AxisVector p = start;
    for (long k = 0; k < count; ++k) {
        p[i] = m_curCentre[i] + m_curRadius * std::cos(angle * DegToRad);
        p[j] = m_curCentre[j] + m_curRadius * std::sin(angle * DegToRad);
        p[n] = h;
        // The angle is derived from the C at the arc's start and the sweep so far, so it turns on
        // continuously through more than one revolution.
        if (m_curTangential)
            p[kCAxis] = KnifeCOnArc(t, start[kCAxis], m_curStartAngle, angle, cOffset);
        if (IsLogEnabled(LOG_POSITION | 5))
            LogMessage(LOG_POSITION | 5, "CircularMove() x=%1.3f y=%1.3f z=%1.3f", p[0], p[1], p[2]);
        Emit(t->ToMachine(p), 0);
        h += dH;
        angle += dA;
        m_sink.Progress();
    }
    LogMessage(kLogPos, "MakeCircularMove end ref=%d", m_sink.Reference());
}
