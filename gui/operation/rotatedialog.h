// The modal dialog "Rotation": in "Rotate Workpiece (G68)" the operator
// turns the workpiece coordinates about Z in steps of 90 and 15 degrees on
// a needle gauge with a turning picture of the workpiece; in "Rotate Axis"
// one of the rotary axes A, B, C gets a target angle in the same steps on a
// second gauge.  "Execute" hands both results to the opener, which runs the
// G68/G69 line and moves the stepped axes (RotationRun below).  Angles in
// degrees.
//
// The rotation angle and the chosen rotary axis outlive the dialog for the
// program run (shared by every instance, never saved).
//
// GUI thread only.
#pragma once
#include <wx/dialog.h>
#include <wx/image.h>

#include "config/coordinates.h"

class BackEnd;
class MachineState;
class PrgExecState;
class kwxAngularMeter;
class wxButton;
class wxChoice;
class wxStaticBitmap;

// One step with one wrap into 0..360: 360 or more loses 360, otherwise
// below 0 gains 360.
double RotationStep(double angle, double step);
// The MDI line for a rotation: "G69" for |angle| <= 0.01, else
// "G17 G68 R" and the angle (9 decimals, trailing zeros cut).
wxString RotationCommand(double angle);

class RotateDialog : public wxDialog {
public:
    RotateDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);
    ~RotateDialog() override = default;

    void SetCurrentAngle(double degrees);
    double GetRotationAngle() const { return s_rotationAngle; }
    bool IsRotationChanged() const { return rotationChanged; }
    // For the axis-name index 4 (A), 5 (B) or 6 (C).
    bool IsAxisSelected(int name) const;
    double GetAxisTarget(int name) const;

    // Handlers; the step buttons carry their step as client data.
    void OnRotateStep(wxCommandEvent& event);
    void OnReset(wxCommandEvent& event);
    void OnAxisStep(wxCommandEvent& event);
    void OnAxisSelect(wxCommandEvent& event);
    // Presses a step button: group 0 workpiece, 1 axis; step +90, +15, -90, -15.
    void PressStep(int group, int step);
    void SelectAxis(const wxString& letter);

    kwxAngularMeter* GetWorkpieceGauge() const { return m_workGauge; }
    kwxAngularMeter* GetAxisGauge() const { return m_axisGauge; }
    wxChoice* GetAxisChoice() const { return m_axisChoice; }
    wxStaticBitmap* GetSmallPicture() const { return m_smallPicture; }
    wxStaticBitmap* GetWorkpiecePicture() const { return m_workPicture; }
    wxButton* GetAxisStepButton(int i) const { return m_axisSteps[i]; }
    static int GetChosenAxis() { return s_chosenAxis; }
    // Forgets the values kept between openings (a new program run).
    static void ResetShared();

private:
    void UpdateRotationView();
    void UpdateAxisGauge();
    void TakeAxisFromChoice();
    wxButton* MakeStep(wxWindow* parent, int step, bool axisGroup);

    kwxAngularMeter* m_axisGauge = nullptr;
    kwxAngularMeter* m_workGauge = nullptr;
    wxButton* m_axisSteps[4] = {};
    wxButton* m_reset = nullptr;
    wxButton* m_workSteps[4] = {};
    wxChoice* m_axisChoice = nullptr;
    wxWindow* m_panel = nullptr;
    wxStaticBitmap* m_smallPicture = nullptr;
    wxStaticBitmap* m_workPicture = nullptr;
    double targets[3] = {};
    bool stepped[3] = {};
    bool rotationChanged = false;
    wxImage workpieceImage;

    static double s_rotationAngle;
    static int s_chosenAxis;
};

// What "Execute" asks of the machine, carried out in order: the rotation
// line first, then the move of the stepped rotary axes, which starts only
// once the line has ended (so it is never dropped for the running line).
// The axis targets are taken in workpiece coordinates and moved to as
// machine coordinates through the state's active transformation.
class RotationRun {
public:
    // From a confirmed dialog, the machine's actual position (machine
    // coordinates) and the current machine state.
    RotationRun(const RotateDialog& dialog, const AxisVector& actual, const MachineState& state);

    bool HasCommand() const { return !command.empty(); }
    const wxString& GetCommand() const { return command; }
    bool HasMove() const { return moveAxes != 0; }
    // Machine coordinates of the move: the actual position with the
    // stepped axes at their targets.
    const AxisVector& GetMoveTarget() const { return target; }
    // Bit n: logical axis n moves.
    int GetMoveAxes() const { return moveAxes; }

    // Runs the line on the back end as a temporary run of the run state;
    // with no line the move is due at once.
    void Start(BackEnd& backEnd, PrgExecState* runState);
    // Called while the machine is idle after Start: true once, when the
    // move is due; the caller makes the direct move to GetMoveTarget.
    bool TakeMove(BackEnd& backEnd);

private:
    wxString command;
    AxisVector target;
    int moveAxes = 0;
    bool started = false;
    bool moveTaken = false;
};
