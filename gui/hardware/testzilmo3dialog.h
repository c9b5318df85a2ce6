// "Handwheel test": the test of the first handset model (product code 5).
// It polls the module every 50 ms: one on-screen LED per key, the wheel
// count on a needle gauge, the handset LED latched by the last key taken and
// the key state and count on the handset's display.  It talks only to the
// module whose handle RunTest gets (never the I/O mapping or a machine).
// GUI thread only.
#pragma once
#include "gui/hardware/moduletestdialog.h"

#include <array>

class kwxAngularMeter;

class TestZilmo3Dialog : public ModuleTestDialog {
public:
    // The id, position and size are not used: the dialog takes its own.
    TestZilmo3Dialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize);

    // Runs the test modally for the module; afterwards all handset outputs
    // are off and the display is cleared.  The modal result.
    int RunTest(uint32_t handle);

    wxLed* GetLed(zilmo3::Led led) const { return m_leds[led]; }
    kwxAngularMeter* GetWheelGauge() const { return m_wheel; }
    const zilmo3::KeyLatch& GetKeys() const { return m_keys; }

    static constexpr int PollPeriodMs = 50;

private:
    void Poll() override;

    zilmo3::KeyLatch m_keys;
    kwxAngularMeter* m_wheel = nullptr;
    std::array<wxLed*, zilmo3::kLedCount> m_leds{};
};
