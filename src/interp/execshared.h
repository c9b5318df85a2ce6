// Process-wide values of program runs, shared by every interpreter (one
// program runs at a time): the operator prompt a running program prepared,
// the view its answers go to, the inputs an ASKMULTI announced, and the line
// range of the main program's file.
#pragma once
#include <atomic>
#include <wx/string.h>

class AskMsgRequest;
class MachineState;

namespace interp {

struct RunShared {
    std::atomic<MachineState*> promptView{nullptr};
    std::atomic<int> promptInputCount{0};
    std::atomic<int> mainLineFirst{0};
    std::atomic<int> mainLineLast{0};
};

RunShared& GetRunShared();

// Publishes `prompt` as the pending prompt; one that was still pending (never
// shown) is deleted.
void SetPendingPrompt(AskMsgRequest* prompt);

// A file name that a program gives relative to a folder stays inside it:
// not absolute and no ".." above the folder (sub-folders are fine; "/" and
// "\\" both separate).  `normal`, when given, receives the name without "."
// and ".." parts, "/"-separated.
bool StaysInFolder(const wxString& name, wxString* normal = nullptr);

// The real path of `path` (symbolic links resolved, of the file and of each
// folder on the way) lies inside the real path of `folder`.  A last part
// that is a link to nothing is outside: opening it for writing would create
// the link's target, wherever that is.  `relative`, when given, receives
// the real path relative to the folder's, "/"-separated.
bool RealPathStaysInFolder(const wxString& folder, const wxString& path, wxString* relative = nullptr);

} // namespace interp
