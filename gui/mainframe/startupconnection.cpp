/*
 * Alternates between opening modules and showing the hardware selection, with bit 1 of demoMode
 * deciding after each pass whether to go round again. The steps supply codes and answers, and the
 * loop turns them into demoMode values.
 */
#include "gui/mainframe/startupconnection.h"

#include "io/iomodules.h"

ConnectionOutcome RunConnectionLoop(int& demoMode, bool interactive, ConnectionSteps& steps)
{
    do {
        if (interactive && (demoMode & 2)) {
            const int code = steps.OpenModules();
            // Any code outside this range, such as 0 or 1, falls through to the network check.
            if (code >= PRODUCT_CNCVANTU && code <= PRODUCT_FERRIX)
                return ConnectionOutcome::Hardware;
            const int network = steps.CheckNetworkAdapter();
            if (network == NetworkQuit)
                return ConnectionOutcome::Quit;
            HardwareAnswer answer;
            // With demoMode 3 a failed open goes to demo mode without a question.
            if (network != NetworkUsable || demoMode == 3)
                answer = HardwareAnswer::DemoMode;
            else if (code == PRODUCT_OLD_FIRMWARE)
                answer = HardwareAnswer::OpenDialog;
            else
                answer = steps.AskHardwareProblem();
            if (answer == HardwareAnswer::Retry)
                continue; // straight to the loop test
            if (answer == HardwareAnswer::DemoMode) {
                demoMode = 1;
                steps.ForgetModules();
            } else {
                // Clearing both bits forces the dialog below; if it leaves 0, the loop ends with
                // NoHardware.
                demoMode = 0;
            }
        }
        if (!interactive || demoMode == 0) {
            steps.OpenHardwareDialog();
            interactive = true;
        }
    } while (demoMode & 2);
    return ConnectionOutcome::NoHardware;
}
