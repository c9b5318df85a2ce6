#include "gui/preview/gcgtoolpath.h"

#include <algorithm>

void GcgToolPath::SetCapacity(int& setting)
{
    setting = std::clamp(setting, MinCapacity, MaxCapacity);
    capacity = setting;
    oldest = newest = cursor = 0;
    points.assign(static_cast<size_t>(capacity), TrailPoint{});
}

void GcgToolPath::Clear(int& setting, const Point3& first)
{
    SetCapacity(setting);
    AddPoint(first, false);
}

void GcgToolPath::AddPoint(const Point3& p, bool notRunning)
{
    AddDrawingPoint(static_cast<float>(p.x), static_cast<float>(p.z), static_cast<float>(-p.y), notRunning);
}

void GcgToolPath::AddDrawingPoint(float x, float y, float z, bool notRunning)
{
    if (capacity <= 0)
        return;
    TrailPoint& t = points[static_cast<size_t>(newest)];
    t.x = x;
    t.y = y;
    t.z = z;
    t.r = notRunning ? 1.f : 0.f;
    t.g = 1.f;
    t.b = notRunning ? 0.f : 1.f;
    if (++newest >= capacity)
        newest = 0;
    if (newest == oldest && ++oldest >= capacity)
        oldest = 0;
}

int GcgToolPath::Size() const
{
    if (capacity <= 0)
        return 0;
    return (newest - oldest + capacity) % capacity;
}

const TrailPoint& GcgToolPath::At(int k) const
{
    return points[static_cast<size_t>((oldest + k) % capacity)];
}

void ProgramTrace::Clear()
{
    vertices.clear();
    next = 0;
    lastLine = 0;
}

void ProgramTrace::Add(const float* p, int line)
{
    if (!vertices.empty()) {
        const ProgramVertex& last = vertices.back();
        if (last.x == p[0] && last.y == p[1] && last.z == p[2])
            return;
    }
    vertices.push_back(ProgramVertex{p[0], p[1], p[2], line});
}

void ProgramTrace::FollowRun(int line, GcgToolPath& trail)
{
    if (line < lastLine) {
        next = 0;
        while (next < vertices.size() && vertices[next].line < line)
            ++next;
    }
    lastLine = line;
    for (; next < vertices.size() && vertices[next].line < line; ++next) {
        const ProgramVertex& v = vertices[next];
        trail.AddDrawingPoint(v.x, v.y, v.z, false);
    }
}
