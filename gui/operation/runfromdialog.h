// The modal dialog "Resume Program" between the operator's Start and a
// program start that does not begin where the program was interrupted, or
// that follows a movement of the machine during the interruption.  It warns,
// takes the safe Z level (mm), the approach feed (mm/min) and whether XY is
// approached at rapid feed, and offers three ways on: retract and approach,
// start immediately, or only set the cursor back to the stop line.  The
// dialog moves nothing; on OK it stores the safe Z level and the rapid flag
// in the machine parameters ("ParameterTable.txt") and the approach feed in
// F of the current machine state.
//
// Also here: the approach handed to the resume macro "PrgResume" in the
// local variables #0..#12 of a machine state.
//
// GUI thread only.
#pragma once
#include <wx/dialog.h>

#include "config/coordinates.h"

class BackEnd;
class CallBackHook;
class FrontEnd;
class GCodeParser;
class MachineState;
class Parameters;
class myTextCtrl;
class wxCheckBox;
class wxRadioButton;
class wxStaticBitmap;
class wxStaticText;

// The approach feed to propose: F of the current machine state when above
// 0, otherwise the general parameter DefaultFeed.
double GetRunFromFeed();

// The feed to approach with from the field's text: the number when above
// 0, else DefaultFeed when that is above 0; false when neither is (a feed
// of 0 would never reach the start point).
bool ResolveApproachFeed(const wxString& text, double& feed);

// The run-start variables of the resume macro.
struct ResumeApproach {
    double modeAfter = 0;  // #0: the modal mode word after the block search
    double modeBefore = 0; // #1: the mode word before it
    int mode = 0;          // 0 start immediately (or a plain start), 1 retract and approach
    bool rapid = false;    // XY at rapid feed over the safe Z level (mode 1 only)
    AxisVector position;   // #3..#11: the start position, machine coordinates
    double safeZ = 0;      // #12: MachineState::GetSafeZ (workpiece coordinates)
};
// #2 = mode + 2 when rapid.
int ResumeModeVariable(int mode, bool rapid);
void StoreResumeApproach(Parameters& state, const ResumeApproach& approach);

// The preparation of a run from a line: a block search (the interpreter
// runs the program from its start up to the line before `startLine` into a
// stage that moves nothing, so the state takes the modal situation of that
// line; none for a start line of 1 or less, where the approach starts from
// the machine's actual position), then the approach, its position in
// machine coordinates, goes into #0..#12 of the state, the state's F
// becomes the approach feed, and the parser is aimed at the machine's stage
// to start at `startLine` with the program's own feed afterwards.  On an
// interpreter error nothing is handed over; `ok` is false and the error
// stays recorded in the parser.  GUI thread (the interpreter runs on it).
struct RunFromPreparation {
    bool ok = false;
    double resumeFeed = 0; // F of the program at the start line
    ResumeApproach approach;
};
RunFromPreparation PrepareRunFrom(GCodeParser& parser, MachineState& state, BackEnd& machine, FrontEnd& stage,
                                  int startLine, double feed, int mode, bool rapid, CallBackHook* progress);

class RunFromDialog : public wxDialog {
public:
    // Answers of ShowForState.
    enum Answer { Cancelled = 0, Immediate = 1, Retract = 2, SetBack = 3 };

    RunFromDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);
    ~RunFromDialog() override = default;

    // Shows the warnings for the run-state flag word (0x08 moved, 0x10 new
    // cursor line), runs the dialog and stores its values on OK.
    int ShowForState(int flags);
    bool UseRapidAtSafeZ() const;

    myTextCtrl* GetFeedField() const { return m_feed; }
    myTextCtrl* GetSafeZField() const { return m_safeZ; }
    wxCheckBox* GetRapidBox() const { return m_rapid; }
    wxRadioButton* GetChoice(int i) const { return m_choice[i]; }
    wxStaticText* GetMovedWarning() const { return m_movedText; }
    wxStaticText* GetCursorWarning() const { return m_cursorText; }
    wxStaticBitmap* GetPicture(int i) const { return m_picture[i]; }

    // Handlers of the retract and the immediate choice.
    void OnRetractSelected(wxCommandEvent& event);
    void OnImmediateSelected(wxCommandEvent& event);

protected:
    // The modal run; tests answer it.
    virtual int RunModal() { return ShowModal(); }
    virtual void ShowError(const wxString& message, const wxString& caption);

private:
    myTextCtrl* m_feed = nullptr;
    myTextCtrl* m_safeZ = nullptr;
    wxString m_shownSafeZ; // the configured safe level as the field showed it
    wxCheckBox* m_rapid = nullptr;
    wxRadioButton* m_choice[3] = {};
    wxStaticBitmap* m_picture[2] = {};
    wxStaticText* m_movedText = nullptr;
    wxStaticText* m_cursorText = nullptr;
};
