// The program update against a real FTP server (pyftpdlib) on loopback,
// started by the test inside the network namespace the test runs in.
#include "config/configfiles.h"
#include "config/messages.h"
#include "gui/service/progupdate.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/gui/service/ftpserver.h"

#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/timer.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Box {
    std::string text;
    std::string caption;
};
std::vector<Box> g_boxes;
std::vector<int> g_answers; // answers to the Yes/No boxes in turn (Yes after them)
int Answer(const wxString& text, const wxString& caption, long style)
{
    g_boxes.push_back({text.utf8_string(), caption.utf8_string()});
    if (!(style & wxYES_NO))
        return wxOK;
    if (g_answers.empty())
        return wxYES;
    const int a = g_answers.front();
    g_answers.erase(g_answers.begin());
    return a;
}

class ProgUpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only inside a namespace of its own: never a server on this
        // machine's interfaces.
        if (!std::getenv("QV_NET_DRIVER_NS"))
            GTEST_SKIP() << "runs only through tests/net/netns_run.sh";
        CloseParameterFiles();
        fs::create_directories(m_home / "config");
        OpenParameterFiles();
        fs::create_directories(serverDir);
        fs::create_directories(downloads);
        server = std::make_unique<qvtest::FtpServer>(serverDir, "updater", "s3cret");
        ASSERT_TRUE(server->ready());
        g_boxes.clear();
        g_answers.clear();
        m_old = SetMessageBoxHandler(&Answer);
        // The toolkit's own log lines go to stderr, not into message boxes
        // that would wait for a person at the end of the run.
        delete wxLog::SetActiveTarget(new wxLogStderr);
    }
    void TearDown() override
    {
        SetMessageBoxHandler(m_old);
        server.reset();
        CloseParameterFiles();
    }
    // An installer of `size` bytes with a recognisable pattern.
    std::string Installer(const std::string& name, size_t size)
    {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 7 + 3) % 256);
        qvtest::WriteFile(serverDir / name, bytes);
        return bytes;
    }
    ServiceAccount Account(const char* password = "s3cret")
    {
        ServiceAccount a;
        a.updateHost = "127.0.0.1";
        a.updateUser = "updater";
        a.updatePassword = password;
        return a;
    }
    bool AnyBoxContains(const std::string& part)
    {
        for (const Box& b : g_boxes)
            if (b.text.find(part) != std::string::npos)
                return true;
        return false;
    }

    qvtest::TempDir m_home;
    fs::path serverDir = m_home / "server";
    fs::path downloads = m_home / "downloads";
    std::unique_ptr<qvtest::FtpServer> server;
    MessageBoxHandler m_old = nullptr;
};

} // namespace

TEST_F(ProgUpdateTest, ListsChoosesAndDownloadsInTenChunks)
{
    Installer("Quorvane2_V3.42_S1.exe", 10);
    const std::string bytes = Installer("Quorvane2_V3.43_S1.exe", 1000005);
    Installer("Quorvane2_V3.43_S2.exe", 10);
    Installer("QUORVANE2_V3.99_S1.exe", 10);
    qvtest::WriteFile(serverDir / "readme.txt", "not an installer");

    ProgUpdate up;
    up.SetAccount(Account());
    ASSERT_TRUE(up.CheckForUpdate());
    EXPECT_FALSE(up.IsConnected());
    EXPECT_EQ(up.GetInstallerList().size(), 4u);
    EXPECT_EQ(up.GetNewestVersion(), 343);
    EXPECT_EQ(up.GetUpdateText(), "New Update available, Version: 3.43.");

    const fs::path target = downloads / "setup.exe";
    up.ProceedUpdate(wxString::FromUTF8(target.string()), nullptr);
    EXPECT_EQ(qvtest::ReadFile(target), bytes);
    const std::vector<size_t> expected = {100000, 100000, 100000, 100000, 100000,
                                          100000, 100000, 100000, 100000, 100005};
    EXPECT_EQ(up.GetReadRequests(), expected);
    ASSERT_EQ(g_boxes.size(), 3u);
    EXPECT_EQ(g_boxes[0].caption, "Proceed Update");
    EXPECT_NE(g_boxes[0].text.find("Your installed version is: 3.42"), std::string::npos);
    EXPECT_NE(g_boxes[0].text.find("The current version is:    3.43"), std::string::npos);
    // 1,000,005 bytes are 0.95 MB, not none.
    EXPECT_NE(g_boxes[0].text.find("The size of the file is 0.95 MB"), std::string::npos) << g_boxes[0].text;
    EXPECT_EQ(g_boxes[1].caption, "Update - Warning");
    EXPECT_EQ(g_boxes[2].text, "Please close the application and execute this file:\n" + target.string());
    EXPECT_FALSE(up.IsConnected());
}

TEST_F(ProgUpdateTest, NoAnswerDownloadsNothing)
{
    Installer("Quorvane2_V3.50_S1.exe", 2 * 1048576 + 5);
    ProgUpdate up;
    up.SetAccount(Account());
    ASSERT_TRUE(up.CheckForUpdate());
    g_answers = {wxNO};
    const fs::path target = downloads / "setup.exe";
    up.ProceedUpdate(wxString::FromUTF8(target.string()), nullptr);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(up.IsConnected());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_NE(g_boxes[0].text.find("2.00 MB"), std::string::npos);
}

namespace {
std::vector<std::string> g_asserts;
void RecordAssert(const wxString&, int, const wxString&, const wxString& cond, const wxString& msg)
{
    g_asserts.push_back((cond + ": " + msg).utf8_string());
}
} // namespace

// The size is asked with SIZE alone, no listing of the name (the server's
// listing of a "_S6" installer, the bare name without a line end, would
// hold the toolkit's size question for good), and the download sets no
// socket flags that the toolkit refuses.
TEST_F(ProgUpdateTest, TheSizeIsAskedWithoutAListing)
{
    const std::string bytes = Installer("Quorvane2_V3.60_S6.exe", 3000);
    ProgUpdate up;
    up.SetAccount(Account());
    ASSERT_TRUE(up.CheckForUpdate());
    g_asserts.clear();
    const wxAssertHandler_t old = wxSetAssertHandler(&RecordAssert);
    const fs::path target = downloads / "setup.exe";
    up.ProceedUpdate(wxString::FromUTF8(target.string()), nullptr);
    wxSetAssertHandler(old);
    EXPECT_EQ(qvtest::ReadFile(target), bytes);
    ASSERT_FALSE(g_boxes.empty());
    EXPECT_NE(g_boxes[0].text.find("The size of the file is 0.00 MB"), std::string::npos) << g_boxes[0].text;
    EXPECT_EQ(g_asserts, std::vector<std::string>{});
    EXPECT_FALSE(up.IsConnected());
}

// A size question the server never answers ends when its time is up (on
// the test's clock, two seconds a look): the retrieval error, no download,
// no connection left.
TEST_F(ProgUpdateTest, AnUnansweredSizeQuestionEnds)
{
    Installer("Quorvane2_V3.60_S5.exe", 3000);
    ProgUpdate up;
    up.SetAccount(Account());
    ASSERT_TRUE(up.CheckForUpdate());
    int64_t t = 0;
    up.SetClock([&t] { return t += 2000; });
    g_boxes.clear();
    const fs::path target = downloads / "setup.exe";
    up.ProceedUpdate(wxString::FromUTF8(target.string()), nullptr);
    EXPECT_FALSE(fs::exists(target));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "An error occurred while retrieving the file.");
    EXPECT_FALSE(up.IsConnected());
}

TEST_F(ProgUpdateTest, BrokenTransferIsAFailure)
{
    Installer("Quorvane2_V3.50_S9.exe", 300000); // announced 5000 bytes larger
    ProgUpdate up;
    up.SetAccount(Account());
    ASSERT_TRUE(up.CheckForUpdate());
    const fs::path target = downloads / "setup.exe";
    up.ProceedUpdate(wxString::FromUTF8(target.string()), nullptr);
    EXPECT_FALSE(fs::exists(target)); // the partial file is removed
    EXPECT_TRUE(AnyBoxContains("An error occurred while reading the file."));
    EXPECT_FALSE(AnyBoxContains("execute this file"));
    EXPECT_TRUE(up.GetInstallerPath().empty());
}

TEST_F(ProgUpdateTest, TargetThatCannotBeWritten)
{
    Installer("Quorvane2_V3.50_S1.exe", 5000);
    ProgUpdate up;
    up.SetAccount(Account());
    ASSERT_TRUE(up.CheckForUpdate());
    const fs::path target = downloads / "missing-folder" / "setup.exe";
    up.ProceedUpdate(wxString::FromUTF8(target.string()), nullptr);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(AnyBoxContains("could not be created"));
    EXPECT_FALSE(AnyBoxContains("execute this file"));
}

TEST_F(ProgUpdateTest, RefusedLogIn)
{
    Installer("Quorvane2_V3.50_S1.exe", 5000);
    ProgUpdate up;
    up.SetAccount(Account("wrong"));
    EXPECT_FALSE(up.CheckForUpdate());
    EXPECT_FALSE(up.IsUpdateAvailable());

    // Found with the right password, then refused when downloading.
    ProgUpdate later;
    later.SetAccount(Account());
    ASSERT_TRUE(later.CheckForUpdate());
    later.SetAccount(Account("wrong"));
    later.ProceedUpdate(wxString::FromUTF8((downloads / "x.exe").string()), nullptr);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].text, "No connection to the server could be established.");
}

namespace {

// The modal progress window of the running download, or null.
wxDialog* DownloadWindow()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal() && d->GetTitle() == "Download Update")
            return d;
    return nullptr;
}

wxGauge* GaugeOf(wxWindow* window)
{
    for (wxWindow* child : window->GetChildren())
        if (auto* g = dynamic_cast<wxGauge*>(child))
            return g;
    return nullptr;
}

} // namespace

// A server that sends 300,000 of 1,000,000 bytes and then stalls, for good
// or until it drops both connections: the download ends with the reading
// error, without the partial file and without the connection; the clock of
// the stall check is the test's own (half a second a look).
TEST_F(ProgUpdateTest, AStalledOrDroppedTransferEnds)
{
    struct Case {
        const char* name;
        bool fastClock;
    } cases[] = {
        {"Quorvane2_V3.50_S8.exe", true},  // stalls for good
        {"Quorvane2_V3.51_S7.exe", false}, // stalls a second, then drops
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(serverDir);
        fs::create_directories(serverDir);
        Installer(c.name, 1000000);
        ProgUpdate up;
        up.SetAccount(Account());
        int64_t t = 0;
        if (c.fastClock)
            up.SetClock([&t] { return t += 500; });
        ASSERT_TRUE(up.CheckForUpdate());
        g_boxes.clear();
        const fs::path target = downloads / "setup.exe";
        up.ProceedUpdate(wxString::FromUTF8(target.string()), nullptr);
        EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(up.IsConnected());
        EXPECT_TRUE(up.GetInstallerPath().empty());
        ASSERT_EQ(g_boxes.size(), 2u);
        EXPECT_NE(g_boxes[0].text.find("The size of the file is 0.95 MB"), std::string::npos) << g_boxes[0].text;
        EXPECT_EQ(g_boxes[1].text, "An error occurred while reading the file. Bad internet connection?");
        EXPECT_EQ(DownloadWindow(), nullptr);
    }
}

// While the transfer stalls at 30 % the progress window has Cancel, and the
// end of the program ends its loop as it ends every modal window's (the
// innermost one cancelled): either way the download stops at once, its
// partial file goes, no error box, and the window is given back.
TEST_F(ProgUpdateTest, AStalledTransferIsCancelled)
{
    Installer("Quorvane2_V3.50_S8.exe", 1000000);
    const fs::path target = downloads / "setup.exe";
    for (const bool byButton : {true, false}) {
        SCOPED_TRACE(byButton ? "Cancel" : "program end");
        ProgUpdate up;
        up.SetAccount(Account());
        ASSERT_TRUE(up.CheckForUpdate());
        g_boxes.clear();
        int gauge = -1;
        bool hadCancel = false;
        wxTimer watch;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            wxDialog* window = DownloadWindow();
            wxGauge* bar = window ? GaugeOf(window) : nullptr;
            if (!bar || bar->GetValue() < 300000)
                return;
            watch.Stop();
            gauge = bar->GetValue();
            EXPECT_TRUE(fs::exists(target)); // the partial file, until the end
            auto* cancel = dynamic_cast<wxButton*>(window->FindWindow(wxID_CANCEL));
            hadCancel = cancel && cancel->IsShown() && cancel->IsEnabled();
            if (byButton) {
                qvtest::SaveScreenshot(window, "service_update_progress");
                wxCommandEvent click(wxEVT_BUTTON, wxID_CANCEL);
                click.SetEventObject(cancel);
                cancel->GetEventHandler()->ProcessEvent(click);
            } else {
                window->EndModal(wxID_CANCEL);
            }
        });
        watch.Start(20);
        up.ProceedUpdate(wxString::FromUTF8(target.string()), nullptr);
        watch.Stop();
        EXPECT_EQ(gauge, 300000);
        EXPECT_TRUE(hadCancel);
        EXPECT_FALSE(fs::exists(target));
        EXPECT_FALSE(up.IsConnected());
        ASSERT_EQ(g_boxes.size(), 1u); // the question only
        EXPECT_EQ(g_boxes[0].caption, "Proceed Update");
        EXPECT_EQ(DownloadWindow(), nullptr);
    }
}
