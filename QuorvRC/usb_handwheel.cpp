/*
 * Holds what the pendant drivers share: the list that fans their events out, the start and end of
 * a HID reader, the wait for a handwheel jog to end, the probe for the attached device, and the
 * speed queries. A driver posts from its reader thread while the GUI thread edits the list, so
 * every list method takes the same lock. The probe builds one driver at a time and keeps the first
 * that initialises. The speed queries go to the frame when there is one and fall back to the
 * machine parameters otherwise.
 */
#include "QuorvRC/usb_handwheel.h"

#include <wx/event.h>
#include <wx/log.h>
#include <wx/translation.h>

#include "QuorvRC/hid_api.h"
#include "QuorvRC/usb_analoge_rc.h"
#include "QuorvRC/usb_remotecontrol.h"
#include "QuorvRC/usb_xhc.h"
#include "QuorvRC/usb_xhc_whb04b_6.h"
#include "QuorvRC/winpc_nc_fb.h"
#include "config/logging.h"
#include "input/hotkeytarget.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/backend.h"

// The owner gets no events until Enable is called for it, since Post skips disabled entries.
void RCReceiverList::Reset(wxEvtHandler* owner)
{
    std::lock_guard lock(m_lock);
    m_list.clear();
    m_list.push_back({owner, false});
}

// The result is the new entry's position counted from 1, as RemoveAt expects it; removing an
// earlier entry shifts it down by one.
int RCReceiverList::Add(wxEvtHandler* handler)
{
    std::lock_guard lock(m_lock);
    m_list.push_back({handler, false});
    return int(m_list.size());
}

bool RCReceiverList::RemoveAt(int position)
{
    std::lock_guard lock(m_lock);
    if (position < 1 || position > int(m_list.size()))
        return false;
    m_list.erase(m_list.begin() + (position - 1));
    return true;
}

// Only the first match goes: a handler added twice stays in the list once.
bool RCReceiverList::Remove(wxEvtHandler* handler)
{
    std::lock_guard lock(m_lock);
    for (auto it = m_list.begin(); it != m_list.end(); ++it)
        if (it->handler == handler) {
            m_list.erase(it);
            return true;
        }
    return false;
}

// Switches the first entry of this handler only; an unknown handler changes nothing.
void RCReceiverList::Enable(bool enable, wxEvtHandler* handler)
{
    if (!handler)
        return;
    std::lock_guard lock(m_lock);
    for (RCReceiver& r : m_list)
        if (r.handler == handler) {
            r.enabled = enable;
            return;
        }
}

// Each receiver gets its own clone because wxQueueEvent takes ownership of the event. Queuing only
// stores it, so no handler runs here under the list's lock.
void RCReceiverList::Post(const RCEvent& event)
{
    std::lock_guard lock(m_lock);
    for (const RCReceiver& r : m_list)
        if (r.handler && r.enabled)
            wxQueueEvent(r.handler, event.Clone());
}

size_t RCReceiverList::Size() const
{
    std::lock_guard lock(m_lock);
    return m_list.size();
}

bool InitHidReader(HID_API* reader, int vendor, int product, const char* name, int levelStart, int levelResult)
{
    LogMessage(levelStart, "%s Init", name);
    if (!reader)
        return false;
    // The ids must be set before the wait, as the connection test below depends on them.
    reader->SetVidPid(vendor, product);
    // Bounded: a reader without a HID library never lists anything.
    if (!reader->WaitEnumerated(USB_HandWheel::kEnumerateTimeoutMs) || !reader->IsConnected()) {
        LogMessage(levelResult, "%s Init failed", name);
        return false;
    }
    HID_API::EnableReading(true);
    LogMessage(levelResult, "%s Init OK", name);
    return true;
}

// Takes the pointer by reference and nulls it, so a second call returns at once. Callbacks are
// cleared before the delete, while the reader's thread may still be running.
void DestroyHidReader(HID_API*& reader, const char* unit, const char* deletedText)
{
    if (!reader)
        return;
    reader->ClearCallbacks();
    delete reader; // stops the thread and waits for it
    reader = nullptr;
    if (deletedText)
        LogMessage(0x14, "%s", deletedText);
    else
        LogMessage(0x14, "%s: HID thread deleted", unit);
}

void PostJogOff(RCReceiverList& list)
{
    RCEvent ev(EVT_RC_EVENT, RC_DATA_EVENT);
    ev.SetChangeMask(RC_JOGAXIS).SetAxis(-1);
    list.Post(ev);
}

// The back end is loaded anew on each pass, as it may be replaced or go away during the wait; none
// at all counts as ended. With a limit of 2000 ms the loop sleeps at most 200 times 10 ms,
// counting the steps and not the time really passed.
bool WaitHandwheelJogEnd()
{
    for (int waited = 0;; waited += 10) {
        BackEnd* be = currentBackEnd.load();
        if (!be || !be->IsHandwheelJogActive())
            return true;
        // The driver is being ended: the GUI thread waits for this reader and
        // cannot end the jog meanwhile.
        if (HID_API::ReaderStopping())
            return false;
        if (waited >= USB_HandWheel::kJogEndTimeoutMs) {
            LogMessage(0x14, "Handwheel jog did not end in time");
            return false;
        }
        CurrentHidClock().Sleep(10);
    }
}

namespace {
// Per device in probe order: the log line before its probe, the one when it
// answered, and the name shown to the operator (translated where shown).
struct ProbeTexts {
    const char* checking;
    const char* found;
    const char* name;
};
// The row order must match the driver numbers in DetectHandwheel; the loop there and the range
// check in HandWheelDeviceName both rely on five rows.
constexpr ProbeTexts kProbeTexts[5] = {
    {"Checking for RemoteControl", "RemoteControl found, Init OK", wxTRANSLATE("Remote control")},
    {"Checking for analogue RemoteControl", "Analogue RemoteControl found, Init OK",
     wxTRANSLATE("Analogue Remote control")},
    {"Checking for WinPC-NC FB handwheel", "WinPC-NC FB found, Init OK", wxTRANSLATE("WinPC-NC FB handwheel")},
    {"Checking for XHC handwheel", "XHC handwheel found, Init OK", wxTRANSLATE("XHC HB-04 handwheel")},
    {"Checking for XHC04B handwheel", "XHC04B handwheel found, Init OK", wxTRANSLATE("XHC WHB-04B-6 handwheel")},
};
} // namespace

const char* HandWheelDeviceName(int k) { return k >= 0 && k < 5 ? kProbeTexts[k].name : ""; }

std::unique_ptr<USB_HandWheel> DetectHandwheel(wxEvtHandler* owner, const HandWheelFactory& make, int* found)
{
    auto standard = [](int k, wxEvtHandler* o) -> std::unique_ptr<USB_HandWheel> {
        switch (k) {
        case 0: return std::make_unique<USB_RemoteControl>(o);
        case 1: return std::make_unique<USB_Analoge_RC>(o);
        case 2: return std::make_unique<WINPCNCFB>(o);
        case 3: return std::make_unique<USB_XHC>(o);
        default: return std::make_unique<USB_XHC04B>(o);
        }
    };
    // The driver is local to one pass, so one that fails is destroyed, its reader with it, before
    // the next is built. A null from `make` skips that number.
    for (int k = 0; k < 5; ++k) {
        LogMessage(18, "%s", kProbeTexts[k].checking);
        std::unique_ptr<USB_HandWheel> d = make ? make(k, owner) : standard(k, owner);
        if (!d)
            continue;
        if (d->Init() && d->IsOk()) {
            LogMessage(18, "%s", kProbeTexts[k].found);
            // A handwheel's counts reach the real machine from here on.
            if (d->GetKind() == 3)
                GetGeneralParams().HandwheelKind = 3;
            if (found)
                *found = k;
            return d;
        }
    }
    if (found)
        *found = -1;
    return nullptr;
}

double PendantAxisMaxVelocity(HotkeyTarget* frame, int axis)
{
    if (axis < 0 || axis >= 9)
        return 0;
    if (!frame)
        return GetMachineParams().Axis[axis].MaxVelocity;
    double v = 0;
    return frame->GetAxisMaxVelocity(axis, &v) ? v : 0.0;
}

// The outputs are cleared before the frame is asked, so a frame that leaves them alone yields 0
// and false, not the caller's old values.
void PendantJogFeedLimit(HotkeyTarget* frame, double& maxFeed, bool& jogRapid)
{
    if (!frame) {
        maxFeed = GetMachineParams().MaxFeed;
        jogRapid = GetMachineParams().JogRapid;
        return;
    }
    maxFeed = 0;
    jogRapid = false;
    frame->GetJogFeedLimit(&maxFeed, &jogRapid);
}

// The cast gives null for a null owner or one that is no HotkeyTarget; the speed queries then read
// the machine parameters.
HotkeyTarget* PendantFrame(wxEvtHandler* owner, HotkeyTarget* frame)
{
    return frame ? frame : dynamic_cast<HotkeyTarget*>(owner);
}
