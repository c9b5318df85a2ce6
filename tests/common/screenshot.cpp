/*
 * Turns a live GTK window into a PNG file. SaveScreenshot shows and raises the window, runs the
 * event loop until it has been mapped for a few rounds, then reads the pixels back from the
 * display and writes them into ScreenshotDir. Each failure prints its reason to stderr and gives
 * an empty path, so a caller can ignore the result.
 */
#include "screenshot.h"

#include <wx/app.h>
#include <wx/window.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdio>
#include <thread>

#ifndef QV_BINARY_DIR
#define QV_BINARY_DIR "."
#endif

namespace qvtest {

std::filesystem::path ScreenshotDir()
{
    std::filesystem::path dir = std::filesystem::path(QV_BINARY_DIR) / "screens";
    std::error_code ec;
    // The error_code overload does not throw; a folder that could not be made shows up later as a
    // failed save.
    std::filesystem::create_directories(dir, ec);
    return dir;
}

namespace {

std::string SafeName(const std::string& name)
{
    std::string out = name.empty() ? std::string("window") : name;
    for (char& c : out) {
        // Plain ASCII ranges keep the result independent of the locale. The test is per byte, so
        // "a b/c" becomes "a_b_c" and a two-byte UTF-8 letter becomes two underscores.
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-' || c == '.';
        if (!ok)
            c = '_';
    }
    return out;
}

// Runs the event loop for a while so that the window gets mapped, laid out
// and painted.
void LetItPaint(GtkWidget* widget)
{
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::milliseconds(2000);
    int paintedRounds = 0;
    while (clock::now() < end) {
        while (gtk_events_pending())
            gtk_main_iteration_do(FALSE);
        if (wxTheApp)
            wxTheApp->ProcessPendingEvents();
        if (gtk_widget_get_mapped(widget)) {
            // Being mapped does not mean being painted, so five mapped rounds are run, with four
            // sleeps of 20 ms between them. A window that is not mapped uses up the whole two
            // seconds.
            if (++paintedRounds >= 5)
                break;
        }
        // Waits until the X server has handled the requests sent so far, so the drawing is on its
        // side before the pixels are read.
        gdk_display_sync(gdk_display_get_default());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

std::filesystem::path SaveScreenshot(wxWindow* win, const std::string& name)
{
    if (!win) {
        std::fprintf(stderr, "screenshot %s: no window\n", name.c_str());
        return {};
    }
    if (!win->IsShown())
        win->Show();
    win->Raise();
    win->Refresh();
    win->Update();
    GtkWidget* widget = win->GetHandle();
    if (!widget) {
        std::fprintf(stderr, "screenshot %s: window has no native handle\n", name.c_str());
        return {};
    }
    LetItPaint(widget);

    GtkWidget* top = gtk_widget_get_toplevel(widget);
    GdkWindow* gdkwin = top ? gtk_widget_get_window(top) : nullptr;
    if (!gdkwin) {
        std::fprintf(stderr, "screenshot %s: window is not realised\n", name.c_str());
        return {};
    }
    int x = 0, y = 0;
    int w = gtk_widget_get_allocated_width(widget);
    int h = gtk_widget_get_allocated_height(widget);
    // The picture is read from the toplevel's GdkWindow, so a child widget needs its offset inside
    // it; a toplevel starts at 0,0 and takes the size of that window.
    if (widget != top)
        gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
    else {
        w = gdk_window_get_width(gdkwin);
        h = gdk_window_get_height(gdkwin);
    }
    if (w <= 0 || h <= 0) {
        std::fprintf(stderr, "screenshot %s: window has no size\n", name.c_str());
        return {};
    }
    GdkPixbuf* pix = gdk_pixbuf_get_from_window(gdkwin, x, y, w, h);
    if (!pix) {
        std::fprintf(stderr, "screenshot %s: nothing could be read from the display\n", name.c_str());
        return {};
    }
    std::filesystem::path file = ScreenshotDir() / (SafeName(name) + ".png");
    GError* err = nullptr;
    // `err` is filled only on failure and then belongs to this function; the pixbuf is released on
    // both paths.
    bool ok = gdk_pixbuf_save(pix, file.c_str(), "png", &err, nullptr);
    g_object_unref(pix);
    if (!ok) {
        std::fprintf(stderr, "screenshot %s: %s\n", name.c_str(), err ? err->message : "cannot write");
        if (err)
            g_error_free(err);
        return {};
    }
    return file;
}

} // namespace qvtest
