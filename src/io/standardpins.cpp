#include "io/standardpins.h"

#include "config/logging.h"
#include "io/iomapping.h"
#include "io/iomodules.h"

namespace {

constexpr int kInEstop = 1;
constexpr int kInHomeSwitch = 30; // + motor channel
constexpr int kOutSpindleForward = 3;
constexpr int kOutFloodCoolant = 8;

// Any signal holds a pin.
bool HoldsAnyPin(const IoMapping& io)
{
    InputSignal* in = nullptr;
    while (io.NextSignal(in))
        if (in->pin.IsUsed())
            return true;
    OutputSignal* out = nullptr;
    IoPin* pin = nullptr;
    while (io.NextOutputPin(out, pin))
        if (pin && pin->IsUsed())
            return true;
    return false;
}

} // namespace

std::vector<StandardPin> StandardPins(const IoModuleBase& module)
{
    std::vector<StandardPin> pins;
    if (dynamic_cast<const NetKarvo2Module*>(&module)) {
        // "EStop", then "RefSw1".."RefSw6" for the home switches of the six
        // motor channels.
        pins.push_back({false, kInEstop, 20});
        for (int c = 0; c < 6; ++c)
            pins.push_back({false, kInHomeSwitch + c, 21 + c});
    } else if (dynamic_cast<const NetKarvoModule*>(&module)) {
        // "EStop"; "Relais1" switches the spindle, "Relais2" the coolant.
        pins.push_back({false, kInEstop, 11});
        pins.push_back({true, kOutSpindleForward, 1});
        pins.push_back({true, kOutFloodCoolant, 14});
    } else if (dynamic_cast<const CncVantuModule*>(&module) || dynamic_cast<const MicroVantuModule*>(&module)) {
        // Lpt1 pin11, the e-stop input (input bit 1); the other pins of the
        // connectors are named by their place only.
        pins.push_back({false, kInEstop, 11});
    }
    return pins;
}

bool AssignStandardPins(IoMapping& io)
{
    auto lock = io.Lock();
    auto* main = dynamic_cast<IoModuleBase*>(io.GetMainModule());
    if (!main || !main->IsOpen() || HoldsAnyPin(io))
        return false;
    bool any = false;
    for (const StandardPin& p : StandardPins(*main)) {
        const int pin = main->GetFirstPin() + p.localPin;
        bool ok = false;
        if (p.output) {
            ok = io.AssignOutputPin(p.signal, pin, wxEmptyString);
        } else {
            const InputSignal* s = io.GetInputSignal(p.signal);
            ok = io.AssignInputPin(p.signal, pin, s && s->invert, wxEmptyString);
        }
        LogMessage(LOG_INOUT | 1, "Standard pin: %s %d on %s (%s)", p.output ? "output" : "input", p.signal,
                   static_cast<const char*>(main->GetPinName(p.localPin).utf8_str()), ok ? "ok" : "refused");
        any = any || ok;
    }
    return any;
}
