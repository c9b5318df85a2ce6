// "Test PWM output": the operator drives the PWM output (output signal 5,
// the spindle speed or an engraver's tool power) by hand with a slider of
// 0..100 percent.  Every slider event sends the slider's value through the
// current back end; the simulated machine ignores it.  While the dialog
// exists an engraver's PWM bias is off: the constructor switches it off and
// sets the output to 0 %, the destructor sets the output to 0 % and the bias
// back to "LaserBias".  GUI thread only.
#pragma once
#include <wx/dialog.h>

class wxPanel;
class wxSlider;

class TestPwmDialog : public wxDialog {
public:
    // The id, position and size are not used: the dialog takes its own.
    TestPwmDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize);
    ~TestPwmDialog() override;

    // Any scroll or value change of the slider: its value becomes the duty.
    void OnSliderChange(wxCommandEvent& event);

    wxSlider* GetSlider() const { return m_slider; }

    // The output the dialog drives.
    static constexpr int PwmSignal = 5;

private:
    wxPanel* m_panel = nullptr;
    wxSlider* m_slider = nullptr;
};
