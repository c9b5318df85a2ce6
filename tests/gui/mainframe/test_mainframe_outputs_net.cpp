// Every shipped parameter set with the macro set of its type on the
// controller (the module emulator on a veth pair), spindle and coolant
// outputs on the module's pins: the spindle, torch and coolant buttons and a
// program's M3/M4/M5 and M7/M8/M9 switch the mapped outputs; a run that ends
// by its end, by Stop (also after a feed hold) or by an error leaves every
// one of them off, and an MDI move after the Stop runs with them off; a run
// from a line brings the spindle and the coolant back as the program has
// them there.
#include "config/configfiles.h"
#include "config/language.h"
#include "config/paths.h"
#include "gui/mainframe/mainpages.h"
#include "gui/mainframe/quorvane2frame.h"
#include "gui/operation/prgexecstate.h"
#include "gui/panels/messagelist.h"
#include "gui/users/usermanagementgui.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "moduleemulator.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "realmachine/realmachine.h"
#include "tests/common/netframe.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/gui/mainframe/firststartchoices.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/tglbtn.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The module's output bits of the four outputs as this test maps them:
// spindle forward (O3) on pin 1, spindle reverse (O4) on pin 14, mist
// coolant (O7) on pin 16, flood coolant (O8) on pin 17.
constexpr uint32_t kSpindleCw = 0x1, kSpindleCcw = 0x2, kMist = 0x4, kFlood = 0x8, kAll = 0xF;

// Every pattern of the four outputs the module shows, sampled each
// millisecond on a thread of its own (the emulator runs faster than real
// time, a short switching falls between two of the window's ticks).
class OutputSampler {
public:
    explicit OutputSampler(emu::EmulatedModule& module)
        : m_module(module), m_thread([this] {
              while (!m_stop.load()) {
                  m_seen.fetch_or(1u << (m_module.Machine().OutputBits() & kAll));
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
    }
    ~OutputSampler()
    {
        m_stop = true;
        m_thread.join();
    }
    // A pattern with all of `bits` on was seen since the last Clear.
    bool SeenTogether(uint32_t bits) const
    {
        for (uint32_t p = 0; p <= kAll; ++p)
            if ((m_seen.load() >> p & 1) && (p & bits) == bits)
                return true;
        return false;
    }
    // The outputs that were on at some time since the last Clear.
    uint32_t SeenAny() const
    {
        uint32_t any = 0;
        for (uint32_t p = 0; p <= kAll; ++p)
            if (m_seen.load() >> p & 1)
                any |= p;
        return any;
    }
    void Clear() { m_seen = 0; }

private:
    emu::EmulatedModule& m_module;
    std::atomic<bool> m_stop{false};
    std::atomic<uint32_t> m_seen{0};
    std::thread m_thread;
};

class OutputsFrame : public Quorvane2Frame {
public:
    HomingAnswer AskHomingQuestion() override { return HomingAnswer::NoHoming; }
    // Run from a line with the approach, at the approach feed.
    int AskRunFrom(int, double& feed, bool& rapid) override
    {
        feed = 1000;
        rapid = false;
        return 2;
    }
};

class SetOutputsNet : public qvtest::NetFrameTest<OutputsFrame>, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        NetFrameTest::SetUp();
        if (!Ready())
            return;
        // A first start with the set, as a new user makes it.
        std::error_code ec;
        fs::remove_all(fs::path(Paths::GetMacroDir().utf8_string()), ec);
        GetGeneralParams().Language.clear();
        GetGeneralParams().MacroDir.clear();
        qvtest::FixedChoices choices(qvtest::ShippedSets() / GetParam());
        ASSERT_FALSE(RunLanguageAndFirstStart(false, choices, {}).empty()) << GetParam();
        GetGeneralParams().WarnHomeMode = WarnHomeDontCare;
        users = std::make_unique<UserManagementGui>();
        SetUserManagement(users.get());
        const_cast<UserRecord&>(users->GetCurrentUser()) = users->GetUsers()[0];
        OpenFrame([](std::string& text) {
            const std::string noOutputs = "NumOutputs=0\r\n";
            const size_t at = text.find(noOutputs);
            ASSERT_NE(at, std::string::npos);
            std::string outputs = "NumOutputs=4\r\n";
            const struct {
                int signal;
                const char* name;
                int pin;
            } map[] = {{3, "spindle", 1}, {4, "reverse", 14}, {7, "mist", 16}, {8, "flood", 17}};
            for (int i = 0; i < 4; ++i) {
                const std::string n = "0" + std::to_string(i);
                outputs += "outSignal_" + n + "=" + std::to_string(map[i].signal) + "\r\noutName_" + n + "=" +
                           map[i].name + "\r\noutSigType_" + n + "=1\r\noutPin_" + n + "=" +
                           std::to_string(map[i].pin) + "\r\n";
            }
            text.replace(at, noOutputs.size(), outputs);
        });
        if (!Ready())
            return;
        ASSERT_NE(frame->GetRealMachine(), nullptr);
        const SafetyPlc& plc = frame->GetRealMachine()->GetSafety();
        Tick([&] { return plc.GetCircuitState() == 6 || plc.GetCircuitState() == 8; }, 3.0);
        ASSERT_TRUE(Tick([&] { return frame->GetBackEnd()->GetEstopState() == BackEnd::estopReady; }, 3.0));
        UntilIdle();
    }
    void TearDown() override
    {
        qvtest::NetFrameTest<OutputsFrame>::TearDown();
        LoadLanguage("");
    }
    void AfterModules() override
    {
        SetUserManagement(nullptr);
        NetFrameTest::AfterModules();
    }
    uint32_t Outputs() { return module->Machine().OutputBits() & kAll; }
    bool UntilIdle(double seconds = 20)
    {
        return Tick([&] { return frame->GetManualAction() == ManualNone && !frame->GetBackEnd()->IsBusy(); },
                    seconds);
    }
    bool UntilOutputs(uint32_t bits, double seconds = 5)
    {
        return Tick([&] { return Outputs() == bits; }, seconds);
    }
    void Click(wxToggleButton* button)
    {
        wxCommandEvent ev(wxEVT_TOGGLEBUTTON, button->GetId());
        ev.SetEventObject(button);
        button->ProcessWindowEvent(ev);
    }
    void Mdi(const char* line)
    {
        frame->ExecuteMdiCommand(line);
        ASSERT_TRUE(UntilIdle()) << line;
    }
    void Start()
    {
        wxCommandEvent start(wxEVT_TOGGLEBUTTON, Quorvane2Frame::ID_START);
        frame->ProcessWindowEvent(start);
    }
    // Loads the program; the machine's X in machine coordinates.
    void Load(const std::string& text)
    {
        qvtest::WriteFile(dir / "outputs.nc", text);
        ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8((dir / "outputs.nc").string())));
        ASSERT_TRUE(Tick([&] { return frame->GetRunState().CanStart() && !frame->GetBackEnd()->IsBusy(); }, 10))
            << Said();
    }
    double X()
    {
        AxisVector at;
        frame->GetBackEnd()->GetActualPosition(at);
        return at[0];
    }
    // Until X stands still from one tick to the next.
    bool UntilXStands(double seconds = 10)
    {
        double last = X();
        return Tick(
            [&] {
                const double now = X();
                const bool standing = std::fabs(now - last) < 1e-6;
                last = now;
                return standing;
            },
            seconds);
    }
    bool UntilEnd(double seconds = 60)
    {
        return Tick([&] { return !frame->GetRunState().IsRunning() && !frame->GetBackEnd()->IsBusy(); }, seconds);
    }
    std::string Name() const { return qvtest::SetTestName(GetParam()); }
    // The message list, for a failure's text.
    std::string Said()
    {
        std::string all;
        for (const wxString& l : frame->GetMessageList()->GetLines())
            all += "\n  " + l.utf8_string();
        return all;
    }

    std::unique_ptr<UserManagement> users;
};

} // namespace

// The buttons the window shows for the set and the M codes switch the
// module's outputs as the window's LEDs show them.
TEST_P(SetOutputsNet, TheSpindleAndCoolantCodesAndButtonsSwitchTheMappedOutputs)
{
    const MainPages& p = frame->GetPages();
    const struct {
        wxToggleButton* button;
        uint32_t bit;
    } buttons[] = {{p.spindleCw[MainPages::OnJog], kSpindleCw},
                   {p.plasmaTorch[MainPages::OnJog], kSpindleCw},
                   {p.floodCoolant[MainPages::OnJog], kFlood},
                   {p.mistCoolant[MainPages::OnJog], kMist}};
    int shown = 0;
    for (const auto& b : buttons) {
        if (!b.button || !b.button->IsShown())
            continue;
        SCOPED_TRACE(b.button->GetLabel().utf8_string());
        ++shown;
        Click(b.button);
        ASSERT_TRUE(UntilIdle());
        EXPECT_TRUE(UntilOutputs(b.bit)) << GetParam() << ": the LED is on, the outputs 0x" << std::hex << Outputs()
                                         << Said();
        Click(b.button);
        ASSERT_TRUE(UntilIdle());
        EXPECT_TRUE(UntilOutputs(0)) << GetParam() << ": outputs 0x" << std::hex << Outputs() << Said();
    }
    EXPECT_GT(shown, 0) << GetParam();
    qvtest::SaveScreenshot(frame, "outputs_net_buttons_" + Name());

    const struct {
        const char* code;
        uint32_t outputs;
    } codes[] = {{"M3", kSpindleCw}, {"M8", kSpindleCw | kFlood}, {"M7", kSpindleCw | kMist},
                 {"M4", kSpindleCcw | kMist}, {"M9", kSpindleCcw}, {"M5", 0}};
    for (const auto& c : codes) {
        Mdi(c.code);
        EXPECT_TRUE(UntilOutputs(c.outputs)) << GetParam() << " " << c.code << ": outputs 0x" << std::hex
                                             << Outputs() << ", 0x" << c.outputs << " expected" << Said();
    }
}

// A program that switches spindle and coolant on and ends without switching
// them off, one stopped in a cut (also while a feed hold holds it), one that
// fails in its middle: each leaves every output off, and an MDI move after
// the Stop runs with them off.
TEST_P(SetOutputsNet, EveryRunEndsWithTheOutputsOff)
{
    const std::string cut = "%\nG91\nM3\nM8\nG1 X30 F300\nG1 X-30\nM5\nM9\nM30\n";
    const struct {
        const char* what;
        std::string program;
        bool stop;
        bool hold; // a feed hold before the Stop
    } runs[] = {
        {"the end", "%\nG91\nM3\nM8\nG1 X20 F600\nM7\nG1 X-20\nM30\n", false, false},
        {"a Stop", cut, true, false},
        {"an error", "%\nG91\nM3\nM8\nG1 X20 F600\nM10\nG1 X-20\nM5\nM9\nM30\n", false, false},
        {"a feed hold and a Stop", cut, true, true},
    };
    // The error comes on the machine only, where the clamping macro runs
    // its first part (the preview runs "Simulation").
    qvtest::WriteFile(fs::path(Paths::GetMacroDir().utf8_string()) / "M10.txt",
                      "#LABEL Engage clamping\r\n%\r\nG256\r\nM99\r\nSimulation\r\nM99\r\n");
    OutputSampler sampled(*module);
    // The safe height in machine coordinates.
    const int z = GetAxisConfig().AxisOfLetter('Z');
    const double safeZ =
        GetCurrentState()->GetActiveTransformation()->GetTotalOffset()[2] + GetCurrentState()->GetSafeZ();
    for (const auto& r : runs) {
        SCOPED_TRACE(r.what);
        Load(r.program);
        const double x0 = X();
        sampled.Clear();
        Start();
        ASSERT_TRUE(frame->GetRunState().IsRunning()) << Said();
        ASSERT_TRUE(Tick([&] { return sampled.SeenTogether(kSpindleCw | kFlood); }, 30))
            << GetParam() << ": outputs 0x" << std::hex << Outputs() << Said();
        if (r.stop) {
            ASSERT_TRUE(Tick([&] { return X() > x0 + 6; }, 30));
            if (r.hold) {
                frame->OnAbortOrFeedHold();
                // Until the machine stands in the cut.
                ASSERT_TRUE(UntilXStands());
                ASSERT_TRUE(frame->GetRunState().IsRunning());
                ASSERT_LT(X(), x0 + 29);
            }
            frame->OnStopButton();
        }
        ASSERT_TRUE(UntilEnd());
        EXPECT_EQ(frame->GetParser().IsOk(), !r.stop && r.program.find("M10") == std::string::npos)
            << frame->GetParser().GetErrorText();
        EXPECT_TRUE(UntilOutputs(0)) << GetParam() << " after " << r.what << ": outputs 0x" << std::hex << Outputs();
        // A set that retracts lifts Z to the safe height, not by it, though
        // the program runs in G91; the engraver's needle must come out.
        if ((GetGeneralParams().RetractZ || GetGeneralParams().MachineType == 2) && z >= 0) {
            AxisVector at;
            frame->GetBackEnd()->GetActualPosition(at);
            EXPECT_NEAR(at[z], safeZ, 0.01) << GetParam() << " after " << r.what << ": Z";
        }
        if (r.stop) {
            // An MDI move afterwards (with the feed given back after a
            // hold): nothing comes on.
            sampled.Clear();
            if (r.hold)
                frame->OnFeedResume();
            frame->ExecuteMdiCommand("G91 G1 X-5 F600");
            ASSERT_TRUE(UntilIdle());
            const uint32_t seen = sampled.SeenAny();
            EXPECT_EQ(seen, 0u) << GetParam() << ": the MDI move after the Stop ran with outputs 0x" << std::hex
                                << seen;
        }
    }
}

// A Stop while F% stands at 0 on a set that retracts at a stop: the spindle
// and the coolant go off at once, with the tool still where the override
// held it; the retract waits for the override and comes with it.
TEST_P(SetOutputsNet, AStopUnderAFeedHoldSwitchesTheOutputsOffAtOnce)
{
    if (!GetGeneralParams().RetractZ)
        GTEST_SKIP() << "the set does not retract at a stop";
    const int z = GetAxisConfig().AxisOfLetter('Z');
    ASSERT_GE(z, 0);
    const double safeZ =
        GetCurrentState()->GetActiveTransformation()->GetTotalOffset()[2] + GetCurrentState()->GetSafeZ();
    Load("%\nG91\nM3 S12000\nM8\nG1 X30 F300\nG1 X-30\nM5\nM9\nM30\n");
    const double x0 = X();
    Start();
    ASSERT_TRUE(frame->GetRunState().IsRunning()) << Said();
    ASSERT_TRUE(Tick([&] { return Outputs() == (kSpindleCw | kFlood) && X() > x0 + 6; }, 30))
        << GetParam() << ": outputs 0x" << std::hex << Outputs() << Said();
    frame->SetFeedOverride(0);
    ASSERT_TRUE(UntilXStands());
    AxisVector held;
    frame->GetBackEnd()->GetActualPosition(held);
    frame->OnStopButton();
    EXPECT_TRUE(UntilOutputs(0)) << GetParam() << ": outputs 0x" << std::hex << Outputs()
                                 << " under the feed hold after the Stop" << Said();
    AxisVector at;
    frame->GetBackEnd()->GetActualPosition(at);
    EXPECT_NEAR(at[z], held[z], 0.01) << GetParam() << ": the retract ran at F% 0";
    frame->SetFeedOverride(100);
    ASSERT_TRUE(UntilEnd()) << GetParam() << Said();
    frame->GetBackEnd()->GetActualPosition(at);
    EXPECT_NEAR(at[z], safeZ, 0.01) << GetParam() << ": Z after the Stop";
    EXPECT_EQ(Outputs(), 0u);
}

// The knife cutter's C after a turn past two turns and a cut: the module's
// count, the machine's position and the window's C are one number.
TEST_P(SetOutputsNet, TheKnifesCIsOneNumberOnTheModuleAndInTheWindow)
{
    if (GetGeneralParams().MachineType != 3)
        GTEST_SKIP() << "no knife";
    const int channel = GetAxisConfig().MasterChannel(5);
    ASSERT_GE(channel, 0);
    const double scale = frame->GetRealMachine()->GetAxisScale(channel);
    GetCurrentState()->SetVar(920, 1); // the set's knife (T1) in the holder
    const struct {
        const char* what;
        const char* program;
        double c;
        const char* shown;
    } runs[] = {
        {"G0 C725", "%\nG90 G21\nG0 Z10\nG0 C725\nM30\n", 725, "725.000"},
        // From 725: to -90 the short way (630), a half turn with the cut.
        {"a cut", "%\nG90 G21\nG0 Z10\nG0 C725\nG0 X100 Y100\nG1 Z-1 F300\nG2 X50 Y100 I-25 J0 F1000\nM30\n",
         450, "450.000"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.what);
        Load(r.program);
        Start();
        ASSERT_TRUE(UntilEnd()) << Said();
        EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
        ASSERT_TRUE(UntilIdle());
        frame->Timer1Tick();
        AxisVector at;
        frame->GetBackEnd()->GetActualPosition(at);
        EXPECT_NEAR(module->Machine().PhysicalPosition(channel) / scale, r.c, 0.01) << "the module";
        EXPECT_NEAR(at[5], r.c, 0.01) << "the machine";
        EXPECT_EQ(frame->GetPositionText(5)->GetValue(), r.shown) << "the window";
    }
}

// Run from a line with the approach: the spindle and the coolant come on
// again as the program has them at that line, before it cuts on.
TEST_P(SetOutputsNet, ARunFromALineBringsTheSpindleAndTheCoolantBack)
{
    Load("%\nG91\nM3\nM8\nG1 X10 F600\nG1 X10\nG1 X10\nG1 X-30\nM5\nM9\nM30\n");
    Start();
    ASSERT_TRUE(UntilEnd());
    ASSERT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    ASSERT_TRUE(UntilOutputs(0));
    // From the third cut, X +20 to +30 of the start.
    const double x0 = X();
    frame->SelectStartLine(7);
    Start();
    uint32_t cutting = kAll;
    int ticks = 0;
    ASSERT_TRUE(Tick(
        [&] {
            if (frame->GetRunState().IsRunning() && X() > x0 + 20.5 && X() < x0 + 29.5) {
                cutting &= Outputs();
                ++ticks;
            }
            return !frame->GetRunState().IsRunning() && !frame->GetBackEnd()->IsBusy();
        },
        60));
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    EXPECT_GT(ticks, 0) << GetParam() << ": the resumed run never cut from X+20 to X+30";
    EXPECT_EQ(cutting, kSpindleCw | kFlood) << GetParam() << ": outputs 0x" << std::hex << cutting
                                            << " while the resumed run cut";
    EXPECT_TRUE(UntilOutputs(0));
}

INSTANTIATE_TEST_SUITE_P(Sets, SetOutputsNet, ::testing::ValuesIn(qvtest::PredefinedSetFiles),
                         [](const ::testing::TestParamInfo<const char*>& i) { return qvtest::SetTestName(i.param); });
