/*
 * Derives the flags `on`, `active` and `changed` from two mode bits, enable and program, and from
 * whether a program runs. BeginProgram and EndProgram bracket the run.
 */
#include "motion/frontend.h"

#include "motion/machinestate.h"

bool ThcState::TestBit(int bit) const { return machineState && machineState->TestModeBit(bit); }

void ThcState::WriteBit(int bit, bool value)
{
    if (machineState)
        machineState->SetModalFlag(bit, value);
}

void ThcState::BeginProgram()
{
    programRunning.store(true);
    on.store(false);
}

void ThcState::EndProgram()
{
    programRunning.store(false);
    active.store(false);
    // Outside a run, `on` follows the enable bit alone.
    on.store(TestBit(EnableBit));
}

bool ThcState::ProgramOn()
{
    // Stored even while disabled, so that a later SetEnable(true) during the run can activate it.
    WriteBit(ProgramBit, true);
    if (TestBit(EnableBit) && programRunning.load()) {
        on.store(true);
        // The exchange tells whether `active` was already set, so a repeated call returns false.
        const bool was = active.exchange(true);
        changed.store(true);
        return !was;
    }
    return false;
}

void ThcState::ProgramOff()
{
    WriteBit(ProgramBit, false);
    if (programRunning.load())
        on.store(false);
    active.store(false);
}

// Reads and clears in one step; several changes before a call are reported as one.
bool ThcState::TakeChanged() { return changed.exchange(false); }

bool ThcState::SetEnable(bool enable)
{
    WriteBit(EnableBit, enable);
    on.store(enable);
    if (!programRunning.load())
        return false;
    if (enable && TestBit(ProgramBit) && !active.load()) {
        active.store(true);
        return true;
    }
    if (!enable && active.load()) {
        active.store(false);
        return true;
    }
    return false;
}
