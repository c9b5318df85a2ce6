/*
 * Tells for each kind of I/O module which pins can be inputs or outputs, which are still free,
 * what they are called and which bit of the input or output word belongs to them. Pin numbers here
 * count within one module; callers subtract the module's first pin. A caller looks for a free pin,
 * checks that it suits the signal, allocates it and later frees it, while the switching itself
 * goes through OutputBit and SetOutputBit into a shared atomic word. The connector-style modules
 * share one implementation fed with pin patterns and a bit table; the Ferrix and Zilmo modules
 * bring their own. Destroying a module closes its driver handle.
 */
#include "io/iomodules.h"

#include <cstring>
#include <wx/intl.h>

#include "driver/src/controllerport.h"
#include "io/iomapping.h"

// The atomic operations let several threads switch different bits without losing one another's
// changes, but relaxed order promises nothing about other data. Bits outside 0 to 31 are ignored,
// among them the -1 for a pin without an output.
void IoModuleBase::SetOutputBit(int bit, bool on)
{
    if (bit < 0 || bit > 31)
        return;
    if (on)
        outputWord.fetch_or(1u << bit, std::memory_order_relaxed);
    else
        outputWord.fetch_and(~(1u << bit), std::memory_order_relaxed);
}

bool IsEngraverMachine(int machineType)
{
    return machineType == 1 || machineType == 2;
}

// --- connector-style modules --------------------------------------------------

ConnectorModule::ConnectorModule(int count, const char* canInput, const char* canOutput, int eStopPin,
                                 const PinBitTable& bits)
    : m_count(count), m_eStopPin(eStopPin), m_bits(&bits), m_canIn(Pattern(canInput)), m_canOut(Pattern(canOutput))
{
    // Every capable pin starts out free. The can-sets stay as they are afterwards, since the free
    // functions restore from them.
    m_freeIn = m_canIn;
    m_freeOut = m_canOut;
}

// The rightmost character is pin 0, so "0010" sets pin 1 only. A text shorter than the set leaves
// the higher pins off.
ConnectorModule::PinSet ConnectorModule::Pattern(const char* text)
{
    PinSet set;
    const size_t n = std::strlen(text);
    for (size_t i = 0; i < n && i < set.size(); ++i)
        if (text[n - 1 - i] == '1')
            set.set(i);
    return set;
}

// Pass -1 to begin and then the last result to go on; -1 comes back at the end. With n = 13 the
// search starts at pin 14.
int ConnectorModule::NextFreeOutput(int n) const
{
    for (int p = n < -1 ? 0 : n + 1; p < m_count; ++p)
        if (m_freeOut[p])
            return p;
    return -1;
}

int ConnectorModule::NextFreeInput(int n) const
{
    for (int p = n < -1 ? 0 : n + 1; p < m_count; ++p)
        if (m_freeIn[p])
            return p;
    return -1;
}

// An output belongs to one signal only. Taking it also withdraws the pin as an input, and it is
// refused while an input signal still uses it.
bool ConnectorModule::AllocOutput(int p)
{
    if (!Valid(p) || !m_freeOut[p] || m_inputUses[p] != 0)
        return false;
    m_usedOut.set(p);
    m_freeOut.reset(p);
    m_freeIn.reset(p);
    return true;
}

// Inputs can be shared: the pin stays in the free set and only its use count grows. After two
// calls it takes two FreeInput calls before the pin can be an output again.
bool ConnectorModule::AllocInput(int p)
{
    if (!Valid(p) || !m_freeIn[p] || m_usedOut[p])
        return false;
    ++m_inputUses[p];
    m_freeOut.reset(p);
    return true;
}

void ConnectorModule::FreeOutput(int p)
{
    if (!Valid(p) || !m_usedOut[p])
        return;
    m_usedOut.reset(p);
    m_freeOut.set(p);
    // Restored from the capability, not simply set: an output-only pin must not turn up as a free
    // input.
    m_freeIn[p] = m_canIn[p];
}

void ConnectorModule::FreeInput(int p)
{
    // The test on the count keeps a surplus call from driving it below zero.
    if (!Valid(p) || m_inputUses[p] <= 0)
        return;
    if (--m_inputUses[p] == 0) {
        m_freeIn.set(p);
        m_freeOut[p] = m_canOut[p];
    }
}

bool ConnectorModule::CanBeInput(int signal, int p) const
{
    if (!Valid(p))
        return false;
    // Signal 1 is tied to the emergency stop pin. The reverse does not hold: other signals may use
    // that pin too if the pattern has it.
    if (signal == 1)
        return p == m_eStopPin;
    return m_canIn[p];
}

bool ConnectorModule::CanBeOutput(int signal, int p) const
{
    if (!Valid(p))
        return false;
    // A rule of -1 means that the module has none for this signal, and the pattern decides; 0 and
    // 1 are final.
    int rule = SpecialOutputRule(signal, p);
    if (rule >= 0)
        return rule != 0;
    return m_canOut[p];
}

int ConnectorModule::InputBit(int p) const { return p >= 0 && p < m_count ? m_bits->in[p] : -1; }
int ConnectorModule::OutputBit(int p) const { return p >= 0 && p < m_count ? m_bits->out[p] : -1; }

// --- CncVantu -----------------------------------------------------------------

namespace {

// The first port's pins, which the MicroVantu carries alone and the
// CncVantu and NetKarvo share.
const PinBitTable& MicroVantuBits()
{
    // ConnectorModule keeps only the address of its table, so each table is a static that outlives
    // the modules. It is filled once, on first use.
    static const PinBitTable t = [] {
        PinBitTable b;
        b.out[1] = 0;
        for (int p = 10; p <= 13; ++p) b.in[p] = int8_t(p - 10);
        b.out[14] = 1;
        b.in[15] = 4;
        b.out[16] = 2;
        b.out[17] = 3;
        b.in[35] = 12;
        return b;
    }();
    return t;
}

const PinBitTable& CncVantuBits()
{
    static const PinBitTable t = [] {
        PinBitTable b = MicroVantuBits();
        b.out[21] = 4;
        // These pins have a bit in both directions: pin 22 is input bit 16 or output bit 8, pin 29
        // input bit 23 or output bit 15.
        for (int p = 22; p <= 29; ++p) { b.in[p] = int8_t(p - 6); b.out[p] = int8_t(p - 14); }
        for (int p = 30; p <= 33; ++p) b.in[p] = int8_t(p - 22);
        b.out[34] = 5;
        b.out[36] = 6;
        b.out[37] = 7;
        return b;
    }();
    return t;
}

const PinBitTable& NetKarvoBits()
{
    static const PinBitTable t = [] {
        // The copy brings in the shared pins; only the additional ones are set below.
        PinBitTable b = MicroVantuBits();
        b.out[21] = 4;
        b.in[31] = 9;
        b.out[34] = 5;
        return b;
    }();
    return t;
}

const PinBitTable& NetKarvo2Bits()
{
    static const PinBitTable t = [] {
        PinBitTable b;
        // This layout shares nothing with the first port, so it starts from an empty table. The
        // order has exceptions: output pin 9 takes bit 14, between pin 15 with bit 13 and pin 16
        // with bit 15, and input pins 20 to 23 take bits 1, 3, 2 and 0.
        for (int p = 1; p <= 8; ++p) b.out[p] = int8_t(p - 1);
        b.out[9] = 14;
        for (int p = 10; p <= 15; ++p) b.out[p] = int8_t(p - 2);
        b.out[16] = 15;
        b.out[17] = 17;
        b.in[20] = 1;
        b.in[21] = 3;
        b.in[22] = 2;
        b.in[23] = 0;
        for (int p = 24; p <= 26; ++p) b.in[p] = int8_t(p - 20);
        for (int p = 27; p <= 42; ++p) b.in[p] = int8_t(p - 19);
        return b;
    }();
    return t;
}

// The caller's array needs room for n rows; there is no check.
bool CopyPairs(const uint8_t (*rows)[2], int n, uint8_t pairs[][2], int& count)
{
    for (int i = 0; i < n; ++i) {
        pairs[i][0] = rows[i][0];
        pairs[i][1] = rows[i][1];
    }
    count = n;
    return true;
}

} // namespace

// The last character of each pattern stands for pin 0. Pins 22 to 29 are set in both, so the first
// allocation decides their direction.
CncVantuModule::CncVantuModule()
    : ConnectorModule(40, "0000101111111111110000001011110000000000",
                      "0011010000111111111000110100000000000010", 11, CncVantuBits())
{
}

wxString CncVantuModule::GetPinName(int p) const
{
    if (!Valid(p))
        return "???";
    // Pins from 20 up are counted on the second port: 17 gives "Lpt1 pin17" and 25 gives "Lpt2
    // pin5".
    return wxString::Format(_("Lpt%d pin%d"), p <= 19 ? 1 : 2, p <= 19 ? p : p - 20);
}

// Depends on identText, which CheckModulesOpen fills from the description when it opens the
// module.
bool CncVantuModule::HasThc() const { return identText.Contains("THC"); }

int CncVantuModule::SpecialOutputRule(int signal, int p) const
{
    // For signal 5 these three pins are the whole choice; the pattern is not asked.
    if (signal == 5)
        return p == 1 || p == 17 || p == 37;
    return -1;
}

// Copies the rows for a signal and pin into pairs, which needs room for four, the longest table
// here. Without a table, count is 0 and the result false. MicroVantuModule uses it too, for its
// smaller choice of pins.
bool CncVantuModule::GetMappingTable(int signal, int pin, uint8_t pairs[][2], int& count)
{
    static const uint8_t pwm0[][2] = {{42, 0}, {27, 17}, {31, 37}, {24, 1}};
    static const uint8_t pwm1[][2] = {{24, 0}, {27, 17}, {42, 1}, {31, 37}};
    static const uint8_t pwm9[][2] = {{42, 9}};
    static const uint8_t pwm17[][2] = {{27, 0}, {42, 17}, {31, 37}, {24, 1}};
    static const uint8_t pwm37[][2] = {{31, 0}, {42, 37}, {27, 17}, {24, 1}};
    static const uint8_t cp0[][2] = {{40, 0}, {41, 0}, {26, 16}, {30, 36}};
    static const uint8_t cp16[][2] = {{26, 0}, {40, 16}};
    static const uint8_t cp36[][2] = {{30, 0}, {41, 36}};
    count = 0;
    if (signal == 5) {
        switch (pin) {
        case 0: return CopyPairs(pwm0, 4, pairs, count);
        case 1: return CopyPairs(pwm1, 4, pairs, count);
        case 9: return CopyPairs(pwm9, 1, pairs, count);
        case 17: return CopyPairs(pwm17, 4, pairs, count);
        case 37: return CopyPairs(pwm37, 4, pairs, count);
        default: return false;
        }
    }
    if (signal == 6) {
        switch (pin) {
        case 0: return CopyPairs(cp0, 4, pairs, count);
        case 16: return CopyPairs(cp16, 2, pairs, count);
        case 36: return CopyPairs(cp36, 2, pairs, count);
        default: return false;
        }
    }
    return false;
}

// --- MicroVantu ---------------------------------------------------------------

MicroVantuModule::MicroVantuModule()
    : ConnectorModule(40, "0000100000000000000000001011110000000000",
                      "0000000000000000000000110100000000000010", 11, MicroVantuBits())
{
}

wxString MicroVantuModule::GetPinName(int p) const
{
    if (!Valid(p))
        return "???";
    // The pins above 19 share one name: input pin 35 is shown as "Lpt1 pin24".
    return wxString::Format(_("Lpt1 pin%d"), p <= 19 ? p : 24);
}

int MicroVantuModule::SpecialOutputRule(int signal, int p) const
{
    if (signal == 5)
        return p == 1 || p == 17;
    return -1;
}

bool MicroVantuModule::GetMappingTable(int signal, int pin, uint8_t pairs[][2], int& count)
{
    count = 0;
    if ((signal == 5 && (pin == 0 || pin == 1 || pin == 17)) || (signal == 6 && (pin == 0 || pin == 16)))
        return CncVantuModule::GetMappingTable(signal, pin, pairs, count);
    return false;
}

// --- NetKarvo -----------------------------------------------------------------

NetKarvoModule::NetKarvoModule()
    : ConnectorModule(40, "0000100010000000000000001011110000000000",
                      "0000010000000000001000110100000000000010", 11, NetKarvoBits())
{
}

wxString NetKarvoModule::GetPinName(int p) const
{
    switch (p) {
    case 1: return _("Relais1");
    case 10: return _("Input3");
    case 11: return _("EStop");
    case 12: return _("Input2");
    case 13: return _("Input1");
    case 14: return _("Relais2");
    case 15: return _("Input4");
    case 16: return _("WDog");
    case 17: return _("PWM");
    case 21: return _("Enable");
    case 31: return _("DFault");
    case 34: return _("Brake");
    case 35: return _("Probe");
    default: return "???";
    }
}


// Signals 5 and 6 have one pin each, and any other pin is refused for them even if the pattern has
// it. The remaining signals follow the pattern.
int NetKarvoModule::SpecialOutputRule(int signal, int p) const
{
    if (signal == 5)
        return p == 17;
    if (signal == 6)
        return p == 16;
    return -1;
}

// --- NetKarvo2 ----------------------------------------------------------------

NetKarvo2Module::NetKarvo2Module()
    : ConnectorModule(50, "00000001111111111111111111111100000000000000000000",
                      "00000000000000000000000000000000111111111111111110", 20, NetKarvo2Bits())
{
}

wxString NetKarvo2Module::GetPinName(int p) const
{
    if (p >= 1 && p <= 9)
        return wxString::Format(_("Output%d"), p);
    // Each group counts from 1: pin 10 is "Enable1", pin 24 "RefSw4" and pin 37 "Status1".
    if (p >= 10 && p <= 15)
        return wxString::Format(_("Enable%d"), p - 9);
    if (p == 16)
        return _("WDog");
    if (p == 17)
        return _("PWM");
    if (p == 20)
        return _("EStop");
    if (p >= 21 && p <= 26)
        return wxString::Format(_("RefSw%d"), p - 20);
    if (p >= 27 && p <= 36)
        return wxString::Format(_("Input%d"), p - 26);
    if (p >= 37 && p <= 42)
        return wxString::Format(_("Status%d"), p - 36);
    return "???";
}


int NetKarvo2Module::SpecialOutputRule(int signal, int p) const
{
    if (signal == 5)
        return p == 9 || p == 17;
    // Never -1, so the pattern is not asked again in CanBeOutput. Pin 17 is kept for signal 5,
    // while pin 9 is open to signal 5 and to others.
    return m_canOut[p] && p != 17;
}

// --- NetFerrix1 ---------------------------------------------------------------

FerrixModule::FerrixModule()
{
    // Only outputs need a record of what is free; an input can be taken repeatedly.
    for (int p = 1; p <= 8; ++p)
        m_freeOut.set(p);
}

int FerrixModule::NextFreeOutput(int n) const
{
    for (int p = n < -1 ? 0 : n + 1; p < 20; ++p)
        if (m_freeOut[p])
            return p;
    return -1;
}

int FerrixModule::NextFreeInput(int n) const
{
    // Inputs start at pin 1, so both -1 and 0 lead to 1. After pin 16 the result is -1.
    int p = n < 0 ? 1 : n + 1;
    return p <= 16 ? p : -1;
}

wxString FerrixModule::GetPinName(int p) const
{
    if (p >= 0 && p <= 8)
        return wxString::Format(_("InOut Pin%d"), p);
    if (p >= 9 && p < 20)
        return wxString::Format(_("Input Pin%d"), p - 8);
    return "???";
}

bool FerrixModule::AllocOutput(int p)
{
    if (p < 1 || p > 8 || !m_freeOut[p])
        return false;
    m_freeOut.reset(p);
    return true;
}

// Checks the range and records nothing, so there is no use count as in ConnectorModule.
bool FerrixModule::AllocInput(int p) { return p >= 1 && p <= 16; }

void FerrixModule::FreeOutput(int p)
{
    // Tests the range but not whether the pin was allocated, so callers should free only what
    // AllocOutput gave them.
    if (p >= 1 && p <= 8)
        m_freeOut.set(p);
}

bool FerrixModule::CanBeInput(int, int p) const { return p >= 1 && p <= 16; }
bool FerrixModule::CanBeOutput(int, int p) const { return p >= 1 && p <= 8; }
int FerrixModule::InputBit(int p) const { return p >= 1 && p <= 16 ? p - 1 : -1; }
// Pins 1 to 8 have the same bit number in both words: pin 3 is input bit 2 and output bit 2.
int FerrixModule::OutputBit(int p) const { return p >= 1 && p <= 8 ? p - 1 : -1; }

// --- NetZilmo handsets --------------------------------------------------------

namespace {

// Reads a pattern in the same order as ConnectorModule::Pattern, with the last character as pin 0.
template <size_t N>
std::bitset<N> ZilmoPattern(const char* text)
{
    std::bitset<N> set;
    const size_t n = std::strlen(text);
    for (size_t i = 0; i < n && i < N; ++i)
        if (text[n - 1 - i] == '1')
            set.set(i);
    return set;
}

} // namespace

ZilmoModule::ZilmoModule(int kind) : m_kind(kind)
{
    // Kind 1 offers outputs 13 and 24 to 27; the other kinds offer 13 to 26. Both input sets are
    // filled for any kind, and IsInputPin picks the one that applies.
    m_freeOut = ZilmoPattern<40>(kind == 1 ? "001111000000000010000000000000" : "000111111111111110000000000000");
    m_inputs1 = ZilmoPattern<40>("11111111000000000000000001111101000010");
    m_inputs2 = ZilmoPattern<40>("00001111000000000000000001111111111110");
}

bool ZilmoModule::IsInputPin(int p) const
{
    if (p < 0 || p >= 40)
        return false;
    switch (m_kind) {
    case 1: return m_inputs1[p];
    case 2: return m_inputs2[p];
    default: return p >= 1 && p <= 12;
    }
}

int ZilmoModule::NextFreeOutput(int n) const
{
    for (int p = n < -1 ? 0 : n + 1; p < GetPinCount(); ++p)
        if (m_freeOut[p])
            return p;
    return -1;
}

int ZilmoModule::NextFreeInput(int n) const
{
    // Inputs are not used up, so the search returns pins that are already taken as well.
    for (int p = n < -1 ? 0 : n + 1; p < 40; ++p)
        if (IsInputPin(p))
            return p;
    return -1;
}

wxString ZilmoModule::GetPinName(int p) const
{
    // Kind 2 names its keys by row and column: pin 5 gives row 2, column 1, and pin 30 starts row
    // 4. Its other pins fall through to the shared names.
    if (m_kind == 2) {
        if (p >= 1 && p <= 12)
            return wxString::Format("martix %d/%d", (p - 1) / 4 + 1, (p - 1) % 4 + 1);
        if (p >= 30 && p <= 33)
            return wxString::Format("martix 4/%d", p - 29);
    }
    static const char* const buttons[] = {"start button", "axis button", "speed button",
                                          "feed button", "spindle button", "enable button",
                                          "enable panic", "zero button", "park button"};
    if (p >= 1 && p <= 9)
        return buttons[p - 1];
    switch (p) {
    case 10: return m_kind == 0 ? "coolant button" : "exhaust button";
    case 11: return "macro 1 button";
    case 12: return "macro 2 button";
    case 13: return "start LED";
    case 20: return "speed LED";
    case 21: return "feed LED";
    case 22: return "spindle LED";
    case 23: return "park LED";
    case 24: return m_kind == 0 ? "coolant LED" : "exhaust LED";
    case 25: return "macro 1 LED";
    case 26: return "macro 2 LED";
    case 27: return "enable LED";
    case 36: return "measure button";
    case 37: return "home button";
    default: break;
    }
    if (p >= 14 && p <= 19)
        return wxString::Format("axis%d LED", p - 13);
    static const char* const dirs[] = {"X+", "X-", "Y+", "Y-", "Z+", "Z-"};
    if (p >= 30 && p <= 35)
        return wxString::Format("%s button", dirs[p - 30]);
    return "???";
}

bool ZilmoModule::AllocOutput(int p)
{
    // The range alone is not enough: on kind 1, pin 14 lies within it but is not in the free set,
    // so it is refused.
    if (p < 13 || p > 27 || !m_freeOut[p])
        return false;
    m_freeOut.reset(p);
    return true;
}

bool ZilmoModule::AllocInput(int p) { return IsInputPin(p); }

void ZilmoModule::FreeOutput(int p)
{
    if (p >= 13 && p <= 27)
        m_freeOut.set(p);
}

bool ZilmoModule::CanBeInput(int, int p) const { return IsInputPin(p); }
bool ZilmoModule::CanBeOutput(int, int p) const { return p >= 13 && p <= 27; }

// Pins from 30 up start again at bit 15: pin 30 gives 15 and pin 37 gives 22. Pins 16 to 25 would
// give the same bits, but none of the kinds has them as inputs.
int ZilmoModule::InputBit(int p) const
{
    if (p >= 1 && p <= 29)
        return p - 1;
    if (p >= 30 && p < 40)
        return p - 15;
    return -1;
}

int ZilmoModule::OutputBit(int p) const
{
    // Kind 1 packs its five outputs together: pin 13 is bit 0 and pins 24 to 27 are bits 1 to 4.
    // On the other kinds pin 24 is bit 11.
    if (m_kind == 1) {
        if (p == 13)
            return 0;
        if (p >= 24 && p <= 27)
            return p - 23;
        return -1;
    }
    return p >= 13 && p <= 27 ? p - 13 : -1;
}

// Code that hands a handle to another object has to zero it here first, as CheckModulesOpen does,
// or the module is closed under its new owner.
IoModuleBase::~IoModuleBase()
{
    CloseDriverModule(handle);
}

// A zero handle means not open and is skipped. The port is the one set at the time of the call.
void CloseDriverModule(uint32_t handle)
{
    if (handle != 0)
        GetIoMapping().GetControllerPort().CloseModule(handle);
}
