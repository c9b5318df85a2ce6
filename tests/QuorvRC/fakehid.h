// A HID back end for the pendant tests: devices that the test plugs in and
// out and feeds reports to, and a clock that never waits on wall time.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "QuorvRC/hid_device.h"

namespace qvtest {

class FakeHid : public HidBackend {
public:
    struct Interface {
        HidDeviceInfo info;
        std::deque<std::vector<unsigned char>> reports;
        std::vector<std::vector<unsigned char>> features;
        bool plugged = true;
        int generation = 0; // raised by each unplug: older handles stay dead
        int failReads = 0;  // reads that fail while the device stays
        size_t inputLength = 0;
        // Reports the device sends later (fake-clock time, report).
        std::deque<std::pair<int64_t, std::vector<unsigned char>>> later;
    };
    // The kernel keeps this many reports per open device; one that arrives
    // while they wait unread is dropped, as hidraw does.
    static constexpr size_t kQueue = 64;
    std::atomic<int64_t>* now = nullptr; // the fake clock, for timed reports
    std::atomic<int> dropped{0};
    // Reads with a time-out wait on the fake clock (else they return at once).
    std::atomic<bool> timedReads{false};
    std::atomic<bool> readWaiting{false};
    std::atomic<int> writesHeld{0}; // feature writes that had to wait for a read

    bool Init() override { return available; }
    std::atomic<bool> available{true}; // false: as without a HID library

    std::vector<HidDeviceInfo> Enumerate() override
    {
        std::lock_guard lock(m_lock);
        ++passes;
        std::vector<HidDeviceInfo> v;
        for (auto& [path, itf] : m_interfaces)
            if (itf->plugged)
                v.push_back(itf->info);
        m_cv.notify_all();
        return v;
    }

    std::unique_ptr<HidHandle> Open(const std::string& path) override;

    // Adds an interface of the device (plugged in).
    void Add(int vendor, int product, const std::string& path, int interfaceNumber = -1, int collection = 0,
             size_t inputLength = 0)
    {
        std::lock_guard lock(m_lock);
        auto itf = std::make_shared<Interface>();
        itf->info.path = path;
        itf->info.vendorId = uint16_t(vendor);
        itf->info.productId = uint16_t(product);
        itf->info.interfaceNumber = interfaceNumber;
        itf->info.collection = collection;
        itf->inputLength = inputLength;
        m_interfaces[path] = itf;
    }
    void Feed(const std::string& path, std::vector<unsigned char> report)
    {
        std::lock_guard lock(m_lock);
        m_interfaces.at(path)->reports.push_back(std::move(report));
        m_reading = false;
        m_cv.notify_all();
    }
    // The device sends `reports` one every `intervalMs` from now on (fake
    // clock).
    void Stream(const std::string& path, const std::vector<std::vector<unsigned char>>& reports, int intervalMs)
    {
        std::lock_guard lock(m_lock);
        auto& itf = *m_interfaces.at(path);
        int64_t t = now ? now->load() : 0;
        for (const auto& r : reports)
            itf.later.emplace_back(t += intervalMs, r);
    }
    void SetPlugged(const std::string& path, bool plugged)
    {
        std::lock_guard lock(m_lock);
        auto& itf = *m_interfaces.at(path);
        if (itf.plugged && !plugged)
            ++itf.generation;
        itf.plugged = plugged;
        m_cv.notify_all();
    }
    // The next `count` reads of `path` fail although the device stays.
    void FailReads(const std::string& path, int count)
    {
        std::lock_guard lock(m_lock);
        m_interfaces.at(path)->failReads = count;
    }
    std::vector<std::vector<unsigned char>> Features(const std::string& path)
    {
        std::lock_guard lock(m_lock);
        return m_interfaces.at(path)->features;
    }
    // Waits (bounded) until the reader took every fed report of `path`.
    bool Drained(const std::string& path)
    {
        std::unique_lock lock(m_lock);
        return m_cv.wait_for(lock, std::chrono::seconds(5),
                             [&] { return m_interfaces.at(path)->reports.empty() && m_reading; });
    }

    std::atomic<int> passes{0};
    std::atomic<int> lastReadLength{0};
    std::atomic<int> failedReads{0};

private:
    friend class FakeHandle;
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::map<std::string, std::shared_ptr<Interface>> m_interfaces;
    bool m_reading = false;
};

class FakeHandle : public HidHandle {
public:
    FakeHandle(FakeHid& hid, std::shared_ptr<FakeHid::Interface> itf)
        : m_hid(hid), m_itf(std::move(itf)), m_generation(m_itf->generation)
    {
    }
    int Read(unsigned char* buf, size_t length, int milliseconds) override
    {
        std::unique_lock lock(m_hid.m_lock);
        m_hid.lastReadLength = int(length);
        if (!Alive() || m_itf->failReads > 0) {
            if (Alive())
                --m_itf->failReads;
            ++m_hid.failedReads;
            return -1;
        }
        Arrive();
        if (m_itf->reports.empty() && m_hid.timedReads && m_hid.now && milliseconds > 0) {
            // The read waits on the fake clock until a report comes or the
            // time-out passes, and holds the handle meanwhile, as the system
            // back end does (20 us of real time per fake millisecond).
            int64_t until = m_hid.now->load() + milliseconds;
            if (!m_itf->later.empty())
                until = std::min(until, m_itf->later.front().first);
            if (until > m_hid.now->load()) {
                m_hid.readWaiting = true;
                std::this_thread::sleep_for(std::chrono::microseconds(20 * (until - m_hid.now->load())));
                m_hid.now->store(until);
                m_hid.readWaiting = false;
            }
            Arrive();
        }
        if (m_itf->reports.empty()) {
            m_hid.m_reading = true;
            m_hid.m_cv.notify_all();
            return 0;
        }
        std::vector<unsigned char> r = std::move(m_itf->reports.front());
        m_itf->reports.pop_front();
        const size_t n = std::min(length, r.size());
        std::copy(r.begin(), r.begin() + long(n), buf);
        // Taken: the callback runs after this returns, so "drained" waits
        // for the next read.
        m_hid.m_reading = false;
        return int(n);
    }
    bool SetFeature(const unsigned char* data, size_t length) override
    {
        if (m_hid.readWaiting)
            ++m_hid.writesHeld;
        std::lock_guard lock(m_hid.m_lock);
        if (!Alive())
            return false;
        m_itf->features.emplace_back(data, data + length);
        return true;
    }
    int GetFeature(unsigned char*, size_t) override { return -1; }
    size_t InputLength() const override { return m_itf->inputLength; }
    size_t FeatureLength() const override { return 0; }

private:
    // What the device sent by now reaches the queue in its order.
    void Arrive()
    {
        while (!m_itf->later.empty() && m_hid.now && m_itf->later.front().first <= m_hid.now->load()) {
            if (m_itf->reports.size() < FakeHid::kQueue)
                m_itf->reports.push_back(std::move(m_itf->later.front().second));
            else
                ++m_hid.dropped;
            m_itf->later.pop_front();
        }
    }
    // Opened before the last unplug: dead, as a file descriptor of a device
    // node that went away, even once the device is back.
    bool Alive() const { return m_itf->plugged && m_itf->generation == m_generation; }
    FakeHid& m_hid;
    std::shared_ptr<FakeHid::Interface> m_itf;
    int m_generation;
};

inline std::unique_ptr<HidHandle> FakeHid::Open(const std::string& path)
{
    std::lock_guard lock(m_lock);
    auto it = m_interfaces.find(path);
    if (it == m_interfaces.end() || !it->second->plugged)
        return nullptr;
    return std::make_unique<FakeHandle>(*this, it->second);
}

// Waits of the reader cost no wall time beyond a yield; the millisecond
// clock runs on as the reader sleeps.
class FakeClock : public HidClock {
public:
    void Sleep(int ms) override
    {
        now += ms;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    int64_t NowMs() override { return now.load(); }
    int32_t Timestamp() override { return int32_t(now.load() * 10000); }
    std::atomic<int64_t> now{1000};
};

// Installs a fake back end and clock for the life of the object.
class FakeHidScope {
public:
    FakeHidScope()
    {
        hid.now = &clock.now;
        SetHidBackend(&hid);
        SetHidClock(&clock);
    }
    ~FakeHidScope()
    {
        SetHidBackend(nullptr);
        SetHidClock(nullptr);
    }
    FakeHid hid;
    FakeClock clock;
};

} // namespace qvtest
