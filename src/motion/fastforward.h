// The block search stage: the interpreter executes a program from its start
// up to the line before a chosen one into this stage, which moves nothing and
// takes no time.  Every command is applied to the machine state at once, so
// that afterwards the state holds the modal situation in force at the chosen
// line (work offset, tool, spindle, coolant, modes, variables), and the end
// position of the last move is kept: the run from that line starts there.
//
// The run-from preparation builds one on its stack, gives it the current
// machine state, seeds the end position with an AddLine to the machine's
// actual position, lets the interpreter run up to the line before the start
// line and reads the result with GetEndPosition.  It is used on the thread
// that runs that interpreter (the GUI thread).
#pragma once
#include "motion/frontend.h"

class GCodeParser;

class FastForward : public FrontEnd {
public:
    // The interpreter it is used with (not kept); reads the machine type.
    explicit FastForward(GCodeParser* parser);
    ~FastForward() override = default;

    // The end position becomes the target in machine coordinates.
    void AddLine(const AxisVector& target, double feed, bool rapid, Condition* stop,
                 bool keepC) override;
    // As AddLine; on a knife cutter the C of the end position becomes the
    // knife angle at the arc's end.
    void AddArc(const AxisVector& target, const Point3& centre, double feed, int plane,
                bool clockwise) override;
    // X, Y and Z of the start into the state's arc start.
    void SetArcStart(const AxisVector& start, bool clockwise) override;
    // Applied to the state at once.
    void AddCmd(const NcCommand& cmd) override;
    void WaitStop() override {}
    int GetLevel() const override { return 1; }
    // Where the searched program stands (the end of the last move, machine
    // coordinates): an interpreter that reads the position back after a
    // macro of the searched lines (the M3 of a cutter's contour) goes on
    // from there.
    void GetPosition(AxisVector& pos) override { pos = endPosition; }

    // The end of the last move, machine coordinates.
    void GetEndPosition(AxisVector& pos) const { pos = endPosition; }
    bool IsKnifeCutter() const { return knifeCutter; }

private:
    AxisVector endPosition;
    bool knifeCutter = false;
};
