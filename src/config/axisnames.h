// The texts of the axis names, untranslated: "0" marks a free motor channel,
// then X .. W, A1..C3, X1..Z3.  The parameter files write and read the
// "Axis#" entries with them (the table is defined there); the axis
// configuration numbers its axis names by this table.
#pragma once

constexpr int NumAxisNames = 28;
extern const char* const AxisNameTable[NumAxisNames];
