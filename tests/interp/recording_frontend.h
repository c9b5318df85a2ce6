// A program-execution stage for tests that records every call it receives,
// in order.  The level is chosen by the test (0 preview, 1 simulated
// machine, 2 real machine).  Like the simulated machine it executes every
// command on its machine state (when it has one) and keeps the machine
// position of the last move, which GetPosition hands back; a test may set
// that position, and may make its waits raise a stop.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include <wx/string.h>

#include "motion/frontend.h"
#include "motion/machinestate.h"

struct StageCall {
    enum Kind {
        StartProgram,
        ResetRunFlags,
        EndProgram,
        AddLine,
        AddArc,
        SetArcStart,
        SetLimitMark,
        BeginCompensation,
        AddProgrammedLine,
        AddProgrammedArc,
        EndCompensation,
        AddCmd,
        WaitStop,
        SetLine,
        SetMaxRpm,
        SetRunMode,
        GetPosition,
    };
    Kind kind;
    AxisVector target;   // AddLine, AddArc, SetArcStart, AddProgrammed*
    Point3 centre;       // arcs
    double feed = 0;     // AddLine, AddArc; SetMaxRpm: the speed
    bool rapid = false;  // AddLine
    bool keepC = false;  // AddLine
    const Condition* condition = nullptr;
    int plane = 0;       // arcs
    bool flag = false;   // arcs: clockwise; SetLimitMark: on
    NcCommand cmd;       // AddCmd
    int number = 0;      // SetLine: line; SetRunMode: mode
    wxString text;       // StartProgram
};

class RecordingFrontEnd : public FrontEnd {
public:
    explicit RecordingFrontEnd(int level = 0) : m_level(level) {}

    void StartProgram(const wxString& name) override { Push(StageCall::StartProgram).text = name; }
    void ResetRunFlags() override { Push(StageCall::ResetRunFlags); }
    void EndProgram() override { Push(StageCall::EndProgram); }
    void AddLine(const AxisVector& target, double feed, bool rapid, Condition* stop, bool keepC) override
    {
        StageCall& c = Push(StageCall::AddLine);
        c.target = target;
        c.feed = feed;
        c.rapid = rapid;
        c.condition = stop;
        c.keepC = keepC;
        MoveTo(target);
    }
    void AddArc(const AxisVector& target, const Point3& centre, double feed, int plane, bool clockwise) override
    {
        StageCall& c = Push(StageCall::AddArc);
        c.target = target;
        c.centre = centre;
        c.feed = feed;
        c.plane = plane;
        c.flag = clockwise;
        MoveTo(target);
    }
    void SetArcStart(const AxisVector& start, bool clockwise) override
    {
        StageCall& c = Push(StageCall::SetArcStart);
        c.target = start;
        c.flag = clockwise;
    }
    void SetLimitMark(bool on) override { Push(StageCall::SetLimitMark).flag = on; }
    void BeginCompensation() override { Push(StageCall::BeginCompensation); }
    void AddProgrammedLine(const AxisVector& target) override { Push(StageCall::AddProgrammedLine).target = target; }
    void AddProgrammedArc(const AxisVector& target, const Point3& centre, int plane, bool clockwise) override
    {
        StageCall& c = Push(StageCall::AddProgrammedArc);
        c.target = target;
        c.centre = centre;
        c.plane = plane;
        c.flag = clockwise;
    }
    void EndCompensation() override { Push(StageCall::EndCompensation); }
    void AddCmd(const NcCommand& cmd) override
    {
        Push(StageCall::AddCmd).cmd = cmd;
        if (machineState && m_execute)
            ExecuteStateChange(*machineState, cmd);
    }
    void WaitStop() override
    {
        Push(StageCall::WaitStop);
        if (onWaitStop)
            onWaitStop();
    }
    int GetLevel() const override { return m_level; }
    void SetLine(int l) override
    {
        FrontEnd::SetLine(l);
        Push(StageCall::SetLine).number = l;
    }
    void SetMaxRpm(double rpm) override { Push(StageCall::SetMaxRpm).feed = rpm; }
    void SetRunMode(int mode) override
    {
        m_runMode = mode;
        Push(StageCall::SetRunMode).number = mode;
    }
    int GetRunMode() const override { return m_runMode; }
    void GetPosition(AxisVector& pos) override
    {
        Push(StageCall::GetPosition);
        pos = m_position;
    }

    // --- for the test ---
    void SetLevel(int level) { m_level = level; }
    // Machine coordinates.
    void SetPosition(const AxisVector& p) { m_position = p; }
    // Whether commands are executed on the machine state (default on).
    void SetExecuteCommands(bool on) { m_execute = on; }
    void Clear() { calls.clear(); }
    std::vector<StageCall> Of(StageCall::Kind kind) const
    {
        std::vector<StageCall> v;
        for (const StageCall& c : calls)
            if (c.kind == kind)
                v.push_back(c);
        return v;
    }
    // Commands as "code:number=value" texts (flag as "+"), e.g. "G:-1=1", "M:3+".
    std::vector<std::string> Commands() const
    {
        std::vector<std::string> v;
        for (const StageCall& c : calls)
            if (c.kind == StageCall::AddCmd)
                v.push_back(Describe(c.cmd));
        return v;
    }
    static std::string Describe(const NcCommand& cmd)
    {
        char buf[96];
        snprintf(buf, sizeof buf, "%c:%d=%g%s", cmd.code, cmd.number, cmd.value, cmd.flag ? "+" : "");
        return buf;
    }

    std::vector<StageCall> calls;
    // Called in every WaitStop once it is recorded: a test throws the user
    // break there, as a machine that was stopped raises it in its wait.
    std::function<void()> onWaitStop;

private:
    StageCall& Push(StageCall::Kind kind)
    {
        calls.push_back(StageCall{kind, {}, {}, 0, false, false, nullptr, 0, false, {}, 0, {}});
        return calls.back();
    }

    void MoveTo(const AxisVector& target)
    {
        if (machineState) {
            machineState->SetPosition(target);
            m_position = machineState->GetMachinePosition();
        } else {
            m_position = target;
        }
    }

    int m_level;
    int m_runMode = 0;
    bool m_execute = true;
    AxisVector m_position;
};
