// Range validators of the numeric dialog fields.  A validator filters
// keystrokes (only text that forms a number in the range can be typed; a
// refused key rings the bell), rewrites and clamps the field when it loses
// the focus, and moves the value between the field and its variable when
// the dialog transfers its data.  No message is ever shown: a value that
// cannot be transferred fails the transfer, which keeps the dialog open.
//
// While typing, every value between 0 and the range is let through (so 1
// and 15 can be typed on the way to 150 in a field of 100..500); the value
// itself always ends in [min, max]: the focus loss clamps it, and so does
// the data transfer, so a number below the minimum never reaches the
// variable.  The window must be a wxTextCtrl (myTextCtrl included).
#pragma once
#include <limits>
#include <wx/textctrl.h>
#include <wx/validate.h>

class FloatValidator : public wxValidator {
public:
    explicit FloatValidator(double* target = nullptr) : m_target(target) {}
    FloatValidator(const FloatValidator& other) = default;

    wxObject* Clone() const override { return new FloatValidator(*this); }
    bool Validate(wxWindow*) override { return true; }
    bool TransferToWindow() override;
    bool TransferFromWindow() override;

    void SetMin(double min) { m_min = min; }
    void SetMax(double max) { m_max = max; }
    void SetRange(double min, double max)
    {
        m_min = min;
        m_max = max;
    }
    double GetMin() const { return m_min; }
    double GetMax() const { return m_max; }

    // The keystroke test: `ch` typed at `pos` into `text`.
    bool IsCharAcceptable(const wxString& text, long pos, wxChar ch) const;

private:
    void OnChar(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    wxTextCtrl* GetTextCtrl() const;
    bool InRange(double v) const;

    double m_min = 0.0;
    double m_max = std::numeric_limits<double>::max();
    double* m_target;

    wxDECLARE_EVENT_TABLE();
    wxDECLARE_DYNAMIC_CLASS(FloatValidator);
};

class IntValidator : public wxValidator {
public:
    explicit IntValidator(int* target = nullptr) : m_target(target) {}
    IntValidator(const IntValidator& other) = default;

    wxObject* Clone() const override { return new IntValidator(*this); }
    bool Validate(wxWindow*) override { return true; }
    bool TransferToWindow() override;
    bool TransferFromWindow() override;

    void SetRange(int min, int max)
    {
        m_min = min;
        m_max = max;
    }
    int GetMin() const { return m_min; }
    int GetMax() const { return m_max; }

    bool IsCharAcceptable(const wxString& text, long pos, wxChar ch) const;

private:
    void OnChar(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    wxTextCtrl* GetTextCtrl() const;
    bool InRange(int v) const;

    int m_min = 0;
    int m_max = 2147483647;
    int* m_target;

    wxDECLARE_EVENT_TABLE();
    wxDECLARE_DYNAMIC_CLASS(IntValidator);
};

class HexValidator : public wxValidator {
public:
    explicit HexValidator(int* target = nullptr) : m_target(target) {}
    HexValidator(const HexValidator& other) = default;

    wxObject* Clone() const override { return new HexValidator(*this); }
    bool Validate(wxWindow*) override { return true; }
    bool TransferToWindow() override;
    bool TransferFromWindow() override;

    // Both recompute the digits shown: 2 below 256, 4 below 65536, else 8.
    void SetRange(int min, int max);
    void SetMax(int max);
    int GetMin() const { return m_min; }
    int GetMax() const { return m_max; }
    int GetDigits() const { return m_digits; }

    bool IsCharAcceptable(const wxString& text, long pos, wxChar ch) const;

private:
    void OnChar(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    wxTextCtrl* GetTextCtrl() const;
    bool InRange(int v) const;

    int m_min = 0;
    int m_max = 2147483647;
    int m_digits = 8;
    int* m_target;

    wxDECLARE_EVENT_TABLE();
    wxDECLARE_DYNAMIC_CLASS(HexValidator);
};

// The installers: build the validator for `target`, set the range and hand
// it to the window (which keeps a copy).
void SetFloatValidator(wxWindow* window, double min, double max, double* target);
void SetIntValidator(wxWindow* window, int min, int max, int* target);
void SetHexValidator(wxWindow* window, int min, int max, int* target);
