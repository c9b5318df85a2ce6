/*
 * Tests the second handset by showing its keys, two knobs and selector on screen and lighting the
 * handset's LEDs while keys are held. Each poll derives the LED word afresh from the keys it has
 * just read, so nothing is latched between polls. The inputs and the values are read separately,
 * and one failing does not stop the other from being shown. No display records are sent, so ending
 * the test only has to switch the outputs off.
 */
#include "gui/hardware/testzilmo4dialog.h"

#include "gui/widgets/kwxangularmeter.h"
#include "gui/widgets/wxled.h"

#include <wx/button.h>
#include <wx/panel.h>
#include <wx/sizer.h>

using namespace zilmo4;

TestZilmo4Dialog::TestZilmo4Dialog(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&)
    : ModuleTestDialog(parent, _("Handset4 test"), PollPeriodMs)
{
    auto* panel = new wxPanel(this);
    const wxSize gaugeSize = panel->ConvertDialogToPixels(wxSize(35, 35));
    auto gauge = [&](int min, int max, int start, int end) {
        auto* g = new kwxAngularMeter(panel, wxID_ANY, wxDefaultPosition, gaugeSize);
        g->SetMinSize(gaugeSize);
        g->SetRange(min, max);
        g->SetAngle(start, end);
        g->SetSectorColor(0, *wxWHITE);
        return g;
    };
    // The knob gauges spread 0 to 100 over 270 degrees; the selector gauge spreads its eight
    // positions over 180 degrees, about 26 degrees a step.
    m_feed = gauge(0, 100, -45, 225);
    m_jogSpeed = gauge(1, 8, 0, 180);
    m_spindle = gauge(0, 100, -45, 225);
    // The selector's scale starts at 1, so the needle is put there until the first values arrive.
    m_jogSpeed->SetValue(1);
    for (wxLed*& led : m_leds)
        led = new wxLed(panel, wxID_ANY, wxColour(128, 128, 128), wxColour(255, 64, 0), wxColour(64, 0, 0));

    auto* gauges = new wxFlexGridSizer(3);
    gauges->Add(m_feed, 0, wxALL | wxALIGN_CENTER, 5);
    gauges->Add(m_jogSpeed, 0, wxALL | wxALIGN_CENTER, 5);
    gauges->Add(m_spindle, 0, wxALL | wxALIGN_CENTER, 5);
    // The two empty cells push the enable LED into the third column, below the spindle gauge.
    gauges->AddSpacer(0);
    gauges->AddSpacer(0);
    gauges->Add(m_leds[kEnable], 0, wxALL | wxALIGN_RIGHT, panel->ConvertDialogToPixels(wxSize(10, 0)).x);

    // The keys as they lie on the handset.
    const int rowGap = panel->ConvertDialogToPixels(wxSize(0, 10)).y;
    auto* keys = new wxFlexGridSizer(5, 4, rowGap, 0);
    // The entries are LED indices. Since 0 is a real LED (kMacro1), -1 marks an empty cell, which
    // still needs a spacer to keep the later keys in their columns.
    const int layout[5][4] = {{kMacro1, kMacro2, kStart, kExhaust},
                              {kPark, kZero, kHome, kMeasure},
                              {-1, kYPlus, -1, kZPlus},
                              {kXMinus, -1, kXPlus, -1},
                              {-1, kYMinus, -1, kZMinus}};
    for (const auto& row : layout)
        for (int led : row) {
            if (led < 0)
                keys->AddSpacer(0);
            else
                keys->Add(m_leds[size_t(led)], 0, wxALL | wxALIGN_CENTER, 5);
        }
    for (int i = 0; i < 4; ++i)
        keys->AddGrowableCol(i);
    for (int i = 0; i < 5; ++i)
        keys->AddGrowableRow(i);

    auto* buttons = new wxStdDialogButtonSizer;
    // The button belongs to the panel, but its click event propagates up to the dialog, which ends
    // the modal loop with wxID_OK.
    buttons->AddButton(new wxButton(panel, wxID_OK, _("Done")));
    buttons->Realize();
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(gauges, 0, wxALL | wxALIGN_CENTER, 5);
    column->Add(keys, 1, wxALL | wxEXPAND, 5);
    column->Add(buttons, 0, wxALL | wxALIGN_CENTER, 5);
    panel->SetSizer(column);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(panel, 1, wxEXPAND);
    SetSizerAndFit(top);
    for (wxLed* led : m_leds)
        led->SwitchOff();
}

int TestZilmo4Dialog::RunTest(uint32_t handle)
{
    const int result = RunModal(handle);
    m_link->SetOutputs(handle, 0);
    return result;
}

void TestZilmo4Dialog::Poll()
{
    // If the read fails, the on-screen LEDs keep their state, but the key word of 0 turns the
    // handset's LEDs off below.
    uint32_t keys = 0;
    uint32_t word = 0;
    if (m_link->GetInputs(m_handle, word)) {
        keys = KeyWord(word);
        for (int i = 0; i < kLedCount; ++i)
            UpdateLed(m_leds[size_t(i)], KeyHeld(keys, kLedPin[size_t(i)]));
    }
    // Six values are requested because the knobs and the selector sit at indices 3 to 5; the first
    // three are not used. A knob value of 497 is rounded to 50, and selector value 7 shows as 8.
    int32_t values[6] = {};
    if (m_link->GetValues(m_handle, values, 6)) {
        m_feed->SetValue(KnobGauge(values[3]));
        m_spindle->SetValue(KnobGauge(values[4]));
        m_jogSpeed->SetValue(SelectorGauge(values[5]));
    }
    m_link->SetOutputs(m_handle, OutputWord(keys));
}
