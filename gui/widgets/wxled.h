// A round indicator lamp of 17 x 17 pixels in one of three colours: on,
// off, or disabled.  The picture is built in memory from a fixed pixel
// pattern whose lamp pixels take the wanted colour.
//
// The lamp's own enabled state (Enable/Disable) is separate from the
// window's enabled flag, which IsEnabled and the colour setters read.
// GUI thread only; the picture lock serialises replacing and drawing it.
#pragma once
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/thread.h>
#include <wx/window.h>

#include <string>
#include <vector>

class wxLed : public wxWindow {
public:
    static constexpr int kSize = 17;

    wxLed();
    // Colour order: disabled, on, off.  Position and size are not used.
    wxLed(wxWindow* parent, wxWindowID id, const wxColour& disabledColour, const wxColour& onColour,
          const wxColour& offColour, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~wxLed() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxColour& disabledColour, const wxColour& onColour,
                const wxColour& offColour, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);

    void Enable();
    void Disable();
    void Blink();
    void SwitchOn();
    void SwitchOff();
    void SetState(bool on);
    void SetOnColour(const wxColour& colour);
    void SetOffColour(const wxColour& colour);
    void SetDisabledColour(const wxColour& colour);
    bool IsEnabled() const { return wxWindow::IsEnabled(); }
    bool IsOn() const { return m_on; }
    bool IsLampEnabled() const { return m_enabled; }

    // Builds and installs the picture in `colour` ("#RRGGBB"; only the
    // first 8 characters are used).
    virtual void SetBitmap(const wxString& colour);
    // A copy of the current picture (invalid before Create).
    wxBitmap GetPicture() const;
    // The XPM lines of the picture in `colour` around `surrounding`.
    static std::vector<std::string> MakeXpm(const wxString& colour, const wxString& surrounding);

    void OnPaint(wxPaintEvent& event);

private:
    void ShowColour(const wxColour& colour);

    wxColour m_onColour;
    wxColour m_offColour;
    wxColour m_disabledColour;
    wxBitmap* m_bitmap = nullptr; // guarded by m_bitmapLock
    mutable wxMutex m_bitmapLock;
    bool m_enabled = false;
    bool m_on = false;

    wxDECLARE_EVENT_TABLE();
};
