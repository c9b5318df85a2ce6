// The real machine's safety supervisor: once per I/O cycle of the machine
// worker it reads the safety inputs and the controller status and advances
// the motion state (idle, moving, halting, blocked, cleared); it holds the
// door state, the condition bits and the controller connection state that
// the machine's motion functions read and set.
//
// This is the supervisor's motion and connection core.  The door state
// machine, the holding brake and the two-channel safety-circuit relay test
// come with the safety work of the machine; until then the door state only
// changes where the motion functions set it, the brake output is left
// alone and a circuit without the redundant test is ready whenever the
// emergency stop is released.
//
// Threads: written on the machine worker only; the operator's thread reads
// the state word (an atomic) for the status display.
#pragma once
#include <atomic>
#include <cstdint>

class BackEnd;
class ControllerPort;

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
    // reported by the controller; the controller buffer is cleared through
    // `port` when a halt has come to rest.  Nothing while not connected or
    // without a module.
    void Cycle(BackEnd& machine, ControllerPort& port, uint32_t module, int gauge, int status);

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
    bool TakeHaltFlag() { return m_stallFlag.exchange(false); }
    bool IsDoorUnlocked() const
    {
        const uint32_t d = GetDoorState();
        return d == DoorStandstill || d == DoorActive || d == DoorLimited;
    }
    bool IsCircuitReady() const { return m_circuitState.load() == 6; }
    int GetCircuitError() const { return m_circuitError.load(); }
    // The door setting is on and a door input (58, 59) is active.
    bool IsDoorOpen(BackEnd& machine) const;

private:
    void Store(uint32_t mask, uint32_t bits);
    void UpdateMotionState(BackEnd& machine, ControllerPort& port, uint32_t module, int gauge, int status);
    void CircuitCycle(BackEnd& machine);

    std::atomic<uint32_t> m_flags{0};
    std::atomic<bool> m_estopIn{false};
    std::atomic<bool> m_alarmIn{false};
    std::atomic<bool> m_stallFlag{false};
    bool m_brakeReleased = false;
    int m_brakeDelay = 0;
    std::atomic<int> m_circuitState{0};
    std::atomic<int> m_circuitError{0};
    int m_circuitCount = 0;
};
