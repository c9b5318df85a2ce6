// Parameter file reader: any bytes must decode without a fault, come back
// unchanged through write and read, and keep the key index in step with a
// plain scan of the lines.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <wx/init.h>

#include "config/parafile.h"

namespace {

std::string g_path;

void Check(bool ok, const char* what)
{
    if (!ok) {
        fprintf(stderr, "check failed: %s\n", what);
        abort();
    }
}

wxString KeyOf(const wxString& line)
{
    return line.BeforeFirst('=');
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static wxInitializer init;
    auto dir = std::filesystem::temp_directory_path() / ("fuzz-parafile-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    g_path = (dir / "f.txt").string();
    static std::string s_dir = dir.string();
    atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(s_dir, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // Decode, encode, decode: the same lines with the same endings.
    const auto lines = DecodeParaFileBytes(bytes);
    const auto again = DecodeParaFileBytes(EncodeParaFileLines(lines));
    Check(lines.size() == again.size(), "line count after round trip");
    for (size_t i = 0; i < lines.size(); ++i) {
        Check(lines[i].text == again[i].text, "line text after round trip");
        Check(lines[i].type == again[i].type, "line ending after round trip");
    }

    {
        // The original of an undecodable input, kept beside it by the last write.
        std::error_code ec;
        std::filesystem::remove(g_path + ".unreadable", ec);
        std::ofstream f(g_path, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    // Read-only walk over every section.
    {
        ParaFile ro(1);
        Check(ro.Open(g_path), "open");
        Check(ro.GetLineCount() == lines.size(), "same lines as the decoder");
        wxString value;
        for (int s = 0; s < 64; ++s) {
            const wxString name = ro.NextSection();
            if (name.empty())
                break;
            for (int e = 0; e < 64; ++e) {
                const wxString line = ro.NextEntry();
                if (line.empty())
                    break;
                Check(ro.GetEntry(KeyOf(line), value), "an entry of the section is found");
            }
        }
        int i;
        double d;
        float f3[3];
        ro.ReadInt("a", &i);
        ro.ReadDouble("b", &d);
        ro.ReadFloat3("c", f3);
        ro.ReadAxisLetter(0, &i);
    }

    // Find and replace: lookups agree with a scan; edits survive a write.
    ParaFile rw(0);
    Check(rw.Open(g_path), "open rw");
    const size_t n = std::min<size_t>(lines.size(), 100);
    for (size_t i = 0; i < n; ++i) {
        const wxString key = KeyOf(lines[i].text);
        int first = -1;
        for (size_t j = 0; j < lines.size(); ++j)
            if (KeyOf(lines[j].text) == key) {
                first = static_cast<int>(j);
                break;
            }
        Check(rw.FindEntry(key) == first, "index agrees with a scan");
    }
    if (!lines.empty()) {
        const wxString key = KeyOf(lines[0].text);
        rw.RemoveEntry(key);
        rw.SetEntry("fuzz", lines[0].text);
        rw.InsertLine(lines.back().text, lines.size() / 2);
        rw.RemoveLine(0);
    }
    rw.WriteDouble("big", 1e300);
    Check(rw.Write(), "write");
    ParaFile back(0);
    Check(back.Open(g_path), "reopen");
    Check(back.GetLineCount() == rw.GetLineCount(), "written line count");
    for (size_t i = 0; i < back.GetLineCount(); ++i)
        Check(back.GetLine(i) == rw.GetLine(i), "written line");
    double big = 0;
    Check(back.ReadDouble("big", &big) && big == 1e300, "large double kept");
    return 0;
}
