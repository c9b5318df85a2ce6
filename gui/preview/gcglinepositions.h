// Tables of one entry a program line, packed for programs of millions of
// lines: the first point drawn for each line (LinePositionTable: the live
// tool shown at a line of the listing goes there) and the first drawn vertex
// of each line (LineStartTable: the run trace's).
//
// LinePositionTable: lines come in groups of 64; a full group keeps each
// point as a header byte (the size of each coordinate's step) and the steps
// of the three floats' bit patterns from the point before, each in 0, 1, 2
// or 4 bytes: a line that moves nowhere new takes 1 byte, a short move
// mostly 5 to 9 instead of 12.  The values read back are the floats put in,
// bit for bit.  The last group stays unpacked until it is full; whether a
// line's own move gave its point is one bit a line beside the groups.
// Coordinates mm.
//
// LineStartTable: a number (a vertex index) a line; lines come in groups of
// 256, a full group keeps each number as its step from the one before in 0,
// 1, 2 or 4 bytes and the sizes in 2 bits a line: lines of a few dozen
// vertices each take about 1.4 bytes a line instead of 4.  The last group
// stays unpacked; whether a line has a number is one bit a line beside them.
//
// Threads: GUI thread only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "config/coordinates.h"

// The first point drawn for a program line, mm, as floats (the live tool
// shown at the line needs no more).
struct LinePosition {
    float x = 0, y = 0, z = 0;

    LinePosition() = default;
    explicit LinePosition(const Point3& p)
        : x(static_cast<float>(p.x)), y(static_cast<float>(p.y)), z(static_cast<float>(p.z))
    {
    }
    Point3 Position() const { return Point3(x, y, z); }
};

class LinePositionTable {
public:
    static constexpr int kGroup = 64;

    // Empties the table and gives its memory back.
    void Clear();
    // Room for the groups of about `lines` lines (the program's size).
    void Reserve(std::size_t lines);
    // Lines 0..Size()-1 have a point.
    std::size_t Size() const { return size; }
    // Line `line`'s own move begins at p.  A line that has a point of its
    // own already keeps it; the lines between the last one and `line` take
    // the last one's point, not as their own.
    void Record(std::size_t line, const LinePosition& p);
    // Appends a point for line Size().
    void Push(const LinePosition& p, bool own);
    // The point of line n (n below Size()).
    LinePosition At(std::size_t n) const;
    // Whether line n's own move gave its point (false beyond Size()).
    bool IsOwn(std::size_t n) const;
    // Bytes the table holds (its reserved memory).
    std::size_t Bytes() const;

private:
    using Group = std::array<LinePosition, kGroup>;
    // A full group packed.
    static std::vector<uint8_t> Pack(const Group& points);
    // The first `count` points of a packed group.
    static void Unpack(const std::vector<uint8_t>& bytes, LinePosition* out, int count);

    std::vector<std::vector<uint8_t>> packed; // groups 0..packed.size()-1, full
    Group open{};                             // the last group, unpacked
    int openCount = 0;                        // its points
    std::vector<bool> own;                    // one a line: its own move gave the point
    std::size_t size = 0;
};

class LineStartTable {
public:
    static constexpr int kGroup = 256;
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // Empties the table and gives its memory back.
    void Clear();
    // Room for the groups of about `lines` lines.
    void Reserve(std::size_t lines);
    // Lines 0..Size()-1 have an entry (a number or none).
    std::size_t Size() const { return size; }
    bool Has(std::size_t line) const { return line < size && has[line]; }
    // Line `line`'s number, kNone when it has none.
    uint32_t Get(std::size_t line) const;
    // Sets line `line`'s number (v not kNone); the lines between the last
    // entry and `line` get none.
    void Set(std::size_t line, uint32_t v);
    // The first line from `line` on that has a number; Size() when none.
    std::size_t NextWith(std::size_t line) const;
    // Bytes the table holds (its reserved memory).
    std::size_t Bytes() const;

private:
    using Group = std::array<uint32_t, kGroup>;
    static std::vector<uint8_t> Pack(const Group& values);
    // The first `count` numbers of a packed group.
    static void Unpack(const std::vector<uint8_t>& bytes, uint32_t* out, int count);
    void Push(uint32_t v, bool with);

    std::vector<std::vector<uint8_t>> packed; // groups 0..packed.size()-1, full
    Group open{};                             // the last group, unpacked
    int openCount = 0;                        // its entries
    std::vector<bool> has;                    // one a line: it has a number
    std::size_t size = 0;
};
