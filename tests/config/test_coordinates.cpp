/*
 * Checks the rounding, clamping, polar, matrix and axis vector arithmetic against results worked
 * out by hand. ExpectPoint and ExpectMatrix allow 1e-12, because sines and cosines of right angles
 * do not come out exact in doubles. Where a call is expected to report a broken precondition, an
 * AssertCatcher takes the place of the wxWidgets assertion handler, so that the report becomes a
 * string to compare.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <wx/debug.h>
#include <wx/string.h>

#include "config/coordinates.h"

namespace {

// Collects reports of the assertion handler for the life of the object.
class AssertCatcher {
public:
    // Only one catcher may live at a time: the text is shared, and a second one would clear what
    // the first had collected. The text is static because wxWidgets takes a plain function as its
    // handler, with no object to pass along.
    AssertCatcher() { s_seen.clear(); m_old = wxSetAssertHandler(&Handler); }
    ~AssertCatcher() { wxSetAssertHandler(m_old); }
    static std::string Seen() { return s_seen; }

private:
    static void Handler(const wxString&, int, const wxString& func, const wxString& cond, const wxString& msg)
    {
        // One report reads function|condition|message; and further ones are appended, so the text
        // also shows their order.
        s_seen += std::string(func.utf8_str()) + "|" + std::string(cond.utf8_str()) + "|" +
                  std::string(msg.utf8_str()) + ";";
    }
    static inline std::string s_seen;
    wxAssertHandler_t m_old;
};

void ExpectPoint(const Point3& p, double x, double y, double z, const char* what)
{
    EXPECT_NEAR(p.x, x, 1e-12) << what;
    EXPECT_NEAR(p.y, y, 1e-12) << what;
    EXPECT_NEAR(p.z, z, 1e-12) << what;
}

void ExpectMatrix(const Matrix3& a, const Matrix3& b, const char* what)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a.GetEntry(i), b.GetEntry(i), 1e-12) << what << " entry " << i;
}

TEST(Geometry, RoundToInt)
{
    const double inf = std::numeric_limits<double>::infinity();
    const int most = std::numeric_limits<int>::max(), least = std::numeric_limits<int>::min();
    // Halves go up towards plus infinity, as floor(x + 0.5) gives: 2.5 becomes 3, -2.5 becomes
    // floor(-2.0) = -2.
    const std::pair<double, int> cases[] = {
        {2.5, 3}, {-2.5, -2}, {2.49, 2}, {-2.51, -3}, {0.0, 0}, {-0.5, 0},
        // beyond the int range and no number: the nearest end, and 0
        {2147483646.6, most}, {3e9, most}, {inf, most}, {-2147483648.4, least}, {-3e9, least}, {-inf, least},
        {std::nan(""), 0}};
    for (auto [x, r] : cases)
        EXPECT_EQ(RoundToInt(x), r) << x;
}

TEST(Geometry, FitToLimits)
{
    struct C { double min, v, max, out; bool reported; } cases[] = {
        {0, 12, 10, 10, false}, {0, -1, 10, 0, false}, {0, 5, 10, 5, false},
        {10, 5, 0, 0, true}, // min > max: reported, and the value ends at max
    };
    for (const auto& c : cases) {
        // A new catcher for each case starts with an empty text, so an earlier report cannot count
        // for this one.
        AssertCatcher catcher;
        double v = c.v;
        FitToLimits(c.min, &v, c.max);
        EXPECT_EQ(v, c.out);
        EXPECT_EQ(!AssertCatcher::Seen().empty(), c.reported);
        if (c.reported) {
            EXPECT_EQ(AssertCatcher::Seen(), "FitToLimits|min <= max|FitToLimits min>max;");
        }
    }
    // NaN compares false with both limits and must come through unchanged.
    double nan = std::numeric_limits<double>::quiet_NaN();
    FitToLimits(0, &nan, 1);
    EXPECT_TRUE(std::isnan(nan));

    AxisVector v, lo, hi;
    for (int i = 0; i < NumAxes; ++i) {
        // Runs from -40 in steps of 10: element 0 lies below the limits, element 4 is exactly 0
        // and element 8 (40) lies above.
        v[i] = i * 10.0 - 40;
        lo[i] = -5;
        hi[i] = 5;
    }
    v.FitToLimits(lo, hi);
    EXPECT_EQ(v[0], -5);
    EXPECT_EQ(v[4], 0);
    EXPECT_EQ(v[8], 5);
}

TEST(Geometry, Polar)
{
    struct C { double x, y, angle, radius; } cases[] = {
        {-1, 0, 180, 1}, {0, -1, 270, 1}, {1, -0.5, 333.434948822922, std::sqrt(1.25)},
        {0, 0, 0, 0},    {1, 1, 45, std::sqrt(2.0)}, {-1, 1, 135, std::sqrt(2.0)},
        {-1, -0.5, 206.565051177078, std::sqrt(1.25)}, {3, 0, 0, 3},
        // Just below +X: the angle a hair below 360 rounds to 360, which is 0.
        {1, -1e-17, 0, 1},
    };
    for (const auto& c : cases) {
        // Values no result may have, so an output left unwritten fails the checks.
        double a = -1, r = -1;
        CartesianToPolar(c.x, c.y, &a, &r);
        EXPECT_NEAR(a, c.angle, 1e-9) << c.x << "," << c.y;
        EXPECT_NEAR(r, c.radius, 1e-12) << c.x << "," << c.y;
        EXPECT_GE(a, 0.0);
        EXPECT_LT(a, 360.0);
    }
    double x, y;
    PolarToCartesian(90, 2, &x, &y);
    EXPECT_NEAR(x, 0, 1e-12);
    EXPECT_NEAR(y, 2, 1e-12);
    EXPECT_DOUBLE_EQ(MmToInch(25.4), 1.0);
    EXPECT_DOUBLE_EQ(VectorLength2D(3, 4), 5);
    EXPECT_DOUBLE_EQ(VectorLength3D(2, 3, 6), 7);
}

TEST(Geometry, RotationsTurnRightHanded)
{
    ExpectPoint(Point3(1, 0, 0) * Matrix3::RotationZ(90), 0, 1, 0, "Z turns X to Y");
    ExpectPoint(Point3(0, 1, 0) * Matrix3::RotationX(90), 0, 0, 1, "X turns Y to Z");
    ExpectPoint(Point3(0, 0, 1) * Matrix3::RotationY(90), 1, 0, 0, "Y turns Z to X");
    // Product order: (a * b) * p == a * (b * p).
    Matrix3 ab = Matrix3::RotationZ(90) * Matrix3::RotationX(90);
    // The right factor acts first: Rx takes Y to Z, which Rz leaves alone. The other order would
    // turn Y to -X and give (-1, 0, 0).
    ExpectPoint(Point3(0, 1, 0) * ab, 0, 0, 1, "Rz(90)*Rx(90)");
    Point3 p(1, 2, 3);
    p *= Matrix3(2, 3, 4);
    ExpectPoint(p, 2, 6, 12, "scaling");
}

TEST(Geometry, Inverse)
{
    ExpectMatrix(Matrix3::RotationZ(30).Inverse(), Matrix3::RotationZ(-30), "inverse of rotation");
    Matrix3 s(2, 4, 8);
    ExpectMatrix(s * s.Inverse(), Matrix3(), "scaling times its inverse");
    Matrix3 m;
    const double e[9] = {2, -1, 0, 1, 3, 2, 0, 1, 4};
    for (int i = 0; i < 9; ++i)
        m.SetEntry(i, e[i]);
    ExpectMatrix(m.Inverse() * m, Matrix3(), "general matrix");
    ExpectMatrix(m.Inverse().Inverse(), m, "double inverse");
    // Singular: no test, entries become infinite or NaN.
    Matrix3 z(0.0);
    EXPECT_FALSE(std::isfinite(z.Inverse().GetEntry(0)));
}

TEST(Geometry, EntryIndexIsChecked)
{
    Matrix3 m;
    EXPECT_EQ(m.GetEntry(4), 1.0);
    EXPECT_EQ(m.GetEntry(1), 0.0);
    m.SetEntry(5, 7.5);
    // Entries count row by row: 5 = 3 * 1 + 2 is the third column of row 1.
    EXPECT_EQ(m.row[1].z, 7.5);
    AssertCatcher catcher;
    EXPECT_EQ(m.GetEntry(9), 0.0);
    m.SetEntry(-1, 3.0);
    EXPECT_EQ(AssertCatcher::Seen(), "GetEntry|ix >= 0 && ix < 9|;SetEntry|ix >= 0 && ix < 9|;");
}

TEST(Geometry, TurnMatrix)
{
    TurnMatrix t;
    t.SetAxis(0);
    ExpectPoint(t.Apply(Point3(1, 2, 3)), 1, 0, 0, "reset keeps only x");
    t.SetAngle(90);
    // The X axis turns against RotationX(90), which would take Y to +Z; the Y axis below turns the
    // same way as RotationY(90).
    ExpectPoint(t.Apply(Point3(0, 1, 0)), 0, 0, -1, "X axis by -90");
    t.SetAngle(0); // a new angle without a Reset
    // The whole point comes back: the new angle replaces the former 90 and is not added to it.
    ExpectPoint(t.Apply(Point3(1, 2, 3)), 1, 2, 3, "X axis at 0");
    t.SetAxis(1);
    ExpectPoint(t.Apply(Point3(1, 2, 3)), 0, 2, 0, "reset keeps only y");
    t.SetAngle(90);
    ExpectPoint(t.Apply(Point3(1, 0, 0)), 0, 0, -1, "Y axis by +90");
}

TEST(AxisTypes, ArithmeticAndEquality)
{
    AxisVector a, b;
    for (int i = 0; i < NumAxes; ++i) {
        EXPECT_EQ(a[i], 0.0);
        a[i] = i;
        b[i] = 1;
    }
    AxisVector c = a + b;
    EXPECT_EQ(c[8], 9);
    c -= b;
    EXPECT_EQ(c, a);
    EXPECT_EQ((a * 2.0)[3], 6);
    // Nine ones give sqrt(9) = 3, so the length runs over all the axes.
    EXPECT_DOUBLE_EQ(b.Length(), 3.0);
    a[2] = std::numeric_limits<double>::quiet_NaN();
    AxisVector n = a;
    EXPECT_FALSE(n == a); // NaN in the same element: unequal

    AxisVector f;
    f[5] = 9;
    // Elements after the third are cleared; the 9 put into element 5 shows it.
    f.FromPoint3(Point3(1, 2, 3));
    EXPECT_EQ(f[0], 1);
    EXPECT_EQ(f[2], 3);
    EXPECT_EQ(f[5], 0);
    Point3 p(f);
    ExpectPoint(p, 1, 2, 3, "point from vector");

    AxisSteps s, t;
    s[0] = 5;
    t[0] = 2;
    t[8] = -3;
    AxisSteps u = s - t;
    EXPECT_EQ(u[0], 3);
    EXPECT_EQ(u[8], 3);
    EXPECT_EQ(u + t, s);
    EXPECT_EQ(s.Data()[0], 5);
    EXPECT_FALSE(u == s);
}

} // namespace
