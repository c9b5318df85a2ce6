/*
 * Turns the 9-byte input reports of a pendant with two potentiometers, a stick and buttons into RC
 * events, and composes the 53-byte feature report for its display. The reader thread enters
 * through OnData and OnStatus, the display side through UpdateDisplay; both work on the single
 * State behind S(), under its lock. OnData compares each report with the stored values and posts
 * only changes, while a lost connection releases whatever is still held. The constructor must fill
 * the state before it creates the reader, because that starts the thread.
 */
#include "QuorvRC/usb_analoge_rc.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "config/logging.h"
#include "input/hotkeytarget.h"
#include "machine/axisconfig.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "config/transformation.h"

namespace {

// Bit of each button in the field OnData builds from report bytes 6 to 8. The index is shared with
// kKey, State::pressed and State::sentKey, so the tables must keep the same order.
const uint32_t kMask[12] = {0x0400, 0x0100, 0x0800, 0x0200, 0x0004, 0x0001,
                            0x0008, 0x0002, 0x0040, 0x0010, 0x0080, 0x0020};
// Zero marks the entries that send no key event of their own: 3, 7 and 11, which act as shift,
// mode and pair buttons.
const int kKey[12] = {1, 2, 3, 0, 5, 6, 7, 0, 9, 10, 11, 0};
constexpr int kShiftEntry = 3, kModeEntry = 7, kPairEntry = 11;

struct State {
    std::recursive_mutex lock;
    HotkeyTarget* frame = nullptr; // set by the constructor
    bool waitJogEnd = false; // a jog end to wait for once the report is done
    // Report bytes 1 to 5 as last seen: two potentiometers, two stick axes, the selector. 170 is
    // the start mark.
    unsigned char last[5] = {170, 170, 170, 170, 170};
    double feed = 0, spindle = 0;
    bool pressed[12] = {};
    // The number each press was sent with, kept for its release.
    int sentKey[12] = {};
    bool shift = false;
    int joyMode = 1;
    // Index into axes of the first axis the stick moves; the second is pair + 1, if there is one.
    int pair = 0;
    int lastCode = 0;
    double speed1 = 0, speed2 = 0, step = 0;
    double lastSpeed = 0, lastStep = 0;
    int axes[9] = {};
    char letters[9] = {};
    int axisCount = 0;
    unsigned char lastReport[53] = {};
    bool reportSent = false;
    int repeat = 0;
};
State& S()
{
    // Lives as long as the program and is shared by successive driver objects, which is why the
    // constructor resets fields.
    static State s;
    return s;
}

void Send(const RCEvent& ev) { USB_Analoge_RC::Receivers().Post(ev); }

// On the reader the machine parameters change on the GUI thread meanwhile:
// the frame answers from the copy its tick publishes.
double MaxVelocity(const State& s, int axis) { return PendantAxisMaxVelocity(s.frame, axis); }

void ComputeSpeeds(State& s)
{
    s.speed1 = s.speed2 = s.step = 0;
    if (s.joyMode != 0 || s.axisCount == 0)
        return;
    // 170 is the start mark of the stored selector (the device sends 0..5):
    // it takes the slowest row, not the full speed of the rows above 5.
    const int sel = s.last[4] == 170 ? 0 : s.last[4];
    static const double factor[6] = {0.02, 0.05, 0.05, 0.05, 0.05, 0.05};
    static const double steps[6] = {0.001, 0.01, 0.1, 1, 10, 10};
    const double f = sel < 6 ? factor[sel] : 1;
    s.step = sel < 6 ? steps[sel] : 0;
    s.speed1 = MaxVelocity(s, s.axes[s.pair]) * f;
    if (s.pair + 1 < s.axisCount)
        s.speed2 = MaxVelocity(s, s.axes[s.pair + 1]) * f;
}

// Reduces a stick byte to a sign with a dead zone: 110 gives 1, 240 gives -1, and 0 to 100 as well
// as 128 to 228 give 0.
int Direction(unsigned char v)
{
    if (v >= 101 && v <= 127)
        return 1;
    if (v >= 229)
        return -1;
    return 0;
}

// Sends the key-up for the direction last pressed and forgets it, so a second call does nothing.
// Callers hold the state lock.
void ReleaseDirection(State& s)
{
    if (s.lastCode == 0)
        return;
    RCEvent up(EVT_RC_EVENT, RC_DATA_EVENT);
    up.SetChangeMask(RC_DIRKEY).SetKey(s.lastCode).SetKeyDown(false);
    Send(up);
    s.lastCode = 0;
}

} // namespace

RCReceiverList& USB_Analoge_RC::Receivers()
{
    static RCReceiverList list;
    return list;
}

int USB_Analoge_RC::JoystickMode()
{
    std::lock_guard lock(S().lock);
    return S().joyMode;
}

USB_Analoge_RC::USB_Analoge_RC(wxEvtHandler* owner, HotkeyTarget* frame)
{
    LogMessage(22, "*RemoteControl Constructor");
    Receivers().Reset(owner);
    State& s = S();
    {
        std::lock_guard lock(s.lock);
        s.frame = PendantFrame(owner, frame);
        s.axisCount = 0;
        const AxisConfig& ac = GetAxisConfig();
        for (int k = 0; k < 9; ++k)
            if (ac.IsAxisEnabled(k)) {
                s.axes[s.axisCount] = k;
                const wxString l = ac.AxisLetterOfChannel(k);
                // An axis without a letter shows as a blank, which keeps letters and axes in step.
                s.letters[s.axisCount] = l.empty() ? ' ' : char(l[0].GetValue());
                ++s.axisCount;
            }
        // With the marks back in place, a byte of the first report counts as changed unless it
        // happens to be 170.
        std::fill(std::begin(s.last), std::end(s.last), 170);
        std::fill(std::begin(s.pressed), std::end(s.pressed), false);
        s.joyMode = 1;
        s.pair = 0;
        s.lastCode = 0;
        s.speed1 = s.speed2 = s.step = 0;
        s.feed = s.spindle = 0;
    }
    // Last on purpose: the HID_API constructor starts the thread, and OnStatus and OnData may run
    // before it returns.
    m_reader = new HID_API(OnData, OnStatus, 1, nullptr);
}

// The reader still exists here; the base class destructor, which runs after this body, ends it.
USB_Analoge_RC::~USB_Analoge_RC() { LogMessage(22, "RemoteControl Destructor"); }

bool USB_Analoge_RC::Init()
{
    return InitHidReader(m_reader, kVendor, kProduct, "Analoge RemoteControl", 20, 19);
}

void USB_Analoge_RC::OnData(const unsigned char* d, int length, int)
{
    // Nine bytes are the report id and eight data bytes, so the data starts at d[1]. Other lengths
    // are ignored before any index is used.
    if (length != 9)
        return;
    State& s = S();
    ReportLock lock(s.lock, s.waitJogEnd);
    int mask = 0;
    RCEvent pots(EVT_RC_EVENT, RC_DATA_EVENT);
    if (d[1] != s.last[0]) {
        s.last[0] = d[1];
        // Maps 0..255 to 0..150 percent; a reading of 170 gives exactly 100.
        s.feed = 150.0 * d[1] / 255;
        pots.SetFeedValue(s.feed);
        mask |= RC_FEED;
    }
    if (d[2] != s.last[1]) {
        s.last[1] = d[2];
        s.spindle = 150.0 * d[2] / 255;
        pots.SetSpindleValue(s.spindle);
        mask |= RC_SPINDLE;
    }
    if (mask) {
        pots.SetChangeMask(mask);
        Send(pots);
    }
    // Handled before the stick, so a direction pressed in the same report already uses the new
    // speed.
    if (d[5] != s.last[4]) {
        s.last[4] = d[5];
        ComputeSpeeds(s);
    }
    if (d[3] != s.last[2] || d[4] != s.last[3]) {
        s.last[2] = d[3];
        s.last[3] = d[4];
        // In the other mode the position is stored but nothing is sent, so a stick held through
        // the switch to mode 0 acts only when its bytes change again.
        if (s.joyMode == 0) {
            const int first = Direction(d[3]), second = Direction(d[4]);
            const bool hasSecond = s.pair + 1 < s.axisCount;
            const int i = s.pair;
            // Direction codes step by 10 per axis index: for pair 2 they are 121 (second axis
            // plus), 122 (first plus), 123 (second minus) and 124 (first minus). A diagonal, or a
            // second axis that does not exist, gives 0, meaning no direction.
            int code = 0;
            if (first != 0 && second != 0)
                code = 0;
            else if (second > 0 && hasSecond)
                code = 10 * i + 101;
            else if (first > 0)
                code = 10 * i + 102;
            else if (second < 0 && hasSecond)
                code = 10 * i + 103;
            else if (first < 0)
                code = 10 * i + 104;
            if (code != s.lastCode) {
                const double speed = (first && second) ? std::min(s.speed1, s.speed2) : first ? s.speed1 : s.speed2;
                int extra = 0;
                RCEvent press(EVT_RC_EVENT, RC_DATA_EVENT);
                if (speed != s.lastSpeed) {
                    press.SetJogSpeed(speed);
                    extra |= RC_JOGSPEED;
                    s.lastSpeed = speed;
                }
                if (s.step != s.lastStep) {
                    press.SetStep(s.step);
                    extra |= RC_JOGSTEP;
                    s.lastStep = s.step;
                }
                // The old direction goes up before the new one goes down, so receivers do not see
                // two held at once. This also clears lastCode, which is why it is stored again
                // below.
                ReleaseDirection(s);
                if (code != 0) {
                    press.SetChangeMask(RC_DIRKEY | extra).SetKey(code).SetKeyDown(true);
                    Send(press);
                }
                s.lastCode = code;
            }
        }
    }

    const uint32_t field = d[6] | (uint32_t(d[7]) << 8) | (uint32_t(d[8]) << 16);
    // Read before the loop, so a key arriving in the same report as shift already gets its shifted
    // number.
    s.shift = (field & kMask[kShiftEntry]) != 0;
    for (int e = 0; e < 12; ++e) {
        const bool now = (field & kMask[e]) != 0;
        if (now == s.pressed[e])
            continue;
        s.pressed[e] = now;
        // Shift adds 100 except for entries 0 and 1: entry 2 sends 3, or 103 with shift.
        if (kKey[e] != 0) {
            // A release carries the number its press had.
            if (now)
                s.sentKey[e] = (s.shift && e != 0 && e != 1) ? kKey[e] + 100 : kKey[e];
            RCEvent ev(EVT_RC_EVENT, RC_DATA_EVENT);
            ev.SetChangeMask(RC_KEY).SetKey(s.sentKey[e]).SetKeyDown(now);
            Send(ev);
            continue;
        }
        // Shift only changes state, and the mode and pair buttons act on the press, not on the
        // release.
        if (!now || e == kShiftEntry)
            continue;
        // A direction held across a mode or pair change is released here.
        ReleaseDirection(s);
        if (e == kModeEntry)
            s.joyMode = 1 - s.joyMode;
        else if (e == kPairEntry)
            s.pair = s.pair + 2 >= s.axisCount ? 0 : s.pair + 2;
        // Mode and pair both feed the speeds. The pair moves on by two and wraps: with five axes
        // it runs 0, 2, 4, 0, and at 4 there is no second axis.
        ComputeSpeeds(s);
        BackEnd* be = currentBackEnd.load();
        // A jog started under the old mode or pair must not run on under the new one, so it is
        // switched off here.
        if (be && be->IsHandwheelJogActive()) {
            PostJogOff(Receivers());
            s.waitJogEnd = true;
        }
    }
}

void USB_Analoge_RC::OnStatus(int state)
{
    State& s = S();
    std::lock_guard lock(s.lock);
    // A device that is gone sends no releases, so they are made up here; otherwise a jog direction
    // or key would stay held at the receivers.
    if (state == 0) {
        ReleaseDirection(s);
        for (int e = 0; e < 12; ++e)
            if (s.pressed[e]) {
                // Cleared before the key test, so the shift, mode and pair buttons are reset too,
                // though they send no event.
                s.pressed[e] = false;
                if (kKey[e] == 0)
                    continue;
                RCEvent up(EVT_RC_EVENT, RC_DATA_EVENT);
                up.SetChangeMask(RC_KEY).SetKey(s.sentKey[e]).SetKeyDown(false);
                Send(up);
            }
        s.shift = false;
    }
    RCEvent ev(EVT_RC_EVENT, RC_STATUS_EVENT);
    ev.SetConnectionState((unsigned char)(state & 0xFF));
    Send(ev);
}

// Layout: id 0, three text lines of 16 characters from byte 1, the lights in bytes 49 and 50 with
// the high byte first, then 13 and 0. The text area starts as blanks, so shorter text leaves no
// remains.
void USB_Analoge_RC::BuildDisplay(unsigned char (&r)[53])
{
    State& s = S();
    std::lock_guard lock(s.lock);
    std::memset(r, ' ', sizeof r);
    r[0] = 0;
    MachineState* ms = GetCurrentState();
    const uint32_t mode = ms ? ms->GetModeWord() : 0;
    uint16_t lights = 0;
    if (mode & 3)
        lights |= 0x0200;
    if (mode & 12)
        lights |= 0x0010;
    if (s.joyMode == 1)
        lights |= 0x0800;
    if (s.shift)
        lights |= 0x1000;
    r[49] = uint8_t(lights >> 8);
    r[50] = uint8_t(lights & 0xFF);
    r[51] = 13;
    r[52] = 0;
    AxisVector pos;
    if (BackEnd* be = currentBackEnd.load())
        be->GetActualPosition(pos);
    if (ms && ms->GetActiveTransformation())
        pos = ms->GetActiveTransformation()->ToWorkpiece(pos);
    auto place = [&](int line, int col, const wxString& text, size_t maxLen) {
        const wxScopedCharBuffer b = text.mb_str();
        const size_t n = std::min(strlen(b.data()), maxLen);
        for (size_t i = 0; i < n && col + int(i) < 16; ++i)
            r[1 + 16 * line + col + i] = uint8_t(b.data()[i]);
    };
    for (int l = 0; l < 2; ++l) {
        const int e = s.pair + l;
        if (e < s.axisCount)
            place(l, 0, wxString::Format("%c:%8.3f", s.letters[e], pos[s.axes[e]]), 16);
    }
    // Written after the positions, so the percentages win where a long coordinate reaches column
    // 11. "F100%" fills the five places left.
    place(0, 11, wxString::Format("F%3.f%%", s.feed), 5);
    place(1, 11, wxString::Format("S%3.f%%", s.spindle), 5);
    place(2, 10, wxString::Format("T%d", ms ? ms->GetToolNumber() : 0), 16);
    const int n = ms ? ms->GetCurrTransNum() : 0;
    // Numbers 0 to 6 become G53 to G59, for example 1 + 53 = 54.
    place(2, 13, n <= 6 ? wxString::Format("G%d", n + 53) : n == 7 ? "G5X" : n == 8 ? "G92" : "G??", 3);
}

// Sends the display the first time, on a change, and on every 150th unchanged call.
bool USB_Analoge_RC::UpdateDisplay()
{
    unsigned char r[53];
    BuildDisplay(r);
    State& s = S();
    bool send = false;
    {
        std::lock_guard lock(s.lock);
        if (!s.reportSent || std::memcmp(r, s.lastReport, 53) != 0) {
            std::memcpy(s.lastReport, r, 53);
            s.reportSent = true;
            send = true;
        } else if (++s.repeat > 149) {
            s.repeat = 0;
            send = true;
        }
    }
    // Sent after the lock is released, so a slow device write does not hold up the reader's
    // callbacks, which need the same lock.
    if (send)
        SendHidReport(m_reader, r, 53);
    return true;
}
