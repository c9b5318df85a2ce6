// The raster-image import without a display: the writer's programs for
// pixel rows that the tests make (goldens of the reference rasters), the
// settings keys, the derived values, the image history and the refusals;
// programs run through our interpreter with both circle modes.
#include <algorithm>
#include <filesystem>

#include "cam/rasterimport.h"
#include "config/parafile.h"
#include "machine/generalparams.h"
#include "tests/cam/cam_fixture.h"
#include "config/formatting.h"
#include "tests/common/ncprogramcheck.h"
#include "tests/common/testutil.h"
#include "tests/config/locale_helper.h"

using namespace camtest;
namespace fs = std::filesystem;

namespace {

// Rows from the top, 'B' black, 'W' white, digits grey levels 0..9 of 9.
RgbImage Picture(const std::vector<std::string>& rows)
{
    RgbImage img;
    img.height = static_cast<int>(rows.size());
    img.width = static_cast<int>(rows.front().size());
    for (const auto& r : rows)
        for (char c : r) {
            const uint8_t v = c == 'B' ? 0 : c == 'W' ? 255 : static_cast<uint8_t>((c - '0') * 255 / 9);
            img.rgb.insert(img.rgb.end(), {v, v, v});
        }
    return img;
}

// The common settings of the reference rasters.
BmpImportSettings Reference()
{
    BmpImportSettings s;
    s.origin = 0;
    s.pwrWhite = 0;
    s.pwrBlack = 100;
    s.gamma = 2;
    s.pwrSkip = 2;
    s.noiseReduction = 1;
    s.lineDist = 0.25;
    s.workFeed = 2400;
    s.scanDir = 0;
    s.workpieceX = 1;
    s.calibOffs = 0;
    return s;
}

RasterMachine Machine(bool centerAbs = false)
{
    RasterMachine m;
    m.maxS = 1000;
    m.minWorkAccel = 1000;
    m.centerAbs = centerAbs;
    return m;
}

std::string Program(const RgbImage& img, const BmpImportSettings& s, const RasterMachine& m = Machine())
{
    std::string out, error;
    EXPECT_TRUE(BuildRasterProgram(img, s, m, "C:\\work\\logo.png", out, error)) << error;
    return out;
}

// The program without its five header lines.
std::string Body(const std::string& program)
{
    size_t at = 0;
    for (int i = 0; i < 5 && at != std::string::npos; ++i)
        at = program.find('\n', at) + 1;
    return program.substr(at);
}

class Raster : public CamExecTest {};

TEST_F(Raster, OneLineNotBidirectional)
{
    BmpImportSettings s = Reference();
    s.workpieceY = 0.25;
    s.bidirectional = false;
    const std::string p = Program(Picture({"BBWB"}), s);
    // "bottom left": the picture from X 0, its run-up before it.
    EXPECT_EQ(Body(p), "G0 X-0.8 Y0.125 F2400.0\nG1 X0.0\nG1 X0.5 S1000.0\nG1 X0.75 S0.0\nG1 X1.0 S1000.0\n"
                       "G1 X1.8 S0.0\nM5\nG28\nM30\n");
    EXPECT_GOLDEN("raster_one_line", p);
}

TEST_F(Raster, TwoLinesJoinedByATurn)
{
    BmpImportSettings s = Reference();
    s.workpieceY = 0.5;
    s.bidirectional = true;
    const std::string p = Program(Picture({"BBBB", "BBBB"}), s);
    EXPECT_EQ(Body(p), "G0 X-0.8 Y0.125 F2400.0\nG1 X0.0\nG1 X1.0 S1000.0\nG1 X1.8 S0.0\nG3 Y0.375 I0.0 J0.125\n"
                       "G1 X1.0\nG1 X0.0 S1000.0\nG1 X-0.8 S0.0\nM5\nG28\nM30\n");
    EXPECT_GOLDEN("raster_turn", p);
    // Absolute centres when the machine reads I and J absolute.
    EXPECT_TRUE(Has(Program(Picture({"BBBB", "BBBB"}), s, Machine(true)), "G3 Y0.375 I1.8 J0.25\n"));
}

TEST_F(Raster, WhiteLineBreaksTheTurn)
{
    BmpImportSettings s = Reference();
    s.workpieceY = 0.75;
    s.bidirectional = true;
    const std::string p = Program(Picture({"BBBB", "WWWW", "BBBB"}), s);
    EXPECT_EQ(Body(p), "G0 X-0.8 Y0.125 F2400.0\nG1 X0.0\nG1 X1.0 S1000.0\nG1\nG1 X1.8 S0.0\nG0 X-0.8 Y0.625\n"
                       "G1 X0.0\nG1 X1.0 S1000.0\nG1 X1.8 S0.0\nM5\nG28\nM30\n");
    EXPECT_GOLDEN("raster_three_lines", p);
}

TEST_F(Raster, AllWhiteWritesOnlyTheFrame)
{
    BmpImportSettings s = Reference();
    s.workpieceY = 0.5;
    const std::string p = Program(Picture({"WWWW", "WWWW"}), s);
    EXPECT_EQ(p, "(Quorvane2 Bitmap Import Filter)\n(converted from: C:\\work\\logo.png)\n%\nG61 G21 G90 G49\n"
                 "M3 S0.0\nM5\nG28\nM30\n");
    EXPECT_GOLDEN("raster_white", p);
}

TEST_F(Raster, PowersThresholdsAndOrigin)
{
    BmpImportSettings s = Reference();
    s.workpieceY = 0.25;
    s.bidirectional = false;
    // Power 2 % of a grey level exactly at the skip threshold is written S0.
    s.pwrWhite = 2;
    s.pwrBlack = 2;
    EXPECT_FALSE(Has(Program(Picture({"BBBB"}), s), "S20.0"));
    // S values 10 apart (the noise threshold) merge at the first power.
    s.pwrWhite = 51;
    s.pwrBlack = 50;
    s.gamma = 1;
    const std::string merged = Program(Picture({"BW"}), s);
    EXPECT_TRUE(Has(merged, "S500.0")) << merged;
    EXPECT_FALSE(Has(merged, "S510.0")) << merged;
    // MaxS 255: full power is S255.
    RasterMachine m = Machine();
    m.maxS = 255;
    EXPECT_TRUE(Has(Program(Picture({"BBBB"}), Reference(), m), "S255.0"));
    // Origin in the centre shifts every X and Y by half the workpiece.
    BmpImportSettings c = Reference();
    c.workpieceY = 0.25;
    c.bidirectional = false;
    c.origin = 1;
    EXPECT_TRUE(Has(Program(Picture({"BBBB"}), c), "G0 X-1.3 Y0.0 F2400.0\n"));
}

// Every number of `letter` in the program.
std::vector<double> Words(const std::string& program, char letter)
{
    std::vector<double> v;
    for (size_t at = program.find(std::string(" ") + letter); at != std::string::npos;
         at = program.find(std::string(" ") + letter, at + 2))
        v.push_back(std::stod(program.substr(at + 2)));
    return v;
}

// A spindle set (MinS 6000) refuses S below its minimum, and S6000 still
// burns: the power spans MinS..MaxS, and where the beam must be off (run-
// outs, turning loops, line changes, white samples) it is off by M5 and
// switched on again with the power of the next burning move; a set whose
// MinS is 0 has S0 there.  Every travel is checked, in each scan direction.
TEST_F(Raster, TheBeamIsOffOverEveryTravel)
{
    RasterMachine m = Machine();
    m.minS = 6000;
    m.maxS = 24000;
    BmpImportSettings s = Reference();
    s.workpieceY = 0.25;
    s.gamma = 1;
    s.bidirectional = false;
    // Black: the beam on at full power; grey 5 of 9 (141) at gamma 1: 44.7 %
    // of the range above MinS; white burns nothing, nor the run-up and the
    // run-out.
    const std::string p = Program(Picture({"B5WB"}), s, m);
    EXPECT_EQ(Body("\n" + p), "G0 X-0.8 Y0.125 F2400.0\nG1 X0.0\nM3 S24000.0\nG1 X0.25\nG1 X0.5 S14047.1\nM5\n"
                              "G1 X0.75\nM3 S24000.0\nG1 X1.0\nM5\nG1 X1.8\nM5\nG28\nM30\n");
    const std::vector<double> speeds = Words(p, 'S');
    ASSERT_FALSE(speeds.empty());
    for (double v : speeds) {
        EXPECT_GE(v, 6000) << p;
        EXPECT_LE(v, 24000) << p;
    }
    for (int dir = 0; dir < 3; ++dir)
        for (bool bidirectional : {false, true})
            for (double minS : {0.0, 6000.0}) {
                SCOPED_TRACE(testing::Message() << "scan " << dir << (bidirectional ? " bidirectional" : "")
                                                << " MinS " << minS);
                BmpImportSettings b = Reference();
                b.workpieceX = 4;
                b.workpieceY = 3;
                b.scanDir = dir;
                b.bidirectional = bidirectional;
                m.minS = minS;
                const std::string text = Program(Picture({"B5W9B", "W1B3W", "BBBBB", "9W9W9"}), b, m);
                int burns = 0;
                const std::vector<std::string> on = qvtest::BeamOnOverTravels(text, minS, &burns);
                EXPECT_TRUE(on.empty()) << on.size() << " travels with the beam on, the first: " << on.front()
                                        << "\n" << text;
                EXPECT_GT(burns, 0) << text;
                EXPECT_EQ(Has(text, "M3 S0.0\n"), minS == 0) << text;
            }
}

// "bottom left" puts the picture's lower left corner at X 0 Y 0 in each
// scan direction, the run-ups and turning loops beyond its edges; where
// these leave the travel, the import says how far on which side.
TEST_F(Raster, BottomLeftPutsThePictureAtItsOriginAndSaysWhereTheLoopsLeaveTheTravel)
{
    for (int dir = 0; dir < 3; ++dir)
        for (bool bidirectional : {false, true}) {
            SCOPED_TRACE(testing::Message() << "scan " << dir << (bidirectional ? " bidirectional" : ""));
            BmpImportSettings s = Reference();
            s.workpieceX = 4;
            s.workpieceY = 3;
            s.scanDir = dir;
            s.bidirectional = bidirectional;
            s.calibOffs = 15;
            RasterMachine m = Machine();
            std::string out, error, notice;
            ASSERT_TRUE(BuildRasterProgram(Picture({"B5W9B", "W1B3W", "BBBBB", "9W9W9"}), s, m, "a.png", out, error,
                                           {}, &notice))
                << error;
            EXPECT_TRUE(notice.empty()) << notice; // an unbounded travel
            // The burning moves lie on the picture: 0..4 x 0..3.
            double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9}, all = 1e9;
            double x = 0, y = 0, power = 0;
            for (const std::string& l : Lines(out)) {
                const qvtest::NcWords w = qvtest::ReadNcWords(l);
                const double fromX = x, fromY = y;
                x = w.Has('X') ? w.axis.at('X') : x;
                y = w.Has('Y') ? w.axis.at('Y') : y;
                power = w.Has('S') ? w.axis.at('S') : power;
                all = std::min({all, x, y});
                if (power > 0 && !w.g.empty() && w.g.front() == 1 && (w.Has('X') || w.Has('Y')))
                    for (const auto& [px, py] : {std::pair(fromX, fromY), std::pair(x, y)}) {
                        lo[0] = std::min(lo[0], px);
                        lo[1] = std::min(lo[1], py);
                        hi[0] = std::max(hi[0], px);
                        hi[1] = std::max(hi[1], py);
                    }
            }
            // The delay (0.6 mm at the feed) shifts the samples of a line.
            const double delay = bidirectional ? s.DelayDistance() + 1e-9 : 1e-9;
            EXPECT_GE(lo[0], -delay) << out;
            EXPECT_GE(lo[1], -delay) << out;
            EXPECT_LE(hi[0], 4 + delay) << out;
            EXPECT_LE(hi[1], 3 + delay) << out;
            EXPECT_LT(all, -0.1) << "the run-ups lie before the picture\n" << out;
            // A travel from 0 on: the run-ups before the picture leave it.
            m.travelMin[0] = m.travelMin[1] = 0;
            m.travelMax[0] = m.travelMax[1] = 100;
            ASSERT_TRUE(BuildRasterProgram(Picture({"B5W9B", "W1B3W", "BBBBB", "9W9W9"}), s, m, "a.png", out, error,
                                           {}, &notice));
            EXPECT_TRUE(Has(notice, "leave the travel")) << notice;
            EXPECT_TRUE(Has(notice, "mm below the travel")) << notice;
            // Room for them in the work offset: nothing to say.
            m.travelMin[0] = m.travelMin[1] = -10;
            ASSERT_TRUE(BuildRasterProgram(Picture({"B5W9B", "W1B3W", "BBBBB", "9W9W9"}), s, m, "a.png", out, error,
                                           {}, &notice));
            EXPECT_TRUE(notice.empty()) << notice;
            // Beyond the far edge too.
            m.travelMax[0] = m.travelMax[1] = 2.5;
            ASSERT_TRUE(BuildRasterProgram(Picture({"B5W9B", "W1B3W", "BBBBB", "9W9W9"}), s, m, "a.png", out, error,
                                           {}, &notice));
            EXPECT_TRUE(Has(notice, "mm above the travel")) << notice;
        }
    // How far: one line, its run-up of 0.8 mm before X 0.
    BmpImportSettings s = Reference();
    s.workpieceY = 0.25;
    s.bidirectional = false;
    RasterMachine m = Machine();
    m.travelMin[0] = m.travelMin[1] = 0;
    std::string out, error, notice;
    ASSERT_TRUE(BuildRasterProgram(Picture({"BBBB"}), s, m, "a.png", out, error, {}, &notice));
    EXPECT_TRUE(Has(out, "G0 X-0.8 Y0.125 F2400.0\nG1 X0.0\n")) << out;
    EXPECT_TRUE(Has(notice, "X down to -0.8, 0.8 mm below the travel.")) << notice;
    EXPECT_FALSE(Has(notice, "Y ")) << notice;
}

TEST_F(Raster, SampleCountFollowsTheImageWidth)
{
    BmpImportSettings s = Reference();
    s.workpieceY = 0.25;
    // trunc(1 / 0.3) = 3 samples; an image of 7 pixels is above 2 x 3: 6.
    EXPECT_EQ(RasterSampleCount(Picture({"BBBBBBB"}), s, Machine()), 6);
    EXPECT_EQ(RasterSampleCount(Picture({"BBBBB"}), s, Machine()), 5);
    EXPECT_EQ(RasterSampleCount(Picture({"BB"}), s, Machine()), 3);
}

TEST_F(Raster, SettingsThatGiveNoProgramAreRefused)
{
    struct Case {
        const char* name;
        std::function<void(BmpImportSettings&, RasterMachine&)> change;
    } cases[] = {
        {"workpiece below one sample", [](BmpImportSettings& s, RasterMachine&) { s.workpieceX = 0.1; }},
        {"workpiece below one line", [](BmpImportSettings& s, RasterMachine&) { s.workpieceY = 0.1; }},
        {"diagonal below one cell", [](BmpImportSettings& s, RasterMachine&) { s.scanDir = 2; s.workpieceY = 0.3; }},
        {"feed 0", [](BmpImportSettings& s, RasterMachine&) { s.workFeed = 0; }},
        {"acceleration 0", [](BmpImportSettings&, RasterMachine& m) { m.minWorkAccel = 0; }},
        {"line distance 0", [](BmpImportSettings& s, RasterMachine&) { s.lineDist = 0; }},
    };
    const std::string path = (home / "logo.nc").string();
    qvtest::WriteFile(path, "old program\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BmpImportSettings s = Reference();
        s.workpieceY = 1;
        RasterMachine m = Machine();
        c.change(s, m);
        std::string error;
        EXPECT_FALSE(WriteRasterProgram(Picture({"BBBB"}), s, m, "logo.png", path, error));
        EXPECT_FALSE(error.empty());
        // The program of the last conversion stays.
        EXPECT_EQ(qvtest::ReadFile(path), "old program\n");
    }
    BmpImportSettings s = Reference();
    s.workpieceY = 0.5;
    std::string error;
    ASSERT_TRUE(WriteRasterProgram(Picture({"BBBB", "BBBB"}), s, Machine(), "logo.png", path, error)) << error;
    EXPECT_TRUE(Has(qvtest::ReadFile(path), "G3 Y0.375"));
}

TEST_F(Raster, ProgramsRunThroughTheInterpreter)
{
    PathRules rules;
    for (int dir = 0; dir < 3; ++dir) {
        SCOPED_TRACE(dir);
        ExpectRunsClean(
            [this, dir]() {
                BmpImportSettings s = Reference();
                s.workpieceX = 4;
                s.workpieceY = 3;
                s.scanDir = dir;
                s.calibOffs = 10;
                s.origin = dir == 1 ? 1 : 0;
                const std::string path = (home / "run.nc").string();
                std::string error;
                EXPECT_TRUE(WriteRasterProgram(Picture({"B5W9B", "W1B3W", "BBBBB", "9W9W9"}), s,
                                               Machine(GetGeneralParams().CenterAbs), "run.png", path, error))
                    << error;
                return path;
            },
            rules);
    }
}

TEST_F(Raster, SettingsKeysRoundTrip)
{
    const fs::path file = home / "GuiSettings.txt";
    qvtest::WriteFile(file, "[GUI]\n");
    BmpImportSettings s;
    s.workpieceX = 150.12;
    s.workpieceY = 33.5;
    s.keepAspect = false;
    s.useOriginalSize = true;
    s.pwrWhite = 3;
    s.pwrBlack = 97.5;
    s.pwrSkip = 4;
    s.noiseReduction = 0.5;
    s.lineDist = 0.1;
    s.workFeed = 3000;
    s.calibOffs = -7.25;
    s.gamma = 1.5;
    s.origin = 1;
    s.scanDir = 2;
    s.bidirectional = false;
    {
        ParaFile f(0);
        ASSERT_TRUE(f.Open(wxString::FromUTF8(file.string())));
        s.Save(f);
        ASSERT_TRUE(f.Write());
    }
    ParaFile f(0);
    ASSERT_TRUE(f.Open(wxString::FromUTF8(file.string())));
    BmpImportSettings back;
    back.Load(f);
    EXPECT_TRUE(back == s);
    const std::string text = qvtest::ReadFile(file);
    EXPECT_TRUE(Has(text, "BMP_workFeed=3000.0"));
    EXPECT_TRUE(Has(text, "BMP_keepAspect=0"));
    EXPECT_TRUE(Has(text, "BMP_scanDir=2"));
    // Missing keys keep the defaults.
    qvtest::WriteFile(file, "[GUI]\n");
    ParaFile empty(0);
    ASSERT_TRUE(empty.Open(wxString::FromUTF8(file.string())));
    BmpImportSettings d;
    d.Load(empty);
    EXPECT_TRUE(d == BmpImportSettings());
}

TEST_F(Raster, DerivedValues)
{
    BmpImportSettings s;
    s.workFeed = 2400;
    s.lineDist = 0.2;
    s.bidirectional = false;
    RasterDerived d = ComputeRasterDerived(s, 1000);
    EXPECT_NEAR(d.turningLoop, 0.9, 1e-12);
    EXPECT_NEAR(d.effectiveRes, 0.3, 1e-12);
    s.bidirectional = true;
    s.calibOffs = 15;
    d = ComputeRasterDerived(s, 1000);
    EXPECT_NEAR(d.turningLoop, 1.5, 1e-12);
    BmpImportSettings dflt;
    EXPECT_NEAR(2 * dflt.DelayDistance(), 1.25, 1e-12);
    double x = 0, y = 0;
    EXPECT_TRUE(OriginalImageSize(600, 300, 300, 300, 1, x, y));
    EXPECT_NEAR(x, 50.8, 1e-9);
    EXPECT_NEAR(y, 25.4, 1e-9);
    EXPECT_TRUE(OriginalImageSize(118, 59, 118, 118, 2, x, y));
    EXPECT_NEAR(x, 10, 1e-9);
    EXPECT_FALSE(OriginalImageSize(600, 300, 300, 300, 0, x, y));
    EXPECT_FALSE(OriginalImageSize(600, 300, 0, 300, 1, x, y));
    struct Angle {
        double in;
        bool ok;
        double out;
    } angles[] = {{450, true, 90}, {360, true, 360}, {720, true, 360}, {-90, false, 0}, {0, false, 0}};
    for (const auto& a : angles) {
        double v = a.in;
        EXPECT_EQ(ReduceRotationAngle(v), a.ok) << a.in;
        if (a.ok) {
            EXPECT_DOUBLE_EQ(v, a.out) << a.in;
        }
    }
    // An angle where one turn less is the same number still ends in range.
    double huge = 1e300;
    EXPECT_TRUE(ReduceRotationAngle(huge));
    EXPECT_GT(huge, 0);
    EXPECT_LE(huge, 360);
}

TEST_F(Raster, HistoryKeepsFiveEarlierStates)
{
    ImageHistory<int> h;
    h.Reset(0);
    for (int i = 1; i <= 6; ++i)
        h.Push(i);
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(h.Undo());
    EXPECT_EQ(h.Current(), 1); // the state after the first operation
    EXPECT_FALSE(h.Undo());
    h.ReplaceOldest(0);
    EXPECT_EQ(h.Current(), 0);
    // An operation after undos replaces the undone states.
    h.Reset(0);
    h.Push(1);
    h.Push(2);
    h.Undo();
    h.Undo();
    h.Push(7);
    EXPECT_EQ(h.Current(), 7);
    EXPECT_TRUE(h.Undo());
    EXPECT_EQ(h.Current(), 0);
}

TEST_F(Raster, RescaleAveragesAndKeepsSizes)
{
    GreyImage g;
    g.width = 4;
    g.height = 1;
    g.px = {0, 255, 0, 255};
    const GreyImage half = Rescale(g, 2, 1);
    EXPECT_EQ(half.px, (std::vector<uint8_t>{128, 128}));
    EXPECT_EQ(Rescale(g, 4, 1).px, g.px);
    const GreyImage up = Rescale(g, 8, 2);
    EXPECT_EQ(up.px.size(), 16u);
    const GreyImage bottomUp = GreyBottomUp(Picture({"BB", "WW"}));
    EXPECT_EQ(bottomUp.px, (std::vector<uint8_t>{255, 255, 0, 0}));
}

} // namespace

namespace {

TEST_F(Raster, ProgramIsTheSameUnderACommaLocale)
{
    BmpImportSettings s = Reference();
    s.workpieceY = 0.5;
    const std::string plain = Program(Picture({"B5W9", "9W5B"}), s);
    auto comma = qvtest::MakeCommaLocale();
    if (!comma)
        GTEST_SKIP() << "no comma locale on this machine";
    EXPECT_EQ(Program(Picture({"B5W9", "9W5B"}), s), plain);
}

} // namespace
