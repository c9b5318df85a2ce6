// The message list and its mirrors: the ring, clearing, other threads.
#include "gui/panels/messagelist.h"
#include "tests/common/screenshot.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <thread>

namespace {

// Exercises a message list that keeps the newest 100 messages, and mirrors that show the same
// messages wrapped to their own width. Each fixture test gets a frame with a list and an attached
// mirror, and registers the list globally, which is how Print finds it. Messages printed on the
// main thread appear at once, while those from other threads wait until RefreshList runs on the
// main thread. The WrapMessage tests need no window, because they pass in their own function for
// measuring text.
class MessageListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "Messages", wxDefaultPosition, wxSize(500, 400));
        wxBoxSizer* s = new wxBoxSizer(wxVERTICAL);
        list = new MessageList(frame, wxID_ANY);
        mirror = new MessageMirror(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxVSCROLL);
        s->Add(list, 1, wxEXPAND);
        s->Add(mirror, 1, wxEXPAND);
        frame->SetSizer(s);
        // The frame is not shown yet, so the sizer is applied by hand to give both views their
        // real sizes.
        frame->Layout();
        mirror->AttachTo(list);
        SetGlobalMessageList(list);
    }
    void TearDown() override
    {
        // The global pointer is cleared before the frame goes, so that no later Print can reach a
        // destroyed list.
        SetGlobalMessageList(nullptr);
        frame->Destroy();
    }
    wxFrame* frame = nullptr;
    MessageList* list = nullptr;
    MessageMirror* mirror = nullptr;
};

} // namespace

TEST_F(MessageListTest, RingOfHundredLines)
{
    for (int i = 1; i <= 100; ++i)
        Print(wxString::Format("line %d", i));
    EXPECT_EQ(list->GetItemCount(), 100);
    EXPECT_EQ(list->OnGetItemText(0, 0), "line 1");
    Print("line 101");
    EXPECT_EQ(list->GetItemCount(), 100);
    EXPECT_EQ(list->OnGetItemText(0, 0), "line 2");
    EXPECT_EQ(list->OnGetItemText(99, 0), "line 101");
    EXPECT_EQ(mirror->GetItemCount(), 100);
    EXPECT_EQ(mirror->OnGetItemText(99, 0), "line 101");
    EXPECT_FALSE(list->IsRefreshPending());
}

TEST_F(MessageListTest, FormFeedClearsAndColumnKeepsItsWidth)
{
    Print("short");
    Print("a rather long line that widens the single column of the list beyond its first width");
    const int wide = list->GetColumnWidth(0);
    // Only the beginning of the line is measured, since the list may wrap the whole line to its
    // width.
    EXPECT_GE(wide, list->GetTextExtent("a rather long line that widens").x);
    // Character 12 is the form feed. As the first character it empties the list, and the text
    // after it is dropped, so no row is added.
    Print(wxString(wxUniChar(12)) + "ignored");
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(mirror->GetItemCount(), 0);
    Print("x");
    // Clearing does not narrow the column again, even when the next line is a single character.
    EXPECT_EQ(list->GetColumnWidth(0), wide);
    Print(wxString("a") + wxUniChar(12) + "b"); // a form feed later is kept
    EXPECT_EQ(list->GetItemCount(), 2);
    // An empty message still takes a row of its own.
    Print("");
    EXPECT_EQ(list->GetItemCount(), 3);
    EXPECT_EQ(list->OnGetItemText(2, 0), "");
    frame->Show();
    qvtest::SaveScreenshot(frame, "panels_messagelist");
}

TEST_F(MessageListTest, LinesFromOtherThreadsWaitForTheTimer)
{
    std::thread worker([] {
        Print("from a worker");
        Print("a second, much wider line written by the worker thread of the machine");
    });
    // Joining before the checks means that both lines are already stored and nothing else touches
    // the list while it is read.
    worker.join();
    EXPECT_TRUE(list->IsRefreshPending());
    EXPECT_EQ(list->GetItemCount(), 0); // not shown yet
    list->RefreshList();                 // the main window's timer tick
    EXPECT_FALSE(list->IsRefreshPending());
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(mirror->GetItemCount(), 2);
    EXPECT_GE(list->GetColumnWidth(0), list->GetTextExtent("a second, much wider line").x);

    // Clearing from another thread is put off in the same way: the two rows stay until the next
    // RefreshList.
    std::thread clearer([this] { list->Clear(); });
    clearer.join();
    EXPECT_TRUE(list->IsRefreshPending());
    EXPECT_EQ(list->GetItemCount(), 2);
    list->RefreshList();
    EXPECT_EQ(list->GetItemCount(), 0);
}

TEST_F(MessageListTest, UnattachedMirrorIsEmpty)
{
    MessageMirror* lonely = new MessageMirror(frame, wxID_ANY);
    Print("one");
    EXPECT_EQ(lonely->GetItemCount(), 0);
    // With no list attached there is no row 0, and asking for it must give an empty text.
    EXPECT_EQ(lonely->OnGetItemText(0, 0), "");
    lonely->RefreshFromList();
    EXPECT_EQ(lonely->GetItemCount(), 0);
}

// --- wrapping ------------------------------------------------------------------------------

TEST(WrapMessage, BreaksAtSpacesInsideLongWordsAndAtLineFeeds)
{
    // Ten pixels a character.
    const auto extent = [](const wxString& s) { return static_cast<int>(s.length()) * 10; };
    // The width is in pixels. At ten pixels a character, 60 holds six, so the path in the seventh
    // case is cut into "/a/ver", "y/long" and "/path.", and its rest "nc" shares the last row with
    // "now". Spaces at a break are dropped, and a width below one character still puts one
    // character in each row.
    struct Case {
        const char* text;
        int width;
        std::vector<wxString> rows;
    } cases[] = {
        {"", 50, {""}},
        {"short", 50, {"short"}},
        {"exact", 50, {"exact"}},
        {"one two three", 70, {"one two", "three"}},
        {"one  two   three", 70, {"one", "two", "three"}},
        {"abcdefghijkl", 50, {"abcde", "fghij", "kl"}},
        {"at /a/very/long/path.nc now", 60, {"at", "/a/ver", "y/long", "/path.", "nc now"}},
        {"first\nsecond line", 60, {"first", "second", "line"}},
        {"a\n\nb", 60, {"a", "", "b"}},
        {"wide", 5, {"w", "i", "d", "e"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapMessage(c.text, c.width, extent), c.rows) << c.text << " in " << c.width;
}

TEST(WrapMessage, AWordOfAWholeProgramLineIsCutWithoutMeasuringItOverAndOver)
{
    // A program line may hold 65536 characters without a space; measuring
    // it costs in proportion to its length.
    long long measured = 0;
    // Adds up the characters handed over for measuring, which stands for the work done without
    // depending on the machine's speed.
    const auto extent = [&](const wxString& s) {
        measured += static_cast<long long>(s.length());
        return static_cast<int>(s.length()) * 10;
    };
    const size_t n = 65536;
    const wxString word = "Error: " + wxString('x', n);
    const std::vector<wxString> rows = WrapMessage(word, 500, extent);
    // "Error:" has a row to itself. At 50 characters a row the 65536 x's need 1311 more, rounded
    // up from 1310.72, so 1312 in all.
    ASSERT_EQ(rows.size(), 1 + (n + 49) / 50);
    wxString joined;
    for (const wxString& r : rows) {
        EXPECT_LE(r.length(), 50u);
        joined += r;
    }
    EXPECT_EQ(joined, "Error:" + wxString('x', n)); // the space at the break goes
    // The limit is 16 * 65536, about one million characters. Measuring the whole remainder again
    // for each row would come to about 43 million.
    EXPECT_LT(measured, 16 * static_cast<long long>(n));
}

TEST_F(MessageListTest, ALongMessageWrapsToTheWidthOfEachListAndAgainWhenResized)
{
    frame->Show();
    // Lets the pending size events run, so that the views have their final width before anything
    // is wrapped.
    wxTheApp->Yield(true);
    const wxString longMessage = "Error in line 12: undefined macro "
                                 "/home/operator/.config/machine/macros/a_rather_long_folder_name/M66_manual_tool_"
                                 "change_with_a_long_name.txt called from the program "
                                 "/home/operator/programs/customer/housing_front_plate_revision_7.nc";
    Print("before");
    Print(longMessage);
    Print("after");
    // Every row fits the list's column and the column the list: no
    // sideways scroll.  The rows hold the whole message, in order.
    const auto check = [&](MessageView* v, const char* what) {
        const long rows = v->GetItemCount();
        wxString joined;
        for (long r = 0; r < rows; ++r) {
            const wxString text = v->OnGetItemText(r, 0);
            EXPECT_LE(v->GetTextExtent(text).x, v->GetWrapWidth()) << what << " row " << r << ": " << text;
            // Message numbers count from zero: 0 is "before", 1 the long message and 2 "after".
            // The rows of message 1 are joined to rebuild its text.
            if (v->GetLineOfRow(r) == 1)
                joined += text;
        }
        EXPECT_LE(v->GetWrapWidth(), v->GetColumnWidth(0)) << what;
        EXPECT_LE(v->GetColumnWidth(0), v->GetClientSize().x) << what;
        wxString whole = longMessage;
        // Wrapping drops the space at a break, so spaces are removed from both texts and every
        // other character must match.
        whole.Replace(" ", "");
        joined.Replace(" ", "");
        EXPECT_EQ(joined, whole) << what;
        EXPECT_EQ(v->OnGetItemText(0, 0), "before") << what;
        EXPECT_EQ(v->GetLineOfRow(0), 0) << what;
        EXPECT_EQ(v->OnGetItemText(rows - 1, 0), "after") << what;
        EXPECT_EQ(v->GetLineOfRow(rows - 1), 2) << what;
        return rows;
    };
    const long wideRows = check(list, "list");
    // Three messages in more than three rows show that the long one was wrapped.
    EXPECT_GT(wideRows, 3);
    check(mirror, "mirror");
    qvtest::SaveScreenshot(frame, "panels_messagelist_wrapped_wide");

    // Nothing is printed here: the messages already held must be wrapped again for the smaller
    // width, which takes more rows.
    frame->SetSize(wxSize(260, 400));
    frame->Layout();
    wxTheApp->Yield(true);
    EXPECT_GT(check(list, "narrow list"), wideRows);
    check(mirror, "narrow mirror");
    qvtest::SaveScreenshot(frame, "panels_messagelist_wrapped_narrow");

    // When the ring is full the oldest message's rows go.
    for (int i = 0; i < 98; ++i)
        Print(wxString::Format("line %d", i));
    // The three messages and these 98 make 101, so "before" has gone and the long message is now
    // number 0.
    EXPECT_EQ(list->OnGetItemText(0, 0).Left(14), "Error in line ");
    EXPECT_EQ(list->GetLineOfRow(0), 0);
    Print("the last");
    EXPECT_EQ(list->OnGetItemText(0, 0), "after");
    // The long message left with all its rows. The 100 messages that remain, "after", the 98 lines
    // and "the last", take one row each.
    EXPECT_EQ(list->GetItemCount(), 100);
    EXPECT_EQ(mirror->GetItemCount(), 100);
}
