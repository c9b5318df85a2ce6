// NC program writer of the post-processor: header, start block, Clamex,
// drill and contour sections with depth passes, end block; the element and
// Clamex writers.  The program is made in parts of about 1 MB that go to a
// temporary file, which replaces the target only when it is complete.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <wx/filename.h>
#include <wx/intl.h>

#include "cam/camfile.h"
#include "cam/ncnumbers.h"
#include "cam/postprocessor.h"
#include "config/constants.h"
#include "config/logging.h"
#include "machine/generalparams.h"

namespace {

std::string Tr(const char* key)
{
    return std::string(wxGetTranslation(wxString::FromUTF8(key)).utf8_str());
}

// A translated text whose "%.3f" places take texts (NcFixed), so that the
// numbers keep their decimal point under every locale.
std::string TrPoint(const char* key)
{
    std::string s = Tr(key);
    for (size_t at = s.find("%.3f"); at != std::string::npos; at = s.find("%.3f", at))
        s.replace(at, 4, "%s");
    return s;
}

template <typename... A>
std::string Fmt(const std::string& format, A... args)
{
    // Most texts fit the buffer on the stack: one formatting only.
    char buf[512];
    const int n = std::snprintf(buf, sizeof buf, format.c_str(), args...);
    if (n <= 0)
        return std::string();
    if (static_cast<size_t>(n) < sizeof buf)
        return std::string(buf, static_cast<size_t>(n));
    std::string s(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(s.data(), s.size(), format.c_str(), args...);
    s.resize(static_cast<size_t>(n));
    return s;
}

std::string DisplayName(const std::string& name)
{
    std::string s = name;
    for (char& c : s) {
        if (c == '(')
            c = '[';
        else if (c == ')')
            c = ']';
    }
    return s;
}

// A text of the operator's language as an NC comment's body (UTF-8, no
// parentheses that would end the comment).
std::string Comment(const wxString& text)
{
    return DisplayName(text.utf8_string());
}

// Whether the machine's macro folder holds the macro of a drilling cycle.
bool MachineRunsCycle(int g)
{
    return wxFileName::FileExists(wxFileName(Paths::GetMacroDir(), wxString::Format("G%d.txt", g)).GetFullPath());
}

// Clamex groove: the 15 arcs (X, Z relative to the connector, I, K).
struct GrooveArc {
    double x, z, i, k;
};
constexpr GrooveArc Groove[15] = {
    {51.085, 24.469, -47.721, 1.95},  {48.6, 17.09, -46.858, 11.668},   {44.949, 10.165, -45.104, 19.359},
    {40.217, 3.861, -42.3, 26.819},   {32.96, -2.918, -38.513, 33.957}, {24.467, -8.238, -32.119, 41.838},
    {11.114, -12.866, -24.258, 48.41}, {-16.996, -11.309, -11.114, 53.872}, {-26.25, -7.302, 16.746, 51.362},
    {-34.52, -1.672, 25.345, 46.12},  {-40.217, 3.861, 32.801, 39.478}, {-44.949, 10.165, 37.634, 33.172},
    {-48.601, 17.09, 41.511, 26.315}, {-51.085, 24.469, 44.426, 19.065}, {-52.461, 34.061, 46.371, 11.545},
};

} // namespace

// --- elements --------------------------------------------------------------------

void PostProcessor::WriteElement(const PPElement& e, bool& first, std::string& text, bool elementZ, double zOffset,
                                 bool inPass)
{
    if (first) {
        first = false;
        if (!tangentialKnife && !inPass)
            EmitLine(text, RapidZ(safeZ, true));
        if (e.kind == PPCircle)
            EmitLine(text, RapidXY(e.centre.x, e.centre.y + e.radius));
        else
            EmitLine(text, RapidXY(e.start.x, e.start.y));
        if (laserMode) {
            EmitLine(text, " M3" + FormatS(static_cast<int>(currentPower)));
        } else if (tangentialKnife) {
            EmitLine(text, RapidZ(currentMaterialTop + 2.0, true));
            EmitLine(text, M14Word(currentZFeed, currentDepth));
        } else {
            EmitLine(text, ModalWord("G1") + FormatZ(elementZ ? e.start.z + zOffset : currentDepth, true) +
                           FormatF(currentZFeed));
        }
    }
    switch (e.kind) {
    case PPLine:
    case PPPolyLine: {
        // A piece that only descends (the ramp of length 0) is a plunge:
        // it runs at the plunge feed.
        const bool plunge = elementZ && e.end.z < e.start.z && std::fabs(e.end.x - e.start.x) <= 1e-9 &&
                            std::fabs(e.end.y - e.start.y) <= 1e-9;
        EmitLine(text, ModalWord("G1") + FormatX(e.end.x) + FormatY(e.end.y) +
                       (elementZ ? FormatZ(e.end.z + zOffset, true) : std::string()) +
                       FormatF(plunge ? currentZFeed : currentXyFeed));
        LogMessage(LOG_IMPORT | 6, e.kind == PPLine ? "Line X: %f, Y: %f" : "Polyline X: %f Y: %f", e.end.x, e.end.y);
        break;
    }
    case PPArc:
    case PPPolyArc:
        if (e.kind == PPArc)
            LogMessage(LOG_IMPORT | 6, "Arc, X: %f Y: %f CX: %f CY %f", e.end.x, e.end.y, e.centre.x, e.centre.y);
        else
            LogMessage(LOG_IMPORT | 6, "PolyArc, X: %f Y: %f CX: %f CY %f CW; %d", e.end.x, e.end.y, e.centre.x,
                       e.centre.y, e.clockwise);
        if (elementZ)
            EmitLine(text, HelixMove(e.end.x, e.end.y, e.centre.x, e.centre.y, e.clockwise, currentXyFeed,
                                     e.end.z + zOffset));
        else
            EmitLine(text, ArcMove(e.end.x, e.end.y, e.centre.x, e.centre.y, e.clockwise, currentXyFeed));
        break;
    case PPCircle:
        if (elementZ)
            EmitLine(text, HelixMove(e.centre.x, e.centre.y + e.radius, e.centre.x, e.centre.y, true, currentXyFeed,
                                     e.end.z + zOffset));
        else
            EmitLine(text, ArcMove(e.centre.x, e.centre.y + e.radius, e.centre.x, e.centre.y, true, currentXyFeed));
        LogMessage(LOG_IMPORT | 6, "Circle to X: %f, Y: %f", e.end.x, e.end.y);
        break;
    default:
        text += Tr("(Error: not supported element in file)\n");
        break;
    }
}

void PostProcessor::WriteCentrePoint(const PPElement& e, std::string& text, double clamexValue)
{
    text += "\n";
    EmitLine(text, RapidZ(safeZ, true));
    const double mx = (e.start.x + e.end.x) / 2, my = (e.start.y + e.end.y) / 2;
    text += Tr("(Centre point)\n");
    EmitLine(text, RapidXY(mx, my));
    double a = 0, r = 0;
    CartesianToPolar(e.start.x - e.end.x, e.start.y - e.end.y, &a, &r);
    EmitLine(text, RotationWord(mx, my, a));
    WriteClamex(text, clamexValue, mx, my, 1000.0);
    EmitLine(text, RotationOffWord());
}

void PostProcessor::WriteClamex(std::string& text, double clamexValue, double x, double, double feed)
{
    const double X0 = x;
    const double Z0 = maxMaterialTop - clamexValue + 14.0;
    text += Tr("(Clamex start)\n");
    EmitLine(text, RapidZ(Z0 + 36.0, true));
    EmitLine(text, ModalWord("G0") + FormatX(X0 + 52.46) + FormatZ(Z0 + 34.061, true));
    // With absolute centres the constant offsets of the table are turned into
    // centre positions (relative to the start of each arc).
    double sx = X0 + 52.46, sz = Z0 + 34.061;
    for (int n = 0; n < 15; ++n) {
        const GrooveArc& g = Groove[n];
        const double i = circleIJAbsolute ? sx + g.i + originOffset.x : g.i;
        const double k = circleIJAbsolute ? sz + g.k + originOffset.z : g.k;
        std::string line = n == 0 ? ModalWord("G3") : std::string();
        line += FormatX(X0 + g.x) + FormatZ(Z0 + g.z, true) + FormatI(i) + FormatK(k);
        if (n == 0)
            line += FormatF(feed);
        EmitLine(text, line);
        sx = X0 + g.x;
        sz = Z0 + g.z;
    }
    EmitLine(text, ModalWord("G1") + FormatX(X0 - 52.5) + FormatZ(Z0 + 36.0, true));
}

// --- passes of one contour -----------------------------------------------------------

void PostProcessor::RunPasses(std::string& body, PPSegment& seg, const PPLayerSettings& L)
{
    const double D = currentMaterialTop - currentDepth;
    if (L.use3D) {
        passCount = 1;
    } else {
        const double s = millInfeed;
        if (D > s && !laserMode) {
            if (s == 0) {
                passCount = 1;
                stepPerPass = D;
            } else {
                passCount = static_cast<int>(D / s);
                if (D > passCount * s)
                    ++passCount;
                stepPerPass = D / passCount;
            }
        } else {
            passCount = 1;
            stepPerPass = D;
        }
        rampLength = rampAngle > 0 ? stepPerPass / std::tan(rampAngle * DegToRad) : 0;
        body += Fmt(trPlan, NcFixed(D, 3).c_str(), NcFixed(stepPerPass, 3).c_str(), NcFixed(rampLength, 3).c_str(),
                    passCount);
    }
    bool first = true;
    if (passCount > 1) {
        currentSegment = &seg;
        double depth = 0, walked = 0;
        if (!MakeAnfahrt(depth, walked)) {
            if (depth > 0) {
                passCount = static_cast<int>(D / depth);
                if (D > passCount * depth)
                    ++passCount;
                stepPerPass = D / passCount;
                rampLength = stepPerPass / depth * walked;
                MakeAnfahrt(depth, walked);
            } else {
                passCount = 1;
            }
        }
        // An open contour ends away from its start: the way back goes over
        // uncut stock, so it is taken at the safe height, and its start (cut
        // only as deep as the ramp's beginning) gets a ramp for every step.
        // The ends decide, not the closed flag: a closed SmartWOP polyline
        // has no piece back to its start.
        const PPVertex& a = seg.elements.front().kind == PPCircle ? seg.elements.front().end : seg.elements.front().start;
        const PPVertex& b = seg.elements.back().end;
        const bool open = seg.elements.front().kind != PPCircle &&
                          !(std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance);
        const int rampPasses = open ? passCount : passCount - 1;
        passZ = currentMaterialTop;
        for (int p = 1; p <= rampPasses && passCount > 1; ++p) {
            body += Fmt(trPass, p, NcFixed(passZ - stepPerPass, 3).c_str());
            first = true;
            // The first pass comes from wherever the tool change or the
            // contour before left the tool: it goes up to the safe height
            // before it moves in XY.  Later passes start where the one before
            // ended, above the groove.
            for (const PPElement& e : approach)
                WriteElement(e, first, body, true, passZ, p > 1);
            passZ -= stepPerPass;
            EmitLine(body, RapidZ(open ? safeZ : passZ + 0.5, true));
        }
        currentSegment = nullptr;
    }
    first = true;
    body += trFinal;
    for (const PPElement& e : seg.elements)
        WriteElement(e, first, body, L.use3D, 0, false);
    if (laserMode)
        EmitLine(body, " M5");
    else if (tangentialKnife)
        EmitLine(body, M15Word(maxMaterialTop + 10.0));
    else
        EmitLine(body, RapidZ(safeZ, true));
}

// --- the program ------------------------------------------------------------------------

void PostProcessor::Spill(std::string& out)
{
    if (!spill || out.size() < SpillSize)
        return;
    spill->Write(out); // a failure stays with the file: its Commit fails
    out.clear();
}

bool PostProcessor::SegmentToWrite(int li, int j)
{
    yielder.Poll(hooks);
    const PPSegment& seg = layers[li].segments[j];
    LogMessage(LOG_IMPORT | 6, "Layer: %d, Segment: %d", li, j);
    if (seg.elements.empty()) {
        LogMessage(LOG_IMPORT | 6, "Segment was empty");
        return false;
    }
    if (!seg.enabled) {
        LogMessage(LOG_IMPORT | 6, "skipped");
        return false;
    }
    LogMessage(LOG_IMPORT | 6, "Segment contains: %d elements", static_cast<int>(seg.elements.size()));
    return true;
}

bool PostProcessor::WriteProgram(std::string& out, const std::string& baseName, bool append)
{
    const std::string app(Constants::AppName().utf8_str());
    out += Fmt(Tr("(%s Import Filter)\n"), app.c_str());
    if (smartWopMode) {
        out += Fmt(Tr("(Filter Version: SmartWOP %s)\n"), "1.04 (13.03.2025)");
        out += Tr("(Tandrel)\n");
        out += "(https://www.tandrel.example)\n\n";
    } else if (smartWopMultiTool) {
        out += Fmt(Tr("(Import-Filter Version: SmartWOP %s)\n"), "1.05 (12.06.2025)");
        out += Tr("(Multi-Tool support)\n\n");
    } else if (horseShoeMode) {
        out += Fmt(Tr("(Filter Version: HorseShoe Import %s)\n"), "1.00");
        out += Tr("(Morlane GmbH & Co. KG)\n");
        out += "(https://www.morlane.example)\n\n";
    } else if (tangentialKnife) {
        out += Fmt(Tr("(Filter Version: tangential knife %s)\n"), "1.00");
    } else {
        out += Fmt(Tr("(Filter Version: %s)\n"), "1.00");
    }
    out += Fmt(Tr("(converted from: %s)\n"), baseName.c_str());
    bool anyEnabled = false;
    for (const auto& l : layers)
        anyEnabled = anyEnabled || l.settings.enabled;
    if (!anyEnabled) {
        out += Tr("(End of data)\n");
        return true;
    }
    circleIJAbsolute = GetGeneralParams().CenterAbs;
    out += circleIJAbsolute ? Tr("(circle mode JK absolute)\n") : Tr("(circle mode JK relative)\n");
    if (!append)
        out += "%\n";
    if (smartWopMode)
        out += Tr("M66 T0 (safety tool)\n");
    EmitLine(out, constantVelocity ? ModalWord("G64") + " " + Tr("(constant velocity mode)")
                                   : ModalWord("G61") + " " + Tr("(exact stop mode)"));
    if (!leadIn.empty()) {
        out += Tr("(Start custom leadin)") + "\n" + leadIn + "\n" + Tr("(End custom leadin)") + "\n";
    } else {
        EmitLine(out, ModalWord("G21") + " " + Tr("(metric)"));
        EmitLine(out, ModalWord("G90") + ModalWord("G49"));
    }
    ResetModalState();
    if (laserMode) {
        LogMessage(LOG_IMPORT | 6, "Lasermode on.");
        EmitLine(out, " M7 " + Tr("(exhaust on, cooling on, cutting air on)"));
    } else if (tangentialKnife) {
        EmitLine(out, M15Word(safeZ));
    } else if (!smartWopMode && !smartWopMultiTool) {
        EmitLine(out, ModalWord("G0") + FormatZ(safeZ, true) + " " + Tr("(move to secure Z-hight)"));
    }

    // The texts of every contour, looked up once.
    trPlan = TrPoint("(Total Z depth: %.3fmm, infeed: %.3fmm)\n(Approach ramp: %.3fmm, passes: %d)\n");
    trPass = TrPoint("(Pass %d at: %.3f)\n");
    trFinal = Tr("(Contour at the final Z depth:)\n");

    // The three sections go straight after the start block; what is made
    // goes to the file in parts (Spill), so the text of the program never
    // has to be held whole.
    std::string& body = out;
    out.reserve(out.size() + 2 * SpillSize);
    // Clamex connectors.
    LogMessage(LOG_IMPORT | 6, "##### Processing CLAMEX DATA ######");
    bool firstClamex = true;
    for (int li = 0; li < static_cast<int>(layers.size()); ++li) {
        PPLayer& layer = layers[li];
        const PPLayerSettings& L = layer.settings;
        if (!L.enabled || !L.clamex || layer.segments.empty())
            continue;
        if (smartWopMultiTool) {
            safeZ = L.safeZ;
            SelectTool(L.tool);
        }
        if (firstClamex) {
            firstClamex = false;
            body += Fmt("\n" + Tr("(Processing CLAMEX data from layer %s)\n"), DisplayName(L.name).c_str());
            LogMessage(LOG_IMPORT | 6, "##### Processing CLAMEX-Tool M66 ######");
            WriteToolChange(body, li, false, -1);
        }
        body += Fmt("\n" + Tr("(New layer %s)\n"), DisplayName(L.name).c_str());
        LogMessage(LOG_IMPORT | 6, "Processing Vector Data Clamex");
        for (int j = 0; j < static_cast<int>(layer.segments.size()); ++j) {
            if (!SegmentToWrite(li, j))
                continue;
            const PPSegment& seg = layer.segments[j];
            body += Fmt(Tr("(Segment: %d with %d elements)\n"), j, static_cast<int>(seg.elements.size()));
            for (const PPElement& e : seg.elements)
                WriteCentrePoint(e, body, L.clamexValue);
            Spill(body);
        }
    }

    // Drill points.
    bool firstDrill = true;
    for (int li = 0; li < static_cast<int>(layers.size()) && !laserMode; ++li) {
        PPLayer& layer = layers[li];
        const PPLayerSettings& L = layer.settings;
        if (!L.enabled || layer.drillPoints.empty())
            continue;
        LogMessage(LOG_IMPORT | 6, "Processing Drill Data.");
        body += Fmt("\n" + Tr("(Processing drill data from layer %s)\n"), DisplayName(L.name).c_str());
        if (smartWopMultiTool) {
            safeZ = L.safeZ;
            SelectTool(L.tool);
            WriteToolChange(body, li, false, 0);
        } else {
            WriteToolChange(body, li, true, -1);
        }
        yielder.Poll(hooks);
        const auto& pts = layer.drillPoints;
        // To the holes at the safe height (after a tool change the machine
        // stands where the change left it).
        EmitLine(body, RapidZ(safeZ, true));
        if (firstDrill && !smartWopMode) {
            EmitLine(body, RapidXY(pts.front().x, pts.front().y));
            firstDrill = false;
        }
        // The holes are joined at the retract plane R only when it lies above
        // the material; an R on or below its top would rapid over (or
        // through) the stock, so the tool goes between the holes at the safe
        // height then, and feeds from there.
        const double d = L.drillDepth, f = L.drillFeed;
        const double r = L.drillRetract > L.materialTop ? L.drillRetract : safeZ;
        if (r != L.drillRetract)
            body += Fmt("(%s)\n", Comment(wxString::Format(wxGetTranslation("Retract plane R %s is not above the top of "
                                                                           "the material %s: the holes are joined "
                                                                           "at the safe height %s"),
                                                            NcFixed(L.drillRetract, 3), NcFixed(L.materialTop, 3),
                                                            NcFixed(safeZ, 3)))
                                   .c_str());
        int cycle = L.drillCycle;
        if ((cycle == 81 || cycle == 82 || cycle == 83) && !MachineRunsCycle(cycle)) {
            // The machine runs a drilling cycle through its macro: without
            // one the holes are drilled with single moves.
            body += Fmt("(%s)\n", Comment(wxString::Format(wxGetTranslation("Drill cycle G%d: the machine has no "
                                                                             "macro G%d.txt; drilled with single "
                                                                             "moves"),
                                                            cycle, cycle))
                                   .c_str());
            cycle = -cycle;
        }
        switch (cycle) {
        case 0:
        case -81:
        case -82:
        case -83:
            if (cycle == 0)
                body += Tr("(Drill without cycle)\n");
            for (const auto& p : pts) {
                const double depth = L.drillDepthFromPoint ? p.z : d;
                EmitLine(body, RapidXY(p.x, p.y));
                EmitLine(body, RapidZ(r, true));
                if (cycle == -83 && L.drillPeck > 0 && depth < r) {
                    // Pecks of the peck depth, back to the retract height
                    // after each to clear the chips.
                    for (double z = r - L.drillPeck; z > depth; z -= L.drillPeck) {
                        EmitLine(body, ModalWord("G1") + FormatZ(z, true) + FormatF(f));
                        EmitLine(body, RapidZ(r, true));
                    }
                }
                EmitLine(body, ModalWord("G1") + FormatZ(depth, true) + FormatF(f));
                if (cycle == -82 && L.drillDwell > 0)
                    EmitLine(body, ModalWord("G4") + FormatP(L.drillDwell));
                EmitLine(body, RapidZ(r, true));
            }
            break;
        case 81:
        case 82:
        case 83:
            if (cycle == 83 && smartWopMode) {
                body += Tr("(Drill cycle G83, peck drill)\n");
                for (const auto& p : pts) {
                    EmitLine(body, RapidXY(p.x, p.y));
                    EmitLine(body, ModalWord("G83") + FormatXYZ(p.x, p.y, d) + FormatR(r) + FormatQ(L.drillPeck) +
                                   FormatF(f));
                    EmitLine(body, RapidZ(safeZ, false));
                }
                EmitLine(body, ModalWord("G80"));
                break;
            }
            {
                const char* word = L.drillCycle == 81 ? "G81" : (L.drillCycle == 82 ? "G82" : "G83");
                body += Tr(L.drillCycle == 81   ? "(Drill cycle G81, normal drill)\n"
                           : L.drillCycle == 82 ? "(Drill cycle G82, face drill)\n"
                                                : "(Drill cycle G83, peck drill)\n");
                std::string line = ModalWord(word) + FormatXYZ(pts.front().x, pts.front().y, d) + FormatR(r);
                if (L.drillCycle == 82)
                    line += FormatP(L.drillDwell);
                if (L.drillCycle == 83)
                    line += FormatQ(L.drillPeck);
                line += FormatF(f);
                EmitLine(body, line);
                for (size_t k = 1; k < pts.size(); ++k)
                    EmitLine(body, ModalWord(word) + FormatX(pts[k].x) + FormatY(pts[k].y));
                EmitLine(body, ModalWord("G80"));
            }
            break;
        default:
            continue;
        }
        EmitLine(body, RapidZ(safeZ, true));
        Spill(body);
    }

    // Contours.
    LogMessage(LOG_IMPORT | 6, "##### Processing Segment DATA ######");
    for (int li = 0; li < static_cast<int>(layers.size()); ++li) {
        PPLayer& layer = layers[li];
        const PPLayerSettings L = layer.settings;
        if (!L.enabled || layer.segments.empty() || L.clamex || L.drillingLayer)
            continue;
        if (smartWopMultiTool) {
            safeZ = L.safeZ;
            SelectTool(L.tool);
        }
        body += Fmt("\n" + Tr("(New layer %s)\n"), DisplayName(L.name).c_str());
        LogMessage(LOG_IMPORT | 6, "Processing Vector Data");
        if (!laserMode)
            WriteToolChange(body, li, false, -1);
        for (int j = 0; j < static_cast<int>(layer.segments.size()); ++j) {
            if (!SegmentToWrite(li, j))
                continue;
            PPSegment& seg = layer.segments[j];
            if (seg.ownValues)
                LogMessage(LOG_IMPORT | 6, "Segment contains his own values");
            body += Fmt(Tr("(Segment: %d with %d elements)\n"), j, static_cast<int>(seg.elements.size()));
            currentZFeed = L.zFeed;
            currentMaterialTop = L.materialTop;
            if (seg.ownValues) {
                currentXyFeed = seg.feed;
                currentDepth = seg.depth;
                currentPower = seg.power;
                if (!laserMode)
                    WriteToolChange(body, li, false, j);
            } else {
                currentXyFeed = L.xyFeed;
                currentDepth = L.depth;
                currentPower = laserPower;
            }
            RunPasses(body, seg, L);
            Spill(body);
        }
    }

    // What the start block switched on goes off with the program: the
    // exhaust and the cutting air of M7 behind the beam's M5.
    if (!leadOut.empty()) {
        out += Tr("(Start custom leadout)") + "\n" + leadOut + "\n" + Tr("(End custom leadout)") + "\n";
        if (laserMode)
            EmitLine(out, "M9");
    } else {
        EmitLine(out, "M5");
        if (laserMode)
            EmitLine(out, "M9");
        if (smartWopMode) {
            EmitLine(out, ModalWord("G53") + RapidZ(0, false));
            EmitLine(out, ModalWord("G53") + RapidXY(0, 0));
        } else {
            EmitLine(out, ModalWord("G28"));
        }
        EmitLine(out, "M30");
    }
    return true;
}

bool PostProcessor::WriteGCode(const std::string& baseName, bool append, int lineCounterStart)
{
    std::string before;
    if (append) {
        std::ifstream in(baseName + ".nc", std::ios::binary);
        if (in) {
            std::ostringstream ss;
            ss << in.rdbuf();
            before = ss.str();
        }
    }
    return WriteFile(baseName, std::move(before), append, lineCounterStart);
}

bool PostProcessor::WriteGCodeAfter(const std::string& baseName, const std::string& before, int lineCounterStart)
{
    return WriteFile(baseName, before, true, lineCounterStart);
}

bool PostProcessor::WriteFile(const std::string& baseName, std::string out, bool append, int lineCounterStart)
{
    const std::string name = baseName + ".nc";
    ComputeExtents();
    comments = true;

    // The writer works on a copy: scaling and the ramps' depths never reach
    // the drawing, so a second write gives the same program.
    std::vector<PPLayer> model = layers;
    const Point3 offset = originOffset;
    if (!smartWopMode && !smartWopMultiTool)
        ApplyScale();
    if (!layers.empty()) {
        maxMaterialTop = layers.front().settings.materialTop;
        for (const auto& l : layers)
            maxMaterialTop = std::max(maxMaterialTop, l.settings.materialTop);
    }
    lineCounter = lineCounterStart;
    ResetModalState();

    // A temporary file of its own, created exclusively and on the disk
    // before it takes the program's name.
    AtomicFile file;
    file.Open(name, true);
    struct Unset {
        AtomicFile*& file;
        ~Unset() { file = nullptr; }
    } unset{spill};
    spill = &file;
    WriteProgram(out, baseName, append);
    const bool ok = file.Write(out) && file.Commit();
    const std::string error = file.Error();
    writeError = ok ? std::string() : ProgramNotWrittenText(name, error);
    if (!ok)
        LogText("PP:: " + wxString::FromUTF8(error));
    layers = std::move(model);
    originOffset = offset;
    join.assign(layers.size(), LayerJoin());
    currentSegment = nullptr;
    if (!ok) {
        wxLogMessage("PP:: Could not write NC File");
        return false;
    }
    return true;
}
