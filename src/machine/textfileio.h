// Whole-file text and byte helpers of the machine data: reading with
// automatic encoding detection and writing through a temporary file that
// then replaces the target, so that a failed write leaves the old file.
#pragma once
#include <wx/string.h>

#include <string>
#include <vector>

// Decodes bytes: a byte-order mark (UTF-8, UTF-16, UTF-32) decides; else
// UTF-8 when valid, else Latin-1.
wxString DecodeTextAuto(const std::string& bytes);
// Reads a whole file; false when it cannot be read.
bool ReadFileBytes(const wxString& path, std::string& bytes);
bool ReadTextFileAuto(const wxString& path, wxString& text);
// Splits a text into lines at CR LF, LF or a lone CR; a last line without
// an ending counts, an ending at the very end adds no empty line.
std::vector<wxString> SplitLines(const wxString& text);
// Replaces the content of `path` by the bytes (config/filereplace.h: a
// flushed temporary file renamed over it, rights kept, links written
// through).  False (and `path` untouched) when anything fails.
bool WriteFileReplacing(const wxString& path, const std::string& bytes);
