// The hot-wire cut: the placement of a contour on its face, the projection
// of a pair of face points onto the towers, the pairing of two paths by
// their fraction of length, the travel check, the program text, and the
// contour readers (profile coordinate files in both forms, DXF drawings
// through the DXF import's reading and joining).
#include <cmath>

#include "cam/hotwirejob.h"
#include "tests/cam/cam_fixture.h"
#include "tests/common/testutil.h"

using namespace camtest;

namespace {

void ExpectPoint(const HotwirePoint& got, double x, double y, const std::string& what)
{
    EXPECT_NEAR(got.x, x, 1e-9) << what;
    EXPECT_NEAR(got.y, y, 1e-9) << what;
}

// A square of side 10 with its corner at (x, y), closed.
HotwireContour Square(double x, double y)
{
    return {{x, y}, {x + 10, y}, {x + 10, y + 10}, {x, y + 10}, {x, y}};
}

} // namespace

TEST(Hotwire, PlacementScalesTurnsThenOffsets)
{
    struct Case {
        const char* what;
        HotwirePlacement p;
        HotwirePoint in;
        double x, y;
    };
    const Case cases[] = {
        {"as read", {}, {3, 4}, 3, 4},
        {"scale", {2.5, 0, 0, 0}, {3, 4}, 7.5, 10},
        {"a quarter turn counter-clockwise about the origin", {1, 90, 0, 0}, {3, 4}, -4, 3},
        {"a turn clockwise", {1, -90, 0, 0}, {3, 4}, 4, -3},
        {"offsets after the turn: X across, Z up", {1, 90, 10, -5}, {3, 4}, 6, -2},
        {"all of them", {2, 180, 1, 2}, {3, 4}, -5, -6},
    };
    for (const Case& c : cases)
        ExpectPoint(PlaceHotwirePoint(c.p, c.in), c.x, c.y, c.what);
}

TEST(Hotwire, TheWireThroughBothFacesReachesTheTowers)
{
    struct Case {
        const char* what;
        HotwireWorkpiece work;
        HotwirePoint east, west;
        HotwireTowers want;
    };
    const Case cases[] = {
        {"faces at the towers: the face points", {1000, 0, 1000, 0}, {10, 20}, {30, 40}, {10, 20, 30, 40}},
        {"faces inside", {1000, 100, 800, 0}, {10, 20}, {30, 40}, {7.5, 17.5, 32.5, 42.5}},
        {"a straight wire, north offset", {1000, 200, 300, 50}, {5, 6}, {5, 6}, {55, 6, 55, 6}},
        {"west face at the west tower", {600, 100, 500, 0}, {0, 0}, {50, -10}, {-10, 2, 50, -10}},
    };
    for (const Case& c : cases) {
        const HotwireTowers t = ProjectHotwire(c.work, c.east, c.west);
        EXPECT_NEAR(t.x, c.want.x, 1e-9) << c.what;
        EXPECT_NEAR(t.y, c.want.y, 1e-9) << c.what;
        EXPECT_NEAR(t.u, c.want.u, 1e-9) << c.what;
        EXPECT_NEAR(t.v, c.want.v, 1e-9) << c.what;
        // The wire from tower to tower passes through both face points.
        const auto along = [&](double z, double a, double b) { return a + (b - a) * z / c.work.wireLength; };
        const double e = c.work.fromEast, w = c.work.fromEast + c.work.length, n = c.work.fromNorth;
        EXPECT_NEAR(along(e, t.x, t.u), c.east.x + n, 1e-9) << c.what;
        EXPECT_NEAR(along(e, t.y, t.v), c.east.y, 1e-9) << c.what;
        EXPECT_NEAR(along(w, t.x, t.u), c.west.x + n, 1e-9) << c.what;
        EXPECT_NEAR(along(w, t.y, t.v), c.west.y, 1e-9) << c.what;
    }
}

TEST(Hotwire, BothPathsAreWalkedByTheirFractionOfLength)
{
    // East: a square (fractions 0, 1/4, 1/2, 3/4, 1); west: two lines of
    // 20 (fractions 0, 1/2, 1) with a repeated point.
    const std::vector<HotwirePair> pairs =
        PairHotwirePaths({Square(0, 0)}, {{{0, 0}, {20, 0}, {20, 0}, {20, 20}}});
    ASSERT_EQ(pairs.size(), 5u);
    const double want[5][4] = {{0, 0, 0, 0}, {10, 0, 10, 0}, {10, 10, 20, 0}, {0, 10, 20, 10}, {0, 0, 20, 20}};
    for (int i = 0; i < 5; ++i) {
        ExpectPoint(pairs[i].east, want[i][0], want[i][1], "east " + std::to_string(i));
        ExpectPoint(pairs[i].west, want[i][2], want[i][3], "west " + std::to_string(i));
    }

    // Contours are chained in their order, the jump between them included.
    const std::vector<HotwirePair> chained =
        PairHotwirePaths({{{0, 0}, {10, 0}}, {{10, 10}, {0, 10}}}, {{{0, 0}, {30, 0}}});
    ASSERT_EQ(chained.size(), 4u);
    ExpectPoint(chained[2].east, 10, 10, "second contour's start");
    ExpectPoint(chained[1].west, 10, 0, "west at a third");
    ExpectPoint(chained[2].west, 20, 0, "west at two thirds");

    // The same contour on both sides, differently placed: vertex with vertex.
    const HotwireContour profile = {{100, 0}, {50, 6}, {0, 0}, {30, -3}, {100, 0}};
    HotwireContour larger;
    for (const HotwirePoint& p : profile)
        larger.push_back(PlaceHotwirePoint({1.7, 0, 5, 5}, p));
    const std::vector<HotwirePair> same = PairHotwirePaths({profile}, {larger});
    ASSERT_EQ(same.size(), profile.size());
    for (size_t i = 0; i < same.size(); ++i) {
        EXPECT_EQ(same[i].east, profile[i]) << i;
        EXPECT_EQ(same[i].west, larger[i]) << i;
    }
    EXPECT_TRUE(PairHotwirePaths({}, {profile}).empty());
}

TEST(Hotwire, TheTravelCheckNamesTheAxisAndTheExcess)
{
    const HotwireAxisTravel travel[4] = {{'X', 0, 1000}, {'Y', 0, 500}, {'U', 0, 1000}, {'V', 0, 500}};
    struct Case {
        const char* what;
        std::vector<HotwireTowers> moves;
        std::vector<std::string> named; // empty: inside
    };
    const Case cases[] = {
        {"inside, on the ends", {{0, 0, 0, 0}, {1000, 500, 1000, 500}, {1000.00004, 0, 0, 0}}, {}},
        {"beyond X's end", {{0, 0, 0, 0}, {1012.5, 10, 20, 10}}, {"X (east tower)", "12.5000"}},
        {"below V and beyond U", {{0, 1, 1001, -2.25}}, {"U (west tower)", "1.0000", "V (west tower)", "2.2500"}},
        {"no finite number", {{0, NAN, 0, 0}}, {"Y (east tower)", "no finite"}},
    };
    for (const Case& c : cases) {
        const std::string problem = HotwireTravelProblem(c.moves, travel).utf8_string();
        if (c.named.empty()) {
            EXPECT_EQ(problem, "") << c.what;
        }
        for (const std::string& n : c.named)
            EXPECT_NE(problem.find(n), std::string::npos) << c.what << ": " << problem;
        if (c.named.size() == 2) {
            EXPECT_EQ(problem.find('\n'), std::string::npos) << c.what << ": one axis, one line";
        }
    }
}

TEST(Hotwire, TheProgramEntersFromTheNorthSideHeatsThenCuts)
{
    HotwireJob job;
    job.east = {Square(10, 20)};
    job.west = {{{10, 20}, {30, 20}, {30, 40}, {10, 40}, {10, 20}}};
    job.westPlacement.offsetZ = 1;
    job.work = {1000, 0, 1000, 5};
    job.feed = 600;
    job.heat = 50;
    job.eastFile = "/foam/wing (root).dxf";
    job.westFile = "/foam/tip.dat";
    const std::string text = HotwireProgram(job);
    const std::vector<std::string> lines = Lines(text);
    ASSERT_GE(lines.size(), 12u) << text;
    EXPECT_EQ(lines[0], "(Quorvane2 Hotwire cutting cam)");
    EXPECT_EQ(lines[1], "(East side: /foam/wing [root].dxf)"); // no parenthesis ends the comment early
    EXPECT_EQ(lines[2], "(West side: /foam/tip.dat)");
    const std::vector<std::string> head = {"%", "G21 (metric)", "G90", "G0 X0.0000 Y20.0000 U0.0000 V21.0000",
                                           "M3 S50", "G1 X15.0000 Y20.0000 U15.0000 V21.0000 F600"};
    for (size_t i = 0; i < head.size(); ++i)
        EXPECT_EQ(lines[3 + i], head[i]) << text;
    // Along the paired contour (the east square's corner (20, 20) meets the
    // west square's (30, 20)) and back to the first points.
    EXPECT_NE(text.find("\nG1 X25.0000 Y20.0000 U35.0000 V21.0000\n"), std::string::npos) << text;
    const std::vector<std::string> tail = {"G1 X15.0000 Y20.0000 U15.0000 V21.0000",
                                           "G1 X0.0000 Y20.0000 U0.0000 V21.0000", "M5", "G28", "M30"};
    for (size_t i = 0; i < tail.size(); ++i)
        EXPECT_EQ(lines[lines.size() - tail.size() + i], tail[i]) << text;
    // Entry, five corners, the return (the closed contour is back at its
    // first corner already) and the exit: no move is written twice.
    EXPECT_EQ(HotwireMoves(job).size(), 8u);
    size_t g1 = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        g1 += lines[i].rfind("G1 ", 0) == 0;
        if (i > 0) {
            EXPECT_NE(lines[i].substr(0, 40), lines[i - 1].substr(0, 40)) << text;
        }
    }
    EXPECT_EQ(g1, 6u) << text;

    job.westFile.clear();
    EXPECT_NE(HotwireProgram(job).find("(West side: the contour of the east side)"), std::string::npos);
    job.east.clear();
    EXPECT_EQ(HotwireProgram(job).find("G1"), std::string::npos);
}

// A side of one closed contour is cut from its point nearest the north
// side, whatever point the file starts at: the entry straight across from
// X0 never cuts through the shape.  A profile file starts at its trailing
// edge; the cut starts at the leading edge.
TEST(Hotwire, TheWireEntersAClosedContourAtItsNorthMostPoint)
{
    struct Case {
        const char* what;
        HotwireContour contour;
        double scale;
        HotwirePoint entry; // placed, before the north offset
    };
    const Case cases[] = {
        {"square from its far corner", {{20, 0}, {20, 10}, {10, 10}, {10, 0}, {20, 0}}, 1, {10, 10}},
        {"profile from its trailing edge",
         {{1, 0}, {0.5, 0.06}, {0, 0}, {0.5, -0.06}, {1, 0}},
         200,
         {0, 0}},
    };
    for (const Case& c : cases) {
        HotwireJob job;
        job.east = job.west = {c.contour};
        job.eastPlacement.scale = job.westPlacement.scale = c.scale;
        job.work = {1000, 0, 1000, 5};
        job.feed = 600;
        job.heat = 50;
        const std::vector<HotwireTowers> moves = HotwireMoves(job);
        ASSERT_GE(moves.size(), 4u) << c.what;
        EXPECT_NEAR(moves[0].x, 0, 1e-9) << c.what;
        EXPECT_NEAR(moves[0].y, c.entry.y, 1e-9) << c.what;
        EXPECT_NEAR(moves[1].x, c.entry.x + 5, 1e-9) << c.what;
        EXPECT_NEAR(moves[1].y, c.entry.y, 1e-9) << c.what;
        for (size_t i = 1; i + 1 < moves.size(); ++i)
            EXPECT_GE(moves[i].x, moves[1].x - 1e-9) << c.what << ", move " << i;
        // The whole contour is cut, back to where the wire entered (the
        // entry, the contour, the return to its first point, the exit).
        EXPECT_EQ(moves.size(), c.contour.size() + 3) << c.what;
        EXPECT_NEAR(moves[moves.size() - 2].x, moves[1].x, 1e-9) << c.what;
    }
    // An open contour keeps its ends.
    HotwireJob open;
    open.east = open.west = {{{20, 0}, {10, 0}, {10, 10}}};
    open.work = {1000, 0, 1000, 0};
    EXPECT_NEAR(HotwireMoves(open)[1].x, 20, 1e-9);
}

TEST(Hotwire, ProfileFilesInBothForms)
{
    struct Case {
        const char* what;
        std::string text;
        std::vector<HotwirePoint> points; // empty: refused
        const char* error;
    };
    const Case cases[] = {
        {"points in file order", "NACA 0010\n1.0 0.0\n 0.5\t0.05\n0.0 0.0\n0.5 -0.05\n1.0 0.0\n\n",
         {{1, 0}, {0.5, 0.05}, {0, 0}, {0.5, -0.05}, {1, 0}}, ""},
        {"line ends CR LF, signs", "x\r\n+1 0\r\n0 -1e-1\r\n", {{1, 0}, {0, -0.1}}, ""},
        {"the two surfaces: trailing edge, over the top, back underneath",
         "NACA 0010\n  3.  3.\n\n0.0 0.0\n0.5 0.05\n1.0 0.0\n\n0.0 0.0\n0.5 -0.05\n1.0 0.0\n",
         {{1, 0}, {0.5, 0.05}, {0, 0}, {0.5, -0.05}, {1, 0}}, ""},
        {"a word", "x\n1 0\nfoo bar\n", {}, "line 3"},
        {"three numbers", "x\n1 0 0\n0 0\n", {}, "line 2"},
        {"not a finite number", "x\n1 0\ninf 0\n", {}, "line 3"},
        {"counts the points do not match", "x\n3. 3.\n0 0\n1 0\n", {}, "line 2"},
        {"one point", "x\n1 0\n", {}, "fewer than 2"},
        {"one point twice", "x\n1 0\n1 0\n", {}, "fewer than 2"},
        {"empty", "", {}, "fewer than 2"},
    };
    for (const Case& c : cases) {
        HotwireContour got;
        wxString error;
        const bool ok = ParseHotwireDat(c.text, got, &error);
        EXPECT_EQ(ok, !c.points.empty()) << c.what << ": " << error;
        ASSERT_EQ(got.size(), c.points.size()) << c.what;
        for (size_t i = 0; i < got.size(); ++i)
            ExpectPoint(got[i], c.points[i].x, c.points[i].y, c.what);
        if (!ok) {
            EXPECT_TRUE(error.Contains(c.error)) << c.what << ": " << error;
        }
    }

    qvtest::TempDir dir;
    const std::filesystem::path file = dir.path() / "tip.dat";
    qvtest::WriteFile(file, "tip\n1 0\n0 0\n");
    HotwireContour got;
    wxString error;
    EXPECT_TRUE(ReadHotwireDat(wxString::FromUTF8(file.string()), got, &error)) << error;
    EXPECT_EQ(got.size(), 2u);
    EXPECT_FALSE(ReadHotwireDat(wxString::FromUTF8((dir.path() / "none.dat").string()), got, &error));
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(error.empty());
}

TEST(Hotwire, DrawingsAreJoinedAsTheDxfImportJoinsThemArcsAsChords)
{
    EXPECT_DOUBLE_EQ(HotwireChordTolerance(0.05), 0.05);
    EXPECT_DOUBLE_EQ(HotwireChordTolerance(MaxHotwireChordTolerance), MaxHotwireChordTolerance);
    for (double unfit : {0.0, -1.0, 0.5, 100.0})
        EXPECT_DOUBLE_EQ(HotwireChordTolerance(unfit), 0.01) << unfit;

    qvtest::TempDir dir;
    const auto write = [&dir](const char* name, const std::string& text) {
        qvtest::WriteFile(dir.path() / name, text);
        return wxString::FromUTF8((dir.path() / name).string());
    };
    // A line and a quarter arc drawn out of order (joined by the import), a
    // circle, a polyline with a half-circle bulge, and a drill point.
    DxfText d;
    d.Section("ENTITIES")
        .Arc("0", 10, 10, 10, 270, 360)
        .Line("0", 0, 0, 10, 0)
        .Circle("0", 50, 50, 5)
        .LwPolyline("a", {{{0, 100, 1}, {20, 100, 0}}}, false)
        .Point("0", 7, 7)
        .EndSection()
        .End();
    const double tol = 0.05;
    std::vector<HotwireContour> contours;
    wxString error;
    ASSERT_TRUE(ReadHotwireDxf(write("wing.dxf", d.text), tol, contours, &error)) << error;
    ASSERT_EQ(contours.size(), 3u);
    struct Round {
        double cx, cy, r;
        HotwirePoint first, last;
    };
    const Round rounds[3] = {{10, 10, 10, {0, 0}, {20, 10}},
                             {50, 50, 5, {50, 55}, {50, 55}},
                             {10, 100, 10, {0, 100}, {20, 100}}};
    for (int k = 0; k < 3; ++k) {
        const HotwireContour& c = contours[k];
        const Round& r = rounds[k];
        ExpectPoint(c.front(), r.first.x, r.first.y, "first " + std::to_string(k));
        ExpectPoint(c.back(), r.last.x, r.last.y, "last " + std::to_string(k));
        for (size_t i = 1; i < c.size(); ++i) {
            const double mx = (c[i - 1].x + c[i].x) / 2, my = (c[i - 1].y + c[i].y) / 2;
            const double mid = std::hypot(mx - r.cx, my - r.cy);
            const double end = std::hypot(c[i].x - r.cx, c[i].y - r.cy);
            if (k == 0 && c[i].y <= 1e-9)
                continue; // the line
            EXPECT_NEAR(end, r.r, 1e-6) << k << " " << i;
            EXPECT_LE(r.r - mid, tol + 1e-9) << "chord " << k << " " << i;
        }
        EXPECT_GT(c.size(), 4u) << k;
    }
    // The circle runs clockwise from its top, as the writer cuts it.
    EXPECT_GT(contours[1][1].x, 50);
    // The polyline's bulge arc bulges below its chord (counter-clockwise).
    EXPECT_LT(contours[2][contours[2].size() / 2].y, 100);

    PostProcessor pp;
    AddHotwireLayer(pp, "East", contours);
    ASSERT_EQ(pp.layers.size(), 1u);
    EXPECT_EQ(pp.layers[0].settings.name, "East");
    ASSERT_EQ(pp.layers[0].segments.size(), 3u);
    EXPECT_EQ(pp.layers[0].segments[1].elements.size(), contours[1].size() - 1);
    EXPECT_TRUE(pp.layers[0].segments[1].closed);
    EXPECT_NEAR(pp.layers[0].extents.max.x, 55, tol);
    EXPECT_NEAR(pp.layers[0].extents.max.y, 100, 1e-9);

    const struct {
        const char* what;
        std::string text;
    } refused[] = {
        {"only a point", DxfText().Section("ENTITIES").Point("0", 1, 1).EndSection().End().text},
        {"no drawing", "hello\n"},
    };
    for (const auto& r : refused) {
        error.clear();
        EXPECT_FALSE(ReadHotwireDxf(write("bad.dxf", r.text), tol, contours, &error)) << r.what;
        EXPECT_TRUE(contours.empty()) << r.what;
        EXPECT_FALSE(error.empty()) << r.what;
    }
}
