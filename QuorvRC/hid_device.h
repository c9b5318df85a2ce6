// The HID layer under the pendant readers: listing the HID interfaces of
// the system, opening one, reading input reports with a time-out and
// writing feature reports, plus the clock the reader waits by.  The program
// uses the hidraw back end of the system's hidapi library; the tests put a
// fake device (or a virtual kernel device) behind the same interface.
//
// Reports are handed over as the pendant drivers expect them: the report id
// first (0 for a device without numbered reports), then the report.
//
// Threads: a back end is used by one reader thread and, for feature
// reports, by the GUI thread; a handle serialises its own calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <wx/string.h>

struct HidDeviceInfo {
    std::string path;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t release = 0;
    wxString serial;
    wxString manufacturer;
    wxString product;
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    int interfaceNumber = -1; // USB interface number, -1 unknown
    int collection = 0;       // place among the top-level collections of one path
};

class HidHandle {
public:
    virtual ~HidHandle() = default;
    // Reads one input report into `buf` (at most `length` bytes): the byte
    // count, 0 on time-out, -1 on failure (device gone).  milliseconds < 0
    // waits without limit.
    virtual int Read(unsigned char* buf, size_t length, int milliseconds) = 0;
    // data[0] is the report id.  True when the device took it.
    virtual bool SetFeature(const unsigned char* data, size_t length) = 0;
    // data[0] is the report id; bytes read or -1.
    virtual int GetFeature(unsigned char* data, size_t length) = 0;
    // Length of the device's input reports (id byte included), 0 unknown.
    virtual size_t InputLength() const = 0;
    virtual size_t FeatureLength() const = 0;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;
    // Loads what the back end needs; false when HID is not available.
    virtual bool Init() = 0;
    // Every HID interface of the system, each top-level collection once.
    virtual std::vector<HidDeviceInfo> Enumerate() = 0;
    // Opens an interface for reading and writing; null on failure.
    virtual std::unique_ptr<HidHandle> Open(const std::string& path) = 0;
};

// The back end of the system's hidapi library (hidraw).
HidBackend& SystemHidBackend();

// Times of the reader: waits, a millisecond clock and the report stamp.
class HidClock {
public:
    virtual ~HidClock() = default;
    virtual void Sleep(int milliseconds) = 0;
    virtual int64_t NowMs() = 0;
    // Low 32 bits of ten times the UTC time in microseconds (100 ns units).
    virtual int32_t Timestamp() = 0;
};
HidClock& SystemHidClock();

// What new readers use: the system back end and clock unless a test set
// others (null restores them).  Set before a reader is made.
void SetHidBackend(HidBackend* backend);
HidBackend& CurrentHidBackend();
void SetHidClock(HidClock* clock);
HidClock& CurrentHidClock();
