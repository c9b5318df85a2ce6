// The drawing import chain of the main window: the first importer in order
// that recognises the file imports it; none gives the known message.
#include "cam/hpglparser.h"
#include "cam/importchain.h"
#include "tests/cam/cam_fixture.h"
#include "tests/common/testutil.h"

using namespace camtest;

namespace {

struct ChainHpglDialog : HpglImportDialog {
    int shown = 0;
    bool Show(HPGL_Parser& p, HpglImportChoice&) override
    {
        ++shown;
        for (auto& pen : p.pens)
            pen.zDepth = -1;
        return true;
    }
    void SaveConfig() override {}
};

struct FakeImage : DrawingImporter {
    explicit FakeImage(const wxString& f, int* asked) : file(f), asked(asked) {}
    int Recognise() override
    {
        ++*asked;
        return file.EndsWith(".png") ? 100 : 0;
    }
    bool Import() override { return true; }
    wxString NcFile() const override { return file + ".img.nc"; }
    wxString file;
    int* asked;
};

class Chain : public CamExecTest {};

TEST_F(Chain, FirstRecognisingImporterImports)
{
    ChainHpglDialog hpgl;
    FakeDialogs dxf;
    FakeRights rights;
    int imageAsked = 0;
    DrawingImportServices s;
    s.image = [&imageAsked](const wxString& f) { return std::make_unique<FakeImage>(f, &imageAsked); };
    s.hpgl = &hpgl;
    s.dxf = &dxf;
    s.rights = &rights;
    const auto chain = DrawingImporters(s);

    qvtest::WriteFile(home / "a.png", "not really");
    DrawingImportResult r = ImportDrawing(wxString::FromUTF8((home / "a.png").string()), chain);
    EXPECT_TRUE(r.written);
    EXPECT_TRUE(r.ncFile.EndsWith(".img.nc"));
    EXPECT_EQ(hpgl.shown, 0);

    qvtest::WriteFile(home / "a.plt", "IN;SP1;PU0,0;PD400,0,400,400;PU;");
    r = ImportDrawing(wxString::FromUTF8((home / "a.plt").string()), chain);
    EXPECT_TRUE(r.written);
    EXPECT_EQ(std::string(r.ncFile.utf8_str()), (home / "a.plt.nc").string());
    EXPECT_EQ(hpgl.shown, 1);

    DxfText t;
    t.Layers({"cut"}).Section("ENTITIES").Line("cut", 0, 0, 10, 0).EndSection().End();
    qvtest::WriteFile(home / "a.dxf", t.text);
    r = ImportDrawing(wxString::FromUTF8((home / "a.dxf").string()), chain);
    EXPECT_TRUE(r.recognised);
    EXPECT_EQ(hpgl.shown, 1); // the DXF text is not a plot
    EXPECT_EQ(dxf.shownLayers, 1); // the DXF import asked for its start dialog

    qvtest::WriteFile(home / "a.txt", "just words here\n");
    r = ImportDrawing(wxString::FromUTF8((home / "a.txt").string()), chain);
    EXPECT_FALSE(r.recognised);
    EXPECT_EQ(r.message, "No matching import filter found.");
    EXPECT_EQ(imageAsked, 4);
}

// A file that one importer recognised as its own and refused ends with that
// importer's reason alone, shown once; no later importer is asked, and
// nothing is written.
TEST_F(Chain, ARefusedFileEndsWithTheImportersReasonAlone)
{
    ChainHpglDialog hpgl;
    FakeDialogs dxf;
    FakeRights rights;
    std::vector<std::string> shown;
    DrawingImportServices s;
    s.hpgl = &hpgl;
    s.dxf = &dxf;
    s.rights = &rights;
    s.hooks.message = [&shown](const wxString& m) { shown.push_back(m.utf8_string()); };
    const auto chain = DrawingImporters(s);
    auto drawing = [](const std::function<void(DxfText&)>& f) {
        DxfText t;
        t.Layers({"cut"}).Section("ENTITIES");
        f(t);
        return t.EndSection().End().text;
    };
    struct Case {
        const char* name;
        const char* file;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"binary DXF", "b.dxf", std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0SECTION\0\x02HEADER\0", 38), "binary DXF"},
        {"long line", "l.dxf", drawing([](DxfText& t) { t.Line(std::string(1500, 'n'), 0, 0, 1, 0); }),
         "longer than 1023 characters"},
        {"paper space only", "p.dxf",
         drawing([](DxfText& t) { t.Pair(0, "LINE").Pair(8, "cut").Pair(67, "1").Pair(10, 0.0).Pair(20, 0.0); }),
         "paper space only"},
        {"coordinate no number", "n.dxf",
         drawing([](DxfText& t) { t.Pair(0, "LINE").Pair(8, "cut").Pair(10, "nan").Pair(20, 0.0).Pair(11, 1.0); }),
         "no finite number"},
        {"nothing to cut", "e.dxf", drawing([](DxfText& t) { t.Pair(0, "SPLINE").Pair(8, "cut"); }), "nothing is left"},
        {"plot beyond the plotter's range", "r.plt", "IN;SP1;PU0,0;PD4000,0,4000,4000000000000;PU;",
         "line 1: PD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shown.clear();
        const auto path = home / c.file;
        qvtest::WriteFile(path, c.bytes);
        const DrawingImportResult r = ImportDrawing(wxString::FromUTF8(path.string()), chain);
        EXPECT_TRUE(r.recognised);
        EXPECT_FALSE(r.written);
        EXPECT_NE(r.message, "No matching import filter found.");
        EXPECT_TRUE(Has(r.message, c.reason)) << r.message;
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], r.message);
        EXPECT_FALSE(std::filesystem::exists(path.string() + ".nc"));
    }
    EXPECT_EQ(hpgl.shown, 0);
    EXPECT_EQ(dxf.shownLayers, -1);
}

} // namespace
