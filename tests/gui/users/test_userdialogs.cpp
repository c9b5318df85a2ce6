// The user management dialog, its rights tree and the password and user
// name dialogs.
#include "gui/widgets/mytextctrl.h"
#include "gui/users/chgpwddialog.h"
#include "gui/users/chgusrnamedialog.h"
#include "gui/users/userdialog.h"
#include "gui/users/wxchecktree.h"
#include "tests/common/screenshot.h"
#include "tests/gui/users/userstest.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/listbox.h>

using namespace userstest;

namespace {

// Tests user management through its store, UserManagementGui, and through the dialogs it opens.
// The fixture adds users 6, 7 and 8 behind the five built-in ones and registers the store
// globally; a test then picks who is logged in, selects a user and looks at the rights entries,
// the stored rights, the message boxes or the file. Users are addressed in two ways: by position
// in the list (SelectUser, DeleteUser, LogInAs) and by id (FindUser, RightsOf), so position 5 is
// at first user 6. Modal dialogs are driven by ModalSteps, which must be set up before the call
// that blocks.
class UserDialogTest : public UsersTest {
protected:
    void SetUp() override
    {
        UsersTest::SetUp();
        OpenWith("");
        um = std::make_unique<UserManagementGui>();
        SetUserManagement(um.get());
        for (int id : {6, 7, 8})
            um->Users().push_back({id, wxString::Format("User %d", id), User, NoPasswordMarker, 0, false});
        // The only right given here belongs to the last user, so DeletingUsers can check that it
        // stays with id 8 when his position changes.
        um->UserRights().push_back({8, 11020000});
    }
    void TearDown() override
    {
        // The store must let go of the dialog before it is destroyed, and the global pointer is
        // cleared before the store itself is freed; otherwise either would be left pointing at a
        // dead object.
        if (dlg) {
            um->SetDialog(nullptr);
            dlg->Destroy();
        }
        SetUserManagement(nullptr);
        um.reset();
        UsersTest::TearDown();
    }
    // Copies the record into the current user, without a password check. Later edits to the list
    // entry do not reach that copy, so a test must prepare the record before it calls this.
    void LogInAs(int position) { const_cast<UserRecord&>(um->GetCurrentUser()) = um->GetUsers()[position]; }
    // The dialog shown without a modal loop, attached to the store.
    void Attach()
    {
        dlg = new UserDialog(nullptr);
        um->SetDialog(dlg);
        um->FillUserList();
        dlg->Show();
    }
    // The index found is used unchecked, so the id must exist in the rights tree.
    const RightsTreeEntry& Entry(int rightId) { return um->GetRightsTreeEntries()[um->FindRightsEntry(rightId)]; }
    // A failed ASSERT leaves only this helper; the test that called it runs on.
    void Toggle(int rightId) { ASSERT_TRUE(dlg->RightsTree->ToggleCheck(Entry(rightId).item)); }
    std::vector<int> RightsOf(int userId)
    {
        std::vector<int> v;
        for (const UserRight& r : um->GetUserRights())
            if (r.userId == userId)
                v.push_back(r.rightId);
        return v;
    }

    std::unique_ptr<UserManagementGui> um;
    UserDialog* dlg = nullptr;
};

} // namespace

TEST_F(UserDialogTest, OpeningShowsTheLoggedInUser)
{
    LogInAs(1); // Administrator
    // Set inside the modal step, so the test fails if the dialog never appeared and the
    // expectations in the step never ran.
    bool checked = false;
    ModalSteps steps({[&] {
        UserDialog* d = FindModal<UserDialog>();
        if (!d)
            return false;
        EXPECT_EQ(d->UserList->GetCount(), 8u);
        EXPECT_EQ(d->UserList->GetSelection(), 1);
        EXPECT_TRUE(um->GetRightsTreeEntries()[um->FindRightsEntry(11000000)].checked);
        EXPECT_TRUE(d->ButtonCopy->IsEnabled());
        EXPECT_TRUE(d->ButtonChangePwd->IsEnabled());
        EXPECT_FALSE(d->ButtonDelete->IsEnabled()); // built-in user 2
        checked = true;
        d->EndModal(wxID_CANCEL);
        return true;
    }});
    um->ShowDialog();
    EXPECT_TRUE(checked);
    // The store must not keep a pointer to the dialog once the modal call has returned.
    EXPECT_EQ(um->GetDialog(), nullptr);
}

TEST_F(UserDialogTest, WhoMayEditWhichRights)
{
    LogInAs(1); // Administrator: built-in users are locked
    um->SelectUser(2);
    // Starts at 1: entry 0 is not part of this check.
    for (size_t i = 1; i < um->GetRightsTreeEntries().size(); ++i)
        EXPECT_TRUE(um->GetRightsTreeEntries()[i].disabled) << i;
    um->SelectUser(5); // user 6: what the administrator holds, with "Edit User"
    EXPECT_FALSE(Entry(11010000).disabled);
    EXPECT_TRUE(Entry(1000000).disabled); // superuser functions he lacks
    LogInAs(0);
    // The user is selected again after each new login, because the disabled flags are checked for
    // the pair of logged-in and selected user. No dialog is attached here; the store's entries
    // alone carry the result.
    um->SelectUser(2);
    EXPECT_FALSE(Entry(1000000).disabled);
    LogInAs(2); // Default User lacks "Edit User"
    um->SelectUser(5);
    EXPECT_TRUE(Entry(11010000).disabled);
}

TEST_F(UserDialogTest, TogglingGroupsAndChildren)
{
    LogInAs(0);
    Attach();
    um->SelectUser(5); // user 6, no rights
    Toggle(11010000);   // "Jog" and its nine axes
    // Checking the group checks its children, while the parent 11000000 becomes only partial
    // because other groups below it are still off.
    EXPECT_TRUE(Entry(11010300).checked);
    EXPECT_TRUE(Entry(11000000).partial);
    Toggle(11010300); // one axis off: the group becomes partial
    EXPECT_FALSE(Entry(11010000).checked);
    EXPECT_TRUE(Entry(11010000).partial);
    // The entry and the tree item differ on purpose here: a partial group is unchecked in the
    // store but shows a check mark in red, and turns black once it is complete again.
    EXPECT_TRUE(dlg->RightsTree->IsChecked(Entry(11010000).item)); // shown checked
    EXPECT_EQ(dlg->RightsTree->GetItemTextColour(Entry(11010000).item), wxColour(255, 0, 0));
    qvtest::SaveScreenshot(dlg, "users_userdialog");
    Toggle(11010300);
    EXPECT_TRUE(Entry(11010000).checked);
    EXPECT_FALSE(Entry(11010000).partial);
    EXPECT_EQ(dlg->RightsTree->GetItemTextColour(Entry(11010000).item), wxColour(0, 0, 0));
    Toggle(11020100); // one homing axis
    um->SaveUserRights(false);
    // A complete group is stored as its own id alone, without its nine axes. The partial group
    // 11020000 is not stored, only its checked child 11020100.
    EXPECT_EQ(RightsOf(6), (std::vector<int>{11010000, 11020100}));
    EXPECT_NE(Disk().find("Secure_"), std::string::npos);

    // A disabled item does not change.
    LogInAs(2);
    um->SelectUser(5);
    EXPECT_FALSE(dlg->RightsTree->ToggleCheck(Entry(11030000).item));
}

TEST_F(UserDialogTest, SaveQuestionNoKeepsTheEditsPending)
{
    LogInAs(0);
    Attach();
    um->SelectUser(5);
    Toggle(13010000);
    // Answering No writes nothing but also discards nothing: the user stays marked as modified, so
    // the second call can store the same toggle without a new edit.
    Answer() = wxNO;
    um->SaveUserRights(true);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, "Save changes?");
    EXPECT_TRUE(um->GetUsers()[5].modified);
    EXPECT_TRUE(RightsOf(6).empty());
    Answer() = wxYES;
    um->SaveUserRights(true);
    EXPECT_EQ(RightsOf(6), std::vector<int>{13010000});
}

TEST_F(UserDialogTest, DeletingUsers)
{
    LogInAs(1);
    for (int p = 0; p < 4; ++p)
        EXPECT_FALSE(um->DeleteUser(p));
    ASSERT_EQ(Boxes().size(), 4u);
    EXPECT_EQ(Boxes()[0].text, "The default users can´t be deleted.");
    EXPECT_FALSE(um->DeleteUser(1 + 0)); // himself is built-in anyway
    // Position 4 holds id 5, which may be deleted although it was there before the fixture's
    // users. From here on the positions behind it move down by one, so the lines below look users
    // up by id.
    EXPECT_TRUE(um->DeleteUser(4));      // "Client-Admin"
    EXPECT_EQ(um->FindUser(5), -1);
    // user 7 of 6, 7, 8
    EXPECT_TRUE(um->DeleteUser(um->FindUser(7)));
    um->SelectUser(um->FindUser(8));
    // User 8 has moved from position 7 to 5 by now; his right is still found because rights are
    // tied to the id.
    EXPECT_TRUE(Entry(11020000).checked);
    EXPECT_EQ(um->GetUsers()[um->GetSelectedUser()].id, 8);
    um->Users()[um->FindUser(8)].password = "$argon2id$stands-for-a-password";
    um->Users()[um->FindUser(8)].level = Administrator;
    um->UserRights().push_back({8, 12000000});
    // Logging in comes after the changes to the record, since the current user is a copy of it.
    LogInAs(um->FindUser(8));
    // Drops the five boxes of the refusals above, so that at(0) is the one from this call.
    Boxes().clear();
    EXPECT_FALSE(um->DeleteUser(um->FindUser(8)));
    EXPECT_EQ(Boxes().at(0).text, "The actual user can´t be deleted.");
}

TEST_F(UserDialogTest, CopyingTheLoggedOutUser)
{
    LogInAs(1);
    const size_t before = um->GetUsers().size();
    ASSERT_TRUE(um->CopyUser(3));
    ASSERT_EQ(um->GetUsers().size(), before + 1);
    const UserRecord& copy = um->GetUsers().back();
    EXPECT_EQ(copy.name, "User logged out (Copy)");
    EXPECT_EQ(copy.level, User);
    // Ids 1 to 8 are taken, so the copy gets 9. It takes over the rights of user 4 under that new
    // id.
    EXPECT_EQ(copy.id, 9);
    EXPECT_TRUE(um->HasNoPassword(copy.password));
    std::vector<int> expected = RightsOf(4);
    EXPECT_EQ(RightsOf(9), expected);

    // A name with a comma is refused.
    um->Users()[5].name = "a,b";
    EXPECT_FALSE(um->CopyUser(5));
    EXPECT_EQ(Boxes().back().text, "A user name must not contain a comma.");
}

TEST_F(UserDialogTest, RenamingUsers)
{
    LogInAs(1);
    struct Case {
        const char* typed;
        bool renamed;
        const char* message;
    } cases[] = {{"User 6", false, "Username exists already"},
                 {"Administrator", false, "Username exists already"},
                 {"with, comma", false, "A user name must not contain a comma."},
                 {"Operator", true, nullptr}};
    for (const Case& c : cases) {
        Boxes().clear();
        ModalSteps steps({[&] {
            ChgUsrnameDialog* d = FindModal<ChgUsrnameDialog>();
            if (!d)
                return false;
            EXPECT_EQ(d->GetOldField()->GetValue(), um->GetUsers()[5].name);
            EXPECT_FALSE(d->GetOldField()->IsEnabled());
            d->GetNewField()->ChangeValue(c.typed);
            d->EndModal(wxID_OK);
            return true;
        }});
        EXPECT_EQ(um->RenameUser(5), c.renamed) << c.typed;
        if (c.message) {
            ASSERT_EQ(Boxes().size(), 1u);
            EXPECT_EQ(Boxes()[0].text, c.message);
        }
    }
    EXPECT_EQ(um->GetUsers()[5].name, "Operator");
    // Renaming keeps the id, and with it the rights stored under that id.
    EXPECT_EQ(um->GetUsers()[5].id, 6);
}

TEST_F(UserDialogTest, ResettingPasswords)
{
    LogInAs(1);
    // The refusal is silent: it returns false without a message box.
    EXPECT_FALSE(um->ChangePassword(0)); // level 1: never through this dialog
    EXPECT_TRUE(Boxes().empty());
    // An empty password is accepted in reset mode. The non-empty one comes second, so the hash
    // check and the search of the file below see a user who has a real password.
    for (const char* typed : {"", "s3cret"}) {
        ModalSteps steps({[&] {
            ChgPwdDialog* d = FindModal<ChgPwdDialog>();
            if (!d)
                return false;
            EXPECT_FALSE(d->GetOldField()->IsShown()); // reset mode
            EXPECT_EQ(d->GetTitle(), "Reset Password");
            d->GetNewField()->ChangeValue(typed);
            d->GetRepeatField()->ChangeValue(typed);
            wxCommandEvent ev(wxEVT_TEXT_ENTER);
            d->OnOk(ev);
            return true;
        }});
        ASSERT_TRUE(um->ChangePassword(5)) << typed;
        EXPECT_TRUE(um->CheckPassword(5, typed));
    }
    EXPECT_TRUE(IsPasswordHash(um->GetUsers()[5].password.utf8_string()));
    // Nothing of the password is in the file.
    EXPECT_EQ(Disk().find("s3cret"), std::string::npos);
}

TEST_F(UserDialogTest, AChangeThatCannotBeStoredIsReported)
{
    LogInAs(1);
    // The configuration folder is gone: no write of "Users.txt" can work.
    std::filesystem::remove_all(m_home / "config");
    // True if exactly one box came up, with the save error and the error icon. It empties the
    // list, so each call judges only the action just before it.
    auto reported = [&] {
        const bool said = Boxes().size() == 1 && Boxes()[0].text.find("The users could not be saved to") != std::string::npos &&
                          (Boxes()[0].style & wxICON_ERROR) != 0;
        Boxes().clear();
        return said;
    };
    // Deleting and copying still return true when the file cannot be written: the result tells of
    // the change in memory, and the box tells of the failed save.
    EXPECT_TRUE(um->DeleteUser(um->FindUser(7)));
    EXPECT_TRUE(reported()) << "delete";
    EXPECT_TRUE(um->CopyUser(um->FindUser(6)));
    EXPECT_TRUE(reported()) << "copy";
    ModalSteps steps({[&] {
        ChgPwdDialog* d = FindModal<ChgPwdDialog>();
        if (!d)
            return false;
        d->GetNewField()->ChangeValue("s3cret");
        d->GetRepeatField()->ChangeValue("s3cret");
        wxCommandEvent ev(wxEVT_TEXT_ENTER);
        d->OnOk(ev);
        return true;
    }});
    um->ChangePassword(um->FindUser(6));
    EXPECT_TRUE(reported()) << "password";
}

TEST_F(UserDialogTest, PasswordDialogChecks)
{
    struct Case {
        bool allowEmpty;
        const char* first;
        const char* second;
        bool ok;
        const char* message;
    } cases[] = {
        {false, "", "", false, "The passwort must not be empty."},
        {true, "", "", true, nullptr},
        {false, "Abc", "abc", false, "The new passwort don´t match."},
        {false, "Abc", "Abc", true, nullptr},
    };
    for (const Case& c : cases) {
        Boxes().clear();
        ChgPwdDialog d(nullptr, nullptr, c.allowEmpty, true);
        // An accepted entry ends the dialog in the first step with wxID_OK. After a refusal it
        // stays open, and the second step checks the emptied fields and cancels, without which
        // ShowModal would not return.
        ModalSteps steps({[&] {
                              d.GetNewField()->ChangeValue(c.first);
                              d.GetRepeatField()->ChangeValue(c.second);
                              wxCommandEvent ev(wxEVT_TEXT_ENTER);
                              d.OnOk(ev);
                              return true;
                          },
                          [&] {
                              // still open after a refusal: both fields emptied
                              EXPECT_EQ(d.GetNewField()->GetValue(), "");
                              EXPECT_EQ(d.GetRepeatField()->GetValue(), "");
                              d.EndModal(wxID_CANCEL);
                              return true;
                          }});
        const int rc = d.ShowModal();
        EXPECT_EQ(rc == wxID_OK, c.ok) << c.first << "/" << c.second;
        if (c.ok) {
            EXPECT_EQ(d.GetNewPassword(), c.first);
        }
        EXPECT_EQ(Boxes().size(), c.message ? 1u : 0u);
        // EXPECT_EQ does not stop the test, so the list is checked again before its first element
        // is read.
        if (c.message && !Boxes().empty()) {
            EXPECT_EQ(Boxes()[0].text, c.message);
        }
    }
}

TEST_F(UserDialogTest, ChangeModeChecksTheOldPassword)
{
    const std::string hash = HashPassword("old one");
    // The callback holds the hash by reference, so the old password may only be checked while this
    // test runs. The new password field stays locked until that check succeeds.
    ChgPwdDialog* d = new ChgPwdDialog(
        nullptr, [&](const wxString& typed) { return VerifyPassword(hash, typed.utf8_string()); }, false, false);
    EXPECT_TRUE(d->GetOldField()->IsShown());
    EXPECT_FALSE(d->GetNewField()->IsEnabled());
    d->Show();
    qvtest::SaveScreenshot(d, "users_changepassword");
    d->GetOldField()->ChangeValue("wrong");
    wxCommandEvent ev(wxEVT_TEXT_ENTER);
    d->OnCheckOldPassword(ev);
    EXPECT_EQ(Boxes().at(0).text, "The entered password is wrong.");
    EXPECT_EQ(d->GetOldField()->GetValue(), "");
    d->GetOldField()->ChangeValue("old one");
    d->OnCheckOldPassword(ev);
    EXPECT_TRUE(d->GetNewField()->IsEnabled());
    d->Destroy();

    ChgPwdDialog* reset = new ChgPwdDialog(nullptr, nullptr, true, true);
    reset->Show();
    qvtest::SaveScreenshot(reset, "users_resetpassword");
    reset->Destroy();
    ChgUsrnameDialog* name = new ChgUsrnameDialog(nullptr, "Operator");
    // The new name starts out as the old one.
    EXPECT_EQ(name->GetNewName(), "Operator");
    name->Show();
    qvtest::SaveScreenshot(name, "users_rename");
    name->Destroy();
}
