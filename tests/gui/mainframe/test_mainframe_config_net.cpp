// "Machine..." on the real machine against the module emulator: after Save
// the modules are opened again with the written mapping, every axis must be
// homed again, and a program still runs on the emulated axes.
#include "gui/config/configdialog.h"
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/paths.h"
#include "gui/operation/prgexecstate.h"
#include "machine/generalparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "realmachine/realmachine.h"
#include "tests/common/netframe.h"
#include "tests/common/testutil.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <filesystem>

namespace {

// The frame with the homing question of an unhomed start answered.
class NoHomingFrame : public Quorvane2Frame {
public:
    int homingAsked = 0;
    HomingAnswer AskHomingQuestion() override
    {
        ++homingAsked;
        return HomingAnswer::NoHoming;
    }
};

class ConfigNetFrame : public qvtest::NetFrameTest<NoHomingFrame> {
protected:
    void SetUp() override
    {
        NetFrameTest::SetUp();
        if (!Ready())
            return;
        OpenFrame();
    }
};

} // namespace

TEST_F(ConfigNetFrame, SaveReopensTheModulesAndRequiresHomingAgain)
{
    ASSERT_TRUE(frame);
    RealMachine* machine = frame->GetRealMachine();
    ASSERT_NE(machine, nullptr);
    ASSERT_FALSE(frame->IsDemoMode());
    const SafetyPlc& plc = machine->GetSafety();
    Tick([&] { return plc.GetCircuitState() == 6 || plc.GetCircuitState() == 8; }, 3.0);
    machine->SetHomedAxes(7);
    RealState().SetModalFlag(9, true);
    const std::filesystem::path mapping =
        std::filesystem::path(Paths::GetParameterDir().utf8_string()) / "MappingTable.txt";
    std::filesystem::remove(mapping);

    int shown = 0;
    frame->runConfigDialog = [&](ConfigDialog& d) {
        ++shown;
        d.SetMessageFn([](const wxString&, const wxString&, long, int) { return int(wxYES); });
        auto* rpm = d.Control<wxTextCtrl>("Default Spindle Speed");
        rpm->SetValue("9000");
        rpm->MarkDirty();
        return int(wxID_OK);
    };
    wxCommandEvent e(wxEVT_MENU, Quorvane2Frame::ID_MENU_CONFIG_MACHINE);
    e.SetEventObject(frame);
    frame->ProcessWindowEvent(e);
    frame->runConfigDialog = nullptr;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    EXPECT_DOUBLE_EQ(GetGeneralParams().DefaultRPM, 9000);
    EXPECT_TRUE(std::filesystem::exists(mapping));
    EXPECT_EQ(machine->GetHomedAxes(), 0);
    EXPECT_FALSE(RealState().TestModeBit(9));
    EXPECT_EQ(frame->GetBackEnd(), static_cast<BackEnd*>(machine));

    // The modules opened again drive the emulated axes.
    Tick([&] { return plc.GetCircuitState() == 6 || plc.GetCircuitState() == 8; }, 3.0);
    Tick([&] { return !frame->GetBackEnd()->IsBusy(); }, 5.0);
    qvtest::WriteFile(dir / "after.nc", "%\nG1 X5 F1200\nM30\n");
    ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8((dir / "after.nc").string())));
    wxCommandEvent start(wxEVT_TOGGLEBUTTON, Quorvane2Frame::ID_START);
    frame->ProcessWindowEvent(start);
    EXPECT_TRUE(Tick([&] { return !frame->GetRunState().IsRunning(); }, 30));
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    // The start asked for the homing that the new configuration requires.
    EXPECT_EQ(frame->homingAsked, 1);
}
