/*
 * Mirrors the banner window's life in a flag its creator owns: set once construction is done,
 * cleared by the close event.
 */
#include "gui/app/mysplashscreen.h"

wxBEGIN_EVENT_TABLE(mySplashScreen, wxSplashScreen)
    EVT_CLOSE(mySplashScreen::OnCloseWindow)
wxEND_EVENT_TABLE()

mySplashScreen::mySplashScreen(bool* shownFlag, const wxBitmap& bitmap, long splashStyle, int milliseconds,
                               wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxSplashScreen(bitmap, splashStyle, milliseconds, parent, id, pos, size, style), m_shownFlag(shownFlag)
{
    if (m_shownFlag)
        *m_shownFlag = true;
}

void mySplashScreen::OnCloseWindow(wxCloseEvent& /*event*/)
{
    // CloseSplash() then forgets its pointer instead of destroying this window again; its own
    // Destroy() sends no close event, so it clears the flag itself.
    if (m_shownFlag)
        *m_shownFlag = false;
    Destroy();
}
