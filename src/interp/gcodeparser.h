// The G-code interpreter: a reader of program text that reads a program
// block by block and drives one program-execution stage, its target.
//
// This header holds the interpreter object with its block record, the block
// reader (words, keywords, assignments), the word range checks with the soft
// limits, and the tool selection with its variables.
#pragma once
#include <cstdio>
#include <vector>
#include <wx/string.h>

#include "config/coordinates.h"
#include "interp/fileparser.h"
#include "interp/radiuscomp.h"
#include "motion/condition.h"

class MachineState;
class FrontEnd;
class CallBackHook;
class BackEnd;
struct ToolRecord;
struct NcCommand;

// Codes of the keywords in the block record and from ReadWord (address
// letters are delivered as themselves).
enum KeywordCode {
    KW_CALL = 1,
    KW_IF = 2,
    KW_ELSE = 3,
    KW_ENDIF = 4,
    KW_UNTIL = 5,
    KW_REPEAT = 6,
    KW_NEXT = 7,
    KW_QUIET = 8,
    KW_PRINT = 9,
    KW_SKIP = 10,
    KW_REWIND = 11,
    KW_ASSIGN = 12,
    KW_OUTPUT = 14,
    KW_ASKBOOL = 15,
    KW_ASKINT = 16,
    KW_ASKFLT = 17,
    KW_ASKMULTI = 18,
    KW_ASKVAL = 19,
    KW_LOGFILE = 20,
    KW_EXIT = 21,
    KW_CLS = 22,
};

// How a run ended.
enum EndState {
    END_OF_TEXT = 0,
    END_M2_MAIN = 1,
    END_M2_SUB = 2,
    END_ERROR = 3,
    END_M30 = 4,
    END_EXIT = 5,
};

// The program log file of the LOGFILE keyword: one per process, shared by
// all interpreters, open from LOGFILE to the end of the main program.
struct ProgramLogFile {
    FILE* file = nullptr;
    // A write to the open file failed and was said (once per file).
    bool failed = false;
    bool IsOpen() const { return file != nullptr; }
    void Close();
};
ProgramLogFile& GetProgramLogFile();

// The 3-D preview's receiver of the selected tool's orientation vector
// (installed by the preview; the interpreter calls it at every selection).
using ToolOrientationHook = void (*)(const Point3& orientation);
void SetToolOrientationHook(ToolOrientationHook hook);

// Told of every block a run executes, those of the sub-programs it calls
// included (the preview rebuild keeps the window answering through it and
// ends a run that never ends).  A non-zero answer ends the run with that
// error code, raised in the interpreter that executed the block.
class BlockWatch {
public:
    virtual ~BlockWatch() = default;
    virtual int OnBlock() = 0;
};

class GCodeParser : public FileParser {
public:
    static constexpr int kMaxNestLevel = 10;

    GCodeParser();
    explicit GCodeParser(const wxString& text);  // MDI and command texts
    explicit GCodeParser(GCodeParser* parent);   // sub-program child
    ~GCodeParser() override;

    double ReadVariable() override;
    void Reset() override;

    // --- binding and state --------------------------------------------------
    void SetTarget(FrontEnd* target, MachineState* state);
    void SetProgressUpdate(CallBackHook* hook) { m_progress = hook; }
    // Cleared by SetTarget, as the progress hook is.
    void SetBlockWatch(BlockWatch* watch) { m_blockWatch = watch; }
    void NewMainFile(const wxString& fileName);
    void SetNestLevel(int level);
    int GetNestLevel() const { return m_nestLevel; }
    void MergeChildState(GCodeParser* child);
    void CheckRadiusCompOff(bool resume);

    MachineState* GetMachineState() const { return m_parserState; }
    MachineState* GetTargetState() const { return m_targetState; }
    FrontEnd* GetTarget() const { return m_target; }
    const wxString& GetErrorText() const { return m_errorText; }
    AxisVector GetEndPosition() const { return m_endPos; }
    int GetEndState() const { return m_endState; }
    unsigned GetUsedOffsets() const { return m_usedOffsets; }
    void ClearUsedOffsets()
    {
        m_usedOffsets = 0;
        m_offsetIndex = 15;
    }
    void SetResumeFeed(double feed) { m_resumeFeed = feed; }
    static bool IsDrillCycle(int g) { return g == 73 || (g >= 81 && g <= 89); }
    double GetWordValue(char letter) const;
    void SetWordFlag(char letter) { m_letters |= LetterBit(letter); }
    void ClearWordFlag(char letter) { m_letters &= ~LetterBit(letter); }
    bool IsLetterSet(char letter) const { return (m_letters & LetterBit(letter)) != 0; }
    void SetKeywordFlag(int code) { m_keywords |= 1u << code; }
    bool IsKeywordSet(int code) const { return (m_keywords & (1u << code)) != 0; }
    RadiusComp* GetRadiusComp() const { return m_radiusComp; }

    // --- block reader -------------------------------------------------------
    // One word at the cursor: an address letter ("A".."Z", "#") or a keyword
    // code; false at the end of the line or after an error in the line.
    bool ReadWord(char& letter, int& index, double& value);
    // Reads the whole block from the cursor to the end of the line.
    void SetVariable();
    void SendWord(char letter, double value);
    void SendVariable(char letter, int index, double value);
    void SendModeM(int m, bool flag);
    void OpenLogFile();
    void UseModalGroup(int group);

    // --- range checks and soft limits ---------------------------------------
    void CheckWordRange(char letter, double& value, double minimum, double maximum);
    void SetArcWord(char letter, double value);
    void SetAxisWord(char letter, double value);
    void ShowError(const Error_t& error);
    bool ShowRangeErrors();

    // --- tools and variable-driven entries ----------------------------------
    bool TrySetTool(int tool, int place, bool setUsedTime, bool applyBlockWords);
    void SetToolVars(const ToolRecord& tool, bool setUsedTime);
    void DebugToolVars();
    void StoreToolFromVars();
    void SetOffsetFromVars();
    void UpdateToolLife();
    // Makes `tool` (its data as given) the tool of the interpreter's state
    // and of the machine's state at once, neither waiting for the machine
    // nor sending it anything: after a stop the records queued behind the
    // stopped move may never reach the machine's state.  offsetOn: its tool
    // offset applies; usedTime: the spindle timer takes the tool's time.
    void PutToolOnStates(const ToolRecord& tool, bool offsetOn, bool usedTime);

    // --- synchronisation and modal codes used while reading ----------------
    void WaitForMachine();
    void ReadbackState();
    void ReadbackPos();
    void SyncPosition();
    void SelectWorkOffset(int g);
    void SetModalG(int bit, bool on, int g);
    void SetInchMode(bool inch);
    void SetAbsoluteMode(bool incremental);
    void SetToolLengthComp(bool on);
    void SetPathMode(bool continuous);
    void SetRadiusComp(int g);
    void SetScaling(bool on);
    void SetRotation(bool on);

    // --- program execution ---------------------------------------------------
    // Runs the text from the label ("%": after the first line that starts
    // with "%"; an MDI text from its current line) to its end or the end
    // line of SetRunFrom; the end state (EndState).  Errors of the run are
    // caught and recorded (IsOk, GetErrorText); only errors of the end of a
    // program (saving) leave it.
    int ExecuteProgram(const wxString& label);
    // Start and end line (shared text numbering, 0 = none) of the next run.
    void SetRunFrom(int startLine, int endLine)
    {
        m_runFromLine = startLine;
        m_runToLine = endLine;
    }
    // Executes the block that SetVariable has just read.
    void ExecuteLine();
    // Hands the interpreter's variables and modes to the machine's view.
    void FullForwardSync();
    // A soft-limit (flags 0x100/0x200 + axis) or keep-out (0x400) violation.
    void ReportRangeError(int flags);

    // --- G codes --------------------------------------------------------------
    bool ExecuteGCode(int g);
    void ExecuteDwell();
    void SetPosition();
    void SetWorkOffset();
    void SetOffsetAxis(AxisVector& offset, char letter, int axis);
    void MoveToParkPos();
    void ExecuteHomeAxes(bool returnFlag);
    void AddAxisToMask(char letter, int axisName, int& mask);

    // --- M and L codes ----------------------------------------------------------
    void ExecuteMCode(int m);
    void ExecuteM14();
    NcCommand BuildThcCommand(const NcCommand& command);
    void SendOutput(int output, bool state);

    // --- sub-programs, macro files and flow keywords ---------------------------
    bool ExecuteSubPrg(const wxString& path, const wxString& file, const wxString& label, bool warn);
    bool TryMacro(char letter, int number);
    bool ExecuteMacro(const wxString& name);
    bool ExecuteMMacro(int m);
    void ExecuteCall();
    void ExecuteIf();
    void SkipToElse(int target);
    // The skips' reading: steps to the next line and reads its first word
    // behind a line number (false for a line without one); at the end of
    // the file it goes back to line `from` and raises `endError`.
    bool NextLineKeyword(int from, int endError, char& letter);
    // The rest of the line must be empty (blanks and comments); else raises `error`.
    void RequireLineEnd(int error);
    void ExecuteRepeat();
    void ExecuteNext();
    void RestoreTool(int tool);

    // --- prompts and log ----------------------------------------------------------
    void ExecuteAsk(int kind);
    // GUI thread, while the machine is paused at the prompt's command: shows
    // the pending prompt and writes the answers; false when there was none
    // or the operator cancelled.
    bool ShowAskDialog();

    // --- moves ----------------------------------------------------------------------
    void AddLine(double feed);
    void AddArc(bool clockwise);
    bool InsertCTurn(double angle, bool force);

    // --- block record (read by the executors and tests) --------------------
    unsigned GetLetters() const { return m_letters; }
    unsigned GetKeywords() const { return m_keywords; }
    unsigned GetModalGroups() const { return m_modalGroups; }
    int GetGCode() const { return m_gCode; }
    int GetMCode() const { return m_mCode; }
    int GetLCode() const { return m_lCode; }
    int GetPlane() const { return m_plane; }
    bool IsIncremental() const { return m_incremental; }
    double GetUnitFactor() const { return m_unitFactor; }
    const AxisVector& GetBlockTarget() const { return m_blockTarget; }
    const AxisVector& GetIncrements() const { return m_increments; }
    const AxisVector& GetLastPos() const { return m_lastPos; }
    const wxString& GetMessage() const { return m_message; }
    const wxString& GetLabel() const { return m_label; }
    const wxString& GetCallFile() const { return m_callFile; }
    const wxString& GetAskText() const { return m_askText; }
    const wxString& GetAskImage() const { return m_askImage; }
    const wxString& GetAskTitle() const { return m_askTitle; }
    int GetPrintToLog() const { return m_printToLog; }
    bool GetOutputState() const { return m_outputState; }
    int GetRepeatCount() const { return m_repeatCount; }
    Condition& GetCondition() { return m_condition; }
    int GetRangeErrors() const { return m_rangeErrors; }
    int GetRangeErrorKind() const { return m_rangeErrorKind; }
    bool HasRangeError() const { return m_rangeError; }
    bool IsSkipTool() const { return m_skipTool; }
    bool IsReplaceF() const { return m_replaceF; }
    bool IsReplaceS() const { return m_replaceS; }
    double GetToolMaxRpm() const { return m_toolMaxRpm; }
    double GetToolDefaultS() const { return m_toolDefaultS; }
    int GetOffsetIndex() const { return m_offsetIndex; }
    bool IsMdi() const { return m_mdi; }

protected:
    static unsigned LetterBit(char letter)
    {
        return (letter >= 'A' && letter <= 'Z') ? 1u << (letter - 'A') : 0u;
    }
    int TargetLevel() const;
    bool ReadAssignTarget(int& index, double& value);
    bool ReadSwitchState();
    void ExpectSemicolon();
    void ParseIf();
    void ParseCall();
    void ParseSkip();
    void ParseAsk(int code);
    void FillPlaceholders(wxString& text);
    void ParseLogfile();
    void HandleGWord(double value);
    void HandleLWord(double value, unsigned before);
    void ReportWordRange(char letter, double value, double minimum, double maximum);
    void ReportAxisRangeError(char letter, int axis, double value, double offset, const Error_t& error);
    void InitCommon();
    // The range-error and warning flags and the macro marks that a run of
    // the main program starts without (the kind of the last range error stays).
    void ResetRunFlags();
    // Execution helpers.
    void ExecuteKeywords(unsigned keywords);
    void ExecuteMWord();
    // A block with axis words and no G word: its modal move with its M word.
    void ExecuteMoveBlock();
    // The spindle or coolant M word of a block that also moves (modal G `g`):
    // runs it, puts the block's target back and returns the M code whose
    // finishing part follows the move (-1 none).
    int RunSwitchingM(int g);
    // The tool change of a block that also moves: the move then starts where
    // the change left the machine and goes to the block's own axis words.
    void ChangeToolBeforeMove();
    void ExecuteLCode();
    void ExecuteToolChange(int m);
    void RunDrillCycle(int g, bool withGWord);
    void ReapplyDrillDepth(double depth);
    void ExecuteG0();
    void ExecuteG1();
    void ExecutePrint();
    void ExecuteRewind();
    void SkipToNext();
    void SendPromptCommand();
    void EndOfProgram(bool userMacro, bool upToLine);
    // After the end or stop macro on a machine whose tool goes off at every
    // stop (GeneralParams::ToolOffAtStop): M5 when the tool is still on.
    void SwitchCuttingToolOff();
    // A block that is no move ends the modal motion (the dialect's rule):
    // the motion code becomes none, and the refusal of a later move without
    // one names this block (`letter` and `number`: its kind, e.g. 'G' 4
    // or 'L' 48; 'M' for an M-only block, 0 for a block of other words) and
    // its line.
    void EndModalMotion(char letter, int number = 0);
    // The text of that refusal's reason; empty when no block ended it.
    wxString MotionEndedByText() const;
    // At a stop, before the stop macro: the spindle (torch, beam...) and the
    // coolant that the settings switch off at a stop go off with their
    // macros at once, not behind the macro's retract, which waits for the
    // feed override (at 0 it would hold them on).
    void SwitchOffBeforeRetract(bool tool, bool coolant);
    void CatchRunError(const Error_t& error);
    // Switches compensation off at once (a run that stops or fails): the
    // moves it holds are dropped, what they held that switches something
    // off is kept for SendHeldSwitchOffs.
    void AbortRadiusComp();
    // Passes those commands on to the target, in program order.
    void SendHeldSwitchOffs();
    // Records an error of a run that does not start: code, position in the
    // file, and the text "<error> line <n> column <c>" unless given.
    void RecordRunError(int code, int line, int column, int length, const wxString& text = wxString());
    // A main file that could not be read, or a NUL byte inside a line of the
    // file that holds `line`: records the error and returns true.
    bool RefuseProgramText(int line);
    void AddDrumArc(const AxisVector& start, const AxisVector& end, const Point3& centre, int normal,
                    bool clockwise, double feed, double radius, double startAngle, double endAngle,
                    double sweep, double scale);
    bool HasAxisWord() const;
    BackEnd* TargetBackEnd() const;

    // Fields after the reader's, in the order of the object's description.
    MachineState* m_parserState = nullptr;
    MachineState* m_targetState = nullptr;
    FrontEnd* m_target = nullptr;
    CallBackHook* m_progress = nullptr;
    BlockWatch* m_blockWatch = nullptr;
    RadiusComp* m_radiusComp = nullptr;
    unsigned m_usedOffsets = 0;
    int m_offsetIndex = 15;
    int m_nestLevel = 0;
    std::vector<double> m_macroArgs;
    int m_runFromLine = 0;
    int m_runToLine = 0;
    unsigned m_letters = 0;
    unsigned m_keywords = 0;
    unsigned m_modalGroups = 0;
    int m_plane = 0;
    bool m_incremental = false;
    bool m_skipTool = false;
    // The tool change mode the last M6 or M66 took (ExecuteToolChange).
    int m_toolChangeMode = 0;
    bool m_replaceS = false;
    bool m_replaceF = false;
    double m_toolDefaultS = 0;
    double m_toolMaxRpm = 0;
    int m_gCode = -1;
    int m_mCode = 0;
    int m_lCode = 0;
    AxisVector m_blockTarget;
    AxisVector m_increments;
    AxisVector m_lastPos;
    double m_drillZ = 0;
    // The retract plane R and the peck Q of the block as read, in
    // millimetres; R with the distances it was read in (in G91 it counts
    // from the Z the block starts at).  A drilling cycle hands them to its
    // macro so.
    double m_cycleR = 0;
    bool m_cycleRIncremental = false;
    double m_cycleQ = 0;
    double m_spindleSpeed = 0;
    double m_unitFactor = 1.0;
    int m_resumeArg = 0;
    AxisVector m_endPos;
    double m_resumeFeed = 0;
    bool m_outputState = false;
    bool m_resumeArc = false;
    bool m_mdi = false;
    bool m_penUp = false;
    // The block that ended the modal motion (the code is none, -1, since):
    // said with the refusal of a later move without a motion code; line 0
    // when no block did.  Kept as its parts, formatted only at a refusal.
    struct MotionEnd {
        char letter = 0;
        int number = 0;
        int line = 0;
    } m_motionEndedBy;
    // The knife's cutting depth (work Z, mm; NaN while this run has none)
    // and plunge feed (mm/min, 0 for the modal feed) that the pen-down
    // macro gets in #46 (Q) and #45 (P).
    double m_penDepth = 0.0;
    double m_penFeed = 0.0;
    wxString m_label;
    wxString m_callFile;
    wxString m_errorText;
    // What the error being raised names besides its code (the file of a
    // CALL, the cause of a sub-program's error); it goes into the error
    // text of the run.  Cleared at every run start.
    wxString m_errorDetail;
    // The error's own text in place of the catalogue's (what it names
    // included), when the catalogue's would mislead.
    wxString m_errorReason;
    wxString m_message;
    wxString m_askText;
    wxString m_askImage;
    wxString m_askTitle;
    wxString m_programName;
    Condition m_condition;
    std::atomic<int> m_endState{0};  // read by the window's timer during a run
    int m_repeatLine = 0;
    int m_repeatCount = 0;
    int m_rangeErrors = 0;
    int m_rangeErrorKind = 0;
    bool m_rangeError = false;
    bool m_prevRangeError = false;
    bool m_feedWarned = false;
    bool m_speedWarned = false;
    bool m_inToolMacro = false;
    bool m_inHomingMacro = false;
    // Set by CALL for the next ExecuteSubPrg: a file without the part of
    // this machine is an error.
    bool m_callNeedsPart = false;
    // The units and distances the next ExecuteSubPrg's file runs in, from
    // its first line on, its state saying so too; the caller's come back
    // after it.  A sub-program (CALL, M98) goes on in the caller's.  A macro
    // file runs in G21 and G90 (it was written so): a G code's macro with
    // the block's words as the block left them (millimetres, absolute; a
    // drilling cycle's R and Q too) and the letter variables of the other
    // axes where the block leaves them, in millimetres; the M codes' and
    // the program's start, end, stop and resume macros with the position
    // letter variables in millimetres too.
    enum class ChildModes { Caller, Macro, MacroPositions };
    ChildModes m_childModes = ChildModes::MacroPositions;
    // The tool that a tool change's macro leaves in the spindle as the
    // program knows it (the #920 it left; the restored tool when it failed),
    // set once its run is over; m_macroToolKnown is false before.
    bool m_macroToolKnown = false;
    int m_macroTool = 0;
    bool m_macroToolUsedTime = false;
    bool m_drumWordDone = false;
    bool m_nonModalG53 = false;
    bool m_g53Move = false;
    int m_prevOffsetCode = 53;
    int m_printToLog = 0;
    std::vector<signed char> m_ifStack;
    // The compensation stage is this interpreter's own (false: borrowed
    // from the parent, never deleted here).
    bool m_ownsRadiusComp = false;
    // M5, M9 and outputs switched off that an aborted compensation held,
    // still to reach the machine.
    std::vector<RadiusComp::HeldCommand> m_heldSwitchOffs;
    // G41/G42 of the block being read, switched on at its end (0: none).
    int m_pendingRadiusComp = 0;
    // The block gave the arc voltage V of a plasma cutter (not an axis word).
    bool m_thcVoltageGiven = false;
    // While a run synchronises at its start: read-backs take the machine's
    // modal motion code (and resume inside its arc); otherwise the modal
    // motion code stays the interpreter's own.
    bool m_takeMachineModalG = false;
};
