// The travel check of an imported program, read from its text: no rapid at
// or below the top of the material (a rapid straight up, out of a groove,
// excepted), no plunge at a place the program has not reached, and the beam
// off on every travel of a raster program.
//
// The program is read line by line in absolute coordinates: comments and
// line numbers are left out, G0..G3 are modal, G53 and G28 moves and a
// tool change (M6, M66) leave the position unknown (the machine moved it),
// the knife's M15 lifts it, and its M14 plunges at the place it stands.
// A Z the program has not set yet is where the machine stands: rapids in XY
// there are not counted (a program without Z words never moves Z).
//
// Threads: any; plain functions on a text.
#pragma once
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qvtest {

// One line of a program as its words: the letters with their numbers, the
// G and M words as lists.
struct NcWords {
    std::map<char, double> axis; // X Y Z R S F I J P Q ...
    std::vector<int> g, m;
    bool Has(char letter) const { return axis.count(letter) != 0; }
};

inline NcWords ReadNcWords(const std::string& line)
{
    NcWords w;
    std::string text;
    int depth = 0;
    for (char c : line) {
        if (c == '(')
            ++depth;
        else if (c == ')')
            depth = depth > 0 ? depth - 1 : 0;
        else if (depth == 0)
            text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    for (size_t i = 0; i < text.size();) {
        const char letter = text[i];
        if (!std::isalpha(static_cast<unsigned char>(letter))) {
            ++i;
            continue;
        }
        char* end = nullptr;
        const double v = std::strtod(text.c_str() + i + 1, &end);
        const size_t next = static_cast<size_t>(end - text.c_str());
        if (next == i + 1) { // a letter without a number
            ++i;
            continue;
        }
        if (letter == 'G')
            w.g.push_back(static_cast<int>(std::lround(v * 10)) % 10 == 0 ? static_cast<int>(std::lround(v)) : -1);
        else if (letter == 'M')
            w.m.push_back(static_cast<int>(std::lround(v)));
        else if (letter != 'N')
            w.axis[letter] = v;
        i = next;
    }
    return w;
}

// Where the program moves the tool against the top of the material `top`
// (work coordinates): one text for each fault, with its line number.
inline std::vector<std::string> TravelProblems(const std::string& program, double top)
{
    std::vector<std::string> problems;
    constexpr double eps = 1e-6;
    int motion = 0;
    double x = 0, y = 0, z = 0;
    bool xKnown = false, yKnown = false, zKnown = false;
    std::istringstream in(program);
    std::string line;
    int number = 0;
    auto say = [&](const char* what) {
        problems.push_back("line " + std::to_string(number) + " \"" + line + "\": " + what);
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const NcWords w = ReadNcWords(line);
        bool machineCoordinates = false, home = false;
        for (int g : w.g) {
            if (g >= 0 && g <= 3)
                motion = g;
            machineCoordinates = machineCoordinates || g == 53;
            home = home || g == 28;
        }
        for (int m : w.m) {
            if (m == 6 || m == 66) // the tool change moves the machine
                xKnown = yKnown = zKnown = false;
            if (m == 15) // the knife up
                zKnown = false;
            if (m == 14 && !(xKnown && yKnown))
                say("the knife goes down at a place the program has not reached");
        }
        if (home || machineCoordinates) {
            if (w.Has('X') || home)
                xKnown = false;
            if (w.Has('Y') || home)
                yKnown = false;
            if (w.Has('Z') || home)
                zKnown = false;
            continue;
        }
        bool cycle = false;
        for (int g : w.g)
            cycle = cycle || g == 81 || g == 82 || g == 83;
        if (cycle) {
            // A drilling cycle: to the hole at the height it stands, to R,
            // down and back.
            if (zKnown && z <= top + eps)
                say("the drilling cycle travels to its hole at or below the top of the material");
            if (w.Has('R') && w.axis.at('R') <= top + eps)
                say("the drilling cycle's R plane lies at or below the top of the material");
            x = w.Has('X') ? w.axis.at('X') : x;
            y = w.Has('Y') ? w.axis.at('Y') : y;
            xKnown = xKnown || w.Has('X');
            yKnown = yKnown || w.Has('Y');
            continue;
        }
        const bool hasXY = w.Has('X') || w.Has('Y');
        if (!hasXY && !w.Has('Z'))
            continue;
        const double nx = w.Has('X') ? w.axis.at('X') : x;
        const double ny = w.Has('Y') ? w.axis.at('Y') : y;
        const double nz = w.Has('Z') ? w.axis.at('Z') : z;
        const bool movesXY = (w.Has('X') && (!xKnown || std::fabs(nx - x) > eps)) ||
                             (w.Has('Y') && (!yKnown || std::fabs(ny - y) > eps));
        const bool zSet = zKnown || w.Has('Z');
        if (motion == 0) {
            const bool lift = !movesXY && zKnown && nz > z;
            if (zSet && !lift && nz <= top + eps)
                say(movesXY ? "a rapid in XY at or below the top of the material"
                            : "a rapid down to or below the top of the material");
            else if (movesXY && zKnown && z <= top + eps)
                say("a rapid in XY that starts at or below the top of the material");
        } else if (zSet && nz <= top + eps && !(xKnown && yKnown) && !movesXY) {
            say("a plunge at a place the program has not reached");
        } else if (zSet && nz <= top + eps && movesXY && !(xKnown && yKnown)) {
            say("a cut that starts at a place the program has not reached");
        }
        x = nx;
        y = ny;
        z = nz;
        xKnown = xKnown || w.Has('X');
        yKnown = yKnown || w.Has('Y');
        zKnown = zKnown || w.Has('Z');
    }
    return problems;
}

// The beam on a travel of a raster program: every rapid, arc (the turning
// loops) and feed move that burns nothing (no S word above the beam's off
// power, the moves before the picture's first sample and after its last)
// must run with the beam off: after M5, or at S0.  Returns one text for
// each travel that runs with the beam on at a power above 0, the power
// included; `burns` counts the moves that burn.
inline std::vector<std::string> BeamOnOverTravels(const std::string& program, double minS, int* burns = nullptr)
{
    std::vector<std::string> problems;
    bool on = false;
    double s = 0;
    int motion = 0;
    int burning = 0;
    std::istringstream in(program);
    std::string line;
    int number = 0;
    // Whether a move burns is read from the power it runs at: a travel has
    // S0 (or MinS, the fault) or runs after M5; the picture's moves run
    // above MinS.  Rapids and arcs are travels whatever their power.
    while (std::getline(in, line)) {
        ++number;
        const NcWords w = ReadNcWords(line);
        for (int g : w.g)
            if (g >= 0 && g <= 3)
                motion = g;
        if (w.Has('S'))
            s = w.axis.at('S');
        for (int m : w.m) {
            if (m == 3 || m == 4)
                on = true;
            if (m == 5)
                on = false;
        }
        if (!w.Has('X') && !w.Has('Y'))
            continue;
        const bool power = on && s > 0;
        const bool travel = motion != 1 || !(s > minS);
        if (travel && power) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "S%.1f", s);
            problems.push_back("line " + std::to_string(number) + " \"" + line + "\": a travel with the beam on at " +
                               buf);
        }
        burning += !travel && power;
    }
    if (burns)
        *burns = burning;
    return problems;
}

} // namespace qvtest
