// The main window's periphery in demo mode: pendant events and the
// handwheel jog mode, input suspension around dialogs, hot keys on
// controller inputs, the rights asked where actions run, the manual tool
// change, user macros with their queue, the signal lists with the PWM
// output's test, and the support request through the text editor.  The pure
// tables (rights, macro list, list entries) are checked without a window.
#include "gui/mainframe/aboutdialog.h"
#include "gui/mainframe/filewatchrule.h"
#include "gui/mainframe/framerights.h"
#include "gui/mainframe/iolistentries.h"
#include "gui/mainframe/mainpages.h"
#include "gui/mainframe/quorvane2frame.h"
#include "gui/mainframe/usermacrolist.h"

#include "QuorvRC/rcevent.h"
#include "QuorvRC/usb_analoge_rc.h"
#include "QuorvRC/usb_handwheel.h"
#include "QuorvRC/usb_remotecontrol.h"
#include "QuorvRC/usb_xhc_whb04b_6.h"
#include "QuorvRC/winpc_nc_fb.h"
#include "config/configfiles.h"
#include "config/constants.h"
#include "config/logging.h"
#include "config/messages.h"
#include "config/paths.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/hardware/testpwmdialog.h"
#include "gui/listing/textdisplay.h"
#include "gui/panels/messagelist.h"
#include "gui/operation/prgexecstate.h"
#include "gui/state/guiparameters.h"
#include "gui/settings/texteditor.h"
#include "gui/tools/toolchangedialog.h"
#include "gui/users/usermanagementgui.h"
#include "input/hardkeyevent.h"
#include "input/hotkeys.h"
#include "input/hotkeytarget.h"
#include "interp/simulation.h"
#include "io/iomapping.h"
#include "io/iopins.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine/tooltable.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "tests/common/screenshot.h"
#include "tests/common/testutil.h"
#include "tests/gui/machine/guitest.h"
#include "tests/gui/mainframe/demoframe.h"
#include "tests/gui/mainframe/runloop.h"
#include "tests/gui/mainframe/frameusers.h"
#include "tests/QuorvRC/fakehid.h"
#include "tests/QuorvRC/rcsink.h"
#include "tests/sim/simenv.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/statusbr.h>
#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/fswatcher.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/tglbtn.h>

#include <array>
#include <atomic>
#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

using gtest_machine::ModalScript;
using qvtest::BoxShown;
using qvtest::g_boxes;

const wxString NoRights = "You have no rights for this operation";

// The rights of the logged-in user: a user of level 3 holding `rights`.
class Users {
public:
    Users()
    {
        um = std::make_unique<UserManagementGui>();
        SetUserManagement(um.get());
    }
    ~Users() { SetUserManagement(nullptr); }
    void LogInWith(const std::vector<int>& rights, int level = User) { qvtest::LogInWith(*um, rights, level); }
    void LogInAsSuperuser() { LogInWith({}, Superuser); }
    std::unique_ptr<UserManagement> um;
};

// A pendant that answers the probe as driver `k` and records what the
// frame tells it.
class FakePendant : public USB_HandWheel {
public:
    explicit FakePendant(int kind) : m_kind(kind) {}
    int AddTarget(wxEvtHandler*) override { return 0; }
    bool RemoveTargetAt(int) override { return true; }
    bool RemoveTarget(wxEvtHandler*) override { return true; }
    void EnableTarget(bool enable, wxEvtHandler*) override { enabled = enable; }
    bool UpdateDisplay() override { return true; }
    bool ClearDisplay() override { return true; }
    bool IsSwitchedOn() override { return false; }
    bool IsOk() override { return true; }
    bool Init() override { return true; }
    int GetKind() override { return m_kind; }
    void SetJogStep(double step) override { steps.push_back(step); }
    bool enabled = false;
    std::vector<double> steps;

private:
    int m_kind;
};

// The frame with its dialogs answered by the test.
class TestFrame : public Quorvane2Frame {
public:
    explicit TestFrame(SimulationClock* clock) : Quorvane2Frame(clock) {}
    int toolDialogResult = wxID_OK;
    ToolChangeChoice toolChoice;
    int toolDialogShown = 0;
    int suspendSeenByDialog = 0;
    int userDialogShown = 0;
    std::function<void()> userDialogAction;
    wxString newFile;
    std::vector<std::pair<wxString, bool>> edited; // path, new-file flag
    bool editorWrites = true;


public:
    int ShowToolChangeDialog(ToolChangeChoice& choice) override
    {
        ++toolDialogShown;
        suspendSeenByDialog = GetInputSuspendCount();
        choice = toolChoice;
        return toolDialogResult;
    }
    wxString ChooseNewNcFile() override { return newFile; }
    bool describe = true;
    wxString description;
    std::vector<wxString> requests;
    bool maintenanceAnswer = true;
    int maintenanceAsked = 0;
    int aboutShown = 0;
    wxString aboutVersion;
    bool realEditor = false; // the description typed into the real text editor
    bool AskProblemDescription(wxString& text) override
    {
        if (realEditor)
            return Quorvane2Frame::AskProblemDescription(text);
        text = description;
        return describe;
    }
    bool CreateSupportPackage(const wxString& request) override
    {
        requests.push_back(request);
        return true;
    }
    bool AskMaintenance() override
    {
        ++maintenanceAsked;
        return maintenanceAnswer;
    }
    void ShowAboutDialog(AboutDialog& dialog) override
    {
        ++aboutShown;
        aboutVersion = dialog.GetVersionField()->GetValue();
        dialog.Show();
        wxTheApp->Yield(true);
        qvtest::SaveScreenshot(&dialog, "mainframe_about");
    }
    bool RunProgramEditor(const wxString& path, bool createNew) override
    {
        edited.emplace_back(path, createNew);
        if (createNew && editorWrites)
            qvtest::WriteFile(fs::path(path.utf8_string()), "%\nG0 X1\nM30\n");
        return editorWrites;
    }
    void ShowUserDialog() override
    {
        ++userDialogShown;
        if (userDialogAction)
            userDialogAction();
    }
};

// Lines of the log file written since the fixture opened it.
class LogFile {
public:
    explicit LogFile(const fs::path& dir) : m_path(dir / "periph-log.txt")
    {
        m_level = GetLogLevel();
        m_mask = GetLogCategoryMask();
        SetLogLevel(7);
        SetLogCategoryMask(0x7FF0);
        OpenLogFile(wxString::FromUTF8(m_path.string()));
    }
    ~LogFile()
    {
        CloseLogFile();
        SetLogLevel(m_level);
        SetLogCategoryMask(m_mask);
    }
    bool Has(const std::string& part) const
    {
        std::ifstream in(m_path);
        std::string line;
        while (std::getline(in, line))
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

private:
    fs::path m_path;
    int m_level, m_mask;
};

class PeriphFrame : public qvtest::DemoFrameTest<TestFrame> {
protected:
    void BeforeFrame() override
    {
        // The handwheel's two jog sets of the linear axes, given as values.
        MachineParams& mp = GetMachineParams();
        mp.WheelLinSpeed1 = mp.WheelLinSpeed2 = mp.WheelLinStep1 = mp.WheelLinStep2 = -1;
        mp.WheelLinSpeed1v = 5.0;
        mp.WheelLinSpeed2v = 50.0;
        mp.WheelLinStep1v = 0.01;
        mp.WheelLinStep2v = 0.1;
        mp.WheelPitch4Steps = false;
        hotkeys = new Hotkeys;
        SetHotkeys(hotkeys);
        users = std::make_unique<Users>();
        log = std::make_unique<LogFile>(tmp.path());
    }
    void AfterClose() override
    {
        log.reset();
        users.reset();
        SetHotkeys(nullptr);
        delete hotkeys;
    }
    // The 40 ms timer until the MDI queue and the machine are idle.
    bool Settle(std::chrono::seconds limit = 20s) { return qvtest::SettleFrame(frame, limit); }
    void Rc(int mask, int axis = -1, int range = 0, double step = 0.5, double speed = 20.0)
    {
        RCEvent e(EVT_RC_EVENT, RC_DATA_EVENT);
        e.SetChangeMask(mask).SetAxis(axis).SetJogMode(range).SetStep(step).SetJogSpeed(speed);
        frame->OnRCEvent(e);
    }
    void AttachPendant(int driver, int kind)
    {
        frame->SetPendantFactory([=, this](int k, wxEvtHandler*) -> std::unique_ptr<USB_HandWheel> {
            if (k != driver)
                return nullptr;
            auto p = std::make_unique<FakePendant>(kind);
            pendant = p.get();
            return p;
        });
        frame->DetectHandwheel();
    }
    void Menu(int id)
    {
        wxCommandEvent e(wxEVT_MENU, id);
        e.SetEventObject(frame);
        frame->ProcessWindowEvent(e);
    }
    // A click on a button of the pages.
    static void Click(wxWindow* button)
    {
        wxCommandEvent e(wxEVT_BUTTON, button->GetId());
        e.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(e);
    }
    void ToolButton() { Click(frame->GetPages().changeTool[MainPages::OnJog]); }
    fs::path MacroDir()
    {
        const fs::path dir(Paths::GetMacroDir().utf8_string());
        fs::create_directories(dir);
        return dir;
    }

    Hotkeys* hotkeys = nullptr;
    std::unique_ptr<Users> users;
    std::unique_ptr<LogFile> log;
    FakePendant* pendant = nullptr;
};

} // namespace

// --- pure tables ---------------------------------------------------------------

TEST(FrameRightsTable, MenuEntriesFollowTheRightsAndTheirGroups)
{
    Users users;
    auto enabled = [](const char* item) {
        for (const FrameRights::MenuRight& e : FrameRights::MenuRights())
            if (wxString(e.item) == item)
                return FrameRights::MenuEntryEnabled(
                    e, [](int r) { return GetUserManagement()->CheckRight(r, true); }, guiParameters.PowerButtonShow);
        ADD_FAILURE() << "no entry " << item;
        return false;
    };
    struct Case {
        std::vector<int> rights;
        int level;
        bool powerButton;
        std::map<std::string, bool> expect;
    };
    const Case cases[] = {
        {{}, Superuser, false, {{"Open NC-File...", true}, {"Quit", true}, {"Send Error Report", true}}},
        {{}, Superuser, true, {{"Quit", false}, {"About", true}}},
        {{10010000}, User, false,
         {{"Open NC-File...", true}, {"Recent files", true}, {"Create NC-File", true}, {"Import Drawing", true},
          {"Export settings", true}, {"Quit", true}, {"Tools...", false}}},
        {{10010103}, User, false, {{"Create NC-File", true}, {"Open NC-File...", false}}},
    };
    for (const Case& c : cases) {
        users.LogInWith(c.rights, c.level);
        guiParameters.PowerButtonShow = c.powerButton;
        for (const auto& [item, want] : c.expect)
            EXPECT_EQ(enabled(item.c_str()), want) << item << " level " << c.level;
    }
    guiParameters.PowerButtonShow = false;
    EXPECT_EQ(FrameRights::JogAxis(0), 11010100);
    EXPECT_EQ(FrameRights::JogAxis(2), 11010300);
}

TEST(UserMacroItems, ExistingMacrosAreNumberedWithoutGapsAndKeepTheirIndex)
{
    const auto items = UserMacroList::Build([](int j) { return j == 0 || j == 2; },
                                            [](int j) { return wxString::Format("macro %d", j + 1); }, "/icons");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].index, 0);
    EXPECT_EQ(items[1].index, 2);
    EXPECT_EQ(items[1].label, "macro 3");
    EXPECT_EQ(items[1].iconPath, "/icons/User03.png");
    EXPECT_EQ(UserMacroList::CommandLine(7), "CALL \"User07.txt\"");
}

TEST(IoListEntriesTest, HiddenWheelSignalsSharedPinsAndTheArcInput)
{
    IoMapping mapping;
    mapping.ClearSignals();
    auto net = [](int n) { return IoPin(IoPin::KindNet, n, 0, 0, 0); };
    ASSERT_TRUE(mapping.AssignOutput(10, net(1), "Lamp"));
    ASSERT_TRUE(mapping.AssignOutput(10, net(2), "Lamp"));
    ASSERT_TRUE(mapping.AssignOutput(74, net(3), "wheel LED"));
    ASSERT_TRUE(mapping.AssignOutput(75, net(4), "Clamp"));
    ASSERT_TRUE(mapping.AssignInput(79, net(5), false, "wheel key"));
    ASSERT_TRUE(mapping.AssignInput(80, net(6), false, "Spindle load"));
    ASSERT_TRUE(mapping.AssignInput(57, IoPin(), false, "Arc OK"));
    ASSERT_TRUE(mapping.AssignInput(2, net(7), false, "Servo alarm"));

    auto signals = [](const std::vector<IoListEntry>& v) {
        std::vector<int> s;
        for (const IoListEntry& e : v)
            s.push_back(e.signal);
        return s;
    };
    IoListOptions shown;
    EXPECT_EQ(signals(BuildOutputEntries(mapping, shown)), (std::vector<int>{10, 74, 75}));
    IoListOptions hidden;
    hidden.hideWheelSignals = true;
    EXPECT_EQ(signals(BuildOutputEntries(mapping, hidden)), (std::vector<int>{10, 75}));
    EXPECT_EQ(signals(BuildInputEntries(mapping, hidden, nullptr)), (std::vector<int>{2, 80}));
    IoListOptions plasma;
    plasma.plasma = true;
    plasma.thcUseLimits = true;
    EXPECT_EQ(signals(BuildInputEntries(mapping, plasma, nullptr)), (std::vector<int>{2, 57, 79, 80}));
    plasma.plasma = false;
    EXPECT_EQ(signals(BuildInputEntries(mapping, plasma, nullptr)), (std::vector<int>{2, 79, 80}));

    const auto outputs = BuildOutputEntries(mapping, shown);
    EXPECT_TRUE(outputs[0].text.StartsWith("#O10  ")) << outputs[0].text;
    EXPECT_TRUE(outputs[0].text.EndsWith("Lamp")) << outputs[0].text;
    EXPECT_TRUE(AlarmLabel(mapping, 1, nullptr).Contains("Servo alarm"));
    EXPECT_EQ(AlarmLabel(mapping, 2, nullptr), "Alarm 2");
}

// --- pendant and hot-key events -------------------------------------------------

TEST_F(PeriphFrame, WithoutAPendantBothNoticesAppearAndTheWindowWorksOn)
{
    // The suppressible notice stays suppressed: its box would wait modally.
    guiParameters.SetDontAnoyFlag(6, true);
    frame->SetPendantFactory([](int, wxEvtHandler*) { return std::unique_ptr<USB_HandWheel>(); });
    frame->DetectHandwheel();
    guiParameters.SetDontAnoyFlag(6, false);
    EXPECT_EQ(frame->GetPendant(), nullptr);
    EXPECT_TRUE(BoxShown("A third party USB Handwheel is not connected or powered off."));
    EXPECT_TRUE(log->Has("no handwheel found"));
}

TEST_F(PeriphFrame, AnAxisEventTakesStepAndSpeedByItsRangeAndEntersHandwheelMode)
{
    AttachPendant(3, 3);
    ASSERT_NE(frame->GetPendant(), nullptr);
    EXPECT_TRUE(pendant->enabled);
    EXPECT_EQ(GetGeneralParams().HandwheelKind, 3);

    struct Case {
        int range;
        double step, speed;
    };
    // Ranges 0 and 1 take the table; a handwheel's range -1 keeps its own.
    for (const Case& c : {Case{0, 0.01, 5.0}, Case{1, 0.1, 50.0}, Case{-1, 0.5, 20.0}}) {
        Rc(RC_JOGAXIS, 1, c.range);
        EXPECT_EQ(frame->GetManualAction(), 4);
        const std::string line = wxString::Format("SetHandwheelJog On, Axis: 1, speed: %02f, step: %02f",
                                                  c.speed, c.step).ToStdString();
        EXPECT_TRUE(log->Has(line)) << line;
    }
    EXPECT_EQ(pendant->steps, (std::vector<double>{0.01, 0.1}));
    // Axis -1 leaves the mode.
    Rc(RC_JOGAXIS, -1);
    EXPECT_EQ(frame->GetManualAction(), 0);
    EXPECT_TRUE(log->Has("SetHandwheelJog Off"));
}

// The fault this guards against: a pendant's reader thread worked the jog
// parameters out of the window's jog tables and the machine parameters
// while the GUI thread changed them, without a lock.  A reader now reads
// the copy the window's tick publishes under the target's lock: it sees a
// change after the next tick, and the thread checker sees the pair.
TEST_F(PeriphFrame, APendantReaderReadsTheJogParametersTheTickPublished)
{
    HotkeyTarget& target = frame->GetHotkeyTarget();
    MachineParams& mp = GetMachineParams();
    const int savedIndex = mp.WheelLinStep1;
    const double savedValue = mp.WheelLinStep1v;
    mp.WheelLinStep1 = -1; // range 0 takes its own value
    std::atomic<bool> stop{false};
    std::atomic<double> seen{-1};
    std::thread reader([&] {
        while (!stop.load()) {
            double step = 0, speed = 0;
            if (target.GetJogParameters(&step, &speed, 0, 0))
                seen = step;
            std::this_thread::yield();
        }
    });
    for (int i = 0; i < 50; ++i) {
        mp.WheelLinStep1v = i % 2 ? 0.5 : 0.25;
        frame->Timer1Tick();
    }
    mp.WheelLinStep1v = 0.125;
    frame->Timer1Tick();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (seen.load() != 0.125 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop = true;
    reader.join();
    EXPECT_EQ(seen.load(), 0.125);
    mp.WheelLinStep1 = savedIndex;
    mp.WheelLinStep1v = savedValue;
}

// The analogue remote's joystick speeds are fractions of the axes' highest
// speeds.  Its reader thread read them from the machine parameters while the
// GUI thread changed them (the configuration), without a lock; it now reads
// the copy the window's tick publishes with the jog parameters: a change
// reaches the remote after the next tick, and not before.
TEST_F(PeriphFrame, TheAnalogueRemotesReaderReadsTheAxisSpeedsTheTickPublished)
{
    qvtest::FakeHidScope hid;
    const std::string path = "/dev/hidraw20";
    hid.hid.Add(0x04D8, 0xED16, path);
    MachineParams& mp = GetMachineParams();
    const double saved = mp.Axis[0].MaxVelocity;
    mp.Axis[0].MaxVelocity = 100;
    frame->Timer1Tick();
    qvtest::RCSink sink;
    USB_Analoge_RC remote(&sink, &frame->GetHotkeyTarget());
    ASSERT_TRUE(remote.Init());
    remote.EnableTarget(true, &sink);
    // The selector at `selector` (1..5: a twentieth of the highest speed),
    // then the joystick pushed towards X+ and let go; the speed the remote
    // sends with the direction.
    auto joystickSpeed = [&](int selector) {
        for (const std::vector<unsigned char>& r :
             {std::vector<unsigned char>{0, 0, 0, 0, 0, uint8_t(selector), 0, 0, 0},
              std::vector<unsigned char>{0, 0, 0, 110, 0, uint8_t(selector), 0, 0, 0},
              std::vector<unsigned char>{0, 0, 0, 0, 0, uint8_t(selector), 0, 0, 0}})
            hid.hid.Feed(path, r);
        EXPECT_TRUE(hid.hid.Drained(path));
        double speed = -1;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (speed < 0 && std::chrono::steady_clock::now() < end) {
            for (const RCEvent& e : sink.Take())
                if (e.GetChangeMask() & RC_JOGSPEED)
                    speed = e.GetJogSpeed();
            if (speed < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return speed;
    };
    // The joystick-mode key, pressed and released, with the selector at 1.
    hid.hid.Feed(path, {0, 0, 0, 0, 0, 1, 0x02, 0, 0});
    hid.hid.Feed(path, {0, 0, 0, 0, 0, 1, 0, 0, 0});
    ASSERT_TRUE(hid.hid.Drained(path));
    ASSERT_EQ(USB_Analoge_RC::JoystickMode(), 0);
    // The configuration changes the speed; no tick has published it yet.
    // Each new selector position works the speeds out again.
    mp.Axis[0].MaxVelocity = 40;
    EXPECT_DOUBLE_EQ(joystickSpeed(2), 100 * 0.05);
    frame->Timer1Tick();
    EXPECT_DOUBLE_EQ(joystickSpeed(3), 40 * 0.05);
    mp.Axis[0].MaxVelocity = saved;
}

// The other pendants' jog speeds: the WHB04B's and the WinPC-NC handwheel's
// are fractions of the jogged axis's highest speed, the remote control's
// potentiometer curve rises to two thirds of the highest feed (none at its
// end when the jog runs as a rapid).  Their readers read the machine
// parameters while the GUI thread changed them; they now ask the target the
// window's factory hands them, which answers from the copy the tick
// publishes.  The reports go through the drivers' report functions on a
// thread other than the GUI thread, as the HID reader calls them.
TEST_F(PeriphFrame, ThePendantReadersReadTheSpeedsTheTickPublished)
{
    MachineParams& mp = GetMachineParams();
    using Make = std::function<std::unique_ptr<USB_HandWheel>(wxEvtHandler*, HotkeyTarget*)>;
    // Reports for selector position k (0..2), then the jog speed announced.
    using Reports = std::function<void(int k)>;
    struct Case {
        const char* name;
        double* limit; // the parameter the speeds come from
        Make make;
        Reports reports;
        std::array<double, 3> fraction; // of the limit, at position k
    };
    auto wb = [](int step, int wheel) {
        const unsigned char r[8] = {4, 0, 0, 0, uint8_t(step), 17, uint8_t(int8_t(wheel)), 0};
        USB_XHC04B::OnInputReport(r, 8, 0);
    };
    auto wp = [](int range) {
        const unsigned char r[9] = {0, 0, 0, 0, 0, 0, uint8_t(range), 0x10, 0};
        WINPCNCFB::OnInputReport(r, 9, 0);
        const unsigned char w[9] = {0, 1, 0, 0, 0, 0, 0, 0, 0};
        WINPCNCFB::OnWheelReport(w, 9, 0);
    };
    auto rc = [](int jog) {
        const unsigned char r[8] = {0, 0, 0, uint8_t(jog), 1, 0, 0, 0};
        USB_RemoteControl::OnData(r, 8, 0);
    };
    const double twoThirds = 0.6666666666666666;
    const Case cases[] = {
        {"WHB04B", &mp.Axis[0].MaxVelocity,
         [](wxEvtHandler* o, HotkeyTarget* t) { return std::make_unique<USB_XHC04B>(o, t); },
         [&](int k) {
             const int step = 13 + k; // 2, 5 and 10 % of two thirds of the speed
             wb(step, 0);
             wb(step, 1);
         },
         {twoThirds * 0.02, twoThirds * 0.05, twoThirds * 0.1}},
        {"WinPC-NC", &mp.Axis[0].MaxVelocity,
         [](wxEvtHandler* o, HotkeyTarget* t) { return std::make_unique<WINPCNCFB>(o, t); },
         [&](int k) { wp(0x20 >> k); }, // ranges 1..3: 10, 50 and 90 %
         {twoThirds * 0.1, twoThirds * 0.5, twoThirds * 0.9}},
        {"remote control", &mp.MaxFeed,
         [](wxEvtHandler* o, HotkeyTarget* t) { return std::make_unique<USB_RemoteControl>(o, t); },
         [&](int) {
             rc(0);
             rc(255); // the curve's end
         },
         {twoThirds, twoThirds, twoThirds}},
    };
    auto onReader = [](const std::function<void()>& f) { std::thread(f).join(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double saved = *c.limit;
        *c.limit = 100;
        frame->Timer1Tick();
        qvtest::RCSink sink;
        std::unique_ptr<USB_HandWheel> driver = c.make(&sink, &frame->GetHotkeyTarget());
        driver->EnableTarget(true, &sink);
        auto speedAt = [&](int k) {
            onReader([&] { c.reports(k); });
            double speed = -1;
            for (const RCEvent& e : sink.Take())
                if ((e.GetChangeMask() & RC_JOGSPEED) || ((e.GetChangeMask() & RC_JOGAXIS) && e.GetAxis() >= 0))
                    speed = e.GetJogSpeed();
            return speed;
        };
        EXPECT_DOUBLE_EQ(speedAt(0), 100 * c.fraction[0]);
        // The configuration changes the parameter; no tick has published it.
        *c.limit = 40;
        EXPECT_DOUBLE_EQ(speedAt(1), 100 * c.fraction[1]);
        frame->Timer1Tick();
        EXPECT_DOUBLE_EQ(speedAt(2), 40 * c.fraction[2]);
        if (c.limit == &mp.MaxFeed) {
            // A jog at full deflection as a rapid: the curve's end sends 0.
            const bool savedRapid = mp.JogRapid;
            mp.JogRapid = true;
            EXPECT_DOUBLE_EQ(speedAt(0), 40 * twoThirds);
            frame->Timer1Tick();
            EXPECT_DOUBLE_EQ(speedAt(0), 0);
            mp.JogRapid = savedRapid;
        }
        driver.reset();
        *c.limit = saved;
        frame->Timer1Tick();
    }
}

TEST_F(PeriphFrame, AnAxisNotInUseEntersTheModeButSendsNoJog)
{
    AttachPendant(3, 3);
    GetAxisConfig().enabledMask &= ~(1 << 5);
    Rc(RC_JOGAXIS, 5, 0);
    EXPECT_EQ(frame->GetManualAction(), 4);
    EXPECT_FALSE(log->Has("SetHandwheelJog On, Axis: 5"));
}

TEST_F(PeriphFrame, StatusEventsChangeNothing)
{
    // (An axis event refused at the homing question: on the real machine.)
    AttachPendant(0, 2);
    RCEvent status(EVT_RC_EVENT, RC_STATUS_EVENT);
    status.SetChangeMask(RC_JOGAXIS | RC_FEED).SetAxis(0).SetFeedValue(40);
    frame->OnRCEvent(status);
    EXPECT_EQ(frame->GetManualAction(), 0);
    EXPECT_DOUBLE_EQ(frame->GetFeedOverride(), 100.0);
    EXPECT_FALSE(log->Has("SetHandwheelJog On"));
}

TEST_F(PeriphFrame, WhileTheMachineRunsOnlyKeysAndOverridesAct)
{
    AttachPendant(0, 2);
    const fs::path p = tmp.path() / "long.nc";
    qvtest::WriteFile(p, "%\nG1 X300 F100\nM30\n");
    ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8(p.string())));
    clock.realUs = 200;
    frame->OnStartButton();
    ASSERT_TRUE(frame->GetBackEnd()->IsBusy());
    RCEvent e(EVT_RC_EVENT, RC_DATA_EVENT);
    e.SetChangeMask(RC_JOGAXIS | RC_JOGSTEP | RC_FEED | RC_SPINDLE).SetAxis(0).SetStep(1.0).SetFeedValue(40)
        .SetSpindleValue(70);
    frame->OnRCEvent(e);
    EXPECT_EQ(frame->GetManualAction(), 0);
    EXPECT_DOUBLE_EQ(frame->GetJogStep(), 0.0);
    EXPECT_DOUBLE_EQ(frame->GetFeedOverride(), 40.0);
    EXPECT_DOUBLE_EQ(frame->GetSpindleOverride(), 70.0);
    frame->OnStopButton();
    clock.realUs = 0;
    Settle();
}

TEST_F(PeriphFrame, NestedDialogsGiveInputBackOnlyAfterTheOuterOne)
{
    AttachPendant(3, 3);
    Rc(RC_JOGAXIS, 0, 0);
    ASSERT_EQ(frame->GetManualAction(), 4);
    frame->SuspendInput();
    // The handwheel jog ends for good.
    EXPECT_EQ(frame->GetManualAction(), 0);
    EXPECT_FALSE(pendant->enabled);
    EXPECT_FALSE(hotkeys->IsEnabled());
    frame->SuspendInput();
    frame->ResumeInput();
    EXPECT_FALSE(pendant->enabled);
    EXPECT_FALSE(hotkeys->IsEnabled());
    frame->ResumeInput();
    EXPECT_TRUE(pendant->enabled);
    EXPECT_TRUE(hotkeys->IsEnabled());
    // An unpaired resume gives nothing back twice.
    frame->ResumeInput();
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
}

// A pendant event queued just before a modal dialog switched the pendant off
// reaches the frame through the dialog's event loop: it starts nothing under
// the dialog, neither the handwheel jog nor a key's function.
TEST_F(PeriphFrame, APendantEventDeliveredUnderADialogStartsNothing)
{
    AttachPendant(3, 3);
    ASSERT_TRUE(hotkeys->AssignKey(0, HotkeyAssignment::RemoteKey(7)));
    frame->SuspendInput();
    Rc(RC_JOGAXIS, 0, 0);
    EXPECT_EQ(frame->GetManualAction(), 0);
    EXPECT_FALSE(log->Has("SetHandwheelJog On")) << "a handwheel jog under the dialog";
    RCEvent key(EVT_RC_EVENT, RC_DATA_EVENT);
    key.SetChangeMask(RC_KEY | RC_FEED).SetKey(7).SetKeyDown(true).SetFeedValue(40);
    frame->OnRCEvent(key);
    EXPECT_EQ(frame->GetManualAction(), 0) << "a jog under the dialog";
    EXPECT_DOUBLE_EQ(frame->GetFeedOverride(), 100.0);
    frame->ResumeInput();
    // After the dialog the pendant acts again.
    Rc(RC_JOGAXIS, 0, 0);
    EXPECT_EQ(frame->GetManualAction(), 4);
    Rc(RC_JOGAXIS, -1);
    hotkeys->ClearAssignments(0);
}

TEST_F(PeriphFrame, AHardKeyRunsItsHotKeyFunctionThroughTheFrame)
{
    // A controller input that runs "Home all": the right decides.
    int homing = -1;
    for (int i = 0; i < hotkeys->GetFunctionCount(); ++i)
        if (hotkeys->GetFunctionName(i) == "Home all")
            homing = i;
    ASSERT_GE(homing, 0);
    users->LogInWith({});
    HardKeyEvent down(EVT_HARDKEY_DOWN, homing);
    frame->ProcessWindowEvent(down);
    EXPECT_TRUE(BoxShown(NoRights));
    EXPECT_EQ(frame->GetManualAction(), 0);
    EXPECT_FALSE(frame->GetBackEnd()->IsBusy());
}

TEST_F(PeriphFrame, UserFunctionButtonsShowTheirHotKeyFunctionAndRunIt)
{
    int homing = -1;
    for (int i = 0; i < hotkeys->GetFunctionCount(); ++i)
        if (hotkeys->GetFunctionName(i) == "Home all")
            homing = i;
    ASSERT_GE(homing, 0);
    ASSERT_TRUE(hotkeys->AssignKey(homing, HotkeyAssignment::FunctionButton(2)));
    frame->UpdateFunctionButtons();
    MainPages& pages = frame->GetPages();
    // Buttons 1..3 on the Program page, again on the Jog/Setup page.
    for (int copy : {0, 3}) {
        EXPECT_FALSE(pages.userFunction[copy]->IsShown()) << copy;
        EXPECT_TRUE(pages.userFunction[copy + 1]->IsShown()) << copy;
        EXPECT_EQ(pages.userFunction[copy + 1]->GetLabel(), "Home all") << copy;
        EXPECT_FALSE(pages.userFunction[copy + 2]->IsShown()) << copy;
    }
    // A click runs the function, which asks its right.
    users->LogInWith({});
    Click(pages.userFunction[1]);
    EXPECT_TRUE(BoxShown(NoRights));
    EXPECT_EQ(frame->GetManualAction(), 0);
    users->LogInWith({FrameRights::Homing});
    g_boxes.clear();
    Click(pages.userFunction[4]);
    EXPECT_FALSE(BoxShown(NoRights));
    EXPECT_EQ(frame->GetManualAction(), 3);
    ASSERT_TRUE(Settle());
    hotkeys->ClearAssignments(homing);
    frame->UpdateFunctionButtons();
    EXPECT_FALSE(pages.userFunction[1]->IsShown());
}

// --- rights where actions run ----------------------------------------------------------

TEST_F(PeriphFrame, ActionsAskTheirRightWhenTheyRun)
{
    users->LogInWith({});
    struct Case {
        const char* name;
        std::function<void()> act;
        bool tells; // the rights message; a held jog key is refused silently
    };
    const Case cases[] = {
        {"StartHoming", [&] { frame->StartHoming(-1); }, true},
        {"OnSetOffsetToCamera", [&] { frame->OnSetOffsetToCamera(); }, true},
        {"OpenMdi", [&] { frame->OpenMdi(); }, true},
        {"InvokeUserMacro", [&] { frame->InvokeUserMacro(1); }, true},
        {"Hotkey_JogStart", [&] { frame->Hotkey_JogStart(0, true, -1, -1, false); }, false},
        {"hot key Home all", [&] { frame->GetHotkeyTarget().StartHoming(-1); }, true},
        {"hot key jog", [&] { frame->GetHotkeyTarget().Hotkey_JogStart(1, false, -1, -1, false); }, false},
    };
    for (const Case& c : cases) {
        g_boxes.clear();
        c.act();
        EXPECT_EQ(BoxShown(NoRights), c.tells) << c.name;
        EXPECT_EQ(frame->GetManualAction(), 0) << c.name;
        EXPECT_FALSE(frame->GetBackEnd()->IsBusy()) << c.name;
    }
    EXPECT_EQ(frame->GetMdiWindow(), nullptr);
    // With the rights the same hot keys move the machine.
    users->LogInWith({FrameRights::Homing, FrameRights::JogAxis(0)});
    g_boxes.clear();
    frame->GetHotkeyTarget().Hotkey_JogStart(0, true, -1, -1, false);
    EXPECT_FALSE(BoxShown(NoRights));
    EXPECT_EQ(frame->GetManualAction(), 1);
    frame->GetHotkeyTarget().Hotkey_JogStop();
    Settle();
}

TEST_F(PeriphFrame, AccessRightsAreAppliedAfterTheUserDialog)
{
    wxMenuBar* bar = frame->GetMenuBar();
    const int open = bar->FindMenuItem("File", "Open NC-File...");
    ASSERT_NE(open, wxNOT_FOUND);
    users->LogInWith({10020800});
    frame->UpdateAccessRights();
    EXPECT_FALSE(bar->IsEnabled(open));
    // The dialog grants the logged-in user the file menu.
    frame->userDialogAction = [&] {
        users->um->UserRights().push_back({users->um->GetCurrentUser().id, 10010000});
    };
    Menu(Quorvane2Frame::ID_MENU_USERS);
    EXPECT_EQ(frame->userDialogShown, 1);
    EXPECT_TRUE(bar->IsEnabled(open));
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    // Without the right the dialog does not open.
    users->LogInWith({});
    Menu(Quorvane2Frame::ID_MENU_USERS);
    EXPECT_EQ(frame->userDialogShown, 1);
    EXPECT_TRUE(BoxShown(NoRights));
}

TEST_F(PeriphFrame, TheUserDialogLeavesInvokeAsTheMacroListAllowsIt)
{
    // Nothing selected: "Invoke" would start the macro selected last.
    users->LogInWith({10020800, FrameRights::StartMacros});
    frame->GetUserMacroList()->SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    frame->EnableUserMacroButtons();
    ASSERT_FALSE(frame->GetInvokeButton()->IsEnabled());
    Menu(Quorvane2Frame::ID_MENU_USERS);
    EXPECT_EQ(frame->userDialogShown, 1);
    EXPECT_FALSE(frame->GetInvokeButton()->IsEnabled());
    EXPECT_TRUE(frame->GetUserMacroList()->IsEnabled());
    // The dialog takes the right away: the list goes with it.
    frame->userDialogAction = [&] { users->um->UserRights().pop_back(); };
    Menu(Quorvane2Frame::ID_MENU_USERS);
    EXPECT_EQ(frame->userDialogShown, 2);
    EXPECT_FALSE(frame->GetInvokeButton()->IsEnabled());
    EXPECT_FALSE(frame->GetUserMacroList()->IsEnabled());
}

TEST_F(PeriphFrame, GuardedControlsFollowTheRights)
{
    users->LogInWith({});
    frame->UpdateAccessRights();
    wxWindow* invoke = wxWindow::FindWindowByName("ID_BUTTON6", frame);
    ASSERT_NE(invoke, nullptr);
    EXPECT_FALSE(invoke->IsEnabled());
    users->LogInAsSuperuser();
    frame->UpdateAccessRights();
    EXPECT_TRUE(invoke->IsEnabled());
}

// --- manual tool change ----------------------------------------------------------------

TEST_F(PeriphFrame, AManualToolChangeRecordsTheToolAndRunsItsCommand)
{
    users->LogInAsSuperuser();
    // The installation's manual tool change macro: nothing to do in demo mode.
    qvtest::WriteFile(MacroDir() / "M66.txt", "%\nM99\nSimulation\nM99\n");
    ToolRecord tool;
    tool.number = 4;
    tool.place = 4;
    tool.len1 = 42.5;
    GetToolTable().AddTool(tool);
    frame->toolChoice = {true, 4, 4, 0, false};
    ToolButton();
    EXPECT_EQ(frame->toolDialogShown, 1);
    EXPECT_EQ(frame->suspendSeenByDialog, 1);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    EXPECT_EQ(frame->GetManualAction(), 2);
    ASSERT_TRUE(Settle());
    MachineState* state = GetCurrentState();
    EXPECT_EQ(state->GetToolNumber(), 4);
    EXPECT_DOUBLE_EQ(state->GetToolLength(), 42.5);
    EXPECT_DOUBLE_EQ(state->GetAxisVar('T'), 4);
}

TEST_F(PeriphFrame, ARefusedToolChangeRecordsNothing)
{
    users->LogInAsSuperuser();
    MachineState* state = GetCurrentState();
    state->SetCurrTool(2, 2, 12.0);
    struct Case {
        const char* name;
        ToolChangeChoice choice;
        int dialogResult;
    };
    // (A change refused at the homing question: on the real machine.)
    const Case cases[] = {
        {"cancelled", {true, 5, 5, 0, false}, wxID_CANCEL},
        {"automatic with an undefined changer", {true, 5, 5, 1, true}, wxID_OK},
    };
    state->SetVar(940, 0);
    for (const Case& c : cases) {
        frame->toolChoice = c.choice;
        frame->toolDialogResult = c.dialogResult;
        ToolButton();
        EXPECT_EQ(state->GetToolNumber(), 2) << c.name;
        EXPECT_DOUBLE_EQ(state->GetToolLength(), 12.0) << c.name;
        EXPECT_EQ(frame->GetManualAction(), 0) << c.name;
        EXPECT_EQ(frame->GetQueuedCommandCount(), 0u) << c.name;
        EXPECT_EQ(frame->GetInputSuspendCount(), 0) << c.name;
    }
    // Without the right the dialog does not open.
    users->LogInWith({});
    frame->toolDialogResult = wxID_OK;
    const int shown = frame->toolDialogShown;
    ToolButton();
    EXPECT_EQ(frame->toolDialogShown, shown);
    EXPECT_TRUE(BoxShown(NoRights));
}

// The fault this guards against: under a program paused at its M0 the
// manual and the automatic change recorded the dialog's tool (number,
// place, length, #920/#921) before their line was refused as under a
// running program: the program went on with that tool's length while the
// spindle held the old one.
TEST_F(PeriphFrame, AToolChangeUnderAPausedProgramRecordsNothing)
{
    users->LogInAsSuperuser();
    qvtest::WriteFile(MacroDir() / "M66.txt", "%\nM99\nSimulation\nM99\n");
    qvtest::WriteFile(MacroDir() / "M6.txt", "%\nM99\nSimulation\nM99\n");
    ToolRecord tool;
    tool.number = 5;
    tool.place = 5;
    tool.len1 = 30.0;
    GetToolTable().AddTool(tool);
    const fs::path p = tmp.path() / "pause.nc";
    qvtest::WriteFile(p, "%\nG90 G0 X1\nM0\nG0 X2\nM30\n");
    ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8(p.string())));
    MachineState* state = GetCurrentState();
    state->SetCurrTool(2, 2, 12.0);
    state->SetVar(940, 1);
    BackEnd* be = frame->GetBackEnd();
    frame->OnStartButton();
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!(be->GetState() & BackEnd::statePaused) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(be->GetState() & BackEnd::statePaused);
    const struct {
        const char* name;
        int mode;
    } cases[] = {{"manual", 0}, {"automatic", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frame->toolChoice = {true, 5, 5, c.mode, false};
        ToolButton();
        EXPECT_EQ(state->GetToolNumber(), 2);
        EXPECT_DOUBLE_EQ(state->GetToolLength(), 12.0);
        EXPECT_NE(state->GetAxisVar('T'), 5);
        EXPECT_EQ(frame->GetManualAction(), 0);
        EXPECT_EQ(frame->GetInputSuspendCount(), 0);
        EXPECT_TRUE(be->GetState() & BackEnd::statePaused) << "the program still waits at its M0";
    }
    EXPECT_TRUE(log->Has("tool change from menu/button refused while paused"));
    frame->OnStopButton();
    ASSERT_TRUE(Settle());
}

// The same inside the window's own interpretation: the button clicked while
// a drawing import yields (its importers' questions leave the window open).
TEST_F(PeriphFrame, AToolChangeInsideADrawingImportRecordsNothing)
{
    users->LogInAsSuperuser();
    qvtest::WriteFile(MacroDir() / "M66.txt", "%\nM99\nSimulation\nM99\n");
    ToolRecord tool;
    tool.number = 5;
    tool.place = 5;
    tool.len1 = 30.0;
    GetToolTable().AddTool(tool);
    MachineState* state = GetCurrentState();
    state->SetCurrTool(2, 2, 12.0);
    frame->toolChoice = {true, 5, 5, 0, false};
    // A file that no importer takes: the DXF importer's question yields.
    const fs::path drawing = tmp.path() / "notes.xyz";
    qvtest::WriteFile(drawing, "no drawing\n");
    bool clicked = false;
    wxTheApp->CallAfter([&] {
        clicked = true;
        ToolButton();
    });
    frame->OnImportDrawing(wxString::FromUTF8(drawing.string()));
    ASSERT_TRUE(clicked);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(state->GetToolNumber(), 2);
    EXPECT_DOUBLE_EQ(state->GetToolLength(), 12.0);
    EXPECT_EQ(frame->GetManualAction(), 0);
    EXPECT_TRUE(log->Has("tool change from menu/button refused while loading"));
}

TEST_F(PeriphFrame, ChangingTheNumberOnlyKeepsTheModeUntilTheMachineIsDoneAndThenMeasures)
{
    users->LogInAsSuperuser();
    GetGeneralParams().ToolChangeMode = 1;
    MachineState* state = GetCurrentState();
    state->SetVar(940, 0);
    frame->toolChoice = {true, 3, 3, 2, false};
    ToolButton();
    EXPECT_EQ(GetGeneralParams().ToolChangeMode, 1);
    EXPECT_FALSE(frame->GetBackEnd()->IsBusy());
    EXPECT_EQ(state->GetToolNumber(), 3);
    EXPECT_DOUBLE_EQ(state->GetVar(940), 1);
}

// The fault this guards against: the number change set the mode to ignore
// while a program ran, the machine dropped the change's M6, and the
// program's own tool changes were ignored until the machine was idle.
TEST_F(PeriphFrame, TheNumberOnlyChangeIsRefusedWhileAProgramRuns)
{
    // A long program keeps the machine busy.
    const fs::path p = tmp.path() / "busy.nc";
    qvtest::WriteFile(p, "%\nG1 X400 F60\nM30\n");
    ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8(p.string())));
    clock.realUs = 500;
    frame->OnStartButton();
    ASSERT_TRUE(frame->GetBackEnd()->IsBusy());
    GetGeneralParams().ToolChangeMode = 0;
    EXPECT_FALSE(frame->ChangeToolNumberOnly());
    EXPECT_EQ(GetGeneralParams().ToolChangeMode, 0);
    EXPECT_EQ(GetGeneralParams().NumberOnlyChange, 0);
    EXPECT_TRUE(log->Has("tool number change from menu/button refused while program running"));
    frame->OnStopButton();
    clock.realUs = 0;
    Settle();
    ASSERT_FALSE(frame->GetBackEnd()->IsBusy());
    frame->Timer1Tick();
    EXPECT_EQ(GetGeneralParams().ToolChangeMode, 0);
}

// --- user macros and the command queue --------------------------------------------------

TEST_F(PeriphFrame, TheMacroListShowsExistingMacrosAndActivatingOneRunsIt)
{
    users->LogInAsSuperuser();
    const fs::path dir = MacroDir();
    // The label line first; the simulated machine runs the macro's
    // "Simulation" part.
    qvtest::WriteFile(dir / "User01.txt", "#LABEL Probe plate\n%\nG0 X1\nM99\nSimulation\nG0 X1\nM99\n");
    qvtest::WriteFile(dir / "User03.txt", "#LABEL To park\n%\nM99\nSimulation\nG53\nG0 X3 Y4\nM99\n");
    frame->UpdateUserMacroList();
    wxListCtrl* list = frame->GetUserMacroList();
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_EQ(list->GetItemData(1), 2u);
    frame->GetNotebook()->SetSelection(3);
    frame->EnableUserMacroButtons();
    wxTheApp->Yield(true);
    qvtest::SaveScreenshot(frame, "mainframe_user_macros");

    wxListEvent e(wxEVT_LIST_ITEM_ACTIVATED, list->GetId());
    e.SetEventObject(list);
    e.m_itemIndex = 1;
    e.m_item.SetData(list->GetItemData(1));
    list->GetEventHandler()->ProcessEvent(e);
    EXPECT_EQ(frame->GetManualAction(), 2);
    EXPECT_TRUE(frame->GetAbortButton()->IsEnabled());
    ASSERT_TRUE(Settle());
    AxisVector pos;
    frame->GetBackEnd()->GetActualPosition(pos);
    EXPECT_NEAR(pos[0], 3.0, 1e-6);
    EXPECT_FALSE(frame->GetAbortButton()->IsEnabled());
}

TEST_F(PeriphFrame, QueuedLinesRunInTurnAndAbortClearsThem)
{
    users->LogInAsSuperuser();
    clock.realUs = 100;
    frame->ExecuteMdiCommand("G53 G1 X50 F600");
    ASSERT_EQ(frame->GetManualAction(), 2);
    frame->ExecuteMdiCommand("G53 G0 Y7");
    EXPECT_EQ(frame->GetQueuedCommandCount(), 1u);
    // A macro while an MDI line runs does nothing.
    frame->InvokeUserMacro(2);
    EXPECT_EQ(frame->GetQueuedCommandCount(), 1u);
    wxCommandEvent none;
    frame->OnAbortUserMacro(none);
    EXPECT_EQ(frame->GetQueuedCommandCount(), 0u);
    clock.realUs = 0;
    ASSERT_TRUE(Settle());
    EXPECT_EQ(frame->GetManualAction(), 0);
    AxisVector pos;
    frame->GetBackEnd()->GetActualPosition(pos);
    EXPECT_LT(pos[0], 50.0);
    EXPECT_NEAR(pos[1], 0.0, 1e-6);

    // Machine coordinates through non-modal G53 (always modal, the line
    // would be refused).
    const int modalG53 = GetGeneralParams().ModalG53;
    GetGeneralParams().ModalG53 = 1;
    frame->ExecuteMdiCommand("G53 G0 X5");
    ASSERT_EQ(frame->GetManualAction(), 2);
    frame->ExecuteMdiCommand("G53 G0 Y6");
    ASSERT_TRUE(Settle());
    GetGeneralParams().ModalG53 = modalG53;
    frame->GetBackEnd()->GetActualPosition(pos);
    EXPECT_NEAR(pos[0], 5.0, 1e-6);
    EXPECT_NEAR(pos[1], 6.0, 1e-6);
}

// --- signal lists -------------------------------------------------------------------------

TEST_F(PeriphFrame, TickingAnOutputSwitchesItOnTheMachine)
{
    IoMapping& io = GetIoMapping();
    ASSERT_TRUE(io.AssignOutput(20, IoPin(IoPin::KindNet, 9, 0, 0, 0), "Vacuum"));
    frame->FillIoList();
    wxCheckListBox* outputs = frame->GetOutputList();
    int item = -1;
    for (unsigned i = 0; i < outputs->GetCount(); ++i)
        if (outputs->GetString(i).StartsWith("#O20 "))
            item = static_cast<int>(i);
    ASSERT_GE(item, 0);
    frame->GetNotebook()->SetSelection(2);
    wxTheApp->Yield(true);
    outputs->Check(item, true);
    wxCommandEvent e(wxEVT_CHECKLISTBOX, outputs->GetId());
    e.SetInt(item);
    e.SetEventObject(outputs);
    outputs->GetEventHandler()->ProcessEvent(e);
    EXPECT_TRUE(frame->GetBackEnd()->GetOutput(20));
    frame->Timer1Tick();
    EXPECT_TRUE(outputs->IsChecked(item));
    qvtest::SaveScreenshot(frame, "mainframe_io_lists");
    outputs->Check(item, false);
    outputs->GetEventHandler()->ProcessEvent(e);
    EXPECT_FALSE(frame->GetBackEnd()->GetOutput(20));

    // While a program runs the list is locked: a tick is taken back and
    // nothing is switched.
    const fs::path p = tmp.path() / "long.nc";
    qvtest::WriteFile(p, "%\nG1 X300 F100\nM30\n");
    ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8(p.string())));
    clock.realUs = 200;
    frame->OnStartButton();
    ASSERT_TRUE(frame->GetRunState().IsRunning());
    frame->Timer1Tick(); // the controls follow the run state
    EXPECT_FALSE(outputs->IsEnabled());
    outputs->Check(item, true);
    outputs->GetEventHandler()->ProcessEvent(e);
    EXPECT_FALSE(outputs->IsChecked(item));
    EXPECT_FALSE(frame->GetBackEnd()->GetOutput(20));
    frame->OnStopButton();
    clock.realUs = 0;
    ASSERT_TRUE(qvtest::RunFrameToEnd(frame, std::chrono::seconds(20)));
    Settle();
    EXPECT_TRUE(outputs->IsEnabled());
    io.ReleaseOutput(20);
}

TEST_F(PeriphFrame, TheAlarmTextsShowTheDescriptionsOfTheAlarmInputs)
{
    IoMapping& io = GetIoMapping();
    ASSERT_TRUE(io.AssignInput(2, IoPin(IoPin::KindNet, 9, 0, 0, 0), false, "Servo alarm"));
    frame->FillIoList();
    const MainPages& p = frame->GetPages();
    for (int page : {MainPages::Program, MainPages::JogSetup, MainPages::Diagnostics, MainPages::Custom}) {
        ASSERT_NE(p.alarmText[page][0], nullptr);
        EXPECT_TRUE(p.alarmText[page][0]->GetLabel().Contains("Servo alarm")) << page;
        EXPECT_FALSE(p.alarmText[page][1]->GetLabel().Contains("Servo alarm")) << page;
    }
    io.ReleaseInput(2);
}

TEST_F(PeriphFrame, ADoubleClickOnThePwmOutputOpensItsTestCentredOverTheList)
{
    IoMapping& io = GetIoMapping();
    ASSERT_TRUE(io.AssignOutput(5, IoPin(IoPin::KindNet, 8, 0, 0, 0), "PWM"));
    ASSERT_TRUE(io.AssignOutput(20, IoPin(IoPin::KindNet, 9, 0, 0, 0), "Vacuum"));
    frame->FillIoList();
    wxCheckListBox* outputs = frame->GetOutputList();
    auto itemOf = [&](const wxString& prefix) {
        for (unsigned i = 0; i < outputs->GetCount(); ++i)
            if (outputs->GetString(i).StartsWith(prefix))
                return static_cast<int>(i);
        return -1;
    };
    const int pwm = itemOf("#O5 "), vacuum = itemOf("#O20 ");
    ASSERT_GE(pwm, 0);
    ASSERT_GE(vacuum, 0);
    frame->GetNotebook()->SetSelection(2);
    // The frame so far to the left and the top that the list's centre lies
    // off the screen: the dialog centred over it is not pulled back.
    const wxPoint listAt = outputs->GetScreenPosition() - frame->GetScreenPosition();
    const wxSize listSize = outputs->GetSize();
    frame->Move(-listAt.x - listSize.x / 2 - 100, -listAt.y - listSize.y / 2 - 100);
    wxTheApp->Yield(true);
    auto doubleClick = [&](int item) {
        wxCommandEvent e(wxEVT_LISTBOX_DCLICK, outputs->GetId());
        e.SetInt(item);
        e.SetEventObject(outputs);
        outputs->GetEventHandler()->ProcessEvent(e);
    };
    {
        // Any other output opens nothing.
        bool opened = false;
        ModalScript script({[&] {
            opened = true;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
                    d->EndModal(wxID_CANCEL);
        }});
        doubleClick(vacuum);
        EXPECT_FALSE(opened);
        EXPECT_FALSE(log->Has("UserAction: PwmDoubleClick"));
    }
    TestPwmDialog* shown = nullptr;
    wxPoint at, expected;
    int suspended = 0;
    ModalScript script({[&] {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<TestPwmDialog*>(w); d && d->IsModal())
                shown = d;
        if (!shown)
            return;
        suspended = frame->GetInputSuspendCount();
        at = shown->GetPosition();
        const wxSize room = outputs->GetSize() - shown->GetSize();
        expected = outputs->GetScreenPosition() + wxSize(room.x / 2, room.y / 2);
        EXPECT_EQ(shown->GetParent(), frame);
        shown->Move(100, 100);
        qvtest::SaveScreenshot(shown, "mainframe_pwm_test");
        shown->Close();
    }});
    doubleClick(pwm);
    EXPECT_FALSE(script.TimedOut());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(at, expected) << at.x << "," << at.y;
    EXPECT_LT(at.x, 0);
    EXPECT_LT(at.y, 0);
    EXPECT_GT(suspended, 0);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    EXPECT_TRUE(log->Has("UserAction: PwmDoubleClick"));
    for (wxWindow* w : wxTopLevelWindows)
        EXPECT_EQ(dynamic_cast<TestPwmDialog*>(w), nullptr); // destroyed
    io.ReleaseOutput(20);
    io.ReleaseOutput(5);
}

// --- watched folder ---------------------------------------------------------------------

TEST(FileWatchRuleTest, OnlyEverySecondModifyOfTheWatchedFileActs)
{
    using A = FileWatchRule::Action;
    using C = FileWatchRule::Change;
    const auto idle = [] { return false; };
    struct Case {
        int mode;
        bool drawing;
        A second;
    };
    for (const Case& c : {Case{1, false, A::AskReload}, Case{3, false, A::Reload}, Case{1, true, A::AskReimport},
                          Case{3, true, A::Drop}, Case{2, false, A::Drop}, Case{0, false, A::Drop}}) {
        FileWatchRule rule;
        rule.mode = c.mode;
        rule.watchedFile = "/w/part.nc";
        rule.watchingDrawing = c.drawing;
        EXPECT_EQ(rule.Decide(C::Modified, "/w/part.nc", idle), A::Drop) << c.mode;
        EXPECT_EQ(rule.Decide(C::Modified, "/w/part.nc", idle), c.second) << c.mode;
        EXPECT_EQ(rule.Decide(C::Modified, "/w/part.nc", idle), A::Drop) << c.mode;
        EXPECT_EQ(rule.Decide(C::Modified, "/w/part.nc", idle), c.second) << c.mode;
        // Another file's change never counts.
        EXPECT_EQ(rule.Decide(C::Modified, "/w/other.nc", idle), A::Drop) << c.mode;
    }
    FileWatchRule rule;
    rule.mode = 2;
    rule.watchedFile = "/w/part.nc";
    EXPECT_EQ(rule.Decide(C::Created, "/w/new.nc", idle), A::AskLoadNew);
    EXPECT_EQ(rule.Decide(C::Created, "/w/part.nc", idle), A::Drop);
    EXPECT_EQ(rule.Decide(C::Created, "/w/new.nc", [] { return true; }), A::Drop);
    rule.promptOpen = true;
    EXPECT_EQ(rule.Decide(C::Created, "/w/new.nc", idle), A::Drop);
    rule.promptOpen = false;
    rule.skipNext = true;
    EXPECT_EQ(rule.Decide(C::Created, "/w/new.nc", idle), A::Drop);
    EXPECT_EQ(rule.Decide(C::Created, "/w/new.nc", idle), A::AskLoadNew);
    rule.mode = 4;
    EXPECT_EQ(rule.Decide(C::Created, "/w/new.nc", idle), A::Rescan);
    EXPECT_EQ(rule.Decide(C::Other, "/w/new.nc", idle), A::Drop);

    EXPECT_EQ(FolderOfPath("/w/sub/part.nc"), "/w/sub");
    EXPECT_EQ(FolderOfPath("/w/sub"), "/w");
    EXPECT_EQ(FolderOfPath(""), "");
}

namespace {
int g_answer = wxYES;
int AnswerBox(const wxString& message, const wxString&, long)
{
    g_boxes.push_back(message);
    return g_answer;
}
} // namespace

TEST_F(PeriphFrame, ANewFileInTheWatchedFolderIsReceivedThroughInotify)
{
    // The watcher decodes names by the C library's character set: UTF-8,
    // as the program runs.
    const std::string ctype = setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    struct Restore {
        std::string ctype;
        ~Restore() { setlocale(LC_CTYPE, ctype.c_str()); }
    } restore{ctype};
    SetMessageBoxHandler(&AnswerBox);
    g_answer = wxYES;
    GetGeneralParams().WatchFileMode = 2;
    const fs::path dir = tmp.path() / "inbox";
    fs::create_directories(dir);
    GetGeneralParams().WatchFileDir = wxString::FromUTF8((dir / "").string());
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    frame->StartFileWatcher();
    EXPECT_EQ(frame->GetWatchedDir(), wxString::FromUTF8(dir.string()));
    // The name keeps its non-ASCII letters.
    const fs::path file = dir / "Gehäuse.nc";
    qvtest::WriteFile(file, "%\nG0 X1\nM30\n");
    const wxString wanted = wxString::FromUTF8(file.string());
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (frame->GetParser().GetFileName() != wanted && std::chrono::steady_clock::now() < end) {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(frame->GetParser().GetFileName(), wanted);
    EXPECT_TRUE(BoxShown("A new file was found"));
    EXPECT_EQ(frame->GetWatchedFile(), wanted);
    // A notice naming no file (the folder itself, or a name that could not
    // be decoded) loads nothing.
    g_boxes.clear();
    const wxFileName folder = wxFileName::DirName(wxString::FromUTF8(dir.string()));
    wxFileSystemWatcherEvent created(wxFSW_EVENT_CREATE, folder, folder);
    frame->OnFileChanged(created);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(frame->GetParser().GetFileName(), wanted);
}

TEST_F(PeriphFrame, TheLoadedProgramIsReloadedAtTheSecondModifyNotice)
{
    SetMessageBoxHandler(&AnswerBox);
    GetGeneralParams().WatchFileMode = 1;
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    frame->StartFileWatcher();
    const fs::path file = tmp.path() / "part.nc";
    qvtest::WriteFile(file, "%\nG0 X1\nM30\n");
    const wxString path = wxString::FromUTF8(file.string());
    ASSERT_TRUE(frame->LoadNcFile(path));
    EXPECT_EQ(frame->GetWatchedFile(), path);
    g_answer = wxNO;
    qvtest::WriteFile(file, "%\nG0 X1\nG0 Y2\nM30\n");
    // The real notices of that write come and go; the count starts anew.
    for (int i = 0; i < 20; ++i) {
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(5ms);
    }
    frame->SkipNextFileEvent(false);
    wxFileSystemWatcherEvent modify(wxFSW_EVENT_MODIFY, wxFileName(path), wxFileName(path));
    g_boxes.clear();
    frame->OnFileChanged(modify);
    EXPECT_TRUE(g_boxes.empty());
    frame->OnFileChanged(modify);
    EXPECT_TRUE(BoxShown("The currently loaded NC-File was changed."));
    EXPECT_EQ(frame->GetProgramList()->GetVisibleLineCount(), 3);
    g_answer = wxYES;
    frame->OnFileChanged(modify);
    frame->OnFileChanged(modify);
    EXPECT_EQ(frame->GetProgramList()->GetVisibleLineCount(), 4);
}

TEST_F(PeriphFrame, SpoolModeRunsTheFolderFileByFile)
{
    GetGeneralParams().WatchFileMode = 4;
    const fs::path dir = tmp.path() / "spool";
    fs::create_directories(dir);
    qvtest::WriteFile(dir / "a.nc", "%\nG0 X1\nM30\n");
    qvtest::WriteFile(dir / "b.nc", "%\nG0 X2\nM30\n");
    GetGeneralParams().WatchFileDir = wxString::FromUTF8((dir / "").string());
    wxGUIEventLoop loop;
    wxEventLoopActivator active(&loop);
    frame->StartFileWatcher();
    ASSERT_TRUE(frame->IsReceivedFilePending());
    // Nothing is loaded before the start-up checks of the first idle
    // moment have asked their questions.
    frame->Timer1Tick();
    EXPECT_TRUE(frame->IsReceivedFilePending());
    EXPECT_TRUE(frame->GetParser().GetFileName().empty());
    // The checks probe no USB device, and the suppressible notice stays
    // suppressed: its box would wait modally.
    guiParameters.SetDontAnoyFlag(6, true);
    frame->SetPendantFactory([](int, wxEvtHandler*) { return std::unique_ptr<USB_HandWheel>(); });
    frame->StartupChecks();
    guiParameters.SetDontAnoyFlag(6, false);
    frame->Timer1Tick();
    const wxString first = frame->GetParser().GetFileName();
    ASSERT_FALSE(first.empty());
    for (int run = 0; run < 2; ++run) {
        frame->OnStartButton();
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (frame->GetRunState().IsRunning() && std::chrono::steady_clock::now() < end) {
            frame->Timer1Tick();
            wxTheApp->Yield(true);
            std::this_thread::sleep_for(1ms);
        }
        frame->Timer1Tick();
    }
    // Both ran and were taken out of the queue; nothing is left to load.
    EXPECT_FALSE(fs::exists(dir / "a.nc"));
    EXPECT_FALSE(fs::exists(dir / "b.nc"));
    EXPECT_FALSE(frame->IsReceivedFilePending());
}

// --- new programs, editing, teach-in ------------------------------------------------------

TEST_F(PeriphFrame, TheTeachInRecordBecomesTheNewProgramUnderANonAsciiName)
{
    SetMessageBoxHandler(&AnswerBox);
    g_answer = wxYES;
    users->LogInAsSuperuser();
    const fs::path teach(Quorvane2Frame::TeachLogPath().utf8_string());
    fs::create_directories(teach.parent_path());
    const std::string record = "%\r(Gehäuse)\rG1 X10 Y20 F500\rM30\r";
    qvtest::WriteFile(teach, record);
    const fs::path target = tmp.path() / "Prüfteil Ø5.nc";
    frame->newFile = wxString::FromUTF8(target.string());
    Menu(Quorvane2Frame::ID_MENU_CREATE_NC);
    EXPECT_TRUE(BoxShown("Teach in program file found"));
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(qvtest::ReadFile(target), record);
    EXPECT_FALSE(fs::exists(teach));
    // The copied record is edited as it stands, then loaded.
    ASSERT_EQ(frame->edited.size(), 1u);
    EXPECT_FALSE(frame->edited[0].second);
    EXPECT_EQ(frame->GetParser().GetFileName(), frame->newFile);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& e : fs::directory_iterator(tmp.path()))
        files += e.is_regular_file() && e.path().extension() != ".txt" ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST_F(PeriphFrame, WithoutTheRecordTheNewProgramStartsWithTheHeaderAndCancelCreatesNothing)
{
    users->LogInAsSuperuser();
    const fs::path target = tmp.path() / "new.nc";
    frame->newFile = wxString::FromUTF8(target.string());
    frame->editorWrites = false;
    Menu(Quorvane2Frame::ID_MENU_CREATE_NC);
    ASSERT_EQ(frame->edited.size(), 1u);
    EXPECT_TRUE(frame->edited[0].second);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(frame->GetParser().GetFileName().empty());
    frame->newFile.clear();
    Menu(Quorvane2Frame::ID_MENU_CREATE_NC);
    EXPECT_EQ(frame->edited.size(), 1u);
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
}

// Cancel in the editor of "Create NC-File" leaves the loaded program's
// listing, its line counter and the status bar's progress as they were.
TEST_F(PeriphFrame, CancelInTheNewProgramsEditorLeavesTheLoadedProgramShown)
{
    users->LogInAsSuperuser();
    const fs::path loaded = tmp.path() / "loaded.nc";
    qvtest::WriteFile(loaded, "%\nG0 X1\nG0 X2\nG0 X3\nG0 X4\nM30\n");
    ASSERT_TRUE(frame->LoadNcFile(wxString::FromUTF8(loaded.string())));
    TextDisplay* listing = frame->GetProgramList();
    listing->SetCurrentLine(3);
    const int lines = listing->GetVisibleLineCount();
    ASSERT_EQ(lines, 6);
    const wxString progress = frame->GetStatusBar()->GetStatusText(2);
    frame->newFile = wxString::FromUTF8((tmp.path() / "other.nc").string());
    frame->editorWrites = false;
    Menu(Quorvane2Frame::ID_MENU_CREATE_NC);
    ASSERT_EQ(frame->edited.size(), 1u);
    EXPECT_EQ(listing->GetVisibleLineCount(), lines);
    EXPECT_EQ(listing->GetCurrentLine(), 3);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(2), progress);
    EXPECT_EQ(frame->GetParser().GetFileName(), wxString::FromUTF8(loaded.string()));
}

TEST_F(PeriphFrame, TheExternalEditorGetsTheFileAsOneArgumentWithoutAShell)
{
    users->LogInAsSuperuser();
    // The editor appends a line to the file it is given.
    const fs::path editor = tmp.path() / "editor.sh";
    qvtest::WriteFile(editor, "#!/bin/sh\nprintf 'G0 X5\\r' >> \"$1\"\n");
    fs::permissions(editor, fs::perms::owner_all);
    guiParameters.ExternerEditor = true;
    guiParameters.ExternEditorPath = wxString::FromUTF8(editor.string());
    const fs::path target = tmp.path() / "a $(touch pwned) b.nc";
    frame->newFile = wxString::FromUTF8(target.string());
    Menu(Quorvane2Frame::ID_MENU_CREATE_NC);
    guiParameters.ExternerEditor = false;
    guiParameters.ExternEditorPath.clear();
    EXPECT_TRUE(frame->edited.empty());
    ASSERT_TRUE(fs::exists(target));
    const std::string text = qvtest::ReadFile(target);
    EXPECT_EQ(text.rfind("(NC-Program created by ", 0), 0u) << text;
    EXPECT_NE(text.find("\r%\r"), std::string::npos);
    EXPECT_NE(text.find("G0 X5\r"), std::string::npos);
    EXPECT_FALSE(fs::exists(tmp.path() / "pwned"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
    EXPECT_EQ(frame->GetParser().GetFileName(), frame->newFile);
}

// What cannot be done for "Create NC-File" and the program's editing is
// said once, and nothing takes its place: an external editor that does not
// start, a teach-in record or a new program's header that cannot be
// written (the chosen name taken by a folder).  The record stays for
// another try; no editor opens on a file that is not there, nothing loads.
TEST_F(PeriphFrame, WhatCannotBeWrittenOrStartedForANewProgramIsSaidOnce)
{
    SetMessageBoxHandler(&AnswerBox);
    g_answer = wxYES;
    users->LogInAsSuperuser();
    const fs::path teach(Quorvane2Frame::TeachLogPath().utf8_string());
    fs::create_directories(teach.parent_path());
    const fs::path blocked = tmp.path() / "taken.nc";
    fs::create_directories(blocked / "inside");
    const fs::path editor = tmp.path() / "editor.sh";
    qvtest::WriteFile(editor, "#!/bin/sh\nexit 0\n");
    fs::permissions(editor, fs::perms::owner_all);
    const struct {
        const char* what;
        bool record;
        fs::path editor;
        fs::path target;
        const char* said;
    } cases[] = {
        {"the teach-in record", true, {}, blocked, "could not be written"},
        {"the header, external editor", false, editor, blocked, "could not be written"},
        {"an editor that does not start", false, tmp.path() / "no-such-editor", tmp.path() / "fine.nc",
         "The given editor could not be startet."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_boxes.clear();
        frame->edited.clear();
        fs::remove(teach);
        if (c.record)
            qvtest::WriteFile(teach, "%\rG1 X10 F500\rM30\r");
        guiParameters.ExternerEditor = !c.editor.empty();
        guiParameters.ExternEditorPath = wxString::FromUTF8(c.editor.string());
        frame->newFile = wxString::FromUTF8(c.target.string());
        frame->editorWrites = false;
        Menu(Quorvane2Frame::ID_MENU_CREATE_NC);
        guiParameters.ExternerEditor = false;
        guiParameters.ExternEditorPath.clear();
        std::vector<wxString> errors;
        for (const wxString& b : g_boxes)
            if (!b.Contains("Teach in program file found"))
                errors.push_back(b);
        EXPECT_EQ(errors.size(), 1u) << ::testing::PrintToString(g_boxes);
        EXPECT_TRUE(!errors.empty() && errors[0].Contains(c.said)) << ::testing::PrintToString(g_boxes);
        EXPECT_TRUE(frame->edited.empty());
        EXPECT_EQ(fs::exists(teach), c.record);
        EXPECT_TRUE(fs::is_directory(blocked / "inside"));
        EXPECT_TRUE(frame->GetParser().GetFileName().empty());
        EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    }
    fs::remove(teach);
}

TEST_F(PeriphFrame, EditingTheProgramSkipsTheNextNoticeAndReloads)
{
    users->LogInAsSuperuser();
    const fs::path file = tmp.path() / "edit.nc";
    qvtest::WriteFile(file, "%\nG0 X1\nM30\n");
    const wxString path = wxString::FromUTF8(file.string());
    ASSERT_TRUE(frame->LoadNcFile(path));
    Click(frame->GetPages().editProgram);
    ASSERT_EQ(frame->edited.size(), 1u);
    EXPECT_EQ(frame->edited[0].first, path);
    EXPECT_FALSE(frame->edited[0].second);
    EXPECT_EQ(frame->GetParser().GetFileName(), path);
    // Without the right nothing opens.
    users->LogInWith({});
    Click(frame->GetPages().editProgram);
    EXPECT_EQ(frame->edited.size(), 1u);
    EXPECT_TRUE(BoxShown(NoRights));
}

// --- service --------------------------------------------------------------------------------

TEST_F(PeriphFrame, ASupportRequestCarriesTheFixedTextsAndTheDescription)
{
    struct Case {
        bool ok;
        const char* text;
        size_t requests;
    };
    for (const Case& c : {Case{true, "", 1}, Case{true, "Spindle stops at 8000 rpm", 2}, Case{false, "x", 2}}) {
        frame->describe = c.ok;
        frame->description = c.text;
        Menu(Quorvane2Frame::ID_MENU_SUPPORT);
        ASSERT_EQ(frame->requests.size(), c.requests);
        EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    }
    const wxString& r = frame->requests[1];
    for (const char* part : {"User needs support:", "Internal info:", "The user describes the problem as following:",
                             "Spindle stops at 8000 rpm"})
        EXPECT_TRUE(r.Contains(part)) << part;
    EXPECT_TRUE(frame->requests[0].EndsWith("following:\n\n"));
}

TEST_F(PeriphFrame, TheSupportRequestTakesTheTextTypedIntoTheEditor)
{
    frame->realEditor = true;
    struct Case {
        int button;
        size_t requests;
    };
    for (const Case& c : {Case{wxID_OK, 1}, Case{wxID_CANCEL, 1}}) {
        wxString title;
        ModalScript script({[&] {
            for (wxWindow* w : wxTopLevelWindows) {
                auto* d = dynamic_cast<TextEditor*>(w);
                if (!d || !d->IsModal())
                    continue;
                title = d->GetTitle();
                d->ID_TEXTCTRL1->SetValue("Spindle stalls\nat 8000 rpm");
                if (c.button == wxID_OK)
                    qvtest::SaveScreenshot(d, "mainframe_support_request");
                wxWindow* button = d->FindWindow(c.button);
                wxCommandEvent click(wxEVT_BUTTON, c.button);
                click.SetEventObject(button);
                button->GetEventHandler()->ProcessEvent(click);
            }
        }});
        Menu(Quorvane2Frame::ID_MENU_SUPPORT);
        EXPECT_FALSE(script.TimedOut());
        EXPECT_EQ(title, "Please describe the problem in detail:");
        ASSERT_EQ(frame->requests.size(), c.requests);
        EXPECT_EQ(frame->GetInputSuspendCount(), 0);
    }
    EXPECT_TRUE(frame->requests[0].EndsWith("following:\n\nSpindle stalls\nat 8000 rpm")) << frame->requests[0];
}

TEST_F(PeriphFrame, MaintenanceModeNeedsItsRightAndTheAcknowledgement)
{
    users->LogInWith({});
    frame->OnMaintenanceMode(true);
    EXPECT_TRUE(BoxShown(NoRights));
    EXPECT_EQ(frame->maintenanceAsked, 0);
    EXPECT_FALSE(frame->IsMaintenanceMode());
    users->LogInWith({FrameRights::Maintenance});
    frame->maintenanceAnswer = false;
    frame->OnMaintenanceMode(true);
    EXPECT_FALSE(frame->IsMaintenanceMode());
    frame->maintenanceAnswer = true;
    frame->OnMaintenanceMode(true);
    EXPECT_TRUE(frame->IsMaintenanceMode());
    // Off needs neither the dialog nor the right.
    users->LogInWith({});
    frame->OnMaintenanceMode(false);
    EXPECT_EQ(frame->maintenanceAsked, 2);
    EXPECT_FALSE(frame->IsMaintenanceMode());
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
}

TEST_F(PeriphFrame, MaintenanceModeEndsForANewUserWithoutItsRight)
{
    // Entered by a user who may; then the rights are applied for the next
    // one (a log-in, the start-up log-in, a logout, the user dialog).
    struct Case {
        std::vector<int> rights;
        bool kept;
    };
    const Case cases[] = {{{}, false}, {{FrameRights::OpenMdi}, false}, {{FrameRights::Maintenance}, true}};
    for (const Case& c : cases) {
        users->LogInWith({FrameRights::Maintenance});
        frame->maintenanceAnswer = true;
        frame->OnMaintenanceMode(true);
        ASSERT_TRUE(frame->IsMaintenanceMode());
        ASSERT_TRUE(frame->GetPages().maintenance->GetValue());
        users->LogInWith(c.rights);
        frame->OnUserChanged();
        EXPECT_EQ(frame->IsMaintenanceMode(), c.kept) << c.rights.size();
        EXPECT_EQ(frame->GetPages().maintenance->GetValue(), c.kept) << c.rights.size();
        frame->OnMaintenanceMode(false);
    }
    // The logout's user holds no maintenance right either.
    users->LogInWith({FrameRights::Maintenance});
    frame->OnMaintenanceMode(true);
    ASSERT_TRUE(frame->IsMaintenanceMode());
    Menu(Quorvane2Frame::ID_MENU_LOGOUT);
    EXPECT_FALSE(frame->IsMaintenanceMode());
    EXPECT_FALSE(frame->GetPages().maintenance->GetValue());
    EXPECT_EQ(frame->GetInputSuspendCount(), 0);
}

TEST_F(PeriphFrame, ThePartCounterIsResetWithItsRightOnly)
{
    MachineState* state = GetCurrentState();
    state->SetVar(919, 17);
    users->LogInWith({});
    Click(frame->GetPages().resetPartCount);
    EXPECT_DOUBLE_EQ(state->GetVar(919), 17);
    users->LogInWith({13050000});
    Click(frame->GetPages().resetPartCount);
    EXPECT_DOUBLE_EQ(state->GetVar(919), 0);
}

TEST_F(PeriphFrame, TheManualsAreNamedByTheirTranslatableNames)
{
    EXPECT_TRUE(Quorvane2Frame::ManualPath(false).EndsWith("Quorvane2_UserManualEnglish.pdf"));
    EXPECT_TRUE(Quorvane2Frame::ManualPath(true).EndsWith("Quorvane2_ReferenceManualEnglish.pdf"));
    EXPECT_TRUE(Quorvane2Frame::ManualPath(true).StartsWith(Paths::GetHelpDir()));
}

TEST_F(PeriphFrame, TheAboutBoxShowsHeadingAndVersion)
{
    Menu(Quorvane2Frame::ID_MENU_ABOUT);
    EXPECT_EQ(frame->aboutShown, 1);
    EXPECT_EQ(frame->aboutVersion, Constants::VersionText());
    AboutDialog dlg(frame);
    EXPECT_EQ(dlg.GetHeading()->GetLabel(), Constants::AppName() + " CNC Controller");
    EXPECT_FALSE(dlg.GetVersionField()->IsEnabled());
}
