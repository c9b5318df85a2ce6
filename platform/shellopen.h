// Opening a document with the program the desktop associates with it.
//
// The path is handed to the opener as one argument of its own; no shell ever
// sees it, so blanks, quotes or "$(...)" in a file name stay part of the name.
#pragma once
#include <string>
#include <vector>

namespace platform {

enum class OpenResult {
    Ok,            // handed to the associated program
    NotFound,      // the file does not exist or cannot be read
    OutOfMemory,   // no process could be started for lack of memory
    NoAssociation, // no program is associated with the file's type (or no opener installed)
    Failed,        // anything else
};

// Asks the desktop's MIME database (xdg-mime) for the program that opens the
// file and starts it through xdg-open, detached from this process.
OpenResult OpenWithAssociatedProgram(const std::string& path);

// Full path of `name` found in PATH (or `name` itself when it contains '/'
// and is executable); empty when there is none.
std::string FindProgram(const std::string& name);

// Runs argv[0] (searched in PATH) with the arguments, stdin and stderr on
// /dev/null, and collects its standard output.  The child is killed after
// `timeoutMs`.  True when it ran and exited with status 0.  `spawnError`
// receives the errno of a failed start (0 otherwise).
bool RunAndCapture(const std::vector<std::string>& argv, std::string& output, int timeoutMs,
                   int* spawnError = nullptr);

// Starts argv[0] in a session of its own and does not wait for it (a helper
// thread reaps it).  Returns 0 or the errno of the failed start.
int StartDetached(const std::vector<std::string>& argv);

enum class WaitResult {
    Ended,        // the program ran and ended within the time
    StillRunning, // still running at the time-out; it goes on detached
    NotStarted,   // it could not be started (errno in spawnError)
};
// Starts argv[0] like StartDetached and waits at most `timeoutMs` for its
// end, so that a caller on the GUI thread is never blocked for good.
WaitResult StartAndWait(const std::vector<std::string>& argv, int timeoutMs, int* spawnError = nullptr);

} // namespace platform
