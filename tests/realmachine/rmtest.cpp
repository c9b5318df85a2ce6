/*
 * Brings the global machine state to fixed values before and after tests, and implements a
 * controller that records the commands it gets instead of driving hardware. Numbered commands pass
 * from Number through Add into a buffer, and Consume carries them out by moving the executed
 * position and reference forward. The position and buffer queries answer from that executed state
 * and the remaining buffer, so a test decides by consuming how far the controller appears to have
 * got.
 */
#include "rmtest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <chrono>
#include <thread>

#include "driver/src/drivertypes.h"
#include "io/iomapping.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/machinestate.h"
#include "realmachine/spindlemapping.h"
#include "tests/common/machineenv.h"

namespace rmtest {

namespace {

// Nothing reads this pointer; it exists so that its initialiser registers the environment, hence
// maybe_unused.
[[maybe_unused]] ::testing::Environment* const s_env = qvtest::AddMachineEnvironment([] {
    StateChange::Init();
    ResetMachine();
});

} // namespace

AxisVector Vec(double x, double y, double z, double c) { return qvtest::Vec(x, y, z, 0, 0, c); }

CncVantuModule* AddMainModule()
{
    auto* main = new CncVantuModule;
    main->SetFirstPin(0);
    GetIoMapping().AddModule(main);
    return main;
}

void ResetMachine(std::initializer_list<int> extraAxes)
{
    int channels[9] = {1, 2, 3, 0, 0, 0, 0, 0, 0}; // X Y Z
    // Extra axes take the slots after X Y Z, in the order given. {6} yields 1, 2, 3, 6, 0 and so
    // on; names beyond the ninth slot are dropped.
    int k = 3;
    for (int name : extraAxes)
        if (k < 9)
            channels[k++] = name;
    GetAxisConfig().Build(channels);

    MachineParams& mp = GetMachineParams();
    for (int n = 0; n < NumAxes; ++n) {
        AxisParams& a = mp.Axis[n];
        // Starts from a default object so that a field not listed here cannot carry a value over
        // from an earlier test.
        a = AxisParams();
        a.Resolution = kResolution;
        a.MaxVelocity = 50;
        a.WorkAcceler = 500;
        a.StopAcceler = 800;
        a.MaxJumpVel = 5;
        a.MinPosition = -1000;
        a.MaxPosition = 1000;
        a.RefVelocity = 10;
        a.DisplayAxis = true;
    }
    // Has to follow the loop, which would put 50 and 500 back.
    mp.Axis[5].MaxVelocity = 360; // a knife's C turns fast
    mp.Axis[5].WorkAcceler = 3600;
    mp.BacklashEna = 0;
    mp.ClampAxes();
    mp.BaseTransformation.ClearAll();
    mp.AxisCompensation.ClearAll();
    qvtest::SetWorkOffsets([](int) { return AxisVector(); });

    GeneralParams& gp = GetGeneralParams();
    gp.MachineType = 0;
    gp.TrajectTol = 0.01;
    gp.CvAcceler = 500;
    gp.CvAccLimited = false;
    gp.MaxStopAngle = 10;
    gp.MaxBendAngle = 100;
    gp.CenterTolerance = 0.01;
    gp.MinS = 0;
    gp.MaxS = 24000;
    gp.MinPwmDuty = 0;
    gp.MaxPwmDuty = 100;
    gp.InvertPwm = false;
    gp.LaserBias = 0;
    gp.DefaultRPM = 0;
    gp.SCurveSpeed = 1e9;
    gp.SCurveRate = 0;
    gp.SCurveTime = 0;
    gp.TanStopAngle = 30;
    gp.MistNozzles = 0;
    gp.LubePulsSecs = 0;
    gp.ThcUseLimits = false;
    gp.SafetyDoorMode = 0;
    gp.HandwheelKind = 0;
    gp.WarnHomeMode = 0;
    gp.HomeAfterStop = 0;
    gp.RedundantCircuit = 0;
    gp.BrakeDelay = 0;
    gp.EnablePermanent = false;
    gp.ReducedSpeed = 0;
    gp.TreatWasZ = false;
    gp.DisplayInch = false;
    gp.PwmFreq = 0;
    gp.ThcDivider = 1;
    gp.ThcGain = 1;
    mp.HomingOrder = 0;
    mp.GantryHomeMode = false;
    mp.WheelAccFactor = 100;
    mp.WheelFilterTime = 0;

    for (int c = 0; c < NumSpindleMappings; ++c)
        GetSpindleMapping(c).Clear();
    SetTangentialTool(false);

    // Without a wired emergency-stop input the machine would see it pressed
    // (the unassigned input reads as its inversion): the planner's tests run
    // with a released one.
    GetIoMapping().AssignInputPin(1, 0, false, "emergency stop");

    MachineState& real = RealState();
    real.SetModeWord(0);
    real.SetCurrOffsetFromFile(0);
    real.SetPosition(AxisVector());
    real.SetBacklashSigns(0);
    real.SetCurrentLine(0);
    SetCurrentState(nullptr);
}

// ----------------------------------------------------------------------------

FakeController::FakeController() = default;

// Sequence numbers run through 16 bits: the first after Reset is 1, and 65535 is followed by 0.
// The record keeps the unsigned number while the caller gets it as signed 16 bits, so 32768 is
// returned as -32768. Consume converts the same way, which keeps the executed reference comparable
// with the returned one.
int FakeController::Number(Record& r)
{
    m_next = (m_next + 1) & 0xFFFF;
    r.num = m_next;
    return static_cast<int16_t>(m_next);
}

void FakeController::Add(Record r)
{
    // Stamped before the count goes up, so a position does not count itself: the first one has 0,
    // and an output sent after three positions has 3.
    r.positionsBefore = m_positions;
    if (r.kind == Record::Position)
        ++m_positions;
    records.push_back(r);
    // Only these kinds go through the buffer and are carried out in order with the motion. The
    // others are just logged.
    const bool numbered = r.kind == Record::Position || r.kind == Record::OutputSync || r.kind == Record::Pwm ||
                          r.kind == Record::Outputs;
    if (numbered) {
        m_buffer.push_back(r);
        if (consumeAtOnce)
            Consume();
    }
}

// A positive `n` carries out that many buffered records of whatever kind, not that many positions.
// A negative `n` is not counted down and empties the buffer; 0 does nothing.
void FakeController::Consume(int n)
{
    while (!m_buffer.empty() && n != 0) {
        const Record& r = m_buffer.front();
        if (r.kind == Record::Position)
            std::copy(r.counts, r.counts + 6, m_executed);
        // `r` refers to the front element, so its number must be taken before the pop.
        m_executedRef = static_cast<int16_t>(r.num);
        m_buffer.pop_front();
        if (n > 0)
            --n;
    }
}

int FakeController::BufferLevel() const
{
    // Outputs and PWM records wait in the same buffer but do not count: three positions and one
    // PWM record give a level of 3.
    return static_cast<int>(std::count_if(m_buffer.begin(), m_buffer.end(),
                                          [](const Record& r) { return r.kind == Record::Position; }));
}

std::vector<std::vector<int32_t>> FakeController::Positions() const
{
    std::vector<std::vector<int32_t>> out;
    for (const Record& r : records)
        if (r.kind == Record::Position)
            out.emplace_back(r.counts, r.counts + 6);
    return out;
}

std::vector<Record> FakeController::Of(Record::Kind kind) const
{
    std::vector<Record> out;
    for (const Record& r : records)
        if (r.kind == kind)
            out.push_back(r);
    return out;
}

std::vector<std::pair<int, int>> FakeController::MappingPairs() const
{
    std::vector<std::pair<int, int>> pairs;
    // The bytes are stored as char, so the cast keeps values above 127 from turning negative. An
    // odd last byte is left out.
    for (const Record& r : Of(Record::Mapping))
        for (size_t i = 0; i + 1 < r.bytes.size(); i += 2)
            pairs.emplace_back(uint8_t(r.bytes[i]), uint8_t(r.bytes[i + 1]));
    return pairs;
}

// Returns stream, buffer, numbering and executed position to the start. Switches such as failAll
// and the hooks keep their setting. With m_vmax at 0, SetVelocity refuses positive speeds until
// SetAcceleration has given a new limit.
void FakeController::Reset()
{
    ClearRecords();
    m_buffer.clear();
    std::fill(m_executed, m_executed + 6, 0);
    m_executedRef = 0;
    m_next = 0;
    m_vmax = 0;
}

// Drops only the log and its position count. Buffered records, numbering and the executed position
// go on, so later records count positions from 0 while their numbers continue.
void FakeController::ClearRecords()
{
    records.clear();
    m_positions = 0;
}

bool FakeController::GetModuleInfo(uint32_t, ModuleDescription* out)
{
    if (failAll)
        return false;
    *out = ModuleDescription();
    // Copying stops one byte short of the field, leaving the last byte of the fresh description as
    // the terminator of a long text.
    std::strncpy(out->product, product.c_str(), sizeof out->product - 1);
    std::strncpy(out->software, software.c_str(), sizeof out->software - 1);
    std::strncpy(out->hardware, "Hw V1.10", sizeof out->hardware - 1);
    out->word512 = bufferSize;
    return true;
}

bool FakeController::Sync(uint32_t, bool) { return !failAll; }
bool FakeController::SendNop(uint32_t)
{
    if (onSend)
        onSend();
    return !failAll;
}

// Reports what Consume has carried out, not what was sent: a position still in the buffer does not
// show here. Either output may be null.
bool FakeController::GetActualPosition(uint32_t, int32_t* counts, int n, int32_t* ref)
{
    if (failAll)
        return false;
    if (counts)
        for (int i = 0; i < n && i < 6; ++i)
            counts[i] = m_executed[i];
    if (ref)
        *ref = m_executedRef;
    return true;
}

bool FakeController::GetBufferStatus(uint32_t, int* level, int* status)
{
    // Counted before the failure check, so refused queries are included.
    ++statusQueries;
    if (failAll)
        return false;
    const int lv = BufferLevel();
    if (level)
        *level = lv;
    // Bit 0 is set while positions wait; extraStatus lets a test add further bits.
    if (status)
        *status = (lv > 0 ? 1 : 0) | extraStatus;
    return true;
}

bool FakeController::GetInputs(uint32_t, uint32_t* inputs)
{
    *inputs = inputWord;
    return !failAll;
}
bool FakeController::IsConnectionBad(uint32_t) { return false; }
bool FakeController::GetError(uint32_t, DriverError* out)
{
    *out = DriverError();
    out->code = 7;
    return true;
}
bool FakeController::CloseModule(uint32_t)
{
    ++closed;
    return true;
}

bool FakeController::SendPosition(uint32_t, const int32_t* counts, int n, int32_t* ref, int* gauge)
{
    if (failAll)
        return false;
    // Read before the new position is added, so the first one sent into an empty buffer reports 0.
    if (gauge)
        *gauge = BufferLevel();
    Record r{Record::Position};
    for (int i = 0; i < n && i < 6; ++i)
        r.counts[i] = counts[i];
    *ref = Number(r);
    // Add stores a copy, so the number has to be in the record by now.
    Add(r);
    return true;
}

bool FakeController::SetAxisPosition(uint32_t, int channel, int32_t count)
{
    // Moves the executed position directly, without a record. Channels outside 0 to 5 are ignored
    // and still succeed.
    if (channel >= 0 && channel < 6)
        m_executed[channel] = count;
    return !failAll;
}

// Sets the limit against which SetVelocity and VelocityToRaw work. With failAll the command is
// still logged and the limit still changes; only the result is false, unlike SendPosition and
// SetVelocity, which then log nothing.
bool FakeController::SetAcceleration(uint32_t, double a, double vmax, double filterTime, double, double)
{
    Record r{Record::Acceleration};
    r.value = a;
    r.value2 = vmax;
    r.value3 = filterTime;
    m_vmax = vmax;
    Add(r);
    return !failAll;
}

bool FakeController::SetVelocity(uint32_t, double v)
{
    // The factor is 1 + 0.5/65535, half a step of the scale in VelocityToRaw, so rounding noise at
    // the limit passes. With a limit of 50, about 50.00038 is still accepted.
    if (failAll || v < 0 || v > m_vmax * 1.0000076295109483)
        return false;
    Record r{Record::Velocity};
    r.value = v;
    Add(r);
    return true;
}

int FakeController::VelocityToRaw(uint32_t, double v)
{
    // With a limit of 50, a speed of 25 gives 32767.5, rounded to 32768. Without a limit the
    // result is 0, which avoids the division.
    return m_vmax > 0 ? static_cast<int>(std::lround(v / m_vmax * 65535)) : 0;
}

bool FakeController::SendCommand5(uint32_t)
{
    // Only logged: the buffered records stay, whereas ClearBuffer drops them.
    Add(Record{Record::Halt});
    return !failAll;
}

bool FakeController::ClearBuffer(uint32_t)
{
    // Dropped records are not carried out, so the executed position and reference stay where they
    // were. The log keeps them.
    m_buffer.clear();
    Add(Record{Record::ClearBuffer});
    return !failAll;
}

bool FakeController::SetFeedOverride(uint32_t, double percent)
{
    Record r{Record::FeedOverride};
    r.value = std::clamp(percent, 0.0, 100.0);
    Add(r);
    return !failAll;
}
bool FakeController::FeedOverrideZero(uint32_t m) { return SetFeedOverride(m, 0); }
bool FakeController::FeedOverrideFull(uint32_t m) { return SetFeedOverride(m, 100); }

bool FakeController::SetSpindleOverride(uint32_t, double percent)
{
    // The hook sees the percentage as requested, the record the clamped one: 180 reaches the hook
    // as 180 and is logged as 150.
    if (onSpindleOverride)
        onSpindleOverride(percent);
    Record r{Record::SpindleOverride};
    r.value = std::clamp(percent, 0.0, 150.0);
    Add(r);
    return !failAll;
}

bool FakeController::SetOutputs(uint32_t, uint16_t word, int32_t* ref, bool)
{
    // Runs before the refusal check, so the hook can still switch refuseOutputs for this very
    // call. A refused call uses up no number and leaves `ref` untouched.
    if (onSend)
        onSend();
    if (refuseOutputs)
        return false;
    Record r{Record::Outputs};
    r.bit = word;
    *ref = Number(r);
    Add(r);
    return !failAll;
}

bool FakeController::SetOutputSync(uint32_t, uint8_t bit, bool state, int32_t* ref, bool)
{
    if (onSend)
        onSend();
    if (refuseOutputs)
        return false;
    Record r{Record::OutputSync};
    r.bit = bit;
    r.state = state;
    *ref = Number(r);
    Add(r);
    return !failAll;
}

// Unlike SetOutputSync, this output gets no number and bypasses the buffer, so it leaves the
// executed reference alone.
bool FakeController::UBufOutput(uint32_t, uint8_t bit, uint8_t state)
{
    if (onSend)
        onSend();
    if (refuseOutputs)
        return false;
    Record r{Record::UBuf};
    r.bit = bit;
    r.state = state != 0;
    Add(r);
    return !failAll;
}

bool FakeController::SetPwm(uint32_t, double duty, int32_t* ref, bool collect, double time)
{
    Record r{Record::Pwm};
    r.value = duty;
    r.value2 = time;
    r.state = collect;
    *ref = Number(r);
    Add(r);
    return !failAll;
}

bool FakeController::SendMapping(uint32_t, const uint8_t* pairs, int count)
{
    Record r{Record::Mapping};
    // `count` is in pairs, hence twice as many bytes: 3 pairs give 6.
    r.bytes.assign(reinterpret_cast<const char*>(pairs), static_cast<size_t>(2 * count));
    Add(r);
    return !failAll;
}

bool FakeController::SetThc(uint32_t, bool on, int channel, double, double voltage, double, int32_t lower,
                            int32_t upper, int32_t, int32_t, bool, bool)
{
    Record r{Record::Thc};
    r.state = on;
    r.bit = channel;
    r.value = voltage;
    r.value2 = lower;
    r.value3 = upper;
    Add(r);
    return !failAll;
}

bool FakeController::StartHandwheelJog(uint32_t, double acceleration, double velocity, double, double)
{
    Record r{Record::HandwheelMode};
    r.value = acceleration;
    r.value2 = velocity;
    Add(r);
    return !failAll;
}

bool FakeController::HandwheelJog(uint32_t, int32_t ratio, const int32_t* increments, int n)
{
    Record r{Record::HandwheelJog};
    // Here `num` holds the ratio, not a sequence number. This kind is not buffered, so Consume
    // cannot take it for a reference.
    r.num = ratio;
    for (int i = 0; i < n && i < 6; ++i)
        r.counts[i] = increments[i];
    Add(r);
    return !failAll;
}

bool FakeController::SetPar(uint32_t, uint16_t index, const int32_t* values, int count)
{
    Record r{Record::SetPar};
    r.bit = index;
    // The record keeps at most the first two values; absent ones are logged as 0.
    r.value = count > 0 ? values[0] : 0;
    r.value2 = count > 1 ? values[1] : 0;
    Add(r);
    return !failAll;
}

bool FakeController::GetPar(uint32_t, uint16_t index, int32_t* values, int count)
{
    // Only the first value of index 4 can be set by a test, through GetPar4; the rest read as 0.
    for (int i = 0; i < count; ++i)
        values[i] = index == 4 && i == 0 ? GetPar4 : 0;
    return !failAll;
}

bool FakeController::UpdateDisplay(uint32_t, uint16_t mode, const uint8_t* bytes, int length)
{
    if (onSend)
        onSend();
    Record r{Record::Display};
    r.bit = mode;
    r.bytes.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    Add(r);
    return !failAll;
}

void FakeController::Pause(int ms)
{
    ++pauses;
    // A short real pause keeps waiting loops from spinning hot.
    std::this_thread::sleep_for(std::chrono::microseconds(ms > 0 ? 200 : 0));
    // Lets a test act while the machine waits, for instance by consuming part of the buffer so
    // that a loop waiting for room can end.
    if (onPause)
        onPause(*this);
}

} // namespace rmtest
