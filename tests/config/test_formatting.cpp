/*
 * Runs number-to-text and text-to-number conversion against expected strings, values and success
 * flags. FormatFixed gives a display form with a fixed limit on magnitude, while FormatFileDouble
 * must give text that ParseDouble turns back into the same value. The TryParse functions report
 * success through their result and deliver the value through a pointer; the Parse functions return
 * 0 for text they reject. Decimal parsing is tried under a point and a comma locale, since reading
 * depends on the locale and writing must not.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "config/formatting.h"
#include "locale_helper.h"

namespace {

// One row of the FormatFixed table: the three arguments and the exact text they must give.
struct FixedCase {
    double value;
    int decimals;
    bool trim;
    const char* text;
};

// NaN compares unequal even to itself, so it cannot join the tables that compare results with
// EXPECT_EQ; it is checked by its text or with std::isnan.
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

TEST(FormatFixed, Table)
{
    // Trimming drops trailing zeros but leaves one digit after the point: 3 with 2 decimals is
    // "3.00", then "3.0". A negative value that rounds to zero keeps its sign, so -0.0004 gives
    // "-0.0", while a negative zero as input shows none. The largest magnitude shown is
    // 4294967295.0; half a unit more already gives "OVFL". With 0 decimals 2.5 becomes "3", so a
    // half goes up and not to the even neighbour.
    const FixedCase cases[] = {
        {2.5, 9, true, "2.5"},
        {2.5, 9, false, "2.500000000"},
        {3, 2, true, "3.0"},
        {0, 9, true, "0.0"},
        {-0.0004, 3, true, "-0.0"},
        {-0.0004, 3, false, "-0.000"},
        {-0.0, 3, true, "0.0"},
        {1.9999, 3, false, "2.000"}, // rounding carries into the integer digits
        {-12.345, 2, false, "-12.35"},
        {0.1, 9, true, "0.1"},
        {123456.789, 9, true, "123456.789"},
        {4294967295.0, 2, false, "4294967295.00"},
        {4294967295.5, 2, false, "OVFL"},
        {-5e9, 9, true, "-OVFL"},
        {Inf, 3, true, "OVFL"},
        {-Inf, 3, true, "-OVFL"},
        // Outside 1..9 decimals: 0 gives the rounded integer, more is cut to 9.
        {2.5, 0, true, "3"},
        {-2.4, 0, false, "-2"},
        {0.123456789012, 12, false, "0.123456789"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatFixed(c.value, c.decimals, c.trim), c.text)
            << c.value << " d=" << c.decimals << " trim=" << c.trim;
}

TEST(FormatFixed, NotANumberForEveryPrecision)
{
    for (int d = 1; d <= 9; ++d) {
        EXPECT_EQ(FormatFixed(NaN, d, true), "NAN") << d;
        EXPECT_EQ(FormatFixed(NaN, d, false), "NAN") << d;
    }
}

TEST(FormatFileDouble, KeepsValuesBeyondTheDisplayLimit)
{
    // The display form loses these; the file form must read back unchanged.
    const double values[] = {5e9, -5e9, 4294967296.0, 1.5e20, -7.25e300, 123456789012.125, Inf, -Inf};
    // The comparison is exact, without tolerance, so the text must carry enough digits for each
    // double. The infinities pass through the same check, which means their text must parse back
    // to an infinity of the same sign.
    for (double v : values) {
        wxString text = FormatFileDouble(v);
        EXPECT_EQ(text.Find("OVFL"), wxNOT_FOUND) << text;
        EXPECT_EQ(ParseDouble(text), v) << text;
    }
    EXPECT_EQ(FormatFileDouble(2.5), "2.5");
    // A whole number keeps ".0" and large values are first written out in plain digits; an
    // exponent appears for a magnitude such as 1.5e300.
    EXPECT_EQ(FormatFileDouble(5e9), "5000000000.0");
    EXPECT_EQ(FormatFileDouble(-1.5e300).Find('e') != wxNOT_FOUND, true);
    EXPECT_EQ(FormatFileDouble(4294967295.0), "4294967295.0");
    EXPECT_EQ(FormatFileDouble(NaN), "NAN");
    EXPECT_TRUE(std::isnan(ParseDouble("NAN")));
}

struct DoubleCase {
    const char* text;
    bool ok;
    double value;
};

TEST(TryParseDouble, PointLocale)
{
    // Blanks are accepted before the number but not after it, and a digit may be missing on one
    // side of the point. "1e999" is well formed but too large for a double, so it is rejected
    // instead of becoming infinity. Hexadecimal notation is rejected as well.
    const DoubleCase cases[] = {
        {"1.5", true, 1.5},   {"-2.25", true, -2.25}, {"+3", true, 3},      {"  7.5", true, 7.5},
        {"1e3", true, 1000},  {"2.5E-1", true, 0.25}, {".5", true, 0.5},    {"5.", true, 5},
        {"1,5", false, 0},    {"", false, 0},         {"1.5 ", false, 0},   {"1.2.3", false, 0},
        {"abc", false, 0},    {"1.5x", false, 0},     {"+-1", false, 0},    {"1e999", false, 0},
        {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        // TryParseDouble may rewrite the text it gets, so it works on a copy and the table row
        // stays as it is.
        wxString t = c.text;
        // -99 is not an expected value of the table, so a call that reports success without
        // storing a result is noticed.
        double v = -99;
        EXPECT_EQ(TryParseDouble(t, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
        // ParseDouble has no way to report failure: rejected text and a real zero both give 0.0.
        EXPECT_DOUBLE_EQ(ParseDouble(c.text), c.ok ? c.value : 0.0) << c.text;
    }
}

TEST(TryParseDouble, CommaLocaleAcceptsEitherSeparator)
{
    auto loc = qvtest::MakeCommaLocale();
    if (!loc)
        GTEST_SKIP() << "no locale with a comma separator on this machine";
    // There is no digit grouping. Both characters count as the decimal separator, so "1.000,5"
    // holds two of them and fails, just like "1,5.0".
    const DoubleCase cases[] = {
        {"1.5", true, 1.5}, {"1,5", true, 1.5}, {"-0,25", true, -0.25}, {"1,5.0", false, 0}, {"1.000,5", false, 0},
    };
    for (const auto& c : cases) {
        wxString t = c.text;
        double v = -99;
        EXPECT_EQ(TryParseDouble(t, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        }
    }
    // Writing never uses the locale's separator.
    EXPECT_EQ(FormatFixed(1.5, 9, true), "1.5");
    // The caller's text is normalised to the locale's separator.
    wxString t = "2.5";
    double v;
    ASSERT_TRUE(TryParseDouble(t, &v));
    EXPECT_EQ(t, "2,5");
}

TEST(TryParseInt, RangeAndClamp)
{
    int v = 7;
    EXPECT_TRUE(TryParseInt("123", &v));
    EXPECT_EQ(v, 123);
    EXPECT_TRUE(TryParseInt("-2147483648", &v));
    // Written as a subtraction because 2147483648 does not fit an int, so the smallest int cannot
    // be written as one negated int literal.
    EXPECT_EQ(v, -2147483647 - 1);
    EXPECT_TRUE(TryParseInt(" +5", &v));
    EXPECT_EQ(v, 5);

    // A number out of range returns false but still stores the nearest limit: 2147483648 leaves
    // 2147483647 in v. A caller that ignores the result therefore gets a clamped value.
    v = 7;
    EXPECT_FALSE(TryParseInt("2147483648", &v));
    EXPECT_EQ(v, 2147483647);
    EXPECT_FALSE(TryParseInt("-2147483649", &v));
    EXPECT_EQ(v, -2147483647 - 1);

    // Text that is no integer leaves the caller's variable alone, unlike a number out of range.
    // Resetting v to 7 before each call makes a stray write visible.
    for (const char* bad : {"", "12a", "12 ", "1.5", "x"}) {
        v = 7;
        EXPECT_FALSE(TryParseInt(bad, &v)) << bad;
        EXPECT_EQ(v, 7) << bad;
        EXPECT_EQ(ParseInt(bad), 0) << bad;
    }
    // ParseInt does not pass on the clamped value: a number out of range gives 0, like any other
    // failure.
    EXPECT_EQ(ParseInt("2147483648"), 0);
    EXPECT_EQ(ParseInt("-42"), -42);
}

TEST(Hex, ParseAndFormat)
{
    EXPECT_EQ(ParseHex("ff"), 255);
    EXPECT_EQ(ParseHex("FF"), 255);
    EXPECT_EQ(ParseHex("0x1A"), 26);
    EXPECT_EQ(ParseHex("7FFFFFFF"), 0x7FFFFFFF);
    int v = 3;
    // Eight digits are accepted up to 7FFFFFFF only. Unlike TryParseInt, a value that is too large
    // is not clamped; v keeps its 3 through all three failures.
    EXPECT_FALSE(TryParseHex("80000000", &v));
    EXPECT_FALSE(TryParseHex("FG", &v));
    EXPECT_FALSE(TryParseHex("", &v));
    EXPECT_EQ(v, 3);
    EXPECT_EQ(ParseHex("80000000"), 0);

    // The second argument is the exact number of digits: longer values lose their upper digits
    // (0x1234 gives "34"), shorter ones get leading zeros. Negative numbers show their two's
    // complement bits, so -1 fills each place with F.
    EXPECT_EQ(FormatHex(0x1234, 2), "34");
    EXPECT_EQ(FormatHex(10, 4), "000A");
    EXPECT_EQ(FormatHex(-1, 4), "FFFF");
    EXPECT_EQ(FormatHex(-1, 8), "FFFFFFFF");
    EXPECT_EQ(FormatHex(0xABC, 8), "00000ABC");
    EXPECT_EQ(IntToString(-17), "-17");
    EXPECT_EQ(IntToString(2147483647), "2147483647");
}

// Every trimmed 9-decimal text reads back to the value within half a unit of
// the last place (the form of every stored double).
TEST(FormatFixed, RoundTripThroughParse)
{
    // The tolerance grows with the value because doubles lie further apart there. Near
    // 4294967294.5 neighbours differ by about 4.8e-7, far more than half of the ninth decimal, and
    // the allowed error is about 2.6e-6. For 1/3 the text is 0.333333333, which is off by about
    // 3.3e-10 and within 0.6e-9.
    const double values[] = {0.000000001, 1.0 / 3.0, -2.0 / 3.0, 99.999999999, 1234567.000000001, 4294967294.5};
    for (double v : values)
        EXPECT_NEAR(ParseDouble(FormatFixed(v, 9, true)), v, 0.6e-9 * std::max(1.0, std::fabs(v) / 1e6)) << v;
}

} // namespace
