// Reading of STL triangle models (ASCII and binary) into memory, without any
// OpenGL: the preview compiles a mesh into a display list only once it was
// read completely, so a broken file never leaves a list half compiled.
// Model coordinates are kept as they are (no unit conversion, no axis swap).
// Any thread; no shared state.
#pragma once
#include <string>
#include <vector>

struct StlBox {
    float min[3] = {0, 0, 0};
    float max[3] = {0, 0, 0};
    float size[3] = {0, 0, 0};
    int largest = 0; // first axis with the largest |size|
};

struct StlMesh {
    // 12 floats per triangle: the normal, then the three vertices.
    std::vector<float> triangles;
    StlBox box;
    bool hasBox = false; // false when no vertex was read

    size_t TriangleCount() const { return triangles.size() / 12; }
};

// `solidIndex` of every solid of a file together.
constexpr int StlAllSolids = -1;

// ASCII: true when the second line contains "facet" and every facet of solid
// number `solidIndex` (0 = the first; a solid starts after the line holding
// the previous "endsolid"; StlAllSolids: all of them) has a normal and three
// vertices of three numbers each.  Keywords are read in any case; numbers
// are whitespace-separated tokens of any width read in the C locale.  On
// false `out` holds nothing.
bool ParseStlAscii(const std::string& text, int solidIndex, StlMesh& out);
// Binary: an 80-byte header, a 32-bit little-endian facet count and 50 bytes
// per facet.  True only when the data is exactly 84 + 50 x count bytes long.
bool ParseStlBinary(const std::string& bytes, StlMesh& out);
// A model in either form (ASCII when it reads as ASCII, else binary when its
// size fits its count); false with the reason in `error` and no triangles
// when it is neither.
bool ParseStl(const std::string& bytes, int solidIndex, StlMesh& out, std::string& error);
