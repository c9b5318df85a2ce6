/*
 * Turns the bytes of an STL model into a flat triangle list with its bounding box. ParseStl tries
 * the ASCII reader first and the binary one second, and words an error when both refuse. Both
 * readers empty the result before they start, widen the box vertex by vertex and work out its
 * sizes at the end.
 */
#include "gui/preview/stlreader.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

static_assert(std::endian::native == std::endian::little, "binary STL is read as little-endian");

void Widen(StlMesh& m, const float* v)
{
    for (int k = 0; k < 3; ++k) {
        // hasBox is set only after the loop, so the first vertex sets both limits on all three
        // axes.
        if (!m.hasBox) {
            m.box.min[k] = m.box.max[k] = v[k];
        } else {
            m.box.min[k] = std::min(m.box.min[k], v[k]);
            m.box.max[k] = std::max(m.box.max[k], v[k]);
        }
    }
    m.hasBox = true;
}

void FinishBox(StlMesh& m)
{
    if (!m.hasBox)
        return;
    // Starting below zero lets even a box without extent pick axis 0. Of equal sizes the first
    // wins: (2, 5, 5) gives axis 1.
    float best = -1;
    for (int k = 0; k < 3; ++k) {
        m.box.size[k] = m.box.max[k] - m.box.min[k];
        if (std::fabs(m.box.size[k]) > best) {
            best = std::fabs(m.box.size[k]);
            m.box.largest = k;
        }
    }
}

// Splits off the next line (without '\r' and '\n'); false at the end.
bool NextLine(std::string_view& rest, std::string_view& line)
{
    if (rest.empty())
        return false;
    size_t n = rest.find('\n');
    // Without a line break n is npos and the whole rest becomes the last line, so a missing final
    // break loses nothing.
    line = rest.substr(0, n);
    rest = n == std::string_view::npos ? std::string_view{} : rest.substr(n + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Where the lower-case keyword stands in the line, in any case.
size_t Find(std::string_view line, std::string_view key)
{
    // An empty key has no first character to compare with.
    if (key.empty() || line.size() < key.size())
        return std::string_view::npos;
    for (size_t i = 0; i + key.size() <= line.size(); ++i) {
        if (Lower(line[i]) != key[0])
            continue;
        size_t k = 1;
        while (k < key.size() && Lower(line[i + k]) == key[k])
            ++k;
        if (k == key.size())
            return i;
    }
    return std::string_view::npos;
}

bool Has(std::string_view line, std::string_view key) { return Find(line, key) != std::string_view::npos; }

// Three numbers after the keyword `key` of the line.
bool ReadThree(std::string_view line, std::string_view key, float* out)
{
    size_t p = Find(line, key);
    if (p == std::string_view::npos)
        return false;
    const char* s = line.data() + p + key.size();
    const char* end = line.data() + line.size();
    for (int k = 0; k < 3; ++k) {
        while (s < end && IsBlank(*s))
            ++s;
        // std::from_chars accepts a minus but no leading plus.
        if (s < end && *s == '+')
            ++s;
        double v = 0;
        auto r = std::from_chars(s, end, v);
        // The number must end at a blank or the line's end, so "1.5x" is refused rather than read
        // as 1.5.
        if (r.ec != std::errc() || (r.ptr < end && !IsBlank(*r.ptr)))
            return false;
        out[k] = static_cast<float>(v);
        s = r.ptr;
    }
    return true;
}

} // namespace

bool ParseStlAscii(const std::string& text, int solidIndex, StlMesh& out)
{
    out = StlMesh{};
    std::string_view rest(text), line;
    if (!NextLine(rest, line) || !NextLine(rest, line) || !Has(line, "facet"))
        return false;
    rest = text;
    // Index 2 skips past two "endsolid" lines; StlAllSolids is negative and skips none. When the
    // file has fewer solids, nothing is left to read and the mesh comes out empty.
    while (solidIndex > 0 && NextLine(rest, line))
        if (Has(line, "endsolid"))
            --solidIndex;
    StlMesh m;
    float tri[12];
    // Inside a facet this counts 0 to 3, which enforces the order of normal, three vertices and
    // end.
    int vertices = -1; // -1 outside a facet
    while (NextLine(rest, line)) {
        if (Has(line, "facet normal")) {
            if (vertices >= 0 || !ReadThree(line, "normal", tri))
                return false;
            vertices = 0;
        } else if (Has(line, "vertex")) {
            // Vertex 0 goes to tri[3], vertex 2 to tri[9], behind the normal in tri[0] to tri[2].
            if (vertices < 0 || vertices >= 3 || !ReadThree(line, "vertex", tri + 3 + 3 * vertices))
                return false;
            ++vertices;
        } else if (Has(line, "endfacet")) {
            if (vertices != 3)
                return false;
            m.triangles.insert(m.triangles.end(), tri, tri + 12);
            for (int v = 0; v < 3; ++v)
                Widen(m, tri + 3 + 3 * v);
            vertices = -1;
        } else if (Has(line, "endsolid")) {
            // Reading all solids goes on past this line. An end inside a facet also breaks off,
            // and the check after the loop then refuses the model.
            if (solidIndex != StlAllSolids || vertices >= 0)
                break;
        }
    }
    if (vertices >= 0)
        return false;
    FinishBox(m);
    out = std::move(m);
    return true;
}

bool ParseStlBinary(const std::string& bytes, StlMesh& out)
{
    out = StlMesh{};
    if (bytes.size() < 84)
        return false;
    uint32_t count = 0;
    std::memcpy(&count, bytes.data() + 80, 4);
    // The product is taken in 64 bits, as a large count times 50 would overflow 32. Two triangles
    // need exactly 184 bytes. Testing this before the resize keeps a nonsense count from claiming
    // memory.
    if (bytes.size() - 84 != static_cast<uint64_t>(count) * 50)
        return false;
    const uint64_t n = count;
    out.triangles.resize(static_cast<size_t>(n) * 12);
    const char* p = bytes.data() + 84;
    for (uint64_t i = 0; i < n; ++i, p += 50) {
        float* t = out.triangles.data() + i * 12;
        // The 50-byte records leave floats unaligned, hence the copy. The 2 bytes after the 48 are
        // skipped.
        std::memcpy(t, p, 48);
        for (int v = 0; v < 3; ++v)
            Widen(out, t + 3 + 3 * v);
    }
    FinishBox(out);
    return true;
}

bool ParseStl(const std::string& bytes, int solidIndex, StlMesh& out, std::string& error)
{
    error.clear();
    if (ParseStlAscii(bytes, solidIndex, out) || ParseStlBinary(bytes, out))
        return true;
    out = StlMesh{};
    std::string_view rest(bytes), first;
    NextLine(rest, first);
    // Only the message depends on this. The search is limited to 80 characters, the length of a
    // binary header, because binary data may have no line break for a long way.
    error = Has(first.substr(0, std::min<size_t>(first.size(), 80)), "solid")
                ? "the ASCII STL model is broken (a facet without a normal or three vertices of three numbers)"
                : "the file is no STL model: neither ASCII nor binary (84 + 50 bytes per triangle)";
    return false;
}

