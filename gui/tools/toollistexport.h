// The tool list export: the whole tool table as a text file with fields
// separated by semicolons, written only, never read back.  Texts in the C
// library's locale encoding, numbers with its decimal separator, CR LF line
// ends.  A text field holding ";", a double quote or a line break is put in
// double quotes (quotes doubled).  Any thread.
#pragma once
#include <wx/datetime.h>
#include <wx/string.h>

class ToolTable;

// The bytes of the export for the table and machine type at the given
// local time.
std::string FormatToolListCsv(const ToolTable& table, int machineType, const wxDateTime& now);
// Writes the export through a temporary file beside `path`, renamed into
// place when complete.  False with a reason in `error` when it could not be
// written; an existing file then stays as it was.
bool WriteToolListCsv(const wxString& path, const ToolTable& table, int machineType, wxString* error);
