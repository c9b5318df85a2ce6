/*
 * Checks the state that holds position, offsets, tool, modes and variables of a machine view. Each
 * state owns six transformations, which hang below the global work transformations in the machine
 * parameters: MDI level uses the global ones, a program run the state's own. When the active
 * transformation changes, the machine position stays and the work position is recomputed. The
 * tests also cover copying and merging states, storing and reloading them through variables, the
 * spindle timer and the Z log. Since parameters, tables and the current state are global, the
 * fixture resets the machine around each test.
 */
#include <gtest/gtest.h>

#include "assertcapture.h"
#include "config/configfiles.h"
#include "config/errors.h"
#include "config/formatting.h"
#include "config/logging.h"
#include "machine/axisconfig.h"
#include "machine/machineparams.h"
#include "machine/tooltable.h"
#include "motion/machinestate.h"
#include "motionenv.h"
#include "tests/common/testutil.h"

using motiontest::Vec;
using motiontest::WorkOffset;

namespace {

void ExpectNear(const AxisVector& a, const AxisVector& b, double tol = 1e-9)
{
    for (int i = 0; i < NumAxes; i++)
        EXPECT_NEAR(a[i], b[i], tol) << "axis " << i;
}

// The tests write to global parameters and tables, so the reset runs before and after each one.
// The second reset keeps their changes from tests of other fixtures.
class MachineStateTest : public ::testing::Test {
protected:
    void SetUp() override { motiontest::ResetMachine(); }
    void TearDown() override { motiontest::ResetMachine(); }
};

} // namespace

TEST_F(MachineStateTest, NewStateHangsBelowTheGlobalTransformations)
{
    MachineState s("View");
    EXPECT_EQ(s.GetName(), "View");
    EXPECT_EQ(s.GetCurrTransNum(), 0);
    // Offset number 0 is G53 and uses the base transformation, not one of the six work
    // transformations.
    EXPECT_EQ(s.GetActiveTransformation(), &GetMachineParams().BaseTransformation);
    EXPECT_TRUE(s.GetMdiMode());
    EXPECT_TRUE(s.GetJogZoneCheck());
    EXPECT_EQ(s.GetAltZAxis(), 2);
    EXPECT_EQ(s.GetModeWord(), 0u);
    EXPECT_EQ(s.GetVar(36), -1);
    for (int i = 0; i < 6; i++) {
        // Own transformation i has the tag i + 7, so 7 to 12, and hangs below the global work
        // transformation of the same index. What a program adds to its own one thus comes on top
        // of the work offset.
        EXPECT_EQ(s.GetOwnTransformation(i).GetTag(), i + 7);
        EXPECT_EQ(s.GetOwnTransformation(i).GetParent(), &GetMachineParams().WorkTransformation[i]);
    }
    EXPECT_EQ(RealState().GetName(), "Real");
    EXPECT_EQ(SimState().GetName(), "Sim");
    EXPECT_EQ(GetCurrentState(), &RealState());
}

TEST_F(MachineStateTest, ChangingTheWorkOffsetKeepsTheMachinePosition)
{
    MachineState s("View");
    s.SetPosition(Vec(10, 20, 30));
    s.SetCurrOffsetFromFile(1); // G54
    // Offset numbers start at 1 for G54 while the array starts at 0, so number 1 uses element 0.
    EXPECT_EQ(s.GetActiveTransformation(), &GetMachineParams().WorkTransformation[0]);
    // The machine has not moved, so the same point in work coordinates is the machine position
    // less the offset.
    ExpectNear(s.GetPosition(), Vec(10, 20, 30) - WorkOffset(1));
    ExpectNear(s.GetMachinePosition(), Vec(10, 20, 30));
    // Variable 909 holds the number of the selected offset, and those from 900 on hold its value
    // for each axis.
    EXPECT_EQ(s.GetVar(909), 1);
    for (int i = 0; i < NumAxes; i++)
        EXPECT_EQ(s.GetVar(900 + i), WorkOffset(1)[i]);
    EXPECT_TRUE(s.IsToolOffsetEnabled());

    s.SetCurrTransNum(3); // G56
    ExpectNear(s.GetPosition(), Vec(10, 20, 30) - WorkOffset(3));

    // Selecting the same offset again recomputes nothing.
    const AxisVector before = s.GetPosition();
    // Changes the global offset behind the state's back. Selecting number 3 again returns without
    // looking at it, so the new value takes effect only at the next real change.
    GetMachineParams().WorkTransformation[2].SetOffset(Vec(1, 1, 1));
    s.SetCurrTransNum(3);
    EXPECT_EQ(s.GetPosition(), before);

    s.SetCurrOffsetFromFile(0); // G53
    // Leaving G56 converts the old work position with the transformation as it is now. The
    // position was the machine point less WorkOffset(3), and (1, 1, 1) is added on the way back,
    // so the machine position differs from the one at the start.
    ExpectNear(s.GetPosition(), Vec(10, 20, 30) - WorkOffset(3) + Vec(1, 1, 1));
    for (int i = 0; i < NumAxes; i++)
        EXPECT_EQ(s.GetVar(900 + i), 0.0);
    EXPECT_FALSE(s.IsToolOffsetEnabled());
    EXPECT_FALSE(s.TestModeBit(MODE_SURFACE_MAP));
}

TEST_F(MachineStateTest, OffsetIndexOutsideTheRangeIsRefused)
{
    MachineState s("View");
    s.SetCurrOffsetFromFile(2);
    const AxisVector pos = s.GetPosition();
    // The valid numbers are 0 to 6, so -1 and 7 are the nearest ones outside.
    for (int bad : {-1, 7, 100}) {
        for (int which = 0; which < 2; which++) {
            try {
                if (which == 0)
                    s.SetCurrTransNum(bad);
                else
                    s.SetCurrOffsetFromFile(bad);
                ADD_FAILURE() << "index " << bad << " accepted";
            } catch (const Error_t& e) {
                EXPECT_EQ(e.GetCode(), ERR_INDEX_RANGE);
            }
            // The number must be tested before anything is written: after the error the state
            // still stands on G55 with its transformation and position as they were.
            EXPECT_EQ(s.GetCurrTransNum(), 2);
            EXPECT_EQ(s.GetActiveTransformation(), &GetMachineParams().WorkTransformation[1]);
            EXPECT_EQ(s.GetPosition(), pos);
        }
    }
}

TEST_F(MachineStateTest, G53IsNeverOffset)
{
    qvtest::AssertCapture asserts;
    MachineState s("View");
    // A new state stands on G53, so this call aims at the global base transformation that all work
    // offsets build on. It raises the assertion and leaves the offset at zero.
    s.SetCurrOffsetVec(Vec(5, 5, 5));
    EXPECT_TRUE(asserts.Contains("G53 must not be altered"));
    ExpectNear(GetMachineParams().BaseTransformation.GetTotalOffset(), AxisVector());
}

TEST_F(MachineStateTest, ToolLengthIsInTheTransformationButNotInTheStoredOffset)
{
    MachineState s("View");
    SetCurrentState(&s);
    // The arguments are tool number, place and length. Tool and length mode are set before the
    // offset is selected, so that the selection already includes the length.
    s.SetCurrTool(3, 0, 12.5);
    s.SetModalFlag(MODE_TOOL_LENGTH, true);
    s.SetCurrOffsetFromFile(2); // G55
    const AxisVector stored = WorkOffset(2);
    // The active transformation holds the stored offset plus 12.5, while variable 902 shows the
    // stored part alone.
    EXPECT_NEAR(s.GetActiveTransformation()->GetTotalOffset()[2], stored[2] + 12.5, 1e-12);
    EXPECT_EQ(s.GetVar(902), stored[2]);
    // Storing it back gives the same stored offset.
    s.PutCurrOffsetToFile();
    ExpectNear(GetMachineParams().WorkOffset[1], stored);
    wxString v;
    // The key is made of the offset's name and the axis index, here G55 and axis 2.
    EXPECT_TRUE(ParameterTableFile.GetEntry("OffsetG55_02", v));
    EXPECT_NEAR(ParseDouble(v), stored[2], 1e-9);

    // A new global offset: the variables exclude the tool length again.
    s.SetCurrOffsetGlobal(Vec(7, 8, 20.5));
    // The global Z of 20.5 includes the tool length, which leaves 20.5 - 12.5 = 8 as the work
    // offset.
    EXPECT_EQ(s.GetVar(902), 8.0);
    // One bit for each offset number: G55 is number 2, so the mask is 4.
    EXPECT_EQ(s.GetModifiedOffsets(), 1u << 2);
    s.PutCurrOffsetToFile();
    ExpectNear(GetMachineParams().WorkOffset[1], Vec(7, 8, 8));
    s.ClearModifiedOffsets();
    EXPECT_EQ(s.GetModifiedOffsets(), 0u);
    EXPECT_FALSE(s.AreOffsetsModified());
}

TEST_F(MachineStateTest, ProgramRotationsGoIntoTheOwnTransformation)
{
    MachineState s("View");
    s.SetCurrOffsetFromFile(1);
    // With false as first argument the state leaves the global transformation and works on its own
    // one of the same number.
    s.SetCurrTransLevel(false, true); // a program run
    Transformation* own = s.GetActiveTransformation();
    EXPECT_EQ(own, &s.GetOwnTransformation(0));
    own->SetRotation(2, 90, Point3());
    // The mode bits do not follow SetRotation by themselves; this call brings them up to date.
    s.UpdateTransformation();
    EXPECT_TRUE(s.TestModeBit(MODE_ROTATION));
    EXPECT_TRUE(s.TransformationIsActive());
    // The global transformation is shared by the states, so a rotation made by a program must not
    // reach it.
    EXPECT_FALSE(GetMachineParams().WorkTransformation[0].IsRotated());
    // The point is first turned by 90 degrees from (1, 0, 0) to (0, 1, 0), then the parent adds
    // the work offset.
    ExpectNear(own->ToMachine(Vec(1, 0, 0)), Vec(0, 1, 0) + WorkOffset(1));

    // Back at MDI level the global transformation is used and the rotation
    // of the program is gone from the view.
    s.SetCurrTransLevel(true, false);
    EXPECT_EQ(s.GetActiveTransformation(), &GetMachineParams().WorkTransformation[0]);
    EXPECT_FALSE(s.TestModeBit(MODE_ROTATION));
    s.SetCurrTransLevel(false, true);
    // The next run starts without the rotation of the last one.
    EXPECT_FALSE(s.GetOwnTransformation(0).IsRotated());
}

TEST_F(MachineStateTest, SingleAxisOffsetNeedsAPlainTransformation)
{
    qvtest::AssertCapture asserts;
    MachineState s("View");
    s.SetCurrOffsetFromFile(4);
    // A single number can describe an axis only while the transformation is a plain shift. After
    // scaling, the same call raises an assertion.
    EXPECT_EQ(s.GetCurrAxisOffset(0), WorkOffset(4)[0]);
    EXPECT_EQ(asserts.Count(), 0u);
    GetMachineParams().WorkTransformation[3].SetScaling(2, 2, 2, Point3());
    s.UpdateTransformation();
    EXPECT_TRUE(s.TestModeBit(MODE_SCALING));
    s.GetCurrAxisOffset(0);
    EXPECT_TRUE(asserts.Contains("TransformationIsActive"));
}

TEST_F(MachineStateTest, AlternativeZAxisExchangesLimits)
{
    MachineState s("View");
    const MachineParams& mp = GetMachineParams();
    // The second argument picks the replacement axis: 1 leads to axis 6, and 3 in the tool table
    // test below leads to axis 8.
    s.SetToolOffset(Point3(1, 2, 3), 1); // U takes the part of Z
    EXPECT_EQ(s.GetAltZAxis(), 6);
    // Not in force yet: plain limits.
    EXPECT_EQ(s.GetAxisMin(2), mp.Axis[2].MinPosition);
    s.EnableToolOffset(true);
    // Z now has the travel of axis 6 shifted by the tool's Z offset of 3. Axis 6 gets the plain
    // limits of Z in return, and X is shifted by its own offset of 1.
    EXPECT_EQ(s.GetAxisMin(2), mp.Axis[6].MinPosition + 3);
    EXPECT_EQ(s.GetAxisMax(2), mp.Axis[6].MaxPosition + 3);
    EXPECT_EQ(s.GetAxisMin(6), mp.Axis[2].MinPosition);
    EXPECT_EQ(s.GetAxisMin(0), mp.Axis[0].MinPosition + 1);
    double v = 1e6;
    s.ClampToAxisLimits(2, v);
    EXPECT_EQ(v, mp.Axis[6].MaxPosition + 3);

    AxisVector p = Vec(10, 20, 30);
    p[6] = 5;
    AxisVector q = p;
    // X becomes 10 - 1 = 9, Z takes the 5 of axis 6, and axis 6 takes the old Z less the tool
    // offset, 30 - 3 = 27. FromAltZAxis undoes exactly this.
    s.ToAltZAxis(q);
    EXPECT_EQ(q[0], 9);
    EXPECT_EQ(q[2], 5);
    EXPECT_EQ(q[6], 27);
    s.FromAltZAxis(q);
    ExpectNear(q, p);
    s.SwapAltZAxis(q);
    EXPECT_EQ(q[2], 5);

    // A name the machine does not have leaves Z itself.
    const int xyz[9] = {1, 2, 3, 0, 0, 0, 0, 0, 0};
    // With only three axes left, the second alternative has no axis to lead to.
    GetAxisConfig().Build(xyz);
    s.SetToolOffset(Point3(), 2);
    EXPECT_EQ(s.GetAltZAxis(), 2);
}

TEST_F(MachineStateTest, ToolOffsetComesFromTheToolTable)
{
    ToolRecord rec;
    rec.number = 17;
    rec.place = -1;
    rec.offset = Point3(0.5, -0.5, 2);
    rec.altZaxis = 3; // W
    GetToolTable().AddTool(rec);
    MachineState s("View");
    s.SetCurrOffsetFromFile(1);
    // The length of 40 comes from this call; only the offset and the alternative axis are looked
    // up in the tool table, by number.
    s.SetCurrTool(17, 0, 40);
    s.UpdateToolOffset();
    EXPECT_EQ(s.GetToolNumber(), 17);
    EXPECT_EQ(s.GetToolLength(), 40);
    EXPECT_EQ(s.GetToolOffset().z, 2);
    EXPECT_EQ(s.GetAltZAxis(), 8);
    EXPECT_TRUE(s.IsToolOffsetEnabled());
    // A tool the table lacks leaves the offset alone.
    s.SetCurrTool(99, 0, 0);
    s.UpdateToolOffset();
    EXPECT_EQ(s.GetAltZAxis(), 8);
}

TEST_F(MachineStateTest, SafeZKeepsTheMachineInsideItsTravel)
{
    MachineState s("View");
    s.SetCurrOffsetFromFile(1); // Z offset -5
    EXPECT_NEAR(s.GetSafeZ(), 50, 1e-12);
    GetMachineParams().SafeZLevel = 10000;
    // Safe Z is a work coordinate, so the top of the travel is converted before it limits the
    // level: MaxPosition - (-5) = MaxPosition + 5.
    EXPECT_NEAR(s.GetSafeZ(), GetMachineParams().Axis[2].MaxPosition + 5, 1e-12);
}

TEST_F(MachineStateTest, CopiesAndMerges)
{
    MachineState parent("Real");
    parent.SetCurrOffsetFromFile(2);
    parent.SetCurrTransLevel(false, true);
    parent.GetOwnTransformation(1).SetRotation(2, 45, Point3());
    parent.UpdateTransformation();
    parent.SetPosition(Vec(1, 2, 3));
    parent.SetJogZoneCheck(false);
    parent.SetCurrentLine(77);
    parent.SetVar(5, 55);
    parent.SetVar(600, 6.5);
    parent.SetModalFlag(MODE_INCH, true);

    // The copy takes line, variables, modes and position from the parent, but its jog zone check
    // starts switched on again although the parent has it off.
    MachineState copy(parent, ".parser");
    EXPECT_EQ(copy.GetName(), "Real.parser");
    EXPECT_TRUE(copy.GetJogZoneCheck());
    EXPECT_EQ(copy.GetCurrentLine(), 77);
    EXPECT_EQ(copy.GetVar(5), 55);
    EXPECT_EQ(copy.GetVar(600), 6.5);
    EXPECT_TRUE(copy.TestModeBit(MODE_INCH));
    ExpectNear(copy.GetPosition(), Vec(1, 2, 3));
    // The copy works on its own transformations.
    EXPECT_EQ(copy.GetActiveTransformation(), &copy.GetOwnTransformation(1));
    EXPECT_TRUE(copy.GetActiveTransformation()->IsRotated());
    copy.GetOwnTransformation(1).ClearRotation();
    EXPECT_TRUE(parent.GetOwnTransformation(1).IsRotated());

    MachineState target("Sim");
    target.SetCurrentLine(5);
    target.SetVar(5, 1);
    target.SetModalFlag(MODE_ROTATION, false);
    parent.SetCurrTool(4, 2, 33);
    parent.SetOffsetsModified();
    // Merge brings in tool, offset selection, global variables and the modified mark. Name, line
    // number, MDI flag and local variables remain those of the target.
    target.Merge(parent);
    EXPECT_EQ(target.GetName(), "Sim");
    EXPECT_EQ(target.GetCurrentLine(), 5);
    EXPECT_TRUE(target.GetMdiMode()); // kept
    EXPECT_EQ(target.GetVar(5), 1);   // locals kept
    EXPECT_EQ(target.GetVar(600), 6.5);
    EXPECT_EQ(target.GetToolNumber(), 4);
    EXPECT_EQ(target.GetToolLength(), 33);
    EXPECT_EQ(target.GetCurrTransNum(), 2);
    EXPECT_TRUE(target.AreOffsetsModified());
    // Its MDI flag selects the global transformation: the machine position
    // stays where the merged view had it.
    EXPECT_EQ(target.GetActiveTransformation(), &GetMachineParams().WorkTransformation[1]);
    ExpectNear(target.GetMachinePosition(), parent.GetMachinePosition());
}

TEST_F(MachineStateTest, ModeWordBits)
{
    MachineState s("View");
    s.SetModalFlag(MODE_INCH, true);
    s.SetModalFlag(MODE_CONTINUOUS, true);
    // The mode constants are bit numbers, not masks: the two flags make 2048 + 128 = 2176.
    EXPECT_EQ(s.GetModeWord(), (1u << 11) | (1u << 7));
    s.ClearModalFlag(MODE_INCH);
    EXPECT_FALSE(s.TestModeBit(MODE_INCH));
    // Replaces the whole word, so bits 0 to 3 are set and all others are cleared.
    s.SetModeWord(0xF);
    EXPECT_TRUE(s.TestModeBit(MODE_COOLANT_M8));
    // One bit for each axis: 5 is binary 101, which sets axes 0 and 2 and leaves axis 1 clear.
    s.SetBacklashSigns(0x5);
    EXPECT_TRUE(s.GetBacklashSign(0));
    EXPECT_FALSE(s.GetBacklashSign(1));
    EXPECT_TRUE(s.GetBacklashSign(2));
}

TEST_F(MachineStateTest, StateVariablesSurviveARestart)
{
    MachineState s("Real");
    SetCurrentState(&s);
    s.SetCurrOffsetFromFile(3);
    s.SetCurrTool(12, 4, 0);
    // The G92 offset lives in the global parameters, not in the state, yet StoreStateVars saves it
    // along with the state; variable 912 is its Z value.
    GetMachineParams().WorkOffset[OffsetG92] = Vec(1, 2, 3);
    s.StoreStateVars();
    EXPECT_EQ(s.GetVar(909), 3);
    EXPECT_EQ(s.GetVar(920), 12);
    EXPECT_EQ(s.GetVar(921), 4);
    EXPECT_EQ(s.GetVar(912), 3);
    wxString v;
    ASSERT_TRUE(VariableTableFile.GetEntry("#920", v));
    EXPECT_EQ(ParseDouble(v), 12.0);

    // Cleared so that the last comparison of this part can only succeed if loading restores it.
    GetMachineParams().WorkOffset[OffsetG92] = AxisVector();
    // Variable 925 is where loading takes the tool length from.
    s.SetVar(925, 7.5);
    MachineState restarted("Real");
    restarted.CopyVars(s, 0, 100);
    restarted.LoadStateFromVarFile();
    EXPECT_EQ(restarted.GetCurrTransNum(), 3);
    EXPECT_EQ(restarted.GetToolNumber(), 12);
    EXPECT_EQ(restarted.GetToolPlace(), 4);
    EXPECT_EQ(restarted.GetToolLength(), 7.5);
    EXPECT_EQ(restarted.GetAxisVar('T'), 12);
    ExpectNear(GetMachineParams().WorkOffset[OffsetG92], Vec(1, 2, 3));

    // A work offset number outside 0..6 in the file starts at G53.
    restarted.SetVar(909, 9);
    restarted.LoadStateFromVarFile();
    EXPECT_EQ(restarted.GetCurrTransNum(), 0);
    // The variable is put right together with the selection, so the bad number is not stored
    // again.
    EXPECT_EQ(restarted.GetVar(909), 0);

    // A tool number or place that no int holds is no tool.
    restarted.SetVar(920, 1e10);
    restarted.SetVar(921, -1e12);
    restarted.LoadStateFromVarFile();
    EXPECT_EQ(restarted.GetToolNumber(), 0);
    EXPECT_EQ(restarted.GetToolPlace(), 0);
}

TEST_F(MachineStateTest, SpindleTimerAndItsVariable)
{
    MachineState s("View");
    SetCurrentState(&s);
    SetSpindleTimer(90.0);
    EXPECT_EQ(GetSpindleTimer(), 90.0);
    EXPECT_EQ(s.GetVar(929), 90.0); // #929 always reads the timer
    s.SetVar(928, 1);
    StartSpindleTimer();
    EXPECT_TRUE(IsSpindleTimerRunning());
    EXPECT_GE(GetSpindleTimer(), 90.0);
    // The timer counts on from the preset 90; the upper bound leaves half a second for the time
    // between start and reading.
    EXPECT_LT(GetSpindleTimer(), 90.5);
    StopSpindleTimer();
    EXPECT_FALSE(IsSpindleTimerRunning());
    // Stopping keeps the time counted so far.
    EXPECT_GE(GetSpindleTimer(), 90.0);
    // Timer and tangential flag are global, so this test puts both back itself.
    SetSpindleTimer(0);
    s.SetVar(928, 0);

    SetTangentialTool(true);
    EXPECT_TRUE(IsTangentialTool());
    SetTangentialTool(false);
}

TEST_F(MachineStateTest, LogZReadsTheCurrentMachine)
{
    qvtest::TempDir dir(false);
    ASSERT_TRUE(OpenLogFile(wxString::FromUTF8((dir / "log.txt").string())));
    motiontest::SignalMachine m;
    m.position = Vec(0, 0, 42);
    currentBackEnd = &m;
    MachineState s("View");
    SetCurrentState(&s);
    // The state stands on G53 without an offset, so work Z equals the machine's 42.
    LogZ("with"); // the work Z of the machine's position
    currentBackEnd = nullptr;
    LogZ("without"); // no machine: the work Z of the machine origin
    // Both the machine and the state are local to this test, so the global pointers have to let go
    // of them before it returns.
    SetCurrentState(nullptr);
    // The file is closed before it is read, so that all lines have reached it.
    CloseLogFile();
    const std::string log = qvtest::ReadFile(dir / "log.txt");
    EXPECT_NE(log.find("LogZ with 42.000000"), std::string::npos) << log;
    EXPECT_NE(log.find("LogZ without 0.000000"), std::string::npos) << log;
}
