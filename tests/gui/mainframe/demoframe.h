// The main window in demo mode in the frame tests: the simulated machine
// reset, message boxes recorded (and answered with OK), a frame of type
// `Frame` on the test clock shown and started up; tear-down closes the frame
// first and resets the machine.  A fixture prepares its own machine data in
// BeforeFrame and cleans up what it installed in AfterClose.
//
// Threads: the GUI thread of the test program.
#pragma once
#include <optional>

#include <gtest/gtest.h>
#include <wx/string.h>

#include "config/messages.h"
#include "tests/common/messageboxes.h"
#include "tests/common/testutil.h"
#include "tests/gui/mainframe/frameusers.h"
#include "tests/sim/simenv.h"

namespace qvtest {

template <class Frame>
class DemoFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        simtest::ResetMachine();
        g_boxes.clear();
        SetMessageBoxHandler(&RecordBox);
        BeforeFrame();
        defaultUsers.emplace(); // when BeforeFrame installed no store of its own
        frame = new Frame(&clock);
        frame->Show();
        frame->ShowStartupInfo();
        AfterFrame();
    }
    void TearDown() override
    {
        BeforeClose();
        if (frame) {
            frame->CloseFrame(true);
            delete frame;
            frame = nullptr;
        }
        defaultUsers.reset();
        AfterClose();
        SetMessageBoxHandler(nullptr);
        simtest::ResetMachine();
    }
    // Machine data, users and hooks the frame finds at its start-up.
    virtual void BeforeFrame() {}
    virtual void AfterFrame() {}
    virtual void BeforeClose() {}
    // What BeforeFrame installed, once the frame is gone.
    virtual void AfterClose() {}

    qvtest::TempDir tmp{false};
    simtest::TestClock clock;
    std::optional<SuperuserStore> defaultUsers;
    Frame* frame = nullptr;
};

} // namespace qvtest
