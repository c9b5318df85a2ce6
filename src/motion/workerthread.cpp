/*
 * Runs a machine's command loop on a thread of its own and passes commands to it through two
 * mailboxes, one for commands and one for replies. The worker creates the command mailbox itself,
 * and the pointer to it doubles as the sign that the worker has started: sending, polling and
 * ending all branch on it. A command is a message on the sender's stack, so sending returns only
 * when that same message has come back or has been withdrawn unread. Ending goes in a fixed order:
 * exit command, end of the thread, join, and only then the freeing of the mailboxes.
 */
#include "motion/workerthread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <wx/utils.h>

#include "config/logging.h"
#include "motion/motionassert.h"

namespace {

// Raises the calling worker above the normal priority: the toolkit's scale
// 0..100 (50 normal) mapped onto the nice values 20..-20 of this thread.
// Without the right to raise it (an ordinary user) the worker keeps the
// normal priority; that is logged, not shown.
void ApplyWorkerPriority(int priority)
{
    // Priority 90 gives 20 - 180 / 5 = -16, and 50 gives 20 - 100 / 5 = 0.
    const int niceValue = 20 - (2 * priority) / 5;
    // Linux keeps a nice value for each thread, so passing the thread id raises this worker alone
    // and leaves the GUI thread as it is.
    const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), niceValue) != 0)
        LogMessage(LOG_ALWAYS | 3, "WorkerThread: priority %d not set (errno %d), normal priority kept",
                   priority, errno);
}

} // namespace

void WorkCmd::PackRunMdi(const wxString* mdiText)
{
    code = CMD_RUN;
    text = mdiText;
}

void WorkCmd::PackStopProgram(bool flag)
{
    code = CMD_STOP;
    flag1 = flag;
}

void WorkCmd::PackJog(int jogAxis, bool positive1, int jogAxis2, bool positive2, double step, double speed,
                      bool snap)
{
    code = CMD_JOG;
    axis = jogAxis;
    axis2 = jogAxis2;
    value = step;
    value2 = speed;
    flag1 = positive1;
    flag2 = positive2;
    flag3 = snap;
}

// The speed travels in value and the safe height in value2, while a jog carries its speed in
// value2; the code that unpacks them must keep the two layouts apart.
void WorkCmd::PackMoveTo(const AxisVector& moveTarget, double safeZ, double speed, bool direct)
{
    code = CMD_MOVE;
    target = moveTarget;
    value2 = safeZ;
    value = speed;
    flag1 = direct;
}

void WorkCmd::PackFeedOverride(double percent)
{
    code = CMD_FEED_OVERRIDE;
    value = percent;
}

void WorkCmd::PackSpindleOverride(double percent, bool accept)
{
    code = CMD_SPINDLE_OVERRIDE;
    value = percent;
    flag1 = accept;
}

void WorkCmd::PackSetOutput(int signal, bool on, double percent)
{
    code = CMD_SET_OUTPUT;
    axis = signal;
    flag1 = on;
    value = percent;
}

void WorkCmd::PackSetOutputImmediate(int signal, bool on)
{
    code = CMD_SET_OUTPUT_NOW;
    axis = signal;
    flag1 = on;
}

void WorkCmd::PackHome(int homeAxis)
{
    code = CMD_HOME;
    axis = homeAxis;
}

void WorkCmd::PackThcEnable(bool on)
{
    code = CMD_THC_ENABLE;
    flag1 = on;
}

void WorkCmd::PackHandwheelJog(bool on, int wheelAxis, double stepPerCount, double speed, bool snap)
{
    code = CMD_HANDWHEEL_JOG;
    flag1 = on;
    axis = wheelAxis;
    value = stepPerCount;
    value2 = speed;
    flag2 = snap;
}

WorkerThread::WorkerThread(unsigned stackSize) : wxThread(wxTHREAD_JOINABLE)
{
    if (Create(stackSize) == wxTHREAD_NO_ERROR) {
        created = true;
        replyBox = new MailBox;
    } else {
        LogMessage(LOG_ALWAYS | 1, "WorkerThread: thread could not be created");
    }
}

WorkerThread::~WorkerThread()
{
    Shutdown();
    delete replyBox;
    replyBox = nullptr;
}

bool WorkerThread::IsWorkerThread() const
{
    // Without a created thread there is no id to compare with, so created is tested first.
    return created && wxThread::GetCurrentId() == GetId();
}

bool WorkerThread::Start()
{
    if (!created || joined || !replyBox)
        return false;
    // A repeated call starts no second thread and only reports whether the first one still runs.
    if (commandBox.load())
        return IsRunning();
    const int cpus = wxThread::GetCPUCount();
    if (cpus > 0)
        wxThread::SetConcurrency(cpus);
    // Must be set before Run: Entry takes a null startMessage as the sign that it was run only to
    // be joined.
    startMessage = new WorkCmd(CMD_START);
    const bool ran = Run() == wxTHREAD_NO_ERROR;
    if (ran) {
        // The worker sends the handshake once its command mailbox exists.
        while (replyBox->WaitForMessage() != startMessage) {
        }
    }
    // Entry does not touch the message again after sending it, so it can be freed once it has
    // arrived here.
    delete startMessage;
    startMessage = nullptr;
    return ran && IsRunning();
}

wxThread::ExitCode WorkerThread::Entry()
{
    if (!startMessage)
        return 0; // run only to be joined (Shutdown of a worker never started)
    ApplyWorkerPriority(Priority);
    MailBox* box = new MailBox;
    // Published before the handshake is sent, so that commandBox is already set when Start
    // returns.
    commandBox.store(box);
    startMessage->Send(box, replyBox);
    ThreadLoop();
    return 0;
}

bool WorkerThread::SendCommand(WorkCmd& cmd, unsigned unreadBoundMs)
{
    MailBox* box = commandBox.load();
    if (!box)
        return false;
    if (!QV_CHECK_MSG(!IsWorkerThread(), "SendCommand called on the worker thread"))
        return false;
    cmd.Send(replyBox, box);
    constexpr unsigned kSliceMs = 50;
    // Only slices that end without a message are counted: with 3000 ms the withdrawal is tried
    // after 60 empty slices of 50 ms. Another message in the reply box is skipped and adds
    // nothing.
    unsigned waited = 0;
    for (;;) {
        Message* reply = replyBox->WaitForMessage(kSliceMs);
        if (reply == &cmd)
            return true;
        if (reply)
            continue;
        waited += kSliceMs;
        if (waited < unreadBoundMs)
            continue;
        // The worker may take the command just as the bound runs out. Withdraw settles it: on
        // success the command will not be executed and the caller's stack object is free again;
        // otherwise the worker still holds a pointer to it, and returning before the reply would
        // leave that pointer dangling.
        if (box->Withdraw(&cmd)) {
            LogMessage(LOG_ALWAYS | 1, "WorkerThread: command %d not taken by the worker within %u ms, taken back",
                       cmd.code, unreadBoundMs);
            return false;
        }
        // Taken: the worker answers it.
        while (replyBox->WaitForMessage() != &cmd) {
        }
        return true;
    }
}

WorkCmd* WorkerThread::GetCommand()
{
    // Needs no null test as long as it is called from ThreadLoop, which Entry enters after storing
    // the mailbox.
    MailBox* box = commandBox.load();
    return static_cast<WorkCmd*>(box->WaitForMessage());
}

bool WorkerThread::CommandPending()
{
    MailBox* box = commandBox.load();
    return box && !box->IsEmpty();
}

void LogWorkerLeft()
{
    LogMessage(LOG_ALWAYS | 1, "WorkerThread: the machine is left to its worker, which did not end; not freed");
}

void WorkerThread::Shutdown()
{
    while (!TryShutdown(kEndBoundMs)) {
        // On the worker itself TryShutdown refuses at once, so without this exit the loop would
        // spin forever.
        if (!created || IsWorkerThread())
            return;
        LogMessage(LOG_ALWAYS | 1, "WorkerThread: still waiting for the worker to end");
    }
}

bool WorkerThread::TryShutdown(unsigned boundMs)
{
    if (!created || joined)
        return true;
    if (!QV_CHECK_MSG(!IsWorkerThread(), "Shutdown called on the worker thread"))
        return false;
    if (commandBox.load()) {
        // exitTaken keeps a later call, after a timeout in the wait below, from sending a second
        // exit to a worker that no longer reads commands.
        if (!exitTaken && IsRunning()) {
            // The worker must take it before it can be joined.
            WorkCmd exitCmd(CMD_EXIT);
            if (!SendCommand(exitCmd, boundMs)) {
                LogMessage(LOG_ALWAYS | 1, "WorkerThread: the exit command was not taken within %u ms; worker left running",
                           boundMs);
                return false;
            }
            exitTaken = true;
        }
        // The join, once the thread has left its entry: a worker that took
        // the exit and still runs is not waited for without a bound.
        constexpr unsigned kStepMs = 10;
        for (unsigned waited = 0; IsAlive(); waited += kStepMs) {
            if (waited >= boundMs) {
                LogMessage(LOG_ALWAYS | 1, "WorkerThread: the worker did not end within %u ms of the exit; left running",
                           boundMs);
                return false;
            }
            wxMilliSleep(kStepMs);
        }
    } else {
        // Never started: let the created thread run through an empty entry so
        // that it can be joined.
        if (Run() != wxTHREAD_NO_ERROR) {
            joined = true;
            return true;
        }
    }
    Wait(wxTHREAD_WAIT_BLOCK);
    joined = true;
    // Freed only after the join, since the worker reads this mailbox until its loop ends; the null
    // left behind makes later SendCommand calls return false.
    delete commandBox.exchange(nullptr);
    return true;
}
