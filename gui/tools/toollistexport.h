// The tool list export: the whole tool table as a text file with fields
// separated by semicolons, written only, never read back.  Texts in the C
// library's locale encoding, numbers with the decimal separator of the
// loaded language's regional settings, CR LF line
// ends.  A text field holding ";", a double quote or a line break is put in
// double quotes (quotes doubled).  Any thread.
#pragma once
#include <wx/datetime.h>
#include <wx/string.h>

class ToolTable;

// The bytes of the export for the table and machine type at the given
// local time, numbers with `decimal` as their decimal separator.
std::string FormatToolListCsv(const ToolTable& table, int machineType, const wxDateTime& now,
                              const std::string& decimal = ".");
// The decimal separator of the export: "." while no translation is loaded,
// else that of the system's regional settings (the program itself keeps
// the C number format for its own files).
std::string ToolListDecimalSeparator();
// Writes the export through a temporary file beside `path`, renamed into
// place when complete.  False with a reason in `error` when it could not be
// written; an existing file then stays as it was.
bool WriteToolListCsv(const wxString& path, const ToolTable& table, int machineType, wxString* error);
