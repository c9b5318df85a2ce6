// The coordinate entry dialog: Enter, refused texts, the check box.
#include "config/messages.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/panels/coorddialog.h"
#include "tests/common/screenshot.h"
#include "tests/gui/machine/guitest.h"

#include <gtest/gtest.h>
#include <wx/checkbox.h>

namespace {

// Counts the message boxes raised. The loop below zeroes it for each text, so a 1 afterwards means
// that this text alone raised exactly one box.
int g_boxes = 0;
// Takes the place of the real message box and answers wxOK at once, so a refused text cannot block
// the test inside a second modal window.
int CountBox(const wxString&, const wxString&, long)
{
    ++g_boxes;
    return wxOK;
}

CoordDialog* Running()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<CoordDialog*>(w); d && d->IsModal())
            return d;
    return nullptr;
}

// Sets the text with ChangeValue, which sends no text event, and calls the Enter handler directly.
// A failed ASSERT_NE leaves only this function, not the test that called it.
void Enter(const wxString& text)
{
    CoordDialog* d = Running();
    ASSERT_NE(d, nullptr);
    d->TextCtrl1->ChangeValue(text);
    wxCommandEvent ev(wxEVT_TEXT_ENTER, CoordDialog::ID_TEXTCTRL1);
    d->OnTextEnter(ev);
}

} // namespace

TEST(CoordDialogTest, OnlyANumberEndsWithOk)
{
    MessageBoxHandler old = SetMessageBoxHandler(&CountBox);
    struct Case {
        const char* text;
        bool accepted;
        double value;
    } cases[] = {{"12.5", true, 12.5}, {"-3", true, -3.0}, {" 7 ", true, 7.0}, {"", false, 0}, {"abc", false, 0},
                 {"1.2.3", false, 0},
                 // pasted past the keystroke filter: no coordinate either
                 {"nan", false, 0}, {"inf", false, 0}, {"-infinity", false, 0}, {"1e300", false, 0},
                 {"-1000000000", false, 0}, {"999999999.999", true, 999999999.999}};
    for (const Case& c : cases) {
        g_boxes = 0;
        CoordDialog dlg(nullptr);
        EXPECT_FALSE(dlg.IsRelative());
        // The script has to exist before ShowModal blocks, because both steps look for a dialog
        // that is already modal.
        gtest_machine::ModalScript script({[&] { Enter(c.text); },
                                           [&] {
                                               // still open after a refused text
                                               if (CoordDialog* d = Running())
                                                   d->EndModal(wxID_CANCEL);
                                           }});
        const int rc = dlg.ShowModal();
        // For "abc" the dialog stays open with one box counted, and the second step closes it with
        // wxID_CANCEL. For "12.5" Enter itself has to end the dialog with wxID_OK.
        EXPECT_EQ(rc == wxID_OK, c.accepted) << c.text;
        EXPECT_EQ(g_boxes, c.accepted ? 0 : 1) << c.text;
        double v = -1;
        if (c.accepted) {
            EXPECT_TRUE(dlg.GetValue(&v));
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
    // The handler is shared by the whole process, so the old one is put back for the tests that
    // follow.
    SetMessageBoxHandler(old);
}

TEST(CoordDialogTest, Looks)
{
    CoordDialog* d = new CoordDialog(nullptr);
    d->TextCtrl1->ChangeValue("125.000");
    d->CheckBox1->SetValue(true);
    EXPECT_TRUE(d->IsRelative());
    d->Show();
    qvtest::SaveScreenshot(d, "panels_coorddialog");
    d->Destroy();
}
