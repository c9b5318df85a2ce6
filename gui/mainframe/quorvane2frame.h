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
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <wx/frame.h>
#include <wx/iconbndl.h>
#include <wx/timer.h>

#include "gui/camera/camdisplay.h"
#include "gui/mainframe/machinegate.h"
#include "gui/mainframe/manualchecks.h"
#include "gui/mainframe/motionstate.h"
#include "gui/mainframe/startupprompts.h"
#include "gui/preview/previewsettings.h"
#include "interp/gcodeparser.h"
// pages, status and coordinate displays
#include <limits>
#include <wx/datetime.h>
#include <wx/imaglist.h>
#include "gui/mainframe/mainpages.h"
#include "gui/mainframe/pagesguihost.h"
#include "gui/mainframe/statusdisplay.h"
#include "gui/mainframe/ticktimer.h"
#include "gui/panels/coorddisplay.h"
#include "machine/machinetimer.h"

class ConfigDialog;
class CalcDrive;
class AboutDialog;
class ParaFile;
class ProgUpdate;
class wxFileDialog;
namespace platform {
class VideoDeviceOps;
}
class ConstruCamDialog;
class CamDisplay;
class CamView;
class VideoCam;
class CoordDialog;
class Transformation;
class RotateDialog;
class RotationRun;
class BackEnd;
class ConnectionNotice;
class InformeDialog;
struct RunEnd;
class GCodeGrafic;
class HardKeyEvent;
class HotkeyTarget;
class RCEvent;
class USB_HandWheel;
class wxCheckListBox;
class wxFileSystemWatcherEvent;
class wxListCtrl;
class wxMenuBar;
struct ToolChangeChoice;
class MdiDialog;
class wxMouseEvent;
class wxSizer;
class wxStaticBoxSizer;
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
class wxBookCtrlEvent;
class wxIdleEvent;
class wxActivateEvent;
class wxMouseEvent;

class Quorvane2Frame : public wxFrame, public CamDisplayHost {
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
        ID_MENU_IMPORT_DRAWING,
        ID_MENU_IMPORT_SETTINGS,
        ID_MENU_EXPORT_SETTINGS,
        ID_MENU_CONFIG_MACHINE,
        ID_MENU_OFFSETS,
        ID_MENU_TOOLS,
        ID_MENU_HARDWARE,
        ID_MENU_CAMERAS,
        ID_MENU_HOTKEYS,
        ID_MENU_MACROS,
        ID_MENU_LANGUAGE,
        ID_MENU_CALIB_PWM,
        ID_MENU_AXIS_COMPENSATION,
        ID_MENU_SPINDLE_MAPPING,
        ID_MENU_GUI_SETTINGS,
        ID_MENU_MODBUS,
        ID_MENU_PROGRAM_UPDATE,
        ID_MENU_LOGFILE_OPTIONS,
        ID_MENU_FACING_WIZARD,
        ID_RECENT_FIRST = wxID_FILE1
    };
    static constexpr int Timer1Ms = 40;
    static constexpr int Timer2Ms = 1000;
    static constexpr int DisplayAxes = 4;
    // The close waits for a busy machine at most this long.
    static constexpr int CloseWaitSteps = 20;
    static constexpr int CloseWaitStepMs = 500;
    // After that wait the machine is stopped and waited for once more, at
    // most this many steps of CloseWaitStepMs.
    static constexpr int CloseStopWaitSteps = 10;

    // `clock`: time base of the simulated machine (null: real time; tests
    // pass a fast clock).  The machine's worker is started here.
    // `cameraDevices`: the video devices of the camera object (null: the
    // system's; tests pass a fake device layer).
    explicit Quorvane2Frame(SimulationClock* clock = nullptr,
                            std::shared_ptr<platform::VideoDeviceOps> cameraDevices = nullptr);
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
    bool IsRebuildRunning() const { return m_rebuildRunning; }
    // The estimated run time from `line` on, ms (the whole program's for
    // line 0 or 1); below 0 none.
    double EstimateFromLine(int line) const;
    // Executed blocks of the last preview pass, and whether it stopped at the
    // bound of a program that may loop.
    long long GetRebuildBlocks() const { return m_rebuildBlocks; }
    bool IsPreviewIncomplete() const { return m_previewIncomplete; }
    // The bound of a preview pass: executed blocks and path elements.
    void SetPreviewBounds(long long blocks, long segments);
    static long long DefaultPreviewBlockLimit();
    static long DefaultPreviewSegmentLimit();
    // Prints the work offsets a program uses (bit n = offset n, 0 G53).
    void ShowOffsetsUsed(unsigned mask);
    // The text of ShowOffsetsUsed: bit 7 the temporary offset, 0x8000 the
    // offset `activeOffset` (0..6) active at the start.
    static wxString OffsetsUsedText(unsigned mask, int activeOffset);
    // The NC program files of the open and save dialogs.
    static wxString NcProgramWildcard();
    // The folder "Open NC-File..." starts in: the one remembered, or the
    // user's home when none is (or it is gone).
    static wxString NcFileFolder(const wxString& remembered);
    void CloseNcFile();

    // --- run control --------------------------------------------------------
    void OnStartButton();
    void OnStopButton();
    void OnRewind();
    // Back to line 1: the list, the live trace, the run state, the start
    // line and the progress display.
    void Rewind();
    // The readiness of a start: homing (or its question), the machine's
    // safety state, the range errors of the last preview; false refuses.
    bool StartReadiness();
    // The program file that was opened (before a conversion); empty when
    // none is loaded.
    const wxString& GetOpenedNcFile() const { return m_openedNcFile; }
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
    // Timer1 ticks running now: 1 inside a tick (a modal box opened there
    // runs a nested event loop whose ticks are refused), 0 between ticks.
    int GetTimer1Depth() const { return m_timer1Depth; }
    // The ticks the 40 ms timer itself has delivered (not the calls of
    // Timer1Tick from elsewhere).
    long GetTimer1TickCount() const { return m_timer1TickCount; }
    // The "Connection Problem" notice while the controller link is bad;
    // null otherwise.
    InformeDialog* GetConnectionNotice() const;
    // The one-time start-up checks have run: a received file (spool mode)
    // is loaded only from then on, by the timer or at an idle moment.
    bool HaveStartupChecksRun() const { return m_startupChecksRan; }
    // Called by the application's idle handler: the 40 ms timer counts its
    // ticks from here to the next idle wake-up.
    void ResetIdleWakeCounter() { m_timer1Ticks = 0; }

private:
    // The steps of one tick once its guards have passed.
    void Timer1Steps(BackEnd* be);
    // The end of a program run seen by the tick (not an MDI run).
    void EndProgramRun(const RunEnd& end);
    // A prompt the worker paused for (`st` its state): shown with the timer
    // stopped and the input off, then the machine continues or stops.
    // False when there is none.
    bool ShowMachinePrompt(BackEnd* be, int st);
    int m_timer1Depth = 0; // Timer1Tick executions running (0 or 1)
    int m_timer1Ticks = 0; // ticks since the last idle pass; the idle wake-up after two
    bool m_previewDrewAtIdle = false; // the last idle pass drew the 3-D view
    long m_timer1TickCount = 0;
    // Whether idle processing is to run after each tick, not only after two.
    bool IdleAfterEveryTick(BackEnd* be) const;
    // Made at the first tick; shared only so that the frame's other files
    // need not see its type.
    std::shared_ptr<ConnectionNotice> m_connectionNotice;

public:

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
    // The position field of `axis` on the "Program" page.
    wxTextCtrl* GetPositionText(int axis) const;
    wxToggleButton* GetStartButton() const { return m_startButton; }
    // The 3-D preview on the "Program" page: the level-0 stage every
    // rebuild runs the whole program into.
    GCodeGrafic* GetPreview() const { return m_preview; }
    int GetSelectedLine() const { return m_selectedLine; }
    double GetOperatingSeconds() const { return m_operatingSeconds; }

    // --- startup (mainframe_startup.cpp, mainframe_close.cpp) ---
    // The dialogs of the machine connection and the close; the frame starts
    // with the windowless answers of StartupPrompts, the program installs
    // the real dialogs.
    void SetStartupPrompts(std::shared_ptr<StartupPrompts> prompts);
    StartupPrompts& GetStartupPrompts() { return *m_startupPrompts; }
    // The connection loop ("Hardware problem", "Network problem", the
    // hardware selection), then the real machine or demo mode.
    // `interactive` false opens the hardware selection first.
    StartupConnectResult ConnectMachine(bool interactive);
    // The driver's pending adapter error: NetworkUsable, NetworkDemoMode or
    // NetworkQuit (the window was asked to close).
    int CheckNetworkAdapter();
    // The same for a driver error `code` with its `text`: only "no network
    // adapter" (-11) asks "Network problem"; Cancel closes the window, with a
    // power-off button it runs in demo mode instead.
    int CheckNetworkError(int code, const wxString& text);
    // Closes the banner window of the start-up.
    void CloseStartupSplash();
    // True once the close has been accepted (also when asked for during the
    // start-up).
    bool IsClosing() const { return m_closing; }
    // A close asked for while a handler of the window waits below it (see
    // CloseMustWait): it goes on from Timer1 once that handler has returned.
    bool IsCloseDeferred() const { return m_closeDeferred != 0; }
    // The program is asked to end (a termination signal, a system shutdown):
    // a running program or macro stops as the Stop button stops it (its stop
    // macro included) and the window closes, with or without a power-off
    // button.  Deferred as any close is while a handler waits below it.
    void CloseAtTermination();
    // Whether the window must not be destroyed now: a handler waits below the
    // current event (a preview rebuild, a drawing import, the search of a
    // run from a line, or any nested loop: a modal dialog, a progress
    // window's or an importer's yield).  GUI thread.
    bool CloseMustWait() const;
    // A start that ended before it was through: the close keeps the main
    // window's stored place and size (the window may not have taken them
    // yet).  Window thread.
    void KeepStoredGeometryAtClose() { m_keepStoredGeometry = true; }
    // 0 open, 1 power-off requested, 2 close accepted, 3 shut down.
    int GetCloseState() const { return m_closeState; }
    // The power-off button ("PowerButtonShow"): runs the shutdown macro; the
    // window closes from Timer1 once the machine is idle.
    void OnPowerOffButton(wxCommandEvent& event);
    // Timer1's part of the start-up and the power-off: closes the banner
    // window, and the window itself once the shutdown macro of the power-off
    // has ended or a deferred close may go on (neither while CloseMustWait);
    // true when the tick has nothing more to do.
    bool StartupCloseTick();
    // The shutdown macro "Shutdown.txt" as an MDI line, when it exists in
    // the macro folder; true when started.
    bool StartShutdownMacro();
    // "Maintenance required" when the maintenance interval has passed (the
    // start-up checks and the close); Yes clears the interval and, with
    // "MaintDsiplayPdf", opens the instructions "MaintPdfName".
    void MaintenanceReminder();
    // The 3-D view shows the surface map while it is on, else no surface.
    void UpdateSurfaceDisplay();
    // The close's wait for the machine: at most `bound` steps of
    // CloseWaitStepMs, answering the prompts of a running macro meanwhile;
    // whether the machine came to rest.
    bool WaitForMachineAtClose(BackEnd* be, int bound = CloseWaitSteps);
    // The Stop button's stop, when the machine is in one of `states`
    // (BackEnd state bits): the button's while it is busy, the close's also
    // while a program waits in a pause (its stop macro follows in the
    // worker).
    void StopRun(BackEnd* be, int states);
    // The close that CloseMustWait deferred, once nothing waits below it
    // any more (from the tick, or queued at the end of a rebuild).
    void GoOnWithDeferredClose();
    // Ends the pendant and its reader thread (it calls the current machine
    // and posts to this window); before the machines or their I/O go.
    void EndPendant();

    // The real machine made current after the connection loop found the
    // controller; false (modules closed) when its inputs and outputs cannot
    // be opened.
    bool ConnectRealMachine();
    // After every connection, on either machine: the I/O list, the soft
    // limits of the soft-limit box, the "G49" and "THC" toggles and the
    // offsets applied to the machine now current.
    void ApplyConnectedMachine();
    // The end of every connection to the real machine, made through the
    // connection loop or again by the machine itself after a lost link:
    // "Hardware connected", the tower light sent again, every axis to be
    // homed again with output 27 off.
    void MachineConnected();
    // True once the start-up checks may run (the 3-D view has drawn its
    // first picture, or cannot draw at all).
    bool IsReadyForStartupChecks() const;
    // The window's size before a saved one applies: fitted to its pages, at
    // least 1024 x 600, within the display's work area, centred on it.
    void FitDefaultSize();
    // Its rule: the least size `min` and the size `size` (both as fitted)
    // on a display work area of `area`.
    static void DefaultSizeOnArea(const wxSize& area, wxSize& min, wxSize& size);
    // "Quorvane2 Main Screen".
    static wxString MainScreenTitle();
    // The program's own icon in the sizes a desktop asks for (empty when
    // neither its file nor the icon theme has it).
    static wxIconBundle ProgramIcons();

private:
    bool m_startupChecksRan = false; // StartupChecks has run once
    bool m_syncedSim = false;        // the "Sim" view took over a view once

public:

    // --- pages (mainframe_pages.cpp, mainframe_status.cpp, mainframe_coords.cpp) ---
    // The pages' controls and ids (MainPages), the control registry and its
    // host with the hooks the other handlers fill in.
    MainPages& GetPages() { return *m_pages; }
    GUI_Handler* GetGuiHandler() const { return m_gui.get(); }
    PagesGuiHost& GetGuiHost() { return *m_guiHost; }
    // The end of construction: jog lists, offset names, replaced feed and
    // speed, tool length, offsets, the counters of the 1 s timer.
    void InitPageDisplays();
    // The status displays: the e-stop reaction and the traffic light, the
    // maintenance mode, the modal codes (status field 4), the progress
    // (fields 1..3 and the left panel's "Line n of m"; kind 1 estimated, 2
    // elapsed time, -1 the user field only, else cleared), the
    // alarm lamps and the Diagnostics page; the 1 s step.
    void UpdateEstop();
    void SetMaintenanceMode(bool on);
    void ShowModalCodes();
    void UpdateProgress(int line, int total, int kind);
    // The progress and time fields and the line counter as shown, to be put
    // back as they were.
    struct ProgressView {
        wxString progress, time, line;
    };
    ProgressView GetProgressView() const;
    void SetProgressView(const ProgressView& view);
    // The status bar's line and time fields for an MDI run of `lines` lines
    // started at `start`: at its start, and once it has ended.
    void ShowMdiProgress(int lines, bool ended, const wxDateTime& start);
    void UpdateIoLists();
    void UpdateStatusDisplays(); // the display steps of one 40 ms tick
    void StatusSecondTick();     // the 1 s step (operating hours, lubrication)
    StatusLogic& GetStatusLogic() { return *m_statusLogic; }
    MachineTimer* GetMachineTimer() const { return m_machineTimer.get(); }
    void SetDiagnosticsShown(bool shown) { m_diagnosticsShown = shown; }
    // Coordinate displays and work offsets.
    void UpdateCoordValues();
    double GetActualFeed();
    double GetActualSpindle();
    void GetWorkPosition(AxisVector* out);
    void OnCoordSystemChoice(wxCommandEvent& event);
    void OnCoordMode(int offsetNumber);
    void OnLengthCompToggle(wxCommandEvent& event);
    void ApplyLengthComp();
    void UpdateOffset(bool force);
    // The coordinate system the displays show (its number, 0 for G53): the
    // state's, but while the approach of a run from a line moves in machine
    // coordinates, the one the program works in at the chosen line.
    int ShownCoordSystem(const MachineState& state, const Transformation** trans) const;
    void UpdateOffsetNames();
    void ResetAxis(int axis);
    void OnZeroAxisButton(wxCommandEvent& event);
    void OnCoordDoubleClick(wxMouseEvent& event);
    // Opens "Enter Coordinate" for `axis` (0..8) with `prefill`; the frame's
    // double-click handler calls it.  Virtual: the tests answer it.
    virtual bool AskCoordinate(wxWindow* field, const wxString& prefill, double* value, bool* relative);
    // Centres "Enter Coordinate" on the double-clicked text field and puts
    // `prefill` into it, selected, so that typing replaces it.
    static void PrepareCoordDialog(CoordDialog& dlg, wxWindow* field, const wxString& prefill);
    void ChangeOffsetTo(const AxisVector& offset);
    void RebuildIfOffsetsChanged();
    void ApplyReplacedFeedAndSpeed();
    // Builds the axis rows of the four coordinate displays for the axes in
    // use and shows their info rows (the machine-type adaptation calls it).
    void BuildCoordRows();
    CoordDisplay* GetActiveCoordDisplay() const { return m_activeCoordDisplay; }
    void SetActiveCoordDisplay(int page);

private:
    // The "Status" box of "Program", "Jog/Setup" and "Custom": the alarm
    // lamps and the status picture (the picture first on "Jog/Setup"); the
    // page adds what else its box holds into the returned sizer.
    wxStaticBoxSizer* CreateStatusBox(int page, wxWindow* parent);
    wxSizer* CreateCoordBlock(int page, wxWindow* parent);
    wxSizer* CreateAlarmPair(int page, wxWindow* parent);
    wxStaticBitmap* CreateStatusBitmap(int page, wxWindow* parent);
    void CreateFunctionToggles(int copy, wxWindow* parent, wxFlexGridSizer* grid, bool ledFirst);
    wxTextCtrl* CreateToolDisplay(int copy, wxWindow* parent, int minWidthDlu);
    wxSizer* CreateSoftLimitPair(int index, wxWindow* parent, int orient);
    void FinishPages();
    // Widens (never narrows) the window and raises its minimum size to what
    // the fullest notebook page needs now; called whenever rows or buttons
    // of the pages were shown or hidden.
    void FitFrameToPages();
    void RegisterPageControls();
    void CreateCoordDisplays();
    void BindPageEvents();
    void SetTypedStepValidator();

    std::unique_ptr<MainPages> m_pages;
    std::unique_ptr<PagesGuiHost> m_guiHost;
    std::unique_ptr<GUI_Handler> m_gui;
    std::array<std::unique_ptr<CoordDisplay>, 4> m_coordDisplays;
    CoordDisplay* m_activeCoordDisplay = nullptr;
    std::unique_ptr<wxImageList> m_jogIcons;
    std::unique_ptr<wxImageList> m_macroIcons;
    std::unique_ptr<StatusLogic> m_statusLogic;
    std::unique_ptr<MachineTimer> m_machineTimer;
    wxDateTime m_runTime;
    bool m_diagnosticsShown = false;
    double m_shownFeed = 0.0;
    double m_shownSpindle = 0.0;
    double m_shownThird = std::numeric_limits<double>::quiet_NaN();
    double m_shownLoad = std::numeric_limits<double>::quiet_NaN();
    int m_shownTool = 0;
    int m_lastWorkOffset = -1;
    bool m_lastTransformed = false;
    bool m_isPlasma = false;
    bool m_hasSpindleLoad = false;

protected:
    // Seams for tests: the file chooser and the run-from question.
    // Empty: cancelled.
    virtual wxString ChooseNcFile();
    // 0 cancel, 1 start at once, 2 retract and approach, 3 reset the cursor;
    // feed and rapid as the dialog gives them.
    virtual int AskRunFrom(int flags, double& feed, bool& rapid);
    // The options dialog of the ConstruCAM program conversion.
    virtual ConstruCamDialog& ProgramFilterDialog();
    // One step of the bounded wait for a busy machine at the close.
    virtual void SleepAtClose(int ms);
    // Milliseconds of a steady clock: when the preview rebuild lets the
    // window answer.
    virtual int64_t RebuildClockMs();
    // Milliseconds of a steady clock: how long after a Stop the run toggle
    // is clicked.
    virtual int64_t ClickClockMs();
    // The window's menu entries inside its own waits: refused (the gate's
    // table), see mainframe_gate.cpp.
    bool TryBefore(wxEvent& event) override;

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
    // The user's status field, as wide as its text needs.
    void ShowStatusUser(const wxString& text);
    // "File loaded: <path>" in the status bar's first field, empty path:
    // none; a path too long for the field keeps "File loaded:" and the file
    // name whole and shortens its folder (again at each size change).
    void ShowStatusFile(const wxString& path);
    void FitStatusFile();
    wxString m_statusFile; // the path the status bar names
    // Entries of the menu bar without a command in this build.
    std::vector<int> m_menuWithoutCommand;
    bool m_startupMacroDone = false; // "Startup.txt" has run (no new run)
    void BindEvents();
    // The 3-D preview (mainframe_preview.cpp): created in the Program page's
    // view box with the GUI settings, drawn from idle time.
    wxWindow* CreatePreview(wxWindow* parent);
    void DestroyPreview();
    void OnPreviewIdle(wxIdleEvent& event);

    // Handlers.
    void OnMenuFileOpen(wxCommandEvent& event);
    void OnMenuFileClose(wxCommandEvent& event);
    void OnMenuRecent(wxCommandEvent& event);
    void OnMenuQuit(wxCommandEvent& event);
    void OnOnlineHelp(wxCommandEvent& event);
    void OnStartToggle(wxCommandEvent& event);
    void OnCodeListLine(wxListEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnTimer1();
    void OnTimer2(wxTimerEvent& event);

    // Run state helpers.
    void SetRunButton(int mode, bool enabled);
    void ShowRunError();
    void UpdatePositions();
    void SaveAtClose();

    GCodeParser m_parser;
    // The preview is a child window of the Program page; it refers to
    // m_previewSettings and is deleted first (DestroyPreview).
    GCodeGrafic* m_preview = nullptr;
    PreviewSettings m_previewSettings; // the preview's copy of guiParameters
    std::unique_ptr<Simulation> m_simulation;
    std::unique_ptr<RealMachine> m_realMachine; // when a controller is connected
    BackEnd* m_backEnd = nullptr; // the current machine (the simulation in demo mode)
    std::unique_ptr<PrgExecState> m_prgState;
    RecentFiles* m_recentFiles = nullptr; // submenu, owned by the menu bar
    TickTimer m_timer1; // its ticks wake idle processing only as Timer1Tick asks
    wxTimer m_timer2;

    // Windows (children of the frame; plain pointers).
    wxNotebook* m_notebook = nullptr;
    TextDisplay* m_programList = nullptr;
    MessageList* m_messageList = nullptr;
    MessageMirror* m_messageMirror = nullptr;
    wxStaticText* m_modeText = nullptr;
    wxStaticText* m_lineText = nullptr;
    wxToggleButton* m_startButton = nullptr;
    wxButton* m_stopButton = nullptr;
    wxButton* m_rewindButton = nullptr;

    bool m_demoMode = false;
    bool m_rebuildRunning = false;
    bool m_rebuildRequested = false;
    bool m_rebuildAbort = false;     // a close asked the running rebuild to end
    long long m_rebuildBlocks = 0;
    long long m_previewBlockLimit = DefaultPreviewBlockLimit();
    long m_previewSegmentLimit = DefaultPreviewSegmentLimit();
    bool m_previewIncomplete = false;
    bool m_closing = false;
    int m_closeDeferred = 0;         // 1 close, 2 forced close once nothing waits below it
    bool m_keepStoredGeometry = false;
    int m_selectedLine = 0;
    wxString m_openedNcFile; // the opened program file (before a conversion)
    double m_resumeFeed = 0.0;
    double m_estimatedTime = 0.0; // ms; below 0 none (a program that failed)
    // The preview's seconds before each line of the program (-1: not run).
    std::vector<float> m_lineStartTimes;
    double m_operatingSeconds = 0.0;
    int m_lastCursor = -1;
    // A run from a chosen line: the line shown until the machine has left
    // the line it stood on at the start (the approach move), else 0.
    int m_runFromShown = 0;
    int m_cursorAtStart = 0;
    // The coordinate system of the program at the chosen line (the state's
    // own transformation), shown during that approach.
    const Transformation* m_runFromSystem = nullptr;
    int m_runFromSystemNumber = 0;
    int m_estopState = 0; // BackEnd::GetEstopState at the last tick
    // The last Stop given by the run toggle (ClickClockMs), or -1: a click
    // that follows it within the double-click time, or while the stop still
    // ends, is no Start.
    int64_t m_stopClickMs = -1;

    // --- startup (mainframe_startup.cpp, mainframe_close.cpp) ---
    std::shared_ptr<StartupPrompts> m_startupPrompts = std::make_shared<StartupPrompts>();
    int m_closeState = 0;

public:
    // --- motion (mainframe_jog.cpp, mainframe_home.cpp, mainframe_override.cpp,
    // mainframe_spindle.cpp, mainframe_mdi.cpp, mainframe_moves.cpp) ---
    int GetManualAction() const;
    MotionState& GetMotion() { return *m_motion; }
    // Jogging: one entry for buttons, hot keys and the camera window.
    // speedIndex -1: the current jog speed; axis2 -1: one axis.
    void Hotkey_JogStart(int axis, bool positive, int speedIndex, int axis2, bool positive2);
    void Hotkey_JogStop();
    // A jog button pressed (true) or released/left (false).
    // `id` is the window id of one of the pages' jog buttons (MainPages).
    void JogButton(int id, bool down);
    // Whether the pointer is over the jog button `id` (tests answer it).
    virtual bool IsMouseOverJogButton(int id);
    double JogSpeedOfIndex(int index) const;
    void StepJogSpeed(int index);
    void SelectJogSpeed(int position);
    void SelectJogStep(int index);
    void SetJogStepText(const wxString& text);
    void UpdateJogSpeedDisplay();
    bool GetJogParameters(double& step, double& speed, int axis, int range) const;
    // Fills the jog speed and step lists of "Jog/Setup" from the machine
    // parameters and applies the remembered speed and step.
    void FillJogLists();
    // The jog speed and step lists at least as tall as all their rows.
    void FitJogLists();
    // The jog speed, step, "round position" and move-axes choice from the
    // GUI settings (at construction, before the lists are filled) and back
    // into them; saving writes "GuiSettings.txt" and says whether it could.
    void RestoreJogSettings();
    bool SaveJogSettings();
    // Shows the jog buttons of the axes in use (Z..W) with their letters.
    void ShowJogButtons();
    void EnableJogging();
    bool IsJogEnabled() const;
    void OnAbortOrFeedHold();
    // Escape in the window (when no hot key took it): every manual move
    // (jog, direct move, move to zero, homing, MDI) stops; false when none
    // runs and the key goes on.
    bool OnEscapeKey();
    void OnFeedResume();
    void RequestDoorUnlock();
    // Homing.  axis < 0: all axes.
    void StartHoming(int axis);
    bool CheckHoming(bool continueAfterAnswer);
    bool CheckMachineReady(bool allowMaintenance, bool allowDoorJog);
    // The questions of homing (tests answer them): the confirmation of one
    // axis (true = OK) and the homing question.
    virtual bool ConfirmAxisHoming(const wxString& axisLetter);
    virtual HomingAnswer AskHomingQuestion();
    // Overrides and jog speed steps.
    void SetFeedOverride(double percent);
    void SetSpindleOverride(double percent);
    void SetThirdOverride(double percent);
    void FeedOverrideUp();
    void FeedOverrideDown();
    void SpindleOverrideUp();
    void SpindleOverrideDown();
    void ThirdOverrideUp();
    void ThirdOverrideDown();
    void JogSpeedUp();
    void JogSpeedDown();
    void SetJogSpeedFromRemote(double speed);
    double GetFeedOverride() const;
    double GetSpindleOverride() const;
    double GetThirdOverride() const;
    // Spindle, coolant and torch height: type 3, 4, 7 or 8.
    void ToggleSpindleOrCoolant(int type);
    void ToggleThc();
    void SetThcEnable(bool on);
    void UpdateSpindleButtons();
    void UpdateCoolantButtons();
    void UpdateThcButtons();
    // "Auto volt": the automatic arc voltage of the current machine.
    void SetAutoVolt(bool on);
    // "Set as 100%": the machine takes the third override into its nominal
    // arc voltage; the override goes back to 100.
    void AcceptThirdOverride();
    // MDI: StartMacro runs a line now; ExecuteMdiCommand runs an operator's
    // line as the manual action MDI (queued while one runs).
    void StartMacro(const wxString& line);
    // "CALL" of the macro file `name` of the macro folder when it exists;
    // false (nothing started) without it or without a machine.
    bool StartMacroFile(const wxString& name);
    void ExecuteMdiCommand(const wxString& line);
    void StopMdiCommand();
    // Stops the MDI run and drops the lines still queued.
    void AbortMdi();
    // Drops the MDI lines still queued (the run goes on).
    void DropQueuedMdiLines();
    void OpenMdi();
    MdiDialog* GetMdiWindow() const;
    // The parent of a notice or question of the window: the MDI window
    // while it is shown (it stays on top, and would hide one under it),
    // else the main window.
    wxWindow* GetNoticeParent();
    // Direct moves (machine coordinates).
    void DirectMove(bool start, const AxisVector& target);
    // The end of a jog or direct move, however it came (stop, lost focus,
    // reached or refused target): the move toggles are released and the
    // controls given back.
    void EndManualMove();
    void OnParkPos();
    void OnZeroPos();
    void OnMoveToCamera(bool toCrosshair);
    void OnMoveToZero(int axis);
    // The lift after zeroing an axis: a move of its own (manual action 1),
    // refused while another runs or when it crosses the keep-out area.
    bool StartZeroLift(const AxisVector& target);
    // --- rotation: the dialog's result carried out in order -----------------
    // The G68/G69 line runs first; the stepped rotary axes move to their
    // targets (machine coordinates) once it has ended.
    void ApplyRotation(const RotationRun& run);
    // Shows the rotation dialog modally; virtual: the tests answer it.
    virtual int ShowRotationDialog(RotateDialog& dlg);
    // From the timer: starts the pending axis move once nothing else runs.
    void RotationTick();
    std::shared_ptr<RotationRun> m_rotationRun; // GUI thread: the rotation under way

private:
    // Binds the pages' jog, move, override, spindle, coolant, THC, homing
    // and MDI controls and fills the registry host's hooks.
    void BindMotionEvents();
    void BindJogButton(wxWindow* button);
    void OnHomeAxisButton(wxCommandEvent& event);
    // The end of manual actions, once per 40 ms tick; true while an MDI run
    // owns the tick.
    bool ManualActionTick();
    bool CheckUserRight(int right, bool silent);
    void ApplyFeedOverride(double percent);
    void ShowToggle(wxToggleButton* button, bool on);
    void OnJogMouse(wxMouseEvent& event);
    void OnOpenMdi(wxCommandEvent& event);
    void OnRotationButton(wxCommandEvent& event);
    // The work offset and modes before an MDI line, and their return when
    // the machine refused the line (its error, not the operator's stop):
    // a refused line leaves no modal state behind.
    void NoteMdiModalState();
    void UndoRefusedMdiLine();
    void EndMdiRun();
    std::unique_ptr<MotionState> m_motion = std::make_unique<MotionState>();

public:
    // --- periphery: input events, rights, tool change, user macros, I/O
    // list, watched folder, teach-in, service (mainframe_input.cpp,
    // mainframe_rights.cpp, mainframe_tools.cpp, mainframe_macros.cpp,
    // mainframe_iolist.cpp, mainframe_watch.cpp, mainframe_teach.cpp,
    // mainframe_service.cpp) ---
    enum : int {
        ID_MENU_LOGIN = wxID_HIGHEST + 700,
        ID_MENU_LOGOUT,
        ID_MENU_USERS,
        ID_MENU_CREATE_NC,
        ID_MENU_SUPPORT,
        ID_MENU_USER_MANUAL,
        ID_MENU_REFERENCE_MANUAL,
        ID_MENU_ABOUT,
    };
    // What the hot keys, the handset and the pendants drive: the frame's own
    // operations behind the input interface.
    HotkeyTarget& GetHotkeyTarget();
    // Pendants: the probe of the USB devices (tests pass their own maker of
    // driver k), the device's events, the handwheel jog mode.
    using PendantFactory = std::function<std::unique_ptr<USB_HandWheel>(int k, wxEvtHandler* owner)>;
    void SetPendantFactory(PendantFactory factory);
    void DetectHandwheel();
    USB_HandWheel* GetPendant() const;
    void OnRCEvent(RCEvent& event);
    void OnHardKey(HardKeyEvent& event);
    // Enters (true) or leaves the handwheel jog action; true when it did.
    bool HandwheelMode(bool on);
    void LeaveHandwheelMode();
    // The three "User function" buttons (GUI ids 48..50) from the hot-key
    // table: shown with their function's name, hidden without one.
    void UpdateFunctionButton(int button, int guiId);
    void UpdateFunctionButtons();
    // The jog step a pendant sets (0: continuous).
    void SetJogStep(double step);
    double GetJogStep() const;
    // Start and stop as the start toggle does; rewind.
    void ToggleStartFromGui();
    // The run toggle's click (also the hot key's): Stop while a program
    // runs, else Start, unless the click belongs to a Stop just given.
    void ToggleRun();
    bool StopClickStillCounts();
    void RewindFromGui();
    // Modal dialogs: input devices and hot keys are off while one is open
    // (nesting counted).
    void SuspendInput();
    void ResumeInput();
    int GetInputSuspendCount() const;
    // The rights check made where an action runs (with the rights message).
    bool CheckActionRight(int right);
    // Menu entries and guarded controls by the logged-in user's rights.
    void UpdateAccessRights();
    // False for the menu entries whose commands come with their settings
    // dialogs: they are shown, but stay disabled whatever the rights say.
    bool HasMenuCommand(int id) const;
    // "Hardware...": the hardware selection, then the controller connected
    // again (or demo mode), homing forgotten, the start-up macro run.
    void OnMenuHardware(wxCommandEvent& event);
    // "Macros...": the macro folders and macros; the user macros and the
    // loaded program follow what was changed.
    void OnMenuMacros(wxCommandEvent& event);
    // "CALL \"Startup.txt\"" on the current machine once the emergency stop
    // is released: once a run, or at every release with "StartupOnEsRel".
    // Without the macro file there is nothing to run.
    void RunStartupMacro();
    bool IsStartupMacroDone() const { return m_startupMacroDone; }
    // The default F, S and V words of the "Real" machine state from the
    // general parameters ("DefaultFeed", "DefaultRPM", the mean THC volts).
    void SetMachineDefaults();
    // Double click on a status picture: connects a lost controller again
    // (or tries the hardware of a demo-mode start that saw no state yet).
    void OnReconnect(wxMouseEvent& event);
    // The window losing the focus stops a running jog.
    void OnActivate(wxActivateEvent& event);
    // Idle work: the display of an attached pendant.
    void HandwheelIdle();
    // The network handset of the hot-key table leaves its mode (with
    // `keepModes` its modes 4 and 5 stay), before the window moves the
    // machine itself.
    void DeactivateHandset(bool keepModes);
    void OnUserChanged();
    void OnMenuLogin(wxCommandEvent& event);
    void OnMenuLogout(wxCommandEvent& event);
    void OnMenuUsers(wxCommandEvent& event);
    // Setting the work offset from the camera crosshair (its right first).
    void OnSetOffsetToCamera() override;

    // Manual tool change: the dialog's "Execute" carried out on the current
    // machine; the number-only change waits for the machine at most
    // `waitSteps` x 10 ms.  The number-only change is refused (by the gate)
    // unless the machine is idle; false then.
    void OnToolChange(wxCommandEvent& event);
    bool ChangeToolNumberOnly();
    void SetToolChangeWaitSteps(int steps);
    // Lines waiting behind the running MDI line.
    size_t GetQueuedCommandCount() const;

    // User macros: the "User Macros" box of the Custom page.
    void UpdateUserMacroList();
    void EnableUserMacroButtons();
    // Enables them anew once the safety, manual-action or run state changed.
    void UpdateUserMacroButtons();
    void OnUserMacroSelected(wxListEvent& event);
    void OnUserMacroDeselected(wxListEvent& event);
    void OnUserMacroActivated(wxListEvent& event);
    void OnInvokeUserMacro(wxCommandEvent& event);
    void OnAbortUserMacro(wxCommandEvent& event);
    void InvokeUserMacro(int n);
    wxListCtrl* GetUserMacroList() const;
    wxButton* GetInvokeButton() const;
    wxButton* GetAbortButton() const;

    // I/O lists: the input and output signals of the mapping on the
    // Diagnostics page; ticking an output switches it at once, a double
    // click on the PWM output (signal 5) opens its test dialog.
    void FillIoList();
    void OnOutputToggled(wxCommandEvent& event);
    void OnPwmDoubleClick(wxCommandEvent& event);
    wxCheckListBox* GetInputList() const;
    wxCheckListBox* GetOutputList() const;
    wxString GetAlarmLabel(int alarm) const;
    // What the 40 ms timer does for the periphery: a received file loaded.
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
    void OnSupport(wxCommandEvent& event);
    static wxString BuildSupportRequest(const wxString& description);
    // The "Maintenance" toggle (GUI command 47) with its new value: the
    // warning first when it is switched on.
    void OnMaintenanceMode(bool on);
    bool IsMaintenanceMode() const;
    void OnResetPartCounter(wxCommandEvent& event);
    void OnMenuManual(wxCommandEvent& event);
    static wxString ManualPath(bool reference);
    void OnMenuAbout(wxCommandEvent& event);

    // Further input bindings and the statistics counters
    // (mainframe_input.cpp, mainframe_service.cpp).
    enum : int { ID_MESSAGE_CLEAR = wxID_HIGHEST + 750 };
    // Connects (true) or disconnects the program list's line choice: no
    // line can be chosen while a program runs.
    void EnableCodeListSelection(bool on);
    // Right click into the message list or one of its mirrors: the menu
    // with "Clear" at the click.
    void ShowMessageMenu(wxMouseEvent& event);
    void OnClearMessages(wxCommandEvent& event);
    // The wheel over a coordinate-system choice never changes the offset.
    void OnChoiceMouseWheel(wxMouseEvent& event);
    // "Reset" of the user time; the part counter (#919) in its field.
    void OnResetUserTimer(wxCommandEvent& event);
    void UpdatePartCounterDisplay();

protected:
    // Seam for tests: shows `menu` on `window` at `pos` (window coordinates).
    virtual void PopupMessageMenu(wxWindow* window, wxMenu& menu, const wxPoint& pos);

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

public:
    // --- drawing import (mainframe_import.cpp) ---
    void OnMenuImportDrawing(wxCommandEvent& event);
    // Imports the drawing (asks for one when empty) and loads its program.
    void OnImportDrawing(const wxString& drawing);
    static wxString DrawingWildcard();

protected:
    // Seams for tests: the drawing's file dialog (empty: cancelled) and the
    // hot-wire dialog of a foam cutter (the program it wrote, empty: none;
    // `drawing` the east side's file it was made from).
    virtual wxString ChooseDrawingFile();
    virtual wxString RunHotwireDialog(wxString& drawing);

private:
    bool m_importRunning = false; // an import runs (its dialogs yield)
    // --- end of drawing import ---

private:
    struct PeripheryState;
    struct PeripheryDeleter {
        void operator()(PeripheryState* state) const;
    };
    std::unique_ptr<PeripheryState, PeripheryDeleter> m_periphery;
    PeripheryState& Periphery();
    void BindPeripheryEvents();
    static int MacroButtonState(int estop, int action, bool running);
    // --- end of periphery ---
    // --- calibration and set-up commands (mainframe_calib.cpp) ---------------
public:
    void OnMenuLogfileOptions(wxCommandEvent& event);
    void OnAxisCompensation(wxCommandEvent& event);
    void OnMenuCalibPwm(wxCommandEvent& event);
    // The log filter's new mask and level for the log, the driver's log
    // client and "GuiSettings.txt"; a level below 0 keeps the one in force.
    void ApplyLogFilter(int mask, int level);
    // The controller driver's log client takes `mask` and `level` (also the
    // stored filter, when the window is built).
    static void PassLogFilterToDriver(int mask, int level);

private:
    void BindCalibrationEvents();

    // --- lead-screw mapping (mainframe_spindlemap.cpp) ---
public:
    void OnMenuSpindleMapping(wxCommandEvent& event);
    // After "Save": the nine maps into "SpindleMapping.txt"; with backlash
    // compensation by the maps on, "BacklashEna" 3 into "ParameterTable.txt".
    void SaveSpindleMapsAfterDialog();

private:
    void BindSpindleMapEvents();
    // --- end of lead-screw mapping ---

public:
    // --- Modbus configuration (mainframe_modbus.cpp) ---
    // "Modbus...": the Modbus dialog with the bus traffic off while it is
    // open; OK takes its settings and writes "ModbusTable.txt", Cancel reads
    // the table from that file again.
    void OnMenuModbus(wxCommandEvent& event);

private:
    void BindModbusEvents();
    // --- end of Modbus configuration ---

public:
    // --- adaptation to the machine and the user (mainframe_machinetype.cpp,
    // mainframe_rights.cpp) ---
    // After a change of the machine configuration: the coordinate rows of
    // the four pages, the spindle and plasma rows, the machine-type labels,
    // the M4/M7 toggles, the X/Y jog pad turned to "OrientXY", the jog
    // buttons of the axes in use.  UpdateMachineType forwards to
    // AdaptToMachineType.
    void UpdateMachineType();
    void AdaptToMachineType();
    // Material cutters (plasma, waterjet): the Custom page off, no
    // "Trajectory Settings" button, "Materials..." and "Material".
    void AdaptToolLabels();
    // The jog icons (MainPages icon indices) of the X/Y pad for "OrientXY"
    // 0..3; another value counts as 0.
    struct XYPadIcons {
        int xUp, yUp, xDown, yDown, picture;
    };
    static XYPadIcons XYPadIconsOf(int orientXY);
    // What the pad shows since the last adaptation.
    const XYPadIcons& GetXYPadIcons() const { return m_xyPadIcons; }
    // The notebook's page change: the page's right (with the rights
    // message; refused: back to the previous page), then the page's
    // coordinate display and refreshes.
    void OnNotebookPageChanged(wxBookCtrlEvent& event);
    // The two "Soft limits" boxes and the machine's soft limits: on, or
    // `on` as asked when the configuration and the user's rights allow
    // turning them off.
    void UpdateSoftLimits(bool on);
    void OnSoftLimitsCheck(wxCommandEvent& event);
    // The platform's tool tips from the GUI settings.
    void ApplyToolTipSettings();
    bool IsTimer1Running() const { return m_timer1.IsRunning(); }
    void StopTimer1() { m_timer1.Stop(); }

    // Machine configuration: "Machine..." opens the configuration dialog and
    // applies it on "Save", then ApplyConfiguration refreshes the window.  A
    // test may answer the dialog instead of a person.
    void OnMenuConfigMachine(wxCommandEvent& event);
    std::function<int(ConfigDialog& dialog)> runConfigDialog;
    // Runs the drawing chooser of "Import Drawing" instead of its ShowModal
    // (tests); null: ShowModal.
    std::function<int(wxFileDialog& chooser)> runDrawingChooser;
    // Its "Open Calculator" shows the drive calculator modally; a test may
    // answer it instead of a person.
    std::function<int(CalcDrive& dialog)> runDriveCalculator;

    // --- what a new user meets first: start refusal, run-end report, counters
    // True (after a message box saying why) when the loaded program has no
    // line beginning with "%": nothing of it would run.
    bool RefuseStartWithoutStartLine();
    // The run's end in the message list: "Completed at" only for a program
    // that ran to its end; a stop or an error says so.  Then the elapsed time.
    void PrintRunEnd(const RunEnd& end);

private:
    XYPadIcons m_xyPadIcons{18, 15, 21, 20, 11};

public:
    // --- settings commands: the menu commands that open a settings dialog
    // or act on the stored configuration, and the "Trajectory Settings"
    // button (mainframe_settings.cpp) ---
    // How a settings command starts: its user-action log line (null: none),
    // the right it needs (0: none; asked again when it runs, with the rights
    // message), whether a running or paused machine refuses it (the
    // gate's answer for the command) and whether the input is suspended
    // while it runs.
    struct SettingsCommand {
        const char* log = nullptr;
        int right = 0;
        bool guard = true;
        bool suspend = true;
    };
    // The common frame of every settings command: the log line, the
    // running-machine refusal and the gate's, the right, then `body`
    // between SuspendInput and ResumeInput; the input is resumed on every
    // path out of `body` (also when it throws).  False when refused before
    // `body` ran.
    bool RunSettingsCommand(const SettingsCommand& command, const std::function<void()>& body);
    // The usual form: `make` builds the dialog with the frame as parent; it
    // is shown modally, `onOk(dialog)` runs on wxID_OK and `onCancel(dialog)`
    // on any other result, and the dialog is destroyed before the input
    // resumes.
    template <class Make, class Ok, class Cancel>
    bool RunSettingsDialog(const SettingsCommand& command, Make make, Ok onOk, Cancel onCancel)
    {
        return RunSettingsCommand(command, [&] {
            auto dialog = make();
            if (dialog->ShowModal() == wxID_OK)
                onOk(*dialog);
            else
                onCancel(*dialog);
        });
    }
    // Writes a parameter file to disk; a failure is shown, naming the file.
    bool WriteParameterFile(ParaFile& file);
    // The refresh after a changed machine configuration (also after an
    // import that brought machine parameters): jog lists, machine type, I/O
    // lists, tool labels, the default words; on a real machine the modules
    // opened again and homing forgotten; the 3-D machine model rebuilt.
    void ApplyConfiguration();
    void OnMenuImport(wxCommandEvent& event);
    void OnMenuExport(wxCommandEvent& event);
    void OnMenuOffset(wxCommandEvent& event);
    void OnMenuTools(wxCommandEvent& event);
    void OnMenuHotkeys(wxCommandEvent& event);
    void OnMenuLanguage(wxCommandEvent& event);
    void OnGuiSettings(wxCommandEvent& event);
    void OnMenuProgramUpdate(wxCommandEvent& event);
    void OnTrajectorySettings(wxCommandEvent& event);
    // File "Facing wizard...": the facing wizard, whose programs are loaded
    // as they are created (mainframe_wizard.cpp).
    void OnMenuFacingWizard(wxCommandEvent& event);
    // The window's program update (one for the frame's life).
    ProgUpdate& GetProgramUpdate();

protected:
    // The "Save Update" chooser of the downloaded installer (made at its
    // first use, owned by the frame); tests give one of their own.
    virtual wxFileDialog* SaveUpdateDialog();

private:
    void BindSettingsEvents();
    struct ProgUpdateDeleter {
        void operator()(ProgUpdate* update) const;
    };
    std::unique_ptr<ProgUpdate, ProgUpdateDeleter> m_progUpdate;
    wxFileDialog* m_saveUpdateDialog = nullptr; // child of the frame
    // --- end of settings commands ---

public:
    // --- video camera (mainframe_camera.cpp) ---
    // "Cameras...": the set-up dialog (OK saves the camera configuration,
    // either way its geometry is kept), or without the camera object the
    // offer to switch the module on for the next start.
    void OnMenuCameraModule(wxCommandEvent& event);
    // The toggle "Open Camera...": shows the camera display window (made
    // once, its view opened again) or hides it (its view closed).
    void OnCamDisplay(wxCommandEvent& event);
    // The display window was hidden: the toggle released, its geometry kept
    // (window 9).
    void OnCamWindowClosed() override;
    // Idle work: the camera pictures of the open views.
    void CameraIdle();
    // The camera display's requests (CamDisplayHost).
    bool MoveToCamera(bool toCrosshair) override;
    void CamJogZStart(bool up) override;
    void CamJogStop() override;
    // The camera object (null while the module is off) and the display
    // window (null before its first opening).
    VideoCam* GetVideoCam() const;
    CamDisplay* GetCamDisplay() const { return m_camDisplay; }

protected:
    // Seam for tests: the set-up dialog's modal run.
    virtual int ShowCameraSetup(CamView& dialog);

private:
    void CreateCamera(std::shared_ptr<platform::VideoDeviceOps> devices);
    void InitCameras();
    void BindCameraEvents();
    void DestroyCameraWindows();
    void SaveCameraGeometry();
    void EnableCameraControls(bool crossMoves, bool zJog);
    void CameraBeforeHomingQuestion();
    // The main window lost the activation: whether a jog held from the
    // camera window goes on.  That window's own hold ends it (a release, its
    // focus lost...); the main window's loss, mostly to that same window and
    // often after the press that began the jog, leaves it running unless
    // neither window is active a few ticks later (the focus went to another
    // application): CameraJogFocusTick ends it then.
    bool CameraJogSurvivesDeactivation();
    void CameraJogFocusTick();
    int m_camJogFocusTicks = 0; // ticks left until that look; 0: none due
    struct VideoCamDeleter {
        void operator()(VideoCam* cam) const;
    };
    std::unique_ptr<VideoCam, VideoCamDeleter> m_videoCam; // made at start with "CAMSUPPORT"
    CamDisplay* m_camDisplay = nullptr; // child of the frame, kept once made
    // --- end of video camera ---

private:
    // --- the idle tick's shown values (mainframe_status.cpp, mainframe_startup.cpp) ---
    uint32_t m_modalCodesWord = 0;  // the mode word m_modalCodesText was made from
    wxString m_modalCodesText;      // empty: none made yet
    bool m_splashGone = false;      // the start-up banner has gone for good
    // --- end of the idle tick's shown values ---

public:
    // --- the gate between the window and the machine (machinegate.h,
    // mainframe_gate.cpp) ---
    // What the window and the machine do now, for the gate: the close, then
    // the window's own waits (preview, run from a line, load or import),
    // then the machine's run, pause, stop or manual motion, then a modal
    // dialog or another nested loop, then the machine's stop state.
    GateState GetGateState() const;
    // The gate's answer for a command of `source` now; a refusal with a
    // text is said in the message list (logged with `what`).
    GateVerdict AskGate(GateSource source, const char* what);
    // A menu entry or control of the window used inside one of the
    // window's own waits (an import's yields leave the window open to
    // clicks; the preview's and the search's progress windows disable it):
    // refused with the reason, as the gate's table says, and true then.
    // Elsewhere (a modal dialog's own controls, the close, the machine's
    // states) the command's own checks decide: a coolant button acts
    // during a run.
    bool RefusedInsideWindowWait(const char* what);
    // The source of the command being handled (the input entries set it
    // while they dispatch); a menu entry or a button when none is set.
    GateSource GetCommandSource() const { return m_commandSource; }
    // Sets the source while it lives.
    class CommandSource {
    public:
        CommandSource(Quorvane2Frame& frame, GateSource source)
            : m_frame(frame), m_before(frame.m_commandSource)
        {
            frame.m_commandSource = source;
        }
        ~CommandSource() { m_frame.m_commandSource = m_before; }
        CommandSource(const CommandSource&) = delete;
        CommandSource& operator=(const CommandSource&) = delete;

    private:
        Quorvane2Frame& m_frame;
        GateSource m_before;
    };
    // The parser is the machine's while it runs, pauses in or ends a
    // program, MDI line or macro: nothing of the window rewinds or
    // retargets it then.
    bool WorkerOwnsParser() const;
    // The window's own interpretation runs (preview, run from a line, a
    // load or an import): nothing hands the parser to the machine then.
    bool WindowOwnsParser() const;
    bool IsRunFromPreparing() const { return m_runFromPreparing; }
    bool IsLoadRunning() const { return m_loadRunning; }
    // Held back until the machine is idle: the start-up macro, a preview
    // rebuild, the folder's notices.
    bool IsStartupMacroDeferred() const { return m_startupMacroDeferred; }
    bool IsRebuildDeferred() const { return m_rebuildDeferred; }

private:
    // The timer's step for what the gate held back.
    void GateTick();
    // Keeps a notice of the watched folder for GateTick.
    void HoldFileEvent(const wxFileSystemWatcherEvent& event);
    // The held notices, from the event loop after the tick that let them go.
    void ReplayHeldFileEvents();
    GateSource m_commandSource = GateSource::Menu;
    bool m_runFromPreparing = false; // PrepareRunFrom runs
    bool m_loadRunning = false;      // LoadNcFile runs
    bool m_startupMacroDeferred = false;
    bool m_rebuildDeferred = false;
    bool m_rebuildDeferredReset = false;
    std::vector<std::unique_ptr<wxEvent>> m_deferredFileEvents; // folder notices held back
    // Their replay is queued: a new notice waits behind them.
    bool m_fileReplayQueued = false;
    // --- end of the gate ---
};
