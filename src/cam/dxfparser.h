// DXF_Parser: the DXF import filter.  It reads a drawing into its own
// PostProcessor, lets the operator confirm it and (with the right to do so)
// edit the import options, and writes the NC program beside the drawing
// (part.dxf gives part.dxf.nc).  SmartWOP_Parser is the variant for SmartWOP
// DXF output, recognised by its marker and written without a dialog.
//
// GUI thread only; one parser per file and import.  The dialogs and the
// rights check sit behind the interfaces below.
#pragma once
#include <string>
#include <wx/string.h>

#include "cam/camhooks.h"
#include "cam/postprocessor.h"

// The values that the settings dialog hands back after OK.
struct DxfImportChoice {
    int offsetSelection = 0; // "Zero offset": 0 like in file, 1 lower left, 2 middle
    bool lineNumbers = true;
    wxString materialTop;    // top-of-material field
    wxString safeZ;          // safe-Z field
    bool constantVelocity = true;
    bool laserMode = false;
    wxString laserPower;     // "Laser Power (in%):"
    bool tangentialKnife = false;
    bool saveParameters = false;
};

// The start dialog "DXF-Import Settings" and the settings dialog of the DXF
// import (created, shown and destroyed by the implementation).
class DxfImportDialogs {
public:
    virtual ~DxfImportDialogs() = default;
    // Start dialog with the file name and layer count; "Setup Importfilter"
    // usable only when setupEnabled.  False when it was closed without a
    // button; setup: "Setup Importfilter" was pressed.
    virtual bool ShowStart(const wxString& fileName, int layerCount, bool setupEnabled, bool& setup) = 0;
    // Builds the settings dialog over the post-processor; building it applies
    // the saved DXF import settings.
    virtual void CreateSettings(PostProcessor& pp) = 0;
    // Loads the saved settings again and applies them ("Start conversation").
    virtual void ApplySavedSettings(PostProcessor& pp) = 0;
    // Shows the settings dialog; true on OK with its control values.
    virtual bool ShowSettings(PostProcessor& pp, DxfImportChoice& choice) = 0;
    // Writes the dialog's settings record into "GuiSettings.txt".
    virtual void SaveSettings() = 0;
    virtual void DestroySettings() = 0;
};

// The segment view and edit dialog over a post-processor (shown modally).
class SegmentView {
public:
    virtual ~SegmentView() = default;
    virtual void ShowModal(PostProcessor& pp) = 0;
};

// Shows the segment view over the post-processor; true however it closed.
inline bool ShowSegments(SegmentView& view, PostProcessor& pp)
{
    view.ShowModal(pp);
    return true;
}

class DXF_Parser {
public:
    explicit DXF_Parser(const wxString& fileName);

    bool ReadFile(const wxString& fileName);
    // 100 for a readable DXF drawing with at least one layer, else 0.
    int Convert();
    // The operator's import step and the writing; true when written.
    bool RunImport(DxfImportDialogs& dialogs, CamRights& rights);
    wxString GetFileName() const { return fileName; }
    // Not empty after a Convert of 0: the file is a DXF drawing that cannot
    // be imported, and this is the reason shown to the operator.
    const std::string& Refusal() const { return refusal; }

    PostProcessor pp;

private:
    wxString fileName;
    bool converted = false;
    std::string refusal;
};

class SmartWOP_Parser {
public:
    explicit SmartWOP_Parser(const wxString& fileName);

    static bool FileContains(const wxString& fileName, const char* marker);
    // 1 for a SmartWOP file (one marker flag set), else 0.
    int Detect();
    bool ReadFile(const wxString& fileName);
    // Reads, checks and writes; true when written.
    bool RunImport();
    wxString GetFileName() const { return fileName; }

    bool SingleToolMarker() const { return singleToolMarker; }
    bool MultiToolMarker() const { return multiToolMarker; }

    PostProcessor pp;

private:
    wxString fileName;
    bool singleToolMarker = false;
    bool multiToolMarker = false;
};

// The file name as the C library's narrow string.
std::string NarrowFileName(const wxString& name);
