// The facing wizard of the main window in demo mode, through its File menu
// entry: the program it creates is written, loaded into the window, shown
// by the 3-D view and runs to its end; OK creates it when "Create Code" was
// not pressed, Cancel writes nothing, the landed tool pick list fills the
// tool and its diameter.  And the trajectory settings' tool selection: an
// unticked tool's paths are hidden in the 3-D view and shown again when
// ticked.  The created program's passes show in the 3-D view's pixels.
#include "gui/mainframe/quorvane2frame.h"

#include "cam/facingjob.h"
#include "gui/cam/WizPlanen.h"
#include "gui/state/guiparameters.h"
#include "gui/preview/gcodegrafic.h"
#include "gui/settings/trajectorydialog.h"
#include "gui/tools/selecttooldialog.h"
#include "gui/users/usermanagementgui.h"
#include "machine/generalparams.h"
#include "machine/tooltable.h"
#include "tests/common/screenshot.h"
#include "tests/gui/machine/guitest.h"
#include "tests/gui/mainframe/frameusers.h"
#include "tests/gui/mainframe/programframe.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;
using gtest_machine::ModalScript;
using gtest_machine::OpenModal;
using qvtest::g_boxes;

void Click(wxWindow* w, wxEventType type = wxEVT_BUTTON)
{
    wxCommandEvent e(type, w->GetId());
    e.SetEventObject(w);
    w->GetEventHandler()->ProcessEvent(e);
}

class WizardFrame : public qvtest::ProgramFrameTest<> {
protected:
    void BeforeFrame() override
    {
        savedGeneral = GetGeneralParams();
        savedTools = GetToolTable().GetAll();
        users = std::make_unique<UserManagementGui>();
        qvtest::LogInWith(*users, {}, Superuser);
        SetUserManagement(users.get());
        GetGeneralParams().DefaultFeed = 3000;
        GetGeneralParams().DefaultRPM = 12000;
        fs::remove(Path());
    }
    void AfterClose() override
    {
        qvtest::ProgramFrameTest<>::AfterClose();
        SetUserManagement(nullptr);
        users.reset();
        GetGeneralParams() = savedGeneral;
        GetToolTable().Clear();
        for (const ToolRecord& t : savedTools)
            GetToolTable().AddTool(t);
    }
    static fs::path Path() { return fs::path(WizPlanen::ProgramPath().utf8_string()); }
    // The wizard through its menu entry, `step` acting on it.
    void RunWizard(const std::function<void(WizPlanen&)>& step)
    {
        ModalScript script({[&] {
            WizPlanen* w = OpenModal<WizPlanen>();
            ASSERT_NE(w, nullptr);
            suspendedInside = frame->GetInputSuspendCount();
            step(*w);
        }});
        Command(Quorvane2Frame::ID_MENU_FACING_WIZARD);
        EXPECT_TRUE(script.Done());
        EXPECT_FALSE(script.TimedOut());
        EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    }
    static void Fill(WizPlanen& w)
    {
        w.m_overlap->SetValue("20");
        w.m_diameter->SetValue("10");
        w.m_length->SetValue("40");
        w.m_width->SetValue("25");
        w.m_x1->SetValue("2");
        w.m_x2->SetValue("3");
    }
    static FacingJob Job()
    {
        FacingJob j;
        j.overlap = 20;
        j.diameter = 10;
        j.length = 40;
        j.width = 25;
        j.x1 = 2;
        j.x2 = 3;
        j.feed = 3000;
        j.speed = 12000;
        return j;
    }
    bool Loaded() const { return frame->GetParser().GetFileName() == WizPlanen::ProgramPath(); }

    GeneralParams savedGeneral;
    std::vector<ToolRecord> savedTools;
    std::unique_ptr<UserManagement> users;
    int suspendedInside = -1;
};

} // namespace

TEST_F(WizardFrame, TheEntryBesideImportDrawingFollowsTheImportRight)
{
    wxMenuBar* bar = frame->GetMenuBar();
    wxMenu* file = bar->GetMenu(0);
    int import = -1, wizard = -1;
    for (size_t i = 0; i < file->GetMenuItemCount(); ++i) {
        const wxMenuItem* item = file->FindItemByPosition(i);
        if (item->GetId() == Quorvane2Frame::ID_MENU_IMPORT_DRAWING)
            import = static_cast<int>(i);
        if (item->GetId() == Quorvane2Frame::ID_MENU_FACING_WIZARD) {
            wizard = static_cast<int>(i);
            EXPECT_EQ(item->GetItemLabelText(), "Facing wizard...");
        }
    }
    EXPECT_GE(import, 0);
    EXPECT_EQ(wizard, import + 1);
    EXPECT_TRUE(bar->IsEnabled(Quorvane2Frame::ID_MENU_FACING_WIZARD));
    qvtest::LogInWith(*users, {10010100}, User);
    frame->UpdateAccessRights();
    EXPECT_FALSE(bar->IsEnabled(Quorvane2Frame::ID_MENU_FACING_WIZARD));
    qvtest::LogInWith(*users, {10010200}, User);
    frame->UpdateAccessRights();
    EXPECT_TRUE(bar->IsEnabled(Quorvane2Frame::ID_MENU_FACING_WIZARD));
}

TEST_F(WizardFrame, CreateCodeWritesAndLoadsTheProgramWhichRunsToItsEnd)
{
    bool loadedInside = false;
    RunWizard([&](WizPlanen& w) {
        Fill(w);
        qvtest::SaveScreenshot(&w, "mainframe_wizard_planen");
        Click(w.m_createCode);
        loadedInside = Loaded();
        w.EndModal(wxID_OK);
    });
    EXPECT_EQ(suspendedInside, 1);
    EXPECT_TRUE(loadedInside) << "loaded while the wizard is open";
    EXPECT_TRUE(g_boxes.empty()) << (g_boxes.empty() ? "" : g_boxes.front());
    ASSERT_TRUE(fs::exists(Path()));
    EXPECT_EQ(qvtest::ReadFile(Path()), FacingProgram(Job()));
    EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(0).StartsWith("File loaded"));
    // The 3-D view holds the passes and draws them.
    GCodeGrafic* view = frame->GetPreview();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->GetPathLists().empty());
    const long drawn = view->GetFramesDrawn();
    EXPECT_TRUE(qvtest::TickFrameUntil(frame, [&] { return view->GetFramesDrawn() > drawn; }));
    qvtest::SaveScreenshot(frame, "mainframe_wizard_preview");
    // In demo mode to its end, without an error, back at the park position.
    Start();
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
}

TEST_F(WizardFrame, OkCreatesTheProgramWhenNoneWasCreatedAndCancelWritesNothing)
{
    // Cancel: nothing written, nothing loaded.
    RunWizard([&](WizPlanen& w) {
        Fill(w);
        w.EndModal(wxID_CANCEL);
    });
    EXPECT_FALSE(fs::exists(Path()));
    EXPECT_FALSE(Loaded());
    // OK with a bad field: the one message, the dialog stays; then OK again.
    bool stayed = false;
    RunWizard([&](WizPlanen& w) {
        Fill(w);
        w.m_width->SetValue("");
        w.m_overlap->SetValue("100");
        Click(w.FindWindow(wxID_OK));
        stayed = w.IsModal();
        w.m_width->SetValue("25");
        w.m_overlap->SetValue("20");
        w.m_offset->SetSelection(3); // G55
        Click(w.FindWindow(wxID_OK));
    });
    EXPECT_TRUE(stayed);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_TRUE(g_boxes[0].Contains("Width of Workpiece B:"));
    EXPECT_TRUE(g_boxes[0].Contains("Overlapping A:"));
    FacingJob job = Job();
    job.workOffset = 55;
    EXPECT_EQ(qvtest::ReadFile(Path()), FacingProgram(job));
    EXPECT_TRUE(Loaded());
}

TEST_F(WizardFrame, TheToolPickListFillsTheToolItsDiameterAndTheG43Offset)
{
    ToolRecord t;
    t.number = 7;
    t.place = 7;
    t.dia1 = 12.5;
    t.defaultF = 900;
    t.defaultS = 15000;
    GetToolTable().AddTool(t);
    bool picked = false;
    RunWizard([&](WizPlanen& w) {
        Fill(w);
        w.m_fromList->SetValue(true);
        Click(w.m_fromList, wxEVT_RADIOBUTTON);
        EXPECT_TRUE(w.m_tool->IsEnabled());
        EXPECT_TRUE(w.m_selectTool->IsEnabled());
        EXPECT_FALSE(w.m_diameter->IsEnabled());
        w.m_useG43->SetValue(true);
        Click(w.m_useG43, wxEVT_CHECKBOX);
        EXPECT_TRUE(w.m_lengthOffset->IsEnabled());
        // The pick list runs its own modal loop inside the click.
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (SelectToolDialog* pick = OpenModal<SelectToolDialog>()) {
                poll.Stop();
                pick->list->m_selectedRow = 1; // row 0 is "no tool"
                pick->EndModal(wxID_OK);
                picked = true;
            }
        });
        poll.Start(20);
        Click(w.m_selectTool);
        poll.Stop();
        EXPECT_EQ(w.m_tool->GetValue(), "7");
        EXPECT_EQ(w.m_diameter->GetValue(), "12.5");
        EXPECT_EQ(w.m_lengthOffset->GetValue(), "7");
        Click(w.FindWindow(wxID_OK));
    });
    EXPECT_TRUE(picked);
    FacingJob job = Job();
    job.tool = 7;
    job.lengthOffset = 7;
    job.diameter = 12.5;
    job.feed = 900;
    job.speed = 15000;
    EXPECT_EQ(qvtest::ReadFile(Path()), FacingProgram(job));
}

// --- trajectory settings: the tool selection in the 3-D view -----------------------

TEST_F(WizardFrame, AnUntickedToolsPathsAreHiddenInThePreviewAndShownWhenTickedAgain)
{
    for (int n : {1, 2}) {
        ToolRecord t;
        t.number = n;
        t.place = n;
        t.dia1 = 3;
        GetToolTable().AddTool(t);
    }
    frame->GetPreview()->RefreshToolList(); // as the tool list dialog's Save does
    Open(Program("two.nc", "%\nG0 X0 Y0\nM6 T1\nG1 X10 F600\nM6 T2\nG1 Y10\nG1 X0\nM30\n"));
    ASSERT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    GCodeGrafic* view = frame->GetPreview();
    ASSERT_NE(view, nullptr);
    const auto visible = [view](int tool) {
        int shown = 0, lists = 0;
        for (const ToolPathList& l : view->GetPathLists())
            if (l.tool == tool) {
                ++lists;
                shown += l.visible ? 1 : 0;
            }
        return lists == 0 ? -1 : (shown == lists ? 1 : (shown == 0 ? 0 : 2));
    };
    ASSERT_EQ(visible(1), 1);
    ASSERT_EQ(visible(2), 1);
    for (bool tick : {false, true}) {
        SCOPED_TRACE(tick ? "ticked again" : "unticked");
        ModalScript script({[&] {
            TrajectoryDialog* d = OpenModal<TrajectoryDialog>();
            ASSERT_NE(d, nullptr);
            for (unsigned i = 0; i < d->toolList->GetCount(); ++i)
                if (reinterpret_cast<intptr_t>(d->toolList->GetClientData(i)) == 2)
                    d->toolList->Check(i, tick);
            d->EndModal(wxID_OK);
        }});
        wxCommandEvent e(wxEVT_BUTTON);
        frame->OnTrajectorySettings(e);
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(visible(1), 1);
        EXPECT_EQ(visible(2), tick ? 1 : 0);
    }
}

// --- the created program in the 3-D view ----------------------------------------------

namespace {

// The view drawing on a clock of the test's own, the machine and the axes
// left out, so that the program's paths are what it shows.
class WizardPreview : public WizardFrame {
protected:
    void BeforeFrame() override
    {
        WizardFrame::BeforeFrame();
        savedGui = guiParameters;
        guiParameters.ShowMachine = false;
        guiParameters.ShowCoordSys = false;
    }
    void AfterFrame() override
    {
        view = frame->GetPreview();
        ASSERT_NE(view, nullptr);
        view->SetClock([this] { return now; });
        for (int i = 0; i < 50 && !view->IsShownOnScreen(); ++i)
            wxTheApp->Yield(true);
        GCodeGrafic::EnableRendering();
    }
    void BeforeClose() override { GCodeGrafic::DisableRendering(); }
    void AfterClose() override
    {
        guiParameters = savedGui;
        WizardFrame::AfterClose();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            now += 5000;
            view->OnIdleRefresh();
        }
    }
    GuiParameters savedGui;
    GCodeGrafic* view = nullptr;
    int64_t now = 100000;
};

} // namespace

TEST_F(WizardPreview, TheCreatedProgramIsDrawnInThe3DView)
{
    view->SetViewMode(ViewTop);
    Frames(2);
    RunWizard([&](WizPlanen& w) {
        Fill(w);
        Click(w.m_createCode);
        w.EndModal(wxID_OK);
    });
    ASSERT_TRUE(Loaded());
    ASSERT_TRUE(view->IsProgramShown());
    Frames(2);
    view->CaptureNextFrame();
    Frames(1);
    const wxSize sz = view->GetClientSize();
    const std::vector<unsigned char>& px = view->GetCapturedFrame();
    ASSERT_EQ(px.size(), size_t(sz.x) * size_t(sz.y) * 3);
    // The picture beside the window screenshots (rows bottom up).
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    wxImage img(sz.x, sz.y);
    for (int y = 0; y < sz.y; ++y)
        std::memcpy(img.GetData() + size_t(sz.y - 1 - y) * size_t(sz.x) * 3, px.data() + size_t(y) * size_t(sz.x) * 3,
                    size_t(sz.x) * 3);
    img.SaveFile(wxString((qvtest::ScreenshotDir() / "mainframe_wizard_preview_3d.png").string()), wxBITMAP_TYPE_PNG);
    qvtest::SaveScreenshot(frame, "mainframe_wizard_preview_frame");
    // The cuts (green): the passes along X, a band wider than high (the
    // view is fitted to the whole path, the rapids from and to the park
    // position included).
    int cut = 0, minX = sz.x, maxX = -1, minY = sz.y, maxY = -1;
    for (int y = 0; y < sz.y; ++y)
        for (int x = 0; x < sz.x; ++x) {
            const unsigned char* c = &px[(size_t(y) * size_t(sz.x) + size_t(x)) * 3];
            if (c[1] > 120 && c[1] > c[0] + 60 && c[1] > c[2] + 60) {
                ++cut;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
        }
    EXPECT_GT(cut, 50);
    EXPECT_GT(maxX - minX, 2 * (maxY - minY));
    EXPECT_GT(maxY - minY, 2); // three passes, apart
    EXPECT_EQ(view->GetGlErrorCount(), 0);
}
