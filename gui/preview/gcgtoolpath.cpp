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

void GcgToolPath::AddDrawingPoint(float x, float y, float z, bool notRunning, bool gap)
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
    t.gap = gap;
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
    std::vector<float>().swap(xyz);
    std::vector<bool>().swap(marks);
    std::vector<uint32_t>().swap(lineStart);
    count = next = 0;
    recording = false;
    jumped = false;
}

void ProgramTrace::SetEnabled(bool on)
{
    if (enabled && !on)
        Clear();
    enabled = on;
}

std::size_t ProgramTrace::Bytes() const
{
    return xyz.capacity() * sizeof(float) + marks.capacity() / 8 + lineStart.capacity() * sizeof(uint32_t);
}

void ProgramTrace::SetLine(int line)
{
    recording = false;
    if (!enabled || line < 0 || count >= kNone)
        return;
    const std::size_t l = static_cast<std::size_t>(line);
    if (l >= lineStart.size())
        lineStart.resize(l + 1, kNone);
    if (lineStart[l] != kNone)
        return; // drawn before: its moves are there already
    lineStart[l] = static_cast<uint32_t>(count);
    recording = true;
}

void ProgramTrace::Append(const float* p, bool marked)
{
    if (count >= kNone - 1)
        return;
    xyz.insert(xyz.end(), p, p + 3);
    marks.push_back(marked);
    ++count;
}

void ProgramTrace::MoveTo(const float* p) { AppendIfMoved(p, false); }

void ProgramTrace::LineTo(const float* p, bool marked) { AppendIfMoved(p, marked); }

void ProgramTrace::AppendIfMoved(const float* p, bool marked)
{
    if (!enabled || !recording)
        return;
    if (count > 0) {
        const float* last = &xyz[3 * (count - 1)];
        if (last[0] == p[0] && last[1] == p[1] && last[2] == p[2])
            return;
    }
    Append(p, marked);
}

uint32_t ProgramTrace::StartOf(int line) const
{
    if (line < 0)
        return kNone;
    const std::size_t l = static_cast<std::size_t>(line);
    return l < lineStart.size() ? lineStart[l] : kNone;
}

bool ProgramTrace::Seek(int line)
{
    if (line <= 1) { // the program's beginning
        next = 0;
        jumped = true;
        return true;
    }
    // a line the preview did not stop on (a comment): the next one it did
    for (std::size_t l = static_cast<std::size_t>(line); l < lineStart.size(); ++l)
        if (lineStart[l] != kNone) {
            next = lineStart[l];
            jumped = true;
            return true;
        }
    return false;
}

bool ProgramTrace::FollowRun(int line, GcgToolPath& trail)
{
    const uint32_t target = StartOf(line);
    if (target == kNone)
        return false;
    if (target < next) {
        next = target;
        jumped = true;
        return true;
    }
    // the ring keeps its last Capacity() points: older ones are not given
    const std::size_t room = static_cast<std::size_t>(std::max(trail.Capacity(), 0));
    if (target - next > room) {
        next = target - room;
        jumped = true;
    }
    for (; next < target; ++next) {
        const float* v = &xyz[3 * next];
        trail.AddDrawingPoint(v[0], v[1], v[2], false, jumped || !marks[next]);
        jumped = false;
    }
    return true;
}
