/*
 * Sends and receives whole Ethernet frames, header included, through a packet socket bound to one
 * interface. Open finds the interface's index and address and binds to it; Receive and Send fail
 * while no socket is open. The socket belongs to the namespace the thread was in when it called
 * Open.
 */
#include "rawlink.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace emu {

RawLink::~RawLink() { Close(); }

bool RawLink::Open(const std::string& ifname, std::string* error)
{
    auto fail = [&](const char* what) {
        // The message is built before Close, which may change errno.
        if (error)
            *error = std::string(what) + ": " + strerror(errno);
        Close();
        return false;
    };
    Close();
    // One byte is kept for the terminating zero, which the memset below supplies.
    if (ifname.empty() || ifname.size() >= IFNAMSIZ) {
        if (error)
            *error = "bad interface name";
        return false;
    }
    m_fd = socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, htons(0x15B3));
    if (m_fd < 0)
        return fail("socket");
    struct ifreq ifr;
    memset(&ifr, 0, sizeof ifr);
    memcpy(ifr.ifr_name, ifname.c_str(), ifname.size());
    if (ioctl(m_fd, SIOCGIFINDEX, &ifr) != 0)
        return fail("SIOCGIFINDEX");
    // Must be saved before the next ioctl: the index and the hardware address share a union in
    // ifreq.
    m_ifindex = ifr.ifr_ifindex;
    if (ioctl(m_fd, SIOCGIFHWADDR, &ifr) != 0)
        return fail("SIOCGIFHWADDR");
    memcpy(m_mac.data(), ifr.ifr_hwaddr.sa_data, 6);
    struct sockaddr_ll sll;
    memset(&sll, 0, sizeof sll);
    sll.sll_family = AF_PACKET;
    sll.sll_protocol = htons(0x15B3);
    sll.sll_ifindex = m_ifindex;
    if (bind(m_fd, reinterpret_cast<struct sockaddr*>(&sll), sizeof sll) != 0)
        return fail("bind");
    // The emulated modules have addresses of their own.
    struct packet_mreq mr;
    memset(&mr, 0, sizeof mr);
    mr.mr_ifindex = m_ifindex;
    mr.mr_type = PACKET_MR_PROMISC;
    // Promiscuous mode, as frames for other addresses than the interface's may otherwise be
    // dropped. It ends when the socket is closed.
    setsockopt(m_fd, SOL_PACKET, PACKET_ADD_MEMBERSHIP, &mr, sizeof mr);
    // Asks for 4 MiB, to hold bursts while the reader is busy; the system may grant less.
    int size = 4 << 20;
    setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    return true;
}

void RawLink::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

int RawLink::Receive(uint8_t* buf, size_t capacity, int timeoutMs)
{
    if (m_fd < 0)
        return -1;
    for (;;) {
        struct sockaddr_ll from;
        socklen_t fl = sizeof from;
        // Tried before any wait, so a queued frame is returned at once. A frame longer than the
        // buffer is cut to its capacity.
        ssize_t n = recvfrom(m_fd, buf, capacity, MSG_DONTWAIT, reinterpret_cast<struct sockaddr*>(&from), &fl);
        if (n >= 0) {
            if (from.sll_pkttype == PACKET_OUTGOING)
                continue;
            return int(n);
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        if (timeoutMs <= 0)
            return 0;
        struct pollfd p = {m_fd, POLLIN, 0};
        int r = poll(&p, 1, timeoutMs);
        if (r < 0 && errno != EINTR)
            return -1;
        if (r <= 0)
            return 0;
        // There is one wait per call. If it was ended by a frame this host sent, that frame is
        // skipped and the call may return 0 before the timeout is over.
        timeoutMs = 0;
    }
}

bool RawLink::Send(const uint8_t* frame, size_t len)
{
    if (m_fd < 0)
        return false;
    struct sockaddr_ll to;
    memset(&to, 0, sizeof to);
    to.sll_family = AF_PACKET;
    to.sll_ifindex = m_ifindex;
    to.sll_halen = 6;
    // The destination is the frame's first six bytes, so the frame must be at least that long.
    memcpy(to.sll_addr, frame, 6);
    ssize_t n = sendto(m_fd, frame, len, 0, reinterpret_cast<struct sockaddr*>(&to), sizeof to);
    return n == ssize_t(len);
}

} // namespace emu
