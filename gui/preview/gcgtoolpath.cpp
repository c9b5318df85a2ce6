#include "gui/preview/gcgtoolpath.h"

#include "gui/preview/gcgpathstore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    std::vector<std::vector<uint32_t>>().swap(words);
    std::vector<float>().swap(exact);
    std::vector<uint32_t>().swap(blockExact);
    std::vector<bool>().swap(marks);
    writer = reader = Reader();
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
    std::size_t bytes = words.capacity() * sizeof(std::vector<uint32_t>);
    for (const std::vector<uint32_t>& b : words)
        bytes += b.capacity() * sizeof(uint32_t);
    return bytes + exact.capacity() * sizeof(float) +
           blockExact.capacity() * sizeof(uint32_t) + marks.capacity() / 8 + lineStart.capacity() * sizeof(uint32_t);
}

void ProgramTrace::ReserveLines(int lines)
{
    if (enabled && lines > 0)
        lineStart.reserve(static_cast<std::size_t>(lines) + 2);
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

void ProgramTrace::Step(uint32_t word, std::size_t exactIndex, const std::vector<float>& exact, Reader& r)
{
    if (word == kExact) {
        std::memcpy(r.p, &exact[3 * exactIndex], sizeof r.p);
        r.stepped = std::fabs(r.p[0]) < kFlatFar && std::fabs(r.p[2]) < kFlatFar;
        if (r.stepped) {
            r.xs = FlatStep(r.p[0]);
            r.zs = FlatStep(r.p[2]);
        }
        ++r.exactAt;
        return;
    }
    r.xs += int16_t(uint16_t(word & 0xFFFF));
    r.zs += int16_t(uint16_t(word >> 16));
    r.p[0] = float(r.xs) / kFlatSteps;
    r.p[2] = float(r.zs) / kFlatSteps;
}

void ProgramTrace::Append(const float* p, bool marked)
{
    if (count >= kNone - 1)
        return;
    Reader& w = writer;
    const bool blockStart = (count & (kBlock - 1)) == 0;
    if (blockStart) {
        blockExact.push_back(static_cast<uint32_t>(exact.size() / 3));
        words.emplace_back(); // grows by doubling to exactly kBlock words
    }
    uint32_t word = kExact;
    if (!blockStart && w.stepped && p[1] == w.p[1] && std::fabs(p[0]) < kFlatFar && std::fabs(p[2]) < kFlatFar) {
        const int64_t dx = FlatStep(p[0]) - w.xs, dz = FlatStep(p[2]) - w.zs;
        if (dx >= -kFlatReach && dx <= kFlatReach && dz >= -kFlatReach && dz <= kFlatReach)
            word = uint32_t(uint16_t(int16_t(dx))) | uint32_t(uint16_t(int16_t(dz))) << 16;
    }
    if (word == kExact)
        exact.insert(exact.end(), p, p + 3);
    words.back().push_back(word);
    Step(word, exact.size() / 3 - 1, exact, w);
    w.index = count;
    marks.push_back(marked);
    ++count;
}

const float* ProgramTrace::Vertex(std::size_t i, Reader& r) const
{
    if (r.index == i)
        return r.p;
    if (r.index == ~std::size_t(0) || r.index + 1 != i) {
        // from the beginning of its block
        const std::size_t block = i >> kBlockBits;
        r = Reader();
        r.exactAt = blockExact[block];
        r.index = (block << kBlockBits) - 1;
    }
    while (r.index != i) {
        ++r.index;
        Step(words[r.index >> kBlockBits][r.index & (kBlock - 1)], r.exactAt, exact, r);
    }
    return r.p;
}

void ProgramTrace::MoveTo(const float* p) { AppendIfMoved(p, false); }

void ProgramTrace::LineTo(const float* p, bool marked) { AppendIfMoved(p, marked); }

void ProgramTrace::AppendIfMoved(const float* p, bool marked)
{
    if (!enabled || !recording)
        return;
    if (count > 0) {
        // p as it would be kept (on whole steps) is where the trace stands
        const float* last = writer.p;
        if (last[1] == p[1] && writer.stepped && std::fabs(p[0]) < kFlatFar && std::fabs(p[2]) < kFlatFar &&
            FlatStep(p[0]) == writer.xs && FlatStep(p[2]) == writer.zs)
            return;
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
        const float* v = Vertex(next, reader);
        trail.AddDrawingPoint(v[0], v[1], v[2], false, jumped || !marks[next]);
        jumped = false;
    }
    return true;
}
