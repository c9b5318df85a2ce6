// The pendant drivers fed with synthesised reports: events, jogs, wheel
// counts to the back end and display bytes of each.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "QuorvRC/usb_analoge_rc.h"
#include "QuorvRC/usb_remotecontrol.h"
#include "QuorvRC/usb_xhc.h"
#include "QuorvRC/usb_xhc_whb04b_6.h"
#include "QuorvRC/winpc_nc_fb.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/machinestate.h"
#include "tests/QuorvRC/fakehid.h"
#include "tests/QuorvRC/rcsink.h"
#include "tests/common/machineenv.h"
#include "tests/input/inputfakes.h"

using namespace qvtest;

namespace {

const auto* const g_env = AddMachineEnvironment([] { SetNineAxes(); });

using Report = std::vector<unsigned char>;

template <class D>
class DriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        (void)g_env;
        SetNineAxes();
        GetGeneralParams().DisplayInch = false;
        GetMachineParams().JogRapid = false;
        SetCurrentState(&RealState());
        driver = std::make_unique<D>(&sink);
        // The test calls the callbacks itself: the reader (which reports
        // "not connected" once at its start) is ended first.
        driver->GetReader()->Stop();
        driver->EnableTarget(true, &sink);
    }
    void TearDown() override
    {
        driver.reset();
        SetCurrentState(nullptr);
    }
    std::vector<RCEvent> Events() { return sink.Take(); }

    FakeHidScope hidScope; // no device: the readers only list
    FakeBackEnd be;
    CurrentBackEndScope scope{&be};
    RCSink sink;
    std::unique_ptr<D> driver;
};

TEST(RCEventTest, DefaultsAndClone)
{
    RCEvent e(EVT_RC_EVENT, RC_DATA_EVENT);
    EXPECT_EQ(e.GetWheelDelta(), 0);
    EXPECT_EQ(e.GetAxis(), -1);
    EXPECT_EQ(e.GetJogMode(), 0);
    EXPECT_EQ(e.GetChangeMask(), 0);
    EXPECT_FALSE(e.IsKeyDown());
    EXPECT_EQ(e.GetFeedValue(), 100.0);
    EXPECT_EQ(e.GetSpindleValue(), 100.0);
    EXPECT_EQ(e.GetConnectionState(), 0);
    e.SetWheelDelta(-3).SetAxis(2).SetJogMode(-1).SetChangeMask(0xFF).SetKey(7).SetKeyDown(true);
    e.SetFeedValue(80).SetSpindleValue(90).SetJogSpeed(12.5).SetStep(0.1).SetConnectionState(1);
    std::unique_ptr<wxEvent> c(e.Clone());
    auto& r = static_cast<RCEvent&>(*c);
    EXPECT_EQ(r.GetEventType(), EVT_RC_EVENT);
    EXPECT_EQ(r.GetId(), RC_DATA_EVENT);
    EXPECT_EQ(r.GetWheelDelta(), -3);
    EXPECT_EQ(r.GetAxis(), 2);
    EXPECT_EQ(r.GetJogMode(), -1);
    EXPECT_EQ(r.GetChangeMask(), 0xFF);
    EXPECT_EQ(r.GetKey(), 7);
    EXPECT_TRUE(r.IsKeyDown());
    EXPECT_EQ(r.GetFeedValue(), 80);
    EXPECT_EQ(r.GetSpindleValue(), 90);
    EXPECT_EQ(r.GetJogSpeed(), 12.5);
    EXPECT_EQ(r.GetStep(), 0.1);
    EXPECT_EQ(r.GetConnectionState(), 1);
}

TEST(ReceiverListTest, PositionsAndFirstEntries)
{
    RCReceiverList list;
    RCSink owner, dialog;
    list.Reset(&owner);
    EXPECT_EQ(list.Add(&dialog), 2);
    EXPECT_TRUE(list.RemoveAt(2));
    EXPECT_FALSE(list.RemoveAt(2));
    EXPECT_FALSE(list.RemoveAt(0));
    list.Add(&dialog);
    list.Add(&dialog);
    list.Enable(true, &dialog);
    list.Post(RCEvent());
    EXPECT_EQ(dialog.Take().size(), 1u); // only the first entry is enabled
    EXPECT_TRUE(owner.Take().empty());    // the owner starts disabled
    EXPECT_TRUE(list.Remove(&dialog));
    list.Post(RCEvent());
    EXPECT_TRUE(dialog.Take().empty());
    EXPECT_FALSE(list.Remove(nullptr));
}

// --- USB remote control ---------------------------------------------------------

using RemoteControlTest = DriverTest<USB_RemoteControl>;

Report RC(int p1, int p2, int p3, int sel, uint32_t keys)
{
    return {0, uint8_t(p1), uint8_t(p2), uint8_t(p3), uint8_t(sel), uint8_t(keys), uint8_t(keys >> 8),
            uint8_t(keys >> 16)};
}

void FeedRC(const Report& r) { USB_RemoteControl::OnData(r.data(), int(r.size()), 0); }

TEST_F(RemoteControlTest, FirstReportCarriesEveryValueThenOnlyChanges)
{
    FeedRC(RC(128, 255, 0, 1, 0));
    auto ev = Events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].GetChangeMask(), 0x1E);
    EXPECT_EQ(ev[0].GetFeedValue(), 100);
    EXPECT_EQ(ev[0].GetSpindleValue(), 150);
    EXPECT_EQ(ev[0].GetStep(), 0.01);
    FeedRC(RC(128, 255, 0, 1, 0x000001));
    ev = Events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].GetChangeMask(), 0);
    EXPECT_EQ(RCSink::Keys(ev), std::vector<int>{5});
    FeedRC(RC(64, 255, 0, 1, 0x000001)); // the key stays held: no second press
    FeedRC(RC(64, 255, 0, 7, 0));
    ev = Events();
    EXPECT_EQ(RCSink::Keys(ev), std::vector<int>{-5});
    EXPECT_EQ(ev[0].GetFeedValue(), 50);
    EXPECT_EQ(ev[1].GetChangeMask(), RC_JOGSTEP);
    EXPECT_EQ(ev[1].GetStep(), 0.0);
}

TEST_F(RemoteControlTest, JogCurveEnds)
{
    const double top = GetMachineParams().MaxFeed * 2 / 3;
    EXPECT_EQ(USB_RemoteControl::JogCurve(0), 0);
    EXPECT_DOUBLE_EQ(USB_RemoteControl::JogCurve(255), top);
    EXPECT_LT(USB_RemoteControl::JogCurve(100), top);
    GetMachineParams().JogRapid = true;
    EXPECT_EQ(USB_RemoteControl::JogCurve(255), 0);
}

// A driver made after another one left its page elsewhere starts on page
// 0 throughout: a key held across the page key is released under the
// number its press had, so the key's function does not stay on.
TEST_F(RemoteControlTest, ANewDriverReleasesAHeldKeyUnderThePressedNumber)
{
    const uint32_t page = 0x20, key9 = 0x40;
    FeedRC(RC(0, 0, 0, 0, page)); // this driver ends on page 1
    FeedRC(RC(0, 0, 0, 0, 0));
    driver = std::make_unique<USB_RemoteControl>(&sink);
    driver->GetReader()->Stop();
    driver->EnableTarget(true, &sink);
    Events();
    FeedRC(RC(0, 0, 0, 0, key9));
    FeedRC(RC(0, 0, 0, 0, key9 | page));
    EXPECT_EQ(RCSink::Keys(Events()), (std::vector<int>{9, -9, 19}));
}

TEST_F(RemoteControlTest, PageKeyRenumbersHeldKeysAndDirections)
{
    const uint32_t page = 0x20, key9 = 0x40, dir0 = 0x0C;
    FeedRC(RC(0, 0, 0, 0, key9));
    FeedRC(RC(0, 0, 0, 0, key9 | page));
    FeedRC(RC(0, 0, 0, 0, 0));
    EXPECT_EQ(RCSink::Keys(Events()), (std::vector<int>{9, -9, 19, -19}));
    FeedRC(RC(0, 0, 0, 0, page));
    FeedRC(RC(0, 0, 0, 0, 0));
    FeedRC(RC(0, 0, 0, 0, key9));
    FeedRC(RC(0, 0, 0, 0, page));
    FeedRC(RC(0, 0, 0, 0, 0));
    EXPECT_EQ(RCSink::Keys(Events()), (std::vector<int>{29, -29}));
    // Page 0 again: a direction held across the page change.
    FeedRC(RC(0, 0, 0, 0, dir0));
    // Released under its old number; the pattern is gone as well, so the
    // pad's own release follows under the new page's number.
    FeedRC(RC(0, 0, 0, 0, dir0 | page));
    EXPECT_EQ(RCSink::Keys(Events()), (std::vector<int>{100, -100, -200}));
    FeedRC(RC(0, 0, 0, 0, 0x04)); // one bit of the pair: nothing
    EXPECT_TRUE(RCSink::Keys(Events()).empty());
}

TEST_F(RemoteControlTest, UnplugReleasesWhatIsHeld)
{
    FeedRC(RC(0, 0, 0, 0, 0x400000));
    FeedRC(RC(0, 0, 0, 0, 0x400000));
    Events();
    USB_RemoteControl::OnStatus(0);
    auto ev = Events();
    EXPECT_EQ(RCSink::Keys(ev), std::vector<int>{-1});
    EXPECT_EQ(ev.back().GetId(), RC_STATUS_EVENT);
    EXPECT_EQ(ev.back().GetConnectionState(), 0);
    FeedRC(RC(0, 0, 0, 0, 0x00000C));
    USB_RemoteControl::OnStatus(0);
    EXPECT_EQ(RCSink::Keys(Events()), (std::vector<int>{100, -100}));
}

TEST_F(RemoteControlTest, DisplayLines)
{
    be.position = Vec(1.5, -2.25, 3);
    RealState().SetCurrTransNum(0);
    char lines[3][16];
    driver->FormatLines(lines);
    EXPECT_EQ(std::string(lines[0], 16).substr(0, 10), "X:   1.500");
    EXPECT_EQ(std::string(lines[1], 16).substr(0, 10), "Y:  -2.250");
    EXPECT_EQ(std::string(lines[2], 16).substr(13), "G53");
}

// --- analogue remote control -------------------------------------------------------

using AnalogueTest = DriverTest<USB_Analoge_RC>;

Report AR(int p1, int p2, int j1, int j2, int sel, uint32_t keys)
{
    return {0, uint8_t(p1), uint8_t(p2), uint8_t(j1), uint8_t(j2), uint8_t(sel), uint8_t(keys), uint8_t(keys >> 8),
            uint8_t(keys >> 16)};
}
void FeedAR(const Report& r) { USB_Analoge_RC::OnData(r.data(), int(r.size()), 0); }

TEST_F(AnalogueTest, PotentiometersAndKeys)
{
    FeedAR(AR(170, 255, 0, 0, 0, 0));
    auto ev = Events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].GetChangeMask(), RC_SPINDLE); // 170 equals the start value
    EXPECT_EQ(ev[0].GetSpindleValue(), 150);
    FeedAR(AR(170, 255, 0, 0, 0, 0x0800 | 0x0200)); // key 3 with shift
    FeedAR(AR(170, 255, 0, 0, 0, 0));
    EXPECT_EQ(RCSink::Keys(Events()), (std::vector<int>{103, -103}));
    FeedAR(AR(170, 255, 0, 0, 0, 0x0400 | 0x0200)); // key 1 is never shifted
    EXPECT_EQ(RCSink::Keys(Events()), std::vector<int>{1});
}

TEST_F(AnalogueTest, JoystickDirectionsAndModeChange)
{
    FeedAR(AR(0, 0, 110, 0, 1, 0)); // mode 1: nothing
    EXPECT_TRUE(RCSink::Keys(Events()).empty());
    FeedAR(AR(0, 0, 0, 0, 1, 0x0002)); // mode key
    FeedAR(AR(0, 0, 0, 0, 1, 0));
    EXPECT_EQ(USB_Analoge_RC::JoystickMode(), 0);
    Events();
    FeedAR(AR(0, 0, 110, 0, 1, 0));
    auto ev = Events();
    EXPECT_EQ(RCSink::Keys(ev), std::vector<int>{102});
    EXPECT_EQ(ev.back().GetChangeMask(), RC_DIRKEY | RC_JOGSPEED | RC_JOGSTEP);
    EXPECT_DOUBLE_EQ(ev.back().GetJogSpeed(), GetMachineParams().Axis[0].MaxVelocity * 0.05);
    EXPECT_EQ(ev.back().GetStep(), 0.01);
    FeedAR(AR(0, 0, 0, 0, 1, 0));
    FeedAR(AR(0, 0, 0, 240, 1, 0));
    EXPECT_EQ(RCSink::Keys(Events()), (std::vector<int>{-102, 103}));
    // Held across a switch to mode 1: released at the change.
    FeedAR(AR(0, 0, 0, 240, 1, 0x0002));
    EXPECT_EQ(RCSink::Keys(Events()), std::vector<int>{-103});
}

// --- WHB04B-6 ------------------------------------------------------------------------

using Whb04bTest = DriverTest<USB_XHC04B>;

Report WB(int k1, int k2, int step, int axis, int wheel)
{
    return {4, 0, uint8_t(k1), uint8_t(k2), uint8_t(step), uint8_t(axis), uint8_t(int8_t(wheel)), 0};
}
void FeedWB(const Report& r) { USB_XHC04B::OnInputReport(r.data(), int(r.size()), 77); }

TEST_F(Whb04bTest, WheelJogsTheSelectedAxis)
{
    EXPECT_TRUE(driver->IsSwitchedOn()); // no report yet: not known to be OFF
    FeedWB(WB(0, 0, 13, 17, 5)); // first report: a selector change, its wheel not counted
    auto ev = Events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].GetAxis(), -1);
    EXPECT_EQ(be.wheelCalls, 0);
    EXPECT_TRUE(driver->IsSwitchedOn());
    FeedWB(WB(0, 0, 13, 17, 3));
    FeedWB(WB(0, 0, 13, 17, -1));
    EXPECT_EQ(be.wheelCount, 2);
    ev = Events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].GetChangeMask(), RC_JOGAXIS);
    EXPECT_EQ(ev[0].GetAxis(), 0);
    EXPECT_EQ(ev[0].GetJogMode(), -1);
    const double base = GetMachineParams().Axis[0].MaxVelocity * 2 / 3;
    EXPECT_DOUBLE_EQ(ev[0].GetJogSpeed(), base * 0.02);
    EXPECT_DOUBLE_EQ(ev[0].GetStep(), std::max(base * 0.02 * 0.05, 0.01));
    FeedWB(WB(0, 0, 13, 6, 2)); // OFF
    ev = Events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].GetAxis(), -1);
    FeedWB(WB(0, 0, 13, 6, 4));
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(be.wheelCalls, 2);
    EXPECT_FALSE(driver->IsSwitchedOn());
}

TEST_F(Whb04bTest, KeysPressOnceAndFunctionCombinations)
{
    FeedWB(WB(0, 0, 13, 6, 0));
    Events();
    FeedWB(WB(3, 0, 13, 6, 0));
    FeedWB(WB(3, 0, 13, 6, 0));
    FeedWB(WB(0, 0, 13, 6, 0));
    EXPECT_EQ(RCSink::Keys(Events()), (std::vector<int>{3, -3}));
    for (int i = 0; i < 20; ++i) {
        FeedWB(WB(12, 4, 13, 6, 0));
        FeedWB(WB(0, 0, 13, 6, 0));
    }
    EXPECT_EQ(USB_XHC04B::FeedOverride(), 150);
    Events();
    FeedWB(WB(12, 3, 13, 6, 0)); // outside 4..13: nothing
    EXPECT_TRUE(RCSink::Keys(Events()).empty());
    FeedWB(WB(12, 8, 13, 6, 0));
    FeedWB(WB(2, 0, 13, 6, 0)); // the combination is released first
    FeedWB(WB(2, 0, 13, 6, 0));
    EXPECT_EQ(RCSink::Keys(Events()), (std::vector<int>{108, -108, 2}));
}

TEST_F(Whb04bTest, KeyChangeReleasesTheHeldKeyFirst)
{
    FeedWB(WB(0, 0, 13, 6, 0));
    Events();
    FeedWB(WB(3, 0, 13, 6, 0));
    FeedWB(WB(5, 0, 13, 6, 0)); // straight from 3 to 5
    FeedWB(WB(0, 0, 13, 6, 0));
    EXPECT_EQ(RCSink::Keys(Events()), (std::vector<int>{3, -3, 5, -5}));
    FeedWB(WB(12, 8, 13, 6, 0)); // a combination, then another one
    FeedWB(WB(12, 9, 13, 6, 0));
    FeedWB(WB(0, 0, 13, 6, 0));
    EXPECT_EQ(RCSink::Keys(Events()), (std::vector<int>{108, -108, 109, -109}));
}

// Key 1 goes out as 200 + the selected axis: a function bound to that
// number (a jog while the key is held) gets its release under the same
// number, also when the selector moved meanwhile or the pendant went away.
TEST_F(Whb04bTest, AxisKeyIsReleasedUnderTheNumberOfItsPress)
{
    FeedWB(WB(0, 0, 13, 18, 0)); // axis Y
    Events();
    FeedWB(WB(1, 0, 13, 18, 0));
    FeedWB(WB(0, 0, 13, 18, 0));
    EXPECT_EQ(RCSink::Keys(Events()), (std::vector<int>{201, -201}));
    FeedWB(WB(1, 0, 13, 18, 0));
    FeedWB(WB(1, 0, 13, 19, 0)); // selector to Z with the key held
    FeedWB(WB(3, 0, 13, 19, 0)); // straight to another key
    EXPECT_EQ(RCSink::Keys(Events()), (std::vector<int>{201, -201, 3}));
    FeedWB(WB(1, 0, 13, 19, 0));
    USB_XHC04B::OnConnectionChange(0);
    EXPECT_EQ(RCSink::Keys(Events()), (std::vector<int>{-3, 202, -202}));
}

// The step selector turned right after the wheel announced a jog, before
// the back end took it up: the announced jog ends, and the next wheel
// movement announces the new step.
TEST_F(Whb04bTest, StepChangeEndsAJogNotYetRunning)
{
    FeedWB(WB(0, 0, 16, 17, 0));
    FeedWB(WB(15, 0, 16, 17, 0)); // step mode
    FeedWB(WB(0, 0, 16, 17, 0));
    Events();
    FeedWB(WB(0, 0, 16, 17, 1)); // announced with step 1
    auto ev = Events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].GetStep(), 1);
    FeedWB(WB(0, 0, 13, 17, 0)); // to step 0.001, the back end not jogging yet
    ev = Events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].GetAxis(), -1);
    FeedWB(WB(0, 0, 13, 17, 1));
    ev = Events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].GetAxis(), 0);
    EXPECT_EQ(ev[0].GetStep(), 0.001);
    // Back to continuous jogging while the back end jogs: the step jog ends,
    // the next movement announces the continuous one.
    be.SetHandwheelJog(true, 0, 0.001, 1, true);
    FeedWB(WB(14, 0, 13, 17, 0));
    FeedWB(WB(0, 0, 13, 17, 0));
    ev = Events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].GetAxis(), -1);
    FeedWB(WB(0, 0, 13, 17, 1));
    ev = Events();
    ASSERT_EQ(ev.size(), 1u);
    const double base = GetMachineParams().Axis[0].MaxVelocity * 2 / 3;
    EXPECT_DOUBLE_EQ(ev[0].GetStep(), std::max(base * 0.02 * 0.05, 0.01));
}

TEST_F(Whb04bTest, UnplugReleasesKeyAndJog)
{
    FeedWB(WB(0, 0, 13, 17, 0));
    FeedWB(WB(0, 0, 13, 17, 1));
    FeedWB(WB(5, 0, 13, 17, 0));
    Events();
    USB_XHC04B::OnConnectionChange(0);
    auto ev = Events();
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(RCSink::Keys(ev), std::vector<int>{-5});
    EXPECT_EQ(ev[1].GetAxis(), -1);
    EXPECT_EQ(ev[2].GetId(), RC_STATUS_EVENT);
}

TEST_F(Whb04bTest, WaitForTheJogEndHoldsNoLock)
{
    FeedWB(WB(0, 0, 13, 17, 0));
    Events();
    be.SetHandwheelJog(true, 0, 0, 0, true); // the back end jogs by the wheel
    const int64_t start = hidScope.clock.NowMs();
    std::thread reader([] { FeedWB(WB(0, 0, 13, 18, 0)); }); // selector moved: the jog ends
    // The GUI thread is free meanwhile: it refreshes the display and sees
    // the jog-off event, and ends the jog.
    bool off = false;
    for (int i = 0; i < 5000 && !off; ++i) {
        unsigned char d[21];
        USB_XHC04B::BuildDisplay(d);
        EXPECT_TRUE(driver->IsSwitchedOn());
        sink.Deliver();
        for (const RCEvent& e : sink.events)
            off = off || ((e.GetChangeMask() & RC_JOGAXIS) && e.GetAxis() == -1);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_TRUE(off);
    be.EndJogFromOutside();
    reader.join();
    EXPECT_LT(hidScope.clock.NowMs() - start, USB_HandWheel::kJogEndTimeoutMs);
}

TEST_F(Whb04bTest, CoordinatesAndInches)
{
    uint16_t i = 0, f = 0;
    USB_XHC04B::EncodeCoordinate(-0.0004, i, f);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(f, 0x8000);
    USB_XHC04B::EncodeCoordinate(1.2346, i, f);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(f, 2350);
    GetGeneralParams().DisplayInch = true;
    be.position = Vec(0, 0, 0, 25.4, 0, 0);
    be.position[0] = 25.4;
    FeedWB(WB(0, 0, 13, 20, 0)); // jog axis A: rows A, B, C
    unsigned char d[21];
    USB_XHC04B::BuildDisplay(d);
    EXPECT_EQ(d[3] & 0x80, 0x80); // G53: machine coordinates
    EXPECT_EQ(d[4], 25);          // A is not converted
    USB_XHC04B::OnInputReport(WB(0, 0, 13, 17, 0).data(), 8, 0);
    USB_XHC04B::BuildDisplay(d);
    EXPECT_EQ(d[4], 1);
    EXPECT_EQ(d[6] | (d[7] << 8), 0);
    EXPECT_EQ(d[16], 100);
}

// --- HB04 ----------------------------------------------------------------------------

using Hb04Test = DriverTest<USB_XHC>;

Report HB(int key, int sel, int wheel) { return {4, uint8_t(key), 0, uint8_t(sel), uint8_t(int8_t(wheel)), 0}; }
void FeedHB(const Report& r) { USB_XHC::OnInputReport(r.data(), int(r.size()), 5); }

TEST_F(Hb04Test, WheelSetsTheOverrides)
{
    FeedHB(HB(0, 21, 3));
    EXPECT_EQ(USB_XHC::FeedOverride(), 101.5);
    for (int i = 0; i < 5; ++i)
        FeedHB(HB(0, 21, -50));
    EXPECT_EQ(USB_XHC::FeedOverride(), 0);
    for (int i = 0; i < 4; ++i)
        FeedHB(HB(0, 21, 50));
    EXPECT_EQ(USB_XHC::FeedOverride(), 100);
    FeedHB(HB(0, 21, 100));
    FeedHB(HB(0, 21, 100));
    EXPECT_EQ(USB_XHC::FeedOverride(), 150);
    Events();
    FeedHB(HB(0, 0, 4)); // OFF: a wheel event, no back-end call
    auto ev = Events();
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev.back().GetChangeMask(), RC_WHEEL);
    EXPECT_EQ(be.wheelCalls, 0);
}

TEST_F(Hb04Test, SelectorChangeWithWheelEndsTheOldJogFirst)
{
    FeedHB(HB(0, 17, 1));
    auto ev = Events();
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev.back().GetAxis(), 0);
    EXPECT_EQ(ev.back().GetJogMode(), 0);
    FeedHB(HB(0, 24, 1));
    ev = Events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].GetAxis(), -1);
    EXPECT_EQ(ev[1].GetAxis(), 3);
    EXPECT_EQ(be.wheelCount, 2);
}

TEST_F(Hb04Test, StepCodesAndHalving)
{
    EXPECT_EQ(USB_XHC::StepCode(0.01), 3);
    EXPECT_EQ(USB_XHC::StepCode(0.1), 8);
    EXPECT_EQ(USB_XHC::StepCode(1), 10);
    EXPECT_EQ(USB_XHC::StepCode(0.001), 0);
    EXPECT_EQ(USB_XHC::StepCode(0.004), 1);
    RecordingTarget frame;
    USB_XHC hb(&frame, &frame);
    hb.EnableTarget(true, &frame);
    be.position = Vec(10, 4, 0);
    RealState().SetCurrTransNum(0);
    FeedHB(HB(0, 17, 0));
    FeedHB(HB(0x06, 17, 0));
    frame.Deliver();
    // Only X changes: the offset that makes X read half of 10.
    EXPECT_TRUE(frame.Has("ChangeOffsetTo(5.000000,0.000000)"));
    FeedHB(HB(0x0D, 17, 0)); // toggles the range and asks for the step
    EXPECT_TRUE(frame.Has("GetJogParameters(0,1)"));
}

// --- WinPC-NC ---------------------------------------------------------------------------

using WinPcTest = DriverTest<WINPCNCFB>;

Report WP(int b5, int b6, int b7) { return {0, 0, 0, 0, 0, uint8_t(b5), uint8_t(b6), uint8_t(b7), 0}; }
Report WW(int wheel, int feed, int spindle)
{
    return {0, uint8_t(int8_t(wheel)), uint8_t(int8_t(feed)), uint8_t(int8_t(spindle)), 0, 0, 0, 0, 0};
}
void FeedWP(const Report& r) { WINPCNCFB::OnInputReport(r.data(), 9, 0); }
void FeedWW(const Report& r) { WINPCNCFB::OnWheelReport(r.data(), 9, 0); }

TEST_F(WinPcTest, EveryChangedButtonGetsItsEvent)
{
    FeedWP(WP(0x20 | 0x02, 0, 0x10));
    EXPECT_EQ(RCSink::Keys(Events()), (std::vector<int>{104, 105}));
    FeedWP(WP(0, 0, 0x10 | 0x08)); // two axis bits: axis 0
    EXPECT_EQ(RCSink::Keys(Events()), (std::vector<int>{-104, -105}));
    FeedWP(WP(0x04, 0, 0x10));
    EXPECT_EQ(RCSink::Keys(Events()), std::vector<int>{120});
}

// The axis selector turned right after the wheel announced a jog, before
// the back end took it up: that jog ends, and the next wheel movement jogs
// the axis now selected, not the old one.
TEST_F(WinPcTest, AxisChangeEndsAJogNotYetRunning)
{
    FeedWP(WP(0, 0, 0x10)); // axis X
    Events();
    FeedWW(WW(1, 0, 0));
    auto ev = Events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].GetAxis(), 0);
    FeedWP(WP(0, 0, 0x08)); // to Y
    be.SetHandwheelJog(true, 0, 0.01, 1, true); // the X jog taken up only now
    ev = Events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].GetAxis(), -1); // and ended after it
    be.EndJogFromOutside();
    FeedWW(WW(1, 0, 0));
    ev = Events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].GetAxis(), 1);
}

TEST_F(WinPcTest, KnobsAndWheel)
{
    FeedWP(WP(0, 0, 0x10));
    Events();
    FeedWW(WW(0, 20, 0));
    EXPECT_EQ(WINPCNCFB::FeedOverride(), 150);
    FeedWW(WW(0, -40, 0));
    FeedWW(WW(0, -40, 0));
    EXPECT_EQ(WINPCNCFB::FeedOverride(), 0);
    Events();
    FeedWW(WW(2, 0, 0));
    auto ev = Events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].GetAxis(), 0);
    EXPECT_EQ(ev[0].GetStep(), 0.01); // no speed switch yet
    EXPECT_EQ(be.wheelCount, 2);
    EXPECT_TRUE(driver->IsSwitchedOn());
    driver->EnableTarget(false, &sink);
    EXPECT_FALSE(driver->IsSwitchedOn());
    FeedWW(WW(5, 5, 0));
    EXPECT_EQ(be.wheelCount, 2);
    EXPECT_EQ(WINPCNCFB::FeedOverride(), 0);
}

} // namespace
