// The look-ahead chain, one segment deep, and the controller's velocity
// profile.  The newest segment waits ("buffered") until its successor is
// known, so that the corner between the two is judged before the buffered
// segment is interpolated and sent.  The controller runs its own velocity
// profile: the planner sets an acceleration (with a maximum velocity and the
// corner filter time), a path velocity for each stretch of positions, and
// the feed override that the controller applies on top.
#include <algorithm>
#include <cmath>

#include "config/linkedlist.h"
#include "config/logging.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/trajectorylimits.h"
#include "realmachine/planner.h"

namespace {
constexpr int kLogPlan = LOG_TRAJECTORY | 3;
constexpr int kLogVel = LOG_POSITION | 3; // 0x43
constexpr int kLogStep = LOG_POSITION | 4; // 0x44
constexpr double kStopVelocity = 2.220446e-16;
constexpr int kCAxis = 5;
} // namespace

// knifeFilter and backlashFilter stay false here; the owner has to set them when those filters
// run.
PlannerLimits PlannerLimits::FromParameters()
{
    const MachineParams& mp = GetMachineParams();
    const GeneralParams& gp = GetGeneralParams();
    PlannerLimits l;
    l.maxFeed = mp.MaxFeed;
    l.halfStep = mp.PositionEpsilon;
    l.trajectTol = gp.TrajectTol;
    l.workAccel = MinXyzWorkAccel();
    l.cornerFilterTime = CornerFilterTime();
    l.sCurveSpeed = gp.SCurveSpeed;
    l.sCurveRate = gp.SCurveRate;
    l.sCurveTime = gp.SCurveTime;
    l.knifeVelocity = mp.Axis[5].MaxVelocity;
    for (int k = 0; k < 3; ++k)
        l.resolution[k] = mp.Axis[k].Resolution;
    return l;
}

Planner::Planner(PositionSink& sink) : m_sink(sink), m_lookahead(wxString("Lookahead")) {}

// Takes the incoming segment, described by the m_next fields, into the chain. The corner velocity
// decides between three ways: stop at the corner, slow down around it, or run through. In each of
// them the buffered segment goes out before ShiftSegment overwrites it with the incoming one.
void Planner::AddSegment()
{
    const bool cv = m_lookahead.TestModeBit(MODE_CONTINUOUS);
    const double maxPathVelocity = m_limits.maxFeed;
    // With nothing buffered there is no corner to judge: a chain starts at rest and the segment
    // just waits for its successor.
    if (!m_segPending) {
        if (m_nextVel > maxPathVelocity)
            m_nextVel = maxPathVelocity;
        StartNewPolyLine(m_limits.workAccel, maxPathVelocity, cv ? m_limits.cornerFilterTime : 0.0);
        ShiftSegment();
        return;
    }

    // Corner vectors: the chords of lines, the end tangents of arcs (scaled
    // to the distance the corner filter covers in constant-velocity mode).
    if (m_curIsArc)
        m_curDelta = cv ? m_curEndDir * (m_curVel * m_filterTime * 0.5) : m_curEndDir;
    if (m_nextIsArc)
        m_nextDelta = cv ? m_nextStartDir * (m_nextVel * m_filterTime * 0.5) : m_nextStartDir;
    const double vCorner = MaxCornerVelocity(m_curDelta, m_nextDelta, Point3(m_curEnd), m_nextVel);

    // Without constant-velocity mode a corner that demands any slow-down becomes a full stop; with
    // it, only a corner velocity of practically zero does.
    if (vCorner < kStopVelocity || (!cv && (vCorner < m_curVel || vCorner < m_nextVel))) {
        DoLastMove(true);
        // The stop sends m_curEnd as its exact end point, so it has to come before ShiftSegment
        // replaces that end.
        ChangeVelocity(0);
        LogMessage(kLogPlan, "vCorn nearly Zero!");
        ShiftSegment();
        return;
    }

    if (vCorner < m_curVel) {
        // Only the stretch near the corner is slowed. At 100 mm/s and a filter time of 0.04 s, d
        // is 4 mm: a 10 mm segment runs 8 mm at full velocity and its last 2 mm at the corner
        // velocity. A segment of 4 mm or less runs slowly as a whole.
        const double d = m_curVel * m_filterTime;
        if (m_curLen > d) {
            // CutSegment overwrites the end and the end angle, and the slow remainder still needs
            // the old ones.
            const AxisVector end = m_curEnd;
            const double endAngle = m_curEndAngle;
            CutSegment(m_curLen - d / 2);
            LogMessage(kLogPlan, "AddSegment() cut before corner l=%f", d / 2);
            // The queued changes belong to the end of the whole segment, so they wait for the
            // remainder.
            DoLastMove(false);
            m_curStart = m_curEnd;
            m_curStartAngle = m_curEndAngle;
            m_curEnd = end;
            m_curEndAngle = endAngle;
            m_curDelta = m_curEnd - m_curStart;
            m_curLen = d / 2;
            // DoLastMove cleared the flag; without setting it again the remainder would not be
            // interpolated.
            m_segPending = true;
        } else {
            LogMessage(kLogPlan, "AddSegment() slow down before corner");
        }
        m_curVel = vCorner;
    }

    DoLastMove(true);

    if (vCorner < m_nextVel) {
        const double e = m_nextVel * m_filterTime;
        if (m_nextLen > e) {
            // The incoming segment becomes the buffered one, is cut to its first e / 2 and goes
            // out at the corner velocity. The m_next fields are then reduced to the rest, which
            // the final ShiftSegment buffers with the cut point as its start.
            ShiftSegment();
            CutSegment(e / 2);
            LogMessage(kLogPlan, "AddSegment() cut after corner l=%f", e / 2);
            m_curVel = vCorner;
            DoLastMove(false);
            m_nextLen -= e / 2;
            m_nextDelta = m_nextEnd - m_curEnd;
            m_nextStartAngle = m_curEndAngle;
        } else {
            m_nextVel = vCorner;
            LogMessage(kLogPlan, "AddSegment() slow down after corner");
        }
    }
    ShiftSegment();
}

// Shortens the buffered segment from its end, keeping the start. An arc from 0 to 90 degrees and
// 10 mm long, cut to 8 mm, has the ratio 0.8 and ends at 72 degrees.
void Planner::CutSegment(double newLength)
{
    const double ratio = m_curLen > 0 ? newLength / m_curLen : 0.0;
    if (!m_curIsArc) {
        m_curDelta *= ratio;
        m_curEnd = m_curStart + m_curDelta;
    } else {
        const double offset = m_curEndAngle > m_curStartAngle ? 90.0 : -90.0;
        m_curEndAngle = m_curStartAngle + ratio * (m_curEndAngle - m_curStartAngle);
        // Centre, radius and angles of an arc are in workpiece coordinates, so the new end is
        // computed there and then taken back to machine coordinates.
        const Transformation* t = m_lookahead.GetActiveTransformation();
        const AxisVector start = t->ToWorkpiece(m_curStart);
        const AxisVector end = t->ToWorkpiece(m_curEnd);
        const int n = m_curPlane, i = (n + 1) % 3, j = (n + 2) % 3;
        AxisVector p = start;
        p[i] = m_curCentre[i] + m_curRadius * std::cos(m_curEndAngle * DegToRad);
        p[j] = m_curCentre[j] + m_curRadius * std::sin(m_curEndAngle * DegToRad);
        p[n] = start[n] + (end[n] - start[n]) * ratio;
        if (m_curTangential)
            p[kCAxis] = KnifeCOnArc(t, start[kCAxis], m_curStartAngle, m_curEndAngle, offset);
        m_curEnd = t->ToMachine(p);
    }
    m_curLen = newLength;
}

void Planner::ShiftSegment()
{
    // The new start is the old end, so this must precede the assignment of m_curEnd below.
    m_curStart = m_curEnd;
    m_curEndDir = m_nextEndDir;
    m_curDelta = m_nextDelta;
    m_curVel = m_nextVel;
    m_curLen = m_nextLen;
    m_curIsArc = m_nextIsArc;
    if (m_nextIsArc) {
        m_curCentre = m_nextCentre;
        m_curRadius = m_nextRadius;
        m_curPlane = m_nextPlane;
        m_curStartAngle = m_nextStartAngle;
        m_curEndAngle = m_nextEndAngle;
    }
    m_segPending = true;
    m_curEnd = m_nextEnd;
    m_curTangential = m_nextTangential;
    m_curLine = m_sink.CurrentLine();
    m_sink.SegmentQueued();
}

void Planner::DoLastMove(bool pushChanges)
{
    if (m_segPending) {
        LogMessage(kLogPlan, "DoLastMove()");
        if (m_curIsArc)
            MakeCircularMove();
        else
            MakeLinearMove();
        // Pushed after the positions, so that the changes take effect behind the segment in the
        // stream.
        if (pushChanges)
            m_sink.PushChangeQueue();
        m_segPending = false;
    }
    m_curLine = m_sink.CurrentLine();
}

void Planner::StartNewPolyLine(double acceleration, double vmax, double filterTime)
{
    m_sink.ChainStarts(false);
    if (filterTime != m_filterTime) {
        // The filter time is sent together with the acceleration; clearing the stored value gets a
        // nonzero acceleration past the early return in ChangeAcceleration even when it has not
        // changed.
        m_filterTime = filterTime;
        m_acceleration = 0;
    }
    ChangeAcceleration(acceleration, vmax);
    if (m_velocity > 0)
        ChangeVelocity(0);
    LogMessage(kLogPlan, "StartNewPolyLine !");
    m_remSegLen = 0;
    m_sink.ChainStarts(true);
}

void Planner::ChangeAcceleration(double a, double vmax)
{
    // A lower vmax alone sends nothing, so m_vmax may stay above the value asked for.
    if (a == m_acceleration && !(vmax > m_vmax))
        return;
    ChangeVelocity(0);
    if (a > 1000000)
        LogMessage(LOG_POSITION | 1, "ChangeAcceleration a undefiniert!!!");
    m_sink.SetAcceleration(a, vmax, m_filterTime);
    m_acceleration = a;
    m_vmax = vmax;
}

void Planner::ChangeVelocity(double v)
{
    if (v > m_vmax) {
        if (v > m_vmax * 1.001)
            ReportAssertFailure(__FILE__, __LINE__, __func__, "v <= currVmax * 1.001", "ChangeVelocity: v > Vmax!");
        LogMessage(LOG_POSITION | 1, "ChangeVelocity !!! v=%f max=%f", v, m_vmax);
        v = m_vmax;
    }
    // This also makes a second stop harmless: at velocity 0 no further end point is sent.
    if (v == m_velocity)
        return;
    const bool knife = IsTangentialTool();
    if (v == 0) {
        // The exact end point, with the last, shorter step taking one cycle.
        const double d = (m_curEnd - m_interpPos).Length();
        if (d > m_limits.halfStep && !knife && m_velocity > 0) {
            // At 100 mm/s a cycle covers 0.5 mm; with 0.2 mm left, r is 0.4 and the last step runs
            // at 40 mm/s.
            const double r = d / (m_velocity * Cycle);
            if (r < 0.99)
                m_sink.SetPathVelocity(m_velocity * r, true);
        }
        LogMessage(kLogStep, "NextPosition(optional)");
        Emit(m_curEnd, 1);
        // The path now rests exactly on the end point, so the next chain starts without a leftover
        // distance.
        m_remSegLen = 0;
        m_sink.Stopped();
    } else if (m_sink.RunMode() != 0) {
        LogMessage(kLogStep, "ChangeVelocity != execStd");
    }
    LogMessage(kLogVel, "ChangeVelocity %f", v);
    // Behind a running filter the velocity travels through the filter.
    if (v == 0 || m_velocity == 0 || !(knife || m_limits.backlashFilter))
        m_sink.SetPathVelocity(v, false);
    m_velocity = v;
}

void Planner::ChangeFeedOvr(double percent)
{
    if (m_lookahead.TestModeBit(MODE_FEED_LOCK))
        percent = 100;
    // Feed moves are planned at 1.5 times their feed with the factor 2/3. A request of 120 percent
    // sends 80, and 80 percent of 1.5 is 1.2 times the programmed feed; requests above 150 percent
    // are cut off at 100.
    const double eff = std::clamp(percent * m_feedFactor, 0.0, 100.0);
    if (eff == m_actFeedOvr)
        return;
    LogMessage(kLogVel, "ChangeFeedOvr eff=%f fact=%f", eff, m_feedFactor);
    m_sink.SendFeedOverride(eff);
    m_actFeedOvr = eff;
}

void Planner::SetFeedFactor(double factor)
{
    if (factor == m_feedFactor)
        return;
    m_feedFactor = factor;
    // No real acceleration equals -1, so the next ChangeAcceleration stops the path and sends its
    // settings again.
    m_acceleration = -1;
}
