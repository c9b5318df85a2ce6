// The program execution loop: where a run starts and ends, the start, end,
// stop and resume macros, the error handler, progress, range errors of the
// preview and the dispatch of one block.
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "config/logging.h"
#include "motion/backend.h"
#include "tests/interp/exec_fixture.h"

namespace {

using namespace std::string_literals;

using Lines = std::vector<std::string>;

class ExecLoop : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        Macro("PrgStart.txt", "Simulation\nPRINT \"start\"\nM99\n");
        Macro("PrgEnd.txt", "Simulation\nPRINT \"end\";#0;\" \";#1\nM99\n");
        Macro("PrgStop.txt", "Simulation\nPRINT \"stop\";#0\nM99\n");
        Macro("PrgResume.txt", "Simulation\nPRINT \"resume\"\nM99\n");
    }
    // The messages without the end macro's mode word.
    Lines Said() const
    {
        Lines v;
        for (const std::string& m : Messages())
            v.push_back(m.rfind("end", 0) == 0 ? "end" : m);
        return v;
    }
};

TEST_F(ExecLoop, RunsFromTheLineAfterThePercentLineWithStartAndEndMacros)
{
    EXPECT_EQ(Run("G0 X1\n%\nG0 X10\nG1 X20 F600\n"), END_OF_TEXT);
    EXPECT_TRUE(parser->IsOk()) << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(MovesOnly(), (Lines{"L 10.000 0.000 0.000 rapid", "L 20.000 0.000 0.000 F10.000"}));
    EXPECT_EQ(Said(), (Lines{"start", "end"}));
    EXPECT_EQ(Count(StageCall::StartProgram), 1);
    EXPECT_EQ(Count(StageCall::EndProgram), 1);
    // The end macro runs in run mode 2; the run ends in mode 0.
    const auto modes = stage.Of(StageCall::SetRunMode);
    ASSERT_GE(modes.size(), 3u);
    EXPECT_EQ(modes.front().number, 0);
    EXPECT_EQ(modes[modes.size() - 2].number, 2);
    EXPECT_EQ(modes.back().number, 0);
}

TEST_F(ExecLoop, WithoutAPercentLineNothingRunsButTheProgramStillEnds)
{
    EXPECT_EQ(Run("G0 X10\nG0 X20\n"), END_OF_TEXT);
    EXPECT_TRUE(MovesOnly().empty());
    EXPECT_EQ(Said(), (Lines{"start", "end"}));
    EXPECT_EQ(Count(StageCall::EndProgram), 1);
}

TEST_F(ExecLoop, MissingLabels)
{
    // "Finish" missing: 1 at once, not even the program start.
    EXPECT_EQ(Run("%\nG0 X10\n", 1, "Finish"), END_M2_MAIN);
    EXPECT_EQ(Count(StageCall::StartProgram), 0);
    EXPECT_TRUE(Messages().empty());
    // Any other label missing: nothing runs, the end state stays 0.
    EXPECT_EQ(Run("%\nG0 X10\n", 1, "O55"), END_OF_TEXT);
    EXPECT_TRUE(MovesOnly().empty());
    EXPECT_EQ(Count(StageCall::StartProgram), 1);
    // A label found: the lines after it.
    EXPECT_EQ(Run("%\nG0 X10\nO55\nG0 X30\n", 1, "O55"), END_OF_TEXT);
    EXPECT_EQ(MovesOnly(), (Lines{"L 30.000 0.000 0.000 rapid"}));
}

TEST_F(ExecLoop, ANulByteInALineIsRefusedWithItsLineAndColumnBeforeAnythingMoves)
{
    struct Case {
        std::string bytes;
        int line;
        int column;
    } cases[] = {
        {"%\nG1 X5\0 Y7 F600\n"s, 2, 5},
        // "%\nG1 X5\n" as UTF-16 without a byte-order mark.
        {"%\0\n\0G\0" "1\0 \0X\0" "5\0\n\0"s, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.bytes), END_ERROR);
        EXPECT_EQ(ErrorCode(), ERR_UNEXPECTED_CHAR);
        EXPECT_EQ(ErrorLine(), c.line);
        EXPECT_EQ(ErrorColumn(), c.column);
        EXPECT_NE(parser->GetErrorText().Find(wxString::Format("line %d column %d", c.line, c.column)),
                  wxNOT_FOUND);
        EXPECT_TRUE(MovesOnly().empty());
        EXPECT_EQ(Count(StageCall::StartProgram), 0);
    }
    // In a sub-program the call fails before the sub-program runs.
    qvtest::WriteFile(home / "macros" / "nul.nc", "part\nG1 X5\0 Y7 F600\nM99\n"s);
    EXPECT_EQ(Run("%\nCALL \"part@nul.nc\"\nG0 X1\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_SUBPROGRAM);
    EXPECT_TRUE(MovesOnly().empty());
}

TEST_F(ExecLoop, AMainProgramThatCannotBeReadEndsTheRunNamingTheFileAndTheReason)
{
    const std::string big = (home / "big.nc").string();
    {
        FILE* f = fopen(big.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(ftruncate(fileno(f), 0x80000000LL), 0);
        fclose(f);
    }
    std::filesystem::create_directories(home / "folder.nc");
    struct Case {
        std::string path;
        std::string reason;
    } cases[] = {
        {(home / "missing.nc").string(), "No such file or directory"},
        {(home / "folder.nc").string(), "Is a directory"},
        {big, "2 GiB"},
        {qvtest::ShortReadFile().string(), "shorter"},
    };
    for (const auto& c : cases) {
        if (c.path.empty())
            continue;  // no short-reading file on this machine
        Load("%\nG0 X1\n", 1);
        parser->NewMainFile(wxString::FromUTF8(c.path));
        EXPECT_FALSE(parser->IsOk()) << c.path;
        EXPECT_EQ(parser->GetErrorCode(), ERR_PROGRAM_UNREADABLE);
        EXPECT_EQ(parser->ExecuteProgram("%"), END_ERROR) << c.path;
        EXPECT_EQ(ErrorCode(), ERR_PROGRAM_UNREADABLE);
        const std::string text(parser->GetErrorText().utf8_str());
        EXPECT_NE(text.find("program file cannot be read"), std::string::npos) << text;
        EXPECT_NE(text.find(c.path), std::string::npos) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        EXPECT_EQ(Count(StageCall::StartProgram), 0);
    }
    // A readable file afterwards runs as before.
    Load("%\nG0 X1\n", 1);
    EXPECT_TRUE(parser->IsOk());
    EXPECT_EQ(parser->ExecuteProgram("%"), END_OF_TEXT);
}

TEST_F(ExecLoop, RunFromAndToLinesRunsOnlyThoseLinesAndKeepsTheEndPosition)
{
    Load("%\nG0 X1\nG0 X2\nG0 X3\nG0 X4\nG0 X5\nG0 X6\nG0 X7\nG0 X8\n", 1);
    SetCurrentState(state.get());
    parser->SetRunFrom(5, 7);
    EXPECT_EQ(parser->ExecuteProgram("%"), END_OF_TEXT);
    EXPECT_EQ(MovesOnly(),
              (Lines{"L 4.000 0.000 0.000 rapid", "L 5.000 0.000 0.000 rapid", "L 6.000 0.000 0.000 rapid"}));
    // Run from a line: the resume macro; run up to a line: no end macro.
    EXPECT_EQ(Said(), (Lines{"resume"}));
    EXPECT_DOUBLE_EQ(parser->GetEndPosition()[0], 6);
    EXPECT_DOUBLE_EQ(state->GetArcStart().x, 6);
}

// A run from the opening "%" (where a stop just after a REWIND stands)
// runs the program from its first block.
TEST_F(ExecLoop, ARunFromTheOpeningPercentLineStartsWithTheLineAfterIt)
{
    Load("%\nG0 X1\nG0 X2\n", 1);
    SetCurrentState(state.get());
    parser->SetRunFrom(1, 0);
    EXPECT_EQ(parser->ExecuteProgram("%"), END_OF_TEXT) << parser->GetErrorText();
    EXPECT_TRUE(parser->IsOk());
    EXPECT_EQ(MovesOnly(), (Lines{"L 1.000 0.000 0.000 rapid", "L 2.000 0.000 0.000 rapid"}));
}

TEST_F(ExecLoop, AnErrorStopsTheRunRunsTheStopMacroAndRecordsThePosition)
{
    GetGeneralParams().RetractZ = true;
    GetGeneralParams().CoolantOff = true;
    EXPECT_EQ(Run("%\nG0 X10\n  G256\nG0 X20\n"), END_ERROR);
    EXPECT_FALSE(parser->IsOk());
    EXPECT_EQ(ErrorCode(), ERR_UNKNOWN_G);
    EXPECT_EQ(ErrorLine(), 3);
    EXPECT_EQ(ErrorColumn(), 2);
    EXPECT_EQ(std::string(parser->GetErrorText().utf8_str()), "unknown G-code / not supported line 3 column 2");
    EXPECT_EQ(MovesOnly(), (Lines{"L 10.000 0.000 0.000 rapid"}));
    // PrgStop gets 1 (retract) + 4 (coolant off) as #0.
    EXPECT_EQ(Said(), (Lines{"start", "stop5.0"}));
}

TEST_F(ExecLoop, EndStatesOfTheProgramEnds)
{
    EXPECT_EQ(Run("%\nG0 X1\nM2\nG0 X2\n"), END_M2_MAIN);
    EXPECT_EQ(MovesOnly().size(), 1u);
    EXPECT_EQ(Run("%\nM30\nG0 X2\n"), END_M30);
    EXPECT_TRUE(MovesOnly().empty());
    EXPECT_EQ(Run("%\nEXIT\nG0 X2\n"), END_EXIT);
    EXPECT_TRUE(MovesOnly().empty());
    EXPECT_EQ(Run("%\nM99\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_RETURN_IN_MAIN);
}

class CountingHook : public CallBackHook {
public:
    int OnProgress(int line) override
    {
        lines.push_back(line);
        if (breakAt == line) {
            if (state)
                state->SetCurrentLine(machineLine);
            throw Error_t(ERR_USER_BREAK);
        }
        return 0;
    }
    std::vector<int> lines;
    int breakAt = -1;
    int machineLine = 0;
    MachineState* state = nullptr;
};

std::string ManyLines(int n)
{
    std::string p = "%\n";
    for (int i = 2; i <= n; ++i)
        p += "G0 X" + std::to_string(i % 100) + "\n";
    return p;
}

TEST_F(ExecLoop, ProgressOnEveryThousandthLine)
{
    CountingHook hook;
    Load(ManyLines(2500), 1);
    parser->SetProgressUpdate(&hook);
    EXPECT_EQ(parser->ExecuteProgram("%"), END_OF_TEXT);
    EXPECT_EQ(hook.lines, (std::vector<int>{1000, 2000}));

    CountingHook none;
    Load(ManyLines(999), 1);
    parser->SetProgressUpdate(&none);
    parser->ExecuteProgram("%");
    EXPECT_TRUE(none.lines.empty());
}

TEST_F(ExecLoop, AUserBreakReportsTheLineTheMachineHadReached)
{
    CountingHook hook;
    hook.breakAt = 1000;
    hook.machineLine = 990;
    Load(ManyLines(1200), 1);
    hook.state = state.get();
    parser->SetProgressUpdate(&hook);
    EXPECT_EQ(parser->ExecuteProgram("%"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_USER_BREAK);
    EXPECT_EQ(ErrorLine(), 990);
    // The machine stop waits for the machine and sets run mode 1 before the
    // stop macro.
    bool sawMode1 = false;
    for (const StageCall& c : stage.Of(StageCall::SetRunMode))
        sawMode1 = sawMode1 || c.number == 1;
    EXPECT_TRUE(sawMode1);
    EXPECT_EQ(Said().back(), "stop0.0");
}

TEST_F(ExecLoop, ThePreviewMarksRangeErrorsShowsTheFirstAndEndsWithThree)
{
    EXPECT_EQ(Run("%\nG0 X10\nG0 X600\nG0 X700\nG0 X800\nG0 X20\n", 0), END_ERROR);
    EXPECT_EQ(MovesOnly().size(), 5u);
    EXPECT_GE(parser->GetRangeErrors(), 3);
    const Lines t = Trace();
    // One marked stretch from the first violating move to the next good one.
    Lines marks;
    for (const std::string& s : t)
        if (s == "mark+" || s == "mark-")
            marks.push_back(s);
    EXPECT_EQ(marks, (Lines{"mark+", "mark-"}));
    const auto first = std::find(t.begin(), t.end(), "mark+");
    ASSERT_NE(first, t.end());
    EXPECT_EQ(*(first + 1), "L 600.000 0.000 0.000 rapid");
    int limitMessages = 0;
    for (const std::string& m : Messages())
        limitMessages += m.find("axis limit") != std::string::npos ? 1 : 0;
    EXPECT_EQ(limitMessages, 1);
    EXPECT_EQ(ErrorCode(), ERR_NUMBER_RANGE);

    // On a machine the first one stops the run.
    EXPECT_EQ(Run("%\nG0 X10\nG0 X600\nG0 X700\n", 1), END_ERROR);
    EXPECT_EQ(ErrorLine(), 3);
    EXPECT_EQ(MovesOnly().size(), 1u);
}

TEST_F(ExecLoop, AnMWordWithAGWord)
{
    // Coolant switches before the move.
    Run("%\nG1 X10 M8 F600\n");
    Lines t = Trace();
    auto m8 = std::find(t.begin(), t.end(), "M8");
    auto move = std::find(t.begin(), t.end(), "L 10.000 0.000 0.000 F10.000");
    ASSERT_NE(m8, t.end());
    ASSERT_NE(move, t.end());
    EXPECT_LT(m8, move);

    // The spindle before the rapid, its finishing part after it (real machine).
    Macro("M3.txt", "%\nPRINT \"M3 start\"\nM99\nFinish\nPRINT \"M3 finish\"\nM99\n");
    Run("%\nG0 X10 M3 S1000\n", 2);
    EXPECT_EQ(Messages(), (Lines{"M3 start", "M3 finish"}));
    t = Trace();
    auto m3 = std::find(t.begin(), t.end(), "M3");
    move = std::find(t.begin(), t.end(), "L 10.000 0.000 0.000 rapid");
    ASSERT_NE(m3, t.end());
    ASSERT_NE(move, t.end());
    EXPECT_LT(m3, move);

    EXPECT_EQ(Run("%\nG1 X10 M6 F600\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_MULTIPLE_M);
}

// An M word in a block with axis words and no G word runs with the block's
// modal move: the spindle, the coolant and the tool change before it, the
// breakpoint and the program end after it.  An M code that has no place
// beside a move is refused before anything of the block runs.
TEST_F(ExecLoop, AnMWordWithAxisWordsAndNoGWord)
{
    // The tool change lifts Z; the block's move starts from there.
    Macro("M6.txt", "Simulation\nG53 G0 Z50\nM99\n");
    struct Case {
        const char* program;
        int end;
        int error;
        Lines trace;  // moves and M commands
    } cases[] = {
        {"G1 X0 F600\nX10 M30\nX20\nX30\n", END_M30, 0,
         {"L 0.000 0.000 0.000 F10.000", "L 10.000 0.000 0.000 F10.000"}},
        {"G1 X0 F600\nM3 S1000\nG1 X5\nX10 M5\nX20\n", END_OF_TEXT, 0,
         {"L 0.000 0.000 0.000 F10.000", "M3", "L 5.000 0.000 0.000 F10.000", "M5", "L 10.000 0.000 0.000 F10.000",
          "L 20.000 0.000 0.000 F10.000"}},
        // After a block of only an M word the move has no motion code: the
        // spindle still goes off before the block is refused.
        {"G1 X0 F600\nM3 S1000\nX10 M5\nX20\n", END_ERROR, ERR_MODAL_G_AMBIGUOUS,
         {"L 0.000 0.000 0.000 F10.000", "M3", "M5"}},
        {"G1 X0 F600\nX10 M6 T2\nX20\n", END_OF_TEXT, 0,
         {"L 0.000 0.000 0.000 F10.000", "M6", "L 0.000 0.000 50.000 rapid", "M6", "L 10.000 0.000 50.000 F10.000",
          "L 20.000 0.000 50.000 F10.000"}},
        {"G1 X0 F600\nX10 M0\nX20\n", END_OF_TEXT, 0,
         {"L 0.000 0.000 0.000 F10.000", "L 10.000 0.000 0.000 F10.000", "M0", "L 20.000 0.000 0.000 F10.000"}},
        {"G0 X0\nX10 M8\n", END_OF_TEXT, 0, {"L 0.000 0.000 0.000 rapid", "M8", "L 10.000 0.000 0.000 rapid"}},
        {"G1 X0 F600\nX10 M98 P1\nX20\n", END_ERROR, ERR_M_WITH_MOVE, {"L 0.000 0.000 0.000 F10.000"}},
        {"G1 X0 F600\nX10 M99\n", END_ERROR, ERR_RETURN_IN_MAIN, {"L 0.000 0.000 0.000 F10.000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(Run("%\n"s + c.program), c.end) << parser->GetErrorText().utf8_str().data();
        EXPECT_EQ(ErrorCode(), c.error);
        // The locks of M50, M51 and M53 (the tool change defers stops) aside.
        auto lock = [](const std::string& s) { return s.size() == 4 && s.rfind("M5", 0) == 0; };
        Lines t;
        for (const std::string& s : Trace())
            if (s.rfind("L ", 0) == 0 || (s[0] == 'M' && !lock(s)))
                t.push_back(s);
        EXPECT_EQ(t, c.trace);
    }
    // The refusal says which M code and why.
    Run("%\nG1 X0 F600\nX10 M98 P1\n");
    EXPECT_EQ(parser->GetErrorText(), Error_t(ERR_M_WITH_MOVE).GetText() + ": M98 line 3 column 10");
    EXPECT_EQ(ErrorLine(), 3);
}

TEST_F(ExecLoop, ABlockOfOnlyAnMWordEndsTheModalMotion)
{
    EXPECT_EQ(Run("%\nG1 X5 F600\nX10\nM8\nX20\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_MODAL_G_AMBIGUOUS);
    EXPECT_EQ(ErrorLine(), 5);
    EXPECT_EQ(MovesOnly(), (Lines{"L 5.000 0.000 0.000 F10.000", "L 10.000 0.000 0.000 F10.000"}));
}

// The refusal of a move without a motion code says which block ended the
// modal motion, and in which line.
TEST_F(ExecLoop, TheRefusalOfAMoveWithoutAMotionCodeNamesTheBlockThatEndedIt)
{
    const std::string refused = Error_t(ERR_MODAL_G_AMBIGUOUS).GetText().utf8_string();
    const struct {
        const char* program;
        const char* text;
    } cases[] = {
        {"G1 X0 F600\nG1 X5\nM3 S12000\nX10 M5\n",
         ": no motion mode: the M-only block in line 4 ended it line 5 column 6"},
        {"G1 X5 F600\nX10\nM8\nX20\n", ": no motion mode: the M-only block in line 4 ended it line 5 column 3"},
        {"G1 X5 F600\nF300\nX20\n", ": no motion mode: the block in line 3 ended it line 4 column 3"},
        // A macro of the M code between them.
        {"G1 X5 F600\nM10\nX20\n", ": no motion mode: the M-only block in line 3 ended it line 4 column 3"},
        {"G1 X5 F600\nM6 T2\nX20\n", ": no motion mode: the M-only block in line 3 ended it line 4 column 3"},
        {"G1 X5 F600\nF300\nM10\nY20\n", ": no motion mode: the M-only block in line 4 ended it line 5 column 3"},
    };
    Macro("M10.txt", "Simulation\nPRINT \"clamped\"\nM99\n");
    Macro("M6.txt", "Simulation\nPRINT \"changed\"\nM99\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(Run("%\n"s + c.program), END_ERROR);
        EXPECT_EQ(ErrorCode(), ERR_MODAL_G_AMBIGUOUS);
        EXPECT_EQ(parser->GetErrorText().utf8_string(), refused + c.text);
    }
}

// A run on from the line after a macro's M-only block (as after a run up
// to it) reads the machine's modal motion back at its start and finds none:
// the refusal of its move still names the block of the run before that
// ended the motion.
TEST_F(ExecLoop, ARunOnAfterAnMCodesMacroNamesTheBlockThatEndedTheMotion)
{
    const std::string refused = Error_t(ERR_MODAL_G_AMBIGUOUS).GetText().utf8_string();
    Macro("M10.txt", "Simulation\nPRINT \"clamped\"\nM99\n");
    Load("%\nG1 X5 F600\nM10\nX20\n", 1);
    SetCurrentState(state.get());
    parser->SetRunFrom(0, 3);
    EXPECT_EQ(parser->ExecuteProgram("%"), END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(Said(), (Lines{"start", "clamped"}));
    parser->SetRunFrom(4, 0);
    EXPECT_EQ(parser->ExecuteProgram("%"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_MODAL_G_AMBIGUOUS);
    EXPECT_EQ(parser->GetErrorText().utf8_string(),
              refused + ": no motion mode: the M-only block in line 3 ended it line 4 column 3");
}

TEST_F(ExecLoop, AWorkOffsetInTheMiddleOfABlockKeepsTheModalMotion)
{
    // The machine's view holds 54 and 0 after these switches; the motion
    // code stays the program's.
    EXPECT_EQ(Run("%\nG1 G54 X5 F600\nG91\nX1\nG90 G55\nX7\n"), END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    // Y and Z are where the machine stands in each offset.
    EXPECT_EQ(MovesOnly(), (Lines{"L 5.000 -50.000 20.000 F10.000", "L 6.000 -50.000 20.000 F10.000",
                                  "L 7.000 -100.000 0.000 F10.000"}));
}

TEST_F(ExecLoop, NonModalG53)
{
    // ModalG53 1: back to the previous offset at the end of the line.
    EXPECT_EQ(Run("%\nG54\nG53 G0 X0 Y0\nG0 X1\n"), END_OF_TEXT);
    EXPECT_EQ(parser->GetMachineState()->GetCurrTransNum(), 1);
    AxisVector machine;
    stage.GetPosition(machine);
    EXPECT_DOUBLE_EQ(machine[0], 101);
    EXPECT_EQ(Run("%\nG54\nG53\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_G53_NO_MOVE);
    // ModalG53 0: G53 is modal and takes no further G code.
    GetGeneralParams().ModalG53 = 0;
    EXPECT_EQ(Run("%\nG53 G0 X0\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_G53_MODAL_EXTRA_G);
    // Refused before it moves, on the machine as in the preview.
    for (int level : {0, 1}) {
        EXPECT_EQ(Run("%\nG53 G0 X10 Y10 Z-30\n", level), END_ERROR);
        EXPECT_EQ(ErrorCode(), ERR_G53_MODAL_EXTRA_G);
        EXPECT_TRUE(MovesOnly().empty()) << MovesOnly().front();
        EXPECT_EQ(Run("%\nG53 G1 X10 F100\n", level), END_ERROR);
        EXPECT_TRUE(MovesOnly().empty()) << MovesOnly().front();
    }
    EXPECT_EQ(Run("%\nG54\nG53\nG0 X1\n"), END_OF_TEXT);
    EXPECT_EQ(parser->GetMachineState()->GetCurrTransNum(), 0);
    // ModalG53 2: back right after the G code.
    GetGeneralParams().ModalG53 = 2;
    EXPECT_EQ(Run("%\nG54\nG53 G0 X3\nG0 X1\n"), END_OF_TEXT);
    EXPECT_EQ(parser->GetMachineState()->GetCurrTransNum(), 1);
}

TEST_F(ExecLoop, AClosingPercentLineEndsTheProgramText)
{
    const std::string closings[] = {"%", "  % ", "N150 %", "% (end)"};
    for (const std::string& closing : closings) {
        for (int level : {0, 1}) {
            SCOPED_TRACE(closing + " level " + std::to_string(level));
            EXPECT_EQ(Run("%\nG0 X10\nG1 X20 F600\n" + closing + "\n", level), END_OF_TEXT);
            EXPECT_TRUE(parser->IsOk()) << parser->GetErrorText().utf8_str().data();
            EXPECT_EQ(MovesOnly(), (Lines{"L 10.000 0.000 0.000 rapid", "L 20.000 0.000 0.000 F10.000"}));
            if (level > 0) {
                EXPECT_EQ(Said(), (Lines{"start", "end"}));
            }
        }
    }
    // Nothing after it runs; a "%" inside a line is still no word.
    EXPECT_EQ(Run("%\nG0 X10\n%\nG0 X30\n"), END_OF_TEXT);
    EXPECT_EQ(MovesOnly(), (Lines{"L 10.000 0.000 0.000 rapid"}));
    EXPECT_EQ(Run("%\nG0 X10 %\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_UNEXPECTED_CHAR);
}

TEST_F(ExecLoop, KeywordsThatNeedALineOfTheirOwn)
{
    struct Case {
        const char* line;
        int code;
    } cases[] = {
        {"#O3=1 M8", ERR_OUTPUT_EXTRA_LINE},
        {"ENDIF X1", ERR_IF_EXTRA_LINE},
        {"CALL \"a@b.nc\" M8", ERR_CALL_COMBINED},
        {"SKIP lab X1", ERR_SKIP_EXTRA_LINE},
        {"REWIND X1", ERR_SKIP_EXTRA_LINE},
        {"NEXT X1", ERR_REPEAT_COMBINED},
        {"ASKBOOL \"q\" X1", ERR_ASK_COMBINED},
        {"M8 LOGFILE \"x.txt\"", ERR_LOGFILE_COMBINED},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(std::string("%\n") + c.line + "\n"), END_ERROR) << c.line;
        EXPECT_EQ(ErrorCode(), c.code) << c.line;
        EXPECT_EQ(ErrorLine(), 2) << c.line;
    }
}

TEST_F(ExecLoop, MdiTextRunsFromItsLineWithoutProgramMacros)
{
    parser = std::make_unique<GCodeParser>(wxString("G0 X12 Y3"));
    stage.SetLevel(1);
    parser->SetTarget(&stage, state.get());
    stage.Clear();
    EXPECT_EQ(parser->ExecuteProgram("%"), END_OF_TEXT);
    EXPECT_EQ(MovesOnly(), (Lines{"L 12.000 3.000 0.000 rapid"}));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ExecLoop, AUserMacroTextRunsTheProgramMacros)
{
    Macro("User01.txt", "Simulation\nG0 X4\nM99\n");
    parser = std::make_unique<GCodeParser>(wxString("CALL \"User01.txt\""));
    stage.SetLevel(1);
    parser->SetTarget(&stage, state.get());
    stage.Clear();
    EXPECT_EQ(parser->ExecuteProgram("%"), END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(MovesOnly(), (Lines{"L 4.000 0.000 0.000 rapid"}));
    EXPECT_EQ(Said(), (Lines{"start", "end"}));
}

TEST_F(ExecLoop, TheEndOfAProgramResetsTheLocksAndSendsTheMachinesG)
{
    Run("%\nM50 P0\nG2 X10 I5 J0 F600\n");
    const auto cmds = stage.Commands();
    ASSERT_GE(cmds.size(), 4u);
    // M50, M51 and M53 off, then the machine's G once more.
    const auto m50 = std::find(cmds.rbegin(), cmds.rend(), "M:50=0");
    ASSERT_NE(m50, cmds.rend());
    EXPECT_EQ(cmds.back(), "G:-1=2");
    EXPECT_FALSE(parser->GetMachineState()->TestModeBit(MODE_FEED_LOCK));
}

} // namespace

// The block watch hears of every executed block, those of a REPEAT and of a
// REWIND loop included; its answer ends the run with that error.
TEST_F(ExecLoop, TheBlockWatchCountsEveryBlockAndCanEndTheRun)
{
    struct Watch : BlockWatch {
        long long blocks = 0;
        long long stopAt = -1;
        int OnBlock() override { return ++blocks == stopAt ? ERR_USER_BREAK : 0; }
    };
    // The start and end macros' blocks count as well.
    Watch macros;
    Load("%\nM30\n", 1);
    parser->SetBlockWatch(&macros);
    EXPECT_EQ(parser->ExecuteProgram("%"), END_M30);
    EXPECT_GT(macros.blocks, 1);
    Watch counting;
    Load("%\nREPEAT=5\nG0 X1\nG0 X2\nNEXT\nM30\n", 1);
    parser->SetBlockWatch(&counting);
    EXPECT_EQ(parser->ExecuteProgram("%"), END_M30);
    // REPEAT, 5 x (two moves and NEXT).
    EXPECT_EQ(counting.blocks - macros.blocks, 1 + 5 * 3);

    // Empty lines are no blocks, in whatever number; they keep the line
    // numbers of the blocks after them.
    Watch empty;
    Load("%\n" + std::string(100000, '\n') + "G0 X1\n\n\nG0 X2\nM30\n", 1);
    parser->SetBlockWatch(&empty);
    EXPECT_EQ(parser->ExecuteProgram("%"), END_M30);
    // The two moves beyond the M30 that both programs have.
    EXPECT_EQ(empty.blocks - macros.blocks, 2);
    EXPECT_EQ(MovesOnly(), (Lines{"L 1.000 0.000 0.000 rapid", "L 2.000 0.000 0.000 rapid"}));

    Watch stopping;
    stopping.stopAt = 1000;
    Load("%\nG0 X1\nG0 X0\nREWIND\n", 1);
    parser->SetBlockWatch(&stopping);
    EXPECT_EQ(parser->ExecuteProgram("%"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_USER_BREAK);
    // The end macro's blocks after the break.
    EXPECT_GE(stopping.blocks, 1000);
    EXPECT_LE(stopping.blocks, 1000 + macros.blocks);
}

// A loop whose every pass fails in the same line (the preview goes on past
// soft-limit errors) logs the error once and then its count, not once a pass.
TEST_F(ExecLoop, ARepeatedErrorIsLoggedOnceWithItsCount)
{
    struct Watch : BlockWatch {
        long long blocks = 0;
        int OnBlock() override { return ++blocks == 20000 ? ERR_USER_BREAK : 0; }
    };
    const std::filesystem::path log = home / "loop.log";
    ASSERT_TRUE(OpenLogFile(wxString::FromUTF8(log.string())));
    Watch watch;
    Load("%\nG1 X1000 F100\nREWIND\n", 0);
    parser->SetBlockWatch(&watch);
    EXPECT_EQ(parser->ExecuteProgram("%"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_USER_BREAK);
    // Another error afterwards is logged at once.
    Load("%\nG256\n", 0);
    EXPECT_EQ(parser->ExecuteProgram("%"), END_ERROR);
    CloseLogFile();
    std::vector<std::string> errors;
    std::istringstream lines(qvtest::ReadFile(log));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find("ThrowError") != std::string::npos)
            errors.push_back(line.substr(line.find("ThrowError")));
    }
    const std::string repeated = "ThrowError: -1008 repeated ";
    ASSERT_EQ(errors.size(), 4u) << (errors.empty() ? "" : errors.back());
    EXPECT_EQ(errors[0], "ThrowError: -1008");
    EXPECT_EQ(errors[1].rfind(repeated, 0), 0u) << errors[1];
    EXPECT_GT(std::atol(errors[1].c_str() + repeated.size()), 9000) << errors[1];
    EXPECT_EQ(errors[2], "ThrowError: -100");
    EXPECT_EQ(errors[3], "ThrowError: -1000");
}

// Compensation holds the commands given behind the move it holds back.  When
// a run ends with that move dropped (an error at the end or in the next
// block, a stop), what those commands switch off (the spindle, the coolant,
// their outputs) still reaches the machine and what they switch on does not,
// whatever the stop macro's settings.
TEST_F(ExecLoop, CommandsThatSwitchOffReachTheMachineWhenCompensationDropsItsHeldMove)
{
    GetGeneralParams().SpindleOff = false;
    GetGeneralParams().CoolantOff = false;
    Macro("M3.txt", "Simulation\n#O4=0\n#O3=1\nM99\n");
    Macro("M5.txt", "Simulation\n#O3=0\n#O4=0\nM99\n");
    Macro("M8.txt", "Simulation\n#O7=0\n#O8=1\nM99\n");
    Macro("M9.txt", "Simulation\n#O7=0\n#O8=0\nM99\n");
    const std::string cut = "G0 X0 Y0\nM3 S10000\nM8\nG41 D6\nG1 X10 Y10 F600\nG1 X50\n";
    // A run stopped after the line `breakAt` (0: none): the M3 of line 1000.
    std::string filler;
    for (int l = 2; l <= 991; ++l)
        filler += "G0 X0\n";
    const struct Case {
        const char* what;
        std::string program;
        int breakAt;
        int error;
        Lines after; // the switching commands after the last move
    } cases[] = {
        {"compensation still on at the end", "%\n" + cut + "G40\nM5\nM9\nM30\n", 0, ERR_RC_MUST_BE_OFF,
         {"M5", "O3-", "O4-", "M9", "O7-", "O8-"}},
        {"an error in the next block", "%\n" + cut + "M9\nM5\nG256\n", 0, ERR_UNKNOWN_G,
         {"M9", "O7-", "O8-", "M5", "O3-", "O4-"}},
        {"switched on again behind", "%\n" + cut + "M5\nM9\nM8\nM3\nG256\n", 0, ERR_UNKNOWN_G,
         {"M5", "O3-", "O4-", "M9", "O7-", "O8-", "O7-", "O4-"}},
        {"a stop", "%\n" + filler + cut + "M5\nM9\nM3\nG1 Y50\nG1 X0\n", 1000, ERR_USER_BREAK,
         {"M5", "O3-", "O4-", "M9", "O7-", "O8-", "O4-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CountingHook hook;
        hook.breakAt = c.breakAt;
        stage.SetPosition(AxisVector());
        Load(c.program, 1);
        messages.Clear();
        parser->SetProgressUpdate(&hook);
        EXPECT_EQ(parser->ExecuteProgram("%"), END_ERROR);
        EXPECT_EQ(ErrorCode(), c.error) << parser->GetErrorText().utf8_str().data();
        const Lines t = Trace();
        size_t last = 0;
        for (size_t i = 0; i < t.size(); ++i)
            if (t[i][0] == 'L' || t[i][0] == 'A')
                last = i;
        ASSERT_GT(last, 0u);
        Lines after;
        for (size_t i = last + 1; i < t.size(); ++i)
            if ((t[i][0] == 'M' && t[i].size() == 2) || t[i][0] == 'O')
                after.push_back(t[i]);
        EXPECT_EQ(after, c.after);
        // The machine's state has them off.
        EXPECT_FALSE(state->TestModeBit(MODE_SPINDLE_CW));
        EXPECT_FALSE(state->TestModeBit(MODE_COOLANT_M8));
    }
}

// A stop switches off the tool of the machines whose tool works wherever it
// stands as soon as it is on (laser, plasma, waterjet) and the foam cutter's
// hot wire, whatever the stop settings say; the stop macro hears it as its
// spindle-off flag.  The other machines keep to the settings.
TEST_F(ExecLoop, AStopSwitchesTheCuttingToolAndTheHotWireOff)
{
    GetGeneralParams().SpindleOff = false;
    GetGeneralParams().CoolantOff = false;
    const struct {
        int type;
        bool off;
    } cases[] = {{0, false}, {1, true}, {2, false}, {3, false}, {4, true}, {5, true}, {6, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        GetGeneralParams().MachineType = c.type;
        EXPECT_EQ(Run("%\nM3 S100\nG1 X20 F600\nG256\nG1 X40\n"), END_ERROR);
        const Lines t = Trace();
        const auto m3 = std::find(t.begin(), t.end(), "M3");
        ASSERT_NE(m3, t.end());
        EXPECT_EQ(std::find(m3, t.end(), "M5") != t.end(), c.off);
        const Lines said = Said();
        EXPECT_NE(std::find(said.begin(), said.end(), c.off ? "stop2.0" : "stop0.0"), said.end())
            << ::testing::PrintToString(said);
    }
}

// The shipped resume macro of every machine type brings back the coolant as
// the program has it at the line the run goes on from (M7 or M8), with the
// spindle, before the next move.
TEST_F(ExecLoop, EveryShippedResumeMacroBringsTheCoolantBack)
{
    namespace fs = std::filesystem;
    for (const char* type : {"Mill", "Laser", "Engraver", "Knife", "Foam", "Plasma", "Waterjet"}) {
        fs::copy_file(fs::path(QV_SOURCE_DIR) / "resources/macros" / type / "PrgResume.txt",
                      home.path() / "macros/PrgResume.txt", fs::copy_options::overwrite_existing);
        for (const char* coolant : {"M7", "M8"}) {
            SCOPED_TRACE(std::string(type) + " " + coolant);
            stage.SetPosition(AxisVector());
            Load("%\nM3 S100\n" + std::string(coolant) + "\nG1 X10 F600\nG1 X20\nG1 X30\n", 1);
            SetCurrentState(state.get());
            // Up to the line "G1 X20", then on from it.
            parser->SetRunFrom(0, 5);
            EXPECT_EQ(parser->ExecuteProgram("%"), END_OF_TEXT);
            stage.Clear();
            parser->SetRunFrom(5, 0);
            EXPECT_EQ(parser->ExecuteProgram("%"), END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
            const Lines t = Trace();
            const auto move = std::find_if(t.begin(), t.end(), [](const std::string& s) { return s[0] == 'L'; });
            EXPECT_NE(std::find(t.begin(), move, "M3"), move) << ::testing::PrintToString(t);
            EXPECT_NE(std::find(t.begin(), move, coolant), move) << ::testing::PrintToString(t);
        }
    }
}

// A stop on a set that retracts at a stop (RetractZ): the spindle and the
// coolant go off before the retract, which waits for the feed override (at
// 0 it would hold them on behind it), in both parts of the stop macro.
TEST_F(ExecLoop, AStopOnASetThatRetractsSwitchesOffBeforeTheRetract)
{
    int sets = 0;
    for (const ShippedSet& set : ShippedSets()) {
        UseShippedSet(set, home.path());
        const GeneralParams& gp = GetGeneralParams();
        if (!gp.RetractZ)
            continue;
        ++sets;
        ASSERT_TRUE(gp.SpindleOff && gp.CoolantOff) << set.ini;
        for (int level : {1, 2}) {
            SCOPED_TRACE(testing::Message() << set.ini << ", level " << level);
            EXPECT_EQ(Run("%\nG0 X10 Y10\nM3 S12000\nM8\nG1 Z-0.5 F300\nG1 X20\nG256\n", level), END_ERROR);
            const Lines t = Trace();
            // After the cut to X20 at the depth: the switch-offs, then the
            // retract to the safe height.
            const auto cut = std::find(t.begin(), t.end(), "L 20.000 10.000 -0.500 F5.000");
            ASSERT_NE(cut, t.end()) << ::testing::PrintToString(t);
            const auto retract = std::find_if(cut + 1, t.end(), [](const std::string& s) { return s[0] == 'L'; });
            ASSERT_NE(retract, t.end()) << ::testing::PrintToString(t);
            EXPECT_NEAR(stage.Of(StageCall::AddLine).back().target[2], state->GetSafeZ(), 1e-9);
            const Lines before(cut + 1, retract);
            Lines offs = {"M5", "M9"};
            if (level == 2)
                offs = {"M5", "O3-", "O4-", "M9", "O7-", "O8-"};
            for (const std::string& off : offs)
                EXPECT_NE(std::find(before.begin(), before.end(), off), before.end())
                    << off << " before the retract: " << ::testing::PrintToString(t);
        }
    }
    EXPECT_GT(sets, 0);
}

// The shipped end and stop macros of every machine type with a Z to lift
// retract to the safe height, not by it, when the program ends or stops in
// G91 (and in G20), in both their parts (the controller's and demo mode's);
// the program's own modes stay as they were.
TEST_F(ExecLoop, EveryShippedEndAndStopMacroRetractsToTheSafeHeight)
{
    namespace fs = std::filesystem;
    GetGeneralParams().RetractZ = true;
    GetMachineParams().SafeZLevel = 5;
    const struct {
        const char* how;
        const char* last;
        int end;
    } ends[] = {{"the end", "M30\n", END_M30}, {"an error", "G256\n", END_ERROR}};
    // The hot wire (Foam) has no Z to lift.
    for (const char* type : {"Mill", "Laser", "Engraver", "Knife", "Plasma", "Waterjet"}) {
        for (const char* macro : {"PrgEnd.txt", "PrgStop.txt"})
            fs::copy_file(fs::path(QV_SOURCE_DIR) / "resources/macros" / type / macro, home.path() / "macros" / macro,
                          fs::copy_options::overwrite_existing);
        for (const char* modes : {"G91", "G90", "G20 G91"}) {
            for (const auto& e : ends) {
                for (int level : {1, 2}) {
                    SCOPED_TRACE(testing::Message() << type << " " << modes << ", " << e.how << ", level " << level);
                    EXPECT_EQ(Run("%\n" + std::string(modes) + "\nG1 Z-0.1 F20\nG1 X0.4\n" + e.last, level), e.end);
                    const auto lines = stage.Of(StageCall::AddLine);
                    ASSERT_FALSE(lines.empty());
                    EXPECT_NEAR(lines.back().target[2], state->GetSafeZ(), 1e-9);
                    const bool inch = std::string(modes).find("G20") != std::string::npos;
                    const bool incremental = std::string(modes).find("G91") != std::string::npos;
                    EXPECT_NEAR(lines.back().target[0], inch ? 10.16 : 0.4, 1e-9);
                    EXPECT_EQ(state->TestModeBit(MODE_INCREMENTAL), incremental);
                    EXPECT_EQ(state->TestModeBit(MODE_INCH), inch);
                }
            }
        }
    }
}

// At a stop the spindle and the coolant go off before the stop macro, each
// on its own: a spindle-off macro that fails (an error in it, a stop while it
// waits) still lets the coolant go off, and the program's own error is the
// one recorded.
TEST_F(ExecLoop, AFailingSpindleOffMacroAtAStopStillSwitchesTheCoolantOff)
{
    GetGeneralParams().SpindleOff = true;
    GetGeneralParams().CoolantOff = true;
    Macro("M5.txt", "Simulation\nG256\nM99\n");
    EXPECT_EQ(Run("%\nM3 S1000\nM8\nG1 X10 F600\nG257\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_UNKNOWN_G);
    EXPECT_EQ(ErrorLine(), 5);
    const Lines t = Trace();
    const auto cut = std::find(t.begin(), t.end(), "L 10.000 0.000 0.000 F10.000");
    ASSERT_NE(cut, t.end()) << ::testing::PrintToString(t);
    EXPECT_NE(std::find(cut, t.end(), "M5"), t.end()) << ::testing::PrintToString(t);
    EXPECT_NE(std::find(cut, t.end(), "M9"), t.end()) << ::testing::PrintToString(t);
    EXPECT_FALSE(state->TestModeBit(MODE_COOLANT_M8));
    // The macro's failure is said once, by itself.
    const Lines said = Said();
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& m) { return m.rfind("Error in subprogram/macro: M5.txt", 0) == 0; }),
              1)
        << ::testing::PrintToString(said);
    EXPECT_NE(std::find(said.begin(), said.end(), "stop6.0"), said.end()) << ::testing::PrintToString(said);
}
