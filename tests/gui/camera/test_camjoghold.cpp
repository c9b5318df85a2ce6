// The press-and-hold Z jog of the camera display window without a window:
// every way a hold can end stops the jog once, a jog never outlives the
// held button, and a start that asked a question keeps its jog only while
// the button is still held.
#include "gui/camera/camjoghold.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Event = CamJogHold::Event;
using Command = CamJogHold::Command;

const char* Name(Event e)
{
    switch (e) {
    case Event::Press: return "Press";
    case Event::Release: return "Release";
    case Event::Leave: return "Leave";
    case Event::CaptureLost: return "CaptureLost";
    case Event::FocusLost: return "FocusLost";
    case Event::Disabled: return "Disabled";
    case Event::Hidden: return "Hidden";
    case Event::Closed: return "Closed";
    case Event::Destroyed: return "Destroyed";
    }
    return "?";
}

// A press and a completed start: the jog runs.
CamJogHold Running(bool up)
{
    CamJogHold h;
    EXPECT_EQ(h.Handle(Event::Press, true, up), Command::Start);
    EXPECT_EQ(h.StartReturned(true), Command::None);
    EXPECT_TRUE(h.IsJogging());
    return h;
}

} // namespace

TEST(CamJogHold, APressStartsTheJogOfItsButton)
{
    for (bool up : {true, false}) {
        CamJogHold h;
        EXPECT_EQ(h.Handle(Event::Press, true, up), Command::Start);
        EXPECT_TRUE(h.IsStarting());
        EXPECT_EQ(h.IsUp(), up);
        EXPECT_EQ(h.StartReturned(false), Command::None) << "not interrupted: the hold is not asked";
        EXPECT_TRUE(h.IsJogging());
        EXPECT_FALSE(h.IsStarting());
    }
}

TEST(CamJogHold, EveryEndOfTheHoldStopsOnceAndNothingStopsTwice)
{
    const Event ends[] = {Event::Release, Event::Leave,  Event::CaptureLost, Event::FocusLost, Event::Disabled,
                          Event::Hidden,  Event::Closed, Event::Destroyed};
    for (Event e : ends) {
        CamJogHold h = Running(true);
        EXPECT_EQ(h.Handle(e), Command::Stop) << Name(e);
        EXPECT_FALSE(h.IsJogging()) << Name(e);
        // The same end again, and every other, finds no jog.
        for (Event again : ends)
            EXPECT_EQ(h.Handle(again), Command::None) << Name(e) << " then " << Name(again);
    }
}

TEST(CamJogHold, APressWithThePointerOffBothButtonsEndsTheHold)
{
    CamJogHold h = Running(false);
    EXPECT_EQ(h.Handle(Event::Press, false), Command::Stop);
    EXPECT_EQ(h.Handle(Event::Press, false), Command::None);
    EXPECT_FALSE(h.IsJogging());
}

TEST(CamJogHold, AReleaseWithoutAJogDoesNothing)
{
    CamJogHold h;
    for (Event e : {Event::Release, Event::Leave, Event::Hidden, Event::Disabled, Event::Destroyed})
        EXPECT_EQ(h.Handle(e), Command::None) << Name(e);
}

TEST(CamJogHold, AStartInterruptedByAQuestion)
{
    // What happens while the start asks, and whether the button is held
    // when it returns; the command after the start returned.
    struct Case {
        const char* what;
        std::vector<Event> during;
        bool stillHeld;
        Command after;
        bool jogging;
    } cases[] = {
        {"a start without question keeps its jog", {}, false, Command::None, true},
        {"question, button still held", {Event::Disabled}, true, Command::None, true},
        {"question, button no longer held", {Event::Disabled}, false, Command::Stop, false},
        {"released while asking", {Event::Disabled, Event::Release}, true, Command::Stop, false},
        {"released before the question", {Event::Release, Event::Disabled}, true, Command::Stop, false},
        {"focus lost to the question", {Event::FocusLost}, true, Command::Stop, false},
        {"window hidden while asking", {Event::Hidden}, true, Command::Stop, false},
        {"second press while asking", {Event::Disabled, Event::Press}, false, Command::Stop, false},
    };
    for (const Case& c : cases) {
        CamJogHold h;
        ASSERT_EQ(h.Handle(Event::Press, true, true), Command::Start) << c.what;
        for (Event e : c.during) {
            const Command got = h.Handle(e, true, true);
            // Stopping inside the start is harmless: no jog runs yet.
            EXPECT_NE(got, Command::Start) << c.what << ": " << Name(e);
        }
        EXPECT_EQ(h.StartReturned(c.stillHeld), c.after) << c.what;
        EXPECT_EQ(h.IsJogging(), c.jogging) << c.what;
        EXPECT_FALSE(h.IsStarting()) << c.what;
        // A later release stops only a jog that still runs.
        EXPECT_EQ(h.Handle(Event::Release), c.jogging ? Command::Stop : Command::None) << c.what;
    }
}

TEST(CamJogHold, AClickIsOneStartAndOneStop)
{
    CamJogHold h;
    std::vector<Command> seen;
    seen.push_back(h.Handle(Event::Press, true, false));
    seen.push_back(h.StartReturned(true));
    seen.push_back(h.Handle(Event::Release));
    seen.push_back(h.Handle(Event::Leave)); // the pointer moves away afterwards
    EXPECT_EQ(seen, (std::vector<Command>{Command::Start, Command::None, Command::Stop, Command::None}));
}
