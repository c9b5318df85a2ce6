// The hidraw back end of hidapi.
#include "QuorvRC/hid_device.h"

#include <hidapi/hidapi.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include "config/logging.h"

namespace {

// hidapi may leave a device string null; such a string becomes an empty wxString.
wxString Wide(const wchar_t* s) { return s ? wxString(s) : wxString(); }

// The hidraw node's report descriptor, from sysfs.
std::vector<unsigned char> ReportDescriptor(const std::string& path)
{
    // Only the last path component names the sysfs entry: "/dev/hidraw3" reads
    // /sys/class/hidraw/hidraw3/device/report_descriptor. A file that cannot be opened gives an
    // empty vector, which ScanDescriptor turns into "not numbered" and lengths of 0, the value for
    // unknown.
    const auto slash = path.rfind('/');
    const std::string node = slash == std::string::npos ? path : path.substr(slash + 1);
    std::ifstream in("/sys/class/hidraw/" + node + "/device/report_descriptor", std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Whether the descriptor numbers its reports (a Report ID item), and the
// longest input and feature report in bytes (id byte included).
struct DescriptorFacts {
    bool numbered = false;
    size_t input = 0;
    size_t feature = 0;
};

// Walks the descriptor item by item. Report Size, Report Count and Report ID stay in force until
// the next item of their kind, so each Input or Feature item adds size times count bits to the
// report with the current id. Output items are skipped. The longest report of each kind is picked
// at the end, because one report may be built from several items.
DescriptorFacts ScanDescriptor(const std::vector<unsigned char>& d)
{
    DescriptorFacts f;
    std::map<std::pair<int, int>, size_t> bits; // (kind, id) -> bits
    int reportSize = 0, reportCount = 0, id = 0;
    for (size_t i = 0; i < d.size();) {
        const unsigned char prefix = d[i];
        if (prefix == 0xFE) { // long item
            // A long item holds its prefix, a length byte and a tag byte before the data, hence 3
            // plus the length. The bounds test keeps a descriptor that ends right after the prefix
            // from being read past its end.
            i += 3 + (i + 1 < d.size() ? d[i + 1] : 0);
            continue;
        }
        // The low two bits code the data size as 0, 1, 2 or 4 bytes, so code 3 stands for four.
        const size_t n = (prefix & 3) == 3 ? 4 : (prefix & 3);
        uint32_t value = 0;
        // Item data is little-endian. The loop also stops at the end of the descriptor, so a
        // truncated last item yields only the bytes present.
        for (size_t k = 0; k < n && i + 1 + k < d.size(); ++k)
            value |= uint32_t(d[i + 1 + k]) << (8 * k);
        // Masking off the size bits lets one case match every data length: 0x75, a Report Size
        // with one data byte, lands on 0x74.
        switch (prefix & 0xFC) {
        case 0x74: reportSize = int(value); break;
        case 0x94: reportCount = int(value); break;
        case 0x84:
            id = int(value);
            f.numbered = true;
            break;
        // Kind 0 collects input bits and kind 2 feature bits, each under the id in force at this
        // point.
        case 0x80: bits[{0, id}] += size_t(reportSize) * size_t(reportCount); break;
        case 0xB0: bits[{2, id}] += size_t(reportSize) * size_t(reportCount); break;
        default: break;
        }
        i += 1 + n;
    }
    for (const auto& [key, b] : bits) {
        // Rounds up to whole bytes and adds one for the id. Eight fields of 8 bits are 64 bits, so
        // (64 + 7) / 8 + 1 = 9. The id byte counts for unnumbered devices too, since Read puts a 0
        // in front of their reports.
        const size_t bytes = (b + 7) / 8 + 1;
        if (key.first == 0)
            f.input = std::max(f.input, bytes);
        else
            f.feature = std::max(f.feature, bytes);
    }
    return f;
}

// Owns the opened device and closes it in the destructor. One mutex covers reads and feature
// reports, so a Read that waits holds back a SetFeature from another thread until it returns.
class HidapiHandle : public HidHandle {
public:
    HidapiHandle(hid_device* dev, const DescriptorFacts& facts) : m_dev(dev), m_facts(facts) {}
    ~HidapiHandle() override { hid_close(m_dev); }

    int Read(unsigned char* buf, size_t length, int milliseconds) override
    {
        // Must come before the id is stored, as an empty buffer has no room even for that byte.
        if (length == 0)
            return 0;
        std::lock_guard lock(m_lock);
        // Without numbered reports hidapi gives the report alone: put the
        // id 0 in front, as the drivers expect.
        const size_t skip = m_facts.numbered ? 0 : 1;
        if (skip)
            buf[0] = 0;
        const int n = hid_read_timeout(m_dev, buf + skip, length - skip, milliseconds);
        if (n < 0)
            return -1;
        // The count includes the id put in front: 8 bytes from the device return 9. A time-out
        // stays 0, so the caller does not take the lone id byte for a report.
        return n == 0 ? 0 : n + int(skip);
    }
    bool SetFeature(const unsigned char* data, size_t length) override
    {
        std::lock_guard lock(m_lock);
        return hid_send_feature_report(m_dev, data, length) >= 0;
    }
    int GetFeature(unsigned char* data, size_t length) override
    {
        std::lock_guard lock(m_lock);
        return hid_get_feature_report(m_dev, data, length);
    }
    size_t InputLength() const override { return m_facts.input; }
    size_t FeatureLength() const override { return m_facts.feature; }

private:
    hid_device* m_dev;
    DescriptorFacts m_facts;
    std::mutex m_lock;
};

class HidapiBackend : public HidBackend {
public:
    bool Init() override
    {
        std::lock_guard lock(m_lock);
        // The flag is set only after success, so a failed hid_init is tried again at the next
        // Init, Enumerate or Open.
        if (!m_init) {
            if (hid_init() != 0) {
                LogMessage(17, "Could not open the HID library");
                return false;
            }
            m_init = true;
        }
        return true;
    }

    std::vector<HidDeviceInfo> Enumerate() override
    {
        std::vector<HidDeviceInfo> list;
        if (!Init()) {
            LogMessage(17, "HID API was not initialized");
            return list;
        }
        // Zero for both ids matches every device; the reader picks out its own vendor and product
        // from the list.
        hid_device_info* all = hid_enumerate(0, 0);
        std::map<std::string, int> collections;
        for (hid_device_info* d = all; d; d = d->next) {
            HidDeviceInfo info;
            info.path = d->path ? d->path : "";
            info.vendorId = d->vendor_id;
            info.productId = d->product_id;
            info.release = d->release_number;
            info.serial = Wide(d->serial_number);
            info.manufacturer = Wide(d->manufacturer_string);
            info.product = Wide(d->product_string);
            info.usagePage = d->usage_page;
            info.usage = d->usage;
            info.interfaceNumber = d->interface_number;
            // Numbers the entries that share a path in listing order: the map starts a new path at
            // 0, so its first entry gets 0 and the next 1. Mode 2 of the reader chooses its read
            // and write interfaces by this number.
            info.collection = collections[info.path]++;
            list.push_back(std::move(info));
        }
        // Frees the whole chain, which is possible only now that its strings have been copied into
        // the list.
        hid_free_enumeration(all);
        return list;
    }

    std::unique_ptr<HidHandle> Open(const std::string& path) override
    {
        if (!Init())
            return nullptr;
        hid_device* dev = hid_open_path(path.c_str());
        if (!dev) {
            LogMessage(17, "Could not open device %s", path.c_str());
            return nullptr;
        }
        // The descriptor is scanned at each open, so a handle carries the facts of the node as it
        // is at that moment.
        return std::make_unique<HidapiHandle>(dev, ScanDescriptor(ReportDescriptor(path)));
    }

private:
    std::mutex m_lock;
    bool m_init = false;
};

class SystemClock : public HidClock {
public:
    void Sleep(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    int64_t NowMs() override
    {
        using namespace std::chrono;
        // A steady clock, so setting the system time does not disturb the intervals the reader
        // measures.
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    int32_t Timestamp() override
    {
        using namespace std::chrono;
        const auto us = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
        // The arithmetic is unsigned, so dropping the high bits is well defined. The stamp wraps
        // about every 429 seconds and may be negative; only differences over shorter spans mean
        // anything.
        return int32_t(uint32_t(uint64_t(us) * 10u));
    }
};

// Borrowed pointers, never deleted here; null selects the system object. HID_API stores the
// reference it gets when constructed, so a later change does not reach a reader that already
// exists.
std::atomic<HidBackend*> g_backend{nullptr};
std::atomic<HidClock*> g_clock{nullptr};

} // namespace

HidBackend& SystemHidBackend()
{
    static HidapiBackend backend;
    return backend;
}

HidClock& SystemHidClock()
{
    static SystemClock clock;
    return clock;
}

void SetHidBackend(HidBackend* backend) { g_backend = backend; }
HidBackend& CurrentHidBackend()
{
    HidBackend* b = g_backend.load();
    return b ? *b : SystemHidBackend();
}
void SetHidClock(HidClock* clock) { g_clock = clock; }
HidClock& CurrentHidClock()
{
    HidClock* c = g_clock.load();
    return c ? *c : SystemHidClock();
}
