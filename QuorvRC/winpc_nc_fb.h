// Driver of the WinPC-NC handwheel 0x04D8:0x0666: interface 0 carries the
// buttons, axis selector, jog mode and speed switch (9-byte reports),
// interface 1 the wheel and the feed and spindle knobs (9-byte reports).
// No display.  Wheel reports count only while delivery is switched on.
//
// Threads: the report callbacks on the reader thread, under the class's
// lock; EnableTarget and IsSwitchedOn on the GUI thread.  The jog speeds are
// fractions of the axes' highest speeds, which the reader asks the frame for.
#pragma once
#include "QuorvRC/pendantdriver.h"

class WINPCNCFB : public PendantDriver<WINPCNCFB> {
public:
    static constexpr const char* kUnit = "QuorvRC/winpc_nc_fb";
    static constexpr int kVendor = 0x04D8, kProduct = 0x0666;

    // `frame`: the main window's operations (the axes' highest speeds); null
    // takes the owner when it is one (see PendantAxisMaxVelocity).
    explicit WINPCNCFB(wxEvtHandler* owner, HotkeyTarget* frame = nullptr);
    ~WINPCNCFB() override = default;

    void EnableTarget(bool enable, wxEvtHandler* handler) override;
    bool UpdateDisplay() override { return true; }
    bool ClearDisplay() override { return true; }
    bool IsSwitchedOn() override;
    bool Init() override;
    int GetKind() override { return 3; }
    void SetJogStep(double) override {}

    static RCReceiverList& Receivers();
    static void OnInputReport(const unsigned char* data, int length, int timestamp);
    static void OnWheelReport(const unsigned char* data, int length, int timestamp);
    static void OnConnectionChange(int state);
    static double FeedOverride();
    static double SpindleOverride();
};
