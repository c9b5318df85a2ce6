// The preview stage: the program-execution stage that the main window runs
// a whole NC program into.  It turns every move into drawn segments (lines,
// arcs tessellated in their plane, a rotary drum wrapped around its
// cylinder, foam-cutter wires), thins long programs by the cut-off setting,
// sums a run-time estimate and keeps the extents, the box of the programmed
// paths and a map from program lines to points.  It also keeps the tool list
// of the preview, the live tool position and the live trail.
//
// Everything here is free of OpenGL: segments go to a PathSink (the display
// lists of the 3-D view, or a recorder in tests).  Machine coordinates are
// mm (degrees for rotary axes), feeds mm per second, times seconds; points
// handed to the sink are in the drawing frame (X, Z, -Y).
//
// Threads: GUI thread only, except SetToolOffset / GetToolOffset (any
// thread, under offsetLock).
#pragma once
#include <functional>
#include <mutex>
#include <vector>

#include "config/coordinates.h"
#include "gui/preview/gcglinepositions.h"
#include "gui/preview/gcgtoolpath.h"
#include "gui/preview/previewsettings.h"
#include "motion/frontend.h"

// Segment kinds.
enum GcgKind { KindCut = 0, KindRapid = 1, KindEngraver = 2, KindProgrammed = 3, KindFoam = 4 };

class PathSink {
public:
    virtual ~PathSink() = default;
    // Deletes every tool-path list (start of a new program).
    virtual void ClearLists() = 0;
    // Ends the list open for compilation (if any) and opens a new one for a
    // stretch of one tool; false (the open list stays open) when no list
    // could be made.
    virtual bool OpenList(int tool, int material, bool visible) = 0;
    virtual void CloseList() = 0;
    virtual bool HasValidList() const = 0;
    // One segment from a to b; `normal` is null when none is set.
    virtual void Line(int kind, bool marked, const float* a, const float* b, const float* normal) = 0;
    // A line strip of an arc.
    virtual void BeginStrip(int kind, bool marked) = 0;
    virtual void StripVertex(const float* p, const float* normal) = 0;
    // `count` strip vertices at once (xyz each), with a normal each or
    // (normals null) none: the same as StripVertex for each of them.
    virtual void StripVertices(const float* xyz, const float* normals, int count)
    {
        for (int i = 0; i < count; ++i)
            StripVertex(xyz + 3 * i, normals ? normals + 3 * i : nullptr);
    }
    virtual void EndStrip(int kind, bool marked) = 0;
    virtual void SetEngraverGreen(float green) = 0;
    // The vertices drawn so far, read back (null: the sink keeps none).
    virtual const DrawnVertices* Drawn() const { return nullptr; }
    // `watch` is called with the first drawn vertex that moves one further
    // when a vertex is put in before it.
    virtual void WatchShifts(std::function<void(long)> watch) { (void)watch; }
};

// The sink the stage draws into: hands every call on to the canvas's sink
// and keeps where each program line's moves begin among the drawn vertices
// and which of them the run marks as executed (foam wires and the programmed
// path of a compensation apart: the machine does not go there).
class TracingSink : public PathSink {
public:
    explicit TracingSink(PathSink& target) : target(target) {}
    void ClearLists() override
    {
        trace.Clear();
        target.ClearLists();
        Attach();
    }
    bool OpenList(int tool, int material, bool visible) override
    {
        Attach();
        return target.OpenList(tool, material, visible);
    }
    void CloseList() override { target.CloseList(); }
    bool HasValidList() const override { return target.HasValidList(); }
    void Line(int kind, bool marked, const float* a, const float* b, const float* normal) override
    {
        if (Traced(kind))
            trace.SetMarked(Count(), executed);
        target.Line(kind, marked, a, b, normal);
    }
    void BeginStrip(int kind, bool marked) override
    {
        if (Traced(kind))
            trace.SetMarked(Count(), executed);
        target.BeginStrip(kind, marked);
    }
    void StripVertex(const float* p, const float* normal) override { target.StripVertex(p, normal); }
    void StripVertices(const float* xyz, const float* normals, int count) override
    {
        target.StripVertices(xyz, normals, count);
    }
    void EndStrip(int kind, bool marked) override { target.EndStrip(kind, marked); }
    void SetEngraverGreen(float green) override { target.SetEngraverGreen(green); }
    const DrawnVertices* Drawn() const override { return target.Drawn(); }
    void SetLine(int l) { trace.SetLine(l, Count()); }

    ProgramTrace trace;
    // The moves drawn next are marked as executed when the run has done
    // them (the tool on; a traverse with the beam off is not).
    bool executed = true;

private:
    static bool Traced(int kind) { return kind != KindFoam && kind != KindProgrammed; }
    long Count() const { return drawn ? drawn->DrawnCount() : 0; }
    // The target is complete by the first program: it is asked then, not at
    // construction.
    void Attach()
    {
        drawn = target.Drawn();
        trace.SetSource(drawn);
        target.WatchShifts([this](long at) { trace.Shift(at); });
    }
    PathSink& target;
    const DrawnVertices* drawn = nullptr;
};

// Rotary drum display of axis A (about X) or B (about Y).
struct DrumWrap {
    bool on = false;
    int axis = 3;
    AxisVector origin;
    TurnMatrix matrix;
    double angle = 0;

    void Reset(const AxisVector& actual);
    AxisVector Apply(const AxisVector& q);
};

// Box of the end points of the non-rapid lines over all nine axes.
struct GcgBounds {
    AxisVector max, min;
    bool first = true;
    void Reset();
    void Include(const AxisVector& p);
};

// The tool-path box made at program end (X, Y, Z).
struct PathBox {
    float min[3] = {0, 0, 0}, max[3] = {0, 0, 0}, size[3] = {0, 0, 0}, centre[3] = {0, 0, 0};
    int largest = 0;
    float diagonal = 0;
};

struct ToolEntry {
    int number = 0;
    int type = 0;
    double dia1 = 0, dia2 = 0, len1 = 0, len2 = 0;
    wxString name;
    Point3 scale, scale2;
    int material = 1;
    bool valid = true;
};

// Number of tool shapes; a tool type outside 0..ShapeCount-1 shows the
// default shape.
constexpr int ShapeCount = 18;
constexpr int DefaultShape = 17;
int ShapeOfToolType(int type);
// Scale of a tool model from its diameter and length (models are drawn at
// diameter 6, length 65).
Point3 ToolModelScale(double dia, double len);

class GcgStage : public FrontEnd {
public:
    GcgStage(PreviewSettings& settings, PathSink& sink);
    ~GcgStage() override = default;

    // --- FrontEnd ------------------------------------------------------------
    void StartProgram(const wxString& name) override;
    void EndProgram() override;
    void AddLine(const AxisVector& target, double feed, bool rapid, Condition* stop, bool keepC) override;
    void AddArc(const AxisVector& target, const Point3& centre, double feed, int plane, bool clockwise) override;
    void SetLimitMark(bool on) override { limitMark = on; }
    void BeginCompensation() override { programmedPos = workPos; }
    void AddProgrammedLine(const AxisVector& target) override;
    void AddProgrammedArc(const AxisVector& target, const Point3& centre, int plane, bool clockwise) override;
    void EndCompensation() override {}
    void AddCmd(const NcCommand& cmd) override;
    void SetLine(int l) override;
    void GetPosition(AxisVector& pos) override { pos = machinePos; }

    // --- for the main window ------------------------------------------------
    void ClearToolPaths();
    void SetProgramLineCount(int n);
    double GetTotalTime() const { return totalTime; }
    void GetLimits(Point3* min, Point3* max) const;
    void AutoLineResolution(const wxString& file);
    void SetMarkedTool(int tool);

    // --- tools and the live tool -------------------------------------------
    void RefreshToolList();
    void AddToolEntry(int number);
    int FindToolIndex(int number) const;
    void SetCurrentTool(int tool);
    void SetToolPosition(const AxisVector& p, bool notRunning);
    void SetToolOnCursor(int line);
    void SetToolOffset(const Point3& offset);
    Point3 GetToolOffset() const;
    // A program run starts at `line` (0 or 1: its beginning): the moves the
    // run executes from there on are marked, none before it.
    void BeginRun(int line);
    void SetLiveToolPosition(const AxisVector& p) { livePos = p; }

    // --- state read by the view and the tests -------------------------------
    static bool IsListCompiling() { return listCompiling; }
    bool IsProgramShown() const { return programShown; }
    bool IsProgramStarted() const { return programStarted; }
    const PathBox& GetPathBox() const { return pathBox; }
    const GcgBounds& GetBounds() const { return bounds; }
    // The first point of each program line (index: line number); a line
    // without a move of its own holds the point of the line before it.
    const LinePositionTable& GetLinePositions() const { return linePositions; }
    // Bytes the line positions hold (their reserved memory).
    size_t LinePositionBytes() const { return linePositions.Bytes(); }
    // Whether line n's own move gave its point.
    bool IsLinePositionSet(int n) const { return n >= 0 && linePositions.IsOwn(static_cast<size_t>(n)); }
    const std::vector<ToolEntry>& GetToolEntries() const { return tools; }
    int GetCurrentToolIndex() const { return currentToolIndex; }
    const AxisVector& GetLivePosition() const { return livePos; }
    const GcgToolPath& GetTrail() const { return trail; }
    const ProgramTrace& GetProgramTrace() const { return tracing.trace; }
    const DrumWrap& GetDrumWrap() const { return drum; }
    bool IsLineCutOff();
    long GetSegmentCount() const { return segments; }
    // The machine's actual position (the current back end's; without one
    // the machine state's position in machine coordinates).
    AxisVector ActualPosition() const;

protected:
    // Called at program end after the stage state is final.
    virtual void OnProgramEnded() {}
    // A list could not be made: the message goes out once.
    void ReportListError(const char* logText, bool toUser);

    PreviewSettings& settings;
    TracingSink tracing; // before `sink`, which is it
    PathSink& sink;
    bool programShown = false;
    bool programStarted = false;
    bool fitProgram = false;
    PathBox pathBox;
    GcgToolPath trail;
    int uAxis = 3, vAxis = 4; // second tower of a foam cutter

private:
    void AddLineInternal(const AxisVector& s, const AxisVector& e, int kind);
    double SegmentTime(const AxisVector& s, const AxisVector& e, int kind) const;
    bool AddArcInternal(const AxisVector& from, const Point3& centre, const AxisVector& target, int plane,
                        bool clockwise, int kind);
    void RecordLinePosition(const AxisVector& p);
    void DrawHomingMove(int mask);
    AxisVector ToMachine(const AxisVector& w) const;
    AxisVector ToWork(const AxisVector& m) const;
    void GrowLimits(const AxisVector& p);
    void ToDrawing(const AxisVector& m, float* out) const;
    void SegmentNormal(double dx, double dy, double dz, float* out);
    // Whether a move of this kind counts as executed once the run has done
    // it: every move, except on the machines whose tool works as soon as it
    // is on (laser, engraver, plasma, waterjet), where only cutting moves
    // with the tool on (and, for the laser and engraver, S above 0) do.
    bool MarksExecuted(int kind) const;
    double FeedOrDefault(double v) const;

    inline static bool listCompiling = false;

    AxisVector machinePos, workPos, programmedPos;
    double feed = 0;
    double totalTime = 0;
    Point3 limitsMin, limitsMax;
    GcgBounds bounds;
    bool limitMark = false;
    int currentLine = 0;
    int lineCount = 0;
    int interleave = 0;
    LinePositionTable linePositions;
    DrumWrap drum;
    bool zFromA = false;
    int toolIndexAtStart = 0;
    double lastDx = 0, lastDy = 0;
    long segments = 0;

    std::vector<ToolEntry> tools;
    int currentToolIndex = 0;
    int listToolIndex = 0;
    AxisVector livePos, lastReported;
    bool haveReported = false;
    bool followingRun = false; // the last report came from a running program
    int runStartLine = -1;     // BeginRun's line until the run's first report
    double spindleSpeed = 0;   // the last S of the program
    int markedTool = 0;
    bool marked = false;

    mutable std::mutex offsetLock;
    Point3 toolOffset; // guarded by offsetLock
};
