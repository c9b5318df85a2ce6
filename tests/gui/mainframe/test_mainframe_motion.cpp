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
#include "gui/panels/messagelist.h"
#include "gui/users/usermanagement.h"
#include "interp/simulation.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/sim/simenv.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/tglbtn.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::vector<wxString> g_boxes;
int RecordBox(const wxString& message, const wxString&, long)
{
    g_boxes.push_back(message);
    return wxOK;
}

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
};

class DemoMotion : public ::testing::Test {
protected:
    void SetUp() override
    {
        simtest::ResetMachine();
        g_boxes.clear();
        SetMessageBoxHandler(&RecordBox);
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
        users = std::make_unique<UserManagement>();
        SetUserManagement(users.get());
        LogInAs(0); // the superuser
        frame = new MotionFrame(&clock);
        frame->Show();
        frame->ShowStartupInfo();
        SimState().SetModeWord(0);
    }
    void TearDown() override
    {
        if (frame) {
            frame->CloseFrame(true);
            delete frame;
        }
        SetUserManagement(nullptr);
        SetMessageBoxHandler(nullptr);
        simtest::ResetMachine();
    }
    void LogInAs(int position) { const_cast<UserRecord&>(users->GetCurrentUser()) = users->GetUsers()[position]; }
    // The 40 ms timer until `done` (or 20 s).
    bool Tick(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < end) {
            frame->Timer1Tick();
            if (done())
                return true;
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(1ms);
        }
        return done();
    }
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
    void Toggle(int id)
    {
        wxCommandEvent e(wxEVT_TOGGLEBUTTON, id);
        e.SetEventObject(frame);
        frame->ProcessWindowEvent(e);
    }

    qvtest::TempDir tmp{false};
    simtest::TestClock clock;
    std::unique_ptr<UserManagement> users;
    MotionFrame* frame = nullptr;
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
        {0, Quorvane2Frame::ID_JOGXUP, 5, 0},
        {1, Quorvane2Frame::ID_JOGXUP, 0, -5},  // the pad turned a quarter: X+ jogs Y-
        {2, Quorvane2Frame::ID_JOGXUP, -5, 0},
        {0, Quorvane2Frame::ID_XDOWNYUP, -5, 5},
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
    frame->JogButton(Quorvane2Frame::ID_JOGZDOWN, true);
    ASSERT_TRUE(UntilStanding());
    frame->JogButton(Quorvane2Frame::ID_JOGZDOWN, false);
    EXPECT_NEAR(Position()[2], z - 5, 1e-6);
    // The pointer off the button ends the jog as a release does.
    frame->GetMotion().jogStep = 0;
    frame->JogButton(Quorvane2Frame::ID_JOGYUP, true);
    EXPECT_EQ(frame->GetManualAction(), ManualMove);
    frame->pointerOver = false;
    frame->JogButton(Quorvane2Frame::ID_JOGYUP, true);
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
    EXPECT_EQ(frame->GetMotion().feedSlider->GetValue(), 103);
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
    wxCommandEvent reset(wxEVT_BUTTON, Quorvane2Frame::ID_FEED_RESET);
    frame->ProcessWindowEvent(reset);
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
    Toggle(Quorvane2Frame::ID_SPINDLE_CW);
    ASSERT_TRUE(UntilStanding());
    frame->Timer1Tick();
    EXPECT_TRUE(st.TestModeBit(MODE_SPINDLE_CW));
    EXPECT_TRUE(m.spindleCw->GetValue());
    // Counter-clockwise while clockwise runs: M4 (its bit is off).
    Toggle(Quorvane2Frame::ID_SPINDLE_CCW);
    ASSERT_TRUE(UntilStanding());
    frame->Timer1Tick();
    EXPECT_TRUE(st.TestModeBit(MODE_SPINDLE_CCW));
    EXPECT_FALSE(m.spindleCw->GetValue());
    EXPECT_TRUE(m.spindleCcw->GetValue());
    Toggle(Quorvane2Frame::ID_SPINDLE_CCW);
    ASSERT_TRUE(UntilStanding());
    frame->Timer1Tick();
    EXPECT_FALSE(st.TestModeBit(MODE_SPINDLE_CCW));
    EXPECT_FALSE(m.spindleCcw->GetValue());

    // Flood: M8, then M9.
    Toggle(Quorvane2Frame::ID_FLOOD);
    ASSERT_TRUE(UntilStanding());
    frame->Timer1Tick();
    EXPECT_TRUE(st.TestModeBit(MODE_COOLANT_M8));
    EXPECT_TRUE(m.flood->GetValue());
    frame->GetNotebook()->SetSelection(1);
    wxTheApp->Yield(true);
    qvtest::SaveScreenshot(frame, "mainframe_motion_flood_on");
    Toggle(Quorvane2Frame::ID_FLOOD);
    ASSERT_TRUE(UntilStanding());
    frame->Timer1Tick();
    EXPECT_FALSE(st.TestModeBit(MODE_COOLANT_M8));

    // A click whose code does not run: the button shows the machine again.
    m.manualAction = ManualHoming; // busy with something else
    m.spindleCw->SetValue(true);    // what the click did to the toggle
    Toggle(Quorvane2Frame::ID_SPINDLE_CW);
    EXPECT_FALSE(m.spindleCw->GetValue());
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
    Toggle(Quorvane2Frame::ID_FLOOD);
    EXPECT_TRUE(st.TestModeBit(MODE_COOLANT_M8));
    Toggle(Quorvane2Frame::ID_SPINDLE_CW);
    EXPECT_FALSE(st.TestModeBit(MODE_SPINDLE_CW));
    frame->Timer1Tick();
    EXPECT_TRUE(frame->GetMotion().flood->GetValue());
    frame->OnFeedResume();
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
    EXPECT_TRUE(Listed("Completed at: "));
    EXPECT_TRUE(Listed("Elapsed time: "));

    // Stop drops what is queued.
    frame->ExecuteMdiCommand("G53 G0 X20");
    frame->ExecuteMdiCommand("G53 G0 Y40");
    frame->StopMdiCommand();
    EXPECT_TRUE(frame->GetMotion().mdiQueue.Empty());
    ASSERT_TRUE(UntilIdle());
    EXPECT_NEAR(Position()[1], 7, 1e-6);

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

TEST_F(DemoMotion, ParkAndZeroMovesTravelAtTheSafeHeightAndEndByTheTimer)
{
    MotionState& m = frame->GetMotion();
    // From Z -10 the park move at Z 10 travels at 10.
    frame->ExecuteMdiCommand("G53 G0 Z-10");
    ASSERT_TRUE(UntilIdle());
    Toggle(Quorvane2Frame::ID_PARK_TOGGLE);
    EXPECT_TRUE(m.parkToggle->GetValue());
    EXPECT_EQ(frame->GetManualAction(), ManualMove);
    ASSERT_TRUE(UntilIdle());
    EXPECT_FALSE(m.parkToggle->GetValue());
    const AxisVector park = Position();
    EXPECT_NEAR(park[0], 20, 1e-6);
    EXPECT_NEAR(park[1], 30, 1e-6);
    EXPECT_NEAR(park[2], 10, 1e-6);

    // "XY only": Z and the rotary axes stay.
    m.moveChoice->SetSelection(MoveXYOnly);
    Toggle(Quorvane2Frame::ID_ZERO_TOGGLE);
    ASSERT_TRUE(UntilIdle());
    const AxisVector zero = SimState().GetActiveTransformation()->ToMachine(AxisVector());
    EXPECT_NEAR(Position()[0], zero[0], 1e-6);
    EXPECT_NEAR(Position()[1], zero[1], 1e-6);
    EXPECT_NEAR(Position()[2], 10, 1e-6);

    // A second press during the move stops it.
    m.moveChoice->SetSelection(MoveAllAxes);
    GetMachineParams().ParkPos = qvtest::Vec(400, 300, 10);
    frame->GetMotion().jogSpeed = 0.5;
    Toggle(Quorvane2Frame::ID_PARK_TOGGLE);
    EXPECT_EQ(frame->GetManualAction(), ManualMove);
    Toggle(Quorvane2Frame::ID_PARK_TOGGLE);
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
    EXPECT_FALSE(m.parkToggle->GetValue());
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
    Toggle(Quorvane2Frame::ID_PARK_TOGGLE);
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
    const double none[3] = {std::nan(""), std::nan(""), std::nan("")};
    frame->ApplyRotation(true, 30, none);
    EXPECT_EQ(frame->GetManualAction(), ManualMdi);
    ASSERT_TRUE(UntilIdle());
    EXPECT_NEAR(SimState().GetActiveTransformation()->MapAngle(0), 30, 1e-6);
    frame->ApplyRotation(true, 0.005, none);
    ASSERT_TRUE(UntilIdle());
    EXPECT_NEAR(SimState().GetActiveTransformation()->MapAngle(0), 0, 1e-6);
    // A rotary target moves A directly.
    const double a[3] = {45, std::nan(""), std::nan("")};
    frame->ApplyRotation(false, 0, a);
    ASSERT_TRUE(UntilIdle());
    EXPECT_NEAR(Position()[3], 45, 1e-6);
}

TEST_F(DemoMotion, JogHotKeysAskTheJogRights)
{
    frame->GetMotion().jogStep = 1;
    LogInAs(3);
    frame->EnableJogging();
    frame->Hotkey_JogStart(0, true, -1, -1, true);
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
    EXPECT_FALSE(frame->GetMotion().jogButtons[Quorvane2Frame::ID_JOGXUP]->IsEnabled());
    LogInAs(2); // "Default User" may jog
    frame->EnableJogging();
    EXPECT_TRUE(frame->GetMotion().jogButtons[Quorvane2Frame::ID_JOGXUP]->IsEnabled());
    frame->Hotkey_JogStart(0, true, -1, -1, true);
    EXPECT_EQ(frame->GetManualAction(), ManualMove);
    ASSERT_TRUE(UntilStanding());
    frame->Hotkey_JogStop();
    EXPECT_NEAR(Position()[0], 1, 1e-6);
}
