// Error codes of program runs and machine motion, and their texts.
//
// The interpreter and the motion layers throw an Error_t by value (or return
// one); whoever catches it shows GetText().  Codes are negative, 0 is "ok".
#pragma once
#include <wx/string.h>

class Error_t {
public:
    Error_t() = default;
    Error_t(int c) : code(c) {}  // NOLINT: implicit on purpose, "throw Error_t(ERR_x)" and "return ERR_x"

    int GetCode() const { return code; }
    // Detail word; for ERR_SERVO the mask of the logical axes whose drive is
    // not ready.  Never a program line.
    int GetRow() const { return row; }
    void SetRow(int value) { row = value; }
    bool IsOk() const { return code == 0; }

    // The translated message of the code, built anew at each call from the
    // current language, input states and axis assignment.  Any thread (the
    // machine workers print it): translated through TranslateAnyThread.
    wxString GetText() const;

    int code = 0;
    int row = 0;
};

// The codes.  Names are ours; the numbers are fixed (they appear in logs and
// in the behaviour of sub-program calls).
enum ErrorCode {
    ERR_OK = 0,
    // Stop reasons (-107 .. -100 are machine stop codes)
    ERR_USER_BREAK = -100,
    ERR_ESTOP = -101,
    ERR_LIMIT_SWITCH = -102,
    ERR_ALARM1 = -103,
    ERR_ALARM2 = -104,
    ERR_SERVO = -105,
    ERR_DOOR_OPEN = -106,
    ERR_ARC_GOOD_LOST = -107,
    ERR_SOFTWARE_LOCK = -108,
    ERR_SUBPROGRAM = -110,
    // Safety circuit: -200 - n
    ERR_SAFETY_NOT_READY = -200,
    ERR_SAFETY_RELAY_STUCK = -201,
    ERR_SAFETY_START_STUCK = -202,
    ERR_SAFETY_IN2_STUCK_OFF = -203,
    ERR_SAFETY_IN1_STUCK_ON = -204,
    ERR_SAFETY_IN2_STUCK_ON = -205,
    ERR_SAFETY_CROSS = -206,
    ERR_SAFETY_ESTOP_STUCK = -207,
    // Program errors
    ERR_UNKNOWN_G = -1000,
    ERR_UNKNOWN_M = -1001,
    ERR_AXIS_NOT_SUPPORTED = -1002,
    ERR_UNEXPECTED_NUMBER = -1003,
    ERR_UNEXPECTED_CHAR = -1004,
    ERR_VAR_NOT_SUPPORTED = -1005,
    ERR_NUMBER_FORMAT = -1006,
    ERR_VAR_SET_TWICE = -1007,
    ERR_NUMBER_RANGE = -1008,
    ERR_INDEX_RANGE = -1009,
    ERR_MISSING_BRACKET = -1010,
    ERR_NUMBER_EXPECTED = -1011,
    ERR_NO_DECIMAL_POINT = -1012,
    ERR_QUOTE_EXPECTED = -1013,
    ERR_NO_NEGATIVE = -1014,
    ERR_INVALID_FORMULA_VAR = -1015,
    ERR_MULTIPLE_G = -1016,
    ERR_MULTIPLE_M = -1017,
    ERR_MULTIPLE_S = -1018,
    ERR_MULTIPLE_T = -1019,
    ERR_N_NOT_ALLOWED = -1020,
    ERR_O_NOT_ALLOWED = -1021,
    ERR_RADIUS_DIFFERS = -1022,
    ERR_INPUT_CONDITION = -1023,
    ERR_COMPARISON_EXPECTED = -1024,
    ERR_MISSING_THEN = -1025,
    ERR_MISSING_CALL_LABEL = -1026,
    ERR_MISSING_SKIP_LABEL = -1027,
    ERR_L_NOT_ALLOWED = -1028,
    ERR_UNKNOWN_L = -1029,
    ERR_LABEL_NOT_FOUND = -1030,
    ERR_NESTING = -1031,
    ERR_UNTIL_G1_G4 = -1032,
    ERR_IF_EXTRA_LINE = -1033,
    ERR_CALL_COMBINED = -1034,
    ERR_SKIP_EXTRA_LINE = -1035,
    ERR_MODAL_G_AMBIGUOUS = -1036,
    ERR_G0G1_IJK = -1037,
    ERR_ARC_ABC = -1038,
    ERR_ARC_UVW = -1039,
    ERR_UNDEFINED_ARC = -1040,
    ERR_FEED_ZERO = -1041,
    ERR_UNTIL_IN_G41 = -1042,
    ERR_TOOL_NOT_FOUND = -1043,
    ERR_FORMULA_COMPLEX = -1044,
    ERR_INDEX_EXPECTED = -1045,
    ERR_ASSIGN_INPUT = -1046,
    ERR_SWITCH_STATE = -1047,
    ERR_OUTPUT_EXTRA_LINE = -1048,
    ERR_ELSE_WITHOUT_IF = -1049,
    ERR_ENDIF_WITHOUT_IF = -1050,
    ERR_MISSING_ENDIF = -1051,
    ERR_ARC_RANGE = -1052,
    ERR_REPEAT_COMBINED = -1053,
    ERR_REPEAT_NESTED = -1054,
    ERR_NEXT_WITHOUT_REPEAT = -1055,
    ERR_NEXT_NOT_FOUND = -1056,
    ERR_PERCENT_MISSING = -1057,
    ERR_SUBPROGRAM_NOT_FOUND = -1058,
    ERR_PRINT_COMBINED = -1059,
    ERR_ASK_COMBINED = -1060,
    ERR_RETURN_IN_MAIN = -1061,
    ERR_ATC_KEEPOUT = -1062,
    ERR_CIRCLE_RADIUS = -1063,
    ERR_LOGFILE_OPEN = -1064,
    ERR_LOGFILE_ALREADY_OPEN = -1065,
    ERR_PRINT_REDIRECT = -1067,
    ERR_DIVISION_BY_ZERO = -1068,
    ERR_SEMICOLON_EXPECTED = -1069,
    ERR_FORMAT_SPEC = -1070,
    ERR_SCALE_ARGS = -1071,
    ERR_ROTATION_ARGS = -1072,
    ERR_G53_NO_MOVE = -1073,
    ERR_G53_MODAL_EXTRA_G = -1074,
    ERR_ASKVAL_WITHOUT_ASKMULTI = -1075,
    ERR_P_MISSING = -1076,
    ERR_LOGFILE_COMBINED = -1077,
    ERR_PROGRAM_UNREADABLE = -1078,
    ERR_M_WITH_MOVE = -1079,
    // Radius compensation, tangential knife
    ERR_RC_MUST_BE_OFF = -1100,
    ERR_RC_TERMINATED = -1101,
    ERR_RC_INTERSECTION = -1102,
    ERR_RC_INTERNAL = -1103,
    ERR_RC_NOT_XY = -1104,
    ERR_RC_UTURN = -1105,
    ERR_RC_RANGE = -1106,
    ERR_RC_RESUME = -1107,
    ERR_TANGENTIAL_NOT_XY = -1117,
    // System
    ERR_NETWORK = -1201,
    ERR_MAINTENANCE_MODE = -1202,
    ERR_STATECHANGE_POOL = -1203,
};

// True for the machine stop codes -107 .. -100.
bool IsMachineStopCode(int code);
// Code of safety-circuit error number n (0..7): -200 - n.
int SafetyCircuitErrorCode(int n);

// The detail texts behind codes -101 .. -105 (called by Error_t::GetText).
wxString GetAlarmText(int signal);        // input signal 2 or 3
wxString GetServoErrorText(int axisMask); // bit n = logical axis n
wxString GetSwitchErrorText(int code);    // -101 or -102

// The live machine state behind the detail texts: the input states of the
// current machine (installed by the motion layers; while none is installed
// every input reads inactive), the I/O mapping's signal slots (read from
// the default source, which the I/O layer installs with the global I/O
// mapping, unless another source is installed, as the tests do) and the
// axis assignment (installed by the machine layer; while none is installed
// no axis is in use).  Each pointer is read and written atomically.
using ErrorInputStateFn = bool (*)(int signal);
// Fills `text` with the signal's display text and returns true when the
// I/O mapping has a slot for the input signal; false otherwise.
using ErrorSignalTextFn = bool (*)(int signal, wxString& text);
using ErrorAxisEnabledFn = bool (*)(int axis);
using ErrorAxisLetterFn = wxString (*)(int axis);
void SetErrorInputStateSource(ErrorInputStateFn fn);
void SetErrorSignalTextSource(ErrorSignalTextFn fn);
void SetDefaultErrorSignalTextSource(ErrorSignalTextFn fn);
void SetErrorAxisSource(ErrorAxisEnabledFn enabled, ErrorAxisLetterFn letter);
