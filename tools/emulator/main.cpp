// quorv_emulator: emulated controller modules on one interface, for manual
// tests of the controller link.  It only runs inside a network namespace of
// its own (for example the far end of a veth pair made by tests/net/netns_run.sh
// or by `ip netns`), never on the machine's own interfaces.
//
//   quorv_emulator --if qm1 [--netns NAME] [--modules N] [--seed S]
//                  [--drop P] [--dup P] [--reorder P] [--delay P]
//                  [--rate RECORDS_PER_S] [--seconds T]
//                  [--product TEXT] [--hw TEXT] [--sw TEXT] [--inputs WORD]
//
// By default each module is a "CncVantu Morlane" main controller with a
// firmware the program accepts ("Sw V1.42"), consuming 1000 positions a
// second, with its e-stop contact (input bit 1, Lpt1 pin11) closed, that is
// released; pressing it stops the emulated axes.  While it runs, the inputs
// of the first module change by commands on its standard input, one a line:
//
//   press | release     the e-stop button (input bit 1 open / closed)
//   inputs WORD         the whole input word (decimal or 0x.. hexadecimal)
//   set BIT | clear BIT one input bit
//   status              prints the input and output words and the positions
//   quit
//
// and by signals: SIGUSR1 presses the e-stop button, SIGUSR2 releases it.
#include "moduleemulator.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

#include <poll.h>
#include <unistd.h>

namespace {
constexpr int kEstopBit = 1;

std::atomic<bool> g_stop{false};
// -1 nothing asked, 0 release, 1 press (SIGUSR1 / SIGUSR2).
std::atomic<int> g_estopRequest{-1};
void OnSignal(int) { g_stop = true; }
void OnPress(int) { g_estopRequest = 1; }
void OnRelease(int) { g_estopRequest = 0; }

void Usage()
{
    fprintf(stderr, "usage: quorv_emulator --if IFNAME [--netns NAME] [--modules N] [--seed S]\n"
                    "       [--drop P] [--dup P] [--reorder P] [--delay P] [--rate N] [--seconds T]\n"
                    "       [--product TEXT] [--hw TEXT] [--sw TEXT] [--inputs WORD]\n"
                    "commands on standard input: press, release, inputs WORD, set BIT, clear BIT, status, quit\n");
}

// The input word the commands change (the first module's).
class Inputs {
public:
    Inputs(emu::EmulatedModule& module, uint32_t word) : m_module(module), m_word(word) { m_module.SetInputs(word); }
    void Set(uint32_t word)
    {
        m_word = word;
        m_module.SetInputs(word);
    }
    void Bit(int bit, bool on) { Set(on ? (m_word.load() | (1u << bit)) : (m_word.load() & ~(1u << bit))); }
    uint32_t Word() const { return m_word.load(); }

private:
    emu::EmulatedModule& m_module;
    std::atomic<uint32_t> m_word;
};

// One command line; false for "quit".
bool Command(const std::string& line, Inputs& inputs, emu::EmulatedModule& module)
{
    std::istringstream in(line);
    std::string word, arg;
    in >> word >> arg;
    auto number = [&](unsigned long max, unsigned long& value) {
        char* end = nullptr;
        value = strtoul(arg.c_str(), &end, 0);
        return !arg.empty() && end && *end == 0 && value <= max;
    };
    unsigned long value = 0;
    if (word.empty())
        return true;
    if (word == "quit")
        return false;
    if (word == "press")
        inputs.Bit(kEstopBit, false);
    else if (word == "release")
        inputs.Bit(kEstopBit, true);
    else if (word == "inputs" && number(0xFFFFFFFFul, value))
        inputs.Set(uint32_t(value));
    else if ((word == "set" || word == "clear") && number(31, value))
        inputs.Bit(int(value), word == "set");
    else if (word == "status") {
        printf("inputs 0x%08X outputs 0x%08X positions", inputs.Word(), module.Machine().OutputBits());
        for (int c = 0; c < 6; ++c)
            printf(" %d", module.Machine().PhysicalPosition(c));
        printf("\n");
        fflush(stdout);
        return true;
    } else {
        printf("unknown command: %s (press, release, inputs WORD, set BIT, clear BIT, status, quit)\n", line.c_str());
        fflush(stdout);
        return true;
    }
    printf("inputs 0x%08X\n", inputs.Word());
    fflush(stdout);
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    emu::ModuleEmulator::Options opt;
    emu::ModuleConfig cfg;
    cfg.product = "CncVantu Morlane";
    cfg.software = "Sw V1.42";
    cfg.consumeRate = 1000;
    uint32_t initialInputs = 1u << kEstopBit;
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
        if (a == "--help" || a == "-h") {
            Usage();
            return 0;
        }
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
        else if (a == "--inputs") initialInputs = uint32_t(strtoul(value(), nullptr, 0));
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
    emu::EmulatedModule& first = e.Module(0);
    first.Machine().SetEstopInput(kEstopBit, true);
    Inputs inputs(first, initialInputs);
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    signal(SIGUSR1, OnPress);
    signal(SIGUSR2, OnRelease);
    printf("quorv_emulator: %d module(s) on %s, first %02X:%02X:%02X:%02X:%02X:%02X \"%s\" %s %s, inputs 0x%08X\n",
           modules, opt.interface.c_str(), first.GetMac()[0], first.GetMac()[1], first.GetMac()[2], first.GetMac()[3],
           first.GetMac()[4], first.GetMac()[5], cfg.product.c_str(), cfg.hardware.c_str(), cfg.software.c_str(),
           inputs.Word());
    fflush(stdout);
    // The commands: a reader of its own that looks for a line every 100 ms,
    // so that it ends with the program.
    std::thread reader([&inputs, &first] {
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
                if (!Command(line, inputs, first))
                    g_stop = true;
            }
        }
    });
    auto start = std::chrono::steady_clock::now();
    while (!g_stop) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (const int r = g_estopRequest.exchange(-1); r >= 0) {
            inputs.Bit(kEstopBit, r == 0);
            printf("inputs 0x%08X\n", inputs.Word());
            fflush(stdout);
        }
        if (seconds > 0 && std::chrono::steady_clock::now() - start > std::chrono::duration<double>(seconds))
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
        printf("module %zu: frames %llu duplicates %llu scans %llu consumed %llu\n", m,
               (unsigned long long)c.framesIn, (unsigned long long)c.duplicates, (unsigned long long)c.scans,
               (unsigned long long)c.motionConsumed);
    }
    return 0;
}
