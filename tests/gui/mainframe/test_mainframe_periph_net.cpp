// The main window's output list on the real machine: the module emulator
// on a veth pair plays the controller, and an output ticked in the
// Diagnostics page's list is switched on the emulated module.
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/messages.h"
#include "config/paths.h"
#include "io/iomapping.h"
#include "machine/generalparams.h"
#include "moduleemulator.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/realmachine/netsetup.h"
#include "tests/realmachine/rmtest.h"

#include <gtest/gtest.h>
#include <wx/app.h>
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
constexpr int kOutputSignal = 20, kOutputPin = 15;

int AnswerOk(const wxString&, const wxString&, long) { return wxOK; }

class NetOutputs : public ::testing::Test {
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
        SetMessageBoxHandler(&AnswerOk);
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
        frame = new Quorvane2Frame;
        frame->Show();
        frame->ShowStartupInfo();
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
    Quorvane2Frame* frame = nullptr;
};

} // namespace

TEST_F(NetOutputs, DISABLED_AnOutputTickedInTheListIsSwitchedOnTheController)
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
