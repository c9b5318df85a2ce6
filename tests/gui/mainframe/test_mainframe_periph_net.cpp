// The main window's periphery on the real machine: the module emulator on a
// veth pair plays the controller.  An output ticked in the Diagnostics
// page's list is switched on the emulated module; the PWM test opened from
// that list drives the module's PWM output; a pendant's axis event and a
// manual tool change refused at the homing question change nothing.
#include "gui/mainframe/quorvane2frame.h"

#include "QuorvRC/rcevent.h"
#include "QuorvRC/usb_handwheel.h"
#include "gui/hardware/testpwmdialog.h"
#include "gui/settings/calibpwmdialog.h"
#include "gui/tools/toolchangedialog.h"
#include "gui/users/usermanagementgui.h"

#include "config/configfiles.h"
#include "config/messages.h"
#include "config/paths.h"
#include "io/iomapping.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "moduleemulator.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/gui/machine/guitest.h"
#include "tests/gui/mainframe/quietpendant.h"
#include "tests/realmachine/netsetup.h"
#include "tests/realmachine/rmtest.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/notebook.h>
#include <wx/slider.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
// The e-stop input's pin and bit. SetUp passes both to StartEstopModule, so the emulated module
// and the mapping text built with it agree on them.
constexpr int kEstopPin = 10, kEstopBit = 0;
// The output on a pin the emulated module has.
constexpr int kOutputSignal = 20, kOutputPin = 1;

// Stands in for the message box while a fixture is up: SetUp installs it and TearDown takes it out
// again. Whatever the box asks, the answer is OK, so a test is not held up waiting for a click.
int AnswerOk(const wxString&, const wxString&, long) { return wxOK; }

// The frame with the homing question and the tool change dialog answered.
class AnsweringFrame : public Quorvane2Frame {
public:
    // Cancel is the default, so a test that wants motion has to set NoHoming first.
    HomingAnswer answer = HomingAnswer::Cancel;
    // Counts the questions. A refusal leaves nothing else behind, so this is how a test tells
    // "asked and refused" from "not asked at all".
    int asked = 0;
    ToolChangeChoice toolChoice;
    HomingAnswer AskHomingQuestion() override
    {
        ++asked;
        return answer;
    }
    // Hands over the prepared choice and reports OK without showing a window. A tool change that
    // does not happen has therefore been stopped by something other than this dialog.
    int ShowToolChangeDialog(ToolChangeChoice& choice) override
    {
        choice = toolChoice;
        return wxID_OK;
    }
};

// Builds a whole installation for each test: emulated module, mapping table, logged-in user and a
// shown frame. The order matters: the mapping has to be on disk before the frame is created, and
// the frame has to go before the module it talks to. Derived fixtures add outputs through
// MoreOutputs.
class NetPeriphery : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string skip, failure;
        // A false result has two meanings: with a failure text the test fails, without one the
        // network cannot be had here and the test is skipped with the reason in skip.
        if (!rmnet::PrepareNetwork(skip, failure)) {
            if (!failure.empty())
                FAIL() << failure;
            GTEST_SKIP() << skip;
        }
        // The machine and the parameters are globals shared by the tests in this process, so they
        // are put into a known state before the frame is built from them.
        rmtest::ResetMachine();
        GetGeneralParams().DemoMode = 2;
        GetGeneralParams().WarnHomeMode = 0;
        GetMachineParams().HomingOrder = 0;
        RealState().SetModeWord(0);
        SetMessageBoxHandler(&AnswerOk);
        // The installation's superuser is logged in.
        users = std::make_unique<UserManagementGui>();
        SetUserManagement(users.get());
        // GetCurrentUser returns a const reference, so the cast is what lets the first user record
        // be copied over the current one, without a login dialog. The user list must not be empty.
        const_cast<UserRecord&>(users->GetCurrentUser()) = users->GetUsers()[0];
        std::string err, text;
        emulator = rmnet::StartEstopModule(kEstopPin, kEstopBit, text, err);
        ASSERT_NE(emulator, nullptr) << err;
        // Points into the emulator, which keeps ownership; it is valid until TearDown resets the
        // emulator.
        module = &emulator->Module(0);
        // One output besides the e-stop input, and those a fixture below adds.
        std::vector<MappedOutput> outputs{{kOutputSignal, "Vacuum", kOutputPin}};
        // The virtual call reaches the derived fixture's list, because SetUp runs after the object
        // is fully constructed.
        for (const MappedOutput& o : MoreOutputs())
            outputs.push_back(o);
        // Builds the output section of the table. With the single default output it reads
        // NumOutputs=1, outSignal_00=20, outName_00=Vacuum, outSigType_00=1 and outPin_00=1, each
        // on a line of its own.
        std::string mapped = "NumOutputs=" + std::to_string(outputs.size());
        for (size_t i = 0; i < outputs.size(); ++i) {
            char n[24];
            // Entries are numbered from zero with two digits: 00, 01 and so on.
            snprintf(n, sizeof n, "%02zu", i);
            mapped += std::string("\r\noutSignal_") + n + "=" + std::to_string(outputs[i].signal) + "\r\noutName_" + n +
                      "=" + outputs[i].name + "\r\noutSigType_" + n + "=1\r\noutPin_" + n + "=" +
                      std::to_string(outputs[i].pin);
        }
        // The text from StartEstopModule has to declare no outputs. That entry is replaced in
        // place, so the rest of the table, with the e-stop input, stays as it was.
        const size_t at = text.find("NumOutputs=0");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string("NumOutputs=0").size(), mapped);
        // The table is written between closing and reopening the parameter files, and the frame is
        // created after that, so the window starts with the new mapping.
        CloseParameterFiles();
        qvtest::WriteFile(fs::path(Paths::GetParameterDir().utf8_string()) / "MappingTable.txt", text);
        OpenParameterFiles();
        frame = new AnsweringFrame;
        frame->Show();
        frame->ShowStartupInfo();
        ASSERT_FALSE(frame->IsDemoMode());
        Tick([&] { return frame->GetBackEnd()->GetEstopState() == BackEnd::estopReady; }, 3.0);
    }
    struct MappedOutput {
        int signal;
        std::string name;
        int pin;
    };
    // Outputs mapped besides the one on kOutputPin.
    virtual std::vector<MappedOutput> MoreOutputs() const { return {}; }

    // GoogleTest calls this even when SetUp stopped early or skipped, so frame and emulator may
    // still be null here.
    void TearDown() override
    {
        if (frame) {
            // After the closing test this is the second CloseFrame on the same frame; the delete
            // is still needed, since that test leaves the object alive.
            frame->CloseFrame(true);
            delete frame;
        }
        IoMapping& io = GetIoMapping();
        // The I/O mapping lets go of its modules while the emulator still exists; the emulator is
        // destroyed two steps later.
        io.ClearModules();
        io.InitSignals();
        emulator.reset();
        // The global pointer is cleared before the object it refers to is destroyed.
        SetUserManagement(nullptr);
        users.reset();
        SetMessageBoxHandler(nullptr);
        SetCurrentState(nullptr);
        rmtest::ResetMachine();
    }
    // Runs the window by hand, one timer tick and one round of events per turn, until done holds
    // or the time is up. The condition is tested once more after the deadline, so a change in the
    // last turn still counts. Where a test expects false, the call lasts the full time, which is
    // how "nothing happens" is checked.
    bool Tick(const std::function<bool()>& done, double seconds)
    {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < end) {
            if (done())
                return true;
            frame->Timer1Tick();
            // With true, a Yield inside another Yield returns quietly instead of raising an error.
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(Quorvane2Frame::Timer1Ms));
        }
        return done();
    }
    // wxCheckListBox::Check sets the mark without sending an event, so the event a click would
    // cause is sent by hand. The mark is set first, so a handler that reads it finds the new
    // state.
    void Toggle(wxCheckListBox* list, int item, bool on)
    {
        list->Check(item, on);
        wxCommandEvent e(wxEVT_CHECKLISTBOX, list->GetId());
        e.SetInt(item);
        e.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(e);
    }

    std::unique_ptr<emu::ModuleEmulator> emulator;
    emu::EmulatedModule* module = nullptr;
    std::unique_ptr<UserManagement> users;
    // Owned by the fixture and deleted in TearDown after CloseFrame.
    AnsweringFrame* frame = nullptr;
};

} // namespace

TEST_F(NetPeriphery, AnOutputTickedInTheListIsSwitchedOnTheController)
{
    ASSERT_FALSE(frame->IsDemoMode());
    wxCheckListBox* outputs = frame->GetOutputList();
    ASSERT_EQ(outputs->GetCount(), 1u);
    EXPECT_TRUE(outputs->GetString(0).StartsWith("#O20 ")) << outputs->GetString(0);
    frame->GetNotebook()->SetSelection(2);
    const uint32_t before = module->Machine().OutputBits();
    Toggle(outputs, 0, true);
    ASSERT_TRUE(Tick([&] { return module->Machine().OutputBits() != before; }, 5));
    // XOR leaves the bits that changed. Clearing the lowest set bit must then leave nothing: 0100
    // & 0011 is 0, while two changed bits, 0110 & 0101, would leave 0100.
    const uint32_t changed = module->Machine().OutputBits() ^ before;
    EXPECT_EQ(changed & (changed - 1), 0u) << "one output bit";
    EXPECT_TRUE(Tick([&] { return frame->GetBackEnd()->GetOutput(kOutputSignal); }, 2));
    // Toggle has already set the mark, so the check below shows that a timer tick leaves it set
    // once the back end reports the output on.
    frame->Timer1Tick();
    EXPECT_TRUE(outputs->IsChecked(0));
    qvtest::SaveScreenshot(frame, "mainframe_io_lists_net");
    Toggle(outputs, 0, false);
    EXPECT_TRUE(Tick([&] { return module->Machine().OutputBits() == before; }, 5));
}

TEST_F(NetPeriphery, APendantAxisRefusedAtTheHomingQuestionStartsNoHandwheelJog)
{
    // The factory yields a pendant for k = 3 and null for other values, so the frame gets the
    // quiet test pendant and needs no USB device.
    frame->SetPendantFactory([](int k, wxEvtHandler*) -> std::unique_ptr<USB_HandWheel> {
        return k == 3 ? std::make_unique<QuietPendant>() : nullptr;
    });
    frame->DetectHandwheel();
    ASSERT_NE(frame->GetPendant(), nullptr);
    RCEvent e(EVT_RC_EVENT, RC_DATA_EVENT);
    // The change mask names the axis selector as what changed. The same event object is sent again
    // below, so the later outcomes differ through the homing answer and the axis alone.
    e.SetChangeMask(RC_JOGAXIS).SetAxis(0).SetJogMode(0).SetStep(0.5).SetJogSpeed(20.0);
    frame->OnRCEvent(e);
    EXPECT_EQ(frame->asked, 1);
    EXPECT_EQ(frame->GetManualAction(), 0);
    // Nor does the controller jog by the wheel behind the window's back.
    EXPECT_FALSE(Tick([&] { return (frame->GetBackEnd()->GetState() & BackEnd::stateHandwheel) != 0; }, 1.0));
    // A second selector change while the homing question is cancelled
    // again: still nothing.
    frame->OnRCEvent(e);
    // The first refusal must not leave the mode half entered: the second event is treated as a
    // fresh start and asks again.
    EXPECT_EQ(frame->asked, 2);
    EXPECT_FALSE(Tick([&] { return (frame->GetBackEnd()->GetState() & BackEnd::stateHandwheel) != 0; }, 0.5));
    // "No homing" lets the next axis event in.
    frame->answer = HomingAnswer::NoHoming;
    frame->OnRCEvent(e);
    EXPECT_EQ(frame->GetManualAction(), 4);
    EXPECT_TRUE(Tick([&] { return (frame->GetBackEnd()->GetState() & BackEnd::stateHandwheel) != 0; }, 3.0));
    // Another axis while the mode runs goes on to the controller.
    e.SetAxis(1);
    frame->OnRCEvent(e);
    EXPECT_EQ(frame->GetManualAction(), 4);
    // Two refusals and one "No homing" make three; the axis change inside the running mode asked
    // nothing.
    EXPECT_EQ(frame->asked, 3);
    frame->LeaveHandwheelMode();
    // The window drops its action at once, while the controller's state bit is given up to 3 s to
    // follow.
    EXPECT_EQ(frame->GetManualAction(), 0);
    EXPECT_TRUE(Tick([&] { return (frame->GetBackEnd()->GetState() & BackEnd::stateHandwheel) == 0; }, 3.0));
}

TEST_F(NetPeriphery, ClosingTheWindowDuringAHandwheelJogStopsTheJogAndCloses)
{
    frame->SetPendantFactory([](int k, wxEvtHandler*) -> std::unique_ptr<USB_HandWheel> {
        return k == 3 ? std::make_unique<QuietPendant>() : nullptr;
    });
    frame->DetectHandwheel();
    ASSERT_NE(frame->GetPendant(), nullptr);
    // The shutdown macro counts its runs in #500.
    const std::filesystem::path macros(Paths::GetMacroDir().utf8_string());
    std::filesystem::create_directories(macros);
    qvtest::WriteFile(macros / "Shutdown.txt", "%\n#500=#500+1\nM99\nSimulation\nM99\n");
    // Read before closing, so a value left in #500 does not matter. Exactly runs + 1 is expected
    // below: a macro that is skipped or run twice fails.
    const double runs = RealState().GetVar(500);
    frame->answer = HomingAnswer::NoHoming;
    RCEvent e(EVT_RC_EVENT, RC_DATA_EVENT);
    e.SetChangeMask(RC_JOGAXIS).SetAxis(0).SetJogMode(0).SetStep(0.5).SetJogSpeed(20.0);
    frame->OnRCEvent(e);
    ASSERT_EQ(frame->GetManualAction(), 4);
    // The controller is in its handwheel jog.
    ASSERT_TRUE(Tick([&] { return (frame->GetBackEnd()->GetState() & BackEnd::stateHandwheel) != 0; }, 3.0));

    EXPECT_TRUE(frame->CloseFrame(false));
    EXPECT_TRUE(frame->IsClosing());
    EXPECT_EQ(frame->GetManualAction(), 0);
    // Read without any Tick in between, so CloseFrame itself must have waited until the controller
    // was out of the jog and idle.
    EXPECT_EQ(frame->GetBackEnd()->GetState() & (BackEnd::stateHandwheel | BackEnd::stateBusy), 0);
    // The jog ended before the shutdown macro, which ran to its end.
    EXPECT_DOUBLE_EQ(RealState().GetVar(500), runs + 1);
    std::filesystem::remove(macros / "Shutdown.txt");
}

TEST_F(NetPeriphery, AToolChangeRefusedAtTheHomingQuestionRecordsNothing)
{
    MachineState& state = RealState();
    state.SetCurrTool(2, 2, 12.0);
    // Tool 5 differs from the current tool 2, so a change that slipped through would show in the
    // tool number.
    frame->toolChoice = {true, 5, 5, 0, false};
    wxButton* button = frame->GetPages().changeTool[MainPages::OnProgram];
    wxCommandEvent click(wxEVT_BUTTON, button->GetId());
    click.SetEventObject(button);
    // ProcessEvent returns after the handler has finished, so the results can be checked straight
    // away.
    button->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(frame->asked, 1);
    EXPECT_EQ(state.GetToolNumber(), 2);
    EXPECT_DOUBLE_EQ(state.GetToolLength(), 12.0);
    EXPECT_EQ(frame->GetManualAction(), 0);
    EXPECT_FALSE(frame->GetBackEnd()->IsBusy());
}

namespace {

// The PWM output (signal 5) on one of the module's PWM-capable pins, besides
// the fixture's output.
class NetPeripheryPwm : public NetPeriphery {
protected:
    static constexpr int kPwmPin = 17;
    std::vector<MappedOutput> MoreOutputs() const override { return {{TestPwmDialog::PwmSignal, "PWM", kPwmPin}}; }

    // Waits, without running the event loop, until the module has carried
    // out the PWM word (the real machine's worker and the emulator run on
    // threads of their own).
    bool PwmBecomes(uint16_t word, double seconds)
    {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (module->PwmWord() != word && Clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Reads the word again, so one that arrives during the last sleep still counts.
        return module->PwmWord() == word;
    }
};

// The word the controller gets for a duty in percent: the duty's share of
// the full 16-bit range, cut towards zero (0 % -> 0, 40 % -> 26214,
// 100 % -> 65535).
uint16_t PwmWordOf(double percent) { return static_cast<uint16_t>(percent * 65535.0 / 100.0); }

} // namespace

TEST_F(NetPeripheryPwm, TheSliderOfThePwmTestDrivesTheControllersPwmOutputUntilTheTestCloses)
{
    ASSERT_FALSE(frame->IsDemoMode());
    // The expected words below are those of an uninverted output.
    ASSERT_FALSE(GetGeneralParams().InvertPwm);
    wxCheckListBox* outputs = frame->GetOutputList();
    ASSERT_EQ(outputs->GetCount(), 2u);
    int pwm = -1;
    for (unsigned i = 0; i < outputs->GetCount(); ++i)
        if (outputs->GetString(i).StartsWith("#O5 "))
            pwm = static_cast<int>(i);
    ASSERT_GE(pwm, 0);
    frame->GetNotebook()->SetSelection(2);

    struct Step {
        int percent;
        wxEventType kind; // how the slider moves
    };
    // Each step uses another kind of slider event, and each value differs from the one before, so
    // a word left over from the previous step cannot pass for the new one.
    const Step steps[] = {{40, wxEVT_SCROLL_THUMBTRACK}, {100, wxEVT_SCROLL_PAGEUP}, {55, wxEVT_SLIDER}};
    bool shown = false;
    std::vector<uint16_t> received;
    std::vector<bool> switchedOn;
    // Must exist before the double click below, since that event does not return until the modal
    // dialog is closed. The script finds the dialog among the top-level windows; if there is none,
    // shown stays false and the test fails on it.
    gtest_machine::ModalScript script({[&] {
        TestPwmDialog* dlg = nullptr;
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<TestPwmDialog*>(w); d && d->IsModal())
                dlg = d;
        if (!dlg)
            return;
        shown = true;
        wxSlider* slider = dlg->GetSlider();
        for (const Step& step : steps) {
            // SetValue moves the slider without sending an event, so the matching event follows by
            // hand.
            slider->SetValue(step.percent);
            if (step.kind == wxEVT_SLIDER) {
                wxCommandEvent e(wxEVT_SLIDER, slider->GetId());
                e.SetInt(step.percent);
                e.SetEventObject(slider);
                slider->GetEventHandler()->ProcessEvent(e);
            } else {
                wxScrollEvent e(step.kind, slider->GetId(), step.percent, wxHORIZONTAL);
                e.SetEventObject(slider);
                slider->GetEventHandler()->ProcessEvent(e);
            }
            // The result is not needed here: the word reached is recorded and compared after the
            // dialog has closed.
            PwmBecomes(PwmWordOf(step.percent), 5);
            received.push_back(module->PwmWord());
            switchedOn.push_back(frame->GetBackEnd()->GetOutput(TestPwmDialog::PwmSignal));
            if (step.percent == 40)
                qvtest::SaveScreenshot(dlg, "mainframe_pwm_test_net");
        }
        dlg->Close();
    }});
    wxCommandEvent e(wxEVT_LISTBOX_DCLICK, outputs->GetId());
    e.SetInt(pwm);
    e.SetEventObject(outputs);
    outputs->GetEventHandler()->ProcessEvent(e);
    EXPECT_FALSE(script.TimedOut());
    ASSERT_TRUE(shown);
    ASSERT_EQ(received.size(), std::size(steps));
    for (size_t i = 0; i < received.size(); ++i) {
        EXPECT_EQ(received[i], PwmWordOf(steps[i].percent)) << steps[i].percent << " %";
        EXPECT_TRUE(switchedOn[i]) << steps[i].percent << " %";
    }
    // Fixed numbers check the helper itself, which the loop above uses for its expectations.
    EXPECT_EQ(PwmWordOf(40), 26214);
    EXPECT_EQ(PwmWordOf(100), 65535);
    // Closed: the output is back at 0 %.
    EXPECT_TRUE(PwmBecomes(0, 5)) << module->PwmWord();
    EXPECT_FALSE(frame->GetBackEnd()->GetOutput(TestPwmDialog::PwmSignal));
    for (wxWindow* w : wxTopLevelWindows)
        EXPECT_EQ(dynamic_cast<TestPwmDialog*>(w), nullptr); // destroyed
}

namespace {

// The PWM calibration's two outputs on pins of their own: the spindle PWM
// (signal 5) and the spindle on/off output (signal 3).
class NetCalibPwm : public NetPeripheryPwm {
protected:
    static constexpr int kSpindleSignal = 3, kSpindlePin = 14;
    // Replaces the base list rather than adding to it, so the PWM entry is repeated.
    std::vector<MappedOutput> MoreOutputs() const override
    {
        return {{TestPwmDialog::PwmSignal, "PWM", kPwmPin}, {kSpindleSignal, "Spindle", kSpindlePin}};
    }
    // Polls the module (the frame's timer runs, no event loop).
    bool BitsBecome(const std::function<bool(uint32_t)>& done, double seconds)
    {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (!done(module->Machine().OutputBits()) && Clock::now() < end) {
            frame->Timer1Tick();
            std::this_thread::sleep_for(std::chrono::milliseconds(Quorvane2Frame::Timer1Ms));
        }
        return done(module->Machine().OutputBits());
    }
};

} // namespace

TEST_F(NetCalibPwm, TheSlidersReachTheModulesPwmWordAndEveryWayOutLeavesTheSpindleOff)
{
    ASSERT_FALSE(frame->IsDemoMode());
    GeneralParams& gp = GetGeneralParams();
    const GeneralParams saved = gp;
    gp.MinS = 0;
    gp.MaxS = 24000;
    gp.MinPwmDuty = 10;
    gp.MaxPwmDuty = 90;
    BackEnd* be = frame->GetBackEnd();
    // The output bits before the first dialog; each way out has to bring the module back to them.
    const uint32_t idle = module->Machine().OutputBits();
    enum Way { Save, Cancel, CloseBox };
    const struct {
        const char* name;
        Way way;
    } ways[] = {{"Save", Save}, {"Cancel", Cancel}, {"close box", CloseBox}};
    for (const auto& w : ways) {
        SCOPED_TRACE(w.name);
        // The Save round leaves the inversion on, so it is reset here; otherwise the next round
        // would open with the inverted word.
        gp.InvertPwm = false;
        bool shown = false;
        gtest_machine::ModalScript script({[&] {
            CalibPwmDialog* d = nullptr;
            for (wxWindow* win : wxTopLevelWindows)
                if (auto* c = dynamic_cast<CalibPwmDialog*>(win); c && c->IsModal())
                    d = c;
            if (!d)
                return;
            shown = true;
            EXPECT_TRUE(PwmBecomes(PwmWordOf(10), 5)) << "opening sends the minimum duty: " << module->PwmWord();
            wxCommandEvent slide(wxEVT_SLIDER, d->GetCoarse()->GetId());
            d->GetCoarse()->SetValue(500);
            // With duties from 10 to 90 %, the expected values fit 10 + 80 * position / 1000:
            // position 500 gives 50 % and 250 gives 30 %.
            d->OnCoarseSlider(slide);
            EXPECT_TRUE(PwmBecomes(PwmWordOf(50), 5)) << module->PwmWord();
            d->GetCoarse()->SetValue(250);
            d->OnCoarseSlider(slide);
            EXPECT_TRUE(PwmBecomes(PwmWordOf(30), 5)) << module->PwmWord();
            wxCommandEvent tick(wxEVT_CHECKBOX);
            d->GetInvertBox()->SetValue(true);
            d->OnInvertCheck(tick);
            EXPECT_TRUE(PwmBecomes(PwmWordOf(70), 5)) << "inverted: 100 - duty; " << module->PwmWord();
            d->GetM3Box()->SetValue(true);
            d->OnM3Check(tick);
            EXPECT_TRUE(BitsBecome([&](uint32_t bits) { return bits != idle; }, 5)) << "the spindle output on";
            EXPECT_TRUE(be->GetOutput(kSpindleSignal));
            if (w.way == Save)
                qvtest::SaveScreenshot(d, "mainframe_calib_pwm_net");
            if (w.way == CloseBox)
                d->Close();
            else
                d->EndModal(w.way == Save ? wxID_OK : wxID_CANCEL);
        }});
        wxCommandEvent e(wxEVT_MENU, Quorvane2Frame::ID_MENU_CALIB_PWM);
        e.SetEventObject(frame);
        // Opens the dialog and returns after the script has ended it.
        frame->ProcessWindowEvent(e);
        EXPECT_FALSE(script.TimedOut());
        ASSERT_TRUE(shown);
        // Out: spindle output and M3 off, 0 % under the inversion in force
        // (saved: inverted, so the full word; else as at opening).
        EXPECT_EQ(gp.InvertPwm, w.way == Save);
        // Saved with inversion, 0 % duty goes out as 100 - 0 = 100 %, the word 65535; after Cancel
        // or the close box it is 0.
        const uint16_t off = w.way == Save ? PwmWordOf(100) : PwmWordOf(0);
        EXPECT_TRUE(PwmBecomes(off, 5)) << module->PwmWord();
        EXPECT_TRUE(BitsBecome([&](uint32_t bits) { return bits == idle; }, 5)) << "the spindle output off";
        EXPECT_FALSE(be->GetOutput(kSpindleSignal));
        EXPECT_FALSE(RealState().TestModeBit(0));
        // Any suspension of input made for the dialog must have been undone on each way out.
        EXPECT_EQ(frame->GetInputSuspendCount(), 0);
        for (wxWindow* win : wxTopLevelWindows)
            EXPECT_EQ(dynamic_cast<CalibPwmDialog*>(win), nullptr); // destroyed
    }
    gp = saved;
}
