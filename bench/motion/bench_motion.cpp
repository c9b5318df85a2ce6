// The per-move and per-cycle paths of the motion layers: coordinate
// conversion through a transformation chain, taking and returning
// state-change records, the filter cascade of one interpolation cycle, and
// the evaluation of a stop condition.
#include <benchmark/benchmark.h>
#include <wx/init.h>

#include "motion/condition.h"
#include "motion/machinestate.h"
#include "motion/movingavg.h"
#include "config/transformation.h"

// Four independent Google Benchmark cases, each building its objects once before its timed loop so
// that setup stays out of the figures. Results that nothing else uses go through DoNotOptimize,
// which keeps the compiler from dropping the work. main starts wxWidgets first, then runs the
// registered cases.
static void BM_TransformRoundTrip(benchmark::State& st)
{
    Transformation parent;
    parent.SetOffset(AxisVector());
    parent.SetRotation(2, 30, Point3(10, 5, 0));
    Transformation t;
    // Only the address of parent is handed over; being declared first, parent is destroyed after
    // t.
    t.SetParent(&parent);
    t.SetScaling(1.5, 1.5, 1.5, Point3(1, 2, 3));
    AxisVector p;
    p[0] = 12.5;
    p[1] = -3.25;
    p[2] = 4;
    for (auto _ : st) {
        AxisVector m = t.ToMachine(p);
        benchmark::DoNotOptimize(m);
        AxisVector w = t.ToWorkpiece(m);
        benchmark::DoNotOptimize(w);
    }
}
BENCHMARK(BM_TransformRoundTrip);

static void BM_StateChangeQueue(benchmark::State& st)
{
    StateChange::Init();
    StateChangeList list;
    for (auto _ : st) {
        for (int i = 0; i < 16; i++)
            list.Add(StateChange::Clone(NcCommand('M', 3, 0)));
        list.Clear();
    }
    // Each pass handles 16 records, so the items rate is per record, including its share of the
    // Clear.
    st.SetItemsProcessed(st.iterations() * 16);
}
BENCHMARK(BM_StateChangeQueue);

static void BM_FilterCycle(benchmark::State& st)
{
    int t1 = 0, t2 = 0;
    CalcFilterLengths(100, 1000, 20000, 0.005, t1, t2);
    VectorFilter vf;
    // Two filters on each of nine axes, 18 in all.
    for (int axis = 0; axis < 9; axis++) {
        vf.AddAxisFilter(axis, new MovingAvg(t1, false));
        vf.AddAxisFilter(axis, new MovingAvg(t2, false));
    }
    AxisSteps in;
    int k = 0;
    for (auto _ : st) {
        // Sawtooth input on axis 0: 0 to 1023, then 0 again.
        in[0] = (k++ & 1023);
        AxisSteps out = vf.DoFilter(in, 1.0);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_FilterCycle);

static void BM_ConditionEvaluate(benchmark::State& st)
{
    MachineState s("Bench");
    s.SetVar(500, 3);
    Condition c;
    c.AddCompareTerm(500, 3, Condition::CmpEqual);
    c.AddCompareTerm(501, 1, Condition::CmpLess);
    // The operator follows its two comparisons, as in postfix notation.
    c.AddLogicTerm(Condition::OpAnd);
    for (auto _ : st)
        benchmark::DoNotOptimize(c.Evaluate(&s));
}
BENCHMARK(BM_ConditionEvaluate);

int main(int argc, char** argv)
{
    wxInitializer init;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
