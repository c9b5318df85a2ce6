// The main window on the real machine in the network tests: the fixture of
// rmnet::NetTest with every axis travelling +-500, message boxes answered
// with OK, the module emulator's e-stop module as the program's own mapping
// file, and a frame of type `Frame` that finds it at its start-up.  Tick
// runs the frame's 40 ms timer.  Tear-down closes the frame first.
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
#include "gui/panels/messagelist.h"
#include "tests/realmachine/netfixture.h"
#include "tests/gui/mainframe/frameusers.h"

namespace qvtest {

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

} // namespace qvtest
