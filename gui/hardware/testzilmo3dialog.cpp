/*
 * Tests the first handset by polling its keys and wheel and answering on its LEDs and display.
 * Each poll reads the inputs, lets the key latch take at most one new press, sends the latched LED
 * word, then reads the wheel count and sends it with the key state as text. The on-screen LEDs
 * follow the keys held now, whereas the handset LED stays with the last key taken. The display is
 * cleared before and after the modal loop.
 */
#include "gui/hardware/testzilmo3dialog.h"

#include "gui/widgets/kwxangularmeter.h"
#include "gui/widgets/wxled.h"

#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/sizer.h>

using namespace zilmo3;

TestZilmo3Dialog::TestZilmo3Dialog(wxWindow* parent, wxWindowID, const wxPoint&, const wxSize&)
    : ModuleTestDialog(parent, _("Handwheel test"), PollPeriodMs)
{
    auto* panel = new wxPanel(this);
    auto* grid = new wxGridBagSizer(10, 10);
    m_wheel = new kwxAngularMeter(panel, wxID_ANY, wxDefaultPosition, wxSize(86, 89));
    // The 400 wheel positions are spread over one full turn of the needle, from -90 to 270
    // degrees.
    m_wheel->SetRange(0, 399);
    m_wheel->SetAngle(-90, 270);
    m_wheel->SetSectorColor(0, *wxWHITE);
    m_wheel->SetValueText(false);

    const wxColour grey(128, 128, 128);
    for (int i = 0; i < kLedCount; ++i) {
        const bool enable = i == kEnable;
        m_leds[size_t(i)] = new wxLed(panel, wxID_ANY, grey, enable ? wxColour(255, 64, 0) : wxColour(255, 255, 0),
                                      enable ? wxColour(64, 0, 0) : wxColour(64, 64, 0));
    }
    struct Cell {
        wxWindow* window;
        int row, col, span;
    };
    // Row, column and column span in a grid four columns wide. The wheel covers columns 0 to 2
    // beside the enable LED; cells must not overlap.
    const Cell cells[] = {
        {m_wheel, 0, 0, 3},           {m_leds[kEnable], 0, 3, 1},  {m_leds[kPark], 1, 0, 1},
        {m_leds[kCoolant], 1, 1, 1},  {m_leds[kMacro1], 1, 2, 1},  {m_leds[kMacro2], 1, 3, 1},
        {m_leds[kAxis], 2, 0, 2},     {m_leds[kZero], 2, 2, 2},    {m_leds[kSpeed], 3, 0, 1},
        {m_leds[kStart], 3, 3, 1},    {m_leds[kFeed], 4, 0, 2},    {m_leds[kSpindle], 4, 2, 2},
    };
    for (const Cell& c : cells)
        grid->Add(c.window, wxGBPosition(c.row, c.col), wxGBSpan(1, c.span), wxALL | wxALIGN_CENTER, 5);
    panel->SetSizer(grid);

    auto* buttons = new wxStdDialogButtonSizer;
    buttons->AddButton(new wxButton(this, wxID_OK, _("Done")));
    buttons->Realize();
    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(panel, 1, wxALL | wxEXPAND, 5);
    top->Add(buttons, 0, wxALL | wxALIGN_CENTER, 5);
    SetSizerAndFit(top);
    for (wxLed* led : m_leds)
        led->SwitchOff();
}

int TestZilmo3Dialog::RunTest(uint32_t handle)
{
    m_keys.Restart();
    const std::vector<uint8_t> clear = ClearRecord();
    // The parameter is used because m_handle is set only inside RunModal.
    m_link->UpdateDisplay(handle, 0, clear.data(), int(clear.size()));
    const int result = RunModal(handle);
    // The timer is stopped by now, so no poll can light an LED or write text after this.
    m_link->SetOutputs(handle, 0);
    m_link->UpdateDisplay(handle, 0, clear.data(), int(clear.size()));
    return result;
}

void TestZilmo3Dialog::Poll()
{
    // If the read fails, the key word stays 0: the latch takes no key, and the last LED word is
    // sent again.
    uint32_t keys = 0;
    uint32_t word = 0;
    if (m_link->GetInputs(m_handle, word)) {
        keys = KeyWord(word);
        for (int i = 0; i < kLedCount; ++i)
            UpdateLed(m_leds[size_t(i)], PinSet(keys, kLedPin[size_t(i)]));
        // Enable panic greys the enable LED whatever the enable key does.
        if (PinSet(keys, kEnablePanicPin))
            m_leds[kEnable]->Disable();
        else
            m_leds[kEnable]->Enable();
    }
    m_keys.Take(keys);
    m_link->SetOutputs(m_handle, m_keys.latched);

    // A failed read leaves the needle where it was but shows 000 in the text. With a count of 850
    // the needle stands at 50 while the text shows 850.
    int32_t count = 0;
    if (m_link->GetValues(m_handle, &count, 1))
        m_wheel->SetValue(WheelGauge(count));
    else
        count = 0;
    const std::vector<uint8_t> text = TextRecord(m_keys.keyState, count);
    m_link->UpdateDisplay(m_handle, kTextWord, text.data(), int(text.size()));
}
