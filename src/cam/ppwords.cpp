// G-code words of the post-processor: numbers with a decimal point whatever
// the locale, suppression of unchanged values, origin offset, line numbers,
// and the tool change blocks of every import mode.
#include <cfloat>
#include <charconv>
#include <cstring>
#include <string_view>
#include <wx/intl.h>

#include "cam/ncnumbers.h"
#include "cam/postprocessor.h"

namespace {

std::string Word(const char* letter, double v)
{
    std::string s(letter);
    AppendFixed(s, v, 4);
    return s;
}

} // namespace

// Turns a decimal comma into a point and drops trailing zeros: "12,500" becomes "12.5" and
// "12,000" becomes "12". Text without a comma is returned as it is, which protects the zeros of a
// whole number such as "100".
void NormaliseNumber(std::string& text)
{
    if (text.find(',') == std::string::npos)
        return;
    // The comma itself sorts below '1', so it needs its own test; without it the loop would run on
    // into the integer part and shorten "10,0" to "1".
    while (!text.empty() && text.back() != ',' && text.back() < '1')
        text.pop_back();
    if (!text.empty() && text.back() == ',')
        text.pop_back();
    for (char& c : text)
        if (c == ',')
            c = '.';
}

// Returns nothing when X has not changed since the last word. The remembered value is the
// coordinate without originOffset, and all comparisons use that form; storing the shifted value
// would break the suppression. Setting lastX to DBL_MAX forces the next word out.
std::string PostProcessor::FormatX(double x)
{
    if (x == modal.lastX)
        return std::string();
    modal.lastX = x;
    return Word(" X", x + originOffset.x);
}

std::string PostProcessor::FormatY(double y)
{
    if (y == modal.lastY)
        return std::string();
    modal.lastY = y;
    return Word(" Y", y + originOffset.y);
}

// With suppressUnchanged false the word is written even if the height is the same, for places
// where the line needs its Z.
std::string PostProcessor::FormatZ(double z, bool suppressUnchanged)
{
    if (suppressUnchanged && z == modal.lastZ)
        return std::string();
    modal.lastZ = z;
    return Word(" Z", z + originOffset.z);
}

std::string PostProcessor::FormatI(double i)
{
    if (i == modal.lastI)
        return std::string();
    modal.lastI = i;
    return Word(" I", i);
}

std::string PostProcessor::FormatK(double k)
{
    if (k == modal.lastK)
        return std::string();
    modal.lastK = k;
    return Word(" K", k);
}

std::string PostProcessor::FormatF(double feed)
{
    if (feed == modal.lastFeed)
        return std::string();
    modal.lastFeed = feed;
    std::string s(" F");
    s += NcShort(feed);
    return s;
}

std::string PostProcessor::FormatS(int value)
{
    return " S" + std::to_string(value);
}

// The R height is remembered as the last Z, so a following suppressed Z word to the same height is
// left out.
std::string PostProcessor::FormatR(double height)
{
    modal.lastZ = height;
    return Word(" R", height + originOffset.z);
}

std::string PostProcessor::FormatP(double value)
{
    return Word(" P", value);
}

std::string PostProcessor::FormatQ(double value)
{
    return Word(" Q", value);
}

std::string PostProcessor::FormatXYZ(double x, double y, double z)
{
    modal.lastX = x;
    modal.lastY = y;
    return Word(" X", x + originOffset.x) + Word(" Y", y + originOffset.y) + Word(" Z", z + originOffset.z);
}

std::string PostProcessor::ModalWord(const char* word)
{
    return std::string(" ") + word;
}

// X and Y are suppressed separately, so a move along one axis names that axis alone. With both
// unchanged the result is empty, and EmitLine then writes no line.
std::string PostProcessor::RapidXY(double x, double y)
{
    const std::string s = FormatX(x) + FormatY(y);
    return s.empty() ? s : " G0 " + s;
}

std::string PostProcessor::RapidZ(double z, bool suppressUnchanged)
{
    const std::string s = FormatZ(z, suppressUnchanged);
    return s.empty() ? s : " G0 " + s;
}

std::string PostProcessor::Arc(double x, double y, double cx, double cy, bool clockwise, double feed, const double* z)
{
    double i, j;
    if (circleIJAbsolute) {
        i = cx + originOffset.x;
        j = cy + originOffset.y;
    } else {
        i = cx - modal.lastX;
        j = cy - modal.lastY;
    }
    std::string s = ModalWord(clockwise ? "G2" : "G3");
    s += Word(" X", x + originOffset.x);
    s += Word(" Y", y + originOffset.y);
    s += Word(" I", i);
    s += Word(" J", j);
    if (z)
        s += FormatZ(*z, true);
    s += FormatF(feed);
    modal.lastX = x;
    modal.lastY = y;
    return s;
}

std::string PostProcessor::ArcMove(double x, double y, double cx, double cy, bool clockwise, double feed)
{
    return Arc(x, y, cx, cy, clockwise, feed, nullptr);
}

std::string PostProcessor::HelixMove(double x, double y, double cx, double cy, bool clockwise, double feed, double z)
{
    return Arc(x, y, cx, cy, clockwise, feed, &z);
}

// The height is given when it differs from that of the previous M15, otherwise the bare word is
// enough. FormatR also records it as the last Z.
std::string PostProcessor::M15Word(double height)
{
    if (height == modal.lastM15Height)
        return "M15";
    modal.lastM15Height = height;
    return "M15" + FormatR(height);
}

// P and Q are suppressed independently: after P1 Q2, a call with 1 and 3 writes Q alone.
std::string PostProcessor::M14Word(double p, double q)
{
    std::string s = "M14";
    if (p != modal.lastM14P) {
        modal.lastM14P = p;
        s += FormatP(p);
    }
    if (q != modal.lastM14Q) {
        modal.lastM14Q = q;
        s += FormatQ(q);
    }
    return s;
}

std::string PostProcessor::RotationWord(double x, double y, double angle)
{
    std::string s = "G68" + FormatX(x) + FormatY(y);
    s += Word(" R", angle);
    return s;
}

std::string PostProcessor::EmitLine(const std::string& line)
{
    std::string out;
    EmitLine(out, line);
    return out;
}

// Writes one program line. An empty line is dropped before the counter moves, so suppressed moves
// leave no gap in the numbering, which advances by 10.
void PostProcessor::EmitLine(std::string& out, const std::string& line)
{
    if (line.empty())
        return;
    if (!lineNumbers) {
        out += line;
        out += '\n';
        return;
    }
    lineCounter += 10;
    // "N<number> " + line + "\n", every pair of blanks made one blank in one
    // pass from the left (the number's blank pairs with a leading one).
    char num[16];
    auto r = std::to_chars(num, num + sizeof num, lineCounter);
    out += 'N';
    // to_chars adds no terminating zero, so the end of the digits is taken from r.ptr.
    out.append(num, r.ptr);
    out += ' ';
    // Spans up to and with the first blank of each pair; the second is left.
    const std::string_view rest(line);
    size_t i = line[0] == ' ' ? 1 : 0;
    for (size_t pair; (pair = rest.find("  ", i)) != std::string_view::npos; i = pair + 2)
        out.append(rest, i, pair + 1 - i);
    out.append(rest, i);
    out += '\n';
}

// --- tool change ---------------------------------------------------------------

void PostProcessor::WriteToolChange(std::string& text, int layerIndex, bool drill, int segmentIndex)
{
    const PPLayerSettings& L = layers[layerIndex].settings;
    // The comment brings its own line breaks and is appended directly, not through EmitLine, so it
    // gets no line number.
    const std::string comment = comments ? "\n" + wxGetTranslation("(Tool Change)").utf8_string() + "\n" : "";
    if (smartWopMode || smartWopMultiTool) {
        const int tool = drill ? L.drillTool : L.tool;
        if (tool != modal.lastTool) {
            modal.lastTool = tool;
            // Remembered together with the tool, so that the next call with the same tool and
            // speed writes nothing, and one with a new speed writes a new S word.
            modal.lastSpindleSpeed = L.spindleSpeed;
            text += comment;
            if (smartWopMode) {
                EmitLine(text, "M66 T" + std::to_string(tool));
                EmitLine(text, "M3 S" + NcFixed(L.spindleSpeed, 0));
            } else {
                EmitLine(text, "M6 T" + std::to_string(tool));
                EmitLine(text, "M3 S" + NcFixed(L.spindleSpeed, 0));
                EmitLine(text, ModalWord("G43"));
            }
            // The tool change moves the machine: the next moves are
            // written in full, the safe height first.
            modal.lastX = modal.lastY = modal.lastZ = DBL_MAX;
        } else if (!(L.spindleSpeed == modal.lastSpindleSpeed)) {
            modal.lastSpindleSpeed = L.spindleSpeed;
            if (smartWopMode)
                EmitLine(text, "G53" + ModalWord("G0") + FormatZ(0, true));
            EmitLine(text, "M3 S" + NcFixed(L.spindleSpeed, 0));
        }
        return;
    }
    // The tool and the spindle state must survive the reset; otherwise a layer with an unchanged
    // tool would bring another tool change or spindle start.
    const int keep = modal.lastTool;
    const bool started = modal.spindleStarted;
    ResetModalState();
    modal.lastTool = keep;
    modal.spindleStarted = started;
    // Drilling takes the layer's drillTool. Otherwise a segment with its own values overrides the
    // layer's tool; an index outside the segment list, such as -1, means the layer's tool.
    int tool = L.tool;
    if (drill)
        tool = L.drillTool;
    else if (segmentIndex >= 0 && segmentIndex < static_cast<int>(layers[layerIndex].segments.size()) &&
             layers[layerIndex].segments[segmentIndex].ownValues)
        tool = layers[layerIndex].segments[segmentIndex].tool;
    if (tool == modal.lastTool) {
        // No tool change (tool 0, the tool in the spindle): the spindle
        // still starts at the layer's speed before the first cut.
        if (!started && !tangentialKnife) {
            modal.spindleStarted = true;
            modal.lastSpindleSpeed = L.spindleSpeed;
            EmitLine(text, (horseShoeMode ? "M4 S" : "M3 S") + NcFixed(L.spindleSpeed, 0));
        }
        return;
    }
    modal.lastTool = tool;
    modal.spindleStarted = !tangentialKnife;
    modal.lastSpindleSpeed = L.spindleSpeed;
    if (horseShoeMode) {
        text += comment;
        EmitLine(text, "M6 T" + std::to_string(tool));
        EmitLine(text, "M4 S" + NcFixed(L.spindleSpeed, 0));
        EmitLine(text, "G55");
        EmitLine(text, ModalWord("G0") + FormatZ(safeZ, true));
    } else if (tangentialKnife) {
        // Tool 0 stands for no change, so the knife writes no lines for it.
        if (tool == 0)
            return;
        text += comment;
        EmitLine(text, "M5");
        EmitLine(text, "G53 G0 " + FormatZ(safeZ, true));
        EmitLine(text, "M6 T" + std::to_string(tool));
        EmitLine(text, "M3 S" + NcFixed(L.spindleSpeed, 0));
        ResetModalState();
    } else {
        text += comment;
        EmitLine(text, "M5 G0 " + FormatZ(safeZ, true));
        EmitLine(text, "M6 T" + std::to_string(tool));
        EmitLine(text, "M3 S" + NcFixed(L.spindleSpeed, 0));
        // The tool change moves the machine: the way back to the safe height
        // and the next position are written in full.
        modal.lastX = modal.lastY = modal.lastZ = DBL_MAX;
        EmitLine(text, ModalWord("G0") + FormatZ(safeZ, true));
    }
}
