// The main window in demo mode: the soft limits at the end of a homing,
// "Edit program" and "Rewind" after a user change, the jog and start
// enabling by the program state, the Jog/Setup page fitting the window
// in every machine type, the jog settings kept between sessions, and the
// online help without its manual.
#include "gui/mainframe/mainpages.h"
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/paths.h"
#include "gui/operation/prgexecstate.h"
#include "gui/panels/gui_handler.h"
#include "gui/state/guiparameters.h"
#include "gui/users/usermanagementgui.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/gui/mainframe/demoframe.h"
#include "tests/gui/mainframe/frameusers.h"
#include "tests/gui/mainframe/runloop.h"
#include "tests/sim/simfixture.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr int EditRight = 10010101;

class FollowupFrame : public qvtest::DemoFrameTest<Quorvane2Frame> {
protected:
    void BeforeFrame() override
    {
        savedGeneral = GetGeneralParams();
        savedMachine = std::make_unique<MachineParams>(GetMachineParams());
        GetGeneralParams().EnforceSoftLimits = false;
        GetMachineParams().HomingOrder = 0;
        users = std::make_unique<UserManagementGui>();
        SetUserManagement(users.get());
    }
    void AfterFrame() override
    {
        SimState().SetModeWord(0);
        LogInWith({}, Superuser);
    }
    void AfterClose() override
    {
        SetUserManagement(nullptr);
        users.reset();
        GetGeneralParams() = savedGeneral;
        GetMachineParams() = *savedMachine;
        SimState().SetModeWord(0);
        SimState().SetJogZoneCheck(true);
    }
    void LogInWith(const std::vector<int>& rights, int level = User) { qvtest::LogInWith(*users, rights, level); }
    void Load(const std::string& name, const std::string& text)
    {
        const fs::path p = tmp.path() / name;
        qvtest::WriteFile(p, text);
        ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8(p.string())));
    }
    // The 40 ms timer until `done` (or 20 s).
    bool Tick(const std::function<bool()>& done) { return qvtest::TickFrameUntil(frame, done); }
    MainPages& Pages() { return frame->GetPages(); }
    GUI_Handler& Gui() { return *frame->GetGuiHandler(); }
    bool EditEnabled() { return Pages().editProgram->IsEnabled(); }
    bool RewindEnabled() { return Gui().IsControlEnabled(6); }
    bool StartEnabled() { return frame->GetStartButton()->IsEnabled(); }

    std::unique_ptr<UserManagement> users;
    GeneralParams savedGeneral;
    std::unique_ptr<MachineParams> savedMachine;
};

// Every visible window below `top`, depth first.
void VisibleDescendants(wxWindow* top, std::vector<wxWindow*>& out)
{
    for (wxWindow* w : top->GetChildren()) {
        if (!w->IsShown())
            continue;
        out.push_back(w);
        VisibleDescendants(w, out);
    }
}

} // namespace

// --- soft limits after homing ------------------------------------------------------------

TEST_F(FollowupFrame, AHomingThatEndsWithEveryAxisHomedSwitchesTheSoftLimitsOn)
{
    struct Case {
        const char* name;
        bool allHomed; // what the machine reports when the homing ends
    };
    for (const Case& c : {Case{"all axes homed", true}, Case{"not every axis homed", false}}) {
        SCOPED_TRACE(c.name);
        SimState().SetModeWord(0);
        // The superuser may turn them off.
        frame->UpdateSoftLimits(false);
        ASSERT_FALSE(Pages().softLimits[0]->GetValue());
        ASSERT_FALSE(SimState().GetJogZoneCheck());
        frame->StartHoming(-1);
        ASSERT_EQ(frame->GetManualAction(), ManualHoming);
        // The machine marks the reference once its homing has run: the mark
        // is set as this case has it once the homing has ended (its macro
        // sets the mark itself), before the window sees the end.
        BackEnd* be = frame->GetBackEnd();
        ASSERT_TRUE(simtest::WaitFor([be] { return !be->IsBusy(); }));
        SimState().SetModalFlag(9, c.allHomed);
        ASSERT_TRUE(Tick([&] { return frame->GetManualAction() == ManualNone; }));
        EXPECT_EQ(SimState().GetJogZoneCheck(), c.allHomed);
        for (wxCheckBox* box : Pages().softLimits) {
            EXPECT_EQ(box->GetValue(), c.allHomed);
            EXPECT_TRUE(box->IsEnabled());
        }
    }
}

TEST_F(FollowupFrame, AfterHomingAUserWhoMayNotTurnThemOffKeepsThemOnAndLocked)
{
    frame->UpdateSoftLimits(false);
    LogInWith({11020000}); // homing, but not "Turn off soft limits"
    frame->StartHoming(-1);
    ASSERT_EQ(frame->GetManualAction(), ManualHoming);
    SimState().SetModalFlag(9, true);
    ASSERT_TRUE(Tick([&] { return frame->GetManualAction() == ManualNone; }));
    EXPECT_TRUE(SimState().GetJogZoneCheck());
    for (wxCheckBox* box : Pages().softLimits) {
        EXPECT_TRUE(box->GetValue());
        EXPECT_FALSE(box->IsEnabled());
    }
}

// --- "Edit program" and "Rewind" ------------------------------------------------------------

TEST_F(FollowupFrame, EditProgramFollowsTheRightOfEachNewUser)
{
    // No program: no user gets the button.
    frame->OnUserChanged();
    EXPECT_FALSE(EditEnabled());
    Load("edit.nc", "%\nG0 X1\nM30\n");
    ASSERT_TRUE(EditEnabled());
    struct Case {
        const char* name;
        std::vector<int> rights;
        int level;
        bool edit;
    };
    const Case cases[] = {
        {"no rights", {}, User, false},
        {"the right itself", {EditRight}, User, true},
        {"its group", {10010000}, User, true},
        {"its group of file options", {10010100}, User, true},
        {"another file right", {10010103}, User, false},
        {"the superuser", {}, Superuser, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogInWith(c.rights, c.level);
        frame->OnUserChanged();
        EXPECT_EQ(EditEnabled(), c.edit);
        EXPECT_EQ(Gui().IsControlEnabled(5), c.edit);
        // With no program run to its end, "Rewind" goes with it.
        EXPECT_EQ(RewindEnabled(), c.edit);
    }
    // A closed program leaves it off whoever logs in.
    frame->CloseNcFile();
    LogInWith({EditRight});
    frame->OnUserChanged();
    EXPECT_FALSE(EditEnabled());
    EXPECT_FALSE(RewindEnabled());
}

TEST_F(FollowupFrame, RewindFollowsEditProgramOrARunToTheEndButNeverARunningProgram)
{
    Load("rewind.nc", "%\nG1 X200 F600\nG0 X1\n");
    frame->EnableJogging();
    EXPECT_TRUE(RewindEnabled());
    // While the program runs there is nothing to rewind.
    clock.realUs = 200;
    frame->OnStartButton();
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    frame->EnableJogging();
    EXPECT_FALSE(RewindEnabled());
    clock.realUs = 0;
    ASSERT_TRUE(qvtest::RunFrameToEnd(frame, 30s));
    ASSERT_TRUE(frame->GetRunState().GetFlags() & PrgExecState::Completed);
    // A user without the edit right may still rewind a completed program.
    LogInWith({});
    frame->OnUserChanged();
    EXPECT_FALSE(EditEnabled());
    EXPECT_TRUE(RewindEnabled());
    frame->OnRewind();
    frame->EnableJogging();
    EXPECT_FALSE(frame->GetRunState().GetFlags() & PrgExecState::Completed);
    EXPECT_FALSE(RewindEnabled());
    // During a manual action it is off even with the right.
    LogInWith({}, Superuser);
    frame->OnUserChanged();
    ASSERT_TRUE(RewindEnabled());
    frame->StartHoming(-1);
    ASSERT_EQ(frame->GetManualAction(), ManualHoming);
    frame->EnableJogging();
    EXPECT_FALSE(RewindEnabled());
    ASSERT_TRUE(Tick([&] { return frame->GetManualAction() == ManualNone; }));
    EXPECT_TRUE(RewindEnabled());
}

// --- jogging and start by the program state ----------------------------------------------------

TEST_F(FollowupFrame, JogHotKeysAndStartNeedAProgramReadyOrStopped)
{
    frame->EnableJogging();
    EXPECT_FALSE(frame->IsJogEnabled());
    EXPECT_FALSE(StartEnabled());
    Load("jog.nc", "%\nG1 X200 F600\nG0 X1\nM30\n");
    frame->EnableJogging();
    EXPECT_TRUE(frame->IsJogEnabled());
    EXPECT_TRUE(StartEnabled());
    // Running: the toggle stays usable as "Stop", jogging is not.
    clock.realUs = 200;
    frame->OnStartButton();
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    frame->EnableJogging();
    EXPECT_FALSE(frame->IsJogEnabled());
    EXPECT_TRUE(StartEnabled());
    // Stopped: both again.
    frame->OnStopButton();
    clock.realUs = 0;
    ASSERT_TRUE(qvtest::RunFrameToEnd(frame, 30s));
    ASSERT_TRUE(frame->GetRunState().GetFlags() & PrgExecState::Stopped);
    frame->EnableJogging();
    EXPECT_TRUE(frame->IsJogEnabled());
    EXPECT_TRUE(StartEnabled());
    // A manual action takes both away.
    frame->StartHoming(-1);
    ASSERT_EQ(frame->GetManualAction(), ManualHoming);
    EXPECT_FALSE(frame->IsJogEnabled());
    EXPECT_FALSE(StartEnabled());
    ASSERT_TRUE(Tick([&] { return frame->GetManualAction() == ManualNone; }));
    EXPECT_TRUE(frame->IsJogEnabled());
    // No program any more.
    frame->CloseNcFile();
    frame->EnableJogging();
    EXPECT_FALSE(frame->IsJogEnabled());
    EXPECT_FALSE(StartEnabled());
}

// --- layout of the Jog/Setup page --------------------------------------------------------------

TEST_F(FollowupFrame, TheJogPageFitsTheWindowInEveryMachineTypeWithoutOverlaps)
{
    frame->UpdateAccessRights();
    GetGeneralParams().DisplayF = true;
    GetGeneralParams().DisplayS = true;
    MainPages& p = Pages();
    wxWindow* page = p.page[MainPages::JogSetup];
    for (int type = 0; type < GetMachineTypeCount(); ++type) {
        SCOPED_TRACE("machine type " + std::to_string(type));
        GetGeneralParams().MachineType = type;
        frame->UpdateMachineType();
        frame->AdaptToolLabels();
        frame->GetNotebook()->SetSelection(MainPages::JogSetup);
        ASSERT_EQ(frame->GetNotebook()->GetSelection(), MainPages::JogSetup);
        frame->Layout();
        page->Layout();
        // Let the desktop take the new window size before anything is measured.
        for (int i = 0; i < 20; ++i) {
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(10ms);
        }
        // Nothing of the page reaches past its right or bottom edge.
        const wxRect area = page->GetScreenRect();
        std::vector<wxWindow*> all;
        VisibleDescendants(page, all);
        for (wxWindow* w : all) {
            const wxRect r = w->GetScreenRect();
            EXPECT_LE(r.GetRight(), area.GetRight()) << w->GetName();
            EXPECT_LE(r.GetBottom(), area.GetBottom()) << w->GetName();
        }
        // Inside "Status" no two controls overlap.
        wxWindow* statusBox = p.softLimits[0]->GetParent();
        ASSERT_NE(dynamic_cast<wxStaticBox*>(statusBox), nullptr);
        std::vector<wxWindow*> inBox;
        for (wxWindow* w : statusBox->GetChildren())
            if (w->IsShown())
                inBox.push_back(w);
        ASSERT_GE(inBox.size(), 6u); // status picture, two LEDs, two texts, the soft-limit pair
        for (size_t i = 0; i < inBox.size(); ++i)
            for (size_t j = i + 1; j < inBox.size(); ++j)
                EXPECT_FALSE(inBox[i]->GetScreenRect().Intersects(inBox[j]->GetScreenRect()))
                    << inBox[i]->GetName() << " and " << inBox[j]->GetName();
        // Each alarm text shows in full.
        for (int i = 0; i < 2; ++i) {
            wxWindow* text = p.alarmText[MainPages::JogSetup][i];
            EXPECT_GE(text->GetSize().x, text->GetBestSize().x) << text->GetName();
        }
        qvtest::SaveScreenshot(frame, "followups_type" + std::to_string(type) + "_jog");
    }
    // The window's minimum keeps the widest page whole.
    EXPECT_GE(frame->GetMinSize().x, 1024);
    EXPECT_GE(frame->GetSize().x, frame->GetMinSize().x);
}

// --- jog settings kept between sessions ---------------------------------------------------

namespace {

// The GUI settings hold a jog step, "round position" and the move-axes
// choice of an earlier session.
class JogSettingsFrame : public FollowupFrame {
protected:
    void BeforeFrame() override
    {
        FollowupFrame::BeforeFrame();
        savedGui = guiParameters;
        guiParameters.JogStepIndex = 1;
        guiParameters.JogRound = true;
        guiParameters.JogOnlyXY = 1;
    }
    void AfterClose() override
    {
        guiParameters = savedGui;
        FollowupFrame::AfterClose();
    }
    // Changes all three in this session, then closes the window in order.
    void ChangeAndClose()
    {
        frame->SelectJogStep(0);
        Pages().roundPosition->SetValue(false);
        Pages().moveAxes->SetSelection(0);
        frame->CloseFrame(true);
        delete frame;
        frame = nullptr;
    }
    GuiParameters savedGui;
};

} // namespace

TEST_F(JogSettingsFrame, TheEarlierSessionsJogSettingsAreTakenAtStart)
{
    EXPECT_EQ(frame->GetMotion().jogStepIndex, 1);
    EXPECT_EQ(Pages().jogStepList->GetSelection(), 1);
    EXPECT_TRUE(Pages().roundPosition->GetValue());
    EXPECT_EQ(Pages().moveAxes->GetSelection(), 1);
}

TEST_F(JogSettingsFrame, TheCloseKeepsThisSessionsJogSettingsOnlyWhenTheParameterSaysSo)
{
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "SaveJogSettings on" : "SaveJogSettings off");
        if (!frame) {
            guiParameters.JogStepIndex = 1;
            guiParameters.JogRound = true;
            guiParameters.JogOnlyXY = 1;
            frame = new Quorvane2Frame(&clock);
            frame->Show();
            frame->ShowStartupInfo();
        }
        GetGeneralParams().SaveJogSettings = save;
        ChangeAndClose();
        EXPECT_EQ(guiParameters.JogStepIndex, save ? 0 : 1);
        EXPECT_EQ(guiParameters.JogRound, !save);
        EXPECT_EQ(guiParameters.JogOnlyXY, save ? 0 : 1);
        const std::string file = qvtest::ReadFile(GuiSettingsFile.GetName().ToStdString());
        EXPECT_NE(file.find(save ? "JogRound=0" : "JogRound=1"), std::string::npos) << file;
    }
}

// --- online help ------------------------------------------------------------------------

TEST_F(FollowupFrame, OnlineHelpWithoutTheManualSaysWhereItIsExpected)
{
    const wxString manual = wxFileName(Paths::GetHelpDir(), "Quorvane2_Help.pdf").GetFullPath();
    ASSERT_FALSE(wxFileName::FileExists(manual)) << "the test's help folder holds no manual";
    const int id = frame->GetMenuBar()->FindMenuItem(_("Help"), _("Online Help"));
    ASSERT_NE(id, wxNOT_FOUND);
    wxCommandEvent menu(wxEVT_MENU, id);
    frame->GetEventHandler()->ProcessEvent(menu);
    EXPECT_TRUE(qvtest::BoxShown(wxString::Format("The manual is expected at %s.", manual)));
}
