// The facing wizard's program: a small case against its reviewed golden
// (QV_BLESS=1 rewrites it), and a table of jobs run through our interpreter:
// each runs without error, never moves at rapid below the face, and its feed
// moves at the face sweep the whole workpiece L x B with passes that overlap
// by at least A.  In machine coordinates it runs under every G53 behaviour.
#include <algorithm>
#include <cmath>

#include "cam/facingjob.h"
#include "tests/cam/cam_fixture.h"
#include "tests/common/testutil.h"

using namespace camtest;

namespace {

FacingJob SmallJob()
{
    FacingJob j;
    j.overlap = 25;
    j.diameter = 20;
    j.tool = 3;
    j.lengthOffset = 3;
    j.length = 60;
    j.width = 50;
    j.x1 = 5;
    j.x2 = 4;
    j.workOffset = 54;
    j.feed = 1200;
    j.speed = 18000;
    return j;
}

class Facing : public CamExecTest {
protected:
    RunResult Run(const FacingJob& job)
    {
        const std::string path = (home / "planen.nc").string();
        qvtest::WriteFile(path, FacingProgram(job));
        return RunNc(path, false);
    }
};

TEST_F(Facing, SmallJobMatchesItsGolden)
{
    EXPECT_GOLDEN("facing", FacingProgram(SmallJob()));
}

TEST_F(Facing, EveryJobSweepsTheWholeWorkpiece)
{
    struct Case {
        const char* name;
        double l, b, d, a, x1, x2;
        int tool, h, offset;
    };
    const Case cases[] = {
        {"small", 60, 50, 20, 25, 5, 4, 3, 3, 54},
        {"one pass, narrower than the tool", 40, 12, 20, 50, 0, 0, 0, 0, 54},
        {"width exactly the tool", 30, 20, 20, 10, 2, 2, 4, 0, 55},
        {"many passes, small overlap", 100, 73, 6, 1, 3, 3, 5, 5, 59},
        {"large overlap", 25, 33, 10, 99, 1, 1, 0, 0, 54},
        {"no offset line", 50, 40, 16, 40, 2, 2, 3, 0, 0},
        {"machine coordinates", 50, 40, 16, 40, 2, 2, 3, 3, 53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FacingJob job;
        job.length = c.l;
        job.width = c.b;
        job.diameter = c.d;
        job.overlap = c.a;
        job.x1 = c.x1;
        job.x2 = c.x2;
        job.tool = c.tool;
        job.lengthOffset = c.h;
        job.workOffset = c.offset;
        job.g53EveryMove = GetGeneralParams().ModalG53 == 1;
        job.feed = 900;
        job.speed = 12000;
        const RunResult r = Run(job);
        ASSERT_TRUE(r.ok) << r.error;
        // The recorded moves are in the coordinates in force: the face is
        // at their Z 0 (machine Z 0 under G53).
        const double faceZ = 0;
        struct Pass {
            double y, from, to;
        };
        std::vector<Pass> passes;
        AxisVector at;
        bool known = false;
        for (const StageCall& s : r.calls) {
            if (s.kind != StageCall::AddLine)
                continue;
            if (s.rapid) {
                // Lifts straight up; across only above the face.
                const bool across = known && std::hypot(s.target[0] - at[0], s.target[1] - at[1]) > 1e-9;
                if (across) {
                    EXPECT_GE(std::min(s.target[2], at[2]), faceZ + 1 - 1e-6)
                        << "rapid at the face or below, to X" << s.target[0] << " Y" << s.target[1];
                }
            } else if (known && std::fabs(s.target[2] - faceZ) < 1e-6 && std::fabs(at[2] - faceZ) < 1e-6) {
                EXPECT_NEAR(s.target[1], at[1], 1e-9) << "passes run along X";
                passes.push_back({s.target[1], std::min(at[0], s.target[0]), std::max(at[0], s.target[0])});
            }
            at = s.target;
            known = true;
        }
        ASSERT_FALSE(passes.empty());
        // Every point of L x B lies under the tool on some pass.
        const int n = 40;
        int uncovered = 0;
        for (int i = 0; i <= n; ++i)
            for (int k = 0; k <= n; ++k) {
                const double x = c.l * i / n, y = c.b * k / n;
                const bool under = std::any_of(passes.begin(), passes.end(), [&](const Pass& p) {
                    return x >= p.from - 1e-9 && x <= p.to + 1e-9 && std::fabs(y - p.y) <= c.d / 2 + 1e-6;
                });
                uncovered += under ? 0 : 1;
            }
        EXPECT_EQ(uncovered, 0);
        // The passes start X1 and end X2 beyond the edges (tool edge).
        for (const Pass& p : passes) {
            EXPECT_NEAR(p.from, -(c.x1 + c.d / 2), 1e-6);
            EXPECT_NEAR(p.to, c.l + c.x2 + c.d / 2, 1e-6);
        }
        // Neighbouring passes overlap by at least A.
        std::vector<double> ys;
        for (const Pass& p : passes)
            ys.push_back(p.y);
        std::sort(ys.begin(), ys.end());
        for (size_t i = 1; i < ys.size(); ++i)
            EXPECT_LE(ys[i] - ys[i - 1], c.d * (1 - c.a / 100) + 1e-6);
        // Nothing wider than needed: the outer passes keep the tool's edge
        // on the workpiece's edges.
        if (c.b > c.d) {
            EXPECT_NEAR(ys.front(), c.d / 2, 1e-6);
            EXPECT_NEAR(ys.back(), c.b - c.d / 2, 1e-6);
        }
    }
}

TEST_F(Facing, MachineCoordinatesRunUnderEveryG53Behaviour)
{
    // 0 always modal, 1 always non-modal, 2 automatic.
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        FacingJob job = SmallJob();
        job.workOffset = 53;
        job.g53EveryMove = mode == 1;
        const std::string text = FacingProgram(job);
        EXPECT_EQ(CountOf(text, "G54"), 0);
        EXPECT_EQ(CountOf(text, "G53"), mode == 1 ? CountOf(text, "\nG53 G") : 1);
        GetGeneralParams().ModalG53 = mode;
        const RunResult r = Run(job);
        EXPECT_TRUE(r.ok) << r.error;
        // The passes at machine Z 0.
        int atFace = 0;
        for (const StageCall& s : r.calls)
            atFace += s.kind == StageCall::AddLine && !s.rapid && std::fabs(s.target[2]) < 1e-6;
        EXPECT_EQ(atFace, 6);
    }
    GetGeneralParams().ModalG53 = 0;
}

TEST_F(Facing, TheOwnToolHasNoToolChange)
{
    FacingJob job = SmallJob();
    job.tool = 0;
    job.lengthOffset = 0;
    job.speed = 0;
    job.workOffset = 0;
    const std::string text = FacingProgram(job);
    EXPECT_FALSE(Has(text, "M6"));
    EXPECT_FALSE(Has(text, "G43"));
    EXPECT_FALSE(Has(text, "G5"));
    EXPECT_TRUE(Has(text, "\nM3\n"));
    EXPECT_TRUE(Has(text, "M5\nG28\nM30\n"));
    EXPECT_TRUE(Run(job).ok);
}

// The pass count of a tiny tool: counted without overflow, and a job
// beyond the bound never gets a short raster that leaves the face uncut.
TEST(FacingPasses, CountedWithoutOverflowAndBounded)
{
    FacingJob job;
    job.width = 50;
    job.overlap = 25;
    job.diameter = 20;
    EXPECT_EQ(FacingPassCount(job), 3); // step 15 over a span of 30
    job.diameter = 60;
    EXPECT_EQ(FacingPassCount(job), 1);
    job.width = 1000;
    job.overlap = 50;
    job.diameter = 0.0001; // about ten million passes
    EXPECT_GT(FacingPassCount(job), 1e7);
    job.diameter = 1e-9; // beyond the range of an int
    EXPECT_GT(FacingPassCount(job), 1e12);
    const std::vector<double> rows = FacingRows(job);
    ASSERT_EQ(rows.size(), static_cast<size_t>(MaxFacingPasses));
    EXPECT_DOUBLE_EQ(rows.front(), job.diameter / 2);
    EXPECT_DOUBLE_EQ(rows.back(), job.width - job.diameter / 2);
    // At the bound itself the job is whole.
    job.width = 10;
    job.overlap = 0;
    job.diameter = 10.0 / MaxFacingPasses;
    EXPECT_EQ(FacingPassCount(job), MaxFacingPasses);
    EXPECT_EQ(FacingRows(job).size(), static_cast<size_t>(MaxFacingPasses));
}

} // namespace
