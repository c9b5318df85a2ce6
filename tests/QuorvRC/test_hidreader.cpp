// The HID reader thread and the drivers on it, through a fake device:
// listing, change filter, connect, unplug, reconnect, display writes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>

#include "QuorvRC/hid_api.h"
#include "QuorvRC/usb_analoge_rc.h"
#include "QuorvRC/usb_remotecontrol.h"
#include "QuorvRC/usb_xhc.h"
#include "QuorvRC/usb_xhc_whb04b_6.h"
#include "QuorvRC/winpc_nc_fb.h"
#include "config/logging.h"
#include "machine/generalparams.h"
#include "motion/machinestate.h"
#include "tests/QuorvRC/fakehid.h"
#include "tests/QuorvRC/rcsink.h"
#include "tests/common/machineenv.h"
#include "tests/common/testutil.h"
#include "tests/input/inputfakes.h"

using namespace qvtest;

namespace {

const auto* const g_env = AddMachineEnvironment([] { SetNineAxes(); });

// What the reader hands to the callbacks.
std::mutex g_lock;
std::vector<std::vector<unsigned char>> g_reports, g_second;
std::vector<int> g_states;
void OnReport(const unsigned char* r, int n, int)
{
    std::lock_guard lock(g_lock);
    g_reports.emplace_back(r, r + n);
}
void OnSecond(const unsigned char* r, int n, int)
{
    std::lock_guard lock(g_lock);
    g_second.emplace_back(r, r + n);
}
void OnState(int s)
{
    std::lock_guard lock(g_lock);
    g_states.push_back(s);
}

// Waits (bounded, real time) for a condition the reader thread brings about.
template <class F>
bool Eventually(F f)
{
    for (int i = 0; i < 2500; ++i) {
        if (f())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

class HidReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        (void)g_env;
        std::lock_guard lock(g_lock);
        g_reports.clear();
        g_second.clear();
        g_states.clear();
        HID_API::EnableReading(false);
    }
    void TearDown() override { HID_API::EnableReading(false); }
    size_t Reports()
    {
        std::lock_guard lock(g_lock);
        return g_reports.size();
    }
    std::vector<int> States()
    {
        std::lock_guard lock(g_lock);
        return g_states;
    }
    FakeHidScope fake;
};

TEST_F(HidReaderTest, ModeTwoPassesChangesAndWheelMotion)
{
    fake.hid.Add(0x10CE, 0xEB93, "/dev/hidraw1", 0, 0, 64);
    fake.hid.Add(0x10CE, 0xEB93, "/dev/hidraw1c2", 0, 1);
    HID_API reader(OnReport, OnState, 2);
    reader.SetVidPid(0x10CE, 0xEB93);
    ASSERT_TRUE(reader.WaitEnumerated(5000));
    EXPECT_TRUE(reader.IsConnected());
    EXPECT_EQ(States(), (std::vector<int>{0, 1, 1}));
    HidDeviceInfo entry;
    EXPECT_EQ(reader.FirstListedDevice(entry), 1);
    EXPECT_EQ(entry.path, "/dev/hidraw1");
    HID_API::EnableReading(true);
    const std::vector<unsigned char> base = {4, 0, 0, 0, 13, 17, 0, 0};
    auto with = [&](int at, int v) {
        auto r = base;
        r[at] = uint8_t(v);
        return r;
    };
    for (const auto& r : {base, base, with(6, 1), with(6, 1), with(1, 9), with(7, 9)})
        fake.hid.Feed("/dev/hidraw1", r);
    ASSERT_TRUE(fake.hid.Drained("/dev/hidraw1"));
    // The first, then the two wheel reports; byte 1 and 7 changes are not.
    EXPECT_EQ(Reports(), 3u);
    // A read never asks for more than the reader's buffer.
    EXPECT_LE(fake.hid.lastReadLength.load(), HID_API::kReportBytes);
    unsigned char out[8] = {6, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_TRUE(reader.WriteReport(out, 8));
    EXPECT_EQ(fake.hid.Features("/dev/hidraw1c2").size(), 1u);
    EXPECT_TRUE(fake.hid.Features("/dev/hidraw1").empty());
}

TEST_F(HidReaderTest, UnplugResetsAndReplugReconnects)
{
    fake.hid.Add(0x015C, 0x0100, "/dev/hidraw2");
    HID_API reader(OnReport, OnState, 1);
    reader.SetVidPid(0x015C, 0x0100);
    ASSERT_TRUE(reader.WaitEnumerated(5000));
    HID_API::EnableReading(true);
    fake.hid.SetPlugged("/dev/hidraw2", false);
    ASSERT_TRUE(Eventually([&] { return !reader.IsConnected(); }));
    EXPECT_EQ(States(), (std::vector<int>{0, 1, 0}));
    unsigned char out[2] = {0, 1};
    EXPECT_FALSE(reader.WriteReport(out, 2));
    fake.hid.SetPlugged("/dev/hidraw2", true);
    ASSERT_TRUE(Eventually([&] { return reader.IsConnected(); }));
    EXPECT_EQ(States().back(), 1);
}

// A device that has left the system is given up at its first failed read:
// what is held on it (a jog key) ends at once, not a hundred reads later.
// Failures of a device still listed are counted, successes between.
TEST_F(HidReaderTest, AGoneDeviceIsGivenUpAtOnceAListedOneAfterItsErrorLimit)
{
    fake.hid.Add(0x015C, 0x0100, "/dev/hidraw2");
    HID_API reader(OnReport, OnState, 1);
    reader.SetVidPid(0x015C, 0x0100);
    ASSERT_TRUE(reader.WaitEnumerated(5000));
    HID_API::EnableReading(true);
    fake.hid.FailReads("/dev/hidraw2", HID_API::kMaxErrors + 1);
    ASSERT_TRUE(Eventually([&] { return fake.hid.failedReads.load() == HID_API::kMaxErrors + 1; }));
    fake.hid.Feed("/dev/hidraw2", {0, 1, 2, 3, 4, 5, 6, 7});
    ASSERT_TRUE(fake.hid.Drained("/dev/hidraw2"));
    EXPECT_TRUE(reader.IsConnected());
    fake.hid.FailReads("/dev/hidraw2", 1); // the 102nd failure resets
    ASSERT_TRUE(Eventually([&] { return !reader.IsConnected(); }));
    EXPECT_EQ(fake.hid.failedReads.load(), HID_API::kMaxErrors + 2);
    ASSERT_TRUE(Eventually([&] { return reader.IsConnected(); }));

    const int before = fake.hid.failedReads.load();
    fake.hid.SetPlugged("/dev/hidraw2", false);
    ASSERT_TRUE(Eventually([&] { return !reader.IsConnected(); }));
    EXPECT_EQ(fake.hid.failedReads.load() - before, 1);
    EXPECT_EQ(States(), (std::vector<int>{0, 1, 0, 1, 0}));
}

// The XHC pendants on one hidraw node write where they read: after the
// device was away and is back, the display is written again.
TEST_F(HidReaderTest, ModeTwoOnOneNodeWritesAgainOnceTheDeviceIsBack)
{
    fake.hid.Add(0x10CE, 0xEB70, "/dev/hidraw8", 0, 0);
    HID_API reader(OnReport, OnState, 2);
    reader.SetVidPid(0x10CE, 0xEB70);
    ASSERT_TRUE(reader.WaitEnumerated(5000));
    HID_API::EnableReading(true);
    const unsigned char out[8] = {6, 1, 2, 3, 4, 5, 6, 7};
    EXPECT_TRUE(reader.WriteReport(out, 8));
    fake.hid.SetPlugged("/dev/hidraw8", false);
    ASSERT_TRUE(Eventually([&] { return !reader.IsConnected(); }));
    EXPECT_FALSE(reader.WriteReport(out, 8));
    fake.hid.SetPlugged("/dev/hidraw8", true);
    // The written collection opens just after the read one, in the same pass.
    EXPECT_TRUE(Eventually([&] { return reader.WriteReport(out, 8); }));
    EXPECT_EQ(fake.hid.Features("/dev/hidraw8").size(), 2u);
}

// A device that sends faster than one report per pass: the reader takes
// what has come before it pauses, so the kernel's queue never fills and
// the last report (here a key's release) is not dropped.
TEST_F(HidReaderTest, AStreamFasterThanThePassesIsTakenWhole)
{
    fake.hid.Add(0x015C, 0x0100, "/dev/hidraw12");
    HID_API reader(OnReport, OnState, 1);
    reader.SetVidPid(0x015C, 0x0100);
    ASSERT_TRUE(reader.WaitEnumerated(5000));
    HID_API::EnableReading(true);
    std::vector<std::vector<unsigned char>> stream;
    for (int i = 0; i < 200; ++i) // a key held while a potentiometer moves
        stream.push_back({0, uint8_t(i), 0, 0, 0, 1, 0, 0});
    stream.push_back({0, 200, 0, 0, 0, 0, 0, 0}); // the key let go
    const int64_t start = fake.clock.NowMs();
    fake.hid.Stream("/dev/hidraw12", stream, 8);
    ASSERT_TRUE(Eventually([&] { return fake.clock.NowMs() > start + 8 * 201 + 1000; }));
    EXPECT_EQ(fake.hid.dropped.load(), 0);
    std::lock_guard lock(g_lock);
    EXPECT_EQ(g_reports.size(), stream.size());
    ASSERT_FALSE(g_reports.empty());
    EXPECT_EQ(g_reports.back(), stream.back());
}

// Mode 3 reads two interfaces: a wait on the quiet one (the keys) must not
// hold back the other (the wheel), whose reports would pile up and drive
// the machine on after the wheel stopped, and then be dropped.
TEST_F(HidReaderTest, ModeThreeAQuietInterfaceHoldsTheOtherNotBack)
{
    fake.hid.timedReads = true;
    fake.hid.Add(0x04D8, 0x0666, "/dev/hidraw13", 0);
    fake.hid.Add(0x04D8, 0x0666, "/dev/hidraw14", 1);
    HID_API reader(OnReport, OnState, 3, OnSecond);
    reader.SetVidPid(0x04D8, 0x0666);
    ASSERT_TRUE(reader.WaitEnumerated(5000));
    HID_API::EnableReading(true);
    std::vector<std::vector<unsigned char>> wheel;
    for (int i = 0; i < 200; ++i)
        wheel.push_back({0, 1, 0, 0, 0, 0, 0, 0, 0});
    const int64_t start = fake.clock.NowMs();
    fake.hid.Stream("/dev/hidraw14", wheel, 8);
    // 100 ms after the wheel's last report every one of them was handed on.
    ASSERT_TRUE(Eventually([&] { return fake.clock.NowMs() > start + 8 * 200 + 100; }));
    std::lock_guard lock(g_lock);
    EXPECT_EQ(g_second.size(), wheel.size());
    EXPECT_EQ(fake.hid.dropped.load(), 0);
}

// A remote control's display is written from the GUI thread's idle passes
// to the interface that is read: no write waits for a read that waits for
// a report of the quiet device.
TEST_F(HidReaderTest, DisplayWritesNeverWaitForAReadOfAQuietDevice)
{
    fake.hid.timedReads = true;
    fake.hid.Add(0x015C, 0x0100, "/dev/hidraw15");
    HID_API reader(OnReport, OnState, 1);
    reader.SetVidPid(0x015C, 0x0100);
    ASSERT_TRUE(reader.WaitEnumerated(5000));
    HID_API::EnableReading(true);
    const unsigned char out[18] = {0, 1, 'X'};
    for (int i = 0; i < 300; ++i) {
        EXPECT_TRUE(reader.WriteReport(out, 18));
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_EQ(fake.hid.writesHeld.load(), 0);
}

TEST_F(HidReaderTest, ModeThreeSecondInterfaceRule)
{
    fake.hid.Add(0x04D8, 0x0666, "/dev/hidraw3", 0);
    fake.hid.Add(0x04D8, 0x0666, "/dev/hidraw4", 1);
    HID_API reader(OnReport, OnState, 3, OnSecond);
    reader.SetVidPid(0x04D8, 0x0666);
    ASSERT_TRUE(reader.WaitEnumerated(5000));
    HID_API::EnableReading(true);
    const std::vector<unsigned char> zero(9, 0), wheel = {0, 1, 0, 0, 0, 0, 0, 0, 0};
    fake.hid.Feed("/dev/hidraw4", wheel);
    fake.hid.Feed("/dev/hidraw4", wheel);
    fake.hid.Feed("/dev/hidraw4", zero); // right after a forward: dropped
    ASSERT_TRUE(fake.hid.Drained("/dev/hidraw4"));
    {
        std::lock_guard lock(g_lock);
        EXPECT_EQ(g_second.size(), 2u);
    }
    fake.clock.now += 2100;
    fake.hid.Feed("/dev/hidraw4", zero);
    ASSERT_TRUE(fake.hid.Drained("/dev/hidraw4"));
    std::lock_guard lock(g_lock);
    EXPECT_EQ(g_second.size(), 3u);
}

TEST_F(HidReaderTest, WithoutHidTheWaitEndsAndInitFails)
{
    fake.hid.available = false;
    fake.hid.Add(0x10CE, 0xEB93, "/dev/hidraw6", 0, 0);
    RCSink owner;
    USB_XHC04B d(&owner);
    const int64_t before = fake.clock.NowMs();
    EXPECT_FALSE(d.Init());
    EXPECT_FALSE(d.IsOk());
    // Bounded by the driver's limit on the reader's clock.
    EXPECT_GE(fake.clock.NowMs() - before, USB_HandWheel::kEnumerateTimeoutMs);
    EXPECT_EQ(fake.hid.passes.load(), 0);
}

TEST_F(HidReaderTest, NoDeviceProbeEndsWithNone)
{
    RCSink owner;
    int found = 0;
    EXPECT_EQ(DetectHandwheel(&owner, {}, &found), nullptr);
    EXPECT_EQ(found, -1);
    fake.hid.Add(0x10CE, 0xEB93, "/dev/hidraw5", 0, 0);
    fake.hid.Add(0x10CE, 0xEB93, "/dev/hidraw5c2", 0, 1);
    auto d = DetectHandwheel(&owner, {}, &found);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(found, 4);
    EXPECT_EQ(d->GetKind(), 3);
    EXPECT_EQ(GetGeneralParams().HandwheelKind, 3);
    GetGeneralParams().HandwheelKind = 0;
    // Init blanked the display: six reports, the first with the frame start.
    const auto f = fake.hid.Features("/dev/hidraw5c2");
    ASSERT_EQ(f.size(), 6u);
    EXPECT_EQ(f[0], (std::vector<unsigned char>{6, 0xFE, 0xFD, 0x0F, 0, 0, 0, 0}));
}

// The program's log at level 7 with the driver categories, into a file of
// this test's own; Text() ends it and gives what was written.
class LoggedLines {
public:
    LoggedLines() : m_level(GetLogLevel()), m_mask(GetLogCategoryMask())
    {
        SetLogLevel(7);
        SetLogCategoryMask(0x7FF0);
        m_open = OpenLogFile(wxString::FromUTF8(m_path.string()));
    }
    ~LoggedLines() { End(); }
    bool Open() const { return m_open; }
    std::string Text()
    {
        End();
        return qvtest::ReadFile(m_path);
    }

private:
    void End()
    {
        if (m_ended)
            return;
        m_ended = true;
        CloseLogFile();
        SetLogLevel(m_level);
        SetLogCategoryMask(m_mask);
    }
    qvtest::TempDir m_dir{false};
    std::filesystem::path m_path = m_dir / "log.txt";
    int m_level, m_mask;
    bool m_open = false, m_ended = false;
};

// Each of `lines` is found in `text`, after the one before it.
void ExpectInOrder(const std::string& text, std::initializer_list<const char*> lines)
{
    size_t at = 0;
    for (const char* line : lines) {
        const size_t next = text.find(line, at);
        EXPECT_NE(next, std::string::npos) << line;
        if (next != std::string::npos)
            at = next + 1;
    }
}

TEST_F(HidReaderTest, TheProbeLogsEachDevicesLinesAndNamesTheOneFound)
{
    LoggedLines log;
    ASSERT_TRUE(log.Open());
    fake.hid.Add(0x10CE, 0xEB93, "/dev/hidraw7", 0, 0);
    fake.hid.Add(0x10CE, 0xEB93, "/dev/hidraw7c2", 0, 1);
    RCSink owner;
    int found = -1;
    auto d = DetectHandwheel(&owner, {}, &found);
    const std::string text = log.Text();
    GetGeneralParams().HandwheelKind = 0;
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(found, 4);
    // Every device before the one that answers is probed, in this order.
    ExpectInOrder(text, {"Checking for RemoteControl", "Checking for analogue RemoteControl",
                         "Checking for WinPC-NC FB handwheel", "Checking for XHC handwheel",
                         "Checking for XHC04B handwheel", "XHC04B handwheel found, Init OK"});
    // The names the operator is told.
    const char* const names[] = {"Remote control", "Analogue Remote control", "WinPC-NC FB handwheel",
                                 "XHC HB-04 handwheel", "XHC WHB-04B-6 handwheel"};
    for (int k = 0; k < 5; ++k)
        EXPECT_STREQ(HandWheelDeviceName(k), names[k]);
    EXPECT_STREQ(HandWheelDeviceName(5), "");
}

// Ending a driver whose reader waits for the back end to leave a handwheel
// jog does not sit out that wait: the GUI thread, blocked in the end, could
// not end the jog anyway.
TEST_F(HidReaderTest, EndingTheDriverCutsTheReadersWaitForTheJogEnd)
{
    fake.hid.Add(0x04D8, 0xED16, "/dev/hidraw10");
    FakeBackEnd be;
    CurrentBackEndScope scope(&be);
    RCSink owner;
    auto d = std::make_unique<USB_Analoge_RC>(&owner);
    ASSERT_TRUE(d->Init());
    d->EnableTarget(true, &owner);
    be.SetHandwheelJog(true, 0, 0, 0, true); // a wheel jog runs and nobody ends it
    fake.hid.Feed("/dev/hidraw10", {0, 0, 0, 0, 0, 0, 0x02, 0, 0}); // the joystick-mode key
    ASSERT_TRUE(Eventually([&] {
        owner.Deliver();
        for (const RCEvent& e : owner.events)
            if ((e.GetChangeMask() & RC_JOGAXIS) && e.GetAxis() == -1)
                return true;
        return false;
    }));
    const int64_t before = fake.clock.NowMs();
    d.reset();
    EXPECT_LT(fake.clock.NowMs() - before, 200);
    EXPECT_TRUE(be.IsHandwheelJogActive());
}

// The lines the analogue remote control and the HB04 leave in the log
// when they are made and ended, and the reader's own.
TEST_F(HidReaderTest, DriversAndReaderLogTheirLines)
{
    LoggedLines log;
    ASSERT_TRUE(log.Open());
    fake.hid.Add(0x04D8, 0xED16, "/dev/hidraw11");
    RCSink owner;
    {
        USB_Analoge_RC analogue(&owner);
        EXPECT_TRUE(analogue.Init());
    }
    {
        USB_XHC hb04(&owner);
        EXPECT_FALSE(hb04.Init());
    }
    const std::string text = log.Text();
    ExpectInOrder(text, {"*RemoteControl Constructor", "HID Clear isConnected=false", "HID Entry while",
                         "HID Entry enumerate VID:4d8,PID:ed16", "Analoge RemoteControl Init OK",
                         "RemoteControl Destructor",
                         "HID Entry break. mIn_device.device_handle = 1, TestDestroy()= 1",
                         "HID free isConnected=false", "USB_XHC Init failed", "XHC-HID-Thread deleted"});
}

// One run per driver on its fake device: connect, a report, unplug (what
// is held is released), reconnect.
struct DriverCase {
    const char* name;
    int vendor, product, mode;
    std::function<std::unique_ptr<USB_HandWheel>(wxEvtHandler*)> make;
    std::vector<unsigned char> press;   // a key pressed
    int key;
};

void PrintTo(const DriverCase& c, std::ostream* os) { *os << c.name; }

class DriverOnReaderTest : public HidReaderTest, public ::testing::WithParamInterface<DriverCase> {};

TEST_P(DriverOnReaderTest, ConnectReportUnplugReconnect)
{
    const DriverCase& c = GetParam();
    const std::string path = "/dev/hidraw9";
    fake.hid.Add(c.vendor, c.product, path, 0, 0);
    if (c.mode == 2)
        fake.hid.Add(c.vendor, c.product, path + "c2", 0, 1);
    if (c.mode == 3)
        fake.hid.Add(c.vendor, c.product, path + "i1", 1, 0);
    FakeBackEnd be;
    CurrentBackEndScope scope(&be);
    SetCurrentState(&RealState());
    RCSink owner;
    auto d = c.make(&owner);
    ASSERT_TRUE(d->Init());
    ASSERT_TRUE(d->IsOk());
    d->EnableTarget(true, &owner);
    fake.hid.Feed(path, c.press);
    ASSERT_TRUE(fake.hid.Drained(path));
    ASSERT_TRUE(Eventually([&] {
        owner.Deliver();
        return !RCSink::Keys(owner.events).empty();
    }));
    EXPECT_EQ(RCSink::Keys(owner.Take()).back(), c.key);
    EXPECT_TRUE(d->UpdateDisplay() || c.mode == 1); // the remote controls send on change only
    fake.hid.SetPlugged(path, false);
    ASSERT_TRUE(Eventually([&] {
        owner.Deliver();
        for (const RCEvent& e : owner.events)
            if (e.GetId() == RC_STATUS_EVENT && e.GetConnectionState() == 0)
                return true;
        return false;
    }));
    EXPECT_FALSE(d->IsOk());
    const auto keys = RCSink::Keys(owner.Take());
    ASSERT_FALSE(keys.empty()) << c.name;
    EXPECT_EQ(keys.back(), -c.key) << c.name;
    fake.hid.SetPlugged(path, true);
    ASSERT_TRUE(Eventually([&] { return d->IsOk(); }));
    d.reset();
    SetCurrentState(nullptr);
}

template <class D>
constexpr auto Make = MakeDriver<D, USB_HandWheel>;

INSTANTIATE_TEST_SUITE_P(
    Drivers, DriverOnReaderTest,
    ::testing::Values(
        DriverCase{"remote", 0x015C, 0x0100, 1, Make<USB_RemoteControl>, {0, 0, 0, 0, 0, 1, 0, 0}, 5},
        DriverCase{"analogue", 0x04D8, 0xED16, 1, Make<USB_Analoge_RC>, {0, 0, 0, 0, 0, 0, 4, 0, 0}, 5},
        DriverCase{"winpcnc", 0x04D8, 0x0666, 3, Make<WINPCNCFB>, {0, 0, 0, 0, 0, 0x20, 0, 0x10, 0}, 104},
        DriverCase{"hb04", 0x10CE, 0xEB70, 2, Make<USB_XHC>, {4, 0x02, 0, 17, 0, 0}, 4},
        DriverCase{"whb04b", 0x10CE, 0xEB93, 2, Make<USB_XHC04B>, {4, 0, 3, 0, 13, 17, 0, 0}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
