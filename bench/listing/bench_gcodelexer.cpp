// The lexer of the program views: bytes per second styled for typical
// program lines, so that a view can style what it shows at once (a page is
// some 50 lines) and a jump to the end of a long program stays short.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gui/widgets/gcodelexer.h"

namespace {

const std::vector<std::string>& Lines()
{
    static const std::vector<std::string> lines = {
        "N1000 G1 X123.456 Y-78.9 Z-1.5 F1200 (cut the outer contour)",
        "G0 Z5.0",
        "G81 X10 Y20 Z-3 R1 F300",
        "IF [#100 > 5] THEN",
        "#101 = #101 + 1.25",
        "M3 S18000",
        "PRINT \"layer done\"",
        "ENDIF",
    };
    return lines;
}

void BM_StyleLines(benchmark::State& state)
{
    const auto& lines = Lines();
    std::vector<uint8_t> styles(256);
    int64_t bytes = 0;
    for (auto _ : state) {
        int s = gcodelexer::StateNormal;
        for (const std::string& l : lines) {
            s = gcodelexer::StyleLine(l.data(), l.size(), s, styles.data());
            bytes += static_cast<int64_t>(l.size());
        }
        benchmark::DoNotOptimize(styles.data());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_StyleLines);

} // namespace

BENCHMARK_MAIN();
