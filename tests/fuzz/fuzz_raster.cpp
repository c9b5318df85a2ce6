// Raster writer: settings and a small image from the bytes; the writer ends
// with a program or a refusal, however odd the values.
#include <algorithm>
#include <cstring>

#include "cam/rasterimport.h"
#include "tests/fuzz/fuzz_cam2_common.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static wxInitializer init;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 20)
        return 0;
    auto value = [&](size_t i, double lo, double hi) { return lo + (hi - lo) * data[i] / 255.0; };
    BmpImportSettings s;
    s.workpieceX = value(0, -1, 20);
    s.workpieceY = value(1, -1, 20);
    s.pwrWhite = value(2, 0, 100);
    s.pwrBlack = value(3, 0, 100);
    s.pwrSkip = value(4, 0, 20);
    s.noiseReduction = value(5, 0, 30);
    s.lineDist = value(6, 0, 2);
    s.workFeed = value(7, 0, 6000);
    s.calibOffs = value(8, -100, 100);
    s.gamma = value(9, 0.2, 5);
    s.origin = data[10] & 1;
    s.scanDir = data[11] % 3;
    s.bidirectional = data[12] & 1;
    RasterMachine m;
    m.maxS = value(13, 0, 1000);
    m.minWorkAccel = value(14, 0, 2000);
    m.centerAbs = data[15] & 1;
    m.minS = value(19, 0, 1000); // at times above maxS: no power range
    // A scan of millions of samples is a valid program that takes seconds
    // under the sanitizers; the fuzzer looks for faults, not for big jobs.
    const double res = std::min(ComputeRasterDerived(s, m.minWorkAccel).effectiveRes, s.lineDist);
    const double side = std::max(s.workpieceX, s.workpieceY) / res + 16;
    if (res > 0 && side * side > 250000)
        return 0;
    RgbImage img;
    img.width = 1 + data[16] % 16;
    img.height = 1 + data[17] % 16;
    img.rgb.resize(size_t(img.width) * size_t(img.height) * 3);
    for (size_t i = 0; i < img.rgb.size(); ++i)
        img.rgb[i] = data[18 + i % (size - 18)];
    std::string out, error;
    BuildRasterProgram(img, s, m, "fuzz.png", out, error);
    return 0;
}
