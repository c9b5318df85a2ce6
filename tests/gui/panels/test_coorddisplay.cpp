// The coordinate displays: rows by axis assignment, fonts, values, units,
// colours, the info rows and the shared window ids.
#include "gui/panels/coorddisplay.h"
#include "config/language.h"
#include "gui/widgets/wxled.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "tests/common/screenshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/gauge.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

namespace {

// Row filter for CreateControls that takes an enabled axis whether or not its display bit is set.
bool AllAxes(int a) { return GetAxisConfig().IsAxisEnabled(a); }
bool DisplayAxes(int a) { return GetAxisConfig().IsAxisEnabled(a) && GetAxisConfig().IsDisplayAxis(a); }

// X Y Z A, or all nine names.
void Assign(int count)
{
    // Axes past the count keep the name 0. Assign(4) passes 1, 2, 3, 4, 0, 0, 0, 0, 0, and the
    // tests then expect only rows 0 to 3 to be shown.
    int names[9] = {};
    for (int i = 0; i < count; ++i)
        names[i] = i + 1;
    GetAxisConfig().Build(names);
    // Has to follow Build, so that the display mask copies the enabled mask of the new assignment.
    // After that DisplayAxes picks the same axes as AllAxes.
    GetAxisConfig().displayMask = GetAxisConfig().enabledMask;
}

class CoordDisplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Parameters and axis assignment are global, so they are set to a known state before a
        // display reads them, and reset again in TearDown.
        GetGeneralParams() = GeneralParams();
        Assign(4);
        frame = new wxFrame(nullptr, wxID_ANY, "Coordinates", wxDefaultPosition, wxSize(700, 600));
        page = new wxPanel(frame);
        grid = new wxFlexGridSizer(4);
        grid->AddGrowableCol(2);
        // The main window's five controls after the axis rows.
        for (int i = 0; i < 5; ++i)
            grid->Add(new wxButton(page, wxID_ANY, wxString::Format("Own %d", i + 1)), 1, wxALL, 5);
        page->SetSizer(grid);
    }
    void TearDown() override
    {
        // Takes the page and its sizer along. The displays are locals of the test bodies, so they
        // are already gone when this runs.
        frame->Destroy();
        GetAxisConfig() = AxisConfig();
        GetGeneralParams() = GeneralParams();
    }
    // Both handlers write to the same field but in separate ranges: a button gives the axis
    // itself, a double click 100 plus the axis. A result of 102 can therefore only be a double
    // click on axis 2.
    std::unique_ptr<CoordDisplay> Make(int kind)
    {
        return std::make_unique<CoordDisplay>(
            page, grid, [this](wxCommandEvent& e) { clicked = CoordAxisFromWindowId(e.GetId()); },
            [this](wxMouseEvent& e) { clicked = 100 + CoordAxisFromWindowId(e.GetId()); }, kind);
    }
    wxFrame* frame = nullptr;
    wxPanel* page = nullptr;
    wxFlexGridSizer* grid = nullptr;
    int clicked = -1;
};

} // namespace

TEST_F(CoordDisplayTest, RowsFontsAndSecondCall)
{
    auto d = Make(CoordDisplay::Program);
    d->CreateControls(&DisplayAxes);
    EXPECT_EQ(d->GetFontSize(), 20);
    EXPECT_EQ(d->GetUnitFont().GetPointSize(), 13);
    for (int a = 0; a < 9; ++a)
        EXPECT_EQ(d->GetAxisValue(a)->IsShown(), a < 4) << a;
    EXPECT_EQ(d->GetAxisLabel(1)->GetLabel(), "Y");
    EXPECT_EQ(d->GetAxisUnit(0)->GetLabel(), "mm");
    EXPECT_EQ(d->GetAxisUnit(3)->GetLabel(), "^0"); // no texts chosen yet
    // The program's own texts show the degree sign for a rotary axis.
    ASSERT_TRUE(LoadLanguage(BuiltInLanguage));
    // The second call works on the rows that already exist. It has to renew their unit texts, as
    // the language was loaded after the first call.
    d->CreateControls(&DisplayAxes);
    EXPECT_EQ(d->GetAxisUnit(3)->GetLabel(), wxString::FromUTF8("\xC2\xB0"));
    wxString unit;
    FormatCoordUnit(&unit, 3);
    EXPECT_EQ(unit, wxString::FromUTF8("\xC2\xB0"));
    LoadLanguage("");

    Assign(9); // the assignment changed: rows and letters follow, fonts stay
    d->CreateControls(&DisplayAxes);
    EXPECT_EQ(d->GetFontSize(), 10);
    EXPECT_EQ(d->GetUnitFont().GetPointSize(), 6);
    EXPECT_TRUE(d->GetAxisValue(8)->IsShown());
    EXPECT_EQ(d->GetAxisLabel(8)->GetLabel(), "W");
    // The computed size is now 10, yet the field made by the first call still has its 20 point
    // font. GetFontSize tells the size for the current axis count, not the font of an existing
    // widget.
    EXPECT_EQ(d->GetAxisValue(0)->GetFont().GetPointSize(), 20);

    // Font sizes by the number of axes.
    const int sizes[] = {20, 20, 20, 20, 18, 15, 12, 11, 10};
    // The table is indexed by n - 1: one to four axes give 20, five give sizes[4] = 18, nine give
    // sizes[8] = 10.
    for (int n = 1; n <= 9; ++n) {
        Assign(n);
        d->CreateControls(&DisplayAxes);
        EXPECT_EQ(d->GetFontSize(), sizes[n - 1]) << n;
    }
}

TEST_F(CoordDisplayTest, ValuesUnitsAndColours)
{
    auto d = Make(CoordDisplay::Program);
    d->CreateControls(&DisplayAxes);
    AxisVector p;
    // The return value tells whether the vector differs from the last one passed. A new AxisVector
    // equals the starting state, so nothing is updated.
    EXPECT_FALSE(d->UpdateValues(p)); // equal to the last one
    p[0] = 12.3456;
    EXPECT_TRUE(d->UpdateValues(p));
    EXPECT_EQ(d->GetAxisValue(0)->GetValue(), "12.346");
    p[6] = 5; // a hidden axis: true, no field changed
    EXPECT_TRUE(d->UpdateValues(p));
    EXPECT_EQ(d->GetAxisValue(6)->GetValue(), "0.000");

    // Only linear axes are converted. Axis 0 shows 25.4 / 25.4 = 1 with five decimals, while the
    // rotary axis 3 keeps 25.400 with three.
    GetGeneralParams().DisplayInch = true;
    p[0] = 25.4;
    p[3] = 25.4;
    EXPECT_TRUE(d->UpdateValues(p));
    EXPECT_EQ(d->GetAxisValue(0)->GetValue(), "1.00000");
    EXPECT_EQ(d->GetAxisValue(3)->GetValue(), "25.400");
    wxString unit;
    FormatCoordUnit(&unit, 0);
    EXPECT_EQ(unit, "inch");

    // Systems 0 and 3 share the machine colour and system 2 has the transform colour, so the
    // colour alone does not identify the system.
    d->SetCoordSystem(0);
    EXPECT_EQ(d->GetAxisValue(0)->GetBackgroundColour(), CoordColours::MachineCoord);
    d->SetCoordSystem(3);
    EXPECT_EQ(d->GetAxisValue(0)->GetBackgroundColour(), CoordColours::MachineCoord);
    d->SetCoordSystem(2);
    EXPECT_EQ(d->GetAxisValue(1)->GetBackgroundColour(), CoordColours::Transform);

    struct Case {
        double percent;
        int bar;
        const char* text;
        bool warn;
    } cases[] = {{100.0, 100, "100%", false}, {100.5, 100, "101%", true}, {180, 150, "180%", true}, {0, 0, "0%", false},
                 // a load no controller gives: the bar empty or full, never an undefined cast
                 {std::nan(""), 0, "0%", false}, {1e300, 150, "2147483647%", true}};
    // Bar, text and colour have separate rules. 180 stops the bar at 150 but still reads "180%";
    // 100.5 leaves the bar at 100, rounds the text to "101%" and warns, since the warning starts
    // just above 100. The text for 1e300 ends at the largest 32-bit int.
    for (const Case& c : cases) {
        d->SetOverridePercent(c.percent);
        EXPECT_EQ(d->GetLoadGauge()->GetValue(), c.bar);
        EXPECT_EQ(d->GetLoadText()->GetLabel(), c.text);
        EXPECT_EQ(d->GetLoadGauge()->GetForegroundColour(), c.warn ? CoordColours::Warn : CoordColours::Ok);
    }
    d->SetInfoValue1(1234.56);
    EXPECT_EQ(d->GetInfoValue(0)->GetValue(), "1234.6");
    d->HighlightInfo2(true);
    EXPECT_EQ(d->GetInfoValue(1)->GetBackgroundColour(), CoordColours::Highlight);
    d->ShowRows(true, true, false, true);
    EXPECT_TRUE(d->IsRowShown(0));
    EXPECT_FALSE(d->IsRowShown(2));
    frame->Show();
    page->Layout();
    qvtest::SaveScreenshot(frame, "panels_coorddisplay_program");
}

TEST_F(CoordDisplayTest, SharedIdsReachTheHandlers)
{
    auto program = Make(CoordDisplay::Program);
    program->CreateControls(&DisplayAxes);
    // A second display on its own page lives beside the first and uses equal window ids, so an id
    // tells the axis but not the display.
    wxFlexGridSizer* other = new wxFlexGridSizer(4);
    wxPanel* second = new wxPanel(frame);
    second->SetSizer(other);
    CoordDisplay custom(second, other, [this](wxCommandEvent& e) { clicked = CoordAxisFromWindowId(e.GetId()); },
                        nullptr, CoordDisplay::Custom);
    custom.CreateControls(&DisplayAxes);
    EXPECT_EQ(custom.GetAxisButton(1)->GetId(), program->GetAxisButton(1)->GetId());
    EXPECT_EQ(CoordAxisFromWindowId(custom.GetAxisButton(1)->GetId()), 1);
    EXPECT_EQ(CoordAxisFromWindowId(program->GetAxisValue(2)->GetId()), 2);
    EXPECT_EQ(CoordAxisFromWindowId(12345), -1);
    wxCommandEvent ev(wxEVT_BUTTON, custom.GetAxisButton(1)->GetId());
    custom.GetAxisButton(1)->GetEventHandler()->ProcessEvent(ev);
    EXPECT_EQ(clicked, 1);
    // The id has to be set by hand, because the handler works out the axis from the event's id and
    // from nothing else.
    wxMouseEvent dbl(wxEVT_LEFT_DCLICK);
    dbl.SetId(program->GetAxisValue(2)->GetId());
    program->GetAxisValue(2)->GetEventHandler()->ProcessEvent(dbl);
    EXPECT_EQ(clicked, 102);
    EXPECT_EQ(custom.GetInfoValue(0), nullptr); // no info rows on this kind
}

TEST_F(CoordDisplayTest, WaterjetAndDiagnostics)
{
    // Set before CreateControls, which picks the spindle row's label and unit from the machine
    // type.
    GetGeneralParams().MachineType = 6;
    auto jog = Make(CoordDisplay::JogSetup);
    jog->CreateControls(&DisplayAxes);
    EXPECT_EQ(jog->GetSpindleLabel()->GetLabel(), "P");
    EXPECT_EQ(jog->GetSpindleUnit()->GetLabel(), "bar");

    wxFrame* diagFrame = new wxFrame(nullptr, wxID_ANY, "Diagnostics", wxDefaultPosition, wxSize(800, 400));
    wxPanel* diagPage = new wxPanel(diagFrame);
    // Eight columns for eight headings: the headings fill the first grid row exactly, so the axis
    // rows start on a new one.
    wxFlexGridSizer* diagGrid = new wxFlexGridSizer(8);
    for (const char* h : {"", "", "", "", "Limit-", "Home", "Limit+", "Ready"})
        diagGrid->Add(new wxStaticText(diagPage, wxID_ANY, h), 0, wxALL, 5);
    diagPage->SetSizer(diagGrid);
    CoordDisplay diag(diagPage, diagGrid, nullptr, nullptr, CoordDisplay::Diagnostics);
    diag.CreateControls(&AllAxes);
    EXPECT_EQ(diag.GetAxisButton(0)->GetLabel(), "Home");
    EXPECT_TRUE(diag.GetLed(3, 2)->IsShown());
    EXPECT_FALSE(diag.GetLed(3, 5)->IsShown());
    EXPECT_FALSE(diag.GetLed(0, 0)->IsOn());
    diag.UpdateAxisLeds(); // no machine: every input inactive
    EXPECT_FALSE(diag.GetLed(1, 0)->IsOn());
    // Lit by hand first, so the next check proves that the update switches an LED off and does not
    // merely leave it dark.
    diag.GetLed(1, 0)->SwitchOn();
    diag.UpdateAxisLeds();
    EXPECT_FALSE(diag.GetLed(1, 0)->IsOn());
    diag.EnableAxes(false);
    EXPECT_FALSE(diag.GetAxisButton(0)->IsEnabled());
    // These two are lit only to show both LED states in the screenshot.
    diag.GetLed(0, 1)->SwitchOn();
    diag.GetLed(3, 0)->SwitchOn();
    diagFrame->Show();
    diagPage->Layout();
    qvtest::SaveScreenshot(diagFrame, "panels_coorddisplay_diagnostics");
    diagFrame->Destroy();
}
