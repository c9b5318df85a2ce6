// The preview rebuild of the main window in demo mode with programs that
// never end or are very long: the window keeps answering, the preview stops
// at its bound with a note and the program can still be run, a close of the
// window ends the rebuild; a line longer than the reader takes is refused at
// the load.
#include "gui/mainframe/quorvane2frame.h"

#include "gui/listing/textdisplay.h"
#include "gui/operation/prgexecstate.h"
#include "gui/operation/progressdialog.h"
#include "gui/panels/messagelist.h"
#include "gui/preview/gcodegrafic.h"
#include "interp/textcontrol.h"
#include "motion/machinestate.h"
#include "tests/common/screenshot.h"
#include "tests/gui/mainframe/programframe.h"
#include "tests/gui/mainframe/runloop.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/statusbr.h>

#include <chrono>
#include <string>

namespace {

using qvtest::HasLine;

// The rebuild's clock runs 30 ms a read: the window answers every fourth
// read of it.
class ClockFrame : public qvtest::ProgramTestFrame {
public:
    using ProgramTestFrame::ProgramTestFrame;
    int64_t now = 0;
    int reads = 0;

protected:
    int64_t RebuildClockMs() override
    {
        ++reads;
        return now += 30;
    }
};

class RebuildFrame : public qvtest::ProgramFrameTest<ClockFrame> {
protected:
    // Opens `text` with an event waiting that notes whether it was served
    // while the rebuild ran.
    bool OpenAndAnswer(const std::string& name, const std::string& text)
    {
        bool servedDuringRebuild = false;
        frame->CallAfter([&] { servedDuringRebuild = frame->IsRebuildRunning(); });
        Open(Program(name, text));
        wxTheApp->ProcessPendingEvents();
        return servedDuringRebuild;
    }
};

const char* const kLoop = "%\nG90 G1 X1 F1000\nG1 X0\nREWIND\n";
const char* const kNextPartLoop = "%\nG90 G0 Z5\nG1 X10 F1000\nG1 Y10\nG1 X0 Y0\nM0\nREWIND\n";

} // namespace

// A program that loops (REWIND at its end, with or without an M0 before it)
// is previewed up to the bound, of blocks or of path elements, with the
// window answering meanwhile; the note says that the preview is incomplete,
// there is no estimate, and the program can be started (and stopped).
TEST_F(RebuildFrame, ALoopingProgramIsPreviewedToItsBoundAndCanBeRun)
{
    struct Case {
        const char* name;
        const char* text;
        long long blocks;
        long segments;
    };
    const Case cases[] = {
        {"nextpart.nc", kNextPartLoop, 100000000, 200000},
        {"loop.nc", kLoop, 256000, 100000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame->SetPreviewBounds(c.blocks, c.segments);
        frame->GetMessageList()->Clear();
        EXPECT_TRUE(OpenAndAnswer(c.name, c.text));
        EXPECT_FALSE(frame->IsRebuildRunning());
        EXPECT_TRUE(frame->IsPreviewIncomplete());
        EXPECT_GT(frame->reads, 4);
        if (c.blocks < 100000000) {
            EXPECT_EQ(frame->GetRebuildBlocks(), c.blocks);
        } else {
            EXPECT_GE(frame->GetPreview()->GetSegmentCount(), c.segments);
            EXPECT_LT(frame->GetPreview()->GetSegmentCount(), c.segments + 300);
        }
        EXPECT_TRUE(HasLine(*frame->GetMessageList(), "The program may loop: its preview stopped after"));
        EXPECT_FALSE(HasLine(*frame->GetMessageList(), "user break"));
        EXPECT_NE(frame->GetProgramList()->GetMode(), TextDisplay::ModeError);
        EXPECT_FALSE(frame->GetStatusBar()->GetStatusText(3).Contains("Estimated"))
            << frame->GetStatusBar()->GetStatusText(3);
        EXPECT_TRUE(frame->GetRunState().CanStart());
        EXPECT_TRUE(frame->IsEnabled());
    }
    qvtest::SaveScreenshot(frame, "mainframe_preview_bound");
    // It runs on the machine until the operator stops it.
    frame->SetPreviewBounds(Quorvane2Frame::DefaultPreviewBlockLimit(), Quorvane2Frame::DefaultPreviewSegmentLimit());
    Start();
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    ASSERT_TRUE(qvtest::TickFrameUntil(frame, [&] { return frame->GetBackEnd()->GetCursor() > 1; }));
    Command(Quorvane2Frame::ID_STOP, wxEVT_BUTTON);
    ASSERT_TRUE(RunToEnd());
    EXPECT_FALSE(frame->GetRunState().IsRunning());
}

// Abort in the progress window of a looping program's preview: the message
// names the line where the preview stopped (the program has four), not the
// line an earlier program stopped at.  Closing the program gives the
// preview's memory back.
TEST_F(RebuildFrame, AnAbortedPreviewNamesItsOwnLineAndAClosedProgramKeepsNoPaths)
{
    GetCurrentState()->SetCurrentLine(102); // where an earlier program stopped
    frame->GetMessageList()->Clear();
    bool aborted = false;
    frame->CallAfter([&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<ProgressDialog*>(w)) {
                wxCommandEvent e;
                d->OnAbort(e);
                aborted = true;
            }
    });
    Open(Program("loop.nc", kLoop));
    ASSERT_TRUE(aborted);
    EXPECT_FALSE(frame->IsRebuildRunning());
    EXPECT_FALSE(HasLine(*frame->GetMessageList(), "user break line 102"));
    bool named = false;
    for (int line = 2; line <= 4; ++line)
        named = named || HasLine(*frame->GetMessageList(), "user break line " + std::to_string(line));
    EXPECT_TRUE(named) << "the break names a line of the looping program";
    GCodeGrafic* preview = frame->GetPreview();
    ASSERT_GT(preview->GetPathSink().VertexCount(), 0);

    Command(Quorvane2Frame::ID_FILE_CLOSE, wxEVT_MENU);
    EXPECT_EQ(preview->GetPathSink().VertexCount(), 0);
    EXPECT_EQ(preview->GetPathSink().BufferBytes(), 0u);
    EXPECT_EQ(preview->GetProgramTrace().Bytes(), 0u);
}

// The window's close during the rebuild of a looping program ends the
// rebuild at once and closes the window after it.
TEST_F(RebuildFrame, ACloseDuringTheRebuildEndsItAndTheWindow)
{
    frame->CallAfter([this] { frame->Close(false); });
    Open(Program("loop.nc", kLoop));
    EXPECT_FALSE(frame->IsRebuildRunning());
    EXPECT_LT(frame->GetRebuildBlocks(), 200000);
    EXPECT_FALSE(frame->IsPreviewIncomplete());
    EXPECT_FALSE(frame->IsClosing());
    // The close goes on once the rebuild has returned.
    wxTheApp->ProcessPendingEvents();
    EXPECT_TRUE(frame->IsClosing());
    if (wxPendingDelete.Member(frame))
        wxPendingDelete.DeleteObject(frame); // the fixture deletes it
}

// Four million moves in a seven-line program are previewed whole, the window
// answering all the while; the estimate is the preview's time.
TEST_F(RebuildFrame, FourMillionMovesArePreviewedWhole)
{
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(OpenAndAnswer("repeat.nc", "%\nG90 G1 X0 Y0 F6000\nREPEAT=2000000\nG1 X10\nG1 X0\nNEXT\nM30\n"));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_FALSE(frame->IsPreviewIncomplete());
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    EXPECT_GE(frame->GetPreview()->GetSegmentCount(), 4000000);
    EXPECT_GT(frame->reads, 100);
    EXPECT_TRUE(frame->GetRunState().CanStart());
    // 4e6 moves of 10 mm at 6 m/min: 111 h 6 min 40 s.
    EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(3).StartsWith("Estimated time: 111:06:"))
        << frame->GetStatusBar()->GetStatusText(3);
    RecordProperty("rebuild_seconds", std::to_string(seconds));
}

// A line longer than the reader takes is refused at the load with its
// number and the limit, alone (no word of a missing "%"), and the title and
// the status bar do not name the file as loaded; a line at the limit is read.
TEST_F(RebuildFrame, ALineLongerThanTheLimitIsRefusedWithItsNumber)
{
    const int limit = TextControl::kMaxLineLength;
    const std::string atLimit = "(" + std::string(limit - 2, 'x') + ")";
    Open(Program("long.nc", "%\nG0 X1\n" + atLimit + "\n(" + std::string(limit, 'y') + ")\nM30\n"));
    const wxString expected = wxString::Format("line 4 is longer than %d characters", limit);
    EXPECT_TRUE(HasLine(*frame->GetMessageList(), expected));
    EXPECT_FALSE(HasLine(*frame->GetMessageList(), "'%'-sign missing"));
    EXPECT_FALSE(frame->GetTitle().Contains("long.nc")) << frame->GetTitle();
    EXPECT_FALSE(frame->GetStatusBar()->GetStatusText(0).StartsWith("File loaded"))
        << frame->GetStatusBar()->GetStatusText(0);
    EXPECT_FALSE(frame->GetRunState().CanStart());
    EXPECT_EQ(frame->GetProgramList()->GetVisibleLineCount(), 0);
    frame->GetMessageList()->Clear();
    Open(Program("fits.nc", "%\nG0 X1\n" + atLimit + "\nM30\n"));
    EXPECT_FALSE(HasLine(*frame->GetMessageList(), "longer than"));
    EXPECT_TRUE(frame->GetRunState().CanStart());
    EXPECT_TRUE(frame->GetTitle().Contains("fits.nc")) << frame->GetTitle();
}
