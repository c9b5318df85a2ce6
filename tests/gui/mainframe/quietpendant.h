// A pendant for the frame tests that answers the probe as a handwheel and
// takes what the frame tells it without doing anything.  Any thread.
#pragma once
#include "QuorvRC/usb_handwheel.h"

class QuietPendant : public USB_HandWheel {
public:
    int AddTarget(wxEvtHandler*) override { return 0; }
    bool RemoveTargetAt(int) override { return true; }
    bool RemoveTarget(wxEvtHandler*) override { return true; }
    void EnableTarget(bool, wxEvtHandler*) override {}
    bool UpdateDisplay() override { return true; }
    bool ClearDisplay() override { return true; }
    bool IsSwitchedOn() override { return false; }
    bool IsOk() override { return true; }
    bool Init() override { return true; }
    int GetKind() override { return 3; }
    void SetJogStep(double) override {}
};
