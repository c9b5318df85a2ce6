// What the five pendant drivers share besides their interface: the owned
// HID reader and the receiver operations on the class's own list.  `D`
// provides static Receivers().
#pragma once
#include "QuorvRC/hid_api.h"
#include "QuorvRC/usb_handwheel.h"

template <class D>
class PendantDriver : public USB_HandWheelWithList<D> {
public:
    ~PendantDriver() override { DestroyHidReader(m_reader, D::kUnit); }
    bool IsOk() override { return m_reader && m_reader->IsConnected(); }
    HID_API* GetReader() const { return m_reader; }

protected:
    HID_API* m_reader = nullptr; // owned; null after the destructor
};

// Sends a feature report through the reader when the device is open.
inline bool SendHidReport(HID_API* reader, const unsigned char* data, int length)
{
    return reader && reader->IsConnected() && reader->WriteReport(data, length);
}

// The XHC pendants' display: `reports` reports of id 6 with seven bytes of
// `data` each; each is sent only when the one before it went out.  The
// result is that of the last report tried.
inline bool SendXhcDisplay(HID_API* reader, const unsigned char* data, int reports)
{
    bool ok = true;
    for (int r = 0; r < reports && ok; ++r) {
        unsigned char report[8] = {6};
        for (int k = 0; k < 7; ++k)
            report[1 + k] = data[7 * r + k];
        ok = SendHidReport(reader, report, 8);
    }
    return ok;
}

// Blanks an XHC display: the frame start, then zeros, in six reports.
inline bool ClearXhcDisplay(HID_API* reader)
{
    unsigned char data[42] = {0xFE, 0xFD, 0x0F};
    return SendXhcDisplay(reader, data, 6);
}
