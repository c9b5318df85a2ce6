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

// The modal dialog of type D that is open now; null when none.
template <class D>
D* OpenModal()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<D*>(w); d && d->IsModal())
            return d;
    return nullptr;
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
        // The poll timer belongs to the state, so its handler never outlives
        // it.  A step may run an event loop of its own (a screenshot) in which
        // the script ends: the handler keeps the state alive while it runs and
        // lets it go only after it has returned.
        m_state->poll.Bind(wxEVT_TIMER, [weak = std::weak_ptr<State>(m_state)](wxTimerEvent&) {
            std::shared_ptr<State> s = weak.lock();
            if (!s)
                return;
            OnPoll(*s);
            if (s.use_count() == 1)
                wxTheApp->CallAfter([s] {});
        });
        m_watchdog.Bind(wxEVT_TIMER, [state = m_state](wxTimerEvent&) {
            state->timedOut = true;
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal())
                    d->EndModal(wxID_CANCEL);
        });
        m_watchdog.Start(15000, wxTIMER_ONE_SHOT);
        Next(*m_state);
    }
    ~ModalScript()
    {
        m_watchdog.Stop();
        m_state->alive = false;
        m_state->poll.Stop();
    }
    bool TimedOut() const { return m_state->timedOut; }
    bool Done() const { return m_state->index >= m_state->steps.size(); }

private:
    struct State {
        std::vector<std::function<void()>> steps;
        size_t index = 0;
        bool alive = true;
        bool timedOut = false;
        wxTimer poll;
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
    static void Next(State& state)
    {
        if (state.alive && state.index < state.steps.size())
            state.poll.StartOnce(20);
    }
    static void OnPoll(State& state)
    {
        if (AnyModal()) {
            auto step = state.steps[state.index++];
            step();
        }
        Next(state);
    }

    std::shared_ptr<State> m_state;
    wxTimer m_watchdog;
};

} // namespace gtest_machine
