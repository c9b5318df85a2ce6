// The banner window keeps the application's "shown" flag up to date.
#include <gtest/gtest.h>

#include "gui/app/mysplashscreen.h"
#include "gui/app/quorvane2app.h"

#include <wx/wx.h>

TEST(Splash, FlagFollowsTheWindow)
{
    wxBitmap bmp(64, 32);
    bool shown = false;
    auto* splash = new mySplashScreen(&shown, bmp, wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_NO_TIMEOUT, 0, nullptr,
                                      wxID_ANY);
    EXPECT_TRUE(shown);
    splash->Close(true);
    EXPECT_FALSE(shown);
    wxTheApp->ProcessIdle(); // deletes the window
    // Nothing shown: closing the splash is harmless.
    wxGetApp().CloseSplash();
    EXPECT_FALSE(wxGetApp().IsStartupComplete());
}
