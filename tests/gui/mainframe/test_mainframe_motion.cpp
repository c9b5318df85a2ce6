// The main window's manual actions in demo mode, driven through the frame's
// handlers: jog buttons and hot keys move the simulated machine by steps
// (also rotated and diagonal), homing runs and ends, the overrides and feed
// hold reach the machine, the spindle and coolant buttons run their M codes
// or switch the outputs during a run, MDI lines run and queue, Stop drops
// the queue, direct moves travel at the safe height and are refused at the
// keep-out area, and the rights are asked where the action runs.
#include "gui/mainframe/quorvane2frame.h"
#include "gui/mainframe/directmove.h"

#include "config/messages.h"
#include "config/transformation.h"
#include "gui/operation/mdidialog.h"
#include "gui/operation/prgexecstate.h"
#include "gui/operation/rotatedialog.h"
#include "gui/panels/coorddisplay.h"
#include "gui/panels/gui_handler.h"
#include "gui/panels/messagelist.h"
#include "gui/users/usermanagementgui.h"
#include "interp/simulation.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/gui/mainframe/demoframe.h"
#include "tests/gui/mainframe/runloop.h"
#include "tests/sim/simenv.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/tglbtn.h>
#include <wx/bmpbuttn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using qvtest::g_boxes;

// The frame with the pointer and the homing questions answered by the test.
class MotionFrame : public Quorvane2Frame {
public:
    explicit MotionFrame(SimulationClock* clock) : Quorvane2Frame(clock) {}
    bool pointerOver = true;
    bool confirmAxis = true;
    std::vector<wxString> confirmed;
    HomingAnswer answer = HomingAnswer::Cancel;
    int asked = 0;

    bool IsMouseOverJogButton(int) override { return pointerOver; }
    bool ConfirmAxisHoming(const wxString& letter) override
    {
        confirmed.push_back(letter);
        return confirmAxis;
    }
    HomingAnswer AskHomingQuestion() override
    {
        ++asked;
        return answer;
    }
    // The operator's work in the rotation dialog (none: cancelled).
    std::function<int(RotateDialog&)> rotation;
    int ShowRotationDialog(RotateDialog& dlg) override { return rotation ? rotation(dlg) : wxID_CANCEL; }
};

class DemoMotion : public qvtest::DemoFrameTest<MotionFrame> {
protected:
    void BeforeFrame() override
    {
        MachineParams& mp = GetMachineParams();
        const double speeds[5] = {600, 1200, 6000, 0, 0};
        const double steps[5] = {0.5, 1, 5, 0, 0};
        for (int i = 0; i < 5; ++i) {
            mp.JogSpeed[i] = speeds[i];
            mp.JogStep[i] = steps[i];
        }
        mp.JogRapid = false;
        mp.OrientXY = 0;
        mp.HomingOrder = 0;
        mp.ParkPos = qvtest::Vec(20, 30, 10);
        GetGeneralParams().DisplayM4 = true;
        GetGeneralParams().DisplayM7 = true;
        users = std::make_unique<UserManagementGui>();
        SetUserManagement(users.get());
        LogInAs(0); // the superuser
    }
    void AfterFrame() override { SimState().SetModeWord(0); }
    void AfterClose() override { SetUserManagement(nullptr); }
    void LogInAs(int position) { const_cast<UserRecord&>(users->GetCurrentUser()) = users->GetUsers()[position]; }
    // The 40 ms timer until `done` (or 20 s).
    bool Tick(const std::function<bool()>& done) { return qvtest::TickFrameUntil(frame, done); }
    bool UntilIdle()
    {
        return Tick([&] { return frame->GetManualAction() == ManualNone && !frame->GetBackEnd()->IsBusy(); });
    }
    bool UntilStanding()
    {
        return Tick([&] { return !frame->GetBackEnd()->IsBusy(); });
    }
    AxisVector Position()
    {
        AxisVector p;
        frame->GetBackEnd()->GetActualPosition(p);
        return p;
    }
    bool Listed(const wxString& part)
    {
        for (const wxString& l : frame->GetMessageList()->GetLines())
            if (l.Contains(part))
                return true;
        return false;
    }
    MainPages& P() { return frame->GetPages(); }
    // A click as the control sends it; the event travels up to the frame.
    void Send(wxWindow* w, wxEventType type, int value = 0)
    {
        wxCommandEvent e(type, w->GetId());
        e.SetEventObject(w);
        e.SetInt(value);
        w->ProcessWindowEvent(e);
    }
    void Toggle(wxWindow* w) { Send(w, wxEVT_TOGGLEBUTTON); }
    void Click(wxWindow* w) { Send(w, wxEVT_BUTTON); }

    std::unique_ptr<UserManagement> users;
};

} // namespace

TEST_F(DemoMotion, JogButtonsMoveByTheStepRotatedAndDiagonal)
{
    frame->GetNotebook()->SetSelection(1);
    wxTheApp->Yield(true);
    qvtest::SaveScreenshot(frame, "mainframe_motion_jog");
    frame->SelectJogStep(1); // the top step row: 5 mm
    ASSERT_DOUBLE_EQ(frame->GetMotion().jogStep, 5.0);
    struct Case {
        int orient;
        int button;
        double dx, dy;
    } cases[] = {
        {0, MainPages::ID_JOGXUP, 5, 0},
        {1, MainPages::ID_JOGXUP, 0, -5},  // the pad turned a quarter: X+ jogs Y-
        {2, MainPages::ID_JOGXUP, -5, 0},
        {0, MainPages::ID_XDOWNYUP, -5, 5},
    };
    for (const Case& c : cases) {
        GetMachineParams().OrientXY = c.orient;
        const AxisVector before = Position();
        frame->JogButton(c.button, true);
        EXPECT_EQ(frame->GetManualAction(), ManualMove);
        ASSERT_TRUE(UntilStanding());
        // A finished step jog keeps the action until the button is released.
        EXPECT_EQ(frame->GetManualAction(), ManualMove);
        frame->JogButton(c.button, false);
        EXPECT_EQ(frame->GetManualAction(), ManualNone);
        const AxisVector after = Position();
        EXPECT_NEAR(after[0] - before[0], c.dx, 1e-6) << "orient " << c.orient;
        EXPECT_NEAR(after[1] - before[1], c.dy, 1e-6) << "orient " << c.orient;
    }
    // Z jogs its own axis.
    const double z = Position()[2];
    frame->JogButton(MainPages::ID_JOGZDOWN, true);
    ASSERT_TRUE(UntilStanding());
    frame->JogButton(MainPages::ID_JOGZDOWN, false);
    EXPECT_NEAR(Position()[2], z - 5, 1e-6);
    // The pointer off the button ends the jog as a release does.
    frame->GetMotion().jogStep = 0;
    frame->JogButton(MainPages::ID_JOGYUP, true);
    EXPECT_EQ(frame->GetManualAction(), ManualMove);
    frame->pointerOver = false;
    frame->JogButton(MainPages::ID_JOGYUP, true);
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
    EXPECT_TRUE(UntilStanding());
}

TEST_F(DemoMotion, JogSpeedListSpinAndRemoteFollowTheTable)
{
    MotionState& m = frame->GetMotion();
    // Rows: 6000, 1200, 600 mm/min; a step without index from entry 0 wraps
    // to the top row.
    frame->StepJogSpeed(0);
    EXPECT_DOUBLE_EQ(m.jogSpeed, 10.0);
    frame->StepJogSpeed(-1);
    EXPECT_EQ(m.jogSpeedIndex, 2);
    EXPECT_DOUBLE_EQ(m.jogSpeed, 100.0);
    // A number that names no entry (a handset's selector reading 5 with three
    // entries, a negative reading) changes nothing: it never selects rapid.
    for (int index : {3, 5, 1000, -2}) {
        frame->StepJogSpeed(index);
        EXPECT_EQ(m.jogSpeedIndex, 2) << index;
        EXPECT_DOUBLE_EQ(m.jogSpeed, 100.0) << index;
    }
    frame->SelectJogSpeed(3); // the third row from the top: entry 0
    EXPECT_DOUBLE_EQ(m.jogSpeed, 10.0);
    m.jogSpeed = 0.011;
    frame->JogSpeedDown();
    EXPECT_DOUBLE_EQ(m.jogSpeed, 0.01);
    frame->SetJogSpeedFromRemote(1000);
    EXPECT_NEAR(m.jogSpeed, 100.0 * 2 / 3, 1e-9);
    // The typed step wins over the list until it is cleared.
    frame->SetJogStepText("0.00005");
    EXPECT_DOUBLE_EQ(m.jogStep, 0.0);
    frame->SetJogStepText("2.5");
    EXPECT_DOUBLE_EQ(m.jogStep, 2.5);
    frame->SelectJogStep(2);
    frame->SetJogStepText("x");
    EXPECT_DOUBLE_EQ(m.jogStep, 1.0);
    double step = -1, speed = -1;
    EXPECT_FALSE(frame->GetJogParameters(step, speed, 0, -1));
    EXPECT_DOUBLE_EQ(step, -1);
    EXPECT_DOUBLE_EQ(speed, -1);
}

TEST_F(DemoMotion, ThePageControlsDriveTheJogSettings)
{
    MotionState& m = frame->GetMotion();
    // Rows 6000, 1200, 600 mm/min; the construction took the GUI settings'
    // speed index 0 (their default): the slowest row.
    ASSERT_EQ(P().jogSpeedList->GetCount(), 3u);
    EXPECT_EQ(P().jogSpeedList->GetSelection(), 2);
    EXPECT_DOUBLE_EQ(m.jogSpeed, 10.0);
    P().jogSpeedList->SetSelection(0);
    Send(P().jogSpeedList, wxEVT_LISTBOX, 0);
    EXPECT_DOUBLE_EQ(m.jogSpeed, 100.0);
    EXPECT_EQ(m.jogSpeedIndex, 2);
    P().jogSpeedList->SetSelection(2);
    Send(P().jogSpeedList, wxEVT_LISTBOX, 2);
    EXPECT_DOUBLE_EQ(m.jogSpeed, 10.0);
    EXPECT_EQ(m.jogSpeedIndex, 0);
    // Both jog speed fields show the speed.
    EXPECT_EQ(P().jogSpeedSelected->GetValue(), P().jogSpeedText->GetValue());
    EXPECT_TRUE(P().jogSpeedSelected->GetValue().Contains("600")) << P().jogSpeedSelected->GetValue();

    // The spin button: one step of 10 %, the list loses its row.
    wxSpinEvent up(wxEVT_SPIN_UP, P().jogSpeedSpin->GetId());
    up.SetEventObject(P().jogSpeedSpin);
    P().jogSpeedSpin->ProcessWindowEvent(up);
    EXPECT_NEAR(m.jogSpeed, 11.0, 1e-9);
    EXPECT_EQ(P().jogSpeedList->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(P().jogSpeedSpin->GetValue(), 11);

    // Steps: the list, then the typed size wins, clearing the box restores
    // the list's step.
    P().jogStepList->SetSelection(2);
    Send(P().jogStepList, wxEVT_LISTBOX, 2);
    EXPECT_DOUBLE_EQ(m.jogStep, 1.0);
    P().typedStepSize->ChangeValue("2.5");
    Send(P().typedStepSize, wxEVT_TEXT);
    EXPECT_DOUBLE_EQ(m.jogStep, 2.5);
    EXPECT_TRUE(P().typedStep->GetValue());
    EXPECT_EQ(P().jogStepList->GetSelection(), wxNOT_FOUND);
    P().typedStep->SetValue(false);
    Send(P().typedStep, wxEVT_CHECKBOX);
    EXPECT_TRUE(P().typedStepSize->GetValue().empty());
    EXPECT_DOUBLE_EQ(m.jogStep, 1.0);
    EXPECT_EQ(P().jogStepList->GetSelection(), 2);

    // "round position" goes with the jog: on, a 1 mm step ends on the grid;
    // off, it goes 1 mm from where the machine stands.
    for (bool round : {true, false}) {
        frame->ExecuteMdiCommand("G91 G0 X0.3");
        ASSERT_TRUE(UntilIdle());
        P().roundPosition->SetValue(round);
        AxisVector before, after;
        frame->GetWorkPosition(&before);
        frame->Hotkey_JogStart(0, true, 0, -1, true);
        ASSERT_TRUE(UntilStanding());
        frame->Hotkey_JogStop();
        frame->GetWorkPosition(&after);
        if (round)
            EXPECT_NEAR(after[0], std::round(after[0]), 1e-6) << after[0];
        else
            EXPECT_NEAR(after[0] - before[0], 1.0, 1e-6);
    }
    frame->ExecuteMdiCommand("G90");
    ASSERT_TRUE(UntilIdle());
}

TEST_F(DemoMotion, EachPurposeHasOneControlPerPage)
{
    // Every page holds one copy at most of each operator control.
    const char* labels[] = {"Spindle CW", "Spindle CCW", "Flood Coolant", "Mist Coolant", "THC",
                            "to park position", "to zero position", "Home all", "Open MDI...", "Rotation...",
                            "round position"};
    for (wxWindow* page : P().page) {
        std::function<int(wxWindow*, const wxString&)> count = [&](wxWindow* w, const wxString& label) {
            int n = w->GetLabel() == label ? 1 : 0;
            for (wxWindow* c : w->GetChildren())
                n += count(c, label);
            return n;
        };
        for (const char* l : labels)
            EXPECT_LE(count(page, l), 1) << l << " on " << page->GetName();
    }
    for (int page = 0; page < MainPages::PageCount; ++page) {
        int sliders = 0, lists = 0;
        std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
            sliders += dynamic_cast<wxSlider*>(w) ? 1 : 0;
            // The I/O lists of "Diagnostics" are check lists.
            lists += dynamic_cast<wxListBox*>(w) && !dynamic_cast<wxCheckListBox*>(w) ? 1 : 0;
            for (wxWindow* c : w->GetChildren())
                walk(c);
        };
        walk(P().page[page]);
        EXPECT_EQ(sliders, page == MainPages::Program ? 3 : 0) << page;
        EXPECT_EQ(lists, page == MainPages::JogSetup ? 2 : 0) << page;
    }
}

TEST_F(DemoMotion, TheThcToggleOfEveryPageAndTheVoltageControlsReachTheMachine)
{
    Simulation* sim = frame->GetSimulation();
    for (int page = 0; page < MainPages::PageCount; ++page) {
        const bool before = sim->GetThcState().IsOn();
        Toggle(P().thc[page]);
        EXPECT_NE(sim->GetThcState().IsOn(), before) << page;
        frame->Timer1Tick();
        for (wxToggleButton* t : P().thc)
            EXPECT_EQ(t->GetValue(), sim->GetThcState().IsOn()) << page;
    }
    P().autoVolt->SetValue(true);
    Send(P().autoVolt, wxEVT_CHECKBOX);
    EXPECT_TRUE(sim->GetThcState().IsAutomatic());
    frame->ThirdOverrideUp();
    EXPECT_EQ(P().thirdSlider->GetValue(), 100);
    frame->ThirdOverrideUp();
    EXPECT_EQ(P().thirdSlider->GetValue(), 101);
    Click(P().thirdSetAs100);
    EXPECT_DOUBLE_EQ(frame->GetThirdOverride(), 100);
    EXPECT_EQ(P().thirdSlider->GetValue(), 100);
    // The sliders go through the registry to the same operations.
    P().spindleSlider->SetValue(120);
    Send(P().spindleSlider, wxEVT_SLIDER, 120);
    EXPECT_DOUBLE_EQ(frame->GetSpindleOverride(), 120);
    EXPECT_NEAR(sim->GetSpindleOverride(), 120, 1e-9);
}

TEST_F(DemoMotion, TheHomingButtonsOfBothPagesStartAndStopIt)
{
    // "Home all" of "Jog/Setup".
    Click(P().homeAll);
    EXPECT_EQ(frame->GetManualAction(), ManualHoming);
    ASSERT_TRUE(UntilIdle());
    // "Home\nall" of "Diagnostics"; a second press stops the homing.
    Click(P().zeroAll[MainPages::Diagnostics]);
    EXPECT_EQ(frame->GetManualAction(), ManualHoming);
    Click(P().zeroAll[MainPages::Diagnostics]);
    ASSERT_TRUE(UntilIdle());
    // The "Home" button of an axis row asks for its axis first.
    frame->confirmAxis = false;
    wxButton* z = P().coordDisplay[MainPages::Diagnostics]->GetAxisButton(2);
    ASSERT_NE(z, nullptr);
    Click(z);
    ASSERT_EQ(frame->confirmed.size(), 1u);
    EXPECT_EQ(frame->confirmed[0], "Z");
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
    EXPECT_TRUE(P().homeAll->IsEnabled());
}

TEST_F(DemoMotion, HomingRunsEndsAndIsRefusedWithoutTheRight)
{
    frame->StartHoming(-1);
    EXPECT_EQ(frame->GetManualAction(), ManualHoming);
    ASSERT_TRUE(UntilIdle());
    EXPECT_TRUE(frame->confirmed.empty()); // all axes: no confirmation

    // One axis asks first; Cancel starts nothing.
    frame->confirmAxis = false;
    frame->StartHoming(2);
    ASSERT_EQ(frame->confirmed.size(), 1u);
    EXPECT_EQ(frame->confirmed[0], "Z");
    EXPECT_EQ(frame->GetManualAction(), ManualNone);

    // With the custom-macro order homing runs as an MDI line.
    GetMachineParams().HomingOrder = HomingOrderMacro;
    frame->confirmAxis = true;
    frame->StartHoming(2);
    EXPECT_EQ(frame->GetManualAction(), ManualMdi);
    ASSERT_TRUE(UntilIdle());
    EXPECT_TRUE(Listed("Completed at: "));

    // The right is asked at the action: the hot key cannot pass it either.
    LogInAs(3);
    g_boxes.clear();
    frame->StartHoming(-1);
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_TRUE(g_boxes[0].Contains("no rights"));
}

TEST_F(DemoMotion, OverridesReachTheMachineAndFeedHoldNeedsNoRight)
{
    Simulation* sim = frame->GetSimulation();
    frame->FeedOverrideUp();
    EXPECT_DOUBLE_EQ(frame->GetFeedOverride(), 103);
    EXPECT_NEAR(sim->GetFeedOverride(), 103, 1e-9);
    EXPECT_EQ(P().feedSlider->GetValue(), 103);
    frame->SetFeedOverride(160);
    EXPECT_DOUBLE_EQ(frame->GetFeedOverride(), 150);
    frame->SpindleOverrideDown();
    EXPECT_DOUBLE_EQ(frame->GetSpindleOverride(), 97);
    EXPECT_NEAR(sim->GetSpindleOverride(), 97, 1e-9);
    frame->ThirdOverrideUp();
    EXPECT_DOUBLE_EQ(frame->GetThirdOverride(), 100.5);
    // "Set as 100%" takes the third override back to 100; "Auto volt" goes
    // to the machine's torch height control.
    frame->AcceptThirdOverride();
    EXPECT_DOUBLE_EQ(frame->GetThirdOverride(), 100);
    frame->SetAutoVolt(true);
    EXPECT_TRUE(sim->GetThcState().IsAutomatic());
    // The reset button.
    Click(P().feedReset);
    EXPECT_DOUBLE_EQ(frame->GetFeedOverride(), 100);

    // Without the override rights nothing changes ...
    LogInAs(3);
    frame->SetFeedOverride(50);
    frame->SetSpindleOverride(50);
    EXPECT_DOUBLE_EQ(frame->GetFeedOverride(), 100);
    EXPECT_DOUBLE_EQ(frame->GetSpindleOverride(), 97);
    // ... but feed hold still holds the feed and resume gives it back.
    frame->OnAbortOrFeedHold();
    EXPECT_DOUBLE_EQ(frame->GetFeedOverride(), 0);
    EXPECT_NEAR(sim->GetFeedOverride(), 0, 1e-9);
    frame->OnFeedResume();
    EXPECT_DOUBLE_EQ(frame->GetFeedOverride(), 100);
    EXPECT_NEAR(sim->GetFeedOverride(), 100, 1e-9);
}

TEST_F(DemoMotion, SpindleAndCoolantButtonsRunTheirCodesAndFollowTheMachine)
{
    MachineState& st = SimState();
    MotionState& m = frame->GetMotion();
    Toggle(P().spindleCw[0]);
    ASSERT_TRUE(UntilStanding());
    frame->Timer1Tick();
    EXPECT_TRUE(st.TestModeBit(MODE_SPINDLE_CW));
    EXPECT_TRUE(P().spindleCw[0]->GetValue());
    // Counter-clockwise while clockwise runs: M4 (its bit is off).
    Toggle(P().spindleCcw[1]);
    ASSERT_TRUE(UntilStanding());
    frame->Timer1Tick();
    EXPECT_TRUE(st.TestModeBit(MODE_SPINDLE_CCW));
    EXPECT_FALSE(P().spindleCw[0]->GetValue());
    EXPECT_TRUE(P().spindleCcw[0]->GetValue());
    Toggle(P().spindleCcw[1]);
    ASSERT_TRUE(UntilStanding());
    frame->Timer1Tick();
    EXPECT_FALSE(st.TestModeBit(MODE_SPINDLE_CCW));
    EXPECT_FALSE(P().spindleCcw[0]->GetValue());

    // Flood: M8, then M9.
    Toggle(P().floodCoolant[0]);
    ASSERT_TRUE(UntilStanding());
    frame->Timer1Tick();
    EXPECT_TRUE(st.TestModeBit(MODE_COOLANT_M8));
    EXPECT_TRUE(P().floodCoolant[0]->GetValue());
    frame->GetNotebook()->SetSelection(1);
    wxTheApp->Yield(true);
    qvtest::SaveScreenshot(frame, "mainframe_motion_flood_on");
    Toggle(P().floodCoolant[0]);
    ASSERT_TRUE(UntilStanding());
    frame->Timer1Tick();
    EXPECT_FALSE(st.TestModeBit(MODE_COOLANT_M8));

    // A click whose code does not run: the button shows the machine again.
    m.manualAction = ManualHoming; // busy with something else
    P().spindleCw[0]->SetValue(true);    // what the click did to the toggle
    Toggle(P().spindleCw[0]);
    EXPECT_FALSE(P().spindleCw[0]->GetValue());
    EXPECT_FALSE(st.TestModeBit(MODE_SPINDLE_CW));
    m.manualAction = ManualNone;
}

TEST_F(DemoMotion, DuringARunOnlyTheCoolantsSwitchAndTheWorkerDoesIt)
{
    // Feed hold keeps the run standing in its first move.
    const fs::path prog = fs::path(tmp.path()) / "hold.nc";
    qvtest::WriteFile(prog, "%\nG1 X2 F600\nM30\n");
    ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8(prog.string())));
    frame->OnAbortOrFeedHold();
    wxCommandEvent start(wxEVT_TOGGLEBUTTON, Quorvane2Frame::ID_START);
    frame->ProcessWindowEvent(start);
    ASSERT_TRUE(frame->GetRunState().IsRunning()) << frame->GetParser().GetErrorText();
    ASSERT_TRUE(frame->GetBackEnd()->IsBusy());
    MachineState& st = SimState();
    Toggle(P().floodCoolant[0]);
    EXPECT_TRUE(st.TestModeBit(MODE_COOLANT_M8));
    Toggle(P().spindleCw[0]);
    EXPECT_FALSE(st.TestModeBit(MODE_SPINDLE_CW));
    frame->Timer1Tick();
    EXPECT_TRUE(P().floodCoolant[1]->GetValue());
    frame->OnFeedResume();
    ASSERT_TRUE(Tick([&] { return !frame->GetRunState().IsRunning(); }));
    EXPECT_NEAR(Position()[0], 2, 1e-6);
}

// The spindle and coolant rights hold for every way in: a hot key or the
// handset's coolant button of a user without them switches nothing, idle
// or during a run, and says why.
TEST_F(DemoMotion, SpindleAndCoolantHotKeysAskTheirRights)
{
    MachineState& st = SimState();
    const int bits[] = {MODE_SPINDLE_CW, MODE_SPINDLE_CCW, MODE_COOLANT_M7, MODE_COOLANT_M8};
    LogInAs(3);
    frame->EnableJogging();
    for (int type : {3, 4, 7, 8}) {
        g_boxes.clear();
        frame->ToggleSpindleOrCoolant(type);
        ASSERT_TRUE(UntilStanding());
        frame->Timer1Tick();
        for (int bit : bits)
            EXPECT_FALSE(st.TestModeBit(bit)) << "type " << type << " bit " << bit;
        ASSERT_EQ(g_boxes.size(), 1u) << "type " << type;
        EXPECT_TRUE(g_boxes[0].Contains("no rights"));
    }
    // During a run the coolants switch directly: not without the right.
    LogInAs(0);
    const fs::path prog = fs::path(tmp.path()) / "hold.nc";
    qvtest::WriteFile(prog, "%\nG1 X2 F600\nM30\n");
    ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8(prog.string())));
    frame->OnAbortOrFeedHold();
    wxCommandEvent start(wxEVT_TOGGLEBUTTON, Quorvane2Frame::ID_START);
    frame->ProcessWindowEvent(start);
    ASSERT_TRUE(frame->GetRunState().IsRunning()) << frame->GetParser().GetErrorText();
    LogInAs(3);
    g_boxes.clear();
    frame->ToggleSpindleOrCoolant(8);
    frame->Timer1Tick();
    EXPECT_FALSE(st.TestModeBit(MODE_COOLANT_M8));
    EXPECT_EQ(g_boxes.size(), 1u);
    // The superuser's hot key still switches it.
    LogInAs(0);
    frame->ToggleSpindleOrCoolant(8);
    EXPECT_TRUE(st.TestModeBit(MODE_COOLANT_M8));
    frame->ToggleSpindleOrCoolant(8);
    frame->OnFeedResume();
    ASSERT_TRUE(Tick([&] { return !frame->GetRunState().IsRunning(); }));
}

// No program starts while a manual action holds the machine: in handwheel
// mode (the wheel would go on driving its axis) or during a step jog whose
// key is still held (its release would stop the motion of the run).
TEST_F(DemoMotion, NoProgramStartsWhileAManualActionRuns)
{
    const fs::path prog = fs::path(tmp.path()) / "part.nc";
    qvtest::WriteFile(prog, "%\nG1 X2 F600\nM30\n");
    ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8(prog.string())));
    ASSERT_TRUE(frame->HandwheelMode(true));
    frame->OnStartButton(); // the hot key "Start program"
    EXPECT_FALSE(frame->GetRunState().IsRunning());
    EXPECT_FALSE(frame->GetBackEnd()->IsBusy());
    frame->LeaveHandwheelMode();
    frame->GetMotion().jogStep = 1;
    frame->Hotkey_JogStart(0, true, -1, -1, true);
    ASSERT_TRUE(UntilStanding());
    ASSERT_EQ(frame->GetManualAction(), ManualMove);
    frame->OnStartButton();
    EXPECT_FALSE(frame->GetRunState().IsRunning());
    frame->Hotkey_JogStop();
    ASSERT_TRUE(UntilIdle());
    // With nothing held the program starts and runs to its end; the start
    // takes the jog controls away at once, not at the next tick.
    frame->OnStartButton();
    EXPECT_TRUE(frame->GetRunState().IsRunning());
    EXPECT_FALSE(P().jog[MainPages::JogXUp]->IsEnabled());
    EXPECT_FALSE(frame->IsJogEnabled());
    ASSERT_TRUE(Tick([&] { return !frame->GetRunState().IsRunning(); }));
    EXPECT_NEAR(Position()[0], 2, 1e-6);
}

TEST_F(DemoMotion, MdiLinesRunQueueAndStopDropsTheQueue)
{
    frame->OpenMdi();
    MdiDialog* mdi = frame->GetMdiWindow();
    ASSERT_NE(mdi, nullptr);
    frame->OpenMdi(); // the second opening shows the same window
    EXPECT_EQ(frame->GetMdiWindow(), mdi);
    qvtest::SaveScreenshot(mdi, "mainframe_motion_mdi");

    // With "ModalG53" 0 (always modal) the interpreter refuses G53 beside
    // another G word (-1074) before it moves: the MDI run says so, as a
    // program run does, and the machine stays.
    const int modalG53 = GetGeneralParams().ModalG53;
    GetGeneralParams().ModalG53 = 0;
    frame->ExecuteMdiCommand("G90 G53 G0 X10 Y10 Z-30");
    ASSERT_TRUE(UntilIdle());
    EXPECT_NEAR(Position()[0], 0, 1e-6);
    EXPECT_NEAR(Position()[1], 0, 1e-6);
    EXPECT_NEAR(Position()[2], 0, 1e-6);
    EXPECT_TRUE(Listed("modal G53 not allowed with extra G command"));
    EXPECT_TRUE(Listed("Stopped by an error at: "));
    EXPECT_TRUE(Listed("Elapsed time: "));

    // Non-modal G53: the lines run in turn.
    GetGeneralParams().ModalG53 = 1;
    frame->ExecuteMdiCommand("G90 G53 G0 X10");
    EXPECT_EQ(frame->GetManualAction(), ManualMdi);
    EXPECT_TRUE(frame->GetRunState().IsRunning());
    frame->ExecuteMdiCommand("G53 G0 Y7");
    frame->ExecuteMdiCommand("G53 G0 Z-3");
    EXPECT_EQ(frame->GetMotion().mdiQueue.Size(), 2u);
    ASSERT_TRUE(UntilIdle());
    EXPECT_NEAR(Position()[0], 10, 1e-6);
    EXPECT_NEAR(Position()[1], 7, 1e-6);
    EXPECT_NEAR(Position()[2], -3, 1e-6);
    EXPECT_FALSE(frame->GetRunState().IsRunning());

    // Stop drops what is queued.
    frame->ExecuteMdiCommand("G53 G0 X20");
    frame->ExecuteMdiCommand("G53 G0 Y40");
    frame->StopMdiCommand();
    EXPECT_TRUE(frame->GetMotion().mdiQueue.Empty());
    ASSERT_TRUE(UntilIdle());
    EXPECT_NEAR(Position()[1], 7, 1e-6);
    GetGeneralParams().ModalG53 = modalG53;

    // "G79" runs only while the changer state is known.
    SimState().SetVar(940, 0);
    frame->ExecuteMdiCommand("G79");
    ASSERT_TRUE(UntilIdle());
    EXPECT_FALSE(frame->GetRunState().IsRunning());

    // Without the right the MDI window does not open by the hot key.
    LogInAs(3);
    g_boxes.clear();
    mdi->Hide();
    frame->OpenMdi();
    EXPECT_FALSE(mdi->IsShown());
    EXPECT_EQ(g_boxes.size(), 1u);
}

// With "ModalG53" 0 (always modal, as the router sets ship it) a line with
// G53 beside another G word is refused, and nothing of it stays: the work
// offset, the units and the distance mode are those of before, and the
// loaded program, valid in G54, is not checked again in machine
// coordinates.
TEST_F(DemoMotion, ARefusedMdiLineLeavesNoModalStateBehind)
{
    MachineParams& mp = GetMachineParams();
    mp.Axis[2].MinPosition = -100;
    mp.Axis[2].MaxPosition = 0;
    mp.WorkOffset[0][2] = -50; // G54: work Z 0 is 50 below machine Z 0
    const int modalG53 = GetGeneralParams().ModalG53;
    GetGeneralParams().ModalG53 = 0;
    frame->OnCoordMode(1);
    MachineState& state = *GetCurrentState();
    ASSERT_EQ(state.GetCurrTransNum(), 1);
    const fs::path program = tmp.path() / "g54.nc";
    qvtest::WriteFile(program, "%\nG54\nG0 X1 Y1\nG0 Z5\nG1 Z-1 F100\nG0 Z5\nM30\n");
    ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8(program.string())));
    ASSERT_TRUE(UntilIdle());
    ASSERT_FALSE(Listed("above upper limit"));
    const uint32_t modes = state.GetModeWord();
    for (const char* line : {"G53 G0 X10 Y10 Z-30", "G20 G91 G53 G0 X0.1 Y0.1 Z-0.5"}) {
        SCOPED_TRACE(line);
        frame->GetMessageList()->Clear();
        frame->ExecuteMdiCommand(line);
        ASSERT_TRUE(UntilIdle());
        EXPECT_TRUE(Listed("modal G53 not allowed with extra G command"));
        EXPECT_NEAR(Position()[0], 0, 1e-6);
        EXPECT_EQ(state.GetCurrTransNum(), 1);
        EXPECT_EQ(state.TestModeBit(MODE_INCH), ((modes >> MODE_INCH) & 1u) != 0);
        EXPECT_EQ(state.TestModeBit(MODE_INCREMENTAL), ((modes >> MODE_INCREMENTAL) & 1u) != 0);
        wxString list;
        for (const wxString& l : frame->GetMessageList()->GetLines())
            list << l << "\n";
        EXPECT_FALSE(Listed("above upper limit")) << list;
        EXPECT_FALSE(Listed("out of range")) << list;
    }
    GetGeneralParams().ModalG53 = modalG53;
}

TEST_F(DemoMotion, ParkAndZeroMovesTravelAtTheSafeHeightAndEndByTheTimer)
{
    // From Z -10 the park move at Z 10 travels at 10.
    frame->ExecuteMdiCommand("G53 G0 Z-10");
    ASSERT_TRUE(UntilIdle());
    Toggle(P().toParkPosition);
    EXPECT_TRUE(P().toParkPosition->GetValue());
    EXPECT_EQ(frame->GetManualAction(), ManualMove);
    ASSERT_TRUE(UntilIdle());
    EXPECT_FALSE(P().toParkPosition->GetValue());
    const AxisVector park = Position();
    EXPECT_NEAR(park[0], 20, 1e-6);
    EXPECT_NEAR(park[1], 30, 1e-6);
    EXPECT_NEAR(park[2], 10, 1e-6);

    // "XY only": Z and the rotary axes stay.
    P().moveAxes->SetSelection(MoveXYOnly);
    Toggle(P().toZeroPosition);
    ASSERT_TRUE(UntilIdle());
    const AxisVector zero = SimState().GetActiveTransformation()->ToMachine(AxisVector());
    EXPECT_NEAR(Position()[0], zero[0], 1e-6);
    EXPECT_NEAR(Position()[1], zero[1], 1e-6);
    EXPECT_NEAR(Position()[2], 10, 1e-6);

    // A second press during the move stops it.
    P().moveAxes->SetSelection(MoveAllAxes);
    GetMachineParams().ParkPos = qvtest::Vec(400, 300, 10);
    frame->GetMotion().jogSpeed = 0.5;
    Toggle(P().toParkPosition);
    EXPECT_EQ(frame->GetManualAction(), ManualMove);
    Toggle(P().toParkPosition);
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
    EXPECT_FALSE(P().toParkPosition->GetValue());
    ASSERT_TRUE(UntilStanding());
    EXPECT_LT(Position()[0], 400);
}

TEST_F(DemoMotion, MovesAndTheLiftAfterZeroingAreRefusedAtTheKeepOutArea)
{
    GeneralParams& gp = GetGeneralParams();
    gp.AtcHasKeepout = true;
    gp.AtcKeepoutMin = Point3(5, 10, -50);
    gp.AtcKeepoutMax = Point3(15, 50, 40);
    // The park position (20, 30, 10) lies behind the box seen from 0,0.
    Toggle(P().toParkPosition);
    EXPECT_TRUE(Listed("Collision with ATC keepout area"));
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
    EXPECT_TRUE(UntilStanding());
    EXPECT_NEAR(Position()[0], 0, 1e-6);

    // The lift after zeroing is a move of its own: refused into the box, and
    // while it runs no jog starts.
    AxisVector into = Position();
    into[0] = 10;
    into[1] = 20;
    frame->GetMessageList()->Clear();
    EXPECT_FALSE(frame->StartZeroLift(into));
    EXPECT_TRUE(Listed("Collision with ATC keepout area"));
    AxisVector up = Position();
    up[2] = 30;
    frame->GetMotion().jogSpeed = 1;
    ASSERT_TRUE(frame->StartZeroLift(up));
    EXPECT_EQ(frame->GetManualAction(), ManualMove);
    frame->Hotkey_JogStart(0, true, -1, -1, true);
    ASSERT_TRUE(UntilIdle());
    EXPECT_NEAR(Position()[2], 30, 1e-6);
    EXPECT_NEAR(Position()[0], 0, 1e-6);
}

TEST_F(DemoMotion, RotationRunsAsAnMdiCommand)
{
    RotateDialog::ResetShared();
    wxCommandEvent click(wxEVT_BUTTON, MainPages::ID_BUTTON22);
    auto turn = [&](double from, int step, int times, const wxString& axis) {
        frame->rotation = [=](RotateDialog& d) {
            d.SetCurrentAngle(from);
            if (!axis.empty())
                d.SelectAxis(axis);
            for (int i = 0; i < times; ++i)
                d.PressStep(axis.empty() ? 0 : 1, step);
            return int(wxID_OK);
        };
        frame->ProcessWindowEvent(click);
    };
    turn(0, 15, 2, "");
    EXPECT_EQ(frame->GetManualAction(), ManualMdi);
    ASSERT_TRUE(UntilIdle());
    EXPECT_NEAR(SimState().GetActiveTransformation()->MapAngle(0), 30, 1e-6);
    turn(30, -15, 2, "");
    ASSERT_TRUE(UntilIdle());
    EXPECT_NEAR(SimState().GetActiveTransformation()->MapAngle(0), 0, 1e-6);
    // A rotary target alone moves A directly.
    turn(0, 15, 3, "A");
    ASSERT_TRUE(UntilIdle());
    EXPECT_NEAR(Position()[3], 45, 1e-6);
    RotateDialog::ResetShared();
}

TEST_F(DemoMotion, JogHotKeysAskTheJogRights)
{
    frame->GetMotion().jogStep = 1;
    LogInAs(3);
    frame->EnableJogging();
    frame->Hotkey_JogStart(0, true, -1, -1, true);
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
    EXPECT_FALSE(P().jog[MainPages::JogXUp]->IsEnabled());
    LogInAs(2); // "Default User" may jog
    frame->EnableJogging();
    EXPECT_TRUE(P().jog[MainPages::JogXUp]->IsEnabled());
    frame->Hotkey_JogStart(0, true, -1, -1, true);
    EXPECT_EQ(frame->GetManualAction(), ManualMove);
    ASSERT_TRUE(UntilStanding());
    frame->Hotkey_JogStop();
    EXPECT_NEAR(Position()[0], 1, 1e-6);
}

// A jog hot key asks for a speed entry the list does not hold (the list
// has three entries and no rapid row, "fast" asks for entry 3): the jog
// runs at the fastest entry listed, not at the axes' full speed that the
// list does not offer.
TEST_F(DemoMotion, AJogHotKeyBeyondTheSpeedListJogsAtTheFastestEntry)
{
    ASSERT_FALSE(GetMachineParams().JogRapid);
    ASSERT_EQ(frame->JogSpeedOfIndex(2), 100); // 6000 mm/min
    MachineParams& mp = GetMachineParams();
    const double maxVelocity = mp.Axis[0].MaxVelocity;
    mp.Axis[0].MaxVelocity = 1000;
    frame->GetMotion().jogStep = 0; // continuous
    clock.realUs = 1000;              // a tenth of the machine's time
    frame->Hotkey_JogStart(0, true, 3, -1, true);
    ASSERT_EQ(frame->GetManualAction(), ManualMove);
    double fastest = 0;
    for (int i = 0; i < 25; ++i) {
        frame->Timer1Tick();
        fastest = std::max(fastest, frame->GetBackEnd()->GetActualFeed());
        std::this_thread::sleep_for(10ms);
    }
    frame->Hotkey_JogStop();
    clock.realUs = 0;
    ASSERT_TRUE(UntilIdle());
    mp.Axis[0].MaxVelocity = maxVelocity;
    EXPECT_GT(fastest, 0);
    EXPECT_LE(fastest, 6000 * 1.001);
}

TEST_F(DemoMotion, LosingTheFocusStopsARunningJog)
{
    frame->GetMotion().jogStep = 0; // continuous: the jog runs until stopped
    frame->Hotkey_JogStart(0, true, -1, -1, true);
    ASSERT_EQ(frame->GetManualAction(), ManualMove);
    // Becoming active changes nothing; losing the focus stops the jog.
    for (bool active : {true, false}) {
        wxActivateEvent e(wxEVT_ACTIVATE, active);
        e.SetEventObject(frame);
        frame->ProcessWindowEvent(e);
        if (active) {
            EXPECT_EQ(frame->GetManualAction(), ManualMove);
        }
    }
    // A continuous jog that was not stopped would still run.
    ASSERT_TRUE(UntilIdle());
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
}

// Every way a direct move ends gives the controls back that its start took
// away: Start, Rewind, the jog pad, "Home all", park and zero, spindle,
// coolant and tool change (the jog hot keys too).
TEST_F(DemoMotion, EveryEndOfADirectMoveGivesTheControlsBack)
{
    qvtest::WriteFile(tmp.path() / "part.nc", "%\nG0 X1\nM30\n");
    ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8((tmp.path() / "part.nc").string())));
    GUI_Handler& gui = *frame->GetGuiHandler();
    // The names of the controls that are disabled.
    auto locked = [&] {
        std::vector<std::string> off;
        const std::pair<bool, const char*> controls[] = {
            {gui.IsControlEnabled(1), "Start"},
            {gui.IsControlEnabled(6), "Rewind"},
            {P().jog[MainPages::JogXUp]->IsEnabled(), "jog X+"},
            {P().jog[MainPages::JogZUp]->IsEnabled(), "jog Z+"},
            {gui.IsControlEnabled(40), "Home all"},
            {P().toParkPosition->IsEnabled(), "to park position"},
            {P().toZeroPosition->IsEnabled(), "to zero position"},
            {gui.IsControlEnabled(7), "spindle"},
            {gui.IsControlEnabled(9), "mist"},
            {gui.IsControlEnabled(10), "flood"},
            {gui.IsControlEnabled(13), "tool change"},
            {frame->IsJogEnabled(), "jog hot keys"},
        };
        for (const auto& [on, name] : controls)
            if (!on)
                off.push_back(name);
        return off;
    };
    ASSERT_EQ(locked(), std::vector<std::string>{});
    struct WayOut {
        const char* name;
        std::function<void()> start; // a slow move that is still running
        std::function<void()> end;   // nothing when the move ends by itself
    };
    auto deactivate = [&] {
        wxActivateEvent e(wxEVT_ACTIVATE, false);
        e.SetEventObject(frame);
        frame->ProcessWindowEvent(e);
    };
    auto park = [&] { Toggle(P().toParkPosition); };
    const WayOut ways[] = {
        {"second press of the toggle", park, park},
        {"the window loses the focus", park, deactivate},
        {"zero move, window loses the focus", [&] { Toggle(P().toZeroPosition); }, deactivate},
        {"a jog stop (key released)", park, [&] { frame->Hotkey_JogStop(); }},
        {"the travel limit reached", [&] {
             GetMachineParams().ParkPos = qvtest::Vec(5000, 0, 0); // limited to the travel
             park();
         }, nullptr},
        {"a lift after zeroing, focus lost", [&] {
             AxisVector up = Position();
             up[2] += 50;
             ASSERT_TRUE(frame->StartZeroLift(up));
         }, deactivate},
        {"one axis to zero, key released", [&] { frame->OnMoveToZero(0); }, [&] { frame->OnMoveToZero(-1); }},
    };
    for (const WayOut& w : ways) {
        SCOPED_TRACE(w.name);
        frame->ExecuteMdiCommand("G53 G0 X100 Y50 Z0");
        ASSERT_TRUE(UntilIdle());
        GetMachineParams().ParkPos = qvtest::Vec(0, 0, 0);
        frame->GetMotion().jogSpeed = w.end ? 0.5 : 50;
        w.start();
        ASSERT_EQ(frame->GetManualAction(), ManualMove);
        if (w.name == ways[0].name) {
            EXPECT_FALSE(P().jog[MainPages::JogXUp]->IsEnabled()) << "a direct move locks the jog pad";
        }
        if (w.end)
            w.end();
        ASSERT_TRUE(UntilIdle());
        EXPECT_EQ(locked(), std::vector<std::string>{});
        EXPECT_FALSE(P().toParkPosition->GetValue());
        EXPECT_FALSE(P().toZeroPosition->GetValue());
        // And the controls work: a jog step moves the machine.
        frame->GetMotion().jogStep = 1;
        const double x = Position()[0];
        frame->Hotkey_JogStart(0, false, -1, -1, true);
        ASSERT_TRUE(UntilStanding());
        frame->Hotkey_JogStop();
        EXPECT_NEAR(Position()[0], x - 1, 1e-6);
        frame->GetMotion().jogStep = 0;
    }
    GetMachineParams().ParkPos = qvtest::Vec(20, 30, 10);
}

// A handwheel left after the controls were enabled during its jog (the
// safety state changed meanwhile) gives them back at the next tick.
TEST_F(DemoMotion, LeavingTheHandwheelGivesTheControlsBack)
{
    ASSERT_TRUE(frame->HandwheelMode(true));
    frame->EnableJogging();
    EXPECT_FALSE(P().toParkPosition->IsEnabled());
    ASSERT_TRUE(frame->HandwheelMode(false));
    frame->Timer1Tick();
    EXPECT_TRUE(P().toParkPosition->IsEnabled());
    EXPECT_TRUE(P().jog[MainPages::JogXUp]->IsEnabled());
}

// The rotation dialog's "Execute": the rotation line runs first, then the
// stepped A axis moves to its workpiece target, converted to machine
// coordinates through the active offset.
TEST_F(DemoMotion, TheRotationButtonRunsTheLineThenMovesTheRotaryAxis)
{
    MachineState& state = *GetCurrentState();
    GetMachineParams().WorkOffset[0][3] = 10; // G54 shifts A by 10 degrees
    state.SetCurrOffsetFromFile(1);
    state.SetPosition(state.GetActiveTransformation()->ToWorkpiece(Position()));
    ASSERT_EQ(state.GetCurrTransNum(), 1);
    ASSERT_NEAR(Position()[3], 0, 1e-9);
    RotateDialog::ResetShared();
    frame->rotation = [](RotateDialog& d) {
        d.SetCurrentAngle(0);
        d.PressStep(0, 90);
        d.SelectAxis("A");
        d.PressStep(1, 90); // A from -10 to 80 in the workpiece: 90 on the machine
        return int(wxID_OK);
    };
    wxCommandEvent click(wxEVT_BUTTON, MainPages::ID_BUTTON22);
    frame->ProcessWindowEvent(click);
    EXPECT_EQ(frame->GetManualAction(), ManualMdi);
    EXPECT_TRUE(Tick([&] {
        return std::fabs(Position()[3] - 90) < 1e-6 && frame->GetManualAction() == ManualNone &&
               !frame->GetBackEnd()->IsBusy();
    })) << "A at " << Position()[3];
    EXPECT_TRUE(state.TestModeBit(MODE_ROTATION));
    EXPECT_NEAR(state.GetActiveTransformation()->ToWorkpiece(Position())[3], 80, 1e-6);
    qvtest::SaveScreenshot(frame, "rotation_done");
    RotateDialog::ResetShared();
    GetMachineParams().WorkOffset[0][3] = 0;
}

// A running direct move keeps its own toggle enabled, and a press of it
// stops the move; Escape stops every manual move.
TEST_F(DemoMotion, ARunningDirectMoveStopsByItsToggleAndEveryManualMoveByEscape)
{
    // The start positions in machine coordinates: non-modal G53 (the
    // always-modal mode refuses G53 beside G0).
    const int modalG53 = GetGeneralParams().ModalG53;
    GetGeneralParams().ModalG53 = 1;
    auto escape = [&] {
        wxKeyEvent e(wxEVT_CHAR_HOOK);
        e.m_keyCode = WXK_ESCAPE;
        e.SetEventObject(frame);
        frame->ProcessWindowEvent(e);
    };
    struct Move {
        const char* name;
        std::function<void()> start;
        std::function<void()> stop;
    };
    const Move moves[] = {
        {"park, its toggle again", [&] { Toggle(P().toParkPosition); },
         [&] {
             EXPECT_TRUE(P().toParkPosition->IsEnabled());
             EXPECT_FALSE(P().toZeroPosition->IsEnabled());
             Toggle(P().toParkPosition);
         }},
        {"zero, its toggle again", [&] { Toggle(P().toZeroPosition); },
         [&] {
             EXPECT_TRUE(P().toZeroPosition->IsEnabled());
             EXPECT_FALSE(P().toParkPosition->IsEnabled());
             Toggle(P().toZeroPosition);
         }},
        {"park, Escape", [&] { Toggle(P().toParkPosition); }, escape},
        {"zero, Escape", [&] { Toggle(P().toZeroPosition); }, escape},
        {"a continuous jog, Escape", [&] { frame->Hotkey_JogStart(0, false, -1, -1, true); }, escape},
        {"X to zero, Escape", [&] { frame->OnMoveToZero(0); }, escape},
    };
    // The test clock lets the worker run as fast as it can: once a move has
    // come 10 mm from X300 it waits until the stop has been given, so that a
    // test thread held up on a loaded machine still stops it in its middle.
    BackEnd* be = frame->GetBackEnd();
    const auto armed = std::make_shared<std::atomic<bool>>(false);
    simtest::WorkerHold hold(clock, be, [armed, be] {
        AxisVector at;
        be->GetActualPosition(at);
        return armed->load() && at[0] < 290;
    });
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        frame->ExecuteMdiCommand("G53 G0 X300 Y200 Z0");
        ASSERT_TRUE(UntilIdle());
        GetMachineParams().ParkPos = qvtest::Vec(0, 0, 0);
        frame->GetMotion().jogSpeed = 0.5;
        frame->GetMotion().jogStep = 0;
        *armed = true;
        m.start();
        ASSERT_EQ(frame->GetManualAction(), ManualMove);
        frame->Timer1Tick();
        m.stop();
        *armed = false;
        EXPECT_EQ(frame->GetManualAction(), ManualNone);
        ASSERT_TRUE(UntilStanding());
        EXPECT_GT(Position()[0], 250) << "the move ran on";
        EXPECT_FALSE(P().toParkPosition->GetValue());
        EXPECT_FALSE(P().toZeroPosition->GetValue());
        EXPECT_TRUE(P().toParkPosition->IsEnabled());
    }
    GetGeneralParams().ModalG53 = modalG53;
    GetMachineParams().ParkPos = qvtest::Vec(20, 30, 10);
}
