// What the message list says on a connection to a controller (the module
// emulator on a veth pair): a first start in demo mode, then "Hardware..."
// connects the module; the start-up macro's notice comes once, not once for
// the hardware menu and again for the e-stop's release after it.
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/paths.h"
#include "gui/panels/messagelist.h"
#include "io/iomapping.h"
#include "machine/generalparams.h"
#include "motion/backend.h"
#include "realmachine/realmachine.h"
#include "tests/common/netframe.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/realmachine/netsetup.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr int kEstopBit = 1; // Lpt1 pin11 closed: the e-stop released

class ConnectionTexts : public qvtest::NetFrameTest<> {
protected:
    void SetUp() override
    {
        NetFrameTest::SetUp();
        if (!Ready())
            return;
        StartMainController("CncVantu Morlane", kEstopBit);
        if (!Ready())
            return;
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
        prompts = std::make_shared<qvtest::ConnectingOperator>(*module, kEstopBit);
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
    std::shared_ptr<qvtest::ConnectingOperator> prompts;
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
