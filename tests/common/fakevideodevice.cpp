/*
 * Simulates V4L2 cameras in memory, so capture code can run without hardware. Each spec becomes a
 * device at /fake/videoN, and Open hands out made-up descriptors that the other calls map back to
 * that device. A capture run goes through S_FMT, REQBUFS, QUERYBUF and Mmap, QBUF, STREAMON, then
 * Poll and DQBUF, with QBUF again for each buffer handed back. The descriptor that requests
 * buffers becomes their owner, and streaming, mapping and queueing are refused to others. Frames
 * are drawn at the moment of DQBUF; no thread or clock is involved.
 */
#include "tests/common/fakevideodevice.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/videodev2.h>
#include <sys/mman.h>

namespace qvtest {
namespace {

constexpr uint32_t BufferSpacing = 0x1000000;  // mmap offset of buffer i: i * spacing

std::vector<FakeControl> DefaultControls()
{
    // The last two numbers of each entry are equal, so every control starts out at its default.
    return {
        {V4L2_CID_BRIGHTNESS, 0, 255, 1, 128, 128},
        {V4L2_CID_CONTRAST, 0, 100, 1, 32, 32},
        {V4L2_CID_SATURATION, 0, 100, 1, 64, 64},
        {V4L2_CID_AUTO_WHITE_BALANCE, 0, 1, 1, 1, 1},
        {V4L2_CID_WHITE_BALANCE_TEMPERATURE, 2800, 6500, 10, 4600, 4600},
        {V4L2_CID_AUTOGAIN, 0, 1, 1, 0, 0},
        {V4L2_CID_GAIN, 0, 63, 1, 16, 16},
    };
}

unsigned char Clip(int v) { return static_cast<unsigned char>(std::clamp(v, 0, 255)); }

} // namespace

// Dark grey picture with a white block in the top left corner, a quarter of the width and an
// eighth of the height: 160x60 at 640x480. The frame number has no effect, so all frames of one
// size are identical and a test can compare against this result directly.
std::vector<unsigned char> TestPattern(int w, int h, int frame)
{
    (void)frame;
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3, 40);
    for (int y = 0; y < h / 8; ++y)
        for (int x = 0; x < w / 4; ++x) {
            unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            p[0] = p[1] = p[2] = 255;
        }
    return rgb;
}

// Completes each spec before storing it. The spec must be moved into the device before Adjust
// runs, because Adjust reads the formats and sizes from there. The starting format is the first
// listed size, or 640x480 without a list, passed through the same rounding as any later request.
FakeVideoDevices::FakeVideoDevices(std::vector<FakeCameraSpec> cams)
{
    for (FakeCameraSpec& s : cams) {
        if (s.formats.empty())
            s.formats = {V4L2_PIX_FMT_YUYV};
        // An empty control list means the default set; a camera without any controls has to say so
        // with noControls.
        if (s.controls.empty() && !s.noControls)
            s.controls = DefaultControls();
        Dev d;
        d.spec = std::move(s);
        const auto first = d.spec.sizes.empty() ? std::pair<int, int>{640, 480} : d.spec.sizes.front();
        d.fmt = Adjust(d, static_cast<uint32_t>(first.first), static_cast<uint32_t>(first.second), d.spec.formats[0]);
        m_devs.push_back(std::move(d));
    }
}

FakeVideoDevices::~FakeVideoDevices() = default;

std::vector<std::string> FakeVideoDevices::DeviceNodes()
{
    std::vector<std::string> nodes;
    for (size_t i = 0; i < m_devs.size(); ++i)
        nodes.push_back("/fake/video" + std::to_string(i));
    return nodes;
}

// An unknown node gives an empty string rather than an error.
std::string FakeVideoDevices::NodeName(const std::string& node)
{
    const auto nodes = DeviceNodes();
    const auto it = std::find(nodes.begin(), nodes.end(), node);
    return it == nodes.end() ? std::string() : m_devs[it - nodes.begin()].spec.card;
}

// The pointer leads into m_devs, so changes made through it are seen by every descriptor open on
// that device. Null means the descriptor was never opened or is already closed.
FakeVideoDevices::Dev* FakeVideoDevices::DevOf(int fd)
{
    const auto it = m_fds.find(fd);
    return it == m_fds.end() ? nullptr : &m_devs[it->second];
}

// Reads the stored value without a descriptor, so a test can check what S_CTRL left behind. An
// unknown id gives -1, while a device index out of range throws from at().
int32_t FakeVideoDevices::Control(int device, uint32_t id) const
{
    for (const FakeControl& c : m_devs.at(device).spec.controls)
        if (c.id == id)
            return c.value;
    return -1;
}

// The position in DeviceNodes is also the index into m_devs. Several descriptors may be open on
// one device at once; they only compete once one of them requests buffers.
int FakeVideoDevices::Open(const std::string& node, int)
{
    const auto nodes = DeviceNodes();
    const auto it = std::find(nodes.begin(), nodes.end(), node);
    if (it == nodes.end()) {
        errno = ENOENT;
        return -1;
    }
    const int index = static_cast<int>(it - nodes.begin());
    Dev& d = m_devs[index];
    if (d.unplugged) {
        errno = ENODEV;
        return -1;
    }
    if (d.spec.busyAtOpen) {
        errno = EBUSY;
        return -1;
    }
    // Numbers only count up and aren't reused, so a descriptor kept after Close ends in EBADF
    // instead of reaching a device opened later.
    const int fd = m_nextFd++;
    m_fds[fd] = index;
    return fd;
}

int FakeVideoDevices::Close(int fd)
{
    Dev* d = DevOf(fd);
    if (!d) {
        errno = EBADF;
        return -1;
    }
    // Only the owner's close ends the stream. Closing a second descriptor on the same device
    // leaves the running capture alone.
    if (d->owner == fd) {
        d->streaming = false;
        FreeBuffers(*d);
    }
    m_fds.erase(fd);
    return 0;
}

// Pointers returned by Mmap point into these buffers and are dead after this call. Resetting the
// owner lets any descriptor claim the device next.
void FakeVideoDevices::FreeBuffers(Dev& d)
{
    d.bufs.clear();
    d.owner = -1;
}

// Turns any requested size and format into one the camera offers, as V4L2 drivers do, instead of
// failing. An unlisted pixel format becomes the first listed one, so the caller has to read back
// what it got. TRY_FMT, S_FMT and the constructor all depend on this one result.
FakeVideoDevices::Pix FakeVideoDevices::Adjust(const Dev& d, uint32_t w, uint32_t h, uint32_t format) const
{
    const FakeCameraSpec& s = d.spec;
    Pix p;
    p.pixelformat = std::find(s.formats.begin(), s.formats.end(), format) != s.formats.end() ? format : s.formats[0];
    if (s.sizeList == FakeCameraSpec::SizeList::Stepwise) {
        w = std::clamp<uint32_t>(w, s.minW, s.maxW);
        h = std::clamp<uint32_t>(h, s.minH, s.maxH);
        // Steps count from the minimum, not from zero: with minimum 160 and step 16, a request for
        // 333 becomes 160 + 173 / 16 * 16 = 320.
        w = s.minW + (w - s.minW) / s.stepW * s.stepW;
        h = s.minH + (h - s.minH) / s.stepH * s.stepH;
    } else if (!s.sizes.empty()) {
        // The driver takes its size nearest to the request.
        long best = -1;
        uint32_t bw = 0, bh = 0;
        for (const auto& [sw, sh] : s.sizes) {
            const long diff = std::labs(static_cast<long>(sw) - static_cast<long>(w))
                              + std::labs(static_cast<long>(sh) - static_cast<long>(h));
            // The strict comparison keeps the earlier entry on a tie. With 640x480 and 1280x720
            // listed, a request for 800x600 has distances 280 and 600 and gets 640x480.
            if (best < 0 || diff < best) {
                best = diff;
                bw = static_cast<uint32_t>(sw);
                bh = static_cast<uint32_t>(sh);
            }
        }
        w = bw;
        h = bh;
    }
    if (s.adjustTo > 0) {
        // Rounds down to a multiple, even away from a listed size: with 16, a height of 1080
        // becomes 1072. The lower bound keeps tiny requests from ending at zero.
        w = std::max<uint32_t>(w / s.adjustTo * s.adjustTo, s.adjustTo);
        h = std::max<uint32_t>(h / s.adjustTo * s.adjustTo, s.adjustTo);
    }
    p.width = w;
    p.height = h;
    switch (p.pixelformat) {
    case V4L2_PIX_FMT_RGB24:
        p.bytesperline = w * 3;
        p.sizeimage = w * h * 3;
        break;
    case V4L2_PIX_FMT_MJPEG:
        // Compressed data has no fixed line length, so the stride is zero and sizeimage is only an
        // upper limit.
        p.bytesperline = 0;
        p.sizeimage = w * h * 3 + 4096;
        break;
    default:
        p.bytesperline = w * 2;
        p.sizeimage = w * h * 2;
        break;
    }
    return p;
}

// Poll and DQBUF both ask here, so a descriptor reported readable also passes DQBUF's readiness
// check. A frame needs a running stream, a queued buffer, and either autoFrames or a pending
// frame.
bool FakeVideoDevices::FrameReady(const Dev& d) const
{
    if (!d.streaming)
        return false;
    if (!std::any_of(d.bufs.begin(), d.bufs.end(), [](const Buf& b) { return b.queued; }))
        return false;
    return d.spec.autoFrames || d.pending > 0;
}

// Draws the picture in the current format. The buffers were sized from d.fmt in REQBUFS, and S_FMT
// is refused while buffers exist, so format and buffer size still match here.
void FakeVideoDevices::Fill(Dev& d, Buf& b)
{
    const int w = static_cast<int>(d.fmt.width);
    const int h = static_cast<int>(d.fmt.height);
    const std::vector<unsigned char> rgb = TestPattern(w, h, d.frame);
    switch (d.fmt.pixelformat) {
    case V4L2_PIX_FMT_RGB24:
        std::copy(rgb.begin(), rgb.end(), b.data.begin());
        b.bytesused = static_cast<uint32_t>(rgb.size());
        break;
    case V4L2_PIX_FMT_MJPEG: {
        const std::string jpeg = d.spec.jpegEncoder ? d.spec.jpegEncoder(rgb, w, h) : std::string();
        // A JPEG larger than the buffer is cut off at its end. Without an encoder the frame has
        // zero bytes.
        const size_t n = std::min(jpeg.size(), b.data.size());
        std::memcpy(b.data.data(), jpeg.data(), n);
        b.bytesused = static_cast<uint32_t>(n);
        break;
    }
    default: {
        // YUYV, BT.601 studio range.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x + 1 < w; x += 2) {
                // Two neighbouring pixels share one U and V, taken from their average colour,
                // while each keeps its own Y. White gives Y = (220 * 255 + 128 >> 8) + 16 = 235,
                // the grey of 40 gives 50, and both have U and V at 128.
                const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
                int ys[2];
                for (int k = 0; k < 2; ++k)
                    ys[k] = ((66 * p[3 * k] + 129 * p[3 * k + 1] + 25 * p[3 * k + 2] + 128) >> 8) + 16;
                const int r = (p[0] + p[3]) / 2, g = (p[1] + p[4]) / 2, bl = (p[2] + p[5]) / 2;
                const int u = ((-38 * r - 74 * g + 112 * bl + 128) >> 8) + 128;
                const int v = ((112 * r - 94 * g - 18 * bl + 128) >> 8) + 128;
                unsigned char* o = &b.data[static_cast<size_t>(y) * d.fmt.bytesperline + x * 2];
                o[0] = Clip(ys[0]);
                o[1] = Clip(u);
                o[2] = Clip(ys[1]);
                o[3] = Clip(v);
            }
        b.bytesused = d.fmt.sizeimage;
        break;
    }
    }
}

// Checks the descriptor and then the unplugged state before looking at the request, so after an
// unplug every request fails with ENODEV. Failures follow the system call: -1 with the reason in
// errno.
int FakeVideoDevices::Ioctl(int fd, unsigned long request, void* arg)
{
    Dev* dp = DevOf(fd);
    if (!dp) {
        errno = EBADF;
        return -1;
    }
    Dev& d = *dp;
    if (d.unplugged) {
        errno = ENODEV;
        return -1;
    }
    const FakeCameraSpec& s = d.spec;
    switch (request) {
    case VIDIOC_QUERYCAP: {
        auto* cap = static_cast<v4l2_capability*>(arg);
        std::memset(cap, 0, sizeof *cap);
        std::strncpy(reinterpret_cast<char*>(cap->driver), "fakecam", sizeof cap->driver - 1);
        std::strncpy(reinterpret_cast<char*>(cap->card), s.card.c_str(), sizeof cap->card - 1);
        std::snprintf(reinterpret_cast<char*>(cap->bus_info), sizeof cap->bus_info, "fake:%d",
                      static_cast<int>(&d - m_devs.data()));
        cap->version = 0x060100;
        // device_caps describes this node alone, while capabilities below claims capture for the
        // whole device. A caller must therefore use device_caps to tell a capture node from a
        // metadata node.
        cap->device_caps = s.captureNode ? (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING)
                                         : (V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING);
        cap->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        auto* f = static_cast<v4l2_fmtdesc*>(arg);
        if (!s.captureNode || f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || f->index >= s.formats.size()) {
            errno = EINVAL;
            return -1;
        }
        // Saved first, because the memset wipes the caller's index along with the rest.
        const uint32_t index = f->index;
        std::memset(f, 0, sizeof *f);
        f->index = index;
        f->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        f->pixelformat = s.formats[index];
        f->flags = s.formats[index] == V4L2_PIX_FMT_MJPEG ? V4L2_FMT_FLAG_COMPRESSED : 0;
        // The pixel format code is four characters without a terminator, hence the limit in the
        // format string.
        std::snprintf(reinterpret_cast<char*>(f->description), sizeof f->description, "%.4s",
                      reinterpret_cast<const char*>(&s.formats[index]));
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        auto* fs = static_cast<v4l2_frmsizeenum*>(arg);
        if (std::find(s.formats.begin(), s.formats.end(), fs->pixel_format) == s.formats.end()
            || s.sizeList == FakeCameraSpec::SizeList::None) {
            errno = EINVAL;
            return -1;
        }
        if (s.sizeList == FakeCameraSpec::SizeList::Stepwise) {
            // A stepwise range is a single entry, so index 1 already ends the enumeration.
            if (fs->index != 0) {
                errno = EINVAL;
                return -1;
            }
            fs->type = V4L2_FRMSIZE_TYPE_STEPWISE;
            fs->stepwise = {static_cast<uint32_t>(s.minW), static_cast<uint32_t>(s.maxW), static_cast<uint32_t>(s.stepW),
                            static_cast<uint32_t>(s.minH), static_cast<uint32_t>(s.maxH), static_cast<uint32_t>(s.stepH)};
            return 0;
        }
        if (fs->index >= s.sizes.size()) {
            errno = EINVAL;
            return -1;
        }
        fs->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        fs->discrete.width = static_cast<uint32_t>(s.sizes[fs->index].first);
        fs->discrete.height = static_cast<uint32_t>(s.sizes[fs->index].second);
        return 0;
    }
    case VIDIOC_TRY_FMT:
    case VIDIOC_S_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || !s.captureNode) {
            errno = EINVAL;
            return -1;
        }
        // The format is fixed as long as buffers exist, even when the stream is stopped; the owner
        // has to release them with a REQBUFS count of 0 first. TRY_FMT changes nothing and is
        // allowed at any time.
        if (request == VIDIOC_S_FMT && (d.streaming || (d.owner >= 0 && d.owner != fd) || !d.bufs.empty())) {
            errno = EBUSY;
            return -1;
        }
        // Must come before the memset, which clears the request it reads.
        const Pix p = Adjust(d, f->fmt.pix.width, f->fmt.pix.height, f->fmt.pix.pixelformat);
        std::memset(&f->fmt, 0, sizeof f->fmt);
        f->fmt.pix.width = p.width;
        f->fmt.pix.height = p.height;
        f->fmt.pix.pixelformat = p.pixelformat;
        f->fmt.pix.bytesperline = p.bytesperline;
        f->fmt.pix.sizeimage = p.sizeimage;
        f->fmt.pix.field = V4L2_FIELD_NONE;
        f->fmt.pix.colorspace = V4L2_COLORSPACE_SRGB;
        if (request == VIDIOC_S_FMT) {
            d.fmt = p;
            ++d.setFormats;
        }
        return 0;
    }
    case VIDIOC_G_FMT: {
        auto* f = static_cast<v4l2_format*>(arg);
        std::memset(&f->fmt, 0, sizeof f->fmt);
        f->fmt.pix.width = d.fmt.width;
        f->fmt.pix.height = d.fmt.height;
        f->fmt.pix.pixelformat = d.fmt.pixelformat;
        f->fmt.pix.bytesperline = d.fmt.bytesperline;
        f->fmt.pix.sizeimage = d.fmt.sizeimage;
        f->fmt.pix.field = V4L2_FIELD_NONE;
        return 0;
    }
    case VIDIOC_REQBUFS: {
        auto* r = static_cast<v4l2_requestbuffers*>(arg);
        if (r->memory != V4L2_MEMORY_MMAP || r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) {
            errno = EINVAL;
            return -1;
        }
        if ((d.owner >= 0 && d.owner != fd) || d.streaming) {
            errno = EBUSY;
            return -1;
        }
        // Old buffers go in any case, so a count of 0 is the way to release the device without
        // closing it.
        FreeBuffers(d);
        if (r->count == 0)
            return 0;
        // The granted count is written back and may be lower than asked: a request for 8 returns
        // 4.
        r->count = std::min<uint32_t>(r->count, 4);
        d.bufs.resize(r->count);
        for (Buf& b : d.bufs)
            b.data.assign(d.fmt.sizeimage, 0);
        d.owner = fd;
        return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (d.owner != fd || b->index >= d.bufs.size()) {
            errno = EINVAL;
            return -1;
        }
        if (request == VIDIOC_QBUF) {
            d.bufs[b->index].queued = true;
            return 0;
        }
        b->length = static_cast<uint32_t>(d.bufs[b->index].data.size());
        // The offset is only a token for Mmap, which divides it again: buffer 2 gets 0x2000000 and
        // comes back as index 2.
        b->m.offset = b->index * BufferSpacing;
        b->flags = d.bufs[b->index].queued ? V4L2_BUF_FLAG_QUEUED : 0;
        return 0;
    }
    case VIDIOC_DQBUF: {
        auto* b = static_cast<v4l2_buffer*>(arg);
        if (d.owner != fd || !d.streaming) {
            errno = EINVAL;
            return -1;
        }
        if (!FrameReady(d)) {
            errno = EAGAIN;
            return -1;
        }
        // Checked before the frame is drawn: with a limit of 3, three frames are delivered and the
        // fourth attempt unplugs the camera for good. A limit of 0 fails at the first frame, a
        // negative one turns this off.
        if (s.unplugAfterFrames >= 0 && d.frame >= s.unplugAfterFrames) {
            d.unplugged = true;
            errno = ENODEV;
            return -1;
        }
        // Serves the queued buffer with the lowest index, not the one queued first. It then
        // belongs to the caller until the next QBUF.
        for (size_t i = 0; i < d.bufs.size(); ++i) {
            Buf& buf = d.bufs[i];
            if (!buf.queued)
                continue;
            Fill(d, buf);
            buf.queued = false;
            // With autoFrames a frame can be due while pending is zero, so the count must not drop
            // below that.
            if (d.pending > 0)
                --d.pending;
            ++d.frame;
            b->index = static_cast<uint32_t>(i);
            b->bytesused = buf.bytesused;
            b->flags = V4L2_BUF_FLAG_DONE;
            b->field = V4L2_FIELD_NONE;
            b->length = static_cast<uint32_t>(buf.data.size());
            b->sequence = static_cast<uint32_t>(d.frame);
            return 0;
        }
        errno = EAGAIN;
        return -1;
    }
    case VIDIOC_STREAMON:
        if (d.owner != fd || d.bufs.empty()) {
            errno = EINVAL;
            return -1;
        }
        d.streaming = true;
        ++d.streamOns;
        return 0;
    case VIDIOC_STREAMOFF:
        if (d.owner != fd) {
            errno = EINVAL;
            return -1;
        }
        d.streaming = false;
        // Buffers and ownership survive the stop, but nothing remains queued; after a restart no
        // frame arrives until QBUF is called again.
        for (Buf& b : d.bufs)
            b.queued = false;
        return 0;
    case VIDIOC_QUERYCTRL: {
        auto* q = static_cast<v4l2_queryctrl*>(arg);
        for (const FakeControl& c : s.controls)
            if (c.id == q->id) {
                const uint32_t id = q->id;
                std::memset(q, 0, sizeof *q);
                q->id = id;
                // A range of exactly 0 to 1 is reported as a switch, so the specs need no separate
                // type.
                q->type = c.max == 1 && c.min == 0 ? V4L2_CTRL_TYPE_BOOLEAN : V4L2_CTRL_TYPE_INTEGER;
                std::snprintf(reinterpret_cast<char*>(q->name), sizeof q->name, "control %u", id);
                q->minimum = c.min;
                q->maximum = c.max;
                q->step = c.step;
                q->default_value = c.def;
                return 0;
            }
        errno = EINVAL;
        return -1;
    }
    case VIDIOC_G_CTRL:
    case VIDIOC_S_CTRL: {
        auto* c = static_cast<v4l2_control*>(arg);
        // Goes through d.spec because s is const and S_CTRL writes the value.
        for (FakeControl& fc : d.spec.controls)
            if (fc.id == c->id) {
                if (request == VIDIOC_G_CTRL) {
                    c->value = fc.value;
                    return 0;
                }
                // Out-of-range values are rejected with ERANGE rather than clamped, and the old
                // value stays.
                if (c->value < fc.min || c->value > fc.max) {
                    errno = ERANGE;
                    return -1;
                }
                fc.value = c->value;
                return 0;
            }
        errno = EINVAL;
        return -1;
    }
    default:
        errno = ENOTTY;
        return -1;
    }
}

// Hands out the buffer's own memory, so what DQBUF draws is visible to the caller without a copy.
// The offset must be one given by QUERYBUF, and the length may not exceed the buffer.
void* FakeVideoDevices::Mmap(size_t length, int, int, int fd, off_t offset)
{
    Dev* d = DevOf(fd);
    if (!d || d->owner != fd || offset % BufferSpacing) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    const size_t index = static_cast<size_t>(offset / BufferSpacing);
    if (index >= d->bufs.size() || length > d->bufs[index].data.size()) {
        errno = EINVAL;
        return MAP_FAILED;
    }
    return d->bufs[index].data.data();
}

// Nothing to release: the memory belongs to the device and lives until FreeBuffers.
int FakeVideoDevices::Munmap(void*, size_t) { return 0; }

// Returns at once whatever the timeout, so 0 means no frame is due now, not that time has passed.
// As with the system call, errors are reported even if the caller asked only for POLLIN.
int FakeVideoDevices::Poll(pollfd* fds, nfds_t count, int)
{
    int ready = 0;
    for (nfds_t i = 0; i < count; ++i) {
        fds[i].revents = 0;
        Dev* d = DevOf(fds[i].fd);
        if (!d)
            fds[i].revents = POLLNVAL;
        else if (d->unplugged)
            fds[i].revents = POLLERR | POLLHUP;
        else if (FrameReady(*d) && (fds[i].events & POLLIN))
            fds[i].revents = POLLIN;
        if (fds[i].revents)
            ++ready;
    }
    return ready;
}

} // namespace qvtest
