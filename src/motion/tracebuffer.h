// The trace buffer: per controller reference number the program line, one
// value and the modal changes that belong to the motion at that reference.
// The real machine writes into it while it streams positions and reads it
// back as the controller reports its progress, so that the state "Real", its
// current line and the shown feed follow the machine, not the planner.
//
// One lock guards the indices and entries; inside it the state-change pool's
// lock is taken for the lists (always in this order).  Writers and the
// reader run on the real machine's worker thread.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>

#include "motion/machinestate.h"

class TraceBuffer {
public:
    // Read executes the passed changes on `target` (null: the state "Real").
    explicit TraceBuffer(MachineState* target = nullptr);
    virtual ~TraceBuffer();

    // Sized for n buffered positions: the smallest power of two above 2n, at
    // least 512 entries.
    void Init(int n, int startRef);
    // Disposes every pending change and starts over at ref and line.
    void Clear(int ref, int line);
    // change may be null.
    void Write(int ref, int line, double value, StateChange* change);
    // Moves all records of `list` into the entry (list is left empty).
    void WriteList(int ref, int line, double value, StateChangeList& list);
    // Executes the changes of everything the controller has passed, sets
    // the target's current line and returns the value of the entry reached.
    double Read(int ref);
    bool IsEmpty() const { return ri.load() == wi.load(); }
    int GetSize() const { return mask + 1; }

    // Signed 16-bit difference a - b: positive when a comes after b.
    static int CmpRefNum(int a, int b);

    TraceBuffer(const TraceBuffer&) = delete;
    TraceBuffer& operator=(const TraceBuffer&) = delete;

private:
    struct Entry {
        int ref = 0;
        int line = 0;
        double value = 0.0;
        StateChangeList changes;
    };

    void InternalWrite(int ref, int line, double value);
    MachineState& Target() { return target ? *target : RealState(); }

    std::unique_ptr<Entry[]> entries;
    std::atomic<int> ri{0};
    std::atomic<int> wi{0};
    int mask = -1;
    int lastRef = 0;
    std::mutex lock;
    MachineState* target;
};
