// The interface of the five USB pendant drivers (two remote controls, three
// handwheels) and what they share: the receiver list that their events go
// to, the probe that picks the attached pendant, and the bounded wait for
// the reader's first listing pass.
//
// Threads: the receiver operations, Init, UpdateDisplay, ClearDisplay and
// IsSwitchedOn run on the GUI thread; events are built and posted on the
// HID reader thread.  RCReceiverList's lock guards the list.
#pragma once
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "QuorvRC/rcevent.h"

class wxEvtHandler;
class HID_API;
class HotkeyTarget;

struct RCReceiver {
    wxEvtHandler* handler = nullptr;
    bool enabled = false;
};

// One receiver list per driver class.
class RCReceiverList {
public:
    // Empties the list and enters the owner, disabled.
    void Reset(wxEvtHandler* owner);
    int Add(wxEvtHandler* handler);
    bool RemoveAt(int position);
    bool Remove(wxEvtHandler* handler);
    void Enable(bool enable, wxEvtHandler* handler);
    // Queues a clone of `event` to every enabled receiver with a handler.
    void Post(const RCEvent& event);
    size_t Size() const;

private:
    mutable std::mutex m_lock;
    std::vector<RCReceiver> m_list;
};

class USB_HandWheel {
public:
    // How long Init waits for the reader's first listing pass.
    static constexpr int kEnumerateTimeoutMs = 5000;
    // How long a reader waits for the back end to leave handwheel jogging.
    static constexpr int kJogEndTimeoutMs = 2000;

    USB_HandWheel() = default;
    virtual ~USB_HandWheel() = default;
    virtual int AddTarget(wxEvtHandler* handler) = 0;
    virtual bool RemoveTargetAt(int position) = 0;
    virtual bool RemoveTarget(wxEvtHandler* handler) = 0;
    virtual void EnableTarget(bool enable, wxEvtHandler* handler) = 0;
    virtual bool UpdateDisplay() = 0;
    virtual bool ClearDisplay() = 0;
    virtual bool IsSwitchedOn() = 0;
    virtual bool IsOk() = 0;
    virtual bool Init() = 0;
    virtual int GetKind() = 0; // 2 remote control, 3 handwheel
    virtual void SetJogStep(double step) = 0;
};

// The receiver operations on a class's list, for the drivers.
template <class Base>
class USB_HandWheelWithList : public USB_HandWheel {
public:
    int AddTarget(wxEvtHandler* h) override { return Base::Receivers().Add(h); }
    bool RemoveTargetAt(int p) override { return Base::Receivers().RemoveAt(p); }
    bool RemoveTarget(wxEvtHandler* h) override { return Base::Receivers().Remove(h); }
    void EnableTarget(bool e, wxEvtHandler* h) override { Base::Receivers().Enable(e, h); }
};

// The common Init of the drivers: ids to the reader, the bounded wait for
// its first listing pass, the connection test and reading switched on.
// Logs "<name> Init", "<name> Init failed" / "<name> Init OK".
bool InitHidReader(HID_API* reader, int vendor, int product, const char* name, int levelStart, int levelResult);
// Ends a driver's reader (callbacks first) and forgets it; logs
// `deletedText` when given, else "<unit>: HID thread deleted".
void DestroyHidReader(HID_API*& reader, const char* unit, const char* deletedText = nullptr);
// The machine's speeds a pendant's reader works its jogs out from, asked of
// the main window's operations (`frame`; their copy published by the
// window's tick) because the GUI thread changes the machine parameters
// meanwhile.  Without a frame they are read from the machine parameters
// themselves: only for a caller that changes them on no other thread.
// The highest speed of axis 0..8; 0 for any other.
double PendantAxisMaxVelocity(HotkeyTarget* frame, int axis);
// The highest feed and whether a jog at full deflection runs as a rapid.
void PendantJogFeedLimit(HotkeyTarget* frame, double& maxFeed, bool& jogRapid);
// The frame a driver's reader asks: `frame`, else the owner when it is one.
HotkeyTarget* PendantFrame(wxEvtHandler* owner, HotkeyTarget* frame);

// Posts the end of the handwheel jog (change 0x80, axis -1) to the list.
void PostJogOff(RCReceiverList& list);

// Ends an announced wheel jog at most once per report: the jog-off goes to
// `list`, and the report's lock then waits for the back end to end the jog.
// `DriverState` has the flags jogAnnounced and waitJogEnd.
template <class DriverState>
void EndWheelJogOnce(DriverState& s, RCReceiverList& list)
{
    if (s.waitJogEnd)
        return; // already ended in this report
    s.jogAnnounced = false;
    PostJogOff(list);
    s.waitJogEnd = true;
}
// Polls the current back end every 10 ms (reader clock) until its handwheel
// jog ends, at most USB_HandWheel::kJogEndTimeoutMs; false on time-out.
bool WaitHandwheelJogEnd();

// Holds a driver's state lock while one report is decoded.  A wait for
// the end of the handwheel jog asked for meanwhile (`waitFlag`) runs after
// the lock is given back, so the GUI thread's display refresh is never held
// up while the reader waits for the GUI thread to end the jog.
class ReportLock {
public:
    ReportLock(std::recursive_mutex& mutex, bool& waitFlag) : m_lock(mutex), m_flag(waitFlag) {}
    ~ReportLock()
    {
        const bool wait = m_flag;
        m_flag = false;
        m_lock.unlock();
        if (wait)
            WaitHandwheelJogEnd();
    }
    ReportLock(const ReportLock&) = delete;
    ReportLock& operator=(const ReportLock&) = delete;

private:
    std::unique_lock<std::recursive_mutex> m_lock;
    bool& m_flag;
};

// The probe of the main window: the five drivers in their fixed order; the
// first whose Init and IsOk succeed is returned, the others are destroyed.
// A handwheel found (kind 3) becomes the handwheel source (3) of the
// general parameters.
// `make` builds driver k (0..4) for the owner; tests pass their own.
using HandWheelFactory = std::function<std::unique_ptr<USB_HandWheel>(int k, wxEvtHandler* owner)>;
std::unique_ptr<USB_HandWheel> DetectHandwheel(wxEvtHandler* owner, const HandWheelFactory& make = {},
                                               int* found = nullptr);
// Name of driver k as the main window reports it ("Remote control", ...).
const char* HandWheelDeviceName(int k);
