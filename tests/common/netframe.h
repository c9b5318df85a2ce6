// The main window on the real machine in the network tests: the fixture of
// rmnet::NetTest with every axis travelling +-500, message boxes answered
// with OK, the module emulator's e-stop module as the program's own mapping
// file, and a frame of type `Frame` that finds it at its start-up.  Tick
// runs the frame's 40 ms timer.  Tear-down closes the frame first.
// ConnectingOperator (netframe.cpp) is the operator of a first connection
// through "Hardware...".
//
// Threads: the GUI thread of the test program.
#pragma once
#include <functional>
#include <optional>
#include <string>

#include <filesystem>
#include <wx/app.h>

#include "config/configfiles.h"
#include "config/messages.h"
#include "config/paths.h"
#include "gui/mainframe/quorvane2frame.h"
#include "gui/mainframe/startupprompts.h"
#include "gui/panels/messagelist.h"
#include "tests/realmachine/netfixture.h"
#include "tests/gui/mainframe/frameusers.h"

class HardwareDialog;

namespace qvtest {

// The operator at the hardware selection: the first module found is
// selected, connected and saved; at the Safety Test the emulated module's
// e-stop button (input bit `estopBit`) is pressed and released as asked.
// A "Hardware problem" is answered with demo mode.  What the operator saw
// is kept for the test; with a `screenshots` prefix the hardware selection
// and the Safety Test are saved as <prefix>_hardware_dialog and
// <prefix>_safety_test.
class ConnectingOperator : public StartupPrompts {
public:
    ConnectingOperator(emu::EmulatedModule& module, int estopBit, std::string screenshots = std::string());

    HardwareAnswer AskHardwareProblem(wxWindow* parent) override;
    void RunHardwareDialog(wxWindow* parent) override;

    int dialogs = 0;       // hardware selections run
    int problemsAsked = 0; // "Hardware problem" questions
    int estopSteps = 0;    // polls of the Safety Test
    // The first request of the Safety Test and whether it was shown whole.
    wxString requestText;
    bool requestFits = false;
    // Polls of the Safety Test after which the operator cancels it (0:
    // never); whether a release step was ever asked for, the last request.
    int cancelAfter = 0;
    bool releaseAsked = false;
    wxString lastRequest;

private:
    void Operate(HardwareDialog& dialog);

    emu::EmulatedModule& m_module;
    uint32_t m_released;
    std::string m_screenshots;
};

template <class Frame = Quorvane2Frame>
class NetFrameTest : public rmnet::NetTest {
protected:
    NetFrameTest() : rmnet::NetTest(false) {}

    void SetUp() override
    {
        rmnet::NetTest::SetUp();
        if (!Ready())
            return;
        WideTravel();
        SetMessageBoxHandler(&AnswerOk);
    }
    void TearDown() override
    {
        if (frame) {
            frame->CloseFrame(true);
            delete frame;
            frame = nullptr;
        }
        defaultUsers.reset();
        rmnet::NetTest::TearDown();
    }
    void AfterModules() override
    {
        SetMessageBoxHandler(nullptr);
        SetCurrentState(nullptr);
    }

    // Starts the e-stop module, lets `edit` change its mapping text, writes
    // it as the program's mapping file and starts a frame up on it.
    void OpenFrame(const std::function<void(std::string&)>& edit = nullptr)
    {
        std::string text;
        StartEstopModule(text);
        if (!Ready())
            return;
        if (edit)
            edit(text);
        if (!Ready())
            return;
        CloseParameterFiles();
        WriteFile(std::filesystem::path(Paths::GetParameterDir().utf8_string()) / "MappingTable.txt", text);
        OpenParameterFiles();
        defaultUsers.emplace();
        frame = new Frame;
        frame->Show();
        frame->ShowStartupInfo();
    }

    // The emulator with one main controller of kind `product` (firmware
    // "Sw V1.42", 1000 positions a second), its e-stop (input bit
    // `estopBit`) released.
    void StartMainController(const std::string& product, int estopBit)
    {
        std::string error;
        emulator = rmnet::StartEmulator(rmnet::MainModuleConfig(1000, product), error);
        ASSERT_NE(emulator, nullptr) << error;
        module = &emulator->Module(0);
        module->SetInputs(1u << estopBit);
        module->Machine().SetEstopInput(estopBit, true);
    }

    // The frame's 40 ms timer until `done` or the time is up.
    bool Tick(const std::function<bool()>& done, double seconds)
    {
        return rmnet::EveryTick(
            done, seconds,
            [&] {
                frame->Timer1Tick();
                wxTheApp->Yield(true);
            },
            Quorvane2Frame::Timer1Ms);
    }
    // The message list, a line each (what a failed check shows of the run).
    std::string Messages()
    {
        std::string text;
        for (const wxString& l : frame->GetMessageList()->GetLines())
            text += "\n  " + l.ToStdString(wxConvUTF8);
        return text;
    }
    // A line of the message list contains `part`.
    bool Listed(const wxString& part)
    {
        for (const wxString& l : frame->GetMessageList()->GetLines())
            if (l.Contains(part))
                return true;
        return false;
    }

    Frame* frame = nullptr;
    std::optional<SuperuserStore> defaultUsers;

private:
    static int AnswerOk(const wxString&, const wxString&, long) { return wxOK; }
};

// NetFrameTest whose set-up also opens the frame (OpenFrame as it is).
template <class Frame = Quorvane2Frame>
class OpenNetFrameTest : public NetFrameTest<Frame> {
protected:
    void SetUp() override
    {
        NetFrameTest<Frame>::SetUp();
        if (this->Ready())
            this->OpenFrame();
    }
};

} // namespace qvtest
