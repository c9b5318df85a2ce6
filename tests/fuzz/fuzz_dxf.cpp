// DXF filters: any bytes through the plain and the SmartWOP reader into a
// post-processor each, joined, optimised and written as an NC program with
// depth passes and ramps.  Nothing may crash, hang or allocate without
// bound (the run sets -malloc_limit_mb, tests/fuzz/fuzz_dxf.options).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <wx/init.h>

#include "cam/dxfreader.h"
#include "tests/fuzz/fuzz_tempdir.h"

namespace {
std::string g_base;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static wxInitializer init;
    g_base = (FuzzTempDir("fuzz-dxf") / "drawing.dxf").string();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (int variant = 0; variant < 3; ++variant) {
        PostProcessor pp;
        if (variant == 1)
            pp.SetSmartWOPMode(true);
        if (variant == 2)
            pp.SetSmartWOPMultiTool(true);
        DxfDrawingReader reader(pp, variant != 0);
        reader.ReadBytes(bytes);
        pp.PPclose();
        pp.CheckSmartWOP();
        pp.millInfeed = 1;
        pp.rampAngle = 20;
        pp.safeZ = 5;
        pp.offsetSelection = variant;
        for (auto& l : pp.layers) {
            l.settings.depth = -2;
            l.settings.xyFeed = 1000;
            l.settings.drillCycle = 81;
        }
        if (variant == 0)
            pp.OptimizeSegments();
        pp.WriteGCode(g_base, false, 0);
    }
    return 0;
}
