// The network handset logic against a recording main window and back end.
#include <gtest/gtest.h>

#include "input/handwheel.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "tests/common/machineenv.h"
#include "tests/input/inputfakes.h"

using namespace qvtest;

namespace {

// Presses the buttons of a HandWheel, feeds it wheel and potentiometer values and checks its mode,
// lamps, pages and outgoing calls. A test sets flags or values, builds the handset with Make,
// calls its button methods, and calls Poll where it must read the wheel or see the back end's
// state. Modes are numbers: 1 is axis jog, 2 a start awaiting confirmation, 4 feed, 5 spindle, 6
// such a start on top of feed, 0 none of these. The parameters are global, so SetUp sets them anew
// for each test.
const auto* const g_env = AddMachineEnvironment([] { SetNineAxes(); });

class HandsetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        (void)g_env;
        SetNineAxes();
        MachineParams& mp = GetMachineParams();
        for (int k = 0; k < 9; ++k)
            mp.Axis[k].HandwheelAxis = false;
        // Axis 1 stays unflagged, so from slot 1 on the slot number and the axis number differ and
        // a mix-up shows.
        mp.Axis[0].HandwheelAxis = mp.Axis[2].HandwheelAxis = mp.Axis[3].HandwheelAxis = true;
        mp.WheelEnaAlways = false;
        GetGeneralParams().DisplayInch = false;
    }
    std::unique_ptr<HandWheel> Make(int model = 0) { return std::make_unique<HandWheel>(&target, model); }

    RecordingTarget target;
    FakeBackEnd be;
    // Declared after be, so it is destroyed first and the global pointer stops pointing at be
    // while be still exists.
    CurrentBackEndScope scope{&be};
};

TEST_F(HandsetTest, SlotsFollowTheFlaggedAxes)
{
    auto h = Make();
    EXPECT_EQ(GetGeneralParams().HandwheelKind, 1);
    EXPECT_EQ(h->GetSlotAxis(0), 0);
    EXPECT_EQ(h->GetSlotAxis(1), 2);
    EXPECT_EQ(h->GetSlotAxis(2), 3);
    EXPECT_EQ(h->GetSlotAxis(3), -1);
    // This first press keeps slot 0 and only enters the mode; each further press moves one slot on
    // and wraps, which gives the axes 2, 3, 0.
    h->OnAxisButton(); // enters axis jog mode on slot 0
    EXPECT_EQ(h->GetMode(), 1);
    EXPECT_TRUE(be.outputs[HandWheel::LedAxis1]);
    std::vector<int> seen;
    for (int i = 0; i < 3; ++i) {
        h->OnAxisButton();
        seen.push_back(h->GetSlotAxis(h->GetSelectedSlot()));
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 3, 0}));
    h.reset();
    EXPECT_EQ(GetGeneralParams().HandwheelKind, 0);
}

TEST_F(HandsetTest, AxisPageShowsValueAndBlinks)
{
    auto h = Make();
    target.workPos[0] = -12.3456;
    wxString page;
    h->FormatAxisPage(page);
    ASSERT_EQ(page.length(), 48u);
    EXPECT_EQ(page.Mid(0, 16), "X:   -12.3456 mm");
    h->OnAxisButton();
    // Eight polls bring the blink to its dark phase: blanks replace the number, while letter, unit
    // and the line length of 16 stay.
    for (int i = 0; i < 8; ++i)
        h->Poll();
    EXPECT_EQ(h->GetBlinkCounter(), 8);
    page.clear();
    h->FormatAxisPage(page);
    EXPECT_EQ(page.Mid(0, 16), "X:            mm");
}

TEST_F(HandsetTest, WheelStepsKeepOneCountShort)
{
    auto h = Make();
    struct Case {
        int ref, count, steps, newRef;
    };
    // The cases fit four counts a step, with the reference left one count short of the steps
    // taken. From 100 to 109 is 9 counts, so 2 steps, and the reference goes to 100 + 8 - 1 = 107.
    // Four counts back give -1 step and 100 - 4 + 1 = 97. Three counts are no step and leave the
    // reference alone.
    for (const Case c : {Case{100, 109, 2, 107}, Case{100, 103, 0, 100}, Case{100, 96, -1, 97}}) {
        h->SetWheelReference(c.ref);
        be.values[0] = c.count;
        EXPECT_EQ(h->TakeWheelSteps(), c.steps);
        EXPECT_EQ(h->GetWheelReference(), c.newRef);
    }
}

TEST_F(HandsetTest, FeedAndSpindleModes)
{
    auto h = Make();
    struct Case {
        int before;
        void (HandWheel::*press)();
        int after;
    };
    // Reaches a mode by buttons alone, from the state after Deactivate. Mode 0 needs no press, and
    // mode 6 is start followed by feed.
    auto enter = [&](int mode) {
        h->Deactivate(false);
        if (mode == 4)
            h->OnFeedButton();
        else if (mode == 5)
            h->OnSpindleButton();
        else if (mode == 2)
            h->OnStartButton();
        else if (mode == 6) {
            h->OnStartButton();
            h->OnFeedButton();
        }
    };
    const Case cases[] = {{0, &HandWheel::OnFeedButton, 4},    {4, &HandWheel::OnFeedButton, 0},
                          {4, &HandWheel::OnSpindleButton, 5}, {2, &HandWheel::OnFeedButton, 6},
                          {6, &HandWheel::OnFeedButton, 0},    {6, &HandWheel::OnSpindleButton, 5},
                          {2, &HandWheel::OnStartButton, 0}};
    for (const Case& c : cases) {
        enter(c.before);
        ASSERT_EQ(h->GetMode(), c.before);
        (h.get()->*c.press)();
        EXPECT_EQ(h->GetMode(), c.after) << c.before;
    }
    enter(6);
    h->OnFeedButton();
    EXPECT_FALSE(be.outputs[HandWheel::LedStart]);
    EXPECT_FALSE(be.outputs[HandWheel::LedFeed]);
}

TEST_F(HandsetTest, StartConfirmedWithEnableKeepsTheFeedOverride)
{
    auto h = Make();
    h->OnFeedButton();
    h->OnStartButton();
    EXPECT_EQ(h->GetMode(), 6);
    EXPECT_TRUE(be.outputs[HandWheel::LedStart]);
    EXPECT_TRUE(be.outputs[HandWheel::LedFeed]);
    h->OnEnableButton(true);
    EXPECT_EQ(h->GetMode(), 4);
    EXPECT_EQ(target.Last(), "StartButton");
    // The wheel now moves the feed override.
    be.values[0] = 8;
    h->Poll();
    // 8 counts are 2 wheel steps of one percent each, so 100 becomes 102.
    EXPECT_EQ(target.feed, 102);
}

TEST_F(HandsetTest, EnableResetsTheOverrideFromHalfUp)
{
    auto h = Make();
    h->OnFeedButton();
    target.feed = 40;
    h->OnEnableButton(true);
    EXPECT_EQ(target.feed, 40);
    // Letting go in between makes the next call a new press; 40 was left as it is, 60 goes to 100.
    h->OnEnableButton(false);
    target.feed = 60;
    h->OnEnableButton(true);
    EXPECT_EQ(target.feed, 100);
}

TEST_F(HandsetTest, EnableEngagesWheelJogAndPanicEndsIt)
{
    auto h = Make();
    h->OnAxisButton();
    h->OnEnableButton(true);
    EXPECT_TRUE(h->IsJogEngaged());
    EXPECT_EQ(be.log.back(), "HandwheelJog(1,0)");
    h->OnPanicButton();
    EXPECT_FALSE(h->IsJogEngaged());
    EXPECT_EQ(h->GetMode(), 0);
    // The whole log is compared because order counts: the wheel jog is switched off before the
    // motion is stopped.
    EXPECT_EQ(be.log, (std::vector<std::string>{"HandwheelJog(1,0)", "HandwheelJog(0,0)", "StopMotion"}));
    EXPECT_FALSE(be.IsHandwheelJogActive());
}

TEST_F(HandsetTest, JogEndedByTheMainWindowIsNoLongerEngaged)
{
    auto h = Make();
    h->OnAxisButton();
    h->OnEnableButton(true);
    // Having seen the jog run, the handset can take its absence at the next poll for its end.
    // Without this poll it would look like a jog not started yet, which stays engaged.
    h->Poll(); // the back end reports the jog running
    be.EndJogFromOutside();
    h->Poll();
    EXPECT_FALSE(h->IsJogEngaged());
    // Buttons that are refused while a jog is engaged work again.
    h->OnFeedButton();
    EXPECT_EQ(h->GetMode(), 4);
}

// The back end starts the wheel jog a tick after it was asked: the jog stays
// engaged meanwhile, so the guarded buttons stay refused and releasing the
// enable button ends the jog.
TEST_F(HandsetTest, JogStartedLateByTheBackEndStaysEngaged)
{
    be.lateJog = true;
    auto h = Make();
    h->OnAxisButton();
    h->OnEnableButton(true);
    h->Poll(); // not running yet
    EXPECT_TRUE(h->IsJogEngaged());
    h->OnFeedButton();
    EXPECT_EQ(h->GetMode(), 1);
    be.Tick();
    h->Poll();
    EXPECT_TRUE(h->IsJogEngaged());
    h->OnFeedButton();
    EXPECT_EQ(h->GetMode(), 1);
    h->OnEnableButton(false);
    EXPECT_FALSE(h->IsJogEngaged());
    EXPECT_EQ(be.log.back(), "HandwheelJog(0,0)");
    be.Tick();
    EXPECT_FALSE(be.IsHandwheelJogActive());
    // Engaged again before a poll: the end of the last jog is not taken for
    // the end of this one.
    h->OnEnableButton(true);
    h->Poll();
    EXPECT_TRUE(h->IsJogEngaged());
    be.Tick();
    h->Poll();
    be.EndJogFromOutside(); // the main window ends it: no longer engaged
    h->Poll();
    EXPECT_FALSE(h->IsJogEngaged());
}

TEST_F(HandsetTest, NoFilledSlotRefusesAxisModeAndNeverResetsAllAxes)
{
    for (int k = 0; k < 9; ++k)
        GetMachineParams().Axis[k].HandwheelAxis = false;
    auto h = Make();
    h->OnAxisButton();
    h->OnSpeedButton();
    h->OnZeroButton();
    EXPECT_EQ(h->GetMode(), 0);
    // An empty slot has axis -1, and passed on it would be recorded as this text.
    EXPECT_FALSE(target.Has("ResetAxis(-1)"));
    EXPECT_FALSE(target.Has("GetJogParameters(-1,1)"));
}

TEST_F(HandsetTest, EnableAlwaysGuardsTheButtons)
{
    GetMachineParams().WheelEnaAlways = true;
    auto h = Make();
    h->OnParkButton();
    // Without enable held, the park press acts as a stop instead of starting a move.
    EXPECT_EQ(target.Last(), "StopButton");
    h->OnEnableButton(true);
    h->OnParkButton();
    EXPECT_EQ(target.Last(), "ParkPos");
}

// With the enable button always needed, start is taken while the wheel
// jogs; the start confirmation ends that jog, so that letting go of the
// enable button leaves no wheel jog running.
TEST_F(HandsetTest, StartWhileTheWheelJogsEndsTheJog)
{
    GetMachineParams().WheelEnaAlways = true;
    for (int model : {0, 1}) {
        auto h = Make(model);
        h->OnEnableButton(true);
        h->OnAxisButton(); // axis mode with the enable button held: the wheel jogs
        ASSERT_TRUE(h->IsJogEngaged());
        ASSERT_TRUE(be.IsHandwheelJogActive());
        h->OnStartButton();
        EXPECT_FALSE(h->IsJogEngaged()) << model;
        EXPECT_FALSE(be.IsHandwheelJogActive()) << model;
        // Model 0 waits in mode 2 for the confirmation, model 1 goes straight to mode 0; the jog
        // has to end in both.
        EXPECT_EQ(h->GetMode(), model == 0 ? 2 : 0) << model;
        h->OnEnableButton(false);
        EXPECT_FALSE(be.IsHandwheelJogActive()) << model;
        EXPECT_FALSE(target.inHandwheelMode) << model;
    }
}

TEST_F(HandsetTest, DisplayIsSentOnChangeWithModeFirst)
{
    auto h = Make();
    h->Poll();
    EXPECT_EQ(be.displayMode, 0x7FFF);
    EXPECT_EQ(be.displaySends, 1);
    h->Poll();
    EXPECT_EQ(be.displaySends, 1);
    be.displayMode = -1;
    // After Deactivate the next poll sends page and mode word again, although the handset shows
    // the same page as before.
    h->Deactivate(false);
    h->Poll();
    EXPECT_EQ(be.displayMode, 0x7FFF);
    EXPECT_EQ(be.displaySends, 2);
    h->Shutdown();
    EXPECT_EQ(be.displayMode, 0);
    EXPECT_TRUE(be.display.empty());
}

TEST_F(HandsetTest, OverridePage)
{
    auto h = Make();
    h->OnAxisButton(); // X selected, step 0.1 from set 1
    h->OnSpindleButton();
    target.feed = 80;
    wxString page;
    h->FormatOverridePage(page);
    // Three lines of 16 characters: 12000 and 1500 are the target's fixed speeds, and 0.1 is the
    // step of its range 1.
    EXPECT_EQ(page, "S:   12000  100%F:    1500   80%X: Step=0.1mm   ");
}

TEST_F(HandsetTest, PotentiometersOfTheSecondModel)
{
    auto h = Make(1);
    be.values[3] = 500;
    be.values[4] = 500;
    be.values[5] = 2;
    h->Poll(); // primes: no override changes, the selector goes at once
    EXPECT_TRUE(target.Has("StepJogSpeed(2)"));
    EXPECT_FALSE(target.Has("SetFeed(100)"));
    struct Case {
        int pot, feed;
    };
    // Half travel, 500, is 100 percent. Below it the feed falls by 50 for 250 counts, above it
    // rises by 25 for 250, so 750 gives 125. The spindle falls more gently: 0 counts still give
    // 50.
    for (const Case c : {Case{250, 50}, Case{750, 125}, Case{1000, 150}}) {
        be.values[3] = c.pot;
        h->Poll();
        EXPECT_EQ(target.feed, c.feed) << c.pot;
    }
    be.values[4] = 0;
    h->Poll();
    EXPECT_EQ(target.spindle, 50);
    be.values[3] = 500;
    h->Poll();
    // Three counts more leave the override at exactly 100; a small wobble of the potentiometer
    // must not move it.
    be.values[3] = 503;
    h->Poll();
    EXPECT_EQ(target.feed, 100);
}

} // namespace
