/*
 * Applies edits of registers and devices to the Modbus table, and builds the list of data rates.
 * Each edit locks the table, checks the request against it and only then changes registers or
 * addresses. Registers are filed under a key made of device address, number and access, so an edit
 * that touches one of these must also refile the register. EditRegister calls AsksDeviceMove with
 * the lock already held, so the lock has to allow being taken again by the same thread.
 */
#include "io/modbusedit.h"

#include <algorithm>

namespace ModbusEdit {

ModbusRegisterValues ValuesOf(const ModbusRegister& reg)
{
    ModbusRegisterValues v;
    v.deviceAddress = reg.GetDeviceAddress();
    // A register without a device leaves the device name empty.
    if (const ModbusDevice* d = reg.GetDevice())
        v.deviceName = d->GetName();
    v.number = reg.GetAddress();
    v.name = reg.GetName();
    v.interval = reg.GetInterval();
    v.access = reg.IsWrite() ? 1 : 0;
    v.size = reg.GetSize() ? 1 : 0;
    return v;
}

namespace {
void Store(Modbus& mb, const ModbusRegisterValues& v)
{
    mb.AddRegister(v.deviceAddress, v.deviceName, v.number, v.name, v.interval, v.access != 0, v.size != 0);
}
} // namespace

bool AddRegister(Modbus& mb, const ModbusRegisterValues& v)
{
    auto lock = mb.Lock();
    if (mb.FindRegister(v.Key()))
        return false;
    Store(mb, v);
    return true;
}

bool AsksDeviceMove(const Modbus& mb, int32_t key, const ModbusRegisterValues& v)
{
    auto lock = mb.Lock();
    const ModbusRegister* reg = mb.FindRegister(key);
    return reg && v.deviceAddress != reg->GetDeviceAddress() && !mb.FindDevice(v.deviceAddress);
}

EditResult EditRegister(Modbus& mb, int32_t key, const ModbusRegisterValues& v, bool moveDevice)
{
    auto lock = mb.Lock();
    EditResult result;
    ModbusRegister* reg = mb.FindRegister(key);
    if (!reg)
        return result;
    // A copy, since the old number, address and access are still needed after the table has
    // changed.
    const ModbusRegisterValues old = ValuesOf(*reg);
    ModbusDevice* oldDevice = reg->GetDevice();
    // The caller's wish is checked again under this lock: the device moves only if the new address
    // still has no device.
    moveDevice = moveDevice && oldDevice && AsksDeviceMove(mb, key, v);
    const bool addressChanged = !moveDevice && v.deviceAddress != old.deviceAddress;
    const bool keyPartChanged = v.number != old.number || (v.access != 0) != (old.access != 0);

    // The register that would hold the new key once the edit is made: after
    // a move the device's registers are filed under the new address.
    if (keyPartChanged || addressChanged) {
        // The check runs before the move, when the device's registers still have their old keys.
        // If device 3 moves to 7 and register 40 becomes 41, a clash would now be found under
        // 3/41.
        const int lookAt = moveDevice ? old.deviceAddress : v.deviceAddress;
        const ModbusRegister* other = mb.FindRegister(MakeModbusKey(lookAt, v.number, v.access != 0));
        if (other && other != reg) {
            result.duplicate = true;
            return result;
        }
    }

    const ModbusDevice* target = moveDevice ? oldDevice : mb.FindDevice(v.deviceAddress);
    // Compared before Store hands the new name to the table. A device that does not exist yet does
    // not count as renamed.
    result.renamed = target && target->GetName() != v.deviceName;
    if (moveDevice) {
        mb.SetDeviceAddress(oldDevice, v.deviceAddress);
        mb.RekeyRegisters();
    }
    Store(mb, v);
    // The entry under the old key goes only when the key differs, otherwise this would remove what
    // Store has just filed. After a move RekeyRegisters has put the old entry under the new
    // address, so it is removed there.
    if (keyPartChanged || addressChanged)
        mb.RemoveRegister(moveDevice ? v.deviceAddress : old.deviceAddress, old.number, old.access != 0);
    result.devicesChanged = moveDevice || addressChanged;
    result.stored = true;
    result.key = v.Key();
    return result;
}

DeviceEdit EditDevice(Modbus& mb, int address, int newAddress, const wxString& name)
{
    auto lock = mb.Lock();
    ModbusDevice* device = mb.FindDevice(address);
    if (!device)
        return DeviceEdit::Missing;
    const bool renamed = device->name != name;
    device->name = name;
    if (newAddress != address) {
        if (mb.FindDevice(newAddress))
            return DeviceEdit::AddressInUse;
        mb.SetDeviceAddress(device, newAddress);
        mb.RekeyRegisters();
        // A move is reported as Moved even when the name changed as well.
        return DeviceEdit::Moved;
    }
    return renamed ? DeviceEdit::Renamed : DeviceEdit::Unchanged;
}

int CopyDevice(Modbus& mb, int address)
{
    auto lock = mb.Lock();
    const ModbusDevice* device = mb.FindDevice(address);
    if (!device || mb.GetDeviceCount() > 254)
        return -1;
    const int free = mb.FindFreeDeviceAddress();
    if (free < 0)
        return -1;
    mb.CopyDevice(device, free);
    return free;
}

std::vector<int> BaudRateChoices(int stored)
{
    std::vector<int> rates = {9600, 19200, 38400, 57600, 115200, 230400};
    // The list stays ascending: a stored 14400 goes between 9600 and 19200. Zero or a negative
    // rate is not added.
    if (stored > 0 && std::find(rates.begin(), rates.end(), stored) == rates.end())
        rates.insert(std::upper_bound(rates.begin(), rates.end(), stored), stored);
    return rates;
}

int BaudRateOf(const std::vector<int>& choices, int selection)
{
    if (selection < 0 || selection >= int(choices.size()))
        return 19200;
    return choices[size_t(selection)];
}

} // namespace ModbusEdit
