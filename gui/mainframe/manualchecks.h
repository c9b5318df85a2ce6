// The decisions every manual action of the main window passes (jog, homing,
// direct move, MDI line): whether the machine's safety state allows it,
// whether the homing question has to be asked and what its answer means,
// and the queue of MDI lines handed in while one runs.  Plain values and
// functions; the frame asks, prints and calls the machine.
//
// GUI thread only (no lock).
#pragma once
#include <deque>
#include <wx/string.h>

// The manual action that runs (one at a time).
enum ManualAction : int {
    ManualNone = 0,
    ManualMove = 1, // jog, direct move, lift after zeroing
    ManualMdi = 2,
    ManualHoming = 3,
    ManualHandwheel = 4
};

// Door mode that lets slow jogging go on with the door open.
constexpr int DoorModeAllowJog = 3;
// "Don't care (NOT recommended)": no homing question.
constexpr int WarnHomeDontCare = 2;
// Homing order run as the G74 command through MDI.
constexpr int HomingOrderMacro = 6;
// Modal flag of the machine state: all axes homed.
constexpr int HomedModalFlag = 9;
// Controller input: the controller homed the machine by itself.
constexpr int AutoHomedInput = 81;
// Output: homing completed.
constexpr int HomingDoneOutput = 27;

// The safety state (BackEnd::GetEstopState) against a manual action.
bool ReadyForManualAction(int estopState, bool allowMaintenance, bool allowDoorJog, int doorMode);

// What the homing check does before any question.
struct HomingFacts {
    bool allHomed = false;  // modal flag 9
    int warnHomeMode = 0;   // WarnHomeMode
    bool demo = false;      // demo mode
    bool autoHomed = false; // input 81
};
enum class HomingCheck { Pass, PassAutoHomed, Ask };
HomingCheck DecideHomingCheck(const HomingFacts& facts);
// True when the check passes without asking (PassAutoHomed included).
inline bool HomingSatisfied(const HomingFacts& facts) { return DecideHomingCheck(facts) != HomingCheck::Ask; }

// The answers of the homing question.
enum class HomingAnswer { HomeNow, NoHoming, Cancel };

// The G74 line of the custom-macro homing order: "G74" for all axes (axis
// letter empty), else "G74 <letter>0".
wxString HomingMacroLine(const wxString& axisLetter);

// Lines beginning with "G74" (first three characters) skip the homing
// question.
bool SkipsHomingQuestion(const wxString& line);
// "G79" exactly (a tool changer move) runs only while the changer state
// (#940) is known.
bool IsChangerReturnLine(const wxString& line);

// A queued line is checked again before it runs: the machine may have lost
// its reference since (the readiness is the frame's CheckMachineReady).
// Lines beginning with "G74" need no reference.
enum class MdiRecheck { Run, NotHomed };
MdiRecheck RecheckQueuedLine(const wxString& line, const HomingFacts& facts);

// The MDI lines handed in while an MDI run is active, first in first out.
class MdiQueue {
public:
    void Push(const wxString& line) { lines.push_back(line); }
    bool Empty() const { return lines.empty(); }
    size_t Size() const { return lines.size(); }
    const wxString& Front() const { return lines.front(); }
    // The next line; the queue must not be empty.
    wxString Take();
    // Stop and Abort drop everything still waiting; answers how many.
    size_t Clear();

private:
    std::deque<wxString> lines;
};
