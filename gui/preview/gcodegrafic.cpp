/*
 * Draws the machine, the program's tool paths, the live trail and the tool with fixed-function
 * OpenGL on a wxGLCanvas. Events and setters just change state; OnIdleRefresh compares a signature
 * of that state with the one last drawn and calls Render when a frame is due. Render builds
 * missing display lists, answers a pending view reset, sets up projection and lights, and then
 * draws either the scene or a kept picture of it, with the moving parts on top. List and texture
 * names belong to the context, so it must be current before they are made or deleted. A state
 * machine stepped once a frame times the pixel formats.
 */
#include "gui/preview/gcodegrafic.h"

#include <wx/dcclient.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/menu.h>

#include <GL/gl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include "config/configfiles.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "config/paths.h"
#include "config/regularfile.h"
#include "gui/widgets/toolimages.h"
#include "gui/preview/gcgglx.h"
#include "interp/gcodeparser.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "motion/backend.h"
#include "motion/machinestate.h"
#include "config/transformation.h"

namespace {

constexpr int kNameZ = 3;
constexpr int kTestFrames = 15;       // timed logo frames per pixel format
constexpr int kTestCanvasWaits = 100; // frames a format's canvas may take to come up
constexpr int kMenuFirst = 2001;

// One STL file of a tool shape: secondPart tells that the file's second solid is drawn too,
// placement how LoadToolShapes sets the model on its tip. The table is indexed by the number
// ShapeOfToolType gives, so its order must stay in step with those numbers.
struct ShapeFile {
    const char* file;
    bool secondPart;
    int placement;
};

const ShapeFile kShapes[ShapeCount] = {
    {"custom.stl", false, 0},      {"endmill.stl", false, 1}, {"drill.stl", false, 0},
    {"ballnose.stl", true, 0},     {"vtip.stl", false, 0},    {"tslot.stl", true, 0},
    {"torus.stl", false, 0},       {"lollipop.stl", true, 0}, {"countersink.stl", true, 0},
    {"dovetail.stl", true, 0},     {"reamer.stl", false, 0},  {"tapdrill.stl", false, 1},
    {"centerdrill.stl", false, 0}, {"knife.stl", false, 2},   {"roller.stl", false, 0},
    {"beam.stl", false, 0},        {"point.stl", false, 0},   {"default.stl", false, 0},
};

// Written on the GUI thread only (SetPreview, at the preview's construction
// and end); read on the GUI thread and on the machine's worker (the tool
// orientation hook).  A reader loads it once and tests it for null.
std::atomic<GCodeGrafic*> g_preview{nullptr};

int64_t SteadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void OrientationHook(const Point3& v)
{
    if (GCodeGrafic* p = g_preview.load())
        p->SetToolOrientation(v);
}

void LogOnce(bool& done, const char* text)
{
    if (!done) {
        done = true;
        wxLogMessage("%s", text);
    }
}

// The wishes the graphics test rates and times the formats with.
PixelFormatWish GraphicsTestWish()
{
    // CanvasAttributes checks the stored format against the same wishes the graphics test uses, so
    // a format the test picks is not turned down at the next start for asking something else.
    PixelFormatWish w;
    w.bitsPerPixel = -1, w.depth = -1, w.doubleBuffer = 1, w.accelerated = 1;
    return w;
}

// Chooses the canvas's visual in three steps: the stored format by its config id if the display
// supports it, then a double-buffered format with 8 bits for each colour and alpha and a 16 bit
// depth buffer, and last the same without the colour minimum. The base class is constructed with
// the result, so no member of the canvas may be used here.
wxGLAttributes CanvasAttributes(int graficMode)
{
    wxGLAttributes a;
    // The stored number is a place in the display's list: another display
    // or driver (or a hand-edited file) may put a format there that the
    // scene cannot be drawn with (no depth buffer, single-buffered).  Only a
    // format the graphics test would accept is taken.
    int id = 0;
    if (graficMode > 0) {
        const std::vector<PixelFormatInfo> formats = ListGlxFormats();
        // Modes are numbered from 1 and the list from 0: mode 3 is formats[2], and 0 means that no
        // format was chosen. A number beyond the list falls through to the defaults.
        if (size_t(graficMode) <= formats.size() &&
            AcceptedPixelFormat(formats[size_t(graficMode - 1)], GraphicsTestWish()))
            id = GlxFbConfigId(graficMode);
    }
    if (id > 0) {
        a.AddAttribute(GlxFbConfigIdAttribute());
        a.AddAttribute(id);
        a.EndList();
        if (wxGLCanvas::IsDisplaySupported(a))
            return a;
        a.Reset();
    }
    a.PlatformDefaults().RGBA().DoubleBuffer().MinRGBA(8, 8, 8, 8).Depth(16).Stencil(0).EndList();
    if (!wxGLCanvas::IsDisplaySupported(a)) {
        a.Reset();
        a.PlatformDefaults().RGBA().DoubleBuffer().Depth(16).EndList();
    }
    return a;
}

// Draws the box between two opposite corners given in the drawing frame: a closed outline at each
// of the two z values, then the four edges that join them. It sets a colour and no normals, so the
// callers switch lighting off before calling the list.
void WireBox(const float* c1, const float* c2, const float* colour)
{
    const float x1 = c1[0], y1 = c1[1], z1 = c1[2], x2 = c2[0], y2 = c2[1], z2 = c2[2];
    for (float z : {z1, z2}) {
        glBegin(GL_LINE_STRIP);
        glColor3fv(colour);
        glVertex3f(x1, y1, z);
        glVertex3f(x2, y1, z);
        glVertex3f(x2, y2, z);
        glVertex3f(x1, y2, z);
        glVertex3f(x1, y1, z);
        glEnd();
    }
    glBegin(GL_LINES);
    glColor3fv(colour);
    const float xy[4][2] = {{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}};
    for (const auto& p : xy) {
        glVertex3f(p[0], p[1], z1);
        glVertex3f(p[0], p[1], z2);
    }
    glEnd();
}

// One square wall tile of side s, from its corner toward larger values. Plane 0 keeps x fixed, 1
// keeps z and the default keeps y; the flag turns the normal to the positive or negative side of
// that axis, which decides how the wall is lit.
void DrawTile(const MachineTile& t, float s)
{
    const float x = t.corner[0], y = t.corner[1], z = t.corner[2];
    const float n = t.flag ? 1.f : -1.f;
    glBegin(GL_QUADS);
    switch (t.plane) {
    case 0:
        glNormal3f(n, 0, 0);
        glVertex3f(x, y + s, z);
        glVertex3f(x, y + s, z + s);
        glVertex3f(x, y, z + s);
        glVertex3f(x, y, z);
        break;
    case 1:
        glNormal3f(0, 0, n);
        glVertex3f(x, y, z);
        glVertex3f(x + s, y, z);
        glVertex3f(x + s, y + s, z);
        glVertex3f(x, y + s, z);
        break;
    default:
        glNormal3f(0, n, 0);
        glVertex3f(x, y, z + s);
        glVertex3f(x + s, y, z + s);
        glVertex3f(x + s, y, z);
        glVertex3f(x, y, z);
        break;
    }
    glEnd();
}

// The normal is the cross product of two edges in machine coordinates, turned into the drawing
// frame like the vertices. For a (0,0,0), b (1,0,0), c (0,1,0) it is (0,0,1), given to OpenGL as
// (0,1,0), which is up. Its length follows the triangle's size, so GL_NORMALIZE must be on.
void SetTriangleNormal(const Point3& a, const Point3& b, const Point3& c)
{
    const Point3 u = b - a, v = c - a;
    const double nx = u.y * v.z - u.z * v.y, ny = u.z * v.x - u.x * v.z, nz = u.x * v.y - u.y * v.x;
    glNormal3f(float(nx), float(nz), float(-ny));
}

// Machine (X, Y, Z) becomes (X, Z, -Y): height is the drawing's y axis. SetTriangleNormal must use
// the same change of axes.
void Vertex(const Point3& p) { glVertex3f(float(p.x), float(p.z), float(-p.y)); }

} // namespace

// --- construction -------------------------------------------------------------------

GCodeGrafic::GCodeGrafic(wxWindow* parent, wxWindowID id, PreviewSettings& s, const wxPoint& pos,
                         const wxSize& size)
    : wxGLCanvas(parent, CanvasAttributes(s.graficMode), id, pos, size, wxFULL_REPAINT_ON_RESIZE, "GLCanvas"),
      GcgStage(s, pathSink), clock(SteadyMs)
{
    WorkCoordMatrix(nullptr, workMatrix, workOrigin);
    frameTimer = [] {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    int colour = 1;
    if (DealerFile.ReadInt("Logo_color", &colour))
        logoColour = colour;
    view.lastRefresh = view.lastAnimation = Now();
    ClearSurface();
    context = std::make_unique<wxGLContext>(this);
    // The path sink may need OpenGL outside a frame, while a program is being drawn for instance,
    // so it gets a way to make this context current. The result is false when there is no context
    // or it cannot be made current.
    pathSink.makeCurrent = [this] { return context && SetCurrent(*context); };
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    // SetCapacity writes the clamped length back into the settings, so the stored value and the
    // ring agree.
    trail.SetCapacity(settings.toolPathMaxLines);
    RefreshToolList();
    SetCurrentTool(0);
    if (machineState) {
        // The position is copied under the lock and passed on after the lock is gone, so the
        // machine state is not held while the preview works with it.
        AxisVector at;
        {
            StateLock lock(*machineState);
            at = machineState->GetMachinePosition();
        }
        SetLiveToolPosition(at);
    }
}

// The order matters: the global pointer and its hooks go first, so nobody is led to a
// half-destroyed preview, and the lists are deleted while their context still exists. When the
// window is not on the screen the context is not made current, and the names simply go with it.
GCodeGrafic::~GCodeGrafic()
{
    if (g_preview.load() == this)
        SetPreview(nullptr);
    // The test canvas is a child window: the toolkit destroys it with this
    // one; its context goes first.
    testContext.reset();
    if (context && IsShownOnScreen()) {
        SetCurrent(*context);
        ReleaseGlResources();
    }
    context.reset();
}

// Double clicks are bound to OnMouseUp, which tells them from a plain release by ButtonDClick and
// so either switches the fit or opens the view menu.
void GCodeGrafic::BindEvents()
{
    Bind(wxEVT_PAINT, &GCodeGrafic::OnPaint, this);
    Bind(wxEVT_SIZE, &GCodeGrafic::OnSize, this);
    Bind(wxEVT_MOTION, &GCodeGrafic::OnMouseMotion, this);
    Bind(wxEVT_ERASE_BACKGROUND, &GCodeGrafic::OnEraseBackground, this);
    Bind(wxEVT_MIDDLE_DOWN, &GCodeGrafic::OnMouseDown, this);
    Bind(wxEVT_MIDDLE_UP, &GCodeGrafic::OnMouseUp, this);
    Bind(wxEVT_MOUSEWHEEL, &GCodeGrafic::OnMouseWheel, this);
    Bind(wxEVT_LEFT_DOWN, &GCodeGrafic::OnMouseDown, this);
    Bind(wxEVT_LEFT_UP, &GCodeGrafic::OnMouseUp, this);
    Bind(wxEVT_LEFT_DCLICK, &GCodeGrafic::OnMouseUp, this);
    Bind(wxEVT_KEY_DOWN, &GCodeGrafic::OnKey, this);
    Bind(wxEVT_KEY_UP, &GCodeGrafic::OnKey, this);
    Bind(wxEVT_RIGHT_DOWN, &GCodeGrafic::OnMouseDown, this);
    Bind(wxEVT_RIGHT_UP, &GCodeGrafic::OnMouseUp, this);
    Bind(wxEVT_RIGHT_DCLICK, &GCodeGrafic::OnMouseUp, this);
    Bind(wxEVT_MENU, &GCodeGrafic::OnViewMenu, this);
}

// wxWidgets wants a wxPaintDC made in a paint handler even when nothing is drawn with it. The
// handler otherwise leaves marks for the next idle pass, which then draws without waiting for a
// change in the scene.
void GCodeGrafic::OnPaint(wxPaintEvent&)
{
    wxPaintDC dc(this); // drawing happens only in OnIdleRefresh
    exposed = true;
    // a picture kept while a window covered the view may lack what it hid
    if (!stillKey.empty())
        stillRenew = true;
    stillKey.clear();
}

void GCodeGrafic::OnSize(wxSizeEvent&)
{
    exposed = true;
    // A renewal is asked for just when a picture was being held. Render then draws the paths once
    // more even if the machine is running and they would otherwise be left out.
    if (!stillKey.empty())
        stillRenew = true;
    stillKey.clear();
    Refresh(true, nullptr);
}

// Must be called with the context current. Each name is set to zero after its deletion, because
// zero is what the drawing methods take as the sign to build a list again. Blocks are deleted with
// the count they were made with: two arrow lists, one list a shape and two part lists a shape.
void GCodeGrafic::ReleaseGlResources()
{
    pathSink.ClearLists();
    ClearSceneLists();
    for (unsigned* l : {&logoList, &extraList, &testLogoList}) {
        if (*l)
            glDeleteLists(*l, 1);
        *l = 0;
    }
    DropStillPicture();
    if (arrowLists)
        glDeleteLists(arrowLists, 2);
    if (shapeBase)
        glDeleteLists(shapeBase, ShapeCount);
    if (partBase)
        glDeleteLists(partBase, 2 * ShapeCount);
    arrowLists = shapeBase = partBase = 0;
}

// Swaps the OpenGL context for a new one, giving back what the old one held. The lists of machine,
// arrows, shapes and logo come back by themselves in later frames, since their names are zero. The
// extra model has no such path and is read again from its file here.
void GCodeGrafic::RenewContext()
{
    // (not during the graphics test: its lists live in this context)
    if (!context || !hasDrawn || IsListCompiling() || testActive || graphicsTestRequested)
        return;
    if (IsShownOnScreen() && SetCurrent(*context))
        ReleaseGlResources();
    else
        pathSink.ClearLists(); // the names die with the context
    // every name made in the old context is forgotten
    logoList = extraList = testLogoList = 0;
    arrowLists = shapeBase = partBase = machineLists = keepOutList = 0;
    stillTexture = 0;
    stillWidth = stillHeight = 0;
    stillKey.clear();
    context = std::make_unique<wxGLContext>(this);
    // the old one is destroyed once it is no longer current
    if (IsShownOnScreen())
        SetCurrent(*context);
    lightsInitialised = false;
    if (extraFile.IsOk() && !LoadExtraStl(extraFile, false))
        wxLogMessage("Grafic: the extra model %s could not be read again", extraFile.GetFullPath());
    Refresh(false);
}

// Leaves both names at zero, on which the next BuildMachineLists measures the machine again and
// compiles new lists. The context must be current when there is something to delete.
void GCodeGrafic::ClearSceneLists()
{
    if (machineLists)
        glDeleteLists(machineLists, 2);
    if (keepOutList)
        glDeleteLists(keepOutList, 1);
    machineLists = keepOutList = 0;
}

// Looks for OpenGL errors after a piece of work. The first code is kept and the rest are drained,
// so that a later check does not blame its own place for them. The error count grows at each
// failing check, while the caller's flag lets the log line and the message through once.
void GCodeGrafic::CheckGlError(const char* place, bool& logged, const wxString& message)
{
    const GLenum e = glGetError();
    if (e == GL_NO_ERROR)
        return;
    ++glErrors;
    lastGlError = e;
    while (glGetError() != GL_NO_ERROR) {
    }
    if (!logged) {
        logged = true;
        wxLogMessage("%s (GL error 0x%x)", place, e);
        Print(message);
    }
}

void GCodeGrafic::StartProgram(const wxString& name)
{
    if (context)
        SetCurrent(*context);
    // The context is made current above because this deletes lists. The new generation number
    // changes the still picture's key, so a picture of the earlier program cannot be shown for
    // this one.
    ClearSceneLists();
    ++stillGeneration;
    extraFar = 0;
    // a new program is judged by its own frames: one slow idle frame of an
    // earlier one no longer hides the tool paths while the machine runs
    longestIdleRender = 0;
    GcgStage::StartProgram(name);
}

void GCodeGrafic::OnProgramEnded()
{
    // extraFar: twice the distance between machine and program box centres
    const float dx = machineBox.centre[0] - pathBox.centre[0];
    // The stored Y of the machine's centre is negated and the program's is not, so the sum is the
    // distance. Machine centre (250, -200, -50) and program centre (100, 80, -10) give 150, -120
    // and -40, a distance of about 196, and the far plane moves back by about 392.
    const float dy = machineBox.centre[1] + pathBox.centre[1];
    const float dz = machineBox.centre[2] - pathBox.centre[2];
    extraFar = 2 * std::sqrt(dx * dx + dy * dy + dz * dz);
    // A program that drew no cut (none at all: a closed program) has no box
    // to fit: the view shows the machine's box.
    view.fitProgram = !GetBounds().first;
    // A program just shown starts in the start view, fitted (the reset of
    // the next frame).
    view.pendingCommand = CmdReset;
    view.centre[0] = pathBox.centre[0];
    view.centre[1] = -pathBox.centre[1];
    view.centre[2] = pathBox.centre[2];
    // One of the lights is placed by the program's box, which has changed with this program, so
    // the lights are set up again although they were valid before.
    lightsInitialised = false;
    InitLights();
    static bool logged = false;
    CheckGlError("Grafic: Error in Addline.", logged, _("Grafic: out of memory"));
}

// --- frame ----------------------------------------------------------------------------

bool GCodeGrafic::OnIdleRefresh()
{
    // A view off the screen (another page chosen, the window hidden) draws
    // nothing and counts no frame until it is shown (its paint or size
    // event marks it exposed then).
    if (!IsShownOnScreen())
        return false;
    // The method returns true when it wants another idle pass soon: an exposed window is being
    // held back by the throttle, or Render used the frame for a set-up step and the scene is still
    // to come.
    const int64_t now = Now();
    // An exposed window shows what covered it (a closed notice, chooser or
    // progress window) until it is drawn: it is drawn as soon as the toolkit
    // has had the last frame's time since that frame ended, not after the
    // throttle's hold of four times a slow frame's time.  A window moved
    // over the view, exposing it again and again, still leaves the toolkit
    // half of the time.
    const bool exposedDue = exposed && now - lastFrameEnd >= lastRenderTime;
    // An exposed window held back asks for the next idle pass: no further
    // event may come (a modal dialog over a closed notice).
    if (exposedDue)
        view.lastRefresh = now;
    else if (!view.PassThrottle(now, lastRenderTime, testActive || graphicsTestRequested))
        return exposed;
    if (!SceneNeedsFrame(now))
        return false;
    view.Animate(now);
    // Render sets this again if the frame went into preparation. The signature is taken after
    // Render and not before, because drawing itself answers a reset and moves the zoom to its
    // target; taken earlier, it would differ at the next pass and cost a needless frame.
    setUpStepTaken = false;
    Render();
    ++framesDrawn;
    shownScene = SceneSignature();
    exposed = false;
    lastFrameTime = now;
    return setUpStepTaken;
}

// Lists what the scene depends on as plain numbers, so that two states can be compared with one
// vector comparison. A new setting that changes the picture belongs in here, or its change waits
// for the periodic frame of SceneNeedsFrame. The order has no meaning but must be the same in both
// vectors.
std::vector<double> GCodeGrafic::SceneSignature()
{
    std::vector<double> sig;
    sig.reserve(64);
    const wxSize sz = GetClientSize();
    sig.insert(sig.end(), {double(sz.x), double(sz.y), double(IsShownOnScreen()), double(renderingEnabled),
                           double(IsListCompiling())});
    sig.insert(sig.end(), {view.rotX, view.rotY, view.dRotX, view.dRotY, view.panX, view.panY, view.zoom,
                           view.zoomTarget, view.centre[0], view.centre[1], view.centre[2], view.fieldOfView,
                           double(view.fitProgram), double(view.pendingCommand), double(view.spindleState)});
    sig.insert(sig.end(), {double(settings.viewMode), double(settings.showMachine), double(settings.simpleMachine),
                           double(settings.showCoordSys), double(settings.showMainObject), settings.coordScale,
                           double(settings.graficMode)});
    const AxisVector& live = GetLivePosition();
    for (int i = 0; i < 9; ++i)
        sig.push_back(live[i]);
    sig.insert(sig.end(), {double(programShown), double(programStarted), double(GetSegmentCount()),
                           double(GetCurrentToolIndex()), double(GetToolEntries().size()), double(shapeBase != 0),
                           double(lightsInitialised), double(testState)});
    // The count alone is not enough: once the ring is full it stays at its capacity less one while
    // new points push old ones out. The newest point is added so that the trail's progress still
    // shows.
    const int points = trail.Size();
    sig.push_back(points);
    if (points > 0) {
        const TrailPoint& last = trail.At(points - 1);
        sig.insert(sig.end(), {last.x, last.y, last.z, last.r, last.g, last.b});
    }
    return sig;
}

bool GCodeGrafic::SceneNeedsFrame(int64_t now)
{
    // The safety net: a change no signature sees shows within three seconds.
    constexpr int64_t kStillFrameMs = 3000;
    if (exposed || captureRequested || testActive || graphicsTestRequested || IsLogoScreen())
        return true;
    // The spindle's angle is not part of the signature, so a turning spindle has to ask for frames
    // here. The same goes for a zoom on its way to its target, a turn still held as a drag step
    // and a command nobody has answered yet.
    if (view.spindleState == 3 || view.spindleState == 4 || view.zoom != view.zoomTarget || view.dRotX != 0 ||
        view.dRotY != 0 || view.pendingCommand != CmdNone)
        return true;
    if (now - lastFrameTime >= kStillFrameMs)
        return true;
    return SceneSignature() != shownScene;
}

// The start-up logo shows until there is a program or the trail has a point. SetProjection asks
// this too, since the logo is drawn in perspective whatever view is chosen.
bool GCodeGrafic::IsLogoScreen() const { return !programShown && !trail.IsNotEmpty() && !programStarted; }

// Draws one frame and may stop early after a preparing step. Machine lists and a pending reset
// come before SetupFrame, because the projection needs the far plane and the field of view they
// set. The static scene comes next, drawn or taken from the kept picture, and the trail, tool,
// extra model and surface are laid over it before the buffers are swapped.
void GCodeGrafic::Render()
{
    if (!IsShownOnScreen())
        return;
    const wxSize sz = GetClientSize();
    if (sz.y <= 0 || sz.x <= 0)
        return; // a window without area has no frame
    if (!renderingEnabled) {
        SetCurrent(*context);
        glViewport(0, 0, sz.x, sz.y);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFlush();
        SwapBuffers();
        return;
    }
    if (IsListCompiling())
        return;
    // One frame is given up here: the state moves on to -2, which no longer matches, and
    // OnIdleRefresh is told to come again at once.
    if (testState == -1) {
        testState = -2;
        setUpStepTaken = true;
        return;
    }
    SetCurrent(*context);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    BuildMachineLists();
    // the reset's field of view is the one the projection is set up with
    if (programShown || trail.IsNotEmpty()) {
        // The first picture of a scene starts fitted, also after a start
        // without a program (the live tool ends the start-up picture): no
        // program ended to ask for it, and the view would show the
        // machine's zero in its middle.
        if (!sceneFitted) {
            sceneFitted = true;
            view.pendingCommand = CmdReset;
        }
        // The logo leaves its own field of view of 50 degrees behind, so the first program after
        // it needs a reset to get the scene's values back.
        if (logoShown && programShown) {
            logoShown = false;
            view.pendingCommand = CmdReset;
        }
        if (view.pendingCommand == CmdReset) {
            ResetView();
            view.pendingCommand = CmdNone;
        }
    }
    SetupFrame();
    // SetupFrame has just moved the test one step on. The frame ends here, so test frames do not
    // enter the render times that steer the throttle and the refresh cut.
    if (graphicsTestRequested && testActive) {
        DrawTimedTestFrame();
        return;
    }
    // Reading the tool shapes takes a frame of its own. The time is taken after this point, so
    // that loading is not counted as a slow frame.
    if (!shapeBase) {
        LoadToolShapes();
        lightsInitialised = false;
        // Shapes that could not be made are not tried again at once.
        setUpStepTaken = shapeBase != 0;
        return;
    }
    const int64_t start = Now();
    if (!programShown && !trail.IsNotEmpty()) {
        logoShown = true;
        // The list name stays set even when neither reader accepts the file, so the logo is tried
        // once and not in every frame; calling the empty list then draws nothing.
        if (!logoList) {
            logoList = glGenLists(1);
            const wxString path = Paths::GetStlDir() + "/logo.stl";
            if (logoList && (ImportSTL(path, logoList, 0) || ImportSTLbin(path, logoList)))
                logoBox = lastBox;
        }
        DrawLogo(logoList, logoBox);
        Swap();
        hasDrawn = true;
        return;
    }
    BackEnd* be = currentBackEnd.load();
    const bool busy = be && be->IsBusy();
    const std::vector<double> key = StillSceneKey();
    // Above the refresh cut a running machine's frames leave out the paths;
    // a picture an expose dropped is drawn once more with them.
    const bool renew = stillRenew && !key.empty();
    stillRenew = false;
    // With a refresh cut of 200 and a slowest idle frame of 350 ms the paths are left out while
    // the machine runs. The measure is the slowest frame drawn at rest, because the quick frames
    // without paths would otherwise switch the paths on again.
    const bool skipPaths = busy && longestIdleRender > settings.refreshCut && !renew;
    const DrumWrap& drum = GetDrumWrap();
    // An empty key means that no picture may be used. It has to be tested for, since a dropped
    // picture also has an empty key and the two would compare equal.
    if (!key.empty() && key == stillKey) {
        DrawStillPicture();
        ++framesFromPicture;
        // A frame from the picture skips the drawing of the axes, which leaves its result in this
        // setting. Putting the same value back keeps the scene's signature unchanged. The view
        // transform is still needed for what is drawn over the picture.
        settings.coordScale = stillCoordScale;
        ApplyViewTransform();
    } else {
        ApplyViewTransform();
        if (settings.showMachine)
            DrawMachine();
        // The arrows grow with the field of view, so in 3-D they keep about the same size on the
        // screen. At 45 degrees and a unit scale of 1.3 the factor is 45 / 179 * 2.5 * 1.3, about
        // 0.82.
        settings.coordScale = view.fieldOfView / 179.0 * 2.5 * unitScale;
        if (settings.showCoordSys)
            DrawCoordSys();
        if (drum.on) {
            const AxisVector& o = drum.origin;
            glPushMatrix();
            // The paths are turned by the drum's angle about the drum's own axis. OpenGL applies
            // the last call first: the axis is moved to the origin, the paths are turned, and the
            // axis is moved back. Axis 3 turns about the drawing's x axis and the other case about
            // its z axis, which is machine Y reversed. The move along the turning axis cancels
            // out, so its sign does not matter.
            const float angle = static_cast<float>(o[drum.axis]);
            if (drum.axis == 3) {
                glTranslatef(float(-o[0]), float(o[2]), float(-o[1]));
                glRotatef(angle, 1, 0, 0);
                glTranslatef(float(o[0]), float(-o[2]), float(o[1]));
            } else {
                glTranslatef(float(o[0]), float(o[2]), float(-o[1]));
                glRotatef(angle, 0, 0, 1);
                glTranslatef(float(-o[0]), float(-o[2]), float(o[1]));
            }
        }
        // Above the refresh cut a running machine's frame leaves out the
        // paths it would draw again (the kept picture still shows them).
        if (settings.showMainObject && !skipPaths) {
            for (const ToolPathList& l : pathSink.lists) {
                if (l.list && l.visible) {
                    glPushMatrix();
                    ApplyMaterial(l.material);
                    GlPathSink::Draw(l);
                    glPopMatrix();
                }
            }
        }
        if (drum.on)
            glPopMatrix();
        // A frame that left out the paths is not kept, or the paths would stay missing for as long
        // as the key matched.
        if (!key.empty() && !(settings.showMainObject && skipPaths)) {
            // Kept only when drawing changed nothing the key holds: the
            // frame that makes the arrows, or that moves a flat view's
            // zoom to its target, is not the picture of the scene after it.
            // A picture is kept of a scene that is slow to draw (a long
            // program) or while the machine runs.
            constexpr int64_t kSlowStillMs = 100;
            stillCoordScale = settings.coordScale;
            if ((busy || renew || Now() - start >= kSlowStillMs) && StillSceneKey() == key)
                KeepStillPicture(key);
        }
    }
    // The trail of what the machine has done comes after the paths: where it
    // runs on a programmed move (same depth) it covers the move, so what has
    // been cut shows as cut.
    DrawLiveTrail();
    DrawLiveTool();
    DrawExtraModel();
    DrawSurface();
    Swap();
    hasDrawn = true;
    static bool logged = false;
    CheckGlError("Grafic: error drawing the scene", logged, _("Grafic: out of memory"));
    lastFrameEnd = Now();
    // The whole time steers the throttle of the next frames. The slowest frame is raised only
    // while the machine is idle and StartProgram sets it back to zero, so the choice to leave out
    // paths does not flicker during a run.
    lastRenderTime = lastFrameEnd - start;
    if (!busy && lastRenderTime > longestIdleRender)
        longestIdleRender = lastRenderTime;
}

// Describes the part of the scene that a kept picture holds. Live position, current tool and trail
// are left out on purpose, because they are drawn over the picture and change while the machine
// runs. An empty result forbids a picture.
std::vector<double> GCodeGrafic::StillSceneKey() const
{
    // No picture during the graphics test.
    if (testActive || graphicsTestRequested)
        return {};
    const wxSize sz = GetClientSize();
    std::vector<double> k;
    k.reserve(48 + 3 * pathSink.lists.size());
    k.insert(k.end(), {double(sz.x), double(sz.y), double(stillGeneration), double(settings.viewMode),
                       double(settings.showMachine), double(settings.simpleMachine), double(settings.showCoordSys),
                       double(settings.showMainObject), double(unitScale), double(zNear), double(zFar),
                       double(extraFar), double(machineLists), double(keepOutList), double(arrowLists),
                       double(programShown), double(GetSegmentCount()), double(lightsInitialised),
                       double(GetGeneralParams().AtcHasKeepout)});
    k.insert(k.end(), {view.rotX, view.rotY, view.dRotX, view.dRotY, view.panX, view.panY, view.zoom,
                       view.zoomTarget, view.centre[0], view.centre[1], view.centre[2], view.fieldOfView,
                       double(view.fitProgram), double(view.pendingCommand), double(IsListCompiling())});
    // the paths turn with the drum's angle at the program's start
    const DrumWrap& drum = GetDrumWrap();
    k.insert(k.end(), {double(drum.on), double(drum.axis)});
    if (drum.on)
        for (int i = 0; i < NumAxes; ++i)
            k.push_back(drum.origin[i]);
    k.insert(k.end(), workOrigin, workOrigin + 3);
    k.insert(k.end(), workMatrix, workMatrix + 16);
    // The vertex count catches a path that has grown, and visibility and material one that looks
    // different, without comparing the vertices themselves.
    for (const ToolPathList& l : pathSink.lists)
        k.insert(k.end(), {double(l.visible), double(l.material), double(l.store.VertexCount())});
    return k;
}

// Copies the finished static scene from the back buffer into a texture of the window's size. It
// must run before the trail and the tool are drawn, or they would be frozen into the picture, and
// before the swap, after which the back buffer's content is undefined.
void GCodeGrafic::KeepStillPicture(const std::vector<double>& key)
{
    const wxSize sz = GetClientSize();
    // Errors left from earlier drawing are cleared first, so that the check after the copy speaks
    // of the copy alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (!stillTexture)
        glGenTextures(1, &stillTexture);
    if (!stillTexture)
        return;
    glBindTexture(GL_TEXTURE_2D, stillTexture);
    // The picture is shown one texel to a pixel, so the nearest texel is the right one and no
    // smoothing blurs the lines.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glReadBuffer(GL_BACK);
    // New storage is made just when the size changed; otherwise the pixels go into the storage
    // already there. The size is recorded after a copy without errors, and dropping the picture
    // sets it to zero, which forces new storage next time.
    if (sz.x != stillWidth || sz.y != stillHeight)
        glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 0, 0, sz.x, sz.y, 0);
    else
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, sz.x, sz.y);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glGetError() != GL_NO_ERROR) {
        DropStillPicture(); // frames draw the whole scene, as without it
        return;
    }
    stillWidth = sz.x, stillHeight = sz.y;
    stillKey = key;
}

void GCodeGrafic::DrawStillPicture()
{
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // The window is mapped to a square from 0 to 1, so one quad with texture corners 0 and 1
    // covers it exactly. Both matrices are pushed first and popped later, which keeps the
    // projection SetupFrame made for the drawing that follows.
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    // With the depth test off the quad also writes no depth. The depth buffer stays as cleared, so
    // the picture cannot hide the trail or the tool drawn after it.
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, stillTexture);
    // The texels replace the colour, so neither light nor the current colour tints the picture.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(0, 0);
    glTexCoord2f(1, 0);
    glVertex2f(1, 0);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(0, 1);
    glEnd();
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopAttrib();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    // the state the still scene leaves for what follows
    SetBlending(!(settings.showMachine || settings.showCoordSys));
}

// The context must be current here. Clearing the key matters most: it keeps later frames from
// showing a texture that no longer exists.
void GCodeGrafic::DropStillPicture()
{
    if (stillTexture)
        glDeleteTextures(1, &stillTexture);
    stillTexture = 0;
    stillWidth = stillHeight = 0;
    stillKey.clear();
}

void GCodeGrafic::Swap()
{
    glFlush();
    // A requested capture is read from the back buffer before the swap. The first row read is the
    // bottom one of the window.
    if (captureRequested) {
        captureRequested = false;
        const wxSize sz = GetClientSize();
        captured.assign(size_t(sz.x) * size_t(sz.y) * 3, 0);
        glReadBuffer(GL_BACK);
        // OpenGL pads each row to four bytes by default. A window 101 pixels wide has rows of 303
        // bytes, which would be written as 304 and run past the end of the buffer sized here.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, sz.x, sz.y, GL_RGB, GL_UNSIGNED_BYTE, captured.data());
    }
    SwapBuffers();
}

void GCodeGrafic::DrawLogo(unsigned list, const StlBox& box)
{
    glPushMatrix();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glLoadIdentity();
    view.fieldOfView = 50;
    UpdateViewScale();
    // The logo is moved away by half its largest side times the focal value, so that a large and a
    // small model fill the picture alike.
    glTranslatef(0, 0, -0.5f * box.size[box.largest] * focalOverAspect);
    glRotatef(view.swingY, 0, 1, 0);
    glRotatef(view.swingX, 1, 0, 0);
    // Moves the middle of the box to the origin, so the model swings about its own centre. A side
    // from 10 to 30 has size 20, and 20 / 2 - 30 is -20, the middle reversed.
    glTranslatef(box.size[0] / 2 - box.max[0], box.size[1] / 2 - box.max[1], box.size[2] / 2 - box.max[2]);
    ApplyMaterial(logoColour);
    if (list)
        glCallList(list);
    glPopMatrix();
}

void GCodeGrafic::ApplyMaterial(int number)
{
    const MaterialRecord& r = palette.Get(number);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, r.ambient);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, r.diffuse);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, r.specular);
    // OpenGL counts shininess up to 128 and the record holds a fraction of it: 0.5 becomes 64.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, r.shininess * 128);
}

// The test step and the frame's state are kept apart because DrawTimedTestFrame needs the state
// alone on its canvas; calling this method there would step the test a second time in one frame.
void GCodeGrafic::SetupFrame()
{
    if (graphicsTestRequested)
        GraphicsTestStep();
    SetupFrameState();
}

// Sets the OpenGL state anew for each frame instead of trusting what the last one left. The
// drawing methods switch blending, depth test and lighting as they need, and a test canvas has a
// fresh context with the default state.
void GCodeGrafic::SetupFrameState()
{
    InitLights();
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    SetBlending(true);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_NORMALIZE);
    glLineWidth(1.0);
    const wxSize sz = GetClientSize();
    glViewport(0, 0, sz.x, sz.y);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glEnable(GL_LIGHTING);
    // Without path lists and during the graphics test the logo's light is used; otherwise the
    // lights over the machine and the program take its place. Light 0 burns in both cases.
    const bool logoLights = pathSink.lists.empty() || testActive;
    lights[0].enabled = true;
    lights[6].enabled = logoLights;
    lights[1].enabled = lights[2].enabled = !logoLights;
    lights[7].enabled = false;
    lights[3].enabled = lights[4].enabled = lights[5].enabled = false;
    ApplyLights();
    UpdateViewScale();
    // The far plane is moved back by the distance OnProgramEnded found, so that a program lying
    // away from the machine's centre is not cut off.
    SetProjection(view.fieldOfView, aspect, zNear, zFar + extraFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void GCodeGrafic::UpdateViewScale()
{
    const wxSize sz = GetClientSize();
    aspect = sz.y > 0 ? float(sz.x) / float(sz.y) : 1.f;
    // The cotangent of half the field of view: 45 degrees give about 2.41. In a window of 1600 by
    // 800 the aspect is 2 and the quotient below about 1.21. It has to be worked out again
    // whenever the field or the window changes.
    focal = 1.f / std::tan(view.fieldOfView / 2 * float(M_PI) / 180.f);
    focalOverAspect = focal / aspect;
}

void GCodeGrafic::SetProjection(double fov, double asp, double n, double f)
{
    // Half the height of the near plane. The angle is in degrees, and dividing by 360 halves it
    // too: 90 / 360 * pi is 45 degrees, whose tangent is 1, so at distance 1 the half height is 1.
    const double top = std::tan(fov / 360 * M_PI) * n;
    const double right = top * asp;
    // A flat view is flat also without a program (the machine and the live
    // tool after a start); only the start-up picture is in perspective.
    if (settings.viewMode == View3D || IsLogoScreen()) {
        glFrustum(-right, right, -top, top, n, f);
    } else {
        // One unit is one pixel in a flat view, which is why the mouse moves and the zoom there
        // count in pixels. The near and far values passed in are not used; the fixed depth is wide
        // instead.
        const wxSize sz = GetClientSize();
        glOrtho(0, sz.x, 0, sz.y, -50000, 50000);
    }
}

// Blending and the depth test are switched against each other: translucent things are drawn over
// what is there, solid ones hide each other by depth. A method that draws solid bodies must turn
// this off first and leave a state its successor can use.
void GCodeGrafic::SetBlending(bool on)
{
    if (on) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDisable(GL_DEPTH_TEST);
    } else {
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
    }
}

// Fills the light records once and keeps them until lightsInitialised is cleared. The positions
// come from the machine, program and logo boxes, so whoever changes one of those boxes must clear
// the flag. A position whose fourth value is 0 is a direction, one with 1 is a place.
void GCodeGrafic::InitLights()
{
    if (lightsInitialised)
        return;
    for (GcgLight& l : lights)
        l = GcgLight();
    auto set4 = [](float* d, float a, float b, float c, float e) {
        d[0] = a, d[1] = b, d[2] = c, d[3] = e;
    };
    const MachineBox& m = machineBox;
    const PathBox& p = pathBox;
    const StlBox& L = logoBox;
    GcgLight& l0 = lights[0];
    l0.enabled = true;
    set4(l0.position, 0, 1, 1, 0);
    set4(l0.ambient, 0.7f, 0.7f, 0.7f, 1);
    set4(l0.diffuse, 0.7f, 0.7f, 0.7f, 1);
    set4(l0.specular, 0, 0, 0, 1);
    GcgLight& l1 = lights[1];
    l1.enabled = true;
    set4(l1.position, m.max[0] - m.size[0] / 2, m.max[2], m.max[1] - m.size[1] / 2, 1);
    set4(l1.ambient, 0.2f, 0.2f, 0.2f, 1);
    set4(l1.diffuse, 0.5f, 0.5f, 0.5f, 1);
    set4(l1.specular, 1, 1, 1, 1);
    GcgLight& l2 = lights[2];
    l2.enabled = true;
    set4(l2.position, p.max[0] - p.size[0] / 2, p.max[1], p.max[2] - p.size[2] / 2, 1);
    set4(l2.ambient, 0, 0, 0, 1);
    set4(l2.diffuse, 0.7f, 0.7f, 0.8f, 1);
    set4(l2.specular, 0.9f, 0.9f, 1, 1);
    l2.spot = true;
    l2.spotDirection[1] = -1;
    l2.cutoff = 170;
    l2.exponent = 50;
    GcgLight& l6 = lights[6];
    l6.enabled = true;
    set4(l6.position, L.max[0] - L.size[0] / 2, L.max[1], L.max[2] - L.size[2] / 2, 1);
    set4(l6.ambient, 0.2f, 0.2f, 0.4f, 1);
    set4(l6.diffuse, 0.4f, 0.4f, 0.7f, 1);
    set4(l6.specular, 0.9f, 0.9f, 0.9f, 1);
    l6.spot = true;
    GcgLight& l7 = lights[7];
    l7.enabled = true;
    set4(l7.position, -1, 0, 1, 0);
    set4(l7.ambient, 0.2f, 0.2f, 0.4f, 1);
    set4(l7.diffuse, 0.4f, 0.4f, 0.7f, 1);
    set4(l7.specular, 0.9f, 0.9f, 0.9f, 1);
    lightsInitialised = true;
}

void GCodeGrafic::ApplyLights()
{
    for (int i = 0; i < 8; ++i) {
        const GcgLight& l = lights[i];
        // Each light is switched off before its record is looked at, so one that burned in the
        // last frame and is now disabled does not stay on.
        glDisable(GL_LIGHT0 + i);
        if (!l.enabled)
            continue;
        glLightfv(GL_LIGHT0 + i, GL_POSITION, l.position);
        glLightfv(GL_LIGHT0 + i, GL_AMBIENT, l.ambient);
        glLightfv(GL_LIGHT0 + i, GL_DIFFUSE, l.diffuse);
        glLightfv(GL_LIGHT0 + i, GL_SPECULAR, l.specular);
        if (l.spot) {
            glLightfv(GL_LIGHT0 + i, GL_SPOT_DIRECTION, l.spotDirection);
            // OpenGL takes 0..90 or 180 (no spot); a wider cone is no spot
            glLightf(GL_LIGHT0 + i, GL_SPOT_CUTOFF, l.cutoff > 90 ? 180.f : l.cutoff);
            glLightf(GL_LIGHT0 + i, GL_SPOT_EXPONENT, l.exponent);
            glLightf(GL_LIGHT0 + i, GL_CONSTANT_ATTENUATION, l.constant);
            glLightf(GL_LIGHT0 + i, GL_LINEAR_ATTENUATION, l.linear);
            glLightf(GL_LIGHT0 + i, GL_QUADRATIC_ATTENUATION, l.quadratic);
        }
        glEnable(GL_LIGHT0 + i);
    }
    // Both sides of a face are lit, so walls and open models can be seen from behind as well.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
}

// --- view -------------------------------------------------------------------------------

void GCodeGrafic::ResetView()
{
    // Reset puts field of view, pan and zoom back to their start values. The fitting below builds
    // on them, so it has to come after.
    view.Reset(settings.viewMode, pathBox.centre, machineBox.centre);
    // Fitting the program in the 3-D view: the field of view narrows (as the
    // wheel would, 45 down to 1 degree) until the program's box fills about
    // two thirds of the picture, so that a small part on a large machine is
    // seen at once.
    if (settings.viewMode == View3D && view.fitProgram && programShown) {
        const float distance = (zFar - 100) / 2;
        const float extent = pathBox.diagonal;
        if (distance > 0 && extent > 0) {
            // With a far plane of 2100 the view stands 1000 away. A program box with a diagonal of
            // 150 gives atan(0.1) twice, about 11.4 degrees; larger results are held at 45.
            const float fov = 2 * std::atan(extent / (1.5f * distance)) * 180.f / float(M_PI);
            view.fieldOfView = std::clamp(fov, 1.f, 45.f);
        }
    }
    // The machine is fitted when it was asked for, and also when the program is to be fitted but
    // none is shown.
    if (!(view.fitProgram && programShown))
        FitMachineBox();
    UpdateViewScale();
}

void GCodeGrafic::FitMachineBox()
{
    // The view is centred on the box (Reset); the scale makes it whole with
    // a margin.
    const wxSize sz = GetClientSize();
    const MachineBox& b = machineBox;
    if (sz.x <= 0 || sz.y <= 0 || !(b.diagonal > 0))
        return;
    float scale = 1;
    if (settings.viewMode == View3D) {
        // the sphere around the box within the narrower half-angle
        const float distance = (zFar - 100) / 2;
        const float aspectNow = float(sz.x) / float(sz.y);
        // In a window taller than wide the picture's width is the limit, so the half-angle is
        // reduced by the aspect; a wide window keeps the full half-angle. For a diagonal of 1000
        // the distance is 950, and with a half-angle of 22.5 degrees the scale becomes about 0.69.
        const float half = std::atan(std::tan(view.fieldOfView / 2 * float(M_PI) / 180.f) * std::min(1.f, aspectNow));
        if (distance > 0)
            scale = 0.95f * distance * std::sin(half) / (b.diagonal / 2);
    } else {
        // pixels a millimetre: the box's two sides in the window's
        const int u = settings.viewMode == ViewRight ? 1 : 0;
        const int v = settings.viewMode == ViewTop ? 1 : 2;
        // The sides are the ones the view shows: X and Y from the top, X and Z from the front, Y
        // and Z from the right. A box of 1000 by 500 in a window of 800 by 600 allows 0.8 and 1.2
        // pixels a unit; the smaller one with the margin gives 0.72. A side of zero length is left
        // out of the choice.
        const float w = std::fabs(b.size[u]), h = std::fabs(b.size[v]);
        if (w > 0 && h > 0)
            scale = 0.9f * std::min(float(sz.x) / w, float(sz.y) / h);
        else if (w > 0 || h > 0)
            scale = 0.9f * (w > 0 ? float(sz.x) / w : float(sz.y) / h);
    }
    // The fit makes the picture smaller and does not enlarge it: from 1 upward the zoom of the
    // reset stays. Zoom and target are set together, so no zoom movement starts from here.
    if (scale > 0 && std::isfinite(scale) && scale < 1)
        view.zoom = view.zoomTarget = scale;
}

void GCodeGrafic::ApplyViewTransform()
{
    const int mode = settings.viewMode;
    if (mode == View3D) {
        // Read from the bottom up: the centre is moved to the origin, the scene is turned and
        // scaled, and then it is pushed away from the eye to half the depth. The drag's step is
        // applied after the settled angles, so the scene follows the hand about the screen's axes.
        glTranslatef(view.panX, view.panY, (zFar - 100) / -2);
        glScalef(view.zoom, view.zoom, view.zoom);
        glRotatef(view.dRotX, 1, 0, 0);
        glRotatef(view.dRotY, 0, 1, 0);
        glRotatef(view.rotX, 1, 0, 0);
        glRotatef(view.rotY, 0, 1, 0);
        // The centre is stored as (X, -Y, Z) and the drawing frame is (X, Z, -Y), so the last two
        // values change places.
        glTranslatef(-view.centre[0], -view.centre[2], -view.centre[1]);
        return;
    }
    const wxSize sz = GetClientSize();
    // The flat projection has its zero in the lower left corner of the window, so the scene is
    // first moved to the middle.
    glTranslatef(float(sz.x / 2), float(sz.y / 2), 0);
    ApplyOrthoPanZoom();
    if (mode == ViewTop) {
        // Minus 270 degrees about x is a quarter turn forward: the drawing's -Y axis comes to
        // point down the screen, so machine Y points up. The front view needs no turn, since X and
        // Z already lie in the screen.
        glRotatef(-270, 1, 0, 0);
        glRotatef(0, 0, 1, 0);
    } else if (mode == ViewRight) {
        // The quarter turn about the vertical brings machine Y to the right of the screen, with Z
        // still pointing up.
        glRotatef(-360, 1, 0, 0);
        glRotatef(-90, 0, 1, 0);
    }
}

void GCodeGrafic::ApplyOrthoPanZoom()
{
    // Once zoom and target agree, both moves together place the point at -pan in the middle. With
    // zoom 2 and pan 10 a value v lands at 40 + 2 * (v - 10), which is 2v + 20 and zero for v =
    // -10. The next line ends the zoom step, so a frame that changes the zoom is not kept as a
    // still picture.
    glTranslatef((view.zoom + view.zoomTarget) * view.panX, (view.zoom + view.zoomTarget) * view.panY, 0);
    view.zoom = view.zoomTarget;
    glScalef(view.zoom, view.zoom, 1);
    glTranslatef(-view.panX, -view.panY, 0);
}

namespace {
// The view counts buttons 1, 2 and 3 without knowing the toolkit. Other buttons become 0, which
// starts no command.
int ButtonOf(const wxMouseEvent& e)
{
    switch (e.GetButton()) {
    case wxMOUSE_BTN_LEFT:
        return 1;
    case wxMOUSE_BTN_MIDDLE:
        return 2;
    case wxMOUSE_BTN_RIGHT:
        return 3;
    default:
        return 0;
    }
}
} // namespace

void GCodeGrafic::OnMouseDown(wxMouseEvent& e)
{
    view.MouseDown(ButtonOf(e), e.GetX(), e.GetY());
    // The event is passed on, so the toolkit's own handling of a click, such as taking the
    // keyboard focus, still happens.
    e.Skip();
}

void GCodeGrafic::OnMouseUp(wxMouseEvent& e)
{
    if (view.MouseUp(ButtonOf(e), e.ButtonDClick(), e.GetX(), e.GetY()))
        ShowViewMenu();
    e.Skip();
}

void GCodeGrafic::OnMouseMotion(wxMouseEvent& e) { view.Motion(settings.viewMode, e.GetX(), e.GetY(), moveUnit); }

void GCodeGrafic::OnMouseWheel(wxMouseEvent& e) { view.Wheel(settings.viewMode, e.GetWheelRotation()); }

// The numbers given here are read back by SelectViewMenuItem and must be changed in both places.
// They do not follow the view modes: 2003 is the right view, whose mode is 3, and 2004 the front
// view with mode 2. The caller owns the menu.
wxMenu* GCodeGrafic::CreateViewMenu() const
{
    auto* m = new wxMenu;
    m->AppendCheckItem(2001, _("3D-View"))->Check(settings.viewMode == View3D);
    m->AppendCheckItem(2002, _("Top-View"))->Check(settings.viewMode == ViewTop);
    m->AppendCheckItem(2003, _("Right View"))->Check(settings.viewMode == ViewRight);
    m->AppendCheckItem(2004, _("Front-View"))->Check(settings.viewMode == ViewFront);
    m->AppendSeparator();
    m->AppendCheckItem(2008, _("Machine"))->Check(settings.showMachine);
    m->AppendCheckItem(2009, _("simple Machine"))->Check(settings.simpleMachine);
    return m;
}

void GCodeGrafic::ShowViewMenu()
{
    // PopupMenu returns after the menu has closed and does not take it over, so the pointer may
    // delete it at the end of this method.
    std::unique_ptr<wxMenu> m(CreateViewMenu());
    PopupMenu(m.get(), view.lastMouseX, view.lastMouseY);
}

void GCodeGrafic::OnViewMenu(wxCommandEvent& e) { SelectViewMenuItem(e.GetId()); }

// Just the settings change here. The next idle pass finds them different in the scene's signature
// and draws; an unknown number changes nothing.
void GCodeGrafic::SelectViewMenuItem(int id)
{
    switch (id) {
    case kMenuFirst:
        settings.viewMode = View3D;
        break;
    case 2002:
        settings.viewMode = ViewTop;
        break;
    case 2003:
        settings.viewMode = ViewRight;
        break;
    case 2004:
        settings.viewMode = ViewFront;
        break;
    case 2008:
        settings.showMachine = !settings.showMachine;
        break;
    case 2009:
        settings.simpleMachine = !settings.simpleMachine;
        break;
    default:
        break;
    }
}

// A tool may have several path lists, one for each time it comes into use for instance, so the
// search does not stop at the first. False means that the tool has no list. The flag is part of
// the still picture's key, so a picture with the old choice is not used again.
bool GCodeGrafic::SetPathVisible(int tool, bool visible)
{
    bool any = false;
    for (ToolPathList& l : pathSink.lists) {
        if (l.tool == tool) {
            l.visible = visible;
            any = true;
        }
    }
    return any;
}

// --- scene ---------------------------------------------------------------------------------

// The machine box and the far plane come before the frame is set up: the
// projection, the program's fit and the view distance of the first picture
// already see the machine they show.
void GCodeGrafic::BuildMachineLists()
{
    const GeneralParams& gp = GetGeneralParams();
    // A changed machine is noted by a flag and handled here, inside a frame, because deleting the
    // old lists needs the current context.
    if (machineModelDirty) {
        ClearSceneLists();
        machineModelDirty = false;
    }
    if (gp.AtcHasKeepout && keepOutList == 0) {
        keepOutList = glGenLists(1);
        if (keepOutList) {
            const Point3& a = gp.AtcKeepoutMin;
            const Point3& b = gp.AtcKeepoutMax;
            // Both corners are turned into the drawing frame before the box is made. Reversing Y
            // swaps which corner is the smaller one in that direction, which does not matter to a
            // wire box.
            const float c1[3] = {float(a.x), float(a.z), float(-a.y)}, c2[3] = {float(b.x), float(b.z), float(-b.y)};
            const float red[3] = {0.8f, 0, 0};
            glNewList(keepOutList, GL_COMPILE);
            WireBox(c1, c2, red);
            glEndList();
        }
        static bool logged = false;
        CheckGlError("out of memory to create keepout area", logged, _("Error in grafic: out of memory"));
    }
    if (machineLists == 0) {
        const MachineParams& mp = GetMachineParams();
        const bool noZ = !GetAxisConfig().IsNameEnabled(kNameZ);
        machineBox = ComputeMachineBox(mp.Axis[0].MinPosition, mp.Axis[0].MaxPosition, mp.Axis[1].MinPosition,
                                       mp.Axis[1].MaxPosition, mp.Axis[2].MinPosition, mp.Axis[2].MaxPosition, noZ,
                                       gp.MachineType == 4, gp.FoamWireLen);
        // The far plane lies two diagonals away, which makes the viewing distance about one
        // diagonal. The test below is written as a negation so that a value that is not a number
        // also ends up at 1000.
        zFar = 2 * machineBox.diagonal;
        if (!(zFar > 2))
            zFar = 1000;
        // Sizes on the screen follow the machine: a far plane of 2000 gives a unit scale of 2.6 in
        // 3-D and a pan unit of 0.26.
        unitScale = zFar / 1000 * (settings.viewMode == View3D ? 1.3f : 1.f);
        moveUnit = unitScale / 10;
        // Two lists in a row: the first is the wire frame of the simple machine, the next one the
        // tiled walls. If no names can be had, the zero left here makes the next frame try again.
        machineLists = glGenLists(2);
        if (machineLists) {
            const float grey[3] = {0.5f, 0.5f, 0.5f};
            // The machine box is stored as (X, -Y, Z), so its last two values change places to fit
            // the drawing frame.
            const float lo[3] = {machineBox.min[0], machineBox.min[2], machineBox.min[1]};
            const float hi[3] = {machineBox.max[0], machineBox.max[2], machineBox.max[1]};
            glNewList(machineLists, GL_COMPILE);
            WireBox(lo, hi, grey);
            glEndList();
            static bool loggedFrame = false;
            CheckGlError("out of memory to create simple frame", loggedFrame, _("Error in grafic: out of memory"));
            const float tile = MachineTileSize(machineBox);
            glNewList(machineLists + 1, GL_COMPILE);
            ApplyMaterial(9);
            for (const MachineTile& t : MachineTiles(machineBox, tile))
                DrawTile(t, tile);
            glEndList();
            static bool loggedWalls = false;
            CheckGlError("Grafic: out of memory to create machinequads", loggedWalls, _("Grafic: out of memory"));
        }
        // The lights were placed by the old machine box and have to be set up again.
        lightsInitialised = false;
    }
}

void GCodeGrafic::DrawMachine()
{
    const GeneralParams& gp = GetGeneralParams();
    InitLights();
    if (!machineLists)
        return;
    if (settings.simpleMachine) {
        glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT);
        glDisable(GL_LIGHTING);
        glCallList(machineLists);
        if (gp.AtcHasKeepout && keepOutList)
            glCallList(keepOutList);
        glEnable(GL_LIGHTING);
        glPopAttrib();
    } else {
        glPushMatrix();
        ApplyMaterial(9);
        // The walls are drawn blended and without the depth test, so they do not hide the scene
        // inside them. Afterwards both are switched back, and the paths that follow are tested by
        // depth.
        SetBlending(true);
        glCallList(machineLists + 1);
        SetBlending(false);
        glPopMatrix();
        if (gp.AtcHasKeepout && keepOutList) {
            glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT);
            glDisable(GL_LIGHTING);
            glCallList(keepOutList);
            glEnable(GL_LIGHTING);
            glPopAttrib();
        }
    }
}

void GCodeGrafic::SetWorkCoordSystem(const Transformation* t)
{
    WorkCoordMatrix(t, workMatrix, workOrigin);
    ++stillGeneration;
}

void GCodeGrafic::DrawCoordSys()
{
    // Two lists are made at the first use: one holds a single arrow, the next one the three axes,
    // which call the first with a turn and a material each. If the arrow file cannot be read the
    // first list stays empty, and it is not read again in later frames.
    if (arrowLists == 0) {
        arrowLists = glGenLists(2);
        if (!arrowLists)
            return;
        const wxString path = Paths::GetStlDir() + "/arrow.stl";
        if (ImportSTL(path, arrowLists, 0) || ImportSTLbin(path, arrowLists))
            arrowBox = lastBox;
        const float off[3] = {arrowBox.min[0] - arrowBox.size[0] / 2, arrowBox.min[1] - arrowBox.size[1] / 2,
                              -arrowBox.max[2]};
        glNewList(arrowLists + 1, GL_COMPILE);
        glPushMatrix();
        glRotatef(270, 0, 1, 0);
        ApplyMaterial(25);
        glTranslatef(off[0], off[1], off[2]);
        glCallList(arrowLists);
        glPopMatrix();
        glPushMatrix();
        glRotatef(90, 0, 0, 1);
        ApplyMaterial(27);
        glTranslatef(off[0], off[1], off[2]);
        glCallList(arrowLists);
        glPopMatrix();
        glPushMatrix();
        ApplyMaterial(26);
        glRotatef(90, 1, 0, 0);
        glTranslatef(off[0], off[1], off[2]);
        glCallList(arrowLists);
        glPopMatrix();
        glEndList();
        static bool logged = false;
        CheckGlError("Out of memory to create Coordsystem", logged, _("Grafic: out of memory"));
    }
    glPushMatrix();
    SetBlending(true);
    glMatrixMode(GL_MODELVIEW);
    // The work system's origin is changed to the drawing frame here, and the matrix then turns the
    // arrows to its axes. The scale comes last in the code and so acts first, on the arrows alone
    // and not on the place of the origin.
    glTranslatef(workOrigin[0], workOrigin[2], -workOrigin[1]);
    glMultMatrixf(workMatrix);
    // A flat view scales the whole scene by its zoom, so the arrows are divided by it to keep
    // their size on the screen. Render works the scale out afresh before calling this, so the
    // divisions do not add up over the frames.
    if (settings.viewMode != View3D)
        settings.coordScale = settings.coordScale / view.zoom / 1.5;
    const float s = static_cast<float>(settings.coordScale);
    glScalef(s, s, s);
    glCallList(arrowLists + 1);
    SetBlending(false);
    glPopMatrix();
}

bool GCodeGrafic::SetSurfaceGrid(int dimX, int dimY, const std::vector<Point3>& points)
{
    // The old surface goes first, so a grid that is refused leaves none at all rather than the one
    // before.
    ClearSurface();
    if (!SurfaceGridValid(dimX, dimY, points.size()))
        return false;
    surfaceDimX = dimX;
    surfaceDimY = dimY;
    surfacePoints = points;
    surfaceValid = true;
    return true;
}

void GCodeGrafic::ClearSurface()
{
    surfaceValid = false;
    surfacePoints.clear();
    surfaceDimX = surfaceDimY = 0;
}

void GCodeGrafic::DrawSurface()
{
    if (!surfaceValid)
        return;
    glPushMatrix();
    ApplyMaterial(29);
    glEnable(GL_NORMALIZE);
    // The dimensions count cells, and a row has one point more than cells. For 3 cells a row n is
    // 4, and the cell at i = 1, j = 2 has its corners at 9, 10, 13 and 14.
    const int n = surfaceDimX + 1;
    for (int i = 0; i < surfaceDimX; ++i) {
        for (int j = 0; j < surfaceDimY; ++j) {
            const Point3& p00 = surfacePoints[size_t(i + n * j)];
            const Point3& p01 = surfacePoints[size_t(i + 1 + n * j)];
            const Point3& p10 = surfacePoints[size_t(i + n * (j + 1))];
            const Point3& p11 = surfacePoints[size_t(i + 1 + n * (j + 1))];
            // A steep cell gets its own material and the usual one is put back after it, so the
            // next cell needs no check of what was set before.
            const bool steep = IsSteepCell(p00, p01, p10);
            if (steep)
                ApplyMaterial(30);
            glBegin(GL_TRIANGLES);
            // The cell is split along the line from p00 to p11. Each half has its own normal,
            // because four measured points need not lie in one plane.
            SetTriangleNormal(p00, p10, p11);
            Vertex(p00);
            Vertex(p10);
            Vertex(p11);
            glEnd();
            glBegin(GL_TRIANGLES);
            SetTriangleNormal(p00, p11, p01);
            Vertex(p00);
            Vertex(p11);
            Vertex(p01);
            glEnd();
            if (steep)
                ApplyMaterial(29);
        }
    }
    glPopMatrix();
}

void GCodeGrafic::DrawLiveTrail()
{
    if (!settings.showToolPath || !trail.IsNotEmpty())
        return;
    // The points bring their own colours, which OpenGL ignores while lighting is on. The earlier
    // state is pushed and comes back at the end.
    glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT);
    glDisable(GL_LIGHTING);
    glBegin(GL_LINE_STRIP);
    const int n = trail.Size();
    for (int k = 0; k < n; ++k) {
        const TrailPoint& p = trail.At(k);
        // The strip is cut before a point with a gap. With a gap at the third of four points the
        // lines run from 1 to 2 and from 3 to 4. At the oldest point there is no way before it, so
        // the mark has no effect there.
        if (p.gap && k > 0) {
            // a way not drawn: the strip goes on from this point
            glEnd();
            glBegin(GL_LINE_STRIP);
        }
        glColor3f(p.r, p.g, p.b);
        glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
    glEnable(GL_LIGHTING);
    glPopAttrib();
}

void GCodeGrafic::DrawLiveTool()
{
    const GeneralParams& gp = GetGeneralParams();
    const AxisVector& p = GetLivePosition();
    // On this machine type the tool is a line between two points: the first two axes at height 0
    // and the u and v axes at the wire's length. Neither a tool entry nor a shape is needed, so
    // the method ends here.
    if (gp.MachineType == 4) {
        glPushAttrib(GL_CURRENT_BIT | GL_LIGHTING_BIT);
        glDisable(GL_LIGHTING);
        glBegin(GL_LINES);
        glColor3f(0.6f, 0.6f, 0.6f);
        glVertex3f(float(p[0]), 0, float(-p[1]));
        glVertex3f(float(p[uAxis]), float(gp.FoamWireLen), float(-p[vAxis]));
        glEnd();
        glPopAttrib();
        return;
    }
    const auto& entries = GetToolEntries();
    const int idx = GetCurrentToolIndex();
    // Entry 0 is drawn just when it is the only one in the list; with more entries, index 0 shows
    // no tool. An empty list or shapes not yet made also draw nothing.
    if (!(entries.size() <= 1 || idx != 0) || entries.empty() || !shapeBase)
        return;
    MachineState* ms = GetMachineState();
    // The codes go to the view, where Animate turns the angle down for 3 and up for 4, and
    // SceneNeedsFrame keeps the frames coming while one of them is set. The first mode bit wins if
    // both are on.
    view.spindleState = ms && ms->TestModeBit(0) ? 3 : (ms && ms->TestModeBit(1) ? 4 : 0);
    const ToolEntry& e = entries[size_t(idx)];
    glPushMatrix();
    SetBlending(false);
    ApplyMaterial(9);
    glTranslatef(float(p[0]), float(p[2]), float(-p[1]));
    // A tangential tool shows the direction it is turned to, taken from the live position. Other
    // tools show the running angle, and that just while the spindle turns.
    if (IsTangentialTool())
        glRotatef(float(p[5]), 0, 1, 0);
    else if (view.spindleState != 0)
        glRotatef(float(view.spindleAngle), 0, 1, 0);
    // The scale acts on the shape first, before the turn and the move, so the tip at the origin
    // stays in its place. Y and Z change places as in the drawing frame, without a sign, because a
    // length is meant.
    glScalef(float(e.scale.x), float(e.scale.z), float(e.scale.y));
    glCallList(shapeBase + unsigned(ShapeOfToolType(e.type)));
    SetBlending(true);
    glPopMatrix();
}

void GCodeGrafic::LoadToolShapes()
{
    static bool loggedPart = false, loggedShape = false;
    // Each shape has two part lists, the cutter and the second solid, and one list that puts them
    // together. Without part lists the shapes are still made, but empty, so that Render does not
    // take them as missing.
    partBase = glGenLists(2 * ShapeCount);
    if (!partBase) {
        LogOnce(loggedPart, "Grafic: Error to generate Shapehelplist");
        Print(_("Grafic: out of memory"));
    }
    shapeBase = glGenLists(ShapeCount);
    if (!shapeBase) {
        LogOnce(loggedShape, "Grafic: Error to generate Shapelist");
        Print(_("Grafic: out of memory"));
        return;
    }
    const wxString dir = Paths::GetToolsDir();
    for (int s = 0; s < ShapeCount; ++s) {
        wxString f = dir + "/" + kShapes[s].file;
        bool second = kShapes[s].secondPart;
        int placement = kShapes[s].placement;
        wxLogMessage("ToolsShapeN %d, %s", s, f);
        // A missing file is replaced by the default shape. Its placement and single part belong to
        // that file, so both values of the table entry are set aside too.
        if (!wxFileName::IsFileReadable(f)) {
            wxLogMessage("Grafic: file not found: %s", f);
            f = dir + "/default.stl";
            second = false;
            placement = 0;
        }
        // Shape 3 has its cutter in partBase + 6 and its second part in partBase + 7. Zero stands
        // for no part and is tested before each use.
        const unsigned part = partBase ? partBase + unsigned(2 * s) : 0;
        StlBox box;
        if (part && (ImportSTL(f, part, 0) || ImportSTLbin(f, part)))
            box = lastBox;
        // The second part (the holder of a two-part tool) is modelled in the
        // drawing frame and drawn as it stands; the cutter is placed by its
        // own box, so that it stands on its tip under the holder (placed by
        // the holder's box it would hang beside it).
        if (part && second)
            ImportSTL(f, part + 1, 1);
        glNewList(shapeBase + unsigned(s), GL_COMPILE);
        glPushMatrix();
        ApplyMaterial(3);
        const float* mn = box.min;
        const float* mx = box.max;
        const float* sz = box.size;
        // The model is centred on the tool's axis and its lower end is put at the origin, which is
        // the tip. Placement 1 is already upright along the drawing's y axis. The default case
        // stands along z and is turned upright. Placement 2 is turned the other way, so its
        // largest z becomes the tip.
        if (placement == 1) {
            glTranslatef(sz[0] / 2 - mx[0], -mn[1], sz[2] / 2 - mx[2]);
        } else if (placement == 2) {
            glRotatef(90, 1, 0, 0);
            glTranslatef(sz[0] / 2 - mx[0], sz[1] / 2 - mx[1], -mx[2]);
        } else {
            glRotatef(270, 1, 0, 0);
            glTranslatef(sz[0] / 2 - mx[0], sz[1] / 2 - mx[1], -mn[2]);
        }
        if (part)
            glCallList(part);
        glPopMatrix();
        if (second && part) {
            glPushMatrix();
            ApplyMaterial(9);
            glCallList(part + 1);
            glPopMatrix();
        }
        glEndList();
    }
}

// --- STL ----------------------------------------------------------------------------------------

bool GCodeGrafic::CompileMesh(const StlMesh& mesh, unsigned list)
{
    // Turns a mesh into a display list in the current context. A triangle is 12 floats: the normal
    // and three corners. The box is handed over through lastBox, which the callers copy right
    // after a successful import, before another one replaces it.
    glNewList(list, GL_COMPILE);
    glEnable(GL_NORMALIZE);
    glBegin(GL_TRIANGLES);
    const float* t = mesh.triangles.data();
    for (size_t i = 0; i < mesh.TriangleCount(); ++i, t += 12) {
        glNormal3fv(t);
        glVertex3fv(t + 3);
        glVertex3fv(t + 6);
        glVertex3fv(t + 9);
    }
    glEnd();
    glEndList();
    if (mesh.hasBox)
        lastBox = mesh.box;
    return true;
}

// Reads the solid with the given number, or the whole file with StlAllSolids, into the list. On
// failure nothing has been compiled yet, so the list is as it was and the caller can try
// ImportSTLbin on the same name.
bool GCodeGrafic::ImportSTL(const wxString& path, unsigned list, int solidIndex)
{
    std::string bytes, error;
    StlMesh mesh;
    if (!RegularFile::ReadWhole(std::string(path.fn_str()), bytes))
        return false;
    if (!ParseStl(bytes, solidIndex, mesh, error)) {
        wxLogMessage("Grafic: %s: %s", path, wxString::FromUTF8(error));
        return false;
    }
    CompileMesh(mesh, list);
    static bool logged = false;
    CheckGlError("STLImport: Out of memory", logged, _("Grafic: out of memory to import stl"));
    return true;
}

bool GCodeGrafic::ImportSTLbin(const wxString& path, unsigned list)
{
    std::string bytes;
    StlMesh mesh;
    if (!RegularFile::ReadWhole(std::string(path.fn_str()), bytes) || !ParseStlBinary(bytes, mesh))
        return false;
    CompileMesh(mesh, list);
    static bool logged = false;
    CheckGlError("STLimport: out of memory", logged, _("Grafic: out of memory importing stl"));
    return true;
}

bool GCodeGrafic::LoadExtraStl(const wxFileName& file, bool flag)
{
    (void)flag;
    SetCurrent(*context);
    // The new model is built in a list of its own, and the old one is deleted after that has
    // worked. A file that cannot be read so leaves the shown model, its box and its file name
    // untouched.
    const unsigned list = glGenLists(1);
    if (!list)
        return false;
    // ASCII or binary, every solid of the file.
    if (!ImportSTL(file.GetFullPath(), list, StlAllSolids)) {
        glDeleteLists(list, 1);
        return false;
    }
    if (extraList)
        glDeleteLists(extraList, 1);
    extraList = list;
    extraBox = lastBox;
    extraFile = file;
    return true;
}

void GCodeGrafic::GetExtraStlBounds(AxisVector* min, AxisVector* max) const
{
    // Either pointer may be null when the caller wants one end of the box. The values are those of
    // the file, without the offset, and the other axes of the vectors are not written.
    for (int k = 0; k < 3; ++k) {
        if (min)
            (*min)[k] = extraBox.min[k];
        if (max)
            (*max)[k] = extraBox.max[k];
    }
}

void GCodeGrafic::SetExtraStlOffset(const AxisVector& o)
{
    for (int k = 0; k < 3; ++k)
        extraOffset[k] = static_cast<float>(o[k]);
}

void GCodeGrafic::DrawExtraModel()
{
    if (!extraList)
        return;
    AxisVector p;
    // The active transformation is read under the machine's lock, and just its offset is copied
    // out. The lock is gone before any drawing starts.
    if (MachineState* ms = GetMachineState()) {
        StateLock lock(*ms);
        if (const Transformation* t = ms->GetActiveTransformation())
            p = t->GetTotalOffset();
    }
    // The model is lowered by its height: one that stands on its own zero then has its top at the
    // offset's Z. The user's offset is added to that.
    p[2] -= extraBox.size[2];
    p[0] += extraOffset[0];
    p[1] += extraOffset[1];
    p[2] += extraOffset[2];
    glPushMatrix();
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    ApplyMaterial(16);
    glTranslatef(float(p[0]), float(p[2]), float(-p[1]));
    // The three turns together give the drawing frame. The last acts first: (1, 2, 3) becomes (1,
    // -3, 2), then (-1, -3, -2) and finally (1, 3, -2), which is (X, Z, -Y).
    glRotatef(180, 0, 0, 1);
    glRotatef(180, 0, 1, 0);
    glRotatef(90, 1, 0, 0);
    glCallList(extraList);
    // Leaves blending on and the depth test off, the same state SetBlending(true) makes and the
    // one DrawLiveTool ends with, so the surface after it meets the same conditions with and
    // without an extra model.
    glEnable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glPopMatrix();
}

// --- tool orientation --------------------------------------------------------------------------

void GCodeGrafic::SetToolOrientation(const Point3& v)
{
    // The hook writes from the machine's worker while the GUI thread may read. The lock keeps a
    // reader from getting a vector with values of two different orientations.
    std::lock_guard<std::mutex> lock(orientationLock);
    toolOrientation = v;
}

Point3 GCodeGrafic::GetToolOrientation() const
{
    std::lock_guard<std::mutex> lock(orientationLock);
    return toolOrientation;
}

// --- pixel formats and the graphics test ---------------------------------------------------------

std::vector<PixelFormatInfo> GCodeGrafic::ListPixelFormats() { return ListGlxFormats(); }

int GCodeGrafic::RatePixelFormats(int* bpp, int* depth, int* dbl, int* acc)
{
    const std::vector<PixelFormatInfo> formats = ListPixelFormats();
    modeCount = static_cast<int>(formats.size());
    // One place more than there are formats, so that a mode number from 1 on can be used as the
    // index directly; place 0 stays unused.
    modeTimes.assign(formats.size() + 1, 0.0);
    timedConfigIds.assign(formats.size() + 1, 0);
    if (modeCount == 0)
        return 0;
    Print(wxString::Format("%i Graficmodes detected", modeCount));
    PixelFormatWish w;
    // The pointers carry wishes in and results out. A null pointer takes the default beside it and
    // gets no result back. The formats and the wish are kept in members, because the graphics test
    // filters by them later.
    w.bitsPerPixel = bpp ? *bpp : -1;
    w.depth = depth ? *depth : 16;
    w.doubleBuffer = dbl ? *dbl : -1;
    w.accelerated = acc ? *acc : 1;
    testFormats = formats;
    testWish = w;
    const PixelFormatRating r = ::RatePixelFormats(formats, w);
    // Without a fitting format the caller's values stay as they were, and 0 is not a valid mode
    // number.
    if (r.best == 0)
        return 0;
    if (bpp)
        *bpp = r.colorBits;
    if (depth)
        *depth = r.depthBits;
    if (dbl)
        *dbl = r.doubleBuffer;
    if (acc)
        *acc = r.accelerated;
    bestRatedMode = r.best;
    Print(wxString::Format("Best Mode: %i", r.best));
    Print(wxString::Format("bpp: %i, depth: %i, dbl: %i, acc: %i", r.colorBits, r.depthBits, r.doubleBuffer,
                           r.accelerated));
    return r.best;
}

// Moves the graphics test on by one step a frame, so the toolkit has time to show the test canvas
// in between. State 1 rates the formats and loads the logo, 2 finds the next format and makes its
// canvas, 3 waits while DrawTimedTestFrame collects times, and 99 stores the winner. After 2 has
// run out of formats, 99 follows in the same call.
void GCodeGrafic::GraphicsTestStep()
{
    if (!testActive) {
        testActive = true;
        testState = 1;
    }
    if (testState == 1) {
        const PixelFormatWish wish = GraphicsTestWish();
        int bpp = wish.bitsPerPixel, depth = wish.depth, dbl = wish.doubleBuffer, acc = wish.accelerated;
        RatePixelFormats(&bpp, &depth, &dbl, &acc);
        auto text = [](GLenum e) {
            // glGetString returns null on an error, for instance without a current context; an
            // empty text stands in for it.
            const GLubyte* s = glGetString(e);
            return s ? wxString::FromUTF8(reinterpret_cast<const char*>(s)) : wxString();
        };
        settings.version = text(GL_VERSION);
        settings.renderer = text(GL_RENDERER);
        settings.vendor = text(GL_VENDOR);
        Print("Setup: GL-Version= " + settings.version);
        Print("Setup: GL-Renderer= " + settings.renderer);
        Print("Setup: Vendor= " + settings.vendor);
        testLogoList = glGenLists(1);
        const wxString path = Paths::GetStlDir() + "/logo.stl";
        Print("Benutztes stl-file: " + path);
        if (testLogoList && (ImportSTL(path, testLogoList, 0) || ImportSTLbin(path, testLogoList))) {
            testLogoBox = lastBox;
            formatBeforeTest = settings.graficMode;
            testTotal = 0;
            testFormat = 1;
            testFrames = 0;
            fastestMode = 0;
            // The best total starts at 5000 ms, so a format must draw its 15 frames in less than
            // that to be chosen at all.
            bestTotal = 5000;
            Print(_("Start grafic test."));
            testState = 2;
        } else {
            Print("Failed to load stl-File.");
            if (testLogoList)
                glDeleteLists(testLogoList, 1);
            testLogoList = 0;
            testActive = false;
            testState = 0;
            graphicsTestRequested = false;
            return;
        }
    }
    if (testState == 2) {
        DestroyTestCanvas();
        // Only the formats the rating accepts are timed: the fastest of all
        // might have no depth buffer or no double buffering.
        while (testFormat <= modeCount && !AcceptedPixelFormat(testFormats[size_t(testFormat - 1)], testWish))
            ++testFormat;
        if (testFormat <= modeCount) {
            // A window keeps the visual it was created with: each format is
            // timed on a canvas of its own made with it; the chosen one takes
            // effect at the next construction of this canvas.
            currentFormat = testFormat;
            testFrames = 0;
            testTotal = 0;
            // A refused format uses up this frame. The state stays 2, and the next frame goes on
            // with the format after it.
            if (!CreateTestCanvas(testFormat)) {
                ++testFormat; // the display refuses it: the next one
                return;
            }
            testState = 3;
            return;
        }
        testState = 99;
    }
    if (testState == 3) {
        if (testFrames < kTestFrames) {
            // A canvas the toolkit never realises gives its format up.
            if (testCanvasWaits > kTestCanvasWaits) {
                ++testFormat;
                testState = 2;
            }
            return;
        }
        // The table gets the mean of a frame: 300 ms for 15 frames are 20. The choice below
        // compares totals, which comes to the same because each format is timed over equally many
        // frames.
        if (testFormat < static_cast<int>(modeTimes.size())) {
            modeTimes[size_t(testFormat)] = testTotal / kTestFrames;
            timedConfigIds[size_t(testFormat)] = testCanvas ? CanvasFbConfigId(*testCanvas) : 0;
        }
        // Of two equally fast formats the earlier one stays, since a later one has to be strictly
        // faster.
        if (bestTotal > testTotal) {
            fastestMode = testFormat;
            bestTotal = testTotal;
            Print(wxString::Format("Mode: %i, Rendertime: %0.2f ms", currentFormat, testTotal));
        }
        testTotal = 0;
        ++testFormat;
        testState = 2;
        return;
    }
    if (testState == 99) {
        // The canvas goes before the lists of the test are deleted, because destroying it makes
        // the view's own context current again, and testLogoList belongs to that one.
        DestroyTestCanvas();
        currentFormat = formatBeforeTest;
        Print(wxString::Format("Previous grafic mode: %i, fastest grafic mode: %i.", formatBeforeTest, fastestMode));
        // No format rated or timed: the canvas's own default stays.
        if (fastestMode != formatBeforeTest && fastestMode > 0) {
            currentFormat = fastestMode;
            settings.graficMode = fastestMode;
        }
        testActive = false;
        testState = 0;
        graphicsTestRequested = false;
        if (testLogoList)
            glDeleteLists(testLogoList, 1);
        testLogoList = 0;
    }
}

void GCodeGrafic::DrawTimedTestFrame()
{
    // Drawn on the format's own canvas once the toolkit has realised it.
    if (testState != 3 || !testCanvas || testFrames >= kTestFrames)
        return;
    // A canvas not yet on the screen cannot be drawn on. The wait is counted, and GraphicsTestStep
    // gives the format up when the count passes its limit. The ways out from here on put the
    // view's own context back.
    if (!testCanvas->IsShownOnScreen() || !testCanvas->SetCurrent(*testContext)) {
        ++testCanvasWaits;
        SetCurrent(*context);
        return;
    }
    if (!testCanvasLogo) {
        // Lists are not shared between these contexts, so the logo is read again for each test
        // canvas. That happens before the time is taken.
        testCanvasLogo = glGenLists(1);
        const wxString path = Paths::GetStlDir() + "/logo.stl";
        if (!testCanvasLogo || !(ImportSTL(path, testCanvasLogo, 0) || ImportSTLbin(path, testCanvasLogo))) {
            testCanvasWaits = kTestCanvasWaits + 1; // nothing to time with
            SetCurrent(*context);
            return;
        }
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SetupFrameState();
    // Clearing and state changes lie before the clock; the logo, the swap and the finish are
    // measured.
    const double t0 = frameTimer();
    DrawLogo(testCanvasLogo, testLogoBox);
    glFlush();
    testCanvas->SwapBuffers();
    // Drawing commands may return before they are carried out. Waiting for their end here makes
    // the time that of the drawing and not that of the calls.
    glFinish();
    testTotal += frameTimer() - t0;
    ++testFrames;
    SetCurrent(*context);
}

// Makes a child canvas with the visual of the given mode and a context for it. False means that
// the mode has no config id, the display does not support it or the context failed; in that last
// case the canvas is taken down again, so nothing is left behind.
bool GCodeGrafic::CreateTestCanvas(int format)
{
    const int id = GlxFbConfigId(format);
    if (id <= 0)
        return false;
    wxGLAttributes a;
    a.AddAttribute(GlxFbConfigIdAttribute());
    a.AddAttribute(id);
    a.EndList();
    if (!wxGLCanvas::IsDisplaySupported(a))
        return false;
    // The canvas belongs to this window as its child, so a plain pointer is kept. The context is
    // ours and must go before the canvas does.
    testCanvas = new wxGLCanvas(this, a, wxID_ANY, wxPoint(0, 0), GetClientSize(), 0, "GraphicsTestCanvas");
    testContext = std::make_unique<wxGLContext>(testCanvas);
    testCanvasLogo = 0;
    testCanvasWaits = 0;
    if (!testContext->IsOK()) {
        DestroyTestCanvas();
        return false;
    }
    testCanvas->Show();
    return true;
}

// Takes the test canvas down in the order its parts depend on each other: the list while its
// context can be current, then the context, then the window. If the canvas was not shown, the list
// goes with its context. A call without a canvas does nothing.
void GCodeGrafic::DestroyTestCanvas()
{
    if (!testCanvas)
        return;
    if (testCanvasLogo && testContext && testCanvas->IsShownOnScreen() && testCanvas->SetCurrent(*testContext))
        glDeleteLists(testCanvasLogo, 1);
    testCanvasLogo = 0;
    testContext.reset();
    testCanvas->Destroy();
    testCanvas = nullptr;
    if (context)
        SetCurrent(*context);
}

// --- the one preview --------------------------------------------------------------------------------

void SetPreview(GCodeGrafic* p)
{
    // The pointer is set before the hooks are installed and cleared before they are removed. A
    // hook called in between finds either the finished preview or null, which it tests for.
    g_preview.store(p);
    if (p) {
        SetToolOrientationHook(&OrientationHook);
        SetToolPaletteSource([](int index) {
            // The pointer is looked up at each call instead of being captured, so the palette
            // gives black and not a colour of a preview that is gone.
            GCodeGrafic* g = g_preview.load();
            return g ? g->GetColour(index) : *wxBLACK;
        });
        SetSurfaceView(p);
    } else {
        SetToolOrientationHook(nullptr);
        SetToolPaletteSource(nullptr);
        SetSurfaceView(nullptr);
    }
}

GCodeGrafic* GetPreview() { return g_preview.load(); }

