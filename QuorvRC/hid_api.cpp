#include "QuorvRC/hid_api.h"

#include <algorithm>
#include <cstring>

#include "config/logging.h"

std::atomic<HidReportCallback> HID_API::s_input{nullptr};
std::atomic<HidReportCallback> HID_API::s_second{nullptr};
std::atomic<HidConnectionCallback> HID_API::s_connection{nullptr};
std::atomic<bool> HID_API::s_reading{false};
std::atomic<bool> HID_API::s_enumerated{false};
std::atomic<int64_t> HID_API::s_lastSecondForward{-1};

HID_API::Interface::Interface() { LogMessage(22, "HID Clear isConnected=false"); }

HID_API::HID_API(HidReportCallback input, HidConnectionCallback connection, int mode, HidReportCallback second)
    : wxThread(wxTHREAD_JOINABLE), m_mode(mode), m_backend(CurrentHidBackend()), m_clock(CurrentHidClock())
{
    s_enumerated = false;
    if (input)
        s_input = input;
    if (connection)
        s_connection = connection;
    s_second = second;
    if (Create() == wxTHREAD_NO_ERROR && Run() == wxTHREAD_NO_ERROR)
        m_running = true;
}

HID_API::~HID_API()
{
    Stop();
    for (Interface* r : {&m_in, &m_second, &m_third})
        Close(*r);
    LogMessage(22, "HID-API destructor");
}

void HID_API::Stop()
{
    if (!m_running)
        return;
    m_stop = true;
    Wait();
    m_running = false;
}

void HID_API::SetVidPid(int vendor, int product)
{
    m_vendor = vendor;
    m_product = product;
}

void HID_API::EnableReading(bool on) { s_reading = on; }

bool HID_API::IsConnected() const
{
    const bool c = m_in.connected.load();
    LogMessage(22, "HID IsConnected %d", int(c));
    return c;
}

bool HID_API::WriteReport(const unsigned char* data, int length)
{
    std::lock_guard lock(m_writeLock);
    const Interface& rec = m_mode == 2 ? m_third : m_in;
    return rec.handle && length > 0 && rec.handle->SetFeature(data, size_t(length));
}

void HID_API::ClearCallbacks()
{
    s_input = nullptr;
    s_connection = nullptr;
}

bool HID_API::WaitEnumerated(int timeoutMs)
{
    for (int waited = 0; !IsEnumerated(); waited += 10) {
        if (!m_running || waited >= timeoutMs)
            return false;
        m_clock.Sleep(10);
    }
    return true;
}

bool HID_API::GetDeviceStrings(wxString& manufacturer, wxString& product, wxString& serial) const
{
    std::lock_guard lock(m_writeLock);
    if (!m_in.handle || m_in.listIndex < 0 || m_in.listIndex >= int(m_list.size()))
        return false;
    const HidDeviceInfo& d = m_list[m_in.listIndex];
    manufacturer = d.manufacturer;
    product = d.product;
    serial = d.serial;
    return true;
}

int HID_API::FirstListedDevice(HidDeviceInfo& entry)
{
    m_cursor = 1;
    return CurrentListedDevice(entry);
}

int HID_API::CurrentListedDevice(HidDeviceInfo& entry)
{
    std::lock_guard lock(m_writeLock);
    if (m_cursor < 1 || m_cursor > int(m_list.size()))
        return -1;
    entry = m_list[m_cursor - 1];
    return m_cursor;
}

int HID_API::GetFeatureReport(unsigned char* data, int length)
{
    std::lock_guard lock(m_writeLock);
    return m_in.handle && length > 0 && m_in.handle->GetFeature(data, size_t(length)) >= 0 ? 0 : -1;
}

bool HID_API::Destroying() { return m_stop.load() || TestDestroy(); }

void HID_API::Notify(int state)
{
    if (HidConnectionCallback cb = s_connection.load())
        cb(state);
}

void HID_API::Close(Interface& rec)
{
    std::lock_guard lock(m_writeLock);
    if (!rec.handle)
        return;
    rec.handle.reset();
    rec.connected = false;
    LogMessage(22, "HID free isConnected=false");
}

int HID_API::ReadTimeout(Interface& rec, unsigned char* buffer, int length, int milliseconds)
{
    if (!rec.handle || length <= 0)
        return -1;
    // The read length is the caller's buffer, whatever the device reports.
    size_t want = size_t(length);
    if (rec.handle->InputLength() > 0)
        want = std::min(want, rec.handle->InputLength());
    std::memset(buffer, 0, size_t(length));
    return rec.handle->Read(buffer, want, milliseconds);
}

bool HID_API::Listed(const std::string& path)
{
    const std::vector<HidDeviceInfo> list = m_backend.Enumerate();
    return std::any_of(list.begin(), list.end(), [&](const HidDeviceInfo& d) {
        return d.path == path && d.vendorId == m_vendor.load() && d.productId == m_product.load();
    });
}

bool HID_API::ResetAfterErrors(Interface& rec)
{
    // The counter is shared by both read interfaces and lives as long as
    // the thread; failures need not come one after the other.  A device
    // that has left the listing is given up at its first failure, though:
    // its reads fail every time, and what is held on it (a jog key) must
    // end now, not a hundred reads later.
    const bool gone = !Listed(rec.path);
    if (!gone && m_errors++ <= kMaxErrors)
        return false;
    LogMessage(22, gone ? "HID Entry Reset Device gone" : "HID Entry Reset Device due MaxError");
    m_errors = 0;
    // The written collection on the node that is read goes with it: its
    // handle is as dead, and the next pass opens both again.
    if (&rec == &m_in && m_third.handle && m_third.path == m_in.path)
        Close(m_third);
    Close(rec);
    Notify(0);
    return true;
}

bool HID_API::ReaderStopping()
{
    const HID_API* reader = dynamic_cast<const HID_API*>(wxThread::This());
    return reader && reader->m_stop.load();
}

wxThread::ExitCode HID_API::Entry()
{
    LogMessage(22, "HID Entry start");
    const bool loaded = m_backend.Init();
    Notify(0);
    unsigned char last[kReportBytes];
    unsigned char buf[kReportBytes];
    unsigned char buf2[kReportBytes];
    while (loaded && !Destroying()) {
        if (m_vendor.load() == 0 || m_product.load() == 0) {
            // Not told what to look for yet: a short pause rather than a
            // pass after pass that would keep a core busy.
            m_clock.Sleep(10);
            continue;
        }
        LogMessage(22, "HID Entry while");
        LogMessage(22, "HID Entry enumerate VID:%x,PID:%x", m_vendor.load(), m_product.load());
        {
            std::vector<HidDeviceInfo> list = m_backend.Enumerate();
            std::lock_guard lock(m_writeLock);
            m_list = std::move(list);
        }
        int ofDevice = 0; // place of the entry among the device's entries
        for (size_t i = 0; i < m_list.size(); ++i) {
            const HidDeviceInfo& d = m_list[i];
            if (d.vendorId != m_vendor.load() || d.productId != m_product.load())
                continue;
            Interface* rec = nullptr;
            switch (m_mode) {
            case 1: rec = &m_in; break;
            case 2: rec = d.collection == 0 ? &m_in : d.collection == 1 ? &m_third : nullptr; break;
            case 3: {
                // Without a USB interface number the listing order tells.
                const int itf = d.interfaceNumber >= 0 ? d.interfaceNumber : ofDevice;
                rec = itf == 0 ? &m_in : itf == 1 ? &m_second : nullptr;
                break;
            }
            default: break;
            }
            ++ofDevice;
            if (!rec)
                continue;
            std::unique_ptr<HidHandle> h = m_backend.Open(d.path);
            if (!h)
                continue; // a closed record stays closed, the next pass tries again
            {
                std::lock_guard lock(m_writeLock);
                rec->handle = std::move(h);
                rec->listIndex = int(i);
                rec->path = d.path;
                rec->connected = true;
            }
            Notify(1);
        }
        if (m_mode == 2 && m_in.handle && !m_third.handle) {
            // One node for both collections (hidraw): write where we read.
            if (std::unique_ptr<HidHandle> h = m_backend.Open(m_in.path)) {
                std::lock_guard lock(m_writeLock);
                m_third.handle = std::move(h);
                m_third.path = m_in.path;
                m_third.connected = true;
            }
        }
        s_enumerated = true;
        std::memset(last, 0x55, sizeof last);
        if (s_lastSecondForward.load() < 0)
            s_lastSecondForward = m_clock.NowMs();

        while (m_in.handle && !Destroying()) {
            bool took = false; // a report came in this pass
            // A read waits for a report only in mode 2, where the display
            // is written through a handle of its own.  In modes 1 and 3 the
            // GUI thread writes to the handle that is read, and a handle
            // serves one call at a time: a waiting read would hold every
            // display write up to the time-out.  With two interfaces (mode
            // 3) a wait on the quiet one would also hold the other back (a
            // wheel's reports would pile up, its motion go on after the
            // wheel stopped, and the kernel drop the rest).  The pause of
            // the pass is the wait then.
            const int wait = m_mode == 2 ? kReadTimeoutMs : 0;
            if (s_reading.load()) {
                const int n = ReadTimeout(m_in, buf, kReportBytes, wait);
                took = n > 0;
                const int32_t ts = m_clock.Timestamp();
                if (n < 0) {
                    if (ResetAfterErrors(m_in))
                        break;
                } else if (n > 0) {
                    bool pass = false;
                    if (m_mode != 2)
                        pass = std::memcmp(buf, last, size_t(n)) != 0;
                    else if (n == 8)
                        pass = std::memcmp(buf + 2, last + 2, 4) != 0 || buf[6] != 0;
                    else
                        pass = std::memcmp(buf + 1, last + 1, 3) != 0 || (n > 4 && buf[4] != 0);
                    if (pass) {
                        if (m_mode == 2)
                            LogMessage(22, "HID mod send event");
                        std::memcpy(last, buf, size_t(n));
                        if (HidReportCallback cb = s_input.load())
                            cb(buf, n, ts);
                    }
                }
            }
            if (m_mode == 3 && m_second.handle && s_reading.load()) {
                const int n = ReadTimeout(m_second, buf2, kReportBytes, wait);
                took = took || n > 0;
                const int32_t ts = m_clock.Timestamp();
                if (n < 0) {
                    if (ResetAfterErrors(m_second))
                        break;
                } else if (n > 0) {
                    const bool nonZero = std::any_of(buf2, buf2 + n, [](unsigned char c) { return c != 0; });
                    const int64_t now = m_clock.NowMs();
                    if (nonZero || now - s_lastSecondForward.load() > 2000) {
                        s_lastSecondForward = now;
                        if (HidReportCallback cb = s_second.load())
                            cb(buf2, n, ts);
                    }
                }
            }
            // The pause only when nothing came: a device that sends faster
            // than one report per pass would fill the kernel's queue, which
            // then drops what arrives, the last report (a key's release)
            // included, and the reader would lag ever further behind.
            if (!took)
                m_clock.Sleep(20);
        }
        LogMessage(22, "HID Entry break. mIn_device.device_handle = %d, TestDestroy()= %d", int(bool(m_in.handle)),
                   int(Destroying()));
        if (Destroying())
            break;
        // The next pass in 200 ms; a stop ends the pause at once (the start-up
        // probes one kind of device after the other and waits for each).
        for (int waited = 0; waited < 200 && !Destroying(); waited += 10)
            m_clock.Sleep(10);
    }
    return 0;
}
