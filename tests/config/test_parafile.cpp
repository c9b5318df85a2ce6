/*
 * Checks ParaFile, a line-based store of name=value entries, against real files in temporary
 * folders. Most tests write raw bytes, open them, edit entries in memory and then compare either
 * the lines or the bytes on disk after a write. Many open the result with a second object, so that
 * the stored form is tested and not the memory of the first. The later tests replace process-wide
 * state, such as the message box handler, the message list, the creation mask and the file size
 * limit, and put it back before they end. One test ends a child process to look at the fatal start
 * path, and the last two check the key lookup under random edits and use from two threads.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "config/messages.h"
#include "config/parafile.h"
#include "config/paths.h"
#include "tests/common/testutil.h"

namespace fs = std::filesystem;

namespace {

// A file on disk with the given bytes, opened in `mode`.
struct FileFixture {
    // The order of the members matters: path is built from dir, and members are destroyed in
    // reverse, so a changed file can still write itself out in its destructor while dir exists.
    qvtest::TempDir dir;
    fs::path path;
    ParaFile file;
    // Mode 0 replaces entries anywhere in the file, 1 reads section by section and ignores edits,
    // and 2 only appends, as the tests below show for each.
    FileFixture(const std::string& bytes, int mode = 0) : path(dir / "test.txt"), file(mode)
    {
        // The bytes have to be on disk before Open. The check is an EXPECT because the fatal
        // ASSERT form returns from the function and does not compile in a constructor.
        qvtest::WriteFile(path, bytes);
        EXPECT_TRUE(file.Open(path.string()));
    }
    // Reads the file anew on each call, so edits show up here only after a write has stored them.
    std::string Disk() const { return qvtest::ReadFile(path); }
};

TEST(ParaFile, NamesAreNotTrimmed)
{
    // The name is everything before the first equals sign, so the first line has the name "Speed "
    // with its trailing blank.
    FileFixture f("Speed = 5\r\nLimit=10\r\n");
    int v = -1;
    // A missing name returns false and leaves the caller's variable alone, which lets callers
    // preset a default.
    EXPECT_FALSE(f.file.ReadInt("Speed", &v));
    EXPECT_EQ(v, -1);
    EXPECT_TRUE(f.file.ReadInt("Speed ", &v));
    EXPECT_EQ(v, 5); // the value " 5": leading blank skipped
    wxString raw;
    ASSERT_TRUE(f.file.GetEntry("Speed ", raw));
    EXPECT_EQ(raw, " 5");
}

TEST(ParaFile, FirstEntryWins)
{
    FileFixture f("A=1\nB=x=y\nA=2\n");
    int v = 0;
    ASSERT_TRUE(f.file.ReadInt("A", &v));
    EXPECT_EQ(v, 1);
    wxString s;
    ASSERT_TRUE(f.file.GetEntry("B", s));
    EXPECT_EQ(s, "x=y"); // the value may contain '='
    f.file.WriteInt("A", 3);
    EXPECT_TRUE(f.file.IsDirty());
    EXPECT_EQ(f.file.GetLine(0), "A=3");
    EXPECT_EQ(f.file.GetLine(2), "A=2");
    f.file.RemoveEntry("A");
    ASSERT_TRUE(f.file.ReadInt("A", &v));
    EXPECT_EQ(v, 2); // the second one is the first now
    EXPECT_EQ(f.file.FindEntry("A"), 1);
}

TEST(ParaFile, IntegerValueForm)
{
    // A number is read as far as it goes: "12abc" gives 12, "0x10" stops at the x and gives 0,
    // "3.9" gives 3. Values beyond the range of int are held at its limits, so 99999999999 becomes
    // 2147483647.
    struct C { const char* value; int expect; } cases[] = {
        {"12abc", 12}, {"", 0}, {"  -7", -7}, {"+8", 8}, {"abc", 0}, {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1}, {"0x10", 0}, {"3.9", 3},
    };
    for (const auto& c : cases) {
        FileFixture f(std::string("x=") + c.value + "\n");
        int v = 42;
        // The result tells whether the entry exists, not whether its value is a number: "abc"
        // returns true and overwrites the 42 with 0.
        EXPECT_TRUE(f.file.ReadInt("x", &v)) << c.value;
        EXPECT_EQ(v, c.expect) << c.value;
        bool b = false;
        EXPECT_TRUE(f.file.ReadBool("x", &b));
        // A flag is true for any nonzero integer, so "-7" reads as true and "abc" as false.
        EXPECT_EQ(b, c.expect != 0);
    }
    FileFixture f("y=1\n");
    int v = 42;
    EXPECT_FALSE(f.file.ReadInt("x", &v));
    EXPECT_EQ(v, 42);
}

TEST(ParaFile, ACountOfEntriesIsBoundByTheFilesLines)
{
    // Every indexed entry needs a line: a damaged count cannot make a reader
    // look for billions of them (the tool list, the mapping, the Modbus table,
    // the module list and the work transformations read their counts so).
    struct C { const char* text; int expect; } cases[] = {
        {"n=2\nt_00=1\nt_01=2\n", 2}, {"n=2000000000\nt_00=1\n", 2}, {"n=-5\n", 0}, {"n=0\n", 0},
    };
    // The limit is the number of all lines, the line of the count included: the second text has
    // two lines, so 2000000000 is cut to 2. A negative count becomes 0.
    for (const auto& c : cases) {
        FileFixture f(c.text);
        int n = 42;
        EXPECT_TRUE(f.file.ReadCount("n", &n)) << c.text;
        EXPECT_EQ(n, c.expect) << c.text;
    }
    FileFixture f("m=1\n");
    int n = 42;
    // Without the entry the preset 42 survives, the same rule as for ReadInt.
    EXPECT_FALSE(f.file.ReadCount("n", &n));
    EXPECT_EQ(n, 42);
}

TEST(ParaFile, DoublesAndTexts)
{
    FileFixture f("");
    f.file.WriteDouble("D", 2.5);
    // This value and the next lie outside the range of a 32-bit integer. They must come back
    // exactly and not as an overflow text.
    f.file.WriteDouble("Big", 5e9);
    f.file.WriteDouble("Neg", -1.25e12);
    // WriteText stores the break as the two characters backslash and n, which keeps the entry on
    // one line. ReadText turns them back.
    f.file.WriteText("T", "line one\nline two");
    f.file.WriteString("S", "raw\\nkept");
    ASSERT_TRUE(f.file.Write());
    const std::string disk = f.Disk();
    EXPECT_NE(disk.find("D=2.5\r\n"), std::string::npos);
    EXPECT_EQ(disk.find("OVFL"), std::string::npos);
    EXPECT_NE(disk.find("T=line one\\nline two\r\n"), std::string::npos);

    ParaFile again(0);
    ASSERT_TRUE(again.Open(f.path.string()));
    double d = 0;
    ASSERT_TRUE(again.ReadDouble("Big", &d));
    EXPECT_EQ(d, 5e9);
    ASSERT_TRUE(again.ReadDouble("Neg", &d));
    EXPECT_EQ(d, -1.25e12);
    wxString t;
    ASSERT_TRUE(again.ReadText("T", &t));
    EXPECT_EQ(t, "line one\nline two");
    ASSERT_TRUE(again.ReadText("S", &t));
    EXPECT_EQ(t, "raw\nkept"); // a stored backslash-n comes back as a break
    // ReadString gives the stored characters without turning the pair into a break, so the two
    // readers differ on the same entry.
    ASSERT_TRUE(again.ReadString("S", &t));
    EXPECT_EQ(t, "raw\\nkept");
    wxString orig = "a\nb";
    f.file.WriteText("U", orig);
    EXPECT_EQ(orig, "a\nb"); // the writer leaves the caller's text alone
}

// A value that holds a line break (a file name may) stays in its own line:
// what follows the break never becomes an entry or a section of its own.
TEST(ParaFile, LineBreakInAValueStaysInItsLine)
{
    FileFixture f("recentFiles_00=old\r\nLogLevel=3\r\n");
    // The value holds all three kinds of break: a line feed, the pair of carriage return and line
    // feed, and a lone carriage return.
    f.file.WriteIndexedString("recentFiles", 0, "/tmp/a\nInjected=1\r\n[Hotkeys]\rb.nc");
    f.file.WriteText("T", "one\r\ntwo\rthree\nfour");
    ASSERT_TRUE(f.file.Write());
    ParaFile again(0);
    ASSERT_TRUE(again.Open(f.path.string()));
    // Three lines: recentFiles_00 was replaced in place, LogLevel is untouched and T was added. A
    // break that got through would raise the count.
    EXPECT_EQ(again.GetLineCount(), 3u);
    EXPECT_EQ(again.FindEntry("Injected"), -1);
    wxString s;
    ASSERT_TRUE(again.ReadIndexedString("recentFiles", 0, &s));
    // Each break becomes one backslash-n, and the two-character ending counts as a single break.
    // The indexed reader returns this stored form, whereas ReadText below gives real line feeds.
    EXPECT_EQ(s, "/tmp/a\\nInjected=1\\n[Hotkeys]\\nb.nc");
    ASSERT_TRUE(again.ReadText("T", &s));
    EXPECT_EQ(s, "one\ntwo\nthree\nfour");
    int level = 0;
    ASSERT_TRUE(again.ReadInt("LogLevel", &level));
    EXPECT_EQ(level, 3);

    // An export: the break cannot open a section of its own.
    const fs::path out = f.dir / "export.ini";
    {
        ParaFile exp(2);
        ASSERT_TRUE(exp.Create(out.string()));
        exp.WriteSection("Macros");
        // Plain SetEntry in append mode has to guard against breaks as well, not just the typed
        // writers.
        exp.SetEntry("Filename", "m.txt\n[Hotkeys]\nHK_Actnum_00=1");
        ASSERT_TRUE(exp.Write());
    }
    ParaFile in(1);
    ASSERT_TRUE(in.Open(out.string()));
    EXPECT_EQ(in.NextSection(), "Macros");
    // An empty name means that no section is left, so the [Hotkeys] text stayed inside the
    // Filename value.
    EXPECT_EQ(in.NextSection(), "");
}

TEST(ParaFile, KeyForms)
{
    // Indexes are padded to at least two digits and never cut: 3 gives _03, while 123 stays _123.
    EXPECT_EQ(IndexedKey("DXF_LAYER_Tool", 3), "DXF_LAYER_Tool_03");
    EXPECT_EQ(IndexedKey("K", 123), "K_123");
    EXPECT_EQ(IoIndexedKey(false, "Register", 3), "inRegister_03");
    EXPECT_EQ(IoIndexedKey(true, "Register", 12), "outRegister_12");
    EXPECT_EQ(VarKey(100), "#100");
    EXPECT_EQ(VarKey(7), "#07");

    FileFixture f("");
    f.file.WriteIndexedInt("MaxVelocity", 0, 17);
    f.file.WriteIndexedDouble("Res", 8, 0.125);
    f.file.WriteIoInt(true, "Pin", 2, 5);
    f.file.WriteIoString(false, "Name", 1, "a\\nb");
    // The middle value is exact in binary, 0.1f is not; the equality check further down needs the
    // stored text to keep enough digits for a float.
    const float tri[3] = {1.5f, -2.0f, 0.1f};
    f.file.WriteFloat3("Col", tri);
    f.file.WriteAxisLetter(4, 13); // B1
    EXPECT_EQ(f.file.GetLine(0), "MaxVelocity_00=17");
    EXPECT_EQ(f.file.GetLine(2), "outPin_02=5");
    EXPECT_EQ(f.file.GetLine(7), "Axis#4=B1");

    int i = 0;
    EXPECT_TRUE(f.file.ReadIndexedInt("MaxVelocity", 0, &i));
    EXPECT_EQ(i, 17);
    double d = 0;
    EXPECT_TRUE(f.file.ReadIndexedDouble("Res", 8, &d));
    EXPECT_EQ(d, 0.125);
    EXPECT_TRUE(f.file.ReadIoInt(true, "Pin", 2, &i));
    EXPECT_EQ(i, 5);
    // Inputs and outputs have separate names: outPin_02 exists, inPin_02 does not.
    EXPECT_FALSE(f.file.ReadIoInt(false, "Pin", 2, &i));
    wxString s;
    EXPECT_TRUE(f.file.ReadIoString(false, "Name", 1, &s));
    EXPECT_EQ(s, "a\nb");
    float back[3] = {};
    EXPECT_TRUE(f.file.ReadFloat3("Col", back));
    EXPECT_EQ(back[0], 1.5f);
    EXPECT_EQ(back[2], 0.1f);
    float quad[4] = {9, 9, 9, 9};
    EXPECT_FALSE(f.file.ReadFloat4("Col", quad)); // _03 missing
    EXPECT_EQ(quad[2], 0.1f);                      // the ones before it are stored
    EXPECT_EQ(quad[3], 9.0f);
    EXPECT_TRUE(f.file.ReadAxisLetter(4, &i));
    EXPECT_EQ(i, 13);
    f.file.SetEntry("Axis#5", "x"); // lower case names no axis
    i = 7;
    // A failed axis read does overwrite its target, unlike ReadInt: the 7 becomes 0 both for a
    // value that names no axis and for a missing entry. Callers cannot rely on a preset default
    // here.
    EXPECT_FALSE(f.file.ReadAxisLetter(5, &i));
    EXPECT_EQ(i, 0);
    i = 7;
    EXPECT_FALSE(f.file.ReadAxisLetter(6, &i));
    EXPECT_EQ(i, 0);
}

// Ten lines chosen for the section walk: Speed occurs in two sections, one header lacks its
// closing bracket, and a blank line stands before the entry of the last section.
const char* ExportFile =
    "[MachineParameters]\r\n"
    "Speed=1\r\n"
    "Only1=yes\r\n"
    "[Offsets]\r\n"
    "Speed=2\r\n"
    "[broken\r\n"
    "Lost=1\r\n"
    "[ToolList]\r\n"
    "\r\n"
    "Tool=3\r\n";

TEST(ParaFile, ReadOnlySectionsDoNotShareKeys)
{
    FileFixture f(ExportFile, 1);
    int v = 0;
    EXPECT_FALSE(f.file.ReadInt("Speed", &v)); // no section entered yet
    EXPECT_EQ(f.file.NextSection(), "MachineParameters");
    EXPECT_TRUE(f.file.ReadInt("Speed", &v));
    EXPECT_EQ(v, 1);
    EXPECT_EQ(f.file.NextSection(), "Offsets");
    EXPECT_TRUE(f.file.ReadInt("Speed", &v));
    EXPECT_EQ(v, 2); // its own value, not the first section's
    wxString s;
    // Only1 stands in the section before. Lookups by name see the current section alone, so
    // nothing is inherited from an earlier one.
    EXPECT_FALSE(f.file.GetEntry("Only1", s));
    // Looking up Speed by name did not move the line cursor, so the walk still starts at the first
    // line of the section.
    EXPECT_EQ(f.file.NextEntry(), "Speed=2");
    EXPECT_EQ(f.file.NextEntry(), ""); // "[broken" ends the section
    // "[broken" is no header: the walk goes on to the next real one.
    EXPECT_EQ(f.file.NextSection(), "ToolList");
    // Lines below the malformed header belong to no section and cannot be reached from ToolList.
    EXPECT_FALSE(f.file.GetEntry("Lost", s));
    // This empty text is the blank line inside the section, and the next call still finds Tool=3.
    // An empty result therefore does not by itself mean that the section has ended.
    EXPECT_EQ(f.file.NextEntry(), "");
    EXPECT_EQ(f.file.NextEntry(), "Tool=3");
    EXPECT_EQ(f.file.NextSection(), "");

    // Read-only: nothing changes.
    f.file.SetEntry("Tool", "9");
    f.file.RemoveEntry("Tool");
    f.file.WriteSection("X");
    EXPECT_FALSE(f.file.IsDirty());
    // All ten lines are still there, the blank and the malformed one included, since the three
    // edits above were ignored.
    EXPECT_EQ(f.file.GetLineCount(), 10u);

    ParaFile at(1);
    ASSERT_TRUE(at.OpenAtSection(f.path.string(), "Offsets"));
    EXPECT_TRUE(at.ReadInt("Speed", &v));
    EXPECT_EQ(v, 2);
    ParaFile none(1);
    EXPECT_FALSE(none.OpenAtSection(f.path.string(), "offsets")); // case-sensitive
    // An object whose section was not found stays closed even though the file itself exists.
    EXPECT_FALSE(none.IsOpened());
    EXPECT_FALSE(none.OpenAtSection((f.dir / "missing.ini").string(), "Offsets"));
}

TEST(ParaFile, AppendModeBuildsSections)
{
    qvtest::TempDir dir;
    const fs::path p = dir / "export.ini";
    ParaFile f(2);
    ASSERT_TRUE(f.Create(p.string()));
    // Create puts the file on disk at once, before any Write, so a second Create on the same path
    // has to fail.
    EXPECT_FALSE(ParaFile(2).Create(p.string())); // exists already
    f.WriteSection("ToolList");
    f.WriteInt("N", 1);
    f.WriteInt("N", 2); // append mode never replaces
    // RemoveEntry has no effect in this mode either, so both N lines reach the disk in the order
    // they were written.
    f.RemoveEntry("N");
    ASSERT_TRUE(f.Write());
    EXPECT_EQ(qvtest::ReadFile(p), "[ToolList]\r\nN=1\r\nN=2\r\n");
}

TEST(ParaFile, EmptyFile)
{
    FileFixture f("");
    EXPECT_EQ(f.file.GetLineCount(), 0u);
    EXPECT_EQ(f.file.NextSection(), "");
    wxString s;
    EXPECT_FALSE(f.file.GetEntry("x", s));
    // With no line to replace, the entry is added as the first line.
    f.file.SetEntry("x", "1");
    EXPECT_EQ(f.file.GetLineCount(), 1u);
}

TEST(ParaFile, LineEndingsKeptPerLine)
{
    // Six lines with mixed endings: the lone carriage return after c=3 ends a line of its own, the
    // blank line counts, and e=5 has no ending at all.
    const std::string bytes = "a=1\r\nb=2\nc=3\rd=4\r\n\r\ne=5";
    FileFixture f(bytes);
    ASSERT_EQ(f.file.GetLineCount(), 6u);
    EXPECT_EQ(f.file.GetLineType(0), wxTextFileType_Dos);
    EXPECT_EQ(f.file.GetLineType(1), wxTextFileType_Unix);
    EXPECT_EQ(f.file.GetLineType(2), wxTextFileType_Mac);
    EXPECT_EQ(f.file.GetLineType(5), wxTextFileType_None);
    f.file.SetEntry("b", "20"); // a replaced line keeps its ending
    ASSERT_TRUE(f.file.Write());
    EXPECT_EQ(f.Disk(), "a=1\r\nb=20\nc=3\rd=4\r\n\r\ne=5");
    // An added line does not run into a last line without an ending; that
    // line takes the ending of the one before it.
    f.file.SetEntry("f", "6");
    ASSERT_TRUE(f.file.Write());
    // e=5 takes the ending of the blank line before it. Without that, the file would hold the
    // single line e=5f=6.
    EXPECT_EQ(f.Disk(), "a=1\r\nb=20\nc=3\rd=4\r\n\r\ne=5\r\nf=6\r\n");

    FileFixture lf("x=1\ny=2");
    lf.file.SetEntry("z", "3");
    ASSERT_TRUE(lf.file.Write());
    // Here y=2 takes the plain line feed of x=1, while the added line ends in carriage return and
    // line feed whatever its neighbours use.
    EXPECT_EQ(lf.Disk(), "x=1\ny=2\nz=3\r\n");
}

struct EncodingCase {
    const char* what;
    std::string bytes;
};

// Writes each 16-bit unit as two bytes, high byte first for big-endian: 20AC becomes 20 AC, or AC
// 20 in little-endian. U+1F527 needs no special care, because the u16 literal already holds it as
// the surrogate pair D83D DD27.
std::string Utf16(const std::u16string& s, bool be, bool bom)
{
    std::string out;
    if (bom)
        out += be ? "\xFE\xFF" : "\xFF\xFE";
    for (char16_t c : s) {
        char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
        out += be ? std::string{hi, lo} : std::string{lo, hi};
    }
    return out;
}

std::string Utf32(const std::u32string& s, bool be)
{
    // The length 4 has to be given because both marks contain zero bytes, at which a plain C
    // string would end.
    std::string out = be ? std::string("\0\0\xFE\xFF", 4) : std::string("\xFF\xFE\0\0", 4);
    // Big-endian shifts by 24, 16, 8 and 0 bits, little-endian by 0, 8, 16 and 24.
    for (char32_t c : s)
        for (int k = 0; k < 4; ++k)
            out += static_cast<char>(c >> (be ? 8 * (3 - k) : 8 * k));
    return out;
}

TEST(ParaFile, EncodingsReadAndWrittenAsUtf8)
{
    // Name=Grüße €, second line with a character beyond the BMP.
    const std::string utf8 = "Name=Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC\r\nSym=\xF0\x9F\x94\xA7\r\n";
    const std::u16string u16 = u"Name=Gr\u00fc\u00dfe \u20ac\r\nSym=\U0001F527\r\n";
    const std::u32string u32 = U"Name=Gr\u00fc\u00dfe \u20ac\r\nSym=\U0001F527\r\n";
    const EncodingCase cases[] = {
        {"utf-8", utf8},
        {"utf-8 bom", "\xEF\xBB\xBF" + utf8},
        {"utf-16le", Utf16(u16, false, true)},
        {"utf-16be", Utf16(u16, true, true)},
        {"utf-32le", Utf32(u32, false)},
        {"utf-32be", Utf32(u32, true)},
    };
    // All encodings must give the same text when read and the same bytes when written, whatever
    // the byte order or mark of the source.
    for (const auto& c : cases) {
        FileFixture f(c.bytes);
        wxString v;
        ASSERT_TRUE(f.file.GetEntry("Name", v)) << c.what;
        // The literal is split after \x9F because a hex escape takes in all hex digits that
        // follow, and the e would become part of it.
        EXPECT_EQ(v, wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC")) << c.what;
        ASSERT_TRUE(f.file.GetEntry("Sym", v)) << c.what;
        EXPECT_EQ(v, wxString::FromUTF8("\xF0\x9F\x94\xA7")) << c.what;
        f.file.SetEntry("Sym", v); // dirty, same content
        ASSERT_TRUE(f.file.Write());
        EXPECT_EQ(f.Disk(), utf8) << c.what << ": UTF-8 without byte-order mark";
    }
    // Not valid UTF-8: single-byte Western text (Windows-1252).
    FileFixture latin("Name=Gr\xFC\xDF" "e \x80\r\n");
    wxString v;
    // The byte 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so this
    // also tells the two apart.
    ASSERT_TRUE(latin.file.GetEntry("Name", v));
    EXPECT_EQ(v, wxString::FromUTF8("Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC"));
    latin.file.SetEntry("X", "1");
    ASSERT_TRUE(latin.file.Write());
    // The expected text is the Name line of the UTF-8 sample, cut off where Sym begins, plus the
    // added entry.
    EXPECT_EQ(latin.Disk(), utf8.substr(0, utf8.find("Sym")) + "X=1\r\n");
}

TEST(ParaFile, DecodeEncodeRoundTrip)
{
    // Whatever is read is written back as it was (as UTF-8), line by line.
    const std::string inputs[] = {
        "", "\n", "\r", "\r\n", "a", "a\n\rb", "=\n==\n[x]\n", std::string("nul\0byte\n", 9),
        "\xEF\xBB\xBF\xEF\xBB\xBF" "kept mark", // a U+FEFF at the start of the text
    };
    for (const auto& in : inputs) {
        // The comparison is between decoded lines and not raw bytes, since a byte-order mark may
        // be dropped on the way.
        auto lines = DecodeParaFileBytes(in);
        auto again = DecodeParaFileBytes(EncodeParaFileLines(lines));
        // Fatal on purpose: the loop below indexes both lists by the size of the first.
        ASSERT_EQ(again.size(), lines.size()) << in;
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(again[i].text, lines[i].text) << in;
            EXPECT_EQ(again[i].type, lines[i].type) << in;
        }
    }
    // Only the first mark is taken off; the second is text. The round trip above therefore needs
    // the encoder to write a leading U+FEFF so that the next decode does not swallow it as the
    // mark.
    EXPECT_EQ(DecodeParaFileBytes("\xEF\xBB\xBF\xEF\xBB\xBFx")[0].text, wxString(wxUniChar(0xFEFF)) + "x");
}

TEST(ParaFile, FailedWriteLeavesOldFileIntact)
{
    FileFixture f("Old=1\r\n");
    f.file.SetEntry("Old", std::string(200000, 'x'));
    // Writes beyond 64 KiB fail in this process while the limit holds.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Exceeding the limit raises SIGXFSZ, which ends the process by default. When it is ignored,
    // the system call fails with an error instead and Write can report it.
    auto oldSig = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without special rights.
    small.rlim_cur = 65536;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = f.file.Write();
    // The limit and the signal are restored before the checks, so that a failing check cannot
    // leave them in force for later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSig);

    EXPECT_FALSE(ok);
    // A failed write keeps the changed state; otherwise the retry below would have nothing to
    // store.
    EXPECT_TRUE(f.file.IsDirty());
    EXPECT_EQ(f.Disk(), "Old=1\r\n");
    int files = 0;
    for (auto& e : fs::directory_iterator(f.dir.path()))
        files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1) << "no temporary file left behind";
    // The changes are still in memory; the next write succeeds.
    EXPECT_TRUE(f.file.Write());
    EXPECT_FALSE(f.file.IsDirty());
    // 200000 characters of value plus "Old=" (4) and the line ending (2).
    EXPECT_EQ(f.Disk().size(), 200000u + 6u);
}

TEST(ParaFile, WriteKeepsRightsAndFollowsLinks)
{
    FileFixture f("A=1\n");
    fs::permissions(f.path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path link = f.dir / "link.txt";
    fs::create_symlink(f.path, link);
    ParaFile viaLink(0);
    ASSERT_TRUE(viaLink.Open(link.string()));
    viaLink.SetEntry("A", "2");
    ASSERT_TRUE(viaLink.Write());
    // The write has to go to the target of the link. Replacing the path itself would turn link.txt
    // into a regular file and leave test.txt with the old value.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(f.Disk(), "A=2\n");
    EXPECT_EQ(fs::status(f.path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(ParaFile, DirtyFileIsWrittenOnCloseAndDestruction)
{
    qvtest::TempDir dir;
    const fs::path p = dir / "d.txt";
    qvtest::WriteFile(p, "A=1\r\n");
    {
        ParaFile f(0);
        ASSERT_TRUE(f.Open(p.string()));
        // There is no Write call: leaving the block runs the destructor, which has to store the
        // change.
        f.WriteInt("A", 5);
    }
    EXPECT_EQ(qvtest::ReadFile(p), "A=5\r\n");
    ParaFile f(0);
    ASSERT_TRUE(f.Open(p.string()));
    f.WriteInt("B", 6);
    f.Close();
    EXPECT_FALSE(f.IsOpened());
    EXPECT_EQ(f.GetLineCount(), 0u);
    EXPECT_EQ(qvtest::ReadFile(p), "A=5\r\nB=6\r\n");
    // Close dropped the lines as well, so a write that went through here would empty the file.
    EXPECT_FALSE(f.Write()); // a closed file writes nothing
    EXPECT_EQ(qvtest::ReadFile(p), "A=5\r\nB=6\r\n");
}

TEST(ParaFile, OpenFileInParameterFolder)
{
    qvtest::TempDir home;
    const fs::path folder = std::string(Paths::GetParameterDir().fn_str());
    ParaFile created(0);
    // False does not mean failure: the file was made and the object is open. True means that the
    // file was there before, even one without any lines, so callers can tell a first start from an
    // empty file.
    EXPECT_FALSE(created.OpenFile("New.txt")); // created new and empty
    EXPECT_TRUE(fs::exists(folder / "New.txt"));
    EXPECT_TRUE(created.IsOpened());
    created.WriteInt("K", 1);
    ASSERT_TRUE(created.Write());

    ParaFile existing(0);
    EXPECT_TRUE(existing.OpenFile("New.txt"));
    int v = 0;
    EXPECT_TRUE(existing.ReadInt("K", &v));
    EXPECT_EQ(v, 1);
    EXPECT_EQ(existing.NextEntry(), "K=1"); // the whole file is the section

    qvtest::WriteFile(folder / "Empty.txt", "");
    ParaFile empty(0);
    EXPECT_TRUE(empty.OpenFile("Empty.txt")); // present, 0 lines
}

// The box of the fatal path: says what it shows, then a termination signal
// comes while it waits for the operator.
int SignalledFatalBox(const wxString& message, const wxString& caption, long)
{
    // The text goes to stderr because that is the stream a death test matches its pattern against.
    fprintf(stderr, "box %s: %s\n", static_cast<const char*>(caption.utf8_str()),
            static_cast<const char*>(message.utf8_str()));
    // The box never returns, so the exit status has to come from the program's handling of the
    // signal. With the default action the child would die by the signal, and the check for exit
    // code 1 would fail.
    raise(SIGTERM);
    for (;;)
        pause();
}

TEST(ParaFileDeathTest, UnreadableAndUncreatableFileEndsWithTheReasonAndAnExitStatus)
{
    // In this style the child starts the test program afresh and runs this test up to the
    // statement, instead of going on from a fork. The obstacle is thus built again in the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder)> make;
        // Part of a regular expression. The pipe case writes .FIFO. with dots, which match any
        // character, where a bare parenthesis would open a group.
        const char* reason;
    } cases[] = {
        {"a folder where the file should be", [](const fs::path& f) { fs::create_directories(f / "Users.txt"); },
         "Is a directory"},
        {"a file where the folder should be",
         [](const fs::path& f) {
             // The folder itself is replaced: it is removed, its parent is made sure of, and a
             // plain file takes its name.
             fs::remove_all(f);
             fs::create_directories(f.parent_path());
             qvtest::WriteFile(f, "x");
         },
         "Not a directory"},
        // Never opened for reading: a pipe without a writer would hang the
        // start for good.
        {"a named pipe", [](const fs::path& f) { ASSERT_EQ(mkfifo((f / "Users.txt").c_str(), 0600), 0); },
         "a named pipe .FIFO., not a regular file"},
        {"a socket",
         [](const fs::path& f) {
             const int s = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un addr{};
             addr.sun_family = AF_UNIX;
             const std::string p = (f / "Users.txt").string();
             // Strictly less, because the terminating zero has to fit into the fixed array too;
             // the copy below takes size + 1 bytes. A failed ASSERT leaves only this lambda, not
             // the test.
             ASSERT_LT(p.size(), sizeof addr.sun_path);
             memcpy(addr.sun_path, p.c_str(), p.size() + 1);
             ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
             ASSERT_EQ(listen(s, 1), 0); // left open: nobody answers
         },
         "a socket, not a regular file"},
        {"a device", [](const fs::path& f) { fs::create_symlink("/dev/zero", f / "Users.txt"); },
         "a device, not a regular file"},
    };
    for (const auto& c : cases) {
        qvtest::TempDir home;
        const fs::path folder = std::string(Paths::GetParameterDir().fn_str());
        fs::create_directories(folder);
        c.make(folder);
        // Not an abort: the box closes on the signal and the exit status says
        // the start failed.
        EXPECT_EXIT(
            {
                SetMessageBoxHandler(&SignalledFatalBox);
                ParaFile f(0);
                f.OpenFile("Users.txt");
            },
            ::testing::ExitedWithCode(1),
            // (the child of a death test makes a home folder of its own)
            std::string("box Fatal error: Parameter files don't exist or are corrupted,.Please re-install the "
                        "program...[^ ]*/config/Users.txt: ") +
                c.reason)
            << c.what;
    }
}

// The handler is a plain function without captures, so it reports through these globals. Tests
// that check the count set it to 0 first; the text is that of the last box only.
int g_boxes = 0;
std::string g_boxText;
// Answers at once, so a test that triggers a warning does not wait for an operator.
int CountingBox(const wxString& message, const wxString&, long)
{
    ++g_boxes;
    g_boxText = std::string(message.utf8_str());
    return wxOK;
}

TEST(ParaFile, UndecodableFileIsShownAndKeptBesideBeforeItsFirstWrite)
{
    using namespace std::string_literals;
    // Literals with zero bytes need the s suffix, since a plain C string would end at the first
    // zero. They are split before a 1 because "\01" would be read as one octal escape.
    struct Case {
        const char* what;
        std::string bytes;
        // The damaged cases hold a valid multi-byte sequence next to a bad or incomplete one. The
        // Windows-1252 case has bytes above 0x7F but no valid sequence, and it counts as readable
        // text without a warning.
        bool undecodable;
    } cases[] = {
        {"UTF-16 without a mark", "A\0=\0" "1\0\r\0\n\0"s, true},
        {"binary", "\x7F" "ELF\x02\x01\x01\0\0\0\x03\0>\0"s, true},
        {"cut inside a multi-byte sequence", "A=1\r\nName=Gr\xC3\xBC\xC3", true},
        {"damaged UTF-8", "A=\xC3\xBC\xFF\r\n", true},
        {"Windows-1252", "Name=Gr\xFC\xDF" "e \x80\r\n", false},
        {"UTF-8", "Name=Gr\xC3\xBC\r\n", false},
        {"UTF-16 with a mark", "\xFF\xFE" "A\0=\0" "1\0"s, false},
    };
    MessageBoxHandler prev = SetMessageBoxHandler(&CountingBox);
    for (const auto& c : cases) {
        g_boxes = 0;
        FileFixture f(c.bytes);
        const fs::path kept = f.dir / "test.txt.unreadable";
        // The warning comes from Open in the fixture, before any edit or write.
        EXPECT_EQ(g_boxes, c.undecodable ? 1 : 0) << c.what;
        if (c.undecodable) {
            EXPECT_NE(g_boxText.find(f.path.string()), std::string::npos) << g_boxText;
        }
        f.file.SetEntry("B", "2");
        ASSERT_TRUE(f.file.Write()) << c.what;
        EXPECT_EQ(fs::exists(kept), c.undecodable) << c.what;
        if (!c.undecodable)
            continue;
        EXPECT_EQ(qvtest::ReadFile(kept), c.bytes) << c.what;
        // Kept once: later writes leave it alone.
        f.file.SetEntry("B", "3");
        ASSERT_TRUE(f.file.Write());
        EXPECT_EQ(qvtest::ReadFile(kept), c.bytes);
        EXPECT_FALSE(fs::exists(f.dir / "test.txt.unreadable-2"));
        // An earlier original is not overwritten by the next one.
        qvtest::WriteFile(f.path, c.bytes);
        // A new object reads the damaged bytes as a new original. The first name is taken by then,
        // so the copy goes to the one ending in -2.
        ParaFile again(0);
        ASSERT_TRUE(again.Open(f.path.string()));
        again.SetEntry("B", "4");
        ASSERT_TRUE(again.Write());
        EXPECT_EQ(qvtest::ReadFile(f.dir / "test.txt.unreadable-2"), c.bytes) << c.what;
    }
    SetMessageBoxHandler(prev);
}

// The kept original holds what the file holds ("Users.txt" every user's
// hash, "dealer.txt" the update log-in): it gets the original's rights, and
// never more than the owner's for an owner-only file, whatever the creation
// mask lets through.
TEST(ParaFile, KeptOriginalGetsTheOriginalsRights)
{
    using namespace std::string_literals;
    struct Case {
        const char* name;
        bool ownerOnly;
        // The rights set on the file beforehand, and those its copy must have. For dealer.txt the
        // 0644 has to be narrowed to 0600.
        mode_t original, kept;
    } cases[] = {
        {"Users.txt", true, 0600, 0600},
        {"dealer.txt", true, 0644, 0600},
        {"GuiSettings.txt", false, 0640, 0640},
        {"Tools.txt", false, 0644, 0644},
    };
    qvtest::TempDir home;
    const fs::path folder = std::string(Paths::GetParameterDir().fn_str());
    fs::create_directories(folder);
    // Under this mask a file created with default rights ends up as 0644, so the 0600 and 0640
    // cases pass only if the rights are set deliberately.
    const mode_t mask = ::umask(022);
    MessageBoxHandler prev = SetMessageBoxHandler(&CountingBox);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = folder / c.name;
        // The 64 zero bytes make the file undecodable, which is what triggers the kept copy.
        qvtest::WriteFile(file, "User=admin\r\nHash=ab12\r\n"s + std::string(64, '\0'));
        ASSERT_EQ(::chmod(file.c_str(), c.original), 0);
        ParaFile f(ParaFile::FindReplace);
        // Set before OpenFile, because the copy and the rewritten file come about without any edit
        // in between.
        f.SetOwnerOnly(c.ownerOnly);
        EXPECT_TRUE(f.OpenFile(c.name));
        f.Close();
        struct stat st {};
        ASSERT_EQ(::stat((folder / (std::string(c.name) + ".unreadable")).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, c.kept);
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        // The rewritten file itself is narrowed too when it is owner-only; otherwise it keeps the
        // rights it had.
        EXPECT_EQ(st.st_mode & 0777, c.ownerOnly ? 0600 : c.original);
    }
    SetMessageBoxHandler(prev);
    ::umask(mask);
}

// A configuration file that could not be decoded is kept once and rewritten
// at once with what was read: the next start neither warns nor keeps
// another copy.
TEST(ParaFile, UndecodableConfigurationFileIsRewrittenCleanOnce)
{
    using namespace std::string_literals;
    qvtest::TempDir home;
    const fs::path folder = std::string(Paths::GetParameterDir().fn_str());
    fs::create_directories(folder);
    const std::string bytes = "MaxS=24000\r\nMinS=100\r\n"s + std::string(64, '\0');
    qvtest::WriteFile(folder / "ParameterTable.txt", bytes);
    MessageBoxHandler prev = SetMessageBoxHandler(&CountingBox);
    g_boxes = 0;
    // Each pass stands for one program start. Only the first meets the zero bytes; the other two
    // read the file it rewrote.
    for (int start = 0; start < 3; ++start) {
        ParaFile f(0);
        EXPECT_TRUE(f.OpenFile("ParameterTable.txt"));
        int v = 0;
        EXPECT_TRUE(f.ReadInt("MinS", &v));
        EXPECT_EQ(v, 100);
        f.Close();
    }
    SetMessageBoxHandler(prev);
    EXPECT_EQ(g_boxes, 1);
    EXPECT_EQ(qvtest::ReadFile(folder / "ParameterTable.txt.unreadable"), bytes);
    EXPECT_FALSE(fs::exists(folder / "ParameterTable.txt.unreadable-2"));
    // Both entries survive and the trailing zero bytes are gone, although nothing was edited.
    EXPECT_EQ(qvtest::ReadFile(folder / "ParameterTable.txt"), "MaxS=24000\r\nMinS=100\r\n");
}

// Our writes end every line: a file that ends inside one was cut, and the
// message list says so, naming the file, while the entries before the cut
// are read.
TEST(ParaFile, FileCutInsideALineIsReported)
{
    struct Case {
        const char* what;
        const char* bytes;
        // What decides is a last line without an ending, not its content: "Slav" has no equals
        // sign and still counts. An empty file has no last line and is not reported.
        bool cut;
    } cases[] = {
        {"cut after the equals sign", "SlaveOffset_02=1.5\r\nSlaveOffset_03=", true},
        {"cut inside a name", "A=1\r\nSlav", true},
        {"complete", "A=1\r\nB=2\r\n", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        qvtest::TempDir home;
        const fs::path folder = std::string(Paths::GetParameterDir().fn_str());
        fs::create_directories(folder);
        qvtest::WriteFile(folder / "ParameterTable.txt", c.bytes);
        MessageRing list;
        // The global list points at a local object, so it is reset before list goes out of scope
        // at the end of this pass.
        SetGlobalMessageList(&list);
        ParaFile f(0);
        EXPECT_TRUE(f.OpenFile("ParameterTable.txt")) << c.what;
        SetGlobalMessageList(nullptr);
        const std::string lines = [&] {
            std::string all;
            for (const wxString& l : list.GetLines())
                all += std::string(l.utf8_str()) + "\n";
            return all;
        }();
        // Works in both directions: the path must be in the list for a cut file and must be absent
        // for a complete or empty one.
        EXPECT_EQ(lines.find((folder / "ParameterTable.txt").string()) != std::string::npos, c.cut)
            << c.what << ": " << lines;
        if (c.cut) {
            EXPECT_NE(lines.find("cut"), std::string::npos) << lines;
        }
        f.Close();
    }
}

// The key index against a plain model of the lines under random edits.
TEST(ParaFile, IndexMatchesLinearScan)
{
    // The fixed seed gives the same edits on each run, so a failing step can be repeated.
    std::mt19937 rng(12345);
    FileFixture f("k0=a\nk1=b\nk0=c\n[S]\nk2=d\n");
    std::vector<wxString> model = {"k0=a", "k1=b", "k0=c", "[S]", "k2=d"};
    // BeforeFirst returns the whole text when there is no equals sign, so "[S]" and bare lines
    // such as "k3" count as names in the model too.
    auto key = [](const wxString& l) { return l.BeforeFirst('='); };
    auto scan = [&](const wxString& k) {
        for (size_t i = 0; i < model.size(); ++i)
            if (key(model[i]) == k)
                return static_cast<int>(i);
        return -1;
    };
    for (int step = 0; step < 4000; ++step) {
        // With only six names, duplicates arise all the time, and with them the cases where a
        // removed or changed line uncovers a later one.
        const wxString k = wxString::Format("k%d", static_cast<int>(rng() % 6));
        const int op = static_cast<int>(rng() % 6);
        const size_t n = model.size();
        switch (op) {
        case 0:
            f.file.SetEntry(k, "v");
            if (scan(k) >= 0)
                model[scan(k)] = k + "=v";
            else
                model.push_back(k + "=v");
            break;
        case 1:
            f.file.RemoveEntry(k);
            if (scan(k) >= 0)
                model.erase(model.begin() + scan(k));
            break;
        case 2: {
            // Guards the remainder against a zero size. The position is at most n - 1, so an
            // insert shifts the lines behind it and never just appends, except into an empty file.
            const size_t at = n ? rng() % n : 0;
            f.file.InsertLine(k + "=i", at);
            model.insert(model.begin() + static_cast<long>(std::min(at, n)), k + "=i");
            break;
        }
        case 3:
            if (n) {
                const size_t at = rng() % n;
                f.file.RemoveLine(at);
                model.erase(model.begin() + static_cast<long>(at));
            }
            break;
        case 4:
            if (n) {
                const size_t at = rng() % n;
                // Overwriting a line can change its name: the old name must then point to its next
                // duplicate or to none, and the new one may now have an earlier first line.
                f.file.SetLine(at, k + "=s");
                model[at] = k + "=s";
            }
            break;
        default:
            // Adds a line without an equals sign, which must still be found under its whole text.
            f.file.AddLine(k);
            model.push_back(k);
        }
        // All six names are compared after every step, so a stale index shows at the edit that
        // caused it.
        for (int j = 0; j < 6; ++j) {
            const wxString q = wxString::Format("k%d", j);
            ASSERT_EQ(f.file.FindEntry(q), scan(q)) << "step " << step << " op " << op;
        }
    }
    ASSERT_EQ(f.file.GetLineCount(), model.size());
    for (size_t i = 0; i < model.size(); ++i)
        EXPECT_EQ(f.file.GetLine(i), model[i]);
}

// The GUI thread and a worker share a configuration file.
TEST(ParaFile, ConcurrentUseIsSerialised)
{
    FileFixture f("");
    // The worker writes W_00 to W_49 while the main thread writes G_00 to G_49, so both add and
    // replace lines in the same list.
    std::thread worker([&] {
        for (int i = 0; i < 2000; ++i)
            f.file.WriteIndexedInt("W", i % 50, i);
    });
    for (int i = 0; i < 2000; ++i) {
        f.file.WriteIndexedInt("G", i % 50, i);
        int v;
        // The result is ignored: the worker may not have written this entry yet, in which case
        // nothing is found. The call is here to read during the other thread's edits.
        f.file.ReadIndexedInt("W", i % 50, &v);
    }
    // The worker uses f by reference, so it has to end before the lines are counted and before f
    // goes away.
    worker.join();
    // 50 names from each thread. An entry lost or added twice by overlapping edits would change
    // the count.
    EXPECT_EQ(f.file.GetLineCount(), 100u);
    ASSERT_TRUE(f.file.Write());
}

} // namespace
