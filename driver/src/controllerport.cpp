/*
 * Connects code that talks to a ControllerPort with the one QuorvDriver of the process. The base
 * class supplies harmless defaults for some operations, so a port that lacks a feature need not
 * implement it. DriverPort overrides these defaults and forwards each call to the driver, after
 * turning away handle 0 where a handle is passed. Callers obtain the shared instance from
 * GetDriverPort, find a module to get its handle, and pass that handle to the later calls.
 */
#include "driver/src/controllerport.h"

#include <chrono>
#include <thread>

#include "driver/src/quorvdriver.h"

// Blocks the calling thread for at least the given time; zero or a negative value returns at once.
// DriverPort declares no Pause of its own, so this body serves it too.
void ControllerPort::Pause(int milliseconds)
{
    if (milliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The default ignores its arguments and reports success, so on a port without its own version a
// true result does not mean that anything was sent.
bool ControllerPort::SetThc(uint32_t, bool, int, double, double, double, int32_t, int32_t, int32_t, int32_t, bool,
                            bool)
{
    return true;
}

// 0 is the handle value for no module, so by default a search finds nothing, and the open below
// fails to match.
uint32_t ControllerPort::SearchModule(const std::array<uint8_t, 6>&) { return 0; }
bool ControllerPort::OpenModule(uint32_t, int) { return false; }
bool ControllerPort::SetStopCondition(uint32_t, uint32_t, uint32_t, uint32_t) { return true; }
// The Modbus defaults report failure, unlike the setters around them. ModbusReply also leaves its
// buffer unwritten, so the caller must not read it after false.
bool ControllerPort::ModbusRequest(uint32_t, const uint8_t*, int) { return false; }
bool ControllerPort::ModbusReply(uint32_t, uint8_t*, int) { return false; }

bool ControllerPort::StartHandwheelJog(uint32_t, double, double, double, double) { return true; }

bool ControllerPort::HandwheelJog(uint32_t, int32_t, const int32_t*, int) { return true; }

namespace {

// Every call with handle 0 is refused here, before the driver is built.
class DriverPort final : public ControllerPort {
public:
    // The only forwarded call without a handle, so it has nothing to refuse and always reaches the
    // driver.
    uint32_t SearchModule(const std::array<uint8_t, 6>& mac) override { return D().SearchModule(mac); }
    // The && stops at handle 0, so D() is not evaluated at all. The caller gets the same false as
    // for a failure inside the driver and cannot tell the two apart by the result.
    bool OpenModule(uint32_t m, int mode) override { return m && D().OpenModule(m, mode); }
    bool GetModuleInfo(uint32_t m, ModuleDescription* out) override
    {
        // The size passed is that of the structure, not of the pointer; out must therefore keep
        // its concrete type here.
        return m && D().GetModuleInfo(m, out, sizeof *out);
    }
    bool Sync(uint32_t m, bool wait) override { return m && D().Sync(m, wait); }
    bool SendNop(uint32_t m) override { return m && D().SendNop(m); }
    bool GetActualPosition(uint32_t m, int32_t* counts, int n, int32_t* ref) override
    {
        // With handle 0 neither counts nor ref is written, so the caller must check the result
        // before using them. The same holds for the other calls with output pointers.
        return m && D().GetActualPosition(m, counts, n, ref);
    }
    bool GetBufferStatus(uint32_t m, int* level, int* status) override
    {
        return m && D().GetBufferStatus(m, level, status);
    }
    bool GetInputs(uint32_t m, uint32_t* inputs) override { return m && D().GetInputs(m, inputs); }
    // Handle 0 gives false here as well, so false alone does not prove that a working connection
    // exists.
    bool IsConnectionBad(uint32_t m) override { return m && D().IsConnectionBad(m); }
    bool GetError(uint32_t m, DriverError* out) override { return m && D().GetError(m, out, sizeof *out); }
    bool CloseModule(uint32_t m) override { return m && D().CloseModule(m); }

    bool SendPosition(uint32_t m, const int32_t* counts, int n, int32_t* ref, int* gauge) override
    {
        return m && D().SendPosition(m, counts, n, ref, gauge);
    }
    bool SetAxisPosition(uint32_t m, int channel, int32_t count) override
    {
        return m && D().SetAxisPosition(m, channel, count);
    }
    bool SetAcceleration(uint32_t m, double a, double vmax, double filterTime, double estopAcc,
                         double t) override
    {
        return m && D().SetAcceleration(m, a, vmax, filterTime, estopAcc, t);
    }
    bool SetVelocity(uint32_t m, double v) override { return m && D().SetVelocity(m, v); }
    // Returns a number, so a refused handle shows up as 0 and not as a distinct error.
    int VelocityToRaw(uint32_t m, double v) override { return m ? D().VelocityToRaw(m, v) : 0; }
    bool SendCommand5(uint32_t m) override { return m && D().SendCommand5(m); }
    bool ClearBuffer(uint32_t m) override { return m && D().ClearBuffer(m); }
    bool SetFeedOverride(uint32_t m, double percent) override { return m && D().SetFeedOverride(m, percent); }
    bool FeedOverrideZero(uint32_t m) override { return m && D().FeedOverrideZero(m); }
    bool FeedOverrideFull(uint32_t m) override { return m && D().FeedOverrideFull(m); }
    bool SetSpindleOverride(uint32_t m, double percent) override
    {
        return m && D().SetSpindleOverride(m, percent);
    }

    bool SetOutputs(uint32_t m, uint16_t word, int32_t* ref, bool collect) override
    {
        return m && D().SetOutputs(m, word, ref, collect);
    }
    bool SetOutputSync(uint32_t m, uint8_t bit, bool state, int32_t* ref, bool collect) override
    {
        return m && D().SetOutputSync(m, bit, state, ref, collect);
    }
    bool UBufOutput(uint32_t m, uint8_t bit, uint8_t state) override { return m && D().UBufOutput(m, bit, state); }
    bool SetPwm(uint32_t m, double duty, int32_t* ref, bool collect, double time) override
    {
        return m && D().SetPwm(m, duty, ref, collect, time);
    }
    bool SendMapping(uint32_t m, const uint8_t* pairs, int count) override
    {
        return m && D().SendMapping(m, pairs, count);
    }
    bool SetPar(uint32_t m, uint16_t index, const int32_t* values, int count) override
    {
        return m && D().SetPar(m, index, values, count);
    }
    bool GetPar(uint32_t m, uint16_t index, int32_t* values, int count) override
    {
        return m && D().GetPar(m, index, values, count);
    }
    bool UpdateDisplay(uint32_t m, uint16_t mode, const uint8_t* bytes, int length) override
    {
        return m && D().UpdateDisplay(m, mode, bytes, length);
    }

    bool SetThc(uint32_t m, bool on, int channel, double gain, double voltage, double deadband, int32_t lower,
                int32_t upper, int32_t velocity, int32_t acceleration, bool automatic, bool inverted) override
    {
        // The flag is passed on as 1 or 0, the numeric form that ControllerCommand::Thc also
        // takes. Here handle 0 gives false, where the base class version returns true.
        return m && D().SetThc(m, on, channel, gain, voltage, deadband, lower, upper, velocity, acceleration,
                               automatic ? 1 : 0, inverted);
    }
    bool SetStopCondition(uint32_t m, uint32_t select, uint32_t state, uint32_t estopSelect) override
    {
        return m && D().SetStopCondition(m, select, state, estopSelect);
    }
    bool ModbusRequest(uint32_t m, const uint8_t* bytes, int length) override
    {
        return m && D().ModbusRequest(m, bytes, length);
    }
    bool ModbusReply(uint32_t m, uint8_t* out, int length) override { return m && D().ModbusReply(m, out, length); }
    bool StartHandwheelJog(uint32_t m, double acceleration, double velocity, double t1, double t2) override
    {
        return m && D().StartHandwheelJog(m, acceleration, velocity, t1, t2);
    }
    bool HandwheelJog(uint32_t m, int32_t ratio, const int32_t* increments, int n) override
    {
        return m && D().HandwheelJog(m, ratio, increments, n);
    }

private:
    // The driver is fetched on each call and not stored in a member, so creating the port does not
    // touch it.
    static QuorvDriver& D() { return GetQuorvDriver(); }
};

} // namespace

ControllerPort& GetDriverPort()
{
    // Built on the first call, which C++ makes safe even when several threads arrive together. The
    // caller gets a reference to a static object and must not delete it; the port has no data
    // members, so copies of the reference share nothing but the driver.
    static DriverPort port;
    return port;
}
