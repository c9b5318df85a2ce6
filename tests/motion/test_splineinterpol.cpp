/*
 * Checks a banded linear solver and a cubic spline against results that can be worked out by hand.
 * The matrix is filled entry by entry inside its band and then solved; the spline takes its end
 * conditions first, then its points, and is evaluated inside and outside their range. Bad input
 * must be reported through an assertion and answered with an empty or zero result, so an
 * AssertCapture is alive before such a call.
 */
#include <gtest/gtest.h>

#include "assertcapture.h"
#include "motion/splineinterpol.h"

TEST(BandMatrix, SolvesTridiagonalSystem)
{
    BandMatrix m(3, 1, 1);
    for (int i = 0; i < 3; i++)
        m.At(i, i) = 2;
    m.At(0, 1) = m.At(1, 0) = m.At(1, 2) = m.At(2, 1) = 1;
    // For a solution of ones the rows give 2+1 = 3, 1+2+1 = 4 and 1+2 = 3. The second solve
    // doubles the right-hand side, so it must give twos.
    std::vector<double> x = m.LuSolve({3, 4, 3});
    ASSERT_EQ(x.size(), 3u);
    for (double v : x)
        EXPECT_NEAR(v, 1.0, 1e-12);
    // Solving again with the decomposition kept.
    x = m.LuSolve({6, 8, 6}, true);
    for (double v : x)
        EXPECT_NEAR(v, 2.0, 1e-12);
}

TEST(BandMatrix, ReportsBadAccessAndZeroPivotWithoutEnding)
{
    qvtest::AssertCapture asserts;
    BandMatrix m(3, 1, 1);
    m.At(0, 2) = 5; // outside the band: scratch cell
    EXPECT_EQ(m.At(0, 2), 0.0);
    EXPECT_TRUE(asserts.Contains("num_upper"));
    asserts.Clear();
    // The 5 written above went to the scratch cell, so the band is still empty and the first pivot
    // is 0.
    EXPECT_TRUE(m.LuSolve({1, 1, 1}).empty()); // all-zero diagonal
    EXPECT_GE(asserts.Count(), 1u);
    asserts.Clear();
    EXPECT_TRUE(m.LuSolve({1, 1}).empty());
    EXPECT_TRUE(asserts.Contains("size"));
}

TEST(SplineInterpol, NaturalSplineValues)
{
    // For the peak (0,0), (1,1), (2,0) the second derivative at the middle is -3. The first
    // segment is then 1.5x - 0.5x^3, which gives 0.75 - 0.0625 = 0.6875 at 0.5.
    struct Case {
        std::vector<double> x, y;
        double at, expected;
    } cases[] = {
        {{0, 1}, {0, 2}, 0.5, 1.0},     // two points: the straight line
        {{0, 1}, {0, 2}, -1.0, -2.0},   // same slope outside (left)
        {{0, 1}, {0, 2}, 3.0, 6.0},     // and right
        {{0, 1, 2}, {0, 1, 0}, 0.5, 0.6875},
        {{0, 1, 2}, {0, 1, 0}, 1.0, 1.0}, // at x1: end of the first segment
        {{0, 1, 2}, {0, 1, 0}, 2.0, 0.0},
        {{0, 1, 2}, {0, 1, 0}, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SplineInterpol s;
        ASSERT_TRUE(s.SetPoints(c.x, c.y));
        EXPECT_NEAR(s.Evaluate(c.at), c.expected, 1e-12) << "at " << c.at;
    }
}

TEST(SplineInterpol, NaturalEndsHaveZeroCurvature)
{
    SplineInterpol s;
    ASSERT_TRUE(s.SetPoints({0, 1, 2}, {0, 1, 0}));
    const double h = 1e-4;
    auto second = [&](double x) {
        return (s.Evaluate(x + h) - 2 * s.Evaluate(x) + s.Evaluate(x - h)) / (h * h);
    };
    // One step inside the end, x - h is exactly 0 and stays within the points. The curvature there
    // is -3h, about -0.0003, well under the tolerance.
    EXPECT_NEAR(second(h), 0.0, 1e-2);
    EXPECT_NEAR(second(2 - h), 0.0, 1e-2);
    EXPECT_LT(second(1.0), -1.0); // bent in the middle
}

TEST(SplineInterpol, FirstDerivativeBoundaries)
{
    SplineInterpol s;
    s.SetBoundary(SplineInterpol::FirstDeriv, 1.0, SplineInterpol::FirstDeriv, 1.0);
    // End slopes of 1 fit the line through both points, so the cubic must reduce to y = x, outside
    // the points as well.
    ASSERT_TRUE(s.SetPoints({0, 1}, {0, 1}));
    for (double x : {-0.5, 0.0, 0.25, 0.5, 1.0, 1.5})
        EXPECT_NEAR(s.Evaluate(x), x, 1e-12);
}

TEST(SplineInterpol, LinearModeAndLinearEnds)
{
    SplineInterpol lin;
    ASSERT_TRUE(lin.SetPoints({0, 1, 3}, {0, 2, 0}, false));
    EXPECT_NEAR(lin.Evaluate(0.5), 1.0, 1e-12);
    EXPECT_NEAR(lin.Evaluate(2.0), 1.0, 1e-12);

    // With linear ends the extrapolation follows the end slope.
    SplineInterpol s;
    s.SetBoundary(SplineInterpol::SecondDeriv, 0.0, SplineInterpol::SecondDeriv, 0.0, true);
    ASSERT_TRUE(s.SetPoints({0, 1, 2, 3}, {0, 1, 4, 9}));
    const double slopeRight = (s.Evaluate(3.0) - s.Evaluate(3.0 - 1e-6)) / 1e-6;
    EXPECT_NEAR(s.Evaluate(4.0) - s.Evaluate(3.0), slopeRight, 1e-4);
    EXPECT_NEAR(s.Evaluate(5.0) - s.Evaluate(4.0), slopeRight, 1e-4);
}

TEST(SplineInterpol, NewPointsReplaceOldOnes)
{
    SplineInterpol s;
    ASSERT_TRUE(s.SetPoints({0, 1, 2}, {0, 1, 0}));
    ASSERT_TRUE(s.SetPoints({0, 10}, {5, 5}));
    // The old points would give 1 here.
    EXPECT_NEAR(s.Evaluate(1.0), 5.0, 1e-12);
    EXPECT_EQ(s.NumPoints(), 2);
}

TEST(SplineInterpol, RefusedPointsAreReportedAndLeaveAnEmptySpline)
{
    struct Case {
        std::vector<double> x, y;
        const char* what;
    } cases[] = {
        {{0, 1}, {0}, "size"},
        {{0}, {0}, "two points"},
        {{0, 1, 1}, {0, 1, 2}, "increasing"},
        {{0, 2, 1}, {0, 1, 2}, "increasing"},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case keeps an earlier report from satisfying a later check.
        qvtest::AssertCapture asserts;
        SplineInterpol s;
        EXPECT_FALSE(s.SetPoints(c.x, c.y)) << c.what;
        EXPECT_TRUE(asserts.Contains(c.what)) << c.what;
        EXPECT_EQ(s.Evaluate(0.5), 0.0);
    }
    qvtest::AssertCapture asserts;
    SplineInterpol s;
    ASSERT_TRUE(s.SetPoints({0, 1}, {0, 1}));
    s.SetBoundary(1, 0, 1, 0); // too late: ignored
    EXPECT_TRUE(asserts.Contains("boundary"));
}
