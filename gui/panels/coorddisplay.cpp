/*
 * Lays out one page's axis rows in a grid sizer it is given and afterwards rewrites only what
 * changed. The constructor just stores its arguments and makes the shared window ids;
 * CreateControls has to run before there is anything to show, and the update methods skip controls
 * that do not exist yet. CreateControls builds all nine rows once and later only chooses which are
 * visible. A button press or double click goes straight to the handlers given to the constructor,
 * which can turn the event's window id into an axis with CoordAxisFromWindowId.
 */
#include "gui/panels/coorddisplay.h"

#include "config/formatting.h"
#include "config/logging.h"
#include "gui/widgets/wxled.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "motion/backend.h"

#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>

namespace CoordColours {
const wxColour LedHome(240, 240, 0);
const wxColour ValueText(255, 255, 128);
const wxColour Warn(255, 64, 0);
const wxColour Ok(48, 255, 48);
const wxColour LedDisabled(128, 128, 128);
const wxColour WorkCoord(0, 0, 160);
const wxColour Highlight(32, 32, 255);
const wxColour MachineCoord(0, 96, 0);
const wxColour Transform(100, 0, 100);
} // namespace CoordColours

namespace {

// Shared by all four displays: axis i has the same ids on every page.
int g_coordButtonIds[9];
int g_coordValueIds[9];
bool g_idsMade = false;

// The dark shade of a lamp is a quarter of each channel of its lit colour: Ok (48, 255, 48)
// becomes (12, 63, 12).
wxColour OffColour(const wxColour& on) { return wxColour(on.Red() >> 2, on.Green() >> 2, on.Blue() >> 2); }

// A label's least size from its text in its own font: the toolkit applies
// a font set after creation only at its next style update, so the size it
// reports before that is the one of the default font and cuts the text.
void FitLabel(wxStaticText* t)
{
    // (A pixel either side for the toolkit's rounding.)
    t->SetMinSize(t->GetTextExtent(t->GetLabel()) + wxSize(2, 0));
    t->InvalidateBestSize();
}

void SetFittedLabel(wxStaticText* t, const wxString& text)
{
    t->SetLabel(text);
    FitLabel(t);
}

} // namespace

int CoordAxisFromWindowId(int id)
{
    // Before the first display is built the id arrays hold zeros, and an id of 0 would match axis
    // 0.
    if (!g_idsMade)
        return -1;
    for (int i = 0; i < 9; ++i)
        if (g_coordButtonIds[i] == id || g_coordValueIds[i] == id)
            return i;
    return -1;
}

void FormatCoordUnit(wxString* out, int axis)
{
    // The rotary test comes first because an angle has no inch form; UpdateValues makes the same
    // distinction when it converts a position.
    if (IsRotaryAxisName(GetAxisConfig().NameOfAxis(axis)))
        *out = _("^0");
    else if (GetGeneralParams().DisplayInch)
        *out = _("inch");
    else
        *out = _("mm");
}

CoordDisplay::CoordDisplay(wxWindow* parent, wxSizer* sizer, ButtonHandler buttonHandler,
                           DoubleClickHandler doubleClickHandler, int kind)
    : m_sizer(sizer), m_parent(parent), m_buttonHandler(std::move(buttonHandler)),
      m_doubleClickHandler(std::move(doubleClickHandler)), m_isDiagnostics(kind == Diagnostics), m_kind(kind)
{
    // The ids are made by the first display only. Later ones reuse them, so one lookup serves the
    // pages together, and a handler learns the axis but not the page from the id.
    if (!g_idsMade) {
        for (int i = 0; i < 9; ++i)
            g_coordButtonIds[i] = wxNewId();
        for (int i = 0; i < 9; ++i)
            g_coordValueIds[i] = wxNewId();
        g_idsMade = true;
    }
}

CoordDisplay::~CoordDisplay() = default;

// Makes a read-only field in m_valueFont and sizes it from m_fontSize, so CreateControls has to
// set both before the first call. The blue background matches the initial m_coordSystem of 1.
wxTextCtrl* CoordDisplay::MakeValueField(wxWindowID id)
{
    wxTextCtrl* t = new wxTextCtrl(m_parent, id, "0.000", wxDefaultPosition, wxDefaultSize, wxTE_READONLY | wxTE_RIGHT);
    t->SetForegroundColour(CoordColours::ValueText);
    t->SetBackgroundColour(CoordColours::WorkCoord);
    t->SetFont(m_valueFont);
    // At least 100 x (font size + 6), and wide enough for a long inch value.
    const wxSize wanted = m_parent->FromDIP(wxSize(100, m_fontSize + 6));
    const wxSize text = t->GetTextExtent("-00000.00000") + wxSize(12, 6);
    t->SetMinSize(wxSize(std::max(wanted.x, text.x), std::max(wanted.y, text.y)));
    t->SetToolTip(_("Double click to enter value or offset"));
    return t;
}

void CoordDisplay::CreateControls(bool (*isShown)(int axis))
{
    int n = 0;
    for (int a = 0; a < 9; ++a)
        n += isShown(a) ? 1 : 0;
    // The font shrinks as rows are added: up to four axes get size 20, five get 90 / 5 = 18, six
    // get 15 and nine get 10. With no axis at all the first branch applies, so there is no
    // division by zero.
    m_fontSize = n <= 4 ? 20 : 90 / n;
    // Bold Liberation Sans and Liberation Sans Narrow stand for the heavy
    // and the narrow Arial faces, which the system does not ship; the
    // cells take their sizes from the text in the font in use.
    m_unitFont = wxFont(static_cast<int>(m_fontSize / 1.5), wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL,
                        wxFONTWEIGHT_NORMAL, false, "Liberation Sans Narrow");
    m_valueFont = wxFont(m_fontSize, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_BOLD, false,
                         "Liberation Sans");

    const AxisConfig& ac = GetAxisConfig();
    // Position in the sizer where the first cell goes. On the diagnostics page the sizer must
    // already hold eight items, as many as one of its rows has cells (button, letter, value, unit
    // and four lamps); on other pages the rows go before everything else.
    size_t p = m_isDiagnostics ? 8 : 0;
    const wxString buttonText = m_isDiagnostics ? _("Home") : _("Zero");
    const int centre = wxALL | wxALIGN_CENTER;
    for (int a = 0; a < 9; ++a) {
        // Rows are built for all nine axes, whether shown or not, so a later call can reveal
        // another axis without disturbing the order of the cells.
        if (!m_created) {
            wxButton* b = new wxButton(m_parent, g_coordButtonIds[a], buttonText);
            const wxSize least = m_parent->FromDIP(wxSize(25, m_fontSize));
            b->SetMinSize(wxSize(std::max(least.x, b->GetBestSize().x), std::max(least.y, b->GetBestSize().y)));
            if (m_buttonHandler)
                b->Bind(wxEVT_BUTTON, m_buttonHandler);
            m_axisButton[a] = b;
            m_sizer->Insert(p++, b, 1, centre, 5);
            m_axisLabel[a] = new wxStaticText(m_parent, wxID_ANY, ac.AxisLetterOfChannel(a));
            m_axisLabel[a]->SetFont(m_valueFont);
            FitLabel(m_axisLabel[a]);
            m_sizer->Insert(p++, m_axisLabel[a], 1, centre, 5);
            m_axisValue[a] = MakeValueField(g_coordValueIds[a]);
            if (m_doubleClickHandler)
                m_axisValue[a]->Bind(wxEVT_LEFT_DCLICK, m_doubleClickHandler);
            m_sizer->Insert(p++, m_axisValue[a], 1, wxALL | wxALIGN_CENTER, 1);
            wxString unit;
            FormatCoordUnit(&unit, a);
            m_axisUnit[a] = new wxStaticText(m_parent, wxID_ANY, unit);
            m_axisUnit[a]->SetFont(m_unitFont);
            FitLabel(m_axisUnit[a]);
            m_sizer->Insert(p++, m_axisUnit[a], 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
            if (m_isDiagnostics) {
                const wxColour on[4] = {CoordColours::Warn, CoordColours::LedHome, CoordColours::Warn,
                                        CoordColours::Ok};
                for (int j = 0; j < 4; ++j) {
                    wxLed* led = new wxLed(m_parent, wxID_ANY, CoordColours::LedDisabled, on[j], OffColour(on[j]));
                    led->SwitchOff();
                    // Lamps are stored by lamp number first, then by axis: lamp 2 of axis 3 is at
                    // 2 * 9 + 3 = 21. GetLed and UpdateAxisLeds use the same index.
                    m_led[j * 9 + a] = led;
                    m_sizer->Insert(p++, led, 1, centre | wxFIXED_MINSIZE, 5);
                }
            }
        }
        m_axisButton[a]->Hide();
        m_axisLabel[a]->Hide();
        m_axisValue[a]->Hide();
        m_axisUnit[a]->Hide();
        if (m_isDiagnostics)
            for (int j = 0; j < 4; ++j)
                m_led[j * 9 + a]->Hide();
    }
    const bool first = !m_created;
    m_created = true;

    for (int k = 1; k <= 9; ++k) {
        // A name whose axis is outside 0..8 is skipped, as it would index past the arrays. The
        // order on screen does not depend on this loop, because the cells already have their
        // places. Letter and unit are read again on each call, so a changed configuration shows up
        // here.
        const int a = ac.AxisOfName(k);
        if (a < 0 || a > 8 || !isShown(a))
            continue;
        m_axisButton[a]->Show();
        SetFittedLabel(m_axisLabel[a], ac.AxisLetterOfChannel(a));
        m_axisLabel[a]->Show();
        m_axisValue[a]->Show();
        wxString unit;
        FormatCoordUnit(&unit, a);
        SetFittedLabel(m_axisUnit[a], unit);
        m_axisUnit[a]->Show();
        if (m_isDiagnostics)
            for (int j = 0; j < 4; ++j)
                m_led[j * 9 + a]->Show();
    }
    // Uses the flag saved before m_created was set: a second CreateInfoRows would append another
    // set of rows and overwrite the pointers to the first.
    if (first && (m_kind == Program || m_kind == JogSetup))
        CreateInfoRows();
    m_sizer->Layout();
}

void CoordDisplay::CreateInfoRows()
{
    const bool waterjet = GetGeneralParams().MachineType == 6;
    auto label = [&](const wxString& text, const wxFont& font) {
        wxStaticText* t = new wxStaticText(m_parent, wxID_ANY, text);
        if (font.IsOk())
            t->SetFont(font);
        FitLabel(t);
        return t;
    };
    // Records the three controls and appends them to the sizer. With the stretch spacer added
    // after each row that makes four cells, the count of an axis row with its button.
    auto add = [&](InfoRow& row, wxStaticText* l, wxWindow* value, wxStaticText* unit, bool valueField) {
        row.label = l;
        row.value = value;
        row.unit = unit;
        m_sizer->Add(l, 1, valueField ? wxALL | wxALIGN_CENTER : wxALL, valueField ? 5 : 1);
        m_sizer->Add(value, 1, valueField ? wxALL | wxALIGN_CENTER : wxALL | wxEXPAND, 1);
        m_sizer->Add(unit, 1, valueField ? wxALL | wxALIGN_CENTER_VERTICAL : wxALL, valueField ? 5 : 1);
    };
    // Feed: after the main window's fifth control.
    add(m_feedRow, label("F", m_valueFont), MakeValueField(wxID_ANY), label("/min", m_unitFont), true);
    // Kept so that ShowInfoRow can hide the spacer with its row; the one after the voltage row is
    // not kept and stays.
    m_feedRow.spacer = m_sizer->AddStretchSpacer(1);
    m_spindleLabel = label(waterjet ? _("P") : _("S"), m_valueFont);
    m_spindleUnit = label(waterjet ? _("bar") : _("/min"), m_unitFont);
    add(m_spindleRow, m_spindleLabel, MakeValueField(wxID_ANY), m_spindleUnit, true);
    m_spindleRow.spacer = m_sizer->AddStretchSpacer(1);
    m_loadGauge = new wxGauge(m_parent, wxID_ANY, 150, wxDefaultPosition, m_parent->FromDIP(wxSize(-1, 8)),
                              wxGA_HORIZONTAL | wxGA_SMOOTH);
    m_loadText = label(_("%"), wxFont());
    add(m_loadRow, label(_("Load"), wxFont()), m_loadGauge, m_loadText, false);
    m_loadRow.spacer = m_sizer->AddStretchSpacer(1);
    add(m_voltageRow, label("V", m_valueFont), MakeValueField(wxID_ANY), label("V", m_unitFont), true);
    m_sizer->AddStretchSpacer(1);
}

void CoordDisplay::ShowInfoRow(InfoRow& row, bool show)
{
    // The diagnostics and custom pages get no info rows, and no page has them before
    // CreateControls; the pointers are null then.
    if (!row.label)
        return;
    row.label->Show(show);
    row.value->Show(show);
    row.unit->Show(show);
    if (row.spacer)
        row.spacer->Show(show);
}

void CoordDisplay::ShowRows(bool feed, bool spindle, bool voltage, bool load)
{
    if (m_kind != Program && m_kind != JogSetup)
        return;
    ShowInfoRow(m_feedRow, feed);
    ShowInfoRow(m_spindleRow, spindle);
    ShowInfoRow(m_voltageRow, voltage);
    ShowInfoRow(m_loadRow, load);
    m_sizer->Layout();
}

bool CoordDisplay::IsRowShown(int row) const
{
    // Row numbers are 0 feed, 1 spindle, 2 voltage and 3 load. GetInfoValue uses the same order
    // but stops at 2, because the load is shown by a gauge and not by a text field.
    const InfoRow* rows[] = {&m_feedRow, &m_spindleRow, &m_voltageRow, &m_loadRow};
    return row >= 0 && row < 4 && rows[row]->label && rows[row]->label->IsShown();
}

wxTextCtrl* CoordDisplay::GetInfoValue(int row) const
{
    const InfoRow* rows[] = {&m_feedRow, &m_spindleRow, &m_voltageRow};
    return row >= 0 && row < 3 ? dynamic_cast<wxTextCtrl*>(rows[row]->value) : nullptr;
}

bool CoordDisplay::UpdateValues(const AxisVector& pos)
{
    if (pos == m_lastShown)
        return false;
    LogMessage(67, "UpdateValues X=%f Y=%f Z=%f", pos[0], pos[1], pos[2]);
    const bool inch = GetGeneralParams().DisplayInch;
    const AxisConfig& ac = GetAxisConfig();
    for (int a = 0; a < 9; ++a) {
        // A hidden field is passed over without touching m_lastShown, so its entry stays old and
        // the field is filled by the first update after it is shown.
        if (!m_axisValue[a] || !m_axisValue[a]->IsShown() || m_lastShown[a] == pos[a])
            continue;
        m_lastShown[a] = pos[a];
        const bool rotary = IsRotaryAxisName(ac.NameOfAxis(a));
        // Only linear axes are converted: 127 mm is shown as 127 / 25.4 = 5 inches, while 127
        // degrees stays 127. ChangeValue sends no text event.
        m_axisValue[a]->ChangeValue(inch && !rotary ? FormatFixed(pos[a] / 25.4, 5, false)
                                                    : FormatFixed(pos[a], 3, false));
    }
    return true;
}

void CoordDisplay::SetCoordSystem(int system)
{
    m_coordSystem = system;
    wxColour colour;
    switch (system) {
    case 0: colour = CoordColours::MachineCoord; break;
    case 1: colour = CoordColours::WorkCoord; break;
    case 2: colour = CoordColours::Transform; break;
    default: return;
    }
    for (wxTextCtrl* t : m_axisValue)
        if (t) {
            t->SetBackgroundColour(colour);
            t->Refresh();
        }
}

void CoordDisplay::SetInfoValue1(double value)
{
    // Null on pages without info rows, where the value is dropped; the other info setters and the
    // highlights work alike.
    if (wxTextCtrl* t = GetInfoValue(0))
        t->ChangeValue(FormatFixed(value, 1, false));
}

void CoordDisplay::SetInfoValue2(double value)
{
    if (wxTextCtrl* t = GetInfoValue(1))
        t->ChangeValue(FormatFixed(value, 1, false));
}

void CoordDisplay::SetInfoValue3(double value)
{
    if (wxTextCtrl* t = GetInfoValue(2))
        t->ChangeValue(FormatFixed(value, 1, false));
}

void CoordDisplay::HighlightInfo1(bool on)
{
    if (wxTextCtrl* t = GetInfoValue(0)) {
        t->SetBackgroundColour(on ? CoordColours::Highlight : CoordColours::WorkCoord);
        t->Refresh();
    }
}

void CoordDisplay::HighlightInfo2(bool on)
{
    if (wxTextCtrl* t = GetInfoValue(1)) {
        t->SetBackgroundColour(on ? CoordColours::Highlight : CoordColours::WorkCoord);
        t->Refresh();
    }
}

void CoordDisplay::SetOverridePercent(double percent)
{
    if (!m_loadGauge)
        return;
    // A load of 180 gives the warning colour, a full bar at 150 and the text 180%; exactly 100
    // still has the Ok colour.
    m_loadGauge->SetForegroundColour(percent > 100.0 ? CoordColours::Warn : CoordColours::Ok);
    // The gauge's range is 0..150; above it the bar is full, the text says
    // how far.
    // (clamped before the cast: a load beyond the int range or no number
    // would make the cast undefined)
    const double bar = std::isfinite(percent) ? std::clamp(percent, 0.0, double(m_loadGauge->GetRange())) : 0.0;
    m_loadGauge->SetValue(static_cast<int>(bar));
    SetFittedLabel(m_loadText, wxString::Format("%d%%", RoundToInt(percent)));
}

void CoordDisplay::UpdateAxisLeds()
{
    if (!m_isDiagnostics)
        return;
    const AxisConfig& ac = GetAxisConfig();
    // First input number of each lamp's group, in lamp order. An axis on master channel 2 has its
    // lamps fed by inputs 22, 32, 42 and 12.
    const int base[4] = {20, 30, 40, 10};
    for (int a = 0; a < 9; ++a) {
        if (!m_led[a] || !m_led[a]->IsShown())
            continue;
        const int c = ac.MasterChannel(a);
        for (int j = 0; j < 4; ++j) {
            wxLed* led = m_led[j * 9 + a];
            const bool input = CurrentBackEndInput(base[j] + c);
            if (input && !led->IsOn())
                led->SwitchOn();
            else if (!input && led->IsOn())
                led->SwitchOff();
        }
    }
}

void CoordDisplay::EnableAxes(bool enable)
{
    for (wxButton* b : m_axisButton)
        if (b)
            b->Enable(enable);
}
