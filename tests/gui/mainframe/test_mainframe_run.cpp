// The program commands of the main window in demo mode: the start's
// variables, the line choice and "Rewind", the error report in the program
// list, "Close NC-File", the work offsets a program uses, the program
// filters at the load, the hot-key start and the question dialog's limits.
#include "gui/cam/importconstrucam.h"
#include "gui/mainframe/askmsgdialog.h"
#include "gui/mainframe/quorvane2frame.h"

#include "cam/importfilter.h"
#include "gui/listing/textdisplay.h"
#include "gui/operation/mdidialog.h"
#include "gui/operation/prgexecstate.h"
#include "gui/panels/gui_handler.h"
#include "gui/panels/messagelist.h"
#include "gui/preview/gcodegrafic.h"
#include "motion/askmsgrequest.h"
#include "config/configfiles.h"
#include "config/formatting.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/machinestate.h"
#include "tests/common/screenshot.h"
#include "tests/cam/fakeconstrucam.h"
#include "tests/common/testutil.h"
#include "tests/gui/mainframe/demoframe.h"
#include "tests/gui/mainframe/programframe.h"
#include "tests/gui/mainframe/runloop.h"
#include "tests/sim/simenv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/app.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>

#include <atomic>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using qvtest::g_boxes;

// The program frame with the ConstruCAM options answered by the test too.
class TestFrame : public qvtest::ProgramTestFrame {
public:
    using ProgramTestFrame::ProgramTestFrame;
    FakeConstruCam options; // the ConstruCAM options as the operator would choose them

protected:
    ConstruCamDialog& ProgramFilterDialog() override { return options; }
};

using qvtest::HasLine;

class RunFrame : public qvtest::ProgramFrameTest<TestFrame> {};

} // namespace

// A plain start tells the start macros "no block search": #0 = 0 and #1 the
// mode word.
TEST_F(RunFrame, APlainStartHandsTheModeWordInOne)
{
    Open(Program("part.nc", "%\nG0 X10\nM30\n"));
    State().SetVar(0, 99);
    const double mode = State().GetModeWord();
    Start();
    EXPECT_EQ(State().GetVar(0), 0);
    EXPECT_EQ(State().GetVar(1), mode);
    ASSERT_TRUE(RunToEnd());
}

// A plain start hands the start macros the position where the interpreter
// last ended in machine coordinates, as a run from a line does.
TEST_F(RunFrame, APlainStartHandsTheLastEndInMachineCoordinates)
{
    Open(Program("part.nc", "%\nG54\nG0 X10 Y5\nM30\n"));
    Start();
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(State().GetCurrTransNum(), 1);
    const AxisVector offset = State().GetActiveTransformation()->GetTotalOffset();
    ASSERT_NE(offset[0], 0);
    Start();
    EXPECT_NEAR(State().GetVar(3), 10 + offset[0], 1e-6);
    EXPECT_NEAR(State().GetVar(4), 5 + offset[1], 1e-6);
    ASSERT_TRUE(RunToEnd());
}

// Choosing a line: the status bar shows it and "Rewind" is enabled;
// "Rewind" goes back to line 1 with the list in its normal mode.
TEST_F(RunFrame, AChosenLineEnablesRewindAndRewindGoesBackToTheStart)
{
    Open(Program("part.nc", "%\nG0 X10\nG0 Y5\nG0 Z1\nM30\n"));
    GUI_Handler* gui = frame->GetGuiHandler();
    gui->EnableControl(6, false);
    frame->SelectStartLine(3);
    EXPECT_EQ(frame->GetSelectedLine(), 3);
    EXPECT_TRUE(gui->IsControlEnabled(6));
    EXPECT_TRUE(frame->GetRunState().NeedsRunFromDialog());
    frame->GetProgramList()->SetMode(TextDisplay::ModeRunning);
    Command(Quorvane2Frame::ID_REWIND, wxEVT_BUTTON);
    EXPECT_EQ(frame->GetSelectedLine(), 0);
    EXPECT_EQ(frame->GetProgramList()->GetCurrentLine(), 1);
    EXPECT_EQ(frame->GetProgramList()->GetMode(), TextDisplay::ModeNormal);
    EXPECT_FALSE(frame->GetRunState().NeedsRunFromDialog());
    EXPECT_TRUE(frame->GetRunState().CanStart());
    EXPECT_TRUE(g_boxes.empty());
}

// An error found by the preview is marked in the program list.
TEST_F(RunFrame, AProgramErrorIsMarkedInTheList)
{
    Open(Program("bad.nc", "%\nG0 X10\nG777\nM30\n"));
    TextDisplay* list = frame->GetProgramList();
    EXPECT_EQ(list->GetMode(), TextDisplay::ModeError);
    EXPECT_EQ(list->GetErrorLine(), 3);
    EXPECT_EQ(list->GetCurrentLine(), 3);
    EXPECT_FALSE(frame->GetRunState().CanStart());
    qvtest::SaveScreenshot(frame, "mainframe_error_mark");
}

// "Close NC-File" empties the list, the preview and the controls.
TEST_F(RunFrame, CloseNcFileClearsListPreviewAndControls)
{
    Open(Program("part.nc", "%\nG0 X10 Y5\nG1 X20 F600\nM30\n"));
    ASSERT_GT(frame->GetPreview()->GetSegmentCount(), 0);
    Command(Quorvane2Frame::ID_FILE_CLOSE);
    EXPECT_EQ(frame->GetPreview()->GetSegmentCount(), 0);
    EXPECT_EQ(frame->GetProgramList()->GetVisibleLineCount(), 0);
    GUI_Handler* gui = frame->GetGuiHandler();
    for (int id : {1, 5, 6})
        EXPECT_FALSE(gui->IsControlEnabled(id)) << "control " << id;
    EXPECT_TRUE(frame->GetOpenedNcFile().empty());
    qvtest::SaveScreenshot(frame, "mainframe_closed");
}

TEST(OffsetsUsedText, NamesTheOffsetsTheTemporaryOneAndNone)
{
    struct Case {
        unsigned mask;
        int active;
        const char* text;
    } cases[] = {
        {0, 1, "Offsets used: none"},
        {0x02, 1, "Offsets used: G54"},
        {0x82, 1, "Offsets used: G54, temp. Offset"},
        {0x80, 1, "Offsets used: temp. Offset"},
        {0x8000, 3, "Offsets used: G56"},
        {0x8001 | 0x40, 2, "Offsets used: G53, G55, G59"},
        {0x8000, 15, "Offsets used: none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Quorvane2Frame::OffsetsUsedText(c.mask, c.active), c.text) << c.mask;
}

TEST_F(RunFrame, TheLoadNamesTheOffsetsUsed)
{
    Open(Program("part.nc", "%\nG55\nG0 X1\nM30\n"));
    EXPECT_TRUE(HasLine(*frame->GetMessageList(), "Offsets used: G55"));
    Open(Program("empty.nc", "%\nM30\n"));
    EXPECT_TRUE(HasLine(*frame->GetMessageList(), "Offsets used: none"));
}

// Opening a program checks and draws it: its G10 and G92 leave the machine's
// offsets, the variables and their files as they were; the run applies them.
TEST_F(RunFrame, OpeningAProgramChangesNoStoredOffsetAndTheRunAppliesThem)
{
    // Both files as they stand on disk, written before the open.
    ParameterTableFile.Write();
    VariableTableFile.Write();
    const fs::path files[] = {wxString(ParameterTableFile.GetName()).utf8_string(),
                              wxString(VariableTableFile.GetName()).utf8_string()};
    auto stored = [&] {
        std::vector<std::string> s;
        for (const fs::path& f : files)
            s.push_back(fs::exists(f) ? qvtest::ReadFile(f) : "(none)");
        return s;
    };
    const std::vector<std::string> before = stored();
    const AxisVector g54 = GetMachineParams().WorkOffset[0];
    const AxisVector g55 = GetMachineParams().WorkOffset[1];
    const AxisVector g92 = GetMachineParams().WorkOffset[OffsetG92];
    const double x = State().GetPosition()[0];
    double vars[13];
    for (int i = 0; i < 13; ++i)
        vars[i] = State().GetVar(900 + i);

    Open(Program("offsets.nc", "%\nG54\nG0 X0 Y0\nG92 X10\nG10 L2 P2 X33\n#902=-11\nM30\n"));
    ASSERT_EQ(frame->GetOpenedNcFile(), wxString::FromUTF8((tmp.path() / "offsets.nc").string()));
    EXPECT_EQ(stored(), before);
    EXPECT_TRUE(GetMachineParams().WorkOffset[0] == g54);
    EXPECT_TRUE(GetMachineParams().WorkOffset[1] == g55);
    EXPECT_TRUE(GetMachineParams().WorkOffset[OffsetG92] == g92);
    EXPECT_EQ(State().GetPosition()[0], x);
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(State().GetVar(900 + i), vars[i]) << "#" << 900 + i;

    Start();
    ASSERT_TRUE(RunToEnd());
    // G54 X0 stands at machine X g54; G92 X10 moves the zero 10 down, so
    // X33 is machine g54 + 23.
    EXPECT_NEAR(GetMachineParams().WorkOffset[OffsetG92][0], g54[0] - 10, 1e-9);
    EXPECT_NEAR(GetMachineParams().WorkOffset[1][0], g54[0] + 23, 1e-9);
    const std::vector<std::string> after = stored();
    EXPECT_NE(after[0], before[0]);
    EXPECT_NE(after[0].find(wxString::Format("OffsetG55_00=%.1f", g54[0] + 23).utf8_string()), std::string::npos);
    EXPECT_NE(after[1].find(wxString::Format("#910=%.1f", g54[0] - 10).utf8_string()), std::string::npos);
}

// A named pipe or a folder chosen as the program is refused by its name at
// once (an open of a pipe would wait for its writer); the loaded program
// and the title stay.
TEST_F(RunFrame, ANamedPipeOrAFolderIsNotOpenedAsAProgram)
{
    const fs::path part = Program("part.nc", "%\nG0 X10\nM30\n");
    Open(part);
    const wxString title = frame->GetTitle();
    const fs::path pipe = tmp.path() / "fifo.nc";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const fs::path folder = tmp.path() / "folder.nc";
    fs::create_directories(folder);
    for (const fs::path& p : {pipe, folder}) {
        Open(p);
        EXPECT_TRUE(HasLine(*frame->GetMessageList(), wxString::FromUTF8(p.string()) + " is not a regular file"))
            << p;
        EXPECT_EQ(frame->GetOpenedNcFile(), wxString::FromUTF8(part.string()));
        EXPECT_EQ(frame->GetTitle(), title);
    }
}

// All files means all files: names without a dot too.
TEST(NcProgramWildcard, AllFilesHasNoDot)
{
    const wxString w = Quorvane2Frame::NcProgramWildcard();
    EXPECT_TRUE(w.StartsWith("All files (*.*)|*|")) << w;
    EXPECT_TRUE(w.Contains("|*.din;*.iso;*.nc;*.tap|"));
}

// ConstruCAM output is converted with the operator's options and the
// converted file is run; the title and the support file name the opened one.
TEST_F(RunFrame, ConstruCamOutputIsLoadedConverted)
{
    const fs::path p = Program("cc.din", "(ConstruCAM-3D V5)\n(Job 1)\n(Export \"WinPC-NC / PC-NC\")\n%\nG1 X1 F25\nM30\n");
    frame->options.choice.replaceFeedMmPerS = true;
    Open(p);
    EXPECT_EQ(frame->options.shown, 1);
    const wxString opened = wxString::FromUTF8(p.string());
    EXPECT_EQ(frame->GetOpenedNcFile(), opened);
    EXPECT_NE(frame->GetParser().GetFileName(), opened);
    EXPECT_TRUE(frame->GetParser().GetFileName().EndsWith(".converted")) << frame->GetParser().GetFileName();
    EXPECT_TRUE(frame->GetTitle().Contains("cc.din"));
    EXPECT_EQ(frame->GetProgramList()->OnGetItemText(0, 0), "(Quorvane2 DinIso preprocessor for ConstruCAM)");
    bool fed = false;
    for (int i = 0; i < frame->GetProgramList()->GetVisibleLineCount(); ++i)
        fed = fed || frame->GetProgramList()->OnGetItemText(i, 0).Contains("F1500");
    EXPECT_TRUE(fed);

    // A plain program is loaded as it is, without the options.
    const fs::path plain = Program("plain.nc", "%\nG1 X1 F25\nM30\n");
    Open(plain);
    EXPECT_EQ(frame->options.shown, 1);
    EXPECT_EQ(frame->GetParser().GetFileName(), wxString::FromUTF8(plain.string()));
}

// The hot key "Toggle Start" acts only while the start button is enabled.
TEST_F(RunFrame, ToggleStartActsOnlyWhileTheStartButtonIsEnabled)
{
    Open(Program("part.nc", "%\nG0 X10\nM30\n"));
    GUI_Handler* gui = frame->GetGuiHandler();
    gui->EnableControl(1, false);
    frame->ToggleStartFromGui();
    EXPECT_FALSE(frame->GetRunState().IsRunning());
    gui->EnableControl(1, true);
    frame->ToggleStartFromGui();
    EXPECT_TRUE(frame->GetRunState().IsRunning());
    ASSERT_TRUE(RunToEnd());
}

// The hot key "Rewind" acts only while the "Rewind" button is enabled, as a
// click would: a chosen start line stays chosen while it is disabled.
TEST_F(RunFrame, TheRewindHotKeyActsOnlyWhileRewindIsEnabled)
{
    Open(Program("part.nc", "%\nG0 X10\nG0 Y5\nG0 Z1\nM30\n"));
    frame->SelectStartLine(3);
    GUI_Handler* gui = frame->GetGuiHandler();
    gui->EnableControl(6, false);
    frame->RewindFromGui();
    EXPECT_EQ(frame->GetSelectedLine(), 3);
    EXPECT_TRUE(frame->GetRunState().NeedsRunFromDialog());
    gui->EnableControl(6, true);
    frame->RewindFromGui();
    EXPECT_EQ(frame->GetSelectedLine(), 0);
    EXPECT_EQ(frame->GetProgramList()->GetCurrentLine(), 1);
}

// The guard hides the MDI window even when the machine is idle.
TEST_F(RunFrame, TheRunningGuardHidesTheMdiWindow)
{
    frame->OpenMdi();
    MdiDialog* mdi = frame->GetMdiWindow();
    ASSERT_NE(mdi, nullptr);
    ASSERT_TRUE(mdi->IsShown());
    EXPECT_FALSE(frame->IsMachineRunning());
    EXPECT_FALSE(mdi->IsShown());
}

// An MDI line run while a program stands stopped leaves the program list
// at the program's line: the MDI text's own line numbers are not the
// program's.
TEST_F(RunFrame, AnMdiLineLeavesTheStoppedProgramsLineShown)
{
    BackEnd* be = frame->GetBackEnd();
    // The test clock lets the worker run as fast as it can: once it is in
    // line 3 it waits until the stop has been given, so that the program
    // cannot run to its end first.
    simtest::WorkerHold hold(clock, be, [be] { return be->GetCursor() >= 3; });
    Open(Program("long.nc", "%\nG90 G0 X0\nG1 X100 F100\nG1 X0\nM30\n"));
    Start();
    ASSERT_TRUE(qvtest::TickFrameUntil(frame, [&] { return be->GetCursor() >= 3; }));
    Command(Quorvane2Frame::ID_STOP, wxEVT_BUTTON);
    hold.Release();
    ASSERT_TRUE(RunToEnd());
    TextDisplay* list = frame->GetProgramList();
    const int line = list->GetCurrentLine();
    ASSERT_GE(line, 3);
    frame->ExecuteMdiCommand("G90 G1 X50 Y20 F3000");
    ASSERT_EQ(frame->GetManualAction(), 2);
    std::set<int> shown;
    ASSERT_TRUE(qvtest::TickFrameWhile(
        frame,
        [&] {
            shown.insert(list->GetCurrentLine());
            return frame->GetManualAction() == 2 || frame->GetBackEnd()->IsBusy();
        },
        std::chrono::seconds(20)));
    shown.insert(list->GetCurrentLine());
    EXPECT_EQ(shown, std::set<int>{line});
    EXPECT_EQ(frame->GetRunState().GetResumeLine(), line);
}

// "Cancel" at the prompt of an MDI line is the operator's stop: the lines
// queued behind it are dropped, none of them starts by itself.
TEST_F(RunFrame, CancellingAnMdiPromptDropsTheQueuedLines)
{
    SetMessageBoxHandler([](const wxString& message, const wxString&, long) {
        g_boxes.push_back(message);
        return message.Contains("Cancel to abort") ? static_cast<int>(wxCANCEL) : static_cast<int>(wxOK);
    });
    AxisVector before;
    frame->GetBackEnd()->GetActualPosition(before);
    frame->ExecuteMdiCommand("M0");
    ASSERT_EQ(frame->GetManualAction(), 2);
    frame->ExecuteMdiCommand("G91 G0 X40");
    ASSERT_EQ(frame->GetQueuedCommandCount(), 1);
    ASSERT_TRUE(qvtest::SettleFrame(frame));
    EXPECT_TRUE(qvtest::BoxShown("Cancel to abort"));
    EXPECT_EQ(frame->GetQueuedCommandCount(), 0);
    EXPECT_EQ(frame->GetManualAction(), 0);
    AxisVector position;
    frame->GetBackEnd()->GetActualPosition(position);
    EXPECT_NEAR(position[0], before[0], 1e-6);
    EXPECT_TRUE(HasLine(*frame->GetMessageList(), "Stopped at: "));
    EXPECT_FALSE(HasLine(*frame->GetMessageList(), "Completed at: "));
}

// The machine ends the run of an MDI line while the window shows the line's
// prompt (the simulated machine's stop here; on the real machine its own
// e-stop or a limit switch in the pause).  The operator's OK afterwards is
// no answer: the window stops, and the line queued behind does not start.
TEST_F(RunFrame, AnMdiPromptWhoseRunEndedWhileItWasOpenTakesNoAnswer)
{
    static BackEnd* machine;
    machine = frame->GetBackEnd();
    SetAskMsgRunner([](AskMsgDialog& d) {
        machine->StopProgram(false);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((machine->GetState() & (BackEnd::stateBusy | BackEnd::statePaused)) &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        d.GetField(0)->ChangeValue("7");
        return static_cast<int>(wxID_OK);
    });
    AxisVector before;
    machine->GetActualPosition(before);
    frame->ExecuteMdiCommand("ASKINT \"how far?\" I1 J10");
    ASSERT_EQ(frame->GetManualAction(), 2);
    frame->ExecuteMdiCommand("G91 G0 X40");
    ASSERT_EQ(frame->GetQueuedCommandCount(), 1);
    ASSERT_TRUE(qvtest::SettleFrame(frame));
    EXPECT_EQ(pendingPrompt.load(), nullptr);
    EXPECT_EQ(frame->GetQueuedCommandCount(), 0);
    EXPECT_EQ(frame->GetManualAction(), 0);
    AxisVector position;
    machine->GetActualPosition(position);
    EXPECT_NEAR(position[0], before[0], 1e-6);
    EXPECT_TRUE(HasLine(*frame->GetMessageList(), "Stopped at: "));
}

// An MDI line entered while a line without a manual action (the macro of a
// spindle or coolant button) still moves the machine is refused with a
// word: nothing is queued, no MDI run begins and none is reported
// completed.
TEST_F(RunFrame, AnMdiLineWhileTheMachineIsBusyIsRefused)
{
    MessageRing& messages = *frame->GetMessageList();
    BackEnd* be = frame->GetBackEnd();
    AxisVector before;
    be->GetActualPosition(before);
    // The test clock lets the worker run as fast as it can: halfway the
    // macro's move waits until the line has been entered.
    simtest::WorkerHold hold(clock, be, [be, x = before[0]] {
        AxisVector at;
        be->GetActualPosition(at);
        return std::abs(at[0] - x) > 10;
    });
    messages.Clear();
    frame->StartMacro("G91 G1 X20 F600");
    ASSERT_TRUE(be->IsBusy());
    frame->ExecuteMdiCommand("G91 G0 Y10");
    hold.Release();
    EXPECT_EQ(frame->GetManualAction(), 0);
    EXPECT_EQ(frame->GetQueuedCommandCount(), 0);
    EXPECT_TRUE(HasLine(messages, "Please stop the machine, first."));
    ASSERT_TRUE(qvtest::SettleFrame(frame));
    AxisVector position;
    be->GetActualPosition(position);
    EXPECT_NEAR(position[0], before[0] + 20, 1e-6);
    EXPECT_NEAR(position[1], before[1], 1e-6);
    EXPECT_FALSE(HasLine(messages, "Completed at: "));
    EXPECT_FALSE(HasLine(messages, "Elapsed time: "));
}

TEST(AskAnswer, KindAndLimitsOfTheInput)
{
    AskInput whole;
    whole.integer = true;
    whole.min = 1;
    whole.max = 10;
    AskInput real;
    real.min = -DBL_MAX;
    real.max = DBL_MAX;
    AskInput anyWhole;
    anyWhole.integer = true;
    anyWhole.min = INT_MIN;
    anyWhole.max = INT_MAX;
    struct Case {
        const AskInput* in;
        const char* text;
        const char* reason; // empty: accepted
    } cases[] = {
        {&whole, "7", ""},
        {&whole, "1", ""},
        {&whole, "10", ""},
        {&whole, "11", "Please enter a number from 1 to 10."},
        {&whole, "0", "Please enter a number from 1 to 10."},
        {&whole, "", "Please enter a number from 1 to 10."},
        {&whole, "2.5", "Please enter a number from 1 to 10."},
        {&real, "-3.25", ""},
        {&real, "abc", "Please enter a number."},
        {&anyWhole, "x", "Please enter a whole number."},
        {&anyWhole, "-42", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AskMsgDialog::CheckAnswer(*c.in, c.text), c.reason) << c.text;
}

// An answer outside ASKINT's I..J keeps the dialog open with the reason;
// the next good answer is taken.
TEST_F(RunFrame, AnAnswerOutsideItsLimitsKeepsThePromptOpen)
{
    static int shown = 0;
    static wxString refusal;
    shown = 0;
    refusal.clear();
    SetAskMsgRunner([](AskMsgDialog& d) {
        ++shown;
        EXPECT_TRUE(d.GetField(0)->HasFlag(wxTE_RIGHT));
        if (shown == 1) {
            d.GetField(0)->ChangeValue("11");
        } else {
            refusal = d.GetRefusal();
            qvtest::SaveScreenshot(&d, "mainframe_prompt_refused");
            d.GetField(0)->ChangeValue("4");
        }
        return static_cast<int>(wxID_OK);
    });
    Open(Program("ask.nc", "%\nASKINT \"how far?\" I1 J10\nG0 X=#0\nM30\n"));
    Start();
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(refusal, "Please enter a number from 1 to 10.");
    EXPECT_EQ(frame->GetPositionText(0)->GetValue(), "4.000");
}

// The run-from question waits with keys and handset suspended; a run from
// line 3 hands the block search's modes: #1 the mode word before it.
TEST_F(RunFrame, TheRunFromQuestionSuspendsInputAndTheRunStartsAtTheLine)
{
    Open(Program("part.nc", "%\nG0 X10\nG0 Y5\nG0 Z1\nM30\n"));
    const double before = State().GetModeWord();
    frame->SelectStartLine(3);
    frame->runFromChoice = 1;
    Start();
    EXPECT_EQ(frame->suspendedWhileAsked, 1);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    EXPECT_TRUE(frame->GetRunState().IsRunning());
    EXPECT_EQ(State().GetVar(1), before);
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(frame->GetParser().IsOk()) << frame->GetParser().GetErrorText();
    EXPECT_EQ(frame->GetPositionText(1)->GetValue(), "5.000");
    EXPECT_EQ(frame->GetPositionText(2)->GetValue(), "1.000");
}

TEST(ImportConstruCamDialog, GivesTheChosenOptions)
{
    GetGeneralParams().DefaultFeed = 1200;
    ImportConstruCam dlg(nullptr);
    EXPECT_EQ(dlg.GetTitle(), "ConstruCam Import Filter");
    EXPECT_EQ(dlg.m_feed->GetValue(), FormatFixed(1200, 9, true));
    ConstruCamChoice c = dlg.GetChoice();
    EXPECT_TRUE(c.replaceFeedMmPerS); // a ConstruCAM program's F is in mm/s
    EXPECT_FALSE(c.constantFeed || c.constantSpeed);
    dlg.m_feedConstant->SetValue(true);
    dlg.m_feed->ChangeValue("900");
    dlg.m_speedConstant->SetValue(true);
    dlg.Show();
    wxTheApp->Yield(true);
    qvtest::SaveScreenshot(&dlg, "import_construcam");
    c = dlg.GetChoice();
    EXPECT_TRUE(c.constantFeed);
    EXPECT_FALSE(c.replaceFeedMmPerS);
    EXPECT_EQ(c.feedText, "900.0");
    EXPECT_TRUE(c.constantSpeed);
}
