// "PWM Output Calibration": the operator drives the spindle's PWM output
// (output signal 5) by hand with a coarse and a fine slider, sees the
// spindle speed, duty and voltage the setting stands for, switches the
// spindle output (signal 3) and records the calibration line: the speeds
// and duties at both ends of the range, the converter's full-scale voltage
// and the inversion of the signal.  Every change goes at once to the current
// back end.  GUI thread only.
#pragma once
#include <wx/dialog.h>

class wxCheckBox;
class wxSlider;
class wxTextCtrl;

// The calibration line and its rules, plain data.
struct PwmLimits {
    double minS = 0, maxS = 24000;    // spindle speed at the two ends
    double minPwm = 0, maxPwm = 100;  // duty in percent at the two ends
    double maxV = 10;                 // full-scale voltage

    // Stored limits that make no line are replaced by defaults.
    void Repair();
    // After a minimum changed: the maxima move up (true when one changed).
    bool AdjustMaxima();
    // After a maximum changed: the minima move down.
    bool AdjustMinima();

    struct Output {
        double speed, duty, voltage;
    };
    // The output of the slider values (coarse 0..1000, fine -100..100).
    Output At(int coarse, int fine) const;
};

class CalibPwmDialog : public wxDialog {
public:
    CalibPwmDialog(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize);

    // Stores the six values into the general parameters and writes
    // "ParameterTable.txt"; false when the file could not be written.
    bool SaveCalibration();
    void UpdateOutput();
    void ReadLimits();
    void ShowLimits();
    void AdjustMaxima();
    void AdjustMinima();
    // Leaves the machine as it was before the dialog on every way out:
    // spindle output and its M3 bit off, PWM at 0 %, the engraver's bias
    // back; after Cancel also the inversion as it was at opening.
    void Finish(bool saved);

    // Handlers (public so that tests can drive the dialog).
    void OnCoarseSlider(wxCommandEvent& event);
    void OnFineSlider(wxCommandEvent& event);
    void OnStep(wxCommandEvent& event);
    void OnM3Check(wxCommandEvent& event);
    void OnMinimumEnter(wxCommandEvent& event);
    void OnMaximumEnter(wxCommandEvent& event);
    void OnVoltageEnter(wxCommandEvent& event);
    void OnTakeMinPwm(wxCommandEvent& event);
    void OnTakeMaxPwm(wxCommandEvent& event);
    void OnInvertCheck(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    wxSlider* GetCoarse() const { return m_coarse; }
    wxSlider* GetFine() const { return m_fine; }
    wxTextCtrl* GetField(const wxString& name) const;
    wxCheckBox* GetInvertBox() const { return m_invert; }
    wxCheckBox* GetM3Box() const { return m_m3; }
    const PwmLimits& GetLimits() const { return m_limits; }

private:
    PwmLimits m_limits;
    bool m_engraver = false;
    bool m_invertAtOpening = false;
    bool m_finished = false;
    wxSlider* m_coarse = nullptr;
    wxSlider* m_fine = nullptr;
    wxCheckBox* m_m3 = nullptr;
    wxCheckBox* m_invert = nullptr;
    wxTextCtrl* m_minS = nullptr;
    wxTextCtrl* m_maxS = nullptr;
    wxTextCtrl* m_minPwm = nullptr;
    wxTextCtrl* m_maxPwm = nullptr;
    wxTextCtrl* m_maxV = nullptr;
    wxTextCtrl* m_showS = nullptr;
    wxTextCtrl* m_showPwm = nullptr;
    wxTextCtrl* m_showV = nullptr;
    wxWindow* m_steps[4] = {};
    wxWindow* m_takeMin = nullptr;
    wxWindow* m_takeMax = nullptr;
};
