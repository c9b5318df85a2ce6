// The main window: the video camera.  The camera object exists only while
// the GUI setting "CAMSUPPORT" was on at the start; "Cameras..." opens the
// set-up dialog (or offers to switch the module on), the toggle "Open
// Camera..." shows and hides the one camera display window, which the
// window keeps and reuses.
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/logging.h"
#include "config/messages.h"
#include "gui/camera/camdisplay.h"
#include "gui/camera/camview.h"
#include "gui/camera/videocam.h"
#include "gui/state/guiparameters.h"

#include <wx/tglbtn.h>

void Quorvane2Frame::VideoCamDeleter::operator()(VideoCam* cam) const { delete cam; }

void Quorvane2Frame::CreateCamera(std::shared_ptr<platform::VideoDeviceOps> devices)
{
    if (!guiParameters.CamSupport)
        return;
    m_videoCam.reset(new VideoCam(std::move(devices)));
    m_pages->openCamera->Enable();
}

void Quorvane2Frame::InitCameras()
{
    // Every log-in and log-out sets the devices up again; the cameras
    // already set up keep their numbers.
    if (m_videoCam)
        m_videoCam->Init();
}

void Quorvane2Frame::DestroyCameraWindows()
{
    // The window closes its view (and stops a held jog) while the camera
    // object and the machine still exist.
    delete m_camDisplay;
    m_camDisplay = nullptr;
    m_videoCam.reset();
}

void Quorvane2Frame::BindCameraEvents()
{
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuCameraModule, this, ID_MENU_CAMERAS);
    Bind(wxEVT_TOGGLEBUTTON, &Quorvane2Frame::OnCamDisplay, this, MainPages::ID_TOGGLEBUTTON23);
}

VideoCam* Quorvane2Frame::GetVideoCam() const { return m_videoCam.get(); }

void Quorvane2Frame::CameraIdle()
{
    if (m_videoCam)
        m_videoCam->UpdateViews();
}

bool Quorvane2Frame::CameraJogSurvivesDeactivation()
{
    if (!m_camDisplay || !m_camDisplay->IsJogging())
        return false;
    // The focus change reaches the camera window within the same events.
    m_camJogFocusTicks = 3;
    return true;
}

void Quorvane2Frame::CameraJogFocusTick()
{
    if (m_camJogFocusTicks == 0 || --m_camJogFocusTicks > 0)
        return;
    if (m_camDisplay && m_camDisplay->IsJogging() && !m_camDisplay->IsActive() && !IsActive()) {
        LogMessage(0x13, "camera jog ended: the application lost the focus");
        m_camDisplay->EndJog();
    }
}

bool Quorvane2Frame::MoveToCamera(bool toCrosshair)
{
    // The camera window is modeless: it stays open to clicks inside the
    // window's own waits, as the window's buttons do.
    if (RefusedInsideWindowWait("camera move button"))
        return false;
    const bool wasIdle = GetManualAction() == ManualNone;
    OnMoveToCamera(toCrosshair);
    return wasIdle && GetManualAction() == ManualMove;
}

void Quorvane2Frame::CamJogZStart(bool up)
{
    constexpr int zAxis = 2;
    if (RefusedInsideWindowWait("camera jog button"))
        return;
    Hotkey_JogStart(zAxis, up, -1, -1, false);
}

void Quorvane2Frame::CamJogStop() { Hotkey_JogStop(); }

// --- set-up dialog -----------------------------------------------------------------

int Quorvane2Frame::ShowCameraSetup(CamView& dialog) { return dialog.ShowModal(); }

void Quorvane2Frame::OnMenuCameraModule(wxCommandEvent&)
{
    SuspendInput();
    if (m_videoCam) {
        CamView dialog(this, m_videoCam.get(), wxID_ANY);
        guiParameters.LoadWindowPosAndSize(&dialog, WinCamConfig);
        if (ShowCameraSetup(dialog) == wxID_OK) {
            dialog.StopStream();
            m_videoCam->SaveConfig(GuiSettingsFile);
        }
        guiParameters.SaveWindowPosAndSize(&dialog, WinCamConfig);
    } else if (ShowMessageBox(_("The camera module is deactivated.\nDo you wish to aktivate it?"),
                              _("Camera module"), wxYES_NO | wxCENTRE) == wxYES) {
        // Written with the GUI settings; the camera object comes with the
        // next start.
        guiParameters.CamSupport = true;
        ShowMessageBox(_("Please restart the software to\nactivate the camera module."), _("Camera module"),
                       wxOK | wxCENTRE);
    }
    ResumeInput();
}

// --- display window ------------------------------------------------------------------

void Quorvane2Frame::OnCamDisplay(wxCommandEvent&)
{
    wxToggleButton* toggle = m_pages->openCamera;
    if (!m_videoCam) {
        // The toggle never shows "on" without a window.
        ShowToggle(toggle, false);
        return;
    }
    LogMessage(0x13, "UserAction: CamDisplay opened");
    if (!m_camDisplay || !m_camDisplay->IsShown()) {
        if (!m_camDisplay)
            m_camDisplay = new CamDisplay(this, this, m_videoCam.get(), wxID_ANY);
        else
            m_camDisplay->StartStream();
        guiParameters.LoadWindowPosAndSize(m_camDisplay, WinCamDisplay);
        EnableJogging();
        m_camDisplay->Show();
        ShowToggle(toggle, true);
        return;
    }
    m_camDisplay->HideWindow();
    OnCamWindowClosed();
}

void Quorvane2Frame::OnCamWindowClosed()
{
    ShowToggle(m_pages->openCamera, false);
    if (m_camDisplay)
        guiParameters.SaveWindowPosAndSize(m_camDisplay, WinCamDisplay);
}

void Quorvane2Frame::SaveCameraGeometry()
{
    if (m_camDisplay)
        guiParameters.SaveWindowPosAndSize(m_camDisplay, WinCamDisplay);
}

// --- jogging and homing ---------------------------------------------------------------

void Quorvane2Frame::EnableCameraControls(bool crossMoves, bool zJog)
{
    if (m_camDisplay)
        m_camDisplay->EnableControls(crossMoves, zJog);
}

void Quorvane2Frame::CameraBeforeHomingQuestion()
{
    // The question comes on top: the window's moves are off meanwhile.
    if (m_camDisplay && m_camDisplay->IsShown()) {
        m_camDisplay->EnableControls(false, false);
        m_camDisplay->Lower();
    }
}
