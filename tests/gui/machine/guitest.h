// Helpers of the machine dialog tests: a configuration of its own in the
// test folder and driving modal loops without a person.
#pragma once
#include "config/configfiles.h"
#include "config/paths.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine/tooltable.h"
#include "tests/common/testutil.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace gtest_machine {


inline void OpenConfiguration()
{
    CloseParameterFiles();
    GetGeneralParams() = GeneralParams();
    GetMachineParams() = MachineParams();
    GetAxisConfig() = AxisConfig();
    GetToolTable().Clear();
    GetGeneralParams().MacroDir = "macros";
    GetGeneralParams().IconDir = "icons";
    OpenParameterFiles();
    std::filesystem::create_directories(std::filesystem::path(Paths::GetMacroDir().utf8_string()));
}

inline void CloseConfiguration()
{
    CloseParameterFiles();
}

// Runs the steps one after the other, each once a modal dialog's event
// loop is running; a dialog still open after the time-out is cancelled, so
// that no test waits for a person.  Steps left when the script is destroyed
// are dropped.
class ModalScript {
public:
    explicit ModalScript(std::vector<std::function<void()>> steps) : m_state(std::make_shared<State>())
    {
        m_state->steps = std::move(steps);
        m_watchdog.Bind(wxEVT_TIMER, [state = m_state](wxTimerEvent&) {
            state->timedOut = true;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
                    d->EndModal(wxID_CANCEL);
        });
        m_watchdog.Start(15000, wxTIMER_ONE_SHOT);
        Next(m_state);
    }
    ~ModalScript()
    {
        m_watchdog.Stop();
        m_state->alive = false;
    }
    bool TimedOut() const { return m_state->timedOut; }
    bool Done() const { return m_state->index >= m_state->steps.size(); }

private:
    struct State {
        std::vector<std::function<void()>> steps;
        size_t index = 0;
        bool alive = true;
        bool timedOut = false;
    };

    static bool AnyModal()
    {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
                return true;
        return false;
    }

    // Polls on a short timer, so that waiting never starves the event loop
    // (a pending call that queues itself again would).
    static void Next(std::shared_ptr<State> state)
    {
        if (!state->alive || state->index >= state->steps.size())
            return;
        wxTimer* poll = new wxTimer();
        poll->Bind(wxEVT_TIMER, [state, poll](wxTimerEvent&) {
            wxTheApp->CallAfter([poll] { delete poll; });
            // A step may run an event loop of its own (a screenshot), in
            // which the timer and this closure go away: work on copies.
            std::shared_ptr<State> s = state;
            if (!s->alive)
                return;
            if (!AnyModal()) {
                Next(s);
                return;
            }
            auto step = s->steps[s->index++];
            step();
            Next(s);
        });
        poll->StartOnce(20);
    }

    std::shared_ptr<State> m_state;
    wxTimer m_watchdog;
};

} // namespace gtest_machine
