/*
 * Runs operator prompts without a window. SetUp installs FakeOperator::Present as the presenter,
 * and ShowModal calls it where a dialog would open. It copies the prepared texts into the
 * request's input fields and returns the prepared button, from which the request derives its
 * result, its answer and, if accepted, its values. The fake's state is static and shared by the
 * tests, so texts and button must be set before ShowModal is called.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <wx/defs.h>

#include "machine/generalparams.h"
#include "motion/askmsgrequest.h"
#include "tests/common/testutil.h"

namespace {

// A stand-in for the prompt dialog: types the prepared texts into the fields
// and closes with the prepared button.
struct FakeOperator {
    // SetUp does not reset this button, so a test that shows a prompt has to choose its own.
    static int id;
    static std::vector<wxString> typed;
    static int shown;
    static int Present(AskMsgRequest& r)
    {
        shown++;
        // Stops at the shorter of the two lists; fields without a prepared text keep what they
        // held.
        for (int i = 0; i < r.GetInputCount() && i < (int)typed.size(); i++)
            r.GetInput(i).text = typed[i];
        return id;
    }
};
int FakeOperator::id = wxID_OK;
std::vector<wxString> FakeOperator::typed;
int FakeOperator::shown = 0;

class AskMsgRequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAskMsgPresenter(&FakeOperator::Present);
        FakeOperator::shown = 0;
        FakeOperator::typed.clear();
    }
    // The presenter is set for the whole process and would otherwise stay installed after the
    // test.
    void TearDown() override { SetAskMsgPresenter(nullptr); }
};

} // namespace

TEST_F(AskMsgRequestTest, ConstructionByType)
{
    AskMsgRequest confirm(AskMsgRequest::Confirm, "Caption", "Go on?");
    EXPECT_EQ(confirm.GetStyle(), unsigned(wxOK | wxCANCEL | wxCENTRE));
    EXPECT_EQ(confirm.GetInputCount(), 0);
    confirm.SetButtons(wxYES | wxNO | wxCANCEL);
    // 26 is wxYES (2) + wxNO (8) + wxCANCEL (16). The new buttons replace the default wxOK, while
    // centring is added again.
    EXPECT_EQ(confirm.GetStyle(), unsigned(26 | wxCENTRE));

    AskMsgRequest i(AskMsgRequest::EnterInteger, "c", "m");
    ASSERT_EQ(i.GetInputCount(), 1);
    EXPECT_TRUE(i.GetInput(0).integer);
    // Without explicit limits, a field accepts the full range of its type.
    EXPECT_EQ(i.GetInput(0).min, (double)INT_MIN);
    EXPECT_EQ(i.GetInput(0).max, (double)INT_MAX);
    AskMsgRequest r(AskMsgRequest::EnterReal, "c", "m");
    ASSERT_EQ(r.GetInputCount(), 1);
    EXPECT_FALSE(r.GetInput(0).integer);
    EXPECT_EQ(r.GetInput(0).min, -DBL_MAX);
    EXPECT_EQ(r.GetInput(0).max, DBL_MAX);

    AskMsgRequest multi(AskMsgRequest::MultipleValues, "c", "m");
    // AddInput returns the index of the new field, and -1 once all ten are taken. Even indexes are
    // integer fields here, which is why field 3 can show 2.5 and field 2 shows "7".
    for (int k = 0; k < AskMsgRequest::MaxInputs; k++)
        EXPECT_EQ(multi.AddInput(wxString::Format("v%d", k), k % 2 == 0), k);
    EXPECT_EQ(multi.AddInput("eleventh", false), -1);
    EXPECT_EQ(multi.GetInputCount(), 10);
    multi.SetInputMin(-5, 3);
    multi.SetInputMax(5, 3);
    multi.SetInputValue(2.5, 3);
    multi.SetInputValue(1, 42); // no such input: ignored
    EXPECT_EQ(multi.GetInput(3).min, -5);
    EXPECT_EQ(multi.GetInput(3).max, 5);
    EXPECT_EQ(multi.FormatInputValue(3), "2.5");
    multi.SetInputValue(7, 2);
    EXPECT_EQ(multi.FormatInputValue(2), "7");
}

// The integer field shows its start value only when OK takes that value
// back unchanged; any other start value leaves the field empty.
TEST_F(AskMsgRequestTest, TheIntegerFieldShowsOnlyAValueItTakesBackUnchanged)
{
    // The limits of int are tried from both sides: 2147483647 is shown, 2147483648 is one too
    // many. Fractions, nan and infinity have no integer text either.
    struct Case {
        double start;
        const char* shown;
    } cases[] = {
        {7, "7"},
        {-12, "-12"},
        {0, "0"},
        {2147483647.0, "2147483647"},
        {-2147483648.0, "-2147483648"},
        {2.7, ""},
        {-0.5, ""},
        {3e9, ""},
        {2147483648.0, ""},
        {-1e12, ""},
        {std::nan(""), ""},
        {HUGE_VAL, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        AskMsgRequest p(AskMsgRequest::EnterInteger, "c", "Count?");
        p.SetInputValue(c.start, 0);
        const wxString shown = p.FormatInputValue(0);
        EXPECT_EQ(shown, c.shown);
        // An empty field has no text to type back, so the round trip ends here.
        if (shown.empty())
            continue;
        FakeOperator::typed = {shown};
        FakeOperator::id = wxID_OK;
        EXPECT_TRUE(p.ShowModal());
        EXPECT_EQ(p.GetValue(0), c.start);
    }
}

TEST_F(AskMsgRequestTest, ConfirmationAnswers)
{
    // No is an answer and Cancel is none: both give the answer 0, but ShowModal returns true for
    // No and false for Cancel. Callers need both results to tell them apart.
    struct Case {
        int id;
        bool result;
        int answer;
    } cases[] = {{wxID_OK, true, 1}, {wxID_YES, true, 1}, {wxID_NO, true, 0}, {wxID_CANCEL, false, 0}};
    for (const Case& c : cases) {
        AskMsgRequest p(AskMsgRequest::Confirm, "M0", "Continue?");
        FakeOperator::id = c.id;
        EXPECT_EQ(p.ShowModal(), c.result) << c.id;
        EXPECT_EQ(p.GetAnswer(), c.answer);
        EXPECT_EQ(p.GetValue(-1), c.answer);
    }
    EXPECT_EQ(FakeOperator::shown, 4);
}

TEST_F(AskMsgRequestTest, NumbersAreReadBackOnlyWhenAccepted)
{
    AskMsgRequest p(AskMsgRequest::EnterReal, "c", "Depth?");
    p.SetInputValue(1.25, 0);
    EXPECT_EQ(p.FormatInputValue(0), "1.25");
    // The same text is typed in all three rounds, so only the button decides whether 3.5 replaces
    // the start value 1.25.
    FakeOperator::typed = {"3.5"};
    FakeOperator::id = wxID_NO;
    EXPECT_TRUE(p.ShowModal());
    EXPECT_EQ(p.GetValue(0), 1.25); // No: nothing read
    FakeOperator::id = wxID_CANCEL;
    EXPECT_FALSE(p.ShowModal());
    EXPECT_EQ(p.GetValue(0), 1.25);
    FakeOperator::id = wxID_OK;
    EXPECT_TRUE(p.ShowModal());
    EXPECT_EQ(p.GetValue(0), 3.5);

    AskMsgRequest n(AskMsgRequest::EnterInteger, "c", "Count?");
    FakeOperator::typed = {"abc"}; // not a number reads as 0
    // The start value 9 shows that the unreadable text really sets 0 and does not leave the old
    // value.
    n.SetInputValue(9, 0);
    EXPECT_TRUE(n.ShowModal());
    EXPECT_EQ(n.GetValue(0), 0.0);
}

TEST_F(AskMsgRequestTest, SeveralValuesWithYesNoAnswer)
{
    AskMsgRequest p(AskMsgRequest::MultipleValues, "Setup", "Enter the sizes");
    p.AddInput("Width", false);
    p.AddInput("Count", true);
    p.SetText("in mm");
    EXPECT_EQ(p.DisplayNote(), "in mm");
    EXPECT_EQ(p.DisplayLabel(0), "Width");
    FakeOperator::typed = {"12.5", "4"};
    FakeOperator::id = wxID_YES;
    EXPECT_TRUE(p.ShowModal());
    EXPECT_EQ(p.GetValue(0), 12.5);
    EXPECT_EQ(p.GetValue(1), 4);
    EXPECT_EQ(p.GetValue(-1), 1);
    EXPECT_EQ(p.GetValue(2), 1); // outside the inputs: the answer
    FakeOperator::id = wxID_NO;
    EXPECT_TRUE(p.ShowModal());
    EXPECT_EQ(p.GetValue(-1), 0);
    // Yes first brings the answer back to 1. Without this round, the 0 after Cancel could be a
    // leftover of the No before it.
    FakeOperator::id = wxID_YES;
    p.ShowModal();
    FakeOperator::id = wxID_CANCEL;
    EXPECT_FALSE(p.ShowModal());
    EXPECT_EQ(p.GetValue(-1), 0);
}

TEST_F(AskMsgRequestTest, WithoutPresenterThePromptCountsAsCancelled)
{
    // Takes out the presenter that SetUp has installed.
    SetAskMsgPresenter(nullptr);
    AskMsgRequest p(AskMsgRequest::Confirm, "c", "m");
    EXPECT_FALSE(p.ShowModal());
    EXPECT_EQ(p.GetAnswer(), 0);
}

TEST_F(AskMsgRequestTest, PictureIsFoundRelativeToTheIconFolder)
{
    qvtest::TempDir dir;
    const wxString icons = wxString::FromUTF8((dir / "icons").string());
    std::filesystem::create_directories(dir / "icons" / "sub");
    qvtest::WriteFile(dir / "icons" / "sub" / "tool.png", "png");
    // The icon folder is a process-wide setting, so it is remembered here and put back at the end.
    const wxString oldIcons = Paths::GetIconDir();
    Paths::SetIconDir(icons);

    AskMsgRequest p(AskMsgRequest::MultipleValues, "c", "m");
    p.SetImage("sub/tool.png");
    EXPECT_EQ(p.GetImage(), wxString::FromUTF8((dir / "icons" / "sub" / "tool.png").string()));
    // A missing file clears the picture set before instead of keeping it. The full path in the
    // next step is accepted as well as a relative one.
    p.SetImage("sub/missing.png");
    EXPECT_TRUE(p.GetImage().empty());
    p.SetImage(wxString::FromUTF8((dir / "icons" / "sub" / "tool.png").string()));
    EXPECT_FALSE(p.GetImage().empty());
    p.SetImage("");
    EXPECT_TRUE(p.GetImage().empty());
    Paths::SetIconDir(oldIcons);
}

TEST_F(AskMsgRequestTest, PendingPromptIsOneProcessWidePointer)
{
    ASSERT_EQ(pendingPrompt.load(), nullptr);
    auto* p = new AskMsgRequest(AskMsgRequest::Confirm, "c", "m");
    pendingPrompt.store(p);
    // exchange takes the pointer and clears it in a single step, so of several threads only one
    // can receive the prompt. Whoever takes it owns it and must delete it.
    AskMsgRequest* taken = pendingPrompt.exchange(nullptr);
    EXPECT_EQ(taken, p);
    delete taken;
    EXPECT_EQ(pendingPrompt.load(), nullptr);
}
