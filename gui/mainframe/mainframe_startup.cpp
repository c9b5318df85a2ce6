// The main window: machine connection at start-up (demo mode), start-up
// notices and the one-time checks.
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/logging.h"
#include "input/hotkeys.h"
#include "config/messages.h"
#include "motion/machinestate.h"
#include "motion/simulation.h"

void Quorvane2Frame::ShowStartupInfo()
{
    LogMessage(LOG_USER | 1, "ShowStartupInfo()");
    // No controller link is opened by this window yet: the simulated
    // machine runs.
    EnterDemoMode();
    // The hot keys a second time, now with the keyboard and controller-input
    // assignments.
    if (Hotkeys* hotkeys = GetHotkeys())
        hotkeys->ReadKeyFile(false, &HotkeysFile);
}

void Quorvane2Frame::EnterDemoMode()
{
    m_demoMode = true;
    SetCurrentState(&SimState());
    m_backEnd = m_simulation.get();
    currentBackEnd = m_backEnd;
    m_parser.SetTarget(m_simulation.get(), &SimState());
    m_preview.SetMachineState(&SimState());
    Print(_("Program runs in DEMO MODE"));
    SetStatusText(_("DEMO MODE"), 4);
}

void Quorvane2Frame::StartupChecks()
{
    LogMessage(LOG_USER | 1, "StartupChecks()");
}
