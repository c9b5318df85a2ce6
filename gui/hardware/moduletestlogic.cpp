/*
 * Connects the module test dialogs to the controller driver and computes what the handsets are
 * sent. The driver link holds no state and forwards each call with the handle it is given. For the
 * first handset, the key word of a poll goes through a latch that remembers the last key taken,
 * and the latch supplies both the output word and the key state in the display text. The second
 * handset's output word depends on the current key word alone.
 */
#include "gui/hardware/moduletestlogic.h"

#include "driver/src/networkbuffer.h"
#include "driver/src/quorvdriver.h"

#include <cstdio>
#include <string>

namespace {

class DriverLink : public ModuleTestLink {
public:
    bool Sync(uint32_t handle) override { return GetQuorvDriver().Sync(handle, true); }
    bool GetInputs(uint32_t handle, uint32_t& word) override { return GetQuorvDriver().GetInputs(handle, &word); }
    bool GetValues(uint32_t handle, int32_t* values, int count) override
    {
        return GetQuorvDriver().GetActualPosition(handle, values, count, nullptr);
    }
    bool SetOutputs(uint32_t handle, uint16_t word) override
    {
        return GetQuorvDriver().SetOutputs(handle, word, nullptr, false);
    }
    bool UpdateDisplay(uint32_t handle, uint16_t value, const uint8_t* bytes, int length) override
    {
        return GetQuorvDriver().UpdateDisplay(handle, value, bytes, length);
    }
    bool IsLost(uint32_t handle) override
    {
        const int state = GetQuorvDriver().GetModuleState(handle);
        return state == STAT_BROKEN || state == STAT_DOWN;
    }
};

} // namespace

ModuleTestLink& DriverModuleTestLink()
{
    static DriverLink link;
    return link;
}

namespace zilmo3 {

std::vector<uint8_t> ClearRecord() { return {0xFF, 0x01, 0x00}; }

std::vector<uint8_t> TextRecord(int keyState, int32_t count)
{
    char text[80];
    // The three X characters reserve room for the header bytes written below.
    const int n = std::snprintf(text, sizeof text, "XXXstate = %02d      pos = %03d       ", keyState,
                                static_cast<int>(count));
    // snprintf returns the untruncated length, so it is capped at 79; the terminating null is not
    // part of the record.
    std::vector<uint8_t> bytes(text, text + std::min<int>(n, static_cast<int>(sizeof text) - 1));
    bytes[0] = 0xFF;
    bytes[1] = 0x02;
    bytes[2] = 0x00;
    return bytes;
}

void KeyLatch::Take(uint32_t keyWord)
{
    // Only bits that were 0 in the last call count as presses. Going from 0 to 0x06 makes pins 1
    // and 2 new: pin 2 comes first in the key order and is taken, while pin 1 has to be released
    // and pressed again.
    const uint32_t pressed = keyWord & ~previous;
    previous = keyWord;
    for (int pin : kKeyOrder) {
        if (!PinSet(pressed, pin))
            continue;
        switch (pin) {
        case 2: // axis: a second press in a row goes on to the next axis
            // The old key state must be tested before it is overwritten. The index wraps from 5 to
            // 0, so the lit bit runs from 1 to 6; after another key, the axis key first lights the
            // same axis again.
            if (keyState == 2)
                axisIndex = (axisIndex + 1) % 6;
            keyState = 2;
            latched = static_cast<uint16_t>(1u << (axisIndex + 1));
            break;
        case kZeroPin:
            keyState = pin;
            latched = 0;
            break;
        default: {
            // start 1 -> bit 0, speed 3 -> 7, feed 4 -> 8, spindle 5 -> 9,
            // park 9 -> 10 .. macro 2 12 -> 13
            const int bit = pin == 1 ? 0 : pin <= 5 ? pin + 4 : pin + 1;
            keyState = pin;
            latched = static_cast<uint16_t>(1u << bit);
            break;
        }
        }
        return;
    }
}

} // namespace zilmo3

namespace zilmo4 {

bool KeyHeld(uint32_t keyWord, int pin)
{
    return pin >= 30 ? PinSet(keyWord, pin - 14) : PinSet(keyWord, pin);
}

uint16_t OutputWord(uint32_t keyWord)
{
    struct Key {
        int pin, bit;
    };
    // Several keys share a bit, which stays set while one of them is held: pins 9 and 11 both give
    // 0x04.
    static constexpr Key kKeys[] = {{1, 0},  {6, 4},  {8, 3},  {9, 2},  {10, 1}, {11, 2}, {12, 3}, {30, 0},
                                    {31, 2}, {32, 3}, {33, 3}, {34, 1}, {35, 1}, {36, 1}, {37, 0}};
    uint16_t word = 0;
    for (const Key& k : kKeys)
        if (KeyHeld(keyWord, k.pin))
            word = static_cast<uint16_t>(word | (1u << k.bit));
    return word;
}

} // namespace zilmo4
