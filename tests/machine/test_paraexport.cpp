// Parameter export and import files: layout, macro and icon sections,
// registered sections of other owners, the safe forms of the import and a
// round trip into an empty configuration.
#include "machine/paraexport.h"
#include "machinetest.h"

#include "config/messages.h"
#include "config/paths.h"
#include "motion/machinestate.h"
#include "platform/storeregistry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/resource.h>
#include <csignal>

namespace fs = std::filesystem;
using mtest::Entry;

namespace {


// Exercises parameter export and both kinds of import on real files: a test fills the machine data
// or writes a file by hand, runs the transfer, then compares the text, the stored tables and the
// objects in memory. Bit masks choose the sections, and imported reports which ones were taken.
// ImportParameterFile updates memory and the stored files together, whereas ImportAllParameters
// copies sections into the stored files and changes nothing in memory but the folders. Answers
// plays the operator: it returns preset decisions, by default yes to module addresses and no to
// foreign folders, and records what was asked.
struct Answers : ParaImportQuestions {
    bool modules = true;
    bool folders = false;
    int asked = 0;
    wxString askedFolder;
    bool ConfirmModuleAddresses() override
    {
        ++asked;
        return modules;
    }
    bool ConfirmForeignFolder(const wxString&, const wxString& folder) override
    {
        askedFolder = folder;
        return folders;
    }
};

std::string Str(const fs::path& p) { return p.string(); }
wxString W(const fs::path& p) { return wxString::FromUTF8(p.string()); }

} // namespace

// A configuration of its own in the test folder: the twelve files opened
// there, the macro and icon folders below it.
class ExportTest : public ::testing::Test {
protected:
    void SetUp() override { Reopen(); }
    void TearDown() override
    {
        CloseParameterFiles();
        // Handlers registered by a test capture its local variables by reference, so a
        // registration must not outlive the test. Bits without an owner are unregistered here as
        // well.
        for (int bit : {PARA_HOTKEYS, PARA_GUI, PARA_VARIABLES, PARA_IOMAPPING})
            UnregisterParaSection(bit);
    }
    // Closes the files before resetting the data, and sets both folder names before opening them
    // again. Besides SetUp, the round trip calls this to start over with an empty configuration in
    // another folder.
    void Reopen()
    {
        CloseParameterFiles();
        mtest::ResetMachineData();
        GetGeneralParams().MacroDir = "macros";
        GetGeneralParams().IconDir = "icons";
        OpenParameterFiles();
        fs::create_directories(Config() / "macros");
        fs::create_directories(Config() / "icons");
    }
    // Asks Paths on each call instead of keeping the result, so Macros() and Icons() follow when
    // the parameter folder moves in the middle of a test.
    fs::path Config() const { return fs::path(Paths::GetParameterDir().utf8_string()); }
    fs::path Macros() const { return Config() / "macros"; }
    fs::path Icons() const { return Config() / "icons"; }
    // The export file's lines.
    std::vector<wxString> Lines(const fs::path& p)
    {
        ParaFile f(ParaFile::ReadOnly);
        // A failed open is reported but does not stop the test, because the fatal ASSERT macros
        // cannot be used in a function that returns a value. The caller then sees an empty list.
        EXPECT_TRUE(f.Open(W(p)));
        std::vector<wxString> lines;
        for (size_t i = 0; i < f.GetLineCount(); ++i)
            lines.push_back(f.GetLine(i));
        return lines;
    }
    // Takes a leading bracket as the mark of a section, which holds for macro text only because
    // the export escapes such lines. Repeated names are kept in file order, so three macro files
    // count as three entries.
    std::vector<wxString> Sections(const fs::path& p)
    {
        std::vector<wxString> names;
        for (const wxString& l : Lines(p))
            if (l.StartsWith("["))
                names.push_back(l);
        return names;
    }
    // Compares the beginning of a line, so a key with its equals sign asks whether the key is
    // present at all, and a key with a value also accepts longer values: numTools=1 would match
    // numTools=10.
    bool Has(const std::vector<wxString>& lines, const wxString& prefix)
    {
        for (const wxString& l : lines)
            if (l.StartsWith(prefix))
                return true;
        return false;
    }

    // Constructed before SetUp runs and destroyed after TearDown, so the parameter files are
    // closed before this object goes away.
    qvtest::TempDir dir;
};

TEST_F(ExportTest, SectionNamesAndMasks)
{
    EXPECT_EQ(ParaSectionName(PARA_MACHINE), "MachineParameters");
    EXPECT_EQ(ParaSectionName(PARA_IOMAPPING), "ioMapping");
    EXPECT_EQ(ParaSectionName(PARA_IMPORTFILTER), "Importfilter");
    // The modules bit has no section of its own; it widens what other sections carry. The value 3
    // has two bits set and therefore names no single section either.
    EXPECT_TRUE(ParaSectionName(PARA_MODULES).empty());
    EXPECT_TRUE(ParaSectionName(3).empty());
    EXPECT_EQ(ParaSectionMask("PitchCompensation"), PARA_PITCH);
    EXPECT_EQ(ParaSectionMask("Icons"), PARA_ICONS);
    // Section names are matched with their case: ToolList is known, toollist is not, and an
    // unknown name gives mask 0.
    EXPECT_EQ(ParaSectionMask("toollist"), 0);
    EXPECT_EQ(ParaSectionMask(""), 0);
}

TEST_F(ExportTest, ControllerAddressTravelsWithTheModules)
{
    GetGeneralParams().ControllerAdr = "00:0A:35:00:00:01";
    const fs::path a = dir / "a.ini", b = dir / "b.ini", c = dir / "c.ini";
    ASSERT_TRUE(ExportParameters(W(a), PARA_MACHINE));
    EXPECT_FALSE(Has(Lines(a), "ControllerAdr="));
    ASSERT_TRUE(ExportParameters(W(b), PARA_MACHINE | PARA_MODULES));
    EXPECT_TRUE(Has(Lines(b), "ControllerAdr=00:0A:35:00:00:01"));
    // With the modules bit alone there is no section to write, yet the export succeeds and leaves
    // an empty file.
    ASSERT_TRUE(ExportParameters(W(c), PARA_MODULES));
    EXPECT_TRUE(Lines(c).empty());
}

TEST_F(ExportTest, SectionOrderAndContent)
{
    ToolRecord t;
    t.number = 4;
    GetToolTable().AddTool(t);
    const fs::path p = dir / "all.ini";
    ASSERT_TRUE(ExportParameters(W(p), PARA_ALL));
    // The sections in export order; those of registered owners may follow.
    std::vector<wxString> sections = Sections(p);
    std::vector<wxString> expected = {"[MachineParameters]", "[Offsets]", "[ToolList]", "[UserVariables]"};
    ASSERT_GE(sections.size(), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sections.begin()));
    const wxString order[] = {"[MachineParameters]", "[Offsets]", "[ToolList]", "[Hotkeys]", "[GuiParameters]",
                              "[UserVariables]", "[ioMapping]", "[Macros]", "[Icons]", "[Logic]", "[Modbus]",
                              "[PitchCompensation]", "[Importfilter]"};
    // The cursor only moves forward. Several [Macros] in a row keep it in place, but a section
    // that comes too early in the file, such as [Offsets] ahead of [MachineParameters], makes the
    // later search run to the end of the list and fail.
    size_t at = 0;
    for (const wxString& name : sections) {
        while (at < std::size(order) && order[at] != name)
            ++at;
        EXPECT_LT(at, std::size(order)) << name;
    }
    std::vector<wxString> lines = Lines(p);
    EXPECT_EQ(lines[1], "Language=");
    EXPECT_TRUE(Has(lines, "Axis#0=X"));
    EXPECT_TRUE(Has(lines, "Resolution_08="));
    EXPECT_TRUE(Has(lines, "OffsetG92_08="));
    EXPECT_TRUE(Has(lines, "numTools=1"));
    // UTF-8 without a byte-order mark, CR LF line ends.
    std::string bytes = qvtest::ReadFile(p);
    // Searching from position 0 only makes this a test for the very first bytes: a byte-order mark
    // would shift the header, and a bare LF would break the match.
    EXPECT_EQ(bytes.rfind("[MachineParameters]\r\n", 0), 0u);
}

TEST_F(ExportTest, MacroSections)
{
    qvtest::WriteFile(Macros() / "M6.txt", "#LABEL tool change\r\nG0 Z50\r\n");
    qvtest::WriteFile(Macros() / "User01.txt", "one line\r\n");
    qvtest::WriteFile(Macros() / "PrgEnd.txt", "");
    qvtest::WriteFile(Macros() / "notes.doc", "not a macro");
    qvtest::WriteFile(Macros() / ".hidden.txt", "hidden");
    const fs::path p = dir / "m.ini";
    ASSERT_TRUE(ExportParameters(W(p), PARA_MACROS));
    // The empty PrgEnd.txt still gets its section, with NumLines=0, while the .doc file and the
    // hidden file are left out: three of the five files remain.
    EXPECT_EQ(Sections(p).size(), 3u);
    std::vector<wxString> lines = Lines(p);
    // The section is looked up by its file name, so the test does not depend on the order in which
    // the macro files are exported.
    auto it = std::find(lines.begin(), lines.end(), "Filename=M6.txt");
    ASSERT_NE(it, lines.end());
    EXPECT_EQ(*(it + 1), "NumLines=2");
    EXPECT_EQ(*(it + 2), "#LABEL tool change");
    EXPECT_EQ(*(it + 3), "G0 Z50");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "NumLines=0"), lines.end());
    EXPECT_FALSE(Has(lines, "Filename=.hidden.txt"));
    EXPECT_FALSE(Has(lines, "Filename=notes.doc"));
}

TEST_F(ExportTest, IconSections)
{
    std::string icon;
    // The bytes count up in steps of 7 and wrap at 256, so the data starts 00 07 0E 15, which is
    // the hex text expected below.
    for (int i = 0; i < 100; ++i)
        icon += static_cast<char>(i * 7);
    qvtest::WriteFile(Icons() / "User01.png", icon);
    qvtest::WriteFile(Icons() / "empty.jpg", "");
    const fs::path p = dir / "i.ini";
    ASSERT_TRUE(ExportParameters(W(p), PARA_ICONS));
    std::vector<wxString> lines = Lines(p);
    std::vector<wxString> expectedHead = {"[Icons]", "Filename=User01.png", "Filesize=100"};
    ASSERT_GE(lines.size(), 7u);
    EXPECT_TRUE(std::equal(expectedHead.begin(), expectedHead.end(), lines.begin()));
    EXPECT_EQ(lines[3].length(), 64u);
    EXPECT_EQ(lines[3].Left(8), "00070E15");
    EXPECT_EQ(lines[5].length(), 64u);
    EXPECT_EQ(lines[6].length(), 8u);
    EXPECT_EQ(lines[7], "[Icons]");
    EXPECT_EQ(lines[9], "Filesize=0");
    EXPECT_EQ(lines.size(), 10u);

    // Import: the icon comes back byte for byte, the empty one is deleted.
    fs::remove_all(Icons());
    fs::create_directories(Icons());
    // Filesize=0 in the file stands for deletion, so the target must exist beforehand for the
    // import to show that it removes it.
    qvtest::WriteFile(Icons() / "empty.jpg", "old content");
    int imported = 0;
    ASSERT_TRUE(ImportParameterFile(W(p), PARA_MACROS | PARA_ICONS, imported, nullptr));
    // Macros were requested too, but the file has no such section, so their bit stays clear: the
    // result tells what was found and taken, not what was asked for.
    EXPECT_EQ(imported, PARA_ICONS);
    EXPECT_EQ(qvtest::ReadFile(Icons() / "User01.png"), icon);
    EXPECT_FALSE(fs::exists(Icons() / "empty.jpg"));
}

TEST_F(ExportTest, MacroLinesBeginningWithABracketComeBackWhole)
{
    // Covers a line starting with a bracket, one that already looks escaped and one starting with
    // two backslashes. A leading backslash needs escaping too, or the import would strip one that
    // belonged to the macro. The bracket inside the G1 line is harmless because only the start of
    // a line matters.
    const std::string tricky = "#LABEL brackets\r\n[not a section]\r\n\\[already escaped\r\n\\\\x\r\nG1 X[#1+2]\r\n";
    const std::string plain = "#LABEL plain\r\nG0 X0\r\n(comment)\r\n";
    qvtest::WriteFile(Macros() / "M3.txt", tricky);
    qvtest::WriteFile(Macros() / "M4.txt", plain);
    const fs::path p = dir / "b.ini";
    ASSERT_TRUE(ExportParameters(W(p), PARA_MACROS));
    // Without the escape the line [not a section] would be counted here as a third section, and
    // the import would end the macro at that point.
    EXPECT_EQ(Sections(p).size(), 2u); // no line of a macro became a section
    std::vector<wxString> lines = Lines(p);
    EXPECT_TRUE(Has(lines, "(comment)"));

    fs::remove(Macros() / "M3.txt");
    fs::remove(Macros() / "M4.txt");
    int imported = 0;
    ASSERT_TRUE(ImportParameterFile(W(p), PARA_MACROS, imported, nullptr));
    EXPECT_EQ(qvtest::ReadFile(Macros() / "M3.txt"), tricky);
    EXPECT_EQ(qvtest::ReadFile(Macros() / "M4.txt"), plain);
    EXPECT_EQ(UnescapeMacroLine(EscapeMacroLine("\\\\[x")), "\\\\[x");
    EXPECT_EQ(EscapeMacroLine("G0 X0"), "G0 X0");
}

TEST_F(ExportTest, MacroSectionRules)
{
    qvtest::WriteFile(Macros() / "keep.txt", "keep\r\n");
    qvtest::WriteFile(Macros() / "M5.txt", "old\r\n");
    const fs::path p = dir / "hand.ini";
    // Five sections in turn: a name that climbs out of the folder, no name, a count that is not a
    // number, a count larger than the lines present, and a count of zero for an existing file.
    qvtest::WriteFile(p,
                      "[Macros]\r\nFilename=../escape.txt\r\nNumLines=1\r\nbad\r\n"
                      "[Macros]\r\nNumLines=1\r\nno name\r\n"
                      "[Macros]\r\nFilename=M7.txt\r\nNumLines=x\r\nbad count\r\n"
                      "[Macros]\r\nFilename=M8.txt\r\nNumLines=3\r\nonly one\r\n"
                      "[Macros]\r\nFilename=M5.txt\r\nNumLines=0\r\n");
    int imported = 0;
    // Sections that are passed over do not make the import fail; the ones after them are still
    // carried out.
    ASSERT_TRUE(ImportParameterFile(W(p), PARA_MACROS, imported, nullptr));
    EXPECT_FALSE(fs::exists(Config() / "escape.txt"));
    EXPECT_FALSE(fs::exists(Macros() / "M7.txt"));
    // Three lines were announced but the next section header follows after one. The header is not
    // swallowed as macro text, and the two absent lines are written as empty ones.
    EXPECT_EQ(qvtest::ReadFile(Macros() / "M8.txt"), "only one\r\n\r\n\r\n");
    EXPECT_FALSE(fs::exists(Macros() / "M5.txt"));
    // Without ClearDirectory a macro file that the import does not mention is left alone.
    EXPECT_TRUE(fs::exists(Macros() / "keep.txt"));
}

// A macro or icon file that cannot be written (its name taken by a folder)
// is said once in the message list, named with the reason; the other files
// of the import are written and the folder stays as it was.
TEST_F(ExportTest, AnImportedFileThatCannotBeWrittenIsSaidOnce)
{
    // The inner folder keeps the blocking folders from being empty, so neither a simple remove nor
    // a rename can put a file in their place.
    fs::create_directories(Macros() / "M3.txt" / "inside");
    fs::create_directories(Icons() / "User01.png" / "inside");
    const fs::path p = dir / "blocked.ini";
    // M4.txt comes after the blocked M3.txt, which shows that the import goes on after a failure.
    // The icon data 4142 is two bytes in hex, matching Filesize=2.
    qvtest::WriteFile(p, "[Macros]\r\nFilename=M3.txt\r\nNumLines=1\r\nnew\r\n"
                         "[Macros]\r\nFilename=M4.txt\r\nNumLines=1\r\nfour\r\n"
                         "[Icons]\r\nFilename=User01.png\r\nFilesize=2\r\n4142\r\n");
    const struct {
        const char* how;
        std::function<void()> import;
    } cases[] = {
        {"the import dialog",
         [&] {
             int imported = 0;
             // A fatal failure here leaves just the lambda; the loop still detaches the message
             // list and runs its checks.
             ASSERT_TRUE(ImportParameterFile(W(p), PARA_MACROS | PARA_ICONS, imported, nullptr));
         }},
        {"the start with a parameter file", [&] { ImportAllParameters(W(p)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        // Removed before each run, so the second way of importing has to write the file itself and
        // cannot pass on what the first one left behind.
        fs::remove(Macros() / "M4.txt");
        MessageRing list;
        SetGlobalMessageList(&list);
        c.import();
        // The list is local to this pass of the loop, so the global pointer is cleared before the
        // list is destroyed.
        SetGlobalMessageList(nullptr);
        EXPECT_EQ(qvtest::ReadFile(Macros() / "M4.txt"), "four\r\n");
        EXPECT_TRUE(fs::is_directory(Macros() / "M3.txt" / "inside"));
        EXPECT_TRUE(fs::is_directory(Icons() / "User01.png" / "inside"));
        std::vector<std::string> said;
        for (const wxString& l : list.GetLines())
            said.push_back(l.utf8_string());
        const std::vector<std::string> expected = {
            "The imported file " + Str(Macros() / "M3.txt") + " could not be written: Is a directory",
            "The imported file " + Str(Icons() / "User01.png") + " could not be written: Is a directory"};
        // Comparing the whole list catches a repeated or additional message as well as a missing
        // one, and fixes the order: the macro first, then the icon.
        EXPECT_EQ(said, expected);
    }
}

TEST_F(ExportTest, ClearDirectoryDeletesOnlyMacroAndIconFiles)
{
    for (const char* n : {"M3.txt", "a.png", "b.jpg"})
        qvtest::WriteFile(Macros() / n, "x");
    // None of these three may be touched: another file type, a hidden file, and a macro file one
    // level down, since clearing does not descend into subfolders.
    qvtest::WriteFile(Macros() / "notes.pdf", "keep");
    qvtest::WriteFile(Macros() / ".hidden.txt", "keep");
    fs::create_directories(Macros() / "sub");
    qvtest::WriteFile(Macros() / "sub" / "M4.txt", "keep");
    const fs::path p = dir / "clear.ini";
    // Clearing has to happen before the section's own file is written; in the reverse order M9.txt
    // would be deleted again.
    qvtest::WriteFile(p, "[Macros]\r\nClearDirectory=1\r\nFilename=M9.txt\r\nNumLines=1\r\nnew\r\n");
    int imported = 0;
    ASSERT_TRUE(ImportParameterFile(W(p), PARA_MACROS, imported, nullptr));
    EXPECT_FALSE(fs::exists(Macros() / "M3.txt"));
    EXPECT_FALSE(fs::exists(Macros() / "a.png"));
    EXPECT_FALSE(fs::exists(Macros() / "b.jpg"));
    EXPECT_TRUE(fs::exists(Macros() / "notes.pdf"));
    EXPECT_TRUE(fs::exists(Macros() / ".hidden.txt"));
    EXPECT_TRUE(fs::exists(Macros() / "sub" / "M4.txt"));
    EXPECT_EQ(qvtest::ReadFile(Macros() / "M9.txt"), "new\r\n");
}

TEST_F(ExportTest, ImportedFoldersOutsideTheParameterFolderNeedConsent)
{
    const fs::path victim = dir / "victim";
    fs::create_directories(victim);
    qvtest::WriteFile(victim / "precious.txt", "keep me");
    const fs::path p = dir / "evil.ini";
    // The combination matters: the machine section redirects the macro folder, and the macro
    // section that follows asks to clear it. If the redirection took effect without consent,
    // precious.txt would be lost.
    qvtest::WriteFile(p, "[MachineParameters]\r\nMacroDir=" + Str(victim) + "\r\nIconDir=sub/icons\r\n"
                         "[Macros]\r\nClearDirectory=1\r\nFilename=x.txt\r\nNumLines=1\r\nx\r\n");
    Answers no;
    int imported = 0;
    // Refusing the folder does not reject the rest. The macro section still runs, but on the
    // folder that stayed in force, so x.txt arrives in macros and the foreign folder keeps its
    // file.
    ASSERT_TRUE(ImportParameterFile(W(p), PARA_MACHINE | PARA_MACROS, imported, &no));
    EXPECT_EQ(no.askedFolder.utf8_string(), Str(victim));
    EXPECT_EQ(GetGeneralParams().MacroDir, "macros");
    EXPECT_EQ(GetGeneralParams().IconDir, "sub/icons"); // inside: taken without a question
    EXPECT_EQ(Entry(ParameterTableFile, "MacroDir"), "macros");
    EXPECT_TRUE(fs::exists(victim / "precious.txt"));
    EXPECT_TRUE(fs::exists(Macros() / "x.txt"));

    // At start (command line) nobody is asked: the folder is refused, and
    // the copied section keeps the stored folder.
    ImportAllParameters(W(p));
    EXPECT_EQ(GetGeneralParams().MacroDir, "macros");
    EXPECT_EQ(Entry(ParameterTableFile, "MacroDir"), "macros");
    EXPECT_TRUE(fs::exists(victim / "precious.txt"));

    // With the operator's consent the folder is used.
    Answers yes;
    yes.folders = true;
    // Macros are not in this mask, so the ClearDirectory line is not carried out although the
    // foreign folder is now in use.
    ASSERT_TRUE(ImportParameterFile(W(p), PARA_MACHINE, imported, &yes));
    EXPECT_EQ(Paths::GetMacroDir().utf8_string(), Str(victim));
    EXPECT_FALSE(IsInsideParameterDir(W(victim)));
    EXPECT_TRUE(IsInsideParameterDir("macros"));
    // A relative path is judged by where it leads from the parameter folder: macros stays inside,
    // while the leading .. takes this one out.
    EXPECT_FALSE(IsInsideParameterDir("../escape"));
}

TEST_F(ExportTest, ControllerAddressOnlyWithConsent)
{
    GetGeneralParams().ControllerAdr = "11:11:11:11:11:11";
    GetGeneralParams().DemoMode = 2; // controller hardware configured
    const fs::path p = dir / "mod.ini";
    qvtest::WriteFile(p, "[MachineParameters]\r\nControllerAdr=22:22:22:22:22:22\r\nDemoMode=2\r\n");
    Answers no;
    // Only the modules answer is turned to no. The machine section itself is still imported, so
    // the result has its bit without PARA_MODULES, and neither memory nor the stored table takes
    // the new address.
    no.modules = false;
    int imported = 0;
    ASSERT_TRUE(ImportParameterFile(W(p), PARA_MACHINE | PARA_MODULES, imported, &no));
    // The operator is asked once for the import, not once per address or section.
    EXPECT_EQ(no.asked, 1);
    EXPECT_EQ(imported, PARA_MACHINE);
    EXPECT_EQ(GetGeneralParams().ControllerAdr, "11:11:11:11:11:11");
    EXPECT_EQ(Entry(ParameterTableFile, "ControllerAdr"), "11:11:11:11:11:11");

    Answers yes;
    ASSERT_TRUE(ImportParameterFile(W(p), PARA_MACHINE | PARA_MODULES, imported, &yes));
    EXPECT_EQ(GetGeneralParams().ControllerAdr, "22:22:22:22:22:22");

    // A mask without the module addresses never takes the address.
    GetGeneralParams().ControllerAdr = "33:33:33:33:33:33";
    // There is nobody to ask here, and no need to: the address is left out because the mask lacks
    // PARA_MODULES, while the import as such succeeds.
    ASSERT_TRUE(ImportParameterFile(W(p), PARA_MACHINE, imported, nullptr));
    EXPECT_EQ(GetGeneralParams().ControllerAdr, "33:33:33:33:33:33");
}

TEST_F(ExportTest, ImportFileResults)
{
    int imported = 0;
    EXPECT_FALSE(ImportParameterFile(W(dir / "missing.ini"), PARA_ALL, imported, nullptr));
    qvtest::WriteFile(dir / "t.ini", "[ToolList]\r\nnumTools=1\r\nnumT_00=3\r\n[Icons]\r\n[Unknown]\r\n");
    // An empty mask is a failure even though the file can be read. A mask that matches no section,
    // as in the next step, succeeds with 0 imported.
    EXPECT_FALSE(ImportParameterFile(W(dir / "t.ini"), 0, imported, nullptr));
    ASSERT_TRUE(ImportParameterFile(W(dir / "t.ini"), PARA_MACROS, imported, nullptr));
    EXPECT_EQ(imported, 0);
    ASSERT_TRUE(ImportParameterFile(W(dir / "t.ini"), PARA_ALL, imported, nullptr));
    // An [Icons] header with nothing below it still counts as taken, and an unknown section is
    // passed over without an error.
    EXPECT_EQ(imported, PARA_TOOLS | PARA_ICONS);
    EXPECT_EQ(GetToolTable().Count(), 1);
    // The file said 3 and the stored table says 3.0: the table is written from the loaded tools
    // and not copied as text. It is also saved at once, so it is not left dirty.
    EXPECT_EQ(Entry(ToolTableFile, "numT_00"), "3.0");
    EXPECT_FALSE(ToolTableFile.IsDirty());
}

// An [Offsets] section with a few offset keys only (a predefined set's G54)
// takes those values and leaves the rest as they are: the other offsets, the
// comments and every offset's transformation.
TEST_F(ExportTest, APartialOffsetSectionKeepsWhatItDoesNotCarry)
{
    auto vec = [](double x, double y, double z) {
        AxisVector v;
        v[0] = x, v[1] = y, v[2] = z;
        return v;
    };
    MachineParams& mp = GetMachineParams();
    mp.WorkOffset[0] = vec(1, 2, 3);
    mp.WorkOffset[1] = vec(100, 50, -20);
    mp.OffsetComment[1] = "vice";
    // Both G54, index 0, and G55, index 1, get a rotation by 30 degrees, so the test sees whether
    // the set loses the transformation of the offset it names or of the one it does not.
    for (int k : {0, 1})
        mp.WorkTransformation[k].SetRotation(2, 30, Point3(0, 0, 0));
    qvtest::WriteFile(dir / "set.ini", "[Offsets]\r\nOffsetG54_00=0.0\r\nOffsetG54_01=0.0\r\nOffsetG54_02=-60.0\r\n");
    int imported = 0;
    ASSERT_TRUE(ImportParameterFile(W(dir / "set.ini"), PARA_OFFSETS, imported, nullptr));
    EXPECT_EQ(imported, PARA_OFFSETS);
    EXPECT_EQ(mp.WorkOffset[0], vec(0, 0, -60));
    EXPECT_EQ(mp.WorkOffset[1], vec(100, 50, -20));
    EXPECT_EQ(mp.OffsetComment[1], "vice");
    for (int k : {0, 1}) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(mp.WorkTransformation[k].IsRotated());
        EXPECT_NEAR(mp.WorkTransformation[k].MapAngle(0), 30, 1e-9);
    }
    EXPECT_EQ(Entry(ParameterTableFile, "OffsetG54_02"), "-60.0");
    // The stored table holds the transformation of G55 too, although the imported section never
    // mentioned it: the values kept in memory have to be written along with the new ones.
    EXPECT_EQ(Entry(ParameterTableFile, "G55TransNumOps"), "1");
    // A whole section, as an export writes it, replaces the transformations.
    mp.WorkTransformation[1].ClearAll();
    ASSERT_TRUE(ExportParameters(W(dir / "all.ini"), PARA_OFFSETS));
    mp.WorkTransformation[1].SetRotation(2, 45, Point3(0, 0, 0));
    ASSERT_TRUE(ImportParameterFile(W(dir / "all.ini"), PARA_OFFSETS, imported, nullptr));
    EXPECT_FALSE(mp.WorkTransformation[1].IsRotated());
    EXPECT_TRUE(mp.WorkTransformation[0].IsRotated());
}

TEST_F(ExportTest, SectionsOfOtherOwners)
{
    // Without an owner: left out of the export, passed over on import but
    // recorded as taken.
    const fs::path p = dir / "h.ini";
    ASSERT_TRUE(ExportParameters(W(p), PARA_HOTKEYS | PARA_GUI));
    EXPECT_TRUE(Lines(p).empty());
    qvtest::WriteFile(p, "[Hotkeys]\r\nHK_File_Version=3\r\n[GuiParameters]\r\nLogLevel=3\r\n");
    int imported = 0;
    ASSERT_TRUE(ImportParameterFile(W(p), PARA_ALL, imported, nullptr));
    EXPECT_EQ(imported, PARA_HOTKEYS | PARA_GUI);

    // A registered owner writes and reads its section.
    int loaded = 0;
    wxString seen;
    // An owner supplies a writer and a reader, and both receive the mask. The reader returns the
    // additional bits it has taken; a plain section returns 0 and its own bit is reported without
    // its help.
    RegisterParaSection(PARA_HOTKEYS, {[](ParaFile& f, int) { f.WriteInt("HK_File_Version", 3); },
                                       [&](ParaFile& f, int) {
                                           ++loaded;
                                           f.ReadText("HK_File_Version", &seen);
                                           return 0;
                                       }});
    // Module lines share this section with the ordinary mapping, so both handlers look at
    // PARA_MODULES. The reader reports that bit only when it was requested and the file holds a
    // module number above zero.
    RegisterParaSection(PARA_IOMAPPING, {[](ParaFile& f, int mask) {
                                             f.WriteInt("NumInputs", 1);
                                             if (mask & PARA_MODULES)
                                                 f.WriteInt("moduleNum", 1);
                                         },
                                         [](ParaFile& f, int mask) {
                                             int n = 0;
                                             return (mask & PARA_MODULES) && f.ReadInt("moduleNum", &n) && n > 0
                                                        ? static_cast<int>(PARA_MODULES)
                                                        : 0;
                                         }});
    ASSERT_TRUE(ExportParameters(W(p), PARA_HOTKEYS | PARA_IOMAPPING | PARA_MODULES));
    std::vector<wxString> expected = {"[Hotkeys]", "[ioMapping]"};
    EXPECT_EQ(Sections(p), expected);
    EXPECT_TRUE(Has(Lines(p), "moduleNum=1"));
    imported = 0;
    // PARA_IOMAPPING is left out of the mask on purpose: asking for the modules must be enough to
    // have the section read.
    ASSERT_TRUE(ImportParameterFile(W(p), PARA_HOTKEYS | PARA_MODULES, imported, nullptr));
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(seen, "3");
    // [ioMapping] is taken for the module addresses alone.
    EXPECT_EQ(imported, PARA_HOTKEYS | PARA_IOMAPPING | PARA_MODULES);
}

TEST_F(ExportTest, FailedExportKeepsThePreviousFile)
{
    const fs::path p = dir / "backup.ini";
    qvtest::WriteFile(p, "[ToolList]\r\nnumTools=0\r\n");
    const std::string before = qvtest::ReadFile(p);
    // 300 names of 51 characters are already 15300 bytes, well beyond the 4096 allowed below, so
    // the export is certain to hit the limit partway.
    for (int n = 1; n <= 300; ++n) {
        ToolRecord t;
        t.number = n;
        t.name = "a tool with a long enough name to make the file big";
        GetToolTable().AddTool(t);
    }
    // No room for the new file: every write beyond 4 KiB fails.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process. Ignored, it lets the write return an error that the
    // export can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered; the hard one keeps its value, so the old limit can be set
    // again afterwards.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    // The result is stored and checked later, so that the limit and the signal handler are back in
    // place before the test framework writes anything.
    const bool ok = ExportParameters(W(p), PARA_TOOLS);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(qvtest::ReadFile(p), before);
    // The new content must not be left behind under a temporary name next to the file it was meant
    // to replace.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
    // A folder that does not exist: false, nothing created.
    EXPECT_FALSE(ExportParameters(W(dir / "no" / "such.ini"), PARA_TOOLS));
}

TEST_F(ExportTest, ImportAllCopiesSections)
{
    // Written to disk first, so the import meets an older line with the same key and has to
    // replace it.
    ParameterTableFile.WriteDouble("OffsetG54_00", 1.0);
    ParameterTableFile.Write();
    const fs::path p = dir / "start.ini";
    qvtest::WriteFile(p, "[ToolList]\r\nnumTools=1\r\n\r\nnumT_00=9\r\n"
                         "[ToolList]\r\nnumTools=2\r\n"
                         "[Offsets]\r\nOffsetG54_00=5.0\r\nCommentG54=new\r\n"
                         "[Hotkeys]\r\nHK_File_Version=3\r\n"
                         "[Whatever]\r\nx=1\r\n");
    // No operator takes part in this import, and its results are looked for in the stored files.
    // The unknown section and its key are dropped without stopping the copy.
    ImportAllParameters(W(p));
    // The second [ToolList] empties the file again; the empty line ends a copy.
    EXPECT_EQ(ToolTableFile.GetLineCount(), 1u);
    EXPECT_EQ(Entry(ToolTableFile, "numTools"), "2");
    // Offsets replace the older lines of their keys.
    EXPECT_EQ(Entry(ParameterTableFile, "OffsetG54_00"), "5.0");
    EXPECT_EQ(Entry(ParameterTableFile, "CommentG54"), "new");
    EXPECT_EQ(mtest::LineOf(ParameterTableFile, "OffsetG54_00"), 0);
    EXPECT_EQ(Entry(HotkeysFile, "HK_File_Version"), "3");
    EXPECT_FALSE(ParameterTableFile.IsDirty());
    EXPECT_EQ(qvtest::ReadFile(Config() / "ToolTable.txt"), "numTools=2\r\n");
    // Nothing in memory changed but the folders.
    EXPECT_EQ(GetToolTable().Count(), 0);
}

TEST_F(ExportTest, ImportAllKeepsTheGuiKeysNoSectionCarries)
{
    // The drawing import's and the cameras' keys live in "GuiSettings.txt"
    // beside the GUI parameters; a [GuiParameters] section replaces only
    // the keys it brings.
    GuiSettingsFile.WriteInt("HPGL_Scale", 40);
    GuiSettingsFile.WriteInt("BMP_Threshold", 128);
    GuiSettingsFile.WriteInt("RULER_WIDTH", 16);
    // Saved before the import, so the check of the file on disk shows old and new keys merged
    // there and not just in memory.
    GuiSettingsFile.Write();
    const fs::path p = dir / "gui.ini";
    qvtest::WriteFile(p, "[GuiParameters]\r\nRULER_WIDTH=22\r\nLogLevel=4\r\n");
    ImportAllParameters(W(p));
    EXPECT_EQ(Entry(GuiSettingsFile, "RULER_WIDTH"), "22");
    EXPECT_EQ(Entry(GuiSettingsFile, "LogLevel"), "4");
    EXPECT_EQ(Entry(GuiSettingsFile, "HPGL_Scale"), "40");
    EXPECT_EQ(Entry(GuiSettingsFile, "BMP_Threshold"), "128");
    const std::string onDisk = qvtest::ReadFile(Config() / "GuiSettings.txt");
    EXPECT_NE(onDisk.find("HPGL_Scale=40"), std::string::npos);
    EXPECT_NE(onDisk.find("RULER_WIDTH=22"), std::string::npos);
    // The old value has to be gone from the file; a second line with the same key would leave it
    // open which of them counts.
    EXPECT_EQ(onDisk.find("RULER_WIDTH=16"), std::string::npos);
}

TEST_F(ExportTest, RoundTripIntoAnEmptyConfiguration)
{
    // A configuration with something in every category of this subsystem.
    GeneralParams& gp = GetGeneralParams();
    gp.MachineType = 5;
    gp.MachineDescr = "Plasma\ntable";
    gp.ThcDivider = 50;
    gp.MaintOpHours = 250;
    gp.IconDir = "myicons";
    MachineParams& mp = GetMachineParams();
    for (int n = 0; n < 9; ++n) {
        // A different resolution per axis, 200 to 208, makes values that end up on the wrong axis
        // show in the comparison.
        mp.Axis[n].Resolution = 200 + n;
        mp.Axis[n].MaxVelocity = 50;
        mp.Axis[n].MaxPosition = 1000;
        mp.Axis[n].DisplayAxis = n < 4;
    }
    mp.HomingOrder = 3;
    mp.JogSpeed[2] = 600;
    // The X axis is named twice, on channels 0 and 1, which makes channel 1 the slave of channel
    // 0. The check of SlaveChannel(0) at the end relies on this.
    int names[9] = {1, 1, 2, 3, 4};
    GetAxisConfig().Build(names);
    mp.WorkOffset[1][0] = 10.5;
    mp.WorkTransformation[1].SetOffset(mp.WorkOffset[1]); // as the offset dialog does
    mp.WorkOffset[OffsetG92][2] = -3;
    mp.OffsetComment[1] = "vice\nleft";
    mp.ParkPos[0] = 500;
    mp.SafeZLevel = 20;
    ToolRecord t;
    t.number = 2;
    t.place = 1;
    t.name = "Torch 45A";
    // The line break inside the text has to be stored in a form that fits on one line of the file
    // and come back as a real one, as with the machine description and the offset comment.
    t.material = "steel\n3mm";
    t.dia1 = 1.5;
    GetToolTable().AddTool(t);
    fs::create_directories(Config() / "myicons");
    qvtest::WriteFile(Macros() / "M3.txt", "#LABEL torch on\r\n[odd]\r\nM3\r\n");
    qvtest::WriteFile(Macros() / "User01.txt", "#LABEL \"probe\"\r\n");
    // 257 bytes run through all 256 values, zero included, and then repeat the first: index 256
    // gives -1, stored as 0xFF like index 0. At 32 bytes per line that is eight full lines and one
    // of a single byte.
    std::string png(257, '\0');
    for (size_t i = 0; i < png.size(); ++i)
        png[i] = static_cast<char>(255 - i);
    qvtest::WriteFile(Config() / "myicons" / "User01.png", png);

    // The source's parameter files, written the way the import writes them.
    ParameterTableFile.Clear();
    // The files are compared byte for byte after the import, so the order of these four writes is
    // part of the expectation. Changing it here or in the import alone would fail the test
    // although the values agree.
    GetAxisConfig().Save(ParameterTableFile);
    mp.WriteAxes(ParameterTableFile);
    gp.Write(ParameterTableFile, true);
    mp.WriteOffsets(ParameterTableFile);
    ParameterTableFile.Write();
    ToolTableFile.Clear();
    GetToolTable().Save(ToolTableFile);
    const std::string params = qvtest::ReadFile(Config() / "ParameterTable.txt");
    const std::string tools = qvtest::ReadFile(Config() / "ToolTable.txt");

    const fs::path exported = dir / "all.ini";
    ASSERT_TRUE(ExportParameters(W(exported), PARA_ALL));

    // An empty configuration elsewhere.
    qvtest::TempDir other;
    Reopen();
    // Proves that the new configuration starts out empty, so the equality below can only come from
    // the import.
    ASSERT_EQ(qvtest::ReadFile(Config() / "ParameterTable.txt"), "");
    int imported = 0;
    ASSERT_TRUE(ImportParameterFile(W(exported), PARA_ALL, imported, nullptr));
    const int ours = PARA_MACHINE | PARA_OFFSETS | PARA_TOOLS | PARA_VARIABLES | PARA_MACROS | PARA_ICONS;
    // Masked because the other sections depend on registered owners or on data this test does not
    // set up; their bits are neither required nor forbidden.
    EXPECT_EQ(imported & ours, ours);

    EXPECT_EQ(qvtest::ReadFile(Config() / "ParameterTable.txt"), params);
    EXPECT_EQ(qvtest::ReadFile(Config() / "ToolTable.txt"), tools);
    EXPECT_EQ(qvtest::ReadFile(Macros() / "M3.txt"), "#LABEL torch on\r\n[odd]\r\nM3\r\n");
    EXPECT_EQ(qvtest::ReadFile(Macros() / "User01.txt"), "#LABEL \"probe\"\r\n");
    // Reopen set the icon folder back to icons and did not create myicons. The file arrives there
    // only because the machine section, which carries IconDir, takes effect before the icon
    // sections are written.
    EXPECT_EQ(qvtest::ReadFile(Config() / "myicons" / "User01.png"), png);
    ToolRecord back;
    ASSERT_TRUE(GetToolTable().GetTool(back, 2, 1));
    EXPECT_EQ(back.material, "steel\n3mm");
    EXPECT_EQ(GetAxisConfig().SlaveChannel(0), 1);
    EXPECT_EQ(GetMachineParams().OffsetComment[1], "vice\nleft");
    EXPECT_EQ(GetGeneralParams().MachineDescr, "Plasma\ntable");
}

TEST_F(ExportTest, ProgramVariables)
{
    RealState().SetVar(150, 2.5);
    RealState().SetVar(999, -7);
    const fs::path p = dir / "vars.ini";
    ASSERT_TRUE(ExportParameters(W(p), PARA_VARIABLES));
    std::vector<wxString> lines = Lines(p);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "[UserVariables]");
    EXPECT_TRUE(Has(lines, "#150=2.5"));
    EXPECT_TRUE(Has(lines, "#999=-7.0"));

    // Both variables are set to zero so that the values checked afterwards must come from the file
    // and not from the state left by the export.
    RealState().SetVar(150, 0);
    RealState().SetVar(999, 0);
    int imported = 0;
    ASSERT_TRUE(ImportParameterFile(W(p), PARA_VARIABLES, imported, nullptr));
    EXPECT_EQ(imported, PARA_VARIABLES);
    EXPECT_DOUBLE_EQ(RealState().GetVar(150), 2.5);
    EXPECT_DOUBLE_EQ(RealState().GetVar(999), -7);
    EXPECT_EQ(Entry(VariableTableFile, "#150"), "2.5");
    // The imported values are in the stored variable table and already saved, as with the tool
    // table.
    EXPECT_FALSE(VariableTableFile.IsDirty());
}

TEST(MacroLineEscapes, RandomLinesComeBackUnchanged)
{
    // Mostly the characters that matter to the escape, so that short random lines often begin with
    // a bracket or with several backslashes.
    const char* alphabet[] = {"[", "\\", "]", "x", " "};
    // The fixed seed repeats the same sequence on every run with the same library, which keeps a
    // failure reproducible.
    std::srand(11);
    for (int round = 0; round < 2000; ++round) {
        wxString line;
        // Lengths run from 0 to 7, so empty lines are covered too.
        const int len = std::rand() % 8;
        for (int i = 0; i < len; ++i)
            line += alphabet[std::rand() % std::size(alphabet)];
        const wxString stored = EscapeMacroLine(line);
        // This is what keeps a macro line from being read as a section header, whatever the line
        // contains.
        EXPECT_FALSE(stored.StartsWith("[")) << stored;
        EXPECT_EQ(UnescapeMacroLine(stored), line) << line;
        // Lines that start with neither character must be stored as they are, so ordinary macro
        // text stays unchanged in the export file.
        if (!line.StartsWith("[") && !line.StartsWith("\\")) {
            EXPECT_EQ(stored, line);
        }
    }
}
