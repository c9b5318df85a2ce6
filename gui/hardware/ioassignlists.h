// The lists of the I/O signal assignment dialog as plain code: the rows of
// the module list, the pins a module offers for an input or an output
// signal, the nets of the logic array, the registers of a Modbus device,
// and the pin a finished run hands back.  Pin numbers in the rows are local
// pin numbers of the module (0 for the "always" row), net numbers or bits.
//
// Callers hold the I/O mapping's lock while they walk a module, and the
// Modbus table's lock while they keep its register pointers (lock order:
// logic array, I/O mapping, Modbus).  No window is involved.
#pragma once
#include "io/iopins.h"

#include <wx/string.h>

#include <vector>

class IoMapping;
class IoModule;
class IoModuleBase;
class LogicArray;
class Modbus;
class ModbusDevice;
class ModbusRegister;

namespace ioassign {

// One row of the pin list: its text, the number behind it and, in output
// mode, whether the module's output word has the pin's bit set.
struct PinRow {
    wxString text;
    int number = 0;
    bool checked = false;
};

struct PinRows {
    std::vector<PinRow> rows;
    int highlight = -1; // the row of the chosen pin, -1 for none
    wxString header;    // "Pin", "Net" or "Bit"
};

// One row of the module list: a module (open or not), the logic array or a
// Modbus device.
struct ModuleRow {
    wxString text;
    IoModuleBase* module = nullptr; // open modules of a known kind only
    bool closedModule = false;      // an entry whose module is not open
    ModbusDevice* device = nullptr;
};

// "always on" when active low, else "always off" (translated).
wxString AlwaysText(bool activeLow);

// The text of a module entry in the module list.
wxString ModuleText(const IoModule& entry);
// "MODBUS: %s #%s" with the device name and its address in two digits.
wxString DeviceText(const Modbus& modbus, const ModbusDevice& device);
// "#%s %s" with the register address in four digits and the register name.
wxString RegisterText(const Modbus& modbus, const ModbusRegister& reg);

// The module list: the modules in list order (not in register selection),
// the logic array (input mode only, when it has cells), the Modbus devices
// in address order.
std::vector<ModuleRow> ModuleRows(const IoMapping& io, const LogicArray& logic, const Modbus& modbus,
                                  bool outputMode, bool registerSelection);

// The input pins a module offers for `signal`: the free inputs its class
// allows, after the "always" row when `alwaysRow` is set.
PinRows InputPins(const IoModuleBase& module, int signal, bool alwaysRow, bool activeLow, int chosenPin);
// The free output pins a module offers for `signal`, each checked when its
// output bit is set in the module's output word.
PinRows OutputPins(const IoModuleBase& module, int signal, int chosenPin);
// The nets of the logic array.
PinRows NetRows(const LogicArray& logic, int chosenNet);
// The 16 bits of a register.
PinRows BitRows(int chosenBit);

// The read registers (write false) or write registers of a device in key
// order, and the row of the register with address `chosenRegister`.
struct RegisterRows {
    std::vector<ModbusRegister*> registers;
    std::vector<wxString> texts;
    int highlight = -1;
};
RegisterRows DeviceRegisters(const Modbus& modbus, const ModbusDevice& device, bool write, int chosenRegister);

// The pin a run hands back for a module row (kind 1): the module pin of the
// local pin, 0 giving the unassigned module pin 0.
IoPin ModulePin(const IoModuleBase& module, int localPin);
// The pin of a Modbus row (kind 3): the register pin, or the unassigned pin
// when no register is chosen (in input mode too: a pin of register -1
// would bind the signal to no register at all).
IoPin RegisterPin(int deviceAddress, int chosenRegister, int chosenBit);

} // namespace ioassign
