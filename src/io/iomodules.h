// Controller and I/O modules of the module list and the pins they carry.
#pragma once
#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <wx/string.h>

#include "io/iopins.h"

struct ModuleDescription;

// Product codes of the module classification.
enum ProductCode {
    PRODUCT_UNKNOWN = 0,
    PRODUCT_OLD_FIRMWARE = 1,
    PRODUCT_CNCVANTU = 2,
    PRODUCT_NETKARVO = 3,
    PRODUCT_OSTRELIX = 4,
    PRODUCT_ZILMO3 = 5,
    PRODUCT_ZILMO4 = 6,
    PRODUCT_NETKARVO2 = 7,
    PRODUCT_MICROVANTU = 8,
    PRODUCT_FERRIX = 9,
};

// One entry of the module list; a plain entry before its module is opened.
class IoModule {
public:
    IoModule() = default;
    IoModule(const IoModule&) = delete;
    IoModule& operator=(const IoModule&) = delete;
    virtual ~IoModule() = default;

    uint32_t GetHandle() const { return handle; }
    bool IsOpen() const { return handle != 0; }

    // Classification by product text and firmware (module list opening).
    static int ClassifyProduct(const ModuleDescription& description, wxString* minimum);
    static int CheckFirmware(const ModuleDescription& description);
    static bool IsProductCodeGroup(const ModuleDescription& description);
    // The driver's description: by handle when open, else found by address.
    bool GetDescription(ModuleDescription& description) const;
    // CheckFirmware of the description; 0 when it cannot be read.
    int GetProductCode() const;

    uint32_t handle = 0;
    wxString identText;
    wxString displayText;
    wxString numberText;
    MacAddress address;
    // Pin count of the entry's module as last known (from the mapping file
    // or an earlier opening), so that an entry that cannot be opened keeps
    // its place in the pin numbering; 0 while unknown.
    int32_t knownPinCount = 0;
};

// A module whose pins are known.  Pin numbers of the operations are local;
// the module's pins start at the global number `GetFirstPin`.
class IoModuleBase : public IoModule {
public:
    IoModuleBase() = default;
    ~IoModuleBase() override;

    virtual int NextFreeOutput(int n) const = 0;
    virtual int NextFreeInput(int n) const = 0;
    virtual wxString GetPinName(int p) const = 0;
    virtual int GetPinCount() const = 0;
    virtual bool AllocOutput(int p) = 0;
    virtual bool AllocInput(int p) = 0;
    virtual void FreeOutput(int p) = 0;
    virtual void FreeInput(int p) = 0;
    virtual bool CanBeInput(int signal, int p) const = 0;
    virtual bool CanBeOutput(int signal, int p) const = 0;
    virtual int InputBit(int p) const { (void)p; return -1; }
    virtual int OutputBit(int p) const { (void)p; return -1; }
    virtual bool HasThc() const { return false; }

    int GetFirstPin() const { return firstPin; }
    void SetFirstPin(int pin)
    {
        firstPin = pin;
        numbered = true;
    }
    // Takes the module out of the pin numbering: it then holds no pin (its
    // place in the numbering is not known).
    void ClearPinNumbers()
    {
        firstPin = 0;
        numbered = false;
    }
    bool IsNumbered() const { return numbered; }
    bool HoldsPin(int globalPin) const
    {
        return numbered && globalPin >= firstPin && globalPin < firstPin + GetPinCount();
    }

    // Input bits last reported by the controller (written by the machine
    // worker, read by any thread).
    uint32_t GetInputWord() const { return inputWord.load(std::memory_order_relaxed); }
    void SetInputWord(uint32_t w) { inputWord.store(w, std::memory_order_relaxed); }
    // Output bits last commanded.
    uint32_t GetOutputWord() const { return outputWord.load(std::memory_order_relaxed); }
    void SetOutputWord(uint32_t w) { outputWord.store(w, std::memory_order_relaxed); }
    void SetOutputBit(int bit, bool on);

    // Text of a pin for lists and dialogs: "0", "net #N%d", "MB: %04X-%d"
    // or the name of the module pin (empty when no module holds it).
    static wxString GetPinText(const IoPin& pin);

protected:
    int32_t firstPin = 0;
    bool numbered = true;
    std::atomic<uint32_t> inputWord{0};
    std::atomic<uint32_t> outputWord{0};
};

// Input and output bit of each local pin of a connector-style module, -1
// where the pin carries none.
struct PinBitTable {
    std::array<int8_t, 64> in;
    std::array<int8_t, 64> out;
    PinBitTable()
    {
        in.fill(-1);
        out.fill(-1);
    }
};

// Shared pin bookkeeping of the connector-style modules.
class ConnectorModule : public IoModuleBase {
public:
    int NextFreeOutput(int n) const override;
    int NextFreeInput(int n) const override;
    int GetPinCount() const override { return m_count; }
    bool AllocOutput(int p) override;
    bool AllocInput(int p) override;
    void FreeOutput(int p) override;
    void FreeInput(int p) override;
    bool CanBeInput(int signal, int p) const override;
    bool CanBeOutput(int signal, int p) const override;
    int InputBit(int p) const override;
    int OutputBit(int p) const override;
    bool IsOutputUsed(int p) const { return Valid(p) && m_usedOut[p]; }

protected:
    using PinSet = std::bitset<64>;
    // Patterns: one character per pin, the last character is pin 0.  The
    // bit table lives as long as the program.
    ConnectorModule(int count, const char* canInput, const char* canOutput, int eStopPin, const PinBitTable& bits);
    static PinSet Pattern(const char* text);
    bool Valid(int p) const { return p >= 0 && p < m_count; }
    // Class rule for the PWM (5) and charge-pump (6) outputs; -1: no rule.
    virtual int SpecialOutputRule(int signal, int p) const { (void)signal; (void)p; return -1; }

    int m_count;
    int m_eStopPin;
    const PinBitTable* m_bits;
    PinSet m_canIn, m_canOut, m_freeIn, m_freeOut, m_usedOut;
    std::array<int32_t, 64> m_inputUses{};
};

class CncVantuModule : public ConnectorModule {
public:
    CncVantuModule();
    wxString GetPinName(int p) const override;
    bool HasThc() const override;
    // Output-routing pairs (source code, target pin) for the PWM output
    // (signal 5) or the charge pump (signal 6) on the given pin.
    static bool GetMappingTable(int signal, int pin, uint8_t pairs[][2], int& count);

protected:
    int SpecialOutputRule(int signal, int p) const override;
};

class MicroVantuModule : public ConnectorModule {
public:
    MicroVantuModule();
    wxString GetPinName(int p) const override;
    static bool GetMappingTable(int signal, int pin, uint8_t pairs[][2], int& count);

protected:
    int SpecialOutputRule(int signal, int p) const override;
};

class NetKarvoModule : public ConnectorModule {
public:
    NetKarvoModule();
    wxString GetPinName(int p) const override;

protected:
    int SpecialOutputRule(int signal, int p) const override;
};

class NetKarvo2Module : public ConnectorModule {
public:
    NetKarvo2Module();
    wxString GetPinName(int p) const override;

protected:
    int SpecialOutputRule(int signal, int p) const override;
};

// I/O extension: 8 in/out pins that read back, 8 further inputs.
class FerrixModule : public IoModuleBase {
public:
    FerrixModule();
    int NextFreeOutput(int n) const override;
    int NextFreeInput(int n) const override;
    wxString GetPinName(int p) const override;
    int GetPinCount() const override { return 20; }
    bool AllocOutput(int p) override;
    bool AllocInput(int p) override;
    void FreeOutput(int p) override;
    void FreeInput(int) override {}
    bool CanBeInput(int signal, int p) const override;
    bool CanBeOutput(int signal, int p) const override;
    int InputBit(int p) const override;
    int OutputBit(int p) const override;

private:
    std::bitset<20> m_freeOut;
};

// Handset with buttons and lamps; kinds 0 and 1 are the two handset models,
// kind 2 the keypad-matrix variant.
class ZilmoModule : public IoModuleBase {
public:
    explicit ZilmoModule(int kind);
    int GetKind() const { return m_kind; }
    int NextFreeOutput(int n) const override;
    int NextFreeInput(int n) const override;
    wxString GetPinName(int p) const override;
    int GetPinCount() const override { return m_kind == 0 ? 30 : 40; }
    bool AllocOutput(int p) override;
    bool AllocInput(int p) override;
    void FreeOutput(int p) override;
    void FreeInput(int) override {}
    bool CanBeInput(int signal, int p) const override;
    bool CanBeOutput(int signal, int p) const override;
    int InputBit(int p) const override;
    int OutputBit(int p) const override;

private:
    bool IsInputPin(int p) const;

    int m_kind;
    std::bitset<40> m_freeOut;
    std::bitset<40> m_inputs1;
    std::bitset<40> m_inputs2;
};

// Closes a module of the controller driver (no-op for handle 0).
void CloseDriverModule(uint32_t handle);

// Laser and voice-coil engravers drive their tool by the PWM output.
bool IsEngraverMachine(int machineType);
