// Macro slots, their file names and the descriptions read from the label
// line of each macro file.
#include "machine/macros.h"
#include "machinetest.h"

#include "config/paths.h"

#include <gtest/gtest.h>

#include <filesystem>

// Checks how macro slots map to file names and how a slot's description is taken from the first
// line of its text file, with a default text when that line gives none. SetUp resets the machine
// data, sets the macro folder and creates it. Label then writes raw bytes to the file of a slot
// and Of reads the description back through MacroLabel, so both sides depend on MacroFileName and
// the same folder.
class MacroSlotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mtest::ResetMachineData();
        GetGeneralParams().MacroDir = "macros";
        folder = std::filesystem::path(Paths::GetMacroDir().utf8_string());
        std::filesystem::create_directories(folder);
    }
    void Label(int slot, const std::string& bytes)
    {
        qvtest::WriteFile(folder / (MacroFileName(slot).utf8_string() + ".txt"), bytes);
    }
    std::string Of(int slot) { return MacroLabel(slot).utf8_string(); }

    // Constructed with the fixture, so it exists before SetUp asks Paths for the macro folder.
    qvtest::TempDir dir;
    std::filesystem::path folder;
};

TEST_F(MacroSlotTest, FileNames)
{
    // User slots start at 36 and the number is slot - 35, padded to two digits: 36 gives User01,
    // 135 gives User100.
    struct {
        int slot;
        const char* name;
    } cases[] = {{0, "M3"}, {3, "M6"}, {17, "M66"}, {19, "G74"}, {29, "G89"}, {30, "Startup"},
                 {35, "PrgResume"}, {36, "User01"}, {55, "User20"}, {135, "User100"}};
    for (auto c : cases)
        EXPECT_EQ(MacroFileName(c.slot), c.name) << c.slot;
    EXPECT_EQ(NumMacroMessageTexts, 111);
}

TEST_F(MacroSlotTest, DefaultDescriptions)
{
    EXPECT_EQ(Of(3), "Automatic tool change");
    // Slot 42 is user index 42 - 36 = 6, shown counted from one as #7.
    EXPECT_EQ(Of(42), "User defined macro #7");
    EXPECT_EQ(UserMacroLabel(6), "User defined macro #7");
    EXPECT_FALSE(UserMacroExists(6));
    // A macro folder that does not exist behaves like an empty one.
    GetGeneralParams().MacroDir = "nowhere";
    EXPECT_EQ(Of(0), "Spindle start CW");
}

TEST_F(MacroSlotTest, LabelLines)
{
    // Unquoted text is trimmed, while a closed pair of quotes keeps its inner blanks.
    struct {
        const char* firstLine;
        const char* expected; // nullptr: the default description
    } cases[] = {
        {"#LABEL  Change the tool", "Change the tool"},
        {"(#LABEL inside text)", "inside text)"},
        {"#label lower case", nullptr},
        {"#LABEL   ", nullptr},
        {"#LABEL \"\"", nullptr},
        {"#LABEL \"", nullptr},
        {"#LABEL \"  spaced out  \"", "  spaced out  "},
        {"#LABEL \"open only", "\"open only"},
        {"#LABEL\ttabbed\t", "tabbed"},
    };
    for (auto c : cases) {
        Label(3, std::string(c.firstLine) + "\r\nM6 body\r\n");
        EXPECT_EQ(Of(3), c.expected ? c.expected : "Automatic tool change") << c.firstLine;
    }
}

TEST_F(MacroSlotTest, OnlyTheFirstLineCountsAndLineEnds)
{
    Label(0, "G0 X0\n#LABEL second line\n");
    EXPECT_EQ(Of(0), "Spindle start CW");
    Label(0, "#LABEL lone CR\rG0 X0\r");
    EXPECT_EQ(Of(0), "lone CR");
    Label(0, "");
    EXPECT_EQ(Of(0), "Spindle start CW");
    Label(0, "\xEF\xBB\xBF#LABEL with BOM");
    EXPECT_EQ(Of(0), "with BOM");
    // The literal is split because the c after \xFC would otherwise be read as another hex digit.
    Label(0, "#LABEL Spindel r\xFC" "ckw\xE4" "rts"); // single-byte text
    EXPECT_EQ(Of(0), "Spindel rückwärts");
}

TEST_F(MacroSlotTest, UserMacros)
{
    Label(36, "#LABEL Probe the part\r\n");
    EXPECT_EQ(UserMacroLabel(0), "Probe the part");
    EXPECT_EQ(MacroLabel(36), UserMacroLabel(0));
    EXPECT_TRUE(UserMacroExists(0));
    // Any kind of entry counts.
    std::filesystem::create_directory(folder / "User05.txt");
    EXPECT_TRUE(UserMacroExists(4));
    EXPECT_EQ(UserMacroLabel(4), "User defined macro #5");
}
