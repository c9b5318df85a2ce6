// A real window manager (openbox) on a test's X server, and what the X
// server shows: the top-level client windows in their stacking order and a
// picture of the whole screen.  For tests of what a program does under a
// reparenting window manager (stacking of dialogs over their parent, frame
// decorations, placement).  Positions and sizes are in screen pixels.
//
// Threads: any one thread; each call opens a display connection of its own,
// so the helper never disturbs the toolkit's connection of the test program.
#pragma once
#include <chrono>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qvtest {

// openbox on one display, started by the constructor and ended by the
// destructor.  The display must have no window manager yet.
class WindowManager {
public:
    // Starts openbox on `display` (empty: the one DISPLAY names) with its
    // own empty configuration folder (the system's default configuration)
    // and waits at most `limit` until it manages the screen: the root
    // window names a check window of the manager (_NET_SUPPORTING_WM_CHECK)
    // and the manager owns the screen's selection WM_S<n>.  Its output goes
    // to `log` when one is given.
    explicit WindowManager(const std::string& display = {},
                           std::chrono::milliseconds limit = std::chrono::seconds(15),
                           const std::filesystem::path& log = {});
    // Ends the manager (SIGTERM, SIGKILL after five seconds) and waits until
    // it has let go of the screen, so that another one may start.
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // True once the manager manages the screen and its process still runs.
    bool Managing() const;
    // Why it does not manage (empty when it does).
    const std::string& Error() const { return m_error; }
    const std::string& Display() const { return m_display; }
    pid_t Pid() const { return m_pid; }

private:
    std::string m_display;
    std::string m_error;
    std::filesystem::path m_configHome;
    pid_t m_pid = -1;
    bool m_managing = false;
};

// One top-level client window (the application's own window, not the
// manager's frame around it).
struct ClientWindow {
    unsigned long window = 0;       // X id of the client window
    unsigned long frame = 0;        // the root's child that holds it (itself without a manager)
    unsigned long transientFor = 0; // WM_TRANSIENT_FOR, 0 when none
    std::string title;              // _NET_WM_NAME, else WM_NAME
    long pid = -1;                  // _NET_WM_PID, -1 when not set
    bool viewable = false;          // mapped, and all its ancestors too
    // The client area on the screen.
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    // The manager's decorations around it (_NET_FRAME_EXTENTS; 0 without).
    int frameLeft = 0;
    int frameRight = 0;
    int frameTop = 0;
    int frameBottom = 0;
};

// The client windows of the root window in the X server's stacking order,
// the lowest first (from XQueryTree on the root: the order the server
// really shows, whatever the manager believes).  A root child that holds a
// window with WM_STATE stands for that window; without a manager a root
// child with a title stands for itself.  Empty when the display cannot be
// opened.  `display` empty: the one DISPLAY names.
std::vector<ClientWindow> ClientWindowsInStackingOrder(const std::string& display = {});

// The viewable windows of `pid` among them (same order).
std::vector<ClientWindow> ViewableWindowsOf(pid_t pid, const std::string& display = {});

// Saves what the whole screen of `display` shows as
// <ScreenshotDir()>/<name>.png (name as for SaveScreenshot).  Returns the
// file written, or an empty path (the reason goes to stderr).
std::filesystem::path SaveScreen(const std::string& name, const std::string& display = {});

} // namespace qvtest
