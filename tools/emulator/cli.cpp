/*
 * Turns the program's arguments into a filled CommandLine and runs typed commands against the
 * emulated modules. Parsing starts from the defaults and overwrites them option by option; the
 * table printed as help is also the list by which an option is recognised. The shell keeps its own
 * copy of each module's input word, changes bits in that copy and then hands the whole word to the
 * module, so a change made past the shell would be overwritten by its next command.
 */
#include "cli.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace emu {

namespace {

// An empty arg marks an option without a value: the help prints no placeholder for it, and the
// parser's table lookup passes it over.
struct OptionHelp {
    const char* name;
    const char* arg;
    const char* text;
};

// What each option does, with its default.
const OptionHelp kOptions[] = {
    {"--if", "IFNAME", "the emulator's interface, the far end of a veth pair (required)"},
    {"--netns", "NAME", "the network namespace to serve from (default: the one it was started in; never the "
                        "machine's own)"},
    {"--modules", "N", "main controllers on the interface, 1..200, MAC 00:1A:51:00:00:01 upwards (default 1)"},
    {"--rate", "N", "positions consumed a second at feed override 100 % (default 200: real time, one position every "
                    "5 ms as the program sends them; the feed override word slows it down; 0 executes at once)"},
    {"--product", "TEXT", "the product the modules answer with (default \"CncVantu Morlane\")"},
    {"--hw", "TEXT", "their hardware version (default \"Hw V1.10\")"},
    {"--sw", "TEXT", "their firmware version (default \"Sw V1.42\", one the program accepts)"},
    {"--update-sw", "TEXT", "the firmware version reported after an update the module accepted, unless the image "
                            "names one as \"Sw V...\" (default \"Sw V1.42\")"},
    {"--inputs", "WORD", "the input word at the start, decimal or 0x.. (default 0x2: the e-stop contact, bit 1, "
                         "closed, that is released)"},
    {"--drop", "P", "probability 0..1 that a frame is lost, in both directions (default 0)"},
    {"--dup", "P", "probability that a frame from the PC arrives twice (default 0)"},
    {"--reorder", "P", "probability that a frame from the PC is overtaken by the next one (default 0)"},
    {"--delay", "P", "probability that a frame from the PC is held back 0.5..3 ms (default 0)"},
    {"--seed", "S", "seed of the lost, doubled and late frames (default 1)"},
    {"--seconds", "T", "ends after T seconds (default 0: runs until quit or Ctrl+C)"},
    {"--help", "", "this text"},
};

// The number must use up the whole text, so "1.5x" and an empty text fail. The value is written
// even then, so callers look at it only after a true result.
bool Number(const std::string& text, double& value)
{
    char* end = nullptr;
    value = strtod(text.c_str(), &end);
    return !text.empty() && end && *end == 0;
}

// Base 0 lets the text choose its notation: "10" is ten, "0x10" sixteen and "010" eight. A leading
// minus is refused because strtoul would accept it and wrap it round to a large number.
bool Unsigned(const std::string& text, unsigned long max, unsigned long& value)
{
    char* end = nullptr;
    value = strtoul(text.c_str(), &end, 0);
    return !text.empty() && text[0] != '-' && end && *end == 0 && value <= max;
}

std::string Hex(uint32_t word)
{
    char b[16];
    snprintf(b, sizeof b, "0x%08X", word);
    return b;
}

} // namespace

CommandLine DefaultCommandLine()
{
    CommandLine c;
    c.module.product = "CncVantu Morlane";
    c.module.hardware = "Hw V1.10";
    c.module.software = "Sw V1.42";
    c.module.updatedSoftware = "Sw V1.42";
    c.module.consumeRate = kRealTimeRate;
    // Recording keeps each executed record and position in memory, which would grow without end in
    // a program that runs until quit.
    c.module.record = false;
    return c;
}

bool ParseCommandLine(int argc, const char* const* argv, CommandLine& out, std::string& error)
{
    // The result is overwritten from the start, so after a failure it holds the defaults plus the
    // options read before the bad one.
    out = DefaultCommandLine();
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Help ends the parsing at once: later arguments are not looked at and the interface is
        // not demanded.
        if (a == "--help" || a == "-h") {
            out.help = true;
            return true;
        }
        bool known = false;
        // A new option needs a row in the table and a branch below. With the row alone its value
        // would be read and dropped without an error.
        for (const OptionHelp& o : kOptions)
            known = known || (a == o.name && *o.arg);
        if (!known) {
            error = "unknown option " + a;
            return false;
        }
        if (i + 1 >= argc) {
            error = a + " needs a value";
            return false;
        }
        // The next argument is the value whatever it looks like, so "--seconds -1" gets as far as
        // the range check and fails there.
        const std::string v = argv[++i];
        double d = 0;
        unsigned long u = 0;
        // Writes its target only once the range check has passed.
        auto probability = [&](double& to) {
            if (!Number(v, d) || d < 0 || d > 1)
                return false;
            to = d;
            return true;
        };
        // In the branches below the comma expression assigns and then yields true, so a value is
        // stored only after its check: "--modules 0" fails at u >= 1 and leaves the default.
        bool ok = true;
        if (a == "--if")
            out.emulator.interface = v;
        else if (a == "--netns")
            out.emulator.netns = v;
        else if (a == "--modules")
            ok = Unsigned(v, 200, u) && u >= 1 && (out.modules = int(u), true);
        else if (a == "--seed")
            ok = Unsigned(v, ~0ul, u) && (out.emulator.seed = u, true);
        else if (a == "--drop") {
            // One probability serves both directions, so the checked value is copied to the frames
            // going to the PC.
            ok = probability(out.emulator.toModule.drop);
            out.emulator.toPc.drop = out.emulator.toModule.drop;
        } else if (a == "--dup")
            ok = probability(out.emulator.toModule.duplicate);
        else if (a == "--reorder")
            ok = probability(out.emulator.toModule.reorder);
        else if (a == "--delay")
            ok = probability(out.emulator.toModule.delay);
        else if (a == "--rate")
            ok = Number(v, d) && d >= 0 && (out.module.consumeRate = d, true);
        else if (a == "--seconds")
            ok = Number(v, d) && d >= 0 && (out.seconds = d, true);
        else if (a == "--product")
            out.module.product = v;
        else if (a == "--hw")
            out.module.hardware = v;
        else if (a == "--sw")
            out.module.software = v;
        else if (a == "--update-sw")
            out.module.updatedSoftware = v;
        else if (a == "--inputs")
            ok = Unsigned(v, 0xFFFFFFul, u) && (out.inputs = uint32_t(u), true);
        if (!ok) {
            error = "bad value for " + a + ": " + v;
            return false;
        }
    }
    // Checked after the loop because the options may come in any order.
    if (out.emulator.interface.empty()) {
        error = "--if IFNAME is required";
        return false;
    }
    return true;
}

std::string HelpText()
{
    std::ostringstream s;
    s << "usage: quorv_emulator --if IFNAME [options]\n"
         "Emulated controller modules on one interface, inside a network namespace of its own.\n\noptions:\n";
    for (const OptionHelp& o : kOptions) {
        std::string head = std::string("  ") + o.name + (*o.arg ? std::string(" ") + o.arg : std::string());
        // Pads the option to column 22 so that the texts line up; a longer one would still be
        // followed by one space.
        head.resize(std::max<size_t>(head.size() + 1, 22), ' ');
        s << head << o.text << "\n";
    }
    s << "\ncommands on standard input, one a line (they act on the selected module, the first at the start):\n"
         "  module N              selects module N (1 = the first)\n"
         "  press | release       the e-stop button (input bit 1 open / closed)\n"
         "  inputs WORD           the whole input word (decimal or 0x..)\n"
         "  set BIT | clear BIT   one input bit (0..23)\n"
         "  status                identity, input and output words, positions\n"
         "  quit\n"
         "signals: SIGUSR1 presses and SIGUSR2 releases the first module's e-stop button.\n";
    return s.str();
}

CommandShell::CommandShell(ModuleEmulator& emulator, uint32_t initialInputs)
    : m_emulator(emulator), m_inputs(emulator.ModuleCount(), initialInputs)
{
    // The modules must start with the same word as the shell's copies, or the first set or clear
    // would send them bits they never had.
    for (size_t m = 0; m < m_inputs.size(); ++m)
        m_emulator.Module(m).SetInputs(initialInputs);
}

void CommandShell::SetInputs(size_t module, uint32_t word)
{
    // Only 24 input bits exist. at() throws on a bad index before the module is touched.
    m_inputs.at(module) = word & 0xFFFFFF;
    m_emulator.Module(module).SetInputs(m_inputs[module]);
}

std::string CommandShell::InputsLine() const
{
    std::string line = "inputs " + Hex(m_inputs[m_selected]);
    if (m_inputs.size() > 1)
        line += " (module " + std::to_string(m_selected + 1) + ")";
    return line + "\n";
}

std::string CommandShell::PressFirst(bool press)
{
    // The contact is closed, its bit set, while the button is released. Pressing therefore clears
    // the bit: 0x2 becomes 0x0.
    const uint32_t bit = 1u << kCliEstopBit;
    SetInputs(0, press ? m_inputs[0] & ~bit : m_inputs[0] | bit);
    return "inputs " + Hex(m_inputs[0]) + (m_inputs.size() > 1 ? " (module 1)\n" : "\n");
}

std::string CommandShell::Execute(const std::string& line, bool& quit)
{
    // Only the first two words count; "set 3 4" sets bit 3 and ignores the rest.
    std::istringstream in(line);
    std::string word, arg;
    in >> word >> arg;
    unsigned long value = 0;
    quit = false;
    uint32_t& inputs = m_inputs[m_selected];
    if (word.empty())
        return {};
    if (word == "quit") {
        quit = true;
        return {};
    }
    // Modules are numbered from 1 for the user and from 0 inside, so "module 3" selects index 2. A
    // number out of range falls through to the unknown command reply.
    if (word == "module" && Unsigned(arg, m_inputs.size(), value) && value >= 1) {
        m_selected = size_t(value - 1);
        return "module " + std::to_string(value) + ": " + InputsLine();
    }
    // The branches from here change the copy and the module together: with 0x2 in force, "set 4"
    // gives 0x12 and "clear 1" then 0x10. A bad argument makes the condition false and ends in the
    // unknown command reply.
    if (word == "press")
        SetInputs(m_selected, inputs & ~(1u << kCliEstopBit));
    else if (word == "release")
        SetInputs(m_selected, inputs | (1u << kCliEstopBit));
    else if (word == "inputs" && Unsigned(arg, 0xFFFFFFul, value))
        SetInputs(m_selected, uint32_t(value));
    else if ((word == "set" || word == "clear") && Unsigned(arg, 23, value))
        SetInputs(m_selected, word == "set" ? inputs | (1u << value) : inputs & ~(1u << value));
    else if (word == "status") {
        EmulatedModule& m = m_emulator.Module(m_selected);
        std::ostringstream s;
        s << "module " << m_selected + 1 << " \"" << m.Identity() << "\" inputs " << Hex(inputs) << " outputs "
          << Hex(m.Machine().OutputBits()) << " positions";
        for (int c = 0; c < 6; ++c)
            s << ' ' << m.Machine().PhysicalPosition(c);
        s << "\n";
        return s.str();
    } else {
        return "unknown command: " + line + " (module N, press, release, inputs WORD, set BIT, clear BIT, status, quit)\n";
    }
    // Commands that changed the inputs answer with the resulting word.
    return InputsLine();
}

} // namespace emu
