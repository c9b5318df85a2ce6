// The override step rules.
#include "gui/mainframe/overridesteps.h"

#include <algorithm>
#include <cmath>

namespace Overrides {

double LimitFeedOrSpindle(double percent)
{
    if (percent > Max)
        return Max;
    if (percent < Min)
        return Min;
    return percent;
}

namespace {
// The value before the step picks the band, so steps are not symmetric at an edge: 19 goes up to
// 20, but 20 goes down to 18.
double Band(double x) { return x < 20 ? 1.0 : (x < 100 ? 2.0 : 3.0); }
} // namespace

double FeedUp(double percent)
{
    // The fraction goes before the band is chosen: 99.6 counts as 99 and steps to 101.
    const double n = std::trunc(percent);
    return std::min(n + Band(n), Max);
}

double FeedDown(double percent)
{
    const double n = std::trunc(percent);
    return std::max(n - Band(n), Min);
}

double SpindleUp(double percent) { return std::min(percent + Band(percent), Max); }

double SpindleDown(double percent) { return std::max(percent - Band(percent), Min); }

double ThirdUp(double percent, bool& changed)
{
    // At the bound the value comes back unchanged.
    changed = percent < ThirdMax;
    return changed ? percent + 0.5 : percent;
}

double ThirdDown(double percent, bool& changed)
{
    changed = percent > ThirdMin;
    return changed ? percent - 0.5 : percent;
}

} // namespace Overrides
