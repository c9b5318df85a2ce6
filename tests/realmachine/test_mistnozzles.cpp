// The mist nozzles on their own: which outputs a move switches off and on.
#include <gtest/gtest.h>

#include <cmath>

#include "realmachine/mistnozzles.h"
#include "rmtest.h"

namespace {

AxisVector Dir(double deg)
{
    const double r = deg * M_PI / 180.0;
    return rmtest::Vec(std::cos(r), std::sin(r), 0);
}

TEST(MistNozzles, EachMoveSwitchesTheOldNozzleOffAndTheNewOneOn)
{
    MistNozzles n;
    const struct {
        double angle;
        bool mist;
        int off, on, output;
    } steps[] = {
        {0, true, 0, 20, 20},     // east
        {40, true, 0, 0, 20},     // inside the sector and its margin: no change
        {90, true, 20, 22, 22},   // north
        {-1, true, 0, 0, 22},     // standing still: kept
        {180, true, 22, 21, 21},  // west
        {270, true, 21, 23, 23},  // south
        {270, false, 23, 0, 0},   // mist off
        {0, false, 0, 0, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.angle);
        const MistNozzles::Change c = n.Select(s.angle < 0 ? rmtest::Vec(0, 0, 0) : Dir(s.angle), s.mist);
        EXPECT_EQ(c.off, s.off);
        EXPECT_EQ(c.on, s.on);
        EXPECT_EQ(n.GetOutput(), s.output);
    }
}

TEST(MistNozzles, TheLayoutTurnsTheSectors)
{
    MistNozzles n;
    const struct {
        int setting;
        double offset;
    } layouts[] = {{0, 45}, {1, 90}, {2, 0}, {3, 45}};
    for (const auto& l : layouts) {
        n.SetLayout(l.setting);
        EXPECT_EQ(n.GetOffset(), l.offset) << l.setting;
    }
    n.SetLayout(2); // sectors start at 0 degrees: 10 degrees is north already
    EXPECT_EQ(n.Select(Dir(10), true).on, 22);
}

} // namespace
