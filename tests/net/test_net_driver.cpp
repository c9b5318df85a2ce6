// The controller link on a real veth pair against the module emulator.
#include "driver/src/netinterface.h"
#include "driver/src/quorvinternal.h"
#include "tests/driver/drivertestutil.h"
#include "tests/net/nethelper.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace nettest;
using drvtest::WaitFor;

ModulePtr Record(QuorvDriver& d, uint32_t h) { return d.GetInternal()->LookupModule(h); }

// The fault this guards against: the adapter's close freed the capture
// handle without the send lock, so that a frame sent on another thread at
// that moment went to a freed handle.  The sender finds the adapter closed
// instead; the thread checker sees the pair.
TEST_F(NetTest, AnAdapterClosedWhileAnotherThreadSendsIsClosedUnderTheSendLock)
{
    InterfaceInfo adapter;
    AdapterList list;
    AdapterSettings settings;
    settings.only = {env.driverIf};
    ASSERT_TRUE(adapter.OpenNextAdapter(list, settings));
    std::vector<uint8_t> frame(60, 0);
    std::fill(frame.begin(), frame.begin() + 6, 0xFF);
    std::copy(adapter.GetOwnMac().begin(), adapter.GetOwnMac().end(), frame.begin() + 6);
    frame[12] = 0x88; // a local experimental type: nobody answers
    frame[13] = 0xB5;
    std::atomic<int> sent{0};
    std::thread sender([&] {
        while (adapter.Send(frame.data(), frame.size()) > 0)
            ++sent;
    });
    EXPECT_TRUE(WaitFor([&] { return sent.load() >= 20; }));
    adapter.Close();
    sender.join();
    EXPECT_FALSE(adapter.IsOpen());
    EXPECT_EQ(adapter.Send(frame.data(), frame.size()), -1);
}

TEST_F(NetTest, ScanFindsNoneOneAndTwoModules)
{
    for (int count : {0, 1, 2}) {
        SCOPED_TRACE(count);
        StartEmulator(count, [](int i, emu::ModuleConfig& c) { c.product = "Module" + std::to_string(i); });
        StartDriver();
        auto t0 = std::chrono::steady_clock::now();
        uint32_t h = driver->ScanFirst();
        auto took = std::chrono::steady_clock::now() - t0;
        std::vector<uint32_t> found;
        for (; h; h = driver->ScanNext(h))
            found.push_back(h);
        ASSERT_EQ(found.size(), size_t(count));
        // three passes of 333 ms when nothing new answers
        EXPECT_GE(took, std::chrono::milliseconds(990));
        EXPECT_LT(took, std::chrono::milliseconds(3000));
        for (int i = 1; i <= count; ++i) {
            uint32_t want = MacToHandle(ToMac6(ModuleMac(i)));
            EXPECT_EQ(found[size_t(i - 1)], want); // handle order
            ModuleDescription d;
            ASSERT_TRUE(driver->GetModuleInfo(want, &d, sizeof d));
            EXPECT_STREQ(d.product, ("Module" + std::to_string(i)).c_str());
            EXPECT_STREQ(d.hardware, "Hw V1.10");
            EXPECT_STREQ(d.software, "Sw V1.35");
            EXPECT_EQ(d.word512, 512u);
            EXPECT_EQ(std::string(d.adapter), env.driverIf);
            EXPECT_EQ(driver->GetModuleState(want), STAT_FREE);
            // released with a scan end
            EXPECT_TRUE(WaitFor([&] { return emulator->Module(size_t(i - 1)).Counters().scanEnds >= 1; }));
        }
        driver.reset();
        emulator.reset();
    }
}

TEST_F(NetTest, AModuleAnsweringInTheThirdPassMakesAFourth)
{
    StartEmulator(2);
    StartDriver();
    emulator->Module(1).SetMute(true);
    // Between the requests of pass 1 (333 ms) and pass 2 (666 ms), driven by
    // the scan's own passes rather than by a timer of the test.
    driver->GetInternal()->SetScanPassHook([&](int pass) {
        if (pass == 2)
            emulator->Module(1).SetMute(false);
    });
    auto t0 = std::chrono::steady_clock::now();
    uint32_t h = driver->ScanFirst();
    auto took = std::chrono::steady_clock::now() - t0;
    driver->GetInternal()->SetScanPassHook(nullptr);
    EXPECT_EQ(h, MacToHandle(ToMac6(ModuleMac(1))));
    EXPECT_EQ(driver->ScanNext(h), MacToHandle(ToMac6(ModuleMac(2))));
    EXPECT_GE(took, std::chrono::milliseconds(1320)); // four passes
    EXPECT_EQ(emulator->Module(0).Counters().scans, 4u);
}

TEST_F(NetTest, DriverLogsIntoTheViewersSection)
{
    // The viewer creates the section; the driver only opens it.
    std::string name = "qvtest_drvlog_" + std::to_string(getpid());
    int fd = shm_open(("/" + name).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t(kLogSectionSize)), 0);
    auto* view = static_cast<uint8_t*>(mmap(nullptr, kLogSectionSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    close(fd);
    StartEmulator(1);
    DriverOptions o = TestDriverOptions(env);
    o.logSection = name;
    driver = std::make_unique<QuorvDriver>(o);
    ASSERT_TRUE(driver->GetLog()->IsOpened());
    driver->GetLog()->SetMaxLevel(3); // no per-frame traces: the viewer reads nothing here
    uint32_t h = driver->ScanFirst();
    ASSERT_NE(h, 0u);
    uint16_t head = uint16_t(view[0] | (view[1] << 8));
    std::string text(reinterpret_cast<char*>(view + kLogDataOffset), std::min<size_t>(head, kLogRingSize));
    EXPECT_NE(text.find("Network scan started"), std::string::npos);
    EXPECT_NE(text.find("New Module registered: " + FormatMac(ToMac6(ModuleMac(1)))), std::string::npos);
    uint32_t scans;
    memcpy(&scans, view + kLogStatusOffset + 4 * SW_SCANS, 4);
    EXPECT_EQ(scans, 1u);
    driver.reset();
    munmap(view, kLogSectionSize);
    shm_unlink(("/" + name).c_str());
}

TEST_F(NetTest, OpenCommandsAndClose)
{
    StartEmulator(1);
    StartDriver();
    uint32_t h = ScanAndOpen();
    auto& mod = emulator->Module(0);
    EXPECT_FALSE(driver->OpenModule(h, 0)); // already open: refused, nothing changes
    EXPECT_EQ(driver->GetModuleState(h), STAT_CONNECTED);

    const int32_t par[3] = {11, -22, 33};
    ASSERT_TRUE(driver->SetPar(h, 300, par, 3));
    int32_t back[3] = {};
    ASSERT_TRUE(driver->GetPar(h, 301, back, 2));
    EXPECT_EQ(back[0], -22);
    EXPECT_EQ(back[1], 33);

    mod.SetInputs(0xA5C3E1);
    ASSERT_TRUE(driver->Sync(h, true));
    uint32_t inputs = 0;
    ASSERT_TRUE(driver->GetInputs(h, &inputs));
    EXPECT_EQ(inputs, 0xA5C3E1u);

    // An output at once, then a collected zero velocity within 5 ms.
    ASSERT_TRUE(driver->SetAcceleration(h, 1000, 100, 0.01, 2000, 0));
    int32_t cmd = 0;
    ASSERT_TRUE(driver->SetOutputs(h, 0x1234, &cmd, false));
    EXPECT_EQ(cmd, 1);
    ASSERT_TRUE(WaitFor([&] {
        auto ex = mod.Executed();
        return !ex.empty() && ex.back().code == REC_VELOCITY;
    }));
    auto ex = mod.Executed();
    ASSERT_GE(ex.size(), 2u);
    EXPECT_EQ(ex[ex.size() - 2].code, REC_OUTPUTS);
    EXPECT_EQ(ex.back().payload, std::string(2, '\0'));
    EXPECT_TRUE(WaitFor([&] { return mod.OutputWord() == 0x1234; }));
    EXPECT_EQ(ex.front().code, REC_NOP); // the first frame of the connection

    // Modbus flag: one acknowledgement, and none on a second look.
    mod.SetModbusFlag(true);
    ASSERT_TRUE(driver->Sync(h, true));
    int level = -1, flags = 0;
    ASSERT_TRUE(driver->GetBufferStatus(h, &level, &flags));
    EXPECT_TRUE(flags & 0x10);
    ASSERT_TRUE(driver->GetBufferStatus(h, &level, &flags));
    EXPECT_FALSE(flags & 0x10);
    ASSERT_TRUE(driver->Sync(h, true));
    auto acks = mod.Executed();
    EXPECT_EQ(std::count_if(acks.begin(), acks.end(), [](auto& r) { return r.code == REC_MODBUS_ACK; }), 1);

    // argument errors are recorded in the module's record
    EXPECT_FALSE(driver->SetAxisPosition(h, 6, 0));
    DriverError e;
    ASSERT_TRUE(driver->GetError(h, &e, sizeof e));
    EXPECT_EQ(e.code, 3);
    EXPECT_EQ(e.module, h);
    EXPECT_STREQ(e.text, "range or parameter error");
    EXPECT_FALSE(driver->GetError(h, &e, sizeof e)); // reported once

    ASSERT_TRUE(driver->CloseModule(h));
    EXPECT_TRUE(WaitFor([&] { return mod.Counters().endComs == 1; }));
    EXPECT_EQ(driver->GetModuleState(h), STAT_FREE);
    EXPECT_FALSE(driver->SendNop(h));
    ASSERT_TRUE(driver->GetError(h, &e, sizeof e));
    EXPECT_EQ(e.code, 2);
    EXPECT_STREQ(e.text, "unknown error number");
    // reopen: the command counter goes on
    ASSERT_TRUE(driver->OpenModule(h, 0));
    ASSERT_TRUE(driver->SetOutputs(h, 1, &cmd, true));
    EXPECT_EQ(cmd, 2);
}

TEST_F(NetTest, TheEmulatorServesAgainAfterItsInterfaceWentDownAndUp)
{
    StartEmulator(1);
    StartDriver();
    uint32_t h = ScanAndOpen();
    const int32_t par[1] = {4711};
    ASSERT_TRUE(driver->SetPar(h, 300, par, 1));
    // Only the emulator's end of this test's own veth pair goes down.
    const std::string link = "ip -n " + env.moduleNs + " link set " + env.moduleIf;
    ASSERT_EQ(std::system((link + " down").c_str()), 0);
    ASSERT_TRUE(WaitFor([&] { return emulator->Stats().receiveErrors > 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(std::system((link + " up").c_str()), 0);
    // The driver's repeats reach the module again.  A link judged bad while
    // it was down (its repeats unanswered: on a loaded machine the down time
    // runs long) makes a reading fail at once until the next repeat is
    // answered.
    int32_t back[1] = {};
    EXPECT_TRUE(WaitFor([&] { return driver->GetPar(h, 300, back, 1); }));
    EXPECT_EQ(back[0], 4711);
    const int32_t par2[1] = {-5};
    ASSERT_TRUE(driver->SetPar(h, 301, par2, 1));
    ASSERT_TRUE(driver->GetPar(h, 301, back, 1));
    EXPECT_EQ(back[0], -5);
    EXPECT_GE(emulator->Stats().reopened, 1u);
    EXPECT_EQ(driver->GetModuleState(h), STAT_CONNECTED);
}

TEST_F(NetTest, HundredThousandPositionsArriveOnceAndInOrderDespiteLoss)
{
    StartEmulator(
        1,
        [](int, emu::ModuleConfig& c) {
            c.bufferCapacity = 3000;
            c.consumeRate = 80000;
        },
        [](emu::ModuleEmulator::Options& o) {
            o.seed = 20240607;
            o.toModule.drop = 0.05;
            o.toModule.reorder = 0.03;
            o.toModule.duplicate = 0.01;
            o.toModule.delay = 0.01;
            o.toPc.drop = 0.05;
        });
    StartDriver();
    uint32_t h = ScanAndOpen();
    constexpr int N = 100000;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 1; i <= N; ++i) {
        int32_t v[3] = {i & 0xFFFF, i >> 16, -i};
        int32_t cmd = 0;
        int level = 0;
        ASSERT_TRUE(driver->SendPosition(h, v, 3, &cmd, &level)) << i;
        ASSERT_EQ(uint16_t(cmd), uint16_t(i));
        while (level > 2000) { // the machine waits while the buffer is full
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            ASSERT_TRUE(driver->GetBufferStatus(h, &level, nullptr));
        }
    }
    ASSERT_TRUE(driver->Sync(h, true));
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    auto log = emulator->Module(0).Positions();
    ASSERT_EQ(log.size(), size_t(N));
    for (int i = 1; i <= N; ++i) {
        const auto& [cmd, vals] = log[size_t(i - 1)];
        ASSERT_EQ(cmd, uint16_t(i)) << "record " << i;
        ASSERT_EQ(vals.size(), 3u);
        ASSERT_EQ(uint16_t(vals[0]), uint16_t(i & 0xFFFF));
        ASSERT_EQ(uint16_t(vals[2]), uint16_t(-i));
    }
    auto c = emulator->Module(0).Counters();
    auto s = emulator->Stats();
    EXPECT_EQ(c.overflows, 0u);
    EXPECT_GT(s.toModule.dropped, 0u);
    EXPECT_GT(s.toPc.dropped, 0u);
    EXPECT_GT(c.duplicates, 0u);
    EXPECT_GT(c.outOfOrder, 0u);
    EXPECT_GT(StatusGet(driver->GetStatusBlock(), SW_REPEATS), 0u);
    printf("100000 records in %.2f s; frames %llu, duplicates %llu, out of order %llu, dropped %llu+%llu\n", secs,
           (unsigned long long)c.framesIn, (unsigned long long)c.duplicates, (unsigned long long)c.outOfOrder,
           (unsigned long long)s.toModule.dropped, (unsigned long long)s.toPc.dropped);
    ASSERT_TRUE(driver->CloseModule(h));
}

TEST_F(NetTest, SilentModuleGoesBrokenAfterElevenSecondsOfDriverTime)
{
    drvtest::ManualClock mc;
    StartEmulator(1);
    StartDriver();
    uint32_t h = ScanAndOpen();
    ModulePtr m = Record(*driver, h);
    ASSERT_TRUE(WaitFor([&] { return m->GetWindowState().inFlight == 0; }));
    auto& mod = emulator->Module(0);
    mod.SetMute(true);
    uint64_t before = emulator->Stats().received;

    AlarmClock& clock = *driver->GetClock();
    int64_t t0 = GetTimeUs();
    const int32_t v[1] = {5};
    ASSERT_TRUE(driver->SetPar(h, 1, v, 1));
    ASSERT_TRUE(WaitFor([&] { return driver->GetInternal()->GetJobList()->IsIdle(); }));
    int64_t brokenAt = 0;
    for (int step = 0; step < 200 && !brokenAt; ++step) {
        int64_t due = clock.EarliestDue();
        ASSERT_NE(due, INT64_MAX);
        ASSERT_TRUE(drvtest::RunTimersTo(clock, due));
        // let each repeat leave before the next time-out (they are 25 ms
        // or more apart on a real clock)
        ASSERT_TRUE(WaitFor([&] { return driver->GetInternal()->GetJobList()->IsIdle(); }));
        if (driver->GetModuleState(h) == STAT_BROKEN)
            brokenAt = GetTimeUs() - t0;
    }
    EXPECT_EQ(brokenAt, 11275000);
    // the frame went out 26 times: once and 25 repeats
    EXPECT_TRUE(WaitFor([&] { return emulator->Stats().received - before >= 26; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(emulator->Stats().received - before, 26u);

    EXPECT_FALSE(driver->SetPar(h, 1, v, 1)); // strict operations fail
    DriverError e;
    ASSERT_TRUE(driver->GetError(h, &e, sizeof e));
    EXPECT_EQ(e.code, 2);
    int32_t ref;
    EXPECT_TRUE(driver->GetActualPosition(h, nullptr, 0, &ref)); // lenient ones go on
    EXPECT_FALSE(driver->Sync(h, false));
    ASSERT_TRUE(driver->CloseModule(h));
    EXPECT_EQ(driver->GetModuleState(h), STAT_DOWN);

    // the module speaks again: found by the next scan and opened again
    mod.SetMute(false);
    EXPECT_EQ(driver->ScanFirst(), h);
    EXPECT_TRUE(driver->OpenModule(h, 0));
}

TEST_F(NetTest, ModulesSilentForThirtySecondsLeaveTheMap)
{
    drvtest::ManualClock mc;
    StartEmulator(1);
    StartDriver();
    uint32_t h = driver->ScanFirst();
    ASSERT_NE(h, 0u);
    emulator->Module(0).SetMute(true);
    AdvanceManualDriverTime(29000000);
    EXPECT_EQ(driver->ScanFirst(), h); // not answering, but heard 29 s ago
    AdvanceManualDriverTime(2000000);
    EXPECT_EQ(driver->ScanFirst(), 0u); // 31 s: removed
    ModuleDescription d;
    EXPECT_FALSE(driver->GetModuleInfo(h, &d, sizeof d));
    EXPECT_EQ(d.handle, 0u);
}

// A reply as a module would send it.
std::vector<uint8_t> Frame(const emu::Mac& src, const MacAddress6& dst, uint16_t sn, uint8_t type,
                           std::vector<uint8_t> data, int lengthField = -1)
{
    std::vector<uint8_t> f(22);
    ControllerFrame h;
    h.destination = dst;
    std::copy(src.begin(), src.end(), h.source.begin());
    h.length = uint16_t(lengthField < 0 ? data.size() + 2 : lengthField);
    h.sn = sn;
    h.an = 0;
    h.ab = 0xFF;
    h.Write(f.data());
    f[20] = uint8_t(data.size());
    f[21] = type;
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

TEST_F(NetTest, OnlyKnownModulesAndTheAskedOneAreHeard)
{
    StartEmulator(1);
    StartDriver();
    uint32_t h = ScanAndOpen();
    ModulePtr m = Record(*driver, h);
    MacAddress6 pc = m->GetOwnMac();
    ASSERT_TRUE(WaitFor([&] { return m->GetWindowState().inFlight == 0; }));

    // Same handle bytes, another address: not the module.
    emu::Mac twin = ModuleMac(1);
    twin[0] = 0x02;
    std::vector<uint8_t> status(8 + 4, 0);
    status[0] = 0x77; // bufGauge 0x77
    std::string err;
    ASSERT_TRUE(InjectFrames(env, {Frame(twin, pc, 900, 0, status)}, &err)) << err;
    // A short frame from the module itself: L claims 40 bytes, 12 are there.
    auto cut = Frame(ModuleMac(1), pc, 901, 0, status);
    cut[20] = 40;
    uint64_t shortBefore = m->ShortFrames();
    ASSERT_TRUE(InjectFrames(env, {cut}, &err)) << err;
    EXPECT_TRUE(WaitFor([&] { return m->ShortFrames() == shortBefore + 1; }));
    int level = -1;
    ASSERT_TRUE(driver->GetBufferStatus(h, &level, nullptr));
    EXPECT_EQ(level, 0);

    // A scan aimed at one address takes no identity from another.
    emu::Mac stranger = ModuleMac(9);
    std::string text = "Intruder\nHw V1.10\nSw V1.35";
    auto ident = Frame(stranger, pc, 0, 0xFF, std::vector<uint8_t>(text.begin(), text.end()));
    std::thread inject([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::string e2;
        InjectFrames(env, {ident, ident}, &e2);
    });
    EXPECT_EQ(driver->SearchModule(ToMac6(ModuleMac(5))), 0u); // nobody has that address
    inject.join();
    EXPECT_EQ(driver->GetModuleState(MacToHandle(ToMac6(stranger))), STAT_DOWN - 1);
    EXPECT_GE(driver->GetInternal()->RefusedScanReplies(), 1u);
    EXPECT_EQ(driver->SearchModule(ToMac6(ModuleMac(1))), h);
}

TEST_F(NetTest, WithoutAdapterTheStartErrorIsReportedAndScansEndAtOnce)
{
    DriverOptions o = TestDriverOptions(env);
    o.adapters.only = {"qvnone0"};
    driver = std::make_unique<QuorvDriver>(o);
    EXPECT_EQ(driver->AdapterCount(), 0);
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(driver->ScanFirst(), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(200));
    DriverError e;
    ASSERT_TRUE(driver->GetError(0, &e, sizeof e));
    EXPECT_EQ(e.code, -11);
    EXPECT_STREQ(e.text, "pcap: unable to open network device list");
    EXPECT_FALSE(driver->GetError(0, &e, sizeof e));
    EXPECT_EQ(e.code, 0);
    EXPECT_FALSE(driver->OpenModule(0x1234, 0));
    ASSERT_TRUE(driver->GetError(0x1234, &e, sizeof e)); // unknown handle: the driver's record
    EXPECT_EQ(e.code, 1);
}

TEST_F(NetTest, ProgramDriverIsBuiltOnFirstUseAndScansOnlyWhenAsked)
{
    EXPECT_EQ(GetDriverLog(), nullptr); // nothing built during static initialisation
    StartEmulator(1);
    SetDriverOptions(TestDriverOptions(env));
    QuorvDriver& d = GetQuorvDriver();
    EXPECT_EQ(&d, &GetQuorvDriver());
    EXPECT_EQ(d.AdapterCount(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(emulator->Stats().received, 0u); // built, but silent until asked
    EXPECT_EQ(d.ScanFirst(), MacToHandle(ToMac6(ModuleMac(1))));
    EXPECT_GT(emulator->Stats().received, 0u);
}

} // namespace
