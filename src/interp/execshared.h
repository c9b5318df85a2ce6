// Process-wide values of program runs, shared by every interpreter (one
// program runs at a time): the operator prompt a running program prepared,
// the view its answers go to, the inputs an ASKMULTI announced, and the line
// range of the main program's file.
#pragma once
#include <atomic>
#include <memory>
#include <mutex>
#include <wx/string.h>

class AskMsgRequest;
class MachineState;

namespace interp {

struct RunShared {
    // Set by the worker with the prompt; cleared with it (SetPendingPrompt
    // with null); written through by the window only under PromptLock while
    // the prompt it answers is still the pending one.
    std::atomic<MachineState*> promptView{nullptr};
    std::atomic<int> promptInputCount{0};
    std::atomic<int> mainLineFirst{0};
    std::atomic<int> mainLineLast{0};
};

RunShared& GetRunShared();

// The pending prompt is owned here, shared with the window while it shows
// it: a run that ends on the worker (a stop, an e-stop, a limit) withdraws
// its prompt and frees its parser state while the window's dialog may still
// be open.  PromptLock guards the ownership, the publication in
// `pendingPrompt` and the window's writes of the answers through
// `promptView`; it is taken before the shared-variable lock and never held
// while waiting for another thread or the operator.

// Worker (or whoever ends a run): publishes `prompt` as the pending prompt
// and takes ownership of it; the one that was pending is dropped (freed at
// once unless the window still shows it).  Null withdraws the pending
// prompt and clears promptView.
void SetPendingPrompt(AskMsgRequest* prompt);
// GUI thread: a share of the pending prompt (null when there is none), which
// keeps it alive while it is shown.
std::shared_ptr<AskMsgRequest> SharePendingPrompt();
std::mutex& PromptLock();
// Under PromptLock: withdraws the pending prompt and clears promptView.
void WithdrawPendingPromptLocked();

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
