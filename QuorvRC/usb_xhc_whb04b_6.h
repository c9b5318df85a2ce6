// Driver of the XHC WHB04B-6 wireless handwheel 0x10CE:0xEB93: six-position
// axis selector with OFF, step/feed selector, 16 keys (code 12 is the
// function modifier), encoder wheel and a display of three coordinate rows
// with feed and spindle.  8-byte input reports; the display goes out as
// three 8-byte feature reports of id 6.  Wheel counts go straight to the
// current back end; everything else as RCEvents.
//
// Threads: OnInputReport / OnConnectionChange on the reader thread (the
// class-wide state is guarded by its own lock); UpdateDisplay, ClearDisplay,
// IsSwitchedOn and Init on the GUI thread.  The jog speeds are fractions of
// the axes' highest speeds, which the reader asks the frame for.
#pragma once
#include "QuorvRC/pendantdriver.h"

#include <cstdint>

class USB_XHC04B : public PendantDriver<USB_XHC04B> {
public:
    static constexpr const char* kUnit = "QuorvRC/usb_xhc_whb04b_6";
    static constexpr int kVendor = 0x10CE, kProduct = 0xEB93;

    // `frame`: the main window's operations (the axes' highest speeds); null
    // takes the owner when it is one (see PendantAxisMaxVelocity).
    explicit USB_XHC04B(wxEvtHandler* owner, HotkeyTarget* frame = nullptr);
    ~USB_XHC04B() override = default;

    bool UpdateDisplay() override;
    bool ClearDisplay() override;
    bool IsSwitchedOn() override;
    bool Init() override;
    int GetKind() override { return 3; }
    void SetJogStep(double) override {}

    static RCReceiverList& Receivers();
    static void OnInputReport(const unsigned char* data, int length, int timestamp);
    static void OnConnectionChange(int state);

    // The two 16-bit words of a coordinate (integer part, fraction in
    // 0.0001 units with 0.001 resolution, bit 15 = negative).
    static void EncodeCoordinate(double value, uint16_t& integer, uint16_t& fraction);
    // The 21 display bytes the next refresh sends.
    static void BuildDisplay(unsigned char (&data)[21]);
    static double FeedOverride();
    static double SpindleOverride();

private:
    bool m_initialised = false;
};
