// The main window: construction, layout of the four pages, destruction.
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/constants.h"
#include "config/paths.h"
#include "config/logging.h"
#include "config/messages.h"
#include "gui/listing/textdisplay.h"
#include "gui/mainframe/askmsgdialog.h"
#include "gui/operation/prgexecstate.h"
#include "gui/panels/gui_handler.h"
#include "gui/state/guiparameters.h"
#include "gui/panels/messagelist.h"
#include "gui/panels/recentfiles.h"
#include "gui/preview/gcodegrafic.h"
#include "gui/users/usermanagementgui.h"
#include "motion/askmsgrequest.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "interp/simulation.h"
#include "machine/generalparams.h"
#include "realmachine/realmachine.h"

#include <wx/artprov.h>
#include <wx/bmpbndl.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/iconbndl.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/tglbtn.h>


Quorvane2Frame::Quorvane2Frame(SimulationClock* clock, std::shared_ptr<platform::VideoDeviceOps> cameraDevices)
    : wxFrame(nullptr, wxID_ANY, MainScreenTitle()), m_timer1([this] { OnTimer1(); }), m_timer2(this)
{
    LogMessage(LOG_USER | 1, "Quorvane2Frame: construction");
    // The frame's idle handler draws the 3-D view (also when the application
    // sends idle events only to the windows that ask for them).
    SetExtraStyle(GetExtraStyle() | wxWS_EX_PROCESS_IDLE);
    SetIcons(ProgramIcons());
    // The gate tells the modal dialogs' loops from the main loop.
    WatchModalLoops();
    m_prgState = std::make_unique<PrgExecState>([this](int mode, bool enabled) { SetRunButton(mode, enabled); });
    CreateLayout();
    CreateMenus();
    CreateStatusBarFields();
    SetAskMsgParent(this);
    SetAskMsgPresenter(&PresentAskMsg);
    try {
        CreateMachines(clock);
    } catch (...) {
        // A failure late in construction still ends the worker in order.
        SetAskMsgPresenter(nullptr);
        currentBackEnd = nullptr;
        m_simulation.reset();
        throw;
    }
    BindEvents();
    CreateCamera(std::move(cameraDevices));
    BindCameraEvents();
    UpdateMachineType();
    AdaptToolLabels();
    InitPageDisplays();
    UpdateSoftLimits(true);
    ApplyToolTipSettings();
    SetMachineDefaults();
    // "CV-mode default on": the machine starts in G64.
    if (GetGeneralParams().DefaultCv)
        RealState().SetModalFlag(MODE_CONTINUOUS, true);
    m_prgState->UpdateButton();
    // The machine type may have shown more jog buttons since the layout.
    FitDefaultSize();
    m_timer2.Start(Timer2Ms);
    StartTimer1();
    LogMessage(0x12, "Startup Version: %s", static_cast<const char*>(Constants::VersionText().utf8_str()));
    // The stored log filter holds for the controller driver's log from the
    // start, not only after the log options are confirmed.
    PassLogFilterToDriver(guiParameters.LogMask, guiParameters.LogLevel);
    // The horseshoe layout of the last session.
    wxString guiMode;
    if (UsersFile.ReadString("SpecialGUIMode", &guiMode) && guiMode == "HorseShoe")
        m_gui->SetGuiMode(2);
    LogMessage(LOG_USER | 1, "Quorvane2Frame: constructed");
}

wxString Quorvane2Frame::MainScreenTitle()
{
    return wxString::Format(_("%s Main Screen"), Constants::AppName());
}

wxIconBundle Quorvane2Frame::ProgramIcons()
{
    // The program's icon, as the menu entry shows it: beside the resources
    // in the build tree, in the icon theme's folder once installed.
    const wxString name = "quorvane2.svg";
    wxFileName installed(Paths::GetResourcesDir(), name);
    installed.RemoveLastDir();
    installed.AppendDir("icons");
    for (const char* dir : {"hicolor", "scalable", "apps"})
        installed.AppendDir(dir);
    wxIconBundle icons;
    for (const wxString& path :
         {wxFileName(Paths::GetResourceSubDir("desktop"), name).GetFullPath(), installed.GetFullPath()}) {
        if (!wxFileName::FileExists(path))
            continue;
        const wxBitmapBundle svg = wxBitmapBundle::FromSVGFile(path, wxSize(64, 64));
        for (int edge : {16, 24, 32, 48, 64, 128}) {
            wxIcon icon;
            icon.CopyFromBitmap(svg.GetBitmap(wxSize(edge, edge)));
            if (icon.IsOk())
                icons.AddIcon(icon);
        }
        if (!icons.IsEmpty())
            return icons;
    }
    // Else the desktop's icon of that name, when its theme has one.
    const wxIcon themed = wxArtProvider::GetIcon("quorvane2", wxART_FRAME_ICON);
    if (themed.IsOk())
        icons.AddIcon(themed);
    return icons;
}

Quorvane2Frame::~Quorvane2Frame()
{
    m_timer1.Stop();
    m_timer2.Stop();
    DestroyCameraWindows();
    SetAskMsgPresenter(nullptr);
    SetAskMsgParent(nullptr);
    // The user store outlives the window: it keeps neither the window as
    // the parent of its dialogs nor the window's refresh after a change of
    // user.
    if (UserManagementGui* users = GetUserManagementGui(); users && users->GetFrame() == this)
        users->SetFrame(nullptr);
    // The pendant's reader calls the current machine: it ends before the
    // machines go.  The machine next (its worker may still hold the
    // interpreter), then the views of the program.
    EndPendant();
    currentBackEnd = nullptr;
    m_backEnd = nullptr;
    m_realMachine.reset();
    m_simulation.reset();
    SetCurrentState(nullptr);
    DestroyPreview();
    if (GetGlobalMessageList() == m_messageList)
        SetGlobalMessageList(nullptr);
    LogMessage(LOG_USER | 1, "Quorvane2Frame: destroyed");
}

void Quorvane2Frame::CreateMachines(SimulationClock* clock)
{
    SetCurrentState(&SimState());
    m_preview->SetMachineState(&SimState());
    m_simulation = std::make_unique<Simulation>(&m_parser);
    m_simulation->SetMachineState(&SimState());
    m_simulation->SetClock(clock);
    if (!m_simulation->Start())
        throw std::runtime_error("the simulated machine's worker did not start");
    m_parser.SetTarget(m_simulation.get(), &SimState());
}
