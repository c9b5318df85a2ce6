/*
 * Works out the geometry of the scene's fixed objects as plain numbers. The travel limits become a
 * sorted box, the box gives a tile size, and box and size together give the tiles of walls and
 * floor. The grid checks and the work coordinate matrix stand apart from that chain; the functions
 * share no state and can be called in any order beyond it.
 */
#include "gui/preview/gcgscene.h"

#include <algorithm>
#include <cmath>

#include "motion/trajectorylimits.h"
#include "config/transformation.h"

MachineBox ComputeMachineBox(double xmin, double xmax, double ymin, double ymax, double zmin, double zmax, bool noZ,
                             bool foam, double wireLen)
{
    if (xmin > xmax)
        std::swap(xmin, xmax);
    if (ymin > ymax)
        std::swap(ymin, ymax);
    if (zmin > zmax)
        std::swap(zmin, zmax);
    MachineBox b;
    b.noZ = noZ;
    double zLow = zmin, zHigh = zmax;
    if (foam) {
        // The wire length may be negative, so 0 and the length are sorted; -300 gives a height
        // from -300 to 0.
        zLow = std::min(0.0, wireLen);
        zHigh = std::max(0.0, wireLen);
    } else if (noZ) {
        zLow = -10;
        zHigh = 0;
    }
    b.zLow = static_cast<float>(zLow);
    b.zHigh = static_cast<float>(zHigh);
    b.xMin = static_cast<float>(xmin);
    b.xMax = static_cast<float>(xmax);
    b.yMin = static_cast<float>(ymin);
    b.yMax = static_cast<float>(ymax);
    b.min[0] = b.xMin;
    b.min[1] = static_cast<float>(-ymin);
    // The mirrored Y puts min[1] above max[1]: limits 0 and 500 give 0 and -500. The centre, -250,
    // is right either way, and size[1] is taken from the unmirrored limits to stay positive.
    b.min[2] = b.zLow;
    b.max[0] = b.xMax;
    b.max[1] = static_cast<float>(-ymax);
    b.max[2] = b.zHigh;
    b.size[0] = static_cast<float>(xmax - xmin);
    b.size[1] = static_cast<float>(ymax - ymin);
    b.size[2] = static_cast<float>(zHigh - zLow);
    float best = -1;
    for (int k = 0; k < 3; ++k) {
        b.centre[k] = (b.max[k] + b.min[k]) / 2;
        if (std::fabs(b.size[k]) > best) {
            best = std::fabs(b.size[k]);
            b.largest = k;
        }
    }
    b.diagonal = std::sqrt(b.size[0] * b.size[0] + b.size[1] * b.size[1] + b.size[2] * b.size[2]);
    return b;
}

float MachineTileSize(const MachineBox& b)
{
    float c = std::min(b.size[0], b.size[1]);
    if (!b.noZ)
        c = std::min(c, b.size[2]);
    // A tenth of the shortest side, but never more than kMaxTilesPerSide
    // along the longest: a laser's Z of 1 mm under a table of a metre would
    // make a hundred million tiles (and a Z of 0 none at all), compiled on
    // the GUI thread.
    const float longest = std::max({b.size[0], b.size[1], b.size[2]});
    // A box of 1000 x 600 x 1 has c = 1 and would get tiles of 0.1; 1000 / 400 raises them to 2.5.
    return std::max(c / 10, longest / kMaxTilesPerSide);
}

std::vector<MachineTile> MachineTiles(const MachineBox& b, float tile)
{
    std::vector<MachineTile> out;
    if (!(tile > 0))
        return out;
    const float zLow = b.zLow, zHigh = b.zHigh;
    const float xMin = b.xMin, xMax = b.xMax, yMin = b.yMin, yMax = b.yMax;
    if (!b.noZ) {
        bool rowStart = true;
        // The strict test leaves out a tile that would reach or cross the far edge, so a strip
        // narrower than a tile can stay bare there.
        for (float y = zLow; y + tile < zHigh; y += tile) {
            bool flag = rowStart;
            for (float z = -yMin; z - tile > -yMax; z -= tile) {
                out.push_back({{xMin, y, z}, 0, flag});
                flag = !flag;
            }
            rowStart = !rowStart;
        }
        rowStart = true;
        for (float x = xMin; x + tile < xMax; x += tile) {
            bool flag = rowStart;
            for (float y = zLow; y + tile < zHigh; y += tile) {
                out.push_back({{x, y, -yMax}, 1, flag});
                flag = !flag;
            }
            rowStart = !rowStart;
        }
    }
    bool rowStart = true;
    for (float x = xMin; x + tile < xMax; x += tile) {
        bool flag = rowStart;
        for (float z = -yMin; z - tile > -yMax; z -= tile) {
            out.push_back({{x, zLow, z}, 2, flag});
            flag = !flag;
        }
        rowStart = !rowStart;
    }
    return out;
}

bool SurfaceGridValid(int dimX, int dimY, size_t points)
{
    // The sizes are tested first, so a negative one never reaches the unsigned product. Sizes 2
    // and 3 need 3 * 4 = 12 points.
    return dimX > 1 && dimY > 1 && points == static_cast<size_t>(dimX + 1) * static_cast<size_t>(dimY + 1);
}

bool IsSteepCell(const Point3& p00, const Point3& p01, const Point3& p10)
{
    const double dx = p01.x - p00.x, dy = p10.y - p00.y;
    const bool steepX = dx != 0 && std::fabs((p01.z - p00.z) / dx) > 0.557;
    const bool steepY = dy != 0 && std::fabs((p10.z - p00.z) / dy) > 0.557;
    return steepX || steepY;
}

void WorkCoordMatrix(const Transformation* t, float m[16], float origin[3])
{
    for (int i = 0; i < 16; ++i)
        m[i] = i % 5 == 0 ? 1.f : 0.f;
    origin[0] = origin[1] = origin[2] = 0;
    if (!t)
        return;
    const AxisVector o = t->ToMachine(AxisVector());
    origin[0] = static_cast<float>(o[0]);
    origin[1] = static_cast<float>(o[1]);
    origin[2] = static_cast<float>(o[2]);
    auto dir = [&](double x, double y, double z) {
        AxisVector p;
        p[0] = x;
        p[1] = y;
        p[2] = z;
        // Subtracting the mapped origin removes the translation and leaves a pure direction, which
        // is then scaled to length 1.
        AxisVector v = t->ToMachine(p) - o;
        NormalizeMoveVector(v);
        return v;
    };
    // The columns are the mapped axes with Y and Z swapped and one sign turned. For an identity
    // transformation v2 = (0, 0, -1) gives c1 = (0, 1, 0) and v3 = (0, 1, 0) gives c2 = (0, 0, 1),
    // so the matrix stays the identity.
    const AxisVector v1 = dir(1, 0, 0), v2 = dir(0, 0, -1), v3 = dir(0, 1, 0);
    const float c0[3] = {float(v1[0]), float(v1[2]), float(-v1[1])};
    const float c1[3] = {float(-v2[0]), float(-v2[2]), float(v2[1])};
    const float c2[3] = {float(-v3[0]), float(-v3[2]), float(v3[1])};
    for (int k = 0; k < 3; ++k) {
        m[k] = c0[k];
        m[4 + k] = c1[k];
        m[8 + k] = c2[k];
    }
}
