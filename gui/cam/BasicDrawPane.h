// BasicDrawPane: the pan-and-zoom pane of the import dialogs.  A left drag
// pans, a right drag up or down zooms; the owner keeps the view state
// (DrawPaneView) and draws through its DrawSegments.  Drawing goes through a
// buffered device context, so the picture never flickers.
//
// DrawPaneView is the plain view state with the fit of a drawing's extent
// to the pane and the mapping of drawing points (mm) to pane pixels.
// GUI thread only.
#pragma once
#include <wx/panel.h>

class wxDC;

struct DrawPaneView {
    double panX = 0, panY = 0; // pixels before zoom
    double zoom = 1.0;
    bool liveRefreshOff = false;
    bool viewDeleted = false;
    int selectedLayer = 0, selectedSegment = 0;
    bool drawnOnce = false;

    void Reset()
    {
        panX = panY = 0;
        zoom = 1.0;
    }
    // One zoom step of a right drag by dy pixels (down enlarges); a step
    // never shrinks the zoom below a tenth of what it was.
    void ZoomStep(int dy);
};

// The fit of an extent (width, height in mm) into a pane of w x h pixels:
// the tighter direction; an extent of zero width or height is fitted by the
// other direction alone, a single point (both zero) at 1.
double FitFactor(int w, int h, double extentWidth, double extentHeight);

// Drawing point to pane point for a fit factor, the smallest X and Y of the
// extent and the view's pan (the device context applies the zoom).
struct PaneMapping {
    double fit = 1, ox = 0, oy = 0;
    PaneMapping(double fitFactor, double minX, double minY, const DrawPaneView& view);
    wxPoint Map(double x, double y) const;
    int Length(double d) const;
};

class PostProcessor;

// The box (mm) of the segments of the enabled layers, arcs and circles with
// their round parts; not valid without a segment.
struct DrawingBox {
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    bool IsValid() const { return minX <= maxX && minY <= maxY; }
};
DrawingBox SegmentsBox(const PostProcessor& pp);

// Draws the segments of the enabled layers of `pp` fitted (their box) to the
// device context with the view's pan and zoom: the switched-on ones (dark green,
// the selected one bright green), or with viewDeleted the switched-off ones
// (dark red, the selected one red).  Nothing at all without layers.
void DrawPostProcessor(wxDC& dc, const PostProcessor* pp, DrawPaneView& view);

class DrawPaneOwner {
public:
    virtual ~DrawPaneOwner() = default;
    virtual void DrawSegments(wxDC& dc) = 0;
    virtual void ResetView() = 0;
    DrawPaneView view;
};

class BasicDrawPane : public wxPanel {
public:
    BasicDrawPane(wxWindow* parent, DrawPaneOwner* owner);

    void PaintNow();
    void Render(wxDC& dc);

    void OnPaint(wxPaintEvent& event);
    void OnMouseDown(wxMouseEvent& event);
    void OnMouseUp(wxMouseEvent& event);
    void OnMouseMove(wxMouseEvent& event);

    DrawPaneOwner* m_owner;
    int m_lastX = 0, m_lastY = 0;
    bool m_panning = false;
    bool m_zooming = false;
};
