#include "cam/hpglparser.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <strings.h>
#include <wx/intl.h>

#include "cam/camfile.h"
#include "cam/dxfparser.h"
#include "config/constants.h"
#include "config/coordinates.h"
#include "config/formatting.h"
#include "config/logging.h"
#include "machine/generalparams.h"

namespace {

bool IsLetter(char c)
{
    return std::isalpha(static_cast<unsigned char>(c)) != 0;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The length of a word that names no number ("nan", "inf", "infinity", in
// any case) standing at `pos` as a parameter, else 0.  Such a word comes
// from a program that printed a broken value; it is read as no number so
// that the plot is refused, not read as the command its letters resemble.
size_t NoNumberWord(const char* s, size_t pos, size_t len)
{
    auto word = [&](const char* w) {
        size_t n = std::strlen(w);
        if (pos + n > len || strncasecmp(s + pos, w, n) != 0)
            return size_t{0};
        return pos + n < len && IsLetter(s[pos + n]) ? size_t{0} : n;
    };
    for (const char* w : {"infinity", "inf", "nan"})
        if (const size_t n = word(w))
            return n;
    return 0;
}

// "%g" without the locale: a decimal comma never reaches the program.  Our
// interpreter reads no exponent: where "%g" would write one (a magnitude of
// 1e6 and more, or below 1e-4) the number is written with three decimals.
std::string FormatG(double v)
{
    char buf[400];
    snprintf(buf, sizeof buf, "%g", v);
    if (std::strpbrk(buf, "eE")) {
        snprintf(buf, sizeof buf, "%.3f", v);
        char* end = buf + std::strlen(buf);
        if (std::strpbrk(buf, ".,")) {
            while (end[-1] == '0')
                *--end = 0;
            if (end[-1] == '.' || end[-1] == ',')
                *--end = 0;
        }
        if (std::strcmp(buf, "-0") == 0)
            return "0";
    }
    for (char* p = buf; *p; ++p)
        if (*p == ',')
            *p = '.';
    return buf;
}

std::string Format3(double v)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%0.3f", v);
    for (char* p = buf; *p; ++p)
        if (*p == ',')
            *p = '.';
    return buf;
}

} // namespace

HPGL_Parser::HPGL_Parser()
{
    // A file without IN draws in the state that IN gives, not at scale 0.
    SetInitialState();
}

void HPGL_Parser::SetInitialState()
{
    penUp = true;
    newPolyline = false;
    unitFactor = 1;
    absolute = true;
    curX = curY = 0;
    scaleX = scaleY = 0.025;
    scaleMode = 0;
    p1x = p1y = p2x = p2y = 0;
    scOn = false;
    labelEnd = 3;
}

void HPGL_Parser::Reset()
{
    elementTotal = 0;
    pens.clear();
    params.clear();
    polylines.clear();
    current = HPGL_Polyline();
    refusal.clear();
    leftOut.clear();
}

double HPGL_Parser::GetProgress() const
{
    if (fileSize <= 0)
        return 0;
    return static_cast<double>(elementTotal) * 100.0 / static_cast<double>(fileSize);
}

int HPGL_Parser::FindPen(int pen) const
{
    for (size_t i = 0; i < pens.size(); ++i)
        if (pens[i].pen == pen)
            return static_cast<int>(i);
    return -1;
}

HPGL_Pen& HPGL_Parser::PenFor(double p)
{
    for (auto& rec : pens)
        if (static_cast<double>(rec.pen) == p)
            return rec;
    HPGL_Pen rec;
    rec.pen = std::fabs(p) < 2147483648.0 ? static_cast<int>(p) : 0;
    pens.push_back(rec);
    return pens.back();
}

void HPGL_Parser::SetCorel(bool corel)
{
    Corel = corel;
    if (corel == parsedCorel || !usesScaling || parsedPath.empty())
        return;
    const std::vector<HPGL_Pen> kept = pens;
    Parse(parsedPath);
    for (const HPGL_Pen& pen : kept) {
        const int i = FindPen(pen.pen);
        if (i >= 0)
            pens[static_cast<size_t>(i)] = pen;
    }
}

void HPGL_Parser::Parse(const std::string& path)
{
    Reset();
    // Read again (SetCorel), the plot starts from the state IN gives.
    SetInitialState();
    currentPen = 0;
    scaled = false;
    parsedPath = path;
    parsedCorel = Corel;
    usesScaling = false;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return;
    std::fseek(f, 0, SEEK_END);
    fileSize = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    penUp = true;
    minX = minY = DBL_MAX;
    maxX = maxY = -DBL_MAX;

    std::map<std::string, long> unsupported;
    bool inLabel = false; // label text runs on to its terminator
    std::string line;
    char chunk[8192];
    bool more = true;
    lineNo = 0;
    while (more) {
        line.clear();
        ++lineNo;
        // One line, however long (a command and its parameters stand on one).
        for (;;) {
            if (!std::fgets(chunk, sizeof chunk, f)) {
                more = false;
                break;
            }
            line += chunk;
            if (!line.empty() && line.back() == '\n')
                break;
        }
        if (line.empty() && !more)
            break;
        const char* s = line.c_str();
        const size_t len = line.size();
        size_t pos = 0;
        for (;;) {
            if (inLabel) {
                const void* t = std::memchr(s + pos, labelEnd, len - pos);
                if (!t) {
                    pos = len;
                    break;
                }
                pos = static_cast<size_t>(static_cast<const char*>(t) - s) + 1;
                inLabel = false;
            }
            // Mnemonic: the next two consecutive letters.
            while (pos + 1 < len && !(IsLetter(s[pos]) && IsLetter(s[pos + 1])))
                ++pos;
            if (pos + 1 >= len)
                break;
            const char mn[3] = {s[pos], s[pos + 1], 0};
            pos += 2;
            if (mn[0] == 'L' && mn[1] == 'B') {
                // Label text is no command, whatever letters it holds.
                ++unsupported[mn];
                inLabel = true;
                continue;
            }
            if (mn[0] == 'D' && mn[1] == 'T') {
                // The character right after DT ends labels; none: ETX.
                if (pos < len && s[pos] != ';' && s[pos] != '\n' && s[pos] != '\r' && s[pos] != 0) {
                    labelEnd = s[pos];
                    ++pos;
                } else {
                    labelEnd = 3;
                }
                continue;
            }
            params.clear();
            // Numbers up to the next letter.
            while (pos < len) {
                const char c = s[pos];
                const bool sign = c == '-' || c == '+';
                if (const size_t w = NoNumberWord(s, sign ? pos + 1 : pos, len)) {
                    params.push_back(std::numeric_limits<double>::quiet_NaN());
                    pos += w + (sign ? 1 : 0);
                    continue;
                }
                if (IsLetter(c))
                    break;
                if (IsDigit(c) || c == '-' || c == '+' || c == '.') {
                    size_t end = pos + 1;
                    while (end < len && (IsDigit(s[end]) || s[end] == '.'))
                        ++end;
                    // A number with an exponent is no plotter's, but it is
                    // read as the number it is (and refused when it lies
                    // beyond the range), not as a command "E".
                    bool tinyExponent = false;
                    if (end < len && (s[end] == 'e' || s[end] == 'E') && IsDigit(s[end - 1])) {
                        size_t e = end + 1;
                        const bool negative = e < len && s[e] == '-';
                        if (e < len && (s[e] == '-' || s[e] == '+'))
                            ++e;
                        if (e < len && IsDigit(s[e])) {
                            while (e < len && IsDigit(s[e]))
                                ++e;
                            end = e;
                            tinyExponent = negative;
                        }
                    }
                    // Read in the C locale, whatever the program's locale:
                    // "10.5" is 10.5 everywhere, ".5" is 0.5.
                    const char* from = s + pos;
                    if (*from == '+')
                        ++from;
                    double v = 0;
                    const auto r = std::from_chars(from, s + end, v);
                    if (r.ec == std::errc::result_out_of_range) {
                        // More digits than a double holds: beyond every
                        // bound (a fraction that small is 0).
                        const char* digit = std::find_if(from, s + end, [](char ch) { return ch >= '1' && ch <= '9'; });
                        const char* point = std::find(from, s + end, '.');
                        v = digit < point && !tinyExponent ? HUGE_VAL : 0;
                        if (*(s + pos) == '-')
                            v = -v;
                    } else if (r.ec != std::errc()) {
                        v = 0;
                    }
                    params.push_back(v);
                    pos = end;
                } else {
                    ++pos;
                }
            }
            static const char* const known[] = {"IN", "DF", "IP", "SC", "VS", "WU", "PW", "SP",
                                                "PU", "PD", "PA", "PR", "AA", "AR", "LT"};
            bool isKnown = false;
            for (const char* k : known)
                isKnown = isKnown || (k[0] == mn[0] && k[1] == mn[1]);
            if (isKnown) {
                command[0] = mn[0];
                command[1] = mn[1];
                ExecuteCommand(mn, params.size());
            } else {
                ++unsupported[mn];
            }
        }
    }
    ExecuteCommand("PU", 0);
    std::fclose(f);
    // One summary line instead of a line per command on the standard output.
    if (!unsupported.empty()) {
        std::string list;
        for (const auto& [m, count] : unsupported) {
            if (list.size() > 200) {
                list += " ...";
                break;
            }
            list += " " + m + "(" + std::to_string(count) + ")";
            std::string name;
            for (char c : m)
                name += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
            leftOut += (leftOut.empty() ? "" : ", ") + name + " " + std::to_string(count);
        }
        LogMessage(0x404, "HPGL: Command not supported:%s", list.c_str());
    }
}

void HPGL_Parser::ExecuteCommand(const char* m, size_t n)
{
    const std::vector<double>& p = params;
    auto is = [m](const char* k) { return m[0] == k[0] && m[1] == k[1]; };
    if (is("IN")) {
        // The plotter's state starts afresh; what was drawn stays.
        if (!penUp) {
            newPolyline = true;
            penUp = true;
            AddPoints(0, 0, false);
        }
        SetInitialState();
        newPolyline = true;
    } else if (is("DF")) {
        // The settings go back to their defaults; what was drawn stays, as
        // with IN (a pen-down stroke ends here).
        if (!penUp) {
            newPolyline = true;
            penUp = true;
            AddPoints(0, 0, false);
        }
        absolute = true;
        newPolyline = true;
    } else if (is("IP")) {
        if (n == 0) {
            p1x = p1y = p2x = p2y = 0;
        } else if (n == 2) {
            // P1 only: P2 moves with it, their distance kept.
            p2x += p[0] - p1x;
            p2y += p[1] - p1y;
            p1x = p[0];
            p1y = p[1];
        } else if (n == 4) {
            p1x = p[0];
            p1y = p[1];
            p2x = p[2];
            p2y = p[3];
        }
    } else if (is("SC")) {
        if (n == 0) {
            scaleX = scaleY = 0.025;
            scOn = false;
        } else if (n >= 4) {
            const int mode = n >= 5 && std::isfinite(p[4]) && std::fabs(p[4]) < 2e9 ? static_cast<int>(p[4]) : 0;
            if (mode == 0 || mode == 1) {
                // Equal bounds give no scale: such an SC is ignored.
                if (p[1] == p[0] || p[3] == p[2])
                    return;
                scaleMode = mode;
                sc01X = (p2x - p1x) / (p[1] - p[0]) * 0.025;
                sc01Y = (p2y - p1y) / (p[3] - p[2]) * 0.025;
                scLeft = n >= 6 ? p[5] : 50;
                scBottom = n >= 7 ? p[6] : 50;
            } else {
                scaleMode = mode;
                if (mode == 2) {
                    sc2X = p[1] * 0.025;
                    sc2Y = p[3] * 0.025;
                } else {
                    refusal = "HPGL: the plot uses an unknown scaling type (SC); it is not converted.";
                    return;
                }
            }
            scOn = true;
            usesScaling = true;
            scType = mode;
            scX1 = p[0];
            scX2 = p[1];
            scY1 = p[2];
            scY2 = p[3];
        }
    } else if (is("VS")) {
        if (n == 2 && std::fabs(p[1]) < 2147483648.0)
            PenFor(p[1]).feed = p[0];
    } else if (is("WU")) {
        if (n == 1 && p[0] == 0)
            unitFactor = 1;
    } else if (is("PW")) {
        if (n == 2 && std::fabs(p[1]) < 2147483648.0)
            PenFor(p[1]).pw = p[0] * unitFactor;
    } else if (is("SP")) {
        if (n == 1) {
            // A pen number that no record can hold would draw with a pen
            // that no tool stands for.
            if (!(std::fabs(p[0]) < 2147483648.0)) {
                if (refusal.empty())
                    refusal = std::string(wxString::Format("HPGL: line %ld: SP selects pen %.15g, beyond the pen "
                                                           "numbers 0 to 2147483647; the plot is not converted.",
                                                           lineNo, p[0])
                                              .utf8_str());
                return;
            }
            newPolyline = true;
            if (p[0] == 0) {
                currentPen = 0;
            } else {
                currentPen = static_cast<int>(p[0]);
                PenFor(p[0]).used = true;
            }
        }
    } else if (is("PU")) {
        if (!penUp) {
            newPolyline = true;
            penUp = true;
            AddPoints(0, 0, !absolute);
        }
        if (n > 0)
            AddPoints(n, 0, !absolute);
    } else if (is("PD")) {
        EnsureDefaultPen();
        if (penUp) {
            newPolyline = true;
            penUp = false;
        }
        if (n > 0)
            AddPoints(n, 0, !absolute);
    } else if (is("PA") || is("PR")) {
        absolute = is("PA");
        EnsureDefaultPen();
        if (n > 0)
            AddPoints(n, 0, !absolute);
    } else if (is("AA") || is("AR")) {
        // The centre of AA is absolute, that of AR relative; the plot mode
        // of PA and PR stays as it is.
        EnsureDefaultPen();
        if (n >= 3)
            AddPoints(n, 1, is("AR"));
    }
    // LT: accepted, no effect.
}

void HPGL_Parser::ToPlotter(double& x, double& y, bool relative) const
{
    if (!scOn || parsedCorel)
        return;
    double fx, fy, ox = p1x, oy = p1y;
    if (scType == 2) {
        // Plotter units per user unit from P1 on.
        fx = scX2;
        fy = scY2;
    } else {
        // The user bounds onto P1/P2; isotropic: the smaller factor for
        // both axes, the spare room split by the left/bottom percentages.
        fx = (p2x - p1x) / (scX2 - scX1);
        fy = (p2y - p1y) / (scY2 - scY1);
        if (scType == 1) {
            const double f = std::min(std::fabs(fx), std::fabs(fy));
            const double sx = std::copysign(f, fx), sy = std::copysign(f, fy);
            ox += ((p2x - p1x) - (scX2 - scX1) * sx) * scLeft / 100;
            oy += ((p2y - p1y) - (scY2 - scY1) * sy) * scBottom / 100;
            fx = sx;
            fy = sy;
        }
    }
    if (relative) {
        x *= fx;
        y *= fy;
    } else {
        x = ox + (x - scX1) * fx;
        y = oy + (y - scY1) * fy;
    }
}

void HPGL_Parser::EnsureDefaultPen()
{
    if (!pens.empty())
        return;
    HPGL_Pen rec;
    rec.pen = 0;
    rec.tool = 1;
    rec.used = true;
    pens.push_back(rec);
}

bool HPGL_Parser::OutOfRange(std::initializer_list<double> values)
{
    for (double v : values)
        if (!(std::fabs(v) <= MaxPlotterUnits)) {
            if (refusal.empty())
                refusal = std::string(wxString::Format("HPGL: line %ld: %s goes to a point beyond the plotter's "
                                                       "range of %.0f plotter units (or one that is no number); "
                                                       "the plot is not converted.",
                                                       lineNo, command, MaxPlotterUnits)
                                          .utf8_str());
            return true;
        }
    return false;
}

void HPGL_Parser::AddPoints(size_t n, int kind, bool relative)
{
    if (newPolyline && !current.elements.empty()) {
        polylines.push_back(std::move(current));
        current = HPGL_Polyline();
        newPolyline = false;
    }
    if (current.elements.empty()) {
        current.pen = currentPen;
        current.penUp = penUp;
        // A stroke is drawn from where the pen went down: that point is
        // part of the drawing's extents as much as its end points.
        if (!penUp && n > 0) {
            minX = std::min(minX, curX);
            maxX = std::max(maxX, curX);
            minY = std::min(minY, curY);
            maxY = std::max(maxY, curY);
        }
    }
    const std::vector<double>& p = params;
    if (n > 0 && scOn && !parsedCorel && scType != 2 && (p2x == p1x || p2y == p1y) && refusal.empty())
        refusal = "HPGL: the plot scales its drawing (SC) onto scaling points that it does not set (IP); its size "
                  "is unknown and it is not converted.";
    size_t i = 0;
    while (i < n) {
        HPGL_Element e;
        if (kind == 0) {
            if (i + 1 >= n)
                break;
            e.kind = 0;
            double x = p[i], y = p[i + 1];
            ToPlotter(x, y, relative);
            e.x = relative ? curX + x : x;
            e.y = relative ? curY + y : y;
            i += 2;
            if (OutOfRange({e.x, e.y})) {
                ++elementTotal; // a plot still, if one that is refused
                continue;
            }
            curX = e.x;
            curY = e.y;
        } else {
            if (i + 2 >= n)
                break;
            double ux = p[i], uy = p[i + 1];
            ToPlotter(ux, uy, relative);
            const double cx = relative ? curX + ux : ux;
            const double cy = relative ? curY + uy : uy;
            const double a = p[i + 2];
            double angle = 0, radius = 0, dx = 0, dy = 0;
            CartesianToPolar(curX - cx, curY - cy, &angle, &radius);
            PolarToCartesian(angle + a, radius, &dx, &dy);
            e.kind = 1;
            e.x = cx;
            e.y = cy;
            e.clockwise = a < 0;
            e.sweep = std::fabs(a);
            e.endX = cx + dx;
            e.endY = cy + dy;
            i = n; // one arc per command
            if (OutOfRange({cx, cy, e.endX, e.endY})) {
                ++elementTotal; // a plot still, if one that is refused
                continue;
            }
            curX = e.endX;
            curY = e.endY;
        }
        current.elements.push_back(e);
        ++elementTotal;
        if (!penUp) {
            minX = std::min(minX, curX);
            maxX = std::max(maxX, curX);
            minY = std::min(minY, curY);
            maxY = std::max(maxY, curY);
        }
    }
}

// --- writer ------------------------------------------------------------------

std::string HPGL_Parser::LinePrefix()
{
    if (!withln)
        return {};
    lineNumber += 10;
    return "N" + std::to_string(lineNumber) + " ";
}

std::string HPGL_Parser::FeedWord(double f)
{
    if (f == lastFeed)
        return {};
    lastFeed = f;
    return " F" + FormatG(f);
}

std::string HPGL_Parser::XWord(double x, bool force)
{
    if (x == lastX && !force)
        return {};
    lastX = x;
    return " X" + FormatG(OutX(x));
}

std::string HPGL_Parser::YWord(double y, bool force)
{
    if (y == lastY && !force)
        return {};
    lastY = y;
    return " Y" + FormatG(OutY(y));
}

std::string HPGL_Parser::ArcLine(double ex, double ey, double cx, double cy, bool clockwise, double feed)
{
    double i, j;
    if (centreAbs) {
        i = OutX(cx);
        j = OutY(cy);
    } else {
        i = (cx - lastX) * scaleX;
        j = (cy - lastY) * scaleY;
    }
    lastX = ex;
    lastY = ey;
    return LinePrefix() + (clockwise ? "G2" : "G3") + " X" + Format3(OutX(ex)) + " Y" + Format3(OutY(ey)) + " I" +
           Format3(i) + " J" + Format3(j) + FeedWord(feed) + "\n";
}

bool HPGL_Parser::BuildProgram(const std::string& base, std::string& out)
{
    atSafeZ = false;
    lineNumber = 0;
    if (polylines.empty())
        return false;
    const std::string safe = FormatG(ZG0); // the full height, never rounded
    // Comments in the operator's language.
    auto tr = [](const char* text) { return wxGetTranslation(text).utf8_string(); };
    out += wxString::Format(wxGetTranslation("(%s HPGL Import Filter)"), Constants::AppName()).utf8_string() + "\n";
    out += wxString::Format(wxGetTranslation("(Filter Version: %s)"), version).utf8_string() + "\n";
    out += wxString::Format(wxGetTranslation("(converted from: %s )"), wxString::FromUTF8(base)).utf8_string() + "\n";
    centreAbs = GetGeneralParams().CenterAbs;
    out += tr(centreAbs ? "(circle mode JK absolute)" : "(circle mode JK relative)") + "\n";
    out += "%\n\n";
    out += LinePrefix() + (constVel ? "G64 " + tr("(constant velocity mode)") : "G61 " + tr("(exact stop mode)")) + "\n";
    out += LinePrefix() + "G21 " + tr("(metric)") + "\n";
    out += LinePrefix() + "G90\n";
    out += LinePrefix() + "G0 Z" + safe + " " + tr("(move to secure Z-hight)") + "\n\n";
    atSafeZ = true;
    lastFeed = 0;
    curSpindle = 0;
    curTool = -1;
    // No pen is in the machine yet: the first stroke changes to its tool and
    // starts the spindle, also when it is drawn with pen 0.
    penOut = false;
    // A tool that cuts as soon as it is on (torch, beam, jet) is switched
    // off before every travel and on again at every cut start.
    const bool cutsWhenOn = ToolCutsWhenOn(GetGeneralParams().MachineType);
    bool toolOn = false;
    char speedText[64] = "0";
    auto toSafeZ = [&] {
        if (cutsWhenOn && toolOn) {
            out += LinePrefix() + "M5\n";
            toolOn = false;
        }
        if (!atSafeZ) {
            out += LinePrefix() + "G0 Z" + safe + "\n";
            atSafeZ = true;
        }
    };

    if (!scaled) {
        // The scale is adjusted once per parser, however often it writes.
        // User units of SC were mapped to plotter units while reading.
        scaled = true;
        if (!metric) {
            scaleX *= 1.016;
            scaleY *= 1.016;
        }
    }
    offX = offY = 0;
    const bool haveExtents = minX <= maxX && minY <= maxY;
    if (haveExtents && OffsetSel == 1) {
        offX = -minX;
        offY = -minY;
    } else if (haveExtents && OffsetSel == 2) {
        offX = -(minX + (maxX - minX) / 2);
        offY = -(minY + (maxY - minY) / 2);
    }
    firstMove = true;

    // Where the plotter pen stands before each polyline (the end of the one
    // before, skipped or not).
    double penX = 0, penY = 0;
    for (const HPGL_Polyline& pl : polylines) {
        const double startX = penX, startY = penY;
        for (const HPGL_Element& e : pl.elements) {
            penX = e.kind == 1 ? e.endX : e.x;
            penY = e.kind == 1 ? e.endY : e.y;
        }
        const int idx = FindPen(pl.pen);
        if (idx >= 0 && !pens[static_cast<size_t>(idx)].active)
            continue;
        // A pen without record is never cut with: its moves are travel.
        const bool travel = pl.penUp || idx < 0;
        if (idx >= 0 && (!penOut || pl.pen != curPenOut)) {
            const HPGL_Pen& pen = pens[static_cast<size_t>(idx)];
            curTool = pen.tool;
            curSpindle = pen.spindleSpeed;
            curPenOut = pl.pen;
            penOut = true;
            out += "\n" + tr("(Tool Change)") + "\n";
            toSafeZ();
            out += LinePrefix() + "M6 T" + std::to_string(curTool) + "\n";
            snprintf(speedText, sizeof speedText, "%0.f", curSpindle);
            if (!cutsWhenOn)
                out += LinePrefix() + "M3 S" + speedText + "\n";
            out += LinePrefix() + "G0 Z" + safe + "\n";
            if (!firstMove)
                out += LinePrefix() + "G0" + XWord(lastX, true) + YWord(lastY, true) + "\n";
        }
        if (travel) {
            toSafeZ();
        } else {
            const HPGL_Pen& pen = pens[static_cast<size_t>(idx)];
            // A stroke begins where its pen was put down: the tool travels
            // there at safe height first, for the plot's first stroke too
            // (the machine stands anywhere before it) and after a skipped
            // polyline.
            if (firstMove || startX != lastX || startY != lastY) {
                toSafeZ();
                out += LinePrefix() + "G0" + XWord(startX, firstMove) + YWord(startY, firstMove) + "\n";
                firstMove = false;
            }
            out += LinePrefix() + "G1 Z" + FormatG(pen.zDepth) + FeedWord(pen.zFeed) + "\n";
            atSafeZ = false;
            if (cutsWhenOn && !toolOn) {
                out += LinePrefix() + "M3 S" + speedText + "\n";
                toolOn = true;
            }
        }
        xyFeed = idx >= 0 ? pens[static_cast<size_t>(idx)].feed : 0;
        for (const HPGL_Element& e : pl.elements) {
            if (e.kind == 0) {
                if (travel) {
                    out += LinePrefix() + "G0" + XWord(e.x, firstMove) + YWord(e.y, firstMove) + "\n";
                } else {
                    out += LinePrefix() + "G1" + XWord(e.x, firstMove) + YWord(e.y, firstMove) + FeedWord(xyFeed) +
                           "\n";
                }
                firstMove = false;
            } else if (e.kind == 1) {
                firstMove = false;
                if (travel) {
                    // Travel ends where the arc ends; no arc in the air.
                    out += LinePrefix() + "G0" + XWord(e.endX, false) + YWord(e.endY, false) + "\n";
                } else {
                    out += ArcLine(e.endX, e.endY, e.x, e.y, e.clockwise, xyFeed);
                }
            } else {
                out += "AT still not supported \n";
            }
        }
    }
    if (cutsWhenOn && toolOn) {
        out += LinePrefix() + "M5\n";
        toolOn = false;
    }
    out += LinePrefix() + "G0 Z" + safe + "\n";
    out += LinePrefix() + "M5\n";
    out += LinePrefix() + "M30\n";
    out += LinePrefix() + "%\n";
    return true;
}

bool HPGL_Parser::WriteGCode(const std::string& base, std::string* error)
{
    std::string out;
    if (!refusal.empty()) {
        wxLogMessage("HPGL_Parser:: %s", refusal.c_str());
        if (error)
            *error = refusal;
        return false;
    }
    if (!BuildProgram(base, out)) {
        wxLogMessage("HPGL_Parser:: No NC Data in HPGL File");
        if (error)
            *error = "No NC Data in HPGL File";
        return false;
    }
    std::string why;
    if (!WriteFileAtomic(base + ".nc", out, true, &why)) {
        wxLogMessage("HPGL_Parser:: Could not write NC File");
        if (error)
            *error = ProgramNotWrittenText(base + ".nc", why);
        return false;
    }
    return true;
}

// --- importhpgl --------------------------------------------------------------

importhpgl::importhpgl(const wxString& name) : fileName(name) {}

int importhpgl::Analyse()
{
    Parse(NarrowFileName(fileName));
    if (GetProgress() > 2.0) {
        recognised = true;
        return 100;
    }
    return 0;
}

bool importhpgl::RunImport(HpglImportDialog& dialog, std::string* error)
{
    if (!recognised)
        return false;
    if (!refusal.empty()) {
        CamMessage(hooks, wxString::FromUTF8(refusal));
        if (error)
            *error = refusal;
        return false;
    }
    HpglImportChoice c;
    if (dialog.Show(*this, c)) {
        OffsetSel = c.offsetSelection;
        SetCorel(c.corel);
        metric = c.metric;
        withln = c.lineNumbers;
        ZG0 = ParseDouble(c.safeZ);
        constVel = c.constantVelocity;
        dialog.SaveConfig();
    } else {
        recognised = false;
    }
    if (!recognised)
        return false;
    if (!WriteGCode(NarrowFileName(fileName), error))
        return false;
    if (!leftOut.empty())
        CamMessage(hooks, wxString::Format("HPGL: left out of the plot: %s.", wxString::FromUTF8(leftOut)));
    fileName += ".nc";
    return true;
}
