// The twelve parameter files of the configuration folder.  Each is one
// long-lived ParaFile in find-and-replace mode, opened once at start-up by
// OpenParameterFiles and kept open in memory for the whole run; the owner of
// a file's content writes through the object and calls Write() on it.
//
// The objects exist before any static object of a source file that includes
// this header is constructed and stay until the last such object is
// destroyed (the guard below), so the machine states, whose last destructor
// closes the set, always find them alive.
#pragma once
#include "config/parafile.h"

#include <vector>
#include <wx/string.h>

extern ParaFile& ParameterTableFile;  // "ParameterTable.txt"
extern ParaFile& VariableTableFile;   // "VariableTable.txt"
extern ParaFile& ToolTableFile;       // "ToolTable.txt"
extern ParaFile& MappingTableFile;    // "MappingTable.txt"
extern ParaFile& GuiSettingsFile;     // "GuiSettings.txt"
extern ParaFile& HotkeysFile;         // "Hotkeys.txt"
extern ParaFile& UsersFile;           // "Users.txt"
extern ParaFile& SpindleMappingFile;  // "SpindleMapping.txt"
extern ParaFile& LogicArrayFile;      // "LogicArray.txt"
extern ParaFile& ModbusTableFile;     // "ModbusTable.txt"
extern ParaFile& StorageFile;         // "storage.txt"
extern ParaFile& DealerFile;          // "dealer.txt" (read only by the program)

// Opens all twelve files (a missing one is created empty, its owner keeps
// its defaults).  False, a first start, only when none of
// "ParameterTable.txt", "VariableTable.txt", "ToolTable.txt",
// "MappingTable.txt", "GuiSettings.txt" and "Users.txt" existed: one missing
// file never makes the existing ones count as absent.  A file that can
// neither be read nor created ends the program ("Fatal error").  First the
// temporary files that interrupted writes of the set left in the folder are
// removed.  "Users.txt" and "dealer.txt" are kept readable by their owner
// only.
bool OpenParameterFiles();

// What the last OpenParameterFiles found before it opened the files.  A
// configured home is one where one of "ParameterTable.txt",
// "VariableTable.txt", "ToolTable.txt", "MappingTable.txt" and
// "GuiSettings.txt" held more than blanks: a folder the program has run in
// (a first start creates all twelve files, its close fills the parameter,
// variable and GUI settings files, and "Users.txt" is written at the first
// start).  In such a home a missing file, or an empty one of those four, was
// lost.
bool IsConfiguredHome();
struct LostParameterFile {
    const char* name;
    bool missing; // false: it was empty
};
std::vector<LostParameterFile> LostParameterFiles();
// The start's message naming each lost file and what the program does
// instead; empty when none was lost.
wxString LostParameterFilesText();
// Whether a file can be made in the configuration folder (tried with a
// file of its own, so that also a read-only mount counts); else the
// system's reason in `reason`.
bool CanWriteParameterFolder(wxString& reason);

// A first start leaves the mark "first-start-unfinished" in the
// configuration folder until EndFirstStart: a start that finds the mark is a
// first start again (OpenParameterFiles gives false, nothing counts as
// lost), whatever the earlier one had written before it ended.
void EndFirstStart();

// Closes every file of the set, writing dirty ones first (with a warning).
// Run by the destructor of the last Parameters object.
void CloseParameterFiles();

// Construction guard of the twelve objects (one per source file).
struct ConfigFilesInit {
    ConfigFilesInit();
    ~ConfigFilesInit();
    ConfigFilesInit(const ConfigFilesInit&) = delete;
    ConfigFilesInit& operator=(const ConfigFilesInit&) = delete;
};
static ConfigFilesInit s_configFilesInit;
