// The camera display window while the homing question is open, on the
// controller (demo mode never asks it): the window's moves and its Z jog are
// off while the question is shown, so nothing the operator clicks there moves
// the machine behind the question.
#include "gui/mainframe/quorvane2frame.h"

#include "gui/camera/camdisplay.h"
#include "gui/state/guiparameters.h"
#include "tests/common/fakevideodevice.h"
#include "tests/common/netframe.h"
#include "tests/common/screenshot.h"

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/tglbtn.h>

#include <memory>
#include <optional>

namespace {

// The devices the next frame's camera object finds.
std::shared_ptr<qvtest::FakeVideoDevices> g_cameraDevices;

class CameraHomingFrame : public Quorvane2Frame {
public:
    CameraHomingFrame() : Quorvane2Frame(nullptr, g_cameraDevices) {}
    // The camera window's controls as the question found them.
    struct Seen {
        bool shown = false, move = true, offset = true, zUp = true, zDown = true;
    };
    std::optional<Seen> seen;
    HomingAnswer AskHomingQuestion() override
    {
        Seen s;
        if (CamDisplay* d = GetCamDisplay()) {
            s.shown = d->IsShown();
            s.move = d->GetMoveButton()->IsEnabled();
            s.offset = d->GetOffsetButton()->IsEnabled();
            s.zUp = d->GetZUpButton()->IsEnabled();
            s.zDown = d->GetZDownButton()->IsEnabled();
            qvtest::SaveScreenshot(d, "camera_display_homing_question");
        }
        seen = s;
        return HomingAnswer::Cancel;
    }
};

class CameraNetFrame : public qvtest::NetFrameTest<CameraHomingFrame> {
protected:
    void SetUp() override
    {
        NetFrameTest::SetUp();
        if (!Ready())
            return;
        savedGui = guiParameters;
        guiParameters.CamSupport = true;
        g_cameraDevices = std::make_shared<qvtest::FakeVideoDevices>(std::vector<qvtest::FakeCameraSpec>(1));
        OpenFrame();
        if (frame)
            frame->UpdateAccessRights(); // the cameras are set up at the rights' refresh
    }
    void TearDown() override
    {
        NetFrameTest::TearDown();
        guiParameters = savedGui;
        g_cameraDevices.reset();
    }
    GuiParameters savedGui;
};

} // namespace

TEST_F(CameraNetFrame, TheHomingQuestionTurnsTheCameraWindowsMovesOff)
{
    ASSERT_NE(frame->GetRealMachine(), nullptr);
    wxToggleButton* toggle = frame->GetPages().openCamera;
    toggle->SetValue(true);
    wxCommandEvent click(wxEVT_TOGGLEBUTTON, toggle->GetId());
    click.SetEventObject(toggle);
    click.SetInt(1);
    toggle->ProcessWindowEvent(click);
    CamDisplay* display = frame->GetCamDisplay();
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(display->IsShown());

    EXPECT_FALSE(frame->CheckHoming(false)) << "the question was cancelled";
    ASSERT_TRUE(frame->seen.has_value()) << "the machine is not homed: the question is asked";
    EXPECT_TRUE(frame->seen->shown);
    EXPECT_FALSE(frame->seen->move);
    EXPECT_FALSE(frame->seen->offset);
    EXPECT_FALSE(frame->seen->zUp);
    EXPECT_FALSE(frame->seen->zDown);
}
