// Motion begin and end: servo enable with the ready inputs, the holding
// brake and its delay, the motor current, the door lock in each door mode,
// the no-motion timer, the servos going off and the door being unlocked.
#include <gtest/gtest.h>

#include <chrono>

#include "config/errors.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "machine/generalparams.h"
#include "machine_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// Starts and ends motion on a machine with a fake controller port and checks the returned code,
// the door state and the output signals. Wire comes first in a test: it assigns the signals,
// connects and leaves the e-stop released, the drive ready and the door closed. The test then sets
// its parameters, changes the inputs through Inputs or the controller's status through port, and
// calls the machine. The door state ties the tests together: DoorLocked before a start, DoorActive
// in motion, DoorReady with the current reduced, and back to DoorLocked once the servos are off.
class MotionBegin : public rmtest::MachineTest {
protected:
    // A main module (handle 0) with the e-stop on pin 10 (inverted), the
    // servo ready of X on 11, the door on 12, and the outputs: enable 1,
    // current reduction 14, unlock door 17, enable inverted 21, current
    // reduction inverted 34, charge pump 36, spindle 22, and (brake) 16.
    void Wire(bool brake = true, bool enable = true)
    {
        IoMapping& io = GetIoMapping();
        main = rmtest::AddMainModule();
        ASSERT_TRUE(io.AssignInputPin(1, 10, true, "estop"));
        ASSERT_TRUE(io.AssignInputPin(10, 11, false, "ready X"));
        ASSERT_TRUE(io.AssignInputPin(58, 12, false, "door"));
        // Without the enable outputs no signal can show the drives being switched; a test that
        // passes false has only the ready input to go by.
        if (enable) {
            ASSERT_TRUE(io.AssignOutputPin(1, 1, "enable"));
            ASSERT_TRUE(io.AssignOutputPin(17, 21, "enable inverted"));
        }
        ASSERT_TRUE(io.AssignOutputPin(2, 14, "current reduction"));
        ASSERT_TRUE(io.AssignOutputPin(10, 17, "unlock door"));
        ASSERT_TRUE(io.AssignOutputPin(18, 34, "current inverted"));
        ASSERT_TRUE(io.AssignOutputPin(6, 36, "charge pump"));
        ASSERT_TRUE(io.AssignOutputPin(3, 22, "spindle"));
        if (brake) {
            ASSERT_TRUE(io.AssignOutputPin(9, 16, "brake"));
        }
        // The inputs are set only after connecting, as Inputs also polls the machine so that the
        // new word is seen at once.
        Connect();
        Inputs(true, false);
    }
    // Servo ready and door; the e-stop released unless asked.
    void Inputs(bool ready, bool door, bool estop = false)
    {
        // Pins 10, 11 and 12 are bits 0, 1 and 2. The e-stop is wired inverted, so its bit is 1
        // while released: ready with the door closed gives 1 + 2 = 3, and pressing the e-stop
        // leaves 2.
        main->SetInputWord((estop ? 0 : 1) | (ready ? 2 : 0) | (door ? 4 : 0));
        machine->DoPollIo(false);
    }
    SafetyPlc& Plc() { return machine->GetSafety(); }
    uint32_t Door() { return Plc().GetDoorState(); }
    // Takes the signal number, not the pin: the brake is Out(9) on pin 16, and Out(17) is the
    // inverted enable on pin 21, while pin 17 carries the door unlock, Out(10).
    bool Out(int signal) { return machine->GetOutput(signal); }

    // Null until Wire has run, so Inputs must not be called before it. Each Wire replaces the
    // pointer, and the fixture never deletes it.
    CncVantuModule* main = nullptr;
};

TEST_F(MotionBegin, EnablingSwitchesDrivesBrakeCurrentAndLocksTheDoor)
{
    Wire();
    GetGeneralParams().SafetyDoorMode = 1;
    machine->DoPollIo(false);
    ASSERT_EQ(Door(), SafetyPlc::DoorLocked);
    const Error_t e = machine->BeginMotion(false);
    EXPECT_EQ(e.GetCode(), 0);
    EXPECT_EQ(Door(), SafetyPlc::DoorActive);
    // Signals 17 and 18 mirror 1 and 2. With the drives enabled at full current, 1 is on and 17
    // off, while 2 (reduction) is off and 18 on.
    EXPECT_TRUE(Out(6));
    EXPECT_TRUE(Out(1));
    EXPECT_FALSE(Out(17));
    EXPECT_TRUE(Out(9));
    EXPECT_FALSE(Out(2));
    EXPECT_TRUE(Out(18));
    EXPECT_FALSE(Out(10));
    EXPECT_EQ(machine->GetNoMotionTime(), 0);
    // Already active: nothing is touched.
    port.ClearRecords();
    EXPECT_EQ(machine->BeginMotion(false).GetCode(), 0);
    EXPECT_TRUE(port.records.empty());
}

TEST_F(MotionBegin, FromReadyOnlyTheCurrentIsRaised)
{
    Wire();
    // The state is set by hand and the two current outputs are put to their reduced values, so the
    // start has just these to change.
    Plc().SetDoorState(SafetyPlc::DoorReady);
    machine->InternalSetOutput(2, true, false);
    machine->InternalSetOutput(18, false, false);
    port.ClearRecords();
    EXPECT_EQ(machine->BeginMotion(false).GetCode(), 0);
    EXPECT_EQ(Door(), SafetyPlc::DoorActive);
    const auto sets = port.Of(rmtest::Record::OutputSync);
    // Exactly two writes, for signals 2 and 18; a third would mean that the enable or the brake
    // was switched again.
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_FALSE(Out(2));
    EXPECT_TRUE(Out(18));
}

TEST_F(MotionBegin, TheDoorModesDecideWhetherAnOpenDoorStopsTheStart)
{
    struct Case {
        int mode;
        bool open, allow;
        uint32_t flag;
        int code;
        uint32_t door;
    };
    // An open door is ignored in mode 0 and refused in modes 1 and 2, in mode 1 even with allow
    // set, unless the maintenance flag is on. Mode 3 lets it start at limited speed when allow or
    // the stop macro flag is given. A refusal ends in DoorSafe, not DoorLocked, with the servos
    // off.
    const std::vector<Case> cases = {
        {0, true, false, 0, 0, SafetyPlc::DoorActive},
        {1, true, true, 0, ERR_DOOR_OPEN, SafetyPlc::DoorSafe},
        {2, true, false, 0, ERR_DOOR_OPEN, SafetyPlc::DoorSafe},
        {1, false, false, 0, 0, SafetyPlc::DoorActive},
        {1, true, false, SafetyPlc::FlagMaintenance, 0, SafetyPlc::DoorActive},
        {3, true, false, 0, ERR_DOOR_OPEN, SafetyPlc::DoorSafe},
        {3, true, true, 0, 0, SafetyPlc::DoorLimited},
        {3, true, false, SafetyPlc::FlagStopMacro, 0, SafetyPlc::DoorLimited},
        {3, false, false, 0, 0, SafetyPlc::DoorActive},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " open " << c.open << " allow " << c.allow
                                          << " flag " << c.flag);
        Wire();
        GetGeneralParams().SafetyDoorMode = c.mode;
        Plc().SetFlagBits(c.flag, true);
        Inputs(true, c.open);
        Inputs(true, c.open);
        EXPECT_EQ(machine->BeginMotion(c.allow).GetCode(), c.code);
        EXPECT_EQ(Door(), c.door);
        EXPECT_EQ(Out(1), c.code == 0) << "servos";
        EXPECT_EQ(machine->IsSpeedLimited(), c.door == SafetyPlc::DoorLimited);
        Plc().SetFlagBits(c.flag, false);
        // Every case gets a fresh machine, so no door state or output carries over. The SetUp
        // after the last case leaves a machine for the framework's own TearDown.
        TearDown();
        SetUp();
    }
}

TEST_F(MotionBegin, ADriveNotReadyIsReportedWithItsAxisAndTheDrivesGoOffAgain)
{
    Wire();
    Inputs(false, false);
    const Error_t e = machine->BeginMotion(false);
    EXPECT_EQ(e.GetCode(), ERR_SERVO);
    EXPECT_EQ(e.GetRow(), 1); // X
    EXPECT_FALSE(Out(1));
    EXPECT_TRUE(Out(17));
    EXPECT_EQ(Door(), SafetyPlc::DoorLocked);
    // The manual start reports the same failure as false instead of an error code.
    EXPECT_FALSE(machine->BeginManualMotion());
}

TEST_F(MotionBegin, AStopPresentAfterEnablingIsReturnedAndTheDrivesGoOffAgain)
{
    Wire();
    Inputs(true, false, true); // e-stop pressed
    EXPECT_EQ(machine->BeginMotion(false).GetCode(), ERR_ESTOP);
    EXPECT_FALSE(Out(1));
    EXPECT_EQ(Door(), SafetyPlc::DoorLocked);
    // The e-stop is still pressed here, yet the result changes to ERR_NETWORK: with the misc value
    // at 0 that error wins over the stop.
    machine->GetSafety().SetMisc(0);
    EXPECT_EQ(machine->BeginMotion(false).GetCode(), ERR_NETWORK);
}

TEST_F(MotionBegin, TheBrakeIsWaitedForOnlyWhenItIsWired)
{
    for (bool brake : {false, true}) {
        SCOPED_TRACE(brake);
        Wire(brake);
        // Set after Wire and before the start, so the start is what has to wait. The limit of 0.25
        // for the unwired brake lies below the delay, so even one full wait would fail it.
        GetGeneralParams().BrakeDelay = 0.3;
        const auto t0 = Clock::now();
        EXPECT_EQ(machine->BeginMotion(false).GetCode(), 0);
        const double waited = std::chrono::duration<double>(Clock::now() - t0).count();
        if (brake)
            EXPECT_GE(waited, 0.3);
        else
            EXPECT_LT(waited, 0.25);
        TearDown();
        SetUp();
    }
}

// The fault this guards against: the brake delay was loaded but never run
// down, so every motion start waited the whole delay again.
TEST_F(MotionBegin, ABrakeReleasedLongEnoughIsNotWaitedForAgain)
{
    Wire(true, false); // the brake follows the drives' ready inputs alone
    GetGeneralParams().BrakeDelay = 0.3;
    for (int i = 0; i < 10; ++i)
        machine->DoPollIo(false);
    // Checked before the timing, so that a delay which has not run down in the ten polls shows
    // here and not as a slow start.
    ASSERT_TRUE(Plc().IsBrakeReady());
    Plc().SetDoorState(SafetyPlc::DoorLocked);
    const auto t0 = Clock::now();
    EXPECT_EQ(machine->BeginMotion(false).GetCode(), 0);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 0.25);
}

TEST_F(MotionBegin, TheNoMotionTimerReducesTheCurrentThenSwitchesTheServosOff)
{
    Wire(false);
    ASSERT_EQ(machine->BeginMotion(false).GetCode(), 0);
    machine->EndMotion();
    machine->CheckMotionTimer();
    machine->EndMotion(); // a second end does not restart it
    // EndMotion and one check have brought the count to 2; had the second EndMotion restarted it,
    // the value would be lower.
    EXPECT_EQ(machine->GetNoMotionTime(), 2);
    // First stage: by a count of 6 the current is reduced and the state is DoorReady, but the
    // drives stay enabled. The loop ends only if the timer really advances.
    while (machine->GetNoMotionTime() < 6)
        machine->CheckMotionTimer();
    EXPECT_EQ(Door(), SafetyPlc::DoorReady);
    EXPECT_TRUE(Out(2));
    EXPECT_FALSE(Out(18));
    EXPECT_TRUE(Out(1));
    // Second stage: the timer goes back to 0 when the servos are switched off, which is what ends
    // this loop.
    while (machine->GetNoMotionTime() != 0)
        machine->CheckMotionTimer();
    EXPECT_EQ(Door(), SafetyPlc::DoorLocked);
    EXPECT_FALSE(Out(1));
    EXPECT_TRUE(Out(17));
}

TEST_F(MotionBegin, PermanentEnableKeepsTheServosOnUnlessTheEmergencyStopIsIn)
{
    Wire(false);
    GetGeneralParams().EnablePermanent = true;
    ASSERT_EQ(machine->BeginMotion(false).GetCode(), 0);
    machine->ServosOff(false);
    // With permanent enable, switching off goes no further than DoorReady and the enable output
    // stays on. The e-stop below overrides that, and the same call then goes all the way to
    // DoorLocked.
    EXPECT_EQ(Door(), SafetyPlc::DoorReady);
    EXPECT_TRUE(Out(1));
    Inputs(true, false, true);
    machine->ServosOff(false);
    EXPECT_EQ(Door(), SafetyPlc::DoorLocked);
    EXPECT_FALSE(Out(1));
    GetGeneralParams().EnablePermanent = false;
}

TEST_F(MotionBegin, TheDoorIsUnlockedOnlyFromReadyOrLocked)
{
    Wire(false);
    ASSERT_EQ(machine->BeginMotion(false).GetCode(), 0);
    // Switched on so that the unlocking has a running spindle to stop.
    machine->InternalSetOutput(3, true, false);
    EXPECT_FALSE(machine->UnlockDoor()); // active: the machine moves
    EXPECT_EQ(Door(), SafetyPlc::DoorActive);
    // Takes the state from DoorActive to DoorReady, from which unlocking is allowed.
    machine->ReduceCurrent();
    EXPECT_TRUE(machine->UnlockDoor());
    EXPECT_EQ(Door(), SafetyPlc::DoorUnlocked);
    EXPECT_FALSE(Out(3)); // the spindle went off
    EXPECT_FALSE(Out(1));
    EXPECT_TRUE(Out(10));
}

// A stop during the brake delay of the servo switch-off must not leave the
// drives enabled.
TEST_F(MotionBegin, AStopDuringTheBrakeDelayOfServosOffStillDisablesTheDrives)
{
    Wire();
    ASSERT_EQ(machine->BeginMotion(false).GetCode(), 0);
    // Set only after the start, so that the delay applies to the switch-off and not to
    // BeginMotion.
    GetGeneralParams().BrakeDelay = 0.5;
    // Raises the stop from inside the wait: the hook runs when the port pauses, and the changed
    // status comes back as ERR_ESTOP thrown out of ServosOff.
    port.onPause = [](rmtest::FakeController& c) { c.extraStatus = 0x2; };
    try {
        machine->ServosOff(true);
        FAIL() << "no stop";
    } catch (const Error_t& e) {
        EXPECT_EQ(e.GetCode(), ERR_ESTOP);
    }
    port.onPause = nullptr;
    port.extraStatus = 0;
    // Although the exception cut the wait short, the switch-off must be complete: enable off, its
    // inverse on, the brake output off and the door state back at DoorLocked.
    EXPECT_FALSE(Out(1));
    EXPECT_TRUE(Out(17));
    EXPECT_FALSE(Out(9));
    EXPECT_EQ(Door(), SafetyPlc::DoorLocked);
}

// After a stop the drives are off: the next motion enables them again.
TEST_F(MotionBegin, AfterAStopTheNextMotionEnablesTheDrivesAgain)
{
    Wire(false);
    ASSERT_EQ(machine->BeginMotion(false).GetCode(), 0);
    port.extraStatus = 0x8;
    // The poll picks up the changed status; the check after it throws and also switches the drives
    // off.
    machine->DoPollIo(false);
    EXPECT_THROW(machine->CheckMachineStop(false), Error_t);
    // Cleared before the next start, which would otherwise meet the same stop again.
    port.extraStatus = 0;
    EXPECT_FALSE(Out(1));
    EXPECT_EQ(Door(), SafetyPlc::DoorLocked);
    EXPECT_EQ(machine->BeginMotion(false).GetCode(), 0);
    EXPECT_TRUE(Out(1));
}

} // namespace
