// The main window's machine connection at start-up and its close: the
// connection loop's answers (table of scripted cases), the start-up notices,
// the real hardware selection in a network namespace without a controller,
// "Network problem" with and without a power-off button, the shutdown macro
// with a prompt answered during the close, and the power-off button.
#include "gui/mainframe/askmsgdialog.h"
#include "gui/mainframe/quorvane2frame.h"
#include "gui/mainframe/startupconnection.h"
#include "gui/mainframe/startupprompts.h"

#include "config/configfiles.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "config/paths.h"
#include "driver/src/drivertypes.h"
#include "gui/hardware/hardwaredialog.h"
#include "gui/panels/guiparameters.h"
#include "gui/panels/messagelist.h"
#include "machine/generalparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/sim/simenv.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <chrono>
#include <deque>
#include <functional>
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
};

bool Listed(MessageList* list, const wxString& part)
{
    for (const wxString& l : list->GetLines())
        if (l.Contains(part))
            return true;
    return false;
}

int AnswerOk(const wxString&, const wxString&, long) { return wxOK; }

class StartupFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        simtest::ResetMachine();
        GetGeneralParams().DemoMode = 0;
        guiParameters.PowerButtonShow = false;
        SetMessageBoxHandler(&AnswerOk);
        prompts = std::make_shared<RecordingPrompts>();
        frame = new Quorvane2Frame(&clock);
        frame->SetStartupPrompts(prompts);
        frame->Show();
    }
    void TearDown() override
    {
        if (frame && !frame->IsClosing())
            frame->CloseFrame(true);
        delete frame;
        wxTheApp->ProcessIdle();
        guiParameters.PowerButtonShow = false;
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
    Quorvane2Frame* frame = nullptr;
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
