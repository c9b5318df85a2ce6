// A send that waits for room in the link's window holds no lock that the
// window's thread takes: the status refresh (the machine's inputs and
// outputs, as the main window reads them every tick) answers while an
// output change, the outputs' switch-off or a handset record waits.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "io/iomapping.h"
#include "io/iomodules.h"
#include "machine/generalparams.h"
#include "machine_fixture.h"

namespace {

// Holds the first send that reaches it, as a full window does, until it
// is opened.
class Gate {
public:
    void Pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_used)
            return;
        m_used = true;
        m_held = true;
        m_cv.notify_all();
        m_cv.wait(lock, [&] { return m_open; });
        m_held = false;
    }
    bool WaitHeld()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_held; });
    }
    bool Held()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_held;
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_used = false, m_held = false, m_open = false;
};

constexpr int kSpindle = 3;  // on pin 22
constexpr int kEstop = 1;    // on pin 10

class LinkWait : public rmtest::MachineTest {
protected:
    void SetUp() override
    {
        rmtest::ResetMachine();
        IoMapping& io = GetIoMapping();
        main = rmtest::AddMainModule();
        ASSERT_TRUE(io.AssignInputPin(kEstop, 10, true, "estop"));
        ASSERT_TRUE(io.AssignOutputPin(kSpindle, 22, "spindle"));
        handset = new ZilmoModule(0);
        io.AddModule(handset);
        Connect();
        handwheelKind = GetGeneralParams().HandwheelKind;
    }
    void TearDown() override
    {
        GetGeneralParams().HandwheelKind = handwheelKind;
        main->handle = 0; // opened by the test, closed by nobody
        handset->handle = 0;
        rmtest::MachineTest::TearDown();
    }

    CncVantuModule* main = nullptr;
    ZilmoModule* handset = nullptr;
    int handwheelKind = 0;
};

TEST_F(LinkWait, TheStatusRefreshAnswersWhileASendWaitsForRoom)
{
    const struct {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> send;
    } cases[] = {
        {"a buffered output", nullptr, [this] { machine->InternalSetOutput(kSpindle, true, false); }},
        {"an immediate output", nullptr, [this] { machine->InternalSetOutput(kSpindle, true, true); }},
        {"every output off", [this] { main->handle = 7; }, [] { GetIoMapping().AllOutputsOff(true); }},
        {"the handset's keep-alive",
         [this] {
             GetGeneralParams().HandwheelKind = 1;
             handset->handle = 9;
             machine->GetIoCycle().SetHandsetModule(handset);
         },
         [this] { machine->GetIoCycle().Poll(false); }},
        {"the handset's display",
         [this] { machine->SetDisplayText(wxString("Z: 1.0000 mm")); },
         [this] { machine->GetIoCycle().UpdateDisplay(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Gate gate;
        if (c.arrange)
            c.arrange();
        port.onSend = [&] { gate.Pass(); };
        std::thread sender([&] { c.send(); });
        if (!gate.WaitHeld()) {
            gate.Open();
            sender.join();
            ADD_FAILURE() << "nothing was sent";
            continue;
        }
        // The main window's status tick.
        auto refresh = std::async(std::launch::async, [&] {
            return std::make_pair(machine->GetOutput(kSpindle), machine->GetInput(kEstop));
        });
        const bool answered = refresh.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        const bool stillWaiting = gate.Held();
        gate.Open();
        sender.join();
        refresh.wait();
        port.onSend = nullptr;
        EXPECT_TRUE(answered);
        EXPECT_TRUE(stillWaiting);
    }
}

// The window switches every output off at an emergency stop while the
// worker's change of an output, or its resend of the main word, waits for
// room: whichever comes first, the module ends as the signal shows.
TEST_F(LinkWait, EveryOutputOffAgainstAChangeThatWaitsForRoomLeavesTheModuleAsShown)
{
    const struct {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> send;
    } cases[] = {
        {"a buffered output switched on", nullptr, [this] { machine->InternalSetOutput(kSpindle, true, false); }},
        {"an immediate output switched on", nullptr, [this] { machine->InternalSetOutput(kSpindle, true, true); }},
        {"the main word sent again", [this] { machine->InternalSetOutput(kSpindle, true, false); },
         [this] { machine->ClearBufferWithSync(); }},
    };
    const int bit = main->OutputBit(22 - main->GetFirstPin());
    ASSERT_GE(bit, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        main->handle = 7;
        if (c.arrange)
            c.arrange();
        port.ClearRecords();
        Gate gate;
        port.onSend = [&] { gate.Pass(); };
        std::thread sender([&] { c.send(); });
        const bool held = gate.WaitHeld();
        // The window's switch-off (mainframe_status), on a thread of its own.
        auto off = std::async(std::launch::async, [] { GetIoMapping().AllOutputsOff(false); });
        off.wait_for(std::chrono::milliseconds(300));
        gate.Open();
        sender.join();
        off.wait();
        port.onSend = nullptr;
        ASSERT_TRUE(held) << "nothing was sent";
        // What the module has now: the records replayed in their order.
        bool onModule = false;
        for (const rmtest::Record& r : port.records) {
            if (r.kind == rmtest::Record::Outputs)
                onModule = (r.bit >> bit) & 1;
            else if ((r.kind == rmtest::Record::OutputSync || r.kind == rmtest::Record::UBuf) && r.bit == bit)
                onModule = r.state;
        }
        EXPECT_EQ(onModule, machine->GetOutput(kSpindle)) << "the module and the window disagree";
        EXPECT_FALSE(onModule) << "the switch-off came last";
        machine->InternalSetOutput(kSpindle, false, false);
    }
}

} // namespace
