/*
 * Serves the emulated modules from a single thread. A received frame passes the inbound fault
 * channel, is offered to the modules, and their replies pass the outbound channel to the raw link;
 * scan traffic skips both channels unless faultScans is set. Frames that a channel holds back are
 * collected by polling it on each regular pass of Run. The modules and channels are used by that
 * thread without a lock, so modules are added before Start, while the statistics have a mutex
 * because other threads read them.
 */
#include "moduleemulator.h"

#include "netns.h"
#include "rawlink.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <future>
#include <pthread.h>
#include <sched.h>

namespace emu {

// Does not jump when the wall clock is set. 2 s and 3500 ns give 2000003.
int64_t NowUs()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

struct ModuleEmulator::Link {
    RawLink raw;
};

ModuleEmulator::ModuleEmulator(const Options& options) : m_opt(options), m_link(std::make_unique<Link>())
{
    m_in = std::make_unique<FaultyChannel>(m_opt.toModule, m_opt.seed);
    // Derived from the same option, so that one seed fixes the faults of both directions while
    // each channel starts from a different value.
    m_out = std::make_unique<FaultyChannel>(m_opt.toPc, m_opt.seed * 6364136223846793005ULL + 1442695040888963407ULL);
}

ModuleEmulator::~ModuleEmulator() { Stop(); }

EmulatedModule& ModuleEmulator::AddModule(const ModuleConfig& config)
{
    // Held by pointer, so the returned reference stays valid when the vector grows.
    m_modules.push_back(std::make_unique<EmulatedModule>(config));
    return *m_modules.back();
}

bool ModuleEmulator::Start(std::string* error)
{
    // A failed Start and Stop both join the thread, so either can be followed by a new Start; a
    // second call while it runs changes nothing.
    if (m_thread.joinable())
        return true;
    std::promise<std::string> started;
    auto result = started.get_future();
    m_stop = false;
    // Entering the namespace moves only the calling thread, so the serving thread does it itself,
    // and opens the socket after it. Start waits for its one report, where an empty string means
    // success.
    m_thread = std::thread([this, &started] {
        std::string err;
        if (!m_opt.netns.empty() && !EnterNetns(m_opt.netns, &err)) {
            started.set_value(err);
            return;
        }
        // The test peer answers scans: it must never do so on the machine's
        // own interfaces.
        if (!InOwnNetns()) {
            started.set_value("refusing to run in the machine's own network namespace");
            return;
        }
        if (!m_link->raw.Open(m_opt.interface, &err)) {
            started.set_value(err);
            return;
        }
        // Above the PC's own threads where that is allowed, so that a loaded
        // machine holds up the driver under test rather than the modules.
        sched_param priority{};
        priority.sched_priority = 1;
        // A refusal is no error: the thread goes on at normal priority and the statistics say so.
        const bool realtime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &priority) == 0;
        {
            std::lock_guard<std::mutex> lock(m_statsMutex);
            m_stats.realtime = realtime;
        }
        started.set_value("");
        Run();
        m_link->raw.Close();
    });
    std::string err = result.get();
    if (!err.empty()) {
        m_thread.join();
        if (error)
            *error = err;
        return false;
    }
    return true;
}

void ModuleEmulator::Stop()
{
    // The flag is looked at once per pass, so the join waits for the current pass, or for a 20 ms
    // sleep in Reopen, to end.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

EmulatorStats ModuleEmulator::Stats()
{
    std::lock_guard<std::mutex> lock(m_statsMutex);
    EmulatorStats s = m_stats;
    return s;
}

// Bytes 14 and 15, the first after the Ethernet header, decide for frames of 16 to 21 bytes; from
// 22 bytes on byte 21 alone does.
bool ModuleEmulator::IsScanTraffic(const Frame& f) const
{
    if (f.size() < 22)
        return f.size() >= 16 && f[14] == 0xFE && f[15] == 0xFF; // RESCOM (little-endian 0xFFFE)
    return f[21] == 0xFF;                                        // identity reply
}

void ModuleEmulator::Transmit(const Frame& f)
{
    bool ok = m_link->raw.Send(f.data(), f.size());
    std::lock_guard<std::mutex> lock(m_statsMutex);
    if (ok)
        m_stats.sent++;
    else
        m_stats.sendErrors++;
}

void ModuleEmulator::SendReply(const Frame& f, int64_t now)
{
    if (!m_opt.faultScans && IsScanTraffic(f)) {
        Transmit(f);
        return;
    }
    std::vector<Frame> ready;
    m_out->Push(f, now, ready);
    for (auto& r : ready)
        Transmit(r);
}

void ModuleEmulator::Deliver(const Frame& f, int64_t now)
{
    std::vector<Frame> replies;
    for (auto& m : m_modules) {
        if (!m->Wants(f.data(), f.size()))
            continue;
        // Several modules may want the same frame; without this the replies of the first would be
        // sent again with those of the next.
        replies.clear();
        m->OnFrame(f.data(), f.size(), now, replies);
        for (auto& r : replies)
            SendReply(r, now);
    }
}

void ModuleEmulator::Reopen()
{
    m_link->raw.Close();
    while (!m_stop) {
        // Opening by name looks the index up again, so an interface that was removed and made anew
        // is found too.
        if (m_link->raw.Open(m_opt.interface, nullptr)) {
            std::lock_guard<std::mutex> lock(m_statsMutex);
            m_stats.reopened++;
            return;
        }
        struct timespec ts = {0, 20 * 1000 * 1000};
        nanosleep(&ts, nullptr);
    }
}

void ModuleEmulator::Run()
{
    std::vector<uint8_t> buf(65536);
    std::vector<Frame> ready;
    while (!m_stop) {
        int64_t now = NowUs();
        int64_t next = std::min(m_in->NextRelease(), m_out->NextRelease());
        // The wait is at most 1 ms, so that Tick and the channels get their turn on a quiet link.
        // A frame due in 300 us may therefore leave about 700 us late.
        int waitMs = 1;
        if (next != INT64_MAX && next <= now)
            waitMs = 0;
        const int64_t passStart = now;
        int n = m_link->raw.Receive(buf.data(), buf.size(), waitMs);
        now = NowUs();
        if (n >= 16 && buf[12] == 0x15 && buf[13] == 0xB3) {
            {
                std::lock_guard<std::mutex> lock(m_statsMutex);
                m_stats.received++;
            }
            Frame f(buf.begin(), buf.begin() + n);
            ready.clear();
            if (!m_opt.faultScans && IsScanTraffic(f))
                ready.push_back(std::move(f));
            else
                m_in->Push(f, now, ready);
            for (auto& r : ready)
                Deliver(r, now);
        } else if (n < 0) {
            // The interface went down (or away): serve again once it is back,
            // so that a cut link tests the driver and not the emulator.
            {
                std::lock_guard<std::mutex> lock(m_statsMutex);
                m_stats.receiveErrors++;
            }
            Reopen();
            // Starts a new pass, so the time spent in Reopen does not count as a stall.
            continue;
        }
        // Inbound comes first, so that replies to requests released here are already in the
        // outbound channel when it is polled.
        ready.clear();
        m_in->Poll(now, ready);
        for (auto& r : ready)
            Deliver(r, now);
        ready.clear();
        m_out->Poll(now, ready);
        for (auto& r : ready)
            Transmit(r);
        for (auto& m : m_modules)
            m->Tick(now);
        // A pass of 4200 us with a 1 ms wait counts as 3200 us. A frame that ends the wait early
        // can make this negative, which the maximum ignores.
        const int64_t stall = NowUs() - passStart - int64_t(waitMs) * 1000;
        {
            std::lock_guard<std::mutex> lock(m_statsMutex);
            m_stats.toModule = m_in->Counts();
            m_stats.toPc = m_out->Counts();
            m_stats.longestStallUs = std::max(m_stats.longestStallUs, stall);
        }
    }
}

} // namespace emu
