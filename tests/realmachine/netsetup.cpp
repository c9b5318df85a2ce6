/*
 * Ties the machine's network tests to one shared network environment. PrepareNetwork uses it to
 * set up the global driver, and StartEmulator takes the interface and namespace for the emulated
 * modules from the same object. StartEstopModule builds on StartEmulator and also composes the
 * mapping text that describes the started module to the machine.
 */
#include "netsetup.h"

#include <cstdio>

#include "driver/src/quorvdriver.h"
#include "tests/net/nethelper.h"

namespace rmnet {

namespace {
nettest::NetEnv& Env()
{
    // Built on first use and kept until the process ends, so the driver setup and later emulators
    // work with the same adapter pair.
    static nettest::NetEnv env;
    return env;
}
} // namespace

bool PrepareNetwork(std::string& skip, std::string& failure)
{
    return nettest::PrepareGlobalDriver(Env(), skip, failure);
}

std::unique_ptr<emu::ModuleEmulator> StartEmulator(const emu::ModuleConfig& config, std::string& error)
{
    return StartEmulator(std::vector<emu::ModuleConfig>{config}, error);
}

std::unique_ptr<emu::ModuleEmulator> StartEmulator(const std::vector<emu::ModuleConfig>& configs, std::string& error)
{
    emu::ModuleEmulator::Options o;
    o.interface = Env().moduleIf;
    o.netns = Env().moduleNs;
    auto e = std::make_unique<emu::ModuleEmulator>(o);
    for (const emu::ModuleConfig& c : configs)
        e->AddModule(c);
    // On failure the emulator is destroyed on return; the caller gets null and finds the reason in
    // `error`.
    if (!e->Start(&error))
        return nullptr;
    return e;
}

emu::Mac ModuleMac(int i) { return nettest::ModuleMac(i); }

std::string MacText(const emu::Mac& m)
{
    char adr[40];
    snprintf(adr, sizeof adr, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
    return adr;
}

std::unique_ptr<emu::ModuleEmulator> StartEstopModule(int estopPin, int estopBit, std::string& mapping,
                                                      std::string& error)
{
    emu::ModuleConfig main;
    main.mac = ModuleMac(1);
    main.product = "CncVantu Morlane";
    main.software = "Sw V1.42";
    main.consumeRate = 1000;
    main.record = false;
    std::unique_ptr<emu::ModuleEmulator> emulator = StartEmulator(main, error);
    if (!emulator)
        return emulator;
    emu::EmulatedModule& module = emulator->Module(0);
    // The mapping below inverts this input, so the raised bit reads as a released stop. Bit 0
    // gives the input word 1.
    module.SetInputs(1u << estopBit);
    module.Machine().SetEstopInput(estopBit, true);
    mapping = "moduleNum=1\r\nmoduleAdr_00=" + MacText(main.mac) + "\r\n";
    char line[200];
    snprintf(line, sizeof line,
             "NumInputs=1\r\ninSignal_00=1\r\ninName_00=estop\r\ninSigType_00=1\r\ninPin_00=%d\r\ninInvert_00=1\r\n"
             "NumOutputs=0\r\n",
             estopPin);
    mapping += line;
    return emulator;
}

} // namespace rmnet
