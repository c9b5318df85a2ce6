// Start-up time and idle cost of the whole program: bin/quorvane2 runs
// under an X server of this benchmark's own (Xvfb, 1920x1080) in an empty
// network namespace of its own (no controller can answer: demo mode), with a
// configuration folder of its own (QUORV_HOME).
//
// A first, unmeasured start lays the configuration out (language chosen,
// the one user without password, the start-up notices dismissed for good);
// the measured starts are second starts.  A question the program asks at every start (without a handwheel:
// "A third party USB Handwheel is not connected ...") is answered as soon as
// it is mapped, and the time it was shown is left out.  For each one the benchmark takes the time from the process start
// to the main window's map on the X server and to the main window idle: the
// first moment after the start-up's last step (the log's "StartupChecks()
// done") from which the program uses less than 2 % of one core over half a
// second (CPU time of all its threads, from
// /proc/<pid>/task/*/schedstat).  Then it reads the log of the last start
// and prints the steps of the start-up that took longest (the gaps between
// the time stamps of the log).  Last it starts the program once more, with
// the program to show reloaded at the start ("LoadLastJob"), and reports its
// CPU use over 30 s of idle time.
//
// With --loop s, before that, one more start without a program: in its
// idle window a large program (--large-blocks, 5 million blocks by default,
// about 164 MB) is opened from the recent files, shown, closed by
// "Close NC-File" and opened once more; then a looping program (the four
// lines "%", "G90 G1 X1 F1000", "G1 X0", "REWIND") is opened over it from
// the recent files, its preview rebuilds for s seconds, is aborted by the
// progress window's close box, and the program is closed by "Close NC-File",
// all through the window's menus as an operator does; the resident memory
// before a program was opened, at each of these steps, and after the last
// close is printed.
//
//   bench_mainwindow [--runs n] [--idle-seconds s] [--program file.nc]
//                    [--idle-timeout s] [--loop s] [--large-blocks n] [--keep]
//                    [--binary path]
//
// --runs 0 measures the idle CPU only; a program that does not fall idle
// within 20 s (--idle-timeout) of its start is measured from then on (a
// looping program's preview runs to its bound first: give it the time).
//
// The program shown is the file given, else a generated one of 2000 blocks.
// Needs root (the network namespace) and Xvfb.  The last line of the
// output is "startup_mapped_s=<median> startup_idle_s=<median>
// idle_cpu_percent=<p>", with --loop after the line
// "loop_rss_before_mb=<m> large_rss_shown_mb=<m> large_rss_closed_mb=<m>
// large_rss_again_mb=<m> loop_rss_shown_mb=<m> loop_rss_aborted_mb=<m>
// loop_rss_closed_mb=<m>".
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/common/programgen.h"
#include "tests/common/xserverstart.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Seconds a start may take to fall idle before it is measured anyway.
double g_idleTimeout = 20;

// --- the X server ---------------------------------------------------------------------

// The benchmark's server, picked and started as the test programs' are: the
// programs started in namespaces of their own reach it through its socket
// file, which must be no other server's.
class XServer {
public:
    bool Start() { return m_server.Start(QV_XSERVER_SCRIPT, "1920x1080x24", {"-noreset"}); }
    void Stop() { m_server.Stop(); }
    const std::string& Name() const { return m_server.Display(); }

private:
    qvtest::ScriptXServer m_server;
};

// --- the program ---------------------------------------------------------------------------

// CPU time of all threads of `pid`, nanoseconds (0 when it is gone).
long long CpuNs(pid_t pid)
{
    long long sum = 0;
    std::error_code ec;
    for (const auto& t : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream f(t.path() / "schedstat");
        long long ns = 0;
        if (f >> ns)
            sum += ns;
    }
    return sum;
}

bool BringUpLoopback()
{
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0)
        return false;
    ifreq ifr{};
    strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ioctl(s, SIOCGIFFLAGS, &ifr) == 0;
    ifr.ifr_flags |= IFF_UP;
    ok = ok && ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
    close(s);
    return ok;
}

struct StartResult {
    bool ok = false;
    double mappedS = -1; // process start to the main window's map
    double checksDoneS = -1; // process start to the log's end of the start-up checks
    double idleS = -1;       // process start to the main window idle
    std::vector<std::string> otherWindows; // windows mapped besides the main window (prompts)
    double promptS = 0;                    // how long they were shown
    double idleCpuPercent = -1;
    double cpuToIdleS = -1; // CPU time of the program from its start to idle
    bool noDisplay = false;
    std::time_t wallStart = 0;
    long wallStartMs = 0;
};

std::string WindowName(Display* dpy, Window w)
{
    char* name = nullptr;
    std::string s;
    if (XFetchName(dpy, w, &name) && name) {
        s = name;
        XFree(name);
    }
    return s;
}

// The lines a log file gains from now on (a log the program shrinks at its
// start is read again from its beginning).
class LogTail {
public:
    explicit LogTail(fs::path p) : m_path(std::move(p))
    {
        std::error_code ec;
        m_offset = fs::file_size(m_path, ec);
        if (ec)
            m_offset = 0;
    }
    // Whether a line holding `text` was written since the construction.
    bool Seen(const std::string& text)
    {
        std::error_code ec;
        const uintmax_t size = fs::file_size(m_path, ec);
        if (ec)
            return false;
        if (size < m_offset)
            m_offset = 0;
        if (size > m_offset) {
            std::ifstream f(m_path, std::ios::binary);
            f.seekg(static_cast<std::streamoff>(m_offset));
            std::string chunk(size - m_offset, '\0');
            f.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            m_text += chunk.substr(0, static_cast<size_t>(f.gcount()));
            m_offset += static_cast<uintmax_t>(f.gcount());
        }
        return m_text.find(text) != std::string::npos;
    }

private:
    fs::path m_path;
    uintmax_t m_offset = 0;
    std::string m_text;
};

class Program {
public:
    void SetDisplay(std::string display) { m_display = std::move(display); }
    Program(std::string binary, fs::path home, std::string display)
        : m_binary(std::move(binary)), m_home(std::move(home)), m_display(std::move(display))
    {
    }

    // Starts the program, waits for its main window and for idle, then
    // measures `idleSeconds` of idle CPU (0: none) and ends it.
    // What is done with the program once it is idle, before its idle CPU
    // is measured and it is ended (the display, its pid); false: it failed.
    using AtIdle = std::function<bool(Display*, pid_t)>;

    StartResult Run(double idleSeconds, const AtIdle& atIdle = nullptr)
    {
        StartResult r;
        Display* dpy = XOpenDisplay(m_display.c_str());
        if (!dpy) {
            fprintf(stderr, "cannot open the display %s\n", m_display.c_str());
            r.noDisplay = true;
            return r;
        }
        XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
        XSync(dpy, False);
        timespec wall{};
        clock_gettime(CLOCK_REALTIME, &wall);
        r.wallStart = wall.tv_sec;
        r.wallStartMs = wall.tv_nsec / 1000000;
        const Clock::time_point t0 = Clock::now();
        const pid_t pid = fork();
        if (pid == 0) {
            if (unshare(CLONE_NEWNET) != 0 || !BringUpLoopback()) {
                perror("bench_mainwindow: network namespace");
                _exit(126);
            }
            setenv("DISPLAY", m_display.c_str(), 1);
            setenv("QUORV_HOME", m_home.c_str(), 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl(m_binary.c_str(), m_binary.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        struct Sample {
            double t;
            long long ns;
        };
        std::vector<Sample> samples;
        LogTail log(m_home / "data" / "log.txt");
        Window prompt = 0;
        double promptShown = 0;
        const double window = 0.5, limitNs = 0.02 * window * 1e9, timeout = g_idleTimeout;
        bool exited = false;
        while (!exited) {
            const double t = Seconds(t0, Clock::now());
            samples.push_back({t, CpuNs(pid)});
            while (XPending(dpy)) {
                XEvent e;
                XNextEvent(dpy, &e);
                if (e.type == UnmapNotify && e.xunmap.window == prompt) {
                    r.promptS += t - promptShown;
                    prompt = 0;
                }
                if (e.type != MapNotify)
                    continue;
                const std::string name = WindowName(dpy, e.xmap.window);
                if (name.rfind("Quorvane2 Main Screen", 0) == 0) {
                    if (r.mappedS < 0)
                        r.mappedS = t;
                } else if (!name.empty() && name != "quorvane2" && name != "Open file") {
                    // A question of the start-up: answered at once, as its
                    // close box would, and its time left out.
                    r.otherWindows.push_back(name);
                    prompt = e.xmap.window;
                    promptShown = t;
                    XEvent close{};
                    close.xclient.type = ClientMessage;
                    close.xclient.window = prompt;
                    close.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
                    close.xclient.format = 32;
                    close.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
                    close.xclient.data.l[1] = CurrentTime;
                    XSendEvent(dpy, prompt, False, NoEventMask, &close);
                    XFlush(dpy);
                }
            }
            if (r.mappedS >= 0 && r.checksDoneS < 0 && log.Seen("StartupChecks() done"))
                r.checksDoneS = t;
            if (r.checksDoneS >= 0 && r.idleS < 0) {
                // The first sample after the start-up's last step from which
                // half a second stayed quiet.
                for (size_t i = 0; i < samples.size(); ++i) {
                    if (samples[i].t < r.checksDoneS)
                        continue;
                    size_t j = i;
                    while (j < samples.size() && samples[j].t < samples[i].t + window)
                        ++j;
                    if (j == samples.size())
                        break;
                    if (samples[j].ns - samples[i].ns <= limitNs) {
                        r.idleS = samples[i].t - r.promptS;
                        r.cpuToIdleS = samples[i].ns * 1e-9;
                        break;
                    }
                }
            }
            if (r.idleS >= 0 || t > timeout)
                break;
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                exited = true;
            usleep(10000);
        }
        if (!exited && r.idleS >= 0 && atIdle && !atIdle(dpy, pid))
            r.idleS = -1;
        // A program that never falls idle is measured all the same.
        if (!exited && r.mappedS >= 0 && idleSeconds > 0) {
            const long long before = CpuNs(pid);
            const Clock::time_point a = Clock::now();
            usleep(static_cast<useconds_t>(idleSeconds * 1e6));
            const long long after = CpuNs(pid);
            r.idleCpuPercent = (after - before) / (Seconds(a, Clock::now()) * 1e9) * 100;
        }
        if (!exited) {
            kill(pid, SIGTERM);
            for (int i = 0; i < 1000 && waitpid(pid, nullptr, WNOHANG) != pid; ++i)
                usleep(10000);
            if (kill(pid, 0) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        } else {
            fprintf(stderr, "the program ended by itself\n");
        }
        XCloseDisplay(dpy);
        r.ok = r.mappedS >= 0 && r.idleS >= 0;
        return r;
    }

private:
    std::string m_binary;
    fs::path m_home;
    std::string m_display;
};

// --- the looping program's preview, aborted and closed ----------------------------------------

// Resident memory of `pid`, MB (0 when it is gone).
double ResidentMb(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string l;
    while (std::getline(f, l))
        if (l.rfind("VmRSS:", 0) == 0)
            return std::atol(l.c_str() + 6) / 1024.0;
    return 0;
}

// The top-level window whose name starts with `prefix` (0: none).
Window FindWindow(Display* dpy, const std::string& prefix)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
                WindowName(dpy, children[i]).rfind(prefix, 0) == 0)
                found = children[i];
        }
        if (children)
            XFree(children);
    }
    return found;
}

bool WaitUntil(const std::function<bool()>& done, double seconds)
{
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    while (!done()) {
        if (Clock::now() > end)
            return false;
        usleep(50000);
    }
    return true;
}

// Keys as an operator types them at `w`: each one (with Alt held when asked)
// pressed and released, a quarter of a second apart.
void Type(Display* dpy, Window w, const std::vector<KeySym>& keys, bool alt = false)
{
    XSetInputFocus(dpy, w, RevertToParent, CurrentTime);
    XSync(dpy, False);
    usleep(200000);
    const KeyCode altCode = XKeysymToKeycode(dpy, XK_Alt_L);
    for (KeySym k : keys) {
        const KeyCode code = XKeysymToKeycode(dpy, k);
        if (alt)
            XTestFakeKeyEvent(dpy, altCode, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, True, CurrentTime);
        XTestFakeKeyEvent(dpy, code, False, CurrentTime);
        if (alt)
            XTestFakeKeyEvent(dpy, altCode, False, CurrentTime);
        XSync(dpy, False);
        usleep(250000);
    }
}

// The program's CPU over half a second stays below 2 % of one core.
bool Quiet(pid_t pid)
{
    const long long a = CpuNs(pid);
    usleep(500000);
    return CpuNs(pid) - a <= 0.02 * 0.5e9;
}

struct LoopFigures {
    double before = -1;                      // MB, no program loaded
    double bigShown = -1, bigClosed = -1;     // the large program shown, then closed
    double bigAgain = -1;                     // the large program shown once more: the state before the loop
    double shown = -1, aborted = -1, closed = -1; // the looping program
};

// The recent files' entry `entry` (1: the first) opened through the menus
// of `w`: File, Recent files, the entry.
void OpenRecent(Display* dpy, Window w, int entry)
{
    Type(dpy, w, {XK_f}, true);
    std::vector<KeySym> keys{XK_Down, XK_Right};
    for (int i = 1; i < entry; ++i)
        keys.push_back(XK_Down);
    keys.push_back(XK_Return);
    Type(dpy, w, keys);
}

// "Close NC-File" (File, sixth entry) in the window `w` with a program;
// true once the program has gone and the window is quiet.
bool CloseProgram(Display* dpy, pid_t pid, Window w)
{
    Type(dpy, w, {XK_f}, true);
    Type(dpy, w, {XK_Down, XK_Down, XK_Down, XK_Down, XK_Down, XK_Return});
    return WaitUntil([&] { return FindWindow(dpy, "Quorvane2 - Program: ") == 0 && Quiet(pid); }, 60);
}

// The window with the program `name` shown, its preview done and the
// program quiet (0: not within `seconds`).
Window WaitShown(Display* dpy, pid_t pid, const std::string& name, double seconds)
{
    Window w = 0;
    WaitUntil([&] {
        return (w = FindWindow(dpy, "Quorvane2 - Program: " + name)) != 0 && FindWindow(dpy, "Open file") == 0 &&
               Quiet(pid);
    }, seconds);
    return w;
}

// In the idle main window without a program: the large program `big`
// (first of the recent files) opened, shown and closed, opened and shown
// once more; then the looping program (now the second of the recent files)
// opened, its preview left to rebuild for `seconds`, aborted by the
// progress window's close box, then "Close NC-File".  The resident memory
// at each step.
bool AbortAndClose(Display* dpy, pid_t pid, const std::string& big, double seconds, LoopFigures& f)
{
    const Window main = FindWindow(dpy, "Quorvane2 Main Screen");
    if (!main) {
        fprintf(stderr, "loop: no main window\n");
        return false;
    }
    f.before = ResidentMb(pid);
    OpenRecent(dpy, main, 1);
    Window shown = WaitShown(dpy, pid, big, 600);
    if (!shown) {
        fprintf(stderr, "loop: the large program was not shown\n");
        return false;
    }
    f.bigShown = ResidentMb(pid);
    if (!CloseProgram(dpy, pid, shown)) {
        fprintf(stderr, "loop: \"Close NC-File\" did not close the large program\n");
        return false;
    }
    f.bigClosed = ResidentMb(pid);
    OpenRecent(dpy, main, 1);
    if (!(shown = WaitShown(dpy, pid, big, 600))) {
        fprintf(stderr, "loop: the large program was not shown again\n");
        return false;
    }
    f.bigAgain = ResidentMb(pid);
    OpenRecent(dpy, shown, 2);
    Window progress = 0;
    if (!WaitUntil([&] { return (progress = FindWindow(dpy, "Open file")) != 0; }, 60)) {
        fprintf(stderr, "loop: the rebuild's progress window did not come\n");
        return false;
    }
    usleep(static_cast<useconds_t>(seconds * 1e6));
    f.shown = ResidentMb(pid);
    progress = FindWindow(dpy, "Open file");
    if (!progress)
        printf("loop: the preview reached its bound before the abort (nothing to abort)\n");
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = progress;
    close.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    if (progress) {
        XSendEvent(dpy, progress, False, NoEventMask, &close);
        XFlush(dpy);
    }
    if (!WaitUntil([&] { return FindWindow(dpy, "Open file") == 0 && Quiet(pid); }, 60)) {
        fprintf(stderr, "loop: the abort did not end the rebuild\n");
        return false;
    }
    f.aborted = ResidentMb(pid);
    const Window loaded = FindWindow(dpy, "Quorvane2 - Program: loop.nc");
    if (!loaded) {
        fprintf(stderr, "loop: the program is not loaded after the abort\n");
        return false;
    }
    if (!CloseProgram(dpy, pid, loaded)) {
        fprintf(stderr, "loop: \"Close NC-File\" did not close the program\n");
        return false;
    }
    f.closed = ResidentMb(pid);
    return true;
}

// --- the configuration ---------------------------------------------------------------------

bool WriteText(const fs::path& p, const std::string& text)
{
    std::ofstream f(p, std::ios::binary);
    f << text;
    return bool(f);
}

// "key=value" lines merged into a parameter file (CR LF lines, as ours).
bool SetKeys(const fs::path& p, const std::vector<std::pair<std::string, std::string>>& keys)
{
    std::vector<std::string> lines;
    {
        std::ifstream f(p, std::ios::binary);
        std::string l;
        while (std::getline(f, l)) {
            if (!l.empty() && l.back() == '\r')
                l.pop_back();
            lines.push_back(l);
        }
    }
    for (const auto& [k, v] : keys) {
        bool found = false;
        for (std::string& l : lines)
            if (l.rfind(k + "=", 0) == 0) {
                l = k + "=" + v;
                found = true;
            }
        if (!found)
            lines.push_back(k + "=" + v);
    }
    std::string text;
    for (const std::string& l : lines)
        text += l + "\r\n";
    return WriteText(p, text);
}

// --- the log ---------------------------------------------------------------------------------

// Milliseconds of the day from "HH:MM:SS.mmm " at the line's start; -1 when
// the line has no time stamp.
long StampMs(const std::string& l)
{
    int h, m, s, ms;
    if (l.size() < 13 || l[2] != ':' || l[5] != ':' || l[8] != '.' ||
        sscanf(l.c_str(), "%2d:%2d:%2d.%3d", &h, &m, &s, &ms) != 4)
        return -1;
    return ((h * 60L + m) * 60 + s) * 1000 + ms;
}

void PrintLogSteps(const fs::path& log, const StartResult& r)
{
    std::ifstream f(log, std::ios::binary);
    if (!f) {
        printf("no log at %s\n", log.c_str());
        return;
    }
    std::tm local{};
    localtime_r(&r.wallStart, &local);
    const long startMs = ((local.tm_hour * 60L + local.tm_min) * 60 + local.tm_sec) * 1000 + r.wallStartMs;
    // The log of the last start only: from its last "start of log".
    std::vector<std::string> lines;
    std::string l;
    while (std::getline(f, l)) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        if (l.find("start of log") != std::string::npos)
            lines.clear();
        lines.push_back(l);
    }
    struct Step {
        long ms;
        std::string from, to;
    };
    std::vector<Step> steps;
    long last = startMs;
    std::string lastLine = "(process start)";
    for (const std::string& line : lines) {
        const long t = StampMs(line);
        if (t < 0)
            continue;
        steps.push_back({t - last, lastLine, line});
        last = t;
        lastLine = line;
    }
    printf("log of the last start, relative to the process start:\n");
    for (const std::string& line : lines) {
        const long t = StampMs(line);
        if (t >= 0)
            printf("  %7.3f s  %s\n", (t - startMs) / 1000.0, line.c_str() + 13);
    }
    std::sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.ms > b.ms; });
    printf("longest steps:\n");
    for (size_t i = 0; i < steps.size() && i < 6; ++i)
        printf("  %6.3f s  from \"%s\"\n            to \"%s\"\n", steps[i].ms / 1000.0, steps[i].from.c_str(),
               steps[i].to.c_str());
}

double Median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

// A window that went away between its search and a request to it is no
// reason to end the benchmark (the request is simply lost).
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

int main(int argc, char** argv)
{
    XSetErrorHandler(IgnoreXError);
    setvbuf(stdout, nullptr, _IOLBF, 0); // each figure as soon as it is known
    int runs = 5;
    double idleSeconds = 30;
    bool keep = false;
    double loopSeconds = -1;
    long largeBlocks = 5'000'000;
    std::string program;
    std::string binary = (fs::path(QV_BINARY_DIR) / "bin" / "quorvane2").string();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runs" && i + 1 < argc)
            runs = std::max(0, atoi(argv[++i]));
        else if (a == "--idle-seconds" && i + 1 < argc)
            idleSeconds = atof(argv[++i]);
        else if (a == "--program" && i + 1 < argc)
            program = argv[++i];
        else if (a == "--idle-timeout" && i + 1 < argc)
            g_idleTimeout = atof(argv[++i]);
        else if (a == "--binary" && i + 1 < argc)
            binary = argv[++i];
        else if (a == "--keep")
            keep = true;
        else if (a == "--loop" && i + 1 < argc)
            loopSeconds = atof(argv[++i]);
        else if (a == "--large-blocks" && i + 1 < argc)
            largeBlocks = std::max(1L, atol(argv[++i]));
        else {
            fprintf(stderr, "usage: %s [--runs n] [--idle-seconds s] [--program file.nc] [--idle-timeout s] [--loop s] [--large-blocks n] [--keep] [--binary path]\n",
                    argv[0]);
            return 2;
        }
    }
    if (geteuid() != 0) {
        fprintf(stderr, "bench_mainwindow needs root (a network namespace of its own)\n");
        return 2;
    }
    XServer x;
    if (!x.Start()) {
        fprintf(stderr, "Xvfb did not start\n");
        return 2;
    }
    const fs::path home = fs::temp_directory_path() / ("qvbench-mainwindow-" + std::to_string(getpid()));
    fs::remove_all(home);
    fs::create_directories(home / "config");
    if (program.empty()) {
        program = (home / "part.nc").string();
        if (!qvbench::GenerateProgram(program, 2000)) {
            fprintf(stderr, "cannot write %s\n", program.c_str());
            return 2;
        }
    }
    program = fs::absolute(program).string();
    // A second start: the language chosen, demo mode, the last program
    // reloaded, and the two notices of every start dismissed for good (as
    // their check box does).
    SetKeys(home / "config" / "ParameterTable.txt", {{"Language", "English"}, {"DemoMode", "1"}, {"LoadLastJob", "0"}});
    SetKeys(home / "config" / "GuiSettings.txt",
            {{"doNotAnoy_01", "1"}, {"doNotAnoy_02", "1"}, {"doNotAnoy_06", "1"}, {"recentFiles_00", program}});

    Program prog(binary, home, x.Name());
    // A start whose X server went away is run again on a new one.
    auto run = [&](double seconds, const Program::AtIdle& atIdle = nullptr) {
        StartResult r = prog.Run(seconds, atIdle);
        if (r.noDisplay) {
            x.Stop();
            if (x.Start()) {
                prog.SetDisplay(x.Name());
                r = prog.Run(seconds, atIdle);
            }
        }
        return r;
    };
    printf("binary %s, program %s, display %s\n", binary.c_str(), program.c_str(), x.Name().c_str());
    const StartResult first = run(0);
    printf("first start (lays out the configuration): mapped %.3f s, idle %.3f s\n", first.mappedS, first.idleS);
    for (const std::string& w : first.otherWindows)
        printf("  also shown and answered: \"%s\"\n", w.c_str());
    if (first.mappedS < 0) {
        fprintf(stderr, "the first start did not show the main window\n");
        if (!keep)
            fs::remove_all(home);
        return 1;
    }
    std::vector<double> mapped, idle, cpu;
    StartResult last;
    for (int k = 0; k < runs; ++k) {
        last = run(0);
        printf("start %d: main window mapped after %.3f s, start-up checks done after %.3f s, idle after %.3f s "
               "(%.3f s of CPU)\n",
               k + 1, last.mappedS, last.checksDoneS, last.idleS, last.cpuToIdleS);
        for (const std::string& w : last.otherWindows)
            printf("  also shown and answered: \"%s\"\n", w.c_str());
        if (!last.otherWindows.empty())
            printf("  the questions were shown %.3f s (left out of the idle time)\n", last.promptS);
        if (!last.ok) {
            fprintf(stderr, "start %d did not reach an idle main window\n", k + 1);
            if (!keep)
                fs::remove_all(home);
            return 1;
        }
        mapped.push_back(last.mappedS);
        idle.push_back(last.idleS);
        cpu.push_back(last.cpuToIdleS);
    }
    if (runs > 0)
        PrintLogSteps(home / "data" / "log.txt", last);
    LoopFigures loop;
    if (loopSeconds >= 0) {
        // A large program (about 164 MB) and the looping program, opened
        // in the idle window from the recent files, the looping program's
        // preview aborted, the program closed.
        const fs::path big = home / "large.nc";
        if (!qvbench::GenerateProgram(big.string(), largeBlocks)) {
            fprintf(stderr, "cannot write %s\n", big.c_str());
            fs::remove_all(home);
            return 2;
        }
        std::error_code ec;
        printf("large program: %ld blocks, %.0f MB\n", largeBlocks, fs::file_size(big, ec) / 1e6);
        const fs::path file = home / "loop.nc";
        WriteText(file, "%\nG90 G1 X1 F1000\nG1 X0\nREWIND\n");
        SetKeys(home / "config" / "GuiSettings.txt",
                {{"recentFiles_00", big.string()}, {"recentFiles_01", file.string()}});
        const StartResult r = run(0, [&](Display* dpy, pid_t pid) {
            return AbortAndClose(dpy, pid, big.filename().string(), loopSeconds, loop);
        });
        SetKeys(home / "config" / "GuiSettings.txt", {{"recentFiles_00", program}, {"recentFiles_01", ""}});
        fs::remove(big, ec);
        if (!r.ok) {
            fprintf(stderr, "the looping program's abort and close failed\n");
            if (!keep)
                fs::remove_all(home);
            return 1;
        }
        printf("%.0f MB before a program was opened; the large program: %.0f MB shown, %.0f MB after "
               "\"Close NC-File\", %.0f MB shown again\n",
               loop.before, loop.bigShown, loop.bigClosed, loop.bigAgain);
        printf("looping program opened over it: %.0f MB after %.0f s of its preview, %.0f MB after the abort, %.0f MB "
               "after \"Close NC-File\"\n",
               loop.shown, loopSeconds, loop.aborted, loop.closed);
    }
    double idleCpu = -1;
    if (idleSeconds > 0) {
        // Now with the program loaded at the start.
        SetKeys(home / "config" / "ParameterTable.txt", {{"LoadLastJob", "1"}});
        const StartResult r = run(idleSeconds);
        if (!r.ok)
            printf("the start with the program did not fall idle within %.0f s (measured from then on)\n",
                   g_idleTimeout);
        idleCpu = r.idleCpuPercent;
        printf("idle with the program loaded: %.2f %% of one core over %.0f s\n", idleCpu, idleSeconds);
    }
    if (!keep)
        fs::remove_all(home);
    else
        printf("configuration kept in %s\n", home.c_str());
    if (!idle.empty())
        printf("starts: mapped min %.3f median %.3f s; idle min %.3f median %.3f s; CPU to idle median %.3f s\n",
               *std::min_element(mapped.begin(), mapped.end()), Median(mapped),
               *std::min_element(idle.begin(), idle.end()), Median(idle), Median(cpu));
    if (loopSeconds >= 0)
        printf("loop_rss_before_mb=%.0f large_rss_shown_mb=%.0f large_rss_closed_mb=%.0f large_rss_again_mb=%.0f "
               "loop_rss_shown_mb=%.0f loop_rss_aborted_mb=%.0f loop_rss_closed_mb=%.0f\n",
               loop.before, loop.bigShown, loop.bigClosed, loop.bigAgain, loop.shown, loop.aborted, loop.closed);
    printf("startup_mapped_s=%.3f startup_idle_s=%.3f idle_cpu_percent=%.2f\n", Median(mapped), Median(idle),
           idleCpu);
    return 0;
}
