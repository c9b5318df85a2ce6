// The surface height map: a grid of measured Z heights over a rectangle of
// the XY plane, turned into a smooth Z correction for any (x, y) by a bicubic
// spline through the grid that fades out one whole range beyond it.  The
// coordinate transformation adds the correction while mapping is on.
//
// This holds the grid and the correction only; storing the grid in
// "SpindleMapping.txt" and showing it in the 3-D view come with the rest of
// the real machine.
#pragma once
#include <memory>
#include <vector>

namespace alglib {
class spline2dinterpolant;
}

class SurfaceMapping {
public:
    SurfaceMapping();
    virtual ~SurfaceMapping();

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
    void Enable(bool on);
    bool IsEnabled() const { return enabled; }
    bool IsDefined() const { return defined; }
    // The Z correction at (x, y); 0 while switched off.
    double GetZCorrection(double x, double y) const;
    double GetAverageZ() const { return avgZ; }

    SurfaceMapping(const SurfaceMapping&) = delete;
    SurfaceMapping& operator=(const SurfaceMapping&) = delete;

private:
    bool defined = false;
    bool enabled = false;
    int dimX = 0, dimY = 0;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    double avgZ = 0;
    // (dimX + 2) x (dimY + 2) heights, row by row in Y; grid point (ix, iy)
    // at (iy + 1) * (dimX + 2) + ix + 1; the outer ring stays 0.
    std::vector<double> values;
    std::unique_ptr<alglib::spline2dinterpolant> spline;
};

// The one global surface map (built on first use).
SurfaceMapping& GetSurfaceMapping();
