// A small boolean expression over machine signals and program variables,
// held as terms in postfix order: the stop condition of UNTIL moves and
// dwells and the condition of IF.  Built by the interpreter, evaluated on the
// thread that runs the interpreter or the machine stage that holds it.
// Holds its terms in place: building and evaluating allocate nothing.
#pragma once
#include <cstdint>

class MachineState;

struct ConditionTerm {
    int type = 0;             // Condition::TermType
    int number = 0;           // signal, net or variable number
    double compareValue = 0.0;
    bool expected = false;    // state a signal or net must have
    int16_t op = 0;           // comparison or logic operator
};

class Condition {
public:
    enum TermType { TermInput = 0, TermOutput = 1, TermNet = 2, TermCompare = 3, TermLogic = 4 };
    // Comparisons of a variable v with c (eps: the position tolerance).
    enum CompareOp {
        CmpLess = 0,         // v - c < 0
        CmpLessEqual = 1,    // v - c < eps
        CmpEqual = 2,        // |v - c| < eps
        CmpGreaterEqual = 3, // v - c > -eps
        CmpGreater = 4,      // v - c > 0
        CmpNotEqual = 5,     // |v - c| > eps
        CmpBitAnd = 6        // round(v) & round(c) != 0
    };
    enum LogicOp { OpAnd = 0, OpOr = 1, OpNot = 2 };
    static constexpr int MaxTerms = 20;

    Condition();
    virtual ~Condition();

    void Clear();
    // Types 0..2 only; any other type is ignored.  Terms beyond MaxTerms are
    // ignored as well (the interpreter refuses a condition that does not
    // fit: it tests IsFull before each term).
    void AddSignalTerm(int type, int number, bool expected);
    void AddCompareTerm(int number, double value, int op);
    void AddLogicTerm(int op);
    bool IsFull() const { return count >= MaxTerms; }
    int GetTermCount() const { return count; }
    const ConditionTerm& GetTerm(int i) const { return terms[i]; }

    // Inputs and outputs are read from the current machine, nets from the
    // logic array, variables from `state` (0 without one).  True when any
    // value is left on the stack; an empty condition is false.
    bool Evaluate(MachineState* state);
    bool EvaluateComp(const ConditionTerm& term, MachineState* state);
    bool ApplyOperator(int op);
    void PushResult(bool flag) { results = (results << 1) | (flag ? 1u : 0u); }
    bool PopResult()
    {
        const bool b = results & 1u;
        results >>= 1;
        return b;
    }
    // When the condition is exactly one input test: its signal and state.
    bool GetSingleInput(int& signal, bool& expected) const;

private:
    void Append(const ConditionTerm& t);

    ConditionTerm terms[MaxTerms];
    int count = 0;
    uint32_t results = 0;
};
