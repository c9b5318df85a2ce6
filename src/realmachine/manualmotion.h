// Manual motion of the real machine: the jog (one or two axes, a step or
// continuous, optionally ending on the step grid), the positioning move over
// the safe Z level, homing of the selected axes in the order of the homing
// setting (gantry axes squared on the way) and the probing moves that run
// until a set of stop inputs fires.  Every move goes through the machine's
// Planner as a point-to-point move.
//
// The part owns what only these motions use: whether homing or a probing
// move runs, and which axes are homed.  The owner gives it the planner, the
// axis assignment (homing detaches gantry motors on it) and the I/O mapping,
// answers the ManualMotionHost calls, and passes the parameters in force as
// a Settings value with each command.
//
// Units: lengths in machine units (mm, degrees for rotary axes), speeds per
// second.
//
// Threads: the commands run on the machine's worker (or the one thread of a
// test), and so does every host call.  The homed mask is an atomic read by
// the operator's thread; the running flags are read on the worker only.
#pragma once
#include <array>
#include <atomic>

#include "config/coordinates.h"
#include "config/errors.h"
#include "machine/machineparams.h"

class AxisConfig;
class IoMapping;
class MachineState;
class Planner;
class StopConditions;

// The switches of homing motor channel `channel` by its HomeSwitchMode:
// direction -1 or +1, the home position, the home switch (30 + channel),
// the limit switch in the homing direction and the opposite one.  False for
// mode 0 (the axis is not driven; homePosition is HomePosition all the same)
// and for modes above 4, which name no direction.
bool GetHomingSwitches(const AxisParams& params, int channel, int& direction, double& homePosition,
                       int& homeSwitch, int& limitSwitch, int& oppositeLimit);

// What manual motion asks of the machine; every call comes on the thread
// that runs the motion.
class ManualMotionHost {
public:
    virtual ~ManualMotionHost() = default;

    // --- motion begin and end -----------------------------------------------
    // A jog or positioning move may start (a refusal is reported already).
    virtual bool BeginManualMotion() = 0;
    // The motion of a homed axis may start; a code other than 0 refuses it.
    virtual Error_t BeginMotion(bool allowOpenDoor) = 0;
    // The motion is over (the no-motion timer runs).
    virtual void EndMotion() = 0;
    // A mark in the trace closes the motion.
    virtual void WriteTraceMark(double value) = 0;

    // --- stop conditions ---------------------------------------------------------
    // A copy of the machine's own set (the limit switches).
    virtual StopConditions OwnStopConditions() = 0;
    // What the machine's own set reports now: 0 nothing, 1 a stop, 2 an
    // e-stop input fires.
    virtual int CheckOwnStopInputs() = 0;
    // `set` in force from now on (a copy).
    virtual void UseStopConditions(const StopConditions& set) = 0;
    // The machine's own set in force again.
    virtual void UseOwnStopConditions() = 0;

    // --- the controller ----------------------------------------------------------
    // One I/O pass (inputs, status and position read back).
    virtual void PollController() = 0;
    // The controller's status word of the last pass (0x8: a stop input).
    virtual int ControllerStatus() = 0;
    // The position read back, machine coordinates.
    virtual const AxisVector& ActualPosition() = 0;
    virtual bool GetInput(int signal) = 0;
    // Empties the controller's buffer and synchronises with it.
    virtual void ClearBufferWithSync() = 0;
    // The controller's feed override to 0 (a break stops the motion).
    virtual void FeedOverrideZero() = 0;
    // The reaction to a break with motion still queued.
    virtual void CatchBreak() = 0;
    // Waits for standstill; the planner continues from the actual position.
    virtual void WaitStopAndSync(bool force) = 0;
    // Bits of the machine's state word (BackEnd::stateCatch, stateBreak).
    virtual void SetMotionState(int bits) = 0;
    virtual void ClearMotionState(int bits) = 0;
    // A position straight into the output stage (mode as the planner's).
    virtual void NextPosition(const AxisVector& pos, int mode) = 0;
    // Homing found axis `axis`: motor channel `channel` (and `slaveChannel`,
    // -1 for none) take `position` in the controller, which is read back.
    virtual void SetControllerPosition(int axis, double position, int channel, int slaveChannel) = 0;
    // Every axis in use is homed: the homed flag and its output on.
    virtual void AllAxesHomed() = 0;
    // A search failed: not every axis is homed any more (the homed flag
    // and its output off).
    virtual void HomingLost() = 0;
    // The knife's count folding on or (during homing) off.
    virtual void SetKnifeOn(bool on) = 0;
    // The machine state the motion works on.
    virtual MachineState& State() = 0;

    // --- the jog ---------------------------------------------------------------------
    // The jog target within the soft limits and the keep-out area for a jog
    // from `position` along `direction`; `speed` lowered where needed.
    virtual AxisVector LimitJog(const AxisVector& position, const AxisVector& direction, double step, double& speed,
                                bool snap) = 0;
    // The open door limits the speed.
    virtual bool IsSpeedLimited() = 0;

    // Raises `error` through the running program.
    [[noreturn]] virtual void RaiseError(const Error_t& error) = 0;
};

class ManualMotion {
public:
    // The parameters manual motion works with, given by its owner.
    struct Settings {
        std::array<AxisParams, NumAxes> axes;
        std::array<int, NumAxes> homingSequence{}; // logical axis homed at each step
        bool xyTogether = false;                   // X and Y to their switches together
        bool gantryHomeSeparate = false;           // each gantry motor onto its own switch
        double positionEpsilon = 0;
        bool doorLimitsJog = false; // the safety door's limited mode with a reduced speed
        double reducedSpeed = 0;    // per second
        bool treatWasZ = false;     // W (if there is one) is lifted with Z over the safe level
        bool displayInch = false;   // homing offsets shown in inches
        bool knifeCutter = false;   // the knife's count folding is on outside homing
        // From the machine's and the general parameters in force.
        static Settings FromParameters();
    };

    // All references outlive the part.
    ManualMotion(Planner& planner, AxisConfig& axes, IoMapping& io, ManualMotionHost& host);

    // --- jog and positioning move -------------------------------------------------
    void Jog(int axis, bool positive, int axis2, bool positive2, double step, double speed, bool snap,
             const Settings& settings);
    void MoveTo(const AxisVector& target, double safeZ, double speed, bool direct, const Settings& settings);
    // The door's reduced speed when it limits the jog speed.
    static void LimitSpeedForDoor(double& speed, bool doorLimited, const Settings& settings);

    // --- homing --------------------------------------------------------------------
    // axisMask: bit n = logical axis n, -1 all; setOnly: no motion.
    void Home(int axisMask, bool setOnly, const Settings& settings);
    int GetHomedAxes() const { return m_homedMask.load(); }
    void ClearHomedAxes() { m_homedMask = 0; }
    // The homed mask as given; every axis in use homed: AllAxesHomed.
    void SetHomedAxes(int mask);
    bool IsHomingActive() const { return m_homingActive; }

    // --- probing ---------------------------------------------------------------------
    // A move to `target` until `conds` fires; raises every error but the stop
    // by the set.
    void MoveToProbe(const AxisVector& target, double speed, const StopConditions& conds, const Settings& settings);
    // True when the move stopped short of the target (the set fired).
    bool MoveAxisToProbe(int axis, double distance, double speed, const StopConditions& conds,
                         const Settings& settings);
    bool IsProbing() const { return m_probing; }

private:
    void HomeAxes(int axisMask, bool setOnly);
    bool SwitchesHavePins(int axisMask, bool setOnly);
    double ApproachDistance(int axis, const AxisParams& params, int direction);
    bool ClearHomeSwitch(const AxisParams& params, int axis, int direction, int homeSwitch, int limitSwitch,
                         int oppositeLimit);
    // A failed search: the axis counts as not homed.
    void LostHome(int axis);
    void ResetPosition(int axis, double position, int channel, int slaveChannel);
    void Probe(const AxisVector& target, double speed, const StopConditions& conds);
    bool ProbeAxis(int axis, double distance, double speed, const StopConditions& conds);

    Planner& m_planner;
    AxisConfig& m_axes;
    IoMapping& m_io;
    ManualMotionHost& m_host;
    Settings m_settings; // those of the command running

    std::atomic<int> m_homedMask{0};
    bool m_probing = false;
    bool m_homingActive = false;
};
