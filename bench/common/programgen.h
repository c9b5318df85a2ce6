// The benchmark program of the interpreter and the preview: one million (or
// n) blocks of G1 lines and G2/G3 half circles of radius 1, meandering along X.
#pragma once
#include <cstdio>
#include <string>

namespace qvbench {

// Alternating lines and half circles, meandering along X.
inline bool GenerateProgram(const std::string& path, long blocks)
{
    FILE* f = fopen(path.c_str(), "wb");
    if (!f)
        return false;
    fputs("%\nG17 G21 G90\nG0 X0 Y0 Z0\nG1 F1200\n", f);
    double x = 0, y = 0;
    bool up = true;
    for (long k = 0; k < blocks; ++k) {
        if (k % 2 == 0) {
            const double ny = up ? y + 2 : y - 2;
            fprintf(f, "G%d X%.3f Y%.3f I0 J%d F1200\n", up ? 2 : 3, x, ny, up ? 1 : -1);
            y = ny;
            up = !up;
        } else {
            x += 1.25;
            fprintf(f, "G1 X%.3f Y%.3f F1500\n", x, y);
        }
    }
    fputs("M30\n", f);
    return fclose(f) == 0;
}

} // namespace qvbench
