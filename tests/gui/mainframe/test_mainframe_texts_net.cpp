// What the message list says on a connection to a controller (the module
// emulator on a veth pair): a first start in demo mode, then "Hardware..."
// connects the module; the start-up macro's notice comes once, not once for
// the hardware menu and again for the e-stop's release after it.
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/paths.h"
#include "gui/hardware/estoptestdialog.h"
#include "gui/hardware/hardwaredialog.h"
#include "gui/mainframe/startupprompts.h"
#include "gui/panels/messagelist.h"
#include "io/iomapping.h"
#include "machine/generalparams.h"
#include "moduleemulator.h"
#include "motion/backend.h"
#include "realmachine/realmachine.h"
#include "tests/common/netframe.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/gui/machine/guitest.h"
#include "tests/realmachine/netsetup.h"

#include <gtest/gtest.h>
#include <wx/listbox.h>
#include <wx/timer.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kReleased = 1u << 1; // Lpt1 pin11 closed: the e-stop released

// The operator at the hardware selection: the first module found is
// connected; the Safety Test is passed at the emulated e-stop button.
class ConnectingOperator : public StartupPrompts {
public:
    explicit ConnectingOperator(emu::EmulatedModule& module) : m_module(module) {}

    void RunHardwareDialog(wxWindow* parent) override
    {
        struct Dialog : public HardwareDialog {
            using HardwareDialog::HardwareDialog;
            void PauseBetweenSteps() override {}
        } dialog(parent);
        wxListBox* found = dialog.GetDetectedList();
        if (found->GetCount() == 0 || !dialog.Lists().detected[0].hasRecord) {
            ADD_FAILURE() << "no module found";
            return;
        }
        found->SetSelection(0);
        wxCommandEvent select(wxEVT_LISTBOX, found->GetId());
        select.SetInt(0);
        dialog.OnDetectedSelected(select);
        wxCommandEvent click(wxEVT_BUTTON);
        dialog.OnConnect(click);
        wxTimer hand;
        hand.Bind(wxEVT_TIMER, [&](wxTimerEvent&) { Operate(dialog); });
        hand.Start(20);
        gtest_machine::ModalScript watchdog({});
        dialog.ShowAndApply();
        hand.Stop();
        EXPECT_FALSE(watchdog.TimedOut());
    }

private:
    void Operate(HardwareDialog& dialog)
    {
        if (dialog.IsModal()) {
            dialog.EndModal(wxID_OK);
            return;
        }
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* test = dynamic_cast<EstopTestDialog*>(w); test && test->IsModal())
                m_module.SetInputs(test->IsExpectingPress() ? 0 : kReleased);
    }
    emu::EmulatedModule& m_module;
};

class ConnectionTexts : public qvtest::NetFrameTest<> {
protected:
    void SetUp() override
    {
        NetFrameTest::SetUp();
        if (!Ready())
            return;
        emu::ModuleConfig main;
        main.mac = rmnet::ModuleMac(1);
        main.product = "CncVantu Morlane";
        main.software = "Sw V1.42";
        main.consumeRate = 1000;
        main.record = false;
        std::string error;
        emulator = rmnet::StartEmulator(main, error);
        ASSERT_NE(emulator, nullptr) << error;
        module = &emulator->Module(0);
        module->SetInputs(kReleased);
        module->Machine().SetEstopInput(1, true);
        // A first start: no controller configured, an empty mapping, the
        // shipped start-up macro's notice.
        GeneralParams& gp = GetGeneralParams();
        gp.DemoMode = 1;
        gp.ControllerAdr.clear();
        gp.StartupOnEsRel = false;
        CloseParameterFiles();
        qvtest::WriteFile(fs::path(Paths::GetParameterDir().utf8_string()) / "MappingTable.txt",
                          "NumInputs=0\r\nNumOutputs=0\r\n");
        OpenParameterFiles();
        qvtest::WriteFile(fs::path(Paths::GetMacroDir().utf8_string()) / "Startup.txt",
                          "#LABEL Machine/Software startup\n%\nPRINT \"Info! Startup Macro\"\nM99\n");
        GetIoMapping().ClearModules();
        defaultUsers.emplace();
        prompts = std::make_shared<ConnectingOperator>(*module);
        frame = new Quorvane2Frame;
        frame->SetStartupPrompts(prompts);
        frame->Show();
        frame->ShowStartupInfo();
    }
    int Count(const wxString& part)
    {
        int n = 0;
        for (const wxString& l : frame->GetMessageList()->GetLines())
            n += l.Contains(part) ? 1 : 0;
        return n;
    }
    std::shared_ptr<ConnectingOperator> prompts;
};

} // namespace

TEST_F(ConnectionTexts, TheStartupMacrosNoticeComesOnceOnAConnection)
{
    ASSERT_TRUE(frame->IsDemoMode());
    // The demo session's start-up.
    Tick([] { return false; }, 1.0);
    const int atStart = Count("Info! Startup Macro");
    EXPECT_LE(atStart, 1);
    frame->GetMessageList()->Clear();

    wxCommandEvent e(wxEVT_MENU, Quorvane2Frame::ID_MENU_HARDWARE);
    e.SetEventObject(frame);
    frame->ProcessWindowEvent(e);
    ASSERT_FALSE(frame->IsDemoMode());
    ASSERT_TRUE(Tick([&] { return frame->GetBackEnd()->GetEstopState() == BackEnd::estopReady; }, 5.0))
        << frame->GetEstopText();
    // The macro's run and the e-stop's release after the connection.
    Tick([] { return false; }, 2.0);
    EXPECT_EQ(Count("Info! Startup Macro"), 1) << "the start-up macro ran more than once for one connection";
    qvtest::SaveScreenshot(frame, "connection_texts_messages");
}
