// The main window's registry of operator controls and display widgets.
//
// The main window shows the same control on several pages (spindle and
// coolant buttons twice, the tool-length toggle four times, ...).  Each is
// registered under one small GUI id (controls 1..50, indicators from
// 10001), so that setting a value, enabling, showing, relabelling or asking
// is done once and every copy follows.  Enabling asks the logged-in user's
// right (UserManagement::CheckRight, silent).  The handler also turns the
// machine's state into what the operator sees: the status pictures, the
// run button, the jog speed text, the override sliders, the alarm lamps and
// the labels that depend on the machine type.
//
// The main window is reached through GuiHandlerHost (its operations and the
// few widgets the presentation changes directly).  Every operation runs on
// the GUI thread; there is no lock.  Widgets belong to the main window.
#pragma once
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/event.h>

#include <vector>

class wxLed;
class wxSlider;
class wxStaticBitmap;
class wxStaticBox;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

// What the registry needs of the main window.  Every call comes on the GUI
// thread.
class GuiHandlerHost {
public:
    virtual ~GuiHandlerHost() = default;
    // Override operations (percent): check the right, limit, show, pass on.
    virtual void SetFeedOverride(double percent) = 0;
    virtual void SetSpindleOverride(double percent) = 0;
    virtual void SetThirdOverride(double percent) = 0;
    // Switches the maintenance mode (after its right and warning).
    virtual void OnMaintenanceMode(bool on) = 0;
    // On-screen user function button 1..3 pressed or released (hot keys).
    virtual void OnFunctionButton(int button, bool pressed) = 0;
    // The back end's emergency-stop state (BackEnd::EstopState).
    virtual int GetEstopState() = 0;
    // Widgets the presentation reaches directly; null when absent.
    virtual wxSlider* GetFeedSlider() = 0;
    virtual wxSlider* GetSpindleSlider() = 0;
    virtual wxSlider* GetThirdSlider() = 0;
    virtual wxWindow* GetFeedOverridePanel() = 0;
    virtual std::vector<wxTextCtrl*> GetJogSpeedFields() = 0;
    virtual wxStaticBox* GetOverrideBox() = 0;
    virtual wxWindow* GetWindow() = 0;
};

enum GuiControlKind { GuiPushButton = 0, GuiToggle = 1, GuiPictureButton = 2 };
enum GuiIndicatorKind { GuiTextField = 0, GuiLed = 1, GuiSlider = 2, GuiPicture = 3, GuiStaticText = 4 };

struct GuiControl {
    int kind = GuiPushButton;
    int guiId = 0;
    int windowId = 0;
    wxBitmap pressedPicture;
    wxBitmap normalPicture;
    bool value = false;
    bool enabled = false;
    bool hasLed = false;
    wxLed* led = nullptr;
    wxWindow* window = nullptr;
};

struct GuiIndicator {
    int kind = GuiTextField;
    int guiId = 0;
    int windowId = 0;
    wxTextCtrl* text = nullptr;
    wxSlider* slider = nullptr;
    wxStaticBitmap* picture = nullptr;
    wxWindow* led = nullptr;
    wxStaticText* label = nullptr;
    double value = 0;
    wxColour background;
};

// Status picture slots.
enum StatusPicture {
    PicOk = 0,
    PicReset = 1,
    PicDisconnected = 2,
    PicDemo = 3,
    PicDoor = 4,
    PicAlarm = 5,
    PicSafetyCircuit = 6,
    PicMaintenance = 7,
    PicHandwheel = 8,
    PicEmpty = 9,
    PicUnused = 10,
    PicAttention = 11,
    NumStatusPictures = 12
};

class GUI_Handler {
public:
    explicit GUI_Handler(GuiHandlerHost* host);
    virtual ~GUI_Handler();

    // --- registry ----------------------------------------------------------
    bool RegisterControl(int kind, int guiId, wxWindow* widget, wxLed* led = nullptr);
    // False (nothing recorded) when the widget is not of the kind's class.
    bool RegisterIndicator(int kind, int guiId, wxWindow* widget);
    int FindNextControl(int guiId, int after) const;
    int FindNextIndicator(int guiId, int after) const;
    int FindControlId(const wxCommandEvent& event) const;
    int FindGuiId(const wxCommandEvent& event) const;
    void SetControlValue(int guiId, bool value);
    bool GetControlValue(int guiId) const;
    bool ToggleControlValue(int guiId);
    void EnableControl(int guiId, bool enable);
    bool IsControlEnabled(int guiId) const;
    void ShowControl(int guiId, bool show, const wxString& label);
    void SetButtonLabel(int guiId, const wxString& text);
    void ShowIndicator(int guiId, bool show);
    void SetControlLabel(int guiId, const wxString& text);
    void SetControlToolTip(int guiId, const wxString& text);
    void SetEventId(wxCommandEvent& event, int guiId) const;
    void OnCommand(wxCommandEvent& event);
    void SetGuiMode(int mode) { m_mode = mode; }
    int GetGuiMode() const { return m_mode; }
    int IsUserLevelAllowed() const;
    void ApplyGuiMode();
    // The right asked when a control of `guiId` is enabled; 0 for none.
    static int RightOfControl(int guiId);

    // --- machine-state presentation -------------------------------------------
    static wxBitmap LoadPicture(const wxString& name);
    // Loads the eleven status pictures; when any is missing the program
    // stops ("Error loading Bitmaps") after all were tried.
    bool LoadStatusBitmaps();
    void ShowMachineState(int code);
    void SetRunButton(int state, bool enable);
    int GetRunButtonState() const { return m_runButtonState; }
    void ShowJogSpeed(double speed, bool rapid);
    void SetIndicatorValue(int guiId, double value);
    void ApplyMachineTypeLabels();
    // The text ShowJogSpeed shows.
    static wxString FormatJogSpeed(double speed, bool rapid, bool inch);
    // The picture slot and tool tip of a state code.
    static int StatePicture(int code);
    static wxString StateText(int code, int handwheelKind);

    const std::vector<GuiControl>& GetControls() const { return m_controls; }
    const std::vector<GuiIndicator>& GetIndicators() const { return m_indicators; }
    const wxBitmap& GetStatusPicture(int slot) const { return m_pictures[slot]; }

private:
    template <typename F> void ForControls(int guiId, F&& f);
    template <typename F> void ForIndicators(int guiId, F&& f);

    GuiHandlerHost* m_host;
    int m_mode = 0;
    std::vector<GuiControl> m_controls;
    std::vector<GuiIndicator> m_indicators;
    wxBitmap m_pictures[NumStatusPictures];
    int m_runButtonState = 0;
};
