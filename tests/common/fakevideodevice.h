// A fake V4L2 device layer for the camera tests: it answers the device
// calls of platform::VideoDeviceOps as a V4L2 capture driver would, so the
// capture layer, libv4lconvert and the camera object run on it unchanged.
// No camera and no kernel module are needed.
//
// Each fake device has capabilities, formats (YUYV, RGB24, MJPEG), sizes
// (a discrete list, a stepwise range, or no list at all, where TRY_FMT
// answers), a driver that may adjust a size, mmap buffers that receive a
// known picture (TestPattern: a white marker in the top-left corner, wider
// than high, on dark grey, so mirrors and turns show), controls with
// automatic modes, and faults: busy at open, unplugged mid-stream, no frame
// in time (frames only when delivered), and capture nodes that are none.
// MJPEG frames are encoded by a function the test gives (the GUI tests use
// wxImage's JPEG encoder).
//
// Threads: one thread at a time (the test's).
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/videodeviceops.h"

namespace qvtest {

struct FakeControl {
    uint32_t id = 0;
    int32_t min = 0;
    int32_t max = 255;
    int32_t step = 1;
    int32_t def = 128;
    int32_t value = 128;
};

struct FakeCameraSpec {
    std::string card = "Fake Camera";
    std::vector<uint32_t> formats;  // V4L2_PIX_FMT_*; empty: YUYV
    enum class SizeList { Discrete, Stepwise, None } sizeList = SizeList::Discrete;
    // Discrete list; with SizeList::None the sizes the driver can make.
    std::vector<std::pair<int, int>> sizes = {{1280, 720}, {640, 480}, {320, 240}};
    // Stepwise range.
    int minW = 160, minH = 120, maxW = 1280, maxH = 960, stepW = 16, stepH = 8;
    // The driver rounds a width and height it sets down to a multiple of this
    // (0: not); so a set-up can end at a size other than the one asked.
    int adjustTo = 0;
    // Empty: brightness, contrast, saturation, white balance with automatic,
    // gain with automatic.
    std::vector<FakeControl> controls;
    bool noControls = false;
    bool captureNode = true;   // false: a node that can not capture (metadata)
    bool busyAtOpen = false;   // open answers EBUSY
    bool autoFrames = true;    // false: frames only through DeliverFrames
    int unplugAfterFrames = -1;  // unplugged at that frame's dequeue
    std::function<std::string(const std::vector<unsigned char>& rgb, int w, int h)> jpegEncoder;
};

// The picture of frame `frame` at w x h, as RGB triples, top row first: dark
// grey (40, 40, 40), a white marker over the top-left quarter of the width
// and eighth of the height.
std::vector<unsigned char> TestPattern(int w, int h, int frame);

class FakeVideoDevices : public platform::VideoDeviceOps {
public:
    explicit FakeVideoDevices(std::vector<FakeCameraSpec> cams);
    ~FakeVideoDevices() override;

    // --- the device calls --------------------------------------------------
    std::vector<std::string> DeviceNodes() override;
    std::string NodeName(const std::string& node) override;
    int Open(const std::string& node, int flags) override;
    int Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void* arg) override;
    void* Mmap(size_t length, int prot, int flags, int fd, off_t offset) override;
    int Munmap(void* address, size_t length) override;
    int Poll(pollfd* fds, nfds_t count, int timeoutMs) override;

    // --- the test's side ----------------------------------------------------
    FakeCameraSpec& Spec(int device) { return m_devs.at(device).spec; }
    void DeliverFrames(int device, int count) { m_devs.at(device).pending += count; }
    void Unplug(int device) { m_devs.at(device).unplugged = true; }
    void SetBusy(int device, bool busy) { m_devs.at(device).spec.busyAtOpen = busy; }
    int OpenDescriptors() const { return static_cast<int>(m_fds.size()); }
    int StreamOns(int device) const { return m_devs.at(device).streamOns; }
    int SetFormats(int device) const { return m_devs.at(device).setFormats; }
    int FramesDequeued(int device) const { return m_devs.at(device).frame; }
    bool Streaming(int device) const { return m_devs.at(device).streaming; }
    int Width(int device) const { return static_cast<int>(m_devs.at(device).fmt.width); }
    int Height(int device) const { return static_cast<int>(m_devs.at(device).fmt.height); }
    uint32_t Format(int device) const { return m_devs.at(device).fmt.pixelformat; }
    // Current value of a control, -1 when the device lacks it.
    int32_t Control(int device, uint32_t id) const;

private:
    struct Pix {
        uint32_t width = 0, height = 0, pixelformat = 0, bytesperline = 0, sizeimage = 0;
    };
    struct Buf {
        std::vector<unsigned char> data;
        bool queued = false;
        uint32_t bytesused = 0;
    };
    struct Dev {
        FakeCameraSpec spec;
        Pix fmt;
        std::vector<Buf> bufs;
        bool streaming = false;
        bool unplugged = false;
        int owner = -1;      // descriptor that holds the buffers
        int pending = 0;     // delivered frames not yet dequeued
        int frame = 0;       // frames dequeued
        int streamOns = 0;
        int setFormats = 0;
    };

    Dev* DevOf(int fd);
    bool FrameReady(const Dev& d) const;
    Pix Adjust(const Dev& d, uint32_t w, uint32_t h, uint32_t format) const;
    void Fill(Dev& d, Buf& b);
    void FreeBuffers(Dev& d);

    std::vector<Dev> m_devs;
    std::map<int, int> m_fds;  // descriptor -> device
    int m_nextFd = 7000;
};

} // namespace qvtest
