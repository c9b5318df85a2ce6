// The facing program of the facing wizard: a raster of straight passes along
// X over a workpiece of length L (X) and width B (Y) whose corner lies at
// X0 Y0 and whose face is Z0 of the chosen coordinates.  Each pass starts
// with the tool's edge X1 before the left edge and ends with it X2 beyond
// the right edge, runs at the face height and overlaps the last one by at
// least A percent of the tool diameter; between the passes the tool goes
// back at the safe height.  The text is in our dialect and ends as the
// import writers' programs end (spindle off, G28, M30).
// Plain functions; any thread.
#pragma once
#include <string>
#include <vector>

struct FacingJob {
    double overlap = 0;   // A, percent of the diameter (1..99)
    double diameter = 0;  // D
    int tool = 0;         // tool of the tool table changed to (M6); 0: the tool in the spindle
    int lengthOffset = 0; // H of G43; 0: no tool-length compensation
    double length = 0;    // L
    double width = 0;     // B
    double x1 = 0;        // before the left edge
    double x2 = 0;        // beyond the right edge
    // 54..59 the work offset G54..G59, 53 machine coordinates, 0 none: the
    // offset in force (a temporary one) stays.
    int workOffset = 54;
    // Machine coordinates where G53 holds for its own block only (the
    // "always non-modal" G53 behaviour): G53 leads every move.  Otherwise
    // G53 stands on a line of its own before the moves, as the "always
    // modal" and "automatic" behaviours want it.
    bool g53EveryMove = false;
    double feed = 0;   // mm/min
    double speed = 0;  // 1/min; 0: the spindle is started without S
    double safeZ = 5;  // above the face
};

// The most passes a facing program holds: four lines each, about 400 kB of
// program; a face that needs more is a job for another tool.
constexpr long long MaxFacingPasses = 10000;

// The number of passes the job needs (as a double, so that no width or
// diameter overflows it; 1 for a workpiece not wider than the tool, NaN or
// infinite for fields that give no step).
double FacingPassCount(const FacingJob& job);

// The Y of the tool centre of each pass, first to last: the first pass has
// the tool's edge on the edge Y0, the last on the edge B, the others spread
// evenly between; a workpiece not wider than the tool gets one pass in its
// middle.  Callers check FacingPassCount against MaxFacingPasses first; a
// job beyond it gets MaxFacingPasses passes.
std::vector<double> FacingRows(const FacingJob& job);
// X of the tool centre at the start and at the end of every pass.
double FacingStartX(const FacingJob& job);
double FacingEndX(const FacingJob& job);

// The whole program ('\n' line ends).
std::string FacingProgram(const FacingJob& job);
