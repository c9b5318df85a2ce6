// The main window: menu bar, status bar and the run-time bindings.
#include "gui/mainframe/quorvane2frame.h"

#include "config/logging.h"
#include "config/messages.h"
#include "config/paths.h"
#include "gui/listing/textdisplay.h"
#include "gui/mainframe/mainpages.h"
#include "gui/mainframe/pagesguihost.h"
#include "gui/mainframe/statusdisplay.h"
#include "gui/operation/prgexecstate.h"
#include "gui/panels/recentfiles.h"
#include "gui/preview/gcodegrafic.h"

#include <wx/button.h>
#include <wx/control.h>
#include <wx/datetime.h>
#include <wx/dcclient.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/statbmp.h>
#include <wx/statusbr.h>
#include <wx/tglbtn.h>
#include <wx/utils.h>

#include <algorithm>

void Quorvane2Frame::CreateMenus()
{
    // One row a menu entry, in the order of the bar; `built` false marks the
    // entries whose commands come with their settings dialogs.
    struct Entry {
        wxMenu* menu;
        int id;
        wxString label;
        wxString help;
        bool built;
    };
    auto* file = new wxMenu;
    auto* config = new wxMenu;
    auto* calibration = new wxMenu;
    auto* user = new wxMenu;
    auto* support = new wxMenu;
    auto* help = new wxMenu;
    const Entry entries[] = {
        {file, ID_FILE_OPEN, _("Open NC-File..."), _("open program file"), true},
        {file, ID_MENU_CREATE_NC, _("Create NC-File"), _("Create a empty NC-file"), true},
        {file, ID_MENU_IMPORT_DRAWING, _("Import Drawing"), _("Import plt,dxf,ai,eps,ps files"), true},
        {file, ID_MENU_FACING_WIZARD, _("Facing wizard..."), _("Create a facing program"), true},
        {file, ID_FILE_CLOSE, _("Close NC-File"), wxString(), true},
        {file, wxID_SEPARATOR, wxString(), wxString(), true},
        {file, ID_MENU_IMPORT_SETTINGS, _("Import settings"), _("load parameter settings"), true},
        {file, ID_MENU_EXPORT_SETTINGS, _("Export settings"), _("save parameter settings"), true},
        {file, wxID_EXIT, _("Quit\tAlt-F4"), _("Quit the application"), true},
        {config, ID_MENU_CONFIG_MACHINE, _("Machine..."), _("configure machine parameters"), true},
        {config, ID_MENU_OFFSETS, _("Offsets..."), _("edit workpiece offsets G54..G59"), true},
        {config, ID_MENU_TOOLS, _("Tools..."), wxString(), true},
        {config, ID_MENU_HARDWARE, _("Hardware..."), _("select controller hardware"), true},
        {config, ID_MENU_CAMERAS, _("Cameras..."), _("Show and setup cameras"), true},
        {config, ID_MENU_HOTKEYS, _("Hotkeys..."), wxString(), true},
        {config, ID_MENU_MACROS, _("Macros..."), wxString(), true},
        {config, ID_MENU_USERS, _("User..."), _("select User and Rights"), true},
        {config, ID_MENU_LANGUAGE, _("Language..."), wxString(), true},
        {calibration, ID_MENU_CALIB_PWM, _("PWM output"), wxString(), true},
        {calibration, ID_MENU_AXIS_COMPENSATION, _("Axis Compensation"), wxString(), true},
        {calibration, ID_MENU_SPINDLE_MAPPING, _("Spindle mapping"), wxString(), true},
        {config, ID_MENU_GUI_SETTINGS, _("GUI-Settings"), wxString(), true},
        {config, ID_MENU_MODBUS, _("Modbus..."), wxString(), true},
        {user, ID_MENU_LOGIN, _("Login..."), _("Login as User"), true},
        {user, ID_MENU_LOGOUT, _("Logout..."), _("Logout"), true},
        {support, ID_MENU_PROGRAM_UPDATE, _("Check for Updates"), _("Check availability of Updates"), true},
        {support, ID_MENU_SUPPORT, _("Send Error Report"), _("Send a error report to the support team"), true},
        {support, ID_MENU_LOGFILE_OPTIONS, _("Logfile settings..."), _("configure how detailed log messages are"),
         true},
        {help, ID_MENU_USER_MANUAL, _("User manual (pdf)"), wxString(), true},
        {help, ID_MENU_REFERENCE_MANUAL, _("Reference manual  (pdf)"), wxString(), true},
        // No compiled help viewer here: the entry opens the manual.
        {help, ID_ONLINE_HELP, _("Online Help"), wxString(), true},
        {help, ID_MENU_ABOUT, _("About\tF1"), _("Show info about this application"), true},
    };
    for (const Entry& e : entries) {
        if (e.id == wxID_SEPARATOR) {
            e.menu->AppendSeparator();
            continue;
        }
        // The calibration entries form a sub-menu placed after "Language...".
        if (e.id == ID_MENU_GUI_SETTINGS)
            config->AppendSubMenu(calibration, _("Calibration"));
        e.menu->Append(e.id, e.label, e.help);
        if (!e.built)
            m_menuWithoutCommand.push_back(e.id);
    }
    // The recent files go in as position 1, below "Open NC-File...".
    m_recentFiles = new RecentFiles(this);
    m_recentFiles->SetCallback([this](const wxString& path, const wxString&) { LoadNcFile(path); });
    file->Insert(1, wxID_ANY, _("Recent files"), m_recentFiles);

    auto* bar = new wxMenuBar;
    bar->Append(file, _("&File"));
    bar->Append(config, _("Configuration"));
    bar->Append(user, _("User"));
    bar->Append(support, _("Support"));
    bar->Append(help, _("Help"));
    SetMenuBar(bar);
    for (int id : m_menuWithoutCommand)
        bar->Enable(id, false);
}

bool Quorvane2Frame::HasMenuCommand(int id) const
{
    return std::find(m_menuWithoutCommand.begin(), m_menuWithoutCommand.end(), id) == m_menuWithoutCommand.end();
}

void Quorvane2Frame::CreateStatusBarFields()
{
    // The file name and the user share what the fixed fields leave; a name
    // longer than its field is shortened in its middle (the whole text in
    // the field's tool tip).  Line counter, time and modal codes are as wide
    // as their longest texts.
    wxStatusBar* bar = CreateStatusBar(5, wxSTB_SIZEGRIP | wxSTB_ELLIPSIZE_MIDDLE | wxSTB_SHOW_TIPS |
                                              wxFULL_REPAINT_ON_RESIZE,
                                       wxID_ANY, "ID_STATUSBAR1");
    const wxTimeSpan longest(99, 59, 59);
    const wxString samples[3] = {
        ProgressText(88888, 88888),
        std::max(longest.Format(_("Estimated time: %H:%M:%S ")), longest.Format(_("Elapsed time: %H:%M:%S ")),
                 [bar](const wxString& a, const wxString& b) { return bar->GetTextExtent(a).x < bar->GetTextExtent(b).x; }),
        ModalCodesText(~0u)};
    // (At least the widths the fields always had.)
    int widths[5] = {-1, -1, 180, 150, 0};
    for (int i = 0; i < 3; ++i)
        widths[2 + i] = std::max(widths[2 + i], bar->GetTextExtent(samples[i]).x + bar->FromDIP(16));
    bar->SetStatusWidths(5, widths);
    bar->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter([this] { FitStatusFile(); });
    });
}

void Quorvane2Frame::ShowStatusFile(const wxString& path)
{
    m_statusFile = path;
    FitStatusFile();
}

void Quorvane2Frame::FitStatusFile()
{
    wxStatusBar* bar = GetStatusBar();
    if (!bar)
        return;
    if (m_statusFile.empty()) {
        bar->SetStatusText(wxString(), 0);
        return;
    }
    const wxString whole = wxString::Format(_("File loaded: %s"), m_statusFile);
    wxRect field;
    const int room = bar->GetFieldRect(0, field) ? field.width - bar->FromDIP(12) : 0;
    wxString text = whole;
    if (room > 0 && bar->GetTextExtent(whole).x > room) {
        // The bar itself would cut the middle of the whole text, the words
        // and the name with it: only the folder gives way.
        const wxFileName name(m_statusFile);
        const wxString file = name.GetFullName();
        const wxString folder = name.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
        const int fixed = bar->GetTextExtent(wxString::Format(_("File loaded: %s"), file)).x;
        wxClientDC dc(bar);
        dc.SetFont(bar->GetFont());
        if (fixed <= room) {
            text = wxString::Format(_("File loaded: %s"), wxControl::Ellipsize(folder, dc, wxELLIPSIZE_MIDDLE,
                                                                                room - fixed) +
                                                              file);
        } else {
            // Not even the name fits: the name's middle gives way, the
            // words before it and its type stay.
            const int words = bar->GetTextExtent(wxString::Format(_("File loaded: %s"), wxString())).x;
            text = wxString::Format(_("File loaded: %s"),
                                    wxControl::Ellipsize(file, dc, wxELLIPSIZE_MIDDLE, std::max(0, room - words)));
        }
    }
    if (bar->GetStatusText(0) != text)
        bar->SetStatusText(text, 0);
}

void Quorvane2Frame::ShowStatusUser(const wxString& text)
{
    wxStatusBar* bar = GetStatusBar();
    if (!bar || bar->GetFieldsCount() != 5 || bar->GetStatusText(1) == text)
        return;
    // The user's name is never shortened; the file name takes what is left.
    int widths[5];
    for (int i = 0; i < 5; ++i)
        widths[i] = bar->GetStatusWidth(i);
    widths[1] = bar->GetTextExtent(text).x + bar->FromDIP(16);
    bar->SetStatusWidths(5, widths);
    bar->SetStatusText(text, 1);
    FitStatusFile();
}

void Quorvane2Frame::BindEvents()
{
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuFileOpen, this, ID_FILE_OPEN);
    Bind(wxEVT_BUTTON, &Quorvane2Frame::OnMenuFileOpen, this, ID_OPEN_BUTTON);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuFileClose, this, ID_FILE_CLOSE);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuImportDrawing, this, ID_MENU_IMPORT_DRAWING);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuFacingWizard, this, ID_MENU_FACING_WIZARD);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuQuit, this, wxID_EXIT);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuHardware, this, ID_MENU_HARDWARE);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuMacros, this, ID_MENU_MACROS);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuConfigMachine, this, ID_MENU_CONFIG_MACHINE);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnOnlineHelp, this, ID_ONLINE_HELP);
    Bind(wxEVT_TOGGLEBUTTON, &Quorvane2Frame::OnStartToggle, this, ID_START);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStopButton(); }, ID_STOP);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRewind(); }, ID_REWIND);
    EnableCodeListSelection(true);
    Bind(wxEVT_CLOSE_WINDOW, &Quorvane2Frame::OnClose, this);
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() != WXK_ESCAPE || e.HasAnyModifiers() || !OnEscapeKey())
            e.Skip();
    });
    Bind(wxEVT_ACTIVATE, &Quorvane2Frame::OnActivate, this);
    for (wxStaticBitmap* picture : m_pages->statusBitmap)
        if (picture)
            picture->Bind(wxEVT_LEFT_DCLICK, &Quorvane2Frame::OnReconnect, this);
    m_guiHost->runStartupMacro = [this] { RunStartupMacro(); };
    Bind(wxEVT_TIMER, &Quorvane2Frame::OnTimer2, this, m_timer2.GetId());
    BindMotionEvents();
    BindPeripheryEvents();
    BindSettingsEvents();
    BindCalibrationEvents();
    BindSpindleMapEvents();
    BindModbusEvents();
}

void Quorvane2Frame::OnMenuQuit(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: Quit");
    Close(false);
}

void Quorvane2Frame::OnOnlineHelp(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: OnlineHelp");
    // The compiled help viewer of other desktops does not exist here: the
    // manual opens with the desktop's own viewer.
    const wxString manual = wxFileName(Paths::GetHelpDir(), "Quorvane2_Help.pdf").GetFullPath();
    if (!wxFileName::FileExists(manual)) {
        ShowMessageBox(wxString::Format(_("The manual is expected at %s."), manual), _("Online Help"),
                       wxOK | wxICON_INFORMATION);
        return;
    }
    // The desktop's viewer for the file (no shell sees the path); what it
    // could not do is said there.
    Paths::OpenManual(manual);
}

void Quorvane2Frame::OnCodeListLine(wxListEvent& event)
{
    if (m_prgState->IsRunning())
        return;
    // Row k lists line k + 1; the preview's tool goes to that line.
    const int line = static_cast<int>(event.GetIndex()) + 1;
    if (m_preview)
        m_preview->SetToolOnCursor(line);
    // The list's own marking of the current line selects it too.
    if (line == m_programList->GetCurrentLine())
        return;
    SelectStartLine(line);
}
