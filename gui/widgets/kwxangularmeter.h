// A needle gauge of our own: a round scale from a start angle to an end
// angle (degrees, counter-clockwise from the positive x axis, as drawn on
// screen) for the values from the range minimum to its maximum, with a
// number of labelled ticks, coloured sectors and a needle at the value last
// set.  The rotation dialog shows angles on it.
//
// GUI thread only.
#pragma once
#include <wx/colour.h>
#include <wx/window.h>

#include <vector>

class kwxAngularMeter : public wxWindow {
public:
    kwxAngularMeter(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize);
    ~kwxAngularMeter() override = default;

    void SetNumTick(int n);
    void SetRange(int min, int max);
    void SetAngle(int start, int end);
    // Sector n (0..9) of the scale.
    void SetSectorColor(int n, const wxColour& colour);
    void SetNumSectors(int n);
    void SetValue(int value);
    // The value as text in the lower half of the scale (on by default).
    void SetValueText(bool shown);
    bool HasValueText() const { return valueText; }
    int GetValue() const { return value; }

    // The screen angle of the needle for a value (degrees).
    double NeedleAngle(int value) const;

private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);

    int numTicks = 3;
    int rangeMin = 0, rangeMax = 100;
    int angleStart = 180, angleEnd = 0;
    int numSectors = 1;
    std::vector<wxColour> sectors;
    int value = 0;
    bool valueText = true;
};
