/*
 * Checks the filters that smooth axis steps: a ring buffer that delays its input, a moving average
 * built on it, and a vector filter that chains such filters for each axis and delays a scalar
 * alongside. The bool given to a filter tells what it carries: true for increments, which settle
 * after enough zeros, false for a level, which settles once it stays unchanged. Integer division
 * must lose no step, so the average carries its remainder. Last comes the calculation of two
 * filter lengths from speed, acceleration and jerk.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "assertcapture.h"
#include "motion/movingavg.h"

namespace {
// Takes the base class, so delay lines and averages share this helper; it relies on Push being
// virtual.
std::vector<int> PushAll(RingBuffer& f, const std::vector<int>& in)
{
    std::vector<int> out;
    for (int x : in)
        out.push_back(f.Push(x));
    return out;
}
} // namespace

TEST(RingBuffer, StorageIsPowerOfTwoAboveLength)
{
    // The size is the smallest power of two strictly above the length, and at least 256: 255 still
    // fits in 256, while 256 needs 512.
    struct Case {
        int n, size;
    } cases[] = {{0, 256}, {100, 256}, {255, 256}, {256, 512}, {600, 1024}};
    for (const Case& c : cases) {
        RingBuffer r(1, true);
        r.Allocate(c.n);
        EXPECT_EQ(r.GetSize(), c.size) << c.n;
    }
    RingBuffer r(3, true);
    r.SetLength(1000); // grows the storage
    EXPECT_EQ(r.GetSize(), 1024);
    EXPECT_EQ(r.GetLength(), 1000);
}

TEST(RingBuffer, IsAPureDelayLine)
{
    RingBuffer r(3, true);
    EXPECT_EQ(PushAll(r, {1, 2, 3, 4, 5}), (std::vector<int>{0, 0, 0, 1, 2}));
    // Wrapping over the storage keeps the delay.
    RingBuffer w(3, false);
    // 700 values run past the end of the 256 slots more than once.
    std::vector<int> in(700), expected(700);
    std::iota(in.begin(), in.end(), 1);
    for (int i = 0; i < 700; i++)
        expected[i] = i >= 3 ? in[i - 3] : 0;
    EXPECT_EQ(PushAll(w, in), expected);
}

TEST(RingBuffer, SettlesOnZeroOrOnUnchangedLevel)
{
    RingBuffer inc(3, true);
    // A value other than 0 loads the count with the length, so exactly three zeros are needed to
    // settle.
    inc.Push(5);
    EXPECT_FALSE(inc.IsSettled());
    for (int i = 0; i < 2; i++) {
        inc.Push(0);
        EXPECT_FALSE(inc.IsSettled());
    }
    inc.Push(0);
    EXPECT_TRUE(inc.IsSettled());

    RingBuffer lvl(4, false);
    lvl.Push(7); // a change: settleCount = 4
    for (int i = 0; i < 3; i++) {
        lvl.Push(7);
        EXPECT_FALSE(lvl.IsSettled());
    }
    lvl.Push(7);
    EXPECT_TRUE(lvl.IsSettled());
    lvl.Push(8); // any change reloads the count
    EXPECT_FALSE(lvl.IsSettled());

    // Fill pushes until settled, so a level filter ends full of the value.
    RingBuffer f(5, false);
    f.Fill(9);
    EXPECT_TRUE(f.IsSettled());
    EXPECT_EQ(f.Push(9), 9);
}

TEST(MovingAvg, AveragesWithRemainderCarry)
{
    MovingAvg a(2, true);
    // The window sums are 1, 2, 2, 2. The first gives 1 / 2 = 0 with remainder 1, and each later
    // one (2 + 1) / 2 = 1, again with remainder 1.
    EXPECT_EQ(PushAll(a, {1, 1, 1, 1}), (std::vector<int>{0, 1, 1, 1}));
    EXPECT_EQ(a.GetRemainder(), 1);

    MovingAvg b(3, true);
    // The 10 stays in the window for three pushes: 10 / 3 = 3 remainder 1, 11 / 3 = 3 remainder 2,
    // 12 / 3 = 4. The outputs add up to 10 again.
    EXPECT_EQ(PushAll(b, {10, 0, 0, 0}), (std::vector<int>{3, 3, 4, 0}));

    // Negative steps lose nothing either.
    MovingAvg c(4, true);
    // The zeros at the end push the last step out of the window; before that the sums could not
    // agree.
    const std::vector<int> in{-7, 3, -5, 0, 0, 0, 0, 0};
    const std::vector<int> out = PushAll(c, in);
    EXPECT_EQ(std::accumulate(out.begin(), out.end(), 0), std::accumulate(in.begin(), in.end(), 0));
}

TEST(MovingAvg, CascadeKeepsTheStepCount)
{
    MovingAvg a(7, true), b(13, true);
    a.Fill(0);
    b.Fill(0);
    long sumIn = 0, sumOut = 0;
    for (int i = 0; i < 200; i++) {
        // The steps run from -3 to 7, so both signs occur, and the 150 zeros after them empty both
        // filters.
        const int x = (i < 50) ? (i * 37) % 11 - 3 : 0;
        sumIn += x;
        sumOut += b.Push(a.Push(x));
    }
    EXPECT_EQ(sumIn, sumOut);
    EXPECT_TRUE(a.IsSettled());
    EXPECT_TRUE(b.IsSettled());
}

TEST(MovingAvg, FillWithLevelGivesTheLevel)
{
    MovingAvg m(6, false);
    m.Fill(1234);
    EXPECT_EQ(m.GetSum(), 6 * 1234);
    EXPECT_EQ(m.Push(1234), 1234);
    m.Reset();
    EXPECT_EQ(m.GetSum(), 0);
    EXPECT_EQ(m.Push(0), 0);
}

TEST(VectorFilter, CascadesPerAxisAndDelaysTheScalar)
{
    VectorFilter vf;
    vf.AddAxisFilter(0, new MovingAvg(2, true));
    vf.AddAxisFilter(0, new MovingAvg(2, true));
    vf.AddAxisFilter(1, new RingBuffer(2, true));
    // The filter stores integers and the scalar passes as the bits of a float, so only a pure
    // delay fits here; averaging bits would give a meaningless number.
    vf.AddScalarFilter(new RingBuffer(2, false));

    AxisSteps in;
    in[0] = 4;
    in[1] = 5;
    in[2] = 6; // no filter: passes through
    AxisSteps out = vf.DoFilter(in, 1.5);
    EXPECT_EQ(out[0], 1); // 4/2 = 2, then 2/2 = 1
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 6);
    EXPECT_FALSE(vf.IsSettled());
    float s = -1;
    // The return value tells whether the scalar changed, but s is written even when it did not.
    EXPECT_FALSE(vf.GetScalarOutput(s)); // still 0: unchanged
    EXPECT_EQ(s, 0.0f);

    AxisSteps zero;
    vf.DoFilter(zero, 1.5);
    // The third cycle puts out what went in at the first: 5 on axis 1 and 1.5 as the scalar.
    out = vf.DoFilter(zero, 2.5);
    EXPECT_EQ(out[1], 5); // two cycles late
    EXPECT_TRUE(vf.GetScalarOutput(s));
    EXPECT_EQ(s, 1.5f); // the bits of the delayed float
    EXPECT_FALSE(vf.GetScalarOutput(s));
    vf.DoFilter(zero, 2.5); // puts out the 1.5 of the second cycle: no change
    EXPECT_FALSE(vf.GetScalarOutput(s));
    vf.DoFilter(zero, 2.5);
    EXPECT_TRUE(vf.GetScalarOutput(s));
    EXPECT_EQ(s, 2.5f);
}

TEST(VectorFilter, ScalarWithoutFiltersPassesThrough)
{
    VectorFilter vf;
    AxisSteps in;
    vf.DoFilter(in, 3.25);
    float s = 0;
    EXPECT_TRUE(vf.GetScalarOutput(s));
    EXPECT_EQ(s, 3.25f);
    EXPECT_TRUE(vf.IsSettled());
}

TEST(VectorFilter, PresetSettlesOnAPosition)
{
    VectorFilter vf;
    for (int axis = 0; axis < 3; axis++) {
        vf.AddAxisFilter(axis, new MovingAvg(5, false));
        vf.AddAxisFilter(axis, new MovingAvg(9, false));
    }
    AxisSteps pos;
    pos[0] = 1000;
    pos[1] = -250;
    pos[2] = 7;
    // Fills each chain with its axis position, so the first output is already that position and
    // does not climb towards it from 0.
    vf.Preset(pos);
    EXPECT_TRUE(vf.IsSettled());
    EXPECT_EQ(vf.DoFilter(pos, 0.0), pos); // output equals the held position

    // Increment filters fed a non-zero value cannot settle: reported, bounded.
    qvtest::AssertCapture asserts;
    VectorFilter inc;
    inc.AddAxisFilter(0, new MovingAvg(3, true));
    inc.Preset(pos);
    EXPECT_TRUE(asserts.Contains("settle"));
    inc.Clear();
    EXPECT_FALSE(inc.HasAxisFilters(0));
}

TEST(CalcFilterLengths, JerkOrAccelerationLimited)
{
    // With g = sqrt(v / j) the first row gives 0.5 s, or two cycles for both lengths. If j * g
    // exceeds a, the lengths are a / j and v / a in cycles: in the second row 0.25 s and 1 s,
    // which makes 1 and 4.
    struct Case {
        double v, a, j, dt;
        int t1, t2;
    } cases[] = {
        {4, 8, 16, 0.25, 2, 2}, // j*g = 8 <= 8: jerk only
        {4, 4, 16, 0.25, 1, 4}, // j*g = 8 > 4: acceleration reached
        {100, 1000, 20000, 0.005, 10, 20}, // g = 0.0707: j*g > a
    };
    for (const Case& c : cases) {
        int t1 = -1, t2 = -1;
        CalcFilterLengths(c.v, c.a, c.j, c.dt, t1, t2);
        EXPECT_EQ(t1, c.t1);
        EXPECT_EQ(t2, c.t2);
    }
    qvtest::AssertCapture asserts;
    int t1 = -1, t2 = -1;
    // A jerk of 0 cannot be divided by; the call raises one assertion and still writes both
    // lengths, as 0.
    CalcFilterLengths(4, 4, 0, 0.25, t1, t2);
    EXPECT_EQ(t1, 0);
    EXPECT_EQ(t2, 0);
    EXPECT_EQ(asserts.Count(), 1u);
}
