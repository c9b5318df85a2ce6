// The Gerber dispenser import on board layers that the tests write:
// coordinates and units, apertures of any code length, modal coordinates,
// pads from drawn lines, the dot grid and the program frame.
#include <cmath>
#include <filesystem>

#include "cam/gerber.h"
#include "tests/cam/cam_fixture.h"
#include "tests/common/testutil.h"

using namespace camtest;
namespace fs = std::filesystem;

namespace {

// Stands in for the settings dialog. A test presets what the operator would do: edit changes the
// settings while the dialog is open, and ok = false plays the cancel button. shown lets a test
// prove that an import stopped before asking anything.
struct FakeGerberDialog : GerberDialog {
    bool ok = true;
    std::function<void(GerberSettings&)> edit;
    int shown = 0;
    bool Show(GerberSettings& s) override
    {
        ++shown;
        // Calling an empty std::function throws, so a test that sets no edit leaves the settings
        // as they came in.
        if (edit)
            edit(s);
        return ok;
    }
};

class Gerber : public CamExecTest {
protected:
    std::string Put(const std::string& name, const std::string& text)
    {
        qvtest::WriteFile(home / name, text);
        return (home / name).string();
    }
    std::vector<wxString> messages;
    // Writes the text to board.gbr and calls Parse directly rather than Detect, so tests can look
    // at the apertures and flashes without a score. A second call in one test overwrites the file,
    // while messages keeps growing.
    Gerber_RS274X Parse(const std::string& text)
    {
        CamHooks h;
        // The hook captures the fixture, so whatever the import reports can be counted in messages
        // after this function has returned.
        h.message = [this](const wxString& m) { messages.push_back(m); };
        Gerber_RS274X g(wxString::FromUTF8(Put("board.gbr", text)), h);
        g.Parse(wxString::FromUTF8((home / "board.gbr").string()));
        return g;
    }
};

TEST_F(Gerber, CoordinatesAndUnits)
{
    // With format 2.4 the last four digits are decimals, so 012345 and 12345 both read as 1.2345.
    // Inch values are then scaled by 25.4 because flashes are held in millimetres. The last case
    // has no unit statement and must read as inches.
    struct Case {
        const char* units;
        const char* block;
        double x, y;
    } cases[] = {
        {"%MOIN*%", "X012345Y067890D03*", 1.2345 * 25.4, 6.7890 * 25.4},
        {"%MOMM*%", "X012345Y067890D03*", 1.2345, 6.789},
        {"%MOMM*%", "X12345Y67890D03*", 1.2345, 6.789},
        {"%MOMM*%", "X-12345Y67890D03*", -1.2345, 6.789},
        {"", "X012345Y067890D03*", 1.2345 * 25.4, 6.7890 * 25.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.units) + c.block);
        const Gerber_RS274X g =
            Parse(std::string("%FSLAX24Y24*%\n") + c.units + "\n%ADD10C,0.5*%\nD10*\n" + c.block + "\nM02*\n");
        ASSERT_EQ(g.m_flashes.size(), 1u);
        EXPECT_NEAR(g.m_flashes[0].x, c.x, 1e-9);
        EXPECT_NEAR(g.m_flashes[0].y, c.y, 1e-9);
        // The aperture is an index into m_apertures, not the D code: D10 is the first one defined
        // and so gives 0.
        EXPECT_EQ(g.m_flashes[0].aperture, 0);
    }
}

TEST_F(Gerber, FormatStatementReadByItsLetters)
{
    // When trailing zeros are left out, the digits count from the left: X12 in format 2.4 is
    // filled up to 120000, which is 12 inches, and Y5 becomes 500000, which is 50. In the last
    // case X has five decimals and Y three, so 100000 and 1000 both mean 1 mm.
    struct Case {
        const char* head;
        const char* block;
        double x, y;
    } cases[] = {
        {"%FSAX24Y24*%%MOIN*%", "X12345Y67890D03*", 1.2345 * 25.4, 6.789 * 25.4},     // no zero letter
        {"%FSLAX46Y46*%%MOMM*%", "X1234567Y-2000000D03*", 1.234567, -2},              // six decimals
        {"%FSLAN2G1X34Y34*%%MOMM*%", "X1234Y5678D03*", 0.1234, 0.5678},               // with N and G
        {"%FSTAX24Y24*%%MOIN*%", "X12Y5D03*", 12 * 25.4, 50 * 25.4},                 // trailing zeros left out
        {"%FSLAX25Y23*%%MOMM*%", "X100000Y1000D03*", 1, 1},                           // unequal X and Y
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        const Gerber_RS274X g = Parse(std::string(c.head) + "\n%ADD10C,0.5*%\nD10*\n" + c.block + "\nM02*\n");
        ASSERT_EQ(g.m_flashes.size(), 1u);
        EXPECT_NEAR(g.m_flashes[0].x, c.x, 1e-9);
        EXPECT_NEAR(g.m_flashes[0].y, c.y, 1e-9);
    }
}

TEST_F(Gerber, FlashesOfUnknownAperturesAreLeftOutAndCounted)
{
    // Obround, polygon and macro apertures: their flashes never take the
    // size of the circle selected before them.
    const Gerber_RS274X g = Parse("%FSLAX24Y24*%%MOMM*%\n%ADD10C,0.5*%\n%ADD11O,1X2*%\n%ADD12P,1.5X6*%\n"
                                  "%AMBOX*21,1,2,1,0,0,0*%\n%ADD13BOX*%\n"
                                  "D10*\nX0Y0D03*\nD11*\nX10000Y0D03*\nX15000Y0D03*\nD12*\nX20000Y0D03*\n"
                                  "D13*\nX30000Y0D03*\nD99*\nX40000Y0D03*\nD10*\nX50000Y0D03*\n");
    // The two D10 flashes remain. Left out are two of D11 and one each of D12, D13 and D99, which
    // is selected without ever being defined: the five that the single message counts.
    ASSERT_EQ(g.m_flashes.size(), 2u);
    EXPECT_NEAR(g.m_flashes[1].x, 5, 1e-9);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].Contains("5 flashes")) << messages[0];
}

TEST_F(Gerber, LayerOfDrawnLinesOnlyIsRefused)
{
    // A board outline: four drawn lines and no flash.
    const std::string outline = "%FSLAX24Y24*%%MOMM*%\n%ADD10C,0.1*%\nD10*\nX0Y0D02*\nX1000000Y0D01*\n"
                                "X1000000Y800000D01*\nX0Y800000D01*\nX0Y0D01*\nM02*\n";
    // The object is built by hand here because the Parse helper skips Detect, and Detect's score
    // is what this test needs.
    CamHooks h;
    h.message = [this](const wxString& m) { messages.push_back(m); };
    Gerber_RS274X g(wxString::FromUTF8(Put("outline.gbr", outline)), h);
    EXPECT_EQ(g.Detect(), 0);
    EXPECT_TRUE(g.m_flashes.empty());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].Contains("no flashed pads")) << messages[0];
    FakeGerberDialog dialog;
    // After a refused Detect the import must fail by itself, before the dialog opens and before a
    // program is written beside the board.
    EXPECT_FALSE(g.RunImport(dialog));
    EXPECT_EQ(dialog.shown, 0);
    EXPECT_FALSE(fs::exists(home / "outline.gbr.nc"));
}

TEST_F(Gerber, AperturesOfAnyCodeLength)
{
    const Gerber_RS274X g = Parse("%FSLAX24Y24*%%MOMM*%\n%ADD10C,0.5*%\n%ADD100R,1.2X0.8*%\n%ADD11P,1*%\n"
                                  "D100*\nX10000Y10000D03*\n");
    // The polygon D11 takes no place in the list, so D100 sits at index 1 although its code is far
    // from 10. Flashes refer to that index, which is why codes of any length work.
    ASSERT_EQ(g.m_apertures.size(), 2u);
    EXPECT_EQ(g.m_apertures[0].code, 10);
    EXPECT_EQ(g.m_apertures[0].width, 0.5);
    EXPECT_EQ(g.m_apertures[1].code, 100);
    EXPECT_EQ(g.m_apertures[1].width, 1.2);
    EXPECT_EQ(g.m_apertures[1].height, 0.8);
    ASSERT_EQ(g.m_flashes.size(), 1u);
    EXPECT_EQ(g.m_flashes[0].aperture, 1);
}

TEST_F(Gerber, ModalCoordinatesAndOneSummary)
{
    const Gerber_RS274X g = Parse("%FSLAX24Y24*%%MOMM*%\n%ADD10C,0.5*%\nD10*\nX10000Y20000D03*\nX30000*\nY50000*\n"
                                  "X40000D07*\nX50000D03*\n");
    // A block without a D code repeats the last operation, and an axis it leaves out keeps its
    // value: X30000 flashes at (3, 2), then Y50000 at (3, 5). The D07 block adds no flash, so the
    // fourth is the one at X = 5.
    ASSERT_EQ(g.m_flashes.size(), 4u);
    EXPECT_NEAR(g.m_flashes[1].x, 3, 1e-9);
    EXPECT_NEAR(g.m_flashes[1].y, 2, 1e-9);
    EXPECT_NEAR(g.m_flashes[2].x, 3, 1e-9);
    EXPECT_NEAR(g.m_flashes[2].y, 5, 1e-9);
    EXPECT_NEAR(g.m_flashes[3].x, 5, 1e-9);
    EXPECT_EQ(messages.size(), 1u); // the D07 block, reported once
}

TEST_F(Gerber, DrawnLinesBecomePads)
{
    // Two overlapping lines, one inside a third pad, one apart: the crossing
    // and containing rectangles are one pad each, written once.
    const Gerber_RS274X g = Parse("%FSLAX24Y24*%%MOMM*%\n%ADD10C,0.2*%\n%ADD11R,4X4*%\nD10*\n"
                                  "X0Y0D02*\nX20000Y0D01*\n"   // 0..2 along X
                                  "X10000Y-10000D02*\nX10000Y10000D01*\n" // crossing it
                                  "D11*\nX100000Y100000D02*\nX100000Y100000D01*\n" // 4 x 4 at (10, 10)
                                  "D10*\nX100000Y100000D02*\nX105000Y100000D01*\n" // inside the 4 x 4
                                  "X500000Y0D03*\n");
    // One flash and two pads from the three groups of drawn lines.
    ASSERT_EQ(g.m_flashes.size(), 3u);
    // The drawn lines are used up once they have been turned into pads.
    EXPECT_TRUE(g.m_tracks.empty());
    // The real flash comes first although it stands last in the file; the pads made from lines are
    // appended behind it, in the order their groups were drawn.
    const GerberFlash& cross = g.m_flashes[1];
    EXPECT_NEAR(cross.x, 1, 1e-9);
    EXPECT_NEAR(cross.y, 0, 1e-9);
    const GerberAperture& crossPad = g.m_apertures[static_cast<size_t>(cross.aperture)];
    // Each line spans 2 mm plus the 0.2 mm aperture, so together they cover 2.2 x 2.2 around (1,
    // 0). The pad is 0.02 larger than that in both directions.
    EXPECT_NEAR(crossPad.width, 2.22, 1e-9);
    EXPECT_NEAR(crossPad.height, 2.22, 1e-9);
    // No aperture of the file has this size, so a new one is added with a code that differs from
    // the file's 10 and 11.
    EXPECT_EQ(crossPad.code, 102);
    const GerberFlash& big = g.m_flashes[2];
    EXPECT_NEAR(big.x, 10, 1e-9);
    // 4.02 x 4.02 matches the 4 x 4 aperture within 0.05.
    EXPECT_EQ(big.aperture, 1);
}

TEST_F(Gerber, DotGridsSitOnThePadCentre)
{
    // The offset leads from the pad's centre to the first dot and is (n - 1) / 2 times the 0.45
    // pitch: three dots give 0.450, four give 0.675, and a single row gives 0. A null offset marks
    // a pad with one dot, which sits on the centre itself.
    struct Case {
        double w, h;
        int dots;
        const char* offset;
    } cases[] = {
        {1.0, 0.5, 1, nullptr},
        {1.6, 0.3, 3, "G0 X=X-0.450 Y=Y-0.000"},
        {2.0, 0.3, 4, "G0 X=X-0.675 Y=Y-0.000"},
        {2.0, 2.0, 16, "G0 X=X-0.675 Y=Y-0.675"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        char def[80];
        // A doubled percent sign writes a single one, and %g drops needless zeros, so the first
        // case becomes %ADD10R,1X0.5*%.
        snprintf(def, sizeof def, "%%ADD10R,%gX%g*%%\n", c.w, c.h);
        Gerber_RS274X g = Parse(std::string("%FSLAX24Y24*%%MOMM*%\n") + def + "D10*\nX0Y0D03*\n");
        const std::string p = g.BuildProgram();
        // A dot is one feed move down, so counting these moves counts the dots.
        EXPECT_EQ(CountOf(p, "G1 Z"), c.dots) << p;
        if (c.offset) {
            EXPECT_TRUE(Has(p, c.offset)) << p;
            EXPECT_TRUE(Has(p, "#10=X\n"));
        } else {
            EXPECT_FALSE(Has(p, "#10=X"));
        }
    }
}

TEST_F(Gerber, HugePadsGetNoDots)
{
    // At the 0.45 pitch this pad would need about 2000 x 2000 dots. The program still moves to the
    // pad but dispenses nothing there, and the operator gets a message.
    Gerber_RS274X g = Parse("%FSLAX24Y24*%%MOMM*%\n%ADD10R,900X900*%\nD10*\nX0Y0D03*\n");
    const std::string p = g.BuildProgram();
    EXPECT_EQ(CountOf(p, "G1 Z"), 0);
    EXPECT_TRUE(Has(p, "G0 X0.000 Y0.000\n"));
    EXPECT_FALSE(messages.empty());
}

TEST_F(Gerber, RetractAlternatesTheDirection)
{
    Gerber_RS274X g = Parse("%FSLAX24Y24*%%MOMM*%\n%ADD10R,1.6X0.3*%\nD10*\nX0Y0D03*\n");
    std::string plain = g.BuildProgram();
    EXPECT_EQ(CountOf(plain, "#O3=0\n"), 0);
    // The settings are read when the program is built, so the same parsed board can be built again
    // with other values.
    g.settings.dotRetract = 5;
    const std::string withRetract = g.BuildProgram();
    // The pad has three dots, and the direction is reversed after each of them. It has to be set
    // forward again before the second and the third, which gives two.
    EXPECT_EQ(CountOf(withRetract, "#O3=0\n"), 3);
    EXPECT_EQ(CountOf(withRetract, "#O3=1\n"), 2); // the first dot runs forward already
    EXPECT_EQ(withRetract.substr(withRetract.size() - 6), "\nM30\n\n");
}

TEST_F(Gerber, ImportWritesBesideTheBoardAndRefusesWhatNeverEnds)
{
    const std::string path = Put("b.gbr", "%FSLAX24Y24*%%MOMM*%\n%ADD10C,0.5*%\nD10*\nX012345Y067890D03*\nM02*\n");
    Gerber_RS274X g(wxString::FromUTF8(path));
    ASSERT_EQ(g.Detect(), 100);
    FakeGerberDialog dlg;
    ASSERT_TRUE(g.RunImport(dlg));
    // After the import the object names the written program instead of the board, so a caller can
    // load it straight away.
    EXPECT_EQ(std::string(g.GetFileName().utf8_str()), path + ".nc");
    const std::string p = qvtest::ReadFile(path + ".nc");
    EXPECT_TRUE(Has(p, "G0 Z3.600\nG0 X1.234 Y6.789\n")) << p; // 2.0 above the 1.6 board
    // The needle dispenses 0.21 above the 1.6 board, not on its surface.
    EXPECT_TRUE(Has(p, "G1 Z1.810 F5000\n"));
    EXPECT_TRUE(Has(p, "M01 (waiting for the operator: clean the needle)\n"));

    for (auto edit : std::vector<std::function<void(GerberSettings&)>>{
             [](GerberSettings& s) { s.dotSpeed = 0; }, [](GerberSettings& s) { s.needleDiameter = 0; }}) {
        // The board is copied to a new name because b.gbr.nc already exists from the import above;
        // only a fresh name can show that a refused import writes no file.
        Gerber_RS274X other(wxString::FromUTF8(Put("c.gbr", qvtest::ReadFile(path))));
        ASSERT_EQ(other.Detect(), 100);
        FakeGerberDialog bad;
        bad.edit = edit;
        EXPECT_FALSE(other.RunImport(bad));
        EXPECT_FALSE(fs::exists(home / "c.gbr.nc"));
    }
    Gerber_RS274X cancelled(wxString::FromUTF8(path));
    ASSERT_EQ(cancelled.Detect(), 100);
    FakeGerberDialog cancel;
    cancel.ok = false;
    // Just the result is checked here, since this board's program was already written by the first
    // import.
    EXPECT_FALSE(cancelled.RunImport(cancel));
}

TEST_F(Gerber, ProgramsRunThroughTheInterpreter)
{
    // A flashed 2 x 2 mm pad (a 4 x 4 dot grid), a round pad of one dot and a
    // pad from a drawn line; the dispenser retracts after every dot.
    const std::string board = Put("run.gbr", "%FSLAX24Y24*%%MOMM*%\n%ADD10R,2X2*%\n%ADD11C,0.5*%\n%ADD12C,0.3*%\n"
                                             "D10*\nX100000Y100000D03*\nD11*\nX200000Y50000D03*\n"
                                             "D12*\nX300000Y0D02*\nX310000Y0D01*\nM02*\n");
    PathRules rules;
    rules.materialTop = 1.6; // the board's surface
    rules.maxStep = 1.6;     // the needle stops above it
    std::string program;
    ExpectRunsClean(
        [&]() {
            Gerber_RS274X g(wxString::FromUTF8(board));
            EXPECT_EQ(g.Detect(), 100);
            FakeGerberDialog dlg;
            dlg.edit = [](GerberSettings& s) {
                s.dotRetract = 5;
                s.retract = 40;
            };
            EXPECT_TRUE(g.RunImport(dlg));
            const std::string path(g.GetFileName().utf8_str());
            program = qvtest::ReadFile(path);
            return path;
        },
        rules);

    // The dots the interpreter reached: every feed move down to the
    // dispensing height, at the pads' grid positions.
    GetGeneralParams().CenterAbs = false;
    // The program is run a second time, now to look at the recorded stage calls one by one.
    const RunResult r = RunNc(board + ".nc", false);
    ASSERT_TRUE(r.ok) << r.error;
    std::vector<std::pair<double, double>> dots;
    // The height starts far above any real move, so the first descent is recognised as lower than
    // what came before.
    double a = 0, z = 1e9;
    std::vector<double> aTargets;
    std::vector<std::pair<int, bool>> outputs;
    for (const StageCall& c : r.calls) {
        if (c.kind != StageCall::AddLine && c.kind != StageCall::AddCmd)
            continue;
        if (c.kind == StageCall::AddLine) {
            // A dot is a feed move that ends lower than the previous move. Rapids down to the
            // clearance height do not count, and the small tolerance keeps out feed moves that
            // stay level, such as those of the dispenser axis alone.
            if (!c.rapid && c.target[2] < z - 1e-6)
                dots.emplace_back(c.target[0], c.target[1]);
            // The height is followed on rapids too; without the lift between two dots the next
            // descent would not look like one.
            z = c.target[2];
            // Only changes of the fourth axis are kept, so moves that leave the dispenser where it
            // is add no target.
            if (std::fabs(c.target[3] - a) > 1e-9) {
                a = c.target[3];
                aTargets.push_back(a);
            }
        }
        if (c.kind == StageCall::AddCmd && c.cmd.code == 'O')
            outputs.emplace_back(c.cmd.number, c.cmd.flag);
    }
    ASSERT_EQ(dots.size(), 16u + 1u + 2u);
    const double pitch = 0.45;
    // The grid is filled row by row with X running fastest, and every row starts at the same side.
    // For i = 1 and j = 2 the dot has index 6 and lies at (10.225, 9.775).
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            SCOPED_TRACE(std::to_string(i) + "," + std::to_string(j));
            EXPECT_NEAR(dots[static_cast<size_t>(i * 4 + j)].first, 10 - 0.675 + j * pitch, 1e-6);
            EXPECT_NEAR(dots[static_cast<size_t>(i * 4 + j)].second, 10 - 0.675 + i * pitch, 1e-6);
        }
    }
    EXPECT_NEAR(dots[16].first, 20, 1e-6);
    EXPECT_NEAR(dots[16].second, 5, 1e-6);
    // The drawn line's pad, 1.32 x 0.32 mm around (30.5, 0): two dots.
    EXPECT_NEAR(dots[17].first, 30.5 - pitch / 2, 1e-6);
    // Two dots lie half a pitch to either side of the centre, at X = 30.275 and 30.725.
    EXPECT_NEAR(dots[18].first, 30.5 + pitch / 2, 1e-6);
    EXPECT_NEAR(dots[18].second, 0, 1e-6);

    // The dispenser axis goes to the positions the program names, the last
    // one after the two retract moves.
    std::vector<double> named;
    for (const std::string& l : Lines(program)) {
        int v = 0;
        // This matches lines where a plain number follows the A.
        if (sscanf(l.c_str(), "G1 A%d", &v) == 1 || sscanf(l.c_str(), "G0 A%d", &v) == 1)
            named.push_back(v);
    }
    ASSERT_FALSE(named.empty());
    // The axis may reach more positions than the program names as plain numbers, so the counts
    // need not be equal, but the last position must agree.
    ASSERT_GE(aTargets.size(), named.size());
    EXPECT_EQ(aTargets.back(), named.back());
    // Direction and compressed air: on at the start, the direction flips
    // around every retract, air off and backwards at the end.
    ASSERT_GE(outputs.size(), 4u);
    EXPECT_EQ(outputs[0], std::make_pair(3, true));
    EXPECT_EQ(outputs[1], std::make_pair(8, true));
    EXPECT_EQ(outputs[outputs.size() - 2], std::make_pair(8, false));
    EXPECT_EQ(outputs.back(), std::make_pair(3, false));
    // Two outputs at the start and two at the end make 4. Each of the 19 dots reverses the
    // direction, and all but the first set it forward before: 4 + 19 + 18 = 41.
    EXPECT_EQ(outputs.size(), 4 + 2 * dots.size() - 1);
}

TEST_F(Gerber, BrokenInputEndsCleanly)
{
    // The score depends on whether a pad with a known aperture could be read, not on whether the
    // file is well formed: the two damaged commands still give 100 because a D10 flash is found.
    struct Case {
        const char* name;
        const char* text;
        int score;
    } cases[] = {
        {"no aperture", "%FSLAX24Y24*%X0Y0D03*\n", 0},
        {"no pad", "%FSLAX24Y24*%%ADD10C,0.5*%\n", 0},
        {"unclosed extended command", "%FSLAX24Y24*%%ADD10C,0.5*%D10*X0Y0D03*%MOMM*\nX1", 100},
        {"extended command without star", "%FSLAX24Y24%%ADD10C,0.5*%D10*X0Y0D03*", 100},
        {"line without aperture", "%FSLAX24Y24*%X0Y0D02*X10000Y0D01*", 0},
        {"missing file", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (home / "x.gbr").string();
        // The cases share one file name, so the file of the case before has to go; otherwise the
        // missing file would be found. Removing a file that does not exist is no error.
        fs::remove(path);
        if (c.text)
            Put("x.gbr", c.text);
        Gerber_RS274X g(wxString::FromUTF8(path));
        EXPECT_EQ(g.Detect(), c.score);
    }
}

} // namespace
