/*
 * Checks how a condition is built term by term and evaluated, and then how a bare stage and the
 * THC switch behave. Terms are added operands first and operator last. Evaluate takes signals from
 * the global currentBackEnd, nets from the global logic array and variables from the state passed
 * in. The fixture therefore installs its own machine before each test and removes it afterwards.
 * The THC tests follow two mode bits, the operator's enable and the program's request, through the
 * start and end of a run.
 */
#include <gtest/gtest.h>

#include "io/logicarray.h"
#include "machine/machineparams.h"
#include "motion/condition.h"
#include "motion/frontend.h"
#include "motion/machinestate.h"
#include "motionenv.h"

namespace {

class ConditionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        motiontest::ResetMachine();
        currentBackEnd = &machine;
    }
    void TearDown() override
    {
        // The pointer refers to a member of this fixture, which dies with the test, so it has to
        // be cleared here. The logic array is global as well; loading an empty list keeps the nets
        // of one test out of the next.
        currentBackEnd = nullptr;
        GetLogicArray().LoadLines({});
    }
    motiontest::SignalMachine machine;
};

} // namespace

TEST_F(ConditionTest, EmptyConditionIsFalse)
{
    Condition c;
    MachineState s("View");
    EXPECT_FALSE(c.Evaluate(&s));
    EXPECT_FALSE(c.Evaluate(nullptr));
}

TEST_F(ConditionTest, SignalTermsWithLogicOperators)
{
    struct Case {
        bool in3, in4;
        bool andResult, orResult;
    } cases[] = {
        {true, false, true, true},
        {true, true, false, true},
        {false, false, false, true},
        {false, true, false, false},
    };
    // The second term wants input 4 off, so {true, false} satisfies both terms and {false, true}
    // satisfies neither. That makes the last row the only one where OR fails, and the first the
    // only one where AND holds.
    for (const Case& k : cases) {
        machine.inputs[3] = k.in3;
        machine.inputs[4] = k.in4;
        for (int op : {Condition::OpAnd, Condition::OpOr}) {
            Condition c;
            c.AddSignalTerm(Condition::TermInput, 3, true);
            c.AddSignalTerm(Condition::TermInput, 4, false);
            // The operator follows its two operands, as in postfix notation.
            c.AddLogicTerm(op);
            EXPECT_EQ(c.Evaluate(nullptr), op == Condition::OpAnd ? k.andResult : k.orResult)
                << k.in3 << k.in4 << " op " << op;
        }
    }
    // NOT, outputs, and two operands without an operator (either counts).
    machine.outputs[5] = true;
    Condition n;
    n.AddSignalTerm(Condition::TermOutput, 5, true);
    // Output 5 is on, so the operand is true and NOT turns the result to false.
    n.AddLogicTerm(Condition::OpNot);
    EXPECT_FALSE(n.Evaluate(nullptr));
    Condition two;
    two.AddSignalTerm(Condition::TermInput, 9, true);  // false
    two.AddSignalTerm(Condition::TermOutput, 5, true); // true
    EXPECT_TRUE(two.Evaluate(nullptr));
    // Without a machine every signal reads off.
    currentBackEnd = nullptr;
    Condition off;
    // The term wants the signal off, so a signal that reads off without a machine makes the
    // condition true.
    off.AddSignalTerm(Condition::TermInput, 3, false);
    EXPECT_TRUE(off.Evaluate(nullptr));
    Condition bad;
    // An unknown type is refused when it is added, so the count stays 0 and Evaluate never meets
    // such a term.
    bad.AddSignalTerm(7, 3, true); // no such signal type
    EXPECT_EQ(bad.GetTermCount(), 0);
}

TEST_F(ConditionTest, NetsOfTheLogicArray)
{
    machine.inputs[3] = true;
    // The line names its target first: net 4 takes the value of input 3. The input must be set
    // before Execute, and Execute must run before Evaluate, because the condition reads the net as
    // it was last computed.
    GetLogicArray().LoadLines({"AND,#N4,#I3"});
    GetLogicArray().Execute(&machine);
    Condition c;
    c.AddSignalTerm(Condition::TermNet, 4, true);
    EXPECT_TRUE(c.Evaluate(nullptr));
    Condition d;
    // Nothing drives net 5, so it reads off and a term that wants it on fails.
    d.AddSignalTerm(Condition::TermNet, 5, true);
    EXPECT_FALSE(d.Evaluate(nullptr));
}

TEST_F(ConditionTest, VariableComparisonsUseThePositionTolerance)
{
    const double eps = GetMachineParams().PositionEpsilon;
    // With a tolerance of 0 the values at eps / 2 and 2 * eps would all be exactly 5.0, and the
    // rows that expect a difference would fail for the wrong reason.
    ASSERT_GT(eps, 0);
    MachineState s("View");
    // Half a tolerance counts as equal, two tolerances do not. CmpGreater has no such margin: 5.0
    // + eps / 2 is both equal to and greater than 5.0. For the bit test 6 & 3 = 2 gives true and 4
    // & 3 = 0 gives false. A value too large for an integer and an unknown operator both give
    // false.
    struct Case {
        double v, c;
        int op;
        bool result;
    } cases[] = {
        {5.0 + eps / 2, 5.0, Condition::CmpEqual, true},
        {5.0 + 2 * eps, 5.0, Condition::CmpEqual, false},
        {5.0 + 2 * eps, 5.0, Condition::CmpNotEqual, true},
        {5.0 + eps / 2, 5.0, Condition::CmpNotEqual, false},
        {4.0, 5.0, Condition::CmpLess, true},
        {5.0, 5.0, Condition::CmpLess, false},
        {5.0 + eps / 2, 5.0, Condition::CmpLessEqual, true},
        {5.0 - eps / 2, 5.0, Condition::CmpGreaterEqual, true},
        {5.0 - 2 * eps, 5.0, Condition::CmpGreaterEqual, false},
        {5.0 + eps / 2, 5.0, Condition::CmpGreater, true},
        {6, 3, Condition::CmpBitAnd, true},
        {4, 3, Condition::CmpBitAnd, false},
        {2.5, 1, Condition::CmpBitAnd, true}, // 2.5 is taken as 3
        {1e30, 1, Condition::CmpBitAnd, false},
        {1, 1, 7, false},
    };
    for (const Case& k : cases) {
        s.SetVar(500, k.v);
        // Terms accumulate in a condition, so each case needs a new one.
        Condition c;
        c.AddCompareTerm(500, k.c, k.op);
        EXPECT_EQ(c.Evaluate(&s), k.result) << k.v << " op " << k.op << " " << k.c;
    }
    Condition none;
    none.AddCompareTerm(500, 0.0, Condition::CmpEqual);
    EXPECT_TRUE(none.Evaluate(nullptr)); // no state: reads 0
}

TEST_F(ConditionTest, TwentyTermsAtMost)
{
    Condition c;
    // The loop stops one short of the limit and leaves a single slot, which the operator then
    // takes. IsFull must therefore change exactly at the last term.
    for (int i = 0; i < Condition::MaxTerms - 1; i++) {
        c.AddSignalTerm(Condition::TermInput, 1, false);
        EXPECT_FALSE(c.IsFull());
    }
    c.AddLogicTerm(Condition::OpAnd);
    EXPECT_TRUE(c.IsFull());
    c.AddLogicTerm(Condition::OpAnd); // ignored
    EXPECT_EQ(c.GetTermCount(), Condition::MaxTerms);
    // One AND joins only two of the operands, the rest stay without an operator. Input 1 is off
    // and each term wants it off, so the result is true however the remaining ones are joined.
    EXPECT_TRUE(c.Evaluate(nullptr));
    c.Clear();
    EXPECT_EQ(c.GetTermCount(), 0);
}

TEST_F(ConditionTest, SingleInputForTheController)
{
    Condition c;
    int signal = 0;
    bool expected = false;
    c.AddSignalTerm(Condition::TermInput, 12, true);
    // GetSingleInput succeeds only for a condition made of one input term, and then returns the
    // signal number and the wanted level through its references. A second term or an output in
    // place of the input makes it return false.
    ASSERT_TRUE(c.GetSingleInput(signal, expected));
    EXPECT_EQ(signal, 12);
    EXPECT_TRUE(expected);
    c.AddSignalTerm(Condition::TermInput, 13, true);
    EXPECT_FALSE(c.GetSingleInput(signal, expected));
    Condition o;
    o.AddSignalTerm(Condition::TermOutput, 12, true);
    EXPECT_FALSE(o.GetSingleInput(signal, expected));
}

// ---------------------------------------------------------------- stages

namespace {
// Gives the motion calls empty bodies, so that what the test sees comes from the FrontEnd base
// alone.
class NullStage : public FrontEnd {
public:
    void AddLine(const AxisVector&, double, bool, Condition*, bool) override {}
    void AddArc(const AxisVector&, const Point3&, double, int, bool) override {}
    void AddCmd(const NcCommand&) override {}
};
} // namespace

TEST(FrontEnd, DefaultsOfAStage)
{
    NullStage stage;
    MachineState s("View");
    EXPECT_EQ(stage.GetLevel(), 0);
    EXPECT_EQ(stage.GetRunMode(), 0);
    stage.SetLine(42);
    EXPECT_EQ(stage.GetLine(), 42);
    AxisVector p = motiontest::Vec(1, 2, 3);
    stage.GetPosition(p); // untouched
    EXPECT_EQ(p[0], 1);
    stage.SetMachineState(&s);
    EXPECT_EQ(stage.GetMachineState(), &s);
    // The stage passes its state on to its ThcState, so SetMachineState has to come before this
    // call.
    stage.GetThcState().SetEnable(true); // reaches the state's mode bit 18
    EXPECT_TRUE(s.TestModeBit(MODE_THC_ENABLE));

    NcCommand empty;
    EXPECT_EQ(empty.code, 0);
    EXPECT_EQ(empty.number, 0);
    EXPECT_EQ(empty.condition, nullptr);
    NcCommand m('M', 3);
    EXPECT_EQ(m.code, 'M');
    EXPECT_EQ(m.value, 0.0);
}

TEST(ThcState, OperatorEnableAndProgramRequest)
{
    MachineState s("View");
    ThcState thc;
    // SetEnable and ProgramOn return whether the call changed the active state, not whether the
    // bit was stored.
    thc.SetMachineState(&s);

    // Without a run the enable is only recorded.
    EXPECT_FALSE(thc.SetEnable(true));
    EXPECT_TRUE(s.TestModeBit(MODE_THC_ENABLE));
    EXPECT_TRUE(thc.IsOn());
    EXPECT_FALSE(thc.IsActive());

    thc.BeginProgram();
    // IsOn changes its meaning with the run: outside it shows the operator's enable, inside it
    // shows whether THC is active. It therefore drops to false here although the enable is still
    // set.
    EXPECT_FALSE(thc.IsOn());
    EXPECT_TRUE(thc.ProgramOn()); // M46: on with the enable
    EXPECT_TRUE(thc.IsActive());
    EXPECT_TRUE(thc.IsOn());
    EXPECT_TRUE(s.TestModeBit(MODE_THC_PROGRAM));
    EXPECT_FALSE(thc.ProgramOn()); // only the first time
    // TakeChanged clears the mark as it reads it, so one switch by the program is reported once.
    EXPECT_TRUE(thc.TakeChanged());
    EXPECT_FALSE(thc.TakeChanged());

    EXPECT_TRUE(thc.SetEnable(false)); // the operator switches it off
    EXPECT_FALSE(thc.IsActive());
    EXPECT_TRUE(thc.SetEnable(true)); // and on again: bit 17 still set
    EXPECT_TRUE(thc.IsActive());
    EXPECT_FALSE(thc.TakeChanged()); // not switched by the program
    thc.ProgramOff(); // M47
    EXPECT_FALSE(thc.IsActive());
    EXPECT_FALSE(thc.IsOn());
    EXPECT_FALSE(s.TestModeBit(MODE_THC_PROGRAM));

    thc.ProgramOn();
    thc.EndProgram();
    EXPECT_FALSE(thc.IsActive());
    EXPECT_TRUE(thc.IsOn()); // the operator's enable, whatever the program did

    // Disabled operator: a program request does not switch it on.
    thc.SetEnable(false);
    thc.BeginProgram();
    EXPECT_FALSE(thc.ProgramOn());
    EXPECT_FALSE(thc.IsActive());
    thc.EndProgram();
    EXPECT_FALSE(thc.IsOn());
    thc.SetAutomatic(true);
    EXPECT_TRUE(thc.IsAutomatic());
}
