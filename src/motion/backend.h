// The machine command interface: everything outside a machine commands it
// and asks for its status through a BackEnd.  The real and the simulated
// machine implement it (each is also a FrontEnd stage and owns a worker
// thread); operations that move the machine or change its program state are
// packed into a WorkCmd and run on the worker while the caller waits, queries
// are answered from fields of the machine.
//
// Threads: the operations are called on the GUI thread, except OnProgress
// (the thread that runs the interpreter), SetHandWheelPos,
// IsHandwheelJogActive and the position query (handwheel reader threads) and
// GetInput, GetOutput and InternalSetOutput (also the worker, for conditions
// and the logic array).  The state word is written by the worker and read by
// all of them; each change is one atomic read-modify-write.  An operation
// that waits for the worker must not be called from the worker itself.
#pragma once
#include <atomic>
#include <wx/string.h>

#include "config/coordinates.h"
#include "io/logicsignals.h"

// The progress hook that the interpreter calls while it runs a program.
class CallBackHook {
public:
    virtual ~CallBackHook() = default;
    // Called with the current line on every line whose number is a multiple
    // of 1000; the result is not used.  A machine serves waiting commands
    // here and ends the run with the user break (-100) when a stop or exit
    // is pending.
    virtual int OnProgress(int line) = 0;
};

class BackEnd : public CallBackHook, public LogicSignals {
public:
    // Bits of the state word.
    enum StateBits : int {
        stateBusy = 0x1,          // a program, MDI text, jog, move or homing runs
        stateBreak = 0x2,         // a stop was requested and not yet cleared
        statePaused = 0x4,        // paused (M0/M1 or a prompt), waits for continue or stop
        stateComplete = 0x8,      // the last program ran to its end
        stateError = 0x10,        // the last program ended with an error
        stateExit = 0x20,         // the worker was told to exit
        stateCatch = 0x40,        // an error ended a manual motion
        stateHandwheel = 0x80,    // handwheel jog mode is on
        stateDeferredBreak = 0x100 // a stop arrived while stops are held back (M53)
    };

    // Emergency-stop states (GetEstopState).
    enum EstopState {
        estopDemo = -1,
        estopReady = 0,
        estopActive = 1,
        estopDisconnected = 2,
        estopAlarm = 3,
        estopSafetyCircuit = 4,
        estopDoorOpen = 5,
        estopMaintenance = 6,
        estopPushButtonJog = 8
    };
    // Flags behind the state (GetEstopFlags).
    enum EstopFlags {
        estopFlagNone = 0x1,
        estopFlagEstop = 0x2,
        estopFlagDisconnected = 0x4,
        estopFlagAlarm = 0x8,
        estopFlagSafetyCircuit = 0x10,
        estopFlagDoorOpen = 0x20,
        estopFlagMaintenance = 0x40,
        estopFlagPushButtonJog = 0x100
    };

    BackEnd() = default;
    ~BackEnd() override = default;

    int OnProgress(int line) override;
    // The interpreter's thread (the worker during a run): called between two
    // blocks of a run on this machine, whatever the blocks sent, so that a
    // program that moves nothing still serves waiting commands, ends on a
    // stop (the user break raised from here, as OnProgress raises it) and
    // sees the machine's own stops.  OnProgress unless a machine needs more.
    virtual void BetweenBlocks(int line) { OnProgress(line); }

    // Lengths in mm in machine coordinates, speeds in mm/s, percentages as
    // 0..100-based doubles.  The comments name the worker command code.
    virtual bool Start() { return true; }
    virtual void RunProgram() {}                                  // 1
    virtual void StopProgram(bool flag) { (void)flag; }           // 2
    virtual void ContinueProgram() {}                             // 3
    // step <= 0: continuous.
    virtual void Jog(int axis, bool positive, double step, double speed, bool snap);      // 7
    virtual void JogTwoAxes(int axis1, bool positive1, int axis2, bool positive2, double step,
                            double speed, bool snap);                                     // 7
    // speed 0: the machine's own rapid choice; direct false: lift to safe Z,
    // travel, lower.
    virtual void MoveTo(const AxisVector& target, double safeZ, double speed, bool direct); // 8
    virtual void RunMdi(const wxString& text) { (void)text; }    // 1
    // The error that ended the last command text run (RunMdi): its code
    // (0 when it ended well) and the interpreter's text of it.
    virtual int GetTextRunError(wxString* text) const
    {
        if (text)
            text->clear();
        return 0;
    }
    virtual void StopMotion() {}                                  // 9
    // Its caller waits until the machine stands, without a bound while the
    // operator holds the feed at 0: no wait of the window's goes through it.
    virtual void RequestWaitStop() {}                             // 13
    virtual void Home(int axis) { (void)axis; }                   // 12, -1 all
    virtual void SetOutput(int signal, bool on);                  // 11
    virtual void SetOutputImmediate(int signal, bool on);         // 14
    virtual void SetAnalogOutput(int signal, double percent);     // 11
    bool GetInput(int signal) override;
    virtual double GetAnalogInput(int signal);
    bool GetOutput(int signal) override;
    // Runs on the caller's thread.
    void InternalSetOutput(int signal, bool on, bool immediate) override;
    virtual void PollIo() {}                                      // 10
    virtual void SetFeedOverride(double percent) { (void)percent; }     // 4
    virtual void SetSpindleOverride(double percent) { (void)percent; }  // 5
    virtual void SetThirdOverride(double percent) { (void)percent; }    // 5
    virtual void AcceptSpindleOverride() {}                             // 5 (100 %, accept)
    virtual void SetThcEnable(bool on) { (void)on; }                    // 16
    virtual void SetHandWheelPos(int count, int timeStamp, int timeStamp2);
    virtual void SetHandwheelJog(bool on, int axis, double stepPerCount, double speed,
                                 bool snap);                                               // 17
    virtual bool IsHandwheelJogActive() { return (GetState() & stateHandwheel) != 0; }
    virtual void SetDisplayText(const wxString& text) { (void)text; }
    virtual void SetDisplayMode(int mode) { (void)mode; }
    virtual double GetFeedOverride() { return 100.0; }
    virtual double GetSpindleOverride() { return 100.0; }
    // Leaves the vector untouched by default.
    virtual void GetActualPosition(AxisVector& pos) { (void)pos; }
    // Per minute.
    virtual double GetActualFeed() { return 0.0; }
    // Positive M3, negative M4, 0 off.
    virtual double GetActualSpindle() { return 0.0; }
    virtual double GetArcVoltage() { return 0.0; }
    // The current program line.
    virtual int GetCursor() { return 0; }
    virtual int GetBufferLevel() { return 0; }
    virtual bool IsBusy() { return (GetState() & stateBusy) != 0; }
    virtual int GetEstopState() { return estopReady; }
    virtual int GetEstopFlags() { return 0; }
    // Error code of the current stop.
    virtual int GetStopReason() { return 0; }
    virtual int GetState() { return m_state.load(std::memory_order_acquire); }
    virtual bool IsConnectionBad() { return false; }
    virtual void ForceClose() {}
    virtual void ReleaseDoorLock() {}                             // 15
    virtual bool IsSpeedLimited() { return false; }
    virtual int GetHandwheelValue(int index) { (void)index; return 0; }
    virtual void SetMaintenanceMode(bool on) { (void)on; }
    virtual void SetPwmBias(double fraction) { (void)fraction; }
    virtual void StartLubrication() {}
    // Distance travelled since the last call.
    virtual double TakeTravelDistance() { return 0.0; }
    virtual void EnableModbus(bool on) { (void)on; }
    // Bit n = axis n.
    virtual void SetHomedAxes(int mask) { (void)mask; }

    BackEnd(const BackEnd&) = delete;
    BackEnd& operator=(const BackEnd&) = delete;

protected:
    // Single atomic read-modify-write steps on the state word; each returns
    // the word as it was before.
    int SetStateBits(int bits) { return m_state.fetch_or(bits, std::memory_order_acq_rel); }
    int ClearStateBits(int bits) { return m_state.fetch_and(~bits, std::memory_order_acq_rel); }
    int ChangeStateBits(int clear, int set)
    {
        int old = m_state.load(std::memory_order_relaxed);
        while (!m_state.compare_exchange_weak(old, (old & ~clear) | set, std::memory_order_acq_rel))
        {
        }
        return old;
    }

    std::atomic<int> m_state{0};
};

// The machine that the user interface drives: null before the main window
// exists and after it is gone, so every caller tests it (load it once into a
// local pointer and use that).
extern std::atomic<BackEnd*> currentBackEnd;

// The state of input `signal` on the current machine (inactive without one);
// the error texts read switch states through it.
bool CurrentBackEndInput(int signal);
