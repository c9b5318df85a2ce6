/*
 * Evaluates a postfix expression with the bits of one 32-bit word as its stack. Operand terms push
 * their result at bit 0; logic terms pop their operands and push the outcome, so terms must be
 * added operands first. Signals, nets and variables are read afresh at each evaluation.
 */
#include "motion/condition.h"

#include <cmath>

#include "config/logging.h"
#include "io/logicarray.h"
#include "machine/machineparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"

namespace {

// floor(x + 0.5) as a 64-bit integer; values beyond its range count as 0.
int64_t RoundedBits(double x)
{
    const double r = std::floor(x + 0.5);
    // The bounds lie just inside the int64_t range, beyond which the cast is undefined. The
    // negated test also catches NaN, which fails both comparisons.
    if (!(r > -9.2e18 && r < 9.2e18))
        return 0;
    return static_cast<int64_t>(r);
}

} // namespace

Condition::Condition() { Clear(); }

Condition::~Condition() = default;

void Condition::Clear()
{
    count = 0;
    results = 0;
}

void Condition::Append(const ConditionTerm& t)
{
    if (count >= MaxTerms)
        return;
    terms[count++] = t;
}

void Condition::AddSignalTerm(int type, int number, bool expected)
{
    // The range test relies on the input, output and net types being numbered consecutively from
    // 0.
    if (type < TermInput || type > TermNet)
        return;
    ConditionTerm t;
    t.type = type;
    t.number = number;
    t.expected = expected;
    Append(t);
}

void Condition::AddCompareTerm(int number, double value, int op)
{
    ConditionTerm t;
    t.type = TermCompare;
    t.number = number;
    t.compareValue = value;
    t.op = static_cast<int16_t>(op);
    Append(t);
}

void Condition::AddLogicTerm(int op)
{
    ConditionTerm t;
    t.type = TermLogic;
    t.op = static_cast<int16_t>(op);
    Append(t);
}

// Example: a true input, a false net and OpOr make the stack 1, then binary 10; the operator pops
// both and pushes 1, so the result is true. At most MaxTerms (20) pushes occur, which fit the 32
// bits.
bool Condition::Evaluate(MachineState* state)
{
    results = 0;
    BackEnd* be = currentBackEnd.load(std::memory_order_acquire);
    for (int i = 0; i < count; i++) {
        const ConditionTerm& t = terms[i];
        switch (t.type) {
        case TermInput:
            PushResult((be ? be->GetInput(t.number) : false) == t.expected);
            break;
        case TermOutput:
            PushResult((be ? be->GetOutput(t.number) : false) == t.expected);
            break;
        case TermNet:
            PushResult(GetLogicArray().GetNet(t.number) == t.expected);
            break;
        case TermCompare:
            PushResult(EvaluateComp(t, state));
            break;
        case TermLogic:
            PushResult(ApplyOperator(t.op));
            break;
        default:
            break;
        }
    }
    // Values that no operator combined act as if joined by OR: true then false leaves binary 10,
    // which is true.
    return results != 0;
}

bool Condition::EvaluateComp(const ConditionTerm& term, MachineState* state)
{
    const double v = state ? state->GetVar(term.number) : 0.0;
    const double c = term.compareValue;
    // Tested first, so that the state name is not fetched and converted when this trace level is
    // off.
    if (IsLogEnabled(LOG_TRACE | 5))
        LogMessage(LOG_TRACE | 5, "EvaluateComp() actState=%s num=%d var=%f val=%f",
                   state ? (const char*)state->GetName().utf8_str() : "", term.number, v, c);
    const double eps = GetMachineParams().PositionEpsilon;
    const double d = v - c;
    // CmpLess and CmpGreater ignore the tolerance: with eps 0.001, v 1.0005 and c 1, both
    // CmpGreater and CmpEqual hold.
    switch (term.op) {
    case CmpLess:
        return d < 0;
    case CmpLessEqual:
        return d < eps;
    case CmpEqual:
        return std::fabs(d) < eps;
    case CmpGreaterEqual:
        return d > -eps;
    case CmpGreater:
        return d > 0;
    case CmpNotEqual:
        return std::fabs(d) > eps;
    case CmpBitAnd:
        // True when at least one bit is shared: 6 and 3 share bit 1, 4 and 3 share none.
        return (RoundedBits(v) & RoundedBits(c)) != 0;
    default:
        return false;
    }
}

bool Condition::ApplyOperator(int op)
{
    // OpNot takes just this one operand and leaves the value below it on the stack. Popping an
    // empty stack gives false.
    const bool a = PopResult();
    if (op == OpNot)
        return !a;
    const bool b = PopResult();
    if (op == OpAnd)
        return a && b;
    if (op == OpOr)
        return a || b;
    return false;
}

bool Condition::GetSingleInput(int& signal, bool& expected) const
{
    if (count != 1 || terms[0].type != TermInput)
        return false;
    signal = terms[0].number;
    expected = terms[0].expected;
    return true;
}
