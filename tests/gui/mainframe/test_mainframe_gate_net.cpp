// The gate against the module emulator: the e-stop released while the
// preview of a program is built (its progress window lets the timer run)
// runs the start-up macro once the preview has ended, and nothing of the
// program reaches the machine.
#include "gui/mainframe/quorvane2frame.h"

#include "config/paths.h"
#include "gui/mainframe/statusdisplay.h"
#include "machine/generalparams.h"
#include "moduleemulator.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "tests/common/netframe.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

// The frame whose preview answers at every read of its clock (200 ms a
// read) and runs `eachRead` there.
class PreviewHookFrame : public Quorvane2Frame {
public:
    std::function<void()> eachRead;
    int64_t now = 0;

protected:
    int64_t RebuildClockMs() override
    {
        if (eachRead)
            eachRead();
        return now += 200;
    }
};

class NetGate : public qvtest::NetFrameTest<PreviewHookFrame> {
protected:
    void TearDown() override
    {
        GetGeneralParams().StartupOnEsRel = false;
        NetFrameTest::TearDown();
    }
    bool RunsCounted(double n) { return Tick([&] { return RealState().GetVar(500) == n; }, 5.0); }
};

} // namespace

TEST_F(NetGate, AReleaseDuringThePreviewRunsTheStartupMacroOnlyAfterIt)
{
    GetGeneralParams().StartupOnEsRel = true;
    const std::filesystem::path macros(Paths::GetMacroDir().utf8_string());
    std::filesystem::create_directories(macros);
    qvtest::WriteFile(macros / "Startup.txt", "%\n#500=#500+1\nM99\nSimulation\nM99\n");
    RealState().SetVar(500, 0);
    OpenFrame();
    if (!Ready())
        return;
    ASSERT_NE(frame->GetRealMachine(), nullptr);
    ASSERT_TRUE(RunsCounted(1));
    module->SetInputs(0); // the e-stop pressed
    ASSERT_TRUE(Tick([&] { return frame->GetStatusLogic().lastEstopState != 0; }, 3.0));
    BackEnd* be = frame->GetBackEnd();
    ASSERT_TRUE(Tick([&] { return !be->IsBusy(); }, 3.0));
    const double beforeX = Physical(0), beforeY = Physical(1);

    std::string text = "%\nG90 G0 X0 Y0\n";
    for (int n = 0; n < 20000; ++n)
        text += "G1 X" + std::to_string(10 + n % 50) + " Y" + std::to_string(n % 7) + " F3000\n";
    text += "M30\n";
    const std::filesystem::path file = dir / "long.nc";
    qvtest::WriteFile(file, text);
    // Released while the preview runs; the 40 ms ticks come from its
    // progress window's loop, with the controller's time to report it.
    bool released = false, seenInside = false;
    frame->eachRead = [&] {
        if (!released)
            module->SetInputs(1u << EstopBit);
        released = true;
        frame->CallAfter([&] {
            frame->Timer1Tick();
            seenInside = seenInside || (frame->IsRebuildRunning() && frame->GetStatusLogic().lastEstopState == 0);
        });
        if (!seenInside)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8(file.string())));
    frame->eachRead = nullptr;
    ASSERT_TRUE(seenInside) << "the release was not seen during the preview";
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    EXPECT_EQ(RealState().GetVar(500), 1);
    EXPECT_TRUE(frame->IsStartupMacroDeferred());
    // Then it runs, once; the machine stays where it stood.
    EXPECT_TRUE(RunsCounted(2));
    ASSERT_TRUE(Tick([&] { return !be->IsBusy(); }, 3.0));
    Tick([] { return false; }, 0.3);
    EXPECT_EQ(RealState().GetVar(500), 2);
    EXPECT_NEAR(Physical(0), beforeX, 1e-3);
    EXPECT_NEAR(Physical(1), beforeY, 1e-3);
}
