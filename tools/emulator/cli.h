// The command line and the command shell of quorv_emulator (main.cpp): the
// options with their defaults and help text, and the commands it takes on
// its standard input, kept apart from the program so that the tests use
// the same defaults and commands as a user by hand.
//
// Threads: ParseCommandLine and HelpText on any thread; a CommandShell on
// the one thread that reads the commands (the module calls take the
// module's own lock).
#pragma once

#include "moduleemulator.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace emu {

// The module input bit of the e-stop contact of the emulated main
// controller (Lpt1 pin11), closed while the button is released.
constexpr int kCliEstopBit = 1;

struct CommandLine {
    ModuleEmulator::Options emulator;
    ModuleConfig module;          // each module's configuration (its MAC set by main)
    uint32_t inputs = 1u << kCliEstopBit;
    int modules = 1;
    double seconds = 0;           // 0: runs until quit
    bool help = false;
};

// The emulator's defaults: one "CncVantu Morlane" with a firmware the
// program accepts, consuming positions in real time, its e-stop released.
CommandLine DefaultCommandLine();
// Reads the options; false with `error` for an unknown option, a missing or
// bad value or no interface (unless --help).
bool ParseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error);
// Every option with what it does and its default, then the commands.
std::string HelpText();

// The commands on standard input, one a line, against the modules of a
// running emulator.  Each module keeps its own input word; the commands act
// on the selected module (the first until "module N").
class CommandShell {
public:
    CommandShell(ModuleEmulator& emulator, uint32_t initialInputs);
    // One line; the reply to print (may be empty).  `quit` is set by "quit".
    std::string Execute(const std::string& line, bool& quit);
    // The e-stop button of the first module (the signals SIGUSR1, SIGUSR2).
    std::string PressFirst(bool press);
    size_t Selected() const { return m_selected; }
    uint32_t Inputs(size_t module) const { return m_inputs.at(module); }

private:
    void SetInputs(size_t module, uint32_t word);
    std::string InputsLine() const;

    ModuleEmulator& m_emulator;
    std::vector<uint32_t> m_inputs;
    size_t m_selected = 0;
};

} // namespace emu
