// The output routing of the controller start-up (command 12): mapping pairs
// that tell the main controller which of its pins carry the PWM, the charge
// pump, the spare axis outputs and the product's own signals, and the PWM
// period.  One part of the real machine's controller set-up, with no state
// but the link it sends on.
//
// Each send reports its outcome to the owner (`sent`), which records a
// refused send as a driver error.  Threads: the thread that connects the
// machine (its worker is idle meanwhile).
#pragma once
#include <cstdint>
#include <functional>

class ControllerPort;
class IoMapping;

class PinRouting {
public:
    PinRouting(ControllerPort& port, uint32_t module, std::function<void(bool ok)> sent);

    // The pairs as they stand, logged; false when the port refused them.
    bool SendPairs(const uint8_t pairs[][2], int count);
    // The controller's mapping table of an output signal on pin `pin` (0:
    // the signal unrouted); false for a pair the controller has no table
    // for, or when refused.
    bool SendMapping(int signal, int pin);
    // Pin `pin` in use (pair pin + 10 -> pin) or free (-> 0).
    bool MapPin(int pin, bool used);
    // MapPin for each pin first..last: in use when the main module of `io`
    // uses it as an output and the range is not reserved.  True without a
    // main controller of the CncVantu class.
    bool MapPinRange(int first, int last, bool reserved, IoMapping& io);
    bool SendMappingPair(int a, int b);
    // The PWM period in units of 0.1 ms (pair 43).
    bool SendPwmPeriod(int period);

private:
    bool Send(const uint8_t pairs[][2], int count);

    ControllerPort& m_port;
    uint32_t m_module;
    std::function<void(bool ok)> m_sent;
};
