// The machine worker thread and its synchronous command messages.
//
// Each machine object owns one worker.  A command comes from one sending
// thread (the GUI thread) at a time: the sender fills a WorkCmd on its own
// stack, SendCommand hands it to the worker's command mailbox and blocks
// until the worker hands the same message back.  The worker answers some
// commands at once and does the work afterwards (a program run, a jog, a
// move, homing), so the sender is free again while the machine works; it
// answers the others when their work is done.  A command that is answered
// first must copy what it needs (the MDI text, the target) before it
// answers, since its arguments live on the sender's stack.
#pragma once
#include <atomic>
#include <memory>
#include <wx/string.h>
#include <wx/thread.h>

#include "config/coordinates.h"
#include "motion/mailbox.h"

// Command codes.
enum WorkCode {
    CMD_START = 0,            // start handshake (never sent by a back-end operation)
    CMD_RUN = 1,              // text: null = the loaded program, else an MDI text
    CMD_STOP = 2,             // flag1 (callers pass false)
    CMD_CONTINUE = 3,         // continue a paused program
    CMD_FEED_OVERRIDE = 4,    // value percent
    CMD_SPINDLE_OVERRIDE = 5, // value percent, flag1 accept
    CMD_EXIT = 6,             // exit the worker
    CMD_JOG = 7,              // axis, axis2 (-1 none), value step, value2 speed, flag1..3
    CMD_MOVE = 8,             // target, value2 safe Z, value speed, flag1 direct
    CMD_STOP_MOTION = 9,      // jog, move, homing, MDI
    CMD_POLL_IO = 10,         // poll inputs and outputs while idle
    CMD_SET_OUTPUT = 11,      // axis signal, flag1 on, value analog value
    CMD_HOME = 12,            // axis (-1 all)
    CMD_WAIT_STOP = 13,       // wait until the machine stands
    CMD_SET_OUTPUT_NOW = 14,  // axis signal, flag1 on, outside the motion stream
    CMD_RELEASE_DOOR = 15,    // release the door lock
    CMD_THC_ENABLE = 16,      // flag1 on
    CMD_HANDWHEEL_JOG = 17,   // flag1 on, axis, value step per count, value2 speed, flag2 snap
    CMD_RECONNECT = 18,       // seek a lost controller and connect it again (answered at once)
    CMD_COUNT = 19
};

class WorkCmd : public Message {
public:
    WorkCmd() = default;
    explicit WorkCmd(int code_) : code(code_) {}

    int code = 0;
    int axis = 0;
    int axis2 = 0;
    const wxString* text = nullptr; // not owned
    double value = 0.0;
    double value2 = 0.0;
    bool flag1 = false;
    bool flag2 = false;
    bool flag3 = false;
    AxisVector target;

    // The packing of the back-end operations: each sets the code and lays
    // the arguments out as the comments on the codes say, one layout for
    // every machine.  Called on a fresh command.
    void PackRunMdi(const wxString* mdiText);
    void PackStopProgram(bool flag);
    // jogAxis2 -1: a jog of one axis (then positive2 is passed false).
    void PackJog(int jogAxis, bool positive1, int jogAxis2, bool positive2, double step, double speed,
                 bool snap);
    void PackMoveTo(const AxisVector& moveTarget, double safeZ, double speed, bool direct);
    void PackFeedOverride(double percent);
    void PackSpindleOverride(double percent, bool accept);
    // Digital (on) and analog (percent) outputs share the code.
    void PackSetOutput(int signal, bool on, double percent);
    void PackSetOutputImmediate(int signal, bool on);
    void PackHome(int homeAxis);
    void PackThcEnable(bool on);
    void PackHandwheelJog(bool on, int wheelAxis, double stepPerCount, double speed, bool snap);

    // The codes that a machine answers as soon as it has taken the
    // arguments, before the work: run, jog, move and home (the handwheel jog
    // is answered once its mode has been set up).
    static bool IsAnsweredFirst(int code)
    {
        return code == CMD_RUN || code == CMD_JOG || code == CMD_MOVE || code == CMD_HOME;
    }
};

// Logs that a machine whose worker did not end is left running (not freed).
void LogWorkerLeft();

class WorkerThread : public wxThread {
public:
    // The stack of a worker.  The machine workers were laid out for 100000
    // bytes on a 32-bit system; the size grows with the pointer size.
    static constexpr unsigned StackSize = 100000u * (sizeof(void*) / 4);
    static constexpr int Priority = 90;

    explicit WorkerThread(unsigned stackSize = StackSize);
    // Falls back to Shutdown.  A machine class must call Shutdown in its own
    // destructor: the worker runs the machine's ThreadLoop, which must not
    // outlive the machine's members.
    ~WorkerThread() override;

    // Runs the thread and returns once the worker has made its command
    // mailbox (from then on SendCommand reaches it); false when the thread
    // could not be created or run.
    bool Start();
    // Sends the exit command when the worker runs, joins it and frees the
    // mailboxes; afterwards SendCommand returns at once.  Idempotent.  It
    // returns only once the worker has ended (the objects the worker uses
    // are freed after it, by the machine's destructor): each
    // `kEndBoundMs` that passes without the end is logged.
    void Shutdown();
    // The same within `boundMs` for each step (the worker taking the exit
    // command, then its end): true once the worker has ended.  A worker
    // that does not end within the bound is logged and left running with
    // everything it uses (mailboxes, thread); a later call waits again.
    bool TryShutdown(unsigned boundMs = kEndBoundMs);

    // How long the worker is given to take the exit command and then to end.
    static constexpr unsigned kEndBoundMs = 5000;

    // How long a command may wait in the worker's mailbox before the
    // sender takes it back.  The worker reads its mailbox between the ticks
    // and blocks of every run, so only a worker that hangs leaves a command
    // unread that long.
    static constexpr unsigned kUnreadBoundMs = 3000;

    // Caller's thread: hands the command to the worker and waits until the
    // same message comes back.  A command the worker has not taken within
    // `unreadBoundMs` is taken back unexecuted (logged; false); one it has
    // taken is waited for, as the worker answers it as soon as it has its
    // arguments or its short work is done.  Without a started worker it
    // returns at once and nothing is executed (false).  Never call it on the
    // worker itself (it is refused there: the worker would wait for itself).
    bool SendCommand(WorkCmd& cmd, unsigned unreadBoundMs = kUnreadBoundMs);

    bool IsStarted() const { return commandBox.load() != nullptr; }
    bool IsWorkerThread() const;

protected:
    // The machine's loop: takes and executes commands until told to exit
    // (and answers the exit command before it returns).
    virtual void ThreadLoop() = 0;

    // Worker: the next command, waiting without limit.
    WorkCmd* GetCommand();
    // Worker: a command is waiting (polled from inside a long run).
    bool CommandPending();

private:
    ExitCode Entry() override;

    std::atomic<MailBox*> commandBox{nullptr};
    MailBox* replyBox = nullptr;
    WorkCmd* startMessage = nullptr;
    bool created = false;
    bool joined = false;
    bool exitTaken = false; // the worker has answered the exit command
};

// The owner's end of a machine (GUI thread): its worker ended within
// `boundMs` and the machine freed.  A worker that does not end is logged
// and the machine left to it: leaked, never freed under a running worker.
// True when the machine was freed.
template <class Machine>
bool EndMachine(std::unique_ptr<Machine>& machine, unsigned boundMs = WorkerThread::kEndBoundMs)
{
    if (machine && !machine->TryShutdown(boundMs)) {
        LogWorkerLeft();
        (void)machine.release();
        return false;
    }
    machine.reset();
    return true;
}
