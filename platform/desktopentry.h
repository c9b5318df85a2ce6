// Desktop launchers: XDG ".desktop" files in the freedesktop Desktop Entry format.
#pragma once
#include <string>
#include <vector>

namespace platform {

// One argument of an Exec line: always enclosed in double quotes, with '"',
// '`', '$' and '\' escaped by a backslash and '%' doubled, so that no
// character of a path can end the argument, start a field code or reach a
// shell.  The result is the value as the launcher reads it, before the
// escapes of the key file (see EscapeDesktopValue).
std::string QuoteExecArgument(const std::string& arg);

// A value as written into the key file: '\' becomes "\\", line feed "\n",
// tab "\t", carriage return "\r", and a leading blank "\s".
std::string EscapeDesktopValue(const std::string& value);

struct DesktopEntry {
    std::string name;              // Name=
    std::string comment;           // Comment=
    std::vector<std::string> exec; // program, then its arguments
    std::string workingDir;        // Path= (omitted when empty)
};

// The whole file text (UTF-8, LF line ends).
std::string BuildDesktopEntry(const DesktopEntry& entry);

// Writes the file (through a temporary file beside it, then renamed) with
// mode 0755, which desktops require before they start a launcher.
bool WriteDesktopEntry(const std::string& path, const DesktopEntry& entry);

} // namespace platform
