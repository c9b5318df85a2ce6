// The controller link as the rest of the program sees it: find, open and
// close modules by handle, send command records and read back what the
// modules report.  Every operation may be called from any thread; failures
// are returned as false (or 0) and recorded in error records that GetError
// hands out once.
//
// The program's one driver is built on first use (GetQuorvDriver), never
// during static initialisation: nothing is opened or sent before the program
// asks for it.
#pragma once

#include "driver/src/drivertypes.h"
#include "driver/src/driverlog.h"
#include "driver/src/netinterface.h"

#include <cstdint>
#include <memory>
#include <string>

class QuorvInternal;
class AlarmClock;

struct DriverOptions {
    AdapterSettings adapters;
    std::string logSection = kDriverLogSection;
};

class QuorvDriver {
public:
    explicit QuorvDriver(const DriverOptions& options = DriverOptions());
    virtual ~QuorvDriver();
    QuorvDriver(const QuorvDriver&) = delete;
    QuorvDriver& operator=(const QuorvDriver&) = delete;

    // --- errors and modules
    bool GetError(uint32_t handle, DriverError* out, size_t length);
    uint32_t ScanFirst();
    uint32_t ScanNext(uint32_t handle);
    bool GetModuleInfo(uint32_t handle, ModuleDescription* out, size_t length);
    bool OpenModule(uint32_t handle, int mode);
    uint32_t SearchModule(const MacAddress6& mac);
    bool CloseModule(uint32_t handle);
    bool IsConnectionBad(uint32_t handle);

    // --- commands
    bool SetAcceleration(uint32_t handle, double a, double vmax, double filterTime, double estopAcc, double t);
    int VelocityToRaw(uint32_t handle, double v);
    bool SetVelocity(uint32_t handle, double v);
    bool SendMapping(uint32_t handle, const uint8_t* pairs, int count);
    bool SetStopCondition(uint32_t handle, uint32_t select, uint32_t state, uint32_t estopSelect);
    bool SendPosition(uint32_t handle, const int32_t* values, int k, int32_t* cmdNum, int* level);
    bool SetPwm(uint32_t handle, double duty, int32_t* cmdNum, bool collect, double analogue);
    bool SetOutputs(uint32_t handle, uint16_t word, int32_t* cmdNum, bool collect);
    bool SetOutputSync(uint32_t handle, uint8_t bit, bool state, int32_t* cmdNum, bool collect);
    bool SetAxisPosition(uint32_t handle, int axis, int32_t position);
    bool GetActualPosition(uint32_t handle, int32_t* positions, int k, int32_t* refNum);
    bool GetInputs(uint32_t handle, uint32_t* inputs);
    bool GetBufferStatus(uint32_t handle, int* level, int* flags);
    bool ClearBuffer(uint32_t handle);
    bool SetFeedOverride(uint32_t handle, double percent);
    bool FeedOverrideFull(uint32_t handle);
    bool FeedOverrideZero(uint32_t handle);
    bool SendNop(uint32_t handle);
    bool SendCommand5(uint32_t handle);
    bool Sync(uint32_t handle, bool wait);
    bool StartUpdate(uint32_t handle, const uint8_t block[128]);
    bool WriteUpdateBlock(uint32_t handle, int address, int length, const uint8_t* bytes);
    bool SetThc(uint32_t handle, bool on, int axis, double gain, double voltage, double deadband, int32_t lower,
                int32_t upper, int32_t velocity, int32_t acceleration, uint8_t automatic, bool invert);
    bool SendCommand21(uint32_t handle, uint16_t a, uint16_t b, uint16_t c);
    bool SetPar(uint32_t handle, uint16_t index, const int32_t* values, int k);
    bool GetPar(uint32_t handle, uint16_t index, int32_t* values, int k);
    bool UBufOutput(uint32_t handle, uint8_t bit, uint8_t state);
    bool SetSpindleOverride(uint32_t handle, double percent);
    bool StartHandwheelJog(uint32_t handle, double q1, double q2, double q3, double q4);
    bool HandwheelJog(uint32_t handle, int32_t value, const int32_t* values, int k);
    bool UpdateDisplay(uint32_t handle, uint16_t value, const uint8_t* bytes, int length);
    bool ModbusRequest(uint32_t handle, const uint8_t* bytes, int length);
    bool ModbusReply(uint32_t handle, uint8_t* out, int length);

    // --- log and diagnostics
    Log_Client* GetLog() { return m_log.get(); }
    uint32_t* GetStatusBlock() { return m_status; }
    // The module's ModStat, or STAT_DOWN - 1 (-3) for an unknown handle.
    int GetModuleState(uint32_t handle);
    // Number of adapters opened.
    int AdapterCount();
    // Send buffers lost by the modules (records said to be sent that never
    // went out); 0 on a sound driver.
    int LostSendBuffers();
    AlarmClock* GetClock();
    QuorvInternal* GetInternal() { return m_internal.get(); }

private:
    bool ImmediateOutput(uint32_t handle, const ControllerCommand& rec, bool collect);

    std::unique_ptr<Log_Client> m_log;
    uint32_t* m_status;
    std::unique_ptr<QuorvInternal> m_internal;
};

// Options for the program's driver; only effective before its first use.
void SetDriverOptions(const DriverOptions& options);
// The program's driver, built on first use.
QuorvDriver& GetQuorvDriver();
