// Where a logical machine signal lives: pins, signals and module addresses.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <wx/string.h>

class IoModuleBase;

// One physical source or destination: a pin of a controller module, a net
// of the soft logic array or one bit of a Modbus register.
class IoPin {
public:
    enum Kind { KindNone = 0, KindModule = 1, KindNet = 2, KindModbus = 3 };

    IoPin() = default;
    IoPin(int kind, int number, int device, int reg, int bit)
        : m_kind(kind), m_number(number), m_device(device), m_register(reg), m_bit(bit) {}
    IoPin(const IoPin&) = default;
    IoPin& operator=(const IoPin&) = default;
    virtual ~IoPin() = default;

    void CopyAddress(const IoPin& other) { *this = other; }
    // Kind above 1, or a non-zero number: a module pin 0 counts as unassigned.
    bool IsUsed() const { return m_kind > KindModule || m_number != 0; }
    bool IsModulePin() const { return m_kind == KindModule; }
    bool IsNetBit() const { return m_kind == KindNet; }
    bool IsModbusRegister() const { return m_kind == KindModbus; }

    int GetKind() const { return m_kind; }
    int GetPinNumber() const { return m_number; }
    int GetNetNumber() const { return m_number; }
    int GetDevice() const { return m_device; }
    int GetRegister() const { return m_register; }
    int GetBit() const { return m_bit; }
    // Register-table key; input reads use write flag 0, output writes 1.
    int32_t GetModbusKey(int writeFlag) const;

    // Kinds must match; an unassigned pin equals nothing, not even itself.
    bool operator==(const IoPin& other) const;
    bool operator!=(const IoPin& other) const { return !(*this == other); }

private:
    int32_t m_kind = KindNone;
    int32_t m_number = 0;
    int32_t m_device = 0;
    int32_t m_register = 0;
    int32_t m_bit = 0;
};

// One logical signal with its name and analogue range.
class Signal {
public:
    Signal() = default;
    Signal(const Signal&) = default;
    Signal& operator=(const Signal&) = default;
    virtual ~Signal() = default;

    // Scales a raw register value into MinVal..MaxVal.  A degenerate range
    // (MinReg equal to MaxReg) has no scale and gives 0.
    double ScaleValue(int32_t raw) const;

    int32_t number = 0;
    wxString name;
    bool HasRange = false;
    int32_t MinReg = 0;
    int32_t MaxReg = 1;
    double MinVal = 0.0;
    double MaxVal = 1.0;
};

// A live input of the signal table.
class InputSignal : public Signal {
public:
    InputSignal() = default;
    InputSignal(const InputSignal&) = default;
    InputSignal& operator=(const InputSignal&) = default;

    // The logical value: module input bit, logic net or register bit, each
    // flipping the inversion; an unassigned pin reads as the inversion.
    bool Read() const;
    // The analogue value of a register pin with a range, else 0.
    double ReadAnalog() const;

    IoPin pin;
    bool invert = false;
    IoModuleBase* module = nullptr;
};

// A live output of the signal table: up to 10 pins, packed from slot 0.
class OutputSignal : public Signal {
public:
    static constexpr int MaxPins = 10;

    OutputSignal() = default;
    OutputSignal(const OutputSignal& o);
    OutputSignal& operator=(const OutputSignal& o);

    int GetSafetyLevel() const { return SafetyLevel; }
    bool IsFull() const { return pins[MaxPins - 1].IsUsed(); }
    // Number of assigned slots from slot 0 up to the first unassigned one.
    int GetPinCount() const;

    std::array<IoPin, MaxPins> pins;
    std::array<IoModuleBase*, MaxPins> modules{};
    // Written by the machine worker, read by the GUI thread.
    std::atomic<bool> state{false};
    std::atomic<bool> resend{true};
    int32_t SafetyLevel = 0;
};

// One assignment as stored in the mapping file.
class BackupSignal : public Signal {
public:
    BackupSignal() = default;
    BackupSignal(const BackupSignal&) = default;
    BackupSignal& operator=(const BackupSignal&) = default;

    IoPin pin;
    bool invert = false;
    int32_t SafetyLevel = 0;
};

// Six address bytes in wire order and a valid flag.
class MacAddress {
public:
    MacAddress() = default;
    explicit MacAddress(const uint8_t bytes[6]);

    void Clear();
    void CopyTo(uint8_t bytes[6]) const;
    // "%02X:%02X:%02X:%02X:%02X:%02X", or "XX:XX:XX:XX:XX:XX" when invalid.
    wxString ToString() const;
    // Valid only for 17 characters of hexadecimal pairs separated by ':'.
    void FromString(const wxString& text);
    bool IsValid() const { return m_valid; }
    const std::array<uint8_t, 6>& Bytes() const { return m_bytes; }
    // Both valid and all six bytes equal.
    bool operator==(const MacAddress& other) const;
    bool operator!=(const MacAddress& other) const { return !(*this == other); }

private:
    std::array<uint8_t, 6> m_bytes{};
    bool m_valid = false;
};
