// The preview canvas under the X server (Mesa's llvmpipe): a known program
// run through the interpreter into the preview and read back with
// glReadPixels, the frame sequence of the start-up, the attribute stack over
// many frames, STL models into display lists, the graphics test, and a
// screenshot of each view mode; the settings through "GuiSettings.txt".
#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/sizer.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <filesystem>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "config/configfiles.h"
#include "config/paths.h"
#include "gui/state/guiparameters.h"
#include "gui/preview/gcgglx.h"
#include "gui/preview/gcodegrafic.h"
#include "interp/gcodeparser.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine/tooltable.h"
#include "motion/machinestate.h"
#include "motion/surfacemapping.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"

namespace fs = std::filesystem;


namespace {

constexpr int kW = 640, kH = 480;

AxisVector Vec(double x, double y, double z)
{
    AxisVector v;
    v[0] = x, v[1] = y, v[2] = z;
    return v;
}

void SetUpMachine()
{
    int names[9] = {1, 2, 3, 0, 0, 0, 0, 0, 0};
    GetAxisConfig().Build(names);
    MachineParams& mp = GetMachineParams();
    const double lo[3] = {0, 0, -100}, hi[3] = {400, 300, 0};
    for (int i = 0; i < 9; ++i) {
        mp.Axis[i].Resolution = 1000;
        mp.Axis[i].MaxVelocity = 100;
        mp.Axis[i].MinPosition = i < 3 ? lo[i] : -1000;
        mp.Axis[i].MaxPosition = i < 3 ? hi[i] : 1000;
    }
    mp.ClampAxes();
    GeneralParams& gp = GetGeneralParams();
    gp.MachineType = 0;
    gp.DefaultFeed = 20;
    gp.MaxS = 24000;
    gp.CenterTolerance = 0.01;
    gp.StopOnError = false;
    gp.AtcHasKeepout = true;
    gp.AtcKeepoutMin = Point3(350, 250, -50);
    gp.AtcKeepoutMax = Point3(390, 290, 0);
}

class CanvasTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        delete wxLog::SetActiveTarget(new wxLogStderr); // no log dialogs
        home = new qvtest::TempDir(true);
        fs::create_directory_symlink(fs::path(QV_SOURCE_DIR) / "resources", home->path() / "resources");
        OpenParameterFiles();
        SetUpMachine();
    }
    static void TearDownTestSuite()
    {
        CloseParameterFiles();
        delete home;
        home = nullptr;
    }

    void SetUp() override
    {
        SetUpMachine();
        frame = new wxFrame(nullptr, wxID_ANY, "Preview", wxDefaultPosition, wxSize(kW, kH));
        grafic = new GCodeGrafic(frame, wxID_ANY, settings);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(grafic, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->SetClientSize(kW, kH);
        frame->Show();
        grafic->BindEvents();
        grafic->SetClock([this] { return now; });
        grafic->SetMachineState(&state);
        SetPreview(grafic);
        for (int i = 0; i < 50 && !grafic->IsShownOnScreen(); ++i)
            wxYield();
        wxYield();
        GCodeGrafic::EnableRendering();
    }
    void TearDown() override
    {
        GCodeGrafic::DisableRendering();
        frame->Destroy();
        wxYield();
    }

    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            now += 5000;
            grafic->OnIdleRefresh();
        }
    }

    void RunProgram(const std::string& text)
    {
        const fs::path file = home->path() / "prog.nc";
        std::ofstream(file) << text;
        GCodeParser parser;
        parser.NewMainFile(file.string());
        parser.SetTarget(grafic, &state);
        int lines = 0;
        for (char c : text)
            lines += c == '\n';
        grafic->SetProgramLineCount(lines);
        parser.ExecuteProgram("%");
        // limit violations only mark the path at the preview's level
        ASSERT_TRUE(grafic->IsProgramShown()) << parser.GetErrorText();
    }

    // The last frame drawn again and read back before its swap: RGB rows
    // bottom up.
    std::vector<unsigned char> Pixels()
    {
        grafic->CaptureNextFrame();
        Frames(1);
        std::vector<unsigned char> px = grafic->GetCapturedFrame();
        px.resize(size_t(kW) * kH * 3);
        return px;
    }

    static bool Lit(const std::vector<unsigned char>& px, int x, int y)
    {
        const size_t i = (size_t(y) * kW + size_t(x)) * 3;
        return px[i] > 8 || px[i + 1] > 8 || px[i + 2] > 8;
    }

    void Screenshot(const std::string& name)
    {
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        auto px = Pixels();
        wxImage img(kW, kH);
        for (int y = 0; y < kH; ++y)
            std::memcpy(img.GetData() + size_t(kH - 1 - y) * kW * 3, px.data() + size_t(y) * kW * 3, size_t(kW) * 3);
        img.SaveFile(wxString((qvtest::ScreenshotDir() / (name + ".png")).string()), wxBITMAP_TYPE_PNG);
    }

    static qvtest::TempDir* home;
    PreviewSettings settings;
    MachineState state{"CanvasTest"};
    wxFrame* frame = nullptr;
    GCodeGrafic* grafic = nullptr;
    int64_t now = 100000;
};

qvtest::TempDir* CanvasTest::home = nullptr;

const char* kSquare = "%\nG90 G17 G21\nG0 X100 Y100 Z0\nG1 X300 Y100 F1200\nG1 X300 Y200\nG1 X100 Y200\n"
                      "G1 X100 Y100\nG0 Z10\nM30\n";

TEST_F(CanvasTest, StartUpFramesThenLogo)
{
    EXPECT_EQ(GetPreview(), grafic);
    // The set-up steps ask for the next pass at once; a drawn frame asks
    // for nothing more.
    EXPECT_TRUE(grafic->OnIdleRefresh()); // first refresh: nothing
    EXPECT_FALSE(grafic->HasDrawn());
    now += 5000;
    EXPECT_TRUE(grafic->OnIdleRefresh()); // loads the tool shapes, swaps nothing
    EXPECT_TRUE(grafic->ToolShapesLoaded());
    EXPECT_FALSE(grafic->HasDrawn());
    now += 5000;
    EXPECT_FALSE(grafic->OnIdleRefresh()); // the logo
    EXPECT_TRUE(grafic->HasDrawn());
    now += 5000;
    EXPECT_FALSE(grafic->OnIdleRefresh());
    auto px = Pixels();
    int lit = 0;
    for (int y = 0; y < kH; y += 4)
        for (int x = 0; x < kW; x += 4)
            lit += Lit(px, x, y);
    EXPECT_GT(lit, 100);
    Screenshot("preview_logo");
    qvtest::SaveScreenshot(frame, "preview_logo_window");
    EXPECT_EQ(grafic->GetGlErrorCount(), 0) << std::hex << grafic->GetLastGlError();
}

// The square X 100..300, Y 100..200 in the top view: the program's centre
// (200, 150) is in the middle, the edges Y = 100 and Y = 200 lie on rows 190
// and 290, X = 100 and 300 on columns 220 and 420.
void ExpectSquarePixels(const std::vector<unsigned char>& px, bool (*lit)(const std::vector<unsigned char>&, int, int))
{
    auto rowHits = [&](int y) {
        int n = 0;
        for (int x = 230; x <= 410; ++x)
            n += lit(px, x, y) || lit(px, x, y - 1) || lit(px, x, y + 1);
        return n;
    };
    EXPECT_GT(rowHits(kH / 2 - 50), 170);
    EXPECT_GT(rowHits(kH / 2 + 50), 170);
    EXPECT_LT(rowHits(kH / 2), 10);
    for (int x : {kW / 2 - 100, kW / 2 + 100}) {
        int colHits = 0;
        for (int y = kH / 2 - 40; y <= kH / 2 + 40; ++y)
            colHits += lit(px, x, y) || lit(px, x - 1, y) || lit(px, x + 1, y);
        EXPECT_GT(colHits, 75) << x;
    }
    EXPECT_FALSE(lit(px, 10, kH - 10));
}

TEST_F(CanvasTest, SquareInTopViewCoversTheExpectedRows)
{
    settings.showMachine = false;
    settings.showCoordSys = false;
    settings.viewMode = ViewTop;
    Frames(3);
    RunProgram(kSquare);
    ASSERT_EQ(grafic->GetPathLists().size(), 1u);
    EXPECT_GT(grafic->GetSegmentCount(), 3);
    Frames(2);
    ExpectSquarePixels(Pixels(), Lit);
    EXPECT_EQ(grafic->GetGlErrorCount(), 0) << std::hex << grafic->GetLastGlError();
}

TEST_F(CanvasTest, SquareOfShortLinesFromFlatStripsLandsOnTheSameRows)
{
    // the same square as 1200 short lines off the step grid: flat strips of
    // steps from origins, one batch for each window the edges pass through,
    // drawn where the floats would be
    settings.showMachine = false;
    settings.showCoordSys = false;
    settings.viewMode = ViewTop;
    Frames(3);
    std::string prog = "%\nG90 G17 G21\nG0 X100.0003 Y100.0007 Z0\nG1 F1200\n";
    char line[64];
    auto to = [&](double x, double y) {
        std::snprintf(line, sizeof line, "G1 X%.4f Y%.4f\n", x + 0.0003, y + 0.0007);
        prog += line;
    };
    for (int i = 1; i <= 400; ++i)
        to(100 + 0.5 * i, 100);
    for (int i = 1; i <= 200; ++i)
        to(300, 100 + 0.5 * i);
    for (int i = 1; i <= 400; ++i)
        to(300 - 0.5 * i, 200);
    for (int i = 1; i <= 200; ++i)
        to(100, 200 - 0.5 * i);
    prog += "G0 Z10\nM30\n";
    RunProgram(prog);
    ASSERT_EQ(grafic->GetPathLists().size(), 1u);
    int flat = 0;
    for (const PathBatch& b : grafic->GetPathLists()[0].store.Batches())
        flat += b.dims == 2;
    EXPECT_GE(flat, 6);
    Frames(2);
    ExpectSquarePixels(Pixels(), Lit);
    EXPECT_EQ(grafic->GetGlErrorCount(), 0) << std::hex << grafic->GetLastGlError();
    Screenshot("preview_square_flat_strips");
}

TEST_F(CanvasTest, FlatCirclesAndAHelixFromBufferObjectsInTopView)
{
    // the square fixes the view as above; a circle of radius 40 run 2000
    // times (one flat strip over more than one buffer) and a helix of
    // radius 20 (a normal per vertex) around the program's centre
    settings.showMachine = false;
    settings.showCoordSys = false;
    settings.viewMode = ViewTop;
    Frames(3);
    std::string prog = std::string(kSquare).substr(0, std::string(kSquare).find("G0 Z10"));
    prog += "G0 X240 Y150\n";
    for (int i = 0; i < 2000; ++i)
        prog += "G2 X240 Y150 I-40 J0\n";
    prog += "G0 X200 Y170\nG2 X200 Y170 Z-5 I0 J-20\nG0 Z10\nM30\n";
    RunProgram(prog);
    ASSERT_EQ(grafic->GetPathLists().size(), 1u);
    const PathStore& store = grafic->GetPathLists()[0].store;
    ASSERT_GE(store.Chunks().size(), 2u);
    for (const PathChunk& c : store.Chunks()) {
        EXPECT_NE(c.buffer, 0u);
        EXPECT_TRUE(c.words.empty()); // the client copy is gone
    }
    bool flat = false, normals = false;
    for (const PathBatch& b : store.Batches()) {
        flat = flat || b.dims == 2;
        normals = normals || b.vertexNormals;
    }
    EXPECT_TRUE(flat);
    EXPECT_TRUE(normals);
    EXPECT_GT(grafic->GetSegmentCount(), 2000 * 72);
    // about one vertex a segment, three floats or two
    EXPECT_LT(grafic->GetPathSink().BufferBytes(), size_t(grafic->GetSegmentCount()) * 10);
    Frames(2);
    auto px = Pixels();
    auto near = [&](int x, int y) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (Lit(px, x + dx, y + dy))
                    return true;
        return false;
    };
    const int cx = kW / 2, cy = kH / 2;
    for (int r : {40, 20}) {
        EXPECT_TRUE(near(cx + r, cy)) << r;
        EXPECT_TRUE(near(cx - r, cy)) << r;
        EXPECT_TRUE(near(cx, cy + r)) << r;
        EXPECT_TRUE(near(cx, cy - r)) << r;
    }
    EXPECT_FALSE(near(cx, cy));
    EXPECT_FALSE(near(cx - 28, cy - 8)); // between the two
    EXPECT_EQ(grafic->GetGlErrorCount(), 0) << std::hex << grafic->GetLastGlError();
    Screenshot("preview_circles_top");
}

// Every batch of a store with the bytes of its buffers, for comparing two.
std::vector<std::vector<char>> StoreBytes(const PathStore& store)
{
    std::vector<std::vector<char>> out;
    for (const PathBatch& b : store.Batches()) {
        const PathChunk& c = store.Chunks()[b.chunk];
        std::vector<char> d(sizeof(int) * 6 + sizeof(float) * 6);
        const int head[6] = {b.style.kind, b.strip, b.vertexNormals, b.dims, b.count, b.first};
        std::memcpy(d.data(), head, sizeof head);
        std::memcpy(d.data() + sizeof head, b.normal, sizeof b.normal);
        std::memcpy(d.data() + sizeof head + sizeof b.normal, &b.height, sizeof b.height);
        std::memcpy(d.data() + sizeof head + sizeof b.normal + sizeof b.height, b.origin, sizeof b.origin);
        const size_t bytes = size_t(b.count) * b.Words() * sizeof(uint32_t);
        const size_t normalBytes = b.vertexNormals ? size_t(b.count) * 4 : 0;
        const size_t at = d.size();
        d.resize(at + bytes + normalBytes);
        EXPECT_NE(c.buffer, 0u);
        glBindBuffer(GL_ARRAY_BUFFER, c.buffer);
        glGetBufferSubData(GL_ARRAY_BUFFER, GLintptr(b.offset * sizeof(uint32_t)), GLsizeiptr(bytes), d.data() + at);
        if (normalBytes)
            glGetBufferSubData(GL_ARRAY_BUFFER, GLintptr(c.vertexBytes + size_t(b.first) * 4), GLsizeiptr(normalBytes),
                               d.data() + at + bytes);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        out.push_back(std::move(d));
    }
    return out;
}

TEST_F(CanvasTest, StripVerticesInBlocksStoreWhatSingleVerticesStore)
{
    // a helix (a normal per vertex, so its chunk keeps normals), a level
    // spiral filling a whole chunk without normals and going on into the
    // next (flat strips), an unlit strip without normals, then a line
    // without a normal that takes the last one in effect
    Frames(3);
    grafic->MakeCurrent();
    std::vector<float> xyz, normals;
    const int n = 300000;
    for (int i = 0; i < n; ++i) {
        const double a = i * 0.087, r = 10 + i * 1e-4;
        const float y = i < 300 ? static_cast<float>(-i * 0.01) : -3.0f;
        xyz.insert(xyz.end(), {static_cast<float>(r * std::cos(a)), y, static_cast<float>(r * std::sin(a))});
        const float up = i < 300 ? 0.5f : 0.0f;
        normals.insert(normals.end(), {static_cast<float>(std::cos(a)) * up, 1.0f, up});
    }
    normals[size_t(n - 1) * 3] = 0.3f; // the normal the line goes on with
    GlPathSink single, blocks;
    ASSERT_TRUE(single.OpenList(1, 1, true));
    ASSERT_TRUE(blocks.OpenList(1, 1, true));
    const float a[3] = {0, 0, 0}, b[3] = {5, 1, 5};
    for (int kind : {KindCut, KindRapid}) {
        const bool lit = kind == KindCut;
        const int count = lit ? n : 5000;
        single.BeginStrip(kind, false);
        blocks.BeginStrip(kind, false);
        for (int i = 0; i < count; ++i)
            single.StripVertex(&xyz[size_t(i) * 3], lit ? &normals[size_t(i) * 3] : nullptr);
        for (int i = 0; i < count; i += 64)
            blocks.StripVertices(&xyz[size_t(i) * 3], lit ? &normals[size_t(i) * 3] : nullptr, std::min(64, count - i));
        single.EndStrip(kind, false);
        blocks.EndStrip(kind, false);
    }
    single.Line(KindCut, false, a, b, nullptr);
    blocks.Line(KindCut, false, a, b, nullptr);
    single.CloseList();
    blocks.CloseList();
    ASSERT_EQ(single.lists.size(), 1u);
    ASSERT_EQ(blocks.lists.size(), 1u);
    const PathStore& s1 = single.lists[0].store;
    EXPECT_GE(s1.Chunks().size(), 3u);
    EXPECT_EQ(s1.VertexCount(), blocks.lists[0].store.VertexCount());
    const auto one = StoreBytes(s1), many = StoreBytes(blocks.lists[0].store);

    ASSERT_EQ(one.size(), many.size());
    for (size_t i = 0; i < one.size(); ++i)
        EXPECT_TRUE(one[i] == many[i]) << "batch " << i;
    single.ClearLists();
    blocks.ClearLists();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    Screenshot("preview_strip_blocks");
}

TEST_F(CanvasTest, EveryViewModeDrawsTheProgram)
{
    Frames(3);
    RunProgram("%\nG90 G17 G21\nG0 X50 Y50 Z0\nG1 Z-10 F600\nG2 X150 Y50 I50 J0\nG3 X250 Y50 I50 J0\n"
               "G19 G2 Y150 Z-10 J50 K0\nG18 G3 X350 Z-10 I50 K0\nG1 X50 Y250 Z-20\nG1 X300 Y250\nG0 Z20\nM30\n");
    const char* names[] = {"preview_3d", "preview_top", "preview_front", "preview_right"};
    for (int mode = 0; mode < 4; ++mode) {
        settings.viewMode = mode;
        grafic->GetView().pendingCommand = CmdReset;
        Frames(2);
        auto px = Pixels();
        int lit = 0;
        for (int y = 0; y < kH; y += 2)
            for (int x = 0; x < kW; x += 2)
                lit += Lit(px, x, y);
        EXPECT_GT(lit, 200) << names[mode];
        Screenshot(names[mode]);
    }
    settings.simpleMachine = true;
    settings.viewMode = View3D;
    Frames(2);
    Screenshot("preview_3d_simple_machine");
    EXPECT_EQ(grafic->GetGlErrorCount(), 0) << std::hex << grafic->GetLastGlError();
}

TEST_F(CanvasTest, AttributeStackStaysEmptyOverManyFrames)
{
    Frames(3);
    // marked cutting lines, rapids, an arc under the mark and a tool change
    // inside the marked run: every pushed attribute is popped in its list
    std::string prog = "%\nG90 G17\nG0 X10 Y10 Z0\nG1 X20 F600\n";
    for (int i = 0; i < 20; ++i)
        prog += "G1 X" + std::to_string(500 + i) + " Y20\nG0 X30 Y30\nG2 X40 Y30 I5 J0\n";
    prog += "M6 T2\nG1 X600 Y40\nM30\n";
    ToolRecord r;
    r.number = 2;
    r.type = 4;
    r.colour = 3;
    GetToolTable().AddTool(r);
    grafic->RefreshToolList();
    RunProgram(prog);
    GetToolTable().Clear();
    const auto& lists = grafic->GetPathLists();
    ASSERT_GE(lists.size(), 2u); // one more per tool change
    grafic->MakeCurrent();
    GLint depth = -1;
    for (int i = 0; i < 50; ++i) {
        for (const ToolPathList& l : lists)
            GlPathSink::Draw(l);
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
        ASSERT_EQ(depth, 0) << "after call " << i;
    }
    // hidden and shown lists over many frames
    for (int i = 0; i < 40; ++i) {
        grafic->SetPathVisible(i % 3 == 0 ? 2 : 0, i % 2 == 0);
        Frames(1);
        grafic->MakeCurrent();
        glGetIntegerv(GL_ATTRIB_STACK_DEPTH, &depth);
        ASSERT_EQ(depth, 0) << "frame " << i;
    }
    EXPECT_FALSE(grafic->SetPathVisible(99, true));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(grafic->GetGlErrorCount(), 0) << std::hex << grafic->GetLastGlError();
}

TEST_F(CanvasTest, WindowWithoutHeightSkipsTheFrame)
{
    frame->SetClientSize(kW, 0);
    grafic->SetSize(kW, 0);
    wxYield();
    Frames(5);
    EXPECT_FALSE(grafic->HasDrawn());
    EXPECT_EQ(grafic->GetGlErrorCount(), 0) << std::hex << grafic->GetLastGlError();
}

TEST_F(CanvasTest, StlReadersCompileWholeModelsOnly)
{
    Frames(2);
    grafic->MakeCurrent();
    const fs::path bad = home->path() / "bad.stl";
    std::ofstream(bad) << "solid x\nfacet normal 0 0 1\n outer loop\n  vertex 1 2\n";
    const GLuint list = glGenLists(1);
    EXPECT_FALSE(grafic->ImportSTL(bad.string(), list, 0));
    GLint open = -1;
    glGetIntegerv(GL_LIST_INDEX, &open);
    EXPECT_EQ(open, 0);
    const wxString logo = Paths::GetStlDir() + "/logo.stl";
    EXPECT_TRUE(grafic->ImportSTL(logo, list, 0));
    EXPECT_TRUE(glIsList(list));
    EXPECT_NEAR(grafic->GetLastStlBox().size[0], 150, 0.01);
    glDeleteLists(list, 1);

    const wxFileName extra(Paths::GetStlDir() + "/horseshoe.stl");
    ASSERT_TRUE(grafic->LoadExtraStl(extra, false));
    AxisVector mn, mx;
    grafic->GetExtraStlBounds(&mn, &mx);
    EXPECT_NEAR(mx[0], 60, 0.01);
    EXPECT_NEAR(mn[1], -50, 0.01);
    // a further load frees the previous model's list
    ASSERT_TRUE(grafic->LoadExtraStl(extra, false));
    grafic->MakeCurrent();
    int lists = 0;
    for (GLuint n = 1; n < 400; ++n)
        lists += glIsList(n) ? 1 : 0;
    ASSERT_TRUE(grafic->LoadExtraStl(extra, false));
    grafic->MakeCurrent();
    int after = 0;
    for (GLuint n = 1; n < 400; ++n)
        after += glIsList(n) ? 1 : 0;
    EXPECT_EQ(after, lists);
    EXPECT_FALSE(grafic->LoadExtraStl(wxFileName(home->str() + "/missing.stl"), false));
    // The extra model reads ASCII as well, every solid of it; a file that
    // is no model leaves the one shown before.
    const fs::path ascii = home->path() / "shoe.stl";
    std::ofstream(ascii) << "SOLID shoe\nFACET NORMAL 0 0 1\n OUTER LOOP\n  VERTEX 0 0 0\n  VERTEX 40 0 0\n"
                            "  VERTEX 0 30 5\n ENDLOOP\nENDFACET\nENDSOLID shoe\nsolid heel\nfacet normal 0 0 1\n"
                            " outer loop\n  vertex 0 0 0\n  vertex -10 0 0\n  vertex 0 -20 0\n endloop\nendfacet\n"
                            "endsolid heel\n";
    ASSERT_TRUE(grafic->LoadExtraStl(wxFileName(ascii.string()), false));
    grafic->GetExtraStlBounds(&mn, &mx);
    EXPECT_NEAR(mx[0], 40, 1e-6);
    EXPECT_NEAR(mn[0], -10, 1e-6);
    EXPECT_NEAR(mn[1], -20, 1e-6);
    EXPECT_NEAR(mx[2], 5, 1e-6);
    const fs::path junk = home->path() / "junk.stl";
    std::ofstream(junk) << std::string(500, 'j');
    EXPECT_FALSE(grafic->LoadExtraStl(wxFileName(junk.string()), false));
    grafic->GetExtraStlBounds(&mn, &mx);
    EXPECT_NEAR(mx[0], 40, 1e-6);
    // A named pipe or a folder in the model's place (the import names the
    // model after the user's file) is refused at once: the open waits for
    // no writer.  Should it wait, a writer comes after 5 s and says so.
    const fs::path pipe = home->path() / "pipe.stl";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    fs::create_directory(home->path() / "folder.stl");
    for (const char* name : {"pipe.stl", "folder.stl"}) {
        SCOPED_TRACE(name);
        std::atomic<bool> done{false}, waited{false};
        std::thread writer([&] {
            for (int i = 0; i < 500 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (done)
                return;
            waited = true;
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        });
        EXPECT_FALSE(grafic->LoadExtraStl(wxFileName((home->path() / name).string()), false));
        done = true;
        writer.join();
        EXPECT_FALSE(waited) << "the read waited for a writer";
    }
    grafic->GetExtraStlBounds(&mn, &mx);
    EXPECT_NEAR(mx[0], 40, 1e-6);
    grafic->SetExtraStlOffset(Vec(200, 150, 0));
}

// A renewed context (a closed program) starts without the paths and the
// scene's lists; the extra model is read again and the next frames draw
// the scene as before.
TEST_F(CanvasTest, ARenewedContextKeepsTheExtraModelAndDrawsAgain)
{
    Frames(3);
    RunProgram(kSquare);
    Frames(2);
    ASSERT_TRUE(grafic->LoadExtraStl(wxFileName(Paths::GetStlDir() + "/horseshoe.stl"), false));
    grafic->RenewContext();
    EXPECT_TRUE(grafic->GetPathLists().empty());
    grafic->MakeCurrent();
    int lists = 0;
    for (GLuint n = 1; n < 400; ++n)
        lists += glIsList(n) ? 1 : 0;
    EXPECT_EQ(lists, 1); // the extra model alone
    RunProgram(kSquare);
    Frames(3);
    EXPECT_TRUE(grafic->HasDrawn());
    EXPECT_FALSE(grafic->GetPathLists().empty());
    EXPECT_EQ(grafic->GetGlErrorCount(), 0) << std::hex << grafic->GetLastGlError();
}

TEST_F(CanvasTest, SceneWithSurfaceTrailToolAndExtraModel)
{
    Frames(3);
    RunProgram(kSquare);
    std::vector<Point3> pts;
    for (int j = 0; j <= 4; ++j)
        for (int i = 0; i <= 4; ++i)
            pts.emplace_back(50 + 75 * i, 40 + 55 * j, -40 + 10 * std::sin(i + j) + (i == 2 && j == 2 ? 40 : 0));
    ASSERT_NE(GetSurfaceView(), nullptr);
    GetSurfaceView()->SetSurface(4, 4, pts);
    EXPECT_FALSE(grafic->SetSurfaceGrid(4, 4, std::vector<Point3>(24)));
    EXPECT_TRUE(grafic->SetSurfaceGrid(4, 4, pts));
    for (int k = 0; k <= 40; ++k)
        grafic->SetToolPosition(Vec(100 + 5 * k, 100 + 2 * k, -5), k > 20);
    ASSERT_TRUE(grafic->LoadExtraStl(wxFileName(Paths::GetStlDir() + "/horseshoe.stl"), false));
    Frames(2);
    Screenshot("preview_scene_surface_trail");
    EXPECT_EQ(grafic->GetGlErrorCount(), 0) << std::hex << grafic->GetLastGlError();
}

// The hooks of the configuration dialogs: a changed travel reaches the
// machine model only through InvalidateMachineModel; the surface grid handed
// over by the surface mapping is drawn until it is cleared, and a rejected
// grid leaves none.
TEST_F(CanvasTest, MachineModelAndSurfaceHooks)
{
    settings.showMachine = true;
    settings.showCoordSys = false;
    settings.viewMode = ViewTop;
    Frames(3);
    RunProgram(kSquare);
    Frames(2);
    EXPECT_FLOAT_EQ(grafic->GetMachineBox().size[0], 400);
    const float scale = grafic->GetUnitScale();
    GetMachineParams().Axis[0].MaxPosition = 800;
    Frames(2);
    EXPECT_FLOAT_EQ(grafic->GetMachineBox().size[0], 400); // the lists are kept
    grafic->InvalidateMachineModel();
    Frames(2);
    EXPECT_FLOAT_EQ(grafic->GetMachineBox().size[0], 800);
    EXPECT_NEAR(grafic->GetMachineBox().diagonal, std::sqrt(800.0 * 800 + 300 * 300 + 100 * 100), 1e-2);
    EXPECT_GT(grafic->GetUnitScale(), scale);

    // a grid inside the square, where no path runs
    settings.showMachine = false;
    std::vector<Point3> pts;
    for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 2; ++i)
            pts.emplace_back(160 + 40 * i, 125 + 25 * j, -20);
    auto litInside = [&] {
        const auto px = Pixels();
        int n = 0;
        for (int y = kH / 2 - 20; y <= kH / 2 + 20; ++y)
            for (int x = kW / 2 - 30; x <= kW / 2 + 30; ++x)
                n += Lit(px, x, y) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(litInside(), 0);
    SurfaceView* view = GetSurfaceView();
    ASSERT_EQ(view, static_cast<SurfaceView*>(grafic));
    view->SetSurface(2, 2, pts);
    EXPECT_GT(litInside(), 61 * 41 / 2);
    Screenshot("preview_hooks_surface");
    view->ClearSurface();
    EXPECT_EQ(litInside(), 0);
    view->SetSurface(2, 2, pts);
    view->SetSurface(2, 2, std::vector<Point3>(pts.begin(), pts.end() - 1)); // one point short
    EXPECT_EQ(litInside(), 0);
    EXPECT_EQ(grafic->GetGlErrorCount(), 0) << std::hex << grafic->GetLastGlError();
}

TEST_F(CanvasTest, MouseAndViewMenu)
{
    Frames(3);
    RunProgram(kSquare);
    Frames(2);
    auto send = [&](wxEventType t, int x, int y, int rot = 0) {
        wxMouseEvent e(t);
        e.SetPosition(wxPoint(x, y));
        e.SetEventObject(grafic);
        e.m_wheelRotation = rot;
        e.m_wheelDelta = 120;
        grafic->GetEventHandler()->ProcessEvent(e);
    };
    const float rotY = grafic->GetView().rotY;
    send(wxEVT_RIGHT_DOWN, 100, 100);
    send(wxEVT_MOTION, 130, 100);
    send(wxEVT_MOTION, 140, 100);
    send(wxEVT_RIGHT_UP, 140, 100);
    EXPECT_FLOAT_EQ(grafic->GetView().rotY, rotY + 30);
    // Wheel down zooms out: a program fitted by a narrow field of view
    // widens it first, the full view shrinks.
    const float fieldOfView = grafic->GetView().fieldOfView;
    send(wxEVT_MOUSEWHEEL, 100, 100, -120);
    EXPECT_TRUE(grafic->GetView().zoom < 1 || grafic->GetView().fieldOfView > fieldOfView);
    send(wxEVT_LEFT_DOWN, 100, 100);
    send(wxEVT_MOTION, 150, 100);
    send(wxEVT_LEFT_UP, 150, 100);
    EXPECT_GT(grafic->GetView().panX, 0);
    Frames(1);
    Screenshot("preview_3d_turned");
    std::unique_ptr<wxMenu> menu(grafic->CreateViewMenu());
    int checked = 0;
    for (int id = 2001; id <= 2004; ++id)
        checked += menu->IsChecked(id) ? 1 : 0;
    EXPECT_EQ(checked, 1);
    grafic->SelectViewMenuItem(2004);
    EXPECT_EQ(settings.viewMode, ViewFront);
    grafic->SelectViewMenuItem(2008);
    EXPECT_FALSE(settings.showMachine);
    grafic->SelectViewMenuItem(2006);
    EXPECT_EQ(settings.viewMode, ViewFront);
    EXPECT_EQ(grafic->GetColour(0), grafic->GetPalette().GetColour(0));
}

// One slow idle frame hides the tool paths during runs of the program it was
// drawn for only: the next program starts with a clean record.
TEST_F(CanvasTest, SlowIdleFrameCountsUntilTheNextProgramOnly)
{
    Frames(3);
    RunProgram(kSquare);
    Frames(1);
    bool slow = true;
    grafic->SetClock([&] { return slow ? (now += 1000) : now; }); // each reading later
    Frames(1);
    slow = false;
    grafic->SetClock([this] { return now; });
    EXPECT_GT(grafic->GetLongestIdleRender(), settings.refreshCut);
    RunProgram(kSquare);
    EXPECT_EQ(grafic->GetLongestIdleRender(), 0);
    Frames(1);
    EXPECT_LE(grafic->GetLongestIdleRender(), settings.refreshCut);
}

// The graphics test times each format the rating accepts on a canvas
// created with that format (never one visual for all) and stores the fastest
// of them; formats without depth buffer or double buffering are not timed.
// The stopwatch is a fake: each format costs a fixed time per frame.
TEST_F(CanvasTest, GraphicsTestTimesEachAcceptedFormatOnItsOwnCanvasAndStoresTheFastest)
{
    // A small canvas: the display offers hundreds of formats.
    frame->SetClientSize(120, 90);
    wxYield();
    Frames(3);
    settings.graficMode = 0;
    const std::vector<PixelFormatInfo> formats = GCodeGrafic::ListPixelFormats();
    ASSERT_FALSE(formats.empty());
    PixelFormatWish wish;
    wish.bitsPerPixel = -1, wish.depth = -1, wish.doubleBuffer = 1, wish.accelerated = 1;
    // A frame costs (f * 7) % 13 + 1 ms for format f; a format that is not
    // accepted would be the fastest of all (0.5 ms) if it were timed.
    auto cost = [&](int f) { return AcceptedPixelFormat(formats[size_t(f - 1)], wish) ? (f * 7) % 13 + 1.0 : 0.5; };
    double clock = 0;
    int readsOutsideFormats = 0;
    bool frameStart = true;
    grafic->SetFrameTimer([&] {
        const int f = grafic->GetTimedFormat();
        if (f <= 0)
            ++readsOutsideFormats;
        else if (!frameStart)
            clock += cost(f); // read at the start and at the end of a frame
        frameStart = !frameStart;
        return clock;
    });
    GCodeGrafic::StartGraphicsTest();
    for (int i = 0; i < 40000 && GCodeGrafic::IsGraphicsTestRequested(); ++i) {
        grafic->OnIdleRefresh();
        if (i % 8 == 0)
            wxYield(); // the test canvases come up
    }
    ASSERT_FALSE(GCodeGrafic::IsGraphicsTestRequested());
    EXPECT_EQ(grafic->GetTestState(), 0);
    ASSERT_EQ(grafic->GetModeCount(), int(formats.size()));
    ASSERT_EQ(grafic->GetModeTimes().size(), formats.size() + 1);
    EXPECT_EQ(readsOutsideFormats, 0);
    int timed = 0, best = 0;
    for (int f = 1; f <= int(formats.size()); ++f) {
        const int id = grafic->GetTimedConfigIds()[size_t(f)];
        if (!AcceptedPixelFormat(formats[size_t(f - 1)], wish)) {
            EXPECT_EQ(id, 0) << "format " << f << " is not accepted and not timed";
            EXPECT_EQ(grafic->GetModeTimes()[size_t(f)], 0) << f;
            continue;
        }
        if (id == 0)
            continue; // the display would not make a window of it
        ++timed;
        EXPECT_EQ(id, GlxFbConfigId(f)) << "format " << f << " timed on a canvas of its own format";
        EXPECT_NEAR(grafic->GetModeTimes()[size_t(f)], cost(f), 1e-9) << f;
        if (best == 0 || cost(f) < cost(best))
            best = f;
    }
    ASSERT_GE(timed, 2) << "too few formats to choose from";
    printf("%d of %zu formats timed\n", timed, formats.size());
    EXPECT_EQ(settings.graficMode, best);
    EXPECT_TRUE(AcceptedPixelFormat(formats[size_t(best - 1)], wish));
    EXPECT_FALSE(settings.renderer.empty());
    EXPECT_FALSE(settings.vendor.empty());
    Frames(1);
    Screenshot("preview_after_graphics_test");
    // a canvas made with the stored format works and draws
    GCodeGrafic* second = new GCodeGrafic(frame, wxID_ANY, settings);
    second->SetSize(0, 0, 200, 200);
    wxYield();
    second->Destroy();
    SetPreview(grafic);
}

// Every tool shape is drawn as one tool standing on its tip at the origin:
// around the vertical axis (a few model units across) from height 0 up to
// about the model length 65.  The cutter of a two-part shape sits under its
// shank, not beside it.  The vertices are read back through feedback mode.
TEST_F(CanvasTest, EveryToolShapeStandsOnItsTipAtTheOrigin)
{
    Frames(3);
    ASSERT_TRUE(grafic->ToolShapesLoaded());
    grafic->MakeCurrent();
    glViewport(0, 0, 200, 200);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-100, 100, -100, 100, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    std::vector<GLfloat> buffer(1 << 22);
    for (int shape = 0; shape < ShapeCount; ++shape) {
        glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        glCallList(grafic->GetToolShapeList(shape));
        const GLint n = glRenderMode(GL_RENDER);
        ASSERT_GT(n, 0) << "shape " << shape;
        // GL x, y, z of the drawing frame from the window coordinates
        float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
        for (GLint i = 0; i < n;) {
            const GLint token = GLint(buffer[size_t(i++)]);
            ASSERT_EQ(token, GL_POLYGON_TOKEN) << "shape " << shape;
            const GLint count = GLint(buffer[size_t(i++)]);
            for (GLint k = 0; k < count; ++k, i += 3) {
                const float v[3] = {buffer[size_t(i)] - 100, buffer[size_t(i + 1)] - 100,
                                    -(buffer[size_t(i + 2)] * 2 - 1) * 100};
                for (int c = 0; c < 3; ++c)
                    lo[c] = std::min(lo[c], v[c]), hi[c] = std::max(hi[c], v[c]);
            }
        }
        EXPECT_NEAR(lo[1], 0, 0.5) << "shape " << shape << ": the tip at height 0";
        EXPECT_NEAR(hi[1], 65, 1) << "shape " << shape << ": the top at the model length";
        for (int c : {0, 2}) {
            EXPECT_GE(lo[c], -4) << "shape " << shape << " axis " << c;
            EXPECT_LE(hi[c], 4) << "shape " << shape << " axis " << c;
        }
    }
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
}

// The stored "GraficMode" is a place in the display's list of formats: one
// there that the scene cannot be drawn with (no depth buffer, single
// buffered: a list of another display or driver, or a hand-edited file)
// leaves the canvas its own format; one the graphics test accepts is taken.
TEST_F(CanvasTest, AStoredFormatTheSceneCannotBeDrawnWithIsNotTaken)
{
    const std::vector<PixelFormatInfo> formats = GCodeGrafic::ListPixelFormats();
    PixelFormatWish wish;
    wish.bitsPerPixel = -1, wish.depth = -1, wish.doubleBuffer = 1, wish.accelerated = 1;
    int refused = 0, accepted = 0;
    for (int f = 1; f <= int(formats.size()) && (!refused || !accepted); ++f) {
        const PixelFormatInfo& i = formats[size_t(f - 1)];
        if (!i.drawToWindow || GlxFbConfigId(f) <= 0)
            continue;
        wxGLAttributes a;
        a.AddAttribute(GlxFbConfigIdAttribute());
        a.AddAttribute(GlxFbConfigId(f));
        a.EndList();
        if (!wxGLCanvas::IsDisplaySupported(a))
            continue;
        if (!AcceptedPixelFormat(i, wish) && !refused && (i.depthBits == 0 || !i.doubleBuffer))
            refused = f;
        else if (AcceptedPixelFormat(i, wish) && !accepted)
            accepted = f;
    }
    ASSERT_GT(refused, 0) << "the display offers no window format without depth or double buffer";
    ASSERT_GT(accepted, 0);
    for (const int f : {refused, accepted}) {
        PreviewSettings s = settings;
        s.graficMode = f;
        GCodeGrafic* canvas = new GCodeGrafic(frame, wxID_ANY, s);
        canvas->SetSize(0, 0, 200, 200);
        wxYield();
        const int id = CanvasFbConfigId(*canvas);
        if (f == refused)
            EXPECT_NE(id, GlxFbConfigId(f)) << "format " << f << ": depth " << formats[size_t(f - 1)].depthBits
                                            << ", double buffer " << formats[size_t(f - 1)].doubleBuffer;
        else
            EXPECT_EQ(id, GlxFbConfigId(f)) << "format " << f;
        canvas->Destroy();
        wxYield();
    }
    SetPreview(grafic);
}

} // namespace

// --- the preview's settings in "GuiSettings.txt" -----------------------------------

TEST(PreviewSettings, ComeFromTheGuiSettingsAndGoBack)
{
    CloseParameterFiles();
    {
        qvtest::TempDir home;
        std::filesystem::create_directories(home / "config");
        qvtest::WriteFile(home / "config" / "GuiSettings.txt",
                          "Opt_Flag=0\r\nAuto_Opt=0\r\nOpt_Dist=50\r\nPreviewMaxLines=250000\r\nPreviewCutMode=2\r\n"
                          "ToolPathMaxLines=500\r\nGraficMode=7\r\nRefreshCut=300\r\nShowMachine=0\r\n"
                          "ShowCoordSys=0\r\nShowMainObject=1\r\nsimpleMachine=1\r\nCoordScale=0.5\r\n");
        OpenParameterFiles();
        GuiParameters g;
        g.Read(GuiSettingsFile);
        PreviewSettings s;
        LoadPreviewSettings(g, s);
        EXPECT_FALSE(s.optFlag);
        EXPECT_FALSE(s.autoOpt);
        EXPECT_DOUBLE_EQ(s.optDist, 0.05);
        EXPECT_EQ(s.previewMaxLines, 250000);
        EXPECT_EQ(s.previewCutMode, 2);
        EXPECT_EQ(s.toolPathMaxLines, 10000); // clamped when read
        EXPECT_EQ(s.graficMode, 7);
        EXPECT_EQ(s.refreshCut, 300);
        EXPECT_FALSE(s.showMachine);
        EXPECT_FALSE(s.showCoordSys);
        EXPECT_TRUE(s.showMainObject);
        EXPECT_TRUE(s.simpleMachine);
        EXPECT_DOUBLE_EQ(s.coordScale, 0.5);
        EXPECT_EQ(s.viewMode, 0);

        // the preview's write-backs; the trail size only after a rebuild, so a
        // value the settings dialog just stored is not overwritten
        s.graficMode = 33;
        s.renderer = "llvmpipe";
        s.showMachine = true;
        s.coordScale = 1.25;
        s.toolPathMaxLines = 20000;
        g.ToolPathMaxLines = 40000;
        ReturnPreviewSettings(s, g, false);
        EXPECT_EQ(g.GraficMode, 33);
        EXPECT_EQ(g.Renderer, "llvmpipe");
        EXPECT_TRUE(g.ShowMachine);
        EXPECT_DOUBLE_EQ(g.CoordScale, 1.25);
        EXPECT_EQ(g.ToolPathMaxLines, 40000);
        ReturnPreviewSettings(s, g, true);
        EXPECT_EQ(g.ToolPathMaxLines, 20000);
        // and a rebuild takes what the dialog stored
        g.OptDist = 0.2;
        g.PreviewCutMode = 1;
        TakePreviewSettings(g, s);
        EXPECT_DOUBLE_EQ(s.optDist, 0.2);
        EXPECT_EQ(s.previewCutMode, 1);
        EXPECT_EQ(s.graficMode, 33);
        ASSERT_TRUE(g.Write(GuiSettingsFile));
        const std::string disk = qvtest::ReadFile(home / "config" / "GuiSettings.txt");
        EXPECT_NE(disk.find("GraficMode=33"), std::string::npos);
        EXPECT_NE(disk.find("ToolPathMaxLines=20000"), std::string::npos);
        CloseParameterFiles();
    }
    OpenParameterFiles(); // the other tests' home again
}

// The first picture of a program in the 3-D view is the settled one: the
// machine box (simple frame, grey) and the far plane are known before the
// projection, the fit and the view distance are set up, so the next frame
// draws the same picture.
TEST_F(CanvasTest, FirstProgramFrameShowsTheSettledMachineBox)
{
    settings.viewMode = View3D;
    settings.showMachine = settings.simpleMachine = true;
    Frames(3);
    RunProgram(kSquare);
    const std::vector<unsigned char> first = Pixels();
    const std::vector<unsigned char> second = Pixels();
    size_t differing = 0;
    for (size_t i = 0; i < first.size(); i += 3)
        differing += first[i] != second[i] || first[i + 1] != second[i + 1] || first[i + 2] != second[i + 2];
    EXPECT_LT(differing, first.size() / 3 / 200) << "the first picture differs from the settled one";
    int grey = 0; // the machine's frame
    for (size_t i = 0; i < first.size(); i += 3)
        grey += first[i] == first[i + 1] && first[i] == first[i + 2] && first[i] > 100 && first[i] < 160;
    EXPECT_GT(grey, 50);
    Screenshot("preview_3d_first_frame");
    qvtest::SaveScreenshot(frame, "preview_3d_first_frame_window");
}

// A window exposed (a notice over it closed) while the throttle holds the
// frame back asks for the next idle pass, which draws it: nothing else may
// come to wake idle time under a modal dialog.
TEST_F(CanvasTest, ExposedWindowHeldByTheThrottleAsksForTheNextPass)
{
    grafic->SetClock([this] { return now += 40; }); // each frame takes time
    Frames(4);
    RunProgram(kSquare);
    Frames(2);
    const long drawn = grafic->GetFramesDrawn();
    grafic->GetView().lastRefresh = now; // the last frame has only just been drawn
    grafic->SendSizeEvent();             // exposed
    EXPECT_TRUE(grafic->OnIdleRefresh()) << "the held frame asks for another pass";
    EXPECT_EQ(grafic->GetFramesDrawn(), drawn);
    for (int i = 0; i < 20 && grafic->GetFramesDrawn() == drawn; ++i)
        grafic->OnIdleRefresh();
    EXPECT_EQ(grafic->GetFramesDrawn(), drawn + 1);
    EXPECT_FALSE(grafic->OnIdleRefresh()) << "a drawn window asks for nothing more";
    Screenshot("preview_after_notice");
}
