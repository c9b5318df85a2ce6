/*
 * Delays and smooths step values with integer arithmetic, one sample per call. RingBuffer keeps
 * the samples and counts how long the input has been steady; MovingAvg builds on its Push to keep
 * a running sum. VectorFilter sends each axis through its chain, every stage feeding the next, and
 * is settled once all axis stages are.
 */
#include "motion/movingavg.h"

#include <cmath>
#include <cstring>

#include "config/logging.h"
#include "motion/motionassert.h"

// ---------------------------------------------------------------- RingBuffer

RingBuffer::RingBuffer(int length_, bool settleOnZero_) : settleOnZero(settleOnZero_)
{
    Allocate(length_);
    length = length_ > 0 ? length_ : 0;
    RingBuffer::Reset();
}

RingBuffer::~RingBuffer() { delete[] storage; }

void RingBuffer::Allocate(int n)
{
    // The mask is always a power of two less one: n = 255 gives 256 slots, n = 256 gives 512. Old
    // samples are dropped, so a Reset must follow.
    mask = 255;
    while (mask < n)
        mask = mask * 2 + 1;
    size = mask + 1;
    delete[] storage;
    storage = new int[size]();
}

void RingBuffer::SetLength(int n)
{
    if (n < 0)
        n = 0;
    // Exactly n slots are enough, since Push reads the oldest sample before overwriting its slot.
    if (size < n)
        Allocate(n);
    length = n;
    Reset();
}

int RingBuffer::Push(int x)
{
    // A window of length 0 passes the input straight through.
    const int out = length > 0 ? GetAt(length) : x;
    // Read before the store, while GetAt(1) is still the previous input. A level filter of length
    // 3, reset and then fed 5s, counts 3, 2, 1, 0 and settles on the fourth push, the first to
    // return 5.
    const int reference = settleOnZero ? 0 : GetAt(1);
    if (x != reference)
        settleCount = length;
    else if (settleCount > 0)
        settleCount--;
    storage[writeIndex] = x;
    writeIndex = (writeIndex + 1) & mask;
    return out;
}

void RingBuffer::Fill(int x)
{
    do {
        Push(x);
    } while (!IsSettled());
}

void RingBuffer::Reset()
{
    std::memset(storage, 0, sizeof(int) * static_cast<size_t>(size));
    writeIndex = 0;
    settleCount = 0;
}

// ----------------------------------------------------------------- MovingAvg

MovingAvg::MovingAvg(int length_, bool settleOnZero_) : RingBuffer(length_, settleOnZero_) {}

int MovingAvg::Push(int x)
{
    const int old = RingBuffer::Push(x);
    if (length <= 0)
        return x;
    // Length 3 fed 5, 0, 0, 0 after a reset gives 1, 2, 2, 0 with remainders 2, 1, 0, 0: all 5
    // steps come out.
    sum += x - old;
    const int a = sum + remainder;
    const int q = a / length;
    remainder = a - length * q;
    return q;
}

void MovingAvg::Fill(int x)
{
    sum = 0;
    remainder = 0;
    RingBuffer::Fill(x);
}

void MovingAvg::Reset()
{
    RingBuffer::Reset();
    sum = 0;
    remainder = 0;
}

// -------------------------------------------------------------- VectorFilter

namespace {

void DeleteAll(LinkedList& list)
{
    while (LinkedNode* node = list.RemoveFirst())
        delete node;
}

int32_t FloatBits(float f)
{
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

float BitsToFloat(int32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

} // namespace

VectorFilter::VectorFilter() = default;

VectorFilter::~VectorFilter() { Clear(); }

void VectorFilter::AddAxisFilter(int axis, RingBuffer* filter)
{
    // Ownership has passed even when the axis is refused, hence the delete.
    if (!QV_CHECK_MSG(axis >= 0 && axis < NumAxes, "axis out of range")) {
        delete filter;
        return;
    }
    axisFilters[axis].AddLast(filter);
}

// Use plain delay lines here: a MovingAvg would average the float's bit pattern as an integer.
void VectorFilter::AddScalarFilter(RingBuffer* filter) { scalarFilters.AddLast(filter); }

AxisSteps VectorFilter::DoFilter(const AxisSteps& in, double scalar)
{
    AxisSteps out;
    // Scalar filters do not count: a value may still be in their delay when this stays true.
    settled = true;
    for (int i = 0; i < NumAxes; i++) {
        int v = in[i];
        for (LinkedNode* n = axisFilters[i].GetFirst(); n; n = n->GetNext()) {
            RingBuffer* f = static_cast<RingBuffer*>(n);
            v = f->Push(v);
            if (!f->IsSettled())
                settled = false;
        }
        out[i] = v;
    }
    // The scalar filters only delay the value: its bit pattern passes
    // through unchanged.
    const float s = static_cast<float>(scalar);
    if (scalarFilters.IsEmpty()) {
        scalarOut = s;
    } else {
        const int32_t bits = FloatBits(s);
        int32_t last = bits;
        for (LinkedNode* n = scalarFilters.GetFirst(); n; n = n->GetNext())
            last = static_cast<RingBuffer*>(n)->Push(bits);
        scalarOut = BitsToFloat(last);
    }
    if (settled && IsLogEnabled(LOG_POSITION | 6))
        LogMessage(LOG_POSITION | 6, "DoFilter settled!");
    return out;
}

bool VectorFilter::GetScalarOutput(float& out)
{
    // Set even when the result is false, as for a first output of 0.
    out = scalarOut;
    if (scalarOut == lastScalarOut)
        return false;
    lastScalarOut = scalarOut;
    return true;
}

void VectorFilter::Preset(const AxisSteps& pos)
{
    long bound = 16;
    for (int i = 0; i < NumAxes; i++) {
        for (LinkedNode* n = axisFilters[i].GetFirst(); n; n = n->GetNext()) {
            RingBuffer* f = static_cast<RingBuffer*>(n);
            f->Reset();
            bound += 2L * (f->GetLength() + 1);
        }
    }
    // A cascade of level filters settles within the sum of its lengths plus
    // one cycle per stage; increment filters fed a non-zero position never do.
    for (long cycles = 0;; cycles++) {
        DoFilter(pos, 0.0);
        if (settled)
            break;
        if (!QV_CHECK_MSG(cycles < bound, "Preset: filters do not settle"))
            break;
    }
}

void VectorFilter::Clear()
{
    for (LinkedList& list : axisFilters)
        DeleteAll(list);
    DeleteAll(scalarFilters);
    settled = true;
}

void CalcFilterLengths(double v, double a, double j, double dt, int& t1, int& t2)
{
    if (!QV_CHECK_MSG(v > 0 && a > 0 && j > 0 && dt > 0, "filter parameters must be positive")) {
        t1 = t2 = 0;
        return;
    }
    // g is the time to reach v with jerk alone, peaking at acceleration j * g. With v = 4, j = 1,
    // dt = 0.5, g is 2: a = 3 is not reached and both lengths are 4; a = 1 is exceeded, giving 2
    // and 8. Rounding up keeps the ramp within the limits.
    const double g = std::sqrt(v / j);
    if (j * g <= a) {
        t1 = t2 = static_cast<int>(std::ceil(g / dt));
    } else {
        t1 = static_cast<int>(std::ceil((a / j) / dt));
        t2 = static_cast<int>(std::ceil((v / a) / dt));
    }
}
