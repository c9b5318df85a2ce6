#include "io/ioparasections.h"

#include <mutex>

#include "config/configfiles.h"
#include "io/iomapping.h"
#include "io/logicarray.h"
#include "io/modbus.h"
#include "machine/paraexport.h"

namespace {

void SaveMapping(ParaFile& file, int mask)
{
    GetIoMapping().WriteToFile(file, (mask & PARA_MODULES) != 0);
}

// Closes the modules, takes the module list when the import asks for it,
// opens the modules of the (new or kept) list, reads the assignments and
// stores the mapping file.
int LoadMapping(ParaFile& file, int mask)
{
    IoMapping& map = GetIoMapping();
    const bool modules = (mask & PARA_MODULES) != 0;
    int taken = 0;
    map.CloseModules();
    if (modules) {
        map.ReadModules(file);
        taken |= PARA_MODULES;
    }
    map.CheckModulesOpen();
    if (mask & PARA_IOMAPPING)
        map.ReadMapping(file);
    map.WriteToFile(MappingTableFile, modules);
    return taken;
}

void SaveLogic(ParaFile& file, int) { GetLogicArray().Save(file); }

int LoadLogic(ParaFile& file, int)
{
    LogicArray& logic = GetLogicArray();
    logic.Load(file);
    logic.Save(LogicArrayFile);
    LogicArrayFile.Write();
    return 0;
}

void SaveModbus(ParaFile& file, int) { GetModbus().Save(file); }

int LoadModbus(ParaFile& file, int)
{
    Modbus& mb = GetModbus();
    mb.Load(file);
    mb.Save(ModbusTableFile);
    ModbusTableFile.Write();
    return 0;
}

} // namespace

void RegisterIoParaSections()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterParaSection(PARA_IOMAPPING, {SaveMapping, LoadMapping});
        RegisterParaSection(PARA_LOGIC, {SaveLogic, LoadLogic});
        RegisterParaSection(PARA_MODBUS, {SaveModbus, LoadModbus});
    });
}
