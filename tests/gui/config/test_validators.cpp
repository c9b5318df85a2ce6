#include <gtest/gtest.h>

#include <string>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>

#include "gui/widgets/mytextctrl.h"
#include "gui/widgets/validators.h"
#include "config/formatting.h"
#include "tests/config/locale_helper.h"

namespace {

class ValidatorTest : public ::testing::Test {
protected:
    wxDialog* dlg = nullptr;
    myTextCtrl* field = nullptr;

    void SetUp() override
    {
        dlg = new wxDialog(nullptr, wxID_ANY, "fields");
        field = new myTextCtrl(dlg, wxID_ANY);
    }
    void TearDown() override { dlg->Destroy(); }

    // One key press as the toolkit delivers it to the field's validator;
    // an accepted character is then inserted like the control would.
    bool Type(wxChar ch)
    {
        wxKeyEvent ev(wxEVT_CHAR);
        ev.m_uniChar = ch;
        ev.m_keyCode = ch;
        ev.SetEventObject(field);
        ev.SetId(field->GetId());
        field->GetValidator()->ProcessEventLocally(ev);
        const bool accepted = ev.GetSkipped();
        if (accepted)
            field->WriteText(wxString(ch));
        return accepted;
    }
    std::string TypeAll(const char* keys)
    {
        std::string result;
        for (const char* k = keys; *k; ++k)
            result += Type(static_cast<wxChar>(*k)) ? '+' : '-';
        return result;
    }
    // Focus loss, through the window's own event routing.
    void Leave()
    {
        wxFocusEvent ev(wxEVT_KILL_FOCUS, field->GetId());
        ev.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(ev);
    }
    void SetText(const wxString& t)
    {
        field->ChangeValue(t);
        field->SetInsertionPointEnd();
    }
};

TEST_F(ValidatorTest, IntTypingAndClampOnLeave)
{
    int target = 0;
    SetIntValidator(field, 100, 500, &target);
    EXPECT_EQ(TypeAll("150"), "+++"); // 1 and 15 lie between 0 and the range
    SetText("50");
    EXPECT_EQ(TypeAll("6"), "-"); // 506 is beyond the range
    EXPECT_EQ(TypeAll("-x."), "---");
    SetText("15");
    Leave();
    EXPECT_EQ(field->GetValue(), "100");
    SetText("");
    Leave();
    EXPECT_EQ(field->GetValue(), "100"); // empty counts as 0
}

TEST_F(ValidatorTest, NegativeIntRange)
{
    int target = 0;
    SetIntValidator(field, -500, -100, &target);
    EXPECT_EQ(TypeAll("-1"), "++");
    EXPECT_EQ(TypeAll("-"), "-"); // not at the start
    field->SetInsertionPoint(0);
    EXPECT_EQ(TypeAll("-"), "-"); // the text has one already
    Leave();
    EXPECT_EQ(field->GetValue(), "-100");
}

TEST_F(ValidatorTest, FloatTyping)
{
    double target = 0;
    SetFloatValidator(field, 0, 10, &target);
    EXPECT_EQ(TypeAll("-"), "-");
    EXPECT_EQ(TypeAll("2.5"), "+++");
    EXPECT_EQ(TypeAll("."), "-"); // a second separator
    EXPECT_EQ(TypeAll("9"), "+");  // 2.59
    ASSERT_TRUE(dlg->TransferDataFromWindow());
    EXPECT_DOUBLE_EQ(target, 2.59);
    SetText("");
    EXPECT_EQ(TypeAll(".5"), "++");
    SetText("");
    Leave();
    EXPECT_EQ(field->GetValue(), "0.0");

    FloatValidator* v = wxDynamicCast(field->GetValidator(), FloatValidator);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(dynamic_cast<IntValidator*>(field->GetValidator()), nullptr); // not an int validator
    v->SetMin(5);
    SetText("");
    Leave();
    EXPECT_EQ(field->GetValue(), "5.0");
    v->SetMin(-1000);
    SetText("");
    EXPECT_EQ(TypeAll("-.5"), "+++");
    SetText("-5");
    field->SetInsertionPoint(0);
    EXPECT_EQ(TypeAll("."), "-"); // not in front of the minus sign
}

TEST_F(ValidatorTest, EitherSeparatorUnderACommaLocale)
{
    auto loc = qvtest::MakeCommaLocale();
    if (!loc)
        GTEST_SKIP() << "no locale with a comma separator on this machine";
    double target = 0;
    SetFloatValidator(field, 0, 10, &target);
    EXPECT_EQ(TypeAll("2,5."), "+++-");
    ASSERT_TRUE(dlg->TransferDataFromWindow());
    EXPECT_DOUBLE_EQ(target, 2.5);
    Leave();
    EXPECT_EQ(field->GetValue(), "2.5"); // written with the point always
    SetText("");
    EXPECT_EQ(TypeAll("1.2"), "+++");
    ASSERT_TRUE(dlg->TransferDataFromWindow());
    EXPECT_DOUBLE_EQ(target, 1.2);
}

TEST_F(ValidatorTest, SelectionIsReplacedByTheKey)
{
    int target = 0;
    SetIntValidator(field, 0, 50, &target);
    SetText("123"); // beyond the range, typed in by a paste
    field->SetSelection(0, 3);
    wxKeyEvent ev(wxEVT_CHAR);
    ev.m_uniChar = '4';
    ev.SetEventObject(field);
    field->GetValidator()->ProcessEventLocally(ev);
    EXPECT_TRUE(ev.GetSkipped()); // judged as "4", not "1234"
    field->SetSelection(1, 3); // "1" is left; the key goes behind it: 19
    ev.Skip(false);
    ev.m_uniChar = '9';
    field->GetValidator()->ProcessEventLocally(ev);
    EXPECT_TRUE(ev.GetSkipped());
    field->SetInsertionPointEnd(); // no selection: 1239 is beyond the range
    ev.Skip(false);
    field->GetValidator()->ProcessEventLocally(ev);
    EXPECT_FALSE(ev.GetSkipped());
}

TEST_F(ValidatorTest, HexDigitsAndCase)
{
    int target = 10;
    SetHexValidator(field, 0, 255, &target);
    ASSERT_TRUE(dlg->TransferDataToWindow());
    EXPECT_EQ(field->GetValue(), "0A");
    SetText("");
    EXPECT_EQ(TypeAll("aF"), "-+");
    SetText("");
    EXPECT_EQ(TypeAll("FFF"), "++-");
    SetHexValidator(field, 0, 4095, &target);
    ASSERT_TRUE(dlg->TransferDataToWindow());
    EXPECT_EQ(field->GetValue(), "000A");
    HexValidator* v = wxDynamicCast(field->GetValidator(), HexValidator);
    ASSERT_NE(v, nullptr);
    v->SetMax(70000);
    EXPECT_EQ(v->GetDigits(), 8);
    v->SetMax(-1);
    EXPECT_EQ(v->GetDigits(), 2);
    SetText("7f");
    target = 0;
    SetHexValidator(field, 0, 255, &target);
    ASSERT_TRUE(dlg->TransferDataFromWindow());
    EXPECT_EQ(target, 127);
}

TEST_F(ValidatorTest, ValueBeyondTheDisplayLimit)
{
    double target = 1;
    SetFloatValidator(field, 0, 1e12, &target);
    SetText("5000000000");
    Leave();
    EXPECT_EQ(field->GetValue(), "OVFL");
    EXPECT_FALSE(dlg->TransferDataFromWindow());
    EXPECT_EQ(target, 1.0);
}

// A value between 0 and the minimum is still in the field when the dialog
// transfers its data (Enter on the default button): it is clamped, and the
// variable never receives a value below the minimum.
TEST_F(ValidatorTest, TransferNeverStoresBelowMinimum)
{
    int i = 0;
    SetIntValidator(field, 100, 500, &i);
    SetText("15");
    ASSERT_TRUE(dlg->TransferDataFromWindow());
    EXPECT_EQ(i, 100);
    EXPECT_EQ(field->GetValue(), "100");

    SetIntValidator(field, -500, -100, &i);
    SetText("-1");
    ASSERT_TRUE(dlg->TransferDataFromWindow());
    EXPECT_EQ(i, -100);

    double d = 0;
    SetFloatValidator(field, 5, 10, &d);
    SetText("2");
    ASSERT_TRUE(dlg->TransferDataFromWindow());
    EXPECT_EQ(d, 5.0);

    int h = 0;
    SetHexValidator(field, 0x10, 0xFF, &h);
    SetText("0A");
    ASSERT_TRUE(dlg->TransferDataFromWindow());
    EXPECT_EQ(h, 0x10);
    EXPECT_EQ(field->GetValue(), "10");
}

// A field without a target that the dialog reads itself after OK: what the
// operator typed is pulled into the range when Return presses OK with the
// focus still in the field; a value the dialog put there is left alone.
TEST_F(ValidatorTest, TransferWithoutTargetClampsOnlyWhatWasTyped)
{
    struct C {
        const char* text;
        bool typed;
        const char* after;
    } cases[] = {{"0", true, "1.0"}, {"20000", true, "10000.0"}, {"250", true, "250"},
                 {"0", false, "0"},  {"-1", false, "-1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SetFloatValidator(field, 1, 10000, nullptr);
        SetText(c.text);
        if (c.typed)
            field->MarkDirty();
        else
            field->DiscardEdits(); // as shown when the dialog filled it
        ASSERT_TRUE(dlg->TransferDataFromWindow());
        EXPECT_EQ(field->GetValue(), c.after);
    }
}

TEST_F(ValidatorTest, BadTextFailsTheTransfer)
{
    struct C { const char* text; } cases[] = {{"600"}, {"abc"}, {""}, {"1 "}, {"-5"}};
    for (const auto& c : cases) {
        int i = 222;
        SetIntValidator(field, 100, 500, &i);
        SetText(c.text);
        EXPECT_FALSE(dlg->TransferDataFromWindow()) << c.text;
        EXPECT_EQ(i, 222) << c.text;
    }
    // Without a target every transfer succeeds.
    SetIntValidator(field, 100, 500, nullptr);
    SetText("abc");
    EXPECT_TRUE(dlg->TransferDataFromWindow());
}

TEST_F(ValidatorTest, NotATextControl)
{
    wxButton* b = new wxButton(dlg, wxID_ANY, "x");
    int i = 3;
    SetIntValidator(b, 0, 10, &i);
    EXPECT_FALSE(b->GetValidator()->TransferFromWindow());
    EXPECT_FALSE(b->GetValidator()->TransferToWindow());
    SetIntValidator(b, 0, 10, nullptr);
    EXPECT_TRUE(b->GetValidator()->TransferFromWindow());
    b->Destroy();
}

TEST_F(ValidatorTest, TransferToWindowFormats)
{
    double d = 2.5;
    SetFloatValidator(field, 0, 10, &d);
    ASSERT_TRUE(dlg->TransferDataToWindow());
    EXPECT_EQ(field->GetValue(), "2.5");
    int i = -42;
    SetIntValidator(field, -100, 100, &i);
    ASSERT_TRUE(dlg->TransferDataToWindow());
    EXPECT_EQ(field->GetValue(), "-42");
}

TEST_F(ValidatorTest, LeaveKeepsTheModifiedMark)
{
    int i = 0;
    SetIntValidator(field, 100, 500, &i);
    field->ChangeValue("7");
    field->MarkDirty();
    Leave();
    EXPECT_EQ(field->GetValue(), "100");
    EXPECT_TRUE(field->IsModified());
    field->ChangeValue("7");
    field->DiscardEdits();
    Leave();
    EXPECT_FALSE(field->IsModified());
}

// A number pulled into the range reaches whoever listens to the field's
// text: a record kept by the text handler holds the clamped value.
TEST_F(ValidatorTest, ClampOnLeaveRaisesTheTextEvent)
{
    SetFloatValidator(field, 1, 6000, nullptr);
    double record = -1;
    int events = 0;
    field->Bind(wxEVT_TEXT, [&](wxCommandEvent&) {
        ++events;
        record = ParseDouble(field->GetValue());
    });
    SetText("0");
    EXPECT_EQ(FloatFieldValue(field), 1.0); // read through the range before the focus leaves
    Leave();
    EXPECT_EQ(field->GetValue(), "1.0");
    EXPECT_EQ(events, 1);
    EXPECT_EQ(record, 1.0);
    SetText("250");
    Leave(); // in range: only the text form, no event
    EXPECT_EQ(events, 1);
    SetText("9e9");
    EXPECT_EQ(FloatFieldValue(field), 6000.0);
    // A pasted word that is no finite number reads as a text: 0, then the range.
    for (const char* word : {"nan", "inf", "-inf"}) {
        field->ChangeValue(word);
        EXPECT_EQ(FloatFieldValue(field), 1.0) << word;
    }

    myTextCtrl* count = new myTextCtrl(dlg, wxID_ANY);
    SetIntValidator(count, 1, 999, nullptr);
    count->ChangeValue("0");
    EXPECT_EQ(IntFieldValue(count), 1);
    count->ChangeValue("abc");
    EXPECT_EQ(IntFieldValue(count), 1);
    myTextCtrl* plain = new myTextCtrl(dlg, wxID_ANY, "-3.5");
    EXPECT_EQ(FloatFieldValue(plain), -3.5);
}

// "nan" pasted into a field (the keystroke filter never sees a paste) is no
// number: it counts as 0 and is pulled into the range like any other text,
// so a dialog that reads the field never receives NaN (a NaN limit makes
// every comparison with it false: an area test that always says "outside").
TEST_F(ValidatorTest, PastedNanCountsAsZero)
{
    // "nan" and "inf" pass no key filter but can be pasted: they read as 0,
    // held in the range, at focus loss, at OK and when the field is read.
    const struct {
        double min, max;
        const char* text;
        const char* after;
        double read;
    } cases[] = {{1, 10, "nan", "1.0", 1.0},
                 {-9999.999, 9999.999, "NAN", "0.0", 0.0},
                 {-5, -1, "-nan", "-1.0", -1.0},
                 {0, 10, "nan", "0.0", 0.0},
                 {1, 400, "NaN", "1.0", 1.0},
                 {-0.01, 0.01, "nan", "0.0", 0.0},
                 {1, 10, "inf", "1.0", 1.0},
                 {-5, 5, "-inf", "0.0", 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SetFloatValidator(field, c.min, c.max, nullptr);
        SetText(c.text);
        EXPECT_EQ(FloatFieldValue(field), c.read);
        Leave();
        EXPECT_EQ(field->GetValue(), c.after);
        // Return on the default button with the focus still in the field.
        SetText(c.text);
        field->MarkDirty();
        ASSERT_TRUE(dlg->TransferDataFromWindow());
        EXPECT_EQ(field->GetValue(), c.after);
    }
    // With a variable the transfer refuses it and the variable keeps its value.
    double target = 3;
    SetFloatValidator(field, 1, 10, &target);
    SetText("nan");
    EXPECT_FALSE(dlg->TransferDataFromWindow());
    EXPECT_EQ(target, 3.0);
}

TEST_F(ValidatorTest, RightButtonIsSwallowed)
{
    wxMouseEvent ev(wxEVT_RIGHT_DOWN);
    ev.SetId(field->GetId());
    ev.SetEventObject(field);
    EXPECT_TRUE(field->GetEventHandler()->ProcessEvent(ev)); // handled, not passed on
    EXPECT_FALSE(ev.GetSkipped());
}

} // namespace
