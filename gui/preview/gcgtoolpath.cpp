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
    if (capacity <= 0)
        return;
    TrailPoint& t = points[static_cast<size_t>(newest)];
    t.x = static_cast<float>(p.x);
    t.y = static_cast<float>(p.z);
    t.z = static_cast<float>(-p.y);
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
