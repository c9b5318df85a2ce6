/*
 * Builds the milling program for the holes of a horseshoe from a text template, an STL model and a
 * ".din" program that share one base name. The constructor loads the model and the ".din" lines,
 * DetectTemplate reads the template, and RunImport does the work. HandleTemplateLine parses one
 * hole per line and calls its builder, which hands lines and arcs on a named layer to pp. The
 * model offset is shared by these steps and must be final before the first hole is built. pp then
 * writes the result together with the copied ".din" text.
 */
#include "cam/horseshoe.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <wx/convauto.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/textfile.h>

#include "cam/camfile.h"
#include "cam/dxfparser.h"
#include "config/formatting.h"
#include "config/parafile.h"

namespace {

// One row of the settings table. The keys start with "horse_", whose six characters Get and Set
// skip. A table with fewer rows than Count would leave null keys.
struct SettingDef {
    const char* key;
    double value;
};

// In the order in which they are read and written.
constexpr SettingDef Defs[HorseshoeSettings::Count] = {
    {"horse_stud0_dia", 10.0},   {"horse_stud1_dia", 12.0},  {"horse_spike0_dia", 2.5},   {"horse_spike0_Z", 6.0},
    {"horse_spike1_dia", 4.0},   {"horse_spike1_Z", 6.0},    {"horse_nail0_Xi", 2.5},     {"horse_nail0_Yi", 3.6},
    {"horse_nail0_Xo", 5.0},     {"horse_nail0_Yo", 6.2},    {"horse_nail0_Z", 4.9},      {"horse_nail1_Xi", 2.8},
    {"horse_nail1_Yi", 4.0},     {"horse_nail1_Xo", 5.3},    {"horse_nail1_Yo", 6.5},     {"horse_nail1_Z", 5.7},
    {"horse_feedrate", 2000.0},  {"horse_step_Z", 1.0},      {"horse_drill_Z", 2.0},      {"horse_tool_R", 1.0},
    {"horse_step_R", 1.5},       {"horse_start_Z", 1.0},     {"horse_final_Z", -1.0},     {"horse_spindleRPM", 18000.0},
    {"horse_rampAng", 30.0},     {"horse_safe_Z", 20.0},     {"horse_trot06_Xi", 3.2},    {"horse_trot06_Yi", 4.4},
    {"horse_trot06_Xo", 6.3},    {"horse_trot06_Yo", 7.5},   {"horse_trot06_Z", 6.0},     {"horse_trot16_Xi", 3.5},
    {"horse_trot16_Yi", 4.7},    {"horse_trot16_Xo", 6.5},   {"horse_trot16_Yo", 7.7},    {"horse_trot16_Z", 6.0},
    {"horse_trot08_Xi", 2.2},    {"horse_trot08_Yi", 3.4},   {"horse_trot08_Xo", 6.3},    {"horse_trot08_Yo", 7.5},
    {"horse_trot08_Z", 6.0},     {"horse_trot18_Xi", 2.4},   {"horse_trot18_Yi", 3.6},    {"horse_trot18_Xo", 6.5},
    {"horse_trot18_Yo", 7.7},    {"horse_trot18_Z", 6.0},    {"horse_slider0_Xi", 2.2},   {"horse_slider0_Yi", 3.4},
    {"horse_slider0_Xo", 6.3},   {"horse_slider0_Yo", 7.5},  {"horse_slider0_Z", 6.0},    {"horse_slider1_Xi", 2.2},
    {"horse_slider1_Yi", 3.4},   {"horse_slider1_Xo", 6.3},  {"horse_slider1_Yo", 7.5},   {"horse_slider1_Z", 6.0},
};

struct HoleDef {
    const char* marker;
    const char* layer;
};
// The index of a row is the hole kind in HandleTemplateLine's switch, so a row moved here needs
// its case moved too.
constexpr HoleDef Holes[5] = {
    {"*** StudHole ***", "studs"},     {"*** Nailhole ***", "nails"},     {"*** SpikeHole ***", "spikes"},
    {"*** TrotterHole ***", "trotter"}, {"*** SliderHole ***", "slider"},
};

// Turns of a ramp or steps of a spiral beyond which a hole is not built (a
// real hole takes a handful).
constexpr double MaxSteps = 1000;

bool Finite(std::initializer_list<double> values)
{
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return true;
}

wxString TrimRight(const wxString& s)
{
    wxString t = s;
    t.Trim(true);
    return t;
}

} // namespace

// --- settings -------------------------------------------------------------------

HorseshoeSettings::HorseshoeSettings()
{
    for (int i = 0; i < Count; ++i)
        v[i] = Defs[i].value;
}

const char* HorseshoeSettings::Key(int i)
{
    return Defs[i].key;
}

// Takes the key without its prefix: "safe_Z" finds "horse_safe_Z". An unknown key gives 0 without
// any message, so a misspelt name shows up as a zero dimension or feed.
double HorseshoeSettings::Get(const char* key) const
{
    for (int i = 0; i < Count; ++i)
        if (std::strcmp(Defs[i].key + 6, key) == 0)
            return v[i];
    return 0;
}

void HorseshoeSettings::Set(const char* key, double value)
{
    for (int i = 0; i < Count; ++i)
        if (std::strcmp(Defs[i].key + 6, key) == 0)
            v[i] = value;
}

void HorseshoeSettings::Read(ParaFile& file)
{
    // A value that is no finite number ("nan", "inf") is not taken: it
    // would become a feed, speed or height of the program.
    for (int i = 0; i < Count; ++i) {
        double value = v[i];
        if (file.ReadDouble(Defs[i].key, &value) && std::isfinite(value))
            v[i] = value;
    }
}

bool HorseshoeSettings::Write(ParaFile& file) const
{
    for (int i = 0; i < Count; ++i)
        file.WriteDouble(Defs[i].key, v[i]);
    return file.Write();
}

// --- importer -----------------------------------------------------------------------

Horseshoe_Import::Horseshoe_Import(const wxString& fileName, ExtraModelView& v, HorseshoeSettings& s, ParaFile& f)
    : view(v), settings(s), settingsFile(f)
{
    // For "shoe.txt" the model is "shoe.stl", the program to copy "shoe.din" and the result
    // "shoe.nc", all in the same folder. A missing model or ".din" is just noted here;
    // DetectTemplate refuses the import.
    templateFileName = fileName;
    wxFileName fn(fileName);
    fn.ClearExt();
    baseName = fn.GetFullPath();
    fn.SetExt("nc");
    ncFileName = fn.GetFullPath();
    modelLoaded = view.LoadExtraStl(baseName + ".stl", 1);
    wxTextFile din;
    if (wxFileName::FileExists(baseName + ".din") && din.Open(baseName + ".din", wxConvAuto())) {
        companionOpen = true;
        for (size_t i = 0; i < din.GetLineCount(); ++i)
            companion.push_back(din.GetLine(i));
    }
    ReadSettings(settingsFile);
}

int Horseshoe_Import::DetectTemplate()
{
    wxTextFile t;
    if (!wxFileName::FileExists(templateFileName) || !t.Open(templateFileName, wxConvAuto()) || !modelLoaded ||
        !companionOpen)
        return 0;
    templateLines.clear();
    for (size_t i = 0; i < t.GetLineCount(); ++i)
        templateLines.push_back(t.GetLine(i));
    templateOpen = true;
    bool marker = false;
    for (const wxString& l : templateLines)
        for (const HoleDef& h : Holes)
            marker = marker || l.Contains(h.marker);
    if (!marker)
        return 0;
    // The NC file is written as a whole at the end; here only whether its
    // folder takes a file.
    const std::string probe = NarrowFileName(ncFileName) + ".probe~";
    std::FILE* f = std::fopen(probe.c_str(), "wb");
    if (!f) {
        probeError = ProgramNotWrittenText(NarrowFileName(ncFileName), std::strerror(errno));
        return 0;
    }
    std::fclose(f);
    std::remove(probe.c_str());
    return 100;
}

// Shortens text in place to what follows the first occurrence of key, without leading blanks: "X:
// 12.5, Y: 3" with "X: " becomes "12.5, Y: 3". When the key is not found, text stays as it was.
bool Horseshoe_Import::CutAfterKey(wxString& text, const wxString& key)
{
    const int at = text.Find(key);
    if (at == wxNOT_FOUND)
        return false;
    text = text.Mid(static_cast<size_t>(at) + key.length());
    text.Trim(false);
    return true;
}

// Returns the ".din" program adapted as the first part of the result, with the axis letter Z
// turned into W. It also changes modelOffsetX and modelOffsetY, so RunImport must set their start
// values before the call and use them after it.
std::string Horseshoe_Import::CopyCompanion()
{
    std::string out;
    for (size_t i = 0; i < companion.size(); ++i) {
        wxString line = companion[i];
        line.Replace("Z", "W");
        if (line.Contains("M05")) {
            int met = 0;
            // Walks back from the M05 line to the second G00 line before it and adds that line's X
            // and Y to the model offset. The loop ends at index 1, so the first line of the
            // program is not looked at. The M05 line itself is not copied.
            for (size_t k = i; k-- > 1;) {
                const wxString& g = companion[k];
                if (!g.Contains("G00"))
                    continue;
                if (++met < 2)
                    continue;
                wxString x, y;
                const int xa = g.Find('X');
                const int ya = g.Find('Y');
                if (xa != wxNOT_FOUND)
                    x = ya != wxNOT_FOUND && ya > xa ? g.Mid(xa + 1, ya - xa - 1) : g.Mid(xa + 1);
                if (ya != wxNOT_FOUND)
                    y = g.Mid(ya + 1);
                modelOffsetX += ParseDouble(TrimRight(x));
                modelOffsetY += ParseDouble(TrimRight(y));
                break;
            }
            continue;
        }
        // An M30 here would end the program before the holes are milled, so a retreat in machine
        // coordinates takes its place.
        if (line.Contains("M30"))
            line = "G53 G0 W0";
        if (line.Contains("G64"))
            line += " T1 M6\nG54";
        out += line.utf8_str();
        out += "\n";
    }
    return out;
}

bool Horseshoe_Import::RunImport()
{
    if (!templateOpen)
        return false;
    view.SetMarkedTool(1);
    double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
    view.GetExtraStlBounds(lo, hi);
    modelOffsetX = -lo[0];
    modelOffsetY = -lo[1];
    modelHeight = hi[2] - lo[2];
    // The settings are kept for the next import; a failed write loses
    // nothing of this one, and the operator is told.
    if (!settings.Write(settingsFile))
        CamMessage(pp.Hooks(), wxString::Format(_("The horseshoe import settings could not be saved in %s."),
                                                settingsFile.GetName()));
    // The offsets must already hold the model's lower corner, as CopyCompanion adds to them, and
    // the model is moved only afterwards, when they are final.
    const std::string copied = CopyCompanion();
    view.SetExtraStlOffset(modelOffsetX, modelOffsetY, 0);

    pp.SetHorseShoeMode(true);
    pp.lineNumbers = false;
    pp.materialTop = modelHeight;
    pp.drillInfeed = S("drill_Z");
    pp.millInfeed = S("drill_Z");
    pp.toolDiameter = 2 * S("tool_R");
    pp.xyFeed = pp.zFeed = S("feedrate");
    pp.spindleSpeed = S("spindleRPM");
    pp.rampAngle = S("rampAng");
    pp.safeZ = S("safe_Z");
    for (const HoleDef& h : Holes) {
        pp.PP_SmartWOP(DL_LayerData(h.layer, 0), 0, std::string());
        PPLayerSettings& L = pp.layers[pp.GetLayerIndex(h.layer)].settings;
        L.tool = 2;
        L.spindleSpeed = S("spindleRPM");
        if (std::strcmp(h.layer, "studs") == 0) {
            L.depth = S("final_Z");
            L.materialTop = modelHeight;
        } else if (std::strcmp(h.layer, "spikes") == 0) {
            L.depth = modelHeight - S("spike0_Z");
            L.materialTop = modelHeight;
        } else {
            L.use3D = true;
            L.xyFeed = L.zFeed = S("feedrate");
        }
    }
    lastAngle = 0;
    for (const wxString& line : templateLines)
        HandleTemplateLine(line);
    pp.PPclose();
    return pp.WriteGCodeAfter(NarrowFileName(baseName), copied, 0);
}

// "*** Nailhole *** Type: 1, X: 10.5, Y: 20, Height: 8, Angle: 30" gives kind 1, type 1, the
// position, height 8 and angle -30. The labels must come in this order, because each cut drops
// what stands before it. A missing Type means 0. A field that cannot be read gives false and no
// hole; true just means that the line was parsed, as the builder may still leave the hole out.
bool Horseshoe_Import::HandleTemplateLine(const wxString& line)
{
    int kind = -1;
    for (int k = 0; k < 5 && kind < 0; ++k)
        if (line.Contains(Holes[k].marker))
            kind = k;
    if (kind < 0)
        return false;
    wxString work = line;
    CutAfterKey(work, Holes[kind].marker);
    int type = 0;
    if (CutAfterKey(work, "Type: ")) {
        if (!TryParseInt(work.BeforeFirst(','), &type))
            return false;
        work = work.AfterFirst(',');
    }
    double xy[2];
    const char* labels[2] = {"X: ", "Y: "};
    for (int i = 0; i < 2; ++i) {
        if (!CutAfterKey(work, labels[i]))
            return false;
        wxString num = work.BeforeFirst(',');
        if (!TryParseDouble(num, &xy[i]))
            return false;
        work = work.AfterFirst(',');
    }
    if (!CutAfterKey(work, "Height: "))
        return false;
    wxString hText;
    if (work.Contains("Angle")) {
        hText = work.BeforeFirst(',');
        work = work.AfterFirst(',');
    } else {
        hText = TrimRight(work);
        work.clear();
    }
    double height = 0;
    if (!TryParseDouble(hText, &height))
        return false;
    // A line without an angle takes the last one given, which is stored with its sign already
    // reversed.
    double angle = lastAngle;
    if (CutAfterKey(work, "Angle: ")) {
        wxString a = TrimRight(work);
        double value = 0;
        if (!TryParseDouble(a, &value))
            return false;
        angle = -value;
        lastAngle = angle;
    }
    switch (kind) {
    case 0:
        StudHole(type, xy[0], xy[1], height);
        break;
    case 1:
        NailHole(type, xy[0], xy[1], height, angle);
        break;
    case 2:
        SpikeHole(type, xy[0], xy[1], height);
        break;
    case 3:
        TrotterHole(type, xy[0], xy[1], height, angle);
        break;
    default:
        SliderHole(type, xy[0], xy[1], height, angle);
        break;
    }
    return true;
}

// --- builders -------------------------------------------------------------------------

void Horseshoe_Import::Skip(const char* why)
{
    // The text names layerName, so a builder has to set it before its first check.
    CamMessage(pp.Hooks(), wxString::Format(wxGetTranslation("Horseshoe: a hole on layer %s is left out (%s)."),
                                            wxString::FromUTF8(layerName), wxGetTranslation(why)));
}

void Horseshoe_Import::AddArc(double cx, double cy, double cz, double r, double a1, double a2)
{
    pp.AddArc(DL_ArcData(cx, cy, cz, r, a1, a2), layerName, false);
}

void Horseshoe_Import::SetHole(const char* layer, double x, double y, double angle)
{
    layerName = layer;
    holeX = x;
    holeY = y;
    holeAngle = angle;
}

// Turns a point given relative to the hole's centre, then shifts it to the hole and by the model
// offset. The turn must come first: after the shift it would swing the hole around the origin. A
// quarter turn takes (2,0) to (0,2).
void Horseshoe_Import::Place(double& x, double& y) const
{
    double a = 0, r = 0, px = 0, py = 0;
    CartesianToPolar(x, y, &a, &r);
    PolarToCartesian(a + holeAngle, r, &px, &py);
    x = holeX + px + modelOffsetX;
    y = holeY + py + modelOffsetY;
}

void Horseshoe_Import::MoveTo(double x, double y, double z)
{
    Place(x, y);
    pen.x1 = x;
    pen.y1 = y;
    pen.z1 = z;
}

// Adds a line from the pen's last point and leaves the pen at its end, so that successive calls
// give an unbroken path. MoveTo has to set the start beforehand. Z is taken as it is, without a
// model offset.
void Horseshoe_Import::LineTo(double x, double y, double z)
{
    Place(x, y);
    pen.x2 = x;
    pen.y2 = y;
    pen.z2 = z;
    pp.AddLine(pen, layerName);
    pen.x1 = pen.x2;
    pen.y1 = pen.y2;
    pen.z1 = pen.z2;
}

void Horseshoe_Import::StudHole(int type, double X, double Y, double)
{
    if (type != 0 && type != 1)
        return;
    const double dia = S(type == 0 ? "stud0_dia" : "stud1_dia");
    const double rt = S("tool_R");
    layerName = "studs";
    const double cx = X + modelOffsetX, cy = Y + modelOffsetY;
    const double R = dia / 2 - rt;
    double r = S("step_R") - rt;
    double s = S("step_R");
    if (!Finite({R, r, s, cx, cy})) {
        Skip("settings or position not a number");
        return;
    }
    // A step of zero or less would keep the loop below from ending, and a tiny one would fill the
    // program with turns.
    if (R > std::max(r, 0.0) && (s <= 0 || (R - std::max(r, 0.0)) / s > MaxSteps)) {
        Skip("radial step too small");
        return;
    }
    if (r < 0)
        r = 0;
    else
        AddArc(cx, cy, 0, r, 45, 360);
    // Widens the path by one step per turn: a short line in Y, a quarter arc about the shifted
    // centre, then three quarters about the true centre. A stud of 10 with tool radius 1 and step
    // 1.5 gives the radii 0.5, 2, 3.5 and 4; the last step is cut to end on R. The arc after the
    // loop closes the outer circle.
    while (R > r) {
        if (R - r < s)
            s = R - r;
        pp.AddLine(DL_LineData(cx + r, cy, 0, cx + r, cy + s, 0), layerName);
        AddArc(cx, cy + s, 0, r, 0, 90);
        r = r + s;
        AddArc(cx, cy, 0, r, 90, 360);
    }
    AddArc(cx, cy, 0, r, 0, 90);
}

void Horseshoe_Import::SpikeHole(int type, double X, double Y, double height)
{
    if (type != 0 && type != 1)
        return;
    const double dia = S(type == 0 ? "spike0_dia" : "spike1_dia");
    const double depth = S(type == 0 ? "spike0_Z" : "spike1_Z");
    layerName = "spikes";
    const double r = dia / 2 - S("tool_R");
    if (!Finite({r, depth, X, Y, height}) || r <= 0) {
        Skip("diameter not above the tool's");
        return;
    }
    // The radius is that of the tool's centre: a spike of 2.5 with tool radius 1 gives 0.25. With
    // a height of 10 and a depth of 6 the arc lies at Z 4.
    AddArc(X + modelOffsetX, Y + modelOffsetY, height - depth, r, 0, 0);
}

void Horseshoe_Import::NailHole(int type, double X, double Y, double height, double angle)
{
    if (type != 0 && type != 1)
        return;
    const std::string g = type == 0 ? "nail0_" : "nail1_";
    auto key = [&](const char* k) { return S((g + k).c_str()); };
    SetHole("nails", X, Y, angle);
    const double rt = S("tool_R");
    const double w = key("Xi") / 2 - rt, v = key("Yi") / 2 - rt;
    if (w < 0 || v < 0)
        return;
    const double stepZ = S("step_Z"), finalZ = S("final_Z");
    double Z = S("start_Z") + height;
    if (!Finite({w, v, stepZ, finalZ, Z, X, Y, angle}) || stepZ <= 0 || w + v <= 0 ||
        (Z - finalZ) / stepZ > MaxSteps) {
        Skip("ramp step or size zero");
        return;
    }
    // Spreads the fall over the sides by their length, so that one turn loses exactly stepZ. For w
    // 0.25, v 0.8 and a step of 1, c is 0.476: two sides fall by 0.119 and two by 0.381, together
    // 1.
    const double c = stepZ / (2 * (w + v));
    MoveTo(w, v, Z);
    int n = 4;
    const double corners[4][2] = {{-w, v}, {-w, -v}, {w, -v}, {w, v}};
    for (int k = 0; n >= 0; k = (k + 1) % 4) {
        Z -= c * (k % 2 == 0 ? w : v);
        // The side that reaches finalZ is followed by four more at that height, a full level turn
        // that removes what the ramp left on the floor.
        if (Z <= finalZ) {
            Z = finalZ;
            --n;
        }
        LineTo(corners[k][0], corners[k][1], Z);
    }
    const double W = key("Xo") / 2 - rt, V = key("Yo") / 2 - rt;
    if (w > W || v > V)
        return;
    TaperedPocket(w, v, W, V, height, key("Z"));
}

// Mills a rectangle that shrinks from the half sizes W, V at height h to w, v at depth d below it,
// in one falling spiral. The sizes are those of the tool's centre path, with the tool radius
// already taken off.
void Horseshoe_Import::TaperedPocket(double w, double v, double W, double V, double h, double d)
{
    const double stepZ = S("step_Z"), startZ = S("start_Z");
    if (!Finite({w, v, W, V, h, d, stepZ, startZ}) || stepZ <= 0 || W + V <= 0 || d == 0 ||
        (startZ + h) / stepZ > MaxSteps) {
        Skip("taper depth, size or ramp step zero");
        return;
    }
    const double k = stepZ / (2 * (W + V));
    const double gx = k * W, gy = k * V;
    const double tx = (W - w) / d, ty = (V - v) / d;
    double Z = startZ + h;
    // The path starts startZ above the face and is wider there by the same slope, so that it has
    // just reached W and V when it comes down to h.
    double x = W + startZ * tx, y = V + startZ * ty;
    MoveTo(x, y, Z);
    for (;;) {
        for (int step = 0; step < 4; ++step) {
            const double g = step % 2 == 0 ? gx : gy;
            Z -= g;
            x -= tx * g;
            y -= ty * g;
            const double px = step == 0 || step == 1 ? -x : x;
            const double py = step == 1 || step == 2 ? -y : y;
            LineTo(px, py, Z);
            // Ends below Z 0 or once the side is smaller than the inner size. With W equal to w
            // the X slope is 0 and that size never falls below w, so Z or the other side has to
            // end the loop.
            if (Z < 0 || (step % 2 == 0 ? x < w : y < v))
                return;
        }
    }
}

void Horseshoe_Import::RectHole(const char* layer, const std::string& group, double X, double Y, double height,
                                double angle)
{
    auto key = [&](const char* k) { return S((group + k).c_str()); };
    SetHole(layer, X, Y, angle);
    const double rt = S("tool_R");
    const double w = key("Xi") / 2 - rt, v = key("Yi") / 2 - rt;
    if (w < 0 || v < 0)
        return;
    const double W = key("Xo") / 2 - rt, V = key("Yo") / 2 - rt;
    if (w > W || v > V)
        return;
    // The taper runs through the whole height, so the inner size is reached at Z 0. A height of 0
    // is refused by TaperedPocket, which would otherwise divide by it.
    TaperedPocket(w, v, W, V, height, height);
}

void Horseshoe_Import::TrotterHole(int type, double X, double Y, double height, double angle)
{
    // Indexed by the template's type: 1 is the "trot08_" group and 2 the "trot16_" group, unlike
    // the order in Defs. Other types give no hole and no message.
    static const char* groups[4] = {"trot06_", "trot08_", "trot16_", "trot18_"};
    if (type >= 0 && type <= 3)
        RectHole("trotter", groups[type], X, Y, height, angle);
}

void Horseshoe_Import::SliderHole(int type, double X, double Y, double height, double angle)
{
    if (type == 0 || type == 1)
        RectHole("slider", type == 0 ? "slider0_" : "slider1_", X, Y, height, angle);
}
