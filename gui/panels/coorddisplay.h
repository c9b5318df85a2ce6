// The axis position readout of one page of the main window ("Program",
// "Jog/Setup", "Diagnostics", "Custom": kinds 0..3).  It is no window of its
// own: it creates its controls on the page and in the grid sizer the main
// window hands it, shows what the main window pushes into it, and binds its
// row buttons and position fields to the main window's handlers.  Per axis:
// a "Zero" (diagnostics: "Home") button, the axis letter, the position and
// its unit; the "Program" and "Jog/Setup" kinds add rows for feed, spindle
// speed (or water pressure), spindle load and arc voltage; the diagnostics
// kind four lamps per axis.  Positions in mm (degrees for rotary axes),
// shown in inches when "DisplayInch" is set.
// GUI thread only.  The controls belong to the page.
#pragma once
#include "config/coordinates.h"

#include <wx/colour.h>
#include <wx/event.h>
#include <wx/font.h>

#include <functional>

class wxButton;
class wxGauge;
class wxSizer;
class wxSizerItem;
class wxStaticText;
class wxTextCtrl;
class wxWindow;
class wxLed;

namespace CoordColours {
extern const wxColour LedHome;
extern const wxColour ValueText;
extern const wxColour Warn;
extern const wxColour Ok;
extern const wxColour LedDisabled;
extern const wxColour WorkCoord;
extern const wxColour Highlight;
extern const wxColour MachineCoord;
extern const wxColour Transform;
} // namespace CoordColours

// The axis 0..8 whose row button or position field has the window id `id`;
// -1 for any other id.
int CoordAxisFromWindowId(int id);
// Unit text of logical axis `axis`: "^0" for rotary names, else "inch" or
// "mm".
void FormatCoordUnit(wxString* out, int axis);

class CoordDisplay {
public:
    enum Kind { Program = 0, JogSetup = 1, Diagnostics = 2, Custom = 3 };
    using ButtonHandler = std::function<void(wxCommandEvent&)>;
    using DoubleClickHandler = std::function<void(wxMouseEvent&)>;

    CoordDisplay(wxWindow* parent, wxSizer* sizer, ButtonHandler buttonHandler,
                 DoubleClickHandler doubleClickHandler, int kind);
    virtual ~CoordDisplay();

    // Creates the controls on the first call; every call shows exactly the
    // axis rows that `isShown` accepts.
    void CreateControls(bool (*isShown)(int axis));
    void ShowRows(bool feed, bool spindle, bool voltage, bool load);
    // False when nothing differs from the values shown last.
    bool UpdateValues(const AxisVector& pos);
    void SetCoordSystem(int system);
    void SetInfoValue1(double value);
    void SetInfoValue2(double value);
    void SetInfoValue3(double value);
    void HighlightInfo1(bool on);
    void HighlightInfo2(bool on);
    void SetOverridePercent(double percent);
    void UpdateAxisLeds();
    void EnableAxes(bool enable);

    // Access for the main window and tests.
    int GetFontSize() const { return m_fontSize; }
    const wxFont& GetValueFont() const { return m_valueFont; }
    const wxFont& GetUnitFont() const { return m_unitFont; }
    wxTextCtrl* GetAxisValue(int axis) const { return m_axisValue[axis]; }
    wxStaticText* GetAxisLabel(int axis) const { return m_axisLabel[axis]; }
    wxStaticText* GetAxisUnit(int axis) const { return m_axisUnit[axis]; }
    wxButton* GetAxisButton(int axis) const { return m_axisButton[axis]; }
    wxLed* GetLed(int j, int axis) const { return m_led[j * 9 + axis]; }
    wxTextCtrl* GetInfoValue(int row) const;
    wxStaticText* GetSpindleLabel() const { return m_spindleLabel; }
    wxStaticText* GetSpindleUnit() const { return m_spindleUnit; }
    wxGauge* GetLoadGauge() const { return m_loadGauge; }
    wxStaticText* GetLoadText() const { return m_loadText; }
    bool IsRowShown(int row) const;

private:
    struct InfoRow {
        wxSizerItem* spacer = nullptr;
        wxStaticText* label = nullptr;
        wxWindow* value = nullptr;
        wxStaticText* unit = nullptr;
    };
    wxTextCtrl* MakeValueField(wxWindowID id);
    void ShowInfoRow(InfoRow& row, bool show);
    void CreateInfoRows();

    int m_coordSystem = 1;
    wxSizer* m_sizer;
    wxWindow* m_parent;
    wxStaticText* m_axisLabel[9] = {};
    wxTextCtrl* m_axisValue[9] = {};
    wxStaticText* m_axisUnit[9] = {};
    wxButton* m_axisButton[9] = {};
    InfoRow m_feedRow;
    InfoRow m_spindleRow;
    InfoRow m_voltageRow;
    InfoRow m_loadRow;
    wxStaticText* m_spindleLabel = nullptr;
    wxStaticText* m_spindleUnit = nullptr;
    wxGauge* m_loadGauge = nullptr;
    wxStaticText* m_loadText = nullptr;
    AxisVector m_lastShown;
    ButtonHandler m_buttonHandler;
    DoubleClickHandler m_doubleClickHandler;
    wxFont m_valueFont;
    wxFont m_unitFont;
    int m_fontSize = 20;
    bool m_created = false;
    bool m_isDiagnostics;
    int m_kind;
    wxLed* m_led[36] = {};
};
