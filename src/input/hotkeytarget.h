// What the hot keys, the network handset and the USB pendants ask of the
// main window.  The main window implements this interface; the tests drive
// the input code against a recording fake of it.
//
// Threads: every operation is called on the GUI thread, except
// GetJogParameters, GetAxisMaxVelocity and GetJogFeedLimit, which the
// pendant drivers also call on their HID reader thread (the main window
// answers those from a copy it publishes).  Speeds are per second, lengths
// in mm (degrees for rotary axes), overrides in percent.
#pragma once
#include "config/coordinates.h"

class wxEvtHandler;

class HotkeyTarget {
public:
    virtual ~HotkeyTarget() = default;

    // The handler that HardKeyEvents are queued to (the main window itself).
    virtual wxEvtHandler* GetHotkeyEventHandler() = 0;

    // --- jogging ---
    // speedSelection < 0: the current jog speed, else an entry of the jog
    // speed list; secondAxis >= 0 jogs two axes at once.
    virtual void Hotkey_JogStart(int axis, bool positive, int speedSelection, int secondAxis,
                                 bool secondPositive) = 0;
    virtual void Hotkey_JogStop() = 0;
    // Enters (true) or leaves the handwheel-jog action; true when it did.
    virtual bool HandwheelMode(bool on) = 0;
    virtual void LeaveHandwheelMode() = 0;
    virtual bool CheckHoming(bool ask) = 0;
    // range 0 or 1: the handwheel jog set; false (nothing written) else.
    virtual bool GetJogParameters(double* step, double* speed, int axis, int range) = 0;
    // The highest speed of axis 0..8 (the machine parameters' MaxVelocity);
    // false (nothing written) for any other axis.
    virtual bool GetAxisMaxVelocity(int axis, double* speed) = 0;
    // The highest feed of the machine (the machine parameters' MaxFeed) and
    // whether a jog at full deflection runs as a rapid (JogRapid).
    virtual void GetJogFeedLimit(double* maxFeed, bool* jogRapid) = 0;
    virtual void JogSpeedUp() = 0;
    virtual void JogSpeedDown() = 0;
    virtual void SelectJogSpeed(int index) = 0;
    virtual void StepJogSpeed(int index) = 0;
    virtual void SelectJogStep(int index) = 0;
    virtual void SetJogStep(double step) = 0;
    virtual bool IsJogEnabled() = 0;

    // --- program, feed and outputs ---
    virtual void OnAbortOrFeedHold() = 0;
    virtual void OnFeedResume() = 0;
    virtual void ToggleSpindleOrCoolant(int type) = 0;
    virtual void ToggleStartFromGui() = 0;
    virtual void RewindFromGui() = 0;
    virtual void FeedOverrideUp() = 0;
    virtual void FeedOverrideDown() = 0;
    virtual void SpindleOverrideUp() = 0;
    virtual void SpindleOverrideDown() = 0;
    virtual void ThirdOverrideUp() = 0;
    virtual void ThirdOverrideDown() = 0;
    virtual void SetFeedOverride(double percent) = 0;
    virtual void SetSpindleOverride(double percent) = 0;
    virtual double GetFeedOverride() = 0;
    virtual double GetSpindleOverride() = 0;
    virtual double GetActualFeed() = 0;
    virtual double GetActualSpindle() = 0;
    virtual void GetWorkPosition(AxisVector* pos) = 0;
    virtual void OpenMdi() = 0;
    virtual void OnStartButton() = 0;
    virtual void OnStopButton() = 0;
    virtual void InvokeUserMacro(int n) = 0;
    virtual void ToggleThc() = 0;
    virtual void SetThcEnable(bool on) = 0;
    virtual int RequestDoorUnlock() = 0;

    // --- positions and offsets ---
    virtual void ResetAxis(int axis) = 0;
    virtual void StartHoming(int axisMask) = 0;
    virtual void OnMoveToZero(int axis) = 0;
    virtual void OnZeroPos() = 0;
    virtual void OnParkPos() = 0;
    virtual void OnMoveToCamera(int toCamera) = 0;
    virtual void OnSetOffsetToCamera() = 0;
    virtual void OnCoordMode(int n) = 0;
    // Makes `offset` the total offset of the active work coordinate system
    // (a pendant's halving).
    virtual void ChangeOffsetTo(AxisVector offset) = 0;
};
