// The live trail of the preview: a fixed-size ring of the last positions the
// machine reported, in the drawing frame (x, y, z) = (X, Z, -Y), each with its
// colour (yellow while no program runs, cyan while one runs).  Allocated once
// per (re)sizing; adding a point never allocates.  GUI thread.
#pragma once
#include "config/coordinates.h"

#include <cstddef>
#include <cstdint>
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

// The vertices of the compiled program as they were drawn (drawing frame),
// so that a run marks every move it has executed with the lines' own
// geometry rather than with the positions sampled every 40 ms (which cut
// across short moves and round corners).  A line's moves are kept the first
// time the line is drawn only: a loop or a sub-program called again adds
// nothing, so that a program that never ends costs no more than its first
// pass.  A vertex takes 12 bytes and one bit (whether the way to it is
// marked: a cut with the tool on, not a traverse), a program line 4 bytes
// (where its moves begin).  Switched off (the view shows no tool path),
// nothing is kept.
class ProgramTrace {
public:
    // Empties the trace and gives its memory back.
    void Clear();
    void SetEnabled(bool on);
    bool IsEnabled() const { return enabled; }
    // The program has about `lines` lines: room for their starts at once.
    void ReserveLines(int lines);
    // The program line whose moves come next.
    void SetLine(int line);
    // The start of a move: nothing when the trace ends there already, else
    // a vertex reached unmarked.
    void MoveTo(const float* p);
    // The end of a move from the last vertex; `marked`: drawn as executed.
    void LineTo(const float* p, bool marked);
    // A run starts at `line`: the trail follows from there (the lines
    // before it are not replayed).  False when the preview drew no such line.
    bool Seek(int line);
    // The running program is at `line`: the vertices of the lines before it
    // since the last call go to the trail (running colour), at most as many
    // as the trail holds.  A line before the last one (a loop, a
    // sub-program) goes on from that line's first vertex.  False when the
    // preview drew no such line (beyond its bound or its cut-off).
    bool FollowRun(int line, GcgToolPath& trail);
    std::size_t Size() const { return count; }
    // Bytes the trace holds (its reserved memory).
    std::size_t Bytes() const;

private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;
    void Append(const float* p, bool marked);
    // Appends p unless the trace is off or p is where the trace stands.
    void AppendIfMoved(const float* p, bool marked);
    uint32_t StartOf(int line) const;

    // A vertex is kept as one word: its x and z as steps of 1/1024 mm (the
    // flat paths' steps) from the vertex before, two int16 (x low), at the
    // height of the vertex before.  A vertex at another height, further
    // than the reach of a step from the one before, beyond the steps' range,
    // or the first of a block of kBlock vertices is kept whole (kExact, its
    // floats in `exact`), so that each block is read from its beginning on
    // its own.  4 bytes a vertex instead of 12 for a program's usual moves.
    static constexpr std::size_t kBlockBits = 12;
    static constexpr std::size_t kBlock = std::size_t(1) << kBlockBits;
    static constexpr uint32_t kExact = 0x80008000u;
    // Where reading stands: the vertex it gave last and its steps.
    struct Reader {
        std::size_t index = ~std::size_t(0);
        std::size_t exactAt = 0; // the next whole vertex in `exact`
        int64_t xs = 0, zs = 0;
        bool stepped = false; // xs and zs hold the vertex (within the steps' range)
        float p[3] = {0, 0, 0};
    };
    // The vertex i into `r` (from r's vertex when it is the one before).
    const float* Vertex(std::size_t i, Reader& r) const;
    static void Step(uint32_t word, std::size_t exactIndex, const std::vector<float>& exact, Reader& r);

    bool enabled = true;
    bool recording = false;
    // one word a vertex, a block of kBlock words after the other (grown
    // without copying what the trace holds: no doubling of a vector that
    // would hold the old and the new storage at once)
    std::vector<std::vector<uint32_t>> words;
    std::vector<float> exact;         // 3 a vertex kept whole
    std::vector<uint32_t> blockExact; // for each block, its first entry of `exact`
    Reader writer;                    // the last vertex appended
    mutable Reader reader;            // the last vertex read
    std::vector<bool> marks;             // one a vertex
    std::vector<uint32_t> lineStart;     // first vertex of each line, kNone: not drawn
    std::size_t count = 0;
    std::size_t next = 0;
    bool jumped = false; // the next vertex given to the trail starts a new piece
};
