#include "io/standardpins.h"

#include "config/logging.h"
#include "io/iomapping.h"
#include "io/iomodules.h"

namespace {

constexpr int kInEstop = 1;
constexpr int kInHomeSwitch = 30; // + motor channel
constexpr int kOutSpindleForward = 3;
constexpr int kOutFloodCoolant = 8;

// Any signal holds pin number `pin` of the module pins.
bool PinHeld(const IoMapping& io, int pin)
{
    InputSignal* in = nullptr;
    while (io.NextSignal(in))
        if (in->pin.IsUsed() && in->pin.IsModulePin() && in->pin.GetPinNumber() == pin)
            return true;
    OutputSignal* out = nullptr;
    IoPin* p = nullptr;
    while (io.NextOutputPin(out, p))
        if (p && p->IsUsed() && p->IsModulePin() && p->GetPinNumber() == pin)
            return true;
    return false;
}

// The signal holds a pin already.
bool SignalHoldsPin(const IoMapping& io, const StandardPin& p)
{
    if (!p.output)
        return io.IsInputAssigned(p.signal);
    const OutputSignal* s = io.GetOutputSignal(p.signal);
    return s && s->pins[0].IsUsed();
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
    if (!main || !main->IsOpen())
        return false;
    bool any = false;
    for (const StandardPin& p : StandardPins(*main)) {
        const int pin = main->GetFirstPin() + p.localPin;
        // The operator's own assignments stay: a signal with a pin, and a
        // pin another signal holds.
        if (SignalHoldsPin(io, p) || PinHeld(io, pin))
            continue;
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
