// The main window's machine status displays: the emergency-stop state with
// its banner, the deferred reaction and the traffic light, the maintenance
// mode, the modal codes and the progress in the status bar, the alarm lamps,
// the Diagnostics page (I/O lists, axis lamps, look-ahead buffer) and the
// 1 s step of operating hours and lubrication.
#include "gui/mainframe/quorvane2frame.h"

#include "config/logging.h"
#include "gui/operation/prgexecstate.h"
#include "users/usermanagement.h"
#include "io/iomapping.h"
#include "machine/generalparams.h"
#include "motion/backend.h"
#include "motion/frontend.h"
#include "motion/machinestate.h"

#include <wx/stattext.h>
#include <wx/checklst.h>
#include <wx/gauge.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace {
// Zero-based field indices: FieldModalCodes = 4 needs a bar of at least five fields, and on a
// shorter one SetFieldIfChanged drops the text silently.
enum StatusField { FieldUser = 1, FieldProgress = 2, FieldTime = 3, FieldModalCodes = 4 };

// Compares before it writes because callers run on every 40 ms tick; an unchanged text then causes
// no repaint.
void SetFieldIfChanged(wxFrame* frame, const wxString& text, int field)
{
    wxStatusBar* bar = frame->GetStatusBar();
    if (bar && field < bar->GetFieldsCount() && bar->GetStatusText(field) != text)
        bar->SetStatusText(text, field);
}
} // namespace

// Gathers the machine's situation into a context, lets StatusLogic::Step decide, and carries out
// the returned actions in a fixed order. The decisions belong in Step; this method only applies
// them.
void Quorvane2Frame::UpdateEstop()
{
    BackEnd* be = m_backEnd;
    if (!be)
        return;
    const GeneralParams& gp = GetGeneralParams();
    EstopContext ctx;
    ctx.demo = m_demoMode || gp.IsDemoMode();
    ctx.programRunning = m_prgState->IsRunning();
    ctx.busy = be->IsBusy();
    // Only a FrontEnd has a run mode; with another back end ctx.runMode keeps its default.
    if (auto* fe = dynamic_cast<FrontEnd*>(be))
        ctx.runMode = fe->GetRunMode();
    ctx.doorMode = gp.SafetyDoorMode;
    ctx.manualAction = m_motion->manualAction;
    const EstopActions a = m_statusLogic->Step(be->GetEstopState(), ctx);
    if (a.showBanner)
        m_gui->ShowMachineState(a.state);
    if (a.stopProgram)
        be->StopProgram(false);
    if (a.leaveMaintenance)
        SetMaintenanceMode(false);
    if (a.changed)
        EnableJogging();
    if (a.allOutputsOff || a.runStartupMacro) {
        if (a.allOutputsOff) {
            // The program is told to stop before the outputs go off, so they are not switched
            // under a run that has had no stop request.
            be->StopProgram(false);
            GetIoMapping().AllOutputsOff(false);
            // The modal state must agree with the outputs just switched off, or it would still
            // hold spindle and coolant as on.
            if (MachineState* state = GetCurrentState())
                for (int bit : {MODE_SPINDLE_CW, MODE_SPINDLE_CCW, MODE_COOLANT_M7, MODE_COOLANT_M8})
                    state->ClearModalFlag(bit);
        }
        // This reaction can come in a tick without a.changed, so the jog controls are refreshed
        // here too, before the start-up macro.
        EnableJogging();
        if (a.runStartupMacro)
            PagesGuiHost::Call(m_guiHost->runStartupMacro);
    }
    if (a.updateButtons) {
        UpdateSpindleButtons();
        UpdateCoolantButtons();
    }
    // A negative number means no lamp to switch. Off comes before on, so if both name the same
    // lamp it ends lit.
    if (a.lightOff >= 0)
        be->SetOutputImmediate(StatusLogic::LightSignal(a.lightOff), false);
    if (a.lightOn >= 0)
        be->SetOutputImmediate(StatusLogic::LightSignal(a.lightOn), true);
}

// The control is set on every call, which also corrects a display that differs from the mode; the
// back end is told only when the mode really changes.
void Quorvane2Frame::SetMaintenanceMode(bool on)
{
    m_gui->SetControlValue(47, on);
    if (on != m_statusLogic->maintenanceMode) {
        m_statusLogic->maintenanceMode = on;
        if (m_backEnd)
            m_backEnd->SetMaintenanceMode(on);
    }
}

void Quorvane2Frame::ShowModalCodes()
{
    MachineState* state = GetCurrentState();
    if (!state)
        return;
    // The text is made again only when the codes changed.
    const uint32_t word = state->GetModeWord();
    // An empty text marks the first call, when the stored word means nothing yet and could match
    // by chance.
    if (m_modalCodesText.empty() || word != m_modalCodesWord) {
        m_modalCodesWord = word;
        m_modalCodesText = ModalCodesText(word);
    }
    SetFieldIfChanged(this, m_modalCodesText, FieldModalCodes);
}

// A negative kind refreshes the user only, 1 shows the estimated time and 2 the elapsed time.
// Another kind, such as the 3 passed by CreateNcFile, blanks the time field.
void Quorvane2Frame::UpdateProgress(int line, int total, int kind)
{
    if (UserManagement* users = GetUserManagement())
        ShowStatusUser(users->GetStatusText());
    if (kind < 0)
        return; // the user only: the line counters and the time stay
    // A line beyond the total, say 12 of 10, leaves the counters at their last values; the time
    // below is still updated.
    if (line <= total) {
        SetFieldIfChanged(this, ProgressText(line, total), FieldProgress);
        // The left panel counts the same line as the status bar.
        if (m_lineText) {
            const wxString text = total > 0 ? wxString::Format(_("Line %d of %d"), line, total) : wxString();
            if (m_lineText->GetLabel() != text)
                m_lineText->SetLabel(text);
        }
    }
    wxString time;
    if (kind == 1 && m_estimatedTime >= 0) {
        // From the chosen start line on.
        const wxTimeSpan estimated = wxTimeSpan::Milliseconds(static_cast<wxLongLong_t>(EstimateFromLine(line)));
        // Without %D in the format, %H gives the total hours: 50 hours read 50:00:00, not
        // 02:00:00.
        time = estimated.Format(_("Estimated time: %H:%M:%S "));
    } else if (kind == 2 && m_runTime.IsValid()) {
        time = (wxDateTime::Now() - m_runTime).Format(_("Elapsed time: %H:%M:%S "));
    }
    SetFieldIfChanged(this, time, FieldTime);
}

// Saves the displayed texts themselves, so SetProgressView can bring them back without
// recalculating. CreateNcFile takes this copy before it clears the display.
Quorvane2Frame::ProgressView Quorvane2Frame::GetProgressView() const
{
    ProgressView v;
    // FieldTime is the higher of the two indices read, so this one check covers both.
    if (const wxStatusBar* bar = GetStatusBar(); bar && FieldTime < bar->GetFieldsCount()) {
        v.progress = bar->GetStatusText(FieldProgress);
        v.time = bar->GetStatusText(FieldTime);
    }
    if (m_lineText)
        v.line = m_lineText->GetLabel();
    return v;
}

void Quorvane2Frame::SetProgressView(const ProgressView& v)
{
    SetFieldIfChanged(this, v.progress, FieldProgress);
    SetFieldIfChanged(this, v.time, FieldTime);
    if (m_lineText && m_lineText->GetLabel() != v.line)
        m_lineText->SetLabel(v.line);
}

// A run of 5 lines shows 0 of 5 until it ends, then 5 of 5. The time stays blank until the end,
// and the left panel's line label is not touched.
void Quorvane2Frame::ShowMdiProgress(int lines, bool ended, const wxDateTime& start)
{
    // The MDI run's own state, not the loaded program's; the program's comes
    // back with its next start, rewind or line choice.
    SetFieldIfChanged(this, ProgressText(ended ? lines : 0, lines), FieldProgress);
    wxString time;
    if (ended && start.IsValid())
        time = (wxDateTime::Now() - start).Format(_("Elapsed time: %H:%M:%S "));
    SetFieldIfChanged(this, time, FieldTime);
}

// Only rows in view are compared with the machine, which keeps the tick short. A row scrolled into
// view may be out of date until the next pass.
void Quorvane2Frame::UpdateIoLists()
{
    BackEnd* be = m_backEnd;
    if (!be)
        return;
    auto refresh = [&](wxCheckListBox* list, bool output) {
        const int count = static_cast<int>(list->GetCount());
        if (count == 0)
            return;
        // The list box tells its first visible item and how many fit.
        int first = 0, last = 0;
        VisibleItemRange(list->GetTopItem(), list->GetCountPerPage(), 1, count, &first, &last);
        for (int i = std::max(first, 0); i <= last; ++i) {
            // The client data holds the signal number itself, not an address, so it must never be
            // dereferenced or freed.
            const int signal = static_cast<int>(reinterpret_cast<wxIntPtr>(list->GetClientData(i)));
            const bool on = output ? be->GetOutput(signal) : be->GetInput(signal);
            if (list->IsChecked(i) != on)
                list->Check(i, on);
        }
    };
    refresh(m_pages->inputs, false);
    refresh(m_pages->outputs, true);
}

// The e-stop step comes first, so what it changes is already in the displays drawn later in the
// same tick.
void Quorvane2Frame::UpdateStatusDisplays()
{
    BackEnd* be = m_backEnd;
    if (!be)
        return;
    UpdateEstop();
    ShowModalCodes();
    m_gui->SetIndicatorValue(10007, be->GetInput(2) ? 1 : 0);
    m_gui->SetIndicatorValue(10008, be->GetInput(3) ? 1 : 0);
    if (m_diagnosticsShown) {
        UpdateIoLists();
        m_coordDisplays[MainPages::Diagnostics]->UpdateAxisLeds();
        // The level is held within the gauge's range: with a range of 100, 130 becomes 100 and -1
        // becomes 0.
        const int level = std::clamp(be->GetBufferLevel(), 0, m_pages->lookahead->GetRange());
        if (m_pages->lookahead->GetValue() != level)
            m_pages->lookahead->SetValue(level);
    }
}

void Quorvane2Frame::StatusSecondTick()
{
    BackEnd* be = m_backEnd;
    if (!m_machineTimer || !be)
        return;
    // Counted before the texts are fetched, so they include this step.
    m_machineTimer->Tick(be->IsBusy());
    const wxString user = m_machineTimer->GetUserRunTimeText();
    const wxString total = m_machineTimer->GetRunTimeText();
    // ChangeValue sends no text event, unlike SetValue, so the refresh is not taken for user
    // input.
    if (m_pages->userTime->GetValue() != user)
        m_pages->userTime->ChangeValue(user);
    if (m_pages->totalTime->GetValue() != total)
        m_pages->totalTime->ChangeValue(total);
    // The distance is added before the lubrication check, so the latest travel counts towards it
    // at once.
    m_machineTimer->AddTravel(be->TakeTravelDistance());
    if (m_machineTimer->CheckLubeRequired())
        be->StartLubrication();
}
