// The code list: the lines of the main file of a shared text, the mark of
// the current line and the error line.
#include "gui/listing/textdisplay.h"

#include "interp/textcontrol.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>

namespace {

class TextDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qvtest::WriteFile(dir / "main.nc", "%\nG0 X1\nG1 X2 Y3 F100 (a line of forty characters....)\nM30\n");
        qvtest::WriteFile(dir / "sub.nc", "%sub\nG0 Z5\nM99\n");
        text = new TextControl;
        ASSERT_GT(text->LoadFile((dir / "main.nc").string()), 0);
        subFirst = text->LoadFile((dir / "sub.nc").string());
        ASSERT_GT(subFirst, 0);
        frame = new wxFrame(nullptr, wxID_ANY, "code list", wxDefaultPosition, wxSize(500, 300));
        list = new TextDisplay(frame, wxID_ANY);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(list, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Layout();
    }
    void TearDown() override
    {
        // The frame is deleted at the next idle time and may paint until
        // then (the next case's first yield): its list lets go of the text
        // before the text goes.
        if (list)
            list->SetText(nullptr);
        frame->Destroy();
        TextControl::Abandon(text);
    }
    long Selected() const { return list->GetFirstSelected(); }

    qvtest::TempDir dir;
    TextControl* text = nullptr;
    int subFirst = 0;
    wxFrame* frame = nullptr;
    TextDisplay* list = nullptr;
};

} // namespace

TEST_F(TextDisplayTest, ListsTheLinesOfTheMainFileOnly)
{
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(list->GetVisibleLineCount(), 0);
    list->SetText(text);
    EXPECT_EQ(list->GetItemCount(), 4);
    EXPECT_EQ(list->GetVisibleLineCount(), 4);
    EXPECT_EQ(list->OnGetItemText(1, 0), "G0 X1");
    EXPECT_EQ(list->OnGetItemText(3, 0), "M30");
    // The longest line whole, and at least as wide as the panel.
    EXPECT_GE(list->GetColumnWidth(0), list->GetTextExtent(list->OnGetItemText(2, 0)).x);
    EXPECT_GE(list->GetColumnWidth(0), list->GetClientSize().x);
    EXPECT_EQ(list->GetCurrentLine(), 1);
    EXPECT_EQ(Selected(), 0);
    frame->Show();
    list->SetCurrentLine(3);
    qvtest::SaveScreenshot(frame, "code_list");
    EXPECT_EQ(Selected(), 2);
    list->SetCurrentLine(0); // no such line: the selection stays
    EXPECT_EQ(Selected(), 2);
    EXPECT_EQ(list->GetCurrentLine(), 3);
    list->SetCurrentLine(subFirst + 1); // a line of the sub-program: no item
    EXPECT_EQ(list->GetCurrentLine(), subFirst + 1);
    EXPECT_EQ(Selected(), -1);
    list->SetText(nullptr);
    EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_EQ(list->OnGetItemText(0, 0), "");
}

// Lines outside the main file (a sub-program's, 0, past the end) keep the
// listed range: the count the main window shows and its progress stay
// those of the main file.
TEST_F(TextDisplayTest, LinesOutsideTheMainFileKeepTheRange)
{
    list->SetText(text);
    frame->Show();
    list->SetCurrentLine(2);
    const int outside[] = {subFirst + 1, 0, subFirst + 100, subFirst};
    for (const int n : outside) {
        SCOPED_TRACE(n);
        list->SetCurrentLine(n);
        EXPECT_EQ(list->GetVisibleLineCount(), 4);
        EXPECT_EQ(list->GetItemCount(), 4);
    }
    list->SetCurrentLine(3); // back in the main file
    EXPECT_EQ(Selected(), 2);
    EXPECT_EQ(list->GetVisibleLineCount(), 4);
    qvtest::SaveScreenshot(frame, "code_list_after_sub_program");
}

TEST_F(TextDisplayTest, TheErrorLineIsRedUntilTheModeChanges)
{
    list->SetText(text);
    list->SetErrorMark(3, 4, 2);
    EXPECT_EQ(list->GetMode(), TextDisplay::ModeError);
    EXPECT_EQ(list->GetErrorLine(), 3);
    ASSERT_NE(list->OnGetItemAttr(2), nullptr);
    EXPECT_EQ(list->OnGetItemAttr(2)->GetBackgroundColour(), *wxRED);
    EXPECT_EQ(list->OnGetItemAttr(1), nullptr);
    frame->Show();
    list->SetCurrentLine(3);
    qvtest::SaveScreenshot(frame, "code_list_error");
    list->SetMode(TextDisplay::ModeError); // kept
    EXPECT_NE(list->OnGetItemAttr(2), nullptr);
    list->SetMode(TextDisplay::ModeRunning);
    EXPECT_EQ(list->OnGetItemAttr(2), nullptr);
    EXPECT_EQ(list->GetErrorLine(), 0);
    EXPECT_EQ(Selected(), 2); // the current line is marked again
}

TEST_F(TextDisplayTest, LongLinesAreShownWholeAndTheColumnFollowsThePanel)
{
    const std::string longLine = "G1 X20 F60 Y30.125 Z-1.5 (a comment that runs far beyond the panel's width, to the end)";
    qvtest::WriteFile(dir / "long.nc", "%\n" + longLine + "\nM30\n");
    TextControl* wide = new TextControl;
    ASSERT_GT(wide->LoadFile((dir / "long.nc").string()), 0);
    frame->SetSize(300, 300);
    frame->Layout();
    frame->Show();
    list->SetText(wide);
    const int needed = list->GetTextExtent(wxString::FromUTF8(longLine)).x;
    EXPECT_GT(needed, list->GetClientSize().x);
    EXPECT_GE(list->GetColumnWidth(0), needed);
    qvtest::SaveScreenshot(frame, "textdisplay_long_line");
    // A short program in a wide panel: the column spans the panel.
    list->SetText(text);
    frame->SetSize(900, 300);
    frame->Layout();
    wxTheApp->Yield(true);
    EXPECT_GE(list->GetColumnWidth(0), list->GetClientSize().x);
    list->SetText(nullptr);
    TextControl::Abandon(wide);
}
