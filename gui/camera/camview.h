// The modal camera set-up dialog "CamSetup": the operator picks one of the
// camera object's cameras, watches its live picture and sets it up: its
// name, the picture settings its device offers (one slider row each), the
// capture size, grey-scale, rotation, mirroring and frame rate, and the
// cross-hair and circle with the cross position.  Every change acts at once
// on the camera object (and the device); the dialog writes no file: the
// opener saves the configuration after OK, and Cancel undoes nothing in the
// running program.  "Deactivate module" removes the camera keys and
// switches the module off for the next start.
//
// Units: the cross position in percent of the picture (a move step is one
// pixel of the current capture size), the circle diameter slider in percent
// of the picture height (the camera keeps the radius), the frame rate in
// frames per second (the camera keeps the interval in ms).
//
// GUI thread only; the live picture reaches the image panel through the
// camera object's view update, driven by the main window's idle processing.
#pragma once
#include <wx/dialog.h>

#include <vector>

class VideoCam;
struct CameraSetting;
class myTextCtrl;
class wxImagePanel;
class wxBitmapButton;
class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxColourPickerCtrl;
class wxColourPickerEvent;
class wxNotebook;
class wxPanel;
class wxRadioBox;
class wxRadioButton;
class wxScrollEvent;
class wxSizer;
class wxSlider;
class wxStaticText;
class wxTextCtrl;

class CamView : public wxDialog {
public:
    // The capacity of the capture size table.
    static constexpr int MaxResolutions = 17;

    // Builds the dialog, fills the camera choice and selects the first
    // camera (its view opens, its pages are filled).
    CamView(wxWindow* parent, VideoCam* cam, wxWindowID id = wxID_ANY);
    ~CamView() override;

    // Closes the open view (the slot becomes -1); nothing when none is open.
    void StopStream();

    // The controls, for the opener and the tests.
    wxChoice* GetCameraChoice() const { return m_cameraChoice; }
    myTextCtrl* GetNameField() const { return m_nameField; }
    wxButton* GetChangeNameButton() const { return m_changeName; }
    wxStaticText* GetDeviceLabel() const { return m_deviceLabel; }
    wxButton* GetDeactivateButton() const { return m_deactivate; }
    wxImagePanel* GetImagePanel() const { return m_image; }
    wxNotebook* GetNotebook() const { return m_notebook; }
    wxChoice* GetResolutionChoice() const { return m_resolution; }
    wxCheckBox* GetGrayBox() const { return m_gray; }
    // 0 none, 1 90° cw, 2 90° ccw, 3 180°, 4 adjustable.
    wxRadioButton* GetRotationButton(int i) const { return m_rotation[i]; }
    myTextCtrl* GetAngleField() const { return m_angleField; }
    wxRadioBox* GetMirrorBox() const { return m_mirror; }
    wxSlider* GetFrameRateSlider() const { return m_frameRate; }
    wxColourPickerCtrl* GetCrossColour() const { return m_crossColour; }
    wxCheckBox* GetCrossVisible() const { return m_crossVisible; }
    wxColourPickerCtrl* GetCircleColour() const { return m_circleColour; }
    wxCheckBox* GetCircleVisible() const { return m_circleVisible; }
    wxTextCtrl* GetCrossXField() const { return m_crossX; }
    wxTextCtrl* GetCrossYField() const { return m_crossY; }
    wxSlider* GetCircleSlider() const { return m_circleSlider; }
    // 0 up, 1 left, 2 reset, 3 right, 4 down.
    wxBitmapButton* GetMoveButton(int i) const { return m_move[i]; }
    int GetCameraNumber() const { return m_camera; }
    int GetFlags() const { return m_flags; }
    int GetViewSlot() const { return m_viewSlot; }
    int GetRowCount() const { return m_rowCount; }
    // The slider and "Default Value" button of property row `i`.
    wxSlider* GetRowSlider(int i) const;
    wxButton* GetRowButton(int i) const;
    int GetResolutionCount() const { return m_resolutionCount; }

    // What the controls do (their event handlers call them; tests too).
    void SelectCamera(int entry);
    void MoveCross(int button);
    void SelectRotation(int button);

private:
    // One picture setting's row on "Picture Settings".
    struct PropertyRow {
        wxBoxSizer* sizer = nullptr;
        wxSlider* slider = nullptr;
        wxButton* button = nullptr;
        wxStaticText* label = nullptr;
        int buttonId = 0;
        int sliderId = 0;
        int labelId = 0;
        int key = 0;
        int defaultValue = 0;
    };
    struct Resolution {
        int width = 0;
        int height = 0;
    };

    void CreateLayout();
    wxPanel* CreatePictureSettingsPage();
    wxPanel* CreateGeneralPage();
    wxPanel* CreateCrossPage();
    void BindEvents();
    void FillCameraPage();
    void UpdatePropertySliders();
    void BuildPropertySliders(const CameraSetting& setting);
    void ClearPropertySliders();
    void ShowCrossPosition(double x, double y);
    // The move pad works only with a capture size to step by.
    void EnableMovePad();
    // Sends the flags with the angle field's angle.
    void SendOrientation();
    void OnRowSlider(wxScrollEvent& event);
    void OnRowDefault(wxCommandEvent& event);
    void OnDeactivate(wxCommandEvent& event);
    void OnCircleSlider(wxScrollEvent& event);

    VideoCam* m_cam;      // not owned
    int m_camera = 0;     // camera number, 0 "nothing selected"
    int m_flags = 0;      // orientation flags of the selected camera
    double m_angle = 0.0; // its rotation angle as read
    int m_viewSlot = -1;
    std::vector<PropertyRow> m_rows;
    int m_rowCount = 0;
    wxBoxSizer* m_settingsSizer = nullptr;
    Resolution m_resolutions[MaxResolutions];
    int m_resolutionCount = 0;

    wxChoice* m_cameraChoice = nullptr;
    myTextCtrl* m_nameField = nullptr;
    wxButton* m_changeName = nullptr;
    wxStaticText* m_deviceLabel = nullptr;
    wxButton* m_deactivate = nullptr;
    wxImagePanel* m_image = nullptr;
    wxNotebook* m_notebook = nullptr;
    wxPanel* m_settingsPage = nullptr;
    wxChoice* m_resolution = nullptr;
    wxCheckBox* m_gray = nullptr;
    wxRadioButton* m_rotation[5] = {};
    myTextCtrl* m_angleField = nullptr;
    wxRadioBox* m_mirror = nullptr;
    wxSlider* m_frameRate = nullptr;
    wxColourPickerCtrl* m_crossColour = nullptr;
    wxCheckBox* m_crossVisible = nullptr;
    wxTextCtrl* m_crossX = nullptr;
    wxTextCtrl* m_crossY = nullptr;
    wxColourPickerCtrl* m_circleColour = nullptr;
    wxCheckBox* m_circleVisible = nullptr;
    wxSlider* m_circleSlider = nullptr;
    wxBitmapButton* m_move[5] = {};
};
