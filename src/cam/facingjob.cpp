/*
 * Writes the G-code that faces a rectangular surface in parallel cuts along X. The pass count
 * follows from width, cutter diameter and overlap, the rows are spread evenly from it, and the
 * program makes one cut per row at Z 0, lifting to the safe height in between.
 */
#include "cam/facingjob.h"

#include "cam/ncnumbers.h"

#include <algorithm>
#include <cmath>

double FacingPassCount(const FacingJob& job)
{
    const double d = job.diameter;
    if (job.width <= d)
        return 1;
    // Overlap is in percent: diameter 50 and overlap 20 give a step of 40.
    const double step = d * (1 - job.overlap / 100);
    const double span = job.width - d;
    // Width 200 leaves a span of 150, so 3.75 steps round up to 4 gaps and 5 passes. The small
    // subtraction stops rounding error from adding a pass when the span is an exact multiple.
    return std::max(1.0, std::ceil(span / step - 1e-9)) + 1;
}

std::vector<double> FacingRows(const FacingJob& job)
{
    const double d = job.diameter;
    if (job.width <= d)
        return {job.width / 2};
    const double span = job.width - d;
    const double passes = FacingPassCount(job);
    // Compared as doubles: a count beyond the int range never reaches a cast.
    const int gaps = static_cast<int>(passes <= static_cast<double>(MaxFacingPasses) ? passes - 1 : MaxFacingPasses - 1);
    std::vector<double> rows;
    // Spaced by the gaps, not the step, so the outer rows sit half a diameter inside the edges:
    // 25, 62.5, 100, 137.5, 175.
    for (int i = 0; i <= gaps; ++i)
        rows.push_back(d / 2 + span * i / gaps);
    return rows;
}

double FacingStartX(const FacingJob& job) { return -(job.x1 + job.diameter / 2); }

double FacingEndX(const FacingJob& job) { return job.length + job.x2 + job.diameter / 2; }

std::string FacingProgram(const FacingJob& job)
{
    std::string out;
    const auto line = [&out](const std::string& text) { out += text + "\n"; };
    const std::string prefix = job.workOffset == 53 && job.g53EveryMove ? "G53 " : "";
    const auto move = [&](int motion, const std::string& words) {
        line(prefix + (motion == 0 ? "G0 " : "G1 ") + words);
    };

    line("(Quorvane2 Facing Wizard)");
    line("(L=" + NcCoordinate(job.length) + " B=" + NcCoordinate(job.width) + " D=" + NcCoordinate(job.diameter) +
         " A=" + NcShort(job.overlap) + "%)");
    line("(X1=" + NcCoordinate(job.x1) + " X2=" + NcCoordinate(job.x2) + ")");
    line("%");
    line("G21 (metric)");
    line("G90 G49");
    if ((job.workOffset >= 54 && job.workOffset <= 59) || (job.workOffset == 53 && !job.g53EveryMove))
        line("G" + std::to_string(job.workOffset));
    move(0, "Z" + NcCoordinate(job.safeZ));
    if (job.tool > 0) {
        line("(Tool Change)");
        line("M5");
        line("M6 T" + std::to_string(job.tool));
    } else {
        line("(own tool D=" + NcCoordinate(job.diameter) + ")");
    }
    if (job.lengthOffset > 0)
        line("G43 H" + std::to_string(job.lengthOffset));
    line(job.speed > 0 ? "M3 S" + NcShort(job.speed) : std::string("M3"));
    const std::string start = "X" + NcCoordinate(FacingStartX(job));
    const std::string end = "X" + NcCoordinate(FacingEndX(job));
    // The lift ending each cut must precede the next rapid move, which crosses back over the part.
    for (double y : FacingRows(job)) {
        move(0, start + " Y" + NcCoordinate(y));
        move(1, "Z" + NcCoordinate(0) + " F" + NcShort(job.feed));
        move(1, end);
        move(0, "Z" + NcCoordinate(job.safeZ));
    }
    line("M5");
    line("G28");
    line("M30");
    return out;
}
