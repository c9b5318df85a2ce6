// The look-ahead chain: one segment deep.  The newest segment waits
// ("buffered") until its successor is known, so that the corner between the
// two is judged before the buffered segment is interpolated and sent.
#include <cmath>

#include "config/logging.h"
#include "machine/machineparams.h"
#include "motion/trajectorylimits.h"
#include "realmachine/realmachine.h"

namespace {
constexpr int kLogPlan = LOG_TRAJECTORY | 3;
constexpr double kStopVelocity = 2.220446e-16;
} // namespace

// The m_next fields hold the new segment, the m_cur fields the waiting one. If none waits, the new
// one is only buffered; otherwise the corner speed decides how the waiting one is sent and which
// side of the corner is slowed.
void RealMachine::AddSegment()
{
    const bool cv = m_lookahead.TestModeBit(MODE_CONTINUOUS);
    const double maxPathVelocity = GetMachineParams().MaxFeed;
    if (!m_segPending) {
        if (m_nextVel > maxPathVelocity)
            m_nextVel = maxPathVelocity;
        StartNewPolyLine(MinXyzWorkAccel(), maxPathVelocity, cv ? CornerFilterTime() : 0.0);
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

    // Outside constant-velocity mode a corner slower than either segment means a full stop, so the
    // slow-downs below run only in constant-velocity mode.
    if (vCorner < kStopVelocity || (!cv && (vCorner < m_curVel || vCorner < m_nextVel))) {
        DoLastMove(true);
        ChangeVelocity(0);
        LogMessage(kLogPlan, "vCorn nearly Zero!");
        ShiftSegment();
        return;
    }

    if (vCorner < m_curVel) {
        // With speed 50, filter time 0.1 and length 20, d is 5: the first 17.5 go out at full
        // speed and the last 2.5 stay pending at the corner speed. A segment no longer than d is
        // slowed as a whole.
        const double d = m_curVel * m_filterTime;
        if (m_curLen > d) {
            // CutSegment overwrites the end point and angle, which the tail still needs.
            const AxisVector end = m_curEnd;
            const double endAngle = m_curEndAngle;
            CutSegment(m_curLen - d / 2);
            LogMessage(kLogPlan, "AddSegment() cut before corner l=%f", d / 2);
            // Queued state changes are held back here, since they belong behind the tail; the
            // DoLastMove(true) below pushes them.
            DoLastMove(false);
            m_curStart = m_curEnd;
            m_curStartAngle = m_curEndAngle;
            m_curEnd = end;
            m_curEndAngle = endAngle;
            m_curDelta = m_curEnd - m_curStart;
            m_curLen = d / 2;
            // DoLastMove cleared the flag; without it the tail would not be sent.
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
            // The new segment becomes current so that its first e / 2 can be cut off and sent at
            // the corner speed. The m_next fields are then trimmed to the rest, which the final
            // ShiftSegment buffers from the cut point on.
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

void RealMachine::CutSegment(double newLength)
{
    const double ratio = m_curLen > 0 ? newLength / m_curLen : 0.0;
    if (!m_curIsArc) {
        m_curDelta *= ratio;
        m_curEnd = m_curStart + m_curDelta;
    } else {
        // An arc from 0 to 90 degrees cut from length 20 to 5 ends at 22.5 degrees.
        m_curEndAngle = m_curStartAngle + ratio * (m_curEndAngle - m_curStartAngle);
        const Transformation* t = m_lookahead.GetActiveTransformation();
        // The centre and radius apply in workpiece coordinates, so the cut point is computed there
        // and turned back. Both ends are read before m_curEnd is overwritten.
        const AxisVector start = t->ToWorkpiece(m_curStart);
        const AxisVector end = t->ToWorkpiece(m_curEnd);
        const int n = m_curPlane, i = (n + 1) % 3, j = (n + 2) % 3;
        AxisVector p = start;
        p[i] = m_curCentre[i] + m_curRadius * std::cos(m_curEndAngle * DegToRad);
        p[j] = m_curCentre[j] + m_curRadius * std::sin(m_curEndAngle * DegToRad);
        p[n] = start[n] + (end[n] - start[n]) * ratio;
        m_curEnd = t->ToMachine(p);
    }
    m_curLen = newLength;
}

void RealMachine::ShiftSegment()
{
    // Must come before m_curEnd is replaced: the new segment starts where the old one, or its cut
    // piece, ended.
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
    m_curLine = GetLine();
    m_actS = m_nomS;
    m_sCountCur = m_sCount;
    if (m_pwmOnTheFly) {
        m_sCount = 0;
        m_sSum = 0;
        m_sPosCurX = m_sPosX;
        m_sPosCurY = m_sPosY;
    }
}

void RealMachine::DoLastMove(bool pushChanges)
{
    if (m_segPending) {
        LogMessage(kLogPlan, "DoLastMove()");
        if (m_curIsArc)
            MakeCircularMove();
        else
            MakeLinearMove();
        if (pushChanges)
            PushChangeQueue();
        m_segPending = false;
    }
    m_curLine = GetLine();
}

void RealMachine::StartNewPolyLine(double acceleration, double vmax, double filterTime)
{
    // An S of 0 is sent before the velocity goes to 0, a nonzero S after it. UpdatePwm(false)
    // clears m_sCount, so at most one of the two calls runs.
    if (m_sCount != 0 && m_nomS == 0)
        UpdatePwm(false);
    if (filterTime != m_filterTime) {
        m_filterTime = filterTime;
        m_acceleration = 0;
    }
    ChangeAcceleration(acceleration, vmax);
    if (m_velocity > 0)
        ChangeVelocity(0);
    LogMessage(kLogPlan, "StartNewPolyLine !");
    m_remSegLen = 0;
    if (m_sCount != 0 && m_nomS != 0)
        UpdatePwm(false);
    m_tangCount = 0;
}
