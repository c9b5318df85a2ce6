// The GUI settings: reading, clamping, writing and the window geometries.
#include "config/configfiles.h"
#include "config/parafile.h"
#include "gui/state/guiparameters.h"
#include "machine/paraexport.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/frame.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class GuiParametersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Closes whatever an earlier test left open. The files are not opened here, because each
        // test first decides what the settings file holds.
        CloseParameterFiles();
        fs::create_directories(m_home / "config");
    }
    void TearDown() override { CloseParameterFiles(); }

    // Opens the configuration set with "GuiSettings.txt" holding `text`.
    void OpenWith(const std::string& text)
    {
        // The text has to be on disk before the files are opened. A test that calls this in a loop
        // closes the files at the end of each round.
        qvtest::WriteFile(m_home / "config" / "GuiSettings.txt", text);
        OpenParameterFiles();
    }
    // Reads the file itself and not the open configuration, so a match proves that a write has
    // reached the disk.
    std::string Disk() const { return qvtest::ReadFile(m_home / "config" / "GuiSettings.txt"); }
    static bool Has(const std::string& text, const std::string& line)
    {
        // The line end is part of the search, so "Opt_Dist=300" is not found in a line that reads
        // "Opt_Dist=3000".
        return text.find(line + "\r\n") != std::string::npos;
    }

    qvtest::TempDir m_home;
};

// Captures assertion messages instead of aborting.
struct AssertCatcher {
    // Installs the handler for the lifetime of the object; the destructor puts the previous one
    // back even when a test returns early.
    AssertCatcher() { s_last.clear(), m_old = wxSetAssertHandler(&Handler); }
    ~AssertCatcher() { wxSetAssertHandler(m_old); }
    static void Handler(const wxString&, int, const wxString&, const wxString& cond, const wxString& msg)
    {
        s_last = (msg.empty() ? cond : msg).utf8_string();
    }
    // Static because the assert handler is a plain function without an object. It keeps only the
    // latest text, so tests clear it between checks.
    static inline std::string s_last;
    wxAssertHandler_t m_old;
};

} // namespace

TEST_F(GuiParametersTest, DefaultsOfAFreshRecord)
{
    // Nothing is read from a file here, so these values come from the record's own initial state.
    GuiParameters p;
    EXPECT_EQ(p.LogLevel, 3);
    EXPECT_EQ(p.LogMask, 16);
    EXPECT_DOUBLE_EQ(p.JogSpeedValue, 1000.0);
    EXPECT_EQ(p.RulerWidth, 16);
    EXPECT_EQ(p.FontSize, 10);
    EXPECT_EQ(p.TextColor[TextCOMMENT], wxColour(112, 112, 112));
    EXPECT_EQ(p.TextColor[TextTOOL], wxColour(159, 0, 143));
    EXPECT_EQ(p.TextStyle[TextCOMMENT], 1);
    EXPECT_EQ(p.TextStyle[TextSPECIAL], 0);
    EXPECT_EQ(p.SelBackColorR, wxColour(0, 159, 0));
    EXPECT_DOUBLE_EQ(p.CoordScale, 0.7);
    EXPECT_FLOAT_EQ(p.MachineFrameColor[2], 0.2f);
    EXPECT_EQ(p.GraficMode, 8);
    EXPECT_DOUBLE_EQ(p.OptDist, 0.3);
    EXPECT_EQ(p.PreviewMaxLines, 100000);
    EXPECT_EQ(p.ToolAutoPop, 3000);
    for (int id = 0; id < NumWindowSizeIDs; ++id)
        EXPECT_FALSE(p.GetGeometry(id).valid);
    for (int id = 0; id < NumMsgBoxIDs; ++id)
        EXPECT_FALSE(p.GetDontAnoyFlag(id));
}

TEST_F(GuiParametersTest, LineLimitsAreClamped)
{
    struct Case {
        const char* text;
        int preview;
        int toolPath;
    } cases[] = {
        {"", 100000, 100000},
        {"PreviewMaxLines=5\r\nToolPathMaxLines=5\r\n", 10000, 10000},
        {"PreviewMaxLines=20000000\r\nToolPathMaxLines=2000000\r\n", 10000000, 1000000},
        {"PreviewMaxLines=123456\r\nToolPathMaxLines=654321\r\n", 123456, 654321},
    };
    // The value 5 is raised to 10000 for both entries, but the upper limits differ: 20000000 comes
    // down to 10000000 for the preview, and 2000000 to 1000000 for the tool path.
    for (const Case& c : cases) {
        OpenWith(c.text);
        GuiParameters p;
        // Differs from the default and from both limits, so it cannot be mistaken for a result of
        // the reading.
        p.PreviewMaxLines = 777777; // a missing entry resets to the default
        p.Read(GuiSettingsFile);
        EXPECT_EQ(p.PreviewMaxLines, c.preview) << c.text;
        EXPECT_EQ(p.ToolPathMaxLines, c.toolPath) << c.text;
        CloseParameterFiles();
    }
}

TEST_F(GuiParametersTest, ColoursNeedAllThreeEntries)
{
    // COMMENT has no third entry and must keep its default as a whole, without taking over 1 and
    // 2. In TOOL, 257 is 256 + 1 and leaves 1, while -1 leaves 255.
    OpenWith("ColorCOMMENT_00=1\r\nColorCOMMENT_01=2\r\n"
             "ColorTOOL_00=257\r\nColorTOOL_01=2\r\nColorTOOL_02=-1\r\n"
             "BackColorRun_00=9\r\nBackColorRun_01=8\r\nBackColorRun_02=7\r\n");
    GuiParameters p;
    p.Read(GuiSettingsFile);
    EXPECT_EQ(p.TextColor[TextCOMMENT], wxColour(112, 112, 112));
    EXPECT_EQ(p.TextColor[TextTOOL], wxColour(1, 2, 255)); // low 8 bits
    EXPECT_EQ(p.BackColorRun, wxColour(9, 8, 7));
}

TEST_F(GuiParametersTest, OptDistIsStoredInThousandths)
{
    OpenWith("Opt_Dist=250\r\n");
    GuiParameters p;
    p.Read(GuiSettingsFile);
    EXPECT_DOUBLE_EQ(p.OptDist, 0.25);
    // 0.2996 * 1000 is 299.6, so the expected 300 shows that the value is rounded; cutting it
    // would give 299.
    p.OptDist = 0.2996;
    ASSERT_TRUE(p.Write(GuiSettingsFile));
    EXPECT_TRUE(Has(Disk(), "Opt_Dist=300"));
}

TEST_F(GuiParametersTest, WriteAfterReadKeepsEveryValue)
{
    // Three things are mixed here: known entries, a path with an escaped line feed, and the entry
    // Camera, which the writer has to carry over unchanged.
    OpenWith("StyleSTRING=3\r\nStyleCOMMENT=0\r\nMachineFrameColor_00=0.1\r\nMachineFrameColor_01=0.5\r\n"
             "MachineFrameColor_02=0.9\r\nExternEditorPath=/usr/bin/editor\r\nrecentFiles_03=/a/b.nc\r\n"
             "NcFilePath=/x\\ny\r\nCamera=kept\r\n");
    GuiParameters p;
    p.Read(GuiSettingsFile);
    // The file holds a backslash and an n, which reading turns into one line feed. Writing has to
    // turn it back, or the entry would break into two lines.
    EXPECT_EQ(p.NcFilePath, "/x\ny");
    ASSERT_TRUE(p.Write(GuiSettingsFile));
    const std::string disk = Disk();
    // Entries that were not in the input, such as StyleSPECIAL, are written too, with the values
    // the record holds.
    for (const char* line : {"StyleSTRING=3", "StyleCOMMENT=0", "StyleSPECIAL=0", "MachineFrameColor_00=0.1",
                             "MachineFrameColor_01=0.5", "MachineFrameColor_02=0.9",
                             "ExternEditorPath=/usr/bin/editor", "recentFiles_03=/a/b.nc", "NcFilePath=/x\\ny",
                             "Camera=kept", "ColorSPECIAL_02=132", "SelForeColor_00=240", "doNotAnoy_07=0",
                             "FullBackupDone=0", "mainWindowMax=0", "recentFilesMax=0"})
        EXPECT_TRUE(Has(disk, line)) << line;
    // A second record read from the written file equals the first.
    CloseParameterFiles();
    // Opening the set again makes the second record depend on what was written, not on what was
    // still in memory.
    OpenParameterFiles();
    GuiParameters q;
    q.Read(GuiSettingsFile);
    for (int c = 0; c < NumTextClasses; ++c) {
        EXPECT_EQ(q.TextStyle[c], p.TextStyle[c]) << c;
        EXPECT_EQ(q.TextColor[c], p.TextColor[c]) << c;
    }
    EXPECT_EQ(q.recentFiles[3], "/a/b.nc");
    EXPECT_FLOAT_EQ(q.MachineFrameColor[1], 0.5f);
}

TEST_F(GuiParametersTest, GeometryCheckOnRead)
{
    struct Case {
        const char* text;
        bool valid;
        bool maximized;
    } cases[] = {
        {"mainWindowWidth=800\r\nmainWindowHeight=600\r\nmainWindowPosX=10\r\nmainWindowPosY=20\r\n", true, false},
        {"mainWindowWidth=5\r\nmainWindowHeight=800\r\nmainWindowPosX=10\r\nmainWindowPosY=20\r\nmainWindowMax=1\r\n",
         false, true},
        {"mainWindowWidth=800\r\nmainWindowHeight=5\r\nmainWindowPosX=10\r\nmainWindowPosY=20\r\n", false, false},
        {"mainWindowWidth=800\r\nmainWindowHeight=600\r\nmainWindowPosX=-5000\r\nmainWindowPosY=20\r\n", false, false},
        {"mainWindowWidth=800\r\nmainWindowHeight=600\r\nmainWindowPosX=10\r\n", false, false}, // no PosY
        {"mainWindowMax=1\r\n", false, true},
    };
    // A width or height of 5, a position off the display or a missing coordinate makes the whole
    // geometry invalid and the size -1 by -1. The maximized flag is read separately and survives,
    // as the second and the last case show.
    for (const Case& c : cases) {
        OpenWith(c.text);
        GuiParameters p;
        p.Read(GuiSettingsFile);
        const WindowGeometry& g = p.GetGeometry(WinMain);
        EXPECT_EQ(g.valid, c.valid) << c.text;
        EXPECT_EQ(g.maximized, c.maximized) << c.text;
        if (c.valid)
            EXPECT_EQ(wxRect(g.x, g.y, g.width, g.height), wxRect(10, 20, 800, 600));
        else
            EXPECT_EQ(wxSize(g.width, g.height), wxSize(-1, -1));
        CloseParameterFiles();
    }
}

TEST_F(GuiParametersTest, WindowsSaveAndRestoreTheirGeometry)
{
    OpenWith("");
    GuiParameters p;
    wxFrame* f = new wxFrame(nullptr, wxID_ANY, "Geometry");
    f->SetSize(120, 80, 400, 300);
    f->Show();
    qvtest::SaveScreenshot(f, "guiparameters_window");
    p.SaveWindowPosAndSize(f, WinEditor);
    // A copy, taken as the reference for the checks below. The position is compared with it and
    // not with 120, 80, because a window manager may place the window elsewhere.
    const WindowGeometry g = p.GetGeometry(WinEditor);
    EXPECT_TRUE(g.valid);
    EXPECT_EQ(wxSize(g.width, g.height), wxSize(400, 300));

    ASSERT_TRUE(p.Write(GuiSettingsFile));
    EXPECT_TRUE(Has(Disk(), "editorWindowWidth=400"));
    CloseParameterFiles();
    OpenParameterFiles();
    GuiParameters q;
    q.Read(GuiSettingsFile);
    EXPECT_TRUE(q.GetGeometry(WinEditor).valid);

    // Changes the size first, so that the restored 400 by 300 cannot simply be left over.
    f->SetSize(0, 0, 200, 100);
    q.LoadWindowPosAndSize(f, WinEditor);
    EXPECT_EQ(f->GetSize(), wxSize(400, 300));
    f->Move(0, 0);
    q.LoadWindowPos(f, WinEditor);
    EXPECT_EQ(f->GetPosition(), wxPoint(g.x, g.y));
    f->Destroy();

    // A reset geometry does not come back from the lines written before.
    q.ResetWindowGeometry();
    ASSERT_TRUE(q.Write(GuiSettingsFile));
    // The first record wrote this entry as 400, so its absence shows that writing an invalid
    // geometry removes the old line.
    EXPECT_EQ(Disk().find("editorWindowWidth"), std::string::npos);
}

TEST_F(GuiParametersTest, HintFlagsOnlyFromTheSettingsFile)
{
    OpenWith("doNotAnoy_02=1\r\nFullBackupDone=1\r\n");
    // This test uses the global record, which may hold values from earlier tests. After clearing
    // both flags, a true can only come from the file.
    guiParameters.ResetDontAnoyFlags();
    guiParameters.FullBackupDone = false;
    guiParameters.Read(GuiSettingsFile);
    EXPECT_TRUE(guiParameters.GetDontAnoyFlag(2));
    EXPECT_TRUE(guiParameters.FullBackupDone);

    guiParameters.SetDontAnoyFlag(5, true); // written at once
    EXPECT_TRUE(Has(Disk(), "doNotAnoy_05=1"));

    // An import file changes no flag; an export file carries them.
    const fs::path import = m_home / "import.ini";
    qvtest::WriteFile(import, "[GuiParameters]\r\ndoNotAnoy_02=0\r\ndoNotAnoy_06=1\r\nFullBackupDone=0\r\nFONTSIZE=14\r\n");
    ParaFile in(ParaFile::ReadOnly);
    ASSERT_TRUE(in.OpenAtSection(wxString::FromUTF8(import.string()), "GuiParameters"));
    // Reading from an open ParaFile takes the font size but leaves the flags alone: flag 2 stays
    // true against the 0 in the file, and flag 6 stays false against the 1.
    guiParameters.Read(in);
    EXPECT_EQ(guiParameters.FontSize, 14);
    EXPECT_TRUE(guiParameters.GetDontAnoyFlag(2));
    EXPECT_FALSE(guiParameters.GetDontAnoyFlag(6));
    EXPECT_TRUE(guiParameters.FullBackupDone);

    const fs::path exported = m_home / "export.ini";
    // The export gets no record as an argument and writes the global one, so it shows the imported
    // font size and the flag set above.
    ASSERT_TRUE(ExportParameters(wxString::FromUTF8(exported.string()), PARA_GUI));
    const std::string text = qvtest::ReadFile(exported);
    EXPECT_NE(text.find("[GuiParameters]"), std::string::npos);
    EXPECT_TRUE(Has(text, "doNotAnoy_05=1"));
    EXPECT_TRUE(Has(text, "FONTSIZE=14"));
    // Puts the defaults back, so that later tests do not inherit these values.
    guiParameters = GuiParameters();
}

TEST_F(GuiParametersTest, ImportReadsTheSectionAndSavesTheSettings)
{
    OpenWith("");
    const fs::path import = m_home / "import.ini";
    qvtest::WriteFile(import, "[GuiParameters]\r\nFONTSIZE=17\r\nJogSpeedValue=250.5\r\n");
    int imported = 0;
    ASSERT_TRUE(ImportParameterFile(wxString::FromUTF8(import.string()), PARA_GUI, imported, nullptr));
    // The result is a set of bits, one per kind of parameters, so the test looks at the GUI bit
    // and not at the whole number.
    EXPECT_EQ(imported & PARA_GUI, PARA_GUI);
    EXPECT_EQ(guiParameters.FontSize, 17);
    // The test never calls Write; the import itself has to save the settings it has read.
    EXPECT_TRUE(Has(Disk(), "JogSpeedValue=250.5"));
    guiParameters = GuiParameters();
}

TEST_F(GuiParametersTest, OutOfRangeIdsAreReported)
{
    AssertCatcher catcher;
    GuiParameters p;
    // Bad ids are tried at both ends of the range: 13 and 8 are too large, -1 is too small. The
    // getter still returns, with false as its answer.
    p.StoreGeometry(13, 10, 10, 100, 100, true);
    EXPECT_EQ(AssertCatcher::s_last, "id >= 0 && id < NumWindowSizeIDs");
    AssertCatcher::s_last.clear();
    EXPECT_FALSE(p.GetDontAnoyFlag(8));
    EXPECT_EQ(AssertCatcher::s_last, "id >= 0 && id < NumMsgBoxIDs");
    AssertCatcher::s_last.clear();
    p.SetDontAnoyFlag(-1, true);
    EXPECT_EQ(AssertCatcher::s_last, "id >= 0 && id < NumMsgBoxIDs");
}

TEST(WindowFit, ARectangleIsMovedAndShrunkIntoTheArea)
{
    const wxRect area(0, 30, 1024, 738); // a 1024x768 display with a top panel
    struct Case {
        wxRect in, out;
    } cases[] = {
        {{100, 100, 400, 300}, {100, 100, 400, 300}},   // inside: unchanged
        {{1500, 900, 400, 300}, {624, 468, 400, 300}},  // saved on a larger display
        {{900, 700, 400, 300}, {624, 468, 400, 300}},   // partly off at the right and the bottom
        {{-200, 0, 400, 300}, {0, 30, 400, 300}},       // left of and above the area
        {{50, 50, 1900, 1000}, {0, 30, 1024, 738}},     // larger than the area
    };
    // A rectangle of 400 by 300 can start at 0 + 1024 - 400 = 624 and 30 + 738 - 300 = 468 at the
    // most, which gives the second and third results. The last case is cut to the area's size
    // first and then moved to its corner.
    for (const Case& c : cases)
        EXPECT_EQ(FitIntoArea(c.in, area), c.out) << c.in.x << "," << c.in.y;
    // An empty area gives nothing to fit into, so the rectangle comes back unchanged.
    EXPECT_EQ(FitIntoArea(wxRect(5, 6, 7, 8), wxRect()), wxRect(5, 6, 7, 8));
}

TEST_F(GuiParametersTest, ASavedPositionPartlyOffTheDisplayIsFittedIntoItsWorkArea)
{
    const wxRect area = WorkAreaAt(wxPoint(0, 0));
    ASSERT_FALSE(area.IsEmpty());
    // Saved on a larger display: the top left corner still on this one.
    const int x = area.GetRight() - 40, y = area.GetBottom() - 40;
    // With x and y 40 pixels before the last column and row, the corner is on the display, so both
    // geometries count as valid although nearly all of each window lies outside. The main window
    // is also larger than the area.
    OpenWith(wxString::Format("userLoginWidth=420\r\nuserLoginHeight=260\r\nuserLoginPosX=%d\r\n"
                              "userLoginPosY=%d\r\nmainWindowWidth=%d\r\nmainWindowHeight=%d\r\n"
                              "mainWindowPosX=%d\r\nmainWindowPosY=%d\r\n",
                              x, y, area.width + 600, area.height + 300, x, y)
                 .utf8_string());
    GuiParameters p;
    p.Read(GuiSettingsFile);
    ASSERT_TRUE(p.GetGeometry(WinUserLogin).valid);
    ASSERT_TRUE(p.GetGeometry(WinMain).valid);
    wxDialog* d = new wxDialog(nullptr, wxID_ANY, "Login", wxDefaultPosition, wxSize(420, 260));
    // Only moves the dialog, whose size was set by its constructor. The whole dialog has to end up
    // inside the area, not just its corner.
    p.LoadWindowPos(d, WinUserLogin);
    EXPECT_TRUE(area.Contains(wxRect(d->GetPosition(), d->GetSize()))) << d->GetPosition().x << "," << d->GetPosition().y;
    d->Show();
    qvtest::SaveScreenshot(d, "guiparameters_fitted_dialog");
    d->Destroy();
    wxFrame* f = new wxFrame(nullptr, wxID_ANY, "Main");
    // Here moving is not enough: the saved size is 600 wider and 300 higher than the area, so the
    // frame has to be shrunk as well.
    p.LoadWindowPosAndSize(f, WinMain);
    EXPECT_TRUE(area.Contains(wxRect(f->GetPosition(), f->GetSize())));
    EXPECT_LE(f->GetSize().x, area.width);
    f->Destroy();
    CloseParameterFiles();
}
