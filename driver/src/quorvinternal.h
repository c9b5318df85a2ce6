// The inside of the driver below its public interface: the adapters with
// their receive threads, the map of known modules and the module scan.
#pragma once

#include "driver/src/alarmclock.h"
#include "driver/src/drivertypes.h"
#include "driver/src/netinterface.h"
#include "driver/src/networkbuffer.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <functional>
#include <shared_mutex>
#include <string>
#include <vector>

class ModuleInfo : public NetworkBuffer {
public:
    ModuleInfo(NetInterface* adapter, const uint8_t* frame, size_t caplen);
    ~ModuleInfo() override;

    // Reads the identity of a scan reply; the link goes through `adapter`.
    void NewModule(NetInterface* adapter, const uint8_t* frame, size_t caplen);
    void GetInfo(ModuleDescription& d);

    uint32_t GetHandle() const { return m_handle; }
    NetInterface* GetNetInterface();
    bool NewerThan131();
    bool AtLeast135();
    std::string GetSoftware();
    std::string GetHardware();
    std::string GetProduct();
    double GetMaxVelocity();
    void SetMaxVelocity(double v);

    ErrorRecord error;

private:
    // Guards the description fields below.
    std::mutex m_infoMutex;
    uint32_t m_handle = 0;
    bool m_newer131 = false;
    bool m_atLeast135 = false;
    NetInterface* m_netif = nullptr;
    uint32_t m_word512 = 512;
    std::string m_software, m_hardware, m_product;
    double m_maxVelocity = 0.0;
};

using ModulePtr = std::shared_ptr<ModuleInfo>;

class QuorvInternal {
public:
    explicit QuorvInternal(const AdapterSettings& settings);
    ~QuorvInternal();
    QuorvInternal(const QuorvInternal&) = delete;
    QuorvInternal& operator=(const QuorvInternal&) = delete;

    // Scan requests to `target` (broadcast: every module) through `adapter`,
    // or through every adapter when none is given; true when a module answered.
    bool ScanNetwork(const MacAddress6& target, NetInterface* adapter);
    void DispatchFrame(NetInterface* adapter, const uint8_t* frame, size_t caplen);
    void HandleScanReply(ModulePtr module, NetInterface* adapter, const uint8_t* frame, size_t caplen);

    // The module of a handle: in STAT_CONNECTED, or (lenient) also in
    // STAT_UPDATE or STAT_BROKEN.  Error 1 in the driver's record for an
    // unknown handle, error 2 in the module's record for another state.
    ModulePtr FindModule(uint32_t handle, bool lenient);
    // The map entry or null (no error recorded).
    ModulePtr LookupModule(uint32_t handle);
    // First module from `handle` on (or after it) in STAT_FREE or STAT_DOWN; 0 when none.
    uint32_t NextFreeModule(uint32_t handle, bool after);
    size_t ModuleCount();
    // Send buffers lost (NetworkBuffer::LostBuffers) by the modules known
    // now and by those that were removed.
    int LostSendBuffers();
    std::vector<uint32_t> Handles();

    ErrorRecord& OwnError() { return m_error; }
    int OwnErrorCode();
    void SetOpenMode(uint8_t mode) { m_openMode = mode; }
    AlarmClock* GetClock() { return m_clock.get(); }
    JobList* GetJobList() { return m_jobs.get(); }
    const std::vector<std::unique_ptr<NetInterface>>& Adapters() const { return m_adapters; }
    // Scan replies refused because they came from another address than the
    // one a targeted scan asked.
    uint64_t RefusedScanReplies() const { return m_refusedReplies.load(); }
    // Called on the scanning thread at the start of every scan pass (0, 1,
    // ...) before its requests go out, one pass apart (333 ms); tests act
    // between two passes through it.
    void SetScanPassHook(std::function<void(int pass)> hook);

private:
    bool ScanAccepts(const MacAddress6& source);

    std::shared_mutex m_mapLock;
    std::map<uint32_t, ModulePtr> m_map; // guarded by m_mapLock
    ErrorRecord m_error;
    std::vector<std::unique_ptr<NetInterface>> m_adapters;
    std::atomic<int> m_scans{0};
    std::atomic<uint8_t> m_openMode{0};
    std::unique_ptr<AlarmClock> m_clock;
    std::unique_ptr<JobList> m_jobs;
    uint32_t* m_status;

    std::mutex m_scanMutex;
    std::function<void(int)> m_scanPassHook; // guarded by m_scanMutex
    int m_broadcastScans = 0;                // guarded by m_scanMutex
    std::vector<MacAddress6> m_scanTargets; // guarded by m_scanMutex
    std::atomic<uint64_t> m_refusedReplies{0};
    std::atomic<int> m_lostByRemoved{0};
};
