// The module emulator: one or more emulated modules behind one interface,
// served by a thread of their own that lives in a network namespace of its
// own, with seeded faults on the frames in both directions.
//
//   emu::ModuleEmulator::Options o;
//   o.interface = "qm1234";  o.netns = "qvm-1234";  o.toModule.drop = 0.05;
//   emu::ModuleEmulator e(o);
//   e.AddModule(cfg);
//   e.Start(&error);        // refuses to run in the machine's own namespace
#pragma once

#include "emulatedmodule.h"
#include "faults.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace emu {

struct EmulatorStats {
    uint64_t received = 0;    // frames of our type that reached the emulator
    uint64_t sent = 0;
    uint64_t sendErrors = 0;
    uint64_t receiveErrors = 0; // the interface went down or away; served again after it
    uint64_t reopened = 0;      // times the link was opened again after such an error
    // The longest pass of the serving loop beyond the wait it asked for, in
    // microseconds: the longest time the modules could not answer because
    // the emulator's thread was not run (a loaded machine), not the link.
    int64_t longestStallUs = 0;
    // The serving thread runs at a real-time priority (granted only with
    // the right to ask for it), as a module's own processor is never held
    // up by the load on the PC.
    bool realtime = false;
    FaultCounts toModule;
    FaultCounts toPc;
};

class ModuleEmulator {
public:
    struct Options {
        std::string interface;   // the emulator's end of the veth pair
        std::string netns;       // namespace to serve from ("" = the caller's)
        FaultPlan toModule;      // faults on frames from the PC
        FaultPlan toPc;          // faults on the modules' replies
        uint64_t seed = 1;
        bool faultScans = false; // scan requests and identity replies meet faults too
    };

    explicit ModuleEmulator(const Options& options);
    ~ModuleEmulator();
    ModuleEmulator(const ModuleEmulator&) = delete;
    ModuleEmulator& operator=(const ModuleEmulator&) = delete;

    // Before Start.
    EmulatedModule& AddModule(const ModuleConfig& config);
    // Starts the serving thread; false (with a reason) when the namespace or
    // the interface cannot be used, or when it would be the machine's own.
    bool Start(std::string* error);
    void Stop();

    EmulatedModule& Module(size_t i) { return *m_modules.at(i); }
    size_t ModuleCount() const { return m_modules.size(); }
    EmulatorStats Stats();

private:
    void Run();
    // Opens the link again after a receive error, retrying every 20 ms
    // until it opens or the emulator stops.
    void Reopen();
    void Deliver(const Frame& f, int64_t now);
    void SendReply(const Frame& f, int64_t now);
    void Transmit(const Frame& f);
    bool IsScanTraffic(const Frame& f) const;

    Options m_opt;
    std::vector<std::unique_ptr<EmulatedModule>> m_modules;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::mutex m_statsMutex;
    EmulatorStats m_stats;
    std::unique_ptr<FaultyChannel> m_in;
    std::unique_ptr<FaultyChannel> m_out;
    struct Link;
    std::unique_ptr<Link> m_link;
};

// Microseconds on the monotonic clock.
int64_t NowUs();

} // namespace emu
