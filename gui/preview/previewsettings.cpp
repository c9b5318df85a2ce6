/*
 * Copies settings field by field between the GUI parameters and the preview's plain value, with
 * separate sets for creation, rebuild and writing back.
 */
#include "gui/preview/previewsettings.h"

#include "gui/state/guiparameters.h"

void TakePreviewSettings(const GuiParameters& g, PreviewSettings& s)
{
    s.optFlag = g.OptFlag;
    s.autoOpt = g.AutoOpt;
    s.optDist = g.OptDist;
    s.previewMaxLines = g.PreviewMaxLines;
    s.previewCutMode = g.PreviewCutMode;
    s.toolPathMaxLines = g.ToolPathMaxLines;
    s.refreshCut = g.RefreshCut;
    s.showMainObject = g.ShowMainObject;
    s.showCoordSys = g.ShowCoordSys;
    s.showToolPath = g.ShowToolPath;
}

void LoadPreviewSettings(const GuiParameters& g, PreviewSettings& s)
{
    // The fields shared with a rebuild are listed only there, so a new one added there is loaded
    // at creation too.
    TakePreviewSettings(g, s);
    s.graficMode = g.GraficMode;
    s.vendor = g.Vendor;
    s.version = g.Version;
    s.renderer = g.Renderer;
    s.showMachine = g.ShowMachine;
    s.simpleMachine = g.SimpleMachine;
    s.coordScale = g.CoordScale;
    s.viewMode = 0; // not kept in the file
}

void ReturnPreviewSettings(const PreviewSettings& s, GuiParameters& g, bool trail)
{
    // Without trail the GUI's own value stays; writing the preview's older copy would undo an edit
    // not yet taken over.
    if (trail)
        g.ToolPathMaxLines = s.toolPathMaxLines;
    g.GraficMode = s.graficMode;
    g.Vendor = s.vendor;
    g.Version = s.version;
    g.Renderer = s.renderer;
    g.ShowMachine = s.showMachine;
    g.SimpleMachine = s.simpleMachine;
    g.CoordScale = s.coordScale;
}
