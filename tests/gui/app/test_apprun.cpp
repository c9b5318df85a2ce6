// The built program: start, log file, single instance, orderly close, the
// first start's windows answered as an operator would, and what a second
// start finds.  Every start runs in an empty network namespace of its own
// (unshare -n), with QUORV_HOME in a fresh temporary folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "../../common/screenshot.h"
#include "../../common/testutil.h"
#include "../../common/windowmanager.h"
#include "../../common/xserverstart.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <wx/image.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return cond();
}

// One run of the program; killed when still running at the end of a test.
class Program {
public:
    // `readOnly`: a folder the program sees mounted read-only (in a mount
    // namespace of its own).
    explicit Program(const fs::path& dir, const std::string& tag, const std::string& argument = {},
                     const fs::path& readOnly = {})
        : m_err(dir / (tag + ".stderr"))
    {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, (dir / (tag + ".stdout")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&fa, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const char* argv[] = {"unshare", "-n", QV_PROGRAM, argument.empty() ? nullptr : argument.c_str(), nullptr};
        const std::string folder = readOnly.string();
        const char* mounted[] = {"unshare", "-n", "-m", "sh", "-c",
                                 "mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && exec \"$1\"",
                                 folder.c_str(), QV_PROGRAM, nullptr};
        char** args = const_cast<char**>(readOnly.empty() ? argv : mounted);
        if (posix_spawnp(&m_pid, "unshare", &fa, nullptr, args, environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~Program()
    {
        if (Running()) {
            kill(m_pid, SIGKILL);
            Wait(5s);
        }
    }
    bool Started() const { return m_pid > 0; }
    bool Running()
    {
        if (m_pid <= 0 || m_exited)
            return false;
        int st = 0;
        if (waitpid(m_pid, &st, WNOHANG) == m_pid) {
            m_exited = true;
            m_status = st;
            return false;
        }
        return true;
    }
    // Exit code, or -1 when it did not end in time (or died of a signal).
    int RawStatus() const { return m_status; }
    int Wait(std::chrono::milliseconds limit)
    {
        WaitFor([this] { return !Running(); }, limit);
        if (!m_exited || !WIFEXITED(m_status))
            return -1;
        return WEXITSTATUS(m_status);
    }
    void Signal(int sig) { kill(m_pid, sig); }
    pid_t Pid() const { return m_pid; }
    std::string Stderr() const { return qvtest::ReadFile(m_err); }

private:
    fs::path m_err;
    pid_t m_pid = -1;
    bool m_exited = false;
    int m_status = 0;
};

// The X server's top-level windows by title.
class XWindows {
public:
    XWindows() : m_dpy(XOpenDisplay(nullptr))
    {
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; }); // windows may vanish meanwhile
    }
    ~XWindows()
    {
        if (m_dpy)
            XCloseDisplay(m_dpy);
    }
    bool Ok() const { return m_dpy != nullptr; }

    // A mapped window of process `pid` with exactly this title, or 0.
    // (Tests run side by side, each with a program of its own.)
    Window Find(const std::string& title, pid_t pid) { return Search(DefaultRootWindow(m_dpy), title, pid, 0); }

    // What a window manager sends when the operator closes the window.
    void Close(Window w)
    {
        XEvent ev{};
        ev.xclient.type = ClientMessage;
        ev.xclient.window = w;
        ev.xclient.message_type = XInternAtom(m_dpy, "WM_PROTOCOLS", False);
        ev.xclient.format = 32;
        ev.xclient.data.l[0] = static_cast<long>(XInternAtom(m_dpy, "WM_DELETE_WINDOW", False));
        ev.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_dpy, w, False, NoEventMask, &ev);
        XFlush(m_dpy);
    }

    // Gives the window the keyboard and types the keys, as a person would.
    void Type(Window w, std::initializer_list<KeySym> keys)
    {
        XRaiseWindow(m_dpy, w);
        XSetInputFocus(m_dpy, w, RevertToParent, CurrentTime);
        XSync(m_dpy, False);
        std::this_thread::sleep_for(200ms);
        for (KeySym k : keys) {
            const KeyCode code = XKeysymToKeycode(m_dpy, k);
            XTestFakeKeyEvent(m_dpy, code, True, CurrentTime);
            XTestFakeKeyEvent(m_dpy, code, False, CurrentTime);
            XSync(m_dpy, False);
            std::this_thread::sleep_for(250ms);
        }
    }

    // Size and position on the screen of a top-level window.
    bool Geometry(Window w, int& x, int& y, int& width, int& height)
    {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(m_dpy, w, &a))
            return false;
        Window child = 0;
        XTranslateCoordinates(m_dpy, w, DefaultRootWindow(m_dpy), 0, 0, &x, &y, &child);
        width = a.width;
        height = a.height;
        return true;
    }

    // What the X server shows of the window, saved as a PNG for review.
    void Capture(Window w, const std::string& name)
    {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(m_dpy, w, &a) || a.width <= 0 || a.height <= 0)
            return;
        XImage* img = XGetImage(m_dpy, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
        if (!img)
            return;
        wxImage out(a.width, a.height);
        for (int y = 0; y < a.height; ++y) {
            for (int x = 0; x < a.width; ++x) {
                const unsigned long px = XGetPixel(img, x, y);
                out.SetRGB(x, y, (px >> 16) & 0xff, (px >> 8) & 0xff, px & 0xff);
            }
        }
        XDestroyImage(img);
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
            wxImage::AddHandler(new wxPNGHandler);
        out.SaveFile((qvtest::ScreenshotDir() / (name + ".png")).string(), wxBITMAP_TYPE_PNG);
    }

private:
    long WindowPid(Window w)
    {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        long pid = -1;
        if (XGetWindowProperty(m_dpy, w, XInternAtom(m_dpy, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                               &format, &n, &after, &data) == Success &&
            data) {
            if (n == 1 && format == 32)
                pid = *reinterpret_cast<long*>(data);
            XFree(data);
        }
        return pid;
    }

    Window Search(Window w, const std::string& title, pid_t pid, int depth)
    {
        char* name = nullptr;
        if (XFetchName(m_dpy, w, &name) && name) {
            const bool match = title == name;
            XFree(name);
            XWindowAttributes a{};
            if (match && WindowPid(w) == pid && XGetWindowAttributes(m_dpy, w, &a) && a.map_state == IsViewable)
                return w;
        }
        if (depth > 3)
            return 0;
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (XQueryTree(m_dpy, w, &root, &parent, &kids, &n)) {
            for (unsigned i = 0; i < n && !found; ++i)
                found = Search(kids[i], title, pid, depth + 1);
            if (kids)
                XFree(kids);
        }
        return found;
    }

    Display* m_dpy;
};

class AppRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test program's own X server (tests/common/gui_main.cpp):
        // the programs started here show their windows there, and the keys
        // typed reach only them.
        ASSERT_NE(std::getenv("DISPLAY"), nullptr);
        ASSERT_TRUE(m_x.Ok());
        m_log = m_home / "data" / "log.txt";
    }
    std::string Log() const { return qvtest::ReadFile(m_log); }
    // Why a program is no longer running: its terminal output, its wait
    // status and its log.
    std::string Ended(Program& p) const
    {
        return p.Stderr() + "wait status " + std::to_string(p.RawStatus()) + "\n" + Log();
    }
    bool LogHas(const std::string& s) const { return Log().find(s) != std::string::npos; }
    // Answers the windows a start may show until `done`; each one is
    // answered once and its title recorded in `m_answered`.  `choose`: the
    // language chooser is confirmed and the set "Default" taken, as an
    // operator at a first start would (with the keyboard); otherwise every
    // window is closed from its title bar.  `shots`: a picture of each.
    bool AnswerUntil(Program& p, const std::function<bool()>& done, bool choose, const std::string& shots = {})
    {
        const std::map<std::string, std::string> windows = {
            {"Quorvane2 translation", "language"},   {"Predefined parameters", "predefined_set"},
            {"Select Controller Hardware", "hardware"}, {"Important information", "notice_1"},
            {"Additional hint", "notice_2"},         {"Message", "cpu_load"},
            {"Warning", "no_handwheel"},
        };
        std::set<Window> handled;
        return WaitFor(
            [&] {
                if (m_onPoll)
                    m_onPoll();
                if (done() || !p.Running())
                    return true;
                for (const auto& [title, tag] : windows) {
                    if (m_leaveOpen.count(title))
                        continue;
                    const Window w = m_x.Find(title, p.Pid());
                    if (!w || handled.count(w))
                        continue;
                    handled.insert(w);
                    m_answered.push_back(title);
                    std::this_thread::sleep_for(500ms); // let it paint
                    if (!shots.empty())
                        m_x.Capture(w, shots + "_" + tag);
                    if (m_onWindow)
                        m_onWindow(w, title);
                    if (choose && tag == "language")
                        m_x.Type(w, {XK_Return});
                    else if (choose && tag == "predefined_set")
                        m_x.Type(w, {XK_End, XK_Tab, XK_Return});
                    else
                        m_x.Close(w);
                }
                return false;
            },
            90s);
    }
    // Started, log open and the window on the screen.
    void WaitUntilUp(Program& p, bool choose = false, const std::string& shots = {})
    {
        ASSERT_TRUE(p.Started());
        // The log keeps the lines of the earlier starts of this test: this
        // start's lines are the ones past their count.
        const size_t up = m_ups++;
        ASSERT_TRUE(AnswerUntil(p, [&] { return LogCount("Init() ok\r\n") > up; }, choose, shots)) << Log();
        ASSERT_TRUE(p.Running()) << Ended(p);
        ASSERT_TRUE(WaitFor([&] { return m_x.Find("Quorvane2 Main Screen", p.Pid()) != 0; }, 20s)) << Log();
        // The notices after the window is up.
        AnswerUntil(p, [&] { return LogCount("StartupChecks() done") > up; }, choose, shots);
    }
    size_t LogCount(const std::string& s) const
    {
        const std::string log = Log();
        size_t n = 0;
        for (size_t at = log.find(s); at != std::string::npos; at = log.find(s, at + s.size()))
            ++n;
        return n;
    }
    bool Answered(const std::string& title) const
    {
        return std::find(m_answered.begin(), m_answered.end(), title) != m_answered.end();
    }
    std::string ConfigFile(const std::string& name) const { return qvtest::ReadFile(m_home / "config" / name); }

    qvtest::TempDir m_home;
    fs::path m_log;
    XWindows m_x;
    std::vector<std::string> m_answered;
    std::set<std::string> m_leaveOpen; // titles AnswerUntil leaves alone
    // Called by AnswerUntil for each window it answers (after it painted,
    // before the answer), and at each round of its wait.
    std::function<void(Window, const std::string&)> m_onWindow;
    std::function<void()> m_onPoll;
    size_t m_ups = 0; // starts of this test that came up
};

} // namespace

TEST_F(AppRun, StartsRefusesSecondInstanceAndClosesFromItsWindow)
{
    Program first(m_home.path(), "first");
    WaitUntilUp(first);
    // The folders an installer would lay out, and the parameter files of a
    // first start.
    for (const char* d : {"config/backup", "config/defaults", "config/Help", "tmp"})
        EXPECT_TRUE(fs::is_directory(m_home / d)) << d;
    for (const char* f : {"ParameterTable.txt", "VariableTable.txt", "GuiSettings.txt", "dealer.txt"})
        EXPECT_TRUE(fs::exists(m_home / "config" / f)) << f;
    // The start-up checks run at the first idle moment after the window is
    // up; the log is compared only once they are through.
    EXPECT_TRUE(WaitFor([&] { return Log().find("StartupChecks()") != std::string::npos; }, 20s)) << Log();
    const std::string logBefore = Log();
    EXPECT_EQ(logBefore.rfind("start of log\r\nhome directory: ", 0), 0u) << logBefore;
    // The checks come after the whole start-up (the CPU warning and the
    // login), and the version is on record.
    EXPECT_LT(logBefore.find("start-up complete\r\n"), logBefore.find("StartupChecks()")) << logBefore;
    EXPECT_NE(logBefore.find("Startup Version: V"), std::string::npos) << logBefore;

    {
        Program second(m_home.path(), "second");
        ASSERT_TRUE(second.Started());
        ASSERT_TRUE(WaitFor([&] { return second.Stderr().find("Quorvane2 is already running") != std::string::npos; },
                            30s))
            << second.Stderr();
        // The refusal is an error box; closing it ends the second start.
        Window box = 0;
        ASSERT_TRUE(WaitFor([&] { return (box = m_x.Find("Quorvane2 Error", second.Pid())) != 0; }, 20s));
        m_x.Close(box);
        EXPECT_NE(second.Wait(20s), 0);
        EXPECT_FALSE(second.Running());
    }
    EXPECT_TRUE(first.Running());
    // The refused start wrote nothing into the running program's log (the
    // running program's own 1 s timer may have added lines meanwhile).
    const std::string logAfter = Log();
    EXPECT_EQ(logAfter.rfind(logBefore, 0), 0u) << logAfter;
    EXPECT_EQ(logAfter.find("start of log", 1), std::string::npos) << logAfter;

    m_x.Close(m_x.Find("Quorvane2 Main Screen", first.Pid()));
    EXPECT_EQ(first.Wait(30s), 0) << first.Stderr();
    const std::string log = Log();
    EXPECT_GE(log.size(), 12u);
    EXPECT_EQ(log.substr(log.size() - 12), "end of log\r\n") << log;
    EXPECT_NE(log.find("main window closed\r\n"), std::string::npos);

    // The lock went with the first instance: a new start works.
    Program third(m_home.path(), "third");
    WaitUntilUp(third);
    third.Signal(SIGTERM);
    EXPECT_EQ(third.Wait(30s), 0);
}

// QUORV_HOME names a folder that does not exist yet: the program makes it
// (the lock of the single instance lies there) instead of saying that it
// is already running.
TEST_F(AppRun, AHomeFolderThatDoesNotExistYetIsMade)
{
    const fs::path fresh = m_home.path() / "not" / "yet";
    const std::string home = m_home.path().string();
    setenv("QUORV_HOME", fresh.c_str(), 1);
    m_log = fresh / "data" / "log.txt";
    Program p(m_home.path(), "fresh");
    setenv("QUORV_HOME", home.c_str(), 1);
    WaitUntilUp(p, true);
    EXPECT_TRUE(fs::is_directory(fresh));
    EXPECT_EQ(p.Stderr().find("already running"), std::string::npos) << p.Stderr();
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

TEST_F(AppRun, TerminationSignalClosesInOrder)
{
    Program p(m_home.path(), "run");
    WaitUntilUp(p);
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
    const std::string log = Log();
    // In this order, with the main window's own close lines between them.
    const size_t sig = log.find("signal 15: closing\r\n");
    const size_t closed = log.find("main window closed\r\n", sig == std::string::npos ? 0 : sig);
    const size_t end = log.find("end of log\r\n", closed == std::string::npos ? 0 : closed);
    EXPECT_NE(sig, std::string::npos) << log;
    EXPECT_NE(closed, std::string::npos) << log;
    EXPECT_NE(end, std::string::npos) << log;
    EXPECT_EQ(log.find("Quorvane2Frame: destroyed"), log.rfind("Quorvane2Frame: destroyed")) << log;
    EXPECT_EQ(m_x.Find("Quorvane2 Main Screen", p.Pid()), 0u);
}

TEST_F(AppRun, LogIsTrimmedAtStartAndAppended)
{
    std::string old(150000, '\0');
    for (size_t i = 0; i < old.size(); ++i)
        old[i] = static_cast<char>('a' + (i * 31 + i / 997) % 26);
    qvtest::WriteFile(m_log, old);
    Program p(m_home.path(), "run");
    WaitUntilUp(p);
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(30s), 0);
    const std::string log = Log();
    ASSERT_GT(log.size(), 100000u);
    EXPECT_EQ(log.substr(0, 100000), old.substr(50000));
    EXPECT_EQ(log.substr(100000, 14), "start of log\r\n");
    EXPECT_FALSE(fs::exists(m_home / "data" / "log.tmp"));
}

TEST_F(AppRun, AFolderInPlaceOfAParameterFileEndsTheStartWithItsReason)
{
    // The configuration folder holds a folder under a parameter file's name:
    // the fatal box names it, a termination signal closes the box, and the
    // start ends with a failure status rather than an abort.
    fs::create_directories(m_home / "config" / "VariableTable.txt");
    Program p(m_home.path(), "fatal");
    ASSERT_TRUE(p.Started());
    ASSERT_TRUE(WaitFor([&] { return m_x.Find("Fatal error", p.Pid()) != 0 || !p.Running(); }, 30s)) << p.Stderr();
    ASSERT_TRUE(p.Running()) << Ended(p);
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(20s), 1) << p.Stderr();
    const std::string err = p.Stderr();
    EXPECT_NE(err.find("Parameter files don't exist or are corrupted"), std::string::npos) << err;
    EXPECT_NE(err.find((m_home / "config" / "VariableTable.txt").string() + ": Is a directory"), std::string::npos)
        << err;
}

TEST_F(AppRun, ALogThatCannotBeWrittenIsSaidOnceOnTheTerminal)
{
    fs::create_directories(m_log);  // a folder named log.txt
    Program p(m_home.path(), "nolog");
    ASSERT_TRUE(p.Started());
    ASSERT_TRUE(AnswerUntil(p, [&] { return m_x.Find("Quorvane2 Main Screen", p.Pid()) != 0; }, false)) << p.Stderr();
    ASSERT_TRUE(p.Running()) << Ended(p);
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
    const std::string err = p.Stderr();
    const std::string said = "The log file " + m_log.string() + " cannot be written (Is a directory)";
    const size_t at = err.find(said);
    EXPECT_NE(at, std::string::npos) << err;
    EXPECT_EQ(err.find(said, at + 1), std::string::npos) << "said once: " << err;
}

TEST_F(AppRun, TerminationSignalDuringAStartWindowEndsTheProgram)
{
    // The language chooser of a first start is open (modal) when the signal
    // comes: the chooser is ended, the start stops and the program exits on
    // its own, with its log closed.
    Program p(m_home.path(), "modal");
    ASSERT_TRUE(p.Started());
    ASSERT_TRUE(WaitFor([&] { return m_x.Find("Quorvane2 translation", p.Pid()) != 0 || !p.Running(); }, 60s));
    ASSERT_TRUE(p.Running()) << Ended(p);
    p.Signal(SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return !p.Running(); }, 30s)) << Log();
    EXPECT_NE(p.Wait(1s), -1) << "ended by itself, not by a signal: " << p.RawStatus() << " " << p.Stderr();
    const std::string log = Log();
    EXPECT_NE(log.find("signal 15: closing\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.size() >= 12 ? log.substr(log.size() - 12) : log, "end of log\r\n") << log;
    EXPECT_EQ(log.find("Quorvane2App::OnInit()"), std::string::npos) << log;
}

namespace {

// The value of `key=` in a parameter file's text, or "" when absent.
std::string Entry(const std::string& text, const std::string& key)
{
    const std::string k = "\n" + key + "=";
    const size_t at = ("\n" + text).find(k);
    if (at == std::string::npos)
        return {};
    const size_t from = at + k.size() - 1;
    return text.substr(from, text.find_first_of("\r\n", from) - from);
}

// Replaces (or appends) `key=value` in a parameter file's text.
std::string SetEntry(std::string text, const std::string& key, const std::string& value)
{
    const std::string k = "\n" + key + "=";
    const size_t at = ("\n" + text).find(k);
    if (at == std::string::npos)
        return text + key + "=" + value + "\r\n";
    const size_t from = at + k.size() - 1;
    return text.replace(from, text.find_first_of("\r\n", from) - from, value);
}

} // namespace

TEST_F(AppRun, AFirstStartIsAnsweredClosedInOrderAndTheSecondStartRestoresIt)
{
    // The first start: the language, a predefined set, the hardware
    // selection (closed: demo mode) and the notices answered in their
    // windows.
    {
        Program first(m_home.path(), "first");
        WaitUntilUp(first, true, "apprun_firststart");
        EXPECT_TRUE(Answered("Quorvane2 translation"));
        EXPECT_TRUE(Answered("Predefined parameters"));
        EXPECT_TRUE(LogHas("predefined parameter set: ")) << Log();
        EXPECT_FALSE(LogHas("predefined parameter set: none")) << Log();
        m_x.Close(m_x.Find("Quorvane2 Main Screen", first.Pid()));
        ASSERT_EQ(first.Wait(30s), 0) << first.Stderr();
    }
    EXPECT_TRUE(LogHas("main window closed\r\n")) << Log();
    EXPECT_FALSE(LogHas("OnClose() not written")) << Log();
    // What the close wrote: the imported set, the language, the variables
    // with the modal flags, the GUI settings with the window's geometry.
    const std::string table = ConfigFile("ParameterTable.txt");
    EXPECT_FALSE(Entry(table, "MaxPosition_00").empty()) << table.substr(0, 1500);
    EXPECT_FALSE(Entry(ConfigFile("VariableTable.txt"), "#939").empty()) << ConfigFile("VariableTable.txt");
    std::string gui = ConfigFile("GuiSettings.txt");
    EXPECT_FALSE(Entry(gui, "mainWindowWidth").empty()) << gui;
    EXPECT_FALSE(Entry(gui, "mainWindowPosX").empty()) << gui;

    // A geometry (larger than the window's least size) and a setting of the
    // operator's own; the second start
    // takes them and asks nothing of a first start.
    gui = SetEntry(gui, "mainWindowMax", "0");
    gui = SetEntry(gui, "mainWindowPosX", "37");
    gui = SetEntry(gui, "mainWindowPosY", "41");
    gui = SetEntry(gui, "mainWindowWidth", "1401");
    gui = SetEntry(gui, "mainWindowHeight", "951");
    gui = SetEntry(gui, "Tool_Delay", "1234");
    qvtest::WriteFile(m_home / "config" / "GuiSettings.txt", gui);
    m_answered.clear();
    {
        Program second(m_home.path(), "second");
        WaitUntilUp(second);
        // (The chooser's first entry is "no translation": the language is
        // asked for again.)
        EXPECT_FALSE(Answered("Predefined parameters"));
        const Window w = m_x.Find("Quorvane2 Main Screen", second.Pid());
        ASSERT_NE(w, 0u);
        int x = 0, y = 0, width = 0, height = 0;
        ASSERT_TRUE(m_x.Geometry(w, x, y, width, height));
        EXPECT_EQ(width, 1401);
        EXPECT_EQ(height, 951);
        // Without a window manager the window sits where it was put.
        EXPECT_EQ(x, 37);
        EXPECT_EQ(y, 41);
        std::this_thread::sleep_for(500ms); // let it paint
        m_x.Capture(w, "apprun_second_start");
        m_x.Close(w);
        ASSERT_EQ(second.Wait(30s), 0) << second.Stderr();
    }
    gui = ConfigFile("GuiSettings.txt");
    EXPECT_EQ(Entry(gui, "Tool_Delay"), "1234");
    EXPECT_EQ(Entry(gui, "mainWindowWidth"), "1401");
    EXPECT_EQ(Entry(gui, "mainWindowPosX"), "37");
}

// A first start ended without warning (SIGKILL, as a crash or a power cut
// would) at one of its windows.  Until the predefined set was chosen the
// next start is a first start again: the language and the set are asked, the
// built-in users are written and no file is called lost.  Once it was
// chosen, the next start is an ordinary one: nothing is called lost and
// Administrator is not locked.
struct FirstStartStep {
    const char* window;
    bool askedAgain;
    const char* name;
};

void PrintTo(const FirstStartStep& step, std::ostream* os)
{
    *os << step.name;
}

std::string StepName(const ::testing::TestParamInfo<FirstStartStep>& info)
{
    return info.param.name;
}

class FirstStartEnded : public AppRun, public ::testing::WithParamInterface<FirstStartStep> {};

TEST_P(FirstStartEnded, TheNextStartIsAFirstStartAgainOrAComplete)
{
    const FirstStartStep step = GetParam();
    {
        Program first(m_home.path(), "first");
        ASSERT_TRUE(first.Started());
        m_leaveOpen = {step.window};
        ASSERT_TRUE(AnswerUntil(first, [&] { return m_x.Find(step.window, first.Pid()) != 0; }, true)) << Log();
        ASSERT_TRUE(first.Running()) << Ended(first);
        first.Signal(SIGKILL);
        first.Wait(10s);
        m_leaveOpen.clear();
    }
    m_answered.clear();
    const size_t ups = LogCount("Init() ok\r\n");
    Program second(m_home.path(), "second");
    ASSERT_TRUE(AnswerUntil(second, [&] { return LogCount("Init() ok\r\n") > ups; }, true)) << Log();
    ASSERT_TRUE(second.Running()) << Ended(second);
    EXPECT_EQ(Answered("Predefined parameters"), step.askedAgain);
    EXPECT_FALSE(LogHas("start-up notes: ")) << Log();
    EXPECT_FALSE(LogHas("were lost since the last run")) << Log();
    EXPECT_FALSE(LogHas("user store lost")) << Log();
    EXPECT_NE(ConfigFile("Users.txt").find("User_01="), std::string::npos) << ConfigFile("Users.txt");
    EXPECT_FALSE(Entry(ConfigFile("ParameterTable.txt"), "MaxPosition_00").empty());
    EXPECT_FALSE(fs::exists(m_home / "config" / "first-start-unfinished"));
    second.Signal(SIGTERM);
    EXPECT_EQ(second.Wait(30s), 0) << second.Stderr();
}

const FirstStartStep FirstStartSteps[] = {
    {"Quorvane2 translation", true, "Language"},
    {"Predefined parameters", true, "PredefinedSet"},
    {"Select Controller Hardware", false, "Hardware"},
    {"Quorvane2 Main Screen", false, "MainWindow"},
};

INSTANTIATE_TEST_SUITE_P(AtEachWindow, FirstStartEnded, ::testing::ValuesIn(FirstStartSteps), StepName);

// Deleting "GuiSettings.txt" (the usual way to reset the layout) or any
// other one file is no first start: the general parameters are read and
// kept, no predefined set is asked for, and the file comes back.
TEST_F(AppRun, AMissingFileIsRecreatedAndTheOthersAreKept)
{
    const fs::path config = m_home / "config";
    fs::create_directories(config);
    for (const char* f : {"VariableTable.txt", "ToolTable.txt", "MappingTable.txt", "Users.txt"})
        qvtest::WriteFile(config / f, "");
    qvtest::WriteFile(config / "ParameterTable.txt", "MachineDescr=Probe mill\r\nDefaultFeed=1234\r\nMaxS=17000\r\n");
    Program p(m_home.path(), "nogui");
    WaitUntilUp(p);
    EXPECT_FALSE(Answered("Predefined parameters"));
    m_x.Close(m_x.Find("Quorvane2 Main Screen", p.Pid()));
    ASSERT_EQ(p.Wait(30s), 0) << p.Stderr();
    const std::string table = ConfigFile("ParameterTable.txt");
    EXPECT_EQ(Entry(table, "MachineDescr"), "Probe mill") << table.substr(0, 1500);
    EXPECT_EQ(Entry(table, "DefaultFeed"), "1234.0");
    EXPECT_EQ(Entry(table, "MaxS"), "17000.0");
    EXPECT_TRUE(fs::is_regular_file(config / "GuiSettings.txt"));
}

// A named pipe in place of a parameter file gets the fatal box with its
// reason; the start never hangs in its open.
TEST_F(AppRun, ANamedPipeInPlaceOfAParameterFileEndsTheStartWithItsReason)
{
    fs::create_directories(m_home / "config");
    ASSERT_EQ(mkfifo((m_home / "config" / "storage.txt").c_str(), 0600), 0);
    Program p(m_home.path(), "fifo");
    ASSERT_TRUE(p.Started());
    ASSERT_TRUE(WaitFor([&] { return m_x.Find("Fatal error", p.Pid()) != 0 || !p.Running(); }, 30s)) << p.Stderr();
    ASSERT_TRUE(p.Running()) << Ended(p);
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(20s), 1) << p.Stderr();
    const std::string err = p.Stderr();
    EXPECT_NE(err.find((m_home / "config" / "storage.txt").string() + ": a named pipe (FIFO), not a regular file"),
              std::string::npos)
        << err;
}

TEST_F(AppRun, WithoutALanguageSetAFileNameBeyondAsciiIsImportedFromTheCommandLine)
{
    // The program is started without LANG (the "C" locale): the parameter
    // export named on its command line still decodes and is imported.
    std::string set = qvtest::ReadFile(fs::path(QV_SOURCE_DIR) / "resources" / "defaults" / "Default.ini");
    ASSERT_FALSE(set.empty());
    set = SetEntry(set, "MaxPosition_00", "432.0");
    const fs::path named = m_home.path() / "Fräse Größe 2 – Spindel.ini";
    qvtest::WriteFile(named, set);
    const char* vars[] = {"LANG", "LC_ALL", "LC_CTYPE", "LANGUAGE"};
    std::map<std::string, std::string> saved;
    for (const char* v : vars) {
        if (const char* old = std::getenv(v))
            saved[v] = old;
        unsetenv(v);
    }
    Program p(m_home.path(), "nonascii", named.string());
    for (const auto& [k, v] : saved)
        setenv(k.c_str(), v.c_str(), 1);
    WaitUntilUp(p);
    EXPECT_TRUE(LogHas("argument: " + named.string())) << Log();
    EXPECT_TRUE(LogHas("character type: C.UTF-8") || LogHas("character type: C.utf8")) << Log();
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
    EXPECT_EQ(Entry(ConfigFile("ParameterTable.txt"), "MaxPosition_00").rfind("432", 0), 0u)
        << ConfigFile("ParameterTable.txt").substr(0, 1500);
}

TEST_F(AppRun, TerminationSignalEndsANativeMessageBoxAndClosesInOrder)
{
    // The start-up checks' warning of a missing handwheel is the toolkit's
    // native message box (no wx dialog): the signal ends it all the same.
    m_leaveOpen.insert("Warning");
    Program p(m_home.path(), "nativebox");
    ASSERT_TRUE(p.Started());
    Window box = 0;
    ASSERT_TRUE(AnswerUntil(p, [&] { return (box = m_x.Find("Warning", p.Pid())) != 0; }, false)) << Log();
    ASSERT_NE(box, 0u) << Log();
    ASSERT_TRUE(p.Running()) << Ended(p);
    std::this_thread::sleep_for(500ms); // let it paint
    m_x.Capture(box, "apprun_native_box");
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr() << Log();
    const std::string log = Log();
    EXPECT_NE(log.find("signal 15: closing\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("StartupChecks() done"), std::string::npos) << log;
    EXPECT_NE(log.find("main window closed\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.size() >= 12 ? log.substr(log.size() - 12) : log, "end of log\r\n") << log;
}

namespace {

// Resident memory of a process, kB (0 when it is gone).
long ResidentKb(pid_t pid)
{
    const std::string status = qvtest::ReadFile("/proc/" + std::to_string(pid) + "/status");
    const size_t at = status.find("VmRSS:");
    return at == std::string::npos ? 0 : std::atol(status.c_str() + at + 6);
}

} // namespace

TEST_F(AppRun, ALoopingLastJobNeitherFreezesTheStartNorTheClose)
{
    // "Reload last job at startup" with a program that never ends: each
    // start comes up and rebuilds its preview with the window answering;
    // the close box and the termination signal end the program during the
    // rebuild, and its memory stays bounded meanwhile.
    {
        Program first(m_home.path(), "first");
        WaitUntilUp(first);
        first.Signal(SIGTERM);
        ASSERT_EQ(first.Wait(30s), 0) << first.Stderr();
    }
    const fs::path job = m_home / "loop.nc";
    // Inside the travel and feed of the first start's default machine, so
    // that no block fails and the loop runs on.
    qvtest::WriteFile(job, "%\nG90 G1 X0 F5\nG1 X0 F4\nREWIND\n");
    const fs::path table = m_home / "config" / "ParameterTable.txt";
    const fs::path gui = m_home / "config" / "GuiSettings.txt";
    // The first start's default machine names no axes (no set was picked):
    // X, Y and Z as the machine configuration names them for a mill.
    std::string params = SetEntry(qvtest::ReadFile(table), "LoadLastJob", "1");
    for (const char* axis : {"Axis#0=X", "Axis#1=Y", "Axis#2=Z"}) {
        const std::string entry(axis);
        params = SetEntry(params, entry.substr(0, 6), entry.substr(7));
    }
    qvtest::WriteFile(table, params);
    qvtest::WriteFile(gui, SetEntry(qvtest::ReadFile(gui), "recentFiles_00", job.string()));
    for (const char* way : {"closebox", "sigterm"}) {
        SCOPED_TRACE(way);
        const size_t closed = LogCount("main window closed\r\n");
        Program p(m_home.path(), way);
        ASSERT_TRUE(p.Started());
        // The rebuild's progress window over the main window.
        ASSERT_TRUE(AnswerUntil(p, [&] { return m_x.Find("Open file", p.Pid()) != 0; }, false)) << Log();
        ASSERT_TRUE(p.Running()) << Ended(p);
        const Window main = m_x.Find("Quorvane2 - Program: loop.nc", p.Pid());
        ASSERT_NE(main, 0u);
        long peak = 0;
        for (int i = 0; i < 8; ++i) {
            peak = std::max(peak, ResidentKb(p.Pid()));
            std::this_thread::sleep_for(250ms);
        }
        m_x.Capture(m_x.Find("Open file", p.Pid()), std::string("apprun_loop_rebuild_") + way);
        if (std::string(way) == "closebox")
            m_x.Close(main);
        else
            p.Signal(SIGTERM);
        EXPECT_EQ(p.Wait(30s), 0) << Ended(p);
        EXPECT_EQ(LogCount("main window closed\r\n"), closed + 1) << Log();
        std::cout << way << ": resident memory during the rebuild at most " << peak / 1024 << " MB\n";
        EXPECT_LT(peak, 1500L * 1024) << "kB";
    }
}

// A termination signal during a run: the run stops as Stop stops it, its
// stop macro included, and the program ends in order.  The program (a ten
// minute dwell) is the last job, started with its hot key (F5).
TEST_F(AppRun, TerminationSignalDuringARunStopsItAndEnds)
{
    {
        Program first(m_home.path(), "first");
        WaitUntilUp(first);
        first.Signal(SIGTERM);
        ASSERT_EQ(first.Wait(30s), 0) << first.Stderr();
    }
    const fs::path job = m_home / "dwell.nc";
    qvtest::WriteFile(job, "%\nG4 P600\nM30\n");
    const fs::path table = m_home / "config" / "ParameterTable.txt";
    const fs::path gui = m_home / "config" / "GuiSettings.txt";
    qvtest::WriteFile(table, SetEntry(qvtest::ReadFile(table), "LoadLastJob", "1"));
    qvtest::WriteFile(gui, SetEntry(qvtest::ReadFile(gui), "recentFiles_00", job.string()));
    // "Start program" (function 96) on F5.
    qvtest::WriteFile(m_home / "config" / "Hotkeys.txt",
                      "HK_File_Version=3\r\nHK_Actnum_00=96\r\nHK_Type_00=1\r\nHK_Char_00=F5\r\n"
                      "HK_Code_00=344\r\nHK_Mod_00=0\r\n");
    // The stop macro leaves its mark in the variables the close saves.
    const fs::path macros = m_home / "config" / "macros";
    fs::create_directories(macros);
    qvtest::WriteFile(macros / "PrgStop.txt", "%\nM99\nSimulation\n#555=77\nM99\n");
    const size_t closed = LogCount("main window closed\r\n");
    Program p(m_home.path(), "run");
    WaitUntilUp(p);
    const Window main = m_x.Find("Quorvane2 - Program: dwell.nc", p.Pid());
    ASSERT_NE(main, 0u) << Log();
    m_x.Type(main, {XK_F5});
    ASSERT_TRUE(WaitFor([&] { return LogHas("UserAction: StartButton"); }, 10s)) << Log();
    std::this_thread::sleep_for(2s);
    ASSERT_TRUE(p.Running()) << Ended(p);
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(30s), 0) << Ended(p);
    EXPECT_EQ(LogCount("main window closed\r\n"), closed + 1) << Log();
    const std::string log = Log();
    const size_t sig = log.rfind("signal 15: closing");
    ASSERT_NE(sig, std::string::npos) << log;
    EXPECT_NE(log.find("OnClose() Stop\r\n", sig), std::string::npos) << log;
    EXPECT_NE(ConfigFile("VariableTable.txt").find("#555=77"), std::string::npos) << "the stop macro ran";
}

// A first start stores the built-in users; a home that has run loses a
// file: the start names it and what the program does instead, a lost user
// store is kept aside and Administrator stays locked.
TEST_F(AppRun, AFileAConfiguredHomeLostIsNamedAtTheStart)
{
    const fs::path config = m_home / "config";
    {
        Program first(m_home.path(), "first");
        WaitUntilUp(first, true);
        first.Signal(SIGTERM);
        ASSERT_EQ(first.Wait(30s), 0) << first.Stderr();
    }
    EXPECT_NE(ConfigFile("Users.txt").find("User_01="), std::string::npos) << ConfigFile("Users.txt");
    EXPECT_FALSE(LogHas("start-up notes: ")) << Log();
    const struct {
        const char* file;
        bool remove;
        const char* said;
    } cases[] = {
        {"Users.txt", false, "- Users.txt (empty): the users and their rights are reset"},
        {"ParameterTable.txt", true, "- ParameterTable.txt (missing: created anew): the machine and general parameters"},
        {"GuiSettings.txt", false, "- GuiSettings.txt (empty): the window layout"},
        {"ToolTable.txt", true, "- ToolTable.txt (missing: created anew): the tool table is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        if (c.remove)
            fs::remove(config / c.file);
        else
            qvtest::WriteFile(config / c.file, "");
        const size_t notes = LogCount("start-up notes: ");
        m_answered.clear();
        Program p(m_home.path(), std::string("lost_") + c.file);
        WaitUntilUp(p, false, std::string("apprun_lost_") + c.file);
        EXPECT_TRUE(Answered("Warning"));
        EXPECT_EQ(LogCount("start-up notes: "), notes + 1) << Log();
        EXPECT_TRUE(LogHas(c.said)) << Log();
        p.Signal(SIGTERM);
        EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
    }
    // The locked Administrator was stored: the next start says nothing more
    // about it.
    EXPECT_TRUE(LogHas("user store lost: Administrator is locked")) << Log();
    EXPECT_NE(ConfigFile("Users.txt").find("User_01="), std::string::npos);
    const size_t notes = LogCount("start-up notes: ");
    Program again(m_home.path(), "again");
    WaitUntilUp(again);
    EXPECT_EQ(LogCount("start-up notes: "), notes) << Log();
    again.Signal(SIGTERM);
    EXPECT_EQ(again.Wait(30s), 0) << again.Stderr();
}

// Machine values no dialog would take, edited into the file of a home that
// has run: the start names each with its key, its value and what is used
// instead and why; the machine keeps its travel and its speed (the shipped
// set's values).
TEST_F(AppRun, DamagedMachineValuesAreNamedAtTheStart)
{
    {
        Program first(m_home.path(), "first");
        WaitUntilUp(first, true);
        first.Signal(SIGTERM);
        ASSERT_EQ(first.Wait(30s), 0) << first.Stderr();
    }
    std::string text = ConfigFile("ParameterTable.txt");
    auto set = [&](const std::string& key, const std::string& value) {
        const size_t at = text.find("\n" + key + "=");
        ASSERT_NE(at, std::string::npos) << key;
        const size_t end = text.find_first_of("\r\n", at + 1);
        text.replace(at + 1, end - at - 1, key + "=" + value);
    };
    // The set's own value of a key, as the note writes a number.
    auto value = [&](const std::string& key) {
        const size_t at = text.find("\n" + key + "=");
        EXPECT_NE(at, std::string::npos) << key;
        if (at == std::string::npos)
            return std::string();
        char buf[40];
        snprintf(buf, sizeof buf, "%.10g", std::stod(text.substr(at + key.size() + 2)));
        return std::string(buf);
    };
    const std::string travel = value("MaxPosition_00"), speed = value("MaxVelocity_00"),
                      acceleration = value("WorkAcceler_01"), safe = value("SafeZLevel");
    set("MinPosition_01", "-inf");
    set("MaxVelocity_00", "1e12");
    set("MaxPosition_00", "1e12");
    set("WorkAcceler_01", "1e12");
    set("SafeZLevel", "nan");
    qvtest::WriteFile(m_home / "config" / "ParameterTable.txt", text);
    m_answered.clear();
    Program p(m_home.path(), "damaged");
    WaitUntilUp(p, false, "apprun_damaged_values");
    EXPECT_TRUE(Answered("Warning"));
    EXPECT_TRUE(LogHas("- MinPosition_01=-inf (not a finite number): ")) << Log();
    EXPECT_TRUE(LogHas("- MaxVelocity_00=1e12 (outside 0.001 to 100000): ")) << Log();
    // A damaged travel, speed, acceleration or safe level takes the value of
    // the shipped set the machine comes from, never the end of a range.
    const std::string shipped = " is used instead, the value of the shipped set ";
    EXPECT_TRUE(LogHas("- MaxVelocity_00=1e12 (outside 0.001 to 100000): " + speed + shipped)) << Log();
    EXPECT_TRUE(LogHas("- MaxPosition_00=1e12 (outside -10000000 to 10000000): " + travel + shipped)) << Log();
    EXPECT_TRUE(LogHas("- WorkAcceler_01=1e12 (outside 1 to 100000): " + acceleration + shipped)) << Log();
    EXPECT_TRUE(LogHas("- SafeZLevel=nan (not a finite number): " + safe + shipped)) << Log();
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(30s), 0) << p.Stderr();
}

// A configuration folder that cannot be written: the start says so and
// why, and the close, whose files cannot be written, names them with the
// reason and never keeps a termination from ending the program.
TEST_F(AppRun, AReadOnlyConfigurationFolderIsSaidAndNeverBlocksTheEnd)
{
    const fs::path config = m_home / "config";
    {
        Program first(m_home.path(), "first");
        WaitUntilUp(first, true);
        first.Signal(SIGTERM);
        ASSERT_EQ(first.Wait(30s), 0) << first.Stderr();
    }
    m_answered.clear();
    Program p(m_home.path(), "readonly", {}, config);
    WaitUntilUp(p, false, "apprun_readonly");
    ASSERT_TRUE(p.Running()) << Ended(p);
    EXPECT_TRUE(Answered("Warning"));
    EXPECT_TRUE(LogHas("configuration folder not writable: Read-only file system")) << Log();
    EXPECT_TRUE(LogHas("Settings cannot be saved: the configuration folder " + config.string())) << Log();
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(30s), 0) << Ended(p);
    const std::string log = Log();
    const size_t notWritten = log.find("OnClose() not written: ");
    ASSERT_NE(notWritten, std::string::npos) << log;
    EXPECT_NE(log.find((config / "GuiSettings.txt").string() + ": Read-only file system", notWritten), std::string::npos)
        << log;
    EXPECT_EQ(log.size() >= 12 ? log.substr(log.size() - 12) : log, "end of log\r\n") << log;
}

namespace {

// Every place the X server showed each of the root's children at (a window
// manager's frames, or the windows themselves without one) while it was
// mapped, in the order shown: from the root's structure events, so that a
// window that shows for a moment at one place and then moves is seen at
// both.
class TopLevelMoves {
public:
    TopLevelMoves() : m_dpy(XOpenDisplay(nullptr))
    {
        if (m_dpy) {
            XSelectInput(m_dpy, DefaultRootWindow(m_dpy), SubstructureNotifyMask);
            XSync(m_dpy, False);
        }
    }
    ~TopLevelMoves()
    {
        if (m_dpy)
            XCloseDisplay(m_dpy);
    }
    bool Ok() const { return m_dpy != nullptr; }
    // Takes in the events that came meanwhile.
    void Poll()
    {
        while (m_dpy && XPending(m_dpy)) {
            XEvent ev{};
            XNextEvent(m_dpy, &ev);
            switch (ev.type) {
            case CreateNotify:
                m_at[ev.xcreatewindow.window] = {ev.xcreatewindow.x, ev.xcreatewindow.y};
                break;
            case ConfigureNotify:
                if (ev.xconfigure.event == DefaultRootWindow(m_dpy)) {
                    const wxPoint at(ev.xconfigure.x, ev.xconfigure.y);
                    m_at[ev.xconfigure.window] = at;
                    if (m_mapped.count(ev.xconfigure.window))
                        Seen(ev.xconfigure.window, at);
                }
                break;
            case MapNotify:
                if (ev.xmap.event == DefaultRootWindow(m_dpy)) {
                    m_mapped.insert(ev.xmap.window);
                    Seen(ev.xmap.window, m_at[ev.xmap.window]);
                }
                break;
            case UnmapNotify:
                m_mapped.erase(ev.xunmap.window);
                break;
            default:
                break;
            }
        }
    }
    // The places `frame` was shown at, in their order.
    std::vector<wxPoint> Shown(Window frame)
    {
        Poll();
        return m_shown[frame];
    }

private:
    void Seen(Window w, const wxPoint& at)
    {
        std::vector<wxPoint>& places = m_shown[w];
        if (places.empty() || places.back() != at)
            places.push_back(at);
    }
    Display* m_dpy;
    std::map<Window, wxPoint> m_at;
    std::set<Window> m_mapped;
    std::map<Window, std::vector<wxPoint>> m_shown;
};

std::string Places(const std::vector<wxPoint>& places)
{
    std::string out;
    for (const wxPoint& p : places)
        out += (out.empty() ? "" : " -> ") + std::to_string(p.x) + "," + std::to_string(p.y);
    return out;
}

// The viewable windows of `pid`, the lowest first: "title (x,y)" each.
std::string Stack(const std::vector<qvtest::ClientWindow>& stack)
{
    std::string out;
    for (const qvtest::ClientWindow& w : stack)
        out += (out.empty() ? "" : " < ") + ("\"" + w.title + "\"");
    return out;
}

const char* const kMainTitle = "Quorvane2 Main Screen";

// The program under a real window manager (openbox, which puts frames with
// a title bar around the windows, places and stacks them), started once by
// a first start that imports the set "Mill/Router 600x400" (answered as an
// operator would; demo mode).
class AppRunUnderWm : public AppRun {
protected:
    void SetUp() override
    {
        AppRun::SetUp();
        m_wm = std::make_unique<qvtest::WindowManager>(std::string(), 15s,
                                                       qvtest::ScreenshotDir() / "apprun_openbox.log");
        ASSERT_TRUE(m_wm->Managing()) << m_wm->Error();
        const fs::path set = fs::path(QV_SOURCE_DIR) / "resources" / "defaults" / "Mill" / "Router 600x400.ini";
        ASSERT_TRUE(fs::is_regular_file(set)) << set;
        Program first(m_home.path(), "first", set.string());
        WaitUntilUp(first, true);
        first.Signal(SIGTERM);
        ASSERT_EQ(first.Wait(30s), 0) << Ended(first);
        m_answered.clear();
    }
    void TearDown() override { m_wm.reset(); }

    // The stored geometry of the main window: x, y, width, height.
    std::vector<std::string> StoredPlace()
    {
        const std::string gui = ConfigFile("GuiSettings.txt");
        return {Entry(gui, "mainWindowPosX"), Entry(gui, "mainWindowPosY"), Entry(gui, "mainWindowWidth"),
                Entry(gui, "mainWindowHeight")};
    }
    void StorePlace(int x, int y, int width, int height)
    {
        std::string gui = ConfigFile("GuiSettings.txt");
        gui = SetEntry(gui, "mainWindowMax", "0");
        gui = SetEntry(gui, "mainWindowPosX", std::to_string(x));
        gui = SetEntry(gui, "mainWindowPosY", std::to_string(y));
        gui = SetEntry(gui, "mainWindowWidth", std::to_string(width));
        gui = SetEntry(gui, "mainWindowHeight", std::to_string(height));
        qvtest::WriteFile(m_home / "config" / "GuiSettings.txt", gui);
    }
    // The main window of `p` as the X server stacks it (window 0: none).
    qvtest::ClientWindow MainWindow(Program& p)
    {
        for (const qvtest::ClientWindow& w : qvtest::ViewableWindowsOf(p.Pid()))
            if (w.title == kMainTitle)
                return w;
        return {};
    }

    std::unique_ptr<qvtest::WindowManager> m_wm;
};

} // namespace

// Each notice and question of a start is stacked above the main window
// (they are modal: one below it leaves a window that takes no click), at
// every restart.
TEST_F(AppRunUnderWm, EveryStartupNoticeIsAboveTheMainWindowAtEachRestart)
{
    std::vector<std::string> below;
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("restart " + std::to_string(start));
        Program p(m_home.path(), "restart" + std::to_string(start));
        int shown = 0;
        m_onWindow = [&](Window w, const std::string& title) {
            const std::vector<qvtest::ClientWindow> stack = qvtest::ViewableWindowsOf(p.Pid());
            const auto at = [&](auto pred) { return std::find_if(stack.begin(), stack.end(), pred); };
            const auto notice = at([&](const qvtest::ClientWindow& c) { return c.window == w; });
            const auto main = at([](const qvtest::ClientWindow& c) { return c.title == kMainTitle; });
            std::cout << "restart " << start << ", \"" << title << "\" (" << w << "): " << Stack(stack) << "\n";
            qvtest::SaveScreen("apprun_wm_restart" + std::to_string(start) + "_" + std::to_string(++shown) + "_" + title);
            if (main != stack.end() && (notice == stack.end() || notice < main))
                below.push_back("restart " + std::to_string(start) + ": \"" + title + "\" in " + Stack(stack));
        };
        WaitUntilUp(p);
        m_onWindow = nullptr;
        EXPECT_TRUE(Answered("Important information"));
        EXPECT_TRUE(Answered("Additional hint"));
        p.Signal(SIGTERM);
        ASSERT_EQ(p.Wait(30s), 0) << Ended(p);
        m_answered.clear();
    }
    EXPECT_TRUE(below.empty()) << "below the main window:\n" << ::testing::PrintToString(below);
}

// The main window shows first at its stored place (the top left corner of
// its frame there), never somewhere else before, and the place it stores at
// the close is the one it came up at: restart after restart, nothing
// drifts.
TEST_F(AppRunUnderWm, TheMainWindowShowsAtItsStoredPlaceAndKeepsItOverRestarts)
{
    StorePlace(137, 91, 1200, 800);
    for (int start = 1; start <= 3; ++start) {
        SCOPED_TRACE("restart " + std::to_string(start));
        TopLevelMoves moves;
        ASSERT_TRUE(moves.Ok());
        m_onPoll = [&] { moves.Poll(); };
        Program p(m_home.path(), "place" + std::to_string(start));
        WaitUntilUp(p);
        m_onPoll = nullptr;
        const qvtest::ClientWindow main = MainWindow(p);
        ASSERT_NE(main.window, 0u);
        qvtest::SaveScreen("apprun_wm_place" + std::to_string(start));
        const std::vector<wxPoint> shown = moves.Shown(main.frame);
        std::cout << "restart " << start << ": frame shown at " << Places(shown) << ", client at " << main.x
                  << "," << main.y << " " << main.width << "x" << main.height << " (frame " << main.frameLeft
                  << "/" << main.frameRight << "/" << main.frameTop << "/" << main.frameBottom << ")\n";
        EXPECT_EQ(Places(shown), "137,91");
        EXPECT_EQ(main.x - main.frameLeft, 137);
        EXPECT_EQ(main.y - main.frameTop, 91);
        m_x.Close(main.window);
        ASSERT_EQ(p.Wait(30s), 0) << Ended(p);
        const std::vector<std::string> stored = StoredPlace();
        std::cout << "restart " << start << ": stored " << ::testing::PrintToString(stored) << "\n";
        EXPECT_EQ(stored, (std::vector<std::string>{"137", "91", "1200", "800"}));
        m_answered.clear();
    }
}

// A start that ends before it is through (a termination signal as soon as
// the main window is built and shown, at the first moment it is on the
// screen, or while the first notice waits) keeps the place stored before.
TEST_F(AppRunUnderWm, AStartEndedEarlyKeepsTheStoredPlace)
{
    const struct {
        const char* name;
        const char* window; // the window whose showing ends the start, or
        const char* line;   // the log line
    } cases[] = {
        {"signal_at_show", nullptr, "InitMachine()"},
        {"signal_at_main_window", kMainTitle, nullptr},
        {"signal_at_notice", "Important information", nullptr},
    };
    StorePlace(137, 91, 1200, 800);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t lines = c.line ? LogCount(c.line) : 0;
        Program p(m_home.path(), c.name);
        ASSERT_TRUE(p.Started());
        ASSERT_TRUE(WaitFor(
            [&] {
                return !p.Running() || (c.window && m_x.Find(c.window, p.Pid()) != 0) ||
                       (c.line && LogCount(c.line) > lines);
            },
            90s))
            << Log();
        ASSERT_TRUE(p.Running()) << Ended(p);
        p.Signal(SIGTERM);
        qvtest::SaveScreen(std::string("apprun_wm_early_") + c.name);
        ASSERT_EQ(p.Wait(30s), 0) << Ended(p);
        EXPECT_EQ(StoredPlace(), (std::vector<std::string>{"137", "91", "1200", "800"}));
        StorePlace(137, 91, 1200, 800);
    }
}

namespace {

// The screen width of a display reached through its socket file, or 0.
int WidthOf(const std::string& display)
{
    Display* dpy = XOpenDisplay(display.c_str());
    if (!dpy)
        return 0;
    const int width = DisplayWidth(dpy, DefaultScreen(dpy));
    XCloseDisplay(dpy);
    return width;
}

} // namespace

// Servers started from network namespaces of their own (a benchmark's, a
// test program's run by hand) beside the suite's: each keeps a display of its
// own, and a program started elsewhere reaches the server of the display it
// names.  (Xvfb's own choice of a display sees only the abstract sockets of
// its namespace: both would take display 0, the second one the first one's
// socket file.)
TEST(XServerScript, ServersStartedInNamespacesOfTheirOwnKeepTheirDisplays)
{
    // "unshare -n" runs the script in a namespace of its own, as this
    // process's child, so each server lives as long as its object here.
    qvtest::ScriptXServer first, second;
    ASSERT_TRUE(first.Start(QV_XSERVER_SCRIPT, "640x480x24", {}, {"unshare", "-n"}));
    ASSERT_TRUE(second.Start(QV_XSERVER_SCRIPT, "800x600x24", {}, {"unshare", "-n"}));
    const std::string a = first.Display(), b = second.Display();
    EXPECT_NE(a, b);
    const char* ours = std::getenv("DISPLAY");
    EXPECT_NE(a, ours ? ours : "");
    EXPECT_NE(b, ours ? ours : "");
    EXPECT_EQ(WidthOf(a), 640) << a;
    EXPECT_EQ(WidthOf(b), 800) << b;
}
