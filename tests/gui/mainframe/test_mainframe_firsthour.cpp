// A new user's first hour in demo mode: a first start with each predefined
// parameter set the program ships (imported through the first start's own
// path, with the macro set of its machine type), then a program with lines,
// arcs, spindle, coolant and a tool change run to its end, a run from a line
// with the retract, and the spindle and coolant buttons, all without a
// warning.
#include "config/configfiles.h"
#include "config/language.h"
#include "config/logging.h"
#include "config/paths.h"
#include "gui/app/firststart.h"
#include "gui/listing/textdisplay.h"
#include "gui/machine/parafiledialog.h"
#include "gui/mainframe/quorvane2frame.h"
#include "gui/mainframe/mainpages.h"
#include "gui/panels/messagelist.h"
#include "gui/tools/toolchangedialog.h"
#include "gui/tools/toolpicklist.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine/tooltable.h"
#include "config/transformation.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "gui/users/usermanagementgui.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/gui/machine/guitest.h"
#include "tests/gui/mainframe/firststartchoices.h"
#include "tests/gui/mainframe/layoutcheck.h"
#include "tests/gui/mainframe/programframe.h"

#include <gtest/gtest.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/choice.h>
#include <wx/tglbtn.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>
#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using qvtest::g_boxes;

// The window is shown at 1920 x 1080 too: this program's own X server gets
// a screen of that size (read by the test main).
[[maybe_unused]] const bool g_screenSet = setenv("QV_TEST_SCREEN", "1920x1080x24", 0) == 0;

fs::path Shipped() { return qvtest::ShippedSets(); }
fs::path MacroDir() { return fs::path(Paths::GetMacroDir().utf8_string()); }

using qvtest::FixedChoices;

// A set file below resources/defaults, its path relative to it.
class FirstHour : public qvtest::ProgramFrameTest<>, public ::testing::WithParamInterface<const char*> {
protected:
    void BeforeFrame() override
    {
        std::error_code ec;
        fs::remove_all(MacroDir(), ec);
        GetGeneralParams().Language.clear();
        GetGeneralParams().MacroDir.clear();
        SetLogLevel(7);
        FixedChoices choices(Shipped() / GetParam());
        chosen = RunLanguageAndFirstStart(false, choices, {});
    }
    void AfterClose() override
    {
        qvtest::ProgramFrameTest<>::AfterClose();
        LoadLanguage("");
    }
    // Shows every page of the window at the window's least size, 1024 x 768,
    // and at 1920 x 1080 (at the screen's corner: the whole window on the
    // screen of 1920 x 1080), with a tick after the page change; `check` gets
    // the page, the size and "<page>_<width>x<height>" to name its screenshot.
    void EachPageAtBothSizes(const std::function<void(int, const wxSize&, const std::string&)>& check)
    {
        const wxSize least = frame->GetMinSize();
        const char* const pageNames[] = {"program", "jog", "diagnostics", "custom"};
        for (const wxSize size : {wxSize(1024, 768), wxSize(1920, 1080)}) {
            frame->SetMinSize(wxSize(std::min(least.x, size.x), std::min(least.y, size.y)));
            frame->SetSize(wxRect(wxPoint(0, 0), size));
            frame->Layout();
            for (int page = 0; page < MainPages::PageCount; ++page) {
                frame->GetNotebook()->SetSelection(page);
                wxTheApp->Yield(true);
                frame->Timer1Tick();
                check(page, size, pageNames[page] + wxString::Format("_%dx%d", size.x, size.y).utf8_string());
            }
        }
    }
    int Count(const wxString& part)
    {
        int n = 0;
        for (const wxString& l : frame->GetMessageList()->GetLines())
            n += l.Contains(part) ? 1 : 0;
        return n;
    }
    std::string Name() const { return qvtest::SetTestName(GetParam()); }
    wxString chosen;
};

// A part program in G54 (with a tool change when the set has tool 1); its
// contour stays in the quadrant of the work zero, which a set may place at
// the start of the X and Y travel.
std::string ProgramFor(bool foam, bool toolChange)
{
    std::string z0 = foam ? "" : "G0 Z2\n";
    std::string z1 = foam ? "" : "G1 Z-1 F300\n";
    return "%\nG54 G90\n" + z0 + "G0 X0 Y0\nM3\nM8\n" + z1 + "G1 X40 Y0 F600\nG2 X40 Y30 I0 J15\n" +
           "G1 X0 Y30\nG2 X0 Y0 I0 J-15\n" + z0 + (toolChange ? "T1 M6\n" : "") + z1 +
           "G1 X20 Y10\nG2 X30 Y20 R10\n" + z0 + "M9\nM5\nM30\n";
}

} // namespace

TEST_P(FirstHour, ASetGivesAWorkingMachineWithItsMacros)
{
    EXPECT_TRUE(chosen.EndsWith(wxString::FromUTF8(fs::path(GetParam()).filename().string()))) << chosen;
    // The first start stored the language and left the debugging filter.
    EXPECT_EQ(GetGeneralParams().Language, "English");
    EXPECT_FALSE(LanguageQuestionNeeded(true));
    EXPECT_FALSE(IsLogEnabled(0x16));
    // Axis assignment, display and the macro set of the machine's type.
    const AxisConfig& axes = GetAxisConfig();
    const int type = GetGeneralParams().MachineType;
    const bool foam = type == 4;
    for (char letter : std::string(foam ? "XYUV" : "XYZ")) {
        const int n = axes.AxisOfLetter(letter);
        ASSERT_GE(n, 0) << letter;
        EXPECT_TRUE(axes.IsDisplayAxis(n)) << letter;
        EXPECT_LT(GetMachineParams().Axis[n].MinPosition, GetMachineParams().Axis[n].MaxPosition) << letter;
    }
    for (const char* m : {"M3.txt", "M5.txt", "M8.txt", "M9.txt", "M66.txt", "PrgStart.txt", "PrgEnd.txt",
                          "PrgStop.txt", "PrgResume.txt"})
        EXPECT_TRUE(fs::exists(MacroDir() / m)) << m;

    g_boxes.clear();
    ToolRecord tool;
    const bool toolChange = GetToolTable().GetTool(tool, 1, 0);
    Open(Program("part.nc", ProgramFor(foam, toolChange)));
    ASSERT_TRUE(frame->GetRunState().CanStart()) << GetParam();
    Start();
    ASSERT_TRUE(RunToEnd());
    ASSERT_TRUE(Standing());
    EXPECT_TRUE(qvtest::HasLine(*frame->GetMessageList(), "Completed")) << GetParam();
    frame->GetNotebook()->SetSelection(0);
    wxTheApp->Yield(true);
    qvtest::SaveScreenshot(frame, "firsthour_run_" + Name());

    // A run from a line with the retract and the approach.
    frame->runFromChoice = 2;
    frame->SelectStartLine(9);
    Start();
    ASSERT_TRUE(RunToEnd());
    ASSERT_TRUE(Standing());
    EXPECT_GE(frame->runFromAsked, 1);
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    if (getenv("QV_SHOW_LINES"))
        for (const wxString& l : frame->GetMessageList()->GetLines())
            printf("LINE %s\n", static_cast<const char*>(l.utf8_str()));
    const std::vector<wxString> bad = Complaints();
    for (const wxString& b : bad)
        ADD_FAILURE() << GetParam() << ": " << b;
}

// The close runs the shutdown macro of the set's type without a warning.
// (The start-up macro waits for a released emergency stop, which the
// simulated machine never has: the network tests run it on the controller.)
TEST_P(FirstHour, TheCloseRunsTheShutdownMacroWithoutAWarning)
{
    for (const char* m : {"Startup.txt", "Shutdown.txt", "M6.txt"})
        ASSERT_TRUE(fs::exists(MacroDir() / m)) << m;
    ASSERT_TRUE(Standing());
    EXPECT_EQ(Count("Shutdown Macro"), 0);
    ASSERT_TRUE(frame->CloseFrame(true));
    EXPECT_EQ(Count("Shutdown Macro"), 1) << GetParam();
    for (const wxString& b : Complaints())
        ADD_FAILURE() << GetParam() << ": " << b;
}

// The "Change Tool" button of the Jog/Setup page: the dialog answered with
// a tool of the set's table in each of its kinds (the manual change runs
// M66, "change number only" runs none and makes the changer's state known,
// the automatic change then runs M6), the new tool active afterwards.
TEST_P(FirstHour, TheJogPagesToolChangeRunsTheShippedMacros)
{
    const auto& tools = GetToolTable().GetAll();
    if (tools.empty())
        GTEST_SKIP() << GetParam() << " has no tools (a hot wire)";
    ASSERT_TRUE(Standing());
    struct Case {
        int configured, dialogMode, tool;
        bool runsMacro;
    };
    const Case cases[] = {{0, 0, tools.back().number, true},
                          {0, 2, 0, false},
                          {1, 1, tools.front().number, true}};
    int step = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(wxString::Format("tool change mode %d, dialog entry %d", c.configured, c.dialogMode).utf8_string());
        GetGeneralParams().ToolChangeMode = c.configured;
        g_boxes.clear();
        const int before = Count("Simulated toolchange");
        bool answered = false;
        gtest_machine::ModalScript script({[&] {
            ToolChangeDialog* dlg = nullptr;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<ToolChangeDialog*>(w); d && d->IsModal())
                    dlg = d;
            if (!dlg)
                return;
            for (int row = 0; row < dlg->list->GetItemCount(); ++row) {
                int number = -1, place = -1;
                if (!ReadToolRow(*dlg->list, row, number, place) || number != c.tool)
                    continue;
                dlg->list->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                wxListEvent picked(wxEVT_LIST_ITEM_SELECTED, dlg->list->GetId());
                picked.m_itemIndex = row;
                picked.SetEventObject(dlg->list);
                dlg->list->ProcessWindowEvent(picked);
            }
            dlg->mode->SetSelection(c.dialogMode);
            qvtest::SaveScreenshot(dlg, "firsthour_toolchange_" + Name() + "_" + std::to_string(step));
            answered = true;
            dlg->EndModal(wxID_OK);
        }});
        wxButton* button = frame->GetPages().changeTool[MainPages::OnJog];
        wxCommandEvent e(wxEVT_BUTTON, button->GetId());
        e.SetEventObject(button);
        button->ProcessWindowEvent(e);
        ASSERT_TRUE(answered);
        ASSERT_TRUE(Standing());
        EXPECT_EQ(GetCurrentState()->GetToolNumber(), c.tool);
        EXPECT_EQ(Count("Simulated toolchange"), before + (c.runsMacro ? 1 : 0));
        for (const wxString& b : Complaints())
            ADD_FAILURE() << GetParam() << ": " << b;
        ++step;
    }
}

// Every page at the window's least size, 1024 x 768, and at 1920 x 1080:
// nothing outside its parent, no overlap, every text whole, the status
// bar's fields holding their texts.
TEST_P(FirstHour, EveryPageLaysOutAtBothDisplaySizes)
{
    Open(Program("part.nc", ProgramFor(GetGeneralParams().MachineType == 4, false)));
    ASSERT_TRUE(Standing());
    frame->Timer1Tick();
    const wxSize least = frame->GetMinSize();
    EXPECT_LE(least.x, 1024) << GetParam();
    EXPECT_LE(least.y, 768) << GetParam();
    // The longest texts a user meets there: the administrator logged in,
    // the set's fastest jog speed selected.
    UserManagement* users = GetUserManagement();
    ASSERT_NE(users, nullptr);
    for (const UserRecord& u : users->GetUsers())
        if (u.name == wxGetTranslation("Administrator"))
            const_cast<UserRecord&>(users->GetCurrentUser()) = u;
    ASSERT_EQ(users->GetCurrentUser().name, wxGetTranslation("Administrator"));
    frame->UpdateProgress(0, 0, -1);
    wxTextCtrl* speed = frame->GetPages().jogSpeedSelected;
    int longest = 1;
    size_t length = 0;
    for (int n = 1; n <= 5; ++n) {
        frame->SelectJogSpeed(n);
        if (speed->GetValue().length() > length)
            longest = n, length = speed->GetValue().length();
    }
    frame->SelectJogSpeed(longest);
    EXPECT_TRUE(speed->GetValue().EndsWith("/min")) << speed->GetValue();
    EachPageAtBothSizes([&](int page, const wxSize& size, const std::string& where) {
        const std::string shot = "firsthour_layout_" + Name() + "_" + where;
        qvtest::SaveScreenshot(frame, shot);
        if (getenv("QV_LAYOUT_DEBUG") && size.x == 1024) {
            fprintf(stderr, "=== %s\n", shot.c_str());
            qvtest::DumpSizer(frame->GetPages().page[page]->GetSizer(), 0, atoi(getenv("QV_LAYOUT_DEBUG")));
        }
        const wxSize got = frame->GetSize();
        EXPECT_EQ(got, size) << shot;
        for (const std::string& f : qvtest::LayoutFaults(frame->GetPages().page[page]))
            ADD_FAILURE() << shot << ": " << f;
        for (const std::string& f : qvtest::StatusBarFaults(frame->GetStatusBar(), 8, {0}))
            ADD_FAILURE() << shot << ": " << f;
    });
}

INSTANTIATE_TEST_SUITE_P(Sets, FirstHour, ::testing::ValuesIn(qvtest::PredefinedSetFiles));

// A run from a line with the retract while the work offset differs from
// machine coordinates: the set's resume macro approaches the start point the
// frame hands over in machine coordinates and selects the program's offset
// again, so the arc of the start line begins exactly at its start point.
class FirstHourOffset : public FirstHour {};

TEST_P(FirstHourOffset, ARunFromWithAWorkOffsetContinuesAtTheStartPoint)
{
    const bool foam = GetGeneralParams().MachineType == 4;
    qvtest::SetWorkOffsets(
        [](int k) {
            AxisVector v;
            if (k == 1) {
                v[0] = 120, v[1] = 70, v[2] = -15;
                v[6] = 120, v[7] = 70; // U and V of a foam cutter
            }
            return v;
        },
        false);
    g_boxes.clear();
    ToolRecord tool;
    Open(Program("part.nc", ProgramFor(foam, GetToolTable().GetTool(tool, 1, 0))));
    Start();
    ASSERT_TRUE(RunToEnd());
    ASSERT_TRUE(Standing());
    ASSERT_EQ(GetCurrentState()->GetCurrTransNum(), 1);
    frame->runFromChoice = 2;
    frame->SelectStartLine(foam ? 6 : 9); // the first G2 arc
    Start();
    ASSERT_TRUE(RunToEnd());
    ASSERT_TRUE(Standing());
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    EXPECT_EQ(GetCurrentState()->GetCurrTransNum(), 1);
    // The program ended where it ends in workpiece coordinates.
    const AxisVector end = GetCurrentState()->GetPosition();
    EXPECT_NEAR(end[0], 30, 1e-3);
    EXPECT_NEAR(end[1], 20, 1e-3);
    for (const wxString& b : Complaints())
        ADD_FAILURE() << GetParam() << ": " << b;
}

INSTANTIATE_TEST_SUITE_P(Sets, FirstHourOffset,
                         ::testing::Values("Mill/Router 1200x800.ini", "Knife/Tangential knife 1000x600.ini",
                                           "Foam/Hot wire 1000x500.ini", "Plasma/Plasma table 1500x3000.ini"));

// The hot wire run from a line: both towers, X/Y and U/V, reach the start
// point of the line together before its cut, so that neither end of the wire
// is dragged through the foam during the first block.
TEST_P(FirstHourOffset, AHotWireRunFromALineBringsBothTowersToTheStart)
{
    if (GetGeneralParams().MachineType != 4)
        GTEST_SKIP() << "a machine with U and V towers";
    g_boxes.clear();
    Open(Program("wire.nc", "%\nG54 G90\nG0 X10 Y10 U10 V10\nM3\nG1 X60 Y10 U30 V20 F600\n"
                            "G1 X60 Y40 U30 V50\nG1 X10 Y40 U10 V50\nM5\nM30\n"));
    Start();
    ASSERT_TRUE(RunToEnd());
    ASSERT_TRUE(Standing());
    // Every tick of the run from line 6 (G1 X60 Y40 U30 V50), in the
    // workpiece coordinates of G54.
    const int u = GetAxisConfig().AxisOfLetter('U');
    const int v = GetAxisConfig().AxisOfLetter('V');
    ASSERT_GE(u, 0);
    ASSERT_GE(v, 0);
    std::mutex lock;
    std::vector<AxisVector> ticks;
    BackEnd* be = frame->GetBackEnd();
    clock.onSleep = [&](long, int) {
        AxisVector p;
        be->GetActualPosition(p);
        std::lock_guard<std::mutex> g(lock);
        ticks.push_back(p);
    };
    frame->runFromChoice = 2;
    frame->SelectStartLine(6);
    Start();
    const bool ended = RunToEnd();
    clock.onSleep = nullptr;
    ASSERT_TRUE(ended);
    ASSERT_TRUE(Standing());
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    const AxisVector offset = GetCurrentState()->GetActiveTransformation()->GetTotalOffset();
    // The first tick on the way up the line's X60 side (Y above 10.5 at
    // X60) finds U and V at the line's start too.
    bool found = false;
    for (const AxisVector& m : ticks) {
        const AxisVector w = m - offset;
        if (std::fabs(w[0] - 60) < 1e-3 && w[1] > 10.5) {
            found = true;
            EXPECT_NEAR(w[u], 30, 1e-3) << "U (axis " << u << ", V " << v << ") not at its start when the cut goes on";
            EXPECT_GT(w[v], 20 - 1e-3) << "V not at its start when the cut goes on";
            break;
        }
    }
    EXPECT_TRUE(found);
    const AxisVector end = GetCurrentState()->GetPosition();
    EXPECT_NEAR(end[u], 10, 1e-3);
    EXPECT_NEAR(end[v], 50, 1e-3);
}

// The spindle and coolant buttons of the default set run their macros.
class FirstHourButtons : public FirstHour {};

TEST_P(FirstHourButtons, SpindleAndCoolantButtonsRunWithoutAWarning)
{
    g_boxes.clear();
    MainPages& p = frame->GetPages();
    for (wxWindow* w : {static_cast<wxWindow*>(p.spindleCw[0]), static_cast<wxWindow*>(p.floodCoolant[0]),
                        static_cast<wxWindow*>(p.floodCoolant[0]), static_cast<wxWindow*>(p.spindleCw[0])}) {
        ASSERT_NE(w, nullptr);
        wxCommandEvent e(wxEVT_TOGGLEBUTTON, w->GetId());
        e.SetEventObject(w);
        w->ProcessWindowEvent(e);
        ASSERT_TRUE(Standing());
    }
    EXPECT_FALSE(GetCurrentState()->TestModeBit(MODE_SPINDLE_CW));
    EXPECT_FALSE(GetCurrentState()->TestModeBit(MODE_COOLANT_M8));
    for (const wxString& b : Complaints())
        ADD_FAILURE() << b;
}

INSTANTIATE_TEST_SUITE_P(Default, FirstHourButtons, ::testing::Values("Default.ini"));

// --- the user shown after the start-up log-in ------------------------------------------

namespace {

// The application's order: the user store first, then the window, then the
// start-up log-in of the last user (one without a password).
class StartupUser : public qvtest::ProgramFrameTest<> {
protected:
    void BeforeFrame() override
    {
        users = std::make_unique<UserManagementGui>();
        qvtest::LogInWith(*users, {10030100});
        const UserRecord me = users->GetCurrentUser();
        userName = me.name;
        UsersFile.WriteInt("LastUser", me.id);
        // Logged out before the start, as the program starts.
        const_cast<UserRecord&>(users->GetCurrentUser()) = users->GetUsers()[3];
        SetUserManagement(users.get());
    }
    void AfterClose() override
    {
        SetUserManagement(nullptr);
        users.reset();
        qvtest::ProgramFrameTest<>::AfterClose();
    }
    wxString UserField() { return frame->GetStatusBar()->GetStatusText(1); }
    std::unique_ptr<UserManagement> users;
    wxString userName;
};

} // namespace

TEST_F(StartupUser, TheStatusBarShowsTheUserWhoLoggedInAndFollowsTheLogOut)
{
    users->StartupLogin();
    EXPECT_EQ(users->GetCurrentUser().name, userName);
    EXPECT_EQ(UserField(), "User: " + userName);
    qvtest::SaveScreenshot(frame, "firsthour_startup_user");
    wxCommandEvent logout(wxEVT_MENU, Quorvane2Frame::ID_MENU_LOGOUT);
    frame->ProcessWindowEvent(logout);
    EXPECT_EQ(UserField(), "User logged out");
}

// --- the start of a program without "%", the run's end, the line counters ---------------

namespace {

class FirstWindow : public qvtest::ProgramFrameTest<> {
protected:
    // The left panel's "Line n of m" (the one static text of that form).
    wxString LineText()
    {
        std::function<wxString(wxWindow*)> find = [&](wxWindow* w) -> wxString {
            for (wxWindow* c : w->GetChildren()) {
                if (auto* t = dynamic_cast<wxStaticText*>(c); t && t->GetLabel().StartsWith("Line "))
                    return t->GetLabel();
                if (wxString found = find(c); !found.empty())
                    return found;
            }
            return wxString();
        };
        return find(frame);
    }
    wxString ProgressField() { return frame->GetStatusBar()->GetStatusText(2); }
    int Count(const wxString& part)
    {
        int n = 0;
        for (const wxString& l : frame->GetMessageList()->GetLines())
            n += l.Contains(part) ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_F(FirstWindow, AProgramWithoutPercentIsRefusedAtStartWithItsReason)
{
    Open(Program("nopercent.nc", "G0 X10\nG1 X20 F60\nM30\n"));
    EXPECT_TRUE(qvtest::HasLine(*frame->GetMessageList(), "'%'-sign missing at beginning of program"));
    g_boxes.clear();
    Start();
    EXPECT_FALSE(frame->GetRunState().IsRunning());
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_TRUE(g_boxes[0].Contains("no line beginning with '%'")) << g_boxes[0];
    EXPECT_EQ(Count("Completed"), 0);
    EXPECT_FALSE(frame->GetStartButton()->GetValue());
    // The same program with its "%" line runs and completes.
    Open(Program("percent.nc", "%\nG0 X10\nG1 X20 F600\nM30\n"));
    Start();
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Count("Completed at"), 1);
}

TEST_F(FirstWindow, AStoppedRunSaysStoppedNotCompleted)
{
    Open(Program("long.nc", "%\nG0 X0 Y0\nG1 X300 F60\nG0 Y4\nM30\n"));
    clock.realUs = 100;
    Start();
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    for (int i = 0; i < 20; ++i)
        frame->Timer1Tick();
    Command(Quorvane2Frame::ID_STOP, wxEVT_BUTTON);
    ASSERT_TRUE(RunToEnd());
    clock.realUs = 0;
    EXPECT_EQ(Count("Completed"), 0);
    EXPECT_EQ(Count("Stopped"), 1);
    EXPECT_EQ(Count("Elapsed time"), 1);
    qvtest::SaveScreenshot(frame, "firsthour_stopped");
}

TEST_F(FirstWindow, TheLineCountersAgreeAfterLoadChoiceRewindAndClose)
{
    std::string text = "%\n";
    for (int i = 0; i < 10; ++i)
        text += "G1 X" + std::to_string(i) + " F600\n";
    Open(Program("count.nc", text + "M30\n"));
    const int total = frame->GetProgramList()->GetVisibleLineCount();
    ASSERT_GT(total, 10);
    const wxString of = wxString::Format(" of %d", total);
    EXPECT_EQ(LineText(), "Line 0" + of);
    EXPECT_TRUE(ProgressField().StartsWith(wxString::Format("Line 0/%d", total))) << ProgressField();
    frame->SelectStartLine(7);
    EXPECT_EQ(LineText(), "Line 7" + of);
    EXPECT_TRUE(ProgressField().StartsWith(wxString::Format("Line 7/%d", total))) << ProgressField();
    Command(Quorvane2Frame::ID_REWIND, wxEVT_BUTTON);
    EXPECT_EQ(LineText(), "Line 0" + of);
    EXPECT_TRUE(ProgressField().StartsWith(wxString::Format("Line 0/%d", total))) << ProgressField();
    // A log-out refreshes the user, not the counters.
    frame->SelectStartLine(5);
    wxCommandEvent logout(wxEVT_MENU, Quorvane2Frame::ID_MENU_LOGOUT);
    frame->ProcessWindowEvent(logout);
    EXPECT_EQ(LineText(), "Line 5" + of);
    EXPECT_TRUE(ProgressField().StartsWith(wxString::Format("Line 5/%d", total))) << ProgressField();
    Command(Quorvane2Frame::ID_FILE_CLOSE);
    EXPECT_TRUE(LineText().empty()) << LineText();
    EXPECT_TRUE(ProgressField().empty()) << ProgressField();
}

// A message longer than its list is wide is wrapped over as many rows as it
// needs in each message list of the window, at the least and at a large
// window size: every row fits its list (no sideways scroll), the rows hold
// the whole message and the messages keep their order.
class FirstHourMessages : public FirstHour {};

TEST_P(FirstHourMessages, ALongMessageIsReadableInEveryMessageListAtBothWindowSizes)
{
    const wxString message = "undefined macro "
                             "/home/operator/.config/quorvane2/macros/a_rather_long_folder_name/"
                             "M66_manual_tool_change_of_the_second_spindle.txt called in line 17 of "
                             "/home/operator/programs/customer/housing front plate revision 7.nc";
    Print("the line before");
    Print(message);
    Print("the line after");
    frame->Timer1Tick();
    EachPageAtBothSizes([&](int page, const wxSize&, const std::string& where) {
        MessageView* list = frame->GetPages().messageMirror[page];
        if (page == MainPages::Program)
            list = frame->GetMessageList();
        ASSERT_NE(list, nullptr) << page;
        const std::string shot = "firsthour_long_message_" + where;
        qvtest::SaveScreenshot(frame, shot);
        ASSERT_GT(list->GetWrapWidth(), 0) << shot;
        EXPECT_LE(list->GetColumnWidth(0), list->GetClientSize().x) << shot;
        wxString joined;
        int rows = 0, before = -1, after = -1;
        for (long r = 0; r < list->GetItemCount(); ++r) {
            const wxString text = list->OnGetItemText(r, 0);
            EXPECT_LE(list->GetTextExtent(text).x, list->GetWrapWidth()) << shot << ": " << text;
            const int line = list->GetLineOfRow(r);
            const wxString whole = frame->GetMessageList()->GetLine(line);
            if (whole == message) {
                joined += text;
                ++rows;
            } else if (whole == "the line before") {
                before = static_cast<int>(r);
            } else if (whole == "the line after") {
                after = static_cast<int>(r);
            }
        }
        wxString wanted = message;
        wanted.Replace(" ", "");
        joined.Replace(" ", "");
        EXPECT_EQ(joined, wanted) << shot;
        EXPECT_EQ(rows > 1, list->GetTextExtent(message).x > list->GetWrapWidth()) << shot;
        EXPECT_GE(before, 0) << shot;
        EXPECT_EQ(after, before + rows + 1) << shot;
    });
}

INSTANTIATE_TEST_SUITE_P(Default, FirstHourMessages, ::testing::Values("Default.ini"));
