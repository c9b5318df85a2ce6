// The network handset logic: buttons, LEDs, display and wheel of a handset
// module on the controller network (model 0: three-line display; model 1:
// two potentiometers and a selector) turned into machine operations.  The
// buttons arrive through the hot-key table, the LEDs are outputs switched at
// once, the wheel and the analogue values are read from the current back
// end, the display text goes out through it.
//
// Threads: GUI thread only (hot-key callbacks, the main window's 40 ms
// timer); no lock.  Overrides in percent, jog speed per second.
#pragma once
#include <wx/string.h>

#include "config/coordinates.h"

class HotkeyTarget;
class ZilmoModule;

class HandWheel {
public:
    // LED outputs of the I/O mapping.
    enum Led {
        LedStart = 60,
        LedAxis1 = 61,
        LedSpeed = 67,
        LedFeed = 68,
        LedSpindle = 69,
        LedEnable = 74,
    };
    static constexpr int kSlots = 6;

    // `model` 0 or 1 (the module's kind); sets the handwheel source of the
    // general parameters to 1.
    HandWheel(HotkeyTarget* mainWindow, ZilmoModule* module);
    HandWheel(HotkeyTarget* mainWindow, int model);
    virtual ~HandWheel();
    HandWheel(const HandWheel&) = delete;
    HandWheel& operator=(const HandWheel&) = delete;

    // --- buttons ---
    void OnDoorButton();
    void OnCoolantButton();
    void OnAxisButton();
    void OnZeroButton();
    void OnSpeedButton();
    void OnStartButton();
    void OnFeedButton();
    void OnSpindleButton();
    void OnEnableButton(bool pressed);
    void OnPanicButton();
    void OnOriginButton();
    void OnParkButton();
    void OnMeasureButton();
    void OnHomeButton();

    // --- the rest of the program ---
    void Poll();
    void Deactivate(bool keepOverride);
    void StartFeedOverride();
    void SetActive(bool on);
    void Shutdown();

    // --- state, for the main window and the tests ---
    int GetMode() const { return m_mode; }
    int GetSelectedSlot() const { return m_slot; }
    int GetSlotAxis(int s) const { return s >= 0 && s < kSlots ? m_slotAxis[s] : -1; }
    bool IsJogEngaged() const { return m_jogEngaged; }
    int GetBlinkCounter() const { return m_blink; }
    int GetModel() const { return m_model; }
    double GetJogStep() const { return m_jogStep; }
    double GetJogSpeed() const { return m_jogSpeed; }
    void SetWheelReference(int ref) { m_wheelRef = ref; }
    int GetWheelReference() const { return m_wheelRef; }
    int TakeWheelSteps();

    void FormatAxisPage(wxString& page);
    void FormatOverridePage(wxString& page);
    void FormatConfirmPage(wxString& page);

private:
    void FillSlots();
    bool EnaAlways() const;
    void SetLed(int output, bool on);
    void LedsOff();
    void SelectAxis();
    void AxisOrSpeed(bool speed);
    void ToggleFeedMode();
    void ToggleSpindleMode();
    void ToggleOverrideMode(int overrideMode, int confirmMode, int led);
    // The guard of the zero, feed and spindle buttons (with the enable
    // button always needed, an engaged jog ends first).
    bool OverrideButtonAllowed();
    void StartJog();
    void StopJog();
    void ResetWheelReference();
    void PollAnalogInputs();
    void OriginLike(void (HandWheel::*action)());
    void GoZeroPos();
    void GoParkPos();
    void GoMeasure();
    void GoHome();
    bool HasSlot() const { return m_slotAxis[m_slot] >= 0; }

    HotkeyTarget* m_main;
    int m_model;
    int m_mode = 0;
    int m_slot = 0;
    int m_slotAxis[kSlots] = {-1, -1, -1, -1, -1, -1};
    char m_slotLetter[kSlots] = {' ', ' ', ' ', ' ', ' ', ' '};
    wxString m_slotUnit[kSlots];
    int m_wheelRef = 0;
    int m_blink = 0;
    int m_lastFeedPot = 500;
    int m_lastSpindlePot = 500;
    int m_lastSelector = 0;
    int m_lastFeedPercent = 100;
    int m_lastSpindlePercent = 100;
    bool m_speedToggle = false;
    bool m_jogEngaged = false;
    // The back end has reported the engaged jog running: only then does its
    // end count as the main window's (the back end starts a jog a tick late).
    bool m_jogReported = false;
    bool m_busy = false;
    bool m_active = true;
    bool m_enableHeld = false;
    bool m_primed = false;
    double m_jogSpeed = 0;
    double m_jogStep = 0;
    wxString m_lastDisplay;
};
