// Horseshoe template import: template, companion program and settings file
// from the bytes; the import must end and write its program whatever the
// values (zero or negative steps, huge sizes, unreadable numbers).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <wx/init.h>

#include "cam/horseshoe.h"
#include "config/parafile.h"
#include "tests/fuzz/fuzz_tempdir.h"

namespace {

std::filesystem::path g_dir;

struct View : ExtraModelView {
    bool LoadExtraStl(const wxString&, int) override { return true; }
    // Every axis reports the same fixed span, -3 to 12, so the model is a 15-unit cube whatever
    // the input says.
    void GetExtraStlBounds(double mn[3], double mx[3]) override
    {
        for (int i = 0; i < 3; ++i) {
            mn[i] = -3;
            mx[i] = 12;
        }
    }
    void SetExtraStlOffset(double, double, double) override {}
    void SetMarkedTool(int) override {}
};

void Put(const std::filesystem::path& p, const std::string& bytes)
{
    // Truncation drops the tail of a longer earlier input, and the stream closes on return, so the
    // bytes are on file before the importer opens it.
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Being static, the toolkit stays initialised for all later inputs, not just this call.
    static wxInitializer init;
    g_dir = FuzzTempDir("fuzz-horseshoe");
    return 0;
}

// The bytes: template, "\n@@\n", companion program, "\n@@\n", settings.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string sep = "\n@@\n";
    const size_t a = bytes.find(sep);
    // The search resumes past the first separator, so two separators cannot share a newline.
    const size_t b = a == std::string::npos ? std::string::npos : bytes.find(sep, a + sep.size());
    const std::string tpl = bytes.substr(0, a);
    // With a at 10 and b at 30 the program starts at 14 and has 16 bytes. Without a second
    // separator the count wraps to a huge value, which substr cuts to the rest of the input.
    const std::string din = a == std::string::npos ? "G64\nM30\n" : bytes.substr(a + sep.size(), b - a - sep.size());
    const std::string settings = b == std::string::npos ? "" : bytes.substr(b + sep.size());
    Put(g_dir / "shoe.txt", tpl);
    Put(g_dir / "shoe.din", din);
    Put(g_dir / "GuiSettings.txt", settings);
    ParaFile file(0);
    file.Open(wxString::FromUTF8((g_dir / "GuiSettings.txt").string()));
    View view;
    HorseshoeSettings values;
    // View, values and file are declared first and so outlive the importer.
    Horseshoe_Import h(wxString::FromUTF8((g_dir / "shoe.txt").string()), view, values, file);
    if (h.DetectTemplate() >= 1)
        h.RunImport();
    return 0;
}
