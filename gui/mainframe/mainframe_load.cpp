// The main window: loading and closing NC programs, the preview rebuild.
#include "gui/mainframe/quorvane2frame.h"
#include "gui/mainframe/programstart.h"

#include "config/constants.h"
#include "config/errors.h"
#include "config/logging.h"
#include "config/messages.h"
#include "config/regularfile.h"
#include "cam/importfilter.h"
#include "gui/cam/importconstrucam.h"
#include "gui/listing/textdisplay.h"
#include "gui/operation/progressdialog.h"
#include "gui/preview/gcodegrafic.h"
#include "gui/operation/prgexecstate.h"
#include "gui/state/guiparameters.h"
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

#include <wx/menu.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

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

// The preview of a program ends after this many executed blocks, or once its
// path holds this many elements, with the note that the program may loop.
// The largest programs CAM systems write hold about ten million blocks (a
// 300 MB finishing program), each one path element; the reader takes files
// below 2 GiB.  A path element takes about 9 bytes of the preview's store
// (measured with a looping program), so the bound keeps the preview of a
// program that never ends to some 300 MB.
constexpr long long kPreviewBlockLimit = 50'000'000;
constexpr long kPreviewSegmentLimit = 25'000'000;
// The clock is read every so many blocks; the window answers (and the
// progress window with Abort comes) once this many milliseconds have passed
// since the last answer.
constexpr long long kBlocksBetweenClockReads = 256;
constexpr int64_t kRebuildAnswerMs = 100;

// The frame's controls and menus stay disabled while the progress window
// answers events; the frame itself stays enabled, so that its close box still
// reaches it.
class FrameControlsOff {
public:
    explicit FrameControlsOff(wxFrame* frame) : m_frame(frame)
    {
        wxMenuBar* bar = frame->GetMenuBar();
        for (wxWindow* child : frame->GetChildren()) {
            if (child->IsTopLevel() || child == bar || !child->IsEnabled())
                continue;
            child->Disable();
            m_windows.push_back(child);
        }
        if (bar)
            for (size_t i = 0; i < bar->GetMenuCount(); ++i)
                if (bar->IsEnabledTop(i)) {
                    bar->EnableTop(i, false);
                    m_menus.push_back(i);
                }
    }
    ~FrameControlsOff()
    {
        for (wxWindow* w : m_windows)
            w->Enable();
        if (wxMenuBar* bar = m_frame->GetMenuBar())
            for (size_t i : m_menus)
                if (i < bar->GetMenuCount())
                    bar->EnableTop(i, true);
    }
    FrameControlsOff(const FrameControlsOff&) = delete;
    FrameControlsOff& operator=(const FrameControlsOff&) = delete;

private:
    wxFrame* m_frame;
    std::vector<wxWindow*> m_windows;
    std::vector<size_t> m_menus;
};

// Keeps the window answering during one preview pass: from the first
// answer on the progress window shows the program line with Abort; ends the
// pass with the user break on Abort, on a close of the window, and at the
// bound of a program that may loop.
class RebuildWatch : public BlockWatch {
public:
    struct Bounds {
        long long blocks;
        long segments;
    };
    RebuildWatch(wxFrame* frame, const GcgStage& preview, const FileParser& parser, int lines, Bounds bounds,
                 std::function<int64_t()> clock, const bool& abortFlag, std::function<void(bool)> suspendInput)
        : m_frame(frame), m_preview(preview), m_parser(parser), m_lines(lines), m_bounds(bounds),
          m_clock(std::move(clock)),
          m_abort(abortFlag), m_suspend(std::move(suspendInput)), m_lastAnswer(m_clock())
    {
    }
    ~RebuildWatch() override
    {
        m_dialog.reset();
        m_controlsOff.reset();
        if (m_shown)
            m_suspend(false);
    }
    RebuildWatch(const RebuildWatch&) = delete;
    RebuildWatch& operator=(const RebuildWatch&) = delete;

    int OnBlock() override
    {
        // The preview's time before the first block of each program line (a
        // sub-program's blocks count for its calling line): a run from a line
        // takes what comes after it.
        const int line = m_parser.GetLineNumber();
        const double before = m_timeSoFar;
        m_timeSoFar = m_preview.GetTotalTime();
        if (line > 0 && line < static_cast<int>(m_lineStart.size()) && m_lineStart[line] < 0)
            m_lineStart[line] = static_cast<float>(before);
        if (++m_blocks % kBlocksBetweenClockReads != 0)
            return 0;
        if (m_blocks >= m_bounds.blocks || m_preview.GetSegmentCount() >= m_bounds.segments) {
            m_bound = true;
            return ERR_USER_BREAK;
        }
        const int64_t now = m_clock();
        if (now - m_lastAnswer < kRebuildAnswerMs)
            return 0;
        m_lastAnswer = now;
        if (!m_dialog)
            Show();
        if (!m_dialog->Update(std::clamp(m_parser.GetLineNumber(), 0, m_lines)) || m_abort)
            return ERR_USER_BREAK;
        return 0;
    }
    long long GetBlocks() const { return m_blocks; }
    std::vector<float> TakeLineStartTimes() { return std::move(m_lineStart); }
    bool BoundReached() const { return m_bound; }

private:
    void Show()
    {
        m_shown = true;
        m_suspend(true);
        m_controlsOff = std::make_unique<FrameControlsOff>(m_frame);
        m_dialog = std::make_unique<ProgressDialog>(m_frame);
        m_dialog->SetRange(std::max(m_lines, 1));
        // Its close box is its Abort.
        ProgressDialog* dialog = m_dialog.get();
        dialog->Bind(wxEVT_CLOSE_WINDOW, [dialog](wxCloseEvent&) {
            wxCommandEvent abort;
            dialog->OnAbort(abort);
        });
        // Shown without disabling the frame: its close box ends the rebuild.
        dialog->wxDialog::Show(true);
        dialog->Update();
    }

    wxFrame* m_frame;
    const GcgStage& m_preview;
    const FileParser& m_parser;
    int m_lines;
    Bounds m_bounds;
    std::function<int64_t()> m_clock;
    const bool& m_abort;
    std::function<void(bool)> m_suspend;
    int64_t m_lastAnswer;
    long long m_blocks = 0;
    double m_timeSoFar = 0;
    std::vector<float> m_lineStart = std::vector<float>(static_cast<size_t>(m_lines) + 2, -1.0f); // s
    bool m_bound = false;
    bool m_shown = false;
    std::unique_ptr<FrameControlsOff> m_controlsOff;
    std::unique_ptr<ProgressDialog> m_dialog;
};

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

wxString Quorvane2Frame::NcFileFolder(const wxString& remembered)
{
    if (!remembered.empty() && wxFileName::DirExists(remembered))
        return remembered;
    return wxGetHomeDir();
}

wxString Quorvane2Frame::ChooseNcFile()
{
    wxFileDialog dlg(this, _("Select NC program file"), NcFileFolder(guiParameters.NcFilePath), wxString(),
                     NcProgramWildcard(), wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dlg.ShowModal() != wxID_OK)
        return wxString();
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
    if (m_rebuildRunning || WorkerOwnsParser()) {
        ShowMessageBox(_("Please stop the machine, first."), _("Machine running"), wxOK | wxICON_WARNING);
        return false;
    }
    // A named pipe, a device or a folder is not opened at all (an open of a
    // pipe would wait for its writer).
    if (RegularFile::IsOtherThanRegular(path)) {
        Print(RegularFile::NotRegularText(path));
        return false;
    }
    // Nor under a run from a line searching it, nor inside another load.
    if (AskGate(m_commandSource, "load") != GateVerdict::Run)
        return false;
    struct Loading {
        bool& flag;
        explicit Loading(bool& f) : flag(f) { flag = true; }
        ~Loading() { flag = false; }
    } loading(m_loadRunning);
    // ConstruCAM output is converted (the operator's options), an isel NCP
    // program checked; a failed conversion leaves the loaded program as it is.
    // Its options dialog lets events through: the gate refuses what would
    // start or load meanwhile (the load is a state of its own).
    const ProgramLoad filtered = FilterProgram(path, ProgramFilterDialog(), nullptr);
    // A start that came in meanwhile (it is refused while a load runs, but
    // the machine may have been started from elsewhere) keeps its program.
    if (WorkerOwnsParser()) {
        ShowMessageBox(_("Please stop the machine, first."), _("Machine running"), wxOK | wxICON_WARNING);
        return false;
    }
    if (!filtered.ok) {
        Print(wxString::Format(_("The program %s was not loaded: %s"), path, wxString::FromUTF8(filtered.reason)));
        return false;
    }
    const wxString program = filtered.fileToLoad.empty() ? path : filtered.fileToLoad;
    m_openedNcFile = path;
    // The next "Open NC-File..." starts in the folder of this one, however
    // it was opened (a typed path, the recent files, a drop).
    guiParameters.NcFilePath = wxFileName(path).GetPath();
    m_estimatedTime = -1;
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
    m_parser.NewMainFile(program);
    // A file that could not be read (too large, a line too long) is not
    // loaded: the title and the status bar do not name it, and its refusal
    // comes alone.
    const bool read = m_parser.GetLoadFailure().empty();
    ShowStatusFile(read ? path : wxString());
    SetTitle(read ? wxString::Format(_("%s - Program: %s"), Constants::AppName(), wxFileName(path).GetFullName())
                  : Constants::AppName());
    if (m_recentFiles)
        m_recentFiles->AddFile(path);
    // "Edit program" (its right asked by the registry).
    m_gui->EnableControl(5, true);
    m_selectedLine = 0;
    m_parser.SetRunFrom(0, 0);
    m_prgState->Clear();
    if (read && !HasStartLabel(m_parser.GetTextControl()))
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
    ShowStatusFile(wxString());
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
        // the renderer's memory of the program's frames goes too
        m_preview->RenewContext();
    }
#ifdef __GLIBC__
    // the preview's memory (hundreds of MB for a long program) goes back to
    // the system, not only to the heap
    malloc_trim(0);
#endif
}

long long Quorvane2Frame::DefaultPreviewBlockLimit() { return kPreviewBlockLimit; }
long Quorvane2Frame::DefaultPreviewSegmentLimit() { return kPreviewSegmentLimit; }

void Quorvane2Frame::SetPreviewBounds(long long blocks, long segments)
{
    m_previewBlockLimit = blocks;
    m_previewSegmentLimit = segments;
}

double Quorvane2Frame::EstimateFromLine(int line) const
{
    if (m_estimatedTime < 0 || line <= 1 || line >= static_cast<int>(m_lineStartTimes.size()) ||
        m_lineStartTimes[static_cast<size_t>(line)] < 0)
        return m_estimatedTime;
    const double rest = m_estimatedTime - std::trunc(m_lineStartTimes[static_cast<size_t>(line)]) * 1000.0;
    return std::max(rest, 0.0);
}

int64_t Quorvane2Frame::RebuildClockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Quorvane2Frame::RebuildToolpath(bool reset)
{
    if (m_parser.GetFileName().empty() || !m_preview)
        return;
    // The parser is the machine's while it runs the program (or an MDI
    // line): the preview is built again once the machine is idle.
    if (!m_rebuildRunning && WorkerOwnsParser()) {
        LogMessage(0x13, "RebuildToolpath held back: the machine runs");
        m_rebuildDeferred = true;
        m_rebuildDeferredReset = m_rebuildDeferredReset || reset;
        return;
    }
    m_rebuildRequested = true;
    if (m_rebuildRunning)
        return;
    m_rebuildRunning = true;
    m_rebuildAbort = false;
    MachineState* current = GetCurrentState();
    m_preview->SetCurrentTool(current->GetToolNumber());
    if (reset)
        m_programList->SetText(m_parser.GetTextControl());
    // the settings dialog may have changed what the preview draws
    TakePreviewSettings(guiParameters, m_previewSettings);
    MachineState temp(*current, ".temp");
    m_parser.SetTarget(m_preview, &temp);
    // An exception out of the loop (other than the interpreter's own errors,
    // which the loop takes) must not leave the preview and the parser
    // pointing at the local machine view or the local block watch.
    struct TargetRestore {
        Quorvane2Frame& frame;
        MachineState* current;
        bool armed = true;
        ~TargetRestore()
        {
            if (!armed)
                return;
            frame.m_parser.SetBlockWatch(nullptr);
            frame.m_preview->SetMachineState(current);
            frame.m_parser.SetTarget(frame.m_backEnd ? dynamic_cast<FrontEnd*>(frame.m_backEnd) : nullptr,
                                     current);
            frame.m_rebuildRunning = false;
        }
    } restore{*this, current};
    while (m_rebuildRequested && !m_rebuildAbort) {
        m_parser.Rewind();
        m_preview->SetMachineState(&temp);
        m_preview->ClearToolPaths();
        m_parser.ClearUsedOffsets();
        const int lines = m_programList->GetVisibleLineCount();
        m_preview->SetProgramLineCount(lines);
        RebuildWatch watch(this, *m_preview, m_parser, lines, {m_previewBlockLimit, m_previewSegmentLimit},
                           [this] { return RebuildClockMs(); }, m_rebuildAbort,
                           [this](bool on) { on ? SuspendInput() : ResumeInput(); });
        m_parser.SetBlockWatch(&watch);
        m_rebuildRequested = false;
        try {
            m_parser.ExecuteProgram("%");
        } catch (const Error_t& e) {
            m_parser.SetError(e.GetCode());
        }
        m_parser.SetBlockWatch(nullptr);
        m_rebuildBlocks = watch.GetBlocks();
        m_lineStartTimes.clear();
        m_previewIncomplete = watch.BoundReached();
        if (m_previewIncomplete) {
            // The program stays loaded and can be run; what the preview has
            // drawn so far stays, the estimate is unknown.
            Print(wxString::Format(_("The program may loop: its preview stopped after %lld blocks and is "
                                     "incomplete."),
                                   m_rebuildBlocks));
            m_parser.Rewind();
            if (reset)
                m_prgState->SetReady();
            m_estimatedTime = -1;
        } else if (m_parser.IsOk()) {
            ShowOffsetsUsed(m_parser.GetUsedOffsets());
            m_parser.Rewind();
            if (reset)
                m_prgState->SetReady();
            // The preview ran the whole program: its time is the estimate.
            // The stage sums seconds; the estimate is kept in whole seconds.
            m_estimatedTime = std::trunc(m_preview->GetTotalTime()) * 1000.0;
            m_lineStartTimes = watch.TakeLineStartTimes();
        } else {
            m_estimatedTime = -1; // no estimate of a program that failed
            ShowRunError();
            m_prgState->Reset();
            m_gui->EnableControl(6, true);
        }
    }
    m_rebuildRunning = false;
    m_preview->SetMachineState(current);
    ReturnPreviewSettings(m_previewSettings, guiParameters, true);
    m_parser.SetTarget(m_backEnd ? dynamic_cast<FrontEnd*>(m_backEnd) : nullptr, current);
    restore.armed = false;
    EnableJogging();
    LogMessage(0x1003, "RebuildToolpath() UpdateOffset...");
    current->UpdateOffset();
    LogMessage(0x1003, "RebuildToolpath() Update done");
    if (m_closeDeferred) {
        // A close asked while the program was executing: it goes on once
        // this has returned.
        CallAfter([this] { GoOnWithDeferredClose(); });
    }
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
