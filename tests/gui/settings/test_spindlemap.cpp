// The lead-screw mapping: the channels offered, the grid edits on the global
// maps, the CSV files as real files (byte-order marks, Latin-1, CR LF, CR,
// a comma locale, a failed write), and the dialog with its chart under the
// test's X server.
#include "gui/settings/plotwindow.h"
#include "gui/settings/spindlemapdialog.h"
#include "gui/settings/spindlemapeditor.h"

#include "config/messages.h"
#include "machine/axisconfig.h"
#include "machine/machineparams.h"
#include "realmachine/spindlemapping.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/config/locale_helper.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/stattext.h>

#include <cmath>
#include <filesystem>

namespace {

using spindlemap::Cells;
namespace fs = std::filesystem;

// Channel names of AxisConfig::Build: 0 free, 1 X, 2 Y, 3 Z, 4 A.
void Assign(std::initializer_list<int> names)
{
    // Channels beyond the list keep 0 and so stay free: {1, 2, 3} leaves channel 3 and those after
    // it unassigned. The list may hold at most NumChannels names, as the loop does not check the
    // index.
    int channels[NumChannels] = {};
    int i = 0;
    for (int n : names)
        channels[i++] = n;
    GetAxisConfig().Build(channels);
}

// The maps are global and outlive a test, so they are emptied both before and after each test of
// the fixture.
void ClearMaps()
{
    for (int c = 0; c < NumSpindleMappings; ++c)
        GetSpindleMapping(c).Clear();
}

// Copies a table out as {nominal, forward, backward} triples, so that a test can hold the state
// before an edit and compare whole tables with ==.
std::vector<std::array<double, 3>> Points(const SpindleMapping& m)
{
    std::vector<std::array<double, 3>> out(m.GetPointCount());
    for (int i = 0; i < m.GetPointCount(); ++i)
        m.GetPoint(i, out[i].data());
    return out;
}

// Message boxes: the answer given and what was asked.
int g_answer = wxYES;
// Written by Answer on each call and reset in SetUp, so a count read in a test covers that test
// alone.
wxString g_lastMessage;
int g_messages = 0;
// Stands in for the message box while installed: it notes the message, ignores the other two
// arguments and returns g_answer at once, so no test waits for a click.
int Answer(const wxString& message, const wxString&, long)
{
    g_lastMessage = message;
    ++g_messages;
    return g_answer;
}

// X 0..500, Y 0..300, Z -100..0 on channels 0, 1, 2; empty maps.
class SpindleMapTest : public ::testing::Test {
protected:
    // The copies of the global configuration must be taken before Assign and the travel limits
    // overwrite it, because TearDown writes them back. The limits matter to the tests: default
    // points are laid at the ends of the travel and the range check measures against them.
    void SetUp() override
    {
        savedConfig = GetAxisConfig();
        savedParams = GetMachineParams();
        Assign({1, 2, 3});
        MachineParams& mp = GetMachineParams();
        mp.Axis[0].MinPosition = 0;
        mp.Axis[0].MaxPosition = 500;
        mp.Axis[1].MinPosition = 0;
        mp.Axis[1].MaxPosition = 300;
        mp.Axis[2].MinPosition = -100;
        mp.Axis[2].MaxPosition = 0;
        ClearMaps();
        g_answer = wxYES;
        g_messages = 0;
        g_lastMessage.clear();
        SetMessageBoxHandler(&Answer);
    }
    // Puts back the global state in full, so that tests running later in the same program see
    // neither these axes and limits nor the message handler. It also runs after a failed ASSERT or
    // a skip.
    void TearDown() override
    {
        SetMessageBoxHandler(nullptr);
        ClearMaps();
        GetAxisConfig() = savedConfig;
        GetMachineParams() = savedParams;
    }
    // Row texts as the grid would hold them.
    static Cells Row(double nominal, double forward, double backward = 0, double lash = 0)
    {
        using spindlemap::FormatCellValue;
        // The texts come from FormatCellValue, so they carry six decimals and the decimal sign of
        // the current locale: Row(300, 0) starts with "300.000000" and "0.000000" under a point
        // locale.
        return {FormatCellValue(nominal), FormatCellValue(forward), FormatCellValue(backward), FormatCellValue(lash)};
    }
    // A valid table 0..500 with a small error, points every 100.
    static void FillX(bool withLash)
    {
        // Writes to channel 0's global map directly, past any Editor or dialog. One that is
        // already open has to fill its rows again afterwards, with Fill or FillGrid, before its
        // row numbers are used.
        SpindleMapping& m = GetSpindleMapping(0);
        m.Clear();
        for (int i = 0; i <= 5; ++i) {
            // For i = 2 the nominal position is 200, the forward one 200 + 0.01 * sin(2.5), about
            // 200.006, and with backlash the backward one about 200.026. The error stays within
            // 0.01, small enough for the table to pass the check.
            const double d = 100.0 * i, f = d + 0.01 * std::sin(d / 80), b = f + (withLash ? 0.02 : 0);
            const double p[3] = {d, f, b};
            m.AddPoint(p);
        }
    }

    AxisConfig savedConfig;
    MachineParams savedParams;
    qvtest::TempDir dir{false};
};

// The position in the list is the channel and the value is the axis, so {1, 0, 3} offers channels
// 0 and 2 as X and Z. An entry's place in the offered list is therefore not its channel number.
// Two channels on one axis get numbered labels, X1 and X2.
TEST_F(SpindleMapTest, EveryChannelThatDrivesAnAxisIsOffered)
{
    struct Case {
        const char* name;
        std::initializer_list<int> channels;
        std::vector<wxString> labels;
        std::vector<int> offered;
    };
    const Case cases[] = {
        {"X Y Z", {1, 2, 3}, {"X", "Y", "Z"}, {0, 1, 2}},
        {"a free channel between X and Z", {1, 0, 3}, {"X", "Z"}, {0, 2}},
        {"channel 0 free", {0, 2, 3, 4}, {"Y", "Z", "A"}, {1, 2, 3}},
        {"gantry X", {1, 1, 2, 3}, {"X1", "X2", "Y", "Z"}, {0, 1, 2, 3}},
        {"no axis", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Assign(c.channels);
        const std::vector<spindlemap::ChannelEntry> entries = spindlemap::ChannelEntries(GetAxisConfig());
        // Must be an ASSERT: the loop below indexes labels and offered by the entry number and
        // would run past their ends if more entries came back.
        ASSERT_EQ(entries.size(), c.labels.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].label, c.labels[i]);
            EXPECT_EQ(entries[i].channel, c.offered[i]);
        }
        EXPECT_EQ(SpindleMapDialog::HasChannels(), !c.labels.empty());
    }
}

TEST_F(SpindleMapTest, CsvFieldsAreWrittenAndReadByTheirRules)
{
    struct Out {
        double value;
        const char* text;
    };
    // At most nine decimals are written, rounded, with trailing zeros dropped but one decimal
    // kept: 2.0000000006 becomes 2.000000001 and 100 becomes 100.0. Values too large for the
    // format become the texts OVFL and -OVFL, which ReadCsvField refuses as numbers.
    const Out written[] = {{12.3456789012, "12.345678901"}, {100, "100.0"},      {-0.5, "-0.5"},
                           {5, "5.0"},                      {0.25, "0.25"},      {2.0000000006, "2.000000001"},
                           {5e9, "OVFL"},                   {-5e9, "-OVFL"},     {0, "0.0"}};
    for (const Out& o : written) {
        wxString line;
        spindlemap::AppendCsvField(line, o.value);
        EXPECT_EQ(line, o.text) << o.value;
        // The separator goes in front of a field, and only when the line already holds something;
        // an empty line gets the bare number. So a line never ends in a semicolon.
        wxString two = "1.0";
        spindlemap::AppendCsvField(two, o.value);
        EXPECT_EQ(two, wxString("1.0;") + o.text);
    }
    struct In {
        const char* line;
        bool number;
        double value;
        const char* rest;
    };
    // A field must be a number right up to its separator: leading blanks pass, while "3.25 " with
    // a trailing blank does not. Only the first semicolon is consumed, so "1e2;;" leaves ";".
    const In read[] = {
        {"10.5;10.51", true, 10.5, "10.51"}, {"10.51", true, 10.51, ""},  {"  -3.25;x", true, -3.25, "x"},
        {"3.25 ;1", false, 0, "1"},          {";1", false, 0, "1"},       {"", false, 0, ""},
        {"Nominal;Actual", false, 0, "Actual"}, {"OVFL;1", false, 0, "1"}, {"1e2;;", true, 100, ";"},
        // A point at infinity or nowhere would reach the motion's map.
        {"inf;1", false, 0, "1"}, {"-infinity;1", false, 0, "1"}, {"nan;1", false, 0, "1"},
    };
    for (const In& c : read) {
        wxString line = c.line;
        // A start value that no case expects, so a call that reports a number without storing one
        // is noticed. After a refused field the value is not looked at.
        double v = -7;
        EXPECT_EQ(spindlemap::ReadCsvField(line, v), c.number) << c.line;
        if (c.number) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.line;
        }
        // Checked for refused fields as well: the field is cut off the line either way, so a
        // caller can go on with the next one.
        EXPECT_EQ(line, c.rest) << c.line;
    }
}

// The exported files are compared byte for byte, so separator, decimals and CR LF are all part of
// what must not change.
TEST_F(SpindleMapTest, ExportWritesTheTableAndReimportRestoresIt)
{
    spindlemap::Editor e;
    e.SetChannel(0, GetAxisConfig());
    e.Fill(); // the default points of the travel
    wxString error;
    const fs::path file = dir / "x.csv";
    ASSERT_TRUE(e.ExportCsv(file.string(), error)) << error;
    EXPECT_EQ(qvtest::ReadFile(file), "0.0;0.0\r\n500.0;500.0\r\n");
    // The editor's flag alone decides between two and three fields a line. The default points have
    // the backward position equal to the forward one, hence 500.0 three times.
    e.backlash = true;
    ASSERT_TRUE(e.ExportCsv(file.string(), error));
    EXPECT_EQ(qvtest::ReadFile(file), "0.0;0.0;0.0\r\n500.0;500.0;500.0\r\n");

    // Points with nine decimals and backlash go out and come back.
    SpindleMapping& m = GetSpindleMapping(0);
    m.Clear();
    const double pts[3][3] = {{0, 0.001, 0.021}, {250.123456789, 250.2, 250.22}, {500, 499.9987, 500.0123}};
    for (const auto& p : pts)
        m.AddPoint(p);
    // No Fill is needed after the points were added directly: the export takes them from the
    // global map, not from rows the editor had handed out earlier.
    ASSERT_TRUE(e.ExportCsv(file.string(), error));
    EXPECT_EQ(qvtest::ReadFile(file), "0.0;0.001;0.021\r\n250.123456789;250.2;250.22\r\n500.0;499.9987;500.0123\r\n");
    // Both the table and the flag are put back to empty, so what is found afterwards can only come
    // from the file.
    m.Clear();
    e.backlash = false;
    ASSERT_TRUE(e.ImportCsv(file.string(), error)) << error;
    EXPECT_TRUE(e.backlash) << "third fields that differ switch the backward columns on";
    const auto back = Points(m);
    ASSERT_EQ(back.size(), 3u);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(back[i][k], pts[i][k], 1e-9) << i << "," << k;
    // The editor's backlash flag and the map's own switches are separate things. The import has
    // turned on the first, which governs the columns, but leaves the map's mapping and backlash
    // switches off.
    EXPECT_FALSE(m.IsMappingEnabled());
    EXPECT_FALSE(m.IsBacklashEnabled());

    // A failed write is reported and leaves no file.
    const fs::path blocked = dir / "plain-file";
    // A plain file stands where the path needs a folder, so x.csv cannot be created below it,
    // whatever rights the test runs with.
    qvtest::WriteFile(blocked, "x");
    EXPECT_FALSE(e.ExportCsv((blocked / "x.csv").string(), error));
    EXPECT_TRUE(error.Contains("could not be written")) << error;
    EXPECT_EQ(qvtest::ReadFile(blocked), "x");
}

// One editor reads every case in turn, so each import must replace the table of the one before.
// The order of the cases matters too: the last one expects no backlash right after a case that
// switched it on, which shows that the flag is cleared as well as set.
TEST_F(SpindleMapTest, ImportReadsEncodingsAndLineEndsAndSkipsTextLines)
{
    struct Case {
        const char* name;
        // A std::string rather than a character pointer, since the UTF-16 case contains zero bytes
        // that would end a C string early.
        std::string bytes;
        std::vector<std::array<double, 3>> points;
        bool backlash;
    };
    const std::string sorted = "0;0\r\n250;250.1\r\n500;500\r\n";
    // Builds little-endian UTF-16: the mark FF FE, then each character's byte followed by a zero
    // byte, so "0" becomes 30 00. This holds for ASCII input only.
    auto utf16 = [](const std::string& ascii) {
        std::string out = "\xFF\xFE";
        for (char c : ascii) {
            out += c;
            out += '\0';
        }
        return out;
    };
    // The files give two fields a line, and a missing third field takes the forward position:
    // "250;250.1" is stored as 250, 250.1, 250.1.
    const std::vector<std::array<double, 3>> three = {{0, 0, 0}, {250, 250.1, 250.1}, {500, 500, 500}};
    const Case cases[] = {
        {"CR LF", sorted, three, false},
        {"LF only, no ending on the last line", "0;0\n250;250.1\n500;500", three, false},
        {"CR only", "0;0\r250;250.1\r500;500\r", three, false},
        {"UTF-8 byte-order mark and a header", "\xEF\xBB\xBFNominal;Actual\r\n" + sorted, three, false},
        {"UTF-16 with its mark", utf16("Soll;Ist\r\n" + sorted), three, false},
        {"Latin-1 header (not UTF-8)", "Position \xB5m;Ist \xB0\r\n" + sorted, three, false},
        {"descending order is stored ascending", "500;500\r\n250;250.1\r\n0;0\r\n", three, false},
        {"blank and text lines between", "\r\n0;0\r\nnext\r\n\r\n250;250.1;x\r\n500;500\r\n", three, false},
        {"third fields equal the second", "0;0;0\r\n250;250.1;250.1\r\n500;500;500\r\n", three, false},
        {"third fields differ", "0;0;0.02\r\n500;500;500.02\r\n", {{0, 0, 0.02}, {500, 500, 500.02}}, true},
        {"fields after the third ignored", "0;0;0;9;9\r\n500;500;500;x\r\n", {{0, 0, 0}, {500, 500, 500}}, false},
    };
    spindlemap::Editor e;
    e.SetChannel(0, GetAxisConfig());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "in.csv";
        qvtest::WriteFile(file, c.bytes);
        wxString error;
        ASSERT_TRUE(e.ImportCsv(file.string(), error)) << error;
        EXPECT_EQ(e.backlash, c.backlash);
        const auto got = Points(GetSpindleMapping(0));
        // Stops here on a wrong count, because the loop below indexes the expected points by the
        // number of points read.
        ASSERT_EQ(got.size(), c.points.size());
        for (size_t i = 0; i < got.size(); ++i)
            for (int k = 0; k < 3; ++k)
                EXPECT_DOUBLE_EQ(got[i][k], c.points[i][k]) << i << "," << k;
    }
    // Only the channel shown is touched.
    EXPECT_EQ(GetSpindleMapping(1).GetPointCount(), 0);
}

// An import must have read at least two usable points before it may touch the global map. The
// table and its mapping switch are both compared, as a refused file must not quietly switch off a
// mapping in use.
TEST_F(SpindleMapTest, AnImportWithoutATableLeavesTheTableAsItWas)
{
    FillX(false);
    GetSpindleMapping(0).SetMappingEnabled(true);
    const auto before = Points(GetSpindleMapping(0));
    spindlemap::Editor e;
    e.SetChannel(0, GetAxisConfig());
    struct Case {
        const char* name;
        const char* bytes; // null: no file
    };
    // A line counts only if its first two fields are numbers. That rules out the single-field
    // lines, the texts, and also the OVFL marks that an export writes for values too large.
    const Case cases[] = {{"empty file", ""},
                          {"one field a line", "0\r\n500\r\n"},
                          {"only one point", "0;0\r\n"},
                          {"text only", "Nominal;Actual\r\nabc;def\r\n"},
                          {"overflow values", "OVFL;1\r\n-OVFL;2\r\n"},
                          {"no such file", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "bad.csv";
        // The cases share one file name. Without the removal the last case, which writes nothing,
        // would find the file of the case before it. Removing a file that does not exist is no
        // error.
        fs::remove(file);
        if (c.bytes)
            qvtest::WriteFile(file, c.bytes);
        wxString error;
        EXPECT_FALSE(e.ImportCsv(file.string(), error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(Points(GetSpindleMapping(0)), before);
        EXPECT_TRUE(GetSpindleMapping(0).IsMappingEnabled());
    }
}

TEST_F(SpindleMapTest, ACommaLineIsReadOnlyInACommaLocale)
{
    const fs::path file = dir / "comma.csv";
    // In a point locale "10,5" is a number only as far as the comma, which is not the separator,
    // so the field is refused and the line is skipped. The first and last lines still make a
    // table, which is why the import succeeds with two points.
    qvtest::WriteFile(file, "0;0\r\n10,5;10,51\r\n500;500\r\n");
    const fs::path point = dir / "point.csv";
    qvtest::WriteFile(point, "0;0\r\n10.5;10.51\r\n500;500\r\n");
    spindlemap::Editor e;
    e.SetChannel(0, GetAxisConfig());
    wxString error;
    ASSERT_TRUE(e.ImportCsv(file.string(), error));
    EXPECT_EQ(GetSpindleMapping(0).GetPointCount(), 2) << "skipped without a comma locale";
    {
        // The locale lasts as long as this pointer, so the block's closing brace brings back the
        // previous one for the checks after it. If none can be made, the skip leaves the test
        // here, with the checks above already done.
        std::unique_ptr<wxLocale> comma = qvtest::MakeCommaLocale();
        if (!comma)
            GTEST_SKIP() << "no comma locale can be made here";
        ASSERT_TRUE(e.ImportCsv(file.string(), error));
        ASSERT_EQ(GetSpindleMapping(0).GetPointCount(), 3);
        double p[3];
        GetSpindleMapping(0).GetPoint(1, p);
        EXPECT_DOUBLE_EQ(p[0], 10.5);
        EXPECT_DOUBLE_EQ(p[1], 10.51);
        // The comma locale widens what is read and does not narrow it: the file with decimal
        // points still gives all three points.
        ASSERT_TRUE(e.ImportCsv(point.string(), error));
        EXPECT_EQ(GetSpindleMapping(0).GetPointCount(), 3);
        // Written with a point whatever the locale; the grid uses the comma.
        ASSERT_TRUE(e.ExportCsv(point.string(), error));
        EXPECT_EQ(qvtest::ReadFile(point), "0.0;0.0\r\n10.5;10.51\r\n500.0;500.0\r\n");
        EXPECT_EQ(spindlemap::FormatCellValue(10.5), "10,500000");
    }
    ASSERT_TRUE(e.ImportCsv(point.string(), error));
    EXPECT_EQ(GetSpindleMapping(0).GetPointCount(), 3);
}

// The editor is driven as the grid would drive it: CellChanged gets the row, the column edited and
// the texts of the whole row, and changes the global map. What the grid must do next comes back in
// the result: refill says the rows are out of date, check that the table should be tested again,
// and cursorRow where the edited row went.
TEST_F(SpindleMapTest, CellEditsChangeTheGlobalTable)
{
    spindlemap::Editor e;
    e.SetChannel(0, GetAxisConfig());
    SpindleMapping& m = GetSpindleMapping(0);
    // One point only: the default points of the travel replace it.
    const double one[3] = {7, 7, 7};
    m.AddPoint(one);
    // Fill is more than a read: a table with fewer than two points is replaced in the global map
    // by the two ends of the travel, here 0 and 500.
    std::vector<Cells> rows = e.Fill();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "0.000000");
    EXPECT_EQ(rows[1][1], "500.000000");
    EXPECT_EQ(m.GetPointCount(), 2);
    EXPECT_TRUE(e.Check());
    EXPECT_TRUE(e.ErrorText("X").empty());

    // A new row: nothing stored until both required cells are entered.
    EXPECT_EQ(e.Add(2), 2);
    EXPECT_EQ(e.Add(3), 2) << "one new row at a time";
    // The row is reported counting from 1, so the unfinished row with index 2 gives 3.
    EXPECT_EQ(e.NewRowMissing(), 3);
    Cells fresh;
    fresh[0] = "250";
    auto change = e.CellChanged(2, 0, fresh);
    EXPECT_FALSE(change.refill);
    EXPECT_FALSE(change.check);
    EXPECT_EQ(m.GetPointCount(), 2);
    fresh[1] = "250.5";
    // With nominal and forward both entered the point is stored at its sorted place: typed in row
    // 2, it ends up as point 1, between 0 and 500. That is why a refill is asked for.
    change = e.CellChanged(2, 1, fresh);
    EXPECT_TRUE(change.refill);
    EXPECT_TRUE(change.check);
    EXPECT_FALSE(e.HasNewRow());
    ASSERT_EQ(m.GetPointCount(), 3);
    double p[3];
    m.GetPoint(1, p);
    EXPECT_DOUBLE_EQ(p[0], 250);
    EXPECT_DOUBLE_EQ(p[2], 250.5) << "without backlash the backward position is the forward one";

    // The nominal position moved past a neighbour: the row moves, the cursor
    // follows; the same position again stores nothing.
    change = e.CellChanged(0, 0, Row(300, 0));
    EXPECT_TRUE(change.refill);
    // The nominal positions were 0, 250, 500. Setting row 0 to 300 gives 250, 300, 500 after
    // sorting, so the edited row is now row 1.
    EXPECT_EQ(change.cursorRow, 1);
    m.GetPoint(0, p);
    EXPECT_DOUBLE_EQ(p[0], 250);
    m.GetPoint(1, p);
    EXPECT_DOUBLE_EQ(p[0], 300);
    EXPECT_FALSE(e.Check());
    EXPECT_EQ(m.GetCheckCode(), SpindleMapping::CheckRange) << "nothing near the start of the travel";
    change = e.CellChanged(1, 0, Row(300, 0));
    EXPECT_FALSE(change.refill);
    // -1 means that the cursor stays where it is.
    EXPECT_EQ(change.cursorRow, -1);

    // Back to a valid table, then a nominal position equal to another's.
    e.CellChanged(1, 0, Row(0, 0));
    // The table is back to 0, 250, 500, and the next edit addresses row 1, the point at 250.
    // Giving it the nominal position 0 makes two points at 0, which the check refuses.
    e.Fill();
    EXPECT_TRUE(e.Check()) << e.ErrorText("X");
    e.CellChanged(1, 0, Row(0, 0.2));
    e.Fill();
    EXPECT_FALSE(e.Check());
    EXPECT_EQ(m.GetCheckCode(), SpindleMapping::CheckNotIncreasing);
    EXPECT_EQ(e.ErrorText("X"), wxString::Format("Error: function is not monotonically increasing at X=%1.3f", 0.0));

    // Two rows removed in any order: exactly their points go.
    FillX(false);
    // FillX has replaced the table behind the editor's back, so the rows are filled again before
    // they are addressed by number.
    e.Fill();
    const auto before = Points(m);
    EXPECT_FALSE(e.Remove({}));
    // The numbers refer to the table as it was before the call, not to one that shrinks during it:
    // of rows 0 to 5, removing 4 and 1 leaves 0, 2, 3 and 5.
    EXPECT_TRUE(e.Remove({4, 1}));
    const auto after = Points(m);
    ASSERT_EQ(after.size(), before.size() - 2);
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[2]);
    EXPECT_EQ(after[2], before[3]);
    EXPECT_EQ(after[3], before[5]);
}

// strtod-style parsing accepts "nan" and "inf" as numbers, so they need refusing apart from
// ordinary text. Each column is tried by itself, because the backward position can be reached both
// directly and through the backlash.
TEST_F(SpindleMapTest, ACellThatIsNoPositionReadsAsZero)
{
    // "nan" or "inf" pasted into a cell is no position: it reads as 0, as
    // any text that is no number does, and never enters the table.
    spindlemap::Editor e;
    e.SetChannel(0, GetAxisConfig());
    e.backlash = true;
    FillX(true);
    e.Fill();
    SpindleMapping& m = GetSpindleMapping(0);
    for (const char* text : {"nan", "inf", "-inf", "NaN"}) {
        SCOPED_TRACE(text);
        for (int column : {spindlemap::ColForward, spindlemap::ColBackward, spindlemap::ColBacklash}) {
            Cells cells = Row(200, 200, 200.02, 0.02);
            cells[size_t(column)] = text;
            e.CellChanged(2, column, cells);
            double p[3];
            // The nominal position is unchanged in these edits, so the point is still number 2.
            m.GetPoint(2, p);
            for (double v : p)
                EXPECT_TRUE(std::isfinite(v)) << "column " << column;
        }
        // A nominal position read as 0 sorts the point to the front of the table, so it is no
        // longer number 2 and the whole table is searched.
        Cells cells = Row(200, 200, 200.02, 0.02);
        cells[spindlemap::ColNominal] = text;
        e.CellChanged(2, spindlemap::ColNominal, cells);
        for (const auto& p : Points(m))
            for (double v : p)
                EXPECT_TRUE(std::isfinite(v)) << "nominal";
        // The edit of the nominal column has left two points at 0. The next text needs the regular
        // table again, with 200 in row 2.
        FillX(true);
        e.Fill();
    }
}

// Only the backward position is stored; the backlash column is derived as backward minus forward.
// An edit of either column therefore changes the other, and CellChanged names that cell in
// setColumn with its new text in setText, as it has no grid to write to.
TEST_F(SpindleMapTest, BacklashColumnsFollowEachOther)
{
    FillX(true);
    spindlemap::Editor e;
    e.SetChannel(0, GetAxisConfig());
    e.backlash = true;
    std::vector<Cells> rows = e.Fill();
    ASSERT_EQ(rows.size(), 6u);
    SpindleMapping& m = GetSpindleMapping(0);
    double p[3];
    m.GetPoint(2, p);
    EXPECT_EQ(rows[2][3], spindlemap::FormatCellValue(p[2] - p[1]));

    // A negative backlash counts as 0: backward = forward, written back.
    Cells r = rows[2];
    r[3] = "-0.01";
    auto change = e.CellChanged(2, 3, r);
    m.GetPoint(2, p);
    EXPECT_DOUBLE_EQ(p[2], p[1]);
    EXPECT_EQ(change.setColumn, 2);
    EXPECT_EQ(change.setText, spindlemap::FormatCellValue(p[1]));
    // A backward position entered gives the backlash column.
    r = rows[3];
    m.GetPoint(3, p);
    r[2] = spindlemap::FormatCellValue(p[1] + 0.03);
    change = e.CellChanged(3, 2, r);
    EXPECT_EQ(change.setColumn, 3);
    EXPECT_EQ(change.setText, "0.030000");
    // A new row with backlash needs the backward column too.
    e.Add(6);
    EXPECT_EQ(e.NewRowMissing(), 7);
    // The backward cell already holds the text "0.000000", but that is not taken as an entry. The
    // point is stored only once column 2 itself has been edited, which is why the count stays at 6
    // through the first two calls.
    Cells fresh = Row(550, 550.01, 0, 0);
    e.CellChanged(6, 0, fresh);
    e.CellChanged(6, 1, fresh);
    EXPECT_EQ(m.GetPointCount(), 6);
    fresh[2] = "550.03";
    e.CellChanged(6, 2, fresh);
    ASSERT_EQ(m.GetPointCount(), 7);
    m.GetPoint(6, p);
    EXPECT_DOUBLE_EQ(p[2], 550.03);
}

// --- the dialog ----------------------------------------------------------------------

TEST_F(SpindleMapTest, DialogShowsTheTableAndTheChart)
{
    Assign({1, 1, 2, 3}); // gantry X
    // Table and switch are set before the dialog is built, since its first selection is channel 0
    // and it shows what the global map holds at that moment.
    FillX(false);
    GetSpindleMapping(0).SetMappingEnabled(true);
    SpindleMapDialog d(nullptr);
    EXPECT_EQ(d.GetTitle(), "Spindle Mapping");
    wxChoice* axes = d.GetAxisChoice();
    ASSERT_EQ(axes->GetCount(), 4u);
    EXPECT_EQ(axes->GetString(0), "X1");
    EXPECT_EQ(axes->GetString(1), "X2");
    EXPECT_EQ(axes->GetSelection(), 0);
    EXPECT_TRUE(d.IsValid());
    EXPECT_TRUE(d.GetMappingBox()->GetValue());
    EXPECT_TRUE(d.GetAllAxesBox()->GetValue());
    EXPECT_FALSE(d.GetBacklashBox()->GetValue());
    EXPECT_FALSE(d.GetRemoveButton()->IsEnabled());
    wxGrid* grid = d.GetGrid();
    EXPECT_EQ(grid->GetNumberCols(), 2);
    EXPECT_EQ(grid->GetNumberRows(), 6);
    EXPECT_EQ(grid->GetColLabelValue(1), "Actual Pos forw.");
    EXPECT_EQ(grid->GetCellValue(5, 0), "500.000000");
    EXPECT_TRUE(d.GetErrorLine()->GetLabel().empty());
    // Points black, both layers the forward deviations; the curves bound.
    EXPECT_EQ(d.GetForwardPoints()->GetPen().GetColour(), *wxBLACK);
    EXPECT_EQ(d.GetForwardPoints()->GetPen().GetWidth(), 5);
    EXPECT_EQ(d.GetBackwardPoints()->GetY(), d.GetForwardPoints()->GetY());
    // The curves read the global map itself rather than a copy, and only while the check passes;
    // otherwise the result is null, as seen further down.
    EXPECT_EQ(d.GetCurveMapping(true), &GetSpindleMapping(0));
    EXPECT_EQ(d.GetChart()->GetLayerCount(), 6u);
    qvtest::SaveScreenshot(&d, "spindlemap_dialog");

    // Editing keeps the view; a bad value breaks the check: the curves go
    // flat, the mapping box shows unchecked, the error line says why.
    PlotWindow* chart = d.GetChart();
    // Moves the view away from the fitted one, so that a refit during the edit would show in the
    // limits compared below.
    chart->Zoom(2, 250, 0);
    const PlotWindow::View zoomed = chart->GetView();
    // 215 lies 15 above its nominal position 200. The slope is then about 1.15 from 100 to 200 and
    // about 0.85 from 200 to 300, so both stretches are off.
    d.EnterCell(2, 1, "215");
    EXPECT_FALSE(d.IsValid());
    EXPECT_EQ(d.GetCurveMapping(true), nullptr);
    EXPECT_FALSE(d.GetMappingBox()->GetValue());
    EXPECT_TRUE(GetSpindleMapping(0).IsMappingEnabled()) << "the table's own switch is left";
    // The last failure found is reported: the slope into the next point.
    EXPECT_EQ(d.GetErrorLine()->GetLabel(), "Error: velocity continuity problem at X1=300.000");
    EXPECT_EQ(chart->GetView().minX, zoomed.minX);
    EXPECT_EQ(chart->GetView().maxY, zoomed.maxY);
    qvtest::SaveScreenshot(&d, "spindlemap_dialog_error");
    d.EnterCell(2, 1, "200.005");
    EXPECT_TRUE(d.IsValid()) << d.GetErrorLine()->GetLabel();

    // Backlash on: four columns, green and red points.
    d.GetBacklashBox()->SetValue(true);
    // SetValue changes the box without sending an event, so the handler is called by hand after
    // it. The same goes for SetSelection on the axis choice below.
    wxCommandEvent click(wxEVT_CHECKBOX);
    d.OnEnableBacklash(click);
    EXPECT_EQ(grid->GetNumberCols(), 4);
    EXPECT_EQ(grid->GetColLabelValue(3), "Backlash");
    EXPECT_TRUE(GetSpindleMapping(0).IsBacklashEnabled());
    EXPECT_EQ(d.GetForwardPoints()->GetPen().GetColour(), wxColour(0, 255, 0));
    EXPECT_EQ(d.GetBackwardPoints()->GetPen().GetColour(), wxColour(255, 0, 0));
    // The forward positions stay as they are and each backward one becomes forward plus 0.02, so
    // the backlash is even along the axis once the loop is through.
    for (int row = 0; row < 6; ++row)
        d.EnterCell(row, 3, "0.02");
    EXPECT_TRUE(d.IsValid()) << d.GetErrorLine()->GetLabel();
    double p[3];
    GetSpindleMapping(0).GetPoint(3, p);
    EXPECT_NEAR(p[2] - p[1], 0.02, 1e-9);
    EXPECT_EQ(grid->GetCellValue(3, 2), spindlemap::FormatCellValue(p[2]));
    qvtest::SaveScreenshot(&d, "spindlemap_dialog_backlash");

    // "Add", then another axis: the unfinished row is gone; the view fits
    // the new table.
    wxCommandEvent button(wxEVT_BUTTON);
    d.OnAdd(button);
    EXPECT_EQ(grid->GetNumberRows(), 7);
    axes->SetSelection(1);
    // The handler gets a plain button event here, so the new channel can only come from the choice
    // itself.
    d.OnAxisSelected(button);
    EXPECT_EQ(d.GetChannel(), 1);
    EXPECT_FALSE(d.GetEditor().HasNewRow());
    EXPECT_EQ(grid->GetNumberRows(), 2) << "the default points of X's travel";
    // Channel 1 is the second channel of X and has a map of its own. That map was empty, so
    // showing it has stored the default points in it.
    EXPECT_EQ(GetSpindleMapping(1).GetPointCount(), 2);
    EXPECT_EQ(grid->GetCellValue(1, 0), "500.000000");
    // The fitted view leaves a margin on both sides of the travel. The default points have no
    // deviation, so vertically only the zero line has to be inside.
    EXPECT_LT(chart->GetView().minX, 0.0);
    EXPECT_GT(chart->GetView().maxX, 500.0);
    EXPECT_LE(chart->GetView().minY, 0.0);
    EXPECT_GE(chart->GetView().maxY, 0.0);

    // "Clear all": No keeps the table, Yes leaves the default points and the
    // channel's switches off.
    axes->SetSelection(0);
    d.OnAxisSelected(button);
    g_answer = wxNO;
    d.OnClearAll(button);
    // Still six points: the row begun with "Add" was dropped on the change of axis without
    // reaching the map.
    EXPECT_EQ(GetSpindleMapping(0).GetPointCount(), 6);
    EXPECT_TRUE(g_lastMessage.Contains("erase all data"));
    g_answer = wxYES;
    d.OnClearAll(button);
    EXPECT_EQ(GetSpindleMapping(0).GetPointCount(), 2);
    EXPECT_FALSE(GetSpindleMapping(0).IsMappingEnabled());
    EXPECT_FALSE(GetSpindleMapping(0).IsBacklashEnabled());

    // Two rows selected and "Remove".
    FillX(false);
    // FillX wrote to the map directly, so the grid has to be brought up to date before its rows
    // are selected.
    d.FillGrid();
    grid->SelectRow(4);
    // The second argument adds to the selection; without it row 4 would be deselected.
    grid->SelectRow(1, true);
    wxGridEvent select(grid->GetId(), wxEVT_GRID_SELECT_CELL, grid, 1, 0);
    d.OnCellSelected(select);
    EXPECT_TRUE(d.GetRemoveButton()->IsEnabled());
    d.OnRemove(button);
    EXPECT_FALSE(d.GetRemoveButton()->IsEnabled());
    EXPECT_EQ(GetSpindleMapping(0).GetPointCount(), 4);
    EXPECT_EQ(grid->GetNumberRows(), 4);
}

TEST_F(SpindleMapTest, DialogImportsAndExportsThroughItsFileDialogs)
{
    SpindleMapDialog d(nullptr);
    const fs::path in = dir / "lash.csv", out = dir / "out.csv";
    qvtest::WriteFile(in, "Nominal;forward;backward\r\n0;0;0.01\r\n250;250.02;250.03\r\n500;500;500.01\r\n");
    wxString path;
    int answer = wxID_OK;
    std::vector<wxString> titles;
    // Takes the place of showing the file dialog. It captures path and answer by reference, so
    // changing them later steers the calls that follow.
    d.runFileDialog = [&](wxFileDialog& f, wxString& chosen) {
        titles.push_back(f.GetMessage());
        EXPECT_EQ(f.GetWildcard(), "*.csv");
        chosen = path;
        return answer;
    };
    wxCommandEvent button(wxEVT_BUTTON);
    // Cancelled: nothing changes.
    answer = wxID_CANCEL;
    path = in.string();
    d.OnImportCsv(button);
    // The two default points are still there although a path was handed over: the answer decides,
    // not the path.
    EXPECT_EQ(GetSpindleMapping(0).GetPointCount(), 2);
    answer = wxID_OK;
    d.OnImportCsv(button);
    EXPECT_EQ(GetSpindleMapping(0).GetPointCount(), 3);
    EXPECT_TRUE(d.IsBacklashShown());
    EXPECT_TRUE(d.GetBacklashBox()->GetValue()) << "the box shows the imported backward columns";
    EXPECT_EQ(d.GetGrid()->GetNumberCols(), 4);
    EXPECT_EQ(d.GetGrid()->GetNumberRows(), 3);
    EXPECT_TRUE(d.IsValid()) << d.GetErrorLine()->GetLabel();
    EXPECT_EQ(g_messages, 0);
    qvtest::SaveScreenshot(&d, "spindlemap_dialog_import");

    path = out.string();
    d.OnExportCsv(button);
    // The cancelled import asked for a file as well, so there are two import titles and the export
    // is the third.
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[0], "Import Spindle map");
    EXPECT_EQ(titles[2], "Export Spindle map");
    EXPECT_EQ(qvtest::ReadFile(out), "0.0;0.0;0.01\r\n250.0;250.02;250.03\r\n500.0;500.0;500.01\r\n");

    // A file without a table: a message, the table stays.
    qvtest::WriteFile(in, "just text\r\n");
    path = in.string();
    d.OnImportCsv(button);
    EXPECT_EQ(g_messages, 1);
    EXPECT_EQ(GetSpindleMapping(0).GetPointCount(), 3);
    // A failed export: a message.
    path = (dir / "missing-folder" / "x.csv").string();
    // The folder does not exist and the export does not create it, so the write fails and the
    // count of messages rises from 1 to 2.
    d.OnExportCsv(button);
    EXPECT_EQ(g_messages, 2);
    EXPECT_TRUE(g_lastMessage.Contains("could not be written")) << g_lastMessage;
}

// --- the chart -----------------------------------------------------------------------

class Line : public PlotFunction {
public:
    // y = 2x, with upper bounds beyond those of the points in the test, so the fitted view must
    // take its upper limits from this layer and its lower ones from the points.
    double GetY(double x) const override { return 2 * x; }
    double GetMaxX() const override { return 10; }
    double GetMaxY() const override { return 20; }
};

TEST(PlotWindowTest, FitsZoomsPansAndOffersItsMenu)
{
    wxFrame frame(nullptr, wxID_ANY, "chart", wxDefaultPosition, wxSize(420, 320));
    // The frame owns its child window and deletes it, so there is no delete here.
    auto* chart = new PlotWindow(&frame, wxID_ANY, wxDefaultPosition, wxSize(400, 300));
    frame.Show();
    // A frame stretches a single child over its client area when it is laid out, so the size is
    // set again after Show.
    chart->SetSize(400, 300);
    chart->AddLayer(new PlotScaleX("x"));
    chart->AddLayer(new PlotScaleY("y"));
    chart->Fit();
    EXPECT_LT(chart->GetView().minX, 0.0) << "no extent: a span around 0";
    EXPECT_GT(chart->GetView().maxX, 0.0);
    auto* points = new PlotPoints;
    // Three x values and four y values: the last y, 99, has no partner and is dropped.
    points->SetData({-5, 0, 5}, {1, -2, 3, 99});
    EXPECT_EQ(points->GetY().size(), 3u) << "the shorter list counts";
    chart->AddLayer(points);
    chart->AddLayer(new Line);
    chart->Fit();
    const PlotWindow::View fit = chart->GetView();
    EXPECT_LT(fit.minX, -5.0);
    EXPECT_GT(fit.maxX, 10.0);
    EXPECT_LT(fit.minY, -2.0);
    EXPECT_GT(fit.maxY, 20.0);
    // The conversions keep fractions of a pixel; whole pixels would miss this tolerance by far.
    EXPECT_NEAR(chart->PixelToX(chart->XToPixel(3.5)), 3.5, 1e-9);
    EXPECT_NEAR(chart->PixelToY(chart->YToPixel(-1.5)), -1.5, 1e-9);

    // The wheel zooms only with Ctrl, about the pointer.
    wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
    // Rotation over delta is 120 / 120, one notch of the wheel.
    wheel.m_wheelRotation = 120;
    wheel.m_wheelDelta = 120;
    wheel.m_x = int(chart->XToPixel(0));
    wheel.m_y = int(chart->YToPixel(0));
    chart->OnWheel(wheel);
    EXPECT_EQ(chart->GetView().minX, fit.minX);
    wheel.m_controlDown = true;
    // The pointer was cut to whole pixels, so it does not lie exactly on x = 0. The value under it
    // is read back before the zoom and compared after it.
    const double x0 = chart->PixelToX(wheel.m_x);
    chart->OnWheel(wheel);
    const PlotWindow::View in = chart->GetView();
    // One notch shrinks the span shown by the factor 1.5.
    EXPECT_NEAR((in.maxX - in.minX) * 1.5, fit.maxX - fit.minX, 1e-9);
    EXPECT_NEAR(chart->PixelToX(wheel.m_x), x0, 1e-9) << "the point under the pointer stays";

    // Right-drag pans; no menu after a drag.
    int menus = 0;
    chart->showContextMenu = [&](wxMenu& menu) {
        ++menus;
        EXPECT_EQ(menu.GetMenuItemCount(), 3u);
    };
    wxMouseEvent down(wxEVT_RIGHT_DOWN), move(wxEVT_MOTION), up(wxEVT_RIGHT_UP);
    // Pixel rows count downwards, so going from (100, 100) to (150, 80) is a drag of 50 to the
    // right and 20 up.
    down.m_x = 100, down.m_y = 100;
    move.m_x = 150, move.m_y = 80;
    up.m_x = 150, up.m_y = 80;
    chart->OnRightDown(down);
    chart->OnMotion(move);
    chart->OnRightUp(up);
    const PlotWindow::View panned = chart->GetView();
    EXPECT_LT(panned.minX, in.minX) << "content dragged right";
    // Panning shifts both limits alike, so the width of the view is kept.
    EXPECT_NEAR(panned.maxX - panned.minX, in.maxX - in.minX, 1e-9);
    EXPECT_LT(panned.minY, in.minY) << "content dragged up";
    EXPECT_EQ(menus, 0);
    // A click without a drag opens the menu; "Fit" fits again.
    chart->OnRightDown(down);
    // Released where it was pressed, with no motion between. The drag before must not be
    // remembered, or the menu would stay closed.
    chart->OnRightUp(down);
    EXPECT_EQ(menus, 1);
    wxCommandEvent fitCommand(wxEVT_MENU, PlotWindow::ID_FIT);
    chart->OnMenuCommand(fitCommand);
    // The fit depends on the layers and the window size, not on the zoom and pan before it, so the
    // first fitted view returns.
    EXPECT_DOUBLE_EQ(chart->GetView().minX, fit.minX);
    wxCommandEvent zoomOut(wxEVT_MENU, PlotWindow::ID_ZOOM_OUT);
    chart->OnMenuCommand(zoomOut);
    EXPECT_GT(chart->GetView().maxX - chart->GetView().minX, fit.maxX - fit.minX);
    // The span divided by the number of steps is taken up to a round step: 100 / 10 is already 10,
    // while 0.7 / 5 = 0.14 becomes 0.2.
    EXPECT_DOUBLE_EQ(PlotTickStep(100, 10), 10);
    EXPECT_DOUBLE_EQ(PlotTickStep(0.7, 5), 0.2);
    qvtest::SaveScreenshot(&frame, "plot_window");
}

} // namespace
