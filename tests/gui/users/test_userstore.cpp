// The user store in "Users.txt", the rights catalogue, the rights check
// and logging in and out.
#include "gui/users/logindialog.h"
#include "users/passwordhash.h"
#include "tests/common/screenshot.h"
#include "tests/gui/users/userstest.h"

#include "config/parafile.h"
#include "gui/widgets/mytextctrl.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>

#include <sys/stat.h>

using namespace userstest;
namespace fs = std::filesystem;

namespace {

// Keeps list order and duplicates, so comparing the result checks count, order and repeated ids at
// once.
std::vector<int> Ids(const UserManagement& um)
{
    std::vector<int> ids;
    for (const UserRecord& u : um.GetUsers())
        ids.push_back(u.id);
    return ids;
}

// Logs in through the dialog: picks the entry of list position `position`
// and types `password`.
void DriveLogin(int position, const wxString& password, bool viaEnter = false)
{
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's own
    // expectations still run afterwards.
    LoginDialog* d = FindModal<LoginDialog>();
    ASSERT_NE(d, nullptr);
    wxChoice* c = d->GetUserChoice();
    // The client data carries the position in GetUsers(), which differs from the entry index
    // because the dialog does not offer every user. If no entry carries `position`, the selection
    // the dialog made stays.
    for (unsigned i = 0; i < c->GetCount(); ++i)
        if (reinterpret_cast<intptr_t>(c->GetClientData(i)) == position)
            c->SetSelection(i);
    d->GetPasswordField()->SetValue(password);
    // The handlers are called directly instead of posting events, so the attempt is handled before
    // this helper returns.
    wxCommandEvent ev(viaEnter ? wxEVT_TEXT_ENTER : wxEVT_BUTTON);
    if (viaEnter)
        d->OnPasswordEnter(ev);
    else
        d->OnLoginButton(ev);
}

} // namespace

TEST_F(UsersTest, EmptyFileGivesTheBuiltInUsers)
{
    OpenWith("");
    UserManagementGui um;
    // Built-in ids are one more than their list positions: id 3 stands at position 2.
    // CheckPassword takes positions, while Login and the GetUser... lookups take ids.
    EXPECT_EQ(Ids(um), (std::vector<int>{1, 2, 3, 4, 5}));
    const std::vector<int> levels{1, 2, 3, 4, 2};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(um.GetUsers()[i].level, levels[i]);
    EXPECT_EQ(um.GetUsers()[2].name, "Default User");
    EXPECT_EQ(um.GetCurrentUser().id, 3);
    // An unknown id falls back to level 4, the least privileged, and to empty or zero values
    // instead of failing.
    EXPECT_EQ(um.GetUserLevel(77), 4);
    EXPECT_EQ(um.GetUserName(77), "");
    EXPECT_EQ(um.GetUserPassword(77), "");
    EXPECT_EQ(um.GetFailedLogins(77), 0);
    // Built-in passwords of the superuser accounts are not a constant of
    // the program: without the dealer's hash nothing matches them.
    EXPECT_FALSE(um.CheckPassword(0, ""));
    EXPECT_FALSE(um.CheckPassword(4, "!"));
}

TEST_F(UsersTest, CatalogueAndRightIds)
{
    // Each option line holds a label and then three numbers that become the section, item and
    // detail of its right id.
    OpenWith(IndexedLine("Option", 0, "Laser option,1,0,0") + IndexedLine("Option", 1, "Second,1,2,0"));
    UserManagementGui um;
    const auto& cat = um.GetCatalogue();
    // The two options follow the entries at 0 to 101, which makes 104. The options therefore stand
    // at 102 and 103, below "Optionen".
    ASSERT_EQ(cat.size(), 104u);
    EXPECT_EQ(cat[0].key, "GlobalRights");
    EXPECT_EQ(cat[0].GetId(), 0);
    EXPECT_EQ(cat[101].key, "Optionen");
    EXPECT_EQ(cat[102].GetId(), 20010000);
    EXPECT_EQ(cat[102].key, "");
    EXPECT_EQ(cat[102].label, "Laser option");
    // "1,2,0" in group 20 gives 20 * 1000000 + 1 * 10000 + 2 * 100 + 0 = 20010200.
    EXPECT_EQ(cat[103].GetId(), 20010200);
    // Each part below the group takes two decimal digits: 10 | 02 | 15 | 00. A part above 99 would
    // run into its neighbour, which is why the next line tests 99 in all three.
    EXPECT_EQ(MakeRightId(10, 2, 15, 0), 10021500);
    EXPECT_EQ(MakeRightId(0, 99, 99, 99), 999999);
    int changeOffsets = 0;
    for (const RightEntry& e : cat) {
        if (e.key == "Actions") {
            EXPECT_EQ(e.label, "Interaction");
        }
        if (e.key == "MenuConfigGUISet") {
            EXPECT_EQ(e.GetId(), 10021500);
        }
        if (e.key == "MenuConfigAxisScale") {
            // The trailing blank belongs to the label, so trimming it would fail here.
            EXPECT_EQ(e.label, "Axis Scale ");
        }
        changeOffsets += e.label == "Change Offsets";
    }
    // Labels are not unique, so an entry has to be identified by its key or id.
    EXPECT_EQ(changeOffsets, 2);
    // Tree order: every parent stands before its children.
    for (size_t i = 1; i < UserManagement::kFixedCatalogueSize; ++i) {
        const RightEntry& e = cat[i];
        // The parent id comes from clearing the lowest part that is not zero: 10021500 has item 15
        // and no detail, so its parent is 10020000, then 10000000, then the root 0.
        int parent = e.detail ? MakeRightId(e.group, e.section, e.item, 0)
                     : e.item ? MakeRightId(e.group, e.section, 0, 0)
                     : e.section ? MakeRightId(e.group, 0, 0, 0)
                                 : 0;
        bool found = false;
        for (size_t j = 0; j < i; ++j)
            found |= cat[j].GetId() == parent;
        EXPECT_TRUE(found) << e.key;
    }
}

TEST_F(UsersTest, StoredUserLines)
{
    const wxString hash = UserManagement::MakeStoredPassword("pw3");
    wxString field = hash;
    // Commas separate the fields of a user line, so those inside the hash are stored as
    // semicolons. Loading has to turn them back, which the comparison with `hash` further down
    // proves.
    field.Replace(",", ";");
    OpenWith(UserLine(0, "3,1,Renamed,") + // too few fields: nothing
             UserLine(1, wxString::Format("3,1,Renamed,%s,2", field)) +
             UserLine(2, "4,4,Logged off,#NoPassword#,0") + UserLine(3, "1,4,Hacker,#NoPassword#,0") +
             "User_04=damaged\r\n" + UserLine(5, "9,3,Nine,#NoPassword#,0") +
             UserLine(6, "9,2,Nine again,#NoPassword#,0") + UserLine(7, "10,x,Odd level,#NoPassword#,0") +
             UserLine(8, "y,2,No id,#NoPassword#,0") + UserLine(10, "11,3,Behind a gap,#NoPassword#,0"));
    UserManagementGui um;
    EXPECT_EQ(Ids(um), (std::vector<int>{1, 2, 3, 4, 5, 9, 9, 10}));
    EXPECT_EQ(um.GetUsers()[2].name, "Default User"); // id 3 keeps its name and level
    EXPECT_EQ(um.GetUsers()[2].level, 3);
    EXPECT_EQ(um.GetUsers()[2].password, hash);
    EXPECT_EQ(um.GetUsers()[2].failedLogins, 2);
    EXPECT_TRUE(um.CheckPassword(2, "pw3"));
    EXPECT_EQ(um.GetUsers()[3].name, "Logged off"); // id 4 takes the name
    EXPECT_EQ(um.GetUsers()[0].name, "Superuser");  // id 1 changes nothing
    // FindUser returns a list position, and for a repeated id that of the first record: 5, not 6.
    EXPECT_EQ(um.FindUser(9), 5);
    EXPECT_EQ(um.GetUsers()[7].level, 4); // unreadable level: least privileged
}

TEST_F(UsersTest, SaveConfigWritesUsersRightsAndLastUser)
{
    // The store starts with an entry that is neither a user nor a right, which saving must keep,
    // and with numbered leftovers beyond the current lists, which saving must remove.
    OpenWith("SpecialGUIMode=HorseShoe\r\n" + IndexedLine("Option", 0, "Opt,1,0,0") + "User_31=stale\r\nSecure_77=stale\r\n");
    UserManagementGui um;
    um.Users().push_back({6, "Six", 3, NoPasswordMarker, 0, false});
    // The comma in the password makes sure that a stored password cannot split its line into extra
    // fields.
    um.Users().push_back({7, "Seven", 3, UserManagement::MakeStoredPassword("p,w"), 1, false});
    um.UserRights().push_back({6, 11010000});
    um.UserRights().push_back({7, 10010000});
    um.UserRights().push_back({3, 13100000}); // built-in users' rights are not stored
    ASSERT_TRUE(um.SaveConfig());
    std::string disk = Disk();
    EXPECT_NE(disk.find("SpecialGUIMode=HorseShoe\r\n"), std::string::npos);
    EXPECT_NE(disk.find("Option_00="), std::string::npos);
    // Lines are numbered by list position from zero: seven users end at User_06, and the two
    // rights that are stored end at Secure_01.
    EXPECT_NE(disk.find("User_06="), std::string::npos);
    EXPECT_EQ(disk.find("User_07="), std::string::npos);
    EXPECT_EQ(disk.find("User_31"), std::string::npos);
    EXPECT_EQ(disk.find("Secure_77"), std::string::npos);
    EXPECT_NE(disk.find("Secure_01="), std::string::npos);
    EXPECT_EQ(disk.find("Secure_02="), std::string::npos);
    // Nobody has logged in yet, so the current user is still the default one with id 3.
    EXPECT_NE(disk.find("LastUser=3\r\n"), std::string::npos);
    struct stat st;
    ASSERT_EQ(stat(UsersPath().c_str(), &st), 0);
    // The mask drops the file type bits. The store holds password hashes, so only its owner may
    // read or write it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The next start reads the same users; a deleted user leaves no line.
    CloseParameterFiles();
    OpenParameterFiles();
    UserManagementGui again;
    EXPECT_EQ(Ids(again), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(again.CheckPassword(6, "p,w"));
    EXPECT_TRUE(again.UserHasRight(11010000, 6));
    EXPECT_FALSE(again.UserHasRight(13100000, 3));
    // Position 5 is id 6. The list shrinks to six users, so the last line becomes User_05 and the
    // old User_06 has to disappear.
    again.Users().erase(again.Users().begin() + 5);
    ASSERT_TRUE(again.SaveConfig());
    disk = Disk();
    EXPECT_NE(disk.find("User_05="), std::string::npos);
    EXPECT_EQ(disk.find("User_06="), std::string::npos);
    ParaFile f(ParaFile::FindReplace);
    ASSERT_TRUE(f.Open(wxString::FromUTF8(UsersPath().string())));
    int last = 0;
    EXPECT_TRUE(f.ReadInt("LastUser", &last));
    EXPECT_EQ(last, 3);
}

TEST_F(UsersTest, RightsCheck)
{
    OpenWith("");
    UserManagementGui um;
    // `position` is a list position: 0 is the superuser, 1 the administrator, 2 the default user
    // and 3 the logged-out user.
    struct Case {
        int position; // the user logged in
        int right;
        bool granted;
    } cases[] = {
        {0, 0, true},          {0, 123, true},        {2, 10010101, true},  {2, 10020800, true},
        {2, 13100000, false},  {2, 10010500, true},   {3, 10010500, false}, {3, 10010101, true},
        {3, 10010800, true},   {3, 10020800, false},  {1, 13100000, true},  {1, 1000000, false},
        {2, 999999, false},    {2, 11050100, true},
    };
    for (const Case& c : cases) {
        // With the marker as stored password an empty entry matches, which a built-in superuser
        // would otherwise refuse.
        um.Users()[c.position].password = NoPasswordMarker;
        ASSERT_TRUE(um.CheckPassword(c.position, ""));
        // log in by copying, as Login does
        const_cast<UserRecord&>(um.GetCurrentUser()) = um.GetUsers()[c.position];
        Boxes().clear();
        // With true as second argument a refusal is silent. With false the answer is the same, but
        // a refusal shows exactly one message box.
        EXPECT_EQ(um.CheckRight(c.right, true), c.granted) << c.position << " " << c.right;
        EXPECT_TRUE(Boxes().empty());
        EXPECT_EQ(um.CheckRight(c.right, false), c.granted);
        EXPECT_EQ(Boxes().size(), c.granted ? 0u : 1u);
    }
    const_cast<UserRecord&>(um.GetCurrentUser()) = um.GetUsers()[2];
    Boxes().clear();
    // Right 0 gets a message of its own for a default user, although the superuser is granted it
    // above.
    EXPECT_FALSE(um.CheckRight(0, false));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Function not supported.");
    Boxes().clear();
    EXPECT_FALSE(um.CheckRight(13100000, false));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].caption, "User managment");
    // A right held below a node does not grant the node.
    um.UserRights().push_back({3, 13110100});
    EXPECT_TRUE(um.CheckRight(13110100, true));
    EXPECT_FALSE(um.CheckRight(13110000, true));
}

TEST_F(UsersTest, StatusText)
{
    OpenWith("");
    UserManagementGui um;
    // A reference to the live current user, so each assignment below changes what the status text
    // is built from without a dialog.
    auto& cur = const_cast<UserRecord&>(um.GetCurrentUser());
    EXPECT_EQ(um.GetStatusText(), "User: Default User");
    cur = um.GetUsers()[4];
    EXPECT_EQ(um.GetStatusText(), "User: Client-Admin (Admin)");
    cur = um.GetUsers()[0];
    EXPECT_EQ(um.GetStatusText(), "User: Superuser (Superuser)");
    cur = um.GetUsers()[3];
    // The logged-out text must not depend on the name, since a stored line may rename id 4.
    cur.name = "Somebody";
    EXPECT_EQ(um.GetStatusText(), "User logged out");
}

// A restart does not clear the pause after wrong passwords: it starts from
// the failed count the store kept (the highest of its users).
TEST_F(UsersTest, PauseAfterWrongPasswordsStartsFromTheStoredCount)
{
    // The pauses fit one second doubled per further failure and capped at 30 seconds: 4 failures
    // give 1000 * 2 * 2 * 2 = 8000 ms, and 40 hit the cap.
    struct Case {
        int failedA, failedB;
        std::chrono::milliseconds pause;
    } cases[] = {{0, 0, std::chrono::milliseconds(0)},
                 {1, 0, std::chrono::milliseconds(1000)},
                 {2, 4, std::chrono::milliseconds(8000)},
                 {40, 1, std::chrono::milliseconds(30000)}};
    wxString field = UserManagement::MakeStoredPassword("x");
    field.Replace(",", ";");
    for (const auto& c : cases) {
        CloseParameterFiles();
        // One count belongs to a built-in user and the other to an added one, so the highest has
        // to be taken over both kinds.
        OpenWith(UserLine(0, wxString::Format("3,3,Default User,%s,%d", field, c.failedA)) +
                 UserLine(1, wxString::Format("6,3,Six,%s,%d", field, c.failedB)));
        UserManagementGui um;
        const FailedAttemptDelay& d = um.GetLoginDelay();
        EXPECT_EQ(d.FailureCount(), std::max(c.failedA, c.failedB));
        EXPECT_EQ(d.CurrentDelay(), c.pause);
        EXPECT_EQ(d.IsWaiting(), c.pause.count() > 0);
        // The real clock runs on between loading and this line, hence the tolerance of half a
        // second.
        EXPECT_GT(d.Remaining(), c.pause - std::chrono::milliseconds(500));
    }
}

TEST_F(UsersTest, LoginWithAndWithoutPassword)
{
    OpenWith("");
    UserManagementGui um;
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::seconds(100);
    // The clock lambda reads `now` by reference, so moving that variable ends a pause without
    // sleeping.
    um.GetLoginDelay() = FailedAttemptDelay([&] { return now; });
    um.Users().push_back({6, "Six", 3, UserManagement::MakeStoredPassword("right"), 0, false});

    // An empty password for a user without one.
    {
        // The script has to exist before Login, which does not return until its dialog closes. The
        // braces end one script before the next is set up. DriveLogin takes position 1, Login
        // takes id 2, and both mean the administrator.
        ModalScript script({[&] { DriveLogin(1, "", true); }});
        EXPECT_TRUE(um.Login(2));
    }
    EXPECT_EQ(um.GetCurrentUser().id, 2);

    // A wrong password: counted, explained, logged out, and the next try waits.
    {
        ModalScript script({[&] {
            LoginDialog* d = FindModal<LoginDialog>();
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->GetUserChoice()->GetCount(), 3u); // Administrator, Default User, Six
            // The id passed to Login decides which entry is preselected.
            EXPECT_EQ(d->GetUserChoice()->GetStringSelection(), "Six");
            DriveLogin(5, "wrong");
        }});
        EXPECT_FALSE(um.Login(6));
    }
    // Id 4 is the logged-out user, so a failed attempt also ends the session of whoever was logged
    // in before.
    EXPECT_EQ(um.GetCurrentUser().id, 4);
    EXPECT_EQ(um.GetFailedLogins(6), 1);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, "Username or Password wrong. User was logged out.");
    EXPECT_TRUE(um.GetLoginDelay().IsWaiting());

    // While the pause runs the dialog holds the button back.
    {
        ModalScript script({[&] {
            LoginDialog* d = FindModal<LoginDialog>();
            ASSERT_NE(d, nullptr);
            EXPECT_FALSE(d->GetLoginButton()->IsEnabled());
            EXPECT_TRUE(d->GetWaitText()->IsShown());
            d->EndModal(wxID_CANCEL);
        }});
        EXPECT_FALSE(um.Login(6));
    }
    EXPECT_NE(Disk().find("LastUser=4\r\n"), std::string::npos); // cancel logs out and saves

    // One failure costs 1000 ms, so a step of exactly one second is enough.
    now += std::chrono::seconds(1); // the pause is over
    {
        ModalScript script({[&] { DriveLogin(5, "right"); }});
        EXPECT_TRUE(um.Login(6));
    }
    EXPECT_EQ(um.GetCurrentUser().id, 6);
    // A successful login clears the failed count of that user.
    EXPECT_EQ(um.GetFailedLogins(6), 0);
    EXPECT_NE(Disk().find("LastUser=6\r\n"), std::string::npos);
}

// A log-in, a wrong password, a cancel and a log-out whose store cannot be
// written tell the operator once each: the failed log-in count that
// lengthens the pause and the last user would be lost at the next start.
TEST_F(UsersTest, ALogInThatCannotBeStoredIsReported)
{
    OpenWith("");
    UserManagementGui um;
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::seconds(100);
    um.GetLoginDelay() = FailedAttemptDelay([&] { return now; });
    um.Users().push_back({6, "Six", 3, UserManagement::MakeStoredPassword("right"), 0, false});
    // The configuration folder is gone: no write of "Users.txt" can work.
    fs::remove_all(m_home / "config");
    // Counts the error boxes about saving since the last call and then empties the list. A wrong
    // password also raises its own message, which the text filter leaves out.
    auto reported = [&] {
        int said = 0;
        for (const Box& b : Boxes())
            if (b.text.find("The users could not be saved to") != std::string::npos && (b.style & wxICON_ERROR))
                ++said;
        Boxes().clear();
        return said;
    };
    {
        ModalScript script({[&] { DriveLogin(5, "right"); }});
        EXPECT_TRUE(um.Login(6));
    }
    EXPECT_EQ(reported(), 1) << "log-in";
    {
        ModalScript script({[&] { DriveLogin(5, "wrong"); }});
        EXPECT_FALSE(um.Login(6));
    }
    // The count is kept in memory even though it could not be written.
    EXPECT_EQ(um.GetFailedLogins(6), 1);
    EXPECT_EQ(reported(), 1) << "wrong password";
    {
        // The clock has not moved since the wrong password, so this cancel also shows that the
        // dialog can be left during a pause.
        ModalScript script({[&] {
            LoginDialog* d = FindModal<LoginDialog>();
            ASSERT_NE(d, nullptr);
            d->EndModal(wxID_CANCEL);
        }});
        EXPECT_FALSE(um.Login(6));
    }
    EXPECT_EQ(reported(), 1) << "cancel";
    um.Logout();
    EXPECT_EQ(reported(), 1) << "log-out";
}

TEST_F(UsersTest, OldScrambledPasswordIsReplacedByAHash)
{
    encryptions e;
    // The password field is scrambled on its own, and UserLine then scrambles the whole line
    // around it.
    OpenWith(UserLine(0, wxString::Format("8,2,Eight,%s,0", e.Encrypt("legacy"))) +
             UserLine(1, wxString::Format("2,2,Administrator,%s,0", e.Encrypt(NoPasswordMarker))));
    UserManagementGui um;
    EXPECT_TRUE(um.CheckPassword(1, "")); // an old "no password" record
    EXPECT_FALSE(um.CheckPassword(5, "wrong"));
    // A failed check must leave the old record untouched, because it can be converted only when
    // the right password is typed.
    EXPECT_EQ(um.GetUsers()[5].password, e.Encrypt("legacy"));
    // The successful check itself replaces the record in memory. The repeated check then runs
    // against the hash, and SaveConfig carries it to disk.
    EXPECT_TRUE(um.CheckPassword(5, "legacy"));
    EXPECT_TRUE(IsPasswordHash(um.GetUsers()[5].password.utf8_string()));
    EXPECT_TRUE(um.CheckPassword(5, "legacy"));
    ASSERT_TRUE(um.SaveConfig());
    CloseParameterFiles();
    OpenParameterFiles();
    UserManagementGui again;
    EXPECT_TRUE(IsPasswordHash(again.GetUsers()[5].password.utf8_string()));
    EXPECT_TRUE(again.CheckPassword(5, "legacy"));
}

TEST_F(UsersTest, StartupLogin)
{
    const wxString hash = UserManagement::MakeStoredPassword("pw");
    wxString field = hash;
    field.Replace(",", ";");
    // The added users stand at positions 5 (id 6, no password) and 6 (id 7, password). A last user
    // without a password is taken over directly, and one with a password brings up the dialog. An
    // empty, logged-out or unknown last user falls back to id 3. A last superuser brings up the
    // dialog with the default user preselected.
    struct Case {
        std::string lastUser;
        bool dialog;
        int preselected; // list position shown in the dialog
        int result;      // user id afterwards
    } cases[] = {
        {"", false, -1, 3},        {"LastUser=4\r\n", false, -1, 3}, {"LastUser=99\r\n", false, -1, 3},
        {"LastUser=6\r\n", false, -1, 6}, {"LastUser=7\r\n", true, 6, 7},   {"LastUser=1\r\n", true, 2, 3},
    };
    for (const Case& c : cases) {
        OpenWith(c.lastUser + UserLine(0, "6,3,Free,#NoPassword#,0") +
                 UserLine(1, wxString::Format("7,3,Locked,%s,0", field)));
        UserManagementGui um;
        int notified = 0;
        // Counts the notifications: the frame must be told exactly once, with or without a dialog.
        um.SetFrame(nullptr, [&] { ++notified; });
        bool shown = false;
        {
            ModalScript script({[&] {
                shown = true;
                LoginDialog* d = FindModal<LoginDialog>();
                ASSERT_NE(d, nullptr);
                int position = -1;
                wxString typed;
                // Read before DriveLogin, which would overwrite the preselection being tested.
                d->GetInput(position, typed);
                EXPECT_EQ(position, c.preselected) << c.lastUser;
                if (position == 6)
                    DriveLogin(6, "pw");
                else
                    DriveLogin(2, "");
            }});
            um.StartupLogin();
        }
        EXPECT_EQ(shown, c.dialog) << c.lastUser;
        EXPECT_EQ(um.GetCurrentUser().id, c.result) << c.lastUser;
        EXPECT_EQ(notified, 1);
        CloseParameterFiles();
    }
}

TEST_F(UsersTest, LoginDialogLooks)
{
    OpenWith("");
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::seconds(100);
    FailedAttemptDelay delay([&] { return now; });
    for (bool waiting : {false, true}) {
        LoginDialog* d = new LoginDialog(nullptr);
        // The positions 1, 2 and 5 have a gap on purpose: entry 2 must come back as position 5.
        d->AddUser("Administrator", 1);
        d->AddUser("Default User", 2);
        d->AddUser("Six", 5);
        d->SelectEntry(2);
        int position = -1;
        // Filled beforehand, to show that GetInput overwrites the text even when the password
        // field is empty.
        wxString typed = "x";
        d->GetInput(position, typed);
        EXPECT_EQ(position, 5); // the list position, not the entry
        EXPECT_EQ(typed, "");
        // The failure is recorded before the dialog gets the delay, so the button must already be
        // disabled when SetDelay returns.
        if (waiting)
            delay.Failed();
        d->SetDelay(&delay);
        EXPECT_EQ(d->GetLoginButton()->IsEnabled(), !waiting);
        d->Show();
        qvtest::SaveScreenshot(d, waiting ? "users_login_waiting" : "users_login");
        wxCommandEvent ev(wxEVT_CHOICE);
        d->OnUserChoice(ev);
        d->Destroy();
    }
}

TEST_F(UsersTest, CopiedUserWithoutPasswordHoldsNoMoreThanADefaultUser)
{
    OpenWith("");
    UserManagementGui um;
    // The record claims administrator level and gets whole-group rights below, yet without a
    // password it must count as a plain user.
    um.Users().push_back({8, "Admin (Copy)", Administrator, NoPasswordMarker, 0, false});
    for (int right : {10000000, 11000000, 12000000, 13000000})
        um.UserRights().push_back({8, right});
    auto& cur = const_cast<UserRecord&>(um.GetCurrentUser());
    cur = um.GetUsers()[5];
    EXPECT_EQ(um.GetCurrentLevel(), User);
    EXPECT_FALSE(um.CheckRight(13100000, true)); // "Maintenance": not for a default user
    EXPECT_FALSE(um.CheckRight(12010000, true)); // deleting users
    EXPECT_TRUE(um.CheckRight(11030000, true));  // running programs is
    um.Users()[5].password = UserManagement::MakeStoredPassword("now");
    // The current user is a copy, so the new password takes effect only after the record is copied
    // again.
    cur = um.GetUsers()[5];
    EXPECT_EQ(um.GetCurrentLevel(), Administrator);
    EXPECT_TRUE(um.CheckRight(13100000, true));
}

TEST_F(UsersTest, DeveloperExportsOfTheCatalogue)
{
    OpenWith("");
    UserManagementGui um;
    const fs::path old = fs::current_path();
    // The exports are written to the working directory, so it is moved into the temporary home and
    // put back before the files are read.
    fs::current_path(m_home.path());
    EXPECT_TRUE(um.WriteSecureIds());
    EXPECT_TRUE(um.WriteSecureTree());
    fs::current_path(old);
    const std::string ids = qvtest::ReadFile(m_home / "secure_ids.h");
    EXPECT_NE(ids.find("namespace SECURITY"), std::string::npos);
    // The tabs align the values: with tabs of four, 19 characters and seven tabs end at column 44,
    // as do 26 characters and five tabs for the longer name below.
    EXPECT_NE(ids.find("const int MENUGROUP" + std::string(7, '\t') + "= 10;"), std::string::npos);
    EXPECT_NE(ids.find("const int MenuConfigGUISet" + std::string(5, '\t') + "= 10021500;"), std::string::npos);
    const std::string tree = qvtest::ReadFile(m_home / "secureID.txt");
    // The id is right-aligned to eight characters and the key is padded, so the tree column starts
    // at the same place on each line. The bars show the depth.
    EXPECT_NE(tree.find("10021500 MenuConfigGUISet                    | | |-GUI-Settings"), std::string::npos);
    EXPECT_NE(tree.find("       0 GlobalRights                        Security Rights"), std::string::npos);
}

// A home the program has run in (its parameter file holds entries) whose
// user store was lost: emptied, missing or damaged.  The start keeps what is
// left aside, Administrator is not opened without a password, and the lock
// is stored, so that the next start keeps it.  A first start (nothing in the
// folder) keeps the built-in users with their empty passwords.
TEST_F(UsersTest, ALostStoreOfAConfiguredHomeLocksAdministratorAndIsKeptAside)
{
    const struct {
        const char* name;
        bool configured;
        bool remove;
        std::string users;
        bool lost;
    } cases[] = {
        {"first start", false, true, "", false},
        {"emptied", true, false, "", true},
        {"missing", true, true, "", true},
        {"damaged", true, false, "User_00=garbage\r\nUser_01=\x01\x02 more garbage\r\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CloseParameterFiles();
        // Clears what the previous case left, above all a file kept aside, which would spoil the
        // check for it.
        fs::remove_all(m_home / "config");
        fs::create_directories(m_home / "config");
        // An entry in the parameter table is what makes a home count as configured. The store
        // alone does not decide it.
        if (c.configured)
            qvtest::WriteFile(m_home / "config" / "ParameterTable.txt", "MachineDescr=Probe mill\r\n");
        // Opens without writing "Users.txt", since OpenWith would create an empty one and turn
        // "missing" into "emptied".
        if (c.remove)
            OpenParameterFiles();
        else
            OpenWith(c.users);
        EXPECT_EQ(IsConfiguredHome(), c.configured);
        {
            UserManagementGui um;
            EXPECT_EQ(um.CheckLostStore(), c.lost);
            EXPECT_EQ(um.WasUserFileLost(), c.lost);
            EXPECT_EQ(um.CheckPassword(1, ""), !c.lost) << "Administrator with an empty password";
            EXPECT_EQ(um.LostUserFileText().empty(), !c.lost);
            // What a damaged file held is kept aside (an empty one holds nothing).
            EXPECT_EQ(fs::exists(m_home / "config" / "Users.txt.unreadable"), !c.users.empty());
        }
        {
            // The next start: the stored lock holds, nothing is said again.
            UserManagementGui um;
            // Also false for the lost cases, because the first instance has stored the lock and
            // the store is no longer empty or damaged.
            EXPECT_FALSE(um.CheckLostStore());
            EXPECT_EQ(um.CheckPassword(1, ""), !c.lost);
        }
    }
}
