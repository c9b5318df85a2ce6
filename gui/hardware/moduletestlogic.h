// What the module test dialogs do on each poll, as plain code: the link to
// the one module under test, the key words, LEDs, output words, gauges and
// display records of the two handset models and of the I/O extension module.
//
// Pins are input and output pins in the I/O mapping's numbering: bit p of a
// key word is input pin p (the reported input word shifted left by one).
// Everything runs on the GUI thread; the link's calls wait for the module's
// acknowledgement (Sync) and are serialised by the driver.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

// The calls a module test makes on its module: the controller driver's, by
// handle.  Tests put a fake in its place.
class ModuleTestLink {
public:
    virtual ~ModuleTestLink() = default;
    // Waits until the module has acknowledged everything sent before.
    virtual bool Sync(uint32_t handle) = 0;
    virtual bool GetInputs(uint32_t handle, uint32_t& word) = 0;
    // The first `count` values the module reports (handsets: wheel count,
    // knobs, selector).
    virtual bool GetValues(uint32_t handle, int32_t* values, int count) = 0;
    // The output word, at once (no command number).
    virtual bool SetOutputs(uint32_t handle, uint16_t word) = 0;
    virtual bool UpdateDisplay(uint32_t handle, uint16_t value, const uint8_t* bytes, int length) = 0;
    // True once the driver has given the connection to the module up.
    virtual bool IsLost(uint32_t handle) = 0;
};

// The program's controller driver (GetQuorvDriver).
ModuleTestLink& DriverModuleTestLink();

// The key word of a reported input word.
inline uint32_t KeyWord(uint32_t reported) { return reported << 1; }
inline bool PinSet(uint32_t keyWord, int pin) { return pin >= 0 && pin < 32 && ((keyWord >> pin) & 1u) != 0; }

// --- first handset model ("Handwheel test") ----------------------------------
namespace zilmo3 {

enum Led { kStart, kAxis, kSpeed, kFeed, kSpindle, kEnable, kZero, kPark, kCoolant, kMacro1, kMacro2, kLedCount };

// The input pin each on-screen LED shows.
constexpr std::array<int, kLedCount> kLedPin = {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12};
constexpr int kEnablePanicPin = 7;
constexpr int kZeroPin = 8;
// The order in which newly pressed keys are taken (one per poll).
constexpr std::array<int, 10> kKeyOrder = {9, 10, 2, 3, 1, 4, 5, 8, 11, 12};

// The display records.
std::vector<uint8_t> ClearRecord();
constexpr uint16_t kTextWord = 0x7FFF;
// "state = NN pos = NNN" behind the text record's header (count not reduced).
std::vector<uint8_t> TextRecord(int keyState, int32_t count);
// The wheel gauge's value: the count modulo 400, with the count's sign.
inline int WheelGauge(int32_t count) { return static_cast<int>(count % 400); }

// The keys taken so far and the handset LEDs they latch.
struct KeyLatch {
    uint32_t previous = 0xFFFFFFFFu; // keys held when the test opens are not presses
    int keyState = 0;
    uint16_t latched = 0;
    int axisIndex = 0; // 0..5: which axis LED the axis key lights

    // A new test: key state and LEDs cleared (previous keys and axis kept).
    void Restart()
    {
        keyState = 0;
        latched = 0;
    }
    // One poll's key word (0 when the inputs could not be read): takes at
    // most one newly pressed key.
    void Take(uint32_t keyWord);
};

} // namespace zilmo3

// --- second handset model ("Handset4 test") ----------------------------------
namespace zilmo4 {

enum Led {
    kMacro1, kMacro2, kStart, kExhaust, kPark, kZero, kHome, kMeasure,
    kYPlus, kZPlus, kXMinus, kXPlus, kYMinus, kZMinus, kEnable, kLedCount
};
constexpr std::array<int, kLedCount> kLedPin = {11, 12, 1, 10, 9, 8, 37, 36, 32, 34, 31, 30, 33, 35, 6};

// Whether pin p is held: pins 1..29 are bit p of the key word, pins 30..37
// (bits 15..22 of the reported word) bit p - 14.
bool KeyHeld(uint32_t keyWord, int pin);
// The handset LEDs lit while their keys are held.
uint16_t OutputWord(uint32_t keyWord);
// Gauges: knobs 0..1000 to 0..100, selector 0..7 to 1..8.
inline int KnobGauge(int32_t value) { return static_cast<int>((value + 5) / 10); }
inline int SelectorGauge(int32_t value) { return static_cast<int>(value + 1); }

} // namespace zilmo4

// --- I/O extension module ("IO extension module test") -----------------------
namespace ferrix {

constexpr int kOutputs = 8;
// The reported state of output n (1..8) and of input n (1..8, module pin n + 8).
inline bool OutputOn(uint32_t reported, int n) { return ((reported >> (n - 1)) & 1u) != 0; }
inline bool InputOn(uint32_t reported, int n) { return ((reported >> (n + 7)) & 1u) != 0; }
// The output word with output n switched on or off.
inline uint16_t WithOutput(uint16_t word, int n, bool on)
{
    const uint16_t bit = static_cast<uint16_t>(1u << (n - 1));
    return on ? static_cast<uint16_t>(word | bit) : static_cast<uint16_t>(word & ~bit);
}

} // namespace ferrix
