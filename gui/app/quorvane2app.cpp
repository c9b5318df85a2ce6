// The application object: process start-up and end.
#include "gui/app/quorvane2app.h"

#include "cam/dxfsettings.h"
#include "config/asserthandler.h"
#include "config/configfiles.h"
#include "config/constants.h"
#include "config/cpuload.h"
#include "config/logging.h"
#include "config/logsettings.h"
#include "config/messages.h"
#include "config/parameters.h"
#include "config/paths.h"
#include "machine/predefinedsets.h"
#include "gui/app/firststart.h"
#include "gui/app/mysplashscreen.h"
#include "gui/mainframe/startupprompts.h"
#include "gui/users/usermanagementgui.h"
#include "gui/input/hotkeyfilter.h"
#include "gui/machine/parafiledialog.h"
#include "gui/mainframe/quorvane2frame.h"
#include "gui/preview/gcodegrafic.h"
#include "input/hotkeys.h"
#include "gui/state/guiparameters.h"
#include "io/logicarray.h"
#include "io/modbus.h"
#include "machine/axisconfig.h"
#include "machine/configstore.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine/tooltable.h"
#include "realmachine/spindlemapping.h"
#include "motion/machinestate.h"
#include "platform/keepawake.h"
#include "platform/timerresolution.h"

#include <cerrno>
#include <clocale>
#include <langinfo.h>
#include <strings.h>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <algorithm>
#include <iterator>
#include <vector>
#include <wx/arrstr.h>
#include <wx/bitmap.h>
#include <wx/cmdline.h>
#include <wx/dialog.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/utils.h>
#include <wx/frame.h>
#include <wx/time.h>
#include <wx/toplevel.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#ifdef __WXGTK__
#include <gtk/gtk.h>
#endif

namespace {

// The command line as the process got it (bytes), for WasCalledWithArgument.
int s_rawArgc = 0;
char** s_rawArgv = nullptr;

// Message boxes asked for by the core (GUI thread).
int GuiMessageBox(const wxString& message, const wxString& caption, long style)
{
    return wxMessageBox(message, caption.empty() ? wxString(wxMessageBoxCaptionStr) : caption, style);
}

// Shows the window at the place it was given (Move before the call) and
// waits, at most three seconds, until the X server shows it.  Under a
// window manager that tells the frame's decorations on request, the toolkit
// defers the window's mapping until the answer came; it creates the native
// window at 0, 0 meanwhile, and the window manager then maps it there (it
// moved to its place only later, if at all): the native window goes to the
// place before it is mapped.  The window manager puts the top left corner
// of its frame there.
void ShowOnScreenAtItsPlace(wxTopLevelWindow* window)
{
    const wxPoint place = window->GetPosition();
    window->Show();
#ifdef __WXGTK__
    GtkWidget* widget = window->GetHandle();
    if (!widget || !gtk_widget_get_realized(widget))
        return;
    GdkWindow* native = gtk_widget_get_window(widget);
    if (!gtk_widget_get_mapped(widget) && !window->IsMaximized())
        gdk_window_move(native, place.x, place.y);
    const wxLongLong end = wxGetUTCTimeMillis() + 3000;
    while ((gdk_window_get_state(native) & GDK_WINDOW_STATE_WITHDRAWN) && wxGetUTCTimeMillis() < end) {
        wxYield();
        wxMilliSleep(10);
    }
#endif
}

} // namespace

bool EndNativeMessageBoxes()
{
    bool ended = false;
#ifdef __WXGTK__
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        if (GTK_IS_MESSAGE_DIALOG(w) && gtk_widget_get_visible(w)) {
            gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_DELETE_EVENT);
            ended = true;
        }
    }
    g_list_free(all);
#endif
    return ended;
}

Quorvane2App& wxGetApp()
{
    return *static_cast<Quorvane2App*>(wxApp::GetInstance());
}

Quorvane2App::Quorvane2App()
{
    // From the first moment on, a failed check of the toolkit goes to the
    // log, never to the toolkit's developer dialog.
    InstallAssertHandler();
    m_terminationTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { ContinueTermination(); });
}

Quorvane2App::~Quorvane2App()
{
    // The instance checker member releases the single-instance lock.
    CloseLog();
}

void Quorvane2App::SetFirstStartChoices(std::unique_ptr<FirstStartChoices> choices)
{
    m_firstStartChoices = std::move(choices);
}

bool Quorvane2App::OnInit()
{
    // 1.
    UseUtf8CharacterType(); // the toolkit's own start may have set the locale again
    m_mainFrame = nullptr;
    m_splash = nullptr;
    // 2.
    StartCpuLoadProbe();
    // 3.
    const char* awakeNote = platform::KeepSystemAwake();
    // 4.
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxTIFFHandler);
    wxImage::AddHandler(new wxTGAHandler);
    wxImage::AddHandler(new wxGIFHandler);
    wxImage::AddHandler(new wxPNMHandler);
    wxImage::AddHandler(new wxPCXHandler);
    wxImage::AddHandler(new wxXPMHandler);
    // The DXF import keys travel in the "Importfilter" section of an export.
    RegisterImportFilterSection();
    // 5.
    m_idleHandlerBound = false;
    m_startupChecksDone = false;
    m_startupComplete = false;
    m_lastFilterEventType = 0;
    m_lastFilterKeyCode = 0;
    // 6.
    if (!CheckSingleInstance())
        return false;
    SetMessageBoxHandler(&GuiMessageBox);
    WatchModalWindows();
    SetSignalHandler(SIGTERM, &Quorvane2App::OnTerminateSignal);
    SetSignalHandler(SIGINT, &Quorvane2App::OnTerminateSignal);
    // 7.
    PrepareFolders();
    // 8.
    OpenLog();
    // 9.
    LogText("start of log");
    LogText("home directory: " + Paths::GetResourcesDir());
    LogText(awakeNote);

    // 10.. Start-up sequence.
    LogText("load parameter files");
    bool present = OpenParameterFiles();
    // Said once the users are read (below), before the main window.
    wxString startNotes = LostParameterFilesText();
    if (wxString reason; !CanWriteParameterFolder(reason)) {
        LogText("configuration folder not writable: " + reason);
        if (!startNotes.empty())
            startNotes << "\n\n";
        startNotes << wxString::Format(_("Settings cannot be saved: the configuration folder %s cannot be written "
                                         "(%s).\nChanges made in this session are lost when the program ends."),
                                       Paths::GetParameterDir(), reason);
    }
    wxString startupParameterFile;
    if (WasCalledWithArgument(startupParameterFile)) {
        // A parameter export named on the command line is imported first.
        ParaFileDialog importer(nullptr);
        importer.ImportAll(startupParameterFile);
        present = true;
        startupParameterFile.clear();
    }
    if (present)
        GetGeneralParams().Read(ParameterTableFile, true);
    ShowSplash();
    // The hot-key table, first without the keyboard and controller-input
    // assignments (the main window reads them once the machine is known).
    auto* hotkeys = new Hotkeys;
    hotkeys->ReadKeyFile(true, &HotkeysFile);
    SetHotkeys(hotkeys);
    GetGeneralParams().HandwheelKind = 0;
    if (present) {
        LoadConfiguration();
        // Values of the machine set that could not be used as they stood.
        if (const wxString notes = ParameterReadNotesText(ParameterTableFile.GetName()); !notes.empty()) {
            LogText(notes);
            if (!startNotes.empty())
                startNotes << "\n\n";
            startNotes << notes;
        }
    }
    {
        FirstStartChoices standard;
        FirstStartChoices& choices = m_firstStartChoices ? *m_firstStartChoices : standard;
        startupParameterFile = RunLanguageAndFirstStart(present, choices, [this] { CloseSplash(); });
    }
    // A loaded language sets the whole C locale: the character type stays
    // UTF-8 and numbers stay in the "C" form.
    LogText("character type: " + UseUtf8CharacterType());
    {
        // The macro folder the parameters name, laid out as an installer
        // would (the start-up checks test its rights).
        wxLogNull quiet;
        // A first start without a predefined set read no folder names: the
        // default one, as an empty parameter file gives.
        if (GetGeneralParams().MacroDir.empty())
            GetGeneralParams().MacroDir = Paths::MakeConfigRelative("macros");
        const wxString macros = Paths::GetMacroDir();
        if (!macros.empty() && !wxFileName::DirExists(macros))
            wxFileName::Mkdir(macros, 0777, wxPATH_MKDIR_FULL);
    }
    if (m_terminating) {
        // Ended by a termination signal before the main window existed.  The
        // toolkit deletes the active log target when OnInit refuses, before
        // the application goes: the log is closed here.
        CloseSplash();
        m_startupComplete = true;
        CloseLog();
        return false;
    }
    LogText("Quorvane2App::OnInit()");
    // Idle time goes only to the windows that ask for it (the main window,
    // the listing's editor), and no window is sent update-UI events (none
    // handles them): the toolkit runs an idle pass after every tick of the
    // 40 ms timer, and sending both events to every control of the main
    // window took about a fifth of the still program's CPU time.
    wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
    wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
    Parameters::SetStartupDone();
    m_users = std::make_unique<UserManagementGui>();
    SetUserManagement(m_users.get());
    if (!IsConfiguredHome()) {
        // A first start stores the built-in users at once: from now on a
        // store without them is a lost one.  So are the variables and the
        // GUI settings, which the close fills: they are written now, and
        // the first start has ended.
        m_users->SaveConfig();
        RealState().SetVar(939, static_cast<double>(RealState().GetModeWord()));
        RealState().SaveStateToVarFile();
        RealState().SaveVars(VariableTableFile);
        if (!VariableTableFile.Write())
            LogText("VariableTable.txt could not be written");
        if (!guiParameters.Write(GuiSettingsFile))
            LogText("GuiSettings.txt could not be written");
        EndFirstStart();
    } else if (m_users->CheckLostStore()) {
        LogText("user store lost: Administrator is locked");
        bool listed = false;
        for (const LostParameterFile& f : LostParameterFiles())
            listed = listed || std::strcmp(f.name, "Users.txt") == 0;
        if (!listed) {
            if (!startNotes.empty())
                startNotes << "\n\n";
            startNotes << m_users->LostUserFileText();
        }
    }
    if (!startNotes.empty()) {
        LogText("start-up notes: " + startNotes);
        // The banner stays on top: it goes before the box.
        CloseSplash();
        ShowMessageBox(startNotes, _("Warning"), wxOK | wxICON_WARNING | wxCENTRE);
    }
    auto* frame = new Quorvane2Frame;
    m_mainFrame = frame;
    frame->SetStartupPrompts(std::make_shared<DialogStartupPrompts>());
    if (!startupParameterFile.empty())
        LogText("start-up parameter file: " + startupParameterFile);
    guiParameters.LoadWindowPosAndSize(frame, WinMain);
    // On the screen at its place before the first notice: a notice shown
    // while the window manager has not mapped the window yet is stacked
    // below it once it does.
    ShowOnScreenAtItsPlace(frame);
    SetTopWindow(frame);
    LogText("InitMachine()");
    // The frame registered itself with the user manager when it was built
    // (parent of the dialogs and its refresh after a change of user); setting
    // it again here would drop that refresh.
    frame->ShowStartupInfo();
    if (frame->IsClosing() || m_terminating) {
        // The operator chose to quit at the connection, or a termination
        // signal came: the window goes.
        LogText("start-up ended");
        frame->KeepStoredGeometryAtClose();
        CloseSplash();
        m_startupComplete = true;
        return true;
    }
    LogText("Init() ok");
    SetSystemTimer(10000);
    // The 3-D preview draws from now on.
    GCodeGrafic::EnableRendering();
    Bind(wxEVT_IDLE, &Quorvane2App::OnIdle, this);
    m_idleHandlerBound = true;
    const double load = GetCpuLoadPercent();
    LogText(wxString::Format("start-up CPU load: %0.f percent", load));
    if (const wxString warning = CpuLoadWarning(load); !warning.empty())
        ShowMessageBox(warning, wxString(), wxOK | wxCENTRE);
    m_users->StartupLogin();
    LogText("start-up complete");
    m_startupComplete = true;
    return true;
}

wxString Quorvane2App::CpuLoadWarning(double percent)
{
    if (!(percent > 45.0))
        return wxString();
    return wxString::Format(_("Warning!\nact. CPU-core load is: %0.f percent\nPlease be sure that you do not run "
                              "programs in the background!"),
                            percent);
}

void Quorvane2App::ShowSplash()
{
    LogText("show splash screen");
    wxLogNull quiet; // a missing banner only means no banner
    const wxString path = wxFileName(Paths::GetStlDir(), "banner.png").GetFullPath();
    wxBitmap banner;
    if (!wxFileName::FileExists(path) || !banner.LoadFile(path, wxBITMAP_TYPE_PNG) || !banner.IsOk())
        return;
    m_splash = new mySplashScreen(&m_splashShown, banner, wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_NO_TIMEOUT, 0,
                                  nullptr, wxID_ANY);
    wxYield();
}

bool Quorvane2App::WasCalledWithArgument(wxString& argument)
{
    argument.clear();
    wxCmdLineParser parser(argc, argv);
    parser.AddParam("input file", wxCMD_LINE_VAL_STRING, wxCMD_LINE_PARAM_OPTIONAL);
    if (parser.Parse(false) != 0 || parser.GetParamCount() == 0)
        return false;
    argument = parser.GetParam(0);
    // The toolkit decodes the command line in the "C" locale's fallback
    // (Latin-1) when the program starts without LANG; file names on disk
    // are UTF-8, so the bytes are taken as UTF-8 where they are valid.
    for (int i = 1; s_rawArgv && i < s_rawArgc && i < argc; ++i) {
        if (argv[i] == argument && s_rawArgv[i]) {
            if (const wxString utf8 = wxString::FromUTF8(s_rawArgv[i]); !utf8.empty())
                argument = utf8;
            break;
        }
    }
    if (argument.empty())
        return false;
    LogText("argument: " + argument);
    if (wxFileName::FileExists(argument) || wxFileName::DirExists(argument))
        return true;
    ShowMessageBox(wxString::Format(_("Program was called with invalid argument: %s\nParameters will default to "
                                      "previous settings."),
                                    argument),
                   wxString(), wxOK | wxCENTRE);
    return false;
}

void Quorvane2App::LoadConfiguration()
{
    // The configuration records, in this order.
    RealState().LoadVars(VariableTableFile);
    {
        // A value of the file that cannot be used takes the shipped set's.
        MachineParams shipped;
        wxString shippedName;
        const GeneralParams& gp = GetGeneralParams();
        const bool haveSet = ReadShippedSet(Paths::GetResourceSubDir("defaults"), gp.MachineType, gp.MachineDescr,
                                            shipped, shippedName);
        GetMachineParams().ReadAxes(ParameterTableFile, haveSet ? &shipped : nullptr, shippedName);
    }
    {
        const MachineParams& mp = GetMachineParams();
        if (LoadAxisConfigOrBuildSet(GetAxisConfig(), ParameterTableFile, GetGeneralParams().MachineType,
                                     mp.AxisSetIndex, mp.GantryConfig))
            LogText("no axis names in ParameterTable.txt: the axis set of the machine type is used");
    }
    LoadSpindleMappings(SpindleMappingFile);
    GetMachineParams().ReadOffsets(ParameterTableFile);
    GetToolTable().Load(ToolTableFile);
    RealState().LoadStateFromVarFile();
    guiParameters.Read(GuiSettingsFile);
    GetLogicArray().Load(LogicArrayFile);
    GetModbus().Load(ModbusTableFile);
    LogSettings log;
    ReadLogSettings(GuiSettingsFile, log);
    ApplyLogSettings(log);
}

void Quorvane2App::OnIdle(wxIdleEvent& event)
{
    event.Skip();
    auto* frame = dynamic_cast<Quorvane2Frame*>(GetTopWindow());
    if (!frame)
        return;
    // The 3-D view redraws from the main window's own idle handler, and a
    // received program is loaded by the main window's 40 ms timer once the
    // start-up checks ran and no program or motion runs (a program that
    // arrives during a run is not loaded over it).
    frame->CameraIdle();
    frame->HandwheelIdle();
    frame->ResetIdleWakeCounter();
    // Once, after the start-up (its CPU warning and login included) and the
    // first picture of the 3-D view: the checks' questions come on top of
    // the finished window, not inside a start-up dialog.
    if (m_startupChecksDone || !m_startupComplete || !frame->IsReadyForStartupChecks())
        return;
    m_startupChecksDone = true;
    frame->StartupChecks();
}

int Quorvane2App::FilterEvent(wxEvent& event)
{
    Hotkeys* hotkeys = GetHotkeys();
    // A key pressed inside a nested loop (a message box, a dialog that left
    // the table on) belongs to that loop: it runs no function of the table
    // but the stop and the feed hold.  Its release still ends what a press
    // before the loop started.
    if (hotkeys && event.GetEventType() == wxEVT_CHAR_HOOK && IsInNestedLoop())
        if (auto* key = dynamic_cast<wxKeyEvent*>(&event)) {
            int function = -1, index = 0;
            if (hotkeys->FindAssignment(HotkeyAssignment::Key(key->GetKeyCode(), HotkeyModifiers(*key)), function,
                                        index) &&
                !IsAlwaysActingFunction(function))
                return -1;
        }
    return HotkeyFilterEvent(event, m_hotkeyMemory, hotkeys);
}

int Quorvane2App::OnExit()
{
    m_terminationTimer.Stop();
    Hotkeys* hotkeys = GetHotkeys();
    SetHotkeys(nullptr);
    delete hotkeys;
    CloseLog();
    SetMessageBoxHandler(nullptr);
    return 0;
}

bool Quorvane2App::CheckSingleInstance()
{
    const wxString& name = Constants::AppName();
    // The folder of the lock is the user's home or the one QUORV_HOME names,
    // which may not exist yet: it is made (the other folders below it follow
    // in PrepareFolders).
    const wxString lockDir = Paths::GetInstanceLockDir();
    if (!lockDir.empty() && !wxFileName::DirExists(lockDir)) {
        wxLogNull quiet;
        wxFileName::Mkdir(lockDir, 0777, wxPATH_MKDIR_FULL);
    }
    if (!m_instanceChecker.Create(name, lockDir)) {
        const wxString msg = wxString::Format(_("%s cannot start: no lock file can be made in %s."), name,
                                              lockDir.empty() ? wxGetHomeDir() : lockDir);
        fprintf(stderr, "%s\n", static_cast<const char*>(msg.utf8_str()));
        wxLogError("%s", msg);
        return false;
    }
    if (m_instanceChecker.IsAnotherRunning()) {
        const wxString msg = wxString::Format(_("%s is already running"), name);
        // Also on the terminal the program was started from.
        fprintf(stderr, "%s\n", static_cast<const char*>(msg.utf8_str()));
        wxLogError("%s", msg);
        return false;
    }
    return true;
}

void Quorvane2App::PrepareFolders()
{
    wxLogNull quiet;
    wxFileName::Mkdir(Paths::GetLogDir(), 0777, wxPATH_MKDIR_FULL);
    // On Linux no installer lays out the writable folders, so the program
    // creates the missing ones itself (existing ones are left as they are).
    const wxString folders[] = {Paths::GetParameterDir(), Paths::GetDefaultsDir(), Paths::GetBackupDir(),
                                Paths::GetHelpDir(), Paths::GetTempDir()};
    for (const wxString& f : folders) {
        if (!wxFileName::DirExists(f))
            wxFileName::Mkdir(f, 0777, wxPATH_MKDIR_FULL);
    }
    // The predefined parameter sets that come with the program.
    InstallPredefinedSets(Paths::GetResourceSubDir("defaults"), Paths::GetDefaultsDir());
    // The manuals of the help menu.
    InstallManuals(Paths::GetResourceSubDir("help"), Paths::GetHelpDir());
    wxSetWorkingDirectory(Paths::GetResourcesDir());
}

void Quorvane2App::OpenLog()
{
    wxFileName logFile;
    ShrinkLogFile(logFile, "log.txt");
    if (!OpenLogFile(logFile.GetFullPath())) {
        // Said once: on the terminal now, in the message list once it exists.
        const wxString msg = wxString::Format(_("The log file %s cannot be written (%s); this run keeps no log."),
                                              logFile.GetFullPath(), wxString(strerror(errno)));
        fprintf(stderr, "%s\n", static_cast<const char*>(msg.utf8_str()));
        PrintForTheList(msg);
    }
    m_logTarget = new LogFileTarget;
    m_previousLog = wxLog::SetActiveTarget(m_logTarget);
    m_logInstalled = true;
}

void Quorvane2App::CloseLog()
{
    if (!m_logInstalled)
        return;
    LogText("end of log");
    wxLog::SetActiveTarget(m_previousLog);
    delete m_logTarget;
    m_logTarget = nullptr;
    CloseLogFile();
    m_previousLog = nullptr;
    m_logInstalled = false;
}

void Quorvane2App::CloseSplash()
{
    if (!m_splashShown)
        m_splash = nullptr;
    if (m_splash) {
        m_splash->Destroy();
        m_splash = nullptr;
        m_splashShown = false;
    }
}

void Quorvane2App::SetSystemTimer(unsigned interval)
{
    const platform::TimerResolution r = platform::QueryTimerResolution();
    const unsigned requested = interval <= r.finest ? r.finest : interval;
    const unsigned now = platform::SetTimerResolution(requested);
    // The line names the system's timer, not a Windows one: on Linux the
    // kernel's high-resolution timers serve, and nothing is raised.
    LogText(wxString::Format(wxString::FromUTF8("SystemTimer was set to %0.1f\u00b5s, now set to %0.1f\u00b5s"),
                             r.current / 10.0, now / 10.0));
}

void Quorvane2App::OnTerminateSignal(int sig)
{
    // Runs in the event loop, not in the signal handler itself.
    LogText(wxString::Format("signal %d: closing", sig));
    auto* app = dynamic_cast<Quorvane2App*>(wxApp::GetInstance());
    if (!app)
        return;
    app->m_terminating = true;
    app->ContinueTermination();
}

namespace {

// The modal windows in the order their loops started: the innermost last.
// wx's modal hook sees every ShowModal, the native message boxes' too.
class ModalWatch : public wxModalDialogHook {
public:
    int Enter(wxDialog* dialog) override
    {
        running.push_back(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override
    {
        const auto it = std::find(running.rbegin(), running.rend(), dialog);
        if (it != running.rend())
            running.erase(std::next(it).base());
    }
    std::vector<wxDialog*> running;
};

ModalWatch& TheModalWatch()
{
    static ModalWatch watch;
    return watch;
}

} // namespace

void WatchModalWindows()
{
    static bool registered = false;
    if (!registered)
        TheModalWatch().Register();
    registered = true;
}

bool EndInnermostModal()
{
    const std::vector<wxDialog*>& running = TheModalWatch().running;
    if (!running.empty()) {
        // The toolkit's message boxes are native GTK dialogs run by GTK's own
        // loop, not modal in wx's sense: they get the answer of their close
        // button (wxID_CANCEL, wxCANCEL for wxMessageBox).  A dialog that is
        // no longer modal is on its way out: its loop returns first.
        wxDialog* innermost = running.back();
        if (innermost->IsModal())
            innermost->EndModal(wxID_CANCEL);
        else
            EndNativeMessageBoxes();
        return true;
    }
    // Windows shown before the watch began (none in the program).
    if (EndNativeMessageBoxes())
        return true;
    for (auto it = wxTopLevelWindows.rbegin(); it != wxTopLevelWindows.rend(); ++it)
        if (auto* dlg = dynamic_cast<wxDialog*>(*it); dlg && dlg->IsModal()) {
            dlg->EndModal(wxID_CANCEL);
            return true;
        }
    return false;
}

void Quorvane2App::ContinueTermination()
{
    // A dialog still running, or one the start-up opens next, is ended first,
    // one a round from the innermost out; the start-up itself stops at its
    // next step (OnInit checks the flag).
    if (EndInnermostModal() || !m_startupComplete || wxEventLoopBase::GetActive() != GetMainLoop()) {
        if (!m_terminationTimer.IsRunning())
            m_terminationTimer.StartOnce(50);
        return;
    }
    if (m_closeRequested) {
        // The window's close runs (or it is being deleted): the boxes its
        // close shows (a file it cannot write) are ended as they come, until
        // the window has gone.
        wxWindow* top = GetTopWindow();
        const auto* frame = dynamic_cast<Quorvane2Frame*>(top);
        if (!top)
            ExitMainLoop();
        else if (top->IsBeingDeleted() || (frame && (frame->IsClosing() || frame->IsCloseDeferred())))
            m_terminationTimer.StartOnce(50);
        else
            m_closeRequested = false; // it refused the close, as it may: a next request asks again
        wxWakeUpIdle();
        return;
    }
    m_closeRequested = true;
    if (wxWindow* top = GetTopWindow()) {
        // Started first: the close runs inside this call, with its boxes.
        // The main window stops a run first, as its Stop button does.
        m_terminationTimer.StartOnce(50);
        if (auto* frame = dynamic_cast<Quorvane2Frame*>(top))
            frame->CloseAtTermination();
        else
            top->Close(false);
    } else {
        ExitMainLoop();
    }
    // Windows closed here are deleted in idle time; make sure it comes.
    wxWakeUpIdle();
}

wxString UseUtf8CharacterType()
{
    auto isUtf8 = [] {
        const char* set = nl_langinfo(CODESET);
        return set && (strcasecmp(set, "UTF-8") == 0 || strcasecmp(set, "utf8") == 0);
    };
    if (!isUtf8()) {
        const char* const candidates[] = {"", "C.UTF-8", "C.utf8", "en_US.UTF-8"};
        for (const char* name : candidates) {
            if (setlocale(LC_CTYPE, name) && isUtf8())
                break;
        }
    }
    setlocale(LC_NUMERIC, "C");
    const char* now = setlocale(LC_CTYPE, nullptr);
    return wxString::FromUTF8(now ? now : "");
}

int QuorvMain(int argc, char** argv)
{
    // Before the toolkit starts: the character type of the whole run.
    UseUtf8CharacterType();
    s_rawArgc = argc;
    s_rawArgv = argv;
    wxApp::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "Quorvane2");
    wxApp::SetInstance(new Quorvane2App);
    return wxEntry(argc, argv);
}
