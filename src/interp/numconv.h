// Double to int conversions of the interpreter that stay defined for every
// double a program can produce (huge values, infinities, NaN).
#pragma once
#include <climits>
#include <cmath>

namespace interp {

// Whether RoundInt and TruncInt give x's own whole number (false for NaN,
// the infinities and values beyond the int range).
inline bool FitsRoundInt(double x) { return x >= -2147483648.5 && x < 2147483647.5; }
inline bool FitsTruncInt(double x) { return x > -2147483649.0 && x < 2147483648.0; }

// floor(x + 0.5), limited to the int range; NaN gives 0.
inline int RoundInt(double x)
{
    double r = std::floor(x + 0.5);
    if (!(r == r))
        return 0;
    if (r >= 2147483647.0)
        return INT_MAX;
    if (r <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(r);
}

// The whole part (towards zero), limited to the int range; NaN gives 0.
inline int TruncInt(double x)
{
    if (!(x == x))
        return 0;
    if (x >= 2147483647.0)
        return INT_MAX;
    if (x <= -2147483648.0)
        return INT_MIN;
    return static_cast<int>(x);
}

} // namespace interp
