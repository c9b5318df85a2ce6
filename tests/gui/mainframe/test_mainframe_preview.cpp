// The 3-D preview inside the main window in demo mode: the Program page's
// canvas is the stage a loaded program is rebuilt into, its pixels (read
// back with glReadPixels) show the program where the view fits it, the live
// tool follows the simulated machine through the 40 ms timer and a chosen
// program line, and the preview goes with the frame.
#include "gui/mainframe/quorvane2frame.h"

#include "gui/listing/textdisplay.h"
#include "gui/operation/prgexecstate.h"
#include "gui/operation/progressdialog.h"
#include "gui/state/guiparameters.h"
#include "gui/preview/gcodegrafic.h"
#include "machine/generalparams.h"
#include "motion/backend.h"
#include "interp/simulation.h"
#include "tests/common/screenshot.h"
#include "tests/common/windowmanager.h"
#include "tests/gui/mainframe/demoframe.h"
#include "tests/gui/mainframe/runloop.h"
#include "tests/common/testutil.h"
#include "tests/sim/simenv.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/tglbtn.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/timer.h>
#include <gtk/gtk.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <atomic>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class PreviewFrame : public Quorvane2Frame {
public:
    explicit PreviewFrame(SimulationClock* clock) : Quorvane2Frame(clock) {}
    wxString nextFile;

protected:
    wxString ChooseNcFile() override { return nextFile; }
};

// A rectangle 300 x 150 cut at G54's zero after a rapid from the machine's
// zero; the view fits the box of the cuts' end points, the rectangle.
const char* kRectangle = "%\nG90 G17 G21 G54\nG0 X0 Y0 Z0\nG1 X300 F3000\nG1 Y150\nG1 X0\nG1 Y0\nM30\n";

void SaveFrame(const std::vector<unsigned char>& px, int w, int h, const std::string& name);

class MainPreview : public qvtest::DemoFrameTest<PreviewFrame> {
protected:
    void BeforeFrame() override
    {
        saved = guiParameters;
        // only the program: no machine model, no coordinate arrows
        guiParameters.ShowMachine = false;
        guiParameters.ShowCoordSys = false;
    }
    void AfterFrame() override
    {
        preview = frame->GetPreview();
        ASSERT_NE(preview, nullptr);
        preview->SetClock([this] { return *now; });
        for (int i = 0; i < 50 && !preview->IsShownOnScreen(); ++i)
            wxTheApp->Yield(true);
        GCodeGrafic::EnableRendering();
    }
    void BeforeClose() override { GCodeGrafic::DisableRendering(); }
    void AfterClose() override { guiParameters = saved; }
    void Open(const std::string& text)
    {
        const fs::path p = tmp.path() / "prog.nc";
        qvtest::WriteFile(p, text);
        frame->nextFile = wxString::FromUTF8(p.string());
        wxCommandEvent e(wxEVT_MENU, Quorvane2Frame::ID_FILE_OPEN);
        e.SetEventObject(frame);
        frame->ProcessWindowEvent(e);
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            *now += 5000;
            preview->OnIdleRefresh();
        }
    }
    bool RunToEnd() { return qvtest::RunFrameToEnd(frame, 30s); }
    // The window closed and opened again, with the settings as they are now.
    void Restart()
    {
        BeforeClose();
        frame->CloseFrame(true);
        delete frame;
        frame = new PreviewFrame(&clock);
        frame->Show();
        frame->ShowStartupInfo();
        AfterFrame();
    }
    // The next frame as read back (RGB rows bottom up, `sz` its size), saved
    // beside the screenshots as `name`; empty when it has not the size.
    std::vector<unsigned char> Capture(const std::string& name, wxSize& sz)
    {
        preview->CaptureNextFrame();
        Frames(1);
        sz = preview->GetClientSize();
        std::vector<unsigned char> px = preview->GetCapturedFrame();
        if (px.size() != size_t(sz.x) * size_t(sz.y) * 3)
            return {};
        SaveFrame(px, sz.x, sz.y, name);
        return px;
    }

    // The machine's box in the next frame (saved as `name`): whole in the
    // view and centred on it.
    void ExpectTheWholeMachineBoxCentred(const std::string& name);

    GuiParameters saved;
    GCodeGrafic* preview = nullptr;
    std::shared_ptr<int64_t> now = std::make_shared<int64_t>(100000);
};

// The pixels of one colour in a frame read back before its swap (RGB rows
// bottom up): their number and box.
struct PixelBox {
    int count = 0;
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
};

template <class Match>
PixelBox FindPixels(const std::vector<unsigned char>& px, int w, int h, Match match)
{
    PixelBox r;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* c = &px[(size_t(y) * size_t(w) + size_t(x)) * 3];
            if (match(int(c[0]), int(c[1]), int(c[2]))) {
                ++r.count;
                r.minX = std::min(r.minX, x), r.maxX = std::max(r.maxX, x);
                r.minY = std::min(r.minY, y), r.maxY = std::max(r.maxY, y);
            }
        }
    return r;
}

void MainPreview::ExpectTheWholeMachineBoxCentred(const std::string& name)
{
    auto grey = [](int r, int g, int b) { return r == g && g == b && r > 60 && r < 200; };
    wxSize sz;
    const std::vector<unsigned char> px = Capture(name, sz);
    ASSERT_FALSE(px.empty());
    const PixelBox box = FindPixels(px, sz.x, sz.y, grey);
    ASSERT_GT(box.count, 100);
    EXPECT_GT(box.minX, 0) << "the box's left edge is in the view";
    EXPECT_LT(box.maxX, sz.x - 1) << "the box's right edge is in the view";
    EXPECT_GT(box.minY, 0);
    EXPECT_LT(box.maxY, sz.y - 1);
    EXPECT_NEAR((box.minX + box.maxX) / 2.0, sz.x / 2.0, sz.x / 8.0) << "centred on the box";
}

bool IsRapid(int r, int g, int b) { return r > 200 && g < 60 && b < 60; }
bool IsCut(int r, int g, int b) { return g > 120 && g > r + 60 && g > b + 60; }

// A frame read back from the canvas (RGB rows bottom up) as a PNG beside
// the window screenshots.
void SaveFrame(const std::vector<unsigned char>& px, int w, int h, const std::string& name)
{
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxImage img(w, h);
    for (int y = 0; y < h; ++y)
        std::memcpy(img.GetData() + size_t(h - 1 - y) * size_t(w) * 3, px.data() + size_t(y) * size_t(w) * 3,
                    size_t(w) * 3);
    img.SaveFile(wxString((qvtest::ScreenshotDir() / (name + ".png")).string()), wxBITMAP_TYPE_PNG);
}

} // namespace

TEST_F(MainPreview, TheProgramPageShowsTheLoadedProgramInItsCanvas)
{
    // the canvas sits where the page layout puts ID_GLCANVAS1
    EXPECT_EQ(preview->GetId(), MainPages::ID_GLCANVAS1);
    EXPECT_EQ(preview->GetName(), "ID_GLCANVAS1");
    EXPECT_EQ(frame->GetPages().previewSlot, preview);
    EXPECT_EQ(preview->GetParent(), frame->GetNotebook()->GetPage(0));
    EXPECT_EQ(GetPreview(), preview);
    preview->SetViewMode(ViewTop);
    Frames(3); // nothing, the tool shapes, the logo
    EXPECT_TRUE(preview->HasDrawn());

    Open(kRectangle);
    ASSERT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    EXPECT_TRUE(preview->IsProgramShown());
    ASSERT_EQ(preview->GetPathLists().size(), 1u);
    EXPECT_GE(preview->GetSegmentCount(), 5);
    EXPECT_GT(preview->GetTotalTime(), 0.0); // the cut at F3000
    Frames(2);
    wxSize sz;
    const std::vector<unsigned char> px = Capture("mainframe_preview_canvas_top", sz);
    ASSERT_FALSE(px.empty());
    // the cut rectangle fills the middle of the view with its own shape
    const PixelBox cut = FindPixels(px, sz.x, sz.y, IsCut);
    ASSERT_GT(cut.count, 200);
    const double w = cut.maxX - cut.minX, h = cut.maxY - cut.minY;
    EXPECT_NEAR(w / h, 2.0, 0.1) << w << " x " << h;
    EXPECT_NEAR((cut.minX + cut.maxX) / 2.0, sz.x / 2.0, 3);
    EXPECT_NEAR((cut.minY + cut.maxY) / 2.0, sz.y / 2.0, 3);
    EXPECT_GT(w, 100);
    // inside it nothing is drawn; the rapid from the machine's zero comes
    // from outside, towards the lower left (X and Y of G54 are positive)
    const PixelBox lit = FindPixels(px, sz.x, sz.y, [](int r, int g, int b) { return r + g + b > 30; });
    EXPECT_GT(lit.count, cut.count);
    int insideLit = 0;
    for (int y = cut.minY + 5; y < cut.maxY - 5; ++y)
        for (int x = cut.minX + 5; x < cut.maxX - 5; ++x) {
            const unsigned char* c = &px[(size_t(y) * size_t(sz.x) + size_t(x)) * 3];
            insideLit += c[0] + c[1] + c[2] > 30;
        }
    EXPECT_EQ(insideLit, 0);
    const PixelBox rapid = FindPixels(px, sz.x, sz.y, IsRapid);
    EXPECT_GT(rapid.count, 20);
    EXPECT_LE(rapid.maxX, cut.minX + 2);
    EXPECT_LE(rapid.maxY, cut.minY + 2);
    EXPECT_EQ(preview->GetGlErrorCount(), 0) << std::hex << preview->GetLastGlError();
    qvtest::SaveScreenshot(frame, "mainframe_preview_top");

    // closing the program keeps the frame usable; a new load replaces the
    // paths
    Open("%\nG0 X10 Y10\nG1 X20 F1000\nM30\n");
    EXPECT_EQ(preview->GetPathLists().size(), 1u);
    EXPECT_EQ(preview->GetSegmentCount(), 2);
}

TEST_F(MainPreview, TheLiveToolFollowsTheMachineAndTheChosenLine)
{
    Open(kRectangle);
    ASSERT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    frame->Timer1Tick();
    EXPECT_TRUE(preview->GetTrail().IsNotEmpty());

    wxCommandEvent start(wxEVT_TOGGLEBUTTON, Quorvane2Frame::ID_START);
    start.SetEventObject(frame);
    frame->ProcessWindowEvent(start);
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    AxisVector machine;
    frame->GetBackEnd()->GetActualPosition(machine);
    EXPECT_NEAR(preview->GetLivePosition()[0], machine[0], 1e-6);
    EXPECT_NEAR(preview->GetLivePosition()[1], machine[1], 1e-6);
    EXPECT_GT(preview->GetTrail().Size(), 1);

    // choosing line 5 ("G1 Y150") in the listing puts the tool where that
    // line's move starts
    TextDisplay* list = frame->GetProgramList();
    wxListEvent pick(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
    pick.SetEventObject(list);
    pick.m_itemIndex = 4;
    list->ProcessWindowEvent(pick);
    const AxisVector& at = preview->GetLivePosition();
    const AxisVector offset = simtest::WorkOffset(1);
    EXPECT_NEAR(at[0], 300 + offset[0], 1e-3);
    EXPECT_NEAR(at[1], 0 + offset[1], 1e-3);
    qvtest::SaveScreenshot(frame, "mainframe_preview_live");
}

TEST_F(MainPreview, ThePreviewGoesWithTheFrame)
{
    Open(kRectangle);
    Frames(4);
    frame->CloseFrame(true);
    delete frame;
    frame = nullptr;
    EXPECT_EQ(GetPreview(), nullptr); // the core's hooks are removed
}

// Heap of this process in use, MB (every arena, mapped blocks too).
double HeapInUseMb()
{
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

// "Close NC-File" gives back what drawing a long program took, also what
// the renderer keeps of its largest frames (a software renderer keeps its
// binned frames until the context goes); the next program is drawn as well.
TEST_F(MainPreview, CloseNcFileGivesBackTheMemoryOfTheProgramsFrames)
{
    preview->SetViewMode(ViewTop);
    Frames(3); // nothing, the tool shapes, the logo
    const double before = HeapInUseMb();
    // the four-line loop, its preview ended at its bound: five million cuts
    frame->SetPreviewBounds(20'000'000, 5'000'000);
    Open("%\nG90 G1 X1 F1000\nG1 X0\nREWIND\n");
    frame->SetPreviewBounds(Quorvane2Frame::DefaultPreviewBlockLimit(), Quorvane2Frame::DefaultPreviewSegmentLimit());
    ASSERT_GE(preview->GetSegmentCount(), 5'000'000);
    Frames(3);
    const double shown = HeapInUseMb();
    wxCommandEvent close(wxEVT_MENU, Quorvane2Frame::ID_FILE_CLOSE);
    close.SetEventObject(frame);
    frame->ProcessWindowEvent(close);
    Frames(3);
    const double closed = HeapInUseMb();
    printf("heap in use: %.1f MB before, %.1f MB shown, %.1f MB closed\n", before, shown, closed);
    EXPECT_LT(closed - before, 20) << "before " << before << " MB, shown " << shown << " MB, closed " << closed
                                   << " MB";

    Open(kRectangle);
    Frames(2);
    wxSize sz;
    const std::vector<unsigned char> px = Capture("mainframe_preview_after_close", sz);
    ASSERT_FALSE(px.empty());
    const PixelBox cut = FindPixels(px, sz.x, sz.y, IsCut);
    EXPECT_GT(cut.count, 200);
    EXPECT_NEAR((cut.maxX - cut.minX) / double(cut.maxY - cut.minY), 2.0, 0.1);
    EXPECT_EQ(preview->GetGlErrorCount(), 0) << std::hex << preview->GetLastGlError();
}

// A small program on a large machine: the 3-D view starts in the start view
// (tilted, not edge-on) and fits the program, which fills a good part of
// the picture; with nothing changing, idle time draws no further frames.
TEST_F(MainPreview, ASmallProgramStartsInTheStartViewFittedAndAStillViewIsNotRedrawn)
{
    preview->SetViewMode(View3D);
    Frames(3);
    Open("%\nG90 G21 G54\nG0 X0 Y0 Z2\nG1 Z-1 F300\nG1 X12 F600\nG1 Y8\nG1 X0\nG1 Y0\nG0 Z2\nM30\n");
    ASSERT_TRUE(preview->IsProgramShown());
    Frames(2);
    EXPECT_FLOAT_EQ(preview->GetView().rotX, 37.f);
    EXPECT_LT(preview->GetView().fieldOfView, 45.f);
    wxSize sz;
    const std::vector<unsigned char> px = Capture("mainframe_preview_small_fitted", sz);
    ASSERT_FALSE(px.empty());
    const PixelBox cut = FindPixels(px, sz.x, sz.y, IsCut);
    ASSERT_GT(cut.count, 100);
    EXPECT_GT(cut.maxX - cut.minX, sz.x / 5) << "the program fills the view";
    qvtest::SaveScreenshot(frame, "mainframe_preview_small_program");

    // Still: idle passes draw nothing new; a turned view draws again.
    const long drawn = preview->GetFramesDrawn();
    for (int i = 0; i < 5; ++i) {
        *now += 300;
        preview->OnIdleRefresh();
    }
    EXPECT_EQ(preview->GetFramesDrawn(), drawn);
    preview->GetView().rotY += 10;
    *now += 300;
    preview->OnIdleRefresh();
    EXPECT_EQ(preview->GetFramesDrawn(), drawn + 1);
}

// After a demo run every executed move shows as executed: the trail of the
// run (cyan) lies over the program's own colour along each cut edge of the
// rectangle, for the router, the laser, the plasma and the waterjet (the
// cuts after M3).
TEST_F(MainPreview, AfterADemoRunEveryExecutedMoveIsDrawnAsExecuted)
{
    preview->SetViewMode(ViewTop);
    const int savedType = GetGeneralParams().MachineType;
    // The cuts burn: the test machine's tool would replace S by its own 0
    // (a laser marks only what it cuts with the beam on).
    const bool savedReplace = GetGeneralParams().DoReplaceS;
    const double savedBy = GetGeneralParams().ReplaceSby;
    GetGeneralParams().DoReplaceS = true;
    GetGeneralParams().ReplaceSby = 1000;
    auto isTrail = [](const unsigned char* c) { return c[0] < 90 && c[1] > 150 && c[2] > 150; };
    for (const int type : {0, 1, 5, 6}) {
        SCOPED_TRACE(testing::Message() << "machine type " << type);
        GetGeneralParams().MachineType = type;
        // From the rectangle's corner: no rapid widens the picture.
        frame->ExecuteMdiCommand("G90 G54 G0 X0 Y0 Z0");
        ASSERT_TRUE(qvtest::TickFrameUntil(
            frame, [&] { return frame->GetManualAction() == ManualNone && !frame->GetBackEnd()->IsBusy(); }));
        Open("%\nG90 G17 G21 G54\nG0 X0 Y0 Z0\nM3 S1000\nG1 X300 F3000\nG1 Y150\nG1 X0\nG1 Y0\nM5\nM30\n");
        ASSERT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
        Frames(2);
        // Paced: the 40 ms samples of the position follow the cut closely.
        clock.realUs = 300;
        wxCommandEvent start(wxEVT_TOGGLEBUTTON, Quorvane2Frame::ID_START);
        start.SetEventObject(frame);
        frame->ProcessWindowEvent(start);
        const bool ended = RunToEnd();
        clock.realUs = 0;
        ASSERT_TRUE(ended);
        frame->Timer1Tick();
        Frames(2);
        wxSize sz;
        const std::vector<unsigned char> px = Capture("mainframe_preview_executed_type" + std::to_string(type), sz);
        ASSERT_FALSE(px.empty());
        // The box of the path (green or cyan; not the grey live tool).
        const PixelBox lit = FindPixels(px, sz.x, sz.y, [](int r, int g, int) { return g > 100 && r < 90; });
        ASSERT_GT(lit.maxX - lit.minX, 100);
        // Each edge of the rectangle (the box of what is lit, the rapid
        // coming from below left), away from its corners: trail coloured
        // within a pixel of the edge.
        auto at = [&](int x, int y) { return &px[(size_t(y) * size_t(sz.x) + size_t(x)) * 3]; };
        auto covered = [&](int x, int y, bool vertical) {
            for (int d = -1; d <= 1; ++d)
                if (isTrail(vertical ? at(std::clamp(x + d, 0, sz.x - 1), y) : at(x, std::clamp(y + d, 0, sz.y - 1))))
                    return true;
            return false;
        };
        const int x0 = lit.minX, x1 = lit.maxX, y0 = lit.minY, y1 = lit.maxY;
        int points = 0, onTrail = 0;
        for (int x = x0 + (x1 - x0) / 5; x < x1 - (x1 - x0) / 5; ++x) {
            points += 2;
            onTrail += covered(x, y0, false) + covered(x, y1, false);
        }
        for (int y = y0 + (y1 - y0) / 5; y < y1 - (y1 - y0) / 5; ++y) {
            points += 2;
            onTrail += covered(x0, y, true) + covered(x1, y, true);
        }
        EXPECT_GT(onTrail, points * 95 / 100) << onTrail << " of " << points << " edge pixels drawn as executed";
    }
    GetGeneralParams().MachineType = savedType;
    GetGeneralParams().DoReplaceS = savedReplace;
    GetGeneralParams().ReplaceSby = savedBy;
}

// A laser raster run (burns at full power, S0 traverses at both ends of each
// row): while it runs, with frames slower than the refresh cut, the rows
// still to burn stay in the view; at its end the burns show as done and the
// S0 traverses keep their own colour.
TEST_F(MainPreview, ALaserRasterRunKeepsWhatIsStillToCutAndMarksOnlyTheBurns)
{
    GeneralParams& gp = GetGeneralParams();
    const int savedType = gp.MachineType;
    const bool savedReplace = gp.DoReplaceS;
    const double savedBy = gp.ReplaceSby, savedMin = gp.MinS, savedMax = gp.MaxS;
    gp.MachineType = 1;
    gp.MinS = 0;
    gp.MaxS = 1000;
    gp.DoReplaceS = true; // the burns at full power (S0 stays 0)
    gp.ReplaceSby = 1000;
    guiParameters.RefreshCut = 100; // the frames below take 300 ms
    preview->SetViewMode(ViewTop);
    frame->ExecuteMdiCommand("G90 G54 G0 X0 Y0 Z0");
    ASSERT_TRUE(qvtest::TickFrameUntil(
        frame, [&] { return frame->GetManualAction() == ManualNone && !frame->GetBackEnd()->IsBusy(); }));
    std::string program = "%\nG90 G17 G21 G54\nG0 X0 Y0 Z0\nM3 S0\nG1 F3000\n";
    const int rows = 20;
    for (int i = 0; i < rows; ++i) {
        const bool even = i % 2 == 0;
        program += even ? "G1 X10 S0\nG1 X50 S1000\nG1 X60 S0\n" : "G1 X50 S0\nG1 X10 S1000\nG1 X0 S0\n";
        program += "G1 Y" + std::to_string(2 * (i + 1)) + " S0\n";
    }
    program += "M5\nM30\n";
    Open(program);
    ASSERT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    auto bright = [](int r, int g, int b) { return g > 200 && r < 60 && b < 60; };
    auto dim = [](int r, int g, int b) { return r < 12 && b < 12 && g > 12 && g < 60; };
    auto cyan = [](int r, int g, int b) { return r < 90 && g > 150 && b > 150; };
    Frames(2);
    wxSize sz;
    const std::vector<unsigned char> before = Capture("mainframe_preview_raster_before", sz);
    ASSERT_FALSE(before.empty());
    const int burnsBefore = FindPixels(before, sz.x, sz.y, bright).count;
    const int traversesBefore = FindPixels(before, sz.x, sz.y, dim).count;
    ASSERT_GT(burnsBefore, 500);
    ASSERT_GT(traversesBefore, 50);

    // Each frame takes 300 ms: above the refresh cut.
    preview->SetClock([this] { return *now += 300; });
    Frames(2);
    const long fromPicture = preview->GetFramesFromPicture();
    // About a quarter through (600 ticks of 0.5 mm of some 2500) the
    // machine all but stands while the view is read.
    auto hold = std::make_shared<std::atomic<bool>>(true), held = std::make_shared<std::atomic<bool>>(false);
    struct Release {
        std::shared_ptr<std::atomic<bool>> hold;
        ~Release() { *hold = false; } // also when an assertion ends the test
    } release{hold};
    const long firstTick = clock.calls.load();
    clock.onSleep = [hold, held, firstTick](long call, int) {
        // a fifth of a second a tick: the worker still reads its mailbox
        if (call - firstTick > 600 && hold->load()) {
            *held = true;
            std::this_thread::sleep_for(200ms);
        }
    };
    wxCommandEvent start(wxEVT_TOGGLEBUTTON, Quorvane2Frame::ID_START);
    start.SetEventObject(frame);
    frame->ProcessWindowEvent(start);
    ASSERT_TRUE(qvtest::TickFrameUntil(frame, [&] { return held->load(); }, 30s));
    frame->Timer1Tick();
    Frames(2);
    const std::vector<unsigned char> during = Capture("mainframe_preview_raster_during", sz);
    ASSERT_FALSE(during.empty());
    const int burnsLeft = FindPixels(during, sz.x, sz.y, bright).count;
    EXPECT_GT(burnsLeft, burnsBefore / 5) << "the rows still to burn are in view";
    EXPECT_LT(burnsLeft, burnsBefore * 9 / 10) << "the rows burnt show as done";
    EXPECT_GT(preview->GetFramesFromPicture(), fromPicture);
    // An expose (a window closed over the view) drops the picture: the view
    // draws the paths once more and keeps them in view for the rest of the run.
    preview->Refresh();
    preview->Update();
    wxYield();
    Frames(2);
    const std::vector<unsigned char> exposedView = Capture("mainframe_preview_raster_after_expose", sz);
    ASSERT_FALSE(exposedView.empty());
    EXPECT_GT(FindPixels(exposedView, sz.x, sz.y, bright).count, burnsBefore / 5)
        << "the rows still to burn stay in view after an expose";

    *hold = false;
    const bool ended = RunToEnd();
    clock.onSleep = nullptr;
    ASSERT_TRUE(ended);
    frame->Timer1Tick();
    Frames(2);
    const std::vector<unsigned char> after = Capture("mainframe_preview_raster_after", sz);
    ASSERT_FALSE(after.empty());
    EXPECT_GT(FindPixels(after, sz.x, sz.y, cyan).count, burnsBefore / 2) << "the burns show as done";
    EXPECT_LT(FindPixels(after, sz.x, sz.y, bright).count, burnsBefore / 10);
    EXPECT_GT(FindPixels(after, sz.x, sz.y, dim).count, traversesBefore / 2) << "the S0 traverses are not cut";
    qvtest::SaveScreenshot(frame, "mainframe_preview_raster_after_window");
    preview->SetClock([this] { return *now; });
    gp.MachineType = savedType;
    gp.DoReplaceS = savedReplace;
    gp.ReplaceSby = savedBy;
    gp.MinS = savedMin;
    gp.MaxS = savedMax;
}

// Without a program (a first start, a closed program) the first picture of
// the 3-D view and of the top view is centred on the machine's box and shows
// it whole: its grey frame lies inside the window on every side, its middle
// near the window's.
TEST_F(MainPreview, WithoutAProgramTheFirstPictureShowsTheWholeMachineBox)
{
    preview->SelectViewMenuItem(2008); // the machine (the fixture hid it)
    ASSERT_TRUE(preview->CreateViewMenu() != nullptr);
    for (const int mode : {View3D, ViewTop}) {
        SCOPED_TRACE(mode);
        preview->SetViewMode(mode);
        Open(kRectangle); // a program shown first: its own fit goes with it
        Frames(2);
        wxCommandEvent close(wxEVT_MENU, Quorvane2Frame::ID_FILE_CLOSE);
        close.SetEventObject(frame);
        frame->ProcessWindowEvent(close);
        Frames(3);
        ExpectTheWholeMachineBoxCentred(std::string("mainframe_preview_machine_box_") +
                                        (mode == View3D ? "3d" : "top"));
    }
    preview->SelectViewMenuItem(2008);
}

// A start with the stored settings and no program (the machine shown, the
// window opened anew): once the machine's position is known the view leaves
// the start-up picture, and its first picture of the machine, in the 3-D
// view and in the top view, shows the machine's box whole and centred.
TEST_F(MainPreview, AfterAStartWithoutAProgramTheFirstPictureShowsTheWholeMachineBox)
{
    for (const int mode : {View3D, ViewTop}) {
        SCOPED_TRACE(mode);
        // a window as a start makes it: the stored settings, the machine in
        // view, no program
        guiParameters.ShowMachine = true;
        Restart();
        preview->SetViewMode(mode);
        ASSERT_FALSE(preview->IsProgramShown());
        for (int i = 0; i < 3; ++i)
            frame->Timer1Tick(); // the machine's position: the live tool
        Frames(3);
        ExpectTheWholeMachineBoxCentred(std::string("mainframe_preview_start_machine_box_") +
                                        (mode == View3D ? "3d" : "top"));
        qvtest::SaveScreenshot(frame, std::string("mainframe_preview_start_window_") + (mode == View3D ? "3d" : "top"));
    }
}

namespace {

// What the screen shows where the canvas is now (no repaint asked): the number
// of pixels of one colour.
int ShownPixels(wxWindow* canvas, unsigned char r, unsigned char g, unsigned char b)
{
    // the screen (the root window) where the canvas is
    GdkWindow* root = gdk_get_default_root_window();
    const wxPoint at = canvas->GetScreenPosition();
    const wxSize sz = canvas->GetClientSize();
    GdkPixbuf* pix = gdk_pixbuf_get_from_window(root, at.x, at.y, sz.x, sz.y);
    if (!pix)
        return -1;
    const int n = gdk_pixbuf_get_n_channels(pix), stride = gdk_pixbuf_get_rowstride(pix);
    const guchar* data = gdk_pixbuf_get_pixels(pix);
    int count = 0;
    for (int y = 0; y < gdk_pixbuf_get_height(pix); ++y)
        for (int x = 0; x < gdk_pixbuf_get_width(pix); ++x) {
            const guchar* c = data + y * stride + x * n;
            count += std::abs(c[0] - r) < 8 && std::abs(c[1] - g) < 8 && std::abs(c[2] - b) < 8;
        }
    g_object_unref(pix);
    return count;
}

void Pump(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        wxTheApp->ProcessPendingEvents();
        gdk_display_sync(gdk_display_get_default());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

// A window closed over the view (a file chooser, the progress window) while
// a notice then waits for its answer: the view shows no pixels of the closed
// window, without a mouse move over it.
TEST_F(MainPreview, AClosedWindowLeavesNoPixelsInTheViewUnderANotice)
{
    Open(kRectangle);
    Frames(3);
    Pump(200);
    const wxRect area(preview->GetScreenPosition(), preview->GetClientSize());
    auto* cover = new wxDialog(frame, wxID_ANY, "cover", area.GetPosition() + wxPoint(40, 40),
                               wxSize(area.width - 80, area.height - 80), wxBORDER_NONE);
    cover->SetBackgroundColour(wxColour(255, 0, 255));
    cover->Show();
    Pump(400);
    const int covered = ShownPixels(preview, 255, 0, 255);
    cover->Destroy();
    int stale = -1;
    wxDialog notice(frame, wxID_ANY, "notice", wxPoint(0, 0), wxSize(120, 60));
    wxTimer answer;
    answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        stale = ShownPixels(preview, 255, 0, 255);
        notice.EndModal(wxID_OK);
    });
    answer.StartOnce(1500);
    notice.ShowModal();
    if (covered > 0) {
        EXPECT_EQ(stale, 0) << covered << " pixels were covered";
    } else {
        GTEST_SKIP() << "the window manager did not show the cover over the view";
    }
}

namespace {

// Under a real window manager (openbox: it reparents, and without a
// compositor a closed window's pixels stay on the screen until the windows
// under it draw again), after a frame that took four seconds: the view's
// clock runs with the real one, the slow frame adding its time.
class MainPreviewUnderWm : public MainPreview {
protected:
    void BeforeFrame() override
    {
        wm = std::make_unique<qvtest::WindowManager>();
        MainPreview::BeforeFrame();
    }
    void AfterFrame() override
    {
        MainPreview::AfterFrame();
        started = std::chrono::steady_clock::now();
        preview->SetClock([this] {
            if (slowFrame)
                offset += 2000; // each read of the clock in the frame
            const auto real = std::chrono::steady_clock::now() - started;
            return *now + offset + std::chrono::duration_cast<std::chrono::milliseconds>(real).count();
        });
    }
    void AfterClose() override
    {
        MainPreview::AfterClose();
        wm.reset();
    }
    // A frame of a new scene that takes (on the view's clock) four seconds
    // or more; its time.
    int64_t SlowFrame()
    {
        preview->GetView().rotY += 3;
        preview->GetView().lastRefresh = -1000000; // not held by an earlier one
        const long drawn = preview->GetFramesDrawn();
        slowFrame = true;
        preview->OnIdleRefresh();
        slowFrame = false;
        return preview->GetFramesDrawn() > drawn ? preview->GetLastRenderTime() : 0;
    }

    std::unique_ptr<qvtest::WindowManager> wm;
    std::chrono::steady_clock::time_point started;
    int64_t offset = 0;
    bool slowFrame = false;
};

// The light pixels (a window's white or grey) that the screen shows in the
// view's area outside `notice` where the view's last frame `drawn` (read
// back, rows bottom up; empty: none drawn) has none.
int LightPixelsInView(wxWindow* canvas, const wxRect& notice, const std::vector<unsigned char>& drawn = {})
{
    const wxPoint at = canvas->GetScreenPosition();
    const wxSize sz = canvas->GetClientSize();
    GdkPixbuf* pix = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), at.x, at.y, sz.x, sz.y);
    if (!pix)
        return -1;
    const bool compare = drawn.size() == size_t(sz.x) * size_t(sz.y) * 3;
    auto light = [](const unsigned char* c) { return c[0] > 180 && c[1] > 180 && c[2] > 180; };
    const int n = gdk_pixbuf_get_n_channels(pix), stride = gdk_pixbuf_get_rowstride(pix);
    const guchar* data = gdk_pixbuf_get_pixels(pix);
    int count = 0;
    for (int y = 0; y < std::min(sz.y, gdk_pixbuf_get_height(pix)); ++y)
        for (int x = 0; x < std::min(sz.x, gdk_pixbuf_get_width(pix)); ++x) {
            if (!light(data + y * stride + x * n) || notice.Contains(at + wxPoint(x, y)))
                continue;
            count += !(compare && light(&drawn[(size_t(sz.y - 1 - y) * size_t(sz.x) + size_t(x)) * 3]));
        }
    g_object_unref(pix);
    return count;
}

const char* const kLoopingProgram = "%\nG90 G1 X300 F3000\nG1 Y150\nG1 X0\nG1 Y0\nREWIND\n";

} // namespace

// After a slow frame (the throttle then holds the next frames for four times
// its time), a window closed over the view is drawn over as soon as the
// toolkit has had that frame's time: a notice, a file chooser and the
// progress window of an aborted preview leave no pixels in the view under
// the notice that follows, without a mouse move over it.
TEST_F(MainPreviewUnderWm, AClosedWindowLeavesNoPixelsInTheViewAfterASlowFrame)
{
    ASSERT_TRUE(wm->Managing()) << wm->Error();
    Open(kRectangle);
    Frames(3);
    Pump(300);
    struct Cover {
        const char* name;
        // Shows the window over the view, the slow frame drawn (`slow`)
        // right before, and closes it; `seen` gets the light pixels in the
        // view while it is shown.
        std::function<void(const std::function<void()>& slow, int& seen)> showAndClose;
    };
    const wxRect none;
    const Cover covers[] = {
        {"notice",
         [&](const std::function<void()>& slow, int& seen) {
             const wxRect area(preview->GetScreenPosition(), preview->GetClientSize());
             wxDialog cover(frame, wxID_ANY, "cover", area.GetPosition() + wxPoint(40, 40),
                            wxSize(area.width - 80, area.height - 80), wxBORDER_NONE);
             cover.SetBackgroundColour(*wxWHITE);
             wxTimer close;
             close.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                 seen = LightPixelsInView(preview, none);
                 cover.EndModal(wxID_OK);
             });
             slow();
             close.StartOnce(600);
             cover.ShowModal();
         }},
        {"file_chooser",
         [&](const std::function<void()>& slow, int& seen) {
             wxFileDialog chooser(frame, "Open NC-File", wxString::FromUTF8(tmp.path().string()), wxString(),
                                  "*.*", wxFD_OPEN);
             wxTimer close;
             close.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                 seen = LightPixelsInView(preview, none);
                 chooser.EndModal(wxID_CANCEL);
             });
             slow();
             close.StartOnce(1200);
             chooser.ShowModal();
         }},
        {"aborted_preview",
         [&](const std::function<void()>& slow, int& seen) {
             wxTimer abort;
             abort.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                 for (wxWindow* w : wxTopLevelWindows)
                     if (auto* d = dynamic_cast<ProgressDialog*>(w)) {
                         seen = std::max(seen, LightPixelsInView(preview, none));
                         wxCommandEvent e;
                         d->OnAbort(e);
                     }
             });
             slow();
             abort.StartOnce(800);
             Open(kLoopingProgram);
         }},
    };
    for (const Cover& c : covers) {
        SCOPED_TRACE(c.name);
        int64_t slow = 0;
        auto slowEnd = std::chrono::steady_clock::now();
        int seen = 0;
        c.showAndClose(
            [&] {
                slow = SlowFrame();
                slowEnd = std::chrono::steady_clock::now();
            },
            seen);
        ASSERT_GE(slow, 4000);
        ASSERT_GT(seen, 0) << "the window was not shown over the view";
        preview->CaptureNextFrame(); // the view's next frame, to tell its own light pixels
        // A notice, answered a second after the slow frame's time has
        // passed since that frame (the throttle holds four times that time).
        int stale = -1;
        wxDialog notice(frame, wxID_ANY, "notice", wxPoint(0, 0), wxSize(160, 80));
        wxTimer answer;
        answer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            stale = LightPixelsInView(preview, notice.GetScreenRect(), preview->GetCapturedFrame());
            qvtest::SaveScreen(std::string("mainframe_preview_after_") + c.name + "_under_wm");
            notice.EndModal(wxID_OK);
        });
        const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - slowEnd);
        answer.StartOnce(int(std::max<int64_t>(500, slow + 1000 - since.count())));
        notice.ShowModal();
        EXPECT_EQ(stale, 0) << seen << " light pixels were shown while the window covered the view";
    }
}
