// The main window's adaptation in demo mode: menu entries and guarded
// controls by the logged-in user's rights (also after a login through its
// dialog and a logout), the notebook's page guard, the "Soft limits" boxes,
// and the window turned to the machine type and the X/Y orientation;
// screenshots of every page in every machine type.
#include "gui/mainframe/framerights.h"
#include "gui/mainframe/mainpages.h"
#include "gui/mainframe/quorvane2frame.h"
#include "gui/mainframe/motionstate.h"
#include "gui/operation/mdidialog.h"
#include "gui/operation/prgexecstate.h"

#include "config/logging.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/panels/coorddisplay.h"
#include "gui/state/guiparameters.h"
#include "gui/users/logindialog.h"
#include "gui/users/usermanagementgui.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/machinestate.h"
#include "tests/common/screenshot.h"
#include "tests/gui/mainframe/demoframe.h"
#include "tests/gui/machine/guitest.h"
#include "tests/gui/mainframe/frameusers.h"

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using qvtest::BoxShown;
using qvtest::g_boxes;

// Tests that look for this text clear g_boxes first, so a refusal recorded earlier can't pass for
// the one they expect.
const wxString NoRights = "You have no rights for this operation";

// Fixture of nearly all tests here. It gives the frame a user store of its own and keeps copies of
// the global settings the tests write to, so that one test's machine type or power button doesn't
// reach the next. Tests set the user or a setting first and then call the frame's update method,
// since the setting alone changes nothing on screen.
class RightsFrame : public qvtest::DemoFrameTest<Quorvane2Frame> {
protected:
    // The copies are taken before a test can write to the settings. SetUserManagement gets a plain
    // pointer; the fixture stays the owner of the store.
    void BeforeFrame() override
    {
        savedGeneral = GetGeneralParams();
        // A full copy on the heap. AfterClose dereferences it, so a subclass that overrides
        // BeforeFrame has to call this one too.
        savedMachine = std::make_unique<MachineParams>(GetMachineParams());
        savedPowerButton = guiParameters.PowerButtonShow;
        users = std::make_unique<UserManagementGui>();
        SetUserManagement(users.get());
    }
    // Undoes BeforeFrame. The values are assigned back into the global objects, so references to
    // those objects stay valid.
    void AfterClose() override
    {
        // The global pointer is cleared before the store is destroyed; the other way round it
        // would point to a deleted object for a moment.
        SetUserManagement(nullptr);
        users.reset();
        GetGeneralParams() = savedGeneral;
        GetMachineParams() = *savedMachine;
        guiParameters.PowerButtonShow = savedPowerButton;
    }
    // Changes the user in the store. A test that looks at the menu or the controls calls
    // UpdateAccessRights() or OnUserChanged() on the frame afterwards.
    void LogInWith(const std::vector<int>& rights, int level = User) { qvtest::LogInWith(*users, rights, level); }
    // The list of rights is empty on purpose: the level alone has to open everything.
    void LogInAsSuperuser() { LogInWith({}, Superuser); }
    MainPages& Pages() { return frame->GetPages(); }
    // A page change as the notebook's tab gives it.
    void ShowPage(int page) { frame->GetNotebook()->SetSelection(page); }
    // Acts as a user's click on box 0 or 1. SetValue sends no event in wxWidgets, so the event is
    // built by hand, with the new state in its int, where IsChecked() reads it. It goes straight
    // to the handler and so arrives even when the box is disabled; the tests of locked boxes
    // depend on that.
    void ClickSoftLimits(int box, bool on)
    {
        wxCheckBox* b = Pages().softLimits[box];
        b->SetValue(on);
        wxCommandEvent e(wxEVT_CHECKBOX, b->GetId());
        e.SetInt(on ? 1 : 0);
        e.SetEventObject(b);
        b->GetEventHandler()->ProcessEvent(e);
    }
    // For changes of the machine type, which touch rows and buttons as well as the tool or
    // material labels. Tests that change just the orientation or the axes call UpdateMachineType()
    // alone.
    void Adapt()
    {
        frame->UpdateMachineType();
        frame->AdaptToolLabels();
    }

    // Held by its base type, so that UserStoreAfterFrame can put a derived store in its place.
    std::unique_ptr<UserManagement> users;
    GeneralParams savedGeneral;
    std::unique_ptr<MachineParams> savedMachine;
    bool savedPowerButton = false;
};

// Whether the bitmap a jog button shows is jog icon `icon`, pixel for pixel.
bool ShowsIcon(wxBitmapButton* button, wxImageList* icons, int icon)
{
    // Bitmaps are turned into images because only those give access to the pixel bytes. A bitmap
    // that fails to convert, or one of another size, counts as a different icon, which also keeps
    // the comparisons below within both buffers.
    const wxImage shown = button->GetBitmapLabel().ConvertToImage();
    const wxImage wanted = icons->GetBitmap(icon).ConvertToImage();
    if (!shown.IsOk() || !wanted.IsOk() || shown.GetSize() != wanted.GetSize())
        return false;
    // Pixels, not bytes: an icon of 32 x 32 gives 1024, so 3072 bytes of colour and 1024 of alpha
    // are compared.
    const size_t n = static_cast<size_t>(shown.GetWidth()) * shown.GetHeight();
    if (std::memcmp(shown.GetData(), wanted.GetData(), n * 3) != 0)
        return false;
    // wxImage keeps alpha apart from the colours and has no alpha buffer for an image without it.
    // Both must have one, or neither, before the buffers are compared.
    if (shown.HasAlpha() != wanted.HasAlpha())
        return false;
    return !shown.HasAlpha() || std::memcmp(shown.GetAlpha(), wanted.GetAlpha(), n) == 0;
}

} // namespace

// --- rights --------------------------------------------------------------------------

TEST_F(RightsFrame, MenuEntriesFollowTheRightsTheirGroupsAndThePowerButton)
{
    // The ids are looked up once by label. A label that isn't found ends the test here, since
    // wxNOT_FOUND would be useless as an id in the table below.
    wxMenuBar* bar = frame->GetMenuBar();
    const int open = bar->FindMenuItem("File", "Open NC-File...");
    const int recent = bar->FindMenuItem("File", "Recent files");
    const int create = bar->FindMenuItem("File", "Create NC-File");
    const int login = bar->FindMenuItem("User", "Login...");
    ASSERT_NE(open, wxNOT_FOUND);
    ASSERT_NE(recent, wxNOT_FOUND);
    ASSERT_NE(create, wxNOT_FOUND);
    ASSERT_NE(login, wxNOT_FOUND);
    ASSERT_NE(bar->FindItem(wxID_EXIT), nullptr);
    // One user and power button setting, with the enabled state wanted for each id. Ids left out
    // of the map aren't checked in that case.
    struct Case {
        const char* name;
        std::vector<int> rights;
        int level;
        bool powerButton;
        std::map<int, bool> expect;
    };
    // The group right 10010000 opens the whole File menu, Quit included, while 10010103 opens just
    // "Create NC-File". Neither opens "Login...", which is in another menu. With the power-off
    // button shown, Quit is disabled even for the superuser.
    const Case cases[] = {
        {"superuser", {}, Superuser, false,
         {{open, true}, {recent, true}, {create, true}, {wxID_EXIT, true}, {login, true}}},
        {"superuser with the power-off button", {}, Superuser, true,
         {{open, true}, {create, true}, {wxID_EXIT, false}, {login, true}}},
        {"the File group", {10010000}, User, false,
         {{open, true}, {recent, true}, {create, true}, {wxID_EXIT, true}, {login, false}}},
        {"Create NC-File alone", {10010103}, User, false,
         {{open, false}, {recent, false}, {create, true}, {wxID_EXIT, false}, {login, false}}},
        {"no rights", {}, User, false, {{open, false}, {create, false}, {wxID_EXIT, false}}},
    };
    for (const Case& c : cases) {
        // The user and the power button flag both have to be set before UpdateAccessRights(),
        // which applies them together.
        LogInWith(c.rights, c.level);
        guiParameters.PowerButtonShow = c.powerButton;
        frame->UpdateAccessRights();
        for (const auto& [id, want] : c.expect)
            EXPECT_EQ(bar->IsEnabled(id), want) << c.name << ", entry " << bar->GetLabel(id);
    }
    // Entries the tables leave alone stay enabled for everyone.
    EXPECT_TRUE(bar->IsEnabled(bar->FindMenuItem("File", "Close NC-File")));
}

// Compares the whole menu bar with a written table, in order, then checks that the superuser can
// use the entries, and last the layout of the status bar. A new, moved or renamed menu entry needs
// its change in the table too.
TEST_F(RightsFrame, TheMenuBarHoldsItsMenusEntriesHelpTextsAndFields)
{
    wxMenuBar* bar = frame->GetMenuBar();
    // Label as shown (with the accelerator), help text, sub-menu entries;
    // "-" is a separator.
    struct Entry {
        // A tab separates the text from the accelerator, as GetItemLabel() returns it:
        // "Quit\tAlt-F4".
        std::string label;
        std::string help;
        std::vector<std::string> sub;
    };
    // Texts are compared character by character, with their "&" marks and double spaces, so they
    // have to be copied exactly from the menu.
    const std::vector<std::pair<std::string, std::vector<Entry>>> expected = {
        {"&File",
         {{"Open NC-File...", "open program file", {}},
          {"Recent files", "", {}},
          {"Create NC-File", "Create a empty NC-file", {}},
          {"Import Drawing", "Import plt,dxf,ai,eps,ps files", {}},
          {"Facing wizard...", "Create a facing program", {}},
          {"Close NC-File", "", {}},
          {"-", "", {}},
          {"Import settings", "load parameter settings", {}},
          {"Export settings", "save parameter settings", {}},
          {"Quit\tAlt-F4", "Quit the application", {}}}},
        {"Configuration",
         {{"Machine...", "configure machine parameters", {}},
          {"Offsets...", "edit workpiece offsets G54..G59", {}},
          {"Tools...", "", {}},
          {"Hardware...", "select controller hardware", {}},
          {"Cameras...", "Show and setup cameras", {}},
          {"Hotkeys...", "", {}},
          {"Macros...", "", {}},
          {"User...", "select User and Rights", {}},
          {"Language...", "", {}},
          {"Calibration", "", {"PWM output", "Axis Compensation", "Spindle mapping"}},
          {"GUI-Settings", "", {}},
          {"Modbus...", "", {}}}},
        {"User", {{"Login...", "Login as User", {}}, {"Logout...", "Logout", {}}}},
        {"Support",
         {{"Check for Updates", "Check availability of Updates", {}},
          {"Send Error Report", "Send a error report to the support team", {}},
          {"Logfile settings...", "configure how detailed log messages are", {}}}},
        {"Help",
         {{"User manual (pdf)", "", {}},
          {"Reference manual  (pdf)", "", {}},
          {"Online Help", "", {}},
          {"About\tF1", "Show info about this application", {}}}},
    };
    // This must stop the test on a difference, as the loop uses the same index for the menu bar
    // and the table.
    ASSERT_EQ(bar->GetMenuCount(), expected.size());
    for (size_t m = 0; m < expected.size(); ++m) {
        EXPECT_EQ(bar->GetMenuLabel(m).ToStdString(), expected[m].first);
        const wxMenuItemList& items = bar->GetMenu(m)->GetMenuItems();
        ASSERT_EQ(items.size(), expected[m].second.size()) << expected[m].first;
        size_t i = 0;
        for (const wxMenuItem* item : items) {
            // The index is already advanced when a message is written, so messages count from 1:
            // the separator of the File menu, at index 6, is reported as entry 7.
            const Entry& e = expected[m].second[i++];
            if (e.label == "-") {
                EXPECT_TRUE(item->IsSeparator()) << expected[m].first << " entry " << i;
                continue;
            }
            EXPECT_EQ(item->GetItemLabel().ToStdString(), e.label);
            EXPECT_EQ(item->GetHelp().ToStdString(), e.help) << e.label;
            // An empty list says nothing about a sub-menu. "Recent files" has one although its
            // list is empty, and is checked by itself after the loop.
            if (!e.sub.empty()) {
                ASSERT_TRUE(item->IsSubMenu()) << e.label;
                std::vector<std::string> sub;
                for (const wxMenuItem* s : item->GetSubMenu()->GetMenuItems())
                    sub.push_back(s->GetItemLabel().ToStdString());
                EXPECT_EQ(sub, e.sub);
            }
        }
    }
    EXPECT_TRUE(bar->FindItem(bar->FindMenuItem("File", "Recent files"))->IsSubMenu());

    // Every entry has its command now: for the superuser they follow the
    // rights.
    LogInAsSuperuser();
    frame->UpdateAccessRights();
    // "Modbus..." and "Cameras..." ask no right: always enabled.
    EXPECT_TRUE(bar->IsEnabled(bar->FindMenuItem("Configuration", "Modbus...")));
    EXPECT_TRUE(bar->IsEnabled(bar->FindMenuItem("Configuration", "Cameras...")));
    for (const char* label : {"Import Drawing", "Import settings", "Export settings"})
        EXPECT_TRUE(bar->IsEnabled(bar->FindMenuItem("File", label))) << label;
    EXPECT_TRUE(bar->IsEnabled(bar->FindMenuItem("Support", "Check for Updates")));
    for (const char* label : {"Machine...", "Hardware...", "Macros...", "User...", "Offsets...", "Tools...",
                              "Hotkeys...", "Language...", "GUI-Settings"})
        EXPECT_TRUE(bar->IsEnabled(bar->FindMenuItem("Configuration", label))) << label;
    EXPECT_TRUE(bar->IsEnabled(wxID_EXIT));

    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_EQ(status->GetFieldsCount(), 5);
    // The file name takes the free width, the user's field holds its whole
    // text; line counter, time and modal codes are fixed, at least as wide
    // as they always were.
    EXPECT_LT(status->GetStatusWidth(0), 0);
    // An empty text has no width and would make the next check pass for a field of any size.
    ASSERT_FALSE(status->GetStatusText(1).empty());
    EXPECT_GE(status->GetStatusWidth(1), status->GetTextExtent(status->GetStatusText(1)).x);
    EXPECT_GE(status->GetStatusWidth(2), 180);
    EXPECT_GE(status->GetStatusWidth(3), 150);
    EXPECT_GT(status->GetStatusWidth(4), 0);
    EXPECT_TRUE(status->HasFlag(wxSTB_SIZEGRIP));
}

// Three passes over the same controls: a user without rights, the superuser, and a user with a
// single right. Starting with everything disabled shows that the second pass really enables the
// controls.
TEST_F(RightsFrame, GuardedControlsAreAllEnabledForTheSuperuserAndEachByItsRight)
{
    std::vector<wxWindow*> controls;
    // Controls are found by window name below the frame. A name in the table that no window bears
    // ends the test, so no null pointer gets into the list.
    for (const FrameRights::ControlRight& c : FrameRights::ControlRights()) {
        wxWindow* w = wxWindow::FindWindowByName(c.window, frame);
        ASSERT_NE(w, nullptr) << c.window;
        controls.push_back(w);
    }
    LogInWith({});
    frame->UpdateAccessRights();
    for (wxWindow* w : controls)
        EXPECT_FALSE(w->IsEnabled()) << w->GetName();
    LogInAsSuperuser();
    frame->UpdateAccessRights();
    for (wxWindow* w : controls)
        EXPECT_TRUE(w->IsEnabled()) << w->GetName();
    // One right: the feed override's slider and reset button, nothing else.
    LogInWith({11050100});
    frame->UpdateAccessRights();
    // Comparing with the result of c.right == 11050100 checks both directions: controls of this
    // right must be enabled and those of other rights disabled.
    for (const FrameRights::ControlRight& c : FrameRights::ControlRights())
        EXPECT_EQ(wxWindow::FindWindowByName(c.window, frame)->IsEnabled(), c.right == 11050100) << c.window;
}

// Starts as superuser, so that the logout has rights to take away, and sends the menu command
// itself instead of calling the store. The frame's handler thus has to refresh menu and status bar
// without help from the test.
TEST_F(RightsFrame, LogoutAppliesTheLoggedOutUsersRights)
{
    LogInAsSuperuser();
    frame->UpdateAccessRights();
    wxMenuBar* bar = frame->GetMenuBar();
    wxCommandEvent e(wxEVT_MENU, Quorvane2Frame::ID_MENU_LOGOUT);
    e.SetEventObject(frame);
    frame->ProcessWindowEvent(e);
    EXPECT_EQ(users->GetCurrentUser().level, LoggedOut);
    // A count of 0 shows that nothing on the way has left the input suspended.
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    // What the menu shows is what the logged-out user's rights give.
    for (const FrameRights::MenuRight& m : FrameRights::MenuRights()) {
        const int id = bar->FindMenuItem(m.menu, m.item);
        // Quit is left out because the power button setting decides on it as well as the right.
        // Entries whose label isn't in the menu bar are skipped.
        if (id != wxNOT_FOUND && m.right != FrameRights::QuitRight) {
            // The wanted state is worked out from the user store and not written down, so the
            // check holds whatever rights the logged-out user has. An entry without a command has
            // to be disabled even if the right is there.
            EXPECT_EQ(bar->IsEnabled(id), frame->HasMenuCommand(id) && users->CheckRight(m.right, true)) << m.item;
        }
    }
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), users->GetStatusText());
}

// Takes the whole way of a login: menu command, modal dialog, choice of user, login button. The
// rights shown afterwards have to be those of the user chosen in the dialog.
TEST_F(RightsFrame, LoginThroughItsDialogAppliesTheNewUsersRights)
{
    users->Logout();
    frame->UpdateAccessRights();
    // A copy, so the id can still be compared after the login, whatever has happened to the
    // store's list by then.
    const UserRecord admin = users->GetUsers()[1];
    // The menu event below returns only once the modal dialog is closed. The script therefore has
    // to exist beforehand and does its work while the dialog is open. An ASSERT inside it leaves
    // just the lambda, not the test.
    gtest_machine::ModalScript script({[&] {
        LoginDialog* d = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* l = dynamic_cast<LoginDialog*>(w); l && l->IsModal())
                d = l;
        ASSERT_NE(d, nullptr);
        qvtest::SaveScreenshot(d, "mainframe_login");
        wxChoice* c = d->GetUserChoice();
        // The choice carries each user's number as its client data, so the entry is found by that
        // number and not by its position in the list. Number 1 is the same index as used for admin
        // above.
        for (unsigned i = 0; i < c->GetCount(); ++i)
            if (reinterpret_cast<intptr_t>(c->GetClientData(i)) == 1)
                c->SetSelection(i);
        d->GetPasswordField()->SetValue(""); // the installation's administrator has none
        wxCommandEvent ok(wxEVT_BUTTON);
        d->OnLoginButton(ok);
    }});
    wxCommandEvent e(wxEVT_MENU, Quorvane2Frame::ID_MENU_LOGIN);
    e.SetEventObject(frame);
    frame->ProcessWindowEvent(e);
    // Without these two checks a script that never got to the login button would show up only as a
    // wrong user below.
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(script.TimedOut());
    EXPECT_EQ(users->GetCurrentUser().id, admin.id);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    wxMenuBar* bar = frame->GetMenuBar();
    for (const FrameRights::MenuRight& m : FrameRights::MenuRights()) {
        const int id = bar->FindMenuItem(m.menu, m.item);
        if (id != wxNOT_FOUND && m.right != FrameRights::QuitRight) {
            EXPECT_EQ(bar->IsEnabled(id), frame->HasMenuCommand(id) && users->CheckRight(m.right, true)) << m.item;
        }
    }
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), users->GetStatusText());
}

namespace {

// The application's user store lives until the program ends, longer than
// its main window.
class UserStoreAfterFrame : public RightsFrame {
protected:
    // The using-declaration makes NotifyUserChanged() public on this type, so the test can call it
    // without a real change of user.
    struct Store : UserManagementGui {
        using UserManagement::NotifyUserChanged;
    };
    void BeforeFrame() override
    {
        // The base has to run first: it saves the settings that AfterClose puts back. Its own
        // store is then replaced.
        RightsFrame::BeforeFrame();
        users = std::make_unique<Store>();
        // Has to be set again, because the assignment above has destroyed the store that the base
        // had set.
        SetUserManagement(users.get());
    }
    // The cast is valid because BeforeFrame of this class puts a Store into users.
    Store& TheStore() { return static_cast<Store&>(*users); }
};

} // namespace

// Deletes the window while the store lives on, then makes the store announce a change of user. The
// store must have dropped both its pointer to the frame and the refresh that goes with it.
TEST_F(UserStoreAfterFrame, KeepsNeitherTheWindowNorItsRefreshOnceTheWindowHasGone)
{
    Store& store = TheStore();
    // Shows that the store did know the frame, so that the null pointer checked later comes from
    // the window's end.
    ASSERT_EQ(store.GetFrame(), frame);
    frame->CloseFrame(true);
    // Deleted directly, so the window is gone at once; Destroy() would put it off until the event
    // loop is idle. The fixture's pointer is cleared so that it doesn't name a deleted window.
    delete frame;
    frame = nullptr;
    // Its dialogs have no parent now, and a change of user refreshes no
    // window (the refresh named the one that has gone).
    ASSERT_EQ(store.GetFrame(), nullptr);
    // No check follows: the call has to come back without touching the deleted frame.
    store.NotifyUserChanged();
}

// Disabling the button that opens the MDI window isn't enough, because a window opened earlier
// stays usable. The right has to be checked again for each line entered.
TEST_F(RightsFrame, AnMdiWindowLeftOpenRunsNoLineForAUserWithoutTheRight)
{
    LogInAsSuperuser();
    frame->UpdateAccessRights();
    frame->OpenMdi();
    MdiDialog* mdi = frame->GetMdiWindow();
    ASSERT_NE(mdi, nullptr);
    wxCommandEvent e(wxEVT_MENU, Quorvane2Frame::ID_MENU_LOGOUT);
    e.SetEventObject(frame);
    frame->ProcessWindowEvent(e);
    // Makes sure the logout has really taken the right away; otherwise a refusal would prove
    // nothing.
    ASSERT_FALSE(users->CheckRight(FrameRights::OpenMdi, true));
    EXPECT_FALSE(Pages().openMdi->IsEnabled());
    // The window the last user opened takes a line: it is refused with the
    // rights message, and nothing runs or waits in the queue.
    g_boxes.clear();
    // ChangeValue() sends no text event, so the line is taken only through the Enter event handed
    // over below.
    mdi->GetCommandLine()->ChangeValue("G91 G0 X5");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, mdi->GetCommandLine()->GetId());
    mdi->OnTextEnter(enter);
    EXPECT_TRUE(BoxShown(NoRights));
    // A line that got through could show as a manual action, in the queue, as a running program or
    // by an enabled stop button, so all four are checked.
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
    EXPECT_TRUE(frame->GetMotion().mdiQueue.Empty());
    EXPECT_FALSE(frame->GetRunState().IsRunning());
    EXPECT_FALSE(mdi->GetStopButton()->IsEnabled());
    mdi->Hide();
}

// --- notebook pages ------------------------------------------------------------------

TEST_F(RightsFrame, APageWithoutItsRightShowsTheMessageAndGoesBack)
{
    wxNotebook* book = frame->GetNotebook();
    struct Case {
        int page;
        int right;
    };
    // Each page with its own right. The group right 10060000, tried below, has to open all three.
    const Case cases[] = {{MainPages::JogSetup, 10060100},
                          {MainPages::Diagnostics, 10060200},
                          {MainPages::Custom, 10060300}};
    for (const Case& c : cases) {
        // "Program" is open to everyone, so each case starts from a page the guard can go back to.
        ShowPage(MainPages::Program);
        LogInWith({});
        g_boxes.clear();
        // SetSelection() sends the page events, unlike ChangeSelection(), so the guard runs as it
        // does for a click on the tab.
        ShowPage(c.page);
        EXPECT_EQ(book->GetSelection(), MainPages::Program) << c.page;
        EXPECT_TRUE(BoxShown(NoRights)) << c.page;
        // The active coordinate display has to go back with the page, or the frame would go on
        // working with the display of a page that isn't shown.
        EXPECT_EQ(frame->GetActiveCoordDisplay(), Pages().coordDisplay[MainPages::Program]) << c.page;
        // With the page's right, or the group of all three, it opens.
        for (int right : {c.right, 10060000}) {
            // On the second pass the notebook still shows c.page. Without going back first,
            // selecting it again would be no change and the guard wouldn't be tested.
            ShowPage(MainPages::Program);
            LogInWith({right});
            g_boxes.clear();
            ShowPage(c.page);
            EXPECT_EQ(book->GetSelection(), c.page) << right;
            EXPECT_FALSE(BoxShown(NoRights)) << right;
            EXPECT_EQ(frame->GetActiveCoordDisplay(), Pages().coordDisplay[c.page]) << right;
        }
    }
    // "Program" needs no right.
    LogInWith({});
    g_boxes.clear();
    // The last case has left the notebook on "Custom", so this is a real change of page.
    ShowPage(MainPages::Program);
    EXPECT_EQ(book->GetSelection(), MainPages::Program);
    EXPECT_FALSE(BoxShown(NoRights));
}

// The guard above acts when a page is asked for. Here the page is already open when the user
// changes, so the update of the rights itself has to leave it.
TEST_F(RightsFrame, ANewUserWithoutThePagesRightIsTakenBackToProgram)
{
    wxNotebook* book = frame->GetNotebook();
    struct Case {
        int page;
        int right;
    };
    const Case cases[] = {{MainPages::JogSetup, 10060100},
                          {MainPages::Diagnostics, 10060200},
                          {MainPages::Custom, 10060300}};
    for (const Case& c : cases) {
        // A user without the page's right: logged in at start-up, or by
        // "Login..." or changed by "User..." (both apply the rights anew).
        for (bool startup : {true, false}) {
            // The superuser opens the page, so that the next user finds it open without having the
            // right to it.
            LogInAsSuperuser();
            ShowPage(c.page);
            ASSERT_EQ(book->GetSelection(), c.page);
            g_boxes.clear();
            LogInWith({});
            // Two ways to the same result: OnUserChanged() stands for the login at start-up,
            // UpdateAccessRights() for a change while the window is in use.
            if (startup)
                frame->OnUserChanged();
            else
                frame->UpdateAccessRights();
            EXPECT_EQ(book->GetSelection(), MainPages::Program) << c.page << (startup ? ", start-up" : ", login");
            EXPECT_EQ(frame->GetActiveCoordDisplay(), Pages().coordDisplay[MainPages::Program]) << c.page;
            // Silent: the user asked for no page.
            EXPECT_FALSE(BoxShown(NoRights)) << c.page;
        }
        // A user with the right stays where the last one was.
        LogInAsSuperuser();
        ShowPage(c.page);
        LogInWith({c.right});
        frame->OnUserChanged();
        EXPECT_EQ(book->GetSelection(), c.page);
        EXPECT_EQ(frame->GetActiveCoordDisplay(), Pages().coordDisplay[c.page]);
    }
    ShowPage(MainPages::Program);
}

TEST_F(RightsFrame, TheDiagnosticsPageRestartsTheTimerAndShowsTheCounters)
{
    LogInAsSuperuser();
    // The page shows variable 919 as the part count, so 42 has to appear as "42" below.
    GetCurrentState()->SetVar(919, 42);
    // Both fields are emptied and the timer is stopped first, so that the texts and the running
    // timer found later can only come from opening the page.
    Pages().partCount->ChangeValue(wxString());
    Pages().userTime->ChangeValue(wxString());
    frame->StopTimer1();
    ASSERT_FALSE(frame->IsTimer1Running());
    ShowPage(MainPages::Diagnostics);
    EXPECT_TRUE(frame->IsTimer1Running());
    EXPECT_EQ(frame->GetActiveCoordDisplay(), Pages().coordDisplay[MainPages::Diagnostics]);
    EXPECT_EQ(Pages().partCount->GetValue(), "42");
    EXPECT_EQ(Pages().userTime->GetValue(), frame->GetMachineTimer()->GetUserRunTimeText());
    EXPECT_FALSE(Pages().userTime->GetValue().empty());
    // Another page leaves the timer alone.
    frame->StopTimer1();
    ShowPage(MainPages::JogSetup);
    EXPECT_FALSE(frame->IsTimer1Running());
    EXPECT_EQ(frame->GetActiveCoordDisplay(), Pages().coordDisplay[MainPages::JogSetup]);
    // Timer and variable are put back by hand; AfterClose of this fixture doesn't do it.
    frame->StartTimer1();
    GetCurrentState()->SetVar(919, 0);
}

// --- soft limits ---------------------------------------------------------------------

TEST_F(RightsFrame, SoftLimitsTurnOffOnlyWhenTheConfigurationAndTheRightAllow)
{
    // Gives what decides on the limits, enforcement and the user's rights, and the result wanted
    // after a click that tries to turn them off.
    struct Case {
        const char* name;
        bool enforce;
        std::vector<int> rights;
        int level;
        bool on;      // the box after it was clicked off
        bool enabled; // both boxes
    };
    // Enforcement beats everything: even the superuser finds the boxes locked. Without it, either
    // the right or the superuser's level is enough to turn the limits off.
    const Case cases[] = {
        {"enforced, superuser", true, {}, Superuser, true, false},
        {"enforced, with the right", true, {FrameRights::SoftLimits}, User, true, false},
        {"with the right", false, {FrameRights::SoftLimits}, User, false, true},
        {"superuser", false, {}, Superuser, false, true},
        {"without the right", false, {}, User, true, false},
    };
    for (const Case& c : cases) {
        // Either box may be the one clicked, and both have to show the same result, since they
        // stand for one setting on two pages.
        for (int box : {0, 1}) {
            GetGeneralParams().EnforceSoftLimits = c.enforce;
            LogInWith(c.rights, c.level);
            // Each pass starts with the limits on, as the one before may have left them off:
            // "superuser" does, and "without the right" wants to find them on.
            frame->UpdateSoftLimits(true);
            // The click arrives even at a locked box, so it isn't enough to disable the box: the
            // handler has to refuse and tick it again.
            ClickSoftLimits(box, false);
            for (wxCheckBox* b : Pages().softLimits) {
                EXPECT_EQ(b->GetValue(), c.on) << c.name << ", box " << box;
                EXPECT_EQ(b->IsEnabled(), c.enabled) << c.name << ", box " << box;
            }
            // The boxes are only the display. The flag in the machine state has to agree with
            // them.
            EXPECT_EQ(GetCurrentState()->GetJogZoneCheck(), c.on) << c.name;
        }
    }
    // Turned off, they come back on with the Program page.
    GetGeneralParams().EnforceSoftLimits = false;
    LogInAsSuperuser();
    ShowPage(MainPages::JogSetup);
    ClickSoftLimits(0, false);
    ASSERT_FALSE(GetCurrentState()->GetJogZoneCheck());
    ShowPage(MainPages::Program);
    EXPECT_TRUE(Pages().softLimits[0]->GetValue());
    EXPECT_TRUE(Pages().softLimits[1]->GetValue());
    EXPECT_TRUE(GetCurrentState()->GetJogZoneCheck());
}

TEST_F(RightsFrame, ANewUserWithoutTheRightFindsTheSoftLimitsTurnedOffBeforeOnAndLocked)
{
    // Turned off on "Jog/Setup" by a user who may, then a user who may not
    // comes (by a logout or a log-in at start-up), or the configuration
    // enforces them now; the new users but the logged-out one may stay on
    // "Jog/Setup".
    struct Case {
        // Each case brings its own way of changing user or configuration; preparation and checks
        // are shared by the loop.
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"logout",
         [this] {
             wxCommandEvent e(wxEVT_MENU, Quorvane2Frame::ID_MENU_LOGOUT);
             e.SetEventObject(frame);
             frame->ProcessWindowEvent(e);
         }},
        {"start-up login",
         [this] {
             // This user keeps the right to "Jog/Setup" and so stays there. Otherwise the return
             // to "Program" would turn the limits on by itself and hide whether the change of user
             // does so.
             LogInWith({10060100});
             frame->OnUserChanged();
         }},
        {"enforced by the configuration",
         [this] {
             // The user still has the right to turn the limits off, so only the enforcement can be
             // what locks them.
             GetGeneralParams().EnforceSoftLimits = true;
             LogInWith({FrameRights::SoftLimits, 10060100});
             frame->UpdateAccessRights();
         }},
    };
    for (const Case& c : cases) {
        // Without enforcement and with the right, the click below can really turn the limits off,
        // which the ASSERT after it confirms.
        GetGeneralParams().EnforceSoftLimits = false;
        LogInWith({FrameRights::SoftLimits, 10060100});
        frame->UpdateSoftLimits(true);
        ShowPage(MainPages::JogSetup);
        ClickSoftLimits(0, false);
        ASSERT_FALSE(GetCurrentState()->GetJogZoneCheck()) << c.name;
        c.change();
        // Checks the premise of each case: the right is gone or enforcement is on. In the third
        // case the right is there, but with enforcement on the whole condition is false, as
        // wanted.
        ASSERT_FALSE(users->CheckRight(FrameRights::SoftLimits, true) && !GetGeneralParams().EnforceSoftLimits)
            << c.name;
        EXPECT_TRUE(GetCurrentState()->GetJogZoneCheck()) << c.name;
        for (wxCheckBox* b : Pages().softLimits) {
            EXPECT_TRUE(b->GetValue()) << c.name;
            EXPECT_FALSE(b->IsEnabled()) << c.name;
        }
    }
    // A user who may keeps them as they were: a log-in never turns them off.
    GetGeneralParams().EnforceSoftLimits = false;
    // Both states are tried, so that neither a login that always turns the limits on nor one that
    // always turns them off would pass.
    for (bool on : {false, true}) {
        LogInWith({FrameRights::SoftLimits, 10060100});
        frame->UpdateSoftLimits(true);
        ClickSoftLimits(0, on);
        LogInWith({FrameRights::SoftLimits, 10060100});
        frame->OnUserChanged();
        EXPECT_EQ(GetCurrentState()->GetJogZoneCheck(), on);
        // Box 0 was clicked and box 1 is read, which also shows that the two follow each other.
        EXPECT_EQ(Pages().softLimits[1]->GetValue(), on);
        EXPECT_TRUE(Pages().softLimits[1]->IsEnabled());
    }
    ShowPage(MainPages::Program);
}

// --- machine type ----------------------------------------------------------------------

TEST(XYPadIcons, EachOrientationTurnsTheFourArrows)
{
    struct Case {
        int orient;
        Quorvane2Frame::XYPadIcons want;
    };
    // From 0 to 1 just the X arrows swap their direction (18 to 22, 21 to 17), from 1 to 2 just
    // the Y arrows (15 to 19, 20 to 16). The picture is 11 plus the orientation. Values outside 0
    // to 3, here -1 and 7, give the icons of orientation 0.
    const Case cases[] = {
        {0, {18, 15, 21, 20, 11}}, {1, {22, 15, 17, 20, 12}}, {2, {22, 19, 17, 16, 13}},
        {3, {18, 19, 21, 16, 14}}, {-1, {18, 15, 21, 20, 11}}, {7, {18, 15, 21, 20, 11}},
    };
    // XYPadIconsOf() is static and depends on the orientation alone, so this test needs no window.
    for (const Case& c : cases) {
        const Quorvane2Frame::XYPadIcons got = Quorvane2Frame::XYPadIconsOf(c.orient);
        EXPECT_EQ(got.xUp, c.want.xUp) << c.orient;
        EXPECT_EQ(got.yUp, c.want.yUp) << c.orient;
        EXPECT_EQ(got.xDown, c.want.xDown) << c.orient;
        EXPECT_EQ(got.yDown, c.want.yDown) << c.orient;
        EXPECT_EQ(got.picture, c.want.picture) << c.orient;
    }
}

// The test above checks the numbers; this one compares the pixels on the buttons, so it also
// notices an icon that was chosen correctly but not put on its button.
TEST_F(RightsFrame, TheOrientationTurnsOnlyTheFourXYArrowsAndThePicture)
{
    MainPages& p = Pages();
    // Built with orientation 0: the pad's own icons.
    for (int b = 0; b < MainPages::JogButtonCount; ++b)
        EXPECT_TRUE(ShowsIcon(p.jog[b], p.jogIcons, MainPages::JogButtonIcon(b))) << "button " << b;
    struct Case {
        int orient;
        int xUp, yUp, xDown, yDown;
    };
    // Orientation 0 comes last, so the way back to the first icons is tested too.
    const Case cases[] = {{1, 22, 15, 17, 20}, {2, 22, 19, 17, 16}, {3, 18, 19, 21, 16}, {0, 18, 15, 21, 20}};
    for (const Case& c : cases) {
        GetMachineParams().OrientXY = c.orient;
        frame->UpdateMachineType();
        // Only these four buttons may change. A button not in the map has to keep its own icon in
        // every orientation.
        const std::map<int, int> turned = {{MainPages::JogXUp, c.xUp},
                                           {MainPages::JogYUp, c.yUp},
                                           {MainPages::JogXDown, c.xDown},
                                           {MainPages::JogYDown, c.yDown}};
        for (int b = 0; b < MainPages::JogButtonCount; ++b) {
            const auto t = turned.find(b);
            const int want = t != turned.end() ? t->second : MainPages::JogButtonIcon(b);
            EXPECT_TRUE(ShowsIcon(p.jog[b], p.jogIcons, want)) << "orientation " << c.orient << ", button " << b;
        }
        EXPECT_EQ(frame->GetXYPadIcons().picture, 11 + c.orient);
        const wxImage picture = p.jogPadPicture->GetBitmap().ConvertToImage();
        const wxImage wanted = p.jogIcons->GetBitmap(11 + c.orient).ConvertToImage();
        // An invalid image has no pixel data, so the test has to end here before the bytes are
        // read.
        ASSERT_TRUE(picture.IsOk());
        EXPECT_EQ(picture.GetSize(), wanted.GetSize());
        // The count is that of an icon of 32 x 32 pixels with three colour bytes each, 3072 in
        // all. Icons of another size need another count here.
        EXPECT_EQ(std::memcmp(picture.GetData(), wanted.GetData(), 3 * 32 * 32), 0) << c.orient;
    }
}

TEST_F(RightsFrame, MachineTypesShowTheirRowsButtonsAndLabels)
{
    const int toolsId = Quorvane2Frame::ID_MENU_TOOLS;
    // The four display flags go into the parameters; rows, labels and material are what the window
    // has to make of them and of the type.
    struct Case {
        int type;
        bool displayF, displayS, m4, m7;
        bool feedRow, spindleRow, plasmaRow;
        const char* menu;
        const char* box;
        bool material;
    };
    // Type 0 comes twice, with all flags on and all off, to show that the flags alone can hide
    // rows and buttons. Type 5 has the spindle flag on but shows the plasma row in place of the
    // spindle row. Types 5 and 6 speak of materials; type 4 after them checks that the labels
    // change back.
    const Case cases[] = {
        {0, true, true, true, true, true, true, false, "Tools...", "Tool", false},
        {0, false, false, false, false, false, false, false, "Tools...", "Tool", false},
        {5, true, true, true, true, true, false, true, "Materials...", "Material", true},
        {6, true, true, false, true, true, true, false, "Materials...", "Material", true},
        {4, true, true, true, false, true, true, false, "Tools...", "Tool", false},
    };
    for (const Case& c : cases) {
        GeneralParams& gp = GetGeneralParams();
        gp.MachineType = c.type;
        gp.DisplayF = c.displayF;
        gp.DisplayS = c.displayS;
        gp.DisplayM4 = c.m4;
        gp.DisplayM7 = c.m7;
        Adapt();
        const std::string name = "type " + std::to_string(c.type);
        // Rows are counted 0 feed, 1 spindle, 2 plasma, 3 spindle load. The last stays hidden in
        // every case here.
        for (int page : {MainPages::Program, MainPages::JogSetup}) {
            CoordDisplay* d = Pages().coordDisplay[page];
            EXPECT_EQ(d->IsRowShown(0), c.feedRow) << name << ", page " << page;
            EXPECT_EQ(d->IsRowShown(1), c.spindleRow) << name << ", page " << page;
            EXPECT_EQ(d->IsRowShown(2), c.plasmaRow) << name << ", page " << page;
            EXPECT_FALSE(d->IsRowShown(3)) << name << ", no spindle load input";
        }
        for (int copy : {MainPages::OnProgram, MainPages::OnJog}) {
            EXPECT_EQ(Pages().spindleCcw[copy]->IsShown(), c.m4) << name;
            EXPECT_EQ(Pages().mistCoolant[copy]->IsShown(), c.m7) << name;
        }
        EXPECT_EQ(frame->GetMenuBar()->GetLabel(toolsId), c.menu) << name;
        EXPECT_EQ(Pages().toolBox->GetLabel(), c.box) << name;
        // The types that work with materials disable the "Custom" page and hide the trajectory
        // button.
        EXPECT_EQ(Pages().page[MainPages::Custom]->IsEnabled(), !c.material) << name;
        EXPECT_EQ(Pages().trajectoryButton->IsShown(), !c.material) << name;
    }
    // The entry, relabelled or not, follows its right.
    ASSERT_TRUE(frame->HasMenuCommand(toolsId));
    // This right alone has to enable the entry. It is looked up by id, as its label depends on the
    // machine type set last.
    LogInWith({10020300});
    frame->UpdateAccessRights();
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(toolsId));
    LogInWith({});
    frame->UpdateAccessRights();
    EXPECT_FALSE(frame->GetMenuBar()->IsEnabled(toolsId));
}

// Which axes a page shows depends on the page as well as on the marks: Y, without a display mark,
// tells the pages apart.
TEST_F(RightsFrame, RowsFollowTheAxesInUseAndTheirDisplayMarks)
{
    // Axes X, Y, Z in use; Y not marked for display but a handwheel axis,
    // Z marked for display.
    AxisConfig& ac = GetAxisConfig();
    // The fixture doesn't save the axis configuration, so the test keeps its own copy. The marks
    // in the machine parameters are put back by AfterClose.
    const AxisConfig saved = ac;
    MachineParams& mp = GetMachineParams();
    for (int n = 0; n < 9; ++n)
        mp.Axis[n].DisplayAxis = mp.Axis[n].HandwheelAxis = false;
    mp.Axis[0].DisplayAxis = true;
    mp.Axis[1].HandwheelAxis = true;
    mp.Axis[2].DisplayAxis = true;
    // The six channels not named are 0, which leaves their axes out of use.
    const int channels[9] = {1, 2, 3}; // X Y Z
    ac.Build(channels);
    // One bit for each axis, X lowest: X, Y and Z in use give 1 + 2 + 4 = 7, and the display marks
    // of X and Z give 1 + 4 = 5.
    ASSERT_EQ(ac.EnabledMask(), 0x7);
    ASSERT_EQ(ac.DisplayMask(), 0x5);
    frame->UpdateMachineType();
    // An axis for which the display has no value field counts as not shown.
    auto shown = [&](int page, int axis) {
        wxTextCtrl* t = Pages().coordDisplay[page]->GetAxisValue(axis);
        return t && t->IsShown();
    };
    struct Case {
        int page;
        bool x, y, z, a;
    };
    // Y is missing on "Program" and "Custom" but present on "Jog/Setup" and "Diagnostics". The
    // fourth axis, A, isn't in use and appears nowhere.
    const Case cases[] = {{MainPages::Program, true, false, true, false},
                          {MainPages::JogSetup, true, true, true, false},
                          {MainPages::Diagnostics, true, true, true, false},
                          {MainPages::Custom, true, false, true, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(shown(c.page, 0), c.x) << c.page;
        EXPECT_EQ(shown(c.page, 1), c.y) << c.page;
        EXPECT_EQ(shown(c.page, 2), c.z) << c.page;
        EXPECT_EQ(shown(c.page, 3), c.a) << c.page;
    }
    // The frame is updated once more after the configuration is back, so that its rows fit it
    // again.
    ac = saved;
    frame->UpdateMachineType();
}

TEST_F(RightsFrame, ScreenshotsOfEveryPageInEveryMachineType)
{
    // The superuser may open every page, so the page guard doesn't step in between the
    // screenshots.
    LogInAsSuperuser();
    frame->UpdateAccessRights();
    GetGeneralParams().DisplayF = true;
    GetGeneralParams().DisplayS = true;
    // Types and pages both come from their counts, so a new one gets its pictures without a change
    // here.
    for (int type = 0; type < GetMachineTypeCount(); ++type) {
        GetGeneralParams().MachineType = type;
        Adapt();
        for (int page = 0; page < MainPages::PageCount; ++page) {
            ShowPage(page);
            // Ends the test if the notebook didn't go to the page, as the picture would be saved
            // under the wrong page number.
            ASSERT_EQ(frame->GetNotebook()->GetSelection(), page);
            qvtest::SaveScreenshot(frame, "rights_type" + std::to_string(type) + "_page" + std::to_string(page));
        }
    }
}
