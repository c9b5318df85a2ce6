// Opening the files a user names (programs, drawings, subprograms, the
// program's log, the editor's files): only a regular file is opened, and no
// open waits (a named pipe with no writer, or no reader, would hold it for
// good).  The type is checked on the open file, so that no name changed
// between a check and the open counts.
//
// Threads: any; nothing is shared.
#pragma once
#include <cstdio>
#include <string>
#include <sys/types.h>
#include <wx/string.h>

namespace RegularFile {

// "<name> is not a regular file".
wxString NotRegularText(const wxString& name);

// Whether `path` names something that exists and is not a regular file (a
// named pipe, a socket, a device, a folder); links followed.  Never opens it.
bool IsOtherThanRegular(const wxString& path);

// open(2) of `path` with `flags` (O_NONBLOCK, O_CLOEXEC and O_NOCTTY added
// for the open, O_NONBLOCK taken off again) and `mode` for a new file.  -1
// with errno set when the open fails, or with errno EISDIR (a folder) or
// EINVAL (anything else) and *notRegular true when the name is no regular
// file (nothing is read or written then; a file opened with O_TRUNC is not
// truncated before the check: truncate it afterwards).  The descriptor
// belongs to the caller.
int Open(const std::string& path, int flags, mode_t mode = 0644, bool* notRegular = nullptr);

// fopen(3) in mode "rb"/"r" through Open; nullptr as there.
std::FILE* OpenForReading(const wxString& path, bool* notRegular = nullptr);

// The whole of the regular file `path` into `out` (opened through Open);
// false with errno set as there, or as read(2) set it.
bool ReadWhole(const std::string& path, std::string& out, bool* notRegular = nullptr);

} // namespace RegularFile
