/*
 * Keeps a grid of heights and turns it into a Z correction for a position. The calls build on each
 * other: SetBoundaries lays out a zeroed grid, SetValue fills it, Enable(true) levels the heights
 * and builds the spline, and GetZCorrection evaluates that spline. Heights set while the
 * correction is on do not reach the existing spline, because only Enable builds it. The grid
 * carries a ring of extra zero nodes around it, which every index into the heights has to allow
 * for.
 */
#include "realmachine/surfacemapping.h"

#include <cmath>

#include <interpolation.h>

#include "config/logging.h"

namespace {
constexpr int LogLevel = LOG_OFFSETS | 4;
}

SurfaceMapping::SurfaceMapping() { Clear(); }

SurfaceMapping::~SurfaceMapping() = default;

void SurfaceMapping::Clear()
{
    defined = enabled = false;
    dimX = dimY = 0;
    minX = minY = maxX = maxY = 0;
    avgZ = 0;
    values.clear();
    spline.reset();
}

bool SurfaceMapping::SetBoundaries(double minX_, double minY_, double maxX_, double maxY_,
                                   int dimX_, int dimY_)
{
    // An existing grid is dropped before the new limits are checked, so a refused call leaves
    // nothing defined.
    if (defined)
        Clear();
    LogMessage(LogLevel, "SurfaceMapping SetBoundaries minx=%f maxx=%f dimx=%d", minX_, maxX_, dimX_);
    LogMessage(LogLevel, "SurfaceMapping SetBoundaries miny=%f maxy=%f dimy=%d", minY_, maxY_, dimY_);
    // Written as !(max > min) so that a NaN limit is refused too; two points per axis are needed
    // because Enable divides by dimX - 1 and dimY - 1.
    if (!(maxX_ > minX_) || !(maxY_ > minY_) || dimX_ <= 1 || dimY_ <= 1)
        return false;
    minX = minX_;
    minY = minY_;
    maxX = maxX_;
    maxY = maxY_;
    dimX = dimX_;
    dimY = dimY_;
    defined = true;
    values.assign(static_cast<size_t>(dimX + 2) * (dimY + 2), 0.0);
    avgZ = 0;
    LogMessage(LogLevel, "SurfaceMapping SetBoundaries OK");
    return true;
}

void SurfaceMapping::SetValue(int ix, int iy, double z)
{
    if (!defined || ix < 0 || ix >= dimX || iy < 0 || iy >= dimY)
        return;
    LogMessage(LogLevel, "SurfaceMapping SetValue ix=%d iy=%d z=%f", ix + 1, iy + 1, z);
    values[static_cast<size_t>(iy + 1) * (dimX + 2) + ix + 1] = z;
}

void SurfaceMapping::Enable(bool on)
{
    if (enabled == on)
        return;
    enabled = defined && on;
    LogMessage(LogLevel, "SurfaceMapping on=%d Enable=%d", on ? 1 : 0, enabled ? 1 : 0);
    if (!enabled)
        return;

    spline.reset();
    avgZ = 0;
    const int nx = dimX + 2, ny = dimY + 2;
    alglib::real_1d_array xs, ys, f;
    xs.setlength(nx);
    ys.setlength(ny);
    const double rx = maxX - minX, ry = maxY - minY;
    // The ring nodes lie one whole range outside: a grid over 0..100 gets nodes at -100 and 200,
    // just where Fade reaches 0.
    xs[0] = minX - rx;
    xs[nx - 1] = maxX + rx;
    for (int i = 0; i < dimX; i++)
        xs[i + 1] = minX + i * rx / (dimX - 1);
    ys[0] = minY - ry;
    ys[ny - 1] = maxY + ry;
    for (int i = 0; i < dimY; i++)
        ys[i + 1] = minY + i * ry / (dimY - 1);

    auto at = [&](int ix, int iy) -> double& {
        return values[static_cast<size_t>(iy + 1) * nx + ix + 1];
    };
    // Average of the border points (the corners count twice).
    double sum = 0;
    for (int ix = 0; ix < dimX; ix++)
        sum += at(ix, 0) + at(ix, dimY - 1);
    for (int iy = 0; iy < dimY; iy++)
        sum += at(0, iy) + at(dimX - 1, iy);
    // The four border runs add 2 * (dimX + dimY) heights. Taking their average off the grid keeps
    // the step from its edge to the zero ring small.
    avgZ = sum / (2.0 * (dimX + dimY));
    for (int iy = 0; iy < dimY; iy++)
        for (int ix = 0; ix < dimX; ix++)
            at(ix, iy) -= avgZ;

    f.setlength(static_cast<alglib::ae_int_t>(values.size()));
    for (size_t i = 0; i < values.size(); i++)
        f[static_cast<alglib::ae_int_t>(i)] = values[i];
    spline = std::make_unique<alglib::spline2dinterpolant>();
    alglib::spline2dbuildbicubicv(xs, nx, ys, ny, f, 1, *spline);

    if (IsLogEnabled(LogLevel)) {
        for (int iy = 0; iy < ny; iy++)
            for (int ix = 0; ix < nx; ix++)
                LogMessage(LogLevel, "SurfaceMapping point=X%1.3f Y%1.3f Z%1.3f", double(xs[ix]),
                           double(ys[iy]), values[static_cast<size_t>(iy) * nx + ix]);
        LogMessage(LogLevel, "SurfaceMapping avgZ=%1.3f", avgZ);
    }
}

namespace {
// 1 inside [min, max], falling linearly to 0 one whole range outside.
double Fade(double v, double min, double max)
{
    const double r = max - min;
    double f = 1.0;
    if (v < min)
        f = 1.0 - (min - v) / r;
    else if (v > max)
        f = 1.0 - (v - max) / r;
    return f < 0 ? 0 : f;
}
} // namespace

double SurfaceMapping::GetZCorrection(double x, double y) const
{
    if (!enabled || !spline)
        return 0.0;
    const double fx = Fade(x, minX, maxX), fy = Fade(y, minY, maxY);
    if (fx == 0.0 || fy == 0.0)
        return 0.0;
    const double z = alglib::spline2dcalc(*spline, x, y);
    // The cosines turn the linear fade into a smooth one: a factor of 1 gives 2 * 2 / 4 = 1, and
    // fx = 0.5 with fy = 1 gives 1 * 2 / 4 = 0.5.
    return z * (1.0 - std::cos(M_PI * fx)) * (1.0 - std::cos(M_PI * fy)) / 4.0;
}

SurfaceMapping& GetSurfaceMapping()
{
    static SurfaceMapping map;
    return map;
}
