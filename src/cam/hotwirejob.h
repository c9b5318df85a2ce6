// The cut of a four-axis hot-wire foam cutter.  The wire is stretched
// between two towers: the east tower moves its wire end across (X) and up
// (Y), the west tower across (U) and up (V); the wire passes through the
// workpiece, whose east and west faces each get a contour of their own (or
// the same one).  A contour is a run of points in its own plane: x across
// the machine, y upwards.  Its arcs are made of chords, since a move of
// four axes has none.
//
// What is here: the contour readers (profile coordinate files, DXF drawings
// through the DXF import's own reading and joining), the placement of a
// contour on its face, the pairing of the two faces' contours by their
// fraction of path length, the projection of a pair of face points onto the
// two towers, the check of the tower positions against the travel of the
// axes, and the program text in our G-code dialect.
//
// Units: mm, degrees counter-clockwise, feeds mm/min, the heat as a spindle
// speed.  Plain functions and values, no shared state: any thread, except
// ReadHotwireDxf, which reads through the DXF import (GUI thread only).
#pragma once
#include <string>
#include <vector>
#include <wx/string.h>

class PostProcessor;

struct HotwirePoint {
    double x = 0, y = 0;
    bool operator==(const HotwirePoint&) const = default;
};
using HotwireContour = std::vector<HotwirePoint>;

// --- readers ---------------------------------------------------------------

// The largest profile coordinate file read, bytes.
constexpr size_t MaxHotwireDatSize = 16u << 20;

// A profile coordinate file: a name line, then one point "x y" a line (the
// points in file order).  Or the variant whose second line holds the point
// counts of the two surfaces (two whole numbers of at least 2, "61. 61."),
// followed by the upper and then the lower surface, each from one edge to
// the other: the contour runs from the trailing edge (the end of larger x)
// over the upper surface to the leading edge and back under the lower one
// to the trailing edge.  Blank lines are passed over.  False with *error
// (naming the line where one is to blame) for a line that is neither, a
// count that the points do not match, or fewer than 2 distinct points.
bool ParseHotwireDat(const std::string& text, HotwireContour& out, wxString* error);
bool ReadHotwireDat(const wxString& path, HotwireContour& out, wxString* error);

// The chord tolerance of the arcs: the machine's corner tolerance of the
// constant-velocity mode (the path deviation the operator allows) where it
// is a small one (above 0, at most MaxHotwireChordTolerance), else 0.01 mm.
constexpr double MaxHotwireChordTolerance = 0.1;
double HotwireChordTolerance(double cornerTolerance);

// The contours of a DXF drawing, read and joined as the DXF import reads
// and joins them: every segment of every layer in their order, one contour
// each; arcs and circles become chords within `chordTolerance` (an arc gets
// at most MaxHotwireArcChords of them).  Points of the drawing are left out.
// False with *error when the drawing cannot be read or holds no contour.
// What the DXF import tells the operator about the drawing (entities left
// out, a drawing cut off) goes into *notices, one text a line.
constexpr int MaxHotwireArcChords = 10000;
bool ReadHotwireDxf(const wxString& path, double chordTolerance, std::vector<HotwireContour>& out,
                    wxString* error, wxString* notices = nullptr);

// The contours as the layer `name` of a contour model: a segment of
// straight lines each, the layer's extent set.
void AddHotwireLayer(PostProcessor& pp, const std::string& name, const std::vector<HotwireContour>& contours);

// --- geometry ----------------------------------------------------------------

// The placement of a side's contour on its face: scaled, turned about the
// contour's origin, then offset (Offset X across, Offset Z upwards).
struct HotwirePlacement {
    double scale = 1;
    double rotation = 0; // degrees counter-clockwise
    double offsetX = 0;
    double offsetZ = 0;
};
HotwirePoint PlaceHotwirePoint(const HotwirePlacement& placement, HotwirePoint p);

// The two faces' contours, each side's contours chained in their order
// into one path, walked together by the fraction of their path length: one
// pair for each fraction at which either path has a vertex, the other side
// interpolated there.  Consecutive equal points of a path count once.  Equal
// paths give each vertex paired with itself.
struct HotwirePair {
    HotwirePoint east, west;
};
std::vector<HotwirePair> PairHotwirePaths(const std::vector<HotwireContour>& east,
                                          const std::vector<HotwireContour>& west);

// One position of the two wire ends (the towers).
struct HotwireTowers {
    double x = 0, y = 0, u = 0, v = 0;
};

// The workpiece between the towers: the east tower at 0, the west tower at
// the wire length; the east face `fromEast` from the east tower, the west
// face `length` further on (length > 0).
struct HotwireWorkpiece {
    double wireLength = 0;
    double fromEast = 0;
    double length = 0;
    double fromNorth = 0; // added to every x: the machine's origin is the north side
};

// The tower positions of the wire through the face points `east` and
// `west` (placed on their faces): the straight line through both extended
// to the towers, the north offset added to X and U.
HotwireTowers ProjectHotwire(const HotwireWorkpiece& work, HotwirePoint east, HotwirePoint west);

struct HotwireJob {
    std::vector<HotwireContour> east, west; // as read; the west side may hold the east side's contours
    HotwirePlacement eastPlacement, westPlacement;
    HotwireWorkpiece work;
    double feed = 0;  // mm/min, > 0
    double heat = 0;  // the wire's heat, as the spindle speed of M3
    wxString eastFile, westFile; // for the program's comment; westFile empty: the east side's contour
};

// Every position the program drives the towers to, in order: the entry at
// X0 U0 (the north side) at the first positions' heights, the paired
// contours from the first position to the last and back to the first, and
// the exit at X0 U0 at the heights of the first.  A side of one closed
// contour starts at its point of smallest x (placed), so that the entry
// reaches the shape on the side it comes from.  Empty without a contour.
std::vector<HotwireTowers> HotwireMoves(const HotwireJob& job);

// The travel of one axis of the machine.
struct HotwireAxisTravel {
    char letter = 'X';
    double min = 0, max = 0;
};
// Empty when every position lies inside the travel of its axis (towers in
// the order X, Y, U, V); else one line for each axis that leaves it, naming
// the axis, the side and by how much (mm).
wxString HotwireTravelProblem(const std::vector<HotwireTowers>& moves, const HotwireAxisTravel travel[4]);

// The whole program ('\n' line ends): the comment naming the files, metric
// absolute coordinates, the rapid entry, the heat on (M3 S) before the
// first cut, the cut at the feed with G1 X Y U V (4 decimals), then the
// heat off and the end the import writers' programs have (G28, M30).
std::string HotwireProgram(const HotwireJob& job);
// The same with the moves HotwireMoves(job) gave (computed once for the
// travel check and the program).
std::string HotwireProgram(const HotwireJob& job, const std::vector<HotwireTowers>& moves);
