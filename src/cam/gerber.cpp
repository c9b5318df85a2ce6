#include "cam/gerber.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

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
    if (*b == '+')
        ++b;
    double v = 0;
    if (std::from_chars(b, e, v).ec != std::errc())
        return 0;
    return v;
}

int LeadingInt(const std::string& s, size_t at)
{
    const double v = LeadingNumber(s, at);
    return std::fabs(v) < 1e9 ? static_cast<int>(v) : 0;
}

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
            for (size_t star = text.find('*', b); star != std::string::npos && star < close;
                 star = text.find('*', b)) {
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
            const size_t pct = text.find('%', pos);
            if (pct != std::string::npos && pct < star) {
                pos = pct; // a data fragment without "*" before an extended command
                continue;
            }
            Block(text.substr(pos, star - pos));
            pos = star + 1;
        }
    }
    MergeTracks();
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

void Gerber_RS274X::Block(const std::string& b)
{
    auto starts = [&b](const char* p) { return b.rfind(p, 0) == 0; };
    if (b.empty() || starts("G75") || starts("G70") || starts("OF") || starts("IP") || starts("LP") || starts("AM"))
        return;
    if (starts("FS")) {
        if (b.size() >= 10) {
            auto digit = [&b](size_t i) { return b[i] >= '0' && b[i] <= '9' ? b[i] - '0' : 0; };
            m_xInt = digit(5);
            m_xDec = digit(6);
            m_yInt = digit(8);
            m_yDec = digit(9);
        }
        return;
    }
    if (starts("M")) {
        if (starts("MO"))
            m_unitFactor = b.compare(2, 2, "MM") == 0 ? 1.0 : 25.4;
        return;
    }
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
        if (d == 1 || d == 3) {
            m_flashes.push_back({m_curX, m_curY, m_aperture});
        } else if (d >= 10) {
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
    auto value = [&b](char letter, int intDigits, int decDigits, bool& found) {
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
        while (t.size() + sign.size() < need)
            t.insert(0, "0");
        const size_t dec = static_cast<size_t>(std::max(0, decDigits));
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
        m_flashes.push_back({nx, ny, m_aperture});
        break;
    default:
        ++m_badD;
        break;
    }
}

void Gerber_RS274X::MergeTracks()
{
    auto overlaps = [](const GerberTrack& e, const GerberTrack& b) {
        return b.xMin <= e.xMax && b.xMax >= e.xMin && b.yMin <= e.yMax && b.yMax >= e.yMin;
    };
    while (!m_tracks.empty()) {
        GerberTrack a = m_tracks.front();
        bool grown = true;
        while (grown) {
            grown = false;
            const GerberTrack e{a.xMin - 0.01, a.xMax + 0.01, a.yMin - 0.01, a.yMax + 0.01};
            // Rectangles that intersect, contain or cross the pad belong to it.
            for (size_t i = 1; i < m_tracks.size(); ++i) {
                if (overlaps(e, m_tracks[i])) {
                    const GerberTrack& b = m_tracks[i];
                    a = {std::min(a.xMin, b.xMin), std::max(a.xMax, b.xMax), std::min(a.yMin, b.yMin),
                         std::max(a.yMax, b.yMax)};
                    m_tracks.erase(m_tracks.begin() + static_cast<long>(i));
                    grown = true;
                    break;
                }
            }
        }
        const GerberTrack e{a.xMin - 0.01, a.xMax + 0.01, a.yMin - 0.01, a.yMax + 0.01};
        const double w = e.xMax - e.xMin, h = e.yMax - e.yMin;
        int index = -1;
        for (size_t i = 0; i < m_apertures.size() && index < 0; ++i)
            if (std::fabs(m_apertures[i].width - w) < 0.05 && std::fabs(m_apertures[i].height - h) < 0.05)
                index = static_cast<int>(i);
        if (index < 0) {
            m_apertures.push_back({static_cast<int>(m_apertures.size()) + 100, w, h});
            index = static_cast<int>(m_apertures.size()) - 1;
        }
        m_flashes.push_back({(e.xMin + e.xMax) / 2, (e.yMin + e.yMax) / 2, index});
        m_tracks.erase(m_tracks.begin());
    }
}

void Gerber_RS274X::MoveA(int amount)
{
    if (m_aPosition > 0)
        m_aPosition -= amount;
    else
        m_aPosition += amount;
}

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

std::string Gerber_RS274X::BuildProgram()
{
    const GerberSettings& s = settings;
    std::string out;
    m_oversize = 0;
    out += "(Gerberfile Importfilter for Quorvane)\n";
    out += "(dispenser program, one dot grid per pad)\n";
    out += "(Pasten-Dispenser)\n%\nG54\nG0Z20\nM6 T01\nG79 (Werkzeuglaenge vermessen)\nG43\n";
    out += "#O3=1 (Dispenser Richtung)\n";
    m_forward = true;
    out += "#O8=1 (Druckluft)\n";
    m_aPosition = 0;
    out += FmtI("G0 A=A+%d", s.approach / 2) + "\n";
    out += FmtI("G0 A=A-%d", s.approach / 2) + "\n";
    m_aPosition += s.dotRetract;
    out += FmtI("G0 A=A-%d", m_aPosition) + "\n";
    out += "M01 (Warten auf Benutzer, Kan\xFCle putzen)\n";
    out += Fmt("G0 Z%.3f", s.zTravel) + "\n";
    for (const GerberFlash& f : m_flashes) {
        out += Fmt2("G0 X%.3f Y%.3f", f.x, f.y) + "\n";
        WritePad(out, f.aperture);
    }
    out += "#O8=0 (Druckluft aus)\nG0 Z50\n#O3=0 (Dispenser r\xFC"
           "ckw\xE4rts)\n";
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

bool Gerber_RS274X::RunImport(GerberDialog& dialog)
{
    settings = GerberSettings();
    if (m_detected) {
        if (dialog.Show(settings)) {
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
    const std::string name = NarrowFileName(m_fileName) + ".nc";
    if (!WriteFileAtomic(name, BuildProgram(), true, &m_error))
        return false;
    m_fileName += ".nc";
    return true;
}
