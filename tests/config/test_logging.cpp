// The log filter, the line format, the log file writers and the trimming of
// the log at start.
#include <gtest/gtest.h>

#include "config/logging.h"
#include "config/paths.h"
#include "../common/testutil.h"

#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Restores the filter's load values and closes the log after each test.
class LogTest : public ::testing::Test {
protected:
    // Level and category mask are process-wide, so each test starts from known values: level 7 and
    // category 0x10. The data folder is created because OpenLogFile does not create it.
    void SetUp() override
    {
        SetLogLevel(7);
        SetLogCategoryMask(0x10);
        fs::create_directories(m_home / "data");
        m_log = m_home / "data" / "log.txt";
    }
    void TearDown() override
    {
        CloseLogFile();
        SetLogLevel(7);
        SetLogCategoryMask(0x10);
    }
    // Splits at the line feed only, so each line keeps its "\r" at the end. The tests expect it
    // there, which checks the line ending as well.
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> v;
        std::istringstream in(qvtest::ReadFile(m_log));
        std::string l;
        while (std::getline(in, l))
            v.push_back(l);
        return v;
    }

    qvtest::TempDir m_home;
    fs::path m_log;
};

// Makes test data in which a cut at a slightly wrong place shows up. The i / 13 term shifts the
// sequence every 13 bytes, so it repeats only after 13 * 61 = 793 bytes. With the seeds used here
// no byte is a line break.
std::string Pattern(size_t n, char seed)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(seed + (i * 7 + i / 13) % 61);
    return s;
}

} // namespace

TEST(LogFilter, Table)
{
    // The low four bits of a line's code are its level, the bits above its categories. A line is
    // written when its level is not above the set level and it shares at least one category with
    // the mask: 0xB0 holds 0x80, 0x20 and 0x10, so each of these masks lets it through and 0x40
    // does not. 0x8000 overrides both checks, as in 0x8017, which passes at level 0.
    const struct {
        int level, mask, line;
        bool written;
    } cases[] = {
        {7, 0x10, 0x13, true},   {7, 0x10, 0x43, false},  {7, 0x10, 0x8003, true}, {0, 0x10, 0x11, false},
        {0, 0x10, 0x8000, true}, {0, 0x3FF0, 0x8017, true}, {3, 0x10, 0x14, false}, {3, 0x10, 0x13, true},
        {7, 0x10, 0xB0, true},   {7, 0x20, 0xB0, true},   {7, 0x80, 0xB0, true},  {7, 0x40, 0xB0, false},
        {7, 0x2000, 0x2013, true}, {7, 0x10, 0x10, true}, {7, 0, 0x13, false},    {15, 0x10, 0x1F, true},
    };
    for (const auto& c : cases) {
        SetLogLevel(c.level);
        SetLogCategoryMask(c.mask);
        EXPECT_EQ(IsLogEnabled(c.line), c.written) << std::hex << "level " << c.level << " mask " << c.mask
                                                   << " line " << c.line;
    }
    // This test has no fixture to restore the filter, so it does it itself; the tests after it
    // would otherwise run with the last row's values.
    SetLogLevel(7);
    SetLogCategoryMask(0x10);
}

TEST(LogFilter, SettersStripTheirBits)
{
    // Each setter keeps just its own part of the code: the mask 0x1F loses its four level bits and
    // becomes 0x10, the level 0x17 loses its category bit and becomes 7.
    SetLogCategoryMask(0x1F);
    EXPECT_EQ(GetLogCategoryMask(), 0x10);
    SetLogLevel(0x17);
    EXPECT_EQ(GetLogLevel(), 7);
    SetLogLevel(7);
    SetLogCategoryMask(0x10);
}

TEST(LogFormat, TimeStamp)
{
    // Times are counted in milliseconds and whole days are dropped. 20000 days plus one day less a
    // millisecond shows as 23:59:59.999. 55 days are 4752000000 ms, more than 32 bits hold, so a
    // narrower type in the calculation would give a wrong hour.
    const long long day = 86400000LL;
    EXPECT_EQ(FormatLogTime(((13 * 60 + 5) * 60 + 9) * 1000LL + 7), "13:05:09.007");
    EXPECT_EQ(FormatLogTime(0), "00:00:00.000");
    EXPECT_EQ(FormatLogTime(20000 * day + day - 1), "23:59:59.999");
    EXPECT_EQ(FormatLogTime(55 * day + 3600000), "01:00:00.000");
}

TEST_F(LogTest, LinesOnlyWhileAFileIsOpen)
{
    // Lines sent while no file is open are dropped and not kept for later, so neither this one nor
    // the one after closing may appear among the three lines.
    LogMessage(0x13, "before open");
    ASSERT_TRUE(OpenLogFile(wxString::FromUTF8(m_log.string())));
    EXPECT_TRUE(IsLogFileOpen());
    LogMessage(0x13, "value %d of %s", 42, "x\xc3\xa4");
    LogMessage(0x43, "filtered out");
    LogMessage(0x8003, "always");
    // LogText writes its text as it is: no time stamp, and percent signs are not taken as a
    // format.
    LogText("100%s and %d stay");
    CloseLogFile();
    LogMessage(0x13, "after close");

    const std::string bytes = qvtest::ReadFile(m_log);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u) << bytes;
    // The time stamp is followed by one blank, then the message up to the "\r" that Lines leaves
    // in place.
    const std::regex stamped(R"(^\d\d:\d\d:\d\d\.\d\d\d (.*)\r$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, stamped)) << lines[0];
    EXPECT_EQ(m[1], "value 42 of x\xc3\xa4");
    ASSERT_TRUE(std::regex_match(lines[1], m, stamped));
    EXPECT_EQ(m[1], "always");
    EXPECT_EQ(lines[2], "100%s and %d stay\r");
}

TEST_F(LogTest, OpenAppends)
{
    qvtest::WriteFile(m_log, "old line\r\n");
    ASSERT_TRUE(OpenLogFile(wxString::FromUTF8(m_log.string())));
    LogText("new line");
    CloseLogFile();
    EXPECT_EQ(qvtest::ReadFile(m_log), "old line\r\nnew line\r\n");
}

TEST_F(LogTest, UnopenableFileIsNoError)
{
    // The folders do not exist and are not created. Opening reports false, and the calls below
    // must do nothing instead of failing.
    EXPECT_FALSE(OpenLogFile(wxString::FromUTF8((m_home / "no" / "such" / "log.txt").string())));
    EXPECT_FALSE(IsLogFileOpen());
    LogMessage(0x13, "lost silently");
    LogText("lost too");
}

TEST_F(LogTest, ManyThreadsNoLostOrMixedLines)
{
    ASSERT_TRUE(OpenLogFile(wxString::FromUTF8(m_log.string())));
    constexpr int kThreads = 8, kLines = 2000;
    std::vector<std::thread> t;
    for (int i = 0; i < kThreads; ++i)
        t.emplace_back([i] {
            // Odd numbers go through LogMessage and even ones through LogText, so lines of both
            // writers compete for the same file.
            for (int n = 0; n < kLines; ++n) {
                if (n % 2)
                    LogMessage(0x13, "thread %d line %d %s", i, n, "payload-payload-payload-payload");
                else
                    LogText(wxString::Format("thread %d line %d %s", i, n, "payload-payload-payload-payload"));
            }
        });
    for (auto& th : t)
        th.join();
    CloseLogFile();
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    // The time stamp is optional because only LogMessage writes one. It takes group 1 even when
    // absent, so the thread is group 2 and the line number group 3.
    const std::regex ok(R"(^(\d\d:\d\d:\d\d\.\d\d\d )?thread (\d) line (\d+) payload-payload-payload-payload\r$)");
    // The file must hold exactly 8 * 2000 = 16000 lines. Together with each pair having been seen,
    // this also rules out duplicates.
    std::vector<std::vector<bool>> seen(kThreads, std::vector<bool>(kLines, false));
    for (const auto& l : lines) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, ok)) << l;
        seen[std::stoi(m[2])][std::stoi(m[3])] = true;
    }
    for (int i = 0; i < kThreads; ++i)
        for (int n = 0; n < kLines; ++n)
            ASSERT_TRUE(seen[i][n]) << i << " " << n;
}

TEST_F(LogTest, ToolkitLogTarget)
{
    ASSERT_TRUE(OpenLogFile(wxString::FromUTF8(m_log.string())));
    // SetActiveTarget hands over the previous target and does not delete it. The same call below
    // puts it back and returns the LogFileTarget, which the test then has to delete.
    wxLog* prev = wxLog::SetActiveTarget(new LogFileTarget);
    wxLogMessage("toolkit %d", 5);
    wxLogError("broken");
    wxLogWarning("careful");
    delete wxLog::SetActiveTarget(prev);
    CloseLogFile();
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 3u);
    // Toolkit messages arrive without a time stamp. Errors and warnings get a word in front, plain
    // messages do not.
    EXPECT_EQ(lines[0], "toolkit 5\r");
    EXPECT_EQ(lines[1], "Error: broken\r");
    EXPECT_EQ(lines[2], "Warning: careful\r");
}

// --- trimming at start ------------------------------------------------------

TEST_F(LogTest, ShrinkKeepsLast100000Bytes)
{
    // The limit itself is the edge: 100000 bytes stay untouched, 100001 lose exactly their first
    // byte. An empty file stays empty.
    const struct {
        size_t size;
        size_t kept;
    } cases[] = {{150000, 100000}, {100000, 100000}, {100001, 100000}, {99999, 99999}, {0, 0}, {250000, 100000}};
    for (const auto& c : cases) {
        const std::string original = Pattern(c.size, static_cast<char>('!' + c.size % 7)) ;
        qvtest::WriteFile(m_log, original);
        wxFileName name;
        // The first argument is filled with the full path and returned by reference, so the caller
        // can open the log by it directly.
        wxFileName& r = ShrinkLogFile(name, "log.txt");
        EXPECT_EQ(&r, &name);
        EXPECT_EQ(name.GetFullPath(), wxString::FromUTF8(m_log.string()));
        // What remains must be the end of the old content, since the newest lines stand there. The
        // cut goes by bytes and takes no account of line starts.
        EXPECT_EQ(qvtest::ReadFile(m_log), original.substr(original.size() - c.kept)) << c.size;
        EXPECT_FALSE(fs::exists(m_home / "data" / "log.tmp"));
    }
}

TEST_F(LogTest, ShrinkThenAppendNewRun)
{
    const std::string original = Pattern(150000, 'A');
    qvtest::WriteFile(m_log, original);
    wxFileName name;
    ShrinkLogFile(name, "log.txt");
    ASSERT_TRUE(OpenLogFile(name.GetFullPath()));
    LogText("start of log");
    CloseLogFile();
    // Of 150000 bytes the first 50000 are gone, and the new run's line follows directly behind the
    // rest.
    EXPECT_EQ(qvtest::ReadFile(m_log), original.substr(50000) + "start of log\r\n");
}

TEST_F(LogTest, ShrinkOfMissingFileCreatesNothing)
{
    // The path must be filled in even without a file, because a first start opens its log by it.
    wxFileName name;
    ShrinkLogFile(name, "log.txt");
    EXPECT_EQ(name.GetFullPath(), wxString::FromUTF8(m_log.string()));
    EXPECT_FALSE(fs::exists(m_log));
}

TEST_F(LogTest, ShrinkKeepsLogWhenTemporaryFileFails)
{
    // "log.tmp" cannot be written (a folder is in its place): the log must
    // stay whole instead of being deleted.
    const std::string original = Pattern(150000, 'b');
    qvtest::WriteFile(m_log, original);
    fs::create_directories(m_home / "data" / "log.tmp");
    wxFileName name;
    ShrinkLogFile(name, "log.txt");
    EXPECT_EQ(qvtest::ReadFile(m_log), original);
}
