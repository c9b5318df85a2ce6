// The operation dialogs under the X server, driven through their handlers:
// run-from, progress, MDI, work offsets, rotation, maintenance warning and
// the G-code editor.  Each saves a screenshot for review.
#include "gui/widgets/richtextdisplay.h"
#include "gui/widgets/dontanoymsgbox.h"
#include "gui/operation/gcodeeditor.h"
#include "gui/widgets/kwxangularmeter.h"
#include "gui/operation/maintenancedialog.h"
#include "gui/operation/mdidialog.h"
#include "gui/operation/offsetdialog.h"
#include "gui/operation/prgexecstate.h"
#include "gui/operation/progressdialog.h"
#include "gui/operation/rotatedialog.h"
#include "gui/operation/runfromdialog.h"

#include "config/configfiles.h"
#include "config/formatting.h"
#include "config/parafile.h"
#include "gui/widgets/mytextctrl.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/backend.h"
#include "config/transformation.h"
#include "motion/machinestate.h"
#include "gui/state/guiparameters.h"
#include "tests/common/machineenv.h"
#include "tests/gui/machine/guitest.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/sim/simenv.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/stc/stc.h>
#include <wx/sizer.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;

namespace {


// Each test starts from a freshly reset machine with the real state current, G54 active and F at
// 0, and afterwards the current state is cleared and the machine reset again. Tests change the
// global parameters directly and lean on this reset, so anything they touch outside the machine
// needs its own reset, such as RotateDialog::ResetShared.
class OperationDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        simtest::ResetMachine();
        GetGeneralParams().DefaultFeed = 1000;
        GetMachineParams().RunFromRapid = false;
        // The dialogs take their offset, feed and position from the current state, so it has to be
        // set before a test constructs one. A test for demo mode replaces it with SimState()
        // first.
        SetCurrentState(&RealState());
        RealState().SetCurrOffsetFromFile(1);
        // With F at 0 the run-from dialog falls back to the default feed; a test that wants F
        // itself in the field sets it before building the dialog.
        RealState().SetAxisVar('F', 0);
    }
    void TearDown() override
    {
        SetCurrentState(nullptr);
        simtest::ResetMachine();
    }
};

// --- run from -------------------------------------------------------------------------

// A dialog whose modal runs are answered by the test, one answer a run
// (none left: Cancel), with its error messages collected and, when asked,
// a screenshot of the first run.
template <class Dialog>
class Answered : public Dialog {
public:
    // The constructor passes its arguments on unchanged, so one wrapper serves dialogs with
    // different constructors: RunFromDialog takes the parent, GCodeEditor a parent and a flag.
    template <class... Args>
    explicit Answered(Args&&... args) : Dialog(std::forward<Args>(args)...)
    {
    }
    // An answer acts as the operator for one modal run: it gets the dialog, may type into fields
    // or press choices, and returns the button id that ends the run. Answers are used in the order
    // they were pushed.
    std::deque<std::function<int(Answered&)>> answers;
    std::vector<wxString> errors;
    std::string screenshot;

protected:
    int RunModal() override
    {
        // Clearing the name after the first picture keeps later runs of the same dialog from
        // overwriting it.
        if (!screenshot.empty()) {
            qvtest::SaveScreenshot(this, screenshot);
            screenshot.clear();
        }
        // A dialog that refuses its input and runs again therefore ends by Cancel once the queue
        // is empty, instead of looping or waiting for a user.
        if (answers.empty())
            return wxID_CANCEL;
        // The answer is copied before it is popped, because pop_front destroys the queued
        // function; a reference to the front element would dangle when it is called.
        auto a = answers.front();
        answers.pop_front();
        return a(*this);
    }
    // Messages are collected instead of shown, since a real message box would block the test.
    // Tests check the number of entries to see whether an input was refused.
    void ShowError(const wxString& m, const wxString&) override { errors.push_back(m); }
};

struct TestRunFrom : Answered<RunFromDialog> {
    TestRunFrom() : Answered<RunFromDialog>(nullptr) {}
};

// SetValue on a wxWidgets radio button sends no event, so the matching handler is called by hand,
// after the value is set as it would be for a real click. Choice 0 leads to Retract, 1 to
// Immediate and 2 to SetBack; for 2 just the button is set.
void Choose(RunFromDialog& d, int i)
{
    d.GetChoice(i)->SetValue(true);
    wxCommandEvent e(wxEVT_RADIOBUTTON, d.GetChoice(i)->GetId());
    if (i == 0)
        d.OnRetractSelected(e);
    else if (i == 1)
        d.OnImmediateSelected(e);
}

} // namespace

TEST_F(OperationDialogTest, RunFromShowsTheWarningsTheFlagsAskFor)
{
    // In these cases bit 0x08 goes with the moved warning and bit 0x10 with the cursor warning.
    // The first picture follows 0x08, and the second appears only where 0x08 is missing: 0x1C has
    // both bits and shows both warnings, but just picture 0.
    struct Case {
        int flags;
        bool moved, picture0, picture1, cursor;
    } cases[] = {{0x0C, true, true, false, false}, {0x14, false, false, true, true}, {0x1C, true, true, false, true}};
    for (const Case& c : cases) {
        TestRunFrom d;
        d.screenshot = wxString::Format("runfrom_%02x", c.flags).ToStdString();
        // No answer is queued, so the run takes its screenshot and ends by Cancel. The visibility
        // checks after it see the warnings as ShowForState left them.
        EXPECT_EQ(d.ShowForState(c.flags), RunFromDialog::Cancelled);
        EXPECT_EQ(d.GetMovedWarning()->IsShown(), c.moved) << c.flags;
        EXPECT_EQ(d.GetPicture(0)->IsShown(), c.picture0) << c.flags;
        EXPECT_EQ(d.GetPicture(1)->IsShown(), c.picture1) << c.flags;
        EXPECT_EQ(d.GetCursorWarning()->IsShown(), c.cursor) << c.flags;
        d.Destroy();
    }
}

// The dialog shows the configured safe level, also where the approach has
// to bring it into the Z travel above the active work offset, and OK keeps
// it unless the operator typed a new one; the approach uses the height in
// the travel.
TEST_F(OperationDialogTest, RunFromShowsAndKeepsTheConfiguredSafeLevelWhereTheApproachClampsIt)
{
    // This is a reference to the global parameters, so changes reach the dialog at once. The old Z
    // limit is kept in zMax because the last part of the test needs the full travel again.
    MachineParams& mp = GetMachineParams();
    const double zMax = mp.Axis[2].MaxPosition;
    mp.SafeZLevel = 15;
    // The top of the Z travel 5 mm above the active work zero.
    mp.Axis[2].MaxPosition = GetCurrentState()->GetActiveTransformation()->GetTotalOffset()[2] + 5;
    // Reading the value from the parameter file each time shows what was really written, not what
    // is in memory. The start value -1 matches none of the expected levels, so a failed read
    // cannot pass as a stored one.
    auto stored = [] {
        ParaFile f(ParaFile::FindReplace);
        double z = -1;
        EXPECT_TRUE(f.Open(ParameterTableFile.GetName()));
        EXPECT_TRUE(f.ReadDouble("SafeZLevel", &z));
        return z;
    };
    {
        TestRunFrom d;
        EXPECT_EQ(d.GetSafeZField()->GetValue(), "15.0");
        // The configured 15 lies above the top of travel, which is 5 in workpiece coordinates, so
        // GetSafeZ gives 5 while the field shows 15.
        EXPECT_DOUBLE_EQ(GetCurrentState()->GetSafeZ(), 5); // what the approach uses
        // OK with the field untouched is the critical case: if the dialog wrote back the height
        // used for the approach, both the parameter and the file would turn from 15 into 5.
        d.answers.push_back([](auto&) { return wxID_OK; });
        EXPECT_EQ(d.ShowForState(0x14), RunFromDialog::Retract);
        EXPECT_EQ(mp.SafeZLevel, 15);
        EXPECT_EQ(stored(), 15);
        d.Destroy();
    }
    {
        // A level the operator types is stored.
        TestRunFrom d;
        // The typed 4 is below the limit of 5 and differs from the configured 15, so finding 4 in
        // memory and in the file shows that the typed text itself was taken.
        d.answers.push_back([](auto& t) {
            t.GetSafeZField()->ChangeValue("4.0");
            return wxID_OK;
        });
        EXPECT_EQ(d.ShowForState(0x14), RunFromDialog::Retract);
        EXPECT_EQ(mp.SafeZLevel, 4);
        EXPECT_EQ(stored(), 4);
        d.Destroy();
    }
    mp.Axis[2].MaxPosition = zMax;
    mp.SafeZLevel = 15;
    TestRunFrom d;
    EXPECT_EQ(d.GetSafeZField()->GetValue(), "15.0");
    d.Destroy();
}

// Values typed before Cancel must reach neither the parameters nor the state. After OK the safe
// level goes to memory and to the parameter file, and the feed to the state's F.
TEST_F(OperationDialogTest, RunFromStoresItsValuesOnlyOnOk)
{
    GetGeneralParams().DefaultFeed = 900;
    GetMachineParams().SafeZLevel = 50;
    GetMachineParams().RunFromRapid = true;
    {
        TestRunFrom d;
        EXPECT_EQ(d.GetFeedField()->GetValue(), "900.0"); // F is 0: the default feed
        EXPECT_EQ(d.GetSafeZField()->GetValue(), "50.0");
        EXPECT_TRUE(d.GetRapidBox()->GetValue());
        EXPECT_TRUE(d.GetChoice(0)->GetValue());
        d.answers.push_back([](auto& t) {
            t.GetSafeZField()->ChangeValue("12.5");
            t.GetFeedField()->ChangeValue("300");
            return wxID_CANCEL;
        });
        EXPECT_EQ(d.ShowForState(0x14), RunFromDialog::Cancelled);
        EXPECT_EQ(GetMachineParams().SafeZLevel, 50);
        EXPECT_EQ(RealState().GetAxisVar('F'), 0);
        d.Destroy();
    }
    // A nonzero F takes precedence over the default feed: the new dialog shows 450, not 900. It
    // must be set before construction, because the field is filled by then.
    RealState().SetAxisVar('F', 450);
    TestRunFrom d;
    EXPECT_EQ(d.GetFeedField()->GetValue(), "450.0");
    d.answers.push_back([](auto& t) {
        t.GetSafeZField()->ChangeValue("12.5");
        t.GetFeedField()->ChangeValue("300");
        Choose(t, 2);
        return wxID_OK;
    });
    EXPECT_EQ(d.ShowForState(0x14), RunFromDialog::SetBack);
    EXPECT_EQ(GetMachineParams().SafeZLevel, 12.5);
    EXPECT_EQ(RealState().GetAxisVar('F'), 300);
    // The file is opened separately because the check on MachineParams alone would also pass if
    // the level had not been written to disk.
    ParaFile f(ParaFile::FindReplace);
    ASSERT_TRUE(f.Open(ParameterTableFile.GetName()));
    double z = 0;
    ASSERT_TRUE(f.ReadDouble("SafeZLevel", &z));
    EXPECT_EQ(z, 12.5);
    d.Destroy();
}

// Choosing the immediate approach clears and disables the rapid box, but the dialog remembers its
// earlier tick and gives it back when the choice returns to retract. Accepting while immediate is
// chosen stores the cleared value, so RunFromRapid goes from true to false.
TEST_F(OperationDialogTest, RunFromTheImmediateChoiceClearsTheRapidBox)
{
    GetMachineParams().RunFromRapid = true;
    TestRunFrom d;
    Choose(d, 1);
    EXPECT_FALSE(d.GetRapidBox()->IsEnabled());
    EXPECT_FALSE(d.GetRapidBox()->GetValue());
    Choose(d, 0); // back: the box as it was
    EXPECT_TRUE(d.GetRapidBox()->IsEnabled());
    EXPECT_TRUE(d.GetRapidBox()->GetValue());
    d.answers.push_back([](auto& t) {
        Choose(t, 1);
        return wxID_OK;
    });
    EXPECT_EQ(d.ShowForState(0x0C), RunFromDialog::Immediate);
    EXPECT_FALSE(GetMachineParams().RunFromRapid);
    EXPECT_FALSE(d.UseRapidAtSafeZ());
    d.Destroy();
}

TEST_F(OperationDialogTest, RunFromNeverApproachesWithFeedZero)
{
    GetGeneralParams().DefaultFeed = 700;
    TestRunFrom d;
    // A typed 0 is not an error while a default feed exists: the dialog accepts OK and stores 700
    // in F.
    d.answers.push_back([](auto& t) {
        t.GetFeedField()->ChangeValue("0");
        return wxID_OK;
    });
    EXPECT_EQ(d.ShowForState(0x14), RunFromDialog::Retract);
    EXPECT_EQ(RealState().GetAxisVar('F'), 700); // the default feed instead
    // Without a default feed an empty field is refused and the dialog stays.
    GetGeneralParams().DefaultFeed = 0;
    d.answers.push_back([](auto& t) {
        t.GetFeedField()->ChangeValue("");
        return wxID_OK;
    });
    // The first answer is refused with one error message, so the dialog runs again and takes this
    // Cancel. F still holds the 700 from the accepted run before.
    d.answers.push_back([](auto&) { return wxID_CANCEL; });
    EXPECT_EQ(d.ShowForState(0x14), RunFromDialog::Cancelled);
    EXPECT_EQ(d.errors.size(), 1u);
    EXPECT_EQ(RealState().GetAxisVar('F'), 700);
    d.Destroy();
}

// --- progress ---------------------------------------------------------------------------

TEST_F(OperationDialogTest, ProgressEstimatesTheRemainingTimeAndLatchesAbort)
{
    wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "main");
    parent->Show();
    // The dialog reads its time from this variable through the lambda, so the test moves the clock
    // forward by hand. One unit is one second, as the labels below show, and nothing depends on
    // how fast the test runs.
    int64_t now = 1000;
    auto* d = new ProgressDialog(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, [&] { return now; });
    d->SetRange(2000);
    d->Show(true);
    EXPECT_FALSE(parent->IsEnabled());
    EXPECT_TRUE(d->Update(1000)); // the same second: nothing new shown
    EXPECT_EQ(d->GetRemainingText()->GetLabel(), "Remaining time: 00:00:00");
    // After 10 s half of the 2000 steps are done, so the same time is left: 10 * (2000 - 1000) /
    // 1000 = 10 s.
    now += 10;
    EXPECT_TRUE(d->Update(1000));
    EXPECT_EQ(d->GetRemainingText()->GetLabel(), "Remaining time: 00:00:10");
    EXPECT_EQ(d->GetGauge()->GetValue(), 1000);
    // Now 20 s have passed since the start and 2000 of 4000 steps are done, which leaves 20 s. If
    // SetRange restarted the clock, the elapsed time would be 10 s and the label would say 10.
    d->SetRange(4000); // the start time stays
    now += 10;
    EXPECT_TRUE(d->Update(2000));
    EXPECT_EQ(d->GetRemainingText()->GetLabel(), "Remaining time: 00:00:20");
    now += 1;
    d->Update(0); // no estimate instead of a division by zero
    EXPECT_EQ(d->GetRemainingText()->GetLabel(), "Remaining time: --:--:--");
    d->SetMessage("Trying to reconnect hardware...");
    d->GetSizer()->Fit(d);
    qvtest::SaveScreenshot(d, "progress");
    // The abort is latched: both later updates return false, so a caller that misses the first
    // answer still learns of it at the next one.
    wxCommandEvent click(wxEVT_BUTTON, d->GetAbortButton()->GetId());
    d->OnAbort(click);
    EXPECT_FALSE(d->Update(3000));
    EXPECT_FALSE(d->Update(3000));
    d->Show(false); // hiding does not give the parent back
    EXPECT_FALSE(parent->IsEnabled());
    // The parent is enabled again by the dialog's destructor, not by hiding it. Plain delete runs
    // the destructor at once; Destroy() on a top-level window is deferred by wxWidgets, and the
    // check on the next line would come too early.
    delete d;
    EXPECT_TRUE(parent->IsEnabled());
    parent->Destroy();
}

// Closing the window by its close box (or Escape) aborts, as "Abort" does:
// a hidden window would leave a disabled main window with nothing to end the run.
TEST_F(OperationDialogTest, ProgressCloseBoxAndEscapeAbortAndKeepTheWindowShown)
{
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "close box");
        wxFrame* parent = new wxFrame(nullptr, wxID_ANY, "main");
        parent->Show();
        auto* d = new ProgressDialog(parent);
        d->SetRange(2000);
        d->Show(true);
        EXPECT_TRUE(d->Update(1000));
        if (escape) {
            // The key event is built by hand and given to the dialog's event handler, so the
            // dialog's own handling of Escape runs without depending on keyboard focus under the X
            // server.
            wxKeyEvent key(wxEVT_CHAR_HOOK);
            key.m_keyCode = WXK_ESCAPE;
            key.SetEventObject(d);
            d->GetEventHandler()->ProcessEvent(key);
        } else {
            // Close() sends the same close event as the close box. The dialog has to turn it into
            // an abort and stay visible, so the checks below are the same for both ways.
            d->Close();
        }
        EXPECT_FALSE(d->Update(1000));
        EXPECT_TRUE(d->IsShown());
        EXPECT_FALSE(parent->IsEnabled());
        delete d;
        EXPECT_TRUE(parent->IsEnabled());
        parent->Destroy();
    }
}

// --- MDI --------------------------------------------------------------------------------

TEST_F(OperationDialogTest, MdiHandsUpperCaseLinesToItsOwnerAndWalksTheHistory)
{
    // An entered line is turned to upper case, handed to the owner's callback and cleared from the
    // input field, and the arrow keys bring earlier lines back. The owner is connected by
    // SetCallbacks, and the dialog has to work before that call too.
    MdiDialog* d = new MdiDialog(nullptr);
    std::vector<wxString> executed;
    int stops = 0;
    wxCommandEvent enter(wxEVT_TEXT_ENTER, d->GetCommandLine()->GetId());
    d->GetCommandLine()->ChangeValue("g0 x10");
    d->OnTextEnter(enter); // no callbacks yet: nothing is called
    d->SetCallbacks([&](const wxString& l) { executed.push_back(l); }, [&] { ++stops; });
    EXPECT_FALSE(d->GetStopButton()->IsEnabled() && executed.size());
    for (const char* line : {"g1 y2 f100", "m3"}) {
        d->GetCommandLine()->ChangeValue(line);
        d->OnTextEnter(enter);
    }
    EXPECT_EQ(executed, (std::vector<wxString>{"G1 Y2 F100", "M3"}));
    EXPECT_TRUE(d->GetCommandLine()->GetValue().empty());
    EXPECT_TRUE(d->GetStopButton()->IsEnabled());
    wxCommandEvent stop(wxEVT_BUTTON, d->GetStopButton()->GetId());
    d->OnStopButton(stop);
    EXPECT_EQ(stops, 1);
    // Up starts at the newest line and goes back, Down comes forward again, and Down past the
    // newest line gives an empty field: M3, G1 Y2 F100, M3, empty.
    EXPECT_TRUE(d->HandleKey(WXK_UP));
    EXPECT_EQ(d->GetCommandLine()->GetValue(), "M3");
    d->HandleKey(WXK_UP);
    EXPECT_EQ(d->GetCommandLine()->GetValue(), "G1 Y2 F100");
    d->HandleKey(WXK_DOWN);
    EXPECT_EQ(d->GetCommandLine()->GetValue(), "M3");
    d->HandleKey(WXK_DOWN);
    EXPECT_EQ(d->GetCommandLine()->GetValue(), "");
    // False means the key was not used, so the caller can leave it to the text field; the arrow
    // keys and Escape return true.
    EXPECT_FALSE(d->HandleKey('A'));
    d->EnableStopButton(false);
    EXPECT_FALSE(d->GetStopButton()->IsEnabled());
    d->Show();
    d->GetCommandLine()->ChangeValue("G0 X10");
    qvtest::SaveScreenshot(d, "mdi");
    // Only the width can change, up to 600 pixels.
    EXPECT_EQ(d->GetMinSize().y, d->GetMaxSize().y);
    EXPECT_EQ(d->GetMaxSize().x, 600);
    // Escape hides the dialog and does not destroy it, so the history can still be read
    // afterwards. Its size of 3 matches the three lines entered, counting the one from before the
    // callbacks were set.
    EXPECT_TRUE(d->HandleKey(WXK_ESCAPE));
    EXPECT_FALSE(d->IsShown());
    EXPECT_EQ(d->GetHistory().Size(), 3u);
    d->Destroy();
}

// --- work offsets -----------------------------------------------------------------------

namespace {

// The offset tests call the handlers and SaveOffsets directly instead of running the dialog
// modally, so replacing the error box is enough to keep them from blocking.
class TestOffsetDialog : public OffsetDialog {
public:
    TestOffsetDialog() : OffsetDialog(nullptr) {}
    std::vector<wxString> errors;

protected:
    void ShowError(const wxString& m, const wxString&) override { errors.push_back(m); }
};

} // namespace

TEST_F(OperationDialogTest, OffsetsMarkTheActiveRowAndSaveTheChosenOne)
{
    // The state counts offsets with G53 as 0 and G54 as 1, while the list rows and WorkOffset
    // start with G54 at 0. G56 is number 3 but row 2, and row 4 below is G58 and becomes number 5.
    RealState().SetCurrOffsetFromFile(3); // G56
    TestOffsetDialog d;
    wxListBox* list = d.GetRowList();
    EXPECT_EQ(list->GetString(2), "G56 *");
    EXPECT_EQ(list->GetSelection(), 2);
    EXPECT_EQ(d.GetField(0)->GetValue(), FormatFixed(simtest::WorkOffset(3)[0], 9, true));
    d.SelectRow(4);
    wxCommandEvent e;
    // OnUse moves the mark within the dialog. The machine state takes the new offset with
    // SaveOffsets, as the test with the failed write shows.
    d.OnUse(e);
    EXPECT_EQ(list->GetString(2), "G56");
    EXPECT_EQ(list->GetString(4), "G58 *");
    d.GetField(1)->ChangeValue("1.50000");
    d.GetCommentField()->ChangeValue("vice");
    d.SelectRow(0);
    d.SelectRow(4); // typing kept, fields formatted again
    EXPECT_EQ(d.GetField(1)->GetValue(), "1.5");
    EXPECT_EQ(d.GetCommentField()->GetValue(), "vice");
    // Text that is no number counts as 0 when the row is left, so coming back shows 0.0 and not
    // the typed letters.
    d.GetField(2)->ChangeValue("abc");
    d.SelectRow(6);
    d.SelectRow(4);
    EXPECT_EQ(d.GetField(2)->GetValue(), "0.0");
    d.Show();
    qvtest::SaveScreenshot(&d, "offsets");
    ASSERT_TRUE(d.SaveOffsets());
    EXPECT_EQ(RealState().GetCurrTransNum(), 5);
    EXPECT_EQ(GetMachineParams().WorkOffset[4][1], 1.5);
    EXPECT_EQ(GetMachineParams().OffsetComment[4], "vice");
    // Index 1 is Y, as in WorkOffset[4][1]. Reading the file separately proves that the value was
    // written to disk as well as to memory.
    ParaFile f(ParaFile::FindReplace);
    ASSERT_TRUE(f.Open(ParameterTableFile.GetName()));
    double y = 0;
    ASSERT_TRUE(f.ReadIndexedDouble("OffsetG58", 1, &y));
    EXPECT_EQ(y, 1.5);
}

TEST_F(OperationDialogTest, OffsetsWithG53NothingIsMarkedAndCurrentOffsetGivesZeros)
{
    // G53 has no row of its own. Nothing is marked or selected, yet the fields show the G54 row,
    // so the edits that follow have a row to go to.
    RealState().SetCurrOffsetFromFile(0);
    TestOffsetDialog d;
    for (unsigned i = 0; i < d.GetRowList()->GetCount(); ++i)
        EXPECT_FALSE(d.GetRowList()->GetString(i).EndsWith("*"));
    EXPECT_EQ(d.GetRowList()->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(d.GetField(0)->GetValue(), FormatFixed(simtest::WorkOffset(1)[0], 9, true));
    wxCommandEvent e;
    // With G53 active the current offset is zero in each axis, so that is what the handler enters.
    // Saving then must not switch an offset on: the number stays 0.
    d.OnCurrentOffset(e);
    EXPECT_EQ(d.GetField(0)->GetValue(), "0.0");
    ASSERT_TRUE(d.SaveOffsets());
    EXPECT_EQ(RealState().GetCurrTransNum(), 0);
}

TEST_F(OperationDialogTest, OffsetsTheParkRowIsClampedAndCannotBeUsed)
{
    GetMachineParams().ParkPos[0] = 10000; // beyond the travel of X (500)
    TestOffsetDialog d;
    d.SelectRow(OffsetTable::ParkRow);
    EXPECT_FALSE(d.GetUseButton()->IsEnabled());
    EXPECT_FALSE(d.GetCommentField()->IsEnabled());
    EXPECT_EQ(d.GetField(0)->GetValue(), "500.0");
    wxCommandEvent e;
    // The handler is called although its button is disabled, to show that it refuses the park row
    // itself. The active row stays 0, which is G54.
    d.OnUse(e);
    EXPECT_EQ(d.GetTable().active, 0);
    // A value typed into the park row is limited on saving: -5000 becomes the lower end of the Y
    // travel. X was already cut to 500 when the row was shown.
    d.GetField(1)->ChangeValue("-5000");
    ASSERT_TRUE(d.SaveOffsets());
    EXPECT_EQ(GetMachineParams().ParkPos[0], 500);
    EXPECT_EQ(GetMachineParams().ParkPos[1], GetMachineParams().Axis[1].MinPosition);
}

TEST_F(OperationDialogTest, OffsetsAnUnusedAxisIsShownDisabledWithoutUnit)
{
    // A 0 marks an unused axis slot, so just X, Y and Z exist here. Field 5 is disabled and has no
    // unit but still shows its stored offset.
    const int names[9] = {1, 2, 3, 0, 0, 0, 0, 0, 0};
    GetAxisConfig().Build(names);
    TestOffsetDialog d;
    EXPECT_EQ(d.GetAxisLabel(0)->GetLabel(), "X");
    EXPECT_EQ(d.GetUnitLabel(0)->GetLabel(), "mm");
    EXPECT_EQ(d.GetUnitLabel(5)->GetLabel(), "");
    EXPECT_FALSE(d.GetField(5)->IsEnabled());
    EXPECT_EQ(d.GetField(5)->GetValue(), FormatFixed(simtest::WorkOffset(1)[5], 9, true));
}

TEST_F(OperationDialogTest, OffsetsInInchesAreShownAndTakenInInches)
{
    GetGeneralParams().DisplayInch = true;
    // Lengths are converted for display and back again: 50.8 mm shows as 2.0 inch, and a typed 1
    // is stored as 25.4 mm. The rotary axis in field 3 is in degrees and is stored unconverted as
    // 45.
    GetMachineParams().WorkOffset[0][0] = 50.8;
    TestOffsetDialog d;
    EXPECT_EQ(d.GetUnitLabel(0)->GetLabel(), "inch");
    EXPECT_EQ(d.GetUnitLabel(3)->GetLabel(), "^0");
    EXPECT_EQ(d.GetField(0)->GetValue(), "2.0");
    d.GetField(1)->ChangeValue("1");
    d.GetField(3)->ChangeValue("45");
    ASSERT_TRUE(d.SaveOffsets());
    EXPECT_DOUBLE_EQ(GetMachineParams().WorkOffset[0][0], 50.8);
    EXPECT_DOUBLE_EQ(GetMachineParams().WorkOffset[0][1], 25.4);
    EXPECT_DOUBLE_EQ(GetMachineParams().WorkOffset[0][3], 45);
    d.Show();
    qvtest::SaveScreenshot(&d, "offsets_inch");
}

TEST_F(OperationDialogTest, OffsetsAFailedWriteIsReportedAndTheOldValuesStay)
{
    const fs::path file = ParameterTableFile.GetName().ToStdString();
    // A copy taken before the edit, to compare with after the failed save; a reference would
    // follow a change and hide it.
    const AxisVector before = GetMachineParams().WorkOffset[1];
    TestOffsetDialog d;
    d.SelectRow(1);
    d.GetField(0)->ChangeValue("77");
    wxCommandEvent e;
    d.OnUse(e);
    // The file cannot be replaced while a folder stands in its place.
    const fs::path saved = file.string() + ".saved";
    fs::rename(file, saved);
    fs::create_directory(file);
    // The folder is given content, so it cannot be removed as an empty one to make room for the
    // file.
    fs::create_directory(file / "block");
    const bool ok = d.SaveOffsets();
    // The parameter file is put back before the checks, because a failing ASSERT leaves the test
    // at once and would leave the folder in its place for the tests that follow.
    fs::remove_all(file);
    fs::rename(saved, file);
    EXPECT_FALSE(ok);
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_EQ(GetMachineParams().WorkOffset[1], before);
    EXPECT_EQ(RealState().GetCurrTransNum(), 1); // still G54
}

TEST_F(OperationDialogTest, OffsetsInDemoModeBelongToTheSimulatedState)
{
    // The two states get different offsets, so the mark on G55 shows which one the dialog reads.
    // Saving has to change the simulated state to number 4 and leave the real one at 1.
    SetCurrentState(&SimState());
    SimState().SetCurrOffsetFromFile(2);
    RealState().SetCurrOffsetFromFile(1);
    TestOffsetDialog d;
    EXPECT_EQ(d.GetRowList()->GetString(1), "G55 *");
    d.SelectRow(3);
    wxCommandEvent e;
    d.OnUse(e);
    ASSERT_TRUE(d.SaveOffsets());
    EXPECT_EQ(SimState().GetCurrTransNum(), 4);
    EXPECT_EQ(RealState().GetCurrTransNum(), 1);
}

// --- rotation ---------------------------------------------------------------------------

TEST_F(OperationDialogTest, RotationStepsTheWorkpieceAndSendsTheLine)
{
    // The dialogs share the chosen rotary axis across instances, so it is reset to make the test
    // independent of those before it.
    RotateDialog::ResetShared();
    RotateDialog d(nullptr);
    d.SetCurrentAngle(30);
    EXPECT_FALSE(d.IsRotationChanged());
    EXPECT_EQ(d.GetWorkpieceGauge()->GetValue(), 30);
    // The first argument of PressStep picks the target: 0 steps the workpiece rotation, 1 the
    // chosen rotary axis. From 30 a step of 15 gives 45, which is an absolute angle in the G68
    // line and not the step.
    d.PressStep(0, 15);
    EXPECT_EQ(d.GetWorkpieceGauge()->GetValue(), 45);
    EXPECT_TRUE(d.IsRotationChanged());
    RotationRun run(d, AxisVector(), RealState());
    EXPECT_EQ(run.GetCommand(), "G17 G68 R45.0");
    EXPECT_FALSE(run.HasMove());
    d.Show();
    qvtest::SaveScreenshot(&d, "rotation");
    wxCommandEvent e;
    // The first reset turns the target from 45 to 0, and going to 0 is sent as G69 rather than G68
    // with R0. The second press leaves nothing to send.
    d.OnReset(e);
    EXPECT_EQ(RotationRun(d, AxisVector(), RealState()).GetCommand(), "G69");
    d.OnReset(e); // already 0: nothing to send any more
    EXPECT_FALSE(d.IsRotationChanged());
    EXPECT_FALSE(RotationRun(d, AxisVector(), RealState()).HasCommand());
    d.SetCurrentAngle(-30); // from outside the range: shown as it is
    EXPECT_EQ(d.GetWorkpieceGauge()->GetValue(), -30);
    // A step brings the angle back into the range: -30 + 15 = -15, which becomes 345.
    d.PressStep(0, 15);
    EXPECT_EQ(d.GetRotationAngle(), 345);
}

TEST_F(OperationDialogTest, RotationStepsTheChosenRotaryAxes)
{
    RotateDialog::ResetShared();
    // The array index is the machine's axis slot and the value is the logical axis plus one: A is
    // 4 and has index 3 in an AxisVector, C is 6 and has index 5. C sits in slot 4 here, so slot
    // and logical index differ.
    const int names[9] = {1, 2, 3, 4, 6, 0, 0, 0, 0}; // X Y Z A C
    GetAxisConfig().Build(names);
    AxisVector p;
    p[3] = 10;
    p[5] = 300; // logical axes: A 3, C 5
    RealState().SetPosition(p);
    {
        RotateDialog d(nullptr);
        wxChoice* c = d.GetAxisChoice();
        ASSERT_EQ(c->GetCount(), 2u);
        EXPECT_EQ(c->GetString(0), "A");
        EXPECT_EQ(c->GetString(1), "C");
        EXPECT_EQ(c->GetStringSelection(), "A");
        d.SelectAxis("C");
        d.PressStep(1, 90);
        // IsAxisSelected and GetAxisTarget take the axis number, 6 for C, and not the index 5 used
        // for positions. Choosing C without stepping A leaves A out of the move.
        EXPECT_TRUE(d.IsAxisSelected(6));
        EXPECT_FALSE(d.IsAxisSelected(4));
        EXPECT_EQ(d.GetAxisTarget(6), 30); // 300 + 90, wrapped
        EXPECT_EQ(d.GetAxisGauge()->GetValue(), 30);
        d.SelectAxis("A");
        // A goes from 10 to -5, which wraps to 355. The C target set before is kept, so the run
        // moves both axes, and as the workpiece rotation was not touched there is no line to send.
        d.PressStep(1, -15);
        RotationRun run(d, AxisVector(), RealState());
        EXPECT_FALSE(run.HasCommand());
        EXPECT_EQ(run.GetMoveAxes(), (1 << 3) | (1 << 5));
        // G54 offsets (1, 2, 3, 4, 5, 6 per axis k) move the targets to
        // machine coordinates.
        EXPECT_NEAR(run.GetMoveTarget()[3], 355 + simtest::WorkOffset(1)[3], 1e-9);
        EXPECT_NEAR(run.GetMoveTarget()[5], 30 + simtest::WorkOffset(1)[5], 1e-9);
        d.SelectAxis("C");
    }
    // The chosen axis is remembered, and forgotten when it is not in use.
    EXPECT_EQ(RotateDialog::GetChosenAxis(), 2);
    {
        RotateDialog d(nullptr);
        EXPECT_EQ(d.GetAxisChoice()->GetStringSelection(), "C");
    }
    const int noC[9] = {1, 2, 3, 4, 0, 0, 0, 0, 0};
    GetAxisConfig().Build(noC);
    {
        RotateDialog d(nullptr);
        EXPECT_EQ(d.GetAxisChoice()->GetStringSelection(), "A");
    }
    // Without a rotary axis the controls are disabled and a step is ignored, so no move results,
    // and the remembered choice goes back to 0.
    const int none[9] = {1, 2, 3, 0, 0, 0, 0, 0, 0};
    GetAxisConfig().Build(none);
    RotateDialog d(nullptr);
    EXPECT_FALSE(d.GetAxisChoice()->IsEnabled());
    EXPECT_FALSE(d.GetAxisStepButton(0)->IsEnabled());
    d.PressStep(1, 90);
    EXPECT_FALSE(RotationRun(d, AxisVector(), RealState()).HasMove());
    EXPECT_EQ(RotateDialog::GetChosenAxis(), 0);
}

// The rotary axes move only after the rotation line has ended, never
// while it runs and never dropped.
TEST_F(OperationDialogTest, RotationTheAxisMoveWaitsForTheRotationLine)
{
    struct Machine : BackEnd {
        std::vector<wxString> lines;
        bool busy = false;
        void RunMdi(const wxString& text) override
        {
            lines.push_back(text);
            busy = true;
        }
        int GetState() override { return busy ? stateBusy : 0; }
    } machine;
    RotateDialog::ResetShared();
    RotateDialog d(nullptr);
    d.PressStep(0, 90);
    d.PressStep(1, 15);
    RotationRun run(d, AxisVector(), RealState());
    ASSERT_TRUE(run.HasCommand());
    ASSERT_TRUE(run.HasMove());
    PrgExecState state;
    // The run begins here from a stopped program, and Start must put the run state to 0x82 before
    // the line has finished.
    state.SetStopped(12);
    EXPECT_FALSE(run.TakeMove(machine)); // not started
    run.Start(machine, &state);
    EXPECT_EQ(machine.lines, (std::vector<wxString>{"G17 G68 R90.0"}));
    EXPECT_EQ(state.GetFlags(), 0x82);
    EXPECT_FALSE(run.TakeMove(machine)); // the line runs
    // The end of the line is what releases the move. TakeMove then returns true a single time, so
    // a caller that polls it regularly cannot start the same move twice.
    machine.busy = false;
    EXPECT_TRUE(run.TakeMove(machine));
    EXPECT_FALSE(run.TakeMove(machine)); // once

    // Only axis steps: the move is due at once, nothing is run.
    RotateDialog only(nullptr);
    only.PressStep(1, -90);
    RotationRun axisOnly(only, AxisVector(), RealState());
    // Without a rotation line Start sends nothing, so the back end does not become busy and the
    // move can be taken at once. The run state may be null in this case.
    axisOnly.Start(machine, nullptr);
    EXPECT_EQ(machine.lines.size(), 1u);
    EXPECT_TRUE(axisOnly.TakeMove(machine));
}

// --- maintenance ------------------------------------------------------------------------

TEST_F(OperationDialogTest, MaintenanceOkOnlyAfterTheAcknowledgement)
{
    MaintenanceDialog d(nullptr);
    ASSERT_NE(d.GetOkButton(), nullptr);
    EXPECT_FALSE(d.GetOkButton()->IsEnabled());
    wxCommandEvent e;
    // Setting a wxWidgets check box from code sends no event, so OnAcknowledge is called by hand
    // to update the OK button.
    d.acknowledgement->SetValue(true);
    d.OnAcknowledge(e);
    EXPECT_TRUE(d.GetOkButton()->IsEnabled());
    EXPECT_TRUE(d.EntersMaintenance(wxID_OK));
    // Maintenance needs both the tick and the OK result: Cancel with the tick set does not enter
    // it, and neither does OK after the tick is taken away below.
    EXPECT_FALSE(d.EntersMaintenance(wxID_CANCEL));
    d.Show();
    qvtest::SaveScreenshot(&d, "maintenance");
    d.acknowledgement->SetValue(false);
    d.OnAcknowledge(e);
    EXPECT_FALSE(d.GetOkButton()->IsEnabled());
    EXPECT_FALSE(d.EntersMaintenance(wxID_OK));
    // The heading stands out above the system font.
    const wxFont system = wxSystemSettings::GetFont(wxSYS_SYSTEM_FONT);
    EXPECT_GT(d.GetHeadline()->GetFont().GetPointSize(), system.GetPointSize());
    EXPECT_GT(d.GetHeadline()->GetSize().y, d.acknowledgement->GetSize().y);
}

// --- G-code editor ----------------------------------------------------------------------

namespace {

struct TestEditor : Answered<GCodeEditor> {
    TestEditor() : Answered<GCodeEditor>(nullptr, true) {}
};

} // namespace

TEST_F(OperationDialogTest, EditorSavesTheTextAsUtf8AndKeepsItWhenTheWriteFails)
{
    qvtest::TempDir dir(false);
    const fs::path file = dir / "part.nc";
    qvtest::WriteFile(file, "G0 X1\n");
    TestEditor d;
    EXPECT_EQ(d.editor->GetLabel(), "G-Code");
    // Cancel writes nothing, whatever was typed.
    d.answers.push_back([](auto& t) {
        t.editor->GetControl()->AppendText("G1 X9\n");
        return wxID_CANCEL;
    });
    EXPECT_FALSE(d.EditFile(file.string(), false, GCodeEditor::NcProgram(), GCodeEditor::NcEditorWindowId));
    EXPECT_EQ(qvtest::ReadFile(file), "G0 X1\n");

    // The two letters outside ASCII take two bytes each in UTF-8. The file is compared byte for
    // byte, which also shows that an NC program keeps its plain line feeds and gets no mark at its
    // start.
    const wxString typed = wxString::FromUTF8("G0 X1\n(Fr\xC3\xA4ser \xC3\x98 6)\n");
    d.answers.push_back([&](auto& t) {
        t.editor->GetControl()->SetText(typed);
        qvtest::SaveScreenshot(&t, "gcode_editor");
        return wxID_OK;
    });
    EXPECT_TRUE(d.EditFile(file.string(), false, GCodeEditor::NcProgram(), GCodeEditor::NcEditorWindowId));
    EXPECT_EQ(qvtest::ReadFile(file), "G0 X1\n(Fr\xC3\xA4ser \xC3\x98 6)\n");

    // A folder that does not exist: reported, and the dialog comes back
    // with the edits.
    const fs::path bad = dir / "missing" / "part.nc";
    wxString seen;
    d.answers.push_back([](auto& t) {
        t.editor->GetControl()->SetText("G0 X5\n");
        return wxID_OK;
    });
    // This second run happens because the save failed after OK. It records the text before
    // cancelling, and an empty or reloaded editor would show up as a difference from G0 X5.
    d.answers.push_back([&](auto& t) {
        seen = t.editor->GetText();
        return wxID_CANCEL;
    });
    EXPECT_FALSE(d.EditFile(bad.string(), true, GCodeEditor::NcProgram(), GCodeEditor::NcEditorWindowId));
    ASSERT_EQ(d.errors.size(), 1u);
    // The box gives the system's reason.
    EXPECT_EQ(d.errors[0], "The file could not be saved:\n" + wxString::FromUTF8(bad.string()) + "\n" +
                               wxString::FromUTF8(std::strerror(ENOENT)));
    EXPECT_EQ(seen, "G0 X5\n");
    EXPECT_FALSE(fs::exists(bad));
    d.Destroy();
}

// A named pipe or a folder as the edited file is refused by its name before
// the dialog: it is neither read (an open would wait for a writer) nor
// replaced by a file.
TEST_F(OperationDialogTest, EditorRefusesWhatIsNoRegularFile)
{
    qvtest::TempDir dir(false);
    const fs::path pipe = dir / "pipe.nc";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const fs::path folder = dir / "folder.nc";
    fs::create_directories(folder);
    for (const fs::path& p : {pipe, folder}) {
        TestEditor d;
        int shown = 0;
        // The answer counts its calls, so shown staying 0 proves that the refusal came before any
        // modal run. Each path is tried both as an existing and as a new file, which gives the two
        // equal messages.
        d.answers.push_back([&shown](auto&) {
            ++shown;
            return wxID_OK;
        });
        for (bool isNew : {false, true})
            EXPECT_FALSE(d.EditFile(p.string(), isNew, GCodeEditor::NcProgram(), GCodeEditor::NcEditorWindowId));
        EXPECT_EQ(shown, 0);
        EXPECT_EQ(d.errors, (std::vector<wxString>(2, wxString::FromUTF8(p.string()) + " is not a regular file")));
        d.Destroy();
    }
    EXPECT_TRUE(fs::is_fifo(pipe));
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(OperationDialogTest, EditorNewProgramsAndMacroFiles)
{
    qvtest::TempDir dir(false);
    TestEditor d;
    // OK is pressed without typing, so the file holds just the text the editor prepares for a new
    // program.
    d.answers.push_back([](auto&) { return wxID_OK; });
    EXPECT_TRUE(d.EditFile((dir / "new.nc").string(), true, GCodeEditor::NcProgram(), GCodeEditor::NcEditorWindowId));
    const std::string header = qvtest::ReadFile(dir / "new.nc");
    // Finding the text at position 0 is a test for the beginning. What follows "created" varies,
    // so only the start and the closing percent line are compared; both use a carriage return as
    // the line end.
    EXPECT_EQ(header.rfind("(NC-Program created by Quorvane2)\r(created ", 0), 0u) << header;
    EXPECT_TRUE(header.size() > 4 && header.compare(header.size() - 3, 3, "\r%\r") == 0) << header;

    d.answers.push_back([](auto& t) {
        t.editor->GetControl()->SetText(wxString::FromUTF8("#LABEL M\xC3\xBC\n"));
        return wxID_OK;
    });
    // The macro file does not exist yet and is not announced as new, but it is still edited and
    // created. A macro is written with CR LF line ends, unlike an NC program.
    EXPECT_TRUE(d.EditFile((dir / "M6.txt").string(), false, GCodeEditor::MacroFile(), GCodeEditor::MacroEditorWindowId));
    EXPECT_EQ(qvtest::ReadFile(dir / "M6.txt"), "#LABEL M\xC3\xBC\r\n");
    // Resizable; the editor takes the room above the buttons.
    d.SetSize(700, 500);
    d.Layout();
    EXPECT_GT(d.editor->GetSize().y, 350);
    EXPECT_TRUE(d.HasFlag(wxRESIZE_BORDER));
    d.Destroy();
}

TEST_F(OperationDialogTest, EditorTheTwoEditorsKeepTheirOwnGeometry)
{
    qvtest::TempDir dir(false);
    // Geometry kept from earlier tests would decide the sizes seen here, so it is dropped first.
    guiParameters.ResetWindowGeometry();
    {
        TestEditor d;
        d.answers.push_back([](auto& t) {
            // The window is resized during the modal run and left by Cancel: the geometry is
            // remembered even when the text is discarded.
            t.SetSize(640, 480);
            t.Move(30, 40);
            return wxID_CANCEL;
        });
        d.EditFile((dir / "a.nc").string(), true, GCodeEditor::NcProgram(), GCodeEditor::NcEditorWindowId);
        d.Destroy();
    }
    {
        TestEditor d;
        d.answers.push_back([](auto& t) {
            t.SetSize(500, 420);
            return wxID_CANCEL;
        });
        d.EditFile((dir / "M6.txt").string(), false, GCodeEditor::MacroFile(), GCodeEditor::MacroEditorWindowId);
        d.Destroy();
    }
    TestEditor d;
    wxSize seen;
    d.answers.push_back([&](auto& t) {
        seen = t.GetSize();
        return wxID_CANCEL;
    });
    // The NC editor is opened again after the macro editor was used with another size. It has to
    // come back as 640 by 480; with one shared entry it would be 500 by 420.
    d.EditFile((dir / "a.nc").string(), true, GCodeEditor::NcProgram(), GCodeEditor::NcEditorWindowId);
    EXPECT_EQ(seen, wxSize(640, 480));
    EXPECT_EQ(guiParameters.GetGeometry(GCodeEditor::MacroEditorWindowId).width, 500);
    d.Destroy();
}

// --- suppressible messages ------------------------------------------------------------

namespace {

// The message function creates the box itself and gives no pointer to it, so a test looks for it
// among the top-level windows. The modal check passes over a box that has ended but is not deleted
// yet. The result is null when none is open.
DontAnoyMsgBox* OpenBox()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* b = dynamic_cast<DontAnoyMsgBox*>(w); b && b->IsModal())
            return b;
    return nullptr;
}

} // namespace

// Resetting the flags before each test makes every message appear at its first call, whatever an
// earlier test suppressed.
class DontAnoyTest : public OperationDialogTest {
protected:
    void SetUp() override
    {
        OperationDialogTest::SetUp();
        guiParameters.ResetDontAnoyFlags();
    }
    // The flag is read from the settings file, with the message id as index. A missing entry
    // counts as not suppressed, the same as a value other than 1.
    bool StoredFlag(int id)
    {
        ParaFile f(ParaFile::FindReplace);
        EXPECT_TRUE(f.Open(GuiSettingsFile.GetName()));
        int v = -1;
        return f.ReadIndexedInt("doNotAnoy", id, &v) && v == 1;
    }
};

TEST_F(DontAnoyTest, ATickedBoxSuppressesTheMessageForGoodWhateverClosedIt)
{
    bool hadCancel = true;
    // ShowDontAnoyMessage returns only after the box is closed, so the box is checked and answered
    // by a script step that runs inside the modal loop. The script has to exist before the call,
    // and Done() confirms that the step ran.
    gtest_machine::ModalScript script({[&] {
        DontAnoyMsgBox* b = OpenBox();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->GetTitle(), "Homing");
        EXPECT_EQ(b->message->GetLabel(), "Homing axis X");
        hadCancel = b->FindWindow(wxID_CANCEL) != nullptr;
        b->checkBox->SetValue(true);
        // The box is ticked but closed by Cancel: the caller gets Cancel this time, and the
        // suppression is stored all the same. The next call uses another text with the same id and
        // is confirmed with OK, so the flag belongs to the id.
        b->EndModal(wxID_CANCEL);
    }});
    EXPECT_EQ(ShowDontAnoyMessage("Homing axis X", "Homing", HintHomingQuestion, wxOK | wxCANCEL | wxCENTRE, nullptr),
              wxID_CANCEL);
    EXPECT_TRUE(hadCancel);
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(guiParameters.GetDontAnoyFlag(HintHomingQuestion));
    EXPECT_TRUE(StoredFlag(HintHomingQuestion));
    // Suppressed: confirmed at once, no window.
    EXPECT_EQ(ShowDontAnoyMessage("Homing axis Y", "Homing", HintHomingQuestion, wxOK | wxCANCEL, nullptr), wxID_OK);
}

TEST_F(DontAnoyTest, OkWithoutTheTickShowsTheMessageAgainNextTime)
{
    const wxString text = "A new tool list has been loaded. Changes to the\ntool currently in the spindle (if any) will not\n"
                          "take place until the next tool change.";
    // The second round is the real check: the box must open again after an OK without the tick.
    // The variables are set anew in each round so that a result of the first cannot pass for the
    // second.
    for (int round = 0; round < 2; ++round) {
        bool shown = false, hadCancel = true;
        int lines = 0;
        gtest_machine::ModalScript script({[&] {
            DontAnoyMsgBox* b = OpenBox();
            ASSERT_NE(b, nullptr);
            shown = true;
            hadCancel = b->FindWindow(wxID_CANCEL) != nullptr;
            // Despite its name this is the height in pixels. The text has three lines, so it must
            // be taller than two font heights; a label cut to one or two lines would fail.
            lines = b->message->GetSize().y;
            b->EndModal(wxID_OK);
        }});
        EXPECT_EQ(ShowDontAnoyMessage(text, "Important information", HintNewToolList, wxOK | wxCENTRE, nullptr),
                  wxID_OK);
        EXPECT_TRUE(shown);
        EXPECT_FALSE(hadCancel);
        EXPECT_GT(lines, 2 * wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT).GetPixelSize().y);
    }
    EXPECT_FALSE(guiParameters.GetDontAnoyFlag(HintNewToolList));
    EXPECT_FALSE(StoredFlag(HintNewToolList));
}

// Return answers OK: OK is the default button and has the keyboard, with
// Cancel beside it or not; the check box does not.
TEST_F(DontAnoyTest, OkIsTheDefaultAndHasTheKeyboard)
{
    for (const long style : {wxOK | wxCENTRE, wxOK | wxCANCEL | wxCENTRE}) {
        SCOPED_TRACE(style & wxCANCEL ? "OK and Cancel" : "OK");
        wxWindow* focused = nullptr;
        wxWindow* ok = nullptr;
        wxWindow* defaultItem = nullptr;
        gtest_machine::ModalScript script({[&] {
            DontAnoyMsgBox* b = OpenBox();
            ASSERT_NE(b, nullptr);
            ok = b->FindWindow(wxID_OK);
            defaultItem = b->GetDefaultItem();
            // The window's own focus child, whether or not the X server
            // has given the window the keyboard yet.
            GtkWidget* child = gtk_window_get_focus(GTK_WINDOW(b->GetHandle()));
            // Only the check box and OK are candidates, so focused stays null if another widget
            // has the focus, and the comparison with OK fails.
            for (wxWindow* w : {static_cast<wxWindow*>(b->checkBox), ok})
                if (w && child == w->GetHandle())
                    focused = w;
            b->EndModal(wxID_OK);
        }});
        ShowDontAnoyMessage("The XHC Handwheel is not connected or powered off.", "Important information", 6, style,
                            nullptr);
        // The pointers are filled in by the script step, so they mean something only if it ran.
        // After the call the box may be gone, and they are just compared, not used.
        ASSERT_TRUE(script.Done());
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(defaultItem, ok);
        EXPECT_EQ(focused, ok);
    }
}

TEST_F(DontAnoyTest, TheBoxGrowsToItsMessage)
{
    const char* kInfo = "Warning: It is highly recommended to read the user manual\ncompletely before using the software. "
                        "Failure to obey the\nsafety rules can result in serious injury or even death as\nconsequence "
                        "of faulty or unexpected machine movement.";
    // The box is created without being run, so its layout can be measured with no script. The
    // client area must be at least as wide as the message needs, or the longest line would be cut
    // off.
    DontAnoyMsgBox* b = CreateDontAnoyBox(kInfo, "Important information", wxOK | wxCENTRE, nullptr);
    EXPECT_EQ(b->FindWindow(wxID_CANCEL), nullptr);
    EXPECT_NE(b->FindWindow(wxID_OK), nullptr);
    EXPECT_GE(b->GetClientSize().x, b->message->GetBestSize().x);
    qvtest::SaveScreenshot(b, "dontanoy_information");
    b->Destroy();
    b = CreateDontAnoyBox("Homing axis X", "Homing", wxOK | wxCANCEL | wxCENTRE, nullptr);
    EXPECT_NE(b->FindWindow(wxID_CANCEL), nullptr);
    qvtest::SaveScreenshot(b, "dontanoy_homing");
    b->Destroy();
}
