// The HID reader thread of one pendant driver: finds the device by vendor
// and product id, opens up to three of its interfaces by mode, reads input
// reports (with a 100 ms time-out in mode 2, else without waiting, 20 ms
// apart while none come), passes on only the reports that matter (a
// change, or wheel motion), reports the device coming and going, lists the
// devices again after too many read errors or while the device is absent,
// and writes display and LED data as feature reports.
//
// Modes: 1 any interface of the device (the last listed wins); 2 the first
// top-level collection reads and the second is written (the XHC pendants);
// 3 interface 0 reads through the input callback and interface 1 through
// the second callback (WinPC-NC wheel).
//
// Threads: the constructor, SetVidPid, EnableReading, IsEnumerated,
// IsConnected, WriteReport, ClearCallbacks and the destructor run on the GUI
// thread; Entry and every callback on the reader thread.  The ids, flags and
// callback slots are atomics; m_writeLock guards the written handle.
// Times come from CurrentHidClock(), the device from CurrentHidBackend().
#pragma once
#include <wx/thread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "QuorvRC/hid_device.h"

using HidReportCallback = void (*)(const unsigned char* report, int length, int timestamp);
using HidConnectionCallback = void (*)(int state);

class HID_API : public wxThread {
public:
    static constexpr int kReportBytes = 50;
    static constexpr int kReadTimeoutMs = 100;
    static constexpr int kMaxErrors = 100;

    // A null input or connection callback keeps the one installed before;
    // the second callback is taken as given.  Starts the thread.
    HID_API(HidReportCallback input, HidConnectionCallback connection, int mode,
            HidReportCallback second = nullptr);
    ~HID_API() override;

    void SetVidPid(int vendor, int product);
    static void EnableReading(bool on);
    bool IsEnumerated() const { return s_enumerated.load(); }
    bool IsConnected() const;
    // data[0] is the report id; to the second collection in mode 2, else to
    // the first interface.  False when the device is absent or refuses.
    bool WriteReport(const unsigned char* data, int length);
    void ClearCallbacks();
    // Waits up to `timeoutMs` for the first listing pass; false when it did
    // not come (no HID library, no thread).  Sleeps 10 ms between looks.
    bool WaitEnumerated(int timeoutMs);
    // Ends the thread and waits for it (DestroyMe of the drivers).
    void Stop();
    // On a reader thread (in a callback): whether its end was asked for, so
    // that a wait there gives way.  False on any other thread.
    static bool ReaderStopping();

    bool GetDeviceStrings(wxString& manufacturer, wxString& product, wxString& serial) const;
    // The listing of the last pass, walked with a 1-based cursor: -1 when
    // the cursor lies outside it, else the cursor.
    int FirstListedDevice(HidDeviceInfo& entry);
    int CurrentListedDevice(HidDeviceInfo& entry);
    // A feature report of the first interface (data[0] the report id):
    // 0 on success, -1 on failure.
    int GetFeatureReport(unsigned char* data, int length);

protected:
    ExitCode Entry() override;

private:
    struct Interface {
        Interface();
        std::unique_ptr<HidHandle> handle;
        int listIndex = -1;
        std::string path;
        std::atomic<bool> connected{false};
    };
    // One read into `buffer`, never more than `length` bytes.
    int ReadTimeout(Interface& rec, unsigned char* buffer, int length, int milliseconds);
    void Close(Interface& rec);
    // Counts a failed read; true when the interface was given up for it.
    bool ResetAfterErrors(Interface& rec);
    // Whether the device's interface at `path` is still in the listing.
    bool Listed(const std::string& path);
    void Notify(int state);
    bool Destroying();

    Interface m_in, m_second, m_third;
    std::atomic<int> m_vendor{0};
    std::atomic<int> m_product{0};
    int m_mode;
    std::atomic<bool> m_stop{false};
    bool m_running = false;
    mutable std::mutex m_writeLock; // guards the handles of m_in and m_third
    std::vector<HidDeviceInfo> m_list; // written by the reader under m_writeLock
    int m_cursor = -1;
    int m_errors = 0;
    HidBackend& m_backend;
    HidClock& m_clock;

    static std::atomic<HidReportCallback> s_input;
    static std::atomic<HidReportCallback> s_second;
    static std::atomic<HidConnectionCallback> s_connection;
    static std::atomic<bool> s_reading;
    static std::atomic<bool> s_enumerated;
    static std::atomic<int64_t> s_lastSecondForward;
};
