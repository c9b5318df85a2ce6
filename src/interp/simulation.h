// The simulated machine (demo mode): a program-execution stage, a machine
// command interface and a worker thread, exactly like the real machine, so
// that the main window drives it with the same operations and the
// interpreter runs on it unchanged.  Instead of streaming positions to a
// controller it plays every move in real time: the position advances in
// ticks of 10 ms at the programmed speed, the worker sleeps between ticks and
// serves the GUI's commands between them.
//
// Threads: the stage operations run on the worker (the interpreter of a
// program run calls them there); the command operations are called on the
// GUI thread and hand their work to the worker; the queries (state word,
// position, line, feed, spindle, overrides) may be called on any thread.
// The position is published as one consistent copy under a lock; the other
// shared values are atomic.
#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <wx/string.h>

#include "motion/backend.h"
#include "motion/frontend.h"
#include "motion/machinebase.h"
#include "motion/workerthread.h"

class GCodeParser;

// The time base of a simulated machine.  The worker lets machine time pass
// only through it: one tick of motion is Sleep(10), a pause polls with
// Sleep(100).  Tests put in a clock of their own to run long programs
// without waiting for them.
class SimulationClock {
public:
    virtual ~SimulationClock() = default;
    // Worker thread: lets `ms` milliseconds of machine time pass.
    virtual void Sleep(int ms) = 0;
};

// Real time: the worker sleeps (the clock of every simulation by default).
SimulationClock& RealTimeClock();

// ---------------------------------------------------------------------------
// The interpreter seam of a program start.
//
// A program start runs the interpreter's execution loop on the machine's
// worker thread: the parser, already targeted at the machine, executes its
// program from `label` ("%" for a program start) and answers the end state;
// an error that ended the run is recorded in the parser, whose IsOk() is
// then false.  This is the simulated machine's one call into the execution
// loop, GCodeParser::ExecuteProgram(label).
int RunParserProgram(GCodeParser& parser, const wxString& label);

// Where homing (G74) of the axes in `mask` leaves a machine standing at
// `from`: per axis in use by its home switch mode (0 stays, 1 the minimum,
// 2 the maximum, any other the home position).
AxisVector HomedPosition(const AxisVector& from, int mask);

class Simulation : public MachineBase {
public:
    // What a program start calls in place of RunParserProgram (tests play
    // programs of direct stage calls through it).  Same contract: errors
    // are recorded in the parser; errors that still leave the runner are
    // caught by the machine and recorded the same way.
    using ProgramRunner = std::function<int(GCodeParser& parser, const wxString& label)>;

    static constexpr int TickMs = 10;
    static constexpr double TickSeconds = 0.01;
    static constexpr int PauseMs = 100;

    // The interpreter of the loaded program (not owned; may be null, then a
    // program start without text ends at once with the error bit).
    explicit Simulation(GCodeParser* defaultParser);
    // Ends the worker (exit command, join).
    ~Simulation() override;

    // Set-up, before Start or while the machine is idle.  Null: real time.
    void SetClock(SimulationClock* clock);
    // Empty: RunParserProgram.
    void SetProgramRunner(ProgramRunner runner);

    // --- stage operations (worker thread) -----------------------------------
    void AddLine(const AxisVector& target, double feed, bool rapid, Condition* stop,
                 bool keepC) override;
    void AddArc(const AxisVector& target, const Point3& centre, double feed, int plane,
                bool clockwise) override;
    void SetArcStart(const AxisVector& start, bool clockwise) override;
    void AddCmd(const NcCommand& cmd) override;
    // The state's work position becomes the workpiece coordinates of the
    // simulated position.
    void WaitStop() override;
    int GetLevel() const override { return 1; }
    void SetMaxRpm(double rpm) override { maxRpm.store(rpm); }
    // 2 while the program-end or program-stop macro runs: a stop that is
    // already in force does not break that macro (its retract, spindle off
    // and coolant off still happen); 1 while the run unwinds after a stop.
    void SetRunMode(int mode) override { runMode.store(mode); }
    int GetRunMode() const override { return runMode.load(); }
    void GetPosition(AxisVector& pos) override { pos = ReadPosition(); }

    // --- command interface ----------------------------------------------------
    // Serves a waiting command; a pending stop or exit ends the run with the
    // user break (-100); a stop not while the run unwinds after it (run
    // mode 1) or while its end or stop macro runs (run mode 2), which must
    // reach the machine.  Answers the state word.  Worker thread.
    // The commands that move the machine or run programs come from
    // MachineBase (executed on the worker); the outputs and overrides are
    // set here at once.
    int OnProgress(int line) override;
    void SetOutput(int signal, bool on) override;
    // GUI thread: the worker switches the output and lets the coolant
    // mode bits follow.
    void SetOutputImmediate(int signal, bool on) override;
    bool GetOutput(int signal) override;
    bool GetInput(int signal) override;
    void SetFeedOverride(double percent) override;
    void SetSpindleOverride(double percent) override;
    double GetFeedOverride() override { return feedFactor.load() * 100.0; }
    double GetSpindleOverride() override { return spindleOverride.load(); }
    void GetActualPosition(AxisVector& pos) override { pos = ReadPosition(); }
    double GetActualFeed() override { return programmedSpeed.load() * 60.0; }
    double GetActualSpindle() override { return spindleSpeed.load(); }
    int GetCursor() override { return GetLine(); }
    int GetEstopState() override { return estopDemo; }

    // --- inspection (any thread) ----------------------------------------------
    // Seconds of the last tick that reached beyond the end of the last move.
    double GetTimeCarry() const { return timeCarry.load(); }
    double GetSpeed() const { return speed.load(); }
    double GetSpeedLimit() const { return speedLimit.load(); }
    double GetProgrammedSpeed() const { return programmedSpeed.load(); }
    double GetProgrammedS() const { return programmedS.load(); }
    double GetMaxRpm() const { return maxRpm.load(); }

protected:
    void ThreadLoop() override;

private:
    void ProcessWorkCmd();
    void RunCommand(WorkCmd& cmd);
    bool RunInterpreter(GCodeParser* p);
    void FinishRun(bool ok);
    // One tick: 10 ms of machine time, then OnProgress.
    void Tick();
    // Ticks while the speed is 0 (feed override 0): the motion stands.
    void HoldWhileStopped();
    // The speed of the move being played, from its programmed speed and
    // limit and the override the window set last (min(programmed x
    // override, limit)); stored in `speed` for the readers.  Worker only:
    // the window stores the override alone, so that no speed worked out
    // from one move's values lands in the next.
    double PlayedSpeed();
    // Through the running interpreter during a program run, else as a plain
    // Error_t (jogs and moves).
    [[noreturn]] void RaiseMotionError(int code);

    AxisVector ReadPosition() const;
    void WritePosition(const AxisVector& p);

    // A straight piece d (machine coordinates) of length L played in ticks.
    void AddLineInternal(const AxisVector& d, double L, bool rapid);
    void MappedFeedLine(const AxisVector& start, const AxisVector& end, const AxisVector& target, double feed);
    void ExecuteJog(int axis, int axis2, double step, double jogSpeed, bool positive1, bool positive2, bool snap);
    void ExecuteMoveTo(const AxisVector& target, double safeZ, double moveSpeed, bool direct);
    void ExecuteHome(int mask);
    void MoveLine(const AxisVector& target, double moveSpeed);

    mutable std::mutex positionMutex;
    AxisVector position; // written by the worker under positionMutex
    // The move's speeds: written by the worker only, read on any thread.
    std::atomic<double> programmedSpeed{0.0};
    std::atomic<double> speedLimit{0.0};
    std::atomic<double> speed{0.0};
    std::atomic<double> feedFactor{1.0}; // the feed override, set by the window
    std::atomic<double> spindleOverride{100.0};
    std::atomic<double> spindleSpeed{0.0};
    std::atomic<double> programmedS{0.0};
    std::atomic<double> maxRpm{0.0};
    std::atomic<double> timeCarry{0.0};
    // The interpreter of the current run (the default one, or a temporary
    // one while an MDI text runs); worker thread.
    GCodeParser* parser = nullptr;
    GCodeParser* const defaultParser;
    bool inProgramRun = false; // worker thread
    std::atomic<int> runMode{0}; // written by the interpreter on the worker
    std::atomic<SimulationClock*> clock;
    ProgramRunner runner;
};
