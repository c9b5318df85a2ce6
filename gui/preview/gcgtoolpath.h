// The live trail of the preview: a fixed-size ring of the last positions the
// machine reported, in the drawing frame (x, y, z) = (X, Z, -Y), each with its
// colour (yellow while no program runs, cyan while one runs).  Allocated once
// per (re)sizing; adding a point never allocates, and the memory of the
// points not yet added is not touched.  GUI thread.
#pragma once
#include "config/coordinates.h"
#include "gui/preview/gcglinepositions.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

struct TrailPoint {
    float x = 0, y = 0, z = 0;
    float r = 0, g = 0, b = 0;
    bool gap = false; // the way from the point before to this one is not drawn
};

class GcgToolPath {
public:
    static constexpr int MinCapacity = 10000;
    static constexpr int MaxCapacity = 1000000;

    GcgToolPath() = default;
    virtual ~GcgToolPath() = default;

    // Clamps `setting` to MinCapacity..MaxCapacity and writes the clamped
    // value back; empties the ring and sizes its storage.
    void SetCapacity(int& setting);
    // SetCapacity, then `first` (machine coordinates) as the first point
    // (flag false: cyan).
    void Clear(int& setting, const Point3& first);
    void AddPoint(const Point3& machine, bool notRunning);
    // A point already in the drawing frame; with `gap` the way to it from
    // the point before is not drawn (the tool was off, or the run jumped).
    void AddDrawingPoint(float x, float y, float z, bool notRunning, bool gap = false);
    bool IsNotEmpty() const { return newest != oldest; }
    int Size() const;
    int Capacity() const { return capacity; }
    // Point k of the ring, 0 = the oldest.
    const TrailPoint& At(int k) const;

private:
    std::vector<TrailPoint> points;
    int oldest = 0;
    int newest = 0;
    int cursor = 0;
    int capacity = 0;
};

// What the run trace reads its vertices from: the store of the drawn paths,
// every vertex in the order it was drawn, numbered from 0 over the whole
// program.  GUI thread.
class DrawnVertices {
public:
    virtual ~DrawnVertices() = default;
    // Vertex `index` (drawing frame, mm) as drawn; `start`: the first of a
    // piece (the way to it is not drawn); `traced`: a move the machine makes
    // (not a foam wire or the programmed path of a compensation).
    using Visit = std::function<void(long index, const float* p, bool start, bool traced)>;
    // The number of vertices drawn so far.
    virtual long DrawnCount() const = 0;
    // Visits the vertices first..end-1 in order; false when they cannot be
    // read (no graphics context), nothing visited then.
    virtual bool ReadDrawn(long first, long end, const Visit& visit) const = 0;
};

// Where the moves of each program line begin among the drawn vertices (see
// DrawnVertices), so that a run marks every move it has executed with the
// lines' own geometry rather than with the positions sampled every 40 ms
// (which cut across short moves and round corners).  The trace keeps no
// vertices of its own: it reads them back from the drawn paths.  A line's
// start is kept the first time the line is drawn only: a loop or a
// sub-program called again adds nothing, so that a program that never ends
// costs no more than its first pass.  A program line takes about 1.4 bytes
// (its start packed, see LineStartTable), and each change of whether the
// moves are marked (a cut with the tool on, not a traverse) 8 bytes.
// Switched off (the view shows no tool path), nothing is kept.
class ProgramTrace {
public:
    // Empties the trace and gives its memory back.
    void Clear();
    void SetEnabled(bool on);
    bool IsEnabled() const { return enabled; }
    // The vertices the trace reads (null: none, nothing is followed).
    void SetSource(const DrawnVertices* s) { source = s; }
    // The program has about `lines` lines: room for their starts at once.
    void ReserveLines(int lines);
    // The program line whose moves come next, from drawn vertex `at` on.
    void SetLine(int line, long at);
    // The moves drawn from vertex `at` on are marked as executed or not.
    void SetMarked(long at, bool marked);
    // The drawn vertices from `at` on have moved one further (a vertex was
    // put in before them): the starts kept of late follow them.
    void Shift(long at);
    // A run starts at `line`: the trail follows from there (the lines
    // before it are not replayed).  False when the preview drew no such line.
    bool Seek(int line);
    // The running program is at `line`: the vertices of the lines before it
    // since the last call go to the trail (running colour), at most as many
    // as the trail holds.  A line before the last one (a loop, a
    // sub-program) goes on from that line's first vertex.  False when the
    // preview drew no such line (beyond its bound or its cut-off) or its
    // vertices cannot be read.
    bool FollowRun(int line, GcgToolPath& trail);
    // The number of program lines whose start the trace keeps.
    std::size_t Size() const { return lines; }
    // Bytes the trace holds (its reserved memory).
    std::size_t Bytes() const;

private:
    static constexpr uint32_t kNone = LineStartTable::kNone;
    uint32_t StartOf(int line) const;

    struct MarkChange {
        uint32_t at;  // first drawn vertex it holds for
        bool marked;
    };
    bool enabled = true;
    const DrawnVertices* source = nullptr;
    LineStartTable lineStart;        // first drawn vertex of each line, none: not drawn
    std::size_t reserved = 0;        // room for the line starts of the program
    std::vector<MarkChange> marks;   // ascending; before the first: marked
    // the lines kept last, whose starts a vertex put in may still move
    static constexpr int kRecent = 64;
    int recent[kRecent] = {};
    int recentCount = 0;
    std::size_t lines = 0;
    long next = 0;       // the drawn vertex the trail has next
    bool jumped = false; // the next vertex given to the trail starts a new piece
    bool haveLast = false;
    float last[3] = {0, 0, 0}; // the vertex given to the trail last
};
