// Driver of the XHC HB04 wireless handwheel 0x10CE:0xEB70: selector with
// OFF, X, Y, Z, A and the feed and spindle override positions, 18 keys, an
// encoder wheel (also for the overrides) and a display of work and machine
// coordinates sent as six 8-byte feature reports of id 6.  The jog-on
// event carries the jog range (0 or 1); the receiver picks speed and step
// and reports the step back through SetJogStep.
//
// Threads: OnInputReport / OnConnectionChange on the reader thread; the
// class-wide state is guarded by its own lock.  The halving of a work
// coordinate is handed to the GUI thread (CallAfter on the owner).
#pragma once
#include "QuorvRC/pendantdriver.h"

#include <cstdint>

class HotkeyTarget;

class USB_XHC : public PendantDriver<USB_XHC> {
public:
    static constexpr const char* kUnit = "QuorvRC/usb_xhc";
    static constexpr int kVendor = 0x10CE, kProduct = 0xEB70;

    // `frame`: the main window's operations (jog parameters, work offset);
    // null: found by dynamic_cast on the owner.
    explicit USB_XHC(wxEvtHandler* owner, HotkeyTarget* frame = nullptr);
    ~USB_XHC() override;

    bool UpdateDisplay() override;
    bool ClearDisplay() override;
    bool IsSwitchedOn() override;
    bool Init() override;
    int GetKind() override { return 3; }
    void SetJogStep(double step) override;

    static RCReceiverList& Receivers();
    static void OnInputReport(const unsigned char* data, int length, int timestamp);
    static void OnConnectionChange(int state);

    static int StepCode(double step);
    static void BuildDisplay(unsigned char (&data)[42]);
    static double FeedOverride();
    static double SpindleOverride();
};
