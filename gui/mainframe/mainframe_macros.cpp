// The main window: the operator's command lines (MDI, user macros, tool
// change) with their queue, and the user-macro list of the Custom page.
#include "gui/mainframe/peripherystate.h"

#include "config/logging.h"
#include "config/messages.h"
#include "gui/mainframe/framerights.h"
#include "gui/mainframe/usermacrolist.h"
#include "gui/operation/prgexecstate.h"
#include "gui/users/usermanagement.h"
#include "input/handwheel.h"
#include "input/hotkeys.h"
#include "machine/generalparams.h"
#include "machine/macros.h"
#include "motion/backend.h"

#include <wx/button.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

// --- command lines -----------------------------------------------------------

void Quorvane2Frame::StartMacro(const wxString& line)
{
    LogMessage(0x12, "StartMacro: %s", static_cast<const char*>(line.utf8_str()));
    if (m_backEnd)
        m_backEnd->RunMdi(line);
}

bool Quorvane2Frame::ExecuteMdiCommand(const wxString& line)
{
    PeripheryState& p = Periphery();
    BackEnd* be = m_backEnd;
    if (!be)
        return false;
    // A line while another one runs waits for its turn.
    if (p.manualAction == 2) {
        p.commandQueue.push_back(line);
        LogMessage(0x12, "ExecuteMdiCommand queued: %s", static_cast<const char*>(line.utf8_str()));
        return true;
    }
    if (p.manualAction != 0 || be->IsBusy() || m_prgState->IsRunning()) {
        IsMachineRunning(true);
        return false;
    }
    if (!CheckHoming(true) || !CheckMachineReady(false, false))
        return false;
    LogMessage(0x12, "ExecuteMdiCommand: %s", static_cast<const char*>(line.utf8_str()));
    p.manualAction = 2;
    m_prgState->MarkMoved();
    EnableUserMacroButtons();
    be->RunMdi(line);
    return true;
}

void Quorvane2Frame::RunQueuedCommands()
{
    PeripheryState& p = Periphery();
    BackEnd* be = m_backEnd;
    if (!be)
        return;
    if (p.manualAction == 2 && !be->IsBusy()) {
        p.manualAction = 0;
        EnableUserMacroButtons();
    }
    if (p.manualAction != 0 || p.commandQueue.empty())
        return;
    const wxString line = p.commandQueue.front();
    p.commandQueue.pop_front();
    // Each queued line is checked again when its turn comes; a refused one
    // takes the lines behind it along.
    if (!ExecuteMdiCommand(line)) {
        LogMessage(0x12, "queued command refused, %d lines dropped", static_cast<int>(p.commandQueue.size()));
        p.commandQueue.clear();
    }
}

size_t Quorvane2Frame::GetQueuedCommandCount() const { return m_periphery ? m_periphery->commandQueue.size() : 0; }

void Quorvane2Frame::ClearCommandQueue()
{
    if (m_periphery)
        m_periphery->commandQueue.clear();
}

// --- user macros ---------------------------------------------------------------

namespace {
// The built-in icon of user macro j + 1: its number on a plain tile.
wxBitmap DefaultMacroIcon(int j)
{
    wxBitmap bmp(64, 64);
    wxMemoryDC dc(bmp);
    dc.SetBackground(wxBrush(wxColour(70, 110, 160)));
    dc.Clear();
    dc.SetPen(wxPen(wxColour(230, 230, 230), 2));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRoundedRectangle(3, 3, 58, 58, 8);
    dc.SetTextForeground(*wxWHITE);
    wxFont font(wxFontInfo(20).Bold());
    dc.SetFont(font);
    const wxString text = wxString::Format("M%d", j + 1);
    const wxSize extent = dc.GetTextExtent(text);
    dc.DrawText(text, (64 - extent.x) / 2, (64 - extent.y) / 2);
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

bool MayStartMacros()
{
    UserManagement* users = GetUserManagement();
    return users && users->CheckRight(FrameRights::StartMacros, true);
}
} // namespace

void Quorvane2Frame::CreatePeripheryControls(wxWindow* parent, wxSizer* sizer)
{
    PeripheryState& p = Periphery();
    auto* box = new wxStaticBoxSizer(wxVERTICAL, parent, _("User Macros"));
    wxWindow* b = box->GetStaticBox();
    p.macroList = new wxListCtrl(b, wxID_ANY, wxDefaultPosition, parent->ConvertDialogToPixels(wxSize(220, 200)),
                                 wxLC_ICON | wxLC_SINGLE_SEL);
    p.macroList->SetName("ID_LISTCTRL5");
    box->Add(p.macroList, 1, wxEXPAND | wxALL, 4);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    p.invokeButton = new wxButton(b, wxID_ANY, _("Invoke"));
    p.invokeButton->SetName("ID_BUTTON6");
    p.abortButton = new wxButton(b, wxID_ANY, _("Abort"));
    p.abortButton->SetName("ID_BUTTON10");
    p.invokeButton->Disable();
    p.abortButton->Disable();
    row->Add(p.invokeButton, 0, wxALL, 4);
    row->Add(p.abortButton, 0, wxALL, 4);
    box->Add(row, 0);
    sizer->Add(box, 1, wxEXPAND | wxALL, 6);
    for (int j = 0; j < UserMacroList::MacroCount; ++j)
        p.defaultMacroImages.Add(DefaultMacroIcon(j));
    p.macroList->Bind(wxEVT_LIST_ITEM_SELECTED, &Quorvane2Frame::OnUserMacroSelected, this);
    p.macroList->Bind(wxEVT_LIST_ITEM_DESELECTED, &Quorvane2Frame::OnUserMacroDeselected, this);
    p.macroList->Bind(wxEVT_LIST_ITEM_ACTIVATED, &Quorvane2Frame::OnUserMacroActivated, this);
    p.invokeButton->Bind(wxEVT_BUTTON, &Quorvane2Frame::OnInvokeUserMacro, this);
    p.abortButton->Bind(wxEVT_BUTTON, &Quorvane2Frame::OnAbortUserMacro, this);
}

wxListCtrl* Quorvane2Frame::GetUserMacroList() const { return m_periphery ? m_periphery->macroList : nullptr; }
wxButton* Quorvane2Frame::GetInvokeButton() const { return m_periphery ? m_periphery->invokeButton : nullptr; }
wxButton* Quorvane2Frame::GetAbortButton() const { return m_periphery ? m_periphery->abortButton : nullptr; }

void Quorvane2Frame::UpdateUserMacroList()
{
    PeripheryState& p = Periphery();
    if (!p.macroList)
        return;
    p.macroList->DeleteAllItems();
    p.macroImages.RemoveAll();
    const std::vector<UserMacroItem> items =
        UserMacroList::Build(&UserMacroExists, &UserMacroLabel, Paths::GetIconDir());
    long i = 0;
    for (const UserMacroItem& item : items) {
        p.macroList->InsertItem(i, item.label, static_cast<int>(i));
        wxImage image;
        if (wxFileName::FileExists(item.iconPath) && image.LoadFile(item.iconPath, wxBITMAP_TYPE_ANY) &&
            image.IsOk()) {
            LogMessage(0x13, "Loading macro icon: %s", static_cast<const char*>(item.iconPath.utf8_str()));
            p.macroImages.Add(wxBitmap(image.Rescale(64, 64)));
        } else {
            p.macroImages.Add(p.defaultMacroImages.GetBitmap(item.index));
        }
        p.macroList->SetItemData(i, item.index);
        ++i;
    }
    p.macroList->SetImageList(&p.macroImages, wxIMAGE_LIST_NORMAL);
    for (long k = 0; k < i; ++k)
        p.macroList->SetItemImage(k, static_cast<int>(k));
}

void Quorvane2Frame::EnableUserMacroButtons()
{
    PeripheryState& p = Periphery();
    if (!p.macroList)
        return;
    const int estop = m_backEnd ? m_backEnd->GetEstopState() : BackEnd::estopActive;
    const bool estopOk = estop == BackEnd::estopReady || estop == BackEnd::estopDoorOpen ||
                         estop == BackEnd::estopMaintenance || estop == BackEnd::estopDemo;
    const bool idle = p.manualAction == 0 && !m_prgState->IsRunning() && MayStartMacros() && estopOk;
    const bool selected = p.macroList->GetSelectedItemCount() > 0;
    p.macroList->Enable(idle);
    p.invokeButton->Enable(idle && selected);
    p.abortButton->Enable(p.manualAction == 2);
}

void Quorvane2Frame::OnUserMacroSelected(wxListEvent& event)
{
    PeripheryState& p = Periphery();
    p.macroSelection = static_cast<int>(event.GetData());
    p.invokeButton->Enable(MayStartMacros());
    p.abortButton->Disable();
}

void Quorvane2Frame::OnUserMacroDeselected(wxListEvent&)
{
    PeripheryState& p = Periphery();
    p.invokeButton->Disable();
    p.abortButton->Disable();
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
    PeripheryState& p = Periphery();
    if (p.manualAction != 0 || m_prgState->IsRunning())
        return;
    LogMessage(0x13, "UserAction: invoke UserMacro #%d", n);
    // Hot keys and the handset reach this too: the right is asked here.
    if (!CheckActionRight(FrameRights::StartMacros))
        return;
    if (!CheckHoming(true) || !CheckMachineReady(true, false))
        return;
    if (Hotkeys* hotkeys = GetHotkeys(); hotkeys && hotkeys->GetHandWheel())
        hotkeys->GetHandWheel()->Deactivate(true);
    if (p.invokeButton) {
        p.invokeButton->Disable();
        p.abortButton->Enable();
    }
    // A line refused here (maintenance mode passes only the first test)
    // gives the buttons back their state.
    if (!ExecuteMdiCommand(UserMacroList::CommandLine(n)))
        EnableUserMacroButtons();
}

void Quorvane2Frame::OnAbortUserMacro(wxCommandEvent&)
{
    PeripheryState& p = Periphery();
    if (p.manualAction == 0)
        return;
    LogMessage(0x13, "UserMacro stopped");
    if (m_backEnd)
        m_backEnd->StopMotion();
    p.manualAction = 0;
    // Nothing queued behind the stopped macro runs on its own afterwards.
    p.commandQueue.clear();
    EnableUserMacroButtons();
}
