/*
 * Decodes a remote control's 8-byte input reports into events and writes its three 16-character
 * lines and its lights back in 18-byte reports. OnData compares each report with the static State
 * and posts only differences for keys and pad, so State must be reset before a reader starts. A
 * page, stepped by one key, selects the numbers of two keys and of the pad as well as the pair of
 * axes displayed. UpdateDisplay runs apart from the reader and takes page, feed, spindle and jog
 * speed from atomics, without the decoding lock.
 */
#include "QuorvRC/usb_remotecontrol.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>

#include "config/logging.h"
#include "machine/axisconfig.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "config/transformation.h"

namespace {

// Three pages of two axes cover the six entries of the axis table in FormatLines; more pages would
// index past its end.
constexpr int kPages = 3;
// Entries 0 to 10 are numbered keys, entry 11 is the page key. No mask shares a bit with the pad
// patterns below.
const uint32_t kKeyMask[12] = {0x400000, 0x000400, 0x800000, 0x000800, 0x000001, 0x004000,
                               0x000002, 0x008000, 0x000040, 0x000010, 0x000080, 0x000020};
const int kKeyNumber[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
const uint32_t kPadPattern[4] = {0x00000C, 0x030000, 0x000300, 0x003000};

// Decoding state of the class, written on the reader thread.
struct State {
    std::mutex lock; // the decoding state (one reader thread, but kept whole)
    std::atomic<HotkeyTarget*> frame{nullptr}; // set by the constructor
    bool pressed[12] = {};
    // 170 marks "no report yet": OnData tests the last entry for it and then sends all four
    // values, changed or not.
    unsigned char last[4] = {170, 170, 170, 170};
    int padCode = 0;
    int page = 0;
    int previousPage = 0;
    std::atomic<double> feed{0}, spindle{0}, jogSpeed{0};
    std::atomic<int> shownPage{0};
    uint16_t lastLights = 0;
    int lightRepeat = 0;
};
// One state for the whole class, because the reader's callbacks are static; it outlives each
// driver, so the constructor resets it.
State& S()
{
    static State s;
    return s;
}

// Only entries 8 and 9 depend on the page: entry 8 is key 9 on page 0, 19 on page 1 and 29 on page
// 2, while entry 10 is 11 on each.
int KeyNumberOf(int entry, int page)
{
    if (entry == 8 || entry == 9)
        return kKeyNumber[entry] + 10 * page;
    return kKeyNumber[entry];
}

void SendKey(int key, bool down, int mask)
{
    RCEvent ev(EVT_RC_EVENT, RC_DATA_EVENT);
    ev.SetChangeMask(mask).SetKey(key).SetKeyDown(down);
    USB_RemoteControl::Receivers().Post(ev);
}

} // namespace

RCReceiverList& USB_RemoteControl::Receivers()
{
    static RCReceiverList list;
    return list;
}

USB_RemoteControl::USB_RemoteControl(wxEvtHandler* owner, HotkeyTarget* frame)
{
    LogMessage(22, "*RemoteControl Constructor");
    Receivers().Reset(owner);
    State& s = S();
    std::unique_lock lock(s.lock);
    s.frame = PendantFrame(owner, frame);
    std::fill(std::begin(s.pressed), std::end(s.pressed), false);
    std::fill(std::begin(s.last), std::end(s.last), 170);
    // The previous page starts with the page: a key held across the first
    // page change is then released under the number its press had, also
    // after an earlier driver left the pages elsewhere.
    s.page = 0;
    s.previousPage = 0;
    s.shownPage = 0;
    lock.unlock();
    std::memset(m_lines, ' ', sizeof m_lines);
    // The reader comes last, so that its callbacks find the receiver list and the state already
    // reset.
    m_reader = new HID_API(OnData, OnStatus, 1, nullptr);
}

USB_RemoteControl::~USB_RemoteControl() { LogMessage(22, "RemoteControl Destructor"); }

bool USB_RemoteControl::Init()
{
    return InitHidReader(m_reader, kVendor, kProduct, "RemoteControl", 20, 19);
}

// Two straight lines meeting at the middle of the knob: 64 gives 50 %, 128 gives 100 %, 192 about
// 125 % and 255 gives 150 %. The upper half has 127 steps, hence the other divisor.
double USB_RemoteControl::OverrideOf(int v)
{
    if (v <= 0)
        return 0;
    if (v < 128)
        return v / 128.0 * 100;
    if (v == 128)
        return 100;
    if (v < 255)
        return (v - 128) / 127.0 * 50 + 100;
    return 150;
}

// Exponential at the low end for fine control, then linear up to two thirds of the highest feed.
// OnData calls this with the state lock held, and that mutex is not recursive, so only the atomic
// frame pointer may be read from the state here.
double USB_RemoteControl::JogCurve(int a)
{
    // The frame answers from the copy its tick publishes: the GUI thread
    // changes the machine parameters meanwhile.
    double maxFeed = 0;
    bool jogRapid = false;
    PendantJogFeedLimit(S().frame.load(), maxFeed, jogRapid);
    const double top = maxFeed * 0.6666666666666666;
    // Without a highest feed (no axis set up yet) the curve has no range: the
    // logarithm below would be -infinity, and its cast to int undefined.
    if (!(top > 0) || !std::isfinite(top))
        return 0;
    const double half = top / 2;
    // The knob value at which the exponential reaches half the top speed; the divisor is ln 1.06.
    // For a highest feed of 150, top is 100, half is 50 and t about 110.8, which leaves n = 144
    // linear steps.
    const double t = std::log(half / 0.07861635220125786) / 0.058268908123975824;
    const int n = int(255 - t);
    double v;
    if (a == 0)
        return 0;
    if (a <= t)
        v = 0.07861635220125786 * std::pow(1.06, a);
    else if (n == 0)
        v = top;
    else
        v = half + half / n * int(a - t);
    // At 255 the linear part ends on top, but rounding may leave it a hair below, hence the
    // tolerance. When full deflection is to run as a rapid, the speed reported is 0, the same
    // value as for a knob at rest.
    if (v >= top || std::fabs(v - top) < 1e-9 * top)
        v = jogRapid ? 0 : top;
    return v;
}

void USB_RemoteControl::OnData(const unsigned char* d, int length, int)
{
    if (length != 8)
        return;
    State& s = S();
    std::lock_guard lock(s.lock);
    RCEvent ev(EVT_RC_EVENT, RC_DATA_EVENT);
    int mask = 0;
    // Must be read before the step value below overwrites the marker; otherwise the first report
    // would pass for a later one.
    const bool first = s.last[3] == 170;
    if (d[1] != s.last[0] || first) {
        s.last[0] = d[1];
        mask |= RC_FEED;
        s.feed = OverrideOf(d[1]);
        ev.SetFeedValue(s.feed.load());
    }
    if (d[2] != s.last[1] || first) {
        s.last[1] = d[2];
        mask |= RC_SPINDLE;
        s.spindle = OverrideOf(d[2]);
        ev.SetSpindleValue(s.spindle.load());
    }
    if (d[3] != s.last[2] || first) {
        s.last[2] = d[3];
        mask |= RC_JOGSPEED;
        s.jogSpeed = JogCurve(d[3]);
        ev.SetJogSpeed(s.jogSpeed.load());
    }
    if (d[4] != s.last[3] || first) {
        s.last[3] = d[4];
        mask |= RC_JOGSTEP;
        static const double steps[5] = {0.001, 0.01, 0.1, 1, 10};
        // The switch position indexes the step table: 2 gives 0.1. Positions from 5 up give a step
        // of 0.
        ev.SetStep(d[4] < 5 ? steps[d[4]] : 0.0);
    }
    // This event goes out for each 8-byte report, with mask 0 when none of the four values
    // changed.
    ev.SetChangeMask(mask);
    Receivers().Post(ev);

    // Keys, each change an event of its own.
    const uint32_t field = d[5] | (uint32_t(d[6]) << 8) | (uint32_t(d[7]) << 16);
    // The page key is the last entry, so key changes in the same report are still numbered by the
    // old page.
    for (int e = 0; e < 12; ++e) {
        const bool now = (field & kKeyMask[e]) != 0;
        if (now == s.pressed[e])
            continue;
        s.pressed[e] = now;
        if (e < 11) {
            SendKey(KeyNumberOf(e, s.page), now, RC_KEY);
            continue;
        }
        if (!now)
            continue;
        // The page key.
        s.page = (s.page + 1) % kPages;
        s.shownPage = s.page;
        for (int dir = 0; dir < 4; ++dir)
            if (s.padCode & (1 << dir))
                SendKey(100 * (s.previousPage + 1) + dir, false, RC_KEY);
        // A held key whose number depends on the page is released under the old number and pressed
        // under the new one. With entry 8 held from page 0 to 1, key 9 goes up and key 19 goes
        // down, so the later release matches a press.
        for (int held : {8, 9})
            if (s.pressed[held]) {
                SendKey(KeyNumberOf(held, s.previousPage), false, RC_KEY);
                SendKey(KeyNumberOf(held, s.page), true, RC_KEY);
            }
        s.previousPage = s.page;
    }

    // The pad: a direction only when the whole field is its pattern.
    int pad = 0;
    // Comparing the whole field means that a key held along with the pad, or two directions at
    // once, gives no direction, and one already active is released.
    for (int dir = 0; dir < 4; ++dir)
        if (field == kPadPattern[dir])
            pad = 1 << dir;
    if (pad != s.padCode) {
        // Going straight from one direction to another sends both changes, in order of direction
        // number. On page 1 the numbers are 200 to 203.
        for (int dir = 0; dir < 4; ++dir) {
            const bool was = s.padCode & (1 << dir), is = pad & (1 << dir);
            if (was != is)
                SendKey(100 * (s.page + 1) + dir, is, RC_DIRKEY);
        }
        s.padCode = pad;
    }
}

// State 0 releases what is held before the status event is posted, so receivers see the releases
// first.
void USB_RemoteControl::OnStatus(int state)
{
    State& s = S();
    std::lock_guard lock(s.lock);
    if (state == 0) {
        // Whatever is held when the device goes away is released now, so
        // that no function (a jog) stays on.
        for (int e = 0; e < 11; ++e)
            if (s.pressed[e]) {
                s.pressed[e] = false;
                SendKey(KeyNumberOf(e, s.page), false, RC_KEY);
            }
        // The page key has no number and acts on its press alone, so it is cleared without an
        // event.
        s.pressed[11] = false;
        for (int dir = 0; dir < 4; ++dir)
            if (s.padCode & (1 << dir))
                SendKey(100 * (s.page + 1) + dir, false, RC_DIRKEY);
        s.padCode = 0;
    }
    RCEvent ev(EVT_RC_EVENT, RC_STATUS_EVENT);
    ev.SetConnectionState((unsigned char)(state & 0xFF));
    Receivers().Post(ev);
}

bool USB_RemoteControl::SendReport(unsigned char (&report)[18])
{
    report[0] = 0;
    return SendHidReport(m_reader, report, 18);
}

// Fills the lines without terminators: the buffer is blanked, then texts are laid over it, later
// ones winning where they overlap. Coordinates are workpiece ones when a transformation is active.
void USB_RemoteControl::FormatLines(char lines[3][16])
{
    State& s = S();
    std::memset(lines, ' ', 3 * 16);
    // Cuts a text at maxLen and at column 16, so an overlong value cannot run into the next line.
    auto place = [&](int line, int col, const wxString& text, size_t maxLen) {
        const wxScopedCharBuffer b = text.mb_str();
        const size_t n = std::min(strlen(b.data()), maxLen);
        for (size_t i = 0; i < n && col + int(i) < 16; ++i)
            lines[line][col + i] = b.data()[i];
    };
    AxisVector pos;
    if (BackEnd* be = currentBackEnd.load())
        be->GetActualPosition(pos);
    MachineState* ms = GetCurrentState();
    if (ms && ms->GetActiveTransformation())
        pos = ms->GetActiveTransformation()->ToWorkpiece(pos);
    wxString axes[6];
    int count = 0;
    const AxisConfig& ac = GetAxisConfig();
    static const char letters[] = "XYZABC";
    // Enabled axes are packed without gaps: with only X and Z enabled, page 0 shows both and the
    // other pages have blank axis fields.
    for (int k = 0; k < 6; ++k)
        if (ac.IsNameEnabled(k + 1)) {
            const int axis = ac.AxisOfName(k + 1);
            // Ten columns for values that fit the width, leaving column 10 free before the feed or
            // spindle text at 11.
            axes[count++] = wxString::Format("%c:%8.3f", letters[k], pos[axis]);
        }
    const int page = s.shownPage.load();
    const wxString feed = wxString::Format("F%3.f%%", s.feed.load());
    const wxString spindle = wxString::Format("S%3.f%%", s.spindle.load());
    const wxString jog = wxString::Format("Jog:%5.f", s.jogSpeed.load() * 60);
    const wxString tool = wxString::Format("T%d", ms ? ms->GetToolNumber() : 0);
    const int n = ms ? ms->GetCurrTransNum() : 0;
    // 0 to 6 map to G53 to G59, so transformation 1 reads G54.
    const wxString offset = n <= 6 ? wxString::Format("G%d", n + 53) : n == 7 ? "G5X" : n == 8 ? "G92" : "G??";
    place(0, 0, axes[2 * page], 16);
    place(0, 11, feed, 5);
    place(1, 0, axes[2 * page + 1], 16);
    place(1, 11, spindle, 5);
    place(2, 0, jog, 16);
    place(2, 10, tool, 16);
    // Written after the tool number, so it keeps its three columns; a tool text longer than three
    // characters is cut there.
    place(2, 13, offset, 3);
}

// Sends a line only when it differs from the copy in m_lines, which keeps unchanged text off the
// USB link at each refresh. Lines count from 1 here and in the report's second byte, the copies
// from 0.
bool USB_RemoteControl::WriteLine(const char text[16], int line)
{
    if (line < 1 || line > 3)
        return false;
    if (std::memcmp(m_lines[line - 1], text, 16) == 0)
        return true;
    std::memcpy(m_lines[line - 1], text, 16);
    unsigned char report[18] = {};
    report[1] = (unsigned char)line;
    std::memcpy(report + 2, text, 16);
    return SendReport(report);
}

// Lights are sent on a change, with 5 in the second byte. Calls that find them unchanged are
// counted, and each 150th sends the same light bytes with 0 there instead. The lines follow in
// every call, each filtered by WriteLine.
bool USB_RemoteControl::UpdateDisplay()
{
    State& s = S();
    MachineState* ms = GetCurrentState();
    const uint32_t mode = ms ? ms->GetModeWord() : 0;
    uint16_t lights = 0;
    if (mode & 1)
        lights |= 0x0200;
    if (mode & (2 | 8))
        lights |= 0x4000;
    if (mode & 4)
        lights |= 0x1000;
    if (mode & 0x40)
        lights |= 0x0800;
    unsigned char report[18] = {};
    report[2] = (unsigned char)(lights >> 8);
    report[3] = (unsigned char)(lights & 0xFF);
    if (lights != s.lastLights) {
        s.lastLights = lights;
        report[1] = 5;
        SendReport(report);
    } else if (++s.lightRepeat > 149) {
        s.lightRepeat = 0;
        report[1] = 0;
        SendReport(report);
    }
    char lines[3][16];
    FormatLines(lines);
    for (int l = 0; l < 3; ++l)
        WriteLine(lines[l], l + 1);
    return true;
}
