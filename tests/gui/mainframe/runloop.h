// The frame driven in a test: the 40 ms timer's tick and the pending
// events, as the event loop would run them, until the program state leaves
// "running", a condition holds or the machine settles, or `limit` of real
// time has passed.  GUI thread.
#pragma once
#include <chrono>
#include <functional>
#include <thread>
#include <wx/app.h>

#include "gui/mainframe/quorvane2frame.h"
#include "gui/operation/prgexecstate.h"

namespace qvtest {

// Ticks while `busy` holds, then once more; false when `limit` passed first.
inline bool TickFrameWhile(Quorvane2Frame* frame, const std::function<bool()>& busy, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (busy()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        frame->Timer1Tick();
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    frame->Timer1Tick();
    return true;
}

inline bool RunFrameToEnd(Quorvane2Frame* frame, std::chrono::seconds limit)
{
    return TickFrameWhile(frame, [frame] { return frame->GetRunState().IsRunning(); }, limit);
}

// Ticks until `done` holds after a tick; whether it did.
inline bool TickFrameUntil(Quorvane2Frame* frame, const std::function<bool()>& done,
                           std::chrono::seconds limit = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        frame->Timer1Tick();
        if (done())
            return true;
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Ticks until the MDI run, the command queue and the machine are idle.
inline bool SettleFrame(Quorvane2Frame* frame, std::chrono::seconds limit = std::chrono::seconds(20))
{
    return TickFrameWhile(frame,
                          [frame] {
                              return frame->GetManualAction() == 2 || frame->GetQueuedCommandCount() > 0 ||
                                     frame->GetBackEnd()->IsBusy();
                          },
                          limit);
}

} // namespace qvtest
