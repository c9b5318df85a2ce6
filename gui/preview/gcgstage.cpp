/*
 * Turns the moves of a program into preview segments: lines and arcs pass through the active
 * transformation, and the drum wrap when it is on, into the drawing frame and on to the sink,
 * while time, limits and line positions are gathered on the way. StartProgram resets that state
 * and opens the first list, a tool change opens another, and EndProgram closes the last and
 * derives the path box. Moves are chained through machinePos and workPos, each starting where the
 * last kept one ended. During a run SetToolPosition follows the recorded trace and moves the live
 * tool.
 */
#include "gui/preview/gcgstage.h"

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "config/logging.h"
#include "config/messages.h"
#include "gui/preview/gcgmaterial.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine/tooltable.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "interp/simulation.h"
#include "motion/trajectorylimits.h"
#include "config/transformation.h"

namespace {

constexpr int kNameX = 1, kNameA = 4, kNameB = 5, kNameU = 7, kNameV = 8;
constexpr double kLargestFloat = 3.4028234663852886e38;

// The highest MaxVelocity of all axes (the C axis left out on a knife cutter).
double HighestVelocity()
{
    const MachineParams& mp = GetMachineParams();
    const bool knife = GetGeneralParams().MachineType == 3;
    double v = 0;
    for (int i = 0; i < NumAxes; ++i)
        if (!(knife && i == 5))
            v = std::max(v, mp.Axis[i].MaxVelocity);
    return v;
}

// The comparison is exact and ignores the axes after Z, so a turn of a rotary axis alone counts as
// no move unless the drum wrap has already changed it into X, Y or Z.
bool SameXyz(const AxisVector& a, const AxisVector& b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

// "Logged once per place": each caller keeps its own flag.
void LogOnce(bool& done, const char* text)
{
    if (!done) {
        done = true;
        wxLogMessage("%s", text);
    }
}

} // namespace

int ShapeOfToolType(int type) { return type >= 0 && type < ShapeCount ? type : DefaultShape; }

Point3 ToolModelScale(double dia, double len)
{
    Point3 s;
    // The factors are relative to a model of diameter 6 and length 65: diameter 12 and length 130
    // give 2 on all three axes. A zero length takes the diameter's factor, so the model keeps its
    // proportions.
    s.x = s.y = dia != 0 ? dia / 6.0 : 1.0;
    s.z = len != 0 ? len / 65.0 : s.y;
    return s;
}

// --- DrumWrap -------------------------------------------------------------------

void DrumWrap::Reset(const AxisVector& p)
{
    // The wrap comes on only for drum axis 0 or 1 with the matching rotary name enabled. Otherwise
    // axis, origin and matrix keep old values, so callers must test `on` before they call Apply.
    on = false;
    const int drumAxis = GetMachineParams().DrumAxis;
    const AxisConfig& ac = GetAxisConfig();
    if (drumAxis == 0 && ac.IsNameEnabled(kNameA)) {
        on = true;
        axis = 3;
        // X stays 0 in the origin because a turn about X does not change it; the Y and Z of p
        // place the axis the points are turned about.
        origin = AxisVector();
        origin[1] = p[1];
        origin[2] = p[2];
        origin[3] = p[3];
        matrix.SetAxis(0);
        angle = p[3];
        matrix.SetAngle(angle);
    } else if (drumAxis == 1 && ac.IsNameEnabled(kNameB)) {
        on = true;
        axis = 4;
        origin = AxisVector();
        origin[0] = p[0];
        origin[2] = p[2];
        origin[4] = p[4];
        matrix.SetAxis(1);
        angle = p[4];
        matrix.SetAngle(angle);
    }
}

AxisVector DrumWrap::Apply(const AxisVector& q)
{
    // The matrix takes the absolute axis value, not the turn since Reset, and is set again only
    // when that value changes, so successive points at one angle share it.
    if (q[axis] != angle) {
        angle = q[axis];
        matrix.SetAngle(angle);
    }
    Point3 d(q[0] - origin[0], q[1] - origin[1], q[2] - origin[2]);
    Point3 r = matrix.Apply(d);
    // Starting from a copy of q lets the rotary and further axes pass through unchanged; AddLine
    // and the arc code rely on getting a full axis vector back.
    AxisVector out = q;
    out[0] = origin[0] + r.x;
    out[1] = origin[1] + r.y;
    out[2] = origin[2] + r.z;
    return out;
}

// --- GcgBounds ------------------------------------------------------------------

void GcgBounds::Reset()
{
    max = AxisVector();
    min = AxisVector();
    first = true;
}

void GcgBounds::Include(const AxisVector& p)
{
    // The first point sets both ends. Growing from the zeros of Reset instead would stretch a
    // program that runs from X 100 to X 120 back to 0.
    if (first) {
        min = max = p;
        first = false;
        return;
    }
    for (int i = 0; i < NumAxes; ++i) {
        if (p[i] > max[i])
            max[i] = p[i];
        if (p[i] < min[i])
            min[i] = p[i];
    }
}

// --- GcgStage -------------------------------------------------------------------

GcgStage::GcgStage(PreviewSettings& s, PathSink& k) : settings(s), tracing(k), sink(tracing)
{
    // The limits start inside out, so the first point sets both ends. If nothing is cut, min stays
    // above max, and GetLimits hands that pair out as it is.
    limitsMin = Point3(kLargestFloat, kLargestFloat, kLargestFloat);
    limitsMax = Point3(-kLargestFloat, -kLargestFloat, -kLargestFloat);
}

AxisVector GcgStage::ActualPosition() const
{
    AxisVector p;
    // The atomic pointer is read once, so the test and the call use the same object. The back end
    // comes first, then the machine state; with neither the position is all zero.
    if (BackEnd* be = currentBackEnd.load())
        be->GetActualPosition(p);
    else if (machineState) {
        StateLock lock(*machineState);
        p = machineState->GetMachinePosition();
    }
    return p;
}

AxisVector GcgStage::ToMachine(const AxisVector& w) const
{
    if (!machineState)
        return w;
    // The lock is held through the conversion and not just while the pointer is fetched, because
    // the transformation belongs to the state.
    StateLock lock(*machineState);
    if (const Transformation* t = machineState->GetActiveTransformation())
        return t->ToMachine(w);
    return w;
}

AxisVector GcgStage::ToWork(const AxisVector& m) const
{
    if (!machineState)
        return m;
    StateLock lock(*machineState);
    if (const Transformation* t = machineState->GetActiveTransformation())
        return t->ToWorkpiece(m);
    return m;
}

void GcgStage::ReportListError(const char* logText, bool toUser)
{
    wxLogMessage("%s", logText);
    if (toUser)
        Print(_("Grafic: Error creating object"));
}

void GcgStage::StartProgram(const wxString& name)
{
    (void)name;
    // Tool changes in the program move currentToolIndex, so EndProgram needs this copy to show the
    // tool from before the preview again.
    toolIndexAtStart = currentToolIndex;
    const AxisVector actual = ActualPosition();
    drum.Reset(actual);
    totalTime = 0;
    feed = GetGeneralParams().DefaultFeed;
    tracing.trace.SetEnabled(settings.showToolPath);
    sink.ClearLists();
    programShown = false;
    spindleSpeed = machineState ? machineState->GetVar(48) : 0;
    trail.Clear(settings.toolPathMaxLines, Point3(actual));
    limitMark = false;
    limitsMin = Point3(kLargestFloat, kLargestFloat, kLargestFloat);
    limitsMax = Point3(-kLargestFloat, -kLargestFloat, -kLargestFloat);
    segments = 0;
    lastDx = lastDy = 0;

    // An empty tool list gives a default entry. The conditional makes a temporary copy in both
    // cases, and the reference keeps it alive to the end of the function.
    const ToolEntry& t = tools.empty() ? ToolEntry() : tools[static_cast<size_t>(currentToolIndex)];
    static bool logged = false;
    if (!sink.OpenList(t.number, t.material, t.valid) && !logged) {
        logged = true;
        ReportListError("Grafic: Error generating Mainobject", true);
    }
    // From here to EndProgram a changed tool makes SetCurrentTool open a new list; outside that
    // span it just notes the index.
    listCompiling = true;
    programStarted = true;

    // These positions must name the same point in their own frames: AddLine starts from
    // machinePos, AddArc from workPos and the programmed path from programmedPos.
    machinePos = actual;
    workPos = ToWork(actual);
    programmedPos = workPos;
    currentLine = 0;
    linePositions.Clear();
    // one entry a program line: reserved once, not grown by doubling
    linePositions.Reserve(static_cast<size_t>(std::max(lineCount, 0)) + 2);
    // Entry 0 holds the start position, so that the index of an entry equals its line number;
    // RecordLinePosition leaves it alone by ignoring lines below 1.
    linePositions.Push(LinePosition(Point3(actual)), true);
    bounds.Reset();
}

void GcgStage::EndProgram()
{
    sink.CloseList();
    currentToolIndex = toolIndexAtStart;
    // The bounds hold machine positions before any drum turn, taken at the ends of feed lines.
    // Without such a line they are still zero and the box is a point at 0.
    PathBox b;
    float best = -1;
    for (int k = 0; k < 3; ++k) {
        b.min[k] = static_cast<float>(bounds.min[k]);
        b.max[k] = static_cast<float>(bounds.max[k]);
        b.size[k] = b.max[k] - b.min[k];
        b.centre[k] = (b.min[k] + b.max[k]) / 2.0f;
        if (std::fabs(b.size[k]) > best) {
            best = std::fabs(b.size[k]);
            b.largest = k;
        }
    }
    b.diagonal = std::sqrt(b.size[0] * b.size[0] + b.size[1] * b.size[1] + b.size[2] * b.size[2]);
    pathBox = b;
    fitProgram = true;
    programShown = true;
    listCompiling = false;
    OnProgramEnded();
}

void GcgStage::SetLine(int l)
{
    // This has to come before the moves of the line, because IsLineCutOff and RecordLinePosition
    // work from currentLine.
    FrontEnd::SetLine(l);
    currentLine = l;
    tracing.SetLine(l);
    // the stage executes at once: its state is at the line (a break of the
    // preview names this line, not one of an earlier run)
    if (machineState)
        machineState->SetCurrentLine(l);
}

void GcgStage::ToDrawing(const AxisVector& m, float* out) const
{
    // Z becomes the drawing's height and Y is mirrored: (1, 2, 3) turns into (1, 3, -2).
    out[0] = static_cast<float>(m[0]);
    out[1] = static_cast<float>(m[2]);
    out[2] = static_cast<float>(-m[1]);
}

void GcgStage::GrowLimits(const AxisVector& p)
{
    limitsMin.x = std::min(limitsMin.x, p[0]);
    limitsMin.y = std::min(limitsMin.y, p[1]);
    limitsMin.z = std::min(limitsMin.z, p[2]);
    limitsMax.x = std::max(limitsMax.x, p[0]);
    limitsMax.y = std::max(limitsMax.y, p[1]);
    limitsMax.z = std::max(limitsMax.z, p[2]);
}

void GcgStage::SegmentNormal(double dx, double dy, double dz, float* n)
{
    // The normal is as long as the segment, not 1: dx 3, dy 4, dz 5 give h = 5, k = 1 and (3, 5,
    // 4). A level segment has k = 0 and points straight up. A vertical one has no horizontal
    // direction of its own and borrows that of the last segment that had one.
    const double h = std::sqrt(dx * dx + dy * dy);
    if (h == 0) {
        n[0] = static_cast<float>(lastDx);
        n[1] = 0;
        n[2] = static_cast<float>(lastDy);
        return;
    }
    const double k = dz / h;
    n[0] = static_cast<float>(dx * k);
    n[1] = static_cast<float>(h);
    n[2] = static_cast<float>(dy * k);
    lastDx = dx;
    lastDy = dy;
}

bool GcgStage::MarksExecuted(int kind) const
{
    const int mt = GetGeneralParams().MachineType;
    const bool beam = mt == 1 || mt == 2;
    // Other machine types count each segment as executed. For these four a rapid never counts, and
    // a feed move needs one of the two spindle bits; types 1 and 2 also need a spindle speed above
    // 0.
    if (!(beam || mt == 5 || mt == 6))
        return true;
    if (kind == KindRapid || !machineState)
        return false;
    const bool on = machineState->TestModeBit(MODE_SPINDLE_CW) || machineState->TestModeBit(MODE_SPINDLE_CCW);
    return on && (!beam || spindleSpeed > 0);
}

double GcgStage::FeedOrDefault(double v) const
{
    // A cutting move after a rapid (feed -1) or with F0 takes the default
    // feed; without one it adds no time.
    if (v > 0)
        return v;
    const double d = GetGeneralParams().DefaultFeed;
    return d > 0 ? d : 0;
}

double GcgStage::SegmentTime(const AxisVector& s, const AxisVector& e, int kind) const
{
    if (kind == KindProgrammed)
        return 0;
    AxisVector d = e - s;
    // A rapid has no feed of its own, so it starts from three times the highest axis velocity and
    // LimitVelocityByAxes fits that to the direction of the move. The result is tested again
    // before the division, in a form that also stops a NaN.
    double v = kind == KindRapid ? HighestVelocity() * 3.0 : FeedOrDefault(feed);
    if (v <= 0)
        return 0;
    LimitVelocityByAxes(d, v);
    if (!(v > 0))
        return 0;
    return d.Length() / v;
}

void GcgStage::AddLine(const AxisVector& target, double f, bool rapid, Condition*, bool)
{
    AxisVector t = target;
    // While the marked tool is in use, Z is taken from entry 3; SetToolPosition does the same for
    // the live position, so both stay in one place.
    if (zFromA)
        t[2] = target[3];
    if (machineState)
        machineState->SetPosition(t);
    feed = f;
    int kind = KindCut;
    if (rapid) {
        kind = KindRapid;
    } else {
        const int mt = GetGeneralParams().MachineType;
        kind = mt == 1 || mt == 2 ? KindEngraver : (mt == 4 ? KindFoam : KindCut);
    }
    const AxisVector m = ToMachine(t);
    // A short move returns before machinePos is stored, so short moves add up instead of getting
    // lost. With optDist 0.1 and steps of 0.04 the third step lies 0.12 from the last kept point
    // and is drawn as one line.
    if (settings.optFlag && (m - machinePos).Length() <= settings.optDist)
        return;
    AxisVector s = machinePos;
    const AxisVector old = machinePos;
    workPos = t;
    machinePos = m;
    AxisVector e = m;
    if (drum.on) {
        const double startAngle = s[drum.axis];
        s = drum.Apply(s);
        // One piece for each full 5 degrees: a turn of 92 degrees makes 18 pieces of about 5.1. A
        // turn below 5 degrees makes none and is drawn as a single line.
        const int pieces = static_cast<int>(std::fabs(m[drum.axis] - startAngle) / 5.0);
        if (pieces >= 1) {
            AxisVector u = old;
            AxisVector step = (m - old) * (1.0 / pieces);
            // The steps run over the unturned axis values and each point is wrapped by itself,
            // which bends the path around the drum. Dividing the line between the wrapped ends
            // would cut straight through it.
            for (int i = 0; i < pieces; ++i) {
                u += step;
                AxisVector w = drum.Apply(u);
                AddLineInternal(s, w, kind);
                s = w;
            }
        }
        // After the pieces s already lies at this point but for rounding, so the call below closes
        // just that remainder or is dropped as no move.
        e = drum.Apply(m);
    }
    RecordLinePosition(s);
    AddLineInternal(s, e, kind);
    if (kind != KindRapid)
        bounds.Include(machinePos);
}

void GcgStage::AddLineInternal(const AxisVector& s, const AxisVector& e, int kind)
{
    static bool logged = false;
    try {
        if (!sink.HasValidList() || SameXyz(s, e))
            return;
        totalTime += SegmentTime(s, e, kind);
        if (kind == KindCut || kind == KindEngraver) {
            GrowLimits(s);
            GrowLimits(e);
        }
        // Time and limits are added before this test, so they cover the whole program even when
        // part of it is not drawn.
        if (IsLineCutOff())
            return;
        float a[3], b[3];
        ToDrawing(s, a);
        ToDrawing(e, b);
        ++segments;
        // A foam move is drawn as two lines, one at height 0 from X and Y and one at height
        // FoamWireLen from the U and V axes, but counts as one segment.
        if (kind == KindFoam) {
            AxisVector s2 = s, e2 = e;
            s2[3] = -s2[3];
            e2[3] = -e2[3];
            const float h = static_cast<float>(GetGeneralParams().FoamWireLen);
            float a1[3] = {a[0], 0, a[2]}, b1[3] = {b[0], 0, b[2]};
            sink.Line(kind, limitMark, a1, b1, nullptr);
            float a2[3] = {static_cast<float>(s2[uAxis]), h, static_cast<float>(s2[vAxis])};
            float b2[3] = {static_cast<float>(e2[uAxis]), h, static_cast<float>(e2[vAxis])};
            sink.Line(kind, limitMark, a2, b2, nullptr);
            return;
        }
        // The flag must be set before the sink is called, because the constructor places `tracing`
        // in front of it and it sees the segment first.
        tracing.executed = MarksExecuted(kind);
        float n[3];
        const float* normal = nullptr;
        if (kind == KindCut && !limitMark) {
            // differences in the mirrored frame (Y := -Y)
            SegmentNormal(e[0] - s[0], -(e[1] - s[1]), e[2] - s[2], n);
            normal = n;
        }
        sink.Line(kind, limitMark, a, b, normal);
    } catch (...) {
        // An exception costs this segment and the program goes on. The log gets one entry for the
        // life of the process, while the user is told at each failure.
        LogOnce(logged, "Grafic: Error in Addline.");
        Print(_("Grafic: out of memory"));
    }
}

void GcgStage::AddArc(const AxisVector& target, const Point3& centre, double f, int plane, bool clockwise)
{
    feed = f;
    const int mt = GetGeneralParams().MachineType;
    const int kind = mt == 1 || mt == 2 ? KindEngraver : KindCut;
    // True means that the arc was too short and was dropped, so the positions stay and the next
    // move starts from the old point. A cut-off or failed arc returns false and moves them on like
    // a drawn one.
    if (AddArcInternal(workPos, centre, target, plane, clockwise, kind))
        return;
    workPos = target;
    RecordLinePosition(target);
    machinePos = ToMachine(target);
}

bool GcgStage::AddArcInternal(const AxisVector& from, const Point3& centre, const AxisVector& target, int plane,
                              bool clockwise, int kind)
{
    static bool logged = false;
    try {
        // The plane number is the axis the arc turns about: plane 2 gives u = X, v = Y, n = Z, and
        // plane 1 gives u = Z, v = X, n = Y.
        const int u = (plane + 1) % 3, v = (plane + 2) % 3, n = plane;
        if (machineState)
            machineState->SetPosition(target);
        double a0 = 0, a1 = 0, r = 0;
        CartesianToPolar(from[u] - centre[u], from[v] - centre[v], &a0, &r);
        // This call overwrites r, so the distance of the target from the centre is the radius of
        // the whole arc.
        CartesianToPolar(target[u] - centre[u], target[v] - centre[v], &a1, &r);
        const double h = target[n] - from[n];
        // One angle is moved by a full turn so that the sweep runs the right way. Clockwise from
        // 90 to 180 makes a1 = -180 and a sweep of 270; counterclockwise from 350 to 10 makes a0 =
        // -10 and a sweep of 20. Equal angles give a full circle in both directions.
        if (clockwise) {
            if (a1 >= a0)
                a1 -= 360;
        } else if (a0 >= a1) {
            a0 -= 360;
        }
        const double sweep = std::fabs(a1 - a0);
        // The length of a helix: 90 degrees at radius 10 are 15.7 along the circle, and with a
        // rise of 5 the path is about 16.5 long.
        const double len = std::sqrt(std::pow(sweep * r * DegToRad, 2) + h * h);
        if (settings.optFlag && len <= settings.optDist)
            return true;
        if (kind != KindRapid && kind != KindProgrammed) {
            const double fv = FeedOrDefault(feed);
            if (fv > 0)
                totalTime += len / fv;
        }
        if (IsLineCutOff() || !sink.HasValidList())
            return false;
        // A sweep of 90 degrees becomes 18 steps for radii from 0.1 to 100, 90 steps above that
        // and 36 below it.
        int steps;
        if (r < 0.1)
            steps = static_cast<int>(2 * sweep / 5.0);
        else if (r <= 100.0)
            steps = static_cast<int>(sweep / 5.0);
        else
            steps = static_cast<int>(sweep);
        // An arc too short for one whole step is drawn as its chord.
        if (steps < 1)
            steps = 1;
        const double da = (a1 - a0) / steps, dh = h / steps;
        const bool lit = kind == KindCut || kind == KindFoam;
        tracing.executed = MarksExecuted(kind);
        sink.BeginStrip(kind, limitMark);
        auto toScreen = [&](const AxisVector& w) {
            AxisVector m = ToMachine(w);
            return drum.on ? drum.Apply(m) : m;
        };
        const AxisVector start = toScreen(from);
        float q[3], nv[3];
        ToDrawing(start, q);
        sink.StripVertex(q, nullptr);
        const bool limits = kind == KindCut || kind == KindEngraver;
        const bool normals = lit && !limitMark;
        // the radius vector turns by the fixed step: two trig calls an arc
        const double cs = std::cos(da * DegToRad), sn = std::sin(da * DegToRad);
        double ru = r * std::cos(a0 * DegToRad), rv = r * std::sin(a0 * DegToRad);
        // Without a surface map the transformation is affine and the arc moves
        // only X, Y and Z: the other axes of every vertex are those of its
        // start, and X, Y and Z go through the matrix alone.
        const Transformation* tr = machineState ? machineState->GetActiveTransformation() : nullptr;
        const bool affine = !(tr && tr->IsMappingActive());
        if (affine && !drum.on) {
            // X, Y and Z alone, in plain doubles
            double prev[3] = {start[0], start[1], start[2]};
            const Matrix3* f = tr ? &tr->GetForward() : nullptr;
            const double o[3] = {tr ? tr->GetAppliedOffset()[0] : 0, tr ? tr->GetAppliedOffset()[1] : 0,
                                 tr ? tr->GetAppliedOffset()[2] : 0};
            // The loop works on copies of the limits, which are written back after the last
            // vertex; an exception from the sink therefore leaves the members as they were before
            // the arc.
            double lox = limitsMin.x, loy = limitsMin.y, loz = limitsMin.z;
            double hix = limitsMax.x, hiy = limitsMax.y, hiz = limitsMax.z;
            auto grow = [&](const double* m) {
                lox = std::min(lox, m[0]), loy = std::min(loy, m[1]), loz = std::min(loz, m[2]);
                hix = std::max(hix, m[0]), hiy = std::max(hiy, m[1]), hiz = std::max(hiz, m[2]);
            };
            if (limits)
                grow(prev);
            const double f00 = f ? f->row[0].x : 1, f01 = f ? f->row[0].y : 0, f02 = f ? f->row[0].z : 0;
            const double f10 = f ? f->row[1].x : 0, f11 = f ? f->row[1].y : 1, f12 = f ? f->row[1].z : 0;
            const double f20 = f ? f->row[2].x : 0, f21 = f ? f->row[2].y : 0, f22 = f ? f->row[2].z : 1;
            const double cu = centre[u], cv = centre[v];
            double wn = from[n];
            // the vertices before the last go to the sink in blocks; no call
            // inside the loop that works them out
            constexpr int kBlock = 64;
            float xyz[kBlock * 3], nxyz[kBlock * 3];
            int filled = 0;
            auto flush = [&] {
                sink.StripVertices(xyz, normals ? nxyz : nullptr, filled);
                filled = 0;
            };
            double dx0 = lastDx, dy0 = lastDy;
            // The loop stops one short of `steps`. Repeated turning gathers rounding errors, and
            // the start may lie at another radius than the target, so a computed last point could
            // miss it; the exact target follows after the loop.
            for (int i = 0; i + 1 < steps; ++i) {
                // t holds the new ru back until rv has been worked out from the old one.
                const double t = ru * cs - rv * sn;
                rv = ru * sn + rv * cs;
                ru = t;
                wn += dh;
                const double wu = cu + ru, wv = cv + rv;
                // X, Y and Z of the point (u, v, n follow the plane)
                const double x = plane == 0 ? wn : (plane == 1 ? wv : wu);
                const double y = plane == 0 ? wu : (plane == 1 ? wn : wv);
                const double z = plane == 0 ? wv : (plane == 1 ? wu : wn);
                double m[3];
                if (f) {
                    m[0] = f00 * x + f01 * y + f02 * z + o[0];
                    m[1] = f10 * x + f11 * y + f12 * z + o[1];
                    m[2] = f20 * x + f21 * y + f22 * z + o[2];
                } else {
                    m[0] = x, m[1] = y, m[2] = z;
                }
                if (limits)
                    grow(m);
                if (normals) {
                    float* nv3 = nxyz + 3 * filled;
                    // as SegmentNormal, with lastDx and lastDy in dx0 and dy0
                    const double dx = m[0] - prev[0], dy = m[1] - prev[1], dz = m[2] - prev[2];
                    if (dz == 0 && (std::fabs(dx) > 1e-18 || std::fabs(dy) > 1e-18)) {
                        // a level step: the normal points up, of length 1
                        // instead of the step's, which the store normalises
                        // away (dx * dz is the signed zero of dx * dz / h)
                        nv3[0] = static_cast<float>(dx * dz);
                        nv3[1] = 1;
                        nv3[2] = static_cast<float>(dy * dz);
                        dx0 = dx, dy0 = dy;
                    } else if (const double h = std::sqrt(dx * dx + dy * dy); h == 0) {
                        nv3[0] = static_cast<float>(dx0);
                        nv3[1] = 0;
                        nv3[2] = static_cast<float>(dy0);
                    } else {
                        const double k = dz / h;
                        nv3[0] = static_cast<float>(dx * k);
                        nv3[1] = static_cast<float>(h);
                        nv3[2] = static_cast<float>(dy * k);
                        dx0 = dx, dy0 = dy;
                    }
                }
                // The same swap and mirroring as in ToDrawing, written out for plain doubles; the
                // two must stay alike or the arc would not meet its own end points.
                float* q3 = xyz + 3 * filled;
                q3[0] = static_cast<float>(m[0]);
                q3[1] = static_cast<float>(m[2]);
                q3[2] = static_cast<float>(-m[1]);
                prev[0] = m[0], prev[1] = m[1], prev[2] = m[2];
                if (++filled == kBlock)
                    flush();
            }
            // The rest of the block has to go out before the target's vertex, or the strip would
            // be drawn out of order.
            if (filled)
                flush();
            // The next vertical segment takes its normal from these, whether it comes from a line
            // or an arc.
            lastDx = dx0, lastDy = dy0;
            // the last vertex is the target itself
            const AxisVector e = toScreen(target);
            if (limits) {
                const double m[3] = {e[0], e[1], e[2]};
                grow(m);
            }
            ToDrawing(e, q);
            sink.StripVertex(q, nullptr);
            limitsMin = Point3(lox, loy, loz);
            limitsMax = Point3(hix, hiy, hiz);
        } else {
            // The way for a drum or an active surface map, one vertex at a time. With a drum alone
            // the matrix is applied first and the result is turned, in the same order as in
            // toScreen.
            AxisVector p = from;
            AxisVector prev = start;
            AxisVector fast = affine ? ToMachine(p) : AxisVector();
            auto vertexOf = [&](const AxisVector& w) -> AxisVector {
                // With a mapping active the matrix alone does not describe the conversion, so the
                // point takes the full way through ToMachine.
                if (!affine)
                    return toScreen(w);
                if (tr) {
                    const Matrix3& f = tr->GetForward();
                    const AxisVector& o = tr->GetAppliedOffset();
                    for (int k = 0; k < 3; ++k)
                        fast[k] = f.row[k].x * w[0] + f.row[k].y * w[1] + f.row[k].z * w[2] + o[k];
                } else {
                    fast[0] = w[0], fast[1] = w[1], fast[2] = w[2];
                }
                return drum.on ? drum.Apply(fast) : fast;
            };
            for (int i = 0; i < steps; ++i) {
                const double t = ru * cs - rv * sn;
                rv = ru * sn + rv * cs;
                ru = t;
                p[u] = centre[u] + ru;
                p[v] = centre[v] + rv;
                p[n] += dh;
                const AxisVector m = i + 1 == steps ? toScreen(target) : vertexOf(p);
                if (limits) {
                    if (i == 0) // later starts are the ends before them
                        GrowLimits(prev);
                    GrowLimits(m);
                }
                const float* normal = nullptr;
                if (normals && i + 1 < steps) {
                    SegmentNormal(m[0] - prev[0], m[1] - prev[1], m[2] - prev[2], nv);
                    normal = nv;
                }
                ToDrawing(m, q);
                sink.StripVertex(q, normal);
                prev = m;
            }
        }
        segments += steps;
        sink.EndStrip(kind, limitMark);
    } catch (...) {
        LogOnce(logged, "Grafic: Error in AddArc()");
        Print(_("Grafic: out of memory"));
    }
    return false;
}

void GcgStage::AddProgrammedLine(const AxisVector& target)
{
    // The programmed path is chained by its own position, and short moves add up here as they do
    // in AddLine. Its kind adds neither time nor limits.
    if (settings.optFlag && (target - programmedPos).Length() <= settings.optDist)
        return;
    AddLineInternal(ToMachine(programmedPos), ToMachine(target), KindProgrammed);
    programmedPos = target;
}

void GcgStage::AddProgrammedArc(const AxisVector& target, const Point3& centre, int plane, bool clockwise)
{
    // An arc dropped as too short leaves programmedPos where it is, so the next programmed move
    // still joins on.
    if (!AddArcInternal(programmedPos, centre, target, plane, clockwise, KindProgrammed))
        programmedPos = target;
}

void GcgStage::AddCmd(const NcCommand& cmd)
{
    if (cmd.code == 'G' && cmd.number == 74) {
        DrawHomingMove(static_cast<int>(cmd.value));
    } else if (cmd.code == 'S') {
        spindleSpeed = cmd.value;
        const double maxS = GetGeneralParams().MaxS;
        // The green share runs from 0.1 at speed 0 to 1.0 at MaxS; half of MaxS gives 0.55. A MaxS
        // of 0 would divide by zero and leaves the colour as it was.
        if (maxS > 0)
            sink.SetEngraverGreen(static_cast<float>(cmd.value / maxS) * 0.9f + 0.1f);
    } else if (cmd.code == 'T') {
        SetCurrentTool(static_cast<int>(cmd.value));
    }
    if (machineState)
        ExecuteStateChange(*machineState, cmd);
}

void GcgStage::DrawHomingMove(int mask) { AddLineInternal(machinePos, HomedPosition(machinePos, mask), KindCut); }

bool GcgStage::IsLineCutOff()
{
    const int n = settings.previewMaxLines;
    switch (settings.previewCutMode) {
    case 0:
        return currentLine > n;
    case 1:
        return n / 2 < currentLine && currentLine < lineCount - n / 2;
    case 2:
        if (lineCount < n || n <= 0)
            return false;
        // Spreads about n drawn calls evenly over lineCount. With n = 250 and 1000 lines the sum
        // starts at 500, so the second call is drawn and then each fourth one. The sum moves on at
        // each call, so the function must be asked once a segment.
        interleave += n;
        if (interleave < lineCount)
            return true;
        interleave -= lineCount;
        return false;
    default:
        return false;
    }
}

void GcgStage::RecordLinePosition(const AxisVector& p)
{
    if (currentLine <= 0)
        return;
    linePositions.Record(static_cast<size_t>(currentLine), LinePosition(Point3(p)));
}

void GcgStage::ClearToolPaths()
{
    const AxisVector actual = ActualPosition();
    // The drum and the trail are reset together, because the trail's points are turned about the
    // drum's origin and older ones would not fit a new origin.
    drum.Reset(actual);
    trail.Clear(settings.toolPathMaxLines, Point3(actual));
}

void GcgStage::SetProgramLineCount(int n)
{
    // Call this before the program's moves: the cut-off modes 1 and 2 compare against lineCount,
    // and StartProgram reserves the line positions by it.
    lineCount = n;
    interleave = n / 2;
    tracing.trace.ReserveLines(n);
}

void GcgStage::GetLimits(Point3* min, Point3* max) const
{
    if (min)
        *min = limitsMin;
    if (max)
        *max = limitsMax;
}

void GcgStage::AutoLineResolution(const wxString& file)
{
    if (!settings.autoOpt)
        return;
    wxFile f;
    if (!wxFileName::FileExists(file) || !f.Open(file)) {
        settings.optDist = 0.03;
        return;
    }
    const wxFileOffset size = f.Length(); // 64-bit
    // The larger the file, the longer the moves that may be merged: 30000000 bytes give 0.2.
    // Whether the distance is used at all is still up to optFlag.
    if (size < 0)
        settings.optDist = 0.03;
    else if (size <= 2999999)
        settings.optDist = 0.01;
    else if (size <= 29999999)
        settings.optDist = 0.1;
    else if (size <= 49999999)
        settings.optDist = 0.2;
    else if (size <= 79999999)
        settings.optDist = 0.4;
    else if (size <= 99999999)
        settings.optDist = 0.8;
    else if (size <= 199999999)
        settings.optDist = 1.0;
    else
        settings.optDist = 2.0;
}

void GcgStage::SetMarkedTool(int tool)
{
    // SetToolPosition looks at the mark directly, but zFromA follows only when SetCurrentTool
    // opens the next list.
    markedTool = tool;
    marked = true;
}

// --- tools ----------------------------------------------------------------------

void GcgStage::RefreshToolList()
{
    tools.clear();
    currentToolIndex = listToolIndex = 0;
    // Tool 0 must come first, because FindToolIndex answers 0 for an unknown number and so falls
    // back to this entry.
    AddToolEntry(0);
    const ToolTable& table = GetToolTable();
    ToolRecord r;
    for (bool ok = table.GetFirst(r); ok; ok = table.GetNext(r))
        AddToolEntry(r.number);
    const AxisConfig& ac = GetAxisConfig();
    uAxis = ac.AxisOfName(kNameU);
    vAxis = ac.AxisOfName(kNameV);
    if (uAxis < 0)
        uAxis = 3;
    if (vAxis < 0)
        vAxis = 4;
}

void GcgStage::AddToolEntry(int n)
{
    // Index 0 can mean the first entry or no match, so this test cannot catch a second tool 0; the
    // next one does.
    if (!tools.empty() && FindToolIndex(n) != 0)
        return;
    if (n == 0 && !tools.empty())
        return;
    ToolEntry e;
    ToolRecord r;
    if (GetToolTable().GetTool(r, n, -1)) {
        e.number = r.number;
        e.type = r.type;
        e.dia1 = r.dia1;
        e.dia2 = r.dia2;
        e.len1 = r.len1;
        e.len2 = r.len2;
        e.name = r.name;
        e.material = ToolColourMaterial(r.colour);
        e.scale = ToolModelScale(r.dia1, r.len1);
        e.scale2 = ToolModelScale(r.dia2, r.len2);
    } else {
        // A tool that the table does not have still gets an entry with default sizes, so the list
        // never stays empty after tool 0 is added.
        e.number = n;
        e.type = 1;
        e.dia1 = e.dia2 = 1;
        e.len1 = e.len2 = 15;
        e.name = "unknown Tool";
        e.scale = Point3(1, 1, 1);
        e.scale2 = Point3(0, 0, 0);
        e.material = 1;
    }
    e.valid = true;
    tools.push_back(e);
}

int GcgStage::FindToolIndex(int number) const
{
    for (size_t i = 0; i < tools.size(); ++i)
        if (tools[i].number == number)
            return static_cast<int>(i);
    return 0;
}

void GcgStage::SetCurrentTool(int t)
{
    const int i = FindToolIndex(t);
    currentToolIndex = i;
    // The list in use already belongs to this tool, so its segments can go on in it.
    if (i == listToolIndex)
        return;
    listToolIndex = i;
    if (!listCompiling || tools.empty())
        return;
    // The comparison uses the tool number and not the index, so a marked tool works even when it
    // is missing from the list and falls back to entry 0.
    zFromA = marked && t == markedTool;
    const ToolEntry& e = tools[static_cast<size_t>(i)];
    static bool logged = false;
    if (!sink.OpenList(e.number, e.material, e.valid))
        LogOnce(logged, "Grafic: Error to generate new List by ToolChange");
}

void GcgStage::SetToolPosition(const AxisVector& pIn, bool notRunning)
{
    static bool logged = false;
    try {
        // A running program, and the report after its end: the moves of the
        // lines it has done, as drawn.  The run's first report starts at the
        // line the run started from; the samples of the position go to the
        // trail only where the preview drew nothing to follow.
        BackEnd* be = currentBackEnd.load();
        bool followed = false;
        if (be && machineState && trail.Capacity() > 0 && (!notRunning || followingRun)) {
            const int cursor = be->GetCursor();
            if (!followingRun && !notRunning) {
                // Without a BeginRun the start line is -1 and the trace is entered at the cursor;
                // that is also the fallback when the start line cannot be found in it.
                const int from = runStartLine >= 0 ? runStartLine : cursor;
                if (!tracing.trace.Seek(from))
                    tracing.trace.Seek(cursor);
            }
            followed = tracing.trace.FollowRun(cursor, trail);
        }
        if (!notRunning)
            runStartLine = -1;
        // Stored after its use above, so the first report after the end of a run still follows the
        // trace to its last line and later ones do not.
        followingRun = !notRunning;
        // A repeated position ends here, but only after the trace was followed, since the cursor
        // can move on while the position stays the same.
        if ((haveReported && pIn == lastReported) || !machineState)
            return;
        haveReported = true;
        lastReported = pIn;
        AxisVector p = pIn;
        const int t = machineState->GetToolNumber();
        if (marked && t == markedTool)
            p[2] = p[3];
        // An empty trail has no points tied to the old drum origin, so the origin can be moved to
        // the present position.
        if (!trail.IsNotEmpty())
            drum.Reset(ActualPosition());
        if (trail.Capacity() == 0)
            trail.SetCapacity(settings.toolPathMaxLines);
        if (notRunning || !followed)
            trail.AddPoint(Point3(drum.on ? drum.Apply(p) : p), notRunning);
        currentToolIndex = FindToolIndex(t);
        // The live position is kept without the drum turn, unlike the point given to the trail.
        livePos = p;
    } catch (...) {
        LogOnce(logged, "Grafic: Error adding NewToolPath");
        Print(_("Grafic: out of memory adding toolpath"));
    }
}

void GcgStage::SetToolOnCursor(int line)
{
    LogMessage(0x12, "G-Code Grafik: SetToolOnCursor entry ");
    if (line > 0 && static_cast<size_t>(line) < linePositions.Size()) {
        // The stored entry is a plain point, so the vector is cleared first and no rotary value of
        // an earlier position stays behind.
        livePos = AxisVector();
        livePos.FromPoint3(linePositions.At(static_cast<size_t>(line)).Position());
    }
    LogMessage(0x12, "G-Code Grafik: SetToolOnCursor exit");
}

void GcgStage::BeginRun(int line)
{
    // A negative line is raised to 0 because -1 stands for no known start. Clearing followingRun
    // makes the next running report look up its place in the trace again.
    runStartLine = std::max(line, 0);
    followingRun = false;
}

void GcgStage::SetToolOffset(const Point3& offset)
{
    // The offset consists of several numbers, so setter and getter share a lock; a reader gets a
    // copy that is all old or all new.
    std::lock_guard<std::mutex> lock(offsetLock);
    toolOffset = offset;
}

Point3 GcgStage::GetToolOffset() const
{
    std::lock_guard<std::mutex> lock(offsetLock);
    return toolOffset;
}
