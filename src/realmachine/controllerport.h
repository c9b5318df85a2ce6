// The real machine's view of the controller link: the driver calls it makes
// on the main controller module and on the other modules of the module
// list, and the pauses of its wait loops.
//
// The program's machine talks to the controller driver (DriverPort); the
// benchmarks and the unit tests of the planner put a port of their own in
// its place (a counting port that consumes every record at once, a
// recording port that checks the record stream), so that planning and
// interpolation run without a network.  A call with module handle 0 (no
// controller open) fails at once and never reaches the driver, so that a
// machine that was never connected opens no adapter.
#pragma once
#include <cstdint>

struct ModuleDescription;
struct DriverError;

class ControllerPort {
public:
    virtual ~ControllerPort() = default;

    // --- modules and status
    virtual bool GetModuleInfo(uint32_t module, ModuleDescription* out) = 0;
    virtual bool Sync(uint32_t module, bool wait) = 0;
    virtual bool SendNop(uint32_t module) = 0;
    // counts: n channels; ref: the controller's reference number.
    virtual bool GetActualPosition(uint32_t module, int32_t* counts, int n, int32_t* ref) = 0;
    virtual bool GetBufferStatus(uint32_t module, int* level, int* status) = 0;
    virtual bool GetInputs(uint32_t module, uint32_t* inputs) = 0;
    virtual bool IsConnectionBad(uint32_t module) = 0;
    virtual bool GetError(uint32_t module, DriverError* out) = 0;
    virtual bool CloseModule(uint32_t module) = 0;

    // --- motion stream
    // Command 2 with the next command number (into ref) and the counts;
    // gauge: the controller's buffer gauge.
    virtual bool SendPosition(uint32_t module, const int32_t* counts, int n, int32_t* ref, int* gauge) = 0;
    virtual bool SetAxisPosition(uint32_t module, int channel, int32_t count) = 0;
    virtual bool SetAcceleration(uint32_t module, double a, double vmax, double filterTime, double estopAcc,
                                 double t) = 0;
    virtual bool SetVelocity(uint32_t module, double v) = 0;
    virtual int VelocityToRaw(uint32_t module, double v) = 0;
    virtual bool SendCommand5(uint32_t module) = 0;
    virtual bool ClearBuffer(uint32_t module) = 0;
    virtual bool SetFeedOverride(uint32_t module, double percent) = 0;
    virtual bool FeedOverrideZero(uint32_t module) = 0;
    virtual bool FeedOverrideFull(uint32_t module) = 0;
    virtual bool SetSpindleOverride(uint32_t module, double percent) = 0;

    // --- outputs and parameters
    virtual bool SetOutputs(uint32_t module, uint16_t word, int32_t* ref, bool collect) = 0;
    virtual bool SetOutputSync(uint32_t module, uint8_t bit, bool state, int32_t* ref, bool collect) = 0;
    virtual bool UBufOutput(uint32_t module, uint8_t bit, uint8_t state) = 0;
    // duty in percent; collect: the change travels with the stream (on the
    // fly); time: where between two positions the change falls (0..1).
    virtual bool SetPwm(uint32_t module, double duty, int32_t* ref, bool collect, double time) = 0;
    virtual bool SendMapping(uint32_t module, const uint8_t* pairs, int count) = 0;
    virtual bool SetPar(uint32_t module, uint16_t index, const int32_t* values, int count) = 0;
    virtual bool GetPar(uint32_t module, uint16_t index, int32_t* values, int count) = 0;
    virtual bool UpdateDisplay(uint32_t module, uint16_t mode, const uint8_t* bytes, int length) = 0;

    // --- torch height control and handwheel mode
    // These have defaults that accept the call and send nothing, so that a
    // port for planning alone need not know them.
    // Command 20: on, motor channel, gain, nominal voltage and deadband (volts
    // at the controller's input), lower and upper Z limit (counts), velocity
    // and acceleration (counts per second), automatic mode, inverted Z.
    virtual bool SetThc(uint32_t module, bool on, int channel, double gain, double voltage, double deadband,
                        int32_t lower, int32_t upper, int32_t velocity, int32_t acceleration, bool automatic,
                        bool inverted);
    // Command 25: acceleration, velocity and two timing constants (seconds);
    // acceleration 0 ends the handwheel mode.
    virtual bool StartHandwheelJog(uint32_t module, double acceleration, double velocity, double t1, double t2);
    // Command 26: the speed ratio (2^30 = full speed) and the direction in
    // increments of n motor channels.
    virtual bool HandwheelJog(uint32_t module, int32_t ratio, const int32_t* increments, int n);

    // --- pacing
    // The pause of a wait loop (buffer full, poll rhythm, dwell steps).  The
    // driver port sleeps; a port without a real controller may return at
    // once.
    virtual void Pause(int milliseconds);
};

// The port to the program's controller driver (GetQuorvDriver, built on the
// first call with a module handle other than 0).
ControllerPort& GetDriverPort();
