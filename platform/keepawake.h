// Keeping the PC awake while the program runs.
#pragma once

namespace platform {

// Asks the system not to suspend or blank the screen while the program runs.
// Linux has no per-process request that works everywhere (desktop sessions
// and plain X servers differ), so this only records the wish.  The returned
// text says what was done, for the caller's log.
const char* KeepSystemAwake();

} // namespace platform
