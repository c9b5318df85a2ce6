// View control of the 3-D preview without OpenGL: the four view modes, mouse
// rotation, panning and wheel zoom, the view reset that fits the machine or
// the program, and the idle refresh throttle with the spindle and logo
// animations.  Angles in degrees, lengths in scene units, mouse positions
// in pixels, times in milliseconds of a steady clock (the caller passes
// them, so tests never wait).  GUI thread.
#pragma once
#include <cstdint>

enum GcgViewMode { View3D = 0, ViewTop = 1, ViewFront = 2, ViewRight = 3 };
enum GcgCommand { CmdNone = 0, CmdRotate = 2, CmdPan = 3, CmdReset = 4 };

struct GcgView {
    int pendingCommand = CmdNone;
    int lastMouseX = 0, lastMouseY = 0;
    float rotX = 0, rotY = 0, dRotX = 0, dRotY = 0;
    float panX = 0, panY = 0;
    float zoom = 1, zoomTarget = 1;
    float centre[3] = {0, 0, 0}; // (X, -Y, Z)
    float fieldOfView = 45;
    bool fitProgram = false;
    int spindleState = 0;
    int spindleAngle = 0;
    int64_t lastRefresh = 0;
    int64_t lastAnimation = 0;
    float swingX = 0, swingY = 0;
    bool swingDirection = false;

    // Wheel rotation < 0: turned toward the operator.
    void Wheel(int viewMode, int rotation);
    // moveUnit: the machine's pan unit of the 3-D view.
    void Motion(int viewMode, int x, int y, float moveUnit);
    // button: 1 left, 2 middle, 3 right.
    void MouseDown(int button, int x, int y);
    // dclick: a double-click release.  Returns true when the view menu must
    // open (right double-click).
    bool MouseUp(int button, bool dclick, int x, int y);
    // program: centre of the program box (X, Y, Z); machine: centre of the
    // machine box as stored (X, -Y, Z).
    void Reset(int viewMode, const float* program, const float* machine);
    // Throttle: false when the refresh must be skipped (at least twice the
    // last frame's time between refreshes, four times above 500 ms).
    bool PassThrottle(int64_t now, int64_t lastRenderMs, bool testRunning);
    // Advances the spindle and the logo swing by the elapsed time.
    void Animate(int64_t now);
};
