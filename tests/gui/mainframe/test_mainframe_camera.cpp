// The main window's camera commands in demo mode on the fake video device
// layer, driven through the frame's handlers: "Cameras..." with and without
// the camera object, OK saves and Cancel keeps only the geometry; the
// display toggle opens, hides and reopens the one window with a running
// stream; the focus buttons jog Z and "Move to Crosshair" moves X and Y on
// the simulated machine; the set-up dialog's controls reach the camera
// object and the device; the camera keys survive an import of the GUI
// parameters and no export carries them.
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "gui/camera/camdisplay.h"
#include "gui/camera/camview.h"
#include "gui/camera/videocam.h"
#include "gui/camera/wximagepanel.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/state/guiparameters.h"
#include "machine/generalparams.h"
#include "machine/paraexport.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "tests/common/fakevideodevice.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/gui/mainframe/demoframe.h"
#include "tests/gui/mainframe/runloop.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clrpicker.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/radiobox.h>
#include <wx/radiobut.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>

#include <X11/Xlib.h>
#include <linux/videodev2.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using qvtest::g_boxes;

// The devices the next frame's camera object finds.
std::shared_ptr<qvtest::FakeVideoDevices> g_devices;

class CameraFrame : public Quorvane2Frame {
public:
    explicit CameraFrame(SimulationClock* clock) : Quorvane2Frame(clock, g_devices) {}
    // The operator in the set-up dialog (none: Cancel).
    std::function<int(CamView&)> setup;
    int ShowCameraSetup(CamView& dialog) override { return setup ? setup(dialog) : wxID_CANCEL; }
};

// Answers of the message boxes, by the question's first words.
int g_yesToActivation = 0;
int AnswerBox(const wxString& message, const wxString& caption, long style)
{
    qvtest::RecordBox(message, caption, style);
    if (message.StartsWith("The camera module is deactivated"))
        return g_yesToActivation ? wxYES : wxNO;
    return wxOK;
}

class CameraFrameTest : public qvtest::DemoFrameTest<CameraFrame> {
protected:
    virtual bool CameraModule() const { return true; }
    virtual bool WithDevices() const { return true; }
// g++ 12 at -O1 takes the device record's default size list for
// uninitialised once its constructor is inlined here (a false report).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
    void BeforeFrame() override
    {
        savedGui = guiParameters;
        guiParameters.CamSupport = CameraModule();
        qvtest::FakeCameraSpec top;
        top.card = "Top";
        qvtest::FakeCameraSpec side;
        side.card = "Side";
        side.sizes = {{640, 480}};
        std::vector<qvtest::FakeCameraSpec> specs{top, side};
        if (!WithDevices())
            specs.clear();
        g_devices = std::make_shared<qvtest::FakeVideoDevices>(specs);
        g_yesToActivation = 0;
        // The camera keys of an earlier test are not this one's.
        VideoCam(g_devices).ClearConfig(GuiSettingsFile);
    }
#pragma GCC diagnostic pop
    void AfterFrame() override
    {
        SetMessageBoxHandler(&AnswerBox);
        // The start-up log-in refreshes the rights: the cameras are set up.
        frame->UpdateAccessRights();
    }
    void AfterClose() override
    {
        guiParameters = savedGui;
        g_devices.reset();
    }

    void Choose(int id)
    {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetEventObject(frame);
        frame->ProcessWindowEvent(e);
    }
    // A click as the control sends it.
    void Send(wxWindow* w, wxEventType type, int value = 0)
    {
        wxCommandEvent e(type, w->GetId());
        e.SetEventObject(w);
        e.SetInt(value);
        w->ProcessWindowEvent(e);
    }
    // The toggle "Open Camera..." clicked: it flips, then tells the frame.
    void ClickCameraToggle()
    {
        wxToggleButton* t = frame->GetPages().openCamera;
        t->SetValue(!t->GetValue());
        Send(t, wxEVT_TOGGLEBUTTON, t->GetValue());
    }
    void Mouse(wxWindow* w, wxEventType type)
    {
        wxMouseEvent e(type);
        e.SetEventObject(w);
        e.SetId(w->GetId());
        w->ProcessWindowEvent(e);
    }
    // Idle work until the display's picture holds a frame of the device.
    bool UntilPicture(wxImagePanel* panel)
    {
        for (int i = 0; i < 200; ++i) {
            frame->CameraIdle();
            wxTheApp->Yield(true);
            if (panel->GetBitmap().IsOk())
                return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }
    AxisVector Position()
    {
        AxisVector p;
        frame->GetBackEnd()->GetActualPosition(p);
        return p;
    }
    bool Tick(const std::function<bool()>& done) { return qvtest::TickFrameUntil(frame, done); }
    bool UntilIdle()
    {
        return Tick([&] { return frame->GetManualAction() == ManualNone && !frame->GetBackEnd()->IsBusy(); });
    }
    // The machine at (x, y) (the end of a move is seen by the timer).
    bool UntilAt(double x, double y)
    {
        const bool at = Tick([&] {
            const AxisVector p = Position();
            return std::abs(p[0] - x) < 1e-6 && std::abs(p[1] - y) < 1e-6;
        });
        if (!at)
            ADD_FAILURE() << "at " << Position()[0] << ", " << Position()[1] << " not " << x << ", " << y;
        return at;
    }
    std::string Disk() { return qvtest::ReadFile(std::string(GuiSettingsFile.GetName().utf8_str())); }
    bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
    int FreeViews()
    {
        // Every slot that the camera object can still hand out.
        VideoCam* cam = frame->GetVideoCam();
        std::vector<int> taken;
        for (int slot; (slot = cam->OpenView(1, frame, VideoCam::ViewImagePanel)) >= 0;)
            taken.push_back(slot);
        for (int slot : taken)
            cam->CloseView(slot);
        return static_cast<int>(taken.size());
    }
    CamDisplay* OpenDisplay()
    {
        ClickCameraToggle();
        CamDisplay* d = frame->GetCamDisplay();
        EXPECT_NE(d, nullptr);
        // The window manager's activation changes arrive now, not during a
        // move (the main window losing the focus stops a manual move).
        for (int i = 0; i < 30; ++i) {
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(10ms);
        }
        return d;
    }

    GuiParameters savedGui;
};

class NoCameraFrameTest : public CameraFrameTest {
protected:
    bool CameraModule() const override { return false; }
};

class NoDeviceFrameTest : public CameraFrameTest {
protected:
    bool WithDevices() const override { return false; }
};

} // namespace

// --- without the camera object ------------------------------------------------------

TEST_F(NoCameraFrameTest, CamerasOffersToSwitchTheModuleOnAndTheToggleStaysOff)
{
    EXPECT_EQ(frame->GetVideoCam(), nullptr);
    wxMenuBar* bar = frame->GetMenuBar();
    EXPECT_TRUE(bar->IsEnabled(Quorvane2Frame::ID_MENU_CAMERAS));
    EXPECT_FALSE(frame->GetPages().openCamera->IsEnabled());

    // No: nothing changes, nothing else is shown.
    Choose(Quorvane2Frame::ID_MENU_CAMERAS);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_TRUE(g_boxes[0].StartsWith("The camera module is deactivated.\nDo you wish to aktivate it?"));
    EXPECT_FALSE(guiParameters.CamSupport);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);

    // Yes: the module is on for the next start, and the restart is asked for.
    g_yesToActivation = 1;
    Choose(Quorvane2Frame::ID_MENU_CAMERAS);
    ASSERT_EQ(g_boxes.size(), 3u);
    EXPECT_TRUE(g_boxes[2].StartsWith("Please restart the software to\nactivate the camera module."));
    EXPECT_TRUE(guiParameters.CamSupport);
    EXPECT_EQ(frame->GetVideoCam(), nullptr);

    // The toggle never shows "on" without a window.
    ClickCameraToggle();
    EXPECT_FALSE(frame->GetPages().openCamera->GetValue());
    EXPECT_EQ(frame->GetCamDisplay(), nullptr);
}

TEST_F(NoDeviceFrameTest, WithoutCamerasBothWindowsOpenEmptyAndZStillJogs)
{
    ASSERT_NE(frame->GetVideoCam(), nullptr);
    EXPECT_EQ(frame->GetVideoCam()->GetCameraCount(), 0);
    frame->setup = [&](CamView& d) {
        EXPECT_EQ(d.GetCameraChoice()->GetCount(), 1u);
        EXPECT_EQ(d.GetCameraChoice()->GetStringSelection(), "nothing selected");
        EXPECT_EQ(d.GetNameField()->GetValue(), "MyCamera");
        EXPECT_FALSE(d.GetNameField()->IsEnabled());
        EXPECT_EQ(d.GetDeviceLabel()->GetLabel(), "/dev/video0");
        EXPECT_EQ(d.GetRowCount(), 0);
        EXPECT_EQ(d.GetViewSlot(), -1);
        EXPECT_FALSE(d.GetMoveButton(2)->IsEnabled());
        qvtest::SaveScreenshot(&d, "camera_setup_none");
        return wxID_OK;
    };
    Choose(Quorvane2Frame::ID_MENU_CAMERAS);
    EXPECT_FALSE(qvtest::BoxShown("Error during enumerate HW resolutions."));

    CamDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(frame->GetPages().openCamera->GetValue());
    EXPECT_EQ(d->GetCameraChoice()->GetCount(), 0u);
    EXPECT_EQ(d->GetSelectedCamera(), -1);
    EXPECT_EQ(d->GetViewSlot(), -1);
    qvtest::SaveScreenshot(d, "camera_display_none");
    // The focus buttons work without a picture.
    d->SetPointerProbe([&] { return d->GetZUpButton()->GetScreenRect().GetPosition() + wxPoint(3, 3); },
                       [] { return true; });
    frame->GetMotion().jogStep = 0;
    const double z0 = Position()[2];
    Mouse(d->GetZUpButton(), wxEVT_LEFT_DOWN);
    EXPECT_TRUE(Tick([&] { return Position()[2] > z0 + 0.2; }));
    Mouse(d->GetZUpButton(), wxEVT_LEFT_UP);
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
    EXPECT_TRUE(UntilIdle());
}

// --- the set-up dialog ----------------------------------------------------------------

TEST_F(CameraFrameTest, SetupCancelKeepsTheChangesUnsavedOkSavesThem)
{
    VideoCam* cam = frame->GetVideoCam();
    ASSERT_NE(cam, nullptr);
    ASSERT_EQ(cam->GetCameraCount(), 2);
    EXPECT_TRUE(frame->GetPages().openCamera->IsEnabled());

    int slotAtEnd = 0;
    frame->setup = [&](CamView& d) {
        EXPECT_EQ(d.GetCameraChoice()->GetCount(), 3u);
        EXPECT_EQ(d.GetCameraChoice()->GetString(1), "Top");
        EXPECT_EQ(d.GetCameraNumber(), 1);
        EXPECT_GE(d.GetViewSlot(), 0);
        EXPECT_EQ(d.GetDeviceLabel()->GetLabel(), "Top");
        // A new name with Enter.
        Send(d.GetChangeNameButton(), wxEVT_BUTTON);
        EXPECT_TRUE(d.GetNameField()->IsEnabled());
        d.GetNameField()->ChangeValue("Renamed");
        Send(d.GetNameField(), wxEVT_TEXT_ENTER);
        EXPECT_FALSE(d.GetNameField()->IsEnabled());
        d.GetNotebook()->SetSelection(2);
        EXPECT_TRUE(qvtest::TickFrameUntil(frame, [&] {
            frame->CameraIdle();
            return d.GetImagePanel()->GetBitmap().IsOk();
        }));
        qvtest::SaveScreenshot(&d, "camera_setup_cross");
        d.GetNotebook()->SetSelection(1);
        qvtest::SaveScreenshot(&d, "camera_setup_general");
        d.GetNotebook()->SetSelection(0);
        qvtest::SaveScreenshot(&d, "camera_setup_settings");
        // Cancel closes the view first, as the button does.
        wxCommandEvent cancel(wxEVT_BUTTON, wxID_CANCEL);
        cancel.SetEventObject(d.FindWindow(wxID_CANCEL));
        d.ProcessWindowEvent(cancel);
        slotAtEnd = d.GetViewSlot();
        return wxID_CANCEL;
    };
    const wxSize before = frame->GetSize();
    Choose(Quorvane2Frame::ID_MENU_CAMERAS);
    EXPECT_EQ(slotAtEnd, -1);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    EXPECT_EQ(frame->GetSize(), before);
    // Cancel undoes nothing in memory, writes nothing, keeps the geometry.
    EXPECT_EQ(cam->GetName(1), "Renamed");
    EXPECT_FALSE(Has(Disk(), "CamName:_00="));
    EXPECT_TRUE(guiParameters.GetGeometry(WinCamConfig).valid);
    EXPECT_EQ(FreeViews(), VideoCam::MaxViews);

    // OK writes the configuration of both cameras.
    frame->setup = [&](CamView&) { return wxID_OK; };
    Choose(Quorvane2Frame::ID_MENU_CAMERAS);
    const std::string disk = Disk();
    EXPECT_TRUE(Has(disk, "CamName:_00=Renamed"));
    EXPECT_TRUE(Has(disk, "CamName:_01=Side"));
    EXPECT_TRUE(Has(disk, "HWResX:_01=640"));
    EXPECT_EQ(FreeViews(), VideoCam::MaxViews);
}

TEST_F(CameraFrameTest, SetupControlsReachTheCameraAndTheDevice)
{
    VideoCam* cam = frame->GetVideoCam();
    const auto work = [&](CamView& d) {
        // Choosing a camera lists its sizes without setting a stream up.
        const int streams = g_devices->StreamOns(0);
        const int formats = g_devices->SetFormats(0);
        d.GetCameraChoice()->SetSelection(1);
        Send(d.GetCameraChoice(), wxEVT_CHOICE, 1);
        EXPECT_EQ(g_devices->StreamOns(0), streams);
        EXPECT_EQ(g_devices->SetFormats(0), formats);
        ASSERT_EQ(d.GetResolutionChoice()->GetCount(), 3u);
        EXPECT_EQ(d.GetResolutionChoice()->GetString(0), "1280 x 720");
        EXPECT_EQ(d.GetResolutionChoice()->GetStringSelection(), "1280 x 720");

        // A capture size chosen: the device follows.
        d.GetResolutionChoice()->SetSelection(1);
        Send(d.GetResolutionChoice(), wxEVT_CHOICE, 1);
        int w = 0, h = 0;
        cam->GetResolution(1, w, h);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);

        // A picture setting row: the slider's value is sent as a manual one.
        ASSERT_GT(d.GetRowCount(), 0);
        wxSlider* s = d.GetRowSlider(0);
        s->SetValue(s->GetMin() + 3);
        wxScrollEvent changed(wxEVT_SCROLL_CHANGED, s->GetId(), s->GetValue());
        changed.SetEventObject(s);
        s->ProcessWindowEvent(changed);
        CameraSetting first;
        ASSERT_TRUE(cam->FirstSetting(1, first));
        EXPECT_EQ(first.value, s->GetMin() + 3);
        EXPECT_EQ(first.flags, 2);
        // "Default Value" sends the default and moves the slider there.
        Send(d.GetRowButton(0), wxEVT_BUTTON);
        ASSERT_TRUE(cam->FirstSetting(1, first));
        EXPECT_EQ(first.value, first.defaultValue);
        EXPECT_EQ(first.flags, 2);
        EXPECT_EQ(s->GetValue(), first.defaultValue);

        // The cross: one pixel per step, not below one pixel at the edge.
        Send(d.GetMoveButton(1), wxEVT_BUTTON); // left
        double x = 0, y = 0;
        cam->GetCrossPosition(1, x, y);
        EXPECT_NEAR(x, 50 - 100.0 / 640, 1e-9);
        cam->SetCrossPosition(1, 0.05, 50);
        Send(d.GetMoveButton(1), wxEVT_BUTTON);
        cam->GetCrossPosition(1, x, y);
        EXPECT_NEAR(x, 100.0 / 640, 1e-9);
        Send(d.GetMoveButton(2), wxEVT_BUTTON); // reset
        EXPECT_EQ(d.GetCrossXField()->GetValue(), "50.00%");

        // Orientation: mirror both ways, grey; "adjustable" waits for Enter.
        EXPECT_EQ(d.GetRotationButton(1)->GetLabel(), wxString::FromUTF8("90° cw"));
        EXPECT_EQ(d.GetRotationButton(3)->GetLabel(), wxString::FromUTF8("180°"));
        d.GetMirrorBox()->SetSelection(3);
        Send(d.GetMirrorBox(), wxEVT_RADIOBOX, 3);
        d.GetGrayBox()->SetValue(true);
        Send(d.GetGrayBox(), wxEVT_CHECKBOX, 1);
        double angle = -1;
        EXPECT_EQ(cam->GetOrientation(1, angle), 0x01 | 0x02 | 0x40);
        d.SelectRotation(4);
        EXPECT_EQ(cam->GetOrientation(1, angle), 0x01 | 0x02 | 0x40);
        d.GetAngleField()->ChangeValue("30");
        Send(d.GetAngleField(), wxEVT_TEXT_ENTER);
        EXPECT_EQ(cam->GetOrientation(1, angle), 0x01 | 0x02 | 0x40 | 0x20);
        EXPECT_DOUBLE_EQ(angle, 30);
        d.SelectRotation(0);
        EXPECT_EQ(cam->GetOrientation(1, angle), 0x01 | 0x02 | 0x40);
        EXPECT_DOUBLE_EQ(angle, 0);

        // Frame rate and circle.
        d.GetFrameRateSlider()->SetValue(7);
        Send(d.GetFrameRateSlider(), wxEVT_SLIDER, 7);
        EXPECT_EQ(cam->GetInterval(1), 142);
        d.GetCircleSlider()->SetValue(25);
        wxScrollEvent track(wxEVT_SCROLL_THUMBTRACK, d.GetCircleSlider()->GetId(), 25);
        track.SetEventObject(d.GetCircleSlider());
        d.GetCircleSlider()->ProcessWindowEvent(track);
        EXPECT_DOUBLE_EQ(cam->GetCircleRadius(1), 12.5);

        // "nothing selected": the rows go, the move pad has no size to step by.
        d.GetCameraChoice()->SetSelection(0);
        Send(d.GetCameraChoice(), wxEVT_CHOICE, 0);
        EXPECT_EQ(d.GetRowCount(), 0);
        EXPECT_EQ(d.GetViewSlot(), -1);
        EXPECT_FALSE(d.GetMoveButton(0)->IsEnabled());
        // The second camera: its own single size.
        d.GetCameraChoice()->SetSelection(2);
        Send(d.GetCameraChoice(), wxEVT_CHOICE, 2);
        EXPECT_EQ(d.GetResolutionChoice()->GetCount(), 1u);
        EXPECT_TRUE(d.GetMoveButton(0)->IsEnabled());
    };
    frame->setup = [&](CamView& d) {
        work(d);
        return wxID_CANCEL;
    };
    Choose(Quorvane2Frame::ID_MENU_CAMERAS);
    EXPECT_EQ(FreeViews(), VideoCam::MaxViews);
}

TEST_F(CameraFrameTest, DeactivateRemovesTheKeysAndSwitchesTheModuleOff)
{
    frame->setup = [&](CamView&) { return wxID_OK; };
    Choose(Quorvane2Frame::ID_MENU_CAMERAS);
    ASSERT_TRUE(Has(Disk(), "CamName:_00=Top"));
    frame->setup = [&](CamView& d) {
        Send(d.GetDeactivateButton(), wxEVT_BUTTON);
        EXPECT_FALSE(d.GetDeactivateButton()->IsEnabled());
        EXPECT_TRUE(qvtest::BoxShown("Please restart the software to deaktivate\nthe camera module."));
        // The cameras are out of service: the pad has nothing to step by.
        EXPECT_FALSE(d.GetMoveButton(0)->IsEnabled() && frame->GetVideoCam()->GetCameraCount() > 0);
        return wxID_OK;
    };
    Choose(Quorvane2Frame::ID_MENU_CAMERAS);
    EXPECT_FALSE(guiParameters.CamSupport);
    EXPECT_FALSE(Has(Disk(), "CamName:"));
    EXPECT_EQ(frame->GetVideoCam()->GetCameraCount(), 0);
}

// --- the display window ---------------------------------------------------------------

TEST_F(CameraFrameTest, TheToggleOpensHidesAndReopensOneWindowWithARunningStream)
{
    EXPECT_EQ(FreeViews(), VideoCam::MaxViews);
    CamDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->IsShown());
    EXPECT_TRUE(frame->GetPages().openCamera->GetValue());
    EXPECT_EQ(d->GetCameraChoice()->GetCount(), 2u);
    EXPECT_EQ(d->GetCameraChoice()->GetString(1), "Side");
    EXPECT_GE(d->GetViewSlot(), 0);
    EXPECT_EQ(FreeViews(), VideoCam::MaxViews - 1);
    ASSERT_TRUE(UntilPicture(d->GetImagePanel()));
    qvtest::SaveScreenshot(d, "camera_display");

    // Hidden by the toggle: the view is free again, the geometry kept.
    ClickCameraToggle();
    EXPECT_FALSE(d->IsShown());
    EXPECT_FALSE(frame->GetPages().openCamera->GetValue());
    EXPECT_EQ(d->GetViewSlot(), -1);
    EXPECT_EQ(FreeViews(), VideoCam::MaxViews);
    EXPECT_TRUE(guiParameters.GetGeometry(WinCamDisplay).valid);

    // Reopened: the same window, its stream running again.
    ClickCameraToggle();
    EXPECT_EQ(frame->GetCamDisplay(), d);
    EXPECT_TRUE(d->IsShown());
    EXPECT_GE(d->GetViewSlot(), 0);
    VideoCam* cam = frame->GetVideoCam();
    ASSERT_TRUE(cam->SetInterval(1, 1));
    const int dequeued = g_devices->FramesDequeued(0);
    const uint64_t processed = cam->GetProcessCount();
    EXPECT_TRUE(qvtest::TickFrameUntil(frame, [&] {
        frame->CameraIdle();
        return g_devices->FramesDequeued(0) > dequeued + 2 && cam->GetProcessCount() > processed;
    }));

    // The close box: hidden, the toggle released, the view free.
    wxCloseEvent close(wxEVT_CLOSE_WINDOW, d->GetId());
    close.SetEventObject(d);
    close.SetCanVeto(true);
    d->ProcessWindowEvent(close);
    EXPECT_FALSE(d->IsShown());
    EXPECT_FALSE(frame->GetPages().openCamera->GetValue());
    EXPECT_EQ(FreeViews(), VideoCam::MaxViews);
    // Escape as well.
    ClickCameraToggle();
    ASSERT_TRUE(d->IsShown());
    wxCommandEvent escape(wxEVT_BUTTON, wxID_CANCEL);
    escape.SetEventObject(d);
    d->ProcessWindowEvent(escape);
    EXPECT_FALSE(d->IsShown());
    EXPECT_FALSE(frame->GetPages().openCamera->GetValue());
    EXPECT_EQ(FreeViews(), VideoCam::MaxViews);
    // And the toggle opens it again.
    ClickCameraToggle();
    EXPECT_TRUE(d->IsShown());
    EXPECT_EQ(FreeViews(), VideoCam::MaxViews - 1);

    // Choosing the second camera moves the view to it; its circle shows.
    cam->SetCircle(2, true, *wxGREEN);
    cam->SetCircleRadius(2, 10.7);
    d->GetCameraChoice()->SetSelection(1);
    Send(d->GetCameraChoice(), wxEVT_CHOICE, 1);
    EXPECT_EQ(d->GetSelectedCamera(), 1);
    EXPECT_EQ(FreeViews(), VideoCam::MaxViews - 1);
    EXPECT_TRUE(d->GetCircleSlider()->IsShown());
    EXPECT_EQ(d->GetCircleSlider()->GetValue(), 21);
    wxScrollEvent track(wxEVT_SCROLL_THUMBTRACK, d->GetCircleSlider()->GetId(), 30);
    d->GetCircleSlider()->SetValue(30);
    track.SetEventObject(d->GetCircleSlider());
    d->GetCircleSlider()->ProcessWindowEvent(track);
    EXPECT_DOUBLE_EQ(cam->GetCircleRadius(2), 15);
}

TEST_F(CameraFrameTest, TheFocusButtonsJogZWhileHeld)
{
    CamDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    frame->EnableJogging();
    ASSERT_TRUE(d->GetZUpButton()->IsEnabled());
    // The pointer on the pressed button, the left button down.
    wxWindow* pointerOn = d->GetZUpButton();
    bool down = true;
    d->SetPointerProbe([&] { return pointerOn->GetScreenRect().GetPosition() + wxPoint(4, 4); },
                       [&] { return down; });
    frame->GetMotion().jogStep = 0; // continuous: the jog runs until stopped
    // A held jog runs until its end is seen; on the unpaced test clock the
    // machine's time outruns the ticks of a loaded GUI thread, and a hold
    // could run Z into the end of its travel, where the next downward hold
    // no longer moves.  At twice the real speed a hold ends well within it.
    clock.realUs = 5000; // per 10 ms of machine time
    struct Unpace {
        simtest::TestClock& c;
        ~Unpace() { c.realUs = 0; }
    } unpace{clock};

    // Held: Z rises; released: it stops.
    const double z0 = Position()[2];
    Mouse(d->GetZUpButton(), wxEVT_LEFT_DOWN);
    EXPECT_TRUE(d->IsJogging());
    EXPECT_EQ(frame->GetManualAction(), ManualMove);
    // Room for the downward jogs below.
    EXPECT_TRUE(Tick([&] { return Position()[2] > z0 + 5; }));
    Mouse(d->GetZUpButton(), wxEVT_LEFT_UP);
    EXPECT_FALSE(d->IsJogging());
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
    ASSERT_TRUE(UntilIdle());
    const double z1 = Position()[2];
    EXPECT_GT(z1, z0 + 5);

    // Every other end of the hold stops the Z-down jog too.
    pointerOn = d->GetZDownButton();
    const std::function<void()> ends[] = {
        [&] { Mouse(d->GetZDownButton(), wxEVT_LEAVE_WINDOW); },
        [&] {
            wxMouseCaptureLostEvent e(d->GetZDownButton()->GetId());
            e.SetEventObject(d->GetZDownButton());
            d->GetZDownButton()->ProcessWindowEvent(e);
        },
        [&] {
            wxActivateEvent e(wxEVT_ACTIVATE, false, d->GetId());
            e.SetEventObject(d);
            d->ProcessWindowEvent(e);
        },
        [&] { d->EnableControls(true, false); },
        [&] { ClickCameraToggle(); }, // hidden
    };
    for (const auto& end : ends) {
        if (!d->IsShown())
            ClickCameraToggle();
        d->EnableControls(true, true);
        const double z = Position()[2];
        Mouse(d->GetZDownButton(), wxEVT_LEFT_DOWN);
        ASSERT_EQ(frame->GetManualAction(), ManualMove);
        EXPECT_TRUE(Tick([&] { return Position()[2] < z - 0.2; }));
        end();
        EXPECT_FALSE(d->IsJogging());
        EXPECT_EQ(frame->GetManualAction(), ManualNone);
        ASSERT_TRUE(UntilIdle());
    }
    EXPECT_LT(Position()[2], z1);
    qvtest::SaveScreenshot(d, "camera_display_jog");
}

// The main window losing the activation, as it does when the camera window
// takes the focus (with a window manager after the press on the camera
// window's button), leaves a jog held there running; when the focus went to
// another application the jog ends within a few ticks.  A jog of the main
// window itself stops at once as before.
TEST_F(CameraFrameTest, TheMainWindowLosingTheFocusEndsACameraJogOnlyWhenTheApplicationLostIt)
{
    CamDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    frame->EnableJogging();
    bool down = true;
    d->SetPointerProbe([&] { return d->GetZUpButton()->GetScreenRect().GetPosition() + wxPoint(4, 4); },
                       [&] { return down; });
    frame->GetMotion().jogStep = 0;
    const auto until = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 300 && !done(); ++i) {
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(10ms);
        }
        return done();
    };
    const auto deactivateMain = [&] {
        wxActivateEvent e(wxEVT_ACTIVATE, false, frame->GetId());
        e.SetEventObject(frame);
        frame->ProcessWindowEvent(e);
    };
    ASSERT_TRUE(until([&] { return d->IsActive(); })) << "the camera window has the focus once shown";

    // The camera window has the focus: the main window's late loss of it
    // leaves the jog running.
    const double z0 = Position()[2];
    Mouse(d->GetZUpButton(), wxEVT_LEFT_DOWN);
    ASSERT_EQ(frame->GetManualAction(), ManualMove);
    deactivateMain();
    EXPECT_TRUE(d->IsJogging());
    EXPECT_TRUE(Tick([&] { return Position()[2] > z0 + 0.5; }));
    EXPECT_TRUE(d->IsJogging());
    EXPECT_EQ(frame->GetManualAction(), ManualMove);
    Mouse(d->GetZUpButton(), wxEVT_LEFT_UP);
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
    ASSERT_TRUE(UntilIdle());

    // A jog of the main window stops at once.
    frame->Hotkey_JogStart(2, false, -1, -1, false);
    ASSERT_EQ(frame->GetManualAction(), ManualMove);
    deactivateMain();
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
    ASSERT_TRUE(UntilIdle());

    // Another application's window takes the focus.
    Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    const Window other = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 50, 50, 0, 0, 0);
    XMapRaised(x, other);
    XSync(x, False);
    const bool moved = until([&] {
        XSetInputFocus(x, other, RevertToPointerRoot, CurrentTime);
        XSync(x, False);
        return !d->IsActive() && !frame->IsActive();
    });
    EXPECT_TRUE(moved) << "the other application's window took the focus";
    if (moved) {
        Mouse(d->GetZUpButton(), wxEVT_LEFT_DOWN);
        ASSERT_EQ(frame->GetManualAction(), ManualMove);
        deactivateMain();
        EXPECT_TRUE(Tick([&] { return frame->GetManualAction() == ManualNone; }));
        EXPECT_FALSE(d->IsJogging());
        Mouse(d->GetZUpButton(), wxEVT_LEFT_UP);
        EXPECT_EQ(frame->GetManualAction(), ManualNone);
        ASSERT_TRUE(UntilIdle());
    }
    XDestroyWindow(x, other);
    XCloseDisplay(x);
    down = false;
    qvtest::SaveScreenshot(d, "camera_display_focus");
}

TEST_F(CameraFrameTest, MoveToCrosshairMovesByTheCameraOffsetAndFollowsTheMachine)
{
    CamDisplay* d = OpenDisplay();
    ASSERT_NE(d, nullptr);
    MachineState* state = GetCurrentState();
    state->SetVar(978, 12);
    state->SetVar(979, -4);
    const AxisVector start = Position();
    wxToggleButton* move = d->GetMoveButton();

    move->SetValue(true);
    Send(move, wxEVT_TOGGLEBUTTON, 1);
    EXPECT_TRUE(move->GetValue());
    ASSERT_TRUE(UntilAt(start[0] + 12, start[1] - 4));
    ASSERT_TRUE(UntilIdle());
    EXPECT_NEAR(Position()[0], start[0] + 12, 1e-6);
    EXPECT_NEAR(Position()[1], start[1] - 4, 1e-6);
    EXPECT_TRUE(move->GetValue()) << "the toggle keeps its state until toggled again";

    // Back while a jog runs: the click stops it, no move was made, the
    // toggle stays as it was.
    frame->GetMotion().jogStep = 0;
    frame->Hotkey_JogStart(0, true, -1, -1, false);
    ASSERT_EQ(frame->GetManualAction(), ManualMove);
    move->SetValue(false);
    Send(move, wxEVT_TOGGLEBUTTON, 0);
    EXPECT_TRUE(move->GetValue());
    EXPECT_EQ(frame->GetManualAction(), ManualNone);
    ASSERT_TRUE(UntilIdle());

    // Back for real: the move returns by the offset.
    const AxisVector there = Position();
    move->SetValue(false);
    Send(move, wxEVT_TOGGLEBUTTON, 0);
    EXPECT_FALSE(move->GetValue());
    ASSERT_TRUE(UntilAt(there[0] - 12, there[1] + 4));
    ASSERT_TRUE(UntilIdle());
    EXPECT_NEAR(Position()[0], there[0] - 12, 1e-6);
    EXPECT_NEAR(Position()[1], there[1] + 4, 1e-6);

    // "Offset = Crosshair": the point under the cross-hair becomes the
    // work zero in X and Y (of the work offset in use: G54).
    frame->OnCoordMode(1);
    Send(d->GetOffsetButton(), wxEVT_BUTTON);
    AxisVector work;
    frame->GetWorkPosition(&work);
    EXPECT_NEAR(work[0], -12, 1e-6);
    EXPECT_NEAR(work[1], 4, 1e-6);

    // The main window's enabling reaches the window's controls.
    frame->Hotkey_JogStart(0, true, -1, -1, false);
    frame->EnableJogging();
    EXPECT_FALSE(move->IsEnabled());
    EXPECT_FALSE(d->GetZUpButton()->IsEnabled());
    frame->Hotkey_JogStop();
    ASSERT_TRUE(UntilIdle());
    frame->EnableJogging();
    EXPECT_TRUE(move->IsEnabled());
    EXPECT_TRUE(d->GetOffsetButton()->IsEnabled());
    EXPECT_TRUE(d->GetZUpButton()->IsEnabled());
}

// --- the camera keys and the parameter files ------------------------------------------

TEST_F(CameraFrameTest, CameraKeysSurviveAGuiImportAndNoExportCarriesThem)
{
    frame->setup = [&](CamView&) { return wxID_OK; };
    Choose(Quorvane2Frame::ID_MENU_CAMERAS);
    ASSERT_TRUE(Has(Disk(), "CamName:_00=Top"));
    ASSERT_TRUE(Has(Disk(), "Cam00-ID:_00="));

    const fs::path import = tmp.path() / "gui.ini";
    qvtest::WriteFile(import, "[GuiParameters]\r\nRULER_WIDTH=21\r\n");
    ImportAllParameters(wxString::FromUTF8(import.string()));
    wxString name;
    EXPECT_TRUE(GuiSettingsFile.ReadIndexedString("CamName:", 0, &name));
    EXPECT_EQ(name, "Top");
    const std::string disk = Disk();
    EXPECT_TRUE(Has(disk, "RULER_WIDTH=21"));
    EXPECT_TRUE(Has(disk, "CamName:_00=Top"));
    EXPECT_TRUE(Has(disk, "Cam00-ID:_00="));

    // The macros of their own folder (by default the parameter folder,
    // whose text files the [Macros] section would carry as files).
    const wxString savedMacroDir = GetGeneralParams().MacroDir;
    fs::create_directories(tmp.path() / "macros");
    GetGeneralParams().MacroDir = wxString::FromUTF8((tmp.path() / "macros").string());
    const fs::path exported = tmp.path() / "all.ini";
    ASSERT_TRUE(ExportParameters(wxString::FromUTF8(exported.string()), PARA_ALL));
    GetGeneralParams().MacroDir = savedMacroDir;
    const std::string text = qvtest::ReadFile(exported);
    EXPECT_TRUE(Has(text, "[GuiParameters]"));
    for (const char* key : {"CamName:", "CamDevName:", "HWResX:", "Cam00-", "CamCross"})
        EXPECT_FALSE(Has(text, key)) << key;
}
