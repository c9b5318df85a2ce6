// The stored log filter settings and the dealer's service settings.
#include <gtest/gtest.h>

#include "config/logging.h"
#include "config/logsettings.h"
#include "config/parafile.h"
#include "config/serviceaccount.h"
#include "../common/testutil.h"

namespace {
// The files are written to "config" below the temporary home and opened by their bare names, so
// this folder must exist first. TearDown resets the filter because ApplyLogSettings changes it for
// the whole process.
class Settings : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(m_home / "config"); }
    void TearDown() override
    {
        SetLogLevel(7);
        SetLogCategoryMask(0x10);
    }
    qvtest::TempDir m_home;
};
} // namespace

TEST_F(Settings, LogFilterFromGuiSettings)
{
    // LogMask appears twice and the first entry counts. Taking the last one would give 99 instead
    // of 0.
    qvtest::WriteFile(m_home / "config" / "GuiSettings.txt", "Other=1\r\nLogLevel=5\r\nLogMask=0x30\r\nLogMask=99\r\n");
    ParaFile f(0);
    ASSERT_TRUE(f.OpenFile("GuiSettings.txt"));
    LogSettings s;
    ReadLogSettings(f, s);
    EXPECT_EQ(s.level, 5);
    EXPECT_EQ(s.mask, 0); // "0x30" reads as a decimal 0
    qvtest::WriteFile(m_home / "config" / "g2.txt", "LogMask=48\r\n");
    ParaFile g(0);
    ASSERT_TRUE(g.OpenFile("g2.txt"));
    LogSettings t;
    ReadLogSettings(g, t);
    EXPECT_EQ(t.level, 3); // missing: keeps its default
    EXPECT_EQ(t.mask, 48);
    // Applying goes through the same bit stripping as the setters: 0x15 becomes level 5 and 0x3F
    // becomes mask 0x30.
    ApplyLogSettings(LogSettings{0x15, 0x3F});
    EXPECT_EQ(GetLogLevel(), 5);
    EXPECT_EQ(GetLogCategoryMask(), 0x30);
}

TEST_F(Settings, LogFilterWrittenBack)
{
    ParaFile f(0);
    EXPECT_FALSE(f.OpenFile("GuiSettings.txt")); // created new
    // The mask is written in decimal, 0x2010 as 8208, because reading would turn a hexadecimal
    // text into 0.
    WriteLogSettings(f, LogSettings{6, 0x2010});
    ASSERT_TRUE(f.Write());
    EXPECT_EQ(qvtest::ReadFile(m_home / "config" / "GuiSettings.txt"), "LogLevel=6\r\nLogMask=8208\r\n");
}

TEST_F(Settings, ServiceAccountHasNoBuiltInValues)
{
    // Two keys are left out on purpose: what the file does not give must come back empty.
    qvtest::WriteFile(m_home / "config" / "dealer.txt", "UpdateHost=files.example.net\r\nUpdateUser=dl\r\n");
    ParaFile f(1);
    ASSERT_TRUE(f.OpenFile("dealer.txt"));
    ServiceAccount a;
    ReadServiceAccount(f, a);
    EXPECT_EQ(a.updateHost, "files.example.net");
    EXPECT_EQ(a.updateUser, "dl");
    EXPECT_EQ(a.updatePassword, "");
    EXPECT_EQ(a.supportMail, "");
}
