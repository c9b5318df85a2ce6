// BitmapWindows: the preview pane of the bitmap import dialog.  It shows the
// scaled preview that the dialog hands it and is the dialog's pointing
// device: a left-button release sets m_picked and the pick point, and in
// crop mode a drag from press to release spans the crop rectangle, drawn
// as a rubber band while dragging.  Coordinates are client pixels (the view
// never scrolls); GetCropRect turns them into pixels of the dialog's image
// with its preview zoom.  GUI thread only.
#pragma once
#include <wx/image.h>
#include <wx/scrolwin.h>

class BitmapWindows : public wxScrolledWindow {
public:
    BitmapWindows(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = 0, const wxString& name = "ID_SCROLLEDWINDOW1");
    ~BitmapWindows() override = default;

    // Keeps a deep copy; the caller repaints.
    void SetImage(const wxImage& image);
    // Colour of the preview under the pick point; black outside it.
    void GetPixelColour(unsigned char& red, unsigned char& green, unsigned char& blue) const;
    // The corners in pixels of the image the preview was scaled from.
    void GetCropRect(wxPoint& start, wxPoint& end, double zoom) const;
    wxPoint GetPickPoint() const { return m_pickPoint; }
    bool IsDragging() const { return m_dragging; }

    bool m_picked = false;
    bool m_cropMode = false;

    void OnMouseMove(wxMouseEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnRightUp(wxMouseEvent& event);
    void OnPaint(wxPaintEvent& event);

private:
    wxPoint m_pickPoint;
    wxImage m_image;
    wxPoint m_cropStart{0, 0};
    wxPoint m_cropEnd{0, 0};
    bool m_dragging = false;

    wxDECLARE_EVENT_TABLE();
};
