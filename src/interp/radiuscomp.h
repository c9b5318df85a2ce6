// Cutter radius compensation (G41 left, G42 right): a program-execution
// stage that splices itself in front of the interpreter's target and turns
// the programmed XY contour into the path of the tool centre at the tool
// radius.  It holds back one programmed move so that it can resolve every
// corner: an arc around the corner point at an outer corner, the crossing of
// both offset paths at an inner one, straight on at a nearly tangent joint.
// The first move after G41/G42 leads in, the move after G40 leads out.
//
// Commands given while a move is held wait behind it, so that the machine
// meets them in program order.
#pragma once
#include <vector>

#include "config/coordinates.h"
#include "motion/frontend.h"

class GCodeParser;

class RadiusComp : public FrontEnd {
public:
    enum Mode { MODE_OFF = 0, MODE_LEFT = 1, MODE_RIGHT = 2 };

    RadiusComp();
    ~RadiusComp() override;

    // Switches compensation on (mode 1 or 2, splicing in front of *slot) or
    // off (mode 0: waits for the lead-out move; with abort at once).
    void SetMode(GCodeParser* interpreter, int mode, FrontEnd** slot, double radius, bool abort);
    void Detach();
    bool IsActive() const { return mode != MODE_OFF; }
    // What an abort dropped that switches something off (M5, M9, an output
    // off), in program order, with its line; the interpreter passes it on
    // once the machine takes commands again.  Empties the list.
    struct HeldCommand {
        NcCommand command;
        int line;
    };
    std::vector<HeldCommand> TakeSwitchOffs();
    static bool SwitchesOff(const NcCommand& command);

    void AddLine(const AxisVector& target, double feed, bool rapid, Condition* condition, bool keepC) override;
    void AddArc(const AxisVector& target, const Point3& centre, double feed, int plane, bool clockwise) override;
    void AddCmd(const NcCommand& command) override;
    // The level of the stage behind: compensation in front of a machine is
    // still a run on that machine (its limits stop the run, its prompts
    // show); in front of the preview it is 0.
    int GetLevel() const override;

    // For tests.
    int GetState() const { return state; }
    double GetRadius() const { return radius; }
    double GetCornerLimit() const { return cornerLimit; }
    FrontEnd* GetNextStage() const { return nextStage; }

private:
    void ProcessNext(const AxisVector& target, double feed);
    void Advance();
    void Emit();
    void FlushCommands();
    void TangentCorner();
    void OuterCorner();
    void InnerCorner();

    void OffsetPoint(const Point3& d, AxisVector& p) const;
    void OffsetPoint(const Point3& d, Point3& p) const;
    double AdjustArcRadius(bool clockwise, double R) const;
    static double AngleDiff(const Point3& a, const Point3& b);
    static bool IntersectLines(const Point3& p, const Point3& d, const Point3& q, const Point3& e, Point3& x,
                               double& s);
    bool IntersectLineCircle(const Point3& q, const Point3& e, const Point3& c, double R, Point3& p) const;
    bool IntersectCircles(const Point3& c1, double r1, const Point3& c2, double r2, Point3& p) const;
    static void UpdateTangent(double R, bool clockwise, const Point3& c, const Point3& p, Point3& dir,
                              double& sweep);
    // The same for the start of an arc: the sweep keeps running from the
    // (moved) start to the end.
    static void UpdateStartTangent(double R, bool clockwise, const Point3& c, const Point3& p, Point3& dir,
                                   double& sweep);
    void LeadArcCentre(const AxisVector& p, const Point3& d, const AxisVector& q, bool& clockwise, bool& isArc,
                       Point3& centre) const;
    void CheckArcSweep();
    [[noreturn]] void Fail(int code);

    FrontEnd* nextStage = nullptr;
    FrontEnd** targetSlot = nullptr;
    GCodeParser* parser = nullptr;
    int mode = MODE_OFF;
    int state = 0;
    AxisVector nextEnd;
    AxisVector curEnd;
    AxisVector curStart;
    Point3 curEndDir;
    Point3 nextStartDir;
    Point3 nextEndDir;
    double curFeed = 0;
    double nextFeed = 0;
    double radius = 0;
    double cornerLimit = 0;
    double tolerance = 0;
    double nextArcRadius = 0;
    Point3 nextCentre;
    double curArcRadius = 0;
    Point3 curCentre;
    bool nextClockwise = false;
    bool curClockwise = false;
    bool curIsArc = false;
    bool nextIsArc = false;
    bool curRapid = false;
    bool nextRapid = false;
    bool curKeepC = false;
    bool nextKeepC = false;
    double nextSweep = 0;
    double cornerAngle = 0;
    double curSweep = 0;
    int curLine = 0;

    // The stage it last stood in front of: a detached stage that still gets
    // moves (a sub-program that switched compensation off holds it as its
    // target) passes them straight on.
    FrontEnd* formerStage = nullptr;
    std::vector<HeldCommand> heldCommands;
    std::vector<HeldCommand> switchOffs;
};
