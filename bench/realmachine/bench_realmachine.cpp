// Planning and interpolation of a one-million-block program on the real
// machine, streamed into a counting controller (no network): positions per
// second, and the multiple of real time (the controller takes 200 positions
// per second of travel).  The program's blocks are 1 mm moves at F1200 in
// constant-velocity mode along a circle of 115 mm radius, as lines only and
// as lines mixed with arcs.
#include <benchmark/benchmark.h>
#include <wx/init.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/common/realmachinehome.h"
#include "config/configfiles.h"
#include "driver/src/drivertypes.h"
#include "io/iomapping.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/machinestate.h"
#include "realmachine/realmachine.h"

namespace {

// Takes every record at once: the buffer is always empty, the reported
// position and number are the last ones sent.
class CountingPort final : public ControllerPort {
public:
    // Grows by one for each SendPosition call; RunProgram divides it by the measured time.
    uint64_t positions = 0;
    uint64_t commands = 0;

    // The whole description is reset first, so fields other than these three keep their default
    // values. snprintf is bounded by each field's size and would shorten a text that is too long.
    bool GetModuleInfo(uint32_t, ModuleDescription* out) override
    {
        *out = ModuleDescription();
        std::snprintf(out->product, sizeof out->product, "CncVantu Morlane");
        std::snprintf(out->software, sizeof out->software, "Sw V1.42");
        std::snprintf(out->hardware, sizeof out->hardware, "Hw V1.10");
        return true;
    }
    bool Sync(uint32_t, bool) override { return true; }
    bool SendNop(uint32_t) override { return true; }
    // Both output pointers are optional. At most six counts are copied, the size of last; further
    // entries of the caller's array stay as they were. The number is cast to 16 bits with sign, so
    // it matches what Next returned for the latest record.
    bool GetActualPosition(uint32_t, int32_t* counts, int n, int32_t* ref) override
    {
        if (counts)
            for (int i = 0; i < n && i < 6; ++i)
                counts[i] = last[i];
        if (ref)
            *ref = static_cast<int16_t>(number);
        return true;
    }
    bool GetBufferStatus(uint32_t, int* level, int* status) override
    {
        *level = 0;
        *status = 0;
        return true;
    }
    bool GetInputs(uint32_t, uint32_t* inputs) override
    {
        *inputs = 0;
        return true;
    }
    bool IsConnectionBad(uint32_t) override { return false; }
    bool GetError(uint32_t, DriverError* out) override
    {
        *out = DriverError();
        return true;
    }
    bool CloseModule(uint32_t) override { return true; }
    bool SendPosition(uint32_t, const int32_t* counts, int n, int32_t* ref, int* gauge) override
    {
        // The limit of 6 protects last, whatever n the caller gives; axes above n keep their
        // previous counts.
        for (int i = 0; i < n && i < 6; ++i)
            last[i] = counts[i];
        ++positions;
        *ref = Next();
        *gauge = 0;
        return true;
    }
    bool SetAxisPosition(uint32_t, int, int32_t) override { return Count(); }
    bool SetAcceleration(uint32_t, double, double, double, double, double) override { return Count(); }
    bool SetVelocity(uint32_t, double) override { return Count(); }
    int VelocityToRaw(uint32_t, double) override { return 0; }
    bool SendCommand5(uint32_t) override { return Count(); }
    bool ClearBuffer(uint32_t) override { return Count(); }
    bool SetFeedOverride(uint32_t, double) override { return Count(); }
    bool FeedOverrideZero(uint32_t) override { return Count(); }
    bool FeedOverrideFull(uint32_t) override { return Count(); }
    bool SetSpindleOverride(uint32_t, double) override { return Count(); }
    // Draws its number from the same sequence as SendPosition, so positions and output records
    // share one numbering, but it is counted as a command and leaves the positions total alone.
    bool SetOutputs(uint32_t, uint16_t, int32_t* ref, bool) override { *ref = Next(); return Count(); }
    bool SetOutputSync(uint32_t, uint8_t, bool, int32_t* ref, bool) override { *ref = Next(); return Count(); }
    bool UBufOutput(uint32_t, uint8_t, uint8_t) override { return Count(); }
    bool SetPwm(uint32_t, double, int32_t* ref, bool, double) override { *ref = Next(); return Count(); }
    bool SendMapping(uint32_t, const uint8_t*, int) override { return Count(); }
    bool SetPar(uint32_t, uint16_t, const int32_t*, int) override { return Count(); }
    bool GetPar(uint32_t, uint16_t, int32_t*, int) override { return Count(); }
    bool UpdateDisplay(uint32_t, uint16_t, const uint8_t*, int) override { return Count(); }
    void Pause(int) override {} // no controller to wait for

private:
    // Counts in 16 bits without sign and returns the value as a signed 16-bit number: after 32767
    // comes -32768, and after 65535 (returned as -1) the mask brings it back to 0. A full run
    // wraps it many times.
    int32_t Next()
    {
        number = (number + 1) & 0xFFFF;
        return static_cast<int16_t>(number);
    }
    // Returns true so that each command can count itself and report success in one expression.
    bool Count()
    {
        ++commands;
        return true;
    }
    int32_t last[6] = {};
    int number = 0;
};

void SetUpProgramHome()
{
    // Both benchmarks call this in one process; the flag lets the home, the parameters and the pin
    // assignment be made once and reused by the second.
    static bool done = false;
    if (done)
        return;
    done = true;
    qvbench::SetUpRealMachineHome("qv-bench-realmachine");
    GeneralParams& gp = GetGeneralParams();
    gp.MaxS = 24000;
    gp.MaxPwmDuty = 100;
    // No emergency-stop input on this bench controller (an unassigned one
    // reads as pressed).
    GetIoMapping().AssignInputPin(1, 0, false, "emergency stop");
}

// One million 1 mm blocks around a circle of radius R; with `arcs` every
// other block is the circle's arc itself instead of its chord.
void RunProgram(benchmark::State& st, bool arcs)
{
    SetUpProgramHome();
    constexpr int kBlocks = 1000000;
    constexpr double kRadius = 115;
    constexpr double kFeed = 20; // mm/s
    // An arc of 1 mm on a radius of 115 mm spans 1/115 rad, so one turn takes about 722.6 blocks
    // and the million blocks go round about 1384 times. The chord between two such points is
    // shorter than 1 mm by only about 3 millionths.
    const double dA = 1.0 / kRadius;
    uint64_t positions = 0;
    double seconds = 0;
    for (auto _ : st) {
        // The machine holds a pointer to the port, so the port is declared first and is destroyed
        // last. Both are new in each iteration, which starts the position count and the numbering
        // at zero.
        CountingPort port;
        RealMachine machine(nullptr, &port);
        // Connecting happens before t0 and stays out of the reported rates. After SkipWithError
        // the loop has to be left, hence the return.
        if (!machine.ConnectMainModule(1, nullptr)) {
            st.SkipWithError("connect failed");
            return;
        }
        // Each point is computed from k directly instead of by adding a step to the previous
        // point, so rounding errors do not build up over a million blocks.
        auto at = [&](int k) { return std::array<double, 2>{kRadius * std::cos(k * dA), kRadius * std::sin(k * dA)}; };
        const auto t0 = std::chrono::steady_clock::now();
        // Declared outside the try block so that the handler can name the block that failed; 0
        // means the error came before the first block of the circle.
        int block = 0;
        try {
        machine.StartProgram("bench");
        machine.AddCmd(NcCommand('G', 62, 0.0, true));
        RealState().SetModalFlag(MODE_CONTINUOUS, true);
        AxisVector p;
        // With the other coordinate this is at(0), the circle's point at angle 0, so block 1
        // begins on the circle.
        p[0] = kRadius;
        machine.AddLine(p, -1, true, nullptr, false);
        for (int k = 1; k <= kBlocks; ++k) {
            block = k;
            machine.SetLine(k);
            const auto q = at(k);
            p[0] = q[0];
            p[1] = q[1];
            // Odd blocks become arcs and even ones lines, 500000 of each. The arc's centre is the
            // origin, the same centre that at() uses, and its end point is the one the line would
            // have had.
            if (arcs && (k & 1))
                machine.AddArc(p, Point3(0, 0, 0), kFeed, 2, false);
            else
                machine.AddLine(p, kFeed, false, nullptr, false);
        }
        machine.EndProgram();
        } catch (const Error_t& e) {
            st.SkipWithError(("error " + std::to_string(e.GetCode()) + " in block " + std::to_string(block)).c_str());
            return;
        }
        // Adds the time from StartProgram to the end of EndProgram. The library's own time for the
        // iteration also covers building and connecting the machine, so the counters below use
        // this sum instead.
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        positions += port.positions;
    }
    // Positions of an average iteration, while the two rates below divide the totals of all
    // iterations by their total time.
    st.counters["positions"] = benchmark::Counter(static_cast<double>(positions) / st.iterations());
    st.counters["positions_per_s"] = benchmark::Counter(static_cast<double>(positions) / seconds);
    // Dividing by 200 gives the travel time the positions stand for. A million 1 mm blocks at 20
    // mm/s nominally last 50000 s, or 10 million positions; planned in 25 s, that would be 2000
    // times real time.
    st.counters["x_real_time"] = benchmark::Counter(static_cast<double>(positions) / 200.0 / seconds);
}

void BM_MillionBlocksLines(benchmark::State& st) { RunProgram(st, false); }
void BM_MillionBlocksLinesAndArcs(benchmark::State& st) { RunProgram(st, true); }

} // namespace

// One iteration is fixed because a single pass already covers a million blocks; otherwise the
// library would choose the number of repetitions itself.
BENCHMARK(BM_MillionBlocksLines)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_MillionBlocksLinesAndArcs)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char** argv)
{
    // Lives until main returns, so wxWidgets is still initialised while the benchmarks run and the
    // parameter files are closed.
    wxInitializer init;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CloseParameterFiles();
    return 0;
}
