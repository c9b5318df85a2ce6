// A small chart window of our own: layers drawn in the order they were added
// over a view rectangle in data coordinates.  Layers: an x scale (axis line
// through y = 0), a y scale (at the left border), point vectors and function
// layers sampled at every pixel column.  Fit sets the view to the union of
// the extents of the layers that have one; the right mouse button drags the
// view, Ctrl with the wheel zooms about the pointer, and a right click
// without a drag opens the context menu (fit, zoom in, zoom out).
//
// Units: whatever the data are in; pixels only for the mouse.  GUI thread
// only.
#pragma once
#include <wx/pen.h>
#include <wx/string.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <vector>

class wxDC;
class wxMenu;
class PlotWindow;

class PlotLayer {
public:
    virtual ~PlotLayer() = default;
    // Layers with an extent take part in PlotWindow::Fit.
    virtual bool HasExtent() const { return false; }
    virtual double GetMinX() const { return 0; }
    virtual double GetMaxX() const { return 0; }
    virtual double GetMinY() const { return 0; }
    virtual double GetMaxY() const { return 0; }
    virtual void Draw(wxDC& dc, const PlotWindow& window) const = 0;

    void SetName(const wxString& name) { m_name = name; }
    const wxString& GetName() const { return m_name; }
    void SetPen(const wxPen& pen) { m_pen = pen; }
    const wxPen& GetPen() const { return m_pen; }

private:
    wxString m_name;
    wxPen m_pen{*wxBLACK, 1, wxPENSTYLE_SOLID};
};

// Horizontal axis line through y = 0 (held inside the plot area), ticks
// with plain numeric labels and the layer name at the right end.
class PlotScaleX : public PlotLayer {
public:
    explicit PlotScaleX(const wxString& name) { SetName(name); }
    void Draw(wxDC& dc, const PlotWindow& window) const override;
};

// Vertical axis line at the left border of the plot area, ticks and labels,
// the layer name at the top.
class PlotScaleY : public PlotLayer {
public:
    explicit PlotScaleY(const wxString& name) { SetName(name); }
    void Draw(wxDC& dc, const PlotWindow& window) const override;
};

// y = GetY(x), evaluated at every pixel column of the visible x range.
class PlotFunction : public PlotLayer {
public:
    virtual double GetY(double x) const = 0;
    bool HasExtent() const override { return true; }
    void Draw(wxDC& dc, const PlotWindow& window) const override;
};

// Points given as two lists (copied); each drawn as a dot of the pen's width.
class PlotPoints : public PlotLayer {
public:
    // Lists of unequal length use the shorter one.
    void SetData(const std::vector<double>& x, const std::vector<double>& y);
    const std::vector<double>& GetX() const { return m_x; }
    const std::vector<double>& GetY() const { return m_y; }
    bool HasExtent() const override { return !m_x.empty(); }
    double GetMinX() const override;
    double GetMaxX() const override;
    double GetMinY() const override;
    double GetMaxY() const override;
    void Draw(wxDC& dc, const PlotWindow& window) const override;

private:
    std::vector<double> m_x, m_y;
};

class PlotWindow : public wxWindow {
public:
    struct View {
        double minX = -1, maxX = 1, minY = -1, maxY = 1;
    };
    // Margin around the plot area, in pixels.
    static constexpr int Margin = 24;

    PlotWindow(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
               const wxSize& size = wxDefaultSize);
    ~PlotWindow() override;

    // The window owns the layer; adding redraws.
    void AddLayer(PlotLayer* layer);
    size_t GetLayerCount() const { return m_layers.size(); }
    PlotLayer* GetLayer(size_t i) const { return i < m_layers.size() ? m_layers[i].get() : nullptr; }

    // The view to the union of the layers' extents (with a margin); an empty
    // or single-point union gets a span of 1 around it.
    void Fit();
    const View& GetView() const { return m_view; }
    void SetView(const View& view);
    // Zooms about the data point (x, y) by `factor` (above 1: closer).
    void Zoom(double factor, double x, double y);
    // Moves the view by pixels (what a drag of the content does).
    void PanPixels(int dx, int dy);

    // Data to pixel and back, over the plot area inside the margin.
    double XToPixel(double x) const;
    double YToPixel(double y) const;
    double PixelToX(double px) const;
    double PixelToY(double py) const;
    wxRect PlotArea() const;

    // Mouse handlers (public so that tests can drive the window).
    void OnRightDown(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnWheel(wxMouseEvent& event);
    // The context menu's commands.
    enum { ID_FIT = wxID_HIGHEST + 1, ID_ZOOM_IN, ID_ZOOM_OUT };
    void OnMenuCommand(wxCommandEvent& event);
    // Tests replace the pop-up: called with the menu instead of showing it.
    std::function<void(wxMenu& menu)> showContextMenu;

    // Draws everything into a DC of the window's client size.
    void Render(wxDC& dc) const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);

    std::vector<std::unique_ptr<PlotLayer>> m_layers;
    View m_view;
    bool m_dragging = false;
    bool m_dragged = false;
    wxPoint m_dragStart;
    wxPoint m_dragLast;
    wxPoint m_menuAt;
};

// Tick spacing for a span: 1, 2 or 5 times a power of ten, about `count`
// ticks across.
double PlotTickStep(double span, int count);
