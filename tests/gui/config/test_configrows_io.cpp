// The rows of the configuration dialog's pages "Input/Output", "Jogspeed",
// "Special", "Safety", "Variables" and "Maintenance" against one table of
// what each page holds: window name, kind, text, the label before and the
// unit after a field, items, range, alignment and enabling at opening (a
// milling machine without a turning axis).  A paraphrased label, a missing
// item or another range fails.
#include "gui/widgets/mytextctrl.h"
#include "gui/widgets/validators.h"
#include "tests/gui/config/configpagesfixture.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>

namespace {

// Each value selects a cast in KindHolds, and Field and Plain also select the validator check in
// the test. Two kinds say more than a class: Field is a right-aligned myTextCtrl, Plain a
// wxTextCtrl that is not a myTextCtrl. A failing row prints the kind as a number counted from
// Label = 0, so inserting a value in the middle shifts the numbers in the messages.
enum Kind { Label, Field, Plain, Check, Radio, Choice, Combo, List, Report, Button, Slider };

// An aggregate filled by position, so the order of the members is the order of the columns in
// kRows; moving or adding one means editing the rows too. Strings are UTF-8 and are converted on
// comparison. In the pointer members nullptr and "" differ: nullptr skips the check, while ""
// demands a text that is really empty.
struct Row {
    const char* page;    // the page's panel
    // Looked up inside the page only, so it has to be unique there but may recur on another page.
    const char* name;    // window name
    Kind kind;
    // nullptr leaves the text unchecked, as the combo, choice and slider rows do; "" is compared
    // like other strings and fails when the window has a text.
    const char* text;    // own text: label of a check box, radio button, button or static text; "" none
    // "Before" means the previous window in the same sizer, in the order the sizer holds them, not
    // the nearest one on screen. In a grid the first cell of a line therefore follows the last
    // cell of the line above.
    const char* before;  // the text of the cell before it in its grid (a field's label); nullptr: not checked
    const char* after;   // the text after it (a field's unit); nullptr: not checked
    // Order counts as well as wording, since the joined string is compared as a whole: "0.1
    // mm|continous" fails if the two items are swapped.
    const char* items;   // choice items or list columns, "|" between them; nullptr: not checked
    // Slider rows use the same pair for the slider's own limits, cut to int, as 1 and 20 for
    // ID_SLIDER2. Kinds other than Field, Plain and Slider never have the pair read.
    double min, max;     // FloatValidator range; min > max: no range validator
    // Compared with IsEnabled(), which is also false when a parent window is disabled, so true
    // here requires the whole chain of parents to be enabled.
    bool enabled;
};

// The pair gives min 1 and max 0, an order no real range has. Equal limits would still count as a
// range, because the test asks for min > max. For labels, buttons and the like it merely fills the
// two columns.
constexpr double kNone = 1, kNo = 0; // min > max: the field has no range validator

// clang-format off
const Row kRows[] = {
    // Input/Output
    {"ID_PANEL6", "ID_STATICTEXT62", Label, "Inputs", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL6", "ID_STATICTEXT63", Label, "Outputs", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL6", "ID_LISTCTRL1", Report, "", nullptr, nullptr, "Signal|Pin|Pol.|Description", kNone, kNo, true},
    {"ID_PANEL6", "ID_LISTCTRL2", Report, "", nullptr, nullptr, "Signal|Pin|Description", kNone, kNo, true},
    {"ID_PANEL6", "ID_BUTTON5", Button, "Edit", nullptr, "Add", nullptr, kNone, kNo, false},
    {"ID_PANEL6", "ID_BUTTON1", Button, "Add", "Edit", "Remove", nullptr, kNone, kNo, true},
    {"ID_PANEL6", "ID_BUTTON2", Button, "Remove", "Add", nullptr, nullptr, kNone, kNo, false},
    {"ID_PANEL6", "ID_BUTTON6", Button, "Edit", nullptr, "Add", nullptr, kNone, kNo, false},
    {"ID_PANEL6", "ID_BUTTON3", Button, "Add", "Edit", "Duplicate", nullptr, kNone, kNo, true},
    {"ID_PANEL6", "ID_BUTTON13", Button, "Duplicate", "Add", "Remove", nullptr, kNone, kNo, false},
    {"ID_PANEL6", "ID_BUTTON4", Button, "Remove", "Duplicate", nullptr, nullptr, kNone, kNo, false},
    // Jogspeed
    {"ID_PANEL7", "ID_LISTBOX1", List, "", nullptr, nullptr, "100.0 mm/min|1000.0 mm/min", kNone, kNo, true},
    {"ID_PANEL7", "ID_CHECKBOX12", Check, "include rapid", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL7", "ID_BUTTON9", Button, "Add", nullptr, "Delete", nullptr, kNone, kNo, true},
    {"ID_PANEL7", "ID_BUTTON10", Button, "Delete", "Add", nullptr, nullptr, kNone, kNo, false},
    {"ID_PANEL7", "ID_LISTBOX2", List, "", nullptr, nullptr, "0.1 mm|continous", kNone, kNo, true},
    {"ID_PANEL7", "ID_BUTTON7", Button, "Add", nullptr, "Delete", nullptr, kNone, kNo, true},
    {"ID_PANEL7", "ID_BUTTON8", Button, "Delete", "Add", nullptr, nullptr, kNone, kNo, false},
    {"ID_PANEL7", "ID_COMBOBOX1", Combo, nullptr, "Linear fast speed", "Step size", "100.0 mm/min|1000.0 mm/min", kNone, kNo, true},
    {"ID_PANEL7", "ID_COMBOBOX2", Combo, nullptr, "Step size", "Linear slow speed", "0.1 mm", kNone, kNo, true},
    {"ID_PANEL7", "ID_COMBOBOX3", Combo, nullptr, "Linear slow speed", "Step size", "100.0 mm/min|1000.0 mm/min", kNone, kNo, true},
    {"ID_PANEL7", "ID_COMBOBOX4", Combo, nullptr, "Step size", "Rotary fast speed", "0.1 mm", kNone, kNo, true},
    {"ID_PANEL7", "ID_COMBOBOX5", Combo, nullptr, "Rotary fast speed", "Step size", "100.0 °/min|1000.0 °/min", kNone, kNo, true},
    {"ID_PANEL7", "ID_COMBOBOX6", Combo, nullptr, "Step size", "Rotary slow speed", "0.1 °", kNone, kNo, true},
    {"ID_PANEL7", "ID_COMBOBOX7", Combo, nullptr, "Rotary slow speed", "Step size", "100.0 °/min|1000.0 °/min", kNone, kNo, true},
    {"ID_PANEL7", "ID_COMBOBOX8", Combo, nullptr, "Step size", nullptr, "0.1 °", kNone, kNo, true},
    {"ID_PANEL7", "ID_RADIOBUTTON14", Radio, "Position mode, allow delayed following", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL7", "ID_RADIOBUTTON12", Radio, "Velocity mode, ignore overturning", nullptr, nullptr, nullptr, kNone, kNo, false},
    {"ID_PANEL7", "ID_SLIDER2", Slider, nullptr, "Reduce Acceleration", "35 %", nullptr, 1, 20, true},
    {"ID_PANEL7", "ID_STATICTEXT144", Label, "35 %", nullptr, "Smoothing filter", nullptr, kNone, kNo, true},
    {"ID_PANEL7", "ID_SLIDER1", Slider, nullptr, "Smoothing filter", "70 ms", nullptr, 0, 25, true},
    {"ID_PANEL7", "ID_STATICTEXT146", Label, "70 ms", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL7", "ID_CHOICE5", Choice, nullptr, "Linear fast speed", "Linear slow speed", "100.0 mm/min|1000.0 mm/min", kNone, kNo, true},
    {"ID_PANEL7", "ID_CHOICE9", Choice, nullptr, "Linear slow speed", "Rotary fast speed", "100.0 mm/min|1000.0 mm/min", kNone, kNo, true},
    {"ID_PANEL7", "ID_CHOICE10", Choice, nullptr, "Rotary fast speed", "Rotary slow speed", "100.0 °/min|1000.0 °/min", kNone, kNo, true},
    {"ID_PANEL7", "ID_CHOICE11", Choice, nullptr, "Rotary slow speed", nullptr, "100.0 °/min|1000.0 °/min", kNone, kNo, true},
    {"ID_PANEL7", "ID_CHECKBOX35", Check, "Save Jog settings on exit", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL7", "ID_CHECKBOX37", Check, "Locking wheel, 1 pitch = 4 steps", nullptr, "Auto activate feed override on program start", nullptr, kNone, kNo, true},
    {"ID_PANEL7", "ID_CHECKBOX38", Check, "Auto activate feed override on program start", nullptr, "Enable button always required", nullptr, kNone, kNo, true},
    {"ID_PANEL7", "ID_CHECKBOX39", Check, "Enable button always required", nullptr, "Hide IOs from Diagnosis tab", nullptr, kNone, kNo, true},
    {"ID_PANEL7", "ID_CHECKBOX49", Check, "Hide IOs from Diagnosis tab", nullptr, nullptr, nullptr, kNone, kNo, true},
    // Special
    {"ID_PANEL8", "ID_TEXTCTRL12", Field, nullptr, "Workpiece Diameter", "mm", nullptr, 1, 2000, true},
    {"ID_PANEL8", "ID_STATICTEXT84", Label, "Workpiece Diameter", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_STATICTEXT109", Label, "mm", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_RADIOBUTTON9", Radio, "X-axis is projected onto B-axis", "mm", nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_TEXTCTRL37", Field, nullptr, "X-position of B-axis", "mm", nullptr, -9999.999, 9999.999, false},
    {"ID_PANEL8", "ID_STATICTEXT111", Label, "X-position of B-axis", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_STATICTEXT110", Label, "mm", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_RADIOBUTTON8", Radio, "Y-axis is projected onto A-axis", "mm", nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_RADIOBUTTON10", Radio, "No turning Axis", nullptr, "Y-position of A-axis", nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_TEXTCTRL36", Field, nullptr, "Y-position of A-axis", "mm", nullptr, -9999.999, 9999.999, false},
    {"ID_PANEL8", "ID_STATICTEXT127", Label, "Y-position of A-axis", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_STATICTEXT114", Label, "mm", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_TEXTCTRL38", Field, nullptr, "Z-position of A-axis", "mm", nullptr, -9999.999, 9999.999, true},
    {"ID_PANEL8", "ID_STATICTEXT113", Label, "Z-position of A-axis", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_STATICTEXT112", Label, "mm", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_CHECKBOX34", Check, "Position is calculated from current offset", "mm", nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_TEXTCTRL48", Field, nullptr, "Laser power bias level", "%", nullptr, 0, 100, false},
    {"ID_PANEL8", "ID_STATICTEXT83", Label, "Laser power bias level", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_STATICTEXT68", Label, "%", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_TEXTCTRL34", Field, nullptr, "Wire length", "mm", nullptr, 1, 100000, false},
    {"ID_PANEL8", "ID_STATICTEXT105", Label, "Wire length", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_STATICTEXT129", Label, "mm", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_TEXTCTRL27", Field, nullptr, "THC Voltage Divider 1/", "", nullptr, 1, 100, false},
    {"ID_PANEL8", "ID_STATICTEXT90", Label, "THC Voltage Divider 1/", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_TEXTCTRL28", Field, nullptr, "THC Gain", "mm/Vs", nullptr, 1, 100, false},
    {"ID_PANEL8", "ID_STATICTEXT91", Label, "THC Gain", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_STATICTEXT104", Label, "mm/Vs", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_CHECKBOX45", Check, "use min/max Voltage instead of ArcGood signal", "mm/Vs", nullptr, nullptr, kNone, kNo, false},
    {"ID_PANEL8", "ID_TEXTCTRL49", Field, nullptr, "THC min. Voltage", "V", nullptr, 0, 300, false},
    {"ID_PANEL8", "ID_STATICTEXT85", Label, "THC min. Voltage", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_STATICTEXT128", Label, "V", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_TEXTCTRL56", Field, nullptr, "THC max. Voltage", "V", nullptr, 0, 300, false},
    {"ID_PANEL8", "ID_STATICTEXT161", Label, "THC max. Voltage", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_STATICTEXT162", Label, "V", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_TEXTCTRL55", Field, nullptr, "THC Deadband", "V", nullptr, 0, 10, false},
    {"ID_PANEL8", "ID_STATICTEXT159", Label, "THC Deadband", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_STATICTEXT160", Label, "V", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_TEXTCTRL50", Field, nullptr, "Z Jog Speed", "mm/s", nullptr, 1, 100, false},
    {"ID_PANEL8", "ID_STATICTEXT138", Label, "Z Jog Speed", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_STATICTEXT139", Label, "mm/s", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_CHOICE40", Choice, nullptr, "Auto volt activation", nullptr, "manually|first cut|always", kNone, kNo, false},
    {"ID_PANEL8", "ID_STATICTEXT163", Label, "Auto volt activation", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_TEXTCTRL21", Field, nullptr, "Max. continous Angle", "°", nullptr, 0, 180, false},
    {"ID_PANEL8", "ID_STATICTEXT86", Label, "Max. continous Angle", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_STATICTEXT87", Label, "°", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_TEXTCTRL22", Field, nullptr, "Retract if Angle >", "°", nullptr, 0, 180, false},
    {"ID_PANEL8", "ID_STATICTEXT88", Label, "Retract if Angle >", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_STATICTEXT89", Label, "°", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL8", "ID_CHOICE42", Choice, nullptr, "Pierce and retract mode", nullptr, "automatic (2D only)|custom control (3D)", kNone, kNo, false},
    {"ID_PANEL8", "ID_STATICTEXT165", Label, "Pierce and retract mode", nullptr, nullptr, nullptr, kNone, kNo, true},
    // Safety
    {"ID_PANEL9", "ID_CHECKBOX14", Check, "stop spindle", nullptr, "coolant off", nullptr, kNone, kNo, true},
    {"ID_PANEL9", "ID_CHECKBOX15", Check, "coolant off", "stop spindle", "lift Z to safe level after stop", nullptr, kNone, kNo, true},
    {"ID_PANEL9", "ID_CHECKBOX13", Check, "lift Z to safe level after stop", "coolant off", nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL9", "ID_TEXTCTRL20", Field, nullptr, "Z axis safety level", "mm", nullptr, -999.999, 999.999, true},
    {"ID_PANEL9", "ID_STATICTEXT80", Label, "Z axis safety level", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL9", "ID_STATICTEXT81", Label, "mm", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL9", "ID_CHECKBOX22", Check, "lift Z after coordinate reset", nullptr, "allow rapid moves for \"run from here\"", nullptr, kNone, kNo, true},
    {"ID_PANEL9", "ID_CHECKBOX44", Check, "allow rapid moves for \"run from here\"", "lift Z after coordinate reset", nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL9", "ID_RADIOBUTTON5", Radio, "Warn if no homing performed at power up only", nullptr, "Warn each time when homimng status unclear", nullptr, kNone, kNo, true},
    {"ID_PANEL9", "ID_RADIOBUTTON6", Radio, "Warn each time when homimng status unclear", nullptr, "Don't care (NOT recommended)", nullptr, kNone, kNo, true},
    {"ID_PANEL9", "ID_RADIOBUTTON7", Radio, "Don't care (NOT recommended)", nullptr, "Enforce homing at power up", nullptr, kNone, kNo, true},
    {"ID_PANEL9", "ID_RADIOBUTTON19", Radio, "Enforce homing at power up", nullptr, "New Homing after E-stop required", nullptr, kNone, kNo, true},
    {"ID_PANEL9", "ID_CHECKBOX18", Check, "New Homing after E-stop required", nullptr, "only if E-stop has been triggered while moving", nullptr, kNone, kNo, true},
    {"ID_PANEL9", "ID_RADIOBUTTON15", Radio, "only if E-stop has been triggered while moving", nullptr, "always when E-stop has been triggered", nullptr, kNone, kNo, false},
    {"ID_PANEL9", "ID_RADIOBUTTON16", Radio, "always when E-stop has been triggered", nullptr, nullptr, nullptr, kNone, kNo, false},
    {"ID_PANEL9", "ID_RADIOBUTTON1", Radio, "no Safety Door", nullptr, "temporary Feed Hold when Door open, auto resume", nullptr, kNone, kNo, true},
    {"ID_PANEL9", "ID_RADIOBUTTON3", Radio, "temporary Feed Hold when Door open, auto resume", nullptr, "Stop Program/Motion when door is opened", nullptr, kNone, kNo, false},
    {"ID_PANEL9", "ID_RADIOBUTTON2", Radio, "Stop Program/Motion when door is opened", nullptr, "Stop Program/Motion, but allow slow Jogging", nullptr, kNone, kNo, true},
    {"ID_PANEL9", "ID_RADIOBUTTON4", Radio, "Stop Program/Motion, but allow slow Jogging", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL9", "ID_TEXTCTRL32", Field, nullptr, "reduce Speed to", "mm/min", nullptr, 0, 2000, false},
    {"ID_PANEL9", "ID_STATICTEXT82", Label, "reduce Speed to", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL9", "ID_STATICTEXT96", Label, "mm/min", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL9", "ID_RADIOBUTTON11", Radio, "no Safety Circuit", nullptr, "redundant Safety Circuit", nullptr, kNone, kNo, true},
    {"ID_PANEL9", "ID_RADIOBUTTON13", Radio, "redundant Safety Circuit", nullptr, "Servos enabled permanently", nullptr, kNone, kNo, true},
    {"ID_PANEL9", "ID_CHECKBOX17", Check, "Servos enabled permanently", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL9", "ID_TEXTCTRL51", Field, nullptr, "Holding brake delay", "s", nullptr, 0, 2, true},
    {"ID_PANEL9", "ID_STATICTEXT140", Label, "Holding brake delay", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL9", "ID_STATICTEXT141", Label, "s", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL9", "ID_CHECKBOX27", Check, "Enforce soft limits", nullptr, nullptr, nullptr, kNone, kNo, true},
    // Variables
    {"ID_PANEL10", "ID_LISTCTRL3", Report, "", nullptr, nullptr, "Parameter|Description|Value", kNone, kNo, true},
    {"ID_PANEL10", "ID_STATICTEXT126", Label, "", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL10", "ID_TEXTCTRL47", Plain, nullptr, "", nullptr, nullptr, kNone, kNo, false},
    {"ID_PANEL10", "ID_CHECKBOX36", Check, "Show all Variables", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL10", "ID_CHECKBOX5", Check, "activate Keepout Area", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL10", "ID_CHECKBOX4", Check, "lower Limit X", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL10", "ID_TEXTCTRL43", Field, nullptr, "lower Limit X", "mm", nullptr, -9999.999, 9999.999, false},
    {"ID_PANEL10", "ID_STATICTEXT120", Label, "mm", nullptr, "upper Limit X", nullptr, kNone, kNo, true},
    {"ID_PANEL10", "ID_CHECKBOX29", Check, "upper Limit X", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL10", "ID_TEXTCTRL42", Field, nullptr, "upper Limit X", "mm", nullptr, -9999.999, 9999.999, false},
    {"ID_PANEL10", "ID_STATICTEXT121", Label, "mm", nullptr, "lower Limit Y", nullptr, kNone, kNo, true},
    {"ID_PANEL10", "ID_CHECKBOX30", Check, "lower Limit Y", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL10", "ID_TEXTCTRL41", Field, nullptr, "lower Limit Y", "mm", nullptr, -9999.999, 9999.999, false},
    {"ID_PANEL10", "ID_STATICTEXT122", Label, "mm", nullptr, "upper Limit Y", nullptr, kNone, kNo, true},
    {"ID_PANEL10", "ID_CHECKBOX32", Check, "upper Limit Y", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL10", "ID_TEXTCTRL46", Field, nullptr, "upper Limit Y", "mm", nullptr, -9999.999, 9999.999, false},
    {"ID_PANEL10", "ID_STATICTEXT123", Label, "mm", nullptr, "lower Limit Z", nullptr, kNone, kNo, true},
    {"ID_PANEL10", "ID_CHECKBOX31", Check, "lower Limit Z", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL10", "ID_TEXTCTRL45", Field, nullptr, "lower Limit Z", "mm", nullptr, -9999.999, 9999.999, false},
    {"ID_PANEL10", "ID_STATICTEXT125", Label, "mm", nullptr, "upperLimit Z", nullptr, kNone, kNo, true},
    {"ID_PANEL10", "ID_CHECKBOX33", Check, "upperLimit Z", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL10", "ID_TEXTCTRL44", Field, nullptr, "upperLimit Z", "mm", nullptr, -9999.999, 9999.999, false},
    {"ID_PANEL10", "ID_STATICTEXT124", Label, "mm", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL10", "ID_RADIOBUTTON17", Radio, "Execute Startup macro only once", nullptr, "Execute each time EStop is released", nullptr, kNone, kNo, true},
    {"ID_PANEL10", "ID_RADIOBUTTON18", Radio, "Execute each time EStop is released", nullptr, nullptr, nullptr, kNone, kNo, true},
    // Maintenance
    {"ID_PANEL11", "ID_CHECKBOX40", Check, "operating hours", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL11", "ID_TEXTCTRL52", Field, nullptr, "operating hours", "h", nullptr, 0, 999999.99, true},
    {"ID_PANEL11", "ID_STATICTEXT147", Label, "h", nullptr, "total elapsed time", nullptr, kNone, kNo, true},
    {"ID_PANEL11", "ID_CHECKBOX41", Check, "total elapsed time", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL11", "ID_TEXTCTRL53", Field, nullptr, "total elapsed time", "days", nullptr, 0, 9999.99, true},
    {"ID_PANEL11", "ID_STATICTEXT148", Label, "days", nullptr, "Display PDF file", nullptr, kNone, kNo, true},
    {"ID_PANEL11", "ID_CHECKBOX50", Check, "Display PDF file", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL11", "ID_TEXTCTRL57", Plain, nullptr, "Display PDF file", nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL11", "ID_CHECKBOX46", Check, "operating time", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL11", "ID_TEXTCTRL58", Field, nullptr, "operating time", "min", nullptr, 0, 9999.99, true},
    {"ID_PANEL11", "ID_STATICTEXT153", Label, "min", nullptr, "total elapsed time", nullptr, kNone, kNo, true},
    {"ID_PANEL11", "ID_CHECKBOX47", Check, "total elapsed time", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL11", "ID_TEXTCTRL59", Field, nullptr, "total elapsed time", "min", nullptr, 0, 9999.99, true},
    {"ID_PANEL11", "ID_STATICTEXT154", Label, "min", nullptr, "travel distance", nullptr, kNone, kNo, true},
    {"ID_PANEL11", "ID_CHECKBOX48", Check, "travel distance", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL11", "ID_TEXTCTRL60", Field, nullptr, "travel distance", "m", nullptr, 0, 9999.99, true},
    {"ID_PANEL11", "ID_STATICTEXT155", Label, "m", nullptr, "Pulse duration", nullptr, kNone, kNo, true},
    {"ID_PANEL11", "ID_STATICTEXT149", Label, "Pulse duration", nullptr, nullptr, nullptr, kNone, kNo, true},
    {"ID_PANEL11", "ID_TEXTCTRL54", Field, nullptr, "Pulse duration", "s", nullptr, 0, 99.99, true},
    {"ID_PANEL11", "ID_STATICTEXT150", Label, "s", nullptr, nullptr, nullptr, kNone, kNo, true},
};
// clang-format on

// The label text of a window of the page; empty for others.
wxString TextOf(wxWindow* w)
{
    // Neighbour returns null at either end of a sizer. The placeholder keeps that case apart from
    // a window with an empty text: ID_TEXTCTRL27 expects "" after it, which takes a real, empty
    // neighbour, and "(none)" would fail.
    if (!w)
        return "(none)";
    // A text control keeps its content in its value, not in its label, so it must be asked before
    // the general case below.
    if (auto* t = dynamic_cast<wxTextCtrl*>(w))
        return t->GetValue();
    // For controls the label comes back with its mnemonic ampersands, so a label given as "&Add"
    // would not equal "Add" in the table.
    return w->GetLabel();
}

// The window `offset` places from `w` in its sizer (spacers skipped), or null.
wxWindow* Neighbour(wxWindow* w, int offset)
{
    // This is the sizer that directly holds the window. Windows in a parent or nested sizer are
    // not seen as neighbours, so regrouping controls on a page can change the expected before and
    // after texts even if the page looks the same.
    wxSizer* s = w->GetContainingSizer();
    if (!s)
        return nullptr;
    std::vector<wxWindow*> windows;
    // GetWindow() is null for spacers and also for nested sizers, so both are left out and the
    // windows on either side of them count as adjacent.
    for (wxSizerItem* item : s->GetChildren())
        if (item->GetWindow())
            windows.push_back(item->GetWindow());
    const auto it = std::find(windows.begin(), windows.end(), w);
    // Signed arithmetic, so that the first window with offset -1 gives -1 and is caught by the
    // range test instead of wrapping to a huge index.
    const long at = long(it - windows.begin()) + offset;
    // The test for end() is needed besides the range test: with four windows and `w` not among
    // them, `at` would be 4 - 1 = 3 for offset -1, a valid index, and the last window would pass
    // for a neighbour. The cast to size_t comes only after negative values are ruled out.
    return it == windows.end() || at < 0 || at >= long(windows.size()) ? nullptr : windows[size_t(at)];
}

// Joins the entries of a choice, combo box or list box, or the column headings of a list control,
// into one string in the form of Row::items. Other windows, and null, give an empty string.
wxString Items(wxWindow* w)
{
    wxArrayString items;
    // This interface is shared by wxChoice, wxComboBox and wxListBox, so one branch serves three
    // kinds. It is not a wxWindow itself, so only a dynamic_cast can get from the window to it.
    if (auto* c = dynamic_cast<wxItemContainerImmutable*>(w)) {
        for (unsigned i = 0; i < c->GetCount(); ++i)
            items.Add(c->GetString(i));
    } else if (auto* l = dynamic_cast<wxListCtrl*>(w)) {
        // Only the headings are read; the rows of the list control play no part, so signals or
        // variables listed in it cannot make the test fail.
        for (int c = 0; c < l->GetColumnCount(); ++c) {
            wxListItem col;
            // The mask tells GetColumn which attributes are wanted. Without the text bit a port
            // that heeds the mask may leave the heading empty.
            col.SetMask(wxLIST_MASK_TEXT);
            l->GetColumn(c, col);
            items.Add(col.GetText());
        }
    }
    // The 0 turns off wxJoin's escaping, which would otherwise put a backslash before a "|" inside
    // an item. Columns Signal, Pin and Description become "Signal|Pin|Description". The price is
    // that an item containing "|" looks like two items, and one empty item looks like none.
    return wxJoin(items, '|', 0);
}

// Tells whether the window has the class the table asks for, by dynamic_cast, so a derived class
// passes too, except where a case excludes it. A null window gives false for every kind.
bool KindHolds(wxWindow* w, Kind kind)
{
    // There is no default label, so a compiler can warn when a new Kind has no case here.
    switch (kind) {
    case Label: return dynamic_cast<wxStaticText*>(w) != nullptr;
    // The style is read only after the cast has succeeded, so a null or foreign window is never
    // asked for it. A myTextCtrl without wxTE_RIGHT fails as a field.
    case Field: return dynamic_cast<myTextCtrl*>(w) != nullptr && (w->GetWindowStyle() & wxTE_RIGHT);
    // The second cast keeps the two text kinds apart: without it a myTextCtrl that is also a
    // wxTextCtrl would pass as Plain.
    case Plain: return dynamic_cast<wxTextCtrl*>(w) && !dynamic_cast<myTextCtrl*>(w);
    case Check: return dynamic_cast<wxCheckBox*>(w) != nullptr;
    case Radio: return dynamic_cast<wxRadioButton*>(w) != nullptr;
    // On some ports wxComboBox derives from wxChoice, so without the exclusion an editable combo
    // box would pass for a plain choice there.
    case Choice: return dynamic_cast<wxChoice*>(w) && !dynamic_cast<wxComboBox*>(w);
    case Combo: return dynamic_cast<wxComboBox*>(w) != nullptr;
    case List: return dynamic_cast<wxListBox*>(w) != nullptr;
    case Report: return dynamic_cast<wxListCtrl*>(w) != nullptr;
    case Button: return dynamic_cast<wxButton*>(w) != nullptr;
    case Slider: return dynamic_cast<wxSlider*>(w) != nullptr;
    }
    // Reached only for a value that is none of the enumerators; such a row then fails its kind
    // check.
    return false;
}

} // namespace

using qvtest::ConfigPagesTest;
using qvtest::PagesDialog;

// Opens the dialog once and compares it with kRows row by row. EXPECT is used where the rest can
// still be judged, so one run reports many differences; ASSERT is used where the next lines would
// dereference null or read the wrong page, and it ends the whole test, leaving later rows
// unchecked.
TEST_F(ConfigPagesTest, EveryRowOfThePagesAsTheTableGivesIt)
{
    // Both parameters are set before the dialog is constructed, because the test looks at what the
    // pages show at opening. They feed the labels "35 %" and "70 ms" in the table and the slider
    // positions at the end, so a change here needs changes in those places too.
    GetMachineParams().WheelAccFactor = 37;
    GetMachineParams().WheelFilterTime = 70;
    PagesDialog d;
    wxNotebook* nb = d.GetNotebook();
    // Names and titles are paired by index, and their order is the order of the notebook's tabs. A
    // page added here also needs a title and a higher bound in the loop below.
    const char* pages[] = {"ID_PANEL6", "ID_PANEL7", "ID_PANEL8", "ID_PANEL9", "ID_PANEL10", "ID_PANEL11"};
    const char* titles[] = {"Input/Output", "Jogspeed", "Special", "Safety", "Variables", "Maintenance"};
    for (size_t p = 0; p < 6; ++p) {
        // The six pages follow four others: p = 0 is notebook page 4 and p = 5 is page 9.
        // Inserting a tab before them shifts the offset. The name is asserted first, since a title
        // compared on the wrong page would say nothing.
        ASSERT_EQ(nb->GetPage(4 + p)->GetName(), pages[p]);
        EXPECT_EQ(nb->GetPageText(4 + p), titles[p]);
    }
    for (const Row& r : kRows) {
        // Adds the window's name to each failure reported during this pass of the loop. Without it
        // all rows would fail at the same source lines with nothing to tell them apart.
        SCOPED_TRACE(r.name);
        wxWindow* page = nb->FindWindow(r.page);
        ASSERT_NE(page, nullptr);
        // FindWindow descends through the children, so nested panels are covered. Starting at the
        // page rather than the notebook makes a control that has moved to another page count as
        // missing.
        wxWindow* w = page->FindWindow(r.name);
        ASSERT_NE(w, nullptr) << "missing on " << r.page;
        // Not fatal: a window of the wrong kind still has its text, neighbours and enabling
        // compared, because the helpers accept any window.
        EXPECT_TRUE(KindHolds(w, r.kind)) << "kind " << int(r.kind) << ", right-aligned myTextCtrl for fields";
        if (r.text) {
            // FromUTF8 makes the comparison independent of the locale's narrow encoding, which
            // matters for texts with "°". For lists and reports the table gives "", compared with
            // the window's label rather than its contents.
            EXPECT_EQ(TextOf(w), wxString::FromUTF8(r.text));
        }
        if (r.before) {
            // If the window is the first in its sizer, or in no sizer, the text is "(none)" and
            // the row fails with that in the message instead of crashing.
            EXPECT_EQ(TextOf(Neighbour(w, -1)), wxString::FromUTF8(r.before));
        }
        if (r.after) {
            // Also pins the order across grid lines: after "35 %" (ID_STATICTEXT144) the table
            // expects "Smoothing filter", the label that opens the next line.
            EXPECT_EQ(TextOf(Neighbour(w, 1)), wxString::FromUTF8(r.after));
        }
        if (r.items) {
            EXPECT_EQ(Items(w), wxString::FromUTF8(r.items));
        }
        // Decided by the window's real class, not by r.kind, so the pointer is valid in this
        // branch even when the kind check above has failed.
        if (auto* s = dynamic_cast<wxSlider*>(w)) {
            EXPECT_EQ(s->GetMin(), int(r.min));
            EXPECT_EQ(s->GetMax(), int(r.max));
        } else if (r.kind == Field || r.kind == Plain) {
            // The result is null both when there is no validator and when there is one of another
            // class; a row without a range therefore forbids only a FloatValidator.
            auto* v = dynamic_cast<FloatValidator*>(w->GetValidator());
            // In this table only the two Plain rows, ID_TEXTCTRL47 and ID_TEXTCTRL57, come here;
            // each Field row carries a real range.
            if (r.min > r.max) {
                EXPECT_EQ(v, nullptr) << "no range";
            } else {
                // Fatal because the next two lines dereference the validator.
                ASSERT_NE(v, nullptr);
                // Tolerates a few units in the last place, as limits such as -9999.999 have no
                // exact binary form. A limit that is really different, 999.999 for instance, still
                // fails.
                EXPECT_DOUBLE_EQ(v->GetMin(), r.min);
                EXPECT_DOUBLE_EQ(v->GetMax(), r.max);
            }
        }
        // Checked for each row, whatever its kind. The expected values belong to the state at
        // opening: ID_TEXTCTRL37 is disabled although the radio button ID_RADIOBUTTON9 near it is
        // enabled, so another default configuration changes this column.
        EXPECT_EQ(w->IsEnabled(), r.enabled);
    }
    // 37 was chosen off the grid of the slider: position 7 beside the label "35 %" means 5 % a
    // step, so 37 has to come down to 35. A multiple of five would not exercise that.
    EXPECT_EQ(d.Get<wxSlider>("ID_SLIDER2")->GetValue(), 7);
    // The same position comes from another scale: 70 ms at position 7 is 10 ms a step, so the two
    // sliders cannot share one conversion factor.
    EXPECT_EQ(d.Get<wxSlider>("ID_SLIDER1")->GetValue(), 7);
}
