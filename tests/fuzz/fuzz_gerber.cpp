// Gerber dispenser import: any bytes as a board layer; the parse ends and
// the program is built from whatever it found.
#include "cam/gerber.h"
#include "tests/fuzz/fuzz_cam2_common.h"

namespace {
std::filesystem::path g_dir;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_dir = FuzzInit("fuzz-gerber");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = FuzzPut(g_dir, "board.gbr", data, size);
    Gerber_RS274X g(wxString::FromUTF8(path));
    if (g.Detect() > 0 && g.m_flashes.size() < 2000)
        g.BuildProgram();
    return 0;
}
