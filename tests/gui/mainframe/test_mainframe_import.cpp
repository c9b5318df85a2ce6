// The drawing import of the main window in demo mode, through its handlers:
// DXF drawings the tests write, converted at once or after the set-up (with
// the right to it), a layer edited, a cancel, a numeric field clamped on the
// way; a file no importer takes.  The dialogs are answered by the test and
// each one's picture is saved.
#include "gui/mainframe/quorvane2frame.h"

#include "cam/dxfsettings.h"
#include "config/configfiles.h"
#include "config/parafile.h"
#include "gui/cam/BMP_Import.h"
#include "gui/cam/DXF_Import.h"
#include "gui/cam/HPGL_Import.h"
#include "gui/cam/HotwireDialog.h"
#include "gui/cam/PenListCtrl.h"
#include "gui/cam/StiftDialog.h"
#include "gui/cam/dxfDrawPanel.h"
#include "gui/cam/SegmentListCtrl.h"
#include "gui/cam/ImportSetup.h"
#include "gui/cam/LayerDialog.h"
#include "gui/cam/LayerListCtrl.h"
#include "gui/config/mytextctrl.h"
#include "gui/users/usermanagement.h"
#include "machine/generalparams.h"
#include "tests/common/screenshot.h"
#include "tests/gui/mainframe/demoframe.h"
#include "tests/gui/mainframe/frameusers.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/image.h>
#include <wx/radiobox.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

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

class ImportFrame : public qvtest::DemoFrameTest<Quorvane2Frame> {
protected:
    void BeforeFrame() override
    {
        savedGeneral = GetGeneralParams();
        users = std::make_unique<UserManagement>();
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
        std::string t;
        auto pair = [&t](int code, const std::string& v) { t += std::to_string(code) + "\n" + v + "\n"; };
        auto line = [&](const char* layer, double x1, double y1, double x2, double y2) {
            pair(0, "LINE");
            pair(8, layer);
            pair(10, std::to_string(x1));
            pair(20, std::to_string(y1));
            pair(30, "0.0");
            pair(11, std::to_string(x2));
            pair(21, std::to_string(y2));
            pair(31, "0.0");
        };
        t += extra;
        pair(0, "SECTION");
        pair(2, "TABLES");
        pair(0, "TABLE");
        pair(2, "LAYER");
        pair(70, "2");
        for (const char* l : {"outline", "slot"}) {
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
        line("outline", 0, 0, 40, 0);
        line("outline", 40, 0, 40, 30);
        line("outline", 40, 30, 0, 30);
        line("outline", 0, 30, 0, 0);
        line("slot", 10, 10, 30, 10);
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
        for (const wxString& b : g_boxes)
            n += b == text;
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
    wxString shownLayers;
    DialogScript script;
    script.When<ImportSetup>([&](ImportSetup* d) {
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
    EXPECT_FALSE(frame->GetStatusBar()->GetStatusText(0).StartsWith("File loaded"));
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

} // namespace
