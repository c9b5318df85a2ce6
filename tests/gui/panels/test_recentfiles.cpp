// The recent-file menu: order, limits, missing files and persistence.
#include "config/configfiles.h"
#include "config/messages.h"
#include "gui/state/guiparameters.h"
#include "gui/panels/recentfiles.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace {

// Drives the recent-file menu by adding real files from a temporary home and by sending menu
// events straight to OnMenu, then compares the order of its entries. The message box is replaced
// by a counter, so a report of a missing file can be checked without a dialog. Persistence is
// tested by destroying the menu, reading the settings file again and building a new menu from it.
int g_boxes = 0;
// Answers in place of a modal box, which would stop the test until someone pressed a button.
int CountBox(const wxString&, const wxString&, long)
{
    ++g_boxes;
    return wxOK;
}

class RecentFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CloseParameterFiles();
        fs::create_directories(m_home / "config");
        OpenParameterFiles();
        guiParameters = GuiParameters();
        frame = new wxFrame(nullptr, wxID_ANY, "Recent");
        // The handler in place before is kept so that TearDown can put it back for the tests that
        // follow.
        m_old = SetMessageBoxHandler(&CountBox);
        g_boxes = 0;
    }
    void TearDown() override
    {
        SetMessageBoxHandler(m_old);
        frame->Destroy();
        guiParameters = GuiParameters();
        // The files are closed here because the temporary home is a member and is removed only
        // after TearDown.
        CloseParameterFiles();
    }
    wxString MakeFile(const std::string& name)
    {
        qvtest::WriteFile(m_home / name, "G0 X0\n");
        return wxString::FromUTF8((m_home / name).string());
    }
    std::vector<wxString> Files(const RecentFiles& r)
    {
        std::vector<wxString> v;
        for (int i = 0; i < r.GetFileCount(); ++i)
            v.push_back(r.GetFile(i));
        return v;
    }
    // Position 0 is the newest file. The position must be that of a file entry, as the item found
    // there is used without a check.
    void Choose(RecentFiles& r, int position)
    {
        wxCommandEvent ev(wxEVT_MENU, r.FindItemByPosition(position)->GetId());
        r.OnMenu(ev);
    }
    // Reopens the settings as a restart would.
    void Restart()
    {
        CloseParameterFiles();
        OpenParameterFiles();
        // Blanking the parameters before reading makes sure that the paths seen afterwards come
        // from the file and not from memory.
        guiParameters = GuiParameters();
        guiParameters.Read(GuiSettingsFile);
    }

    qvtest::TempDir m_home;
    wxFrame* frame = nullptr;
    MessageBoxHandler m_old = nullptr;
};

} // namespace

TEST_F(RecentFilesTest, NewestFirstWithoutDuplicates)
{
    RecentFiles r(frame);
    std::vector<wxString> loaded;
    r.SetCallback([&](const wxString& path, const wxString& text) {
        EXPECT_TRUE(text.empty());
        loaded.push_back(path);
        r.AddFile(path); // as the main window's load function does
    });
    const wxString a = MakeFile("a.nc"), b = MakeFile("b.nc"), c = MakeFile("c.nc"), upper = MakeFile("A.nc");
    r.AddFile(a);
    r.AddFile(b);
    r.AddFile(c);
    r.AddFile(b);
    EXPECT_EQ(Files(r), (std::vector<wxString>{b, c, a}));
    r.AddFile(upper);
    EXPECT_EQ(r.GetFileCount(), 4); // letter case makes another entry
    // The order is now A.nc, b, c, a, so position 3 is the oldest entry. Choosing it runs the
    // callback, whose AddFile moves it to the front.
    Choose(r, 3);                   // a
    EXPECT_EQ(loaded, std::vector<wxString>{a});
    EXPECT_EQ(Files(r).front(), a);
    EXPECT_EQ(guiParameters.recentFiles[0], a);

    // Ten new files fill the menu to its limit and push out all four earlier ones.
    for (int i = 0; i < 10; ++i)
        r.AddFile(MakeFile("n" + std::to_string(i) + ".nc"));
    EXPECT_EQ(r.GetFileCount(), 10);
    EXPECT_EQ(r.FindEntry(b), nullptr); // the oldest went
    // Every entry keeps an id of its own.
    std::set<int> ids;
    for (int i = 0; i < 10; ++i)
        ids.insert(r.FindItemByPosition(i)->GetId());
    EXPECT_EQ(ids.size(), 10u);
}

TEST_F(RecentFilesTest, MissingFileIsReportedAndRemoved)
{
    const wxString a = MakeFile("a.nc"), b = MakeFile("b.nc"), c = MakeFile("c.nc");
    {
        RecentFiles r(frame);
        int calls = 0;
        r.SetCallback([&](const wxString&, const wxString&) { ++calls; });
        r.AddFile(a);
        r.AddFile(b);
        r.AddFile(c);
        // The menu reads c, b, a, so position 1 is the file just deleted. Choosing it shows one
        // box, skips the callback and drops the entry.
        fs::remove(fs::path(b.utf8_string()));
        Choose(r, 1);
        EXPECT_EQ(calls, 0);
        EXPECT_EQ(g_boxes, 1);
        EXPECT_EQ(Files(r), (std::vector<wxString>{c, a}));
        r.AddFile(b); // the freed id is used again
        EXPECT_EQ(r.GetFileCount(), 3);
        // AddFile took b although the file is gone. The first choice removes it again; the second
        // hits c, which exists, and since this callback adds nothing the order stays c, a.
        Choose(r, 0);
        Choose(r, 0); // gone again
        EXPECT_EQ(Files(r), (std::vector<wxString>{c, a}));
    }
    Restart();
    RecentFiles again(frame);
    EXPECT_EQ(Files(again), (std::vector<wxString>{c, a}));
}

TEST_F(RecentFilesTest, ClearHistory)
{
    {
        RecentFiles r(frame);
        for (int i = 0; i < 10; ++i)
            r.AddFile(MakeFile("f" + std::to_string(i) + ".nc"));
        wxCommandEvent ev(wxEVT_MENU, r.GetClearId());
        r.OnMenu(ev);
        EXPECT_EQ(r.GetFileCount(), 0);
        EXPECT_EQ(r.GetMenuItemCount(), 2u); // separator and "Clear history"
        // A cleared menu must take new files again, and only this one may come back after the
        // restart.
        r.AddFile(MakeFile("only.nc"));
    }
    Restart();
    RecentFiles again(frame);
    EXPECT_EQ(again.GetFileCount(), 1);
}

TEST_F(RecentFilesTest, PathsWithMenuCharactersAreShownAndLoadedAsTheyAre)
{
    fs::create_directories(m_home / "R&D_1");
    // In a menu label "&" marks the shortcut letter, and GTK uses "_" for that, so this path holds
    // both characters, one of them doubled.
    const wxString odd = MakeFile("R&D_1/a&&b_c.nc");
    {
        RecentFiles r(frame);
        std::vector<wxString> loaded;
        r.SetCallback([&](const wxString& path, const wxString&) { loaded.push_back(path); });
        r.AddFile(odd);
        EXPECT_EQ(r.FindItemByPosition(0)->GetItemLabelText(), odd); // what the operator reads
        EXPECT_EQ(r.GetFile(0), odd);
        EXPECT_NE(r.FindEntry(odd), nullptr);
        EXPECT_EQ(guiParameters.recentFiles[0], odd);
        Choose(r, 0);
        EXPECT_EQ(loaded, std::vector<wxString>{odd});
        EXPECT_EQ(g_boxes, 0);
        // Finding the entry again must work with the plain path, or the same file would be listed
        // twice.
        r.AddFile(odd); // moved, not doubled
        EXPECT_EQ(r.GetFileCount(), 1);
    }
    Restart();
    RecentFiles again(frame);
    EXPECT_EQ(again.GetFile(0), odd);
    EXPECT_EQ(again.FindItemByPosition(0)->GetItemLabelText(), odd);
}
