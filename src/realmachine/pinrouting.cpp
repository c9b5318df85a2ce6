/*
 * Turns routing requests into byte pairs and hands them to the controller port. The mapping calls
 * build a small pair table and pass through SendPairs, which logs it, into Send, where the port is
 * called and the result reported to the owner; the PWM period logs its own line and enters at
 * Send.
 */
#include "realmachine/pinrouting.h"

#include <vector>

#include "config/logging.h"
#include "driver/src/controllerport.h"
#include "io/iomapping.h"

namespace {
constexpr int kLogOut = LOG_INOUT | 3; // 131
} // namespace

PinRouting::PinRouting(ControllerPort& port, uint32_t module, std::function<void(bool ok)> sent)
    : m_port(port), m_module(module), m_sent(std::move(sent))
{
}

bool PinRouting::Send(const uint8_t pairs[][2], int count)
{
    const bool ok = m_port.SendMapping(m_module, &pairs[0][0], count);
    if (m_sent)
        m_sent(ok);
    return ok;
}

bool PinRouting::SendPairs(const uint8_t pairs[][2], int count)
{
    for (int i = 0; i < count; ++i)
        LogMessage(kLogOut, "Mapping table: %d, %d", pairs[i][0], pairs[i][1]);
    return Send(pairs, count);
}

// A signal and pin without a table return false before Send is reached, so the owner's callback
// does not run for them.
bool PinRouting::SendMapping(int signal, int pin)
{
    LogMessage(kLogOut, "SendMapping %d %d", signal, pin);
    uint8_t pairs[8][2] = {};
    int count = 0;
    if (!CncVantuModule::GetMappingTable(signal, pin, pairs, count))
        return false;
    return SendPairs(pairs, count);
}

// Pin 3 gives the pair 13, 3 when used and 13, 0 when free.
bool PinRouting::MapPin(int pin, bool used)
{
    const uint8_t pair[1][2] = {{static_cast<uint8_t>(pin + 10), static_cast<uint8_t>(used ? pin : 0)}};
    return SendPairs(pair, 1);
}

bool PinRouting::MapPinRange(int first, int last, bool reserved, IoMapping& io)
{
    std::vector<bool> used;
    {
        // The usage is copied under the lock, which is released before the sends begin.
        auto lock = io.Lock();
        auto* main = dynamic_cast<CncVantuModule*>(io.GetMainModule());
        if (!main)
            return true;
        for (int pin = first; pin <= last; ++pin)
            used.push_back(!reserved && main->IsOutputUsed(pin));
    }
    bool ok = true;
    // MapPin stands left of the && so that the remaining pins are still sent after one is refused.
    for (int pin = first; pin <= last; ++pin)
        ok = MapPin(pin, used[static_cast<size_t>(pin - first)]) && ok;
    return ok;
}

bool PinRouting::SendMappingPair(int a, int b)
{
    const uint8_t pair[1][2] = {{static_cast<uint8_t>(a), static_cast<uint8_t>(b)}};
    return SendPairs(pair, 1);
}

bool PinRouting::SendPwmPeriod(int period)
{
    const uint8_t pair[1][2] = {{43, static_cast<uint8_t>(period)}};
    LogMessage(kLogOut, "PWM period: %d, %d", pair[0][0], pair[0][1]);
    return Send(pair, 1);
}
