// What the machine test suites share: a program home of their own for the
// whole test program with the parameter files open, a short vector
// builder, and the parts of a known machine set-up that several suites make
// with values of their own.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "config/coordinates.h"
#include "machine/machineparams.h"
#include "tests/common/testutil.h"

namespace qvtest {

// The environment of a test program that works on the global parameters:
// a temporary program home (QUORV_HOME) with the parameter files opened,
// then `reset` (the suite's own machine set-up).  On teardown there is no
// current machine state any more, the files are closed and the home goes.
class MachineEnvironment : public ::testing::Environment {
public:
    explicit MachineEnvironment(std::function<void()> reset) : m_reset(std::move(reset)) {}
    void SetUp() override;
    void TearDown() override;

private:
    std::function<void()> m_reset;
    std::unique_ptr<TempDir> m_home;
};

// Registers a MachineEnvironment for the test program (the value is for a
// namespace-scope constant of the suite).
::testing::Environment* AddMachineEnvironment(std::function<void()> reset);

// The first six axes given, the others 0.
AxisVector Vec(double x, double y, double z, double a = 0, double b = 0, double c = 0);

// Axes X..W on channels 1..9, each with resolution 1000, MaxVelocity 100,
// travel [-100 - 10 n, 500 + 10 n] (n the axis index) and what `more` sets
// besides; then clamped.
void SetNineAxes(const std::function<void(AxisParams&)>& more = {});

// Work offsets G54..G59 = offset(1..6), each a transformation without
// elements on the base transformation as it stands (`mappingOff`: with its
// surface mapping switched off), and G92 zero.
void SetWorkOffsets(const std::function<AxisVector(int k)>& offset, bool mappingOff = false);

} // namespace qvtest
