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

// What the three validators share: the range, the keystroke filter, the
// clamp at focus loss and the data transfer of a number of type T.  The
// subclass gives the number's text form (parse and format) and its digits.
template <typename T>
class RangeValidator : public wxValidator {
public:
    bool Validate(wxWindow*) override { return true; }
    bool TransferToWindow() override;
    bool TransferFromWindow() override;

    void SetRange(T min, T max)
    {
        m_min = min;
        m_max = max;
        RangeChanged();
    }
    T GetMin() const { return m_min; }
    T GetMax() const { return m_max; }

    // The keystroke test: `ch` typed at `pos` into `text`.
    bool IsCharAcceptable(const wxString& text, long pos, wxChar ch) const;

protected:
    explicit RangeValidator(T* target) : m_target(target) {}
    RangeValidator(const RangeValidator& other) = default;

    // The text form: the strict reading (the whole text is a number), the
    // lenient one of the focus loss (0 when it is none) and the display.
    virtual bool TryParse(wxString text, T* v) const = 0;
    virtual T Parse(const wxString& text) const = 0;
    virtual wxString Format(T v) const = 0;
    virtual bool IsDigit(wxChar ch) const = 0;
    // A key that is neither the sign nor a digit (the decimal separator).
    virtual bool IsOtherCharAcceptable(const wxString& text, long pos, wxChar ch) const;
    // After a change of the range.
    virtual void RangeChanged() {}

    void OnChar(wxKeyEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    wxTextCtrl* GetTextCtrl() const;
    bool InRange(T v) const;

    T m_min = 0;
    T m_max = std::numeric_limits<T>::max();
    T* m_target;

    wxDECLARE_EVENT_TABLE();
};

extern template class RangeValidator<double>;
extern template class RangeValidator<int>;

class FloatValidator : public RangeValidator<double> {
public:
    explicit FloatValidator(double* target = nullptr) : RangeValidator(target) {}
    FloatValidator(const FloatValidator& other) = default;

    wxObject* Clone() const override { return new FloatValidator(*this); }

    void SetMin(double min) { m_min = min; }
    void SetMax(double max) { m_max = max; }

protected:
    bool TryParse(wxString text, double* v) const override;
    double Parse(const wxString& text) const override;
    wxString Format(double v) const override;
    bool IsDigit(wxChar ch) const override { return ch >= '0' && ch <= '9'; }
    bool IsOtherCharAcceptable(const wxString& text, long pos, wxChar ch) const override;

private:
    wxDECLARE_DYNAMIC_CLASS(FloatValidator);
};

class IntValidator : public RangeValidator<int> {
public:
    explicit IntValidator(int* target = nullptr) : RangeValidator(target) {}
    IntValidator(const IntValidator& other) = default;

    wxObject* Clone() const override { return new IntValidator(*this); }

protected:
    bool TryParse(wxString text, int* v) const override;
    int Parse(const wxString& text) const override;
    wxString Format(int v) const override;
    bool IsDigit(wxChar ch) const override { return ch >= '0' && ch <= '9'; }

private:
    wxDECLARE_DYNAMIC_CLASS(IntValidator);
};

class HexValidator : public RangeValidator<int> {
public:
    explicit HexValidator(int* target = nullptr) : RangeValidator(target) {}
    HexValidator(const HexValidator& other) = default;

    wxObject* Clone() const override { return new HexValidator(*this); }

    // Both SetMax and SetRange recompute the digits shown: 2 below 256, 4
    // below 65536, else 8.
    void SetMax(int max)
    {
        m_max = max;
        RangeChanged();
    }
    int GetDigits() const { return m_digits; }

protected:
    bool TryParse(wxString text, int* v) const override;
    int Parse(const wxString& text) const override;
    wxString Format(int v) const override;
    bool IsDigit(wxChar ch) const override { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F'); }
    void RangeChanged() override;

private:
    int m_digits = 8;

    wxDECLARE_DYNAMIC_CLASS(HexValidator);
};

// The installers: build the validator for `target`, set the range and hand
// it to the window (which keeps a copy).
void SetFloatValidator(wxWindow* window, double min, double max, double* target);
void SetIntValidator(wxWindow* window, int min, int max, int* target);
void SetHexValidator(wxWindow* window, int min, int max, int* target);

// The number of a field as its validator's range admits it (ParseDouble or
// ParseInt, then clamped like the focus loss does); without a range
// validator the number as it reads.  A float field's "nan" or "inf" reads
// as 0, like any other text that is no number.
double FloatFieldValue(wxTextCtrl* field);
int IntFieldValue(wxTextCtrl* field);
