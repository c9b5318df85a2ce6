// Test main of the GUI tests: a wx application on an X server of this test
// program's own (a virtual one), so that no other test's windows cover its
// windows in a screenshot or take the keyboard focus from them.  Under CTest
// the server is started once per program run (tests/common/xserver.sh, named
// by QV_TEST_XSERVER) and the program's cases use it one after the other;
// run on its own, or when that server is gone, the program starts one itself.
// With QV_TEST_SHARED_DISPLAY set the display in DISPLAY is used instead
// (to watch a test).  The server's screen is 1600x1200 unless the program
// (or its environment) sets QV_TEST_SCREEN ("<width>x<height>x<depth>"); the
// server of the program's run is used only when it has that screen.  Listing
// the tests needs no display.
#include <gtest/gtest.h>
#include <wx/wx.h>
#include <gtk/gtk.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "gui/app/quorvane2app.h"
#include "tests/common/testutil.h"
#include "tests/common/xserverstart.h"

namespace {
// What the start of the program is doing, for the start's watch.
std::atomic<const char*> g_startStage{"starting"};

void PrintStack(int)
{
    void* frames[64];
    const int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, STDERR_FILENO);
}

// The watch over the program's start, up to its first test: a start that
// has not ended after a minute (on a loaded machine a few have hung until
// CTest's time-out, with no output at all) says on stderr what it was
// doing and where the main thread is, and goes on.
class StartWatch {
public:
    StartWatch() : m_main(pthread_self())
    {
        void* warmUp[1];
        backtrace(warmUp, 1); // loads the unwinder now, not in the signal handler
        struct sigaction sa {};
        sa.sa_handler = PrintStack;
        sa.sa_flags = SA_RESTART;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGUSR2, &sa, nullptr);
        m_thread = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_ended.wait_for(lock, std::chrono::minutes(1), [this] { return m_done; }))
                return;
            fprintf(stderr, "the test program's start has not ended after a minute: %s; the main thread:\n",
                    g_startStage.load());
            fflush(stderr);
            pthread_kill(m_main, SIGUSR2);
        });
    }
    // The start has ended: the watch ends.
    void Ended()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_ended.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    ~StartWatch() { Ended(); }

private:
    pthread_t m_main;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false; // guarded by m_mutex
    std::thread m_thread;
};

// The screen of a server unless QV_TEST_SCREEN names another (the same
// default as tests/common/xserver.sh).
constexpr const char* kDefaultScreen = "1600x1200x24";
// The program's application object without its start-up, so that
// wxGetApp() works in the code under test; nothing is opened or locked.
class TestApp : public Quorvane2App {
public:
    bool OnInit() override { return true; }
    int OnExit() override { return 0; }
};
// A loaded X server can refuse a connection for a moment (all client slots
// taken while other test programs are still closing theirs, or the toolkit's
// own opening of the display failing right after a probe succeeded): the
// toolkit is initialised here, retried for a bounded time, before wx
// initialises it once more (which then finds the display open) instead of
// failing the test program at its start.
// The virtual X server of this program, ended with it.  Inside the network
// namespaces of a network test it listens on the namespace's own (abstract)
// socket only, as all its clients are inside, and gets the parent-death
// signal; outside, its display has a socket file for the programs a test
// starts in namespaces of their own, and it is picked and started as the
// servers of the program runs are (tests/common/xserver.sh), so that it
// takes no other server's socket file.
class OwnXServer {
public:
    // Starts the server and points DISPLAY at it; false (DISPLAY untouched)
    // when it did not come up within ten seconds.
    bool Start()
    {
        const char* screen = std::getenv("QV_TEST_SCREEN");
        if (!std::getenv("QV_NET_DRIVER_NS")) {
            if (!m_script.Start(QV_XSERVER_SCRIPT, screen ? screen : kDefaultScreen))
                return false;
            setenv("DISPLAY", m_script.Display().c_str(), 1);
            return true;
        }
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int quiet = open("/dev/null", O_RDWR);
            dup2(quiet, 0);
            dup2(quiet, 1);
            dup2(quiet, 2);
            dup2(fds[1], 3); // the server writes its display number there
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen ? screen : kDefaultScreen, "-nolisten",
                   "tcp", "-nolisten", "unix", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd pfd{fds[0], POLLIN, 0};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        char c = 0;
        while (m_pid > 0 && std::chrono::steady_clock::now() < end && poll(&pfd, 1, 100) >= 0) {
            if (!(pfd.revents & (POLLIN | POLLHUP)))
                continue;
            if (read(fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            Stop();
            return false;
        }
        setenv("DISPLAY", (":" + number).c_str(), 1);
        return true;
    }
    void Stop()
    {
        m_script.Stop();
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }
    ~OwnXServer() { Stop(); }

private:
    qvtest::ScriptXServer m_script;
    pid_t m_pid = -1;
};

// The server of this program's run, when QV_TEST_XSERVER names one that is
// still running with the screen this program asks for: DISPLAY points at it
// and true.
bool UseRunServer()
{
    const char* state = std::getenv("QV_TEST_XSERVER");
    if (!state)
        return false;
    const char* wanted = std::getenv("QV_TEST_SCREEN");
    std::ifstream in(state);
    std::string display, screen;
    long pid = 0;
    if (!(in >> display >> pid >> screen) || pid <= 0 || display.empty() || kill(static_cast<pid_t>(pid), 0) != 0)
        return false;
    if (screen != (wanted ? wanted : kDefaultScreen))
        return false;
    setenv("DISPLAY", (":" + display).c_str(), 1);
    return true;
}

bool OpenToolkitDisplay(int& argc, char** argv)
{
    // As wx does: the toolkit leaves the C library's locale alone.
    gtk_disable_setlocale();
    for (int attempt = 0; attempt < 50; ++attempt) {
        g_startStage = attempt == 0 ? "opening the X display" : "opening the X display again";
        if (gtk_init_check(&argc, &argv)) {
            if (attempt > 0)
                fprintf(stderr, "the X display was opened at attempt %d\n", attempt + 1);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    StartWatch watch;
    g_startStage = "making the program's home";
    qvtest::UseOwnHome();
    static OwnXServer server;
    g_startStage = "finding or starting the X server";
    if (!std::getenv("QV_TEST_SHARED_DISPLAY") && !UseRunServer()) {
        // Servers of programs starting side by side can meet on one display
        // number and one of them gives up at once: it is started again.
        bool started = false;
        for (int attempt = 0; attempt < 3 && !started; ++attempt) {
            started = server.Start();
            if (!started)
                fprintf(stderr, "Xvfb did not start (attempt %d)\n", attempt + 1);
        }
        if (!started)
            fprintf(stderr, "no X server of this test's own: Xvfb did not start; using DISPLAY\n");
    }
    if (!OpenToolkitDisplay(argc, argv))
        fprintf(stderr, "the X display does not accept a connection\n");
    g_startStage = "starting the wx application";
    wxApp::SetInstance(new TestApp);
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "cannot start the wx application (is DISPLAY set?)\n");
        return 2;
    }
    // The toolkit log goes to stderr, as the program sends it to its log
    // file: the default log window is modal and would wait, at the next idle
    // time or at the exit, for a click nobody gives.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    watch.Ended();
    int rc = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return rc;
}
