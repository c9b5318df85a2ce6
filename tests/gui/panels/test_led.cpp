// The indicator lamp: states, colours and its picture.
#include "gui/widgets/wxled.h"
#include "tests/common/screenshot.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

namespace {

// Checks a lamp by comparing the centre pixel of its bitmap with the colours given to it, so the
// state kept inside and the picture drawn are tested side by side. One test walks a single lamp
// through its states, each step building on the one before. The other checks the XPM text and
// saves a picture of three lamps.
const wxColour kDisabled(128, 128, 128), kOn(0, 200, 0), kOff(90, 0, 0);

// Colour of the lamp's centre pixel (row 9, column 8).
wxColour Centre(const wxLed& led)
{
    wxImage img = led.GetPicture().ConvertToImage();
    // Both indices count from zero, so 8 is the middle of the 17 pixels 0 to 16.
    return wxColour(img.GetRed(8, 8), img.GetGreen(8, 8), img.GetBlue(8, 8));
}

class LedTest : public ::testing::Test {
protected:
    void SetUp() override { frame = new wxFrame(nullptr, wxID_ANY, "Lamps"); }
    void TearDown() override { frame->Destroy(); }
    wxFrame* frame = nullptr;
};

} // namespace

TEST_F(LedTest, StatesAndColours)
{
    // The lamp lives on the stack, so it is destroyed and leaves the frame's children before
    // TearDown destroys the frame. The 50 by 40 asked for has no effect: the size stays 17 by 17,
    // that of the picture.
    wxLed led(frame, wxID_ANY, kDisabled, kOn, kOff, wxDefaultPosition, wxSize(50, 40));
    EXPECT_EQ(led.GetSize(), wxSize(17, 17));
    EXPECT_TRUE(led.IsLampEnabled());
    EXPECT_FALSE(led.IsOn());
    EXPECT_EQ(Centre(led), kOff);

    led.SwitchOn();
    EXPECT_EQ(Centre(led), kOn);
    led.Disable();
    EXPECT_EQ(Centre(led), kDisabled);
    EXPECT_TRUE(led.IsEnabled()); // the window's own flag stays
    led.SwitchOff(); // nothing while disabled
    EXPECT_TRUE(led.IsOn());
    led.Blink();
    EXPECT_TRUE(led.IsOn());
    led.Enable();
    EXPECT_EQ(Centre(led), kOn); // the state from before

    led.Disable();
    led.SetState(false); // remembered, not shown
    EXPECT_EQ(Centre(led), kDisabled);
    led.SetDisabledColour(wxColour(0, 0, 255)); // window flag set: no repaint
    EXPECT_EQ(Centre(led), kDisabled);
    // Disabling again redraws the lamp, which brings out the blue stored above.
    led.Disable();
    EXPECT_EQ(Centre(led), wxColour(0, 0, 255));
    led.Enable();
    EXPECT_EQ(Centre(led), kOff);

    led.Blink();
    EXPECT_TRUE(led.IsOn());
    led.Blink();
    EXPECT_FALSE(led.IsOn());
    led.SetOffColour(wxColour(1, 2, 3));
    EXPECT_EQ(Centre(led), wxColour(1, 2, 3));
    led.SetOnColour(wxColour(4, 5, 6)); // off: stored only
    EXPECT_EQ(Centre(led), wxColour(1, 2, 3));
    led.SwitchOn();
    EXPECT_EQ(Centre(led), wxColour(4, 5, 6));
}

TEST_F(LedTest, PictureLines)
{
    const auto lines = wxLed::MakeXpm("#123456789ABC", "#E0E0E0");
    // The 23 lines are one header, five colours and 17 pixel rows.
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[0], "17 17 5 1");
    EXPECT_EQ(lines[1], "  c #E0E0E0");
    EXPECT_EQ(lines[5], "X c #1234567"); // cut to 8 characters
    for (size_t i = 6; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 17u);

    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    wxLed* a = new wxLed(frame, wxID_ANY, kDisabled, kOn, kOff);
    wxLed* b = new wxLed(frame, wxID_ANY, kDisabled, kOn, kOff);
    wxLed* c = new wxLed(frame, wxID_ANY, kDisabled, kOn, kOff);
    b->SwitchOn();
    c->Disable();
    for (wxLed* l : {a, b, c})
        row->Add(l, 0, wxALL, 6);
    frame->SetSizerAndFit(row);
    frame->Show();
    qvtest::SaveScreenshot(frame, "panels_led");
}
