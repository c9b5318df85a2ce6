// Everything the PC asks of a controller module, in one interface: module
// search, open and close, status and inputs, the motion stream, outputs and
// parameters, stop conditions, the Modbus batch, torch height control and
// the handwheel mode, and the pauses of the wait loops.
//
// The driver implements it once (GetDriverPort); the real machine, the I/O
// mapping (module open and close, stop conditions, all outputs off) and the
// Modbus batch take a port, so that the benchmarks and the unit tests put a
// port of their own in its place (a counting port that consumes every
// record at once, a recording port that checks the record stream, a port on
// the module emulator) and run without the program's driver.  A call with
// module handle 0 (no controller open) fails at once and never reaches the
// driver, so that a machine that was never connected opens no adapter.
//
// Threads: each entry says who calls it.  "Worker" is the real machine's
// worker thread, or the one thread that drives the stage in tests and
// benchmarks; "start-up" is the thread that connects or shuts the machine
// down (the worker, or the GUI thread before the worker runs and after it
// ended).  The driver port may be called from several threads at once: the
// driver takes its own locks (see driver/src/quorvdriver.h).
#pragma once
#include <array>
#include <cstdint>

struct ModuleDescription;
struct DriverError;

class ControllerPort {
public:
    virtual ~ControllerPort() = default;

    // --- modules and status
    // The module with this address among those found by the last scan (0:
    // none); a port without modules answers 0.  Start-up (I/O mapping).
    virtual uint32_t SearchModule(const std::array<uint8_t, 6>& mac);
    // Opens the module for this program (mode 0); a port without modules
    // refuses.  Start-up (I/O mapping).
    virtual bool OpenModule(uint32_t module, int mode);
    // Product, firmware and adapter of an open module.  Start-up.
    virtual bool GetModuleInfo(uint32_t module, ModuleDescription* out) = 0;
    // Waits (wait) until the controller has answered every command sent.
    // Worker.
    virtual bool Sync(uint32_t module, bool wait) = 0;
    // An empty command that keeps the link alive.  Worker.
    virtual bool SendNop(uint32_t module) = 0;
    // counts: n channels; ref: the controller's reference number.  Worker.
    virtual bool GetActualPosition(uint32_t module, int32_t* counts, int n, int32_t* ref) = 0;
    // Buffer level (positions) and the controller's status word.  Worker.
    virtual bool GetBufferStatus(uint32_t module, int* level, int* status) = 0;
    // The input word of a module.  Worker (the I/O cycle, the stop
    // conditions of extension modules).
    virtual bool GetInputs(uint32_t module, uint32_t* inputs) = 0;
    // True while the link to the module is bad (its frames unanswered).
    // Worker, and the GUI thread (the main window's connection notice,
    // the signal assignment's live display).
    virtual bool IsConnectionBad(uint32_t module) = 0;
    // The module's last error record.  Worker.
    virtual bool GetError(uint32_t module, DriverError* out) = 0;
    // Releases the module.  Start-up, and whoever drops an I/O module.
    virtual bool CloseModule(uint32_t module) = 0;

    // --- motion stream (all: worker)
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

    // --- outputs and parameters (all: worker; SetOutputs also the I/O
    // mapping's all-outputs-off, SendMapping/SetPar/GetPar also start-up).
    // False: the record did not go out (the link took no more); the
    // controller's outputs are as they were.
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

    // --- stop conditions and Modbus
    // These have defaults as well: stop conditions are accepted and sent
    // nowhere, a Modbus exchange is refused.
    // The inputs whose match stops the motion: select (mask), state (the
    // stopping levels) and the emergency-stop selection of the module's
    // input word; all 0 clears them.  Worker (homing, manual motion, program
    // runs) and start-up.
    virtual bool SetStopCondition(uint32_t module, uint32_t select, uint32_t state, uint32_t estopSelect);
    // One Modbus batch request of `length` bytes, and the reply into `out`.
    // Worker (the I/O cycle's Modbus exchange).
    virtual bool ModbusRequest(uint32_t module, const uint8_t* bytes, int length);
    virtual bool ModbusReply(uint32_t module, uint8_t* out, int length);

    // --- torch height control and handwheel mode (worker)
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
    // once.  Worker.
    virtual void Pause(int milliseconds);
};

// The port to the program's controller driver (GetQuorvDriver, built on the
// first call with a module handle other than 0, or on the first module
// search).
ControllerPort& GetDriverPort();
