// The output stage of the real machine: machine positions become controller
// counts per motor channel (the axis compensation and the alternative Z
// axis applied), pass the tangential-knife and the backlash filters, get
// the lead-screw offsets and go to a CountSink, which puts them into the
// controller's buffer.  The reverse way turns counts read back into machine
// coordinates.
//
// Units: positions in machine units (mm, degrees for rotary axes); counts
// per unit are 4 x the axis's Resolution, negative for an inverted axis;
// velocities in units per second.
//
// Threads: one thread drives the stage (the machine's worker, or the one
// thread of a test); it takes no lock.  The parameters are read by the Init
// functions, on that thread, while the machine connects.
#pragma once
#include <cstdint>

#include "config/coordinates.h"
#include "motion/movingavg.h"

class MachineState;

// Where the counts go, called on the thread that drives the stage.
class CountSink {
public:
    virtual ~CountSink() = default;
    // One record of counts (mode as PositionSink::NextPosition).
    virtual void SendPosition(const AxisSteps& counts, int mode) = 0;
    // A path velocity that a filter delayed to its place in the stream.
    virtual void SetDelayedVelocity(double v) = 0;
    // The backlash directions changed: bit c set, channel c runs backwards.
    virtual void BacklashSignsChanged(int bits) = 0;
};

class OutputStage {
public:
    static constexpr double Cycle = 0.005; // seconds per position

    // `state`: the machine's state (alternative Z axis, backlash signs read
    // back); both outlive the stage.
    OutputStage(CountSink& sink, const MachineState& state);

    // --- set-up from the parameters -----------------------------------------
    // Counts per unit of each motor channel.
    void InitAxisScales();
    // The lead-screw maps and the backlash in force; true when the backlash
    // filter is wanted, and then InitBacklash follows with the actual
    // position read back.
    bool InitCompensation();
    void InitBacklash(const AxisVector& actualPosition);
    // The knife filter (knife cutters only) from the raw counts read back.
    void InitTangentialFilter(const AxisSteps& rawActual);
    // After a stop: the knife filter starts again from the raw counts.
    void ResetTangential(const AxisSteps& rawActual);

    // --- the stream ---------------------------------------------------------
    // One position at path velocity `velocity`; `lastSent` holds the counts
    // of the channels without an axis; `handwheel`: the handwheel jog's own
    // Z axis mapping.
    void Output(const AxisVector& pos, int mode, double velocity, bool handwheel, const AxisSteps& lastSent);
    void ToMotorSteps(const AxisVector& pos, AxisSteps& counts, bool handwheel);
    // The backlash filter's reference: the path restarts at `pos`.
    void RestartAt(const AxisVector& pos) { m_compPos = pos; }
    // The knife filter's start count: a chain starts, the path rests.
    void RestartKnife() { m_tangCount = 0; }

    // --- the reverse way --------------------------------------------------------
    // Counts of the first `channels` channels to machine coordinates.
    void ReverseCompensation(const int32_t* counts, int channels, AxisVector* pos) const;
    // The counts of `position` on `channel` of `axis` with the compensation
    // in force (for setting the controller's position).
    int PositionToSteps(int axis, int channel, double position) const;

    // --- state ------------------------------------------------------------------
    double GetAxisScale(int channel) const { return m_axisScale[channel]; }
    bool IsKnifeOn() const { return m_tangOn; }
    // Homing runs without the knife filter.
    void SetKnifeOn(bool on) { m_tangOn = on; }
    bool IsBacklashOn() const { return m_backlashOn; }
    bool IsScrewMapOn() const { return m_screwMapOn; }
    int GetBacklashSigns() const { return m_backlashSigns; }

private:
    AxisSteps ForwardCompensation(int signs) const;

    CountSink& m_sink;
    const MachineState& m_state;
    double m_axisScale[NumAxes];

    // Backlash and lead-screw compensation.
    AxisVector m_compOffset;
    AxisSteps m_compSteps;
    AxisVector m_compPos;
    AxisVector m_compPosB;
    int m_backlashSigns = 0;
    VectorFilter m_backlashFilter;
    bool m_backlashOn = false;
    bool m_screwMapOn = false;

    // Tangential knife.
    VectorFilter m_tangFilter;
    bool m_tangOn = false;
    int m_tangHalfTurn = 0;
    int m_tangTurn = 0;
    int m_tangParamB = 0, m_tangCount = 0;
    AxisSteps m_tangSteps, m_tangStepsB;
    int m_tangAxis = -1;
};
