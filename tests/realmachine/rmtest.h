// Support of the real machine's tests: a program home with the parameter
// files open, a small machine parameter set, and a controller port that
// plays the controller without a network and records every record of the
// stream, so that the planner's output can be checked number by number.
#pragma once
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "config/coordinates.h"
#include "driver/src/controllerport.h"

class CncVantuModule;

namespace rmtest {

constexpr double kResolution = 1000; // steps per mm: 4000 counts per mm
constexpr double kCounts = 4 * kResolution;

// Axes X, Y, Z on motor channels 0..2 (plus the axes of `extraAxes`, axis
// name indices of AxisNameTable, on the channels after them), resolution
// 1000, MaxVelocity 50, WorkAcceler 500, StopAcceler 800, travel
// -1000..1000; trajectory tolerance 0.01, constant-velocity acceleration
// 500, stop angle 10, bend angle 100; milling machine; no offsets, no
// compensation.  The machine states are merged from the parameters again.
void ResetMachine(std::initializer_list<int> extraAxes = {});

// A CncVantu main module with its pins from 0, added to the global I/O
// mapping (which owns it).
CncVantuModule* AddMainModule();

AxisVector Vec(double x, double y, double z, double c = 0);

// One record or command as the controller got it.
struct Record {
    enum Kind {
        Position,
        OutputSync,
        Pwm,
        Outputs,
        Velocity,
        Acceleration,
        FeedOverride,
        SpindleOverride,
        ClearBuffer,
        UBuf,
        SetPar,
        Display,
        Halt,
        Mapping,       // bytes: the pairs
        Thc,           // state on, bit channel, value voltage, value2 lower, value3 upper
        HandwheelMode, // value acceleration, value2 velocity
        HandwheelJog,  // num ratio, counts the increments
    };
    Record() = default;
    explicit Record(Kind k) : kind(k) {}

    Kind kind = Position;
    int num = 0;          // command number of numbered records
    int32_t counts[6] = {}; // Position
    double value = 0;     // Velocity v, Acceleration a, override percent, Pwm duty, SetPar first value
    double value2 = 0;    // Acceleration vmax, Pwm time, SetPar second value
    double value3 = 0;    // Acceleration filter time
    int bit = 0;          // OutputSync/UBuf bit, SetPar index, Outputs word
    bool state = false;   // OutputSync/UBuf state, Pwm collect
    std::string bytes;    // Display
    size_t positionsBefore = 0; // positions sent before this record
};

// The controller: numbered records take the next command number (1, 2, ...);
// with `consumeAtOnce` each is executed as it arrives, otherwise it waits in
// the buffer until Consume.  The status reply reports the buffer level,
// bit 0 (moving) while the buffer holds positions, and `extraStatus`.
class FakeController : public ControllerPort {
public:
    FakeController();

    bool consumeAtOnce = true;
    bool failAll = false;
    // Output records (Outputs, OutputSync, UBufOutput) are refused and not
    // taken, as by a link that has no room while it is seen bad.
    bool refuseOutputs = false;
    int extraStatus = 0;
    uint32_t inputWord = 0;
    uint32_t bufferSize = 512;
    std::string product = "CncVantu Morlane";
    std::string software = "Sw V1.42";
    // Called on every pause of the machine's wait loops.
    std::function<void(FakeController&)> onPause;
    // Called first by every output record and command (outputs, output
    // bits, the keep-alive, the handset display) on the sender's thread:
    // where a real link waits for room in its window.
    std::function<void()> onSend;
    // Called first by SetSpindleOverride, on the sender's thread.
    std::function<void(double percent)> onSpindleOverride;

    std::vector<Record> records;
    int pauses = 0;
    int statusQueries = 0;
    int closed = 0;

    // Executes up to n buffered records (all with n < 0).
    void Consume(int n = -1);
    int BufferLevel() const;
    const int32_t* Executed() const { return m_executed; }
    int ExecutedRef() const { return m_executedRef; }
    std::vector<std::vector<int32_t>> Positions() const;
    std::vector<Record> Of(Record::Kind kind) const;
    // The (source, pin) pairs of every mapping record, in the order sent.
    std::vector<std::pair<int, int>> MappingPairs() const;
    size_t PositionCount() const { return m_positions; }
    void ClearRecords();
    // Back to a controller that has executed nothing (settings stay).
    void Reset();

    bool GetModuleInfo(uint32_t module, ModuleDescription* out) override;
    bool Sync(uint32_t module, bool wait) override;
    bool SendNop(uint32_t module) override;
    bool GetActualPosition(uint32_t module, int32_t* counts, int n, int32_t* ref) override;
    bool GetBufferStatus(uint32_t module, int* level, int* status) override;
    bool GetInputs(uint32_t module, uint32_t* inputs) override;
    bool IsConnectionBad(uint32_t module) override;
    bool GetError(uint32_t module, DriverError* out) override;
    bool CloseModule(uint32_t module) override;
    bool SendPosition(uint32_t module, const int32_t* counts, int n, int32_t* ref, int* gauge) override;
    bool SetAxisPosition(uint32_t module, int channel, int32_t count) override;
    bool SetAcceleration(uint32_t module, double a, double vmax, double filterTime, double estopAcc,
                         double t) override;
    bool SetVelocity(uint32_t module, double v) override;
    int VelocityToRaw(uint32_t module, double v) override;
    bool SendCommand5(uint32_t module) override;
    bool ClearBuffer(uint32_t module) override;
    bool SetFeedOverride(uint32_t module, double percent) override;
    bool FeedOverrideZero(uint32_t module) override;
    bool FeedOverrideFull(uint32_t module) override;
    bool SetSpindleOverride(uint32_t module, double percent) override;
    bool SetOutputs(uint32_t module, uint16_t word, int32_t* ref, bool collect) override;
    bool SetOutputSync(uint32_t module, uint8_t bit, bool state, int32_t* ref, bool collect) override;
    bool UBufOutput(uint32_t module, uint8_t bit, uint8_t state) override;
    bool SetPwm(uint32_t module, double duty, int32_t* ref, bool collect, double time) override;
    bool SendMapping(uint32_t module, const uint8_t* pairs, int count) override;
    bool SetPar(uint32_t module, uint16_t index, const int32_t* values, int count) override;
    bool GetPar(uint32_t module, uint16_t index, int32_t* values, int count) override;
    bool UpdateDisplay(uint32_t module, uint16_t mode, const uint8_t* bytes, int length) override;
    bool SetThc(uint32_t module, bool on, int channel, double gain, double voltage, double deadband, int32_t lower,
                int32_t upper, int32_t velocity, int32_t acceleration, bool automatic, bool inverted) override;
    bool StartHandwheelJog(uint32_t module, double acceleration, double velocity, double t1, double t2) override;
    bool HandwheelJog(uint32_t module, int32_t ratio, const int32_t* increments, int n) override;
    void Pause(int milliseconds) override;
    // Moves the executed counts of channel c (a motion outside the stream).
    void MoveExecuted(int c, int32_t counts) { m_executed[c] += counts; }
    int32_t GetPar4 = 0; // the value GetPar answers for index 4

private:
    int Number(Record& r);
    void Add(Record r);

    int m_next = 0;
    std::deque<Record> m_buffer;
    int32_t m_executed[6] = {};
    int m_executedRef = 0;
    size_t m_positions = 0;
    double m_vmax = 0;
};

// Whether `pairs` (as MappingPairs gives them) holds (source, pin).
inline bool HasPair(const std::vector<std::pair<int, int>>& pairs, int source, int pin)
{
    for (const auto& x : pairs)
        if (x.first == source && x.second == pin)
            return true;
    return false;
}

} // namespace rmtest
