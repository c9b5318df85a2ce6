/*
 * Turns folder notices into actions through a chain of early returns: mode and open prompt first,
 * then the one-shot skip, then the rules for the kind of change. Decide updates the rule's own
 * flags while it answers, so it must be asked exactly once per notice.
 */
#include "gui/mainframe/filewatchrule.h"

#include <wx/filefn.h>

FileWatchRule::Action FileWatchRule::Decide(Change change, const wxString& path,
                                            const std::function<bool()>& machineRunning)
{
    if (mode == 0 || promptOpen)
        return Action::Drop;
    if (skipNext) {
        skipNext = false;
        return Action::Drop;
    }
    const auto running = [&] { return machineRunning && machineRunning(); };
    switch (change) {
    case Change::Created:
        if (running())
            return Action::Drop;
        if (mode == 4)
            return Action::Rescan;
        if ((mode == 2 || mode == 3) && path != watchedFile)
            return mode == 2 ? Action::AskLoadNew : Action::LoadNew;
        return Action::Drop;
    case Change::Modified:
        if ((mode != 1 && mode != 3) || path != watchedFile)
            return Action::Drop;
        // Asked after the path test, so a running machine is reported only for the watched file; a
        // notice dropped here leaves modifySeen unchanged.
        if (running())
            return Action::Drop;
        if (!modifySeen) {
            modifySeen = true;
            return Action::Drop;
        }
        modifySeen = false;
        if (!watchingDrawing)
            return mode == 1 ? Action::AskReload : Action::Reload;
        // A drawing is never imported again without asking.
        return mode == 1 ? Action::AskReimport : Action::Drop;
    default:
        return Action::Drop;
    }
}

wxString FolderOfPath(const wxString& path)
{
    const int last = path.Find(wxFILE_SEP_PATH, true);
    if (last == wxNOT_FOUND)
        return wxString();
    // A file directly under the root keeps the separator as its folder, because an empty result
    // means no folder.
    if (last == 0)
        return wxString(wxFILE_SEP_PATH);
    return path.Left(static_cast<size_t>(last));
}
