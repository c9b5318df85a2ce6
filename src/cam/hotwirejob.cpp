/*
 * Turns the shapes at the two ends of a foam block into an NC program for a wire held by two
 * towers, X/Y on the east side and U/V on the west. Each side arrives as polylines, read from a
 * profile coordinate text or flattened from a DXF drawing. Both sides are placed, a closed one is
 * turned to start at its smallest x, and the two are paired by fraction of path length. Each pair
 * is then extended along the straight wire to the towers. The travel check and the program writer
 * work on that list of tower positions, so it has to be built first.
 */
#include "cam/hotwirejob.h"

#include "cam/dxfparser.h"
#include "cam/dxfreader.h"
#include "cam/ncnumbers.h"
#include "cam/postprocessor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <wx/intl.h>

namespace {

constexpr double kPi = std::numbers::pi;
// Points closer than this in both coordinates are one point.
constexpr double kSamePoint = 1e-9;
// Fractions of path length closer than this are one fraction.
constexpr double kSameFraction = 1e-9;

bool Same(const HotwirePoint& a, const HotwirePoint& b)
{
    return std::fabs(a.x - b.x) <= kSamePoint && std::fabs(a.y - b.y) <= kSamePoint;
}

// Only the last kept point is compared, so consecutive repeats vanish while a contour that returns
// to its start keeps its closing point. Closure is recognised later by that repeated point.
void Append(HotwireContour& c, HotwirePoint p)
{
    if (c.empty() || !Same(c.back(), p))
        c.push_back(p);
}

// --- profile coordinate files ---

// A token that is a finite number within the drawing bound (a leading '+'
// allowed).
bool Number(std::string_view t, double& v)
{
    // from_chars accepts no leading plus, so it is removed here. The test of the next character
    // keeps "+-5" from being read as -5.
    if (t.size() > 1 && t.front() == '+' && t[1] != '+' && t[1] != '-')
        t.remove_prefix(1);
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v, std::chars_format::general);
    // The end pointer must reach the end of the token, which refuses "1.5mm". from_chars also
    // reads "inf" and "nan", hence the finite test.
    return r.ec == std::errc() && r.ptr == t.data() + t.size() && std::isfinite(v) &&
           std::fabs(v) <= DxfDrawingReader::MaxCoordinate;
}

// The two numbers of a line "x y"; false for anything else.
bool TwoNumbers(std::string_view line, double& a, double& b)
{
    std::vector<std::string_view> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            tokens.push_back(line.substr(start, i - start));
    }
    // A third token makes the line invalid. The outputs may be half written on failure, so callers
    // use them only after true.
    return tokens.size() == 2 && Number(tokens[0], a) && Number(tokens[1], b);
}

bool Blank(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

// A point count of the two-surface variant: a whole number of at least 2.
bool Count(double v) { return v >= 2 && v <= 1e7 && v == std::floor(v); }

// --- arcs ---

// Appends the chords of an arc from `from` to `to` about `centre` turning
// by `turn` radians (negative: clockwise); the last point is `to` itself.
void AppendArc(HotwireContour& c, HotwirePoint from, HotwirePoint to, HotwirePoint centre, double turn, double tol)
{
    // The two radii can differ slightly when the centre does not lie exactly between the ends. The
    // loop below blends from one to the other, so the chords meet both ends without a jump.
    const double r0 = std::hypot(from.x - centre.x, from.y - centre.y);
    const double r1 = std::hypot(to.x - centre.x, to.y - centre.y);
    const double r = std::max(r0, r1);
    // Without a usable radius or turn the arc becomes one straight chord, which still keeps the
    // contour connected.
    if (!std::isfinite(r) || !std::isfinite(turn) || r <= kSamePoint) {
        Append(c, to);
        return;
    }
    // A chord spanning the angle 2*acos(1 - tol/r) departs from the arc by tol. With r = 10 and
    // tol = 0.01 that is about 0.0895 rad, so a full circle takes 71 chords. The quarter-turn cap
    // gives a full circle at least 4 chords however coarse the tolerance.
    double step = tol < r ? 2 * std::acos(1 - tol / r) : kPi / 2;
    step = std::min(step, kPi / 2);
    // The small subtraction keeps rounding from adding a chord when the quotient is a whole
    // number, such as a full turn in quarter steps. The upper clamp wins over the tolerance: a
    // very large or fine arc gets coarser chords rather than more of them.
    const int chords = std::clamp(static_cast<int>(std::ceil(std::fabs(turn) / step - 1e-9)), 1, MaxHotwireArcChords);
    const double a0 = std::atan2(from.y - centre.y, from.x - centre.x);
    for (int k = 1; k < chords; ++k) {
        const double t = static_cast<double>(k) / chords;
        const double rr = r0 + (r1 - r0) * t;
        const double a = a0 + turn * t;
        Append(c, {centre.x + rr * std::cos(a), centre.y + rr * std::sin(a)});
    }
    Append(c, to);
}

// The turn of an arc element from its start to its end point: the writer's
// G2/G3 from start to end about the centre (start = end: a full turn for an
// arc of more than half a turn, none otherwise).
double Turn(const PPElement& e)
{
    const double a0 = std::atan2(e.start.y - e.centre.y, e.start.x - e.centre.x);
    const double a1 = std::atan2(e.end.y - e.centre.y, e.end.x - e.centre.x);
    // The difference of two atan2 results lies between -2 pi and 2 pi; adding 4 pi makes it
    // positive, so fmod yields a turn from 0 up to, but not including, 2 pi. From 90 to 0 degrees
    // this gives 270, which the clockwise case below turns into -90.
    double ccw = std::fmod(a1 - a0 + 4 * kPi, 2 * kPi);
    const bool closed = Same({e.start.x, e.start.y}, {e.end.x, e.end.y});
    // With equal ends the angles cannot tell a full turn from none, so the stored sweep decides.
    // Other kinds of arc with equal ends count as no turn.
    if (closed)
        ccw = e.kind == PPArc && std::fabs(e.sweep) > 180 ? 2 * kPi : 0;
    if (!e.clockwise)
        return ccw;
    // The outer fmod turns 2 pi back into 0, so a clockwise arc whose ends lie in the same
    // direction from the centre does not become a full circle.
    return closed ? -ccw : -std::fmod(2 * kPi - ccw, 2 * kPi);
}

// Each element adds its start as well as its end. Where elements join, Append drops the repeated
// point; where they do not, the contour bridges the gap with a straight line.
HotwireContour SegmentContour(const PPSegment& seg, double tol)
{
    HotwireContour c;
    for (const PPElement& e : seg.elements) {
        const HotwirePoint from{e.start.x, e.start.y}, to{e.end.x, e.end.y};
        const HotwirePoint centre{e.centre.x, e.centre.y};
        switch (e.kind) {
        case PPArc:
        case PPPolyArc:
            Append(c, from);
            AppendArc(c, from, to, centre, Turn(e), tol);
            break;
        // Start and end are the same point, so the full clockwise turn is passed explicitly
        // instead of being derived from the angles. AppendArc does not add its starting point,
        // hence the Append before it.
        case PPCircle: {
            // As the writer cuts it: from the top, clockwise.
            const HotwirePoint top{centre.x, centre.y + e.radius};
            Append(c, top);
            AppendArc(c, top, top, centre, -2 * kPi, tol);
            break;
        }
        default:
            Append(c, from);
            Append(c, to);
            break;
        }
    }
    return c;
}

// --- pairing ---

// A chained path with the fraction of its length at each vertex (0 first,
// exactly 1 last; a path of no length by vertex count).
struct Path {
    // Both vectors have the same length, and the fractions never decrease; the merge in
    // PairHotwirePaths depends on that order.
    HotwireContour points;
    std::vector<double> fraction;
};

// Several contours become one path, and the straight gap between two of them counts towards its
// length. The points (0,0), (3,0), (3,1) get the fractions 0, 0.75 and 1.
Path Chain(const std::vector<HotwireContour>& contours)
{
    Path p;
    for (const HotwireContour& c : contours)
        for (const HotwirePoint& q : c)
            Append(p.points, q);
    const size_t n = p.points.size();
    p.fraction.assign(n, 0);
    double total = 0;
    for (size_t i = 1; i < n; ++i) {
        total += std::hypot(p.points[i].x - p.points[i - 1].x, p.points[i].y - p.points[i - 1].y);
        p.fraction[i] = total;
    }
    for (size_t i = 1; i < n; ++i)
        p.fraction[i] = total > 0 ? p.fraction[i] / total : static_cast<double>(i) / (n - 1);
    // Both sides must end on the same fraction so that the pairing consumes their last points
    // together.
    if (n > 1)
        p.fraction.back() = 1;
    return p;
}

// The point of the path at fraction f, which lies before vertex k.
HotwirePoint At(const Path& p, double f, size_t k)
{
    // The first vertex has no segment before it, and an index past the end means that the path is
    // used up; both cases hold the nearest end point.
    if (k == 0)
        return p.points.front();
    if (k >= p.points.size())
        return p.points.back();
    const double f0 = p.fraction[k - 1], f1 = p.fraction[k];
    // Two vertices with equal fractions would give a division by zero, so the earlier one is
    // taken.
    const double t = f1 > f0 ? (f - f0) / (f1 - f0) : 0;
    const HotwirePoint& a = p.points[k - 1];
    const HotwirePoint& b = p.points[k];
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

std::vector<HotwireContour> Placed(const std::vector<HotwireContour>& contours, const HotwirePlacement& placement)
{
    std::vector<HotwireContour> out = contours;
    for (HotwireContour& c : out)
        for (HotwirePoint& p : c)
            p = PlaceHotwirePoint(placement, p);
    return out;
}

// A side of one closed contour starts at its point nearest the north side
// (the smallest x; the first of equal ones): the wire comes in from there,
// straight across from x = 0, so that the entry does not cut through the
// shape (a profile file starts at the trailing edge, the far end from the
// north side in its own orientation).  Open contours and chains of several
// keep their order: their ends are where they are.
std::vector<HotwireContour> StartingNorthMost(std::vector<HotwireContour> contours)
{
    // Fewer than three points cannot form a closed loop, and a chain of contours has no single
    // start that could be moved.
    if (contours.size() != 1 || contours[0].size() < 3)
        return contours;
    HotwireContour& c = contours[0];
    const HotwirePoint& a = c.front();
    const HotwirePoint& b = c.back();
    if (std::hypot(a.x - b.x, a.y - b.y) > 1e-9)
        return contours;
    // Left in place, the repeated point would end up as a duplicate in the middle of the rotated
    // contour.
    c.pop_back(); // the closing point, added again after the turn
    size_t first = 0;
    for (size_t i = 1; i < c.size(); ++i)
        if (c[i].x < c[first].x)
            first = i;
    // The direction of travel is kept, only the start moves: A B C A with B at the smallest x
    // becomes B C A B.
    std::rotate(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(first), c.end());
    c.push_back(c.front());
    return contours;
}

// Comment text: no parenthesis that would end the comment, no line break.
std::string CommentText(const wxString& text)
{
    // The replacement works on UTF-8 bytes. Bytes of multi-byte characters are 128 or more and so
    // match none of the tests; the unsigned cast below keeps them from counting as negative, and
    // thus as control characters, where char is signed.
    std::string t = text.utf8_string();
    for (char& c : t) {
        if (c == '(')
            c = '[';
        else if (c == ')')
            c = ']';
        else if (static_cast<unsigned char>(c) < 32)
            c = '?';
    }
    return t;
}

// HotwireProgram compares these texts to find moves that change nothing, so the result must depend
// on the four positions alone.
std::string Words(const HotwireTowers& t)
{
    return "X" + NcCoordinate(t.x) + " Y" + NcCoordinate(t.y) + " U" + NcCoordinate(t.u) + " V" +
           NcCoordinate(t.v);
}

} // namespace

// --- readers ---------------------------------------------------------------

bool ParseHotwireDat(const std::string& text, HotwireContour& out, wxString* error)
{
    out.clear();
    // The error pointer may be null; the return value alone then tells of the failure.
    const auto fail = [error](const wxString& why) {
        if (error)
            *error = why;
        return false;
    };
    struct Line {
        double x, y;
    };
    std::vector<Line> points;
    bool counted = false;
    double upperCount = 0, lowerCount = 0;
    size_t pos = 0;
    // The number counts blank lines too, so messages give the position in the file. A final line
    // break does not produce an extra empty line.
    for (int number = 1; pos < text.size(); ++number) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        // With CR LF line ends the CR would stick to the second number and make it invalid.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The first line is skipped whatever it holds, even if it looks like a point.
        if (number == 1 || Blank(line))
            continue; // the name line
        double a = 0, b = 0;
        if (!TwoNumbers(line, a, b))
            return fail(wxString::Format(_("line %d is neither a point (two numbers) nor empty"), number));
        if (number == 2 && Count(a) && Count(b)) {
            counted = true;
            upperCount = a;
            lowerCount = b;
            continue;
        }
        points.push_back({a, b});
    }
    if (counted) {
        const size_t upper = static_cast<size_t>(upperCount), lower = static_cast<size_t>(lowerCount);
        // Each count is at least 2, so once the sum matches, neither half can be empty and front()
        // and back() below are valid.
        if (points.size() != upper + lower)
            return fail(wxString::Format(_("line 2 announces %zu and %zu points, but %zu points follow"), upper,
                                         lower, points.size()));
        HotwireContour top, bottom;
        for (size_t i = 0; i < upper; ++i)
            top.push_back({points[i].x, points[i].y});
        for (size_t i = upper; i < points.size(); ++i)
            bottom.push_back({points[i].x, points[i].y});
        // Upper: trailing edge (larger x) to leading edge; lower: back again.
        if (top.front().x < top.back().x)
            std::reverse(top.begin(), top.end());
        if (bottom.front().x > bottom.back().x)
            std::reverse(bottom.begin(), bottom.end());
        // The upper half now runs towards the leading edge and the lower one away from it. If both
        // contain the leading edge point, Append drops the second copy at the join.
        for (const HotwirePoint& p : top)
            Append(out, p);
        for (const HotwirePoint& p : bottom)
            Append(out, p);
    } else {
        for (const Line& p : points)
            Append(out, {p.x, p.y});
    }
    // Repeated points are already merged here, so a file that only repeats one point is refused as
    // well.
    if (out.size() < 2) {
        out.clear();
        return fail(_("it holds fewer than 2 points"));
    }
    return true;
}

bool ReadHotwireDat(const wxString& path, HotwireContour& out, wxString* error)
{
    out.clear();
    const auto fail = [error](const wxString& why) {
        if (error)
            *error = why;
        return false;
    };
    const std::filesystem::path file(NarrowFileName(path));
    // With an error code the filesystem calls report a problem through it instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return fail(_("the file does not exist or is no regular file"));
    const auto size = std::filesystem::file_size(file, ec);
    if (ec)
        return fail(_("the file cannot be read"));
    // The size is tested before the buffer is allocated. The shift by 20 bits turns bytes into MiB
    // for the message.
    if (size > MaxHotwireDatSize)
        return fail(wxString::Format(_("the file is larger than %zu MiB"), MaxHotwireDatSize >> 20));
    // Binary mode keeps the number of bytes read equal to the file size. Where text mode
    // translates line ends, the read would fall short and count as a failure.
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<size_t>(size), '\0');
    if (!in || !in.read(text.data(), static_cast<std::streamsize>(text.size())))
        return fail(_("the file cannot be read"));
    return ParseHotwireDat(text, out, error);
}

double HotwireChordTolerance(double cornerTolerance)
{
    // A corner tolerance outside the range is replaced by 0.01 rather than clamped to the limit.
    // Zero, negative values and NaN end up there too.
    return cornerTolerance > 0 && cornerTolerance <= MaxHotwireChordTolerance ? cornerTolerance : 0.01;
}

bool ReadHotwireDxf(const wxString& path, double chordTolerance, std::vector<HotwireContour>& out, wxString* error,
                    wxString* notices)
{
    out.clear();
    DXF_Parser parser(path);
    CamHooks hooks;
    wxString told; // the refusal comes back as the error, not as a notice
    hooks.message = [&told](const wxString& text) { told += (told.empty() ? "" : "\n") + text; };
    parser.pp.SetHooks(hooks);
    const int converted = parser.Convert();
    // After a refusal the notices are emptied, so the caller does not show the same reason twice.
    if (notices)
        *notices = converted == 0 ? wxString() : told;
    if (converted == 0) {
        if (error)
            *error = parser.Refusal().empty() ? _("it cannot be read as a DXF drawing")
                                              : wxString::FromUTF8(parser.Refusal());
        return false;
    }
    // A tolerance of 0 would make the step in AppendArc 0, and the turn is divided by that step.
    const double tol = chordTolerance > 0 ? chordTolerance : 0.01;
    // Contours keep the order of the layers and of the segments within them. This order matters,
    // because Chain later joins them into one path in exactly this sequence.
    for (const PPLayer& layer : parser.pp.layers)
        for (const PPSegment& seg : layer.segments) {
            // A segment that shrinks to a single point, such as a line of no length, is left out.
            HotwireContour c = SegmentContour(seg, tol);
            if (c.size() >= 2)
                out.push_back(std::move(c));
        }
    if (out.empty()) {
        if (error)
            *error = _("it holds no line, arc, circle or polyline");
        return false;
    }
    return true;
}

void AddHotwireLayer(PostProcessor& pp, const std::string& name, const std::vector<HotwireContour>& contours)
{
    const int layer = pp.GetLayerIndex(name);
    for (const HotwireContour& c : contours) {
        PPSegment seg;
        seg.layer = layer;
        // Two points that coincide are no loop, so at least three are required.
        seg.closed = c.size() > 2 && Same(c.front(), c.back());
        // A contour of n points gives n - 1 lines; a single point gives none and adds no segment
        // below, though it still widens the layer's extents.
        for (size_t i = 1; i < c.size(); ++i) {
            PPElement e;
            e.kind = PPLine;
            e.start.x = c[i - 1].x;
            e.start.y = c[i - 1].y;
            e.end.x = c[i].x;
            e.end.y = c[i].y;
            seg.elements.push_back(e);
        }
        for (const HotwirePoint& p : c)
            pp.ExtendLayerExtents(layer, p.x, p.y, 0);
        if (!seg.elements.empty())
            pp.layers[layer].segments.push_back(std::move(seg));
    }
}

// --- geometry ----------------------------------------------------------------

HotwirePoint PlaceHotwirePoint(const HotwirePlacement& placement, HotwirePoint p)
{
    // The point is scaled, then turned counter-clockwise about the origin, then shifted, so the
    // offsets are neither scaled nor turned. With scale 100, rotation 90 and offsets 10 and 5, the
    // point (2, 0) becomes (10, 205).
    const double a = placement.rotation * kPi / 180;
    const double c = std::cos(a), s = std::sin(a);
    const double x = placement.scale * p.x, y = placement.scale * p.y;
    return {x * c - y * s + placement.offsetX, x * s + y * c + placement.offsetZ};
}

// Merges the two ordered lists of fractions so that every vertex of either side gets a pair, with
// an interpolated partner where the other side has no vertex. East fractions 0, 0.5, 1 and west
// fractions 0, 0.25, 1 give pairs at 0, 0.25, 0.5 and 1. If either side is empty there are no
// pairs.
std::vector<HotwirePair> PairHotwirePaths(const std::vector<HotwireContour>& east,
                                          const std::vector<HotwireContour>& west)
{
    const Path a = Chain(east), b = Chain(west);
    std::vector<HotwirePair> pairs;
    if (a.points.empty() || b.points.empty())
        return pairs;
    // A finished path reports this value, so the other one is always the smaller and runs to its
    // end.
    const double none = 2; // beyond every fraction
    size_t i = 0, j = 0;
    while (i < a.points.size() || j < b.points.size()) {
        const double fa = i < a.points.size() ? a.fraction[i] : none;
        const double fb = j < b.points.size() ? b.fraction[j] : none;
        // Nearly equal fractions advance both sides at once; otherwise rounding would produce two
        // pairs almost on top of each other.
        if (std::fabs(fa - fb) <= kSameFraction) {
            pairs.push_back({a.points[i++], b.points[j++]});
        } else if (fa < fb) {
            // The index j is the first west vertex not yet used, whose fraction is larger than fa,
            // so the point sought lies on the segment before it.
            pairs.push_back({a.points[i], At(b, fa, j)});
            ++i;
        } else {
            pairs.push_back({At(a, fb, i), b.points[j]});
            ++j;
        }
    }
    return pairs;
}

HotwireTowers ProjectHotwire(const HotwireWorkpiece& work, HotwirePoint east, HotwirePoint west)
{
    // The wire is a straight line through the two contour points, extended by these shares of the
    // block length, which therefore must not be 0. With wireLength 1000, length 500 and fromEast
    // 200 the shares are 0.4 and 1.6: east x 100 and west x 50 give x = 120 and u = 20 before
    // fromNorth is added. Equal points on both sides give equal tower positions.
    const double toEast = work.fromEast / work.length;
    const double toWest = (work.wireLength - work.fromEast) / work.length;
    HotwireTowers t;
    t.x = east.x + (east.x - west.x) * toEast + work.fromNorth;
    t.y = east.y + (east.y - west.y) * toEast;
    t.u = east.x + (west.x - east.x) * toWest + work.fromNorth;
    t.v = east.y + (west.y - east.y) * toWest;
    return t;
}

std::vector<HotwireTowers> HotwireMoves(const HotwireJob& job)
{
    const std::vector<HotwirePair> pairs =
        PairHotwirePaths(StartingNorthMost(Placed(job.east, job.eastPlacement)),
                         StartingNorthMost(Placed(job.west, job.westPlacement)));
    std::vector<HotwireTowers> moves;
    if (pairs.empty())
        return moves;
    std::vector<HotwireTowers> cut;
    for (const HotwirePair& p : pairs)
        cut.push_back(ProjectHotwire(job.work, p.east, p.west));
    // The wire waits at tower position 0, at the heights of the first cut point, so the way in and
    // out is horizontal at each tower. The zero is set after the projection and thus does not
    // include fromNorth.
    HotwireTowers outside = cut.front();
    outside.x = outside.u = 0;
    moves.push_back(outside);
    moves.insert(moves.end(), cut.begin(), cut.end());
    // The wire leaves through its own entry cut, so it first returns to the first point. For a
    // closed contour this repeats the last position, and HotwireProgram skips it. Four pairs
    // therefore give seven moves.
    moves.push_back(cut.front());
    moves.push_back(outside);
    return moves;
}

wxString HotwireTravelProblem(const std::vector<HotwireTowers>& moves, const HotwireAxisTravel travel[4])
{
    wxString problems;
    // The caller must pass the travels in the order X, Y, U, V, because the index also selects the
    // position and the tower's name.
    for (int k = 0; k < 4; ++k) {
        const HotwireAxisTravel& axis = travel[k];
        const wxString tower = k < 2 ? _("east tower") : _("west tower");
        double lo = 0, hi = 0;
        bool finite = true;
        for (size_t i = 0; i < moves.size(); ++i) {
            const HotwireTowers& m = moves[i];
            const double raw = k == 0 ? m.x : k == 1 ? m.y : k == 2 ? m.u : m.v;
            // As the program writes it (4 decimals).
            const double v = std::round(raw * 1e4) / 1e4;
            // One bad position marks the whole axis, and its limits are then not tested, since
            // minimum and maximum mean nothing with NaN.
            finite = finite && std::isfinite(v);
            lo = i == 0 ? v : std::min(lo, v);
            hi = i == 0 ? v : std::max(hi, v);
        }
        const wxString range = wxString::Format("%.4f .. %.4f", axis.min, axis.max);
        if (!finite)
            problems += wxString::Format(_("%c (%s) has a position that is no finite number\n"), axis.letter, tower);
        if (finite && !moves.empty() && lo < axis.min - 1e-9)
            problems += wxString::Format(_("%c (%s) would go %.4f mm below its travel (%s)\n"), axis.letter, tower,
                                         axis.min - lo, range);
        // Rounding comes first and the margin only absorbs floating-point noise: with a limit of
        // 500, 500.00004 passes as 500, while 500.0001 is reported as 0.0001 mm beyond.
        if (finite && !moves.empty() && hi > axis.max + 1e-9)
            problems += wxString::Format(_("%c (%s) would go %.4f mm beyond its travel (%s)\n"), axis.letter, tower,
                                         hi - axis.max, range);
    }
    // Removes the last line break; an empty result means that no axis has a problem.
    problems.Trim();
    return problems;
}

std::string HotwireProgram(const HotwireJob& job)
{
    return HotwireProgram(job, HotwireMoves(job));
}

// Takes the moves from the caller, so that the list that was checked against the travel is also
// the one written.
std::string HotwireProgram(const HotwireJob& job, const std::vector<HotwireTowers>& moves)
{
    std::string out;
    const auto line = [&out](const std::string& text) { out += text + "\n"; };
    // Comments in the operator's language.
    const auto tr = [](const char* text) { return wxGetTranslation(text).utf8_string(); };
    line(tr("(Quorvane2 Hotwire cutting cam)"));
    line(wxString::Format(wxGetTranslation("(East side: %s)"), wxString::FromUTF8(CommentText(job.eastFile)))
             .utf8_string());
    line(job.westFile.empty() ? tr("(West side: the contour of the east side)")
                              : wxString::Format(wxGetTranslation("(West side: %s)"),
                                                 wxString::FromUTF8(CommentText(job.westFile)))
                                    .utf8_string());
    line("%");
    line("G21 " + tr("(metric)"));
    line("G90");
    if (!moves.empty()) {
        std::string last = Words(moves.front());
        // The rapid move to the waiting position comes before M3, so the wire gets its heat only
        // once it stands there.
        line("G0 " + last);
        line("M3 S" + NcShort(job.heat));
        bool feed = false;
        for (size_t i = 1; i < moves.size(); ++i) {
            const std::string words = Words(moves[i]);
            // Comparing the written words instead of the numbers also drops moves that differ by
            // less than the written decimals.
            if (words == last)
                continue;
            // The feed is modal, so F appears only on the first G1.
            line("G1 " + words + (feed ? std::string() : " F" + NcShort(job.feed)));
            feed = true;
            last = words;
        }
    }
    // The heat goes off before G28 sends the axes home. With moves from HotwireMoves the wire is
    // already back at its waiting position by then.
    line("M5");
    line("G28");
    line("M30");
    return out;
}
