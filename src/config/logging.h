// Diagnostic log: time-stamped lines filtered by verbosity and category,
// written into "log.txt" of the user data folder.
//
// Every writer (LogMessage, LogText, Print and the toolkit's own log through
// LogFileTarget) appends whole lines to the one open log file under one
// mutex, directly from the calling thread: no line is lost or split, and no
// GUI is needed.  While no log file is open the lines go nowhere.
#pragma once
#include <string>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/string.h>

// Level word: bits 0..3 verbosity (1 error, 2 warning, 3 message, 4 verbose
// information, 5 trace, 6 debug, 7 all), bits 4..13 categories, 0x8000
// always written.
enum LogCategory {
    LOG_USER = 0x10,
    LOG_TRACE = 0x20,
    LOG_POSITION = 0x40,
    LOG_INOUT = 0x80,
    LOG_3D = 0x100,
    LOG_NETWORK = 0x200,
    LOG_IMPORT = 0x400,
    LOG_TRAJECTORY = 0x800,
    LOG_OFFSETS = 0x1000,
    LOG_MODBUS = 0x2000,
    LOG_ALWAYS = 0x8000,
};

// Writes "HH:MM:SS.mmm text" when IsLogEnabled(level).  printf-style; "%s"
// takes UTF-8 `const char*` (use wxString::utf8_str()).  Any thread.
void LogMessage(int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
// The filter: true for bit 0x8000, else when the verbosity is at most the
// log level and a category bit is in the mask.  Disabled lines cost only
// this test.
bool IsLogEnabled(int level);
// Stores the mask with its low 4 bits cleared.
void SetLogCategoryMask(int mask);
// Stores level AND 0xF.
void SetLogLevel(int level);
int GetLogLevel();
int GetLogCategoryMask();

// The time stamp "HH:MM:SS.mmm" of a local wall-clock time given in
// milliseconds since 1970.
std::string FormatLogTime(long long localMillis);

// Writes `text` as one line as it stands: no time stamp, no filter, no
// format expansion (start-up notes, operator messages).  Any thread.
void LogText(const wxString& text);

// Opens `path` for appending as the destination of every log line; a log
// file that was open before is closed.  False when it cannot be opened, with
// errno saying why (the lines are then lost; the caller tells the operator).
bool OpenLogFile(const wxString& path);
void CloseLogFile();
bool IsLogFileOpen();

// Sets `file` to `name` in the user data folder and returns it.  A file
// larger than 100,000 bytes is cut to its last 100,000 bytes (byte for
// byte, through "log.tmp" beside it, which replaces the log only once it is
// completely written).  A file that cannot be read is left alone.
wxFileName& ShrinkLogFile(wxFileName& file, const wxString& name);

// Formatter of the log target: the toolkit's prefixes ("Error: ") but no
// time stamp of its own.
class LogTimeFormat : public wxLogFormatter {
protected:
    wxString FormatTimeMS(wxLongLong_t msec) const override;
};

// The toolkit's log target that writes into the open log file (the
// toolkit's messages, warnings and errors), with a LogTimeFormat.
class LogFileTarget : public wxLog {
public:
    LogFileTarget();

protected:
    void DoLogText(const wxString& msg) override;
};
