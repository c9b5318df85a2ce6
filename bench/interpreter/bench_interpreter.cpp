// Interpreter throughput: an NC program runs through GCodeParser into a
// stage that counts and keeps the machine state as the simulated machine
// does (position and commands applied), without moving anything (level 0,
// like the preview without drawing).
//
//   bench_interpreter [file.nc]            runs the file (default: a generated
//                                          program of one million G1/G2 blocks)
//   bench_interpreter --generate file [n]  writes the program of n blocks
//   bench_interpreter --empty-lines [n]    runs a program of n empty lines
//                                          (default 5 million) and one move
//
// The last line of the output is "blocks_per_s=<n> peak_rss_mb=<m>".
//
// Empty lines (5 million and one move, 4.8 MB; 8 cores shared): before
// empty lines became free, load_s 1.1-1.9, run_s 0.27-0.53, peak_rss_mb 54;
// since, load_s 0.06-0.09, run_s 0.05-0.07, peak_rss_mb 14 (one index slot
// per 100 empty lines, no block per empty line).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <wx/init.h>

#include "bench/common/peakrss.h"
#include "config/configfiles.h"
#include "interp/gcodeparser.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/frontend.h"
#include "motion/machinestate.h"
#include "bench/common/benchmachine.h"
#include "bench/common/programgen.h"

namespace fs = std::filesystem;

namespace {

class CountingStage : public FrontEnd {
public:
    void AddLine(const AxisVector& target, double, bool, Condition*, bool) override
    {
        ++lines;
        if (machineState)
            machineState->SetPosition(target);
    }
    void AddArc(const AxisVector& target, const Point3&, double, int, bool) override
    {
        ++arcs;
        if (machineState)
            machineState->SetPosition(target);
    }
    // The interpreter reads the state back at every synchronisation (IF,
    // variables), so the commands must reach it.
    void AddCmd(const NcCommand& cmd) override
    {
        ++commands;
        if (machineState)
            ExecuteStateChange(*machineState, cmd);
    }
    long lines = 0, arcs = 0, commands = 0;
};

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec * 1e-9;
}


} // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    if (!init.IsOk())
        return 2;
    if (argc >= 3 && std::string(argv[1]) == "--generate") {
        const long n = argc >= 4 ? std::atol(argv[3]) : 1000000;
        return qvbench::GenerateProgram(argv[2], n) ? 0 : 1;
    }

    // Every folder of the program below a temporary one.
    const fs::path home = fs::temp_directory_path() / ("qvbench-interp-" + std::to_string(getpid()));
    fs::create_directories(home);
    setenv("QUORV_HOME", home.c_str(), 1);
    std::string file;
    bool generated = false;
    if (argc >= 2 && std::string(argv[1]) == "--empty-lines") {
        const long n = argc >= 3 ? std::atol(argv[2]) : 5000000;
        file = (home / "empty.nc").string();
        FILE* f = fopen(file.c_str(), "w");
        if (!f)
            return 1;
        fputs("%\n", f);
        for (long i = 0; i < n; ++i)
            fputc('\n', f);
        fputs("G1 X10 F600\nM30\n", f);
        if (fclose(f) != 0)
            return 1;
        generated = true;
    } else if (argc >= 2) {
        file = argv[1];
    } else {
        file = (home / "million.nc").string();
        if (!qvbench::GenerateProgram(file, 1000000)) {
            fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
        generated = true;
    }
    const double fileMb = static_cast<double>(fs::file_size(file)) / (1024.0 * 1024.0);

    int rc = 0;
    {
        OpenParameterFiles();
        qvbench::SetUpMachine();
        MachineState state("Bench");
        CountingStage stage;
        stage.SetMachineState(&state);
        GCodeParser parser;
        const auto t0 = std::chrono::steady_clock::now();
        parser.NewMainFile(wxString::FromUTF8(file.c_str()));
        parser.SetTarget(&stage, &state);
        const auto t1 = std::chrono::steady_clock::now();
        const double c1 = ThreadCpuSeconds();
        const int end = parser.ExecuteProgram("%");
        const double cpu = ThreadCpuSeconds() - c1;
        const auto t2 = std::chrono::steady_clock::now();
        const double load = std::chrono::duration<double>(t1 - t0).count();
        const double run = std::chrono::duration<double>(t2 - t1).count();
        const long blocks = stage.lines + stage.arcs;
        if (!parser.IsOk()) {
            fprintf(stderr, "run ended with error: %s\n", static_cast<const char*>(parser.GetErrorText().utf8_str()));
            rc = 1;
        }
        printf("file=%s size_mb=%.1f load_s=%.3f run_s=%.3f run_cpu_s=%.3f cpu_blocks_per_s=%.0f end_state=%d "
               "lines=%ld arcs=%ld commands=%ld\n",
               file.c_str(), fileMb, load, run, cpu, cpu > 0 ? blocks / cpu : 0.0, end, stage.lines, stage.arcs,
               stage.commands);
        printf("blocks_per_s=%.0f peak_rss_mb=%.1f\n", run > 0 ? blocks / run : 0.0, qvbench::PeakRssMb());
    }
    if (generated)
        fs::remove(file);
    std::error_code ec;
    fs::remove_all(home, ec);
    return rc;
}
