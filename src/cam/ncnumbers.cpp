#include "cam/ncnumbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

constexpr double Scale[10] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
constexpr uint64_t IntScale[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

// a (finite, not negative) times 10^decimals rounded to the nearest integer,
// an exact half to the even one, from the exact value of the product: x is
// the rounded product and err what the rounding left off (exact, from the
// fused multiply-add).  False where the product reaches 2^52.
bool RoundScaled(double a, int decimals, uint64_t& n)
{
    if (a < 1e-30) { // far below the last place asked for
        n = 0;
        return true;
    }
    const double s = Scale[decimals];
    const double x = a * s;
    if (!(x < 4503599627370496.0))
        return false;
    const double err = std::fma(a, s, -x);
    const uint64_t whole = static_cast<uint64_t>(x);
    // Below 2^52 both the fraction and its distance from one half are exact
    // multiples of x's last place (or, below 0.25, far from the half), so
    // err, at most half a last place, decides only an exact half.
    const double d = (x - static_cast<double>(whole)) - 0.5;
    bool up;
    if (d != 0)
        up = d > 0;
    else if (err != 0)
        up = err > 0;
    else
        up = (whole & 1) != 0;
    n = whole + (up ? 1 : 0);
    return true;
}

} // namespace

void AppendFixed(std::string& out, double v, int decimals)
{
    decimals = std::clamp(decimals, 0, 9);
    uint64_t n;
    if (!std::isfinite(v) || !RoundScaled(std::fabs(v), decimals, n)) {
        char buf[400]; // 1e308 has 309 digits before the point
        const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
        if (r.ec == std::errc())
            out.append(buf, r.ptr);
        else
            out += '0';
        return;
    }
    char buf[40];
    char* p = buf;
    if (std::signbit(v))
        *p++ = '-';
    p = std::to_chars(p, buf + sizeof buf, n / IntScale[decimals]).ptr;
    if (decimals > 0) {
        *p++ = '.';
        uint64_t frac = n % IntScale[decimals];
        for (int i = decimals - 1; i >= 0; --i) {
            p[i] = static_cast<char>('0' + frac % 10);
            frac /= 10;
        }
        p += decimals;
    }
    out.append(buf, p);
}

std::string NcFixed(double v, int decimals)
{
    std::string s;
    AppendFixed(s, v, decimals);
    return s;
}

std::string NcCoordinate(double v)
{
    return NcFixed(v, 4);
}

std::string NcShort(double v)
{
    // Whole feeds and speeds, the common case, are their digits.
    if (std::fabs(v) < 1e6 && v == std::trunc(v) && !(v == 0 && std::signbit(v))) {
        char buf[16];
        return std::string(buf, std::to_chars(buf, buf + sizeof buf, static_cast<long>(v)).ptr);
    }
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}
