// quorv_emulator: emulated controller modules on one interface, for manual
// tests of the controller link.  It only runs inside a network namespace of
// its own (for example the far end of a veth pair made by tests/net/netns_run.sh
// or by `ip netns`), never on the machine's own interfaces.
//
//   quorv_emulator --if qm1 [options]     (--help lists them, cli.cpp)
//
// With --netns NAME the whole program moves into that namespace first.
// By default each module is a "CncVantu Morlane" main controller with a
// firmware the program accepts ("Sw V1.42"), consuming positions in real
// time, with its e-stop contact (input bit 1, Lpt1 pin11) closed, that is
// released; pressing it stops the emulated axes.  While it runs, the inputs
// of each module change by commands on its standard input, one a line
// (CommandShell), and by signals: SIGUSR1 presses the first module's e-stop
// button, SIGUSR2 releases it.
#include "cli.h"
#include "moduleemulator.h"
#include "netns.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_stop{false};
// -1 nothing asked, 0 release, 1 press (SIGUSR1 / SIGUSR2).
std::atomic<int> g_estopRequest{-1};
void OnSignal(int) { g_stop = true; }
void OnPress(int) { g_estopRequest = 1; }
void OnRelease(int) { g_estopRequest = 0; }

void Say(const std::string& text)
{
    if (text.empty())
        return;
    fputs(text.c_str(), stdout);
    fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    emu::CommandLine cli;
    std::string error;
    if (!emu::ParseCommandLine(argc, argv, cli, error)) {
        fprintf(stderr, "quorv_emulator: %s\n%s", error.c_str(), emu::HelpText().c_str());
        return 2;
    }
    if (cli.help) {
        Say(emu::HelpText());
        return 0;
    }
    // With --netns the whole program moves into that namespace before it
    // starts a thread, so that none of them stays in the one it was started
    // in.
    if (!cli.emulator.netns.empty() && !emu::EnterNetns(cli.emulator.netns, &error)) {
        fprintf(stderr, "quorv_emulator: %s\n", error.c_str());
        return 1;
    }
    emu::ModuleEmulator e(cli.emulator);
    for (int m = 0; m < cli.modules; ++m) {
        emu::ModuleConfig c = cli.module;
        c.mac = {0x00, 0x1A, 0x51, 0x00, uint8_t(m >> 8), uint8_t(m + 1)};
        e.AddModule(c);
    }
    if (!e.Start(&error)) {
        fprintf(stderr, "quorv_emulator: %s\n", error.c_str());
        return 1;
    }
    for (size_t m = 0; m < e.ModuleCount(); ++m)
        e.Module(m).Machine().SetEstopInput(emu::kCliEstopBit, true);
    emu::CommandShell shell(e, cli.inputs);
    std::mutex shellMutex;
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    signal(SIGUSR1, OnPress);
    signal(SIGUSR2, OnRelease);
    emu::EmulatedModule& first = e.Module(0);
    printf("quorv_emulator: %d module(s) on %s, first %02X:%02X:%02X:%02X:%02X:%02X \"%s\" %s %s, inputs 0x%08X, "
           "%g positions a second\n",
           cli.modules, cli.emulator.interface.c_str(), first.GetMac()[0], first.GetMac()[1], first.GetMac()[2],
           first.GetMac()[3], first.GetMac()[4], first.GetMac()[5], cli.module.product.c_str(),
           cli.module.hardware.c_str(), cli.module.software.c_str(), shell.Inputs(0), cli.module.consumeRate);
    fflush(stdout);
    // The commands: a reader of its own that looks for a line every 100 ms,
    // so that it ends with the program.
    std::thread reader([&] {
        std::string pending;
        char buffer[256];
        while (!g_stop) {
            pollfd fd{STDIN_FILENO, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0)
                continue;
            const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0)
                break; // end of input: the emulator runs on
            pending.append(buffer, size_t(n));
            for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                bool quit = false;
                std::lock_guard<std::mutex> lock(shellMutex);
                Say(shell.Execute(line, quit));
                if (quit)
                    g_stop = true;
            }
        }
    });
    auto start = std::chrono::steady_clock::now();
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (const int r = g_estopRequest.exchange(-1); r >= 0) {
            std::lock_guard<std::mutex> lock(shellMutex);
            Say(shell.PressFirst(r == 1));
        }
        if (cli.seconds > 0 && std::chrono::steady_clock::now() - start > std::chrono::duration<double>(cli.seconds))
            break;
    }
    g_stop = true;
    reader.join();
    e.Stop();
    auto s = e.Stats();
    printf("received %llu sent %llu dropped-in %llu dropped-out %llu\n", (unsigned long long)s.received,
           (unsigned long long)s.sent, (unsigned long long)s.toModule.dropped, (unsigned long long)s.toPc.dropped);
    for (size_t m = 0; m < e.ModuleCount(); ++m) {
        auto c = e.Module(m).Counters();
        printf("module %zu: frames %llu duplicates %llu scans %llu consumed %llu\n", m + 1,
               (unsigned long long)c.framesIn, (unsigned long long)c.duplicates, (unsigned long long)c.scans,
               (unsigned long long)c.motionConsumed);
    }
    return 0;
}
