// The I/O mapping reaches the modules only through its controller port:
// module search, open, description and close, and all outputs off.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "driver/src/controllerport.h"
#include "driver/src/drivertypes.h"
#include "io/iomapping.h"

namespace {

// The addresses differ in the last byte only, which lets the port below know its single module by
// Mac(1).
MacAddress Mac(int last)
{
    uint8_t b[6] = {0x00, 0x0A, 0x35, 0x00, 0x12, uint8_t(last)};
    return MacAddress(b);
}

// A port with one controller module (handle 0x11 at address Mac(1)); the
// module entries are recorded as "name handle", the motion entries refuse.
class RecordingPort : public ControllerPort {
public:
    // Holds the recorded calls in the order they arrive, for comparison as a whole list.
    std::vector<std::string> calls;

    uint32_t SearchModule(const std::array<uint8_t, 6>& mac) override
    {
        // The search is recorded even when it finds nothing, then with handle 0, so a wrong
        // address would show up in the list as "SearchModule 0".
        Note("SearchModule", mac == Mac(1).Bytes() ? 0x11 : 0);
        return mac == Mac(1).Bytes() ? 0x11 : 0;
    }
    // The comma operator records the call first and then yields the comparison, so a refused open
    // is in the list too.
    bool OpenModule(uint32_t m, int) override { return Note("OpenModule", m), m == 0x11; }
    // This call is not recorded, which is why the expected list has no entry for it. The texts are
    // filled in for any handle, and the return value alone tells whether the module exists.
    bool GetModuleInfo(uint32_t m, ModuleDescription* out) override
    {
        std::snprintf(out->product, sizeof out->product, "CncVantu Morlane");
        std::snprintf(out->software, sizeof out->software, "Sw V1.42");
        std::snprintf(out->hardware, sizeof out->hardware, "Hw V1.10");
        return m == 0x11;
    }
    bool CloseModule(uint32_t m) override { return Note("CloseModule", m), true; }
    bool SetOutputs(uint32_t m, uint16_t, int32_t*, bool) override { return Note("SetOutputs", m), true; }
    bool SetPwm(uint32_t m, double, int32_t*, bool, double) override { return Note("SetPwm", m), true; }

    // From here on the entries refuse without recording, so a call to one of them would not show
    // in the list.
    bool Sync(uint32_t, bool) override { return false; }
    bool SendNop(uint32_t) override { return false; }
    bool GetActualPosition(uint32_t, int32_t*, int, int32_t*) override { return false; }
    bool GetBufferStatus(uint32_t, int*, int*) override { return false; }
    bool GetInputs(uint32_t, uint32_t*) override { return false; }
    bool IsConnectionBad(uint32_t) override { return false; }
    bool GetError(uint32_t, DriverError*) override { return false; }
    bool SendPosition(uint32_t, const int32_t*, int, int32_t*, int*) override { return false; }
    bool SetAxisPosition(uint32_t, int, int32_t) override { return false; }
    bool SetAcceleration(uint32_t, double, double, double, double, double) override { return false; }
    bool SetVelocity(uint32_t, double) override { return false; }
    int VelocityToRaw(uint32_t, double) override { return 0; }
    bool SendCommand5(uint32_t) override { return false; }
    bool ClearBuffer(uint32_t) override { return false; }
    bool SetFeedOverride(uint32_t, double) override { return false; }
    bool FeedOverrideZero(uint32_t) override { return false; }
    bool FeedOverrideFull(uint32_t) override { return false; }
    bool SetSpindleOverride(uint32_t, double) override { return false; }
    bool SetOutputSync(uint32_t, uint8_t, bool, int32_t*, bool) override { return false; }
    bool UBufOutput(uint32_t, uint8_t, uint8_t) override { return false; }
    bool SendMapping(uint32_t, const uint8_t*, int) override { return false; }
    bool SetPar(uint32_t, uint16_t, const int32_t*, int) override { return false; }
    bool GetPar(uint32_t, uint16_t, int32_t*, int) override { return false; }
    bool UpdateDisplay(uint32_t, uint16_t, const uint8_t*, int) override { return false; }

private:
    void Note(const char* name, uint32_t handle)
    {
        char text[48];
        // The handle is written in hex without a prefix, so 0x11 becomes "11" in the expected
        // texts. A text longer than the buffer would be cut off, not written past its end.
        std::snprintf(text, sizeof text, "%s %X", name, handle);
        calls.emplace_back(text);
    }
};

TEST(IoControllerPort, TheMappingOpensDescribesSwitchesOffAndClosesThroughItsPort)
{
    // The port is declared before the mapping that keeps a pointer to it. Locals are destroyed in
    // reverse order, so the port is still there when the mapping goes.
    RecordingPort port;
    IoMapping map;
    map.SetControllerPort(&port);
    auto* main = new CncVantuModule;
    // The address must be the one the port knows, otherwise the search returns 0 and there is no
    // handle to open.
    main->address = Mac(1);
    map.AddModule(main);

    // The mapping searches for the module by its address and opens it with the handle it got back.
    // That handle is then the main handle.
    map.CheckModulesOpen();
    EXPECT_EQ(map.GetMainHandle(), 0x11u);
    // Has to run before CloseModules, as the output and PWM calls need the open handle, which is 0
    // afterwards.
    map.AllOutputsOff(true);
    map.CloseModules();
    EXPECT_EQ(map.GetMainHandle(), 0u);
    const std::vector<std::string> want = {"SearchModule 11", "OpenModule 11", "SetOutputs 11", "SetPwm 11",
                                           "CloseModule 11"};
    // Comparing whole lists makes a missing, additional or reordered call fail, not just a wrong
    // handle.
    EXPECT_EQ(port.calls, want);
}

TEST(IoControllerPort, WithoutAPortOfItsOwnTheMappingUsesTheDriversPort)
{
    RecordingPort port;
    IoMapping map;
    // The addresses are compared, so this checks for the same port object. A null pointer given
    // below brings the mapping back to this default.
    EXPECT_EQ(&map.GetControllerPort(), &GetDriverPort());
    map.SetControllerPort(&port);
    EXPECT_EQ(&map.GetControllerPort(), &port);
    map.SetControllerPort(nullptr);
    EXPECT_EQ(&map.GetControllerPort(), &GetDriverPort());
    // A port that knows no modules: nothing found, nothing opened, stop
    // conditions accepted, no Modbus exchange.
    struct Bare : RecordingPort {
        // The qualified call skips the override in RecordingPort and runs the body of the base
        // class, whose defaults are checked here.
        uint32_t SearchModule(const std::array<uint8_t, 6>& mac) override { return ControllerPort::SearchModule(mac); }
        bool OpenModule(uint32_t m, int mode) override { return ControllerPort::OpenModule(m, mode); }
    } bare;
    EXPECT_EQ(bare.SearchModule(Mac(1).Bytes()), 0u);
    EXPECT_FALSE(bare.OpenModule(0x11, 0));
    // RecordingPort has no override for this call or for the two Modbus calls below, so the base
    // class answers them directly.
    EXPECT_TRUE(bare.SetStopCondition(0x11, 1, 0, 0));
    uint8_t bytes[4] = {};
    EXPECT_FALSE(bare.ModbusRequest(0x11, bytes, 4));
    EXPECT_FALSE(bare.ModbusReply(0x11, bytes, 4));
}

} // namespace
