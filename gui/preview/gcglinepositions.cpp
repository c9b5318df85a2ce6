/*
 * Stores each entry as its difference from the one before, so neighbouring lines with near or
 * equal values shrink to a few bytes or none. Both tables append through Push into an unpacked
 * open group; a full group goes through Pack, and size stays packed.size() * kGroup + openCount. A
 * line's group number therefore tells whether to read the open array or decode packed bytes. Reads
 * decode a group from its start up to the wanted line, and changing a line in a full group unpacks
 * and repacks that group.
 */
#include "gui/preview/gcglinepositions.h"

#include <algorithm>
#include <bit>

namespace {

// A step of a coordinate's bit pattern as a small unsigned number: 0, 1, -1,
// 2, -2, ... to 0, 1, 2, 3, 4, ...
uint32_t ZigZag(uint32_t from, uint32_t to)
{
    // The unsigned subtraction wraps, so two bit patterns of any distance have a step. The shift
    // by 31 gives all ones for a negative d: 3 becomes 6 and -3 becomes 5.
    const auto d = static_cast<int32_t>(to - from);
    return (static_cast<uint32_t>(d) << 1) ^ static_cast<uint32_t>(d >> 31);
}

uint32_t UnZigZag(uint32_t from, uint32_t z)
{
    // An odd z stands for a negative step: 5 gives 2 ^ 0xFFFFFFFF = -3, and the wrapping addition
    // undoes the subtraction in ZigZag.
    return from + ((z >> 1) ^ (0u - (z & 1u)));
}

// Bytes of a step of each size code.
constexpr int kCodeBytes[4] = {0, 1, 2, 4};

// There is no three-byte size, so 0xFFFF takes two bytes and 0x10000 takes four.
int CodeOf(uint32_t z) { return z == 0 ? 0 : (z < 0x100u ? 1 : (z < 0x10000u ? 2 : 3)); }

// Writes the step z in the bytes of its code at `out`; the bytes written.
int PutStep(uint32_t z, int code, uint8_t* out)
{
    // Low byte first, the order GetStep puts them together in.
    for (int b = 0; b < kCodeBytes[code]; ++b)
        out[b] = static_cast<uint8_t>(z >> (8 * b));
    return kCodeBytes[code];
}

// Moves `in` past the bytes it reads, so successive calls walk through the steps; code 0 reads
// nothing and gives step 0.
uint32_t GetStep(int code, const uint8_t*& in)
{
    uint32_t z = 0;
    for (int b = 0; b < kCodeBytes[code]; ++b)
        z |= uint32_t(*in++) << (8 * b);
    return z;
}

} // namespace

void LinePositionTable::Clear()
{
    // Swapping with an empty vector frees the memory, which clear() would keep as capacity.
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
    // The worst case is a header and three 4-byte steps for each point, 13 bytes.
    uint8_t buffer[kGroup * 13];
    std::size_t n = 0;
    // Starting from zero makes each group decodable without the group before it; Unpack must start
    // from the same zeros.
    uint32_t prev[3] = {0, 0, 0};
    for (const LinePosition& p : points) {
        const uint32_t bits[3] = {std::bit_cast<uint32_t>(p.x), std::bit_cast<uint32_t>(p.y),
                                  std::bit_cast<uint32_t>(p.z)};
        uint8_t& header = buffer[n++];
        header = 0;
        for (int k = 0; k < 3; ++k) {
            const uint32_t z = ZigZag(prev[k], bits[k]);
            const int code = CodeOf(z);
            // x has bits 0-1, y bits 2-3 and z bits 4-5. A point whose x alone changes, by a
            // two-byte step, gets header 2 and takes three bytes.
            header = static_cast<uint8_t>(header | code << (2 * k));
            n += static_cast<std::size_t>(PutStep(z, code, buffer + n));
            prev[k] = bits[k];
        }
    }
    return std::vector<uint8_t>(buffer, buffer + n);
}

void LinePositionTable::Unpack(const std::vector<uint8_t>& bytes, LinePosition* out, int count)
{
    const uint8_t* in = bytes.data();
    uint32_t bits[3] = {0, 0, 0};
    // Decoding can stop early but not start late, as each point builds on the one before.
    for (int i = 0; i < count; ++i) {
        const unsigned header = *in++;
        for (int k = 0; k < 3; ++k) {
            bits[k] = UnZigZag(bits[k], GetStep((header >> (2 * k)) & 3, in));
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
        // The line had a filler point so far; from now on its own point stays.
        own[line] = true;
        const std::size_t g = line / kGroup;
        if (g < packed.size()) {
            Group points;
            Unpack(packed[g], points.data(), kGroup);
            points[line % kGroup] = p;
            // The new point also changes the step of the point after it, so the packed length may
            // change.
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

// --- LineStartTable ------------------------------------------------------------

void LineStartTable::Clear()
{
    std::vector<std::vector<uint8_t>>().swap(packed);
    std::vector<bool>().swap(has);
    openCount = 0;
    size = 0;
}

void LineStartTable::Reserve(std::size_t lines)
{
    packed.reserve(lines / kGroup + 1);
    has.reserve(lines);
}

std::vector<uint8_t> LineStartTable::Pack(const Group& values)
{
    // the sizes first, four to a byte, then the steps
    uint8_t buffer[kGroup / 4 + kGroup * 4] = {};
    // The steps start behind the 64 bytes of sizes, which start as zeros because the codes are
    // OR-ed into them.
    std::size_t n = kGroup / 4;
    uint32_t prev = 0;
    for (int i = 0; i < kGroup; ++i) {
        const uint32_t z = ZigZag(prev, values[static_cast<std::size_t>(i)]);
        const int code = CodeOf(z);
        buffer[i / 4] = static_cast<uint8_t>(buffer[i / 4] | code << (2 * (i % 4)));
        n += static_cast<std::size_t>(PutStep(z, code, buffer + n));
        prev = values[static_cast<std::size_t>(i)];
    }
    return std::vector<uint8_t>(buffer, buffer + n);
}

void LineStartTable::Unpack(const std::vector<uint8_t>& bytes, uint32_t* out, int count)
{
    const uint8_t* in = bytes.data() + kGroup / 4;
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) {
        // Entry 5 has its size in bits 2-3 of byte 1.
        v = UnZigZag(v, GetStep((bytes[static_cast<std::size_t>(i / 4)] >> (2 * (i % 4))) & 3, in));
        out[i] = v;
    }
}

void LineStartTable::Push(uint32_t v, bool with)
{
    open[static_cast<std::size_t>(openCount++)] = v;
    has.push_back(with);
    ++size;
    if (openCount == kGroup) {
        packed.push_back(Pack(open));
        openCount = 0;
    }
}

uint32_t LineStartTable::Get(std::size_t line) const
{
    // Filler numbers stored by Set stop here and are not given out as a line's number.
    if (!Has(line))
        return kNone;
    const std::size_t g = line / kGroup;
    const int i = static_cast<int>(line % kGroup);
    if (g >= packed.size())
        return open[static_cast<std::size_t>(i)];
    Group values;
    Unpack(packed[g], values.data(), i + 1);
    return values[static_cast<std::size_t>(i)];
}

void LineStartTable::Set(std::size_t line, uint32_t v)
{
    // Right after a group was packed the open one is empty and the fill is 0, which also costs no
    // bytes as a group's first step counts from 0.
    if (line >= size) {
        // the lines between take the last number, which costs no bytes
        const uint32_t fill = openCount > 0 ? open[static_cast<std::size_t>(openCount - 1)] : 0;
        while (size < line)
            Push(fill, false);
        Push(v, true);
        return;
    }
    // Unlike LinePositionTable::Record, a later number replaces an earlier one.
    has[line] = true;
    const std::size_t g = line / kGroup;
    if (g >= packed.size()) {
        open[line % kGroup] = v;
        return;
    }
    Group values;
    Unpack(packed[g], values.data(), kGroup);
    values[line % kGroup] = v;
    packed[g] = Pack(values);
}

std::size_t LineStartTable::NextWith(std::size_t line) const
{
    while (line < size && !has[line])
        ++line;
    // A start beyond the table gives Size() too.
    return std::min(line, size);
}

std::size_t LineStartTable::Bytes() const
{
    // The bits of `has` count as eight to a byte; the open group, part of the object itself, is
    // not counted.
    std::size_t n = packed.capacity() * sizeof(std::vector<uint8_t>) + has.capacity() / 8;
    for (const std::vector<uint8_t>& g : packed)
        n += g.capacity();
    return n;
}
