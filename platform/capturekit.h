// The capture layer of the camera module on V4L2 (linux/videodev2.h): it
// lists the video capture devices, sets one up at the size nearest to a
// request, streams it through memory-mapped buffers and turns every frame
// (YUYV, MJPEG and the other formats libv4lconvert knows) into 8-bit RGB
// triples, top row first.  It also reads and sets the ten picture settings
// of the camera module as V4L2 controls.  All device access goes through a
// VideoDeviceOps, libv4lconvert included (created over the same interface).
//
// Devices are numbered 0 .. GetDeviceCount()-1 in node order after
// ListDevices; at most MaxDevices are listed.  Sizes are in pixels; a frame
// is width x height x 3 bytes.
//
// Grabbing never blocks: IsFrameNew dequeues what the driver has finished
// (poll with time-out 0, DQBUF on a non-blocking descriptor), converts the
// newest frame and gives the buffers back.  There are no threads of its own.
//
// Threads: every operation runs on the thread that owns the object (the GUI
// thread in the program).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/videodeviceops.h"

struct v4lconvert_data;

namespace platform {

// One capture size in pixels.
struct CaptureSize {
    int width = 0;
    int height = 0;
    bool operator==(const CaptureSize&) const = default;
};

// The picture settings by key (the camera module's property numbers).
enum CaptureProperty {
    PropBrightness = 0,
    PropContrast = 1,
    PropHue = 2,
    PropSaturation = 3,
    PropSharpness = 4,
    PropGamma = 5,
    PropColorEnable = 6,
    PropWhiteBalance = 7,
    PropBacklightCompensation = 8,
    PropGain = 9,
    PropCount = 10
};

// Control modes of a picture setting.
enum CaptureFlags { CaptureAuto = 1, CaptureManual = 2 };

// Answer of GetSetting.
struct CaptureSetting {
    long min = 0;
    long max = 0;
    long step = 0;
    long value = 0;
    long flags = CaptureManual;
    long defaultValue = 0;
};

class CaptureKit {
public:
    static constexpr int MaxDevices = 20;

    // The 16 standard sizes that are tried on a device that does not list
    // its sizes, largest first.
    static const std::vector<CaptureSize>& StandardSizes();

    // `ops` null: the system's device calls.
    explicit CaptureKit(std::shared_ptr<VideoDeviceOps> ops = nullptr);
    ~CaptureKit();  // stops every device
    CaptureKit(const CaptureKit&) = delete;
    CaptureKit& operator=(const CaptureKit&) = delete;

    // Diagnostic lines to stderr (off by default).
    void SetVerbose(bool on) { m_verbose = on; }

    // Lists the capture devices (nodes that can capture and stream, or that
    // are busy now); answers their number.  A device that is set up keeps its
    // place only while the list is not taken again.
    int ListDevices();
    int GetDeviceCount() const { return static_cast<int>(m_devices.size()); }
    // The device's name (its card name); empty for an index outside the list.
    std::string GetDeviceName(int device) const;
    std::string GetDeviceNode(int device) const;

    // Sets the device up at the offered size nearest to width x height (the
    // smallest sum of width and height differences; 10000 x 10000 gives the
    // largest) and starts its stream.  False for an index outside the list,
    // a device that is set up already, or a failed set-up.
    bool SetupDevice(int device, int width, int height);
    bool IsSetUp(int device) const;
    // Stops the stream and closes the device; it can be set up again.
    void StopDevice(int device);

    // The current capture size (0 when not set up) and the size of one frame
    // in bytes (width x height x 3).
    int GetWidth(int device) const;
    int GetHeight(int device) const;
    int GetSize(int device) const;

    // The sizes the device offers, from its size list (VIDIOC_ENUM_FRAMESIZES
    // of every format; stepwise ranges give the standard sizes within them
    // and their largest size), else the distinct answers of VIDIOC_TRY_FMT
    // for the standard sizes.  Largest (width + height) first, no repeats.
    // No stream is set up for it; a device not set up is opened for the
    // query.  Empty when the device can not be asked.
    std::vector<CaptureSize> EnumerateSizes(int device);
    // The size of `sizes` nearest to the request (see SetupDevice).
    static CaptureSize NearestSize(const std::vector<CaptureSize>& sizes, int width, int height);

    // True when a new frame was converted since the last GetPixels.  A device
    // that went away (unplugged) is stopped and answers false from then on.
    bool IsFrameNew(int device);
    // Copies the last converted frame into `dest` (RGB triples, top row
    // first); false when there is none or it does not fit `destBytes`.
    bool GetPixels(int device, unsigned char* dest, size_t destBytes);
    // Frames converted since the set-up (for diagnostics and tests).
    uint64_t GetFrameCount(int device) const;

    // Picture settings (CaptureProperty keys).  GetSetting answers false for
    // a setting the device lacks.  Flags: CaptureAuto switches the setting's
    // automatic mode on (white balance, gain, hue; the value is not sent),
    // CaptureManual switches it off and sends the value.
    bool GetSetting(int device, int key, CaptureSetting& out);
    bool SetSetting(int device, int key, long value, long flags);

private:
    struct Buffer {
        void* start = nullptr;
        size_t length = 0;
    };
    struct Device {
        std::string node;
        std::string name;
        int fd = -1;
        bool streaming = false;
        v4lconvert_data* convert = nullptr;
        uint32_t srcFormat = 0;
        uint32_t srcBytesPerLine = 0;
        uint32_t srcSizeImage = 0;
        uint32_t srcField = 0;
        int width = 0;
        int height = 0;
        std::vector<Buffer> buffers;
        std::vector<unsigned char> rgb;  // last converted frame
        bool fresh = false;
        bool hasFrame = false;
        uint64_t frames = 0;
    };

    Device* Dev(int device);
    const Device* Dev(int device) const;
    bool StartStream(Device& d, int width, int height);
    void Release(Device& d);
    int OpenNode(const std::string& node);
    int QueryFd(int device, bool& opened);
    std::vector<CaptureSize> ListSizes(int fd);
    int Xioctl(int fd, unsigned long request, void* arg);
    void Log(const char* fmt, ...) const;

    std::shared_ptr<VideoDeviceOps> m_ops;
    std::vector<Device> m_devices;
    bool m_verbose = false;
};

} // namespace platform
