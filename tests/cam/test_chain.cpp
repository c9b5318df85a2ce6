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

// The chain with the HP-GL and DXF importers' test dialogs, and a drawing of
// one line on layer "cut".
class ChainImport : public Chain {
protected:
    ChainImport()
    {
        s.hpgl = &hpgl;
        s.dxf = &dxf;
        s.rights = &rights;
        chain = DrawingImporters(s);
        t.Layers({"cut"}).Section("ENTITIES").Line("cut", 0, 0, 10, 0).EndSection().End();
    }
    ChainHpglDialog hpgl;
    FakeDialogs dxf;
    FakeRights rights;
    DrawingImportServices s;
    std::vector<DrawingImporterFactory> chain;
    DxfText t;
};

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

// A program that cannot be written (its name, "<drawing>.nc", is longer
// than a folder takes) is said with its file and the system's reason, by
// every importer of the chain; nothing is left in the folder.
TEST_F(ChainImport, AProgramThatCannotBeWrittenSaysItsFileAndWhy)
{
    const std::string stem(249, 'n'); // + ".dxf": 253 characters, + ".nc": 256
    for (const auto& [ext, bytes] : std::vector<std::pair<std::string, std::string>>{
             {".plt", "IN;SP1;PU0,0;PD400,0,400,400;PU;"}, {".dxf", t.text}}) {
        SCOPED_TRACE(ext);
        const auto path = home / (stem + ext);
        qvtest::WriteFile(path, bytes);
        const DrawingImportResult r = ImportDrawing(wxString::FromUTF8(path.string()), chain);
        EXPECT_TRUE(r.recognised);
        EXPECT_FALSE(r.written);
        EXPECT_TRUE(Has(r.message, "could not be written")) << r.message;
        EXPECT_TRUE(Has(r.message, stem + ext + ".nc")) << r.message;
        EXPECT_TRUE(Has(r.message, "File name too long")) << r.message;
    }
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(home.path()))
        files += e.path().filename().string().rfind(".qvtmp", 0) == 0 ||
                 e.path().filename().string().size() > 255;
    EXPECT_EQ(files, 0);
}

// The importers' own program, as written, is replaced by the next import of
// its drawing; a file of that name that they did not write as it stands
// (written by hand, or edited since) is kept beside it first, and the copy
// is named.  A cancelled import keeps no copy.
TEST_F(ChainImport, AProgramTheImportDidNotWriteAsItStandsIsKeptAsACopy)
{
    const auto drawing = home / "part.dxf";
    const auto program = home / "part.dxf.nc";
    qvtest::WriteFile(drawing, t.text);
    const std::string hand = "%\nG0 X1 (by hand)\nM30\n";
    qvtest::WriteFile(program, hand);
    const wxString name = wxString::FromUTF8(drawing.string());

    DrawingImportResult r = ImportDrawing(name, chain);
    ASSERT_TRUE(r.written) << r.message;
    const auto copy = home / "part.dxf.nc.bak";
    ASSERT_TRUE(std::filesystem::exists(copy));
    EXPECT_EQ(qvtest::ReadFile(copy), hand);
    EXPECT_NE(qvtest::ReadFile(program), hand);

    // Its own output, unchanged: replaced without a copy.
    r = ImportDrawing(name, chain);
    ASSERT_TRUE(r.written);
    EXPECT_FALSE(std::filesystem::exists(home / "part.dxf.nc.bak2"));
    EXPECT_EQ(qvtest::ReadFile(copy), hand);

    // Edited since: kept under the next free name.
    const std::string edited = qvtest::ReadFile(program) + "(mine)\n";
    qvtest::WriteFile(program, edited);
    r = ImportDrawing(name, chain);
    ASSERT_TRUE(r.written);
    ASSERT_TRUE(std::filesystem::exists(home / "part.dxf.nc.bak2"));
    EXPECT_EQ(qvtest::ReadFile(home / "part.dxf.nc.bak2"), edited);

    // A cancel replaces nothing and keeps no copy.
    qvtest::WriteFile(program, edited);
    dxf.closedWithButton = false;
    r = ImportDrawing(name, chain);
    EXPECT_FALSE(r.written);
    EXPECT_EQ(qvtest::ReadFile(program), edited);
    EXPECT_FALSE(std::filesystem::exists(home / "part.dxf.nc.bak3"));
}

} // namespace
