#include "gui/widgets/validators.h"

#include <cmath>
#include <type_traits>
#include <wx/numformatter.h>
#include <wx/utils.h>

#include "config/formatting.h"

#include <cmath>
#include <type_traits>

wxIMPLEMENT_DYNAMIC_CLASS(FloatValidator, wxValidator);
wxIMPLEMENT_DYNAMIC_CLASS(IntValidator, wxValidator);
wxIMPLEMENT_DYNAMIC_CLASS(HexValidator, wxValidator);

wxBEGIN_EVENT_TABLE_TEMPLATE1(RangeValidator, wxValidator, T)
    EVT_CHAR(RangeValidator<T>::OnChar)
    EVT_KILL_FOCUS(RangeValidator<T>::OnKillFocus)
wxEND_EVENT_TABLE()

namespace {

// The keystroke rule: every value between 0 and the range passes.
template <typename T>
bool WidenedRange(T v, T min, T max)
{
    return (min <= v && v <= max) || (min > 0 && 0 <= v && v <= max) || (max < 0 && min <= v && v <= 0);
}

// "nan" and "inf" are no numbers to a field.
template <typename T>
bool IsNoNumber(T v)
{
    if constexpr (std::is_floating_point_v<T>)
        return !std::isfinite(v);
    else
        return false;
}

template <typename T>
T Clamp(T v, T min, T max)
{
    // "nan" or "inf" (pasted, or read from a file) is no number to a field:
    // it reads as 0, which is then held in the range like any other value.
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(v))
            v = T(0);
    if (v < min)
        v = min;
    if (v > max)
        v = max;
    return v;
}

bool CanInsertMinus(const wxString& text, long pos)
{
    return pos == 0 && !text.StartsWith("-");
}

wxString InsertChar(const wxString& text, long pos, wxChar ch)
{
    wxString r = text;
    r.insert(static_cast<size_t>(pos), 1, ch);
    return r;
}

// The control's text with the selection removed, and where the character
// would go in it.
wxString TextWithoutSelection(wxTextCtrl* ctrl, long& pos)
{
    wxString text = ctrl->GetValue();
    pos = ctrl->GetInsertionPoint();
    long from = 0, to = 0;
    ctrl->GetSelection(&from, &to);
    if (to > from && from >= 0 && static_cast<size_t>(to) <= text.length()) {
        text.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
        if (pos >= to)
            pos -= to - from;
        else if (pos > from)
            pos = from;
    }
    if (pos < 0)
        pos = 0;
    if (static_cast<size_t>(pos) > text.length())
        pos = static_cast<long>(text.length());
    return text;
}

// The keystroke filter of the validators.
template <typename V>
void FilterChar(const V& v, wxTextCtrl* ctrl, wxKeyEvent& event)
{
    event.Skip(true);
    if (!ctrl)
        return;
    const int key = event.GetUnicodeKey();
    if (key <= 31 || key == 127)
        return; // no character: the control handles the key
    long pos = 0;
    const wxString text = TextWithoutSelection(ctrl, pos);
    if (!v.IsCharAcceptable(text, pos, static_cast<wxChar>(key))) {
        wxBell();
        event.Skip(false);
    }
}

// Writes `text` without a text event and keeps the modified state.
void Rewrite(wxTextCtrl* ctrl, const wxString& text)
{
    const bool modified = ctrl->IsModified();
    ctrl->ChangeValue(text);
    if (modified)
        ctrl->MarkDirty();
}

} // namespace

// --- RangeValidator --------------------------------------------------------------

template <typename T>
wxTextCtrl* RangeValidator<T>::GetTextCtrl() const
{
    // Also attached to other windows (a button): a checked cast, never a
    // static downcast.
    return dynamic_cast<wxTextCtrl*>(GetWindow());
}

template <typename T>
bool RangeValidator<T>::InRange(T v) const
{
    return WidenedRange(v, m_min, m_max);
}

template <typename T>
bool RangeValidator<T>::IsCharAcceptable(const wxString& text, long pos, wxChar ch) const
{
    if (ch == '-')
        return m_min < 0 && CanInsertMinus(text, pos);
    if (IsDigit(ch)) {
        T v = 0;
        return TryParse(InsertChar(text, pos, ch), &v) && InRange(v);
    }
    return IsOtherCharAcceptable(text, pos, ch);
}

template <typename T>
bool RangeValidator<T>::IsOtherCharAcceptable(const wxString&, long, wxChar) const
{
    return false;
}

template <typename T>
void RangeValidator<T>::OnChar(wxKeyEvent& event)
{
    FilterChar(*this, GetTextCtrl(), event);
}

template <typename T>
void RangeValidator<T>::OnKillFocus(wxFocusEvent& event)
{
    if (wxTextCtrl* ctrl = GetTextCtrl()) {
        const T typed = Parse(ctrl->GetValue());
        const T v = Clamp(typed, m_min, m_max);
        if (v != typed) {
            // A value pulled into the range is a change of the field: its
            // text event lets the dialog's record take the clamped number.
            const bool modified = ctrl->IsModified();
            ctrl->SetValue(Format(v));
            if (modified)
                ctrl->MarkDirty();
        } else {
            Rewrite(ctrl, Format(v));
        }
    }
    event.Skip(true);
}

template <typename T>
bool RangeValidator<T>::TransferToWindow()
{
    if (!m_target)
        return true;
    wxTextCtrl* ctrl = GetTextCtrl();
    if (!ctrl)
        return false;
    ctrl->SetValue(Format(*m_target));
    return true;
}

template <typename T>
bool RangeValidator<T>::TransferFromWindow()
{
    if (!m_target) {
        // The dialog reads the field itself after OK.  A number the operator
        // typed is pulled into the range as at focus loss: Return presses OK
        // with the focus still in the field, and 0 typed into a 1..10000
        // field would otherwise reach the dialog as 0.  A value the dialog
        // put there itself (no typing) stays as it was shown.
        wxTextCtrl* ctrl = GetTextCtrl();
        if (ctrl && ctrl->IsModified()) {
            const T typed = Parse(ctrl->GetValue());
            const T v = Clamp(typed, m_min, m_max);
            // "nan" or "inf" reads as 0 here, but the dialog reading the
            // text would get it as it stands: it is rewritten even when 0
            // lies in the range.
            T raw = 0;
            const bool nan = TryParse(ctrl->GetValue(), &raw) && IsNoNumber(raw);
            if (v != typed || nan) {
                ctrl->SetValue(Format(v));
                ctrl->MarkDirty();
            }
        }
        return true;
    }
    wxTextCtrl* ctrl = GetTextCtrl();
    if (!ctrl)
        return false;
    T v = 0;
    if (!TryParse(ctrl->GetValue(), &v) || !InRange(v))
        return false;
    // A value typed on the way into the range (between 0 and the range)
    // is clamped as at focus loss, never stored as it is.
    const T clamped = Clamp(v, m_min, m_max);
    if (clamped != v)
        Rewrite(ctrl, Format(clamped));
    *m_target = clamped;
    return true;
}

template class RangeValidator<double>;
template class RangeValidator<int>;

// --- FloatValidator ------------------------------------------------------------

bool FloatValidator::TryParse(wxString text, double* v) const { return TryParseDouble(text, v); }
// The field's reading: a text that is no number counts as 0, and so do
// "nan" and "inf" (ParseDouble reads them back, the form a file keeps them
// in): a NaN would pass every clamp and reach the dialog as the field's value.
double FloatValidator::Parse(const wxString& text) const
{
    const double v = ParseDouble(text);
    return std::isfinite(v) ? v : 0.0;
}
wxString FloatValidator::Format(double v) const { return FormatFixed(v, 9, true); }

bool FloatValidator::IsOtherCharAcceptable(const wxString& text, long pos, wxChar ch) const
{
    const wxChar sep = wxNumberFormatter::GetDecimalSeparator();
    if (ch != sep && ch != '.')
        return false;
    if (text.Find('.') != wxNOT_FOUND || text.Find(sep) != wxNOT_FOUND)
        return false;
    return pos != 0 || text.empty() || !text.StartsWith("-");
}

// --- IntValidator --------------------------------------------------------------

bool IntValidator::TryParse(wxString text, int* v) const { return TryParseInt(text, v); }
int IntValidator::Parse(const wxString& text) const { return ParseInt(text); }
wxString IntValidator::Format(int v) const { return IntToString(v); }

// --- HexValidator --------------------------------------------------------------

bool HexValidator::TryParse(wxString text, int* v) const { return TryParseHex(text, v); }
int HexValidator::Parse(const wxString& text) const { return ParseHex(text); }
wxString HexValidator::Format(int v) const { return FormatHex(v, m_digits); }

void HexValidator::RangeChanged()
{
    m_digits = m_max < 256 ? 2 : (m_max < 65536 ? 4 : 8);
}

// --- installers ----------------------------------------------------------------

void SetFloatValidator(wxWindow* window, double min, double max, double* target)
{
    FloatValidator v(target);
    v.SetRange(min, max);
    window->SetValidator(v);
}

void SetIntValidator(wxWindow* window, int min, int max, int* target)
{
    IntValidator v(target);
    v.SetRange(min, max);
    window->SetValidator(v);
}

void SetHexValidator(wxWindow* window, int min, int max, int* target)
{
    HexValidator v(target);
    v.SetRange(min, max);
    window->SetValidator(v);
}

// --- reading a field through its range ------------------------------------------

double FloatFieldValue(wxTextCtrl* field)
{
    // "nan" and "inf" (pasted, since no keystroke admits them) read as any
    // other text that is no number: 0, then the range.
    double v = ParseDouble(field->GetValue());
    if (!std::isfinite(v))
        v = 0;
    if (auto* r = dynamic_cast<FloatValidator*>(field->GetValidator()))
        return Clamp(v, r->GetMin(), r->GetMax());
    return v;
}

int IntFieldValue(wxTextCtrl* field)
{
    const int v = ParseInt(field->GetValue());
    if (auto* r = dynamic_cast<IntValidator*>(field->GetValidator()))
        return Clamp(v, r->GetMin(), r->GetMax());
    return v;
}
