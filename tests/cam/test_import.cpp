// The DXF and SmartWOP filters and the horseshoe template import, on files
// that the tests write (dxflib's writer, or DXF text for what it cannot
// write), with fakes of the dialogs, the rights check and the 3-D view.
#include <algorithm>
#include <chrono>
#include <filesystem>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-copy"
#include <dl_dxf.h>
#pragma GCC diagnostic pop

#include "cam/dxfreader.h"
#include "cam/dxfsettings.h"
#include "config/parafile.h"
#include "tests/cam/cam_fixture.h"
#include "tests/common/testutil.h"

using namespace camtest;

namespace {

class Import : public CamExecTest {
protected:
    // Returns the full path, ready for the parser constructors. Loops call it again under the same
    // name, so a later text has to replace the earlier one.
    std::string Put(const std::string& name, const std::string& text)
    {
        qvtest::WriteFile(home / name, text);
        return (home / name).string();
    }
    // Filled by the hook below and not emptied between reads. A test that counts messages or
    // searches them for one case clears the list before that case.
    std::vector<wxString> messages;
    CamHooks Hooks()
    {
        CamHooks h;
        // The lambda keeps a pointer to the fixture, so a PostProcessor that carries these hooks
        // must not report anything after the test object is gone.
        h.message = [this](const wxString& m) { messages.push_back(m); };
        return h;
    }
    // Reads DXF text through the plain filter's reader; read: whether the
    // reader takes it (false: it refuses the drawing).
    PostProcessor ReadDxf(const std::string& text, bool read = true)
    {
        PostProcessor pp;
        pp.SetHooks(Hooks());
        // The reader writes into pp, and PPclose follows once reading is over, just as the
        // hand-built models that end in a polyline are closed. A model compared without it could
        // lack its last polyline.
        DxfDrawingReader r(pp, false);
        // EXPECT and not ASSERT, because the ASSERT macros of googletest return without a value
        // and do not compile in a function that returns one. After a failure the caller still gets
        // the model as it stands.
        EXPECT_EQ(r.ReadBytes(text), read);
        pp.PPclose();
        return pp;
    }
};

std::string Dump(const PostProcessor& pp)
{
    // Turns a model into text so that two models compare with one EXPECT_EQ and a failure shows
    // the differing line. Four decimals hide rounding noise. Colours, feeds and depths are not
    // printed, so a test that cares about them checks them separately.
    std::string s;
    char buf[256];
    for (const auto& l : pp.layers) {
        s += "layer " + l.settings.name + (l.settings.enabled ? "" : " off") + "\n";
        for (const auto& seg : l.segments) {
            snprintf(buf, sizeof buf, " segment closed=%d\n", seg.closed);
            s += buf;
            for (const auto& e : seg.elements) {
                snprintf(buf, sizeof buf, "  %d %.4f %.4f -> %.4f %.4f c %.4f %.4f r %.4f cw %d\n", e.kind, e.start.x,
                         e.start.y, e.end.x, e.end.y, e.centre.x, e.centre.y, e.radius, e.clockwise);
                s += buf;
            }
        }
        for (const auto& d : l.drillPoints) {
            snprintf(buf, sizeof buf, " point %.4f %.4f\n", d.x, d.y);
            s += buf;
        }
    }
    return s;
}

// --- DXF filter -------------------------------------------------------------------------------

TEST_F(Import, DxfWrittenAndReadBackGivesTheSameModel)
{
    // The writer lives in its own block, and close() and delete come before the block ends: the
    // parser opens the same path next and needs the complete file on disk. The caller owns the
    // writer that out() returns.
    const std::string path = (home / "drawing.dxf").string();
    {
        DL_Dxf dxf;
        DL_WriterA* dw = dxf.out(path.c_str(), DL_Codes::AC1009);
        ASSERT_NE(dw, nullptr);
        dxf.writeHeader(*dw);
        dw->sectionEnd();
        dw->sectionTables();
        dw->tableLayers(2);
        dxf.writeLayer(*dw, DL_LayerData("outer", 0), DL_Attributes("", 1, 0, "CONTINUOUS", 1.0));
        dxf.writeLayer(*dw, DL_LayerData("drill", 0), DL_Attributes("", 2, 0, "CONTINUOUS", 1.0));
        dw->tableEnd();
        dw->sectionEnd();
        dw->sectionEntities();
        // Colour 256 means "by layer" in DXF. The model built by hand below passes the same 256
        // where its calls take a colour.
        DL_Attributes outer("outer", 256, 0, "BYLAYER", 1.0);
        // A chain stored out of order, an arc, a circle, a bulged polyline.
        dxf.writeLine(*dw, DL_LineData(50, 0, 0, 50, 30, 0), outer);
        dxf.writeLine(*dw, DL_LineData(0, 0, 0, 50, 0, 0), outer);
        dxf.writeLine(*dw, DL_LineData(0, 30, 0, 50, 30, 0), outer);
        dxf.writeArc(*dw, DL_ArcData(100, 0, 0, 10, 0, 180), outer);
        dxf.writeCircle(*dw, DL_CircleData(25, 60, 0, 5), outer);
        dxf.writePolyline(*dw, DL_PolylineData(3, 0, 0, 1), outer);
        dxf.writeVertex(*dw, DL_VertexData(0, 100, 0, 0));
        // The bulge belongs to the piece that starts at this vertex, from (20, 100) to (20, 120).
        // A bulge is the tangent of a quarter of the arc's angle, so 0.5 on a chord of 20 gives a
        // height of 5 and a radius of 12.5.
        dxf.writeVertex(*dw, DL_VertexData(20, 100, 0, 0.5));
        dxf.writeVertex(*dw, DL_VertexData(20, 120, 0, 0));
        dxf.writePolylineEnd(*dw);
        dxf.writePoint(*dw, DL_PointData(5, 5, 0), DL_Attributes("drill", 256, 0, "BYLAYER", 1.0));
        dw->sectionEnd();
        dw->dxfEOF();
        dw->close();
        delete dw;
    }
    DXF_Parser parser(wxString::FromUTF8(path));
    // Convert answers 100 for a drawing it takes and 0 for one it refuses; the tests below rely on
    // these two values.
    ASSERT_EQ(parser.Convert(), 100);
    // The expected model comes from direct calls with the written data in the written order. The
    // comparison therefore checks what the reader passes on, including the unsorted chain, and not
    // the geometry code that both sides share.
    PostProcessor want;
    want.PP_SmartWOP(DL_LayerData("outer", 0), 1, "");
    want.PP_SmartWOP(DL_LayerData("drill", 0), 2, "");
    want.AddLine(DL_LineData(50, 0, 0, 50, 30, 0), "outer");
    want.AddLine(DL_LineData(0, 0, 0, 50, 0, 0), "outer");
    want.AddLine(DL_LineData(0, 30, 0, 50, 30, 0), "outer");
    want.AddArc(DL_ArcData(100, 0, 0, 10, 0, 180), "outer", false);
    want.AddCircle(DL_CircleData(25, 60, 0, 5), "outer");
    want.GCaddPolyline(DL_PolylineData(3, 0, 0, 1), "outer", true, 256);
    want.AddVertex(DL_VertexData(0, 100, 0, 0));
    want.AddVertex(DL_VertexData(20, 100, 0, 0.5));
    want.AddVertex(DL_VertexData(20, 120, 0, 0));
    want.AddPoint(DL_PointData(5, 5, 0), "drill", 256);
    want.PPclose();
    EXPECT_EQ(Dump(parser.pp), Dump(want));
    // Dump leaves the colour out, so the colour taken from the layer table needs a check of its
    // own.
    EXPECT_EQ(parser.pp.layers[0].settings.colour, 1);

    // Imported with "Start conversation" and run through the interpreter.
    auto write = [&]() {
        // Each call converts the drawing and runs the import afresh, then returns the program's
        // path. ExpectRunsClean takes the function and not a finished file, so nothing of an
        // earlier parser may be needed here.
        DXF_Parser p(wxString::FromUTF8(path));
        EXPECT_EQ(p.Convert(), 100);
        FakeDialogs dialogs;
        // The callback stands in for saved parameters: with the settings dialog not shown, this is
        // where depth, feeds, tool and drill cycle come from. applied must be 1 and shown 0
        // afterwards.
        dialogs.saved = [](PostProcessor& pp) {
            pp.safeZ = 10;
            pp.millInfeed = 2;
            pp.rampAngle = 20;
            for (auto& l : pp.layers) {
                l.settings.depth = -4;
                l.settings.xyFeed = 1000;
                l.settings.zFeed = 300;
                l.settings.tool = 3;
                l.settings.drillCycle = 81;
                l.settings.drillDepth = -6;
                l.settings.drillRetract = 1;
                l.settings.drillFeed = 200;
            }
        };
        FakeRights rights;
        EXPECT_TRUE(p.RunImport(dialogs, rights));
        EXPECT_EQ(dialogs.shown, 0);
        EXPECT_EQ(dialogs.applied, 1);
        EXPECT_EQ(p.GetFileName(), wxString::FromUTF8(path + ".nc"));
        return path + ".nc";
    };
    PathRules rules;
    // The limit equals the millInfeed of 2 set in the callback, so a contour of depth -4 may not
    // be cut in one step. The drill point is named because it goes down to -6 by a drill cycle.
    rules.maxStep = 2;
    rules.drillPoints = {Point3(5, 5, 0)};
    ExpectRunsClean(write, rules);
}

TEST_F(Import, AuxiliaryLinesKnifeLayersAndClosedFlags)
{
    DxfText t;
    // None of these three names switches the knife mode on, while "1_Rohmaterial" and "Layer
    // Rohmaterial" below do. In these cases the word counts when something stands before it, and
    // neither alone nor with an ending.
    t.Layers({"Rohmaterial", "Rohmaterial_1", "rohmaterial", "a"});
    t.Section("ENTITIES");
    // The line type is compared with its case: "AXES" marks an auxiliary line and is dropped,
    // "axes" is cut. Two lines and two polylines make the four segments, and the first starts at Y
    // 5 because the line at Y 0 is gone.
    t.Line("a", 0, 0, 10, 0, "AXES").Line("a", 0, 5, 10, 5, "axes").Line("a", 0, 9, 10, 9, "BYLAYER");
    t.LwPolyline("a", {{{0, 20, 0}, {10, 20, 0}, {10, 30, 0}}}, true);
    t.LwPolyline("a", {{{50, 20, 0}, {60, 20, 0}}}, false);
    t.EndSection().End();
    PostProcessor pp = ReadDxf(t.text);
    EXPECT_FALSE(pp.IsTangentialKnife());
    const auto& segs = pp.layers[pp.GetLayerIndex("a")].segments;
    ASSERT_EQ(segs.size(), 4u);
    EXPECT_EQ(segs[0].elements[0].start.y, 5);
    EXPECT_TRUE(segs[2].closed);
    EXPECT_FALSE(segs[3].closed);  // the last LWPOLYLINE is kept too
    for (const char* name : {"1_Rohmaterial", "Layer Rohmaterial"}) {
        DxfText k;
        k.Layers({name}).Section("ENTITIES").Line(name, 0, 0, 1, 0).EndSection().End();
        EXPECT_TRUE(ReadDxf(k.text).IsTangentialKnife()) << name;
    }
}

TEST_F(Import, UnreadableOrEmptyFilesAreNotDxf)
{
    FakeDialogs dialogs;
    FakeRights rights;
    // Two ways to have nothing: text that is no DXF at all, and a well-formed drawing whose entity
    // section is empty. Both must give 0 from Convert, and RunImport must then refuse without
    // opening a dialog.
    for (const std::string& text : {std::string("not a drawing"), DxfText().Section("ENTITIES").EndSection().End().text}) {
        DXF_Parser p(wxString::FromUTF8(Put("x.dxf", text)));
        EXPECT_EQ(p.Convert(), 0);
        EXPECT_FALSE(p.RunImport(dialogs, rights));
    }
    DXF_Parser missing(wxString::FromUTF8((home / "missing.dxf").string()));
    EXPECT_EQ(missing.Convert(), 0);
    // The fake keeps -1 until the start dialog is shown with a number of layers, so -1 here proves
    // that the operator was never asked.
    EXPECT_EQ(dialogs.shownLayers, -1);
    EXPECT_FALSE(std::filesystem::exists(home / "x.dxf.nc"));
}

TEST_F(Import, DialogPathsOfTheDxfImport)
{
    DxfText t;
    t.Layers({"a"}).Section("ENTITIES").Line("a", 0, 0, 10, 0).EndSection().End();
    const std::string path = Put("bracket.dxf", t.text);
    struct Case {
        const char* name;
        bool granted, pressSetup, closedWithButton, settingsOk;
        bool written;
        int shown;
    };
    // Without the right, pressing setup changes nothing: the dialog is not shown and the program
    // is written as by "start conversation". Cancelling the settings and closing the start dialog
    // both end without a program, but just the first of them has shown the settings.
    const Case cases[] = {
        {"start conversation", false, false, true, true, true, 0},
        {"setup without the right", false, true, true, true, true, 0},
        {"setup", true, true, true, true, true, 1},
        {"settings cancelled", true, true, true, false, false, 1},
        {"start dialog closed", true, true, false, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one path. A program left by the case before would make the check for a
        // file that must not exist fail, or hide that a file was not written.
        std::filesystem::remove(path + ".nc");
        DXF_Parser p(wxString::FromUTF8(path));
        ASSERT_EQ(p.Convert(), 100);
        FakeDialogs dialogs;
        dialogs.pressSetup = c.pressSetup;
        dialogs.closedWithButton = c.closedWithButton;
        dialogs.settingsOk = c.settingsOk;
        dialogs.choice.offsetSelection = 1;
        // The dialog hands over text, and these values test its reading: "abc" is no number and
        // gives 0, "55.9" for the laser power loses its fraction and gives 55, and "7.5" is kept
        // as it is.
        dialogs.choice.materialTop = "abc";
        dialogs.choice.safeZ = "7.5";
        dialogs.choice.laserPower = "55.9";
        dialogs.choice.laserMode = true;
        dialogs.choice.saveParameters = true;
        FakeRights rights;
        rights.granted = c.granted;
        EXPECT_EQ(p.RunImport(dialogs, rights), c.written);
        // The right is asked for silently in each case, granted or not, because the answer merely
        // decides whether the setup button is enabled.
        EXPECT_TRUE(rights.silent);
        EXPECT_EQ(dialogs.setupEnabled, c.granted);
        EXPECT_EQ(dialogs.shownLayers, 1);
        EXPECT_EQ(dialogs.shown, c.shown);
        EXPECT_EQ(std::filesystem::exists(path + ".nc"), c.written);
        // Just the "setup" row passes this condition: the other written rows never showed the
        // settings, so the choices above do not reach their models.
        if (c.written && c.shown) {
            EXPECT_EQ(p.pp.laserPower, 55);
            EXPECT_EQ(p.pp.materialTop, 0);
            EXPECT_EQ(p.pp.safeZ, 7.5);
            EXPECT_EQ(p.pp.offsetSelection, 1);
            EXPECT_EQ(dialogs.savedCount, 1);
        }
        EXPECT_EQ(p.GetFileName().EndsWith(".dxf.nc"), c.written);
    }
    // A clear knife box leaves the mode a layer switched on.
    DxfText k;
    k.Layers({"x_Rohmaterial"}).Section("ENTITIES").Line("x_Rohmaterial", 0, 0, 1, 0).EndSection().End();
    DXF_Parser p(wxString::FromUTF8(Put("knife.dxf", k.text)));
    ASSERT_EQ(p.Convert(), 100);
    FakeDialogs dialogs;
    dialogs.pressSetup = true;
    FakeRights rights;
    rights.granted = true;
    EXPECT_TRUE(p.RunImport(dialogs, rights));
    EXPECT_TRUE(p.pp.IsTangentialKnife());
}

TEST_F(Import, SegmentViewReturnsTrue)
{
    // The view gets the model itself by reference and may change it, here by sorting the segments.
    // An empty model must be accepted too, and ShowSegments answers true after one call.
    struct View : SegmentView {
        int shown = 0;
        void ShowModal(PostProcessor& pp) override
        {
            ++shown;
            pp.OptimizeSegments();
        }
    } view;
    PostProcessor pp;
    EXPECT_TRUE(ShowSegments(view, pp));
    EXPECT_EQ(view.shown, 1);
}

// --- safe reading ------------------------------------------------------------------------------

TEST_F(Import, ElementCountsAreBoundedByTheFile)
{
    struct Case {
        const char* name;
        std::string text;
        std::string count; // the value line that must not survive
    };
    // Joins raw lines into an entity section, because several rows hold values or names that are
    // deliberately malformed and must reach the reader byte for byte.
    auto entity = [](const std::string& body) {
        return DxfText().Section("ENTITIES").text + body + DxfText().EndSection().End().text;
    };
    // The counts stand at group 90 for LWPOLYLINE, at 72 to 74 for SPLINE and at 76 for LEADER.
    // The row with NUL bytes passes its length of 38, since a string made from the bare literal
    // would end at the first NUL.
    const Case cases[] = {
        {"lwpolyline 2e7", entity("0\nLWPOLYLINE\n8\na\n90\n20000000\n70\n0\n10\n1\n20\n2\n10\n3\n20\n4\n"), "20000000"},
        {"lwpolyline 2e8", entity("0\nLWPOLYLINE\n8\na\n90\n200000000\n10\n1\n20\n2\n"), "200000000"},
        {"lwpolyline negative", entity("0\nLWPOLYLINE\n8\na\n90\n-5\n10\n1\n20\n2\n"), "-5"},
        {"spline", entity("0\nSPLINE\n8\na\n71\n3\n72\n200000000\n73\n200000000\n74\n200000000\n40\n0\n10\n1\n20\n1\n"), "200000000"},
        {"leader", entity("0\nLEADER\n8\na\n76\n200000000\n10\n1\n20\n1\n"), "200000000"},
        {"overflow", entity("0\nLWPOLYLINE\n8\na\n90\n99999999999999999999\n10\n1\n20\n2\n"), "99999999999999999999"},
        // The reader also starts an entity at group 9 and stops a name at a NUL byte.
        {"started by group 9", entity("9\nLWPOLYLINE\n8\na\n90\n20000000\n10\n1\n20\n2\n"), "20000000"},
        {"name with a NUL", entity(std::string("0\nLWPOLYLINE\0\0\xf4\n90\n20000000\n10\n1\n20\n2\n", 38)), "20000000"},
        {"name in lower case", entity("0\nlwpolyline\n90\n20000000\n10\n1\n20\n2\n"), "20000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The bounding is checked on the text first: the stated count must be gone as a line,
        // while the X value 1 followed by group 20 must remain, so the correction may not swallow
        // the lines that come next.
        const std::string bounded = DxfDrawingReader::BoundCounts(c.text);
        EXPECT_FALSE(Has(bounded, "\n" + c.count + "\n"));
        EXPECT_TRUE(Has(bounded, "\n1\n20\n")); // the vertex after it is kept
        const auto t0 = std::chrono::steady_clock::now();
        PostProcessor pp;
        DxfDrawingReader r(pp, false);
        // The result is ignored, as some rows hold too little to cut. What counts is the time:
        // effort that followed a stated count of 200 million would not fit into two seconds.
        r.ReadBytes(c.text);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    }
    // The 82-byte file of the fault: read at once, its two vertices kept.
    const std::string small = "0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\na\n90\n20000000\n10\n1\n20\n2\n10\n3\n20\n4\n0\nENDSEC\n0\nEOF\n";
    PostProcessor pp = ReadDxf(small);
    ASSERT_EQ(pp.layers.size(), 1u);
    ASSERT_EQ(pp.layers[0].segments.size(), 1u);
    // Two vertices of an open polyline give one straight element, so the corrected count has lost
    // neither of them.
    EXPECT_EQ(pp.layers[0].segments[0].elements.size(), 1u);
    // Counts that are right stay as they are.
    const std::string good = "0\nLWPOLYLINE\n90\n2\n10\n1\n20\n2\n10\n3\n20\n4\n";
    // Here 90 states 2 and two vertices follow. The text must come back byte for byte, so a
    // correct drawing is not rewritten.
    EXPECT_EQ(DxfDrawingReader::BoundCounts(good), good);
}

// --- blocks ------------------------------------------------------------------------------------

DxfText WithBlocks()
{
    // Returns the drawing with its block section closed but no entity section and no end, which
    // each test adds. No block is cut unless an insert there calls for it.
    DxfText t;
    t.Layers({"a"});
    t.Section("BLOCKS");
    // The base point (10, 0) is also where the line starts, so an unscaled insert at some place
    // puts the line's start exactly there. The arc begins at (20, 0), the line's end, and joins it
    // in one segment.
    t.Block("part", 10, 0).Line("a", 10, 0, 20, 0).Arc("a", 20, 5, 5, 270, 90).Point("a", 15, 2).EndBlock();
    t.Block("*D1").Line("a", 0, 0, 500, 500).EndBlock();
    // An insert inside a block, shifted by 100 in Y. Inserting "outer" at (5, 5) must therefore
    // start the line at (5, 105), the sum of both shifts.
    t.Block("outer").Insert("a", "part", 0, 100).EndBlock();
    t.EndSection();
    return t;
}

TEST_F(Import, BlocksArePlacedWhereTheyAreInserted)
{
    // Without an insert nothing of a block (nor of a dimension block) is
    // cut, and paper space is left out.
    DxfText none = WithBlocks();
    // Group 67 with the value 1 puts this line into paper space. As the blocks are not inserted
    // either, nothing remains and the read is expected to refuse.
    none.Section("ENTITIES").Pair(0, "LINE").Pair(8, "a").Pair(67, "1").Pair(10, 0.0).Pair(20, 0.0).Pair(11, 5.0).Pair(21, 0.0);
    none.EndSection().End();
    PostProcessor empty = ReadDxf(none.text, false);
    EXPECT_TRUE(empty.layers[0].segments.empty());
    EXPECT_TRUE(empty.layers[0].drillPoints.empty());

    // One insert at the base point's place gives what the block's entities
    // give where they stand.
    DxfText one = WithBlocks();
    // The insert point equals the base point, so the shift is zero and the placed copy must match
    // entities added directly at their own coordinates.
    one.Section("ENTITIES").Insert("a", "part", 10, 0).EndSection().End();
    PostProcessor direct;
    direct.PP_SmartWOP(DL_LayerData("a", 0), 7, "");
    direct.AddLine(DL_LineData(10, 0, 0, 20, 0, 0), "a");
    direct.AddArc(DL_ArcData(20, 5, 0, 5, 270, 90), "a", false);
    direct.AddPoint(DL_PointData(15, 2, 0), "a", 256);
    EXPECT_EQ(Dump(ReadDxf(one.text)), Dump(direct));

    struct Case {
        const char* name;
        DxfText entities;
        std::vector<std::array<double, 2>> lineStarts;
        size_t messages;
    };
    // Gives each case its own drawing with the same blocks and closes it after the callback has
    // added the inserts.
    auto ents = [](std::function<void(DxfText&)> f) {
        DxfText t = WithBlocks();
        t.Section("ENTITIES");
        f(t);
        t.EndSection().End();
        return t;
    };
    // The last numbers of the array row are 2 columns, 2 rows and the spacings 100 and 50, which
    // gives four copies with X running first. The order of the rows matters: the checks after the
    // loop pick the turned and the scaled drawing by index 1 and 2.
    const Case cases[] = {
        {"moved", ents([](DxfText& t) { t.Insert("a", "part", 100, 50); }), {{100, 50}}, 0},
        {"turned", ents([](DxfText& t) { t.Insert("a", "part", 0, 0, 1, 90); }), {{0, 0}}, 0},
        {"scaled", ents([](DxfText& t) { t.Insert("a", "part", 0, 0, 2); }), {{0, 0}}, 0},
        {"array", ents([](DxfText& t) { t.Insert("a", "part", 0, 0, 1, 0, 2, 2, 100, 50); }),
         {{0, 0}, {100, 0}, {0, 50}, {100, 50}}, 0},
        {"nested", ents([](DxfText& t) { t.Insert("a", "outer", 5, 5); }), {{5, 105}}, 0},
        // Nothing left to cut: refused, and said so.
        {"unequal scale", ents([](DxfText& t) { t.Insert("a", "part", 0, 0, 1, 0, 1, 1, 0, 0, 2); }), {}, 1},
        {"missing block", ents([](DxfText& t) { t.Insert("a", "nothing", 0, 0); }), {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // A case without expected lines is also one the reader must refuse, so one column decides
        // both.
        PostProcessor pp = ReadDxf(c.entities.text, !c.lineStarts.empty());
        const auto& segs = pp.layers[0].segments;
        std::vector<std::array<double, 2>> starts;
        // The vectors are compared exactly, and turning by 90 degrees leaves tiny remainders from
        // sine and cosine. Rounding to a thousandth removes them.
        for (const auto& s : segs)
            starts.push_back({std::round(s.elements.front().start.x * 1000) / 1000,
                              std::round(s.elements.front().start.y * 1000) / 1000});
        EXPECT_EQ(starts, c.lineStarts);
        EXPECT_EQ(messages.size(), c.messages);
    }
    // Relative to the base point the arc's centre (20, 5) is (10, 5), and a quarter turn makes
    // that (-5, 10). In the scaled copy the radius 5 doubles to 10, and the point at (15, 2) is 5
    // from the base in X and lands at 10.
    PostProcessor turned = ReadDxf(cases[1].entities.text);
    const PPElement& arc = turned.layers[0].segments[0].elements[1];
    EXPECT_NEAR(arc.centre.x, -5, 1e-9);
    EXPECT_NEAR(arc.centre.y, 10, 1e-9);
    PostProcessor scaled = ReadDxf(cases[2].entities.text);
    EXPECT_NEAR(scaled.layers[0].segments[0].elements[1].radius, 10, 1e-9);
    EXPECT_NEAR(scaled.layers[0].drillPoints[0].x, 10, 1e-9);
}

TEST_F(Import, SelfInsertingBlocksEnd)
{
    DxfText t;
    t.Layers({"a"}).Section("BLOCKS");
    // The block holds nine copies of itself, so each further level multiplies the work by nine,
    // and the insert below asks for a grid of 1000 by 1000 on top. Following this faithfully would
    // not end.
    t.Block("loop").Line("a", 0, 0, 1, 0).Insert("a", "loop", 1, 0, 1, 0, 3, 3, 1, 1).EndBlock().EndSection();
    t.Section("ENTITIES").Insert("a", "loop", 0, 0, 1, 0, 1000, 1000, 1, 1).EndSection().End();
    const auto t0 = std::chrono::steady_clock::now();
    // The drawing is still accepted, as ReadDxf expects true by default. The limit shows itself in
    // the elapsed time and in at least one message.
    ReadDxf(t.text);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
    EXPECT_FALSE(messages.empty());
}

// --- drawings as CAD programs write them ------------------------------------------------------

std::string Joined(const std::vector<wxString>& m)
{
    // One message per line, so a test can search them together and print them when it fails.
    std::string s;
    for (const auto& x : m)
        s += x.utf8_string() + "\n";
    return s;
}

TEST_F(Import, LongTextLinesAndBinaryDrawingsEnd)
{
    // Multi-line text of 2000 characters on one line (and in chunks that
    // are themselves too long) is read whole; the line after it is cut.
    for (const char* eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol[0] == '\r' ? "crlf" : "lf");
        DxfText t;
        t.Layers({"a"}).Section("ENTITIES");
        t.Pair(0, "MTEXT").Pair(8, "a").Pair(10, 0.0).Pair(20, 0.0).Pair(40, 2.5);
        // The two bytes between the long runs are one UTF-8 letter, so the text is not plain
        // ASCII. The group 3 chunk and the closing group 1 line both exceed what can be passed on
        // as one line.
        t.Pair(3, std::string(1500, 'c')).Pair(1, std::string(2000, 'x') + "\xc3\xa4" + std::string(300, 'y'));
        t.Line("a", 0, 0, 10, 0).EndSection().End();
        std::string text = t.text;
        // For "\n" the second character is the terminating zero, so the conversion runs just for
        // the CR LF round.
        if (eol[1]) {
            std::string crlf;
            for (char c : text)
                crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
            text = crlf;
        }
        messages.clear();
        PostProcessor pp = ReadDxf(text);
        ASSERT_EQ(pp.layers.size(), 1u);
        ASSERT_EQ(pp.layers[0].segments.size(), 1u);
        // A reader that lost step in the long text would take values for group codes here. The
        // full length of 10 shows that the line after the text was read in step.
        EXPECT_NEAR(pp.layers[0].segments[0].elements[0].end.x, 10, 1e-9);
        EXPECT_NE(Joined(messages).find("MTEXT 1"), std::string::npos) << Joined(messages);
    }
    // Looks at the prepared bytes directly: 1100 characters become four chunks of 250 under group
    // 3 and a rest of 100 under group 1, the form DXF uses for long multi-line text.
    const DxfDrawingReader::Scan split = DxfDrawingReader::Prepare(
        DxfText().Section("ENTITIES").Pair(0, "MTEXT").Pair(1, std::string(1100, 'x')).EndSection().End().text,
        false);
    ASSERT_TRUE(split.error.empty());
    EXPECT_NE(split.bytes.find("\n3\n" + std::string(250, 'x') + "\n"), std::string::npos);
    EXPECT_NE(split.bytes.find("\n1\n" + std::string(100, 'x') + "\n"), std::string::npos);

    struct Refused {
        const char* name;
        std::string bytes;
        const char* message;
    };
    const Refused refused[] = {
        // The geometry needs the layer name (text is left out and skipped).
        {"long layer name", DxfText().Section("ENTITIES").Line(std::string(2000, 'l'), 0, 0, 1, 0).EndSection().End().text,
         "line 8 "},
        {"binary", std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0SECTION\0\x02HEADER\0", 38), "binary"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        messages.clear();
        PostProcessor pp;
        pp.SetHooks(Hooks());
        DxfDrawingReader reader(pp, false);
        EXPECT_FALSE(reader.ReadBytes(r.bytes));
        EXPECT_NE(Joined(messages).find(r.message), std::string::npos) << Joined(messages);
        // The same bytes once more from a file, since the parser must turn the reader's refusal
        // into 0.
        DXF_Parser p(wxString::FromUTF8(Put("long.dxf", r.bytes)));
        EXPECT_EQ(p.Convert(), 0);
    }
}

// The text as AutoCAD writes it: group codes right-aligned in three
// columns, lines ended by CR LF.
std::string AsAutoCad(const std::string& text)
{
    // Lines alternate between group code and value, and just the codes are padded, so "8" becomes
    // "  8". The text has to start with a code and no value may hold a line feed, or the padding
    // would land on the values.
    std::string out;
    bool code = true;
    for (const std::string& l : Lines(text)) {
        out += (code && l.size() < 3 ? std::string(3 - l.size(), ' ') : std::string()) + l + "\r\n";
        code = !code;
    }
    return out;
}

// The line of the file on which `value` stands as a line of its own.
unsigned long LineOf(const std::string& text, const std::string& value)
{
    const size_t at = text.find("\n" + value + "\n");
    return at == std::string::npos ? 0 : static_cast<unsigned long>(std::count(text.begin(), text.begin() + at, '\n')) + 2;
}

TEST_F(Import, LongValuesTheGeometryDoesNotNeedAreSkipped)
{
    const std::string longText(1100, 'x');
    struct Case {
        const char* name;
        std::function<void(DxfText&)> before, entity, after;
    };
    auto none = [](DxfText&) {};
    // The three callbacks place the long value before the layers, right after the line or behind
    // the entities. In the extended-data row the pairs follow the line directly and so belong to
    // it: the value is skipped, the line must stay.
    const Case cases[] = {
        {"XRECORD in OBJECTS", none, none,
         [&](DxfText& t) {
             t.Section("OBJECTS").Pair(0, "DICTIONARY").Pair(5, "C").Pair(100, "AcDbDictionary").Pair(3, "notes");
             t.Pair(350, "1A").Pair(0, "XRECORD").Pair(5, "1A").Pair(330, "C").Pair(100, "AcDbXrecord");
             t.Pair(280, "1").Pair(1, longText).Pair(70, "3").EndSection();
         }},
        {"extended data of the line", none,
         [&](DxfText& t) { t.Pair(1001, "PLANTOOL").Pair(1002, "{").Pair(1000, longText).Pair(1002, "}"); }, none},
        {"header value", [&](DxfText& t) { t.Section("HEADER").Pair(9, "$PROJECTNAME").Pair(1, longText).EndSection(); },
         none, none},
        {"comment", [&](DxfText& t) { t.Pair(999, longText); }, none, none},
        {"text left out", none, [&](DxfText& t) { t.Text("cut", longText); }, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DxfText t;
        c.before(t);
        t.Layers({"cut"}).Section("ENTITIES").Line("cut", 0, 0, 10, 0);
        c.entity(t);
        t.EndSection();
        c.after(t);
        t.End();
        messages.clear();
        DXF_Parser p(wxString::FromUTF8(Put("long.dxf", AsAutoCad(t.text))));
        // The hooks are set before Convert so that the messages of a refusal are caught and shown
        // by the assertion below.
        p.pp.SetHooks(Hooks());
        ASSERT_EQ(p.Convert(), 100) << Joined(messages);
        EXPECT_TRUE(p.Refusal().empty());
        const int layer = p.pp.GetLayerIndex("cut");
        ASSERT_GE(layer, 0);
        const auto& segs = p.pp.layers[static_cast<size_t>(layer)].segments;
        // Exactly one segment of length 10: the skipped value has neither cost the line nor added
        // anything to the layer.
        ASSERT_EQ(segs.size(), 1u);
        EXPECT_NEAR(segs[0].elements[0].end.x, 10, 1e-9);
    }
}

TEST_F(Import, CoordinatesNoProgramCanCarryRefuseTheDrawing)
{
    // A one with 400 zeros is a well-formed number in the file but exceeds the largest double,
    // about 1.8e308, so it turns infinite on conversion.
    const std::string huge = "1" + std::string(400, '0');
    struct Case {
        const char* name;
        DxfText text;
        std::string value;  // the refused value; empty: a placed copy
        const char* names;  // in the message
    };
    // Puts a sound line before the one with the given X. A refusal therefore shows that one bad
    // coordinate stops the whole drawing and that the sound part is not converted alone.
    auto line = [](const std::string& x1) {
        DxfText t;
        t.Layers({"cut"}).Section("ENTITIES").Line("cut", 0, 0, 10, 0);
        t.Pair(0, "LINE").Pair(8, "cut").Pair(10, x1).Pair(20, 0.0).Pair(30, 0.0).Pair(11, 5.0).Pair(21, 0.0).Pair(31, 0.0);
        return t.EndSection().End();
    };
    auto entities = [](const std::function<void(DxfText&)>& f) {
        DxfText t;
        t.Layers({"cut"}).Section("ENTITIES").Line("cut", 0, 0, 10, 0);
        f(t);
        return t.EndSection().End();
    };
    // Each coordinate in the block stays within the bound of 1e9. Placed at scale 100, X 1e8
    // becomes 1e10, so the check has to look at placed copies too. No single line of the file is
    // to blame, hence the empty value in its row.
    DxfText far;
    far.Layers({"cut"}).Section("BLOCKS").Block("far").Line("cut", 1e8, 0, 1e8 + 1, 0).EndBlock().EndSection();
    far.Section("ENTITIES").Line("cut", 0, 0, 10, 0).Insert("cut", "far", 0, 0, 100).EndSection().End();
    // The radius, angle and bulge rows append a second pair to an entity that already has a sound
    // one, so a repeated group is checked as well.
    const Case cases[] = {
        {"1e308", line("1e308"), "1e308", "LINE"},
        {"just above the bound", line("1000000000.5"), "1000000000.5", "LINE"},
        {"NaN", line("NaN"), "NaN", "LINE"},
        {"more digits than a double holds", line(huge), huge, "LINE"},
        {"infinite radius", entities([](DxfText& t) { t.Circle("cut", 0, 0, 1).Pair(40, "inf"); }), "inf", "CIRCLE"},
        {"radius of 1e12", entities([](DxfText& t) { t.Pair(0, "CIRCLE").Pair(8, "cut").Pair(10, 0.0).Pair(20, 0.0).Pair(40, "1e12"); }),
         "1e12", "CIRCLE"},
        {"angle that is no number", entities([](DxfText& t) { t.Arc("cut", 0, 0, 5, 0, 90).Pair(51, "-nan"); }), "-nan", "ARC"},
        {"bulge that is no number",
         entities([](DxfText& t) { t.LwPolyline("cut", {{{0, 0, 0}, {10, 0, 0}}}, false).Pair(42, "nan"); }), "nan",
         "LWPOLYLINE"},
        {"block placed far out", far, "", "block far"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        const std::string file = Put("far.dxf", AsAutoCad(c.text.text));
        DXF_Parser p(wxString::FromUTF8(file));
        p.pp.SetHooks(Hooks());
        EXPECT_EQ(p.Convert(), 0);
        FakeDialogs dialogs;
        FakeRights rights;
        EXPECT_FALSE(p.RunImport(dialogs, rights));
        EXPECT_FALSE(std::filesystem::exists(file + ".nc"));
        // One message and no more, and Refusal() must return the same words, so the hook and the
        // caller of Convert tell the operator the same thing.
        ASSERT_EQ(messages.size(), 1u) << Joined(messages);
        const std::string m = messages[0].utf8_string();
        EXPECT_EQ(p.Refusal(), m);
        EXPECT_TRUE(Has(m, c.names)) << m;
        if (!c.value.empty()) {
            // The line is searched in the text with plain line feeds while the file was written
            // with CR LF. Both have the same number of lines, so the numbers agree.
            EXPECT_TRUE(Has(m, "line " + std::to_string(LineOf(c.text.text, c.value)) + ":")) << m;
        } else {
            EXPECT_TRUE(Has(m, "1000000000 mm")) << m;
        }
    }
    // The bound itself and what lies within it are read.
    messages.clear();
    // The bound is inclusive: -1000000000 is taken without a message, and the line that uses it
    // stands beside the first one as a second segment.
    PostProcessor pp = ReadDxf(line("-1000000000").text);
    EXPECT_TRUE(messages.empty()) << Joined(messages);
    ASSERT_EQ(pp.layers[0].segments.size(), 2u);
}

TEST_F(Import, ADrawingWithNothingLeftToCutIsRefused)
{
    struct Case {
        const char* name;
        std::function<void(DxfText&)> entities;
        const char* says;
    } cases[] = {
        {"splines only",
         [](DxfText& t) {
             t.Pair(0, "SPLINE").Pair(8, "cut").Pair(70, "8").Pair(71, "3").Pair(72, "0").Pair(73, "0").Pair(74, "0");
         },
         "(left out of the import: SPLINE 1)"},
        {"tilted out of the plane",
         [](DxfText& t) {
             // The three groups are the extrusion direction. (1, 0, 0) and (0, 0.6, 0.8) are both
             // of length 1 but not along Z, so these shapes would not be circles in the drawing
             // plane.
             t.Circle("cut", 5, 5, 2).Pair(210, 1.0).Pair(220, 0.0).Pair(230, 0.0);
             t.Arc("cut", 5, 5, 2, 0, 90).Pair(210, 0.0).Pair(220, 0.6).Pair(230, 0.8);
         },
         "(left out of the import: ARC (not in the drawing plane) 1, CIRCLE (not in the drawing plane) 1)"},
        {"auxiliary lines only", [](DxfText& t) { t.Line("cut", 0, 0, 10, 0, "AXES"); }, "drawing; nothing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DxfText t;
        t.Layers({"cut"}).Section("ENTITIES");
        c.entities(t);
        t.EndSection().End();
        messages.clear();
        const std::string file = Put("empty.dxf", AsAutoCad(t.text));
        DXF_Parser p(wxString::FromUTF8(file));
        p.pp.SetHooks(Hooks());
        EXPECT_EQ(p.Convert(), 0);
        // A single message carries both the refusal and the list of what was left out. The list is
        // ordered by name: ARC comes first although the circle precedes it in the drawing.
        ASSERT_EQ(messages.size(), 1u) << Joined(messages);
        const std::string m = messages[0].utf8_string();
        EXPECT_TRUE(Has(m, "DXF: nothing is left to cut in the drawing")) << m;
        EXPECT_TRUE(Has(m, c.says)) << m;
        EXPECT_EQ(p.Refusal(), m);
        FakeDialogs dialogs;
        FakeRights rights;
        EXPECT_FALSE(p.RunImport(dialogs, rights));
        EXPECT_EQ(dialogs.shownLayers, -1);
        EXPECT_FALSE(std::filesystem::exists(file + ".nc"));
    }
}

TEST_F(Import, ExtrusionMirrorsPlanarEntities)
{
    // An extrusion of (0, 0, -1) is a view from below. The entity's coordinates are then mirrored
    // in X, so each sound shape of this test must arrive with its X negated.
    auto neg = [](DxfText& t) { t.Pair(210, 0.0).Pair(220, 0.0).Pair(230, -1.0); };
    DxfText t;
    t.Layers({"a"}).Section("ENTITIES");
    t.Circle("a", 10, 5, 3);
    neg(t);
    t.Arc("a", 20, 0, 5, 0, 90);
    neg(t);
    t.LwPolyline("a", {{{30, 0, 0}}, {{40, 0, 1}}, {{40, 10, 0}}}, false);
    neg(t);
    // In the old polyline form the extrusion stands at the POLYLINE and not at its vertices, so it
    // has to be remembered until SEQEND.
    t.Pair(0, "POLYLINE").Pair(8, "a").Pair(66, "1").Pair(70, "0");
    neg(t);
    t.Pair(0, "VERTEX").Pair(8, "a").Pair(10, 50.0).Pair(20, 0.0).Pair(0, "VERTEX").Pair(8, "a").Pair(10, 60.0).Pair(20, 0.0);
    t.Pair(0, "SEQEND");
    // tilted out of the drawing plane: left out
    t.Circle("a", 1, 1, 1).Pair(210, 1.0).Pair(220, 0.0).Pair(230, 0.0);
    t.EndSection().End();
    messages.clear();
    PostProcessor pp = ReadDxf(t.text);
    PostProcessor expect;
    expect.PP_SmartWOP(DL_LayerData("a", 0), 7, "");
    expect.AddCircle(DL_CircleData(-10, 5, 0, 3), "a");
    // Mirroring turns an angle a into 180 - a, so 0 to 90 becomes 180 to 90. Since DXF arcs run
    // counterclockwise, the two ends change places and the result is 90 to 180.
    expect.AddArc(DL_ArcData(-20, 0, 0, 5, 90, 180), "a", false);
    expect.GCaddPolyline(DL_PolylineData(3, 0, 0, 0), "a", false, 256);
    expect.AddVertex(DL_VertexData(-30, 0, 0, 0));
    // A mirrored arc bends the other way, so the bulge changes its sign along with X.
    expect.AddVertex(DL_VertexData(-40, 0, 0, -1));
    expect.AddVertex(DL_VertexData(-40, 10, 0, 0));
    expect.GCaddPolyline(DL_PolylineData(2, 0, 0, 0), "a", false, 256);
    expect.AddVertex(DL_VertexData(-50, 0, 0, 0));
    expect.AddVertex(DL_VertexData(-60, 0, 0, 0));
    expect.PPclose();
    EXPECT_EQ(Dump(pp), Dump(expect));
    const PPElement& arc = pp.layers[0].segments[1].elements[0];
    // Checked by hand as well, because the expected model uses the same arc code: the centre (-20,
    // 0) with radius 5 gives (-20, 5) at 90 degrees and (-25, 0) at 180.
    EXPECT_NEAR(arc.start.x, -20, 1e-9);
    EXPECT_NEAR(arc.start.y, 5, 1e-9);
    EXPECT_NEAR(arc.end.x, -25, 1e-9);
    EXPECT_NE(Joined(messages).find("CIRCLE (not in the drawing plane) 1"), std::string::npos) << Joined(messages);
}

TEST_F(Import, EverythingLeftOutIsNamed)
{
    DxfText t;
    // The value 1 of $INSUNITS means inches. It must bring the second message, apart from the list
    // of what was left out.
    t.Layers({"a"}).Section("HEADER").Pair(9, "$INSUNITS").Pair(70, "1").EndSection();
    // The ellipse sits in a block whose two inserts are both refused, and it is still counted
    // once. The text in "*D2" is not counted: the list shows one MTEXT, the one among the
    // entities.
    t.Section("BLOCKS").Block("part").Line("a", 0, 0, 1, 0).Pair(0, "ELLIPSE").Pair(8, "a").EndBlock();
    t.Block("*D2").Pair(0, "MTEXT").Pair(8, "a").Pair(1, "dimension text").EndBlock().EndSection();
    t.Section("ENTITIES").Line("a", 0, 0, 10, 0);
    for (const char* kind : {"SPLINE", "SPLINE", "HATCH", "TEXT", "DIMENSION", "3DFACE", "MTEXT"})
        t.Pair(0, kind).Pair(8, "a").Pair(10, 0.0).Pair(20, 0.0);
    t.Insert("a", "part", 0, 0, 1, 0, 1, 1, 0, 0, -1); // mirrored
    t.Insert("a", "part", 0, 0, 1, 0, 1, 1, 0, 0, 2);  // unequal scale
    t.EndSection().End();
    messages.clear();
    ReadDxf(t.text);
    const std::string m = Joined(messages);
    // Both refused inserts share one entry, so the mirrored and the unequally scaled one give a
    // count of 2.
    ASSERT_EQ(messages.size(), 2u) << m;
    EXPECT_NE(m.find("3DFACE 1, DIMENSION 1, ELLIPSE 1, HATCH 1, INSERT (mirrored or unequal scale) 2, MTEXT 1, "
                     "SPLINE 2, TEXT 1."),
              std::string::npos)
        << m;
    EXPECT_NE(m.find("inches"), std::string::npos) << m;
}

// A file that is no drawing (the import chain tries the DXF filter on every
// file before the horseshoe template): not taken, and nothing said.
TEST_F(Import, AFileWithoutLayersOrEntitiesIsPassedOverSilently)
{
    // The second text is a line of a horseshoe template. A message about it would reach the
    // operator although a later filter takes the file.
    for (const char* text : {"just some words\n", "*** StudHole *** Type: 0, X: 30, Y: 40, Height: 5\n",
                             "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n"}) {
        messages.clear();
        DXF_Parser p(wxString::FromUTF8(Put("words.txt", text)));
        p.pp.SetHooks(Hooks());
        EXPECT_EQ(p.Convert(), 0) << text;
        EXPECT_TRUE(messages.empty()) << text << Joined(messages);
    }
}

TEST_F(Import, PaperSpaceOnlyIsNoProgram)
{
    DxfText t;
    t.Layers({"a"}).Section("ENTITIES");
    // The drawing has a layer and an entity, but group 67 puts that into paper space. Unlike a
    // file that is no drawing, this one is refused with words, so the operator learns why nothing
    // was made.
    t.Pair(0, "LINE").Pair(8, "a").Pair(67, "1").Pair(10, 0.0).Pair(20, 0.0).Pair(11, 5.0).Pair(21, 0.0);
    t.EndSection().End();
    messages.clear();
    ReadDxf(t.text, false);
    EXPECT_NE(Joined(messages).find("no model-space entities"), std::string::npos) << Joined(messages);
    DXF_Parser p(wxString::FromUTF8(Put("paper.dxf", t.text)));
    EXPECT_EQ(p.Convert(), 0);
    FakeDialogs dialogs;
    FakeRights rights;
    EXPECT_FALSE(p.RunImport(dialogs, rights));
    EXPECT_FALSE(std::filesystem::exists(home / "paper.dxf.nc"));
}

// --- SmartWOP filter ------------------------------------------------------------------------

TEST_F(Import, SmartWopMarkers)
{
    struct Case {
        const char* text;
        int score;
        bool multi;
    };
    // The third row shows that the marker is compared with its case, and the last that a layer
    // name containing it is enough. The longer marker of the second row sets the multi-tool flag
    // but leaves the score at 1.
    const Case cases[] = {
        {"999\nSMARTWOP\n", 1, false},
        {"999\nSMARTWOP\n999\nQUORVANE-SMARTWOP export\n", 1, true},
        {"999\nsmartwop\n", 0, false},
        {"0\nLAYER\n2\nlayer_SMARTWOP_1\n", 1, false},
    };
    for (const Case& c : cases) {
        SmartWOP_Parser p(wxString::FromUTF8(Put("s.dxf", c.text)));
        EXPECT_EQ(p.Detect(), c.score) << c.text;
        // A second call must give the same score, so detection may not add to the result of the
        // call before.
        EXPECT_EQ(p.Detect(), c.score);
        EXPECT_EQ(p.MultiToolMarker(), c.multi);
        EXPECT_EQ(p.SingleToolMarker(), c.score == 1 && !c.multi);
    }
    SmartWOP_Parser none(wxString::FromUTF8((home / "none.dxf").string()));
    EXPECT_EQ(none.Detect(), 0);
    EXPECT_FALSE(none.RunImport());
}

TEST_F(Import, SmartWopSingleToolImport)
{
    DxfText t;
    t.Pair(999, "SMARTWOP");
    // The last layer's name switches the knife mode on in the DXF filter. Here it must not, as the
    // check after the import shows.
    t.Layers({"WERKSTK_19_5", "W_D6_ZP5_ZF3_AB2", "W_FM12000_FZ3000_S18000_ZW5", "Z12F2000FZ500", "1_Rohmaterial"});
    t.Section("ENTITIES");
    // The second line has the line type of auxiliary lines and is the one thing that reaches Y 50.
    // A missing "Y50.0000" in the program therefore proves that it was dropped.
    t.Line("Z12F2000FZ500", 0, 0, 100, 0).Line("Z12F2000FZ500", 100, 0, 100, 50, "AXES");
    t.LwPolyline("Z12F2000FZ500", {{{0, 10, 0}, {50, 10, 0}, {50, 40, 0}}}, false);
    t.LwPolyline("Z12F2000FZ500", {{{200, 10, 0}, {250, 10, 0}}}, false);
    t.EndSection().End();
    const std::string path = Put("sw.dxf", t.text);
    SmartWOP_Parser p(wxString::FromUTF8(path));
    ASSERT_EQ(p.Detect(), 1);
    // Both values are set against what this import needs. They must have changed afterwards, which
    // shows that the import sets them itself and does not rely on what it finds.
    p.pp.laserMode = true;
    p.pp.lineNumbers = false;
    ASSERT_TRUE(p.RunImport());
    EXPECT_EQ(p.GetFileName(), wxString::FromUTF8(path + ".nc"));
    EXPECT_FALSE(p.pp.IsTangentialKnife());
    EXPECT_TRUE(p.pp.lineNumbers);
    EXPECT_FALSE(p.pp.laserMode);
    const auto& segs = p.pp.layers[p.pp.GetLayerIndex("Z12F2000FZ500")].segments;
    ASSERT_EQ(segs.size(), 3u);  // line, and both polylines (the last one too)
    const std::string text = qvtest::ReadFile(path + ".nc");
    EXPECT_TRUE(Has(text, "(Filter Version: SmartWOP 1.04 (13.03.2025))"));
    EXPECT_TRUE(Has(text, "N10 G64 (constant velocity mode)"));
    EXPECT_FALSE(Has(text, "Y50.0000"));

    // No layer: nothing written.
    SmartWOP_Parser q(wxString::FromUTF8(Put("empty.dxf", "999\nSMARTWOP\n0\nEOF\n")));
    ASSERT_EQ(q.Detect(), 1);
    EXPECT_FALSE(q.RunImport());
    EXPECT_FALSE(std::filesystem::exists(home / "empty.dxf.nc"));
}

// The single-tool drawing's workpiece, tool and feed layers give every
// contour its spindle speed and safe height: a drawing without one of them
// is refused (it would be cut at S0 with rapids at Z0, inside the
// workpiece), and one whose layer table ends with them still gets them.
TEST_F(Import, SmartWopSingleToolNeedsItsGlobalLayers)
{
    struct Case {
        std::vector<std::string> layers;
        bool written;
        const char* said; // in the refusal
    };
    // Two rows lack one of the global layers, and the third has the feed layer with a value of 0
    // in its name, which counts as not given. In the last row the contour layer comes first, so
    // its values are not yet known when its name is read.
    const Case cases[] = {
        {{"WERKSTK_19_5", "W_FM12000_FZ3000_S18000_ZW5", "Z12F2000FZ500"}, false, "W_D"},
        {{"W_D6_ZP5_ZF3_AB2", "W_FM12000_FZ3000_S18000_ZW5", "Z12F2000FZ500"}, false, "WERKSTK_"},
        {{"WERKSTK_19_5", "W_D6_ZP5_ZF3_AB2", "W_FM0_FZ3000_S18000", "Z12F2000FZ500"}, false, "W_FM"},
        {{"Z12F2000FZ500", "WERKSTK_19_5", "W_D6_ZP5_ZF3_AB2", "W_FM12000_FZ3000_S18000_ZW5"}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layers.front() + " ... " + c.layers.back());
        DxfText t;
        t.Pair(999, "SMARTWOP");
        t.Layers(c.layers);
        t.Section("ENTITIES");
        t.Line("Z12F2000FZ500", 0, 0, 100, 0).Line("Z12F2000FZ500", 100, 0, 100, 50);
        t.EndSection().End();
        const std::string path = Put("globals.dxf", t.text);
        // The rows share one path, so a program of an earlier row must not count for this one.
        std::filesystem::remove(path + ".nc");
        SmartWOP_Parser p(wxString::FromUTF8(path));
        ASSERT_EQ(p.Detect(), 1);
        EXPECT_EQ(p.RunImport(), c.written);
        EXPECT_EQ(std::filesystem::exists(path + ".nc"), c.written);
        if (!c.written) {
            EXPECT_TRUE(p.pp.smartWopProblem.Contains(c.said)) << p.pp.smartWopProblem.utf8_str().data();
            // A refused row has no program to look at; the checks below apply just to the written
            // one.
            continue;
        }
        const std::string text = qvtest::ReadFile(path + ".nc");
        EXPECT_TRUE(Has(text, "M3 S18000")) << text;
        EXPECT_TRUE(Has(text, "G0 Z21.5000")) << text; // the clearance 2 above the 19.5 workpiece
        EXPECT_FALSE(Has(text, "S0\n")) << text;
    }
}

// A layer that only the entities name (the layer table does not list it) is
// read by its name like a listed one: an unknown name is left out, a
// contour name gets its values, instead of a contour cut at depth 0 with
// the spindle at S0 and F0.
TEST_F(Import, SmartWopLayersOutsideTheTableAreReadByTheirNames)
{
    DxfText t;
    t.Pair(999, "SMARTWOP");
    // The table leaves out "notes" and "Z15F1000", which appear below as names on entities and
    // nowhere else.
    t.Layers({"WERKSTK_19_5", "W_D6_ZP5_ZF3_AB2", "W_FM12000_FZ3000_S18000_ZW5", "Z12F2000FZ500"});
    t.Section("ENTITIES");
    t.Line("Z12F2000FZ500", 0, 0, 100, 0);
    t.Line("notes", 0, 10, 100, 10);
    t.LwPolyline("Z15F1000", {{{0, 20, 0}, {100, 20, 0}, {100, 30, 0}}}, false);
    t.EndSection().End();
    const std::string path = Put("unlisted.dxf", t.text);
    SmartWOP_Parser p(wxString::FromUTF8(path));
    ASSERT_EQ(p.Detect(), 1);
    ASSERT_TRUE(p.RunImport()) << p.pp.smartWopProblem.utf8_str().data();
    const PPLayerSettings& notes = p.pp.layers[p.pp.GetLayerIndex("notes")].settings;
    EXPECT_FALSE(notes.enabled);
    // The name gives depth 15 and feed 1000. The speed 18000 is not in it and matches the global
    // layer listed above, so an unlisted layer has to be joined with the global values too.
    const PPLayer& z15 = p.pp.layers[p.pp.GetLayerIndex("Z15F1000")];
    EXPECT_TRUE(z15.settings.enabled);
    EXPECT_EQ(z15.settings.depth, 15);
    EXPECT_EQ(z15.settings.xyFeed, 1000);
    EXPECT_EQ(z15.settings.tool, 1);
    EXPECT_EQ(z15.settings.spindleSpeed, 18000);
    EXPECT_EQ(z15.segments.size(), 1u);
    ASSERT_FALSE(z15.segments.empty());
    EXPECT_EQ(z15.segments[0].elements.size(), 2u);
    const std::string text = qvtest::ReadFile(path + ".nc");
    EXPECT_FALSE(Has(text, "(New layer notes)")) << text;
    EXPECT_FALSE(Has(text, "S0\n")) << text;
    EXPECT_FALSE(Has(text, "F0\n")) << text;
}

// SmartWOP closes a closed polyline without a piece back to its start: the
// contour ends away from it, so the way back between the passes goes over
// uncut stock and is taken at the safe height.
TEST_F(Import, SmartWopClosedPolylineWithoutItsClosingPieceIsLeftAtTheSafeHeight)
{
    DxfText t;
    t.Pair(999, "SMARTWOP");
    t.Layers({"WERKSTK_19_5", "W_D6_ZP5_ZF3_AB2", "W_FM12000_FZ3000_S18000_ZW5", "Z12F2000FZ500"});
    t.Section("ENTITIES");
    t.LwPolyline("Z12F2000FZ500", {{{0, 0, 0}, {100, 0, 0}, {100, 50, 0}, {0, 50, 0}}}, true);
    t.EndSection().End();
    const std::string path = Put("closed.dxf", t.text);
    SmartWOP_Parser p(wxString::FromUTF8(path));
    ASSERT_EQ(p.Detect(), 1);
    ASSERT_TRUE(p.RunImport()) << p.pp.smartWopProblem.utf8_str().data();
    const std::string text = qvtest::ReadFile(path + ".nc");
    // Three passes are needed for this test to say something: with a single pass there would be no
    // way back between passes to check.
    EXPECT_EQ(CountOf(text, "(Pass "), 3) << text; // every pass ramps in again
    // Every rapid in X or Y runs above the 19.5 mm workpiece.
    double z = 1e9;
    // Follows the program line by line and keeps the last Z seen. The start value of 1e9 lets
    // rapids pass that come before the first Z word.
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // Lines without a line number are no moves, and G53 moves use machine coordinates, so
        // their Z must be neither compared with the workpiece nor remembered.
        if (line.empty() || line[0] != 'N' || line.find("G53") != std::string::npos)
            continue;
        const size_t at = line.find(" Z");
        if (line.find("G0") != std::string::npos &&
            (line.find(" X") != std::string::npos || line.find(" Y") != std::string::npos)) {
            EXPECT_GE(z, 19.5) << line << "\n" << text;
        }
        // Z is taken over after the check, so a line that moves in X and Z together is judged by
        // the height it starts from.
        if (at != std::string::npos)
            z = std::stod(line.substr(at + 2));
    }
}

// A multi-tool drawing whose contour uses a tool that the tool table does
// not hold (its tool text gives no values) is refused: it would be cut at
// S0 and F0 with rapids on the top of the workpiece.
TEST_F(Import, SmartWopToolWithoutValuesIsRefused)
{
    DxfText t;
    // This marker selects the multi-tool way, in which the values come from text entities and the
    // tool table and not from layer names.
    t.Pair(999, "QUORVANE-SMARTWOP");
    t.Layers({"cut", "info"});
    t.Section("ENTITIES");
    t.Line("cut", 0, 0, 80, 0).Line("cut", 80, 0, 80, 40);
    // The tool is named twice, for the drawing and for the contour, but no text gives its values
    // and the test adds no tool 42 to the table. The refusal has to name the number so that the
    // operator knows which tool to enter.
    t.Text("info", "WERKSTK_18").Text("info", "W42").Text("cut", "Z10W42");
    t.EndSection().End();
    const std::string path = Put("tool42.dxf", t.text);
    SmartWOP_Parser p(wxString::FromUTF8(path));
    ASSERT_EQ(p.Detect(), 1);
    EXPECT_FALSE(p.RunImport());
    EXPECT_FALSE(std::filesystem::exists(path + ".nc")) << qvtest::ReadFile(path + ".nc");
    EXPECT_TRUE(p.pp.smartWopProblem.Contains("42")) << p.pp.smartWopProblem.utf8_str().data();
}

TEST_F(Import, SmartWopMultiToolImport)
{
    ToolRecord r;
    r.number = 3;
    r.maxRpm = 18000;
    r.SW_ab = 5;
    r.SW_zp = 2;
    r.SW_zf = 4;
    r.SW_fm = 4000;
    r.SW_fz = 900;
    // Tool 3 has to be in the table before RunImport, which needs its values for the contour's
    // text "Z10W3F2000FZ500".
    GetToolTable().AddTool(r);
    // The two drawings differ in nothing but the workpiece text, so the refusal of the first can
    // come from that text alone.
    auto drawing = [](bool workpiece) {
        DxfText t;
        t.Pair(999, "QUORVANE-SMARTWOP");
        t.Layers({"cut", "info"});
        t.Section("ENTITIES");
        t.Line("cut", 0, 0, 80, 0).Line("cut", 80, 0, 80, 40).Line("cut", 80, 40, 0, 40).Line("cut", 0, 40, 0, 0);
        if (workpiece)
            t.Text("info", "WERKSTK_18");
        t.Text("info", "W3").Text("cut", "Z10W3F2000FZ500");
        t.EndSection().End();
        return t.text;
    };
    const std::string bad = Put("bad.dxf", drawing(false));
    SmartWOP_Parser b(wxString::FromUTF8(bad));
    ASSERT_EQ(b.Detect(), 1);
    EXPECT_FALSE(b.RunImport());
    EXPECT_FALSE(b.pp.smartWopProblem.empty());
    EXPECT_FALSE(std::filesystem::exists(bad + ".nc"));

    auto write = [&]() {
        const std::string path = Put("multi.dxf", drawing(true));
        SmartWOP_Parser p(wxString::FromUTF8(path));
        EXPECT_EQ(p.Detect(), 1);
        EXPECT_TRUE(p.RunImport()) << p.pp.smartWopProblem.utf8_str().data();
        return path + ".nc";
    };
    PathRules rules;
    // The top of the workpiece matches the text WERKSTK_18, so the rules measure the path against
    // the height the drawing states.
    rules.materialTop = 18;
    rules.maxStep = 4;
    ExpectRunsClean(write, rules);
    // Reads the file that write left behind during the run above, so this line must come after
    // ExpectRunsClean.
    const std::string text = qvtest::ReadFile(home / "multi.dxf.nc");
    EXPECT_TRUE(Has(text, "(Multi-Tool support)"));
    EXPECT_TRUE(Has(text, "M6 T3"));
    EXPECT_TRUE(Has(text, "G43"));
}

// --- horseshoe -----------------------------------------------------------------------------

class Horseshoe : public Import {
protected:
    FakeView view;
    // Handed to the imports by Make() together with gui, so both must outlive the import. What a
    // test or an import changes in them is seen by the next import of the same test.
    HorseshoeSettings settings;
    std::unique_ptr<ParaFile> gui;
    std::string tpl;

    void SetUp() override
    {
        Import::SetUp();
        // The shoe machine: X Y Z A and W (the companion program's axis).
        const int names[9] = {1, 2, 3, 4, 9, 0, 0, 0, 0};
        GetAxisConfig().Build(names);
        GetMachineParams().ClampAxes();
        gui = std::make_unique<ParaFile>(0);
        // Import settings are stored under their key with the prefix "horse_", so this line is the
        // setting "tool_R". The file must exist before Open, which is asserted.
        qvtest::WriteFile(home / "GuiSettings.txt", "horse_tool_R=1\r\n");
        ASSERT_TRUE(gui->Open(wxString::FromUTF8((home / "GuiSettings.txt").string())));
        tpl = (home / "shoe.txt").string();
        // The model and the companion program lie beside the template under the same base name.
        // Without either of them the template is not recognised.
        qvtest::WriteFile(home / "shoe.stl", "solid\n");
        qvtest::WriteFile(home / "shoe.din",
                          "%\nG64 (start)\nG00 X10 Y20\nG00 X12.5 Y30\nG01 Z-1 F500\nM05\nG00 Z5\nM30\n");
    }
    void Template(const std::string& text) { qvtest::WriteFile(tpl, text); }
    std::unique_ptr<Horseshoe_Import> Make()
    {
        // Each call gives a fresh import on the same template path, so a test may rewrite the
        // template between calls. The hooks are attached after construction, so what the
        // constructor might report is not collected.
        auto h = std::make_unique<Horseshoe_Import>(wxString::FromUTF8(tpl), view, settings, *gui);
        h->pp.SetHooks(Hooks());
        return h;
    }
};

TEST_F(Horseshoe, DetectNeedsTemplateMarkersAndCompanions)
{
    Template("*** StudHole *** Type: 0, X: 10, Y: 20, Height: 5\n");
    EXPECT_EQ(Make()->DetectTemplate(), 100);
    EXPECT_EQ(view.loaded, wxString::FromUTF8((home / "shoe.stl").string()));
    Template("nothing here\n");
    EXPECT_EQ(Make()->DetectTemplate(), 0);
    // The good template is put back first, so that the next two zeros come from the model that
    // does not load and from the missing companion program, and not from the text.
    Template("*** StudHole *** Type: 0, X: 10, Y: 20, Height: 5\n");
    view.loads = false;
    EXPECT_EQ(Make()->DetectTemplate(), 0);
    view.loads = true;
    std::filesystem::remove(home / "shoe.din");
    EXPECT_EQ(Make()->DetectTemplate(), 0);
    // Detection alone, even when it succeeded, may not leave a program behind.
    EXPECT_FALSE(std::filesystem::exists(home / "shoe.nc"));
}

TEST_F(Horseshoe, ImportCopiesTheCompanionAndWritesTheHoles)
{
    // The lines mix good and odd input: a missing type, an unknown type 2, a missing angle, two
    // markers on one line and a height followed by "mm". The odd ones must not stop the lines
    // after them.
    Template("*** StudHole *** Type: 0, X: 10, Y: 20, Height: 5\n"
             "*** StudHole *** X: 40, Y: 20, Height: 5\n"
             "*** StudHole *** Type: 2, X: 60, Y: 20, Height: 5\n"
             "*** Nailhole *** Type: 0, X: 30, Y: 50, Height: 8, Angle: 30\n"
             "*** Nailhole *** Type: 1, X: 50, Y: 50, Height: 8\n"
             "*** SpikeHole *** Type: 0, X: 70, Y: 50, Height: 8\n"
             "*** TrotterHole *** Type: 3, X: 20, Y: 80, Height: 6\n"
             "*** SliderHole *** Type: 1, X: 60, Y: 80, Height: 6\n"
             "*** SliderHole *** *** StudHole *** Type: 0, X: 80, Y: 80, Height: 6\n"
             "*** StudHole *** Type: 0, X: 1, Y: 2, Height: 5 mm\n");
    auto h = Make();
    ASSERT_EQ(h->DetectTemplate(), 100);
    ASSERT_TRUE(h->RunImport());
    EXPECT_EQ(view.marked, 1);
    // Offset: minus the model's lower corner, plus the second G00 above M05.
    EXPECT_EQ(h->modelOffsetX, 5 + 10);
    // Counted upwards from M05, the first G00 is X12.5 Y30 and the second X10 Y20, so Y is 7 + 20
    // and X is 5 + 10. The view gets the same offset, or its marks would not lie on the holes.
    EXPECT_EQ(h->modelOffsetY, 7 + 20);
    EXPECT_EQ(view.offset[0], 15);
    EXPECT_EQ(h->modelHeight, 12);
    const std::string text = qvtest::ReadFile(home / "shoe.nc");
    // Searching backwards from position 0 tests whether the text begins with this. The copy has
    // G54 and a tool change added, M05 and M30 gone, and the Z words turned into W. The holes
    // follow in the same program, so the companion's end may not be carried over.
    EXPECT_EQ(text.rfind("%\nG64 (start) T1 M6\nG54\nG00 X10 Y20\nG00 X12.5 Y30\nG01 W-1 F500\nG00 W5\nG53 G0 W0\n"
                         "(Quorvane2 Import Filter)\n(Filter Version: HorseShoe Import 1.00)\n",
                         0),
              0u)
        << text;
    EXPECT_TRUE(Has(text, "M4 S18000\nG55\n"));
    const PostProcessor& pp = h->pp;
    // The layer's own segments (a copy would leave the references below
    // pointing into a destroyed temporary).
    auto segs = [&](const char* layer) -> const auto& {
        // Returns a reference into the model. The cast is there because the index is looked up on
        // a const object, and the layer must exist, as the result goes into the list unchecked.
        return pp.layers[const_cast<PostProcessor&>(pp).GetLayerIndex(layer)].segments;
    };
    // Three studs, the line with two markers among them (type 2 and the
    // rejected line add nothing): each one spiral.
    EXPECT_EQ(segs("studs").size(), 3u);
    const PPElement& first = segs("studs")[0].elements.front();
    // The spiral starts in the middle at radius 0.5 and ends at 4, the rim of the hole, so the
    // pocket is cleared from the inside outwards.
    EXPECT_NEAR(first.radius, 0.5, 1e-9);
    EXPECT_NEAR(segs("studs")[0].elements.back().radius, 4, 1e-9);
    EXPECT_EQ(segs("nails").size(), 4u);  // ramp and pocket each
    EXPECT_EQ(segs("spikes").size(), 1u);
    EXPECT_EQ(segs("trotter").size(), 1u);
    EXPECT_EQ(segs("slider").size(), 1u);
    // The angle-less nail is turned like the one before (-30 degrees): its
    // first point is not on the axes of the hole.
    const PPVertex& nail = segs("nails")[1].elements.front().start;
    // 50 is the X of the second nail in the template and 15 is modelOffsetX.
    EXPECT_GT(std::fabs(nail.x - (50 + 15) - 1.0), 1e-3);
    // All 56 settings are in the settings file now.
    ParaFile back(0);
    // A new object reads the file from disk, so the check cannot be met by values that exist in
    // memory alone.
    ASSERT_TRUE(back.Open(wxString::FromUTF8((home / "GuiSettings.txt").string())));
    for (int i = 0; i < HorseshoeSettings::Count; ++i) {
        double v = 0;
        EXPECT_TRUE(back.ReadDouble(HorseshoeSettings::Key(i), &v)) << HorseshoeSettings::Key(i);
    }
}

TEST_F(Horseshoe, ProgramRunsThroughTheInterpreter)
{
    Template("*** StudHole *** Type: 0, X: 10, Y: 20, Height: 5\n"
             "*** Nailhole *** Type: 0, X: 30, Y: 50, Height: 8, Angle: 30\n"
             "*** SpikeHole *** Type: 1, X: 70, Y: 50, Height: 8\n"
             "*** TrotterHole *** Type: 0, X: 20, Y: 80, Height: 6\n");
    // With the companion moves and the model's corner at zero the offset is zero as well, so the
    // holes lie at the template's own coordinates.
    qvtest::WriteFile(home / "shoe.din", "%\nG64\nG00 X0 Y0\nG00 X0 Y0\nM05\nG0 Z30\nM30\n");
    view.lo[0] = view.lo[1] = view.lo[2] = 0;
    auto write = [&]() {
        auto h = Make();
        EXPECT_EQ(h->DetectTemplate(), 100);
        EXPECT_TRUE(h->RunImport());
        return (home / "shoe.nc").string();
    };
    PathRules rules;
    // 12 is the model height that the fake view reports, so the path is checked against the top of
    // the shoe.
    rules.materialTop = 12;
    rules.maxStep = 13;  // the pockets ramp from above the hole's height
    ExpectRunsClean(write, rules);
    // Switched before the program is written once more, as the golden text depends on how arc
    // centres are given. Portable gets the folder's path because that differs from run to run.
    GetGeneralParams().CenterAbs = false;
    const std::string text = Portable(qvtest::ReadFile(write()), home.path().string());
    EXPECT_GOLDEN(std::string("horseshoe"), text);
}

TEST_F(Horseshoe, SettingsThatWouldNotEndSkipTheHole)
{
    // One hole of each kind, each with a step, diameter or height that gives no finite path. Four
    // messages are expected, one per hole.
    Template("*** StudHole *** Type: 0, X: 10, Y: 20, Height: 5\n"
             "*** Nailhole *** Type: 0, X: 30, Y: 50, Height: 8\n"
             "*** TrotterHole *** Type: 0, X: 20, Y: 80, Height: 0\n"
             "*** SpikeHole *** Type: 0, X: 20, Y: 80, Height: 0\n");
    settings.Set("step_R", 0);
    settings.Set("step_Z", -1);
    settings.Set("spike0_dia", 1);
    // The same values go into the settings object and the file, so it makes no difference which of
    // the two the import reads.
    qvtest::WriteFile(home / "GuiSettings.txt", "horse_step_R=0\r\nhorse_step_Z=-1\r\nhorse_spike0_dia=1\r\n");
    ASSERT_TRUE(gui->Open(wxString::FromUTF8((home / "GuiSettings.txt").string())));
    auto h = Make();
    ASSERT_EQ(h->DetectTemplate(), 100);
    // The import still succeeds: a skipped hole is reported and its layer stays empty, but the
    // program is made.
    EXPECT_TRUE(h->RunImport());
    EXPECT_EQ(messages.size(), 4u);
    for (const auto& l : h->pp.layers)
        EXPECT_TRUE(l.segments.empty()) << l.settings.name;
}

// A setting that is no finite number in "GuiSettings.txt" is not taken: the
// value before stays, and no feed, speed or height of the program is "nan"
// or "inf".
TEST_F(Horseshoe, SettingsThatAreNoNumbersKeepTheirValues)
{
    Template("*** StudHole *** Type: 0, X: 10, Y: 20, Height: 5\n");
    qvtest::WriteFile(home / "GuiSettings.txt", "horse_feedrate=nan\r\nhorse_safe_Z=inf\r\nhorse_spindleRPM=-inf\r\n"
                                                "horse_drill_Z=nan\r\nhorse_stud0_dia=nan\r\nhorse_tool_R=1\r\n");
    ASSERT_TRUE(gui->Open(wxString::FromUTF8((home / "GuiSettings.txt").string())));
    auto h = Make();
    // Compared with a newly made settings object, whose values are the defaults, so a rejected
    // entry has to leave the default in place. The sound entry "tool_R" stands in the same file.
    for (const char* key : {"feedrate", "safe_Z", "spindleRPM", "drill_Z", "stud0_dia"})
        EXPECT_EQ(settings.Get(key), HorseshoeSettings().Get(key)) << key;
    ASSERT_EQ(h->DetectTemplate(), 100);
    EXPECT_TRUE(h->RunImport());
    const std::string text = qvtest::ReadFile(home / "shoe.nc");
    // "inf" is searched together with the character after it, so that a longer word beginning with
    // these letters does not count as a hit.
    for (const char* word : {"nan", "inf\n", "inf ", "inf)"})
        EXPECT_EQ(text.find(word), std::string::npos) << word << " in\n" << text;
    EXPECT_FALSE(h->pp.layers[h->pp.GetLayerIndex("studs")].segments.empty());
}

// The settings of an import are kept for the next one; when they cannot be
// written the program is still made, and the operator is told.
TEST_F(Horseshoe, SettingsThatCannotBeSavedAreReportedAndTheProgramIsStillWritten)
{
    Template("*** StudHole *** Type: 0, X: 10, Y: 20, Height: 5\n");
    // The import is made and the template detected while the settings file is still in order, so
    // the failure below concerns the saving alone.
    auto h = Make();
    ASSERT_EQ(h->DetectTemplate(), 100);
    // A folder where the settings file goes: it cannot be replaced.
    std::filesystem::remove(home / "GuiSettings.txt");
    std::filesystem::create_directory(home / "GuiSettings.txt");
    // A folder with something in it cannot be replaced by a file, whatever rights the test runs
    // with. An empty one might be removed on the way.
    qvtest::WriteFile(home / "GuiSettings.txt" / "keep", "old\n");
    messages.clear();
    EXPECT_TRUE(h->RunImport());
    EXPECT_TRUE(std::filesystem::exists(home / "shoe.nc"));
    ASSERT_EQ(messages.size(), 1u) << Joined(messages);
    EXPECT_TRUE(messages[0].StartsWith("The horseshoe import settings could not be saved in ")) << messages[0];
}

TEST_F(Horseshoe, FailedWriteLeavesNoHalfFile)
{
    Template("*** StudHole *** Type: 0, X: 10, Y: 20, Height: 5\n");
    // A folder where the program goes: the finished file cannot take its place.
    std::filesystem::create_directory(home / "shoe.nc");
    // The file inside keeps the folder from being replaced, and its unchanged text proves that the
    // failed import has not cleared what stood there.
    qvtest::WriteFile(home / "shoe.nc" / "keep", "old\n");
    auto h = Make();
    ASSERT_EQ(h->DetectTemplate(), 100);
    EXPECT_FALSE(h->RunImport());
    EXPECT_EQ(qvtest::ReadFile(home / "shoe.nc" / "keep"), "old\n");
    // The program is finished under a temporary name first. When it cannot take its place, that
    // file has to be removed as well.
    for (const auto& e : std::filesystem::directory_iterator(home.path()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

} // namespace

namespace {

std::string DataFile(const char* name)
{
    // The data files are read from the source folder given by QV_SOURCE_DIR, not from the folder
    // the tests run in. The tests check size or content first, so that missing data does not pass
    // for an empty drawing.
    return qvtest::ReadFile(std::string(QV_SOURCE_DIR) + "/tests/cam/data/" + name);
}

} // namespace

// A real drawing of 59 outlines, cut off and with bytes changed: the import
// says where the drawing broke off and what it read before, and converts
// just that (the outline being read when it broke off is left out whole).
TEST_F(Import, ACutOffOrDamagedDrawingSaysWhereAndWhatWasRead)
{
    const std::string whole = DataFile("ezdxf_usa.dxf");
    ASSERT_GT(whole.size(), 100000u);
    messages.clear();
    // The untouched drawing must be read without a message, or the messages of the changed copies
    // below would prove nothing.
    EXPECT_EQ(ReadDxf(whole).layers.size() > 0, true);
    EXPECT_TRUE(messages.empty()) << Joined(messages);

    // Changed bytes at fixed places: letters into digits, a line feed into
    // a letter (the lines then run out of step), a digit into a letter.
    std::string damaged = whole;
    const size_t firstPolyline = damaged.find("LWPOLYLINE");
    // Ten steps on from the first match lead to the 11th LWPOLYLINE, so ten complete outlines lie
    // before the damage. That is the 10 in the table.
    const size_t tenth = [&] {
        size_t at = firstPolyline;
        for (int i = 0; i < 10; ++i)
            at = damaged.find("LWPOLYLINE", at + 1);
        return at;
    }();
    // The five characters of "\n 20\n" are skipped, so the first character of the value itself is
    // overwritten. The length does not change, and offsets found here also hold for the undamaged
    // text.
    const size_t value = damaged.find("\n 20\n", tenth) + 5; // a Y value of the 11th outline
    damaged[value] = 'x';
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
        long long outlines;
    } cases[] = {
        {"cut in half", whole.substr(0, whole.size() / 2), "without its end of file (EOF): it is cut off.", -1},
        {"a number changed into a letter", damaged, "is no number, as group 20 of LWPOLYLINE needs", 10},
        {"a group code changed", [&] {
             std::string t = whole;
             t.replace(t.find("\n 10\n", tenth), 5, "\n 1O\n");
             return t;
         }(), "\"1O\" is no group code", 10},
        {"a line feed lost", [&] {
             std::string t = whole;
             t[t.find("\n 10\n", tenth)] = ' ';
             return t;
         }(), "the drawing is damaged.", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        // A damaged drawing is still accepted: the part before the damage is converted and the
        // message says how far that goes.
        PostProcessor pp = ReadDxf(c.bytes);
        ASSERT_GE(messages.size(), 1u);
        const std::string m = messages[0].utf8_string();
        EXPECT_TRUE(Has(m, c.says)) << m;
        size_t segments = 0;
        for (const auto& l : pp.layers)
            segments += l.segments.size();
        if (c.outlines >= 0) {
            EXPECT_TRUE(Has(m, "Read before line ")) << m;
            EXPECT_TRUE(Has(m, ": LWPOLYLINE " + std::to_string(c.outlines) + ".")) << m;
            EXPECT_EQ(segments, static_cast<size_t>(c.outlines));
        } else {
            // What was read is named, and it is what the program holds.
            const size_t at = m.find(": LWPOLYLINE ");
            ASSERT_NE(at, std::string::npos) << m;
            // 13 is the length of ": LWPOLYLINE ", so the number is read right behind it. It must
            // lie between 10 and 59, and the model must hold just as many segments as the message
            // claims.
            const long long n = std::atoll(m.c_str() + at + 13);
            EXPECT_GT(n, 10);
            EXPECT_LT(n, 59);
            EXPECT_EQ(segments, static_cast<size_t>(n));
        }
    }
}

// Layer names in Windows-1252 (a real R12 drawing that declares no code
// page, and one that declares ANSI_1252 before AC1021), in a declared other
// code page and in UTF-8 (AC1021 on): one decoded name for the layer table,
// the memory of the settings and the program.
TEST_F(Import, LayerNamesAreDecodedAsTheDrawingDeclares)
{
    const std::string r12 = DataFile("ezdxf_ASCII_R12.dxf");
    // Makes sure that the file really holds the three letters as single Windows-1252 bytes; in
    // UTF-8 the test would pass without any decoding.
    ASSERT_TRUE(Has(r12, "\xc4\xdc\xd6"));
    messages.clear();
    {
        PostProcessor pp = ReadDxf(r12);
        bool found = false;
        for (const auto& l : pp.layers)
            found = found || Has(l.settings.name, "\xc3\x84\xc3\x9c\xc3\x96"); // ÄÜÖ in UTF-8
        EXPECT_TRUE(found);
        // FromUTF8 gives an empty string for bytes that are not valid UTF-8, so a name that
        // survives the way there and back is valid.
        for (const auto& l : pp.layers)
            EXPECT_TRUE(wxString::FromUTF8(l.settings.name).utf8_string() == l.settings.name) << l.settings.name;
    }
    // Writes the same raw bytes into the layer table and onto the line, since both places have to
    // be decoded alike. An empty code page leaves $DWGCODEPAGE out altogether.
    auto drawing = [](const std::string& version, const std::string& codePage, const std::string& name) {
        DxfText t;
        t.Section("HEADER").Pair(9, "$ACADVER").Pair(1, version);
        if (!codePage.empty())
            t.Pair(9, "$DWGCODEPAGE").Pair(3, codePage);
        t.EndSection();
        t.Layers({name, "plain"}).Section("ENTITIES").Line(name, 0, 0, 10, 0).Line("plain", 0, 5, 10, 5);
        return t.EndSection().End().text;
    };
    const std::string fraesen1252 = "Fr\xe4sen", fraesenUtf8 = "Fr\xc3\xa4sen";
    struct Case {
        const char* name;
        std::string text;
        std::string layer; // in UTF-8
    } cases[] = {
        {"Windows-1252, declared", drawing("AC1015", "ANSI_1252", fraesen1252), fraesenUtf8},
        {"Windows-1252, not declared", drawing("AC1009", "", fraesen1252), fraesenUtf8},
        {"Windows-1252 bytes in a UTF-8 drawing", drawing("AC1027", "ANSI_1252", fraesen1252), fraesenUtf8},
        {"UTF-8 from AC1021 on", drawing("AC1021", "ANSI_1252", fraesenUtf8), fraesenUtf8},
        {"Windows-1251, declared", drawing("AC1015", "ANSI_1251", "\xd0\xe5\xe7"), "\xd0\xa0\xd0\xb5\xd0\xb7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PostProcessor pp = ReadDxf(c.text);
        ASSERT_GE(pp.GetLayerIndex(c.layer), 0);
        const int index = pp.GetLayerIndex(c.layer);
        // If the table and the entity were decoded differently, the line would open a third layer
        // and the listed one would stay empty.
        ASSERT_EQ(pp.layers.size(), 2u) << pp.layers[0].settings.name << " / " << pp.layers[1].settings.name;
        EXPECT_EQ(pp.layers[static_cast<size_t>(index)].segments.size(), 1u);
        // The memory of individual settings keeps the name, and finds it.
        DxfImportSettings s;
        s.individual = 1;
        // A fixed time replaces the clock, so the stored entry does not depend on when the test
        // runs.
        s.clock = [] { return 100L; };
        pp.layers[static_cast<size_t>(index)].settings.depth = -3;
        StoreDxfLayerEntry(s, pp, index);
        // The memory was empty, so the entry just stored is the first. Finding it with the decoded
        // name shows that storing and searching use the same form.
        EXPECT_EQ(s.FindLayerEntry(wxString::FromUTF8(c.layer)), 0);
        EXPECT_EQ(s.layers[0].name.utf8_string(), c.layer);
        // Switched off under its name, the layer is not cut.
        pp.layers[static_cast<size_t>(index)].settings.enabled = false;
        const std::string base = (home / "names.dxf").string();
        ASSERT_TRUE(pp.WriteGCode(base, false, 0));
        std::string program = qvtest::ReadFile(base + ".nc");
        EXPECT_FALSE(Has(program, "(New layer " + c.layer + ")")) << program;
        EXPECT_TRUE(Has(program, "(New layer plain)")) << program;
        pp.layers[static_cast<size_t>(index)].settings.enabled = true;
        ASSERT_TRUE(pp.WriteGCode(base, false, 0));
        program = qvtest::ReadFile(base + ".nc");
        EXPECT_TRUE(Has(program, "(New layer " + c.layer + ")")) << program;
    }
}
