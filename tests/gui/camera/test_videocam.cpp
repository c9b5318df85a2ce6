// The camera object on the fake V4L2 devices, and the image panel under the
// test's X server: cameras found and numbered, the safe forms of a second
// start, of a device that failed and of each set-up's frame buffer, sizes
// listed without stream set-ups, grabbing on the test's clock, views fed
// once per new frame, MJPEG frames, an unplugged camera.
#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "gui/camera/wximagepanel.h"
#include "tests/common/screenshot.h"
#include "tests/gui/camera/camtestutil.h"

using camtest::Device;
using camtest::SettingsFile;
using qvtest::FakeCameraSpec;
using qvtest::FakeVideoDevices;

namespace {

// Fixture for one VideoCam on fake devices. Cameras, as VideoCam numbers them, count from 1, while
// the fake devices and the kit count from 0, so camera 1 is normally device 0. Each test calls
// Start itself, because the device list differs from test to test.
class VideoCamTest : public ::testing::Test {
protected:
    void Start(std::vector<FakeCameraSpec> specs)
    {
        // The devices are shared with the VideoCam, so a test can still deliver frames, unplug or
        // count stream starts afterwards. Time comes from the test's clock and moves only when the
        // test advances it.
        devices = std::make_shared<FakeVideoDevices>(std::move(specs));
        cam = std::make_unique<VideoCam>(devices, clock.Fn());
        count = cam->Init(settings.file());
    }
    // A shown frame with `n` image panels of 320 x 200 side by side.
    std::vector<wxImagePanel*> Panels(int n, wxSize size = wxSize(320, 200))
    {
        frame = new wxFrame(nullptr, wxID_ANY, "Camera views");
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        std::vector<wxImagePanel*> panels;
        for (int i = 0; i < n; ++i) {
            auto* p = new wxImagePanel(frame, wxID_ANY, wxDefaultPosition, size);
            p->SetMinSize(size);
            sizer->Add(p, 0, wxALL, 2);
            panels.push_back(p);
        }
        frame->SetSizerAndFit(sizer);
        frame->Show();
        // Showing the frame only queues work with the X server; the rounds of Yield let the size
        // and paint events arrive before the test goes on.
        for (int i = 0; i < 5; ++i)
            wxTheApp->Yield(true);
        return panels;
    }
    void TearDown() override
    {
        // The screenshot needs the frame still alive. Destroy only queues a top-level window for
        // deletion, so the panels still exist while the VideoCam with its views goes; ProcessIdle
        // then deletes them. Tests that never call Panels leave `frame` null.
        if (frame) {
            qvtest::SaveScreenshot(frame, std::string("camera_")
                                              + ::testing::UnitTest::GetInstance()->current_test_info()->name());
            frame->Destroy();
        }
        cam.reset();
        wxTheApp->ProcessIdle();
    }

    SettingsFile settings;
    camtest::TestClock clock;
    std::shared_ptr<FakeVideoDevices> devices;
    std::unique_ptr<VideoCam> cam;
    int count = 0;
    wxFrame* frame = nullptr;
};

// What the panel shows at (x, y), read back from the X server.
wxColour ShownPixel(wxWindow* win, int x, int y)
{
    // Refresh marks the window dirty and Update paints it at once. The events are then worked off
    // before the pixel is read, or an older picture could come back.
    win->Refresh();
    win->Update();
    for (int i = 0; i < 5; ++i)
        wxTheApp->Yield(true);
    wxClientDC dc(win);
    wxColour c;
    dc.GetPixel(x, y, &c);
    return c;
}

} // namespace

TEST_F(VideoCamTest, WithoutDevicesEveryNumberIsInvalid)
{
    // With no camera, each call must fail softly: functions with a result give a fixed default,
    // and output arguments keep the values set here beforehand, such as 7 for x and 9 for the
    // angle.
    Start({});
    EXPECT_EQ(count, 0);
    EXPECT_EQ(cam->GetCameraCount(), 0);
    wxImagePanel panel;
    EXPECT_EQ(cam->OpenView(1, &panel, 2), -1);
    EXPECT_EQ(cam->GetName(1), "");
    wxColour c(1, 2, 3);
    EXPECT_TRUE(cam->GetCross(1, c));
    EXPECT_FALSE(cam->GetCircle(1, c));
    EXPECT_EQ(c, wxColour(1, 2, 3));
    double x = 7, y = 8, angle = 9;
    cam->GetCrossPosition(1, x, y);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(cam->GetOrientation(1, angle), 0);
    EXPECT_EQ(angle, 9);
    EXPECT_EQ(cam->GetCircleRadius(1), 0);
    EXPECT_EQ(cam->GetInterval(1), -1);
    EXPECT_FALSE(cam->SetName(1, "x"));
    EXPECT_FALSE(cam->SetResolution(1, 640, 480));
    EXPECT_FALSE(cam->SetInterval(1, 100));
    int w = 5, h = 6;
    cam->GetResolution(1, w, h);
    EXPECT_EQ(w, 5);
    wxSize table[17];
    // There is room enough in the table, so the refusal comes from the camera number alone.
    int n = 17;
    EXPECT_FALSE(cam->EnumerateResolutions(1, n, table, nullptr));
    CameraSetting s;
    EXPECT_FALSE(cam->FirstSetting(1, s));
    EXPECT_FALSE(cam->SetSetting(1, 0, 1, 2));
    cam->UpdateViews();
    EXPECT_EQ(cam->GetDeviceName(1), "");
}

TEST_F(VideoCamTest, TenOfElevenDevicesEachAtItsLargestSize)
{
    std::vector<FakeCameraSpec> specs;
    for (int i = 0; i < 11; ++i)
        specs.push_back(Device("Cam " + std::to_string(i)));
    // The eleventh device has index 10 and is neither counted nor set streaming. Camera 10 is
    // therefore device 9, named "Cam 9".
    Start(specs);
    EXPECT_EQ(count, 10);
    EXPECT_EQ(cam->GetName(10), "Cam 9");
    EXPECT_FALSE(devices->Streaming(10));
    int w = 0, h = 0;
    cam->GetResolution(3, w, h);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1080);
    EXPECT_EQ(cam->GetName(11), "");
}

TEST_F(VideoCamTest, ASecondInitKeepsTheCameras)
{
    Start({Device("A"), Device("B")});
    ASSERT_EQ(count, 2);
    cam->SetName(2, "Renamed");
    ASSERT_TRUE(cam->SetResolution(2, 640, 480));
    // The second Init returns the existing count and reopens nothing: the new name and size of
    // camera 2 survive, and device 0 still has its single stream start.
    EXPECT_EQ(cam->Init(settings.file()), 2);
    EXPECT_EQ(cam->GetCameraCount(), 2);
    EXPECT_EQ(cam->GetName(2), "Renamed");
    int w = 0, h = 0;
    cam->GetResolution(2, w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(devices->StreamOns(0), 1);
    EXPECT_TRUE(devices->Streaming(0));
}

TEST_F(VideoCamTest, CamerasKeepTheirDevicesWhenOneFailed)
{
    FakeCameraSpec busy = Device("Busy");
    busy.busyAtOpen = true;
    FakeCameraSpec c = Device("Third");
    c.controls[0].value = 7;
    // The busy device at index 1 gets no camera number, so camera 2 is device 2. Using the camera
    // number minus 1 as device index would reach the busy one; the checks below show that settings
    // and size go to device 2 and leave device 0 alone.
    Start({Device("First"), busy, c});
    ASSERT_EQ(count, 2);
    EXPECT_EQ(cam->GetDeviceName(1), "First");
    EXPECT_EQ(cam->GetDeviceName(2), "Third");
    EXPECT_TRUE(cam->SetSetting(2, 0, 33, 2));
    EXPECT_EQ(devices->Control(2, V4L2_CID_BRIGHTNESS), 33);
    EXPECT_EQ(devices->Control(0, V4L2_CID_BRIGHTNESS), 100);
    ASSERT_TRUE(cam->SetResolution(2, 320, 240));
    EXPECT_EQ(devices->Width(2), 320);
    EXPECT_EQ(devices->Width(0), 1920);
    CameraSetting s;
    ASSERT_TRUE(cam->FirstSetting(2, s));
    EXPECT_EQ(s.value, 33);
}

TEST_F(VideoCamTest, EachSetUpGetsABufferOfItsOwnSize)
{
    FakeCameraSpec s = Device("Cam");
    s.adjustTo = 100;  // 1920x1080 becomes 1900x1000, 640x480 600x400
    Start({s});
    ASSERT_EQ(count, 1);
    const struct {
        int w, h;
        wxSize expect;
    } steps[] = {{10000, 10000, {1900, 1000}}, {640, 480, {600, 400}}, {10000, 10000, {1900, 1000}}};
    // The driver may change the requested size, and buffer and reported size must follow what it
    // really set. Going large, small and large again shows that the buffer also grows back after
    // the small step.
    for (const auto& st : steps) {
        ASSERT_TRUE(cam->SetResolution(1, st.w, st.h));
        ASSERT_TRUE(cam->GrabFrame(1));
        EXPECT_EQ(cam->GetLastFrame(1).GetSize(), st.expect);
        int w = 0, h = 0;
        cam->GetResolution(1, w, h);
        EXPECT_EQ(wxSize(w, h), st.expect);
    }
}

TEST_F(VideoCamTest, IntervalBounds)
{
    Start({Device("Cam")});
    EXPECT_EQ(cam->GetInterval(1), 200);
    // The interval is valid from 1 to 10000 ms, both ends included. A refused value leaves the old
    // one, here the default of 200, in force.
    for (int ms : {0, 10001, -5})
        EXPECT_FALSE(cam->SetInterval(1, ms)) << ms;
    EXPECT_EQ(cam->GetInterval(1), 200);
    for (int ms : {1, 10000, 16}) {
        EXPECT_TRUE(cam->SetInterval(1, ms));
        EXPECT_EQ(cam->GetInterval(1), ms);
    }
}

TEST_F(VideoCamTest, ResolutionsAreListedWithoutStreamSetUps)
{
    FakeCameraSpec only = Device("VGA");
    // This device reports no list of sizes, yet the listing must still give one entry, 640 x 480.
    only.sizeList = FakeCameraSpec::SizeList::None;
    only.sizes = {{640, 480}};
    Start({Device("Cam"), only});
    ASSERT_EQ(count, 2);
    const int streamOns = devices->StreamOns(0);
    wxSize table[17];
    // `n` goes in as the room in the table and comes back as the number of sizes found, largest
    // first.
    int n = 17;
    ASSERT_TRUE(cam->EnumerateResolutions(1, n, table, nullptr));
    ASSERT_EQ(n, 4);
    EXPECT_EQ(table[0], wxSize(1920, 1080));
    EXPECT_EQ(table[1], wxSize(1280, 720));
    EXPECT_EQ(table[2], wxSize(640, 480));
    EXPECT_EQ(table[3], wxSize(320, 240));
    // The same count of stream starts and a stream still running show that no size was tried out
    // on the device to build the list.
    EXPECT_EQ(devices->StreamOns(0), streamOns);
    EXPECT_TRUE(devices->Streaming(0));
    // Room for 16 entries is refused even though only 4 are needed, and `n` keeps its value on
    // failure.
    int small = 16;
    EXPECT_FALSE(cam->EnumerateResolutions(1, small, table, nullptr));
    EXPECT_EQ(small, 16);
    n = 17;
    ASSERT_TRUE(cam->EnumerateResolutions(2, n, table, nullptr));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(table[0], wxSize(640, 480));
}

TEST_F(VideoCamTest, ViewSlotsLowestFirstAndClosing)
{
    Start({Device("Cam")});
    std::vector<wxImagePanel*> panels = Panels(1);
    // The ten view slots belong to all cameras together, and one panel may fill several of them.
    // When they are full, OpenView gives -1.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(cam->OpenView(1, panels[0], 2), i);
    EXPECT_EQ(cam->OpenView(1, panels[0], 2), -1);
    EXPECT_EQ(cam->OpenView(2, panels[0], 2), -1);
    // Closing a number out of range, or the same slot twice, does nothing. Slot 3 is then the only
    // free one and is handed out next.
    cam->CloseView(10);
    cam->CloseView(-1);
    cam->CloseView(3);
    cam->CloseView(3);
    EXPECT_EQ(cam->OpenView(1, panels[0], 2), 3);
    for (int i = 0; i < 10; ++i)
        cam->CloseView(i);
}

TEST_F(VideoCamTest, GrabsAtTheIntervalAndProcessesEachFrameOnce)
{
    Start({Device("Cam"), Device("Other")});
    ASSERT_EQ(count, 2);
    ASSERT_TRUE(cam->SetResolution(1, 640, 480));
    std::vector<wxImagePanel*> panels = Panels(3);
    const int a = cam->OpenView(1, panels[0], 2);
    const int b = cam->OpenView(1, panels[1], 2);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    // Both panels have the same size, so one processed picture serves both: 480 / 200 = 2.4 is the
    // larger factor, which gives 266 x 200.
    cam->UpdateViews();
    // One grab and one processing for both views of the camera.
    EXPECT_EQ(cam->GetKit().GetFrameCount(0), 1u);
    EXPECT_EQ(cam->GetProcessCount(), 1u);
    ASSERT_TRUE(panels[0]->GetBitmap().IsOk());
    EXPECT_EQ(panels[0]->GetBitmap().GetSize(), wxSize(266, 200));
    EXPECT_TRUE(panels[1]->GetBitmap().IsOk());
    EXPECT_FALSE(panels[2]->GetBitmap().IsOk());
    EXPECT_EQ(devices->FramesDequeued(1), 0);  // no view, no grab

    // Within the interval: no grab and nothing processed again.
    clock.Advance(150);
    cam->UpdateViews();
    cam->UpdateViews();
    EXPECT_EQ(cam->GetKit().GetFrameCount(0), 1u);
    EXPECT_EQ(cam->GetProcessCount(), 1u);
    // A changed setting shows at once, processed once.
    cam->SetCrossPosition(1, 10, 10);
    cam->UpdateViews();
    EXPECT_EQ(cam->GetProcessCount(), 2u);
    // After the interval the next frame.
    clock.Advance(51);
    cam->UpdateViews();
    EXPECT_EQ(cam->GetKit().GetFrameCount(0), 2u);
    EXPECT_EQ(cam->GetProcessCount(), 3u);
    EXPECT_TRUE(cam->SetInterval(1, 1000));
    // The new interval counts from the last grab: 999 ms is still too early, 999 + 2 = 1001 is
    // due. The processing count rises by one only, for the new frame.
    clock.Advance(999);
    cam->UpdateViews();
    EXPECT_EQ(cam->GetKit().GetFrameCount(0), 2u);
    clock.Advance(2);
    cam->UpdateViews();
    EXPECT_EQ(cam->GetKit().GetFrameCount(0), 3u);
    EXPECT_EQ(cam->GetProcessCount(), 4u);

    // A view of the other camera of another size is processed on its own.
    const int c = cam->OpenView(2, panels[2], 2);
    ASSERT_GE(c, 0);
    cam->UpdateViews();
    EXPECT_TRUE(panels[2]->GetBitmap().IsOk());
    // Only the new view costs a processing; camera 1 has neither a new frame nor a changed
    // setting.
    EXPECT_EQ(cam->GetProcessCount(), 5u);
    // A closed view is not fed any more.
    cam->CloseView(b);
    // The panel is emptied first, so a bitmap found after the update could only come from the
    // closed view. 1001 ms make camera 1 due, which gives the update a real frame to hand out.
    panels[1]->SetBitmap(wxNullBitmap);
    clock.Advance(1001);
    cam->UpdateViews();
    EXPECT_FALSE(panels[1]->GetBitmap().IsOk());
    cam->CloseView(a);
    cam->CloseView(c);
}

TEST_F(VideoCamTest, NoFrameInTimeKeepsTheCameraDue)
{
    FakeCameraSpec s = Device("Slow");
    s.autoFrames = false;
    Start({s});
    std::vector<wxImagePanel*> panels = Panels(1);
    cam->OpenView(1, panels[0], 2);
    // This try finds no frame. It must not count as a grab, or the next one would wait 200 ms; the
    // clock is not advanced before the second update, which has to succeed.
    cam->UpdateViews();
    EXPECT_FALSE(panels[0]->GetBitmap().IsOk());
    devices->DeliverFrames(0, 1);
    cam->UpdateViews();  // asked again at once, without waiting for the interval
    EXPECT_TRUE(panels[0]->GetBitmap().IsOk());
    cam->CloseView(0);
}

TEST_F(VideoCamTest, MjpegFramesShowTheSceneTurnedAsSet)
{
    FakeCameraSpec s = Device("MJPEG Cam");
    s.formats = {V4L2_PIX_FMT_MJPEG};
    s.jpegEncoder = camtest::EncodeJpeg;
    Start({s});
    ASSERT_EQ(count, 1);
    ASSERT_TRUE(cam->SetResolution(1, 640, 480));
    EXPECT_EQ(devices->Format(0), static_cast<uint32_t>(V4L2_PIX_FMT_MJPEG));
    ASSERT_TRUE(cam->GrabFrame(1));
    wxImage f = cam->GetLastFrame(1);
    ASSERT_EQ(f.GetSize(), wxSize(640, 480));
    // JPEG is lossy, so the white marker and the dark corner are checked against limits, not exact
    // values.
    EXPECT_GT(f.GetGreen(20, 20), 220);
    EXPECT_LT(f.GetGreen(620, 460), 70);

    std::vector<wxImagePanel*> panels = Panels(1, wxSize(480, 640));
    cam->SetOrientation(1, CamMirrorHorizontal, 0);
    cam->OpenView(1, panels[0], 2);
    cam->UpdateViews();
    const wxBitmap& shown = panels[0]->GetBitmap();
    ASSERT_TRUE(shown.IsOk());
    // The factors are 640 / 480 = 1.33 and 480 / 640 = 0.75. The larger one counts, so the picture
    // is 480 wide and 480 / 1.33 = 360 high.
    EXPECT_EQ(shown.GetSize(), wxSize(480, 360));
    const wxImage back = shown.ConvertToImage();
    EXPECT_GT(back.GetGreen(470, 10), 220);  // the marker on the right
    EXPECT_LT(back.GetGreen(10, 10), 70);
    cam->CloseView(0);
}

TEST_F(VideoCamTest, AnUnpluggedCameraKeepsItsLastPicture)
{
    FakeCameraSpec s = Device("Loose");
    s.autoFrames = false;
    Start({s});
    std::vector<wxImagePanel*> panels = Panels(1);
    cam->OpenView(1, panels[0], 2);
    devices->DeliverFrames(0, 1);
    cam->UpdateViews();
    ASSERT_TRUE(panels[0]->GetBitmap().IsOk());
    devices->Unplug(0);
    // 500 ms is past the interval of 200, so the update really asks the lost device for a frame.
    // The failure must leave the panel's bitmap and the last frame in place.
    clock.Advance(500);
    cam->UpdateViews();
    EXPECT_FALSE(cam->GrabFrame(1));
    EXPECT_TRUE(panels[0]->GetBitmap().IsOk());
    EXPECT_TRUE(cam->GetLastFrame(1).IsOk());
    EXPECT_FALSE(cam->SetResolution(1, 640, 480));
    // Starting from 1 shows that the 0 is really written: a lost camera reports no size, unlike an
    // invalid number, which leaves the arguments alone.
    int w = 1, h = 1;
    cam->GetResolution(1, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(devices->OpenDescriptors(), 0);
    // Saved with the size it last captured at, not 0 x 0.
    cam->SaveConfig(settings.file());
    const std::vector<std::string> lines = settings.DiskLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "HWResX:_00=1920"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "HWResY:_00=1080"), lines.end());
    cam->CloseView(0);
}

TEST(ImagePanel, RegisteredUnderItsName)
{
    // Creation by name works only if the class is registered with wxWidgets' run-time type
    // information and has a default constructor. The object never gets a real window, so a plain
    // delete is enough.
    wxObject* obj = wxCreateDynamicObject("wxImagePanel");
    ASSERT_NE(obj, nullptr);
    EXPECT_TRUE(obj->IsKindOf(wxCLASSINFO(wxPanel)));
    EXPECT_NE(dynamic_cast<wxImagePanel*>(obj), nullptr);
    delete obj;
}

TEST(ImagePanel, PaintsAtItsOwnSizeOrStretched)
{
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Image panel");
    auto* panel = new wxImagePanel(frame, wxID_ANY, wxDefaultPosition, wxSize(200, 200));
    panel->SetBackgroundColour(wxColour(0, 0, 255));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    panel->SetMinSize(wxSize(200, 200));
    sizer->Add(panel);
    frame->SetSizerAndFit(sizer);
    frame->Show();
    EXPECT_FALSE(panel->GetBitmap().IsOk());
    EXPECT_EQ(ShownPixel(panel, 10, 10), wxColour(0, 0, 255));  // background only

    wxImage img(100, 50);
    img.SetRGB(wxRect(0, 0, 100, 50), 255, 0, 0);
    // The picture covers only the top-left 100 x 50 of the 200 x 200 panel, so (10, 10) is red and
    // (150, 150) shows the background.
    panel->SetBitmap(wxBitmap(img));
    EXPECT_EQ(ShownPixel(panel, 10, 10), wxColour(255, 0, 0));
    EXPECT_EQ(ShownPixel(panel, 150, 150), wxColour(0, 0, 255));
    qvtest::SaveScreenshot(frame, "camera_imagepanel_own_size");

    panel->SetStretch(true);  // 2 across, 4 down: the whole panel
    // Stretched by 200 / 100 = 2 and 200 / 50 = 4, panel pixel (190, 190) shows picture pixel (95,
    // 47), and the proportions are not kept.
    EXPECT_EQ(ShownPixel(panel, 190, 190), wxColour(255, 0, 0));
    EXPECT_EQ(ShownPixel(panel, 150, 10), wxColour(255, 0, 0));
    qvtest::SaveScreenshot(frame, "camera_imagepanel_stretched");

    // An invalid bitmap takes the picture away; the background must be painted again, even with
    // stretching still on.
    panel->SetBitmap(wxNullBitmap);
    EXPECT_EQ(ShownPixel(panel, 10, 10), wxColour(0, 0, 255));
    frame->Destroy();
    wxTheApp->ProcessIdle();
}
