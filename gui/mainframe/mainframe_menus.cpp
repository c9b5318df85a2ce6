// The main window: menu bar, status bar and the run-time bindings.
#include "gui/mainframe/quorvane2frame.h"

#include "config/logging.h"
#include "config/messages.h"
#include "config/paths.h"
#include "gui/listing/textdisplay.h"
#include "gui/operation/prgexecstate.h"
#include "gui/panels/recentfiles.h"
#include "gui/preview/gcodegrafic.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/tglbtn.h>
#include <wx/utils.h>

void Quorvane2Frame::CreateMenus()
{
    auto* bar = new wxMenuBar;
    auto* file = new wxMenu;
    file->Append(ID_FILE_OPEN, _("Open NC-File...\tCtrl+O"));
    file->Append(ID_FILE_CLOSE, _("Close NC-File"));
    m_recentFiles = new RecentFiles(this);
    m_recentFiles->SetCallback([this](const wxString& path, const wxString&) { LoadNcFile(path); });
    file->AppendSubMenu(m_recentFiles, _("Recent files"));
    file->AppendSeparator();
    file->Append(wxID_EXIT, _("Exit"));
    bar->Append(file, _("&File"));
    auto* help = new wxMenu;
    help->Append(ID_ONLINE_HELP, _("Online Help"));
    bar->Append(help, _("&Help"));
    CreatePeripheryMenu(bar);
    SetMenuBar(bar);
}

void Quorvane2Frame::CreateStatusBarFields()
{
    CreateStatusBar(5);
    const int widths[5] = {-3, -1, -1, -1, -1};
    GetStatusBar()->SetStatusWidths(5, widths);
}

void Quorvane2Frame::BindEvents()
{
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuFileOpen, this, ID_FILE_OPEN);
    Bind(wxEVT_BUTTON, &Quorvane2Frame::OnMenuFileOpen, this, ID_OPEN_BUTTON);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuFileClose, this, ID_FILE_CLOSE);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuExit, this, wxID_EXIT);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnOnlineHelp, this, ID_ONLINE_HELP);
    Bind(wxEVT_TOGGLEBUTTON, &Quorvane2Frame::OnStartToggle, this, ID_START);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStopButton(); }, ID_STOP);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRewind(); }, ID_REWIND);
    EnableCodeListSelection(true);
    Bind(wxEVT_CLOSE_WINDOW, &Quorvane2Frame::OnClose, this);
    Bind(wxEVT_TIMER, &Quorvane2Frame::OnTimer1, this, m_timer1.GetId());
    Bind(wxEVT_TIMER, &Quorvane2Frame::OnTimer2, this, m_timer2.GetId());
    BindMotionEvents();
    BindPeripheryEvents();
}

void Quorvane2Frame::OnMenuExit(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: MenuExit");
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
