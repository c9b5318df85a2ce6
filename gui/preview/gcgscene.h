// The fixed objects of the preview scene without OpenGL: the machine box
// from the axis travel limits and its wall tiles, the chess-board tile
// layout, the surface grid cells and the matrix of the work coordinate
// system.  Boxes are stored in the drawing frame order (X, -Y, Z) for min,
// max and centre, sizes as (X, Y, Z) extents; mm.  GUI thread.
#pragma once
#include <cstddef>
#include <vector>

#include "config/coordinates.h"

class Transformation;

struct MachineBox {
    float min[3] = {0, 0, 0}, max[3] = {0, 0, 0}, size[3] = {0, 0, 0}, centre[3] = {0, 0, 0};
    int largest = 0;
    float diagonal = 0;
    float zLow = 0, zHigh = 0;
    // Limits of X and Y sorted (min below max).
    float xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    bool noZ = false;
};

// An axis whose minimum lies above its maximum is taken from the sorted pair.
MachineBox ComputeMachineBox(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax, bool noZ,
                             bool foam, double wireLen);
// Side of a wall tile: a tenth of the smaller horizontal size (and of the
// height unless there is no Z axis), at least the longest size divided by
// kMaxTilesPerSide.
constexpr float kMaxTilesPerSide = 400;
float MachineTileSize(const MachineBox& b);

struct MachineTile {
    float corner[3]; // drawing frame
    int plane;       // 0 YZ, 1 XY, 2 XZ
    bool flag;       // normal +1 (true) or -1 along the plane's normal axis
};
// The tiles of the two upright walls (left out without a Z axis) and of the
// floor, their normal signs alternating like a chess board.
std::vector<MachineTile> MachineTiles(const MachineBox& b, float tile);

// The surface grid: (dimX + 1) x (dimY + 1) points, row after row in X.
bool SurfaceGridValid(int dimX, int dimY, size_t points);
// A cell rising more than 0.557 per unit along X or Y.
bool IsSteepCell(const Point3& p00, const Point3& p01, const Point3& p10);

// The GL-frame matrix (column-major) and origin of the work coordinate
// system of `t` (identity and 0 for null).
void WorkCoordMatrix(const Transformation* t, float matrix[16], float origin[3]);
