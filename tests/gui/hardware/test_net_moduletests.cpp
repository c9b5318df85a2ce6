// The module tests opened by the hardware dialog's "Test" button against the
// module emulator on a veth pair in network namespaces of their own: keys,
// wheel, knobs and inputs set on the emulated handsets and I/O extension
// module show on the dialogs, the LED and output words and display records
// arrive at the module, the outputs are off after the test, and a module the
// launcher opened is closed again.  A module that stops answering ends the
// test.
#include "gui/hardware/hardwaredialog.h"
#include "gui/hardware/testferrixdialog.h"
#include "gui/hardware/testzilmo3dialog.h"
#include "gui/hardware/testzilmo4dialog.h"

#include "driver/src/quorvdriver.h"
#include "gui/widgets/kwxangularmeter.h"
#include "gui/widgets/wxled.h"
#include "io/iomapping.h"
#include "machine/generalparams.h"
#include "tests/common/screenshot.h"
#include "tests/gui/machine/guitest.h"
#include "tests/net/nethelper.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

using gtest_machine::ModalScript;

namespace {

// Runs the event loop until `done` holds or `ms` passed; whether it held.
bool WaitFor(const std::function<bool()>& done, int ms = 5000)
{
    // The steady clock keeps the deadline unaffected by changes of the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // The condition is tested before the deadline, so one that already holds returns true at once,
    // and one that came true during the last round still counts even if the time is up by then.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Passing true makes a nested Yield return quietly instead of asserting, which matters
        // because the tests also wait from inside a dialog's modal loop. Without the yield, the
        // timers and paints the conditions depend on would not run.
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A hardware dialog that can be driven without a user. Messages are collected in `told` instead of
// being shown, and PrepareModuleTest plants a script that runs `during` on the test dialog and
// then closes it. Set `during` before ClickTest, and read `told` and `testsRun` afterwards.
class TestingHardwareDialog : public HardwareDialog {
public:
    TestingHardwareDialog() : HardwareDialog(nullptr) {}
    std::vector<wxString> told;
    // Runs inside the module test's modal loop, the test dialog given.
    std::function<void(ModuleTestDialog&)> during;
    int testsRun = 0;

    // Selects the first detected module with this product name. A name that is not in the list
    // fails the test but does not stop it, so the caller goes on with the old selection.
    void SelectProduct(const std::string& product)
    {
        for (size_t i = 0; i < Lists().detected.size(); ++i)
            if (Lists().detected[i].record.product == product) {
                GetDetectedList()->SetSelection(int(i));
                // SetSelection sends no event of its own, so the one a user's click would cause is
                // built and processed by hand. Without it the dialog would not learn of the new
                // selection.
                wxCommandEvent ev(wxEVT_LISTBOX, GetDetectedList()->GetId());
                ev.SetInt(int(i));
                ev.SetEventObject(GetDetectedList());
                GetDetectedList()->GetEventHandler()->ProcessEvent(ev);
                return;
            }
        ADD_FAILURE() << "not detected: " << product;
    }
    // Takes the list row as the index into the detected modules, as SelectProduct does, so both
    // need the same order. Returns 0 when nothing is selected.
    uint32_t SelectedHandle() const
    {
        const int sel = GetDetectedList()->GetSelection();
        return sel < 0 ? 0 : Lists().detected[size_t(sel)].record.handle;
    }
    // Calls the handler directly, past the button itself. Tests for which the button's enabled
    // state matters therefore assert it before they click.
    void ClickTest()
    {
        wxCommandEvent ev(wxEVT_BUTTON);
        OnTest(ev);
    }

protected:
    void Tell(const wxString& message, const wxString& caption) override { told.push_back(caption + ": " + message); }
    // Counts the test and sets up the one script step that acts as its user. The step captures
    // `dialog` by reference, so the dialog has to be alive when the step runs.
    void PrepareModuleTest(ModuleTestDialog& dialog) override
    {
        ++testsRun;
        m_script = std::make_unique<ModalScript>(std::vector<std::function<void()>>{[this, &dialog] {
            if (during)
                during(dialog);
            // A test that ended by itself, as after a lost module, is no longer modal, and
            // EndModal is meant for a dialog that still is.
            if (dialog.IsModal())
                dialog.EndModal(wxID_OK);
        }});
    }

private:
    // A member rather than a local, because the script has to outlive PrepareModuleTest to run in
    // the modal loop.
    std::unique_ptr<ModalScript> m_script;
};

class ModuleTestNetTest : public ::testing::Test {
protected:
    // Prepares driver, configuration and emulator in that order. FAIL, GTEST_SKIP and a failed
    // ASSERT_TRUE return early and the test body is then left out, but TearDown still runs.
    void SetUp() override
    {
        std::string skip, failure;
        // A false return has two meanings: with a text in `failure` the test fails, otherwise it
        // is skipped with the reason in `skip`.
        if (!nettest::PrepareGlobalDriver(env, skip, failure)) {
            if (!failure.empty())
                FAIL() << failure;
            GTEST_SKIP() << skip;
        }
        gtest_machine::OpenConfiguration();
        GetIoMapping().ClearModules();
        GetGeneralParams().DemoMode = 1;
        emu::ModuleEmulator::Options o;
        o.interface = env.moduleIf;
        o.netns = env.moduleNs;
        emulator = std::make_unique<emu::ModuleEmulator>(o);
        // The order here fixes the indices behind Zilmo3(), Zilmo4() and Ferrix(): 0, 1 and 2.
        // Change both together.
        emu::ModuleConfig modules[] = {emu::HandsetModule(3), emu::HandsetModule(4), emu::IoExtensionModule()};
        for (int i = 0; i < 3; ++i) {
            // Each module gets a MAC of its own, numbered from 1 while the index counts from 0.
            modules[i].mac = nettest::ModuleMac(i + 1);
            emulator->AddModule(modules[i]);
        }
        std::string error;
        ASSERT_TRUE(emulator->Start(&error)) << error;
        // The I/O extension module reports its in/out pins as it drives them.
        for (int bit = 0; bit < 8; ++bit)
            Ferrix().Machine().AddFollower(bit, bit, 0);
    }
    void TearDown() override
    {
        // The emulator is null when SetUp left before creating it, which is why it is checked here
        // and again before Stop.
        if (emulator) { // every record said to be sent went out
            EXPECT_EQ(GetQuorvDriver().LostSendBuffers(), 0);
        }
        GetIoMapping().ClearModules();
        gtest_machine::CloseConfiguration();
        if (emulator)
            emulator->Stop();
    }
    emu::EmulatedModule& Zilmo3() { return emulator->Module(0); }
    emu::EmulatedModule& Zilmo4() { return emulator->Module(1); }
    emu::EmulatedModule& Ferrix() { return emulator->Module(2); }

    // Text of the newest display record without its first three bytes. Empty when there is no
    // record or it is shorter than that, and also for the three-byte clear record FF 01 00.
    static std::string LastText(emu::EmulatedModule& m)
    {
        const auto records = m.DisplayRecords();
        if (records.empty() || records.back().bytes.size() < 3)
            return {};
        return std::string(records.back().bytes.begin() + 3, records.back().bytes.end());
    }

    // Members are destroyed in reverse order, so the emulator goes before `env`, whose interface
    // and namespace it was set up with.
    qvtest::TempDir dir;
    nettest::NetEnv env;
    std::unique_ptr<emu::ModuleEmulator> emulator;
};

TEST_F(ModuleTestNetTest, HandwheelTestOnTheEmulatedHandset)
{
    TestingHardwareDialog d;
    d.SelectProduct(emu::HandsetModule(3).product);
    ASSERT_TRUE(d.GetButton("Test")->IsEnabled());
    const uint32_t handle = d.SelectedHandle();
    // State 0 before the test is the reference for the check at the end: the launcher has to bring
    // the module back to it.
    ASSERT_EQ(GetQuorvDriver().GetModuleState(handle), 0);
    d.during = [&](ModuleTestDialog& dialog) {
        // A cast to a reference throws if the launcher opened another kind of dialog, so the right
        // type is checked along the way.
        auto& test = dynamic_cast<TestZilmo3Dialog&>(dialog);
        EXPECT_EQ(test.GetTitle(), wxString("Handwheel test"));
        // Nothing held at opening, then park pressed with the wheel turned.
        EXPECT_TRUE(WaitFor([&] { return LastText(Zilmo3()).rfind("state = 00", 0) == 0; }));
        Zilmo3().SetCount(0, 1234);
        Zilmo3().SetInputs(emu::HandsetKeys({9}));
        // Held key 9 shows up as bit 10 of the output word, that is 1024.
        EXPECT_TRUE(WaitFor([&] { return Zilmo3().OutputWord() == 1u << 10; })) << Zilmo3().OutputWord();
        EXPECT_TRUE(WaitFor([&] { return LastText(Zilmo3()) == "state = 09      pos = 1234       "; }))
            << LastText(Zilmo3());
        EXPECT_TRUE(WaitFor([&] { return test.GetLed(zilmo3::kPark)->IsOn(); }));
        // The gauge shows the last two digits of the position: 1234 gives 34.
        EXPECT_EQ(test.GetWheelGauge()->GetValue(), 34);
        EXPECT_EQ(Zilmo3().DisplayRecords().back().value, 0x7FFF);
        qvtest::SaveScreenshot(&test, "module_test_handwheel_emulated");
    };
    d.ClickTest();
    EXPECT_EQ(d.testsRun, 1);
    // After "Done": the handset's LEDs off, its display cleared, the module
    // closed again as it was before the test.  The clear may come a frame
    // after the outputs.
    EXPECT_TRUE(WaitFor([&] { return Zilmo3().OutputWord() == 0; }));
    // Just the three leading bytes with no text after them.
    const std::vector<uint8_t> clear{0xFF, 0x01, 0x00};
    EXPECT_TRUE(WaitFor([&] {
        const auto r = Zilmo3().DisplayRecords();
        return !r.empty() && r.back().bytes == clear;
    }));
    // Looked at again once the clear has arrived: a poll that came after the outputs went off
    // would have lit the LED for key 9 again, as its input is still set.
    EXPECT_EQ(Zilmo3().OutputWord(), 0u) << "no poll after the test";
    const auto records = Zilmo3().DisplayRecords();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().value, 0);
    EXPECT_EQ(records.back().bytes, (std::vector<uint8_t>{0xFF, 0x01, 0x00}));
    EXPECT_EQ(GetQuorvDriver().GetModuleState(handle), 0);
    EXPECT_TRUE(d.told.empty());
}

TEST_F(ModuleTestNetTest, Handset4TestShowsKeysKnobsAndSelector)
{
    // No `IsEnabled` check here; the test goes straight to keys, knobs and the return to state 0.
    TestingHardwareDialog d;
    d.SelectProduct(emu::HandsetModule(4).product);
    const uint32_t handle = d.SelectedHandle();
    d.during = [&](ModuleTestDialog& dialog) {
        auto& test = dynamic_cast<TestZilmo4Dialog&>(dialog);
        Zilmo4().SetCount(3, 1000);
        Zilmo4().SetCount(4, 5);
        Zilmo4().SetCount(5, 7);
        Zilmo4().SetInputs(emu::HandsetKeys({30}));
        EXPECT_TRUE(WaitFor([&] { return test.GetLed(zilmo4::kXPlus)->IsOn(); }));
        EXPECT_TRUE(WaitFor([&] { return Zilmo4().OutputWord() == 0x01; })) << Zilmo4().OutputWord();
        // The jog gauge is the one waited for. Feed and spindle are read straight after it, so
        // they must be up to date by the time it shows 8.
        EXPECT_TRUE(WaitFor([&] { return test.GetJogSpeedGauge()->GetValue() == 8; }));
        EXPECT_EQ(test.GetFeedGauge()->GetValue(), 100);
        EXPECT_EQ(test.GetSpindleGauge()->GetValue(), 1);
        qvtest::SaveScreenshot(&test, "module_test_handset4_emulated");
        // Releasing the key must clear both the LED on the dialog and the output word. This also
        // gives key 10 a clean start, so that 0x02 cannot be mixed with the 0x01 of key 30.
        Zilmo4().SetInputs(0);
        EXPECT_TRUE(WaitFor([&] { return !test.GetLed(zilmo4::kXPlus)->IsOn() && Zilmo4().OutputWord() == 0; }));
        Zilmo4().SetInputs(emu::HandsetKeys({10}));
        EXPECT_TRUE(WaitFor([&] { return Zilmo4().OutputWord() == 0x02; }));
    };
    d.ClickTest();
    EXPECT_EQ(d.testsRun, 1);
    EXPECT_TRUE(WaitFor([&] { return Zilmo4().OutputWord() == 0; }));
    EXPECT_EQ(GetQuorvDriver().GetModuleState(handle), 0);
}

TEST_F(ModuleTestNetTest, IoExtensionTestSwitchesTheModulesOutputsAndShowsItsInputs)
{
    TestingHardwareDialog d;
    d.SelectProduct(emu::IoExtensionModule().product);
    ASSERT_TRUE(d.GetButton("Test")->IsEnabled());
    const uint32_t handle = d.SelectedHandle();
    d.during = [&](ModuleTestDialog& dialog) {
        auto& test = dynamic_cast<TestFerrixDialog&>(dialog);
        for (int n : {3, 8}) {
            test.GetOutputBox(n)->SetValue(true);
            // SetValue changes the box without sending an event, so the checkbox event is
            // processed by hand to make the dialog act on it.
            wxCommandEvent ev(wxEVT_CHECKBOX, test.GetOutputBox(n)->GetId());
            ev.SetEventObject(test.GetOutputBox(n));
            test.GetOutputBox(n)->GetEventHandler()->ProcessEvent(ev);
        }
        // Boxes count from 1 and bits from 0: box 3 is bit 2 (0x04) and box 8 is bit 7 (0x80),
        // together 0x84.
        EXPECT_TRUE(WaitFor([&] { return Ferrix().OutputWord() == 0x84; })) << Ferrix().OutputWord();
        // The LEDs under the boxes show what the module reports back.
        EXPECT_TRUE(WaitFor([&] { return test.GetOutputLed(3)->IsOn() && test.GetOutputLed(8)->IsOn(); }));
        EXPECT_FALSE(test.GetOutputLed(1)->IsOn());
        // Inputs 1 to 8 sit above the eight in/out pins, so input n is bit n + 7: bit 8 lights LED
        // 1 and bit 15 lights LED 8.
        Ferrix().SetInputs(1u << 8 | 1u << 15);
        EXPECT_TRUE(WaitFor([&] { return test.GetInputLed(1)->IsOn() && test.GetInputLed(8)->IsOn(); }));
        EXPECT_FALSE(test.GetInputLed(2)->IsOn());
        qvtest::SaveScreenshot(&test, "module_test_io_extension_emulated");
    };
    d.ClickTest();
    EXPECT_EQ(d.testsRun, 1);
    EXPECT_TRUE(WaitFor([&] { return Ferrix().OutputWord() == 0; })) << "every output off after the test";
    EXPECT_EQ(GetQuorvDriver().GetModuleState(handle), 0);
}

TEST_F(ModuleTestNetTest, AModuleThatStopsAnsweringEndsTheTest)
{
    TestingHardwareDialog d;
    d.SelectProduct(emu::IoExtensionModule().product);
    // Stays at -1 if `during` is not run, which the check for a value above 0 then catches.
    double lostAfterMs = -1;
    d.during = [&](ModuleTestDialog& dialog) {
        auto& test = dynamic_cast<TestFerrixDialog&>(dialog);
        test.GetOutputBox(2)->SetValue(true);
        wxCommandEvent ev(wxEVT_CHECKBOX, test.GetOutputBox(2)->GetId());
        ev.SetEventObject(test.GetOutputBox(2));
        test.GetOutputBox(2)->GetEventHandler()->ProcessEvent(ev);
        // Waiting for the output proves that the module was being polled before it goes quiet, so
        // the end of the test comes from the loss and not from a failed start.
        EXPECT_TRUE(WaitFor([&] { return Ferrix().OutputWord() == 0x02; }));
        const auto muted = std::chrono::steady_clock::now();
        Ferrix().SetMute(true);
        // The GUI thread waits in each poll at most until the driver gives
        // the link up; then the test ends by itself.
        EXPECT_TRUE(WaitFor([&] { return !test.IsModal(); }, 20000));
        lostAfterMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - muted).count();
        EXPECT_TRUE(test.EndedByLostModule());
    };
    d.ClickTest();
    // An assertion that stops the test, because the next line reads the first message.
    ASSERT_EQ(d.told.size(), 1u);
    EXPECT_EQ(d.told[0], "IO extension module test: The module does not answer any more. The test ends.");
    EXPECT_GT(lostAfterMs, 0);
    // The time is reported, not judged; the limit is the 20 seconds of the wait above.
    RecordProperty("lost_after_ms", std::to_string(static_cast<int>(lostAfterMs)));
    std::printf("module test ended %.0f ms after the module went quiet\n", lostAfterMs);
}

TEST_F(ModuleTestNetTest, AModuleThatCannotBeOpenedSaysSoAndStartsNoTest)
{
    TestingHardwareDialog d;
    d.SelectProduct(emu::IoExtensionModule().product);
    ASSERT_TRUE(d.GetButton("Test")->IsEnabled());
    // Muted after detection but before the click, so the module is listed and its button enabled,
    // yet opening it gets no answer.
    Ferrix().SetMute(true);
    d.ClickTest();
    // PrepareModuleTest was not reached, so no test dialog was run. The message carries the
    // caption "Test" rather than that of a running module test.
    EXPECT_EQ(d.testsRun, 0);
    ASSERT_EQ(d.told.size(), 1u);
    EXPECT_EQ(d.told[0], "Test: The module does not answer. The test cannot start.");
}

} // namespace
