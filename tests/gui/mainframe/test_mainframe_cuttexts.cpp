// Texts of the main window that a user met cut or wrong, in demo mode: the
// Diagnostics page's signal lists, the Jog/Setup speed list after new
// settings, the program listing's last line in a maximised window, the
// status bar's loaded file, the MDI window's button, and the title of the
// reconnect's progress window.  Each view is saved as a screenshot.
#include "gui/mainframe/quorvane2frame.h"

#include "config/language.h"
#include "gui/listing/textdisplay.h"
#include "gui/mainframe/mainpages.h"
#include "gui/mainframe/statusdisplay.h"
#include "gui/operation/mdidialog.h"
#include "gui/operation/progressdialog.h"
#include "io/iomapping.h"
#include "io/iopins.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/common/windowmanager.h"
#include "tests/gui/mainframe/firststartchoices.h"
#include "tests/gui/mainframe/layoutcheck.h"
#include "tests/gui/mainframe/programframe.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/eventfilter.h>
#include <wx/listbox.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

// The window after a first start with the set of the README's walk
// through, "Mill > Router 600x400".
class CutTexts : public qvtest::ProgramFrameTest<> {
protected:
    void BeforeFrame() override { qvtest::FirstStartWithSet("Mill/Router 600x400.ini"); }
    void AfterClose() override
    {
        qvtest::ProgramFrameTest<>::AfterClose();
        LoadLanguage("");
    }
    // The window's least size, 1024 x 768, and the whole screen (a
    // maximised window).
    std::vector<wxSize> Sizes() const { return {wxSize(1024, 768), wxGetDisplaySize()}; }
    void AtSize(const wxSize& size)
    {
        frame->SetSize(wxRect(wxPoint(0, 0), size));
        frame->Layout();
        wxTheApp->Yield(true);
    }
    void ShowPage(int page)
    {
        frame->GetNotebook()->SetSelection(page);
        wxTheApp->Yield(true);
        frame->Timer1Tick();
        wxTheApp->Yield(true);
    }
};

// The Diagnostics page's input and output lists show each signal's whole
// name ("#I1   emergency stop", "#O3   spindle forward") at the window's
// least size and on the whole screen.
TEST_F(CutTexts, TheDiagnosticsListsShowEverySignalsWholeName)
{
    IoMapping& io = GetIoMapping();
    ASSERT_TRUE(io.AssignInput(1, IoPin(IoPin::KindNet, 11, 0, 0, 0), true, wxString()));
    ASSERT_TRUE(io.AssignInput(2, IoPin(IoPin::KindNet, 12, 0, 0, 0), false, wxString()));
    ASSERT_TRUE(io.AssignOutput(3, IoPin(IoPin::KindNet, 3, 0, 0, 0), wxString()));
    ASSERT_TRUE(io.AssignOutput(8, IoPin(IoPin::KindNet, 8, 0, 0, 0), wxString()));
    frame->FillIoList();
    for (const wxSize size : Sizes()) {
        AtSize(size);
        ShowPage(MainPages::Diagnostics);
        const std::string where = wxString::Format("%dx%d", size.x, size.y).utf8_string();
        qvtest::SaveScreenshot(frame, "cuttexts_diagnostics_" + where);
        for (wxCheckListBox* list : {frame->GetInputList(), frame->GetOutputList()}) {
            ASSERT_GT(list->GetCount(), 1u);
            // What the toolkit's list needs for its longest name (the check
            // box, the text and their padding) against what it is given.
            GtkWidget* tree = gtk_bin_get_child(GTK_BIN(list->GetHandle()));
            ASSERT_TRUE(GTK_IS_TREE_VIEW(tree));
            gint least = 0, natural = 0;
            gtk_widget_get_preferred_width(tree, &least, &natural);
            GtkAllocation given;
            gtk_widget_get_allocation(tree, &given);
            wxString longest;
            for (unsigned i = 0; i < list->GetCount(); ++i)
                if (list->GetTextExtent(list->GetString(i)).x > list->GetTextExtent(longest).x)
                    longest = list->GetString(i);
            EXPECT_GE(given.width, natural) << where << ": \"" << longest << "\" is cut";
        }
        for (const std::string& f : qvtest::LayoutFaults(frame->GetPages().page[MainPages::Diagnostics]))
            ADD_FAILURE() << where << ": " << f;
    }
    EXPECT_TRUE(frame->GetInputList()->GetString(0).Contains("emergency stop"));
}

// New settings with every jog speed and the rapid row (as "Import
// settings" gives them): the speed list shows each of its rows, the last
// one too, without a scroll bar.
TEST_F(CutTexts, TheJogSpeedListShowsItsLastRowAfterNewSettings)
{
    MachineParams& mp = GetMachineParams();
    for (const wxSize size : Sizes()) {
        // The window as the user has it; then the new settings, with no
        // size change after them.
        AtSize(size);
        ShowPage(MainPages::JogSetup);
        mp.JogRapid = true;
        const double speeds[] = {2, 10, 25, 50, 250}; // mm/s
        for (int i = 0; i < 5; ++i)
            mp.JogSpeed[i] = speeds[i] * (size.x > 1024 ? 2 : 1);
        mp.MaxFeed = std::max(mp.MaxFeed, 1000.0);
        frame->ApplyConfiguration();
        wxTheApp->Yield(true);
        ShowPage(MainPages::JogSetup);
        const std::string where = wxString::Format("%dx%d", size.x, size.y).utf8_string();
        wxListBox* list = frame->GetPages().jogSpeedList;
        ASSERT_EQ(list->GetCount(), 6u);
        // The toolkit's list: the height of all its rows against the height
        // it is given.
        GtkWidget* tree = gtk_bin_get_child(GTK_BIN(list->GetHandle()));
        ASSERT_TRUE(GTK_IS_TREE_VIEW(tree));
        gint least = 0, natural = 0;
        GtkAllocation given{};
        // (The toolkit measures and lays out the new rows in its idle
        // time: a moment for that, as a user's eye gives it.)
        for (int wait = 0; wait < 40; ++wait) {
            gtk_widget_get_preferred_height(tree, &least, &natural);
            gtk_widget_get_allocation(tree, &given);
            if (given.height >= natural)
                break;
            wxMilliSleep(25);
            wxTheApp->Yield(true);
        }
        EXPECT_GE(given.height, natural) << where << ": the last row \"" << list->GetString(5) << "\" is cut";
        qvtest::SaveScreenshot(frame, "cuttexts_jogspeeds_" + where);
        for (const std::string& f : qvtest::LayoutFaults(frame->GetPages().page[MainPages::JogSetup]))
            ADD_FAILURE() << where << ": " << f;
    }
}

// A program longer than the listing, in the maximised window: its last
// line, once current, is whole inside the list.
TEST_F(CutTexts, TheListingShowsItsLastLineInTheMaximisedWindow)
{
    std::string text = "%\n";
    for (int i = 1; i <= 200; ++i)
        text += "G1 X" + std::to_string(i % 50) + " Y" + std::to_string(i % 30) + " F1000\n";
    text += "M30\n";
    Open(Program("long_listing.nc", text));
    TextDisplay* listing = frame->GetProgramList();
    ASSERT_GT(listing->GetItemCount(), 100);
    for (const wxSize size : Sizes()) {
        AtSize(size);
        ShowPage(MainPages::Program);
        const std::string where = wxString::Format("%dx%d", size.x, size.y).utf8_string();
        const long last = listing->GetItemCount() - 1;
        listing->SetCurrentLine(static_cast<int>(last) + 1);
        wxTheApp->Yield(true);
        wxRect row;
        ASSERT_TRUE(listing->GetItemRect(last, row));
        EXPECT_GE(row.y, 0) << where;
        EXPECT_LE(row.GetBottom(), listing->GetClientSize().y) << where << ": the last line is cut";
        EXPECT_LE(listing->GetScreenRect().GetBottom(), frame->GetScreenRect().GetBottom()) << where;
        // The list ends inside its page.
        wxWindow* page = frame->GetPages().page[MainPages::Program];
        EXPECT_LE(listing->GetScreenRect().GetBottom(), page->GetScreenRect().GetBottom()) << where;
        qvtest::SaveScreenshot(frame, "cuttexts_listing_" + where);
    }
}

// The same window under a real window manager (openbox): a maximise and
// its undoing go through the manager, which sizes the window later, in its
// own time.
class CutTextsUnderWm : public CutTexts {
protected:
    void BeforeFrame() override
    {
        wm = std::make_unique<qvtest::WindowManager>();
        CutTexts::BeforeFrame();
    }
    void AfterClose() override
    {
        CutTexts::AfterClose();
        wm.reset();
    }
    // Maximises the window (or undoes it) and waits until the manager has
    // given it its size: the state as asked and the size still for a while.
    bool SetMaximised(bool on)
    {
        frame->Maximize(on);
        wxSize last = frame->GetSize();
        auto stillSince = std::chrono::steady_clock::now();
        const auto end = stillSince + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            wxMilliSleep(20);
            wxTheApp->Yield(true);
            if (frame->GetSize() != last) {
                last = frame->GetSize();
                stillSince = std::chrono::steady_clock::now();
            } else if (frame->IsMaximized() == on &&
                       std::chrono::steady_clock::now() - stillSince > std::chrono::milliseconds(500)) {
                return true;
            }
        }
        return false;
    }
    std::unique_ptr<qvtest::WindowManager> wm;
};

// A program longer than the listing, its last line current, in a window
// the manager maximises: before the maximise, while maximised, and when
// the maximise is undone (the listing gets shorter) the last line is whole
// inside the list.
TEST_F(CutTextsUnderWm, TheListingShowsItsLastLineWhenTheWindowManagerMaximises)
{
    ASSERT_TRUE(wm->Managing()) << wm->Error();
    std::string text = "%\n";
    for (int i = 1; i <= 200; ++i)
        text += "G1 X" + std::to_string(i % 50) + " Y" + std::to_string(i % 30) + " F1000\n";
    text += "M30\n";
    Open(Program("long_listing.nc", text));
    ShowPage(MainPages::Program);
    TextDisplay* listing = frame->GetProgramList();
    ASSERT_GT(listing->GetItemCount(), 100);
    const long last = listing->GetItemCount() - 1;
    struct Step {
        const char* name;
        bool maximised;
        bool setLineFirst; // the line made current before the change
    };
    const Step steps[] = {
        {"maximised_after_the_line", true, true},
        {"restored_after_the_line", false, true},
        {"maximised_then_the_line", true, false},
        {"restored_then_the_line", false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.setLineFirst) {
            listing->SetCurrentLine(1);
            wxTheApp->Yield(true);
            listing->SetCurrentLine(static_cast<int>(last) + 1);
            wxTheApp->Yield(true);
        }
        ASSERT_TRUE(SetMaximised(step.maximised));
        if (!step.setLineFirst) {
            listing->SetCurrentLine(1);
            wxTheApp->Yield(true);
            listing->SetCurrentLine(static_cast<int>(last) + 1);
        }
        for (int i = 0; i < 10; ++i) {
            wxMilliSleep(20);
            wxTheApp->Yield(true);
        }
        wxRect row;
        ASSERT_TRUE(listing->GetItemRect(last, row));
        EXPECT_GE(row.y, 0);
        EXPECT_LE(row.GetBottom(), listing->GetClientSize().y) << "the last line is cut or out of view";
        EXPECT_LE(listing->GetScreenRect().GetBottom(), frame->GetScreenRect().GetBottom());
        for (int i = 0; i < 15; ++i) { // the toolkit draws the new layout
            wxMilliSleep(20);
            wxTheApp->Yield(true);
        }
        qvtest::SaveScreen(std::string("cuttexts_listing_wm_") + step.name);
        qvtest::SaveScreenshot(frame, std::string("cuttexts_listing_wm_window_") + step.name);
    }
}

// The status bar names the loaded file with "File loaded:" whole and the
// file name whole; the folder is shortened when the field is too narrow
// (and the name's middle when not even it fits), also after the window
// changes its size: the bar itself cuts nothing.
TEST_F(CutTexts, TheStatusBarShowsFileLoadedAndTheFileName)
{
    const std::string deep = "a folder with a long name/another long folder name/and one more folder";
    std::filesystem::create_directories(tmp.path() / deep);
    const auto p = tmp.path() / deep / "first_test_gcode.nc";
    qvtest::WriteFile(p, "%\nG1 X10 F1000\nM30\n");
    Open(p);
    for (const wxSize size : {Sizes()[0], Sizes()[1], Sizes()[0]}) {
        AtSize(size);
        const std::string where = wxString::Format("%dx%d", size.x, size.y).utf8_string();
        wxTheApp->Yield(true);
        wxStatusBar* bar = frame->GetStatusBar();
        const wxString shown = bar->GetStatusText(0);
        wxRect field;
        ASSERT_TRUE(bar->GetFieldRect(0, field));
        EXPECT_TRUE(shown.StartsWith("File loaded: ")) << where << ": " << shown;
        // The whole name when the words and the name fit, else its type.
        if (bar->GetTextExtent("File loaded: first_test_gcode.nc").x + 8 <= field.width)
            EXPECT_TRUE(shown.EndsWith("first_test_gcode.nc")) << where << ": " << shown;
        else
            EXPECT_TRUE(shown.EndsWith(".nc")) << where << ": " << shown;
        // No field shortens its text any more (field 0 included).
        for (const std::string& f : qvtest::StatusBarFaults(bar, 8, {}))
            ADD_FAILURE() << where << ": " << f;
        qvtest::SaveScreenshot(frame, "cuttexts_statusbar_" + where);
    }
}

// The MDI window shows its button's whole label, "Stop MDI Command".
TEST_F(CutTexts, TheMdiWindowShowsItsWholeStopButton)
{
    frame->OpenMdi();
    MdiDialog* mdi = frame->GetMdiWindow();
    ASSERT_NE(mdi, nullptr);
    wxTheApp->Yield(true);
    wxButton* stop = mdi->GetStopButton();
    EXPECT_EQ(stop->GetLabel(), "Stop MDI Command");
    // The label with the button's own padding: its best size.
    stop->InvalidateBestSize();
    const wxSize best = stop->GetBestSize();
    EXPECT_GE(stop->GetSize().x, best.x);
    EXPECT_GE(stop->GetSize().y, best.y);
    EXPECT_LE(stop->GetRect().GetBottom(), mdi->GetClientSize().y);
    for (const std::string& f : qvtest::LayoutFaults(mdi))
        ADD_FAILURE() << f;
    qvtest::SaveScreenshot(mdi, "cuttexts_mdi");
    mdi->Close();
}

// The progress window of a reconnect (a double click on the status
// picture) is titled as a connection, not "Open file".
TEST_F(CutTexts, TheReconnectsProgressWindowIsTitledAsAConnection)
{
    struct Titles : public wxEventFilter {
        std::vector<wxString> seen;
        int FilterEvent(wxEvent& e) override
        {
            if (e.GetEventType() == wxEVT_SHOW)
                if (auto* p = dynamic_cast<ProgressDialog*>(e.GetEventObject()))
                    seen.push_back(p->GetTitle());
            return Event_Skip;
        }
    } titles;
    GetGeneralParams().DemoMode = 1;
    frame->GetStatusLogic().lastEstopState = -1;
    wxEvtHandler::AddFilter(&titles);
    wxMouseEvent click(wxEVT_LEFT_DCLICK);
    frame->OnReconnect(click);
    wxEvtHandler::RemoveFilter(&titles);
    ASSERT_FALSE(titles.seen.empty()) << "no progress window";
    EXPECT_EQ(titles.seen[0], "Connect module");
}

} // namespace
