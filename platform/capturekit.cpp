/*
 * Lists V4L2 capture devices, streams from them and hands out their frames as packed RGB.
 * ListDevices fills the table whose indices the other methods take; SetupDevice then negotiates a
 * size, maps the driver's buffers and starts the stream. The caller polls IsFrameNew, which
 * fetches and converts the newest usable frame, and copies it out with GetPixels. Release undoes a
 * set-up at whatever stage it is, and serves failed starts, stops, lost devices, relisting and
 * destruction alike. Size and control queries also work on a device that is not set up, by opening
 * it for the length of the call.
 */
#include "platform/capturekit.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <libv4l-plugin.h>
#include <libv4lconvert.h>
#include <linux/videodev2.h>
#include <sys/mman.h>

namespace platform {
namespace {

// The number asked for; the driver may grant another, so StartStream loops over the count it gets
// back.
constexpr int BufferCount = 4;

// libv4lconvert reaches the device through the same calls as the layer.
int OpsIoctl(void* priv, int fd, unsigned long request, void* arg)
{
    // `priv` is the m_ops pointer that StartStream gives to the converter; Release destroys the
    // converter while m_ops is still held.
    return static_cast<VideoDeviceOps*>(priv)->Ioctl(fd, request, arg);
}
// Fails as read(2) would. Frames reach the converter from mapped buffers, so nothing here reads
// them from the descriptor.
ssize_t OpsRead(void*, int, void*, size_t)
{
    errno = EINVAL;
    return -1;
}
ssize_t OpsWrite(void*, int, const void*, size_t)
{
    errno = EINVAL;
    return -1;
}
void* OpsInit(int) { return nullptr; }
void OpsClose(void*) {}

// Filled by position, so the order must follow the library's struct: init, close, ioctl, read,
// write, then null entries.
const libv4l_dev_ops ConvertOps = {OpsInit, OpsClose, OpsIoctl, OpsRead, OpsWrite,
                                   nullptr, nullptr,  nullptr,  nullptr, nullptr,
                                   nullptr, nullptr};

// The V4L2 control of each property, and the control that switches it to
// automatic (0: none).  "ColorEnable" is the inverse of a colour killer.
struct ControlMap {
    uint32_t id;
    uint32_t autoId;
    bool inverted;
};
// Indexed directly by the property key, so the rows must stay in the order of the key numbers.
const ControlMap Controls[PropCount] = {
    {V4L2_CID_BRIGHTNESS, 0, false},
    {V4L2_CID_CONTRAST, 0, false},
    {V4L2_CID_HUE, V4L2_CID_HUE_AUTO, false},
    {V4L2_CID_SATURATION, 0, false},
    {V4L2_CID_SHARPNESS, 0, false},
    {V4L2_CID_GAMMA, 0, false},
    {V4L2_CID_COLOR_KILLER, 0, true},
    {V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CID_AUTO_WHITE_BALANCE, false},
    {V4L2_CID_BACKLIGHT_COMPENSATION, 0, false},
    {V4L2_CID_GAIN, V4L2_CID_AUTOGAIN, false},
};

bool CanCapture(const v4l2_capability& cap)
{
    // `capabilities` describes the whole physical device, `device_caps` the opened node. Without
    // this choice, a node that carries no video would pass because a sibling node captures.
    const uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    return (caps & V4L2_CAP_VIDEO_CAPTURE) && (caps & V4L2_CAP_STREAMING);
}

std::string CardName(const v4l2_capability& cap)
{
    const char* card = reinterpret_cast<const char*>(cap.card);
    // The field is a fixed array that may be filled without a terminator, so the length is bounded
    // by its size.
    return std::string(card, strnlen(card, sizeof cap.card));
}

// Keeps the order of first appearance and drops duplicates. A driver's unsigned size too large for
// an int arrives here as a negative number and is dropped too.
void AddSize(std::vector<CaptureSize>& sizes, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    const CaptureSize s{w, h};
    if (std::find(sizes.begin(), sizes.end(), s) == sizes.end())
        sizes.push_back(s);
}

} // namespace

const std::vector<CaptureSize>& CaptureKit::StandardSizes()
{
    static const std::vector<CaptureSize> sizes = {
        {2560, 1920}, {2450, 1440}, {2048, 1536}, {1920, 1080}, {1600, 1200}, {1280, 720},
        {1280, 960},  {1024, 768},  {800, 600},   {800, 450},   {640, 480},   {640, 360},
        {480, 360},   {480, 270},   {320, 240},   {320, 180},
    };
    return sizes;
}

CaptureKit::CaptureKit(std::shared_ptr<VideoDeviceOps> ops)
    : m_ops(ops ? std::move(ops) : SystemVideoDeviceOps())
{
}

CaptureKit::~CaptureKit()
{
    for (Device& d : m_devices)
        Release(d);
}

void CaptureKit::Log(const char* fmt, ...) const
{
    if (!m_verbose)
        return;
    va_list args;
    va_start(args, fmt);
    std::fputs("capture: ", stderr);
    std::vfprintf(stderr, fmt, args);
    std::fputc('\n', stderr);
    va_end(args);
}

// Repeats a call that a signal interrupted, so callers see -1 for real failures only, with errno
// still set.
int CaptureKit::Xioctl(int fd, unsigned long request, void* arg)
{
    int rc;
    do {
        rc = m_ops->Ioctl(fd, request, arg);
    } while (rc == -1 && errno == EINTR);
    return rc;
}

// O_NONBLOCK lets VIDIOC_DQBUF return EAGAIN when no frame is ready; the drain loop in IsFrameNew
// ends on that and would otherwise wait.
int CaptureKit::OpenNode(const std::string& node) { return m_ops->Open(node, O_RDWR | O_NONBLOCK); }

// Null for an index outside the table. The pointer goes into m_devices, so it must not be kept
// across ListDevices, which refills the table.
CaptureKit::Device* CaptureKit::Dev(int device)
{
    return device >= 0 && device < static_cast<int>(m_devices.size()) ? &m_devices[device] : nullptr;
}

const CaptureKit::Device* CaptureKit::Dev(int device) const
{
    return device >= 0 && device < static_cast<int>(m_devices.size()) ? &m_devices[device] : nullptr;
}

// Stops the running streams first, then rebuilds the table. Indices from an earlier call may mean
// another device afterwards, and a device that was set up needs SetupDevice again.
int CaptureKit::ListDevices()
{
    for (Device& d : m_devices)
        Release(d);
    m_devices.clear();
    for (const std::string& node : m_ops->DeviceNodes()) {
        // The limit counts the devices accepted, not the nodes tried.
        if (static_cast<int>(m_devices.size()) >= MaxDevices)
            break;
        Device d;
        d.node = node;
        const int fd = OpenNode(node);
        if (fd < 0) {
            // Busy now (another program holds it): listed, its set-up will
            // tell.  Anything else is no device of ours.
            if (errno != EBUSY)
                continue;
            // A busy node could not be opened to ask for its card name, so the name comes from
            // NodeName, or is the node path when that is empty.
            d.name = m_ops->NodeName(node);
            if (d.name.empty())
                d.name = node;
        } else {
            v4l2_capability cap{};
            const bool ok = Xioctl(fd, VIDIOC_QUERYCAP, &cap) == 0 && CanCapture(cap);
            // Opened just for the question; SetupDevice opens the node again.
            m_ops->Close(fd);
            if (!ok)
                continue;
            d.name = CardName(cap);
        }
        Log("device %zu: %s (%s)", m_devices.size(), d.name.c_str(), node.c_str());
        m_devices.push_back(std::move(d));
    }
    return GetDeviceCount();
}

std::string CaptureKit::GetDeviceName(int device) const
{
    const Device* d = Dev(device);
    return d ? d->name : std::string();
}

std::string CaptureKit::GetDeviceNode(int device) const
{
    const Device* d = Dev(device);
    return d ? d->node : std::string();
}

bool CaptureKit::IsSetUp(int device) const
{
    const Device* d = Dev(device);
    return d && d->fd >= 0;
}

// The distance is the width difference plus the height difference, and a tie goes to the earlier
// entry. For 720x540, both 800x600 and 640x480 are 80 + 60 = 140 away, so the larger wins in a
// list sorted as ListSizes does. An empty list gives a default CaptureSize, which StartStream
// avoids by checking first.
CaptureSize CaptureKit::NearestSize(const std::vector<CaptureSize>& sizes, int width, int height)
{
    CaptureSize best;
    long bestDiff = -1;
    for (const CaptureSize& s : sizes) {
        const long diff = std::labs(static_cast<long>(s.width) - width) + std::labs(static_cast<long>(s.height) - height);
        if (bestDiff < 0 || diff < bestDiff) {
            best = s;
            bestDiff = diff;
        }
    }
    return best;
}

// Merges the sizes of all pixel formats into one list, largest first, without noting which format
// offers which size. The limits of 64 formats and 256 sizes end the loops even if a driver never
// reports the end of its list.
std::vector<CaptureSize> CaptureKit::ListSizes(int fd)
{
    std::vector<CaptureSize> sizes;
    bool listed = false;
    for (uint32_t i = 0; i < 64; ++i) {
        v4l2_fmtdesc fmt{};
        fmt.index = i;
        fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Xioctl(fd, VIDIOC_ENUM_FMT, &fmt) != 0)
            break;
        for (uint32_t k = 0; k < 256; ++k) {
            v4l2_frmsizeenum fs{};
            fs.index = k;
            fs.pixel_format = fmt.pixelformat;
            if (Xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &fs) != 0)
                break;
            listed = true;
            if (fs.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                AddSize(sizes, static_cast<int>(fs.discrete.width), static_cast<int>(fs.discrete.height));
                continue;
            }
            // A range: its largest size and the standard sizes within it
            // (on its step grid).
            const v4l2_frmsize_stepwise& r = fs.stepwise;
            // A step of 0 would divide by zero in the grid test below; as 1 it accepts any size in
            // the range.
            const uint32_t sw = std::max<uint32_t>(r.step_width, 1);
            const uint32_t sh = std::max<uint32_t>(r.step_height, 1);
            AddSize(sizes, static_cast<int>(r.max_width), static_cast<int>(r.max_height));
            for (const CaptureSize& s : StandardSizes()) {
                const uint32_t w = static_cast<uint32_t>(s.width);
                const uint32_t h = static_cast<uint32_t>(s.height);
                if (w < r.min_width || w > r.max_width || h < r.min_height || h > r.max_height)
                    continue;
                // The grid starts at the minimum, not at 0. With a minimum height of 120 and a
                // step of 8, 480 fits (360 is a multiple of 8) but 450 does not (330 leaves 2).
                if ((w - r.min_width) % sw || (h - r.min_height) % sh)
                    continue;
                AddSize(sizes, s.width, s.height);
            }
            break;  // a range is the only entry of its format
        }
    }
    if (!listed) {
        // No size list: what the driver makes of each standard size.
        for (uint32_t i = 0; i < 64; ++i) {
            v4l2_fmtdesc fmt{};
            fmt.index = i;
            fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
            if (Xioctl(fd, VIDIOC_ENUM_FMT, &fmt) != 0)
                break;
            for (const CaptureSize& s : StandardSizes()) {
                v4l2_format f{};
                f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
                f.fmt.pix.width = static_cast<uint32_t>(s.width);
                f.fmt.pix.height = static_cast<uint32_t>(s.height);
                f.fmt.pix.pixelformat = fmt.pixelformat;
                f.fmt.pix.field = V4L2_FIELD_ANY;
                // VIDIOC_TRY_FMT leaves the device's settings alone and may adjust the request, so
                // the size in the answer is what is added. An answer in another pixel format says
                // nothing about this one and is skipped.
                if (Xioctl(fd, VIDIOC_TRY_FMT, &f) == 0 && f.fmt.pix.pixelformat == fmt.pixelformat)
                    AddSize(sizes, static_cast<int>(f.fmt.pix.width), static_cast<int>(f.fmt.pix.height));
            }
        }
    }
    // Sorts by width plus height, so 1280x960 (2240) precedes 1280x720 (2000). Equal sums keep the
    // order in which they were found.
    std::stable_sort(sizes.begin(), sizes.end(), [](const CaptureSize& a, const CaptureSize& b) {
        return a.width + a.height > b.width + b.height;
    });
    return sizes;
}

// Borrows the descriptor of a device that is set up, or opens a new one. `opened` tells the caller
// to close it; closing a borrowed one would cut off the running stream.
int CaptureKit::QueryFd(int device, bool& opened)
{
    opened = false;
    Device* d = Dev(device);
    if (!d)
        return -1;
    if (d->fd >= 0)
        return d->fd;
    const int fd = OpenNode(d->node);
    opened = fd >= 0;
    return fd;
}

std::vector<CaptureSize> CaptureKit::EnumerateSizes(int device)
{
    bool opened = false;
    const int fd = QueryFd(device, opened);
    if (fd < 0)
        return {};
    std::vector<CaptureSize> sizes = ListSizes(fd);
    if (opened)
        m_ops->Close(fd);
    return sizes;
}

// Takes a device back to "not set up" from any stage of StartStream, and may be called twice. The
// order matters: the stream stops before its buffers are unmapped, the buffers are unmapped before
// the driver is asked to free them, and the converter goes before the descriptor it uses. Results
// are ignored because the device may already be gone. Node and name stay, so the device can be set
// up again.
void CaptureKit::Release(Device& d)
{
    if (d.fd >= 0 && d.streaming) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Xioctl(d.fd, VIDIOC_STREAMOFF, &type);
    }
    d.streaming = false;
    for (Buffer& b : d.buffers)
        if (b.start)
            m_ops->Munmap(b.start, b.length);
    d.buffers.clear();
    if (d.fd >= 0) {
        v4l2_requestbuffers req{};
        req.count = 0;
        req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        req.memory = V4L2_MEMORY_MMAP;
        // A request for zero buffers makes the driver free those it allocated.
        Xioctl(d.fd, VIDIOC_REQBUFS, &req);
    }
    if (d.convert)
        v4lconvert_destroy(d.convert);
    d.convert = nullptr;
    if (d.fd >= 0)
        m_ops->Close(d.fd);
    d.fd = -1;
    d.width = d.height = 0;
    d.rgb.clear();
    d.fresh = d.hasFrame = false;
    d.frames = 0;
}

// On failure it returns at once and leaves the device half built; SetupDevice then calls Release.
// A new caller must do the same, or the descriptor and mappings leak.
bool CaptureKit::StartStream(Device& d, int width, int height)
{
    d.fd = OpenNode(d.node);
    if (d.fd < 0) {
        Log("%s: open failed: %s", d.node.c_str(), std::strerror(errno));
        return false;
    }
    v4l2_capability cap{};
    if (Xioctl(d.fd, VIDIOC_QUERYCAP, &cap) != 0 || !CanCapture(cap))
        return false;
    const std::vector<CaptureSize> sizes = ListSizes(d.fd);
    // Stands as asked when the driver yields no sizes at all; the format negotiation below then
    // settles it.
    CaptureSize want{width, height};
    if (!sizes.empty())
        want = NearestSize(sizes, width, height);
    d.convert = v4lconvert_create_with_dev_ops(d.fd, m_ops.get(), &ConvertOps);
    if (!d.convert)
        return false;

    v4l2_format dest{};
    dest.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    dest.fmt.pix.width = static_cast<uint32_t>(want.width);
    dest.fmt.pix.height = static_cast<uint32_t>(want.height);
    dest.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
    dest.fmt.pix.field = V4L2_FIELD_ANY;
    v4l2_format src{};
    // `dest` is the RGB picture wanted; the converter fills `src` with a format of the device from
    // which it can make it. That one is set on the device.
    if (v4lconvert_try_format(d.convert, &dest, &src) != 0) {
        Log("%s: no format to convert from", d.node.c_str());
        return false;
    }
    src.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Xioctl(d.fd, VIDIOC_S_FMT, &src) != 0) {
        Log("%s: set format failed: %s", d.node.c_str(), std::strerror(errno));
        return false;
    }
    // What the driver made of it is the size from here on.
    if (src.fmt.pix.width == 0 || src.fmt.pix.height == 0 || src.fmt.pix.width > 16384 || src.fmt.pix.height > 16384)
        return false;
    // Kept because IsFrameNew must describe the source format again for each conversion.
    d.srcFormat = src.fmt.pix.pixelformat;
    d.srcBytesPerLine = src.fmt.pix.bytesperline;
    d.srcSizeImage = src.fmt.pix.sizeimage;
    d.srcField = src.fmt.pix.field;
    d.width = static_cast<int>(src.fmt.pix.width);
    d.height = static_cast<int>(src.fmt.pix.height);

    v4l2_requestbuffers req{};
    req.count = BufferCount;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    if (Xioctl(d.fd, VIDIOC_REQBUFS, &req) != 0 || req.count < 1) {
        Log("%s: no buffers: %s", d.node.c_str(), std::strerror(errno));
        return false;
    }
    for (uint32_t i = 0; i < req.count; ++i) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        buf.index = i;
        if (Xioctl(d.fd, VIDIOC_QUERYBUF, &buf) != 0)
            return false;
        void* p = m_ops->Mmap(buf.length, PROT_READ | PROT_WRITE, MAP_SHARED, d.fd, buf.m.offset);
        if (p == MAP_FAILED)
            return false;
        // Recorded before the buffer is queued, so that Release unmaps it even if queueing fails.
        d.buffers.push_back({p, buf.length});
        // Buffers are queued before the stream starts, so the driver has somewhere to put the
        // first frames.
        if (Xioctl(d.fd, VIDIOC_QBUF, &buf) != 0)
            return false;
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Xioctl(d.fd, VIDIOC_STREAMON, &type) != 0) {
        Log("%s: stream on failed: %s", d.node.c_str(), std::strerror(errno));
        return false;
    }
    // Set after the stream really runs, as Release sends VIDIOC_STREAMOFF on the strength of it.
    d.streaming = true;
    d.rgb.assign(static_cast<size_t>(d.width) * d.height * 3, 0);
    // The format code is four characters without a terminator, hence the precision in %.4s.
    Log("%s: %dx%d from %.4s", d.node.c_str(), d.width, d.height, reinterpret_cast<const char*>(&d.srcFormat));
    return true;
}

// Refuses a device that is already set up; to change the size, call StopDevice first. The size
// obtained can differ from the one asked for, so callers should read GetWidth and GetHeight
// afterwards.
bool CaptureKit::SetupDevice(int device, int width, int height)
{
    Device* d = Dev(device);
    if (!d || device >= MaxDevices || d->fd >= 0)
        return false;
    if (StartStream(*d, width, height))
        return true;
    Release(*d);
    return false;
}

void CaptureKit::StopDevice(int device)
{
    if (Device* d = Dev(device))
        Release(*d);
}

int CaptureKit::GetWidth(int device) const
{
    const Device* d = Dev(device);
    return d && d->fd >= 0 ? d->width : 0;
}

int CaptureKit::GetHeight(int device) const
{
    const Device* d = Dev(device);
    return d && d->fd >= 0 ? d->height : 0;
}

// Bytes of one RGB frame, 0 when not set up: 640 x 480 x 3 = 921600. StartStream refuses sides
// above 16384, and 16384 x 16384 x 3 = 805306368 still fits an int.
int CaptureKit::GetSize(int device) const { return GetWidth(device) * GetHeight(device) * 3; }

// Never waits: polls with a zero timeout, takes the finished buffers, converts one and queues them
// again. The answer stays true until GetPixels fetches the frame, even if no newer one arrives. A
// lost device is released here, after which IsSetUp is false.
bool CaptureKit::IsFrameNew(int device)
{
    Device* d = Dev(device);
    if (!d || d->fd < 0 || !d->streaming)
        return false;
    pollfd p{d->fd, POLLIN, 0};
    const int n = m_ops->Poll(&p, 1, 0);
    if (n < 0 && errno != EINTR) {
        Log("%s: poll failed: %s", d->node.c_str(), std::strerror(errno));
        return d->fresh;
    }
    // An error together with POLLIN still goes on to the drain below, so that finished frames are
    // not thrown away.
    if (n > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)) && !(p.revents & POLLIN)) {
        Log("%s: device gone", d->node.c_str());
        Release(*d);
        return false;
    }
    if (n <= 0 || !(p.revents & POLLIN))
        return d->fresh;
    // Everything the driver has finished; only the newest is converted.
    std::vector<v4l2_buffer> done;
    // Nothing is queued again inside this loop, so one pass per buffer is enough to empty the
    // driver.
    for (size_t k = 0; k < d->buffers.size(); ++k) {
        v4l2_buffer buf{};
        buf.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buf.memory = V4L2_MEMORY_MMAP;
        if (Xioctl(d->fd, VIDIOC_DQBUF, &buf) != 0) {
            if (errno == ENODEV || errno == EIO) {
                Log("%s: device gone", d->node.c_str());
                Release(*d);
                return false;
            }
            break;  // EAGAIN: nothing more
        }
        // The index is used below to pick the mapping, so one outside the table must not get
        // through.
        if (buf.index >= d->buffers.size())
            continue;
        done.push_back(buf);
    }
    // Goes from newest to oldest until one converts. Of three finished buffers with the newest
    // flagged as damaged, the second is converted and the oldest is never looked at.
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        if (it->flags & V4L2_BUF_FLAG_ERROR || it->bytesused == 0)
            continue;
        v4l2_format src{};
        src.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        src.fmt.pix.width = static_cast<uint32_t>(d->width);
        src.fmt.pix.height = static_cast<uint32_t>(d->height);
        src.fmt.pix.pixelformat = d->srcFormat;
        src.fmt.pix.bytesperline = d->srcBytesPerLine;
        src.fmt.pix.sizeimage = d->srcSizeImage;
        src.fmt.pix.field = d->srcField;
        v4l2_format dest = src;
        dest.fmt.pix.pixelformat = V4L2_PIX_FMT_RGB24;
        // Rows are packed without padding: at a width of 640 a line takes 1920 bytes, which
        // matches the size of `rgb`.
        dest.fmt.pix.bytesperline = static_cast<uint32_t>(d->width) * 3;
        dest.fmt.pix.sizeimage = static_cast<uint32_t>(d->rgb.size());
        const Buffer& b = d->buffers[it->index];
        // The driver's byte count is capped at the mapped length, so the converter is never told
        // to read beyond the mapping.
        const uint32_t used = std::min<uint32_t>(it->bytesused, static_cast<uint32_t>(b.length));
        const int got = v4lconvert_convert(d->convert, &src, &dest, static_cast<unsigned char*>(b.start), used,
                                           d->rgb.data(), static_cast<int>(d->rgb.size()));
        // A result shorter than a full frame counts as a failure, and the next older buffer is
        // tried.
        if (got >= 0 && static_cast<size_t>(got) >= d->rgb.size()) {
            d->fresh = d->hasFrame = true;
            ++d->frames;
            break;
        }
        Log("%s: frame not converted: %s", d->node.c_str(), v4lconvert_get_error_message(d->convert));
    }
    // Comes after the conversion, which reads straight from the mapped memory; a queued buffer may
    // be overwritten at any moment. Skipped and damaged buffers go back as well, or the driver
    // would run out of them.
    for (v4l2_buffer& buf : done) {
        if (Xioctl(d->fd, VIDIOC_QBUF, &buf) != 0 && (errno == ENODEV || errno == EIO)) {
            Release(*d);
            return false;
        }
    }
    return d->fresh;
}

// Copies the last converted frame and marks it as seen. The frame itself is kept, so a second call
// returns the same picture. Fails without touching `dest` when there is no frame yet or the space
// is too small.
bool CaptureKit::GetPixels(int device, unsigned char* dest, size_t destBytes)
{
    Device* d = Dev(device);
    if (!d || d->fd < 0 || !d->hasFrame || !dest || destBytes < d->rgb.size())
        return false;
    std::memcpy(dest, d->rgb.data(), d->rgb.size());
    d->fresh = false;
    return true;
}

// Counts converted frames since the last set-up; finished buffers that were passed over are not
// included, and Release resets it to 0.
uint64_t CaptureKit::GetFrameCount(int device) const
{
    const Device* d = Dev(device);
    return d ? d->frames : 0;
}

// Reads range, current value and automatic state of one property. `out` is written only on
// success, so after a false it still holds what the caller put there.
bool CaptureKit::GetSetting(int device, int key, CaptureSetting& out)
{
    if (key < 0 || key >= PropCount)
        return false;
    bool opened = false;
    const int fd = QueryFd(device, opened);
    if (fd < 0)
        return false;
    const ControlMap& map = Controls[key];
    bool ok = false;
    v4l2_queryctrl q{};
    q.id = map.id;
    if (Xioctl(fd, VIDIOC_QUERYCTRL, &q) == 0 && !(q.flags & V4L2_CTRL_FLAG_DISABLED)) {
        v4l2_control c{};
        c.id = map.id;
        if (Xioctl(fd, VIDIOC_G_CTRL, &c) == 0) {
            ok = true;
            out.min = q.minimum;
            out.max = q.maximum;
            out.step = q.step;
            out.value = c.value;
            out.defaultValue = q.default_value;
            // The driver's switch has the opposite sense, so it is shown as a plain 0..1 switch: a
            // control value of 0 gives 1, any other gives 0.
            if (map.inverted) {
                out.min = 0;
                out.max = 1;
                out.step = 1;
                out.value = c.value ? 0 : 1;
                out.defaultValue = q.default_value ? 0 : 1;
            }
            out.flags = CaptureManual;
            if (map.autoId) {
                v4l2_control a{};
                a.id = map.autoId;
                // If the automatic control cannot be read, the property is reported as manual.
                if (Xioctl(fd, VIDIOC_G_CTRL, &a) == 0 && a.value)
                    out.flags = CaptureAuto;
            }
        }
    }
    if (opened)
        m_ops->Close(fd);
    return ok;
}

// Switches the automatic mode first, then writes the value if that mode is off. With CaptureAuto
// on a property that has an automatic control, `value` is ignored; on one that has none, the flag
// is ignored and the value is written.
bool CaptureKit::SetSetting(int device, int key, long value, long flags)
{
    if (key < 0 || key >= PropCount)
        return false;
    bool opened = false;
    const int fd = QueryFd(device, opened);
    if (fd < 0)
        return false;
    const ControlMap& map = Controls[key];
    bool ok = false;
    v4l2_queryctrl q{};
    q.id = map.id;
    if (Xioctl(fd, VIDIOC_QUERYCTRL, &q) == 0 && !(q.flags & V4L2_CTRL_FLAG_DISABLED)) {
        ok = true;
        bool autoOn = false;
        if (map.autoId) {
            v4l2_queryctrl qa{};
            qa.id = map.autoId;
            // A device without the automatic control is no failure: `ok` stays true and the value
            // is set by hand below.
            if (Xioctl(fd, VIDIOC_QUERYCTRL, &qa) == 0) {
                autoOn = flags == CaptureAuto;
                v4l2_control a{};
                a.id = map.autoId;
                a.value = autoOn ? 1 : 0;
                ok = Xioctl(fd, VIDIOC_S_CTRL, &a) == 0;
            }
        }
        // Automatic mode has to be off by now, as a driver may refuse or override a manual value
        // while it is on.
        if (ok && !autoOn) {
            long v = map.inverted ? (value ? 0 : 1) : value;
            // Out-of-range values are clamped, not refused: 300 on a control of 0..255 writes 255.
            // The limits are 32-bit, so the cast below loses nothing.
            v = std::clamp<long>(v, q.minimum, q.maximum);
            v4l2_control c{};
            c.id = map.id;
            c.value = static_cast<int32_t>(v);
            ok = Xioctl(fd, VIDIOC_S_CTRL, &c) == 0;
        }
    }
    if (opened)
        m_ops->Close(fd);
    Log("set %d = %ld (flags %ld): %s", key, value, flags, ok ? "ok" : "refused");
    return ok;
}

} // namespace platform
