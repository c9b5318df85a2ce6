/*
 * Turns the raw stop state of each timer tick into actions for the frame, and formats the status
 * bar texts. Step compares the state with the one kept from the last tick, so a change is acted on
 * once, while the deferred reaction and the wanted traffic light stay in members until a tick can
 * deliver them. The other functions keep no state.
 */
#include "gui/mainframe/statusdisplay.h"

#include "config/logging.h"
#include "motion/machinestate.h"

#include <wx/intl.h>

bool StatusLogic::DoorStopsManualAction(int estopState, int manualAction, int doorMode, bool speedLimited)
{
    // An MDI command (2) is not stopped here. With door mode 3 and limited speed a jog (1) goes
    // on, while homing (3) still gives true.
    if (estopState != 5 || (manualAction != 1 && manualAction != 3 && manualAction != 4))
        return false;
    return doorMode == 2 || (doorMode == 3 && (manualAction == 3 || !speedLimited));
}

EstopActions StatusLogic::Step(int rawState, const EstopContext& ctx)
{
    EstopActions a;
    int s = rawState;
    // Only a raw state of 0 is replaced, so a handwheel jog cannot hide a real stop state.
    if (s == 0 && ctx.manualAction == 4)
        s = HandwheelJogState;
    a.state = s;
    if (s != lastEstopState) {
        a.changed = true;
        a.showBanner = !ctx.demo;
        // The start value -1 counts as no stop, so a stop present at the first tick begins here
        // too. A change such as 5 to 3 does not begin again.
        if (s != 0 && lastEstopState <= 0) {
            // A stop state begins.
            if (s == 5 || s == 3) {
                // Run mode 2 is left out, so the stop macro is not itself stopped.
                const bool inRun = ctx.programRunning && ctx.busy && ctx.runMode != 2;
                if (inRun && (ctx.doorMode > 1 || s == 3)) {
                    LogMessage(0x13, "***StopProgram Phase=%d", ctx.runMode);
                    a.stopProgram = true;
                } else if (s == 5 && ctx.doorMode == 1 && ctx.programRunning) {
                    // Door mode 1 pauses the run and resumes it when the
                    // door closes: nothing is switched off meanwhile.
                    LogMessage(0x11, "UpdateEstop door open in a run, paused by the machine");
                } else if (!maintenanceMode) {
                    deferredEstop = 1;
                }
            } else {
                deferredEstop = 1;
            }
        } else if (s == 0 && lastEstopState != 0) {
            // The stop state ends.
            deferredEstop = -1;
            if (maintenanceMode)
                a.leaveMaintenance = true;
        }
        LogMessage(0x11, "UpdateEstop deferred estop=%d", s);
        a.enableJogging = true;
        if (s == -1 || s == 0 || s == 6 || s == HandwheelJogState) {
            trafficLight = Yellow;
            LogMessage(0x13, "TrafficLight yellow");
        } else {
            trafficLight = Red;
            LogMessage(0x13, "TrafficLight red");
        }
    }
    lastEstopState = s;

    // The one slot holds the latest reaction: a stop released during a manual action leaves just
    // the start-up macro. Clearing it below delivers it once.
    if (deferredEstop != 0 && ctx.manualAction == 0) {
        LogMessage(0x11, "UpdateEstop AllOutputsOff deferredEstop=%d", deferredEstop);
        a.allOutputsOff = deferredEstop == 1;
        a.runStartupMacro = deferredEstop == -1;
        a.enableJogging = true;
        a.updateButtons = true;
        deferredEstop = 0;
    }
    if (deferredEstop != 0) {
        LogMessage(0x14, "Defered estop action=%d", ctx.manualAction);
        a.deferredWaits = true;
    }
    // Red to yellow gives lightOff 0 and lightOn 1. After ResendLight the shown light is -1, so
    // nothing is switched off and the current light is sent again.
    if (trafficLight != trafficLightShown) {
        if (trafficLightShown >= 0 && trafficLightShown <= 2)
            a.lightOff = trafficLightShown;
        if (trafficLight >= 0 && trafficLight <= 2)
            a.lightOn = trafficLight;
        trafficLightShown = trafficLight;
    }
    return a;
}

wxString ModalCodesText(uint32_t modeWord)
{
    auto bit = [modeWord](int b) { return ((modeWord >> b) & 1u) != 0; };
    const wxString sep = wxString::FromUTF8(" \xE2\x80\xA2 ");
    wxString text = bit(MODE_INCH) ? "G20" : "G21";
    text << sep << (bit(MODE_INCREMENTAL) ? "G91" : "G90");
    text << sep << (bit(MODE_CONTINUOUS) ? "G64" : "G61");
    text << sep << (bit(MODE_SCALING) ? "G51" : "G50");
    text << sep << (bit(MODE_ROTATION) ? "G68" : "G69");
    if (bit(MODE_SURFACE_MAP))
        text << sep << "L49";
    return text;
}

wxString ProgressText(int line, int total)
{
    if (total == 0)
        return wxString();
    return wxString::Format(_("Line %d/%d = %1.2f%% "), line, total, line * 100.0 / total);
}

void VisibleItemRange(int scrollPos, int clientHeight, int charHeight, int count, int* first, int* last)
{
    *first = scrollPos;
    *last = *first + (charHeight > 0 ? clientHeight / charHeight : 0) - 1;
    // Position 10 with room for 10 rows gives 10 to 19, cut to 14 for 15 items. An empty list
    // gives a last item of -1.
    if (*last >= count || *last < 0)
        *last = count - 1;
}
