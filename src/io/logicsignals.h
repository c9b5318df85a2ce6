// What the logic array and the I/O conditions read and write of a machine:
// its input and output signals by number.  The machine's command interface
// (BackEnd) is one.
//
// Threads: called on the thread that runs the logic pass or evaluates the
// condition (a machine's worker, or the caller of a BackEnd query); an
// implementation answers from its own atomics or locks.
#pragma once

class LogicSignals {
public:
    virtual ~LogicSignals() = default;
    virtual bool GetInput(int signal) = 0;
    virtual bool GetOutput(int signal) = 0;
    // `immediate`: the change goes out at once instead of with the stream.
    virtual void InternalSetOutput(int signal, bool on, bool immediate) = 0;
};
