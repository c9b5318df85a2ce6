// The control registry: values, rights, visibility, commands, and the
// machine-state presentation on registered widgets.
#include "config/configfiles.h"
#include "gui/panels/gui_handler.h"
#include "gui/widgets/wxled.h"
#include "gui/users/usermanagementgui.h"
#include "machine/generalparams.h"
#include "motion/backend.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <filesystem>

namespace {

struct FakeHost : GuiHandlerHost {
    void SetFeedOverride(double p) override { calls.push_back("feed " + std::to_string(int(p))); }
    void SetSpindleOverride(double p) override { calls.push_back("spindle " + std::to_string(int(p))); }
    void SetThirdOverride(double p) override { calls.push_back("third " + std::to_string(int(p))); }
    void OnMaintenanceMode(bool on) override { calls.push_back(on ? "maint on" : "maint off"); }
    void OnFunctionButton(int b, bool pressed) override
    {
        calls.push_back("fn " + std::to_string(b) + (pressed ? " down" : " up"));
    }
    int GetEstopState() override { return estop; }
    wxSlider* GetFeedSlider() override { return feed; }
    wxSlider* GetSpindleSlider() override { return spindle; }
    wxSlider* GetThirdSlider() override { return third; }
    wxWindow* GetFeedOverridePanel() override { return panel; }
    std::vector<wxTextCtrl*> GetJogSpeedFields() override { return jog; }
    wxStaticBox* GetOverrideBox() override { return box; }
    wxWindow* GetWindow() override { return frame; }

    std::vector<std::string> calls;
    // Set by a test to imitate the emergency stop, which decides whether the run button may be
    // enabled.
    int estop = 0;
    wxSlider* feed = nullptr;
    wxSlider* spindle = nullptr;
    wxSlider* third = nullptr;
    wxWindow* panel = nullptr;
    std::vector<wxTextCtrl*> jog;
    wxStaticBox* box = nullptr;
    wxWindow* frame = nullptr;
};

class HandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Files left open by an earlier test are closed first. The config directory and the
        // resources link are then put in place before the parameter files are opened.
        CloseParameterFiles();
        std::filesystem::create_directories(m_home / "config");
        std::filesystem::create_directory_symlink(QV_SOURCE_DIR "/resources", m_home / "resources");
        OpenParameterFiles();
        users = std::make_unique<UserManagementGui>();
        // Registers the user list globally, but the fixture still owns it. TearDown therefore
        // clears the global pointer before it deletes the object.
        SetUserManagement(users.get());
        GetGeneralParams() = GeneralParams();

        frame = new wxFrame(nullptr, wxID_ANY, "Controls", wxDefaultPosition, wxSize(900, 500));
        wxPanel* page = new wxPanel(frame);
        wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
        wxGridSizer* grid = new wxGridSizer(6, 4, 4);
        // Makes a toggle button and, on request, an LED beside it, and registers the two as one
        // entry. That pairing lets a single value or visibility change reach both.
        auto addToggle = [&](int id, const wxString& label, bool led) {
            wxToggleButton* t = new wxToggleButton(page, wxID_ANY, label);
            grid->Add(t, 0, wxEXPAND);
            wxLed* l = nullptr;
            if (led) {
                l = new wxLed(page, wxID_ANY, wxColour(128, 128, 128), wxColour(0, 255, 0), wxColour(0, 64, 0));
                grid->Add(l, 0, wxALIGN_CENTER);
            }
            handler.RegisterControl(GuiToggle, id, t, l);
            return t;
        };
        run = addToggle(1, "Start program", false);
        // Several widgets may share one control id. The pairs made here let the tests check that a
        // change reaches the second copy as well as the first.
        for (int copy = 0; copy < 2; ++copy) {
            spindleCw[copy] = addToggle(7, "Spindle CW", true);
            ccw[copy] = addToggle(8, "Spindle CCW", true);
            addToggle(9, "Mist Coolant", true);
            addToggle(10, "Flood Coolant", true);
        }
        for (int i = 0; i < 4; ++i)
            g49[i] = addToggle(11, "G49", false);
        addToggle(47, "Maintenance", false);
        // Control numbers 48 to 50 stand for user functions 1 to 3, hence n - 47. The host is
        // given the same small number when one is pressed.
        for (int n : {48, 49, 50})
            for (int copy = 0; copy < 2; ++copy) {
                wxButton* b = new wxButton(page, wxID_ANY, wxString::Format("User function %d", n - 47));
                grid->Add(b);
                handler.RegisterControl(GuiPushButton, n, b);
            }
        rewind = new wxButton(page, wxID_ANY, "Rewind");
        grid->Add(rewind);
        handler.RegisterControl(GuiPushButton, 6, rewind);
        reset = new wxButton(page, wxID_ANY, "Reset\n100%");
        grid->Add(reset);
        handler.RegisterControl(GuiPushButton, 18, reset);
        for (int id : {13, 19, 41, 42, 43, 44}) {
            wxButton* b = new wxButton(page, wxID_ANY, wxString::Format("ctl %d", id));
            grid->Add(b);
            handler.RegisterControl(GuiPushButton, id, b);
        }
        top->Add(grid, 0, wxALL, 5);

        host.box = new wxStaticBox(page, wxID_ANY, "S %");
        wxStaticBoxSizer* sliders = new wxStaticBoxSizer(host.box, wxHORIZONTAL);
        // The feed slider gets a panel of its own, because the handler colours the slider and this
        // panel together when the feed is zero.
        host.panel = new wxPanel(page);
        host.feed = new wxSlider(host.panel, wxID_ANY, 100, 0, 150, wxDefaultPosition, wxSize(200, -1));
        host.spindle = new wxSlider(page, wxID_ANY, 100, 0, 150);
        host.third = new wxSlider(page, wxID_ANY, 100, 0, 150);
        sliders->Add(host.panel);
        sliders->Add(host.spindle);
        sliders->Add(host.third);
        top->Add(sliders, 0, wxALL, 5);
        // Registration reports whether the widget fits the kind asked for; a push button offered
        // as a slider is refused in a later test.
        EXPECT_TRUE(handler.RegisterIndicator(GuiSlider, 10002, host.feed));
        EXPECT_TRUE(handler.RegisterIndicator(GuiSlider, 10003, host.spindle));
        EXPECT_TRUE(handler.RegisterIndicator(GuiSlider, 10006, host.third));
        for (int i = 0; i < 2; ++i) {
            host.jog.push_back(new wxTextCtrl(page, wxID_ANY));
            top->Add(host.jog.back());
        }
        // Only the first field is registered under 10004. The second is known to the handler
        // through the host's list alone.
        handler.RegisterIndicator(GuiTextField, 10004, host.jog[0]);
        wxBoxSizer* pics = new wxBoxSizer(wxHORIZONTAL);
        for (int i = 0; i < 4; ++i) {
            state[i] = new wxStaticBitmap(page, wxID_ANY, wxBitmap(32, 32));
            pics->Add(state[i], 0, wxALL, 3);
            handler.RegisterIndicator(GuiPicture, 10001, state[i]);
        }
        soft = new wxStaticBitmap(page, wxID_ANY, wxBitmap(32, 32));
        pics->Add(soft, 0, wxALL, 3);
        handler.RegisterIndicator(GuiPicture, 10005, soft);
        // Four LEDs and a static text share the number 10007. A value switches the LEDs, while a
        // label changes the text.
        for (int i = 0; i < 4; ++i) {
            alarm[i] = new wxLed(page, wxID_ANY, wxColour(128, 128, 128), wxColour(255, 64, 0), wxColour(64, 16, 0));
            pics->Add(alarm[i], 0, wxALL, 3);
            handler.RegisterIndicator(GuiLed, 10007, alarm[i]);
        }
        alarmLabel = new wxStaticText(page, wxID_ANY, "Alarm 1");
        pics->Add(alarmLabel);
        handler.RegisterIndicator(GuiStaticText, 10007, alarmLabel);
        top->Add(pics);
        page->SetSizer(top);
        host.frame = frame;
        handler.LoadStatusBitmaps();
    }
    void TearDown() override
    {
        frame->Destroy();
        // The global pointer goes before the object it points to, so nothing can reach a deleted
        // user list in between.
        SetUserManagement(nullptr);
        users.reset();
        GetGeneralParams() = GeneralParams();
        CloseParameterFiles();
    }
    // Overwrites the current user's record with a copy of a list entry, without going through a
    // login. The argument is a position in the list, not a user number.
    void LogInAs(int position) { const_cast<UserRecord&>(users->GetCurrentUser()) = users->GetUsers()[position]; }
    // The event type is a button click even for sliders, which works because the handler finds the
    // control by window id.
    wxCommandEvent From(wxWindow* w) { return wxCommandEvent(wxEVT_BUTTON, w->GetId()); }

    qvtest::TempDir m_home;
    std::unique_ptr<UserManagement> users;
    FakeHost host;
    // Declared after the host whose address it keeps, so it is built after the host and destroyed
    // before it.
    GUI_Handler handler{&host};
    wxFrame* frame = nullptr;
    wxToggleButton* run = nullptr;
    wxToggleButton* spindleCw[2] = {};
    wxToggleButton* ccw[2] = {};
    wxToggleButton* g49[4] = {};
    wxButton* rewind = nullptr;
    wxButton* reset = nullptr;
    wxStaticBitmap* state[4] = {};
    wxStaticBitmap* soft = nullptr;
    wxLed* alarm[4] = {};
    wxStaticText* alarmLabel = nullptr;
};

} // namespace

TEST_F(HandlerTest, EnablingFollowsTheRights)
{
    LogInAs(3); // logged out: no "ActionExecuteProg"
    handler.EnableControl(1, true);
    EXPECT_FALSE(run->IsEnabled());
    EXPECT_FALSE(handler.IsControlEnabled(1));
    handler.EnableControl(6, true); // no right needed
    EXPECT_TRUE(rewind->IsEnabled());
    LogInAs(2); // "Default User" holds the Actions group
    // Enabling is requested again after the change of user, since the first request was refused
    // for lack of the right. Holding the right only permits: the explicit false below still
    // disables the button.
    handler.EnableControl(1, true);
    EXPECT_TRUE(handler.IsControlEnabled(1));
    handler.EnableControl(1, false);
    EXPECT_FALSE(run->IsEnabled());

    // Mist (9) asks for the mist right, flood (10) for the flood right.
    EXPECT_EQ(GUI_Handler::RightOfControl(9), 11060400);
    EXPECT_EQ(GUI_Handler::RightOfControl(10), 11060300);
    // Gives number 4, which the user at position 3 answers to, the mist right only. Mist can then
    // be enabled and flood cannot, so one coolant right does not open the other.
    users->UserRights().push_back({4, 11060400});
    LogInAs(3);
    handler.EnableControl(9, true);
    handler.EnableControl(10, true);
    EXPECT_TRUE(handler.IsControlEnabled(9));
    EXPECT_FALSE(handler.IsControlEnabled(10));
    EXPECT_FALSE(handler.IsControlEnabled(99)); // nothing registered
}

TEST_F(HandlerTest, ValuesLabelsAndVisibility)
{
    // Control 11 changes its caption with its value, G43 when set and G49 when not, and each of
    // the four copies has to follow.
    handler.SetControlValue(11, true);
    for (wxToggleButton* t : g49) {
        EXPECT_EQ(t->GetLabel(), "G43");
        EXPECT_TRUE(t->GetValue());
    }
    handler.SetControlValue(11, false);
    EXPECT_EQ(g49[3]->GetLabel(), "G49");

    handler.SetControlValue(7, true);
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(spindleCw[i]->GetValue());
        // FindNextControl searches behind the index it is given, and -1 starts at the beginning.
        // For i = 1 the inner call finds the first copy and the outer one goes on to the second.
        EXPECT_TRUE(handler.GetControls()[handler.FindNextControl(7, i == 0 ? -1 : handler.FindNextControl(7, -1))]
                        .led->IsOn());
    }
    handler.ShowControl(7, false, "");
    EXPECT_FALSE(spindleCw[1]->IsShown());
    // The LED belongs to the control's entry, so hiding the control hides it too.
    EXPECT_FALSE(handler.GetControls()[handler.FindNextControl(7, -1)].led->IsShown());

    handler.ShowControl(48, true, "Cycle");
    EXPECT_EQ(handler.GetControls()[handler.FindNextControl(48, -1)].window->GetLabel(), "Cycle");
    handler.ShowControl(48, true, "");
    EXPECT_EQ(handler.GetControls()[handler.FindNextControl(48, -1)].window->GetLabel(), "Cycle");

    // The second copy of a control still leads back to the shared number 8. Indicators have their
    // own lookup, which gives 0 for a window id it does not know.
    EXPECT_EQ(handler.FindControlId(From(ccw[1])), 8);
    EXPECT_EQ(handler.FindGuiId(From(host.feed)), 10002);
    EXPECT_EQ(handler.FindGuiId(wxCommandEvent(wxEVT_BUTTON, 12345)), 0);
    // An unknown control reads as false, so toggling it returns the opposite, true, although no
    // value is stored.
    EXPECT_TRUE(handler.ToggleControlValue(77)); // unregistered: nothing set
    EXPECT_FALSE(handler.GetControlValue(77));
    EXPECT_FALSE(handler.RegisterIndicator(GuiSlider, 10002, rewind));

    wxCommandEvent ev(wxEVT_BUTTON, 4242);
    // Replaces the event's id with the window id of control 1, so the event looks as if that
    // button had sent it.
    handler.SetEventId(ev, 1);
    EXPECT_EQ(ev.GetId(), run->GetId());
    handler.SetControlLabel(10007, "Alarm X");
    EXPECT_EQ(alarmLabel->GetLabel(), "Alarm X");
    handler.SetControlToolTip(10004, "jog");
    EXPECT_EQ(host.jog[0]->GetToolTipText(), "jog");
}

TEST_F(HandlerTest, CommandsReachTheMainWindow)
{
    struct Case {
        wxWindow* from;
        const char* call;
    };
    // A temporary cannot be bound to a non-const reference. The object held by the unique_ptr can,
    // and it lives until the call has finished.
    handler.OnCommand(*std::make_unique<wxCommandEvent>(From(reset)));
    // SetValue sends no event, so the command is made by hand. The handler then has to read 42
    // from the slider itself.
    host.feed->SetValue(42);
    handler.OnCommand(*std::make_unique<wxCommandEvent>(From(host.feed)));
    const int maint = handler.GetControls()[handler.FindNextControl(47, -1)].windowId;
    wxCommandEvent m(wxEVT_TOGGLEBUTTON, maint);
    // The same event is sent twice and the widget's own state never changes in between. The switch
    // from "maint on" to "maint off" must come from the handler's stored value.
    handler.OnCommand(m);
    handler.OnCommand(m);
    // Takes the second copy of control 49, which has to report the same function number as the
    // first: 49 - 47 = 2.
    const int fn2 = handler.GetControls()[handler.FindNextControl(49, handler.FindNextControl(49, -1))].windowId;
    wxCommandEvent f(wxEVT_BUTTON, fn2);
    handler.OnCommand(f);
    EXPECT_EQ(host.calls,
              (std::vector<std::string>{"feed 100", "feed 42", "maint on", "maint off", "fn 2 down"}));
}

TEST_F(HandlerTest, GuiMode)
{
    // Without a call of SetGuiMode the answer is 0. In mode 2 it depends on the user: 2 for
    // positions 2 and 3, but 1 for position 0.
    EXPECT_EQ(handler.IsUserLevelAllowed(), 0);
    handler.SetGuiMode(2);
    LogInAs(2);
    EXPECT_EQ(handler.IsUserLevelAllowed(), 2);
    LogInAs(0);
    EXPECT_EQ(handler.IsUserLevelAllowed(), 1);
    LogInAs(3);
    EXPECT_EQ(handler.IsUserLevelAllowed(), 2);
}

TEST_F(HandlerTest, MachineStatePictures)
{
    for (int slot : {PicOk, PicReset, PicDisconnected, PicDemo, PicDoor, PicAlarm, PicSafetyCircuit, PicMaintenance,
                     PicHandwheel, PicEmpty, PicAttention})
        EXPECT_TRUE(handler.GetStatusPicture(slot).IsOk()) << slot;
    EXPECT_FALSE(handler.GetStatusPicture(PicUnused).IsOk());
    struct Case {
        int code;
        int slot;
        bool text;
    } cases[] = {{-1, PicDemo, true}, {0, PicOk, false}, {1, PicReset, true}, {2, PicDisconnected, true},
                 {3, PicAlarm, true}, {4, PicSafetyCircuit, true}, {5, PicDoor, true}, {6, PicMaintenance, true},
                 {7, PicHandwheel, true}, {8, PicOk, false}};
    // The order matters for the tool tip. Code 8 follows code 7, which sets a text, so the empty
    // tip expected for 8 proves that the old text is cleared. The check uses the last of four
    // copies.
    for (const Case& c : cases) {
        EXPECT_EQ(GUI_Handler::StatePicture(c.code), c.slot);
        handler.ShowMachineState(c.code);
        EXPECT_EQ(state[3]->GetToolTipText().empty(), !c.text) << c.code;
    }
    // The second argument changes the wording for code 7, so a text cannot be kept per code alone.
    EXPECT_NE(GUI_Handler::StateText(7, 3), GUI_Handler::StateText(7, 1));
    handler.ShowMachineState(1);
    handler.SetIndicatorValue(10005, 0);
    handler.SetIndicatorValue(10007, 1.0);
    frame->Show();
    qvtest::SaveScreenshot(frame, "panels_controls");
}

TEST_F(HandlerTest, RunButton)
{
    handler.SetRunButton(2, true);
    EXPECT_EQ(run->GetLabel(), "Stop");
    EXPECT_TRUE(run->IsEnabled());
    EXPECT_EQ(handler.GetRunButtonState(), 2);
    host.estop = BackEnd::estopActive;
    // With the stop active the label still changes to "Start", but the request to enable the
    // button is refused.
    handler.SetRunButton(1, true);
    EXPECT_EQ(run->GetLabel(), "Start");
    EXPECT_FALSE(run->IsEnabled());
    EXPECT_FALSE(handler.IsControlEnabled(1));
    host.estop = 0;
    // 9 is not one of the states used above; the button falls back to "Start".
    handler.SetRunButton(9, true);
    EXPECT_EQ(run->GetLabel(), "Start");
}

TEST_F(HandlerTest, JogSpeedTexts)
{
    struct Case {
        double speed;
        bool rapid;
        bool inch;
        const char* text;
    } cases[] = {
        {10.0, false, false, "600 mm/min"},      {0.1, false, false, "6.0 mm/min"},
        {0.166666, false, false, "10.0 mm/min"}, {0.423333, false, true, "1.0000 inch/min"},
        {1.0, false, true, "2.362 inch/min"},    {5.0, true, true, "Rapid move"},
    };
    // Speeds are per second and shown per minute: 10.0 * 60 = 600 mm/min, and 1.0 * 60 / 25.4 =
    // 2.362 inch/min. Smaller results get more decimals, and 0.166666 * 60 = 9.99996 is rounded to
    // 10.0. A rapid move replaces the number altogether.
    for (const Case& c : cases)
        EXPECT_EQ(GUI_Handler::FormatJogSpeed(c.speed, c.rapid, c.inch), c.text);
    // ShowJogSpeed has no unit argument and takes the unit from this global setting. It fills both
    // fields of the host, not only the registered one.
    GetGeneralParams().DisplayInch = true;
    handler.ShowJogSpeed(1.0, false);
    EXPECT_EQ(host.jog[0]->GetValue(), "2.362 inch/min");
    EXPECT_EQ(host.jog[1]->GetValue(), "2.362 inch/min");
}

TEST_F(HandlerTest, FeedOverrideTurnsRedAtZero)
{
    const wxColour normal = host.feed->GetBackgroundColour();
    handler.SetIndicatorValue(10002, 0);
    EXPECT_EQ(host.feed->GetBackgroundColour(), *wxRED);
    EXPECT_EQ(host.panel->GetBackgroundColour(), *wxRED);
    EXPECT_EQ(host.feed->GetValue(), 0);
    // Zero is sent twice on purpose. If the handler saved the slider's colour again here, it would
    // save red, and the 50 below could not bring the normal colour back.
    handler.SetIndicatorValue(10002, 0);
    EXPECT_EQ(host.feed->GetBackgroundColour(), *wxRED);
    handler.SetIndicatorValue(10002, 50);
    EXPECT_EQ(host.feed->GetBackgroundColour(), normal);
    // Slider positions are cut, not rounded: 59.9 becomes 59, and 77.7 further down becomes 77.
    handler.SetIndicatorValue(10002, 59.9);
    EXPECT_EQ(host.feed->GetValue(), 59);
    EXPECT_EQ(host.feed->GetBackgroundColour(), normal);
    handler.SetIndicatorValue(10003, 77.7);
    EXPECT_EQ(host.spindle->GetValue(), 77);

    // A value other than 1 also counts as on. The static text under the same number must keep its
    // caption through both changes.
    handler.SetIndicatorValue(10007, 2.0);
    for (wxLed* l : alarm)
        EXPECT_TRUE(l->IsOn());
    handler.SetIndicatorValue(10007, 0.0);
    for (wxLed* l : alarm)
        EXPECT_FALSE(l->IsOn());
    EXPECT_EQ(alarmLabel->GetLabel(), "Alarm 1");
}

TEST_F(HandlerTest, MachineTypeLabels)
{
    struct Case {
        int type;
        bool m4, m7;
        const char* label7;
        const char* label10;
        const char* label13;
        const char* title;
        bool shown7, shown10, shown11, shown41, slider3, slider6;
    } cases[] = {
        {0, false, false, "Spindle", "Coolant", "Change Tool", "S %", true, true, true, false, true, false},
        {0, true, true, "Spindle CW", "Flood Coolant", "Change Tool", "S %", true, true, true, false, true, false},
        {5, false, false, "Spindle CW", "Gas Flow", "Change Material", "V %", false, true, false, true, false, true},
        {6, false, true, "Waterjet", "Flood Coolant", "Change Material", "P %", true, false, false, false, true,
         false},
    };
    frame->Show();
    // In type 0 the captions get longer when there is something to tell apart: "Spindle" becomes
    // "Spindle CW" with M4, and "Coolant" becomes "Flood Coolant" with M7. Type 5 hides control 7
    // and uses control 10 for the gas flow.
    for (const Case& c : cases) {
        GeneralParams& gp = GetGeneralParams();
        gp.MachineType = c.type;
        gp.DisplayM4 = c.m4;
        gp.DisplayM7 = c.m7;
        // Puts back the captions that the previous case may have changed, so each case starts from
        // the same texts.
        for (int id : {7, 10})
            handler.SetButtonLabel(id, id == 7 ? "Spindle CW" : "Flood Coolant");
        handler.ApplyMachineTypeLabels();
        auto first = [&](int id) { return handler.GetControls()[handler.FindNextControl(id, -1)].window; };
        EXPECT_EQ(first(7)->GetLabel(), c.label7) << c.type;
        EXPECT_EQ(first(10)->GetLabel(), c.label10) << c.type;
        EXPECT_EQ(first(13)->GetLabel(), c.label13) << c.type;
        EXPECT_EQ(host.box->GetLabel(), c.title);
        // IsShown tells the widget's own flag, not whether it can be seen on the screen.
        EXPECT_EQ(first(7)->IsShown(), c.shown7) << c.type;
        EXPECT_EQ(first(10)->IsShown(), c.shown10) << c.type;
        EXPECT_EQ(first(11)->IsShown(), c.shown11) << c.type;
        EXPECT_EQ(first(41)->IsShown(), c.shown41) << c.type;
        EXPECT_EQ(first(8)->IsShown(), c.m4);
        EXPECT_EQ(first(9)->IsShown(), c.m7);
        // The two sliders take turns: type 5 shows the third one in place of the spindle slider,
        // and the other types do the opposite.
        EXPECT_EQ(host.spindle->IsShown(), c.slider3);
        EXPECT_EQ(host.third->IsShown(), c.slider6);
    }
}
