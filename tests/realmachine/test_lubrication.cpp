// The lubrication service on its own: the pulse length in I/O cycles and
// the travelled distance.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "realmachine/lubrication.h"
#include "rmtest.h"

namespace {

using Switch = Lubrication::Switch;

std::vector<Switch> Cycles(Lubrication& l, int cycles)
{
    std::vector<Switch> out;
    for (int i = 0; i < cycles; ++i)
        out.push_back(l.Cycle());
    return out;
}

TEST(Lubrication, APulseLastsItsTimeInCyclesAndAtLeastTwo)
{
    const struct {
        double seconds;
        int cycles;
    } cases[] = {{0, 2}, {0.01, 2}, {0.04, 2}, {0.08, 3}, {1, 26}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        Lubrication l;
        EXPECT_EQ(Cycles(l, 1), std::vector<Switch>{Switch::None}); // nothing before a start
        l.Start(c.seconds);
        EXPECT_EQ(l.GetCount(), c.cycles);
        std::vector<Switch> want(static_cast<size_t>(c.cycles + 1), Switch::None);
        want.front() = Switch::On;
        want[static_cast<size_t>(c.cycles - 1)] = Switch::Off;
        EXPECT_EQ(Cycles(l, c.cycles + 1), want);
        EXPECT_EQ(l.GetCount(), 0);
    }
}

TEST(Lubrication, ARestartBeginsAFreshPulse)
{
    Lubrication l;
    l.Start(0.2); // 6 cycles
    Cycles(l, 3);
    l.Start(0);
    EXPECT_EQ(Cycles(l, 3), (std::vector<Switch>{Switch::On, Switch::Off, Switch::None}));
}

TEST(Lubrication, TheTravelAddsEveryMoveUntilTaken)
{
    Lubrication l;
    const AxisVector d = l.Travel(rmtest::Vec(3, 4, 0));
    EXPECT_DOUBLE_EQ(d[0], 3);
    EXPECT_DOUBLE_EQ(d[1], 4);
    l.Travel(rmtest::Vec(3, 4, 2));
    l.SetAxisPosition(0, 100); // a homed axis: its jump is no travel
    l.Travel(rmtest::Vec(100, 4, 2));
    EXPECT_DOUBLE_EQ(l.TakeTravel(), 7);
    EXPECT_EQ(l.TakeTravel(), 0);
}

// The worker reports a position each I/O cycle while the window's tick takes
// the distance for the machine timer and the next pulse: every millimetre
// travelled is taken once, none twice and none lost.
TEST(Lubrication, TheDistanceTakenOnAnotherThreadIsEveryMoveOnce)
{
    Lubrication l;
    constexpr int kMoves = 400000; // 1 mm each, exact in a double
    std::atomic<bool> done{false};
    std::thread worker([&] {
        AxisVector pos;
        for (int n = 1; n <= kMoves; ++n) {
            pos[0] = n;
            l.Travel(pos);
        }
        done = true;
    });
    double taken = 0;
    while (!done.load())
        taken += l.TakeTravel();
    worker.join();
    taken += l.TakeTravel();
    EXPECT_EQ(taken, double(kMoves));
}

} // namespace
