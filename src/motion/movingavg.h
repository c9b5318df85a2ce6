// Integer moving-average filters and delay lines, run once per interpolation
// cycle on step positions or step increments.  Integer arithmetic with
// remainder carry keeps the sum of the outputs equal to the sum of the
// inputs, so no step is lost.  Push never allocates: the storage is sized
// once, to a power of two, and the index wraps by a mask.
#pragma once
#include <cstdint>

#include "config/coordinates.h"
#include "config/linkedlist.h"

// Delay line of `length` samples (a node, so that filters chain in a list).
class RingBuffer : public LinkedNode {
public:
    // settleOnZero: fed with increments, settled when the input stayed 0 for
    // `length` samples; otherwise fed with levels, settled when the input
    // stayed unchanged for `length` samples.
    RingBuffer(int length, bool settleOnZero);
    ~RingBuffer() override;

    // The sample leaving the window: the input of `length` pushes ago.
    virtual int Push(int x);
    virtual bool IsSettled() const { return settleCount == 0; }
    // Pushes x until the filter is settled (at least once).
    virtual void Fill(int x);
    // All samples 0, index 0, settled.
    virtual void Reset();

    // Storage of the smallest power of two above n, at least 256 slots.
    void Allocate(int n);
    void SetLength(int n);
    int GetLength() const { return length; }
    int GetSize() const { return size; }
    // The sample written k pushes ago.
    int GetAt(int k) const { return storage[(writeIndex - k) & mask]; }

    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

protected:
    int* storage = nullptr;
    int writeIndex = 0;
    int size = 0;
    int mask = 0;
    int length = 0;
    int settleCount = 0;
    bool settleOnZero;
};

// Moving average over `length` samples with remainder carry.
class MovingAvg : public RingBuffer {
public:
    MovingAvg(int length, bool settleOnZero);

    // The window average (integer division truncating towards zero; the
    // remainder is carried into the next sample).
    int Push(int x) override;
    // Clears sum and remainder, then fills the window with x.
    void Fill(int x) override;
    void Reset() override;

    int32_t GetSum() const { return sum; }
    int GetRemainder() const { return remainder; }

private:
    int32_t sum = 0;
    int remainder = 0;
};

// Per-axis filter cascades plus one delayed scalar channel.  Owns its
// filters.
class VectorFilter {
public:
    VectorFilter();
    virtual ~VectorFilter();

    // The filter joins the end of the axis's cascade (axis 0..8) / the
    // scalar list; ownership passes to this object.
    void AddAxisFilter(int axis, RingBuffer* filter);
    void AddScalarFilter(RingBuffer* filter);

    // One cycle: every axis through its cascade (an axis without filters
    // passes its input through), the scalar through the scalar filters (each
    // fed the input itself; the last one's output is kept; without scalar
    // filters the input passes through).
    AxisSteps DoFilter(const AxisSteps& in, double scalar);
    bool IsSettled() const { return settled; }
    // The scalar output of the last DoFilter; true only when it differs from
    // the value handed out last time.
    bool GetScalarOutput(float& out);
    // Resets every axis filter and runs DoFilter(pos, 0) until settled.  A
    // cascade that cannot settle on pos (increment filters fed a non-zero
    // value) is stopped after a bounded number of cycles and reported.
    void Preset(const AxisSteps& pos);
    // Removes and deletes every filter.
    void Clear();

    bool HasAxisFilters(int axis) const { return !axisFilters[axis].IsEmpty(); }

    VectorFilter(const VectorFilter&) = delete;
    VectorFilter& operator=(const VectorFilter&) = delete;

private:
    LinkedList axisFilters[NumAxes];
    LinkedList scalarFilters;
    bool settled = true;
    float scalarOut = 0.0f;
    float lastScalarOut = 0.0f;
};

// Lengths t1 and t2 (cycles) of two cascaded moving averages that turn a
// velocity step v into a ramp limited by acceleration a and jerk j at cycle
// time dt.  Non-positive arguments give 0 and 0 (reported).
void CalcFilterLengths(double v, double a, double j, double dt, int& t1, int& t2);
