/*
 * Implements three parallel validators for text fields that hold floating, integer and hexadecimal
 * numbers; they share the helpers in the unnamed namespace and differ in how they parse and
 * format. A key goes through FilterChar to the validator's IsCharAcceptable, which judges the text
 * as it would read after the key. The widened range decides what may be typed or transferred, and
 * Clamp then brings the value into the real one. Focus loss rewrites the field alone; the target
 * variable changes only in TransferFromWindow.
 */
#include "gui/config/validators.h"

#include <wx/numformatter.h>
#include <wx/utils.h>

#include "config/formatting.h"

wxIMPLEMENT_DYNAMIC_CLASS(FloatValidator, wxValidator);
wxIMPLEMENT_DYNAMIC_CLASS(IntValidator, wxValidator);
wxIMPLEMENT_DYNAMIC_CLASS(HexValidator, wxValidator);

// wxWidgets offers a window's events to its validator first, so both handlers must skip what the
// control still has to process.
wxBEGIN_EVENT_TABLE(FloatValidator, wxValidator)
    EVT_CHAR(FloatValidator::OnChar)
    EVT_KILL_FOCUS(FloatValidator::OnKillFocus)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(IntValidator, wxValidator)
    EVT_CHAR(IntValidator::OnChar)
    EVT_KILL_FOCUS(IntValidator::OnKillFocus)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(HexValidator, wxValidator)
    EVT_CHAR(HexValidator::OnChar)
    EVT_KILL_FOCUS(HexValidator::OnKillFocus)
wxEND_EVENT_TABLE()

namespace {

// The keystroke rule: every value between 0 and the range passes.
template <typename T>
bool WidenedRange(T v, T min, T max)
{
    // With 100..500 the second clause admits 15, and with -500..-100 the third admits -15; a range
    // that includes 0 needs the first clause alone.
    return (min <= v && v <= max) || (min > 0 && 0 <= v && v <= max) || (max < 0 && min <= v && v <= 0);
}

template <typename T>
T Clamp(T v, T min, T max)
{
    if (v < min)
        v = min;
    if (v > max)
        v = max;
    return v;
}

bool CanInsertMinus(const wxString& text, long pos)
{
    // A minus is taken only in front and only once. The range is not tested for it, but when a
    // digit is typed and again on transfer.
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
    // For 12345 with 23 selected and the caret at 3, the text becomes 145 and the caret 3 - 2 = 1.
    // A caret inside the selection moves to its start.
    if (to > from && from >= 0 && static_cast<size_t>(to) <= text.length()) {
        text.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
        if (pos >= to)
            pos -= to - from;
        else if (pos > from)
            pos = from;
    }
    // InsertChar needs a position within the text, because wxString::insert does not accept one
    // past its end.
    if (pos < 0)
        pos = 0;
    if (static_cast<size_t>(pos) > text.length())
        pos = static_cast<long>(text.length());
    return text;
}

// Shared keystroke filter of the three validators.
template <typename V>
void FilterChar(const V& v, wxTextCtrl* ctrl, wxKeyEvent& event)
{
    // Skipping is the default, so that the control inserts the character itself; only a refused
    // key is stopped below.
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
    // ChangeValue clears the control's modified flag, so the flag is read first and put back
    // afterwards.
    const bool modified = ctrl->IsModified();
    ctrl->ChangeValue(text);
    if (modified)
        ctrl->MarkDirty();
}

} // namespace

// --- FloatValidator ------------------------------------------------------------

wxTextCtrl* FloatValidator::GetTextCtrl() const
{
    return wxDynamicCast(GetWindow(), wxTextCtrl);
}

bool FloatValidator::InRange(double v) const
{
    return WidenedRange(v, m_min, m_max);
}

bool FloatValidator::IsCharAcceptable(const wxString& text, long pos, wxChar ch) const
{
    if (ch == '-')
        return m_min < 0 && CanInsertMinus(text, pos);
    const wxChar sep = wxNumberFormatter::GetDecimalSeparator();
    if (ch == sep || ch == '.') {
        // One separator is enough, whether the locale's or the point, so 1.5 takes neither a
        // second point nor a comma.
        if (text.Find('.') != wxNOT_FOUND || text.Find(sep) != wxNOT_FOUND)
            return false;
        return pos != 0 || text.empty() || !text.StartsWith("-");
    }
    if (ch >= '0' && ch <= '9') {
        // The digit is tried in place: with a maximum of 500, typing 0 after 50 is accepted and
        // after 500 refused, since 5000 is out of range.
        wxString t = InsertChar(text, pos, ch);
        double v = 0;
        return TryParseDouble(t, &v) && InRange(v);
    }
    return false;
}

void FloatValidator::OnChar(wxKeyEvent& event)
{
    FilterChar(*this, GetTextCtrl(), event);
}

void FloatValidator::OnKillFocus(wxFocusEvent& event)
{
    if (wxTextCtrl* ctrl = GetTextCtrl()) {
        // The clamp uses the real limits, so 15 left in a 100..500 field becomes 100 here.
        const double v = Clamp(ParseDouble(ctrl->GetValue()), m_min, m_max);
        Rewrite(ctrl, FormatFixed(v, 9, true));
    }
    event.Skip(true);
}

bool FloatValidator::TransferToWindow()
{
    // A field without a target counts as transferred, so it does not fail the transfer of the
    // whole dialog.
    if (!m_target)
        return true;
    wxTextCtrl* ctrl = GetTextCtrl();
    if (!ctrl)
        return false;
    // SetValue, unlike Rewrite, sends a text event. The variable is shown as it is, without
    // clamping.
    ctrl->SetValue(FormatFixed(*m_target, 9, true));
    return true;
}

bool FloatValidator::TransferFromWindow()
{
    if (!m_target)
        return true;
    wxTextCtrl* ctrl = GetTextCtrl();
    if (!ctrl)
        return false;
    wxString text = ctrl->GetValue();
    double v = 0;
    // In a field of 100..500 a text of 600 fails the transfer, while 15 passes and is stored as
    // 100.
    if (!TryParseDouble(text, &v) || !InRange(v))
        return false;
    // A value typed on the way into the range (between 0 and the range)
    // is clamped as at focus loss, never stored as it is.
    const double clamped = Clamp(v, m_min, m_max);
    if (clamped != v)
        Rewrite(ctrl, FormatFixed(clamped, 9, true));
    *m_target = clamped;
    return true;
}

// --- IntValidator --------------------------------------------------------------

wxTextCtrl* IntValidator::GetTextCtrl() const
{
    return wxDynamicCast(GetWindow(), wxTextCtrl);
}

bool IntValidator::InRange(int v) const
{
    return WidenedRange(v, m_min, m_max);
}

bool IntValidator::IsCharAcceptable(const wxString& text, long pos, wxChar ch) const
{
    if (ch == '-')
        return m_min < 0 && CanInsertMinus(text, pos);
    if (ch >= '0' && ch <= '9') {
        int v = 0;
        return TryParseInt(InsertChar(text, pos, ch), &v) && InRange(v);
    }
    return false;
}

void IntValidator::OnChar(wxKeyEvent& event)
{
    FilterChar(*this, GetTextCtrl(), event);
}

void IntValidator::OnKillFocus(wxFocusEvent& event)
{
    if (wxTextCtrl* ctrl = GetTextCtrl()) {
        const int v = Clamp(ParseInt(ctrl->GetValue()), m_min, m_max);
        Rewrite(ctrl, IntToString(v));
    }
    event.Skip(true);
}

bool IntValidator::TransferToWindow()
{
    if (!m_target)
        return true;
    wxTextCtrl* ctrl = GetTextCtrl();
    if (!ctrl)
        return false;
    ctrl->SetValue(IntToString(*m_target));
    return true;
}

bool IntValidator::TransferFromWindow()
{
    if (!m_target)
        return true;
    wxTextCtrl* ctrl = GetTextCtrl();
    if (!ctrl)
        return false;
    int v = 0;
    if (!TryParseInt(ctrl->GetValue(), &v) || !InRange(v))
        return false;
    // The widened test lets 0 through in a field of 1..255; the clamp stores it as 1.
    const int clamped = Clamp(v, m_min, m_max);
    if (clamped != v)
        Rewrite(ctrl, IntToString(clamped));
    *m_target = clamped;
    return true;
}

// --- HexValidator --------------------------------------------------------------

void HexValidator::SetRange(int min, int max)
{
    m_min = min;
    SetMax(max);
}

void HexValidator::SetMax(int max)
{
    m_max = max;
    // The width follows the maximum alone: 255 gives 2 digits, 256 gives 4 and 65536 gives 8.
    m_digits = max < 256 ? 2 : (max < 65536 ? 4 : 8);
}

wxTextCtrl* HexValidator::GetTextCtrl() const
{
    return wxDynamicCast(GetWindow(), wxTextCtrl);
}

bool HexValidator::InRange(int v) const
{
    return WidenedRange(v, m_min, m_max);
}

bool HexValidator::IsCharAcceptable(const wxString& text, long pos, wxChar ch) const
{
    if (ch == '-')
        return m_min < 0 && CanInsertMinus(text, pos);
    // Only capital A to F count as hex letters, and an x is refused, so no 0x prefix can be typed.
    // With a maximum of 255, FF is accepted and a third F, making 4095, is refused.
    if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F')) {
        int v = 0;
        return TryParseHex(InsertChar(text, pos, ch), &v) && InRange(v);
    }
    return false;
}

void HexValidator::OnChar(wxKeyEvent& event)
{
    FilterChar(*this, GetTextCtrl(), event);
}

void HexValidator::OnKillFocus(wxFocusEvent& event)
{
    if (wxTextCtrl* ctrl = GetTextCtrl()) {
        const int v = Clamp(ParseHex(ctrl->GetValue()), m_min, m_max);
        Rewrite(ctrl, FormatHex(v, m_digits));
    }
    event.Skip(true);
}

bool HexValidator::TransferToWindow()
{
    if (!m_target)
        return true;
    wxTextCtrl* ctrl = GetTextCtrl();
    if (!ctrl)
        return false;
    ctrl->SetValue(FormatHex(*m_target, m_digits));
    return true;
}

bool HexValidator::TransferFromWindow()
{
    if (!m_target)
        return true;
    wxTextCtrl* ctrl = GetTextCtrl();
    if (!ctrl)
        return false;
    int v = 0;
    if (!TryParseHex(ctrl->GetValue(), &v) || !InRange(v))
        return false;
    const int clamped = Clamp(v, m_min, m_max);
    if (clamped != v)
        Rewrite(ctrl, FormatHex(clamped, m_digits));
    *m_target = clamped;
    return true;
}

// --- installers ----------------------------------------------------------------

void SetFloatValidator(wxWindow* window, double min, double max, double* target)
{
    FloatValidator v(target);
    v.SetRange(min, max);
    // SetValidator stores what Clone returns, so the local may go out of scope. The copy holds the
    // same target pointer: the variable must outlive the window's use of it.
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
