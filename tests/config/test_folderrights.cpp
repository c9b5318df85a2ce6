// The folder rights test of the five folders the program writes into.
#include <gtest/gtest.h>

#include "config/paths.h"
#include "machine/generalparams.h"
#include "../common/testutil.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Gives each test a temporary home with the program's folders. The parameter folder is config
// itself, the parent of backup and macros, so creating four paths makes all five folders.
class FolderRights : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* d : {"config/backup", "config/macros", "data", "tmp"})
            fs::create_directories(m_home / d);
        Paths::SetMacroDir(wxString::FromUTF8((m_home / "config" / "macros").string()));
    }
    // Replaces a folder by a plain file: nothing can be created in it, even
    // for root.
    void Spoil(const char* folder)
    {
        // The folder has to go first: a file cannot be written under a name that a folder holds.
        fs::remove_all(m_home / folder);
        qvtest::WriteFile(m_home / folder, "not a folder");
    }
    // Searches the whole tree, since the check could leave its file in any of the folders.
    size_t TestFilesLeft() const
    {
        size_t n = 0;
        for (const auto& e : fs::recursive_directory_iterator(m_home.path()))
            n += e.path().filename() == "Testfile.tst";
        return n;
    }

    qvtest::TempDir m_home;
};

} // namespace

TEST_F(FolderRights, AllWritable)
{
    wxString report;
    EXPECT_TRUE(Paths::CheckFolderRights(report));
    EXPECT_TRUE(report.empty()) << report;
    EXPECT_EQ(TestFilesLeft(), 0u);
}

TEST_F(FolderRights, EachFailingFolderHasItsLine)
{
    // The parameter folder has no case here: spoiling config would take macros and backup with it.
    const struct {
        const char* folder;
        const char* line;
    } cases[] = {
        {"config/macros", "Macrco File Folder has no access rights.\n"},
        {"data", "Logfile Folder has no access rights.\n"},
        {"config/backup", "Backup Folder has no access rights.\n"},
        {"tmp", "Tempfile Folder has no access rights.\n"},
    };
    for (const auto& c : cases) {
        // Makes the folder of the former round again, so that only one is spoiled at a time. This
        // needs the plain file removed at the end of each round, because create_directories fails
        // on a name that a file holds.
        SetUp();
        Spoil(c.folder);
        wxString report = "earlier text\n";
        EXPECT_FALSE(Paths::CheckFolderRights(report)) << c.folder;
        EXPECT_EQ(report, wxString("earlier text\n") + c.line);
        fs::remove(m_home / c.folder);
    }
}

TEST_F(FolderRights, AllFailTogether)
{
    fs::remove_all(m_home.path());
    fs::create_directories(m_home.path());
    // Takes macros and backup away too, so three spoiled names give five lines.
    Spoil("config");
    Spoil("data");
    Spoil("tmp");
    wxString report;
    EXPECT_FALSE(Paths::CheckFolderRights(report));
    EXPECT_EQ(report, "Parameter File Folder has no access rights.\n"
                      "Macrco File Folder has no access rights.\n"
                      "Logfile Folder has no access rights.\n"
                      "Backup Folder has no access rights.\n"
                      "Tempfile Folder has no access rights.\n");
}

TEST_F(FolderRights, TestWriteAccess)
{
    const fs::path dir = m_home / "data";
    // A stale test file of an earlier failed run is overwritten.
    qvtest::WriteFile(dir / "Testfile.tst", "old\ncontent\n");
    EXPECT_TRUE(Paths::TestWriteAccess(wxString::FromUTF8(dir.string())));
    EXPECT_FALSE(fs::exists(dir / "Testfile.tst"));
    EXPECT_FALSE(Paths::TestWriteAccess(wxString::FromUTF8((m_home / "missing").string())));
    // Testing a missing folder must not create it.
    EXPECT_FALSE(fs::exists(m_home / "missing"));
}
