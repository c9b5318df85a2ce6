// What the main window says about runs in demo mode: the progress of a
// finished program, the estimate after a failed load and from a chosen line,
// the end of an MDI run that failed or was stopped, the status bar after an
// MDI run, CALL of a file named in other letter case, and the folder the
// program chooser starts in.
#include "gui/mainframe/quorvane2frame.h"

#include "config/paths.h"
#include "gui/listing/textdisplay.h"
#include "gui/operation/prgexecstate.h"
#include "gui/panels/coorddisplay.h"
#include "gui/state/guiparameters.h"
#include "gui/panels/messagelist.h"
#include "machine/generalparams.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/gui/mainframe/programframe.h"
#include "tests/gui/mainframe/runloop.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/statusbr.h>
#include <wx/utils.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;
using qvtest::HasLine;

class RunTexts : public qvtest::ProgramFrameTest<> {
protected:
    void BeforeFrame() override
    {
        savedMacroDir = GetGeneralParams().MacroDir;
        fs::create_directories(tmp.path() / "macros");
        GetGeneralParams().MacroDir = wxString::FromUTF8((tmp.path() / "macros").string());
    }
    void AfterClose() override
    {
        ProgramFrameTest::AfterClose();
        GetGeneralParams().MacroDir = savedMacroDir;
    }
    wxString Field(int n) { return frame->GetStatusBar()->GetStatusText(n); }
    double Shown(int axis)
    {
        double v = -1e9;
        frame->GetPages().coordDisplay[MainPages::Program]->GetAxisValue(axis)->GetValue().ToCDouble(&v);
        return v;
    }
    MessageRing& Messages() { return *frame->GetMessageList(); }
    bool Mdi(const wxString& line)
    {
        Messages().Clear();
        frame->ExecuteMdiCommand(line);
        return qvtest::SettleFrame(frame);
    }
    wxString savedMacroDir;
};

} // namespace

// A program whose lines after its last block ("%") are never reached shows
// all of its lines done at its end, with M30 and without.
TEST_F(RunTexts, AFinishedProgramShowsAllItsLines)
{
    for (const char* text : {"%\nG0 X10\nG0 Y5\nM2\n%\n", "%\nG0 X10\nG0 Y5\nM30\n%\n"}) {
        SCOPED_TRACE(text);
        Open(Program("part.nc", text));
        Start();
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(Field(2), ProgressText(5, 5));
        EXPECT_TRUE(Field(2).Contains("100")) << Field(2);
    }
}

// A load that fails leaves no estimate of the program before it; the
// estimate of a run from a line counts from that line.
TEST_F(RunTexts, TheEstimateIsThatOfTheLoadedProgramFromTheChosenLine)
{
    // 100 mm at 600 mm/min twice: 10 s each.
    Open(Program("part.nc", "%\nG90 G1 X100 F600\nG1 X0\nM30\n"));
    EXPECT_EQ(Field(3), "Estimated time: 00:00:20 ");
    frame->SelectStartLine(3);
    EXPECT_EQ(Field(3), "Estimated time: 00:00:10 ");
    Command(Quorvane2Frame::ID_REWIND, wxEVT_BUTTON);
    EXPECT_EQ(Field(3), "Estimated time: 00:00:20 ");
    Open(Program("bad.nc", "%\nG1 X10 F600\nG777\nM30\n"));
    EXPECT_FALSE(frame->GetRunState().CanStart());
    EXPECT_FALSE(Field(3).Contains("Estimated")) << Field(3);
}

// A failed MDI line is reported with its error and does not say it
// completed; a file named in CALL is found whatever the case of its letters
// (the MDI line is upper-cased); the status bar shows the MDI run's own
// line and time, and the program's again when the program runs.
TEST_F(RunTexts, AnMdiRunSaysHowItEnded)
{
    ASSERT_TRUE(Mdi("CALL \"NOSUCH.TXT\""));
    EXPECT_TRUE(HasLine(Messages(), "Subprogram file not found"));
    EXPECT_TRUE(HasLine(Messages(), "Stopped by an error at: "));
    EXPECT_FALSE(HasLine(Messages(), "Completed at: "));

    qvtest::WriteFile(tmp.path() / "macros" / "User01.txt", "%\nG90 G0 X7\nM99\nSimulation\nG90 G0 X7\nM99\n");
    ASSERT_TRUE(Mdi("CALL \"USER01.TXT\""));
    EXPECT_FALSE(HasLine(Messages(), "not found"));
    EXPECT_TRUE(HasLine(Messages(), "Completed at: "));
    AxisVector pos;
    frame->GetWorkPosition(&pos);
    EXPECT_NEAR(pos[0], 7, 1e-6);

    Open(Program("part.nc", "%\nG90 G0 X10\nG0 Y5\nM30\n"));
    Start();
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(Field(2), ProgressText(4, 4));
    ASSERT_TRUE(Mdi("G90 G0 X3"));
    EXPECT_EQ(Field(2), ProgressText(1, 1));
    EXPECT_TRUE(Field(3).StartsWith("Elapsed time: 00:00:0")) << Field(3);
    Start();
    EXPECT_TRUE(qvtest::TickFrameUntil(frame, [&] { return Field(2) != ProgressText(1, 1); }));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Field(2), ProgressText(4, 4));
}

// The operator's stop ends a program run and an MDI run as stopped, not as
// stopped by an error.
TEST_F(RunTexts, AStopByTheOperatorIsNoError)
{
    // The test clock lets the worker run as fast as it can: a loaded
    // machine could finish the whole program before the stop is given.  Once
    // it has moved 10 mm the machine waits for the stop.
    BackEnd* be = frame->GetBackEnd();
    struct Hold {
        std::atomic<bool> stopGiven{true};
        std::atomic<double> fromX{0};
    };
    const auto held = std::make_shared<Hold>(); // the worker's copy outlives a failed test
    auto hold = [&] {
        AxisVector at;
        be->GetActualPosition(at);
        held->fromX = at[0];
        held->stopGiven = false;
    };
    struct Unwatch {
        simtest::TestClock& c;
        Hold& h;
        ~Unwatch()
        {
            h.stopGiven = true;
            c.onSleep = nullptr;
        }
    } unwatch{clock, *held};
    clock.onSleep = [held, be](long, int) {
        AxisVector at;
        be->GetActualPosition(at);
        while (!held->stopGiven.load() && std::abs(at[0] - held->fromX.load()) > 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };

    Open(Program("long.nc", "%\nG90 G1 X100 F100\nG1 X0\nM30\n"));
    hold();
    Start();
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    ASSERT_TRUE(qvtest::TickFrameUntil(frame, [&] { return be->GetCursor() >= 2; }));
    Messages().Clear();
    held->stopGiven = true;
    Command(Quorvane2Frame::ID_STOP, wxEVT_BUTTON);
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(HasLine(Messages(), "Stopped at: "));
    EXPECT_FALSE(HasLine(Messages(), "Stopped by an error at: "));
    EXPECT_FALSE(HasLine(Messages(), "Completed at: "));

    Messages().Clear();
    hold();
    frame->ExecuteMdiCommand("G90 G1 X90 F1");
    ASSERT_EQ(frame->GetManualAction(), 2);
    held->stopGiven = true;
    frame->StopMdiCommand();
    ASSERT_TRUE(qvtest::SettleFrame(frame));
    EXPECT_TRUE(HasLine(Messages(), "Stopped at: "));
    EXPECT_FALSE(HasLine(Messages(), "error"));
    EXPECT_FALSE(HasLine(Messages(), "Completed at: "));
}

// "Open NC-File..." starts in the user's home until a file was opened, then
// in the folder of the last file opened, however it was opened.
TEST_F(RunTexts, TheProgramChooserStartsAtHomeThenInTheLastFolder)
{
    EXPECT_EQ(Quorvane2Frame::NcFileFolder(wxString()), wxGetHomeDir());
    EXPECT_EQ(Quorvane2Frame::NcFileFolder(wxString::FromUTF8((tmp.path() / "gone").string())), wxGetHomeDir());
    fs::create_directories(tmp.path() / "jobs");
    const fs::path part = Program("jobs/part.nc", "%\nG0 X1\nM30\n");
    Open(part);
    const wxString folder = wxString::FromUTF8((tmp.path() / "jobs").string());
    EXPECT_EQ(guiParameters.NcFilePath, folder);
    EXPECT_EQ(Quorvane2Frame::NcFileFolder(guiParameters.NcFilePath), folder);
}

// During the approach of a run from a chosen line the list and the status
// bar show the chosen line, not the one the last run ended in.
TEST_F(RunTexts, TheApproachOfARunFromALineShowsTheChosenLine)
{
    Open(Program("part.nc", "%\nG90 G1 X10 F6000\nG1 X20\nG1 X30 F1\nG1 X40\nM30\n"));
    Start();
    ASSERT_TRUE(RunToEnd(std::chrono::seconds(120)));
    const int stale = frame->GetBackEnd()->GetCursor();
    ASSERT_NE(stale, 4);
    frame->SelectStartLine(4);
    frame->runFromChoice = 2;
    Start();
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    frame->Timer1Tick();
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    if (frame->GetBackEnd()->GetCursor() == stale) {
        EXPECT_EQ(frame->GetProgramList()->GetCurrentLine(), 4);
        EXPECT_EQ(Field(2), ProgressText(4, 6));
    }
    Command(Quorvane2Frame::ID_STOP, wxEVT_BUTTON);
    ASSERT_TRUE(RunToEnd());
}

// The shipped resume macro approaches the start point under G53; meanwhile
// the coordinate display shows the position and the coordinate system the
// program works in at the chosen line, not machine coordinates.
TEST_F(RunTexts, TheApproachOfARunFromALineShowsTheProgramsCoordinates)
{
    fs::copy_file(fs::path(QV_SOURCE_DIR) / "resources" / "macros" / "Mill" / "PrgResume.txt",
                  tmp.path() / "macros" / "PrgResume.txt");
    // G55 lies at X200 Y20 Z-10 on the test machine.
    Open(Program("part.nc", "%\nG55 G90 G0 X10 Y0 Z0\nG1 X20 F600\nG1 X30\nG1 X40\nM30\n"));
    Start();
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(State().GetCurrTransNum(), 2);
    wxChoice* system = frame->GetPages().coordChoice[MainPages::Program];
    frame->SelectStartLine(4);
    frame->runFromChoice = 2;
    clock.realUs = 2000;
    Start();
    const bool underG53 = qvtest::TickFrameUntil(frame, [&] {
        return State().GetCurrTransNum() == 0 || !frame->GetRunState().IsRunning();
    });
    frame->Timer1Tick();
    const bool approaching = underG53 && State().GetCurrTransNum() == 0 && frame->GetRunState().IsRunning();
    const double x = Shown(0), y = Shown(1);
    const int shownSystem = system->GetSelection();
    qvtest::SaveScreenshot(frame, "runtexts_approach");
    clock.realUs = 0;
    ASSERT_TRUE(approaching);
    EXPECT_NEAR(y, 0, 1e-3);
    EXPECT_GE(x, 20 - 1e-3);
    EXPECT_LE(x, 40 + 1e-3);
    EXPECT_EQ(shownSystem, 2);
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    EXPECT_NEAR(Shown(0), 40, 1e-3);
    EXPECT_EQ(system->GetSelection(), 2);
}

// A user macro without the part for this machine (here the "Simulation"
// section of demo mode) says so and its run does not count as completed;
// the part of the other machine does not run in its place.
TEST_F(RunTexts, AUserMacroWithoutAPartForThisMachineSaysSo)
{
    qvtest::WriteFile(tmp.path() / "macros" / "User02.txt", "#LABEL Real machine only\n%\nG90 G0 X9\nM99\n");
    ASSERT_TRUE(Mdi("CALL \"User02.txt\""));
    EXPECT_TRUE(HasLine(Messages(), "The macro User02.txt has no part for this machine (no \"Simulation\" section)"));
    EXPECT_FALSE(HasLine(Messages(), "Completed at: "));
    EXPECT_TRUE(HasLine(Messages(), "Stopped by an error at: "));
    AxisVector pos;
    frame->GetWorkPosition(&pos);
    EXPECT_NEAR(pos[0], 0, 1e-6);
    // Without any part at all the same.
    qvtest::WriteFile(tmp.path() / "macros" / "User03.txt", "G90 G0 X9\nM99\n");
    ASSERT_TRUE(Mdi("CALL \"User03.txt\""));
    EXPECT_TRUE(HasLine(Messages(), "The macro User03.txt has no part for this machine"));
    EXPECT_FALSE(HasLine(Messages(), "Completed at: "));
}
