// The real machine's safety supervisor: once per I/O cycle of the machine
// worker it reads the safety inputs and the controller status and advances
// three state machines: the motion state (idle, moving, halting, blocked,
// cleared), the safety door and the two-channel relay test of a redundant
// emergency-stop circuit (SafetyCircuit).  It also drives the holding-brake
// output.  The machine's motion functions read its states and change the
// door state at the transitions of motion begin and end.
//
// Signals (fixed IoMapping numbers): inputs 1 emergency stop, 2 and 3 alarm
// 1 and 2, 5 stand still, 6 and 7 safety loop 1 and 2, 10 + channel servo
// ready, 58 and 59 safety door open 1 and 2; outputs 1 servo enable, 9
// holding brake (on = released), 10 unlock door, 11 and 12 safety loop 1 and
// 2, 17 servo enable inverted.  They are read and written through the
// owning machine's BackEnd operations.
//
// Threads: written on the machine worker only; the operator's thread reads
// the state word, the inputs and the circuit state (atomics) for the status
// display.
#pragma once
#include <atomic>
#include <cstdint>

class BackEnd;
class ControllerPort;

// The relay test of the redundant emergency-stop circuit: states 0..8, with
// 6 = circuit ready and 8 = test failed (final until Init).
struct SafetyCircuit {
    std::atomic<int> m_testState{0};
    std::atomic<int> m_error{0};
    int m_cycleCount = 0;

    void Init();
    // One cycle; `realMachine`: the back end is the real machine (the
    // simulated one only follows the emergency stop).
    void Cycle(BackEnd& machine, bool realMachine);

private:
    void Stop(BackEnd& machine, int n);
    // Counts a cycle; true once more than `limit` cycles were counted.
    bool CountAbove(int limit) { return ++m_cycleCount > limit; }
};

class SafetyPlc {
public:
    // Motion states (low byte of the state word).
    enum Motion : uint32_t {
        MotionIdle = 0,
        MotionCleared = 2,
        MotionMoving = 17,
        MotionBlocked = 18,
        MotionHalting = 19,
        MotionShutdownMark = 32,
    };
    // Door states (the state word masked with 0xF00).
    enum Door : uint32_t {
        DoorSafe = 0x000,
        DoorStandstill = 0x100,
        DoorLocked = 0x200,
        DoorUnlocked = 0x300,
        DoorReady = 0x600,
        DoorActive = 0xE00,
        DoorLimited = 0xF00,
    };
    // Condition bits.
    static constexpr uint32_t FlagStopMacro = 0x1000;
    static constexpr uint32_t FlagMaintenance = 0x4000;

    SafetyPlc() { Init(); }

    // Everything zero: motion idle, door safe, not connected, circuit 0.
    void Init();

    // One supervision cycle: `status` bit 0 axes moving, bits 1 and 2 a stop
    // reported by the controller; `gauge` the controller's buffer gauge;
    // `inputs` the main module's input word (logged).  The controller buffer
    // is cleared through `port` when a halt has come to rest.  Nothing while
    // not connected or without a module, nor when called again from inside a
    // cycle (an output that waits for standstill polls the I/O itself).
    void Cycle(BackEnd& machine, ControllerPort& port, uint32_t module, int gauge, int status, uint32_t inputs);

    bool IsConnected() const { return ((m_flags.load() >> 16) & 0xFF) == 1; }
    uint32_t GetMotionState() const { return m_flags.load() & 0xFF; }
    void SetMotionState(uint32_t state) { Store(0xFF, state & 0xFF); }
    void SetHalting() { SetMotionState(MotionHalting); }
    uint32_t GetDoorState() const { return m_flags.load() & 0xF00; }
    void SetDoorState(uint32_t door) { Store(0xF00, door & 0xF00); }
    uint32_t GetFlagBits() const { return m_flags.load() & 0xF000; }
    bool TestFlagBits(uint32_t mask) const { return (m_flags.load() & mask & 0xF000) != 0; }
    // Only bits 12..15.
    void SetFlagBits(uint32_t mask, bool on);
    // The connection state from bits 16..23 of `misc`.
    void SetMisc(uint32_t misc) { Store(0xFF0000, misc & 0xFF0000); }
    uint32_t GetFlags() const { return m_flags.load(); }

    bool IsStopping() const { return (GetMotionState() & 0xEE) != 0; }
    bool IsEstop() const { return IsStopping() && m_estopIn.load(); }
    bool IsEstopInput() const { return m_estopIn.load(); }
    bool IsAlarm() const { return m_alarmIn.load(); }
    bool IsBrakeReady() const { return m_brakeReleased && m_brakeDelay == 0; }
    bool IsBrakeReleased() const { return m_brakeReleased; }
    int GetBrakeDelay() const { return m_brakeDelay; }
    bool TakeHaltFlag() { return m_stallFlag.exchange(false); }
    // While the servos go off the brake is engaged before the drives lose
    // their torque: the brake update must not release it again meanwhile.
    void HoldBrake(bool hold) { m_brakeHold = hold; }
    bool PeekHaltFlag() const { return m_stallFlag.load(); }
    bool IsDoorUnlocked() const
    {
        const uint32_t d = GetDoorState();
        return d == DoorStandstill || d == DoorActive || d == DoorLimited;
    }
    bool IsCircuitReady() const { return m_circuit.m_testState.load() == 6; }
    int GetCircuitState() const { return m_circuit.m_testState.load(); }
    int GetCircuitError() const { return m_circuit.m_error.load(); }
    // The door setting is on and a door input (58, 59) is active.
    bool IsDoorOpen(BackEnd& machine) const;
    // The Error_t code of the present stop (through the machine's
    // emergency-stop state, which it also refreshes).
    int GetStopReason(BackEnd& machine) const;

private:
    void Store(uint32_t mask, uint32_t bits);
    void UpdateMotionState(BackEnd& machine, ControllerPort& port, uint32_t module, int gauge, int status);
    void UpdateDoorState(BackEnd& machine);
    void UpdateBrake(BackEnd& machine);

    std::atomic<uint32_t> m_flags{0};
    std::atomic<bool> m_estopIn{false};
    std::atomic<bool> m_alarmIn{false};
    std::atomic<bool> m_stallFlag{false};
    bool m_brakeReleased = false;
    bool m_brakeHold = false;
    int m_brakeDelay = 0;
    SafetyCircuit m_circuit;
    bool m_inCycle = false;
};
