// Parameter export and import files (".ini"): sections of the parameter
// files, the macro files and the icon files of a configuration in one text
// file.
#pragma once
#include <wx/string.h>

#include <functional>

class ParaFile;
class Parameters;

// Category bits of an export or import (one section each, except 128).
enum ParaCategory {
    PARA_MACHINE = 1,
    PARA_TOOLS = 2,
    PARA_OFFSETS = 4,
    PARA_HOTKEYS = 8,
    PARA_GUI = 16,
    PARA_VARIABLES = 32,
    PARA_IOMAPPING = 64,
    PARA_MODULES = 128, // controller address and module list, no section of its own
    PARA_MACROS = 512,
    PARA_LOGIC = 1024,
    PARA_MODBUS = 2048,
    PARA_PITCH = 4096,
    PARA_IMPORTFILTER = 8192,
    PARA_ICONS = 16384,
    PARA_ALL = 1 | 2 | 4 | 8 | 16 | 32 | 64 | 128 | 512 | 1024 | 2048 | 4096 | 8192 | 16384,
};

// Section name of one bit; empty for 128 and any other value.
wxString ParaSectionName(int bit);
// Bit of a section name (exact, case-sensitive); 0 for any other name.
int ParaSectionMask(const wxString& name);

// --- sections of other owners ------------------------------------------------
// The sections of hot keys, GUI settings, variables, I/O mapping, logic,
// Modbus, pitch compensation and import filters belong to other parts of the
// program.  Each owner registers its writer and reader here; an unregistered
// section is left out of the export and passed over on import (with a log
// line).
struct ParaSectionOwner {
    // Writes the owner's entries into the export file (append mode).  `mask`
    // is the export's category mask (PARA_MODULES switches the module list).
    std::function<void(ParaFile& exportFile, int mask)> save;
    // Reads the current section of the import file into the owner's data and
    // saves the owner's parameter file.  Returns further bits taken (the
    // I/O mapping returns PARA_MODULES when it loaded a module list).
    std::function<int(ParaFile& importFile, int mask)> load;
};
void RegisterParaSection(int bit, ParaSectionOwner owner);

// The variables section holds the shared variables as the real machine's
// view holds them; the machine state module installs that view.  While none
// is installed the section is written empty and passed over on import.
using ParaVariablesView = Parameters& (*)();
void SetParaVariablesView(ParaVariablesView view);
void UnregisterParaSection(int bit);
bool IsParaSectionRegistered(int bit);

// --- export ---------------------------------------------------------------
// Writes the categories of `mask` into the file at `path`.  The file is
// built beside the target and replaces it only when complete, so a failed
// export leaves an existing file as it was.  True when written.
bool ExportParameters(const wxString& path, int mask);
void ExportMacroFiles(ParaFile& file);
void ExportIconFiles(ParaFile& file);

// Macro lines that begin with "[" would end their section: on export a
// backslash is put in front of such lines (and of lines that already begin
// with backslashes followed by "["); the import takes it away again.
wxString EscapeMacroLine(const wxString& line);
wxString UnescapeMacroLine(const wxString& line);

// --- import ----------------------------------------------------------------
// Questions an import may put to the operator.  Without an answering object
// the module addresses are taken as the mask says and folders outside the
// parameter folder are refused.
class ParaImportQuestions {
public:
    virtual ~ParaImportQuestions() = default;
    // The file brings module addresses while modules are configured: true
    // to load them.
    virtual bool ConfirmModuleAddresses() = 0;
    // The file sets the macro or icon folder (`what` "MacroDir" or
    // "IconDir") to a folder outside the parameter folder: true to accept.
    virtual bool ConfirmForeignFolder(const wxString& what, const wxString& folder) = 0;
};

// Imports the categories of `mask` through the owners of the data and saves
// them into the parameter files; sections taken are ORed into
// `importedMask`.  False when the mask is 0 or the file does not open.
bool ImportParameterFile(const wxString& path, int mask, int& importedMask, ParaImportQuestions* questions);
// Copies every section line by line into the parameter files (start-up with
// a parameter file on the command line); the "Importfilter" section goes
// through its registered owner, which writes its complete key set.  Asks
// nothing.
void ImportAllParameters(const wxString& path);
// One [Macros] or [Icons] section of an import file (positioned on it).
// `questions` unused; true when a file was written or deleted.  A file that
// cannot be written is said in the message list, with the reason.
bool ImportMacroFile(ParaFile& file);
bool ImportIconFile(ParaFile& file);
// The section's lines after the header up to the first empty line or the
// end of the section, appended unchanged to `target`.
void CopySectionLines(ParaFile& importFile, ParaFile& target);
// Deletes the macro and icon files (*.txt, *.png, *.jpg) directly in the
// folder; other files, hidden files and sub-folders stay.
void ClearFolder(const wxString& folder);
// True when `folder` (resolved against the parameter folder) is the
// parameter folder or lies below it.
bool IsInsideParameterDir(const wxString& folder);
