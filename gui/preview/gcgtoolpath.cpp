#include "gui/preview/gcgtoolpath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void GcgToolPath::SetCapacity(int& setting)
{
    setting = std::clamp(setting, MinCapacity, MaxCapacity);
    capacity = setting;
    oldest = newest = cursor = 0;
    // room for the whole ring at once; its memory is touched only as points
    // come (an empty trail of a million points takes none)
    std::vector<TrailPoint>().swap(points);
    points.reserve(static_cast<size_t>(capacity));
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
    if (static_cast<size_t>(newest) == points.size())
        points.emplace_back(); // the first round of the ring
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
    lineStart.Clear();
    std::vector<MarkChange>().swap(marks);
    recentCount = 0;
    lines = 0;
    next = 0;
    jumped = false;
    haveLast = false;
}

void ProgramTrace::SetEnabled(bool on)
{
    if (enabled && !on)
        Clear();
    enabled = on;
}

std::size_t ProgramTrace::Bytes() const
{
    return lineStart.Bytes() + marks.capacity() * sizeof(MarkChange);
}

void ProgramTrace::ReserveLines(int n)
{
    reserved = n > 0 ? static_cast<std::size_t>(n) + 2 : 0;
    if (enabled)
        lineStart.Reserve(reserved);
}

void ProgramTrace::SetLine(int line, long at)
{
    if (!enabled || line < 0 || at < 0 || at >= long(kNone))
        return;
    const std::size_t l = static_cast<std::size_t>(line);
    if (lineStart.Has(l))
        return; // drawn before: its moves are there already
    if (lineStart.Size() == 0)
        lineStart.Reserve(reserved); // the program's size, told before its start emptied the trace
    lineStart.Set(l, static_cast<uint32_t>(at));
    ++lines;
    recent[recentCount++ % kRecent] = line;
}

void ProgramTrace::SetMarked(long at, bool marked)
{
    // the changes come in the order they are drawn: the last one holds
    const auto now = [this] { return marks.empty() || marks.back().marked; };
    if (!enabled || at < 0 || at >= long(kNone) || now() == marked)
        return;
    if (!marks.empty() && marks.back().at >= uint32_t(at))
        marks.pop_back(); // nothing drawn under the change before
    if (now() != marked)
        marks.push_back({uint32_t(at), marked});
}

void ProgramTrace::Shift(long at)
{
    for (int k = 0; k < std::min(recentCount, kRecent); ++k) {
        const std::size_t l = static_cast<std::size_t>(recent[k]);
        const uint32_t s = lineStart.Get(l);
        if (s != kNone && long(s) >= at)
            lineStart.Set(l, s + 1);
    }
    for (auto m = marks.rbegin(); m != marks.rend() && long(m->at) >= at; ++m)
        ++m->at;
}

uint32_t ProgramTrace::StartOf(int line) const
{
    if (line < 0)
        return kNone;
    return lineStart.Get(static_cast<std::size_t>(line));
}

bool ProgramTrace::Seek(int line)
{
    if (line <= 1) { // the program's beginning
        next = 0;
        jumped = true;
        return true;
    }
    // a line the preview did not stop on (a comment): the next one it did
    const std::size_t l = lineStart.NextWith(static_cast<std::size_t>(line));
    if (l >= lineStart.Size())
        return false;
    next = lineStart.Get(l);
    jumped = true;
    return true;
}

bool ProgramTrace::FollowRun(int line, GcgToolPath& trail)
{
    const uint32_t start = StartOf(line);
    if (start == kNone || !source)
        return false;
    const long target = std::min(long(start), source->DrawnCount());
    if (target < next) {
        next = target;
        jumped = true;
        return true;
    }
    // the ring keeps its last Capacity() points: older ones are not given
    const long room = std::max(trail.Capacity(), 0);
    if (target - next > room) {
        next = target - room;
        jumped = true;
    }
    if (target == next)
        return true;
    if (jumped)
        haveLast = false;
    // where the marks change next
    auto change = std::upper_bound(marks.begin(), marks.end(), next,
                                   [](long i, const MarkChange& c) { return i < long(c.at); });
    bool marked = change == marks.begin() ? true : (change - 1)->marked;
    const bool read = source->ReadDrawn(next, target, [&](long i, const float* p, bool pieceStart, bool traced) {
        while (change != marks.end() && long(change->at) <= i)
            marked = (change++)->marked;
        if (!traced)
            return; // the machine does not go there; what it does next starts a piece
        if (haveLast && p[0] == last[0] && p[1] == last[1] && p[2] == last[2])
            return; // where the trail stands already
        trail.AddDrawingPoint(p[0], p[1], p[2], false, jumped || pieceStart || !marked);
        last[0] = p[0], last[1] = p[1], last[2] = p[2];
        haveLast = true;
        jumped = false;
    });
    if (!read)
        return false;
    next = target;
    return true;
}
