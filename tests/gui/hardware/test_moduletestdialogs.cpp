// The module test dialogs under the test's X server with a fake link in
// place of the driver: what each poll shows and sends, what is left on the
// module after the test, and the end of a test whose module stops answering.
#include "gui/hardware/testferrixdialog.h"
#include "gui/hardware/testzilmo3dialog.h"
#include "gui/hardware/testzilmo4dialog.h"
#include "gui/widgets/kwxangularmeter.h"
#include "gui/widgets/wxled.h"
#include "gui/settings/testwarning.h"
#include "tests/common/screenshot.h"
#include "tests/gui/machine/guitest.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/checkbox.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using gtest_machine::ModalScript;

namespace {

// The module as the test dialog sees it through its link.
class FakeLink : public ModuleTestLink {
public:
    // Pin 1 is bit 0 of this word; Reported() builds it from pin numbers.
    uint32_t inputs = 0;
    bool inputsOk = true;
    // The first handset's wheel count is read from index 0, the second handset's feed, spindle and
    // jog speed knobs from 3, 4 and 5.
    int32_t values[6] = {};
    bool valuesOk = true;
    // Makes Sync, SetOutputs and UpdateDisplay fail and IsLost answer true. Reads do not depend on
    // it; they follow inputsOk and valuesOk.
    bool lost = false;
    int syncs = 0;
    // Each word is recorded even when the link is lost, so a test can also see an attempt that
    // failed.
    std::vector<uint16_t> outputs;
    std::vector<std::pair<uint16_t, std::string>> displays;

    bool Sync(uint32_t) override { return ++syncs, !lost; }
    // The word is written only when the read succeeds; on failure the caller's variable stays as
    // it was.
    bool GetInputs(uint32_t, uint32_t& word) override { return inputsOk && (word = inputs, true); }
    // The count must not exceed the six entries of values. A failed read leaves the caller's array
    // untouched.
    bool GetValues(uint32_t, int32_t* v, int count) override
    {
        if (!valuesOk)
            return false;
        for (int i = 0; i < count; ++i)
            v[i] = values[i];
        return true;
    }
    bool SetOutputs(uint32_t, uint16_t word) override { return outputs.push_back(word), !lost; }
    bool UpdateDisplay(uint32_t, uint16_t value, const uint8_t* bytes, int length) override
    {
        // The length is passed on because a record may contain zero bytes, as kClear does, and
        // would be cut short as a C string.
        displays.emplace_back(value, std::string(reinterpret_cast<const char*>(bytes), size_t(length)));
        return !lost;
    }
    bool IsLost(uint32_t) override { return lost; }
};

// The reported input word of keys on the program's pins.
uint32_t Reported(std::initializer_list<int> pins)
{
    uint32_t w = 0;
    // Pins below 30 sit at bit pin - 1, those from 30 on at bit pin - 15: pin 9 is bit 8, pin 30
    // is bit 15 and pin 37 is bit 22.
    for (int p : pins)
        w |= p >= 30 ? 1u << (p - 15) : 1u << (p - 1);
    return w;
}

// Runs one poll at once, so a test decides what the link reports before each poll instead of
// waiting for the dialog's timer. The local timer is never started; it only serves as the source
// the event needs.
void Tick(ModuleTestDialog& d)
{
    wxTimer source;
    wxTimerEvent ev(source);
    d.OnTimer(ev);
}

// The length is given because the last byte is zero; without it the string would end after two
// bytes.
const std::string kClear("\xFF\x01\x00", 3);

// Cuts the three leading bytes off the last record and returns its text. A clear record has
// nothing after them and gives an empty string, as does a link without any record.
std::string DisplayText(const FakeLink& link)
{
    return link.displays.empty() ? std::string() : link.displays.back().second.substr(3);
}

TEST(ModuleTestDialogs, FirstHandsetShowsKeysLatchesItsLedAndWritesTheDisplay)
{
    FakeLink link;
    link.inputs = Reported({1}); // start held while the test opens
    TestZilmo3Dialog d(nullptr, -1);
    EXPECT_EQ(d.GetTitle(), wxString("Handwheel test"));
    d.SetLink(link);
    // The script has to exist before RunTest, which returns only once the dialog has been ended
    // from inside the script.
    ModalScript script({[&] {
        Tick(d);
        // The LED follows the key as it is held, while the key state needs a press seen after
        // opening, so the two differ in this first poll.
        EXPECT_TRUE(d.GetLed(zilmo3::kStart)->IsOn());
        EXPECT_EQ(d.GetKeys().keyState, 0) << "a key held at opening is no press";
        EXPECT_EQ(link.outputs.back(), 0);
        EXPECT_EQ(DisplayText(link), "state = 00      pos = 000       ");

        // Park and start pressed in one poll: park comes first in the order.
        link.inputs = 0;
        // A poll without keys releases start, so that its next appearance counts as a new press.
        Tick(d);
        link.inputs = Reported({1, 9});
        link.values[0] = -5;
        Tick(d);
        // Only park is taken although start is down too: the key state becomes 9 and bit 10 is the
        // one LED bit sent.
        EXPECT_EQ(d.GetKeys().keyState, 9);
        EXPECT_EQ(link.outputs.back(), 1u << 10);
        EXPECT_TRUE(d.GetLed(zilmo3::kPark)->IsOn());
        EXPECT_EQ(d.GetWheelGauge()->GetValue(), -5);
        EXPECT_EQ(link.displays.back().first, 0x7FFF);
        // The count is padded to at least three characters including its sign, so -5 becomes -05.
        // 1234 further down needs four and makes the text one character longer.
        EXPECT_EQ(DisplayText(link), "state = 09      pos = -05       ");

        // Enable lights its LED; enable panic greys it whatever enable does.
        link.inputs = Reported({6});
        Tick(d);
        EXPECT_TRUE(d.GetLed(zilmo3::kEnable)->IsOn());
        EXPECT_TRUE(d.GetLed(zilmo3::kEnable)->IsLampEnabled());
        link.inputs = Reported({6, 7});
        Tick(d);
        EXPECT_FALSE(d.GetLed(zilmo3::kEnable)->IsLampEnabled());
        EXPECT_EQ(link.outputs.back(), 1u << 10) << "enable keys take nothing";

        // The wheel gauge takes the count modulo 400; the display the count.
        link.inputs = 0;
        link.values[0] = 1234;
        Tick(d);
        // 1234 - 3 * 400 = 34. The -5 above came through with its sign unchanged.
        EXPECT_EQ(d.GetWheelGauge()->GetValue(), 34);
        EXPECT_EQ(DisplayText(link), "state = 09      pos = 1234       ");
        // No count to read: the display shows 000, the gauge keeps its value.
        link.valuesOk = false;
        Tick(d);
        EXPECT_EQ(d.GetWheelGauge()->GetValue(), 34);
        EXPECT_EQ(DisplayText(link), "state = 09      pos = 000       ");
        // The values still cannot be read here; the keys are handled independently of that.
        link.inputs = Reported({8});
        Tick(d);
        EXPECT_EQ(link.outputs.back(), 0) << "zero switches the handset LEDs off";
        qvtest::SaveScreenshot(&d, "module_test_handwheel");
        d.EndModal(wxID_OK);
    }});
    EXPECT_EQ(d.RunTest(7), wxID_OK);
    EXPECT_FALSE(script.TimedOut());
    EXPECT_EQ(d.GetModuleHandle(), 7u);
    // Two records are needed so that the first and the last are different ones: the clear before
    // the test and the clear after it.
    ASSERT_GE(link.displays.size(), 2u);
    EXPECT_EQ(link.displays.front().second, kClear);
    EXPECT_EQ(link.displays.front().first, 0);
    EXPECT_EQ(link.displays.back().second, kClear) << "the display is cleared after the test";
    EXPECT_EQ(link.outputs.back(), 0);
}

// Once the test has ended (outputs off, display cleared) its poll stops,
// also while the dialog waits for its deletion: no text and no LED word
// come after the clear.
TEST(ModuleTestDialogs, NoPollFollowsTheEndOfTheTest)
{
    FakeLink link;
    link.inputs = Reported({9}); // park held: its LED latched
    TestZilmo3Dialog d(nullptr, -1);
    d.SetLink(link);
    ModalScript script({[&] {
        // A key held at opening latches nothing, so park is released for one poll and pressed
        // again; the third poll is the one that sets bit 10.
        Tick(d);
        link.inputs = 0;
        Tick(d);
        link.inputs = Reported({9});
        Tick(d);
        EXPECT_EQ(link.outputs.back(), 1u << 10);
        d.EndModal(wxID_OK);
    }});
    EXPECT_EQ(d.RunTest(7), wxID_OK);
    // Counted after RunTest has returned, so the final clear and the final zero word are already
    // included.
    const size_t displays = link.displays.size(), outputs = link.outputs.size();
    // The dialog lives on a while (the hardware dialog's Destroy deletes it
    // at the next idle time) with events served meanwhile.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(4 * TestZilmo3Dialog::PollPeriodMs);
    // Four poll periods leave a timer that still runs time to fire more than once. Yield delivers
    // its events, and the short sleep keeps the loop from spinning.
    while (std::chrono::steady_clock::now() < end) {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The counts also catch a late record that happens to equal the last one, which comparing only
    // the last entries would miss.
    EXPECT_EQ(link.displays.size(), displays);
    EXPECT_EQ(link.outputs.size(), outputs);
    EXPECT_EQ(link.displays.back().second, kClear);
    EXPECT_EQ(link.outputs.back(), 0);
}

TEST(ModuleTestDialogs, SecondHandsetLightsLedsWhileKeysAreHeldAndShowsTheKnobs)
{
    FakeLink link;
    TestZilmo4Dialog d(nullptr, -1);
    EXPECT_EQ(d.GetTitle(), wxString("Handset4 test"));
    d.SetLink(link);
    ModalScript script({[&] {
        // Nothing latches on this model: the LED word follows the keys of the current poll and
        // returns to 0 with their release.
        link.inputs = Reported({30});
        Tick(d);
        EXPECT_TRUE(d.GetLed(zilmo4::kXPlus)->IsOn());
        EXPECT_EQ(link.outputs.back(), 0x01);
        link.inputs = 0;
        Tick(d);
        EXPECT_FALSE(d.GetLed(zilmo4::kXPlus)->IsOn());
        EXPECT_EQ(link.outputs.back(), 0);
        link.inputs = Reported({30, 37});
        Tick(d);
        EXPECT_TRUE(d.GetLed(zilmo4::kHome)->IsOn());
        EXPECT_EQ(link.outputs.back(), 0x01) << "X+ and home share the start LED";

        // Each row holds feed, spindle and jog speed. The first two are shown as tenths, rounded
        // (4 gives 0, 5 gives 1, 1000 gives 100), and the jog selector one higher than its value
        // (7 gives 8).
        const int32_t knobs[][3] = {{0, 4, 0}, {5, 1000, 7}};
        const int gauges[][3] = {{0, 0, 1}, {1, 100, 8}};
        for (int i = 0; i < 2; ++i) {
            link.values[3] = knobs[i][0];
            link.values[4] = knobs[i][1];
            link.values[5] = knobs[i][2];
            Tick(d);
            EXPECT_EQ(d.GetFeedGauge()->GetValue(), gauges[i][0]);
            EXPECT_EQ(d.GetSpindleGauge()->GetValue(), gauges[i][1]);
            EXPECT_EQ(d.GetJogSpeedGauge()->GetValue(), gauges[i][2]);
        }
        qvtest::SaveScreenshot(&d, "module_test_handset4");
        // Inputs that cannot be read: the LEDs stay, the handset's go off.
        link.inputsOk = false;
        Tick(d);
        EXPECT_TRUE(d.GetLed(zilmo4::kHome)->IsOn());
        // X+ and home were still held in the last good poll, so the 0 comes from the failed read
        // and not from a release.
        EXPECT_EQ(link.outputs.back(), 0);
        d.EndModal(wxID_CANCEL); // the close box
    }});
    EXPECT_EQ(d.RunTest(3), wxID_CANCEL);
    EXPECT_FALSE(script.TimedOut());
    // Leaving by cancel switches the outputs off just as OK does.
    EXPECT_EQ(link.outputs.back(), 0);
    EXPECT_TRUE(link.displays.empty()) << "the second model has no display";
}

TEST(ModuleTestDialogs, IoExtensionSwitchesOutputsByItsBoxesAndShowsTheReportedBits)
{
    FakeLink link;
    TestFerrixDialog d(nullptr, -1);
    EXPECT_EQ(d.GetTitle(), wxString("IO extension module test"));
    d.SetLink(link);
    // SetValue changes a check box without sending an event, so the event of a click is built by
    // hand. ProcessEvent runs the handler before it returns, which lets the sent word be checked
    // right after.
    auto check = [&](int n, bool on) {
        d.GetOutputBox(n)->SetValue(on);
        wxCommandEvent ev(wxEVT_CHECKBOX, d.GetOutputBox(n)->GetId());
        ev.SetEventObject(d.GetOutputBox(n));
        ev.SetInt(on);
        d.GetOutputBox(n)->GetEventHandler()->ProcessEvent(ev);
    };
    ModalScript script({[&] {
        check(3, true);
        EXPECT_EQ(link.outputs.back(), 0x04) << "sent at once";
        Tick(d);
        EXPECT_FALSE(d.GetOutputLed(3)->IsOn()) << "lit only when the module reports it";
        link.inputs = 0x04;
        Tick(d);
        EXPECT_TRUE(d.GetOutputLed(3)->IsOn());
        check(3, false);
        check(1, true);
        check(8, true);
        // Output n is bit n - 1: with 3 off again, 1 and 8 leave 0x01 + 0x80 = 0x81.
        EXPECT_EQ(link.outputs.back(), 0x81);
        check(1, false);
        EXPECT_EQ(link.outputs.back(), 0x80);
        // The low eight bits report the outputs; the inputs follow from bit 8, so these two are
        // inputs 1 and 2.
        link.inputs = 1u << 8 | 1u << 9;
        Tick(d);
        EXPECT_TRUE(d.GetInputLed(1)->IsOn());
        EXPECT_TRUE(d.GetInputLed(2)->IsOn());
        EXPECT_FALSE(d.GetInputLed(3)->IsOn());
        // A failed read changes nothing.
        link.inputsOk = false;
        // The word is cleared as well, so a dialog that used it in spite of the failed read would
        // switch the LEDs off and be noticed.
        link.inputs = 0;
        Tick(d);
        EXPECT_TRUE(d.GetInputLed(1)->IsOn());
        qvtest::SaveScreenshot(&d, "module_test_io_extension");
        d.EndModal(wxID_OK);
    }});
    // Taken before the script has run, so the later comparison shows that words were sent during
    // the test.
    const size_t before = link.outputs.size();
    EXPECT_EQ(d.RunTest(5), wxID_OK);
    EXPECT_FALSE(script.TimedOut());
    ASSERT_GT(link.outputs.size(), before);
    EXPECT_EQ(link.outputs.back(), 0) << "every output off after the test";
    EXPECT_EQ(d.GetOutputWord(), 0x80) << "the boxes keep their state";
}

TEST(ModuleTestDialogs, AModuleThatStopsAnsweringEndsTheTestWithAMessage)
{
    FakeLink link;
    TestFerrixDialog d(nullptr, -1);
    d.SetLink(link);
    std::vector<wxString> told;
    // Collects the message as "caption: text" so that the wording and the number of messages can
    // be checked after the run.
    d.SetTell([&](const wxString& m, const wxString& c) { told.push_back(c + ": " + m); });
    ModalScript script({[&] {
        d.GetOutputBox(2)->SetValue(true);
        wxCommandEvent ev(wxEVT_CHECKBOX, d.GetOutputBox(2)->GetId());
        ev.SetEventObject(d.GetOutputBox(2));
        d.GetOutputBox(2)->GetEventHandler()->ProcessEvent(ev);
        // The script does not call EndModal: the poll that finds the module lost has to end the
        // dialog by itself, with wxID_CANCEL as the result.
        link.lost = true;
        Tick(d);
    }});
    EXPECT_EQ(d.RunTest(9), wxID_CANCEL);
    EXPECT_FALSE(script.TimedOut());
    EXPECT_TRUE(d.EndedByLostModule());
    EXPECT_FALSE(d.IsPolling());
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "IO extension module test: The module does not answer any more. The test ends.");
    // FakeLink records the word before it reports failure, which is why the attempt on a lost
    // module shows here.
    EXPECT_EQ(link.outputs.back(), 0) << "the outputs are switched off (tried) on this way out too";

    // A module that was not connected when the test began is polled on
    // without a word, as before.
    FakeLink gone;
    gone.lost = true;
    TestZilmo4Dialog quiet(nullptr, -1);
    quiet.SetLink(gone);
    ModalScript second({[&] {
        Tick(quiet);
        EXPECT_TRUE(quiet.IsPolling());
        quiet.EndModal(wxID_OK);
    }});
    EXPECT_EQ(quiet.RunTest(0), wxID_OK);
    EXPECT_FALSE(quiet.EndedByLostModule());
}

TEST(ModuleTestDialogs, UntestedVersionWarningAcceptsOrDeclines)
{
    TestWarning w(nullptr);
    EXPECT_EQ(w.GetTitle(), wxString("Warning"));
    EXPECT_TRUE(w.HasFlag(wxSTAY_ON_TOP));
    EXPECT_FALSE(w.HasFlag(wxRESIZE_BORDER));
    // One dialog object is shown twice, which also covers its reuse after an answer. Each round
    // needs its own script, set up before ShowModal blocks.
    for (int answer : {wxID_OK, wxID_CANCEL}) {
        ModalScript script({[&] {
            qvtest::SaveScreenshot(&w, "untested_version_warning");
            wxCommandEvent ev(wxEVT_BUTTON, answer);
            ev.SetEventObject(w.FindWindow(answer));
            // The click is processed at the button, found by its id, and ShowModal then has to
            // return that same id.
            w.FindWindow(answer)->GetEventHandler()->ProcessEvent(ev);
        }});
        EXPECT_EQ(w.ShowModal(), answer);
        EXPECT_FALSE(script.TimedOut());
    }
}

} // namespace
