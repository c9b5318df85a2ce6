// What the simulated and the real machine share: each is a program-execution
// stage (FrontEnd), the machine command interface (BackEnd) and owns a
// worker thread (WorkerThread).  The base packs the BackEnd commands that
// move the machine or change its program state into a WorkCmd and hands it
// to the worker, waiting for the answer; a machine implements only their
// execution on the worker (its ThreadLoop) and its queries.
//
// Threads: the commands are called on the GUI thread (never on the worker:
// it would wait for itself); the worker executes them one at a time.
#pragma once
#include <mutex>
#include <wx/string.h>

#include "config/coordinates.h"
#include "motion/backend.h"
#include "motion/frontend.h"
#include "motion/workerthread.h"

class MachineBase : public FrontEnd, public BackEnd, public WorkerThread {
public:
    // --- BackEnd commands, each run on the worker (GUI thread) ---------------
    // Runs the worker (WorkerThread::Start).
    bool Start() override;
    void RunProgram() override;
    // `text` is copied; the worker runs the copy.
    void RunMdi(const wxString& text) override;
    void StopProgram(bool flag) override;
    void ContinueProgram() override;
    // The jog and positioning commands first reset the displayed line.
    void Jog(int axis, bool positive, double step, double speed, bool snap) override;
    void JogTwoAxes(int axis1, bool positive1, int axis2, bool positive2, double step, double speed,
                    bool snap) override;
    void MoveTo(const AxisVector& target, double safeZ, double speed, bool direct) override;
    // Homing of the axes in `axis` (a mask, -1 all).
    void Home(int axis) override;
    void StopMotion() override;
    void SetThcEnable(bool on) override;

    int GetTextRunError(wxString* text) const override;

protected:
    // Hands `cmd` to the worker and waits for its answer (GUI thread);
    // false when the worker did not take it (WorkerThread::SendCommand).
    bool Post(WorkCmd& cmd) { return SendCommand(cmd); }
    // Worker: the outcome of a command text run (code 0: it ended well).
    void SetTextRunError(int code, const wxString& text);

private:
    mutable std::mutex m_textErrorLock;
    int m_textErrorCode = 0;  // guarded by m_textErrorLock
    wxString m_textErrorText; // guarded by m_textErrorLock
};
