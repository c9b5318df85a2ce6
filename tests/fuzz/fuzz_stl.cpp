// STL reader: any bytes, read as ASCII (first and second solid) and as
// binary, end without a fault; a mesh that reads holds whole triangles, and
// the binary reader never claims more facets than the bytes hold.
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
        Check(b.TriangleCount() <= (size - 84) / 50, "binary: count within the data");
    } else {
        Check(size < 84, "binary: refused only when too short");
    }
    return 0;
}
