// The main window: the spindle, coolant and torch-height buttons.
#include "gui/mainframe/quorvane2frame.h"

#include "config/logging.h"
#include "gui/operation/prgexecstate.h"
#include "machine/generalparams.h"
#include "motion/backend.h"
#include "motion/frontend.h"
#include "motion/machinestate.h"

#include <wx/tglbtn.h>

#include <array>

namespace {
constexpr int OutputMist = 7;
constexpr int OutputFlood = 8;
constexpr int OutputCoolantLed = 71;

// The right of each request: the buttons are enabled by them, the hot keys
// and the handset's coolant button ask them when they run.
int RightOfType(int type)
{
    switch (type) {
    case 3: return 11060100; // spindle clockwise (and the plasma torch)
    case 4: return 11060200; // spindle counter-clockwise
    case 7: return 11060400; // mist
    case 8: return 11060300; // flood
    default: return 0;
    }
}

// Shows `on` on every copy of a registered toggle (and its LED) when the
// registry or any copy shows something else: a click whose command did not
// run is taken back by the next display update.
template <size_t N>
void ShowGuiToggle(GUI_Handler& gui, int guiId, const std::array<wxToggleButton*, N>& copies, bool on)
{
    bool differs = gui.GetControlValue(guiId) != on;
    for (wxToggleButton* t : copies)
        differs = differs || (t && t->GetValue() != on);
    if (differs)
        gui.SetControlValue(guiId, on);
}
} // namespace

void Quorvane2Frame::ShowToggle(wxToggleButton* button, bool on)
{
    if (button && button->GetValue() != on)
        button->SetValue(on);
}

void Quorvane2Frame::ToggleSpindleOrCoolant(int type)
{
    const int right = RightOfType(type);
    MachineState* state = GetCurrentState();
    BackEnd* be = m_backEnd;
    if (right == 0 || !CheckUserRight(right, false) || !state || !be || !CheckMachineReady(true, false)) {
        UpdateSpindleButtons();
        UpdateCoolantButtons();
        return;
    }
    const bool busy = m_prgState->IsRunning() || m_motion->manualAction != ManualNone;
    if (busy) {
        // Only the coolants change during a run, directly on their outputs;
        // the machine's worker switches them and lets the mode bits follow.
        if (type == 7 || type == 8) {
            const int bit = type == 7 ? MODE_COOLANT_M7 : MODE_COOLANT_M8;
            const bool on = !state->TestModeBit(bit);
            be->SetOutputImmediate(type == 7 ? OutputMist : OutputFlood, on);
        }
        UpdateSpindleButtons();
        UpdateCoolantButtons();
        return;
    }
    switch (type) {
    case 3:
        StartMacro(state->TestModeBit(MODE_SPINDLE_CW) ? "M5" : "M3");
        break;
    case 4:
        StartMacro(state->TestModeBit(MODE_SPINDLE_CCW) ? "M5" : "M4");
        break;
    case 7:
        StartMacro(state->TestModeBit(MODE_COOLANT_M7) ? "M9" : "M7");
        break;
    case 8:
        StartMacro(state->TestModeBit(MODE_COOLANT_M8) ? "M9" : "M8");
        break;
    default:
        break;
    }
    // The buttons show the machine's state, not the click: a command the
    // machine did not take leaves them as they were.
    UpdateSpindleButtons();
    UpdateCoolantButtons();
}

void Quorvane2Frame::UpdateSpindleButtons()
{
    MotionState& m = *m_motion;
    MachineState* state = GetCurrentState();
    if (!state)
        return;
    bool cw = state->TestModeBit(MODE_SPINDLE_CW);
    const bool ccw = state->TestModeBit(MODE_SPINDLE_CCW);
    if (!GetGeneralParams().DisplayM4)
        cw = cw || ccw;
    m.shownSpindleCw = cw;
    m.shownSpindleCcw = ccw;
    const MainPages& p = *m_pages;
    ShowGuiToggle(*m_gui, 7, p.spindleCw, cw);
    ShowGuiToggle(*m_gui, 43, p.plasmaTorch, cw);
    ShowGuiToggle(*m_gui, 8, p.spindleCcw, ccw);
}

void Quorvane2Frame::UpdateCoolantButtons()
{
    MotionState& m = *m_motion;
    MachineState* state = GetCurrentState();
    if (!state)
        return;
    const bool mist = state->TestModeBit(MODE_COOLANT_M7);
    bool flood = state->TestModeBit(MODE_COOLANT_M8);
    if (!GetGeneralParams().DisplayM7)
        flood = flood || mist;
    const bool changed = mist != m.shownMist || flood != m.shownFlood;
    m.shownMist = mist;
    m.shownFlood = flood;
    ShowGuiToggle(*m_gui, 9, m_pages->mistCoolant, mist);
    ShowGuiToggle(*m_gui, 10, m_pages->floodCoolant, flood);
    if (changed)
        if (BackEnd* be = m_backEnd)
            be->SetOutputImmediate(OutputCoolantLed, mist || flood);
}

void Quorvane2Frame::UpdateThcButtons()
{
    MotionState& m = *m_motion;
    auto* machine = dynamic_cast<FrontEnd*>(m_backEnd);
    if (!machine)
        return;
    const bool on = machine->GetThcState().IsOn();
    m.shownThcOn = on;
    ShowGuiToggle(*m_gui, 41, m_pages->thc, on);
    // During a run "Auto volt" shows what the machine does.
    if (m_prgState->IsRunning() && m_gui->GetControlValue(42) != machine->GetThcState().IsAutomatic())
        m_gui->SetControlValue(42, machine->GetThcState().IsAutomatic());
}

void Quorvane2Frame::ToggleThc()
{
    LogMessage(0x13, "UserAction: THCButton");
    SetThcEnable(!m_motion->shownThcOn);
    UpdateThcButtons();
}

void Quorvane2Frame::SetThcEnable(bool on)
{
    if (BackEnd* be = m_backEnd)
        be->SetThcEnable(on);
}

void Quorvane2Frame::SetAutoVolt(bool on)
{
    if (auto* machine = dynamic_cast<FrontEnd*>(m_backEnd))
        machine->GetThcState().SetAutomatic(on);
}

void Quorvane2Frame::AcceptThirdOverride()
{
    BackEnd* be = m_backEnd;
    if (!be)
        return;
    be->AcceptSpindleOverride();
    SetThirdOverride(100);
}
