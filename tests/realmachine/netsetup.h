// The network side of the real machine's network tests, kept apart from the
// machine's headers: the driver opens exactly the test's veth adapter, and
// the module emulator serves from the other namespace of the pair.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "moduleemulator.h"

namespace rmnet {

// Sets the driver options for the test's adapter.  False with `skip` (no
// namespaces here) or `failure` (the test would run on the machine's own
// interfaces, or the adapter does not open).
bool PrepareNetwork(std::string& skip, std::string& failure);
// The emulator with one module of that configuration, serving.
std::unique_ptr<emu::ModuleEmulator> StartEmulator(const emu::ModuleConfig& config, std::string& error);
// The same with several modules, in this order.
std::unique_ptr<emu::ModuleEmulator> StartEmulator(const std::vector<emu::ModuleConfig>& configs, std::string& error);
emu::Mac ModuleMac(int i);
std::string MacText(const emu::Mac& mac);

// The main module of the GUI's machine tests: a CncVantu module consuming
// 1000 positions a second, its e-stop input (bit `estopBit`, pin `estopPin`)
// released, serving.  `mapping` receives the mapping file's text with that
// one inverted e-stop input and no outputs.
std::unique_ptr<emu::ModuleEmulator> StartEstopModule(int estopPin, int estopBit, std::string& mapping,
                                                      std::string& error);

} // namespace rmnet
