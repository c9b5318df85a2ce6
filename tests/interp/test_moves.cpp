// Moves: lines and arcs in every centre form and plane, the feed checks,
// probing moves that stop at the soft limit, the tangential knife and drum
// engraving.
#include <cmath>
#include <filesystem>

#include "config/parafile.h"

#include "tests/interp/exec_fixture.h"

namespace {

using Lines = std::vector<std::string>;

class Moves : public ExecTest {};

TEST_F(Moves, ArcCentreForms)
{
    struct Case {
        const char* block;
        bool centreAbs;
        const char* arc;  // expected trace line, or null for an error
        int error;
    } cases[] = {
        {"G2 X10 Y0 I5 J0", false, "A 10.000 0.000 0.000 c(5.000,0.000,0.000) n2 cw F10.000", 0},
        {"G3 X10 Y0 I5 J0", false, "A 10.000 0.000 0.000 c(5.000,0.000,0.000) n2 ccw F10.000", 0},
        {"G2 X10 Y0 R5", false, "A 10.000 0.000 0.000 c(5.000,0.000,0.000) n2 cw F10.000", 0},
        {"G2 X10 Y0 R-5", false, "A 10.000 0.000 0.000 c(5.000,0.000,0.000) n2 cw F10.000", 0},
        {"G2 X10 Y0 R2", false, nullptr, ERR_CIRCLE_RADIUS},
        {"G3 X10 I5 K0", false, "A 10.000 0.000 0.000 c(5.000,0.000,0.000) n1 ccw F10.000", 0},
        {"G2 Y10 J5 K0", false, "A 0.000 10.000 0.000 c(0.000,5.000,0.000) n0 cw F10.000", 0},
        {"G2 X10 Y0 I5", false, "A 10.000 0.000 0.000 c(5.000,0.000,0.000) n2 cw F10.000", 0},
        {"G2 K5", false, nullptr, ERR_UNDEFINED_ARC},
        {"G2 X10 I5 J0 K0", false, nullptr, ERR_UNDEFINED_ARC},
        {"G2 X10", false, nullptr, ERR_UNDEFINED_ARC},
        {"G2 X10 Y0 I4 J0", false, nullptr, ERR_RADIUS_DIFFERS},
        {"G2 X10 Y0 I5 J0 A5", false, nullptr, ERR_ARC_ABC},
        // Absolute centres: I J are the point itself.
        {"G2 X10 Y0 I5 J0", true, "A 10.000 0.000 0.000 c(5.000,0.000,0.000) n2 cw F10.000", 0},
        {"G2 X10 Y0 I0 J0", true, nullptr, ERR_RADIUS_DIFFERS},
    };
    for (const Case& c : cases) {
        GetGeneralParams().CenterAbs = c.centreAbs;
        const int end = Run(std::string("%\nF600\nG0 X0 Y0 Z0\n") + c.block + "\n");
        if (c.arc) {
            EXPECT_EQ(end, END_OF_TEXT) << c.block << ": " << parser->GetErrorText().utf8_str().data();
            ASSERT_FALSE(MovesOnly().empty()) << c.block;
            EXPECT_EQ(MovesOnly().back(), c.arc) << c.block;
        } else {
            EXPECT_EQ(end, END_ERROR) << c.block;
            EXPECT_EQ(ErrorCode(), c.error) << c.block;
            EXPECT_EQ(ErrorLine(), 4) << c.block;
        }
    }
}

TEST_F(Moves, PlanesGiveTheCentreWordsOfASingleWord)
{
    struct Case {
        const char* program;
        const char* arc;
    } cases[] = {
        {"G18\nG2 X10 I5", "A 10.000 0.000 0.000 c(5.000,0.000,0.000) n1 cw F10.000"},
        {"G19\nG3 Y10 J5", "A 0.000 10.000 0.000 c(0.000,5.000,0.000) n0 ccw F10.000"},
        {"G18\nG2 Z10 K5", "A 0.000 0.000 10.000 c(0.000,0.000,5.000) n1 cw F10.000"},
        {"G19\nG2 Z10 K5", "A 0.000 0.000 10.000 c(0.000,0.000,5.000) n0 cw F10.000"},
        {"G18\nG2 Z10 R5", "A 0.000 0.000 10.000 c(0.000,0.000,5.000) n1 cw F10.000"},
        {"G19\nG2 Z10 R5", "A 0.000 0.000 10.000 c(0.000,0.000,5.000) n0 cw F10.000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(std::string("%\nF600\n") + c.program + "\n"), END_OF_TEXT)
            << c.program << ": " << parser->GetErrorText().utf8_str().data();
        ASSERT_FALSE(MovesOnly().empty()) << c.program;
        EXPECT_EQ(MovesOnly().back(), c.arc) << c.program;
    }
    // A single K in the XY plane, J in ZX or I in YZ defines nothing.
    for (const char* p : {"G17\nG2 X10 K5", "G18\nG2 X10 J5", "G19\nG2 Y10 I5"}) {
        EXPECT_EQ(Run(std::string("%\nF600\n") + p + "\n"), END_ERROR) << p;
        EXPECT_EQ(ErrorCode(), ERR_UNDEFINED_ARC) << p;
    }
}

TEST_F(Moves, EveryArcGetsItsStartFirst)
{
    EXPECT_EQ(Run("%\nG0 X2 Y3\nG2 X12 Y3 I5 J0 F600\n"), END_OF_TEXT);
    const auto& calls = stage.calls;
    size_t arc = 0;
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].kind == StageCall::AddArc)
            arc = i;
    ASSERT_GT(arc, 0u);
    ASSERT_EQ(calls[arc - 1].kind, StageCall::SetArcStart);
    EXPECT_DOUBLE_EQ(calls[arc - 1].target[0], 2);
    EXPECT_DOUBLE_EQ(calls[arc - 1].target[1], 3);
    EXPECT_TRUE(calls[arc - 1].flag);
}

TEST_F(Moves, FeedChecksApplyToFeedMovesOnly)
{
    // A rapid has no feed of its own, even with F never given.
    EXPECT_EQ(Run("%\nG0 X10\n"), END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(MovesOnly(), (Lines{"L 10.000 0.000 0.000 rapid"}));
    EXPECT_EQ(stage.Of(StageCall::AddLine).back().feed, -1);
    EXPECT_EQ(Run("%\nG1 X10\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_FEED_ZERO);
    EXPECT_EQ(Run("%\nG2 X10 I5 J0\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_FEED_ZERO);
    EXPECT_EQ(Run("%\nG0 X10 I1\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_G0G1_IJK);
}

TEST_F(Moves, AProbingMoveEndsAtTheSoftLimit)
{
    // Under a rotation the words are not range checked; the move is
    // shortened to the X lower limit of -500 in machine coordinates.
    EXPECT_EQ(Run("%\nG68 R90 X0 Y0\nG1 UNTIL #I3=1 Y600 F600\n"), END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    const auto lines = stage.Of(StageCall::AddLine);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NEAR(lines[0].target[0], 0, 1e-9);
    EXPECT_NEAR(lines[0].target[1], 500, 1e-9);
    EXPECT_NE(lines[0].condition, nullptr);
    // Without UNTIL the same move is a range error.
    EXPECT_EQ(Run("%\nG68 R90 X0 Y0\nG1 Y600 F600\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_NUMBER_RANGE);
}

// An arc whose end points lie inside the travel but whose bow runs beyond
// it: the preview names the axis and the limit, not only the error line.
TEST_F(Moves, AnArcBeyondTheTravelNamesTheAxisAndTheLimitInThePreview)
{
    const struct {
        const char* arc;
        const char* message;
        int kind;
    } cases[] = {
        {"G0 X-490 Y100\nG3 X-490 Y40 I0 J-30 F600", "Position is at/behind lower(2) soft limit of axis X = -500.000",
         0x200},
        {"G0 X490 Y100\nG2 X490 Y40 I0 J-30 F600", "Position is at/behind upper(2) soft limit of axis X = 500.000",
         0x100},
        {"G0 X100 Y490\nG2 X160 Y490 I30 J0 F600", "Position is at/behind upper(2) soft limit of axis Y = 500.000",
         0x101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arc);
        EXPECT_EQ(Run(std::string("%\n") + c.arc + "\nG0 X0 Y0\n", 0), END_ERROR);
        EXPECT_EQ(parser->GetRangeErrors(), 1);
        EXPECT_EQ(parser->GetRangeErrorKind(), c.kind);
        EXPECT_EQ(parser->GetErrorText(), Error_t(ERR_NUMBER_RANGE).GetText() + " line 3 column 0");
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    }
}

// A knife cutter with a C axis; tool 5 is a tangential knife.
class Knife : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        int names[9] = {1, 2, 3, 6, 0, 0, 0, 0, 0};  // X Y Z C
        GetAxisConfig().Build(names);
        GetMachineParams().ClampAxes();
        GetGeneralParams().MachineType = 3;
        ToolRecord knife;
        knife.number = 5;
        knife.place = 5;
        knife.type = 13;
        GetToolTable().AddTool(knife);
    }
    int RunKnife(const std::string& program)
    {
        stage.SetPosition(AxisVector());
        state = std::make_unique<MachineState>("Test");
        stage.SetMachineState(state.get());
        state->SetVar(920, 5);
        state->SetVar(921, 5);
        Load(program, 1, true);
        SetCurrentState(state.get());
        EXPECT_TRUE(IsTangentialTool());
        return parser->ExecuteProgram("%");
    }
    // Moves and pen commands.
    Lines KnifeTrace() const
    {
        Lines v;
        for (const std::string& s : Trace())
            if (s[1] == ' ' || s == "M14" || s == "M15")
                v.push_back(s);
        return v;
    }
};

TEST_F(Knife, APlungeWithoutTravelWaitsForTheNextMove)
{
    EXPECT_EQ(RunKnife("%\nG1 Z-2 F300\nG1 X10\n"), END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
    // The turn at the current point (keeping C), the pen, then the cut.
    EXPECT_EQ(KnifeTrace(), (Lines{"L 0.000 0.000 0.000 rapid", "M14", "L 10.000 0.000 0.000 F5.000"}));
    EXPECT_TRUE(stage.Of(StageCall::AddLine)[0].keepC);
}

TEST_F(Knife, TurnsStopLiftOrPass)
{
    // 30 degrees: stop and turn with the pen down; 90: lift, turn, lower;
    // 5: no turn at all.
    EXPECT_EQ(RunKnife("%\nG1 Z-2 F600\nG1 X10\nG1 X20 Y5.774\nG1 X20 Y25.774\nG1 X21.743 Y45.698\n"),
              END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(KnifeTrace(), (Lines{
                           "L 0.000 0.000 0.000 rapid", "M14", "L 10.000 0.000 0.000 F10.000",
                           "L 10.000 0.000 0.000 C30.002 rapid", "L 20.000 5.774 0.000 C30.002 F10.000",
                           "M15", "L 20.000 5.774 0.000 C90.000 rapid", "M14",
                           "L 20.000 25.774 0.000 C90.000 F10.000", "L 21.743 45.698 0.000 C85.000 F10.000",
                       }));
}

TEST_F(Knife, AKnifeArcOutsideTheXyPlaneIsRefused)
{
    EXPECT_EQ(RunKnife("%\nG18\nG2 X10 I5 F600\n"), END_ERROR);
    EXPECT_EQ(ErrorCode(), ERR_TANGENTIAL_NOT_XY);
    // In XY the knife turns to the start tangent first.
    EXPECT_EQ(RunKnife("%\nG0 X0 Y0\nG1 Z-1 F600\nG2 X10 Y0 I5 J0\n"), END_OF_TEXT)
        << parser->GetErrorText().utf8_str().data();
    const Lines t = KnifeTrace();
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(t[t.size() - 3], "L 0.000 0.000 0.000 C90.000 rapid");
    EXPECT_EQ(t[t.size() - 2], "M14");
    EXPECT_EQ(t.back().substr(0, 28), "A 10.000 0.000 0.000 C90.000");
}

// The knife cutter as shipped: its machine values, its tool table and its
// macros; the knife (T1) is the current tool.
class ShippedKnife : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        namespace fs = std::filesystem;
        const fs::path res = fs::path(QV_SOURCE_DIR) / "resources";
        ASSERT_TRUE(LoadShippedValues("Knife/Tangential knife 1000x600.ini"));
        Paths::SetMacroDir(wxString::FromUTF8((home / "macros").string()));
        for (const fs::directory_entry& e : fs::directory_iterator(res / "macros/Knife"))
            fs::copy_file(e.path(), home / "macros" / e.path().filename(), fs::copy_options::overwrite_existing);
    }
    int RunKnife(const std::string& program, int level)
    {
        stage.SetPosition(AxisVector());
        state = std::make_unique<MachineState>("Test");
        stage.SetMachineState(state.get());
        state->SetVar(920, 1);
        state->SetVar(921, 0);
        Load(program, level, true);
        SetCurrentState(state.get());
        EXPECT_TRUE(IsTangentialTool());
        return parser->ExecuteProgram("%");
    }
};

// A rapid with the knife down lifts it with the pen macro and then goes to
// its own target, in the preview as on the machine, at the height where the
// pen macro left the knife (also when the knife's Z follows the program and
// the rapid names no Z).  The next cut turns the knife there, above the
// material, lowers it with the pen macro to the program's depth (a new one
// when the program plunges first) and cuts at that depth.
TEST_F(ShippedKnife, ARapidWithTheKnifeDownGoesToItsTarget)
{
    const struct {
        const char* next;  // the blocks after the rapid
        Lines after;       // what follows the rapid to X50 Y50
    } cases[] = {
        {"G1 X60 Y50\n",
         {"L 50.000 50.000 0.000 rapid", "M14", "L 50.000 50.000 -2.000 F10.000", "L 60.000 50.000 -2.000 F10.000"}},
        {"G1 X50 Y60\n",
         {"L 50.000 50.000 0.000 C90.000 rapid", "M14", "L 50.000 50.000 -2.000 C90.000 F10.000",
          "L 50.000 60.000 -2.000 C90.000 F10.000"}},
        {"G1 Z-3\nG1 X60 Y50\n",
         {"L 50.000 50.000 0.000 rapid", "M14", "L 50.000 50.000 -3.000 F10.000", "L 60.000 50.000 -3.000 F10.000"}},
    };
    for (const auto& c : cases) {
        for (bool followZ : {false, true}) {
            GetGeneralParams().TangentialMode = followZ;
            for (int level : {0, 1}) {
                SCOPED_TRACE(testing::Message() << c.next << "TangentialMode " << followZ << " level " << level);
                EXPECT_EQ(RunKnife("%\nG1 Z-2 F600\nG1 X10\nG0 X50 Y50\n" + std::string(c.next) + "M30\n", level),
                          END_M30)
                    << parser->GetErrorText().utf8_str().data();
                Lines moves;
                for (const std::string& s : Trace())
                    if (s[1] == ' ' || s == "M14" || s == "M15")
                        moves.push_back(s);
                if (!followZ) {
                    EXPECT_EQ(Lines(moves.begin(), moves.begin() + std::min<size_t>(moves.size(), 4)),
                              (Lines{"L 0.000 0.000 0.000 rapid", "M14", "L 0.000 0.000 -2.000 F10.000",
                                     "L 10.000 0.000 -2.000 F10.000"}));
                }
                // The first cut at the depth, the pen up, the rapid to X50
                // Y50 at that height, the turn there, the pen down, the cut.
                const auto up = std::find(moves.begin(), moves.end(), "M15");
                ASSERT_NE(up, moves.begin());
                EXPECT_EQ(up[-1], "L 10.000 0.000 -2.000 F10.000");
                Lines expected{"M15", "L 10.000 0.000 0.000 rapid", "L 50.000 50.000 0.000 rapid"};
                expected.insert(expected.end(), c.after.begin(), c.after.end());
                // With Z following the program a plunge of its own comes
                // after the pen went down to where it was lifted.
                if (followZ && std::string(c.next).find("Z-3") != std::string::npos)
                    expected = {"M15", "L 10.000 0.000 0.000 rapid", "L 50.000 50.000 0.000 rapid", "M14",
                                "L 50.000 50.000 -2.000 F10.000", "L 50.000 50.000 -3.000 F10.000",
                                "L 60.000 50.000 -3.000 F10.000"};
                EXPECT_EQ(Lines(up, moves.end()), expected);
            }
        }
    }
}

// Drum engraving: A turns about X, the Y axis is wrapped onto it; a drum of
// 360 / pi mm has 1 mm of surface per degree.
class Drum : public ExecTest {
protected:
    void SetUp() override
    {
        ExecTest::SetUp();
        GetMachineParams().DrumEngraving = true;
        GetMachineParams().DrumAxis = 0;
        GetGeneralParams().DefaultRotDia = 360 / M_PI;
        GetGeneralParams().MaxStopAngle = 2;
    }
};

TEST_F(Drum, AQuarterCircleIsSentAsLinesOfTenMilliseconds)
{
    EXPECT_EQ(Run("%\nG2 X10 Y10 I10 J0 F600\n"), END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
    const auto lines = stage.Of(StageCall::AddLine);
    EXPECT_EQ(stage.Of(StageCall::AddArc).size(), 0u);
    // 90 * 0.01 * 10 / 15.708 = 0.573 degrees per line.
    EXPECT_EQ(lines.size(), static_cast<size_t>(std::ceil(90 / (90 * 0.01 * 10 / (10 * M_PI / 2)))));
    const StageCall& last = lines.back();
    EXPECT_NEAR(last.target[0], 10, 1e-9);
    EXPECT_NEAR(last.target[1], 0, 1e-9);
    EXPECT_NEAR(last.target[3], 10, 1e-9);  // A in degrees = mm of surface
    EXPECT_DOUBLE_EQ(last.feed, 10);
    // The points lie on the circle around (10, 0) in X and the unrolled A.
    for (const StageCall& c : lines) {
        const double r = std::hypot(c.target[0] - 10, c.target[3]);
        EXPECT_NEAR(r, 10, 1e-6);
    }
}

// Drum engraving switched on without a drum axis (DrumAxis -1, the setting's
// "none"): lines and arcs both stay plain XY moves, no axis is unrolled.
TEST_F(Drum, WithoutADrumAxisAnArcIsAPlainArc)
{
    GetMachineParams().DrumAxis = -1;
    EXPECT_EQ(Run("%\nG2 X10 Y10 I10 J0 F600\n"), END_OF_TEXT) << parser->GetErrorText().utf8_str().data();
    const auto arcs = stage.Of(StageCall::AddArc);
    ASSERT_EQ(arcs.size(), 1u);
    EXPECT_NEAR(arcs[0].target[0], 10, 1e-9);
    EXPECT_NEAR(arcs[0].target[1], 10, 1e-9);
    EXPECT_NEAR(arcs[0].target[3], 0, 1e-9);
    EXPECT_NEAR(arcs[0].target[4], 0, 1e-9);
}

} // namespace
// The pen-down macro gets this program's depth and plunge feed, in
// millimetres whatever the program's units: not what a run before left in
// the machine's letter variables (Q-7, P100 here), nor a P word of a later
// block.
TEST_F(ShippedKnife, ThePenMacroTakesThisProgramsDepthAndFeed)
{
    const struct {
        const char* program;
        Lines moves;  // from the pen-down on
    } cases[] = {
        // No depth given in this run: the knife stays at its height.
        {"G21 G90\nF600\nG0 X10\nM14\nG1 X20\n",
         {"M14", "L 10.000 0.000 0.000 F10.000", "L 20.000 0.000 0.000 F10.000"}},
        {"G20 G90\nG1 Z-0.1 F20\nG1 X1\n",
         {"M14", "L 0.000 0.000 -2.540 F8.467", "L 25.400 0.000 -2.540 F8.467"}},
        {"G20 G90\nG0 X1\nM14 Q-0.1 F10\nG1 X2\n",
         {"M14", "L 25.400 0.000 -2.540 F4.233", "L 50.800 0.000 -2.540 F4.233"}},
        {"G21 G90\nG1 Z-2 F300\nG4 P0.5\nG1 X10 F1200\n",
         {"M14", "L 0.000 0.000 -2.000 F5.000", "L 10.000 0.000 -2.000 F20.000"}},
        {"G21 G91\nG0 Z-1\nG1 Z-2 F300\nG1 X10\n",
         {"M14", "L 0.000 0.000 -3.000 F5.000", "L 10.000 0.000 -3.000 F5.000"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        stage.SetPosition(AxisVector());
        state = std::make_unique<MachineState>("Test");
        stage.SetMachineState(state.get());
        state->SetVar(920, 1);
        state->SetVar(921, 0);
        state->SetAxisVar('Q', -7);
        state->SetAxisVar('P', 100);
        Load(std::string("%\n") + c.program + "M30\n", 1, true);
        SetCurrentState(state.get());
        ASSERT_EQ(parser->ExecuteProgram("%"), END_M30) << parser->GetErrorText().utf8_str().data();
        Lines moves;
        bool down = false;
        for (const std::string& s : Trace()) {
            down = down || s == "M14";
            if (down && (s[1] == ' ' || s == "M14"))
                moves.push_back(s);
        }
        EXPECT_EQ(moves, c.moves);
    }
}
