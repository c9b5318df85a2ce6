// The planner on its own, feeding a sink that records what a controller
// would get: positions in counts (4000 per mm on the axes of
// rmtest::ResetMachine), path velocities, accelerations and feed overrides.
// A repeated end point of a stop is dropped, as the output stage does.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "config/errors.h"
#include "motion/machinestate.h"
#include "realmachine/planner.h"
#include "rmtest.h"

namespace rmtest {

class RecordingSink : public PositionSink {
public:
    std::vector<Record> records;
    int line = 0;
    double feedRequest = 100;
    int changes = 0;  // modal changes handed down
    int pushes = 0;   // queues due
    int progress = 0; // positions of segments reported

    void NextPosition(const AxisVector& pos, int mode) override
    {
        Record r(Record::Position);
        for (int i = 0; i < 6; ++i)
            r.counts[i] = static_cast<int32_t>(std::lround(pos[i] * kCounts));
        if (mode == 1 && m_any && std::equal(r.counts, r.counts + 6, m_last))
            return;
        std::copy(r.counts, r.counts + 6, m_last);
        m_any = true;
        Add(r);
        ++m_positions;
    }
    void SetPathVelocity(double v, bool) override
    {
        Record r(Record::Velocity);
        r.value = v;
        Add(r);
    }
    void SetAcceleration(double a, double vmax, double filterTime) override
    {
        Record r(Record::Acceleration);
        r.value = a;
        r.value2 = vmax;
        r.value3 = filterTime;
        Add(r);
    }
    void SendFeedOverride(double percent) override
    {
        Record r(Record::FeedOverride);
        r.value = percent;
        Add(r);
    }
    void PropagateChange(StateChange* change) override
    {
        ++changes;
        change->Dispose();
    }
    void PushChangeQueue() override { ++pushes; }
    void CheckStop() override {}
    void Progress() override { ++progress; }
    [[noreturn]] void Fail(int code) override { throw Error_t(code); }
    void MoveBegins() override {}
    void SegmentQueued() override {}
    void ChainStarts(bool) override {}
    void Stopped() override {}
    void PointToPointActive(bool) override {}
    int CurrentLine() override { return line; }
    double RequestedFeedOverride() override { return feedRequest; }

    std::vector<std::vector<int32_t>> Positions() const
    {
        std::vector<std::vector<int32_t>> out;
        for (const Record& r : records)
            if (r.kind == Record::Position)
                out.emplace_back(r.counts, r.counts + 6);
        return out;
    }
    std::vector<Record> Of(Record::Kind kind) const
    {
        std::vector<Record> out;
        for (const Record& r : records)
            if (r.kind == kind)
                out.push_back(r);
        return out;
    }
    size_t PositionCount() const { return m_positions; }
    void ClearRecords()
    {
        records.clear();
        m_positions = 0;
    }

private:
    void Add(Record r)
    {
        r.positionsBefore = m_positions;
        records.push_back(r);
    }
    int32_t m_last[6] = {};
    bool m_any = false;
    size_t m_positions = 0;
};

class PlannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetMachine();
        Connect();
    }
    void TearDown() override
    {
        planner.reset();
        ResetMachine();
    }
    // A planner at the machine position with the limits of the parameters,
    // its controller settings unknown as after a connect.
    void Connect()
    {
        planner = std::make_unique<::Planner>(sink);
        planner->Lookahead().Merge(RealState());
        planner->SetLimits(PlannerLimits::FromParameters());
        planner->RestartAt(RealState().GetMachinePosition());
        planner->AccelerationLost();
        planner->FeedOverrideLost();
        planner->ChangeFeedOvr(100);
        // The stream starts at the machine position.
        sink = RecordingSink();
        sink.NextPosition(RealState().GetMachinePosition(), 0);
        sink.ClearRecords();
    }
    // G64 / G61 on the planner and on the state the corner rule reads.
    void SetContinuous(bool on)
    {
        planner->Lookahead().SetModalFlag(MODE_CONTINUOUS, on);
        RealState().SetModalFlag(MODE_CONTINUOUS, on);
    }
    void Line(double x, double y, double z, double feed) { planner->AddLine(Vec(x, y, z), feed, false, false); }
    // Output everything and stop at the end point.
    void Finish()
    {
        planner->DoLastMove(true);
        planner->ChangeVelocity(0);
    }
    std::vector<AxisVector> Path() const
    {
        std::vector<AxisVector> out;
        for (const auto& c : sink.Positions()) {
            AxisVector p;
            for (int i = 0; i < 3; ++i)
                p[i] = c[i] / kCounts;
            out.push_back(p);
        }
        return out;
    }

    RecordingSink sink;
    std::unique_ptr<::Planner> planner;
};

} // namespace rmtest
