// Entity model: construction, entity input, contour joining, extents,
// segment optimisation and scaling.
#include "cam/postprocessor.h"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>

#include "config/logging.h"
#include "machine/generalparams.h"
#include "motion/trajectorylimits.h"

namespace {
// The spacing of doubles at 1, 2^-52. A bulge smaller than this counts as a straight piece.
constexpr double Eps = 2.220446049250313e-16;
// Up to this size a cell number is an exact double and fits a long long with room for the
// neighbouring cells.
constexpr double GridLimit = 1099511627776.0; // 2^40 cells

PPVertex Vertex(double x, double y, double z, double bulge = 0)
{
    PPVertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.bulge = bulge;
    return v;
}
} // namespace

void CamMessage(const CamHooks& hooks, const wxString& text)
{
    LogMessage(LOG_IMPORT | 4, "%s", static_cast<const char*>(text.utf8_str()));
    // The hook is optional; without one the text goes to the log only.
    if (hooks.message)
        hooks.message(text);
}

// --- records -----------------------------------------------------------------

void PPExtents::Reset()
{
    // The box starts inside out, so that the first point replaces both limits. min greater than
    // max therefore means that no point has come yet, which ComputeExtents uses as its test for an
    // empty drawing.
    min = Point3(DBL_MAX, DBL_MAX, DBL_MAX);
    max = Point3(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    size = Point3();
    scaledMin = scaledMax = scaledSize = Point3();
}

void PPExtents::Extend(double x, double y, double z)
{
    const double v[3] = {x, y, z};
    for (int a = 0; a < 3; ++a) {
        if (min[a] > v[a])
            min[a] = v[a];
        // This must not become an else branch: the first point after Reset has to set the minimum
        // and the maximum. A first x of 5 gives min 5, max 5 and size 0.
        if (max[a] < v[a])
            max[a] = v[a];
        size[a] = max[a] - min[a];
    }
}

void tPolyLine::Init()
{
    LogMessage(LOG_IMPORT | 6, "PP: tPolyLine::Init.");
    vertices.clear();
    started = closed = false;
    // -1 stands for no layer; AddVertex and PPclose test for it before they use it as an index.
    colour = layer = -1;
}

void tPolyLine::Start(bool closedFlag)
{
    LogMessage(LOG_IMPORT | 6, "PP: tPolyLine::Start.");
    // Init clears both flags, so they are set after it.
    Init();
    closed = closedFlag;
    started = true;
}

void tPolyLine::Add(const PPVertex& v)
{
    LogMessage(LOG_IMPORT | 6, "PP: tPolyLine::Add. Started?:%d", started);
    if (started)
        vertices.push_back(v);
}

void tPolyLine::Stopp()
{
    LogMessage(LOG_IMPORT | 6, "PP: tPolyLine::Stopp.");
    Init();
}

void PPModalState::Reset()
{
    // DBL_MAX stands for no previous value: it differs from the numbers a drawing normally holds,
    // so a first value does not look like a repetition.
    lastFeed = lastSpindleSpeed = lastM15Height = lastM14Q = lastM14P = DBL_MAX;
    lastX = lastY = lastZ = lastI = lastK = DBL_MAX;
    lastTool = 0;
    spindleStarted = false;
}

// --- construction --------------------------------------------------------------

PostProcessor::PostProcessor()
{
    polyline.Init();
    PPClear();
}

void PostProcessor::PPClear()
{
    smartWopMode = smartWopMultiTool = horseShoeMode = tangentialKnife = false;
    smartWopGlobalsApplied = smartWopToolValid = smartWopFeedsValid = workpieceSet = false;
    circleIJAbsolute = GetGeneralParams().CenterAbs;
    constantVelocity = true;
    laserMode = false;
    materialTop = 0;
    safeZ = 0;
    laserPower = 0;
    lineNumbers = true;
    offsetSelection = 0;
    comments = false;
    drillInfeed = millInfeed = toolDiameter = xyFeed = zFeed = spindleSpeed = rampAngle = 0;
    tolerance = 0.01;
    scale = 1.0;
    segmentCounter = 0;
    // A polyline still open here belongs to a layer that goes now: it ends
    // too, so that a stray vertex cannot reach a layer that is gone.
    polyline.Init();
    // These containers go together: layerIndex holds positions in `layers`, and `join` has its
    // entries in the same order. Clearing only one would leave indexes that point at other layers
    // or at none.
    layers.clear();
    layerIndex.clear();
    join.clear();
    ResetModalState();
    LogMessage(LOG_IMPORT | 6, "PPClear executed");
}

// --- layers ------------------------------------------------------------------

int PostProcessor::GetLayerIndex(const std::string& name)
{
    auto it = layerIndex.find(name);
    if (it != layerIndex.end()) {
        // With smartWopMultiTool set, finding an existing name also disables its layer, so this
        // look-up has a side effect and an extra call is not harmless.
        if (smartWopMultiTool)
            layers[it->second].settings.enabled = false;
        return it->second;
    }
    AddLayer(name);
    const int i = static_cast<int>(layers.size()) - 1;
    // A single-tool SmartWOP layer that the layer table does not list is
    // read by its name as a listed one would be: without that it would be
    // cut at depth 0 with the spindle at S0 and F0, and an unknown name
    // would be cut at all.
    if (smartWopMode)
        LayerRules(DL_LayerData(name, 0), 0, std::string());
    return i;
}

// Appends the layer and its entry in `join` in one step, so that both keep the same index. The
// caller finds the new layer at the last position.
void PostProcessor::AddLayer(const std::string& name)
{
    PPLayer l;
    l.settings.name = name;
    layers.push_back(std::move(l));
    join.emplace_back();
    // emplace does not overwrite: if the name is listed already, it goes on pointing at the first
    // layer that had it.
    layerIndex.emplace(name, static_cast<int>(layers.size()) - 1);
    LogMessage(LOG_IMPORT | 4, "PP: Layer added.");
    LogMessage(LOG_IMPORT | 6, "add LAYER: %s \n", name.c_str());
}

void PostProcessor::AddBlock(const DL_BlockData& block)
{
    // An open polyline ends at the border of a block, so vertices from both sides of it cannot run
    // into one contour.
    PPclose();
    LogMessage(LOG_IMPORT | 4, "PP: Block %s added.", block.name.c_str());
}

void PostProcessor::EndBlock()
{
    PPclose();
    LogMessage(LOG_IMPORT | 4, "PP: Block end.");
}

void PostProcessor::ExtendLayerExtents(int layer, double x, double y, double z)
{
    layers[layer].extents.Extend(x, y, z);
}

// --- point comparison ----------------------------------------------------------

double PostProcessor::Quantize(double v) const
{
    // Without the knife the value must keep all its digits, since the same call serves each arc
    // and circle.
    if (!tangentialKnife)
        return v;
    const double t = std::trunc(v * 100.0);
    return t / 100.0;
}

bool PostProcessor::PointsEqual(const PPVertex& a, const PPVertex& b)
{
    yielder.Poll(hooks);
    const bool eq = std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
                    std::fabs(a.z - b.z) <= tolerance;
    if (eq)
        LogMessage(LOG_IMPORT | 6, "Point Identisch");
    return eq;
}

// Exact comparison without tolerance, for chaining 3D lines; the bulge does not count.
bool PostProcessor::PointsIdentical(const PPVertex& a, const PPVertex& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// --- index of free ends ----------------------------------------------------------

PostProcessor::EndIndex::EndIndex(double tolerance) : tol(tolerance)
{
    // The lower limit keeps a tolerance of 0 from leading to a division by 0. A NaN tolerance
    // passes through std::max and, like an infinite one, is replaced below by a cell so large that
    // ordinary points all fall into cells 0 and -1.
    cell = std::max(tolerance, 1e-6);
    if (!std::isfinite(cell))
        cell = 1e300;
}

// Packs two numbers into one key and loses the upper bits of both, so different blocks may share a
// key. That costs time only: Near compares the real coordinates and Erase the number of the end.
uint64_t PostProcessor::EndIndex::Key(long long ix, long long iy) const
{
    return (static_cast<uint64_t>(ix) << 32) ^ (static_cast<uint64_t>(iy) & 0xffffffffULL);
}

bool PostProcessor::EndIndex::CellOf(double x, double y, long long& ix, long long& iy) const
{
    const double fx = std::floor(x / cell), fy = std::floor(y / cell);
    // The limit lies 4 cells beyond the one in Far. A point just outside the grid can still ask
    // for ends just inside it, which are at most about one cell away.
    if (!(std::fabs(fx) < GridLimit + 4) || !(std::fabs(fy) < GridLimit + 4))
        return false; // also NaN
    ix = static_cast<long long>(fx);
    iy = static_cast<long long>(fy);
    return true;
}

// Tells whether a point is too far out for the grid. The negated comparison is also true for NaN
// and infinity, so such ends go to the `far` list and not into a cell.
bool PostProcessor::EndIndex::Far(const PPVertex& p) const
{
    return !(std::fabs(p.x / cell) < GridLimit) || !(std::fabs(p.y / cell) < GridLimit);
}

size_t PostProcessor::EndIndex::Home(uint32_t hash) const
{
    // The top bits of the hash.
    const int bits = std::countr_zero(slots.size());
    // The table size is a power of two, so its count of trailing zeros is the number of bits
    // needed: 64 slots give 6 bits, a shift by 26 and a home from 0 to 63. An empty table would
    // give an invalid shift, so callers test for it or grow first.
    return static_cast<size_t>(hash >> (32 - bits));
}

// Doubles the table, beginning with 64 slots, and places each entry again, because its home
// depends on the table size. The stored hash is enough for that; no coordinates are needed.
void PostProcessor::EndIndex::Grow()
{
    std::vector<Slot> old(std::max<size_t>(64, slots.size() * 2), Slot{0, -1});
    // After the swap `slots` is the new empty table and `old` holds the entries to be moved.
    old.swap(slots);
    const size_t mask = slots.size() - 1;
    for (const Slot& s : old) {
        if (s.end < 0)
            continue;
        size_t i = Home(s.hash);
        while (slots[i].end >= 0)
            i = (i + 1) & mask;
        slots[i] = s;
    }
}

// Files one free end under the block of its cell, with linear probing. The entry holds only the
// hash and the number of the end; the coordinates stay in the segment and are read there by Near.
void PostProcessor::EndIndex::Insert(int end, const PPVertex& p)
{
    long long ix, iy;
    if (!CellOf(p.x, p.y, ix, iy))
        return;
    // At most half of the slots are used, so each probe meets an empty one and stops. With 64
    // slots the 33rd entry makes 66 and enlarges the table to 128; the first entry makes 2 > 0 and
    // creates it.
    if (2 * (used + 1) > slots.size())
        Grow();
    const uint32_t hash = Hash(Key(ix >> BlockShift, iy >> BlockShift));
    const size_t mask = slots.size() - 1;
    size_t i = Home(hash);
    while (slots[i].end >= 0)
        i = (i + 1) & mask;
    slots[i] = Slot{hash, end};
    ++used;
}

// Removes one end. The point must be the one given to Insert, because the place is found through
// its cell; with the changed coordinates the search would usually miss the entry and leave it
// behind.
void PostProcessor::EndIndex::Erase(int end, const PPVertex& p)
{
    long long ix, iy;
    if (slots.empty() || !CellOf(p.x, p.y, ix, iy))
        return;
    const uint32_t hash = Hash(Key(ix >> BlockShift, iy >> BlockShift));
    const size_t mask = slots.size() - 1;
    size_t i = Home(hash);
    for (;; i = (i + 1) & mask) {
        if (slots[i].end < 0)
            return; // not listed
        if (slots[i].hash == hash && slots[i].end == end)
            break;
    }
    // Backward shift: each later slot of the run whose home does not lie
    // between the gap and itself moves into the gap, so that no look-up
    // stops early at the freed slot.
    for (size_t j = (i + 1) & mask; slots[j].end >= 0; j = (j + 1) & mask) {
        const size_t home = Home(slots[j].hash);
        // The second form serves runs that wrap round the table end. With the gap at 5 and j at 7,
        // homes 6 and 7 stay, while homes 5 and 4 move into the gap. With the gap at 62 of 64 and
        // j at 1, homes 63, 0 and 1 stay and 62 moves.
        const bool stays = i <= j ? (i < home && home <= j) : (i < home || home <= j);
        if (!stays) {
            slots[i] = slots[j];
            i = j;
        }
    }
    slots[i].end = -1;
    --used;
}

// Appends to `out` the segments that have a free end within the tolerance of p. A segment can
// appear more than once, for instance when both its ends are near; Candidates removes the repeats.
void PostProcessor::EndIndex::Near(const PPVertex& p, const std::deque<PPSegment>& segs, std::vector<int>& out) const
{
    long long ix, iy;
    if (slots.empty() || !CellOf(p.x, p.y, ix, iy))
        return;
    // An end within the tolerance lies in the point's cell or the next one
    // (two where the division rounds across a cell border); those cells fall
    // into at most 2 x 2 blocks.  Of the ends listed there, those within the
    // tolerance of the point (as PointsEqual compares them) are taken.
    const size_t mask = slots.size() - 1;
    for (long long bx = (ix - 2) >> BlockShift; bx <= (ix + 2) >> BlockShift; ++bx)
        for (long long by = (iy - 2) >> BlockShift; by <= (iy + 2) >> BlockShift; ++by) {
            const uint32_t hash = Hash(Key(bx, by));
            for (size_t i = Home(hash); slots[i].end >= 0; i = (i + 1) & mask) {
                if (slots[i].hash != hash)
                    continue;
                // An end is numbered twice its segment, plus 1 for the last end: entry 7 is the
                // last end of segment 3. The shift gives the segment, the lowest bit the end.
                const size_t seg = static_cast<size_t>(slots[i].end >> 1);
                if (seg >= segs.size() || segs[seg].elements.empty())
                    continue;
                const auto& els = segs[seg].elements;
                // The position is taken from the segment as it is now, so the index has to be
                // updated whenever an end changes.
                const PPVertex& e = (slots[i].end & 1) ? els.back().end : els.front().start;
                if (std::fabs(p.x - e.x) <= tol && std::fabs(p.y - e.y) <= tol && std::fabs(p.z - e.z) <= tol)
                    out.push_back(static_cast<int>(seg));
            }
        }
}

// Files both ends of a segment, or the segment number in `far` when either end lies outside the
// grid. A segment is thus in one of the two places, not split between them, and Remove relies on
// that.
void PostProcessor::EndIndex::Add(int seg, const PPVertex& first, const PPVertex& last)
{
    if (Far(first) || Far(last)) {
        far.push_back(seg);
        return;
    }
    Insert(2 * seg, first);
    Insert(2 * seg + 1, last);
}

// Takes the same two points that were given to Add. The `far` list is searched first, since a
// segment found there has no entries in the table.
void PostProcessor::EndIndex::Remove(int seg, const PPVertex& first, const PPVertex& last)
{
    auto u = std::find(far.begin(), far.end(), seg);
    if (u != far.end()) {
        far.erase(u);
        return;
    }
    Erase(2 * seg, first);
    Erase(2 * seg + 1, last);
}

// Updates the index after a segment grew. Usually one end stays where it was, and only the other
// costs an Erase and an Insert. As soon as one of the four points is far, the segment may change
// between table and list, so it is taken out and added anew.
void PostProcessor::EndIndex::Move(int seg, const PPVertex& first, const PPVertex& last, const PPVertex& newFirst,
                                   const PPVertex& newLast)
{
    if (Far(first) || Far(last) || Far(newFirst) || Far(newLast)) {
        Remove(seg, first, last);
        Add(seg, newFirst, newLast);
        return;
    }
    auto same = [](const PPVertex& a, const PPVertex& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    if (!same(first, newFirst)) {
        Erase(2 * seg, first);
        Insert(2 * seg, newFirst);
    }
    if (!same(last, newLast)) {
        Erase(2 * seg + 1, last);
        Insert(2 * seg + 1, newLast);
    }
}

// Collects the segments that may meet a or b: near ones from the table and each one from the `far`
// list, whose distance has not been tested. The caller still has to compare the points.
void PostProcessor::EndIndex::Candidates(const PPVertex& a, const PPVertex& b, const std::deque<PPSegment>& segs,
                                         std::vector<int>& out) const
{
    out.clear();
    Near(a, segs, out);
    Near(b, segs, out);
    out.insert(out.end(), far.begin(), far.end());
    // Ascending order makes the segment with the lowest number come first, as in a plain scan from
    // the start; changing it would change which contours are joined.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// Gives the index of a layer's free ends and builds it on first use. Afterwards IndexSegment and
// ReindexSegment keep it up to date, while code that changes segments in bulk resets `built` or
// replaces the entry.
PostProcessor::LayerJoin& PostProcessor::JoinIndex(int layer)
{
    if (join.size() < layers.size())
        join.resize(layers.size());
    LayerJoin& j = join[layer];
    // Built again when the tolerance changed since (PointsEqual compares
    // with the tolerance of the moment).
    const bool sameTolerance = j.ends.tol == tolerance || (std::isnan(j.ends.tol) && std::isnan(tolerance));
    if (!j.built || !sameTolerance) {
        // Set before the loop, because IndexSegment does nothing for a layer whose index is not
        // marked as built.
        j.built = true;
        j.ends = EndIndex(tolerance);
        const auto& segs = layers[layer].segments;
        // All segments present are offered in order; IndexSegment leaves out the closed and the
        // empty ones.
        for (int s = 0; s < static_cast<int>(segs.size()); ++s)
            IndexSegment(layer, s);
    }
    return j;
}

// Does nothing until JoinIndex has built the layer's index, as the building picks up existing
// segments anyway. Closed segments have no free ends and are not listed.
void PostProcessor::IndexSegment(int layer, int seg)
{
    if (layer >= static_cast<int>(join.size()) || !join[layer].built)
        return;
    const PPSegment& s = layers[layer].segments[seg];
    if (!s.closed && !s.elements.empty())
        join[layer].ends.Add(seg, s.elements.front().start, s.elements.back().end);
}

// Call after the elements changed, with copies of the two outer points taken before the change:
// they are what the index still has on file.
void PostProcessor::ReindexSegment(int layer, int seg, const PPVertex& first, const PPVertex& last)
{
    if (layer >= static_cast<int>(join.size()) || !join[layer].built)
        return;
    const PPSegment& s = layers[layer].segments[seg];
    if (!s.closed && !s.elements.empty())
        join[layer].ends.Move(seg, first, last, s.elements.front().start, s.elements.back().end);
}

// Looks for the open contour that a new piece can continue. atBegin tells at which side it goes,
// and `reverse` that it has to be turned round first. Example: for a contour from (0,0) to (10,0),
// the line (10,0)-(10,5) goes to the end as it is, and (10,5)-(10,0) goes there reversed. The
// outputs are set only when the result is true.
bool PostProcessor::FindAttachSegment(int layer, bool& atBegin, bool& reverse, int& segment, const PPVertex& start,
                                      const PPVertex& end)
{
    if (layer < 0 || layer >= static_cast<int>(layers.size()) || layers[layer].segments.empty())
        return false;
    // The list is a member, so its memory is used again instead of being allocated for each
    // entity.
    std::vector<int>& cand = nearScratch;
    JoinIndex(layer).ends.Candidates(start, end, layers[layer].segments, cand);
    const auto& segs = layers[layer].segments;
    for (int s : cand) {
        const PPSegment& seg = segs[s];
        if (seg.closed || seg.elements.empty())
            continue;
        const PPVertex& F = seg.elements.front().start;
        const PPVertex& L = seg.elements.back().end;
        // The order of the tests decides when several fit: a piece that would close the contour,
        // with its end at F and its start at L, is put at the beginning without reversal.
        if (PointsEqual(end, F)) {
            atBegin = true;
            reverse = false;
        } else if (PointsEqual(start, F)) {
            atBegin = true;
            reverse = true;
        } else if (PointsEqual(start, L)) {
            atBegin = false;
            reverse = false;
        } else if (PointsEqual(end, L)) {
            atBegin = false;
            reverse = true;
        } else {
            continue;
        }
        segment = s;
        return true;
    }
    return false;
}

void PostProcessor::NewSegment(int layer, bool closed, PPElement e)
{
    PPSegment& s = layers[layer].segments.emplace_back();
    s.layer = layer;
    s.closed = closed;
    s.elements.push_back(std::move(e));
    ++segmentCounter;
    // Comes after the element was stored, since the index takes the ends from the first and last
    // element.
    IndexSegment(layer, static_cast<int>(layers[layer].segments.size()) - 1);
}

// Adds one element that is already turned the right way, as FindAttachSegment demanded, and
// updates the index.
void PostProcessor::Attach(int layer, int seg, bool atBegin, const PPElement& e, const char* what)
{
    auto& els = layers[layer].segments[seg].elements;
    // Copies and not references: pushing an element changes which one is first or last, and the
    // index needs the former ends.
    const PPVertex first = els.front().start, last = els.back().end;
    if (atBegin) {
        els.push_front(e);
        LogMessage(LOG_IMPORT | 6, "PP: %s added to begin of segment: %d", what, seg);
    } else {
        els.push_back(e);
        LogMessage(LOG_IMPORT | 6, "PP: %s added to end of segment: %d", what, seg);
    }
    ReindexSegment(layer, seg, first, last);
}

// --- entities ------------------------------------------------------------------

void PostProcessor::AddPoint(const DL_PointData& point, const std::string& layerName, int colour)
{
    // A new entity ends a polyline that is still open; this also stores that polyline before the
    // point's own layer is looked up.
    PPclose();
    PPDrillPoint d;
    d.x = point.x;
    d.y = point.y;
    d.z = 0;
    d.colour = colour;
    const int layer = GetLayerIndex(layerName);
    ExtendLayerExtents(layer, d.x, d.y, 0);
    layers[layer].drillPoints.push_back(d);
    LogMessage(LOG_IMPORT | 4, "PP: Point added.");
    LogMessage(LOG_IMPORT | 6, "POINT    (%6.3f, %6.3f)\n", d.x, d.y);
}

// Stores a line with 2D or 3D joining, depending on the layer. In 2D it may continue any open
// contour of the layer, in either direction; in 3D it may only follow the last one.
void PostProcessor::AddLine(const DL_LineData& line, const std::string& layerName)
{
    PPclose();
    const int layer = GetLayerIndex(layerName);
    const bool use3D = layers[layer].settings.use3D;
    PPElement e;
    e.kind = PPLine;
    e.start = Vertex(line.x1, line.y1, use3D ? line.z1 : 0);
    e.end = Vertex(line.x2, line.y2, use3D ? line.z2 : 0);
    ExtendLayerExtents(layer, e.start.x, e.start.y, e.start.z);
    ExtendLayerExtents(layer, e.end.x, e.end.y, e.end.z);
    auto& segs = layers[layer].segments;
    if (use3D) {
        // A 3D line must begin exactly where the last segment ends, so the path keeps the
        // direction and order of the drawing; no tolerance and no reversal apply.
        if (!segs.empty() && !segs.back().elements.empty() && !segs.back().closed &&
            PointsIdentical(segs.back().elements.back().end, e.start)) {
            const int s = static_cast<int>(segs.size()) - 1;
            const PPVertex first = segs.back().elements.front().start, last = segs.back().elements.back().end;
            segs.back().elements.push_back(e);
            ReindexSegment(layer, s, first, last);
        } else {
            NewSegment(layer, false, e);
            LogMessage(LOG_IMPORT | 6, "PP: Line added to new segment: %d", segmentCounter);
        }
    } else {
        bool atBegin = false, reverse = false;
        int s = -1;
        if (FindAttachSegment(layer, atBegin, reverse, s, e.start, e.end)) {
            if (reverse) {
                // Swapping x and y is enough, since both heights are 0 on a layer without 3D.
                std::swap(e.start.x, e.end.x);
                std::swap(e.start.y, e.end.y);
                LogMessage(LOG_IMPORT | 6, "PP: Line reversed.");
                LogMessage(LOG_IMPORT | 6, "rLINE (%.3f, %.3f) (%.3f, %.3f)", e.start.x, e.start.y, e.end.x, e.end.y);
            }
            Attach(layer, s, atBegin, e, "Line");
        } else {
            NewSegment(layer, false, e);
            LogMessage(LOG_IMPORT | 6, "PP: Line added to new segment: %d", segmentCounter);
        }
    }
    LogMessage(LOG_IMPORT | 6, "LINE (%.3f, %.3f) (%.3f, %.3f)", line.x1, line.y1, line.x2, line.y2);
}

// Builds the arc with its end points and sweep, extends the layer by its box and joins it to an
// open contour where one fits. Centre, radius and angles pass through Quantize, while the end
// points are calculated from the full radius and angles about the quantised centre.
void PostProcessor::AddArc(const DL_ArcData& arc, const std::string& layerName, bool clockwise)
{
    PPclose();
    const int layer = GetLayerIndex(layerName);
    PPElement e;
    e.kind = PPArc;
    e.centre = Point3(Quantize(arc.cx), Quantize(arc.cy), 0);
    e.startAngle = Quantize(arc.angle1);
    e.endAngle = Quantize(arc.angle2);
    e.radius = Quantize(arc.radius);
    e.clockwise = clockwise;
    e.start = Vertex(e.centre.x + arc.radius * std::cos(arc.angle1 * DegToRad),
                     e.centre.y + arc.radius * std::sin(arc.angle1 * DegToRad), 0);
    e.end = Vertex(e.centre.x + arc.radius * std::cos(arc.angle2 * DegToRad),
                   e.centre.y + arc.radius * std::sin(arc.angle2 * DegToRad), 0);
    e.sweep = arc.angle2 - arc.angle1;
    // The sweep is brought into the positive range: from 350 to 10 degrees the difference is -340
    // and the sweep 20. Equal angles give 360, a full turn.
    if (e.sweep <= 0)
        e.sweep += 360;
    Point3 lo, hi;
    GetArcExtents(nullptr, Point3(e.start.x, e.start.y, 0), e.centre, Point3(e.end.x, e.end.y, 0), e.clockwise, 2,
                  e.radius, e.startAngle, e.endAngle, e.sweep, lo, hi);
    ExtendLayerExtents(layer, lo.x, lo.y, lo.z);
    ExtendLayerExtents(layer, hi.x, hi.y, hi.z);
    bool atBegin = false, reverse = false;
    int s = -1;
    if (FindAttachSegment(layer, atBegin, reverse, s, e.start, e.end)) {
        if (reverse) {
            // The same curve run backwards: ends and angles change places and the direction flips,
            // while the size of the sweep stays the same.
            std::swap(e.start, e.end);
            std::swap(e.startAngle, e.endAngle);
            e.clockwise = !e.clockwise;
            LogMessage(LOG_IMPORT | 6, "PP: ARC reversed.");
        }
        Attach(layer, s, atBegin, e, "ARC");
    } else {
        NewSegment(layer, false, e);
        LogMessage(LOG_IMPORT | 6, "PP: Arc added to new segment: %d", segmentCounter);
    }
    LogMessage(LOG_IMPORT | 6, "ARC C(%.3f,%.3f) P1(%.3f,%.3f) P2(%.3f,%.3f) R:%.3f, W1:%.3f, W2:%.3f CW:%d", e.centre.x,
               e.centre.y, e.start.x, e.start.y, e.end.x, e.end.y, e.radius, e.startAngle, e.endAngle, e.clockwise);
}

void PostProcessor::AddCircle(const DL_CircleData& circle, const std::string& layerName)
{
    PPclose();
    const int layer = GetLayerIndex(layerName);
    PPElement e;
    e.kind = PPCircle;
    e.centre = Point3(Quantize(circle.cx), Quantize(circle.cy), 0);
    e.radius = Quantize(circle.radius);
    // Two opposite corners of the enclosing square are enough, because Extend treats each axis by
    // itself.
    ExtendLayerExtents(layer, e.centre.x + e.radius, e.centre.y + e.radius, 0);
    ExtendLayerExtents(layer, e.centre.x - e.radius, e.centre.y - e.radius, 0);
    // Stored as closed, so the circle has no free ends and nothing is joined to it.
    NewSegment(layer, true, e);
    LogMessage(LOG_IMPORT | 6, "PP: Circle added: %d", segmentCounter);
    LogMessage(LOG_IMPORT | 6, "CIRCLE   (%6.3f, %6.3f, %6.3f) %6.3f\n", circle.cx, circle.cy, circle.cz,
               circle.radius);
}

void PostProcessor::GCaddPolyline(const DL_PolylineData&, const std::string& layerName, bool closed, int colour)
{
    PPclose();
    polyline.Start(closed);
    // Set after Start, which resets layer and colour to -1.
    polyline.layer = GetLayerIndex(layerName);
    polyline.colour = colour;
    LogMessage(LOG_IMPORT | 6, "PP: new POLYLINE started (GCaddPolyline)");
}

void PostProcessor::AddVertex(const DL_VertexData& vertex)
{
    // A vertex without an open polyline is dropped, so it cannot extend a layer it does not belong
    // to.
    if (!polyline.started || polyline.layer < 0)
        return;
    // The height is stored as 0; polylines are treated as flat contours.
    polyline.Add(Vertex(vertex.x, vertex.y, 0, vertex.bulge));
    ExtendLayerExtents(polyline.layer, vertex.x, vertex.y, 0);
    LogMessage(LOG_IMPORT | 6, "PP: Vertex added.");
    LogMessage(LOG_IMPORT | 6, "VERTEX   (%6.3f, %6.3f) %6.3f", vertex.x, vertex.y, vertex.bulge);
}

void PostProcessor::GCendSequence()
{
    LogMessage(LOG_IMPORT | 6, "PP: GCendSequence. Open:%d", polyline.started);
    if (polyline.started)
        PPclose();
}

void PostProcessor::AddText(const DL_TextData& text, const std::string& layerName)
{
    // Text matters only to multi-tool SmartWOP drawings, where it is handed on together with the
    // name of its layer; the layer "TEXT" is left out.
    if (!smartWopMultiTool || layerName == "TEXT")
        return;
    DL_LayerData l(layerName, 0);
    PP_SmartWOP(l, 0, text.text);
}

// Turns a piece with a bulge into an arc. The bulge is the tangent of a quarter of the included
// angle, positive for counter-clockwise. Example: from (0,0) to (2,0) with bulge 0.41421, theta is
// 90 degrees, d is 1 and h is 1, so the centre is (1,1) and the radius 1.41421. With the sign
// reversed the centre is (1,-1) and the arc clockwise.
void PostProcessor::BulgeToArc(PPElement& e)
{
    const double b = e.start.bulge;
    if (std::fabs(b) < Eps) {
        LogMessage(LOG_IMPORT | 6, "##BULGE: Warning: Straight Line, Bulge = 0.0");
        return;
    }
    const double theta = 4 * std::atan(b);
    const double mx = (e.start.x + e.end.x) / 2, my = (e.start.y + e.end.y) / 2;
    // Half the length of the chord, not the whole.
    const double d = std::hypot(e.end.x - e.start.x, e.end.y - e.start.y) / 2;
    if (!(d > 0)) {
        // A piece between two equal vertices has no chord to bend: it stays
        // a straight piece of length 0 (its centre would be no number).
        LogMessage(LOG_IMPORT | 6, "##BULGE: Warning: no chord, Bulge = %f", b);
        return;
    }
    // Signed distance from the middle of the chord to the centre. Beyond a half circle the tangent
    // changes its sign, which puts the centre on the other side of the chord without a separate
    // case.
    const double h = d / std::tan(theta / 2);
    // The unit normal to the left of the direction from start to end; a positive h moves the
    // centre that way.
    const double ux = -(e.end.y - my) / d, uy = (e.end.x - mx) / d;
    e.centre.x = mx + h * ux;
    e.centre.y = my + h * uy;
    e.kind = PPPolyArc;
    e.clockwise = b < 0;
    e.sweep = theta * RadToDeg;
    e.radius = std::hypot(e.start.x - e.centre.x, e.start.y - e.centre.y);
}

// Ends the open polyline and stores it: nothing for no vertex, a drill point for one, otherwise a
// contour that is attached to an open one or becomes a segment of its own. The entity methods call
// it first, so it has to do nothing when no polyline is open.
void PostProcessor::PPclose()
{
    if (!polyline.started)
        return;
    LogMessage(LOG_IMPORT | 6, "PP: closing PolyLine on Layer %d :", polyline.layer);
    auto& v = polyline.vertices;
    const size_t n = v.size();
    const int layer = polyline.layer;
    if (n == 0 || layer < 0) {
        LogMessage(LOG_IMPORT | 6, "PPclose: PolyLine contains nothing.");
        polyline.Stopp();
        return;
    }
    // The extents need no update here, because AddVertex already extended the layer by this point.
    if (n == 1) {
        PPDrillPoint d;
        d.x = v[0].x;
        d.y = v[0].y;
        d.z = v[0].z;
        d.colour = polyline.colour;
        layers[layer].drillPoints.push_back(d);
        LogMessage(LOG_IMPORT | 6, "PPclose: PolyLine was a point.");
        polyline.Stopp();
        return;
    }
    LogMessage(LOG_IMPORT | 6, "PPclose: PolyLine cointains %d elements.", static_cast<int>(n));
    const bool swMode = smartWopMode || smartWopMultiTool;
    PPVertex F = v.front(), L = v.back();
    F.bulge = L.bulge = 0;
    // The closing piece is made by repeating the first vertex. Its curve comes from the bulge of
    // the former last vertex, so the repeated one carries 0. When last and first already match, a
    // further piece would have next to no length.
    if (polyline.closed && !swMode && !PointsEqual(F, L))
        v.push_back(F);
    // Makes the element between two neighbouring vertices. A bulge belongs to the vertex where its
    // piece begins in drawing order, so a reversed piece takes it from `to` with the opposite
    // sign: 0.5 at v[0] becomes -0.5 for the piece from v[1] back to v[0].
    auto piece = [&](size_t from, size_t to, bool reversed) {
        PPElement e;
        e.kind = PPPolyLine;
        e.start = v[from];
        e.end = v[to];
        if (reversed)
            e.start.bulge = -v[to].bulge; // the piece from v[to] back to v[from]
        e.end.bulge = reversed ? v[from].bulge : v[to].bulge;
        if (std::fabs(e.start.bulge) > Eps) {
            BulgeToArc(e);
            LogMessage(LOG_IMPORT | 6, "PP-PolyArc: Seg %d, Line X1:%f,Y1:%f X2:%f,Y2:%f, CX: %f, CY: %f",
                       segmentCounter, e.start.x, e.start.y, e.end.x, e.end.y, e.centre.x, e.centre.y);
        } else {
            LogMessage(LOG_IMPORT | 6, "PP-PolyLine: Seg %d, Line X1:%f,Y1:%f X2:%f,Y2:%f", segmentCounter,
                       e.start.x, e.start.y, e.end.x, e.end.y);
        }
        return e;
    };
    // Counted after the closing vertex may have been added. It is at least 2 here, so the loops
    // that count down from m - 1 stop at 0 without wrapping round.
    const size_t m = v.size();
    bool atBegin = false, reverse = false;
    int s = -1;
    // Only open polylines outside the SmartWOP modes are joined to other contours; all others keep
    // a segment of their own.
    if (!polyline.closed && !swMode && FindAttachSegment(layer, atBegin, reverse, s, v.front(), v.back())) {
        LogMessage(LOG_IMPORT | 6, "PP: PolyLine can be attached at Segment %d", s);
        if (reverse)
            LogMessage(LOG_IMPORT | 6, "PP: PolyLine must be reversed");
        if (atBegin)
            LogMessage(LOG_IMPORT | 6, "PP: PolyLine must added to begin");
        auto& els = layers[layer].segments[s].elements;
        const PPVertex first = els.front().start, last = els.back().end;
        // The loops differ in direction so that the piece touching the contour goes in first and
        // the others follow outward. When the start meets the contour's beginning, for example,
        // the piece from v[1] to v[0] is pushed to the front first, then the one from v[2] to
        // v[1].
        if (!atBegin && !reverse) {
            for (size_t j = 1; j < m; ++j)
                els.push_back(piece(j - 1, j, false));
        } else if (atBegin && reverse) {
            for (size_t j = 1; j < m; ++j)
                els.push_front(piece(j, j - 1, true));
        } else if (atBegin && !reverse) {
            for (size_t j = m - 1; j >= 1; --j)
                els.push_front(piece(j - 1, j, false));
        } else {
            for (size_t j = m - 1; j >= 1; --j)
                els.push_back(piece(j, j - 1, true));
        }
        ReindexSegment(layer, s, first, last);
    } else {
        PPSegment& seg = layers[layer].segments.emplace_back();
        seg.layer = layer;
        seg.closed = polyline.closed;
        for (size_t j = 1; j < m; ++j)
            seg.elements.push_back(piece(j - 1, j, false));
        ++segmentCounter;
        // Only now are all elements in place, so the index reads the true ends.
        IndexSegment(layer, static_cast<int>(layers[layer].segments.size()) - 1);
        LogMessage(LOG_IMPORT | 6, "PP: PolyLine: new Segment: %d created.", segmentCounter);
    }
    polyline.Stopp();
}

// --- scale and extents -------------------------------------------------------------

// The drill points are scaled with the contours: holes left at their
// unscaled places would be drilled beside the scaled drawing.
void PostProcessor::ApplyScale()
{
    // Multiplies the stored geometry itself, so a second call scales it again. Angles, sweeps and
    // bulges do not depend on size and stay; the layers' own extents stay unscaled too.
    for (auto& l : layers) {
        for (auto& s : l.segments)
            for (auto& e : s.elements) {
                e.radius *= scale;
                e.centre *= scale;
                for (PPVertex* p : {&e.start, &e.end}) {
                    p->x *= scale;
                    p->y *= scale;
                    p->z *= scale;
                }
            }
        for (auto& d : l.drillPoints) {
            d.x *= scale;
            d.y *= scale;
            d.z *= scale;
        }
    }
    // The offset was taken from unscaled extents, so it must follow the geometry.
    originOffset *= scale;
    // Every free end has moved, so the indexes are dropped and JoinIndex builds them again when
    // needed.
    join.assign(layers.size(), LayerJoin());
}

// Joins the boxes of the enabled layers and derives from them the origin offset and the scaled
// values. The scaled values are calculated from the unscaled ones each time, so repeated calls do
// not add up.
void PostProcessor::ComputeExtents()
{
    hasDepth = hasDrillPoints = false;
    extents.Reset();
    for (const auto& l : layers) {
        // A disabled layer counts neither for the box nor for the drill points.
        if (!l.settings.enabled)
            continue;
        for (int a = 0; a < 3; ++a) {
            extents.min[a] = std::min(extents.min[a], l.extents.min[a]);
            extents.max[a] = std::max(extents.max[a], l.extents.max[a]);
        }
        if (!l.drillPoints.empty())
            hasDrillPoints = true;
    }
    for (int a = 0; a < 3; ++a)
        extents.size[a] = extents.max[a] - extents.min[a];
    // Without any point the size is negative, so an empty drawing has no depth.
    hasDepth = extents.size.z > 0;
    // An empty drawing has no box to move: its offset stays zero.
    const bool empty = !(extents.min.x <= extents.max.x);
    // Selection 0 keeps the origin of the drawing, 1 puts the lower corner at zero and 2 the
    // middle. For x from 10 to 30 the offsets are 0, -10 and -20. Other values leave the present
    // offset as it is.
    switch (offsetSelection) {
    case 0:
        originOffset = Point3();
        break;
    case 1:
        originOffset = empty ? Point3() : Point3(-extents.min.x, -extents.min.y, -extents.min.z);
        break;
    case 2:
        originOffset = empty ? Point3()
                             : Point3(-(extents.max.x + extents.min.x) / 2, -(extents.max.y + extents.min.y) / 2,
                                      -(extents.max.z + extents.min.z) / 2);
        break;
    default:
        break;
    }
    extents.scaledSize = extents.size * scale;
    extents.scaledMin = extents.min * scale;
    extents.scaledMax = extents.max * scale;
}

// --- segment optimisation ------------------------------------------------------------

bool PostProcessor::FindOpenSegment(int layerIndex, int& index, PPVertex& start, PPVertex& end) const
{
    // `index` is both the place to start, itself included, and the result. When nothing is found,
    // it and the two points stay unchanged.
    const auto& segs = layers[layerIndex].segments;
    for (int i = std::max(index, 0); i < static_cast<int>(segs.size()); ++i) {
        const PPSegment& s = segs[i];
        if (s.enabled && !s.elements.empty() && !s.closed) {
            index = i;
            start = s.elements.front().start;
            end = s.elements.back().end;
            return true;
        }
    }
    return false;
}

void PostProcessor::ReverseSegment(int layerIndex, int segmentIndex, PPVertex& start, PPVertex& end)
{
    auto& els = layers[layerIndex].segments[segmentIndex].elements;
    // The order of the elements and the direction of each one must both be turned; only together
    // do they leave a contour whose pieces still connect.
    std::reverse(els.begin(), els.end());
    for (auto& e : els) {
        std::swap(e.start, e.end);
        if (e.kind == PPArc || e.kind == PPPolyArc) {
            std::swap(e.startAngle, e.endAngle);
            e.clockwise = !e.clockwise;
        }
    }
    if (!els.empty()) {
        start = els.front().start;
        end = els.back().end;
    }
    // The numbers of first and last end have changed places, so the layer's index is marked for
    // building anew.
    if (layerIndex < static_cast<int>(join.size()))
        join[layerIndex].built = false;
}

// One pass that joins open segments of a layer whose ends meet. A segment that was absorbed is
// disabled but stays in the container, so the numbers of the others remain valid. The result tells
// whether anything was joined; the caller repeats the pass until it is false.
bool PostProcessor::OptimizeSegment(int layerIndex)
{
    LogMessage(LOG_IMPORT | 6, "PP: Optimize Segments started.");
    bool joined = false;
    auto& segs = layers[layerIndex].segments;
    const int n = static_cast<int>(segs.size());
    auto open = [&](int k) { return segs[k].enabled && !segs[k].elements.empty() && !segs[k].closed; };
    // The free ends of the open segments, so that each segment finds its
    // partners without a scan of all others; a partner is the first open
    // segment after j that meets A, as a scan in order finds it.
    EndIndex ends(tolerance);
    auto add = [&](int k) { ends.Add(k, segs[k].elements.front().start, segs[k].elements.back().end); };
    // Looks the segment up by its present ends, so it has to be called before its elements change.
    auto remove = [&](int k) { ends.Remove(k, segs[k].elements.front().start, segs[k].elements.back().end); };
    for (int k = 0; k < n; ++k)
        if (open(k))
            add(k);
    std::vector<int> cand;
    int i = 0;
    // n is signed, so a layer without segments gives -1 here and the loop does not run.
    while (i < n - 1) {
        PPVertex startA, endA;
        if (!FindOpenSegment(layerIndex, i, startA, endA))
            return joined;
        LogMessage(LOG_IMPORT | 6, "PP: Try to optimize Segment: %d on Layer: %d", i, layerIndex);
        int j = i + 1;
        for (;;) {
            ends.Candidates(startA, endA, segs, cand);
            int b = -1, how = 0;
            for (int k : cand) {
                // Only segments behind the last one joined are looked at. If segment 5 was just
                // added and segment 3 now fits the new end, 3 waits for the next pass.
                if (k < j || !open(k))
                    continue;
                const PPVertex& startB = segs[k].elements.front().start;
                const PPVertex& endB = segs[k].elements.back().end;
                // 1 and 3 put B in front of A, 2 and 4 behind it; 3 and 4 need B reversed first,
                // because like ends meet.
                how = PointsEqual(startA, endB) ? 1 : PointsEqual(endA, startB) ? 2 : PointsEqual(startA, startB) ? 3
                                                  : PointsEqual(endA, endB)     ? 4
                                                                                : 0;
                if (how) {
                    b = k;
                    break;
                }
            }
            if (b < 0)
                break;
            joined = true;
            // Both leave the index while their old ends are still known; A returns below with its
            // new ends, B does not.
            remove(b);
            remove(i);
            PPVertex startB, endB;
            if (how >= 3)
                ReverseSegment(layerIndex, b, startB, endB);
            // Read from the elements again, since the references used in the search no longer
            // apply and B may have been reversed.
            startB = segs[b].elements.front().start;
            endB = segs[b].elements.back().end;
            auto& A = segs[i].elements;
            const auto& B = segs[b].elements;
            if (how == 1 || how == 3) {
                A.insert(A.begin(), B.begin(), B.end());
                // The search goes on from the new end, so one segment can collect a whole chain in
                // this loop.
                startA = startB;
                LogMessage(LOG_IMPORT | 6, "Optimze: Segment %d added to begin", b);
            } else {
                A.insert(A.end(), B.begin(), B.end());
                endA = endB;
                LogMessage(LOG_IMPORT | 6, "Optimze: Segment %d added at end", b);
            }
            // Without this B would exist twice, once by itself and once as part of A; `open` now
            // passes over it.
            segs[b].enabled = false;
            add(i);
            j = b + 1;
        }
        ++i;
    }
    LogMessage(LOG_IMPORT | 6, "PP: Optimize Segments finished.");
    if (layerIndex < static_cast<int>(join.size()))
        join[layerIndex].built = false;
    return joined;
}

void PostProcessor::OptimizeSegments()
{
    // A polyline that is still open must become a segment first, or it would take no part in the
    // joining.
    PPclose();
    for (int l = 0; l < static_cast<int>(layers.size()); ++l) {
        // The repetition ends by itself, because each successful pass disables at least one
        // segment.
        if (!layers[l].segments.empty())
            while (OptimizeSegment(l)) {
            }
        // Layers without any content are switched off before ComputeExtents, which looks at
        // enabled layers only.
        if (layers[l].segments.empty() && layers[l].drillPoints.empty())
            layers[l].settings.enabled = false;
    }
    // Segments were joined and disabled, so all indexes start afresh.
    join.assign(layers.size(), LayerJoin());
    ComputeExtents();
}
