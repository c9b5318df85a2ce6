// M codes, the output assignment and the L codes.
#include <filesystem>

#include "motion/backend.h"
#include "motion/surfacemapping.h"
#include "tests/interp/exec_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class MCodes : public ExecTest {
protected:
    Lines Only(const Lines& keep) const
    {
        Lines v;
        for (const std::string& s : Trace())
            if (std::find(keep.begin(), keep.end(), s) != keep.end() || s.rfind("L ", 0) == 0)
                v.push_back(s);
        return v;
    }
};

TEST_F(MCodes, SpindleMacroArgumentsCarryThePreviousSpeed)
{
    Macro("M3.txt", "Simulation\nPRINT \"M3 \";#0;\" \";#1;\" \";#2\nM99\n");
    EXPECT_EQ(Run("%\nM5\nM3 S12000\nM3 S15000\nM4 S9000\n"), END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    Lines m3;
    for (const std::string& m : Messages())
        if (m.rfind("M3 ", 0) == 0)
            m3.push_back(m);
    // Delay 2, ramp 4 at 100 percent in the preview-less stage.
    EXPECT_EQ(m3, (Lines{"M3 0.0 2.0 4.0", "M3 12000.0 2.0 4.0"}));
    EXPECT_TRUE(parser->GetMachineState()->TestModeBit(MODE_SPINDLE_CCW));
    EXPECT_FALSE(parser->GetMachineState()->TestModeBit(MODE_SPINDLE_CW));
}

// A recording stage that is also a machine with its spindle override.
class RecordingMachine : public RecordingFrontEnd, public BackEnd {
public:
    explicit RecordingMachine(int level) : RecordingFrontEnd(level) {}
    double GetSpindleOverride() override { return 50.0; }
    int OnProgress(int) override { return 0; }
    void GetPosition(AxisVector& pos) override { RecordingFrontEnd::GetPosition(pos); }
};

TEST_F(MCodes, TheSpindleRampFollowsTheOverrideOfAMachine)
{
    Macro("M3.txt", "Simulation\nPRINT \"M3 \";#2\nM99\n");
    RecordingMachine machine(1);
    machine.SetMachineState(state.get());
    qvtest::WriteFile(home / "prog.nc", "%\nM3 S1000\n");
    parser = std::make_unique<GCodeParser>();
    parser->NewMainFile(wxString::FromUTF8((home / "prog.nc").string()));
    parser->SetTarget(&machine, state.get());
    EXPECT_EQ(parser->ExecuteProgram("%"), END_OF_TEXT);
    EXPECT_EQ(Messages(), (Lines{"M3 2.0"}));
    parser.reset();
}

TEST_F(MCodes, CoolantBits)
{
    Run("%\nM7\nM8\n");
    EXPECT_TRUE(parser->GetMachineState()->TestModeBit(MODE_COOLANT_M8));
    Run("%\nM7\nM9\n");
    EXPECT_FALSE(parser->GetMachineState()->TestModeBit(MODE_COOLANT_M7));
    EXPECT_FALSE(parser->GetMachineState()->TestModeBit(MODE_COOLANT_M8));
}

TEST_F(MCodes, TorchHeightControlWithItsLimits)
{
    GetGeneralParams().MachineType = 5;  // plasma
    GetGeneralParams().ThcDivider = 30;
    auto thc = [this]() {
        for (const StageCall& c : stage.Of(StageCall::AddCmd))
            if (c.cmd.code == 'M' && c.cmd.number == 46)
                return c.cmd;
        return NcCommand();
    };
    EXPECT_EQ(Run("%\nM46 V120 I-5 J80\n"), END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
    NcCommand c = thc();
    EXPECT_DOUBLE_EQ(c.value, 120);
    EXPECT_DOUBLE_EQ(c.value2, -5);
    EXPECT_DOUBLE_EQ(c.value3, 80);
    // Outside the Z travel the limits stay; without V the nominal voltage.
    EXPECT_EQ(Run("%\n#981=95\nM46 I-200 J80\n"), END_OF_TEXT);
    c = thc();
    EXPECT_DOUBLE_EQ(c.value, 95);
    EXPECT_DOUBLE_EQ(c.value2, -100);
    EXPECT_DOUBLE_EQ(c.value3, 80);
    // A plasma torch is switched on with 'm' after the M3.
    EXPECT_EQ(Run("%\nM3 S100\n"), END_OF_TEXT);
    EXPECT_EQ(Only({"M3", "m3"}), (Lines{"M3", "m3"}));
}

TEST_F(MCodes, OverrideAndStopLocksNeedP)
{
    EXPECT_EQ(Run("%\nM50\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_P_MISSING);
    Load("%\nM50 P0\nM53 P1\n", 1);
    parser->NextLine();
    parser->SetVariable();
    parser->ExecuteLine();
    EXPECT_TRUE(parser->GetMachineState()->TestModeBit(MODE_FEED_LOCK));
    EXPECT_EQ(stage.Commands().back(), "M:50=0+");
    parser->NextLine();
    parser->SetVariable();
    parser->ExecuteLine();
    EXPECT_FALSE(parser->GetMachineState()->TestModeBit(MODE_DEFERRED_STOP));
    EXPECT_EQ(stage.Commands().back(), "M:53=0");
}

TEST_F(MCodes, ToolChange)
{
    Macro("M6.txt", "Simulation\nPRINT \"change \";#920\nM99\n");
    EXPECT_EQ(Run("%\nM6 T2\n"), END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(Messages(), (Lines{"change 2.0"}));
    EXPECT_EQ(parser->GetMachineState()->GetToolNumber(), 2);
    EXPECT_DOUBLE_EQ(parser->GetMachineState()->GetVar(923), 3);
    // Before the macro, and again with the tool it left.
    const Lines changes = Only({"M6"});
    EXPECT_EQ(changes, (Lines{"M6", "M6"}));

    // A tool the table lacks.
    EXPECT_EQ(Run("%\nM6 T99\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_TOOL_NOT_FOUND);
    // Without a macro (mode 2) the machine gets #950 and the command.
    GetGeneralParams().ToolChangeMode = 2;
    EXPECT_EQ(Run("%\nM6 T99\n"), END_OF_TEXT);
    EXPECT_TRUE(HasCommand("#:950=0"));
    EXPECT_TRUE(HasCommand("M:6=0"));
    EXPECT_TRUE(Messages().empty());
    // Mode 0: M6 runs the M66 macro, and G79 after it when always wanted.
    GetGeneralParams().ToolChangeMode = 0;
    GetGeneralParams().AlwaysG79 = true;
    Macro("M66.txt", "Simulation\nPRINT \"m66\"\nM99\n");
    Macro("G79.txt", "Simulation\nPRINT \"g79\"\nM99\n");
    EXPECT_EQ(Run("%\nM6 T1\n"), END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(Messages(), (Lines{"m66", "g79"}));
    // With compensation on, no tool change.
    EXPECT_EQ(Run("%\nG41 D6\nG1 X10 F600\nM6 T1\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_RC_MUST_BE_OFF);
}

TEST_F(MCodes, TheToolChangeMacroMayEnterTheKeepOutArea)
{
    GeneralParams& gp = GetGeneralParams();
    gp.AtcHasKeepout = true;
    gp.AtcKeepoutMin = Point3(300, 300, -100);
    gp.AtcKeepoutMax = Point3(400, 400, 100);
    gp.ToolChangeMode = 0;
    Macro("M66.txt", "Simulation\nG53 G0 X350 Y350\nG0 X0 Y0\nM99\n");
    EXPECT_EQ(Run("%\nM6 T1\n"), END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
    // The program itself may not.
    EXPECT_EQ(Run("%\nG0 X350 Y350\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_ATC_KEEPOUT);
}

// An M code's macro runs in millimetres: the position letter variables it
// reads are millimetres as well, whether the program in G20 last gave the
// axes their words or last read its position back (in an IF, a G49).
TEST_F(MCodes, AnMCodesMacroReadsThePositionInMillimetres)
{
    Macro("M10.txt", "Simulation\nPRINT #53;\" \";#54\nG0 X=#53\nM99\n");
    for (const char* between : {"", "IF #1=0 THEN\nENDIF\n", "G49\n"}) {
        SCOPED_TRACE(between);
        EXPECT_EQ(Run(std::string("%\nG20\nG0 X1 Y0.5\n") + between + "M10\n"), END_OF_TEXT)
            << parser->GetErrorText().utf8_str().data();
        EXPECT_EQ(Messages(), Lines{"25.4 12.7"});
        EXPECT_EQ(MovesOnly().back(), "L 25.400 12.700 0.000 rapid");
    }
}

TEST_F(MCodes, MacroOnlyCodesAndOutputs)
{
    EXPECT_EQ(Run("%\nM10\n#O5=1\n#O6=0\n"), END_OF_TEXT);
    EXPECT_EQ(Only({"M10", "O5+", "O6-"}), (Lines{"M10", "O5+", "O6-"}));
    Macro("M10.txt", "Simulation\nPRINT \"clamp\"\nM99\n");
    EXPECT_EQ(Run("%\nM10\n"), END_OF_TEXT);
    EXPECT_TRUE(Only({"M10"}).empty());
    EXPECT_EQ(Messages(), (Lines{"clamp"}));
}

TEST_F(MCodes, SurfaceMapCodesRunOnAMachine)
{
    GetSurfaceMapping().Clear();
    // In the preview L47 does nothing.
    EXPECT_EQ(Run("%\nP0=0\nP1=0\nP2=100\nP3=100\nP4=3\nP5=3\nL47\n", 0), END_OF_TEXT);
    EXPECT_FALSE(GetSurfaceMapping().IsDefined());
    EXPECT_EQ(Run("%\nP0=0\nP1=0\nP2=100\nP3=100\nP4=3\nP5=3\nL47\nL48 I1 J1 Z-0.5\n", 1), END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    EXPECT_TRUE(GetSurfaceMapping().IsDefined());
    EXPECT_EQ(Run("%\nG54\nL49 K1\n"), END_OF_TEXT);
    EXPECT_EQ(Only({"L49+"}), (Lines{"L49+"}));
    GetSurfaceMapping().Clear();
    // L51 reselects the tool also in the preview.
    EXPECT_EQ(Run("%\nM6 T1\nL51\n", 0), END_OF_TEXT);
    int selections = 0;
    for (const std::string& s : Trace())
        selections += s == "T1" ? 1 : 0;
    EXPECT_GE(selections, 3);
}

// The words of an L block are its parameters: L48's Z is a height of the
// map, no move, and the next move without Z stays at the height it had.
TEST_F(MCodes, AnLBlockLeavesThePositionWhereItWas)
{
    GetSurfaceMapping().Clear();
    const std::string grid = "%\nP0=0\nP1=0\nP2=100\nP3=100\nP4=3\nP5=3\nL47\n";
    for (int level : {0, 1}) {
        SCOPED_TRACE(level);
        EXPECT_EQ(Run(grid + "G0 X0 Y0 Z10\nL48 I0 J0 Z-1\nG0 X20\nG91\nL48 I1 J0 Z-2\nG0 Y5\n", level),
                  END_OF_TEXT)
            << parser->GetErrorText().utf8_str().data();
        EXPECT_EQ(MovesOnly(), (Lines{"L 0.000 0.000 10.000 rapid", "L 20.000 0.000 10.000 rapid",
                                      "L 20.000 5.000 10.000 rapid"}));
    }
    GetSurfaceMapping().Clear();
}

// Every shipped parameter set with the macros of its machine type; the
// set's first tool is the current one.
class ShippedSets : public ExecTest {
protected:
    using Set = ShippedSet;
    static std::vector<Set> Sets() { return ::ShippedSets(); }
    void UseSet(const Set& set) { tool = UseShippedSet(set, home.path()); }
    int RunSet(const std::string& program, int level)
    {
        stage.SetPosition(AxisVector());
        state = std::make_unique<MachineState>("Test");
        stage.SetMachineState(state.get());
        state->SetVar(920, tool);
        state->SetVar(921, 0);
        Load(program, level, true);
        SetCurrentState(state.get());
        return parser->ExecuteProgram("%");
    }
    int tool = 0;
};

// The tool change and pen macros of every set move the same from G90 and
// G91, G21 and G20: the program goes to X25.4 Y25.4 Z-2.54 (a cut of 2 mm
// first on the pen program) in millimetres, switches its modes and calls
// the macro, its own words written in the modes it switched to.
TEST_F(ShippedSets, MacrosMoveTheSameInEveryDistanceAndUnitMode)
{
    struct Modes {
        const char* codes;
        bool inch;
        bool incremental;
    } const modes[] = {
        {"G21 G90", false, false}, {"G21 G91", false, true}, {"G20 G90", true, false}, {"G20 G91", true, true}};
    // The words for a move to `mm` from `from` (both mm, exact in inches).
    auto word = [](const Modes& m, char letter, double mm, double from) {
        const double v = (m.incremental ? mm - from : mm) / (m.inch ? 25.4 : 1.0);
        return testing::Message() << letter << v;
    };
    for (const Set& set : Sets()) {
        UseSet(set);
        if (HasFatalFailure())
            return;
        const std::string t = std::to_string(tool);
        // The foam cutter has no Z.
        const bool z = GetGeneralParams().MachineType != 4;
        for (int level : {1, 2}) {
            std::vector<Lines> first(3);
            for (const Modes& m : modes) {
                SCOPED_TRACE(testing::Message() << set.ini << ", " << m.codes << ", level " << level);
                const std::string start = "%\nG21 G90\nG0 X25.4 Y25.4\n";
                const std::string place = start + (z ? "G0 Z-2.54\n" : "") + m.codes + "\n";
                // The pen program: a cut, a travel, a cut, the pen up.
                const std::string pen = start + (z ? "G1 Z-2 F600\n" : "F600\n") + m.codes + "\n" +
                                        (testing::Message() << "G1 " << word(m, 'X', 50.8, 25.4) << "\nG0 "
                                                            << word(m, 'X', 76.2, 50.8) << " "
                                                            << word(m, 'Y', 50.8, 25.4) << "\nG1 "
                                                            << word(m, 'X', 101.6, 76.2) << "\nM15\nM30\n")
                                            .GetString();
                const std::string programs[] = {place + "M6 T" + t + "\nM30\n", place + "M66 T" + t + "\nM30\n", pen};
                for (int p = 0; p < 3; ++p) {
                    ASSERT_EQ(RunSet(programs[p], level), END_M30)
                        << programs[p] << parser->GetErrorText().utf8_str().data();
                    const Lines trace = Trace();
                    if (first[p].empty())
                        first[p] = trace;
                    else
                        EXPECT_EQ(trace, first[p]) << programs[p];
                }
            }
            // In G90 G21 a macro that lifts to machine Z0 got there.
            const Lines& m6 = first[0];
            const bool lifts =
                std::filesystem::exists(std::filesystem::path(QV_SOURCE_DIR) / "resources/macros" / set.macros /
                                        "M66.txt") &&
                std::find(m6.begin(), m6.end(), "L 25.400 25.400 0.000 rapid") != m6.end();
            if (set.macros != "Foam") {
                EXPECT_TRUE(lifts) << set.ini;
            }
        }
    }
}

} // namespace
