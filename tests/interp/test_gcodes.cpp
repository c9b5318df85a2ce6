// G codes executed after their block: G92, G10, G28, G74, G51, G68, G4,
// the drilling cycles and the compensation switches.
#include "config/configfiles.h"
#include "machine/machineparams.h"
#include "motion/backend.h"
#include "interp/radiuscomp.h"
#include "tests/interp/exec_fixture.h"

namespace {

using Lines = std::vector<std::string>;

AxisVector MachinePos(RecordingFrontEnd& stage)
{
    AxisVector p;
    stage.GetPosition(p);
    return p;
}

class GCodes : public ExecTest {};

TEST_F(GCodes, G92MakesTheCurrentPointTheGivenCoordinates)
{
    EXPECT_EQ(Run("%\nG54\nG0 X10 Y10\nG92 X0 Y0\nG0 X5 Y0\n"), END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    // (10, 10) in G54 is machine (110, 60): the new zero.
    const AxisVector m = MachinePos(stage);
    EXPECT_NEAR(m[0], 115, 1e-9);
    EXPECT_NEAR(m[1], 60, 1e-9);
    const AxisVector g92 = GetMachineParams().WorkOffset[OffsetG92];
    EXPECT_NEAR(g92[0], 110, 1e-9);
    EXPECT_NEAR(g92[1], 60, 1e-9);
    EXPECT_NEAR(g92[2], -20, 1e-9);
    // In machine coordinates nothing changes.
    EXPECT_EQ(Run("%\nG0 X10\nG92 X0\nG0 X5\n"), END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
    EXPECT_NEAR(MachinePos(stage)[0], 5, 1e-9);
}

TEST_F(GCodes, G10SetsAWorkOffsetSoThatTheGivenPointIsItsZero)
{
    EXPECT_EQ(Run("%\nG54\nG0 X10 Y10\nG10 L2 P2 X10 Y10\nG55 G0 X0 Y0\n"), END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    const AxisVector g55 = GetMachineParams().WorkOffset[1];
    EXPECT_NEAR(g55[0], 110, 1e-9);
    EXPECT_NEAR(g55[1], 60, 1e-9);
    EXPECT_NEAR(g55[2], 0, 1e-9);  // Z not given
    EXPECT_NEAR(MachinePos(stage)[0], 110, 1e-9);
    // Incremental: the increments are added.
    EXPECT_EQ(Run("%\nG54\nG91\nG10 L2 P1 X5\n"), END_OF_TEXT);
    EXPECT_NEAR(GetMachineParams().WorkOffset[0][0], 105, 1e-9);
}

// The preview and the load's check (level 0) draw a program's G10 and G92 as
// the run would, but the machine's offsets and the files stay as they were.
TEST_F(GCodes, OffsetsSetInThePreviewHoldForThePreviewOnly)
{
    const std::string program = "%\nG54\nG0 X10 Y10\nG10 L2 P2 X10 Y10\nG55 G0 X0 Y0\n"
                                "G54 G0 X0\nG92 X10\nG0 X20\nG10 L2 P1 X0\nG0 X5\n";
    const MachineParams before = GetMachineParams();
    const std::filesystem::path files[] = {wxString(ParameterTableFile.GetName()).utf8_string(),
                                           wxString(VariableTableFile.GetName()).utf8_string()};
    std::vector<std::string> stored;
    for (const std::filesystem::path& f : files)
        stored.push_back(std::filesystem::exists(f) ? qvtest::ReadFile(f) : "(none)");

    EXPECT_EQ(Run(program, 0), END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
    // Drawn where the run goes: G55 at (110, 60), then G54 shifted by G92 so
    // that machine 100 is X10, then G54 set where X0 of that shift lies.
    const std::vector<std::string> preview = MovesOnly();
    EXPECT_NEAR(MachinePos(stage)[0], 95, 1e-9);
    for (int k = 0; k < 7; ++k)
        EXPECT_TRUE(GetMachineParams().WorkOffset[k] == before.WorkOffset[k]) << k;
    for (size_t i = 0; i < std::size(files); ++i)
        EXPECT_EQ(std::filesystem::exists(files[i]) ? qvtest::ReadFile(files[i]) : "(none)", stored[i])
            << files[i];

    EXPECT_EQ(Run(program, 1), END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(MovesOnly(), preview);
    EXPECT_NEAR(GetMachineParams().WorkOffset[1][0], 110, 1e-9);
    EXPECT_NEAR(GetMachineParams().WorkOffset[OffsetG92][0], 90, 1e-9);
    EXPECT_NEAR(GetMachineParams().WorkOffset[0][0], 90, 1e-9);
    EXPECT_NEAR(MachinePos(stage)[0], 95, 1e-9);
}

TEST_F(GCodes, G10Refusals)
{
    const AxisVector before = GetMachineParams().WorkOffset[0];
    EXPECT_EQ(Run("%\nG10 L2 P0 X5\n"), END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
    EXPECT_TRUE(GetMachineParams().WorkOffset[0] == before);
    EXPECT_EQ(Run("%\nG10 L2 P7 X5\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_P_MISSING);
    EXPECT_EQ(Run("%\nG10 L2 X5\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_P_MISSING);
    EXPECT_EQ(Run("%\nG10 P1 X5\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_UNKNOWN_L);
}

TEST_F(GCodes, G28GoesUpFirstOrAcrossFirst)
{
    // Park (10, 20, 50) in machine coordinates, G53.
    EXPECT_EQ(Run("%\nG0 X100 Y100 Z-5\nG28\n"), END_OF_TEXT);
    EXPECT_EQ(MovesOnly(), (Lines{"L 100.000 100.000 -5.000 rapid", "L 100.000 100.000 50.000 rapid",
                                  "L 10.000 20.000 50.000 rapid"}));
    EXPECT_EQ(Run("%\nG0 X100 Y100 Z60\nG28\n"), END_OF_TEXT);
    EXPECT_EQ(MovesOnly(), (Lines{"L 100.000 100.000 60.000 rapid", "L 10.000 20.000 60.000 rapid",
                                  "L 10.000 20.000 50.000 rapid"}));
    // With axis words only those axes, whatever their values.
    EXPECT_EQ(Run("%\nG0 X100 Y100 Z60\nG28 Z0\n"), END_OF_TEXT);
    EXPECT_EQ(MovesOnly().back(), "L 100.000 100.000 50.000 rapid");
    // The rapid of G28 keeps the programmed C.
    EXPECT_TRUE(stage.Of(StageCall::AddLine).back().keepC);
    // In G54 the park position is converted to work coordinates.
    EXPECT_EQ(Run("%\nG54\nG0 X0 Y0 Z0\nG28\n"), END_OF_TEXT);
    EXPECT_EQ(MovesOnly().back(), "L -90.000 -30.000 70.000 rapid");
}

TEST_F(GCodes, HomingCommandsAndTheHomingMacro)
{
    EXPECT_EQ(Run("%\nG74 X0 Y0\nG74\n"), END_OF_TEXT);
    Lines homing;
    for (const std::string& s : Trace())
        if (s.rfind("G74", 0) == 0)
            homing.push_back(s);
    EXPECT_EQ(homing, (Lines{"G74 3", "G74 -1"}));

    GetMachineParams().HomingOrder = 6;
    Macro("G74.txt", "Simulation\nPRINT \"home \";#0\nG74 Z0\nM99\n");
    EXPECT_EQ(Run("%\nG74 Z0\n"), END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(Messages(), (Lines{"home 4.0"}));
    // Inside the macro the command goes to the machine.
    EXPECT_TRUE(HasCommand("G:74=4"));
}

// The homing macro leaves the mask of the axes it homed in #0 for the
// machine (-1: all of them, as the call passes it for a G74 without axis
// words); a value that is no mask of the nine axes marks no axis homed and
// ends the run at the G74 line, the macro named.
TEST_F(GCodes, TheHomingMacroHandsTheMachineAMaskOfItsAxesOrAnError)
{
    struct HomingMachine : RecordingFrontEnd, BackEnd {
        HomingMachine() : RecordingFrontEnd(1) {}
        int OnProgress(int) override { return 0; }
        void SetHomedAxes(int mask) override { masks.push_back(mask); }
        std::vector<int> masks;
    };
    GetMachineParams().HomingOrder = 6;
    const struct {
        const char* left;  // the macro's line before M99
        int mask;          // 0x7FFF: refused
    } cases[] = {
        {"", 4},
        {"#0=7", 7},
        {"#0=-1", -1},
        {"#0=511", 511},
        {"#0=0", 0},
        {"#0=7.5", 7},
        {"#0=512", 0x7FFF},
        {"#0=2147483648", 0x7FFF},
        {"#0=1e10", 0x7FFF},
        {"#0=-2", 0x7FFF},
        {"#0=-1e10", 0x7FFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left);
        Macro("G74.txt", std::string("Simulation\n") + c.left + "\nM99\n");
        HomingMachine machine;
        Load("%\nG74 Z0\nPRINT \"after\"\n", 1);
        machine.SetMachineState(state.get());
        parser->SetTarget(&machine, state.get());
        messages.Clear();
        const int end = parser->ExecuteProgram("%");
        if (c.mask != 0x7FFF) {
            EXPECT_EQ(end, END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
            EXPECT_EQ(machine.masks, std::vector<int>{c.mask});
            EXPECT_EQ(Messages(), Lines{"after"});
            continue;
        }
        EXPECT_EQ(end, END_ERROR);
        EXPECT_EQ(ErrorCode(), ERR_NUMBER_RANGE);
        EXPECT_EQ(ErrorLine(), 2);
        const std::string text(parser->GetErrorText().utf8_str());
        EXPECT_NE(text.find("(G74.txt)"), std::string::npos) << text;
        EXPECT_TRUE(machine.masks.empty());
        EXPECT_EQ(Messages(), Lines{});
    }
}

TEST_F(GCodes, ScalingNeedsAFactorThatIsNotZero)
{
    EXPECT_EQ(Run("%\nG51 P0\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_SCALE_ARGS);
    EXPECT_FALSE(state->GetActiveTransformation()->IsScaled());
    EXPECT_EQ(Run("%\nG51 I2 J0 K1\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_SCALE_ARGS);
    EXPECT_EQ(Run("%\nG51 I2 J2\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_SCALE_ARGS);
    EXPECT_EQ(ErrorLine(), 2);

    EXPECT_EQ(Run("%\nG51 P2 X0 Y0 Z0\nG1 X10 Y5 F600\nG50\nG1 X30 Y0\n"), END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    const auto lines = stage.Of(StageCall::AddLine);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(MachinePos(stage)[0], 30, 1e-9);
}

TEST_F(GCodes, ScaledMovesAreTestedAgainstTheLimitsInMachineCoordinates)
{
    // X300 scaled by 2 lies beyond the X limit of 500.
    EXPECT_EQ(Run("%\nG51 P2 X0 Y0 Z0\nG1 X300 F600\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_NUMBER_RANGE);
    EXPECT_EQ(ErrorLine(), 3);
}

TEST_F(GCodes, RotationAboutTheAxisOfThePlane)
{
    EXPECT_EQ(Run("%\nG68 R90 X0 Y0\nG1 X10 F600\nG69\nG1 X20 Y0\n"), END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    const auto lines = stage.Of(StageCall::AddLine);
    ASSERT_EQ(lines.size(), 2u);
    AxisVector m = state->GetMachinePosition();
    EXPECT_NEAR(m[0], 20, 1e-9);
    EXPECT_EQ(Run("%\nG68 X0 Y0\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_ROTATION_ARGS);

    EXPECT_EQ(Run("%\nG68 R90 X0 Y0\nG1 X10 F600\n"), END_OF_TEXT);
    m = MachinePos(stage);
    EXPECT_NEAR(m[0], 0, 1e-9);
    EXPECT_NEAR(m[1], 10, 1e-9);
}

TEST_F(GCodes, DwellWithTimeAndCondition)
{
    EXPECT_EQ(Run("%\nG4 P1.5\nG4 H2\n"), END_OF_TEXT);
    const auto cmds = stage.Of(StageCall::AddCmd);
    std::vector<NcCommand> dwells;
    for (const StageCall& c : cmds)
        if (c.cmd.code == 'G' && c.cmd.number == 4)
            dwells.push_back(c.cmd);
    ASSERT_EQ(dwells.size(), 2u);
    EXPECT_TRUE(dwells[0].flag);
    EXPECT_DOUBLE_EQ(dwells[0].value, 1.5);
    EXPECT_DOUBLE_EQ(dwells[1].value, 2);
    EXPECT_EQ(dwells[0].condition, nullptr);

    EXPECT_EQ(Run("%\nG4 P3 UNTIL #I3=1\n"), END_OF_TEXT);
    const NcCommand* until = nullptr;
    size_t at = 0;
    for (size_t i = 0; i < stage.calls.size(); ++i)
        if (stage.calls[i].kind == StageCall::AddCmd && stage.calls[i].cmd.code == 'G' &&
            stage.calls[i].cmd.number == 4) {
            until = &stage.calls[i].cmd;
            at = i;
        }
    ASSERT_NE(until, nullptr);
    EXPECT_NE(until->condition, nullptr);
    // The machine is waited for right after.
    ASSERT_LT(at + 1, stage.calls.size());
    EXPECT_EQ(stage.calls[at + 1].kind, StageCall::WaitStop);
}

TEST_F(GCodes, DrillingCyclesRunTheirMacroWithTheDepth)
{
    Macro("G81.txt", "Simulation\nPRINT \"drill \";#53;\" \";#54;\" \";#66\nG0 X=#53 Y=#54\nG1 Z=#66 F300\n"
                     "G0 Z0\nM99\n");
    EXPECT_EQ(Run("%\nG81 X10 Y10 Z-5\nX20\nX30 Z-8\nG0 X0\n"), END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(Messages(), (Lines{"drill 10.0 10.0 -5.0", "drill 20.0 10.0 -5.0", "drill 30.0 10.0 -8.0"}));
    EXPECT_EQ(MovesOnly().back(), "L 0.000 10.000 0.000 rapid");
    EXPECT_EQ(MovesOnly().size(), 10u);
    // Without a macro: G81 is unknown, G84 does nothing.
    std::filesystem::remove(home / "macros" / "G81.txt");
    EXPECT_EQ(Run("%\nG81 X10 Y10 Z-5\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_UNKNOWN_G);
    EXPECT_EQ(Run("%\nG84 X10 Y10 Z-5\n"), END_OF_TEXT);
}

// The moves and dwells of the last run, one text line each.
std::vector<std::string> MovesAndDwells(const std::vector<std::string>& trace)
{
    std::vector<std::string> v;
    for (const std::string& s : trace)
        if (s[0] == 'L' || s.rfind("G4 ", 0) == 0)
            v.push_back(s);
    return v;
}

// A drilling cycle's macro runs in millimetres and absolute: it takes every
// length of its block so, whatever units and distances the program is in,
// and the letter variables of the axes the block does not name where the
// block leaves them.  The dwell stays in seconds, the feed in mm/min.
TEST_F(GCodes, ADrillingCyclesMacroTakesItsLengthsInMillimetresAndAbsolute)
{
    Macro("G81.txt", "Simulation\nG0 Z=#47\nG0 X=#53 Y=#54\nG1 Z=#66 F=#35\nG0 Z=#47\nM99\n");
    Macro("G82.txt", "Simulation\nG0 Z=#47\nG1 Z=#66 F=#35\nG4 P=#45\nG0 Z=#47\nM99\n");
    Macro("G83.txt", "Simulation\nG0 Z=#47\nG1 Z=#47-#46 F=#35\nG0 Z=#47\nG1 Z=#66\nG0 Z=#47\nM99\n");
    const struct {
        const char* program;
        Lines moves;
    } cases[] = {
        {"G21 G81 X10 Y20 Z-5 R2 F300",
         {"L 10.000 20.000 2.000 rapid", "L 10.000 20.000 2.000 rapid", "L 10.000 20.000 -5.000 F5.000",
          "L 10.000 20.000 2.000 rapid"}},
        // Inches: the plane 2.54 above the zero, not 0.1 mm; the feed 12 in/min.
        {"G20 G81 X1 Y1 Z-0.5 R0.1 F12",
         {"L 25.400 25.400 2.540 rapid", "L 25.400 25.400 2.540 rapid", "L 25.400 25.400 -12.700 F5.080",
          "L 25.400 25.400 2.540 rapid"}},
        // The cycle goes on in the next block: Y (#54) where the first left it.
        {"G20 G81 X1 Y1 Z-0.5 R0.1 F12\nX2",
         {"L 25.400 25.400 2.540 rapid", "L 25.400 25.400 2.540 rapid", "L 25.400 25.400 -12.700 F5.080",
          "L 25.400 25.400 2.540 rapid", "L 50.800 25.400 2.540 rapid", "L 50.800 25.400 2.540 rapid",
          "L 50.800 25.400 -12.700 F5.080", "L 50.800 25.400 2.540 rapid"}},
        {"G20 G82 X1 Y1 Z-0.5 R0.1 P0.5 F12",
         {"L 25.400 25.400 2.540 rapid", "L 25.400 25.400 -12.700 F5.080", "G4 0.5",
          "L 25.400 25.400 2.540 rapid"}},
        // The peck 0.2 in below the plane first.
        {"G20 G83 X1 Y1 Z-0.5 R0.1 Q0.2 F12",
         {"L 25.400 25.400 2.540 rapid", "L 25.400 25.400 -2.540 F5.080", "L 25.400 25.400 2.540 rapid",
          "L 25.400 25.400 -12.700 F5.080", "L 25.400 25.400 2.540 rapid"}},
        // Incremental: Z and R count from the Z the block starts at (10).
        {"G0 Z10\nG91 G81 X5 Y5 Z-15 R-8 F300",
         {"L 0.000 0.000 10.000 rapid", "L 5.000 5.000 2.000 rapid", "L 5.000 5.000 2.000 rapid",
          "L 5.000 5.000 -5.000 F5.000", "L 5.000 5.000 2.000 rapid"}},
        {"G0 Z10\nG20 G91 G83 X1 Y1 Z-0.5 R-0.2 Q0.1 F12",
         {"L 0.000 0.000 10.000 rapid", "L 25.400 25.400 4.920 rapid", "L 25.400 25.400 2.380 F5.080",
          "L 25.400 25.400 4.920 rapid", "L 25.400 25.400 -2.700 F5.080", "L 25.400 25.400 4.920 rapid"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(std::string("%\n") + c.program + "\n"), END_OF_TEXT)
            << c.program << ": " << parser->GetErrorText().utf8_str().data();
        EXPECT_EQ(MovesAndDwells(Trace()), c.moves) << c.program;
    }
}

// The depth is the cycle's Z word, not a point the tool is at: a macro that
// goes to the hole before it names Z, and a move after the cycle, stay at
// the Z the tool stands at.
TEST_F(GCodes, ADrillingCycleGoesToItsDepthOnlyWhereItsMacroSays)
{
    Macro("G81.txt", "Simulation\nG0 X=#53 Y=#54\nG0 Z=#47\nG1 Z=#66 F300\nG0 Z=#47\nM99\n");
    const Lines hole = {"L 10.000 20.000 0.000 rapid", "L 10.000 20.000 2.000 rapid",
                        "L 10.000 20.000 -5.000 F5.000", "L 10.000 20.000 2.000 rapid"};
    const struct {
        const char* program;
        Lines after;
    } cases[] = {
        {"G81 X10 Y20 Z-5 R2", {}},
        {"G81 X10 Y20 Z-5 R2\nG0 X50", {"L 50.000 20.000 2.000 rapid"}},
        {"G81 X10 Y20 Z-5 R2\nG1 X50 F600", {"L 50.000 20.000 2.000 F10.000"}},
        {"G81 X10 Y20 Z-5 R2\nX30",
         {"L 30.000 20.000 2.000 rapid", "L 30.000 20.000 2.000 rapid", "L 30.000 20.000 -5.000 F5.000",
          "L 30.000 20.000 2.000 rapid"}},
        {"G81 X10 Y20 Z-5 R2\nX30 Z-8",
         {"L 30.000 20.000 2.000 rapid", "L 30.000 20.000 2.000 rapid", "L 30.000 20.000 -8.000 F5.000",
          "L 30.000 20.000 2.000 rapid"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(std::string("%\n") + c.program + "\n"), END_OF_TEXT)
            << c.program << ": " << parser->GetErrorText().utf8_str().data();
        Lines want = hole;
        want.insert(want.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(MovesAndDwells(Trace()), want) << c.program;
    }
}

TEST_F(GCodes, CompensationSwitching)
{
    // A negative diameter compensates on the other side.
    EXPECT_EQ(Run("%\nG41 D-6\nG1 X10 F600\nG1 Y10\nG40 G1 X20\n"), END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    EXPECT_TRUE(HasCommand("G:41=41"));
    // Too small a radius (half a step on 1000 steps per mm) does nothing.
    Load("%\nG41 D0.0001\nG1 X10 F600\n", 1);
    EXPECT_EQ(parser->ExecuteProgram("%"), END_OF_TEXT);
    EXPECT_FALSE(HasCommand("G:41=41"));

    Load("%\nG41 D-6\n", 1);
    parser->NextLine();
    parser->SetVariable();
    ASSERT_NE(parser->GetRadiusComp(), nullptr);
    EXPECT_DOUBLE_EQ(parser->GetRadiusComp()->GetRadius(), 3);
    EXPECT_TRUE(parser->GetMachineState()->TestModeBit(MODE_RADIUS_RIGHT));

    // No rapid and no tool change with compensation on.
    EXPECT_EQ(Run("%\nG41 D6\nG1 X10 F600\nG0 X20\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_RC_MUST_BE_OFF);
    EXPECT_EQ(ErrorLine(), 4);
    // Still on at the end of the program.
    EXPECT_EQ(Run("%\nG41 D6\nG1 X10 F600\nG1 X20\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_RC_MUST_BE_OFF);
    // After the run the stage stands behind no compensation.
    EXPECT_EQ(parser->GetTarget(), &stage);
}

} // namespace
