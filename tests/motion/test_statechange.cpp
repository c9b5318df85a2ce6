/*
 * Drives the pooled records that carry machine commands from the point where they are queued to
 * the point where they change a MachineState. A record is taken from a fixed pool, linked into a
 * StateChangeList or a trace entry, and goes back to the pool when it is executed or cleared. The
 * trace buffer delays execution: changes are written under a 16-bit reference number and take
 * effect when a read reaches that number. The pool is shared by the whole process, so it is
 * initialised before each test and counted afterwards.
 */
#include <gtest/gtest.h>

#include <vector>

#include "assertcapture.h"
#include "config/errors.h"
#include "machine/machineparams.h"
#include "machine/offsetmapping.h"
#include "motion/machinestate.h"
#include "motion/tracebuffer.h"
#include "motionenv.h"
#include "motion/surfacemapping.h"

using motiontest::Vec;

namespace {

// Init must run before a test takes a record. The count in TearDown comes after the test body and
// its local lists and buffers are gone, so each test has to execute, clear or dispose what it
// took.
class StateChangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        motiontest::ResetMachine();
        StateChange::Init();
    }
    void TearDown() override
    {
        EXPECT_EQ(StateChange::CountFree(), StateChange::PoolSize) << "records leaked";
    }
};

// Takes one record from the pool and hands it to the caller, who must pass it on to a list or
// trace buffer, or dispose it; otherwise the leak check in TearDown fails.
StateChange* Change(char code, int number, double value, bool flag = false)
{
    StateChange* r = StateChange::Clone(NcCommand(code, number, value, flag));
    return r;
}

} // namespace

TEST_F(StateChangeTest, PoolHandsOutEveryRecordOnceThenStopsTheRun)
{
    std::vector<StateChange*> taken;
    for (int i = 0; i < StateChange::PoolSize; i++) {
        StateChange* r = StateChange::GetNew();
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->isUsed);
        EXPECT_EQ(r->next, nullptr);
        taken.push_back(r);
    }
    EXPECT_EQ(StateChange::CountFree(), 0);
    EXPECT_GT(taken.back()->serial, taken.front()->serial);
    try {
        // With the pool empty, GetNew must throw and not return null, so callers get no null
        // record to test for.
        StateChange::GetNew();
        ADD_FAILURE() << "exhausted pool handed out a record";
    } catch (const Error_t& e) {
        EXPECT_EQ(e.GetCode(), ERR_STATECHANGE_POOL);
    }
    // One record back makes exactly one more available.
    taken.back()->Dispose();
    // If the second Dispose linked the record again, the count would be 2 and the same record
    // could be handed out to two owners.
    taken.back()->Dispose(); // twice: in the free list once
    EXPECT_EQ(StateChange::CountFree(), 1);
    taken.back() = StateChange::GetNew();
    EXPECT_THROW(StateChange::GetNew(), Error_t);
    for (StateChange* r : taken)
        r->Dispose();
}

TEST_F(StateChangeTest, ListsQueueTransferAndClear)
{
    StateChangeList a, b;
    EXPECT_TRUE(a.IsEmpty());
    b.Transfer(a); // empty: nothing
    EXPECT_TRUE(b.IsEmpty());

    StateChange* r1 = Change('M', 3, 0);
    StateChange* r2 = Change('T', -1, 5);
    a.Add(r1);
    a.Add(r2);
    b.Transfer(a); // into an empty list: takes head and tail
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(b.GetHead(), r1);
    EXPECT_EQ(b.Count(), 2);
    a.Add(Change('S', -1, 1000));
    // The target already holds M and T, so S must come third; execution order depends on this.
    b.Transfer(a); // behind the tail, order kept
    ASSERT_EQ(b.Count(), 3);
    EXPECT_EQ(b.GetHead()->next->next->command.code, 'S');

    {
        qvtest::AssertCapture asserts;
        // A record has a single next link, so adding it to a second list would corrupt the first.
        // Add refuses it and leaves the target list unchanged, as it does for a record already
        // back in the pool.
        a.Add(r1); // still linked in b
        EXPECT_TRUE(asserts.Contains("StateChangeList add error"));
        StateChange* free = StateChange::GetNew();
        free->Dispose();
        a.Add(free); // not in use
        EXPECT_EQ(asserts.Count(), 2u);
        EXPECT_TRUE(a.IsEmpty());
    }
    const int freeBefore = StateChange::CountFree();
    b.Clear();
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_EQ(StateChange::CountFree(), freeBefore + 3);
}

TEST_F(StateChangeTest, ExecuteAllAppliesInOrderAndReportsG)
{
    MachineState s("View");
    StateChangeList list;
    // The result tells whether a G command was among the executed records: false for an empty list
    // and for M and T, true once G91 is included below.
    EXPECT_FALSE(list.ExecuteAll(s));
    list.Add(Change('M', 3, 0));
    list.Add(Change('T', -1, 5));
    EXPECT_FALSE(list.ExecuteAll(s));
    EXPECT_TRUE(s.TestModeBit(MODE_SPINDLE_CW));
    EXPECT_EQ(s.GetVar(49), 5);
    EXPECT_TRUE(list.IsEmpty());

    list.Add(Change('#', 500, 1.5));
    list.Add(Change('#', 500, 2.5)); // the later one wins
    list.Add(Change('G', 91, 91, true));
    EXPECT_TRUE(list.ExecuteAll(s));
    EXPECT_EQ(s.GetVar(500), 2.5);
    EXPECT_TRUE(s.TestModeBit(MODE_INCREMENTAL));
}

TEST_F(StateChangeTest, CommandWordsOnTheState)
{
    MachineState s("View");
    // Runs one command directly on the state, without a pool record or list.
    auto exec = [&](char code, int number, double value, bool flag = false) {
        ExecuteStateChange(s, NcCommand(code, number, value, flag));
    };
    // G codes and the G variable.
    exec('G', 20, 20, true);
    EXPECT_TRUE(s.TestModeBit(MODE_INCH));
    EXPECT_EQ(s.GetVar(36), 20);
    // The mode follows the number, here 62, while the value carries the G code that was
    // programmed, 64.
    exec('G', 62, 64, true);
    EXPECT_TRUE(s.TestModeBit(MODE_CONTINUOUS));
    exec('G', 51, 51, true);
    EXPECT_TRUE(s.TestModeBit(MODE_SCALING));
    exec('G', 68, 68, true);
    EXPECT_TRUE(s.TestModeBit(MODE_ROTATION));
    // With a value of 0 the G variable #36 takes the number, 2. In the next call the number is -1
    // and the value, 1, is taken.
    exec('G', 2, 0);
    EXPECT_EQ(s.GetVar(36), 2);
    exec('G', -1, 1);
    EXPECT_EQ(s.GetVar(36), 1);
    const uint32_t word = s.GetModeWord();
    exec('G', 41, 41);
    EXPECT_EQ(s.GetModeWord(), word);
    EXPECT_EQ(s.GetVar(36), -1);
    exec('G', 1, 1);
    exec('G', 69, 69, false);
    EXPECT_FALSE(s.GetMdiMode());
    EXPECT_EQ(s.GetVar(36), -1); // left alone
    // Work offsets count from G54 = 1, so G55 is number 2, while GetOwnTransformation counts from
    // 0 and needs index 1.
    exec('G', 55, 55);
    EXPECT_EQ(s.GetCurrTransNum(), 2);
    EXPECT_EQ(s.GetActiveTransformation(), &s.GetOwnTransformation(1));
    EXPECT_EQ(s.GetVar(36), 55);
    s.SetCurrTool(1, 0, 10);
    // G43 adds the length of the current tool, 10 as set above, to the Z of the active work
    // offset.
    exec('G', 43, 43, true);
    EXPECT_TRUE(s.TestModeBit(MODE_TOOL_LENGTH));
    EXPECT_NEAR(s.GetActiveTransformation()->GetTotalOffset()[2], motiontest::WorkOffset(2)[2] + 10,
                1e-12);

    // M codes.
    exec('M', 4, 0);
    EXPECT_TRUE(s.TestModeBit(MODE_SPINDLE_CCW));
    // The two spindle directions exclude each other: M3 has to clear the bit M4 set. The coolant
    // bits below are independent, and M9 clears both.
    exec('M', 3, 0);
    EXPECT_TRUE(s.TestModeBit(MODE_SPINDLE_CW));
    EXPECT_FALSE(s.TestModeBit(MODE_SPINDLE_CCW));
    exec('M', 5, 0);
    EXPECT_FALSE(s.TestModeBit(MODE_SPINDLE_CW));
    exec('M', 7, 0);
    exec('M', 8, 0);
    EXPECT_TRUE(s.TestModeBit(MODE_COOLANT_M7) && s.TestModeBit(MODE_COOLANT_M8));
    exec('M', 9, 0);
    EXPECT_FALSE(s.TestModeBit(MODE_COOLANT_M7) || s.TestModeBit(MODE_COOLANT_M8));
    exec('M', 14, 0);
    EXPECT_TRUE(s.TestModeBit(MODE_PEN_DOWN));
    exec('M', 15, 0);
    EXPECT_FALSE(s.TestModeBit(MODE_PEN_DOWN));
    exec('M', 50, 0, true);
    exec('M', 51, 0, true);
    exec('M', 53, 0, true);
    EXPECT_TRUE(s.TestModeBit(MODE_FEED_LOCK) && s.TestModeBit(MODE_SPINDLE_LOCK) &&
                s.TestModeBit(MODE_DEFERRED_STOP));
    s.SetVar(920, 7.9);
    s.SetVar(921, 2);
    s.SetVar(925, 33);
    // M6 takes the new tool from variables: number from #920, cut from 7.9 to 7, place from #921
    // and length from #925. They must be set before the command runs.
    exec('M', 6, 0);
    EXPECT_EQ(s.GetToolNumber(), 7);
    EXPECT_EQ(s.GetToolPlace(), 2);
    EXPECT_EQ(s.GetToolLength(), 33);

    // Variables, P words, T and plain words.
    exec('#', 20, 4);
    EXPECT_EQ(s.GetVar(20), 4);
    exec('#', 50, 4); // programs assign #0..#29 and #100..#999 only
    EXPECT_EQ(s.GetVar(50), 0);
    exec('P', 3, 8);
    EXPECT_EQ(s.GetVar(59), 8);
    // P with number 3 lands in #59, and P without a number (-1) in #45. Number 12 must not fall
    // back to #45.
    exec('P', 12, 9);
    EXPECT_EQ(s.GetVar(45), 0);
    exec('P', -1, 9);
    EXPECT_EQ(s.GetVar(45), 9);
    exec('T', -1, 11);
    EXPECT_EQ(s.GetVar(49), 11);
    exec('S', -1, 12000);
    EXPECT_EQ(s.GetVar(48), 12000);
    exec('z', -1, -3);
    EXPECT_EQ(s.GetVar(66), -3);
    exec('R', -1, 2.5);
    EXPECT_EQ(s.GetVar(47), 2.5);
    // The number of a 'b' record is a set of sign bits, one per axis direction flag, and its value
    // is not used here.
    exec('b', 0x5, 0);
    EXPECT_EQ(s.GetBacklashSigns(), 0x5u);
    EXPECT_EQ(s.GetVar(63), 0); // not taken as a variable
}

TEST_F(StateChangeTest, ArcStartAndBacklashRecords)
{
    MachineState s("View");
    StateChange* arc = Change('G', 3, 0);
    arc->start = Vec(4, 5, 6);
    StateChange* bl = StateChange::New('b', 0);
    // New takes just a code and a value, so the sign bits are filled in afterwards.
    bl->command.number = 0x3;
    StateChangeList list;
    list.Add(arc);
    list.Add(bl);
    EXPECT_TRUE(list.ExecuteAll(s));
    EXPECT_EQ(s.GetArcStart().y, 5);
    EXPECT_EQ(s.GetVar(36), 3);
    EXPECT_EQ(s.GetBacklashSigns(), 0x3u);
}

TEST_F(StateChangeTest, SurfaceMappingOnlyOnAWorkOffset)
{
    SurfaceMapping& map = GetSurfaceMapping();
    ASSERT_TRUE(map.SetBoundaries(0, 0, 10, 10, 2, 2));
    MachineState s("View");
    // No offset has been selected yet, so the state is still on G53, where mapping must not be
    // switched on.
    ExecuteStateChange(s, NcCommand('L', 49, 0, true)); // G53: stays off
    EXPECT_FALSE(s.TestModeBit(MODE_SURFACE_MAP));
    s.SetCurrOffsetFromFile(1);
    ExecuteStateChange(s, NcCommand('L', 49, 0, true));
    EXPECT_TRUE(s.TestModeBit(MODE_SURFACE_MAP));
    EXPECT_TRUE(s.GetActiveTransformation()->IsMappingActive());
    // The switch is also stored with the offset itself. That stored flag is what lets the return
    // to offset 1 below turn the mapping on again.
    EXPECT_TRUE(GetOffsetSurfaceMapping(1));
    EXPECT_TRUE(s.AreOffsetsModified());
    // The switch of the offset brings the mapping back with it.
    s.SetCurrOffsetFromFile(2);
    EXPECT_FALSE(s.TestModeBit(MODE_SURFACE_MAP));
    s.SetCurrOffsetFromFile(1);
    EXPECT_TRUE(s.TestModeBit(MODE_SURFACE_MAP));
    ExecuteStateChange(s, NcCommand('L', 49, 0, false));
    EXPECT_FALSE(s.TestModeBit(MODE_SURFACE_MAP));
    EXPECT_FALSE(GetOffsetSurfaceMapping(1));
    // The map is a global object; clearing it keeps this grid out of later tests.
    map.Clear();
}

// ------------------------------------------------------------ trace buffer

TEST_F(StateChangeTest, TraceBufferSizeAndReferenceOrder)
{
    struct Case {
        // These sizes fit the smallest power of two from 512 up that is larger than twice the
        // request: 2*255 = 510 fits in 512, while 2*256 = 512 already needs 1024.
        int n, size;
    } cases[] = {{0, 512}, {255, 512}, {256, 1024}, {1000, 2048}};
    for (const Case& c : cases) {
        TraceBuffer t;
        t.Init(c.n, 0);
        EXPECT_EQ(t.GetSize(), c.size) << c.n;
    }
    // The result is the difference taken as a signed 16-bit number, so order survives the wrap:
    // 0x0002 - 0xFFFE is 4. Exactly half the circle apart, 0x8000, counts as -32768, meaning
    // behind.
    EXPECT_EQ(TraceBuffer::CmpRefNum(0x0002, 0xFFFE), 4);
    EXPECT_EQ(TraceBuffer::CmpRefNum(0xFFFE, 0x0002), -4);
    EXPECT_EQ(TraceBuffer::CmpRefNum(100, 100), 0);
    EXPECT_EQ(TraceBuffer::CmpRefNum(0x8001, 0x0001), -32768);
}

TEST_F(StateChangeTest, TraceBufferAppliesChangesWhenTheControllerPassesThem)
{
    MachineState real("Real");
    TraceBuffer t(&real);
    t.Init(100, 9);
    EXPECT_TRUE(t.IsEmpty());
    t.Write(10, 1, 11.0, Change('#', 500, 1));
    t.Write(10, 2, 12.0, Change('#', 501, 2)); // same ref: one entry
    t.Write(11, 3, 13.0, Change('#', 502, 3));
    EXPECT_FALSE(t.IsEmpty());

    // Below every written reference: nothing of the later entries.
    EXPECT_EQ(t.Read(9), 0.0);
    EXPECT_EQ(real.GetCurrentLine(), 0);
    EXPECT_EQ(real.GetVar(500), 0);

    // On the first entry: both of its changes, its line and value.
    EXPECT_EQ(t.Read(10), 12.0);
    EXPECT_EQ(real.GetCurrentLine(), 2);
    EXPECT_EQ(real.GetVar(500), 1);
    EXPECT_EQ(real.GetVar(501), 2);
    EXPECT_EQ(real.GetVar(502), 0);

    // A later write to the entry just read is executed by the next read.
    t.Write(11, 4, 14.0, nullptr);
    t.Write(12, 5, 15.0, nullptr);
    EXPECT_EQ(t.Read(11), 14.0);
    EXPECT_EQ(real.GetVar(502), 3);
    t.Write(12, 6, 16.0, Change('#', 503, 4));
    EXPECT_EQ(t.Read(11), 14.0); // stays between 11 and 12
    EXPECT_EQ(real.GetVar(503), 0);
    EXPECT_EQ(t.Read(12), 16.0);
    EXPECT_EQ(real.GetVar(503), 4);
    EXPECT_EQ(real.GetCurrentLine(), 6);
    EXPECT_TRUE(t.IsEmpty());
}

TEST_F(StateChangeTest, TraceBufferReferencesWrapAt16Bits)
{
    MachineState real("Real");
    TraceBuffer t(&real);
    t.Init(10, 0xFFFE);
    t.Write(0xFFFF, 1, 1.0, Change('#', 510, 1));
    t.Write(0x0000, 2, 2.0, Change('#', 511, 1));
    t.Write(0x0001, 3, 3.0, Change('#', 512, 1));
    // Reading 0x0000 also passes 0xFFFF, which is older despite its larger number; 0x0001 is still
    // ahead.
    EXPECT_EQ(t.Read(0x0000), 2.0);
    EXPECT_EQ(real.GetVar(511), 1);
    EXPECT_EQ(real.GetVar(512), 0);
    EXPECT_EQ(t.Read(0x0001), 3.0);
    EXPECT_EQ(real.GetVar(512), 1);
}

TEST_F(StateChangeTest, TraceBufferListsAndClear)
{
    MachineState real("Real");
    TraceBuffer t(&real);
    t.Init(10, 0);
    StateChangeList queue;
    queue.Add(Change('M', 3, 0));
    queue.Add(Change('#', 520, 7));
    // WriteList takes over the records and leaves the queue empty, so ownership stays in one
    // place.
    t.WriteList(1, 10, 0.0, queue);
    EXPECT_TRUE(queue.IsEmpty());
    t.Write(2, 11, 0.0, Change('#', 521, 7));
    EXPECT_LT(StateChange::CountFree(), StateChange::PoolSize);
    t.Clear(5, 42);
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_EQ(StateChange::CountFree(), StateChange::PoolSize); // disposed, not executed
    EXPECT_EQ(t.Read(5), 0.0);
    EXPECT_EQ(real.GetCurrentLine(), 42);
    EXPECT_FALSE(real.TestModeBit(MODE_SPINDLE_CW));
    EXPECT_EQ(real.GetVar(520), 0);
}

TEST_F(StateChangeTest, TraceBufferReportsMisuseWithoutLosingChanges)
{
    qvtest::AssertCapture asserts;
    MachineState real("Real");
    TraceBuffer t(&real);
    t.Init(0, 0); // 512 entries
    // The starting reference 0 occupies one of the 512 entries, so 511 writes fill the rest
    // without a report.
    for (int ref = 1; ref <= 511; ref++)
        t.Write(ref, ref, ref, nullptr);
    EXPECT_EQ(asserts.Count(), 0u);
    // The next reference would catch up with the reader: it joins the last
    // entry and its change is kept.
    t.Write(512, 512, 512.0, Change('#', 530, 1));
    EXPECT_TRUE(asserts.Contains("TraceBuffer write overflow"));
    EXPECT_EQ(t.Read(512), 512.0);
    EXPECT_EQ(real.GetVar(530), 1);

    asserts.Clear();
    t.Write(100, 1, 0.0, nullptr); // backwards
    EXPECT_TRUE(asserts.Contains("TraceBuffer write refNum decreased"));
    // Empties the buffer so that no record is left over for the leak check.
    t.Clear(0, 0);
}
