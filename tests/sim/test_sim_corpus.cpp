// The NC corpus on the simulated machine with a clock of its own (ticks pass
// as fast as the worker runs): each program runs to its end on the machine's
// worker thread through the interpreter, and ends as it did on the recording
// stage: the same end state, error and message, the machine where the
// recorded moves took it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>

#include "config/configfiles.h"
#include "config/messages.h"
#include "interp/gcodeparser.h"
#include "motion/askmsgrequest.h"
#include "motion/machinestate.h"
#include "interp/simulation.h"
#include "tests/interp/corpus_runner.h"
#include "tests/interp/exec_fixture.h"
#include "config/transformation.h"
#include "machine/axisconfig.h"
#include "machine/tooltable.h"
#include "motion/trajectorylimits.h"

namespace {

class FastClock : public SimulationClock {
public:
    void Sleep(int ms) override
    {
        // From `realFromMs` of machine time on, each sleep also takes a
        // millisecond of real time, so that a test can reach the machine
        // in the middle of a move.
        const long at = elapsedMs.fetch_add(ms);
        const long from = realFromMs.load();
        if (from >= 0 && at >= from)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (onSleep)
            onSleep(ms);
    }
    std::atomic<long> elapsedMs{0};
    std::atomic<long> realFromMs{-1};
    std::function<void(int ms)> onSleep; // on the worker; set before the run
};

class SimRun : public ::testing::Test {
protected:
    qvtest::TempDir home;
    MachineParams savedMp;
    GeneralParams savedGp;
    AxisConfig savedAc;
    MessageRing messages;
    std::unique_ptr<MachineState> state;
    std::unique_ptr<GCodeParser> parser;
    FastClock clock;
    std::unique_ptr<Simulation> sim;

    void SetUp() override
    {
        OpenParameterFiles();
        savedMp = GetMachineParams();
        savedGp = GetGeneralParams();
        savedAc = GetAxisConfig();
        SetUpExecMachine(home.path());
        SetGlobalMessageList(&messages);
        state = std::make_unique<MachineState>("SimCorpus");
        SetCurrentState(state.get());
        parser = std::make_unique<GCodeParser>();
        sim = std::make_unique<Simulation>(parser.get());
        sim->SetMachineState(state.get());
        sim->SetClock(&clock);
        ASSERT_TRUE(sim->Start());
    }
    void TearDown() override
    {
        sim.reset();
        parser.reset();
        SetCurrentState(&RealState());
        state.reset();
        SetGlobalMessageList(nullptr);
        GetToolTable().Clear();
        GetMachineParams() = savedMp;
        GetGeneralParams() = savedGp;
        GetAxisConfig() = savedAc;
    }

    bool WaitIdle()
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (sim->GetState() & (BackEnd::stateBusy | BackEnd::statePaused)) {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
};

class SimCorpus : public SimRun, public ::testing::WithParamInterface<std::string> {};

TEST_P(SimCorpus, RunsToTheRecordedEnd)
{
    const std::string name = GetParam();
    const std::vector<std::string> want = corpus::Expected(name);
    if (want.empty())
        GTEST_SKIP() << "no expected calls for " << name;
    const auto file = corpus::Prepare(home.path(), name);
    parser->NewMainFile(wxString::FromUTF8(file.string()));
    parser->SetTarget(sim.get(), state.get());
    sim->RunProgram();
    ASSERT_TRUE(WaitIdle()) << name;

    std::vector<std::string> got;
    for (const wxString& m : messages.GetLines())
        got.push_back("P " + std::string(m.utf8_str()));
    char buf[160];
    snprintf(buf, sizeof buf, "end=%d", parser->GetEndState());
    got.push_back(buf);
    if (!parser->IsOk()) {
        int line = 0, column = 0, length = 0;
        parser->GetErrorPosition(line, column, length);
        snprintf(buf, sizeof buf, "error=%d line=%d column=%d", parser->GetErrorCode(), line, column);
        got.push_back(buf);
    }
    AxisVector m;
    sim->GetActualPosition(m);
    snprintf(buf, sizeof buf, "at %.3f %.3f %.3f", m[0], m[1], m[2]);
    got.push_back(buf);

    std::vector<std::string> expected = corpus::LinesStartingWith(want, "P ");
    for (const char* prefix : {"end=", "error=", "at "})
        for (const std::string& s : corpus::LinesStartingWith(want, prefix))
            expected.push_back(s);
    EXPECT_EQ(got, expected) << name;

    // The completion state of the machine.
    const int st = sim->GetState();
    EXPECT_EQ((st & BackEnd::stateError) != 0, !parser->IsOk()) << name;
    EXPECT_NE(st & BackEnd::stateComplete, 0) << name;
}

// The operator answers a prompt with 7.
int AnswerSeven(AskMsgRequest& request)
{
    if (request.GetInputCount() > 0)
        request.GetInput(0).text = "7";
    return wxID_OK;
}

TEST_F(SimRun, APromptPausesTheMachineUntilItIsAnsweredAndContinued)
{
    SetAskMsgPresenter(&AnswerSeven);
    qvtest::WriteFile(home / "ask.nc", "%\nG0 X1\nASKINT \"how far?\" I1 J10\nG0 X=#0\nM30\n");
    parser->NewMainFile(wxString::FromUTF8((home / "ask.nc").string()));
    parser->SetTarget(sim.get(), state.get());
    sim->RunProgram();
    // The machine waits in its pause, not busy, with the prompt pending.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((sim->GetState() & (BackEnd::statePaused | BackEnd::stateBusy)) != BackEnd::statePaused &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_EQ(sim->GetState() & (BackEnd::statePaused | BackEnd::stateBusy), BackEnd::statePaused);
    ASSERT_NE(pendingPrompt.load(), nullptr);
    EXPECT_TRUE(parser->ShowAskDialog());
    sim->ContinueProgram();
    ASSERT_TRUE(WaitIdle());
    SetAskMsgPresenter(nullptr);
    EXPECT_TRUE(parser->IsOk()) << parser->GetErrorText().utf8_str().data();
    EXPECT_EQ(parser->GetEndState(), END_M30);
    AxisVector m;
    sim->GetActualPosition(m);
    EXPECT_NEAR(m[0], 7, 1e-9);
}

// The operator types 7 into the prompt while the run ends on the machine's
// side (the simulated machine's stop, as an e-stop or a limit ends it on the
// real one); the dialog closes with OK only after the run has unwound.
Simulation* g_endingMachine = nullptr;
int AnswerSevenAfterTheRunEnded(AskMsgRequest& request)
{
    g_endingMachine->StopProgram(false);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((g_endingMachine->GetState() & (BackEnd::stateBusy | BackEnd::statePaused)) &&
           std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    return AnswerSeven(request);
}

// A run that ends while the window shows its prompt withdraws the prompt:
// the window's answer is dropped (the prompt, the state of a command text
// or a macro and the machine's #0 are left alone) and the window is told
// the run does not go on.
TEST_F(SimRun, APromptOfARunThatEndedWhileItWasOpenDropsTheAnswer)
{
    struct Case {
        const char* what;
        const char* program; // the main program, or a command text
        bool commandText;
    };
    const Case cases[] = {
        {"main program", "%\nG0 X1\nASKINT \"how far?\" I1 J10\nG0 X=#0\nM30\n", false},
        {"command text", "G0 X1\nASKINT \"how far?\" I1 J10\nG0 X=#0\n", true},
        {"macro", "%\nG0 X1\nM10\nG0 X=#0\nM30\n", false},
    };
    const std::string ask = "ASKINT \"how far?\" I1 J10\nM99\n";
    qvtest::WriteFile(home / "macros" / "M10.txt", "%\n" + ask + "Simulation\n" + ask);
    g_endingMachine = sim.get();
    SetAskMsgPresenter(&AnswerSevenAfterTheRunEnded);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state->SetVar(0, 2);
        parser->SetTarget(sim.get(), state.get());
        if (c.commandText) {
            sim->RunMdi(c.program);
        } else {
            qvtest::WriteFile(home / "ask.nc", c.program);
            parser->NewMainFile(wxString::FromUTF8((home / "ask.nc").string()));
            sim->RunProgram();
        }
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((sim->GetState() & (BackEnd::statePaused | BackEnd::stateBusy)) != BackEnd::statePaused &&
               std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ASSERT_EQ(sim->GetState() & (BackEnd::statePaused | BackEnd::stateBusy), BackEnd::statePaused);
        ASSERT_NE(pendingPrompt.load(), nullptr);
        // The window's handler, as its tick calls it.
        EXPECT_FALSE(parser->ShowAskDialog());
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(pendingPrompt.load(), nullptr);
        EXPECT_DOUBLE_EQ(state->GetVar(0), 2);
        EXPECT_NE(sim->GetState() & BackEnd::stateBreak, 0);
        AxisVector m;
        sim->GetActualPosition(m);
        EXPECT_NEAR(m[0], 1, 1e-9);
        // The window stops the machine it found not waiting any more, which
        // is idle already.
        sim->StopProgram(false);
        EXPECT_TRUE(WaitIdle());
    }
    SetAskMsgPresenter(nullptr);
    g_endingMachine = nullptr;
}

// The knife on every start angle, in demo mode with the knife set's pen
// macros: wherever an earlier job left C, the knife turns to the start
// direction of the cut above the material, and C runs on without a jump
// through the arc, the line after it and the stop-and-turn at the corner.
struct KnifeCase {
    double c0;
    bool clockwise;
};
void PrintTo(const KnifeCase& k, std::ostream* os)
{
    *os << "C" << k.c0 << (k.clockwise ? " clockwise" : " counter-clockwise");
}

class SimKnife : public SimRun, public ::testing::WithParamInterface<KnifeCase> {};

TEST_P(SimKnife, TurnsAboveTheMaterialAndCutsWithoutAJumpOfC)
{
    const KnifeCase k = GetParam();
    int names[9] = {1, 2, 3, 6, 0, 0, 0, 0, 0}; // X Y Z C
    GetAxisConfig().Build(names);
    GetMachineParams().Axis[5].MaxVelocity = 360;
    GetMachineParams().Axis[5].MinPosition = -100000;
    GetMachineParams().Axis[5].MaxPosition = 100000;
    GetMachineParams().ClampAxes();
    GetGeneralParams().MachineType = 3;
    for (const char* m : {"M14.txt", "M15.txt"})
        std::filesystem::copy_file(std::filesystem::path(QV_SOURCE_DIR) / "resources/macros/Knife" / m,
                                   home / "macros" / m, std::filesystem::copy_options::overwrite_existing);
    // Tool 5, a tangential knife, in the holder.
    ToolRecord knife;
    knife.number = 5;
    knife.place = 5;
    knife.type = 13;
    GetToolTable().AddTool(knife);
    state->SetVar(920, 5);
    state->SetVar(921, 5);
    // A half circle from its start angle 0 (direction +90 counter-clockwise,
    // -90 clockwise), a line on in the end direction, a corner of 30 degrees.
    const char* arc = k.clockwise ? "G2 X50 Y100 I-25 J0 F1000\nG1 X50 Y150\nG1 X55 Y158.660\n"
                                  : "G3 X50 Y100 I-25 J0 F1000\nG1 X50 Y50\nG1 X55 Y41.340\n";
    char text[400];
    snprintf(text, sizeof text, "%%\nG21 G90\nG0 Z10\nG0 C%g\nG0 X100 Y100\nG1 Z-1 F300\n%sG0 Z10\nM30\n", k.c0,
             arc);
    qvtest::WriteFile(home / "knife.nc", text);

    struct Sample {
        double c;
        bool down;
    };
    std::vector<Sample> samples;
    const Transformation* t = state->GetActiveTransformation();
    clock.onSleep = [&](int ms) {
        if (ms != Simulation::TickMs)
            return;
        AxisVector m;
        sim->GetActualPosition(m);
        samples.push_back({m[5], t->ToWorkpiece(m)[2] < -0.5});
    };
    parser->NewMainFile(wxString::FromUTF8((home / "knife.nc").string()));
    parser->SetTarget(sim.get(), state.get());
    sim->RunProgram();
    ASSERT_TRUE(WaitIdle());
    clock.onSleep = nullptr;
    EXPECT_TRUE(IsTangentialTool());
    SetTangentialTool(false);
    ASSERT_TRUE(parser->IsOk()) << parser->GetErrorText().utf8_str().data();

    const double c1 = NearestTurn(k.clockwise ? -90 : 90, k.c0);
    double travelled = 0;
    bool cut = false;
    for (size_t i = 1; i < samples.size(); ++i) {
        if (!samples[i].down || !samples[i - 1].down)
            continue;
        if (!cut) {
            EXPECT_NEAR(samples[i - 1].c, c1, 0.01) << "the knife enters the material turned the short way";
        }
        cut = true;
        const double step = samples[i].c - samples[i - 1].c;
        EXPECT_LT(std::fabs(step), 10.0) << "C jumps in the material from " << samples[i - 1].c << " at " << i;
        travelled += std::fabs(step);
    }
    EXPECT_TRUE(cut);
    // 180 degrees of the arc and the 30 of the corner.
    EXPECT_NEAR(travelled, 210, 1);
}

INSTANTIATE_TEST_SUITE_P(StartAngles, SimKnife, ::testing::ValuesIn([] {
                             std::vector<KnifeCase> v;
                             for (double c0 : {-390.0, -270.0, -180.0, 0.0, 170.0, 190.0, 370.0, 725.0})
                                 for (bool cw : {false, true})
                                     v.push_back({c0, cw});
                             return v;
                         }()),
                         [](const ::testing::TestParamInfo<KnifeCase>& i) {
                             const int c = static_cast<int>(i.param.c0);
                             return (c < 0 ? "CMinus" + std::to_string(-c) : "C" + std::to_string(c)) +
                                    (i.param.clockwise ? "Clockwise" : "CounterClockwise");
                         });

// A program stopped in a cut, in G90 and in G91: the stop macro lifts Z to
// the safe height (not by it) and switches the spindle and coolant off.
TEST_F(SimRun, AStoppedProgramStillRunsItsStopMacroToRetractAndSwitchTheSpindleAndCoolantOff)
{
    // The shipped stop macro of a mill, with retract, spindle off and
    // coolant off chosen in the settings.
    std::filesystem::copy_file(std::filesystem::path(QV_SOURCE_DIR) / "resources/macros/Mill/PrgStop.txt",
                               home / "macros/PrgStop.txt");
    GeneralParams& gp = GetGeneralParams();
    gp.RetractZ = gp.SpindleOff = gp.CoolantOff = true;
    for (const char* modes : {"G90", "G91"}) {
        SCOPED_TRACE(modes);
        if (std::string(modes) != "G90") {
            // A fresh machine and interpreter.
            sim.reset();
            parser = std::make_unique<GCodeParser>();
            sim = std::make_unique<Simulation>(parser.get());
            sim->SetMachineState(state.get());
            sim->SetClock(&clock);
            ASSERT_TRUE(sim->Start());
        }
        clock.realFromMs = 5000; // the cut has gone 40 mm or so
        qvtest::WriteFile(home / "cut.nc",
                          "%\nG0 X0 Y0 Z-5\n" + std::string(modes) + "\nM3 S1000\nM8\nG1 X400 F600\nM30\n");
        parser->NewMainFile(wxString::FromUTF8((home / "cut.nc").string()));
        parser->SetTarget(sim.get(), state.get());
        sim->RunProgram();
        // Stopped in the middle of the cut, with the spindle and coolant on.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        AxisVector m;
        while (std::chrono::steady_clock::now() < limit) {
            sim->GetActualPosition(m);
            if (m[0] > 10)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_GT(m[0], 10);
        ASSERT_NE(sim->GetActualSpindle(), 0.0);
        sim->StopProgram(false);
        ASSERT_TRUE(WaitIdle());
        EXPECT_TRUE(sim->GetState() & BackEnd::stateBreak);
        EXPECT_FALSE(sim->GetState() & BackEnd::stateComplete);
        sim->GetActualPosition(m);
        EXPECT_LT(m[0], 399);
        EXPECT_EQ(sim->GetActualSpindle(), 0.0);
        EXPECT_FALSE(state->TestModeBit(MODE_SPINDLE_CW));
        EXPECT_FALSE(state->TestModeBit(MODE_COOLANT_M8));
        AxisVector safe = state->GetPosition();
        safe[2] = state->GetSafeZ();
        EXPECT_GT(m[2], -5.0);
        EXPECT_NEAR(m[2], state->GetActiveTransformation()->ToMachine(safe)[2], 1e-6) << "retracted to the safe Z";
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, SimCorpus, ::testing::ValuesIn(corpus::Programs()), corpus::TestName);

} // namespace
