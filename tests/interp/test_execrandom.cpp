// Programs made of random words, flow keywords and sub-program calls run
// to an end state in the preview and on a machine stage: whatever they do,
// the run ends with one of the end states, leaves no compensation stage in
// front of the target and no prompt behind.
#include <random>

#include "tests/interp/exec_fixture.h"

namespace {

// Strings random statements into programs and checks the same invariants after each run. Line()
// draws one statement, with Pick() choosing among fixed words and Number() supplying coordinates,
// and the test joins 1 to 25 of them for Run(). The draws all come from the one rng, so adding or
// reordering a draw changes the programs after it. Lines are drawn independently of each other, so
// an ELSE without IF or a NEXT without REPEAT is ordinary input here.
class RandomPrograms : public ExecTest {
protected:
    std::mt19937 rng{20261215};

    std::string Pick(std::initializer_list<const char*> words)
    {
        // The list must not be empty: with no words, size() - 1 wraps round to the largest size_t.
        std::uniform_int_distribution<size_t> d(0, words.size() - 1);
        return *(words.begin() + d(rng));
    }
    std::string Number()
    {
        // Three draws in ten give a fixed edge value, the other seven a number from -60 to 60 with
        // three decimals.
        std::uniform_int_distribution<int> kind(0, 9);
        std::uniform_real_distribution<double> v(-60, 60);
        char buf[32];
        switch (kind(rng)) {
        case 0:
            return "0";
        case 1:
            return "700";
        case 2:
            return "-0.0001";
        default:
            snprintf(buf, sizeof buf, "%.3f", v(rng));
            return buf;
        }
    }
    std::string Line()
    {
        // Motion lines take 4 of the 14 draws; the default takes the last two, 12 and 13.
        std::uniform_int_distribution<int> kind(0, 13);
        switch (kind(rng)) {
        case 0: case 1: case 2: case 3:
            return Pick({"G0", "G1", "G2", "G3", ""}) + " X" + Number() + " Y" + Number() +
                   Pick({"", " Z-1", " I5", " J-5", " R10", " F600", " F0"});
        case 4:
            return Pick({"G17", "G18", "G19", "G20", "G21", "G90", "G91", "G54", "G55", "G53", "G61", "G64",
                         "G50", "G69"});
        case 5:
            return Pick({"G41 D6", "G42 D4", "G40", "G40 G1 X0 Y0 F300", "G68 R30 X0 Y0", "G51 P2 X0 Y0 Z0",
                         "G92 X0 Y0", "G10 L2 P2 X0", "G28", "G74 X0", "G4 P0.1"});
        case 6:
            return Pick({"M3 S1000", "M5", "M8", "M9", "M6 T1", "M6 T2", "M6 T9", "M0", "M30", "M2", "L51"});
        case 7:
            return Pick({"IF #1>0 THEN", "ELSE", "ENDIF", "#1=#1+1", "#1=0"});
        case 8:
            return Pick({"REPEAT=2", "NEXT", "SKIP lab", "lab", "EXIT"});
        case 9:
            return Pick({"CALL \"sq@sub.nc\"", "CALL \"bad@sub.nc\"", "M98 P5", "O5", "M99"});
        case 10:
            return Pick({"ASKBOOL \"q\"", "ASKMULTI \"t\";\"\";\"\";\"m\" I2", "ASKVAL \"v\"", "PRINT \"p\";#1"});
        case 11:
            return Pick({"G81 X10 Y10 Z-5", "X20", "G84 X1", "G1 UNTIL #I3=1 X50 F300"});
        default:
            return Pick({"(comment)", "", "N10 G0 X1", "G0 X1 G0", "#O3=1"});
        }
    }
};

TEST_F(RandomPrograms, EndInAnEndState)
{
    // Label sq returns normally through M99, while bad runs into G256, an unknown G-code, so calls
    // can both succeed and fail.
    qvtest::WriteFile(home / "sub.nc", "sq\nG1 X5 F600\nG1 Y5\nM99\nbad\nG0 X1\nG256\nM99\n");
    Macro("G81.txt", "Simulation\nG0 Z5\nG1 Z=#66 F300\nG0 Z5\nM99\n");
    Macro("M6.txt", "Simulation\nG53 G0 Z0\nM99\n");
    int errors = 0;
    for (int round = 0; round < 400; ++round) {
        std::string program = "%\n";
        std::uniform_int_distribution<int> length(1, 25);
        const int n = length(rng);
        for (int i = 0; i < n; ++i)
            program += Line() + "\n";
        const int level = round % 2;
        const int end = Run(program, level);
        EXPECT_GE(end, END_OF_TEXT) << program;
        EXPECT_LE(end, END_EXIT) << program;
        EXPECT_EQ(parser->GetTarget(), &stage) << program;
        EXPECT_EQ(pendingPrompt.load(), nullptr) << program;
        errors += end == END_ERROR ? 1 : 0;
        // Stops at the first failing program, so its text is the last one printed.
        if (HasFailure())
            break;
    }
    // Both kinds of end happen.
    EXPECT_GT(errors, 0);
    // The bound is the number of rounds above; change both together.
    EXPECT_LT(errors, 400);
}

} // namespace
