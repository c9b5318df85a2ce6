// The edits of the Modbus configuration on the Modbus table, without a
// window: the values of one register as the register dialog shows and
// returns them, the checks made before a register or a device is stored,
// and the list of data rates offered.  Addresses are bus addresses 1..255,
// register numbers 0..65535, intervals milliseconds, rates bit/s.
//
// Threads: the GUI thread; every operation takes the table's lock for its
// whole run, so the table never shows a half-made edit.
#pragma once
#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "io/modbus.h"

// One holding register as entered: its device (address and name), its
// number and description, its poll interval, access (0 read, 1 write) and
// size (0 one 16-bit register, 1 a 32-bit value in two registers).
struct ModbusRegisterValues {
    int deviceAddress = 1;
    wxString deviceName;
    int number = 0;
    wxString name;
    int interval = 200;
    int access = 0;
    int size = 0;

    int32_t Key() const { return MakeModbusKey(deviceAddress, number, access != 0); }
    bool operator==(const ModbusRegisterValues&) const = default;
};

namespace ModbusEdit {

// The values of a register of the table.
ModbusRegisterValues ValuesOf(const ModbusRegister& reg);

// Files a new register; false (the table unchanged) when a register has
// its key already.
bool AddRegister(Modbus& mb, const ModbusRegisterValues& v);

// True when the edit of the register under `key` gives it a device address
// that no device has: then the operator chooses whether its whole device
// moves there.
bool AsksDeviceMove(const Modbus& mb, int32_t key, const ModbusRegisterValues& v);

struct EditResult {
    bool stored = false;    // the edit is in the table
    bool duplicate = false; // refused: another register has the new key
    bool devicesChanged = false; // a device appeared, went or moved
    bool renamed = false;   // the register's device has a new name
    int32_t key = 0;        // the edited register's key afterwards
};

// Stores the edit of the register under `key`.  With `moveDevice` (asked
// only when AsksDeviceMove holds) its device moves to the entered address
// with all its registers; otherwise only this register goes to the entered
// address (to a device created there when none exists).  The duplicate
// check sees the keys as they are after the move, so no register is ever
// overwritten; a refused edit changes nothing.  Not stored, and not a
// duplicate, when no register has `key`.
EditResult EditRegister(Modbus& mb, int32_t key, const ModbusRegisterValues& v, bool moveDevice);

enum class DeviceEdit {
    Missing,      // no device at the address
    Unchanged,    // same address and name
    Renamed,      // the name changed, the address stays
    Moved,        // the device and its registers have the new address
    AddressInUse, // the new address is another device's: refused (a new name is taken)
};
// The device dialog's values for the device at `address`.
DeviceEdit EditDevice(Modbus& mb, int address, int newAddress, const wxString& name);

// Copies the device at `address` with its registers to the lowest free
// address; that address, or -1 when none is free or no device is there.
int CopyDevice(Modbus& mb, int address);

// The data rates offered: 9600, 19200, 38400, 57600, 115200, 230400, and
// the stored rate in its place among them when it is none of the six (so
// that OK for some other change does not move a bus whose devices run at
// that rate to 38400, where none of them would answer).
std::vector<int> BaudRateChoices(int stored);
// The rate of entry `selection`; 19200 when nothing is selected.
int BaudRateOf(const std::vector<int>& choices, int selection);

} // namespace ModbusEdit
