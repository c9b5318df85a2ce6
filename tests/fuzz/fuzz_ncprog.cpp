// Program filters: any bytes as a ConstruCAM program (behind the recognition
// lines, F and S rewritten) and as an isel NCP program; both conversions end
// and write a file or refuse.
#include "cam/importfilter.h"
#include "tests/fuzz/fuzz_cam2_common.h"

namespace {

std::filesystem::path g_dir;

struct Choice : ConstruCamDialog {
    uint8_t flags = 0;
    bool Show(wxWindow*, ConstruCamChoice& c) override
    {
        c.replaceFeedMmPerS = flags & 1;
        c.constantFeed = flags & 2;
        c.feedText = "1234.5";
        c.constantSpeed = true;
        c.speedText = "9000";
        return true;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_dir = FuzzInit("fuzz-ncprog");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string din = "(ConstruCAM-3D)\n(x)\n(Export \"WinPC-NC / PC-NC\")\n";
    din.append(reinterpret_cast<const char*>(data), size);
    const std::string dinPath = FuzzPut(g_dir, "prog.din", reinterpret_cast<const uint8_t*>(din.data()), din.size());
    std::filesystem::remove(g_dir / "prog.converted");
    Choice choice;
    choice.flags = size > 0 ? data[0] : 0;
    ImportDinIso f(wxString::FromUTF8(dinPath), &choice);
    if (f.Detect() > 0)
        f.Convert(nullptr);
    std::filesystem::remove(g_dir / "prog.converted");
    std::string ncp = "IMF_PBL_V1.0\n";
    ncp.append(reinterpret_cast<const char*>(data), size);
    const std::string ncpPath = FuzzPut(g_dir, "prog.ncp", reinterpret_cast<const uint8_t*>(ncp.data()), ncp.size());
    NCP_Filter n(wxString::FromUTF8(ncpPath));
    if (n.Detect() > 0)
        n.Convert(nullptr);
    return 0;
}
