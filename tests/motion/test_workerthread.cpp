// The worker thread, its mailboxes and the command interface, with real
// threads: a GUI-side caller blocks until its own message comes back,
// answer-first commands return before their work, and stop and exit reach a
// running job between its steps.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "config/errors.h"
#include "motion/backend.h"
#include "motion/workerthread.h"

namespace {

using namespace std::chrono_literals;

// Polls `pred` until it holds or a generous limit passes (the limit only
// guards against a hang; the tests never rely on timing).
template <class Pred>
bool WaitFor(Pred pred)
{
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A gate the test opens to let a job finish.
class Gate {
public:
    void Open()
    {
        std::lock_guard<std::mutex> l(m);
        open = true;
        cv.notify_all();
    }
    // Waits a short while; true once the gate is open.
    bool WaitBriefly()
    {
        std::unique_lock<std::mutex> l(m);
        return cv.wait_for(l, 1ms, [&] { return open; });
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
};

// What the machine did, kept outside it so that it survives the machine.
struct Journal {
    std::mutex m;
    std::vector<int> codes;    // commands in the order the worker took them
    int runResult = 1;         // error code the last job ended with (1 = none yet)
    int jobSteps = 0;
    void Took(int code)
    {
        std::lock_guard<std::mutex> l(m);
        codes.push_back(code);
    }
};

// A small machine on the command interface: its program is a job of steps
// that runs until the gate opens, serving waiting commands between steps.
class ToyMachine : public BackEnd, public WorkerThread {
public:
    ToyMachine(Journal& j, Gate& g) : journal(j), gate(g) {}
    ~ToyMachine() override { Shutdown(); }

    bool Start() override { return WorkerThread::Start(); }

    void RunProgram() override
    {
        WorkCmd cmd(CMD_RUN);
        SendCommand(cmd);
    }
    void RunMdi(const wxString& text) override
    {
        WorkCmd cmd;
        cmd.PackRunMdi(&text);
        SendCommand(cmd);
    }
    void StopProgram(bool flag) override
    {
        WorkCmd cmd;
        cmd.PackStopProgram(flag);
        SendCommand(cmd);
    }
    void SetFeedOverride(double percent) override
    {
        WorkCmd cmd;
        cmd.PackFeedOverride(percent);
        SendCommand(cmd);
    }
    double GetFeedOverride() override { return feedOverride.load(); }
    void Jog(int axis, bool positive, double step, double speed, bool snap) override
    {
        WorkCmd cmd;
        cmd.PackJog(axis, positive, -1, false, step, speed, snap);
        SendCommand(cmd);
    }
    bool GetInput(int signal) override { return signal == 7; }

    // Written by the worker before it answers, read by the test after the
    // answer: no lock, the answer orders it.
    double lastOverrideSeen = 0;
    wxString mdiText;
    bool workerSideFlag = false;

protected:
    void ThreadLoop() override
    {
        for (;;) {
            WorkCmd* cmd = GetCommand();
            journal.Took(cmd->code);
            if (cmd->code == CMD_EXIT) {
                SetStateBits(stateExit);
                cmd->Reply();
                return;
            }
            Execute(cmd);
            if (GetState() & stateExit) { // exit arrived during a job
                exitCmd->Reply();
                return;
            }
        }
    }

private:
    void Execute(WorkCmd* cmd)
    {
        switch (cmd->code) {
        case CMD_RUN: {
            if (GetState() & stateBusy) { // answered and dropped
                cmd->Reply();
                return;
            }
            const wxString text = cmd->text ? *cmd->text : wxString(); // copy before the answer
            ChangeStateBits(stateBreak | statePaused | stateComplete | stateError, stateBusy);
            cmd->Reply(); // answer first: the caller is free while the job runs
            mdiText = text;
            int result = 0;
            try {
                RunJob();
            } catch (const Error_t& e) {
                result = e.GetCode();
            }
            {
                std::lock_guard<std::mutex> l(journal.m);
                journal.runResult = result;
            }
            ChangeStateBits(stateBusy, result == 0 ? stateComplete : stateError);
            break;
        }
        case CMD_JOG:
            cmd->Reply(); // answer first, then move
            workerSideFlag = true;
            break;
        case CMD_STOP:
            if (GetState() & (stateBusy | statePaused))
                SetStateBits(stateBreak);
            cmd->Reply();
            break;
        case CMD_FEED_OVERRIDE:
            std::this_thread::sleep_for(20ms); // the caller must wait for this
            lastOverrideSeen = cmd->value;
            feedOverride.store(cmd->value);
            cmd->Reply();
            break;
        default:
            cmd->Reply();
            break;
        }
    }

    // One motion step after the other; between steps the waiting commands
    // are served, and a stop or exit ends the job with the user break.
    void RunJob()
    {
        for (;;) {
            {
                std::lock_guard<std::mutex> l(journal.m);
                journal.jobSteps++;
            }
            if (gate.WaitBriefly())
                return;
            while (CommandPending()) {
                WorkCmd* c = GetCommand();
                journal.Took(c->code);
                if (c->code == CMD_EXIT) {
                    SetStateBits(stateExit);
                    exitCmd = c; // answered once the job has ended
                } else if (c->code == CMD_STOP) {
                    SetStateBits(stateBreak);
                    stopCmd = c; // answered after the work: when the job has stopped
                } else {
                    Execute(c);
                }
            }
            if (GetState() & (stateExit | stateBreak)) {
                ClearStateBits(stateBusy);
                if (stopCmd) {
                    stopCmd->Reply();
                    stopCmd = nullptr;
                }
                throw Error_t(ERR_USER_BREAK);
            }
        }
    }

    Journal& journal;
    Gate& gate;
    std::atomic<double> feedOverride{100.0};
    WorkCmd* exitCmd = nullptr;
    WorkCmd* stopCmd = nullptr;
};

} // namespace

TEST(MailBox, DeliversOldestFirstAcrossThreads)
{
    MailBox box, back;
    Message a, b, c;
    std::thread t([&] {
        a.Send(&back, &box);
        b.Send(&back, &box);
        c.Send(&back, &box);
    });
    EXPECT_EQ(box.WaitForMessage(), &a);
    EXPECT_EQ(box.WaitForMessage(), &b);
    Message* m = box.WaitForMessage();
    EXPECT_EQ(m, &c);
    t.join();
    EXPECT_EQ(c.GetState(), Message::StateReceived);
    EXPECT_EQ(c.GetSender(), &back);
    EXPECT_EQ(c.GetTarget(), &box);
    EXPECT_TRUE(box.IsEmpty());

    // A reply goes back to the sender's box.
    m->Reply();
    EXPECT_FALSE(back.IsEmpty());
    EXPECT_EQ(back.WaitForMessage(), &c);
    EXPECT_EQ(c.GetSender(), &box);
}

TEST(MailBox, ReaderSleepsUntilAMessageArrives)
{
    MailBox box, back;
    Message msg;
    std::atomic<bool> got{false};
    std::thread reader([&] {
        EXPECT_EQ(box.WaitForMessage(), &msg);
        got = true;
    });
    std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(got.load());
    msg.Send(&back, &box);
    reader.join();
    EXPECT_TRUE(got.load());
}

TEST(MailBox, RemainingMessagesAreDeletedWithTheBox)
{
    struct Counted : Message {
        explicit Counted(int& n_) : n(n_) {}
        ~Counted() override { n++; }
        int& n;
    };
    int deleted = 0;
    {
        MailBox box, back;
        (new Counted(deleted))->Send(&back, &box);
        (new Counted(deleted))->Send(&back, &box);
    }
    EXPECT_EQ(deleted, 2);
}

TEST(MailBoxDeathTest, SendingAMessageInFlightIsFatal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            MailBox box;
            Message m;
            m.Send(&box, &box);
            m.Send(&box, &box);
        },
        "Message::Send\\(\\) state error");
    EXPECT_DEATH(
        {
            Message m;
            m.Reply();
        },
        "Message::Reply\\(\\) state error");
}

TEST(WorkerThread, WithoutStartACommandReturnsAtOnce)
{
    Journal j;
    Gate g;
    ToyMachine m(j, g);
    EXPECT_FALSE(m.IsStarted());
    m.SetFeedOverride(50);
    m.RunProgram();
    EXPECT_EQ(m.GetFeedOverride(), 100.0);
    EXPECT_EQ(m.GetState(), 0);
    std::lock_guard<std::mutex> l(j.m);
    EXPECT_TRUE(j.codes.empty());
}

TEST(WorkerThread, CallerBlocksUntilItsOwnMessageComesBack)
{
    Journal j;
    Gate g;
    ToyMachine m(j, g);
    ASSERT_TRUE(m.Start());
    EXPECT_TRUE(m.IsStarted());
    m.SetFeedOverride(42);
    // The worker wrote a plain field before answering.
    EXPECT_EQ(m.lastOverrideSeen, 42);
    EXPECT_EQ(m.GetFeedOverride(), 42);
    m.SetFeedOverride(77);
    m.SetFeedOverride(13);
    EXPECT_EQ(m.lastOverrideSeen, 13);
    std::lock_guard<std::mutex> l(j.m);
    EXPECT_EQ(j.codes, (std::vector<int>{CMD_FEED_OVERRIDE, CMD_FEED_OVERRIDE, CMD_FEED_OVERRIDE}));
}

TEST(WorkerThread, AnswerFirstCommandReturnsBeforeTheWork)
{
    EXPECT_TRUE(WorkCmd::IsAnsweredFirst(CMD_RUN));
    EXPECT_TRUE(WorkCmd::IsAnsweredFirst(CMD_JOG));
    EXPECT_TRUE(WorkCmd::IsAnsweredFirst(CMD_MOVE));
    EXPECT_TRUE(WorkCmd::IsAnsweredFirst(CMD_HOME));
    EXPECT_FALSE(WorkCmd::IsAnsweredFirst(CMD_STOP));
    EXPECT_FALSE(WorkCmd::IsAnsweredFirst(CMD_EXIT));

    Journal j;
    Gate g;
    ToyMachine m(j, g);
    ASSERT_TRUE(m.Start());
    {
        // The MDI text lives on this stack only until RunMdi returns.
        wxString text = "G0 X10";
        m.RunMdi(text);
        text = "overwritten";
    }
    // Returned while the job runs: busy, not complete, the gate still shut.
    EXPECT_TRUE(m.IsBusy());
    EXPECT_FALSE(m.GetState() & BackEnd::stateComplete);
    // A second start while busy is answered and dropped.
    m.RunProgram();
    // Commands are served between the job's steps meanwhile.
    m.SetFeedOverride(60);
    EXPECT_EQ(m.GetFeedOverride(), 60);
    g.Open();
    ASSERT_TRUE(WaitFor([&] { return !m.IsBusy(); }));
    EXPECT_TRUE(m.GetState() & BackEnd::stateComplete);
    {
        std::lock_guard<std::mutex> l(j.m);
        EXPECT_EQ(j.runResult, 0);
        EXPECT_EQ(j.codes, (std::vector<int>{CMD_RUN, CMD_RUN, CMD_FEED_OVERRIDE}));
    }
    m.SetFeedOverride(61); // orders the worker's writes before our reads
    EXPECT_EQ(m.mdiText, "G0 X10");
}

TEST(WorkerThread, StopReachesARunningJob)
{
    Journal j;
    Gate g; // never opened: the job would run forever
    ToyMachine m(j, g);
    ASSERT_TRUE(m.Start());
    m.RunProgram();
    ASSERT_TRUE(m.IsBusy());
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> l(j.m);
        return j.jobSteps >= 3;
    }));
    m.StopProgram(false); // answered once the job has stopped
    EXPECT_FALSE(m.IsBusy());
    EXPECT_TRUE(m.GetState() & BackEnd::stateBreak);
    ASSERT_TRUE(WaitFor([&] { return (m.GetState() & BackEnd::stateError) != 0; }));
    std::lock_guard<std::mutex> l(j.m);
    EXPECT_EQ(j.runResult, ERR_USER_BREAK);
}

TEST(WorkerThread, ExitReachesARunningJobAndTheJoinReturns)
{
    Journal j;
    Gate g;
    {
        ToyMachine m(j, g);
        ASSERT_TRUE(m.Start());
        m.RunProgram();
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard<std::mutex> l(j.m);
            return j.jobSteps >= 2;
        }));
    } // the destructor sends the exit command and joins
    std::lock_guard<std::mutex> l(j.m);
    EXPECT_EQ(j.runResult, ERR_USER_BREAK);
    EXPECT_EQ(j.codes.back(), CMD_EXIT);
}

namespace {

// A worker that, after its first command, does not read its mailbox until
// the test lets it (a machine stuck in work that serves nothing).
class DeafWorker : public WorkerThread {
public:
    ~DeafWorker() override { Shutdown(); }
    std::atomic<bool> deaf{true};
    std::mutex m;
    std::vector<int> taken; // guarded by m

protected:
    void ThreadLoop() override
    {
        bool first = true;
        for (;;) {
            WorkCmd* cmd = GetCommand();
            {
                std::lock_guard<std::mutex> l(m);
                taken.push_back(cmd->code);
            }
            const int code = cmd->code;
            cmd->Reply();
            if (code == CMD_EXIT)
                return;
            if (first)
                while (deaf.load())
                    std::this_thread::sleep_for(1ms);
            first = false;
        }
    }
};

} // namespace

// The caller never waits without a bound: a command the worker does not take
// is taken back unexecuted after the bound; one it takes is waited for.
TEST(WorkerThread, ACommandTheWorkerDoesNotTakeIsTakenBackAfterItsBound)
{
    DeafWorker w;
    ASSERT_TRUE(w.Start());
    WorkCmd run(CMD_RUN);
    EXPECT_TRUE(w.SendCommand(run));
    WorkCmd stop(CMD_STOP);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(w.SendCommand(stop, 200));
    const auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(waited, 150ms);
    EXPECT_LT(waited, 5s);
    EXPECT_EQ(stop.GetState(), Message::StateNew);
    w.deaf = false;
    WorkCmd feed(CMD_FEED_OVERRIDE);
    EXPECT_TRUE(w.SendCommand(feed, 200));
    w.Shutdown();
    std::lock_guard<std::mutex> l(w.m);
    EXPECT_EQ(w.taken, (std::vector<int>{CMD_RUN, CMD_FEED_OVERRIDE, CMD_EXIT}));
}

namespace {

// A worker that hangs at its end: it answers the exit command, then stays
// in its loop until the test lets it go.
class LingeringWorker : public WorkerThread {
public:
    ~LingeringWorker() override { Shutdown(); }
    std::atomic<bool> hold{true};

protected:
    void ThreadLoop() override
    {
        for (;;) {
            WorkCmd* cmd = GetCommand();
            const int code = cmd->code;
            cmd->Reply();
            if (code == CMD_EXIT) {
                while (hold.load())
                    std::this_thread::sleep_for(1ms);
                return;
            }
        }
    }
};

// The owner's end of a worker that `hang` has made hang, on a thread of its
// own: it returns within its bound, leaves the worker running with its
// mailbox and does not free it; once `release` lets the worker go, the
// object is freed and joined.
template <class W>
void ExpectLeftRunningByItsOwner(void (*hang)(W&), void (*release)(W&))
{
    auto owned = std::make_unique<W>();
    ASSERT_TRUE(owned->Start());
    hang(*owned);
    W* left = owned.get();
    std::atomic<bool> returned{false};
    bool freed = true;
    std::thread owner([&] {
        freed = EndMachine(owned, 200);
        returned = true;
    });
    // The bound only keeps a failing case from hanging the program.
    EXPECT_TRUE(WaitFor([&] { return returned.load(); })) << "the owner waits for the hung worker";
    release(*left);
    owner.join();
    EXPECT_FALSE(freed);
    EXPECT_EQ(owned, nullptr);
    EXPECT_TRUE(left->IsStarted()) << "the worker's mailbox was freed under it";
    delete left; // the worker ends now: joined and freed
}

} // namespace

// The fault these guard against: the end of a machine retried the exit
// command without end and joined without a bound, so that a worker that
// hung held the close for ever.
TEST(WorkerThread, AWorkerThatDoesNotTakeTheExitIsLeftRunningAfterTheBound)
{
    ExpectLeftRunningByItsOwner<DeafWorker>(
        [](DeafWorker& w) {
            WorkCmd run(CMD_RUN);
            ASSERT_TRUE(w.SendCommand(run)); // and deaf from then on
        },
        [](DeafWorker& w) { w.deaf = false; });
}

TEST(WorkerThread, AWorkerThatDoesNotEndAfterTheExitIsLeftRunningAfterTheBound)
{
    ExpectLeftRunningByItsOwner<LingeringWorker>([](LingeringWorker&) {},
                                                 [](LingeringWorker& w) { w.hold = false; });
}

TEST(WorkerThread, AnOwnerEndsAWorkerThatEndsAndFreesIt)
{
    auto owned = std::make_unique<LingeringWorker>();
    ASSERT_TRUE(owned->Start());
    owned->hold = false;
    EXPECT_TRUE(EndMachine(owned, 200));
    EXPECT_EQ(owned, nullptr);
}

TEST(WorkerThread, IdleExitAndRepeatedShutdown)
{
    Journal j;
    Gate g;
    ToyMachine m(j, g);
    ASSERT_TRUE(m.Start());
    m.Jog(0, true, 1.0, 10.0, false);
    m.Shutdown();
    EXPECT_TRUE(m.GetState() & BackEnd::stateExit);
    EXPECT_FALSE(m.IsStarted());
    m.Shutdown(); // nothing more to do
    m.SetFeedOverride(5); // returns at once
    EXPECT_EQ(m.GetFeedOverride(), 100.0);
    std::lock_guard<std::mutex> l(j.m);
    EXPECT_EQ(j.codes, (std::vector<int>{CMD_JOG, CMD_EXIT}));
}

TEST(WorkerThread, NeverStartedWorkerIsJoinedCleanly)
{
    Journal j;
    Gate g;
    { ToyMachine m(j, g); }
    std::lock_guard<std::mutex> l(j.m);
    EXPECT_TRUE(j.codes.empty());
}

TEST(BackEnd, DefaultsAndCurrentPointer)
{
    BackEnd b;
    EXPECT_TRUE(b.Start());
    EXPECT_EQ(b.GetFeedOverride(), 100.0);
    EXPECT_EQ(b.GetSpindleOverride(), 100.0);
    EXPECT_FALSE(b.IsBusy());
    EXPECT_FALSE(b.IsHandwheelJogActive());
    EXPECT_EQ(b.GetEstopState(), 0);
    AxisVector p;
    p[0] = 3;
    b.GetActualPosition(p);
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(b.OnProgress(1000), 0);

    ASSERT_EQ(currentBackEnd.load(), nullptr);
    EXPECT_FALSE(CurrentBackEndInput(7));
    Journal j;
    Gate g;
    ToyMachine m(j, g);
    currentBackEnd = &m;
    EXPECT_TRUE(CurrentBackEndInput(7));
    EXPECT_FALSE(CurrentBackEndInput(1));
    currentBackEnd = nullptr;
}
