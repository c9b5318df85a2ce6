// The operator's log filter settings, kept with the GUI settings in
// "GuiSettings.txt" under "LogLevel" and "LogMask".
#pragma once

class ParaFile;

struct LogSettings {
    int level = 3; // verbosity index 0..7 of the log options
    int mask = 16; // category mask
};

// Reads the two keys; a missing key keeps the value in `settings`.
void ReadLogSettings(ParaFile& file, LogSettings& settings);
// Sets the two keys in memory; the caller writes the file.
void WriteLogSettings(ParaFile& file, const LogSettings& settings);
// Hands both to the log filter (SetLogLevel, SetLogCategoryMask).
void ApplyLogSettings(const LogSettings& settings);
