// The import dialogs on their own under the X server: the Gerber dispenser
// options with their start texts and read-back, and a Gerber file imported
// through them.
#include <gtest/gtest.h>

#include <filesystem>
#include <wx/button.h>

#include "cam/gerber.h"
#include "cam/postprocessor.h"
#include "gui/cam/BasicDrawPane.h"
#include "gui/cam/GERBER_Import.h"
#include "gui/cam/HotwireDialog.h"
#include <wx/image.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include "gui/cam/SegmentListCtrl.h"
#include "gui/cam/dxfDrawPanel.h"
#include <wx/checkbox.h>
#include "gui/config/mytextctrl.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/gui/machine/guitest.h"

namespace {

namespace fs = std::filesystem;

GERBER_Import* OpenGerber()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<GERBER_Import*>(w); d && d->IsModal())
            return d;
    return nullptr;
}

TEST(GerberDialog, StartTextsAndReadBack)
{
    GERBER_Import dialog(nullptr, -1);
    dialog.Fill(GerberSettings());
    const wxString want[] = {"1.600", "0.30", "0.210", "2.000", "20", "0", "3000", "100", "0"};
    myTextCtrl* fields[] = {dialog.m_pcbHeight,  dialog.m_needle,   dialog.m_zDispense,
                            dialog.m_zTravel,    dialog.m_dotSize,  dialog.m_dotRetract,
                            dialog.m_dotSpeed,   dialog.m_approach, dialog.m_retract};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(fields[i]->GetValue(), want[i]) << i;
    qvtest::SaveScreenshot(&dialog, "import_GERBER_Import");
    dialog.m_dotSize->SetValue("2.5");
    dialog.m_approach->SetValue("abc");
    dialog.m_needle->SetValue("0.4");
    GerberSettings s;
    dialog.Read(s);
    EXPECT_EQ(s.dotSize, 0);
    EXPECT_EQ(s.approach, 0);
    EXPECT_DOUBLE_EQ(s.needleDiameter, 0.4);
}

TEST(GerberDialog, ImportWithOkAndCancel)
{
    qvtest::TempDir dir;
    const fs::path file = dir / "paste.gbr";
    qvtest::WriteFile(file, "G04 paste*\n%FSLAX24Y24*%\n%MOMM*%\n%ADD10C,0.500*%\nD10*\nX100000Y100000D03*\n"
                            "X200000Y100000D03*\nM02*\n");
    for (const bool ok : {true, false}) {
        Gerber_RS274X importer(wxString::FromUTF8(file.string()));
        ASSERT_EQ(importer.Detect(), 100);
        GerberOptions options(nullptr);
        gtest_machine::ModalScript script({[ok] {
            GERBER_Import* d = OpenGerber();
            ASSERT_NE(d, nullptr);
            d->EndModal(ok ? wxID_OK : wxID_CANCEL);
        }});
        EXPECT_EQ(importer.RunImport(options), ok);
        EXPECT_TRUE(script.Done());
        if (ok) {
            EXPECT_NEAR(importer.settings.zDispense, 1.81, 1e-9);
            EXPECT_NEAR(importer.settings.zTravel, 3.6, 1e-9);
            EXPECT_TRUE(fs::exists(dir / "paste.gbr.nc"));
            fs::remove(dir / "paste.gbr.nc");
        } else {
            EXPECT_FALSE(fs::exists(dir / "paste.gbr.nc"));
        }
    }
}

TEST(DrawPane, FitMapAndZoom)
{
    struct Case {
        int w, h;
        double ew, eh, fit;
    } cases[] = {
        {201, 101, 100, 100, 1.0},  // the tighter direction
        {401, 101, 100, 10, 4.0},
        {201, 101, 0, 50, 2.0},     // a vertical line: by its height
        {201, 101, 50, 0, 4.0},     // a horizontal line: by its width
        {201, 101, 0, 0, 1.0},      // a single point
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(FitFactor(c.w, c.h, c.ew, c.eh), c.fit) << c.ew << " " << c.eh;

    DrawPaneView v;
    PaneMapping m(2.0, 10, 20, v);
    EXPECT_EQ(m.Map(10, 20), wxPoint(0, 0));   // smallest X and Y at the top left
    EXPECT_EQ(m.Map(15, 30), wxPoint(10, 20)); // Y grows downwards
    v.panX = 10;
    PaneMapping panned(2.0, 10, 20, v);
    EXPECT_EQ(panned.Map(10, 20), wxPoint(10, 0));

    v.ZoomStep(10);
    EXPECT_DOUBLE_EQ(v.zoom, 1.1);
    v.zoom = 1;
    v.ZoomStep(-10);
    EXPECT_DOUBLE_EQ(v.zoom, 0.9);
    for (int dy : {-100, -250, -10000}) {
        v.zoom = 1;
        v.ZoomStep(dy);
        EXPECT_DOUBLE_EQ(v.zoom, 0.1) << dy; // never 0 or negative
    }
}

// The box the segment pane fits: the round parts of arcs and circles count,
// a switched-off layer does not, nothing is no box.
TEST(SegmentPane, TheBoxOfTheDrawnSegments)
{
    PostProcessor pp;
    EXPECT_FALSE(SegmentsBox(pp).IsValid());
    auto arc = [](int kind, double sx, double sy, double ex, double ey, double cx, double cy, bool cw, double r) {
        PPElement e;
        e.kind = kind;
        e.start.x = sx, e.start.y = sy, e.end.x = ex, e.end.y = ey;
        e.centre = Point3(cx, cy, 0);
        e.clockwise = cw;
        e.radius = r;
        return e;
    };
    struct Case {
        PPElement element;
        double minX, minY, maxX, maxY;
    } const cases[] = {
        // a quarter counter-clockwise from (10, 0) to (0, 10) about 0
        {arc(PPArc, 10, 0, 0, 10, 0, 0, false, 10), 0, 0, 10, 10},
        // the same points clockwise: the other three quarters
        {arc(PPArc, 10, 0, 0, 10, 0, 0, true, 10), -10, -10, 10, 10},
        // a half clockwise from (0, 5) over the right to (0, -5)
        {arc(PPPolyArc, 0, 5, 0, -5, 0, 0, true, 5), 0, -5, 5, 5},
        {arc(PPCircle, 25, 20, 25, 20, 20, 20, false, 5), 15, 15, 25, 25},
    };
    for (const Case& c : cases) {
        pp.layers.clear();
        pp.AddLayer("a");
        PPSegment seg;
        seg.elements.push_back(c.element);
        pp.layers[0].segments = {seg};
        const DrawingBox b = SegmentsBox(pp);
        ASSERT_TRUE(b.IsValid());
        EXPECT_NEAR(b.minX, c.minX, 0.02);
        EXPECT_NEAR(b.minY, c.minY, 0.02);
        EXPECT_NEAR(b.maxX, c.maxX, 0.02);
        EXPECT_NEAR(b.maxY, c.maxY, 0.02);
        pp.layers[0].settings.enabled = false;
        EXPECT_FALSE(SegmentsBox(pp).IsValid());
    }
}

// Two segments on one layer, one on a second, one layer switched off.
PostProcessor Segments()
{
    PostProcessor pp;
    auto line = [](double x1, double y1, double x2, double y2) {
        PPElement e;
        e.kind = PPLine;
        e.start.x = x1;
        e.start.y = y1;
        e.end.x = x2;
        e.end.y = y2;
        return e;
    };
    for (const char* name : {"cut", "mark", "off"}) {
        pp.AddLayer(name);
        pp.layers.back().settings.depth = -1;
        pp.layers.back().settings.xyFeed = 600;
    }
    PPSegment a, b, c;
    a.elements.push_back(line(0, 0, 40, 0));
    b.elements.push_back(line(40, 0, 40, 30));
    b.feed = 1200;
    c.elements.push_back(line(10, 10, 20, 20));
    pp.layers[0].segments = {a, b};
    pp.layers[1].segments = {c};
    pp.layers[2].segments = {c};
    pp.layers[2].settings.enabled = false;
    pp.ComputeExtents();
    return pp;
}

void Fire(wxWindow* w, wxEventType type)
{
    wxCommandEvent ev(type, w->GetId());
    ev.SetEventObject(w);
    if (auto* box = dynamic_cast<wxCheckBox*>(w))
        ev.SetInt(box->GetValue());
    w->GetEventHandler()->ProcessEvent(ev);
}

// The green pixels of the segment pane as the X server shows it: dark
// (the segments), bright (the selected one), and the columns they span.
struct PaneGreens {
    int dark = 0, bright = 0, left = 1 << 30, right = -1;
    int brightLeft = 1 << 30, brightRight = -1; // the columns of the bright ones
};

PaneGreens PaneGreensOnScreen(wxWindow* pane, const std::string& name)
{
    PaneGreens g;
    const fs::path file = qvtest::SaveScreenshot(pane, name);
    if (file.empty()) {
        ADD_FAILURE() << "no screenshot of the pane";
        return g;
    }
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxImage img;
    if (!img.LoadFile(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG)) {
        ADD_FAILURE() << "unreadable " << file;
        return g;
    }
    for (int y = 0; y < img.GetHeight(); ++y)
        for (int x = 0; x < img.GetWidth(); ++x) {
            const int r = img.GetRed(x, y), gr = img.GetGreen(x, y), b = img.GetBlue(x, y);
            if (r > 60 || b > 60)
                continue;
            if (gr > 200) {
                ++g.bright;
                g.brightLeft = std::min(g.brightLeft, x);
                g.brightRight = std::max(g.brightRight, x);
            } else if (gr > 90 && gr < 170)
                ++g.dark;
            else
                continue;
            g.left = std::min(g.left, x);
            g.right = std::max(g.right, x);
        }
    return g;
}

TEST(SegmentView, EditsGoIntoThePostProcessorAndShowAtOnce)
{
    PostProcessor pp = Segments();
    auto* d = new dxfDrawPanel(nullptr, &pp);
    d->Show();
    ASSERT_EQ(d->m_list->GetItemCount(), 3); // the disabled layer is not listed
    EXPECT_FALSE(d->m_moveToFirst->IsEnabled());
    int l = 0, s = 0;
    EXPECT_FALSE(d->m_list->GetSelectedSegment(&l, &s));
    qvtest::SaveScreenshot(d, "import_dxfDrawPanel");
    // What the X server shows of the pane: the three segments, fitted.
    {
        const PaneGreens g = PaneGreensOnScreen(d->m_pane, "import_dxfDrawPanel_pane");
        EXPECT_GT(g.dark, 100) << "the segments in dark green";
        EXPECT_GT(g.right - g.left, d->m_pane->GetClientSize().x / 3) << "fitted to the pane";
        // The first segment (layer 0, segment 0) counts as selected: a
        // horizontal line in bright green.
        EXPECT_GT(g.brightRight - g.brightLeft, g.right - g.left - 20);
    }

    d->SelectRow(1); // "cut", segment 1
    {
        // The vertical segment at the right is the selected one now.
        const PaneGreens g = PaneGreensOnScreen(d->m_pane, "import_dxfDrawPanel_selected");
        EXPECT_GT(g.bright, 20) << "the selection shows";
        EXPECT_LE(g.brightRight - g.brightLeft, 2);
        EXPECT_GE(g.brightLeft, g.right - 3);
    }
    d->m_enabled->SetValue(false);
    Fire(d->m_enabled, wxEVT_CHECKBOX);
    EXPECT_FALSE(pp.layers[0].segments[1].enabled);
    EXPECT_EQ(d->m_list->GetItemText(1, 0), "0"); // the row follows at once

    d->m_ownValues->SetValue(true);
    Fire(d->m_ownValues, wxEVT_CHECKBOX);
    EXPECT_EQ(d->m_feed->GetValue(), "1200.0");
    d->m_feed->ChangeValue("800");
    Fire(d->m_feed, wxEVT_TEXT_ENTER);
    EXPECT_EQ(pp.layers[0].segments[1].feed, 800);
    d->m_tool->ChangeValue("2.9");
    Fire(d->m_tool, wxEVT_TEXT_ENTER);
    EXPECT_EQ(pp.layers[0].segments[1].tool, 2);
    d->m_power->ChangeValue("-3");
    Fire(d->m_power, wxEVT_TEXT_ENTER);
    EXPECT_EQ(pp.layers[0].segments[1].depth, -3); // no laser: the own depth

    d->SelectRow(0);
    Fire(d->m_moveToEnd, wxEVT_BUTTON);
    ASSERT_EQ(pp.layers[0].segments.size(), 3u);
    EXPECT_FALSE(pp.layers[0].segments[0].enabled);
    EXPECT_TRUE(pp.layers[0].segments[2].enabled);
    ASSERT_EQ(d->m_list->GetItemCount(), 4);
    EXPECT_EQ(d->m_list->GetItemText(0, 0), "0");
    EXPECT_EQ(d->m_list->GetItemText(2, 3), "2"); // the copy, listed with its layer
    EXPECT_EQ(d->m_list->GetItemText(2, 0), "1");
    EXPECT_EQ(d->m_list->GetItemText(3, 1), "mark");

    d->m_viewDeleted->SetValue(true);
    Fire(d->m_viewDeleted, wxEVT_CHECKBOX);
    EXPECT_TRUE(d->view.viewDeleted);
    qvtest::SaveScreenshot(d, "import_dxfDrawPanel_deleted");

    Fire(d->m_optimize, wxEVT_BUTTON);
    EXPECT_EQ(d->m_list->m_selectedRow, -1);
    const size_t before = pp.layers[0].segments.size();
    Fire(d->m_moveToEnd, wxEVT_BUTTON); // no selection: nothing
    EXPECT_EQ(pp.layers[0].segments.size(), before);
    d->Destroy();
}

// The hot-wire set-up with its file dialog answered by the test.
class TestHotwire : public HotwireDialog {
public:
    TestHotwire() : HotwireDialog(nullptr, -1) {}
    wxString ChooseFile(const wxString& wildcard) override
    {
        offered = wildcard;
        return answer;
    }
    wxString offered, answer;
};

TEST(Hotwire, StartStateFileTypesAndReaders)
{
    auto* d = new TestHotwire;
    d->Show();
    EXPECT_EQ(d->m_eastType->GetSelection(), 0);
    EXPECT_EQ(d->m_westType->GetSelection(), 0);
    EXPECT_FALSE(d->m_westOpen->IsEnabled());
    EXPECT_EQ(d->m_eastFile->GetLabel(), "filename");
    EXPECT_FALSE(d->m_eastFile->IsEnabled());
    for (auto* f : d->m_side)
        EXPECT_TRUE(f->GetValue().empty());
    qvtest::SaveScreenshot(d, "import_HotwireDialog");

    d->m_westType->SetSelection(1);
    Fire(d->m_westType, wxEVT_RADIOBOX);
    EXPECT_TRUE(d->m_westOpen->IsEnabled());
    EXPECT_TRUE(d->m_westFile->GetLabel().empty());

    d->m_eastType->SetSelection(1);
    d->answer = "/data/east.dat";
    Fire(d->m_eastOpen, wxEVT_BUTTON);
    EXPECT_EQ(d->offered, "*.dat");
    EXPECT_EQ(d->m_eastFile->GetLabel(), "/data/east.dat");
    EXPECT_EQ(d->m_lastRead, "East dat");

    d->m_contours->AddLayer("x");
    d->answer = "/data/west.dxf";
    Fire(d->m_westOpen, wxEVT_BUTTON);
    EXPECT_EQ(d->offered, "*.dxf");
    EXPECT_TRUE(d->m_contours->layers.empty()); // the west file starts a new model
    EXPECT_EQ(d->m_lastRead, "West dxf");

    d->answer.clear();
    Fire(d->m_eastOpen, wxEVT_BUTTON); // cancelled: the label stays empty
    EXPECT_TRUE(d->m_eastFile->GetLabel().empty());

    d->m_westType->SetSelection(0);
    Fire(d->m_westType, wxEVT_RADIOBOX);
    EXPECT_FALSE(d->m_westOpen->IsEnabled());
    d->Destroy();
}

} // namespace
