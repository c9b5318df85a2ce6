// Wired network adapters opened for the controller frames through the
// packet-capture library, and their receive threads.
#pragma once

#include "driver/src/alarmclock.h"
#include "driver/src/controllerframe.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct pcap;
typedef struct pcap pcap_t;
struct pcap_if;
typedef struct pcap_if pcap_if_t;
class QuorvInternal;

// Which adapters the driver opens.  Adapters whose name begins with one of
// the ignored prefixes are passed over (loopback, wireless, container and
// virtual bridges, the capture library's pseudo devices).  When `only` is
// not empty, exactly the adapters named there are considered, whatever the
// prefixes say (tests name their veth adapter this way).
struct AdapterSettings {
    std::vector<std::string> ignoredPrefixes;
    std::vector<std::string> only;

    AdapterSettings();
    static std::vector<std::string> DefaultIgnoredPrefixes();
};

// The capture library's device list, walked one device per call.
class AdapterList {
public:
    AdapterList() = default;
    ~AdapterList();
    AdapterList(const AdapterList&) = delete;
    AdapterList& operator=(const AdapterList&) = delete;
    // The next device (name, description); false at the end or when the
    // list cannot be fetched.
    bool Next(std::string& name, std::string& description);

private:
    bool m_fetched = false;
    bool m_failed = false;
    pcap_if_t* m_all = nullptr;
    pcap_if_t* m_pos = nullptr;
};

class InterfaceInfo {
public:
    InterfaceInfo() = default;
    virtual ~InterfaceInfo();
    InterfaceInfo(const InterfaceInfo&) = delete;
    InterfaceInfo& operator=(const InterfaceInfo&) = delete;

    // Opens the next usable adapter of the list; true when one was opened.
    bool OpenNextAdapter(AdapterList& list, const AdapterSettings& settings);
    // The adapter's current hardware address (SIOCGIFHWADDR); false when it
    // cannot be read or the adapter is not an Ethernet adapter.
    static bool ReadMac(const std::string& device, MacAddress6& mac);
    static bool IsIgnoredAdapter(const std::string& name, const AdapterSettings& settings);
    void Close();

    // Next frame: its length, -1 on an error, -2 while suspended or closing.
    // The adapter's own transmissions are skipped.
    virtual int Receive(uint8_t* frame, size_t capacity);
    // Hands a frame to the adapter; negative on failure.
    virtual int Send(const uint8_t* bytes, size_t n);

    // Frames wait in the capture, not yet taken by the receive loop (which
    // is then held up, on a loaded machine).  Looks only, reads nothing;
    // any thread.
    virtual bool FramesWaiting() const;

    const std::string& GetName() const { return m_name; }
    const std::string& GetDescription() const { return m_description; }
    const MacAddress6& GetOwnMac() const { return m_mac; }
    bool IsOpen() const { return m_handle != nullptr; }

protected:
    std::string m_name;        // up to 64 characters
    std::string m_description; // up to 256 characters
    MacAddress6 m_mac{};
    // Written by the open and, under m_sendMutex, by Close; read by the
    // receive loop (which the driver's close ends before it closes the
    // adapter) and by Send under m_sendMutex.
    std::atomic<pcap_t*> m_handle{nullptr};
    std::atomic<bool> m_suspended{false};
    std::atomic<bool> m_closing{false};
    std::mutex m_sendMutex; // guards sending on m_handle and its close
    std::atomic<int> m_selectableFd{-1}; // the capture's descriptor while open
};

class NetInterface : public InterfaceInfo {
public:
    explicit NetInterface(QuorvInternal* owner);
    ~NetInterface() override;

    void AddUser();
    void ReleaseUser();
    int Users();
    bool StartReadThread();
    // Stops the receive thread and closes the adapter.
    void Shutdown();
    void SetOpened(bool v) { m_opened = v; }
    bool IsOpened() const { return m_opened; }

private:
    void ReadThread();

    QuorvInternal* m_owner;
    std::thread m_thread;
    bool m_opened = false;
    InterthreadSignal m_signal;
    int m_users = 0;
    uint32_t* m_status;
};
