/*
 * Turns an error code into a translated message. Error_t::GetText sends the codes that depend on
 * the machine's present state to the switch, alarm and servo functions and looks up the others in
 * a fixed table. Those functions ask the machine through function pointers which other layers
 * install with the setters, so this code needs no link to them. The pointers are the only shared
 * mutable state here, and each is atomic because messages may be built on any thread.
 */
#include "config/errors.h"

#include "config/language.h"

#include <wx/intl.h>

#include <atomic>

namespace {

// Each pointer is null until its setter installs a function, and the helpers below turn null into
// a neutral answer: input inactive, no signal text, axis not in use, empty letter.
std::atomic<ErrorInputStateFn> g_inputState{nullptr};
std::atomic<ErrorSignalTextFn> g_signalText{nullptr};
std::atomic<ErrorSignalTextFn> g_defaultSignalText{nullptr};
std::atomic<ErrorAxisEnabledFn> g_axisEnabled{nullptr};
std::atomic<ErrorAxisLetterFn> g_axisLetter{nullptr};

bool InputActive(int signal)
{
    // One load into a local: the test and the call then use the same pointer even if another
    // thread swaps the source in between.
    ErrorInputStateFn fn = g_inputState.load();
    return fn ? fn(signal) : false;
}

// The signal's text from the installed source, else from the I/O mapping.
bool SignalText(int signal, wxString& text)
{
    // An installed source decides alone: when it returns false, the default source is not asked.
    if (ErrorSignalTextFn fn = g_signalText.load())
        return fn(signal, text);
    if (ErrorSignalTextFn fn = g_defaultSignalText.load())
        return fn(signal, text);
    return false;
}

bool ErrorTextAxisEnabled(int axis)
{
    ErrorAxisEnabledFn fn = g_axisEnabled.load();
    return fn ? fn(axis) : false;
}

wxString ErrorTextAxisLetter(int axis)
{
    ErrorAxisLetterFn fn = g_axisLetter.load();
    return fn ? fn(axis) : wxString();
}

// One row of the fixed table. FixedText compares codes one by one, so rows need no order, but with
// duplicate codes the first row would win.
struct ErrorText {
    int code;
    const char* text;
};

// Fixed texts.  -101 .. -105 are built from the live state, see GetText.
const ErrorText kErrorTexts[] = {
    {0, "ok"},
    {-100, "user break"},
    {-106, "safety door is open"},
    {-107, "arc-good signal lost during cut"},
    {-108, "software lock due to unsafe state"},
    {-110, "main program: "},
    {-200, "Safety circuit not ready"},
    {-201, "Safety circuit relay stuck on"},
    {-202, "Safety circuit start button stuck on"},
    {-203, "Safety circuit input 2 stuck off"},
    {-204, "Safety circuit input 1 stuck on"},
    {-205, "Safety circuit input 2 stuck on"},
    {-206, "Safety circuit cross connection"},
    {-207, "Safety circuit estop stuck on"},
    {-1000, "unknown G-code / not supported"},
    {-1001, "unknown M-code / not supported"},
    {-1002, "axis not supported for machine type"},
    {-1003, "unexpected number"},
    {-1004, "unexpected character"},
    {-1005, "variable or command not supported"},
    {-1006, "number format error"},
    {-1007, "variable set twice per line"},
    {-1008, "number out of range"},
    {-1009, "index out of range"},
    {-1010, "missing bracket ')'"},
    {-1011, "number or formula expected"},
    {-1012, "no decimal point allowed here"},
    {-1013, "text in quotation marks (\") expected"},
    {-1014, "no negative number allowed here"},
    {-1015, "invalid variable for formula"},
    {-1016, "line contains multiple G-commands"},
    {-1017, "line contains multiple M-commands"},
    {-1018, "line contains multiple S-commands"},
    {-1019, "line contains multiple T-commands"},
    {-1020, "line number (N) not allowed here"},
    {-1021, "O-code not allowed here"},
    {-1022, "radius differs at start/endpoint"},
    {-1023, "input condition (like #I4=1) expected"},
    {-1024, "comparison expected (variable<=>expression)"},
    {-1025, "missing THEN after IF"},
    {-1026, "missing label@filename after CALL"},
    {-1027, "missing label after SKIP"},
    {-1028, "L not allowed here, needs extra line"},
    {-1029, "unknown L-code / not supported"},
    {-1030, "jump label not found in file"},
    {-1031, "max. subprogram nesting level exceeded"},
    {-1032, "UNTIL only allowed for G1 or G4"},
    {-1033, "IF, ELSE, ENDIF needs an extra line"},
    {-1034, "CALL cannot be combined with other command"},
    {-1035, "SKIP or REWIND needs an extra line"},
    {-1036, "modal G code is ambigous"},
    {-1037, "G0/G1 must not have IJK parameters"},
    {-1038, "G2/G3 must not move ABC axes"},
    {-1039, "G2/G3 must not move UVW axes"},
    {-1040, "undefined arc, I, J, K or R must be given"},
    {-1041, "feed rate is zero or too small"},
    {-1042, "UNTIL not allowed during G41/G42"},
    {-1043, "tool not found or life exceeded"},
    {-1044, "formula too complex"},
    {-1045, "index expected (like in '#2=100')"},
    {-1046, "illegal assignment to input"},
    {-1047, "switch state =0 or =1 expected"},
    {-1048, "output assignment needs extra line"},
    {-1049, "ELSE without preceding IF THEN"},
    {-1050, "ENDIF without preceding IF THEN"},
    {-1051, "missing ENDIF"},
    {-1052, "arc (partially) out of range"},
    {-1053, "REPEAT/NEXT cannot be combined with other command"},
    {-1054, "REPEAT must not be nested"},
    {-1055, "NEXT without preceding REPEAT"},
    {-1056, "NEXT after REPEAT not found"},
    {-1057, "'%'-sign missing at beginning of program"},
    {-1058, "Subprogram file not found"},
    {-1059, "PRINT cannot be combined with other command"},
    {-1060, "ASK cannot be combined with other command"},
    {-1061, "Return not allowed in main program"},
    {-1062, "Collision with ATC keepout area"},
    {-1063, "Circle with radius R doesn't exist or is ambigous"},
    {-1064, "Could not open Logfile"},
    {-1065, "Logfile is already open"},
    {-1067, "Print redirection expected"},
    {-1068, "Division by zero in formula"},
    {-1069, "Semicolon expected"},
    {-1070, "format error, only %f or %d supported"},
    {-1071, "IJK or P required to define scale"},
    {-1072, "R required to define rotation angle"},
    {-1073, "nonmodal G53 without G0..G3 command"},
    {-1074, "modal G53 not allowed with extra G command"},
    {-1075, "ASKVAL without preceding ASKMULTI"},
    {-1076, "P argument is missing"},
    {-1077, "LOGFILE cannot be combined with other command"},
    {-1078, "program file cannot be read"},
    {-1079, "M code not allowed together with a move (give it a line of its own)"},
    {-1100, "radius compensation must be switched off"},
    {-1101, "radius compensation terminated early"},
    {-1102, "radius compensation contour intersection"},
    {-1103, "radius compensation internal error"},
    {-1104, "radius compensation circle not in XY plane"},
    {-1105, "radius compensation U-turn not allowed"},
    {-1106, "range error after radius compensation"},
    {-1107, "resume inside G41/G42 section not possible, please choose line before last G41/G42\n"},
    {-1117, "tangential knife circle not in XY plane"},
    {-1201, "network communication error"},
    {-1202, "operation not allowed in maintenance mode"},
    {-1203, "internal error: no free state change record"},
};

// Null tells GetText that the code has no row, as with -1066, and it then falls back to the
// message with the number.
const char* FixedText(int code)
{
    for (const ErrorText& e : kErrorTexts)
        if (e.code == code)
            return e.text;
    return nullptr;
}

} // namespace

void SetErrorInputStateSource(ErrorInputStateFn fn) { g_inputState.store(fn); }
void SetErrorSignalTextSource(ErrorSignalTextFn fn) { g_signalText.store(fn); }
void SetDefaultErrorSignalTextSource(ErrorSignalTextFn fn) { g_defaultSignalText.store(fn); }
void SetErrorAxisSource(ErrorAxisEnabledFn enabled, ErrorAxisLetterFn letter)
{
    // Letter before enabled: on first installation a thread that already sees an axis as enabled
    // also finds the letter function, instead of adding an empty name to the list.
    g_axisLetter.store(letter);
    g_axisEnabled.store(enabled);
}

// Both ends count: -100 and -107 are stop codes, -108 (software lock) is not.
bool IsMachineStopCode(int code) { return code >= -107 && code <= -100; }

// Circuit error 3 gives -203. The argument is not range-checked; 8 would give -208, which has no
// row in the table and shows as an unknown system error.
int SafetyCircuitErrorCode(int n) { return -200 - n; }

// Prefers the signal's mapped name. Without one, signal 2 is reported as alarm input #1 and any
// other value as #2, which fits the pair 2 and 3 that GetText passes.
wxString GetAlarmText(int signal)
{
    wxString name;
    if (SignalText(signal, name))
        return wxString::Format(TranslateAnyThread("Alarm triggered: %s"), name);
    return signal == 2 ? TranslateAnyThread("alarm input #1 triggered")
                       : TranslateAnyThread("alarm input #2 triggered");
}

// Lists the letters of the axes whose bit is set and which are in use. Mask 5 has bits 0 and 2, so
// with letters X and Z the list is "X, Z".
wxString GetServoErrorText(int axisMask)
{
    wxString list;
    for (int n = 0; n < 9; ++n) {
        if (!(axisMask & (1 << n)) || !ErrorTextAxisEnabled(n))
            continue;
        if (!list.empty())
            list += ", ";
        list += ErrorTextAxisLetter(n);
    }
    // Reached with mask 0, and also when the set bits belong to axes not in use or lie above bit
    // 8.
    if (list.empty())
        return TranslateAnyThread("one or more servo drives not ready");
    return wxString::Format(TranslateAnyThread("servo drive of axis %s is not ready"), list);
}

// Looks at the inputs as they are now, not as they were when the error arose. The live state
// overrides the code passed in: input 1 means emergency stop, else an active switch input of an
// axis in use means limit switch. When none is active any more, the passed code picks the message.
wxString GetSwitchErrorText(int code)
{
    wxString detail;
    if (InputActive(1)) {
        code = ERR_ESTOP;
    } else {
        for (int n = 0; n < 9; ++n) {
            if (!ErrorTextAxisEnabled(n))
                continue;
            int hit = 0;
            // Each axis has two switch inputs: for axis 2 they are 22 and 42. The lower one is
            // tried first, and the search ends at the first axis with a hit, so at most one switch
            // is named.
            if (InputActive(20 + n))
                hit = 20 + n;
            else if (InputActive(40 + n))
                hit = 40 + n;
            if (hit) {
                wxString name;
                if (SignalText(hit, name))
                    detail = ": " + name;
                code = ERR_LIMIT_SWITCH;
                break;
            }
        }
    }
    if (code == ERR_ESTOP)
        return TranslateAnyThread("emergency stop switch triggered");
    return TranslateAnyThread("limit or home switch triggered") + detail;
}

wxString Error_t::GetText() const
{
    switch (code) {
    case ERR_ESTOP:
    case ERR_LIMIT_SWITCH:
        return GetSwitchErrorText(code);
    case ERR_ALARM1:
        return GetAlarmText(2);
    case ERR_ALARM2:
        return GetAlarmText(3);
    case ERR_SERVO:
        // For this code row carries the axis mask, so whoever raises it must set row too; with row
        // 0 the general servo message results.
        return GetServoErrorText(row);
    default:
        break;
    }
    if (const char* text = FixedText(code))
        return TranslateAnyThread(wxString::FromUTF8(text));
    return TranslateAnyThread("unknown system error #") + wxString::Format("%d", code);
}
