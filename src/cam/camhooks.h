// Hooks of the drawing importers towards the program around them: a yield
// that lets the toolkit's event loop run during long work (limited to one
// call per interval of a clock seam, so tests never wait and large drawings
// do not spend their time in the event loop), and a message sink for texts
// that the operator must see.  Plain values; an importer owns its copy and
// uses it on the GUI thread only.
#pragma once
#include <chrono>
#include <functional>
#include <wx/string.h>

struct CamHooks {
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // Runs pending GUI events without waiting for new ones; empty: nothing.
    std::function<void()> yield;
    // Shows a text to the operator; empty: the text is only logged.
    std::function<void(const wxString&)> message;
    // Time source of the yield throttle; empty: the steady clock.
    Clock clock;
    // Shortest time between two yields.
    std::chrono::milliseconds yieldInterval{40};
};

// The throttle in front of CamHooks::yield.  Poll may be called as often as
// wanted (every point comparison); the hook runs at most once per interval.
class CamYield {
public:
    void Poll(const CamHooks& hooks)
    {
        if (!hooks.yield)
            return;
        const auto now = hooks.clock ? hooks.clock() : std::chrono::steady_clock::now();
        if (m_started && now - m_last < hooks.yieldInterval)
            return;
        m_started = true;
        m_last = now;
        hooks.yield();
    }

private:
    bool m_started = false;
    std::chrono::steady_clock::time_point m_last{};
};

// Shows the text through the hook (when set) and logs it in the import
// category at level 4.
void CamMessage(const CamHooks& hooks, const wxString& text);

// The user-rights check of the DXF setup (the rights subsystem behind it).
class CamRights {
public:
    virtual ~CamRights() = default;
    // True when the current user holds the right; silent: no message.
    virtual bool CheckRight(int rightId, bool silent) = 0;
};

// Right "SetupDXFFilter" ("Setup DXF-Import Filter").
constexpr int RightSetupDxfFilter = 13110000;
