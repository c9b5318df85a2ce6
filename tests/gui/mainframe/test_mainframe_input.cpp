// The main window's smaller input bindings and counters in demo mode: the
// program list's line choice is off while a program runs, the wheel over a
// coordinate-system choice changes nothing, the message lists' pop-up menu
// clears them, the statistics' "Reset" buttons with and without their
// rights, the part counter after a run, "Edit program" after a load, and a
// tool change whose macro is missing.
#include "gui/mainframe/mainpages.h"
#include "gui/mainframe/quorvane2frame.h"
#include "gui/preview/gcodegrafic.h"

#include "config/messages.h"
#include "config/paths.h"
#include "gui/listing/textdisplay.h"
#include "gui/operation/prgexecstate.h"
#include "gui/panels/messagelist.h"
#include "gui/tools/toolchangedialog.h"
#include "gui/users/usermanagementgui.h"
#include "machine/generalparams.h"
#include "machine/machinetimer.h"
#include "machine/tooltable.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/gui/mainframe/demoframe.h"
#include "tests/gui/mainframe/frameusers.h"
#include "tests/gui/mainframe/runloop.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using qvtest::BoxShown;

const wxString NoRights = "You have no rights for this operation";

// The frame with the message menu and the tool change dialog answered by
// the test: the menu is recorded instead of shown (a pop-up menu runs its
// own modal loop), then the test picks its entry.
class InputFrame : public Quorvane2Frame {
public:
    explicit InputFrame(SimulationClock* clock) : Quorvane2Frame(clock) {}
    struct Popup {
        wxWindow* window = nullptr;
        wxPoint pos;
        std::vector<std::pair<int, wxString>> items;
    };
    std::vector<Popup> popups;
    ToolChangeChoice toolChoice;
    int toolDialogShown = 0;

protected:
    void PopupMessageMenu(wxWindow* window, wxMenu& menu, const wxPoint& pos) override
    {
        Popup p{window, pos, {}};
        for (const wxMenuItem* item : menu.GetMenuItems())
            p.items.emplace_back(item->GetId(), item->GetItemLabelText());
        popups.push_back(p);
    }
    int ShowToolChangeDialog(ToolChangeChoice& choice) override
    {
        ++toolDialogShown;
        choice = toolChoice;
        return wxID_OK;
    }
};

class InputTest : public qvtest::DemoFrameTest<InputFrame> {
protected:
    void BeforeFrame() override
    {
        um = std::make_unique<UserManagementGui>();
        SetUserManagement(um.get());
    }
    void AfterFrame() override { LogInWith({}, Superuser); }
    void AfterClose() override
    {
        SetUserManagement(nullptr);
        um.reset();
    }
    void LogInWith(const std::vector<int>& rights, int level = User) { qvtest::LogInWith(*um, rights, level); }
    fs::path Program(const std::string& name, const std::string& text)
    {
        const fs::path p = tmp.path() / name;
        qvtest::WriteFile(p, text);
        return p;
    }
    void Load(const fs::path& p) { ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8(p.string()))); }
    // A click on row `index` of the program list, as the list reports it.
    bool ChooseRow(wxEventType type, long index)
    {
        TextDisplay* list = frame->GetProgramList();
        wxListEvent e(type, list->GetId());
        e.m_itemIndex = index;
        e.SetEventObject(list);
        return list->ProcessWindowEvent(e);
    }
    static void Click(wxWindow* button)
    {
        wxCommandEvent e(wxEVT_BUTTON, button->GetId());
        e.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(e);
    }
    // The 40 ms timer until the MDI queue and the machine are idle.
    bool Settle(std::chrono::seconds limit = 20s) { return qvtest::SettleFrame(frame, limit); }
    // Lets the window process what the X server sent, `n` times 5 ms.
    static void Pump(int n)
    {
        for (int i = 0; i < n; ++i) {
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(5ms);
        }
    }
    // Whether pointer input at the pointer's place reaches the frame: other
    // test programs on the same X server may have a window above it.
    bool FrameUnderPointer(Display* display)
    {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned mask = 0;
        XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask);
        GdkWindow* own = gtk_widget_get_window(static_cast<GtkWidget*>(frame->GetHandle()));
        return own && child == GDK_WINDOW_XID(own);
    }
    fs::path MacroDir()
    {
        const fs::path dir(Paths::GetMacroDir().utf8_string());
        fs::create_directories(dir);
        return dir;
    }

    std::unique_ptr<UserManagement> um;
};

} // namespace

// --- the program list's line choice ------------------------------------------------------

TEST_F(InputTest, NoLineCanBeChosenDuringARunAndOneCanAgainAfterIt)
{
    // A slow first move keeps the program running for several ticks.
    Load(Program("choose.nc", "%\nG1 X200 F600\nG0 X1\nG0 X2\nM30\n"));
    clock.realUs = 200;
    frame->OnStartButton();
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    for (wxEventType type : {wxEventType(wxEVT_LIST_ITEM_SELECTED), wxEventType(wxEVT_LIST_ITEM_ACTIVATED)}) {
        // Nothing in the window takes the event while the program runs.
        EXPECT_FALSE(ChooseRow(type, 3));
        EXPECT_EQ(frame->GetSelectedLine(), 0);
    }
    frame->Timer1Tick();
    EXPECT_FALSE(ChooseRow(wxEVT_LIST_ITEM_SELECTED, 3));
    clock.realUs = 0;
    ASSERT_TRUE(qvtest::RunFrameToEnd(frame, 30s));
    // After the end of the run a click chooses the start line again.
    EXPECT_TRUE(ChooseRow(wxEVT_LIST_ITEM_SELECTED, 3));
    EXPECT_EQ(frame->GetSelectedLine(), 4);
    EXPECT_EQ(frame->GetProgramList()->GetCurrentLine(), 4);
    EXPECT_TRUE(ChooseRow(wxEVT_LIST_ITEM_ACTIVATED, 2));
    EXPECT_EQ(frame->GetSelectedLine(), 3);
    // Connected once, however often it is switched on.
    frame->EnableCodeListSelection(true);
    frame->EnableCodeListSelection(true);
    EXPECT_TRUE(ChooseRow(wxEVT_LIST_ITEM_SELECTED, 1));
    EXPECT_EQ(frame->GetSelectedLine(), 2);
    frame->EnableCodeListSelection(false);
    EXPECT_FALSE(ChooseRow(wxEVT_LIST_ITEM_SELECTED, 3));
    EXPECT_EQ(frame->GetSelectedLine(), 2);
}

TEST_F(InputTest, TheListsOwnMarkingOfTheCurrentLineChoosesNothing)
{
    Load(Program("mark.nc", "%\nG0 X1\nG0 X2\nG0 X3\nM30\n"));
    ASSERT_TRUE(frame->GetRunState().CanStart());
    TextDisplay* list = frame->GetProgramList();
    // The list marks its current line by selecting it; that is no choice
    // of the operator's.
    list->SetCurrentLine(3);
    wxTheApp->Yield(true);
    EXPECT_EQ(frame->GetSelectedLine(), 0);
    EXPECT_TRUE(frame->GetRunState().CanStart());
    frame->OnRewind();
    EXPECT_EQ(frame->GetSelectedLine(), 0);
    EXPECT_TRUE(frame->GetRunState().CanStart());
    EXPECT_EQ(list->GetCurrentLine(), 1);
    // A real choice of the marked line changes nothing either.
    EXPECT_TRUE(ChooseRow(wxEVT_LIST_ITEM_SELECTED, 0));
    EXPECT_EQ(frame->GetSelectedLine(), 0);
}

// --- coordinate-system choices ---------------------------------------------------------

TEST_F(InputTest, TheWheelOverACoordinateSystemChoiceLeavesTheOffset)
{
    frame->OnCoordMode(2); // G55
    MachineState* state = GetCurrentState();
    ASSERT_EQ(state->GetCurrTransNum(), 2);
    for (wxChoice* choice : frame->GetPages().coordChoice) {
        ASSERT_EQ(choice->GetSelection(), 2);
        for (int rotation : {120, -120, 240}) {
            wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
            wheel.m_wheelRotation = rotation;
            wheel.m_wheelDelta = 120;
            wheel.m_linesPerAction = 3;
            wheel.SetEventObject(choice);
            wheel.SetId(choice->GetId());
            // Taken by the window and not handed on to the control.
            EXPECT_TRUE(choice->GetEventHandler()->ProcessEvent(wheel));
            EXPECT_FALSE(wheel.GetSkipped());
            wxTheApp->Yield(true);
            EXPECT_EQ(choice->GetSelection(), 2);
            EXPECT_EQ(state->GetCurrTransNum(), 2);
        }
    }
    // Real wheel turns over the Program page's choice, through the X server
    // (buttons 4 and 5 are the wheel's two directions).
    wxChoice* choice = frame->GetPages().coordChoice[MainPages::Program];
    frame->GetNotebook()->SetSelection(MainPages::Program);
    frame->Raise();
    Pump(20);
    wxUIActionSimulator sim;
    sim.MouseMove(choice->GetScreenPosition() + wxPoint(choice->GetSize().x / 2, choice->GetSize().y / 2));
    Pump(10);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    if (!FrameUnderPointer(display)) {
        std::cout << "the choice is covered by another window; real wheel turns not tried\n";
        XCloseDisplay(display);
        return;
    }
    for (unsigned button : {5u, 5u, 4u, 4u, 4u, 5u}) {
        XTestFakeButtonEvent(display, button, True, CurrentTime);
        XTestFakeButtonEvent(display, button, False, CurrentTime);
        XFlush(display);
        Pump(10);
        EXPECT_EQ(choice->GetSelection(), 2) << "button " << button;
        EXPECT_EQ(state->GetCurrTransNum(), 2) << "button " << button;
    }
    XCloseDisplay(display);
}

// --- the message lists' pop-up menu ---------------------------------------------------------

TEST_F(InputTest, ARightClickOpensTheMenuAtTheClickAndClearEmptiesEveryList)
{
    MessageList* messages = frame->GetMessageList();
    Print("first line");
    Print("second line");
    messages->RefreshList();
    ASSERT_GE(messages->GetItemCount(), 2);
    MainPages& pages = frame->GetPages();
    std::vector<wxListCtrl*> lists = {messages};
    for (int page : {MainPages::JogSetup, MainPages::Diagnostics, MainPages::Custom})
        lists.push_back(pages.messageMirror[page]);
    wxNotebook* book = frame->GetNotebook();
    for (size_t i = 0; i < lists.size(); ++i) {
        wxListCtrl* list = lists[i];
        ASSERT_NE(list, nullptr);
        book->SetSelection(i == 0 ? 0 : i);
        wxTheApp->Yield(true);
        wxMouseEvent click(wxEVT_RIGHT_DOWN);
        click.SetPosition(wxPoint(7 + static_cast<int>(i), 5));
        click.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(click);
        ASSERT_EQ(frame->popups.size(), i + 1);
        const InputFrame::Popup& p = frame->popups.back();
        // At the click, in the coordinates of the list's parent.
        EXPECT_EQ(p.window, list->GetParent());
        EXPECT_EQ(p.pos, list->GetPosition() + wxPoint(7 + static_cast<int>(i), 5));
        ASSERT_EQ(p.items.size(), 1u);
        EXPECT_EQ(p.items[0].second, "Clear");
    }
    // A real right click on the Diagnostics page's mirror, through the
    // X server.
    book->SetSelection(MainPages::Diagnostics);
    frame->Raise();
    Pump(20);
    wxListCtrl* mirror = pages.messageMirror[MainPages::Diagnostics];
    const wxPoint at = mirror->GetScreenPosition() + wxPoint(20, 12);
    wxUIActionSimulator sim;
    sim.MouseMove(at);
    Pump(10);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    if (FrameUnderPointer(display)) {
        sim.MouseClick(wxMOUSE_BTN_RIGHT);
        const size_t clicked = frame->popups.size();
        for (int i = 0; i < 100 && frame->popups.size() == clicked; ++i)
            Pump(1);
        ASSERT_EQ(frame->popups.size(), clicked + 1);
        EXPECT_EQ(frame->popups.back().window, mirror->GetParent());
        EXPECT_EQ(frame->popups.back().window->ClientToScreen(frame->popups.back().pos), at);
    } else {
        std::cout << "the mirror is covered by another window; no real click tried\n";
    }
    XCloseDisplay(display);
    book->SetSelection(0);
    qvtest::SaveScreenshot(frame, "mainframe_message_menu");
    // "Clear" as the menu delivers it: to the window it was shown on.
    const InputFrame::Popup& p = frame->popups[2];
    wxCommandEvent clear(wxEVT_MENU, p.items[0].first);
    p.window->HandleWindowEvent(clear);
    EXPECT_EQ(messages->GetItemCount(), 0);
    for (wxListCtrl* list : lists)
        EXPECT_EQ(list->GetItemCount(), 0);
    EXPECT_TRUE(messages->GetLines().empty());
}

// --- statistics ----------------------------------------------------------------------------

TEST_F(InputTest, TheUserTimeIsResetWithItsRightOnly)
{
    MachineTimer* timer = frame->GetMachineTimer();
    ASSERT_NE(timer, nullptr);
    MainPages& pages = frame->GetPages();
    timer->Tick(true);
    timer->Tick(true);
    timer->Tick(true);
    ASSERT_GT(timer->GetUserRunTimer(), 0);
    const double total = timer->GetRunTimer();
    const wxString before = timer->GetUserRunTimeText();
    pages.userTime->ChangeValue(before);
    LogInWith({});
    Click(pages.resetUserTime);
    EXPECT_TRUE(BoxShown(NoRights));
    EXPECT_GT(timer->GetUserRunTimer(), 0);
    EXPECT_EQ(pages.userTime->GetValue(), before);
    LogInWith({13040000});
    Click(pages.resetUserTime);
    EXPECT_EQ(timer->GetUserRunTimer(), 0);
    EXPECT_EQ(pages.userTime->GetValue(), MachineTimer::FormatTime(0));
    // The machine's own run time is not the user's to reset.
    EXPECT_EQ(timer->GetRunTimer(), total);
}

TEST_F(InputTest, ThePartCounterIsShownAfterARunAndAfterItsReset)
{
    MachineState* state = GetCurrentState();
    MainPages& pages = frame->GetPages();
    state->SetVar(919, 6);
    Load(Program("count.nc", "%\nG0 X1\n#919=#919+1.75\nM30\n"));
    frame->OnStartButton();
    ASSERT_TRUE(qvtest::RunFrameToEnd(frame, 30s));
    ASSERT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    // Whole parts; the page need not be visible.
    EXPECT_DOUBLE_EQ(state->GetVar(919), 7.75);
    EXPECT_EQ(pages.partCount->GetValue(), "7");
    LogInWith({});
    Click(pages.resetPartCount);
    EXPECT_TRUE(BoxShown(NoRights));
    EXPECT_EQ(pages.partCount->GetValue(), "7");
    LogInWith({13050000});
    Click(pages.resetPartCount);
    EXPECT_DOUBLE_EQ(state->GetVar(919), 0);
    EXPECT_EQ(pages.partCount->GetValue(), "0");
    // An MDI line that counts shows its count once it has run.
    frame->ExecuteMdiCommand("#919=12");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(pages.partCount->GetValue(), "12");
    frame->GetNotebook()->SetSelection(MainPages::Diagnostics);
    qvtest::SaveScreenshot(frame, "mainframe_statistics");
}

// --- "Edit program" -------------------------------------------------------------------------

TEST_F(InputTest, EditProgramIsEnabledOnceAProgramIsLoaded)
{
    wxButton* edit = frame->GetPages().editProgram;
    EXPECT_FALSE(edit->IsEnabled());
    Load(Program("edit.nc", "%\nG0 X1\nM30\n"));
    EXPECT_TRUE(edit->IsEnabled());
    EXPECT_TRUE(frame->GetGuiHandler()->IsControlEnabled(5));
    frame->CloseNcFile();
    EXPECT_FALSE(edit->IsEnabled());
    // The button needs its right as well.
    LogInWith({});
    Load(Program("edit2.nc", "%\nG0 X2\nM30\n"));
    EXPECT_FALSE(edit->IsEnabled());
    LogInWith({10010101});
    Load(Program("edit3.nc", "%\nG0 X3\nM30\n"));
    EXPECT_TRUE(edit->IsEnabled());
}

// --- manual tool change without its macro -----------------------------------------------------

TEST_F(InputTest, AToolChangeWhoseMacroIsMissingIsRefusedWithTheOldToolKept)
{
    const fs::path dir = MacroDir();
    fs::remove(dir / "M6.txt");
    fs::remove(dir / "M66.txt");
    ToolRecord tool;
    tool.number = 4;
    tool.place = 4;
    tool.len1 = 42.5;
    GetToolTable().AddTool(tool);
    MachineState* state = GetCurrentState();
    state->SetCurrTool(2, 2, 12.0);
    state->SetAxisVar('T', 2);
    // A failed tool change macro falls back to #950 with the changer's
    // state set: tool 0 here.
    state->SetVar(940, 1);
    state->SetVar(950, 0);
    struct Case {
        const char* name;
        int mode;           // the dialog's kind of change
        int toolChangeMode; // the configured one
        const char* macro;  // the file it would run
    };
    const Case cases[] = {
        {"manual", 0, 1, "M66.txt"},
        {"automatic", 1, 1, "M6.txt"},
        {"automatic run as manual", 1, 0, "M66.txt"},
    };
    for (const Case& c : cases) {
        GetGeneralParams().ToolChangeMode = c.toolChangeMode;
        qvtest::g_boxes.clear();
        frame->toolChoice = {true, 4, 4, c.mode, true};
        wxCommandEvent click(wxEVT_BUTTON, frame->GetPages().changeTool[MainPages::OnJog]->GetId());
        frame->OnToolChange(click);
        EXPECT_TRUE(BoxShown(c.macro)) << c.name;
        EXPECT_EQ(frame->GetManualAction(), 0) << c.name;
        EXPECT_EQ(frame->GetQueuedCommandCount(), 0u) << c.name;
        ASSERT_TRUE(Settle()) << c.name;
        EXPECT_EQ(state->GetToolNumber(), 2) << c.name;
        EXPECT_DOUBLE_EQ(state->GetToolLength(), 12.0) << c.name;
        EXPECT_DOUBLE_EQ(state->GetAxisVar('T'), 2) << c.name;
        EXPECT_EQ(frame->GetInputSuspendCount(), 0) << c.name;
    }
    // "change number only" runs no macro and still changes the tool.
    GetGeneralParams().ToolChangeMode = 1;
    frame->toolChoice = {true, 4, 4, 2, false};
    wxCommandEvent click(wxEVT_BUTTON, frame->GetPages().changeTool[MainPages::OnJog]->GetId());
    frame->OnToolChange(click);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(state->GetToolNumber(), 4);
    EXPECT_DOUBLE_EQ(state->GetToolLength(), 42.5);
    // With its macro in place the manual change goes ahead.
    qvtest::WriteFile(dir / "M66.txt", "%\nM99\nSimulation\nM99\n");
    frame->GetPreview()->RefreshToolList();
    state->SetCurrTool(2, 2, 12.0);
    frame->toolChoice = {true, 4, 4, 0, false};
    frame->OnToolChange(click);
    EXPECT_EQ(frame->GetManualAction(), 2);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(state->GetToolNumber(), 4);
    EXPECT_DOUBLE_EQ(state->GetToolLength(), 42.5);
    // The 3-D view shows the new tool.
    GCodeGrafic* preview = frame->GetPreview();
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(preview->FindToolIndex(4), preview->FindToolIndex(2));
    EXPECT_EQ(preview->GetCurrentToolIndex(), preview->FindToolIndex(4));
}
