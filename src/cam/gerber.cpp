/*
 * Turns a Gerber layer into a paste-dispenser program. Parse joins the lines and splits the text
 * into blocks; Block keeps the modal state (units, number format, selected aperture, D code), and
 * Coordinate turns moves into flashes and track rectangles. MergeTracks then makes further flashes
 * from the rectangles, so that BuildProgram has a single list of pads to walk, with WritePad
 * writing the dots of each. Flashes refer to apertures by index into the list, not by D code.
 * RunImport relies on an earlier Detect, which fills the lists and sets m_detected.
 */
#include "cam/gerber.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <wx/intl.h>

#include "cam/camfile.h"
#include "cam/dxfparser.h"
#include "config/formatting.h"
#include "config/logging.h"

namespace {

// The number at the start of `s` as far as it reads (C locale); 0 when none.
double LeadingNumber(const std::string& s, size_t at = 0)
{
    if (at >= s.size())
        return 0;
    const char* b = s.data() + at;
    const char* e = s.data() + s.size();
    // from_chars takes a leading "-" but no "+", hence the skip: "+5" gives 5, and a lone "+"
    // leaves an empty range, which fails and gives 0.
    if (*b == '+')
        ++b;
    double v = 0;
    if (std::from_chars(b, e, v).ec != std::errc())
        return 0;
    return v;
}

// Cuts the fraction off: "10C" gives 10, "2.7" gives 2. The bound keeps the cast within int; NaN
// fails the comparison and infinity exceeds it, so both give 0.
int LeadingInt(const std::string& s, size_t at)
{
    const double v = LeadingNumber(s, at);
    return std::fabs(v) < 1e9 ? static_cast<int>(v) : 0;
}

// snprintf follows the C locale in force, which may print 0.45 as "0,45", while the program text
// needs the dot. Commas are replaced throughout the result, so a format passed here must hold none
// of its own.
std::string Fmt(const char* format, double v)
{
    char buf[96];
    snprintf(buf, sizeof buf, format, v);
    for (char* p = buf; *p; ++p)
        if (*p == ',')
            *p = '.';
    return buf;
}

std::string Fmt2(const char* format, double a, double b)
{
    char buf[160];
    snprintf(buf, sizeof buf, format, a, b);
    for (char* p = buf; *p; ++p)
        if (*p == ',')
            *p = '.';
    return buf;
}

std::string FmtI(const char* format, int a, int b = 0)
{
    char buf[96];
    snprintf(buf, sizeof buf, format, a, b);
    return buf;
}

} // namespace

Gerber_RS274X::Gerber_RS274X(const wxString& fileName, CamHooks hooks) : m_fileName(fileName), m_hooks(std::move(hooks))
{
}

int Gerber_RS274X::Detect()
{
    m_detected = false;
    if (Parse(m_fileName) && !m_apertures.empty() && !m_flashes.empty()) {
        m_detected = true;
        return 100;
    }
    return 0;
}

// Resets the reading state first, so that nothing of an earlier parse is left. The result tells
// whether the file could be opened, not whether it held pads; callers look at the lists for that.
bool Gerber_RS274X::Parse(const wxString& fileName)
{
    m_apertures.clear();
    m_flashes.clear();
    m_tracks.clear();
    m_unitFactor = 25.4;
    m_curX = m_curY = 0;
    m_xInt = m_xDec = m_yInt = m_yDec = 0;
    m_aperture = -1;
    m_dCode = 2;
    m_badD = m_noAperture = m_unclosed = 0;
    m_unknownFlash = 0;
    m_realFlashes = 0;
    m_trailingZeros = false;
    m_error.clear();

    std::ifstream in(NarrowFileName(fileName), std::ios::binary);
    if (!in)
        return false;
    // Line ends carry no meaning: the lines are joined without a separator.
    std::string text, line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        text += line;
    }
    size_t pos = 0;
    const size_t n = text.size();
    // The next "%" at or after pos, looked up again only once passed: a
    // search from every data block would read the rest of the file each
    // time (seconds for a layer of megabytes).
    size_t nextPct = text.find('%');
    while (pos < n) {
        if (text[pos] == '%') {
            // Extended command: blocks up to the closing "%"; a file that
            // ends inside one ends the command there.
            size_t close = text.find('%', pos + 1);
            if (close == std::string::npos) {
                ++m_unclosed;
                close = n;
            }
            size_t b = pos + 1;
            bool first = true;
            // Stars looked for inside the command only.
            auto starIn = [&text, close](size_t from) {
                const void* p = from < close ? std::memchr(text.data() + from, '*', close - from) : nullptr;
                return p ? static_cast<size_t>(static_cast<const char*>(p) - text.data()) : std::string::npos;
            };
            // In an aperture macro the blocks after the name are its primitives; passing just the
            // first block on keeps them from being read as drawing commands. A command without "*"
            // passes nothing on.
            for (size_t star = starIn(b); star != std::string::npos; star = starIn(b)) {
                if (first)
                    Block(text.substr(b, star - b)); // the command's first block decides
                first = false;
                b = star + 1;
            }
            pos = close + 1;
        } else {
            const size_t star = text.find('*', pos);
            if (star == std::string::npos)
                break; // trailing text without "*"
            if (nextPct != std::string::npos && nextPct < pos)
                nextPct = text.find('%', pos);
            const size_t pct = nextPct;
            // Going on to the "%" without calling Block drops the fragment; it would otherwise run
            // up to the first "*" inside the extended command and swallow its start.
            if (pct != std::string::npos && pct < star) {
                pos = pct; // a data fragment without "*" before an extended command
                continue;
            }
            Block(text.substr(pos, star - pos));
            pos = star + 1;
        }
    }
    // m_realFlashes also counts flashes of unknown apertures, so a layer with lines and nothing
    // but polygon pads is not taken for an outline; it gets the message about left-out flashes
    // instead.
    const bool drawnOnly = m_realFlashes == 0 && !m_tracks.empty();
    if (drawnOnly) {
        // No paste layer: one pad over the whole drawing would be dispensed.
        m_tracks.clear();
        m_error = "the layer has drawn lines and no flashed pads; it is no paste layer";
        CamMessage(m_hooks, "Gerber: the layer has drawn lines and no flashed pads (a board outline or a copper "
                            "layer?); it is not converted as a dispensing layer.");
    }
    // Has to wait for the last block: a later track may join two pads, and the apertures appended
    // here must not be found by a D code of the file.
    MergeTracks();
    if (m_unknownFlash > 0)
        CamMessage(m_hooks, wxString::Format("Gerber: %d flashes of apertures other than circles and rectangles "
                                             "(obround, polygon, macro) are left out.",
                                             m_unknownFlash));
    if (m_badD + m_noAperture + m_unclosed > 0) {
        wxString msg;
        if (m_badD)
            msg += wxString::Format("Error in D-Kommando (%d)\n", m_badD);
        if (m_noAperture)
            msg += wxString::Format("D01 ohne Blende (%d)\n", m_noAperture);
        if (m_unclosed)
            msg += "Unvollständiger Befehl am Dateiende\n";
        CamMessage(m_hooks, msg);
    }
    LogMessage(0x406, "Gerber: Import finished");
    return true;
}

// Takes one block without its "*" and tests its prefix from the top; a block that fits no branch
// is dropped. What is set here holds for the blocks that follow, so the order in the file matters:
// units and number format before coordinates, an aperture definition before its selection.
void Gerber_RS274X::Block(const std::string& b)
{
    auto starts = [&b](const char* p) { return b.rfind(p, 0) == 0; };
    if (b.empty() || starts("G75") || starts("G70") || starts("OF") || starts("IP") || starts("LP") || starts("AM"))
        return;
    if (starts("FS")) {
        // FS[L|T|D][A|I][Nn][Gn]XabYab[Dn][Mn]: the digits after X and Y.
        auto digits = [&b](char letter, int& i, int& d) {
            // "FSLAX24Y24" gives two digits before and four after the decimal point for both axes.
            // A letter that is missing or not followed by two digits leaves the former counts.
            const size_t at = b.find(letter, 2);
            if (at == std::string::npos || at + 2 >= b.size() || !std::isdigit(static_cast<unsigned char>(b[at + 1])) ||
                !std::isdigit(static_cast<unsigned char>(b[at + 2])))
                return;
            i = b[at + 1] - '0';
            d = b[at + 2] - '0';
        };
        digits('X', m_xInt, m_xDec);
        digits('Y', m_yInt, m_yDec);
        m_trailingZeros = b.size() > 2 && b[2] == 'T';
        return;
    }
    if (starts("M")) {
        if (starts("MO"))
            m_unitFactor = b.compare(2, 2, "MM") == 0 ? 1.0 : 25.4;
        return;
    }
    // "ADD10R,0.06X0.03" in an inch file becomes code 10 with 1.524 by 0.762 mm; without the "X"
    // part the rectangle is a square. Reading a number stops at the first character that cannot
    // belong to it, so the hole of "C,0.5X0.2" is ignored.
    if (starts("ADD")) {
        // The whole code, however many digits it has.
        size_t i = 3;
        while (i < b.size() && b[i] >= '0' && b[i] <= '9')
            ++i;
        if (i == 3 || i >= b.size())
            return;
        GerberAperture a;
        a.code = LeadingInt(b, 3);
        const char shape = b[i];
        const size_t comma = b.find(',', i);
        if (comma == std::string::npos)
            return;
        if (shape == 'C') {
            a.width = a.height = LeadingNumber(b, comma + 1) * m_unitFactor;
        } else if (shape == 'R') {
            const size_t x = b.find('X', comma);
            a.width = LeadingNumber(b, comma + 1) * m_unitFactor;
            a.height = x == std::string::npos ? a.width : LeadingNumber(b, x + 1) * m_unitFactor;
        } else {
            return;
        }
        m_apertures.push_back(a);
        return;
    }
    if (starts("G54") && b.size() > 3 && b[3] == 'D') {
        Block(b.substr(3)); // "G54D10": select the aperture
        return;
    }
    if (starts("D")) {
        const int d = LeadingInt(b, 1);
        // A bare D01 or D03 block has no coordinates and places a pad at the current point;
        // m_dCode keeps its value. A bare D02 changes nothing.
        if (d == 1 || d == 3) {
            Flash(m_curX, m_curY);
        } else if (d >= 10) {
            // An aperture that is not known selects none: its flashes never
            // take the size of the one before.
            m_aperture = -1;
            for (size_t i = 0; i < m_apertures.size(); ++i)
                if (m_apertures[i].code == d)
                    m_aperture = static_cast<int>(i);
        }
        return;
    }
    if (starts("X") || starts("Y") || ((starts("G01") || starts("G1")) && b.find_first_of("XY") != std::string::npos)) {
        Coordinate(b.substr(b.find_first_of("XY")));
        return;
    }
}

void Gerber_RS274X::Coordinate(const std::string& b)
{
    // Coordinates are modal: a missing X, Y or D keeps its last value.
    const bool trailing = m_trailingZeros;
    // Puts the decimal point into a number written without one. With two digits before and four
    // after the point, "X15000" is filled to "015000" and read as 1.5; with trailing zeros
    // omitted, "X015" is filled to "015000" and gives 1.5 as well. The result is still in file
    // units; found stays false when the letter is missing or has no digits or sign after it.
    auto value = [&b, trailing](char letter, int intDigits, int decDigits, bool& found) {
        found = false;
        const size_t at = b.find(letter);
        if (at == std::string::npos)
            return 0.0;
        size_t end = at + 1;
        while (end < b.size() && (std::isdigit(static_cast<unsigned char>(b[end])) || b[end] == '-' || b[end] == '+'))
            ++end;
        std::string t = b.substr(at + 1, end - at - 1);
        if (t.empty())
            return 0.0;
        found = true;
        std::string sign;
        if (t[0] == '-' || t[0] == '+') {
            sign = t.substr(0, 1);
            t.erase(0, 1);
        }
        const size_t need = static_cast<size_t>(std::max(0, intDigits + decDigits));
        while (!trailing && t.size() + sign.size() < need)
            t.insert(0, "0");
        const size_t dec = static_cast<size_t>(std::max(0, decDigits));
        // Trailing zeros omitted: the digits stand from the left.
        while (trailing && t.size() < need)
            t.push_back('0');
        if (dec > 0 && t.size() >= dec)
            t.insert(t.size() - dec, ".");
        return LeadingNumber(sign == "-" ? "-" + t : t);
    };
    bool hasX = false, hasY = false;
    const double x = value('X', m_xInt, m_xDec, hasX) * m_unitFactor;
    const double y = value('Y', m_yInt, m_yDec, hasY) * m_unitFactor;
    const double nx = hasX ? x : m_curX;
    const double ny = hasY ? y : m_curY;
    const size_t dAt = b.find('D');
    if (dAt != std::string::npos)
        m_dCode = LeadingInt(b, dAt + 1);
    switch (m_dCode) {
    case 1:
        if (m_aperture < 0 || m_aperture >= static_cast<int>(m_apertures.size())) {
            ++m_noAperture; // a line needs a width
        } else {
            const GerberAperture& a = m_apertures[static_cast<size_t>(m_aperture)];
            // The box around the line, widened by half the aperture: (0,0) to (10,0) with a circle
            // of 1 gives X -0.5 to 10.5 and Y -0.5 to 0.5. A slanting line fills its whole
            // bounding box.
            m_tracks.push_back({std::min(m_curX, nx) - a.width / 2, std::max(m_curX, nx) + a.width / 2,
                                std::min(m_curY, ny) - a.height / 2, std::max(m_curY, ny) + a.height / 2});
        }
        m_curX = nx;
        m_curY = ny;
        break;
    case 2:
        m_curX = nx;
        m_curY = ny;
        break;
    case 3:
        m_curX = nx;
        m_curY = ny;
        Flash(nx, ny);
        break;
    default:
        // The current point stays where it was. The code is modal, so later blocks without a D are
        // counted here too until one brings a new code.
        ++m_badD;
        break;
    }
}

// Counts before the check, because Parse needs the number of flashes whatever their aperture. An
// m_aperture of -1 stands both for none selected and for an unknown code. The stored index stays
// valid, as the importer just appends apertures until the next Parse.
void Gerber_RS274X::Flash(double x, double y)
{
    ++m_realFlashes;
    if (m_aperture < 0 || m_aperture >= static_cast<int>(m_apertures.size())) {
        ++m_unknownFlash;
        return;
    }
    m_flashes.push_back({x, y, m_aperture});
}

void Gerber_RS274X::MergeTracks()
{
    // Each pad grows from the first track left: every track that touches
    // its rectangle (widened by 0.01) joins it, until none does.  The
    // result does not depend on the order in which tracks join, so the
    // tracks are looked up in a grid of cells instead of one by one.
    auto overlaps = [](const GerberTrack& e, const GerberTrack& b) {
        return b.xMin <= e.xMax && b.xMax >= e.xMin && b.yMin <= e.yMax && b.yMax >= e.yMin;
    };
    const size_t n = m_tracks.size();
    if (n == 0)
        return;
    double x0 = m_tracks[0].xMin, x1 = m_tracks[0].xMax, y0 = m_tracks[0].yMin, y1 = m_tracks[0].yMax;
    for (const GerberTrack& t : m_tracks) {
        x0 = std::min(x0, t.xMin);
        x1 = std::max(x1, t.xMax);
        y0 = std::min(y0, t.yMin);
        y1 = std::max(y1, t.yMax);
    }
    // About one track per cell, at most 1024 cells a side; tracks that
    // would cover many cells are kept in one list that every step scans.
    const int side = static_cast<int>(std::clamp(std::sqrt(static_cast<double>(n)), 1.0, 1024.0));
    const double spanX = std::isfinite(x1 - x0) ? x1 - x0 : 0, spanY = std::isfinite(y1 - y0) ? y1 - y0 : 0;
    const double cw = spanX > 0 ? spanX / side : 1, ch = spanY > 0 ? spanY / side : 1;
    // floor places the upper edge of the box at index side, and a widened pad can reach outside
    // the box; the clamp moves both into the border cells. It comes before the cast, so that no
    // value beyond int reaches it.
    auto cellX = [&](double x) {
        const double c = std::floor((x - x0) / cw);
        return static_cast<int>(std::clamp(std::isfinite(c) ? c : 0.0, 0.0, static_cast<double>(side - 1)));
    };
    auto cellY = [&](double y) {
        const double c = std::floor((y - y0) / ch);
        return static_cast<int>(std::clamp(std::isfinite(c) ? c : 0.0, 0.0, static_cast<double>(side - 1)));
    };
    constexpr long long MaxCellsPerTrack = 64;
    std::vector<std::vector<size_t>> cells(static_cast<size_t>(side) * static_cast<size_t>(side));
    std::vector<size_t> large;
    for (size_t i = 0; i < n; ++i) {
        const GerberTrack& t = m_tracks[i];
        const int ax = cellX(t.xMin), bx = cellX(t.xMax), ay = cellY(t.yMin), by = cellY(t.yMax);
        // A track over 8 by 8 cells is still entered in each of them; one over 9 by 8 goes to the
        // list. Without the limit a single large track could be entered in the whole grid.
        if (static_cast<long long>(bx - ax + 1) * (by - ay + 1) > MaxCellsPerTrack) {
            large.push_back(i);
            continue;
        }
        for (int cy = ay; cy <= by; ++cy)
            for (int cx = ax; cx <= bx; ++cx)
                cells[static_cast<size_t>(cy) * side + cx].push_back(i);
    }
    std::vector<char> alive(n, 1);
    std::vector<GerberTrack> pads;
    for (size_t first = 0; first < n; ++first) {
        if (!alive[first])
            continue;
        alive[first] = 0;
        GerberTrack a = m_tracks[first];
        // A round tests against e, fixed at its start; tracks that touch just the newly grown part
        // are found in the next round. For tracks X 0..1 and 1.005..2 on the same Y, e reaches
        // 1.01, the second joins, a becomes 0..2 and another round follows. A round that leaves a
        // unchanged ends the pad.
        for (bool grown = true; grown;) {
            grown = false;
            const GerberTrack e{a.xMin - 0.01, a.xMax + 0.01, a.yMin - 0.01, a.yMax + 0.01};
            const GerberTrack before = a;
            auto take = [&](size_t j) {
                if (!alive[j] || !overlaps(e, m_tracks[j]))
                    return;
                const GerberTrack& b = m_tracks[j];
                alive[j] = 0;
                a = {std::min(a.xMin, b.xMin), std::max(a.xMax, b.xMax), std::min(a.yMin, b.yMin),
                     std::max(a.yMax, b.yMax)};
            };
            const int ax = cellX(e.xMin), bx = cellX(e.xMax), ay = cellY(e.yMin), by = cellY(e.yMax);
            for (int cy = ay; cy <= by; ++cy)
                for (int cx = ax; cx <= bx; ++cx) {
                    // Joined tracks leave their cells: a cell inside the
                    // rectangle is empty after its first look.
                    std::vector<size_t>& cell = cells[static_cast<size_t>(cy) * side + cx];
                    for (size_t k = 0; k < cell.size();) {
                        take(cell[k]);
                        // The last entry moves into the gap, so k stays and that entry is looked
                        // at next. Tracks that joined through another cell are removed here too.
                        if (!alive[cell[k]]) {
                            cell[k] = cell.back();
                            cell.pop_back();
                        } else {
                            ++k;
                        }
                    }
                }
            for (size_t k = 0; k < large.size();) {
                take(large[k]);
                if (!alive[large[k]]) {
                    large[k] = large.back();
                    large.pop_back();
                } else {
                    ++k;
                }
            }
            grown = a.xMin != before.xMin || a.xMax != before.xMax || a.yMin != before.yMin || a.yMax != before.yMax;
        }
        pads.push_back(a);
    }
    m_tracks.clear();
    for (const GerberTrack& a : pads) {
        const GerberTrack e{a.xMin - 0.01, a.xMax + 0.01, a.yMin - 0.01, a.yMax + 0.01};
        const double w = e.xMax - e.xMin, h = e.yMax - e.yMin;
        int index = -1;
        for (size_t i = 0; i < m_apertures.size() && index < 0; ++i)
            if (std::fabs(m_apertures[i].width - w) < 0.05 && std::fabs(m_apertures[i].height - h) < 0.05)
                index = static_cast<int>(i);
        if (index < 0) {
            // The flash below refers to the index, so the code just fills the field: with three
            // apertures listed, the new one gets code 103 and index 3.
            m_apertures.push_back({static_cast<int>(m_apertures.size()) + 100, w, h});
            index = static_cast<int>(m_apertures.size()) - 1;
        }
        m_flashes.push_back({(e.xMin + e.xMax) / 2, (e.yMin + e.yMax) / 2, index});
    }
}

// Lets the absolute A position swing back instead of adding up over thousands of dots: from 0,
// dots of 20 go to 20, 0, 20, 0. The travel has the same size either way; the sense of the feed is
// given by the line that SetDirection writes.
void Gerber_RS274X::MoveA(int amount)
{
    if (m_aPosition > 0)
        m_aPosition -= amount;
    else
        m_aPosition += amount;
}

// Writes a line on a change of direction only. m_forward therefore has to match the last #O3 line
// before the pads, which is why BuildProgram sets it together with its header line.
void Gerber_RS274X::SetDirection(std::string& out, bool forward)
{
    if (forward == m_forward)
        return;
    m_forward = forward;
    out += forward ? "#O3=1\n" : "#O3=0\n";
}

void Gerber_RS274X::WritePad(std::string& out, int a)
{
    if (a < 0 || a >= static_cast<int>(m_apertures.size()))
        return;
    const GerberSettings& s = settings;
    const double d = s.needleDiameter;
    const double pitch = 1.5 * d;
    const GerberAperture& ap = m_apertures[static_cast<size_t>(a)];
    // Dots along one side, at a pitch of 1.5 needle diameters. A needle of 0.3 gives a pitch of
    // 0.45: a side of 1.524 comes to 3.05, so 3 dots, and one of 0.762 to 1.36, so 1. A side
    // shorter than the needle still gets one dot. The upper limit keeps the cast within int and
    // also catches NaN.
    auto count = [&](double size) {
        const double v = (size - d / 2) / pitch;
        const int c = v < 1e6 ? static_cast<int>(v) : 1000000;
        return std::max(1, c);
    };
    const int nx = count(ap.width), ny = count(ap.height);
    // A pad of more dots than any board pad holds is no pad (a broken
    // aperture or a needle far too thin): it gets no dots and is reported.
    if (static_cast<long long>(nx) * ny > MaxDotsPerPad) {
        ++m_oversize;
        return;
    }
    // The grid's centre on the pad's centre, for odd and even counts.
    const double ox = (nx - 1) / 2.0 * pitch, oy = (ny - 1) / 2.0 * pitch;
    // Moves from the pad's centre to the first dot: three dots at a pitch of 0.45 start 0.45
    // before the centre, two start 0.225 before it. #10 keeps the X of the first column, to which
    // each new row returns.
    if (nx > 1 || ny > 1) {
        out += Fmt2("G0 X=X-%.3f Y=Y-%.3f", ox, oy) + "\n";
        out += "#10=X\n";
    }
    for (int i = 0; i < ny; ++i) {
        if (i > 0)
            out += Fmt("G0 X=#10 Y=Y+%.3f", pitch) + "\n";
        for (int j = 0; j < nx; ++j) {
            if (j > 0)
                out += Fmt("G0 X=X+%.3f", pitch) + "\n";
            out += Fmt("G1 Z%.3f F5000", s.zDispense) + "\n";
            SetDirection(out, true);
            MoveA(s.dotSize);
            out += FmtI("G1 A%d F%d", m_aPosition, s.dotSpeed) + "\n";
            if (s.dotRetract != 0) {
                SetDirection(out, false);
                MoveA(s.dotRetract);
                out += FmtI("G1 A%d F%d", m_aPosition, s.dotSpeed) + "\n";
            }
            out += Fmt("G0 Z%.3f", s.zTravel) + "\n";
        }
    }
}

// Expects the lists filled by Parse and heights that include the board, as RunImport leaves them.
// Dot position, direction and the count of skipped pads start afresh, so a second call writes the
// same text.
std::string Gerber_RS274X::BuildProgram()
{
    const GerberSettings& s = settings;
    std::string out;
    m_oversize = 0;
    // Comments in the operator's language.
    auto tr = [](const char* text) { return wxGetTranslation(text).utf8_string(); };
    out += tr("(Gerberfile Importfilter for Quorvane)") + "\n";
    out += tr("(dispenser program, one dot grid per pad)") + "\n";
    out += tr("(paste dispenser)") + "\n%\nG54\nG0Z20\nM6 T01\nG79 " + tr("(measure the tool length)") + "\nG43\n";
    out += "#O3=1 " + tr("(dispenser forwards)") + "\n";
    m_forward = true;
    out += "#O8=1 " + tr("(compressed air)") + "\n";
    m_aPosition = 0;
    out += FmtI("G0 A=A+%d", s.approach / 2) + "\n";
    out += FmtI("G0 A=A-%d", s.approach / 2) + "\n";
    m_aPosition += s.dotRetract;
    out += FmtI("G0 A=A-%d", m_aPosition) + "\n";
    out += "M01 " + tr("(waiting for the operator: clean the needle)") + "\n";
    out += Fmt("G0 Z%.3f", s.zTravel) + "\n";
    for (const GerberFlash& f : m_flashes) {
        out += Fmt2("G0 X%.3f Y%.3f", f.x, f.y) + "\n";
        WritePad(out, f.aperture);
    }
    out += "#O8=0 " + tr("(compressed air off)") + "\nG0 Z50\n#O3=0 " + tr("(dispenser backwards)") + "\n";
    for (int k = 0; k < 2; ++k) {
        MoveA(s.retract / 2);
        out += FmtI("G0 A%d", m_aPosition) + "\n";
    }
    out += "\nM30\n\n";
    if (m_oversize > 0)
        CamMessage(m_hooks, wxString::Format("%d pads with more than %d dots skipped", m_oversize,
                                             static_cast<int>(MaxDotsPerPad)));
    return out;
}

// Needs a Detect that found pads. The settings start from the defaults each time, and a cancelled
// dialog clears m_detected, so another try needs a new Detect.
bool Gerber_RS274X::RunImport(GerberDialog& dialog)
{
    settings = GerberSettings();
    if (m_detected) {
        if (dialog.Show(settings)) {
            // The dialog's heights leave the board out, the program's include it: with the
            // defaults, 2.0 becomes 3.6 and 0.21 becomes 1.81.
            settings.zTravel += settings.pcbHeight;
            settings.zDispense += settings.pcbHeight;
        } else {
            m_detected = false;
        }
    }
    if (!m_detected)
        return false;
    // A needle of no width gives no dot grid, a dot speed of 0 a move that
    // never ends: such settings write nothing.
    if (!(settings.needleDiameter > 0) || settings.dotSpeed <= 0) {
        m_error = "needle diameter and dot speed must be above 0";
        CamMessage(m_hooks, "Needle diameter and dot speed must be above 0.");
        return false;
    }
    // The needle travels between the dots above the height at which it
    // dispenses; a travel at or below it drags the needle over the board.
    if (!(settings.zTravel > settings.zDispense)) {
        m_error = "the travel height must lie above the dispensing height";
        CamMessage(m_hooks, wxString::Format("The travel height (Z-Heigth G0 and PCB height: %.3f) must lie above the "
                                             "dispensing height (Z-Heigth G1 and PCB height: %.3f); nothing is written.",
                                             settings.zTravel, settings.zDispense));
        return false;
    }
    const std::string name = NarrowFileName(m_fileName) + ".nc";
    if (std::string why; !WriteFileAtomic(name, BuildProgram(), true, &why)) {
        m_error = ProgramNotWrittenText(name, why);
        return false;
    }
    m_fileName += ".nc";
    return true;
}
