// The drawing import of the main window as one call: the importers are
// asked in their order (raster image, HPGL, SmartWOP, DXF, horseshoe
// template); the first that recognises the file runs its import, or refuses
// it with its reason, and no later one is tried.  The dialogs, the 3-D view and the rights check that
// the importers need come in through DrawingImportServices; the raster
// importer lives with its dialog above the core and comes in as a factory.
// GUI thread only.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <wx/string.h>

#include "cam/camhooks.h"

class DxfImportDialogs;
class HpglImportDialog;
class ExtraModelView;
class ParaFile;
struct HorseshoeSettings;

// Which importer of the chain an entry is: the main window puts a busy
// cursor around the long steps of some and notes the horseshoe template.
enum class DrawingImporterKind { Other, Image, Hpgl, SmartWop, Dxf, Horseshoe };

// One importer of the chain.
class DrawingImporter {
public:
    virtual ~DrawingImporter() = default;
    virtual DrawingImporterKind Kind() const { return DrawingImporterKind::Other; }
    // Below 1: not this importer's format.
    virtual int Recognise() = 0;
    // True when the NC program was written.
    virtual bool Import() = 0;
    virtual wxString NcFile() const = 0;
    // The file Import writes (empty: not known before); an existing one
    // that is not the importers' own output as written is kept as a copy.
    virtual wxString Target() const { return wxString(); }
    // Why nothing was written.  Not empty after a Recognise below 1: the
    // file is of this importer's format and was refused; no later importer
    // is asked.
    virtual std::string Error() const { return {}; }
};

using DrawingImporterFactory = std::function<std::unique_ptr<DrawingImporter>(const wxString& file)>;

struct DrawingImportServices {
    DrawingImporterFactory image; // may be empty (no raster import)
    HpglImportDialog* hpgl = nullptr;
    DxfImportDialogs* dxf = nullptr;
    CamRights* rights = nullptr;
    ExtraModelView* view = nullptr;
    HorseshoeSettings* horseshoe = nullptr;
    ParaFile* settingsFile = nullptr;
    CamHooks hooks;
};

struct DrawingImportResult {
    bool recognised = false; // some importer took the file
    bool written = false;    // its NC program was written: load ncFile
    wxString ncFile;
    std::string message;     // why nothing is loaded ("No matching import filter found.")
    std::string keptCopy;    // where the file the program replaced was kept (empty: none)
    std::string replaced;    // the file it was kept from
    std::string recordProblem; // why the record of the imported programs was not written (empty: it was)
};

// The importers in their order for `services`.
std::vector<DrawingImporterFactory> DrawingImporters(const DrawingImportServices& services);
// Runs the chain on the file.
DrawingImportResult ImportDrawing(const wxString& file, const std::vector<DrawingImporterFactory>& chain);
