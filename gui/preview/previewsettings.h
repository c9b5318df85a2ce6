// The settings of the 3-D preview, as the GUI settings ("GuiSettings.txt")
// hold them; a plain value the owner of the settings hands to the preview.
// The preview writes back the fields marked so.  GUI thread.
#pragma once
#include <wx/string.h>

struct PreviewSettings {
    bool optFlag = true;          // "Opt_Flag": merge moves up to optDist
    bool autoOpt = true;          // "Auto_Opt": optDist from the file size
    double optDist = 0.01;        // "Opt_Dist", length units
    int previewMaxLines = 1000000; // "PreviewMaxLines": lines shown by the cut-off
    int previewCutMode = 0;       // "PreviewCutMode": 0 cut at end, 1 cut out middle, 2 interleaved
    int toolPathMaxLines = 100000; // "ToolPathMaxLines": live trail size (written back clamped)
    int graficMode = 0;           // "GraficMode": visual chosen by the graphics test (written back)
    wxString vendor, version, renderer; // written by the graphics test
    bool showMainObject = true;   // "ShowMainObject"
    bool showCoordSys = true;     // "ShowCoordSys"
    bool showMachine = true;      // "ShowMachine"
    bool showToolPath = true;     // "ShowToolPath": the trail of the machine's moves
    bool simpleMachine = false;   // "simpleMachine"
    double coordScale = 1.0;      // "CoordScale" (written every frame)
    int refreshCut = 200;         // "RefreshCut", ms
    int viewMode = 0;             // 0 3-D, 1 top, 2 front, 3 right (not stored)
};

class GuiParameters;

// The preview's fields from the GUI settings (all of them: at creation).
void LoadPreviewSettings(const GuiParameters& from, PreviewSettings& to);
// Before a rebuild: the fields the settings dialog edits (line resolution,
// cut-off, trail size, refresh cut-off, shown objects).
void TakePreviewSettings(const GuiParameters& from, PreviewSettings& to);
// The fields the preview writes back: the graphics test's visual and texts,
// the view menu's machine switches, the arrow scale of the last frame and,
// with `trail` (after a rebuild), the clamped trail size.
void ReturnPreviewSettings(const PreviewSettings& from, GuiParameters& to, bool trail);
