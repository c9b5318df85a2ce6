// The safety and homing decisions of manual actions and the MDI queue.
#include "gui/mainframe/manualchecks.h"

#include "motion/backend.h"

// Any state not listed in the switch is refused, so a new safety state blocks manual actions until
// it gets its own case.
bool ReadyForManualAction(int estop, bool allowMaintenance, bool allowDoorJog, int doorMode)
{
    switch (estop) {
    case BackEnd::estopDemo:
    case BackEnd::estopReady:
    case 7: // ready, handwheel jog active
        return true;
    case BackEnd::estopMaintenance:
        return allowMaintenance;
    case BackEnd::estopDoorOpen:
        // An open door needs both the caller's consent and door mode 3.
        return allowDoorJog && doorMode == DoorModeAllowJog;
    default:
        return false;
    }
}

HomingCheck DecideHomingCheck(const HomingFacts& f)
{
    // Tested before autoHomed, so a machine with both flags set gives Pass, not PassAutoHomed.
    if (f.allHomed || f.warnHomeMode == WarnHomeDontCare || f.demo)
        return HomingCheck::Pass;
    if (f.autoHomed)
        return HomingCheck::PassAutoHomed;
    return HomingCheck::Ask;
}

wxString HomingMacroLine(const wxString& axisLetter)
{
    if (axisLetter.empty())
        return "G74";
    return "G74 " + axisLetter + "0";
}

bool SkipsHomingQuestion(const wxString& line)
{
    // The comparison is case-sensitive and starts at the first character: "G74 X0" matches, "g74"
    // does not.
    return line.Left(3) == "G74";
}

bool IsChangerReturnLine(const wxString& line)
{
    return line == "G79";
}

MdiRecheck RecheckQueuedLine(const wxString& line, const HomingFacts& facts)
{
    if (SkipsHomingQuestion(line) || HomingSatisfied(facts))
        return MdiRecheck::Run;
    return MdiRecheck::NotHomed;
}

wxString MdiQueue::Take()
{
    // Copied before the pop, which destroys the element front() refers to.
    wxString line = lines.front();
    lines.pop_front();
    return line;
}

size_t MdiQueue::Clear()
{
    // Counted first, since the size is 0 after clearing.
    const size_t n = lines.size();
    lines.clear();
    return n;
}
