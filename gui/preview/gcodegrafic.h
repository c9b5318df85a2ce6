// GCodeGrafic: the 3-D tool-path preview of the main window.  It is an
// OpenGL canvas (fixed-function pipeline, one context of its own) and the
// program-execution stage that the main window runs the whole loaded program
// into (GcgStage).  It keeps the program's paths per tool stretch (a display
// list and a compact vertex store in buffer objects), draws them with the
// machine box, the keep-out box, the coordinate
// arrows, the surface grid, the start-up logo and the live tool with its
// trail, and rates the display's pixel formats in a timed graphics test.
//
// Scene coordinates: a machine point (X, Y, Z) goes to OpenGL as (X, Z, -Y).
// Lengths mm, angles degrees, times ms of a steady clock (a seam for tests).
//
// Threads: GUI thread only, with the canvas's context current while it
// draws; the tool orientation hook and SetToolOffset may be called on the
// machine workers (they only store one value under a lock).  Nothing is
// drawn from the paint handler: a frame is drawn only by OnIdleRefresh.
#pragma once
#include <wx/filename.h>
#include <wx/glcanvas.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "gui/preview/gcgmaterial.h"
#include "gui/preview/gcgpixelformat.h"
#include "gui/preview/gcgscene.h"
#include "gui/preview/gcgstage.h"
#include "gui/preview/gcgview.h"
#include "gui/preview/glpathsink.h"
#include "gui/preview/stlreader.h"
#include "motion/surfacemapping.h"

class Transformation;
class wxMenu;

class GCodeGrafic : public wxGLCanvas, public GcgStage, public SurfaceView {
public:
    using Clock = std::function<int64_t()>;

    // The context is requested through wxGLAttributes: RGBA, double
    // buffered, 8 bits per colour and alpha, 16 depth bits, no stencil; or
    // the visual "GraficMode" names when the display still offers it.
    GCodeGrafic(wxWindow* parent, wxWindowID id, PreviewSettings& settings, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);
    ~GCodeGrafic() override;

    static void EnableRendering() { renderingEnabled = true; }
    static void DisableRendering() { renderingEnabled = false; }
    bool HasDrawn() const { return hasDrawn; }
    static void StartGraphicsTest() { graphicsTestRequested = true; }
    static bool IsGraphicsTestRequested() { return graphicsTestRequested; }
    void BindEvents();

    // The application's idle handler: the throttle, the animations, Render.
    // True when the pass only took one of the first frame's set-up steps:
    // the caller asks for the next idle pass at once (the first picture
    // does not wait for further events).  True as well when an exposed
    // window's frame is held back by the throttle.
    bool OnIdleRefresh();
    void Render();

    int GetColourCount() const { return palette.GetCount(); }
    wxColour GetColour(int position) const { return palette.GetColour(position); }
    const GcgMaterial& GetPalette() const { return palette; }

    // --- scene -----------------------------------------------------------------
    void InvalidateMachineModel()
    {
        machineModelDirty = true;
        ++stillGeneration;
    }
    void SetWorkCoordSystem(const Transformation* t);
    bool SetSurfaceGrid(int dimX, int dimY, const std::vector<Point3>& points);
    void ClearSurface() override;
    void SetSurface(int nx, int ny, const std::vector<Point3>& points) override { SetSurfaceGrid(nx, ny, points); }
    const MachineBox& GetMachineBox() const { return machineBox; }
    float GetZFar() const { return zFar; }
    float GetUnitScale() const { return unitScale; }

    // --- STL models --------------------------------------------------------------
    bool ImportSTL(const wxString& path, unsigned list, int solidIndex);
    bool ImportSTLbin(const wxString& path, unsigned list);
    const StlBox& GetLastStlBox() const { return lastBox; }
    // The extra model of an import filter (binary STL); the previous one is
    // freed.
    bool LoadExtraStl(const wxFileName& file, bool flag);
    void GetExtraStlBounds(AxisVector* min, AxisVector* max) const;
    void SetExtraStlOffset(const AxisVector& offset);

    // --- view --------------------------------------------------------------------
    bool SetPathVisible(int tool, bool visible);
    // The pop-up view menu (the caller owns it).
    wxMenu* CreateViewMenu() const;
    void SelectViewMenuItem(int id);
    void SetViewMode(int mode) { settings.viewMode = mode; }
    GcgView& GetView() { return view; }
    // Frames idle time has drawn (the still window draws none).
    long GetFramesDrawn() const { return framesDrawn; }
    void SetClock(Clock c)
    {
        clock = std::move(c);
        view.lastRefresh = view.lastAnimation = clock();
    }
    int64_t GetLastRenderTime() const { return lastRenderTime; }
    // The longest frame drawn while the machine was idle since the program
    // started; above the refresh cut the tool paths are left out while it runs.
    int64_t GetLongestIdleRender() const { return longestIdleRender; }
    const std::vector<ToolPathList>& GetPathLists() const { return pathSink.lists; }
    const GlPathSink& GetPathSink() const { return pathSink; }
    bool ToolShapesLoaded() const { return shapeBase != 0; }
    // The display list of tool shape `shape` (0..ShapeCount-1); 0 before
    // the shapes are loaded.
    unsigned GetToolShapeList(int shape) const
    {
        return shapeBase && shape >= 0 && shape < ShapeCount ? shapeBase + unsigned(shape) : 0;
    }

    // --- tool orientation (the interpreter's hook) ---------------------------------
    void SetToolOrientation(const Point3& v);
    Point3 GetToolOrientation() const;

    // --- pixel formats and the graphics test -----------------------------------------
    // The display's frame-buffer configurations that can draw to a window.
    static std::vector<PixelFormatInfo> ListPixelFormats();
    int RatePixelFormats(int* bitsPerPixel, int* depth, int* doubleBuffer, int* accelerated);
    int GetTestState() const { return testState; }
    int GetModeCount() const { return modeCount; }
    // Per format number (index 0 unused): the time per logo frame (ms; 0 for
    // a format that was not timed) and the GLX_FBCONFIG_ID of the canvas it
    // was timed on (0: not timed).  Only the formats the rating accepts
    // (AcceptedPixelFormat) are timed, each on a canvas of its own created
    // with it (a window keeps the visual it was made with), laid over this
    // one while its frames are drawn.
    const std::vector<double>& GetModeTimes() const { return modeTimes; }
    const std::vector<int>& GetTimedConfigIds() const { return timedConfigIds; }
    // The format whose frames are being timed; 0 between formats.
    int GetTimedFormat() const { return testState == 3 ? currentFormat : 0; }
    // The stopwatch of the timed frames: milliseconds of a steady clock
    // (fractions count); a seam for tests.
    using FrameTimer = std::function<double()>;
    void SetFrameTimer(FrameTimer t) { frameTimer = std::move(t); }

    // Makes the canvas's context current (tests read pixels with it).
    void MakeCurrent() { SetCurrent(*context); }
    // Gives back what the renderer keeps from the frames drawn so far: the
    // context is made anew, its lists, buffers and textures with it (the
    // tool paths are gone, the rest is made again as it is drawn; the extra
    // model is read again from its file).  A software renderer keeps the
    // memory of its largest frames until its context goes: hundreds of MB
    // after a long program.  For a closed program.
    void RenewContext();
    // Number of GL errors seen since construction, and the last one.
    int GetGlErrorCount() const { return glErrors; }
    unsigned GetLastGlError() const { return lastGlError; }
    // The next drawn frame is read back (RGB rows bottom up) before it is
    // swapped.
    void CaptureNextFrame() { captureRequested = true; }
    const std::vector<unsigned char>& GetCapturedFrame() const { return captured; }
    // Frames that showed the kept picture of the still scene instead of
    // drawing it again.
    long GetFramesFromPicture() const { return framesFromPicture; }

    // Makes the canvas's context current for the display lists, then starts
    // the stage.
    void StartProgram(const wxString& name) override;

protected:
    void OnProgramEnded() override;

private:
    void OnPaint(wxPaintEvent&);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnSize(wxSizeEvent&);
    void OnMouseDown(wxMouseEvent&);
    void OnMouseUp(wxMouseEvent&);
    void OnMouseMotion(wxMouseEvent&);
    void OnMouseWheel(wxMouseEvent&);
    void OnKey(wxKeyEvent& e) { e.Skip(); }
    void OnViewMenu(wxCommandEvent&);
    void ShowViewMenu();

    void SetupFrame();
    void SetupFrameState();
    void DrawTimedTestFrame();
    bool CreateTestCanvas(int format);
    void DestroyTestCanvas();
    void InitLights();
    void ApplyLights();
    void UpdateViewScale();
    void SetProjection(double fov, double aspect, double zNear, double zFar);
    void SetBlending(bool on);
    bool IsLogoScreen() const;
    void ReleaseGlResources();
    // The still scene (machine, arrows, tool paths) is drawn once and kept
    // as a picture (a texture of the window's size): while nothing of it
    // changes, a frame shows the picture and draws only what moves (trail,
    // tool) over it, so that a program of millions of moves costs a frame
    // no more than a small one and a running machine keeps its paths in view.
    std::vector<double> StillSceneKey() const;
    void DrawStillPicture();
    void KeepStillPicture(const std::vector<double>& key);
    void DropStillPicture();
    void ClearSceneLists();
    void DrawLogo(unsigned list, const StlBox& box);
    void ApplyViewTransform();
    void ApplyOrthoPanZoom();
    void ResetView();
    // Without a program to fit: the machine's box whole in the view.
    void FitMachineBox();
    void BuildMachineLists();
    void DrawMachine();
    void DrawCoordSys();
    void DrawSurface();
    void DrawLiveTrail();
    void DrawLiveTool();
    void DrawExtraModel();
    void LoadToolShapes();
    void GraphicsTestStep();
    void CheckGlError(const char* place, bool& logged, const wxString& message);
    bool CompileMesh(const StlMesh& mesh, unsigned list);
    void ApplyMaterial(int number);
    int64_t Now() const { return clock(); }

    struct GcgLight {
        float position[4] = {0, 0, 0, 1};
        float diffuse[4] = {0, 0, 0, 1};
        float specular[4] = {0, 0, 0, 1};
        float ambient[4] = {0, 0, 0, 1};
        float spotDirection[3] = {0, 0, 0};
        float constant = 1, linear = 0, quadratic = 0, cutoff = 180, exponent = 0;
        bool enabled = false;
        bool spot = false;
    };

    inline static bool renderingEnabled = false;
    inline static bool graphicsTestRequested = false;

    GlPathSink pathSink;
    std::unique_ptr<wxGLContext> context;
    GcgMaterial palette;
    GcgView view;
    Clock clock;
    bool hasDrawn = false;
    int testState = -1;
    bool logoShown = false;
    bool sceneFitted = false; // a scene has been drawn, its first picture fitted
    bool lightsInitialised = false;
    float focalOverAspect = 1, focal = 1, aspect = 1;
    float zNear = 1, zFar = 1000, extraFar = 0;
    GcgLight lights[8];
    int64_t lastRenderTime = 0;
    // When the last frame of the scene ended.
    int64_t lastFrameEnd = 0;
    bool setUpStepTaken = false; // the last Render took a set-up step and drew nothing
    int64_t longestIdleRender = 0;
    // What the last frame showed: idle time draws a new frame only when it
    // would differ (view, tool, paths, window size), when the window was
    // exposed, while something moves on its own (spindle, logo, zoom), and
    // once every few seconds besides, so that a still window costs nothing.
    std::vector<double> SceneSignature();
    bool SceneNeedsFrame(int64_t now);
    std::vector<double> shownScene;
    bool exposed = true;
    int64_t lastFrameTime = 0;
    long framesDrawn = 0;
    int logoColour = 1;
    unsigned logoList = 0;
    StlBox logoBox;
    StlBox lastBox;
    int glErrors = 0;
    unsigned lastGlError = 0;
    bool captureRequested = false;
    std::vector<unsigned char> captured;
    unsigned stillTexture = 0;
    int stillWidth = 0, stillHeight = 0;
    std::vector<double> stillKey;    // the scene the picture shows (empty: none)
    // The picture was dropped by an expose or a resize, not by a change of
    // the scene: the next frame draws the paths once more, also where a
    // running machine's frames leave them out, and keeps its picture.
    bool stillRenew = false;
    double stillCoordScale = 1;      // the arrows' scale of that frame
    long stillGeneration = 0;        // counts changes the key does not see
    long framesFromPicture = 0;
    void Swap();

    // scene
    MachineBox machineBox;
    float unitScale = 1, moveUnit = 0.1f;
    unsigned machineLists = 0, keepOutList = 0;
    bool machineModelDirty = true;
    float workMatrix[16];
    float workOrigin[3] = {0, 0, 0};
    unsigned arrowLists = 0;
    StlBox arrowBox;
    bool surfaceValid = false;
    int surfaceDimX = 0, surfaceDimY = 0;
    std::vector<Point3> surfacePoints;

    // tool shapes
    unsigned shapeBase = 0, partBase = 0;

    // extra model
    unsigned extraList = 0;
    StlBox extraBox;
    wxFileName extraFile; // the file extraList was read from
    float extraOffset[3] = {0, 0, 0};

    // graphics test
    bool testActive = false;
    int modeCount = 0;
    std::vector<double> modeTimes; // one per format (ms per frame)
    int bestRatedMode = 0;
    int fastestMode = 0;
    double bestTotal = 5000;
    int currentFormat = 0;
    int testFormat = 0;
    int testFrames = 0;
    int formatBeforeTest = 0;
    double testTotal = 0;
    unsigned testLogoList = 0;
    StlBox testLogoBox;
    PixelFormatWish testWish;
    std::vector<PixelFormatInfo> testFormats; // as listed by the last rating
    std::vector<int> timedConfigIds;          // one per format number (index 0 unused)
    FrameTimer frameTimer;
    // The canvas of the format under test (a child of this one) with its
    // context and logo list; it is not ready until the toolkit has realised it.
    wxGLCanvas* testCanvas = nullptr;
    std::unique_ptr<wxGLContext> testContext;
    unsigned testCanvasLogo = 0;
    int testCanvasWaits = 0;

    mutable std::mutex orientationLock;
    Point3 toolOrientation; // guarded by orientationLock
};

// The one preview of the program (null while none exists).  Setting it also
// installs the hooks the core leaves for the preview (tool orientation, the
// palette of the tool dialogs, the surface view); null removes them.
// SetPreview: GUI thread.  GetPreview and the installed orientation hook:
// any thread (the machine's worker reports the tool's orientation through
// the hook); the pointer is published as an atomic.
void SetPreview(GCodeGrafic* preview);
GCodeGrafic* GetPreview();
