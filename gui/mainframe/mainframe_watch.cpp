// The main window: the watched folder.  Programs other programs write there
// are received, changes of the loaded program or its drawing are noticed,
// and in spool mode the folder is a queue of programs run one after the
// other.  Notices come through the GUI event queue (inotify underneath).
#include "gui/mainframe/peripherystate.h"

#include "config/logging.h"
#include "config/messages.h"
#include "machine/generalparams.h"

#include <wx/dir.h>
#include <wx/evtloop.h>
#include <wx/filename.h>

bool Quorvane2Frame::FolderOfPathExists(const wxString& path)
{
    return !path.empty() && wxFileName::DirExists(FolderOfPath(path));
}

wxString Quorvane2Frame::GetWatchedDir() const { return m_periphery ? m_periphery->watchedDir : wxString(); }
wxString Quorvane2Frame::GetWatchedFile() const { return m_periphery ? m_periphery->watch.watchedFile : wxString(); }
bool Quorvane2Frame::IsReceivedFilePending() const { return m_periphery && m_periphery->receivedFilePending; }

void Quorvane2Frame::StartFileWatcher()
{
    PeripheryState& p = Periphery();
    // The watcher needs a running event loop; the next loop entry makes it.
    if (p.watcher || !wxEventLoopBase::GetActive())
        return;
    p.receivedFilePending = false;
    p.watch.promptOpen = false;
    p.watch.watchingDrawing = false;
    p.watch.skipNext = false;
    p.watch.modifySeen = false;
    p.watchedDir.clear();
    p.watch.watchedFile.clear();
    p.watcher = std::make_unique<wxFileSystemWatcher>();
    p.watcher->SetOwner(this);
    Bind(wxEVT_FSWATCHER, &Quorvane2Frame::OnFileChanged, this);
    WatchFolder(GetGeneralParams().WatchFileDir);
}

void Quorvane2Frame::WatchFolder(const wxString& path)
{
    PeripheryState& p = Periphery();
    if (!p.watcher || !FolderOfPathExists(path))
        return;
    p.watchedDir = FolderOfPath(path);
    p.watcher->RemoveAll();
    p.watcher->Add(wxFileName::DirName(p.watchedDir), wxFSW_EVENT_ALL);
    p.watch.Restart();
    // Spool mode lists the folder when a folder was given (a program's path
    // moves the watch only).
    if (GetGeneralParams().WatchFileMode == 4 && wxDir::Exists(path))
        p.receivedFilePending = RescanSpoolFolder();
}

void Quorvane2Frame::WatchFile(const wxString& ncFile, const wxString& drawing)
{
    PeripheryState& p = Periphery();
    if (!p.watcher)
        return;
    p.watch.watchingDrawing = !drawing.empty();
    const wxString file = drawing.empty() ? ncFile : drawing;
    WatchFolder(file);
    p.watch.watchedFile = file;
    p.watch.Restart();
}

void Quorvane2Frame::SkipNextFileEvent(bool skip)
{
    PeripheryState& p = Periphery();
    p.watch.skipNext = skip;
    p.watch.Restart();
}

namespace {
// The first plain file of the folder ("*.*", no folders, no hidden files).
wxString FirstSpoolFile(const wxString& folder)
{
    wxDir dir(folder);
    wxString name;
    if (!dir.IsOpened() || !dir.GetFirst(&name, "*.*", wxDIR_FILES))
        return wxString();
    return name;
}
} // namespace

bool Quorvane2Frame::RescanSpoolFolder()
{
    PeripheryState& p = Periphery();
    p.receivedFilePending = false;
    if (!wxDir::Exists(p.watchedDir))
        return false;
    p.spoolFileName = FirstSpoolFile(p.watchedDir);
    p.receivedFilePending = !p.spoolFileName.empty();
    return p.receivedFilePending;
}

bool Quorvane2Frame::AdvanceSpool()
{
    PeripheryState& p = Periphery();
    if (!wxDir::Exists(p.watchedDir))
        return false;
    // Only the program that has just run goes: a name left from an earlier
    // spool file deletes nothing once the operator loaded another program.
    if (!p.spoolFileName.empty()) {
        const wxString done = wxFileName(p.watchedDir, p.spoolFileName).GetFullPath();
        if (done == m_parser.GetFileName() && wxFileName::FileExists(done))
            wxRemoveFile(done);
    }
    p.spoolFileName = FirstSpoolFile(p.watchedDir);
    return !p.spoolFileName.empty();
}

void Quorvane2Frame::LoadReceivedFile()
{
    PeripheryState& p = Periphery();
    if (!p.receivedFilePending)
        return;
    p.receivedFilePending = false;
    CommandSource source(*this, GateSource::FolderWatcher);
    const wxString path = wxFileName(p.watchedDir, p.spoolFileName).GetFullPath();
    // A spool file that vanished meanwhile is skipped.
    if (wxFileName::FileExists(path))
        LoadNcFile(path);
}

void Quorvane2Frame::OnFileChanged(wxFileSystemWatcherEvent& event)
{
    PeripheryState& p = Periphery();
    if (!p.watcher)
        return;
    // A notice inside the window's own waits (the search of a run from a
    // line, a load, the preview, a dialog) would replace the program under
    // it: it is taken up once the wait has ended.  While the machine runs
    // the rule below refuses it, saying so.
    // One that comes while the held ones wait for their replay goes behind
    // them.
    const GateAnswer gate = GateDecide(GateSource::FolderWatcher, GetGateState());
    if (gate.verdict == GateVerdict::Defer || m_fileReplayQueued) {
        HoldFileEvent(event);
        return;
    }
    if (gate.verdict == GateVerdict::Refuse && !gate.message)
        return;
    CommandSource source(*this, GateSource::FolderWatcher);
    p.watch.mode = GetGeneralParams().WatchFileMode;
    FileWatchRule::Change change = FileWatchRule::Change::Other;
    if (event.GetChangeType() == wxFSW_EVENT_CREATE)
        change = FileWatchRule::Change::Created;
    else if (event.GetChangeType() == wxFSW_EVENT_MODIFY)
        change = FileWatchRule::Change::Modified;
    const wxString path = event.GetPath().GetFullPath();
    // A new program is a file; the folder's own notices and names the
    // watcher could not decode name none (spool mode lists the folder).
    if (change == FileWatchRule::Change::Created && p.watch.mode != 4 && !wxFileName::FileExists(path)) {
        LogMessage(0x13, "watched folder: no file in the notice for %s", static_cast<const char*>(path.utf8_str()));
        return;
    }
    const FileWatchRule::Action action =
        p.watch.Decide(change, path, [this] { return IsMachineRunning(true); });
    auto ask = [&](const wxString& text, const wxString& caption) {
        p.watch.promptOpen = true;
        const int answer = ShowMessageBox(text, caption, wxYES_NO);
        p.watch.promptOpen = false;
        return answer == wxYES;
    };
    switch (action) {
    case FileWatchRule::Action::Rescan:
        RescanSpoolFolder();
        break;
    case FileWatchRule::Action::AskLoadNew:
        if (!ask(wxString::Format(_("A new file was found:\n%s\nDo you want to load it?"), path),
                 _("New NC-File received")))
            break;
        [[fallthrough]];
    case FileWatchRule::Action::LoadNew:
        LogMessage(0x13, "watched folder: loading %s", static_cast<const char*>(path.utf8_str()));
        p.watch.watchedFile = path;
        LoadNcFile(path);
        break;
    case FileWatchRule::Action::AskReload:
        if (!ask(_("The currently loaded NC-File was changed.\n Do you want to reload it?"),
                 _("File change notification")))
            break;
        [[fallthrough]];
    case FileWatchRule::Action::Reload:
        LoadNcFile(p.watch.watchedFile);
        break;
    case FileWatchRule::Action::AskReimport:
        if (ask(_("The original drawing was changed. You want to start the\nimport again discarding the currently "
                  "loaded NC-File?"),
                _("File change notification")))
            ImportDrawingAgain(p.watch.watchedFile);
        break;
    default:
        break;
    }
}

void Quorvane2Frame::HoldFileEvent(const wxFileSystemWatcherEvent& event)
{
    // A write brings a burst of notices: two of each kind and path are
    // enough to decide the same (a reload takes the second modify notice).
    int same = 0;
    for (const auto& e : m_deferredFileEvents)
        if (auto* held = dynamic_cast<wxFileSystemWatcherEvent*>(e.get());
            held && held->GetChangeType() == event.GetChangeType() && held->GetPath() == event.GetPath())
            ++same;
    if (same >= 2)
        return;
    LogMessage(0x13, "watched folder: notice held back while %s", GateStateName(GetGateState()));
    m_deferredFileEvents.emplace_back(event.Clone());
}

void Quorvane2Frame::ImportDrawingAgain(const wxString& drawing)
{
    LogMessage(0x13, "watched folder: import %s again", static_cast<const char*>(drawing.utf8_str()));
    OnImportDrawing(drawing);
}

void Quorvane2Frame::OnSpoolProgramDone()
{
    PeripheryState& p = Periphery();
    if (GetGeneralParams().WatchFileMode != 4 || !p.watcher)
        return;
    // The next program of the queue is loaded by the timer once this run
    // has ended.
    if (AdvanceSpool())
        p.receivedFilePending = true;
}
