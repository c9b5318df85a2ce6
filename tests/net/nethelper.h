// Support of the network tests: they run through tests/net/netns_run.sh,
// which puts the test program into a network namespace of its own, joined
// by a veth pair to a second namespace, where the module emulator serves
// from a thread of the test.  Nothing here ever touches the machine's own
// interfaces: a test that finds itself outside such a namespace stops.
#pragma once

#include "driver/src/quorvdriver.h"
#include "moduleemulator.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace nettest {

struct NetEnv {
    std::string driverNs, driverIf, moduleNs, moduleIf;
};

// Reads the environment of netns_run.sh.  `skip` tells why the tests cannot
// run here (no namespaces available); an empty `skip` with a false result
// means the test must fail (it would run on the machine's interfaces).
bool GetNetEnv(NetEnv& env, std::string& skip, std::string& failure);

// Driver options that open exactly the test's veth adapter.
DriverOptions TestDriverOptions(const NetEnv& env);
// GetNetEnv, then the program's one driver (GetQuorvDriver) set to open
// exactly the test's adapter; false with `failure` also when that adapter
// did not open.
bool PrepareGlobalDriver(NetEnv& env, std::string& skip, std::string& failure);

// The MAC address of emulated module i (1-based numbering in the last byte).
emu::Mac ModuleMac(int i);
MacAddress6 ToMac6(const emu::Mac& m);

// Sends raw frames from the emulator's namespace (a short-lived thread of
// its own joins it), for frames no emulated module would send.
bool InjectFrames(const NetEnv& env, const std::vector<std::vector<uint8_t>>& frames, std::string* error);

class NetTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the emulator with `modules` modules; `tune` may change each
    // module's configuration and the emulator options before the start.
    void StartEmulator(int modules,
                       const std::function<void(int, emu::ModuleConfig&)>& tune = nullptr,
                       const std::function<void(emu::ModuleEmulator::Options&)>& options = nullptr);
    void StartDriver();
    // Scan and open the first module; its handle.
    uint32_t ScanAndOpen();

    NetEnv env;
    std::unique_ptr<emu::ModuleEmulator> emulator;
    std::unique_ptr<QuorvDriver> driver;
};

} // namespace nettest
