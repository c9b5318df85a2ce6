// Send window, acknowledgement and repeat of one module, on the manual
// driver clock, with an adapter that captures what would go on the wire.
#include "driver/src/netinterface.h"
#include "driver/src/networkbuffer.h"
#include "tests/driver/drivertestutil.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace drvtest;
using Bytes = std::vector<uint8_t>;

class CaptureAdapter : public InterfaceInfo {
public:
    int Send(const uint8_t* b, size_t n) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.emplace_back(b, b + n);
        m_cv.notify_all();
        return int(n);
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames.size();
    }
    bool WaitCount(size_t n, int ms = 2000)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_frames.size() >= n; });
    }
    Bytes At(size_t i)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_frames.at(i);
    }
    // Frames wait in the capture, unread.
    bool FramesWaiting() const override { return unread.load(); }
    std::atomic<bool> unread{false};

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Bytes> m_frames;
};

uint16_t Sn(const Bytes& f) { return GetU16(f.data() + 16); }
uint16_t Len(const Bytes& f) { return GetU16(f.data() + 14); }

class Window : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(jobs.Start());
        nb.CreateTimers(&clock);
        nb.SetJobList(&jobs);
        nb.SetLink(&adapter, own, mod);
        nb.SetModStat(STAT_RESCOM);
        nb.SetModStat(STAT_CONNECTED);
    }

    // A status reply from the module.
    Bytes Reply(uint8_t an, uint8_t ab, uint8_t type = 0, uint16_t gauge = 0, uint16_t ref = 0,
                std::vector<int32_t> values = {}, int L = -1)
    {
        Bytes data(8);
        PutU16(data.data(), gauge);
        PutU16(data.data() + 2, ref);
        for (int32_t v : values) {
            uint8_t b[4];
            PutU32(b, uint32_t(v));
            data.insert(data.end(), b, b + 4);
        }
        if (L >= 0)
            data.resize(size_t(L));
        Bytes f(22);
        ControllerFrame h;
        h.destination = own;
        h.source = mod;
        h.length = uint16_t(data.size() + 2);
        h.sn = ++peerSn;
        h.an = an;
        h.ab = ab;
        h.Write(f.data());
        f[20] = uint8_t(data.size());
        f[21] = type;
        f.insert(f.end(), data.begin(), data.end());
        return f;
    }
    void Deliver(const Bytes& f) { nb.OnFrame(f.data(), f.size()); }
    void AckAll() { Deliver(Reply(uint8_t(nb.GetWindowState().S), 0xFF)); }
    void SendNops(int n)
    {
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(nb.SendNow(ControllerCommand::Nop()));
    }

    ManualClock mc;
    AlarmClock clock;
    JobList jobs;
    CaptureAdapter adapter;
    NetworkBuffer nb;
    MacAddress6 own{0x02, 0, 0, 0, 0, 0x01};
    MacAddress6 mod{0x00, 0x1A, 0x51, 0x00, 0x00, 0x07};
    uint16_t peerSn = 0;
    const int32_t pos[3] = {1, 2, 3};
};

TEST_F(Window, NineRecordsLeaveAfterFiveMillisecondsTheTenthAtOnce)
{
    for (int i = 0; i < 9; ++i)
        ASSERT_TRUE(nb.SendBundled(ControllerCommand::NextPosition(uint16_t(i), pos, 3)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(adapter.Count(), 0u); // time has not moved
    ASSERT_TRUE(RunTimersFor(clock, 4999));
    EXPECT_EQ(adapter.Count(), 0u);
    ASSERT_TRUE(RunTimersFor(clock, 1));
    ASSERT_TRUE(adapter.WaitCount(1));
    Bytes f = adapter.At(0);
    EXPECT_EQ(Len(f), 9 * 10);
    EXPECT_EQ(f.size(), 20u + 90u);
    EXPECT_EQ(Sn(f), 1);
    EXPECT_EQ(MacAddress6({f[0], f[1], f[2], f[3], f[4], f[5]}), mod);
    EXPECT_EQ(MacAddress6({f[6], f[7], f[8], f[9], f[10], f[11]}), own);
    EXPECT_EQ(f[12], 0x15);
    EXPECT_EQ(f[13], 0xB3);
    EXPECT_EQ(f[19], 0xFF);
    EXPECT_EQ(nb.GetWindowState().motionInFlight, 9);

    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(nb.SendBundled(ControllerCommand::NextPosition(uint16_t(i), pos, 3)));
    ASSERT_TRUE(adapter.WaitCount(2)); // no time passed
    EXPECT_EQ(Sn(adapter.At(1)), 2);
    EXPECT_EQ(Len(adapter.At(1)), 100);
}

TEST_F(Window, ARecordThatDoesNotFitOpensTheNextFrame)
{
    uint8_t key[128] = {};
    ASSERT_TRUE(nb.SendBundled(ControllerCommand::UpdateKey(key)));
    ASSERT_TRUE(nb.SendBundled(ControllerCommand::UpdateKey(key))); // 260 > 256 bytes
    ASSERT_TRUE(adapter.WaitCount(1));
    EXPECT_EQ(Len(adapter.At(0)), 130);
    ASSERT_TRUE(RunTimersFor(clock, 5000));
    ASSERT_TRUE(adapter.WaitCount(2));
    EXPECT_EQ(Len(adapter.At(1)), 130);
}

TEST_F(Window, EightFramesInFlightBlockTheNinth)
{
    SendNops(8);
    ASSERT_TRUE(adapter.WaitCount(8));
    auto ninth = std::async(std::launch::async, [&] { return nb.SendNow(ControllerCommand::Nop()); });
    EXPECT_EQ(ninth.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // frame 1 acknowledged alone (an = 1, 7 behind S)
    Deliver(Reply(1, 0x80));
    ASSERT_EQ(ninth.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_TRUE(ninth.get());
    // the gap behind frame 1 makes frame 2 go again at once, then frame 9
    ASSERT_TRUE(adapter.WaitCount(10));
    std::vector<uint16_t> sns;
    for (size_t i = 8; i < 10; ++i)
        sns.push_back(Sn(adapter.At(i)));
    std::sort(sns.begin(), sns.end());
    EXPECT_EQ(sns, (std::vector<uint16_t>{2, 9}));
    auto w = nb.GetWindowState();
    EXPECT_EQ(w.A, 2);
    EXPECT_EQ(w.S, 9);
    EXPECT_EQ(w.inFlight, 8);
}

TEST_F(Window, FullAcknowledgementDropsAllAndStopsTheNoAckTimer)
{
    SendNops(3);
    ASSERT_TRUE(adapter.WaitCount(3));
    AckAll();
    auto w = nb.GetWindowState();
    EXPECT_EQ(w.inFlight, 0);
    EXPECT_EQ(w.A, 4);
    EXPECT_EQ(w.M, 255);
    ASSERT_TRUE(RunTimersFor(clock, 900000));
    EXPECT_EQ(adapter.Count(), 3u); // no repeat
}

TEST_F(Window, AGapInTheBitmapRepeatsTheMissingFrameAtOnce)
{
    SendNops(3);
    ASSERT_TRUE(adapter.WaitCount(3));
    Deliver(Reply(3, 0xBF)); // frame 2 (S-1) missing
    auto w = nb.GetWindowState();
    EXPECT_EQ(w.A, 2);
    EXPECT_EQ(w.inFlight, 2);
    ASSERT_TRUE(adapter.WaitCount(4));
    EXPECT_EQ(Sn(adapter.At(3)), 2);
    Deliver(Reply(3, 0xFF));
    EXPECT_EQ(nb.GetWindowState().inFlight, 0);
}

TEST_F(Window, AcknowledgementsOutsideTheWindowAreIgnored)
{
    SendNops(2);
    ASSERT_TRUE(adapter.WaitCount(2));
    for (uint8_t an : {uint8_t(3), uint8_t(0xFA)}) { // ahead of S, 8 behind S
        Deliver(Reply(an, 0xFF, 0, 55));
        auto w = nb.GetWindowState();
        EXPECT_EQ(w.inFlight, 2) << int(an);
        int level = -1;
        nb.GetStatus(&level, nullptr);
        EXPECT_EQ(level, 0) << int(an); // not decoded either
    }
}

TEST_F(Window, SequenceNumbersWrapLikeAnyOther)
{
    for (int i = 0; i < 65540; i += 4) {
        SendNops(4);
        ASSERT_TRUE(adapter.WaitCount(size_t(i + 4)));
        AckAll();
    }
    EXPECT_EQ(Sn(adapter.At(0x7FFF - 1)), 0x7FFF);
    EXPECT_EQ(Sn(adapter.At(0x8000 - 1)), 0x8000);
    EXPECT_EQ(Sn(adapter.At(0xFFFF - 1)), 0xFFFF);
    EXPECT_EQ(Sn(adapter.At(0x10000 - 1)), 0);
    auto w = nb.GetWindowState();
    EXPECT_EQ(w.S, 4);
    EXPECT_EQ(w.A, 5);
    EXPECT_EQ(w.inFlight, 0);
}

TEST_F(Window, RepliesAreDecodedOnceAndByTheirType)
{
    SendNops(1);
    ASSERT_TRUE(adapter.WaitCount(1));
    Deliver(Reply(1, 0xFF, 0, 7, 0x8123, {10, -20, 30}));
    int32_t p[6], ref;
    nb.GetPositions(p, 3, &ref);
    EXPECT_EQ(ref, int16_t(0x8123)); // sign-extended
    EXPECT_EQ(p[1], -20);
    // same sn again: still acknowledges, changes nothing
    Bytes again = Reply(1, 0xFF, 0, 99, 1, {1, 1, 1});
    PutU16(again.data() + 16, peerSn - 1);
    Deliver(again);
    nb.GetPositions(p, 3, &ref);
    EXPECT_EQ(p[1], -20);
    int level;
    nb.GetStatus(&level, nullptr);
    EXPECT_EQ(level, 7);
    // parameter values leave refNum and the positions alone
    Deliver(Reply(1, 0xFF, 23, 0, 5, {42, 43}));
    int32_t v[2];
    nb.GetParValues(v, 2);
    EXPECT_EQ(v[0], 42);
    EXPECT_EQ(v[1], 43);
    nb.GetPositions(p, 3, &ref);
    EXPECT_EQ(ref, int16_t(0x8123));
    EXPECT_EQ(p[0], 10);
    // L = 8 parameter reply: refNum is taken
    Deliver(Reply(1, 0xFF, 23, 0, 6));
    nb.GetPositions(nullptr, 0, &ref);
    EXPECT_EQ(ref, 6);
}

TEST_F(Window, ShortRepliesOnlyInTheUpdateState)
{
    SendNops(1);
    ASSERT_TRUE(adapter.WaitCount(1));
    Deliver(Reply(1, 0xFF, 15, 4095, 32704, {}, 4)); // L = 4 while connected: size error
    int level;
    nb.GetStatus(&level, nullptr);
    EXPECT_EQ(level, 0);
    nb.SetModStat(STAT_UPDATE);
    Deliver(Reply(1, 0xFF, 15, 4095, 32704, {}, 4));
    nb.GetStatus(&level, nullptr);
    EXPECT_EQ(level, 4095);
    int32_t ref;
    nb.GetPositions(nullptr, 0, &ref);
    EXPECT_EQ(ref, int16_t(32704));
    // a reply claiming more bytes than it has: dropped and counted
    Bytes cut = Reply(1, 0xFF, 0, 11, 0, {1, 2});
    cut.resize(cut.size() - 3);
    uint64_t before = nb.ShortFrames();
    Deliver(cut);
    EXPECT_EQ(nb.ShortFrames(), before + 1);
    nb.GetStatus(&level, nullptr);
    EXPECT_EQ(level, 4095);
}

TEST_F(Window, LevelCountsBufferFlightAndOpenFrame)
{
    for (int i = 0; i < 3; ++i)
        nb.SendBundled(ControllerCommand::NextPosition(uint16_t(i), pos, 3));
    nb.SendBundled(ControllerCommand::Nop());
    int level;
    nb.GetStatus(&level, nullptr);
    EXPECT_EQ(level, 3);
    ASSERT_TRUE(RunTimersFor(clock, 5000));
    ASSERT_TRUE(adapter.WaitCount(1));
    nb.GetStatus(&level, nullptr);
    EXPECT_EQ(level, 3);
    Deliver(Reply(1, 0xFF, 0, 10));
    nb.GetStatus(&level, nullptr);
    EXPECT_EQ(level, 10);
}

TEST_F(Window, IdleLinkSendsAKeepAliveAfterOneSecond)
{
    SendNops(1);
    ASSERT_TRUE(adapter.WaitCount(1));
    AckAll();
    ASSERT_TRUE(RunTimersFor(clock, 999999));
    EXPECT_EQ(adapter.Count(), 1u);
    ASSERT_TRUE(RunTimersFor(clock, 1));
    ASSERT_TRUE(adapter.WaitCount(2));
    Bytes f = adapter.At(1);
    EXPECT_EQ(Len(f), 2);
    EXPECT_EQ(f[20], REC_NOP);
}

TEST_F(Window, SilentModuleIsBrokenAfterTheTwentySixthTimeOut)
{
    int64_t t0 = GetTimeUs();
    SendNops(1);
    ASSERT_TRUE(adapter.WaitCount(1));
    int64_t brokenAt = 0;
    bool sawBad = false;
    for (int step = 0; step < 200 && !brokenAt; ++step) {
        int64_t due = clock.EarliestDue();
        ASSERT_NE(due, INT64_MAX);
        ASSERT_TRUE(RunTimersTo(clock, due));
        ASSERT_TRUE(WaitFor([&] { return jobs.IsIdle(); })); // each repeat leaves before the next
        sawBad = sawBad || nb.ConnectionIsBad();
        if (nb.GetModStat() == STAT_BROKEN)
            brokenAt = GetTimeUs() - t0;
    }
    EXPECT_EQ(brokenAt, 11275000); // 25+50+100+200+400 ms and 21 x 500 ms
    EXPECT_TRUE(sawBad);
    ASSERT_TRUE(adapter.WaitCount(26)); // the first send and 25 repeats
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(adapter.Count(), 26u);
    auto w = nb.GetWindowState();
    EXPECT_EQ(w.inFlight, 0);
    EXPECT_EQ(clock.EarliestDue(), INT64_MAX);
    EXPECT_FALSE(nb.SendBundled(ControllerCommand::Nop()));
}

TEST_F(Window, AnAcceptedReplyRestartsTheTimeOutChain)
{
    SendNops(1);
    ASSERT_TRUE(adapter.WaitCount(1));
    ASSERT_TRUE(RunTimersFor(clock, 175000)); // three time-outs
    EXPECT_EQ(nb.GetWindowState().nack, 3);
    EXPECT_EQ(nb.GetWindowState().noAckTimeout, 200000);
    Deliver(Reply(1, 0x00)); // accepted, acknowledges nothing
    auto w = nb.GetWindowState();
    EXPECT_EQ(w.nack, 0);
    EXPECT_EQ(w.noAckTimeout, 25000);
    EXPECT_EQ(w.inFlight, 1);
}

TEST_F(Window, ABufferGoesToTheAdapterAtMostThirtyTimes)
{
    SendNops(1);
    ASSERT_TRUE(adapter.WaitCount(1));
    for (int i = 0; i < 40; ++i) {
        Deliver(Reply(1, 0x00)); // gap: frame 1 again
        adapter.WaitCount(size_t(std::min(i + 2, 30)), 200);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(adapter.Count(), 30u);
}

TEST_F(Window, ResetStartsNumberingAgainButKeepsTheCommandCounter)
{
    nb.NextCommandNumber();
    nb.NextCommandNumber();
    SendNops(3);
    ASSERT_TRUE(adapter.WaitCount(3));
    nb.SetModStat(STAT_RESCOM);
    EXPECT_EQ(nb.GetWindowState().inFlight, 0);
    nb.SetModStat(STAT_CONNECTED);
    SendNops(2);
    ASSERT_TRUE(adapter.WaitCount(5));
    EXPECT_EQ(Sn(adapter.At(3)), 1);
    EXPECT_EQ(Sn(adapter.At(4)), 2);
    EXPECT_EQ(nb.NextCommandNumber(), 3);
    nb.SetCommandCounter(0xFFFF);
    EXPECT_EQ(nb.NextCommandNumber(), 0); // wraps
}

TEST_F(Window, ModbusReplyIsKeptUntilFetched)
{
    SendNops(1);
    ASSERT_TRUE(adapter.WaitCount(1));
    Bytes f = Reply(1, 0xFF, 29, 0, 0, {0x04030201, 0x08070605});
    Deliver(f);
    uint8_t out[253];
    EXPECT_EQ(nb.GetModbusReply(out, 253), 16);
    EXPECT_EQ(out[0], 0); // bufGauge bytes of the test layout
    EXPECT_EQ(nb.GetModbusReply(out, 253), 0);
    EXPECT_EQ(nb.GetModbusReply(nullptr, 5), 0);
}

TEST_F(Window, EndOfConnectionIsNumberedAndHasNoRecords)
{
    SendNops(1);
    ASSERT_TRUE(adapter.WaitCount(1));
    AckAll();
    EXPECT_TRUE(nb.SendEndCom());
    ASSERT_TRUE(adapter.WaitCount(2));
    Bytes f = adapter.At(1);
    EXPECT_EQ(f.size(), 20u);
    EXPECT_EQ(Len(f), 0xFFFF);
    EXPECT_EQ(Sn(f), 2);
    EXPECT_EQ(f[19], 0xFF);
}

TEST_F(Window, EndOfConnectionWaitsForTheSendThreadOnlySoLong)
{
    jobs.Stop(); // a send thread that takes nothing any more
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(nb.SendEndCom());
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_LT(took, std::chrono::milliseconds(5000));
    nb.Reset(); // the frame leaves the queue with the link state
}

// --- two senders waiting for room ---------------------------------------------------------
// The program's senders of one module, each as it reaches the send window:
// the worker's positions and collected outputs, outputs sent at once (the
// worker, the I/O assignment dialog), the e-stop test's stop condition,
// keep-alives (the hardware dialog's identify, the idle timer, the receive
// thread's answer to a scan reply) and the end of a connection.
struct Sender {
    const char* what;
    std::function<bool(NetworkBuffer&)> send;
    std::string wire; // what it puts on the wire (see WireRecords)
};

std::string RecordBytes(const ControllerCommand& c)
{
    uint8_t b[kMaxRecordBytes];
    c.Write(b);
    return std::string(reinterpret_cast<const char*>(b), c.Size());
}

const int32_t kPosA[3] = {101, 102, 103};
const int32_t kPosB[3] = {201, 202, 203};

std::vector<Sender> ProgramSenders()
{
    const ControllerCommand posA = ControllerCommand::NextPosition(11, kPosA, 3);
    const ControllerCommand posB = ControllerCommand::NextPosition(12, kPosB, 3);
    const ControllerCommand collected = ControllerCommand::OutputSync(13, 4, 1);
    const ControllerCommand outputsOff = ControllerCommand::Outputs(14, 0);
    const ControllerCommand outputsOn = ControllerCommand::Outputs(15, 0x9);
    const ControllerCommand stop = ControllerCommand::StopCondition(1, 0, 1, true);
    const ControllerCommand nop = ControllerCommand::Nop();
    auto bundled = [](ControllerCommand c) { return [c](NetworkBuffer& nb) { return nb.SendBundled(c); }; };
    auto now = [](ControllerCommand c) { return [c](NetworkBuffer& nb) { return nb.SendNow(c); }; };
    return {
        {"worker position", bundled(posA), RecordBytes(posA)},
        {"worker second position", bundled(posB), RecordBytes(posB)},
        {"worker collected output", bundled(collected), RecordBytes(collected)},
        {"worker outputs off", now(outputsOff), RecordBytes(outputsOff)},
        {"I/O dialog outputs", now(outputsOn), RecordBytes(outputsOn)},
        {"e-stop test", now(stop), RecordBytes(stop)},
        {"keep-alive", now(nop), RecordBytes(nop)},
        {"end of connection", [](NetworkBuffer& nb) { return nb.SendEndCom(); }, "ENDCOM"},
    };
}

class TwoSenders : public Window {
protected:
    // The records of the frames numbered above `after` as they went out
    // (each number once, repeats left out), sorted; an end-of-connection
    // frame as "ENDCOM".
    std::vector<std::string> WireRecords(size_t from, uint16_t after)
    {
        std::vector<std::string> out;
        std::vector<uint16_t> seen;
        for (size_t i = from; i < adapter.Count(); ++i) {
            Bytes f = adapter.At(i);
            const uint16_t sn = Sn(f);
            if (sn <= after || std::find(seen.begin(), seen.end(), sn) != seen.end())
                continue;
            seen.push_back(sn);
            if (Len(f) == 0xFFFF) {
                out.push_back("ENDCOM");
                continue;
            }
            for (size_t at = 20; at + 2 <= f.size();) {
                const size_t size = size_t(f[at + 1]) + 2;
                out.emplace_back(reinterpret_cast<const char*>(f.data() + at), size);
                at += size;
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    // The window full (eight frames unanswered, no frame open); `a` and `b`
    // start on threads of their own and wait for room; one frame is
    // acknowledged.  When one of them is still waiting after the other
    // returned, the rest is acknowledged.  Both must return true, both
    // records go on the wire once each, and once all is acknowledged every
    // buffer is free again.
    void Run(const Sender& a, const Sender& b)
    {
        SCOPED_TRACE(std::string(a.what) + " + " + b.what);
        nb.StopTimers();
        nb.SetModStat(STAT_RESCOM);
        nb.SetModStat(STAT_CONNECTED);
        const size_t from = adapter.Count();
        SendNops(kWindowSize);
        ASSERT_TRUE(adapter.WaitCount(from + kWindowSize));
        auto fa = std::async(std::launch::async, [&] { return a.send(nb); });
        auto fb = std::async(std::launch::async, [&] { return b.send(nb); });
        ASSERT_TRUE(WaitFor([&] { return nb.GetWindowState().waiters == 2; }));
        auto ready = [&] {
            return int(fa.wait_for(std::chrono::seconds(0)) == std::future_status::ready) +
                   int(fb.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
        };
        Deliver(Reply(1, 0x80)); // frame 1 answered alone: room for one frame
        ASSERT_TRUE(WaitFor([&] { return ready() >= 1; }));
        ASSERT_TRUE(WaitFor([&] { return ready() + nb.GetWindowState().waiters == 2; }));
        if (ready() < 2) {
            // The module answers what it was sent.
            ASSERT_TRUE(WaitFor([&] { return jobs.IsIdle(); }));
            AckAll();
        }
        ASSERT_TRUE(WaitFor([&] { return ready() == 2; }));
        EXPECT_TRUE(fa.get());
        EXPECT_TRUE(fb.get());
        ASSERT_TRUE(RunTimersFor(clock, kBundleTimeUs)); // a frame left open goes out
        ASSERT_TRUE(WaitFor([&] { return jobs.IsIdle(); }));
        std::vector<std::string> expected{a.wire, b.wire};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(WireRecords(from, kWindowSize), expected);
        AckAll();
        const auto w = nb.GetWindowState();
        EXPECT_EQ(w.inFlight, 0);
        EXPECT_EQ(w.freeBuffers, kSendBuffers);
        EXPECT_EQ(nb.LostBuffers(), 0);
    }
};

// Two positions of the worker (the second sent while the first waits, as
// a run does): the first to get room opens the frame, the other joins it.
TEST_F(TwoSenders, TwoPositionsWaitingForRoomBothGoOutAndEveryBufferComesBack)
{
    const auto senders = ProgramSenders();
    Run(senders[0], senders[1]);
}

// Every ordered pair of the program's senders of one module.
TEST_F(TwoSenders, EveryPairOfTheProgramsSendersWaitingForRoomLosesNothing)
{
    const auto senders = ProgramSenders();
    for (const Sender& a : senders)
        for (const Sender& b : senders)
            if (&a != &b || a.wire != "ENDCOM")
                Run(a, b);
}

// --- when the link counts as bad -------------------------------------------------------
// The I/O poll of an idle machine on the driver's clock: every `pollUs` a
// keep-alive when nothing was accepted for 20 ms (as the driver's Sync
// does), the time-outs firing in between.  The module answers each frame
// that goes out (the first is number 0) for which `answers` holds; the
// first time-outs find the link answered.  Returns the driver time from the
// first frame left unanswered to the moment the link was judged bad, or -1
// when it was not bad within `forUs`.
struct IdleLink {
    int64_t pollUs;
    std::function<bool(int)> answers;
};

class LinkWatch : public Window {
protected:
    // No frame answered: the time-outs one after the other until the link
    // is judged bad; the driver time from `t0` then, -1 when it was not
    // within 30 time-outs.  `between` runs after each time-out that left
    // the link good.
    int64_t SilentUntilBad(int64_t t0, const std::function<void()>& between = nullptr)
    {
        for (int step = 0; step < 30; ++step) {
            EXPECT_TRUE(RunTimersTo(clock, clock.EarliestDue()));
            EXPECT_TRUE(WaitFor([&] { return jobs.IsIdle(); }));
            if (nb.ConnectionIsBad())
                return GetTimeUs() - t0;
            if (between)
                between();
        }
        return -1;
    }
    int64_t WatchIdle(const IdleLink& link, int64_t forUs)
    {
        const int64_t t0 = GetTimeUs();
        int64_t nextPoll = t0, firstUnanswered = 0;
        size_t seen = 0;
        while (GetTimeUs() - t0 < forUs) {
            EXPECT_TRUE(RunTimersTo(clock, std::min(clock.EarliestDue(), nextPoll)));
            if (GetTimeUs() >= nextPoll) {
                if (nb.IdleTime() > 20000) {
                    EXPECT_TRUE(nb.SendNow(ControllerCommand::Nop()));
                }
                nextPoll += link.pollUs;
            }
            EXPECT_TRUE(WaitFor([&] { return jobs.IsIdle(); }));
            for (; seen < adapter.Count(); ++seen) {
                if (link.answers(int(seen)))
                    AckAll();
                else if (firstUnanswered == 0)
                    firstUnanswered = GetTimeUs();
            }
            if (nb.ConnectionIsBad())
                return GetTimeUs() - firstUnanswered;
        }
        return -1;
    }
};

// The module falls silent after its first three answers; the poll comes
// every 40 ms (the main window's timer) or more rarely (a loaded machine).
// The link is bad 0.15 to 0.25 s after the first frame the module left
// unanswered, whatever the poll's pace, not sooner.
TEST_F(LinkWatch, AnIdleLinkLeftUnansweredIsBadWithinAQuarterOfASecondAtAnyPollPace)
{
    for (int64_t poll : {40000, 80000, 120000, 160000}) {
        SCOPED_TRACE(poll);
        nb.StopTimers();
        nb.SetModStat(STAT_RESCOM);
        nb.SetModStat(STAT_CONNECTED);
        const size_t before = adapter.Count();
        const int64_t bad = WatchIdle({poll, [&](int frame) { return frame < int(before) + 3; }}, 2000000);
        printf("poll every %3d ms: bad %.3f s after the first frame left unanswered\n", int(poll / 1000),
               double(bad) / 1e6);
        EXPECT_GE(bad, 150000);
        EXPECT_LE(bad, 250000);
    }
}

// Lost frames and lost answers that a repeat makes good never make the
// link bad: one frame, a frame and its first repeat, every other frame.
TEST_F(LinkWatch, LostFramesThatTheRepeatsMakeGoodAreNoBadLink)
{
    const struct {
        const char* what;
        std::function<bool(int)> answers;
    } cases[] = {
        {"one lost", [](int f) { return f != 3; }},
        {"a frame and its repeat lost", [](int f) { return f != 3 && f != 4; }},
        {"every other one lost", [](int f) { return f % 2 == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nb.StopTimers();
        nb.SetModStat(STAT_RESCOM);
        nb.SetModStat(STAT_CONNECTED);
        const size_t before = adapter.Count();
        EXPECT_EQ(WatchIdle({40000, [&](int f) { return c.answers(f - int(before)); }}, 2000000), -1);
    }
}

// A stalled machine: the driver's clock jumps 0.6 s at once while the
// module's answer waits to be read.  One time-out fires, which is not a bad
// link; the answer read afterwards clears it.
TEST_F(LinkWatch, OneLateTimeOutAfterAStallIsNoBadLink)
{
    SendNops(1);
    ASSERT_TRUE(adapter.WaitCount(1));
    SetManualDriverTime(GetTimeUs() + 600000);
    clock.Kick();
    ASSERT_TRUE(WaitTimersQuiet(clock));
    EXPECT_EQ(nb.GetWindowState().nack, 1);
    EXPECT_FALSE(nb.ConnectionIsBad());
    AckAll();
    EXPECT_EQ(nb.GetWindowState().nack, 0);
    EXPECT_FALSE(nb.ConnectionIsBad());
}

// A driver held up longer (the machine loaded): the clock jumps 0.3 s at
// once and the time-out comes late, then the module stays silent.  The
// time-outs that come on time after the stall count, as if the silence had
// begun with it: the link is bad at the third of them (0.05 + 0.1 + 0.2 s
// after the stall), not at the second, which finds the module silent for
// 0.45 s since its frame but for 0.15 s of the driver's own time only.
TEST_F(LinkWatch, ADriverHeldUpCountsTheSilenceFromTheEndOfTheStall)
{
    SendNops(1);
    ASSERT_TRUE(adapter.WaitCount(1));
    SetManualDriverTime(GetTimeUs() + 300000);
    clock.Kick();
    ASSERT_TRUE(WaitTimersQuiet(clock));
    ASSERT_TRUE(WaitFor([&] { return jobs.IsIdle(); }));
    EXPECT_FALSE(nb.ConnectionIsBad());
    const int64_t bad = SilentUntilBad(GetTimeUs());
    printf("after a stall of 0.3 s: bad %.3f s after it\n", double(bad) / 1e6);
    EXPECT_EQ(bad, 350000);
}

// The adapter's receive loop held up (a loaded machine) while frames wait
// unread in the capture: a time-out that finds them does not count, the
// module's answers may be among them.  Once they are taken, the silence
// counts from the last of those time-outs.
TEST_F(LinkWatch, ATimeOutWithFramesWaitingUnreadDoesNotCount)
{
    adapter.unread = true;
    SendNops(8);
    ASSERT_TRUE(adapter.WaitCount(8));
    // The three time-outs (25, 50, 100 ms) that make a full window bad.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(RunTimersTo(clock, clock.EarliestDue()));
        ASSERT_TRUE(WaitFor([&] { return jobs.IsIdle(); }));
    }
    EXPECT_EQ(nb.GetWindowState().nack, 3);
    EXPECT_FALSE(nb.ConnectionIsBad());
    adapter.unread = false; // taken, and none of them was an answer
    const int64_t taken = GetTimeUs();
    const int64_t bad = SilentUntilBad(taken);
    printf("frames unread for 0.175 s: bad %.3f s after they were taken\n", double(bad) / 1e6);
    EXPECT_GE(bad, kBadLinkSilenceUs);
    adapter.unread = false;
}

// Settings waiting for room in the window (no new frame goes out, the
// time-outs double, the controller has no motion to run): the link is bad
// at the third time-out, 0.175 s after the last frame, and the sender
// waiting for room hears it then.
TEST_F(LinkWatch, AFullWindowLeftUnansweredIsBadAtTheThirdTimeOutAndTheSenderHearsIt)
{
    const int64_t t0 = GetTimeUs();
    SendNops(8);
    ASSERT_TRUE(adapter.WaitCount(8));
    auto ninth = std::async(std::launch::async, [&] { return nb.SendNow(ControllerCommand::Nop()); });
    const int64_t bad = SilentUntilBad(
        t0, [&] { EXPECT_EQ(ninth.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout); });
    printf("a full window: bad %.3f s after its last frame\n", double(bad) / 1e6);
    EXPECT_EQ(bad, 175000); // 25 + 50 + 100 ms
    ASSERT_EQ(ninth.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_FALSE(ninth.get());
}

// While the controller has motion to run, and during a firmware update,
// the link is bad only after seven time-outs in a row (1.775 s), as before:
// a slow, lossy link may still carry the stream.
TEST_F(LinkWatch, WithMotionToRunOrDuringAnUpdateTheLinkIsBadOnlyAfterSevenTimeOuts)
{
    const struct {
        const char* what;
        std::function<void()> arrange;
    } cases[] = {
        {"motion records in flight", [&] { EXPECT_TRUE(nb.SendNow(ControllerCommand::NextPosition(1, pos, 3))); }},
        {"the controller's buffer not empty",
         [&] {
             SendNops(1);
             Deliver(Reply(uint8_t(nb.GetWindowState().S), 0xFF, 0, 40)); // gauge 40
             SendNops(1);
         }},
        {"a firmware update",
         [&] {
             nb.SetModStat(STAT_UPDATE);
             SendNops(1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nb.StopTimers();
        nb.SetModStat(STAT_RESCOM);
        nb.SetModStat(STAT_CONNECTED);
        c.arrange();
        EXPECT_EQ(SilentUntilBad(GetTimeUs()), 1775000);
        EXPECT_EQ(nb.GetWindowState().nack, 7);
    }
}

} // namespace
