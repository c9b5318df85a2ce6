// The configuration dialog's pages "General", "Assign Axes", "Axes Config"
// and "Extras" against one table of their rows (window name, kind, text,
// items, range, enabling, change tracking), and the handlers of these pages:
// machine type, language, watch folder, G53 mode, homing order, origin
// corner and the CV-mode acceleration with the corner speed it gives.
#include "tests/gui/config/configdialogtest.h"

#include "config/formatting.h"
#include "config/language.h"
#include "gui/config/axisoptionsdialog.h"
#include "gui/widgets/mytextctrl.h"
#include "gui/widgets/validators.h"
#include "gui/state/guiparameters.h"
#include "machine/paraexport.h"
#include "motion/trajectorylimits.h"
#include "tests/common/screenshot.h"

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/imaglist.h>
#include <wx/notebook.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include <cfloat>
#include <cmath>
#include <set>

namespace fs = std::filesystem;

namespace {

// The kind decides which checks CheckRow makes. Field, Multiline and ReadOnly must be myTextCtrl
// windows, while PlainField and PlainReadOnly must be text controls of another class. Only Field
// and PlainField are also checked for right alignment and a FloatValidator.
enum class Kind { Label, Choice, Check, Field, PlainField, Multiline, ReadOnly, PlainReadOnly, Button, Radio, Picture };
// What a change of the control does to the discard question: marks the
// dialog (bound to the generic change handler), nothing (bound to nothing,
// or only counted when the page is stored), or a handler of its own that
// is tested by its own case below.
enum class Tracks { Marks, Nothing, Own };

// The rows below fill this struct by position, so the order of the members is part of the table's
// format. A new member belongs at the end with a default, or the existing rows shift their values
// into the wrong members. Members that a row leaves out keep the defaults given here, so a row
// without a tracks value is Own and the change tracking loop skips it.
struct Row {
    // Names repeat between the pages and the axis options dialog: ID_TEXTCTRL5 is a velocity field
    // on page 2 and a read-only text on page 4. A row is therefore looked up below the window its
    // page number selects.
    int page; // 0..3 the notebook pages, 4 the advanced axis options dialog
    const char* name;
    Kind kind;
    // Null skips the text check. Where text is given it must equal the control's GetLabel exactly,
    // spelling included.
    const char* text = nullptr;          // label or control text
    std::vector<const char*> items = {}; // choice items in order (empty: filled from the machine)
    bool enabled = true;                 // at opening with the fixture's milling machine
    Tracks tracks = Tracks::Own;
    // Compared only for Field and PlainField. Rows of other kinds pass 0, 0 merely to reach the
    // two members that follow.
    double min = 0, max = 0;             // validator range (fields)
    // Null leaves the neighbour on that side unchecked. A text here demands a wxStaticText as the
    // direct neighbour in the same sizer, so putting a spacer or another control between the two
    // makes the row fail.
    const char* before = nullptr;        // the label in front of the control in its sizer
    const char* after = nullptr;         // the unit label behind it
};

// Gives the bare false in the enabled column a readable name, since the rows are filled by
// position.
constexpr bool Off = false;

// Every row of the four pages as their layout gives it; the fixture's
// milling machine "3 Axis XYZ" without gantry, home switch "none", backlash
// compensation off, "display Feedrate" clear.
std::vector<Row> Rows()
{
    using K = Kind;
    using T = Tracks;
    // Not const, because the axis options and the motor channel rows are appended below. The rows
    // hold plain pointers to string literals, which live as long as the program, so copying and
    // returning them is harmless.
    std::vector<Row> rows = {
        // General
        {0, "ID_STATICTEXT1", K::Label, "Language"},
        {0, "ID_CHOICE1", K::Choice, nullptr, {"English"}},
        {0, "ID_STATICTEXT2", K::Label, "Machine Type"},
        {0, "ID_CHOICE2", K::Choice, nullptr,
         {"Milling Machine", "Laser engraver", "Voicecoil engraver", "Knife cutter", "Foam cutter", "Plasma cutter",
          "Waterjet cutter"}},
        {0, "ID_STATICTEXT3", K::Label, "Comment"},
        {0, "ID_TEXTCTRL1", K::Multiline},
        {0, "ID_STATICTEXT50", K::Label, "Options"},
        {0, "ID_STATICTEXT117", K::Label, "Display Units"},
        {0, "ID_CHOICE30", K::Choice, nullptr, {"metric (mm)", "imperial (inch)"}, true, T::Nothing},
        {0, "ID_STATICTEXT118", K::Label, "Automatic reload"},
        {0, "ID_CHOICE34", K::Choice, nullptr,
         {"never", "ask if same file is modified", "ask for any new file", "always without asking", "spool mode"},
         true, T::Nothing},
        {0, "ID_STATICTEXT119", K::Label, "watch path"},
        {0, "ID_TEXTCTRL40", K::ReadOnly},
        {0, "ID_BUTTON12", K::Button, "..."},
        {0, "ID_CHECKBOX16", K::Check, "Reload last job at startup", {}, true, T::Marks},
        {0, "ID_CHECKBOX21", K::Check, "Stop preview at first error", {}, true, T::Marks},
        {0, "ID_CHECKBOX26", K::Check, "Ignore Z range during preview", {}, true, T::Marks},
        {0, "ID_STATICTEXT164", K::Label, "Restore coordinate transformation from last sesion"},
        {0, "ID_CHOICE41", K::Choice, nullptr, {"on request", "always", "never"}, true, T::Marks},
        {0, "ID_STATICTEXT73", K::Label, "Tool change"},
        {0, "ID_CHOICE7", K::Choice, nullptr, {"manually", "automatic", "ignore"}, true, T::Marks},
        {0, "ID_CHECKBOX43", K::Check, "Always measure tool length after manual toolchange", {}, true, T::Nothing},
        {0, "ID_CHECKBOX51", K::Check, "Tool change is interruptible", {}, true, T::Nothing},
        {0, "ID_STATICTEXT151", K::Label, "G53 behaviour"},
        {0, "ID_CHOICE36", K::Choice, nullptr, {"always modal", "always non-modal", "automatic"}},
        // Assign Axes
        {1, "ID_STATICTEXT9", K::Label, "Configuration"},
        {1, "ID_CHOICE6", K::Choice},
        {1, "ID_STATICTEXT17", K::Label, "Gantry"},
        {1, "ID_CHOICE31", K::Choice},
        {1, "ID_STATICTEXT64", K::Label, "Homing order"},
        {1, "ID_CHOICE8", K::Choice, nullptr,
         {"Z first, X next, then Y", "Z first, Y next, then X", "Z first, ABC before XY", "X first, Z last",
          "Z first, X+Y simultanously", "X first, Z next, then Y", "custom macro"},
         true, T::Marks},
        {1, "ID_STATICTEXT158", K::Label, "Gantry homing mode"},
        {1, "ID_CHOICE39", K::Choice, nullptr, {"interlocked", "individual"}},
        {1, "ID_STATICTEXT108", K::Label, "Backlash compensation"},
        {1, "ID_CHOICE13", K::Choice, nullptr, {"off", "on, Z up/down", "on, Z always up", "spindle mapping"}},
        {1, "ID_STATICTEXT157", K::Label, "Treat W axis as"},
        {1, "ID_CHOICE38", K::Choice, nullptr, {"inependent axis", "second Z axis"}, Off, T::Marks},
        {1, "ID_STATICTEXT67", K::Label, "Origin / Orientation"},
        {1, "ID_RADIO_UL", K::Radio, ""},
        {1, "ID_RADIO_UR", K::Radio, ""},
        {1, "ID_STATICBITMAP1", K::Picture},
        {1, "ID_RADIO_DL", K::Radio, ""},
        {1, "ID_RADIO_DR", K::Radio, ""},
        {1, "ID_STATICTEXT4", K::Label, "Type"},
        {1, "ID_STATICTEXT6", K::Label, "Name"},
        {1, "ID_STATICTEXT5", K::Label, "Signal"},
        {1, "ID_STATICTEXT10", K::Label, "Axis #9"},
        {1, "ID_CHOICE21", K::Choice, nullptr, {"(disabled)", "Spindle"}, Off},
        {1, "ID_CHOICE14", K::Choice, nullptr, {"none", "S"}, Off},
        {1, "ID_STATICTEXT61", K::Label, "PWM/Analogue"},
        // Axes Config (linear axis X shown, unit per second)
        {2, "ID_STATICTEXT18", K::Label, "Select Axis"},
        {2, "ID_CHOICE32", K::Choice, nullptr, {"X", "Y", "Z"}},
        {2, "ID_STATICTEXT103", K::Label, "Unit"},
        {2, "ID_CHOICE12", K::Choice, nullptr, {"mm/s", "mm/min"}},
        {2, "ID_BUTTON11", K::Button, "Open Calculator"},
        {2, "ID_BUTTON14", K::Button, "Simple Step Calculator"},
        {2, "ID_STATICTEXT19", K::Label, "Resolution"},
        {2, "ID_TEXTCTRL2", K::Field, nullptr, {}, true, T::Own, 1, 10000000},
        {2, "ID_STATICTEXT20", K::Label, "steps/mm"},
        {2, "ID_STATICTEXT21", K::Label, "min. Position"},
        {2, "ID_TEXTCTRL3", K::Field, nullptr, {}, true, T::Own, -10000000, 10000000},
        {2, "ID_STATICTEXT22", K::Label, "mm"},
        {2, "ID_STATICTEXT28", K::Label, "max. Velocity"},
        {2, "ID_TEXTCTRL7", K::Field, nullptr, {}, true, T::Own, 0.001, 100000},
        {2, "ID_STATICTEXT26", K::Label, "mm/s"},
        {2, "ID_STATICTEXT23", K::Label, "max. Position"},
        {2, "ID_TEXTCTRL4", K::Field, nullptr, {}, true, T::Own, -10000000, 10000000},
        {2, "ID_STATICTEXT27", K::Label, "mm"},
        {2, "ID_STATICTEXT71", K::Label, "work Acceleration"},
        {2, "ID_TEXTCTRL23", K::Field, nullptr, {}, true, T::Own, 1, 100000},
        {2, "ID_STATICTEXT70", K::Label, "mm/s^2"},
        {2, "ID_STATICTEXT30", K::Label, "homing Velocity"},
        {2, "ID_TEXTCTRL5", K::Field, nullptr, {}, true, T::Own, 0.001, 1000},
        {2, "ID_STATICTEXT74", K::Label, "mm/s"},
        {2, "ID_STATICTEXT29", K::Label, "EStop Acceleration"},
        {2, "ID_TEXTCTRL6", K::Field, nullptr, {}, true, T::Own, 1, 100000},
        {2, "ID_STATICTEXT25", K::Label, "mm/s^2"},
        {2, "ID_CHECKBOX8", K::Check, "inching Velocity"},
        {2, "ID_TEXTCTRL16", K::Field, nullptr, {}, Off, T::Own, 0.001, 1000},
        {2, "ID_STATICTEXT24", K::Label, "mm/s"},
        {2, "ID_STATICTEXT31", K::Label, "max. Jerk"},
        {2, "ID_TEXTCTRL8", K::Field, nullptr, {}, true, T::Own, 0, 100},
        {2, "ID_STATICTEXT32", K::Label, "mm/s"},
        {2, "ID_STATICTEXT33", K::Label, "Home Switch at"},
        {2, "ID_CHOICE33", K::Choice, nullptr,
         {"none", "outside min. Position", "outside max. Position", "inside min. Position", "inside max. Position"},
         true, T::Own},
        {2, "ID_CHECKBOX1", K::Check, "Enable Display", {}, true, T::Marks},
        {2, "ID_CHECKBOX2", K::Check, "Enable Handwheel and Hotkeys", {}, true, T::Marks},
        {2, "ID_STATICTEXT106", K::Label, "Home Switch Position"},
        {2, "ID_TEXTCTRL35", K::Field, nullptr, {}, Off, T::Own, -1000000, 1000000},
        {2, "ID_STATICTEXT107", K::Label, "mm"},
        {2, "ID_STATICTEXT97", K::Label, "Backlash"},
        {2, "ID_TEXTCTRL33", K::Field, nullptr, {}, Off, T::Own, 0, 1},
        {2, "ID_STATICTEXT98", K::Label, "mm"},
        {2, "ID_STATICTEXT52", K::Label, "Home Switch Tolerance"},
        {2, "ID_TEXTCTRL15", K::Field, nullptr, {}, true, T::Own, 0.01, 100},
        {2, "ID_STATICTEXT54", K::Label, "mm"},
        {2, "ID_STATICTEXT35", K::Label, "Output Type"},
        {2, "ID_CHOICE35", K::Choice, nullptr, {"step/dir", "quadrature"}, Off},
        {2, "ID_CHECKBOX7", K::Check, "Dir inverted (master)", {}, true, T::Marks},
        {2, "ID_STATICTEXT51", K::Label, "Home Offset (master)"},
        {2, "ID_TEXTCTRL24", K::Field, nullptr, {}, true, T::Own, 0, 1000},
        {2, "ID_STATICTEXT53", K::Label, "mm"},
        {2, "ID_CHECKBOX28", K::Check, "Dir inverted (slave)", {}, Off, T::Marks},
        {2, "ID_STATICTEXT115", K::Label, "Home Offset (slave)"},
        {2, "ID_TEXTCTRL39", K::Field, nullptr, {}, Off, T::Own, 0, 1000},
        {2, "ID_STATICTEXT116", K::Label, "mm"},
        {2, "ID_CHECKBOX42", K::Check, "exclude from initial Homing Procedure", {}, true, T::Marks},
        // Extras
        {3, "ID_TEXTCTRL9", K::Field, nullptr, {}, true, T::Own, 0, 90, "Exact Stop Angle Limit", "°"},
        {3, "ID_TEXTCTRL26", K::Field, nullptr, {}, true, T::Own, 0, 100000, "min. Spindle Speed", "/min"},
        {3, "ID_TEXTCTRL10", K::Field, nullptr, {}, true, T::Own, 0, 100, "CV-Mode Corner Tolerance", "mm"},
        {3, "ID_TEXTCTRL25", K::Field, nullptr, {}, true, T::Own, 0, 1000000, "max. Spindle Speed", "/min"},
        {3, "ID_TEXTCTRL17", K::Field, nullptr, {}, true, T::Own, 0, 180, "CV-Mode Angle Limit", "°"},
        {3, "ID_TEXTCTRL29", K::Field, nullptr, {}, true, T::Own, 0, 30, "Spindle Delay", "s"},
        {3, "ID_CHECKBOX6", K::Check, "CV-Mode Acceleration"},
        {3, "ID_TEXTCTRL18", K::Field, nullptr, {}, Off, T::Own, 1, 100000, nullptr, "mm/s^2"},
        {3, "ID_TEXTCTRL30", K::Field, nullptr, {}, true, T::Own, 0, 10, "Spindle Ramp Time", "s/1000rpm"},
        {3, "ID_TEXTCTRL11", K::Field, nullptr, {}, true, T::Own, 0, 100, "Circle Center Tolerance", "mm"},
        {3, "ID_TEXTCTRL31", K::Field, nullptr, {}, true, T::Own, 0, 30, "Coolant Delay", "s"},
        {3, "ID_CHECKBOX3", K::Check, "IJK absolute", {}, true, T::Marks, 0, 0, "Circle Center"},
        {3, "ID_TEXTCTRL13", K::Field, nullptr, {}, true, T::Own, 1, 60000, "Default Feed rate", "mm/min"},
        {3, "ID_TEXTCTRL19", K::Field, nullptr, {}, true, T::Own, 0.04, 10, "PWM frequency", "kHz"},
        {3, "ID_TEXTCTRL14", K::Field, nullptr, {}, true, T::Own, 1, 100000, "Default Spindle Speed", "/min"},
        {3, "ID_CHECKBOX9", K::Check, "display Feedrate", {}, true, T::Marks},
        {3, "ID_CHECKBOX10", K::Check, "display Spindle Speed", {}, true, T::Marks},
        {3, "ID_CHECKBOX25", K::Check, "CV-mode default on", {}, true, T::Marks},
        {3, "ID_CHECKBOX19", K::Check, "M4-Button", {}, true, T::Marks},
        {3, "ID_CHECKBOX23", K::Check, "actual Feedrate (override)", {}, Off, T::Marks},
        {3, "ID_CHECKBOX11", K::Check, "PWM inverted", {}, true, T::Nothing},
        {3, "ID_CHECKBOX24", K::Check, "ignore D for G41/42", {}, true, T::Marks},
        {3, "ID_CHECKBOX20", K::Check, "M7-Button", {}, true, T::Marks},
        {3, "ID_TEXTCTRL61", K::PlainField, nullptr, {}, true, T::Own, 0, 100, "Jog S-curve filter time", "ms"},
        {3, "ID_CHOICE37", K::Choice, nullptr, {"4 quadrants", "only left/right", "only front/back"}, true, T::Marks,
         0, 0, "Mist coolant nozzles"},
        {3, "ID_TEXTCTRL62", K::PlainField, nullptr, {}, true, T::Own, 0, 100, "Jog S-curve filter rate", "%"},
        {3, "ID_TEXTCTRL63", K::PlainField, nullptr, {}, true, T::Own, 0, 100, "Jog S-curve min. Speed", "mm/s"},
    };
    // The advanced axis options of a row (before an axis is loaded).
    const std::vector<Row> options = {
        {4, "ID_STATICTEXT18", K::Label, "Selected Axis"},
        {4, "ID_TEXTCTRL5", K::PlainReadOnly},
        {4, "ID_RADIOBUTTON1", K::Radio, "Incremental (classical stepper or servo), no MODBUS"},
        {4, "ID_RADIOBUTTON2", K::Radio, "Servo, single turn absolute, with MODBUS"},
        {4, "ID_RADIOBUTTON3", K::Radio, "Servo, multi turn absolute, with MODBUS"},
        {4, "ID_STATICTEXT2", K::Label, "MODBUS Device"},
        {4, "ID_TEXTCTRL1", K::PlainReadOnly},
        {4, "ID_STATICTEXT5", K::Label, "Address"},
        {4, "ID_TEXTCTRL3", K::PlainReadOnly},
        {4, "ID_STATICTEXT3", K::Label, "Position Register"},
        {4, "ID_TEXTCTRL2", K::PlainReadOnly},
        {4, "ID_STATICTEXT4", K::Label, "Address"},
        {4, "ID_TEXTCTRL4", K::PlainReadOnly},
        {4, "ID_BUTTON1", K::Button, "Change...", {}, Off},
        {4, "ID_RADIOBUTTON4", K::Radio, "Homing whenever required after drive disabled/enabled"},
        {4, "ID_RADIOBUTTON5", K::Radio, "Homing only once after power up"},
        {4, "ID_RADIOBUTTON6", K::Radio, "No homing, battery buffered absolute encoder"},
    };
    // These rows keep the default Own, so they are checked for their layout but never clicked by
    // the change tracking loop, which looks its controls up in the main dialog.
    rows.insert(rows.end(), options.begin(), options.end());
    // The eight motor channel rows of "Assign Axes": label, type, name,
    // signal and button windows.
    const char* const channels[8][5] = {{"ID_STATICTEXT8", "ID_CHOICE3", "ID_CHOICE4", "ID_CHOICE43", "ID_BUTTON15"},
                                        {"ID_STATICTEXT16", "ID_CHOICE27", "ID_CHOICE20", "ID_CHOICE44", "ID_BUTTON16"},
                                        {"ID_STATICTEXT15", "ID_CHOICE26", "ID_CHOICE19", "ID_CHOICE45", "ID_BUTTON17"},
                                        {"ID_STATICTEXT14", "ID_CHOICE25", "ID_CHOICE18", "ID_CHOICE46", "ID_BUTTON18"},
                                        {"ID_STATICTEXT13", "ID_CHOICE28", "ID_CHOICE29", "ID_CHOICE47", "ID_BUTTON19"},
                                        {"ID_STATICTEXT12", "ID_CHOICE24", "ID_CHOICE17", "ID_CHOICE48", "ID_BUTTON20"},
                                        {"ID_STATICTEXT11", "ID_CHOICE23", "ID_CHOICE16", "ID_CHOICE49", "ID_BUTTON21"},
                                        {"ID_STATICTEXT7", "ID_CHOICE22", "ID_CHOICE15", "ID_CHOICE50", "ID_BUTTON22"}};
    static const char* const axisLabels[8] = {"Axis #1", "Axis #2", "Axis #3", "Axis #4",
                                              "Axis #5", "Axis #6", "Axis #7", "Axis #8"};
    // The one item each name choice offers at opening: the three axes of the fixture's machine
    // take the first three channels, and the other five show a dash.
    static const char* const names[8] = {"X", "Y", "Z", "-", "-", "-", "-", "-"};
    // Adds five rows for each of the eight channels, 40 in all, on page 1. For r = 2 these are the
    // label "Axis #3", the disabled type choice, the name choice holding "Z", the disabled signal
    // choice and the "Advanced..." button.
    for (int r = 0; r < 8; ++r) {
        rows.push_back({1, channels[r][0], K::Label, axisLabels[r]});
        rows.push_back({1, channels[r][1], K::Choice, nullptr, {"(disabled)", "Linear", "Rotary", "Slave to"}, Off});
        rows.push_back({1, channels[r][2], K::Choice, nullptr, {names[r]}});
        rows.push_back({1, channels[r][3], K::Choice, nullptr, {"Step/Dir incremental", "Step/Dir+ MODBUS"}, Off});
        rows.push_back({1, channels[r][4], K::Button, "Advanced..."});
    }
    // The table is built anew at each call. A range-for over Rows() is fine because the returned
    // vector lives until its loop ends, but a reference to a row must not be kept beyond that.
    return rows;
}

// The sizer sibling `offset` places from `w` (the label before, the unit
// behind), or null.
wxStaticText* Sibling(wxWindow* w, int offset)
{
    // A window that was never added to a sizer has none. The null returned then makes the caller's
    // assertion fail instead of crashing here.
    wxSizer* s = w->GetContainingSizer();
    if (!s)
        return nullptr;
    const wxSizerItemList& items = s->GetChildren();
    // Counts up to the position of w among the sizer's direct items. Spacers and nested sizers
    // count as places too.
    int i = 0;
    for (const wxSizerItem* item : items) {
        if (item->GetWindow() == w)
            break;
        ++i;
    }
    // For the first item an offset of -1 gives k = -1, and for the last an offset of 1 gives k
    // equal to the item count. Both are outside the list and yield null.
    const int k = i + offset;
    if (k < 0 || k >= int(items.size()))
        return nullptr;
    // An item that is a spacer or a nested sizer has no window, and the cast of null stays null. A
    // neighbour of another class, such as a check box, also gives null.
    return dynamic_cast<wxStaticText*>(items[size_t(k)]->GetWindow());
}

// An ASSERT here returns from this function only, so a broken row ends its own check and the
// caller goes on with the next one. For that reason the function must stay void. It expects the
// state at opening: any click before it could change the enabling it compares.
void CheckRow(wxWindow* page, const Row& row)
{
    // Puts the window name into every failure message below, which otherwise would show only the
    // line shared by all rows.
    SCOPED_TRACE(row.name);
    wxWindow* w = page->FindWindow(row.name);
    // Has to be an ASSERT, because everything below dereferences w.
    ASSERT_NE(w, nullptr) << "not on page " << row.page;
    EXPECT_EQ(w->IsEnabled(), row.enabled);
    // Null for every control that is not a text control. Only the group of text kinds uses it,
    // after asserting that it is set.
    auto* text = dynamic_cast<wxTextCtrl*>(w);
    switch (row.kind) {
    case Kind::Label:
        ASSERT_NE(dynamic_cast<wxStaticText*>(w), nullptr);
        break;
    case Kind::Choice: {
        auto* c = dynamic_cast<wxChoice*>(w);
        ASSERT_NE(c, nullptr);
        // Rows without items stand for choices whose content depends on the machine, so only the
        // class of the control is checked for them.
        if (!row.items.empty()) {
            // Asserted before the loop so that a shorter choice is not read beyond its last item.
            ASSERT_EQ(c->GetCount(), row.items.size());
            for (size_t i = 0; i < row.items.size(); ++i)
                EXPECT_EQ(c->GetString(unsigned(i)), row.items[i]) << i;
        }
        break;
    }
    case Kind::Check:
        ASSERT_NE(dynamic_cast<wxCheckBox*>(w), nullptr);
        break;
    case Kind::Field:
    case Kind::PlainField:
    case Kind::Multiline:
    case Kind::ReadOnly:
    case Kind::PlainReadOnly:
        ASSERT_NE(text, nullptr);
        // Both sides are truth values: the control must be a myTextCtrl exactly when the row's
        // kind is not one of the two plain ones. A field that silently changes its class therefore
        // fails in either direction.
        EXPECT_EQ(dynamic_cast<myTextCtrl*>(w) != nullptr,
                  row.kind != Kind::PlainField && row.kind != Kind::PlainReadOnly);
        EXPECT_EQ(text->IsEditable(), row.kind != Kind::ReadOnly && row.kind != Kind::PlainReadOnly);
        EXPECT_EQ(text->IsMultiLine(), row.kind == Kind::Multiline);
        break;
    case Kind::Button:
        ASSERT_NE(dynamic_cast<wxButton*>(w), nullptr);
        break;
    case Kind::Radio:
        ASSERT_NE(dynamic_cast<wxRadioButton*>(w), nullptr);
        break;
    case Kind::Picture:
        ASSERT_NE(dynamic_cast<wxStaticBitmap*>(w), nullptr);
        break;
    }
    // Compares the raw label, so a mnemonic ampersand added to a caption would show up here as a
    // difference.
    if (row.text) {
        EXPECT_EQ(w->GetLabel(), row.text);
    }
    if (row.kind == Kind::Field || row.kind == Kind::PlainField) {
        EXPECT_TRUE(w->HasFlag(wxTE_RIGHT));
        // The range is read from the validator attached to the control, so a field that lost its
        // validator fails at the next line rather than passing with no range.
        auto* v = dynamic_cast<FloatValidator*>(w->GetValidator());
        ASSERT_NE(v, nullptr);
        EXPECT_DOUBLE_EQ(v->GetMin(), row.min);
        EXPECT_DOUBLE_EQ(v->GetMax(), row.max);
    }
    if (row.before) {
        wxStaticText* label = Sibling(w, -1);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->GetLabel(), row.before);
    }
    if (row.after) {
        wxStaticText* unit = Sibling(w, 1);
        ASSERT_NE(unit, nullptr);
        // Some units contain the degree sign, which is not ASCII. The explicit UTF-8 conversion
        // makes the comparison independent of the current locale.
        EXPECT_EQ(unit->GetLabel(), wxString::FromUTF8(row.after));
    }
}

// Sends the control's own event as a click does.
void Click(wxWindow* w)
{
    // The button type is the fallback for every class not handled below. wxWidgets sends no event
    // when a program sets a check box, choice or radio button, so the new value is set first and
    // the event is then sent by hand, letting a handler read the new state as it would after a
    // real click.
    wxEventType type = wxEVT_BUTTON;
    if (auto* c = dynamic_cast<wxCheckBox*>(w)) {
        type = wxEVT_CHECKBOX;
        c->SetValue(!c->GetValue());
    } else if (auto* c = dynamic_cast<wxChoice*>(w)) {
        type = wxEVT_CHOICE;
        // Picks the last item. A choice of three items gets selection 2, and an empty one gets -1,
        // which is wxNOT_FOUND. The event is sent even if that item was selected already.
        c->SetSelection(int(c->GetCount()) - 1);
    } else if (auto* r = dynamic_cast<wxRadioButton*>(w)) {
        type = wxEVT_RADIOBUTTON;
        r->SetValue(true);
    }
    // The id and the event object are what event tables and handlers go by to recognise the
    // sender, so both must be those of the control.
    wxCommandEvent ev(type, w->GetId());
    ev.SetEventObject(w);
    if (auto* c = dynamic_cast<wxChoice*>(w))
        ev.SetInt(c->GetSelection());
    // Processing the event directly does not ask whether the control is enabled. This lets the
    // change tracking loop also exercise rows that are Off, such as ID_CHOICE38 and ID_CHECKBOX28.
    w->GetEventHandler()->ProcessEvent(ev);
}

// Includes the labels as well as the controls, since CollectControls also returns windows that are
// found only by their ID_ name.
std::set<wxString> TableNames(int page)
{
    std::set<wxString> names;
    for (const Row& r : Rows())
        if (r.page == page)
            names.insert(r.name);
    return names;
}

// Every control of the page that a user can work, or that carries a name.
void CollectControls(wxWindow* w, std::vector<wxWindow*>& out)
{
    // Walks the whole tree below w and not just its direct children, so controls inside nested
    // panels are found too.
    for (wxWindow* child : w->GetChildren()) {
        // The class tests catch a control that was added without an ID_ name, and the name test
        // catches labels and other windows that carry one. A static text without such a name
        // passes unseen; on the Extras page these labels are checked as neighbours of their fields
        // instead.
        if (dynamic_cast<wxChoice*>(child) || dynamic_cast<wxCheckBox*>(child) ||
            dynamic_cast<wxTextCtrl*>(child) || dynamic_cast<wxButton*>(child) ||
            dynamic_cast<wxRadioButton*>(child) || dynamic_cast<wxStaticBitmap*>(child) ||
            child->GetName().StartsWith("ID_"))
            out.push_back(child);
        CollectControls(child, out);
    }
}

// Builds the path from the source tree, so the tests read the sets in the repository whatever the
// working directory is.
fs::path ShippedSet(const char* relative) { return fs::path(QV_SOURCE_DIR) / "resources" / "defaults" / relative; }

// The corner velocity of a 30 degree bend of two 10 mm moves in CV mode.
double CvCornerVelocity()
{
    // The calculation reads the current machine state, so a local one is put in its place for the
    // call. The previous pointer must be restored before st goes out of scope, or the current
    // state would point to a destroyed object.
    MachineState st("corner");
    MachineState* saved = GetCurrentState();
    SetCurrentState(&st);
    st.SetModalFlag(7, true);
    // The braces zero all axes, so only the components set below contribute to the moves.
    AxisVector a{}, b{};
    a[0] = 10;
    // The second move has the same length of 10 mm, turned by 30 degrees in the XY plane: about
    // 8.66 in X and 5 in Y.
    b[0] = 10 * std::cos(30 * DegToRad);
    b[1] = 10 * std::sin(30 * DegToRad);
    const double v = MaxCornerVelocity(a, b, Point3(), 1e9);
    SetCurrentState(saved);
    return v;
}

} // namespace

// The checks run in a fixed order: first the rows as they stand at opening, then the search for
// controls the table lacks, and last the clicks, which alter the dialog and would spoil the first
// two.
TEST_F(ConfigDialogTest, FirstFourPagesHoldTheirRows)
{
    TestConfigDialog d;
    EXPECT_EQ(d.GetTitle(), "Quorvane2 Configuration");
    EXPECT_FALSE(d.HasFlag(wxRESIZE_BORDER));
    ASSERT_NE(d.FindWindow("ID_PANEL1"), nullptr);
    EXPECT_EQ(d.GetNotebook()->GetName(), "ID_NOTEBOOK1");
    // The index in this array is the page number used in the rows, so moving a notebook page means
    // renumbering its rows.
    const char* panels[4] = {"ID_PANEL2", "ID_PANEL3", "ID_PANEL4", "ID_PANEL5"};
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(d.GetNotebook()->GetPage(size_t(p))->GetName(), panels[p]);
    // Declared after its parent d, so it is destroyed before it. No axis is loaded into it, which
    // is the state the rows of page 4 describe.
    AxisOptionsDialog options(&d, wxID_ANY);
    EXPECT_EQ(options.GetTitle(), "Advanced Axis Configuration");
    auto parentOf = [&](int page) -> wxWindow* {
        return page < 4 ? d.GetNotebook()->GetPage(size_t(page)) : &options;
    };
    for (const Row& row : Rows())
        CheckRow(parentOf(row.page), row);
    // Nothing on the pages that the table does not know.
    for (int p = 0; p < 5; ++p) {
        // This is the reverse of the row check: every control found on the page must have a row,
        // so a newly added control fails the test until the table lists it.
        const std::set<wxString> names = TableNames(p);
        std::vector<wxWindow*> controls;
        CollectControls(parentOf(p), controls);
        // The axis options dialog also has buttons with standard wxWidgets ids, such as OK or
        // Cancel. They have no row and are let through by their id range, on page 4 only.
        for (wxWindow* w : controls)
            EXPECT_TRUE(names.count(w->GetName()) || (p == 4 && w->GetId() >= wxID_LOWEST && w->GetId() <= wxID_HIGHEST))
                << "page " << p << ": " << w->GetName() << " " << w->GetLabel();
    }
    EXPECT_EQ(d.Control<wxWindow>("ID_TEXTCTRL1")->GetToolTipText(), "enter machine description here");
    EXPECT_EQ(d.Control<wxWindow>("ID_CHOICE36")->GetToolTipText(),
              "Modal means G53 stays active until a G54..G59 is invoked (compatible with older Quorvane "
              "versions).\nNon-modal means G53 is effective only for the current line of code (compatible with "
              "the RS274 standard).");
    EXPECT_EQ(d.Control<wxWindow>("ID_TEXTCTRL33")->GetToolTipText(), "to be enabled in General Config");
    EXPECT_TRUE(d.Control<wxRadioButton>("ID_RADIO_DL")->GetValue());

    // Change tracking: a click on each control marks the dialog or not, as
    // its row says.  The discard question ("Yes") clears the mark between.
    for (const Row& row : Rows()) {
        // A click on these controls runs a handler of their own with further effects, so a plain
        // comparison of the mark would say little about them.
        if (row.tracks == Tracks::Own)
            continue;
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(d.ConfirmDiscard());
        // Asserted because a mark left over from the row before would let a Marks row pass without
        // its click having done anything.
        ASSERT_FALSE(d.IsModified());
        Click(d.Control<wxWindow>(row.name));
        EXPECT_EQ(d.IsModified(), row.tracks == Tracks::Marks);
    }
}

TEST_F(ConfigDialogTest, LanguageInUseIsShownAndAChoiceTakesEffect)
{
    // The first start stores the program's own texts as "English".
    GetGeneralParams().Language = "english";
    // The dialog takes its values from the parameters when it is constructed, so each test sets
    // them before this point.
    TestConfigDialog d;
    auto* language = d.Control<wxChoice>("ID_CHOICE1");
    ASSERT_NE(language, nullptr);
    EXPECT_TRUE(language->IsEnabled());
    // The stored name is in lower case and still selects the item, so the name is matched without
    // regard to case.
    EXPECT_EQ(language->GetStringSelection(), "English");
    d.Choose(language, 0);
    EXPECT_TRUE(d.IsModified());
    ASSERT_TRUE(d.ApplyChanges());
    // Saving writes the name as the item spells it, replacing the lower-case form.
    EXPECT_EQ(GetGeneralParams().Language, "English");
    ASSERT_GE(d.messages.size(), 2u);
    EXPECT_TRUE(d.messages[0].StartsWith("Language selection: The language has been changed."));
    EXPECT_NE(ReadAll(ParamDir() / "ParameterTable.txt").find("Language=English"), std::string::npos);
    // A name no catalogue carries: no selection, and Save keeps the name.
    GetGeneralParams().Language = "Klingon";
    TestConfigDialog other;
    // An unknown name must not fall back to the first item, because saving would then replace the
    // user's setting without a choice having been made.
    EXPECT_EQ(other.Control<wxChoice>("ID_CHOICE1")->GetSelection(), wxNOT_FOUND);
    ASSERT_TRUE(other.ApplyChanges());
    EXPECT_EQ(GetGeneralParams().Language, "Klingon");
}

TEST_F(ConfigDialogTest, MachineTypeChangeKeepsWhatWasTypedOnTheAxisPage)
{
    TestConfigDialog d;
    // Both values are typed but not stored. The machine type change below refreshes the axis page,
    // and without taking over the fields first it would show the old numbers again.
    d.Type("ID_TEXTCTRL8", "7");
    d.Type("ID_TEXTCTRL2", "250");
    auto* type = d.Control<wxChoice>("ID_CHOICE2");
    d.Choose(type, 5); // plasma cutter
    EXPECT_TRUE(d.IsModified());
    // The field now reads "7.0" instead of the typed "7", which shows that it was rewritten from
    // the parsed value and not merely left alone.
    EXPECT_EQ(d.Text("ID_TEXTCTRL8")->GetValue(), "7.0");
    EXPECT_EQ(d.Text("ID_TEXTCTRL2")->GetValue(), "250.0");
    // Guards the dereference in the next check, which proves that the typed number reached the
    // working axis and not only the text field.
    ASSERT_NE(d.GetCurrentAxis(), nullptr);
    EXPECT_DOUBLE_EQ(d.GetCurrentAxis()->MaxJumpVel, 7);
    // The axis sets of the new type are offered, the custom one last.
    auto* sets = d.Control<wxChoice>("ID_CHOICE6");
    // The number of sets depends on the machine type, so it is asked for type 5 rather than
    // written here. Equal counts also keep the index of the last item meaningful.
    ASSERT_EQ(int(sets->GetCount()), GetAxisSetCount(5));
    EXPECT_EQ(sets->GetString(sets->GetCount() - 1), GetAxisSetName(5, GetAxisSetCount(5) - 1));
    ASSERT_TRUE(d.ApplyChanges());
    EXPECT_EQ(GetGeneralParams().MachineType, 5);
    // The stored parameters are read only after ApplyChanges, since edits live in the dialog's
    // working copy until then.
    EXPECT_DOUBLE_EQ(GetMachineParams().Axis[0].Resolution, 250);
}

TEST_F(ConfigDialogTest, HomingOrderShowsAndStoresEachOfItsSevenItems)
{
    for (int stored = 0; stored < 7; ++stored) {
        SCOPED_TRACE(stored);
        GetMachineParams().HomingOrder = stored;
        TestConfigDialog d;
        auto* order = d.Control<wxChoice>("ID_CHOICE8");
        EXPECT_EQ(order->GetSelection(), stored);
        // Mirrors the index: 0 becomes 6, 1 becomes 5, and 3 stays 3. Each of the seven items is
        // thus both shown and chosen once, and the middle round shows that choosing the same item
        // again also marks the dialog.
        const int chosen = 6 - stored;
        d.Choose(order, chosen);
        EXPECT_TRUE(d.IsModified());
        ASSERT_TRUE(d.ApplyChanges());
        EXPECT_EQ(GetMachineParams().HomingOrder, chosen);
    }
    // The last round starts from 6 and chooses 0, so this is the value the file holds at the end.
    EXPECT_NE(ReadAll(ParamDir() / "ParameterTable.txt").find("HomingOrder=0"), std::string::npos);
}

TEST_F(ConfigDialogTest, OriginCornerSetsOrientationAndPicture)
{
    // The position in this array is the stored OrientXY value: 0 lower left, 1 lower right, 2
    // upper right, 3 upper left. It runs counter-clockwise and differs from the order of the
    // buttons in the table above.
    const char* buttons[4] = {"ID_RADIO_DL", "ID_RADIO_DR", "ID_RADIO_UR", "ID_RADIO_UL"};
    GetMachineParams().OrientXY = 2;
    TestConfigDialog d;
    EXPECT_TRUE(d.Control<wxRadioButton>("ID_RADIO_UR")->GetValue());
    // Each picture is our own: the X arrow runs away from the corner's side.
    wxImageList* images = d.GetOriginImages();
    // The images are indexed with the same 0 to 3 as the orientation, so a different count would
    // break every step below.
    ASSERT_EQ(images->GetImageCount(), 4);
    // Copies the RGB bytes, three per pixel, into a vector. The copy is needed because the image
    // owning the data dies when the lambda returns, and bitmaps are compared by content since two
    // objects may hold the same picture.
    auto pixels = [](const wxBitmap& b) {
        wxImage i = b.ConvertToImage();
        return std::vector<unsigned char>(i.GetData(), i.GetData() + 3 * i.GetWidth() * i.GetHeight());
    };
    for (int k = 0; k < 4; ++k) {
        wxImage img = images->GetBitmap(k).ConvertToImage();
        ASSERT_EQ(img.GetWidth(), 32);
        // The corner's dot (black) sits in the corner the button names.
        const int x = k == 0 || k == 3 ? 5 : 26, y = k >= 2 ? 5 : 26;
        // The sum of the three colour channels ranges from 0 to 765, so below 200 means nearly
        // black while leaving room for smoothed edges.
        EXPECT_LT(int(img.GetRed(x, y)) + img.GetGreen(x, y) + img.GetBlue(x, y), 200) << k;
        EXPECT_GT(img.GetRed(31 - x, 31 - y), 200) << k; // the opposite corner is white
    }
    d.Show();
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(buttons[k]);
        Click(d.Control<wxWindow>(buttons[k]));
        // The orientation goes into the working parameters at the click itself, not only when the
        // dialog is saved.
        EXPECT_EQ(d.GetWorkingParams().OrientXY, k);
        EXPECT_TRUE(d.IsModified());
        EXPECT_EQ(pixels(d.GetOriginPicture()->GetBitmap()), pixels(images->GetBitmap(k)));
    }
    // The loop ended with k = 3, the upper-left button, which is the corner the screenshot is
    // named after.
    d.GetNotebook()->SetSelection(1);
    qvtest::SaveScreenshot(&d, "configdialog_origin_upperleft");
    Click(d.Control<wxWindow>("ID_RADIO_DR"));
    ASSERT_TRUE(d.ApplyChanges());
    EXPECT_EQ(GetMachineParams().OrientXY, 1);
    EXPECT_NE(ReadAll(ParamDir() / "ParameterTable.txt").find("OrientXY=1"), std::string::npos);
    // A stored value outside the four corners: the lower-left button.
    GetMachineParams().OrientXY = 7;
    // The loaded value 7 has no button. The dialog must still come up with one selected rather
    // than index beyond the four.
    TestConfigDialog other;
    EXPECT_TRUE(other.Control<wxRadioButton>("ID_RADIO_DL")->GetValue());
}

TEST_F(ConfigDialogTest, WatchFolderComesFromTheChooser)
{
    // Used as the starting folder as long as no watch folder is shown.
    guiParameters.NcFilePath = "/tmp/lastjobs";
    TestConfigDialog d;
    auto* path = d.Text("ID_TEXTCTRL40");
    EXPECT_FALSE(path->IsEditable());
    wxCommandEvent ev;
    wxString started;
    // Takes the place of the modal folder dialog, which would block the test. The folder argument
    // works both ways: on entry it holds the starting folder, and on return with wxID_OK the
    // chosen one.
    d.runDirChooser = [&](wxDirDialog& chooser, wxString& folder) {
        started = folder;
        EXPECT_EQ(chooser.GetMessage(), "Select directory");
        EXPECT_EQ(chooser.GetName(), "wxDirDialog");
        EXPECT_TRUE(chooser.HasFlag(wxDD_DIR_MUST_EXIST));
        return int(wxID_CANCEL);
    };
    // Cancelling must leave the field and the modification mark as they were, which the checks
    // below confirm.
    d.OnSelectWatchPath(ev);
    EXPECT_EQ(started, "/tmp/lastjobs");
    EXPECT_EQ(path->GetValue(), "");
    EXPECT_FALSE(d.IsModified());
    const wxString jobs = wxString::FromUTF8((ParamDir() / "jobs").string());
    d.runDirChooser = [&](wxDirDialog&, wxString& folder) {
        folder = jobs;
        return int(wxID_OK);
    };
    d.OnSelectWatchPath(ev);
    // The chooser returns the folder without a final slash, and the handler adds it. The stored
    // value and the next starting folder keep that slash.
    EXPECT_EQ(path->GetValue(), jobs + "/");
    EXPECT_TRUE(d.IsModified());
    // The next choice starts in the folder shown.
    d.runDirChooser = [&](wxDirDialog&, wxString& folder) {
        started = folder;
        return int(wxID_CANCEL);
    };
    d.OnSelectWatchPath(ev);
    EXPECT_EQ(started, jobs + "/");
    ASSERT_TRUE(d.ApplyChanges());
    EXPECT_EQ(GetGeneralParams().WatchFileDir, jobs + "/");
}

TEST_F(ConfigDialogTest, G53ModeWarnsAboutMacrosUnlessAutomatic)
{
    TestConfigDialog d;
    auto* g53 = d.Control<wxChoice>("ID_CHOICE36");
    // Runs parallel to warned below: 1 and 0 are the two fixed modes and warn, while 2 is
    // "automatic" and does not.
    const int selections[] = {1, 2, 0};
    const bool warned[] = {true, false, true};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(selections[i]);
        ASSERT_TRUE(d.ConfirmDiscard());
        // Cleared after the discard question, so that only messages caused by the choice itself
        // are counted.
        d.messages.clear();
        d.Choose(g53, selections[i]);
        EXPECT_TRUE(d.IsModified());
        ASSERT_EQ(d.messages.size(), warned[i] ? 1u : 0u);
        if (warned[i]) {
            EXPECT_EQ(d.messages[0], "Warning: Changing the G53 behaviour mode affects\nall macros. Make sure you "
                                     "have installed\nmacros that are compatible with the selected\nmode and "
                                     "software version!");
        }
    }
    d.Choose(g53, 1);
    ASSERT_TRUE(d.ApplyChanges());
    // The stored number is the index of the chosen item, not a flag: 1 stands for "always
    // non-modal" in spite of the parameter's name.
    EXPECT_EQ(GetGeneralParams().ModalG53, 1);
}

TEST_F(ConfigDialogTest, CvAccelerationStartsFromTheAxesAndIsCutToTheirStopAcceleration)
{
    // The field shows the smaller of a starting value and the lowest stop acceleration of the
    // axes. The start is the smallest work acceleration, 500 in the fixture, when the box is
    // clear, and the stored value when it is ticked. So 500 against 300 gives 300, and 5000
    // against 800 gives 800.
    struct Case {
        const char* name;
        bool limited;
        double stored, stopZ;
        const char* shown;
    } cases[] = {
        {"clear: smallest work acceleration", false, 0, 1000, "500.0"},
        {"clear: cut to the stop acceleration", false, 0, 300, "300.0"},
        {"ticked: the stored value", true, 250, 1000, "250.0"},
        {"ticked: cut to the stop acceleration", true, 5000, 800, "800.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GeneralParams& gp = GetGeneralParams();
        gp.CvAccLimited = c.limited;
        gp.CvAcceler = c.stored;
        // Only Z is changed; the other axes keep 1000. The cut therefore has to take Z into
        // account and not just the axis shown on the page.
        GetMachineParams().Axis[2].StopAcceler = c.stopZ;
        TestConfigDialog d;
        auto* field = d.Text("ID_TEXTCTRL18");
        EXPECT_EQ(field->GetValue(), c.shown);
        EXPECT_EQ(field->IsEnabled(), c.limited);
        // Typed above the limit: cut at the next change of the box, not while typing.
        d.Tick("ID_CHECKBOX6", true);
        d.Type("ID_TEXTCTRL18", "5000");
        EXPECT_EQ(field->GetValue(), "5000");
        d.Tick("ID_CHECKBOX6", false);
        EXPECT_FALSE(field->IsEnabled());
        // Clearing the box keeps the typed number and cuts it, rather than going back to the work
        // acceleration. With Z at 1000 the 5000 becomes 1000 and not 500; with Z at 300 it becomes
        // 300.
        EXPECT_EQ(ParseDouble(field->GetValue()), std::min(1000.0, c.stopZ));
        EXPECT_TRUE(d.IsModified());
    }
}

TEST_F(ConfigDialogTest, CvAccelerationIsCutToTheEditedAxesAndStoredCut)
{
    // Stored stop acceleration 1000 on every axis (the fixture).
    GeneralParams& gp = GetGeneralParams();
    {
        // Typed after the cut: stored cut all the same.
        gp.CvAccLimited = false;
        // Each part uses a dialog of its own inside a block, so the second one opens with the
        // values the first has saved.
        TestConfigDialog d;
        d.Tick("ID_CHECKBOX6", true);
        d.Type("ID_TEXTCTRL18", "5000");
        // The box does not change again after the typing, so the field still reads 5000 here and
        // the cut has to happen during the save.
        ASSERT_TRUE(d.ApplyChanges());
        EXPECT_TRUE(gp.CvAccLimited);
        EXPECT_DOUBLE_EQ(gp.CvAcceler, 1000);
    }
    {
        // X's stop acceleration lowered on the axis page (not yet stored):
        // the cut follows it, and the stored value too.
        gp.CvAccLimited = false;
        TestConfigDialog d;
        // The axis page edits one axis at a time. Unless X is the one shown, the stop acceleration
        // typed next would land on another axis.
        ASSERT_EQ(d.GetCurrentAxis(), &d.GetWorkingParams().Axis[0]);
        d.Type("ID_TEXTCTRL6", "800");
        d.Tick("ID_CHECKBOX6", true);
        d.Type("ID_TEXTCTRL18", "900");
        // The first tick found a value below 800 and had nothing to cut. Clearing and ticking
        // again makes the box change once more after 900 was typed, which brings the field down to
        // 800.
        d.Tick("ID_CHECKBOX6", false);
        d.Tick("ID_CHECKBOX6", true);
        EXPECT_DOUBLE_EQ(ParseDouble(d.Text("ID_TEXTCTRL18")->GetValue()), 800);
        // Goes above the limit a second time without touching the box, so that the save has to do
        // its own cut against the edited 800 and not the stored 1000.
        d.Type("ID_TEXTCTRL18", "950");
        ASSERT_TRUE(d.ApplyChanges());
        EXPECT_DOUBLE_EQ(GetMachineParams().Axis[0].StopAcceler, 800);
        EXPECT_DOUBLE_EQ(gp.CvAcceler, 800);
    }
}

TEST_F(ConfigDialogTest, SaveWithTheCvBoxClearKeepsCornerSpeeds)
{
    GeneralParams& gp = GetGeneralParams();
    // A save with the box clear must still store a usable acceleration. If the 0 set below stayed,
    // the corner speed, which depends on its square root, would collapse.
    gp.CvAccLimited = false;
    gp.CvAcceler = 0; // a new configuration
    gp.MaxBendAngle = 60;
    gp.TrajectTol = 0.05;
    {
        TestConfigDialog d;
        ASSERT_TRUE(d.ApplyChanges());
    }
    EXPECT_FALSE(gp.CvAccLimited);
    EXPECT_DOUBLE_EQ(gp.CvAcceler, 500); // the smallest work acceleration of X, Y, Z
    const double theta = 30;
    // The limit from the corner tolerance: the root of 0.05 * 500 is 5, so this is 163.923 * 5 /
    // 30, or about 27.3 mm/s.
    const double vt = 163.923048454 * std::sqrt(0.05 * 500) / theta;
    // The limit from the centripetal acceleration, the root of acceleration times radius. 28.6479
    // is 90 / pi, so the radius is 28.6479 * 20 / 30, about 19.1 mm, which equals 10 mm divided by
    // 30 degrees in radians. The result is about 97.7 mm/s, so the tolerance limit decides here.
    const double vc = std::sqrt(500 * 28.64788975654116 * 20 / theta);
    EXPECT_NEAR(CvCornerVelocity(), std::min(vt, vc), 1e-6);
    // A coarse check that does not depend on the formulas above being copied correctly.
    EXPECT_GT(CvCornerVelocity(), 20); // 1 mm/s^2 gives about 1.2 mm/s
}

TEST_F(ConfigDialogTest, ActualFeedrateFollowsDisplayFeedrateAtOpening)
{
    // Both start values are needed, because the second half of the loop checks that a change of
    // the box does not carry over to the other one while the dialog is open.
    for (bool displayF : {false, true}) {
        SCOPED_TRACE(displayF);
        GetGeneralParams().DisplayF = displayF;
        TestConfigDialog d;
        auto* ovr = d.Control<wxCheckBox>("ID_CHECKBOX23");
        EXPECT_EQ(ovr->IsEnabled(), displayF);
        // Ticks the opposite of the opening state. The dependent box must keep the enabling it had
        // at opening, in both directions.
        d.Tick("ID_CHECKBOX9", !displayF);
        EXPECT_EQ(ovr->IsEnabled(), displayF);
    }
}

TEST_F(ConfigDialogTest, OnlyTheContextMenuFieldsOfExtrasAskNothingOnCancel)
{
    // The three fields expected not to ask are the PlainField rows of the table. The others are
    // myTextCtrl fields, one of them on the General page for comparison.
    struct Case {
        const char* field;
        bool asked;
    } cases[] = {{"ID_TEXTCTRL61", false}, {"ID_TEXTCTRL62", false}, {"ID_TEXTCTRL63", false},
                 {"ID_TEXTCTRL9", true},   {"ID_TEXTCTRL18", true},  {"ID_TEXTCTRL1", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // A new dialog for each case, so that neither the mark nor the messages of one field reach
        // the next.
        TestConfigDialog d;
        d.Type(c.field, "5");
        // Answers the discard question with No, which keeps the dialog open. PressCancel thus
        // returns false where the question is asked and true where the dialog closes without one.
        d.answer = wxNO;
        EXPECT_EQ(d.PressCancel(), !c.asked);
        EXPECT_EQ(d.messages.size(), c.asked ? 1u : 0u);
    }
}

// Screenshots of the four pages for three shipped sets.
TEST_F(ConfigDialogTest, FirstFourPagesOfShippedSets)
{
    // The type is the index in the machine type choice, so 5 is the plasma cutter and 4 the foam
    // cutter.
    const struct {
        const char* file;
        const char* tag;
        int type;
    } sets[] = {{"Mill/Router 600x400.ini", "mill", 0},
                {"Plasma/Plasma table 1500x3000.ini", "plasma", 5},
                {"Foam/Hot wire 1000x500.ini", "foam", 4}};
    const char* pages[4] = {"general", "assignaxes", "axesconfig", "extras"};
    for (const auto& s : sets) {
        SCOPED_TRACE(s.tag);
        int imported = 0;
        // Asserted because a failed import would leave the previous set loaded, and the
        // screenshots would show the wrong machine under this tag.
        ASSERT_TRUE(ImportParameterFile(wxString::FromUTF8(ShippedSet(s.file).string()), PARA_MACHINE, imported,
                                        nullptr));
        ASSERT_EQ(GetGeneralParams().MachineType, s.type);
        // With a name that no catalogue carries the language choice would be shown without a
        // selection.
        GetGeneralParams().Language = "English"; // as the first start stores it
        TestConfigDialog d;
        EXPECT_EQ(d.Control<wxChoice>("ID_CHOICE2")->GetSelection(), s.type);
        // The axis list is filled from the imported machine, so an empty one would mean that the
        // axes did not arrive.
        EXPECT_GT(d.Control<wxChoice>("ID_CHOICE32")->GetCount(), 0u);
        d.Show();
        for (int p = 0; p < 4; ++p) {
            d.GetNotebook()->SetSelection(size_t(p));
            // The tag and the page make the file name unique, for example
            // configdialog_mill_general.
            qvtest::SaveScreenshot(&d, std::string("configdialog_") + s.tag + "_" + pages[p]);
        }
        // Looking changes nothing.
        EXPECT_TRUE(d.PressCancel());
        // Cancel asks only when something is marked as changed, so a message here means that
        // loading a set or turning the pages altered a value. The condition keeps messages[0] from
        // being read when the list is empty.
        EXPECT_TRUE(d.messages.empty()) << (d.messages.empty() ? "" : d.messages[0]);
    }
}
