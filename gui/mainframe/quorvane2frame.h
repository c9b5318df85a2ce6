// The main window: a notebook of four pages ("Program", "Jog/Setup",
// "Diagnostics", "Custom"), the menus and the status bar.  The frame owns
// the window's interpreter, the simulated machine (demo mode), the program
// listing, the message list and the preview stage, and turns the operator's
// actions into calls on the current machine's BackEnd.
//
// Timer1 (40 ms) watches the machine, refreshes the position displays and
// the current line, presents the prompts of a running program and moves the
// run through its states to its end; Timer2 (1 s) counts the operating time.
// Lengths are millimetres; positions shown are workpiece coordinates.
//
// GUI thread only: every handler, both timers and every BackEnd call of the
// window run there.  The machine's worker runs the program; it is joined in
// the destructor.
#pragma once
#include <array>
#include <functional>
#include <memory>
#include <wx/frame.h>
#include <wx/timer.h>

#include "gui/mainframe/previewstage.h"
#include "input/hotkeytarget.h"
#include "interp/gcodeparser.h"

class BackEnd;
class HardKeyEvent;
class RCEvent;
class USB_HandWheel;
struct ToolChangeChoice;
class MessageList;
class MessageMirror;
class PrgExecState;
class RecentFiles;
class RealMachine;
class Simulation;
class SimulationClock;
class TextDisplay;
class wxButton;
class wxNotebook;
class wxPanel;
class wxStaticText;
class wxToggleButton;
class wxListEvent;
class wxMenuBar;
class wxListCtrl;
class wxSizer;
class wxCheckListBox;
class wxFileSystemWatcherEvent;
class AboutDialog;

class Quorvane2Frame : public wxFrame, public HotkeyTarget {
public:
    // Menu and control ids of the frame.
    enum : int {
        ID_FILE_OPEN = wxID_HIGHEST + 100,
        ID_FILE_CLOSE,
        ID_ONLINE_HELP,
        ID_START,
        ID_STOP,
        ID_REWIND,
        ID_OPEN_BUTTON,
        ID_RECENT_FIRST = wxID_FILE1
    };
    static constexpr int Timer1Ms = 40;
    static constexpr int Timer2Ms = 1000;
    static constexpr int DisplayAxes = 4;
    // The close waits for a busy machine at most this long.
    static constexpr int CloseWaitSteps = 20;
    static constexpr int CloseWaitStepMs = 500;

    // `clock`: time base of the simulated machine (null: real time; tests
    // pass a fast clock).  The machine's worker is started here.
    explicit Quorvane2Frame(SimulationClock* clock = nullptr);
    ~Quorvane2Frame() override;

    // --- start-up ---------------------------------------------------------
    // After Show: connects the machine (demo mode on this build when no
    // controller is configured), then the start-up notices.
    void ShowStartupInfo();
    // Opens the controller modules of the mapping file when hardware is
    // configured (general parameter "DemoMode" bit 1 set, bit 0 clear) and
    // makes the real machine current ("Hardware connected: %s"); false when
    // no controller answers (the caller falls back to demo mode).
    bool ConnectHardware();
    // Selects the simulated machine; says "Program runs in DEMO MODE".
    void EnterDemoMode();
    // One-time checks at the first idle moment.
    void StartupChecks();
    bool IsDemoMode() const { return m_demoMode; }

    // --- loading ---------------------------------------------------------
    // The one entry for putting a program into the window.  Refused with a
    // message while the machine runs or a rebuild runs.
    bool LoadNcFile(const wxString& path, const wxString& drawing = wxString());
    void RebuildToolpath(bool reset);
    // Prints the work offsets a program uses (bit n = offset n, 0 G53).
    void ShowOffsetsUsed(unsigned mask);
    void CloseNcFile();

    // --- run control --------------------------------------------------------
    void OnStartButton();
    void OnStopButton();
    void OnRewind();
    // The operator picks the start line of the next start (run from).
    void SelectStartLine(int line);
    // Fast-forwards the interpreter to the selected line; false refuses the
    // start (the error is shown).
    bool PrepareRunFrom(double feed, bool approach, bool rapid);
    // True (and the message "Please stop the machine, first.") while the
    // machine is busy.
    bool IsMachineRunning(bool tell = true);

    // --- timers ------------------------------------------------------------
    // One tick of each timer (the timers call them; tests call them too).
    void Timer1Tick();
    void Timer2Tick();
    void StartTimer1();

    // --- closing -------------------------------------------------------------
    // The orderly close; false while refused (machine running).
    bool CloseFrame(bool force);

    // --- inspection ---------------------------------------------------------
    GCodeParser& GetParser() { return m_parser; }
    BackEnd* GetBackEnd() const { return m_backEnd; }
    Simulation* GetSimulation() const { return m_simulation.get(); }
    RealMachine* GetRealMachine() const { return m_realMachine.get(); }
    // The e-stop text of the status bar ("" while ready).
    wxString GetEstopText() const;
    PrgExecState& GetRunState() { return *m_prgState; }
    TextDisplay* GetProgramList() const { return m_programList; }
    MessageList* GetMessageList() const { return m_messageList; }
    wxNotebook* GetNotebook() const { return m_notebook; }
    wxStaticText* GetPositionText(int axis) const { return m_position[axis]; }
    wxToggleButton* GetStartButton() const { return m_startButton; }
    ToolpathPreview& GetPreview() { return m_preview; }
    int GetSelectedLine() const { return m_selectedLine; }
    double GetOperatingSeconds() const { return m_operatingSeconds; }

    // --- periphery: input events, rights, tool change, user macros, I/O
    // list, watched folder, teach-in, service (mainframe_input.cpp,
    // mainframe_rights.cpp, mainframe_tools.cpp, mainframe_macros.cpp,
    // mainframe_iolist.cpp, mainframe_watch.cpp, mainframe_teach.cpp,
    // mainframe_service.cpp) ---
    enum : int {
        ID_TOOL_CHANGE = wxID_HIGHEST + 400, // both "Change Tool" buttons
        ID_MENU_LOGIN,
        ID_MENU_LOGOUT,
        ID_MENU_USERS,
        ID_MENU_CREATE_NC,
        ID_EDIT_PROGRAM,
        ID_MENU_SUPPORT,
        ID_MENU_USER_MANUAL,
        ID_MENU_REFERENCE_MANUAL,
        ID_MENU_ABOUT,
        ID_RESET_PART_COUNTER,
    };
    // The one manual action that may run: 0 none, 1 jog or direct move,
    // 2 MDI, 3 homing, 4 handwheel jog.
    int GetManualAction() const;
    void SetManualAction(int action);
    // Pendants: the probe of the USB devices (tests pass their own maker of
    // driver k), the device's events, the handwheel jog mode.
    using PendantFactory = std::function<std::unique_ptr<USB_HandWheel>(int k, wxEvtHandler* owner)>;
    void SetPendantFactory(PendantFactory factory);
    void DetectHandwheel();
    USB_HandWheel* GetPendant() const;
    void OnRCEvent(RCEvent& event);
    // The jog speed a remote control's potentiometer gives (per second).
    void SetJogSpeedFromRemote(double speed);
    double GetJogStep() const;
    void OnHardKey(HardKeyEvent& event);
    // Modal dialogs: input devices and hot keys are off while one is open
    // (nesting counted).
    void SuspendInput();
    void ResumeInput();
    int GetInputSuspendCount() const;
    // True when the safety state allows a manual action; otherwise the
    // machine's stop reason is printed.
    bool CheckMachineReady(bool allowMaintenance, bool allowDoorJog);
    // The rights check made where an action runs (with the rights message).
    bool CheckActionRight(int right);
    // Menu entries and guarded controls by the logged-in user's rights.
    void UpdateAccessRights();
    void OnUserChanged();
    void CreatePeripheryMenu(wxMenuBar* bar);
    void OnMenuLogin(wxCommandEvent& event);
    void OnMenuLogout(wxCommandEvent& event);
    void OnMenuUsers(wxCommandEvent& event);

    // HotkeyTarget
    wxEvtHandler* GetHotkeyEventHandler() override { return this; }
    void Hotkey_JogStart(int axis, bool positive, int speedSelection, int secondAxis, bool secondPositive) override;
    void Hotkey_JogStop() override;
    bool HandwheelMode(bool on) override;
    void LeaveHandwheelMode() override;
    bool CheckHoming(bool ask) override;
    bool GetJogParameters(double* step, double* speed, int axis, int range) override;
    void JogSpeedUp() override;
    void JogSpeedDown() override;
    void SelectJogSpeed(int index) override;
    void StepJogSpeed(int index) override;
    void SelectJogStep(int index) override;
    void SetJogStep(double step) override;
    bool IsJogEnabled() override;
    void OnAbortOrFeedHold() override;
    void OnFeedResume() override;
    void ToggleSpindleOrCoolant(int type) override;
    void ToggleStartFromGui() override;
    void RewindFromGui() override;
    void FeedOverrideUp() override;
    void FeedOverrideDown() override;
    void SpindleOverrideUp() override;
    void SpindleOverrideDown() override;
    void ThirdOverrideUp() override;
    void ThirdOverrideDown() override;
    void SetFeedOverride(double percent) override;
    void SetSpindleOverride(double percent) override;
    double GetFeedOverride() override;
    double GetSpindleOverride() override;
    double GetActualFeed() override;
    double GetActualSpindle() override;
    void GetWorkPosition(AxisVector* pos) override;
    void OpenMdi() override;
    void InvokeUserMacro(int n) override;
    void ToggleThc() override;
    void SetThcEnable(bool on) override;
    int RequestDoorUnlock() override;
    void ResetAxis(int axis) override;
    void StartHoming(int axisMask) override;
    void OnMoveToZero(int axis) override;
    void OnZeroPos() override;
    void OnParkPos() override;
    void OnMoveToCamera(int toCamera) override;
    void OnSetOffsetToCamera() override;
    void OnCoordMode(int n) override;
    void ChangeOffsetTo(AxisVector machinePosition) override;

    // Manual tool change: the dialog's "Execute" carried out on the current
    // machine; the number-only change waits for the machine at most
    // `waitSteps` x 10 ms.
    void OnToolChange(wxCommandEvent& event);
    void ChangeToolNumberOnly();
    void SetToolChangeWaitSteps(int steps);
    // An operator's command line (MDI, user macro, tool change): runs at
    // once when nothing runs, else waits in the queue; false when refused.
    bool ExecuteMdiCommand(const wxString& line);
    // One line straight to the back end, without checks.
    void StartMacro(const wxString& line);
    // Drains the command queue (the 40 ms timer and the tests call it).
    void RunQueuedCommands();
    size_t GetQueuedCommandCount() const;
    void ClearCommandQueue();

    // User macros: the "User Macros" box of the Custom page.
    void CreatePeripheryControls(wxWindow* parent, wxSizer* sizer);
    void UpdateUserMacroList();
    void EnableUserMacroButtons();
    void OnUserMacroSelected(wxListEvent& event);
    void OnUserMacroDeselected(wxListEvent& event);
    void OnUserMacroActivated(wxListEvent& event);
    void OnInvokeUserMacro(wxCommandEvent& event);
    void OnAbortUserMacro(wxCommandEvent& event);
    wxListCtrl* GetUserMacroList() const;

    // I/O lists: the input and output signals of the mapping on the
    // Diagnostics page; ticking an output switches it at once.
    void CreatePeripheryIoControls(wxWindow* parent, wxSizer* sizer);
    void FillIoList();
    void UpdateIoLists();
    void OnOutputToggled(wxCommandEvent& event);
    wxCheckListBox* GetInputList() const;
    wxCheckListBox* GetOutputList() const;
    wxString GetAlarmLabel(int alarm) const;
    // What the 40 ms timer does for the periphery: the command queue and
    // the signal lists.
    void PeripheryTick();

    // Watched folder: programs written there by other programs, and
    // changes of the loaded program or its drawing ("WatchFileMode").
    void StartFileWatcher();
    void WatchFolder(const wxString& path);
    void WatchFile(const wxString& ncFile, const wxString& drawing);
    void SkipNextFileEvent(bool skip);
    void OnFileChanged(wxFileSystemWatcherEvent& event);
    bool RescanSpoolFolder();
    bool AdvanceSpool();
    void LoadReceivedFile();
    static bool FolderOfPathExists(const wxString& path);
    wxString GetWatchedDir() const;
    wxString GetWatchedFile() const;
    bool IsReceivedFilePending() const;
    // The main timer after a completed run: spool mode takes the next file.
    void OnSpoolProgramDone();

    // New and edited programs: the built-in or the external editor; the
    // teach-in record "TeachLog.txt" of the log folder.
    bool CreateNcFile(const wxString& path, bool createNew);
    void OnMenuCreateNcFile(wxCommandEvent& event);
    void OnEditProgram(wxCommandEvent& event);
    static wxString TeachLogPath();

    // Service: support request, maintenance mode, part counter, manuals,
    // about box.
    void CreateServiceMenu(wxMenuBar* bar);
    void OnSupport(wxCommandEvent& event);
    static wxString BuildSupportRequest(const wxString& description);
    // The "Maintenance" toggles (GUI command 47) with their new value.
    void OnMaintenanceMode(bool on);
    void SetMaintenanceMode(bool on);
    bool IsMaintenanceMode() const;
    void OnResetPartCounter(wxCommandEvent& event);
    void OnMenuManual(wxCommandEvent& event);
    static wxString ManualPath(bool reference);
    void OnMenuAbout(wxCommandEvent& event);
    wxButton* GetInvokeButton() const;
    wxButton* GetAbortButton() const;

protected:
    // Seam for tests: the tool change dialog's result (wxID_OK or cancel)
    // with its choices.
    virtual int ShowToolChangeDialog(ToolChangeChoice& choice);
    // The user dialog (UserManagement::ShowDialog).
    virtual void ShowUserDialog();
    // A changed drawing imported again (the watched folder's question).
    virtual void ImportDrawingAgain(const wxString& drawing);
    // The save dialog of a new program (empty: cancelled), the built-in
    // editor (true when the file was written) and the external editor
    // (true when it ran).
    virtual wxString ChooseNewNcFile();
    virtual bool RunProgramEditor(const wxString& path, bool createNew);
    virtual bool RunExternalEditor(const wxString& editor, const wxString& path);
    // The problem description (false: cancelled), the support package, the
    // maintenance warning (true: entered) and the about box's modal run.
    virtual bool AskProblemDescription(wxString& description);
    virtual bool CreateSupportPackage(const wxString& request);
    virtual bool AskMaintenance();
    virtual void ShowAboutDialog(AboutDialog& dialog);

private:
    struct PeripheryState;
    struct PeripheryDeleter {
        void operator()(PeripheryState* state) const;
    };
    std::unique_ptr<PeripheryState, PeripheryDeleter> m_periphery;
    PeripheryState& Periphery();
    void BindPeripheryEvents();
    // --- end of periphery ---


protected:
    // Seams for tests: the file chooser and the run-from question.
    // Empty: cancelled.
    virtual wxString ChooseNcFile();
    // 0 cancel, 1 start at once, 2 retract and approach, 3 reset the cursor;
    // feed and rapid as the dialog gives them.
    virtual int AskRunFrom(int flags, double& feed, bool& rapid);

private:
    // Construction, in order.
    void CreateMachines(SimulationClock* clock);
    void CreateLayout();
    wxPanel* CreateProgramPage(wxNotebook* book);
    wxPanel* CreateJogPage(wxNotebook* book);
    wxPanel* CreateDiagnosticsPage(wxNotebook* book);
    wxPanel* CreateCustomPage(wxNotebook* book);
    void CreateMenus();
    void CreateStatusBarFields();
    void BindEvents();

    // Handlers.
    void OnMenuFileOpen(wxCommandEvent& event);
    void OnMenuFileClose(wxCommandEvent& event);
    void OnMenuRecent(wxCommandEvent& event);
    void OnMenuExit(wxCommandEvent& event);
    void OnOnlineHelp(wxCommandEvent& event);
    void OnStartToggle(wxCommandEvent& event);
    void OnCodeListLine(wxListEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnTimer1(wxTimerEvent& event);
    void OnTimer2(wxTimerEvent& event);

    // Run state helpers.
    void SetRunButton(int mode, bool enabled);
    void ShowRunError();
    void UpdatePositions();
    void SaveAtClose();

    GCodeParser m_parser;
    ToolpathPreview m_preview;
    std::unique_ptr<Simulation> m_simulation;
    std::unique_ptr<RealMachine> m_realMachine; // when a controller is connected
    BackEnd* m_backEnd = nullptr; // the current machine (the simulation in demo mode)
    std::unique_ptr<PrgExecState> m_prgState;
    RecentFiles* m_recentFiles = nullptr; // submenu, owned by the menu bar
    wxTimer m_timer1;
    wxTimer m_timer2;

    // Windows (children of the frame; plain pointers).
    wxNotebook* m_notebook = nullptr;
    TextDisplay* m_programList = nullptr;
    MessageList* m_messageList = nullptr;
    MessageMirror* m_messageMirror = nullptr;
    std::array<wxStaticText*, DisplayAxes> m_position{};
    std::array<wxStaticText*, DisplayAxes> m_jogPosition{};
    wxStaticText* m_modeText = nullptr;
    wxStaticText* m_lineText = nullptr;
    wxToggleButton* m_startButton = nullptr;
    wxButton* m_stopButton = nullptr;
    wxButton* m_rewindButton = nullptr;

    bool m_demoMode = false;
    bool m_rebuildRunning = false;
    bool m_rebuildRequested = false;
    bool m_closing = false;
    int m_selectedLine = 0;
    double m_resumeFeed = 0.0;
    double m_estimatedTime = 0.0; // ms
    double m_operatingSeconds = 0.0;
    int m_lastCursor = -1;
    int m_estopState = 0; // BackEnd::GetEstopState at the last tick
};
