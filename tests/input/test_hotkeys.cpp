// The hot-key table, its triggers, the key file and the dispatch entries.
#include <gtest/gtest.h>

#include "config/configfiles.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "input/handwheel.h"
#include "input/hardkeyevent.h"
#include "io/iomapping.h"
#include "input/hotkeys.h"
#include "machine/axisconfig.h"
#include "machine/machineparams.h"
#include "machine/macros.h"
#include "machine/paraexport.h"
#include "tests/common/machineenv.h"
#include "tests/input/inputfakes.h"

using namespace qvtest;

namespace {

// Checks a Hotkeys object from end to end: a table of functions 0 to 138, each with a list of
// triggers, which is kept in a parameter file and run against the recording window. Keyboard,
// pendant and button triggers call straight into the table and run their function at once.
// Controller inputs take a longer path: PollSignals compares input states and queues an event to
// the target window, and ExecuteFunction runs it later. HotkeysFile, GuiSettingsFile and the
// message box handler are global, so SetUp resets them; reading a key file can also rewrite
// HotkeysFile.
const auto* const g_env = AddMachineEnvironment([] { SetNineAxes(); });

// The reply Answer gives to a question; a test sets wxNO to play an operator who refuses.
int g_answer = wxYES;
std::vector<wxString> g_boxes;
// Takes the place of the real message box, which would wait for a click, and keeps the messages so
// that a test can count the questions.
int Answer(const wxString& message, const wxString&, long)
{
    g_boxes.push_back(message);
    return g_answer;
}

// Each test gets a fresh table and empty files. The order of the members matters: target is
// declared before hk and so outlives it.
class HotkeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        (void)g_env;
        m_oldHandler = SetMessageBoxHandler(Answer);
        g_answer = wxYES;
        g_boxes.clear();
        hk.SetTargetWindow(&target);
        HotkeysFile.Clear();
        GuiSettingsFile.Clear();
    }
    void TearDown() override { SetMessageBoxHandler(m_oldHandler); }

    std::vector<wxString> Lines(ParaFile& f)
    {
        std::vector<wxString> v;
        for (size_t i = 0; i < f.GetLineCount(); ++i)
            v.push_back(f.GetLine(i));
        return v;
    }

    RecordingTarget target;
    Hotkeys hk;
    MessageBoxHandler m_oldHandler = nullptr;
};

TEST_F(HotkeysTest, TableHoldsTheFixedCatalogue)
{
    EXPECT_EQ(hk.GetFunctionCount(), 139);
    EXPECT_EQ(hk.GetFunctionName(74), "Jog continous");
    EXPECT_EQ(hk.GetFunctionName(138), "Offset G59");
    EXPECT_TRUE(hk.GetFunctionName(139).empty());
    EXPECT_TRUE(hk.GetFunctionName(-1).empty());
    EXPECT_EQ(hk.GetFunctionName(98), UserMacroLabel(0));
    EXPECT_EQ(hk.GetMacroIndex(98), 0);
    // Function 98 is macro 0 and 129 is macro 19. As 129 - 98 is 31, the macros do not form one
    // unbroken run, and an index cannot be had by subtracting 98.
    EXPECT_EQ(hk.GetMacroIndex(129), 19);
    EXPECT_EQ(hk.GetMacroIndex(97), -1);
    // Moving: the jogs, starts, moves, camera and handset moves.
    for (int i : {0, 47, 54, 84, 91, 96, 113, 115, 118, 119, 130, 131})
        EXPECT_TRUE(hk.IsJogFunction(i)) << i;
    // Feed hold (48) has to stay out of the moving group: queued presses of moving functions are
    // dropped while the hot keys are off, and feed hold must still work then.
    for (int i : {48, 97, 79, 88, 132})
        EXPECT_FALSE(hk.IsJogFunction(i)) << i;
    int handwheel = 0;
    for (int i = 0; i < 139; ++i)
        handwheel += hk.IsHandwheelFunction(i);
    EXPECT_EQ(handwheel, 14);
}

TEST_F(HotkeysTest, CallbacksDriveTheMainWindow)
{
    GetMachineParams().JogFastLin = 3;
    struct Case {
        int function;
        bool pressed;
        std::vector<std::string> calls;
    };
    const int x = GetAxisConfig().HandwheelAxis(0);
    // The entries 0, 45, 92, 95 and 96 leave the handwheel mode before anything else, on release
    // as well as on press. Releasing 92 sends axis -1, and releasing 95 sends nothing more. Stop
    // (97) goes out directly.
    const Case cases[] = {
        {0, true, {"LeaveHandwheelMode", "JogStart(" + std::to_string(x) + ",1,-1,-1,0)"}},
        {0, false, {"LeaveHandwheelMode", "JogStop"}},
        {45, true, {"LeaveHandwheelMode", "JogStart(0,0,3,1,1)"}},
        {92, true, {"LeaveHandwheelMode", "MoveToZero(1)"}},
        {92, false, {"LeaveHandwheelMode", "MoveToZero(-1)"}},
        {95, false, {"LeaveHandwheelMode"}},
        {96, true, {"LeaveHandwheelMode", "StartButton"}},
        {97, true, {"StopButton"}},
        {62, true, {"ResetAxis(-1)"}},
        {53, true, {"Toggle(8)"}},
        {79, true, {"DoorUnlock"}}, // no handset logic: the door is asked of the main window
        {87, true, {}},
        {120, true, {"UserMacro(11)"}},
        {136, true, {"CoordMode(4)"}},
    };
    for (const Case& c : cases) {
        target.calls.clear();
        hk.RunFunction(c.function, c.pressed);
        EXPECT_EQ(target.calls, c.calls) << c.function;
    }
}

TEST_F(HotkeysTest, OneTriggerBelongsToOneFunction)
{
    const auto up = HotkeyAssignment::Key(315, 0, "up");
    EXPECT_TRUE(hk.AssignKey(0, up));
    // The same code and modifiers make the same trigger whatever the text says, so this adds
    // nothing and asks nothing.
    EXPECT_TRUE(hk.AssignKey(0, HotkeyAssignment::Key(315, 0, "other text")));
    EXPECT_EQ(hk.GetAssignmentList(0)->size(), 1u);
    EXPECT_TRUE(g_boxes.empty());

    g_answer = wxNO;
    // A trigger already taken moves only after a yes. The question names the present owner; after
    // a no the call returns false and function 0 keeps the key.
    EXPECT_FALSE(hk.AssignKey(55, up));
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_TRUE(g_boxes[0].Contains("Jog X+(0)"));
    EXPECT_TRUE(hk.HasAssignment(0));
    g_answer = wxYES;
    EXPECT_TRUE(hk.AssignKey(55, up));
    EXPECT_FALSE(hk.HasAssignment(0));
    EXPECT_TRUE(hk.HasAssignment(55));
    // Shift makes another trigger.
    EXPECT_TRUE(hk.AssignKey(0, HotkeyAssignment::Key(315, 4)));
    EXPECT_EQ(g_boxes.size(), 2u);
    EXPECT_FALSE(hk.AssignKey(139, up));

    hk.AssignKey(53, HotkeyAssignment::FunctionButton(2));
    hk.AssignKey(48, HotkeyAssignment::Signal(60));
    EXPECT_EQ(hk.FindButtonFunction(2), 53);
    EXPECT_EQ(hk.FindButtonFunction(1), -1);
    hk.RemoveAssignmentsOfType(1);
    EXPECT_FALSE(hk.HasAssignment(55));
    EXPECT_TRUE(hk.HasAssignment(53));
    EXPECT_TRUE(hk.HasAssignment(48));
}

TEST_F(HotkeysTest, WritesVersionThreeInTableOrder)
{
    // Assigned out of order: the file numbers its entries by function, so the key of function 0
    // becomes entry 00 and this signal entry 01. Each type writes only its own fields.
    hk.AssignKey(48, HotkeyAssignment::Signal(60));
    hk.AssignKey(0, HotkeyAssignment::Key(315, 0, "up"));
    hk.WriteKeyFile(true, &HotkeysFile);
    const std::vector<wxString> want = {"HK_File_Version=3", "HK_Actnum_00=0", "HK_Type_00=1", "HK_Char_00=up",
                                        "HK_Code_00=315",    "HK_Mod_00=0",    "HK_Actnum_01=48",
                                        "HK_Type_01=2",      "HK_SigNum_01=60"};
    EXPECT_EQ(Lines(HotkeysFile), want);
    // Written through a temporary file and a rename: nothing is left beside it.
    EXPECT_FALSE(HotkeysFile.IsDirty());

    Hotkeys back;
    back.ReadKeyFile(false, &HotkeysFile);
    EXPECT_EQ(back.GetAssignmentList(0)->at(0).keyText, "up");
    EXPECT_EQ(back.GetAssignmentList(48)->at(0).signalNumber, 60);
}

TEST_F(HotkeysTest, ReadsHundredsOfEntriesAndStopsAtTheFirstGap)
{
    // 101 different triggers on one function give entry numbers 00 to 100, one past what two
    // digits hold.
    for (int i = 0; i < 101; ++i)
        hk.AssignKey(0, HotkeyAssignment::RemoteKey(i));
    hk.WriteKeyFile(true, &HotkeysFile);
    wxString v;
    EXPECT_TRUE(HotkeysFile.GetEntry("HK_Actnum_100", v));
    Hotkeys back;
    back.ReadKeyFile(false, &HotkeysFile);
    EXPECT_EQ(back.GetAssignmentList(0)->size(), 101u);

    HotkeysFile.Clear();
    HotkeysFile.WriteInt("HK_File_Version", 3);
    // Number 5 is missing. Reading stops there, so entries 0 to 4 are taken, 6 and 7 are not
    // reached, and function 1 ends with 5 triggers while function 2 has none.
    for (int n : {0, 1, 2, 3, 4, 6}) {
        HotkeysFile.WriteIndexedInt("HK_Actnum", n, 1);
        HotkeysFile.WriteIndexedInt("HK_Type", n, 3);
        HotkeysFile.WriteIndexedInt("HK_Key", n, n);
    }
    HotkeysFile.WriteIndexedInt("HK_Actnum", 7, 2);
    HotkeysFile.WriteIndexedInt("HK_Type", 7, 7);
    back.ReadKeyFile(false, &HotkeysFile);
    EXPECT_EQ(back.GetAssignmentList(1)->size(), 5u);
    EXPECT_FALSE(back.HasAssignment(2));
}

TEST_F(HotkeysTest, KindSevenIsKeptButNeverMatches)
{
    HotkeysFile.WriteInt("HK_File_Version", 3);
    HotkeysFile.WriteIndexedInt("HK_Actnum", 0, 2);
    HotkeysFile.WriteIndexedInt("HK_Type", 0, 7);
    hk.ReadKeyFile(false, &HotkeysFile);
    ASSERT_TRUE(hk.HasAssignment(2));
    HotkeyAssignment seven;
    // Same kind as the stored entry, and still no match. The stored entry has no fields beyond its
    // type, so it is written back with just two lines.
    seven.kind = 7;
    int f = 0, i = 0;
    EXPECT_FALSE(hk.FindAssignment(seven, f, i));
    hk.WriteKeyFile(true, &HotkeysFile);
    EXPECT_EQ(Lines(HotkeysFile), (std::vector<wxString>{"HK_File_Version=3", "HK_Actnum_00=2", "HK_Type_00=7"}));
}

// The old HK_SignalType is a set of bits for the kinds of trigger a function has. Function 0
// carries a key and a button and keeps only the key; function 53 carries a pendant key and a
// button and keeps both. Function 48 has no such entry: Hotkey_IsHard marks its code 61 as an
// input signal.
TEST_F(HotkeysTest, OldKeysAreConvertedToVersionThree)
{
    // Version 1: the old keys live in the GUI settings file.
    GuiSettingsFile.WriteIndexedInt("HK_SignalType", 0, 2 | 16);
    GuiSettingsFile.WriteIndexedInt("Hotkey_Code", 0, 315);
    GuiSettingsFile.WriteIndexedInt("Hotkey_Mask", 0, 0);
    GuiSettingsFile.WriteIndexedString("Hotkey_Char", 0, "up");
    GuiSettingsFile.WriteIndexedInt("HotFunctionKey", 0, 1); // a moving function: dropped
    GuiSettingsFile.WriteIndexedInt("Hotkey_IsHard", 48, 1);
    GuiSettingsFile.WriteIndexedInt("HotHkey_Code", 48, 61);
    GuiSettingsFile.WriteIndexedInt("HK_SignalType", 53, 8 | 16);
    GuiSettingsFile.WriteIndexedInt("HotRkey_Code", 53, 9);
    GuiSettingsFile.WriteIndexedInt("HotFunctionKey", 53, 2);
    hk.ReadKeyFile(false, &HotkeysFile);
    EXPECT_EQ(hk.GetAssignmentList(0)->size(), 1u);
    EXPECT_EQ(hk.GetAssignmentList(48)->at(0).signalNumber, 61);
    EXPECT_EQ(hk.GetAssignmentList(53)->size(), 2u);
    int v = 0;
    EXPECT_TRUE(HotkeysFile.ReadInt("HK_File_Version", &v));
    EXPECT_EQ(v, 3);
    // Entry 00 is the one key of function 0, so the signal of function 48 follows as entry 01.
    EXPECT_TRUE(HotkeysFile.ReadIndexedInt("HK_SigNum", 1, &v));
    EXPECT_EQ(v, 61);
}

TEST_F(HotkeysTest, EmptyFileBecomesTheVersionLine)
{
    hk.AssignKey(1, HotkeyAssignment::RemoteKey(3));
    // A file without a version, with no old keys in the settings either, is still read: it empties
    // the table and is left holding just the version line.
    hk.ReadKeyFile(false, &HotkeysFile);
    EXPECT_FALSE(hk.HasAssignment(1));
    EXPECT_EQ(Lines(HotkeysFile), (std::vector<wxString>{"HK_File_Version=3"}));
}

TEST_F(HotkeysTest, ButtonsOnlyClearsAndAddsButtons)
{
    hk.AssignKey(0, HotkeyAssignment::Key(315, 0, "up"));
    hk.AssignKey(53, HotkeyAssignment::FunctionButton(1));
    hk.AssignKey(49, HotkeyAssignment::RemoteKey(5));
    hk.WriteKeyFile(true, &HotkeysFile);
    Hotkeys other;
    other.AssignKey(2, HotkeyAssignment::Signal(7));
    // With true the table is cleared in full, the signal on 2 included, and only buttons are taken
    // from the file; the key on 0 and the pendant key on 49 are skipped.
    other.ReadKeyFile(true, &HotkeysFile);
    EXPECT_FALSE(other.HasAssignment(2));
    EXPECT_FALSE(other.HasAssignment(0));
    EXPECT_FALSE(other.HasAssignment(49));
    EXPECT_EQ(other.FindButtonFunction(1), 53);
}

TEST_F(HotkeysTest, WrongVersionNeverClearsTheTable)
{
    struct Case {
        int version;
        size_t boxes;
    };
    // Both versions are refused, but 0 shows one message box and 4 none.
    for (const Case c : {Case{0, 1}, Case{4, 0}}) {
        g_boxes.clear();
        hk.ClearAllAssignments();
        hk.AssignKey(1, HotkeyAssignment::RemoteKey(3));
        hk.WriteKeyFile(true, &HotkeysFile);
        ParaFile import(ParaFile::FindReplace);
        import.WriteInt("HK_File_Version", c.version);
        import.WriteIndexedInt("HK_Actnum", 0, 5);
        import.WriteIndexedInt("HK_Type", 0, 3);
        import.WriteIndexedInt("HK_Key", 0, 9);
        hk.ReadKeyFile(false, &import);
        EXPECT_TRUE(hk.HasAssignment(1)) << c.version;
        EXPECT_FALSE(hk.HasAssignment(5)) << c.version;
        EXPECT_EQ(g_boxes.size(), c.boxes) << c.version;
        // The stored file must be untouched too: it still holds 3, not the 9 of the refused
        // import.
        int key = 0;
        EXPECT_TRUE(HotkeysFile.ReadIndexedInt("HK_Key", 0, &key));
        EXPECT_EQ(key, 3);
    }
}

TEST_F(HotkeysTest, KeepExistingMergesAndSaves)
{
    hk.AssignKey(1, HotkeyAssignment::RemoteKey(3));
    ParaFile import(ParaFile::FindReplace);
    import.WriteInt("HK_File_Version", 3);
    import.WriteInt("KeepExisting", 1);
    import.WriteIndexedInt("HK_Actnum", 0, 5);
    import.WriteIndexedInt("HK_Type", 0, 3);
    import.WriteIndexedInt("HK_Key", 0, 9);
    // KeepExisting adds the import to the table instead of replacing it, and the merged table is
    // then written to HotkeysFile, which was empty before. Function 1 takes entry 00, so the
    // imported key 9 is found as entry 01.
    hk.ReadKeyFile(false, &import);
    EXPECT_TRUE(hk.HasAssignment(1));
    EXPECT_TRUE(hk.HasAssignment(5));
    int key = 0;
    EXPECT_TRUE(HotkeysFile.ReadIndexedInt("HK_Key", 1, &key));
    EXPECT_EQ(key, 9);
}

TEST_F(HotkeysTest, HeldKeyGivesOnePressAndItsRelease)
{
    hk.AssignKey(0, HotkeyAssignment::Key(315, 0, "up"));
    EXPECT_TRUE(hk.DispatchKey(315, 0, true));
    // Shift pressed while the key is held: the release still ends the jog.
    EXPECT_TRUE(hk.DispatchKey(315, 4, false));
    // A held key must be recognised without its modifiers; otherwise the jog would go on after
    // this release.
    EXPECT_EQ(target.calls.back(), "JogStop");
    target.calls.clear();
    EXPECT_FALSE(hk.DispatchKey('Q', 0, true));
    EXPECT_TRUE(target.calls.empty());

    // A release that never comes (focus lost) is made up for.
    hk.DispatchKey(315, 0, true);
    target.calls.clear();
    // Runs the release of a key still held, as if it had been let go; SetEnabled(false) below does
    // the same.
    hk.ReleaseHeldKeys();
    EXPECT_EQ(target.calls, (std::vector<std::string>{"LeaveHandwheelMode", "JogStop"}));
    target.calls.clear();
    hk.DispatchKey(315, 0, true);
    hk.SetEnabled(false);
    EXPECT_EQ(target.calls.back(), "JogStop");
    EXPECT_TRUE(Hotkeys::IsHookableKey('A'));
    EXPECT_FALSE(Hotkeys::IsHookableKey(27));
    EXPECT_FALSE(Hotkeys::IsHookableKey(344));
}

TEST_F(HotkeysTest, RemoteKeysAndButtons)
{
    hk.AssignKey(53, HotkeyAssignment::FunctionButton(2));
    hk.AssignKey(0, HotkeyAssignment::RemoteKey(7));
    // The result tells whether the button has a function: 2 belongs to function 53, 3 to none.
    EXPECT_TRUE(hk.OnButtonType4(2, true));
    EXPECT_EQ(target.Last(), "Toggle(8)");
    EXPECT_FALSE(hk.OnButtonType4(3, true));
    EXPECT_TRUE(hk.OnRemoteButton(7, false));
    EXPECT_EQ(target.Last(), "JogStop");
}

// Collects the hard-key events the poll queues.
struct HardKeySink : RecordingTarget {
    std::vector<std::pair<bool, int>> events;
    HardKeySink()
    {
        // These handlers only record. A test that wants the function run calls ExecuteFunction
        // itself.
        Bind(EVT_HARDKEY_DOWN, [this](HardKeyEvent& e) {
            events.push_back({true, e.GetFunctionIndex()});
        });
        Bind(EVT_HARDKEY_UP, [this](HardKeyEvent& e) {
            events.push_back({false, e.GetFunctionIndex()});
        });
    }
};

TEST_F(HotkeysTest, ControllerInputsPostOneEventPerChange)
{
    FakeBackEnd be;
    CurrentBackEndScope scope(&be);
    HardKeySink sink;
    hk.SetTargetWindow(&sink);
    hk.AssignKey(48, HotkeyAssignment::Signal(60));
    // The first poll only takes the present state, here off, as the start. Without it the input
    // switched on next would be taken as the starting state and give no press.
    hk.PollSignals();
    be.inputs[60] = true;
    for (int tick = 0; tick < 3; ++tick)
        hk.PollSignals();
    // Disabled: not read; the change shows after re-enabling.
    hk.SetEnabled(false);
    be.inputs[60] = false;
    hk.PollSignals();
    sink.Deliver();
    EXPECT_EQ(sink.events, (std::vector<std::pair<bool, int>>{{true, 48}}));
    hk.SetEnabled(true);
    // The table still remembers the input as on, so this poll finds it off and queues the release
    // that was missed.
    hk.PollSignals();
    sink.Deliver();
    ASSERT_EQ(sink.events.size(), 2u);
    EXPECT_EQ(sink.events[1], (std::pair<bool, int>{false, 48}));

    HardKeyEvent down(EVT_HARDKEY_DOWN, 48);
    hk.ExecuteFunction(down);
    EXPECT_EQ(sink.Last(), "FeedHold");
    // 500 lies outside the table; the call has to return without running a function.
    HardKeyEvent outside(EVT_HARDKEY_DOWN, 500);
    hk.ExecuteFunction(outside);
}

// An input that is on when the table starts, is read, or the controller
// connects again is no press: its state then is its starting state, and only
// a change after that presses or releases.
TEST_F(HotkeysTest, AnInputAlreadyOnIsNoPressOnlyAChangeIs)
{
    FakeBackEnd be;
    CurrentBackEndScope scope(&be);
    HardKeySink sink;
    hk.SetTargetWindow(&sink);
    hk.AssignKey(48, HotkeyAssignment::Signal(60));
    be.inputs[60] = true;
    for (int tick = 0; tick < 3; ++tick)
        hk.PollSignals();
    sink.Deliver();
    EXPECT_TRUE(sink.events.empty()) << "on at the first poll";
    be.inputs[60] = false;
    hk.PollSignals();
    be.inputs[60] = true;
    hk.PollSignals();
    sink.Deliver();
    EXPECT_EQ(sink.events, (std::vector<std::pair<bool, int>>{{false, 48}, {true, 48}}));
    // Off while the controller was away, on again at the reconnection.
    sink.events.clear();
    be.inputs[60] = false;
    hk.PollSignals();
    be.inputs[60] = true;
    // Takes the inputs as they are now without queuing events. The off state polled before gave
    // the release, and the return to on gives no press.
    hk.TakeInputStates();
    hk.PollSignals();
    sink.Deliver();
    EXPECT_EQ(sink.events, (std::vector<std::pair<bool, int>>{{false, 48}}));
}

TEST_F(HotkeysTest, HandsetLogicComesWithAHandsetInput)
{
    IoMapping& map = GetIoMapping();
    map.AssignInputPin(100, 0, false, "ordinary");
    hk.AssignKey(82, HotkeyAssignment::Signal(100));
    EXPECT_EQ(hk.GetHandWheel(), nullptr);
    auto* z = new ZilmoModule(0);
    z->SetFirstPin(300);
    map.AddModule(z);
    ASSERT_TRUE(map.AssignZilmoSignals());
    hk.AssignKey(82, HotkeyAssignment::Signal(67));
    HandWheel* handset = hk.GetHandWheel();
    ASSERT_NE(handset, nullptr);
    // A further trigger keeps the existing handset logic, and with it the current mode, rather
    // than making another.
    hk.AssignKey(81, HotkeyAssignment::Signal(61));
    EXPECT_EQ(hk.GetHandWheel(), handset);
    // The handset buttons now reach it: "Handwheel feed" enters feed mode.
    SetHotkeys(&hk);
    hk.RunFunction(85, true);
    EXPECT_EQ(handset->GetMode(), 4);
    hk.SetEnabled(false); // a modal dialog: the handset leaves its mode
    EXPECT_EQ(handset->GetMode(), 0);
    // The table pointer, signals and modules are global. The pointer must go before hk is
    // destroyed, or it would dangle.
    SetHotkeys(nullptr);
    map.ClearSignals();
    map.ClearModules();
}

TEST_F(HotkeysTest, ParameterExportCarriesTheSection)
{
    // Export and import get no table as argument and reach hk through this global pointer.
    SetHotkeys(&hk);
    hk.AssignKey(0, HotkeyAssignment::Key(315, 0, "up"));
    TempDir dir(false);
    const wxString path = wxString::FromUTF8((dir / "export.ini").string());
    ASSERT_TRUE(ExportParameters(path, PARA_HOTKEYS));
    const std::string text = ReadFile(dir / "export.ini");
    EXPECT_NE(text.find("[Hotkeys]"), std::string::npos);
    EXPECT_NE(text.find("HK_Code_00=315"), std::string::npos);

    // Table and file are emptied, so that what is found after the import can only come from the
    // exported file.
    hk.ClearAllAssignments();
    hk.WriteKeyFile(true, &HotkeysFile);
    int imported = 0;
    ASSERT_TRUE(ImportParameterFile(path, PARA_HOTKEYS, imported, nullptr));
    EXPECT_TRUE(hk.HasAssignment(0));
    int code = 0;
    EXPECT_TRUE(HotkeysFile.ReadIndexedInt("HK_Code", 0, &code));
    EXPECT_EQ(code, 315);
    SetHotkeys(nullptr);
}

} // namespace

// A modal dialog switches the hot keys off while a pendant key or a
// controller input holds a jog: the release then goes to the dialog (or is
// not read), so switching off ends every jog a trigger started, as it does
// for a held keyboard key; a press queued just before is not run under the
// dialog.
TEST_F(HotkeysTest, SwitchingOffEndsTheJogsOfPendantKeysAndInputs)
{
    FakeBackEnd be;
    CurrentBackEndScope scope(&be);
    HardKeySink sink;
    hk.SetTargetWindow(&sink);
    hk.AssignKey(0, HotkeyAssignment::RemoteKey(7));
    hk.AssignKey(1, HotkeyAssignment::Signal(61));

    struct Case {
        const char* what;
        std::function<void()> press;
    };
    const Case cases[] = {
        {"pendant key", [&] { EXPECT_TRUE(hk.OnRemoteButton(7, true)); }},
        {"controller input",
         [&] {
             // This poll sees the input off, so that the change after it counts as a press.
             hk.PollSignals();
             be.inputs[61] = true;
             hk.PollSignals();
             sink.Deliver();
             // In a lambda ASSERT leaves only the lambda, so the loop checks again that a call was
             // recorded.
             ASSERT_FALSE(sink.events.empty());
             hk.ExecuteFunction(HardKeyEvent(EVT_HARDKEY_DOWN, 1));
         }},
    };
    for (const Case& c : cases) {
        sink.calls.clear();
        sink.events.clear();
        c.press();
        ASSERT_FALSE(sink.calls.empty()) << c.what;
        EXPECT_EQ(sink.calls.back().rfind("JogStart", 0), 0u) << c.what;
        sink.calls.clear();
        hk.SetEnabled(false);
        // No release was given, so the stop can only come from switching off.
        EXPECT_EQ(sink.Last(), "JogStop") << c.what;
        // The release that comes after the dialog ends nothing further.
        hk.SetEnabled(true);
        be.inputs[61] = false;
        hk.OnRemoteButton(7, false);
        sink.calls.clear();
    }

    // A press of a moving function queued before the dialog opened.
    hk.SetEnabled(false);
    sink.calls.clear();
    hk.ExecuteFunction(HardKeyEvent(EVT_HARDKEY_DOWN, 1));
    EXPECT_TRUE(sink.calls.empty()) << (sink.calls.empty() ? "" : sink.calls.back());
    // Feed hold still holds the feed.
    hk.ExecuteFunction(HardKeyEvent(EVT_HARDKEY_DOWN, 48));
    EXPECT_EQ(sink.Last(), "FeedHold");
    hk.SetEnabled(true);
}
