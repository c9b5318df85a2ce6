// Program runs of the main window in demo mode: a frame whose file chooser
// and run-from question the test answers, and a fixture that writes
// programs, sends the frame's commands, opens and starts a program and runs
// the 40 ms timer until the run has ended.
//
// Threads: the GUI thread of the test program.
#pragma once
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include <wx/event.h>
#include <wx/string.h>
#include <wx/tglbtn.h>

#include "config/messages.h"
#include "gui/mainframe/askmsgdialog.h"
#include "gui/mainframe/quorvane2frame.h"
#include "gui/panels/messagelist.h"
#include "motion/machinestate.h"
#include "tests/common/testutil.h"
#include "tests/gui/mainframe/demoframe.h"
#include "tests/gui/mainframe/runloop.h"

namespace qvtest {

class ProgramTestFrame : public Quorvane2Frame {
public:
    explicit ProgramTestFrame(SimulationClock* clock) : Quorvane2Frame(clock) {}
    wxString nextFile;     // what the file chooser answers
    int runFromChoice = 1; // the run-from question's answer
    int runFromAsked = 0;
    int suspendedWhileAsked = -1; // the input suspension while it was asked
    // The run toggle's clock: each reading a second later than the one
    // before (no click is the double-click of another), unless a test
    // holds it to place its clicks itself.
    int64_t clickMs = 0;
    bool clickClockHeld = false;

protected:
    int64_t ClickClockMs() override { return clickClockHeld ? clickMs : (clickMs += 1000); }
    wxString ChooseNcFile() override { return nextFile; }
    int AskRunFrom(int, double& feed, bool& rapid) override
    {
        ++runFromAsked;
        suspendedWhileAsked = GetInputSuspendCount();
        feed = 1000;
        rapid = false;
        return runFromChoice;
    }
};

inline bool HasLine(MessageRing& ring, const wxString& part)
{
    for (const wxString& l : ring.GetLines())
        if (l.Contains(part))
            return true;
    return false;
}

template <class Frame = ProgramTestFrame>
class ProgramFrameTest : public DemoFrameTest<Frame> {
protected:
    using DemoFrameTest<Frame>::frame;
    using DemoFrameTest<Frame>::tmp;

    void AfterClose() override { SetAskMsgRunner(nullptr); }
    std::filesystem::path Program(const std::string& name, const std::string& text)
    {
        const std::filesystem::path p = tmp.path() / name;
        WriteFile(p, text);
        return p;
    }
    void Command(int id, wxEventType type = wxEVT_MENU)
    {
        wxCommandEvent e(type, id);
        e.SetEventObject(frame);
        frame->ProcessWindowEvent(e);
    }
    void Open(const std::filesystem::path& p)
    {
        frame->nextFile = wxString::FromUTF8(p.string());
        Command(Quorvane2Frame::ID_FILE_OPEN);
    }
    void Start() { Command(Quorvane2Frame::ID_START, wxEVT_TOGGLEBUTTON); }
    bool RunToEnd(std::chrono::seconds limit = std::chrono::seconds(30)) { return RunFrameToEnd(frame, limit); }
    MachineState& State() { return *GetCurrentState(); }
    // Ticks the frame until no manual action, queued command or machine
    // work is left.
    bool Standing()
    {
        return TickFrameUntil(frame, [&] {
            return frame->GetManualAction() == 0 && frame->GetQueuedCommandCount() == 0 &&
                   !frame->GetBackEnd()->IsBusy();
        });
    }
    // Every message of the list and every box that warns or reports an
    // error (or holds one of `more`, lower case).
    std::vector<wxString> Complaints(std::initializer_list<const char*> more = {})
    {
        std::vector<wxString> bad;
        auto check = [&](const wxString& l) {
            const wxString lower = l.Lower();
            bool hit = lower.Contains("warning") || lower.Contains("undefined") || lower.Contains("error") ||
                       lower.Contains("radius differs");
            for (const char* m : more)
                hit = hit || lower.Contains(m);
            if (hit)
                bad.push_back(l);
        };
        for (const wxString& l : frame->GetMessageList()->GetLines())
            check(l);
        for (const wxString& b : g_boxes)
            check(b);
        return bad;
    }
};

} // namespace qvtest
