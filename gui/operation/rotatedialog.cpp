/*
 * Collects a workpiece rotation and new rotary axis positions, then turns them into an MDI command
 * and an axis move. The step buttons change the angle or the target of the chosen axis and redraw
 * the matching view. The angle and the chosen axis are static, so the next dialog starts with them
 * until ResetShared clears them. RotationRun copies the choices when it is constructed. After that
 * Start sends the command, and TakeMove, polled later, releases the axis move once the back end is
 * free.
 */
#include "gui/operation/rotatedialog.h"

#include "config/formatting.h"
#include "config/paths.h"
#include "gui/widgets/kwxangularmeter.h"
#include "gui/operation/prgexecstate.h"
#include "machine/axisconfig.h"
#include "motion/backend.h"
#include "motion/machinestate.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filefn.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>

#include <cmath>

namespace {

constexpr int kFirstRotaryName = 4; // A; B and C follow
constexpr const char* kLetters[3] = {"A", "B", "C"};
// The order fixes the button positions in both grids, and PressStep finds a button by its value
// here.
constexpr int kSteps[4] = {90, 15, -90, -15};
constexpr int kPictureSize = 64;

// Maps an axis name to the index used in targets and stepped: 4 gives 0 and 6 gives 2, while 3 or
// 7 gives -1.
int NameSlot(int name) { return (name >= kFirstRotaryName && name < kFirstRotaryName + 3) ? name - kFirstRotaryName : -1; }

} // namespace

double RotateDialog::s_rotationAngle = 0.0;
int RotateDialog::s_chosenAxis = 0;

// Corrects by one turn at most, which is enough when the angle is already in 0..360 and the step
// is below a full turn: 350 + 15 gives 5, and 0 - 90 gives 270.
double RotationStep(double angle, double step)
{
    angle += step;
    if (angle >= 360)
        angle -= 360;
    else if (angle < 0)
        angle += 360;
    return angle;
}

wxString RotationCommand(double angle)
{
    // A rotation this close to zero is cancelled with G69 instead of being programmed as a tiny
    // G68 angle; 0.005 falls under this, 15 does not.
    if (std::fabs(angle) <= 0.01)
        return "G69";
    return "G17 G68 R" + FormatFixed(angle, 9, true);
}

void RotateDialog::ResetShared()
{
    s_rotationAngle = 0.0;
    s_chosenAxis = 0;
}

wxButton* RotateDialog::MakeStep(wxWindow* parent, int step, bool axisGroup)
{
    wxButton* b = new wxButton(parent, wxID_ANY, wxString::Format("%+d", step));
    // The step itself is stored in the pointer value. Nothing is allocated or dereferenced, and
    // the handlers cast it back the same way.
    b->SetClientData(reinterpret_cast<void*>(static_cast<intptr_t>(step)));
    b->Bind(wxEVT_BUTTON, axisGroup ? &RotateDialog::OnAxisStep : &RotateDialog::OnRotateStep, this);
    return b;
}

RotateDialog::RotateDialog(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : wxDialog(parent, id, _("Rotation"), pos, size, wxDEFAULT_DIALOG_STYLE)
{
    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    wxPanel* panel = new wxPanel(this, wxID_ANY);
    m_panel = panel;
    wxBoxSizer* groups = new wxBoxSizer(wxHORIZONTAL);
    const wxSize gaugeSize = ConvertDialogToPixels(wxSize(60, 60));

    // Rotate Workpiece (G68)
    wxStaticBoxSizer* work = new wxStaticBoxSizer(wxVERTICAL, panel, _("Rotate Workpiece (G68)"));
    // The controls become children of the static box, not of the panel, which is the parent
    // wxWidgets recommends for controls inside a wxStaticBoxSizer.
    wxWindow* wp = work->GetStaticBox();
    wxGridBagSizer* wg = new wxGridBagSizer(4, 4);
    m_workGauge = new kwxAngularMeter(wp, wxID_ANY, wxDefaultPosition, gaugeSize);
    m_workPicture = new wxStaticBitmap(wp, wxID_ANY, wxBitmap(kPictureSize, kPictureSize));
    m_smallPicture = new wxStaticBitmap(wp, wxID_ANY, wxBitmap(32, 32));
    for (int i = 0; i < 4; ++i)
        m_workSteps[i] = MakeStep(wp, kSteps[i], false);
    m_reset = new wxButton(wp, wxID_ANY, _("Reset"));
    m_reset->Bind(wxEVT_BUTTON, &RotateDialog::OnReset, this);
    wg->Add(m_workGauge, wxGBPosition(0, 0), wxGBSpan(2, 1), wxALIGN_CENTER);
    wg->Add(m_workPicture, wxGBPosition(0, 1), wxDefaultSpan, wxALIGN_CENTER);
    wg->Add(m_smallPicture, wxGBPosition(1, 1), wxDefaultSpan, wxALIGN_CENTER);
    wg->Add(m_workSteps[0], wxGBPosition(2, 0), wxDefaultSpan, wxEXPAND);
    wg->Add(m_workSteps[1], wxGBPosition(2, 1), wxDefaultSpan, wxEXPAND);
    wg->Add(m_workSteps[2], wxGBPosition(3, 0), wxDefaultSpan, wxEXPAND);
    wg->Add(m_workSteps[3], wxGBPosition(3, 1), wxDefaultSpan, wxEXPAND);
    wg->Add(m_reset, wxGBPosition(4, 0), wxDefaultSpan, wxEXPAND);
    work->Add(wg, 1, wxEXPAND | wxALL, 5);
    groups->Add(work, 0, wxEXPAND | wxALL, 5);

    // Rotate Axis
    wxStaticBoxSizer* axis = new wxStaticBoxSizer(wxVERTICAL, panel, _("Rotate Axis"));
    wxWindow* ap = axis->GetStaticBox();
    wxGridBagSizer* ag = new wxGridBagSizer(4, 4);
    m_axisGauge = new kwxAngularMeter(ap, wxID_ANY, wxDefaultPosition, gaugeSize);
    m_axisChoice = new wxChoice(ap, wxID_ANY, wxDefaultPosition, wxSize(ConvertDialogToPixels(wxSize(40, 0)).x, -1));
    m_axisChoice->Bind(wxEVT_CHOICE, &RotateDialog::OnAxisSelect, this);
    for (int i = 0; i < 4; ++i)
        m_axisSteps[i] = MakeStep(ap, kSteps[i], true);
    ag->Add(m_axisGauge, wxGBPosition(0, 0), wxDefaultSpan, wxALIGN_CENTER);
    ag->Add(m_axisChoice, wxGBPosition(0, 1), wxDefaultSpan, wxALIGN_CENTER);
    ag->Add(m_axisSteps[0], wxGBPosition(1, 0), wxDefaultSpan, wxEXPAND);
    ag->Add(m_axisSteps[1], wxGBPosition(1, 1), wxDefaultSpan, wxEXPAND);
    ag->Add(m_axisSteps[2], wxGBPosition(2, 0), wxDefaultSpan, wxEXPAND);
    ag->Add(m_axisSteps[3], wxGBPosition(2, 1), wxDefaultSpan, wxEXPAND);
    axis->Add(ag, 1, wxEXPAND | wxALL, 5);
    groups->Add(axis, 0, wxEXPAND | wxALL, 5);
    panel->SetSizer(groups);
    top->Add(panel, 1, wxEXPAND);

    wxStdDialogButtonSizer* buttons = new wxStdDialogButtonSizer();
    buttons->AddButton(new wxButton(this, wxID_OK, _("Execute")));
    buttons->AddButton(new wxButton(this, wxID_CANCEL));
    buttons->Realize();
    top->Add(buttons, 0, wxEXPAND | wxALL, 5);
    SetSizerAndFit(top);

    for (kwxAngularMeter* g : {m_axisGauge, m_workGauge}) {
        g->SetNumTick(3);
        g->SetRange(0, 360);
        g->SetAngle(180, -180);
        g->SetSectorColor(0, *wxWHITE);
    }

    const AxisConfig& ac = GetAxisConfig();
    const MachineState* state = GetCurrentState();
    // The axis remembered from an earlier dialog may not be enabled now, so the code notes whether
    // it turned up in the list.
    bool chosenFound = false;
    for (int k = 0; k < 3; ++k) {
        const int name = kFirstRotaryName + k;
        // Cleared before the enabled test, so a disabled axis also counts as not stepped.
        stepped[k] = false;
        if (!ac.IsNameEnabled(name))
            continue;
        m_axisChoice->Append(kLetters[k]);
        if (k == s_chosenAxis) {
            // The list holds just the enabled axes, so its index can differ from k: without A, the
            // entry for C is 1 while its slot is 2. The entry just appended is the last one.
            m_axisChoice->SetSelection(m_axisChoice->GetCount() - 1);
            chosenFound = true;
        }
        // Stepping starts from the present position of the axis, or from 0 when there is no
        // machine state.
        targets[k] = state ? state->GetPosition()[ac.AxisOfName(name)] : 0.0;
    }
    if (m_axisChoice->GetCount() > 0) {
        if (!chosenFound)
            m_axisChoice->SetSelection(0);
        // Brings s_chosenAxis in line with the list, which matters when the first entry replaced a
        // missing axis, and draws the gauge.
        TakeAxisFromChoice();
    } else {
        for (wxButton* b : m_axisSteps)
            b->Disable();
        m_axisChoice->Disable();
        s_chosenAxis = 0;
    }

    rotationChanged = false;
    const wxString path = Paths::GetImagesDir() + "ABC.png";
    wxBitmap picture;
    // Testing for the file first avoids the error that wxWidgets logs when loading fails. Without
    // a picture workpieceImage stays invalid and the view shows an empty bitmap.
    if (wxFileExists(path) && picture.LoadFile(path, wxBITMAP_TYPE_ANY))
        workpieceImage = picture.ConvertToImage();
    UpdateRotationView();
    Centre();
}

// Leaves rotationChanged alone, so setting the angle from code does not by itself make RotationRun
// send a command.
void RotateDialog::SetCurrentAngle(double degrees)
{
    s_rotationAngle = degrees;
    UpdateRotationView();
}

// True after a step button was pressed for that axis; choosing it in the list is not enough.
bool RotateDialog::IsAxisSelected(int name) const
{
    const int k = NameSlot(name);
    return k >= 0 && stepped[k];
}

double RotateDialog::GetAxisTarget(int name) const
{
    const int k = NameSlot(name);
    return k >= 0 ? targets[k] : 0.0;
}

void RotateDialog::UpdateRotationView()
{
    // The cast drops the fraction, so 14.9 shows as 14, whereas the axis gauge rounds.
    m_workGauge->SetValue(static_cast<int>(s_rotationAngle));
    wxBitmap shown(kPictureSize, kPictureSize);
    if (workpieceImage.IsOk()) {
        // Rotate takes radians, hence the factor pi / 180, and returns an image large enough for
        // the turned corners.
        wxImage turned =
            workpieceImage.Rotate(s_rotationAngle * 0.017453292519943295, wxPoint(32, 32), true);
        wxImage canvas(kPictureSize, kPictureSize);
        // InitAlpha makes the canvas opaque, so the loop then sets each pixel transparent.
        // Otherwise the parts that the turned picture leaves uncovered would show as a solid
        // background.
        canvas.InitAlpha();
        for (int y = 0; y < kPictureSize; ++y)
            for (int x = 0; x < kPictureSize; ++x)
                canvas.SetAlpha(x, y, 0);
        // Centres the enlarged image and lets the canvas cut off the rest: a 64 pixel square
        // turned by 45 degrees is about 91 wide and starts near -13.
        canvas.Paste(turned, 32 - turned.GetWidth() / 2, 32 - turned.GetHeight() / 2, wxIMAGE_ALPHA_BLEND_COMPOSE);
        shown = wxBitmap(canvas);
    }
    m_workPicture->SetBitmap(shown);
}

void RotateDialog::UpdateAxisGauge()
{
    m_axisGauge->SetValue(RoundToInt(targets[s_chosenAxis]));
}

// Matches by letter because the list index is not the slot index. With nothing selected no letter
// matches and the chosen axis stays as it was.
void RotateDialog::TakeAxisFromChoice()
{
    const wxString letter = m_axisChoice->GetStringSelection();
    for (int k = 0; k < 3; ++k)
        if (letter == kLetters[k])
            s_chosenAxis = k;
    UpdateAxisGauge();
}

void RotateDialog::OnRotateStep(wxCommandEvent& event)
{
    auto* b = static_cast<wxButton*>(event.GetEventObject());
    const int step = static_cast<int>(reinterpret_cast<intptr_t>(b->GetClientData()));
    s_rotationAngle = RotationStep(s_rotationAngle, step);
    rotationChanged = true;
    UpdateRotationView();
}

void RotateDialog::OnReset(wxCommandEvent&)
{
    rotationChanged = s_rotationAngle != 0;
    s_rotationAngle = 0;
    UpdateRotationView();
}

void RotateDialog::OnAxisStep(wxCommandEvent& event)
{
    auto* b = static_cast<wxButton*>(event.GetEventObject());
    const int step = static_cast<int>(reinterpret_cast<intptr_t>(b->GetClientData()));
    targets[s_chosenAxis] = RotationStep(targets[s_chosenAxis], step);
    // Marks the axis for RotationRun, which moves stepped axes and ignores the others. The mark
    // stays even if further steps lead back to the starting angle.
    stepped[s_chosenAxis] = true;
    UpdateAxisGauge();
}

void RotateDialog::OnAxisSelect(wxCommandEvent&) { TakeAxisFromChoice(); }

// Group 0 is the workpiece, anything else the axis group. A step that is not in kSteps does
// nothing, and a disabled axis button is skipped, as a real click on it would be.
void RotateDialog::PressStep(int group, int step)
{
    wxButton* const* set = group == 0 ? m_workSteps : m_axisSteps;
    for (int i = 0; i < 4; ++i) {
        if (kSteps[i] != step)
            continue;
        wxCommandEvent e(wxEVT_BUTTON, set[i]->GetId());
        // The handlers read the step from the button in the event, so it must be set here.
        e.SetEventObject(set[i]);
        if (group == 0)
            OnRotateStep(e);
        else if (set[i]->IsEnabled())
            OnAxisStep(e);
    }
}

void RotateDialog::SelectAxis(const wxString& letter)
{
    m_axisChoice->SetStringSelection(letter);
    wxCommandEvent e(wxEVT_CHOICE, m_axisChoice->GetId());
    // SetStringSelection sends no event, so the handler is called by hand.
    OnAxisSelect(e);
}

// --- carrying out -----------------------------------------------------------------

RotationRun::RotationRun(const RotateDialog& dialog, const AxisVector& actual, const MachineState& state)
    : target(actual)
{
    // Without a change the command stays empty, and Start then sends nothing to the back end.
    if (dialog.IsRotationChanged())
        command = RotationCommand(dialog.GetRotationAngle());
    const AxisConfig& ac = GetAxisConfig();
    for (int name = kFirstRotaryName; name < kFirstRotaryName + 3; ++name) {
        if (!ac.IsNameEnabled(name) || !dialog.IsAxisSelected(name))
            continue;
        const int n = ac.AxisOfName(name);
        // The dialog's target is a work coordinate, and the transformation needs a full position
        // to convert it. Each axis starts from a fresh copy, so the new target of one does not
        // affect the conversion of another. Just component n is kept; the other axes stay at the
        // actual machine position.
        AxisVector work = state.GetPosition();
        work[n] = dialog.GetAxisTarget(name);
        const Transformation* trans = state.GetActiveTransformation();
        target[n] = trans ? trans->ToMachine(work)[n] : work[n];
        // One bit per logical axis: axis 3 sets 0x08.
        moveAxes |= 1 << n;
    }
}

void RotationRun::Start(BackEnd& backEnd, PrgExecState* runState)
{
    // Set even when there is no command, or TakeMove would hold back a move that comes without a
    // rotation.
    started = true;
    if (command.empty())
        return;
    // The state turns temporary before the command goes out, so the button already offers "Stop"
    // when the back end starts.
    if (runState)
        runState->BeginTemporaryRun();
    backEnd.RunMdi(command);
}

// Meant to be polled: false while the back end is still busy, for instance with the rotation
// command, then true a single time. The caller must carry out the move on that one answer.
bool RotationRun::TakeMove(BackEnd& backEnd)
{
    if (!started || moveTaken || !HasMove() || backEnd.IsBusy())
        return false;
    moveTaken = true;
    return true;
}
