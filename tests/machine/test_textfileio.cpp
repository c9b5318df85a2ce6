// Replacing a whole file (editors, teach-in, macros, parameter exports):
// the old file's rights stay, a link is written through, a failure leaves
// the old file and no temporary file.
#include "machine/textfileio.h"

#include "tests/common/testutil.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Regular files in `dir`, links not counted.
int FilesIn(const fs::path& dir)
{
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        n += e.is_regular_file() && !e.is_symlink() ? 1 : 0;
    return n;
}

} // namespace

TEST(WriteFileReplacing, KeepsTheRightsAndWritesThroughALink)
{
    qvtest::TempDir dir(false);
    const fs::path file = dir / "Macro.txt";
    qvtest::WriteFile(file, "old\n");
    const fs::perms rights = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
    fs::permissions(file, rights);
    const fs::path link = dir / "link.txt";
    fs::create_symlink(file, link);

    ASSERT_TRUE(WriteFileReplacing(wxString::FromUTF8(link.string()), "new ä\n"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(qvtest::ReadFile(file), "new ä\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, rights);
    EXPECT_EQ(FilesIn(dir.path()), 1) << "no temporary file left behind";
}

TEST(WriteFileReplacing, AFailureLeavesTheOldFileAndNoTemporaryFile)
{
    qvtest::TempDir dir(false);
    // A folder in the file's place: the rename over it fails for any user.
    const fs::path target = dir / "Teach.nc";
    fs::create_directories(target / "inside");
    EXPECT_FALSE(WriteFileReplacing(wxString::FromUTF8(target.string()), "G1 X1\n"));
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_EQ(FilesIn(dir.path()), 0);
    // A folder that does not exist: nothing is created.
    EXPECT_FALSE(WriteFileReplacing(wxString::FromUTF8((dir / "missing" / "a.nc").string()), "x"));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}
