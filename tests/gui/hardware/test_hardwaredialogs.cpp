// The small dialogs of the hardware set-up under the test's X server,
// without network: the text input, the connection notice with its owner's
// timer logic, and the emergency-stop test's counting and override.
#include "gui/widgets/mytextctrl.h"
#include "config/configfiles.h"
#include "gui/hardware/estopoverride.h"
#include "gui/hardware/estoptestdialog.h"
#include "gui/hardware/informedialog.h"
#include "gui/widgets/singleline.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "machine/generalparams.h"
#include "tests/common/screenshot.h"
#include "tests/gui/machine/guitest.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

using gtest_machine::ModalScript;

namespace {

TEST(SingleLineTest, EnterAndCancel)
{
    SingleLine d(nullptr);
    EXPECT_EQ(d.GetTitle(), wxString("Text input"));
    EXPECT_EQ(d.ID_STATICTEXT1->GetLabel(), wxString("Label"));
    EXPECT_TRUE(d.ID_TEXTCTRL1->GetValue().empty());
    d.ID_STATICTEXT1->SetLabel("Enter name for module");
    {
        // Enter with an empty field confirms the empty text.
        ModalScript script({[&] {
            wxCommandEvent ev(wxEVT_TEXT_ENTER, d.ID_TEXTCTRL1->GetId());
            ev.SetEventObject(d.ID_TEXTCTRL1);
            d.ID_TEXTCTRL1->GetEventHandler()->ProcessEvent(ev);
        }});
        EXPECT_EQ(d.ShowModal(), wxID_OK);
        EXPECT_TRUE(d.ID_TEXTCTRL1->GetValue().empty());
    }
    d.ID_TEXTCTRL1->SetValue("Router");
    qvtest::SaveScreenshot(&d, "single_line");
    ModalScript script({[&] { d.EndModal(wxID_CANCEL); }});
    EXPECT_EQ(d.ShowModal(), wxID_CANCEL);
}

TEST(ConnectionNoticeTest, OneNoticePerBadLinkAndGivingUp)
{
    bool bad = false;
    int closes = 0;
    ConnectionNotice notice(nullptr, [&] { return bad; }, [&] { ++closes; bad = false; });
    notice.Tick();
    EXPECT_EQ(notice.GetNotice(), nullptr);
    bad = true;
    notice.Tick();
    InformeDialog* shown = notice.GetNotice();
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->IsShown());
    EXPECT_EQ(shown->GetTitle(), wxString("Connection Problem"));
    EXPECT_FALSE(shown->HasFlag(wxCLOSE_BOX));
    EXPECT_NE(shown->GetCancelButton()->GetId(), wxID_CANCEL);
    qvtest::SaveScreenshot(shown, "connection_notice");
    for (int i = 0; i < 5; ++i)
        notice.Tick();
    EXPECT_EQ(notice.GetNotice(), shown);

    // Cancel twice, then the link recovers before the tick: no giving up.
    wxCommandEvent ev(wxEVT_BUTTON);
    shown->OnCancel(ev);
    shown->OnCancel(ev);
    EXPECT_TRUE(shown->IsShown());
    bad = false;
    notice.Tick();
    EXPECT_EQ(notice.GetNotice(), nullptr);
    EXPECT_EQ(closes, 0);

    // A new bad link brings a fresh notice; cancelled and still bad, the
    // connection is given up at the next tick.
    bad = true;
    notice.Tick();
    ASSERT_NE(notice.GetNotice(), nullptr);
    EXPECT_FALSE(notice.GetNotice()->IsCancelled());
    notice.GetNotice()->OnCancel(ev);
    notice.Tick();
    EXPECT_EQ(notice.GetNotice(), nullptr);
    EXPECT_EQ(closes, 1);
    notice.Tick();
    EXPECT_EQ(notice.GetNotice(), nullptr);
}

TEST(EstopTestTest, CountingRule)
{
    struct Step {
        int bit, expected;
    };
    // Pressing: the contact opens (0); a bounce starts the count again.
    const Step press[] = {{0, 1}, {0, 2}, {1, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}};
    int count = 0;
    for (const Step& s : press) {
        count = EstopTestDialog::CountPoll(true, s.bit, count);
        EXPECT_EQ(count, s.expected);
    }
    // The count carries over: a button already released during the pause
    // completes the release step at its first poll.
    EXPECT_GT(EstopTestDialog::CountPoll(false, 1, count), 3);
    EXPECT_EQ(EstopTestDialog::CountPoll(false, 0, count), 0);
    EXPECT_EQ(EstopTestDialog::EstopPin(PRODUCT_NETKARVO2), 20);
    for (int code : {2, 3, 8, 0})
        EXPECT_EQ(EstopTestDialog::EstopPin(code), 11);
    // Both pins give bit 1 of the input word.
    EXPECT_EQ(CncVantuModule().InputBit(11), 1);
    EXPECT_EQ(NetKarvo2Module().InputBit(20), 1);
}

// Each step's request is shown whole: the dialog is laid out again for it.
TEST(EstopTestTest, TheRequestOfEachStepIsShownWhole)
{
    GetIoMapping().ClearModules();
    // An e-stop with its pin: without one the dialog shows why no step passes.
    ASSERT_TRUE(GetIoMapping().AssignInput(1, IoPin(IoPin::KindNet, 11, 0, 0, 0), true, wxString()));
    EstopTestDialog d(nullptr, wxID_ANY);
    for (bool press : {true, false}) {
        SCOPED_TRACE(press);
        ModalScript script({[&] {
            // On a loaded machine the window may not have its size yet.
            for (int i = 0; i < 400 && d.GetClientSize().x == 0; ++i) {
                wxTheApp->Yield(true);
                wxMilliSleep(5);
            }
            wxStaticText* line = d.GetRequestLine();
            EXPECT_EQ(line->GetLabel(), wxString::Format("Please %s the emergency stop button at the machine",
                                                         press ? "PRESS" : "RELEASE"));
            const wxSize wanted = line->GetBestSize();
            EXPECT_GE(line->GetSize().x, wanted.x);
            EXPECT_GE(line->GetSize().y, wanted.y);
            EXPECT_LE(line->GetPosition().x + wanted.x, d.GetClientSize().x);
            qvtest::SaveScreenshot(&d, press ? "estop_test_press_whole" : "estop_test_release_whole");
            d.EndModal(wxID_CANCEL);
        }});
        EXPECT_FALSE(d.RunTest(press));
    }
    GetIoMapping().ReleaseInput(1);
}

class RefusalCounter : public EstopTestDialog {
public:
    RefusalCounter() : EstopTestDialog(nullptr, wxID_ANY) {}
    int refusals = 0;

protected:
    void TellRefused() override { ++refusals; }
};

void Enter(EstopTestDialog& d, const wxString& code)
{
    d.GetPasswordField()->SetValue(code);
    wxCommandEvent ev(wxEVT_TEXT_ENTER);
    d.OnPasswordEnter(ev);
}

TEST(EstopTestTest, OverrideNeedsTheRedundantCircuitTheBoxAndTheCode)
{
    GetIoMapping().ClearModules(); // no module: the polls read nothing
    // The e-stop with its pin, whatever the test program's configuration
    // left: without one the dialog asks for no press at all.
    ASSERT_TRUE(GetIoMapping().AssignInput(1, IoPin(IoPin::KindNet, 11, 0, 0, 0), true, wxString()));
    GetGeneralParams().RedundantCircuit = 0;
    {
        RefusalCounter d;
        d.SetOverrideCheck([](const wxString& c) { return c == "SAFETY"; });
        ModalScript script({[&] {
            EXPECT_FALSE(d.GetRedundantBox()->IsEnabled());
            EXPECT_FALSE(d.GetPasswordField()->IsEnabled());
            EXPECT_EQ(d.GetRequestLine()->GetLabel(),
                      wxString("Please PRESS the emergency stop button at the machine"));
            qvtest::SaveScreenshot(&d, "estop_test");
            d.EndModal(wxID_CANCEL);
        }});
        EXPECT_FALSE(d.RunTest(true));
    }
    GetGeneralParams().RedundantCircuit = 1;
    {
        // Without a configured code there is no override at all.
        RefusalCounter d;
        ModalScript script({[&] {
            EXPECT_FALSE(d.GetRedundantBox()->IsEnabled());
            d.EndModal(wxID_CANCEL);
        }});
        EXPECT_FALSE(d.RunTest(false));
    }
    RefusalCounter d;
    std::vector<wxString> checked;
    d.SetOverrideCheck([&](const wxString& c) {
        checked.push_back(c);
        return c == "SAFETY";
    });
    ModalScript script({[&] {
        EXPECT_TRUE(d.GetRedundantBox()->IsEnabled());
        EXPECT_EQ(d.GetRequestLine()->GetLabel(),
                  wxString("Please RELEASE the emergency stop button at the machine"));
        // Ticking and unticking the box enables the field.
        wxCommandEvent click(wxEVT_CHECKBOX);
        d.GetRedundantBox()->SetValue(true);
        d.OnRedundantClick(click);
        d.GetRedundantBox()->SetValue(false);
        d.OnRedundantClick(click);
        EXPECT_TRUE(d.GetPasswordField()->IsEnabled());
        Enter(d, "SAFETY"); // right code, box clear
        EXPECT_TRUE(d.IsModal());
        d.GetRedundantBox()->SetValue(true);
        Enter(d, "safety"); // case matters
        EXPECT_TRUE(d.IsModal());
        EXPECT_EQ(d.refusals, 2);
        EXPECT_EQ(d.GetPasswordField()->GetValue(), wxString("safety"));
        Enter(d, "SAFETY");
    }});
    EXPECT_TRUE(d.RunTest(false));
    EXPECT_EQ(checked.size(), 3u);
    GetGeneralParams().RedundantCircuit = 0;
    GetIoMapping().ReleaseInput(1);
}

} // namespace

namespace {

TEST(EstopOverrideTest, StoredAsAHashCheckedWithAGrowingDelay)
{
    qvtest::TempDir home;
    gtest_machine::OpenConfiguration();
    EXPECT_TRUE(EstopOverride::ReadStoredHash(ParameterTableFile).empty());
    EXPECT_FALSE(EstopOverride("").IsConfigured());
    EXPECT_FALSE(EstopOverride("SAFETY").IsConfigured()); // a plain text is no code
    ASSERT_TRUE(EstopOverride::StoreCode(ParameterTableFile, "SAFETY"));
    const std::string hash = EstopOverride::ReadStoredHash(ParameterTableFile);
    EXPECT_TRUE(IsPasswordHash(hash));
    EXPECT_EQ(hash.find("SAFETY"), std::string::npos);

    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    EstopOverride code(hash, [&] { return now; });
    EXPECT_FALSE(code.Check("safety"));
    // During the delay even the right code is refused unchecked.
    EXPECT_FALSE(code.Check("SAFETY"));
    now += code.Delay().CurrentDelay();
    EXPECT_FALSE(code.Check("wrong"));
    EXPECT_EQ(code.Delay().CurrentDelay(), 2 * FailedAttemptDelay::kFirstDelay);
    now += code.Delay().CurrentDelay();
    EXPECT_TRUE(code.Check("SAFETY"));
    EXPECT_EQ(code.Delay().FailureCount(), 0);

    // Without a logged-in user holding the hardware right nothing is offered.
    EXPECT_FALSE(CurrentEstopOverride());
    ASSERT_TRUE(EstopOverride::StoreCode(ParameterTableFile, ""));
    EXPECT_TRUE(EstopOverride::ReadStoredHash(ParameterTableFile).empty());
    gtest_machine::CloseConfiguration();
}

} // namespace
