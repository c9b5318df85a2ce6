// The sharing between a machine worker and the GUI thread: the worker
// streams and reads back the trace buffer, executing state changes into the
// machine state, while the GUI thread polls the mode word, the line, the tool
// and the torch-height flags of that state, and reads its work offset under
// the state's lock; state-change records are taken and returned from two
// threads.  Run under ThreadSanitizer these must stay free of data races.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "machine/machineparams.h"
#include "motion/frontend.h"
#include "motion/machinestate.h"
#include "motion/tracebuffer.h"
#include "motionenv.h"

namespace {

class StateThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        motiontest::ResetMachine();
        StateChange::Init();
    }
};

} // namespace

TEST_F(StateThreadsTest, WorkerAppliesChangesWhileTheGuiPolls)
{
    MachineState real("Real");
    TraceBuffer trace(&real);
    trace.Init(64, 0);
    constexpr int Steps = 4000;
    std::atomic<bool> done{false};
    std::atomic<long> polls{0};
    // The GUI thread polls once before the worker begins, and once more
    // while the worker stands half-way, however the threads are scheduled.
    auto waitForPollAfter = [&polls](long seen) {
        while (polls.load() <= seen)
            std::this_thread::yield();
    };

    std::thread worker([&] {
        waitForPollAfter(0);
        int ref = 0;
        for (int i = 1; i <= Steps; i++) {
            if (i == Steps / 2)
                waitForPollAfter(polls.load());
            ref = (ref + 1) & 0xFFFF;
            StateChange* c = StateChange::Clone(NcCommand('M', (i % 2) ? 3 : 5, 0));
            trace.Write(ref, i, i * 0.5, c);
            if (i % 7 == 0)
                trace.Write(ref, i, i * 0.5, StateChange::Clone(NcCommand('T', -1, i)));
            // The controller runs some positions behind.
            if (i > 16)
                trace.Read((ref - 16) & 0xFFFF);
        }
        trace.Read(ref);
        done = true;
    });

    int lastLine = 0;
    bool linesMonotonic = true;
    do {
        const uint32_t word = real.GetModeWord();
        const int line = real.GetCurrentLine();
        (void)word;
        if (line < lastLine)
            linesMonotonic = false;
        lastLine = line;
        (void)real.GetToolNumber();
        polls++;
    } while (!done.load());
    worker.join();
    EXPECT_GE(polls.load(), 2);
    EXPECT_TRUE(linesMonotonic);
    EXPECT_EQ(real.GetCurrentLine(), Steps);
    EXPECT_FALSE(real.TestModeBit(MODE_SPINDLE_CW)); // the last change was M5
    EXPECT_EQ(real.GetVar(49), (Steps / 7) * 7);
    EXPECT_TRUE(trace.IsEmpty());
    EXPECT_EQ(StateChange::CountFree(), StateChange::PoolSize);
}

// The work offset the window shows while a worker changes offsets: read
// under the state's lock, every reading is one whole offset (G54 or G55),
// never a half-made mix.  The worker either switches the live view between
// G54 and G55 through the trace, or works on an interpreter's copy in MDI
// mode, which selects its offsets on the global work-offset transformations
// that the live view shows.
class WorkOffsetReadTest : public StateThreadsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(WorkOffsetReadTest, TheWindowReadsAWholeWorkOffsetWhileTheWorkerChangesOffsets)
{
    const bool throughTrace = GetParam();
    MachineParams& mp = GetMachineParams();
    for (int a = 0; a < NumAxes; a++) {
        mp.WorkOffset[0][a] = 10.0 + a;
        mp.WorkOffset[1][a] = -250.0 - a;
    }
    MachineState real("Real", true);
    real.SetCurrOffsetFromFile(1);
    ASSERT_TRUE(real.GetMdiMode());
    MachineState copy(real, ".parser");
    TraceBuffer trace(&real);
    trace.Init(64, 0);
    constexpr int Steps = 3000;
    std::atomic<bool> done{false};
    std::atomic<long> reads{0};
    std::thread worker([&] {
        int ref = 0;
        for (int i = 1; i <= Steps; i++) {
            // Let the window read between the changes.
            for (const long seen = reads.load(); reads.load() == seen && i % 64 == 0;)
                std::this_thread::yield();
            const int g = i % 2 ? 55 : 54;
            if (throughTrace) {
                ref = (ref + 1) & 0xFFFF;
                trace.Write(ref, i, 0, StateChange::Clone(NcCommand('G', g, g)));
                trace.Read(ref);
            } else {
                copy.SetCurrOffsetFromFile(g - 53);
            }
        }
        done = true;
    });
    long mixed = 0;
    AxisVector firstMixed;
    while (!done.load()) {
        AxisVector work;
        {
            StateLock lock(real);
            work = real.GetActiveTransformation()->ToWorkpiece(AxisVector());
        }
        bool g54 = true, g55 = true;
        for (int a = 0; a < NumAxes; a++) {
            g54 = g54 && work[a] == -(10.0 + a);
            g55 = g55 && work[a] == 250.0 + a;
        }
        if (!g54 && !g55 && mixed++ == 0)
            firstMixed = work;
        reads++;
    }
    worker.join();
    EXPECT_EQ(mixed, 0) << "first mixed reading X" << firstMixed[0] << " Y" << firstMixed[1] << " Z"
                        << firstMixed[2];
    EXPECT_GT(reads.load(), Steps / 64);
    // The last change was G54.
    EXPECT_EQ((throughTrace ? real : copy).GetCurrTransNum(), 1);
    EXPECT_EQ(StateChange::CountFree(), StateChange::PoolSize);
}

INSTANTIATE_TEST_SUITE_P(Writers, WorkOffsetReadTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "TheTraceOnTheLiveView" : "AnInterpreterCopyInMdiMode";
                         });

TEST_F(StateThreadsTest, PoolIsSharedSafelyByTwoThreads)
{
    auto churn = [] {
        StateChangeList list;
        for (int round = 0; round < 200; round++) {
            for (int k = 0; k < 20; k++)
                list.Add(StateChange::New('S', k));
            StateChangeList moved;
            moved.Transfer(list);
            moved.Clear();
        }
    };
    std::thread a(churn), b(churn);
    a.join();
    b.join();
    EXPECT_EQ(StateChange::CountFree(), StateChange::PoolSize);
}

TEST_F(StateThreadsTest, TorchFlagsReadWhileTheWorkerSwitches)
{
    MachineState s("Real");
    ThcState thc;
    thc.SetMachineState(&s);
    thc.SetEnable(true);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        thc.BeginProgram();
        for (int i = 0; i < 2000; i++) {
            thc.ProgramOn();
            thc.TakeChanged();
            thc.ProgramOff();
        }
        thc.EndProgram();
        done = true;
    });
    while (!done.load()) {
        (void)thc.IsOn();
        (void)thc.IsActive();
        (void)s.TestModeBit(MODE_THC_PROGRAM);
    }
    worker.join();
    EXPECT_TRUE(thc.IsOn());
    EXPECT_FALSE(thc.IsActive());
}
