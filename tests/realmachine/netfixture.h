// The common fixture of the network tests on the real machine: the test's
// veth adapter (the test is skipped where the namespaces are missing), a
// machine reset to X Y Z with its hardware configured, the module emulator
// on the far side, and the 40 ms rhythm of the main window's timer.
// NetMachineTest adds a real machine of the test's own, started on the
// opened modules.  Tear-down clears the modules and signals, stops the
// emulator and resets the machine.
//
// Threads: the test's thread; the machine's worker and the emulator run on
// their own.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>

#include "config/parafile.h"
#include "driver/src/quorvdriver.h"
#include "interp/gcodeparser.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/machinestate.h"
#include "realmachine/realmachine.h"
#include "tests/common/testutil.h"
#include "tests/realmachine/netsetup.h"
#include "tests/realmachine/rmtest.h"

namespace rmnet {

// Calls `tick` every `ms` milliseconds until `done` holds or `seconds` are
// up; true when done.
inline bool EveryTick(const std::function<bool()>& done, double seconds, const std::function<void()>& tick,
                      int ms = 40)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (done())
            return true;
        tick();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    return done();
}

// The main module of the tests: a `product` module at ModuleMac(1) with
// firmware "Sw V1.42", consuming `consumeRate` positions a second (200 is
// real time), recording nothing.
inline emu::ModuleConfig MainModuleConfig(int consumeRate = 1000, const std::string& product = "CncVantu Morlane")
{
    emu::ModuleConfig main;
    main.mac = ModuleMac(1);
    main.product = product;
    main.software = "Sw V1.42";
    main.consumeRate = consumeRate;
    main.record = false;
    return main;
}

class NetTest : public ::testing::Test {
protected:
    // The emergency stop of StartEstopModule: input 1 on pin 10, bit 0 of
    // the module's input word.
    static constexpr int EstopPin = 10, EstopBit = 0;

    // `tempHome`: the temporary folder is also the home folder.
    explicit NetTest(bool tempHome = true) : dir(tempHome) {}

    void SetUp() override { Open(); }
    void TearDown() override
    {
        if (Ready()) { // every record said to be sent went out
            EXPECT_EQ(GetQuorvDriver().LostSendBuffers(), 0);
        }
        IoMapping& io = GetIoMapping();
        io.ClearModules();
        io.InitSignals();
        if (emulator && HasFailure()) {
            // Whether the modules could not answer for a while because the
            // emulator was not run (a loaded machine) rather than the link.
            const emu::EmulatorStats s = emulator->Stats();
            std::printf("module emulator: longest stall %.1f ms (real-time priority: %s), frames received %llu, "
                        "sent %llu\n",
                        s.longestStallUs / 1000.0, s.realtime ? "yes" : "no",
                        static_cast<unsigned long long>(s.received), static_cast<unsigned long long>(s.sent));
            std::fflush(stdout);
        }
        emulator.reset();
        AfterModules();
        rmtest::ResetMachine();
    }
    // Between the emulator's end and the machine's reset in TearDown.
    virtual void AfterModules() {}

    // The adapter, then the machine reset with `extraAxes` (as
    // rmtest::ResetMachine) and its hardware configured.  The test has
    // failed or is skipped when Ready() is false afterwards.
    void Open(std::initializer_list<int> extraAxes = {})
    {
        std::string skip, failure;
        if (!PrepareNetwork(skip, failure)) {
            if (!failure.empty())
                FAIL() << failure;
            GTEST_SKIP() << skip;
        }
        rmtest::ResetMachine(extraAxes);
        GetGeneralParams().DemoMode = 2; // hardware configured
    }
    bool Ready() const { return !IsSkipped() && !HasFatalFailure(); }

    // Every axis travels from -500 to 500; the real state without
    // transformations, mode word 0, work offset `offset` in force.
    static void WideTravel(int offset = 0)
    {
        MachineParams& mp = GetMachineParams();
        for (int n = 0; n < 9; ++n) {
            mp.Axis[n].MinPosition = -500;
            mp.Axis[n].MaxPosition = 500;
        }
        mp.ClampAxes();
        RealState().ResetTransformations();
        RealState().SetModeWord(0);
        RealState().SetCurrOffsetFromFile(offset);
    }

    // The emulator with the main module of StartEstopModule (a CncVantu,
    // five times real time, e-stop released); `mapping` gets its mapping
    // text.
    void StartEstopModule(std::string& mapping)
    {
        std::string err;
        emulator = rmnet::StartEstopModule(EstopPin, EstopBit, mapping, err);
        ASSERT_NE(emulator, nullptr) << err;
        module = &emulator->Module(0);
    }
    // The emulator with the main module of rmnet::MainModuleConfig
    // consuming `consumeRate` positions a second; with `record`, the module
    // keeps every record it carries out.
    void StartMainModule(int consumeRate = 1000, bool record = false)
    {
        std::string err;
        emu::ModuleConfig config = rmnet::MainModuleConfig(consumeRate);
        config.record = record;
        emulator = rmnet::StartEmulator(config, err);
        ASSERT_NE(emulator, nullptr) << err;
        module = &emulator->Module(0);
    }
    // `mapping` as the machine's mapping file: its modules opened (the
    // first a CncVantu), its signals assigned.
    void OpenModules(const std::string& mapping)
    {
        qvtest::WriteFile(dir / "MappingTable.txt", mapping);
        ParaFile f(ParaFile::FindReplace);
        ASSERT_TRUE(f.Open((dir / "MappingTable.txt").string()));
        IoMapping& io = GetIoMapping();
        io.ReadModules(f);
        ASSERT_EQ(io.CheckModulesOpen(), PRODUCT_CNCVANTU);
        io.ReadMapping(f);
    }

    // Where the emulated machine's axis on `channel` stands, in mm.
    double Physical(int channel) { return module->Machine().PhysicalPosition(channel) / rmtest::kCounts; }

    qvtest::TempDir dir;
    std::unique_ptr<emu::ModuleEmulator> emulator;
    emu::EmulatedModule* module = nullptr;
};

class NetMachineTest : public NetTest {
protected:
    void TearDown() override
    {
        machine.reset();
        NetTest::TearDown();
    }

    // A real machine on the opened modules, started, with `parser` (if
    // any) running its programs and, with `current`, as the current back
    // end; returns after its first cycles (the safety circuit gets ready
    // or fails).
    void StartMachine(GCodeParser* parser = nullptr, bool current = false)
    {
        machine = std::make_unique<RealMachine>(parser);
        ASSERT_TRUE(machine->InitInOut());
        ASSERT_TRUE(machine->Start());
        if (parser)
            parser->SetTarget(machine.get(), &RealState());
        if (current)
            currentBackEnd = machine.get();
        // A loaded machine takes a while for the first cycles: the time
        // bound is only there for a circuit that never settles.
        const SafetyPlc& plc = machine->GetSafety();
        Poll([&] { return plc.GetCircuitState() == 6 || plc.GetCircuitState() == 8; }, 10.0);
    }

    // The main window's side: the 40 ms I/O poll until `done` or the time
    // is up; true when done.
    bool Poll(const std::function<bool()>& done, double seconds)
    {
        return EveryTick(done, seconds, [&] { machine->PollIo(); });
    }
    bool Idle(double seconds)
    {
        return Poll([&] { return !(machine->GetState() & BackEnd::stateBusy); }, seconds);
    }

    std::unique_ptr<RealMachine> machine;
};

} // namespace rmnet
