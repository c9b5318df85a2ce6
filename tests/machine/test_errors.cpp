// Error codes: fixed texts, unknown codes, stop codes and the live detail
// texts built from input states and signal slots.
#include "config/errors.h"
#include "io/iomapping.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"

#include <gtest/gtest.h>

#include <set>

namespace {

std::set<int> g_active;           // active input signals
std::set<int> g_slots;            // signals with an I/O mapping slot

bool FakeInput(int signal) { return g_active.count(signal) != 0; }
bool FakeSignalText(int signal, wxString& text)
{
    if (!g_slots.count(signal))
        return false;
    text = wxString::Format("sig%d", signal);
    return true;
}

class ErrorTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // All nine axes in use, X .. W.
        GetGeneralParams().MachineType = 0;
        int names[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        GetAxisConfig().Build(names);
        g_active.clear();
        g_slots.clear();
        SetErrorInputStateSource(&FakeInput);
        SetErrorSignalTextSource(&FakeSignalText);
    }
    void TearDown() override
    {
        SetErrorInputStateSource(nullptr);
        SetErrorSignalTextSource(nullptr);
    }
};

std::string Text(int code, int row = 0)
{
    Error_t e(code);
    e.SetRow(row);
    return e.GetText().utf8_string();
}

} // namespace

TEST(ErrorCodes, FixedTexts)
{
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {0, "ok"},
        {-100, "user break"},
        {-106, "safety door is open"},
        {-108, "software lock due to unsafe state"},
        {-110, "main program: "},
        {-200, "Safety circuit not ready"},
        {-207, "Safety circuit estop stuck on"},
        {-1000, "unknown G-code / not supported"},
        {-1013, "text in quotation marks (\") expected"},
        {-1065, "Logfile is already open"},
        {-1067, "Print redirection expected"},
        {-1070, "format error, only %f or %d supported"},
        {-1077, "LOGFILE cannot be combined with other command"},
        {-1100, "radius compensation must be switched off"},
        {-1117, "tangential knife circle not in XY plane"},
        {-1201, "network communication error"},
        {-1202, "operation not allowed in maintenance mode"},
        {-1203, "internal error: no free state change record"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.code), c.text) << c.code;
    EXPECT_EQ(Text(-1107).back(), '\n');
}

TEST(ErrorCodes, EveryProgramErrorHasAText)
{
    for (int code = -1077; code <= -1000; ++code) {
        std::string t = Text(code);
        bool unknown = t.rfind("unknown system error #", 0) == 0;
        EXPECT_EQ(unknown, code == -1066) << code;
    }
}

TEST(ErrorCodes, UnknownCodes)
{
    for (int code : {-109, -1066, 5, -99, -1108, -1204, -300})
        EXPECT_EQ(Text(code), "unknown system error #" + std::to_string(code));
}

TEST(ErrorCodes, StopCodesAndSafetyCircuit)
{
    for (int code = -111; code <= -98; ++code)
        EXPECT_EQ(IsMachineStopCode(code), code >= -107 && code <= -100) << code;
    EXPECT_EQ(SafetyCircuitErrorCode(0), -200);
    EXPECT_EQ(SafetyCircuitErrorCode(7), -207);
    Error_t e = ERR_SERVO;
    EXPECT_EQ(e.GetCode(), -105);
    EXPECT_EQ(e.GetRow(), 0);
}

TEST(ErrorCodes, ThrownByValueKeepsCodeAndRow)
{
    try {
        Error_t e(ERR_SERVO);
        e.SetRow(5);
        throw e;
    } catch (Error_t e) {
        EXPECT_EQ(e.GetCode(), -105);
        EXPECT_EQ(e.GetRow(), 5);
    }
}

TEST_F(ErrorTextTest, ServoDrives)
{
    EXPECT_EQ(Text(-105, 0), "one or more servo drives not ready");
    EXPECT_EQ(Text(-105, 5), "servo drive of axis X, Z is not ready");
    EXPECT_EQ(Text(-105, 1 << 8), "servo drive of axis W is not ready");
    EXPECT_EQ(Text(-105, 1 << 9), "one or more servo drives not ready");
    // Axes not in use are left out; U on the A slot carries its own name.
    int names[9] = {1, 2, 7};
    GetAxisConfig().Build(names);
    EXPECT_EQ(Text(-105, 1 << 3), "one or more servo drives not ready");
    EXPECT_EQ(Text(-105, 7), "servo drive of axis X, Y, U is not ready");
}

TEST_F(ErrorTextTest, SwitchSearchSkipsAxesNotInUse)
{
    int names[9] = {1, 3}; // X on axis 0, Z on axis 2; axis 1 not in use
    GetAxisConfig().Build(names);
    g_active = {21, 42};
    g_slots = {21, 42};
    EXPECT_EQ(Text(-102), "limit or home switch triggered: sig42");
}

TEST_F(ErrorTextTest, Alarms)
{
    EXPECT_EQ(Text(-103), "alarm input #1 triggered");
    EXPECT_EQ(Text(-104), "alarm input #2 triggered");
    g_slots = {2, 3};
    EXPECT_EQ(Text(-103), "Alarm triggered: sig2");
    EXPECT_EQ(Text(-104), "Alarm triggered: sig3");
}

TEST_F(ErrorTextTest, Switches)
{
    // Nothing active: -101 keeps its text, -102 has no detail.
    EXPECT_EQ(Text(-101), "emergency stop switch triggered");
    EXPECT_EQ(Text(-102), "limit or home switch triggered");
    // Emergency stop wins over everything.
    g_active = {1, 20};
    g_slots = {20};
    EXPECT_EQ(Text(-102), "emergency stop switch triggered");
    // Limit minus of axis 0 beats limit plus of axis 1.
    g_active = {41, 20};
    g_slots = {20, 41};
    EXPECT_EQ(Text(-102), "limit or home switch triggered: sig20");
    EXPECT_EQ(Text(-101), "limit or home switch triggered: sig20");
    // A hit without a slot: no detail, still the limit text.
    g_slots.clear();
    EXPECT_EQ(Text(-101), "limit or home switch triggered");
    // Home switches (30 + n) are not searched.
    g_active = {30};
    g_slots = {30};
    EXPECT_EQ(Text(-102), "limit or home switch triggered");
    EXPECT_EQ(Text(-101), "emergency stop switch triggered");
}

TEST(ErrorTextSources, SignalNamesComeFromTheIoMapping)
{
    int names[9] = {1, 2, 3};
    GetAxisConfig().Build(names);
    SetErrorSignalTextSource(nullptr);
    SetErrorInputStateSource(&FakeInput);
    // The default source: the global mapping, which has the alarm slot.
    ASSERT_NE(GetIoMapping().GetInputSignal(2), nullptr);
    g_active = {41};
    EXPECT_EQ(Error_t(-103).GetText(), "Alarm triggered: alarm 1");
    EXPECT_EQ(Error_t(-102).GetText(), "limit or home switch triggered: limit+ axis Y");
    SetErrorInputStateSource(nullptr);
    g_active.clear();
}
