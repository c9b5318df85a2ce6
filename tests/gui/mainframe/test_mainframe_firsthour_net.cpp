// A new user's first start on the controller (the module emulator on a
// veth pair): each predefined set with the macro set of its type, the
// start-up macro at the controller's first released e-stop and the
// shutdown macro at the close, both without a warning.
#include "config/configfiles.h"
#include "config/language.h"
#include "config/messages.h"
#include "config/paths.h"
#include "gui/mainframe/quorvane2frame.h"
#include "gui/panels/messagelist.h"
#include "machine/generalparams.h"
#include "tests/common/netframe.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/gui/mainframe/firststartchoices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Shared with the test body as a global because the handler is passed as a plain function pointer,
// which cannot capture.
std::vector<wxString> g_netBoxes;

int RecordNetBox(const wxString& message, const wxString&, long)
{
    g_netBoxes.push_back(message);
    return wxOK;
}

class FirstHourNet : public qvtest::NetFrameTest<>, public ::testing::WithParamInterface<const char*> {
protected:
    void TearDown() override
    {
        qvtest::NetFrameTest<>::TearDown();
        LoadLanguage("");
    }
    // Counts lines, not occurrences: a line holding the part twice adds one. The match is
    // case-sensitive.
    int Count(const wxString& part)
    {
        int n = 0;
        for (const wxString& l : frame->GetMessageList()->GetLines())
            n += l.Contains(part) ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_P(FirstHourNet, TheStartupAndShutdownMacrosRunWithoutAWarning)
{
    if (!Ready())
        GTEST_SKIP() << "no network namespace";
    std::error_code ec;
    // Emptying the folder first lets the check for Startup.txt below prove that the first start
    // wrote it. With the error code, a failed removal does not throw.
    fs::remove_all(fs::path(Paths::GetMacroDir().utf8_string()), ec);
    GetGeneralParams().Language.clear();
    GetGeneralParams().MacroDir.clear();
    qvtest::FixedChoices choices(fs::path(QV_SOURCE_DIR) / "resources" / "defaults" / GetParam());
    ASSERT_FALSE(RunLanguageAndFirstStart(false, choices, {}).empty()) << GetParam();
    ASSERT_TRUE(fs::exists(fs::path(Paths::GetMacroDir().utf8_string()) / "Startup.txt"));
    OpenFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(frame->GetRealMachine(), nullptr);
    // Only boxes raised from here on count; the handler goes in after the window has opened.
    g_netBoxes.clear();
    SetMessageBoxHandler(&RecordNetBox);
    ASSERT_TRUE(Tick([&] { return Count("Startup Macro") > 0; }, 5.0)) << GetParam();
    ASSERT_TRUE(Tick([&] { return !frame->GetBackEnd()->IsBusy(); }, 5.0));
    // The condition is never true, so this ticks for the full 0.3 and gives a second start-up run
    // time to show before the count must be exactly 1.
    Tick([] { return false; }, 0.3);
    EXPECT_EQ(Count("Startup Macro"), 1);
    qvtest::SaveScreenshot(frame, "firsthour_net_startup_" + qvtest::SetTestName(GetParam()));
    // Zero here ties the single line counted after the close to the close itself.
    EXPECT_EQ(Count("Shutdown Macro"), 0);
    ASSERT_TRUE(frame->CloseFrame(true));
    EXPECT_EQ(Count("Shutdown Macro"), 1) << GetParam();
    // The list is still readable because CloseFrame does not delete the window. Lower-casing
    // catches "Warning" as well as "warning", and ADD_FAILURE carries on, so one run reports all
    // offending lines.
    for (const wxString& l : frame->GetMessageList()->GetLines()) {
        const wxString lower = l.Lower();
        if (lower.Contains("warning") || lower.Contains("undefined") || lower.Contains("error"))
            ADD_FAILURE() << GetParam() << ": " << l;
    }
    for (const wxString& b : g_netBoxes)
        ADD_FAILURE() << GetParam() << ": box " << b;
}

INSTANTIATE_TEST_SUITE_P(Sets, FirstHourNet, ::testing::ValuesIn(qvtest::PredefinedSetFiles));
