// A plain panel that shows one bitmap: the live camera picture of the camera
// display window and of the camera set-up dialog.  The bitmap is painted at
// its own size from the top-left corner, or, with the stretch flag on,
// scaled to the panel's full size (aspect ratio not kept).  Registered with
// the toolkit's class information as "wxImagePanel" (base wxPanel).
// Threads: GUI thread.
#pragma once
#include <wx/bitmap.h>
#include <wx/panel.h>

class wxImagePanel : public wxPanel {
public:
    wxImagePanel() = default;
    wxImagePanel(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                 const wxString& name = wxASCII_STR(wxPanelNameStr));
    bool Create(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = wxTAB_TRAVERSAL,
                const wxString& name = wxASCII_STR(wxPanelNameStr));

    // Stores the bitmap (the null bitmap clears the panel) and repaints.
    void SetBitmap(const wxBitmap& bitmap);
    const wxBitmap& GetBitmap() const { return m_bitmap; }
    void SetStretch(bool on);
    bool GetStretch() const { return m_stretch; }

    void OnPaint(wxPaintEvent& event);

private:
    wxBitmap m_bitmap;
    bool m_stretch = false;

    wxDECLARE_DYNAMIC_CLASS(wxImagePanel);
};
