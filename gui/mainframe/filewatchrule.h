// What a notice of the watched folder leads to, by the general parameter
// "WatchFileMode" (0 never, 1 ask if the same file is modified, 2 ask for
// any new file, 3 always without asking, 4 spool mode) and by what the
// window watches.  Only every second modify notice of the watched file acts
// (editors and copy tools report one write as two).  Plain value type; the
// main window keeps one and asks it on the GUI thread.
#pragma once
#include <functional>

#include <wx/string.h>

class FileWatchRule {
public:
    enum class Change { Created, Modified, Other };
    enum class Action {
        Drop,          // nothing happens
        Rescan,        // spool mode: take the folder's first file again
        AskLoadNew,    // "New NC-File received": load the path on Yes
        LoadNew,       // load the path at once
        AskReload,     // "File change notification": reload the program on Yes
        Reload,        // reload the program at once
        AskReimport,   // "File change notification": import the drawing again on Yes
    };

    int mode = 0;
    wxString watchedFile;         // the loaded program, or its drawing
    bool watchingDrawing = false;
    bool modifySeen = false;
    bool promptOpen = false;      // a question of the watcher is on screen
    bool skipNext = false;

    // `machineRunning` is asked only where a running machine refuses the
    // notice (it tells the operator so).
    Action Decide(Change change, const wxString& path, const std::function<bool()>& machineRunning);
    // A new watch, a new file or an edit starts the modify count again.
    void Restart() { modifySeen = false; }
};

// The folder part of a path: the text before its last separator (a folder
// given without a trailing separator gives its parent); empty for none.
wxString FolderOfPath(const wxString& path);
