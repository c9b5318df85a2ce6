// The import dialogs on their own under the X server: the Gerber dispenser
// options with their start texts and read-back, and a Gerber file imported
// through them; the segment view; the hot-wire set-up with its readers
// filling the contour model, its field check and the program OK writes.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <iostream>
#include <wx/notebook.h>
#include <wx/button.h>

#include "cam/gerber.h"
#include "cam/postprocessor.h"
#include "config/messages.h"
#include "gui/cam/BasicDrawPane.h"
#include "gui/cam/GERBER_Import.h"
#include "gui/cam/HotwireDialog.h"
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include "gui/cam/SegmentListCtrl.h"
#include "gui/cam/dxfDrawPanel.h"
#include <wx/checkbox.h>
#include "gui/widgets/mytextctrl.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "tests/common/messageboxes.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/gui/machine/guitest.h"
#include "tests/gui/mainframe/layoutcheck.h"

namespace {

namespace fs = std::filesystem;
using qvtest::g_boxes;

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
    // A field that is no number of its kind is refused by its label (the
    // first in the order they are read), the values stay as they were; once
    // every field reads, they are taken.
    dialog.m_needle->SetValue("0.4");
    struct Case {
        myTextCtrl* field;
        const char* text;
        const char* label;
        const char* mended;
    } cases[] = {
        {dialog.m_zTravel, "2,5", "Z-Heigth G0", "2.5"},
        {dialog.m_dotSize, "2.5", "Dispenser Dot Size", "25"},
        {dialog.m_approach, "abc", "Approach", "90"},
        {dialog.m_pcbHeight, "", "PCB Height", "1.5"},
    };
    for (const Case& c : cases)
        c.field->SetValue(c.text);
    for (const Case& c : cases) {
        GerberSettings s;
        wxString error;
        EXPECT_FALSE(dialog.Read(s, error)) << c.label;
        EXPECT_TRUE(error.Contains(c.label) && error.Contains(wxString("\"") + c.text + "\"")) << error;
        EXPECT_TRUE(s.needleDiameter == 0.3 && s.dotSize == 20 && s.approach == 100 && s.zTravel == 2.0 &&
                    s.pcbHeight == 1.6)
            << c.label;
        c.field->SetValue(c.mended);
    }
    GerberSettings s;
    wxString error;
    EXPECT_TRUE(dialog.Read(s, error)) << error;
    EXPECT_DOUBLE_EQ(s.needleDiameter, 0.4);
    EXPECT_EQ(s.dotSize, 25);
    EXPECT_EQ(s.approach, 90);
    EXPECT_DOUBLE_EQ(s.zTravel, 2.5);
    EXPECT_DOUBLE_EQ(s.pcbHeight, 1.5);
}

// "2,5" in "Z-Heigth G0" where the point is the decimal sign: said, and the
// dialog comes back with the text as typed; a travel height at or below the
// dispensing height is refused; neither writes a program.
TEST(GerberDialog, ANonNumberAndATravelAtTheDispensingHeightAreRefused)
{
    qvtest::TempDir dir;
    const fs::path file = dir / "paste.gbr";
    qvtest::WriteFile(file, "G04 paste*\n%FSLAX24Y24*%\n%MOMM*%\n%ADD10C,0.500*%\nD10*\nX100000Y100000D03*\n"
                            "X200000Y100000D03*\nM02*\n");
    g_boxes.clear();
    const MessageBoxHandler before = SetMessageBoxHandler(&qvtest::RecordBox);
    std::vector<wxString> messages;
    CamHooks hooks;
    hooks.message = [&messages](const wxString& m) { messages.push_back(m); };
    Gerber_RS274X importer(wxString::FromUTF8(file.string()), hooks);
    ASSERT_EQ(importer.Detect(), 100);
    GerberOptions options(nullptr);
    wxString shownAgain;
    gtest_machine::ModalScript script({[] {
                                           GERBER_Import* d = OpenGerber();
                                           ASSERT_NE(d, nullptr);
                                           d->m_zTravel->SetValue("2,5");
                                           d->EndModal(wxID_OK);
                                       },
                                       [&shownAgain] {
                                           GERBER_Import* d = OpenGerber();
                                           ASSERT_NE(d, nullptr);
                                           shownAgain = d->m_zTravel->GetValue();
                                           d->m_zTravel->SetValue("0.2"); // below the 0.21 of the dispensing
                                           d->EndModal(wxID_OK);
                                       }});
    EXPECT_FALSE(importer.RunImport(options));
    EXPECT_TRUE(script.Done());
    SetMessageBoxHandler(before);
    EXPECT_EQ(shownAgain, "2,5");
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_TRUE(g_boxes[0].Contains("Z-Heigth G0") && g_boxes[0].Contains("\"2,5\" is not a number")) << g_boxes[0];
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0].Contains("travel height") && messages[0].Contains("1.800") &&
                messages[0].Contains("1.810"))
        << messages[0];
    EXPECT_FALSE(fs::exists(dir / "paste.gbr.nc"));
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

// A press of Return on the field that has the focus, as the X server's key
// reaches the toolkit: to the field's window first, through its own key
// handling, and then to the window's key bindings (the default button).
void PressReturn(wxWindow* field)
{
    GtkWidget* window = wxGetTopLevelParent(field)->GetHandle();
    GdkDisplay* display = gdk_display_get_default();
    guint16 keycode = 0;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), GDK_KEY_Return, &keys, &count) &&
        count > 0)
        keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
        GdkEvent* e = gdk_event_new(type);
        e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
        e->key.send_event = TRUE;
        e->key.time = GDK_CURRENT_TIME;
        e->key.keyval = GDK_KEY_Return;
        e->key.hardware_keycode = keycode;
        e->key.string = g_strdup("\r");
        e->key.length = 1;
        gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
        gtk_main_do_event(e);
        gdk_event_free(e);
    }
}

// The list shows every heading and every value whole, and all its columns
// ("Feed" the last) inside the list; in laser mode too, with "Power %".
TEST(SegmentView, TheListShowsEveryHeadingAndColumnWhole)
{
    for (bool laser : {false, true}) {
        SCOPED_TRACE(laser ? "laser" : "mill");
        PostProcessor pp = Segments();
        pp.laserMode = laser;
        pp.layers[0].settings.name = "a rather long layer name";
        auto* d = new dxfDrawPanel(nullptr, &pp);
        d->Show();
        wxTheApp->Yield(true);
        std::vector<std::string> faults;
        qvtest::ListColumnFaults(d->m_list, faults);
        for (const std::string& f : faults)
            ADD_FAILURE() << f;
        for (long row = 0; row < d->m_list->GetItemCount(); ++row)
            for (int c = 0; c < d->m_list->GetColumnCount(); ++c)
                EXPECT_GE(d->m_list->GetColumnWidth(c), d->m_list->GetTextExtent(d->m_list->GetItemText(row, c)).x)
                    << "row " << row << " column " << c;
        qvtest::SaveScreenshot(d, laser ? "import_dxfDrawPanel_list_laser" : "import_dxfDrawPanel_list");
        d->Destroy();
    }
}

// Enter in "Power", "Feed" and "Tool" stores the value and moves to the
// next field; the dialog stays open (on GTK an Enter passed on presses the
// default button, OK).
TEST(SegmentView, EnterStoresTheFieldAndMovesOnWithoutClosing)
{
    PostProcessor pp = Segments();
    auto* d = new dxfDrawPanel(nullptr, &pp);
    d->SelectRow(1);
    d->m_ownValues->SetValue(true);
    Fire(d->m_ownValues, wxEVT_CHECKBOX);
    struct Case {
        myTextCtrl* field;
        const char* typed;
        myTextCtrl* next;
    } cases[] = {{d->m_power, "-2.5", d->m_feed}, {d->m_feed, "700", d->m_tool}, {d->m_tool, "3", d->m_power}};
    // The handlers keep the event: nothing after them acts on the key.
    for (const Case& c : cases) {
        wxCommandEvent enter(wxEVT_TEXT_ENTER, c.field->GetId());
        enter.SetEventObject(c.field);
        EXPECT_TRUE(c.field->GetEventHandler()->ProcessEvent(enter)) << c.field->GetName();
    }
    // The keys on the open dialog.
    int pressed = 0;
    wxTheApp->CallAfter([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.field->GetName().utf8_string());
            if (!d->IsModal())
                break;
            c.field->SetFocus();
            wxTheApp->Yield(true);
            const bool focusFollows = wxWindow::FindFocus() == c.field;
            c.field->ChangeValue(c.typed);
            PressReturn(c.field);
            wxTheApp->Yield(true);
            ++pressed;
            if (!d->IsModal())
                break;
            if (focusFollows)
                EXPECT_EQ(wxWindow::FindFocus(), c.next);
            else
                std::cout << "no focus on this X server; the focus order not checked\n";
        }
        if (d->IsModal()) {
            qvtest::SaveScreenshot(d, "import_dxfDrawPanel_enter");
            d->EndModal(wxID_CANCEL);
        }
    });
    EXPECT_EQ(d->ShowModal(), wxID_CANCEL) << "Enter closed the dialog after " << pressed << " fields";
    EXPECT_EQ(pressed, 3);
    EXPECT_EQ(pp.layers[0].segments[1].depth, -2.5);
    EXPECT_EQ(pp.layers[0].segments[1].feed, 700);
    EXPECT_EQ(pp.layers[0].segments[1].tool, 3);
    // A word that is no finite number (pasted) changes no value: it would
    // be written as the segment's depth or feed.
    for (const char* word : {"nan", "inf", "-inf"}) {
        SCOPED_TRACE(word);
        for (myTextCtrl* field : {d->m_power, d->m_feed}) {
            field->ChangeValue(word);
            wxCommandEvent enter(wxEVT_TEXT_ENTER, field->GetId());
            enter.SetEventObject(field);
            field->GetEventHandler()->ProcessEvent(enter);
        }
        EXPECT_EQ(pp.layers[0].segments[1].depth, -2.5);
        EXPECT_EQ(pp.layers[0].segments[1].feed, 700);
    }
    d->Destroy();
}

// "Optimize Segments" or "Move to end" clicked while the optimization
// yields (its point comparisons let the dialog's events through) runs
// nothing inside it: every line of the drawing stays in exactly one enabled
// segment, so it is cut once.
TEST(SegmentView, NoEditRunsInsideTheOptimizationsOwnYield)
{
    for (const bool moveToEnd : {false, true}) {
        SCOPED_TRACE(moveToEnd ? "Move to end" : "Optimize Segments");
        PostProcessor pp = Segments();
        auto* d = new dxfDrawPanel(nullptr, &pp);
        d->SelectRow(0);
        ASSERT_NE(d->SelectedSegment(), nullptr);
        wxButton* inner = moveToEnd ? d->m_moveToEnd : d->m_optimize;
        int yields = 0;
        CamHooks hooks;
        hooks.yieldInterval = std::chrono::milliseconds(0);
        hooks.yield = [&] {
            if (yields++ == 0)
                Fire(inner, wxEVT_BUTTON);
        };
        pp.SetHooks(hooks);
        Fire(d->m_optimize, wxEVT_BUTTON);
        EXPECT_GT(yields, 0);
        EXPECT_FALSE(d->IsOptimizing());
        std::map<std::array<double, 4>, int> cut; // a line's end points, the lower one first
        for (const PPSegment& seg : pp.layers[0].segments)
            if (seg.enabled)
                for (const PPElement& e : seg.elements) {
                    std::array<double, 4> key{e.start.x, e.start.y, e.end.x, e.end.y};
                    if (std::make_pair(key[2], key[3]) < std::make_pair(key[0], key[1]))
                        key = {e.end.x, e.end.y, e.start.x, e.start.y};
                    ++cut[key];
                }
        const std::map<std::array<double, 4>, int> once = {{{0, 0, 40, 0}, 1}, {{40, 0, 40, 30}, 1}};
        EXPECT_EQ(cut, once);
        EXPECT_TRUE(d->m_optimize->IsEnabled());
        EXPECT_TRUE(d->m_moveToEnd->IsEnabled());
        d->Destroy();
    }
}

// An optimization that ends by an exception (here thrown from its yield,
// where the dialog's events run) leaves the dialog usable: its edits on
// again and a next "Optimize Segments" runs.
TEST(SegmentView, AnOptimizationEndedByAnExceptionLeavesTheEditsOn)
{
    PostProcessor pp = Segments();
    auto* d = new dxfDrawPanel(nullptr, &pp);
    d->SelectRow(0);
    CamHooks hooks;
    hooks.yieldInterval = std::chrono::milliseconds(0);
    hooks.yield = [] { throw std::runtime_error("an event handler failed"); };
    pp.SetHooks(hooks);
    EXPECT_THROW(Fire(d->m_optimize, wxEVT_BUTTON), std::runtime_error);
    EXPECT_FALSE(d->IsOptimizing());
    for (wxWindow* w : std::initializer_list<wxWindow*>{d->m_optimize, d->m_moveToEnd, d->m_enabled, d->m_list})
        EXPECT_TRUE(w->IsEnabled()) << w->GetName();
    int yields = 0;
    hooks.yield = [&] { ++yields; };
    pp.SetHooks(hooks);
    Fire(d->m_optimize, wxEVT_BUTTON);
    EXPECT_GT(yields, 0);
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

// A foam cutter with a wire of 1000 mm and the travel of the shipped set,
// message boxes recorded; drawings in a folder of the test's own.
class Hotwire : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedGeneral = GetGeneralParams();
        savedMachine = GetMachineParams();
        savedAxes = GetAxisConfig();
        GeneralParams& gp = GetGeneralParams();
        gp.MachineType = 4;
        gp.FoamWireLen = 1000;
        gp.DefaultFeed = 600;
        gp.DefaultRPM = 50;
        gp.MinS = 0;
        gp.MaxS = 100;
        gp.TrajectTol = 0.1;
        int channels[NumChannels];
        GetAxisSetChannels(channels, 4, 0);
        GetAxisConfig().Build(channels);
        for (const auto& [letter, max] : {std::pair{'X', 1000.0}, {'Y', 500.0}, {'U', 1000.0}, {'V', 500.0}}) {
            AxisParams& a = GetMachineParams().Axis[GetAxisConfig().AxisOfLetter(letter)];
            a.MinPosition = 0;
            a.MaxPosition = max;
        }
        g_boxes.clear();
        SetMessageBoxHandler(&qvtest::RecordBox);
        // A rectangle of four lines, and a profile of four points.
        std::string dxf = "0\nSECTION\n2\nENTITIES\n";
        const double corners[5][2] = {{0, 0}, {40, 0}, {40, 20}, {0, 20}, {0, 0}};
        for (int i = 0; i < 4; ++i)
            dxf += wxString::Format("0\nLINE\n8\n0\n10\n%g\n20\n%g\n30\n0\n11\n%g\n21\n%g\n31\n0\n",
                                    corners[i][0], corners[i][1], corners[i + 1][0], corners[i + 1][1])
                       .utf8_string();
        dxf += "0\nENDSEC\n0\nEOF\n";
        qvtest::WriteFile(dir / "east.dxf", dxf);
        qvtest::WriteFile(dir / "west.dat", "tip\n30 0\n0 10\n0 0\n30 0\n");
        qvtest::WriteFile(dir / "bad.dat", "tip\n30 5\n0 ten\n");
    }
    void TearDown() override
    {
        SetMessageBoxHandler(nullptr);
        GetGeneralParams() = savedGeneral;
        GetMachineParams() = savedMachine;
        GetAxisConfig() = savedAxes;
    }
    wxString File(const char* name) const { return wxString::FromUTF8((dir / name).string()); }
    // The dialog shown with `east` read for the east side (west "none").
    TestHotwire* WithEast(const char* east)
    {
        auto* d = new TestHotwire;
        d->Show();
        d->answer = File(east);
        Fire(d->m_eastOpen, wxEVT_BUTTON);
        return d;
    }
    static const PPLayer* Layer(const HotwireDialog* d, const char* name)
    {
        for (const PPLayer& l : d->m_contours->layers)
            if (l.settings.name == name)
                return &l;
        return nullptr;
    }
    // The points of a layer's first segment.
    static std::vector<std::pair<double, double>> Points(const PPLayer* l)
    {
        std::vector<std::pair<double, double>> out;
        if (!l || l->segments.empty())
            return out;
        for (const PPElement& e : l->segments[0].elements) {
            if (out.empty())
                out.emplace_back(e.start.x, e.start.y);
            out.emplace_back(e.end.x, e.end.y);
        }
        return out;
    }
    static void PressOk(wxDialog* d) { Fire(d->FindWindow(wxID_OK), wxEVT_BUTTON); }

    qvtest::TempDir dir;
    GeneralParams savedGeneral;
    MachineParams savedMachine;
    AxisConfig savedAxes;
};

TEST_F(Hotwire, StartStateFileTypesAndReaders)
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
    // Every page's tab shows whole inside the notebook (none behind the
    // scroll arrows).
    GtkNotebook* book = GTK_NOTEBOOK(d->m_notebook->GetHandle());
    GtkAllocation bookArea;
    gtk_widget_get_allocation(GTK_WIDGET(book), &bookArea);
    ASSERT_EQ(gtk_notebook_get_n_pages(book), 3);
    for (int i = 0; i < 3; ++i) {
        GtkWidget* tab = gtk_notebook_get_tab_label(book, gtk_notebook_get_nth_page(book, i));
        GtkAllocation area;
        gtk_widget_get_allocation(tab, &area);
        EXPECT_TRUE(gtk_widget_get_mapped(tab)) << i;
        EXPECT_LE(area.x + area.width, bookArea.x + bookArea.width) << i;
        int natural = 0;
        gtk_widget_get_preferred_width(tab, nullptr, &natural);
        EXPECT_GE(area.width, natural) << "tab " << i << " is cut";
    }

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
    // Nothing there: one message naming the file.
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_TRUE(g_boxes[0].Contains("/data/east.dat")) << g_boxes[0];
    EXPECT_EQ(d->ReadDatContour("East"), 0);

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

// What the readers read is the contour model: a layer for each side, the
// west side "none" with the east side's contour, each hidden by its check
// box; a west file read later keeps the east contour.
TEST_F(Hotwire, TheReadersFillTheModelSideBySide)
{
    TestHotwire* d = WithEast("east.dxf");
    EXPECT_TRUE(g_boxes.empty()) << g_boxes[0];
    ASSERT_EQ(d->m_read[0].contours.size(), 1u);
    // Joined as the DXF import joins it: the closing line goes in front.
    const std::vector<std::pair<double, double>> rectangle = {{0, 20}, {0, 0}, {40, 0}, {40, 20}, {0, 20}};
    EXPECT_EQ(Points(Layer(d, "East")), rectangle);
    EXPECT_EQ(Points(Layer(d, "West")), rectangle); // "none": the east side's contour
    EXPECT_EQ(d->ReadDxfContour("East"), 1);

    d->m_hideEast->SetValue(true);
    Fire(d->m_hideEast, wxEVT_CHECKBOX);
    ASSERT_NE(Layer(d, "East"), nullptr);
    EXPECT_FALSE(Layer(d, "East")->settings.enabled);
    EXPECT_TRUE(Layer(d, "West")->settings.enabled);
    d->m_hideEast->SetValue(false);
    Fire(d->m_hideEast, wxEVT_CHECKBOX);

    d->m_westType->SetSelection(2);
    Fire(d->m_westType, wxEVT_RADIOBOX);
    EXPECT_EQ(Layer(d, "West"), nullptr); // no west file yet
    d->answer = File("west.dat");
    Fire(d->m_westOpen, wxEVT_BUTTON);
    EXPECT_EQ(d->offered, "*.dat");
    EXPECT_EQ(Points(Layer(d, "East")), rectangle);
    const std::vector<std::pair<double, double>> tip = {{30, 0}, {0, 10}, {0, 0}, {30, 0}};
    ASSERT_NE(Layer(d, "West"), nullptr) << (g_boxes.empty() ? wxString() : g_boxes[0]);
    EXPECT_EQ(Points(Layer(d, "West")), tip);
    d->m_hideWest->SetValue(true);
    Fire(d->m_hideWest, wxEVT_CHECKBOX);
    EXPECT_FALSE(Layer(d, "West")->settings.enabled);
    d->m_hideWest->SetValue(false);
    Fire(d->m_hideWest, wxEVT_CHECKBOX);
    qvtest::SaveScreenshot(d, "import_HotwireDialog_contours");

    d->answer = File("bad.dat");
    Fire(d->m_westOpen, wxEVT_BUTTON);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_TRUE(g_boxes[0].Contains(File("bad.dat"))) << g_boxes[0];
    EXPECT_TRUE(g_boxes[0].Contains("line 3")) << g_boxes[0];
    EXPECT_EQ(Layer(d, "West"), nullptr);
    EXPECT_EQ(Points(Layer(d, "East")), rectangle);
    d->Destroy();
}

// A drawing with a SPLINE: the dialog reads its lines and says, as the DXF
// import says it, what it left out.  The pane shows the whole drawing with
// free pixels around it: no edge of the contours lies on the pane's edge.
TEST_F(Hotwire, LeftOutEntitiesAreNamedAndThePaneShowsTheWholeDrawing)
{
    std::string dxf = qvtest::ReadFile(dir / "east.dxf");
    const std::string spline = "0\nSPLINE\n8\n0\n70\n8\n71\n3\n72\n0\n73\n2\n74\n0\n10\n0\n20\n0\n30\n0\n10\n"
                               "10\n20\n5\n30\n0\n";
    dxf.insert(dxf.find("0\nENDSEC"), spline);
    qvtest::WriteFile(dir / "spline.dxf", dxf);
    TestHotwire* d = WithEast("spline.dxf");
    ASSERT_EQ(d->m_read[0].contours.size(), 1u);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_TRUE(g_boxes[0].Contains("SPLINE 1")) << g_boxes[0];
    // Without anything left out: no notice.
    g_boxes.clear();
    EXPECT_EQ(d->ReadDxfContour("East"), 1);
    EXPECT_EQ(g_boxes.size(), 1u);
    g_boxes.clear();
    d->answer = File("east.dxf");
    Fire(d->m_eastOpen, wxEVT_BUTTON);
    EXPECT_TRUE(g_boxes.empty()) << g_boxes[0];

    // The drawing as the pane draws it, into a picture of the pane's size.
    const wxSize size = d->m_pane->GetClientSize();
    ASSERT_GT(size.x, 100);
    ASSERT_GT(size.y, 100);
    wxBitmap picture(size);
    {
        wxMemoryDC dc(picture);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        d->DrawSegments(dc);
    }
    const wxImage image = picture.ConvertToImage();
    int top = size.y, bottom = -1, left = size.x, right = -1;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
            if (image.GetGreen(x, y) > image.GetRed(x, y) + 50) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GE(bottom, 0) << "nothing drawn";
    // Fitted, with free pixels on every side.
    EXPECT_GE(top, 3);
    EXPECT_GE(left, 3);
    EXPECT_LE(bottom, size.y - 4);
    EXPECT_LE(right, size.x - 4);
    EXPECT_GT(right - left, size.x / 2);
    qvtest::SaveScreenshot(d, "import_HotwireDialog_spline");
    d->Destroy();
}

// OK: one message naming every bad field, then one for a cut beyond the
// travel, then one for a failed write, the dialog open each time and
// nothing written; with good fields the program beside the east file.
TEST_F(Hotwire, OkChecksTheFieldsAndWritesTheProgram)
{
    const fs::path nc = dir / "east.dxf.nc";
    {
        auto* empty = new TestHotwire;
        empty->Show();
        PressOk(empty); // no east contour: closes, nothing written
        EXPECT_FALSE(empty->IsShown());
        EXPECT_TRUE(empty->NcFile().empty());
        EXPECT_TRUE(g_boxes.empty());
        empty->Destroy();
    }
    TestHotwire* d = WithEast("east.dxf");
    d->m_side[0]->ChangeValue("0");      // east scale
    d->m_side[2]->ChangeValue("1.5");    // east offset X: fine
    d->m_side[7]->ChangeValue("abc");    // west rotation
    d->m_workpiece[0]->ChangeValue("100");
    d->m_workpiece[2]->ChangeValue("950"); // 100 + 950 > the wire
    PressOk(d);
    ASSERT_EQ(g_boxes.size(), 1u);
    const wxString fields = g_boxes[0];
    for (const char* named : {"East side, Scale:", "West side, Rotation:", "Workpiece length:"})
        EXPECT_TRUE(fields.Contains(named)) << named << "\n" << fields;
    for (const char* fine : {"Offset X:", "Offset from East side:", "Offset from North side:"})
        EXPECT_FALSE(fields.Contains(fine)) << fine << "\n" << fields;
    EXPECT_TRUE(d->IsShown());
    EXPECT_TRUE(d->NcFile().empty());
    EXPECT_FALSE(fs::exists(nc));

    for (int i : {0, 2, 7})
        d->m_side[i]->ChangeValue(wxString());
    d->m_workpiece[0]->ChangeValue(wxString());
    d->m_workpiece[2]->ChangeValue(wxString());
    d->m_workpiece[1]->ChangeValue("-50"); // north of the machine's origin
    g_boxes.clear();
    PressOk(d);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_TRUE(g_boxes[0].Contains("X (east tower)")) << g_boxes[0];
    EXPECT_TRUE(g_boxes[0].Contains("U (west tower)")) << g_boxes[0];
    EXPECT_TRUE(g_boxes[0].Contains("50.0000")) << g_boxes[0];
    EXPECT_TRUE(d->IsShown());
    EXPECT_FALSE(fs::exists(nc));

    d->m_workpiece[1]->ChangeValue("10.5");
    d->m_side[4]->ChangeValue("0.5"); // the west side at half size
    fs::create_directory(nc);         // in the way of the program
    g_boxes.clear();
    PressOk(d);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_TRUE(g_boxes[0].Contains("could not be written")) << g_boxes[0];
    EXPECT_TRUE(d->IsShown());
    EXPECT_TRUE(d->NcFile().empty());
    fs::remove(nc);

    g_boxes.clear();
    PressOk(d);
    EXPECT_TRUE(g_boxes.empty()) << g_boxes[0];
    EXPECT_FALSE(d->IsShown());
    EXPECT_EQ(d->NcFile(), File("east.dxf.nc"));
    const std::string program = qvtest::ReadFile(nc);
    EXPECT_NE(program.find("(East side: " + File("east.dxf").utf8_string() + ")"), std::string::npos) << program;
    EXPECT_NE(program.find("\nM3 S50\n"), std::string::npos) << program;
    // From the north side to the first corner, the east (0, 20) and the
    // half-size west (0, 10), both 10.5 from the north side; then on.
    EXPECT_NE(program.find("\nG0 X0.0000 Y20.0000 U0.0000 V10.0000\n"), std::string::npos) << program;
    EXPECT_NE(program.find("\nG1 X10.5000 Y20.0000 U10.5000 V10.0000 F600\n"), std::string::npos) << program;
    EXPECT_NE(program.find("\nG1 X10.5000 Y0.0000 U10.5000 V0.0000\n"), std::string::npos) << program;
    EXPECT_NE(program.find("\nG1 X50.5000 Y0.0000 U30.5000 V0.0000\n"), std::string::npos) << program;
    d->Destroy();

    // Cancel writes nothing, whatever was read.
    fs::remove(nc);
    TestHotwire* c = WithEast("east.dxf");
    Fire(c->FindWindow(wxID_CANCEL), wxEVT_BUTTON);
    EXPECT_FALSE(c->IsShown());
    EXPECT_TRUE(c->NcFile().empty());
    EXPECT_FALSE(fs::exists(nc));
    c->Destroy();
}

} // namespace
