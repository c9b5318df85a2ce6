// "Handset4 test": the test of the second handset model (product code 6).
// It polls the module every 50 ms: one on-screen LED per key, the feed and
// spindle override knobs and the jog-speed selector on needle gauges, and
// the handset LEDs lit while their keys are held.  It talks only to the
// module whose handle RunTest gets.  GUI thread only.
#pragma once
#include "gui/hardware/moduletestdialog.h"

#include <array>

class kwxAngularMeter;

class TestZilmo4Dialog : public ModuleTestDialog {
public:
    // The id, position and size are not used: the dialog takes its own.
    TestZilmo4Dialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                     const wxSize& size = wxDefaultSize);

    // Runs the test modally for the module; afterwards all handset outputs
    // are off.  The modal result.
    int RunTest(uint32_t handle);

    wxLed* GetLed(zilmo4::Led led) const { return m_leds[led]; }
    kwxAngularMeter* GetFeedGauge() const { return m_feed; }
    kwxAngularMeter* GetJogSpeedGauge() const { return m_jogSpeed; }
    kwxAngularMeter* GetSpindleGauge() const { return m_spindle; }

    static constexpr int PollPeriodMs = 50;

private:
    void Poll() override;

    kwxAngularMeter* m_feed = nullptr;
    kwxAngularMeter* m_jogSpeed = nullptr;
    kwxAngularMeter* m_spindle = nullptr;
    std::array<wxLed*, zilmo4::kLedCount> m_leds{};
};
