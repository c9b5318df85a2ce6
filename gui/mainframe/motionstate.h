// What the main window keeps for its manual actions: the one manual action
// that runs, the jog speed and step with their lists, the overrides, the
// shown states of the spindle, coolant and torch-height buttons, the MDI
// queue with where its run started.  The controls are the pages'
// (MainPages).  One object per frame, owned by it.
//
// Speeds in length units per second (0 = rapid with the rapid option),
// lengths in millimetres, overrides in percent.  GUI thread only.
#pragma once
#include "config/coordinates.h"
#include "gui/mainframe/jogsettings.h"
#include "gui/mainframe/manualchecks.h"

#include <wx/datetime.h>

#include <cstdint>
#include <vector>

class MdiDialog;

struct MotionState {
    MotionState();

    int manualAction = ManualNone;

    // Jogging.
    JogSpeedList speeds;
    JogStepList steps;
    double jogSpeed = 100.0 / 60.0;
    double jogStep = 0;
    int jogSpeedIndex = -1;
    int jogStepIndex = 0;
    bool jogByMouse = false;
    bool jogEnabled = false;
    // What the controls were last enabled for (the timer enables them anew
    // when the safety state or the run state changes).
    int enabledForEstop = -100;
    bool enabledForRunning = false;
    int enabledForAction = 0;
    double heldFeedOverride = 0; // remembered by feed hold; 0 none

    // Overrides.
    double feedOverride = 100;
    double spindleOverride = 100;
    double thirdOverride = 100;

    // Shown on the buttons (the first update shows the real state).
    bool shownSpindleCw = false;
    bool shownSpindleCcw = false;
    bool shownMist = false;
    bool shownFlood = false;
    bool shownThcOn = false;

    // MDI.
    MdiQueue mdiQueue;
    AxisVector mdiStartPos;
    int mdiStartOffset = 0;
    uint32_t mdiStartModes = 0; // the mode word before the line
    wxDateTime runTime;
    MdiDialog* mdiWindow = nullptr;

    // Direct moves: the move a toggle, the camera or a lift started and the
    // timer ends once the machine is idle.
    bool cameraMovePending = false;
    bool liftPending = false;
};
