// The frame's preview stage until the 3-D view takes its place: a level-0
// program stage that only counts what a rebuild sends it (moves, arcs,
// commands) and keeps the end position.  The frame talks to the preview only
// through this small interface, so the 3-D view can replace it.
//
// GUI thread only (the rebuild runs the interpreter on the GUI thread).
#pragma once
#include "motion/frontend.h"

class ToolpathPreview : public FrontEnd {
public:
    virtual void ClearToolPaths() { lines = arcs = commands = 0; }
    virtual void SetProgramLineCount(int n) { programLines = n; }
    virtual void SetCurrentTool(int tool) { currentTool = tool; }
    // Estimated run time in milliseconds (0: no estimate).
    virtual double GetTotalTime() const { return 0.0; }

    void AddLine(const AxisVector& target, double, bool, Condition*, bool) override
    {
        ++lines;
        end = target;
    }
    void AddArc(const AxisVector& target, const Point3&, double, int, bool) override
    {
        ++arcs;
        end = target;
    }
    void AddCmd(const NcCommand&) override { ++commands; }
    void GetPosition(AxisVector& pos) override { pos = end; }
    int GetLevel() const override { return 0; }

    int lines = 0;
    int arcs = 0;
    int commands = 0;
    int programLines = 0;
    int currentTool = 0;
    AxisVector end;
};
