// The program execution loop: a program text runs block by block into the
// target stage, with the start and end of a program, the one error handler
// of a run, the dispatch of one block and the synchronisation with the
// machine.
#include <wx/intl.h>

#include "config/configfiles.h"
#include "config/logging.h"
#include "config/messages.h"
#include "interp/execshared.h"
#include "interp/gcodeparser.h"
#include "interp/numconv.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/askmsgrequest.h"
#include "motion/backend.h"
#include "motion/frontend.h"
#include "motion/joglimits.h"
#include "motion/trajectorylimits.h"
#include "motion/machinestate.h"
#include "interp/radiuscomp.h"

using interp::TruncInt;

namespace interp {

RunShared& GetRunShared()
{
    static RunShared shared;
    return shared;
}

namespace {
std::mutex g_promptLock;
std::shared_ptr<AskMsgRequest> g_promptOwner; // guarded by g_promptLock; owns *pendingPrompt
} // namespace

std::mutex& PromptLock() { return g_promptLock; }

void WithdrawPendingPromptLocked()
{
    g_promptOwner.reset();
    pendingPrompt.store(nullptr);
    GetRunShared().promptView.store(nullptr);
}

void SetPendingPrompt(AskMsgRequest* prompt)
{
    std::shared_ptr<AskMsgRequest> dropped; // freed after the lock is left
    std::lock_guard<std::mutex> lock(g_promptLock);
    dropped = std::move(g_promptOwner);
    if (!prompt) {
        WithdrawPendingPromptLocked();
        return;
    }
    g_promptOwner.reset(prompt);
    pendingPrompt.store(prompt);
}

std::shared_ptr<AskMsgRequest> SharePendingPrompt()
{
    std::lock_guard<std::mutex> lock(g_promptLock);
    return g_promptOwner;
}

} // namespace interp

namespace {

constexpr int kLogRun = LOG_OFFSETS | 3;  // 0x1003
constexpr int kLogLine = LOG_TRAJECTORY | 4;  // 0x804
// Recorded when a run is started on an interpreter without a target.
constexpr int kNoTarget = -1299;

constexpr unsigned Bit(char c) { return 1u << (c - 'A'); }
constexpr unsigned kAxisLetters =
    Bit('A') | Bit('B') | Bit('C') | Bit('U') | Bit('V') | Bit('W') | Bit('X') | Bit('Y') | Bit('Z');
constexpr unsigned kAskKeywords = (1u << KW_ASKBOOL) | (1u << KW_ASKINT) | (1u << KW_ASKFLT) |
                                  (1u << KW_ASKMULTI) | (1u << KW_ASKVAL);

// A user macro given as a command text ("User01.txt").
bool IsUserMacroText(const wxString& name)
{
    return name.length() == 10 && name.StartsWith("User") && name.EndsWith(".txt");
}

// A line of only "%" (with blanks, an N word before it or a comment after
// it).
bool IsClosingPercent(const char* line)
{
    if (!line)
        return false;
    const char* p = line;
    auto blanks = [&p] {
        while (*p == ' ' || *p == '\t' || *p == '\r')
            ++p;
    };
    blanks();
    if (*p == 'N') {
        ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        blanks();
    }
    if (*p != '%')
        return false;
    ++p;
    blanks();
    return *p == 0 || *p == '(';
}

// Sets a flag for the life of a scope.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~FlagScope() { m_flag = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& m_flag;
};

} // namespace

bool GCodeParser::HasAxisWord() const { return (m_letters & kAxisLetters) != 0; }

BackEnd* GCodeParser::TargetBackEnd() const
{
    FrontEnd* t = m_target;
    // Compensation stands in front of the machine only while it is on.
    if (auto* rc = dynamic_cast<RadiusComp*>(t))
        t = rc->GetNextStage();
    return dynamic_cast<BackEnd*>(t);
}

// --- the run ------------------------------------------------------------------

int GCodeParser::ExecuteProgram(const wxString& label)
{
    interp::RunShared& shared = interp::GetRunShared();
    const GeneralParams& gp = GetGeneralParams();
    m_skipTool = false;
    m_replaceS = false;
    m_replaceF = false;
    const bool hasStart = m_runFromLine > 0;
    const bool hasEnd = m_runToLine > 0;
    const bool userMacro = m_mdi && IsUserMacroText(m_fileName);
    LogMessage(kLogRun, "ExecuteProgram enter mdi=%d nest=%d", m_mdi ? 1 : 0, m_nestLevel);
    ClearError();
    m_errorDetail.clear();
    m_errorReason.clear();
    // IF and REPEAT of an earlier run (one that stopped inside them) are over.
    m_ifStack.clear();
    m_repeatLine = 0;
    if (!m_target || !m_parserState || !m_targetState) {
        LogMessage(LOG_ALWAYS | 1, "ExecuteProgram: the interpreter has no target");
        RecordRunError(kNoTarget, 0, 0, 0);
        return m_endState;
    }
    if (RefuseProgramText(hasStart ? m_runFromLine : m_lineNumber))
        return m_endState;

    bool started = false;
    int endLine = m_runToLine;
    int executed = 0;
    // On a machine every block gives its worker a look at its commands
    // (a loop that sends nothing would never hear a stop).
    BackEnd* const machine = TargetLevel() > 0 ? TargetBackEnd() : nullptr;
    try {
        // Position the reader.
        bool haveLine = false;
        if (hasStart) {
            GotoLine(m_runFromLine);
            haveLine = m_cursor != nullptr;
        } else if (!m_mdi) {
            if (label.empty()) {
                haveLine = m_cursor != nullptr;  // from the line the reader stands on
            } else if (SeekLabel(label, true)) {
                haveLine = NextLine();
            } else if (label == "Finish") {
                return END_M2_MAIN;
            }
        } else {
            haveLine = m_cursor != nullptr;
        }
        const int startLine = m_lineNumber;
        if (!hasEnd) {
            int first = 1, last = 0;
            m_text->GetFileRange(startLine, first, last);
            endLine = last + 1;
        }

        if (m_nestLevel == 0) {
            ResetRunFlags();
            int first = 1, last = 0;
            m_text->GetFileRange(startLine, first, last);
            shared.mainLineFirst.store(first, std::memory_order_relaxed);
            shared.mainLineLast.store(last, std::memory_order_relaxed);
            m_endState = END_OF_TEXT;
            m_target->SetRunMode(0);
            m_target->StartProgram(m_fileName);
            started = true;
            m_parserState->SetCurrTransLevel(m_mdi, !hasStart);
            m_target->AddCmd(NcCommand('G', 69, 0.0, m_mdi));
            {
                FlagScope takeMachine(m_takeMachineModalG);
                SyncPosition();
                if (!m_resumeArc)
                    FullForwardSync();
            }
            if (!m_mdi || userMacro) {
                if (hasStart && !userMacro) {
                    // Run from a line: the resume macro brings the machine
                    // back to where the program stands.
                    LogMessage(kLogRun, "Execute runFrom G=%f", m_targetState->GetAxisVar('G'));
                    if (m_targetState->GetAxisVar('F') < GetMachineParams().MinFeed * 60)
                        SendWord('F', gp.DefaultFeed);
                    const bool resumeArc = m_resumeArc;
                    const AxisVector kept = m_lastPos;
                    m_macroArgs.assign(1, static_cast<double>(m_resumeArg));
                    ExecuteMacro("PrgResume");
                    LogMessage(kLogRun, "Execute Resume G=%f", m_targetState->GetAxisVar('G'));
                    m_lastPos[2] = m_targetState->GetPosition()[2];
                    m_resumeArc = resumeArc;
                    if (m_resumeArc) {
                        m_lastPos = AxisVector();
                        for (int i = 0; i < 3; ++i)
                            m_lastPos[i] = kept[i];
                    }
                    LogMessage(kLogRun, "runFrom lastPos = (%f,%f,%f)", m_lastPos[0], m_lastPos[1], m_lastPos[2]);
                    if (m_resumeFeed != 0)
                        SendWord('F', m_resumeFeed);
                } else {
                    ExecuteMacro("PrgStart");
                }
            }
        }

        // The blocks.
        while (m_endState == END_OF_TEXT && haveLine && executed < endLine) {
            // A "%" line after the first line of its file closes the program
            // text, as CAM posts and the program's own writers end files.
            // The opening "%" is no block: a run from it (a stop just after
            // a REWIND stands there) goes on with the line after it.
            if (IsClosingPercent(m_cursor)) {
                int first = 1, last = 0;
                m_text->GetFileRange(m_lineNumber, first, last);
                if (m_lineNumber != first) {
                    haveLine = false;
                    break;
                }
                haveLine = NextLine();
                continue;
            }
            // An empty line is no block: the reader steps over it with what
            // the end of a block does to the run's bookkeeping.
            if (m_cursor && *m_cursor == 0) {
                executed = m_lineNumber;
                m_resumeArc = false;
                haveLine = NextLine();
                if (m_prevRangeError && !m_rangeError)
                    m_target->SetLimitMark(false);
                m_prevRangeError = m_rangeError;
                m_rangeError = false;
                continue;
            }
            if (IsLogEnabled(kLogLine))
                LogMessage(kLogLine, "Parser: %s currTrans=%d", m_cursor ? m_cursor : "",
                           m_parserState->GetCurrTransNum());
            SetVariable();
            executed = m_lineNumber;
            if (executed >= shared.mainLineFirst.load(std::memory_order_relaxed) &&
                executed <= shared.mainLineLast.load(std::memory_order_relaxed))
                m_target->SetLine(executed);
            ExecuteLine();
            m_resumeArc = false;
            if (m_progress && executed % 1000 == 0)
                m_progress->OnProgress(executed);
            if (machine)
                machine->BetweenBlocks(executed);
            if (m_blockWatch)
                if (const int stop = m_blockWatch->OnBlock())
                    RaiseError(stop);
            haveLine = NextLine();
            if (m_prevRangeError && !m_rangeError)
                m_target->SetLimitMark(false);
            m_prevRangeError = m_rangeError;
            m_rangeError = false;
        }

        // The text ended inside an IF whose condition held.
        if (m_endState == END_OF_TEXT && !haveLine && !m_ifStack.empty()) {
            m_tokenStart = 0;
            RaiseError(ERR_MISSING_ENDIF);
        }
        if (m_nestLevel == 0) {
            WaitForMachine();
            CheckRadiusCompOff(hasEnd);
            if (m_endState != END_M30 && !haveLine && executed > 0)
                GotoLine(executed);
        }
    } catch (const Error_t& e) {
        CatchRunError(e);
    }

    try {
        if (m_rangeErrors > 0)
            m_endState = END_ERROR;
        if (m_nestLevel == 0)
            EndOfProgram(userMacro, hasEnd);
        if (TargetLevel() > 1) {
            if (m_nestLevel == 0) {
                GetMachineParams().WriteOffsets(ParameterTableFile);
                ParameterTableFile.Write();
                UpdateToolLife();
            }
            m_targetState->SaveChangedVars();
        }
    } catch (...) {
        // The end of the program still leaves the stage as after any run.
        if (started) {
            m_target->EndProgram();
            m_target->SetRunMode(0);
        }
        m_condition.Clear();
        interp::SetPendingPrompt(nullptr);
        throw;
    }
    if (m_nestLevel == 0)
        FlushErrorLog();
    LogMessage(kLogRun, "ExecuteProgram exit mdi=%d nest=%d", m_mdi ? 1 : 0, m_nestLevel);
    if (started) {
        m_target->EndProgram();
        m_target->SetRunMode(0);
    }
    m_condition.Clear();
    interp::SetPendingPrompt(nullptr);
    return m_endState;
}

void GCodeParser::AbortRadiusComp()
{
    if (!m_ownsRadiusComp || !m_radiusComp || !m_radiusComp->IsActive())
        return;
    m_radiusComp->SetMode(this, RadiusComp::MODE_OFF, nullptr, 0, true);
    for (RadiusComp::HeldCommand& h : m_radiusComp->TakeSwitchOffs())
        m_heldSwitchOffs.push_back(h);
}

void GCodeParser::SendHeldSwitchOffs()
{
    std::vector<RadiusComp::HeldCommand> pending;
    pending.swap(m_heldSwitchOffs);
    for (const RadiusComp::HeldCommand& h : pending) {
        LogMessage(kLogRun, "Execute end: held %c%d%s passed on", h.command.code, h.command.number,
                   h.command.code == 'O' ? " off" : "");
        try {
            m_target->SetLine(h.line);
            m_target->AddCmd(h.command);
        } catch (const Error_t& e) {
            LogMessage(kLogRun, "Execute end held command error=%d", e.GetCode());
        }
    }
}

void GCodeParser::CatchRunError(const Error_t& error)
{
    AbortRadiusComp();
    const int code = error.GetCode();
    LogMessage(kLogRun, "Execute catch, error=%d", code);
    if (m_ok) {
        // Thrown past the reader: the position is recorded here.
        m_errorStart = m_tokenStart;
        m_errorEnd = m_column;
        int first = 1, last = 0;
        m_text->GetFileRange(m_lineNumber, first, last);
        m_errorLine = m_lineNumber - first + 1;
    }
    if (IsMachineStopCode(code)) {
        LogMessage(kLogRun, "Execute Wait G=%f", m_targetState->GetAxisVar('G'));
        try {
            WaitForMachine();
        } catch (const Error_t& again) {
            LogMessage(kLogRun, "Execute Wait error=%d", again.GetCode());
        }
        m_target->SetRunMode(1);
        // The line the machine had reached, not the one read ahead.
        const int machineLine = m_targetState->GetCurrentLine();
        if (machineLine > 0) {
            int first = 1, last = 0;
            m_text->GetFileRange(machineLine, first, last);
            m_errorLine = machineLine - first + 1;
        }
    }
    LogMessage(kLogRun, "Execute catch, row=%d", m_errorLine.load());
    RecordRunError(code, m_errorLine, m_errorStart, m_errorEnd - m_errorStart);
}

void GCodeParser::RecordRunError(int code, int line, int column, int length, const wxString& text)
{
    SetError(code);
    m_errorLine = line;
    m_errorStart = column;
    m_errorEnd = column + length;
    if (text.empty()) {
        // The catalogue text, with what the error names (a text that ends
        // in a blank, as "main program: ", takes it as it is).
        wxString what = m_errorReason.empty() ? Error_t(code).GetText() : m_errorReason;
        if (!m_errorDetail.empty())
            what += (what.EndsWith(" ") ? "" : ": ") + m_errorDetail;
        m_errorText = wxString::Format("%s line %d column %d", what, line, column);
    } else {
        m_errorText = text;
    }
    m_endState = END_ERROR;
}

bool GCodeParser::RefuseProgramText(int line)
{
    if (m_nestLevel == 0 && !m_mdi && !m_loadFailure.empty()) {
        LogMessage(kLogRun, "ExecuteProgram: the program file cannot be read");
        RecordRunError(ERR_PROGRAM_UNREADABLE, 0, 0, 0,
                       wxString::Format("%s: %s: %s", Error_t(ERR_PROGRAM_UNREADABLE).GetText(), m_fileName,
                                        m_loadFailure));
        return true;
    }
    const TextFileNode* file = m_text->FindFileOfLine(line);
    if (!file || file->nulLine == 0)
        return false;
    // The NUL would end its line early and hide the rest of it.
    LogMessage(kLogRun, "ExecuteProgram: NUL byte in line %d", file->nulLine);
    RecordRunError(ERR_UNEXPECTED_CHAR, file->nulLine - file->firstLine + 1, file->nulColumn, 1);
    return true;
}

void GCodeParser::EndOfProgram(bool userMacro, bool upToLine)
{
    const GeneralParams& gp = GetGeneralParams();
    const int resumeG = TruncInt(m_targetState->GetAxisVar('G'));
    LogMessage(kLogRun, "Execute stop resumeG=%d", resumeG);
    if (!m_mdi || userMacro) {
        if (upToLine && !userMacro) {
            // A run up to a line: the next run resumes here.
            m_endPos = m_parserState->GetPosition();
            m_targetState->SetArcStart(Point3(m_endPos));
            m_resumeArg = static_cast<int>(m_targetState->GetModeWord());
        } else {
            SyncPosition();
            m_target->ResetRunFlags();
            m_endPos = m_parserState->GetPosition();
            const Point3 arcStart = m_targetState->GetArcStart();
            m_resumeArg = static_cast<int>(m_targetState->GetModeWord());
            const bool toolOff = gp.SpindleOff || gp.ToolOffAtStop();
            const double how = (gp.RetractZ ? 1 : 0) + 2 * (toolOff ? 1 : 0) + 4 * (gp.CoolantOff ? 1 : 0);
            // The end macro cannot change how the program ended, nor, after
            // an error, which error it was: a switch-off or stop macro that
            // fails says so itself and is logged.
            const int endState = m_endState;
            const int keptCode = m_errorCode, keptLine = m_errorLine;
            const int keptStart = m_errorStart, keptEnd = m_errorEnd;
            const wxString keptDetail = m_errorDetail;
            try {
                m_target->SetRunMode(2);
                SendHeldSwitchOffs();
                if (endState == END_ERROR)
                    SwitchOffBeforeRetract(toolOff, gp.CoolantOff);
                m_macroArgs = {how, static_cast<double>(m_resumeArg), m_targetState->GetSafeZ()};
                ExecuteMacro(endState == END_ERROR ? "PrgStop" : "PrgEnd");
            } catch (const Error_t& e) {
                LogMessage(kLogRun, "Execute end macro error=%d", e.GetCode());
            }
            SwitchCuttingToolOff();
            m_endState = endState;
            if (endState == END_ERROR) {
                m_errorCode = keptCode;
                m_errorLine = keptLine;
                m_errorStart = keptStart;
                m_errorEnd = keptEnd;
                m_errorDetail = keptDetail;
            }
            m_macroArgs.clear();
            m_targetState->SetArcStart(arcStart);
        }
        SyncPosition();
        m_targetState->SetCurrTransLevel(true, false);
    }
    SendModeM(50, false);
    SendModeM(51, false);
    SendModeM(53, false);
    SyncPosition();
    SendWord('G', resumeG);
    m_gCode = resumeG;
    m_inToolMacro = false;
    if (m_ownsRadiusComp && m_radiusComp) {
        AbortRadiusComp();
        if (m_target == m_radiusComp)
            m_target = m_radiusComp->GetNextStage();
        delete m_radiusComp;
    }
    if (m_ownsRadiusComp)
        m_radiusComp = nullptr;
    m_ownsRadiusComp = false;
    // Those of a run without an end macro (MDI, a run up to a line).
    SendHeldSwitchOffs();
    GetProgramLogFile().Close();
}

void GCodeParser::SwitchOffBeforeRetract(bool tool, bool coolant)
{
    auto on = [this](int a, int b) {
        for (const MachineState* st : {static_cast<const MachineState*>(m_parserState),
                                       static_cast<const MachineState*>(m_targetState)})
            if (st && (st->TestModeBit(a) || st->TestModeBit(b)))
                return true;
        return false;
    };
    const bool spindle = tool && on(MODE_SPINDLE_CW, MODE_SPINDLE_CCW);
    const bool flood = coolant && on(MODE_COOLANT_M7, MODE_COOLANT_M8);
    // Each on its own: a spindle-off macro that fails leaves the coolant to
    // be switched off all the same.
    if (spindle) {
        try {
            LogMessage(kLogRun, "Execute stop: spindle off before the stop macro");
            ExecuteMCode(5);
            ExecuteMMacro(5);
        } catch (const Error_t& e) {
            LogMessage(kLogRun, "Execute stop spindle-off error=%d", e.GetCode());
        }
    }
    if (flood) {
        try {
            LogMessage(kLogRun, "Execute stop: coolant off before the stop macro");
            ExecuteMCode(9);
        } catch (const Error_t& e) {
            LogMessage(kLogRun, "Execute stop coolant-off error=%d", e.GetCode());
        }
    }
    m_macroArgs.clear();
}

void GCodeParser::SwitchCuttingToolOff()
{
    if (!GetGeneralParams().ToolOffAtStop())
        return;
    auto on = [](const MachineState* st) {
        return st && (st->TestModeBit(MODE_SPINDLE_CW) || st->TestModeBit(MODE_SPINDLE_CCW));
    };
    if (!on(m_parserState) && !on(m_targetState))
        return;
    // A stop or end macro of the operator's own that left the torch, beam,
    // jet or hot wire on: it goes off here, with its M5 macro.
    LogMessage(kLogRun, "Execute end: cutting tool off");
    try {
        ExecuteMCode(5);
        ExecuteMMacro(5);
    } catch (const Error_t& e) {
        LogMessage(kLogRun, "Execute end M5 error=%d", e.GetCode());
    }
    m_macroArgs.clear();
}

// --- one block --------------------------------------------------------------------

void GCodeParser::EndModalMotion(char letter, int number)
{
    m_gCode = -1;
    SendWord('G', -1);
    int first = 1, last = 0;
    m_text->GetFileRange(m_lineNumber, first, last);
    m_motionEndedBy = {letter, number, m_lineNumber - first + 1};
}

wxString GCodeParser::MotionEndedByText() const
{
    const MotionEnd& e = m_motionEndedBy;
    if (e.line == 0)
        return wxString();
    if (e.letter == 'M')
        return wxString::Format(wxGetTranslation("no motion mode: the M-only block in line %d ended it"), e.line);
    if (e.letter == 0)
        return wxString::Format(wxGetTranslation("no motion mode: the block in line %d ended it"), e.line);
    return wxString::Format(wxGetTranslation("no motion mode: the %s block in line %d ended it"),
                            wxString::Format("%c%d", e.letter, e.number), e.line);
}

void GCodeParser::ExecuteLine()
{
    m_parserState->SetPosition(m_blockTarget);
    if (m_skipTool) {
        // A skipped tool: only its change and the program end count.
        const int m = m_mCode;
        if (!IsLetterSet('M') || !(m == 6 || m == 66 || m == 30 || m == 2))
            return;
    }
    ClearWordFlag('N');
    const unsigned keywords = m_keywords & ~(1u << KW_UNTIL);
    if (keywords & ~(1u << KW_QUIET)) {
        ExecuteKeywords(keywords);
    } else if (IsLetterSet('G')) {
        const int g = m_gCode;
        bool mRan = false;
        int finishAfter = -1;
        if (IsLetterSet('M')) {
            const int m = m_mCode;
            if (!((m >= 3 && m <= 5) || (m >= 7 && m <= 9)))
                RaiseError(ERR_MULTIPLE_M);
            finishAfter = RunSwitchingM(g);
            mRan = true;
        }
        const bool motion = (g >= 0 && g <= 4) || IsDrillCycle(g);
        // A macro of the M word may have left its own G in the machine.
        if (mRan && motion)
            SendWord('G', g);
        if (IsDrillCycle(g))
            RunDrillCycle(g, true);
        else
            ExecuteGCode(g);
        if (finishAfter >= 0)
            ExecuteMMacro(finishAfter);
        if (!motion) {
            EndModalMotion('G', g);
        }
    } else if (IsLetterSet('L')) {
        // An L code takes its parameters as words of its own line (L48 has
        // a Z): they are no move, and the interpreter stays where it was.
        m_blockTarget = m_lastPos;
        m_parserState->SetPosition(m_blockTarget);
        EndModalMotion('L', m_lCode);
        ExecuteLCode();
    } else if (HasAxisWord()) {
        ExecuteMoveBlock();
    } else if (m_letters) {
        EndModalMotion(IsLetterSet('M') ? 'M' : 0);
        if (IsLetterSet('M'))
            ExecuteMWord();
    }
    if (m_nonModalG53) {
        if (GetGeneralParams().ModalG53 == 1) {
            if (!m_g53Move)
                RaiseError(ERR_G53_NO_MOVE);
            SelectWorkOffset(m_prevOffsetCode);
            ReadbackPos();
        }
        m_nonModalG53 = false;
    }
    m_lastPos = m_blockTarget;
}

void GCodeParser::ExecuteMoveBlock()
{
    const int g = m_gCode;
    const int m = IsLetterSet('M') ? m_mCode : -1;
    // The switching codes and the tool change come before the move, the
    // breakpoint and the ends of a program after it; the others would have
    // no defined order with the move.
    bool before = false;
    bool after = false;
    switch (m) {
    case -1:
        break;
    case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 66:
        before = true;
        break;
    case 99:
        if (m_nestLevel == 0)
            RaiseError(ERR_RETURN_IN_MAIN);
        after = true;
        break;
    case 0: case 1: case 2: case 30:
        after = true;
        break;
    default:
        m_errorDetail = wxString::Format("M%d", m);
        RaiseError(ERR_M_WITH_MOVE);
    }
    int finishAfter = -1;
    if (before) {
        if (m == 6 || m == 66)
            ChangeToolBeforeMove();
        else
            finishAfter = RunSwitchingM(g);
        m_gCode = g;
        // A macro may have left its own G in the machine.
        if (g != -1 && !m_skipTool)
            SendWord('G', g);
    }
    // The move of a tool the operator skips is not made (its block counts
    // only for its end of program or its tool change).
    if (!m_skipTool) {
        if (g == -1) {
            m_errorDetail = MotionEndedByText();
            RaiseError(ERR_MODAL_G_AMBIGUOUS);
        }
        if (IsDrillCycle(g))
            RunDrillCycle(g, false);
        else
            ExecuteGCode(g);
    }
    if (finishAfter >= 0)
        ExecuteMMacro(finishAfter);
    if (after)
        ExecuteMWord();
}

int GCodeParser::RunSwitchingM(int g)
{
    const int m = m_mCode;
    const AxisVector target = m_blockTarget;
    int finishAfter = -1;
    ExecuteMCode(m);
    if (m >= 3 && m <= 5) {
        if (g == 0)
            finishAfter = m;  // the spindle's finishing part after the rapid
        else
            ExecuteMMacro(m);
    }
    m_gCode = g;
    m_blockTarget = target;
    m_parserState->SetPosition(m_blockTarget);
    return finishAfter;
}

void GCodeParser::ChangeToolBeforeMove()
{
    const AxisVector asked = m_blockTarget;
    m_blockTarget = m_lastPos;
    m_parserState->SetPosition(m_blockTarget);
    ExecuteMWord();
    // The axes the block does not name stay where the change left them (a
    // tool change lifts Z; the move does not take it back down).
    static const char kLetters[] = "XYZABCUVW";
    const AxisConfig& ac = GetAxisConfig();
    for (const char* l = kLetters; *l; ++l) {
        if (!IsLetterSet(*l))
            continue;
        const int axis = ac.ChannelOfAxisLetter(*l);
        if (axis < 0 || axis >= NumAxes)
            continue;
        m_blockTarget[axis] = m_incremental ? m_blockTarget[axis] + m_increments[axis] : asked[axis];
    }
    m_parserState->SetPosition(m_blockTarget);
}

void GCodeParser::ExecuteKeywords(unsigned keywords)
{
    auto has = [keywords](int code) { return ((keywords >> code) & 1u) != 0; };
    // The keyword stands alone: no address letter, no other keyword.
    auto alone = [this, keywords](int code) {
        return m_letters == 0 && (keywords & ~(1u << code) & ~(1u << KW_QUIET)) == 0;
    };
    if (has(KW_OUTPUT)) {
        if (!alone(KW_OUTPUT))
            RaiseError(ERR_OUTPUT_EXTRA_LINE);
        SendOutput(m_mCode, m_outputState);
    } else if (has(KW_IF)) {
        if (!alone(KW_IF))
            RaiseError(ERR_IF_EXTRA_LINE);
        ExecuteIf();
    } else if (has(KW_ELSE)) {
        if (!alone(KW_ELSE))
            RaiseError(ERR_IF_EXTRA_LINE);
        if (m_ifStack.empty() || m_ifStack.back() != 2)
            RaiseError(ERR_ELSE_WITHOUT_IF);
        m_ifStack.back() = 3;
        SkipToElse(KW_ENDIF);
    } else if (has(KW_ENDIF)) {
        if (!alone(KW_ENDIF))
            RaiseError(ERR_IF_EXTRA_LINE);
        if (m_ifStack.empty())
            RaiseError(ERR_ENDIF_WITHOUT_IF);
        m_ifStack.pop_back();
    } else if (has(KW_CALL)) {
        if (IsLetterSet('G') || IsLetterSet('M') || (keywords & ~(1u << KW_CALL) & ~(1u << KW_QUIET)))
            RaiseError(ERR_CALL_COMBINED);
        ExecuteCall();
    } else if (has(KW_SKIP)) {
        if (!alone(KW_SKIP))
            RaiseError(ERR_SKIP_EXTRA_LINE);
        const int from = m_lineNumber;
        if (!SeekLabel(m_label, true)) {
            GotoLine(from);
            RaiseError(ERR_LABEL_NOT_FOUND);
        }
    } else if (has(KW_REWIND)) {
        if (!alone(KW_REWIND))
            RaiseError(ERR_SKIP_EXTRA_LINE);
        ExecuteRewind();
    } else if (has(KW_EXIT)) {
        m_endState = END_EXIT;
    } else if (has(KW_CLS)) {
        if (MessageRing* list = GetGlobalMessageList())
            list->Clear();
    } else if (has(KW_PRINT)) {
        if (!alone(KW_PRINT)) {
            m_message.clear();
            RaiseError(ERR_PRINT_COMBINED);
        }
        ExecutePrint();
    } else if (has(KW_REPEAT)) {
        if (!alone(KW_REPEAT))
            RaiseError(ERR_REPEAT_COMBINED);
        ExecuteRepeat();
    } else if (has(KW_NEXT)) {
        if (!alone(KW_NEXT))
            RaiseError(ERR_REPEAT_COMBINED);
        ExecuteNext();
    } else if (keywords & kAskKeywords) {
        const unsigned ask = keywords & kAskKeywords;
        const unsigned allowed = Bit('I') | Bit('J') | Bit('P');
        int code = 0;
        while (!((ask >> code) & 1u))
            ++code;
        if ((ask & (ask - 1)) != 0 || (m_letters & ~allowed) != 0 ||
            (keywords & ~ask & ~(1u << KW_QUIET)) != 0)
            RaiseError(ERR_ASK_COMBINED);
        if (TargetLevel() > 0)
            ExecuteAsk(code);
    } else if (has(KW_LOGFILE)) {
        if (!alone(KW_LOGFILE))
            RaiseError(ERR_LOGFILE_COMBINED);
        OpenLogFile();
    }
}

// --- synchronisation ------------------------------------------------------------

void GCodeParser::FullForwardSync()
{
    WaitForMachine();
    if (!m_parserState || !m_targetState)
        return;
    if (BackEnd* machine = TargetBackEnd()) {
        AxisVector p;
        machine->GetActualPosition(p);
        m_parserState->SetPosition(m_targetState->SetPositionFromMachine(p));
    }
    if (m_targetState->TestModeBit(MODE_THC_ENABLE))
        m_parserState->SetVar(981, m_targetState->GetVar(981));
    m_targetState->CopyVars(*m_parserState, 0, 100);
    LogMessage(kLogLine, "FullForwardSync()");
    m_targetState->SetModeWord(m_parserState->GetModeWord());
    ReadbackPos();
}

void GCodeParser::ReportRangeError(int flags)
{
    const bool markedInLine = m_rangeError;
    m_rangeError = true;
    const int code = (flags & 0x400) ? ERR_ATC_KEEPOUT : ERR_NUMBER_RANGE;
    if (TargetLevel() != 0 || GetGeneralParams().StopOnError)
        RaiseError(code);
    ++m_rangeErrors;
    if (m_rangeErrors == 1) {
        // The error line names neither the axis nor the limit that a line or
        // an arc runs beyond: the soft-limit text of the jog says them.
        if (!(flags & LIMIT_KEEPOUT) && (flags & (LIMIT_ABOVE | LIMIT_BELOW)) && m_parserState)
            ReportSoftLimit(*m_parserState, flags & 0xFF, (flags & LIMIT_ABOVE) ? 1.0 : -1.0);
        ShowError(Error_t(code));
        m_rangeErrorKind = flags;
    }
    if (!m_prevRangeError && !markedInLine && m_target)
        m_target->SetLimitMark(true);
}
