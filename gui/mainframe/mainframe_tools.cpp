// The main window: the manual tool change of the two "Change Tool" buttons
// (refused when the macro it would run is missing) and the change of the
// tool number alone.
#include "gui/mainframe/peripherystate.h"

#include "config/logging.h"
#include "config/messages.h"
#include "gui/mainframe/framerights.h"
#include "gui/preview/gcodegrafic.h"
#include "gui/tools/toolchangedialog.h"
#include "machine/generalparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"

#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/utils.h>

namespace {
// The macro file the tool change command of the dialog's kind `mode` runs;
// empty when it runs none ("change number only", or "M6" while tool
// changes are ignored).  "M6" runs as "M66" in the manual tool change mode.
wxString ToolChangeMacroName(int mode)
{
    const int configured = GetGeneralParams().ToolChangeMode;
    if (mode == 0 || (mode == 1 && configured == 0))
        return "M66.txt";
    if (mode == 1 && configured != 2)
        return "M6.txt";
    return wxString();
}

// Without its macro the interpreter would take tool 0 (or the changer's
// last tool) for the one asked for: such a change is refused before
// anything is recorded.
bool ToolChangeMacroPresent(int mode)
{
    const wxString name = ToolChangeMacroName(mode);
    if (name.empty() || wxFileName::FileExists(wxFileName(Paths::GetMacroDir(), name).GetFullPath()))
        return true;
    LogMessage(0x11, "Toolchange refused: macro %s missing", static_cast<const char*>(name.utf8_str()));
    ShowMessageBox(wxString::Format(_("Warning: undefined macro %s"), name) + "\n" +
                       _("The tool change was not carried out; the tool in the spindle is unchanged."),
                   _("Change Tool"), wxOK | wxICON_WARNING | wxCENTRE);
    return false;
}

// What the tool change of the dialog's kind `mode` asks of the frame.
class FrameToolChange : public ToolChangeActions {
public:
    FrameToolChange(Quorvane2Frame& frame, int mode) : m_frame(frame), m_mode(mode) {}
    // The gate before anything is recorded: the homing question, then the
    // macro the change runs.
    bool CheckHoming() override { return m_frame.CheckHoming(true) && ToolChangeMacroPresent(m_mode); }
    void ExecuteMdiCommand(const wxString& line) override { m_frame.ExecuteMdiCommand(line); }
    void ChangeNumberOnly() override { m_frame.ChangeToolNumberOnly(); }
    void SetPreviewTool(int number) override
    {
        if (GCodeGrafic* preview = m_frame.GetPreview())
            preview->SetCurrentTool(number);
    }
    void Tell(const wxString& message) override { ShowMessageBox(message, wxString(), wxOK | wxCENTRE); }

private:
    Quorvane2Frame& m_frame;
    int m_mode;
};
} // namespace

int Quorvane2Frame::ShowToolChangeDialog(ToolChangeChoice& choice)
{
    ToolChangeDialog dlg(this, wxID_ANY);
    dlg.measure->SetValue(GetGeneralParams().AlwaysG79);
    const int result = dlg.ShowModal();
    choice = ReadToolChangeChoice(dlg);
    return result;
}

void Quorvane2Frame::OnToolChange(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: ToolChange");
    if (IsMachineRunning())
        return;
    if (!CheckActionRight(FrameRights::ManualToolChange))
        return;
    SuspendInput();
    ToolChangeChoice choice;
    if (ShowToolChangeDialog(choice) == wxID_OK) {
        MachineState* current = GetCurrentState();
        // The machine's readiness is asked before anything is recorded: a
        // change refused by the machine leaves the tool, its place and its
        // length as they were.
        const bool runsCommand = choice.mode == 0 || choice.mode == 1;
        bool ready = current != nullptr;
        if (ready && runsCommand && GetManualAction() != 0) {
            ShowMessageBox(_("Please stop the machine, first."), _("Machine running"), wxOK | wxICON_WARNING);
            ready = false;
        }
        if (ready && runsCommand)
            ready = CheckMachineReady(false, false);
        // Every change runs its line or M6 only on an idle machine (a
        // program paused at its M0 or a prompt, the window's own
        // interpretation refuse it): asked before the tool is recorded.
        if (ready)
            ready = AskGate(m_commandSource, choice.mode == 2 ? "tool number change" : "tool change") ==
                    GateVerdict::Run;
        if (ready) {
            FrameToolChange actions(*this, choice.mode);
            CarryOutToolChange(choice, actions, *current, RealState());
        }
    }
    ResumeInput();
}

void Quorvane2Frame::SetToolChangeWaitSteps(int steps) { Periphery().toolChangeWaitSteps = std::max(steps, 0); }

bool Quorvane2Frame::ChangeToolNumberOnly()
{
    BackEnd* be = m_backEnd;
    if (!be)
        return false;
    // A line, program or motion that still runs (one the tool list started
    // itself, say) would have the change's M6 dropped: refused as every
    // command is while the machine works.
    if (AskGate(m_commandSource, "tool number change") != GateVerdict::Run)
        return false;
    const int steps = Periphery().toolChangeWaitSteps;
    // The window waits until the worker has interpreted M6; the wait is
    // bounded, so a machine that never comes back does not hang the window.
    const NumberOnlyResult result = ::ChangeToolNumberOnly(*be, [be, steps] {
        for (int i = 0; i < steps; ++i) {
            if (!be->IsBusy())
                return true;
            wxMilliSleep(10);
        }
        return !be->IsBusy();
    });
    if (result == NumberOnlyResult::Refused) {
        Print(_("Please stop the machine, first."));
        return false;
    }
    if (result == NumberOnlyResult::StillRunning) {
        LogMessage(0x11, "ChangeToolNumberOnly: the machine did not come to rest");
        Print(_("The tool number change did not end in time."));
    }
    return true;
}
