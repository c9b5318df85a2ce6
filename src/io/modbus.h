// Modbus devices on the controller's serial bus: the register table and
// the exchange of request batches through the main controller.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>
#include <wx/string.h>

class ParaFile;
class Modbus;

// Key of a register: device address, register address and the write flag.
int32_t MakeModbusKey(int deviceAddress, int registerAddress, bool write);

class ModbusDevice {
public:
    uint8_t GetAddress() const { return address; }
    const wxString& GetName() const { return name; }
    int GetRegisterCount() const { return registerCount; }

    wxString name;
    uint8_t address = 0;
    int32_t registerCount = 0;
};

class ModbusRegister {
public:
    ModbusDevice* GetDevice() const { return device; }
    int GetDeviceAddress() const { return device ? device->address : 0; }
    uint16_t GetAddress() const { return address; }
    int32_t GetValue() const { return value; }
    int32_t GetInterval() const { return interval; }
    bool IsWrite() const { return write; }
    bool GetSize() const { return size; }
    const wxString& GetName() const { return name; }
    int32_t GetKey() const { return MakeModbusKey(GetDeviceAddress(), address, write); }

    wxString name;
    ModbusDevice* device = nullptr;
    uint16_t address = 0;
    int32_t value = 0;
    int32_t interval = 0;
    int32_t dueTick = 0;
    bool write = false;
    bool scheduled = false;
    bool size = false; // two registers as one 32-bit value, high word first
};

// One batch of request frames (and, after the exchange, their replies).
class ModbusBuffer {
public:
    static constexpr int Capacity = 256;
    static constexpr int MaxBatch = 254; // terminator included
    static constexpr int MaxFrames = 30;

    ModbusBuffer() { Clear(); }
    virtual ~ModbusBuffer() = default;

    void Clear();
    // Appends a request of L bytes with room for a reply of R bytes.
    void Push(const uint8_t* request, int L, int R);
    // Start of the next frame's reply, or null after the last frame (then
    // status 2 and length 0).  A reply that would overrun its frame's room
    // is handed out with status 2 as well.
    const uint8_t* Next(int& status, int& length);
    int GetCount() const { return m_count; }
    int GetFree() const { return 250 - m_used; }
    int GetLength() const { return m_used + 2; }
    uint8_t* GetData() { return m_bytes.data(); }
    const uint8_t* GetData() const { return m_bytes.data(); }
    int GetFrameStart(int i) const { return m_frameStart[i]; }

private:
    std::array<uint8_t, Capacity> m_bytes{};
    int32_t m_used = 0;
    int32_t m_count = 0;
    int32_t m_cursor = 0;
    std::array<int32_t, 32> m_frameStart{};
};

// The path of the request batches to the main controller: the controller
// driver and the I/O mapping's main module, unless another path is
// installed with `Modbus::SetLink` (a test peer).
class ModbusLink {
public:
    virtual ~ModbusLink() = default;
    // Handle of the module that carries the bus; 0 when there is none.
    virtual uint32_t MainHandle() = 0;
    virtual bool Request(uint32_t handle, const uint8_t* bytes, int length) = 0;
    // Copies the reply batch kept since the last call; false when none.
    virtual bool Reply(uint32_t handle, uint8_t* bytes, int length) = 0;
};

// The global Modbus table.  Every operation takes the table's lock, so the
// machine worker's exchange and the callers on the GUI thread stay
// consistent; a caller that holds register or device pointers across calls
// keeps the lock (`Lock`) while it does.
class Modbus {
public:
    struct AxisEntry {
        int32_t deviceAddress = 0;
        int32_t positionRegister = 0;
        int32_t stepMode = 0;
    };

    // Polls without a reply after which a batch is sent again, at least.
    static constexpr int MinReplyTimeoutMs = 1000;
    // Batches sent without a reply before the operator is told.
    static constexpr int MaxSendAttempts = 3;

    Modbus();
    virtual ~Modbus();
    Modbus(const Modbus&) = delete;
    Modbus& operator=(const Modbus&) = delete;

    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(m_mutex); }

    // Settings.
    int GetBaudrate() const;
    void SetBaudrate(int baud);
    int GetTimeout() const;
    void SetTimeout(int ms);
    bool GetDisplayHex() const;
    void SetDisplayHex(bool hex);
    int GetDeviceCount() const;

    // Devices.
    ModbusDevice* FindDevice(int address) const;
    ModbusDevice* NextDevice(const ModbusDevice* device) const;
    int FindFreeDeviceAddress() const;
    void SetDeviceAddress(ModbusDevice* device, int newAddress);
    void RekeyRegisters();
    void CopyDevice(const ModbusDevice* device, int newAddress);
    void RemoveDevice(ModbusDevice* device);

    // Registers.
    ModbusRegister* FindRegister(int32_t key) const;
    bool HasRegister(int deviceAddress, int registerAddress, bool write) const;
    ModbusRegister* NextRegister(const ModbusRegister* reg) const;
    ModbusRegister* AddRegister(int deviceAddress, const wxString& deviceName, int registerAddress,
                                const wxString& registerName, int interval, bool write, bool size);
    void RemoveRegister(int deviceAddress, int registerAddress, bool write);
    void RemoveRegisterByKey(int32_t key);
    void Clear();
    // The last value of a register, read under the lock; false when missing.
    bool ReadValue(int32_t key, int32_t& value) const;

    // Axis table.
    ModbusRegister* GetAxisPosRegister(int axis) const;
    void SetAxisPosRegister(int axis, const ModbusRegister* reg);
    int GetAxisStepMode(int axis) const;
    void SetAxisStepMode(int axis, int mode);

    // Values as text.
    wxString FormatValue(int value, int width) const;
    int ParseValue(const wxString& text) const;

    // File.
    void Load(ParaFile& file);
    void Save(ParaFile& file) const;

    // Exchange through the main controller.
    void Poll();
    void ScheduleRead(ModbusRegister* reg);
    void ScheduleWrite(ModbusRegister* reg, int32_t value);
    void ClearSchedule();
    static int IntervalToTicks(int ms);
    // Installs another batch path; null restores the controller driver.
    void SetLink(ModbusLink* link);

    // State of the exchange (tests and diagnostics).
    int32_t GetTick() const;
    bool IsReplyPending() const;
    int GetQueueLength() const;
    ModbusBuffer GetBatch() const;

private:
    void ReleaseDevice(ModbusDevice* device);
    void DeleteRegister(std::map<int32_t, std::unique_ptr<ModbusRegister>>::iterator it);
    void Unqueue(ModbusRegister* reg);
    void Enqueue(ModbusRegister* reg);
    ModbusLink& Link();
    void DispatchActions(uint32_t handle);
    void HandleResults(uint32_t handle);
    void CheckReplyTimeout(uint32_t handle);
    bool ReplyMatches(int frame, const uint8_t* reply, int length) const;
    int ReplyTimeoutTicks() const;
    static void LogBuffer(const char* title, const ModbusBuffer& batch);
    static void ReportFailure(const wxString& text);

    // Guards every member below except the link pointer (atomic).
    mutable std::recursive_mutex m_mutex;
    std::atomic<ModbusLink*> m_link{nullptr};
    ModbusBuffer m_batch;
    int32_t m_baudrate = 9600;
    int32_t m_timeout = 100;
    bool m_displayHex = true;
    bool m_replyPending = false;
    std::map<int, std::unique_ptr<ModbusDevice>> m_devices;
    std::map<int32_t, std::unique_ptr<ModbusRegister>> m_registers;
    std::vector<ModbusRegister*> m_queue; // ordered by due tick
    int32_t m_tick = 0;
    std::array<ModbusRegister*, 32> m_frameRegs{};
    std::array<AxisEntry, 9> m_axes{};

    // Reply watch: the batch as sent, polls waited and attempts made.
    ModbusBuffer m_sent;
    int32_t m_waitTicks = 0;
    int32_t m_attempts = 0;
    bool m_failureShown = false;
};

// The one Modbus table of the program.
Modbus& GetModbus();
