/*
 * Converts numbers to text and text to numbers for doubles, integers and hexadecimal values.
 * Doubles are written with a point whatever the locale, while parsing takes the point and the
 * locale's separator alike. The TryParse functions report failure through their result; the Parse
 * functions wrap them and answer 0 instead, so a caller who must tell a bad text from a real zero
 * needs the former.
 */
#include "config/formatting.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <wx/numformatter.h>

namespace {

// Entry d: 0.5 * 10^-d, added before the digits are taken (round half up).
constexpr double RoundingTable[10] = {0.5,       0.05,       0.005,       0.0005,       0.00005,
                                      0.000005,  0.0000005,  0.00000005,  0.000000005,  0.0000000005};
// Entry d: 10^d.
constexpr double ScaleTable[10] = {1.0,     10.0,     100.0,     1000.0,     10000.0,
                                   100000.0, 1000000.0, 10000000.0, 100000000.0, 1000000000.0};

wxChar LocaleDecimalSeparator()
{
    return wxNumberFormatter::GetDecimalSeparator();
}

} // namespace

// Writes a terminated string and returns its length without the terminator. Half a unit is added
// before the digits are cut off: 7.126 with 2 decimals becomes 7.131, then 7 and 13, so "7.13".
// With trim, zeros at the end go but one decimal stays: 2.5 with 3 decimals gives "2.5", and 2
// gives "2.0".
size_t FormatFixedChars(char* buf, double value, int decimals, bool trim)
{
    if (decimals < 0)
        decimals = 0;
    if (decimals > 9)
        decimals = 9;

    size_t len = 0;
    if (value < 0) {
        buf[len++] = '-';
        value = -value;
    }
    if (value > FormatFixedLimit) {
        // Written behind a sign already in the buffer, so a large negative value reads "-OVFL".
        std::memcpy(buf + len, "OVFL", 5);
        return len + 4;
    }
    // NaN fails both comparisons above and so arrives here.
    if (std::isnan(value)) {
        std::memcpy(buf, "NAN", 4);
        return 3;
    }

    value += RoundingTable[decimals];
    const double whole = std::floor(value);
    const auto intPart = static_cast<uint32_t>(whole);
    len = static_cast<size_t>(std::to_chars(buf + len, buf + len + 12, intPart).ptr - buf);
    buf[len] = 0;
    if (decimals == 0)
        return len;

    const double fracScaled = std::floor((value - whole) * ScaleTable[decimals]);
    if (!(fracScaled >= 0.0) || fracScaled >= ScaleTable[decimals]) {
        std::memcpy(buf, "NAN", 4); // the fraction would need more digits than asked for
        return 3;
    }
    auto frac = static_cast<uint32_t>(fracScaled);
    char digits[10];
    // Filled from the right so that leading zeros survive: 5 with 3 decimals gives 005.
    for (int i = decimals - 1; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + frac % 10);
        frac /= 10;
    }
    int fracLen = decimals;
    if (trim) {
        while (fracLen > 1 && digits[fracLen - 1] == '0')
            --fracLen;
    }
    buf[len++] = '.';
    std::memcpy(buf + len, digits, static_cast<size_t>(fracLen));
    len += static_cast<size_t>(fracLen);
    buf[len] = 0;
    return len;
}

wxString FormatFixed(double value, int decimals, bool trim)
{
    char buf[FormatFixedBufferSize];
    const size_t len = FormatFixedChars(buf, value, decimals, trim);
    return wxString::FromAscii(buf, len);
}

wxString FormatFileDouble(double value)
{
    if (std::isnan(value) || std::fabs(value) <= FormatFixedLimit)
        return FormatFixed(value, 9, true);
    char buf[400];
    std::to_chars_result r;
    // Both forms give the shortest digits that read back as the same value. From 1e21 on, the
    // library may choose an exponent, which keeps the text short.
    if (std::fabs(value) < 1e21)
        r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    else
        r = std::to_chars(buf, buf + sizeof buf, value);
    std::string text(buf, r.ptr);
    // Keep the look of the fixed form: a point with at least one decimal.
    if (text.find_first_of(".eni") == std::string::npos)
        text += ".0";
    return wxString::FromAscii(text.data(), text.size());
}

bool TryParseDouble(wxString& text, double* out)
{
    const wxChar sep = LocaleDecimalSeparator();
    // The caller's string is changed here, and stays changed even if the parse fails.
    if (sep != '.')
        text.Replace(".", wxString(sep));

    // Locale-independent conversion of the normalised text: the same rules
    // as the C library's conversion (leading blanks, sign, one separator,
    // exponent), but safe to use while another thread changes the locale.
    const wxStringCharType* p = text.wx_str();
    const wxStringCharType* end = p + text.length();
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    char small[64];
    std::string big;
    const size_t n = static_cast<size_t>(end - p);
    char* buf = small;
    if (n > sizeof small) {
        big.resize(n);
        buf = big.data();
    }
    for (size_t i = 0; i < n; ++i) {
        const wxStringCharType c = p[i];
        if (c == sep || c == '.')
            buf[i] = '.';
        else if (c > 0 && c < 0x80)
            buf[i] = static_cast<char>(c);
        else
            return false;
    }
    const char* first = buf;
    const char* last = buf + n;
    // from_chars takes a minus but no plus, so the plus is skipped; "+-5" must then be refused
    // here or it would pass as -5.
    if (first != last && *first == '+') {
        ++first;
        if (first != last && (*first == '+' || *first == '-'))
            return false;
    }
    if (first == last)
        return false;
    double v = 0;
    auto r = std::from_chars(first, last, v, std::chars_format::general);
    // The whole text must be consumed: "1.5 " with a trailing blank fails, as does "1e999", which
    // is out of range.
    if (r.ec != std::errc() || r.ptr != last)
        return false;
    *out = v;
    return true;
}

double ParseDouble(const wxString& text)
{
    // TryParseDouble may edit its argument, so it gets a copy.
    wxString copy(text);
    double v = 0;
    if (!TryParseDouble(copy, &v))
        return 0;
    return v;
}

bool TryParseInt(const wxString& text, int* out)
{
    wxLongLong_t v = 0;
    if (!text.ToLongLong(&v, 10))
        return false;
    // Values out of range are clamped but still reported as failure: for 3000000000 out becomes
    // 2147483647, yet ParseInt returns 0.
    if (v > 2147483647LL) {
        *out = 2147483647;
        return false;
    }
    if (v < -2147483648LL) {
        *out = -2147483647 - 1;
        return false;
    }
    *out = static_cast<int>(v);
    return true;
}

int ParseInt(const wxString& text)
{
    int v = 0;
    if (!TryParseInt(text, &v))
        return 0;
    return v;
}

bool TryParseHex(const wxString& text, int* out)
{
    wxLongLong_t v = 0;
    if (!text.ToLongLong(&v, 16))
        return false;
    // No clamping here, unlike in TryParseInt: out stays untouched on failure.
    if (v > 0x7FFFFFFFLL || v < -0x80000000LL)
        return false;
    *out = static_cast<int>(v);
    return true;
}

int ParseHex(const wxString& text)
{
    int v = 0;
    if (!TryParseHex(text, &v))
        return 0;
    return v;
}

wxString FormatHex(int value, int width)
{
    if (width <= 0)
        return wxString();
    char buf[48];
    int len = snprintf(buf, sizeof buf, "%0*X", width > 40 ? 40 : width, static_cast<unsigned>(value));
    // Keeps the low digits: 0x1234 with width 2 gives "34", and -1 with width 4 gives "FFFF".
    if (len > width)
        return wxString::FromAscii(buf + (len - width), static_cast<size_t>(width));
    return wxString::FromAscii(buf, static_cast<size_t>(len));
}

wxString IntToString(int value)
{
    char buf[16];
    int len = snprintf(buf, sizeof buf, "%d", value);
    return wxString::FromAscii(buf, static_cast<size_t>(len));
}
