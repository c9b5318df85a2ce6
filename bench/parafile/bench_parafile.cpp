// Parameter file round: read a 10,000-entry file, look up every entry once
// (as typed doubles) and write the file back.  Goal: under 20 ms in all.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <wx/init.h>

#include "config/parafile.h"

namespace fs = std::filesystem;

namespace {

// Shared by the file writer and Keys(), so both cover Param0_0 to Param99_99.
constexpr int Entries = 10000;

// Owns a temporary directory for its lifetime: the constructor fills it, the destructor removes
// it.
struct BenchFile {
    fs::path dir;
    fs::path path;
    BenchFile()
    {
        // The process id keeps simultaneous runs out of each other's directory.
        dir = fs::temp_directory_path() / ("qvbench-parafile-" + std::to_string(getpid()));
        fs::create_directories(dir);
        path = dir / "ParameterTable.txt";
        std::ofstream f(path, std::ios::binary);
        // For i = 1234 this gives Param34_12=154.25; binary mode keeps the \r\n exactly as
        // written.
        for (int i = 0; i < Entries; ++i)
            f << "Param" << (i % 100) << "_" << (i / 100) << "=" << (i * 0.125) << "\r\n";
    }
    ~BenchFile()
    {
        // With an error_code remove_all reports failure instead of throwing, which matters in a
        // destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const BenchFile& File()
{
    // Built on the first call and kept until the process exits, so all benchmarks here work on the
    // same file, including what earlier ones wrote to it.
    static BenchFile f;
    return f;
}

// Must follow the naming pattern of the BenchFile constructor, or the lookups would miss.
std::vector<std::string> Keys()
{
    std::vector<std::string> k;
    k.reserve(Entries);
    for (int i = 0; i < Entries; ++i)
        k.push_back("Param" + std::to_string(i % 100) + "_" + std::to_string(i / 100));
    return k;
}

void BM_ReadLookupWrite(benchmark::State& state)
{
    const auto keys = Keys();
    const wxString path = File().path.string();
    for (auto _ : state) {
        ParaFile f(0);
        if (!f.Open(path)) {
            state.SkipWithError("cannot open");
            break;
        }
        double sum = 0;
        for (const auto& k : keys) {
            // Reset for each key, so a lookup that stores nothing adds 0 rather than the previous
            // value.
            double v = 0;
            f.ReadDouble(k.c_str(), &v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
        // The sum includes Param0_0 itself, so the value written depends on the one read in this
        // round.
        f.WriteDouble("Param0_0", sum);
        if (!f.Write()) {
            state.SkipWithError("cannot write");
            break;
        }
    }
}
BENCHMARK(BM_ReadLookupWrite)->Unit(benchmark::kMillisecond);

void BM_Read(benchmark::State& state)
{
    const wxString path = File().path.string();
    for (auto _ : state) {
        // A new object each pass, so construction and destruction are timed along with Open.
        ParaFile f(0);
        benchmark::DoNotOptimize(f.Open(path));
    }
}
BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);

void BM_Lookups(benchmark::State& state)
{
    const auto keys = Keys();
    ParaFile f(0);
    // Opened once before the loop, which leaves only the lookups in the timing.
    f.Open(File().path.string());
    for (auto _ : state) {
        double sum = 0;
        for (const auto& k : keys) {
            double v = 0;
            f.ReadDouble(k.c_str(), &v);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Lookups)->Unit(benchmark::kMillisecond);

void BM_Write(benchmark::State& state)
{
    ParaFile f(0);
    f.Open(File().path.string());
    for (auto _ : state) {
        // Sets an entry before each Write, so a pass times the pair without any reading.
        f.WriteInt("Param0_0", 1);
        benchmark::DoNotOptimize(f.Write());
    }
}
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    wxInitializer init;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
