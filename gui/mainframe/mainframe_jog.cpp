// The main window: jogging (the jog buttons of "Jog/Setup", hot keys, speeds
// and steps), the bindings of the pages' manual-action controls, their
// enabling, feed hold and resume.
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/formatting.h"
#include "config/logging.h"
#include "config/messages.h"
#include "gui/mainframe/directmove.h"
#include "gui/operation/prgexecstate.h"
#include "gui/state/guiparameters.h"
#include "users/usermanagement.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/backend.h"
#include "realmachine/realmachine.h"

#include <gtk/gtk.h>
#include <wx/bmpbuttn.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Rights asked by name.
constexpr int RightJogGroup = 11010000; // + 100 x axis-name index (1 X .. 9 W)
constexpr int RightMoveToPark = 13060000;
constexpr int RightMoveToZero = 13070000;
constexpr int RightHoming = 11020000;
constexpr int RightOpenMdi = 13010000;
constexpr int RightSpindleCw = 11060100;
constexpr int RightChangeOutputs = 11060500;

int JogRightOfAxis(int axis)
{
    int name = GetAxisConfig().NameOfAxis(axis);
    if (name < 1 || name > 9)
        name = axis + 1; // unassigned: the letter of the logical axis
    return RightJogGroup + 100 * name;
}

// The non-pad jog buttons: button, axis-name index (3 Z .. 9 W), direction.
struct AxisButton {
    int button;
    int name;
    bool positive;
};
const AxisButton AxisButtons[] = {
    {MainPages::JogZUp, 3, true},  {MainPages::JogZDown, 3, false}, {MainPages::JogACcw, 4, true},
    {MainPages::JogACw, 4, false}, {MainPages::JogBCcw, 5, true},   {MainPages::JogBCw, 5, false},
    {MainPages::JogCCcw, 6, true}, {MainPages::JogCCw, 6, false},   {MainPages::JogUUp, 7, true},
    {MainPages::JogUDown, 7, false}, {MainPages::JogVUp, 8, true},  {MainPages::JogVDown, 8, false},
    {MainPages::JogWUp, 9, true},  {MainPages::JogWDown, 9, false},
};

// The pad buttons by pad direction 0..7.
const int PadButtons[8] = {MainPages::JogXUp,   MainPages::JogXUpYUp,     MainPages::JogYUp,
                           MainPages::JogXDownYUp, MainPages::JogXDown, MainPages::JogXDownYDown,
                           MainPages::JogYDown, MainPages::JogXUpYDown};

// The jog button of a window id; -1 for any other id.
int JogButtonOf(int id)
{
    const int b = id - MainPages::JogButtonId(0);
    return b >= 0 && b < MainPages::JogButtonCount ? b : -1;
}

int PadDirectionOf(int button)
{
    for (int d = 0; d < 8; ++d)
        if (PadButtons[d] == button)
            return d;
    return -1;
}

// A jog speed or step as the lists show it.
wxString JogListText(double value, bool speed, bool inch)
{
    if (inch)
        return wxString::Format(speed ? _("%s inch/min") : _("%s inch"), FormatFixed(value / 25.4, 5, true));
    return wxString::Format(speed ? _("%s mm/min") : _("%s mm"), FormatFixed(value, 9, true));
}

// The logical axis a Z..W button jogs: Z, A, B, C are axes 2..5, U, V, W
// the axes their names are assigned to.
int AxisOfButton(int name)
{
    return name <= 6 ? name - 1 : GetAxisConfig().AxisOfName(name);
}

} // namespace

MotionState::MotionState()
    : speeds(JogSpeedList::FromParams(GetMachineParams())), steps(JogStepList::FromParams(GetMachineParams()))
{
}

int Quorvane2Frame::GetManualAction() const { return m_motion->manualAction; }

bool Quorvane2Frame::CheckUserRight(int right, bool silent)
{
    // Without a user store every right is refused, as the control registry
    // does when it enables a control.
    UserManagement* users = GetUserManagement();
    return users && users->CheckRight(right, silent);
}

// --- controls ------------------------------------------------------------------

void Quorvane2Frame::BindJogButton(wxWindow* button)
{
    button->Bind(wxEVT_LEFT_DOWN, &Quorvane2Frame::OnJogMouse, this);
    button->Bind(wxEVT_LEFT_UP, &Quorvane2Frame::OnJogMouse, this);
    button->Bind(wxEVT_LEAVE_WINDOW, &Quorvane2Frame::OnJogMouse, this);
}

void Quorvane2Frame::BindMotionEvents()
{
    MainPages& p = *m_pages;
    for (wxBitmapButton* b : p.jog)
        BindJogButton(b);

    // Command events of the pages' controls reach the frame; bound here by
    // window id.
    Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        LogMessage(0x13, "UserAction: JogSpeedList");
        const int row = m_pages->jogSpeedList->GetSelection();
        if (row != wxNOT_FOUND)
            StepJogSpeed(m_motion->speeds.IndexOfRow(row));
    }, MainPages::ID_LISTBOX1);
    Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        LogMessage(0x13, "UserAction: JogStepList");
        m_pages->typedStep->SetValue(false);
        const int row = m_pages->jogStepList->GetSelection();
        if (row != wxNOT_FOUND)
            SelectJogStep(row);
    }, MainPages::ID_LISTBOX2);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { SetJogStepText(m_pages->typedStepSize->GetValue()); },
         MainPages::ID_TEXTCTRL5);
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { m_pages->jogStepList->SetFocus(); }, MainPages::ID_TEXTCTRL5);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        if (!m_pages->typedStep->GetValue())
            m_pages->typedStepSize->ChangeValue(wxString());
        SetJogStepText(m_pages->typedStepSize->GetValue());
    }, MainPages::ID_CHECKBOX4);
    auto spin = [this](bool up) {
        if (up)
            JogSpeedUp();
        else
            JogSpeedDown();
        m_pages->jogSpeedList->SetSelection(wxNOT_FOUND);
        m_pages->jogSpeedSpin->SetValue(static_cast<int>(m_motion->jogSpeed));
    };
    Bind(wxEVT_SPIN_UP, [spin](wxSpinEvent&) { spin(true); }, MainPages::ID_SPINBUTTON1);
    Bind(wxEVT_SPIN_DOWN, [spin](wxSpinEvent&) { spin(false); }, MainPages::ID_SPINBUTTON1);

    // Direct moves, homing, MDI.  Inside the window's own wait (an
    // import's yields) none starts, and a refused toggle takes its click
    // back.
    auto directMove = [this](wxToggleButton* toggle, void (Quorvane2Frame::*move)()) {
        if (RefusedInsideWindowWait("direct move button")) {
            ShowToggle(toggle, !toggle->GetValue());
            return;
        }
        (this->*move)();
    };
    Bind(wxEVT_TOGGLEBUTTON, [this, directMove](wxCommandEvent&) {
        directMove(m_pages->toParkPosition, &Quorvane2Frame::OnParkPos);
    }, MainPages::ID_TOGGLEBUTTON4);
    Bind(wxEVT_TOGGLEBUTTON, [this, directMove](wxCommandEvent&) {
        directMove(m_pages->toZeroPosition, &Quorvane2Frame::OnZeroPos);
    }, MainPages::ID_TOGGLEBUTTON5);
    Bind(wxEVT_BUTTON, &Quorvane2Frame::OnRotationButton, this, MainPages::ID_BUTTON22);
    // "Home all" of "Jog/Setup" and "Home\nall" of "Diagnostics".
    for (int id : {MainPages::ID_BUTTON14, MainPages::ID_BUTTON3})
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            if (!RefusedInsideWindowWait("homing button"))
                StartHoming(-1);
        }, id);
    Bind(wxEVT_BUTTON, &Quorvane2Frame::OnOpenMdi, this, MainPages::ID_BUTTON4);

    // Spindle, torch, coolant and THC toggles (both copies), "Auto volt"
    // and "Set as\n100%".
    const std::pair<const std::array<wxToggleButton*, 2>*, int> toggles[] = {
        {&p.spindleCw, 3}, {&p.plasmaTorch, 3}, {&p.spindleCcw, 4}, {&p.mistCoolant, 7}, {&p.floodCoolant, 8}};
    for (const auto& [copies, type] : toggles)
        for (wxToggleButton* t : *copies)
            Bind(wxEVT_TOGGLEBUTTON, [this, type = type](wxCommandEvent&) {
                LogMessage(0x13, "UserAction: M%dButton", type);
                if (RefusedInsideWindowWait("spindle or coolant button")) {
                    // The toggles show the machine's state, not the click.
                    UpdateSpindleButtons();
                    UpdateCoolantButtons();
                    return;
                }
                ToggleSpindleOrCoolant(type);
            }, t->GetId());
    for (wxToggleButton* t : p.thc)
        Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { ToggleThc(); }, t->GetId());
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { SetAutoVolt(m_pages->autoVolt->GetValue()); },
         MainPages::ID_CHECKBOX1);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { AcceptThirdOverride(); }, MainPages::ID_BUTTON15);

    // The sliders and reset buttons go through the registry (BindPageEvents)
    // to these operations.
    m_guiHost->feedOverride = [this](double v) { SetFeedOverride(v); };
    m_guiHost->spindleOverride = [this](double v) { SetSpindleOverride(v); };
    m_guiHost->thirdOverride = [this](double v) { SetThirdOverride(v); };
    ShowJogButtons();
    EnableJogging();
}

// --- jog start and stop -----------------------------------------------------------

void Quorvane2Frame::Hotkey_JogStart(int axis, bool positive, int speedIndex, int axis2, bool positive2)
{
    MotionState& m = *m_motion;
    LogMessage(0x8003, "Hotkey_JogStart a=%d", m.manualAction);
    BackEnd* be = m_backEnd;
    if (m.manualAction != ManualNone || !be || axis < 0 || axis > 8 || axis2 > 8)
        return;
    // The jog rights hold for every way in (buttons, hot keys, camera).
    if (!CheckUserRight(JogRightOfAxis(axis), true) || (axis2 >= 0 && !CheckUserRight(JogRightOfAxis(axis2), true))) {
        LogMessage(0x13, "Jog refused: no right for the axis");
        return;
    }
    if (!CheckMachineReady(true, true))
        return;
    double speed = m.jogSpeed;
    if (speedIndex >= 0) {
        // An entry the list does not hold (fewer speeds than the jog
        // function asks for): without a rapid row the list offers no rapid
        // jog, and speed 0 would be the axes' full speed; the fastest entry
        // listed serves instead.
        const int index = std::min(speedIndex, m.speeds.LastIndex());
        if (index < 0) {
            LogMessage(0x13, "Jog refused: no jog speed");
            return;
        }
        speed = JogSpeedOfIndex(index);
    }
    if (JogNeedsHomingCheck(speed) && !CheckHoming(false))
        return;
    DeactivateHandset(false);
    StartTimer1();
    const bool snap = m_pages->roundPosition->GetValue();
    if (axis2 < 0)
        be->Jog(axis, positive, m.jogStep, speed, snap);
    else
        be->JogTwoAxes(axis, positive, axis2, positive2, m.jogStep, speed, snap);
    m.manualAction = ManualMove;
    m_prgState->MarkMoved();
}

void Quorvane2Frame::Hotkey_JogStop()
{
    MotionState& m = *m_motion;
    LogMessage(0x8003, "Hotkey_JogStop a=%d", m.manualAction);
    if (m.manualAction != ManualMove)
        return;
    if (BackEnd* be = m_backEnd)
        be->StopMotion();
    // A direct move stopped this way (the window lost the focus) ends with
    // its toggles released and the controls back.
    EndManualMove();
}

bool Quorvane2Frame::IsMouseOverJogButton(int id)
{
    const int b = JogButtonOf(id);
    if (b < 0)
        return false;
    const wxRect r = m_pages->jog[b]->GetScreenRect();
    const wxPoint p = wxGetMousePosition();
    // The edges count as inside.
    return r.x <= p.x && p.x <= r.x + r.width && r.y <= p.y && p.y <= r.y + r.height;
}

void Quorvane2Frame::JogButton(int id, bool down)
{
    MotionState& m = *m_motion;
    if (!down || !IsMouseOverJogButton(id)) {
        if (m.jogByMouse) {
            Hotkey_JogStop();
            m.jogByMouse = false;
        }
        return;
    }
    const int button = JogButtonOf(id);
    if (button < 0)
        return;
    LogMessage(0x13, "UserAction: JogMouseClick");
    // The release above always ends a jog; a press inside the window's own
    // wait (an import's yields) starts none.
    if (RefusedInsideWindowWait("jog button"))
        return;
    const int d = PadDirectionOf(button);
    if (d >= 0) {
        const PadJog j = PadJogOfDirection(RotatePadDirection(d, GetMachineParams().OrientXY));
        m.jogByMouse = true;
        Hotkey_JogStart(j.axis, j.positive, -1, j.axis2, j.positive2);
        return;
    }
    for (const AxisButton& a : AxisButtons)
        if (a.button == button) {
            const int axis = AxisOfButton(a.name);
            if (axis < 0)
                return;
            m.jogByMouse = true;
            Hotkey_JogStart(axis, a.positive, -1, -1, true);
            return;
        }
}

void Quorvane2Frame::OnJogMouse(wxMouseEvent& event)
{
    event.Skip();
    auto* w = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (!w)
        return;
    JogButton(w->GetId(), event.GetEventType() == wxEVT_LEFT_DOWN);
}

void Quorvane2Frame::ShowJogButtons()
{
    MainPages& p = *m_pages;
    const AxisConfig& ac = GetAxisConfig();
    for (const AxisButton& a : AxisButtons)
        p.jog[a.button]->Show(ac.IsNameEnabled(a.name));
    const std::pair<int, int> letters[] = {{MainPages::ID_STATICTEXT2, 3},
                                           {MainPages::ID_STATICTEXT13, 4},
                                           {MainPages::ID_STATICTEXT12, 5},
                                           {MainPages::ID_STATICTEXT26, 6},
                                           {MainPages::ID_STATICTEXT3, 9}};
    wxWindow* page = p.page[MainPages::JogSetup];
    for (const auto& [id, name] : letters)
        if (wxWindow* w = page->FindWindow(id))
            w->Show(ac.IsNameEnabled(name));
    if (wxWindow* w = page->FindWindow(MainPages::ID_STATICTEXT25))
        w->Show(ac.IsNameEnabled(7) || ac.IsNameEnabled(8));
    // The counter-clockwise and mist buttons are offered by the parameters.
    m_gui->ShowControl(8, GetGeneralParams().DisplayM4, wxString());
    m_gui->ShowControl(9, GetGeneralParams().DisplayM7, wxString());
    page->Layout();
    // More axes make the pages wider: nothing may be cut off at the right.
    FitFrameToPages();
}

// --- speeds and steps ------------------------------------------------------------------

double Quorvane2Frame::JogSpeedOfIndex(int index) const { return m_motion->speeds.SpeedOfIndex(index); }

void Quorvane2Frame::RestoreJogSettings()
{
    MotionState& m = *m_motion;
    m.jogSpeedIndex = guiParameters.JogSpeedIndex;
    m.jogSpeed = guiParameters.JogSpeedValue;
    m.jogStepIndex = guiParameters.JogStepIndex;
    m_pages->roundPosition->SetValue(guiParameters.JogRound);
    wxChoice* axes = m_pages->moveAxes;
    if (guiParameters.JogOnlyXY >= 0 && guiParameters.JogOnlyXY < static_cast<int>(axes->GetCount()))
        axes->SetSelection(guiParameters.JogOnlyXY);
}

bool Quorvane2Frame::SaveJogSettings()
{
    const MotionState& m = *m_motion;
    guiParameters.JogSpeedIndex = m.jogSpeedIndex;
    guiParameters.JogSpeedValue = m.jogSpeed;
    guiParameters.JogStepIndex = m.jogStepIndex;
    guiParameters.JogRound = m_pages->roundPosition->GetValue();
    guiParameters.JogOnlyXY = std::max(0, m_pages->moveAxes->GetSelection());
    return guiParameters.Write(GuiSettingsFile);
}

namespace {
// The size a list needs to show all its rows whole: the toolkit's own rows
// (their padding included) and what the list's frame around them takes
// (as far as the list has been laid out: at least a thin border).
wxSize RowsSize(wxListBox* list)
{
    GtkWidget* tree = gtk_bin_get_child(GTK_BIN(list->GetHandle()));
    if (!tree || !GTK_IS_TREE_VIEW(tree)) {
        list->InvalidateBestSize();
        return list->GetBestSize();
    }
    gint least = 0, width = 0, height = 0;
    gtk_widget_get_preferred_width(tree, &least, &width);
    gtk_widget_get_preferred_height(tree, &least, &height);
    GtkAllocation inner;
    gtk_widget_get_allocation(tree, &inner);
    const wxSize outer = list->GetSize();
    const int frameX = inner.width > 1 ? std::max(2, outer.x - inner.width) : 4;
    const int frameY = inner.height > 1 ? std::max(2, outer.y - inner.height) : 4;
    return wxSize(width + frameX, height + frameY);
}
} // namespace

void Quorvane2Frame::FillJogLists()
{
    MotionState& m = *m_motion;
    MainPages& p = *m_pages;
    const MachineParams& mp = GetMachineParams();
    // The selected speed keeps its value when the list changed around it
    // (an entry added or removed before it moves its index).
    const JogSpeedList before = m.speeds;
    const bool wasRapid = before.HasRapid() && m.jogSpeedIndex == before.Count();
    const double wasSpeed =
        m.jogSpeedIndex >= 0 && m.jogSpeedIndex < before.Count() ? before.SpeedOfIndex(m.jogSpeedIndex) : -1.0;
    m.speeds = JogSpeedList::FromParams(mp);
    if (wasRapid && m.speeds.HasRapid()) {
        m.jogSpeedIndex = m.speeds.Count();
    } else if (wasSpeed > 0) {
        for (int i = 0; i < m.speeds.Count(); ++i)
            if (m.speeds.SpeedOfIndex(i) == wasSpeed)
                m.jogSpeedIndex = i;
    }
    m.steps = JogStepList::FromParams(mp);
    const bool inch = GetGeneralParams().DisplayInch;
    p.jogSpeedList->Clear();
    p.jogStepList->Clear();
    if (m.speeds.HasRapid())
        p.jogSpeedList->Append(_("rapid"));
    for (int i = m.speeds.Count() - 1; i >= 0; --i)
        p.jogSpeedList->Append(JogListText(m.speeds.SpeedOfIndex(i) * 60.0, true, inch));
    // Both jog speed fields as wide as the longest speed text they can show.
    wxArrayString speedTexts;
    if (m.speeds.HasRapid())
        speedTexts.Add(GUI_Handler::FormatJogSpeed(0, true, inch));
    for (int i = 0; i < m.speeds.Count(); ++i)
        speedTexts.Add(GUI_Handler::FormatJogSpeed(m.speeds.SpeedOfIndex(i), false, inch));
    for (wxTextCtrl* field : {p.jogSpeedText, p.jogSpeedSelected}) {
        int width = 0;
        for (const wxString& text : speedTexts)
            width = std::max(width, field->GetTextExtent(text).x);
        // (the text with the entry's padding and frame; the Program page's field keeps
        // its width of 60 dialog units at least)
        const int least = field == p.jogSpeedText ? field->GetParent()->ConvertDialogToPixels(wxSize(60, 0)).x : 0;
        field->SetMinSize(wxSize(std::max(width + field->FromDIP(24), least), -1));
    }
    p.jogStepList->Append(_("continous"));
    for (int row = 1; row <= m.steps.Count(); ++row)
        p.jogStepList->Append(JogListText(m.steps.StepOfRow(row), false, inch));
    // Both lists show every row, the last one too, without a scroll bar
    // (new settings may bring more rows): now and once the toolkit has
    // measured the new rows.
    FitJogLists();
    CallAfter([this] { FitJogLists(); });
    // The toolkit measures rows lazily: whenever a list's rows are laid out
    // anew, once more.
    for (wxListBox* list : {p.jogSpeedList, p.jogStepList}) {
        GtkWidget* tree = gtk_bin_get_child(GTK_BIN(list->GetHandle()));
        if (!tree || g_object_get_data(G_OBJECT(tree), "qv-fit-rows"))
            continue;
        g_object_set_data(G_OBJECT(tree), "qv-fit-rows", this);
        g_signal_connect(tree, "size-allocate", G_CALLBACK(+[](GtkWidget*, GdkRectangle*, gpointer frame) {
                             auto* self = static_cast<Quorvane2Frame*>(frame);
                             self->CallAfter([self] { self->FitJogLists(); });
                         }),
                         this);
    }
    const int rows = m.speeds.RowCount();
    if (m.jogSpeedIndex < 0 || m.jogSpeedIndex >= rows)
        m.jogSpeedIndex = rows == 1 ? 0 : m.speeds.Count() - 1;
    if (m.jogStepIndex < 0 || m.jogStepIndex > m.steps.Count())
        m.jogStepIndex = 0;
    p.jogStepList->SetSelection(m.jogStepIndex);
    StepJogSpeed(m.jogSpeedIndex);
    SelectJogStep(m.jogStepIndex);
}

void Quorvane2Frame::FitJogLists()
{
    MainPages& p = *m_pages;
    bool grown = false;
    for (wxListBox* list : {p.jogSpeedList, p.jogStepList}) {
        const wxSize rows = RowsSize(list);
        const wxSize least = list->GetMinSize();
        if (rows.x > least.x || rows.y > least.y) {
            list->SetMinSize(wxSize(std::max(least.x, rows.x), std::max(least.y, rows.y)));
            grown = true;
        }
    }
    if (wxWindow* page = p.page[MainPages::JogSetup]; page && grown)
        page->Layout();
}

void Quorvane2Frame::StepJogSpeed(int index)
{
    MotionState& m = *m_motion;
    // -1 steps on; any other number must name an entry (the rapid one is
    // index Count() when offered): a handset's selector is read unchecked,
    // and an index past the entries would give speed 0, which is rapid.
    if (index < -1 || index > m.speeds.LastIndex())
        return;
    const int i = index < 0 ? m.speeds.NextIndex(m.jogSpeedIndex) : index;
    if (i < 0)
        return;
    m.jogSpeedIndex = i;
    const int row = m.speeds.RowOfIndex(i);
    wxListBox* list = m_pages->jogSpeedList;
    if (row >= 0 && row < static_cast<int>(list->GetCount()))
        list->SetSelection(row);
    m.jogSpeed = m.speeds.SpeedOfIndex(i);
    UpdateJogSpeedDisplay();
}

void Quorvane2Frame::SelectJogSpeed(int n)
{
    MotionState& m = *m_motion;
    const bool rapid = m.speeds.HasRapid();
    if (n < 0 || n > m.speeds.Count() || (n == 0 && !rapid))
        return;
    m.jogSpeed = n == 0 ? 0.0 : m.speeds.SpeedOfIndex(m.speeds.Count() - n);
    const int row = rapid ? n : n - 1;
    if (row < static_cast<int>(m_pages->jogSpeedList->GetCount()))
        m_pages->jogSpeedList->SetSelection(row);
    UpdateJogSpeedDisplay();
}

void Quorvane2Frame::UpdateJogSpeedDisplay()
{
    MotionState& m = *m_motion;
    m_gui->ShowJogSpeed(m.jogSpeed, m.speeds.IsRapid(m.jogSpeed));
}

void Quorvane2Frame::SelectJogStep(int index)
{
    MotionState& m = *m_motion;
    const int i = m.steps.NormalizeRow(index, m.jogStepIndex);
    m.jogStepIndex = i;
    if (i < static_cast<int>(m_pages->jogStepList->GetCount()))
        m_pages->jogStepList->SetSelection(i);
    m.jogStep = m.steps.StepOfRow(i);
    m_pages->typedStep->SetValue(false);
}

void Quorvane2Frame::SetJogStepText(const wxString& text)
{
    MotionState& m = *m_motion;
    double step = 0;
    if (!JogStepList::ParseTyped(text, step)) {
        SelectJogStep(m.jogStepIndex);
        return;
    }
    if (GetGeneralParams().DisplayInch)
        step *= 25.4;
    if (step == 0)
        m.jogStepIndex = 0;
    m_pages->jogStepList->SetSelection(wxNOT_FOUND);
    m_pages->typedStep->SetValue(true);
    m.jogStep = step;
}

bool Quorvane2Frame::GetJogParameters(double& step, double& speed, int axis, int range) const
{
    if (range != 0 && range != 1)
        return false;
    const MachineParams& p = GetMachineParams();
    const bool rotary = IsRotaryAxisName(GetAxisConfig().NameOfAxis(axis));
    int speedIndex, stepIndex;
    double speedValue, stepValue;
    if (!rotary) {
        speedIndex = range ? p.WheelLinSpeed2 : p.WheelLinSpeed1;
        speedValue = range ? p.WheelLinSpeed2v : p.WheelLinSpeed1v;
        stepIndex = range ? p.WheelLinStep2 : p.WheelLinStep1;
        stepValue = range ? p.WheelLinStep2v : p.WheelLinStep1v;
    } else {
        speedIndex = range ? p.WheelRotSpeed2 : p.WheelRotSpeed1;
        speedValue = range ? p.WheelRotSpeed2v : p.WheelRotSpeed1v;
        stepIndex = range ? p.WheelRotStep2 : p.WheelRotStep1;
        stepValue = range ? p.WheelRotStep2v : p.WheelRotStep1v;
    }
    speed = speedIndex < 0 ? speedValue : JogSpeedOfIndex(speedIndex);
    if (speed == 0 && axis >= 0 && axis < 9)
        speed = p.Axis[axis].MaxVelocity;
    step = stepIndex < 0 ? stepValue : m_motion->steps.Entry(stepIndex);
    if (p.WheelPitch4Steps)
        step /= 4;
    return true;
}

// --- enabling ---------------------------------------------------------------------

bool Quorvane2Frame::IsJogEnabled() const { return m_motion->jogEnabled; }

void Quorvane2Frame::EnableJogging()
{
    MotionState& m = *m_motion;
    BackEnd* be = m_backEnd;
    const int e = be ? be->GetEstopState() : 0;
    const bool running = m_prgState && m_prgState->IsRunning();
    const int a = m.manualAction;
    const bool doorJog = e == BackEnd::estopDoorOpen && GetGeneralParams().SafetyDoorMode == DoorModeAllowJog;
    const bool ena = a == ManualNone && !running &&
                     (e == BackEnd::estopReady || e == BackEnd::estopMaintenance || e == BackEnd::estopDemo || doorJog);
    LogMessage(0x13, "EnableJogging ena=%d", ena ? 1 : 0);
    m.enabledForEstop = e;
    m.enabledForRunning = running;
    m.enabledForAction = a;
    MainPages& p = *m_pages;
    const bool jogX = ena && CheckUserRight(JogRightOfAxis(0), true);
    const bool jogY = ena && CheckUserRight(JogRightOfAxis(1), true);
    EnableCameraControls(jogX && jogY, ena && CheckUserRight(JogRightOfAxis(2), true));
    for (int d = 0; d < 8; ++d) {
        const PadJog j = PadJogOfDirection(d);
        bool on = j.axis == 0 ? jogX : jogY;
        if (j.axis2 >= 0)
            on = jogX && jogY;
        p.jog[PadButtons[d]]->Enable(on);
    }
    for (const AxisButton& b : AxisButtons)
        p.jog[b.button]->Enable(ena && GetAxisConfig().IsNameEnabled(b.name) &&
                                CheckUserRight(RightJogGroup + 100 * b.name, true));
    // A running direct move is stopped by pressing its own toggle again.
    const bool parkRuns = a == ManualMove && p.toParkPosition->GetValue();
    const bool zeroRuns = a == ManualMove && p.toZeroPosition->GetValue();
    p.toParkPosition->Enable((ena || parkRuns) && CheckUserRight(RightMoveToPark, true));
    p.toZeroPosition->Enable((ena || zeroRuns) && CheckUserRight(RightMoveToZero, true));
    const bool servoOnEstop = m_realMachine && m_realMachine->IsServoReadyOnEstop();
    const bool homing = ((ena || servoOnEstop) && CheckUserRight(RightHoming, true)) || a == ManualHoming;
    m_gui->EnableControl(40, homing);
    m_coordDisplays[MainPages::Diagnostics]->EnableAxes(homing);
    // The registry asks each button's right itself.
    m_gui->EnableControl(13, ena);
    const bool v = (a == ManualNone || a == ManualMdi) &&
                   (e == BackEnd::estopReady || e == BackEnd::estopMaintenance || e == BackEnd::estopDemo);
    const bool w = v && !running && a == ManualNone;
    m_gui->EnableControl(7, w);
    m_gui->EnableControl(43, w && CheckUserRight(RightSpindleCw, true));
    m_gui->EnableControl(8, w);
    m_gui->EnableControl(9, v);
    m_gui->EnableControl(10, v);
    m_gui->EnableControl(47, e == BackEnd::estopAlarm || e == BackEnd::estopDoorOpen ||
                                 e == BackEnd::estopMaintenance);
    // The Diagnostics outputs: switched by hand only when nothing moves the
    // machine (or in an alarm) and by the right to change outputs.
    p.outputs->Enable((w || (e == BackEnd::estopAlarm && (a == ManualNone || a == ManualMdi))) &&
                      CheckUserRight(RightChangeOutputs, true));
    p.openMdi->Enable(CheckUserRight(RightOpenMdi, true));
    m.jogEnabled = (e == BackEnd::estopReady || e == BackEnd::estopDemo) && a == ManualNone && m_prgState &&
                   m_prgState->CanJog();
    // The start toggle also stays usable as "Stop" while a program runs.
    m_gui->EnableControl(1, m.jogEnabled || running);
    // "Rewind" follows "Edit program" (a loaded program and the user's
    // right to edit it), or a program that ran to its end; never while a
    // program runs, since the parser is the running program's.
    const bool completed = m_prgState && (m_prgState->GetFlags() & PrgExecState::Completed) != 0;
    m_gui->EnableControl(6, !running && ((m_gui->IsControlEnabled(5) && a == ManualNone) || completed));
}

// --- feed hold, resume, door -------------------------------------------------------

bool Quorvane2Frame::OnEscapeKey()
{
    MotionState& m = *m_motion;
    if (m.manualAction == ManualNone)
        return false;
    LogMessage(0x13, "UserAction: Abort (ESC)");
    if (m.manualAction == ManualMdi) {
        AbortMdi();
        return true;
    }
    // A jog, a direct move, a move to zero or the homing: the motion stops.
    if (BackEnd* be = m_backEnd)
        be->StopMotion();
    EndManualMove();
    return true;
}

void Quorvane2Frame::OnAbortOrFeedHold()
{
    MotionState& m = *m_motion;
    // A direct move started by a toggle, the camera or a lift stops too.
    const bool directMove = m.manualAction == ManualMove &&
                            (m_pages->toParkPosition->GetValue() || m_pages->toZeroPosition->GetValue() ||
                             m.cameraMovePending || m.liftPending);
    if (directMove) {
        LogMessage(0x13, "UserAction: Abort (ESC)");
        if (BackEnd* be = m_backEnd)
            be->StopMotion();
        EndManualMove();
        return;
    }
    if (m.manualAction == ManualMdi || m.manualAction == ManualHoming) {
        LogMessage(0x13, "UserAction: Abort (ESC)");
        if (m.manualAction == ManualMdi) {
            // The queue goes too; the timer ends the run once the machine
            // stands, as after any MDI line.
            AbortMdi();
            return;
        }
        if (BackEnd* be = m_backEnd)
            be->StopMotion();
        m.manualAction = ManualNone;
        EnableJogging();
        return;
    }
    if (m.feedOverride > 0) {
        LogMessage(0x13, "UserAction: FeedHold");
        m.heldFeedOverride = m.feedOverride;
        // Holding the feed is a safety function: no override right needed.
        ApplyFeedOverride(0);
    }
}

void Quorvane2Frame::OnFeedResume()
{
    MotionState& m = *m_motion;
    if (m.heldFeedOverride > 0) {
        LogMessage(0x13, "UserAction: FeedResume");
        // The value the hold took away comes back, with or without the right.
        ApplyFeedOverride(m.heldFeedOverride);
        m.heldFeedOverride = 0;
    }
}

void Quorvane2Frame::RequestDoorUnlock()
{
    if (m_motion->manualAction == ManualNone)
        if (BackEnd* be = m_backEnd)
            be->ReleaseDoorLock();
}
