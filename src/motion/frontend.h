// The program-execution stage interface, the command word of a block and the
// torch-height-control state that every stage carries.
//
// The interpreter holds one stage as its target and calls the operations on
// it directly, move by move and command by command; nothing is queued in
// between.  Targets are in workpiece coordinates, a position read back is in
// machine coordinates; lengths are mm, feeds mm per second (F / 60), a rapid
// move passes the feed -1.  The calls are the interpreter's hottest path:
// they take their arguments by reference and allocate nothing.
#pragma once
#include <atomic>
#include <wx/string.h>

#include "config/coordinates.h"

class Condition;
class MachineState;

// The command word of the add-command operation; copied by value into state
// changes and queues.  Letters: '#' variable, 'G' G function or modal switch,
// 'M' M function, 'm' torch on (M3 of a plasma cutter), 'O' digital output,
// 'S' spindle speed, 'T' tool, 'F' feed, 'L' L function, 'P' P word, 'b'
// backlash directions, any other letter a plain word value.
struct NcCommand {
    char code = 0;
    bool flag = false;
    int number = 0; // -1 for a plain word value
    double value = 0.0;
    double value2 = 0.0;
    double value3 = 0.0;
    Condition* condition = nullptr; // stop condition of a dwell, not owned

    NcCommand() = default;
    NcCommand(char code_, int number_) : code(code_), number(number_) {}
    NcCommand(char code_, int number_, double value_, bool flag_ = false)
        : code(code_), flag(flag_), number(number_), value(value_)
    {
    }
};

// The longest dwell ('G' 4) a stage waits, in seconds: about 31 years, far
// beyond any real wait and still a whole number of milliseconds on every
// clock.  Longer dwells, and dwells that are no number, are refused.
constexpr double kMaxDwellSeconds = 1e9;

// Torch height control of a plasma cutter: the program's request lives in
// mode bit 17 of the stage's machine state, the operator's enable in bit 18.
// Changed by the worker that runs the program, and by the GUI thread only
// while no program runs; the flags are atomic so that the GUI may read them
// for its status display at any time.
class ThcState {
public:
    static constexpr int ProgramBit = 17;
    static constexpr int EnableBit = 18;

    ThcState() = default;
    virtual ~ThcState() = default;

    void BeginProgram();
    void EndProgram();
    // The program's M46: true when `active` went from false to true.
    bool ProgramOn();
    // The program's M47.
    void ProgramOff();
    // Returns `changed` and clears it.
    bool TakeChanged();
    // The operator's switch: true when `active` changed; false while no
    // program runs (the enable is only recorded then).
    bool SetEnable(bool on);
    void SetAutomatic(bool on) { automatic.store(on); }
    bool IsAutomatic() const { return automatic.load(); }
    bool IsOn() const { return on.load(); }
    bool IsActive() const { return active.load(); }
    bool IsProgramRunning() const { return programRunning.load(); }
    void SetMachineState(MachineState* state) { machineState = state; }

    ThcState(const ThcState&) = delete;
    ThcState& operator=(const ThcState&) = delete;

private:
    bool TestBit(int bit) const;
    void WriteBit(int bit, bool value);

    std::atomic<bool> active{false};
    std::atomic<bool> on{false};
    std::atomic<bool> programRunning{false};
    std::atomic<bool> automatic{false};
    std::atomic<bool> changed{false};
    MachineState* machineState = nullptr;
};

class FrontEnd {
public:
    FrontEnd() = default;
    virtual ~FrontEnd() = default;

    virtual void StartProgram(const wxString& name) { (void)name; }
    virtual void ResetRunFlags() {}
    virtual void EndProgram() {}
    // Feed -1 and rapid true for G0; stop: the UNTIL condition or null; keepC:
    // the C coordinate of the target is taken as programmed.
    virtual void AddLine(const AxisVector& target, double feed, bool rapid, Condition* stop,
                         bool keepC) = 0;
    // plane: index of the axis normal to the arc plane (2 = XY); the arc runs
    // in axes (plane + 1) % 3 and (plane + 2) % 3.
    virtual void AddArc(const AxisVector& target, const Point3& centre, double feed, int plane,
                        bool clockwise) = 0;
    virtual void SetArcStart(const AxisVector& start, bool clockwise)
    {
        (void)start, (void)clockwise;
    }
    // Marks the following path as violating a soft limit or keep-out zone.
    virtual void SetLimitMark(bool on) { (void)on; }
    virtual void BeginCompensation() {}
    virtual void AddProgrammedLine(const AxisVector& target) { (void)target; }
    virtual void AddProgrammedArc(const AxisVector& target, const Point3& centre, int plane,
                                  bool clockwise)
    {
        (void)target, (void)centre, (void)plane, (void)clockwise;
    }
    virtual void EndCompensation() {}
    virtual void AddCmd(const NcCommand& cmd) = 0;
    // Returns when the machine stands.
    virtual void WaitStop() {}
    // 0 preview and radius compensation, 1 simulated machine and block
    // search, 2 real machine.
    virtual int GetLevel() const { return 0; }
    virtual void SetLine(int l) { line.store(l, std::memory_order_relaxed); }
    virtual void SetMachineState(MachineState* state)
    {
        machineState = state;
        thcState.SetMachineState(state);
    }
    // Maximum spindle speed of the current tool (0 = none).
    virtual void SetMaxRpm(double rpm) { (void)rpm; }
    // 0 normal, 2 while the program-end or program-stop macro runs.
    virtual void SetRunMode(int mode) { (void)mode; }
    virtual int GetRunMode() const { return 0; }
    // Machine coordinates; leaves the vector untouched by default.
    virtual void GetPosition(AxisVector& pos) { (void)pos; }

    // The current program line as the user interface shows it (any thread).
    int GetLine() const { return line.load(std::memory_order_relaxed); }
    MachineState* GetMachineState() const { return machineState; }
    ThcState& GetThcState() { return thcState; }
    const ThcState& GetThcState() const { return thcState; }

    FrontEnd(const FrontEnd&) = delete;
    FrontEnd& operator=(const FrontEnd&) = delete;

protected:
    ThcState thcState;
    std::atomic<int> line{0};
    MachineState* machineState = nullptr;
};
