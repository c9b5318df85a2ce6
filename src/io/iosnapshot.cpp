/*
 * Copies the signal table into plain values and rebuilds the table from them later. Restore first
 * releases the inputs and outputs of the whole number range, then assigns the copied ones again
 * through the mapping's own calls instead of writing pins directly. After each assignment the
 * remaining copied fields are written over the live entry.
 */
#include "io/iosnapshot.h"

#include "io/iomapping.h"

void IoSignalSnapshot::Take(const IoMapping& io)
{
    auto lock = io.Lock();
    m_inputs.clear();
    m_outputs.clear();
    for (int n = 0; n < IO_SIGNAL_COUNT; ++n) {
        if (const InputSignal* s = io.GetInputSignal(n))
            m_inputs.push_back({static_cast<const Signal&>(*s), s->pin, s->invert});
        if (const OutputSignal* s = io.GetOutputSignal(n)) {
            // Only the Signal part and the safety level are kept; the live state, the resend flag
            // and the module pointers are not.
            Output o{static_cast<const Signal&>(*s), {}, s->SafetyLevel};
            for (const IoPin& p : s->pins)
                if (p.IsUsed())
                    o.pins.push_back(p);
            m_outputs.push_back(o);
        }
    }
    m_taken = true;
}

bool IoSignalSnapshot::Restore(IoMapping& io) const
{
    if (!m_taken)
        return true;
    auto lock = io.Lock();
    // Everything assigned now is given back first, so that each pin of the
    // copy is free again for its old signal.
    for (int n = 0; n < IO_SIGNAL_COUNT; ++n) {
        io.ReleaseInput(n);
        io.ReleaseOutput(n);
    }
    bool ok = true;
    for (const Input& in : m_inputs) {
        const Signal& s = in.signal;
        // The analogue call takes no inversion, which is why it is set on the live entry below.
        const bool done = s.HasRange ? io.AssignAnalogInput(s.number, in.pin, s.MinVal, s.MaxVal, s.MinReg, s.MaxReg,
                                                            s.name)
                                     : io.AssignInput(s.number, in.pin, in.invert, s.name);
        if (!done) {
            ok = false;
            io.AssignInput(s.number, IoPin(), in.invert, s.name);
        }
        if (InputSignal* live = io.GetInputSignal(s.number)) {
            static_cast<Signal&>(*live) = s;
            live->invert = in.invert;
            // Must follow the copy above, which overwrites the flag: an input whose register was
            // refused is left without a range.
            live->HasRange = done && s.HasRange;
        }
    }
    for (const Output& out : m_outputs) {
        const Signal& s = out.signal;
        if (OutputSignal* live = io.GetOutputSignal(s.number))
            live->HasRange = false;
        if (s.HasRange && !out.pins.empty()) {
            ok = io.AssignAnalogOutput(s.number, out.pins[0], s.MinVal, s.MaxVal, s.MinReg, s.MaxReg, s.name) && ok;
        } else {
            io.AssignOutput(s.number, IoPin(), s.name);
            // The call stands left of the && so that the remaining pins are still tried after one
            // has failed.
            for (const IoPin& p : out.pins)
                ok = io.AssignOutput(s.number, p, s.name) && ok;
        }
        if (OutputSignal* live = io.GetOutputSignal(s.number)) {
            static_cast<Signal&>(*live) = s;
            live->SafetyLevel = out.safetyLevel;
        }
    }
    return ok;
}
