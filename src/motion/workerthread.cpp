#include "motion/workerthread.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "config/logging.h"
#include "motion/motionassert.h"

namespace {

// Raises the calling worker above the normal priority: the toolkit's scale
// 0..100 (50 normal) mapped onto the nice values 20..-20 of this thread.
// Without the right to raise it (an ordinary user) the worker keeps the
// normal priority; that is logged, not shown.
void ApplyWorkerPriority(int priority)
{
    const int niceValue = 20 - (2 * priority) / 5;
    const pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), niceValue) != 0)
        LogMessage(LOG_ALWAYS | 3, "WorkerThread: priority %d not set (errno %d), normal priority kept",
                   priority, errno);
}

} // namespace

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
    return created && wxThread::GetCurrentId() == GetId();
}

bool WorkerThread::Start()
{
    if (!created || joined || !replyBox)
        return false;
    if (commandBox.load())
        return IsRunning();
    const int cpus = wxThread::GetCPUCount();
    if (cpus > 0)
        wxThread::SetConcurrency(cpus);
    startMessage = new WorkCmd(CMD_START);
    const bool ran = Run() == wxTHREAD_NO_ERROR;
    if (ran) {
        // The worker sends the handshake once its command mailbox exists.
        while (replyBox->WaitForMessage() != startMessage) {
        }
    }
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
    commandBox.store(box);
    startMessage->Send(box, replyBox);
    ThreadLoop();
    return 0;
}

void WorkerThread::SendCommand(WorkCmd& cmd)
{
    MailBox* box = commandBox.load();
    if (!box)
        return;
    if (!QV_CHECK_MSG(!IsWorkerThread(), "SendCommand called on the worker thread"))
        return;
    cmd.Send(replyBox, box);
    while (replyBox->WaitForMessage() != &cmd) {
    }
}

WorkCmd* WorkerThread::GetCommand()
{
    MailBox* box = commandBox.load();
    return static_cast<WorkCmd*>(box->WaitForMessage());
}

bool WorkerThread::CommandPending()
{
    MailBox* box = commandBox.load();
    return box && !box->IsEmpty();
}

void WorkerThread::Shutdown()
{
    if (!created || joined)
        return;
    if (!QV_CHECK_MSG(!IsWorkerThread(), "Shutdown called on the worker thread"))
        return;
    if (commandBox.load()) {
        if (IsRunning()) {
            WorkCmd exitCmd(CMD_EXIT);
            SendCommand(exitCmd);
        }
    } else {
        // Never started: let the created thread run through an empty entry so
        // that it can be joined.
        if (Run() != wxTHREAD_NO_ERROR) {
            joined = true;
            return;
        }
    }
    Wait(wxTHREAD_WAIT_BLOCK);
    joined = true;
    delete commandBox.exchange(nullptr);
}
