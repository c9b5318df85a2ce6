// The main window: loading and closing NC programs, the preview rebuild.
#include "gui/mainframe/quorvane2frame.h"
#include "gui/mainframe/programstart.h"

#include "config/constants.h"
#include "config/errors.h"
#include "config/logging.h"
#include "config/messages.h"
#include "cam/importfilter.h"
#include "gui/cam/importconstrucam.h"
#include "gui/listing/textdisplay.h"
#include "gui/operation/progressdialog.h"
#include "gui/preview/gcodegrafic.h"
#include "gui/operation/prgexecstate.h"
#include "gui/panels/guiparameters.h"
#include "gui/panels/messagelist.h"
#include "gui/panels/recentfiles.h"
#include "interp/textcontrol.h"
#include "machine/tooltable.h"
#include "motion/backend.h"
#include "motion/machinestate.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/tglbtn.h>
#include <wx/stattext.h>

#include <cmath>

bool HasStartLabel(TextControl* text)
{
    if (!text)
        return false;
    for (int n = 1; n < text->GetLineCount(); ++n) {
        const char* t = text->GetLine(n);
        if (!t)
            break; // end of the main file
        while (*t == ' ' || *t == '\t')
            ++t;
        if (*t == '%')
            return true;
    }
    return false;
}

namespace {

// "*.*" of the all-files entry would hide names without a dot on GTK.
wxString AllFilesWildcard(wxString wildcard)
{
    wildcard.Replace("|*.*|", "|" + wxString(wxFileSelectorDefaultWildcardStr) + "|", false);
    return wildcard;
}
} // namespace

wxString Quorvane2Frame::NcProgramWildcard()
{
    return AllFilesWildcard(_("All files (*.*)|*.*|DIN/ISO files (*.din;*.iso;*.nc;*.tap)|*.din;*.iso;*.nc;*.tap|Text "
                              "files (*.txt)|*.txt"));
}

ConstruCamDialog& Quorvane2Frame::ProgramFilterDialog()
{
    static ConstruCamOptions dialog;
    return dialog;
}

wxString Quorvane2Frame::ChooseNcFile()
{
    wxFileDialog dlg(this, _("Select NC program file"), guiParameters.NcFilePath, wxString(), NcProgramWildcard(),
                     wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK)
        return wxString();
    guiParameters.NcFilePath = dlg.GetDirectory();
    return dlg.GetPath();
}

void Quorvane2Frame::OnMenuFileOpen(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: MenuFileOpen");
    if (IsMachineRunning())
        return;
    SuspendInput();
    const wxString path = ChooseNcFile();
    if (!path.empty())
        LoadNcFile(path);
    ResumeInput();
}

void Quorvane2Frame::OnMenuFileClose(wxCommandEvent&)
{
    LogMessage(0x13, "UserAction: MenuFileClose");
    if (IsMachineRunning())
        return;
    CloseNcFile();
}

bool Quorvane2Frame::LoadNcFile(const wxString& path, const wxString& drawing)
{
    (void)drawing;
    if (path.empty())
        return false;
    // Never swap the program under a running worker or rebuild.
    if (m_rebuildRunning || m_prgState->IsRunning() || (m_backEnd && m_backEnd->IsBusy())) {
        ShowMessageBox(_("Please stop the machine, first."), _("Machine running"), wxOK | wxICON_WARNING);
        return false;
    }
    // ConstruCAM output is converted (the operator's options), an isel NCP
    // program checked; a failed conversion leaves the loaded program as it is.
    const ProgramLoad filtered = FilterProgram(path, ProgramFilterDialog(), nullptr);
    if (!filtered.ok) {
        Print(wxString::Format(_("The program %s was not loaded: %s"), path, wxString::FromUTF8(filtered.reason)));
        return false;
    }
    const wxString program = filtered.fileToLoad.empty() ? path : filtered.fileToLoad;
    m_openedNcFile = path;
    // the preview's line resolution from the file's size
    if (m_preview) {
        TakePreviewSettings(guiParameters, m_previewSettings);
        m_preview->AutoLineResolution(path);
        guiParameters.OptDist = m_previewSettings.optDist;
    }
    m_gui->EnableControl(6, false);
    m_programList->SetText(nullptr);
    m_programList->SetMode(0);
    UpdateProgress(0, 0, 3);
    m_messageList->Clear();
    GetToolTable().ClearFlags();
    SetStatusText(wxString::Format(_("File loaded: %s"), path), 0);
    SetTitle(wxString::Format(_("%s - Program: %s"), Constants::AppName(), wxFileName(path).GetFullName()));
    if (m_recentFiles)
        m_recentFiles->AddFile(path);
    m_parser.NewMainFile(program);
    // "Edit program" (its right asked by the registry).
    m_gui->EnableControl(5, true);
    m_selectedLine = 0;
    m_parser.SetRunFrom(0, 0);
    m_prgState->Clear();
    if (!HasStartLabel(m_parser.GetTextControl()))
        Print(Error_t(-1057).GetText());
    RebuildToolpath(true);
    m_lineText->SetLabel(wxString::Format(_("Line %d of %d"), 0, m_programList->GetVisibleLineCount()));
    UpdateProgress(0, m_programList->GetVisibleLineCount(), 1);
    WatchFile(path, drawing);
    return true;
}

void Quorvane2Frame::CloseNcFile()
{
    m_gui->EnableControl(6, false);
    m_gui->EnableControl(5, false);
    m_gui->EnableControl(1, false);
    m_prgState->Clear();
    m_programList->SetText(nullptr);
    m_programList->SetMode(0);
    UpdateProgress(0, 0, 3);
    m_messageList->Clear();
    GetToolTable().ClearFlags();
    SetStatusText(wxString(), 0);
    SetTitle(Constants::AppName());
    m_selectedLine = 0;
    m_parser.NewMainFile(wxString());
    m_parser.SetRunFrom(0, 0);
    m_openedNcFile.clear();
    // The 3-D view forgets the program's paths.
    if (m_preview) {
        m_preview->ClearToolPaths();
        m_preview->StartProgram(wxString());
        m_preview->EndProgram();
    }
}

void Quorvane2Frame::RebuildToolpath(bool reset)
{
    if (m_parser.GetFileName().empty() || !m_preview)
        return;
    m_rebuildRequested = true;
    if (m_rebuildRunning)
        return;
    m_rebuildRunning = true;
    MachineState* current = GetCurrentState();
    m_preview->SetCurrentTool(current->GetToolNumber());
    if (reset)
        m_programList->SetText(m_parser.GetTextControl());
    // the settings dialog may have changed what the preview draws
    TakePreviewSettings(guiParameters, m_previewSettings);
    MachineState temp(*current, ".temp");
    m_parser.SetTarget(m_preview, &temp);
    double factor = 1.0;
    while (m_rebuildRequested) {
        m_parser.Rewind();
        m_preview->SetMachineState(&temp);
        m_preview->ClearToolPaths();
        m_parser.ClearUsedOffsets();
        const int lines = m_programList->GetVisibleLineCount();
        m_preview->SetProgramLineCount(lines);
        std::unique_ptr<ProgressUpdate> progress;
        if (lines > 2000) {
            progress = std::make_unique<ProgressUpdate>(lines, this, &m_parser);
            m_parser.SetProgressUpdate(progress.get());
        }
        m_rebuildRequested = false;
        try {
            m_parser.ExecuteProgram("%");
        } catch (const Error_t& e) {
            m_parser.SetError(e.GetCode());
        }
        if (m_parser.IsOk()) {
            ShowOffsetsUsed(m_parser.GetUsedOffsets());
            m_parser.Rewind();
            if (reset)
                m_prgState->SetReady();
            if (progress && progress->GetLastPosition() != 0)
                factor = static_cast<double>(lines) / progress->GetLastPosition();
            // the stage sums seconds; the estimate is kept in whole seconds
            m_estimatedTime = std::trunc(m_preview->GetTotalTime() * factor) * 1000.0;
        } else {
            ShowRunError();
            m_prgState->Reset();
            m_gui->EnableControl(6, true);
        }
        m_parser.SetProgressUpdate(nullptr);
    }
    m_rebuildRunning = false;
    m_preview->SetMachineState(current);
    ReturnPreviewSettings(m_previewSettings, guiParameters, true);
    m_parser.SetTarget(m_backEnd ? dynamic_cast<FrontEnd*>(m_backEnd) : nullptr, current);
    EnableJogging();
    LogMessage(0x1003, "RebuildToolpath() UpdateOffset...");
    current->UpdateOffset();
    LogMessage(0x1003, "RebuildToolpath() Update done");
}

wxString Quorvane2Frame::OffsetsUsedText(unsigned mask, int activeOffset)
{
    static const char* const names[7] = {"G53", "G54", "G55", "G56", "G57", "G58", "G59"};
    // 0x8000: the offset active when the program starts.
    if ((mask & 0x8000u) && activeOffset >= 0 && activeOffset <= 6)
        mask |= 1u << activeOffset;
    wxString list;
    auto add = [&list](const wxString& name) {
        if (!list.empty())
            list += ", ";
        list += name;
    };
    for (int i = 0; i < 7; ++i)
        if (mask & (1u << i))
            add(names[i]);
    if (mask & 0x80u)
        add(_("temp. Offset"));
    if (list.empty())
        list = _("none");
    return _("Offsets used: ") + list;
}

void Quorvane2Frame::ShowOffsetsUsed(unsigned mask)
{
    MachineState* state = GetCurrentState();
    Print(OffsetsUsedText(mask, state ? state->GetCurrTransNum() : -1));
}

void Quorvane2Frame::ShowRunError()
{
    int line = 0, column = 0, length = 0;
    m_parser.GetErrorPosition(line, column, length);
    const int code = m_parser.GetErrorCode();
    if (code == ERR_USER_BREAK || code == ERR_ARC_GOOD_LOST) {
        // A break the next start resumes at its line.
        m_prgState->SetStopped(line);
        m_programList->SetMode(0);
        m_programList->SetCurrentLine(line);
        Print(wxString::Format(_("%s line %d"), Error_t(code).GetText(), line));
        m_selectedLine = line;
        return;
    }
    m_prgState->Reset();
    m_programList->SetMode(2);
    m_programList->SetErrorMark(line, column, length);
    if (line > 0)
        m_programList->SetCurrentLine(line);
    // The interpreter's text names the line and column already.
    const wxString text = m_parser.GetErrorText();
    if (!text.empty())
        Print(text);
    else
        Print(wxString::Format(_("Error in line %d: %s"), line, Error_t(code).GetText()));
}
