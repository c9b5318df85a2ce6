// The main window's I/O poll after a link lost during a run: a real machine
// runs a program on the module emulator over a veth pair, the module falls
// silent, and the 40 ms timer ticks (PollIo, on this thread) go on for
// some seconds while the machine seeks the controller again.  Reports the
// longest tick after the cut and the ticks that took more than 0.1 s.
// Started plainly, the program runs itself again through
// tests/net/netns_run.sh, so that it only ever works inside network
// namespaces it made for the purpose, never on the machine's interfaces.
#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/common/netnsrerun.h"
#include "bench/common/realmachinehome.h"
#include "config/configfiles.h"
#include "config/parafile.h"
#include "driver/src/quorvdriver.h"
#include "interp/gcodeparser.h"
#include "io/iomapping.h"
#include "machine/generalparams.h"
#include "moduleemulator.h"
#include "motion/machinestate.h"
#include "netns.h"
#include "realmachine/realmachine.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kEstopPin = 10;
// Given both to the emulator and to the mapping table, so that the table names the very module
// that the emulator plays.
const emu::Mac kModule = {0x00, 0x1A, 0x51, 0x10, 0x20, 0x01};

// Set by SetUpProgramHome; the benchmark writes its mapping and program files there, and main
// deletes the whole directory at the end.
fs::path g_home;

bool SetUpProgramHome()
{
    g_home = qvbench::SetUpRealMachineHome("qv-bench-reconnect");
    GeneralParams& gp = GetGeneralParams();
    gp.DemoMode = 2; // hardware configured
    DriverOptions d;
    // Restricts the driver to the one interface named by the environment. main has checked that
    // this variable is set before it gets here.
    d.adapters.only = {getenv("QV_NET_DRIVER_IF")};
    SetDriverOptions(d);
    return true;
}

std::string MacText(const emu::Mac& m)
{
    // Six pairs of digits and five colons make 17 characters, so the text and its final zero fit
    // easily.
    char adr[40];
    snprintf(adr, sizeof adr, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
    return adr;
}

void BM_TicksAfterALinkLostInARun(benchmark::State& st)
{
    // These results live outside the loop: times and counts run on over iterations, and the two
    // flags stay true once set.
    double longest = 0;
    int slow = 0, ticks = 0;
    bool lost = false, reconnected = false;
    for (auto _ : st) {
        emu::ModuleEmulator::Options o;
        o.interface = getenv("QV_NET_MODULE_IF");
        o.netns = getenv("QV_NET_MODULE_NS");
        emu::ModuleEmulator emulator(o);
        emu::ModuleConfig c;
        c.mac = kModule;
        c.product = "CncVantu Morlane";
        c.software = "Sw V1.42";
        c.consumeRate = 200; // real time
        c.record = false;
        emulator.AddModule(c);
        std::string err;
        if (!emulator.Start(&err)) {
            st.SkipWithError(("emulator: " + err).c_str());
            return;
        }
        emu::EmulatedModule& module = emulator.Module(0);
        module.SetInputs(1u); // the emergency stop (bit 0) released
        module.Machine().SetEstopInput(0, true);

        const fs::path mapping = g_home / "MappingTable.txt";
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before Open reads it.
        std::ofstream(mapping) << "moduleNum=1\r\nmoduleAdr_00=" << MacText(kModule)
                               << "\r\nNumInputs=1\r\ninSignal_00=1\r\ninName_00=estop\r\ninSigType_00=1\r\ninPin_00="
                               << kEstopPin << "\r\ninInvert_00=1\r\nNumOutputs=0\r\n";
        ParaFile f(ParaFile::FindReplace);
        IoMapping& io = GetIoMapping();
        if (!f.Open(mapping.string())) {
            st.SkipWithError("mapping not written");
            return;
        }
        // The steps build on each other: the table's modules are read, then the module is checked
        // to be open, and only then are the signals mapped.
        io.ReadModules(f);
        if (io.CheckModulesOpen() != PRODUCT_CNCVANTU) {
            st.SkipWithError("the emulated module did not open");
            return;
        }
        io.ReadMapping(f);

        const fs::path program = g_home / "long.nc";
        // 300 mm at 600 mm/min, or 10 mm/s, take about 30 s, so the move is still under way when
        // the link is cut and through the 5 s of silence.
        std::ofstream(program) << "%\nG1 X300 F600\nM30\n";
        GCodeParser parser;
        parser.NewMainFile(program.string());
        // Held by pointer so that it can be destroyed before the modules and signals are cleared
        // at the end of the iteration.
        auto machine = std::make_unique<RealMachine>(&parser);
        if (!machine->InitInOut() || !machine->Start()) {
            st.SkipWithError("the machine did not connect");
            return;
        }
        parser.SetTarget(machine.get(), &RealState());
        auto tick = [&] {
            const auto t0 = Clock::now();
            machine->PollIo();
            return std::chrono::duration<double>(Clock::now() - t0).count();
        };
        // Ticks until done() is true or the time is up, without telling which. The pause of 40 ms
        // comes on top of the tick's own length, so 5 s hold at most about 125 ticks, and fewer
        // when ticks are slow. Only calls with measure set touch the results.
        auto every = [&](double seconds, const std::function<bool()>& done, bool measure) {
            const auto end = Clock::now() + std::chrono::duration<double>(seconds);
            while (Clock::now() < end && !done()) {
                const double took = tick();
                if (measure) {
                    longest = std::max(longest, took);
                    slow += took > 0.1 ? 1 : 0;
                    ++ticks;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
        };
        every(10, [&] { return machine->GetEstopState() == BackEnd::estopReady; }, false);
        machine->RunProgram();
        every(10, [&] { return module.Machine().PhysicalPosition(0) > 5 * 4000; }, false);
        // The wait above also ends by time-out, so the position is looked at again: cutting the
        // link before the axis moves would not measure a loss during a run.
        if (module.Machine().PhysicalPosition(0) <= 5 * 4000) {
            st.SkipWithError("the run did not start");
            return;
        }
        module.SetMute(true);
        // The condition is constantly false, so the ticks go on for the full 5 s of silence.
        every(5, [] { return false; }, true);
        // Read before the module answers again, since the state may change once the link is back.
        lost = lost || machine->GetEstopState() == BackEnd::estopDisconnected;
        module.SetMute(false);
        bool back = false;
        // The result is kept in back because every() returns nothing; the seconds of seeking are
        // measured as well.
        every(10, [&] { return back = machine->TakeReconnected(); }, true);
        reconnected = reconnected || back;
        // The machine goes first, while the modules and signals it was started with still exist.
        // Clearing these shared tables lets a further iteration read its mapping afresh.
        machine.reset();
        io.ClearModules();
        io.InitSignals();
    }
    st.counters["longest_tick_s"] = longest;
    st.counters["ticks_over_0_1_s"] = slow;
    st.counters["ticks"] = ticks;
    printf("after the cut: %d ticks, the longest %.3f s, %d longer than 0.1 s; link seen lost: %s, connected "
           "again: %s\n",
           ticks, longest, slow, lost ? "yes" : "no", reconnected ? "yes" : "no");
}
// This thread sleeps for most of the run, so processor time would say little; real time is
// reported instead.
BENCHMARK(BM_TicksAfterALinkLostInARun)->UseRealTime()->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Without the variables that the namespace script sets, the program starts itself again
    // through it and returns that run's result.
    if (!getenv("QV_NET_DRIVER_IF") || !getenv("QV_NET_MODULE_NS"))
        return qvbench::RunInNamespaces(argc, argv, "bench_reconnect");
    // A second guard: variables set by hand are not enough to get past it.
    if (!emu::InOwnNetns()) {
        fprintf(stderr, "bench_reconnect: not in a network namespace of its own; refusing to run\n");
        return 1;
    }
    wxInitializer wx;
    benchmark::Initialize(&argc, argv);
    SetUpProgramHome();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    // The parameter files are closed before their directory is deleted. With ec, remove_all
    // reports a failure there instead of throwing, and the exit code stays 0.
    CloseParameterFiles();
    fs::remove_all(g_home, ec);
    return 0;
}
