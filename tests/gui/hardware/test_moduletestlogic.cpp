// The module tests' poll logic without a display: which key the first
// handset model takes, what it latches and shows, the second model's LED
// word and gauges, and the I/O extension module's bits.
#include "gui/hardware/moduletestlogic.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

uint32_t Keys(std::initializer_list<int> pins)
{
    uint32_t k = 0;
    for (int p : pins)
        k |= 1u << p;
    return k;
}

struct LatchCase {
    const char* name;
    std::vector<uint32_t> polls; // key words, one per poll
    int keyState;
    uint16_t latched;
    int axisIndex;
};

// The case's name stands for it in the test's name and output.
void PrintTo(const LatchCase& c, std::ostream* os) { *os << c.name; }

class KeyLatchTest : public ::testing::TestWithParam<LatchCase> {};

TEST_P(KeyLatchTest, TakesOneKeyAPollInItsOrder)
{
    zilmo3::KeyLatch latch;
    latch.Take(0); // the first read after opening, nothing held
    for (uint32_t k : GetParam().polls)
        latch.Take(k);
    EXPECT_EQ(latch.keyState, GetParam().keyState);
    EXPECT_EQ(latch.latched, GetParam().latched);
    EXPECT_EQ(latch.axisIndex, GetParam().axisIndex);
}

const uint32_t kNone = 0;
const uint32_t kAxis = Keys({2});

INSTANTIATE_TEST_SUITE_P(
    Zilmo3, KeyLatchTest,
    ::testing::Values(
        LatchCase{"start", {Keys({1})}, 1, 0x0001, 0},
        LatchCase{"speedFeedSpindle", {Keys({3}), kNone, Keys({4}), kNone, Keys({5})}, 5, 1u << 9, 0},
        LatchCase{"parkCoolantMacros", {Keys({9}), kNone, Keys({12})}, 12, 1u << 13, 0},
        // park comes before coolant, coolant before axis ...: one key a poll
        LatchCase{"twoAtOnceTakesTheFirstInOrder", {Keys({1, 9})}, 9, 1u << 10, 0},
        LatchCase{"theOtherHeldKeyIsNotTakenLater", {Keys({1, 9}), Keys({1, 9}), Keys({1})}, 9, 1u << 10, 0},
        LatchCase{"heldKeyTakenOnceThenAgainAfterRelease", {Keys({3}), Keys({3}), kNone, Keys({3})}, 3, 1u << 7, 0},
        LatchCase{"zeroSwitchesAllOff", {Keys({1}), kNone, Keys({8})}, 8, 0, 0},
        LatchCase{"enableIsNotAKey", {Keys({1}), kNone, Keys({6, 7})}, 1, 0x0001, 0},
        LatchCase{"axisFirstPress", {kAxis}, 2, 1u << 1, 0},
        LatchCase{"axisSevenPressesWrap",
                  {kAxis, kNone, kAxis, kNone, kAxis, kNone, kAxis, kNone, kAxis, kNone, kAxis, kNone, kAxis},
                  2, 1u << 1, 0},
        LatchCase{"axisSixPresses", {kAxis, kNone, kAxis, kNone, kAxis, kNone, kAxis, kNone, kAxis, kNone, kAxis},
                  2, 1u << 6, 5},
        LatchCase{"axisAfterAnotherKeyKeepsItsAxis", {kAxis, kNone, kAxis, kNone, Keys({3}), kNone, kAxis}, 2,
                  1u << 2, 1}),
    [](const ::testing::TestParamInfo<LatchCase>& i) { return std::string(i.param.name); });

TEST(Zilmo3, KeysHeldAtOpeningAreNotPresses)
{
    zilmo3::KeyLatch latch;
    latch.Take(Keys({1}));
    EXPECT_EQ(latch.keyState, 0);
    EXPECT_EQ(latch.latched, 0);
    // A failed read counts as no keys: a key still held then is new.
    latch.Take(0);
    latch.Take(Keys({1}));
    EXPECT_EQ(latch.keyState, 1);
}

TEST(Zilmo3, WheelAndDisplayText)
{
    EXPECT_EQ(zilmo3::WheelGauge(-5), -5);
    EXPECT_EQ(zilmo3::WheelGauge(1234), 34);
    EXPECT_EQ(zilmo3::WheelGauge(400), 0);

    const std::vector<uint8_t> text = zilmo3::TextRecord(0, -5);
    ASSERT_EQ(text.size(), 35u);
    EXPECT_EQ(text[0], 0xFF);
    EXPECT_EQ(text[1], 0x02);
    EXPECT_EQ(text[2], 0x00);
    EXPECT_EQ(std::string(text.begin() + 3, text.end()), "state = 00      pos = -05       ");
    const std::vector<uint8_t> four = zilmo3::TextRecord(8, 1234);
    EXPECT_EQ(std::string(four.begin() + 3, four.end()), "state = 08      pos = 1234       ");
    // The longest count stays within the 60 bytes a display record holds.
    EXPECT_EQ(zilmo3::TextRecord(12, INT32_MIN).size(), 43u);
    EXPECT_EQ(zilmo3::ClearRecord(), (std::vector<uint8_t>{0xFF, 0x01, 0x00}));
}

TEST(Zilmo4, OutputWordWhileKeysAreHeld)
{
    struct Case {
        std::initializer_list<int> pins;
        uint16_t word;
    };
    const Case cases[] = {
        {{}, 0},          {{30}, 0x01},     {{30, 37}, 0x01}, {{1}, 0x01},      {{6}, 0x10},
        {{8}, 0x08},      {{9}, 0x04},      {{10}, 0x02},     {{11, 12}, 0x0C}, {{31}, 0x04},
        {{32}, 0x08},     {{33}, 0x08},     {{34, 35}, 0x02}, {{36}, 0x02},     {{6, 1, 10, 11, 12}, 0x1F},
    };
    for (const Case& c : cases) {
        uint32_t reported = 0;
        for (int p : c.pins)
            reported |= p >= 30 ? 1u << (p - 15) : 1u << (p - 1);
        EXPECT_EQ(zilmo4::OutputWord(KeyWord(reported)), c.word) << "first pin " << (c.pins.size() ? *c.pins.begin() : 0);
    }
    // Pin 30 is reported as bit 15, so it is bit 16 of the key word.
    EXPECT_TRUE(zilmo4::KeyHeld(KeyWord(1u << 15), 30));
    EXPECT_FALSE(zilmo4::KeyHeld(KeyWord(1u << 15), 15));
    EXPECT_FALSE(zilmo4::KeyHeld(KeyWord(1u << 14), 30));
}

TEST(Zilmo4, Gauges)
{
    const int knobs[][2] = {{0, 0}, {4, 0}, {5, 1}, {1000, 100}, {-4, 0}};
    for (const auto& k : knobs)
        EXPECT_EQ(zilmo4::KnobGauge(k[0]), k[1]) << k[0];
    EXPECT_EQ(zilmo4::SelectorGauge(0), 1);
    EXPECT_EQ(zilmo4::SelectorGauge(7), 8);
}

TEST(Ferrix, OutputAndInputBits)
{
    uint16_t word = 0;
    word = ferrix::WithOutput(word, 1, true);
    EXPECT_EQ(word, 0x01);
    word = ferrix::WithOutput(word, 8, true);
    EXPECT_EQ(word, 0x81);
    word = ferrix::WithOutput(word, 1, false);
    EXPECT_EQ(word, 0x80);
    EXPECT_TRUE(ferrix::OutputOn(0x04, 3));
    EXPECT_FALSE(ferrix::OutputOn(0x04, 4));
    // Module pin 9 (reported bit 8) is input 1, pin 10 input 2; bit 16 is none.
    EXPECT_TRUE(ferrix::InputOn(1u << 8, 1));
    EXPECT_TRUE(ferrix::InputOn(1u << 9, 2));
    for (int n = 1; n <= 8; ++n)
        EXPECT_FALSE(ferrix::InputOn(1u << 16, n));
}

} // namespace
