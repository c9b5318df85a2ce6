// The main window: a new NC program ("Create NC-File", optionally from the
// teach-in record "TeachLog.txt"), and editing the loaded one, in the
// built-in editor or in the external editor of the GUI settings.  Files are
// written through a temporary file and a rename; names and texts keep their
// non-ASCII letters.
#include "gui/mainframe/peripherystate.h"

#include "config/logging.h"
#include "config/messages.h"
#include "config/paths.h"
#include "gui/widgets/richtextdisplay.h"
#include "gui/listing/textdisplay.h"
#include "gui/mainframe/framerights.h"
#include "gui/operation/gcodeeditor.h"
#include "gui/state/guiparameters.h"
#include "machine/textfileio.h"
#include "platform/shellopen.h"

#include <wx/filedlg.h>
#include <wx/filename.h>

namespace {
// The external editor is waited for, but not for ever: after this the
// window goes on and the editor keeps running on its own.
constexpr int ExternalEditorWaitMs = 8 * 60 * 60 * 1000;
constexpr int EditProgramRight = 10010101;
constexpr int CreateNcFileRight = 10010103;
} // namespace

wxString Quorvane2Frame::TeachLogPath()
{
    return wxFileName(Paths::GetLogDir(), "TeachLog.txt").GetFullPath();
}

bool Quorvane2Frame::RunProgramEditor(const wxString& path, bool createNew)
{
    GCodeEditor editor(this, true);
    return editor.EditFile(path, createNew, GCodeEditor::NcProgram(), GCodeEditor::NcEditorWindowId);
}

bool Quorvane2Frame::RunExternalEditor(const wxString& editor, const wxString& path)
{
    // Program and file are separate arguments: no shell sees them.
    int error = 0;
    const platform::WaitResult r =
        platform::StartAndWait({editor.utf8_string(), path.utf8_string()}, ExternalEditorWaitMs, &error);
    if (r == platform::WaitResult::NotStarted) {
        LogMessage(0x11, "external editor not started: %s (errno %d)", static_cast<const char*>(editor.utf8_str()),
                   error);
        ShowMessageBox(_("The given editor could not be startet."), _("Error"), wxOK | wxICON_ERROR);
        return false;
    }
    return true;
}

wxString Quorvane2Frame::ChooseNewNcFile()
{
    // All files; "*.*" would hide names without a dot on GTK.
    wxFileDialog dlg(this, _("New NC-File..."), guiParameters.NcFilePath, wxString(), wxFileSelectorDefaultWildcardStr,
                     wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dlg.ShowModal() != wxID_OK)
        return wxString();
    return dlg.GetPath();
}

bool Quorvane2Frame::CreateNcFile(const wxString& path, bool createNew)
{
    if (!guiParameters.ExternerEditor || guiParameters.ExternEditorPath.empty()) {
        // The listing is detached while the editor is open; when nothing was
        // saved, the loaded program's listing and counters come back as
        // they were (no load follows then for a new file).
        const TextDisplay::View listing = m_programList->GetView();
        const ProgressView progress = GetProgressView();
        m_programList->SetText(nullptr);
        m_programList->SetMode(0);
        UpdateProgress(0, 0, 3);
        const bool saved = RunProgramEditor(path, createNew);
        if (!saved) {
            m_programList->SetView(listing);
            SetProgressView(progress);
        }
        return saved;
    }
    if (createNew) {
        const wxString header = RichTextDisplay::NewProgramHeader(wxDateTime::Now());
        if (!WriteFileReplacing(path, header.utf8_string())) {
            LogMessage(0x11, "Could not create NC_File: %s", static_cast<const char*>(path.utf8_str()));
            ShowMessageBox(wxString::Format(_("The file %s could not be written."), path), _("Error"),
                           wxOK | wxICON_ERROR);
            return false;
        }
        LogMessage(0x13, "Create NC_File: %s", static_cast<const char*>(path.utf8_str()));
    }
    return RunExternalEditor(guiParameters.ExternEditorPath, path);
}

void Quorvane2Frame::OnMenuCreateNcFile(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: MenuFileCreateNC");
    if (IsMachineRunning())
        return;
    if (!CheckActionRight(CreateNcFileRight))
        return;
    SuspendInput();
    const wxString teach = TeachLogPath();
    bool useTeach = false;
    if (wxFileName::IsFileReadable(teach))
        useTeach = ShowMessageBox(_("Teach in program file found\nDo you want to load it?"), _("Create NC-File"),
                                  wxYES_NO) == wxYES;
    const wxString path = ChooseNewNcFile();
    if (!path.empty()) {
        guiParameters.NcFilePath = wxFileName(path).GetPath();
        bool copied = false;
        if (useTeach) {
            // Copied through a temporary file; the record goes only once its
            // copy is in place.
            std::string bytes;
            copied = ReadFileBytes(teach, bytes) && WriteFileReplacing(path, bytes);
            if (copied)
                wxRemoveFile(teach);
            else
                LogMessage(0x11, "teach-in record not copied to %s", static_cast<const char*>(path.utf8_str()));
        }
        // A teach-in record that could not be copied is said; no empty
        // program takes its place, and the record stays for another try.
        if (useTeach && !copied)
            ShowMessageBox(wxString::Format(_("The file %s could not be written."), path), _("Error"),
                           wxOK | wxICON_ERROR);
        else if (CreateNcFile(path, !copied))
            LoadNcFile(path);
    }
    ResumeInput();
}

void Quorvane2Frame::OnEditProgram(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: EditProgram");
    if (IsMachineRunning())
        return;
    if (!CheckActionRight(EditProgramRight))
        return;
    SkipNextFileEvent(true);
    const wxString path = m_parser.GetFileName();
    if (path.empty())
        return;
    SuspendInput();
    CreateNcFile(path, false);
    LoadNcFile(path);
    ResumeInput();
}
