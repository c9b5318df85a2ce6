// The main window: the input and output lists of the Diagnostics page and
// the switching of an output from its list entry, the PWM output's test.
#include "gui/mainframe/peripherystate.h"

#include "config/logging.h"
#include "gui/hardware/testpwmdialog.h"
#include "gui/mainframe/iolistentries.h"
#include "io/iomapping.h"
#include "io/iopins.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "gui/operation/prgexecstate.h"
#include "gui/tools/toolchangedialog.h"
#include "motion/backend.h"

#include <wx/checklst.h>
#include <wx/renderer.h>
#include <wx/sizer.h>

#include <algorithm>
#include <cstdint>

namespace {
int SignalOf(const wxCheckListBox* list, unsigned item)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(list->GetClientData(item)));
}

void Fill(wxCheckListBox* list, const std::vector<IoListEntry>& entries)
{
    list->Clear();
    int widest = 0;
    for (const IoListEntry& e : entries) {
        list->Append(e.text, reinterpret_cast<void*>(static_cast<intptr_t>(e.signal)));
        widest = std::max(widest, list->GetTextExtent(e.text).x);
    }
    // Every signal's whole name inside the list's client area: the check
    // box, the text and the toolkit's padding of the two (the list's
    // layout width stays its least when the names are short).
    const int need = wxRendererNative::Get().GetCheckBoxSize(list).x + widest + list->FromDIP(16);
    const wxSize frame = list->GetSize() - list->GetClientSize();
    const wxSize least = list->GetMinSize();
    if (least.x < need + std::max(0, frame.x))
        list->SetMinSize(wxSize(need + std::max(0, frame.x), least.y));
}
} // namespace

wxCheckListBox* Quorvane2Frame::GetInputList() const { return m_pages->inputs; }
wxCheckListBox* Quorvane2Frame::GetOutputList() const { return m_pages->outputs; }

wxString Quorvane2Frame::GetAlarmLabel(int alarm) const
{
    return m_periphery && (alarm == 1 || alarm == 2) ? m_periphery->alarmLabel[alarm - 1] : wxString();
}

void Quorvane2Frame::FillIoList()
{
    PeripheryState& p = Periphery();
    wxCheckListBox* outputs = m_pages->outputs;
    wxCheckListBox* inputs = m_pages->inputs;
    const IoMapping& mapping = GetIoMapping();
    IoListOptions options;
    options.hideWheelSignals = GetMachineParams().WheelHideIo;
    options.plasma = GetGeneralParams().MachineType == 5;
    options.thcUseLimits = GetGeneralParams().ThcUseLimits;
    Fill(outputs, BuildOutputEntries(mapping, options));
    Fill(inputs, BuildInputEntries(mapping, options, nullptr));
    // The page laid out again for the lists' widths.
    if (wxWindow* page = outputs->GetGrandParent())
        page->Layout();
    p.alarmLabel[0] = AlarmLabel(mapping, 1, nullptr);
    p.alarmLabel[1] = AlarmLabel(mapping, 2, nullptr);
    // The alarm indicators' texts on every page.
    m_gui->SetControlLabel(10007, p.alarmLabel[0]);
    m_gui->SetControlLabel(10008, p.alarmLabel[1]);
    UpdateIoLists();
}

void Quorvane2Frame::OnOutputToggled(wxCommandEvent& event)
{
    LogMessage(0x13, "UserAction: OutputToggled");
    wxCheckListBox* outputs = m_pages->outputs;
    const int item = event.GetInt();
    if (item < 0 || static_cast<unsigned>(item) >= outputs->GetCount())
        return;
    // Refused while the list is locked (machine moving, stop state, no
    // right): the mark goes back.
    if (!outputs->IsEnabled()) {
        outputs->Check(static_cast<unsigned>(item), !outputs->IsChecked(static_cast<unsigned>(item)));
        return;
    }
    const int signal = SignalOf(outputs, static_cast<unsigned>(item));
    if (m_backEnd)
        m_backEnd->SetOutputImmediate(signal, outputs->IsChecked(static_cast<unsigned>(item)));
}

void Quorvane2Frame::OnPwmDoubleClick(wxCommandEvent& event)
{
    wxCheckListBox* outputs = m_pages->outputs;
    const int item = event.GetInt();
    if (item < 0 || static_cast<unsigned>(item) >= outputs->GetCount() ||
        SignalOf(outputs, static_cast<unsigned>(item)) != TestPwmDialog::PwmSignal)
        return;
    LogMessage(0x13, "UserAction: PwmDoubleClick");
    // The test sets the PWM output: not under a running or paused program,
    // nor inside the window's own wait; the gate says why.
    if (AskGate(m_commandSource, "PWM test") != GateVerdict::Run)
        return;
    SuspendInput();
    {
        TestPwmDialog dlg(this, wxID_ANY);
        // Centred over the list, wherever that puts it on the screen.
        const wxSize room = outputs->GetSize() - dlg.GetSize();
        dlg.Move(outputs->GetScreenPosition() + wxSize(room.x / 2, room.y / 2),
                 wxSIZE_USE_EXISTING | wxSIZE_ALLOW_MINUS_ONE);
        dlg.ShowModal();
    }
    ResumeInput();
}

void Quorvane2Frame::PeripheryTick()
{
    // A "change number only" whose M6 outlasted the window's wait.
    if (m_backEnd)
        EndNumberOnlyChangeWhenIdle(*m_backEnd);
    // The copy of the jog parameters that the pendants' readers read.
    Periphery().hotkeyTarget.PublishJogParameters();
    // A program received in spool mode is loaded once nothing runs, and
    // not before the start-up checks (their questions come first).
    if (HaveStartupChecksRun() && IsReceivedFilePending() && !m_prgState->IsRunning() &&
        !(m_backEnd && m_backEnd->IsBusy()) &&
        GateDecide(GateSource::FolderWatcher, GetGateState()).verdict == GateVerdict::Run)
        LoadReceivedFile();
    UpdateUserMacroButtons();
}
