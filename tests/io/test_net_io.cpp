// The I/O mapping against the module emulator on a veth pair: opening a
// configured module list, outputs and inputs through the mapping, a Modbus
// round trip through the main controller and stop conditions reaching it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "config/parafile.h"
#include "driver/src/quorvdriver.h"
#include "io/iomapping.h"
#include "io/modbus.h"
#include "machine/generalparams.h"
#include "modbus_device.h"
#include "moduleemulator.h"
#include "tests/common/testutil.h"
#include "tests/driver/drivertestutil.h"
#include "tests/net/nethelper.h"

namespace {

using drvtest::WaitFor;
using nettest::ModuleMac;

std::string MacText(int i)
{
    const emu::Mac m = ModuleMac(i);
    char buf[32];
    snprintf(buf, sizeof buf, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
    return buf;
}

// Module 1 is a NetKarvo2 main controller (50 pins) with Modbus devices on
// its bus, module 2 a NetFerrix1 extension (20 pins).
class NetIo : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string skip, failure;
        if (!nettest::PrepareGlobalDriver(env, skip, failure)) {
            if (!failure.empty())
                FAIL() << failure;
            GTEST_SKIP() << skip;
        }
        gp = GetGeneralParams();
        GetGeneralParams().DemoMode = 2;
        GetGeneralParams().MachineType = 0;

        emu::ModuleEmulator::Options o;
        o.interface = env.moduleIf;
        o.netns = env.moduleNs;
        emulator = std::make_unique<emu::ModuleEmulator>(o);
        emu::ModuleConfig main;
        main.mac = ModuleMac(1);
        main.product = "NetKarvo2 Morlane";
        main.hardware = "Hw V1.10";
        main.software = "Sw V1.42";
        emulator->AddModule(main).SetModbusBank(&bank);
        emu::ModuleConfig ext = main;
        ext.mac = ModuleMac(2);
        ext.product = "NetFerrix1 Vostrem-Electronics";
        emulator->AddModule(ext);
        std::string err;
        ASSERT_TRUE(emulator->Start(&err)) << err;
    }
    void TearDown() override
    {
        if (emulator) { // every record said to be sent went out
            EXPECT_EQ(GetQuorvDriver().LostSendBuffers(), 0);
        }
        GetModbus().ClearSchedule();
        GetModbus().Clear();
        StopConditions::ClearStopCondition();
        GetIoMapping().ClearModules();
        GetIoMapping().InitSignals();
        GetGeneralParams() = gp;
        emulator.reset();
    }

    // Reads a module list and a mapping as the main window does when it
    // connects: modules, opening, then the signal assignments.
    int Connect(const std::string& modules, const std::string& mapping)
    {
        qvtest::WriteFile(dir / "MappingTable.txt", modules + mapping);
        ParaFile f(ParaFile::FindReplace);
        EXPECT_TRUE(f.Open((dir / "MappingTable.txt").string()));
        IoMapping& map = GetIoMapping();
        map.ReadModules(f);
        const int result = map.CheckModulesOpen();
        map.ReadMapping(f);
        return result;
    }
    static std::string ModuleList(std::initializer_list<int> macs, const char* extra = "")
    {
        std::string s = "moduleNum=" + std::to_string(macs.size()) + "\r\n";
        int k = 0;
        for (int m : macs) {
            char key[32];
            snprintf(key, sizeof key, "moduleAdr_%02d=", k++);
            s += key + (m > 0 ? MacText(m) : std::string("00:1A:51:10:20:77")) + "\r\n";
        }
        return s + extra;
    }
    // Brings the modules' last reported inputs in: a keep-alive answered.
    void RefreshInputs(IoModuleBase* m)
    {
        QuorvDriver& d = GetQuorvDriver();
        ASSERT_TRUE(d.Sync(m->GetHandle(), true));
        uint32_t w = 0;
        ASSERT_TRUE(d.GetInputs(m->GetHandle(), &w));
        m->SetInputWord(w);
    }
    // Sets an output signal's pins in their modules' output words and sends
    // the words, as the real machine's immediate output does.
    void SwitchOutput(int n, bool on)
    {
        IoMapping& map = GetIoMapping();
        auto l = map.Lock();
        OutputSignal* s = map.GetOutputSignal(n);
        ASSERT_NE(s, nullptr);
        for (int k = 0; k < s->GetPinCount(); ++k) {
            IoModuleBase* m = s->modules[k];
            ASSERT_NE(m, nullptr);
            m->SetOutputBit(m->OutputBit(s->pins[k].GetPinNumber() - m->GetFirstPin()), on);
            int32_t cmd = 0;
            ASSERT_TRUE(GetQuorvDriver().SetOutputs(m->GetHandle(), uint16_t(m->GetOutputWord()), &cmd, false));
        }
        s->state = on;
    }

    nettest::NetEnv env;
    qvtest::TempDir dir;
    ModbusDeviceBank bank;
    std::unique_ptr<emu::ModuleEmulator> emulator;
    GeneralParams gp;
};

const char* kMapping = "NumInputs=2\r\n"
                       "inSignal_00=1\r\ninName_00=emergency stop\r\ninSigType_00=1\r\ninPin_00=20\r\ninInvert_00=1\r\n"
                       "inSignal_01=58\r\ninName_01=door\r\ninSigType_01=1\r\ninPin_01=60\r\ninInvert_01=0\r\n"
                       "NumOutputs=2\r\n"
                       "outSignal_00=3\r\noutName_00=spindle\r\noutSigType_00=1\r\noutPin_00=1\r\n"
                       "outSignal_01=3\r\noutName_01=spindle\r\noutSigType_01=1\r\noutPin_01=52\r\n";

} // namespace

TEST_F(NetIo, OpenTheModuleListSwitchOutputsAndReadInputs)
{
    ASSERT_EQ(Connect(ModuleList({1, 2}), kMapping), 7); // the main module's product code
    IoMapping& map = GetIoMapping();
    auto* main = dynamic_cast<NetKarvo2Module*>(map.GetModule(0));
    auto* ext = dynamic_cast<FerrixModule*>(map.GetModule(1));
    ASSERT_NE(main, nullptr);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(main->GetFirstPin(), 0);
    EXPECT_EQ(ext->GetFirstPin(), 50);
    EXPECT_EQ(main->identText, "NetKarvo2 Morlane #51102001");
    EXPECT_TRUE(emulator->Module(0).IsConnected());
    EXPECT_TRUE(emulator->Module(1).IsConnected());
    ASSERT_EQ(map.GetOutputSignal(3)->GetPinCount(), 2);
    EXPECT_EQ(map.GetInputSignal(58)->module, ext);

    SwitchOutput(3, true); // Output1 (bit 0) and InOut Pin2 (bit 1)
    EXPECT_TRUE(WaitFor([&] { return emulator->Module(0).OutputWord() == 1; }));
    EXPECT_TRUE(WaitFor([&] { return emulator->Module(1).OutputWord() == 2; }));

    emulator->Module(1).SetInputs(1u << 9); // Input Pin2 = local 10, bit 9
    emulator->Module(0).SetInputs(1u << 1); // e-stop released (bit 1)
    RefreshInputs(ext);
    RefreshInputs(main);
    EXPECT_TRUE(map.ReadInput(58));
    EXPECT_FALSE(map.ReadInput(1));
    emulator->Module(1).SetInputs(0);
    emulator->Module(0).SetInputs(0);
    RefreshInputs(ext);
    RefreshInputs(main);
    EXPECT_FALSE(map.ReadInput(58));
    EXPECT_TRUE(map.ReadInput(1)); // pressed

    // Opening again finds every module open and changes nothing.
    EXPECT_EQ(map.CheckModulesOpen(), 7);
    EXPECT_EQ(map.GetModule(0), main);
    EXPECT_NE(map.GetOutputSignal(3), nullptr);

    map.AllOutputsOff(true);
    EXPECT_TRUE(WaitFor([&] { return emulator->Module(0).OutputWord() == 0; }));
    EXPECT_TRUE(WaitFor([&] { return emulator->Module(1).OutputWord() == 0; }));
    EXPECT_FALSE(map.GetOutputSignal(3)->state);

    map.CloseModules();
    EXPECT_EQ(main->GetHandle(), 0u);
    EXPECT_TRUE(WaitFor([&] { return !emulator->Module(0).IsConnected(); }));
}

TEST_F(NetIo, AModuleThatDoesNotOpenKeepsItsPinPlaces)
{
    // The middle module is not on the network; the file knows its size.
    const std::string withCount = ModuleList({1, 0, 2}, "modulePins_01=40\r\n");
    const std::string mapping = "NumOutputs=1\r\n"
                                "outSignal_00=7\r\noutName_00=mist\r\noutSigType_00=1\r\noutPin_00=92\r\n";
    EXPECT_EQ(Connect(withCount, mapping), 0);
    IoMapping& map = GetIoMapping();
    auto* ext = dynamic_cast<FerrixModule*>(map.GetModule(2));
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->GetFirstPin(), 90); // 50 + 40 held for the missing module
    ASSERT_TRUE(map.IsOutputAssigned(7));
    EXPECT_EQ(map.GetOutputSignal(7)->modules[0], ext);

    // Without the size nothing after the gap can be numbered: a mapped pin
    // there binds nothing rather than another device's pin.
    map.ClearModules();
    map.InitSignals();
    const std::string mappingLow = "NumOutputs=1\r\n"
                                   "outSignal_00=7\r\noutName_00=mist\r\noutSigType_00=1\r\noutPin_00=52\r\n";
    EXPECT_EQ(Connect(ModuleList({1, 0, 2}), mappingLow), 0);
    ext = dynamic_cast<FerrixModule*>(map.GetModule(2));
    ASSERT_NE(ext, nullptr);
    EXPECT_FALSE(ext->IsNumbered());
    EXPECT_EQ(map.FindModuleOfPin(52), nullptr);
    EXPECT_FALSE(map.IsOutputAssigned(7));
    // The stored copy keeps the assignment for the file.
    ASSERT_EQ(map.GetStoredOutputs().size(), 1u);
    EXPECT_EQ(map.GetStoredOutputs()[0].pin.GetPinNumber(), 52);
}

TEST_F(NetIo, ModbusReadAndWriteThroughTheController)
{
    bank.SetRegister(3, 0x10, 0xBEEF);
    bank.SetRegister(3, 0x12, 0x0004);
    Modbus& mb = GetModbus();
    ModbusRegister* r = mb.AddRegister(3, "io box", 0x10, "status", 40, false, false);
    ModbusRegister* w = mb.AddRegister(3, "io box", 0x11, "command", 0, true, false);
    mb.AddRegister(3, "io box", 0x12, "inputs", 40, false, false);
    ASSERT_EQ(Connect(ModuleList({1, 2}),
                      "NumInputs=1\r\ninSignal_00=150\r\ninName_00=box input\r\ninSigType_00=3\r\n"
                      "inPin_00=2\r\ninDevice_00=3\r\ninRegister_00=18\r\ninInvert_00=0\r\n"),
              7);
    IoMapping& map = GetIoMapping();
    ASSERT_TRUE(map.GetInputSignal(150)->pin.IsModbusRegister());
    map.CompileModbusSchedule();
    mb.ScheduleRead(r);
    mb.ScheduleWrite(w, 4242);
    const bool done = WaitFor(
        [&] {
            mb.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            int32_t v = 0;
            return mb.ReadValue(r->GetKey(), v) && v == 0xBEEF && bank.GetRegister(3, 0x11) == 4242
                   && map.ReadInput(150);
        },
        5000);
    EXPECT_TRUE(done);
    EXPECT_GT(bank.GetBatchCount(), 0);

    // A new value in the device arrives with the next polls.
    bank.SetRegister(3, 0x10, 7);
    EXPECT_TRUE(WaitFor(
        [&] {
            mb.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            int32_t v = 0;
            return mb.ReadValue(r->GetKey(), v) && v == 7;
        },
        5000));
}

TEST_F(NetIo, StopConditionsReachTheController)
{
    ASSERT_EQ(Connect(ModuleList({1, 2}), kMapping), 7);
    IoMapping& map = GetIoMapping();
    auto* ext = dynamic_cast<FerrixModule*>(map.GetModule(1));
    ASSERT_NE(ext, nullptr);
    emulator->Module(1).SetInputs(0);

    StopConditions set(1, true, 0);
    set.SetSignalCondition(58, false, 0);
    set.SetStopCondition();
    auto lastStopRecord = [&]() -> std::string {
        for (const auto& rec : emulator->Module(0).Executed())
            if (rec.code == 11)
                return rec.payload;
        return {};
    };
    auto stopRecords = [&] {
        int n = 0;
        for (const auto& rec : emulator->Module(0).Executed())
            n += rec.code == 11;
        return n;
    };
    ASSERT_TRUE(WaitFor([&] { return stopRecords() >= 1; }));
    // Firmware 1.42: select, state and e-stop select mask, 24 bits each.
    EXPECT_EQ(lastStopRecord(), std::string("\0\0\0\0\0\0\2\0\0", 9));
    EXPECT_EQ(GetActiveStopConditions(), &set);

    // The door input on the extension is watched by the PC.
    EXPECT_EQ(CheckActiveStopConditions(), 0);
    emulator->Module(1).SetInputs(1u << 9);
    EXPECT_TRUE(WaitFor([&] {
        GetQuorvDriver().Sync(ext->GetHandle(), true);
        return CheckActiveStopConditions() == 1;
    }));

    StopConditions::ClearStopCondition();
    EXPECT_TRUE(WaitFor([&] { return stopRecords() >= 2; }));
    std::string last;
    for (const auto& rec : emulator->Module(0).Executed())
        if (rec.code == 11)
            last = rec.payload;
    EXPECT_EQ(last, std::string(9, '\0'));
    EXPECT_EQ(GetActiveStopConditions(), nullptr);
}
