// The start-up banner window.
#pragma once
#include <wx/splash.h>

class mySplashScreen : public wxSplashScreen {
public:
    // Forwards everything to the toolkit's splash window and then sets
    // *shownFlag; closing the window clears it again.
    mySplashScreen(bool* shownFlag, const wxBitmap& bitmap, long splashStyle, int milliseconds,
                   wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, long style = wxSIMPLE_BORDER | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP);

private:
    void OnCloseWindow(wxCloseEvent& event);

    bool* m_shownFlag;

    wxDECLARE_EVENT_TABLE();
};
