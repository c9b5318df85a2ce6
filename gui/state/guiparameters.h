// The operator-side settings that are not machine parameters: log filter,
// last folders, jog choices, the recent-file list, the program text view's
// font, colours and styles, the 3-D view's options, tool-tip timing, a few
// main-window options, the geometry of thirteen windows and the flags that
// suppress hints the operator chose not to see again.
//
// One program-wide record, `guiParameters`, kept in "GuiSettings.txt" (the
// configuration file GuiSettingsFile, which other parts also use for keys of
// their own) and written into a parameter export's "GuiParameters" section.
// Sizes and positions are in screen pixels, times in milliseconds.
//
// Threads: the operator's (GUI) thread only; there is no lock.
#pragma once
#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class ParaFile;
class wxTopLevelWindow;
class wxWindow;

// Window ids of the stored geometries.
enum GuiWindowId {
    WinMain = 0,
    WinEditor = 1,
    WinMdi = 2,
    WinMacro = 3,
    WinUserLogin = 4,
    WinUserModify = 5,
    WinUserPassword = 6,
    WinUserManagement = 7,
    WinCamConfig = 8,
    WinCamDisplay = 9,
    WinModbus = 10,
    WinRotation = 11,
    WinStepCalculator = 12,
    NumWindowSizeIDs = 13
};

// Hint suppression ids.
enum GuiHintId {
    HintNoModulesFound = 0,
    HintReadManual = 1,
    HintUserAccounts = 2,
    HintNewToolList = 3,
    HintToolVariablesKept = 4,
    HintBackupSettings = 5,
    HintHandwheelMissing = 6,
    HintHomingQuestion = 7,
    NumMsgBoxIDs = 8
};

// Text classes of the program text view (the order of the colour entries).
enum GuiTextClass {
    TextDEFAULT,
    TextACTIVE,
    TextCOMMENT,
    TextSTRING,
    TextLINENR,
    TextLABEL,
    TextFEED,
    TextSPINDLE,
    TextTOOL,
    TextPARAM,
    TextKEYWORD1,
    TextKEYWORD2,
    TextMOVINGGS,
    TextNONEMOVINGGS,
    TextCONTROLMS,
    TextMS,
    TextCOORD,
    TextNUMBER,
    TextOPERATOR,
    TextIDENTIFIER,
    TextINPUT,
    TextOUTPUT,
    TextVARIABLE,
    TextSPECIAL,
    NumTextClasses
};

// Size and position of one window.  Not valid: the toolkit's default size
// (-1 x -1) at 0, 0; `maximized` counts even when not valid.
struct WindowGeometry {
    int width = -1;
    int height = -1;
    int x = 0;
    int y = 0;
    bool maximized = false;
    bool valid = false;
};

class GuiParameters {
public:
    static constexpr int NumRecentFiles = 10;
    static constexpr int PreviewLinesMin = 10000;
    static constexpr int PreviewLinesMax = 10000000;
    static constexpr int ToolPathLinesMin = 10000;
    static constexpr int ToolPathLinesMax = 1000000;
    static constexpr int DefaultLines = 100000;

    // Every default; 13 geometries not valid, 8 flags false.
    GuiParameters();

    // Reads the keys of `file`; a missing entry keeps the setting.  The hint
    // flags and "FullBackupDone" are read only from "GuiSettings.txt"
    // itself, never from an import file.
    void Read(ParaFile& file);
    // Puts every key into `file` (memory only).
    void WriteEntries(ParaFile& file);
    // WriteEntries, then the file is written to disk (temporary file +
    // rename by ParaFile).  True when written.
    bool Write(ParaFile& file);

    // Takes the window's maximized state, position and size into record
    // `id` through the geometry check (memory only).
    void SaveWindowPosAndSize(wxTopLevelWindow* window, int id);
    // Moves the window to its stored position (valid record, and not an
    // already shown window whose record says maximized).
    // Saved positions (and sizes) are fitted into the work area of the
    // display they lie on (the primary one when they lie on none), so that a
    // position saved on a larger display leaves the window whole.
    void LoadWindowPos(wxWindow* window, int id);
    // Stored size (unless maximized) and position under the same condition,
    // then maximizes the window when the record says so.
    void LoadWindowPosAndSize(wxTopLevelWindow* window, int id);
    void ResetWindowGeometry();
    // Stores geometry through the check: off every display, or 9 pixels or
    // less in either direction, keeps only the maximized state.
    void StoreGeometry(int id, int x, int y, int width, int height, bool maximized);
    const WindowGeometry& GetGeometry(int id) const;

    bool GetDontAnoyFlag(int id) const;
    // Sets the flag and writes "GuiSettings.txt" at once.
    void SetDontAnoyFlag(int id, bool value);
    void ResetDontAnoyFlags();

    // --- the settings, read and changed directly by their users ----------
    int LogLevel = 3;
    int LogMask = 16;
    wxString NcFilePath;
    wxString ExportParaPath;
    int JogSpeedIndex = 0;
    double JogSpeedValue = 1000.0;
    int JogStepIndex = 0;
    bool JogRound = false;
    int JogOnlyXY = 0; // 0 all axes, 1 XY only, 2 Z not down, 3 Z only
    wxString recentFiles[NumRecentFiles]; // 0 the most recent

    bool CamSupport = false;
    int RulerWidth = 16;
    int MarginLineNumbers = 0;
    int FontSize = 10;
    wxColour TextColor[NumTextClasses];
    int TextStyle[NumTextClasses];
    wxColour SelForeColor;
    wxColour SelBackColorN;
    wxColour SelBackColorR;
    wxColour SelBackColorE;
    wxColour BackColorRun;
    wxColour BackColorNorm;

    double CoordScale = 0.7;
    float MachineFrameColor[3] = {0.2f, 0.2f, 0.2f};
    int GraficMode = 8;
    wxString Vendor;
    wxString Version;
    wxString Renderer;
    bool ShowMachine = true;
    bool ShowCoordSys = true;
    bool ShowMainObject = true;
    bool ShowToolPath = true;
    bool SimpleMachine = true;
    int ViewMode = 0;
    bool OptFlag = true;
    bool AutoOpt = true;
    double OptDist = 0.3;
    int RefreshCut = 500;
    int PreviewMaxLines = DefaultLines;
    int PreviewCutMode = 0;
    int ToolPathMaxLines = DefaultLines;

    bool ToolEnable = true;
    int ToolDelay = 1000;
    int ToolAutoPop = 3000;
    int ToolReShow = 1000;
    bool PowerButtonShow = false;
    bool ExternerEditor = false;
    wxString ExternEditorPath;

    bool FullBackupDone = false;

    // Key of text class `c` without the "Color"/"Style" prefix.
    static const char* TextClassName(int c);
    // Entry prefix of window `id` ("mainWindow" ...; empty for 10 and 11).
    static const char* WindowPrefix(int id);

private:
    WindowGeometry m_geometry[NumWindowSizeIDs];
    bool m_doNotAnoy[NumMsgBoxIDs] = {};
};

extern GuiParameters guiParameters;

// `window` moved (and shrunk where it is larger) so that it lies wholly in
// `area`; an empty area leaves it as it is.  Pixels.
wxRect FitIntoArea(const wxRect& window, const wxRect& area);
// The work area (without panels) of the display that holds `point`, of the
// primary display when none does.
wxRect WorkAreaAt(const wxPoint& point);
