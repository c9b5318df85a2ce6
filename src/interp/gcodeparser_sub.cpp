// Sub-programs and macro files, each run in a child interpreter one nesting
// level deeper, and the flow keywords IF, ELSE, ENDIF, REPEAT, NEXT and
// REWIND.
#include <filesystem>
#include <memory>
#include <vector>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/intl.h>

#include "config/logging.h"
#include "config/messages.h"
#include "config/regularfile.h"
#include "interp/execshared.h"
#include "interp/gcodeparser.h"
#include "interp/numconv.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "motion/backend.h"
#include "motion/frontend.h"
#include "motion/machinestate.h"

using interp::TruncInt;

namespace {

constexpr int kLogSub = LOG_OFFSETS | 3;  // 0x1003
constexpr int kPlasmaCutter = 5;
constexpr int kWaterjetCutter = 6;

wxString JoinPath(const wxString& folder, const wxString& file)
{
    if (folder.empty())
        return file;
    if (folder.EndsWith("/"))
        return folder + file;
    return folder + "/" + file;
}

// The file `path`, or when it does not exist the one in its folder whose
// name differs from it only in the case of its letters (programs written for
// case-blind file systems, and the MDI line, which is upper-cased, name
// files so); empty when there is neither.  Of several such names the first
// in sorted order is taken.
wxString FindFileAnyCase(const wxString& path)
{
    if (wxFileName::FileExists(path))
        return path;
    const wxFileName wanted(path, wxPATH_UNIX);
    const wxString folder = wanted.GetPath(wxPATH_GET_VOLUME, wxPATH_UNIX);
    wxDir dir;
    {
        wxLogNull quiet;
        if (!wxDir::Exists(folder.empty() ? wxString(".") : folder) || !dir.Open(folder.empty() ? "." : folder))
            return wxString();
    }
    wxArrayString matches;
    wxString name;
    for (bool more = dir.GetFirst(&name, wxEmptyString, wxDIR_FILES | wxDIR_HIDDEN); more; more = dir.GetNext(&name))
        if (name.CmpNoCase(wanted.GetFullName()) == 0)
            matches.Add(name);
    if (matches.empty())
        return wxString();
    matches.Sort();
    return JoinPath(folder, matches[0]);
}

// The UTF-8 bytes of a text, alive to the end of the full expression.
#define UTF8(s) static_cast<const char*>((s).utf8_str())

} // namespace

bool GCodeParser::ExecuteSubPrg(const wxString& path, const wxString& file, const wxString& label, bool warn)
{
    const GeneralParams& gp = GetGeneralParams();
    const bool needsPart = m_callNeedsPart && label == "$mode";
    m_callNeedsPart = false;
    const ChildModes childModes = m_childModes;
    m_childModes = ChildModes::MacroPositions;
    const wxString full = file.empty() ? path : JoinPath(path, file);
    const bool toolChange = file == "M6.txt" || file == "M66.txt";
    if (toolChange)
        LogMessage(kLogSub, "ExecuteSubPrg ToolChange enter");
    const bool jetM3 = (file == "M3.txt" || file == "PrgResume.txt") &&
                       (gp.MachineType == kPlasmaCutter || gp.MachineType == kWaterjetCutter);

    wxString runLabel = label;
    if (label == "$mode") {
        runLabel = TargetLevel() > 1 ? "%" : "Simulation";
    } else if (label == "$finish") {
        if (TargetLevel() < 2)
            return false;  // the finishing part runs on the real machine only
        runLabel = "Finish";
    }

    const uint32_t keptMode = m_parserState->GetModeWord();
    SendVariable('#', 939, keptMode);
    const int kept909 = TruncInt(m_parserState->GetVar(909));
    if (toolChange && !gp.ToolChangeInt)
        SendModeM(53, true);  // stops wait until the tool change is done
    if (IsLogEnabled(kLogSub)) {
        LogMessage(kLogSub, "ExecuteSubPrg: %s label=%s", UTF8(full), UTF8(runLabel));
        LogMessage(kLogSub, "ExecuteSubPrg enter #909=%d trans=%d #939=%d", kept909,
                   m_parserState->GetCurrTransNum(), static_cast<int>(keptMode));
    }

    WaitForMachine();
    DebugToolVars();
    std::unique_ptr<GCodeParser> child(new GCodeParser(this));
    const int parentLine = m_lineNumber;
    const int parentG = m_gCode;
    if (child->m_parserState)
        child->m_parserState->SetName(m_parserState->GetName() + "/" + (file.empty() ? full : file));
    child->m_fileName = full;

    const int first = m_text->LoadFile(full);
    bool result = false;
    int childError = 0;
    wxString childCause;
    // A called file without the part for this machine ("%" for the
    // controller, "Simulation" for demo mode) would do nothing and its run
    // would count as done: it is an error of its own.
    bool hasPart = true;
    if (first > 0 && needsPart) {
        child->GotoLine(first);
        hasPart = child->SeekLabel(runLabel, true);
        m_text->GotoLine(parentLine);
    }
    if (first > 0 && !hasPart) {
        LogMessage(kLogSub, "ExecuteSubPrg: no part %s", UTF8(runLabel));
        Print(wxString::Format(wxGetTranslation("The macro %s has no part for this machine (no \"%s\" section)"),
                               file.empty() ? full : file, runLabel));
        childError = ERR_LABEL_NOT_FOUND;
    } else if (first > 0) {
        LogMessage(kLogSub, "newPos=%d oldPos=%d", first, parentLine);
        if (childModes != ChildModes::Caller) {
            child->SetAbsoluteMode(false);
            child->SetInchMode(false);
        } else if (child->m_parserState) {
            // The units and distances of the state it goes on with (the
            // child's reset would start it in millimetres and absolute, and
            // its first read-back would switch it to these).
            child->m_incremental = child->m_parserState->TestModeBit(MODE_INCREMENTAL);
            child->m_unitFactor = child->m_parserState->TestModeBit(MODE_INCH) ? 25.4 : 1.0;
        }
        if (childModes != ChildModes::Caller && child->m_parserState) {
            // Its position letter variables in millimetres too: after a
            // read-back the caller's hold the position in the caller's units.
            // A G code's macro keeps its block's axis words (millimetres,
            // absolute) and takes the block's target for the other axes.
            static const char kLetters[] = "XYZABCUVW";
            const AxisConfig& ac = GetAxisConfig();
            const bool positions = childModes == ChildModes::MacroPositions;
            const AxisVector at = positions ? child->m_parserState->GetPosition() : child->m_blockTarget;
            for (int i = 0; i < NumAxes; ++i)
                if (ac.IsAxisEnabled(i) && (positions || !IsLetterSet(kLetters[i])))
                    child->m_parserState->SetAxisVar(kLetters[i], at[i]);
        }
        child->GotoLine(first);
        for (size_t i = 0; i < m_macroArgs.size(); ++i)
            child->SendVariable('#', static_cast<int>(i), m_macroArgs[i]);
        if (!m_macroArgs.empty())
            WaitForMachine();
        const int end = child->ExecuteProgram(runLabel);
        const bool ok = end != END_ERROR && child->IsOk();
        if (ok && end > END_M2_MAIN) {
            m_endState = end;  // M2, M30 or EXIT end the caller too
            result = end == END_EXIT;
        } else if (ok) {
            result = true;
        } else {
            childError = child->GetErrorCode();
            if (childError == 0)
                childError = ERR_SUBPROGRAM;
            if (!IsMachineStopCode(childError)) {
                const char* lineText = m_text->GetLine(child->GetLineNumber());
                Print(wxString::Format(wxGetTranslation("Error in subprogram/macro: %s"),
                                       (file.empty() ? full : file) + ", " + child->GetErrorText() + ": " +
                                           wxString::FromUTF8(lineText ? lineText : "")));
                // The caller's error names the first cause, in whichever
                // level it arose.
                childCause = childError == ERR_SUBPROGRAM && !child->m_errorDetail.empty()
                                 ? child->m_errorDetail
                                 : Error_t(childError).GetText();
                if (!child->m_errorDetail.empty() && childError != ERR_SUBPROGRAM)
                    childCause += ": " + child->m_errorDetail;
                childError = ERR_SUBPROGRAM;
            }
        }
        // Back to the caller's line in the shared text.
        m_text->GotoLine(parentLine);
    } else if (warn) {
        Print(wxString::Format(wxGetTranslation("Warning: undefined macro %s"), file.empty() ? full : file));
    }

    LogMessage(kLogSub, "ExecSubPrg 2 %s", UTF8(full));
    DebugToolVars();
    if (jetM3 && result && child->m_parserState) {
        m_parserState->SetAxisVar('F', child->m_parserState->GetAxisVar('F'));
        m_parserState->SetAxisVar('S', child->m_parserState->GetAxisVar('S'));
        LogMessage(kLogSub, "ExecuteSubPrg isJetM3 F=%f S=%f", m_parserState->GetAxisVar('F'),
                   m_parserState->GetAxisVar('S'));
    }
    if (toolChange)
        LogMessage(kLogSub, "ExecuteSubPrg ToolChange exit");
    // The homing macro leaves the mask of the axes it homed in #0 (-1: all
    // of them, as the call passed it).  Any other value that is no mask of
    // the nine axes (NaN, a negative, a number beyond them) would mark axes
    // homed that were not: it is the macro's error, raised below.
    bool badHomedAxes = false;
    double homedAxes = 0;
    if (m_inHomingMacro && file == "G74.txt" && child->m_parserState) {
        homedAxes = child->m_parserState->GetVar(0);
        badHomedAxes = !(homedAxes >= -1 && homedAxes < (1 << NumAxes));
        if (!badHomedAxes)
            if (BackEnd* machine = TargetBackEnd())
                machine->SetHomedAxes(TruncInt(homedAxes));
    }

    MergeChildState(child.get());
    // The caller's modes come back at once, before anything below that waits
    // for the machine or can fail: a stop raised in those waits would else
    // leave the caller, its stop macro and the lines after it in the units
    // and distances the macro had switched to.
    auto bit = [keptMode](int b) { return ((keptMode >> b) & 1u) != 0; };
    SetInchMode(bit(MODE_INCH));
    SetAbsoluteMode(bit(MODE_INCREMENTAL));
    m_parserState->SetModalFlag(MODE_FEED_LOCK, bit(MODE_FEED_LOCK));
    m_parserState->SetModalFlag(MODE_SPINDLE_LOCK, bit(MODE_SPINDLE_LOCK));
    m_parserState->SetModalFlag(MODE_DEFERRED_STOP, bit(MODE_DEFERRED_STOP));
    m_gCode = parentG;
    m_macroArgs.clear();
    // From here the spindle holds the tool the macro left, or when it
    // failed the one it is restored to (the tool change puts it on the
    // states should a wait below be broken off).
    if (toolChange) {
        m_macroToolKnown = true;
        m_macroToolUsedTime = result;
        m_macroTool = result ? TruncInt(m_parserState->GetVar(920))
                             : (m_parserState->GetVar(940) != 0 ? TruncInt(m_parserState->GetVar(950)) : 0);
    }
    try {
        if (toolChange && !result)
            RestoreTool(m_macroTool);

        // The work offset the macro left, unless it failed and dropped it.
        const int new909 = TruncInt(m_parserState->GetVar(909));
        const int offset = (result || kept909 == 0 || new909 != 0) ? new909 : kept909;
        SelectWorkOffset(53 + offset);
        LogMessage(kLogSub, "ExecuteSubPrg exit #909=%d trans=%d #939=%d", offset, m_parserState->GetCurrTransNum(),
                   static_cast<int>(keptMode));
        SetToolLengthComp(bit(MODE_TOOL_LENGTH));
        FullForwardSync();
    } catch (...) {
        // Broken off in a wait: the caller's tool length compensation without
        // it, and its modes on the machine's state too, where the records
        // queued behind a stopped move are dropped with the stop.
        const uint32_t restored = (1u << MODE_INCH) | (1u << MODE_INCREMENTAL) | (1u << MODE_TOOL_LENGTH) |
                                  (1u << MODE_FEED_LOCK) | (1u << MODE_SPINDLE_LOCK) | (1u << MODE_DEFERRED_STOP);
        for (MachineState* s : {m_parserState, m_targetState}) {
            if (!s)
                continue;
            const bool lengthChanged = s->TestModeBit(MODE_TOOL_LENGTH) != bit(MODE_TOOL_LENGTH);
            s->SetModeWord((s->GetModeWord() & ~restored) | (keptMode & restored));
            if (lengthChanged)
                s->UpdateOffset();
        }
        throw;
    }
    LogMessage(kLogSub, "ExecSubPrg 3 %s", UTF8(full));
    DebugToolVars();

    if (childError) {
        m_errorDetail = childCause;
        RaiseError(childError);
    }
    if (badHomedAxes) {
        m_errorDetail = wxString::Format("#0=%g (%s)", homedAxes, file);
        RaiseError(ERR_NUMBER_RANGE);
    }
    if (!bit(MODE_DEFERRED_STOP)) {
        BackEnd* machine = currentBackEnd.load();
        if (machine && (machine->GetState() & BackEnd::stateDeferredBreak)) {
            if (toolChange && result)
                RestoreTool(TruncInt(m_parserState->GetVar(920)));
            LogMessage(kLogSub, "ExecuteSubPrg() deferred Break");
            RaiseError(ERR_USER_BREAK);
        }
    }
    return result;
}

bool GCodeParser::TryMacro(char letter, int number)
{
    const bool toolMacro = m_inToolMacro;
    const bool homingMacro = m_inHomingMacro;
    // Inside a tool change (M6, and M66 that it runs as) or the G79 macro the
    // knife handling and the tool changer's keep-out test are off.
    m_inToolMacro = (letter == 'G' && number == 79) || (letter == 'M' && (number == 6 || number == 66));
    m_inHomingMacro = letter == 'G' && (number == 74 || number == 52);
    bool result = false;
    try {
        // A G code's macro takes the block's words as they were read (in
        // millimetres and absolute); an M code's macro also the position.
        m_childModes = letter == 'M' ? ChildModes::MacroPositions : ChildModes::Macro;
        result = ExecuteMacro(wxString::Format("%c%d", letter, number));
    } catch (...) {
        m_inToolMacro = toolMacro;
        m_inHomingMacro = homingMacro;
        throw;
    }
    m_inToolMacro = toolMacro;
    m_inHomingMacro = homingMacro;
    return result;
}

bool GCodeParser::ExecuteMacro(const wxString& name)
{
    return ExecuteSubPrg(Paths::GetMacroDir(), name + ".txt", "$mode", true);
}

bool GCodeParser::ExecuteMMacro(int m)
{
    m_childModes = ChildModes::MacroPositions;
    return ExecuteSubPrg(Paths::GetMacroDir(), wxString::Format("M%d.txt", m), "$finish", true);
}

void GCodeParser::ExecuteCall()
{
    // Only files in the two folders: a name that leaves them is not there.
    if (!interp::StaysInFolder(m_callFile)) {
        m_errorDetail = m_callFile;
        RaiseError(ERR_SUBPROGRAM_NOT_FOUND);
    }
    // The macro folder first, then beside the running program; the exact
    // name in either before a folder is listed for a name differing in case
    // only (a call in a loop stays one look-up per folder).
    // A text without a file of its own (an MDI line) has only the macro
    // folder.
    const wxString inMacros = JoinPath(Paths::GetMacroDir(), m_callFile);
    const wxString programFolder = wxFileName(m_fileName).GetPath(wxPATH_GET_VOLUME, wxPATH_UNIX);
    const wxString beside = programFolder.empty() ? wxString() : JoinPath(programFolder, m_callFile);
    // Any name that is there and no folder: one that is no regular file is
    // refused below by its name.
    const auto there = [](const wxString& p) {
        return wxFileName::Exists(p, wxFILE_EXISTS_ANY & ~wxFILE_EXISTS_NO_FOLLOW) && !wxFileName::DirExists(p);
    };
    wxString path = there(inMacros)                   ? inMacros
                    : !beside.empty() && there(beside) ? beside
                                                       : wxString();
    bool inMacroFolder = path == inMacros;
    if (path.empty()) {
        path = FindFileAnyCase(inMacros);
        inMacroFolder = !path.empty();
    }
    if (path.empty() && !beside.empty())
        path = FindFileAnyCase(beside);
    if (path.empty()) {
        m_errorDetail = m_callFile;
        RaiseError(ERR_SUBPROGRAM_NOT_FOUND);
    }
    // Nor a name that leaves them through a symbolic link, nor one that is
    // no regular file (a named pipe would hold the run): the file is there,
    // the error says why it is not run.
    if (!interp::RealPathStaysInFolder(inMacroFolder ? Paths::GetMacroDir() : programFolder, path)) {
        m_errorReason = wxString::Format(_("%s leads out of its folder through a link"), m_callFile);
        RaiseError(ERR_SUBPROGRAM_NOT_FOUND);
    }
    if (RegularFile::IsOtherThanRegular(path)) {
        m_errorReason = RegularFile::NotRegularText(m_callFile);
        RaiseError(ERR_SUBPROGRAM_NOT_FOUND);
    }
    const wxFileName fn(path, wxPATH_UNIX);
    m_callNeedsPart = true;
    m_childModes = ChildModes::Caller;
    ExecuteSubPrg(fn.GetPath(wxPATH_GET_VOLUME, wxPATH_UNIX), fn.GetFullName(), m_label, false);
}

void GCodeParser::RestoreTool(int tool)
{
    TrySetTool(tool, -1, false, true);
    m_target->AddCmd(NcCommand('M', 6));
    SendVariable('#', 920, tool);
    SendVariable('#', 950, tool);
}

bool interp::RealPathStaysInFolder(const wxString& folder, const wxString& path, wxString* relative)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path base = fs::canonical(fs::path(folder.utf8_string()), ec);
    if (ec)
        return false;
    const fs::path file(path.utf8_string());
    if (fs::is_symlink(fs::symlink_status(file, ec)) && !fs::exists(file, ec))
        return false;
    const fs::path real = fs::weakly_canonical(file, ec);
    if (ec)
        return false;
    const fs::path rel = real.lexically_relative(base);
    if (rel.empty() || *rel.begin() == ".." || rel == ".")
        return false;
    if (relative)
        *relative = wxString::FromUTF8(rel.generic_string());
    return true;
}

bool interp::StaysInFolder(const wxString& name, wxString* normal)
{
    if (name.empty() || name.StartsWith("/") || name.StartsWith("\\"))
        return false;
    std::vector<wxString> parts;
    wxString part;
    const wxString all = name + "/";
    for (wxUniChar c : all) {
        if (c != '/' && c != '\\') {
            part += c;
            continue;
        }
        if (part == "..") {
            if (parts.empty())
                return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    }
    if (parts.empty())
        return false;
    if (normal) {
        normal->clear();
        for (const wxString& p : parts)
            *normal += (normal->empty() ? "" : "/") + p;
    }
    return true;
}

// --- flow keywords -------------------------------------------------------------

void GCodeParser::ExecuteIf()
{
    // The condition sees the machine as it reaches this line.
    SyncPosition();
    if (m_condition.Evaluate(m_targetState)) {
        m_ifStack.push_back(2);
    } else {
        m_ifStack.push_back(3);
        SkipToElse(KW_ELSE);
    }
}

bool GCodeParser::NextLineKeyword(int from, int endError, char& letter)
{
    if (!NextLine()) {
        GotoLine(from);
        RaiseError(endError);
    }
    int index;
    double value;
    if (!ReadWord(letter, index, value))
        return false;
    return letter != 'N' || ReadWord(letter, index, value);
}

void GCodeParser::RequireLineEnd(int error)
{
    SkipBlanksAndComments();
    if (!IsEndOfLine())
        RaiseError(error);
}

void GCodeParser::SkipToElse(int target)
{
    const int from = m_lineNumber;
    int depth = 0;
    char letter;
    for (;;) {
        if (!NextLineKeyword(from, ERR_MISSING_ENDIF, letter))
            continue;
        const bool endif = letter == KW_ENDIF;
        if (endif || (letter == target && depth == 0)) {
            RequireLineEnd(ERR_IF_EXTRA_LINE);
            if (depth > 0) {
                --depth;
                continue;
            }
            if (endif && !m_ifStack.empty())
                m_ifStack.pop_back();
            return;
        }
        if (letter == KW_IF)
            ++depth;
    }
}

void GCodeParser::ExecuteRepeat()
{
    if (m_repeatLine != 0)
        RaiseError(ERR_REPEAT_NESTED);
    if (m_repeatCount > 0) {
        m_repeatLine = m_lineNumber;
        return;
    }
    m_repeatCount = 0;
    SkipToNext();
}

void GCodeParser::SkipToNext()
{
    const int from = m_lineNumber;
    char letter;
    for (;;) {
        if (!NextLineKeyword(from, ERR_NEXT_NOT_FOUND, letter))
            continue;
        if (letter == KW_NEXT) {
            RequireLineEnd(ERR_REPEAT_COMBINED);
            return;
        }
    }
}

void GCodeParser::ExecuteNext()
{
    if (m_repeatLine == 0)
        RaiseError(ERR_NEXT_WITHOUT_REPEAT);
    --m_repeatCount;
    if (m_repeatCount > 0)
        GotoLine(m_repeatLine);  // the body follows the REPEAT line again
    else
        m_repeatLine = 0;
}

void GCodeParser::ExecuteRewind()
{
    // Back to the first line of the file the reader is in; the interpreter's
    // own modes follow its state again.
    int first = 1, last = 0;
    m_text->GetFileRange(m_lineNumber, first, last);
    const bool mdi = m_mdi;
    Rewind();
    m_mdi = mdi;
    m_ifStack.clear();
    m_incremental = m_parserState->TestModeBit(MODE_INCREMENTAL);
    m_unitFactor = m_parserState->TestModeBit(MODE_INCH) ? 25.4 : 1.0;
    if (first != 1)
        GotoLine(first);
}
