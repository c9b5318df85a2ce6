// The signal table, the Modbus exchange and the logic array are used by the
// GUI thread and the machine worker at once.  These runs exercise the shared
// paths from two threads; under ThreadSanitizer (-DQV_TSAN=ON) they show
// that every shared field is guarded.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "io/iomapping.h"
#include "io/logicarray.h"
#include "io/modbus.h"
#include "motion/backend.h"
#include "tools/emulator/modbus_device.h"

namespace {

// Used twice: as the rounds of the main thread and as the least number of passes of the worker.
// Each loop runs on until both are reached, so the threads really overlap.
constexpr int kRounds = 2000;

class BankLink : public ModbusLink {
public:
    uint32_t MainHandle() override { return 7; }
    // Answers at once and keeps a single reply, so a new request replaces one not yet fetched. The
    // mutex covers the reply and the bank's batch handling.
    bool Request(uint32_t, const uint8_t* bytes, int length) override
    {
        std::lock_guard<std::mutex> l(m);
        reply = bank.HandleBatch(bytes, length);
        return true;
    }
    bool Reply(uint32_t, uint8_t* bytes, int length) override
    {
        std::lock_guard<std::mutex> l(m);
        // No reply waiting is reported as false, which the exchange takes as not answered yet.
        if (reply.empty())
            return false;
        // Copies no more than the caller's buffer holds; clearing afterwards hands each reply out
        // once.
        std::copy(reply.begin(), reply.begin() + std::min<size_t>(reply.size(), length), bytes);
        reply.clear();
        return true;
    }
    std::mutex m;
    std::string reply;
    ModbusDeviceBank bank;
};

// Reads inputs through the I/O mapping, as the real machine does.
class MappedMachine : public BackEnd {
public:
    bool GetInput(int s) override { return GetIoMapping().ReadInput(s); }
    bool GetOutput(int s) override
    {
        // The lock is held until the state has been read, since the pointer leads into the shared
        // signal table.
        auto l = GetIoMapping().Lock();
        OutputSignal* o = GetIoMapping().GetOutputSignal(s);
        return o && o->state;
    }
    void InternalSetOutput(int s, bool on, bool) override
    {
        auto l = GetIoMapping().Lock();
        if (OutputSignal* o = GetIoMapping().GetOutputSignal(s))
            o->state = on;
    }
};

} // namespace

TEST(IoThreads, ModbusExchangeAgainstScheduleAndReads)
{
    Modbus mb;
    BankLink link;
    link.bank.AddDevice(1);
    mb.SetLink(&link);
    ModbusRegister* r = mb.AddRegister(1, "d", 1, "r", 0, false, false);
    ModbusRegister* w = mb.AddRegister(1, "d", 2, "w", 0, true, false);
    // The key is taken before the worker starts; the loop then reads the value by key instead of
    // through the register pointer.
    const int32_t rKey = r->GetKey();
    mb.ScheduleRead(r);
    std::atomic<bool> stop{false};
    std::atomic<int> polls{0};
    std::thread worker([&] {
        while (!stop) {
            mb.Poll();
            ++polls;
        }
    });
    for (int i = 0; i < kRounds || polls < kRounds; ++i) {
        mb.ScheduleWrite(w, i);
        int32_t v;
        mb.ReadValue(rKey, v);
        link.bank.SetRegister(1, 1, uint16_t(i));
        // Clearing the queue also removes the repeating read, so it is scheduled again for the
        // exchange to go on.
        if (i % 500 == 0) {
            mb.ClearSchedule();
            mb.ScheduleRead(r);
        }
    }
    stop = true;
    // The worker must have ended before the link is taken away, as Poll uses it.
    worker.join();
    mb.SetLink(nullptr);
    // Every Poll counts one tick, and the loop ended only after at least kRounds of them.
    EXPECT_GE(mb.GetTick(), kRounds);
}

TEST(IoThreads, LogicPassesAgainstLoadingAndNetReads)
{
    LogicArray logic;
    MappedMachine machine;
    logic.LoadLines({"AND,#N1,#I1", "DEL,#N2,#N1,2", "OR,#O7,#N2"});
    std::atomic<bool> stop{false};
    std::atomic<int> passes{0};
    std::thread worker([&] {
        while (!stop) {
            logic.Execute(&machine);
            ++passes;
        }
    });
    int seen = 0;
    for (int i = 0; i < kRounds || passes < kRounds; ++i) {
        seen += logic.GetNet(2);
        logic.NextNet(-1);
        // Replaces the cells between two passes of the worker. The added #N9 raises the highest
        // net from 2 to 9, so the net table changes size while it is in use.
        if (i % 200 == 0)
            logic.LoadLines({"AND,#N1,#I1", "DEL,#N2,#N1,2", "OR,#O7,#N2", "OR,#N9,#N2"});
    }
    stop = true;
    worker.join();
    // The sum of zeros and ones holds for any timing; what counts is that both threads ran through
    // without a conflict.
    EXPECT_GE(seen, 0);
}

TEST(IoThreads, SignalReadsAgainstAssignments)
{
    IoMapping& map = GetIoMapping();
    map.ClearModules();
    map.InitSignals();
    auto* m = new CncVantuModule;
    uint8_t mac[6] = {0, 0x0A, 0x35, 0, 0, 9};
    m->address = MacAddress(mac);
    m->SetFirstPin(0);
    map.AddModule(m);
    ASSERT_TRUE(map.AssignInputPin(1, 11, true, ""));
    std::atomic<bool> stop{false};
    std::atomic<int> polls{0};
    std::thread worker([&] { // the I/O poll: input words in, inputs read
        uint32_t w = 0;
        while (!stop) {
            ++polls;
            // The counter changes the input word on each poll and simply wraps round, being
            // unsigned.
            m->SetInputWord(w++);
            map.ReadInput(1);
            map.ReadInput(150);
            InputSignal* s = nullptr;
            // Held for the whole walk, because s points into the table between two calls of
            // NextSignal.
            auto l = map.Lock();
            while (map.NextSignal(s))
                s->Read();
        }
    });
    for (int i = 0; i < kRounds || polls < kRounds; ++i) { // the GUI: assignments come and go
        // Alternates between pins 12 and 13, so signal 150 is found on either pin or unassigned by
        // the worker.
        map.AssignInputPin(150, 12 + (i % 2), false, "user");
        map.ReleaseInput(150);
    }
    stop = true;
    worker.join();
    // The worker uses the module pointer directly, so the modules may go only after the join.
    map.ClearModules();
    map.InitSignals();
}
