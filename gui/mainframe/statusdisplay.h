// The decisions behind the main window's machine status displays, kept
// free of windows so they can be tested alone: the reaction to changes of
// the emergency-stop state (banner, immediate stop, the deferred "all
// outputs off" or start-up macro, maintenance mode, the traffic light), the
// modal-code text of the status bar, the progress text and the visible
// range of a list.  The frame applies the actions it returns.
// GUI thread only (the frame's 40 ms timer); no lock.
#pragma once
#include <cstdint>
#include <wx/string.h>

// What the frame knows at one tick, besides the raw state.
struct EstopContext {
    bool demo = false;           // the simulated machine runs
    bool programRunning = false; // PrgExecState::IsRunning
    bool busy = false;           // BackEnd::IsBusy
    int runMode = 0;             // FrontEnd::GetRunMode (2: the stop-macro phase)
    int doorMode = 0;            // "SafetyDoorMode"
    int manualAction = 0;        // 0 none, 1 jog or move, 2 MDI, 3 homing, 4 handwheel jog
};

// What one tick asks the frame to do, in this order.
struct EstopActions {
    int state = 0;                  // the effective state (7 for a handwheel jog)
    bool changed = false;           // the state differs from the last tick
    bool showBanner = false;        // GUI_Handler::ShowMachineState(state)
    bool stopProgram = false;       // BackEnd::StopProgram(false) at once (door or alarm)
    bool leaveMaintenance = false;  // SetMaintenanceMode(false)
    bool enableJogging = false;     // on a change and after the deferred reaction
    bool allOutputsOff = false;     // the deferred reaction to a stop state
    bool runStartupMacro = false;   // the deferred reaction to its release
    bool deferredWaits = false;     // a manual action delays the deferred reaction
    bool updateButtons = false;     // spindle and coolant buttons after the reaction
    int lightOff = -1;              // traffic light 0..2 whose output goes off
    int lightOn = -1;               // traffic light 0..2 whose output goes on
};

class StatusLogic {
public:
    enum Light { Red = 0, Yellow = 1, Green = 2 };
    static constexpr int HandwheelJogState = 7;
    // Output signal of traffic light `light` (24 red, 25 yellow, 26 green).
    static int LightSignal(int light) { return 24 + light; }

    // One tick with the back end's raw state.
    EstopActions Step(int rawState, const EstopContext& ctx);

    // The program start turns the light green, the end of a run back to
    // yellow; the outputs follow at the next Step.
    void ProgramStarted() { trafficLight = Green; }
    void RunEnded()
    {
        if (trafficLight == Green)
            trafficLight = Yellow;
    }
    // The open safety door stops a running direct move or button jog (1),
    // homing run (3) or handwheel jog (4): with door mode 2 always, with
    // mode 3 homing always and the others only while the machine has not
    // limited its speed for the open door.  `estopState` is the state of
    // this tick's Step (5 door open).
    static bool DoorStopsManualAction(int estopState, int manualAction, int doorMode, bool speedLimited);
    // The output of the light is sent again at the next Step (after the
    // hardware connection or a configuration change).
    void ResendLight() { trafficLightShown = -1; }

    int lastEstopState = -1;
    int deferredEstop = 0; // 1 all off, -1 released (start-up macro), 0 none
    int trafficLight = Red;
    int trafficLightShown = -1;
    bool maintenanceMode = false;
};

// "G21 • G90 • G61 • G50 • G69" and " • L49" from the mode word.
wxString ModalCodesText(uint32_t modeWord);
// "Line %d/%d = %1.2f%% " or empty for a total of 0.
wxString ProgressText(int line, int total);
// First and last visible item of a list of `count` items scrolled to
// `first` with room for `clientHeight / charHeight` rows.
void VisibleItemRange(int scrollPos, int clientHeight, int charHeight, int count, int* first, int* last);
