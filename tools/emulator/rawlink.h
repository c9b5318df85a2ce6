// A raw Ethernet socket for the controller frames (EtherType 0x15B3) on one
// interface of the calling thread's network namespace.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace emu {

class RawLink {
public:
    RawLink() = default;
    ~RawLink();
    RawLink(const RawLink&) = delete;
    RawLink& operator=(const RawLink&) = delete;

    bool Open(const std::string& ifname, std::string* error);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    // A received frame's length, 0 after `timeoutMs` without one, -1 on an
    // error.  Frames this host sent are skipped.
    int Receive(uint8_t* buf, size_t capacity, int timeoutMs);
    bool Send(const uint8_t* frame, size_t len);
    const std::array<uint8_t, 6>& InterfaceMac() const { return m_mac; }

private:
    int m_fd = -1;
    int m_ifindex = 0;
    std::array<uint8_t, 6> m_mac{};
};

} // namespace emu
