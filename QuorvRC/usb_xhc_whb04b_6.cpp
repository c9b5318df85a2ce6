#include "QuorvRC/usb_xhc_whb04b_6.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "config/logging.h"
#include "machine/generalparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "config/transformation.h"

namespace {

struct State {
    std::recursive_mutex lock;
    HotkeyTarget* frame = nullptr; // set by the constructor
    bool waitJogEnd = false; // a jog end to wait for once the report is done
    double spindle = 100, feed = 100;
    int jogAxis = 0;
    int lastAxisSelector = 0;
    bool seenReport = false;
    int lastStepSelector = 0;
    bool stepMode = false;
    int timestamp = 0;
    int wheelCount = 0;
    bool jogAnnounced = false;
    bool functionCombination = false;
    int lastKey = 0;
    // The number the held key's release goes out with: that of its press
    // (key 1 is pressed as 200 + the axis of that moment), 112 for the
    // function modifier held alone.
    int releaseKey = 0;
};
State& S()
{
    static State s;
    return s;
}

void Send(const RCEvent& ev) { USB_XHC04B::Receivers().Post(ev); }

void EndHandwheelJog(State& s) { EndWheelJogOnce(s, USB_XHC04B::Receivers()); }

bool ComputeJogParameters(const State& s, double& speed, double& step)
{
    if (s.jogAxis < 0)
        return false;
    // The frame answers from the copy its tick publishes: the GUI thread
    // changes the machine parameters meanwhile.
    const double base = PendantAxisMaxVelocity(s.frame, s.jogAxis) * 0.6666666666666666;
    static const int sel[7] = {13, 14, 15, 16, 26, 27, 28};
    static const double cont[7] = {0.02, 0.05, 0.1, 0.3, 0.6, 0.9, 0.9};
    static const double stepSpeed[7] = {0.02, 0.05, 0.05, 0.05, 0.05, 0.05, 0.05};
    static const double steps[7] = {0.001, 0.01, 0.1, 1, 1, 1, 1};
    for (int i = 0; i < 7; ++i)
        if (sel[i] == s.lastStepSelector) {
            if (s.stepMode) {
                speed = base * stepSpeed[i];
                step = steps[i];
            } else {
                speed = base * cont[i];
                step = std::max(speed * 0.05, 0.01);
            }
            return true;
        }
    return false;
}

void DecodeKeys(State& s, const unsigned char* d)
{
    int key = d[2];
    if (key == 12) {
        if (d[3] >= 4 && d[3] <= 13) {
            key = d[3] + 100;
            s.functionCombination = true;
        } else
            key = 0;
    } else if (s.functionCombination) {
        key = 0;
        s.functionCombination = false;
    }
    RCEvent ev(EVT_RC_EVENT, RC_DATA_EVENT);
    int mask = RC_KEY;
    if (key == 0 && s.lastKey != 0) {
        ev.SetChangeMask(RC_KEY).SetKey(s.releaseKey).SetKeyDown(false);
        s.lastKey = 0;
        Send(ev);
        return;
    }
    // A held key sends its press once, when it changes. A report that goes
    // from one key straight to another releases the first one before the
    // second is pressed, so nothing stays held behind the operator's back.
    const bool newKey = key != 0 && key != s.lastKey;
    if (newKey && s.lastKey != 0) {
        RCEvent up(EVT_RC_EVENT, RC_DATA_EVENT);
        up.SetChangeMask(RC_KEY).SetKey(s.releaseKey).SetKeyDown(false);
        s.lastKey = 0;
        Send(up);
    }
    bool changesJog = false;
    // The report sets another step or jog mode.
    bool newStep = false;
    int eventKey = key;
    if (key != 0) {
        s.lastKey = key;
        if (key == 1)
            eventKey = s.jogAxis < 0 ? 0 : 200 + s.jogAxis;
        else if ((key >= 2 && key <= 11) || key == 13 || key == 16 || (key >= 108 && key <= 111) || key == 113)
            changesJog = newKey;
        else if (key == 14 || key == 15) {
            if (s.stepMode != (key == 15))
                changesJog = newStep = true;
            s.stepMode = key == 15;
            s.lastKey = 0;
            key = 0;
        } else if (key >= 104 && key <= 107 && newKey) {
            double& v = key <= 105 ? s.feed : s.spindle;
            v = (key % 2 == 0) ? std::min(v * 1.1, 150.0) : std::max(v / 1.1, 1.0);
            if (key <= 105) {
                ev.SetFeedValue(v);
                mask = RC_FEED;
            } else {
                ev.SetSpindleValue(v);
                mask = RC_SPINDLE;
            }
        } else if (key == 112)
            eventKey = 0;
        // A function bound to the press (a jog on key 1) ends with a
        // release of the same number, even when the selector moved since.
        if (newKey && key != 0)
            s.releaseKey = key == 1 ? eventKey : key;
    }
    if (d[4] != s.lastStepSelector) {
        s.lastStepSelector = d[4];
        changesJog = newStep = true;
    }
    BackEnd* be = currentBackEnd.load();
    // A new step (selector or jog mode) also ends a jog announced but not
    // taken up by the back end yet, and a switch between continuous and
    // step jogging ends the jog as a selector turn does: the jog would run
    // on with the old step, up to a thousand times the one the selector and
    // the display now show.  The next wheel movement announces the new one.
    if ((changesJog && be && be->IsHandwheelJogActive()) || (newStep && s.jogAnnounced))
        EndHandwheelJog(s);
    if (key == 0 || !newKey)
        return;
    ev.SetChangeMask(mask).SetKey(eventKey).SetKeyDown(true);
    Send(ev);
}

} // namespace

RCReceiverList& USB_XHC04B::Receivers()
{
    static RCReceiverList list;
    return list;
}

USB_XHC04B::USB_XHC04B(wxEvtHandler* owner, HotkeyTarget* frame)
{
    Receivers().Reset(owner);
    State& s = S();
    {
        std::lock_guard lock(s.lock);
        s.frame = PendantFrame(owner, frame);
        s.spindle = s.feed = 100;
        s.jogAxis = 0;
        s.lastAxisSelector = 0;
        s.seenReport = false;
        s.lastStepSelector = 0;
        s.stepMode = false;
        s.timestamp = 0;
        s.wheelCount = 0;
        s.jogAnnounced = false;
        s.functionCombination = false;
        s.lastKey = 0;
        s.releaseKey = 0;
    }
    m_reader = new HID_API(OnInputReport, OnConnectionChange, 2, nullptr);
}

bool USB_XHC04B::Init()
{
    if (!InitHidReader(m_reader, kVendor, kProduct, "USB_XHC04B", 0x14, 0x13))
        return false;
    m_initialised = true;
    ClearDisplay();
    return true;
}

bool USB_XHC04B::IsSwitchedOn()
{
    State& s = S();
    std::lock_guard lock(s.lock);
    // Only a selector reported on OFF counts as off.  Before the first
    // report its position is unknown (a pendant asleep or out of range
    // sends nothing), so the reminder to turn it off is given.
    return s.lastAxisSelector != 6;
}

double USB_XHC04B::FeedOverride()
{
    std::lock_guard lock(S().lock);
    return S().feed;
}

double USB_XHC04B::SpindleOverride()
{
    std::lock_guard lock(S().lock);
    return S().spindle;
}

void USB_XHC04B::OnInputReport(const unsigned char* d, int length, int timestamp)
{
    if (length != 8)
        return;
    State& s = S();
    ReportLock lock(s.lock, s.waitJogEnd);
    s.timestamp = timestamp;
    LogMessage(0x84, "XHC06-Event: ID:%d, Btn1:%d, Btn2:%d, StepMode:%d, Wheel:%d, WheelMode:%d", d[0], d[2], d[3],
               d[4], int(int8_t(d[6])), d[5]);
    int delta = int8_t(d[6]);
    if (!s.seenReport || d[5] != s.lastAxisSelector) {
        s.seenReport = true;
        if (d[5] == 6)
            s.jogAxis = -1;
        else if (d[5] >= 17 && d[5] <= 22)
            s.jogAxis = d[5] - 17;
        s.lastAxisSelector = d[5];
        EndHandwheelJog(s);
        delta = 0;
    }
    if (delta != 0) {
        s.wheelCount += delta;
        if (d[5] >= 17 && d[5] <= 22) {
            if (BackEnd* be = currentBackEnd.load())
                be->SetHandWheelPos(s.wheelCount, timestamp, timestamp);
            double speed = 0, step = 0;
            if (!s.jogAnnounced && ComputeJogParameters(s, speed, step)) {
                RCEvent ev(EVT_RC_EVENT, RC_DATA_EVENT);
                ev.SetChangeMask(RC_JOGAXIS).SetAxis(s.jogAxis).SetStep(step).SetJogSpeed(speed).SetJogMode(-1);
                Send(ev);
                s.jogAnnounced = true;
            }
        }
    }
    DecodeKeys(s, d);
}

void USB_XHC04B::OnConnectionChange(int state)
{
    State& s = S();
    std::lock_guard lock(s.lock);
    if (state == 0) {
        // A pendant that goes away (unplugged, out of radio range) leaves
        // nothing running: a held key is released and the jog ends.
        if (s.lastKey != 0) {
            RCEvent up(EVT_RC_EVENT, RC_DATA_EVENT);
            up.SetChangeMask(RC_KEY).SetKey(s.releaseKey).SetKeyDown(false);
            s.lastKey = 0;
            s.functionCombination = false;
            Send(up);
        }
        if (s.jogAnnounced) {
            s.jogAnnounced = false;
            PostJogOff(Receivers());
        }
    }
    RCEvent ev(EVT_RC_EVENT, RC_STATUS_EVENT);
    ev.SetConnectionState((unsigned char)(state & 0xFF));
    Send(ev);
}

void USB_XHC04B::EncodeCoordinate(double value, uint16_t& integer, uint16_t& fraction)
{
    const bool negative = value < 0;
    const double a = std::fabs(value) + 0.0005;
    const double whole = std::floor(a);
    integer = uint16_t(int64_t(whole) & 0xFFFF);
    fraction = uint16_t(int(std::floor((a - whole) * 1000)) * 10);
    if (negative)
        fraction |= 0x8000;
}

void USB_XHC04B::BuildDisplay(unsigned char (&data)[21])
{
    State& s = S();
    std::lock_guard lock(s.lock);
    std::memset(data, 0, sizeof data);
    data[0] = 0xFE;
    data[1] = 0xFD;
    const int feed = int(s.feed), spindle = int(s.spindle);
    data[16] = uint8_t(feed & 0xFF);
    data[17] = uint8_t(feed >> 8);
    data[18] = uint8_t(spindle & 0xFF);
    data[19] = uint8_t(spindle >> 8);
    AxisVector pos;
    if (BackEnd* be = currentBackEnd.load())
        be->GetActualPosition(pos);
    MachineState* ms = GetCurrentState();
    if (ms && ms->GetCurrTransNum() != 0 && ms->GetActiveTransformation())
        pos = ms->GetActiveTransformation()->ToWorkpiece(pos);
    else
        data[3] |= 0x80;
    data[3] |= s.stepMode ? 1 : 2;
    const int first = s.jogAxis >= 3 ? 3 : 0;
    const bool inch = GetGeneralParams().DisplayInch;
    for (int r = 0; r < 3; ++r) {
        const int axis = first + r;
        double v = pos[axis];
        // Only X, Y and Z are shown in inches; A, B and C keep their own
        // unit, for a rotary axis degrees, which no inch setting changes.
        if (inch && axis < 3)
            v /= 25.4;
        uint16_t i = 0, f = 0;
        EncodeCoordinate(v, i, f);
        data[4 + 4 * r] = uint8_t(i & 0xFF);
        data[5 + 4 * r] = uint8_t(i >> 8);
        data[6 + 4 * r] = uint8_t(f & 0xFF);
        data[7 + 4 * r] = uint8_t(f >> 8);
    }
}

bool USB_XHC04B::UpdateDisplay()
{
    unsigned char data[21];
    BuildDisplay(data);
    return SendXhcDisplay(m_reader, data, 3);
}

bool USB_XHC04B::ClearDisplay()
{
    return ClearXhcDisplay(m_reader);
}
