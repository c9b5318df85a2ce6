// Tool records and the tool table: order, matching, walking, flags and the
// file format of "ToolTable.txt".
#include "machine/tooltable.h"
#include "machinetest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using mtest::Entry;
using mtest::FileWith;
using mtest::LineOf;

namespace {

// Fields other than these three keep the defaults of ToolRecord.
ToolRecord Tool(int number, int place, const char* name = "")
{
    ToolRecord r;
    r.number = number;
    r.place = place;
    r.name = wxString::FromUTF8(name);
    return r;
}

// Lists number and place of the records in walking order. The record is both the position and the
// result of GetNext. The cap of 100 turns a walk that does not advance into a wrong list instead
// of an endless loop, so tables used with it must stay smaller.
std::vector<std::pair<int, int>> Walk(const ToolTable& t)
{
    std::vector<std::pair<int, int>> seen;
    ToolRecord r;
    for (bool ok = t.GetFirst(r); ok && seen.size() < 100; ok = t.GetNext(r))
        seen.emplace_back(r.number, r.place);
    return seen;
}

using Order = std::vector<std::pair<int, int>>;

} // namespace

class ToolTableTest : public ::testing::Test {
protected:
    ToolTable table;
    qvtest::TempDir dir;
};

TEST_F(ToolTableTest, EmptyTable)
{
    ToolRecord r = Tool(4, 4);
    EXPECT_FALSE(table.GetFirst(r));
    // A failed GetFirst resets the number, so the preset 4 does not survive.
    EXPECT_EQ(r.number, 0);
    EXPECT_EQ(table.GetFreeNumber(), 1);
    EXPECT_EQ(table.FindTool(5, -1), -1);
    // A tool that is not in the table counts as selected, but tool 0 does not. The other flags of
    // an unknown tool read as false.
    EXPECT_TRUE(table.IsSelected(5));
    EXPECT_FALSE(table.IsSelected(0));
    EXPECT_FALSE(table.GetOverrideF(5));
    EXPECT_FALSE(table.IsUsed(5));
}

TEST_F(ToolTableTest, InsertReplaceAndOrder)
{
    // Place -1 is a wildcard. Adding {3, -1} replaces the existing {3, 2}, while adding {3, 2} to
    // an existing wildcard keeps both. Records are sorted by number, then by place, and adding the
    // same pair twice leaves one record.
    struct Case {
        std::vector<std::pair<int, int>> added;
        Order expected;
    } cases[] = {
        {{{3, 2}, {3, -1}}, {{3, -1}}},
        {{{3, -1}, {3, 2}}, {{3, -1}, {3, 2}}},
        {{{7, 1}, {2, 0}, {7, 0}}, {{2, 0}, {7, 0}, {7, 1}}},
        {{{5, 1}, {5, 1}}, {{5, 1}}},
    };
    for (const Case& c : cases) {
        ToolTable t;
        for (auto [n, p] : c.added)
            t.AddTool(Tool(n, p));
        EXPECT_EQ(Walk(t), c.expected);
    }
}

TEST_F(ToolTableTest, GetToolAndFind)
{
    ToolRecord t3 = Tool(3, 2, "drill");
    t3.dia1 = 6;
    table.AddTool(t3);
    ToolRecord out;
    // The wildcard in the request finds the tool although it is stored at place 2.
    EXPECT_TRUE(table.GetTool(out, 3, -1));
    EXPECT_EQ(out.name, "drill");
    // Tool 0 is a valid request without any record: it succeeds and clears what the previous call
    // had left in `out`.
    EXPECT_TRUE(table.GetTool(out, 0, 7));
    EXPECT_EQ(out.number, 0);
    EXPECT_EQ(out.dia1, 0);

    ToolRecord keep = Tool(1, 1, "keep");
    keep.dia1 = 9;
    // On a miss the record takes the requested number and place but keeps its other fields. A
    // caller that ignores the result would see the old name and diameter under the new number.
    EXPECT_FALSE(table.GetTool(keep, 9, 1));
    EXPECT_EQ(keep.number, 9);
    EXPECT_EQ(keep.place, 1);
    EXPECT_EQ(keep.name, "keep");
    EXPECT_EQ(keep.dia1, 9);

    // The result is an index into the table, so 0 is a hit and -1 a miss. Place 5 does not match a
    // record stored at place 2.
    EXPECT_EQ(table.FindTool(3, -1), 0);
    EXPECT_EQ(table.FindTool(3, 5), -1);
    // As in a search, -1 here matches the record at place 2.
    table.RemoveTool(3, -1);
    EXPECT_EQ(table.Count(), 0);
}

TEST_F(ToolTableTest, WalkVisitsEveryRecordOnce)
{
    // A wildcard place beside records of the same number.
    for (auto [n, p] : Order{{3, -1}, {3, 2}, {3, 4}, {4, -1}, {1, 0}})
        table.AddTool(Tool(n, p));
    EXPECT_EQ(Walk(table), (Order{{1, 0}, {3, -1}, {3, 2}, {3, 4}, {4, -1}}));
    EXPECT_EQ(table.GetFreeNumber(), 2);
}

TEST_F(ToolTableTest, FreeNumber)
{
    for (int n : {1, 2, 4})
        table.AddTool(Tool(n, 0));
    // The lowest gap is returned, not the number after the highest. Once 3 is filled, with two
    // places, the search must step over both records to arrive at 5.
    EXPECT_EQ(table.GetFreeNumber(), 3);
    table.AddTool(Tool(3, 0));
    table.AddTool(Tool(3, 1));
    EXPECT_EQ(table.GetFreeNumber(), 5);
}

TEST_F(ToolTableTest, Flags)
{
    table.AddTool(Tool(2, 0));
    table.SetSelected(2, true);
    table.SetOverrideS(2, true);
    table.SetOverrideF(2, true);
    table.MarkUsed(2);
    table.MarkUsed(9); // not in the table: nothing
    EXPECT_TRUE(table.IsSelected(2));
    EXPECT_TRUE(table.GetOverrideS(2));
    EXPECT_TRUE(table.GetOverrideF(2));
    EXPECT_TRUE(table.IsUsed(2));
    table.ClearFlags();
    // False here means cleared: the tool is in the table, so the answer for unknown tools does not
    // apply.
    EXPECT_FALSE(table.IsSelected(2));
    EXPECT_FALSE(table.GetOverrideS(2));
    EXPECT_FALSE(table.IsUsed(2));
    auto f = FileWith(dir, "t.txt", "");
    table.Save(*f);
    // The overrides are part of the file, so the cleared state is what gets saved.
    EXPECT_EQ(Entry(*f, "overrideS_00"), "0");
}

TEST(ToolHelpers, OrientationTypesAndLabels)
{
    struct {
        int code;
        double x, y, z;
    } cases[] = {{0, 0, 0, 1}, {1, 1, 0, 0}, {2, -1, 0, 0}, {3, 0, 1, 0}, {4, 0, -1, 0}, {7, 0, 0, 0}, {-1, 0, 0, 0}};
    for (auto c : cases) {
        Point3 v = ToolOrientationVector(c.code);
        EXPECT_EQ(v.x, c.x);
        EXPECT_EQ(v.y, c.y);
        EXPECT_EQ(v.z, c.z);
    }
    // Type 0 counts as not set and becomes 20; a set type passes through.
    EXPECT_EQ(ToolTypeOrDefault(0), 20);
    EXPECT_EQ(ToolTypeOrDefault(5), 5);
    // The first argument chooses the set of properties and the second the property in it, so index
    // 4 is "Current" in set 1 but "Sand" in set 2. A property without a unit gives an empty text.
    EXPECT_EQ(GetToolPropertyName(0, 0), "Diameter 1");
    EXPECT_EQ(GetToolPropertyName(1, 4), "Current");
    EXPECT_EQ(GetToolPropertyShortName(2, 4), "Sand");
    EXPECT_EQ(GetToolPropertyUnit(2, 4), "g/min");
    EXPECT_EQ(GetToolPropertyUnit(1, 7), "");
    EXPECT_EQ(GetToolPropertyShortName(1, 2), "P.ht.");
}

TEST_F(ToolTableTest, SaveFormatAndLoadBack)
{
    ToolRecord t = Tool(3, -1, "End mill 6mm");
    t.type = 4;
    t.dia1 = 6;
    t.useTime = 12.5;
    t.material = "HSS";
    t.overrideF = true;
    t.colour = 7;
    t.offset = Point3(0.5, -1, 2);
    t.altZaxis = 3;
    t.toolOrient = 1;
    t.SW_zw = 4;
    table.AddTool(t);
    auto f = FileWith(dir, "t.txt", "");
    table.Save(*f);
    // The order of the lines is part of the format. The suffix is the index in the table and not
    // the tool number: tool 3 is stored under _00. The count comes last.
    const char* order[] = {"numT_00",     "numP_00",     "type_00",      "dia1_00",       "dia2_00",
                           "len1_00",     "len2_00",     "defaultS_00",  "defaultF_00",   "pressure_00",
                           "maxRpm_00",   "maxLife_00",  "useTime_00",   "name_00",       "material_00",
                           "overrideS_00", "overrideF_00", "colour_00",  "offsetX_00",    "offsetY_00",
                           "offsetZ_00",  "altZaxis_00", "altSpindle_00", "toolOrient_00", "SW_ab_00",
                           "SW_zp_00",    "SW_zf_00",    "SW_fm_00",     "SW_fz_00",      "SW_zw_00",
                           "numTools"};
    ASSERT_EQ(f->GetLineCount(), std::size(order));
    for (size_t i = 0; i < std::size(order); ++i)
        EXPECT_EQ(f->GetLine(i).BeforeFirst('='), order[i]);
    // Number and place are written as reals, the count as an integer.
    EXPECT_EQ(Entry(*f, "numT_00"), "3.0");
    EXPECT_EQ(Entry(*f, "numP_00"), "-1.0");
    EXPECT_EQ(Entry(*f, "name_00"), "End mill 6mm");
    EXPECT_EQ(Entry(*f, "numTools"), "1");
    EXPECT_FALSE(f->IsDirty()); // Save writes the file

    ToolTable back;
    back.Load(*f);
    ToolRecord r;
    ASSERT_TRUE(back.GetTool(r, 3, -1));
    EXPECT_EQ(r.type, 4);
    EXPECT_EQ(r.place, -1);
    EXPECT_DOUBLE_EQ(r.useTime, 12.5);
    EXPECT_EQ(r.material, "HSS");
    EXPECT_TRUE(r.overrideF);
    EXPECT_EQ(r.colour, 7);
    EXPECT_DOUBLE_EQ(r.offset.y, -1);
    EXPECT_EQ(r.altZaxis, 3);
    // The vector has no line in the file; loading derives it from the orientation code 1.
    EXPECT_DOUBLE_EQ(r.orientVector.x, 1);
    EXPECT_DOUBLE_EQ(r.SW_zw, 4);
}

TEST_F(ToolTableTest, LoadSortsAndSkipsIndexesWithoutTools)
{
    // Numbers may be stored as "5" or "2.0". The records come in the order 5, 2 and must be sorted
    // by Load, because the walk relies on a sorted table.
    auto f = FileWith(dir, "t.txt",
                      "numTools=4\r\nnumT_00=5\r\nnumP_00=1\r\nnumT_01=2.0\r\nnumP_01=0\r\nnumT_03=0\r\n");
    table.Load(*f);
    // Index 02 has no tool and index 03 is tool 0: no phantom tool 0.
    EXPECT_EQ(Walk(table), (Order{{2, 0}, {5, 1}}));

    auto neg = FileWith(dir, "n.txt", "numTools=-3\r\nnumT_00=5\r\n");
    // A negative count loads as an empty table, and the records of the previous load are gone as
    // well.
    table.Load(*neg);
    EXPECT_EQ(table.Count(), 0);

    // A damaged count: old code looked for (and logged) two billion tools.
    auto huge = FileWith(dir, "h.txt", "numTools=2000000000\r\nnumT_00=5\r\nnumP_00=1\r\n");
    table.Load(*huge);
    EXPECT_EQ(Walk(table), (Order{{5, 1}}));
}

TEST_F(ToolTableTest, OldHigherIndexLinesStayButCountBoundsTheLoad)
{
    for (int n = 1; n <= 3; ++n)
        table.AddTool(Tool(n, 0));
    auto f = FileWith(dir, "t.txt", "");
    table.Save(*f);
    table.RemoveTool(2, -1);
    table.RemoveTool(3, -1);
    // Saving writes the indexes in use and the new count but does not delete higher ones, so the
    // lines of tool 3 remain from the first Save. Load must therefore go by the count, or removed
    // tools would return.
    table.Save(*f);
    EXPECT_EQ(Entry(*f, "numT_02"), "3.0");
    EXPECT_EQ(Entry(*f, "numTools"), "1");
    ToolTable back;
    back.Load(*f);
    EXPECT_EQ(Walk(back), (Order{{1, 0}}));
}

TEST_F(ToolTableTest, NamesAndMaterialsSurviveTheFile)
{
    // The path is the tricky case: it holds a backslash followed by n. Unless backslashes are
    // escaped too, it would be read back with a line break.
    const char* texts[] = {"plain name", "two\nlines", "C:\\new\\tools", "back\\\\slash", "cr\rhere",
                           "ends with \\", "=equals= inside", " blanks ", "Fräser ø6 – 3 Schneiden"};
    int n = 1;
    for (const char* t : texts) {
        // Rising numbers keep the sorted table in the order of the texts, so the text at position
        // 8 is found under name_08.
        ToolRecord r = Tool(n++, 0, t);
        r.material = wxString::FromUTF8(t);
        table.AddTool(r);
    }
    auto f = FileWith(dir, "t.txt", "");
    table.Save(*f);
    EXPECT_EQ(Entry(*f, "name_00"), "plain name"); // unchanged where nothing needs escaping
    EXPECT_EQ(Entry(*f, "name_08"), "Fräser ø6 – 3 Schneiden");
    // A second ParaFile reads the file from disk, so the result does not rest on lines that `f`
    // still holds in memory.
    ParaFile reread(ParaFile::FindReplace);
    ASSERT_TRUE(reread.Open(f->GetName()));
    EXPECT_EQ(reread.GetLineCount(), f->GetLineCount()); // no line was split
    ToolTable back;
    back.Load(reread);
    n = 1;
    for (const char* t : texts) {
        ToolRecord r;
        ASSERT_TRUE(back.GetTool(r, n++, 0));
        EXPECT_EQ(r.name.utf8_string(), t);
        EXPECT_EQ(r.material.utf8_string(), t);
    }
}

TEST_F(ToolTableTest, ConcurrentUseIsSerialised)
{
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // 2000 rounds over 50 numbers add each tool 40 times, mostly as a replacement. MarkUsed
        // follows every AddTool, so at the end each record carries the flag even if replacing had
        // cleared it.
        for (int i = 0; i < 2000; ++i) {
            table.AddTool(Tool(1 + i % 50, 0));
            table.MarkUsed(1 + i % 50);
        }
        done = true;
    });
    // At least 100 rounds run even if the writer finishes first. The results are not checked,
    // since the content changes meanwhile; what counts is that the calls can overlap with the
    // writer.
    for (int i = 0; !done || i < 100; ++i) {
        ToolRecord r;
        table.GetTool(r, 1 + i % 50, -1);
        table.GetFreeNumber();
        Walk(table);
    }
    writer.join();
    EXPECT_EQ(table.Count(), 50);
    for (int n = 1; n <= 50; ++n)
        EXPECT_TRUE(table.IsUsed(n)) << n;
}

TEST(ToolTextEscapes, RandomTextsComeBackUnchanged)
{
    // Texts built from the characters that matter to the escape.
    const wxString alphabet[] = {"a", "\\", "n", "r", "\n", "\r", "=", " ", "\xC3\xA4"};
    // A fixed seed repeats the same texts in every run with the same library, so a failing text
    // can be produced again.
    std::srand(7);
    for (int round = 0; round < 2000; ++round) {
        wxString text;
        // Lengths run from 0 to 11, so the empty text is covered too.
        const int len = std::rand() % 12;
        for (int i = 0; i < len; ++i)
            text += wxString::FromUTF8(alphabet[std::rand() % std::size(alphabet)].utf8_str());
        const wxString stored = EscapeToolText(text);
        // The file holds one entry per line, so a raw line break in the stored text would split
        // the entry.
        EXPECT_EQ(stored.find_first_of("\r\n"), wxString::npos) << stored;
        EXPECT_EQ(UnescapeToolText(stored), text) << stored;
    }
}

TEST_F(ToolTableTest, AReplacedToolIsNeverMissingForAReader)
{
    for (int n = 1; n <= 5; ++n)
        table.AddTool(Tool(n, 0));
    std::atomic<bool> stop{false};
    std::atomic<int> shortReads{0};
    std::thread reader([&] {
        while (!stop)
            if (table.GetAll().size() != 5)
                ++shortReads;
    });
    // The tool list moves tool 3 between two places while the machine's
    // worker reads the table.
    for (int i = 0; i < 20000; ++i)
        table.ReplaceTool(3, i % 2, Tool(3, (i + 1) % 2));
    stop = true;
    reader.join();
    EXPECT_EQ(shortReads, 0);
    EXPECT_EQ(Walk(table), (Order{{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}));
}
