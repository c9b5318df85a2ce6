#include "config/configfiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <wx/intl.h>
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

// What the start found of each file, before it opened them.
enum class Found { Present, Missing, Empty };
Found g_found[SlotCount] = {};
bool g_configured = false;

// The five files that make a home a configured one, and the four the
// program always fills once it ran (see IsConfiguredHome).
bool MakesConfiguredHome(int slot)
{
    return slot == SlotParameterTable || slot == SlotVariableTable || slot == SlotToolTable ||
           slot == SlotMappingTable || slot == SlotGuiSettings;
}
bool AlwaysFilled(int slot)
{
    return slot == SlotParameterTable || slot == SlotVariableTable || slot == SlotGuiSettings || slot == SlotUsers;
}

Found Inspect(const std::string& path)
{
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
        return Found::Missing;
    if (!std::filesystem::is_regular_file(path, ec))
        return Found::Present; // the open says what is wrong with it
    std::ifstream in(path, std::ios::binary);
    char c;
    while (in.get(c))
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return Found::Present;
    return Found::Empty;
}

void InspectFolder()
{
    const std::string folder(Paths::GetParameterDir().fn_str());
    g_configured = false;
    for (int i = 0; i < SlotCount; ++i) {
        g_found[i] = Inspect(folder + "/" + FileNames[i]);
        if (MakesConfiguredHome(i) && g_found[i] == Found::Present)
            g_configured = true;
    }
}

// What the program does instead of each file's content.
wxString InsteadOf(int slot)
{
    switch (slot) {
    case SlotParameterTable:
        return _("the machine and general parameters take their defaults (no axes): import your settings export "
                 "or a predefined set (File - Import settings)");
    case SlotVariableTable:
        return _("the variables and offsets take their defaults");
    case SlotToolTable:
        return _("the tool table is empty");
    case SlotMappingTable:
        return _("no controller module and no input or output is assigned");
    case SlotGuiSettings:
        return _("the window layout and the GUI settings take their defaults");
    case SlotHotkeys:
        return _("the hot keys take their defaults");
    case SlotUsers:
        return _("the users and their rights are reset, and Administrator cannot log in until the file is restored");
    case SlotSpindleMapping:
        return _("no spindle mapping is set");
    case SlotLogicArray:
        return _("the soft logic is empty");
    case SlotModbusTable:
        return _("no Modbus device is configured");
    case SlotStorage:
        return _("the stored values take their defaults");
    default:
        return _("the dealer's settings are absent");
    }
}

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

std::string FirstStartMark()
{
    return std::string(Paths::GetParameterDir().fn_str()) + "/first-start-unfinished";
}

bool FirstStartFiles(int slot)
{
    return MakesConfiguredHome(slot) || slot == SlotUsers;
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
    InspectFolder();
    // A first start that did not end runs again: its files are no lost
    // ones.  The mark is made before the first file is.
    std::error_code ec;
    const bool unfinished = std::filesystem::exists(FirstStartMark(), ec);
    bool none = true;
    for (int i = 0; i < SlotCount; ++i)
        none = none && (!FirstStartFiles(i) || g_found[i] == Found::Missing);
    if (unfinished) {
        LogMessage(0x12, "#PARAMETERS the first start did not end: it runs again");
        g_configured = false;
    } else if (none) {
        std::filesystem::create_directories(std::string(Paths::GetParameterDir().fn_str()), ec);
        const int fd = ::open(FirstStartMark().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::close(fd);
    }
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
    return found && !unfinished;
}

void EndFirstStart()
{
    std::error_code ec;
    if (std::filesystem::remove(FirstStartMark(), ec))
        LogMessage(0x13, "#PARAMETERS first start ended");
}

bool IsConfiguredHome()
{
    return g_configured;
}

std::vector<LostParameterFile> LostParameterFiles()
{
    std::vector<LostParameterFile> lost;
    if (!g_configured)
        return lost;
    for (int i = 0; i < SlotCount; ++i) {
        if (g_found[i] == Found::Missing || (g_found[i] == Found::Empty && AlwaysFilled(i)))
            lost.push_back({FileNames[i], g_found[i] == Found::Missing});
    }
    return lost;
}

wxString LostParameterFilesText()
{
    const std::vector<LostParameterFile> lost = LostParameterFiles();
    if (lost.empty())
        return wxString();
    wxString text = wxString::Format(_("These configuration files of %s were lost since the last run:"),
                                     Paths::GetParameterDir());
    for (const LostParameterFile& f : lost) {
        int slot = 0;
        while (slot < SlotCount - 1 && std::string(FileNames[slot]) != f.name)
            ++slot;
        text << "\n- " << f.name << " ("
             << (f.missing ? _("missing: created anew") : _("empty")) << "): " << InsteadOf(slot) << ".";
    }
    return text;
}

bool CanWriteParameterFolder(wxString& reason)
{
    const std::string folder(Paths::GetParameterDir().fn_str());
    const std::string probe = folder + "/.write-test" + std::to_string(getpid());
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        reason = strerror(errno);
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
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
