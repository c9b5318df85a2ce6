// quorv_emulator: emulated controller modules on one interface, for manual
// tests of the controller link.  It only runs inside a network namespace of
// its own (for example the far end of a veth pair made by tests/net/netns_run.sh
// or by `ip netns`), never on the machine's own interfaces.
//
//   quorv_emulator --if qm1 [--netns NAME] [--modules N] [--seed S]
//                  [--drop P] [--dup P] [--reorder P] [--delay P]
//                  [--rate RECORDS_PER_S] [--seconds T]
//                  [--product TEXT] [--hw TEXT] [--sw TEXT]
#include "moduleemulator.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {
std::atomic<bool> g_stop{false};
void OnSignal(int) { g_stop = true; }

void Usage()
{
    fprintf(stderr, "usage: quorv_emulator --if IFNAME [--netns NAME] [--modules N] [--seed S]\n"
                    "       [--drop P] [--dup P] [--reorder P] [--delay P] [--rate N] [--seconds T]\n"
                    "       [--product TEXT] [--hw TEXT] [--sw TEXT]\n");
}
} // namespace

int main(int argc, char** argv)
{
    emu::ModuleEmulator::Options opt;
    emu::ModuleConfig cfg;
    int modules = 1;
    double seconds = 0;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                Usage();
                exit(2);
            }
            return argv[++i];
        };
        if (a == "--if") opt.interface = value();
        else if (a == "--netns") opt.netns = value();
        else if (a == "--modules") modules = atoi(value());
        else if (a == "--seed") opt.seed = strtoull(value(), nullptr, 10);
        else if (a == "--drop") opt.toModule.drop = opt.toPc.drop = atof(value());
        else if (a == "--dup") opt.toModule.duplicate = atof(value());
        else if (a == "--reorder") opt.toModule.reorder = atof(value());
        else if (a == "--delay") opt.toModule.delay = atof(value());
        else if (a == "--rate") cfg.consumeRate = atof(value());
        else if (a == "--seconds") seconds = atof(value());
        else if (a == "--product") cfg.product = value();
        else if (a == "--hw") cfg.hardware = value();
        else if (a == "--sw") cfg.software = value();
        else {
            Usage();
            return 2;
        }
    }
    if (opt.interface.empty() || modules < 1 || modules > 200) {
        Usage();
        return 2;
    }
    cfg.record = false;
    emu::ModuleEmulator e(opt);
    for (int m = 0; m < modules; ++m) {
        emu::ModuleConfig c = cfg;
        c.mac = {0x00, 0x1A, 0x51, 0x00, uint8_t(m >> 8), uint8_t(m + 1)};
        e.AddModule(c);
    }
    std::string err;
    if (!e.Start(&err)) {
        fprintf(stderr, "quorv_emulator: %s\n", err.c_str());
        return 1;
    }
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    auto start = std::chrono::steady_clock::now();
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (seconds > 0 && std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds))
            break;
    }
    e.Stop();
    auto s = e.Stats();
    printf("received %llu sent %llu dropped-in %llu dropped-out %llu\n", (unsigned long long)s.received,
           (unsigned long long)s.sent, (unsigned long long)s.toModule.dropped, (unsigned long long)s.toPc.dropped);
    for (size_t m = 0; m < e.ModuleCount(); ++m) {
        auto c = e.Module(m).Counters();
        printf("module %zu: frames %llu duplicates %llu scans %llu consumed %llu\n", m,
               (unsigned long long)c.framesIn, (unsigned long long)c.duplicates, (unsigned long long)c.scans,
               (unsigned long long)c.motionConsumed);
    }
    return 0;
}
