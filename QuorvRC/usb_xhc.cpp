/*
 * Decodes the handwheel's six-byte reports into RCEvents, passes its wheel count to the back end
 * and builds the bytes of its display. OnInputReport works in a fixed order: selector, wheel, jog
 * announcement, then DecodeKeys, because the later stages use the axis and selector stored by the
 * first. The reader takes plain functions, so both callbacks work on one static State under its
 * lock, which the constructor resets before it creates the reader. BuildDisplay reads the same
 * State together with the back end's position and the active transformation.
 */
#include "QuorvRC/usb_xhc.h"

#include <wx/event.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "QuorvRC/usb_xhc_whb04b_6.h"
#include "config/logging.h"
#include "input/hotkeytarget.h"
#include "machine/generalparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "config/transformation.h"

namespace {

// A key is known by the code in report byte 1. A negative number stands for one that depends on
// the selected axis and is resolved when the event is built.
struct Key {
    int code;
    int number; // -1: 200 + axis, -2: 100 + axis
    bool endsJog;
};
// The order matters: State::pressed runs parallel to this table, and DecodeKeys gives the entries
// at index 0, 7 and 14 their own handling. A new entry belongs at the end, with the array sizes
// and both loops over 18 raised to match.
const Key kKeys[18] = {{0x17, 0, false}, {0x16, 2, true},   {0x01, -1, true},  {0x02, 4, true},
                       {0x03, 5, true},  {0x04, 6, true},   {0x0C, 7, true},   {0x06, 0, false},
                       {0x07, -2, false}, {0x08, 10, true}, {0x09, 11, true},  {0x0A, 12, true},
                       {0x0B, 13, true}, {0x05, 14, true},  {0x0D, 0, false},  {0x0E, 16, true},
                       {0x0F, 17, true}, {0x10, 18, true}};

struct State {
    std::recursive_mutex lock;
    bool waitJogEnd = false; // a jog end to wait for once the report is done
    wxEvtHandler* owner = nullptr;
    HotkeyTarget* frame = nullptr;
    bool pressed[18] = {};
    // Override percentages, changed by the wheel on their selector positions and kept between 0
    // and 150.
    double spindle = 100, feed = 100;
    // Axis index 0 to 3, or -1 while the selector is off or on an override position.
    int jogAxis = 0;
    int lastSelector = 0;
    int timestamp = 0;
    int wheelCount = 0;
    int jogRange = 0;
    double jogStep = 0;
    // True from the posted jog-on until the jog ends. It keeps each further wheel report from
    // announcing the same jog again.
    bool jogAnnounced = false;
};
State& S()
{
    static State s;
    return s;
}

void Send(const RCEvent& ev) { USB_XHC::Receivers().Post(ev); }

// Maps the selector byte to an axis. An unlisted position keeps the current axis, so an unexpected
// byte does not end a jog by changing the axis.
int AxisOfSelector(int sel, int current)
{
    switch (sel) {
    case 0: case 20: case 21: return -1;
    case 17: return 0;
    case 18: return 1;
    case 19: return 2;
    case 24: return 3;
    default: return current;
    }
}

// Runs later than the key press, so it reads the position afresh. With a plain shift, machine 30
// and offset 20 read as work 10; the halved 5 lies at machine 25, and adding the difference of 5
// makes the offset 25, under which machine 30 reads 5.
void HalveWorkCoordinate(int axis)
{
    BackEnd* be = currentBackEnd.load();
    MachineState* ms = GetCurrentState();
    HotkeyTarget* frame = S().frame;
    if (!be || !ms || !ms->GetActiveTransformation() || !frame)
        return;
    AxisVector pos;
    be->GetActualPosition(pos);
    const Transformation* trans = ms->GetActiveTransformation();
    AxisVector work = trans->ToWorkpiece(pos);
    work[axis] /= 2;
    // The total offset under which the machine position reads the halved
    // coordinate: the other axes keep theirs.
    frame->ChangeOffsetTo(trans->GetTotalOffset() + (pos - trans->ToMachine(work)));
}

// Compares the report's single key code with the stored state of each key and sends one event per
// change. When one code directly replaces another, the same pass yields a release and a press, in
// table order.
void DecodeKeys(State& s, const unsigned char* d)
{
    for (int e = 0; e < 18; ++e) {
        const bool now = d[1] == kKeys[e].code;
        if (now == s.pressed[e])
            continue;
        s.pressed[e] = now;
        RCEvent ev(EVT_RC_EVENT, RC_DATA_EVENT);
        int mask = RC_KEY;
        int number = kKeys[e].number;
        // With axis 2 selected, -1 becomes 202 and -2 becomes 102; with no axis both become 0.
        if (number == -1)
            number = s.jogAxis < 0 ? 0 : 200 + s.jogAxis;
        else if (number == -2)
            number = s.jogAxis < 0 ? 0 : 100 + s.jogAxis;
        // On an override position this key sets that override back to 100. The mask replaces
        // RC_KEY, so receivers get a value change instead of a key, on press and release alike.
        if (e == 0 && (s.lastSelector == 20 || s.lastSelector == 21)) {
            if (s.lastSelector == 20) {
                s.spindle = 100;
                ev.SetSpindleValue(100.0);
                mask = RC_SPINDLE;
            } else {
                s.feed = 100;
                ev.SetFeedValue(100.0);
                mask = RC_FEED;
            }
        } else if (e == 7 && now && s.jogAxis >= 0) {
            // The offset change belongs on the GUI thread.
            const int axis = s.jogAxis;
            // The axis is captured by value, since the selector may have moved by the time the GUI
            // thread runs the call.
            if (s.owner)
                s.owner->CallAfter([axis] { HalveWorkCoordinate(axis); });
        } else if (e == 14 && now) {
            // Toggles the range between 0 and 1. The step shown on the display follows only if the
            // frame knows the parameters of the axis; the speed is not used here.
            s.jogRange = 1 - s.jogRange;
            double step = 0, speed = 0;
            if (s.frame && s.jogAxis >= 0 && s.frame->GetJogParameters(&step, &speed, s.jogAxis, s.jogRange))
                s.jogStep = step;
        }
        const bool ends = kKeys[e].endsJog || (e == 14 && now);
        BackEnd* be = currentBackEnd.load();
        // The jog-off goes out ahead of the key's own event, so a receiver sees the jog end before
        // it acts on the key. Checking waitJogEnd limits this to one jog-off, even if a second key
        // changes in the same report.
        if (ends && !s.waitJogEnd && be && be->IsHandwheelJogActive()) {
            s.jogAnnounced = false;
            PostJogOff(USB_XHC::Receivers());
            s.waitJogEnd = true;
        }
        ev.SetChangeMask(mask).SetKey(number).SetKeyDown(now);
        Send(ev);
    }
}

} // namespace

RCReceiverList& USB_XHC::Receivers()
{
    static RCReceiverList list;
    return list;
}

USB_XHC::USB_XHC(wxEvtHandler* owner, HotkeyTarget* frame)
{
    Receivers().Reset(owner);
    State& s = S();
    {
        std::lock_guard lock(s.lock);
        s.owner = owner;
        s.frame = frame ? frame : dynamic_cast<HotkeyTarget*>(owner);
        std::fill(std::begin(s.pressed), std::end(s.pressed), false);
        s.spindle = s.feed = 100;
        s.jogAxis = 0;
        s.lastSelector = 0;
        s.timestamp = 0;
        s.wheelCount = 0;
        s.jogRange = 0;
        s.jogStep = 0;
        s.jogAnnounced = false;
    }
    // Created last: the callbacks can run as soon as the reader delivers, and they need the owner,
    // the frame and the reset state.
    m_reader = new HID_API(OnInputReport, OnConnectionChange, 2, nullptr);
}

USB_XHC::~USB_XHC() { DestroyHidReader(m_reader, kUnit, "XHC-HID-Thread deleted"); }

bool USB_XHC::Init() { return InitHidReader(m_reader, kVendor, kProduct, "USB_XHC", 0x14, 0x13); }

// Selector 0 is OFF and also the initial value, so a pendant that has not reported yet counts as
// switched off.
bool USB_XHC::IsSwitchedOn()
{
    std::lock_guard lock(S().lock);
    return S().lastSelector != 0;
}

// The stored step only selects the step code on the display; a running jog is not touched.
void USB_XHC::SetJogStep(double step)
{
    std::lock_guard lock(S().lock);
    S().jogStep = step;
}

double USB_XHC::FeedOverride()
{
    std::lock_guard lock(S().lock);
    return S().feed;
}

double USB_XHC::SpindleOverride()
{
    std::lock_guard lock(S().lock);
    return S().spindle;
}

void USB_XHC::OnInputReport(const unsigned char* d, int length, int timestamp)
{
    if (length != 6)
        return;
    State& s = S();
    ReportLock lock(s.lock, s.waitJogEnd);
    RCEvent ev(EVT_RC_EVENT, RC_DATA_EVENT);
    int mask = 0;
    bool changed = false;
    s.timestamp = timestamp;
    // The wheel byte is signed: 0xFF is one count backwards, not 255 forwards.
    const int delta = int8_t(d[4]);
    const int sel = d[3];
    const int oldAxis = s.jogAxis;
    if (sel != s.lastSelector) {
        s.jogAxis = AxisOfSelector(sel, s.jogAxis);
        s.lastSelector = sel;
        // A running jog ends before anything else of the report, also when
        // the wheel turns on the new axis in the same report: the jog then
        // starts again on that axis rather than going on without a jog-off.
        if (s.jogAnnounced || oldAxis != s.jogAxis)
            PostJogOff(Receivers());
        s.jogAnnounced = false;
    }
    bool wheelToBackEnd = false;
    if (delta != 0) {
        // The back end gets a running total, not the movement: counts of 10 and then -3 arrive as
        // 10 and 7. Turns on the other selector positions are added too.
        s.wheelCount += delta;
        if (sel == 0) {
            mask |= RC_WHEEL;
            ev.SetWheelDelta(delta);
            changed = true;
        } else if (sel == 17 || sel == 18 || sel == 19 || sel == 24) {
            if (BackEnd* be = currentBackEnd.load())
                be->SetHandWheelPos(s.wheelCount, timestamp, timestamp);
            // Set without a back end as well, so the jog-on below does not depend on one being
            // present.
            wheelToBackEnd = true;
        } else if (sel == 21) {
            // Half a percent per count, limited to 0 to 150: 149 and a delta of 4 would give 151
            // and are cut to 150.
            s.feed = std::min(std::max(s.feed + delta / 2.0, 0.0), 150.0);
            mask |= RC_FEED;
            ev.SetFeedValue(s.feed);
            changed = true;
        } else if (sel == 20) {
            s.spindle = std::min(std::max(s.spindle + delta / 2.0, 0.0), 150.0);
            mask |= RC_SPINDLE;
            ev.SetSpindleValue(s.spindle);
            changed = true;
        }
    }
    if (wheelToBackEnd && !s.jogAnnounced) {
        RCEvent on(EVT_RC_EVENT, RC_DATA_EVENT);
        on.SetAxis(s.jogAxis).SetJogMode(s.jogRange).SetChangeMask(RC_JOGAXIS);
        Send(on);
        s.jogAnnounced = true;
    }
    ev.SetChangeMask(mask);
    if (changed)
        Send(ev);
    // Keys come last because their numbers and special cases depend on the axis and selector this
    // report has just set.
    DecodeKeys(s, d);
}

// On a disconnect the receivers get the key releases first, then the jog-off, then the status. The
// selector is kept, so IsSwitchedOn goes on answering from the last reported position.
void USB_XHC::OnConnectionChange(int state)
{
    State& s = S();
    std::lock_guard lock(s.lock);
    if (state == 0) {
        // Nothing stays held or jogging when the pendant goes away.
        for (int e = 0; e < 18; ++e)
            if (s.pressed[e]) {
                s.pressed[e] = false;
                int number = kKeys[e].number;
                if (number == -1)
                    number = s.jogAxis < 0 ? 0 : 200 + s.jogAxis;
                else if (number == -2)
                    number = s.jogAxis < 0 ? 0 : 100 + s.jogAxis;
                RCEvent up(EVT_RC_EVENT, RC_DATA_EVENT);
                up.SetChangeMask(RC_KEY).SetKey(number).SetKeyDown(false);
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

// The limits lie between the usual step sizes, so a rounding error in the step does not change the
// code: 0.01 falls between 0.0075 and 0.015 and gives 3. Zero gives 0, anything above 0.75 gives
// 10.
int USB_XHC::StepCode(double s)
{
    if (s <= 0.0025)
        return 0;
    if (s <= 0.005)
        return 1;
    if (s <= 0.0075)
        return 2;
    if (s <= 0.015)
        return 3;
    if (s <= 0.025)
        return 4;
    if (s <= 0.035)
        return 5;
    if (s <= 0.045)
        return 6;
    if (s <= 0.075)
        return 7;
    if (s <= 0.25)
        return 8;
    if (s <= 0.75)
        return 9;
    return 10;
}

void USB_XHC::BuildDisplay(unsigned char (&data)[42])
{
    State& s = S();
    std::lock_guard lock(s.lock);
    std::memset(data, 0, sizeof data);
    data[0] = 0xFE;
    data[1] = 0xFD;
    data[2] = 0x0F;
    AxisVector mpos;
    BackEnd* be = currentBackEnd.load();
    if (be)
        be->GetActualPosition(mpos);
    MachineState* ms = GetCurrentState();
    AxisVector wpos = mpos;
    if (ms && ms->GetActiveTransformation())
        wpos = ms->GetActiveTransformation()->ToWorkpiece(mpos);
    const bool inch = GetGeneralParams().DisplayInch;
    // Low byte first: 0x1234 is stored as 0x34, 0x12.
    auto put16 = [&](int at, int v) {
        data[at] = uint8_t(v & 0xFF);
        data[at + 1] = uint8_t((v >> 8) & 0xFF);
    };
    // Work coordinates start at byte 3, machine coordinates at byte 15. A row takes four bytes,
    // integer word then fraction word, so the last one ends at byte 26, just before the feed
    // override.
    for (int block = 0; block < 2; ++block) {
        const AxisVector& p = block == 0 ? wpos : mpos;
        for (int r = 0; r < 3; ++r) {
            // On selector position 24 the first row shows axis 3 in place of axis 0.
            const int axis = (r == 0 && s.lastSelector == 24) ? 3 : r;
            double v = p[axis];
            if (inch && axis < 3)
                v /= 25.4;
            uint16_t i = 0, f = 0;
            // The sign travels in the fraction word: -1.5 becomes 1 and 5000 with bit 15 set,
            // 0x9388.
            USB_XHC04B::EncodeCoordinate(v, i, f);
            put16(3 + 12 * block + 4 * r, i);
            put16(5 + 12 * block + 4 * r, f);
        }
    }
    put16(27, int(std::floor(s.feed)));
    put16(29, int(std::floor(s.spindle)));
    // The back end's value is scaled by the override before display: 1200 at 50 percent shows 600.
    // Without a back end it is 0.
    put16(31, int(std::floor((be ? be->GetActualFeed() : 0) * s.feed / 100)));
    put16(33, int(std::floor((be ? be->GetActualSpindle() : 0) * s.spindle / 100)));
    // The step code is at most 10 and so fits below the mode value added to it: step 0.01 during
    // an announced jog gives 0x63. The jog takes precedence over mode bit 9.
    int code = StepCode(s.jogStep);
    if (s.jogAnnounced)
        code += 0x60;
    else if (ms && ms->TestModeBit(9))
        code += 0x50;
    data[35] = uint8_t(code);
    data[36] = inch ? 0x80 : 0;
}

bool USB_XHC::UpdateDisplay()
{
    unsigned char data[42];
    // The state lock is released when BuildDisplay returns, so the transfer itself does not hold
    // up the report callbacks.
    BuildDisplay(data);
    return SendXhcDisplay(m_reader, data, 6);
}

bool USB_XHC::ClearDisplay()
{
    return ClearXhcDisplay(m_reader);
}
