/*
 * Finds Ethernet adapters through libpcap, opens one per object and moves raw frames over it.
 * OpenNextAdapter consumes an AdapterList, so calls on several objects with the same list open one
 * adapter after another. The receive thread passes incoming frames to the owner's DispatchFrame,
 * while Send uses the same handle under a mutex. Users are counted: without one the thread sleeps
 * on m_signal, and the first one wakes it. The handle may be closed only after that thread has
 * been joined.
 */
#include "driver/src/netinterface.h"

#include "driver/src/driverlog.h"
#include "driver/src/quorvinternal.h"

#include <cstring>
#include <net/if.h>
#include <net/if_arp.h>
#include <pcap/pcap.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <system_error>
#include <unistd.h>
#include <vector>

// --- settings -----------------------------------------------------------------------
std::vector<std::string> AdapterSettings::DefaultIgnoredPrefixes()
{
    // These are compared with the start of a name, so "wl" also covers names such as wlp2s0.
    return {"lo",      "wlan",      "any",    "wl",     "docker", "virbr", "veth",
            "nflog",   "nfqueue",   "dbus",   "bluetooth", "usbmon", "tun", "tap"};
}

AdapterSettings::AdapterSettings() : ignoredPrefixes(DefaultIgnoredPrefixes()) {}

// --- device list --------------------------------------------------------------------
AdapterList::~AdapterList()
{
    if (m_all)
        pcap_freealldevs(m_all);
}

bool AdapterList::Next(std::string& name, std::string& description)
{
    // The system's list is fetched once, on the first call. After the end it is freed but
    // m_fetched stays set, so further calls return false; a new scan needs a new AdapterList.
    if (!m_fetched) {
        m_fetched = true;
        char err[PCAP_ERRBUF_SIZE] = {};
        if (pcap_findalldevs(&m_all, err) != 0) {
            print_message(0x201, "pcap_findalldevs failed: %s", err);
            m_all = nullptr;
            m_failed = true;
        }
        m_pos = m_all;
    }
    if (m_failed || !m_pos) {
        if (m_all) {
            pcap_freealldevs(m_all);
            m_all = nullptr;
            m_pos = nullptr;
        }
        return false;
    }
    name = m_pos->name ? m_pos->name : "";
    description = m_pos->description ? m_pos->description : "";
    m_pos = m_pos->next;
    return true;
}

// --- InterfaceInfo ------------------------------------------------------------------
InterfaceInfo::~InterfaceInfo()
{
    m_suspended = true;
    Close();
}

bool InterfaceInfo::IsIgnoredAdapter(const std::string& name, const AdapterSettings& s)
{
    // A non-empty list of permitted names decides alone, by exact match: an adapter named there is
    // used even if its prefix is on the ignore list.
    if (!s.only.empty()) {
        for (const auto& n : s.only)
            if (n == name)
                return false;
        return true;
    }
    for (const auto& p : s.ignoredPrefixes)
        if (!p.empty() && name.compare(0, p.size(), p) == 0)
            return true;
    return false;
}

bool InterfaceInfo::ReadMac(const std::string& device, MacAddress6& mac)
{
    // The name must leave room for the terminating zero in ifr_name; the memset below supplies it.
    if (device.empty() || device.size() >= IFNAMSIZ)
        return false;
    int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    struct ifreq ifr;
    memset(&ifr, 0, sizeof ifr);
    memcpy(ifr.ifr_name, device.c_str(), device.size());
    // Devices of another hardware type are refused, because their address would not be a 6-byte
    // Ethernet address. mac is written only on success.
    bool ok = ioctl(fd, SIOCGIFHWADDR, &ifr) == 0 && ifr.ifr_hwaddr.sa_family == ARPHRD_ETHER;
    close(fd);
    if (ok)
        memcpy(mac.data(), ifr.ifr_hwaddr.sa_data, 6);
    return ok;
}

bool InterfaceInfo::OpenNextAdapter(AdapterList& list, const AdapterSettings& settings)
{
    std::string name, description;
    while (list.Next(name, description)) {
        print_message(0x203, "Adapter found: %s", name.c_str());
        m_name = name.substr(0, 64);
        m_description = description.substr(0, 256);
        if (m_description.empty())
            print_message(0x203, " Adapter no has description");
        else
            print_message(0x203, " description: %s", m_description.c_str());
        if (IsIgnoredAdapter(m_name, settings))
            continue;
        // The address is needed later as well: Receive uses it to drop the frames this adapter
        // sent itself.
        if (!ReadMac(m_name, m_mac))
            continue;
        print_message(0x203, " MAC: %s", FormatMac(m_mac).c_str());

        char err[PCAP_ERRBUF_SIZE] = {};
        pcap_t* h = pcap_create(m_name.c_str(), err);
        if (h) {
            // The parameters of a live capture (65535 bytes, not promiscuous,
            // 10 ms read time-out), with frames handed over at once instead
            // of in blocks: acknowledgements must not wait for a block to fill.
            pcap_set_snaplen(h, 65535);
            pcap_set_promisc(h, 0);
            pcap_set_timeout(h, 10);
            pcap_set_immediate_mode(h, 1);
            int rc = pcap_activate(h);
            // Positive results are warnings and leave the capture usable; only negative ones are
            // errors. The error text belongs to the handle, so it is copied before the close.
            if (rc < 0) {
                snprintf(err, sizeof err, "%s", pcap_geterr(h));
                pcap_close(h);
                h = nullptr;
            }
        }
        if (!h) {
            print_message(0x203, " open failed: %s", err);
            continue;
        }
        // Receive looks for the sender's address at byte 6, which holds only for Ethernet headers.
        if (pcap_datalink(h) != DLT_EN10MB) {
            print_message(0x203, " open failed: %s", "not an Ethernet adapter");
            pcap_close(h);
            continue;
        }
        print_message(0x203, " open successful");
        struct bpf_program prog;
        bool filtered = false;
        if (pcap_compile(h, &prog, kCaptureFilter, 1, 0xFFFFFF) == 0) {
            filtered = pcap_setfilter(h, &prog) == 0;
            pcap_freecode(&prog);
        }
        // An adapter without the filter is given up, since its receive thread would get all the
        // traffic of the network.
        if (!filtered) {
            print_message(0x203, " pcap_setfilter() failed");
            pcap_close(h);
            continue;
        }
        // Stored only when the capture is fully set up; the failing paths above have closed their
        // handle and gone on to the next adapter.
        m_handle = h;
        m_selectableFd = pcap_get_selectable_fd(h);
        return true;
    }
    return false;
}

bool InterfaceInfo::FramesWaiting() const
{
    // The time-out of 0 makes this a pure query. It also answers false when the capture has no
    // descriptor to poll, so false does not prove that no frame is there.
    const int fd = m_selectableFd.load();
    if (fd < 0)
        return false;
    struct pollfd p = {fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

void InterfaceInfo::Close()
{
    // Withdrawn first, so that a later FramesWaiting does not poll a closed descriptor.
    m_selectableFd = -1;
    // Under the send lock: a Send on another thread either is done with the
    // handle or finds it gone.
    std::lock_guard<std::mutex> lock(m_sendMutex);
    // The exchange lets Close run twice, as it does in Shutdown and again in the base destructor.
    // The send lock does not cover Receive, so the receive thread must have ended.
    if (pcap_t* h = m_handle.exchange(nullptr))
        pcap_close(h);
}

// Returns the number of bytes copied, -2 when suspended, closing or interrupted, and another
// negative value when there is no handle or the capture failed. ReadThread waits on -2 and ends on
// the others.
int InterfaceInfo::Receive(uint8_t* frame, size_t capacity)
{
    for (;;) {
        if (m_suspended || m_closing)
            return -2;
        pcap_t* h = m_handle.load();
        if (!h)
            return -1;
        struct pcap_pkthdr* hdr;
        const u_char* data;
        int r = pcap_next_ex(h, &hdr, &data);
        if (r == PCAP_ERROR_BREAK)
            return -2;
        if (r < 0)
            return r;
        // Going round again tests the flags at the top, which is how a quiet adapter notices a
        // suspension.
        if (r == 0)
            continue; // read time-out
        size_t n = hdr->caplen;
        // Bytes 6 to 11 hold the sender's address; the length test keeps the comparison inside the
        // captured data.
        if (n > 15 && memcmp(data + 6, m_mac.data(), 6) == 0)
            continue; // our own transmission
        if (n > capacity)
            n = capacity;
        // libpcap owns data only until the next read, so the frame is copied out.
        memcpy(frame, data, n);
        return int(n);
    }
}

int InterfaceInfo::Send(const uint8_t* bytes, size_t n)
{
    std::lock_guard<std::mutex> lock(m_sendMutex);
    pcap_t* h = m_handle.load();
    if (!h)
        return -1;
    return pcap_sendpacket(h, bytes, int(n)) == 0 ? int(n) : -1;
}

// --- NetInterface -------------------------------------------------------------------
NetInterface::NetInterface(QuorvInternal* owner) : m_owner(owner), m_status(DriverStatusBlock()) {}

NetInterface::~NetInterface() { Shutdown(); }

void NetInterface::Shutdown()
{
    print_message(0x203, "NetInterface destructor, close Interface");
    // Set before the capture is interrupted and the thread woken: both ways out of waiting lead to
    // a test of this flag, and without it the thread would carry on.
    m_closing = true;
    // Makes a pending read return, which Receive reports as -2.
    if (pcap_t* h = m_handle.load())
        pcap_breakloop(h);
    // Signalling under the lock keeps the wake-up from falling between the thread's test of
    // m_closing and its wait.
    m_signal.Enter();
    m_signal.Signal();
    m_signal.Leave();
    if (m_thread.joinable()) {
        print_message(0x203, "NetInterface destructor, join thread");
        m_thread.join();
    }
    // Closed only once the receive thread no longer uses the handle.
    Close();
    print_message(0x203, "NetInterface destructor ok");
}

void NetInterface::AddUser()
{
    SectionLock lock(m_signal);
    // Only the step from 0 to 1 wakes the thread; further users just raise the count.
    if (++m_users == 1) {
        m_suspended = false;
        m_signal.Signal();
    }
}

void NetInterface::ReleaseUser()
{
    SectionLock lock(m_signal);
    // A release without a user is ignored, so the count cannot go negative. The thread is not
    // interrupted; it sees m_suspended at its next pass through Receive.
    if (m_users > 0 && --m_users == 0)
        m_suspended = true;
}

int NetInterface::Users()
{
    SectionLock lock(m_signal);
    return m_users;
}

bool NetInterface::StartReadThread()
{
    try {
        // std::thread throws when the system cannot create a thread; that becomes a plain false
        // for the caller.
        m_thread = std::thread([this] { ReadThread(); });
    } catch (const std::system_error&) {
        return false;
    }
    print_message(0x203, " ReadThread started");
    return true;
}

void NetInterface::ReadThread()
{
    print_message(0x204, "ReadThread self=%04X thread=%d", unsigned(pthread_self() & 0xFFFF),
                  int(syscall(SYS_gettid)));
    // One byte more than the capture length of 65535, so Receive does not cut a frame here.
    std::vector<uint8_t> buf(65536);
    for (;;) {
        int r = Receive(buf.data(), buf.size());
        // Tested before the result, because the -2 of an interrupted read would otherwise be taken
        // for a suspension.
        if (m_closing)
            break;
        // The progress word shows where the thread stands: 2 that stays means DispatchFrame has
        // not returned, 5 that it waits for a user, 7 that it has ended.
        StatusSet(m_status, SW_RECV_PROGRESS, 1);
        if (r == -2) {
            print_message(0x203, "ReadThread suspended");
            StatusSet(m_status, SW_RECV_PROGRESS, 4);
            m_signal.Enter();
            StatusSet(m_status, SW_RECV_PROGRESS, 5);
            // The condition is tested again after each wake-up. If a user has come back in the
            // meantime, the wait is skipped and reading goes on at once.
            while (m_users == 0 && !m_closing)
                m_signal.Wait();
            m_signal.Leave();
            print_message(0x203, "ReadThread resumed");
            continue;
        }
        if (r < 0) {
            print_message(0x201, "ReadThread aborted due to error!!!");
            break;
        }
        // Frames with nothing behind the header are dropped here and never reach the owner.
        if (r > int(kFrameHeaderSize)) {
            StatusSet(m_status, SW_RECV_PROGRESS, 2);
            m_owner->DispatchFrame(this, buf.data(), size_t(r));
            StatusSet(m_status, SW_RECV_PROGRESS, 3);
        }
        StatusSet(m_status, SW_RECV_PROGRESS, 6);
    }
    StatusSet(m_status, SW_RECV_PROGRESS, 7);
}
