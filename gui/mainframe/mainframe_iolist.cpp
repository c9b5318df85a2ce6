// The main window: the input and output lists of the Diagnostics page and
// the switching of an output from its list entry.
#include "gui/mainframe/peripherystate.h"

#include "config/logging.h"
#include "gui/mainframe/iolistentries.h"
#include "io/iomapping.h"
#include "io/iopins.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "gui/operation/prgexecstate.h"
#include "motion/backend.h"

#include <wx/checklst.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <cstdint>

namespace {
int SignalOf(const wxCheckListBox* list, unsigned item)
{
    return static_cast<int>(reinterpret_cast<intptr_t>(list->GetClientData(item)));
}

void Fill(wxCheckListBox* list, const std::vector<IoListEntry>& entries)
{
    list->Clear();
    for (const IoListEntry& e : entries)
        list->Append(e.text, reinterpret_cast<void*>(static_cast<intptr_t>(e.signal)));
}
} // namespace

void Quorvane2Frame::CreatePeripheryIoControls(wxWindow* parent, wxSizer* sizer)
{
    PeripheryState& p = Periphery();
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* inBox = new wxStaticBoxSizer(wxVERTICAL, parent, _("Inputs"));
    p.inputList = new wxCheckListBox(inBox->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxSize(320, 240));
    p.inputList->SetName("ID_CHECKLISTBOX2");
    inBox->Add(p.inputList, 1, wxEXPAND | wxALL, 4);
    auto* outBox = new wxStaticBoxSizer(wxVERTICAL, parent, _("Outputs"));
    p.outputList = new wxCheckListBox(outBox->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxSize(320, 240));
    p.outputList->SetName("ID_CHECKLISTBOX1");
    outBox->Add(p.outputList, 1, wxEXPAND | wxALL, 4);
    row->Add(inBox, 1, wxEXPAND | wxALL, 4);
    row->Add(outBox, 1, wxEXPAND | wxALL, 4);
    sizer->Add(row, 1, wxEXPAND);
    // The input list only shows; its marks follow the machine.
    p.inputList->Bind(wxEVT_CHECKLISTBOX, [list = p.inputList](wxCommandEvent& e) {
        const unsigned n = static_cast<unsigned>(e.GetInt());
        if (n < list->GetCount())
            list->Check(n, !list->IsChecked(n));
    });
    p.outputList->Bind(wxEVT_CHECKLISTBOX, &Quorvane2Frame::OnOutputToggled, this);
}

wxCheckListBox* Quorvane2Frame::GetInputList() const { return m_periphery ? m_periphery->inputList : nullptr; }
wxCheckListBox* Quorvane2Frame::GetOutputList() const { return m_periphery ? m_periphery->outputList : nullptr; }

wxString Quorvane2Frame::GetAlarmLabel(int alarm) const
{
    return m_periphery && (alarm == 1 || alarm == 2) ? m_periphery->alarmLabel[alarm - 1] : wxString();
}

void Quorvane2Frame::FillIoList()
{
    PeripheryState& p = Periphery();
    if (!p.outputList || !p.inputList)
        return;
    const IoMapping& mapping = GetIoMapping();
    IoListOptions options;
    options.hideWheelSignals = GetMachineParams().WheelHideIo;
    options.plasma = GetGeneralParams().MachineType == 5;
    options.thcUseLimits = GetGeneralParams().ThcUseLimits;
    Fill(p.outputList, BuildOutputEntries(mapping, options));
    if (wxSizer* s = p.outputList->GetContainingSizer())
        s->Layout();
    Fill(p.inputList, BuildInputEntries(mapping, options, nullptr));
    p.alarmLabel[0] = AlarmLabel(mapping, 1, nullptr);
    p.alarmLabel[1] = AlarmLabel(mapping, 2, nullptr);
    UpdateIoLists();
}

void Quorvane2Frame::UpdateIoLists()
{
    PeripheryState& p = Periphery();
    if (!p.outputList || !p.inputList)
        return;
    BackEnd* be = m_backEnd;
    if (!be)
        return;
    for (unsigned i = 0; i < p.inputList->GetCount(); ++i) {
        const bool on = be->GetInput(SignalOf(p.inputList, i));
        if (p.inputList->IsChecked(i) != on)
            p.inputList->Check(i, on);
    }
    for (unsigned i = 0; i < p.outputList->GetCount(); ++i) {
        const bool on = be->GetOutput(SignalOf(p.outputList, i));
        if (p.outputList->IsChecked(i) != on)
            p.outputList->Check(i, on);
    }
}

void Quorvane2Frame::OnOutputToggled(wxCommandEvent& event)
{
    LogMessage(0x13, "UserAction: OutputToggled");
    PeripheryState& p = Periphery();
    const int item = event.GetInt();
    if (!p.outputList || item < 0 || static_cast<unsigned>(item) >= p.outputList->GetCount())
        return;
    const int signal = SignalOf(p.outputList, static_cast<unsigned>(item));
    if (m_backEnd)
        m_backEnd->SetOutputImmediate(signal, p.outputList->IsChecked(static_cast<unsigned>(item)));
}

void Quorvane2Frame::PeripheryTick()
{
    RunQueuedCommands();
    // A program received in spool mode is loaded once nothing runs.
    if (IsReceivedFilePending() && !m_prgState->IsRunning() && !(m_backEnd && m_backEnd->IsBusy()))
        LoadReceivedFile();
    // The marks of the lists only while they can be seen.
    PeripheryState& p = Periphery();
    if (p.outputList && p.outputList->IsShownOnScreen())
        UpdateIoLists();
}
