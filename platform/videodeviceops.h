// The system calls through which the capture layer drives video devices
// (V4L2 character devices): open, ioctl, mmap, poll and close, and the list
// of device nodes.  The program uses the system's own calls
// (SystemVideoDeviceOps); tests put in a device layer of their own that
// answers the same calls, so the whole capture path runs without a camera.
//
// Every call keeps the system call's contract: -1 (MAP_FAILED for Mmap)
// with errno set on failure.  Threads: called by the thread that owns the
// capture object using the interface (the GUI thread in the program); an
// implementation need not be thread-safe.
#pragma once
#include <cstddef>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace platform {

class VideoDeviceOps {
public:
    virtual ~VideoDeviceOps() = default;

    // The device nodes to look at, in the order the devices are numbered
    // ("/dev/video0", "/dev/video1", ... by node number).
    virtual std::vector<std::string> DeviceNodes() = 0;
    // The name the system gives a node without opening it (for a device that
    // can not be opened now); empty when it has none.
    virtual std::string NodeName(const std::string& node) = 0;

    virtual int Open(const std::string& node, int flags) = 0;
    virtual int Close(int fd) = 0;
    virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual void* Mmap(size_t length, int prot, int flags, int fd, off_t offset) = 0;
    virtual int Munmap(void* address, size_t length) = 0;
    virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs) = 0;
};

// The system's calls on the device nodes /dev/video<N>.
std::shared_ptr<VideoDeviceOps> SystemVideoDeviceOps();

} // namespace platform
