// HPGL import: any bytes as a plot, interpreted and written with the
// settings that the first bytes choose; interpretation and writing end.
#include "cam/hpglparser.h"
#include "machine/generalparams.h"
#include "tests/fuzz/fuzz_cam2_common.h"

namespace {
std::filesystem::path g_dir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_dir = FuzzInit("fuzz-hpgl");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t flags = size > 0 ? data[0] : 0;
    const std::string path = FuzzPut(g_dir, "plot.plt", data, size);
    HPGL_Parser p;
    p.Parse(path);
    p.OffsetSel = flags % 3;
    p.Corel = flags & 4;
    p.metric = flags & 8;
    p.withln = flags & 16;
    p.constVel = flags & 32;
    GetGeneralParams().CenterAbs = flags & 64;
    for (auto& pen : p.pens)
        pen.active = (pen.pen + flags) % 3 != 0;
    std::string out;
    p.BuildProgram(path, out);
    return 0;
}
