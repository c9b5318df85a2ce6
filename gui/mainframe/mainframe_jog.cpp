// The main window: jogging (buttons, hot keys, speeds and steps), the
// controls of the manual actions, their enabling, feed hold and resume.
#include "gui/mainframe/quorvane2frame.h"

#include "config/logging.h"
#include "config/messages.h"
#include "gui/mainframe/directmove.h"
#include "gui/operation/prgexecstate.h"
#include "gui/users/usermanagement.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/backend.h"
#include "realmachine/realmachine.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <cmath>

namespace {

// Rights asked by name.
constexpr int RightJogGroup = 11010000; // + 100 x axis-name index (1 X .. 9 W)
constexpr int RightMoveToPark = 13060000;
constexpr int RightMoveToZero = 13070000;
constexpr int RightHoming = 11020000;
constexpr int RightOpenMdi = 13010000;
constexpr int RightSpindleCw = 11060100;
constexpr int RightSpindleCcw = 11060200;
constexpr int RightFlood = 11060300;
constexpr int RightMist = 11060400;

int JogRightOfAxis(int axis)
{
    int name = GetAxisConfig().NameOfAxis(axis);
    if (name < 1 || name > 9)
        name = axis + 1; // unassigned: the letter of the logical axis
    return RightJogGroup + 100 * name;
}

// The non-pad jog buttons: id, axis-name index (3 Z .. 9 W), direction.
struct AxisButton {
    int id;
    int name;
    bool positive;
    const char* label;
};
const AxisButton AxisButtons[] = {
    {Quorvane2Frame::ID_JOGZUP, 3, true, "Z+"},    {Quorvane2Frame::ID_JOGZDOWN, 3, false, "Z-"},
    {Quorvane2Frame::ID_JOGACCW, 4, true, "A+"},   {Quorvane2Frame::ID_JOGACW, 4, false, "A-"},
    {Quorvane2Frame::ID_JOGBCCW, 5, true, "B+"},   {Quorvane2Frame::ID_JOGBCW, 5, false, "B-"},
    {Quorvane2Frame::ID_JOGCCCW, 6, true, "C+"},   {Quorvane2Frame::ID_JOGCCW, 6, false, "C-"},
    {Quorvane2Frame::ID_JOGUUP, 7, true, "U+"},    {Quorvane2Frame::ID_JOGUDOWN, 7, false, "U-"},
    {Quorvane2Frame::ID_JOGVUP, 8, true, "V+"},    {Quorvane2Frame::ID_JOGVDOWN, 8, false, "V-"},
    {Quorvane2Frame::ID_JOGWUP, 9, true, "W+"},    {Quorvane2Frame::ID_JOGWDOWN, 9, false, "W-"},
};

// The pad buttons by pad direction 0..7.
const int PadIds[8] = {Quorvane2Frame::ID_JOGXUP,   Quorvane2Frame::ID_XUPYUP,      Quorvane2Frame::ID_JOGYUP,
                       Quorvane2Frame::ID_XDOWNYUP, Quorvane2Frame::ID_JOGXDOWN,    Quorvane2Frame::ID_XDOWNYDOWN,
                       Quorvane2Frame::ID_JOGYDOWN, Quorvane2Frame::ID_XUPYDOWN};
const char* const PadLabels[8] = {"X+", "X+Y+", "Y+", "X-Y+", "X-", "X-Y-", "Y-", "X+Y-"};

int PadDirectionOf(int id)
{
    for (int d = 0; d < 8; ++d)
        if (PadIds[d] == id)
            return d;
    return -1;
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

void Quorvane2Frame::CreateMotionControls(wxWindow* parent, wxSizer* sizer)
{
    MotionState& m = *m_motion;
    auto* column = new wxBoxSizer(wxVERTICAL);

    auto* jogBox = new wxStaticBoxSizer(wxVERTICAL, parent, _("Jog"));
    wxWindow* jb = jogBox->GetStaticBox();
    auto* pad = new wxGridSizer(3, 3, 4, 4);
    // Pad cells row by row: X-Y+, Y+, X+Y+ / X-, (centre), X+ / X-Y-, Y-, X+Y-.
    const int cells[9] = {3, 2, 1, 4, -1, 0, 5, 6, 7};
    for (int d : cells) {
        if (d < 0) {
            pad->AddSpacer(1);
            continue;
        }
        auto* b = new wxButton(jb, PadIds[d], PadLabels[d], wxDefaultPosition, wxSize(64, 44));
        m.jogButtons[PadIds[d]] = b;
        pad->Add(b);
    }
    jogBox->Add(pad, 0, wxALL, 4);
    auto* axes = new wxFlexGridSizer(2, 4, 4);
    for (const AxisButton& a : AxisButtons) {
        auto* b = new wxButton(jb, a.id, a.label, wxDefaultPosition, wxSize(64, 36));
        m.jogButtons[a.id] = b;
        axes->Add(b);
    }
    jogBox->Add(axes, 0, wxALL, 4);
    m.snapCheck = new wxCheckBox(jb, ID_JOG_SNAP, _("round position"));
    jogBox->Add(m.snapCheck, 0, wxALL, 4);
    column->Add(jogBox, 0, wxEXPAND | wxALL, 4);

    auto* moveBox = new wxStaticBoxSizer(wxVERTICAL, parent, _("Movements"));
    wxWindow* mb = moveBox->GetStaticBox();
    m.parkToggle = new wxToggleButton(mb, ID_PARK_TOGGLE, _("to park position"));
    m.zeroToggle = new wxToggleButton(mb, ID_ZERO_TOGGLE, _("to zero position"));
    m.moveChoice = new wxChoice(mb, ID_MOVE_CHOICE);
    for (const char* e : {"all Axes", "XY only", "Z not down", "Z only"})
        m.moveChoice->Append(wxGetTranslation(e));
    m.moveChoice->SetSelection(MoveAllAxes);
    m.rotationButton = new wxButton(mb, ID_ROTATION_BUTTON, _("Rotation..."));
    for (wxWindow* w : {static_cast<wxWindow*>(m.parkToggle), static_cast<wxWindow*>(m.zeroToggle),
                        static_cast<wxWindow*>(m.moveChoice), static_cast<wxWindow*>(m.rotationButton)})
        moveBox->Add(w, 0, wxEXPAND | wxALL, 3);
    column->Add(moveBox, 0, wxEXPAND | wxALL, 4);
    sizer->Add(column, 0, wxALL, 4);

    auto* column2 = new wxBoxSizer(wxVERTICAL);
    auto* speedBox = new wxStaticBoxSizer(wxVERTICAL, parent, _("Jog speed"));
    wxWindow* sb = speedBox->GetStaticBox();
    m.speedList = new wxListBox(sb, ID_JOG_SPEEDLIST, wxDefaultPosition, wxSize(160, 110));
    auto* speedRow = new wxBoxSizer(wxHORIZONTAL);
    m.speedText = new wxStaticText(sb, wxID_ANY, wxString(), wxDefaultPosition, wxSize(120, -1));
    m.speedSpin = new wxSpinButton(sb, ID_JOG_SPEEDSPIN, wxDefaultPosition, wxDefaultSize, wxSP_VERTICAL);
    m.speedSpin->SetRange(0, 1000000);
    speedRow->Add(m.speedText, 1, wxALIGN_CENTER_VERTICAL);
    speedRow->Add(m.speedSpin, 0);
    speedBox->Add(m.speedList, 0, wxEXPAND | wxALL, 3);
    speedBox->Add(speedRow, 0, wxEXPAND | wxALL, 3);
    column2->Add(speedBox, 0, wxEXPAND | wxALL, 4);

    auto* stepBox = new wxStaticBoxSizer(wxVERTICAL, parent, _("Jog step"));
    wxWindow* tb = stepBox->GetStaticBox();
    m.stepList = new wxListBox(tb, ID_JOG_STEPLIST, wxDefaultPosition, wxSize(160, 110));
    m.stepCheck = new wxCheckBox(tb, ID_JOG_STEPCHECK, _("Step size"));
    m.stepText = new wxTextCtrl(tb, ID_JOG_STEPTEXT, wxString(), wxDefaultPosition, wxDefaultSize,
                                wxTE_PROCESS_ENTER);
    for (wxWindow* w : {static_cast<wxWindow*>(m.stepList), static_cast<wxWindow*>(m.stepCheck),
                        static_cast<wxWindow*>(m.stepText)})
        stepBox->Add(w, 0, wxEXPAND | wxALL, 3);
    column2->Add(stepBox, 0, wxEXPAND | wxALL, 4);

    auto* actionBox = new wxStaticBoxSizer(wxVERTICAL, parent, _("Machine"));
    wxWindow* ab = actionBox->GetStaticBox();
    m.homeAllButton = new wxButton(ab, ID_HOME_ALL, _("Home all"));
    m.mdiButton = new wxButton(ab, ID_OPEN_MDI, _("Open MDI..."));
    m.spindleCw = new wxToggleButton(ab, ID_SPINDLE_CW, _("Spindle CW"));
    m.spindleCcw = new wxToggleButton(ab, ID_SPINDLE_CCW, _("Spindle CCW"));
    m.mist = new wxToggleButton(ab, ID_MIST, _("Mist Coolant"));
    m.flood = new wxToggleButton(ab, ID_FLOOD, _("Flood Coolant"));
    m.thc = new wxToggleButton(ab, ID_THC, _("THC"));
    for (wxWindow* w : {static_cast<wxWindow*>(m.homeAllButton), static_cast<wxWindow*>(m.mdiButton),
                        static_cast<wxWindow*>(m.spindleCw), static_cast<wxWindow*>(m.spindleCcw),
                        static_cast<wxWindow*>(m.mist), static_cast<wxWindow*>(m.flood),
                        static_cast<wxWindow*>(m.thc)})
        actionBox->Add(w, 0, wxEXPAND | wxALL, 3);
    m.spindleCcw->Show(GetGeneralParams().DisplayM4);
    m.mist->Show(GetGeneralParams().DisplayM7);
    column2->Add(actionBox, 0, wxEXPAND | wxALL, 4);
    sizer->Add(column2, 0, wxALL, 4);

    FillJogLists();
    // The jog axes shown follow the axes in use.
    for (const AxisButton& a : AxisButtons)
        m.jogButtons[a.id]->Show(GetAxisConfig().IsNameEnabled(a.name));
}

void Quorvane2Frame::BindMotionEvents()
{
    MotionState& m = *m_motion;
    for (auto& [id, button] : m.jogButtons) {
        button->Bind(wxEVT_LEFT_DOWN, &Quorvane2Frame::OnJogMouse, this);
        button->Bind(wxEVT_LEFT_UP, &Quorvane2Frame::OnJogMouse, this);
        button->Bind(wxEVT_LEAVE_WINDOW, &Quorvane2Frame::OnJogMouse, this);
    }
    Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        LogMessage(0x13, "UserAction: JogSpeedList");
        const int row = m_motion->speedList->GetSelection();
        if (row != wxNOT_FOUND)
            StepJogSpeed(m_motion->speeds.IndexOfRow(row));
    }, ID_JOG_SPEEDLIST);
    Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) {
        LogMessage(0x13, "UserAction: JogStepList");
        m_motion->stepCheck->SetValue(false);
        const int row = m_motion->stepList->GetSelection();
        if (row != wxNOT_FOUND)
            SelectJogStep(row);
    }, ID_JOG_STEPLIST);
    Bind(wxEVT_TEXT, [this](wxCommandEvent&) { SetJogStepText(m_motion->stepText->GetValue()); }, ID_JOG_STEPTEXT);
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { m_motion->stepList->SetFocus(); }, ID_JOG_STEPTEXT);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        if (!m_motion->stepCheck->GetValue())
            m_motion->stepText->ChangeValue(wxString());
        SetJogStepText(m_motion->stepText->GetValue());
    }, ID_JOG_STEPCHECK);
    auto spin = [this](bool up) {
        if (up)
            JogSpeedUp();
        else
            JogSpeedDown();
        m_motion->speedList->SetSelection(wxNOT_FOUND);
        m_motion->speedSpin->SetValue(static_cast<int>(m_motion->jogSpeed));
    };
    Bind(wxEVT_SPIN_UP, [spin](wxSpinEvent&) { spin(true); }, ID_JOG_SPEEDSPIN);
    Bind(wxEVT_SPIN_DOWN, [spin](wxSpinEvent&) { spin(false); }, ID_JOG_SPEEDSPIN);
    Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { OnParkPos(); }, ID_PARK_TOGGLE);
    Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { OnZeroPos(); }, ID_ZERO_TOGGLE);
    Bind(wxEVT_BUTTON, &Quorvane2Frame::OnRotationButton, this, ID_ROTATION_BUTTON);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { StartHoming(-1); }, ID_HOME_ALL);
    Bind(wxEVT_BUTTON, &Quorvane2Frame::OnOpenMdi, this, ID_OPEN_MDI);
    const std::pair<int, int> toggles[4] = {{ID_SPINDLE_CW, 3}, {ID_SPINDLE_CCW, 4}, {ID_MIST, 7}, {ID_FLOOD, 8}};
    for (const auto& [id, type] : toggles)
        Bind(wxEVT_TOGGLEBUTTON, [this, type = type](wxCommandEvent&) {
            LogMessage(0x13, "UserAction: M%dButton", type);
            ToggleSpindleOrCoolant(type);
        }, id);
    Bind(wxEVT_TOGGLEBUTTON, [this](wxCommandEvent&) { ToggleThc(); }, ID_THC);
    Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { SetFeedOverride(m_motion->feedSlider->GetValue()); },
         ID_FEED_SLIDER);
    Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { SetSpindleOverride(m_motion->spindleSlider->GetValue()); },
         ID_SPINDLE_SLIDER);
    Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { SetThirdOverride(m_motion->thirdSlider->GetValue()); },
         ID_THIRD_SLIDER);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SetFeedOverride(100); }, ID_FEED_RESET);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SetSpindleOverride(100); }, ID_SPINDLE_RESET);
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
    const double speed = speedIndex >= 0 ? JogSpeedOfIndex(speedIndex) : m.jogSpeed;
    if (JogNeedsHomingCheck(speed) && !CheckHoming(false))
        return;
    StartTimer1();
    const bool snap = m.snapCheck && m.snapCheck->GetValue();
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
    m.manualAction = ManualNone;
    // A direct move stopped this way ends with its toggles released.
    if (m.parkToggle && m.parkToggle->GetValue())
        m.parkToggle->SetValue(false);
    if (m.zeroToggle && m.zeroToggle->GetValue())
        m.zeroToggle->SetValue(false);
    m.cameraMovePending = false;
    m.liftPending = false;
}

bool Quorvane2Frame::IsMouseOverJogButton(int id)
{
    auto it = m_motion->jogButtons.find(id);
    if (it == m_motion->jogButtons.end())
        return false;
    const wxRect r = it->second->GetScreenRect();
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
    LogMessage(0x13, "UserAction: JogMouseClick");
    const int d = PadDirectionOf(id);
    if (d >= 0) {
        const PadJog j = PadJogOfDirection(RotatePadDirection(d, GetMachineParams().OrientXY));
        m.jogByMouse = true;
        Hotkey_JogStart(j.axis, j.positive, -1, j.axis2, j.positive2);
        return;
    }
    for (const AxisButton& a : AxisButtons)
        if (a.id == id) {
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

// --- speeds and steps ------------------------------------------------------------------

double Quorvane2Frame::JogSpeedOfIndex(int index) const { return m_motion->speeds.SpeedOfIndex(index); }

void Quorvane2Frame::FillJogLists()
{
    MotionState& m = *m_motion;
    m.speeds = JogSpeedList::FromParams(GetMachineParams());
    m.steps = JogStepList::FromParams(GetMachineParams());
    if (m_pages)
        FillPageJogLists();
    if (!m.speedList)
        return;
    const bool inch = GetGeneralParams().DisplayInch;
    m.speedList->Clear();
    if (m.speeds.HasRapid())
        m.speedList->Append(_("rapid"));
    for (int i = m.speeds.Count() - 1; i >= 0; --i) {
        const double perMinute = m.speeds.SpeedOfIndex(i) * 60.0 / (inch ? 25.4 : 1.0);
        m.speedList->Append(wxString::Format(inch ? _("%s inch/min") : _("%s mm/min"), wxString::FromDouble(perMinute)));
    }
    m.stepList->Clear();
    m.stepList->Append(_("continous"));
    for (int row = 1; row <= m.steps.Count(); ++row) {
        const double step = m.steps.StepOfRow(row) / (inch ? 25.4 : 1.0);
        m.stepList->Append(wxString::Format(inch ? _("%s inch") : _("%s mm"), wxString::FromDouble(step)));
    }
    m.stepList->SetSelection(m.jogStepIndex <= m.steps.Count() ? m.jogStepIndex : 0);
    UpdateJogSpeedDisplay();
}

void Quorvane2Frame::StepJogSpeed(int index)
{
    MotionState& m = *m_motion;
    const int i = index < 0 ? m.speeds.NextIndex(m.jogSpeedIndex) : index;
    if (i < 0)
        return;
    m.jogSpeedIndex = i;
    if (m.speedList) {
        const int row = m.speeds.RowOfIndex(i);
        if (row >= 0 && row < static_cast<int>(m.speedList->GetCount()))
            m.speedList->SetSelection(row);
    }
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
    if (m.speedList && row < static_cast<int>(m.speedList->GetCount()))
        m.speedList->SetSelection(row);
    UpdateJogSpeedDisplay();
}

void Quorvane2Frame::UpdateJogSpeedDisplay()
{
    MotionState& m = *m_motion;
    if (!m.speedText)
        return;
    const bool inch = GetGeneralParams().DisplayInch;
    if (m.speeds.IsRapid(m.jogSpeed))
        m.speedText->SetLabel(_("Rapid move"));
    else
        m.speedText->SetLabel(wxString::Format(inch ? "%.2f inch/min" : "%.0f mm/min",
                                               m.jogSpeed * 60.0 / (inch ? 25.4 : 1.0)));
}

void Quorvane2Frame::SelectJogStep(int index)
{
    MotionState& m = *m_motion;
    const int i = m.steps.NormalizeRow(index, m.jogStepIndex);
    m.jogStepIndex = i;
    if (m.stepList && i < static_cast<int>(m.stepList->GetCount()))
        m.stepList->SetSelection(i);
    m.jogStep = m.steps.StepOfRow(i);
    if (m.stepCheck)
        m.stepCheck->SetValue(false);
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
    if (m.stepList)
        m.stepList->SetSelection(wxNOT_FOUND);
    if (m.stepCheck)
        m.stepCheck->SetValue(true);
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
    auto enable = [](wxWindow* w, bool on) {
        if (w)
            w->Enable(on);
    };
    const bool jogX = ena && CheckUserRight(JogRightOfAxis(0), true);
    const bool jogY = ena && CheckUserRight(JogRightOfAxis(1), true);
    for (int d = 0; d < 8; ++d) {
        const PadJog j = PadJogOfDirection(d);
        bool on = j.axis == 0 ? jogX : jogY;
        if (j.axis2 >= 0)
            on = jogX && jogY;
        enable(m.jogButtons[PadIds[d]], on);
    }
    for (const AxisButton& b : AxisButtons) {
        enable(m.jogButtons[b.id], ena && GetAxisConfig().IsNameEnabled(b.name) &&
                                       CheckUserRight(RightJogGroup + 100 * b.name, true));
    }
    enable(m.parkToggle, ena && CheckUserRight(RightMoveToPark, true));
    enable(m.zeroToggle, ena && CheckUserRight(RightMoveToZero, true));
    const bool servoOnEstop = m_realMachine && m_realMachine->IsServoReadyOnEstop();
    enable(m.homeAllButton, ((ena || servoOnEstop) && CheckUserRight(RightHoming, true)) || a == ManualHoming);
    const bool v = (a == ManualNone || a == ManualMdi) &&
                   (e == BackEnd::estopReady || e == BackEnd::estopMaintenance || e == BackEnd::estopDemo);
    const bool w = v && !running && a == ManualNone;
    enable(m.spindleCw, w && CheckUserRight(RightSpindleCw, true));
    enable(m.spindleCcw, w && CheckUserRight(RightSpindleCcw, true));
    enable(m.mist, v && CheckUserRight(RightMist, true));
    enable(m.flood, v && CheckUserRight(RightFlood, true));
    enable(m.mdiButton, CheckUserRight(RightOpenMdi, true));
    m.jogEnabled = (e == BackEnd::estopReady || e == BackEnd::estopDemo) && a == ManualNone;
}

// --- feed hold, resume, door -------------------------------------------------------

void Quorvane2Frame::OnAbortOrFeedHold()
{
    MotionState& m = *m_motion;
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
