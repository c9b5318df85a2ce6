/*
 * Decodes two kinds of nine-byte reports into RCEvents: OnInputReport handles the axis, mode and
 * button bits, OnWheelReport the wheel and the two override dials. The first stores the axis,
 * speed range and step mode from which the second computes a jog's speed and step. Both share one
 * static State under its lock. Wheel reports are dropped until EnableTarget turns delivery on,
 * while button reports are handled regardless.
 */
#include "QuorvRC/winpc_nc_fb.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "motion/backend.h"

namespace {

// Position of a button in the input report, as byte index and bit mask, with the key number it
// sends.
struct Button {
    int byte;
    int bit;
    int key; // -1: 120 + axis, -2: 110 + axis
};
// Test order of the buttons.
const Button kButtons[9] = {{7, 0x40, 100}, {6, 0x01, 101}, {5, 0x04, -1}, {5, 0x40, -2}, {5, 0x20, 104},
                            {5, 0x02, 105}, {5, 0x10, 106}, {5, 0x08, 107}, {7, 0x01, 108}};

struct State {
    std::recursive_mutex lock;
    HotkeyTarget* frame = nullptr; // set by the constructor
    bool waitJogEnd = false; // a jog end to wait for once the report is done
    // Atomic because OnWheelReport tests it before taking the lock, and EnableTarget sets it
    // without the lock.
    std::atomic<bool> delivery{false};
    // Atomic for the same reason: IsSwitchedOn and EnableTarget use it without the lock.
    std::atomic<bool> jogAnnounced{false};
    double spindle = 100, feed = 100;
    int jogAxis = 0;
    // 0 until the first range bit arrives, then 1 to 3.
    int speedRange = 0;
    bool stepMode = false;
    // The values last acted on; a difference from the current ones is what ends a jog.
    int lastAxis = 0, lastRange = 0;
    bool lastStep = false;
    int timestamp = 0;
    int wheelCount = 0;
    bool buttons[9] = {};
    int buttonKey[9] = {}; // key number sent with the press
};
State& S()
{
    static State s;
    return s;
}

void Send(const RCEvent& ev) { WINPCNCFB::Receivers().Post(ev); }

void EndHandwheelJog(State& s) { EndWheelJogOnce(s, WINPCNCFB::Receivers()); }

// Asks the back end itself, whereas jogAnnounced only says that a jog-on was posted. The two
// differ until the back end takes the jog up.
bool JogActive()
{
    BackEnd* be = currentBackEnd.load();
    return be && be->IsHandwheelJogActive();
}

void SendFeed(State& s)
{
    RCEvent ev(EVT_RC_EVENT, RC_DATA_EVENT);
    ev.SetChangeMask(RC_FEED).SetFeedValue(s.feed);
    Send(ev);
}

void SendSpindle(State& s)
{
    RCEvent ev(EVT_RC_EVENT, RC_DATA_EVENT);
    ev.SetChangeMask(RC_SPINDLE).SetSpindleValue(s.spindle);
    Send(ev);
}

// With axis 2 selected, -1 gives 122 and -2 gives 112.
int KeyOf(const State& s, int b)
{
    const int k = kButtons[b].key;
    return k == -1 ? 120 + s.jogAxis : k == -2 ? 110 + s.jogAxis : k;
}

} // namespace

RCReceiverList& WINPCNCFB::Receivers()
{
    static RCReceiverList list;
    return list;
}

WINPCNCFB::WINPCNCFB(wxEvtHandler* owner, HotkeyTarget* frame)
{
    Receivers().Reset(owner);
    State& s = S();
    {
        std::lock_guard lock(s.lock);
        s.frame = PendantFrame(owner, frame);
        s.jogAnnounced = false;
        s.spindle = s.feed = 100;
        s.jogAxis = 0;
        s.speedRange = 0;
        s.stepMode = false;
        s.lastAxis = s.lastRange = 0;
        s.lastStep = false;
        s.timestamp = 0;
        s.wheelCount = 0;
        // buttonKey needs no reset: it is read only for a button marked as pressed or just
        // changing, and each press writes it first.
        std::fill(std::begin(s.buttons), std::end(s.buttons), false);
    }
    m_reader = new HID_API(OnInputReport, OnConnectionChange, 3, OnWheelReport);
}

bool WINPCNCFB::Init() { return InitHidReader(m_reader, kVendor, kProduct, "WINPCNCFB", 0x14, 0x13); }

// Clearing jogAnnounced on disabling makes the first wheel movement after enabling announce its
// jog anew.
void WINPCNCFB::EnableTarget(bool enable, wxEvtHandler* handler)
{
    State& s = S();
    s.delivery = enable;
    if (!enable)
        s.jogAnnounced = false;
    Receivers().Enable(enable, handler);
}

// Answers whether a jog is announced; no switch of the device is read for it.
bool WINPCNCFB::IsSwitchedOn() { return S().jogAnnounced.load(); }

double WINPCNCFB::FeedOverride()
{
    std::lock_guard lock(S().lock);
    return S().feed;
}

double WINPCNCFB::SpindleOverride()
{
    std::lock_guard lock(S().lock);
    return S().spindle;
}

void WINPCNCFB::OnInputReport(const unsigned char* d, int length, int)
{
    if (length != 9)
        return;
    State& s = S();
    ReportLock lock(s.lock, s.waitJogEnd);
    bool changesJog = false;
    int axis = -1;
    // The first matching bit wins: 0x18 has the bits of axes 0 and 1 set and selects axis 0. With
    // none set the axis is -1 and the wheel does not jog.
    for (auto [bit, a] : {std::pair{0x10, 0}, {0x08, 1}, {0x20, 2}, {0x04, 3}})
        if (axis < 0 && (d[7] & bit))
            axis = a;
    s.jogAxis = axis;
    if (axis != s.lastAxis) {
        s.lastAxis = axis;
        changesJog = true;
    }
    // The bit is not compared with the previous report, so every report that has it set sends the
    // reset again.
    if (d[7] & 0x02) {
        s.feed = 100;
        SendFeed(s);
    }
    // Mode and range are latched: a report with none of these bits leaves them as they were. If
    // several are set the later test wins, so step mode beats continuous and range 3 beats 2 and
    // 1.
    if (d[6] & 0x04)
        s.stepMode = false;
    if (d[6] & 0x40)
        s.stepMode = true;
    if (d[6] & 0x20)
        s.speedRange = 1;
    if (d[6] & 0x10)
        s.speedRange = 2;
    if (d[6] & 0x08)
        s.speedRange = 3;
    if (s.stepMode != s.lastStep || s.speedRange != s.lastRange) {
        s.lastStep = s.stepMode;
        s.lastRange = s.speedRange;
        changesJog = true;
    }
    // A jog announced but not yet taken up by the back end ends too: taken
    // up after this report, it would run on the old axis or with the old
    // speed, and the wheel announces only while the back end is not jogging.
    if (changesJog && (JogActive() || s.jogAnnounced))
        EndHandwheelJog(s);

    // Every changed button gets its own event; a set bit is a press.
    bool endedJog = false;
    for (int b = 0; b < 9; ++b) {
        const bool now = (d[kButtons[b].byte] & kButtons[b].bit) != 0;
        if (now == s.buttons[b])
            continue;
        s.buttons[b] = now;
        // Any button change, press or release, ends a running jog before its own event goes out.
        // endedJog keeps several buttons changing in one report from ending it repeatedly.
        if (!endedJog && JogActive()) {
            EndHandwheelJog(s);
            endedJog = true;
        }
        // A release carries the number of its press, even when the axis
        // selector moved meanwhile.
        if (now)
            s.buttonKey[b] = KeyOf(s, b);
        RCEvent ev(EVT_RC_EVENT, RC_DATA_EVENT);
        ev.SetChangeMask(RC_KEY).SetKey(s.buttonKey[b]).SetKeyDown(now);
        Send(ev);
    }
}

void WINPCNCFB::OnWheelReport(const unsigned char* d, int length, int timestamp)
{
    State& s = S();
    // This report's number of bytes is the same as the input report's, so the length cannot tell
    // them apart; the reader does that by calling separate callbacks.
    if (length != 9 || !s.delivery.load())
        return;
    ReportLock lock(s.lock, s.waitJogEnd);
    s.timestamp = timestamp;
    const int delta = int8_t(d[1]);
    // A wheel report without movement, such as one that only turns an override dial, ends a
    // running jog.
    if (delta != 0) {
        s.wheelCount += delta;
        if (s.jogAxis >= 0 && s.jogAxis <= 3) {
            if (BackEnd* be = currentBackEnd.load())
                be->SetHandWheelPos(s.wheelCount, timestamp, timestamp);
            // Announced again while the back end is not jogging, so a jog that has stopped there
            // restarts with the next movement.
            if (!s.jogAnnounced || !JogActive()) {
                // From the frame's published copy: the GUI thread changes
                // the machine parameters meanwhile.
                const double base = PendantAxisMaxVelocity(s.frame, s.jogAxis) * 0.6666666666666666;
                // For a highest speed of 60 the base is 40. Range 2 then gives speed 20 and step
                // 40 * 0.5 * 0.05 = 1 in continuous mode, or speed 2 and step 0.1 in step mode.
                // Without a range the speed stays 0.
                double speed = 0, step = 0.01;
                static const double cont[4] = {0, 0.1, 0.5, 0.9};
                static const double contStep[4] = {0, 0.05, 0.5, 0.9};
                static const double steps[4] = {0, 0.01, 0.1, 1};
                if (s.speedRange >= 1 && s.speedRange <= 3) {
                    if (s.stepMode) {
                        speed = base * 0.05;
                        step = steps[s.speedRange];
                    } else {
                        speed = base * cont[s.speedRange];
                        step = std::max(base * contStep[s.speedRange] * 0.05, 0.01);
                    }
                }
                RCEvent ev(EVT_RC_EVENT, RC_DATA_EVENT);
                ev.SetChangeMask(RC_JOGAXIS).SetAxis(s.jogAxis).SetStep(step).SetJogSpeed(speed).SetJogMode(-1);
                Send(ev);
                s.jogAnnounced = true;
            }
        }
    } else if (JogActive())
        EndHandwheelJog(s);
    if (int8_t(d[2]) != 0) {
        // Three percent per dial count, limited to 0 to 150: 100 and a count of -2 give 94. The
        // event is sent even if the limit leaves the value unchanged.
        s.feed = std::max(std::min(s.feed + 3 * int8_t(d[2]), 150.0), 0.0);
        SendFeed(s);
    }
    if (int8_t(d[3]) != 0) {
        s.spindle = std::max(std::min(s.spindle + 3 * int8_t(d[3]), 150.0), 0.0);
        SendSpindle(s);
    }
}

void WINPCNCFB::OnConnectionChange(int state)
{
    State& s = S();
    std::lock_guard lock(s.lock);
    if (state == 0) {
        // Releases every held button under the number of its press, so functions bound to it end
        // although no further report comes.
        for (int b = 0; b < 9; ++b)
            if (s.buttons[b]) {
                s.buttons[b] = false;
                RCEvent up(EVT_RC_EVENT, RC_DATA_EVENT);
                up.SetChangeMask(RC_KEY).SetKey(s.buttonKey[b]).SetKeyDown(false);
                Send(up);
            }
        // Tests the announcement, not the back end, so a jog not yet taken up is called off too.
        if (s.jogAnnounced) {
            s.jogAnnounced = false;
            PostJogOff(Receivers());
        }
    }
    RCEvent ev(EVT_RC_EVENT, RC_STATUS_EVENT);
    ev.SetConnectionState((unsigned char)(state & 0xFF));
    Send(ev);
}
