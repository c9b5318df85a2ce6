#include "gui/preview/gcglinepositions.h"

#include <bit>

namespace {

// A step of a coordinate's bit pattern as a small unsigned number: 0, 1, -1,
// 2, -2, ... to 0, 1, 2, 3, 4, ...
uint32_t ZigZag(uint32_t from, uint32_t to)
{
    const auto d = static_cast<int32_t>(to - from);
    return (static_cast<uint32_t>(d) << 1) ^ static_cast<uint32_t>(d >> 31);
}

uint32_t UnZigZag(uint32_t from, uint32_t z)
{
    return from + ((z >> 1) ^ (0u - (z & 1u)));
}

// Bytes of a step of each size code.
constexpr int kCodeBytes[4] = {0, 1, 2, 4};

int CodeOf(uint32_t z) { return z == 0 ? 0 : (z < 0x100u ? 1 : (z < 0x10000u ? 2 : 3)); }

} // namespace

void LinePositionTable::Clear()
{
    std::vector<std::vector<uint8_t>>().swap(packed);
    std::vector<bool>().swap(own);
    openCount = 0;
    size = 0;
}

void LinePositionTable::Reserve(std::size_t lines)
{
    packed.reserve(lines / kGroup + 1);
    own.reserve(lines);
}

std::vector<uint8_t> LinePositionTable::Pack(const Group& points)
{
    uint8_t buffer[kGroup * 13];
    std::size_t n = 0;
    uint32_t prev[3] = {0, 0, 0};
    for (const LinePosition& p : points) {
        const uint32_t bits[3] = {std::bit_cast<uint32_t>(p.x), std::bit_cast<uint32_t>(p.y),
                                  std::bit_cast<uint32_t>(p.z)};
        uint8_t& header = buffer[n++];
        header = 0;
        for (int k = 0; k < 3; ++k) {
            const uint32_t z = ZigZag(prev[k], bits[k]);
            const int code = CodeOf(z);
            header = static_cast<uint8_t>(header | code << (2 * k));
            for (int b = 0; b < kCodeBytes[code]; ++b)
                buffer[n++] = static_cast<uint8_t>(z >> (8 * b));
            prev[k] = bits[k];
        }
    }
    return std::vector<uint8_t>(buffer, buffer + n);
}

void LinePositionTable::Unpack(const std::vector<uint8_t>& bytes, LinePosition* out, int count)
{
    const uint8_t* in = bytes.data();
    uint32_t bits[3] = {0, 0, 0};
    for (int i = 0; i < count; ++i) {
        const unsigned header = *in++;
        for (int k = 0; k < 3; ++k) {
            const int code = (header >> (2 * k)) & 3;
            uint32_t z = 0;
            for (int b = 0; b < kCodeBytes[code]; ++b)
                z |= uint32_t(*in++) << (8 * b);
            bits[k] = UnZigZag(bits[k], z);
        }
        out[i].x = std::bit_cast<float>(bits[0]);
        out[i].y = std::bit_cast<float>(bits[1]);
        out[i].z = std::bit_cast<float>(bits[2]);
    }
}

void LinePositionTable::Push(const LinePosition& p, bool isOwn)
{
    open[static_cast<std::size_t>(openCount++)] = p;
    own.push_back(isOwn);
    ++size;
    if (openCount == kGroup) {
        packed.push_back(Pack(open));
        openCount = 0;
    }
}

void LinePositionTable::Record(std::size_t line, const LinePosition& p)
{
    if (line < size) {
        if (own[line])
            return;
        own[line] = true;
        const std::size_t g = line / kGroup;
        if (g < packed.size()) {
            Group points;
            Unpack(packed[g], points.data(), kGroup);
            points[line % kGroup] = p;
            packed[g] = Pack(points);
        } else {
            open[line % kGroup] = p;
        }
        return;
    }
    const LinePosition last = size > 0 ? At(size - 1) : LinePosition();
    while (size < line)
        Push(last, false);
    Push(p, true);
}

LinePosition LinePositionTable::At(std::size_t n) const
{
    const std::size_t g = n / kGroup;
    if (g >= packed.size())
        return open[n % kGroup];
    Group points;
    const int i = static_cast<int>(n % kGroup);
    Unpack(packed[g], points.data(), i + 1);
    return points[static_cast<std::size_t>(i)];
}

bool LinePositionTable::IsOwn(std::size_t n) const { return n < size && own[n]; }

std::size_t LinePositionTable::Bytes() const
{
    std::size_t n = packed.capacity() * sizeof(std::vector<uint8_t>) + own.capacity() / 8;
    for (const std::vector<uint8_t>& g : packed)
        n += g.capacity();
    return n;
}
