// The main window: the user-macro list of the Custom page, its buttons and
// the macros run as MDI lines.
#include "gui/mainframe/peripherystate.h"

#include "config/logging.h"
#include "config/messages.h"
#include "gui/mainframe/framerights.h"
#include "gui/machine/macrodialog.h"
#include "gui/mainframe/usermacrolist.h"
#include "gui/operation/prgexecstate.h"
#include "users/usermanagement.h"
#include "input/handwheel.h"
#include "input/hotkeys.h"
#include "machine/generalparams.h"
#include "machine/macros.h"
#include "motion/backend.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/listctrl.h>

size_t Quorvane2Frame::GetQueuedCommandCount() const { return m_motion->mdiQueue.Size(); }

// --- user macros ---------------------------------------------------------------

namespace {
bool MayStartMacros()
{
    UserManagement* users = GetUserManagement();
    return users && users->CheckRight(FrameRights::StartMacros, true);
}
} // namespace

wxListCtrl* Quorvane2Frame::GetUserMacroList() const { return m_pages->macroList; }
wxButton* Quorvane2Frame::GetInvokeButton() const { return m_pages->invokeMacro; }
wxButton* Quorvane2Frame::GetAbortButton() const { return m_pages->abortMacro; }

void Quorvane2Frame::UpdateUserMacroList()
{
    PeripheryState& p = Periphery();
    wxListCtrl* list = m_pages->macroList;
    list->DeleteAllItems();
    p.macroImages.RemoveAll();
    const std::vector<UserMacroItem> items =
        UserMacroList::Build(&UserMacroExists, &UserMacroLabel, Paths::GetIconDir());
    long i = 0;
    for (const UserMacroItem& item : items) {
        list->InsertItem(i, item.label, static_cast<int>(i));
        wxImage image;
        if (wxFileName::FileExists(item.iconPath) && image.LoadFile(item.iconPath, wxBITMAP_TYPE_ANY) &&
            image.IsOk()) {
            LogMessage(0x13, "Loading macro icon: %s", static_cast<const char*>(item.iconPath.utf8_str()));
            // The list's images are all 64 x 64: a picture of another size
            // would not join the image list.
            p.macroImages.Add(wxBitmap(image.Rescale(64, 64)));
        } else {
            p.macroImages.Add(m_pages->macroIcons->GetBitmap(item.index));
        }
        list->SetItemData(i, item.index);
        ++i;
    }
    list->SetImageList(&p.macroImages, wxIMAGE_LIST_NORMAL);
    for (long k = 0; k < i; ++k)
        list->SetItemImage(k, static_cast<int>(k));
}

void Quorvane2Frame::EnableUserMacroButtons()
{
    MainPages& p = *m_pages;
    const int estop = m_backEnd ? m_backEnd->GetEstopState() : BackEnd::estopActive;
    const bool estopOk = estop == BackEnd::estopReady || estop == BackEnd::estopDoorOpen ||
                         estop == BackEnd::estopMaintenance || estop == BackEnd::estopDemo;
    const int action = m_motion->manualAction;
    const bool idle = action == ManualNone && !m_prgState->IsRunning() && MayStartMacros() && estopOk;
    const bool selected = p.macroList->GetSelectedItemCount() > 0;
    p.macroList->Enable(idle);
    p.invokeMacro->Enable(idle && selected);
    p.abortMacro->Enable(action == ManualMdi);
    Periphery().macroButtonsFor = MacroButtonState(estop, action, m_prgState->IsRunning());
}

int Quorvane2Frame::MacroButtonState(int estop, int action, bool running)
{
    return (estop + 16) * 64 + action * 2 + (running ? 1 : 0);
}

void Quorvane2Frame::OnUserMacroSelected(wxListEvent& event)
{
    Periphery().macroSelection = static_cast<int>(event.GetData());
    m_pages->invokeMacro->Enable(MayStartMacros());
    m_pages->abortMacro->Disable();
}

void Quorvane2Frame::OnUserMacroDeselected(wxListEvent&)
{
    m_pages->invokeMacro->Disable();
    m_pages->abortMacro->Disable();
}

void Quorvane2Frame::OnUserMacroActivated(wxListEvent& event)
{
    if (!MayStartMacros())
        return;
    Periphery().macroSelection = static_cast<int>(event.GetData());
    wxCommandEvent none;
    OnInvokeUserMacro(none);
}

void Quorvane2Frame::OnInvokeUserMacro(wxCommandEvent&)
{
    const int j = Periphery().macroSelection;
    if (j >= 0)
        InvokeUserMacro(j + 1);
}

void Quorvane2Frame::InvokeUserMacro(int n)
{
    if (m_motion->manualAction != ManualNone || m_prgState->IsRunning())
        return;
    LogMessage(0x13, "UserAction: invoke UserMacro #%d", n);
    // Hot keys and the handset reach this too: the right is asked here.
    if (!CheckActionRight(FrameRights::StartMacros))
        return;
    if (!CheckHoming(true) || !CheckMachineReady(true, false))
        return;
    DeactivateHandset(true);
    m_pages->invokeMacro->Disable();
    m_pages->abortMacro->Enable();
    ExecuteMdiCommand(UserMacroList::CommandLine(n));
    // A line refused there (maintenance mode passes only the first test)
    // gives the buttons back their state.
    EnableUserMacroButtons();
}

void Quorvane2Frame::OnAbortUserMacro(wxCommandEvent&)
{
    if (m_motion->manualAction == ManualNone)
        return;
    LogMessage(0x13, "UserMacro stopped");
    // The stop takes what is queued behind the macro along; the timer ends
    // the run once the machine is idle.
    AbortMdi();
    EnableUserMacroButtons();
}

void Quorvane2Frame::UpdateUserMacroButtons()
{
    const int estop = m_backEnd ? m_backEnd->GetEstopState() : BackEnd::estopActive;
    if (Periphery().macroButtonsFor != MacroButtonState(estop, m_motion->manualAction, m_prgState->IsRunning()))
        EnableUserMacroButtons();
}

// --- the macro dialog ------------------------------------------------------------

void Quorvane2Frame::OnMenuMacros(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: Menu Macros");
    if (IsMachineRunning())
        return;
    SuspendInput();
    {
        MacroDialog dialog(this, wxID_ANY);
        // Saved: the macro and icon folders may be others now.
        if (dialog.ShowModal() == wxID_OK)
            UpdateUserMacroList();
        // An edited macro may be one the loaded program calls.
        if (dialog.WasMacroEdited()) {
            const wxString file = m_parser.GetFileName();
            LoadNcFile(file);
        }
    }
    ResumeInput();
}
