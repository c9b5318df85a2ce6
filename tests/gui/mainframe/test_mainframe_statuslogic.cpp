// The decisions of the machine status displays without a window: the
// reaction to emergency-stop changes and the traffic light, the modal-code
// and progress texts, the visible range of a list.
#include "gui/mainframe/statusdisplay.h"

#include "motion/machinestate.h"

#include <gtest/gtest.h>

namespace {

const wxString Bullet = wxString::FromUTF8(" \xE2\x80\xA2 ");

EstopContext Idle()
{
    return EstopContext{};
}

EstopContext InRun(int doorMode)
{
    EstopContext c;
    c.programRunning = true;
    c.busy = true;
    c.doorMode = doorMode;
    return c;
}

} // namespace

TEST(StatusLogic, TheSimulatedMachineNeverChangesItsState)
{
    StatusLogic logic;
    EstopContext demo;
    demo.demo = true;
    for (int i = 0; i < 3; ++i) {
        const EstopActions a = logic.Step(-1, demo);
        EXPECT_FALSE(a.changed);
        EXPECT_FALSE(a.showBanner);
        EXPECT_FALSE(a.allOutputsOff);
        EXPECT_FALSE(a.runStartupMacro);
    }
    // Red before the first run, green while it runs, yellow after it.
    EXPECT_EQ(logic.trafficLightShown, StatusLogic::Red);
    logic.ProgramStarted();
    EstopActions a = logic.Step(-1, demo);
    EXPECT_EQ(a.lightOff, StatusLogic::Red);
    EXPECT_EQ(a.lightOn, StatusLogic::Green);
    logic.RunEnded();
    a = logic.Step(-1, demo);
    EXPECT_EQ(a.lightOff, StatusLogic::Green);
    EXPECT_EQ(a.lightOn, StatusLogic::Yellow);
    EXPECT_EQ(StatusLogic::LightSignal(a.lightOn), 25);
}

TEST(StatusLogic, AnEmergencyStopSwitchesAllOffAndItsReleaseRunsTheStartupMacro)
{
    StatusLogic logic;
    // The first ready state on the real machine ends the stop state -1.
    EstopActions a = logic.Step(0, Idle());
    EXPECT_TRUE(a.changed);
    EXPECT_TRUE(a.showBanner);
    EXPECT_TRUE(a.runStartupMacro);
    EXPECT_FALSE(a.allOutputsOff);
    EXPECT_EQ(a.lightOn, StatusLogic::Yellow);

    a = logic.Step(1, Idle());
    EXPECT_TRUE(a.allOutputsOff);
    EXPECT_TRUE(a.updateButtons);
    EXPECT_EQ(a.lightOff, StatusLogic::Yellow);
    EXPECT_EQ(a.lightOn, StatusLogic::Red);
    EXPECT_EQ(StatusLogic::LightSignal(a.lightOn), 24);
    // Unchanged: nothing more.
    a = logic.Step(1, Idle());
    EXPECT_FALSE(a.changed);
    EXPECT_FALSE(a.allOutputsOff);
    EXPECT_EQ(a.lightOn, -1);

    a = logic.Step(0, Idle());
    EXPECT_TRUE(a.runStartupMacro);
    EXPECT_EQ(a.lightOn, StatusLogic::Yellow);
}

TEST(StatusLogic, AManualActionDelaysTheReaction)
{
    StatusLogic logic;
    logic.Step(0, Idle());
    EstopContext jogging;
    jogging.manualAction = 1;
    for (int i = 0; i < 3; ++i) {
        const EstopActions a = logic.Step(1, jogging);
        EXPECT_TRUE(a.deferredWaits);
        EXPECT_FALSE(a.allOutputsOff);
    }
    const EstopActions a = logic.Step(1, Idle());
    EXPECT_FALSE(a.deferredWaits);
    EXPECT_TRUE(a.allOutputsOff);
    EXPECT_EQ(logic.deferredEstop, 0);
}

TEST(StatusLogic, TheLightOfEachState)
{
    struct Case {
        int state;
        int manualAction;
        int light;
    };
    const Case cases[] = {
        {0, 0, StatusLogic::Yellow}, {0, 4, StatusLogic::Yellow}, // 7: handwheel jog
        {6, 0, StatusLogic::Yellow}, {1, 0, StatusLogic::Red},    {2, 0, StatusLogic::Red},
        {3, 0, StatusLogic::Red},    {5, 0, StatusLogic::Red},    {8, 0, StatusLogic::Red},
    };
    for (const Case& c : cases) {
        StatusLogic logic;
        logic.lastEstopState = 99;
        EstopContext ctx;
        ctx.manualAction = c.manualAction;
        const EstopActions a = logic.Step(c.state, ctx);
        EXPECT_EQ(logic.trafficLight, c.light) << "state " << c.state;
        if (c.manualAction == 4) {
            EXPECT_EQ(a.state, StatusLogic::HandwheelJogState);
        }
    }
}

TEST(StatusLogic, DoorAndAlarmDuringARun)
{
    struct Case {
        int state;
        int doorMode;
        int runMode;
        bool maintenance;
        bool stop;
        bool allOff;
    };
    const Case cases[] = {
        {5, 2, 0, false, true, false},  // door modes 2 and 3 stop the run at once
        {5, 3, 0, false, true, false},
        {3, 1, 0, false, true, false},  // an alarm always does
        {5, 2, 2, false, false, true},  // not in the stop-macro phase: the deferred reaction
        {5, 1, 0, false, false, false}, // door mode 1 pauses: nothing off in the same tick
        {5, 2, 2, true, false, false},  // maintenance mode arms nothing for a door
    };
    for (const Case& c : cases) {
        StatusLogic logic;
        logic.Step(0, Idle());
        logic.maintenanceMode = c.maintenance;
        EstopContext ctx = InRun(c.doorMode);
        ctx.runMode = c.runMode;
        const EstopActions a = logic.Step(c.state, ctx);
        EXPECT_EQ(a.stopProgram, c.stop) << c.state << "/" << c.doorMode << "/" << c.runMode;
        EXPECT_EQ(a.allOutputsOff, c.allOff) << c.state << "/" << c.doorMode << "/" << c.runMode;
    }
    // A door opened outside a run in door mode 1 still switches all off.
    StatusLogic logic;
    logic.Step(0, Idle());
    EstopContext idle = Idle();
    idle.doorMode = 1;
    EXPECT_TRUE(logic.Step(5, idle).allOutputsOff);
}

TEST(StatusLogic, TheOpenDoorStopsManualActionsByDoorMode)
{
    // Manual actions: 0 none, 1 direct move or button jog, 2 MDI, 3 homing,
    // 4 handwheel jog.
    struct Case {
        int estop, action, doorMode;
        bool limited, stops;
    } cases[] = {
        // Door mode 2: every direct move, homing run and handwheel jog.
        {5, 1, 2, false, true},  {5, 3, 2, false, true}, {5, 4, 2, false, true},
        {5, 1, 2, true, true},   {5, 4, 2, true, true},
        // MDI and no action are the program's business, not this check.
        {5, 2, 2, false, false}, {5, 0, 2, false, false},
        // Door mode 3: homing always, the others only at full speed.
        {5, 3, 3, true, true},   {5, 3, 3, false, true}, {5, 1, 3, false, true},
        {5, 4, 3, false, true},  {5, 1, 3, true, false}, {5, 4, 3, true, false},
        // Door modes 0 and 1 do nothing.
        {5, 1, 0, false, false}, {5, 3, 0, false, false}, {5, 4, 1, false, false}, {5, 3, 1, false, false},
        // Only the open door: other stop states and the ready machine.
        {0, 1, 2, false, false}, {1, 3, 2, false, false}, {3, 4, 2, false, false}, {-1, 1, 2, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StatusLogic::DoorStopsManualAction(c.estop, c.action, c.doorMode, c.limited), c.stops)
            << "state " << c.estop << " action " << c.action << " door mode " << c.doorMode << " limited "
            << c.limited;
}

TEST(StatusLogic, TheReleaseLeavesMaintenanceMode)
{
    StatusLogic logic;
    logic.Step(0, Idle());
    logic.Step(6, Idle());
    logic.maintenanceMode = true;
    EXPECT_TRUE(logic.Step(0, Idle()).leaveMaintenance);
}

TEST(StatusTexts, ModalCodes)
{
    EXPECT_EQ(ModalCodesText(0), "G21" + Bullet + "G90" + Bullet + "G61" + Bullet + "G50" + Bullet + "G69");
    const uint32_t all = (1u << MODE_INCH) | (1u << MODE_INCREMENTAL) | (1u << MODE_CONTINUOUS) |
                         (1u << MODE_SCALING) | (1u << MODE_ROTATION) | (1u << MODE_SURFACE_MAP);
    EXPECT_EQ(ModalCodesText(all),
              "G20" + Bullet + "G91" + Bullet + "G64" + Bullet + "G51" + Bullet + "G68" + Bullet + "L49");
}

TEST(StatusTexts, ProgressAndVisibleRange)
{
    EXPECT_EQ(ProgressText(1, 3), "Line 1/3 = 33.33% ");
    EXPECT_EQ(ProgressText(5, 0), "");
    struct Case {
        int scroll, height, row, count, first, last;
    };
    const Case cases[] = {
        {0, 100, 10, 50, 0, 9},  // ten rows shown
        {45, 100, 10, 50, 45, 49}, // the end of the list
        {0, 5, 10, 50, 0, 49},   // smaller than one row: every item
        {0, 100, 10, 0, 0, -1},  // an empty list
    };
    for (const Case& c : cases) {
        int first = -7, last = -7;
        VisibleItemRange(c.scroll, c.height, c.row, c.count, &first, &last);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}
