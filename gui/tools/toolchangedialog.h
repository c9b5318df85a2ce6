// "Change Tool": the operator picks the tool for the spindle (or "no
// tool"), the way of changing it and whether its length is measured
// afterwards.  The dialog changes nothing; CarryOutToolChange does the
// change from its choices through the main window's actions.  GUI thread.
#pragma once
#include "gui/tools/toolpicklist.h"

#include <wx/dialog.h>

#include <functional>
#include <memory>

class wxCheckBox;
class wxChoice;
class wxImageList;
class BackEnd;
class MachineState;

class ToolChangeDialog : public wxDialog {
public:
    ToolChangeDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize);
    ~ToolChangeDialog() override;

    void OnToolSelected(wxListEvent& event);
    void OnToolDeselected(wxListEvent& event);
    void OnModeSelected(wxCommandEvent& event);

    ToolSelectCtrl* list = nullptr;
    wxCheckBox* measure = nullptr;
    wxChoice* mode = nullptr;

private:
    std::unique_ptr<wxImageList> m_images;
};

// What a tool change asks of the main window.
class ToolChangeActions {
public:
    virtual ~ToolChangeActions() = default;
    virtual bool CheckHoming() = 0;
    // An MDI line through the main window's queue.
    virtual void ExecuteMdiCommand(const wxString& line) = 0;
    // "change number only": M6 with the tool change ignored, run at once.
    virtual void ChangeNumberOnly() = 0;
    virtual void SetPreviewTool(int number) = 0;
    virtual void Tell(const wxString& message) = 0;
};

// The choices of a closed tool change dialog.
struct ToolChangeChoice {
    bool haveRow = false; // a row was selected
    int number = 0, place = 0;
    int mode = -1; // entry of the mode choice, -1 none
    bool measure = false;
};
ToolChangeChoice ReadToolChangeChoice(const ToolChangeDialog& dialog);

// "change number only" on a back end (GUI thread): M6 runs at once, outside
// the MDI queue, and that M6 alone ignores the tool change
// (GeneralParams::NumberOnlyChange); the configured mode stays as it is.
// Refused while the machine is busy or paused (a line or program that
// still runs).  The window never waits on the worker's own wait for
// standstill (held without limit while the operator keeps the feed at 0):
// `waitIdle` (when given) is the window's bounded wait until the worker has
// interpreted the line (the simulated machine does not wait); StillRunning
// says the wait ran out and the M6 still runs.
enum class NumberOnlyResult { Done, StillRunning, Refused };
NumberOnlyResult ChangeToolNumberOnly(BackEnd& backEnd, const std::function<bool()>& waitIdle = {});
// The window's tick (GUI thread): once the machine is idle, a change whose
// M6 was never interpreted is taken back, so that it cannot reach a later
// M6.  True when no change is pending any more.
bool EndNumberOnlyChangeWhenIdle(BackEnd& backEnd);

// Carries out an "Execute" of the dialog on the current machine state;
// `real` stores the state variables.  False when nothing was changed.
bool CarryOutToolChange(const ToolChangeChoice& choice, ToolChangeActions& actions, MachineState& current,
                        MachineState& real);
