// The step rules of the three overrides (feed, spindle, third) and their
// bounds, as plain functions of the present percentage.  The hot keys, the
// handsets and the frame's setters use them; the frame shows the result and
// hands it to the machine.
//
// Percentages; no state, any thread.
#pragma once

namespace Overrides {
constexpr double Max = 150;
constexpr double Min = 0;
constexpr double ThirdMax = 150;
constexpr double ThirdMin = 50;

// Feed and spindle setters limit to 0..150; the third override is not
// limited by its setter (its slider offers 50..150).
double LimitFeedOrSpindle(double percent);

// Feed steps work on the value truncated to an integer: up to 19 by 1,
// 20..99 by 2, from 100 by 3; the result stays within 0..150.
double FeedUp(double percent);
double FeedDown(double percent);
// Spindle steps work on the unrounded value with the same bands.
double SpindleUp(double percent);
double SpindleDown(double percent);
// Third override: half a percent, only while inside 50..150.  `changed`
// says whether a step applies at all.
double ThirdUp(double percent, bool& changed);
double ThirdDown(double percent, bool& changed);
} // namespace Overrides
