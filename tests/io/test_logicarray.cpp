// The soft logic array: reading, writing and evaluating its cells.
#include <gtest/gtest.h>

#include <map>

#include "config/messages.h"
#include "config/parafile.h"
#include "config/paths.h"
#include "io/logicarray.h"
#include "motion/backend.h"
#include "tests/common/testutil.h"

namespace {

// A machine whose inputs the test sets and whose outputs it watches.
class FakeMachine : public BackEnd {
public:
    // The map's index operator adds a missing entry as false, so an input the test has not set
    // reads as off.
    bool GetInput(int s) override { return inputs[s]; }
    bool GetOutput(int s) override { return outputs[s]; }
    void InternalSetOutput(int s, bool on, bool immediate) override
    {
        EXPECT_TRUE(immediate);
        outputs[s] = on;
        // Counts writes, not changes: a count of 0 proves that a signal was not touched at all,
        // which its state alone could not show.
        ++sets[s];
    }
    std::map<int, bool> inputs, outputs;
    std::map<int, int> sets;
};

// LoadLines replaces the cells of the previous call, so one array can serve a whole table of cases
// and the result is at index 0.
std::vector<wxString> RoundTrip(LogicArray& logic, const std::vector<wxString>& lines)
{
    logic.LoadLines(lines);
    return logic.SaveLines();
}

} // namespace

TEST(LogicArray, LinesAreWrittenBackInTheirOwnForm)
{
    LogicArray logic;
    // Blanks around operands go, but a remark keeps its own. A DFF without a third operand is
    // written with the default "!0", a line with only a remark becomes a "0" cell, and a trailing
    // comma is dropped.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"AND, #O3, #I1, !#N2", "AND,#O3,#I1,!#N2"},
        {"OR,#N4 ,#I1,#I2,#O7 ;  spindle", "OR,#N4,#I1,#I2,#O7 ;  spindle"},
        {"AND, #O3", "AND,#O3"},
        {"DFF, #N1, #I4", "DFF,#N1,#I4,!0"},
        {"DFF, #N1, #I4, #I5", "DFF,#N1,#I4,#I5"},
        {"DEL, #N2, #I1, -3", "DEL,#N2,#I1,-3"},
        {"; only a remark", "0 ; only a remark"},
        {"OR,#O1,#I1,#I2,#I3,#I4,#I5,#I6,#I7,#I8", "OR,#O1,#I1,#I2,#I3,#I4,#I5,#I6,#I7,#I8"},
        {"AND,#O1,#I1,", "AND,#O1,#I1"},
        {"DFF,#N1,#I4,!0", "DFF,#N1,#I4,!0"},
        {"DFF,#N1,#I4,0", "DFF,#N1,#I4,0"},
        {"DEL,#O2,!#N1,0", "DEL,#O2,!#N1,0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RoundTrip(logic, {c.in})[0], c.out) << c.in;
}

// A line no cell holds as written is refused: the operator is told, it
// never switches anything, and it is written back as it was read.
TEST(LogicArray, ALineThatNoCellHoldsIsRefusedSaidAndWrittenBackAsRead)
{
    // Among the reasons are a ninth input, a lower-case operand, an input as the target, an empty
    // operand, an unknown gate, a net number too large, a surplus DFF operand and a delay that is
    // missing or not a plain number.
    const char* refused[] = {
        "AND,#O20,#I1,#I2,#I3,#I4,#I5,#I6,#I7,#I8,#I9",
        "OR, #O20, #I1, !#i9 ; typo",
        "AND,#O20,#I1,#Ix",
        "AND,#I20,#I1",
        "AND,#O20,#I1,,#I2",
        "AND",
        "XOR,#O20,#I1",
        "OR,#N2000000000,#I1",
        "DFF,#O20,#I1,#I2,#I3",
        "DFF,#O20,#I1,#i2",
        "DEL,#O20,#I1,3x",
        "DEL,#O20,#I1",
        "DEL,#O20,#I1,3,#I2",
    };
    for (const char* line : refused) {
        SCOPED_TRACE(line);
        MessageRing list;
        SetGlobalMessageList(&list);
        LogicArray logic;
        // Good lines stand on both sides, to show that a refused one neither ends the reading nor
        // disturbs its neighbours.
        const std::vector<wxString> lines = {"AND,#O3,#I1", line, "OR,#O4,#I2"};
        logic.LoadLines(lines);
        // The list lives only for this round of the loop, so the global pointer is reset before it
        // goes out of scope.
        SetGlobalMessageList(nullptr);
        ASSERT_EQ(list.GetCount(), 1);
        EXPECT_NE(list.GetLine(0).Find(wxString("\"") + line + "\""), wxNOT_FOUND) << list.GetLine(0);
        EXPECT_EQ(logic.GetCellCount(), 3);
        EXPECT_EQ(logic.SaveLines(), lines);
        FakeMachine m;
        // Inputs 1 to 8 are on and 9 is off. A reader that just dropped the ninth input would
        // switch #O20 on here.
        for (int i = 1; i <= 9; ++i)
            m.inputs[i] = i != 9;
        logic.Execute(&m);
        EXPECT_EQ(m.sets[20], 0);
        EXPECT_TRUE(m.outputs[3]);
        EXPECT_TRUE(m.outputs[4]);
    }
}

TEST(LogicArray, AnInterlockBeyondTheEighthInputKeepsTheOutputOffAndStaysInTheFile)
{
    qvtest::TempDir dir;
    const std::filesystem::path path = std::filesystem::path(Paths::GetParameterDir().ToStdString()) / "LogicArray.txt";
    // The second line is refused for its lower-case "#i9". Input 9 is off, so reading it as #I9
    // would make net 7 true, which the check on net 7 rules out.
    const std::string text = "AND,#O20,#I1,#I2,#I3,#I4,#I5,#I6,#I7,#I8,#I9 ;door\r\nOR,#N7,!#i9\r\nAND,#O3,#I1\r\n";
    qvtest::WriteFile(path, text);
    LogicArray logic;
    ParaFile f(ParaFile::FindReplace);
    ASSERT_TRUE(f.OpenFile("LogicArray.txt"));
    logic.Load(f);
    // #I9, the door, is open: #O20 stays off.
    FakeMachine m;
    for (int i = 1; i <= 8; ++i)
        m.inputs[i] = true;
    logic.Execute(&m);
    EXPECT_FALSE(m.outputs[20]);
    EXPECT_EQ(m.sets[20], 0);
    EXPECT_FALSE(logic.GetNet(7));
    EXPECT_TRUE(m.outputs[3]);
    logic.Save(f);
    ASSERT_TRUE(f.Write());
    // Compared byte for byte, so the refused lines must keep their blanks, remark and line ends.
    EXPECT_EQ(qvtest::ReadFile(path), text);
}

TEST(LogicArray, ReadingStopsAtTheFirstEmptyLine)
{
    qvtest::TempDir dir;
    const std::filesystem::path path = std::filesystem::path(Paths::GetParameterDir().ToStdString()) / "LogicArray.txt";
    qvtest::WriteFile(path, "AND,#O3,#I1\r\nOR,#N7,#I2\r\n\r\nAND,#O4,#I1\r\n");
    LogicArray logic;
    ParaFile f(ParaFile::FindReplace);
    ASSERT_TRUE(f.OpenFile("LogicArray.txt"));
    logic.Load(f);
    EXPECT_EQ(logic.GetCellCount(), 2);
    EXPECT_FALSE(logic.IsEmpty());
    EXPECT_FALSE(logic.GetNet(7)); // valid, still false
    // The net count is the highest net in use plus one, here 7 + 1.
    EXPECT_EQ(logic.GetNetCount(), 8);
    // The walk starts from -1, skips net 0 and ends with -1 after net 7. Nets below the highest
    // count even if no cell uses them: 6 leads to 7.
    EXPECT_EQ(logic.NextNet(-1), 1);
    EXPECT_EQ(logic.NextNet(6), 7);
    EXPECT_EQ(logic.NextNet(7), -1);
    // A number outside the table reads as false, so callers need no range check of their own.
    EXPECT_FALSE(logic.GetNet(-1));
    EXPECT_FALSE(logic.GetNet(8));

    // The #O4 line behind the empty line was not read, so saving drops it from the file.
    logic.Save(f); // a find-and-replace file is emptied first
    ASSERT_TRUE(f.Write());
    EXPECT_EQ(qvtest::ReadFile(path), "AND,#O3,#I1\r\nOR,#N7,#I2\r\n");
}

TEST(LogicArray, ExportAppendsItsLines)
{
    qvtest::TempDir dir;
    LogicArray logic;
    logic.LoadLines({"AND,#O3,#I1"});
    // In append mode Save must not empty the file first, or the section line written before it
    // would be lost.
    ParaFile f(ParaFile::Append);
    ASSERT_TRUE(f.Create((dir / "export.ini").string()));
    f.WriteSection("Logic");
    logic.Save(f);
    ASSERT_TRUE(f.Write());
    EXPECT_EQ(qvtest::ReadFile(dir / "export.ini"), "[Logic]\r\nAND,#O3,#I1\r\n");
}

TEST(LogicArray, HugeNetNumbersAreRefused)
{
    LogicArray logic;
    logic.LoadLines({"OR,#N2000000000,#I1", "OR,#N5,#N-4"});
    EXPECT_EQ(logic.SaveLines()[0], "OR,#N2000000000,#I1");
    // Only #N5 sets the size, 5 + 1; taking the refused number would ask for a table of two
    // billion nets.
    EXPECT_EQ(logic.GetNetCount(), 6);
}

TEST(LogicArray, GatesAndLatch)
{
    FakeMachine m;
    LogicArray logic;
    // Cells run in the order of the lines. Net 2 is set by the last cell, so the AND in the first
    // one sees a change only one pass later.
    logic.LoadLines({"AND, #O3, #I1, !#N2", "DFF, #N1, #I4", "DFF, #N3, #I4, #I5", "OR, #O6", "AND,#N2,#I9"});
    m.inputs[1] = true;
    logic.Execute(&m);
    EXPECT_TRUE(m.outputs[3]);
    EXPECT_FALSE(m.outputs[6]); // an OR without inputs is always false
    m.inputs[9] = true;         // sets net 2, seen by the AND in the next pass
    logic.Execute(&m);
    EXPECT_TRUE(m.outputs[3]);
    EXPECT_TRUE(logic.GetNet(2));
    // The third pass is the first to find net 2 true at its start: #I1 AND NOT #N2 turns false.
    logic.Execute(&m);
    EXPECT_FALSE(m.outputs[3]);
    EXPECT_EQ(m.sets[3], 3); // written on every pass

    m.inputs[4] = true;
    m.inputs[5] = true;
    logic.Execute(&m);
    EXPECT_TRUE(logic.GetNet(1));
    EXPECT_TRUE(logic.GetNet(3));
    // The third operand of a DFF is its gate: the net follows the input while the gate is true and
    // holds while it is false. Net 1 has the default "!0", so it follows #I4 down, and net 3 stays
    // on.
    m.inputs[5] = false; // holds net 3
    m.inputs[4] = false;
    logic.Execute(&m);
    EXPECT_FALSE(logic.GetNet(1));
    EXPECT_TRUE(logic.GetNet(3));
    logic.Execute(nullptr); // no machine: nothing happens
}

TEST(LogicArray, DelayCells)
{
    FakeMachine m;
    LogicArray logic;
    // A positive delay works on both edges, a negative one only on the falling edge. With 3, net 2
    // follows the input on the fourth pass after either change; with -3, net 4 goes on at once but
    // off on the fourth pass.
    logic.LoadLines({"DEL, #N2, #I1, 3", "DEL, #N4, #I1, -3"});
    m.inputs[1] = true;
    std::vector<int> on2, on4;
    for (int pass = 1; pass <= 5; ++pass) {
        logic.Execute(&m);
        on2.push_back(logic.GetNet(2));
        on4.push_back(logic.GetNet(4));
    }
    EXPECT_EQ(on2, (std::vector<int>{0, 0, 0, 1, 1}));
    EXPECT_EQ(on4, (std::vector<int>{1, 1, 1, 1, 1}));
    m.inputs[1] = false;
    on2.clear();
    on4.clear();
    for (int pass = 1; pass <= 5; ++pass) {
        logic.Execute(&m);
        on2.push_back(logic.GetNet(2));
        on4.push_back(logic.GetNet(4));
    }
    EXPECT_EQ(on2, (std::vector<int>{1, 1, 1, 0, 0}));
    EXPECT_EQ(on4, (std::vector<int>{1, 1, 1, 0, 0}));
}
