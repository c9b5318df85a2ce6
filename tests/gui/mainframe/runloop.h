// The frame's run driven to its end in a test: the 40 ms timer's tick and
// the pending events, as the event loop would run them, until the program
// state leaves "running" or `limit` of real time has passed.  GUI thread.
#pragma once
#include <chrono>
#include <thread>
#include <wx/app.h>

#include "gui/mainframe/quorvane2frame.h"
#include "gui/operation/prgexecstate.h"

namespace qvtest {

inline bool RunFrameToEnd(Quorvane2Frame* frame, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (frame->GetRunState().IsRunning()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        frame->Timer1Tick();
        wxTheApp->Yield(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    frame->Timer1Tick();
    return true;
}

} // namespace qvtest
