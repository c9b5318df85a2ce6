// The message list and its mirrors: the ring, clearing, other threads.
#include "gui/panels/messagelist.h"
#include "tests/common/screenshot.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include <thread>

namespace {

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
        frame->Layout();
        mirror->AttachTo(list);
        SetGlobalMessageList(list);
    }
    void TearDown() override
    {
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
    EXPECT_GE(wide, list->GetTextExtent("a rather long line that widens").x);
    Print(wxString(wxUniChar(12)) + "ignored");
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(mirror->GetItemCount(), 0);
    Print("x");
    EXPECT_EQ(list->GetColumnWidth(0), wide);
    Print(wxString("a") + wxUniChar(12) + "b"); // a form feed later is kept
    EXPECT_EQ(list->GetItemCount(), 2);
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
    worker.join();
    EXPECT_TRUE(list->IsRefreshPending());
    EXPECT_EQ(list->GetItemCount(), 0); // not shown yet
    list->RefreshList();                 // the main window's timer tick
    EXPECT_FALSE(list->IsRefreshPending());
    EXPECT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(mirror->GetItemCount(), 2);
    EXPECT_GE(list->GetColumnWidth(0), list->GetTextExtent("a second, much wider line").x);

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
    EXPECT_EQ(lonely->OnGetItemText(0, 0), "");
    lonely->RefreshFromList();
    EXPECT_EQ(lonely->GetItemCount(), 0);
}
