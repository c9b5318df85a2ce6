#include "config/configfiles.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <string>

#include "config/logging.h"
#include "config/paths.h"

namespace {

// Storage that is valid from the start of the program; the objects in it
// are built and destroyed by the guard.
union FileSlot {
    constexpr FileSlot() {}
    ~FileSlot() {}
    ParaFile file;
};

enum {
    SlotParameterTable,
    SlotVariableTable,
    SlotToolTable,
    SlotMappingTable,
    SlotGuiSettings,
    SlotHotkeys,
    SlotUsers,
    SlotSpindleMapping,
    SlotLogicArray,
    SlotModbusTable,
    SlotStorage,
    SlotDealer,
    SlotCount
};

FileSlot g_slots[SlotCount];
int g_guards = 0; // static initialisation and destruction run on one thread

const char* const FileNames[SlotCount] = {
    "ParameterTable.txt", "VariableTable.txt", "ToolTable.txt",  "MappingTable.txt",
    "GuiSettings.txt",    "Hotkeys.txt",       "Users.txt",      "SpindleMapping.txt",
    "LogicArray.txt",     "ModbusTable.txt",   "storage.txt",    "dealer.txt",
};

// Whether `name` is "<file>.tmp<pid>-<n>": the temporary file of a write of
// `file` (ReplaceFileContent) that a kill or a power loss interrupted.
bool IsTemporaryOf(const std::string& name, const std::string& file)
{
    const std::string prefix = file + ".tmp";
    if (name.compare(0, prefix.size(), prefix) != 0)
        return false;
    const std::string rest = name.substr(prefix.size());
    const size_t dash = rest.find('-');
    auto digits = [](const std::string& t) {
        return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return dash != std::string::npos && digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1));
}

// The start runs once (a single instance): a temporary file of ours that is
// still there belongs to a write that never finished, and the file it was
// to replace is intact.
void RemoveLeftoverTemporaryFiles()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder(std::string(Paths::GetParameterDir().fn_str()));
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!it->is_regular_file(ec))
            continue;
        for (const char* file : FileNames) {
            if (!IsTemporaryOf(name, file))
                continue;
            std::error_code rm;
            if (fs::remove(it->path(), rm))
                LogMessage(0x12, "#PARAMETERS removed %s, left by an interrupted write", name.c_str());
            break;
        }
    }
}

} // namespace

constinit ParaFile& ParameterTableFile = g_slots[SlotParameterTable].file;
constinit ParaFile& VariableTableFile = g_slots[SlotVariableTable].file;
constinit ParaFile& ToolTableFile = g_slots[SlotToolTable].file;
constinit ParaFile& MappingTableFile = g_slots[SlotMappingTable].file;
constinit ParaFile& GuiSettingsFile = g_slots[SlotGuiSettings].file;
constinit ParaFile& HotkeysFile = g_slots[SlotHotkeys].file;
constinit ParaFile& UsersFile = g_slots[SlotUsers].file;
constinit ParaFile& SpindleMappingFile = g_slots[SlotSpindleMapping].file;
constinit ParaFile& LogicArrayFile = g_slots[SlotLogicArray].file;
constinit ParaFile& ModbusTableFile = g_slots[SlotModbusTable].file;
constinit ParaFile& StorageFile = g_slots[SlotStorage].file;
constinit ParaFile& DealerFile = g_slots[SlotDealer].file;

ConfigFilesInit::ConfigFilesInit()
{
    if (g_guards++ == 0) {
        // Declaration order: constructed first to last, destroyed in reverse.
        for (FileSlot& s : g_slots)
            new (&s.file) ParaFile(ParaFile::FindReplace);
    }
}

ConfigFilesInit::~ConfigFilesInit()
{
    if (--g_guards == 0) {
        for (int i = SlotCount - 1; i >= 0; --i)
            g_slots[i].file.~ParaFile();
    }
}

bool OpenParameterFiles()
{
    RemoveLeftoverTemporaryFiles();
    // The user store and the dealer's file hold passwords.
    UsersFile.SetOwnerOnly(true);
    DealerFile.SetOwnerOnly(true);
    // Every file is opened, also after an earlier one was missing.  One
    // missing file is created empty and its owner keeps its defaults; only a
    // folder without any of the six is a first start.
    bool found = ParameterTableFile.OpenFile("ParameterTable.txt");
    found = VariableTableFile.OpenFile("VariableTable.txt") || found;
    found = ToolTableFile.OpenFile("ToolTable.txt") || found;
    found = MappingTableFile.OpenFile("MappingTable.txt") || found;
    found = GuiSettingsFile.OpenFile("GuiSettings.txt") || found;
    found = UsersFile.OpenFile("Users.txt") || found;
    // These six never make a first start.
    StorageFile.OpenFile("storage.txt");
    SpindleMappingFile.OpenFile("SpindleMapping.txt");
    LogicArrayFile.OpenFile("LogicArray.txt");
    DealerFile.OpenFile("dealer.txt");
    ModbusTableFile.OpenFile("ModbusTable.txt");
    HotkeysFile.OpenFile("Hotkeys.txt");
    return found;
}

void CloseParameterFiles()
{
    ParameterTableFile.Close();
    VariableTableFile.Close();
    ToolTableFile.Close();
    MappingTableFile.Close();
    GuiSettingsFile.Close();
    HotkeysFile.Close();
    StorageFile.Close();
    SpindleMappingFile.Close();
    LogicArrayFile.Close();
    UsersFile.Close();
    DealerFile.Close();
    ModbusTableFile.Close();
}
