// Driver of the analogue USB remote control 0x04D8:0xED16: two
// potentiometers, a two-way joystick (direction keys for a pair of axes in
// joystick mode 0), a six-position selector, twelve keys (shift, joystick
// mode and axis pair among them) and one 53-byte feature report with the
// three display lines and the key lights.  9-byte input reports.
//
// Threads: OnData / OnStatus on the reader thread, under the class's lock;
// UpdateDisplay on the GUI thread.  The joystick's speeds are fractions of
// the axes' highest speeds, which the reader asks the frame for (the copy
// the window publishes).
#pragma once
#include "QuorvRC/pendantdriver.h"

class HotkeyTarget;

class USB_Analoge_RC : public PendantDriver<USB_Analoge_RC> {
public:
    static constexpr const char* kUnit = "QuorvRC/usb_analoge_rc";
    static constexpr int kVendor = 0x04D8, kProduct = 0xED16;

    // `frame`: the main window's operations (the axes' highest speeds); null
    // takes the owner when it is one.  Without either the speeds come from
    // the machine parameters themselves: only for a caller that changes
    // them on no other thread.
    explicit USB_Analoge_RC(wxEvtHandler* owner, HotkeyTarget* frame = nullptr);
    ~USB_Analoge_RC() override;

    bool UpdateDisplay() override;
    bool ClearDisplay() override { return false; }
    bool IsSwitchedOn() override { return false; }
    bool Init() override;
    int GetKind() override { return 2; }
    void SetJogStep(double) override {}

    static RCReceiverList& Receivers();
    static void OnData(const unsigned char* data, int length, int timestamp);
    static void OnStatus(int state);
    static void BuildDisplay(unsigned char (&report)[53]);
    static int JoystickMode();
};
