#include "netsetup.h"

#include <cstdio>

#include "driver/src/quorvdriver.h"
#include "tests/net/nethelper.h"

namespace rmnet {

namespace {
nettest::NetEnv& Env()
{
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
    emu::ModuleEmulator::Options o;
    o.interface = Env().moduleIf;
    o.netns = Env().moduleNs;
    auto e = std::make_unique<emu::ModuleEmulator>(o);
    e->AddModule(config);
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

} // namespace rmnet
