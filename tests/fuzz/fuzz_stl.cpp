// STL reader: any bytes, read as ASCII (first and second solid), as binary
// and as either, end without a fault; a mesh that reads holds whole
// triangles, binary only when the size fits the count, and a refusal comes
// with a reason and no triangles.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gui/preview/stlreader.h"

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "check failed: %s\n", what);
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (int solid = 0; solid < 2; ++solid) {
        StlMesh m;
        if (ParseStlAscii(bytes, solid, m))
            Check(m.triangles.size() % 12 == 0, "ascii: whole triangles");
        else
            Check(m.triangles.empty(), "ascii: nothing kept on failure");
    }
    StlMesh b;
    if (ParseStlBinary(bytes, b)) {
        Check(size >= 84, "binary: header and count");
        Check(b.TriangleCount() * 50 + 84 == size, "binary: the size fits the count");
    } else {
        Check(b.triangles.empty(), "binary: nothing kept on failure");
    }
    StlMesh any;
    std::string error;
    if (ParseStl(bytes, StlAllSolids, any, error))
        Check(any.triangles.size() % 12 == 0 && error.empty(), "either: whole triangles");
    else
        Check(any.triangles.empty() && !error.empty(), "either: an error and no model");
    return 0;
}
