/*
 * Keeps the table of Modbus devices and registers, the axis assignments that refer to it, and
 * their storage in a parameter file. Registers are filed under a key built from their device
 * address, register address and write flag, and each points to its device, which counts the
 * registers that use it. Adding a register creates the device when needed, and releasing the last
 * one destroys it. The request queue and the frame table hold plain pointers to registers, so
 * these are cleared before a register is freed. The lock is recursive, which lets methods that
 * hold it call one another.
 */
#include "io/modbus.h"

#include <algorithm>
#include <vector>
#include <wx/intl.h>

#include "config/formatting.h"
#include "config/logging.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "io/ioparasections.h"

// Packs the write flag into bit 0, the register address into bits 1 to 16 and the device address
// into bits 17 to 24. Device 1, register 2, write gives 131072 + 4 + 1 = 131077. Sorted by key,
// registers therefore run by device, then by register, with the read entry before the write entry.
// Higher bits of either address are cut off.
int32_t MakeModbusKey(int deviceAddress, int registerAddress, bool write)
{
    return int32_t((uint32_t(deviceAddress) & 0xFFu) << 17 | (uint32_t(registerAddress) & 0xFFFFu) << 1
                   | (write ? 1u : 0u));
}

Modbus& GetModbus()
{
    static Modbus modbus;
    RegisterIoParaSections();
    return modbus;
}

Modbus::Modbus() = default;
Modbus::~Modbus() = default;

// --- settings -------------------------------------------------------------------

int Modbus::GetBaudrate() const { auto l = Lock(); return m_baudrate; }
void Modbus::SetBaudrate(int baud) { auto l = Lock(); m_baudrate = baud; }
int Modbus::GetTimeout() const { auto l = Lock(); return m_timeout; }
void Modbus::SetTimeout(int ms) { auto l = Lock(); m_timeout = ms; }
bool Modbus::GetDisplayHex() const { auto l = Lock(); return m_displayHex; }
void Modbus::SetDisplayHex(bool hex) { auto l = Lock(); m_displayHex = hex; }
int Modbus::GetDeviceCount() const { auto l = Lock(); return int(m_devices.size()); }

// --- devices --------------------------------------------------------------------

ModbusDevice* Modbus::FindDevice(int address) const
{
    auto l = Lock();
    auto it = m_devices.find(address);
    return it == m_devices.end() ? nullptr : it->second.get();
}

// Steps through the devices in address order, starting from null. The device passed in is
// dereferenced, so it must still exist; one that is not the entry filed under its address ends the
// walk.
ModbusDevice* Modbus::NextDevice(const ModbusDevice* device) const
{
    auto l = Lock();
    if (!device)
        return m_devices.empty() ? nullptr : m_devices.begin()->second.get();
    auto it = m_devices.find(device->address);
    if (it == m_devices.end() || it->second.get() != device)
        return nullptr;
    ++it;
    return it == m_devices.end() ? nullptr : it->second.get();
}

// Tries 1 to 255 and gives -1 when all are taken. Address 0 is not offered, and Load skips entries
// that have it.
int Modbus::FindFreeDeviceAddress() const
{
    auto l = Lock();
    for (int a = 1; a <= 255; ++a)
        if (!m_devices.count(a))
            return a;
    return -1;
}

// Moves the device to another map entry without reallocating it, so the registers' device pointers
// stay valid. The registers remain filed under keys made from the old address until RekeyRegisters
// is called, which has to follow.
void Modbus::SetDeviceAddress(ModbusDevice* device, int newAddress)
{
    auto l = Lock();
    if (!device)
        return;
    auto it = m_devices.find(device->address);
    if (it == m_devices.end() || it->second.get() != device)
        return;
    std::unique_ptr<ModbusDevice> owned = std::move(it->second);
    m_devices.erase(it);
    owned->address = uint8_t(newAddress);
    m_devices[owned->address] = std::move(owned);
}

// Files the registers again under the keys they now have. After device 1 becomes 5, its read
// register 2 moves from key 131076 to 655364. Only the owning pointers move, not the registers, so
// pointers in the queue and the frame table stay good.
void Modbus::RekeyRegisters()
{
    auto l = Lock();
    std::map<int32_t, std::unique_ptr<ModbusRegister>> rekeyed;
    for (auto& [key, reg] : m_registers) {
        int32_t k = reg->GetKey();
        rekeyed[k] = std::move(reg);
    }
    m_registers.swap(rekeyed);
}

// Copies the definitions of the device's registers, not their values or schedule. The new device
// comes into being through AddRegister, so a device without registers leaves no copy.
void Modbus::CopyDevice(const ModbusDevice* device, int newAddress)
{
    auto l = Lock();
    if (!device || m_devices.count(newAddress & 0xFF))
        return;
    // The registers are collected first because AddRegister inserts into the map that is being
    // walked.
    std::vector<const ModbusRegister*> regs;
    for (auto& [key, reg] : m_registers)
        if (reg->device == device)
            regs.push_back(reg.get());
    const wxString name = device->name;
    for (const ModbusRegister* r : regs)
        AddRegister(newAddress, name, r->address, r->name, r->interval, r->write, r->size);
}

// Deletes the device's registers one by one; the device itself goes when DeleteRegister releases
// the last of them.
void Modbus::RemoveDevice(ModbusDevice* device)
{
    auto l = Lock();
    if (!device)
        return;
    for (auto it = m_registers.begin(); it != m_registers.end();) {
        // Taken before the deletion, which invalidates `it` but no other iterator of the map.
        auto next = std::next(it);
        if (it->second->device == device) {
            // Must be read before DeleteRegister, since the device may be freed by the time that
            // returns.
            bool last = device->registerCount <= 1;
            DeleteRegister(it);
            if (last)
                break; // the device is gone with its last register
        }
        it = next;
    }
}

// Gives up one register's claim on the device and destroys it at zero, so callers must not use the
// pointer afterwards. It takes no lock of its own: AddRegister and DeleteRegister call it with the
// lock held.
void Modbus::ReleaseDevice(ModbusDevice* device)
{
    if (!device)
        return;
    if (--device->registerCount <= 0) {
        auto it = m_devices.find(device->address);
        if (it != m_devices.end() && it->second.get() == device)
            m_devices.erase(it);
    }
}

// --- registers ------------------------------------------------------------------

ModbusRegister* Modbus::FindRegister(int32_t key) const
{
    auto l = Lock();
    auto it = m_registers.find(key);
    return it == m_registers.end() ? nullptr : it->second.get();
}

bool Modbus::HasRegister(int deviceAddress, int registerAddress, bool write) const
{
    return FindRegister(MakeModbusKey(deviceAddress, registerAddress, write)) != nullptr;
}

// Copies the value out while locked, so the caller needs no register pointer. `value` is left
// untouched when the key is missing.
bool Modbus::ReadValue(int32_t key, int32_t& value) const
{
    auto l = Lock();
    auto it = m_registers.find(key);
    if (it == m_registers.end())
        return false;
    value = it->second->value;
    return true;
}

ModbusRegister* Modbus::NextRegister(const ModbusRegister* reg) const
{
    auto l = Lock();
    if (!reg)
        return m_registers.empty() ? nullptr : m_registers.begin()->second.get();
    // Registers are filed under their key; find the entry that holds this one.
    auto it = m_registers.find(reg->GetKey());
    // Between SetDeviceAddress and RekeyRegisters a register's computed key differs from the one
    // it is filed under, so the entry is then searched for by pointer.
    if (it == m_registers.end() || it->second.get() != reg) {
        it = std::find_if(m_registers.begin(), m_registers.end(),
                          [&](const auto& e) { return e.second.get() == reg; });
        if (it == m_registers.end())
            return nullptr;
    }
    ++it;
    return it == m_registers.end() ? nullptr : it->second.get();
}

// Adds a register or redefines the one that has the same key. An existing register keeps its
// object, its value and its schedule, so pointers to it remain valid. The device is created if
// missing and otherwise takes the name given here.
ModbusRegister* Modbus::AddRegister(int deviceAddress, const wxString& deviceName, int registerAddress,
                                    const wxString& registerName, int interval, bool write, bool size)
{
    auto l = Lock();
    const int devAdr = deviceAddress & 0xFF;
    const int32_t key = MakeModbusKey(devAdr, registerAddress, write);
    ModbusDevice* oldDevice = nullptr;
    ModbusRegister* reg;
    auto it = m_registers.find(key);
    if (it != m_registers.end()) {
        reg = it->second.get();
        oldDevice = reg->device;
    } else {
        auto fresh = std::make_unique<ModbusRegister>();
        reg = fresh.get();
        m_registers[key] = std::move(fresh);
    }
    reg->address = uint16_t(registerAddress);
    reg->name = registerName;
    reg->interval = interval;
    reg->write = write;
    reg->size = size;

    auto& slot = m_devices[devAdr];
    if (!slot) {
        slot = std::make_unique<ModbusDevice>();
        slot->address = uint8_t(devAdr);
    }
    slot->name = deviceName;
    // Counted up before the old device is released. Redefining the only register of a device takes
    // the count from 1 to 2 and back to 1; the other order would reach 0 and destroy the device
    // that `slot` refers to.
    ++slot->registerCount;
    ReleaseDevice(oldDevice);
    reg->device = slot.get();
    return reg;
}

// Every single removal passes through here. The plain pointers to the register are dropped before
// the erase frees it, and the device is released last, through a pointer saved beforehand.
void Modbus::DeleteRegister(std::map<int32_t, std::unique_ptr<ModbusRegister>>::iterator it)
{
    ModbusRegister* reg = it->second.get();
    Unqueue(reg);
    // The entry is set to null rather than taken out, so the other frames keep their index.
    for (ModbusRegister*& f : m_frameRegs)
        if (f == reg)
            f = nullptr;
    ModbusDevice* device = reg->device;
    m_registers.erase(it);
    ReleaseDevice(device);
}

void Modbus::RemoveRegister(int deviceAddress, int registerAddress, bool write)
{
    RemoveRegisterByKey(MakeModbusKey(deviceAddress, registerAddress, write));
}

void Modbus::RemoveRegisterByKey(int32_t key)
{
    auto l = Lock();
    auto it = m_registers.find(key);
    if (it != m_registers.end())
        DeleteRegister(it);
}

// Drops the plain pointers before the registers they point to, and the registers before their
// devices. Settings and axis entries stay as they are.
void Modbus::Clear()
{
    auto l = Lock();
    m_queue.clear();
    m_frameRegs.fill(nullptr);
    m_registers.clear();
    m_devices.clear();
}

// --- axis table -----------------------------------------------------------------

ModbusRegister* Modbus::GetAxisPosRegister(int axis) const
{
    auto l = Lock();
    if (axis < 0 || axis > 8)
        return nullptr;
    // The axis entry stores addresses, not a pointer, so a deleted register gives null here and is
    // found again once it is added back. Only the read entry is looked up.
    return FindRegister(MakeModbusKey(m_axes[axis].deviceAddress, m_axes[axis].positionRegister, false));
}

// A null register resets the whole entry, including the step mode.
void Modbus::SetAxisPosRegister(int axis, const ModbusRegister* reg)
{
    auto l = Lock();
    if (axis < 0 || axis > 8)
        return;
    if (reg) {
        m_axes[axis].deviceAddress = reg->GetDeviceAddress();
        m_axes[axis].positionRegister = reg->address;
    } else {
        m_axes[axis] = AxisEntry();
    }
}

int Modbus::GetAxisStepMode(int axis) const
{
    auto l = Lock();
    return axis >= 0 && axis <= 8 ? m_axes[axis].stepMode : 0;
}

void Modbus::SetAxisStepMode(int axis, int mode)
{
    auto l = Lock();
    if (axis >= 0 && axis <= 8)
        m_axes[axis].stepMode = mode;
}

// --- values as text -------------------------------------------------------------

wxString Modbus::FormatValue(int value, int width) const
{
    if (!GetDisplayHex())
        return IntToString(value);
    return FormatHex(value, width);
}

// Goes by the same display setting as FormatValue, so text shown as hex is also read as hex.
int Modbus::ParseValue(const wxString& text) const
{
    return GetDisplayHex() ? ParseHex(text) : ParseInt(text);
}

// --- file -----------------------------------------------------------------------

void Modbus::Load(ParaFile& file)
{
    // Held by name because it is released before the end of the method, ahead of the operator
    // messages.
    auto l = Lock();
    int baud = 9600;
    // A missing rate or one below 9600 becomes 9600; a timeout that is missing or not positive
    // becomes 100 below.
    if (!file.ReadInt("Baudrate", &baud) || baud < 9600)
        baud = 9600;
    m_baudrate = baud;
    int timeout = 100;
    if (!file.ReadInt("Timeout", &timeout) || timeout <= 0)
        timeout = 100;
    m_timeout = timeout;
    bool hex = true;
    file.ReadBool("DisplayHex", &hex);
    m_displayHex = hex;

    // With KeepExisting the file is merged into the table: known devices take the file's name,
    // while registers already present win over the file's.
    bool keep = false;
    file.ReadBool("KeepExisting", &keep);
    if (!keep) {
        ClearSchedule();
        Clear();
    }

    int numDevices = 0;
    file.ReadCount("NumDevices", &numDevices);
    for (int i = 0; i < numDevices; ++i) {
        int adr = 0;
        file.ReadIndexedInt("DevAdr", i, &adr);
        // Cut to 8 bits before the test for 0, so 257 is taken as device 1 and 256 is skipped.
        adr &= 0xFF;
        if (adr == 0)
            continue;
        wxString name;
        file.ReadIndexedString("DevName", i, &name);
        auto& slot = m_devices[adr];
        if (!slot) {
            slot = std::make_unique<ModbusDevice>();
            slot->address = uint8_t(adr);
        }
        slot->name = name;
    }

    // Registers come after the devices because each one is tied to a device already in the table.
    int numRegisters = 0;
    file.ReadCount("NumRegisters", &numRegisters);
    std::vector<wxString> refusals;
    for (int j = 0; j < numRegisters; ++j) {
        int devAdr = 0;
        file.ReadIndexedInt("RegAdr", j, &devAdr);
        devAdr &= 0xFF;
        if (devAdr == 0)
            continue;
        int regNum = 0, interval = 0;
        bool write = false, size = false;
        wxString name;
        file.ReadIndexedInt("RegNum", j, &regNum);
        file.ReadIndexedString("RegName", j, &name);
        file.ReadIndexedInt("RegInterval", j, &interval);
        file.ReadIndexedBool("RegWrite", j, &write);
        file.ReadIndexedBool("RegSize", j, &size);
        // A number no 16-bit register address holds would address the
        // register of its low 16 bits (and take that one's key).
        if (regNum < 0 || regNum > 0xFFFF) {
            refusals.push_back(wxString::Format(_("Modbus table: the register %d (%s) of device %d is no register "
                                                  "address (0 to 65535) and is not used"),
                                                regNum, name, devAdr));
            continue;
        }
        auto dev = m_devices.find(devAdr);
        const int32_t key = MakeModbusKey(devAdr, regNum, write);
        // Drops a register whose device is not in the table or whose key is taken, so the first of
        // two duplicates stays.
        if (dev == m_devices.end() || m_registers.count(key)) {
            LogMessage(LOG_MODBUS | 2, "Modbus register %d of device %d dropped", regNum, devAdr);
            continue;
        }
        auto reg = std::make_unique<ModbusRegister>();
        reg->name = name;
        reg->device = dev->second.get();
        reg->address = uint16_t(regNum);
        reg->interval = interval;
        reg->write = write;
        reg->size = size;
        // Keeps the count in step with the registers; ReleaseDevice relies on it to know when the
        // device can go.
        ++dev->second->registerCount;
        m_registers[key] = std::move(reg);
    }

    // Axis entries are read with or without KeepExisting. Whether the register they name exists is
    // settled only at lookup, in GetAxisPosRegister.
    for (int k = 0; k < 9; ++k) {
        file.ReadIndexedInt("AxisStepMode", k, &m_axes[k].stepMode);
        file.ReadIndexedInt("AxisDevAdr", k, &m_axes[k].deviceAddress);
        file.ReadIndexedInt("AxisPosReg", k, &m_axes[k].positionRegister);
    }
    // Messages are printed after this lock is given up, so that other threads can use the table
    // meanwhile; the refusals were collected for this.
    l.unlock();
    for (const wxString& text : refusals)
        PrintForTheList(text);
}

void Modbus::Save(ParaFile& file) const
{
    auto l = Lock();
    // Taken after the table's lock and held to the end, so the whole table is written under both.
    auto fl = file.Lock();
    file.WriteInt("Baudrate", m_baudrate);
    file.WriteInt("Timeout", m_timeout);
    file.WriteBool("DisplayHex", m_displayHex);
    int i = 0;
    for (const auto& [adr, dev] : m_devices) {
        file.WriteIndexedInt("DevAdr", i, adr);
        file.WriteIndexedString("DevName", i, dev->name);
        ++i;
    }
    // The count is written after its entries, since `i` then holds their number.
    file.WriteInt("NumDevices", i);
    int j = 0;
    for (const auto& [key, reg] : m_registers) {
        file.WriteIndexedInt("RegNum", j, reg->address);
        file.WriteIndexedString("RegName", j, reg->name);
        // RegAdr is the address of the device, while RegNum is the register's own. The last value
        // and the schedule are not written.
        file.WriteIndexedInt("RegAdr", j, reg->GetDeviceAddress());
        file.WriteIndexedInt("RegInterval", j, reg->interval);
        file.WriteIndexedInt("RegWrite", j, reg->write ? 1 : 0);
        file.WriteIndexedInt("RegSize", j, reg->size ? 1 : 0);
        ++j;
    }
    file.WriteInt("NumRegisters", j);
    for (int k = 0; k < 9; ++k) {
        file.WriteIndexedInt("AxisStepMode", k, m_axes[k].stepMode);
        file.WriteIndexedInt("AxisDevAdr", k, m_axes[k].deviceAddress);
        file.WriteIndexedInt("AxisPosReg", k, m_axes[k].positionRegister);
    }
}
