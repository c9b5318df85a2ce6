// The local variables of a view take no lock: a view written by its own
// thread may be copied and read by another without torn values (and, in the
// ThreadSanitizer build, without a data race).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "config/configfiles.h"
#include "config/parameters.h"
#include "tests/common/testutil.h"

namespace {

TEST(LocalVariables, AreCopiedWhileTheirOwnerWritesThem)
{
    qvtest::TempDir home;
    OpenParameterFiles();
    Parameters machine;
    Parameters copy;
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int round = 1; !stop.load(); ++round)
            for (int n = 0; n < 100; ++n)
                machine.SetVar(n, round * 1000.0 + n);
    });
    bool intact = true;
    for (int i = 0; i < 2000 && intact; ++i) {
        copy.CopyVars(machine, 30, 100);
        for (int n = 30; n < 100; ++n) {
            const double v = copy.GetVar(n);
            // Either the start value or a whole round number plus the index.
            const double round = std::floor(v / 1000.0);
            if (!(v == 0.0 || (n == 36 && v == -1.0) || v == round * 1000.0 + n))
                intact = false;
        }
    }
    stop.store(true);
    writer.join();
    EXPECT_TRUE(intact);
    // Shared variables keep their lock and their change marks.
    machine.SetVar(500, 4.5);
    copy.CopyVars(machine, 0, 0);
    EXPECT_DOUBLE_EQ(copy.GetVar(500), 4.5);
}

} // namespace
