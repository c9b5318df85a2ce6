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

} // namespace
