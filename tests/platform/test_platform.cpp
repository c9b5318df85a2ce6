// Our Linux layers: desktop launchers, starting programs without a shell,
// process CPU times with the start-up load probe, timer resolution.
#include <gtest/gtest.h>

#include "config/cpuload.h"
#include "platform/desktopentry.h"
#include "platform/keepawake.h"
#include "platform/processtimes.h"
#include "platform/shellopen.h"
#include "platform/timerresolution.h"
#include "../common/testutil.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Reads an Exec value back the way a launcher does: the key file's string
// escapes first, then the quoting of the arguments and the "%%" field code.
std::vector<std::string> ParseExec(const std::string& value)
{
    // The writer quotes first and escapes the whole value second, so the layers come off in
    // reverse order. A single backslash in an argument is four in the file: this pass makes two of
    // them and the quoting pass one.
    std::string s;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            const char n = value[++i];
            // An unknown escape gives the character itself, which also turns a doubled backslash
            // into one.
            s += n == 's' ? ' ' : n == 'n' ? '\n' : n == 't' ? '\t' : n == 'r' ? '\r' : n;
        } else {
            s += value[i];
        }
    }
    std::vector<std::string> args;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ')
            ++i;
        if (i >= s.size())
            break;
        std::string a;
        if (s[i] == '"') {
            ++i;
            while (i < s.size() && s[i] != '"') {
                // The character after a backslash is taken as it is, so an escaped quote does not
                // end the argument.
                if (s[i] == '\\' && i + 1 < s.size())
                    ++i;
                a += s[i++];
            }
            ++i; // closing quote
        } else {
            while (i < s.size() && s[i] != ' ')
                a += s[i++];
        }
        // The percent signs come last: a pair becomes one, and a single one is left alone.
        std::string b;
        for (size_t k = 0; k < a.size(); ++k) {
            b += a[k];
            if (a[k] == '%' && k + 1 < a.size() && a[k + 1] == '%')
                ++k;
        }
        // An empty pair of quotes is pushed too, otherwise an empty argument would vanish and the
        // list would come back shorter.
        args.push_back(b);
    }
    return args;
}

std::string ExecValue(const std::string& file)
{
    // The leading line break ties the match to the start of a line. The six characters of the
    // search text are skipped, and the end is looked for from p + 1 so that this first break is
    // not found again. The file must contain an Exec line that ends in a line break.
    const size_t p = file.find("\nExec=");
    const size_t e = file.find('\n', p + 1);
    return file.substr(p + 6, e - p - 6);
}

} // namespace

TEST(DesktopEntry, ExecArgumentsSurviveQuoting)
{
    // One argument for each kind of trouble: blanks, quoting characters, shell syntax, field
    // codes, control characters, a leading blank and an empty text. They are only written and
    // parsed back, never run.
    const std::vector<std::string> args = {
        "/usr/bin/quorvane2",
        "/home/op/My Sets/set 1.ini",
        "quote\"back\\slash",
        "$HOME `id` $(rm -rf x) ;|&<>*?#~'",
        "100% %f %%u",
        "tab\there\nnewline",
        " leading blank",
        "",
    };
    platform::DesktopEntry e;
    e.name = "Set";
    e.exec = args;
    const std::string file = platform::BuildDesktopEntry(e);
    const std::string exec = ExecValue(file);
    // No raw line break, no unescaped field code, every argument quoted.
    EXPECT_EQ(exec.find('\n'), std::string::npos);
    EXPECT_EQ(ParseExec(exec), args) << exec;
}

TEST(DesktopEntry, QuoteTable)
{
    // Inside the quotes four characters get a backslash: the double quote, the backtick, the
    // dollar sign and the backslash. A percent sign is doubled instead, and an empty argument
    // still gets its quotes.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"/opt/q/quorvane2", "\"/opt/q/quorvane2\""}, {"a b", "\"a b\""},     {"a\"b", "\"a\\\"b\""},
        {"a`b", "\"a\\`b\""},                          {"a$b", "\"a\\$b\""},   {"a\\b", "\"a\\\\b\""},
        {"50%", "\"50%%\""},                           {"", "\"\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::QuoteExecArgument(c.in), c.out) << c.in;
    // The value layer escapes the leading blank, the backslash and the control characters.
    EXPECT_EQ(platform::EscapeDesktopValue(" a\\b\tc\nd\re"), "\\sa\\\\b\\tc\\nd\\re");
}

TEST(DesktopEntry, WriteFile)
{
    qvtest::TempDir dir;
    platform::DesktopEntry e;
    // The semicolon is written unchanged and the backslash is doubled.
    e.name = "Name with ; and \\";
    e.comment = "Quorvane2 Set";
    e.exec = {"/bin/prog", "/x/y z.ini"};
    e.workingDir = "/bin";
    const std::string path = (dir / "a.desktop").string();
    ASSERT_TRUE(platform::WriteDesktopEntry(path, e));
    const std::string text = qvtest::ReadFile(path);
    EXPECT_EQ(text, "[Desktop Entry]\nVersion=1.0\nType=Application\nName=Name with ; and \\\\\n"
                    "Comment=Quorvane2 Set\nExec=\"/bin/prog\" \"/x/y z.ini\"\nPath=/bin\nTerminal=false\n");
    // Missing folders are not created, the write just fails.
    EXPECT_FALSE(platform::WriteDesktopEntry((dir / "no" / "such" / "a.desktop").string(), e));
    // An entry without a program is refused even though the path is writable.
    e.exec.clear();
    EXPECT_FALSE(platform::WriteDesktopEntry(path + "2", e));
}

TEST(Spawn, CaptureAndTimeout)
{
    std::string out;
    // No shell sees the arguments, so the dollar expression is printed literally. printf repeats
    // its format for each argument, which puts a bar after both.
    EXPECT_TRUE(platform::RunAndCapture({"printf", "%s|", "a b", "$(x)"}, out, 5000));
    EXPECT_EQ(out, "a b|$(x)|");
    // The program starts but exits with a non-zero status, and that counts as failure too.
    EXPECT_FALSE(platform::RunAndCapture({"false"}, out, 5000));
    int err = 0;
    EXPECT_FALSE(platform::RunAndCapture({"no-such-program-here"}, out, 5000, &err));
    EXPECT_EQ(err, ENOENT);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(platform::RunAndCapture({"sleep", "10"}, out, 200));
    // Well above the 200 ms limit for a slow machine, but below the 10 s of the program, so
    // waiting for its natural end would fail.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    // Longer than the two letters asked for, so a path came back and not just the name.
    EXPECT_TRUE(platform::FindProgram("sh").size() > 2);
    EXPECT_TRUE(platform::FindProgram("no-such-program-here").empty());
}

TEST(Spawn, DetachedProgramRuns)
{
    qvtest::TempDir dir;
    const fs::path mark = dir / "ran";
    EXPECT_EQ(platform::StartDetached({"touch", mark.string()}), 0);
    // The start does not wait for the program, so the file is polled for up to 500 * 10 ms = 5 s.
    for (int i = 0; i < 500 && !fs::exists(mark); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(fs::exists(mark));
    EXPECT_EQ(platform::StartDetached({"no-such-program-here"}), ENOENT);
}

TEST(ProcessTimes, GrowWithWork)
{
    platform::ProcessTimes a, b;
    ASSERT_TRUE(platform::GetProcessTimes(a));
    const auto c0 = platform::GetClock100ns();
    // Volatile keeps the compiler from removing a loop whose result nobody uses.
    volatile double x = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
    while (std::chrono::steady_clock::now() < until)
        x = x + 1.0;
    ASSERT_TRUE(platform::GetProcessTimes(b));
    // The sum is compared because the work may be booked as user or as kernel time.
    EXPECT_GT(b.user + b.kernel, a.user + a.kernel);
    // The clock counts in units of 100 ns, so 500000 are 50 ms, a little under the 60 ms of work.
    EXPECT_GE(platform::GetClock100ns() - c0, 500000u); // at least 50 ms
    EXPECT_GE(platform::GetProcessorCount(), 1u);
}

TEST(CpuLoad, SecondCallMeasuresFromTheFirst)
{
    // The readings are turned back into the CPU seconds they stand for, with
    // each interval's wall time bounded from outside, so the checks hold
    // however much of a processor the test gets.
    using Clock = std::chrono::steady_clock;
    // Process times are in units of 100 ns, hence the factor 1e-7 to seconds.
    auto cpuSeconds = [] {
        platform::ProcessTimes t;
        platform::GetProcessTimes(t);
        return static_cast<double>(t.kernel + t.user) * 1e-7;
    };
    auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    // The load is a share of all processors, so turning it back into CPU seconds needs their
    // number: 25 % over 0.1 s on 4 processors is 0.1 s.
    const double processors = platform::GetProcessorCount();

    const auto t0 = Clock::now();
    StartCpuLoadProbe();
    // Busy until the process has used 100 ms of processor time.
    const double from = cpuSeconds();
    volatile double x = 0;
    // Bounded by CPU time and not by wall time, so the work is the same on a crowded machine.
    while (cpuSeconds() - from < 0.1)
        x = x + 1.0;
    const auto t1 = Clock::now();
    const double busy = GetCpuLoadPercent();
    const auto t2 = Clock::now();
    EXPECT_LE(busy, 100.0 + 1.0);
    // t0 lies before the probe and t2 after the reading, so the span is at least the measured one
    // and the product can not come out too small. The 5 % leave room for rounding.
    EXPECT_GE(busy / 100.0 * seconds(t2 - t0) * processors, 0.1 * 0.95) << busy;

    // Idle now: the interval starts at the previous call, not at the start,
    // so the 100 ms burnt before are not in it.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const double idle = GetCpuLoadPercent();
    const auto t3 = Clock::now();
    // Again the outer span is used, which can only make the product larger. Had the interval begun
    // at the probe, the 0.1 s of work would push it over 0.05.
    EXPECT_LT(idle / 100.0 * seconds(t3 - t1) * processors, 0.05) << idle;
}

TEST(TimerResolution, ReportsWithoutChanging)
{
    const auto r = platform::QueryTimerResolution();
    EXPECT_GE(r.finest, 1u);
    // The request returns the current resolution and not the one asked for, which shows that
    // nothing was changed.
    EXPECT_EQ(platform::SetTimerResolution(10000), r.current);
    EXPECT_TRUE(platform::TimerBeginPeriod(1));
    EXPECT_TRUE(platform::TimerEndPeriod(1));
    EXPECT_GE(platform::GetTimerCaps().periodMax, platform::GetTimerCaps().periodMin);
    EXPECT_NE(platform::KeepSystemAwake(), nullptr);
}
