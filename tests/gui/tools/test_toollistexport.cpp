// The tool list export file, byte for byte, without a display.
#include "gui/tools/toollistexport.h"

#include "machine/tooltable.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Checks the text FormatToolListCsv builds from a tool table and the file WriteToolListCsv leaves
// on disk. The formatting tests pass a fixed time, so the header can be compared as exact text,
// and vary the machine type, the decimal separator and the tool name. The last test goes through
// the file system and looks at the target, the ".part" file beside it and the error text.
const wxDateTime kNow(15, wxDateTime::Dec, 2026, 9, 5, 7);
// The second line ends in two carriage returns without a line feed, and the whole-text comparisons
// hold the export to that.
const std::string kHead = "Tool list Quorvane2\r\n(created 09:05:07 on 2026-12-15)\r\r";

// Place, second diameter, second length and maximum life stay unset; the expected rows show them
// as 0, so they rest on ToolRecord's defaults.
ToolRecord Mill()
{
    ToolRecord r;
    r.name = "end mill D6";
    r.type = 1;
    r.number = 1;
    r.dia1 = 6;
    r.len1 = 30;
    r.maxRpm = 24000;
    r.defaultS = 18000;
    r.defaultF = 1200;
    r.useTime = 12.4;
    return r;
}

TEST(ToolListExportTest, RowsForEachMachineType)
{
    ToolTable table;
    // An empty table gives no column line, and no line end after the message.
    EXPECT_EQ(FormatToolListCsv(table, 0, kNow), kHead + "no tools found");
    table.AddTool(Mill());
    EXPECT_EQ(FormatToolListCsv(table, 0, kNow),
              kHead + "Name;Type;T-No.;Place;Dia 1;Len 1;Dia 2;Len 2;max rpm;default S;default F;max Life;used Time\r\n"
                      "end mill D6;1;1;0;6.00;30.00;0.00;0.00;24000;18000;1200;0;12\r\n");
    ToolRecord jet;
    jet.name = "Steel";
    jet.type = 0;
    jet.number = 2;
    jet.place = 4;
    jet.defaultS = 350;
    jet.defaultF = 800;
    jet.maxLife = 120;
    jet.useTime = 7;
    ToolTable waterjet;
    waterjet.AddTool(jet);
    // Type 6 leaves out the diameters and lengths and heads the default S column "sand", so 350
    // stands there.
    EXPECT_EQ(FormatToolListCsv(waterjet, 6, kNow),
              kHead + "Name;Type;T-No.;Place;max rpm;sand;default F;max Life;used Time\r\nSteel;0;2;4;0;350;800;120;7\r\n");
    jet.dia1 = 1.5;
    jet.dia2 = 3;
    jet.len1 = 2.25;
    ToolTable plasma;
    plasma.AddTool(jet);
    const std::string p = FormatToolListCsv(plasma, 5, kNow);
    // Type 5 puts both diameters before the lengths (1.50;3.00;2.25;0.00), while type 0 alternates
    // them.
    EXPECT_NE(p.find("Steel;0;2;4;1.50;3.00;2.25;0.00;0;350;800;120;7\r\n"), std::string::npos) << p;
}

// With a translation loaded the numbers take the regional decimal
// separator; the texts keep theirs.
TEST(ToolListExportTest, NumbersTakeTheGivenDecimalSeparator)
{
    ToolTable table;
    ToolRecord r = Mill();
    r.name = "D6.5";
    r.dia1 = 6.5;
    r.useTime = 12.6;
    table.AddTool(r);
    const std::string out = FormatToolListCsv(table, 0, kNow, ",");
    // Used time is rounded, not cut: 12.6 gives 13, where 12.4 gave 12 above.
    EXPECT_NE(out.find("\r\nD6.5;1;1;0;6,50;30,00;0,00;0,00;24000;18000;1200;0;13\r\n"), std::string::npos) << out;
    ToolTable plasma;
    r.dia2 = 0.125;
    plasma.AddTool(r);
    // 0.125 lies exactly between two results in binary; the even one, 0,12, is expected.
    EXPECT_NE(FormatToolListCsv(plasma, 5, kNow, ",").find(";6,50;0,12;30,00;0,00;"), std::string::npos);
    EXPECT_EQ(ToolListDecimalSeparator(), "."); // no translation loaded
}

TEST(ToolListExportTest, TextFieldsWithSeparatorsAreQuoted)
{
    ToolTable table;
    ToolRecord r = Mill();
    r.name = "a;b \"x\"\nnext";
    table.AddTool(r);
    const std::string out = FormatToolListCsv(table, 0, kNow);
    // Inner quotes are doubled, and the bare line feed in the name comes out as \r\n inside the
    // quoted field.
    EXPECT_NE(out.find("\"a;b \"\"x\"\"\r\nnext\";1;1;0;"), std::string::npos) << out;
}

TEST(ToolListExportTest, WritesThroughATemporaryFileAndReportsFailures)
{
    qvtest::TempDir dir;
    ToolTable table;
    table.AddTool(Mill());
    const fs::path target = dir / "tools.csv";
    // An existing target shows that the export replaces a file, not just creates one.
    qvtest::WriteFile(target, "old contents");
    wxString error;
    ASSERT_TRUE(WriteToolListCsv(wxString::FromUTF8(target.string()), table, 0, &error));
    EXPECT_NE(qvtest::ReadFile(target).find("end mill D6;1;1;0;"), std::string::npos);
    EXPECT_FALSE(fs::exists(target.string() + ".part"));
    EXPECT_FALSE(WriteToolListCsv(wxString::FromUTF8((dir / "missing" / "tools.csv").string()), table, 0, &error));
    EXPECT_FALSE(error.empty());
    // A folder in the way of the target: the failure is reported and the
    // temporary file is gone.
    fs::create_directories(dir / "taken.csv" / "inside");
    EXPECT_FALSE(WriteToolListCsv(wxString::FromUTF8((dir / "taken.csv").string()), table, 0, &error));
    EXPECT_FALSE(fs::exists((dir / "taken.csv.part")));
}

} // namespace
