// The press-and-hold Z jog of the camera display window.
#include "gui/camera/camjoghold.h"

CamJogHold::Command CamJogHold::Handle(Event event, bool pointerOnButton, bool up)
{
    if (event == Event::Press && pointerOnButton) {
        // A second press while a start is still asking changes nothing.
        if (m_starting)
            return Command::None;
        m_jogging = true;
        m_starting = true;
        m_interrupted = false;
        m_up = up;
        return Command::Start;
    }
    if (event == Event::Disabled && m_starting) {
        // A question of the start: whether the button is still held is
        // asked once the start has returned.
        m_interrupted = true;
        return Command::None;
    }
    if (!m_jogging)
        return Command::None;
    m_jogging = false;
    return Command::Stop;
}

CamJogHold::Command CamJogHold::StartReturned(bool stillHeld)
{
    if (!m_starting)
        return Command::None;
    m_starting = false;
    const bool interrupted = m_interrupted;
    m_interrupted = false;
    if (!m_jogging)
        // Ended while the start ran: what it may have started stops.
        return Command::Stop;
    if (interrupted && !stillHeld) {
        m_jogging = false;
        return Command::Stop;
    }
    return Command::None;
}
