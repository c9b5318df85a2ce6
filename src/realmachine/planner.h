// The motion planner of the real machine: it chains the interpreter's moves
// one segment ahead with corner slow-down, interpolates lines and arcs into
// one position per cycle of travel and sets the controller's own velocity
// profile (acceleration, path velocity, feed override) around them.  It
// keeps no link of its own: every position and setting goes to a
// PositionSink, which the real machine implements with its output stage and
// controller port, and a test with a recorder.
//
// The planner owns the look-ahead machine state (the modal state in force
// for the moves being planned, ahead of the machine's own state) and the
// two segments of the chain: the buffered one ("cur"), which waits until
// its successor ("next") is known so that the corner between them is
// judged before it is interpolated.
//
// Units: lengths in machine units (mm, degrees for rotary axes), velocities
// per second, accelerations per second squared, angles in degrees; one
// position per Cycle seconds of travel.
//
// Threads: one thread drives a planner and its sink (the machine's worker,
// or the one thread of a test or benchmark); it takes no lock.
#pragma once
#include "config/coordinates.h"
#include "motion/machinestate.h"

class StateChange;

// What the planner hands down, in the order of the program.  Every entry is
// called on the thread that drives the planner.
class PositionSink {
public:
    virtual ~PositionSink() = default;

    // One position of the stream in machine coordinates.  mode 0: a
    // position of the path; 1: the exact end point of a stop (the sink
    // drops it when it repeats the last one, and drains its filters);
    // 2: a position outside the stream's buffer limit.
    virtual void NextPosition(const AxisVector& pos, int mode) = 0;
    // The path velocity from the next position on.  `lastStep`: the
    // shortened last step before a stop (no other setting travels with it).
    virtual void SetPathVelocity(double v, bool lastStep) = 0;
    // A new acceleration (with the velocity limit and the corner filter
    // time); the planner has brought the path velocity to 0 before.
    virtual void SetAcceleration(double a, double vmax, double filterTime) = 0;
    // The effective feed override in percent (0..100).
    virtual void SendFeedOverride(double percent) = 0;
    // A modal change planned at the end of the buffered segment (or at
    // once when there is none); the sink owns it from here on.
    virtual void PropagateChange(StateChange* change) = 0;
    // The changes queued behind the segment that just went out are due.
    virtual void PushChangeQueue() = 0;

    // Before a segment is interpolated: raises when the machine must stop.
    virtual void CheckStop() = 0;
    // After each position of a segment: the sink may serve other commands
    // and raise on a break.
    virtual void Progress() = 0;
    // Raises the error `code` of planning (soft limits, knife plane).
    [[noreturn]] virtual void Fail(int code) = 0;

    // A new move of the program begins (it is not absorbed by the next).
    virtual void MoveBegins() = 0;
    // The incoming segment became the buffered one.
    virtual void SegmentQueued() = 0;
    // A chain starts at rest: before (false) and after (true) its
    // acceleration is set.
    virtual void ChainStarts(bool accelerationSet) = 0;
    // The path came to rest at its end point.
    virtual void Stopped() = 0;
    // A point-to-point move streams its positions (true) or is done.
    virtual void PointToPointActive(bool on) = 0;

    // The program line of the move being planned.
    virtual int CurrentLine() = 0;
    // The feed override the operator asks for, in percent.
    virtual double RequestedFeedOverride() = 0;
    // The run mode of the machine (0 the standard run).
    virtual int RunMode() { return 0; }
    // The controller's command number of the last record (for the log).
    virtual int Reference() { return 0; }
};

// The parameters the planner works with, given by its owner.
struct PlannerLimits {
    double maxFeed = 0;          // path velocity limit of feed moves
    double halfStep = 0;         // moves shorter than this are absorbed
    double trajectTol = 0;       // trajectory tolerance (constant-velocity mode)
    double workAccel = 0;        // path acceleration of feed moves
    double cornerFilterTime = 0; // corner filter of constant-velocity mode, s
    double sCurveSpeed = 0;      // rapids from this velocity on get an S curve
    double sCurveRate = 0;       // ... of this percent of the ramp time
    double sCurveTime = 0;       // ... or at least this many ms
    double knifeVelocity = 0;    // the knife axis's maximum velocity, degrees/s
    double resolution[3] = {};   // steps per unit of X, Y, Z (arc-start snap)
    bool knifeFilter = false;    // the knife filter runs: rapids turn C at its own pace
    bool backlashFilter = false; // the backlash filter runs: velocities go through it

    // From the machine's and the general parameters in force.
    static PlannerLimits FromParameters();
};

class Planner {
public:
    static constexpr double Cycle = 0.005;          // seconds per position
    static constexpr double FeedFactor = 2.0 / 3.0; // controller override of feed moves

    explicit Planner(PositionSink& sink);

    void SetLimits(const PlannerLimits& limits) { m_limits = limits; }
    const PlannerLimits& GetLimits() const { return m_limits; }

    // The modal state the moves are planned with.
    MachineState& Lookahead() { return m_lookahead; }
    const MachineState& Lookahead() const { return m_lookahead; }

    // --- moves of the program (targets in workpiece coordinates) -----------
    // A feed move (`keepC`: the knife keeps its angle) or, with `rapid`, a
    // point-to-point move at the rapid velocity.
    void AddLine(const AxisVector& target, double feed, bool rapid, bool keepC);
    // The front of a line that runs as a probing move: false when the move
    // is absorbed; otherwise the chain is out and `targetM` the machine
    // target.  The caller moves and then calls EndProbeLine.
    bool BeginProbeLine(const AxisVector& target, AxisVector& targetM);
    void EndProbeLine(const AxisVector& target) { m_lookahead.SetPosition(target); }
    void AddArc(const AxisVector& target, const Point3& centre, double feed, int plane, bool clockwise);
    void SetArcStart(const AxisVector& start, bool clockwise);
    // One straight piece in machine coordinates at `velocity`, checked
    // against the soft limits.
    void AddPiece(const AxisVector& point, double velocity);
    // A single move from the planned end to `target` (machine coordinates),
    // at most `velocity`, ending at rest.
    void PointToPointMove(const AxisVector& target, double velocity, double feedOverride);

    // --- the chain -----------------------------------------------------------
    // Interpolates the buffered segment (then the queued changes are due
    // with `pushChanges`).
    void DoLastMove(bool pushChanges);

    // --- the controller's velocity profile -------------------------------------
    void ChangeAcceleration(double a, double vmax);
    // 0 ends the path at its exact end point.
    void ChangeVelocity(double v);
    void ChangeFeedOvr(double percent);
    void SetFeedFactor(double factor);

    // --- state ------------------------------------------------------------------
    bool IsSegmentPending() const { return m_segPending; }
    const AxisVector& GetPlannedEnd() const { return m_curEnd; }
    const AxisVector& GetInterpolatedPosition() const { return m_interpPos; }
    double GetRemainder() const { return m_remSegLen; }
    double GetVelocity() const { return m_velocity; }
    double GetAcceleration() const { return m_acceleration; }
    double GetMaxVelocitySet() const { return m_vmax; }
    double GetFilterTime() const { return m_filterTime; }
    double GetFeedFactor() const { return m_feedFactor; }
    double GetFeedOverrideSent() const { return m_actFeedOvr; }
    // The program line of the buffered segment.
    int GetSegmentLine() const { return m_curLine; }
    // The programmed feed times the feed factor: the feed shown for the
    // stream's place.
    double GetStreamFeed() const { return m_feedFactor * m_progFeed; }

    // --- the owner's corrections after stops, homing and start-up -----------
    // The path starts anew at `pos`: planned end and interpolated position.
    void RestartAt(const AxisVector& pos)
    {
        m_curEnd = pos;
        m_interpPos = pos;
    }
    void SetPlannedEnd(const AxisVector& pos) { m_curEnd = pos; }
    void SetPlannedEnd(int axis, double position) { m_curEnd[axis] = position; }
    void SetInterpolatedPosition(const AxisVector& pos) { m_interpPos = pos; }
    // The buffered segment is dropped (a stop threw it away).
    void DropSegment() { m_segPending = false; }
    // The controller stands: its path velocity is 0.
    void VelocityLost() { m_velocity = 0; }
    // The controller's acceleration or feed override is unknown: the next
    // setting is sent whatever it is.
    void AccelerationLost() { m_acceleration = -1; }
    void FeedOverrideLost() { m_actFeedOvr = -1; }
    void ClearRemainder() { m_remSegLen = 0; }
    void ClearStreamFeed() { m_progFeed = 0; }
    void SetSegmentLine(int line) { m_curLine = line; }

private:
    // One position down to the sink; it becomes the interpolated position.
    void Emit(const AxisVector& pos, int mode)
    {
        m_sink.NextPosition(pos, mode);
        m_interpPos = pos;
    }
    void AddSegment();
    void StartNewPolyLine(double acceleration, double vmax, double filterTime);
    void CutSegment(double newLength);
    void ShiftSegment();
    void MakeLinearMove();
    void MakeCircularMove();
    void InterpolateLine(AxisVector from, const AxisVector& to, double firstDistance);
    // The common front of AddLine and BeginProbeLine: false when absorbed.
    bool StartLine(const AxisVector& target, AxisVector& targetM);

    PositionSink& m_sink;
    PlannerLimits m_limits;
    MachineState m_lookahead;

    // The buffered (cur) and the incoming (next) segment.
    AxisVector m_curEnd;
    AxisVector m_curStart;
    AxisVector m_nextEnd;
    AxisVector m_curDelta;
    AxisVector m_nextDelta;
    AxisVector m_curEndDir;
    AxisVector m_nextStartDir;
    AxisVector m_nextEndDir;
    double m_curVel = 0;
    double m_nextVel = 0;
    double m_nextLen = 0;
    double m_curLen = 0;
    double m_nextRadius = 0;
    Point3 m_nextCentre;
    double m_curRadius = 0;
    Point3 m_curCentre;
    bool m_segPending = false;
    bool m_curIsArc = false;
    bool m_nextIsArc = false;
    bool m_nextTangential = false;
    bool m_curTangential = false;
    int m_nextPlane = 2;
    int m_curPlane = 2;
    int m_curLine = 0;
    double m_nextStartAngle = 0, m_nextEndAngle = 0;
    double m_curStartAngle = 0, m_curEndAngle = 0;

    // Interpolation: the last position handed down and the distance of the
    // next step that the last segment left over.
    AxisVector m_interpPos;
    double m_remSegLen = 0;
    double m_progFeed = 0;

    // The controller settings in force.
    double m_filterTime = 0;
    double m_velocity = 0;
    double m_acceleration = 0;
    double m_vmax = 0;
    double m_feedFactor = 1;
    double m_actFeedOvr = -1;
};
