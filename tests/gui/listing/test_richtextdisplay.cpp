// The styled program view: loading files and new programs, the editing
// and viewing states, the look of the listing styles and styling only the
// lines that are shown.
#include "gui/widgets/richtextdisplay.h"

#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>

#include <chrono>
#include <memory>

namespace {

// Drives a styled program view inside a frame and checks the outcome on the wxStyledTextCtrl
// beneath it. SetUp builds a new frame and view for each case; text goes in through LoadFile or
// SetText, and state, margins and style numbers are read back through Stc(). Styling happens on
// demand, so a case that reads style numbers first calls StyleTo for the last line it looks at.
// SetUp does not show the frame; the long program case does so itself, because it measures what
// painting alone causes to be styled.
class RichTextDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame = new wxFrame(nullptr, wxID_ANY, "listing", wxDefaultPosition, wxSize(700, 500));
        view = new RichTextDisplay(frame, wxID_ANY, wxDefaultPosition, wxDefaultSize, "RichTextDisplay", true);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(view, 1, wxEXPAND | wxALL, 5);
        frame->SetSizer(sizer);
        frame->Layout();
    }
    // Destroying the frame takes the view with it, so neither view nor Stc() may be used
    // afterwards. wxWidgets deletes a top-level window at idle time, not at once.
    void TearDown() override { frame->Destroy(); }
    wxStyledTextCtrl* Stc() { return view->GetControl(); }
    // Styles up to the end of line `line` as the control does before it
    // paints it.
    void StyleTo(int line) { Stc()->Colourise(0, Stc()->GetLineEndPosition(line)); }

    qvtest::TempDir dir;
    wxFrame* frame = nullptr;
    RichTextDisplay* view = nullptr;
};

} // namespace

TEST_F(RichTextDisplayTest, StartsReadOnlyInTheViewingStateWithItsOwnScroller)
{
    EXPECT_EQ(view->GetLabel(), "G-Code");
    EXPECT_FALSE(view->IsEditMode());
    EXPECT_TRUE(Stc()->GetReadOnly());
    EXPECT_EQ(Stc()->GetMarginWidth(0), 0);
    EXPECT_TRUE(view->GetScroller()->IsShown());
    EXPECT_EQ(Stc()->GetWrapMode(), wxSTC_WRAP_NONE);
    EXPECT_EQ(Stc()->GetEdgeMode(), wxSTC_EDGE_LINE);
    // With the container lexer Scintilla has no rules of its own and asks the application to style
    // a range when it is needed. Styling only the shown lines rests on this.
    EXPECT_EQ(Stc()->GetLexer(), wxSTC_LEX_CONTAINER);
}

TEST_F(RichTextDisplayTest, ANewProgramGetsTheHeaderAndTheEditingState)
{
    view->LoadFile("", true);
    // The editing state reverses the viewing state of the case above: writable text, margin 0 at
    // 50 instead of 0, and the view's own scroller hidden.
    EXPECT_TRUE(view->IsEditMode());
    EXPECT_FALSE(Stc()->GetReadOnly());
    EXPECT_EQ(Stc()->GetMarginWidth(0), 50);
    EXPECT_FALSE(view->GetScroller()->IsShown());
    const wxString text = view->GetText();
    // The time after "(created " differs from run to run, so only the text on either side of it is
    // compared. The header ends its lines with a bare CR.
    EXPECT_TRUE(text.StartsWith("(NC-Program created by Quorvane2)\r(created ")) << text;
    EXPECT_TRUE(text.EndsWith(")\r%\r")) << text;
    EXPECT_EQ(Stc()->GetLineCount(), 4); // three lines and an empty fourth
    // Hour 9, minute 8 and second 7 are single digits on purpose: they must come out padded, as
    // 09:08:07.
    const wxDateTime when(15, wxDateTime::Dec, 2026, 9, 8, 7);
    EXPECT_EQ(RichTextDisplay::NewProgramHeader(when),
              "(NC-Program created by Quorvane2)\r(created 09:08:07 on 2026-12-15)\r%\r");
    qvtest::SaveScreenshot(frame, "listing_new_program");
}

TEST_F(RichTextDisplayTest, LoadsFilesWithTheirEncoding)
{
    // Three ways to store an umlaut: UTF-8 with a byte order mark, which must not appear in the
    // text; UTF-8 without one; and a lone E4 byte, which is not valid UTF-8 and so has to be read
    // as Latin-1.
    struct Case {
        const char* name;
        std::string bytes;
        wxString text;
    } cases[] = {
        {"bom.nc", "\xEF\xBB\xBFG0 X1 (\xC3\xA4)\n", wxString::FromUTF8("G0 X1 (\xC3\xA4)\n")},
        {"utf8.nc", "G1 X2 (\xC3\xB6)\n", wxString::FromUTF8("G1 X2 (\xC3\xB6)\n")},
        {"latin1.nc", "G1 X3 (\xE4)\n", wxString::FromUTF8("G1 X3 (\xC3\xA4)\n")},
    };
    for (const Case& c : cases) {
        qvtest::WriteFile(dir / c.name, c.bytes);
        view->LoadFile((dir / c.name).string(), false);
        EXPECT_EQ(view->GetText(), c.text) << c.name;
    }
    // A file that cannot be read clears the text of the file loaded before it and leaves the view
    // in the editing state, although the flag passed is false.
    view->LoadFile((dir / "missing.nc").string(), false);
    EXPECT_EQ(view->GetText(), "");
    EXPECT_TRUE(view->IsEditMode());
}

TEST_F(RichTextDisplayTest, ColoursTheTextInTheListingStyles)
{
    view->SetText("N10 G0 X10 (move)\nM30\n");
    StyleTo(1);
    EXPECT_EQ(Stc()->GetStyleAt(0), gcodelexer::LineNumber);
    EXPECT_EQ(Stc()->GetStyleAt(4), gcodelexer::MovingG);
    EXPECT_EQ(Stc()->GetStyleAt(7), gcodelexer::Coord);
    EXPECT_EQ(Stc()->GetStyleAt(12), gcodelexer::Comment);
    EXPECT_EQ(Stc()->GetStyleAt(18), gcodelexer::ControlM);
    const ListingLook look = DefaultListingLook();
    EXPECT_EQ(Stc()->StyleGetForeground(gcodelexer::MovingG), look.slots[gcodelexer::MovingG].colour);
    EXPECT_TRUE(Stc()->StyleGetBold(gcodelexer::MovingG));
    EXPECT_TRUE(Stc()->StyleGetItalic(gcodelexer::Comment));
    EXPECT_FALSE(Stc()->StyleGetBold(gcodelexer::Feed));
    qvtest::SaveScreenshot(frame, "listing_styles");
}

TEST_F(RichTextDisplayTest, AnUnknownFontTypeKeepsTheBoldBaseFont)
{
    ListingLook look = DefaultListingLook();
    // Feed is not bold in the default look, as the case above checks, so bold text here can only
    // come from the fallback for the unknown type.
    look.slots[gcodelexer::Feed].fontType = 4;
    look.slots[gcodelexer::Feed].colour = *wxRED;
    look.fontSize = 14;
    view->ApplyStyles(look);
    EXPECT_TRUE(Stc()->StyleGetBold(gcodelexer::Feed));
    EXPECT_FALSE(Stc()->StyleGetItalic(gcodelexer::Feed));
    EXPECT_EQ(Stc()->StyleGetForeground(gcodelexer::Feed), *wxRED);
    EXPECT_EQ(Stc()->StyleGetSize(gcodelexer::Feed), 14);
}

TEST_F(RichTextDisplayTest, ACommentOverSeveralLinesIsRestyledWhenItIsClosed)
{
    view->SetText("G0 (open\nX1\nY2\n");
    StyleTo(2);
    EXPECT_EQ(Stc()->GetStyleAt(Stc()->PositionFromLine(2)), gcodelexer::Comment);
    Stc()->InsertText(Stc()->PositionFromLine(1) + 2, ")");
    StyleTo(2);
    EXPECT_EQ(Stc()->GetStyleAt(Stc()->PositionFromLine(2)), gcodelexer::Coord);
}

// A program of about 30 MB: only what is shown is styled.
TEST_F(RichTextDisplayTest, ALongProgramIsStyledOnlyWhereItIsShown)
{
    std::string text;
    const std::string line = "N1000 G1 X123.456 Y-78.9 Z-1.5 F1200 (cut the outer contour)\n";
    text.reserve(31u << 20);
    // The loop stops at the first size of at least 30 MiB, less than one 61-byte line over it, so
    // the reserved 31 MiB are never outgrown.
    while (text.size() < (30u << 20))
        text += line;
    qvtest::WriteFile(dir / "long.nc", text);
    frame->Show();
    const auto t0 = std::chrono::steady_clock::now();
    view->LoadFile((dir / "long.nc").string(), false);
    const double loadMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // The yield handles waiting events and Update paints at once, so the styled range is checked
    // after real drawing.
    wxYield();
    frame->Update();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("30 MB program: loaded in %.0f ms, shown in %.0f ms\n", loadMs, ms);
    // The text is plain ASCII, so the control's byte count must equal the file's size; a
    // difference would mean lost text or converted line ends.
    EXPECT_EQ(Stc()->GetLength(), static_cast<int>(text.size()));
    // The limit is 100 lines of 61 bytes, or 6100 bytes out of more than 31 million.
    EXPECT_LT(Stc()->GetEndStyled(), 100 * static_cast<int>(line.size()));
    // Jumping to the end styles up to the end.
    const int last = Stc()->GetLineCount() - 2;
    const auto t1 = std::chrono::steady_clock::now();
    Stc()->GotoLine(last);
    StyleTo(last);
    std::printf("styling all of it took %.0f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count());
    // The final line feed leaves an empty last line, so the last real one is the line count minus
    // two. Offset 6 skips "N1000 " and lands on the G.
    EXPECT_EQ(Stc()->GetStyleAt(Stc()->PositionFromLine(last) + 6), gcodelexer::MovingG);
    qvtest::SaveScreenshot(frame, "listing_long_program");
}
