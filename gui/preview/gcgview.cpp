/*
 * Turns wheel and mouse input into the angles, pan, zoom and field of view a frame is drawn with,
 * and paces those frames. A button press sets the pending command and the reference point, and
 * later motion is measured from the last point seen until a release ends the drag. A reset is left
 * pending for the drawing side, which answers it with Reset. The throttle and the animations keep
 * separate times, so one can move on without the other.
 */
#include "gui/preview/gcgview.h"

#include <algorithm>

void GcgView::Wheel(int viewMode, int rotation)
{
    if (viewMode == View3D) {
        if (rotation < 0) {
            // In 3-D the wheel works two values in turn: turned toward the operator, the field of
            // view first widens to 45, and then zoom shrinks by 0.05 down to 0.1. Turned away,
            // zoom is brought back to 1 before the field narrows. The exact compare holds because
            // the clamp stores 45 itself.
            if (fieldOfView == 45) {
                zoom -= 0.05f;
                if (zoom <= 0.1f)
                    zoom = 0.1f;
            } else {
                fieldOfView += fieldOfView > 3 ? 2 : 1;
                fieldOfView = std::min(fieldOfView, 45.f);
            }
        } else if (zoom < 1) {
            zoom = std::min(zoom + 0.05f, 1.f);
        } else {
            fieldOfView -= fieldOfView > 3 ? 2 : 1;
            fieldOfView = std::max(fieldOfView, 1.f);
        }
        zoomTarget = zoom;
        return;
    }
    if (rotation < 0)
        zoomTarget = std::max(zoom / 1.05f, 0.05f);
    else
        zoomTarget = std::min(zoom * 1.05f, 100.f);
}

void GcgView::Motion(int viewMode, int x, int y, float moveUnit)
{
    const int dx = x - lastMouseX, dy = y - lastMouseY;
    if (pendingCommand == CmdRotate) {
        // The last step of the drag is folded into the angles before the new one replaces it, so
        // the sum of both loses no movement.
        rotX += dRotX;
        rotY += dRotY;
        dRotY = static_cast<float>(dx);
        dRotX = static_cast<float>(dy);
    } else if (pendingCommand == CmdPan) {
        if (viewMode == View3D) {
            const float f = fieldOfView < 4 ? fieldOfView / 40 : (fieldOfView / 5 + 1) * moveUnit;
            panX += dx * f;
            panY -= dy * f;
        } else {
            panX += dx / zoom;
            panY -= dy / zoom;
        }
    }
    lastMouseX = x;
    lastMouseY = y;
}

void GcgView::MouseDown(int button, int x, int y)
{
    lastMouseX = x;
    lastMouseY = y;
    if (button == 1)
        pendingCommand = CmdPan;
    else if (button == 3)
        pendingCommand = CmdRotate;
}

bool GcgView::MouseUp(int button, bool dclick, int x, int y)
{
    lastMouseX = x;
    lastMouseY = y;
    if (dclick && button == 1) {
        pendingCommand = CmdReset;
        fitProgram = !fitProgram;
        return false;
    }
    if (dclick && button == 3)
        return true;
    pendingCommand = CmdNone;
    return false;
}

void GcgView::Reset(int viewMode, const float* p, const float* m)
{
    fieldOfView = 45;
    panX = panY = 0;
    zoom = zoomTarget = 1;
    switch (viewMode) {
    case View3D:
        if (fitProgram) {
            centre[0] = p[0];
            centre[1] = -p[1];
            centre[2] = p[2];
        } else {
            centre[0] = m[0];
            centre[1] = m[1];
            centre[2] = m[2];
        }
        rotX = 37;
        break;
    // The flat views show the point at -pan in the middle of the window:
    // top (X, Y), front (X, Z), right (Y, Z); the machine centre is stored
    // with Y negated.
    case ViewTop:
        panX = fitProgram ? -p[0] : -m[0];
        panY = fitProgram ? -p[1] : m[1];
        break;
    case ViewFront:
        panX = fitProgram ? -p[0] : -m[0];
        panY = fitProgram ? -p[2] : -m[2];
        break;
    case ViewRight:
        panX = fitProgram ? -p[1] : m[1];
        panY = fitProgram ? -p[2] : -m[2];
        break;
    default:
        break;
    }
}

bool GcgView::PassThrottle(int64_t now, int64_t r, bool testRunning)
{
    if (testRunning)
        return true;
    const int64_t e = now - lastRefresh;
    // After a frame of 200 ms the next one waits until 400 ms have passed, after one of 600 ms
    // until 2400.
    if (r > 500 ? e < 4 * r : e < 2 * r)
        return false;
    lastRefresh = now;
    return true;
}

void GcgView::Animate(int64_t now)
{
    float step = static_cast<float>(now - lastAnimation) / 100.f;
    lastAnimation = now;
    // A long pause counts as one step at most: 5 s without a frame turn the spindle 15 degrees,
    // not 750.
    step = std::clamp(step, 0.01f, 1.f);
    if (spindleState == 3)
        spindleAngle = static_cast<int>(spindleAngle - 15 * step);
    else if (spindleState == 4)
        spindleAngle = static_cast<int>(spindleAngle + 15 * step);
    if (swingDirection) {
        swingX += step;
        swingY += step;
        if (swingX > 30)
            swingDirection = false;
    } else {
        swingX -= step;
        swingY -= step;
        if (swingX < -30)
            swingDirection = true;
    }
}
