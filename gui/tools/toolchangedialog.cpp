/*
 * Collects a tool, a way of changing it and a measure flag, and carries the change out separately
 * from the window. ReadToolChangeChoice copies the controls into a plain ToolChangeChoice;
 * CarryOutToolChange records the tool in the machine state and then issues the matching command
 * through ToolChangeActions. The number-only change is tied to the interpreter by the shared
 * NumberOnlyChange flag, which ChangeToolNumberOnly raises before its M6 and
 * EndNumberOnlyChangeWhenIdle takes back if that M6 never ran.
 */
#include "gui/tools/toolchangedialog.h"

#include "gui/widgets/dialogbuttons.h"
#include "config/logging.h"
#include "gui/widgets/toolimages.h"
#include "machine/generalparams.h"
#include "machine/tooltable.h"
#include "motion/backend.h"
#include "motion/machinestate.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/imaglist.h>
#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>

ToolChangeDialog::ToolChangeDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, _("Change Tool"), pos, size, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER)
{
    auto* top = new wxBoxSizer(wxVERTICAL);
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    auto* column = new wxBoxSizer(wxVERTICAL);
    list = new ToolSelectCtrl(panel, wxID_ANY);
    SetLeastListSize(*list, panel->ConvertDialogToPixels(wxSize(250, 133)));
    column->Add(list, 1, wxALL | wxEXPAND, 5);
    auto* grid = new wxFlexGridSizer(3, 0, 0);
    mode = new wxChoice(panel, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                        "ID_CHOICE1");
    // The position of an entry is the mode number: it is matched with ToolChangeMode below and
    // with the cases in CarryOutToolChange, so the order must not change.
    mode->Append(_("manual Toolchange"));
    mode->Append(_("automatic Toolchange"));
    mode->Append(_("change number only"));
    grid->Add(mode, 0, wxALL | wxALIGN_CENTER, 5);
    measure = new wxCheckBox(panel, wxID_ANY, _("measure Length"), wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "ID_CHECKBOX1");
    grid->Add(measure, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    column->Add(grid, 0, wxALL | wxEXPAND, 5);
    panel->SetSizer(column);
    top->Add(panel, 1, wxALL | wxEXPAND, 5);
    auto* buttons = MakeOkCancelButtons(this, _("Execute"));
    top->Add(buttons, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
    SetSizerAndFit(top);

    list->Bind(wxEVT_LIST_ITEM_SELECTED, &ToolChangeDialog::OnToolSelected, this);
    list->Bind(wxEVT_LIST_ITEM_DESELECTED, &ToolChangeDialog::OnToolDeselected, this);
    mode->Bind(wxEVT_CHOICE, &ToolChangeDialog::OnModeSelected, this);
    m_images.reset(CreateToolImageList());
    list->SetImageList(m_images.get(), wxIMAGE_LIST_SMALL);
    // A stored mode outside 0..2 leaves the choice empty. It is then read back as -1, for which
    // CarryOutToolChange sends no change command.
    const int m = GetGeneralParams().ToolChangeMode;
    mode->SetSelection(m >= 0 && m <= 2 ? m : wxNOT_FOUND);
}

// The list only borrows m_images, which goes before the child windows do, so the pointer is
// cleared first.
ToolChangeDialog::~ToolChangeDialog() { list->SetImageList(nullptr, wxIMAGE_LIST_SMALL); }

void ToolChangeDialog::OnToolSelected(wxListEvent& event) { list->m_selectedRow = int(event.GetIndex()); }
void ToolChangeDialog::OnToolDeselected(wxListEvent&) { list->m_selectedRow = -1; }

void ToolChangeDialog::OnModeSelected(wxCommandEvent&)
{
    // The tick is cleared only at the moment entry 2 is picked. The box stays enabled, and ticking
    // it again still leads to a G79.
    if (mode->GetSelection() == 2)
        measure->SetValue(false);
}

ToolChangeChoice ReadToolChangeChoice(const ToolChangeDialog& dialog)
{
    ToolChangeChoice c;
    c.haveRow = dialog.list->GetSelectedTool(c.number, c.place);
    c.mode = dialog.mode->GetSelection();
    c.measure = dialog.measure->GetValue();
    return c;
}

NumberOnlyResult ChangeToolNumberOnly(BackEnd& backEnd, const std::function<bool()>& waitIdle)
{
    // Only on an idle machine: the worker drops a run while it is busy, and
    // the change's M6 would be the running line's own tool change instead.
    if ((backEnd.GetState() & (BackEnd::stateBusy | BackEnd::statePaused)) != 0) {
        LogMessage(0x11, "ChangeToolNumberOnly refused: the machine is busy");
        return NumberOnlyResult::Refused;
    }
    // The next M6 the machine interprets takes this back.
    GetGeneralParams().NumberOnlyChange = 1;
    // The flag has to be up before this call, otherwise the M6 could be interpreted as a real tool
    // change.
    backEnd.RunMdi("M6");
    const bool idle = !waitIdle || waitIdle();
    if (!EndNumberOnlyChangeWhenIdle(backEnd))
        LogMessage(0x11, "ChangeToolNumberOnly: M6 still runs");
    return idle ? NumberOnlyResult::Done : NumberOnlyResult::StillRunning;
}

// Can be called repeatedly: with no change pending it returns true at once. Exchange clears the
// flag and returns its old value in one step, so nothing is logged if the interpreter took the
// flag after the first test.
bool EndNumberOnlyChangeWhenIdle(BackEnd& backEnd)
{
    GeneralParams& gp = GetGeneralParams();
    if (gp.NumberOnlyChange == 0)
        return true;
    // While the machine is busy or paused the M6 may still be ahead; clearing the flag now would
    // let it run as a full change.
    if ((backEnd.GetState() & (BackEnd::stateBusy | BackEnd::statePaused)) != 0)
        return false;
    // The machine ended without interpreting the M6 (its run was refused).
    if (gp.NumberOnlyChange.Exchange(0) != 0)
        LogMessage(0x11, "ChangeToolNumberOnly: the M6 did not run");
    return true;
}

bool CarryOutToolChange(const ToolChangeChoice& choice, ToolChangeActions& actions, MachineState& current,
                        MachineState& real)
{
    // Without a chosen row "Execute" changes nothing.
    if (!choice.haveRow || !actions.CheckHoming())
        return false;
    // The refusal comes before anything is stored, so that no tool is
    // recorded that was never loaded.
    if (choice.mode == 1 && current.GetVar(940) == 0) {
        // Only mode 1 depends on #940. Mode 2 sets it to 1 further down, which lets a later
        // automatic change pass this test.
        actions.Tell(_("The state of the tool changer is undefined.\nPlease verify that all tools are in their "
                       "correct\nplace and the displayed current tool number matches\nthe tool in the spindle. If "
                       "necessary, perform a\nmanual toolchange or 'change number only', first."));
        return false;
    }
    LogMessage(0x13, "Toolchange T=%d P=%d", choice.number, choice.place);
    // The tool is recorded before any command goes out, with length 0.0 as a placeholder until the
    // table is read at the end.
    current.SetCurrTool(choice.number, choice.place, 0.0);
    current.SetAxisVar('T', choice.number);
    current.SetAxisVar('P', choice.place);
    real.StoreStateVars();
    // The interpreter of the following line takes its tool from #920/#921
    // of the state it runs on; in demo mode that is not the real state.
    if (&current != &real) {
        current.SetVar(920, choice.number);
        current.SetVar(921, choice.place);
    }
    // A mode of -1 falls to the default: no change command is sent, but the tool recorded above
    // stays and the preview follows it.
    switch (choice.mode) {
    case 0:
        actions.ExecuteMdiCommand("M66");
        break;
    case 1:
        actions.ExecuteMdiCommand("M6");
        break;
    case 2:
        actions.ChangeNumberOnly();
        current.SetVar(940, 1);
        break;
    default:
        break;
    }
    actions.SetPreviewTool(choice.number);
    if (choice.measure)
        actions.ExecuteMdiCommand("G79");
    // The placeholder length is replaced by the table's len1. If the table has no record for this
    // number and place, the step is skipped.
    ToolRecord tool;
    if (GetToolTable().GetTool(tool, choice.number, choice.place))
        current.SetCurrTool(choice.number, choice.place, tool.len1);
    return true;
}
