// Tool selection with its variables and replacements, L52 and L53, the
// tool life, and the interpreter object (construction, children, reset).
#include "tests/interp/interp_fixture.h"

#include "config/paths.h"
#include "interp/radiuscomp.h"

#include <wx/filename.h>

namespace {

using ToolSelect = InterpTest;

// The paired fields hold different values (dia1 6 and dia2 7, len1 40 and len2 41), so a check
// that reads 40 shows which of the two was published. Place 2 differs from the -1 that most tests
// pass, which makes the lookup by number alone visible.
ToolRecord Tool(int number, int type = 1)
{
    ToolRecord t;
    t.number = number;
    t.place = 2;
    t.type = type;
    t.dia1 = 6;
    t.dia2 = 7;
    t.len1 = 40;
    t.len2 = 41;
    t.defaultS = 18000;
    t.defaultF = 1200;
    t.pressure = 3;
    t.maxRpm = 20000;
    t.maxLife = 90;
    t.useTime = 12;
    t.offset = Point3(1, 2, 3);
    return t;
}

bool Has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }

// The block runs before the selection because its D word has to be known when TrySetTool publishes
// the tool. With D8 in the block, #923 becomes 8 although the table says 6.
TEST_F(ToolSelect, SelectionPublishesTheToolVariables)
{
    GetToolTable().AddTool(Tool(3));
    Load("M6 T3 D8\n", 1);
    ASSERT_EQ(Block(), 0);
    // Drops the calls made by the block itself, so c.front() below is the first call of the
    // selection.
    stage.Clear();
    // A refused selection must have no side effect: the return value is false and no call reaches
    // the stage.
    EXPECT_FALSE(parser->TrySetTool(9, -1, false, true));  // not in the table
    EXPECT_TRUE(stage.calls.empty());
    ASSERT_TRUE(parser->TrySetTool(3, -1, true, true));
    std::vector<std::string> c = stage.Commands();
    EXPECT_EQ(c.front(), "T:-1=3");
    EXPECT_TRUE(Has(c, "P:-1=2"));
    EXPECT_FALSE(Has(c, "D:-1=6"));  // the block's D replaces diameter 1
    EXPECT_TRUE(Has(c, "L:-1=40"));
    EXPECT_DOUBLE_EQ(Var(920), 3);
    EXPECT_DOUBLE_EQ(Var(921), 2);
    EXPECT_DOUBLE_EQ(Var(923), 8);
    EXPECT_DOUBLE_EQ(Var(925), 40);
    EXPECT_DOUBLE_EQ(Var(927), 20000);
    EXPECT_DOUBLE_EQ(Var(929), 12);
    EXPECT_DOUBLE_EQ(Var(942), 18000);
    EXPECT_DOUBLE_EQ(Var(947), 3);
    EXPECT_EQ(parser->GetMachineState()->GetToolNumber(), 3);
    EXPECT_DOUBLE_EQ(parser->GetMachineState()->GetToolLength(), 40);
    EXPECT_EQ(stage.Of(StageCall::WaitStop).size(), 1u);
    ASSERT_EQ(stage.Of(StageCall::SetMaxRpm).size(), 1u);
    EXPECT_DOUBLE_EQ(stage.Of(StageCall::SetMaxRpm)[0].feed, 20000);
    // The table keeps its own diameter.
    ToolRecord back;
    // Tool 3 was stored with place 2, yet the lookup with place -1 finds it, so -1 works as "no
    // place given". Reading 6 back shows that the D word changed the published value and not the
    // record.
    ASSERT_TRUE(GetToolTable().GetTool(back, 3, -1));
    EXPECT_DOUBLE_EQ(back.dia1, 6);
    EXPECT_TRUE(GetToolTable().IsUsed(3));
    // Tool 0 is always there.
    EXPECT_TRUE(parser->TrySetTool(0, 0, false, false));
    EXPECT_DOUBLE_EQ(Var(920), 0);
}

// AddTool runs twice with number 3. The second pass stores type 13 for machine type 3, and that
// combination is the one that must turn the tangential flag on.
TEST_F(ToolSelect, KnifeAndPlasmaGetNoPlace)
{
    for (int type : {5, 3}) {
        GetGeneralParams().MachineType = type;
        GetToolTable().AddTool(Tool(3, type == 3 ? 13 : 1));
        Load("M6 T3\n", 1);
        ASSERT_EQ(Block(), 0);
        stage.Clear();
        ASSERT_TRUE(parser->TrySetTool(3, -1, false, true));
        for (const std::string& c : stage.Commands())
            EXPECT_NE(c[0], 'P') << type;
        EXPECT_EQ(IsTangentialTool(), type == 3);
    }
    // The flag is reached through free functions and does not belong to the parser, so it is
    // cleared here before another test can see it.
    SetTangentialTool(false);
}

// Tool 3 carries the override, so its 1200 is sent at selection and the F500 block changes
// nothing. Selecting tool 4, which has no override, ends the replacement, and the next block's
// F700 counts again.
TEST_F(ToolSelect, FeedOverrideOfTheTool)
{
    GetToolTable().AddTool(Tool(3));
    GetToolTable().AddTool(Tool(4));
    GetToolTable().SetOverrideF(3, true);
    Load("F500\nF700\n", 1);
    ASSERT_TRUE(parser->TrySetTool(3, -1, false, false));
    EXPECT_TRUE(Has(stage.Commands(), "F:-1=1200"));
    EXPECT_TRUE(parser->IsReplaceF());
    stage.Clear();
    ASSERT_EQ(Block(), 0);
    EXPECT_TRUE(stage.Commands().empty());  // ignored
    EXPECT_DOUBLE_EQ(Letter('F'), 1200);
    ASSERT_TRUE(parser->TrySetTool(4, -1, false, false));
    EXPECT_FALSE(parser->IsReplaceF());
    ASSERT_EQ(Block(), 0);
    EXPECT_DOUBLE_EQ(Letter('F'), 700);
}

// The replacement applies to a speed other than zero: S15000 becomes 9000, while S0 stays 0, so a
// program can still command zero speed.
TEST_F(ToolSelect, SpeedReplacement)
{
    GetGeneralParams().DoReplaceS = true;
    GetGeneralParams().ReplaceSby = 9000;
    GetToolTable().AddTool(Tool(3));
    Load("S15000\nS0\n", 1);
    ASSERT_TRUE(parser->TrySetTool(3, -1, false, false));
    EXPECT_TRUE(parser->IsReplaceS());
    ASSERT_EQ(Block(), 0);
    EXPECT_DOUBLE_EQ(Letter('S'), 9000);
    ASSERT_EQ(Block(), 0);
    EXPECT_DOUBLE_EQ(Letter('S'), 0);
}

// Both halves use the same table entry and differ in the second argument of Load. TrySetTool
// returns true in both cases; the skip is reported separately through IsSkipTool.
TEST_F(ToolSelect, ExcludedToolIsSkippedOnAMachineOnly)
{
    GetToolTable().AddTool(Tool(3));
    GetToolTable().SetSelected(3, true);
    Load("\n", 1);
    ASSERT_TRUE(parser->TrySetTool(3, -1, false, false));
    EXPECT_TRUE(parser->IsSkipTool());
    Load("\n", 0);
    ASSERT_TRUE(parser->TrySetTool(3, -1, false, false));
    EXPECT_FALSE(parser->IsSkipTool());
}

// The reverse path of a selection: the variables become a table record with number 7 and place 1,
// the stage hears of the new values in a fixed order, and the table is written to disk.
TEST_F(ToolSelect, StoreToolFromVariables)
{
    Load("#920=7 #921=1 #923=4 #925=33 #943=800\n", 1);
    ASSERT_EQ(Block(), 0);
    stage.Clear();
    parser->StoreToolFromVars();
    ToolRecord t;
    ASSERT_TRUE(GetToolTable().GetTool(t, 7, 1));
    EXPECT_DOUBLE_EQ(t.dia1, 4);
    EXPECT_DOUBLE_EQ(t.len1, 33);
    EXPECT_DOUBLE_EQ(t.defaultF, 800);
    EXPECT_EQ(stage.Commands(), (std::vector<std::string>{"P:-1=1", "D:-1=4", "L:-1=33", "M:6=0"}));
    // Looks just for the digits of the length, so the check does not depend on the layout of the
    // table file.
    std::string disk = qvtest::ReadFile(std::string((Paths::GetParameterDir() + "/ToolTable.txt").fn_str()));
    EXPECT_NE(disk.find("33"), std::string::npos);
}

TEST_F(ToolSelect, OffsetFromVariables)
{
    Load("#909=0 #900=10 #901=20\n", 1);
    ASSERT_EQ(Block(), 0);
    // Set directly because the block has already run with #909=0. Number 1 fills WorkOffset[0], so
    // offset n is stored at index n - 1, and it is announced as G54.
    parser->GetMachineState()->SetVar(909, 1);
    parser->SetOffsetFromVars();
    EXPECT_EQ(parser->GetMachineState()->GetCurrTransNum(), 1);
    EXPECT_DOUBLE_EQ(GetMachineParams().WorkOffset[0][0], 10);
    EXPECT_DOUBLE_EQ(GetMachineParams().WorkOffset[0][1], 20);
    EXPECT_TRUE(Has(stage.Commands(), "G:54=54"));
    // Offset numbers outside 0..6 are refused.
    for (double bad : {7.0, -1.0, 1e12}) {
        parser->GetMachineState()->SetVar(909, bad);
        // Starts at 0 in each pass, so a value that is wrongly accepted fails the check instead of
        // passing on the previous code.
        int code = 0;
        try {
            parser->SetOffsetFromVars();
        } catch (const Error_t& e) {
            code = e.GetCode();
        }
        EXPECT_EQ(code, ERR_INDEX_RANGE) << bad;
    }
    // G53 takes no offset but is selected.
    parser->GetMachineState()->SetVar(909, 0);
    parser->SetOffsetFromVars();
    EXPECT_EQ(parser->GetMachineState()->GetCurrTransNum(), 0);
}

// The record starts with a use time of 12 and ends with 30, not 42: the running time replaces the
// stored one and is not added to it.
TEST_F(ToolSelect, ToolLifeIsWrittenBack)
{
    GetToolTable().AddTool(Tool(3));
    Load("\n", 2);
    ASSERT_TRUE(parser->TrySetTool(3, -1, true, false));
    SetSpindleTimer(30);  // #929 reads the running spindle time
    parser->UpdateToolLife();
    // The timer is shared state outside the parser and must not keep its 30 after this test.
    SetSpindleTimer(0);
    ToolRecord t;
    ASSERT_TRUE(GetToolTable().GetTool(t, 3, -1));
    EXPECT_DOUBLE_EQ(t.useTime, 30);
}

using InterpreterObject = InterpTest;

// Each parser is built on a bare pointer to the one before it, so chain keeps them all alive while
// the depth grows to kMaxNestLevel.
TEST_F(InterpreterObject, NestingOfChildren)
{
    Load("G1 X1\n");
    ASSERT_EQ(Block(), 0);
    std::vector<std::unique_ptr<GCodeParser>> chain;
    GCodeParser* parent = parser.get();
    for (int level = 1; level <= GCodeParser::kMaxNestLevel; ++level) {
        chain.push_back(std::make_unique<GCodeParser>(parent));
        parent = chain.back().get();
        EXPECT_EQ(parent->GetNestLevel(), level);
    }
    int code = 0;
    try {
        // One level too many. The constructor throws, so no object exists that could hold the
        // error, and the code has to be read from the deepest parser that was built.
        GCodeParser eleventh(parent);
    } catch (const Error_t& e) {
        code = e.GetCode();
    }
    EXPECT_EQ(code, ERR_NESTING);
    EXPECT_EQ(parent->GetErrorCode(), ERR_NESTING);  // recorded where the call was
}

// The child shares the text with its parent (use count 2) but starts with G at -1 although the
// parent has G1 active. After the merge the parent holds the child's target and position, and the
// child has no machine state left.
TEST_F(InterpreterObject, ChildStartsWithoutModalMotionAndMergesBack)
{
    Load("G1 X1\nX2\n");
    ASSERT_EQ(Block(), 0);
    EXPECT_DOUBLE_EQ(Letter('G'), 1);
    auto child = std::make_unique<GCodeParser>(parser.get());
    EXPECT_DOUBLE_EQ(child->GetMachineState()->GetAxisVar('G'), -1);
    EXPECT_EQ(child->GetTextControl(), parser->GetTextControl());
    EXPECT_EQ(parser->GetTextControl()->GetUseCount(), 2);
    child->GotoLine(2);
    ASSERT_NO_THROW(child->SetVariable());
    // The test moves the position to the block target itself, so the merge has a new position of 2
    // to carry over.
    child->GetMachineState()->SetPosition(child->GetBlockTarget());
    parser->MergeChildState(child.get());
    EXPECT_DOUBLE_EQ(parser->GetBlockTarget()[0], 2);
    EXPECT_DOUBLE_EQ(parser->GetMachineState()->GetPosition()[0], 2);
    EXPECT_EQ(child->GetMachineState(), nullptr);
    // The child gives up its share of the text, and the count drops to 1 while the parent can
    // still use it.
    child.reset();
    EXPECT_EQ(parser->GetTextControl()->GetUseCount(), 1);
}

// Reset returns units, distance mode and G code to their starting values (25.4 back to 1.0,
// incremental off, G -1). Variable #5 and the stage are kept, so neither has to be set again.
TEST_F(InterpreterObject, ResetKeepsVariablesAndTarget)
{
    Load("G20 G91\n#5=3\n");
    ASSERT_EQ(Block(), 0);
    ASSERT_EQ(Block(), 0);
    EXPECT_DOUBLE_EQ(parser->GetUnitFactor(), 25.4);
    parser->Reset();
    EXPECT_DOUBLE_EQ(parser->GetUnitFactor(), 1.0);
    EXPECT_FALSE(parser->IsIncremental());
    EXPECT_EQ(parser->GetGCode(), -1);
    EXPECT_DOUBLE_EQ(Var(5), 3);
    EXPECT_EQ(parser->GetTarget(), &stage);
}

TEST_F(InterpreterObject, LogFileOpensOnAMachineAndClosesWithTheMainInterpreter)
{
    // The folder is created first, so a missing directory cannot be the reason for a file that
    // does not appear.
    wxFileName::Mkdir(Paths::GetLogDir(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    // The preview does not open the file (it checks only that the name
    // stays in the log folder).
    Load("LOGFILE \"%appdata%/preview.txt\"\n", 0);
    ASSERT_EQ(Block(), 0);
    EXPECT_TRUE(parser->IsKeywordSet(KW_LOGFILE));
    parser->OpenLogFile();
    EXPECT_FALSE(GetProgramLogFile().IsOpen());
    EXPECT_FALSE(wxFileExists(Paths::GetLogDir() + "/preview.txt"));
    // On a machine it opens, a second one is refused, a child leaves it open.
    Load("LOGFILE \"%appdata%/run.txt\";1\n", 1);
    ASSERT_EQ(Block(), 0);
    EXPECT_EQ(parser->GetPrintToLog(), 1);
    parser->OpenLogFile();
    EXPECT_TRUE(GetProgramLogFile().IsOpen());
    int code = 0;
    try {
        parser->OpenLogFile();
    } catch (const Error_t& e) {
        code = e.GetCode();
    }
    EXPECT_EQ(code, ERR_LOGFILE_ALREADY_OPEN);
    { GCodeParser child(parser.get()); }
    EXPECT_TRUE(GetProgramLogFile().IsOpen());
    // Destroying the main parser closes the file, whereas the end of the child above left it open.
    parser.reset();
    EXPECT_FALSE(GetProgramLogFile().IsOpen());
    EXPECT_TRUE(wxFileExists(Paths::GetLogDir() + "/run.txt"));
}

TEST_F(InterpreterObject, RadiusCompOffCheck)
{
    Load("G41 D4\n");
    ASSERT_EQ(Block(), 0);
    // The state is the same in both passes, with compensation active from G41 D4; the flag alone
    // decides which error code is thrown.
    for (bool resume : {false, true}) {
        int code = 0;
        try {
            parser->CheckRadiusCompOff(resume);
        } catch (const Error_t& e) {
            code = e.GetCode();
        }
        EXPECT_EQ(code, resume ? ERR_RC_RESUME : ERR_RC_MUST_BE_OFF);
    }
    // The error handler's abort restores the stage behind it.
    parser->GetRadiusComp()->SetMode(parser.get(), 0, nullptr, 0, true);
    EXPECT_EQ(parser->GetTarget(), &stage);
    EXPECT_NO_THROW(parser->CheckRadiusCompOff(false));
}

// An MDI parser takes its text from the constructor, so there is no Load, and the test connects
// stage and machine state itself. GetFileName then returns the command text.
TEST_F(InterpreterObject, MdiParser)
{
    state = std::make_unique<MachineState>("Test");
    stage.SetMachineState(state.get());
    GCodeParser mdi(wxString("G1 X5"));
    mdi.SetTarget(&stage, state.get());
    EXPECT_TRUE(mdi.IsMdi());
    EXPECT_EQ(mdi.GetFileName(), "G1 X5");
    ASSERT_NO_THROW(mdi.SetVariable());
    EXPECT_DOUBLE_EQ(mdi.GetBlockTarget()[0], 5);
}

} // namespace
