// The modeless window "Camera Display": the live picture of one camera with
// its cross-hair and circle, the camera choice, "Move to Crosshair" (moves
// the machine so that the point under the cross-hair comes under the tool,
// and back), "Offset = Crosshair" (that point becomes the work zero in X and
// Y), the circle diameter, and the two focus buttons that jog Z while held.
// The window stores nothing; it asks the camera object and the main window
// (through CamDisplayHost) to act.
//
// The main window keeps one window: hiding it (the close box, the main
// window's toggle) stops its stream and frees its view slot; StartStream
// opens the view again before it is shown once more.  The circle diameter
// is in percent of the picture height (the camera keeps the radius).
//
// GUI thread only.  The picture reaches the image panel through the camera
// object's view update, driven by the main window's idle processing.
#pragma once
#include <wx/dialog.h>

#include <functional>

#include "gui/camera/camjoghold.h"

class VideoCam;
class wxImagePanel;
class wxBitmapButton;
class wxButton;
class wxChoice;
class wxPanel;
class wxSlider;
class wxStaticText;
class wxToggleButton;
class wxMouseEvent;

// What the window asks of the main window, which is its parent and
// outlives it.  GUI thread.
class CamDisplayHost {
public:
    virtual ~CamDisplayHost() = default;
    // "Offset = Crosshair": the point under the cross-hair becomes the work
    // zero in X and Y.
    virtual void OnSetOffsetToCamera() = 0;
    // "Move to Crosshair" pressed (true) or released (false).  True when a
    // manual move started: a refused or stopping click gives false.
    virtual bool MoveToCamera(bool toCrosshair) = 0;
    // The Z jog of the focus buttons: started upwards or downwards, stopped.
    virtual void CamJogZStart(bool up) = 0;
    virtual void CamJogStop() = 0;
    // The window was closed by its close box (it hides itself).
    virtual void OnCamWindowClosed() = 0;
};

class CamDisplay : public wxDialog {
public:
    // Builds the window and selects the first camera (its view opens).
    // `parent` is the main window, `host` its side of the window (normally
    // the same object); `cam` may have no camera (nothing is shown).
    CamDisplay(wxWindow* parent, CamDisplayHost* host, VideoCam* cam, wxWindowID id = wxID_ANY,
               const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    // Stops a jog still held and closes the view.
    ~CamDisplay() override;

    // Closes the open view (the slot becomes -1); nothing when none is open.
    void StopStream();
    // Opens the view of the selected camera again when none is open (before
    // the window is shown again).
    void StartStream();
    // Shows the selected camera: the old view closed, a new one opened, the
    // circle controls by the camera's circle.
    void SelectCamera();
    // The mouse events of both Z buttons (press, release, leaving).
    void OnJogMouse(wxMouseEvent& event);
    // "Move to Crosshair" and "Offset = Crosshair" by `crossControls`, the
    // Z buttons by `zJog` (disabling them ends a held jog).
    void EnableControls(bool crossControls, bool zJog);
    // Hides the window as its close box does, without telling the main
    // window (the caller does): the jog stops, the view closes.
    void HideWindow();
    // Ends a held jog as the loss of the window's focus does.
    void EndJog();

    // Seams: where the pointer is (screen coordinates) and whether the left
    // button is down; the toolkit's mouse state unless a test sets them.
    void SetPointerProbe(std::function<wxPoint()> pointer, std::function<bool()> leftDown);
    // Whether the screen point (x, y) lies on `button`, edges included.
    static bool IsPointInButton(wxWindow* button, int x, int y);

    // Inspection.
    int GetViewSlot() const { return m_viewSlot; }
    int GetSelectedCamera() const { return m_selected; }
    bool IsJogging() const { return m_jog.IsJogging(); }
    wxChoice* GetCameraChoice() const { return m_choice; }
    wxToggleButton* GetMoveButton() const { return m_moveToCrosshair; }
    wxButton* GetOffsetButton() const { return m_offsetButton; }
    wxSlider* GetCircleSlider() const { return m_circleSlider; }
    wxStaticText* GetCircleLabel() const { return m_circleLabel; }
    wxBitmapButton* GetZUpButton() const { return m_zUp; }
    wxBitmapButton* GetZDownButton() const { return m_zDown; }
    wxImagePanel* GetImagePanel() const { return m_image; }

private:
    void CreateLayout();
    void BindEvents();
    // One event of the hold, and the commands it gives carried out on the
    // main window.
    void HoldEvent(CamJogHold::Event event, bool pointerOnButton = true, bool up = false);
    void Apply(CamJogHold::Command command);
    bool PointerOnZButton() const;
    bool PressedButtonHeld() const;
    void OnMoveToggle(wxCommandEvent& event);
    void OnCircleTrack(wxScrollEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    wxBitmapButton* m_zDown = nullptr; // "ID_JOGZDOWN"
    wxBitmapButton* m_zUp = nullptr;   // "ID_JOGZUP"
    wxButton* m_offsetButton = nullptr;
    wxChoice* m_choice = nullptr;
    wxImagePanel* m_image = nullptr;
    wxPanel* m_panel = nullptr;
    wxSlider* m_circleSlider = nullptr;
    wxStaticText* m_circleLabel = nullptr;
    wxStaticText* m_selectLabel = nullptr;
    wxStaticText* m_focusLabel = nullptr;
    wxToggleButton* m_moveToCrosshair = nullptr;

    CamDisplayHost* m_host;    // the main window, not owned
    VideoCam* m_cam;           // not owned; outlives the window
    int m_viewSlot = -1;       // the camera object's view feeding m_image
    int m_selected = -1;       // camera number - 1; -1 none
    CamJogHold m_jog;          // the Z jog of the focus buttons
    std::function<wxPoint()> m_pointer;
    std::function<bool()> m_leftDown;
};
