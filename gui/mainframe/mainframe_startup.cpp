// The main window: machine connection at start-up (demo mode), start-up
// notices and the one-time checks.
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/logging.h"
#include "gui/preview/gcodegrafic.h"
#include "input/hotkeys.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "machine/generalparams.h"
#include "realmachine/realmachine.h"
#include "config/messages.h"
#include "motion/machinestate.h"
#include "interp/simulation.h"

void Quorvane2Frame::ShowStartupInfo()
{
    LogMessage(LOG_USER | 1, "ShowStartupInfo()");
    const int demo = GetGeneralParams().DemoMode;
    if ((demo & 1) || !(demo & 2) || !ConnectHardware())
        EnterDemoMode();
    FillIoList();
    // The hot keys a second time, now with the keyboard and controller-input
    // assignments.
    if (Hotkeys* hotkeys = GetHotkeys())
        hotkeys->ReadKeyFile(false, &HotkeysFile);
}

bool Quorvane2Frame::ConnectHardware()
{
    LogMessage(LOG_USER | 1, "ConnectHardware()");
    IoMapping& io = GetIoMapping();
    io.ReadModules(MappingTableFile);
    if (io.GetModuleCount() == 0 || io.CheckModulesOpen() == PRODUCT_UNKNOWN) {
        Print(_("No controller answered; on Linux the program needs libpcap and root or the capabilities "
                "CAP_NET_RAW and CAP_NET_ADMIN to reach it."));
        io.CloseModules();
        return false;
    }
    io.ReadMapping(MappingTableFile);
    auto machine = std::make_unique<RealMachine>(&m_parser);
    if (!machine->InitInOut() || !machine->Start()) {
        machine.reset();
        io.CloseModules();
        return false;
    }
    m_realMachine = std::move(machine);
    m_demoMode = false;
    SetCurrentState(&RealState());
    m_backEnd = m_realMachine.get();
    currentBackEnd = m_backEnd;
    m_parser.SetTarget(m_realMachine.get(), &RealState());
    m_preview->SetMachineState(&RealState());
    IoModule* main = io.GetMainModule();
    const wxString name = main ? main->displayText : wxString();
    Print(wxString::Format(_("Hardware connected: %s"), name));
    SetStatusText(wxString::Format(_("Hardware connected: %s"), name), 4);
    return true;
}

void Quorvane2Frame::EnterDemoMode()
{
    m_demoMode = true;
    SetCurrentState(&SimState());
    m_backEnd = m_simulation.get();
    currentBackEnd = m_backEnd;
    m_parser.SetTarget(m_simulation.get(), &SimState());
    m_preview->SetMachineState(&SimState());
    Print(_("Program runs in DEMO MODE"));
    SetStatusText(_("DEMO MODE"), 4);
}

void Quorvane2Frame::StartupChecks()
{
    LogMessage(LOG_USER | 1, "StartupChecks()");
}
