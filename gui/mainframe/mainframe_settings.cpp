// The main window's settings commands: the menu entries that open a settings
// dialog or act on the stored configuration, and the "Trajectory Settings"
// button of the Program page.  Each runs through RunSettingsCommand, so the
// input is suspended while its dialog is open and resumed on every path.
#include "gui/mainframe/quorvane2frame.h"

#include "config/configfiles.h"
#include "config/constants.h"
#include "config/logging.h"
#include "config/messages.h"
#include "config/parafile.h"
#include "config/parameters.h"
#include "gui/config/languagechooser.h"
#include "gui/input/hotkeydialog.h"
#include "gui/machine/parafiledialog.h"
#include "gui/mainframe/framerights.h"
#include "gui/mainframe/statusdisplay.h"
#include "gui/widgets/dontanoymsgbox.h"
#include "gui/operation/offsetdialog.h"
#include "gui/state/guiparameters.h"
#include "gui/preview/gcodegrafic.h"
#include "gui/service/progupdate.h"
#include "gui/settings/guisettings.h"
#include "gui/settings/trajectorydialog.h"
#include "gui/tools/toollistdialog.h"
#include "input/handwheel.h"
#include "input/hotkeys.h"
#include "machine/generalparams.h"
#include "machine/tooltable.h"
#include "motion/machinestate.h"
#include "realmachine/realmachine.h"

#include <wx/bmpbuttn.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <memory>

namespace {
// Resumes the input when the command's body is left, whichever way.
class ResumeOnExit {
public:
    explicit ResumeOnExit(Quorvane2Frame* frame) : m_frame(frame) {}
    ~ResumeOnExit()
    {
        if (m_frame)
            m_frame->ResumeInput();
    }
    ResumeOnExit(const ResumeOnExit&) = delete;
    ResumeOnExit& operator=(const ResumeOnExit&) = delete;

private:
    Quorvane2Frame* m_frame;
};

// Rights of the commands that have no table row of their own here.
constexpr int RightImport = 10010500;
constexpr int RightExport = 10010600;
constexpr int RightOffsets = 10020200;
constexpr int RightTools = 10020300;
constexpr int RightHotkeys = 10020600;
constexpr int RightLanguage = 10021000;
constexpr int RightGuiSettings = 10021500;
constexpr int RightUpdate = 10040100;
// Every category of the parameter export.
constexpr int ExportAllCategories = 0x7fff;
// The "don't show again" ids of the two import notes.
constexpr int NoteNewToolList = 3;
constexpr int NoteToolVariables = 4;
} // namespace

bool Quorvane2Frame::RunSettingsCommand(const SettingsCommand& command, const std::function<void()>& body)
{
    if (command.log)
        LogMessage(0x13, "%s", command.log);
    if (command.guard && IsMachineRunning())
        return false;
    // A program paused at its M0 or prompt is not busy, but the worker
    // stands inside it: the configuration's apply (its outputs shut down and
    // set up again) would run under the paused program.
    if (command.guard && AskGate(m_commandSource, command.log ? command.log : "settings command") != GateVerdict::Run)
        return false;
    if (command.right != 0 && !CheckActionRight(command.right))
        return false;
    if (!command.suspend) {
        body();
        return true;
    }
    SuspendInput();
    ResumeOnExit resume(this);
    body();
    return true;
}

bool Quorvane2Frame::WriteParameterFile(ParaFile& file)
{
    if (file.Write())
        return true;
    ShowMessageBox(wxString::Format(_("The file %s could not be written.\nThe changes are not saved."), file.GetName()),
                   _("Error"), wxOK | wxICON_ERROR);
    return false;
}

void Quorvane2Frame::BindSettingsEvents()
{
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuImport, this, ID_MENU_IMPORT_SETTINGS);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuExport, this, ID_MENU_EXPORT_SETTINGS);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuOffset, this, ID_MENU_OFFSETS);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuTools, this, ID_MENU_TOOLS);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuHotkeys, this, ID_MENU_HOTKEYS);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuLanguage, this, ID_MENU_LANGUAGE);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnGuiSettings, this, ID_MENU_GUI_SETTINGS);
    Bind(wxEVT_MENU, &Quorvane2Frame::OnMenuProgramUpdate, this, ID_MENU_PROGRAM_UPDATE);
    if (m_pages->trajectoryButton)
        m_pages->trajectoryButton->Bind(wxEVT_BUTTON, &Quorvane2Frame::OnTrajectorySettings, this);
}

// --- configuration refresh -------------------------------------------------------------

void Quorvane2Frame::ApplyConfiguration()
{
    FillJogLists();
    UpdateMachineType();
    FillIoList();
    AdaptToolLabels();
    SetMachineDefaults();
    if (!GetGeneralParams().IsDemoMode() && m_realMachine) {
        if (Hotkeys* hk = GetHotkeys())
            if (HandWheel* wheel = hk->GetHandWheel())
                wheel->Deactivate(false);
        m_realMachine->ShutdownInOut();
        // A controller that does not answer the modules opened again is
        // said, once, rather than left unsaid behind a window that goes on.
        if (!m_realMachine->InitInOut())
            Print(Error_t(ERR_NETWORK).GetText());
        // The traffic light is sent again with the next state.
        m_statusLogic->ResendLight();
        m_realMachine->ClearHomedAxes();
        m_realMachine->SetOutput(27, false);
        MachineState& real = RealState();
        for (int flag : {9, 0, 1, 2, 3})
            real.ClearModalFlag(flag);
        EnableJogging();
        UpdateSpindleButtons();
        UpdateCoolantButtons();
    }
    if (m_preview)
        m_preview->InvalidateMachineModel();
}

// --- File menu ---------------------------------------------------------------------------

void Quorvane2Frame::OnMenuImport(wxCommandEvent&)
{
    RunSettingsCommand({"UserAction: MenuImport", RightImport}, [this] {
        bool tools = false;
        bool variables = false;
        {
            ParaFileDialog dialog(this);
            {
                // A file that cannot be written is named once, below, not
                // first by the variables' own write as well.
                const QuietVariableWriteReports quiet;
                dialog.RunImport();
                // The import's owners leave some files to be written later;
                // they go to disk now, and a file that cannot be written is
                // named.
                for (ParaFile* file : {&ParameterTableFile, &ToolTableFile, &VariableTableFile, &MappingTableFile,
                                       &GuiSettingsFile, &HotkeysFile, &SpindleMappingFile, &LogicArrayFile,
                                       &ModbusTableFile})
                    if (file->IsDirty())
                        WriteParameterFile(*file);
            }
            const bool modules = dialog.ImportedModuleAddresses();
            if (modules)
                ConnectHardware();
            if (dialog.ImportedMachineParameters())
                ApplyConfiguration();
            if (modules)
                StartMacro("CALL \"Startup.txt\"");
            UpdateOffset(true);
            if (dialog.ImportedMacros()) {
                // The program is read again: its macros may have changed.
                const wxString program = m_parser.GetFileName();
                if (!program.empty())
                    LoadNcFile(program, wxString());
                UpdateUserMacroList();
            } else if (dialog.ImportedOffsets()) {
                UpdateOffset(true);
                UpdateOffsetNames();
                RebuildToolpath(false);
            }
            tools = dialog.ImportedToolList();
            variables = dialog.ImportedVariables();
        }
        if (tools) {
            if (m_preview)
                m_preview->RefreshToolList();
            ShowDontAnoyMessage(_("A new tool list has been loaded. Changes to the\ntool currently in the spindle (if "
                                  "any) will not\ntake place until the next tool change."),
                                _("Important information"), NoteNewToolList, wxOK, this);
        }
        if (variables) {
            const wxString text =
                GetGeneralParams().ToolChangeMode == 1
                    ? _("To avoid unexpected behaviour of the automatic\ntool changer or crashes because of wrong "
                        "tool\nlength or diameter the values of tool related\nvariables (#900..#950) have been "
                        "preserved. If\nyou wish to update theese variables, please\nperform a tool change.")
                    : _("To avoid crashes because of wrong tool length\nor diameter the values of tool "
                        "related\nvariables (#900..#950) have been preserved. If\nyou wish to update theese "
                        "variables, please\nperform a tool change.");
            ShowDontAnoyMessage(text, _("Important information"), NoteToolVariables, wxOK, this);
        }
    });
}

void Quorvane2Frame::OnMenuExport(wxCommandEvent&)
{
    // The jog settings are saved before the input is suspended.
    RunSettingsCommand({"UserAction: MenuExport", RightExport, true, false}, [this] {
        if (GetGeneralParams().SaveJogSettings)
            SaveJogSettings();
        RunSettingsCommand({nullptr, 0, false, true}, [this] {
            ParaFileDialog dialog(this);
            dialog.RunExport(ExportAllCategories);
        });
    });
}

// --- Configuration menu --------------------------------------------------------------

void Quorvane2Frame::OnMenuOffset(wxCommandEvent&)
{
    RunSettingsDialog(
        {"UserAction: MenuOffset", RightOffsets}, [this] { return std::make_unique<OffsetDialog>(this, wxID_ANY); },
        [this](OffsetDialog& dialog) {
            // A file that could not be written has been reported; nothing
            // changed then.
            if (!dialog.SaveOffsets())
                return;
            if (MachineState* state = GetCurrentState())
                state->SetCurrOffsetFromFile(state->GetCurrTransNum());
            UpdateOffset(true);
            UpdateOffsetNames();
            RebuildToolpath(false);
        },
        [](OffsetDialog&) {});
}

void Quorvane2Frame::OnMenuTools(wxCommandEvent&)
{
    RunSettingsDialog(
        {"UserAction: MenuTools", RightTools},
        [this] {
            return std::make_unique<ToolListDialog>(
                this, [this](const wxString& line) { ExecuteMdiCommand(line); },
                [](double value) {
                    if (MachineState* state = GetCurrentState())
                        state->SetVar(0, value);
                },
                wxID_ANY);
        },
        [this](ToolListDialog&) {
            {
                auto lock = ToolTableFile.Lock();
                ToolTableFile.Clear();
                GetToolTable().Save(ToolTableFile);
            }
            WriteParameterFile(ToolTableFile);
            MachineState* state = GetCurrentState();
            const int tool = state ? static_cast<int>(state->GetVar(920)) : 0;
            if (m_preview) {
                m_preview->RefreshToolList();
                m_preview->SetCurrentTool(tool);
            }
            if (state) {
                state->SetAxisVar('T', tool);
                state->SetAxisVar('P', state->GetVar(921));
            }
            ChangeToolNumberOnly();
        },
        // The edits are dropped: the table as the file holds it.
        [](ToolListDialog&) { GetToolTable().Load(ToolTableFile); });
}

void Quorvane2Frame::OnMenuHotkeys(wxCommandEvent&)
{
    const bool ran = RunSettingsDialog(
        {"UserAction: MenuHotkeys", RightHotkeys},
        [this] { return std::make_unique<HotKeyDialog>(this, GetPendant(), wxID_ANY); },
        [this](HotKeyDialog&) {
            SaveHotkeys();
            // The table's writer leaves the file dirty when the disk refused.
            if (HotkeysFile.IsDirty())
                WriteParameterFile(HotkeysFile);
        },
        [](HotKeyDialog&) {
            if (Hotkeys* hk = GetHotkeys())
                hk->ReadKeyFile(false, &HotkeysFile);
        });
    if (ran)
        UpdateFunctionButtons();
}

void Quorvane2Frame::OnMenuLanguage(wxCommandEvent&)
{
    RunSettingsCommand({"UserAction: MenuLanguage", RightLanguage}, [this] {
        const wxString caption = wxString::Format(_("%s translation"), Constants::AppName());
        GeneralParams& gp = GetGeneralParams();
        if (!ChooseLanguage(this, caption, gp.Language))
            return;
        gp.Write(ParameterTableFile, true);
        if (!WriteParameterFile(ParameterTableFile))
            return;
        ShowMessageBox(_("The language has been changed. However, text in\nopen windows won't be updated until the "
                         "next\nrestart of the software."),
                       _("Language selection"), wxOK | wxICON_INFORMATION);
    });
}

void Quorvane2Frame::OnGuiSettings(wxCommandEvent&)
{
    RunSettingsCommand({nullptr, RightGuiSettings}, [this] {
        {
            GUISettings dialog(this, wxID_ANY);
            dialog.SetGraphicsTestStarter([this] {
                GCodeGrafic::StartGraphicsTest();
                if (m_preview)
                    m_preview->Refresh();
            });
            if (dialog.ShowModal() == wxID_OK) {
                dialog.StoreValues();
                if (!guiParameters.Write(GuiSettingsFile))
                    WriteParameterFile(GuiSettingsFile);
                if (m_pages->shutdownButton)
                    m_pages->shutdownButton->Show(guiParameters.PowerButtonShow);
                if (wxPanel* page = m_pages->page[MainPages::Program]; page && m_pages->programSizer) {
                    m_pages->programSizer->SetSizeHints(page);
                    page->Layout();
                }
                // A pending power-off request is dropped.
                m_closeState = 0;
                // "Quit" follows the power-off button.
                if (wxMenuBar* bar = GetMenuBar(); bar && bar->FindItem(wxID_EXIT))
                    bar->Enable(wxID_EXIT,
                                !guiParameters.PowerButtonShow && CheckUserRight(FrameRights::QuitRight, true));
            }
        }
        ApplyToolTipSettings();
    });
}

// --- Support menu ------------------------------------------------------------------------

void Quorvane2Frame::ProgUpdateDeleter::operator()(ProgUpdate* update) const { delete update; }

ProgUpdate& Quorvane2Frame::GetProgramUpdate()
{
    if (!m_progUpdate)
        m_progUpdate.reset(new ProgUpdate);
    return *m_progUpdate;
}

wxFileDialog* Quorvane2Frame::SaveUpdateDialog()
{
    if (!m_saveUpdateDialog)
        m_saveUpdateDialog = new wxFileDialog(this, _("Save Update"), wxString(), wxString(), "*.exe",
                                              wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    return m_saveUpdateDialog;
}

void Quorvane2Frame::OnMenuProgramUpdate(wxCommandEvent&)
{
    RunSettingsCommand({nullptr, RightUpdate}, [this] {
        ProgUpdate& update = GetProgramUpdate();
        // The server is asked first: without a newer installer found the
        // download would do nothing, without a word.
        if (!update.InitFTP()) {
            ShowMessageBox(_("No connection to the server could be established."), _("Check for Updates"),
                           wxOK | wxICON_WARNING);
            return;
        }
        update.GetFileList();
        update.CloseFTP();
        if (!update.IsUpdateAvailable()) {
            ShowMessageBox(wxString::Format(_("No newer version of %s is available."), Constants::AppName()),
                           _("Check for Updates"), wxOK | wxICON_INFORMATION);
            return;
        }
        update.ProceedUpdate(wxString(), SaveUpdateDialog());
    });
}

// --- Program page ------------------------------------------------------------------------

void Quorvane2Frame::OnTrajectorySettings(wxCommandEvent&)
{
    RunSettingsCommand({}, [this] {
        TrajectoryDialog dialog(this);
        dialog.ShowModal();
        ApplyReplacedFeedAndSpeed();
        if (dialog.WasChanged())
            RebuildToolpath(false);
        // The 3-D view shows the paths of the ticked tools only.
        if (m_preview) {
            dialog.ApplyToolSelection([this](int tool, bool visible) { m_preview->SetPathVisible(tool, visible); });
            m_preview->Refresh(false);
        }
    });
}
