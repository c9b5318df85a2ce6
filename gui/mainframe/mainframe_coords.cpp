// The main window: the coordinate displays of the four pages and the work
// offsets (select G53..G59, zero an axis or all, type a coordinate, tool
// length compensation) and the replaced feed and spindle speed.  A changed offset is stored at once and the preview is
// rebuilt when the loaded program depends on it.
#include "gui/mainframe/quorvane2frame.h"

#include "config/formatting.h"
#include "config/logging.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/listing/textdisplay.h"
#include "gui/panels/messagelist.h"
#include "gui/operation/prgexecstate.h"
#include "gui/panels/coorddialog.h"
#include "gui/preview/gcodegrafic.h"
#include "users/usermanagement.h"
#include "io/iomapping.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine/tooltable.h"
#include "motion/backend.h"
#include "motion/machinestate.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <cmath>
#include <limits>

// Row filter of the Program and Custom pages (see BuildCoordRows). Being in use comes first: an
// axis marked for display but not enabled gets no row.
bool RowFilterDisplayed(int axis)
{
    const AxisConfig& ac = GetAxisConfig();
    // A configuration that marks no axis for display shows every axis in use.
    return ac.IsAxisEnabled(axis) && (ac.IsDisplayAxis(axis) || ac.DisplayMask() == 0);
}

// The jog page also lists the axes marked as handwheel axes, so an axis hidden on the Program page
// can still have its row here. It must be enabled all the same.
bool RowFilterDisplayedOrHandwheel(int axis)
{
    const AxisConfig& ac = GetAxisConfig();
    return ac.IsAxisEnabled(axis) &&
           (ac.IsDisplayAxis(axis) || ac.DisplayMask() == 0 || GetMachineParams().Axis[axis].HandwheelAxis);
}

// The Diagnostics page ignores the display marks: its row buttons home the axes, so an enabled
// axis has to be reachable there even when it is hidden elsewhere.
bool RowFilterEnabled(int axis) { return GetAxisConfig().IsAxisEnabled(axis); }

namespace {

// The right to change offsets; asked with its message.
bool MayChangeOffsets()
{
    // Without a user management the answer is no, so offsets stay locked rather than open.
    UserManagement* users = GetUserManagement();
    return users && users->CheckRight(13080000, false);
}

// NaN counts as different from everything, itself included. Storing NaN as the shown value
// therefore forces the next refresh to write the field, whatever the new value is.
bool Differs(double shown, double value)
{
    return std::isnan(shown) || std::isnan(value) || shown != value;
}

} // namespace

// Builds one display per page. m_coordDisplays owns them; the pages and m_activeCoordDisplay hold
// plain pointers, which have to be set again whenever a display is replaced. The rows come last,
// since BuildCoordRows uses all four displays.
void Quorvane2Frame::CreateCoordDisplays()
{
    MainPages& p = *m_pages;
    for (int page = 0; page < MainPages::PageCount; ++page) {
        // The cast is not checked at run time: each page's coordBlock has to be a
        // wxStaticBoxSizer, whose box becomes the parent of the display.
        auto* box = static_cast<wxStaticBoxSizer*>(p.coordBlock[page]);
        CoordDisplay::ButtonHandler buttons;
        if (page == MainPages::Diagnostics)
            buttons = [this](wxCommandEvent& e) { OnHomeAxisButton(e); };
        else
            buttons = [this](wxCommandEvent& e) { OnZeroAxisButton(e); };
        m_coordDisplays[page] = std::make_unique<CoordDisplay>(
            box->GetStaticBox(), p.coordGrid[page], buttons, [this](wxMouseEvent& e) { OnCoordDoubleClick(e); },
            page);
        p.coordDisplay[page] = m_coordDisplays[page].get();
    }
    m_activeCoordDisplay = m_coordDisplays[MainPages::Program].get();
    BuildCoordRows();
}

// Creates the rows from the current configuration and keeps two answers, m_isPlasma and
// m_hasSpindleLoad, for the refresh. A changed machine type or input assignment reaches
// UpdateCoordValues only through another call of this method.
void Quorvane2Frame::BuildCoordRows()
{
    const GeneralParams& gp = GetGeneralParams();
    m_coordDisplays[MainPages::Program]->CreateControls(&RowFilterDisplayed);
    m_coordDisplays[MainPages::JogSetup]->CreateControls(&RowFilterDisplayedOrHandwheel);
    m_coordDisplays[MainPages::Diagnostics]->CreateControls(&RowFilterEnabled);
    m_coordDisplays[MainPages::Custom]->CreateControls(&RowFilterDisplayed);
    // On a plasma machine the voltage row takes the place of the spindle speed, even with DisplayS
    // on.
    m_isPlasma = gp.MachineType == 5;
    m_hasSpindleLoad = GetIoMapping().IsInputAssigned(80);
    for (int page : {MainPages::Program, MainPages::JogSetup})
        m_coordDisplays[page]->ShowRows(gp.DisplayF, gp.DisplayS && !m_isPlasma, m_isPlasma, m_hasSpindleLoad);
    for (int page = 0; page < MainPages::PageCount; ++page) {
        m_pages->coordBlock[page]->Layout();
        m_pages->page[page]->Layout();
    }
    // The rows show what they show now.
    m_shownFeed = m_shownSpindle = 0.0;
    // The remembered values must match the new rows. Feed and speed count as showing 0, so a value
    // of 0 is not written again; NaN makes the first voltage and load be written in any case.
    m_shownThird = m_shownLoad = std::numeric_limits<double>::quiet_NaN();
}

// A page number out of range leaves no active display. UpdateCoordValues then returns at once, so
// the feed, the tool label and the button states rest as well.
void Quorvane2Frame::SetActiveCoordDisplay(int page)
{
    m_activeCoordDisplay = page >= 0 && page < MainPages::PageCount ? m_coordDisplays[page].get() : nullptr;
}

// The order at the end matters: the toggles are set from the saved word, ApplyLengthComp carries
// toggle 11 into the machine state, and only then may UpdateOffset run. It copies the state's flag
// back into the toggle and would otherwise wipe out the restored setting.
void Quorvane2Frame::InitPageDisplays()
{
    m_machineTimer = std::make_unique<MachineTimer>();
    ApplyReplacedFeedAndSpeed();
    RestoreJogSettings();
    FillJogLists();
    UpdateOffsetNames();
    // The "G49" and "THC" toggles as the last session left them: the modal
    // flags the close saved in #939.  Only a whole number of 32 bits is a
    // saved mode word; any other value (the variable file edited, a
    // program's own number) switches neither on.
    const double stored = RealState().GetVar(939);
    // The range is tested before the cast because converting a double that does not fit into 32
    // bits is undefined. 4294967295 is the largest value taken; -1, 2.5, 4294967296 and NaN all
    // give 0.
    const uint32_t saved = stored >= 0 && stored <= std::numeric_limits<uint32_t>::max() && stored == std::floor(stored)
                               ? static_cast<uint32_t>(stored)
                               : 0;
    m_gui->SetControlValue(11, (saved >> MODE_TOOL_LENGTH) & 1);
    m_gui->SetControlValue(41, (saved >> MODE_THC_ENABLE) & 1);
    ApplyLengthComp();
    UpdateOffset(true);
    UpdateProgress(0, 0, 3);
}

// --- refreshing ------------------------------------------------------------------------

double Quorvane2Frame::GetActualFeed()
{
    if (!m_backEnd)
        return 0.0;
    const double feed = m_backEnd->GetActualFeed();
    // With DisplayOvr the override is worked into the number: a feed of 1000 at 80 % shows 800.
    return GetGeneralParams().DisplayOvr ? feed * m_motion->feedOverride / 100.0 : feed;
}

double Quorvane2Frame::GetActualSpindle()
{
    if (!m_backEnd)
        return 0.0;
    const double speed = m_backEnd->GetActualSpindle();
    // Scaled as the feed is, but the spindle override is asked from the back end, not taken from
    // m_motion.
    return GetGeneralParams().DisplayOvr ? speed * m_backEnd->GetSpindleOverride() / 100.0 : speed;
}

// Uses the state's active transformation, not ShownCoordSystem, so during the approach of a
// resumed run the result can differ from the coordinates on the screen. Without a machine state
// the machine position is returned unchanged.
void Quorvane2Frame::GetWorkPosition(AxisVector* out)
{
    AxisVector machine;
    MachineState* state = GetCurrentState();
    if (m_backEnd)
        m_backEnd->GetActualPosition(machine);
    if (!state) {
        *out = machine;
        return;
    }
    StateLock lock(*state);
    *out = state->GetActiveTransformation()->ToWorkpiece(machine);
}

// The periodic refresh. Fields other than the coordinates are compared with the value last shown
// and written only when they differ, which spares the controls needless redraws.
void Quorvane2Frame::UpdateCoordValues()
{
    BackEnd* be = m_backEnd;
    MachineState* state = GetCurrentState();
    if (!m_activeCoordDisplay || !be || !state)
        return;
    AxisVector machine;
    be->GetActualPosition(machine);
    AxisVector work;
    double zOffset = 0;
    int tag = 0;
    {
        // The transformation is used only under the lock; what is needed later is copied out, so
        // the controls are updated without holding the state.
        StateLock lock(*state);
        const Transformation* trans = nullptr;
        ShownCoordSystem(*state, &trans);
        work = trans->ToWorkpiece(machine);
        zOffset = trans->GetTotalOffset()[2];
        tag = trans->GetTag();
    }
    if (m_activeCoordDisplay->UpdateValues(work))
        LogMessage(0x1004, "UpdateCoordValues Zo=%f tag=%d", zOffset, tag);

    // The coordinates go to the active display alone, but these values go to both pages that have
    // the rows. One remembered value can therefore stand for both, and a page change needs no
    // extra write.
    CoordDisplay* shown[2] = {m_coordDisplays[MainPages::Program].get(), m_coordDisplays[MainPages::JogSetup].get()};
    const double feed = GetActualFeed();
    if (Differs(m_shownFeed, feed)) {
        m_shownFeed = feed;
        for (CoordDisplay* d : shown)
            d->SetInfoValue1(feed);
    }
    const double spindle = GetActualSpindle();
    if (Differs(m_shownSpindle, spindle)) {
        m_shownSpindle = spindle;
        for (CoordDisplay* d : shown)
            d->SetInfoValue2(spindle);
    }
    if (m_isPlasma) {
        // DisplayOvr also chooses the source here: the back end's arc voltage when it is on, the
        // state's V variable when it is off.
        const double volt = GetGeneralParams().DisplayOvr ? be->GetArcVoltage() : state->GetAxisVar('V');
        if (Differs(m_shownThird, volt)) {
            m_shownThird = volt;
            for (CoordDisplay* d : shown)
                d->SetInfoValue3(volt);
        }
        UpdateThcButtons();
    }
    if (m_hasSpindleLoad) {
        const double load = be->GetAnalogInput(80);
        if (Differs(m_shownLoad, load)) {
            m_shownLoad = load;
            for (CoordDisplay* d : shown)
                d->SetOverridePercent(load);
        }
    }
    UpdateSpindleButtons();
    UpdateCoolantButtons();

    const int tool = state->GetToolNumber();
    // The tool table is searched only when the number changes. Numbers of 0 or less show "-", and
    // a tool that the table does not hold, say 7, shows "T7" with the tip "Tool number 7".
    if (tool != m_shownTool) {
        wxString label = "-";
        wxString tip = _("none");
        if (tool > 0) {
            label = wxString::Format("T%d", tool);
            ToolRecord record;
            if (GetToolTable().GetTool(record, tool, -1))
                tip = record.name;
            else
                tip = wxString::Format(_("Tool number %d"), tool);
        }
        m_gui->SetControlLabel(10009, label);
        m_gui->SetControlToolTip(10009, tip);
        m_shownTool = tool;
    }
}

// --- work offsets -----------------------------------------------------------------------

void Quorvane2Frame::OnCoordSystemChoice(wxCommandEvent& event)
{
    // The position in the list is the offset number itself: entry 0 is G53, entries 1 to 6 are G54
    // to G59.
    OnCoordMode(event.GetSelection());
}

void Quorvane2Frame::OnCoordMode(int offsetNumber)
{
    LogMessage(0x13, "UserAction: CoordMode/Offset %d", offsetNumber);
    MachineState* state = GetCurrentState();
    // Nothing selected arrives as -1 and is refused here, as is any choice during a run.
    if (state && !m_prgState->IsRunning() && offsetNumber >= 0 && offsetNumber <= 6) {
        PagesGuiHost::Call(m_guiHost->leaveHandwheelMode);
        if (offsetNumber != state->GetCurrTransNum()) {
            m_prgState->MarkMoved();
            state->SetCurrOffsetFromFile(offsetNumber);
            // A program that moves before its first offset word, or whose
            // last preview failed, is drawn again in the new offset.
            if (!m_parser.IsOk() || (m_parser.GetUsedOffsets() & 0x8000u) != 0)
                RebuildToolpath(false);
            state->StoreStateVars();
        }
    }
    // Runs after a refused choice too: it sets the lists of all pages back to the offset really in
    // force.
    UpdateOffset(true);
}

void Quorvane2Frame::OnLengthCompToggle(wxCommandEvent&)
{
    if (!m_prgState->IsRunning()) {
        const bool on = m_gui->ToggleControlValue(11);
        LogMessage(0x13, "UserAction: LenComp %d", on ? 1 : 0);
        ApplyLengthComp();
    }
    // During a run the toggle has not been applied; this puts it back to the G43 flag of the
    // state.
    UpdateOffset(true);
}

// Carries toggle 11 into the state, the opposite direction to UpdateOffset. After a change of the
// toggle this has to be called first.
void Quorvane2Frame::ApplyLengthComp()
{
    MachineState* state = GetCurrentState();
    if (!state)
        return;
    if (m_gui->GetControlValue(11))
        state->SetModalFlag(MODE_TOOL_LENGTH, true);
    else
        state->ClearModalFlag(MODE_TOOL_LENGTH);
    state->UpdateOffset();
}

// Returns the number of the system to show and points trans at its transformation; the callers
// hold the state's lock while they use it. During the approach the displays stay in the program's
// system although the state itself reports 0, G53.
int Quorvane2Frame::ShownCoordSystem(const MachineState& state, const Transformation** trans) const
{
    // The resume macro approaches the start point under G53 and selects
    // the program's offset again before the chosen line.
    if (m_runFromSystem && m_runFromShown > 0 && m_prgState->IsRunning() && state.GetCurrTransNum() == 0) {
        *trans = m_runFromSystem;
        return m_runFromSystemNumber;
    }
    *trans = state.GetActiveTransformation();
    return state.GetCurrTransNum();
}

// Brings the preview, the offset lists, the displays and toggle 11 in line with the state. Unless
// forced, it does so only when the offset number, the transformed condition or the G43 flag
// differs from what is shown.
void Quorvane2Frame::UpdateOffset(bool force)
{
    MachineState* state = GetCurrentState();
    if (!state)
        return;
    StateLock lock(*state);
    const Transformation* shown = nullptr;
    const int cur = ShownCoordSystem(*state, &shown);
    const bool transformed = shown->IsActive();
    const bool g43 = state->TestModeBit(MODE_TOOL_LENGTH);
    const bool changed = cur != m_lastWorkOffset || transformed != m_lastTransformed;
    const bool toggleDiffers = m_gui->GetControlValue(11) != g43;
    // Only the first reason found is logged, and a forced call without a difference logs "NO
    // CHANGE" but still refreshes. Offset 1 is logged as G54.
    if (cur != m_lastWorkOffset)
        LogMessage(0x1003, "UpdateOffset() offset change G%d", cur + 53);
    else if (transformed != m_lastTransformed)
        LogMessage(0x1003, "UpdateOffset() Trans changed %d", transformed ? 1 : 0);
    else if (toggleDiffers)
        LogMessage(0x1003, "UpdateOffset() LenComp G43 %d", g43 ? 1 : 0);
    else
        LogMessage(0x1003, "UpdateOffset() NO CHANGE");
    m_lastWorkOffset = cur;
    m_lastTransformed = transformed;
    if (force || changed || toggleDiffers) {
        if (m_preview)
            m_preview->SetWorkCoordSystem(shown);
        // wxChoice::SetSelection sends no event, so this does not come back through
        // OnCoordSystemChoice.
        for (wxChoice* c : m_pages->coordChoice)
            if (c->GetSelection() != cur)
                c->SetSelection(cur);
        // G53 gives 0 even while a transformation is active; the other offsets give 2 with one and
        // 1 without.
        const int system = cur == 0 ? 0 : transformed ? 2 : 1;
        for (auto& d : m_coordDisplays)
            d->SetCoordSystem(system);
        m_gui->SetControlValue(11, g43);
        MachineParams& mp = GetMachineParams();
        // The drum follows the workpiece zero in machine coordinates, lowered by half the default
        // diameter: a zero at Z -10 and a diameter of 50 put it at Z -35.
        if (mp.AutoDrumPos) {
            const AxisVector zero = shown->ToMachine(AxisVector());
            mp.DrumPos.x = zero[0];
            mp.DrumPos.y = zero[1];
            mp.DrumPos.z = zero[2] - GetGeneralParams().DefaultRotDia * 0.5;
        }
    }
    // Stands outside the condition above, so #977 is renewed even when the offset has not changed.
    state->SetVar(977, state->GetAxisMin(2));
}

void Quorvane2Frame::UpdateOffsetNames()
{
    const MachineParams& mp = GetMachineParams();
    // Comment i belongs to G(54 + i) and to list entry i + 1: index 0 names G54. Entry 0, G53,
    // keeps its text, and the lists must already hold all seven entries.
    for (int i = 0; i < 6; ++i) {
        const wxString name = mp.OffsetComment[i].empty() ? _("workpiece offset") : mp.OffsetComment[i];
        const wxString text = wxString::Format(_("G%d (%s)"), i + 54, name);
        for (wxChoice* c : m_pages->coordChoice)
            if (c->GetString(i + 1) != text)
                c->SetString(i + 1, text);
    }
}

// The total offset that makes the machine position `machine` read `wanted`.
static AxisVector OffsetFor(const Transformation& trans, const AxisVector& machine, const AxisVector& wanted)
{
    // Example without rotation: offset 100, machine at 130, wanted reading 5. ToMachine(5) is 105,
    // the correction 130 - 105 = 25 and the new offset 125, from which 130 reads 5.
    return trans.GetTotalOffset() + (machine - trans.ToMachine(wanted));
}

// Makes the present position read zero on one axis (0 to 8) or, with a negative number, on all.
// G53 is refused because it has no offset to change, and so is any change during a run.
void Quorvane2Frame::ResetAxis(int axis)
{
    if (!MayChangeOffsets())
        return;
    MachineState* state = GetCurrentState();
    if (!state || !m_backEnd || m_prgState->IsRunning() || state->GetCurrTransNum() == 0)
        return;
    if (axis > 8)
        return;
    PagesGuiHost::Call(m_guiHost->leaveHandwheelMode);
    AxisVector machine;
    m_backEnd->GetActualPosition(machine);
    const Transformation* trans = state->GetActiveTransformation();
    AxisVector work = trans->ToWorkpiece(machine);
    bool lift = true;
    if (axis >= 0) {
        LogMessage(0x13, "UserAction: ResetAxis=%d", axis);
        // Zeroing X, for instance, causes no lift; zeroing Z, W or all axes can. Without a W axis
        // the second comparison does not match.
        lift = axis == 2 || axis == GetAxisConfig().ChannelOfAxisLetter('W');
        work[axis] = 0.0;
    } else {
        LogMessage(0x13, "UserAction: ResetAll");
        work = AxisVector();
    }
    ChangeOffsetTo(OffsetFor(*trans, machine, work));

    const GeneralParams& gp = GetGeneralParams();
    if (lift && gp.SaveZReset) {
        // Lift to the safe level of the offset now in force.
        const Transformation* now = state->GetActiveTransformation();
        const double safe = state->GetSafeZ();
        bool moves = false;
        // work is now the present position as the new offset reads it. After zeroing Z it is 0, so
        // a safe level of 5 lifts to 5, while one of 0 or below moves nothing. The comparison
        // allows a move upwards only.
        if (safe > work[2]) {
            work[2] = safe;
            moves = true;
        }
        const int w = GetAxisConfig().ChannelOfAxisLetter('W');
        if (gp.TreatWasZ && w >= 0 && w <= 8 && safe > work[w]) {
            work[w] = safe;
            moves = true;
        }
        if (moves) {
            // The axes not lifted keep their present work coordinates in the target.
            const AxisVector target = now->ToMachine(work);
            StartZeroLift(target);
        }
    }
}

void Quorvane2Frame::OnZeroAxisButton(wxCommandEvent& event)
{
    // Inside the window's own wait (an import's yields) no offset changes.
    if (RefusedInsideWindowWait("zero button"))
        return;
    if (m_gui->FindControlId(event) == 22) {
        ResetAxis(-1);
        return;
    }
    const int axis = CoordAxisFromWindowId(event.GetId());
    // The lower limit matters: ResetAxis takes a negative number as "all axes", so an unknown
    // button must not get through.
    if (axis >= 0 && axis <= 8)
        ResetAxis(axis);
}

// value and relative may be used only when the result is true; relative is set even if the number
// turns out to be unusable.
bool Quorvane2Frame::AskCoordinate(wxWindow* field, const wxString& prefill, double* value, bool* relative)
{
    CoordDialog dlg(this, wxID_ANY);
    PrepareCoordDialog(dlg, field, prefill);
    if (dlg.ShowModal() != wxID_OK)
        return false;
    *relative = dlg.IsRelative();
    // The dialog takes only a number; anything else leaves the offset alone.
    return dlg.GetValue(value);
}

void Quorvane2Frame::PrepareCoordDialog(CoordDialog& dlg, wxWindow* field, const wxString& prefill)
{
    auto* text = dynamic_cast<wxTextCtrl*>(field);
    if (!text)
        return;
    const wxSize f = text->GetSize(), d = dlg.GetSize();
    // Centres the dialog on the field: a dialog 300 wide over a field 100 wide starts 100 to the
    // left of it.
    dlg.Move(text->GetScreenPosition() + wxPoint((f.x - d.x) / 2, (f.y - d.y) / 2));
    // ChangeValue, unlike SetValue, sends no text event, so the prefill does not look like typing.
    dlg.TextCtrl1->ChangeValue(prefill);
    dlg.TextCtrl1->SetFocus();
    dlg.TextCtrl1->SelectAll();
    // Focusing the field when the dialog shows may move the caret: select
    // again once the dialog runs.
    myTextCtrl* entry = dlg.TextCtrl1;
    dlg.CallAfter([entry] { entry->SelectAll(); });
}

void Quorvane2Frame::OnCoordDoubleClick(wxMouseEvent& event)
{
    LogMessage(0x13, "UserAction: CoordDoubleClick");
    if (RefusedInsideWindowWait("coordinate double click") || !MayChangeOffsets())
        return;
    MachineState* state = GetCurrentState();
    if (!state || !m_backEnd || m_prgState->IsRunning() || state->GetCurrTransNum() == 0)
        return;
    auto* field = dynamic_cast<wxWindow*>(event.GetEventObject());
    wxString prefill;
    if (auto* text = dynamic_cast<wxTextCtrl*>(field))
        prefill = text->GetValue();
    // The input stays suspended until the resume at the end; a return added in between would leave
    // it off.
    PagesGuiHost::Call(m_guiHost->suspendInput);
    double value = 0.0;
    bool relative = false;
    const bool ok = AskCoordinate(field, prefill, &value, &relative);
    const int axis = CoordAxisFromWindowId(event.GetId());
    if (ok && axis >= 0 && axis <= 8) {
        AxisVector machine;
        // Read after the dialog has closed, so the offset is worked out from where the machine
        // stands now.
        m_backEnd->GetActualPosition(machine);
        const Transformation* trans = state->GetActiveTransformation();
        const AxisVector work = trans->ToWorkpiece(machine);
        AxisVector wanted = work;
        // Rotary axes are shown and typed in degrees in either unit.
        if (GetGeneralParams().DisplayInch && !IsRotaryAxisName(GetAxisConfig().NameOfAxis(axis)))
            value *= 25.4;
        // With a reading of 10, a typed 5 gives 15 when relative and 5 when not. A linear axis in
        // inch display has been converted before: 2 becomes 50.8. The other axes keep their
        // present reading.
        wanted[axis] = relative ? work[axis] + value : value;
        ChangeOffsetTo(OffsetFor(*trans, machine, wanted));
    }
    if (m_messageList)
        m_messageList->SetFocus();
    PagesGuiHost::Call(m_guiHost->resumeInput);
}

// The one way by which zeroing and typing change an offset: into the state, then to the file, then
// the displays. The rebuild comes last because it asks the state which offsets were modified.
void Quorvane2Frame::ChangeOffsetTo(const AxisVector& offset)
{
    MachineState* state = GetCurrentState();
    if (!state || state->GetCurrTransNum() < 1)
        return;
    LogMessage(0x1003, "ChangeOffsetTo: X=%f Y=%f Z=%f", offset[0], offset[1], offset[2]);
    state->SetCurrOffsetGlobal(offset);
    state->PutCurrOffsetToFile();
    UpdateOffset(true);
    LogMessage(0x1003, "ChangeOffsetTo() Rebuild...");
    RebuildIfOffsetsChanged();
}

// Redraws the program only if the change can matter to it. The masks hold offsets as bits: used
// 0x6 and modified 0x4 share one and cause a rebuild, used 0x2 and modified 0x4 do not by that
// test.
void Quorvane2Frame::RebuildIfOffsetsChanged()
{
    MachineState* state = GetCurrentState();
    if (!state)
        return;
    const unsigned used = m_parser.GetUsedOffsets();
    const unsigned modified = state->GetModifiedOffsets();
    // This bit marks a program that moves before its first offset word; it depends on whatever
    // offset is in force, so any modified one counts.
    const bool early = (used & 0x8000u) != 0;
    // In MDI a failed parse alone is no reason to rebuild. There an offset number other than the
    // one MDI started with is, if the program moves before choosing its own.
    if ((m_motion->manualAction != ManualMdi && !m_parser.IsOk()) || (used & modified) != 0 || (modified != 0 && early) ||
        state->AreOffsetsModified() ||
        (m_motion->manualAction == ManualMdi && state->GetCurrTransNum() != m_motion->mdiStartOffset && early))
        RebuildToolpath(false);
}

// Puts the replacement values into the state's F and S. Switching a replacement off only removes
// the highlight; the value set before is not taken back here. The highlights are set even without
// a machine state.
void Quorvane2Frame::ApplyReplacedFeedAndSpeed()
{
    const GeneralParams& gp = GetGeneralParams();
    MachineState* state = GetCurrentState();
    if (gp.DoReplaceF && state)
        state->SetAxisVar('F', gp.ReplaceFby);
    if (gp.DoReplaceS && state)
        state->SetAxisVar('S', gp.ReplaceSby);
    for (int page : {MainPages::Program, MainPages::JogSetup}) {
        m_coordDisplays[page]->HighlightInfo1(gp.DoReplaceF);
        m_coordDisplays[page]->HighlightInfo2(gp.DoReplaceS);
    }
}
