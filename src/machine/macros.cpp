/*
 * Maps macro slot numbers to file names and display labels, and writes macro files with uniform
 * line ends. Slots below NumFixedMacroSlots index a fixed table of M, G and event macros; the
 * slots after it are the numbered user macros. A label comes from the first line of the macro's
 * own file if it has one there, else from the built-in description, and is translated last. The
 * file also holds a table of message texts marked for the translation catalogue.
 */
#include "machine/macros.h"

#include "machine/generalparams.h"
#include "machine/textfileio.h"

#include <wx/filename.h>
#include <wx/intl.h>

#include <filesystem>

namespace {

// One fixed slot: the file name without its extension, and the untranslated description used when
// the macro file supplies no label.
struct MacroSlot {
    const char* baseName;
    const char* description;
};

// The position in this table is the slot number, so inserting or reordering entries shifts the
// meaning of every slot behind them and of the user slots if the count changes. The entries must
// number exactly NumFixedMacroSlots: more do not compile, fewer leave null pointers at the end.
// wxTRANSLATE only marks a literal for extraction; the lookup happens when a label is requested.
const MacroSlot kMacroSlots[NumFixedMacroSlots] = {
    {"M3", wxTRANSLATE("Spindle start CW")},
    {"M4", wxTRANSLATE("Spindle start CCW")},
    {"M5", wxTRANSLATE("Spindle stop")},
    {"M6", wxTRANSLATE("Automatic tool change")},
    {"M7", wxTRANSLATE("Mist coolant on")},
    {"M8", wxTRANSLATE("Flood coolant on")},
    {"M9", wxTRANSLATE("Coolant off")},
    {"M10", wxTRANSLATE("Engage clamping")},
    {"M11", wxTRANSLATE("Release clamping")},
    {"M14", wxTRANSLATE("Pen down")},
    {"M15", wxTRANSLATE("Pen up")},
    {"M41", wxTRANSLATE("Gear shift 1")},
    {"M42", wxTRANSLATE("Gear shift 2")},
    {"M43", wxTRANSLATE("Gear shift 3")},
    {"M44", wxTRANSLATE("Gear shift 4")},
    {"M60", wxTRANSLATE("Workpiece change")},
    {"M61", wxTRANSLATE("Tool preset")},
    {"M66", wxTRANSLATE("Manual tool change")},
    {"G73", wxTRANSLATE("Drill with chip break")},
    {"G74", wxTRANSLATE("Homing")},
    {"G79", wxTRANSLATE("Length measurement")},
    {"G81", wxTRANSLATE("Simple drill")},
    {"G82", wxTRANSLATE("Face drill")},
    {"G83", wxTRANSLATE("Peck drill")},
    {"G84", wxTRANSLATE("Tapping")},
    {"G85", wxTRANSLATE("Reaming")},
    {"G86", wxTRANSLATE("Boring")},
    {"G87", wxTRANSLATE("Countersink")},
    {"G88", wxTRANSLATE("Canned cycle #8")},
    {"G89", wxTRANSLATE("Canned cycle #9")},
    {"Startup", wxTRANSLATE("Machine/Software startup")},
    {"Shutdown", wxTRANSLATE("Machine/Software shutdown")},
    {"PrgStart", wxTRANSLATE("NC-program start")},
    {"PrgEnd", wxTRANSLATE("NC-Program end")},
    {"PrgStop", wxTRANSLATE("NC-Program interruption/abort")},
    {"PrgResume", wxTRANSLATE("NC-Program resume/continue")},
};

// The number is padded to two digits, so the first user macro is "User01".
const char* const kUserMacroName = "User%02d";
const char* const kUserMacroDescription = wxTRANSLATE("User defined macro #%d");

// Used for reading labels and for the existence test alike, so both look at the same file.
wxString MacroPath(int slot)
{
    return wxFileName(Paths::GetMacroDir(), MacroFileName(slot), "txt").GetFullPath();
}

} // namespace

// The entries stay untranslated here. A catalogue lookup uses the whole text as its key, so
// trailing blanks, line breaks and spelling must match the text being looked up exactly. That is
// also why the variants starting with "Info!" or "Abort!" need entries of their own beside the
// plain ones. Translations have to keep placeholders such as %d and %f in the same order.
const char* const MacroMessageTexts[] = {
    wxTRANSLATE("Spindle on, dwell time="),
    wxTRANSLATE("Spindle stop, dwell time="),
    wxTRANSLATE("Flood coolant on"),
    wxTRANSLATE("Mist coolant on"),
    wxTRANSLATE("Coolant off"),
    wxTRANSLATE("Startup Macro"),
    wxTRANSLATE("PrgEnd Macro"),
    wxTRANSLATE("Shutdown Macro"),
    wxTRANSLATE("PrgResume Macro"),
    wxTRANSLATE("PrgStop Macro"),
    wxTRANSLATE("PrgStart Macro"),
    wxTRANSLATE("PrgEnd Macro retract Z"),
    wxTRANSLATE("PrgStop Macro retract Z"),
    wxTRANSLATE("Please insert tool no. "),
    wxTRANSLATE("Confirm toolchange"),
    wxTRANSLATE("manual toolchange"),
    wxTRANSLATE("Toolchange aborted"),
    wxTRANSLATE("Simulated toolchange, T="),
    wxTRANSLATE("Please insert tool no. %d\nwith diameter %fmm\nand perform length measurement afterwards."),
    wxTRANSLATE("Please insert tool no. %d\nwith diameter %fmm"),
    wxTRANSLATE("Edge-finder"),
    wxTRANSLATE("Z0-finder with mobile tool length probe"),
    wxTRANSLATE("Edge-finder with 3D-probe"),
    wxTRANSLATE("Edge-finder with 3D-probe (XY)"),
    wxTRANSLATE("Edge finder"),
    wxTRANSLATE("Start point"),
    wxTRANSLATE("Edge-finder with 3D-probe (X only)"),
    wxTRANSLATE("left edge not found"),
    wxTRANSLATE("Edge-finder with 3D-probe (Y only)"),
    wxTRANSLATE("front edge not found"),
    wxTRANSLATE("3D-probe must be in front of the workpiece"),
    wxTRANSLATE("Distance to corner"),
    wxTRANSLATE("Distance to corner (A)"),
    wxTRANSLATE("Distance 2nd to 3rd point (B)"),
    wxTRANSLATE("3D-probe must be at the left side of workpiece"),
    wxTRANSLATE("Center-finder with 3D-probe"),
    wxTRANSLATE("Edge-finder with rotation"),
    wxTRANSLATE("3D-probe must be at the left side of workpiece\n(Position '1')"),
    wxTRANSLATE("no offset G54..G59 selected"),
    wxTRANSLATE("probe switch not triggered"),
    wxTRANSLATE("probe switch not released"),
    wxTRANSLATE("wall of drill hole not found"),
    wxTRANSLATE("3D-probe must be located inside drill hole"),
    wxTRANSLATE("Z0-finder (simulation)"),
    wxTRANSLATE("Center-finder with 3D-probe (simulation)"),
    wxTRANSLATE("Offset G"),
    wxTRANSLATE("Z0-finder with 3D-probe"),
    wxTRANSLATE("Center-finder (inside) with 3D-probe"),
    wxTRANSLATE("Edge-finder with 3D-probe (simulation)"),
    wxTRANSLATE("Z0-finder with mobile probe"),
    wxTRANSLATE("Center-finder (outside) with 3D-probe"),
    wxTRANSLATE("Center-finder"),
    wxTRANSLATE("collision with cylinder"),
    wxTRANSLATE("wall of cylinder not found"),
    wxTRANSLATE("Z stroke"),
    wxTRANSLATE("diameter"),
    wxTRANSLATE("3D-probe must be located near center above\nthe cylinder. Please enter approx. diameter\nand distance between start point and\nmeasuring level. (or cancel to abort)"),
    wxTRANSLATE("no tool inserted"),
    wxTRANSLATE("Tool length = "),
    wxTRANSLATE("Tool length measurement (simulation)"),
    wxTRANSLATE("Tool length measurement"),
    wxTRANSLATE("undefined macro parameters, please check variables #951 and up"),
    wxTRANSLATE("Tool length measurement with mobile probe"),
    wxTRANSLATE("Plasma torch auto-level"),
    wxTRANSLATE("Torch auto Z-level (simulation)"),
    wxTRANSLATE("Plasma torch OFF"),
    wxTRANSLATE("Plasma torch ON"),
    wxTRANSLATE("Plasma off"),
    wxTRANSLATE("Plasma on, pierce delay="),
    wxTRANSLATE("ArcOk signal timeout"),
    wxTRANSLATE("Waterjet on"),
    wxTRANSLATE("Waterjet off"),
    wxTRANSLATE("Scan surface with 3D-probe"),
    wxTRANSLATE("Continue scanning? (Cancel to set new parameters)"),
    wxTRANSLATE("Surface scan"),
    wxTRANSLATE("End point"),
    wxTRANSLATE("X pitch"),
    wxTRANSLATE("Y pitch"),
    wxTRANSLATE("Current position was saved as starting point\nMove to end position and restart macro\n(or cancel to start over)"),
    wxTRANSLATE("Current position was saved as end point\nPlease enter grid pitch for X/Y directions"),
    wxTRANSLATE("Endpoint must be in X+ and Y+ direction\nrelative to starting point"),
    wxTRANSLATE("Surface must contain at least two probe\npoints in each direction"),
    wxTRANSLATE("Warning: Scanning will take very long\n(more than 200 probe points)"),
    wxTRANSLATE("Ready to start scanning?\n(cancel to abort)"),
    wxTRANSLATE("Scan surface with 3D-probe (simulation)"),
    wxTRANSLATE("Abort! Please check the machine parameter (variables #951,#952 and #960 - #964) for the tool length probe"),
    wxTRANSLATE("Abort! Please check the machine parameter (variables #952 - #953) for the tool length probe"),
    wxTRANSLATE("Info! saved tool length = "),
    wxTRANSLATE("Abort! no tool inserted"),
    wxTRANSLATE("Abort! probe switch not triggered"),
    wxTRANSLATE("Abort! probe switch not released"),
    wxTRANSLATE("Info! new tool lenght = "),
    wxTRANSLATE("Info! Spindle on, dwell time="),
    wxTRANSLATE("Info! Spindle stop, dwell time="),
    wxTRANSLATE("Info! Waterjet on, pierce delay="),
    wxTRANSLATE("Info! Waterjet off"),
    wxTRANSLATE("Water pressure="),
    wxTRANSLATE(" sand flow="),
    wxTRANSLATE("Info! Please insert tool no. "),
    wxTRANSLATE("Info! Mist coolant on"),
    wxTRANSLATE("Info! Flood coolant on"),
    wxTRANSLATE("Info! Coolant off"),
    wxTRANSLATE("Info! PrgEnd Macro retract Z"),
    wxTRANSLATE("Info! PrgResume Macro"),
    wxTRANSLATE("Info! PrgStart Macro"),
    wxTRANSLATE("Info! Shutdown Macro"),
    wxTRANSLATE("Info! Startup Macro"),
    wxTRANSLATE("Abort! no offset G54..G59 selected"),
    wxTRANSLATE("Low on Oil"),
    wxTRANSLATE("VFD Alarm"),
    wxTRANSLATE("start button"),
};
// Derived from the array, so it follows when texts are added or removed.
const int NumMacroMessageTexts = sizeof(MacroMessageTexts) / sizeof(MacroMessageTexts[0]);

// Returns the name without directory or extension. User numbers start at 1: slot
// NumFixedMacroSlots gives "User01", the next one "User02". The slot must not be negative, since
// every value outside the table is treated as a user slot.
wxString MacroFileName(int slot)
{
    if (slot >= 0 && slot < NumFixedMacroSlots)
        return kMacroSlots[slot].baseName;
    return wxString::Format(kUserMacroName, slot - NumFixedMacroSlots + 1);
}

// Fixed descriptions come back untranslated, leaving the lookup to MacroLabel, while the user text
// is already translated.
wxString MacroDefaultLabel(int slot)
{
    if (slot >= 0 && slot < NumFixedMacroSlots)
        return kMacroSlots[slot].description;
    // The lookup has to precede the formatting: the catalogue knows the text with "%d" in it, not
    // the one with the number filled in.
    return wxString::Format(wxGetTranslation(kUserMacroDescription), slot - NumFixedMacroSlots + 1);
}

// Finds the tag anywhere in the line, so a comment sign may stand before it. A line containing
// #LABEL "Probe Z" gives Probe Z; a line without the tag gives an empty string, which MacroLabel
// takes as no label.
wxString ParseMacroLabelLine(const wxString& line)
{
    int p = line.Find("#LABEL");
    if (p == wxNOT_FOUND)
        return wxString();
    // 6 is the length of "#LABEL".
    wxString text = line.Mid(p + 6);
    text.Trim(false);
    text.Trim(true);
    // Quotes are removed only as a pair. A lone quote is both first and last character; the length
    // test turns it into an empty label, as length - 2 would wrap around for it.
    if (!text.empty() && text[0] == '"' && text.Last() == '"')
        text = text.length() >= 2 ? text.Mid(1, text.length() - 2) : wxString();
    return text;
}

// An unreadable file, a first line without the tag and an empty label all end in the default text,
// so a fixed or user slot has a label even before its file exists.
wxString MacroLabel(int slot)
{
    wxString description;
    wxString text;
    if (ReadTextFileAuto(MacroPath(slot), text)) {
        std::vector<wxString> lines = SplitLines(text);
        // Only the first line is searched; a tag further down is ignored. The empty test is needed
        // because front() on an empty vector is undefined.
        description = ParseMacroLabelLine(lines.empty() ? wxString() : lines.front());
    }
    if (description.empty())
        description = MacroDefaultLabel(slot);
    // A label from the file is looked up too, so one that equals a catalogue text appears in the
    // user's language. A text the catalogue does not hold comes back unchanged, which covers free
    // labels and the user default that was translated before.
    return wxGetTranslation(description);
}

// Index 0 is the first user macro, whose file is "User01.txt".
wxString UserMacroLabel(int index) { return MacroLabel(index + NumFixedMacroSlots); }

// The error_code overload does not throw on a file system error; it returns false, so a path that
// cannot be queried counts as a missing macro.
bool UserMacroExists(int index)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::path(MacroPath(index + NumFixedMacroSlots).utf8_string()), ec);
}

// Turns each CR LF pair, single LF and single CR into CR LF, so "a\nb\rc" is stored with two CR LF
// ends and text already in that form is unchanged. Working on UTF-8 bytes is possible because the
// values of CR and LF do not occur inside a multi-byte character. The result is built completely
// in memory before the file is touched, and the return value is that of WriteFileReplacing.
bool WriteMacroFile(const wxString& path, const wxString& text)
{
    std::string bytes;
    const std::string utf8 = text.utf8_string();
    // Leaves room for one added CR per 16 bytes. This is only an estimate; the string grows
    // further when lines are shorter.
    bytes.reserve(utf8.size() + utf8.size() / 16);
    for (size_t i = 0; i < utf8.size(); ++i) {
        char c = utf8[i];
        if (c == '\r') {
            bytes += "\r\n";
            // The LF of a pair is skipped, otherwise the next pass would write a second line end
            // for it. The bound is tested first because the CR may be the last byte.
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            bytes += "\r\n";
        } else {
            bytes += c;
        }
    }
    return WriteFileReplacing(path, bytes);
}
