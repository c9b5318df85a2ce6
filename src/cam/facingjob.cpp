#include "cam/facingjob.h"

#include "cam/postprocessor.h"

#include <charconv>
#include <cmath>

namespace {

// Coordinates with 4 decimals and a point whatever the locale.
std::string Number(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 4);
    return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
}

// Feeds and speeds in their shortest form (6 significant digits).
std::string Short(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    std::string t = r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("0");
    NormaliseNumber(t);
    return t;
}

} // namespace

std::vector<double> FacingRows(const FacingJob& job)
{
    const double d = job.diameter;
    if (job.width <= d)
        return {job.width / 2};
    const double step = d * (1 - job.overlap / 100);
    const double span = job.width - d;
    const int gaps = std::max(1, static_cast<int>(std::ceil(span / step - 1e-9)));
    std::vector<double> rows;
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
    line("(L=" + Number(job.length) + " B=" + Number(job.width) + " D=" + Number(job.diameter) +
         " A=" + Short(job.overlap) + "%)");
    line("(X1=" + Number(job.x1) + " X2=" + Number(job.x2) + ")");
    line("%");
    line("G21 (metric)");
    line("G90 G49");
    if ((job.workOffset >= 54 && job.workOffset <= 59) || (job.workOffset == 53 && !job.g53EveryMove))
        line("G" + std::to_string(job.workOffset));
    move(0, "Z" + Number(job.safeZ));
    if (job.tool > 0) {
        line("(Tool Change)");
        line("M5");
        line("M6 T" + std::to_string(job.tool));
    } else {
        line("(own tool D=" + Number(job.diameter) + ")");
    }
    if (job.lengthOffset > 0)
        line("G43 H" + std::to_string(job.lengthOffset));
    line(job.speed > 0 ? "M3 S" + Short(job.speed) : std::string("M3"));
    const std::string start = "X" + Number(FacingStartX(job));
    const std::string end = "X" + Number(FacingEndX(job));
    for (double y : FacingRows(job)) {
        move(0, start + " Y" + Number(y));
        move(1, "Z" + Number(0) + " F" + Short(job.feed));
        move(1, end);
        move(0, "Z" + Number(job.safeZ));
    }
    line("M5");
    line("G28");
    line("M30");
    return out;
}
