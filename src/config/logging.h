// Diagnostic log: time-stamped lines filtered by verbosity and category.
#pragma once

// Level word: bits 0..3 verbosity (1 error .. 7 all), bits 4..13 categories,
// 0x8000 always written.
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

// printf-style; "%s" takes UTF-8 `const char*` (use wxString::utf8_str()).
// Callable from any thread.
void LogMessage(int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;
bool IsLogEnabled(int level);
void SetLogCategoryMask(int mask);
void SetLogLevel(int level);
int GetLogLevel();
int GetLogCategoryMask();
