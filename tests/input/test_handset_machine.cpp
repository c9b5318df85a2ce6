// The network handset logic on the real machine (its controller played by
// the recording port): the display pages leave as display records for the
// handset module, the mode word first.
#include <gtest/gtest.h>

#include "input/handwheel.h"
#include "io/iomapping.h"
#include "machine/machineparams.h"
#include "tests/input/inputfakes.h"
#include "tests/realmachine/machine_fixture.h"

using namespace qvtest;

namespace {

class HandsetOnMachine : public rmtest::MachineTest {
protected:
    void SetUp() override
    {
        rmtest::MachineTest::SetUp();
        GetMachineParams().Axis[0].HandwheelAxis = true;
        auto* z = new ZilmoModule(0);
        z->SetFirstPin(300);
        GetIoMapping().AddModule(z);
        old = currentBackEnd.exchange(machine.get());
    }
    void TearDown() override
    {
        currentBackEnd = old;
        GetMachineParams().Axis[0].HandwheelAxis = false;
        rmtest::MachineTest::TearDown();
    }
    RecordingTarget target;
    BackEnd* old = nullptr;
};

TEST_F(HandsetOnMachine, PagesReachTheHandsetModule)
{
    HandWheel h(&target, 0);
    target.workPos[0] = 2.5;
    h.Poll();
    machine->UpdateDisplay();
    h.Poll(); // unchanged page: nothing new to send
    machine->UpdateDisplay();
    h.OnFeedButton();
    h.Poll();
    machine->UpdateDisplay();
    const auto d = port.Of(rmtest::Record::Display);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].bit, 0x7FFF);
    wxString page;
    HandWheel(&target, 0).FormatAxisPage(page);
    EXPECT_EQ(d[0].bytes.substr(3), std::string(page.mb_str()));
    EXPECT_EQ(d[0].bytes.substr(3, 16), "X:     2.5000 mm");
    EXPECT_EQ(d[1].bytes.substr(3, 2), "S:");
    h.Shutdown();
    machine->UpdateDisplay();
    const auto after = port.Of(rmtest::Record::Display);
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[2].bit, 0);
    EXPECT_EQ(after[2].bytes.size(), 3u);
}

} // namespace
