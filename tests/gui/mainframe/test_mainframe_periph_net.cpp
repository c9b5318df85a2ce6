// The main window's periphery on the real machine: the module emulator on a
// veth pair plays the controller.  An output ticked in the Diagnostics
// page's list is switched on the emulated module; a pendant's axis event
// and a manual tool change refused at the homing question change nothing.
#include "gui/mainframe/quorvane2frame.h"

#include "QuorvRC/rcevent.h"
#include "QuorvRC/usb_handwheel.h"
#include "gui/tools/toolchangedialog.h"
#include "gui/users/usermanagement.h"

#include "config/configfiles.h"
#include "config/messages.h"
#include "config/paths.h"
#include "io/iomapping.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "moduleemulator.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/realmachine/netsetup.h"
#include "tests/realmachine/rmtest.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/notebook.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kEstopPin = 10, kEstopBit = 0;
// The output on a pin the emulated module has.
constexpr int kOutputSignal = 20, kOutputPin = 1;

int AnswerOk(const wxString&, const wxString&, long) { return wxOK; }

// A pendant that answers the probe and takes what the frame tells it.
class QuietPendant : public USB_HandWheel {
public:
    int AddTarget(wxEvtHandler*) override { return 0; }
    bool RemoveTargetAt(int) override { return true; }
    bool RemoveTarget(wxEvtHandler*) override { return true; }
    void EnableTarget(bool, wxEvtHandler*) override {}
    bool UpdateDisplay() override { return true; }
    bool ClearDisplay() override { return true; }
    bool IsSwitchedOn() override { return false; }
    bool IsOk() override { return true; }
    bool Init() override { return true; }
    int GetKind() override { return 3; }
    void SetJogStep(double) override {}
};

// The frame with the homing question and the tool change dialog answered.
class AnsweringFrame : public Quorvane2Frame {
public:
    HomingAnswer answer = HomingAnswer::Cancel;
    int asked = 0;
    ToolChangeChoice toolChoice;
    HomingAnswer AskHomingQuestion() override
    {
        ++asked;
        return answer;
    }
    int ShowToolChangeDialog(ToolChangeChoice& choice) override
    {
        choice = toolChoice;
        return wxID_OK;
    }
};

class NetPeriphery : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string skip, failure;
        if (!rmnet::PrepareNetwork(skip, failure)) {
            if (!failure.empty())
                FAIL() << failure;
            GTEST_SKIP() << skip;
        }
        rmtest::ResetMachine();
        GetGeneralParams().DemoMode = 2;
        GetGeneralParams().WarnHomeMode = 0;
        GetMachineParams().HomingOrder = 0;
        RealState().SetModeWord(0);
        SetMessageBoxHandler(&AnswerOk);
        // The installation's superuser is logged in.
        users = std::make_unique<UserManagement>();
        SetUserManagement(users.get());
        const_cast<UserRecord&>(users->GetCurrentUser()) = users->GetUsers()[0];
        std::string err, text;
        emulator = rmnet::StartEstopModule(kEstopPin, kEstopBit, text, err);
        ASSERT_NE(emulator, nullptr) << err;
        module = &emulator->Module(0);
        // One output besides the e-stop input.
        const size_t at = text.find("NumOutputs=0");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string("NumOutputs=0").size(),
                     "NumOutputs=1\r\noutSignal_00=" + std::to_string(kOutputSignal) +
                         "\r\noutName_00=Vacuum\r\noutSigType_00=1\r\noutPin_00=" + std::to_string(kOutputPin));
        CloseParameterFiles();
        qvtest::WriteFile(fs::path(Paths::GetParameterDir().utf8_string()) / "MappingTable.txt", text);
        OpenParameterFiles();
        frame = new AnsweringFrame;
        frame->Show();
        frame->ShowStartupInfo();
        ASSERT_FALSE(frame->IsDemoMode());
        Tick([&] { return frame->GetBackEnd()->GetEstopState() == BackEnd::estopReady; }, 3.0);
    }
    void TearDown() override
    {
        if (frame) {
            frame->CloseFrame(true);
            delete frame;
        }
        IoMapping& io = GetIoMapping();
        io.ClearModules();
        io.InitSignals();
        emulator.reset();
        SetUserManagement(nullptr);
        users.reset();
        SetMessageBoxHandler(nullptr);
        SetCurrentState(nullptr);
        rmtest::ResetMachine();
    }
    bool Tick(const std::function<bool()>& done, double seconds)
    {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            if (done())
                return true;
            frame->Timer1Tick();
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(Quorvane2Frame::Timer1Ms));
        }
        return done();
    }
    void Toggle(wxCheckListBox* list, int item, bool on)
    {
        list->Check(item, on);
        wxCommandEvent e(wxEVT_CHECKLISTBOX, list->GetId());
        e.SetInt(item);
        e.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(e);
    }

    std::unique_ptr<emu::ModuleEmulator> emulator;
    emu::EmulatedModule* module = nullptr;
    std::unique_ptr<UserManagement> users;
    AnsweringFrame* frame = nullptr;
};

} // namespace

TEST_F(NetPeriphery, AnOutputTickedInTheListIsSwitchedOnTheController)
{
    ASSERT_FALSE(frame->IsDemoMode());
    wxCheckListBox* outputs = frame->GetOutputList();
    ASSERT_EQ(outputs->GetCount(), 1u);
    EXPECT_TRUE(outputs->GetString(0).StartsWith("#O20 ")) << outputs->GetString(0);
    frame->GetNotebook()->SetSelection(2);
    const uint32_t before = module->Machine().OutputBits();
    Toggle(outputs, 0, true);
    ASSERT_TRUE(Tick([&] { return module->Machine().OutputBits() != before; }, 5));
    const uint32_t changed = module->Machine().OutputBits() ^ before;
    EXPECT_EQ(changed & (changed - 1), 0u) << "one output bit";
    EXPECT_TRUE(Tick([&] { return frame->GetBackEnd()->GetOutput(kOutputSignal); }, 2));
    frame->Timer1Tick();
    EXPECT_TRUE(outputs->IsChecked(0));
    qvtest::SaveScreenshot(frame, "mainframe_io_lists_net");
    Toggle(outputs, 0, false);
    EXPECT_TRUE(Tick([&] { return module->Machine().OutputBits() == before; }, 5));
}

TEST_F(NetPeriphery, APendantAxisRefusedAtTheHomingQuestionStartsNoHandwheelJog)
{
    frame->SetPendantFactory([](int k, wxEvtHandler*) -> std::unique_ptr<USB_HandWheel> {
        return k == 3 ? std::make_unique<QuietPendant>() : nullptr;
    });
    frame->DetectHandwheel();
    ASSERT_NE(frame->GetPendant(), nullptr);
    RCEvent e(EVT_RC_EVENT, RC_DATA_EVENT);
    e.SetChangeMask(RC_JOGAXIS).SetAxis(0).SetJogMode(0).SetStep(0.5).SetJogSpeed(20.0);
    frame->OnRCEvent(e);
    EXPECT_EQ(frame->asked, 1);
    EXPECT_EQ(frame->GetManualAction(), 0);
    // "No homing" lets the next axis event in.
    frame->answer = HomingAnswer::NoHoming;
    frame->OnRCEvent(e);
    EXPECT_EQ(frame->GetManualAction(), 4);
    frame->LeaveHandwheelMode();
    EXPECT_EQ(frame->GetManualAction(), 0);
}

TEST_F(NetPeriphery, AToolChangeRefusedAtTheHomingQuestionRecordsNothing)
{
    MachineState& state = RealState();
    state.SetCurrTool(2, 2, 12.0);
    frame->toolChoice = {true, 5, 5, 0, false};
    wxButton* button = frame->GetPages().changeTool[MainPages::OnProgram];
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(frame->asked, 1);
    EXPECT_EQ(state.GetToolNumber(), 2);
    EXPECT_DOUBLE_EQ(state.GetToolLength(), 12.0);
    EXPECT_EQ(frame->GetManualAction(), 0);
    EXPECT_FALSE(frame->GetBackEnd()->IsBusy());
}
