// The surface height map: a grid of measured Z heights over a rectangle of
// the XY plane (the interpreter defines it with L47 and probes its points
// with L48), turned into a smooth Z correction for any (x, y) by a bicubic
// spline through the grid that fades out one whole range beyond it.  The
// coordinate transformation adds the correction while mapping is on; the
// grid is stored in "SpindleMapping.txt" beside the lead-screw maps, and the
// corrected surface can be shown in the 3-D view.
//
// Threads: the correction is asked for on the machine workers and the GUI
// thread; every operation takes the map's lock (shared for the queries).
#pragma once
#include <memory>
#include <shared_mutex>
#include <vector>

#include "config/coordinates.h"
#include "config/transformation.h"

namespace alglib {
class real_1d_array;
class spline2dinterpolant;
} // namespace alglib
class ParaFile;

// What the surface map needs of the 3-D view: the main window's view
// registers itself (SetSurfaceView) and takes a grid of (nx + 1) x (ny + 1)
// points, row by row in Y.
class SurfaceView {
public:
    virtual ~SurfaceView() = default;
    virtual void ClearSurface() = 0;
    virtual void SetSurface(int nx, int ny, const std::vector<Point3>& points) = 0;
};
void SetSurfaceView(SurfaceView* view);
SurfaceView* GetSurfaceView();

// The sampling step of the shown surface over n grid points from min to max:
// a fifth of the grid step (at most 1), a tenth when that is larger, and no
// finer than 200 steps over the range.
double SurfaceDisplayStep(int n, double min, double max);

// The global map (GetSurfaceMapping) is the transformations' surface
// correction from the start of the program on.
class SurfaceMapping : public SurfaceCorrection {
public:
    SurfaceMapping();
    ~SurfaceMapping() override;

    // Nothing defined, switched off.
    void Clear();
    // A grid of dimX x dimY points over the rectangle, all heights 0.  False
    // (nothing defined) unless max > min on both axes and both counts > 1.
    bool SetBoundaries(double minX, double minY, double maxX, double maxY, int dimX, int dimY);
    // Height of grid point (ix, iy); ignored outside the grid.
    void SetValue(int ix, int iy, double z);
    // Switches the correction on (only with a defined grid) or off; nothing
    // when the state is unchanged.  Switching on removes the average border
    // height from the grid and builds the spline.
    void Enable(bool on) override;
    bool IsEnabled() const override;
    bool IsDefined() const;
    // The Z correction at (x, y); 0 while switched off.
    double GetZCorrection(double x, double y) const override;
    double GetAverageZ() const;
    // Height of grid point (ix, iy) as stored (shifted by the average border
    // height once the map has been on); 0 outside the grid.
    double GetValue(int ix, int iy) const;
    int GetDimX() const;
    int GetDimY() const;

    // Samples the corrected surface one grid step beyond the grid on each
    // side and hands it to the 3-D view (nothing without a view or grid).
    void DisplaySurface();

    // "SpindleMapping.txt" (the program's parameter file) or another file:
    // Load reads the grid and returns whether a grid was defined and stored
    // as switched on (it does not switch it on); Save replaces the surface
    // keys (the lead-screw keys stay) and writes the file.
    bool Load();
    bool Load(ParaFile& file);
    void Save();
    void Save(ParaFile& file);

    SurfaceMapping(const SurfaceMapping&) = delete;
    SurfaceMapping& operator=(const SurfaceMapping&) = delete;

private:
    void ClearLocked();
    bool SetBoundariesLocked(double minX, double minY, double maxX, double maxY, int dimX, int dimY);
    void SetValueLocked(int ix, int iy, double z);

    // Guards every member below (shared for the queries).
    mutable std::shared_mutex m_lock;
    bool defined = false;
    bool enabled = false;
    int dimX = 0, dimY = 0;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    double avgZ = 0;
    // (dimX + 2) x (dimY + 2) heights, row by row in Y; grid point (ix, iy)
    // at (iy + 1) * (dimX + 2) + ix + 1; the outer ring stays 0.
    std::unique_ptr<alglib::real_1d_array> values;
    std::unique_ptr<alglib::spline2dinterpolant> spline;
};

// The one global surface map (built on first use).
SurfaceMapping& GetSurfaceMapping();
