// Driver of the USB remote control 0x015C:0x0100: three potentiometers
// (feed and spindle override, jog speed), a five-position step selector,
// twelve keys with a page key, a four-way pad, key lights and a display of
// three 16-character lines.  8-byte input reports, 18-byte feature reports.
//
// Threads: OnData and OnStatus run on the HID reader thread and own the
// decoding state (class-wide: the reader calls plain functions); the
// values the display shows are atomics.  Everything else: GUI thread.  The
// jog curve's top is the highest feed, which the reader asks the frame for.
#pragma once
#include "QuorvRC/pendantdriver.h"

#include <cstdint>

class USB_RemoteControl : public PendantDriver<USB_RemoteControl> {
public:
    static constexpr const char* kUnit = "QuorvRC/usb_remotecontrol";
    static constexpr int kVendor = 0x015C, kProduct = 0x0100;

    // `frame`: the main window's operations (the highest feed); null takes
    // the owner when it is one (see PendantJogFeedLimit).
    explicit USB_RemoteControl(wxEvtHandler* owner, HotkeyTarget* frame = nullptr);
    ~USB_RemoteControl() override;

    bool UpdateDisplay() override;
    bool ClearDisplay() override { return false; }
    bool IsSwitchedOn() override { return false; }
    bool Init() override;
    int GetKind() override { return 2; }
    void SetJogStep(double) override {}

    static RCReceiverList& Receivers();
    // The reader's callbacks.
    static void OnData(const unsigned char* data, int length, int timestamp);
    static void OnStatus(int state);

    // Potentiometer byte to override percent, and to jog speed (a curve up
    // to two thirds of the highest feed, asked of the frame).
    static double OverrideOf(int v);
    static double JogCurve(int a);
    // The three display lines as the next refresh would write them.
    void FormatLines(char lines[3][16]);

private:
    bool WriteLine(const char text[16], int line);
    bool SendReport(unsigned char (&report)[18]);

    char m_lines[3][16];
};
