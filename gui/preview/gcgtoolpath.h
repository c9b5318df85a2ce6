// The live trail of the preview: a fixed-size ring of the last positions the
// machine reported, in the drawing frame (x, y, z) = (X, Z, -Y), each with its
// colour (yellow while no program runs, cyan while one runs).  Allocated once
// per (re)sizing; adding a point never allocates.  GUI thread.
#pragma once
#include "config/coordinates.h"

#include <cstddef>
#include <vector>

struct TrailPoint {
    float x = 0, y = 0, z = 0;
    float r = 0, g = 0, b = 0;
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
    // A point already in the drawing frame.
    void AddDrawingPoint(float x, float y, float z, bool notRunning);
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
// each with its program line, so that a run marks every move it has
// executed with the lines' own geometry rather than with the positions
// sampled every 40 ms (which cut across short moves and round corners).
struct ProgramVertex {
    float x = 0, y = 0, z = 0;
    int line = 0;
};

class ProgramTrace {
public:
    void Clear();
    void Add(const float* p, int line);
    // The running program is at `line`: the vertices of the lines before it
    // go to the trail (running colour).  A line before the last one (a new
    // run, a loop, a sub-program) starts again at that line's first vertex.
    void FollowRun(int line, GcgToolPath& trail);
    std::size_t Size() const { return vertices.size(); }

private:
    std::vector<ProgramVertex> vertices;
    std::size_t next = 0;
    int lastLine = 0;
};
