/*
 * Runs an openbox process for tests that need a managed X display, and reads back what the X
 * server knows of the windows on it. The WindowManager constructor refuses a display that is
 * managed already, starts the process, waits for its check window and then for a probe window to
 * be managed; the destructor ends the process and waits for the screen to be given up. The window
 * list and SaveScreen work with or without a manager. Each query opens a short-lived connection of
 * its own, apart from the toolkit's.
 */
#include "windowmanager.h"

#include "screenshot.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <wx/image.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <algorithm>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qvtest {

namespace {

using namespace std::chrono_literals;

std::string DisplayName(const std::string& display)
{
    // An empty name means the DISPLAY variable; with neither, the result is empty and the
    // WindowManager constructor stops with "no display".
    if (!display.empty())
        return display;
    const char* env = std::getenv("DISPLAY");
    return env ? env : "";
}

// X errors of windows that go away meanwhile are expected: they are ignored
// while the connection is open, and the handler the process had (the
// toolkit's) comes back after.
int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

// Owns one X connection and, while it is open, the process-wide Xlib error handler. Connections
// may nest, as when ScreenOwned is called with another one open, because the inner one ends first
// and puts back the handler it found.
class Connection {
public:
    explicit Connection(const std::string& display) : m_dpy(XOpenDisplay(DisplayName(display).c_str()))
    {
        if (m_dpy)
            m_previous = XSetErrorHandler(&IgnoreXError);
    }
    ~Connection()
    {
        if (m_dpy) {
            // Errors arrive asynchronously. The sync brings in those of requests still under way
            // while they are ignored; after the next line they would reach the toolkit's handler.
            XSync(m_dpy, False);
            XSetErrorHandler(m_previous);
            XCloseDisplay(m_dpy);
        }
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ::Display* get() const { return m_dpy; }
    explicit operator bool() const { return m_dpy != nullptr; }

private:
    ::Display* m_dpy;
    int (*m_previous)(::Display*, XErrorEvent*) = nullptr;
};

// The 32-bit items of a property (Window, CARDINAL ...); empty when unset.
std::vector<unsigned long> Property32(::Display* dpy, Window w, const char* name, Atom type)
{
    std::vector<unsigned long> out;
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so at most 1024 items are read.
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 1024, False, type, &actual, &format, &n,
                           &after, &data) == Success &&
        data) {
        if (format == 32) {
            // Xlib hands out format 32 data as an array of C longs, 8 bytes an item on 64-bit
            // Linux, so reading it as uint32_t would give wrong items.
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            out.assign(items, items + n);
        }
        XFree(data);
    }
    return out;
}

bool HasProperty(::Display* dpy, Window w, Atom atom)
{
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    // A length of 0 asks for the type without the contents; a property that is not set reports the
    // type None. Xlib may still allocate a buffer, which is why it is freed below.
    const bool has = XGetWindowProperty(dpy, w, atom, 0, 0, False, AnyPropertyType, &actual, &format, &n, &after,
                                        &data) == Success &&
                     actual != None;
    if (data)
        XFree(data);
    return has;
}

std::string Title(::Display* dpy, Window w)
{
    std::string title;
    Atom actual = 0;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    // The UTF-8 title is preferred, up to 4096 units of 4 bytes, 16384 bytes. Windows without one
    // fall back to the older WM_NAME through XFetchName.
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), 0, 4096, False,
                           XInternAtom(dpy, "UTF8_STRING", False), &actual, &format, &n, &after, &data) == Success &&
        data) {
        if (format == 8)
            title.assign(reinterpret_cast<const char*>(data), n);
        XFree(data);
    }
    if (title.empty()) {
        char* name = nullptr;
        if (XFetchName(dpy, w, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    return title;
}

// The window below `w` (itself included, at most `depth` levels down) that
// has WM_STATE, or 0.
Window FindClient(::Display* dpy, Window w, Atom wmState, int depth)
{
    // The window is tested before its children, so the search stops at the outermost match. Depth
    // 2 covers the window, its children and its grandchildren.
    if (HasProperty(dpy, w, wmState))
        return w;
    if (depth <= 0)
        return 0;
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    Window found = 0;
    if (XQueryTree(dpy, w, &root, &parent, &kids, &n)) {
        // XQueryTree lists children from bottom to top, so counting down tries the topmost first.
        // With n = 3 the indexes are 2, 1, 0; with n = 0 the body does not run.
        for (unsigned i = n; i-- > 0 && !found;)
            found = FindClient(dpy, kids[i], wmState, depth - 1);
        if (kids)
            XFree(kids);
    }
    return found;
}

bool Viewable(::Display* dpy, Window w)
{
    XWindowAttributes a{};
    // IsViewable means that the window and its ancestors are mapped; a mapped window inside an
    // unmapped frame does not count.
    return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
}

// The manager's check window when one manages the screen, else 0.
Window ManagerCheckWindow(::Display* dpy)
{
    const Window root = DefaultRootWindow(dpy);
    const std::vector<unsigned long> check = Property32(dpy, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (check.size() != 1 || check[0] == 0)
        return 0;
    // The check window names itself (a stale property names a window that
    // is gone, or one without the property).
    const std::vector<unsigned long> self = Property32(dpy, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (self.size() != 1 || self[0] != check[0])
        return 0;
    // A window manager owns the selection WM_S<screen>, WM_S0 on screen 0. The X server drops the
    // ownership when the owner goes, so properties left on the root window are not enough to pass.
    const std::string sel = "WM_S" + std::to_string(DefaultScreen(dpy));
    if (XGetSelectionOwner(dpy, XInternAtom(dpy, sel.c_str(), False)) == None)
        return 0;
    return check[0];
}

// Looks at the selection alone, so it also notices a manager that has no check window, or one that
// is still on its way out.
bool ScreenOwned(const std::string& display)
{
    Connection c(display);
    if (!c)
        return false;
    const std::string sel = "WM_S" + std::to_string(DefaultScreen(c.get()));
    return XGetSelectionOwner(c.get(), XInternAtom(c.get(), sel.c_str(), False)) != None;
}

std::string SafeName(const std::string& name)
{
    std::string out = name.empty() ? std::string("screen") : name;
    for (char& ch : out) {
        const bool ok = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                        ch == '_' || ch == '-' || ch == '.';
        if (!ok)
            ch = '_';
    }
    return out;
}

} // namespace

// Failure is reported through m_error with m_managing left false, so the caller has to ask
// Managing(). `limit` is one budget shared by the restarts and by the probing after them.
WindowManager::WindowManager(const std::string& display, std::chrono::milliseconds limit,
                             const std::filesystem::path& log)
    : m_display(DisplayName(display))
{
    if (m_display.empty()) {
        m_error = "no display";
        return;
    }
    {
        Connection c(m_display);
        if (!c) {
            m_error = "cannot open display " + m_display;
            return;
        }
        if (ManagerCheckWindow(c.get()) || ScreenOwned(m_display)) {
            m_error = "display " + m_display + " has a window manager already";
            return;
        }
    }
    // An empty configuration folder of its own: the system's default
    // configuration, whatever the user running the tests has set up.
    char tmpl[] = "/tmp/qv-openbox-XXXXXX";
    // mkdtemp replaces the X's in `tmpl` with a unique suffix and creates the folder. If it fails,
    // m_configHome stays empty and the manager gets no XDG_CONFIG_HOME.
    if (const char* made = mkdtemp(tmpl))
        m_configHome = made;
    // The environment of the manager: this one, with the display and the
    // configuration folder replaced.
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        // The lengths 8 and 16 include the '=', so a variable whose name merely begins with
        // DISPLAY is kept.
        if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0)
            env.emplace_back(*e);
    }
    env.push_back("DISPLAY=" + m_display);
    if (!m_configHome.empty())
        env.push_back("XDG_CONFIG_HOME=" + m_configHome.string());
    // These pointers refer into the strings of `env`, which must not change or go away before the
    // last spawn. The list has to end with a null pointer.
    std::vector<char*> envp;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    // A loaded server may refuse a connection for a moment: a manager that
    // ends at its start (it could not open the display) is started again,
    // three times at most.
    const auto end = std::chrono::steady_clock::now() + limit;
    bool checked = false;
    for (int attempt = 0; attempt < 3 && !checked && std::chrono::steady_clock::now() < end; ++attempt) {
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        const std::string out = log.empty() ? std::string("/dev/null") : log.string();
        // Appending keeps the output of earlier attempts in the log. Descriptor 2 is copied from 1
        // afterwards, so both streams end up in the same file.
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        const char* argv[] = {"openbox", "--sm-disable", nullptr};
        // posix_spawnp returns the error number instead of setting errno. A program that cannot be
        // started is not tried again, and m_pid goes back to -1 so that the destructor has nothing
        // to signal.
        const int rc = posix_spawnp(&m_pid, "openbox", &fa, nullptr, const_cast<char**>(argv), envp.data());
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) {
            m_pid = -1;
            m_error = std::string("openbox cannot be started: ") + std::strerror(rc);
            return;
        }
        while (!checked && m_pid > 0 && std::chrono::steady_clock::now() < end) {
            int st = 0;
            // WNOHANG returns 0 while the process runs and its pid once it has ended. That call
            // also reaps it, after which the number may belong to another process, so m_pid is
            // cleared at once. The message shows the raw wait status: exit code 1 appears as 256.
            if (waitpid(m_pid, &st, WNOHANG) == m_pid) {
                m_pid = -1;
                m_error = "openbox ended at its start (wait status " + std::to_string(st) + ")";
                std::this_thread::sleep_for(200ms);
                break;
            }
            // A new connection for each poll, since a refused one cannot be used again.
            Connection c(m_display);
            checked = c && ManagerCheckWindow(c.get());
            if (!checked)
                std::this_thread::sleep_for(50ms);
        }
    }
    if (!checked) {
        // The message of a manager that ended is more telling than the timeout, so it is kept.
        if (m_error.empty())
            m_error = "openbox did not manage the screen in time";
        return;
    }
    // An earlier attempt may have left its message although a later one succeeded.
    m_error.clear();
    // The check window comes early in the manager's start, before it reads
    // its configuration and theme, and a window mapped during the start may
    // be missed: it manages once a freshly mapped window gets its WM_STATE
    // (a new probe each second).
    Connection c(m_display);
    if (!c) {
        m_error = "cannot open display " + m_display;
        return;
    }
    ::Display* dpy = c.get();
    const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    // There is no restart from here on: a manager that ends during the probing sets m_pid to -1,
    // which ends both loops.
    while (!m_managing && m_pid > 0 && std::chrono::steady_clock::now() < end) {
        const Window probe = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 16, 16, 0, 0, 0);
        XStoreName(dpy, probe, "window manager probe");
        XMapWindow(dpy, probe);
        XSync(dpy, False);
        const auto next = std::chrono::steady_clock::now() + 1s;
        // The wait ends at the next probe or at the overall limit, whichever comes first. With 300
        // ms left, this probe gets 300 ms and not a full second.
        while (!m_managing && std::chrono::steady_clock::now() < std::min(next, end)) {
            int st = 0;
            if (waitpid(m_pid, &st, WNOHANG) == m_pid) {
                m_pid = -1;
                m_error = "openbox ended at its start (wait status " + std::to_string(st) + ")";
                break;
            }
            m_managing = ManagerCheckWindow(dpy) && HasProperty(dpy, probe, wmState);
            if (!m_managing)
                std::this_thread::sleep_for(50ms);
        }
        // The probe goes away whether it was managed or not, and the sync has the server carry
        // that out before the next probe or the caller's own windows.
        XDestroyWindow(dpy, probe);
        XSync(dpy, False);
    }
    if (!m_managing && m_error.empty())
        m_error = "openbox did not manage the screen in time";
}

// Asks the manager to end, and after five seconds kills it. The last waitpid may block because
// SIGKILL cannot be caught or ignored. The configuration folder is removed after that, when the
// process no longer uses it.
WindowManager::~WindowManager()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        bool ended = false;
        const auto end = std::chrono::steady_clock::now() + 5s;
        while (!ended && std::chrono::steady_clock::now() < end) {
            ended = waitpid(m_pid, nullptr, WNOHANG) == m_pid;
            if (!ended)
                std::this_thread::sleep_for(20ms);
        }
        if (!ended) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        // The server hands the selection back once the manager's connection
        // is gone; the next manager waits for that.
        for (int i = 0; i < 100 && ScreenOwned(m_display); ++i)
            std::this_thread::sleep_for(20ms);
    }
    if (!m_configHome.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_configHome, ec);
    }
}

bool WindowManager::Managing() const
{
    if (!m_managing || m_pid <= 0)
        return false;
    // Still running (a zombie is not reaped here: kill(0) succeeds on it,
    // the check window does not).
    Connection c(m_display);
    return c && ManagerCheckWindow(c.get()) != 0;
}

// Takes the root window's children from XQueryTree, bottom to top, so the last element of the
// result is the topmost window. Without a display the list is empty.
std::vector<ClientWindow> ClientWindowsInStackingOrder(const std::string& display)
{
    std::vector<ClientWindow> out;
    Connection c(display);
    if (!c)
        return out;
    ::Display* dpy = c.get();
    const Window rootWindow = DefaultRootWindow(dpy);
    const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, rootWindow, &root, &parent, &kids, &n))
        return out;
    for (unsigned i = 0; i < n; ++i) {
        const Window top = kids[i];
        // A manager puts the client inside a frame, so `top` is usually the frame and the client
        // lies below it; `client` and `top` are the same for a window without a frame.
        Window client = FindClient(dpy, top, wmState, 2);
        if (!client) {
            // Without a manager nothing has WM_STATE: a titled window stands
            // for itself (the toolkits' hidden helper windows have no title).
            XWindowAttributes a{};
            // Menus and tooltips set override_redirect to bypass the manager, so they are left out
            // as well.
            if (!XGetWindowAttributes(dpy, top, &a) || a.override_redirect || Title(dpy, top).empty())
                continue;
            client = top;
        }
        ClientWindow w;
        w.window = client;
        w.frame = top;
        w.title = Title(dpy, client);
        const std::vector<unsigned long> pid = Property32(dpy, client, "_NET_WM_PID", XA_CARDINAL);
        if (pid.size() == 1)
            w.pid = static_cast<long>(pid[0]);
        Window transient = 0;
        if (XGetTransientForHint(dpy, client, &transient))
            w.transientFor = transient;
        // The frame is checked too, and a window that vanished in between fails its query and
        // counts as not viewable.
        w.viewable = Viewable(dpy, client) && Viewable(dpy, top);
        XWindowAttributes a{};
        if (XGetWindowAttributes(dpy, client, &a)) {
            w.width = a.width;
            w.height = a.height;
        }
        Window child = 0;
        // The client's own attributes give a position relative to its parent, which may be the
        // frame. Translating its corner 0,0 to the root window gives the place on the screen.
        XTranslateCoordinates(dpy, client, rootWindow, 0, 0, &w.x, &w.y, &child);
        const std::vector<unsigned long> ext = Property32(dpy, client, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        // The property holds left, right, top, bottom in this order; with another number of items
        // the frame widths are not set.
        if (ext.size() == 4) {
            w.frameLeft = static_cast<int>(ext[0]);
            w.frameRight = static_cast<int>(ext[1]);
            w.frameTop = static_cast<int>(ext[2]);
            w.frameBottom = static_cast<int>(ext[3]);
        }
        out.push_back(w);
    }
    if (kids)
        XFree(kids);
    return out;
}

std::vector<ClientWindow> ViewableWindowsOf(pid_t pid, const std::string& display)
{
    std::vector<ClientWindow> out;
    // Matching relies on _NET_WM_PID, which the client sets itself, so a window without it is not
    // found by its process. The stacking order is kept.
    for (const ClientWindow& w : ClientWindowsInStackingOrder(display))
        if (w.viewable && w.pid == static_cast<long>(pid))
            out.push_back(w);
    return out;
}

std::filesystem::path SaveScreen(const std::string& name, const std::string& display)
{
    Connection c(display);
    if (!c) {
        std::fprintf(stderr, "screen %s: cannot open the display\n", name.c_str());
        return {};
    }
    ::Display* dpy = c.get();
    const int width = DisplayWidth(dpy, DefaultScreen(dpy));
    const int height = DisplayHeight(dpy, DefaultScreen(dpy));
    // Reading the root window includes the visible windows on it, so the picture shows the screen
    // with its frames and overlaps.
    XImage* img = XGetImage(dpy, DefaultRootWindow(dpy), 0, 0, width, height, AllPlanes, ZPixmap);
    if (!img) {
        std::fprintf(stderr, "screen %s: the root window cannot be read\n", name.c_str());
        return {};
    }
    wxImage out(width, height);
    // wxImage stores three bytes a pixel, red, green, blue, row by row from the top, so the loops
    // have to run y outside and x inside.
    unsigned char* rgb = out.GetData();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The mask picks a channel and its trailing zeros give the shift: with red mask
            // 0xff0000 the pixel 0x336699 gives 0x330000 >> 16 = 0x33. Bit 63 is added because
            // __builtin_ctzl is undefined for 0; an empty mask then yields 0.
            const unsigned long px = XGetPixel(img, x, y);
            *rgb++ = static_cast<unsigned char>((px & img->red_mask) >> __builtin_ctzl(img->red_mask | 1ul << 63));
            *rgb++ = static_cast<unsigned char>((px & img->green_mask) >> __builtin_ctzl(img->green_mask | 1ul << 63));
            *rgb++ = static_cast<unsigned char>((px & img->blue_mask) >> __builtin_ctzl(img->blue_mask | 1ul << 63));
        }
    }
    XDestroyImage(img);
    // SaveFile needs a registered PNG handler, and a test program may not have added one. wxImage
    // takes ownership of it, so it is not deleted here.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG))
        wxImage::AddHandler(new wxPNGHandler);
    const std::filesystem::path file = ScreenshotDir() / (SafeName(name) + ".png");
    if (!out.SaveFile(file.string(), wxBITMAP_TYPE_PNG)) {
        std::fprintf(stderr, "screen %s: %s cannot be written\n", name.c_str(), file.c_str());
        return {};
    }
    return file;
}

} // namespace qvtest
