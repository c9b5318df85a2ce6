// "Check for Updates" of the main window in demo mode against the real FTP
// update server on loopback, inside the network namespace the test runs
// in: a newer installer is asked for, downloaded to the path of the "Save
// Update" chooser and announced; without one the operator is told so.
#include "gui/mainframe/quorvane2frame.h"

#include "config/serviceaccount.h"
#include "gui/service/progupdate.h"
#include "gui/users/usermanagementgui.h"
#include "tests/common/testutil.h"
#include "tests/gui/mainframe/demoframe.h"
#include "tests/gui/mainframe/frameusers.h"
#include "tests/gui/service/ftpserver.h"

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/log.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using qvtest::BoxShown;
using qvtest::g_boxes;

// Records every box; the Yes/No question of the download is answered Yes.
int AnswerYes(const wxString& message, const wxString&, long style)
{
    // Every text is kept in the order shown, so a test can search the boxes after the menu handler
    // has returned.
    g_boxes.push_back(message);
    // wxYES goes back only to a box that offers Yes and No; a plain notice gets wxOK.
    return (style & wxYES_NO) ? wxYES : wxOK;
}

// The "Save Update" chooser confirmed with a path of the test's.
class ChosenPath : public wxFileDialog {
public:
    ChosenPath(wxWindow* parent, const wxString& path) : wxFileDialog(parent), m_path(path) {}
    int ShowModal() override
    {
        // The base ShowModal isn't called, so no window opens and nothing waits for a click.
        ++shown;
        offered = GetFilename();
        return wxID_OK;
    }
    wxString GetPath() const override { return m_path; }
    int shown = 0;
    wxString offered;

private:
    wxString m_path;
};

class UpdateFrame : public Quorvane2Frame {
public:
    using Quorvane2Frame::Quorvane2Frame;
    ChosenPath* chooser = nullptr;
    wxString target;

protected:
    wxFileDialog* SaveUpdateDialog() override
    {
        // Created on the first request, so a chooser that is still null proves that no save path
        // was asked for. It copies target at that moment, so target has to be set earlier. The
        // frame is its parent and deletes it.
        if (!chooser)
            chooser = new ChosenPath(this, target);
        return chooser;
    }
};

class UpdateFrameTest : public qvtest::DemoFrameTest<UpdateFrame> {
protected:
    void BeforeFrame() override
    {
        if (!std::getenv("QV_NET_DRIVER_NS"))
            GTEST_SKIP() << "runs only through tests/net/netns_run.sh";
        fs::create_directories(serverDir);
        fs::create_directories(downloads);
        server = std::make_unique<qvtest::FtpServer>(serverDir, "updater", "s3cret");
        ASSERT_TRUE(server->ready());
        // SetActiveTarget hands back the previous target, which the caller then owns, hence the
        // delete. Log messages go to stderr and can't open a dialog.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        users = std::make_unique<UserManagementGui>();
        SetUserManagement(users.get());
    }
    void AfterFrame() override
    {
        qvtest::LogInWith(*users, {}, Superuser);
        frame->UpdateAccessRights();
        ServiceAccount account;
        account.updateHost = "127.0.0.1";
        account.updateUser = "updater";
        account.updatePassword = "s3cret";
        frame->GetProgramUpdate().SetAccount(account);
        // The name differs from the installer's on the server, so a file found here shows that the
        // chooser's path was used and not the offered name.
        frame->target = wxString::FromUTF8((downloads / "setup.exe").string());
        SetMessageBoxHandler(&AnswerYes);
    }
    void AfterClose() override
    {
        // Unregistered before it is destroyed, so the global pointer never refers to a deleted
        // object.
        SetUserManagement(nullptr);
        users.reset();
        server.reset();
    }
    void CheckForUpdates()
    {
        wxCommandEvent e(wxEVT_MENU, Quorvane2Frame::ID_MENU_PROGRAM_UPDATE);
        e.SetEventObject(frame);
        // The event is processed before this call returns, so the tests check files and boxes
        // directly afterwards.
        frame->ProcessWindowEvent(e);
    }

    // Built from tmp during construction, so the base class must have set tmp by then.
    fs::path serverDir = tmp / "server";
    fs::path downloads = tmp / "downloads";
    std::unique_ptr<qvtest::FtpServer> server;
    std::unique_ptr<UserManagement> users;
};

} // namespace

TEST_F(UpdateFrameTest, ANewerInstallerIsDownloadedToTheChosenPath)
{
    std::string bytes(4000, '\0');
    // 13 is odd, so each 256 consecutive bytes hold every value once: i = 59 gives 768 % 256 = 0
    // and i = 237 gives 10, a line feed. A transfer that ended at a zero or converted line ends
    // would fail the comparison.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 13 + 1) % 256);
    qvtest::WriteFile(serverDir / "Quorvane2_V99.10_S1.exe", bytes);
    g_boxes.clear();
    CheckForUpdates();
    ASSERT_NE(frame->chooser, nullptr);
    EXPECT_EQ(frame->chooser->shown, 1);
    EXPECT_EQ(frame->chooser->offered, "Quorvane2_V99.10_S1.exe");
    EXPECT_EQ(qvtest::ReadFile(downloads / "setup.exe"), bytes);
    EXPECT_TRUE(BoxShown("The current version is:    99.10"));
    EXPECT_TRUE(BoxShown("execute this file"));
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
}

TEST_F(UpdateFrameTest, WithoutANewerInstallerTheOperatorIsTold)
{
    qvtest::WriteFile(serverDir / "Quorvane2_V0.10_S1.exe", "old");
    g_boxes.clear();
    CheckForUpdates();
    EXPECT_TRUE(BoxShown("No newer version of Quorvane2 is available."));
    EXPECT_EQ(frame->chooser, nullptr);
    EXPECT_FALSE(fs::exists(downloads / "setup.exe"));
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);

    // A server that refuses the account: no connection, said so.
    ServiceAccount wrong;
    wrong.updateHost = "127.0.0.1";
    wrong.updateUser = "updater";
    wrong.updatePassword = "wrong";
    frame->GetProgramUpdate().SetAccount(wrong);
    // Emptied so that a box from the first check can't satisfy the next expectation.
    g_boxes.clear();
    CheckForUpdates();
    EXPECT_TRUE(BoxShown("No connection to the server could be established."));
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
}
