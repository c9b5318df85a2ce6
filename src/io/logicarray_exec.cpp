// One evaluation pass of the logic array.
#include "config/logging.h"
#include "io/logicarray.h"

// An operand of any other kind, None included, reads as false before inversion, so an inverted one
// of that kind reads as true.
bool LogicArray::Evaluate(LogicSignals* target, const LogicOperand& op) const
{
    bool value = false;
    switch (op.kind) {
    case LogicOperand::Input: value = target->GetInput(op.number); break;
    case LogicOperand::Output: value = target->GetOutput(op.number); break;
    case LogicOperand::Net: value = GetNet(op.number); break;
    default: break;
    }
    return value != op.inverted;
}

// Works out one cell and writes its output. A latch that is not enabled and a delay still counting
// return early, so their output keeps what it last had.
void LogicArray::ExecuteCell(LogicSignals* target, LogicCell& cell)
{
    bool value = false;
    switch (cell.type) {
    case LogicCell::And:
        value = cell.inputCount > 0;
        // Evaluate stands before the && so that each input is read even once the result is
        // settled.
        for (int i = 0; i < cell.inputCount && i < LogicCell::MaxInputs; ++i)
            value = Evaluate(target, cell.inputs[i]) && value;
        break;
    case LogicCell::Or:
        for (int i = 0; i < cell.inputCount && i < LogicCell::MaxInputs; ++i)
            value = Evaluate(target, cell.inputs[i]) || value;
        break;
    case LogicCell::Dff:
        // The second input is the enable, tested by level: while it is true the output follows the
        // first input on each pass.
        if (!Evaluate(target, cell.inputs[1]))
            return;
        value = Evaluate(target, cell.inputs[0]);
        break;
    case LogicCell::Del: {
        const int d = cell.inputs[1].number;
        int& c = cell.delayCounter;
        if (Evaluate(target, cell.inputs[0])) {
            if (c < 0)
                c = 0;
            // With d = 3, three true passes count c to 3 and the fourth writes true. A false input
            // restarts at 0 and counts down to -3 the same way.
            if (c < d) {
                ++c;
                return;
            }
            value = true;
        } else {
            if (c > 0)
                c = 0;
            // A negative d delays only the fall: -3 lets true through at once but holds back false
            // for three passes.
            if (c > -(d < 0 ? -d : d)) {
                --c;
                return;
            }
            value = false;
        }
        break;
    }
    default:
        return;
    }
    value = value != cell.output.inverted;
    if (cell.output.kind == LogicOperand::Output) {
        target->InternalSetOutput(cell.output.number, value, true);
        LogMessage(LOG_INOUT | 6, "LogicArray Output #%d=%d", cell.output.number, value ? 1 : 0);
    } else if (cell.output.kind == LogicOperand::Net) {
        SetNet(cell.output.number, value);
        LogMessage(LOG_INOUT | 6, "LogicArray Net #%d=%d", cell.output.number, value ? 1 : 0);
    }
}

void LogicArray::Execute(LogicSignals* target)
{
    if (!target)
        return;
    // Cells run in list order, so a net set by one cell is already seen by the cells after it in
    // this pass.
    std::lock_guard<std::mutex> lock(m_cellMutex);
    LogMessage(LOG_INOUT | 6, "LogicArray Execute start");
    for (LogicCell& cell : m_cells)
        ExecuteCell(target, cell);
    LogMessage(LOG_INOUT | 6, "LogicArray Execute end");
}
