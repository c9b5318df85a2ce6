#include "config/configfiles.h"

#include <new>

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
    // Every file is opened, also after an earlier one was missing.
    bool found = ParameterTableFile.OpenFile("ParameterTable.txt");
    found = VariableTableFile.OpenFile("VariableTable.txt") && found;
    found = ToolTableFile.OpenFile("ToolTable.txt") && found;
    found = MappingTableFile.OpenFile("MappingTable.txt") && found;
    found = GuiSettingsFile.OpenFile("GuiSettings.txt") && found;
    found = UsersFile.OpenFile("Users.txt") && found;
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
