// A real machine connected to the recording controller of rmtest.h, with
// the stream read back in millimetres.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "io/iomapping.h"
#include "motion/machinestate.h"
#include "realmachine/realmachine.h"
#include "rmtest.h"

namespace rmtest {

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetMachine();
        Connect();
    }
    void TearDown() override
    {
        machine.reset();
        IoMapping& io = GetIoMapping();
        io.ClearModules();
        io.InitSignals();
        ResetMachine();
    }
    // The fake port takes any module handle; 0 keeps the I/O mapping's own
    // driver calls away from the network.
    void Connect()
    {
        machine.reset();
        port.Reset();
        machine = std::make_unique<RealMachine>(nullptr, &port);
        ASSERT_TRUE(machine->ConnectMainModule(0, nullptr));
        port.ClearRecords();
    }
    // G64 / G61 on the planner and on the state the corner rule reads.
    void SetContinuous(bool on)
    {
        machine->AddCmd(NcCommand('G', 62, 0.0, on));
        RealState().SetModalFlag(MODE_CONTINUOUS, on);
    }
    void Line(double x, double y, double z, double feed)
    {
        machine->AddLine(Vec(x, y, z), feed, false, nullptr, false);
    }
    // Output everything and stop at the end point.
    void Finish()
    {
        machine->GetPlanner().DoLastMove(true);
        machine->GetPlanner().ChangeVelocity(0);
    }
    std::vector<AxisVector> Path() const
    {
        std::vector<AxisVector> out;
        for (const auto& c : port.Positions()) {
            AxisVector p;
            for (int i = 0; i < 3; ++i)
                p[i] = c[i] / kCounts;
            out.push_back(p);
        }
        return out;
    }
    static double Dist(const AxisVector& a, const AxisVector& b) { return (a - b).Length(); }
    // Waits (1 ms steps) until `f` holds or `ms` have passed.
    static bool WaitUntil(const std::function<bool()>& f, int ms = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (f())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return f();
    }

    FakeController port;
    std::unique_ptr<RealMachine> machine;
};

} // namespace rmtest
