// The drawing import of the main window in demo mode, through its handlers:
// DXF drawings the tests write, converted at once or after the set-up (with
// the right to it), a layer edited, a cancel, a numeric field clamped on the
// way; a file no importer takes; SmartWOP drawings and their busy cursor;
// horseshoe templates storing their GUI mode in "Users.txt"; the imported
// program in the 3-D view.  The dialogs are answered by the test and each
// one's picture is saved.
#include "gui/mainframe/quorvane2frame.h"

#include "cam/dxfsettings.h"
#include "config/configfiles.h"
#include "config/parafile.h"
#include "gui/cam/BMP_Import.h"
#include "gui/config/configdialog.h"
#include "gui/operation/prgexecstate.h"
#include "gui/cam/DXF_Import.h"
#include "gui/cam/HPGL_Import.h"
#include "gui/cam/HotwireDialog.h"
#include "gui/cam/PenListCtrl.h"
#include "gui/cam/StiftDialog.h"
#include "gui/cam/dxfDrawPanel.h"
#include "gui/hardware/testpwmdialog.h"
#include "gui/mainframe/mainpages.h"
#include "gui/panels/coorddisplay.h"
#include "gui/cam/SegmentListCtrl.h"
#include "gui/cam/ImportSetup.h"
#include "gui/cam/LayerDialog.h"
#include "gui/cam/LayerListCtrl.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/panels/gui_handler.h"
#include "gui/panels/messagelist.h"
#include "gui/state/guiparameters.h"
#include <wx/filedlg.h>
#include <wx/timer.h>
#include "gui/preview/gcodegrafic.h"
#include "gui/users/usermanagementgui.h"
#include "io/iomapping.h"
#include "io/iopins.h"
#include "machine/generalparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "tests/common/screenshot.h"
#include "tests/gui/mainframe/cancelleddialogs.h"
#include "tests/gui/mainframe/demoframe.h"
#include "tests/gui/mainframe/runloop.h"
#include "tests/gui/mainframe/frameusers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/image.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/tglbtn.h>
#include <wx/timer.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qvtest::g_boxes;

// Answers the import's dialogs: each step waits until a modal dialog of its
// type is up and then acts on it; a dialog still open after the time-out is
// cancelled, so that no test waits for a person.
class DialogScript {
public:
    using Step = std::function<void(wxDialog*)>;
    template <class D>
    DialogScript& When(std::function<void(D*)> act)
    {
        m_steps.push_back({[](wxDialog* d) { return dynamic_cast<D*>(d) != nullptr; },
                           [act](wxDialog* d) { act(static_cast<D*>(d)); }});
        return *this;
    }
    void Start()
    {
        m_poll.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { Poll(); });
        m_poll.Start(20);
        m_started = wxGetLocalTimeMillis();
    }
    ~DialogScript() { m_poll.Stop(); }
    bool Done() const { return m_next >= m_steps.size(); }
    bool timedOut = false;

private:
    struct Entry {
        std::function<bool(wxDialog*)> matches;
        Step act;
    };
    void Poll()
    {
        if (m_busy)
            return;
        if ((wxGetLocalTimeMillis() - m_started).GetValue() > 20000) {
            timedOut = true;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
                    d->EndModal(wxID_CANCEL);
            return;
        }
        if (Done())
            return;
        for (wxWindow* w : wxTopLevelWindows) {
            auto* d = dynamic_cast<wxDialog*>(w);
            if (d && d->IsModal() && m_steps[m_next].matches(d)) {
                Entry e = m_steps[m_next++];
                m_busy = true;
                e.act(d);
                m_busy = false;
                return;
            }
        }
    }
    std::vector<Entry> m_steps;
    size_t m_next = 0;
    bool m_busy = false;
    wxTimer m_poll;
    wxLongLong m_started;
};

void Click(wxButton* b)
{
    wxCommandEvent ev(wxEVT_BUTTON, b->GetId());
    ev.SetEventObject(b);
    b->GetEventHandler()->ProcessEvent(ev);
}

void Leave(wxWindow* field)
{
    wxFocusEvent ev(wxEVT_KILL_FOCUS, field->GetId());
    ev.SetEventObject(field);
    field->GetEventHandler()->ProcessEvent(ev);
}

// The feeds of an NC program's " F" words.
std::vector<double> Feeds(const std::string& program)
{
    std::vector<double> feeds;
    const std::regex word(" F(-?[0-9.]+)");
    for (auto it = std::sregex_iterator(program.begin(), program.end(), word); it != std::sregex_iterator(); ++it)
        feeds.push_back(std::stod((*it)[1].str()));
    return feeds;
}

// The pixels of one colour in a frame read back from the 3-D view (RGB rows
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

bool IsCut(int r, int g, int b) { return g > 120 && g > r + 60 && g > b + 60; }

// A frame read back from the view as a PNG beside the window screenshots.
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

// Posts an event that notes whether the busy cursor is on when it runs:
// -1 while it has not run, else 0 or 1.
std::shared_ptr<int> PendingBusyProbe()
{
    auto seen = std::make_shared<int>(-1);
    wxTheApp->CallAfter([seen] { *seen = wxIsBusy() ? 1 : 0; });
    return seen;
}

// The window whose jog buttons take a press wherever the pointer is.
class ImportTestFrame : public Quorvane2Frame {
public:
    using Quorvane2Frame::Quorvane2Frame;

protected:
    bool IsMouseOverJogButton(int) override { return true; }
};

class ImportFrame : public qvtest::DemoFrameTest<ImportTestFrame> {
protected:
    void BeforeFrame() override
    {
        savedGeneral = GetGeneralParams();
        users = std::make_unique<UserManagementGui>();
        qvtest::LogInWith(*users, {}, Superuser);
        SetUserManagement(users.get());
    }
    void AfterClose() override
    {
        SetUserManagement(nullptr);
        users.reset();
        GetGeneralParams() = savedGeneral;
    }
    // A drawing of two layers: a square on "outline", a line on "slot".
    fs::path WriteDxf(const std::string& name, const std::string& extra = std::string())
    {
        return WriteDrawing(name, extra, {"outline", "slot"},
                            {{"outline", 0, 0, 40, 0},
                             {"outline", 40, 0, 40, 30},
                             {"outline", 40, 30, 0, 30},
                             {"outline", 0, 30, 0, 0},
                             {"slot", 10, 10, 30, 10}});
    }
    struct Line {
        const char* layer;
        double x1, y1, x2, y2;
    };
    // A DXF drawing: `extra` pairs first, the layer table, the lines.
    fs::path WriteDrawing(const std::string& name, const std::string& extra, const std::vector<std::string>& layers,
                          const std::vector<Line>& lines)
    {
        std::string t;
        auto pair = [&t](int code, const std::string& v) { t += std::to_string(code) + "\n" + v + "\n"; };
        t += extra;
        pair(0, "SECTION");
        pair(2, "TABLES");
        pair(0, "TABLE");
        pair(2, "LAYER");
        pair(70, std::to_string(layers.size()));
        for (const std::string& l : layers) {
            pair(0, "LAYER");
            pair(2, l);
            pair(70, "0");
            pair(62, "7");
            pair(6, "CONTINUOUS");
        }
        pair(0, "ENDTAB");
        pair(0, "ENDSEC");
        pair(0, "SECTION");
        pair(2, "ENTITIES");
        for (const Line& l : lines) {
            pair(0, "LINE");
            pair(8, l.layer);
            pair(10, std::to_string(l.x1));
            pair(20, std::to_string(l.y1));
            pair(30, "0.0");
            pair(11, std::to_string(l.x2));
            pair(21, std::to_string(l.y2));
            pair(31, "0.0");
        }
        pair(0, "ENDSEC");
        pair(0, "EOF");
        const fs::path p = tmp / name;
        qvtest::WriteFile(p, t);
        return p;
    }
    wxString W(const fs::path& p) { return wxString::FromUTF8(p.string()); }
    int Count(const wxString& text)
    {
        int n = 0;
        // A box that names a file after its text counts too.
        for (const wxString& b : g_boxes)
            n += b == text || b.StartsWith(text + "\n");
        return n;
    }
    std::string GuiSettings() { return qvtest::ReadFile(std::string(GuiSettingsFile.GetName().utf8_str())); }

    GeneralParams savedGeneral;
    std::unique_ptr<UserManagement> users;
};

TEST_F(ImportFrame, MenuEntryIsEnabled)
{
    EXPECT_TRUE(frame->HasMenuCommand(Quorvane2Frame::ID_MENU_IMPORT_DRAWING));
    EXPECT_TRUE(frame->GetMenuBar()->IsEnabled(Quorvane2Frame::ID_MENU_IMPORT_DRAWING));
    EXPECT_TRUE(Quorvane2Frame::DrawingWildcard().Contains("*.plt"));
}

TEST_F(ImportFrame, StartConversationWritesAndLoadsTheProgram)
{
    const fs::path dxf = WriteDxf("part.dxf");
    bool setupEnabled = false;
    bool busyAtSetup = true;
    wxString shownLayers;
    // The first events that run inside the import are those of the yield
    // before the drawing is read: under the busy cursor.
    const auto busyAtRead = PendingBusyProbe();
    DialogScript script;
    script.When<ImportSetup>([&](ImportSetup* d) {
        busyAtSetup = wxIsBusy();
        setupEnabled = d->m_setup->IsEnabled();
        shownLayers = d->m_layerCount->GetLabel();
        frame->StartFileWatcher(); // it needs a running event loop
        qvtest::SaveScreenshot(d, "import_ImportSetup");
        Click(d->m_start);
    });
    script.Start();
    frame->OnImportDrawing(W(dxf));
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(script.timedOut);
    EXPECT_TRUE(setupEnabled); // the superuser holds every right
    EXPECT_EQ(shownLayers, "2");
    const fs::path nc = tmp / "part.dxf.nc";
    ASSERT_TRUE(fs::exists(nc));
    EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(0).StartsWith("File loaded"));
    EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(0).Contains("part.dxf.nc"));
    EXPECT_EQ(frame->GetWatchedFile(), W(dxf));
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(*busyAtRead, 1);
    EXPECT_FALSE(busyAtSetup); // the cursor ends before the dialogs
    EXPECT_FALSE(wxIsBusy());
}

// A drawing whose program name ("<drawing>.nc") is longer than a folder
// takes: "Start conversation" ends with a box that names the program and
// the reason, and says that the program loaded before is still the loaded
// one; nothing else is loaded.
TEST_F(ImportFrame, AProgramThatCannotBeWrittenIsSaidAndTheLoadedOneIsNamed)
{
    const fs::path before = tmp / "before.nc";
    qvtest::WriteFile(before, "%\nG0 X1\nM30\n");
    ASSERT_TRUE(frame->LoadNcFile(W(before)));
    const std::string stem(249, 'n');
    const fs::path dxf = WriteDxf(stem + ".dxf");
    DialogScript script;
    script.When<ImportSetup>([](ImportSetup* d) { Click(d->m_start); });
    script.Start();
    g_boxes.clear();
    frame->OnImportDrawing(W(dxf));
    EXPECT_TRUE(script.Done());
    ASSERT_EQ(g_boxes.size(), 1u);
    const wxString& box = g_boxes[0];
    EXPECT_TRUE(box.Contains("could not be written")) << box;
    EXPECT_TRUE(box.Contains(wxString::FromUTF8(stem + ".dxf.nc"))) << box;
    EXPECT_TRUE(box.Contains("File name too long")) << box;
    EXPECT_TRUE(box.Contains(W(before))) << box;
    EXPECT_EQ(frame->GetParser().GetFileName(), W(before));
}

// A program beside the drawing that the import did not write (here: by
// hand) is kept as a copy before the import's program takes its name, and
// the message list says where; the next import replaces its own program
// without a copy.
TEST_F(ImportFrame, AProgramTheImportDidNotWriteIsKeptAndSaid)
{
    const fs::path dxf = WriteDxf("kept.dxf");
    const fs::path nc = tmp / "kept.dxf.nc";
    qvtest::WriteFile(nc, "%\nG0 X1 (mine)\nM30\n");
    auto listed = [this](const wxString& part) {
        for (const wxString& l : frame->GetMessageList()->GetLines())
            if (l.Contains(part))
                return true;
        return false;
    };
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        DialogScript script;
        script.When<ImportSetup>([](ImportSetup* d) { Click(d->m_start); });
        script.Start();
        frame->OnImportDrawing(W(dxf));
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(frame->GetParser().GetFileName(), W(nc));
        EXPECT_EQ(listed("kept as " + W(nc) + ".bak"), round == 0);
    }
    ASSERT_TRUE(fs::exists(tmp / "kept.dxf.nc.bak"));
    EXPECT_EQ(qvtest::ReadFile(tmp / "kept.dxf.nc.bak"), "%\nG0 X1 (mine)\nM30\n");
    EXPECT_FALSE(fs::exists(tmp / "kept.dxf.nc.bak2"));
}

// A drawing far from the origin: every "Program extremas" field shows its
// whole value.
TEST_F(ImportFrame, TheExtentsOfTheDxfDialogShowWhole)
{
    const fs::path dxf = WriteDrawing("far.dxf", std::string(), {"outline"},
                                      {{"outline", -1234.5678125, -987.6543125, 23456.7890625, 0.1234375}});
    bool checked = false;
    DialogScript script;
    script.When<ImportSetup>([](ImportSetup* d) { Click(d->m_setup); });
    script.When<DXF_Import>([&](DXF_Import* d) {
        qvtest::SaveScreenshot(d, "import_DXF_Import_extents");
        for (myTextCtrl* f : d->m_extent) {
            const int need = f->GetTextExtent(f->GetValue()).x + f->FromDIP(20);
            EXPECT_GE(f->GetSize().x, need) << f->GetName() << " \"" << f->GetValue() << "\"";
        }
        EXPECT_TRUE(d->m_extent[1]->GetValue().StartsWith("23456.78")) << d->m_extent[1]->GetValue();
        checked = true;
        d->EndModal(wxID_CANCEL);
    });
    script.Start();
    frame->OnImportDrawing(W(dxf));
    EXPECT_TRUE(checked);
}

// A layer named in Windows-1252 bytes (an R12 drawing that declares no code
// page): the layer table shows its name, editing its row edits that layer
// (not a new one without a name), and the program cuts it with the edit.
TEST_F(ImportFrame, ALayerNamedInWindows1252IsShownEditedAndCutByItsName)
{
    const fs::path dxf = WriteDrawing("names.dxf", "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n",
                                      {"Fr\xe4sen", "slot"},
                                      {{"Fr\xe4sen", 0, 0, 40, 0}, {"Fr\xe4sen", 40, 0, 40, 30}, {"slot", 10, 10, 30, 10}});
    const wxString name = wxString::FromUTF8("Fr\xc3\xa4sen");
    int row = -1;
    size_t layers = 0;
    wxString editedDepth;
    std::string shown; // the names in the layer table
    DialogScript script;
    script.When<ImportSetup>([](ImportSetup* d) { Click(d->m_setup); });
    script.When<DXF_Import>([&](DXF_Import* d) {
        for (int r = 0; r < d->m_layers->GetItemCount(); ++r) {
            shown += d->m_layers->GetItemText(r, 1).utf8_string() + "|"; // column 1: the name
            if (d->m_layers->GetItemText(r, 1) == name)
                row = r;
        }
        layers = d->m_pp->layers.size();
        d->m_layers->m_selectedRow = row;
        wxTheApp->CallAfter([d] { d->EditSelectedLayer(); });
    });
    script.When<LayerDialog>([&](LayerDialog* l) {
        l->m_depth->SetValue("-2.5");
        l->EndModal(wxID_OK);
    });
    script.When<DXF_Import>([&](DXF_Import* d) {
        if (row >= 0)
            editedDepth = d->m_layers->GetItemText(row, 6);
        EXPECT_EQ(d->m_pp->layers.size(), layers); // no layer without a name
        d->EndModal(wxID_OK);
    });
    script.Start();
    frame->OnImportDrawing(W(dxf));
    ASSERT_GE(row, 0) << "no row shows the layer's name: " << shown;
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(script.timedOut);
    EXPECT_EQ(editedDepth, "-2.5");
    const std::string program = qvtest::ReadFile(tmp / "names.dxf.nc");
    const size_t layer = program.find("(New layer Fr\xc3\xa4sen)");
    ASSERT_NE(layer, std::string::npos) << program;
    EXPECT_NE(program.find("Z-2.5", layer), std::string::npos) << program;
}

TEST_F(ImportFrame, SetupNeedsTheRightOrItsGroup)
{
    const fs::path dxf = WriteDxf("rights.dxf");
    for (const auto& [rights, enabled] : std::vector<std::pair<std::vector<int>, bool>>{
             {{}, false}, {{13110000}, true}, {{13000000}, true}}) {
        qvtest::LogInWith(*users, rights, User);
        bool seen = !enabled;
        DialogScript script;
        script.When<ImportSetup>([&](ImportSetup* d) {
            seen = d->m_setup->IsEnabled();
            d->EndModal(wxID_CANCEL); // the close box: nothing is written
        });
        script.Start();
        frame->OnImportDrawing(W(dxf));
        EXPECT_EQ(seen, enabled) << rights.size();
        EXPECT_FALSE(fs::exists(tmp / "rights.dxf.nc"));
    }
}

TEST_F(ImportFrame, SetupWithALayerEditedAndAFeedClampedGoesIntoTheProgram)
{
    const fs::path dxf = WriteDxf("setup.dxf");
    wxString editedRow;
    DialogScript script;
    script.When<ImportSetup>([](ImportSetup* d) { Click(d->m_setup); });
    script.When<DXF_Import>([&](DXF_Import* d) {
        qvtest::SaveScreenshot(d, "import_DXF_Import");
        EXPECT_EQ(d->m_layers->GetItemCount(), 2);
        // 0 typed into the XY feed, then the field is left: it shows the
        // range's lowest feed, and the record and the drawing take it.
        d->m_xyFeed->SetValue("0");
        Leave(d->m_xyFeed);
        EXPECT_EQ(d->m_xyFeed->GetValue(), "1.0");
        EXPECT_EQ(d->m_settings.xyFeed, 1.0);
        // the layer "slot" gets a depth of its own
        d->m_layers->m_selectedRow = 1;
        wxTheApp->CallAfter([d] { d->EditSelectedLayer(); });
    });
    script.When<LayerDialog>([&](LayerDialog* l) {
        qvtest::SaveScreenshot(l, "import_LayerDialog");
        EXPECT_FALSE(l->m_drillGroup->GetStaticBox()->IsShown()); // no drill points
        l->m_depth->SetValue("-2.5");
        l->EndModal(wxID_OK);
    });
    script.When<DXF_Import>([&](DXF_Import* d) {
        editedRow = d->m_layers->GetItemText(1, 6);
        d->m_save->SetValue(true);
        d->EndModal(wxID_OK);
    });
    script.Start();
    frame->OnImportDrawing(W(dxf));
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(script.timedOut);
    EXPECT_EQ(editedRow, "-2.5");
    const std::string program = qvtest::ReadFile(tmp / "setup.dxf.nc");
    ASSERT_FALSE(program.empty());
    const std::vector<double> feeds = Feeds(program);
    ASSERT_FALSE(feeds.empty());
    for (double f : feeds)
        EXPECT_GT(f, 0) << program;
    // "Save parameters": the record with the remembered layer is stored
    const std::string settings = GuiSettings();
    EXPECT_NE(settings.find("DXF_Feedrate=1.0"), std::string::npos);
    EXPECT_NE(settings.find("=slot"), std::string::npos);
}

TEST_F(ImportFrame, CancelInTheSetupWritesNothing)
{
    const fs::path dxf = WriteDxf("cancel.dxf");
    const std::string before = GuiSettings();
    DialogScript script;
    script.When<ImportSetup>([](ImportSetup* d) { Click(d->m_setup); });
    int listed = 0;
    script.When<DXF_Import>([](DXF_Import* d) {
        d->m_zDepth->SetValue("-9");
        wxTheApp->CallAfter([d] { Click(d->m_changeSegments); });
    });
    script.When<dxfDrawPanel>([&](dxfDrawPanel* v) {
        listed = v->m_list->GetItemCount();
        v->EndModal(wxID_OK);
    });
    script.When<DXF_Import>([](DXF_Import* d) { d->EndModal(wxID_CANCEL); });
    script.Start();
    frame->OnImportDrawing(W(dxf));
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(listed, 2); // "Change Segments" shows the drawing's segments
    EXPECT_FALSE(fs::exists(tmp / "cancel.dxf.nc"));
    EXPECT_EQ(GuiSettings(), before);
    EXPECT_TRUE(g_boxes.empty()); // a cancel is silent
}

TEST_F(ImportFrame, AFileNoImporterTakesIsReportedOnce)
{
    const fs::path txt = tmp / "notes.txt";
    qvtest::WriteFile(txt, "just some words\n");
    frame->OnImportDrawing(W(txt));
    EXPECT_EQ(Count("No matching import filter found."), 1);
    // The box names the file.
    EXPECT_EQ(Count("No matching import filter found.\n" + W(txt)), 1);
    EXPECT_FALSE(frame->GetStatusBar()->GetStatusText(0).StartsWith("File loaded"));
}

// A named pipe or a folder chosen as the drawing is refused by its name at
// once: no importer opens it (an open of a pipe would wait for its writer).
TEST_F(ImportFrame, ADrawingThatIsNoRegularFileIsRefusedByItsName)
{
    const fs::path pipe = tmp / "pipe.dxf";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const fs::path folder = tmp / "folder.dxf";
    fs::create_directories(folder);
    for (const fs::path& p : {pipe, folder}) {
        g_boxes.clear();
        frame->OnImportDrawing(W(p));
        EXPECT_EQ(g_boxes, (std::vector<wxString>{W(p) + " is not a regular file"}));
        EXPECT_FALSE(frame->GetStatusBar()->GetStatusText(0).StartsWith("File loaded"));
    }
}

TEST_F(ImportFrame, HpglPlotWithOnePenEdited)
{
    const fs::path plt = tmp / "plot.plt";
    qvtest::WriteFile(plt, "IN;SP1;PU0,0;PD400,0,400,400,0,400,0,0;PU;SP2;PU100,100;PD300,100;PU;SP0;");
    int rows = 0;
    DialogScript script;
    script.When<HPGL_Import>([&](HPGL_Import* d) {
        qvtest::SaveScreenshot(d, "import_HPGL_Import");
        rows = d->m_pens->GetItemCount();
        d->m_zChoice->SetSelection(2);    // per pen
        d->m_feedChoice->SetSelection(2); // per pen
        d->m_pens->m_selectedRow = 0;
        wxTheApp->CallAfter([d] { d->EditSelectedPen(); });
    });
    script.When<StiftDialog>([](StiftDialog* p) {
        qvtest::SaveScreenshot(p, "import_StiftDialog");
        EXPECT_TRUE(p->m_zDepth->IsEnabled());
        p->m_zDepth->SetValue("-3.25");
        p->m_xyFeed->SetValue("1234.7");
        p->EndModal(wxID_OK);
    });
    script.When<HPGL_Import>([](HPGL_Import* d) {
        EXPECT_EQ(d->m_pens->GetItemText(0, 3), "-3.25");
        EXPECT_EQ(d->m_pens->GetItemText(0, 6), "1234"); // the table cuts the fraction
        Click(d->m_start);
    });
    script.Start();
    frame->OnImportDrawing(W(plt));
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(script.timedOut);
    EXPECT_EQ(rows, 2);
    const std::string program = qvtest::ReadFile(tmp / "plot.plt.nc");
    ASSERT_FALSE(program.empty());
    EXPECT_NE(program.find("Z-3.25"), std::string::npos) << program;
    EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(0).Contains("plot.plt.nc"));
    // the pen's own feed is stored, not the table's whole number
    ParaFile settings(ParaFile::FindReplace);
    ASSERT_TRUE(settings.Open(GuiSettingsFile.GetName()));
    double feed = 0;
    ASSERT_TRUE(settings.ReadIndexedDouble("HPGL_Speed", 1, &feed));
    EXPECT_DOUBLE_EQ(feed, 1234.7);
}

TEST_F(ImportFrame, ACancelledImageImportTriesNothingElse)
{
    const fs::path png = tmp / "logo.png";
    wxImage image(16, 16);
    image.SetRGB(wxRect(0, 0, 16, 16), 255, 255, 255);
    ASSERT_TRUE(image.SaveFile(W(png), wxBITMAP_TYPE_PNG));
    int shown = 0;
    DialogScript script;
    script.When<BMP_Import>([&](BMP_Import* d) {
        ++shown;
        d->EndModal(wxID_CANCEL);
    });
    script.Start();
    frame->OnImportDrawing(W(png));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(g_boxes.empty()); // no "No matching import filter found."
    EXPECT_FALSE(frame->GetStatusBar()->GetStatusText(0).StartsWith("File loaded"));
}

// "Import Drawing" of a BMP, PNG or JPEG cut in half or with bytes flipped:
// one box names the file and says why, no other importer is asked, no
// program is loaded, and no developer dialog of the toolkit comes up.
TEST_F(ImportFrame, ADamagedImageIsRefusedWithItsNameOnce)
{
    wxImage image(300, 90);
    image.SetRGB(wxRect(0, 0, 300, 90), 255, 255, 255);
    for (int k = 0; k < 6; ++k)
        image.SetRGB(wxRect(10 + 48 * k, 10, 4, 70), 0, 0, 0);
    const struct {
        const char* ext;
        wxBitmapType type;
        size_t keep; // bytes of the signature left whole
    } kinds[] = {{"bmp", wxBITMAP_TYPE_BMP, 2}, {"png", wxBITMAP_TYPE_PNG, 8}, {"jpg", wxBITMAP_TYPE_JPEG, 3}};
    for (const auto& k : kinds) {
        const fs::path whole = tmp / (std::string("drawing.") + k.ext);
        ASSERT_TRUE(image.SaveFile(W(whole), k.type));
        const std::string bytes = qvtest::ReadFile(whole);
        std::string flipped = bytes;
        for (size_t i = k.keep; i < flipped.size(); i += 13)
            flipped[i] = static_cast<char>(flipped[i] ^ 0xFF);
        for (const auto& [name, damaged] : {std::pair<std::string, std::string>{"cut", bytes.substr(0, bytes.size() / 2)},
                                            {"flipped", flipped}}) {
            const fs::path file = tmp / (name + "." + k.ext);
            SCOPED_TRACE(file.string());
            qvtest::WriteFile(file, damaged);
            g_boxes.clear();
            frame->OnImportDrawing(W(file));
            ASSERT_EQ(g_boxes.size(), 1u);
            EXPECT_TRUE(g_boxes[0].StartsWith("The image " + W(file) + " cannot be read: ")) << g_boxes[0];
            EXPECT_EQ(Count("No matching import filter found."), 0);
            EXPECT_FALSE(fs::exists(fs::path(file).replace_extension("nc")));
            EXPECT_FALSE(frame->GetStatusBar()->GetStatusText(0).StartsWith("File loaded"));
        }
    }
}

TEST_F(ImportFrame, AFoamCutterGetsTheHotwireDialog)
{
    GetGeneralParams().MachineType = 4;
    const fs::path dxf = WriteDxf("foam.dxf");
    int shown = 0;
    DialogScript script;
    script.When<HotwireDialog>([&](HotwireDialog* d) {
        ++shown;
        d->EndModal(wxID_OK);
    });
    script.Start();
    frame->OnImportDrawing(W(dxf));
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(fs::exists(tmp / "foam.dxf.nc")); // no filter was tried
    EXPECT_TRUE(g_boxes.empty());
}

// A SmartWOP drawing is written by the SmartWOP filter without a dialog: the
// plain DXF import (and its start dialog) is not tried.  The import runs
// under the busy cursor, set before it with pending events run, and gone
// once the program is loaded.
TEST_F(ImportFrame, ASmartWopDrawingGoesTheSmartWopWayUnderTheBusyCursor)
{
    const fs::path dxf = WriteDrawing("wop.dxf", "999\nSMARTWOP\n",
                                      {"WERKSTK_19_5", "W_D6_ZP5_ZF3_AB2", "W_FM12000_FZ3000_S18000_ZW5", "Z12F2000FZ500"},
                                      {{"Z12F2000FZ500", 0, 0, 100, 0},
                                       {"Z12F2000FZ500", 100, 0, 100, 50},
                                       {"Z12F2000FZ500", 100, 50, 0, 50},
                                       {"Z12F2000FZ500", 0, 50, 0, 0}});
    const fs::path nc = tmp / "wop.dxf.nc";
    auto probe = std::make_shared<std::pair<int, bool>>(-1, true);
    wxTheApp->CallAfter([probe, nc] { *probe = {wxIsBusy() ? 1 : 0, fs::exists(nc)}; });
    int setupShown = 0;
    DialogScript script;
    script.When<ImportSetup>([&](ImportSetup* d) {
        ++setupShown;
        d->EndModal(wxID_CANCEL);
    });
    script.Start();
    frame->OnImportDrawing(W(dxf));
    EXPECT_EQ(setupShown, 0);
    EXPECT_EQ(probe->first, 1);   // busy before the import...
    EXPECT_FALSE(probe->second);  // ...which had not written yet
    EXPECT_FALSE(wxIsBusy());
    const std::string program = qvtest::ReadFile(nc);
    EXPECT_NE(program.find("(Filter Version: SmartWOP"), std::string::npos) << program;
    EXPECT_NE(program.find("S18000"), std::string::npos) << program;
    EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(0).StartsWith("File loaded"));
    EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(0).Contains("wop.dxf.nc"));
    EXPECT_TRUE(g_boxes.empty());
}

// A multi-tool SmartWOP drawing without its workpiece text is refused: the
// operator is told why, once, nothing is loaded and the cursor is back.
TEST_F(ImportFrame, ARejectedSmartWopDrawingSaysWhyOnce)
{
    const fs::path dxf = WriteDrawing("nowork.dxf", "999\nQUORVANE-SMARTWOP\n", {"cut"}, {{"cut", 0, 0, 80, 0}});
    frame->OnImportDrawing(W(dxf));
    EXPECT_EQ(Count("SmartWOP: the drawing has no workpiece text (WERKSTK_)."), 1);
    EXPECT_EQ(g_boxes.size(), 1u);
    EXPECT_FALSE(fs::exists(tmp / "nowork.dxf.nc"));
    EXPECT_FALSE(frame->GetStatusBar()->GetStatusText(0).StartsWith("File loaded"));
    EXPECT_FALSE(wxIsBusy());
}

// A plot the HPGL import refuses: its reason is shown once.
TEST_F(ImportFrame, ARefusedPlotSaysWhyOnce)
{
    const fs::path plt = tmp / "scaled.plt";
    qvtest::WriteFile(plt, "IN;SC0,100,0,100,7;SP1;PU0,0;PD400,0,400,400,0,400,0,0;PU;SP0;");
    frame->OnImportDrawing(W(plt));
    EXPECT_EQ(Count("HPGL: the plot uses an unknown scaling type (SC); it is not converted."), 1);
    EXPECT_EQ(g_boxes.size(), 1u);
    EXPECT_FALSE(fs::exists(tmp / "scaled.plt.nc"));
}

// A drawing the DXF import recognises and refuses (binary, paper space only,
// a coordinate that is no number): its reason alone is shown, once.
TEST_F(ImportFrame, ARefusedDrawingSaysWhyOnce)
{
    const std::string layers = "0\nSECTION\n2\nTABLES\n0\nTABLE\n2\nLAYER\n0\nLAYER\n2\ncut\n70\n0\n0\nENDTAB\n"
                               "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLINE\n8\ncut\n";
    const struct {
        const char* file;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"binary.dxf", std::string("AutoCAD Binary DXF\r\n\x1a\0\0\0SECTION\0\x02HEADER\0", 38), "binary DXF"},
        {"paper.dxf", layers + "67\n1\n10\n0\n20\n0\n11\n5\n21\n0\n0\nENDSEC\n0\nEOF\n", "paper space only"},
        {"nan.dxf", layers + "10\nnan\n20\n0\n11\n5\n21\n0\n0\nENDSEC\n0\nEOF\n", "no finite number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        g_boxes.clear();
        qvtest::WriteFile(tmp / c.file, c.bytes);
        frame->OnImportDrawing(W(tmp / c.file));
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_TRUE(g_boxes[0].Contains(c.reason)) << g_boxes[0];
        EXPECT_EQ(Count("No matching import filter found."), 0);
        EXPECT_FALSE(fs::exists(tmp / (std::string(c.file) + ".nc")));
        EXPECT_FALSE(frame->GetStatusBar()->GetStatusText(0).StartsWith("File loaded"));
    }
}

// Horseshoe templates with their model and program beside them.
class HorseshoeImport : public ImportFrame {
protected:
    fs::path WriteTemplate()
    {
        qvtest::WriteFile(tmp / "shoe.stl", "solid shoe\n"
                                            "facet normal 0 0 1\nouter loop\n"
                                            "vertex 0 0 0\nvertex 120 0 0\nvertex 0 130 12\n"
                                            "endloop\nendfacet\nendsolid shoe\n");
        qvtest::WriteFile(tmp / "shoe.din", "%\nG64\nG00 X0 Y0\nG00 X0 Y0\nM05\nM30\n");
        const fs::path t = tmp / "shoe.txt";
        qvtest::WriteFile(t, "*** StudHole *** Type: 0, X: 30, Y: 40, Height: 5\n"
                             "*** StudHole *** Type: 0, X: 90, Y: 40, Height: 5\n");
        return t;
    }
    fs::path UsersPath() const { return fs::path(UsersFile.GetName().utf8_string()); }
    void BeforeFrame() override
    {
        ImportFrame::BeforeFrame();
        savedGui = guiParameters;
    }
    void AfterClose() override
    {
        guiParameters = savedGui;
        ImportFrame::AfterClose();
    }
    GuiParameters savedGui;
};

// The horseshoe mode is stored in "Users.txt" when the user's effective GUI
// mode is not the horseshoe one: always for a superuser or administrator
// (who see the normal layout while it is set), for a user only the first
// time.  The entry is plain text beside the enciphered users.
TEST_F(HorseshoeImport, TheModeIsStoredUnlessTheUserAlreadyWorksInIt)
{
    const fs::path shoe = WriteTemplate();
    struct Case {
        int level;
        int storedMode;
        bool rewritten;
    };
    const Case cases[] = {
        {Superuser, 0, true}, {Superuser, 2, true}, {Administrator, 2, true}, {User, 2, false}, {User, 0, true},
    };
    int step = 0;
    const wxRect start = frame->GetRect();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", mode " << c.storedMode);
        // a stored geometry of the main window that it does not have now
        // (the window is at its least width, a little above its least height)
        const wxSize stored(start.width, start.height - 4 - 4 * (step++ % 3));
        guiParameters.StoreGeometry(0, start.x, start.y, stored.x, stored.y, false);
        qvtest::LogInWith(*users, {}, c.level);
        frame->GetGuiHandler()->SetGuiMode(c.storedMode);
        UsersFile.RemoveEntry("SpecialGUIMode");
        UsersFile.Write();
        const std::string before = qvtest::ReadFile(UsersPath());
        fs::remove(UsersPath());
        fs::remove(tmp / "shoe.nc");
        frame->OnImportDrawing(W(shoe));
        ASSERT_TRUE(fs::exists(tmp / "shoe.nc"));
        EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(0).Contains("shoe.nc"));
        EXPECT_EQ(frame->GetGuiHandler()->GetGuiMode(), 2);
        EXPECT_EQ(fs::exists(UsersPath()), c.rewritten);
        EXPECT_EQ(frame->GetSize().y == stored.y, c.rewritten); // the geometry is applied again
        if (c.rewritten) {
            const std::string after = qvtest::ReadFile(UsersPath());
            EXPECT_EQ(after, before + "SpecialGUIMode=HorseShoe\r\n");
        }
        EXPECT_TRUE(g_boxes.empty()) << (g_boxes.empty() ? wxString() : g_boxes.front());
    }
}

// A "Users.txt" that cannot be written is reported; the program is loaded.
TEST_F(HorseshoeImport, AFailedWriteOfTheModeIsReported)
{
    const fs::path shoe = WriteTemplate();
    fs::remove(UsersPath());
    fs::create_directory(UsersPath());
    qvtest::WriteFile(UsersPath() / "keep", "x");
    frame->OnImportDrawing(W(shoe));
    EXPECT_TRUE(qvtest::BoxShown("The horseshoe mode could not be stored in"));
    EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(0).Contains("shoe.nc"));
    fs::remove_all(UsersPath());
}

// The 3-D view of the Program page draws the imported program: the preview's
// model holds its paths and its pixels show the drawing's outline.
class ImportPreview : public ImportFrame {
protected:
    void BeforeFrame() override
    {
        ImportFrame::BeforeFrame();
        savedGui = guiParameters;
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
    void AfterClose() override
    {
        guiParameters = savedGui;
        ImportFrame::AfterClose();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            *now += 5000;
            preview->OnIdleRefresh();
        }
    }
    GuiParameters savedGui;
    GCodeGrafic* preview = nullptr;
    std::shared_ptr<int64_t> now = std::make_shared<int64_t>(100000);
};

TEST_F(ImportPreview, TheImportedProgramIsDrawnInThe3DView)
{
    preview->SetViewMode(View3D);
    Frames(2);
    const fs::path dxf = WriteDxf("view.dxf");
    DialogScript script;
    script.When<ImportSetup>([](ImportSetup* d) { Click(d->m_start); });
    script.Start();
    frame->OnImportDrawing(W(dxf));
    ASSERT_TRUE(script.Done());
    ASSERT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    ASSERT_TRUE(preview->IsProgramShown());
    EXPECT_GE(preview->GetSegmentCount(), 5); // four sides and the slot at least
    Frames(2);
    preview->CaptureNextFrame();
    Frames(1);
    const wxSize sz = preview->GetClientSize();
    const std::vector<unsigned char>& px = preview->GetCapturedFrame();
    ASSERT_EQ(px.size(), size_t(sz.x) * size_t(sz.y) * 3);
    SaveFrame(px, sz.x, sz.y, "import_preview_3d");
    qvtest::SaveScreenshot(frame, "import_preview_frame");
    // The cuts of the outline fill a good part of the view the program is
    // fitted into, around its middle.
    const PixelBox cut = FindPixels(px, sz.x, sz.y, IsCut);
    ASSERT_GT(cut.count, 200);
    EXPECT_GT(cut.maxX - cut.minX, sz.x / 5);
    EXPECT_GT(cut.maxY - cut.minY, sz.y / 8);
    EXPECT_LT(cut.minX, sz.x / 2);
    EXPECT_GT(cut.maxX, sz.x / 2);
    EXPECT_EQ(preview->GetGlErrorCount(), 0);
}

} // namespace

TEST_F(ImportFrame, AnEditedLayerKeepsToolZeroAndItsProgramHasNoToolChange)
{
    // Tool 0 (no tool change) in the disabled field of the layer dialog is
    // read as it stands, not pulled into the validator's 1 .. 999.
    const fs::path dxf = WriteDxf("tool0.dxf");
    wxString shownTool;
    DialogScript script;
    script.When<ImportSetup>([](ImportSetup* d) { Click(d->m_setup); });
    script.When<DXF_Import>([&](DXF_Import* d) {
        d->m_layers->m_selectedRow = 1;
        wxTheApp->CallAfter([d] { d->EditSelectedLayer(); });
    });
    script.When<LayerDialog>([&](LayerDialog* l) {
        shownTool = l->m_tool->GetValue();
        l->m_depth->SetValue("-1.5");
        l->EndModal(wxID_OK);
    });
    script.When<DXF_Import>([&](DXF_Import* d) { d->EndModal(wxID_OK); });
    script.Start();
    frame->OnImportDrawing(W(dxf));
    EXPECT_TRUE(script.Done());
    EXPECT_FALSE(script.timedOut);
    EXPECT_EQ(shownTool, "0");
    const std::string program = qvtest::ReadFile(tmp / "tool0.dxf.nc");
    ASSERT_FALSE(program.empty());
    EXPECT_NE(program.find("Z-1.5"), std::string::npos) << program;
    EXPECT_EQ(program.find("M6"), std::string::npos) << program;
}

// "Import Drawing" on a fresh install: its chooser starts in the user's
// home (not in the working folder, the program's resources), then in the
// last folder used, as "Open NC-File..." does.
TEST_F(ImportFrame, TheDrawingChooserStartsAtHomeThenInTheLastFolder)
{
    const wxString saved = guiParameters.NcFilePath;
    fs::create_directories(tmp.path() / "drawings");
    const struct {
        const char* name;
        wxString remembered, folder;
    } cases[] = {
        {"fresh install", wxString(), wxGetHomeDir()},
        {"a folder used before", wxString::FromUTF8((tmp.path() / "drawings").string()),
         wxString::FromUTF8((tmp.path() / "drawings").string())},
        {"its folder gone", wxString::FromUTF8((tmp.path() / "gone").string()), wxGetHomeDir()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        guiParameters.NcFilePath = c.remembered;
        wxString seen;
        int choosers = 0;
        frame->runDrawingChooser = [&](wxFileDialog& chooser) {
            ++choosers;
            seen = chooser.GetDirectory();
            return int(wxID_CANCEL);
        };
        wxCommandEvent ev(wxEVT_MENU, Quorvane2Frame::ID_MENU_IMPORT_DRAWING);
        frame->GetEventHandler()->ProcessEvent(ev);
        frame->runDrawingChooser = nullptr;
        EXPECT_EQ(choosers, 1);
        EXPECT_EQ(seen, c.folder);
    }
    guiParameters.NcFilePath = saved;
}

namespace {
// The hardware selection, counted.
struct CountedPrompts : StartupPrompts {
    int hardwareDialogs = 0;
    void RunHardwareDialog(wxWindow*) override { ++hardwareDialogs; }
};
} // namespace

// Menu entries chosen while the import yields (the window stays open to
// clicks under its busy cursor): "Machine..." would open the configuration
// and apply it under the import, "Hardware..." connect the machine anew and
// "Import drawing" begin a second import inside the first.  Each is refused
// with the reason; the import goes on and loads its program.
TEST_F(ImportFrame, AMenuEntryChosenInsideTheImportIsRefused)
{
    auto prompts = std::make_shared<CountedPrompts>();
    frame->SetStartupPrompts(prompts);
    const fs::path dxf = WriteDxf("part.dxf");
    bool inside = false;
    wxString shown;
    int configDialogs = 0;
    frame->runConfigDialog = [&](ConfigDialog&) {
        ++configDialogs;
        return static_cast<int>(wxID_CANCEL);
    };
    wxTheApp->CallAfter([&] {
        inside = frame->GetGateState() == GateState::Loading;
        for (int id : {Quorvane2Frame::ID_MENU_CONFIG_MACHINE, Quorvane2Frame::ID_MENU_HARDWARE,
                       Quorvane2Frame::ID_MENU_IMPORT_DRAWING}) {
            wxCommandEvent e(wxEVT_MENU, id);
            e.SetEventObject(frame);
            frame->ProcessWindowEvent(e);
        }
        for (const wxString& l : frame->GetMessageList()->GetLines())
            shown += l + "\n";
    });
    DialogScript script;
    script.When<ImportSetup>([](ImportSetup* d) { Click(d->m_start); });
    script.Start();
    frame->GetMessageList()->Clear();
    frame->OnImportDrawing(W(dxf));
    EXPECT_TRUE(script.Done());
    EXPECT_TRUE(inside);
    EXPECT_EQ(configDialogs, 0);
    EXPECT_EQ(prompts->hardwareDialogs, 0);
    EXPECT_TRUE(shown.Contains("Please wait until the current operation has ended.")) << shown;
    EXPECT_FALSE(shown.Contains("Program runs in DEMO MODE")) << shown;
    EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
    ASSERT_TRUE(fs::exists(tmp / "part.dxf.nc"));
    EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(0).Contains("part.dxf.nc"));
    frame->SetStartupPrompts(nullptr);
    frame->runConfigDialog = nullptr;
}

// An MDI line sent while the import yields (the MDI window opened from its
// button meanwhile): refused with the reason, as the line's start is, and
// without leaving the window in an MDI run, which refused the load of the
// imported program after it.
TEST_F(ImportFrame, AnMdiLineInsideTheImportLeavesNoRunBehind)
{
    const fs::path dxf = WriteDxf("part.dxf");
    int actionInside = -1;
    wxString shown;
    wxTheApp->CallAfter([&] {
        frame->ExecuteMdiCommand("G91 G0 X5");
        actionInside = frame->GetManualAction();
        for (const wxString& l : frame->GetMessageList()->GetLines())
            shown += l + "\n";
    });
    DialogScript script;
    script.When<ImportSetup>([](ImportSetup* d) { Click(d->m_start); });
    script.Start();
    frame->GetMessageList()->Clear();
    frame->OnImportDrawing(W(dxf));
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(actionInside, 0);
    EXPECT_TRUE(shown.Contains("Please wait until the current operation has ended.")) << shown;
    EXPECT_FALSE(frame->GetRunState().IsRunning());
    EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(0).Contains("part.dxf.nc"))
        << frame->GetStatusBar()->GetStatusText(0);
    EXPECT_FALSE(frame->GetBackEnd()->IsBusy());
}

// The window's controls used while the import yields (its busy cursor leaves
// them open to clicks): a jog button, "Home all" and an axis's "Home", the
// spindle and coolant toggles, "Zero all" and an axis's zero button, the
// double click on a coordinate, the park and zero position toggles, the
// rotation and the double click on the PWM output.  Each is refused with
// the reason; the machine stands, the offset stays, no dialog opens, a
// toggle takes its click back, and the import loads its program (a machine
// set moving inside it refused the load).
TEST_F(ImportFrame, AControlUsedInsideTheImportIsRefusedAndTheProgramLoads)
{
    IoMapping& io = GetIoMapping();
    ASSERT_TRUE(io.AssignOutput(TestPwmDialog::PwmSignal, IoPin(IoPin::KindNet, 8, 0, 0, 0), "PWM"));
    frame->FillIoList();
    wxCheckListBox* outputs = frame->GetOutputList();
    int pwm = -1;
    for (unsigned i = 0; i < outputs->GetCount(); ++i)
        if (outputs->GetString(i).StartsWith("#O5 "))
            pwm = static_cast<int>(i);
    ASSERT_GE(pwm, 0);
    MainPages& p = frame->GetPages();
    auto press = [](wxWindow* w, wxEventType type = wxEVT_BUTTON) {
        ASSERT_NE(w, nullptr);
        if (auto* toggle = dynamic_cast<wxToggleButton*>(w))
            toggle->SetValue(!toggle->GetValue()); // as the click shows it
        wxCommandEvent e(type, w->GetId());
        e.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(e);
    };
    const struct {
        const char* name;
        std::function<void()> use;
        wxToggleButton* toggle; // shown unpressed again, else null
    } cases[] = {
        {"jog X+", [&] {
             frame->JogButton(MainPages::ID_JOGXUP, true);
             frame->JogButton(MainPages::ID_JOGXUP, false);
         }, nullptr},
        {"home all", [&] { press(frame->FindWindow(MainPages::ID_BUTTON14)); }, nullptr},
        {"home X", [&] { press(p.coordDisplay[MainPages::Diagnostics]->GetAxisButton(0)); }, nullptr},
        {"spindle", [&] { press(p.spindleCw[0], wxEVT_TOGGLEBUTTON); }, p.spindleCw[0]},
        {"flood coolant", [&] { press(p.floodCoolant[0], wxEVT_TOGGLEBUTTON); }, p.floodCoolant[0]},
        {"zero all", [&] { press(p.zeroAll[MainPages::Program]); }, nullptr},
        {"zero X", [&] { press(p.coordDisplay[MainPages::Program]->GetAxisButton(0)); }, nullptr},
        {"coordinate double click", [&] {
             wxTextCtrl* x = p.coordDisplay[MainPages::Program]->GetAxisValue(0);
             wxMouseEvent click(wxEVT_LEFT_DCLICK);
             click.SetId(x->GetId());
             click.SetEventObject(x);
             frame->OnCoordDoubleClick(click);
         }, nullptr},
        {"park position", [&] { press(p.toParkPosition, wxEVT_TOGGLEBUTTON); }, p.toParkPosition},
        {"zero position", [&] { press(p.toZeroPosition, wxEVT_TOGGLEBUTTON); }, p.toZeroPosition},
        {"rotation", [&] { press(frame->FindWindow(MainPages::ID_BUTTON22)); }, nullptr},
        {"PWM output", [&] {
             wxCommandEvent e(wxEVT_LISTBOX_DCLICK, outputs->GetId());
             e.SetInt(pwm);
             e.SetEventObject(outputs);
             outputs->GetEventHandler()->ProcessEvent(e);
         }, nullptr},
        // The camera window's buttons (modeless, open beside the import).
        {"camera move", [&] { frame->MoveToCamera(true); }, nullptr},
        {"camera jog Z", [&] {
             frame->CamJogZStart(true);
             frame->CamJogStop();
         }, nullptr},
    };
    // In G54 at a place off its zero: a zero or a typed coordinate would
    // change the offset.
    frame->OnCoordMode(1);
    MachineState& state = *GetCurrentState();
    ASSERT_EQ(state.GetCurrTransNum(), 1);
    const AxisVector offset = state.GetActiveTransformation()->GetTotalOffset();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "part" + std::to_string(++n) + ".dxf";
        const fs::path dxf = WriteDxf(name);
        g_boxes.clear();
        bool inside = false;
        int action = -1;
        bool busy = true;
        std::vector<wxString> opened;
        wxString shown;
        wxTheApp->CallAfter([&] {
            inside = frame->GetGateState() == GateState::Loading;
            {
                qvtest::CancelledDialogs dialogs;
                c.use();
                opened = dialogs.names;
            }
            action = frame->GetManualAction();
            busy = frame->GetBackEnd()->IsBusy();
            for (const wxString& l : frame->GetMessageList()->GetLines())
                shown += l + "\n";
        });
        DialogScript script;
        script.When<ImportSetup>([](ImportSetup* d) { Click(d->m_start); });
        script.Start();
        frame->GetMessageList()->Clear();
        frame->OnImportDrawing(W(dxf));
        EXPECT_TRUE(script.Done());
        EXPECT_TRUE(inside);
        EXPECT_TRUE(opened.empty()) << opened.front();
        EXPECT_EQ(action, 0);
        EXPECT_FALSE(busy);
        EXPECT_TRUE(shown.Contains("Please wait until the current operation has ended.")) << shown;
        EXPECT_TRUE(g_boxes.empty()) << g_boxes.front();
        if (c.toggle) {
            EXPECT_FALSE(c.toggle->GetValue());
        }
        const AxisVector now = state.GetActiveTransformation()->GetTotalOffset();
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(now[a], offset[a], 1e-9) << a;
        EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(0).Contains(name + ".nc"))
            << frame->GetStatusBar()->GetStatusText(0);
        // What a control started inside the import ends before the next case.
        if (frame->GetManualAction() != 0 || frame->GetBackEnd()->IsBusy())
            frame->GetBackEnd()->StopMotion();
        ASSERT_TRUE(qvtest::TickFrameUntil(
            frame, [&] { return frame->GetManualAction() == 0 && !frame->GetBackEnd()->IsBusy(); }));
    }
    io.ReleaseOutput(TestPwmDialog::PwmSignal);
}
