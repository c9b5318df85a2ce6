// The V4L2 capture layer driven through the fake device layer: listing,
// set-up at the nearest size, sizes without stream set-ups, frames through
// libv4lconvert, picture settings with their automatic modes, and the faults
// a real camera shows (busy, unplugged, no frame, a size the driver adjusts).
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include "platform/capturekit.h"
#include "tests/common/fakevideodevice.h"

using platform::CaptureKit;
using platform::CaptureSize;
using qvtest::FakeCameraSpec;
using qvtest::FakeVideoDevices;

namespace {

// The result is shared: the kit works on the fake devices while the test keeps its own handle to
// deliver frames, unplug a camera and count open descriptors.
std::shared_ptr<FakeVideoDevices> Devices(std::vector<FakeCameraSpec> specs)
{
    return std::make_shared<FakeVideoDevices>(std::move(specs));
}

// Sets the name and one pixel format. The other fields keep the defaults of the fake, and a test
// changes the ones it is about.
FakeCameraSpec Spec(const char* card, uint32_t format = V4L2_PIX_FMT_YUYV)
{
    FakeCameraSpec s;
    s.card = card;
    s.formats = {format};
    return s;
}

// Brightness of pixel (x, y) of an RGB frame.
int Luma(const std::vector<unsigned char>& rgb, int w, int x, int y)
{
    // Rows are packed without padding, three bytes to a pixel. The cast comes before the
    // multiplication so that the index is computed in size_t.
    const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
    return (p[0] + p[1] + p[2]) / 3;
}

// Fetches one frame from a device that is already set up, since the buffer size comes from
// GetSize. IsFrameNew has to come first: it takes the frame from the driver and converts it, and
// GetPixels hands over the result. The checks are non-fatal because a function that returns a
// value can not use ASSERT.
std::vector<unsigned char> Grab(CaptureKit& kit, int device)
{
    std::vector<unsigned char> rgb(static_cast<size_t>(kit.GetSize(device)));
    EXPECT_TRUE(kit.IsFrameNew(device));
    EXPECT_TRUE(kit.GetPixels(device, rgb.data(), rgb.size()));
    return rgb;
}

} // namespace

namespace platform {
// Has to live in the namespace of CaptureSize, where gtest finds it by argument lookup. Failures
// then read as 640x480 and not as raw bytes.
void PrintTo(const CaptureSize& s, std::ostream* os) { *os << s.width << "x" << s.height; }
} // namespace platform

TEST(CaptureKit, ListsCaptureDevicesAndBusyOnesButNoOtherNodes)
{
    FakeCameraSpec meta = Spec("Metadata");
    meta.captureNode = false;
    FakeCameraSpec busy = Spec("Busy Cam");
    busy.busyAtOpen = true;
    // The node that can not capture sits in the middle on purpose: the list closes up over it, so
    // device 1 of the kit is node 2 of the fake.
    auto dev = Devices({Spec("Top"), meta, busy});
    CaptureKit kit(dev);
    ASSERT_EQ(kit.ListDevices(), 2);
    EXPECT_EQ(kit.GetDeviceName(0), "Top");
    EXPECT_EQ(kit.GetDeviceName(1), "Busy Cam");
    EXPECT_EQ(kit.GetDeviceNode(1), "/fake/video2");
    // An index outside the list, on either side, gives an empty name.
    EXPECT_EQ(kit.GetDeviceName(2), "");
    EXPECT_EQ(kit.GetDeviceName(-1), "");
    // Listing opens nodes to query them and must close each one again, or the cameras would stay
    // occupied.
    EXPECT_EQ(dev->OpenDescriptors(), 0);
    // The busy device is listed but can not be set up.
    EXPECT_FALSE(kit.SetupDevice(1, 640, 480));
    EXPECT_EQ(kit.GetWidth(1), 0);
}

TEST(CaptureKit, SetsUpAtTheNearestOfferedSize)
{
    struct Case {
        int w, h;
        CaptureSize expect;
    };
    // The nearest size may be larger than the request: 1000 x 700 is 280 and 20 away from 1280 x
    // 720 but 360 and 220 away from 640 x 480. Requests beyond either end get the largest or the
    // smallest size.
    const Case cases[] = {
        {10000, 10000, {1280, 720}}, {700, 500, {640, 480}}, {1, 1, {320, 240}}, {1000, 700, {1280, 720}},
    };
    for (const Case& c : cases) {
        auto dev = Devices({Spec("Cam")});
        CaptureKit kit(dev);
        ASSERT_EQ(kit.ListDevices(), 1);
        ASSERT_TRUE(kit.SetupDevice(0, c.w, c.h)) << c.w << "x" << c.h;
        EXPECT_EQ(kit.GetWidth(0), c.expect.width) << c.w << "x" << c.h;
        EXPECT_EQ(kit.GetHeight(0), c.expect.height);
        // Three bytes for each RGB pixel, so 640 x 480 needs 921600.
        EXPECT_EQ(kit.GetSize(0), c.expect.width * c.expect.height * 3);
        // Asked of the fake itself: the size must have reached the driver and not just the kit's
        // own record.
        EXPECT_EQ(dev->Width(0), c.expect.width);
        EXPECT_TRUE(dev->Streaming(0));
    }
}

TEST(CaptureKit, RefusesASecondSetUpUntilStopped)
{
    auto dev = Devices({Spec("Cam")});
    CaptureKit kit(dev);
    kit.ListDevices();
    // An index that was not listed is refused.
    EXPECT_FALSE(kit.SetupDevice(5, 640, 480));
    ASSERT_TRUE(kit.SetupDevice(0, 640, 480));
    // The refused call must leave the running stream alone, so the width stays at 640.
    EXPECT_FALSE(kit.SetupDevice(0, 320, 240));
    EXPECT_EQ(kit.GetWidth(0), 640);
    kit.StopDevice(0);
    // Stopping clears the size and closes the descriptor. The device stays in the list, so it can
    // be set up again without listing anew.
    EXPECT_EQ(kit.GetWidth(0), 0);
    EXPECT_EQ(dev->OpenDescriptors(), 0);
    ASSERT_TRUE(kit.SetupDevice(0, 320, 240));
    EXPECT_EQ(kit.GetWidth(0), 320);
}

TEST(CaptureKit, TakesTheSizeTheDriverMadeOfTheRequest)
{
    FakeCameraSpec s = Spec("Odd");
    s.sizes = {{1280, 720}};
    s.adjustTo = 100;  // the driver sets 1200 x 700
    auto dev = Devices({s});
    CaptureKit kit(dev);
    kit.ListDevices();
    ASSERT_TRUE(kit.SetupDevice(0, 1280, 720));
    // Frames arrive in the size the driver chose. If the kit kept the requested 1280 x 720, its
    // buffers and the conversion would not match the data.
    EXPECT_EQ(kit.GetWidth(0), 1200);
    EXPECT_EQ(kit.GetHeight(0), 700);
    const std::vector<unsigned char> rgb = Grab(kit, 0);
    EXPECT_EQ(rgb.size(), 1200u * 700 * 3);
    // A buffer too small for the frame is refused, not overrun.
    kit.GetPixels(0, nullptr, 0);
    // 921600 bytes, while the frame needs 1200 * 700 * 3 = 2520000.
    std::vector<unsigned char> small(640 * 480 * 3);
    // A fresh frame is delivered and confirmed first, so the refusal below comes from the buffer
    // size and not from a missing frame.
    dev->DeliverFrames(0, 1);
    ASSERT_TRUE(kit.IsFrameNew(0));
    EXPECT_FALSE(kit.GetPixels(0, small.data(), small.size()));
}

TEST(CaptureKit, ConvertsEveryFormatToRgbWithTheMarkerTopLeft)
{
    // The same picture in a format that needs colour conversion and in one that is already RGB.
    // The brightness limits are loose because the YUV conversion does not reproduce exact values.
    for (uint32_t format : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_RGB24}) {
        auto dev = Devices({Spec("Cam", format)});
        CaptureKit kit(dev);
        kit.ListDevices();
        ASSERT_TRUE(kit.SetupDevice(0, 640, 480));
        EXPECT_EQ(dev->Format(0), format);
        const std::vector<unsigned char> rgb = Grab(kit, 0);
        // Marker: 160 x 60 pixels of white in the top-left corner.
        EXPECT_GT(Luma(rgb, 640, 2, 2), 220);
        // Just inside the far corner of the marker. The next points lie to its right, below it and
        // in the opposite corner, so a mirrored, flipped or sheared picture fails.
        EXPECT_GT(Luma(rgb, 640, 155, 55), 220);
        EXPECT_LT(Luma(rgb, 640, 170, 2), 70);
        EXPECT_LT(Luma(rgb, 640, 2, 70), 70);
        EXPECT_LT(Luma(rgb, 640, 639, 479), 70);
        if (format == V4L2_PIX_FMT_RGB24) {
            // RGB24 passes through unconverted, so the exact values must hold: 255 in the marker
            // and 40 in the background.
            EXPECT_EQ(rgb[0], 255);
            EXPECT_EQ(rgb[(479 * 640 + 639) * 3], 40);
        }
        EXPECT_EQ(kit.GetFrameCount(0), 1u);
    }
}

TEST(CaptureKit, GrabsWithoutWaitingAndOnlyWhatArrived)
{
    FakeCameraSpec s = Spec("Slow");
    // Frames now arrive just when the test delivers them.
    s.autoFrames = false;
    auto dev = Devices({s});
    CaptureKit kit(dev);
    kit.ListDevices();
    ASSERT_TRUE(kit.SetupDevice(0, 320, 240));
    EXPECT_FALSE(kit.IsFrameNew(0));  // no frame in time: no wait, no frame
    std::vector<unsigned char> rgb(kit.GetSize(0));
    // Before the first frame there are no pixels to hand out, even into a buffer of the right
    // size.
    EXPECT_FALSE(kit.GetPixels(0, rgb.data(), rgb.size()));
    dev->DeliverFrames(0, 3);
    EXPECT_TRUE(kit.IsFrameNew(0));  // the newest of three, converted once
    EXPECT_EQ(kit.GetFrameCount(0), 1u);
    // All three frames are taken off the queue and the older two are skipped, so the picture does
    // not lag behind the camera. The frame count rises by one, for the converted frame.
    EXPECT_EQ(dev->FramesDequeued(0), 3);
    EXPECT_TRUE(kit.GetPixels(0, rgb.data(), rgb.size()));
    EXPECT_FALSE(kit.IsFrameNew(0));
    // The buffers went back to the driver.
    dev->DeliverFrames(0, 1);
    // The driver can fill only buffers that are queued, so a further frame proves that the earlier
    // ones were handed back.
    EXPECT_TRUE(kit.IsFrameNew(0));
}

TEST(CaptureKit, AnUnpluggedDeviceStopsAndCanNotBeSetUpAgain)
{
    FakeCameraSpec s = Spec("Loose");
    // Two frames get through and the third meets the missing device.
    s.unplugAfterFrames = 2;
    s.autoFrames = false;
    auto dev = Devices({s, Spec("Other")});
    CaptureKit kit(dev);
    kit.ListDevices();
    ASSERT_TRUE(kit.SetupDevice(0, 640, 480));
    ASSERT_TRUE(kit.SetupDevice(1, 640, 480));
    for (int i = 0; i < 2; ++i) {
        dev->DeliverFrames(0, 1);
        Grab(kit, 0);
    }
    dev->DeliverFrames(0, 1);
    // The failed grab itself tears the device down: set-up state and size are gone at once,
    // without a call to StopDevice.
    EXPECT_FALSE(kit.IsFrameNew(0));
    EXPECT_FALSE(kit.IsSetUp(0));
    EXPECT_EQ(kit.GetWidth(0), 0);
    EXPECT_FALSE(kit.SetupDevice(0, 640, 480));
    // Plugged out while idle: poll reports the hang-up.
    dev->Unplug(1);
    EXPECT_FALSE(kit.IsFrameNew(1));
    EXPECT_FALSE(kit.IsSetUp(1));
    // Both ways of losing a camera must close its descriptor.
    EXPECT_EQ(dev->OpenDescriptors(), 0);
}

TEST(CaptureKit, ListsSizesWithoutSettingUpAStream)
{
    struct Case {
        const char* what;
        FakeCameraSpec::SizeList list;
        std::vector<std::pair<int, int>> sizes;
        std::vector<CaptureSize> expect;
    };
    // The expected lists run from the largest size down, whatever order the device reports. On the
    // stepwise grid 800 x 600 fits because it lies (800 - 160) / 16 = 40 and (600 - 120) / 8 = 60
    // whole steps above the minimum.
    const Case cases[] = {
        {"discrete", FakeCameraSpec::SizeList::Discrete, {{640, 480}, {1280, 720}, {320, 240}},
         {{1280, 720}, {640, 480}, {320, 240}}},
        // Range 160x120 .. 1280x960 in steps of 16 x 8: the largest and the
        // standard sizes on the grid.
        {"stepwise", FakeCameraSpec::SizeList::Stepwise, {},
         {{1280, 960}, {1280, 720}, {1024, 768}, {800, 600}, {640, 480}, {640, 360}, {480, 360}, {320, 240}}},
        // No size list: what TRY_FMT answers for the standard sizes.
        {"640x480 only", FakeCameraSpec::SizeList::None, {{640, 480}}, {{640, 480}}},
    };
    for (const Case& c : cases) {
        FakeCameraSpec s = Spec(c.what);
        s.sizeList = c.list;
        // An empty list leaves the default sizes of the fake in place.
        if (!c.sizes.empty())
            s.sizes = c.sizes;
        auto dev = Devices({s});
        CaptureKit kit(dev);
        kit.ListDevices();
        EXPECT_EQ(kit.EnumerateSizes(0), c.expect) << c.what;
        // Listing may only ask: neither a stream start nor a format change is allowed, and the
        // node is closed afterwards.
        EXPECT_EQ(dev->StreamOns(0), 0) << c.what;
        EXPECT_EQ(dev->SetFormats(0), 0) << c.what;
        EXPECT_EQ(dev->OpenDescriptors(), 0) << c.what;
        // Also while it streams, through the open device.
        ASSERT_TRUE(kit.SetupDevice(0, 10000, 10000)) << c.what;
        EXPECT_EQ(kit.EnumerateSizes(0), c.expect) << c.what;
        // Still the one start made by the set-up, so listing did not restart the running stream.
        EXPECT_EQ(dev->StreamOns(0), 1) << c.what;
    }
    EXPECT_EQ(CaptureKit::NearestSize({{1280, 720}, {640, 480}}, 10000, 10000), (CaptureSize{1280, 720}));
    // Without any sizes the answer is 0 x 0, which a caller has to treat as "none".
    EXPECT_EQ(CaptureKit::NearestSize({}, 640, 480), (CaptureSize{0, 0}));
}

TEST(CaptureKit, PictureSettingsWithAutomaticModes)
{
    FakeCameraSpec s = Spec("Cam");
    // The numbers are minimum, maximum, step, default and current value. Default and current value
    // differ for brightness and gain, so mixing them up would show.
    s.controls = {
        {V4L2_CID_BRIGHTNESS, -64, 64, 1, 0, 10},
        {V4L2_CID_AUTO_WHITE_BALANCE, 0, 1, 1, 1, 1},
        {V4L2_CID_WHITE_BALANCE_TEMPERATURE, 2800, 6500, 10, 4600, 4600},
        {V4L2_CID_AUTOGAIN, 0, 1, 1, 0, 0},
        {V4L2_CID_GAIN, 0, 63, 1, 16, 20},
        {V4L2_CID_COLOR_KILLER, 0, 1, 1, 0, 0},
    };
    auto dev = Devices({s});
    CaptureKit kit(dev);
    kit.ListDevices();
    platform::CaptureSetting g;
    ASSERT_TRUE(kit.GetSetting(0, platform::PropBrightness, g));
    EXPECT_EQ(g.min, -64);
    EXPECT_EQ(g.max, 64);
    EXPECT_EQ(g.value, 10);
    EXPECT_EQ(g.defaultValue, 0);
    // Brightness has no automatic control beside it, so it is reported as manual.
    EXPECT_EQ(g.flags, platform::CaptureManual);
    ASSERT_TRUE(kit.GetSetting(0, platform::PropWhiteBalance, g));
    // The flag comes from the separate switch control, which is 1 for white balance and 0 for
    // gain.
    EXPECT_EQ(g.flags, platform::CaptureAuto);
    EXPECT_EQ(g.value, 4600);
    ASSERT_TRUE(kit.GetSetting(0, platform::PropGain, g));
    EXPECT_EQ(g.flags, platform::CaptureManual);
    // "ColorEnable" only where a colour killer exists, as its inverse.
    ASSERT_TRUE(kit.GetSetting(0, platform::PropColorEnable, g));
    // The colour killer is 0, so colour is on and the value reads 1.
    EXPECT_EQ(g.value, 1);
    EXPECT_EQ(g.max, 1);
    // Settings whose control the device does not offer are refused, and so is property number 10
    // below.
    EXPECT_FALSE(kit.GetSetting(0, platform::PropHue, g));
    EXPECT_FALSE(kit.GetSetting(0, platform::PropGamma, g));
    EXPECT_FALSE(kit.GetSetting(0, 10, g));

    // Manual: automatic off, then the value.
    EXPECT_TRUE(kit.SetSetting(0, platform::PropWhiteBalance, 5000, platform::CaptureManual));
    EXPECT_EQ(dev->Control(0, V4L2_CID_AUTO_WHITE_BALANCE), 0);
    EXPECT_EQ(dev->Control(0, V4L2_CID_WHITE_BALANCE_TEMPERATURE), 5000);
    // Automatic: on, the value is not sent.
    EXPECT_TRUE(kit.SetSetting(0, platform::PropGain, 50, platform::CaptureAuto));
    EXPECT_EQ(dev->Control(0, V4L2_CID_AUTOGAIN), 1);
    // Still the starting value, although 50 was passed along with the automatic flag.
    EXPECT_EQ(dev->Control(0, V4L2_CID_GAIN), 20);
    EXPECT_TRUE(kit.SetSetting(0, platform::PropColorEnable, 0, platform::CaptureManual));
    EXPECT_EQ(dev->Control(0, V4L2_CID_COLOR_KILLER), 1);
    // Out of range is pulled into range; a setting the device lacks fails.
    EXPECT_TRUE(kit.SetSetting(0, platform::PropBrightness, 1000, platform::CaptureManual));
    // 1000 is cut to the maximum of 64, and the call still counts as a success.
    EXPECT_EQ(dev->Control(0, V4L2_CID_BRIGHTNESS), 64);
    EXPECT_FALSE(kit.SetSetting(0, platform::PropHue, 3, platform::CaptureManual));
    EXPECT_FALSE(kit.SetSetting(3, platform::PropBrightness, 3, platform::CaptureManual));
    // No stream was set up in this test, so each access opened the node for itself and had to
    // close it again.
    EXPECT_EQ(dev->OpenDescriptors(), 0);
}

TEST(CaptureKit, ListsAtMostTwentyDevices)
{
    // Two cameras more than the limit, so the list has to be cut off and not just filled.
    std::vector<FakeCameraSpec> specs(22, Spec("Cam"));
    CaptureKit kit(Devices(specs));
    EXPECT_EQ(kit.ListDevices(), CaptureKit::MaxDevices);
}
