// The main window's pages in demo mode: the controls each page holds and
// how the registry reaches their copies, the status displays, and the
// coordinate displays with the work offsets, driven through the frame's own
// handlers on the simulated machine.  Screenshots of every page for every
// machine type.
#include "gui/mainframe/quorvane2frame.h"

#include "QuorvRC/usb_xhc.h"

#include "config/messages.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/listing/textdisplay.h"
#include "gui/panels/coorddialog.h"
#include "gui/operation/prgexecstate.h"
#include "gui/panels/messagelist.h"
#include "gui/widgets/wxled.h"
#include "gui/preview/gcodegrafic.h"
#include "gui/users/usermanagementgui.h"
#include "interp/simulation.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "tests/common/screenshot.h"
#include "gui/state/guiparameters.h"
#include "tests/common/testutil.h"
#include "tests/QuorvRC/fakehid.h"
#include "tests/gui/mainframe/demoframe.h"
#include "tests/sim/simenv.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/slider.h>
#include <wx/spinbutt.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/checklst.h>
#include <wx/gauge.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The frame with the "Enter Coordinate" dialog answered by the test.
class PagesFrame : public Quorvane2Frame {
public:
    explicit PagesFrame(SimulationClock* clock) : Quorvane2Frame(clock) {}
    double typed = 0.0;
    bool relative = false;
    bool answer = true;
    int asked = 0;

    bool AskCoordinate(wxWindow*, const wxString&, double* value, bool* rel) override
    {
        ++asked;
        *value = typed;
        *rel = relative;
        return answer;
    }
};

class Pages : public qvtest::DemoFrameTest<PagesFrame> {
protected:
    void BeforeFrame() override
    {
        users = std::make_unique<UserManagementGui>();
        SetUserManagement(users.get());
        // The first user of the built-in list is the superuser.
        const_cast<UserRecord&>(users->GetCurrentUser()) = users->GetUsers()[0];
        ASSERT_EQ(users->GetCurrentLevel(), Superuser);
    }
    void AfterClose() override { SetUserManagement(nullptr); }
    MainPages& P() { return frame->GetPages(); }
    MachineState& State() { return *GetCurrentState(); }
    // Runs a program to its end on the simulated machine.
    void Run(const std::string& text)
    {
        const fs::path p = tmp.path() / "prog.nc";
        qvtest::WriteFile(p, text);
        ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8(p.string())));
        wxCommandEvent e(wxEVT_TOGGLEBUTTON, Quorvane2Frame::ID_START);
        frame->ProcessWindowEvent(e);
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (frame->GetRunState().IsRunning() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(2ms);
            frame->Timer1Tick();
        }
        ASSERT_FALSE(frame->GetRunState().IsRunning());
        frame->Timer1Tick();
    }
    wxString Shown(int page, int axis)
    {
        return P().coordDisplay[page]->GetAxisValue(axis)->GetValue();
    }
    AxisVector Work()
    {
        AxisVector w;
        frame->GetWorkPosition(&w);
        return w;
    }
    wxString Field(int n) { return frame->GetStatusBar()->GetStatusText(n); }

    std::unique_ptr<UserManagement> users;
};

TEST_F(Pages, EveryControlIsNamedAfterItsIdAndCreatedAsTheLayoutSays)
{
    // Every id of the pages names its window (the preview slot included).
    int found = 0;
    for (int id = MainPages::FirstId + 1; id < MainPages::LastId; ++id) {
        wxWindow* w = wxWindow::FindWindowById(id, frame);
        if (!w)
            continue;
        ++found;
        EXPECT_EQ(w->GetName(), MainPages::IdName(id)) << id;
    }
    EXPECT_GT(found, 140);
    EXPECT_EQ(frame->GetStartButton()->GetName(), "ID_TOGGLEBUTTON1");
    EXPECT_GE(frame->GetMinSize().x, 1024);
    EXPECT_GE(frame->GetMinSize().y, 600);
    EXPECT_EQ(frame->GetNotebook()->GetSelection(), 0);

    // Sliders at 100; the feed allows 0, the spindle stops at 10, the third at 50.
    const std::tuple<wxSlider*, int> sliders[] = {{P().feedSlider, 0}, {P().spindleSlider, 10}, {P().thirdSlider, 50}};
    for (const auto& [s, min] : sliders) {
        EXPECT_EQ(s->GetValue(), 100);
        EXPECT_EQ(s->GetMin(), min);
        EXPECT_EQ(s->GetMax(), 150);
    }
    // Seven coordinate systems in each choice, G53 first.
    for (wxChoice* c : P().coordChoice) {
        ASSERT_EQ(c->GetCount(), 7u);
        EXPECT_EQ(c->GetString(0), "G53 (machine coordinates)");
        EXPECT_EQ(c->GetString(6), "G59 (workpiece offset)");
    }
    wxChoice* moves = P().moveAxes;
    ASSERT_EQ(moves->GetCount(), 4u);
    EXPECT_EQ(moves->GetString(0), "all Axes");
    EXPECT_EQ(moves->GetString(3), "Z only");
    EXPECT_EQ(P().jogSpeedSpin->GetMax(), 1000000);
    EXPECT_EQ(P().jogSpeedSpin->GetMin(), 0);
    // The typed step is validated to 0..1000.
    EXPECT_NE(P().typedStepSize->GetValidator(), nullptr);

    // X and Y jog buttons enabled; Z..W shown and enabled when their axis
    // name is in use (axis-name index 3 Z .. 9 W).
    const int names[MainPages::JogButtonCount] = {1, 2, 1, 1, 1, 1, 2, 1, 3, 4, 5, 6, 9, 3, 4, 5, 6, 9, 8, 7, 7, 8};
    for (int b = 0; b < MainPages::JogButtonCount; ++b) {
        const bool used = names[b] <= 2 || GetAxisConfig().IsNameEnabled(names[b]);
        EXPECT_EQ(P().jog[b]->IsEnabled(), used) << b;
        EXPECT_EQ(P().jog[b]->IsShown(), used) << b;
        EXPECT_TRUE(P().jog[b]->GetBitmapLabel().IsOk()) << b;
    }
    // User function buttons take no space while hidden.
    for (wxButton* b : P().userFunction)
        EXPECT_FALSE(b->IsShown());
    // Built on; the construction takes the GUI settings' "JogRound".
    EXPECT_EQ(P().roundPosition->GetValue(), guiParameters.JogRound);
    // Built off, the construction turns the soft limits on.
    EXPECT_TRUE(P().softLimits[0]->GetValue());
    EXPECT_EQ(P().toolDisplay[0]->GetValue(), "-");
    EXPECT_EQ(P().lookahead->GetRange(), 500);
    ASSERT_NE(P().jogIcons, nullptr);
    EXPECT_EQ(P().jogIcons->GetImageCount(), MainPages::JogIconCount);
    EXPECT_EQ(P().macroIcons->GetImageCount(), MainPages::MacroIconCount);
}

TEST_F(Pages, TheRegistryReachesEveryCopyOfAControl)
{
    GUI_Handler& g = *frame->GetGuiHandler();
    g.SetControlValue(7, true);
    for (int c : {0, 1}) {
        EXPECT_TRUE(P().spindleCw[c]->GetValue());
        EXPECT_TRUE(P().spindleCwLed[c]->IsOn());
        EXPECT_FALSE(P().spindleCcwLed[c]->IsOn());
    }
    g.SetControlValue(11, true);
    for (wxToggleButton* t : P().lengthComp) {
        EXPECT_TRUE(t->GetValue());
        EXPECT_EQ(t->GetLabel(), "G43");
    }
    g.SetControlLabel(10009, "T4");
    for (wxTextCtrl* t : P().toolDisplay)
        EXPECT_EQ(t->GetValue(), "T4");
    // A message reaches all four message blocks.
    Print("four blocks");
    wxTheApp->Yield(true);
    const long lines = frame->GetMessageList()->GetItemCount();
    EXPECT_GT(lines, 0);
    for (int page : {MainPages::JogSetup, MainPages::Diagnostics, MainPages::Custom})
        EXPECT_EQ(P().messageMirror[page]->GetItemCount(), lines) << page;
}

TEST_F(Pages, EachPageInEachMachineType)
{
    GeneralParams& gp = GetGeneralParams();
    const GeneralParams saved = gp;
    wxNotebook* book = frame->GetNotebook();
    for (int type = 0; type < GetMachineTypeCount(); ++type) {
        gp.MachineType = type;
        gp.DisplayF = gp.DisplayS = true;
        frame->BuildCoordRows();
        frame->GetGuiHandler()->ApplyMachineTypeLabels();
        const bool plasma = type == 5;
        EXPECT_EQ(P().plasmaTorch[0]->IsShown(), plasma) << type;
        EXPECT_EQ(P().coordDisplay[0]->IsRowShown(2), plasma) << type;
        EXPECT_EQ(P().changeTool[0]->GetLabel(), type == 5 || type == 6 ? "Change Material" : "Change Tool");
        const char* pages[4] = {"program", "jog", "diagnostics", "custom"};
        for (int page = 0; page < 4; ++page) {
            book->SetSelection(page);
            frame->Timer1Tick();
            wxTheApp->Yield(true);
            qvtest::SaveScreenshot(frame, wxString::Format("pages_type%d_%s", type, pages[page]).ToStdString());
        }
    }
    gp = saved;
}

TEST_F(Pages, StatusBarShowsModalCodesProgressAndTime)
{
    frame->Timer1Tick();
    EXPECT_TRUE(Field(4).StartsWith("G21")) << Field(4);
    EXPECT_TRUE(Field(4).Contains("G69"));
    EXPECT_FALSE(Field(4).Contains("L49"));
    frame->UpdateProgress(1, 3, 1);
    EXPECT_EQ(Field(2), "Line 1/3 = 33.33% ");
    EXPECT_TRUE(Field(3).StartsWith("Estimated time: ")) << Field(3);
    frame->UpdateProgress(5, 0, 1);
    EXPECT_EQ(Field(2), "Line 1/3 = 33.33% ");
    frame->UpdateProgress(0, 0, 3);
    EXPECT_EQ(Field(2), "");
    EXPECT_EQ(Field(3), "");
    EXPECT_EQ(Field(1), users->GetStatusText());

    // Red before the first run, green in it, yellow after it.
    EXPECT_EQ(frame->GetStatusLogic().trafficLightShown, StatusLogic::Red);
    Run("%\nG0 X10\nM30\n");
    EXPECT_EQ(frame->GetStatusLogic().trafficLightShown, StatusLogic::Yellow);
    EXPECT_TRUE(Field(3).StartsWith("Elapsed time: ") || Field(3).empty()) << Field(3);
    qvtest::SaveScreenshot(frame, "pages_status");
}

TEST_F(Pages, TheOneSecondStepFillsTheTimesAndTheDiagnosticsPageFollows)
{
    ASSERT_NE(frame->GetMachineTimer(), nullptr);
    frame->Timer2Tick();
    EXPECT_FALSE(P().userTime->GetValue().empty());
    EXPECT_FALSE(P().totalTime->GetValue().empty());
    // The Diagnostics page refreshes its I/O list while it is shown.
    P().outputs->Append("traffic light yellow", reinterpret_cast<void*>(static_cast<wxIntPtr>(25)));
    frame->GetNotebook()->SetSelection(MainPages::Diagnostics);
    EXPECT_EQ(frame->GetActiveCoordDisplay(), P().coordDisplay[MainPages::Diagnostics]);
    Run("%\nG0 X1\nM30\n");
    frame->Timer1Tick();
    EXPECT_EQ(P().outputs->IsChecked(0), frame->GetBackEnd()->GetOutput(25));
    qvtest::SaveScreenshot(frame, "pages_diagnostics_io");
}

TEST_F(Pages, SelectingAnOffsetSelectsItEverywhere)
{
    wxCommandEvent e(wxEVT_CHOICE, P().coordChoice[3]->GetId());
    e.SetInt(2);
    e.SetEventObject(P().coordChoice[3]);
    P().coordChoice[3]->SetSelection(2);
    P().coordChoice[3]->ProcessWindowEvent(e);
    EXPECT_EQ(State().GetCurrTransNum(), 2);
    for (wxChoice* c : P().coordChoice)
        EXPECT_EQ(c->GetSelection(), 2);
    frame->OnCoordMode(0);
    EXPECT_EQ(State().GetCurrTransNum(), 0);
    for (wxChoice* c : P().coordChoice)
        EXPECT_EQ(c->GetSelection(), 0);
}

TEST_F(Pages, ZeroAllInG54MakesTheMachinePositionTheOffset)
{
    // In the default (modal) G53 mode a move may not share the G53 line.
    Run("%\nG53\nG0 X100 Y50 Z-20\nG54\nM30\n");
    ASSERT_EQ(State().GetCurrTransNum(), 1);
    // In G53 nothing changes.
    frame->OnCoordMode(0);
    const AxisVector before = Work();
    wxCommandEvent zero(wxEVT_BUTTON, P().zeroAll[0]->GetId());
    zero.SetEventObject(P().zeroAll[0]);
    P().zeroAll[0]->ProcessWindowEvent(zero);
    EXPECT_EQ(Work(), before);

    frame->OnCoordMode(1);
    P().zeroAll[0]->ProcessWindowEvent(zero);
    const AxisVector offset = State().GetActiveTransformation()->GetTotalOffset();
    EXPECT_NEAR(offset[0], 100, 1e-6);
    EXPECT_NEAR(offset[1], 50, 1e-6);
    EXPECT_NEAR(offset[2], -20, 1e-6);
    frame->Timer1Tick();
    for (int a = 0; a < 3; ++a)
        EXPECT_EQ(Shown(0, a), "0.000") << a;
    qvtest::SaveScreenshot(frame, "pages_zeroed");
}

// Open until the 3-D view draws the program: the counting preview stage
// keeps the end in program coordinates, which a new offset does not move.
TEST_F(Pages, ATypedCoordinateSetsTheOffsetAndThePreviewFollows)
{
    Run("%\nG54\nG0 X10 Y0 Z0\nM30\n");
    AxisVector end;
    static_cast<GcgStage*>(frame->GetPreview())->GetPosition(end);
    GetGeneralParams().DisplayInch = true;
    frame->typed = 1.0; // inch
    wxMouseEvent click(wxEVT_LEFT_DCLICK);
    wxTextCtrl* x = P().coordDisplay[0]->GetAxisValue(0);
    click.SetId(x->GetId());
    click.SetEventObject(x);
    frame->OnCoordDoubleClick(click);
    EXPECT_EQ(frame->asked, 1);
    EXPECT_NEAR(Work()[0], 25.4, 1e-6);
    // The program's moves in G54 are drawn at the new place.
    AxisVector moved;
    static_cast<GcgStage*>(frame->GetPreview())->GetPosition(moved);
    EXPECT_NEAR(moved[0], end[0] - (25.4 - 10), 1e-6);

    frame->relative = true;
    frame->OnCoordDoubleClick(click);
    EXPECT_NEAR(Work()[0], 50.8, 1e-6);
    // Cancel changes nothing.
    frame->answer = false;
    frame->OnCoordDoubleClick(click);
    EXPECT_NEAR(Work()[0], 50.8, 1e-6);
    GetGeneralParams().DisplayInch = false;
}

// In inch display a rotary axis still takes degrees: 90 typed on A is 90
// degrees, where X takes the typed inches.
TEST_F(Pages, ATypedRotaryCoordinateIsInDegreesInInchDisplay)
{
    Run("%\nG54\nG0 X10 Y0 Z0\nM30\n");
    const int a = GetAxisConfig().AxisOfName(4); // A
    ASSERT_GE(a, 0);
    ASSERT_TRUE(IsRotaryAxisName(GetAxisConfig().NameOfAxis(a)));
    wxTextCtrl* field = P().coordDisplay[0]->GetAxisValue(a);
    ASSERT_NE(field, nullptr);
    GetGeneralParams().DisplayInch = true;
    frame->typed = 90;
    wxMouseEvent click(wxEVT_LEFT_DCLICK);
    click.SetId(field->GetId());
    click.SetEventObject(field);
    frame->OnCoordDoubleClick(click);
    EXPECT_NEAR(Work()[a], 90, 1e-6);
    frame->relative = true;
    frame->typed = -30;
    frame->OnCoordDoubleClick(click);
    EXPECT_NEAR(Work()[a], 60, 1e-6);
    GetGeneralParams().DisplayInch = false;
}

// The dialog is centred on the field it was opened from, and the field's
// text comes in selected, so that typing replaces it.
TEST_F(Pages, TheCoordinateDialogIsCentredOnItsFieldWithTheTextSelected)
{
    wxTextCtrl* x = P().coordDisplay[0]->GetAxisValue(0);
    CoordDialog dlg(frame, wxID_ANY);
    Quorvane2Frame::PrepareCoordDialog(dlg, x, "12.500");
    const wxPoint fieldCentre = x->GetScreenPosition() + wxPoint(x->GetSize().x / 2, x->GetSize().y / 2);
    const wxPoint dialogCentre = dlg.GetPosition() + wxPoint(dlg.GetSize().x / 2, dlg.GetSize().y / 2);
    EXPECT_LE(std::abs(dialogCentre.x - fieldCentre.x), 1) << dialogCentre.x << " " << fieldCentre.x;
    EXPECT_LE(std::abs(dialogCentre.y - fieldCentre.y), 1) << dialogCentre.y << " " << fieldCentre.y;
    EXPECT_EQ(dlg.TextCtrl1->GetValue(), "12.500");
    long from = -1, to = -1;
    dlg.TextCtrl1->GetSelection(&from, &to);
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 6);
    qvtest::SaveScreenshot(frame, "pages_coordinate_entry");
}

// With "PowerButtonShow" the Program page shows the power-off button, and
// only that button lets the window close; without it the button is hidden.
class PowerButton : public Pages {
protected:
    void BeforeFrame() override
    {
        Pages::BeforeFrame();
        guiParameters.PowerButtonShow = true;
    }
    void AfterClose() override
    {
        guiParameters.PowerButtonShow = false;
        Pages::AfterClose();
    }
};

TEST_F(PowerButton, ItAloneClosesTheWindow)
{
    wxBitmapButton* button = P().shutdownButton;
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->IsShown());
    EXPECT_FALSE(frame->CloseFrame(false)); // the title bar's close
    EXPECT_EQ(frame->GetCloseState(), 0);
    wxCommandEvent click(wxEVT_BUTTON, MainPages::ID_BITMAPBUTTON2);
    click.SetEventObject(button);
    button->ProcessWindowEvent(click);
    EXPECT_EQ(frame->GetCloseState(), 1);
    EXPECT_TRUE(frame->CloseFrame(false));
    EXPECT_EQ(frame->GetCloseState(), 3);
}

TEST_F(Pages, WithoutThePowerButtonSettingTheButtonIsHidden)
{
    ASSERT_NE(P().shutdownButton, nullptr);
    EXPECT_FALSE(P().shutdownButton->IsShown());
}

// The pendant's halving key halves the work coordinate of the selected
// axis through the window's offset change: that axis's offset alone moves,
// the machine stands, and the other axes read what they read before.
TEST_F(Pages, ThePendantHalvesTheSelectedAxisAndNoOther)
{
    qvtest::FakeHidScope hid; // no device: the reader only lists
    USB_XHC pendant(frame, &frame->GetHotkeyTarget());
    pendant.GetReader()->Stop();
    auto report = [](int key, int selector) {
        const unsigned char data[6] = {4, static_cast<unsigned char>(key), 0, static_cast<unsigned char>(selector),
                                       0, 0};
        USB_XHC::OnInputReport(data, 6, 5);
    };
    auto halve = [&](int selector) {
        report(0, selector);    // the axis chosen
        report(0x06, selector); // the halving key down
        report(0, selector);    // and up
        wxTheApp->ProcessPendingEvents();
    };
    struct Case {
        int selector;
        int axis;
        std::array<double, 3> work;
    } cases[] = {
        {17, 0, {50, 50, -20}},
        {18, 1, {100, 25, -20}},
        {19, 2, {100, 50, -10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis);
        // G54 is (100 10 -5): work (100 50 -20) is machine (200 60 -25).
        Run("%\nG54\nG0 X100 Y50 Z-20\nM30\n");
        const AxisVector before = State().GetActiveTransformation()->GetTotalOffset();
        AxisVector machine;
        frame->GetBackEnd()->GetActualPosition(machine);
        halve(c.selector);
        const AxisVector after = State().GetActiveTransformation()->GetTotalOffset();
        AxisVector now;
        frame->GetBackEnd()->GetActualPosition(now);
        for (int a = 0; a < 3; ++a) {
            EXPECT_NEAR(Work()[a], c.work[a], 1e-6) << a;
            EXPECT_NEAR(after[a], before[a] + (a == c.axis ? c.work[a] : 0.0), 1e-6) << a;
            EXPECT_NEAR(now[a], machine[a], 1e-9) << a;
        }
        // Back to G54 as the machine's parameters hold it.
        GetMachineParams().WorkOffset[0] = simtest::WorkOffset(1);
        State().SetCurrOffsetGlobal(simtest::WorkOffset(1));
    }

    // Without the right to change offsets the key changes nothing and says so.
    Run("%\nG54\nG0 X100 Y50 Z-20\nM30\n");
    const AxisVector offset = State().GetActiveTransformation()->GetTotalOffset();
    const_cast<UserRecord&>(users->GetCurrentUser()) = users->GetUsers()[3];
    qvtest::g_boxes.clear();
    halve(17);
    EXPECT_EQ(State().GetActiveTransformation()->GetTotalOffset(), offset);
    EXPECT_TRUE(qvtest::BoxShown("You have no rights for this operation"));
}

TEST_F(Pages, WithoutTheRightNothingChanges)
{
    Run("%\nG54\nG0 X10\nM30\n");
    const AxisVector offset = State().GetActiveTransformation()->GetTotalOffset();
    // A logged-out user holds no right to change offsets.
    const_cast<UserRecord&>(users->GetCurrentUser()) = users->GetUsers()[3];
    ASSERT_FALSE(users->CheckRight(13080000, true));
    frame->ResetAxis(-1);
    EXPECT_EQ(State().GetActiveTransformation()->GetTotalOffset(), offset);
}

TEST_F(Pages, TheToolDisplayAndTheLengthToggle)
{
    State().SetCurrTool(3, 0, 0.0);
    frame->Timer1Tick();
    EXPECT_EQ(P().toolDisplay[1]->GetValue(), "T3");
    EXPECT_EQ(P().toolDisplay[1]->GetToolTipText(), "Tool number 3");
    State().SetCurrTool(0, 0, 0.0);
    frame->Timer1Tick();
    EXPECT_EQ(P().toolDisplay[0]->GetValue(), "-");
    EXPECT_EQ(P().toolDisplay[0]->GetToolTipText(), "none");

    wxCommandEvent e(wxEVT_TOGGLEBUTTON, P().lengthComp[2]->GetId());
    P().lengthComp[2]->ProcessWindowEvent(e);
    EXPECT_TRUE(State().TestModeBit(MODE_TOOL_LENGTH));
    for (wxToggleButton* t : P().lengthComp)
        EXPECT_EQ(t->GetLabel(), "G43");
    P().lengthComp[0]->ProcessWindowEvent(e);
    EXPECT_FALSE(State().TestModeBit(MODE_TOOL_LENGTH));
}

TEST_F(Pages, JogListsFromTheMachineParameters)
{
    MachineParams& mp = GetMachineParams();
    const double speeds[5] = {0, 0, 100, 0, 500};
    const double steps[5] = {0.01, 0, 0.1, 0, 1};
    std::copy(std::begin(speeds), std::end(speeds), mp.JogSpeed);
    std::copy(std::begin(steps), std::end(steps), mp.JogStep);
    mp.JogRapid = false;
    frame->FillJogLists();
    ASSERT_EQ(P().jogSpeedList->GetCount(), 2u);
    EXPECT_EQ(P().jogSpeedList->GetString(0), "500.0 mm/min");
    EXPECT_EQ(P().jogSpeedList->GetString(1), "100.0 mm/min");
    ASSERT_EQ(P().jogStepList->GetCount(), 4u);
    EXPECT_EQ(P().jogStepList->GetString(0), "continous");
    EXPECT_EQ(P().jogStepList->GetString(1), "1.0 mm");
    EXPECT_EQ(P().jogStepList->GetString(3), "0.01 mm");
    EXPECT_EQ(P().jogStepList->GetSelection(), 0);
    mp.JogRapid = true;
    frame->FillJogLists();
    EXPECT_EQ(P().jogSpeedList->GetString(0), "rapid");
    EXPECT_EQ(P().jogSpeedList->GetCount(), 3u);
}

} // namespace

// The idle pass visits the windows of the selected page only; a page made
// the selected one is visited from the next pass on.
TEST_F(Pages, TheIdlePassVisitsTheSelectedPageOnly)
{
    std::array<int, MainPages::PageCount> idle{};
    for (int page = 0; page < MainPages::PageCount; ++page) {
        auto* w = new wxWindow(P().page[page], wxID_ANY, wxDefaultPosition, wxSize(4, 4));
        w->SetExtraStyle(w->GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
        w->Bind(wxEVT_IDLE, [&idle, page](wxIdleEvent& e) {
            e.Skip();
            ++idle[page];
        });
    }
    wxNotebook* book = frame->GetNotebook();
    for (int selected = 0; selected < MainPages::PageCount; ++selected) {
        book->SetSelection(selected);
        idle.fill(0);
        wxIdleEvent e;
        frame->SendIdleEvents(e);
        for (int page = 0; page < MainPages::PageCount; ++page)
            EXPECT_EQ(idle[page], page == selected ? 1 : 0) << "page " << page << " with " << selected << " selected";
    }
    book->SetSelection(MainPages::Program);
}
