// Work offsets and rotation reach the simulated machine (demo mode): the
// dialogs change the current machine state, an MDI line and a direct move
// run on the simulation with a fast test clock, and the machine ends where
// the offsets and the rotation put it.
#include "gui/operation/offsetdialog.h"
#include "gui/operation/prgexecstate.h"
#include "gui/operation/progressdialog.h"
#include "gui/operation/rotatedialog.h"
#include "gui/operation/runfromdialog.h"

#include "config/paths.h"
#include "gui/widgets/mytextctrl.h"
#include "machine/generalparams.h"
#include "interp/gcodeparser.h"
#include "machine/machineparams.h"
#include "motion/machinestate.h"
#include "interp/simulation.h"
#include "tests/common/testutil.h"
#include "tests/sim/simenv.h"

#include <gtest/gtest.h>
#include <wx/frame.h>

#include "config/errors.h"

#include <chrono>
#include <filesystem>
#include <cmath>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

class DemoMachine : public ::testing::Test {
protected:
    void SetUp() override
    {
        simtest::ResetMachine();
        RotateDialog::ResetShared();
        SimState().ResetTransformations();
        SimState().SetModeWord(0);
        SimState().SetPosition(AxisVector());
        SimState().SetCurrOffsetFromFile(1);
        SetCurrentState(&SimState());
        sim = std::make_unique<Simulation>(&parser);
        sim->SetMachineState(&SimState());
        sim->SetClock(&clock);
        ASSERT_TRUE(sim->Start());
        currentBackEnd = sim.get();
    }
    void TearDown() override
    {
        currentBackEnd = nullptr;
        sim.reset();
        SetCurrentState(nullptr);
        simtest::ResetMachine();
    }
    bool WaitIdle()
    {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (sim->GetState() & (BackEnd::stateBusy | BackEnd::statePaused)) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    AxisVector Position()
    {
        AxisVector p;
        sim->GetActualPosition(p);
        return p;
    }
    void RunMdi(const wxString& line)
    {
        sim->RunMdi(line);
        ASSERT_TRUE(WaitIdle()) << line;
        ASSERT_FALSE(sim->GetState() & BackEnd::stateError) << line;
    }

    GCodeParser parser;
    simtest::TestClock clock;
    std::unique_ptr<Simulation> sim;
};

} // namespace

TEST_F(DemoMachine, AWorkOffsetSetInTheDialogMovesTheMachine)
{
    OffsetDialog d(nullptr);
    d.SelectRow(1); // G55
    d.GetField(0)->ChangeValue("12.5");
    d.GetField(1)->ChangeValue("-3");
    d.GetField(2)->ChangeValue("-20");
    wxCommandEvent e;
    d.OnUse(e);
    ASSERT_TRUE(d.SaveOffsets());
    ASSERT_EQ(SimState().GetCurrTransNum(), 2);
    RunMdi("G0 X10 Y5 Z-1");
    const AxisVector p = Position();
    EXPECT_NEAR(p[0], 22.5, 1e-6);
    EXPECT_NEAR(p[1], 2, 1e-6);
    EXPECT_NEAR(p[2], -21, 1e-6);
    // "Current Position ->" takes the machine position into a row.
    d.SelectRow(3);
    d.OnCurrentPosition(e);
    EXPECT_EQ(d.GetField(0)->GetValue(), "22.5");
    EXPECT_EQ(d.GetField(2)->GetValue(), "-21.0");
}

TEST_F(DemoMachine, TheRotationLineRunsFirstAndTheRotaryAxisMovesAfterIt)
{
    GetMachineParams().WorkOffset[0][3] = 10; // G54 shifts A by 10 degrees
    SimState().SetCurrOffsetFromFile(1);
    SimState().SetPosition(SimState().GetActiveTransformation()->ToWorkpiece(Position()));
    PrgExecState run;
    run.SetReady();

    RotateDialog d(nullptr);
    d.SetCurrentAngle(0);
    d.PressStep(0, 90);
    d.SelectAxis("A");
    d.PressStep(1, 90); // A from -10 (work) to 80 (work) = 90 (machine)
    RotationRun rotation(d, Position(), SimState());
    ASSERT_EQ(rotation.GetCommand(), "G17 G68 R90.0");
    ASSERT_TRUE(rotation.HasMove());
    EXPECT_NEAR(rotation.GetMoveTarget()[3], 90, 1e-9);

    EXPECT_FALSE(rotation.TakeMove(*sim)); // not before the line was started
    rotation.Start(*sim, &run);
    EXPECT_EQ(run.GetFlags(), 0x82);
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(SimState().TestModeBit(MODE_ROTATION));
    ASSERT_TRUE(rotation.TakeMove(*sim));
    EXPECT_FALSE(rotation.TakeMove(*sim)); // once
    sim->MoveTo(rotation.GetMoveTarget(), GetMachineParams().SafeZLevel, 50, true);
    ASSERT_TRUE(WaitIdle());
    EXPECT_NEAR(Position()[3], 90, 1e-6);
    RunTick tick;
    tick.mdiRun = true;
    ApplyRunEnd(run, DecideRunEnd(tick));
    EXPECT_EQ(run.GetFlags(), 0x01);

    // The workpiece coordinates are turned by 90 degrees: X 10 of the
    // program is not X 10 from the G54 zero, and the machine stands where
    // the state's transformation puts the programmed point.
    RunMdi("G0 X10 Y0");
    const AxisVector g54 = GetMachineParams().WorkOffset[0];
    const AxisVector p = Position();
    EXPECT_GT(std::hypot(p[0] - (g54[0] + 10), p[1] - g54[1]), 1.0);
    AxisVector programmed = SimState().GetPosition();
    EXPECT_NEAR(programmed[0], 10, 1e-6);
    EXPECT_NEAR(programmed[1], 0, 1e-6);
    const AxisVector expected = SimState().GetActiveTransformation()->ToMachine(programmed);
    EXPECT_NEAR(p[0], expected[0], 1e-6);
    EXPECT_NEAR(p[1], expected[1], 1e-6);
    // 10 mm from the rotated point of X 0 Y 0, at a right angle.
    programmed[0] = 0;
    const AxisVector origin = SimState().GetActiveTransformation()->ToMachine(programmed);
    EXPECT_NEAR(std::hypot(p[0] - origin[0], p[1] - origin[1]), 10, 1e-6);
    EXPECT_NEAR(p[0] - origin[0], 0, 1e-6);
    RunMdi(RotationCommand(0)); // G69
    EXPECT_FALSE(SimState().TestModeBit(MODE_ROTATION));
}

// A run from a line: the block search leaves the state at the start line,
// the resume macro gets the approach in #0..#12, and the run starts there.
TEST_F(DemoMachine, ARunFromALineHandsTheApproachToTheResumeMacro)
{
    qvtest::TempDir files(false);
    const std::filesystem::path program = files / "part.nc";
    qvtest::WriteFile(program, "%\nG0 X10 Y20\nG1 X30 F500\nG0 Z7\nM30\n");
    const std::filesystem::path macros(Paths::GetMacroDir().utf8_string());
    std::filesystem::create_directories(macros);
    for (const char* m : {"PrgStart.txt", "PrgEnd.txt", "PrgStop.txt"})
        qvtest::WriteFile(macros / m, "%\nM99\nSimulation\nM99\n");
    qvtest::WriteFile(macros / "PrgResume.txt", "%\nM99\nSimulation\n#200=#3\n#201=#2\nM99\n");
    parser.NewMainFile(program.string());
    SimState().SetAxisVar('F', 0);
    const AxisVector g54 = simtest::WorkOffset(1);

    const RunFromPreparation prep = PrepareRunFrom(parser, SimState(), *sim, *sim, 4, 800, 1, true, nullptr);
    ASSERT_TRUE(prep.ok) << parser.GetErrorText();
    EXPECT_EQ(prep.resumeFeed, 500);
    // The approach is in machine coordinates: the program's point through
    // the active work offset.
    ASSERT_NE(g54[0], 0);
    EXPECT_NEAR(prep.approach.position[0], 30 + g54[0], 1e-9);
    EXPECT_NEAR(prep.approach.position[1], 20 + g54[1], 1e-9);
    EXPECT_EQ(SimState().GetAxisVar('F'), 800);
    EXPECT_NEAR(SimState().GetVar(3), 30 + g54[0], 1e-9);
    EXPECT_NEAR(SimState().GetVar(4), 20 + g54[1], 1e-9);
    EXPECT_EQ(SimState().GetVar(2), 3); // retract and approach at rapid XY feed
    EXPECT_EQ(SimState().GetVar(12), SimState().GetSafeZ());
    EXPECT_EQ(Position()[0], 0); // nothing moved

    sim->RunProgram();
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(parser.IsOk()) << parser.GetErrorText();
    EXPECT_NEAR(SimState().GetVar(200), 30 + g54[0], 1e-9);
    EXPECT_EQ(SimState().GetVar(201), 3);
    EXPECT_NEAR(Position()[2], 7 + g54[2], 1e-6); // the start line ran
    EXPECT_NEAR(Position()[0], 0, 1e-6);          // the lines before it did not
}

// The shipped resume macro with a work offset that differs from machine
// coordinates: it retracts, approaches the start point under G53 and selects
// the program's offset again, so the start line continues exactly where the
// line before it ended; in inch programs too, and in the G53 modes it is
// written for ("always modal" and "automatic").
TEST_F(DemoMachine, TheShippedResumeMacroApproachesTheStartPointInMachineCoordinates)
{
    struct Case {
        const char* name;
        const char* program;
        bool inch;
        int modalG53;
        bool rapid;
        double start[3]; // where line 4 ends (mm, workpiece)
        double endX;     // line 5 moves X only
    } cases[] = {
        {"metric", "%\nG54 G90 G21\nG0 X10 Y5 Z3\nG1 X30 Y20 Z-2 F500\nG1 X50\nM30\n", false, 0, true,
         {30, 20, -2}, 50},
        {"metric feed", "%\nG54 G90 G21\nG0 X10 Y5 Z3\nG1 X30 Y20 Z-2 F500\nG1 X50\nM30\n", false, 0, false,
         {30, 20, -2}, 50},
        {"automatic", "%\nG54 G90 G21\nG0 X10 Y5 Z3\nG1 X30 Y20 Z-2 F500\nG1 X50\nM30\n", false, 2, true,
         {30, 20, -2}, 50},
        {"inch", "%\nG54 G90 G20\nG0 X0.4 Y0.2 Z0.1\nG1 X1.2 Y0.8 Z-0.08 F20\nG1 X2\nM30\n", true, 0, true,
         {1.2 * 25.4, 0.8 * 25.4, -0.08 * 25.4}, 2 * 25.4},
    };
    qvtest::TempDir files(false);
    const std::filesystem::path macros(Paths::GetMacroDir().utf8_string());
    std::filesystem::create_directories(macros);
    for (const char* m : {"PrgStart.txt", "PrgEnd.txt", "PrgStop.txt"})
        qvtest::WriteFile(macros / m, "%\nM99\nSimulation\nM99\n");
    std::filesystem::copy_file(std::filesystem::path(QV_SOURCE_DIR) / "resources/macros/Mill/PrgResume.txt",
                               macros / "PrgResume.txt", std::filesystem::copy_options::overwrite_existing);
    const int modalBefore = GetGeneralParams().ModalG53;
    const AxisVector g54 = simtest::WorkOffset(1);
    ASSERT_NE(g54[0], 0);
    ASSERT_NE(g54[2], 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GetGeneralParams().ModalG53 = c.modalG53;
        const std::filesystem::path program = files / "part.nc";
        qvtest::WriteFile(program, c.program);
        parser.NewMainFile(program.string());
        SimState().SetAxisVar('F', 0);
        const RunFromPreparation prep = PrepareRunFrom(parser, SimState(), *sim, *sim, 5, 800, 1, c.rapid, nullptr);
        ASSERT_TRUE(prep.ok) << parser.GetErrorText();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(SimState().GetVar(3 + i), c.start[i] + g54[i], 1e-6) << i;
        sim->RunProgram();
        ASSERT_TRUE(WaitIdle());
        ASSERT_TRUE(parser.IsOk()) << parser.GetErrorText();
        // The start line moved X only: Y and Z are where the approach ended,
        // the start point of that line.
        const AxisVector p = Position();
        EXPECT_NEAR(p[0], c.endX + g54[0], 1e-6);
        EXPECT_NEAR(p[1], c.start[1] + g54[1], 1e-6);
        EXPECT_NEAR(p[2], c.start[2] + g54[2], 1e-6);
        EXPECT_EQ(SimState().GetCurrTransNum(), 1) << "the program's offset is in force again";
        EXPECT_EQ(SimState().TestModeBit(MODE_INCH), c.inch);
    }
    GetGeneralParams().ModalG53 = modalBefore;
}

// From line 1 (or 0) there is no block search: an error further on is not
// reached, and the approach is the machine's actual position, in machine
// coordinates whatever offset is active.
TEST_F(DemoMachine, ARunFromTheFirstLineSearchesNothing)
{
    qvtest::TempDir files(false);
    const std::filesystem::path program = files / "part.nc";
    qvtest::WriteFile(program, "%\nG777\nG0 X10\nM30\n");
    parser.NewMainFile(program.string());
    // The machine stands away from the offset's origin.
    RunMdi("G54");
    RunMdi("G0 X40 Y30");
    const AxisVector g54 = simtest::WorkOffset(1);
    AxisVector actual;
    sim->GetActualPosition(actual);
    ASSERT_NEAR(actual[0], 40 + g54[0], 1e-6);
    for (int line : {0, 1}) {
        SimState().SetVar(3, -1);
        const RunFromPreparation prep = PrepareRunFrom(parser, SimState(), *sim, *sim, line, 800, 0, false, nullptr);
        ASSERT_TRUE(prep.ok) << line;
        EXPECT_TRUE(parser.IsOk());
        EXPECT_NEAR(SimState().GetVar(3), 40 + g54[0], 1e-6) << line;
        EXPECT_NEAR(SimState().GetVar(4), 30 + g54[1], 1e-6) << line;
        EXPECT_EQ(SimState().GetVar(0), SimState().GetVar(1)) << "nothing searched, the mode unchanged";
    }
}

TEST_F(DemoMachine, ARunFromALineAfterAnErrorHandsNothingOver)
{
    qvtest::TempDir files(false);
    const std::filesystem::path program = files / "bad.nc";
    qvtest::WriteFile(program, "%\nG0 X10\nG777\nG0 Z7\nM30\n");
    parser.NewMainFile(program.string());
    SimState().SetAxisVar('F', 250);
    SimState().SetVar(3, -1);
    const RunFromPreparation prep = PrepareRunFrom(parser, SimState(), *sim, *sim, 4, 800, 0, false, nullptr);
    EXPECT_FALSE(prep.ok);
    EXPECT_NE(parser.GetErrorCode(), 0);
    EXPECT_EQ(SimState().GetAxisVar('F'), 250);
    EXPECT_EQ(SimState().GetVar(3), -1);
}

// "Abort" in the progress window of a long block search ends it with the
// user break at the next thousandth line.
TEST_F(DemoMachine, AbortInTheProgressWindowEndsTheBlockSearch)
{
    qvtest::TempDir files(false);
    const std::filesystem::path program = files / "long.nc";
    std::string text = "%\n";
    for (int i = 0; i < 3000; ++i)
        text += "G1 X" + std::to_string(i % 50) + " F600\n";
    qvtest::WriteFile(program, text + "M30\n");
    parser.NewMainFile(program.string());
    wxFrame* main = new wxFrame(nullptr, wxID_ANY, "main");
    main->Show();
    {
        int64_t now = 100;
        ProgressUpdate progress(3001, main, &parser, [&] { return now; });
        EXPECT_FALSE(main->IsEnabled());
        // A search that is not aborted runs to its end and counts its lines.
        RunFromPreparation prep = PrepareRunFrom(parser, SimState(), *sim, *sim, 2500, 800, 0, false, &progress);
        EXPECT_TRUE(prep.ok) << parser.GetErrorText();
        EXPECT_EQ(progress.GetLastPosition(), 2000);
        wxCommandEvent abort;
        progress.OnAbort(abort);
        prep = PrepareRunFrom(parser, SimState(), *sim, *sim, 2500, 800, 0, false, &progress);
        EXPECT_FALSE(prep.ok);
        EXPECT_EQ(parser.GetErrorCode(), ERR_USER_BREAK);
    }
    EXPECT_TRUE(main->IsEnabled());
    main->Destroy();
}
