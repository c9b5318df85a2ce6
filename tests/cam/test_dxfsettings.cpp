// The DXF import settings record: its keys in "GuiSettings.txt", the memory
// of 20 layers, the transfer into a drawing's post-processor, and the
// "Importfilter" section of the parameter export and import.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cam/dxfsettings.h"
#include "cam/postprocessor.h"
#include "config/configfiles.h"
#include "config/parafile.h"
#include "config/paths.h"
#include "machine/paraexport.h"
#include "tests/common/testutil.h"

#include <wx/time.h>
#include <wx/utils.h>

namespace {

namespace fs = std::filesystem;

// The tests drive a settings record through text files on disk and through small drawings built in
// memory, then compare fields, key order and stamps with literal values. DxfSettings supplies the
// record with a clock the tests move by hand, so that ageing and replacement of layer entries can
// be predicted. Its helpers write and open a file, list the keys of a file and build a
// post-processor. ImportFilterSection works instead on the process-wide GuiSettingsFile, which has
// to be opened and its section registered before anything is exported or imported.
class DxfSettings : public ::testing::Test {
protected:
    // The lambda reads `now` on each call, so a test that changes `now` later moves the record's
    // time as well. It captures `this`, so the clock is valid only as long as the fixture; copying
    // it to another record is fine within a test.
    DxfSettings() { settings.clock = [this] { return now; }; }
    wxString Path(const char* name) const { return wxString::FromUTF8((dir / name).string()); }
    // A find-and-replace file holding `text`.
    void Load(ParaFile& f, const std::string& text)
    {
        // The file is overwritten on each call, so a test can load several texts in turn without
        // keys of the previous one remaining.
        qvtest::WriteFile(dir / "GuiSettings.txt", text);
        ASSERT_TRUE(f.Open(Path("GuiSettings.txt")));
    }
    static std::vector<std::string> Keys(ParaFile& f)
    {
        std::vector<std::string> keys;
        for (size_t i = 0; i < f.GetLineCount(); ++i) {
            const wxString line = f.GetLine(i);
            // BeforeFirst gives the whole line when it has no '=', so such a line would show up in
            // the list and upset the counts and positions checked.
            keys.push_back(std::string(line.BeforeFirst('=').utf8_str()));
        }
        return keys;
    }
    // A post-processor with layers; a layer with `contour` gets one line.
    static PostProcessor Drawing(const std::vector<std::pair<std::string, bool>>& layers)
    {
        PostProcessor pp;
        for (const auto& [name, contour] : layers) {
            pp.AddLayer(name);
            PPLayer& l = pp.layers.back();
            if (contour) {
                PPSegment s;
                s.elements.emplace_back();
                l.segments.push_back(s);
            } else {
                l.drillPoints.emplace_back();
            }
            // -99 is a marker no test sets in its settings: a layer that still has it afterwards
            // was not given a depth.
            l.settings.depth = -99; // what the reader gave it
        }
        return pp;
    }

    qvtest::TempDir dir;
    long now = 1700000000;
    DxfImportSettings settings;
};

TEST_F(DxfSettings, EmptyFileGivesDefaultsAndFreshEntries)
{
    ParaFile f(ParaFile::FindReplace);
    // The one key present belongs to nobody here, so every value checked below has to come from
    // the defaults.
    Load(f, "Other=1\r\n");
    ReadDxfImportSettings(settings, f);
    EXPECT_EQ(settings.withLineNumbers, 1);
    EXPECT_EQ(settings.individual, 0);
    EXPECT_EQ(settings.offsetSelection, 1);
    EXPECT_EQ(settings.zFeed, 500);
    EXPECT_EQ(settings.spindleSpeed, 5000);
    EXPECT_EQ(settings.xyFeed, 1000);
    EXPECT_EQ(settings.materialTop, 10);
    EXPECT_EQ(settings.safeZ, 20);
    EXPECT_EQ(settings.constantVelocity, 1);
    EXPECT_EQ(settings.drillCycle, 81);
    EXPECT_EQ(settings.drillRetract, 20);
    EXPECT_EQ(settings.drillFeed, 500);
    EXPECT_EQ(settings.scaleValue, 1.0);
    EXPECT_EQ(settings.laserPower, 50);
    EXPECT_TRUE(settings.leadIn.empty());
    for (const DxfLayerEntry& e : settings.layers) {
        EXPECT_TRUE(e.used);
        EXPECT_TRUE(e.name.empty());
        EXPECT_EQ(e.xyFeed, 1000);
        EXPECT_EQ(e.drillCycle, 81);
        // All entries get the same stamp from the clock. That makes a 20-way tie, which
        // OldestLayerEntry settles with index 0.
        EXPECT_EQ(e.timeStamp, now);
    }
    EXPECT_EQ(settings.OldestLayerEntry(), 0);
}

TEST_F(DxfSettings, EntryKeysFallBackToTheGlobalsRead)
{
    // Each row names the entry to look at, which need not be the one its key is for. In the third
    // row the key is for entry 2 and entry 7 is checked, so 300 shows the fallback to the global
    // value; in the fourth the key is its own and 12.5 wins. The last row shows that text which is
    // no number reads as not used.
    struct Case {
        const char* lines;
        int entry;
        bool used;
        double zFeed;
    } cases[] = {
        {"DXF_LAYER_used_03=5\r\n", 3, true, 500},
        {"DXF_LAYER_used_03=0\r\n", 3, false, 500},
        {"DXF_ZFeed=300\r\nDXF_LAYER_ZFeed_02=12.5\r\n", 7, true, 300},
        {"DXF_ZFeed=300\r\nDXF_LAYER_ZFeed_07=12.5\r\n", 7, true, 12.5},
        {"DXF_LAYER_used_19=x\r\n", 19, false, 500},
    };
    for (const Case& c : cases) {
        ParaFile f(ParaFile::FindReplace);
        Load(f, c.lines);
        // The same record is read again for each row, so reading has to replace every value
        // checked. Entry 19 falls back to 300 in the fourth row and must be 500 again in the
        // fifth, where no global is given.
        ReadDxfImportSettings(settings, f);
        const DxfLayerEntry& e = settings.layers[static_cast<size_t>(c.entry)];
        EXPECT_EQ(e.used, c.used) << c.lines;
        EXPECT_EQ(e.zFeed, c.zFeed) << c.lines;
    }
}

TEST_F(DxfSettings, WritesAllKeysInOrderOnceAndReadsThemBack)
{
    settings.SetDefaults();
    // The values differ from the defaults, and the feed has a fraction, so a key that is dropped,
    // swapped or rounded shows when read back.
    settings.tangentialKnife = 1;
    settings.leadIn = "G90\nM3";
    settings.laserPower = 12.25;
    settings.layers[5].name = "Kontur A";
    settings.layers[5].used = false;
    settings.layers[5].xyFeed = 1234.7;
    settings.layers[5].timeStamp = 42;
    ParaFile f(ParaFile::FindReplace);
    Load(f, "Keep=1\r\n");
    ASSERT_TRUE(WriteDxfImportSettings(settings, f));
    // The second write must find and replace the keys of the first. If it appended them, the count
    // below would grow by 366.
    ASSERT_TRUE(WriteDxfImportSettings(settings, f));

    ParaFile back(ParaFile::FindReplace);
    // A second ParaFile on the same path sees what reached the disk, not what `f` holds in memory.
    ASSERT_TRUE(back.Open(Path("GuiSettings.txt")));
    const std::vector<std::string> keys = Keys(back);
    // One foreign key, 26 global keys, and 20 entries of 17 keys each: 367 in all.
    ASSERT_EQ(keys.size(), 1u + 26u + 340u);
    EXPECT_EQ(keys[0], "Keep");
    EXPECT_EQ(keys[1], "DXF_withLN");
    EXPECT_EQ(keys[26], "DXF_Leadout");
    const char* entryOrder[] = {"Name", "used", "Tool", "Drill", "Cycle", "Spindle", "MATTOP", "G0Z", "ZValue",
                                "ZFeed", "XYFeed", "drillZ", "drillR", "drillQ", "drillP", "drillFeed", "TimeStamp"};
    for (int n = 0; n < 20; ++n)
        for (int k = 0; k < 17; ++k) {
            char want[64];
            snprintf(want, sizeof want, "DXF_LAYER_%s_%02d", entryOrder[k], n);
            // Entries start at position 27, after "Keep" and the 26 globals. Entry 5, key "used"
            // (k = 1) is at 27 + 85 + 1 = 113, and the last one, entry 19 with k = 16, is at 366.
            EXPECT_EQ(keys[static_cast<size_t>(27 + n * 17 + k)], want);
        }
    wxString raw;
    ASSERT_TRUE(back.GetEntry("DXF_Leadin", raw));
    // The line break is stored as a backslash and an 'n', because a real one would split the value
    // over two lines of the file.
    EXPECT_EQ(raw, "G90\\nM3");

    DxfImportSettings read;
    read.clock = settings.clock;
    ReadDxfImportSettings(read, back);
    EXPECT_EQ(read.tangentialKnife, 1);
    EXPECT_EQ(read.leadIn, "G90\nM3");
    EXPECT_EQ(read.laserPower, 12.25);
    EXPECT_EQ(read.layers[5].name, "Kontur A");
    EXPECT_FALSE(read.layers[5].used);
    EXPECT_EQ(read.layers[5].xyFeed, 1234.7);
    EXPECT_EQ(read.layers[5].timeStamp, 42);
}

TEST_F(DxfSettings, LookupIsExactAndOldestPrefersTheLowestIndex)
{
    settings.SetDefaults();
    settings.layers[4].name = "Cut";
    settings.layers[9].name = "Cut";
    // Two entries carry the name; the search gives the lower index.
    EXPECT_EQ(settings.FindLayerEntry("Cut"), 4);
    EXPECT_EQ(settings.FindLayerEntry("CUT"), -1);
    settings.layers[0].timeStamp = now + 5;
    // Entry 0 is now newer than the rest, so the tie is among 1 to 19 and the lowest of them wins.
    // One second less at entry 13 then ends the tie.
    EXPECT_EQ(settings.OldestLayerEntry(), 1);
    settings.layers[13].timeStamp = now - 1;
    EXPECT_EQ(settings.OldestLayerEntry(), 13);
}

TEST_F(DxfSettings, ApplyGivesOptionsAndGlobalValues)
{
    settings.SetDefaults();
    settings.laserPower = 49.9;
    settings.laser = 1;
    settings.zDepth = -3;
    settings.scaleValue = 25.4;
    settings.leadOut = "M5\nM30";
    // One contour layer and one with points only: the global values have to reach both.
    PostProcessor pp = Drawing({{"a", true}, {"holes", false}});
    pp.layers[0].settings.enabled = false;
    pp.layers[0].settings.drillDepthFromPoint = true;
    pp.SetTangentialKnife(true); // the importer's choice for the drawing
    EXPECT_TRUE(ApplyDxfSettings(settings, pp));
    // The fraction is cut off, not rounded: 49.9 becomes 49.
    EXPECT_EQ(pp.laserPower, 49);
    EXPECT_TRUE(pp.laserMode);
    EXPECT_EQ(pp.scale, 25.4);
    EXPECT_EQ(pp.leadOut, "M5\nM30");
    EXPECT_TRUE(pp.IsTangentialKnife());
    for (const PPLayer& l : pp.layers) {
        EXPECT_EQ(l.settings.depth, -3);
        EXPECT_EQ(l.settings.xyFeed, 1000);
        EXPECT_FALSE(l.settings.drillDepthFromPoint);
    }
    EXPECT_FALSE(pp.layers[0].settings.enabled); // the edited flag stays
    EXPECT_EQ(pp.layers[0].settings.name, "a");
}

TEST_F(DxfSettings, IndividualModeTakesTheEntryOfTheLayersName)
{
    settings.SetDefaults();
    settings.individual = 1;
    settings.layers[2].name = "a";
    settings.layers[2].used = false;
    settings.layers[2].depth = -7;
    // A stamp far in the past, so that the check against `now` proves that using the entry renews
    // it.
    settings.layers[2].timeStamp = 1;
    now += 60;
    PostProcessor pp = Drawing({{"a", true}, {"b", true}, {"points", false}});
    // The result is false as soon as a contour layer finds no entry, yet "a" still gets its
    // values. "points" has no entry either, but holds no contour and does not count as missing.
    EXPECT_FALSE(ApplyDxfSettings(settings, pp)); // "b" has no entry
    EXPECT_EQ(pp.layers[0].settings.depth, -7);
    EXPECT_FALSE(pp.layers[0].settings.enabled);
    EXPECT_EQ(settings.layers[2].timeStamp, now);
    EXPECT_EQ(pp.layers[1].settings.depth, -99); // kept
    EXPECT_EQ(pp.layers[2].settings.depth, -99); // points only: assigned, kept
    EXPECT_TRUE(AssignDxfLayer(settings, pp, 2, false));
    // The drawing has layers 0 to 2; an index past the end or below zero is refused with false.
    EXPECT_FALSE(AssignDxfLayer(settings, pp, 3, true));
    EXPECT_FALSE(AssignDxfLayer(settings, pp, -1, true));
}

TEST_F(DxfSettings, StoringANewNameReplacesTheOldestEntry)
{
    settings.SetDefaults();
    std::vector<std::pair<std::string, bool>> names;
    for (int i = 0; i < 21; ++i)
        names.push_back({"L" + std::to_string(i), true});
    PostProcessor pp = Drawing(names);
    for (int i = 0; i < 20; ++i) {
        // Time has to move between the stores: each entry gets a stamp of its own, one second
        // after the previous, and L0 ends up as the single oldest. With a standing clock all
        // stamps would tie and the order of storing would be lost.
        now += 1;
        pp.layers[static_cast<size_t>(i)].settings.tool = i + 1;
        StoreDxfLayerEntry(settings, pp, i);
    }
    EXPECT_EQ(settings.layers[0].name, "L0");
    EXPECT_EQ(settings.layers[19].name, "L19");
    EXPECT_EQ(settings.layers[19].tool, 20);
    // L0 was stored first: the 21st name takes its entry
    StoreDxfLayerEntry(settings, pp, 20);
    EXPECT_EQ(settings.layers[0].name, "L20");
    EXPECT_EQ(settings.FindLayerEntry("L0"), -1);
    // a known name stays in its entry
    pp.layers[5].settings.tool = 77;
    // The name is looked up before an old entry is chosen, so L5 updates its own place and pushes
    // nobody out.
    StoreDxfLayerEntry(settings, pp, 5);
    EXPECT_EQ(settings.layers[5].tool, 77);
    EXPECT_EQ(settings.FindLayerEntry("L5"), 5);
}

// The section of the parameter export, through real files.
class ImportFilterSection : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The parameter files are shared by the whole process; closing first drops whatever an
        // earlier test left open.
        CloseParameterFiles();
        OpenParameterFiles();
        RegisterImportFilterSection();
    }
    void TearDown() override { CloseParameterFiles(); }
    qvtest::TempDir dir;
};

TEST_F(ImportFilterSection, ExportChangeImportGivesTheExportedKeys)
{
    ASSERT_TRUE(IsParaSectionRegistered(PARA_IMPORTFILTER));
    DxfImportSettings s;
    s.SetDefaults();
    s.xyFeed = 777;
    s.layers[3].name = "engrave";
    s.layers[3].depth = -0.5;
    ASSERT_TRUE(WriteDxfImportSettings(s, GuiSettingsFile));
    const wxString file = wxString::FromUTF8((dir / "export.ini").string());
    ASSERT_TRUE(ExportParameters(file, PARA_IMPORTFILTER));

    // Other values are written between export and import, so finding 777 and "engrave" again can
    // only be the work of the import.
    s.xyFeed = 5;
    s.layers[3].name = "other";
    ASSERT_TRUE(WriteDxfImportSettings(s, GuiSettingsFile));
    int taken = 0;
    ASSERT_TRUE(ImportParameterFile(file, PARA_IMPORTFILTER, taken, nullptr));
    // `taken` is a set of section bits, hence the test with & and not for equality.
    EXPECT_TRUE(taken & PARA_IMPORTFILTER);
    DxfImportSettings back;
    ReadDxfImportSettings(back, GuiSettingsFile);
    EXPECT_EQ(back.xyFeed, 777);
    EXPECT_EQ(back.layers[3].name, "engrave");
    EXPECT_EQ(back.layers[3].depth, -0.5);
}

TEST_F(ImportFilterSection, MissingEntryKeysArriveWithTheImportedGlobals)
{
    const fs::path file = dir / "import.ini";
    qvtest::WriteFile(file, "[Importfilter]\r\nDXF_Feedrate=640\r\nDXF_LAYER_Name_01=top\r\n");
    int taken = 0;
    // The import does not use a test clock, so its stamp can only be bounded from below by the
    // time just before it.
    const long before = wxGetLocalTime();
    ASSERT_TRUE(ImportParameterFile(wxString::FromUTF8(file.string()), PARA_IMPORTFILTER, taken, nullptr));
    ParaFile back(ParaFile::FindReplace);
    ASSERT_TRUE(back.Open(GuiSettingsFile.GetName()));
    DxfImportSettings s;
    ReadDxfImportSettings(s, back);
    EXPECT_EQ(s.xyFeed, 640);
    EXPECT_EQ(s.layers[1].name, "top");
    EXPECT_EQ(s.layers[1].xyFeed, 640);
    int stamp = 0;
    // The stamp is read from the file directly, since ReadDxfImportSettings fills in a missing one
    // from its clock and would hide that the key was not written. The same holds for "DXF_ZFeed"
    // below, which the reader would replace by its default.
    ASSERT_TRUE(back.ReadIndexedInt("DXF_LAYER_TimeStamp", 1, &stamp));
    EXPECT_GE(stamp, before);
    int zfeed = 0;
    EXPECT_TRUE(back.ReadInt("DXF_ZFeed", &zfeed)); // the complete key set
    EXPECT_EQ(zfeed, 500);
}

// The command-line import (every section of the file, nothing asked) takes
// the section through the same owner as the interactive import.
TEST_F(ImportFilterSection, CommandLineImportGivesWhatTheInteractiveImportGives)
{
    const fs::path gui = GuiSettingsFile.GetName().utf8_string();
    // Reads the file from disk at each call and keeps only the DXF_ lines, without their carriage
    // return, so two states can be compared as a whole, order included.
    auto dxfLines = [&gui] {
        std::vector<std::string> lines;
        std::istringstream text(qvtest::ReadFile(gui));
        for (std::string line; std::getline(text, line);)
            if (line.rfind("DXF_", 0) == 0)
                lines.push_back(line.substr(0, line.find('\r')));
        return lines;
    };
    // Round trip: export, change, import from the command line.
    DxfImportSettings s;
    s.SetDefaults();
    s.xyFeed = 777;
    s.leadIn = "G1 Z1\nG1 Z0";
    s.layers[3].name = "engrave";
    s.layers[3].depth = -0.5;
    s.layers[7].used = false;
    GuiSettingsFile.WriteInt("HPGL_Scale", 40);
    ASSERT_TRUE(WriteDxfImportSettings(s, GuiSettingsFile));
    const std::vector<std::string> exported = dxfLines();
    ASSERT_EQ(exported.size(), 26u + 20u * 17u);
    const wxString file = wxString::FromUTF8((dir / "export.ini").string());
    ASSERT_TRUE(ExportParameters(file, PARA_IMPORTFILTER));
    s.xyFeed = 5;
    s.leadIn = "G0";
    s.layers[3].name = "other";
    s.layers[7].used = true;
    ASSERT_TRUE(WriteDxfImportSettings(s, GuiSettingsFile));
    // Makes sure that the change reached the disk; otherwise the comparison after the import would
    // pass even if nothing was imported.
    ASSERT_NE(dxfLines(), exported);
    ImportAllParameters(file);
    // The lines include the time stamps, so a complete section must bring back the exported stamps
    // and not put in the time of the import.
    EXPECT_EQ(dxfLines(), exported);
    DxfImportSettings back;
    ReadDxfImportSettings(back, GuiSettingsFile);
    EXPECT_EQ(back.leadIn, "G1 Z1\nG1 Z0");
    EXPECT_FALSE(back.layers[7].used);
    EXPECT_NE(qvtest::ReadFile(gui).find("HPGL_Scale=40"), std::string::npos); // no section carries it

    // A section with a few keys: the others arrive as in the interactive
    // import, the entries with the imported globals and the import's time.
    GuiSettingsFile.WriteIndexedDouble("DXF_LAYER_XYFeed", 1, 9999);
    // Puts 9999 on disk as the feed of entry 1. The imported section has no such key, and the
    // entry must end with the imported global 640, not with this leftover.
    GuiSettingsFile.Write();
    const fs::path few = dir / "few.ini";
    qvtest::WriteFile(few, "[Importfilter]\r\nDXF_Feedrate=640\r\nDXF_LAYER_Name_01=top\r\n[Other]\r\nx=1\r\n");
    const long before = wxGetLocalTime();
    ImportAllParameters(wxString::FromUTF8(few.string()));
    ParaFile onDisk(ParaFile::FindReplace);
    ASSERT_TRUE(onDisk.Open(wxString::FromUTF8(gui.string())));
    DxfImportSettings got;
    ReadDxfImportSettings(got, onDisk);
    EXPECT_EQ(got.xyFeed, 640);
    EXPECT_EQ(got.layers[1].name, "top");
    EXPECT_EQ(got.layers[1].xyFeed, 640);
    EXPECT_EQ(got.layers[3].name, ""); // not in the file: the default
    int stamp = 0;
    ASSERT_TRUE(onDisk.ReadIndexedInt("DXF_LAYER_TimeStamp", 1, &stamp));
    EXPECT_GE(stamp, before);
    // Still 366 lines: the import replaced the keys and neither doubled nor dropped one.
    EXPECT_EQ(dxfLines().size(), 26u + 20u * 17u);
    int zfeed = 0;
    EXPECT_TRUE(onDisk.ReadInt("DXF_ZFeed", &zfeed));
    EXPECT_EQ(zfeed, 500);
    EXPECT_EQ(onDisk.FindEntry("x"), -1); // an unknown section is passed over
}

} // namespace
