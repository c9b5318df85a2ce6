// The main window: machine connection at start-up (hardware or demo mode),
// the start-up notices and the one-time checks (handwheel, log level,
// folder rights, saved surface map, last job, maintenance).
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/logging.h"
#include "config/messages.h"
#include "driver/src/drivertypes.h"
#include "driver/src/quorvdriver.h"
#include "gui/operation/progressdialog.h"
#include "gui/panels/messagelist.h"
#include "gui/state/guiparameters.h"
#include "gui/mainframe/statusdisplay.h"
#include "gui/preview/gcodegrafic.h"
#include "input/hotkeys.h"
#include "interp/simulation.h"
#include "io/iomapping.h"
#include "io/iomodules.h"
#include "io/standardpins.h"
#include "machine/generalparams.h"
#include "config/paths.h"
#include "machine/machinetimer.h"
#include "motion/machinestate.h"
#include "motion/surfacemapping.h"
#include "config/transformation.h"
#include "realmachine/realmachine.h"

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/splash.h>
#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

#include <algorithm>
#include <vector>

namespace {

const char* const kStartupMacro = "Startup.txt";

// The connection loop's steps on this window.
class FrameConnectionSteps : public ConnectionSteps {
public:
    explicit FrameConnectionSteps(Quorvane2Frame& frame) : m_frame(frame) {}

    int OpenModules() override
    {
        const int code = GetIoMapping().CheckModulesOpen();
        const wxString answered = GetIoMapping().TakeUnknownAnswer();
        if (code == PRODUCT_UNKNOWN && !answered.empty())
            Print(wxString::Format(_("The controller's address answered as %s, a module the program does not "
                                     "know: choose the controller in \"Hardware...\"."),
                                   answered));
        else if (code == PRODUCT_UNKNOWN)
            Print(_("No controller answered; on Linux the program needs libpcap and root or the capabilities "
                    "CAP_NET_RAW and CAP_NET_ADMIN to reach it."));
        return code;
    }
    int CheckNetworkAdapter() override { return m_frame.CheckNetworkAdapter(); }
    HardwareAnswer AskHardwareProblem() override
    {
        // The banner stays on top: it goes before the question, as before
        // the hardware selection and the network question.
        m_frame.CloseStartupSplash();
        return m_frame.GetStartupPrompts().AskHardwareProblem(&m_frame);
    }
    void OpenHardwareDialog() override
    {
        m_frame.CloseStartupSplash();
        m_frame.GetStartupPrompts().RunHardwareDialog(&m_frame);
    }
    void ForgetModules() override { GetIoMapping().ClearModules(); }

private:
    Quorvane2Frame& m_frame;
};

// Takes every line equal to `text` out of the list (the others keep their
// order).
void DropLines(MessageRing& list, const wxString& text)
{
    std::vector<wxString> lines = list.GetLines();
    if (std::find(lines.begin(), lines.end(), text) == lines.end())
        return;
    list.Clear();
    for (const wxString& line : lines)
        if (line != text)
            list.AddLine(line);
}

} // namespace

void Quorvane2Frame::SetStartupPrompts(std::shared_ptr<StartupPrompts> prompts)
{
    m_startupPrompts = prompts ? std::move(prompts) : std::make_shared<StartupPrompts>();
}

void Quorvane2Frame::CloseStartupSplash()
{
    // The banner's own close handler tells the application it has gone.
    // Once it has gone after the start-up, no tick looks for it again.
    if (m_splashGone)
        return;
    bool found = false;
    for (wxWindow* w : wxTopLevelWindows) {
        if (auto* splash = dynamic_cast<wxSplashScreen*>(w)) {
            found = true;
            if (!splash->IsBeingDeleted())
                splash->Close(true);
        }
    }
    m_splashGone = !found && HaveStartupChecksRun();
}

void Quorvane2Frame::ShowStartupInfo()
{
    LogMessage(LOG_USER | 1, "ShowStartupInfo()");
    if (ConnectMachine(true) == StartupConnectResult::Quit)
        return;
    // The hot keys a second time, now with the keyboard and controller-input
    // assignments.
    if (Hotkeys* hotkeys = GetHotkeys())
        hotkeys->ReadKeyFile(false, &HotkeysFile);
    // The spindle limit of the machine now driven.
    if (auto* machine = dynamic_cast<FrontEnd*>(m_backEnd); machine && GetCurrentState())
        machine->SetMaxRpm(GetCurrentState()->GetVar(927));
    UpdateEstop();
    CloseStartupSplash();
    m_startupPrompts->Notice(
        this, 1,
        _("Warning: It is highly recommended to read the user manual\ncompletely before using the software. Failure "
          "to obey the\nsafety rules can result in serious injury or even death as\nconsequence of faulty or "
          "unexpected machine movement."),
        _("Important information"));
    m_startupPrompts->Notice(
        this, 2,
        _("This software version supports user accounts and access rights.\nTo obtain accesss to the machine "
          "parameter settings it is\nnecessary to login as administrator. (see Menu - User - login...)\nIf you have "
          "problems, again, please read the manual. (see Menu -\nHelp - User manual or Online help...)"),
        _("Additional hint"));
}

bool Quorvane2Frame::ConnectHardware()
{
    return ConnectMachine(true) == StartupConnectResult::RealMachine;
}

StartupConnectResult Quorvane2Frame::ConnectMachine(bool interactive)
{
    LogMessage(LOG_USER | 1, "ConnectHardware()");
    IoMapping& io = GetIoMapping();
    io.ClearSignals();
    io.ClearModules();
    io.ReadModules(MappingTableFile);

    GeneralParams& gp = GetGeneralParams();
    FrameConnectionSteps steps(*this);
    // No hot key or handwheel reaches the machine while the loop may show
    // its questions and the hardware selection.
    SuspendInput();
    const ConnectionOutcome outcome = RunConnectionLoop(gp.DemoMode, interactive, steps);
    if (outcome == ConnectionOutcome::Quit) {
        ResumeInput();
        return StartupConnectResult::Quit;
    }
    io.ReadMapping(MappingTableFile);
    // The fixed signals without a pin get the controller's standard pins,
    // kept in the mapping file.
    if (outcome == ConnectionOutcome::Hardware && !gp.IsDemoMode() && AssignStandardPins(io)) {
        MappingTableFile.Clear();
        io.WriteToFile(MappingTableFile, true);
    }
    ResumeInput();
    // Without a main module the mapping gets a placeholder one, so that it
    // always has a main module (demo mode).
    if (!io.GetMainModule()) {
        gp.DemoMode = 1;
        io.AddModule(new CncVantuModule);
    }
    const StartupConnectResult result =
        outcome == ConnectionOutcome::Hardware && !gp.IsDemoMode() && ConnectRealMachine()
            ? StartupConnectResult::RealMachine
            : StartupConnectResult::DemoMode;
    if (result == StartupConnectResult::DemoMode)
        EnterDemoMode();
    ApplyConnectedMachine();
    return result;
}

bool Quorvane2Frame::ConnectRealMachine()
{
    IoMapping& io = GetIoMapping();
    // A machine connected before (the hardware menu) is connected again; its
    // worker runs on.
    if (m_realMachine) {
        if (!m_realMachine->InitInOut()) {
            io.CloseModules();
            return false;
        }
    } else {
        auto machine = std::make_unique<RealMachine>(&m_parser);
        if (!machine->InitInOut() || !machine->Start()) {
            machine.reset();
            io.CloseModules();
            return false;
        }
        m_realMachine = std::move(machine);
    }
    // The variables of a demo session before stay with the machine view now
    // shown; positions and offsets are the controller's.
    if (m_demoMode && m_syncedSim)
        RealState().CopyVars(SimState(), Parameters::MinGlobal, Parameters::MinGlobal);
    m_demoMode = false;
    SetCurrentState(&RealState());
    m_backEnd = m_realMachine.get();
    currentBackEnd = m_backEnd;
    m_parser.SetTarget(m_realMachine.get(), &RealState());
    m_preview->SetMachineState(&RealState());
    // The demo mode's notice no longer holds.
    if (m_messageList)
        DropLines(*m_messageList, _("Program runs in DEMO MODE"));
    MachineConnected();
    return true;
}

void Quorvane2Frame::MachineConnected()
{
    IoMapping& io = GetIoMapping();
    wxString name;
    {
        auto lock = io.Lock();
        if (IoModule* main = io.GetMainModule())
            name = main->displayText;
    }
    Print(wxString::Format(_("Hardware connected: %s"), name));
    SetStatusText(wxString::Format(_("Hardware connected: %s"), name), 4);
    // The tower light is switched again at the next status tick.
    m_statusLogic->ResendLight();
    // Whatever was connected before: every axis is homed again, and the
    // "homed" output says so.
    if (m_realMachine && m_backEnd == m_realMachine.get()) {
        m_realMachine->ClearHomedAxes();
        RealState().ClearModalFlag(9);
        m_realMachine->SetOutput(27, false);
        // The controller's inputs as they are now (read once more): an
        // input that is on at the connection starts there, and only a
        // change from now on presses or releases its hot key.
        m_realMachine->PollIo();
        if (Hotkeys* hotkeys = GetHotkeys())
            hotkeys->TakeInputStates();
    }
}

void Quorvane2Frame::ApplyConnectedMachine()
{
    FillIoList();
    if (MachineState* state = GetCurrentState())
        state->SetJogZoneCheck(m_pages->softLimits[0]->GetValue());
    ApplyLengthComp();
    UpdateOffset(true);
    SetThcEnable(m_gui->GetControlValue(41) != 0);
}

int Quorvane2Frame::CheckNetworkAdapter()
{
    DriverError error;
    if (!GetQuorvDriver().GetError(0, &error, sizeof error) || error.code == 0)
        return NetworkUsable;
    return CheckNetworkError(error.code, wxString::FromUTF8(error.text));
}

int Quorvane2Frame::CheckNetworkError(int code, const wxString& text)
{
    Print(text);
    if (code != DERR_NO_ADAPTER)
        return NetworkUsable;
    const wxString question =
        _("There seems to be no active network adaptor. Press OK if\nyou want to run in demo mode. If not choose "
          "Cancel to quit\nthe program. Please check if libpcap and all network\ndrivers are installed correctly "
          "and that the program runs as root\nor holds the capabilities CAP_NET_RAW and CAP_NET_ADMIN. Make sure "
          "that the network\nhardware is not deactivated by power save mode (especially\nfor battery powered "
          "devices like notebooks). Then restart the software.");
    CloseStartupSplash();
    if (m_startupPrompts->AskNetworkProblem(this, question))
        return NetworkDemoMode;
    // With a power-off button the window closes only through that button;
    // the start continues in demo mode instead of leaving no machine.
    if (guiParameters.PowerButtonShow)
        return NetworkDemoMode;
    Close(false);
    return NetworkQuit;
}

void Quorvane2Frame::OnMenuHardware(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: MenuHardware");
    if (IsMachineRunning())
        return;
    // A program paused in its M0 or prompt is not busy, but the worker
    // stands inside the parser that the new connection retargets.
    if (AskGate(m_commandSource, "hardware selection") != GateVerdict::Run)
        return;
    SuspendInput();
    if (m_realMachine && m_backEnd == m_realMachine.get())
        m_realMachine->ShutdownInOut();
    GetIoMapping().CloseModules();
    // The hardware selection first, then the connection as at start-up.
    if (ConnectMachine(false) == StartupConnectResult::Quit) {
        ResumeInput();
        return;
    }
    // Whatever was connected: every axis is homed again (a real machine
    // connected now has been told so by MachineConnected).
    if (m_realMachine) {
        m_realMachine->ClearHomedAxes();
        RealState().ClearModalFlag(9);
    }
    // This run is the connection's start-up macro: the e-stop's release
    // that follows the new connection runs it again only where every
    // release does ("StartupOnEsRel").
    m_startupMacroDone = !GetGeneralParams().StartupOnEsRel;
    StartMacroFile(kStartupMacro);
    ResumeInput();
}

void Quorvane2Frame::RunStartupMacro()
{
    if (m_startupMacroDone || m_statusLogic->lastEstopState != 0)
        return;
    // The release may come while the window interprets the program (the
    // preview's progress window lets the timer run) or the machine works:
    // the macro runs once both are done.
    switch (AskGate(GateSource::EstopStartup, "start-up macro")) {
    case GateVerdict::Run:
        break;
    case GateVerdict::Defer:
        m_startupMacroDeferred = true;
        return;
    case GateVerdict::Refuse:
        return;
    }
    m_startupMacroDone = !GetGeneralParams().StartupOnEsRel;
    StartMacroFile(kStartupMacro);
}

void Quorvane2Frame::SetMachineDefaults()
{
    const GeneralParams& gp = GetGeneralParams();
    MachineState& real = RealState();
    real.SetAxisVar('F', gp.DefaultFeed);
    real.SetAxisVar('S', gp.DefaultRPM);
    real.SetAxisVar('V', (gp.ThcMinVolt + gp.ThcMaxVolt) / 2.0);
}

void Quorvane2Frame::OnReconnect(wxMouseEvent&)
{
    const int last = m_statusLogic->lastEstopState;
    if (!(last == 2 || (last == -1 && GetGeneralParams().DemoMode == 1)))
        return;
    // The simulated machine may run a program meanwhile (its state is
    // always -1): the connection retargets the parser the worker runs.
    if (AskGate(m_commandSource, "reconnect") != GateVerdict::Run)
        return;
    ProgressDialog progress(this);
    // Titled as the connection it stands for (its own title names a file).
    progress.SetTitle(_("Connect module"));
    progress.SetMessage(_("Trying to reconnect hardware..."));
    progress.Show();
    ConnectMachine(true);
}

void Quorvane2Frame::OnActivate(wxActivateEvent& event)
{
    event.Skip();
    if (!event.GetActive() && !CameraJogSurvivesDeactivation())
        Hotkey_JogStop();
}

void Quorvane2Frame::EnterDemoMode()
{
    // The simulated machine takes over positions, offsets, tool and the
    // variables of the view shown so far: the "Real" one, loaded from the
    // files, until the first demo session; its own again after that.  A
    // "Sim" view left with the values it was built with would show zeros and
    // write them over the saved variables at the close.
    MachineState* from = GetCurrentState();
    if (!from || from == &SimState())
        from = m_syncedSim ? nullptr : &RealState();
    if (from)
        SimState().Merge(*from);
    m_syncedSim = true;
    m_demoMode = true;
    SetCurrentState(&SimState());
    m_backEnd = m_simulation.get();
    currentBackEnd = m_backEnd;
    m_parser.SetTarget(m_simulation.get(), &SimState());
    m_preview->SetMachineState(&SimState());
    Print(_("Program runs in DEMO MODE"));
    SetStatusText(_("DEMO MODE"), 4);
    // The status pictures show the demo picture and its tool tip.
    m_gui->ShowMachineState(-1);
}

namespace {

// A modal window is open: a dialog's own loop, a file chooser, a message
// box (GTK's own loop).
bool IsModalWindowOpen()
{
    for (const wxWindow* w : wxTopLevelWindows)
        if (const auto* d = dynamic_cast<const wxDialog*>(w); d && d->IsModal())
            return true;
#ifdef __WXGTK__
    bool open = false;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l && !open; l = l->next) {
        GtkWindow* w = GTK_WINDOW(l->data);
        open = gtk_window_get_modal(w) && gtk_widget_get_visible(GTK_WIDGET(w));
    }
    g_list_free(all);
    return open;
#else
    return false;
#endif
}

} // namespace

bool Quorvane2Frame::IsReadyForStartupChecks() const
{
    // A 3-D view that is not on the screen draws nothing: the checks do not
    // wait for it.  Their notices wait for any modal window the operator is
    // in (a dialog opened from the menu, a file chooser, the login): one
    // opened under it, or taking its keyboard, leaves a window that takes
    // no clicks.
    return (!m_preview || m_preview->HasDrawn() || !m_preview->IsShownOnScreen()) && !IsModalWindowOpen();
}

void Quorvane2Frame::StartupChecks()
{
    LogMessage(LOG_USER | 1, "StartupChecks()");
    DetectHandwheel();
    // The debugging level of any of the busy categories slows the program.
    if (IsLogEnabled(0xDE6))
        m_startupPrompts->Tell(
            this,
            _("Please note that the message priority in the logfile options\nis set to debugging level. This is OK "
              "if you like to debug\nthe software. If not, you should set the priority to a higher\nlevel to avoid "
              "long loading times and decreased performance\n(see Support Menu -> Logfile options)."),
            _("Logfile options"));
    wxString failing;
    if (!Paths::CheckFolderRights(failing)) {
        LogMessage(LOG_ALWAYS | 1, "folder rights: %s", static_cast<const char*>(failing.utf8_str()));
        m_startupPrompts->Tell(this,
                               wxString::Format(wxGetTranslation(wxString::FromUTF8(
                                                    "Some important files or directories don\u00b4t have\nthe "
                                                    "correct access rights:\n%s\nThe program needs this rights "
                                                    "to work properly.")),
                                                failing),
                               _("Critical system error"));
    }
    SurfaceMapping& map = GetSurfaceMapping();
    if (map.Load() &&
        m_startupPrompts->AskYesNo(this,
                                   _("A surface mapping saved from the last session has been\nfound. Do you want to "
                                     "re-activate it?\n"),
                                   _("Surface mapping"))) {
        MachineState* state = GetCurrentState();
        // G53 has no mapping: only a work offset's transformation takes it.
        if (state && state->GetCurrTransNum() > 0) {
            Transformation* t = state->GetActiveTransformation();
            t->SetMapping(true);
            const bool valid = t->IsMappingActive();
            state->SetModalFlag(MODE_SURFACE_MAP, valid);
            state->SetSurfaceMapping(valid);
            UpdateSurfaceDisplay();
            UpdateOffset(true);
        }
    }
    if (!m_startupChecksRan && GetGeneralParams().LoadLastJob) {
        m_timer1.Stop();
        const wxString last = guiParameters.recentFiles[0];
        // A file that is gone is left alone without a message.
        if (!last.empty() && wxFileName::FileExists(last))
            LoadNcFile(last);
        StartTimer1();
    }
    m_startupChecksRan = true;
    MaintenanceReminder();
    LogMessage(LOG_USER | 1, "StartupChecks() done");
}

void Quorvane2Frame::MaintenanceReminder()
{
    MachineTimer* timer = m_machineTimer.get();
    if (!timer || !timer->CheckMaintenance())
        return;
    const GeneralParams& gp = GetGeneralParams();
    if (!m_startupPrompts->AskYesNo(this, timer->GetMaintenanceText(), _("Maintenance required"),
                                    gp.MaintDsiplayPdf ? _("Display instructions") : _("Maintenance done"),
                                    _("Remind me later")))
        return; // asked again next time
    timer->ClearMaintenanceTimer();
    if (!gp.MaintDsiplayPdf)
        return;
    wxFileName pdf(gp.MaintPdfName);
    if (pdf.IsRelative())
        pdf.MakeAbsolute(Paths::GetHelpDir());
    const wxString path = pdf.GetFullPath();
    LogMessage(0x13, "Open PDF: %s", static_cast<const char*>(path.utf8_str()));
    Paths::OpenManual(path);
}

void Quorvane2Frame::UpdateSurfaceDisplay()
{
    SurfaceMapping& map = GetSurfaceMapping();
    if (map.IsEnabled())
        map.DisplaySurface();
    else if (SurfaceView* view = GetSurfaceView())
        view->ClearSurface();
}
