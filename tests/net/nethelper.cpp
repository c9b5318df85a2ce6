/*
 * Connects the network tests to a pair of network namespaces described by environment variables.
 * GetNetEnv is the gate: the fixture's SetUp and PrepareGlobalDriver both go through it before an
 * adapter is opened. The NetEnv it fills then supplies the module side's interface and namespace
 * to the emulator and the injector, and the driver side's interface to the driver options. In a
 * fixture test, StartDriver must come before ScanAndOpen, which uses the driver without a null
 * check.
 */
#include "tests/net/nethelper.h"

#include "driver/src/networkbuffer.h"
#include "netns.h"
#include "rawlink.h"

#include <cstdlib>
#include <thread>

namespace nettest {

static std::string Env(const char* name)
{
    // getenv returns null for an unset name, which must not reach std::string; unset and empty
    // therefore look the same to callers.
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool GetNetEnv(NetEnv& env, std::string& skip, std::string& failure)
{
    skip.clear();
    failure.clear();
    if (Env("QV_NET_UNAVAILABLE") == "1") {
        skip = "network namespaces are not available here";
        return false;
    }
    env.driverNs = Env("QV_NET_DRIVER_NS");
    env.driverIf = Env("QV_NET_DRIVER_IF");
    env.moduleNs = Env("QV_NET_MODULE_NS");
    env.moduleIf = Env("QV_NET_MODULE_IF");
    if (env.driverIf.empty() || env.moduleNs.empty() || env.moduleIf.empty()) {
        skip = "run through tests/net/netns_run.sh (ctest does)";
        return false;
    }
    // The variables alone prove nothing, since they can be set in any shell, so the namespace
    // itself is checked too. By now env is filled even though the result is false.
    if (!emu::InOwnNetns()) {
        failure = "not inside a network namespace of its own: refusing to open any adapter";
        return false;
    }
    return true;
}

DriverOptions TestDriverOptions(const NetEnv& env)
{
    DriverOptions o;
    o.adapters.only = {env.driverIf};
    o.logSection = "qvtest_no_viewer";
    return o;
}

bool PrepareGlobalDriver(NetEnv& env, std::string& skip, std::string& failure)
{
    if (!GetNetEnv(env, skip, failure))
        return false;
    SetDriverOptions(TestDriverOptions(env));
    if (GetQuorvDriver().AdapterCount() != 1) {
        failure = "the test adapter did not open";
        return false;
    }
    return true;
}

emu::Mac ModuleMac(int i) { return {0x00, 0x1A, 0x51, 0x10, 0x20, uint8_t(i)}; }

MacAddress6 ToMac6(const emu::Mac& m)
{
    MacAddress6 r;
    std::copy(m.begin(), m.end(), r.begin());
    return r;
}

bool InjectFrames(const NetEnv& env, const std::vector<std::vector<uint8_t>>& frames, std::string* error)
{
    bool ok = false;
    // On Linux a thread changes its network namespace for itself alone, so the caller stays in its
    // own. The join makes the captured references and the read of ok safe.
    std::thread t([&] {
        if (!emu::EnterNetns(env.moduleNs, error))
            return;
        if (!emu::InOwnNetns()) {
            if (error)
                *error = "injector outside its namespace";
            return;
        }
        emu::RawLink link;
        if (!link.Open(env.moduleIf, error))
            return;
        ok = true;
        for (const auto& f : frames)
            ok = link.Send(f.data(), f.size()) && ok;
    });
    t.join();
    return ok;
}

void NetTest::SetUp()
{
    std::string skip, failure;
    if (!GetNetEnv(env, skip, failure)) {
        if (!failure.empty())
            FAIL() << failure;
        GTEST_SKIP() << skip;
    }
}

void NetTest::TearDown()
{
    // TearDown also runs after a skipped or failed SetUp, when driver is still null.
    if (driver) { // every record said to be sent went out
        EXPECT_EQ(driver->LostSendBuffers(), 0);
    }
    driver.reset();
    emulator.reset();
}

void NetTest::StartEmulator(int modules, const std::function<void(int, emu::ModuleConfig&)>& tune,
                            const std::function<void(emu::ModuleEmulator::Options&)>& options)
{
    emu::ModuleEmulator::Options o;
    o.interface = env.moduleIf;
    o.netns = env.moduleNs;
    if (options)
        options(o);
    emulator = std::make_unique<emu::ModuleEmulator>(o);
    for (int i = 1; i <= modules; ++i) {
        emu::ModuleConfig c;
        c.mac = ModuleMac(i);
        c.product = "CncVantu";
        c.hardware = "Hw V1.10";
        c.software = "Sw V1.35";
        // Runs after the defaults, so tune can replace any of them, for example the address ending
        // in 1 for the first module.
        if (tune)
            tune(i, c);
        emulator->AddModule(c);
    }
    std::string err;
    ASSERT_TRUE(emulator->Start(&err)) << err;
}

void NetTest::StartDriver()
{
    driver = std::make_unique<QuorvDriver>(TestDriverOptions(env));
    ASSERT_EQ(driver->AdapterCount(), 1) << "the test adapter " << env.driverIf << " did not open";
}

uint32_t NetTest::ScanAndOpen()
{
    uint32_t h = driver->ScanFirst();
    // ASSERT macros need a void function, so a failed scan is recorded and the steps below still
    // run with handle 0.
    EXPECT_NE(h, 0u);
    EXPECT_TRUE(driver->OpenModule(h, 0));
    EXPECT_EQ(driver->GetModuleState(h), STAT_CONNECTED);
    return h;
}

} // namespace nettest
