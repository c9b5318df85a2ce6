// Print, the message ring of the main window's list, and message boxes of
// code without a window.
#include <gtest/gtest.h>

#include "config/logging.h"
#include "config/messages.h"
#include "../common/testutil.h"

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Counts the GUI-thread notifications as a list window would.
class CountingRing : public MessageRing {
public:
    // Atomic because a ring may be filled from several threads; a notification on the wrong thread
    // is then counted properly instead of racing.
    std::atomic<int> added{0}, addedFull{0}, cleared{0};

protected:
    void OnLineAdded(const wxString&, bool full) override
    {
        ++added;
        if (full)
            ++addedFull;
    }
    void OnCleared() override { ++cleared; }
};

// Character 12 at the start of a text is the command to clear the list.
const wxString kFormFeed(wxUniChar(12));

} // namespace

TEST(MessageRing, KeepsTheLast100Lines)
{
    CountingRing r;
    for (int i = 1; i <= 100; ++i)
        r.AddLine(wxString::Format("line %d", i));
    EXPECT_EQ(r.GetCount(), 100);
    EXPECT_EQ(r.GetLine(0), "line 1");
    EXPECT_EQ(r.GetLine(99), "line 100");
    EXPECT_EQ(r.addedFull, 0);
    r.AddLine("line 101");
    EXPECT_EQ(r.GetCount(), 100);
    EXPECT_EQ(r.GetLine(0), "line 2");
    EXPECT_EQ(r.GetLine(99), "line 101");
    EXPECT_EQ(r.addedFull, 1);
    for (int i = 102; i <= 350; ++i)
        r.AddLine(wxString::Format("line %d", i));
    const auto lines = r.GetLines();
    ASSERT_EQ(lines.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(lines[static_cast<size_t>(i)], wxString::Format("line %d", 251 + i));
    // An index outside 0..99 gives an empty text and does not fail.
    EXPECT_EQ(r.GetLine(-1), "");
    EXPECT_EQ(r.GetLine(100), "");
    // Lines added on this thread are passed to OnLineAdded at once, so nothing is left to refresh.
    EXPECT_FALSE(r.IsRefreshPending());
    // The oldest line held is the 251st added.
    EXPECT_EQ(r.GetAddedCount(), 350u);
    EXPECT_EQ(r.GetClearCount(), 0u);
}

TEST(MessageRing, FormFeedClears)
{
    CountingRing r;
    r.AddLine("a");
    r.AddLine("");
    // A form feed further inside a text is ordinary content and is stored with it.
    r.AddLine("b" + kFormFeed + "c");
    ASSERT_EQ(r.GetCount(), 3);
    EXPECT_EQ(r.GetLine(1), "");
    EXPECT_EQ(r.GetLine(2), "b" + kFormFeed + "c");
    // The rest of a clearing text is thrown away with the old lines. GetAddedCount keeps its 3, as
    // it counts lines over the ring's whole life and not those held.
    r.AddLine(kFormFeed + "ignored");
    EXPECT_EQ(r.GetCount(), 0);
    EXPECT_EQ(r.cleared, 1);
    EXPECT_EQ(r.GetClearCount(), 1u);
    EXPECT_EQ(r.GetAddedCount(), 3u) << "a clear is no line";
    r.AddLine("after");
    EXPECT_EQ(r.GetAddedCount(), 4u);
    EXPECT_EQ(r.GetCount(), 1);
    EXPECT_EQ(r.GetLine(0), "after");
}

TEST(MessageRing, OtherThreadsOnlyMarkForRefresh)
{
    CountingRing r;
    // Together 2000 lines for a ring of 100, so old lines are pushed out while other threads are
    // still adding.
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> t;
    for (int i = 0; i < kThreads; ++i)
        t.emplace_back([&r, i] {
            for (int n = 0; n < kEach; ++n)
                r.AddLine(wxString::Format("t%d n%d", i, n));
        });
    for (auto& th : t)
        th.join();
    EXPECT_EQ(r.GetCount(), 100);
    EXPECT_EQ(r.added, 0);
    EXPECT_TRUE(r.IsRefreshPending());
    // The last line of each thread is among the 100 kept (each thread's
    // lines keep their order).
    const auto lines = r.GetLines();
    // Threads may interleave freely, so each one's lines are picked out by ti == i and only their
    // numbers must rise.
    for (int i = 0; i < kThreads; ++i) {
        int lastSeen = -1;
        for (const auto& l : lines) {
            int ti = -1, n = -1;
            if (sscanf(l.utf8_str(), "t%d n%d", &ti, &n) == 2 && ti == i) {
                EXPECT_GT(n, lastSeen);
                lastSeen = n;
            }
        }
    }
    // The mark is taken back so that the check below proves Clear sets it again. Like adding,
    // clearing from another thread calls no notification.
    r.SetRefreshPending(false);
    std::thread([&r] { r.Clear(); }).join();
    EXPECT_EQ(r.GetCount(), 0);
    EXPECT_EQ(r.cleared, 0);
    EXPECT_TRUE(r.IsRefreshPending());
}

TEST(Print, LogsUnchangedAndFillsTheList)
{
    qvtest::TempDir home;
    const fs::path log = home / "log.txt";
    ASSERT_TRUE(OpenLogFile(wxString::FromUTF8(log.string())));

    // Without a list the text goes to the log alone and is not shown later. The percent signs
    // check that Print does not treat its text as a format.
    Print("before the window: %s %d");
    CountingRing ring;
    SetGlobalMessageList(&ring);
    Print("shown: %s %d 100%");
    // The list receives 121 lines in all, "shown" and n0 to n119. The last 100 of them begin with
    // n20.
    for (int i = 0; i < 120; ++i)
        Print(wxString::Format("n%d", i));
    EXPECT_EQ(ring.GetCount(), 100);
    EXPECT_EQ(ring.GetLine(0), "n20");
    // Clears the list but is written to the log as a line of its own, so the log loses nothing.
    Print(kFormFeed);
    EXPECT_EQ(ring.GetCount(), 0);
    Print("again");
    // Print must stop using the ring before the ring goes out of scope. What it holds stays
    // readable.
    SetGlobalMessageList(nullptr);
    Print("after the window");
    CloseLogFile();

    ASSERT_EQ(ring.GetCount(), 1);
    EXPECT_EQ(ring.GetLine(0), "again");
    const std::string text = qvtest::ReadFile(log);
    // rfind with position 0 can match only at the start, so this asks whether the log begins with
    // the text.
    EXPECT_EQ(text.rfind("before the window: %s %d\r\nshown: %s %d 100%\r\nn0\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("n119\r\n\f\r\nagain\r\nafter the window\r\n"), std::string::npos);
}

TEST(Print, ANoteForTheListWaitsForTheListWhenSaidBeforeIt)
{
    qvtest::TempDir home;
    // Kept until a list is set, and then shown ahead of later lines. The plain Print after it is
    // not kept, which is the difference between the two calls.
    PrintForTheList("the log file cannot be written");
    Print("only logged");
    CountingRing ring;
    SetGlobalMessageList(&ring);
    PrintForTheList("with the list");
    SetGlobalMessageList(nullptr);
    EXPECT_EQ(ring.GetLines(), (std::vector<wxString>{"the log file cannot be written", "with the list"}));
    // Once shown it is not shown again by the next list.
    CountingRing next;
    SetGlobalMessageList(&next);
    SetGlobalMessageList(nullptr);
    EXPECT_EQ(next.GetCount(), 0);
}

TEST(Print, FromManyThreadsWhileTheListComesAndGoes)
{
    qvtest::TempDir home;
    const fs::path log = home / "log.txt";
    ASSERT_TRUE(OpenLogFile(wxString::FromUTF8(log.string())));
    std::atomic<bool> stop{false};
    std::vector<std::thread> t;
    std::atomic<int> printed{0};
    for (int i = 0; i < 4; ++i)
        t.emplace_back([&] {
            while (!stop) {
                Print("worker line");
                ++printed;
            }
        });
    for (int k = 0; k < 200; ++k) {
        // The ring is deleted right after it is taken away. SetGlobalMessageList(nullptr) must
        // therefore not return while a Print on another thread is still adding to the old ring.
        auto* ring = new CountingRing;
        SetGlobalMessageList(ring);
        std::this_thread::yield();
        SetGlobalMessageList(nullptr);
        delete ring; // no Print may still be inside it
    }
    // The workers are joined before the log closes, otherwise lines already counted in printed
    // could miss the file.
    stop = true;
    for (auto& th : t)
        th.join();
    CloseLogFile();
    size_t lines = 0;
    for (char c : qvtest::ReadFile(log))
        lines += (c == '\n');
    // Each Print must leave exactly one line in the log, whether or not a list was set at that
    // moment.
    EXPECT_EQ(lines, static_cast<size_t>(printed.load()));
}

TEST(MessageBox, DefaultAnswersWithoutAWindow)
{
    // Without a handler the box answers by itself with the button its style makes the default:
    // wxYES for yes/no, or the one named by wxNO_DEFAULT or wxCANCEL_DEFAULT. The previous handler
    // is kept and put back, since it is shared by the whole process.
    MessageBoxHandler prev = SetMessageBoxHandler(nullptr);
    EXPECT_EQ(ShowMessageBox("m"), wxOK);
    EXPECT_EQ(ShowMessageBox("m", "c", wxYES_NO), wxYES);
    EXPECT_EQ(ShowMessageBox("m", "c", wxYES_NO | wxNO_DEFAULT), wxNO);
    EXPECT_EQ(ShowMessageBox("m", "c", wxOK | wxCANCEL | wxCANCEL_DEFAULT), wxCANCEL);
    SetMessageBoxHandler(prev);
}

TEST(MessageBox, HandlerSeesEveryBox)
{
    // Static so that the lambda can change them without a capture.
    static int calls = 0;
    static long seenStyle = 0;
    MessageBoxHandler prev = SetMessageBoxHandler([](const wxString& m, const wxString& c, long s) {
        ++calls;
        seenStyle = s;
        // wxNO comes back only if message and caption both arrive as given, so the check of the
        // answer covers the arguments too.
        return (m == "q" && c == "cap") ? wxNO : wxOK;
    });
    EXPECT_EQ(ShowMessageBox("q", "cap", wxYES_NO), wxNO);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seenStyle, wxYES_NO);
    SetMessageBoxHandler(prev);
}
