// What the main window keeps for its periphery: the attached pendant, the
// input suspension count, the manual action, the operator's command queue
// and the tool change wait.  A member of the frame; GUI thread only.
#pragma once
#include "gui/mainframe/quorvane2frame.h"

#include <deque>

#include "gui/mainframe/filewatchrule.h"

#include <wx/fswatcher.h>

#include <wx/imaglist.h>

#include <wx/string.h>

class wxButton;
class wxCheckListBox;
class wxListCtrl;

struct Quorvane2Frame::PeripheryState {
    Quorvane2Frame* frame = nullptr;
    PendantFactory pendantFactory;  // empty: the five USB drivers
    std::unique_ptr<USB_HandWheel> pendant;
    int pendantIndex = -1;          // driver found by the probe, -1 none
    int inputSuspendCount = 0;
    int manualAction = 0;
    bool rcJogBusy = false;         // an axis change of the pendant is being handled
    double jogStep = 0.0;           // 0: continuous
    double feedOverride = 100.0;
    double spindleOverride = 100.0;
    int toolChangeWaitSteps = 1000; // x 10 ms
    std::deque<wxString> commandQueue;

    // User macros (Custom page): list, buttons, images.
    wxListCtrl* macroList = nullptr;
    wxButton* invokeButton = nullptr;
    wxButton* abortButton = nullptr;
    wxImageList macroImages{64, 64, true};
    wxImageList defaultMacroImages{64, 64, true};
    int macroSelection = -1; // index of the last selected macro

    // I/O lists (Diagnostics page).
    wxCheckListBox* inputList = nullptr;
    wxCheckListBox* outputList = nullptr;
    wxString alarmLabel[2];

    // Watched folder.
    std::unique_ptr<wxFileSystemWatcher> watcher;
    FileWatchRule watch;
    wxString watchedDir;
    wxString spoolFileName;       // spool mode: the folder's current first file
    bool receivedFilePending = false;

    bool maintenanceMode = false; // as last sent to the back end
};
