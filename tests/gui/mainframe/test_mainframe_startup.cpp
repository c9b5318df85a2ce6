// The main window's machine connection at start-up and its close: the
// connection loop's answers (table of scripted cases), the start-up notices,
// the real hardware selection in a network namespace without a controller,
// "Network problem" with and without a power-off button, the shutdown macro
// with a prompt answered during the close, and the power-off button.
#include "gui/mainframe/askmsgdialog.h"
#include "gui/operation/mdidialog.h"
#include "gui/preview/gcodegrafic.h"
#include "gui/mainframe/quorvane2frame.h"
#include "gui/mainframe/startupconnection.h"
#include "gui/mainframe/startupprompts.h"
#include "gui/mainframe/mainpages.h"
#include "gui/mainframe/statusdisplay.h"

#include "config/configfiles.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "config/paths.h"
#include "driver/src/drivertypes.h"
#include "gui/hardware/hardwaredialog.h"
#include "gui/listing/textdisplay.h"
#include "gui/state/guiparameters.h"
#include "gui/panels/messagelist.h"
#include "machine/generalparams.h"
#include "machine/tooltable.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "gui/mainframe/askmsgdialog.h"
#include "config/logging.h"
#include "config/transformation.h"
#include "gui/machine/macrodialog.h"
#include "gui/panels/gui_handler.h"
#include "motion/surfacemapping.h"
#include "QuorvRC/usb_handwheel.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/common/windowmanager.h"
#include "tests/gui/machine/guitest.h"
#include "tests/gui/mainframe/runloop.h"
#include "tests/gui/mainframe/frameusers.h"
#include "tests/sim/simenv.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <gtk/gtk.h>
#include <wx/filedlg.h>
#include <wx/timer.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/display.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cmath>
#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// --- the connection loop without windows ------------------------------------

struct Script : ConnectionSteps {
    std::deque<int> opens;            // product codes OpenModules answers, in turn
    int network = NetworkUsable;      // CheckNetworkAdapter's answer
    std::deque<HardwareAnswer> answers;
    std::deque<int> dialogSets;       // "DemoMode" the hardware dialog leaves, in turn
    int* demo = nullptr;
    std::string trace;

    int OpenModules() override
    {
        trace += "o";
        const int c = opens.empty() ? 0 : opens.front();
        if (!opens.empty())
            opens.pop_front();
        return c;
    }
    int CheckNetworkAdapter() override
    {
        trace += "n";
        return network;
    }
    HardwareAnswer AskHardwareProblem() override
    {
        trace += "a";
        const HardwareAnswer a = answers.empty() ? HardwareAnswer::DemoMode : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return a;
    }
    void OpenHardwareDialog() override
    {
        trace += "d";
        if (!dialogSets.empty()) {
            *demo = dialogSets.front();
            dialogSets.pop_front();
        }
    }
    void ForgetModules() override { trace += "f"; }
};

struct LoopCase {
    const char* name;
    int demoMode;
    bool interactive;
    std::deque<int> opens;
    int network;
    std::deque<HardwareAnswer> answers;
    std::deque<int> dialogSets;
    ConnectionOutcome outcome;
    int demoAfter;
    const char* trace;
};

TEST(ConnectionLoop, AnswersLeadToHardwareDemoModeOrQuit)
{
    using A = HardwareAnswer;
    using O = ConnectionOutcome;
    const LoopCase cases[] = {
        {"demo mode asks nothing", 1, true, {}, NetworkUsable, {}, {}, O::NoHardware, 1, ""},
        {"nothing configured opens the selection once", 0, true, {}, NetworkUsable, {}, {0}, O::NoHardware, 0, "d"},
        {"the selection finds a controller", 0, true, {2}, NetworkUsable, {}, {2}, O::Hardware, 2, "do"},
        {"a controller answers", 2, true, {3}, NetworkUsable, {}, {}, O::Hardware, 2, "o"},
        {"retry until it answers", 2, true, {0, 0, 2}, NetworkUsable, {A::Retry, A::Retry}, {}, O::Hardware, 2,
         "onaonao"},
        {"demo mode chosen", 2, true, {0}, NetworkUsable, {A::DemoMode}, {}, O::NoHardware, 1, "onaf"},
        {"open dialog chosen, dialog saves demo", 2, true, {0}, NetworkUsable, {A::OpenDialog}, {1}, O::NoHardware, 1,
         "onad"},
        {"old firmware opens the selection unasked", 2, true, {1}, NetworkUsable, {}, {1}, O::NoHardware, 1, "ond"},
        {"configured but simulated asks nothing", 3, true, {0}, NetworkUsable, {}, {}, O::NoHardware, 1, "onf"},
        {"no adapter, operator chose demo", 2, true, {0}, NetworkDemoMode, {}, {}, O::NoHardware, 1, "onf"},
        {"no adapter, operator quits", 2, true, {0}, NetworkQuit, {}, {}, O::Quit, 2, "on"},
        {"hardware menu opens the selection first", 2, false, {2}, NetworkUsable, {}, {2}, O::Hardware, 2, "do"},
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.name);
        Script s;
        int demo = c.demoMode;
        s.demo = &demo;
        s.opens = c.opens;
        s.network = c.network;
        s.answers = c.answers;
        s.dialogSets = c.dialogSets;
        EXPECT_EQ(RunConnectionLoop(demo, c.interactive, s), c.outcome);
        EXPECT_EQ(demo, c.demoAfter);
        EXPECT_EQ(s.trace, c.trace);
    }
}

// --- the window --------------------------------------------------------------

// Records what the window asks and answers as told.
struct RecordingPrompts : StartupPrompts {
    std::vector<std::string> seen;
    bool networkOk = true;
    std::function<void(wxWindow*)> hardwareDialog;

    HardwareAnswer AskHardwareProblem(wxWindow*) override
    {
        seen.push_back("Hardware problem");
        return HardwareAnswer::DemoMode;
    }
    bool AskNetworkProblem(wxWindow*, const wxString& text) override
    {
        seen.push_back("Network problem: " + text.ToStdString());
        return networkOk;
    }
    void RunHardwareDialog(wxWindow* parent) override
    {
        seen.push_back("hardware selection");
        if (hardwareDialog)
            hardwareDialog(parent);
    }
    void Notice(wxWindow*, int id, const wxString&, const wxString& caption) override
    {
        seen.push_back(std::to_string(id) + " " + caption.ToStdString());
    }
    void Tell(wxWindow*, const wxString& text, const wxString& caption) override
    {
        seen.push_back("tell " + caption.ToStdString());
        told.push_back(text.utf8_string());
    }
    bool AskYesNo(wxWindow*, const wxString&, const wxString& caption, const wxString& yes,
                  const wxString& no) override
    {
        seen.push_back("ask " + caption.ToStdString() + (yes.empty() ? "" : " [" + yes.ToStdString() + "|" +
                                                                                no.ToStdString() + "]"));
        return yesAnswer;
    }
    std::vector<std::string> told;
    bool yesAnswer = false;
};

bool Listed(MessageList* list, const wxString& part)
{
    for (const wxString& l : list->GetLines())
        if (l.Contains(part))
            return true;
    return false;
}

int AnswerOk(const wxString&, const wxString&, long) { return wxOK; }

std::vector<std::string> g_boxes; // the message boxes answered by AnswerAndRecord
int AnswerAndRecord(const wxString& text, const wxString&, long)
{
    g_boxes.push_back(text.ToStdString());
    return wxOK;
}

bool Contains(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

// The frame of these tests; the close's waiting steps can be counted
// instead of slept.
class StartupTestFrame : public Quorvane2Frame {
public:
    using Quorvane2Frame::Quorvane2Frame;
    bool countCloseSleeps = false;
    int closeSleeps = 0;
    int closeSleptMs = 0;

protected:
    void SleepAtClose(int ms) override
    {
        if (!countCloseSleeps) {
            Quorvane2Frame::SleepAtClose(ms);
            return;
        }
        ++closeSleeps;
        closeSleptMs += ms;
    }
};

// The GTK window shown modal now (a toolkit dialog, a native box or GTK's
// own file chooser), or none.
GtkWidget* ShownGtkModal()
{
    GtkWidget* open = nullptr;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next)
        if (gtk_window_get_modal(GTK_WINDOW(l->data)) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
            open = GTK_WIDGET(l->data);
    g_list_free(all);
    return open;
}

class StartupFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        simtest::ResetMachine();
        GetGeneralParams().DemoMode = 0;
        guiParameters.PowerButtonShow = false;
        SetMessageBoxHandler(&AnswerOk);
        g_boxes.clear();
        // The start-up checks' note of a missing XHC handwheel is a window of
        // its own; it is taken as seen.
        guiParameters.SetDontAnoyFlag(6, true);
        prompts = std::make_shared<RecordingPrompts>();
        defaultUsers.emplace();
        frame = new StartupTestFrame(&clock);
        frame->SetStartupPrompts(prompts);
        // No USB devices are probed.
        frame->SetPendantFactory([](int, wxEvtHandler*) { return std::unique_ptr<USB_HandWheel>(); });
        frame->Show();
    }
    void TearDown() override
    {
        if (frame && !frame->IsClosing())
            frame->CloseFrame(true);
        delete frame;
        defaultUsers.reset();
        wxTheApp->ProcessIdle();
        guiParameters.PowerButtonShow = false;
        guiParameters.SetDontAnoyFlag(6, false);
        SetMessageBoxHandler(nullptr);
        SetAskMsgRunner(nullptr);
        simtest::ResetMachine();
    }
    fs::path MacroDir() const { return fs::path(Paths::GetMacroDir().utf8_string()); }
    void WriteShutdownMacro(const std::string& text)
    {
        fs::create_directories(MacroDir());
        qvtest::WriteFile(MacroDir() / "Shutdown.txt", text);
    }

    simtest::TestClock clock;
    std::shared_ptr<RecordingPrompts> prompts;
    std::optional<qvtest::SuperuserStore> defaultUsers;
    StartupTestFrame* frame = nullptr;
};

} // namespace

TEST_F(StartupFrame, NothingConfiguredOffersTheSelectionThenRunsInDemoModeAndShowsTheNotices)
{
    frame->ShowStartupInfo();
    EXPECT_TRUE(frame->IsDemoMode());
    EXPECT_TRUE(Listed(frame->GetMessageList(), "Program runs in DEMO MODE"));
    const std::vector<std::string> expected = {"hardware selection", "1 Important information",
                                               "2 Additional hint"};
    EXPECT_EQ(prompts->seen, expected);
    EXPECT_EQ(GetGeneralParams().DemoMode, 1);
}

TEST_F(StartupFrame, TheRealSelectionFindsNoControllerAndOffersDemoMode)
{
    // The network namespace of this test holds no controller.
    wxString status;
    bool demoOffered = false;
    prompts->hardwareDialog = [&](wxWindow* parent) {
        HardwareDialog dialog(parent);
        wxTheApp->CallAfter([&] {
            status = dialog.GetStatusLine()->GetLabel();
            demoOffered = dialog.GetDemoBox() != nullptr;
            qvtest::SaveScreenshot(&dialog, "firststart_hardware");
            if (dialog.GetDemoBox())
                dialog.GetDemoBox()->SetValue(true);
            dialog.EndModal(wxID_OK);
        });
        dialog.ShowAndApply();
    };
    frame->ShowStartupInfo();
    EXPECT_TRUE(status.Contains("DEMO")) << status;
    EXPECT_TRUE(demoOffered);
    EXPECT_TRUE(frame->IsDemoMode());
    EXPECT_EQ(GetGeneralParams().DemoMode, 1);
    // Saved with the selection.
    ParameterTableFile.Write();
    const std::string table =
        qvtest::ReadFile(fs::path(Paths::GetParameterDir().utf8_string()) / "ParameterTable.txt");
    EXPECT_NE(table.find("DemoMode"), std::string::npos);
    qvtest::SaveScreenshot(frame, "startup_demo_window");
}

TEST_F(StartupFrame, NetworkProblemTextNamesWhatLinuxNeedsAndCancelQuits)
{
    prompts->networkOk = false;
    EXPECT_EQ(frame->CheckNetworkError(DERR_NO_ADAPTER, "pcap: unable to open network device list"), NetworkQuit);
    ASSERT_EQ(prompts->seen.size(), 1u);
    const std::string& asked = prompts->seen[0];
    for (const char* part : {"libpcap", "root", "CAP_NET_RAW", "CAP_NET_ADMIN", "demo mode"})
        EXPECT_NE(asked.find(part), std::string::npos) << part;
    EXPECT_TRUE(frame->IsClosing());
    EXPECT_EQ(frame->GetCloseState(), 3);
    frame = nullptr; // destroyed by the toolkit
}

TEST_F(StartupFrame, NetworkProblemOkOrAPowerOffButtonRunsInDemoMode)
{
    EXPECT_EQ(frame->CheckNetworkError(-3, "some other driver error"), NetworkUsable);
    EXPECT_TRUE(prompts->seen.empty());
    EXPECT_EQ(frame->CheckNetworkError(DERR_NO_ADAPTER, "no list"), NetworkDemoMode);
    prompts->networkOk = false;
    guiParameters.PowerButtonShow = true;
    EXPECT_EQ(frame->CheckNetworkError(DERR_NO_ADAPTER, "no list"), NetworkDemoMode);
    EXPECT_FALSE(frame->IsClosing());
    EXPECT_EQ(prompts->seen.size(), 2u);
}

TEST_F(StartupFrame, HardwareConfiguredWithoutAdapterAsksNetworkProblemAtStartUp)
{
    // No controller and (in this namespace) no usable adapter: the real
    // driver reports the missing adapter list, the operator takes demo mode.
    GetGeneralParams().DemoMode = 2;
    frame->ShowStartupInfo();
    EXPECT_TRUE(frame->IsDemoMode());
    EXPECT_TRUE(Listed(frame->GetMessageList(), "Program runs in DEMO MODE"));
    EXPECT_EQ(GetGeneralParams().DemoMode, 1);
    EXPECT_FALSE(prompts->seen.empty());
}

TEST_F(StartupFrame, TheShutdownMacrosPromptsAreAnsweredWhileTheCloseWaits)
{
    // The simulated machine runs the macro's "Simulation" part: a question,
    // a pause with M0, then a move to the answered position.
    WriteShutdownMacro("%\nM99\nSimulation\nASKINT \"Park at X?\" I1 J10\n#500=#0\nM0\nG0 X=#500\nM99\n");
    frame->ShowStartupInfo();
    ASSERT_TRUE(frame->IsDemoMode());
    SetMessageBoxHandler(&AnswerAndRecord);
    static int asked = 0;
    asked = 0;
    SetAskMsgRunner([](AskMsgDialog& d) {
        ++asked;
        qvtest::SaveScreenshot(&d, "close_shutdown_prompt");
        d.GetField(0)->ChangeValue("7");
        return static_cast<int>(wxID_OK);
    });
    ASSERT_TRUE(frame->CloseFrame(false));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(g_boxes.size(), 1u) << "the M0 pause";
    EXPECT_DOUBLE_EQ(SimState().GetVar(500), 7.0);
    AxisVector pos;
    frame->GetBackEnd()->GetActualPosition(pos);
    EXPECT_NEAR(pos[0], 7.0, 1e-6);
    EXPECT_FALSE(frame->GetBackEnd()->IsBusy());
    EXPECT_EQ(frame->GetCloseState(), 3);
    // Nothing failed to be written.
    EXPECT_FALSE(Contains(prompts->seen, "tell Error"));
}

TEST_F(StartupFrame, TheCloseWaitsAtMostTenSecondsForAMachineThatStaysBusy)
{
    // The shutdown macro's move takes minutes of machine time; each step of
    // the simulated machine takes a millisecond of real time meanwhile.
    WriteShutdownMacro("%\nM99\nSimulation\nG1 X400 F100\nM99\n");
    frame->ShowStartupInfo();
    ASSERT_TRUE(frame->IsDemoMode());
    frame->countCloseSleeps = true;
    clock.realUs = 1000;
    ASSERT_TRUE(frame->CloseFrame(false));
    // Ten seconds, then the stop and its own bounded wait.
    EXPECT_GE(frame->closeSleeps, Quorvane2Frame::CloseWaitSteps);
    EXPECT_LE(frame->closeSleeps, Quorvane2Frame::CloseWaitSteps + Quorvane2Frame::CloseStopWaitSteps);
    EXPECT_GE(frame->closeSleptMs, 10000);
    EXPECT_EQ(frame->GetCloseState(), 3);
    // The machine was still moving when the window gave up waiting.
    AxisVector pos;
    frame->GetBackEnd()->GetActualPosition(pos);
    EXPECT_LT(pos[0], 400);
    clock.realUs = 0;
}

TEST_F(StartupFrame, AFileThatCannotBeWrittenAtCloseIsNamedAndTheRestIsSaved)
{
    frame->ShowStartupInfo();
    // A folder in place of the GUI settings: replacing the file fails (also
    // for root, which a read-only folder would not stop).
    const fs::path gui = fs::path(Paths::GetParameterDir().utf8_string()) / "GuiSettings.txt";
    fs::remove(gui);
    fs::create_directories(gui / "blocker");
    SimState().SetVar(501, 12.5);
    ASSERT_TRUE(frame->CloseFrame(false));
    ASSERT_TRUE(Contains(prompts->seen, "tell Error"));
    ASSERT_FALSE(prompts->told.empty());
    const std::string& said = prompts->told.back();
    EXPECT_NE(said.find(gui.string()), std::string::npos) << said;
    EXPECT_EQ(said.find("VariableTable.txt"), std::string::npos) << said;
    const std::string vars =
        qvtest::ReadFile(fs::path(Paths::GetParameterDir().utf8_string()) / "VariableTable.txt");
    EXPECT_NE(vars.find("12.5"), std::string::npos);
    fs::remove_all(gui);
}

// The value of `key` ("#500") in the variable file on disk, NaN when the
// file has no such line.
double SavedVariable(const std::string& key)
{
    const std::string text =
        qvtest::ReadFile(fs::path(Paths::GetParameterDir().utf8_string()) / "VariableTable.txt");
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = std::min(text.find('\n', at), text.size());
        std::string line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.rfind(key + "=", 0) == 0)
            return std::stod(line.substr(key.size() + 1));
        at = end + 1;
    }
    return std::nan("");
}

TEST_F(StartupFrame, ADemoSessionWorksWithTheSavedVariablesAndKeepsThemAtTheClose)
{
    // The last session's variables, work offset and tool (T3 of the tool
    // table, at most 18000 rpm), loaded as the start-up of the program loads
    // them into the "Real" view.
    ToolTable& tools = GetToolTable();
    ASSERT_EQ(tools.Count(), 0);
    ToolRecord t3;
    t3.number = 3;
    t3.place = 3;
    t3.maxRpm = 18000;
    tools.AddTool(t3);
    for (const auto& [key, value] : {std::pair{"#500", "12.5"}, {"#919", "42"}, {"#920", "3"}, {"#921", "3"}})
        VariableTableFile.SetEntry(key, value);
    ASSERT_TRUE(VariableTableFile.Write());
    RealState().LoadVars(VariableTableFile);
    RealState().LoadStateFromVarFile();
    RealState().SetCurrTransNum(2);

    frame->ShowStartupInfo();
    ASSERT_TRUE(frame->IsDemoMode());
    ASSERT_EQ(GetCurrentState(), &SimState());
    // The simulated machine sees what the files hold.
    EXPECT_DOUBLE_EQ(SimState().GetVar(500), 12.5);
    EXPECT_DOUBLE_EQ(SimState().GetVar(919), 42);
    EXPECT_EQ(SimState().GetCurrTransNum(), 2);
    EXPECT_EQ(SimState().GetToolNumber(), 3);
    EXPECT_DOUBLE_EQ(SimState().GetVar(927), 18000);
    EXPECT_DOUBLE_EQ(frame->GetSimulation()->GetMaxRpm(), 18000);
    // A variable the session changes.
    SimState().SetVar(501, 7);

    ASSERT_TRUE(frame->CloseFrame(false));
    EXPECT_DOUBLE_EQ(SavedVariable("#500"), 12.5);
    EXPECT_DOUBLE_EQ(SavedVariable("#919"), 42);
    EXPECT_DOUBLE_EQ(SavedVariable("#920"), 3);
    EXPECT_DOUBLE_EQ(SavedVariable("#501"), 7);
    tools.Clear();
    for (MachineState* state : {&RealState(), &SimState()}) {
        state->SetCurrTransNum(0);
        state->SetCurrTool(0, 0, 0.0);
        state->SetVar(920, 0);
        state->SetVar(921, 0);
    }
}

// What the construction takes from the last session and the settings: the
// "G49" and "THC" toggles from the modal flags saved in #939, G64 from
// "DefaultCv", the horseshoe layout from "SpecialGUIMode" of "Users.txt";
// and the window as the operator first sees it.
TEST_F(StartupFrame, TheWindowComesUpAsTheLastSessionAndTheSettingsLeftIt)
{
    frame->CloseFrame(true);
    delete frame;
    frame = nullptr;
    constexpr uint32_t g43 = 1u << MODE_TOOL_LENGTH, thc = 1u << MODE_THC_ENABLE;
    struct Case {
        const char* name;
        double stored; // #939
        uint32_t saved; // the modal flags it stands for
        bool defaultCv;
        const char* guiMode; // "SpecialGUIMode", nullptr: no entry
        int expectedMode;
    };
    const Case cases[] = {
        {"nothing saved", 0, 0, false, nullptr, 0},
        {"G43 saved", g43, g43, false, "Normal", 0},
        {"THC saved", thc, thc, false, nullptr, 0},
        {"both, CV default, horseshoe", g43 | thc | (1u << MODE_CONTINUOUS), g43 | thc | (1u << MODE_CONTINUOUS),
         true, "HorseShoe", 2},
        // A value no close ever saved (the variable file edited, a program's
        // own number) stands for no flags.
        {"a negative number", -1, 0, false, nullptr, 0},
        {"beyond 32 bits", 4294967296.0 + g43 + thc, 0, false, nullptr, 0},
        {"a fraction", g43 + thc + 0.5, 0, false, nullptr, 0},
        {"not a number", std::nan(""), 0, false, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealState().SetModeWord(0);
        RealState().SetVar(939, c.stored);
        GetGeneralParams().DefaultCv = c.defaultCv;
        if (c.guiMode)
            UsersFile.SetEntry("SpecialGUIMode", c.guiMode);
        else
            UsersFile.RemoveEntry("SpecialGUIMode");

        frame = new StartupTestFrame(&clock);
        frame->SetStartupPrompts(prompts);
        frame->SetPendantFactory([](int, wxEvtHandler*) { return std::unique_ptr<USB_HandWheel>(); });
        frame->Show();
        GUI_Handler& gui = *frame->GetGuiHandler();
        const bool wantG43 = (c.saved & g43) != 0, wantThc = (c.saved & thc) != 0;
        EXPECT_EQ(gui.GetControlValue(11), wantG43);
        EXPECT_EQ(gui.GetControlValue(41), wantThc);
        EXPECT_EQ(RealState().TestModeBit(MODE_CONTINUOUS), c.defaultCv);
        EXPECT_EQ(gui.GetGuiMode(), c.expectedMode);

        frame->ShowStartupInfo();
        ASSERT_TRUE(frame->IsDemoMode());
        ASSERT_TRUE(qvtest::SettleFrame(frame));
        // The machine now driven follows the toggles, and the status ticks
        // leave them as they are.
        EXPECT_EQ(SimState().TestModeBit(MODE_TOOL_LENGTH), wantG43);
        EXPECT_EQ(SimState().TestModeBit(MODE_CONTINUOUS), c.defaultCv);
        EXPECT_EQ(frame->GetSimulation()->GetThcState().IsOn(), wantThc);
        EXPECT_EQ(gui.GetControlValue(11), wantG43);
        EXPECT_EQ(gui.GetControlValue(41), wantThc);

        // The window: its title and icon, fitted, at least 1024 x 600,
        // within the display and centred on it.
        EXPECT_EQ(frame->GetTitle(), "Quorvane2 Main Screen");
        EXPECT_FALSE(frame->GetIcons().IsEmpty());
        const wxRect area = wxDisplay(0u).GetClientArea();
        const wxRect r = frame->GetRect();
        EXPECT_GE(r.width, std::min(1024, area.width));
        EXPECT_GE(r.height, std::min(600, area.height));
        EXPECT_TRUE(area.Contains(r)) << r.x << "," << r.y << " " << r.width << "x" << r.height;
        EXPECT_NEAR(r.x + r.width / 2, area.x + area.width / 2, 2);
        if (c.expectedMode == 2)
            qvtest::SaveScreenshot(frame, "mainframe_restored_session");

        frame->CloseFrame(true);
        delete frame;
        frame = nullptr;
    }
    RealState().SetModeWord(0);
    SimState().SetModeWord(0);
    RealState().SetVar(939, 0);
    GetGeneralParams().DefaultCv = false;
    UsersFile.RemoveEntry("SpecialGUIMode");
}

TEST(MainWindowSize, FittedAtLeast1024x600AndNeverBeyondTheDisplay)
{
    struct Case {
        const char* name;
        wxSize area, fittedMin, fitted, min, size;
    };
    const Case cases[] = {
        {"large display", {1920, 1050}, {900, 500}, {1180, 820}, {1024, 600}, {1180, 820}},
        {"fitted below the least size", {1920, 1050}, {800, 400}, {900, 500}, {1024, 600}, {1024, 600}},
        {"1024 x 600 panel", {1024, 576}, {1150, 760}, {1180, 820}, {1024, 576}, {1024, 576}},
        {"1280 x 800 panel", {1280, 770}, {1150, 760}, {1180, 820}, {1150, 760}, {1180, 770}},
        {"no display known", {0, 0}, {1150, 760}, {1180, 820}, {1150, 760}, {1180, 820}},
    };
    for (const Case& c : cases) {
        wxSize min = c.fittedMin, size = c.fitted;
        Quorvane2Frame::DefaultSizeOnArea(c.area, min, size);
        EXPECT_EQ(min, c.min) << c.name;
        EXPECT_EQ(size, c.size) << c.name;
    }
}

// The start-up checks (the handwheel notices first) wait while the operator
// is in a modal window, one opened from the menu or a file chooser, and
// come once it has closed; their notices stand over the MDI window while
// it is open, since it stays on top.
TEST_F(StartupFrame, StartupNoticesWaitForAModalWindowAndStandOverTheMdiWindow)
{
    frame->ShowStartupInfo();
    // The 3-D view off the screen: the checks do not wait for its first
    // picture, only for the modal windows.
    ASSERT_NE(frame->GetPreview(), nullptr);
    frame->GetPreview()->Hide();
    const bool before = frame->IsReadyForStartupChecks();
    struct Case {
        const char* what;
        std::function<void()> open;
    } cases[] = {
        {"Select Controller Hardware", [this] { wxDialog(frame, wxID_ANY, "Select Controller Hardware").ShowModal(); }},
        {"file chooser", [this] { wxFileDialog(frame, "Open NC-File").ShowModal(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool during = true;
        bool seen = false;
        int polls = 0;
        // A poll of its own: the file chooser is GTK's modal window, not a
        // modal dialog of the toolkit's.
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            GtkWidget* open = ShownGtkModal();
            if (!open && ++polls < 200)
                return;
            poll.Stop();
            seen = open != nullptr;
            during = frame->IsReadyForStartupChecks();
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
                    d->EndModal(wxID_CANCEL);
            if (open && GTK_IS_DIALOG(open))
                gtk_dialog_response(GTK_DIALOG(open), GTK_RESPONSE_CANCEL);
        });
        poll.Start(50);
        c.open();
        poll.Stop();
        EXPECT_TRUE(seen);
        EXPECT_FALSE(during);
        EXPECT_EQ(frame->IsReadyForStartupChecks(), before);
    }
    EXPECT_TRUE(before);
    frame->GetPreview()->Show();

    EXPECT_EQ(frame->GetNoticeParent(), frame);
    frame->OpenMdi();
    ASSERT_NE(frame->GetMdiWindow(), nullptr);
    EXPECT_EQ(frame->GetNoticeParent(), frame->GetMdiWindow());
    frame->GetMdiWindow()->Hide();
    EXPECT_EQ(frame->GetNoticeParent(), frame);
}

// Under a real window manager (openbox), the homing question asked while
// the MDI window is open (it stays on top) is stacked above it, not hidden
// under it.
TEST_F(StartupFrame, TheHomingQuestionStandsOverTheOpenMdiWindow)
{
    qvtest::WindowManager wm;
    ASSERT_TRUE(wm.Managing()) << wm.Error();
    frame->ShowStartupInfo();
    frame->OpenMdi();
    ASSERT_NE(frame->GetMdiWindow(), nullptr);
    const wxString mdiTitle = frame->GetMdiWindow()->GetTitle();
    std::vector<qvtest::ClientWindow> stack;
    int polls = 0;
    wxTimer poll;
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        GtkWidget* open = ShownGtkModal();
        if (!open && ++polls < 200)
            return;
        // Once the manager has stacked it.
        if (open && ++polls < 20)
            return;
        poll.Stop();
        stack = qvtest::ViewableWindowsOf(getpid());
        qvtest::SaveScreen("mainframe_homing_question_over_mdi");
        if (open && GTK_IS_DIALOG(open))
            gtk_dialog_response(GTK_DIALOG(open), GTK_RESPONSE_CANCEL);
    });
    poll.Start(50);
    EXPECT_EQ(frame->AskHomingQuestion(), HomingAnswer::Cancel);
    poll.Stop();
    std::string order;
    int question = -1, mdi = -1;
    for (size_t i = 0; i < stack.size(); ++i) {
        order += (order.empty() ? "" : " < ") + ("\"" + stack[i].title + "\"");
        if (stack[i].title == "Homing recommended")
            question = static_cast<int>(i);
        if (stack[i].title == mdiTitle.utf8_string())
            mdi = static_cast<int>(i);
    }
    ASSERT_GE(question, 0) << order;
    ASSERT_GE(mdi, 0) << order;
    EXPECT_GT(question, mdi) << order;
    frame->GetMdiWindow()->Hide();
}

TEST_F(StartupFrame, StartupChecksSayWhatIsWrongAndOfferTheSavedSurfaceMap)
{
    frame->ShowStartupInfo();
    prompts->seen.clear();
    // The folders a start lays out.
    for (const wxString& f : {Paths::GetParameterDir(), Paths::GetMacroDir(), Paths::GetLogDir(),
                              Paths::GetBackupDir(), Paths::GetTempDir()})
        fs::create_directories(f.utf8_string());
    // Nothing to say.
    frame->StartupChecks();
    EXPECT_TRUE(prompts->seen.empty()) << prompts->seen.front() << ": " << prompts->told.front();
    prompts->told.clear();

    // Debugging level, a folder that cannot be written, a saved and enabled
    // surface map (taken), and the maintenance due (put off).
    const int level = GetLogLevel(), mask = GetLogCategoryMask();
    SetLogLevel(6);
    SetLogCategoryMask(LOG_3D);
    std::string backupDir = Paths::GetBackupDir().utf8_string();
    while (backupDir.size() > 1 && backupDir.back() == '/')
        backupDir.pop_back();
    const fs::path backup(backupDir);
    fs::remove_all(backup);
    qvtest::WriteFile(backup, "not a folder");
    SurfaceMapping& map = GetSurfaceMapping();
    ASSERT_TRUE(map.SetBoundaries(0, 0, 100, 100, 3, 3));
    map.SetValue(1, 1, 0.5);
    map.Enable(true);
    map.Save();
    map.Enable(false);
    GetGeneralParams().MaintTotDays = 1;
    prompts->yesAnswer = true;
    SimState().SetCurrOffsetFromFile(1); // G54
    frame->StartupChecks();
    SetLogLevel(level);
    SetLogCategoryMask(mask);
    fs::remove(backup);
    fs::create_directories(backup);

    const std::vector<std::string> expected = {"tell Logfile options", "tell Critical system error",
                                               "ask Surface mapping",
                                               "ask Maintenance required [Maintenance done|Remind me later]"};
    EXPECT_EQ(prompts->seen, expected);
    ASSERT_GE(prompts->told.size(), 2u);
    EXPECT_NE(prompts->told[1].find("Backup Folder has no access rights."), std::string::npos) << prompts->told[1];
    EXPECT_TRUE(map.IsEnabled());
    EXPECT_TRUE(SimState().GetActiveTransformation()->IsMappingActive());
    EXPECT_TRUE(SimState().TestModeBit(MODE_SURFACE_MAP));
    // Yes cleared the maintenance: not asked again.
    prompts->seen.clear();
    frame->MaintenanceReminder();
    EXPECT_TRUE(prompts->seen.empty());
    SimState().GetActiveTransformation()->SetMapping(false);
    map.Clear();
    map.Save();
    GetGeneralParams().MaintTotDays = 0;
}

TEST_F(StartupFrame, TheLastJobIsLoadedOnceAndAMissingOneSilently)
{
    frame->ShowStartupInfo();
    GetGeneralParams().LoadLastJob = true;
    qvtest::TempDir dir(false);
    const fs::path nc = dir.path() / "last.nc";
    qvtest::WriteFile(nc, "%\nG0 X1\nM30\n");
    guiParameters.recentFiles[0] = wxString::FromUTF8(nc.string());
    frame->StartupChecks();
    EXPECT_TRUE(frame->GetTitle().Contains("last.nc")) << frame->GetTitle();
    EXPECT_EQ(frame->GetProgramList()->GetVisibleLineCount(), 3);
    // Only the first call loads it.
    frame->CloseNcFile();
    frame->StartupChecks();
    EXPECT_EQ(frame->GetProgramList()->GetVisibleLineCount(), 0);

    Quorvane2Frame* second = new Quorvane2Frame(&clock);
    second->SetStartupPrompts(prompts);
    second->SetPendantFactory([](int, wxEvtHandler*) { return std::unique_ptr<USB_HandWheel>(); });
    guiParameters.recentFiles[0] = wxString::FromUTF8((dir.path() / "gone.nc").string());
    g_boxes.clear();
    SetMessageBoxHandler(&AnswerAndRecord);
    second->StartupChecks();
    for (const std::string& box : g_boxes) // the handwheel's warning only
        EXPECT_EQ(box.find("gone.nc"), std::string::npos) << box;
    EXPECT_EQ(second->GetProgramList()->GetVisibleLineCount(), 0);
    second->CloseFrame(true);
    delete second;
    GetGeneralParams().LoadLastJob = false;
    guiParameters.recentFiles[0].clear();
}

// --- the configuration menu's hardware and macro entries ---------------------------

namespace {
void Menu(Quorvane2Frame* frame, int id)
{
    wxCommandEvent e(wxEVT_MENU, id);
    e.SetEventObject(frame);
    frame->ProcessWindowEvent(e);
}
} // namespace

TEST_F(StartupFrame, TheHardwareMenuOffersTheSelectionAgainAndRunsTheStartupMacro)
{
    fs::create_directories(MacroDir());
    // Each run of the start-up macro counts in #500.
    qvtest::WriteFile(MacroDir() / "Startup.txt", "%\nM99\nSimulation\n#500=#500+1\nM99\n");
    frame->ShowStartupInfo();
    ASSERT_TRUE(frame->IsDemoMode());
    ASSERT_TRUE(qvtest::SettleFrame(frame));
    const double before = SimState().GetVar(500);
    prompts->seen.clear();
    SetMessageBoxHandler(&AnswerAndRecord);

    Menu(frame, Quorvane2Frame::ID_MENU_HARDWARE);
    EXPECT_EQ(prompts->seen, std::vector<std::string>{"hardware selection"});
    EXPECT_TRUE(frame->IsDemoMode()) << "no controller in this test's network namespace";
    EXPECT_TRUE(g_boxes.empty());
    ASSERT_TRUE(qvtest::SettleFrame(frame));
    EXPECT_DOUBLE_EQ(SimState().GetVar(500), before + 1);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);

    // While the machine runs the entry says so and does nothing else.
    const fs::path nc = fs::path(Paths::GetParameterDir().utf8_string()) / "long.nc";
    qvtest::WriteFile(nc, "%\nG1 X400 F100\nM30\n");
    ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8(nc.string())));
    frame->OnStartButton();
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    prompts->seen.clear();
    Menu(frame, Quorvane2Frame::ID_MENU_HARDWARE);
    EXPECT_TRUE(prompts->seen.empty());
    EXPECT_TRUE(Contains(g_boxes, "Please stop the machine, first."));
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    frame->OnStopButton();
    qvtest::SettleFrame(frame);
}

TEST_F(StartupFrame, EachConnectionSuspendsInputAndAppliesTheWindowsSwitchesToTheMachine)
{
    std::vector<int> suspended; // the suspend count while the selection is open
    prompts->hardwareDialog = [&](wxWindow*) { suspended.push_back(frame->GetInputSuspendCount()); };
    frame->ShowStartupInfo();
    ASSERT_TRUE(frame->IsDemoMode());
    EXPECT_EQ(suspended, std::vector<int>{1});
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);

    // The soft-limit box off, "G49" off (G43 on), and an I/O list that no
    // longer matches the mapping; the machine state says otherwise.
    wxCheckBox* softLimits = frame->GetPages().softLimits[0];
    ASSERT_TRUE(softLimits->IsEnabled());
    softLimits->SetValue(false);
    SimState().SetJogZoneCheck(true);
    frame->GetGuiHandler()->SetControlValue(11, true);
    SimState().ClearModalFlag(MODE_TOOL_LENGTH);
    wxCheckListBox* outputs = frame->GetPages().outputs;
    const unsigned listed = outputs->GetCount();
    outputs->Append("stale entry");

    // "Hardware..." suspends input itself and the connection once more.
    Menu(frame, Quorvane2Frame::ID_MENU_HARDWARE);
    EXPECT_EQ(suspended, (std::vector<int>{1, 2}));
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    EXPECT_FALSE(SimState().GetJogZoneCheck());
    EXPECT_TRUE(SimState().TestModeBit(MODE_TOOL_LENGTH));
    EXPECT_EQ(outputs->GetCount(), listed);
    EXPECT_EQ(outputs->FindString("stale entry"), wxNOT_FOUND);
    frame->GetGuiHandler()->SetControlValue(11, false);
    SimState().ClearModalFlag(MODE_TOOL_LENGTH);
    SimState().SetJogZoneCheck(true);
}

TEST_F(StartupFrame, TheMacrosMenuTakesTheSavedFolderIntoTheUserMacroList)
{
    frame->ShowStartupInfo();
    const fs::path other = fs::path(Paths::GetParameterDir().utf8_string()) / "other_macros";
    fs::create_directories(other);
    qvtest::WriteFile(other / "User02.txt", "#LABEL Clamp\n%\nM99\nSimulation\nM99\n");
    ASSERT_EQ(frame->GetUserMacroList()->GetItemCount(), 0);
    struct Case {
        const char* name;
        int answer;
        int macros;
    };
    const Case cases[] = {{"cancelled", wxID_CANCEL, 0}, {"saved", wxID_OK, 1}};
    for (const Case& c : cases) {
        gtest_machine::ModalScript script({[&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<MacroDialog*>(w); d && d->IsModal()) {
                    if (c.answer == wxID_OK)
                        qvtest::SaveScreenshot(d, "mainframe_macros_menu");
                    d->GetMacroPathField()->SetValue(wxString::FromUTF8(other.string()));
                    d->EndModal(c.answer);
                }
        }});
        Menu(frame, Quorvane2Frame::ID_MENU_MACROS);
        EXPECT_TRUE(script.Done()) << c.name;
        EXPECT_FALSE(script.TimedOut()) << c.name;
        EXPECT_EQ(frame->GetUserMacroList()->GetItemCount(), c.macros) << c.name;
        EXPECT_EQ(frame->GetInputSuspendCount(), 0) << c.name;
    }
}

TEST_F(StartupFrame, TheRealMachinesDefaultWordsComeFromTheGeneralParameters)
{
    GeneralParams& gp = GetGeneralParams();
    // The construction wrote them from the parameters as they were.
    EXPECT_DOUBLE_EQ(RealState().GetVar(35), gp.DefaultFeed);
    EXPECT_DOUBLE_EQ(RealState().GetVar(48), gp.DefaultRPM);
    gp.DefaultFeed = 1500;
    gp.DefaultRPM = 18000;
    gp.ThcMinVolt = 90;
    gp.ThcMaxVolt = 151;
    frame->SetMachineDefaults();
    EXPECT_DOUBLE_EQ(RealState().GetVar(35), 1500);
    EXPECT_DOUBLE_EQ(RealState().GetVar(48), 18000);
    EXPECT_DOUBLE_EQ(RealState().GetVar(51), 120.5);
}

TEST_F(StartupFrame, AStatusPictureDoubleClickTriesTheHardwareOnlyWhenTheControllerIsLost)
{
    // Demo mode chosen before any controller state was seen: the connection
    // is tried again (the loop keeps demo mode here).
    GetGeneralParams().DemoMode = 1;
    frame->GetMessageList()->Clear();
    wxStaticBitmap* picture = frame->GetPages().statusBitmap[MainPages::Program];
    wxMouseEvent click(wxEVT_LEFT_DCLICK);
    click.SetEventObject(picture);
    picture->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(Listed(frame->GetMessageList(), "Program runs in DEMO MODE"));
    // A controller state seen and not "disconnected": nothing happens.
    frame->ShowStartupInfo();
    frame->Timer1Tick();
    ASSERT_NE(frame->GetStatusLogic().lastEstopState, 2);
    frame->GetMessageList()->Clear();
    prompts->seen.clear();
    GetGeneralParams().DemoMode = 0;
    picture->GetEventHandler()->ProcessEvent(click);
    EXPECT_TRUE(frame->GetMessageList()->GetLines().empty());
    EXPECT_TRUE(prompts->seen.empty());
}
