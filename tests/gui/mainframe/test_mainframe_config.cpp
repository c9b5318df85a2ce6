// "Machine..." of the main window in demo mode: the configuration dialog
// through the frame's handler, Save applied to the window, Cancel changing
// nothing, refused while a program runs, input suspended and resumed on
// every path.
#include "gui/config/configdialog.h"
#include "gui/mainframe/quorvane2frame.h"
#include "gui/settings/calcdrive.h"

#include "config/formatting.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "tests/common/screenshot.h"
#include "tests/gui/mainframe/demoframe.h"
#include "tests/gui/mainframe/programframe.h"
#include "tests/gui/mainframe/runloop.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/menu.h>
#include <wx/textctrl.h>

namespace {

using qvtest::g_boxes;

// Fixture for the tests that run the dialogs through hooks on the frame instead of showing them
// modally.
class ConfigFrame : public qvtest::ProgramFrameTest<> {
protected:
    // The hooks hold lambdas that refer to locals of the test body. Those are gone once the body
    // returns, so both hooks are emptied before the frame closes.
    void BeforeClose() override
    {
        frame->runConfigDialog = nullptr;
        frame->runDriveCalculator = nullptr;
    }
};

} // namespace

TEST_F(ConfigFrame, MachineMenuSavesAndAppliesOrCancels)
{
    ASSERT_TRUE(frame->GetMenuBar()->IsEnabled(Quorvane2Frame::ID_MENU_CONFIG_MACHINE));
    const double oldFeed = GetGeneralParams().DefaultFeed;
    struct Case {
        const char* name;
        int result;
        double feed;
    } cases[] = {{"cancelled", wxID_CANCEL, oldFeed}, {"saved", wxID_OK, 2345}};
    // The order matters: both cases type 2345 and differ only in the result, so the cancelled one
    // must come first, while the feed still has its old value.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int shown = 0;
        frame->runConfigDialog = [&](ConfigDialog& d) {
            ++shown;
            // Input is suspended exactly once while the dialog runs; the check for 0 after the
            // command shows that either result releases it.
            EXPECT_EQ(frame->GetInputSuspendCount(), 1);
            d.SetMessageFn([](const wxString&, const wxString&, long, int) { return int(wxYES); });
            auto* feed = d.Control<wxTextCtrl>("ID_TEXTCTRL13");
            feed->SetValue("2345");
            // SetValue leaves the control unmodified, so the flag that typing would set is set by
            // hand.
            feed->MarkDirty();
            if (c.result == wxID_OK)
                qvtest::SaveScreenshot(&d, "mainframe_config_machine");
            return c.result;
        };
        Command(Quorvane2Frame::ID_MENU_CONFIG_MACHINE);
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(frame->GetInputSuspendCount(), 0);
        EXPECT_DOUBLE_EQ(GetGeneralParams().DefaultFeed, c.feed);
    }
    // The machine defaults follow the saved configuration.
    EXPECT_DOUBLE_EQ(RealState().GetVar(35), 2345);
}

TEST_F(ConfigFrame, AJogSpeedAddedInTheMachineDialogKeepsTheSelectedSpeed)
{
    MachineParams& mp = GetMachineParams();
    // Three speeds are in use, and the two added by the loop make five.
    const double speeds[5] = {1000, 3000, 5000, 0, 0};
    std::copy(std::begin(speeds), std::end(speeds), std::begin(mp.JogSpeed));
    frame->FillJogLists();
    frame->StepJogSpeed(1);
    // The motion speed is per second and the list per minute: 3000 is held as 50.
    ASSERT_DOUBLE_EQ(frame->GetMotion().jogSpeed * 60.0, 3000);
    // One value lies below the selected 3000 and one above it. The first stays saved for the
    // second pass, so the selection is checked by value and not by row.
    for (const double added : {2000.0, 4000.0}) {
        SCOPED_TRACE(added);
        frame->runConfigDialog = [&](ConfigDialog& d) {
            d.SetMessageFn([](const wxString&, const wxString&, long, int) { return int(wxYES); });
            EXPECT_TRUE(d.AddJogValue(true, added));
            return int(wxID_OK);
        };
        Command(Quorvane2Frame::ID_MENU_CONFIG_MACHINE);
        EXPECT_DOUBLE_EQ(frame->GetMotion().jogSpeed * 60.0, 3000);
        const wxListBox* list = frame->GetPages().jogSpeedList;
        ASSERT_NE(list->GetSelection(), wxNOT_FOUND);
        EXPECT_TRUE(list->GetString(list->GetSelection()).StartsWith("3000")) << list->GetString(list->GetSelection());
    }
}

TEST_F(ConfigFrame, MachineMenuIsRefusedWhileAProgramRuns)
{
    // 300 units at 60 per minute take five minutes of machine time, so the program is still
    // running when the menu command arrives.
    Open(Program("long.nc", "%\nG0 X0 Y0\nG1 X300 F60\nM30\n"));
    clock.realUs = 100;
    Start();
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    int shown = 0;
    // Counts a dialog that should not open, and cancels it if it does.
    frame->runConfigDialog = [&](ConfigDialog&) { return ++shown, int(wxID_CANCEL); };
    Command(Quorvane2Frame::ID_MENU_CONFIG_MACHINE);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    ASSERT_FALSE(g_boxes.empty());
    EXPECT_EQ(g_boxes.back(), "Please stop the machine, first.");
    // The program is stopped and run out, so that the frame does not close in the middle of a run.
    Command(Quorvane2Frame::ID_STOP, wxEVT_BUTTON);
    clock.realUs = 0;
    ASSERT_TRUE(RunToEnd());
}

TEST_F(ConfigFrame, OpenCalculatorOfTheMachineDialogShowsTheDriveCalculator)
{
    int calculators = 0;
    wxWindow* calculatorParent = nullptr;
    wxString title;
    // Parent and title are copied here because the calculator no longer exists when they are
    // checked.
    frame->runDriveCalculator = [&](CalcDrive& calc) {
        ++calculators;
        calculatorParent = calc.GetParent();
        title = calc.GetTitle();
        qvtest::SaveScreenshot(&calc, "mainframe_config_drive_calculator");
        return int(wxID_OK);
    };
    ConfigDialog* shownDialog = nullptr;
    frame->runConfigDialog = [&](ConfigDialog& d) {
        // Kept only to compare addresses after the command, never to be dereferenced there.
        shownDialog = &d;
        // The button as the operator clicks it.
        auto* button = dynamic_cast<wxButton*>(wxWindow::FindWindowByName("Open Calculator", &d));
        // ASSERT_NE returns without a value and cannot be used in a lambda that returns int, hence
        // the separate test of the pointer.
        EXPECT_NE(button, nullptr);
        if (button) {
            wxCommandEvent click(wxEVT_BUTTON, button->GetId());
            click.SetEventObject(button);
            // ProcessEvent handles the click before it returns, so the calculator opens and closes
            // while the configuration dialog still exists.
            button->GetEventHandler()->ProcessEvent(click);
        }
        return int(wxID_CANCEL);
    };
    Command(Quorvane2Frame::ID_MENU_CONFIG_MACHINE);
    EXPECT_EQ(calculators, 1);
    EXPECT_EQ(calculatorParent, static_cast<wxWindow*>(shownDialog)) << "shown over the configuration dialog";
    EXPECT_EQ(title, "Calculation of axis parameters");
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    for (wxWindow* w : wxTopLevelWindows)
        EXPECT_EQ(dynamic_cast<CalcDrive*>(w), nullptr) << "destroyed after it closed";
}
