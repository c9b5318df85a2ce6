#include "realmachine/lubrication.h"

#include <algorithm>

void Lubrication::Start(double seconds)
{
    const int n = std::max(2, static_cast<int>(seconds * CyclesPerSecond + 1));
    m_pulse = m_count = n;
}

Lubrication::Switch Lubrication::Cycle()
{
    if (m_count <= 0)
        return Switch::None;
    Switch s = Switch::None;
    if (m_count == m_pulse)
        s = Switch::On;
    if (--m_count == 0)
        s = Switch::Off;
    return s;
}

AxisVector Lubrication::Travel(const AxisVector& pos)
{
    const AxisVector d = pos - m_last;
    // One read-modify-write: a TakeTravel on the GUI thread between a load
    // and a store would have its distance counted again.
    m_travel.fetch_add(d.Length());
    m_last = pos;
    return d;
}
