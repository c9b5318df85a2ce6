// Number-to-text and text-to-number functions used by every field, file and
// read-out of the program.  Numbers are always written with a point as the
// decimal separator; reading accepts the point and the locale's separator.
// All functions are stateless and may be called from any thread.
#pragma once
#include <wx/string.h>

// The largest magnitude that FormatFixed can show (unsigned 32-bit limit).
constexpr double FormatFixedLimit = 4294967295.0;

// `value` with `decimals` fraction digits (1..9; 0 gives the rounded integer
// part alone, more than 9 is limited to 9), rounded half up.  With `trim`
// the trailing zeros of the fraction are cut, keeping at least one digit.
// A magnitude above 4294967295 gives "OVFL" ("-OVFL" when negative), a value
// that is not a number "NAN".  This is the display form; for files use
// FormatFileDouble, which never loses a value.
wxString FormatFixed(double value, int decimals, bool trim);
// The same text into buf (at least FormatFixedBufferSize bytes, terminated);
// returns its length.  For writers of many numbers.
constexpr size_t FormatFixedBufferSize = 32;
size_t FormatFixedChars(char* buf, double value, int decimals, bool trim);

// The form in which the parameter files store a double: FormatFixed with 9
// decimals and trimming for magnitudes up to 4294967295, else the shortest
// text that reads back to the same double (e.g. "5000000000", "1e+300",
// "inf").  ParseDouble reads every form back.
wxString FormatFileDouble(double value);

// True when `text` is a number (point or locale separator, optional sign,
// exponent, leading blanks); the number is then in *out.  The text is
// changed in place: every point becomes the locale's separator.
bool TryParseDouble(wxString& text, double* out);
// The number, or 0 when the text is not a number.
double ParseDouble(const wxString& text);

// Decimal integer within the 32-bit range.  A value beyond the range stores
// the nearest limit in *out and fails; other failures leave *out unchanged.
bool TryParseInt(const wxString& text, int* out);
int ParseInt(const wxString& text);

// Hexadecimal integer (either case, optional sign and "0x" prefix) within the
// signed 32-bit range.
bool TryParseHex(const wxString& text, int* out);
int ParseHex(const wxString& text);

// Upper-case hexadecimal text of exactly `width` digits: zero-padded, and the
// high digits cut off when the value needs more.  Negative values are shown
// as 32-bit two's complement.
wxString FormatHex(int value, int width);

// Decimal text ("%d").
wxString IntToString(int value);
