// The real machine: the second back end beside the simulated one.
//
// As a program-execution stage (FrontEnd) it takes the interpreter's moves
// and modal commands and hands the moves to its Planner, which chains them
// one segment ahead with corner slow-down and interpolates lines and arcs
// into one position per 5 ms of travel; as the planner's PositionSink it
// filters and compensates the positions and streams them into the
// controller's buffer, together with the modal changes that take effect
// where the controller reaches them.  As the machine command interface (BackEnd) it
// runs programs and MDI lines, overrides, outputs and the I/O poll on its
// own worker thread (WorkerThread): a command that moves the machine or runs
// a program is executed there, while the sender waits for the answer.
//
// The class is spread over several files by topic:
//   realmachine.cpp           object, worker command loop, command interface,
//                             the planner's sink
//   realmachine_modal.cpp     modal commands in the stream, spindle PWM and
//                             override, pause
//   realmachine_output.cpp    position output into the controller's buffer
//   realmachine_readback.cpp  host of the I/O cycle, stop detection, dwell
//   realmachine_io.cpp        controller start-up/shutdown, outputs, THC request
//   realmachine_safety.cpp    motion begin and end: servos, brake, current, door
//   realmachine_wait.cpp      wait for standstill, clean-up after a stop
//   realmachine_manual.cpp    host of manual motion (jog, move-to, homing,
//                             probing)
//   realmachine_handwheel.cpp handwheel jog
// and parts with state and tests of their own, each given its parameters by
// the machine: the Planner (look-ahead, interpolation, velocity), the
// OutputStage (counts, knife and backlash filters, lead-screw maps), the
// IoCycle (read-back, inputs, lubrication, mist nozzles, handset), the
// ManualMotion (jog, positioning move, homing, probing), the ControllerSetup
// (modules, the controller's description, output routing through PinRouting,
// THC words).
// The commands that only forward to the worker come from MachineBase.
//
// Units: lengths in machine units (mm, degrees for rotary axes), velocities
// per second, accelerations per second squared, angles in degrees; one
// controller position per 5 ms of travel; controller counts per unit are
// 4 x the axis's Resolution, negative for an inverted axis.
//
// Threads: the operator's thread calls the BackEnd operations; everything
// that talks to the controller for motion runs on the worker (or, in tests
// and benchmarks, on the one thread that drives the stage).  Fields read by
// other threads are atomics; the actual position is copied under a lock.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>
#include <wx/string.h>

#include "config/coordinates.h"
#include "config/errors.h"
#include "io/iomapping.h"
#include "machine/axisconfig.h"
#include "motion/backend.h"
#include "motion/frontend.h"
#include "motion/machinebase.h"
#include "motion/machinestate.h"
#include "motion/movingavg.h"
#include "motion/workerthread.h"
#include "driver/src/controllerport.h"
#include "realmachine/controllersetup.h"
#include "realmachine/handwheeljog.h"
#include "realmachine/iocycle.h"
#include "realmachine/manualmotion.h"
#include "realmachine/outputstage.h"
#include "realmachine/planner.h"
#include "realmachine/safetyplc.h"

class GCodeParser;
class TraceBuffer;
struct AxisParams;
class IoModuleBase;
class RealMachine;


// Runs a parser's program ("%" = from its start) for a program start or an
// MDI text on the machine's worker; returns whether the parser recorded no
// error.  Without a runner (the program) GCodeParser::ExecuteProgram runs;
// tests install one that drives the stage operations directly.
using ProgramRunner = std::function<bool(GCodeParser* parser, RealMachine& machine)>;
void SetProgramRunner(ProgramRunner runner);

class RealMachine : public MachineBase,
                    private PositionSink,
                    private CountSink,
                    private IoCycleHost,
                    private ManualMotionHost,
                    private ControllerSetupHost {
public:
    static constexpr double Cycle = Planner::Cycle;           // seconds per position
    static constexpr double FeedFactor = Planner::FeedFactor; // controller override of feed moves

    // `parser`: the main window's parser (not owned, may be null);
    // `port`: the controller link (the driver unless a test gives another).
    explicit RealMachine(GCodeParser* parser, ControllerPort* port = nullptr);
    ~RealMachine() override;

    // --- FrontEnd -----------------------------------------------------------
    void StartProgram(const wxString& name) override;
    void ResetRunFlags() override;
    void EndProgram() override;
    void AddLine(const AxisVector& target, double feed, bool rapid, Condition* until, bool keepC) override;
    void AddArc(const AxisVector& target, const Point3& centre, double feed, int plane, bool clockwise) override;
    void SetArcStart(const AxisVector& start, bool clockwise) override;
    void AddCmd(const NcCommand& cmd) override;
    void WaitStop() override;
    int GetLevel() const override { return 2; }
    void SetMaxRpm(double s) override;
    void SetRunMode(int mode) override;
    int GetRunMode() const override { return m_runMode.load(); }
    void GetPosition(AxisVector& pos) override;

    // --- BackEnd ------------------------------------------------------------
    // Program runs, MDI, jog, move-to, homing, stop and THC come from MachineBase;
    // the commands below are packed for the worker here or answered at once.
    bool Start() override;
    void RequestWaitStop() override;
    void SetOutput(int signal, bool on) override;
    void SetOutputImmediate(int signal, bool on) override;
    void SetAnalogOutput(int signal, double percent) override;
    void InternalSetOutput(int signal, bool on, bool immediate) override;
    bool GetInput(int signal) override;
    double GetAnalogInput(int signal) override;
    bool GetOutput(int signal) override;
    int GetEstopState() override;
    int GetEstopFlags() override { return m_estopFlags.load(); }
    int GetStopReason() override;
    void PollIo() override;
    void SetFeedOverride(double percent) override;
    void SetSpindleOverride(double percent) override;
    void SetThirdOverride(double percent) override;
    void AcceptSpindleOverride() override;
    double GetFeedOverride() override { return m_feedOvrReq.load(); }
    double GetSpindleOverride() override { return m_spindleOvr.load(); }
    void GetActualPosition(AxisVector& pos) override;
    double GetActualFeed() override { return 60.0 * m_actFeed.load(); }
    double GetActualSpindle() override;
    double GetArcVoltage() override;
    int GetCursor() override;
    int GetBufferLevel() override { return m_io.GetBufferLevel() & 0x7FFF; }
    int OnProgress(int line) override;
    // Worker: also runs a pass of the I/O cycle with the stop checks when
    // none ran for kBlockPollMs (a program that moves nothing still sees
    // the emergency stop and keeps the controller's inputs fresh).
    void BetweenBlocks(int line) override;
    static constexpr int kBlockPollMs = 50;
    // GUI thread: the I/O cycle's flag or the driver's judgement now.
    bool IsConnectionBad() override { return m_io.IsLinkReportedBad(); }
    // GUI thread: true once after the machine connected again by itself
    // (PollIo after a lost link); every axis must be homed again then.
    bool TakeReconnected() { return m_reconnected.exchange(false); }
    // GUI thread (the connection notice's "Cancel"): the lost link is given
    // up, after an attempt of the worker to connect it again has ended
    // (WaitReconnectEnded).
    void ForceClose() override;
    int GetHandwheelValue(int index) override;
    void SetHandWheelPos(int count, int timeStamp, int elapsed) override;
    void SetHandwheelJog(bool on, int axis, double stepPerCount, double speed, bool snap) override;
    void SetDisplayText(const wxString& text) override;
    void SetDisplayMode(int mode) override;
    void ReleaseDoorLock() override;
    bool IsSpeedLimited() override { return m_safety.GetDoorState() == SafetyPlc::DoorLimited; }
    void SetMaintenanceMode(bool on) override;
    void SetPwmBias(double fraction) override;
    void StartLubrication() override;
    double TakeTravelDistance() override;
    void EnableModbus(bool on) override;
    void SetHomedAxes(int mask) override;

    // --- further operations of the main window --------------------------------
    void ClearHomedAxes() { m_manual.ClearHomedAxes(); }
    int GetHomedAxes() const { return m_manual.GetHomedAxes(); }
    bool IsServoReadyOnEstop() const { return m_servoReadyOnEstop; }
    bool HasDriverError() const { return !m_link.ok; }
    // Opens the module list and configures the main controller; true when
    // the controller is open and set up.  Off the worker (the main window's
    // connection and configuration) each first waits for an attempt of the
    // worker to connect a lost controller again (WaitReconnectEnded).
    bool InitInOut();
    void ShutdownInOut();
    // The part of InitInOut after the modules are open, for a main module
    // handle that is already open (tests and tools).
    bool ConnectMainModule(uint32_t module, IoModuleBase* mainModule);

    // --- state for displays and tests ------------------------------------------
    SafetyPlc& GetSafety() { return m_safety; }
    const StopConditions& GetStopConditions() const { return m_stopConds; }
    const StopConditions& GetActiveStopConditionSet() const { return m_activeStopConds; }
    bool IsHomingActive() const { return m_manual.IsHomingActive(); }
    bool IsProbing() const { return m_manual.IsProbing(); }
    const AxisVector& GetActualPositionNow() const { return m_io.GetPosition(); }
    const HandwheelJog& GetHandwheelJog() const { return m_wheel; }
    double GetArcVoltageNominal() const { return m_arcVoltNom; }
    void SetThcLimits(double zMin, double zMax) { m_thcZMin = zMin, m_thcZMax = zMax; }
    // Passes of the wait for standstill without any progress of the
    // controller (buffer, reference number, position, status) after which
    // the wait gives up with a stop error; about 50 ms a pass.
    static constexpr int WaitStopStallPasses = 200;
    Planner& GetPlanner() { return m_planner; }
    const Planner& GetPlanner() const { return m_planner; }
    IoCycle& GetIoCycle() { return m_io; }
    ManualMotion& GetManualMotion() { return m_manual; }
    TraceBuffer* GetTraceBuffer() const { return m_trace; }
    uint32_t GetModule() const { return m_link.module; }
    int GetReference() const { return m_ref; }
    int GetLastReference() const { return m_io.GetLastReference(); }
    const AxisSteps& GetSentSteps() const { return m_sentSteps; }
    double GetAxisScale(int channel) const { return m_output.GetAxisScale(channel); }
    double GetNominalS() const { return m_nomS; }
    double GetSignedSpindle() const { return m_spindleSigned; }
    int GetPositionChannels() const { return m_link.channels; }
    int GetBufferHighWater() const { return m_bufHighWater; }
    void SetBufferHighWater(int level) { m_bufHighWater = level; }
    uint64_t GetPositionsSent() const { return m_positionsSent; }
    bool IsPwmOnTheFly() const { return m_pwmOnTheFly; }
    GCodeParser* GetParser() const { return m_parser; }

    // --- steps of the output stage, the I/O cycle and manual motion -----------
    void UpdatePwm(bool onTheFly);
    void PauseProgram();
    // Sends the spindle override when it changed (`resend`: also when not,
    // for a new connection); the value readers see is always one sent.
    void ChangeSpindleOvr(double percent, bool resend = false);
    void AcceptArcVoltageOverride();
    void NextPosition(const AxisVector& pos, int mode) override; // PositionSink, ManualMotionHost
    void InitAxisScales();
    void CheckMachineStop(bool servoTest);
    void HandleDriverError() override; // ControllerSetupHost
    // Worker, while the machine waits for the controller in a motion (room
    // in its buffer, the end of a move, a dwell): a link the I/O cycle found
    // bad is a lost link, as a failed send is (m_link.ok false), so that
    // the motion stops now, not when the driver gives the link up.  True
    // when the link is lost.
    bool MotionLinkLost();
    void InternalDelay(double seconds, Condition* until, bool waitForCondition);
    void WriteTraceMark(double value) override;
    void InternalWaitStop(bool force);
    void WaitStopAndSync(bool force) override;
    void CatchBreak() override;
    // Probing moves of the program and of tests (ManualMotion's, with the
    // parameters in force).
    void MoveToProbe(const AxisVector& target, double speed, StopConditions conds);
    // True when the move stopped short of the target (the set fired).
    bool MoveAxisToProbe(int axis, double distance, double speed, StopConditions conds);
    void SetPwm(int signal, double percent, bool onTheFly, double time);
    void ClearBufferWithSync() override;
    Error_t BeginMotion(bool allowOpenDoor) override;
    bool BeginManualMotion() override;
    int WaitServosReady();
    void EndMotion() override;
    void CheckMotionTimer();
    int GetServosNotReady();
    void CheckServoReadyInputs();
    void ReduceCurrent();
    void ServosOff(bool force);
    bool UnlockDoor();
    // Every output off at a machine stop (those kept at a stop excepted), the
    // door state following the drives.
    void AllOutputsOffAtStop();
    void SetThcMode();

    // Manual motion (ManualMotion's, with the parameters in force): jog,
    // positioning move, homing; and the handwheel jog.
    void ExecuteJog(int axis, bool positive, int axis2, bool positive2, double step, double speed, bool snap);
    void ExecuteMoveTo(const AxisVector& target, double safeZ, double speed, bool direct);
    void LimitJogSpeedForDoor(double& speed);
    // axisMask: bit n = logical axis n, -1 all; setOnly: no motion.
    void ExecuteHome(int axisMask, bool setOnly);
    void StartHandwheelJog(int axis, double step, double speed, bool snap);
    void ExecuteHandwheelJog();
    void StopHandwheelJog();
    void HandleBreak();
    int GetNoMotionTime() const { return m_noMotionTime; }

protected:
    void ThreadLoop() override;

private:
    // Worker command dispatch.
    void ProcessWorkCmd();
    void RunProgramCommand(const wxString* text, bool withText);

    // Errors of planning and link, raised through the running parser.
    [[noreturn]] void Raise(const Error_t& error);
    [[noreturn]] void Raise(int code) { Raise(Error_t(code)); }

    // --- PositionSink (worker thread) ------------------------------------------
    void SetPathVelocity(double v, bool lastStep) override;
    void SetAcceleration(double a, double vmax, double filterTime) override;
    void SendFeedOverride(double percent) override;
    void PropagateChange(StateChange* change) override;
    void PushChangeQueue() override;
    void CheckStop() override { CheckMachineStop(true); }
    void Progress() override { OnProgress(0); }
    [[noreturn]] void Fail(int code) override { Raise(code); }
    void MoveBegins() override { m_segCounter = 0; }
    void SegmentQueued() override;
    void ChainStarts(bool accelerationSet) override;
    void Stopped() override { m_output.RestartKnife(); }
    void PointToPointActive(bool on) override { m_waitActive = on; }
    int CurrentLine() override { return GetLine(); }
    double RequestedFeedOverride() override { return m_feedOvrReq.load(); }
    int RunMode() override { return m_runMode.load(); }
    int Reference() override { return m_ref; }
    // The planner's limits from the parameters, with the filters in force.
    void UpdatePlannerLimits();

    // --- IoCycleHost (worker thread) --------------------------------------------
    bool LinkUp() override;
    void CheckLink() override;
    void ReferenceReached(int ref) override;
    void PositionRead(const AxisVector& machinePos) override;
    void Supervise(int gauge, int status, uint32_t mainInputs) override;
    bool HandwheelJogActive() override;
    bool MistCoolantOn() override;
    void SwitchOutput(int signal, bool on) override;
    void ResendRefusedOutputs() override;

    // --- CountSink (worker thread) ---------------------------------------------
    // Waits for room in the controller's buffer (polling the I/O meanwhile).
    void SendPosition(const AxisSteps& counts, int mode) override;
    // One position about to go out (`full`: the controller's buffer is
    // full and the stream waits for room).
    void NoteStreamPace(bool full);
    void SetDelayedVelocity(double v) override;
    void BacklashSignsChanged(int bits) override;

    // --- ManualMotionHost (worker thread) ------------------------------------------
    // (BeginManualMotion, BeginMotion, EndMotion, WriteTraceMark, GetInput,
    // ClearBufferWithSync, CatchBreak, WaitStopAndSync, NextPosition,
    // IsSpeedLimited are the machine's own.)
    [[noreturn]] void RaiseError(const Error_t& error) override { Raise(error); }
    StopConditions OwnStopConditions() override { return m_stopConds; }
    int CheckOwnStopInputs() override { return m_stopConds.CheckStopInputs(false); }
    void UseStopConditions(const StopConditions& set) override;
    void UseOwnStopConditions() override { UseStopConditions(m_stopConds); }
    void PollController() override { m_io.Poll(true); }
    int ControllerStatus() override { return m_io.GetStatus(); }
    const AxisVector& ActualPosition() override { return m_io.GetPosition(); }
    void FeedOverrideZero() override { m_port.FeedOverrideZero(m_link.module); }
    void SetMotionState(int bits) override { SetStateBits(bits); }
    void ClearMotionState(int bits) override { ClearStateBits(bits); }
    void SetControllerPosition(int axis, double position, int channel, int slaveChannel) override;
    void AllAxesHomed() override;
    void HomingLost() override;
    void SetKnifeOn(bool on) override { m_output.SetKnifeOn(on); }
    MachineState& State() override { return *machineState; }
    AxisVector LimitJog(const AxisVector& position, const AxisVector& direction, double step, double& speed,
                        bool snap) override;

    void ClearingAfterStop();
    // --- ControllerSetupHost (the connecting thread, the worker) --------------------
    // Buffered output through the output command path (as command 11).
    void SetOutputDirect(int signal, bool on) override { SetPwm(signal, 0.0, on, 0.0); }
    void SendPwmDuty(double percent) override;

    // GUI thread (the I/O poll's tick): after a lost link, hands one
    // attempt at a time to the worker (idle), at most one a second; the
    // tick itself never searches or scans.
    void TryReconnect();
    // Worker: one attempt: the main controller searched and, when it
    // answers, the modules opened and the machine connected again.
    void Reconnect();
    // Set by Reconnect when the link is made again, taken by the main
    // window (TakeReconnected, GUI thread), which finishes the connection
    // as after any other one.
    std::atomic<bool> m_reconnected{false};
    // An attempt is handed to the worker and not finished yet.
    std::atomic<bool> m_reconnecting{false};
    // Off the worker (GUI thread): until no attempt is under way, at most
    // kReconnectWaitMs (the search's scan passes and the connection after
    // them), logged at the bound.  The window's own close or opening of the
    // I/O would otherwise meet the worker's: the attempt opened the I/O
    // again behind the window's close, or set it up while the window freed
    // the modules and the trace buffer it uses.
    void WaitReconnectEnded();
    static constexpr int kReconnectWaitMs = 15000;
    // GUI thread: when the last attempt was handed over.
    std::chrono::steady_clock::time_point m_lastReconnect{};
    // Worker: the search for the lost controller was told (once per loss).
    bool m_reconnectTold = false;

    ControllerPort& m_port;
    ControllerLink m_link;

    // The look-ahead, the interpolation and the velocity profile.
    Planner m_planner{*this};
    // Counts, filters and compensation of the positions.
    OutputStage m_output{*this, RealState()};
    // Read-back, inputs and the services of each pass.
    IoCycle m_io{m_port, m_link, GetIoMapping(), m_output, *this, *this};
    // Jog, positioning move, homing and probing.
    ManualMotion m_manual{m_planner, GetAxisConfig(), GetIoMapping(), *this};
    // Modules, the controller's description, output routing, THC words.
    ControllerSetup m_setup{m_port, m_link, GetIoMapping(), GetAxisConfig(), m_output, *this};

    // Controller stream and read-back.
    TraceBuffer* m_trace = nullptr;
    int m_ref = 0;

    // Output changes the link refused, owed to the controller until a good
    // pass of the I/O cycle sends them again; forgotten when the link
    // closes or a controller is connected.  Guarded by the I/O mapping's lock.
    struct RefusedOutput {
        int signal;
        bool immediate;
        bool operator==(const RefusedOutput&) const = default;
    };
    std::vector<RefusedOutput> m_refusedOutputs;
    // The second half of InternalSetOutput: the change to the pins (the
    // mapping's lock is taken here, and left before the records go out).
    void SendOutput(int signal, bool on, bool immediate);
    // The main module's whole output word as its image holds it, under
    // the mapping's send lock; m_ref takes its reference when it is taken.
    void SendMainOutputWord();
    void ForgetRefusedOutputs();
    // At a connection, right after the controller's buffer is cleared:
    // every open module gets its whole output word, all off, and the output
    // signals on module pins are off with it, so that what the window shows
    // is what the modules have, also after a lost link that left a module
    // with outputs on (or one switched off and on again).  The start-up and
    // the window switch on again what belongs on.
    void StartWithOutputsOff();

    // Spindle, PWM, torch height control.
    double m_spindleSigned = 0;
    double m_nomS = 0;
    double m_actS = 0;
    int m_sCountCur = 0;
    int m_sCount = 0;
    double m_sPosX = 0, m_sPosY = 0;
    double m_sPosCurX = 0, m_sPosCurY = 0;
    double m_pwmTime = 0;
    bool m_pwmOnTheFly = false;
    bool m_thcAvailable = false;
    bool m_thcAuto = false;
    double m_arcVoltNom = 0;
    double m_thcZMin = 0, m_thcZMax = 0;
    double m_sSum = 0;

    // Controller stream.
    AxisSteps m_sentSteps;
    int m_bufHighWater = 400;
    int m_segCounter = 0;
    bool m_moving = false;
    uint64_t m_positionsSent = 0;
    // The stream's pace (NoteStreamPace), worker thread only: since when it
    // is measured (lead -1: not measured, the machine stood), the positions
    // sent since; whether the operator was told in this run that the stream
    // fell behind.
    std::chrono::steady_clock::time_point m_streamSince;
    int m_streamLead = -1;
    uint64_t m_streamCount = 0;
    bool m_streamBehindTold = false;
    bool m_streamWatched = false; // a program or MDI text runs

    // Overrides.
    std::atomic<double> m_feedOvrReq{100};
    double m_spindleOvrReq = 100;
    std::atomic<double> m_spindleOvr{100};
    double m_toolMaxS = 0;

    SafetyPlc m_safety;
    GCodeParser* m_parser;
    StateChangeList m_changes;
    StopConditions m_stopConds;
    // The set in force, held by value: a jog, homing or probing move puts a
    // copy of its own set here and puts m_stopConds back afterwards.
    StopConditions m_activeStopConds;
    std::atomic<double> m_actFeed{0};

    // Handset and handwheel.
    HandwheelJog m_wheel;
    std::atomic<int> m_estopFlags{0};
    std::atomic<bool> m_waitActive{false};

    // Timers and services of the I/O cycle.
    int m_noMotionTime = 0;
    bool m_servosGoingOff = false;
    bool m_servoReadyMapped = false;
    bool m_servoReadyOnEstop = false;
    std::atomic<int> m_runMode{0};
};
