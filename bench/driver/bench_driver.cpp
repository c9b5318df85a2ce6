// Controller link throughput and acknowledgement round trip on a veth pair
// to the module emulator.  Started plainly, the program runs itself again
// through tests/net/netns_run.sh, so that it only ever works inside network
// namespaces it made for the purpose, never on the machine's interfaces.
#include "bench/common/netnsrerun.h"
#include "driver/src/quorvdriver.h"
#include "driver/src/networkbuffer.h"
#include "moduleemulator.h"
#include "netns.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Pairs the driver with the emulated module it talks to. The emulator is declared first so that it
// is destroyed last: when setup fails halfway, the driver still goes before its peer.
struct Link {
    std::unique_ptr<emu::ModuleEmulator> emulator;
    std::unique_ptr<QuorvDriver> driver;
    uint32_t handle = 0;
};

// Points to the Link on main's stack; main sets it before the benchmarks run, and both of them use
// it unchecked.
Link* g_link = nullptr;
// Samples pile up over all runs of BM_AckRoundTrip, and main takes its closing figures from the
// whole set.
std::vector<double> g_rttUs;
// Each completed run of BM_PositionStream overwrites this; it stays 0 when none completes, and
// main then leaves out the sustained rate.
double g_recordsPerSecond = 0;

// The emulator has to be running before ScanFirst, or the scan finds no module to answer it. A
// handle of 0 counts as failure, and OpenModule is then not tried.
bool SetUpLink(Link& link)
{
    emu::ModuleEmulator::Options o;
    o.interface = getenv("QV_NET_MODULE_IF");
    o.netns = getenv("QV_NET_MODULE_NS");
    link.emulator = std::make_unique<emu::ModuleEmulator>(o);
    emu::ModuleConfig c;
    c.record = false;           // no logs: measure the link, not the recorder
    c.bufferCapacity = 1 << 30; // executes at once
    link.emulator->AddModule(c);
    std::string err;
    if (!link.emulator->Start(&err)) {
        fprintf(stderr, "emulator: %s\n", err.c_str());
        return false;
    }
    DriverOptions d;
    d.adapters.only = {getenv("QV_NET_DRIVER_IF")};
    link.driver = std::make_unique<QuorvDriver>(d);
    link.handle = link.driver->ScanFirst();
    return link.handle && link.driver->OpenModule(link.handle, 0);
}

void BM_PositionStream(benchmark::State& state)
{
    const int batch = int(state.range(0));
    QuorvDriver& d = *g_link->driver;
    int32_t v[3] = {0, 0, 0};
    int64_t total = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            v[0] = i;
            int32_t cmd;
            int level;
            if (!d.SendPosition(g_link->handle, v, 3, &cmd, &level)) {
                state.SkipWithError("SendPosition failed");
                return;
            }
        }
        // Waiting here, inside the timed loop, makes the rate count acknowledged records and not
        // just queued ones.
        d.Sync(g_link->handle, true);
        total += batch;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    g_recordsPerSecond = double(total) / secs;
    state.SetItemsProcessed(total);
    state.counters["records_per_s"] = g_recordsPerSecond;
}
// One iteration is 10000 records and one Sync. Real time is used because waiting for
// acknowledgements costs wall time but little CPU time.
BENCHMARK(BM_PositionStream)->Arg(10000)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_AckRoundTrip(benchmark::State& state)
{
    QuorvDriver& d = *g_link->driver;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        d.Sync(g_link->handle, true); // one Nop frame, back when acknowledged
        g_rttUs.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    // Sorts a copy, so the shared samples keep their order of arrival.
    std::vector<double> s = g_rttUs;
    std::sort(s.begin(), s.end());
    if (!s.empty()) {
        state.counters["median_us"] = s[s.size() / 2];
        // Integer arithmetic picks the index: 5000 samples give 5000 * 99 / 100 = 4950, which
        // leaves 49 samples above it.
        state.counters["p99_us"] = s[std::min(s.size() - 1, s.size() * 99 / 100)];
    }
}
BENCHMARK(BM_AckRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond)->Iterations(5000);

} // namespace

int main(int argc, char** argv)
{
    if (!getenv("QV_NET_DRIVER_IF") || !getenv("QV_NET_MODULE_NS"))
        return qvbench::RunInNamespaces(argc, argv, "bench_driver");
    // The variables alone prove nothing, as a shell could have set them, so the namespace itself
    // is checked too.
    if (!emu::InOwnNetns()) {
        fprintf(stderr, "bench_driver: not in a network namespace of its own; refusing to run\n");
        return 1;
    }
    // Comes after the rerun because Initialize removes the flags it knows from argv, and the
    // second process needs them.
    benchmark::Initialize(&argc, argv);
    Link link;
    if (!SetUpLink(link)) {
        fprintf(stderr, "bench_driver: the emulated module could not be opened\n");
        return 1;
    }
    g_link = &link;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::sort(g_rttUs.begin(), g_rttUs.end());
    if (!g_rttUs.empty()) {
        double median = g_rttUs[g_rttUs.size() / 2];
        double p99 = g_rttUs[std::min(g_rttUs.size() - 1, g_rttUs.size() * 99 / 100)];
        // A round trip frees the window: at most 8 frames of 10 records each.
        double bound = kWindowSize * kMaxRecordsPerFrame / (median * 1e-6);
        printf("\nacknowledgement round trip: median %.1f us, 99th percentile %.1f us\n", median, p99);
        // A median of 100 us gives 80 / 0.0001 s = 800000 records/s. The 8 and 10 in the text are
        // typed in, so they must follow the two constants.
        printf("window bound: 8 frames x 10 records per round trip = %.0f records/s\n", bound);
        if (g_recordsPerSecond > 0)
            printf("sustained position records: %.0f records/s (%.0f%% of the bound)\n", g_recordsPerSecond,
                   100.0 * g_recordsPerSecond / bound);
    }
    // Closes the module while the emulator can still answer, then ends the driver before its peer.
    link.driver->CloseModule(link.handle);
    link.driver.reset();
    link.emulator.reset();
    return 0;
}
