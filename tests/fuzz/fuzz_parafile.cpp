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
        // An undecodable file loses its control characters (and an empty last
        // line) when it is opened; anything else reads as the decoder reads it.
        Check(ro.GetLineCount() <= lines.size(), "no more lines than the decoder");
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
    const size_t count = rw.GetLineCount();
    // Whether the file holds exactly what the decoder read (nothing cleaned).
    bool asDecoded = count == lines.size();
    for (size_t i = 0; asDecoded && i < count; ++i)
        asDecoded = rw.GetLine(i) == lines[i].text;
    const size_t n = std::min<size_t>(count, 100);
    for (size_t i = 0; i < n; ++i) {
        const wxString key = KeyOf(rw.GetLine(i));
        int first = -1;
        for (size_t j = 0; j < count; ++j)
            if (KeyOf(rw.GetLine(j)) == key) {
                first = static_cast<int>(j);
                break;
            }
        Check(rw.FindEntry(key) == first, "index agrees with a scan");
    }
    if (count > 0) {
        const wxString firstLine = rw.GetLine(0);
        const wxString lastLine = rw.GetLine(count - 1);
        rw.RemoveEntry(KeyOf(firstLine));
        rw.SetEntry("fuzz", firstLine);
        rw.InsertLine(lastLine, count / 2);
        rw.RemoveLine(0);
    }
    rw.WriteDouble("big", 1e300);
    Check(rw.Write(), "write");
    ParaFile back(0);
    Check(back.Open(g_path), "reopen");
    // A file that was cleaned when it was opened (undecodable bytes, control
    // characters) has its own unit tests; every other one reads back as
    // written.
    if (asDecoded) {
        Check(back.GetLineCount() == rw.GetLineCount(), "written line count");
        for (size_t i = 0; i < back.GetLineCount(); ++i)
            Check(back.GetLine(i) == rw.GetLine(i), "written line");
    }
    double big = 0;
    Check(back.ReadDouble("big", &big) && big == 1e300, "large double kept");
    return 0;
}
