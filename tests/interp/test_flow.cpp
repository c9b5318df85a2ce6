// Sub-programs, macro files and the flow keywords.
#include <sys/stat.h>

#include <iomanip>

#include "motion/backend.h"
#include "tests/interp/exec_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class Flow : public ExecTest {
protected:
    void Program(const std::string& name, const std::string& text) { qvtest::WriteFile(home / name, text); }
    static std::string Text(const wxString& s) { return std::string(s.utf8_str()); }
    // CALL of `name` finds no file: the run ends at its line with the text
    // that names it, and nothing of another file ran.
    void ExpectCallNotFound(const std::string& name)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(Run("%\nCALL \"part@" + name + "\"\n"), END_ERROR);
        EXPECT_EQ(ErrorCode(), ERR_SUBPROGRAM_NOT_FOUND);
        EXPECT_EQ(ErrorLine(), 2);
        const std::string text(parser->GetErrorText().utf8_str());
        EXPECT_EQ(text.rfind("Subprogram file not found: " + name, 0), 0u) << text;
        EXPECT_TRUE(Messages().empty());
    }
    // CALL of `name` finds a file that it does not run: the error says why.
    void ExpectCallRefused(const std::string& name, const std::string& why)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(Run("%\nCALL \"part@" + name + "\"\n"), END_ERROR);
        EXPECT_EQ(ErrorCode(), ERR_SUBPROGRAM_NOT_FOUND);
        EXPECT_EQ(ErrorLine(), 2);
        const std::string text(parser->GetErrorText().utf8_str());
        EXPECT_EQ(text.rfind(name + why + " line 2 column", 0), 0u) << text;
        EXPECT_TRUE(Messages().empty());
    }
};

TEST_F(Flow, CallLooksInTheMacroFolderFirstThenBesideTheProgram)
{
    Macro("sub.nc", "part\nPRINT \"macro folder\"\nM99\n");
    Program("sub.nc", "part\nPRINT \"program folder\"\nM99\n");
    EXPECT_EQ(Run("%\nCALL \"part@sub.nc\"\n"), END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(Messages(), (Lines{"macro folder"}));
    std::filesystem::remove(home / "macros" / "sub.nc");
    EXPECT_EQ(Run("%\nCALL \"part@sub.nc\"\n"), END_OF_TEXT);
    EXPECT_EQ(Messages(), (Lines{"program folder"}));
    std::filesystem::remove(home / "sub.nc");
    EXPECT_EQ(Run("%\nCALL \"part@sub.nc\"\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_SUBPROGRAM_NOT_FOUND);
    EXPECT_EQ(ErrorLine(), 2);
}

TEST_F(Flow, CallFindsFilesOnlyInsideTheMacroAndProgramFolders)
{
    // A sub-folder of either folder is inside it.
    std::filesystem::create_directories(home / "inner");
    Program("inner/sub.nc", "part\nPRINT \"inner\"\nM99\n");
    EXPECT_EQ(Run("%\nCALL \"part@inner/sub.nc\"\nCALL \"part@inner/../inner/sub.nc\"\n"), END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(Messages(), (Lines{"inner", "inner"}));
    // A file beside the program's folder, reached through ".." or its
    // absolute path, is not looked at.
    const std::filesystem::path secret =
        home.path().parent_path() / (home.path().filename().string() + "_outside.nc");
    qvtest::WriteFile(secret, "part\nPRINT \"outside\"\nM99\n");
    const std::string names[] = {
        "../" + secret.filename().string(),
        "inner/../../" + secret.filename().string(),
        secret.string(),
        "../../../../../../../../.." + secret.string(),
    };
    for (const std::string& name : names)
        ExpectCallNotFound(name);
    std::filesystem::remove(secret);
}

// A link in either folder counts by where it leads: a file or a folder
// outside is refused with that reason, one inside is run.
TEST_F(Flow, CallCannotLeaveItsFoldersThroughALink)
{
    namespace fs = std::filesystem;
    const fs::path outside = home.path().parent_path() / (home.path().filename().string() + "_linked");
    fs::create_directories(outside);
    qvtest::WriteFile(outside / "p.nc", "part\nPRINT \"outside\"\nM99\n");
    fs::create_directories(home / "inner");
    Program("inner/sub.nc", "part\nPRINT \"inner\"\nM99\n");
    fs::create_symlink(outside, home / "lnk");
    fs::create_symlink(outside / "p.nc", home / "p.nc");
    fs::create_symlink(outside, home / "macros" / "mlnk");
    fs::create_symlink(home / "inner", home / "innerlink");
    for (const std::string name : {"lnk/p.nc", "p.nc", "P.NC", "mlnk/p.nc"})
        ExpectCallRefused(name, " leads out of its folder through a link");
    EXPECT_EQ(Run("%\nCALL \"part@innerlink/sub.nc\"\n"), END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(Messages(), (Lines{"inner"}));
    fs::remove_all(outside);
}

// A named pipe or a device as the called file is refused by its name at
// once (an open of a pipe would wait for its writer).
TEST_F(Flow, CallRunsOnlyRegularFiles)
{
    namespace fs = std::filesystem;
    ASSERT_EQ(mkfifo((home / "pipe.nc").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((home / "macros" / "mpipe.nc").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", home / "macros" / "zero.nc");
    for (const std::string name : {"pipe.nc", "mpipe.nc"})
        ExpectCallRefused(name, " is not a regular file");
    ExpectCallRefused("zero.nc", " leads out of its folder through a link");
}

TEST_F(Flow, SubProgramsShareTheModalStateAndHandBackThePosition)
{
    Program("sub.nc", "part\nG0 X=#0 Y=#1\nM99\n");
    EXPECT_EQ(Run("%\n#0=12\n#1=7\nCALL \"part@sub.nc\"\nG91\nG0 X1\n"), END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(MovesOnly(), (Lines{"L 12.000 7.000 0.000 rapid", "L 13.000 7.000 0.000 rapid"}));
}

TEST_F(Flow, M98RunsALabelOfTheSameFile)
{
    EXPECT_EQ(Run("%\nM98 P100\nG0 X1\nM30\nO100\nG0 X50\nM99\n"), END_M30)
        << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(MovesOnly(), (Lines{"L 50.000 0.000 0.000 rapid", "L 1.000 0.000 0.000 rapid"}));
    // A missing label runs nothing.
    EXPECT_EQ(Run("%\nM98 P7\nG0 X1\n"), END_OF_TEXT);
    EXPECT_EQ(MovesOnly(), (Lines{"L 1.000 0.000 0.000 rapid"}));
    EXPECT_EQ(Run("%\nM98\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_P_MISSING);
}

TEST_F(Flow, M2M30AndExitInASubProgramEndTheCaller)
{
    Program("sub.nc", "a\nM2\nb\nM30\nc\nEXIT\n");
    EXPECT_EQ(Run("%\nCALL \"a@sub.nc\"\nG0 X1\n"), END_M2_SUB);
    EXPECT_TRUE(MovesOnly().empty());
    EXPECT_EQ(Run("%\nCALL \"b@sub.nc\"\nG0 X1\n"), END_M30);
    EXPECT_TRUE(MovesOnly().empty());
    EXPECT_EQ(Run("%\nCALL \"c@sub.nc\"\nG0 X1\n"), END_EXIT);
    EXPECT_TRUE(MovesOnly().empty());
}

TEST_F(Flow, MacroLabelsDependOnTheLevel)
{
    // Without a "Simulation" label nothing runs in the preview or the
    // simulated machine; on the real machine the part after "%".
    Macro("M8.txt", "%\nPRINT \"real\"\nM99\n");
    EXPECT_EQ(Run("%\nM8\n", 0), END_OF_TEXT);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(Run("%\nM8\n", 2), END_OF_TEXT);
    EXPECT_EQ(Messages(), (Lines{"real"}));
    // M3: the start part from ExecuteMCode, the finishing part from the line.
    Macro("M3.txt", "%\nPRINT \"go\"\nM99\nSimulation\nPRINT \"sim\"\nM99\nFinish\nPRINT \"up to speed\"\nM99\n");
    EXPECT_EQ(Run("%\nM3 S1000\n", 2), END_OF_TEXT);
    EXPECT_EQ(Messages(), (Lines{"go", "up to speed"}));
    EXPECT_EQ(Run("%\nM3 S1000\n", 1), END_OF_TEXT);
    EXPECT_EQ(Messages(), (Lines{"sim"}));
}

TEST_F(Flow, AnUndefinedMacroIsWarnedAbout)
{
    EXPECT_EQ(Run("%\nM7\n"), END_OF_TEXT);
    EXPECT_EQ(Messages(), (Lines{"Warning: undefined macro M7.txt"}));
}

TEST_F(Flow, AnErrorInAMacroStopsTheCallerAtItsLine)
{
    Macro("M8.txt", "Simulation\nG0 X1\nG0 X2\nG0 X3\nG256\nM99\n");
    EXPECT_EQ(Run("%\nG0 X0\nG0 X0\nG0 X0\nG0 X0\nG0 X0\nG0 X0\nG0 X0\nG0 X0\nG0 X0\nG0 X0\nM8\nG0 X9\n"),
              END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_SUBPROGRAM);
    EXPECT_EQ(ErrorLine(), 12);
    const Lines said = Messages();
    ASSERT_FALSE(said.empty());
    EXPECT_NE(said[0].find("Error in subprogram/macro: M8.txt"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("unknown G-code / not supported line 5"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("G256"), std::string::npos) << said[0];
    EXPECT_EQ(MovesOnly().back(), "L 3.000 0.000 0.000 rapid");
}

TEST_F(Flow, NestingUpToTenLevels)
{
    Program("rec.nc", "rec\n#100=#100+1\nIF #100<#101 THEN\nCALL \"rec@rec.nc\"\nENDIF\nM99\n");
    EXPECT_EQ(Run("%\n#100=0\n#101=10\nCALL \"rec@rec.nc\"\n"), END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    EXPECT_DOUBLE_EQ(Var(100), 10);
    EXPECT_EQ(Run("%\n#100=0\n#101=11\nCALL \"rec@rec.nc\"\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_SUBPROGRAM);
    EXPECT_DOUBLE_EQ(Var(100), 10);
    bool nesting = false;
    for (const std::string& m : Messages())
        nesting = nesting || m.find("max. subprogram nesting level exceeded") != std::string::npos;
    EXPECT_TRUE(nesting);
    // The run's own error names the cause at the calling line.
    EXPECT_EQ(Text(parser->GetErrorText()), "main program: max. subprogram nesting level exceeded line 4 column 17");
    // Two files calling each other.
    Program("a.nc", "go\nCALL \"go@b.nc\"\nM99\n");
    Program("b.nc", "go\nCALL \"go@a.nc\"\nM99\n");
    EXPECT_EQ(Run("%\nG0 X1\nCALL \"go@a.nc\"\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_SUBPROGRAM);
    EXPECT_EQ(ErrorLine(), 3);
    EXPECT_EQ(Text(parser->GetErrorText()), "main program: max. subprogram nesting level exceeded line 3 column 14");
}

TEST_F(Flow, AnErrorInASubProgramIsNamedInTheCallersError)
{
    Program("bad.nc", "go\nG0 X1\nG256\nM99\n");
    EXPECT_EQ(Run("%\nCALL \"go@bad.nc\"\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_SUBPROGRAM);
    EXPECT_EQ(Text(parser->GetErrorText()), "main program: unknown G-code / not supported line 2 column 16");
    // A file it names that is not there.
    Program("calls.nc", "go\nCALL \"go@missing.nc\"\nM99\n");
    EXPECT_EQ(Run("%\nCALL \"go@calls.nc\"\n"), END_ERROR);
    EXPECT_EQ(Text(parser->GetErrorText()), "main program: Subprogram file not found: missing.nc line 2 column 18");
}

TEST_F(Flow, IfElseEndif)
{
    const std::string prog =
        "%\nIF #1>0 THEN\nPRINT \"then\"\nIF #2>0 THEN\nPRINT \"inner\"\nELSE\nPRINT \"inner else\"\nENDIF\n"
        "ELSE\nPRINT \"else\"\nENDIF\nPRINT \"after\"\n";
    EXPECT_EQ(Run(prog), END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(Messages(), (Lines{"else", "after"}));
    EXPECT_EQ(Run("%\n#1=1\n" + prog.substr(2)), END_OF_TEXT);
    EXPECT_EQ(Messages(), (Lines{"then", "inner else", "after"}));

    EXPECT_EQ(Run("%\nIF #1>0 THEN\nPRINT \"x\"\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_MISSING_ENDIF);
    EXPECT_EQ(ErrorLine(), 2);
    // A true condition runs the block and the text ends inside it.
    EXPECT_EQ(Run("%\n#1=1\nIF #1>0 THEN\nPRINT \"x\"\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_MISSING_ENDIF);
    EXPECT_EQ(ErrorLine(), 4);
    EXPECT_EQ(Run("%\n#1=1\nIF #1>0 THEN\nIF #1>0 THEN\nENDIF\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_MISSING_ENDIF);
    // A program end inside the block is an end, not an error.
    EXPECT_EQ(Run("%\n#1=1\nIF #1>0 THEN\nM30\n"), END_M30);
    EXPECT_EQ(Run("%\n#1=1\nIF #1>0 THEN\nM2\n"), END_M2_MAIN);
    EXPECT_EQ(Run("%\nELSE\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_ELSE_WITHOUT_IF);
    EXPECT_EQ(Run("%\nENDIF\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_ENDIF_WITHOUT_IF);
    EXPECT_EQ(Run("%\nIF #1>0 THEN\nELSE X1\nENDIF\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_IF_EXTRA_LINE);
}

TEST_F(Flow, ARunStartsOutsideTheIfAndRepeatOfTheRunBefore)
{
    // The first run stops inside IF and REPEAT; the same interpreter runs
    // again from the start.
    Load("%\nIF #1=0 THEN\nREPEAT=2\nG256\nNEXT\nENDIF\n", 1);
    EXPECT_EQ(parser->ExecuteProgram("%"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_UNKNOWN_G);
    qvtest::WriteFile(home / "prog2.nc", "%\nREPEAT=1\nNEXT\nENDIF\n");
    parser->NewMainFile(wxString::FromUTF8((home / "prog2.nc").string()));
    EXPECT_EQ(parser->ExecuteProgram("%"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_ENDIF_WITHOUT_IF);
    EXPECT_EQ(ErrorLine(), 4);
}

TEST_F(Flow, RepeatNext)
{
    EXPECT_EQ(Run("%\nREPEAT=3\nPRINT \"body\"\nNEXT\nPRINT \"after\"\n"), END_OF_TEXT);
    EXPECT_EQ(Messages(), (Lines{"body", "body", "body", "after"}));
    EXPECT_EQ(Run("%\nREPEAT=0\nPRINT \"body\"\nNEXT\nPRINT \"after\"\n"), END_OF_TEXT);
    EXPECT_EQ(Messages(), (Lines{"after"}));
    EXPECT_EQ(Run("%\nREPEAT=2\nREPEAT=2\nNEXT\nNEXT\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_REPEAT_NESTED);
    EXPECT_EQ(Run("%\nNEXT\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_NEXT_WITHOUT_REPEAT);
    EXPECT_EQ(Run("%\nREPEAT=0\nPRINT \"body\"\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_NEXT_NOT_FOUND);
    EXPECT_EQ(ErrorLine(), 2);
    // A sub-program has a REPEAT of its own.
    Program("sub.nc", "s\nREPEAT=2\nPRINT \"sub\"\nNEXT\nM99\n");
    EXPECT_EQ(Run("%\nREPEAT=2\nCALL \"s@sub.nc\"\nNEXT\n"), END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(Messages(), (Lines{"sub", "sub", "sub", "sub"}));
}

TEST_F(Flow, SkipRewindAndExit)
{
    EXPECT_EQ(Run("%\nSKIP there\nPRINT \"skipped\"\nthere\nPRINT \"here\"\n"), END_OF_TEXT);
    EXPECT_EQ(Messages(), (Lines{"here"}));
    EXPECT_EQ(Run("%\nSKIP nowhere\nPRINT \"x\"\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_LABEL_NOT_FOUND);
    EXPECT_EQ(ErrorLine(), 2);
    // SKIP only jumps forward.
    EXPECT_EQ(Run("back\n%\nSKIP back\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_LABEL_NOT_FOUND);
    // REWIND starts over; the shared variables count the rounds.
    EXPECT_EQ(Run("%\n#1=#1+1\nPRINT \"round \";#1\nIF #1<3 THEN\nREWIND\nENDIF\n"), END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(Messages(), (Lines{"round 1.0", "round 2.0", "round 3.0"}));
    EXPECT_EQ(Run("%\nPRINT \"a\"\nEXIT\nPRINT \"b\"\n"), END_EXIT);
    EXPECT_EQ(Messages(), (Lines{"a"}));
}

TEST_F(Flow, AFailedToolChangeMacroRestoresTheToolOfNumber950)
{
    Macro("M6.txt", "Simulation\n#940=1\n#950=1\nG256\nM99\n");
    EXPECT_EQ(Run("%\nM6 T2\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_SUBPROGRAM);
    EXPECT_EQ(parser->GetMachineState()->GetToolNumber(), 1);
    EXPECT_DOUBLE_EQ(Var(920), 1);
}

// Every kind of called file runs in one set of units and distances from its
// first line to its last: the read-back of its IF switches nothing.  A
// sub-program goes on in the program's G20 and G91; a macro file (of an M
// code, of a G code, the end macro) runs in G21 and G90, as it was written.
// The program's modes are back after either, on both states.
TEST_F(Flow, ACalledFileRunsInOneSetOfModesFromItsFirstLine)
{
    const std::string body = "G0 X1\nIF #1=0 THEN\nENDIF\nG0 X1\n";
    Macro("sub.nc", "part\n" + body + "M99\n");
    Macro("M10.txt", "Simulation\n" + body + "M99\n");
    Macro("G79.txt", "Simulation\n" + body + "M99\n");
    const struct {
        const char* kind;
        std::string call;  // with the line after it
        bool callerModes;
    } kinds[] = {
        {"CALL", "CALL \"part@sub.nc\"\nG0 X2\n", true},
        {"M98", "M98 P100\nG0 X2\nM30\nO100\n" + body + "M99\n", true},
        {"M10", "M10\nG0 X2\n", false},
        {"G79", "G79\nG0 X2\n", false},
        {"PrgEnd", "", false},
    };
    const struct {
        const char* codes;
        bool inch, incremental;
    } modes[] = {{"G20", true, false}, {"G91", false, true}, {"G20 G91", true, true}};
    auto move = [](double x) { return testing::Message() << "L " << std::fixed << std::setprecision(3) << x
                                                          << " 0.000 0.000 rapid"; };
    for (const auto& k : kinds) {
        Macro("PrgEnd.txt", std::string("%\nM99\nSimulation\n") + (k.call.empty() ? body : "") + "M99\n");
        for (const auto& m : modes) {
            SCOPED_TRACE(testing::Message() << k.kind << " in " << m.codes);
            const int end = Run("%\nG0 X10\n" + std::string(m.codes) + "\n" + k.call + "M30\n");
            EXPECT_EQ(end, END_M30) << parser->GetErrorText().utf8_str().data();
            const double unit = k.callerModes && m.inch ? 25.4 : 1;
            const bool incremental = k.callerModes && m.incremental;
            const double first = (incremental ? 10 : 0) + unit;
            const double second = (incremental ? first : 0) + unit;
            Lines expected{move(10).GetString(), move(first).GetString(), move(second).GetString()};
            if (!k.call.empty())
                expected.push_back(move((m.incremental ? second : 0) + 2 * (m.inch ? 25.4 : 1)).GetString());
            EXPECT_EQ(MovesOnly(), expected);
            for (const MachineState* s : {static_cast<const MachineState*>(parser->GetMachineState()),
                                          static_cast<const MachineState*>(state.get())}) {
                EXPECT_EQ(s->TestModeBit(MODE_INCH), m.inch) << s->GetName().utf8_str().data();
                EXPECT_EQ(s->TestModeBit(MODE_INCREMENTAL), m.incremental) << s->GetName().utf8_str().data();
            }
        }
    }
}

// A stop raised in a wait of a tool change, as a stopped machine raises it:
// one wait later each round, from the first after the change's M6 record to
// the last before the next line's move.  Before the macro has run the old
// tool 1 is still in the spindle; after it the tool 3 it left in #920 (not
// the programmed 2).  Both states hold that tool with its length for G43,
// and the MDI line after the stop moves by it; with stops held back during
// the macro or not.
TEST_F(Flow, AStopAroundAToolChangeLeavesTheStatesTheToolInTheSpindle)
{
    ToolRecord t3;
    t3.number = 3;
    t3.place = 3;
    t3.dia1 = 4;
    t3.len1 = 30;
    GetToolTable().AddTool(t3);
    Macro("M6.txt", "Simulation\nPRINT \"changing\"\n#920=3\nM99\n");
    const double length[] = {0, 10, 20, 30};
    for (bool interruptible : {false, true}) {
        GetGeneralParams().ToolChangeInt = interruptible;
        int stopsBefore = 0, stopsAfter = 0;
        for (int stopAt = 0; stopAt < 50; ++stopAt) {
            SCOPED_TRACE(testing::Message() << "ToolChangeInt " << interruptible << ", stop in wait " << stopAt);
            int waits = 0;
            stage.onWaitStop = [this, &waits, stopAt] {
                if (stage.GetRunMode() != 0)
                    return;  // the stop is being taken
                const bool changing = std::any_of(stage.calls.begin(), stage.calls.end(), [](const StageCall& c) {
                    return c.kind == StageCall::AddCmd && c.cmd.code == 'M' && c.cmd.number == 6;
                });
                const bool changed = !stage.Of(StageCall::AddLine).empty();  // the line after it moves
                if (changing && !changed && waits++ == stopAt)
                    throw Error_t(ERR_USER_BREAK);
            };
            // The machine has tool 1.
            stage.SetPosition(AxisVector());
            state = std::make_unique<MachineState>("Test");
            stage.SetMachineState(state.get());
            state->SetCurrTool(1, 1, 10);
            state->SetVar(920, 1);
            state->SetVar(921, 1);
            state->SetVar(925, 10);
            Load("%\nG54\nG43\nM6 T2\nG0 X1\n", 1, true);
            messages.Clear();
            const int end = parser->ExecuteProgram("%");
            stage.onWaitStop = nullptr;
            if (end == END_OF_TEXT)
                break;  // no wait was left to stop in
            ASSERT_EQ(end, END_ERROR);
            ASSERT_EQ(ErrorCode(), ERR_USER_BREAK);
            const bool macroRan = !Messages().empty();
            ++(macroRan ? stopsAfter : stopsBefore);
            const int inSpindle = macroRan ? 3 : 1;
            for (const MachineState* s : {static_cast<const MachineState*>(parser->GetMachineState()),
                                          static_cast<const MachineState*>(state.get())}) {
                SCOPED_TRACE(s->GetName().utf8_str().data());
                EXPECT_EQ(s->GetToolNumber(), inSpindle);
                EXPECT_DOUBLE_EQ(s->GetVar(920), inSpindle);
                EXPECT_DOUBLE_EQ(s->GetVar(925), length[inSpindle]);
                EXPECT_DOUBLE_EQ(s->GetToolLength(), length[inSpindle]);
                EXPECT_TRUE(s->TestModeBit(MODE_TOOL_LENGTH));
            }
            GCodeParser mdi(wxString("G0 Z0"));
            mdi.SetTarget(&stage, state.get());
            stage.Clear();
            EXPECT_EQ(mdi.ExecuteProgram("%"), END_OF_TEXT) << mdi.GetErrorText().utf8_str().data();
            ASSERT_FALSE(stage.Of(StageCall::AddLine).empty());
            EXPECT_DOUBLE_EQ(state->GetMachinePosition()[2], -20 + length[inSpindle]);
        }
        EXPECT_GT(stopsBefore, 0);
        EXPECT_GT(stopsAfter, 2);
    }
}

// A machine whose stop arrived while stops were held back: from the
// moment the tool change macro has said something.
class DeferredBreakMachine : public BackEnd {
public:
    explicit DeferredBreakMachine(const MessageRing& said) : said(said) {}
    int OnProgress(int) override { return 0; }
    int GetState() override { return said.GetCount() > 0 ? stateDeferredBreak : 0; }

private:
    const MessageRing& said;
};

TEST_F(Flow, AStopDuringAToolChangeBreaksRightAfterTheMacro)
{
    Macro("M6.txt", "Simulation\nPRINT \"changing\"\nM99\n");
    DeferredBreakMachine machine(messages);
    currentBackEnd.store(&machine);
    const int end = Run("%\nM6 T2\nG0 X10\n");
    currentBackEnd.store(nullptr);
    EXPECT_EQ(end, END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_USER_BREAK);
    EXPECT_EQ(Messages().front(), "changing");
    EXPECT_TRUE(MovesOnly().empty());
    // Stops were held back during the macro.
    EXPECT_TRUE(HasCommand("M:53=0+"));
}

// A stop that comes at the end of an M code's macro (which runs in
// millimetres and absolute, here with its own tool length) is raised in the
// waits after it, as a machine raises it: the program's units, distances and
// tool length are back before them, so the stop macro is called in them and
// the MDI line after the stop runs in them.  Also on a machine whose state
// stands as at the macro's move, the records queued behind the stopped move
// dropped with the stop.
TEST_F(Flow, AStopAfterAnMCodesMacroLeavesTheProgramItsModes)
{
    Macro("M10.txt", "Simulation\nG49\nG0 X1\nPRINT \"clamped\"\nM99\n");
    Macro("PrgStop.txt", "%\nM99\nSimulation\nPRINT #939\nM99\n");
    const struct {
        const char* modes;
        bool inch, incremental, toolLength;
        const char* modeWord;  // #939 of the stop macro
        const char* mdiMove;   // of G0 X1 from X1
    } cases[] = {
        {"G20", true, false, false, "2048.0", "L 25.400 0.000 0.000 rapid"},
        {"G91", false, true, false, "4096.0", "L 2.000 0.000 0.000 rapid"},
        {"G20 G91", true, true, false, "6144.0", "L 26.400 0.000 0.000 rapid"},
        {"G43", false, false, true, "64.0", "L 1.000 0.000 0.000 rapid"},
        {"G21 G90", false, false, false, "0.0", "L 1.000 0.000 0.000 rapid"},
    };
    for (bool dropsQueued : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.modes << (dropsQueued ? ", queued records dropped" : ""));
            messages.Clear();
            // Once the macro has spoken the machine stands stopped: every
            // wait raises the break until the stop is taken (run mode 1).
            bool dropped = !dropsQueued;
            stage.onWaitStop = [this, &dropped] {
                if (messages.GetCount() == 0 || stage.GetRunMode() != 0)
                    return;
                // Dropped: the modes of the macro's move stay on the machine.
                if (!dropped)
                    for (int bit : {MODE_INCH, MODE_INCREMENTAL, MODE_TOOL_LENGTH})
                        state->SetModalFlag(bit, false);
                dropped = true;
                throw Error_t(ERR_USER_BREAK);
            };
            EXPECT_EQ(Run(std::string("%\nG0 X10\n") + c.modes + "\nM10\nG0 X5\n"), END_ERROR);
            EXPECT_EQ(ErrorCode(), ERR_USER_BREAK);
            EXPECT_EQ(Messages(), (Lines{"clamped", c.modeWord}));
            EXPECT_EQ(MovesOnly().back(), "L 1.000 0.000 0.000 rapid");
            for (const MachineState* s : {static_cast<const MachineState*>(parser->GetMachineState()),
                                          static_cast<const MachineState*>(state.get())}) {
                EXPECT_EQ(s->TestModeBit(MODE_INCH), c.inch) << s->GetName().utf8_str().data();
                EXPECT_EQ(s->TestModeBit(MODE_INCREMENTAL), c.incremental) << s->GetName().utf8_str().data();
                EXPECT_EQ(s->TestModeBit(MODE_TOOL_LENGTH), c.toolLength) << s->GetName().utf8_str().data();
            }
            // An MDI line after the stop starts from the machine's modes.
            stage.onWaitStop = nullptr;
            GCodeParser mdi(wxString("G0 X1"));
            mdi.SetTarget(&stage, state.get());
            stage.Clear();
            EXPECT_EQ(mdi.ExecuteProgram("%"), END_OF_TEXT) << mdi.GetErrorText().utf8_str().data();
            EXPECT_EQ(MovesOnly(), Lines{c.mdiMove});
        }
    }
}

} // namespace
