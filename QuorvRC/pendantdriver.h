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
