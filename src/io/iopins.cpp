/*
 * Turns pin assignments into live values, and module addresses into text and back. An input read
 * picks its source by pin kind: the module's input word, a net of the logic array, or a Modbus
 * register under the read key. A source that cannot be read gives the resting value rather than an
 * error.
 */
#include "io/iopins.h"

#include <charconv>
#include <cstring>

#include "io/iomodules.h"
#include "io/logicarray.h"
#include "io/modbus.h"

int32_t IoPin::GetModbusKey(int writeFlag) const
{
    return MakeModbusKey(m_device, m_register, writeFlag != 0);
}

bool IoPin::operator==(const IoPin& other) const
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case KindModule:
    case KindNet:
        return m_number == other.m_number;
    case KindModbus:
        return m_device == other.m_device && m_register == other.m_register && m_bit == other.m_bit;
    default:
        return false;
    }
}

double Signal::ScaleValue(int32_t raw) const
{
    if (MaxReg == MinReg)
        return 0.0;
    // Both differences are taken in double, so extreme register values cannot overflow. With
    // registers 0..1000 and values 0..10, raw 250 gives 2.5; raw 1500 gives 15, as nothing is
    // clamped.
    return (double(raw) - MinReg) / (double(MaxReg) - MinReg) * (MaxVal - MinVal) + MinVal;
}

bool InputSignal::Read() const
{
    bool result = invert;
    if (pin.IsModulePin()) {
        if (module) {
            // Assigned pin numbers are global, while the module wants a local one: with a first
            // pin of 30, pin 33 asks for local pin 3. A result of -1 means no input bit and must
            // not reach the shift.
            int bit = module->InputBit(pin.GetPinNumber() - module->GetFirstPin());
            if (bit >= 0 && bit < 32 && (module->GetInputWord() >> bit) & 1u)
                result = !result;
        }
    } else if (pin.IsNetBit()) {
        if (GetLogicArray().GetNet(pin.GetNetNumber()))
            result = !result;
    } else if (pin.IsModbusRegister()) {
        int32_t value = 0;
        int bit = pin.GetBit();
        if (GetModbus().ReadValue(pin.GetModbusKey(0), value) && bit >= 0 && bit < 32
            && (uint32_t(value) >> bit) & 1u)
            result = !result;
    }
    return result;
}

double InputSignal::ReadAnalog() const
{
    if (!HasRange || !pin.IsModbusRegister())
        return 0.0;
    int32_t value = 0;
    if (!GetModbus().ReadValue(pin.GetModbusKey(0), value))
        return 0.0;
    return ScaleValue(value);
}

// Atomics cannot be copied, so the members are listed by hand; a new member has to be added here
// and in the assignment operator. The two flags are loaded one after the other, not as a pair.
OutputSignal::OutputSignal(const OutputSignal& o)
    : Signal(o), pins(o.pins), modules(o.modules), state(o.state.load()), resend(o.resend.load()),
      SafetyLevel(o.SafetyLevel)
{
}

OutputSignal& OutputSignal::operator=(const OutputSignal& o)
{
    Signal::operator=(o);
    pins = o.pins;
    modules = o.modules;
    state = o.state.load();
    resend = o.resend.load();
    SafetyLevel = o.SafetyLevel;
    return *this;
}

int OutputSignal::GetPinCount() const
{
    int n = 0;
    while (n < MaxPins && pins[n].IsUsed())
        ++n;
    return n;
}

MacAddress::MacAddress(const uint8_t bytes[6]) : m_valid(true)
{
    std::memcpy(m_bytes.data(), bytes, 6);
}

void MacAddress::Clear()
{
    m_bytes.fill(0);
    m_valid = false;
}

void MacAddress::CopyTo(uint8_t bytes[6]) const
{
    std::memcpy(bytes, m_bytes.data(), 6);
}

wxString MacAddress::ToString() const
{
    if (!m_valid)
        return "XX:XX:XX:XX:XX:XX";
    return wxString::Format("%02X:%02X:%02X:%02X:%02X:%02X", m_bytes[0], m_bytes[1], m_bytes[2],
                            m_bytes[3], m_bytes[4], m_bytes[5]);
}

void MacAddress::FromString(const wxString& text)
{
    m_valid = text.length() == 17;
    if (!m_valid)
        return;
    const std::string s = text.ToStdString();
    if (s.size() != 17) { // a character outside the narrow set
        m_valid = false;
        return;
    }
    for (int i = 0; i < 6; ++i) {
        const char* p = s.data() + 3 * i;
        unsigned value = 0;
        auto res = std::from_chars(p, p + 2, value, 16);
        // Both characters must be digits: "4:" stops after one and fails. The last pair, at 15 and
        // 16, has no separator behind it. Pairs stored before a failure stay in the bytes, so only
        // the valid flag counts.
        if (res.ec != std::errc() || res.ptr != p + 2 || (i <= 4 && s[3 * i + 2] != ':')) {
            m_valid = false;
            return;
        }
        m_bytes[i] = uint8_t(value);
    }
}

bool MacAddress::operator==(const MacAddress& other) const
{
    return m_valid && other.m_valid && m_bytes == other.m_bytes;
}
