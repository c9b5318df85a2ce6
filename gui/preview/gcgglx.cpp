/*
 * Reads the X server's GLX framebuffer configurations into a list of format records, and turns a
 * position in that list, or an existing canvas, into a GLX config id. The list and the lookup by
 * number each query the server afresh and rely on it giving the same order.
 */
#include "gui/preview/gcgglx.h"

#include <wx/glcanvas.h>
#include <wx/utils.h>

#include <GL/glx.h>

namespace {

// Owns the config array for one call; the display stays wxWidgets' own and is not closed. Without
// a display or configs n is 0, so callers never index a null array.
struct FbConfigs {
    Display* dpy = nullptr;
    GLXFBConfig* all = nullptr;
    int n = 0;
    FbConfigs()
    {
        dpy = static_cast<Display*>(wxGetDisplay());
        if (dpy)
            all = glXGetFBConfigs(dpy, DefaultScreen(dpy), &n);
        if (!all)
            n = 0;
    }
    ~FbConfigs()
    {
        if (all)
            XFree(all);
    }
    int Get(int i, int attr) const
    {
        // Stays 0 if the query fails.
        int v = 0;
        glXGetFBConfigAttrib(dpy, all[i], attr, &v);
        return v;
    }
};

} // namespace

std::vector<PixelFormatInfo> ListGlxFormats()
{
    FbConfigs c;
    std::vector<PixelFormatInfo> out;
    out.reserve(static_cast<size_t>(c.n));
    for (int i = 0; i < c.n; ++i) {
        PixelFormatInfo f;
        const int drawable = c.Get(i, GLX_DRAWABLE_TYPE);
        const bool visual = c.Get(i, GLX_VISUAL_ID) != 0;
        f.supportOpenGL = true;
        // A config with no X visual cannot back a window, whatever its drawable bits say.
        f.drawToWindow = (drawable & GLX_WINDOW_BIT) != 0 && visual;
        f.drawToBitmap = (drawable & GLX_PIXMAP_BIT) != 0;
        f.doubleBuffer = c.Get(i, GLX_DOUBLEBUFFER) != 0;
        f.rgba = (c.Get(i, GLX_RENDER_TYPE) & GLX_RGBA_BIT) != 0;
        f.generic = c.Get(i, GLX_CONFIG_CAVEAT) == GLX_SLOW_CONFIG;
        // Alpha is left out: 8+8+8 gives 24.
        f.colorBits = c.Get(i, GLX_RED_SIZE) + c.Get(i, GLX_GREEN_SIZE) + c.Get(i, GLX_BLUE_SIZE);
        f.depthBits = c.Get(i, GLX_DEPTH_SIZE);
        out.push_back(f);
    }
    return out;
}

// `number` counts from 1 in ListGlxFormats order: 1 reads all[0], while 0 or n+1 returns 0,
// meaning none.
int GlxFbConfigId(int number)
{
    FbConfigs c;
    if (number < 1 || number > c.n)
        return 0;
    return c.Get(number - 1, GLX_FBCONFIG_ID);
}

int GlxFbConfigIdAttribute() { return GLX_FBCONFIG_ID; }

int CanvasFbConfigId(const wxGLCanvas& canvas)
{
    GLXFBConfig* fbc = canvas.GetGLXFBConfig();
    Display* dpy = static_cast<Display*>(wxGetDisplay());
    int id = 0;
    if (fbc && dpy)
        glXGetFBConfigAttrib(dpy, fbc[0], GLX_FBCONFIG_ID, &id);
    return id;
}
