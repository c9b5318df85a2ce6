// Page index and shared program text.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <thread>
#include <unistd.h>
#include <vector>

#include "interp/textcontrol.h"
#include "interp/textindex.h"
#include "tests/common/testutil.h"

namespace {

using namespace std::string_literals;

void* P(intptr_t v) { return reinterpret_cast<void*>(v); }

TEST(TextIndex, NewIndexIsEmpty)
{
    TextIndex idx;
    EXPECT_EQ(idx.GetCount(), 0u);
    EXPECT_EQ(idx.GetEntry(0), nullptr);
    EXPECT_EQ(idx.GetEntry(-1), nullptr);
}

TEST(TextIndex, RootGrowsAtHundredAndTenThousand)
{
    TextIndex idx;
    for (int i = 0; i < 100; ++i)
        idx.AddEntry(P(i + 1));
    EXPECT_EQ(idx.GetRoot()->level, 0);
    const IndexPage* leaf0 = idx.GetRoot();
    idx.AddEntry(P(101));
    const IndexPage* r = idx.GetRoot();
    ASSERT_EQ(r->level, 1);
    EXPECT_EQ(r->keyDist, 100);
    EXPECT_EQ(r->childCount, 2);
    EXPECT_EQ(r->slot[0], leaf0);
    EXPECT_EQ(static_cast<const IndexPage*>(r->slot[1])->firstKey, 100);
    for (int i = 101; i < 10000; ++i)
        idx.AddEntry(P(i + 1));
    EXPECT_EQ(idx.GetRoot()->level, 1);
    idx.AddEntry(P(10001));
    EXPECT_EQ(idx.GetRoot()->level, 2);
    EXPECT_EQ(idx.GetRoot()->keyDist, 10000);
    for (int i : {0, 99, 100, 9999, 10000})
        EXPECT_EQ(idx.GetEntry(i), P(i + 1)) << i;
    EXPECT_EQ(idx.GetEntry(10001), nullptr);
}

TEST(TextIndex, NullEntriesAndClear)
{
    TextIndex idx;
    idx.AddEntry(P(1));
    idx.AddEntry(nullptr);
    idx.AddEntry(P(3));
    EXPECT_EQ(idx.GetEntry(1), nullptr);
    EXPECT_EQ(idx.GetEntry(2), P(3));
    EXPECT_EQ(idx.GetEntry(3), nullptr);
    idx.Clear();
    EXPECT_EQ(idx.GetCount(), 0u);
    idx.AddEntry(P(7));
    EXPECT_EQ(idx.GetEntry(0), P(7));
    EXPECT_EQ(idx.GetCount(), 1u);
}

TEST(TextIndex, ReaderWhileAppending)
{
    // A reader sees every entry below the count it read, while one writer
    // appends through several root changes.
    TextIndex idx;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            uint32_t c = idx.GetCount();
            if (c > 0) {
                ASSERT_EQ(idx.GetEntry(static_cast<int>(c - 1)), P(c));
                ASSERT_EQ(idx.GetEntry(0), P(1));
            }
        }
    });
    for (int i = 0; i < 200000; ++i)
        idx.AddEntry(P(i + 1));
    done = true;
    reader.join();
}

TEST(TextIndex, AReaderSeesARunOfOffsetsWhileItIsAppended)
{
    // Entries of one text (null and empty ones among them) go into leaves
    // of offsets, a reader on another thread seeing each below the count;
    // entries outside the run keep whole pointers.
    constexpr uint32_t kRun = 250000;
    static char text[kRun];
    auto expected = [](uint32_t n) -> void* {
        if (n == 0 || n > kRun)
            return n == 0 ? nullptr : P(n);
        if (n % 7 == 0)
            return n % 2 ? TextIndex::EmptyEntry() : nullptr;
        return text + (n - 1);
    };
    TextIndex idx;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load()) {
            const uint32_t c = idx.GetCount();
            if (c > 0) {
                ASSERT_EQ(idx.GetEntry(static_cast<int>(c - 1)), expected(c - 1));
                ASSERT_EQ(idx.GetEntry(static_cast<int>(c / 2)), expected(c / 2));
            }
        }
    });
    idx.AddEntry(expected(0));
    idx.BeginRun(text, kRun);
    for (uint32_t n = 1; n <= kRun; ++n)
        idx.AddEntry(expected(n));
    idx.EndRun();
    for (uint32_t n = kRun + 1; n <= kRun + 1000; ++n)
        idx.AddEntry(expected(n));
    done = true;
    reader.join();
    for (uint32_t n = 0; n <= kRun + 1000; ++n)
        ASSERT_EQ(idx.GetEntry(static_cast<int>(n)), expected(n)) << n;
    EXPECT_LT(idx.Bytes(), size_t(kRun) * 44 / 10 + 1000 * 9 + 4096);
}

class TextControlTest : public ::testing::Test {
protected:
    qvtest::TempDir dir;
    wxString Write(const std::string& name, const std::string& bytes)
    {
        qvtest::WriteFile(dir / name, bytes);
        return wxString::FromUTF8((dir / name).string());
    }
    static std::vector<std::string> Lines(const TextControl& t, int first, int last)
    {
        std::vector<std::string> v;
        for (int i = first; i <= last; ++i) {
            const char* s = t.GetLine(i);
            v.push_back(s ? s : "<null>");
        }
        return v;
    }
};

TEST_F(TextControlTest, LineEndsOfAllKinds)
{
    struct Case {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"A\r\nB\rC\nD", {"A", "B", "C", "D"}},
        {"A\n\nB\n", {"A", "", "B"}},
        {"A\n\rB", {"A", "", "B"}},
        {"\r\n", {""}},
        {"X", {"X"}},
    };
    for (const auto& c : cases) {
        TextControl t;
        int first = t.LoadFile(Write("a.nc", c.bytes));
        ASSERT_EQ(first, 1);
        int n = static_cast<int>(c.lines.size());
        EXPECT_EQ(Lines(t, 1, n), c.lines);
        EXPECT_EQ(t.GetLine(n + 1), nullptr);
        EXPECT_EQ(t.GetLineCount(), n + 2);
        EXPECT_EQ(t.GetStatus(), 0);
    }
}

TEST_F(TextControlTest, SecondFileNumberingAndNextLine)
{
    TextControl t;
    EXPECT_EQ(t.LoadFile(Write("main.nc", "L1\nL2\nL3\n")), 1);
    EXPECT_EQ(t.LoadFile(Write("sub.nc", "S1\nS2")), 6);
    EXPECT_EQ(t.GetLine(4), nullptr);
    EXPECT_EQ(t.GetLine(5), nullptr);
    EXPECT_STREQ(t.GetLine(6), "S1");
    t.GotoLine(3);
    const char* text = nullptr;
    EXPECT_EQ(t.NextLine(&text), 0);
    EXPECT_EQ(t.GetStatus(), TextControl::STATUS_END_OF_FILE);
    EXPECT_EQ(text, nullptr);
    t.GotoLine(6);
    EXPECT_EQ(t.NextLine(&text), 7);
    EXPECT_STREQ(text, "S2");
    int first = 0, last = 0;
    EXPECT_TRUE(t.GetFileRange(7, first, last));
    EXPECT_EQ(first, 6);
    EXPECT_EQ(last, 7);
    EXPECT_FALSE(t.GetFileRange(4, first, last));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 0);
    EXPECT_FALSE(t.GetFileRange(0, first, last));
}

namespace {

// The pages of an index that it allocated itself (the shared empty leaf
// not counted).
long OwnPages(const IndexNode* node)
{
    if (node == IndexPage::SharedEmptyLeaf())
        return 0;
    long n = 1;
    if (node->level > 0) {
        const auto* page = static_cast<const IndexPage*>(node);
        for (int i = 0; i < page->childCount; ++i)
            n += OwnPages(static_cast<const IndexNode*>(page->slot[i]));
    }
    return n;
}

} // namespace

// A file of mostly empty lines keeps its numbering, but its runs of empty
// lines take no pages of their own; stepping and reading by number see the
// same lines, around and between the runs, while a second file follows.
TEST_F(TextControlTest, RunsOfEmptyLinesTakeNoPagesOfTheirOwn)
{
    constexpr int kEmpty = 1000000;
    std::string bytes = "%\n" + std::string(kEmpty, '\n') + "G1 X1\n\n\nG1 X2\r\n\r\n" + std::string(250, '\n') + "M30";
    TextControl t;
    ASSERT_EQ(t.LoadFile(Write("empty.nc", bytes)), 1);
    const int g1 = 2 + kEmpty;
    EXPECT_STREQ(t.GetLine(1), "%");
    EXPECT_STREQ(t.GetLine(2), "");
    EXPECT_STREQ(t.GetLine(kEmpty + 1), "");
    EXPECT_STREQ(t.GetLine(g1), "G1 X1");
    EXPECT_STREQ(t.GetLine(g1 + 3), "G1 X2");
    EXPECT_STREQ(t.GetLine(g1 + 4), "");
    EXPECT_STREQ(t.GetLine(g1 + 255), "M30");
    EXPECT_EQ(t.GetLineCount(), g1 + 255 + 2);
    // One slot per 100 empty lines: a million of them hold about 10,000
    // pages of 100 slots without the shared leaf, a few hundred with it.
    EXPECT_LT(OwnPages(t.GetRoot()), 200);
    // Stepping through every line sees the same texts as reading by number.
    t.GotoLine(1);
    long steps = 0;
    const char* text = nullptr;
    for (int n; (n = t.NextLine(&text)) != 0; ++steps) {
        ASSERT_STREQ(text, t.GetLine(n)) << n;
        if (n == g1) {
            EXPECT_STREQ(text, "G1 X1");
        }
    }
    EXPECT_EQ(steps, g1 + 255 - 1);
    // A file after it is numbered on.
    const int second = t.LoadFile(Write("sub.nc", "\n\nS1\n"));
    EXPECT_EQ(second, g1 + 255 + 3);
    EXPECT_STREQ(t.GetLine(second + 2), "S1");
    EXPECT_STREQ(t.GetLine(g1), "G1 X1");
}

// Files of every length one after the other, with every kind of line end
// and runs of empty lines, read back by number and by stepping; the lines of
// a long file take about 4 bytes each in the index.
TEST_F(TextControlTest, FilesAcrossLeavesReadBackAndTheirLinesTakeFourBytesEach)
{
    TextControl t;
    std::vector<std::vector<std::string>> files;
    const char* const ends[] = {"\n", "\r\n", "\r"};
    int seed = 0;
    for (int lines : {1, 99, 100, 101, 3, 250, 0, 1000, 97, 30000}) {
        std::vector<std::string> v;
        std::string bytes;
        // every 13th line empty, a run of 150 empty lines in the long file
        auto empty = [lines](int i, int seed) {
            return seed % 13 == 0 || (lines == 30000 && i >= 5000 && i < 5150);
        };
        for (int i = 0; i < lines; ++i) {
            ++seed;
            v.push_back(empty(i, seed) ? "" : "N" + std::to_string(seed) + " G1 X" + std::to_string(i));
            bytes += v.back();
            // a CR before an empty line would make a CR LF of its end
            const bool nextEmpty = i + 1 < lines && empty(i + 1, seed + 1);
            if (i + 1 < lines || seed % 2)
                bytes += nextEmpty ? "\n" : ends[seed % 3];
        }
        files.push_back(v);
        const int first = t.LoadFile(Write("f" + std::to_string(files.size()) + ".nc", bytes));
        ASSERT_GT(first, 0) << files.size();
    }
    int first = 1;
    for (size_t f = 0; f < files.size(); ++f) {
        const int n = static_cast<int>(files[f].size());
        ASSERT_EQ(t.GetFile(static_cast<int>(f))->firstLine, first) << f;
        EXPECT_EQ(t.GetLine(first - 1), nullptr) << f;
        EXPECT_EQ(Lines(t, first, first + n - 1), files[f]) << f;
        EXPECT_EQ(t.GetLine(first + n), nullptr) << f;
        t.GotoLine(first);
        const char* text = t.GetLineText();
        for (int i = 0; n > 0; ++i) {
            ASSERT_STREQ(text, files[f][size_t(i)].c_str()) << f << " " << i;
            if (i + 1 == n) {
                EXPECT_EQ(t.NextLine(&text), 0);
                break;
            }
            ASSERT_EQ(t.NextLine(&text), first + i + 1);
        }
        first += n + 2;
    }
    EXPECT_EQ(t.GetLineCount(), first - 1);
    EXPECT_LT(t.Bytes(), size_t(t.GetLineCount()) * 44 / 10 + 8192);
}

TEST_F(TextControlTest, FindFileByPathAndBareName)
{
    TextControl t;
    wxString sub = Write("d/Sub.nc", "A\n");
    int first = t.LoadFile(Write("main.nc", "M\n"));
    int s = t.LoadFile(sub);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(t.LoadFile(sub), s);            // not read again
    EXPECT_EQ(t.FindFile("Sub.nc"), s);       // bare name, any folder
    EXPECT_EQ(t.LoadFile("Sub.nc"), s);
    EXPECT_EQ(t.FindFile("sub.nc"), 0);       // case matters
    EXPECT_EQ(t.FindFile("x/Sub.nc"), 0);     // a path is compared whole
    EXPECT_EQ(t.GetFileCount(), 2);
    // Same name in other case is another file.
    wxString lower = Write("d/sub.nc", "B\n");
    EXPECT_GT(t.LoadFile(lower), s);
}

TEST_F(TextControlTest, FailuresAndEmptyFile)
{
    TextControl t;
    EXPECT_EQ(t.LoadFile(wxString::FromUTF8((dir / "missing.nc").string())), 0);
    EXPECT_EQ(t.GetStatus(), TextControl::STATUS_OPEN_FAILED);
    EXPECT_EQ(t.LoadFile(wxString::FromUTF8(dir.str())), 0);  // a folder
    EXPECT_EQ(t.GetStatus(), TextControl::STATUS_OPEN_FAILED);
    EXPECT_EQ(t.GetFileCount(), 0);

    int e = t.LoadFile(Write("empty.nc", ""));
    EXPECT_EQ(e, 1);
    EXPECT_EQ(t.GetLine(e), nullptr);
    t.GotoLine(e);
    EXPECT_EQ(t.GetLineNumber(), 0);
    EXPECT_EQ(t.GetLineText(), nullptr);
}

TEST_F(TextControlTest, FailedFileIsNotRegistered)
{
    // A file that could not be read leaves nothing behind under its name, so
    // the next load of that name reads it afresh.
    TextControl t;
    wxString path = wxString::FromUTF8((dir / "late.nc").string());
    EXPECT_EQ(t.LoadFile(path), 0);
    EXPECT_EQ(t.FindFile(path), 0);
    Write("late.nc", "G1 X1\n");
    int first = t.LoadFile(path);
    ASSERT_GT(first, 0);
    EXPECT_STREQ(t.GetLine(first), "G1 X1");
}

TEST_F(TextControlTest, GotoLineEdges)
{
    TextControl t;
    t.LoadFile(Write("a.nc", "A\nB\n"));
    for (int n : {0, 3, t.GetLineCount(), -5}) {
        t.GotoLine(1);
        t.GotoLine(n);
        EXPECT_EQ(t.GetLineNumber(), 0) << n;
        EXPECT_EQ(t.GetLineText(), nullptr) << n;
    }
    t.GotoLine(2);
    EXPECT_STREQ(t.GetLineText(), "B");
}

TEST_F(TextControlTest, MaxLineLengthAndClear)
{
    TextControl t;
    t.LoadFile(Write("a.nc", "AB\r\nABCDE\r\nA"));
    EXPECT_EQ(t.GetMaxLineLength(), 5);
    t.Clear();
    EXPECT_EQ(t.GetLineCount(), 0);
    EXPECT_EQ(t.GetMaxLineLength(), 0);
    EXPECT_EQ(t.GetFileCount(), 0);
    EXPECT_EQ(t.LoadFile(Write("b.nc", "Z")), 1);
}

TEST_F(TextControlTest, EncodingByByteOrderMark)
{
    struct Case {
        std::string bytes;
        std::string first;
        std::string second;
    } cases[] = {
        {"\xEF\xBB\xBFG1 X1\nG2", "G1 X1", "G2"},
        {std::string("\xFF\xFEG\0" "1\0\n\0" "X\0", 10), "G1", "X"},
        {std::string("\xFE\xFF\0G\0" "1\0\r\0\n\0X", 12), "G1", "X"},
        {std::string("\xFF\xFE\0\0G\0\0\0\n\0\0\0" "\xE4\0\0\0", 16), "G", "\xC3\xA4"},
        {"G1 (\xE4)\nX", "G1 (\xE4)", "X"},  // no mark: bytes as they are
    };
    for (const auto& c : cases) {
        TextControl t;
        ASSERT_EQ(t.LoadFile(Write("e.nc", c.bytes)), 1);
        EXPECT_EQ(std::string(t.GetLine(1)), c.first);
        ASSERT_NE(t.GetLine(2), nullptr);
        EXPECT_EQ(std::string(t.GetLine(2)), c.second);
    }
}

TEST_F(TextControlTest, NulBytesInsideALineAreRecordedWithLineAndColumn)
{
    struct Case {
        std::string bytes;
        int line;    // 0: none
        int column;
    } cases[] = {
        {"G1 X5\0 Y7\n"s, 1, 5},
        {"A\nBC\0\0\nD\0"s, 2, 2},     // the first one counts
        {"G\0" "1\0\n\0"s, 1, 1},        // UTF-16 without a mark
        {"\xFF\xFEG\0" "1\0\n\0"s, 0, 0}, // with a mark: converted
        {"A\r\nB\n", 0, 0},
    };
    for (const auto& c : cases) {
        TextControl t;
        t.LoadFile(Write("a.nc", "first\n"));
        const int first = t.LoadFile(Write("n.nc", c.bytes));
        ASSERT_GT(first, 0);
        const TextFileNode* f = t.FindFileOfLine(first);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->firstLine, first);
        EXPECT_EQ(f->nulLine == 0 ? 0 : f->nulLine - first + 1, c.line) << c.bytes.size();
        EXPECT_EQ(f->nulColumn, c.column) << c.bytes.size();
        EXPECT_EQ(t.FindFileOfLine(1)->nulLine, 0);
    }
}

TEST_F(TextControlTest, AFailedLoadKeepsTheSystemsReason)
{
    TextControl t;
    EXPECT_EQ(t.LoadFile(wxString::FromUTF8((dir / "missing.nc").string())), 0);
    EXPECT_EQ(t.GetLoadErrno(), ENOENT);
    EXPECT_EQ(t.LoadFile(wxString::FromUTF8(dir.str())), 0);
    EXPECT_EQ(t.GetLoadErrno(), EISDIR);

    // 2 GiB (sparse): refused without reading.
    const std::string big = (dir / "big.nc").string();
    {
        FILE* f = fopen(big.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(ftruncate(fileno(f), 0x80000000LL), 0);
        fclose(f);
    }
    EXPECT_EQ(t.LoadFile(wxString::FromUTF8(big)), 0);
    EXPECT_EQ(t.GetStatus(), TextControl::STATUS_TOO_LARGE);
    EXPECT_EQ(t.GetLoadErrno(), 0);

    const std::filesystem::path cut = qvtest::ShortReadFile();
    if (!cut.empty()) {
        EXPECT_EQ(t.LoadFile(wxString::FromUTF8(cut.string())), 0);
        EXPECT_EQ(t.GetStatus(), TextControl::STATUS_READ_FAILED);
    }
    EXPECT_EQ(t.GetFileCount(), 0);
}

TEST(TextControlMdi, NonAsciiTextIsNotCut)
{
    // Sized by the converted bytes: every character arrives.
    wxString text = wxString::FromUTF8("PRINT \"\xC3\xA4\xC3\xB6\xC3\xBC\" X\nG1");
    TextControl t(text);
    EXPECT_STREQ(t.GetLine(1), "PRINT \"\xC3\xA4\xC3\xB6\xC3\xBC\" X");
    EXPECT_STREQ(t.GetLine(2), "G1");
    EXPECT_EQ(t.GetFileCount(), 1);
    EXPECT_TRUE(t.GetFile(0)->fileName.empty());
    EXPECT_EQ(t.FindFile(""), 0);
}

TEST(TextControlShare, LastHolderDeletes)
{
    TextControl* a = new TextControl;
    TextControl* b = a->Share();
    EXPECT_EQ(a->GetUseCount(), 2);
    TextControl::Abandon(a);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b->GetUseCount(), 1);
    TextControl::Abandon(b);
    EXPECT_EQ(b, nullptr);
}

} // namespace

// A line longer than the limit refuses the file with the line's number (in
// its file), whatever the line ends; a line at the limit is read, a line of
// 10 MB refused.
TEST_F(TextControlTest, ALineLongerThanTheLimitRefusesTheFile)
{
    const size_t limit = TextControl::kMaxLineLength;
    struct Case {
        std::string bytes;
        int status;
        int line;
    };
    const Case cases[] = {
        {"%\n" + std::string(limit, 'x') + "\nM30\n", TextControl::STATUS_OK, 0},
        {"%\r\nG0\r\n" + std::string(limit + 1, 'x') + "\r\nM30\r\n", TextControl::STATUS_LINE_TOO_LONG, 3},
        {"%\rG0\r\rM30\r" + std::string(limit + 1, 'x'), TextControl::STATUS_LINE_TOO_LONG, 5},
        {"(" + std::string(10u << 20, 'y') + ")\n", TextControl::STATUS_LINE_TOO_LONG, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(n);
        TextControl t;
        const int first = t.LoadFile(Write("f" + std::to_string(n++) + ".nc", c.bytes));
        EXPECT_EQ(t.GetStatus(), c.status);
        EXPECT_EQ(first > 0, c.status == TextControl::STATUS_OK);
        EXPECT_EQ(t.GetLongLine(), c.line);
        EXPECT_EQ(t.GetLineCount() > 0, c.status == TextControl::STATUS_OK);
    }
}
