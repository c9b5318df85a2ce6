/*
 * Keeps a grid of measured heights over a rectangle and turns it into a smooth Z correction for
 * any X and Y. SetBoundaries defines the grid, SetValue fills it, and Enable subtracts the average
 * border height and builds the spline that GetZCorrection reads; Load and Save exchange the grid
 * with a parameter file. One lock guards the shared data: readers take it shared, writers
 * exclusively, and the methods ending in Locked expect the caller to hold it. The single map
 * registers itself as the surface correction when it is first requested.
 */
#include "motion/surfacemapping.h"

#include <atomic>
#include <cmath>
#include <mutex>

#include <interpolation.h>

#include "config/configfiles.h"
#include "config/logging.h"
#include "config/parafile.h"
#include "config/transformation.h"
#include "motion/machinestate.h"

namespace {

constexpr int LogLevel = LOG_OFFSETS | 4;

// These names are the file format: Load, Save and IsSurfaceKey all use them, so a changed name
// makes saved maps unreadable.
constexpr const char* kKeyMinX = "SurfaceMinX";
constexpr const char* kKeyMinY = "SurfaceMinY";
constexpr const char* kKeyMaxX = "SurfaceMaxX";
constexpr const char* kKeyMaxY = "SurfaceMaxY";
constexpr const char* kKeyDimX = "SurfaceDimX";
constexpr const char* kKeyDimY = "SurfaceDimY";
constexpr const char* kKeyValueZ = "SurfaceValueZ";
constexpr const char* kKeyEnable = "SurfaceEnable";

bool IsSurfaceKey(const wxString& key)
{
    for (const char* k : {kKeyMinX, kKeyMinY, kKeyMaxX, kKeyMaxY, kKeyDimX, kKeyDimY, kKeyEnable})
        if (key == k)
            return true;
    // There is one height key per grid point, so these are recognised by their prefix instead of
    // being listed.
    return key.StartsWith(wxString(kKeyValueZ) + "_");
}

// 1 inside [min, max], falling linearly to 0 one whole range outside.
double Fade(double v, double min, double max)
{
    // For a range of 0 to 100, -25 gives 0.75, 150 gives 0.5, and 200 or more gives 0. The range
    // must not be empty, because r is a divisor; SetBoundariesLocked ensures that.
    const double r = max - min;
    double f = 1.0;
    if (v < min)
        f = 1.0 - (min - v) / r;
    else if (v > max)
        f = 1.0 - (v - max) / r;
    return f < 0 ? 0 : f;
}

std::atomic<SurfaceView*>& View()
{
    // Atomic, so one thread can set the view while another reads it. The pointer is not owned
    // here; whoever sets it has to keep the view alive while it is registered.
    static std::atomic<SurfaceView*> view{nullptr};
    return view;
}

} // namespace

void SetSurfaceView(SurfaceView* view) { View() = view; }
SurfaceView* GetSurfaceView() { return View().load(); }

double SurfaceDisplayStep(int n, double min, double max)
{
    const double r = max - min;
    const double g = n > 1 ? r / (n - 1) : r;
    // One fifth of the grid spacing but at most 1, then at least a tenth of the spacing. Five
    // points over 0 to 100 have a spacing of 25: first 1, then 2.5.
    double s = std::min(g / 5, 1.0);
    if (g / 10 > s)
        s = g / 10;
    // Limits the range to 200 steps. With 100 points over 1000 the step would be about 1.01, so it
    // is raised to 5.
    if (s > 0 && r > 200 * s)
        s = r / 200;
    return s;
}

SurfaceMapping::SurfaceMapping() : values(std::make_unique<alglib::real_1d_array>()) { Clear(); }

SurfaceMapping::~SurfaceMapping() = default;

void SurfaceMapping::Clear()
{
    std::unique_lock l(m_lock);
    ClearLocked();
}

void SurfaceMapping::ClearLocked()
{
    // The caller must hold the lock exclusively. Both flags fall together, which keeps the rule
    // that an enabled map is also defined.
    defined = enabled = false;
    dimX = dimY = 0;
    minX = minY = maxX = maxY = 0;
    avgZ = 0;
    values->setlength(0);
    spline.reset();
}

bool SurfaceMapping::SetBoundaries(double minX_, double minY_, double maxX_, double maxY_, int dimX_, int dimY_)
{
    std::unique_lock l(m_lock);
    return SetBoundariesLocked(minX_, minY_, maxX_, maxY_, dimX_, dimY_);
}

bool SurfaceMapping::SetBoundariesLocked(double minX_, double minY_, double maxX_, double maxY_, int dimX_, int dimY_)
{
    // Happens before the arguments are checked, so a refused call also discards the former map.
    if (defined)
        ClearLocked();
    LogMessage(LogLevel, "SurfaceMapping SetBoundaries minx=%f maxx=%f dimx=%d", minX_, maxX_, dimX_);
    LogMessage(LogLevel, "SurfaceMapping SetBoundaries miny=%f maxy=%f dimy=%d", minY_, maxY_, dimY_);
    // Grids of more than 1000 points a side are refused as well: no probing
    // program measures them, and their spline would not fit in memory.
    if (!(maxX_ > minX_) || !(maxY_ > minY_) || dimX_ <= 1 || dimY_ <= 1 || dimX_ > 1000 || dimY_ > 1000 ||
        !std::isfinite(maxX_ - minX_) || !std::isfinite(maxY_ - minY_))
        return false;
    minX = minX_;
    minY = minY_;
    maxX = maxX_;
    maxY = maxY_;
    dimX = dimX_;
    dimY = dimY_;
    defined = true;
    // The array has a rim of one extra point on every side, so a grid of 3 by 4 takes 5 * 6 = 30
    // values. The rim stays 0 and gives the spline its outer support.
    const alglib::ae_int_t n = static_cast<alglib::ae_int_t>(dimX + 2) * (dimY + 2);
    values->setlength(n);
    for (alglib::ae_int_t i = 0; i < n; ++i)
        (*values)[i] = 0.0;
    avgZ = 0;
    LogMessage(LogLevel, "SurfaceMapping SetBoundaries OK");
    return true;
}

void SurfaceMapping::SetValue(int ix, int iy, double z)
{
    std::unique_lock l(m_lock);
    SetValueLocked(ix, iy, z);
}

void SurfaceMapping::SetValueLocked(int ix, int iy, double z)
{
    // Indexes count from 0 and leave out the rim. A point outside the grid, or any point of an
    // undefined map, is ignored.
    if (!defined || ix < 0 || ix >= dimX || iy < 0 || iy >= dimY)
        return;
    LogMessage(LogLevel, "SurfaceMapping SetValue ix=%d iy=%d z=%f", ix + 1, iy + 1, z);
    (*values)[static_cast<alglib::ae_int_t>(iy + 1) * (dimX + 2) + ix + 1] = z;
}

double SurfaceMapping::GetValue(int ix, int iy) const
{
    std::shared_lock l(m_lock);
    if (!defined || ix < 0 || ix >= dimX || iy < 0 || iy >= dimY)
        return 0.0;
    // Skips the rim: with dimX = 3, grid point (0, 0) is element 1 * 5 + 0 + 1 = 6.
    return (*values)[static_cast<alglib::ae_int_t>(iy + 1) * (dimX + 2) + ix + 1];
}

bool SurfaceMapping::IsEnabled() const
{
    std::shared_lock l(m_lock);
    return enabled;
}

bool SurfaceMapping::IsDefined() const
{
    std::shared_lock l(m_lock);
    return defined;
}

double SurfaceMapping::GetAverageZ() const
{
    std::shared_lock l(m_lock);
    return avgZ;
}

int SurfaceMapping::GetDimX() const
{
    std::shared_lock l(m_lock);
    return dimX;
}

int SurfaceMapping::GetDimY() const
{
    std::shared_lock l(m_lock);
    return dimY;
}

void SurfaceMapping::Enable(bool on)
{
    std::unique_lock l(m_lock);
    // Nothing is rebuilt if the state stays the same. Heights changed while the map is enabled
    // reach the spline only after it is switched off and on again.
    if (enabled == on)
        return;
    // An undefined map cannot be enabled, so the code below can rely on at least two points a side
    // and a range above 0.
    enabled = defined && on;
    LogMessage(LogLevel, "SurfaceMapping on=%d Enable=%d", on ? 1 : 0, enabled ? 1 : 0);
    if (!enabled)
        return;

    spline.reset();
    avgZ = 0;
    const int nx = dimX + 2, ny = dimY + 2;
    alglib::real_1d_array xs, ys;
    xs.setlength(nx);
    ys.setlength(ny);
    const double rx = maxX - minX, ry = maxY - minY;
    // The rim lies one whole range outside the grid, just where Fade reaches 0. Five points over 0
    // to 100 give -100, 0, 25, 50, 75, 100, 200.
    xs[0] = minX - rx;
    xs[nx - 1] = maxX + rx;
    for (int i = 0; i < dimX; i++)
        xs[i + 1] = minX + i * rx / (dimX - 1);
    ys[0] = minY - ry;
    ys[ny - 1] = maxY + ry;
    for (int i = 0; i < dimY; i++)
        ys[i + 1] = minY + i * ry / (dimY - 1);

    alglib::real_1d_array& f = *values;
    // Takes grid indexes and adds the offset for the rim, so the loops below do not touch the rim
    // zeros.
    auto at = [&](int ix, int iy) -> double& { return f[static_cast<alglib::ae_int_t>(iy + 1) * nx + ix + 1]; };
    // Average of the border points (the corners count twice).
    double sum = 0;
    for (int ix = 0; ix < dimX; ix++)
        sum += at(ix, 0) + at(ix, dimY - 1);
    for (int iy = 0; iy < dimY; iy++)
        sum += at(0, iy) + at(dimX - 1, iy);
    // The loops add 2 * dimX and 2 * dimY values. On a 3 by 3 grid that is 12: four corners twice
    // and four edge points once.
    avgZ = sum / (2.0 * (dimX + dimY));
    // Brings the border of the grid close to the zero of the rim. The heights are changed in
    // place, so GetValue and Save return them relative to avgZ from here on.
    for (int iy = 0; iy < dimY; iy++)
        for (int ix = 0; ix < dimX; ix++)
            at(ix, iy) -= avgZ;

    auto built = std::make_unique<alglib::spline2dinterpolant>();
    // Built in a separate object and moved to spline only on success. After a failure spline stays
    // empty and GetZCorrection returns 0.
    try {
        alglib::spline2dbuildbicubicv(xs, nx, ys, ny, f, 1, *built);
    } catch (const alglib::ap_error& e) {
        LogMessage(LOG_ALWAYS | 1, "SurfaceMapping spline not built: %s", e.msg.c_str());
        enabled = false;
        return;
    }
    spline = std::move(built);

    if (IsLogEnabled(LogLevel)) {
        for (int iy = 0; iy < ny; iy++)
            for (int ix = 0; ix < nx; ix++)
                LogMessage(LogLevel, "SurfaceMapping point=X%1.3f Y%1.3f Z%1.3f", double(xs[ix]), double(ys[iy]),
                           double(f[static_cast<alglib::ae_int_t>(iy) * nx + ix]));
        LogMessage(LogLevel, "SurfaceMapping avgZ=%1.3f", avgZ);
    }
}

double SurfaceMapping::GetZCorrection(double x, double y) const
{
    std::shared_lock l(m_lock);
    if (!enabled || !spline)
        return 0.0;
    const double fx = Fade(x, minX, maxX), fy = Fade(y, minY, maxY);
    if (fx == 0.0 || fy == 0.0)
        return 0.0;
    const double z = alglib::spline2dcalc(*spline, x, y);
    // Turns the linear fade into a smooth one. Inside the grid both factors are 2, so z is used in
    // full; halfway out in X (fx = 0.5) the first factor is 1 and half of z remains.
    return z * (1.0 - std::cos(M_PI * fx)) * (1.0 - std::cos(M_PI * fy)) / 4.0;
}

void SurfaceMapping::DisplaySurface()
{
    SurfaceView* view = GetSurfaceView();
    double x0, y0, x1, y1;
    int nxGrid, nyGrid;
    {
        // The limits are copied so that the view and the transformation are called without the
        // lock.
        std::shared_lock l(m_lock);
        if (!defined)
            return;
        x0 = minX, y0 = minY, x1 = maxX, y1 = maxY;
        nxGrid = dimX, nyGrid = dimY;
    }
    if (!view)
        return;
    view->ClearSurface();
    const double sx = SurfaceDisplayStep(nxGrid, x0, x1), sy = SurfaceDisplayStep(nyGrid, y0, y1);
    const double gx = (x1 - x0) / (nxGrid - 1), gy = (y1 - y0) / (nyGrid - 1);
    // One grid spacing is added on each side. The 1.5 rounds the number of steps and adds the
    // closing point: five points over 0 to 100 give 150 / 2.5 = 60 steps and 61 points.
    const int nx = static_cast<int>((x1 - x0 + 2 * gx) / sx + 1.5);
    const int ny = static_cast<int>((y1 - y0 + 2 * gy) / sy + 1.5);
    const MachineState* state = GetCurrentState();
    const Transformation* t = state ? state->GetActiveTransformation() : nullptr;
    std::vector<Point3> points;
    points.reserve(static_cast<size_t>(nx) * static_cast<size_t>(ny));
    for (int i = 0; i < ny; ++i) {
        const double y = y0 + i * sy - gy;
        for (int j = 0; j < nx; ++j) {
            AxisVector p;
            p[0] = x0 + j * sx - gx;
            p[1] = y;
            if (t)
                p = t->ToMachine(p);
            LogMessage(LogLevel, "DisplaySurface point=X%1.3f Y%1.3f Z%1.3f", p[0], p[1], p[2]);
            points.emplace_back(p[0], p[1], p[2]);
        }
    }
    // Receives the number of cells, one less than the points in each direction. The points are
    // stored row by row with X running fastest.
    view->SetSurface(nx - 1, ny - 1, points);
}

bool SurfaceMapping::Load() { return Load(SpindleMappingFile); }

bool SurfaceMapping::Load(ParaFile& file)
{
    // The file lock is taken before the map's own lock, in the same order as in Save, so the two
    // cannot block each other.
    auto fileLock = file.Lock();
    std::unique_lock l(m_lock);
    ClearLocked();
    // These starting values describe an empty rectangle, which SetBoundariesLocked refuses.
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    int nx = 0, ny = 0;
    file.ReadDouble(kKeyMinX, &x0);
    file.ReadDouble(kKeyMinY, &y0);
    file.ReadDouble(kKeyMaxX, &x1);
    file.ReadDouble(kKeyMaxY, &y1);
    file.ReadInt(kKeyDimX, &nx);
    file.ReadInt(kKeyDimY, &ny);
    if (SetBoundariesLocked(x0, y0, x1, y1, nx, ny)) {
        double z = 0;
        int index = 0;
        // The index counts row by row as in Save: with dimX = 5, the point ix = 2, iy = 1 has
        // index 7.
        for (int iy = 0; iy < dimY; ++iy)
            for (int ix = 0; ix < dimX; ++ix) {
                file.ReadIndexedDouble(kKeyValueZ, index++, &z); // a missing key repeats the last value
                if (!std::isfinite(z)) {
                    // A damaged file: a spline through it would give every
                    // corrected Z no number at all.
                    LogMessage(LOG_ALWAYS | 2, "SurfaceMapping: height %d of the saved map is no number, map dropped",
                               index - 1);
                    ClearLocked();
                    return false;
                }
                SetValueLocked(ix, iy, z);
            }
    }
    bool on = false;
    file.ReadBool(kKeyEnable, &on);
    // Tells whether the saved map was switched on, but leaves it disabled here. The spline is not
    // built until the caller calls Enable(true).
    return defined && on;
}

void SurfaceMapping::Save() { Save(SpindleMappingFile); }

void SurfaceMapping::Save(ParaFile& file)
{
    auto fileLock = file.Lock();
    // Shared is enough, as only the file is changed. An undefined map is written with zero sizes
    // and no heights, and Load refuses such a grid.
    std::shared_lock l(m_lock);
    // The file is shared with the lead-screw maps: only the surface keys
    // are replaced, so that a smaller grid leaves no stale values behind.
    if (file.GetMode() == ParaFile::FindReplace) {
        // Runs from the last line to the first, so a removal does not shift the lines still to be
        // tested.
        for (size_t i = file.GetLineCount(); i-- > 0;)
            if (IsSurfaceKey(file.GetLine(i).BeforeFirst('=')))
                file.RemoveLine(i);
    }
    file.WriteDouble(kKeyMinX, minX);
    file.WriteDouble(kKeyMinY, minY);
    file.WriteDouble(kKeyMaxX, maxX);
    file.WriteDouble(kKeyMaxY, maxY);
    file.WriteInt(kKeyDimX, dimX);
    file.WriteInt(kKeyDimY, dimY);
    int index = 0;
    for (int iy = 0; iy < dimY; ++iy)
        for (int ix = 0; ix < dimX; ++ix)
            file.WriteIndexedDouble(kKeyValueZ, index++,
                                    (*values)[static_cast<alglib::ae_int_t>(iy + 1) * (dimX + 2) + ix + 1]);
    file.WriteBool(kKeyEnable, enabled);
    if (!file.Write())
        LogMessage(LOG_ALWAYS | 1, "SurfaceMapping: the map could not be written");
}

SurfaceMapping& GetSurfaceMapping()
{
    static SurfaceMapping map;
    // Static, so the registration runs once. It comes after map, whose address it passes on.
    static const bool registered = (SetSurfaceCorrection(&map), true);
    (void)registered;
    return map;
}

namespace {
// The transformations find the map from the start of the program on.
const bool s_surfaceCorrectionRegistered = (GetSurfaceMapping(), true);
} // namespace
