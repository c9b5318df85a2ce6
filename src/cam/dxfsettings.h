// DxfImportSettings: the DXF import options and the memory of 20 layers by
// name, as kept under the "DXF_" keys of "GuiSettings.txt" (and in the
// "Importfilter" section of a parameter export file); and the transfer of
// that record into a drawing's PostProcessor (global or per-layer values).
//
// Units: mm, feeds mm/min, spindle speeds 1/min, laser power in percent.
// Time stamps are local time in seconds from the record's clock (a seam:
// tests set their own; empty means wxGetLocalTime).
//
// Plain value type; GUI thread only (the import dialogs, the parameter
// export and import); no locks.
#pragma once
#include <array>
#include <functional>
#include <wx/string.h>

class ParaFile;
class PostProcessor;
struct PPLayerSettings;

// One remembered layer: the per-layer values of PPLayerSettings.
struct DxfLayerEntry {
    bool used = true;
    wxString name; // empty: a free entry
    double spindleSpeed = 0;
    int tool = 0;
    double depth = 0;
    double materialTop = 0;
    double safeZ = 0;
    double zFeed = 0;
    double xyFeed = 0;
    double drillDepth = 0;
    double drillRetract = 0;
    double drillDwell = 0;
    double drillPeck = 0;
    int drillCycle = 0;
    double drillFeed = 0;
    int drillTool = 0;
    long timeStamp = 0;
};

struct DxfImportSettings {
    static constexpr int LayerCount = 20;
    using Clock = std::function<long()>;

    int withLineNumbers = 1;
    int individual = 0;
    int offsetSelection = 1;
    double zDepth = 0;
    double zFeed = 500;
    double spindleSpeed = 5000;
    double xyFeed = 1000;
    int tool = 0;
    double materialTop = 10;
    double safeZ = 20;
    int inch = 0;
    int constantVelocity = 1;
    int drillCycle = 81;
    double drillDepth = 0;
    double drillRetract = 20;
    double drillPeck = 0;
    double drillDwell = 0;
    double drillFeed = 500;
    int drillTool = 0;
    int scale = 0;
    double scaleValue = 1.0;
    int laser = 0;
    double laserPower = 50;
    int tangentialKnife = 0;
    wxString leadIn;
    wxString leadOut;
    std::array<DxfLayerEntry, LayerCount> layers;

    Clock clock;

    long Now() const;
    // Every global field to its default, both texts empty, all entries reset.
    void SetDefaults();
    // Entry `index` (0..19) a fresh copy of the global values, stamped now.
    void ResetLayer(int index);
    // Lowest index whose name equals `name` exactly, or -1.
    int FindLayerEntry(const wxString& name) const;
    // Index of the smallest stamp (the lowest index among equals).
    int OldestLayerEntry() const;
};

// Fills the record from the file (defaults first; absent keys keep them,
// entry keys fall back to the global values just read).
void ReadDxfImportSettings(DxfImportSettings& settings, ParaFile& file);
// Writes all 26 + 340 keys in their order into the file's buffer.
void WriteDxfImportEntries(const DxfImportSettings& settings, ParaFile& file);
// WriteDxfImportEntries, then the file to disk; false when it could not be
// written (ParaFile has logged why).
bool WriteDxfImportSettings(const DxfImportSettings& settings, ParaFile& file);

// --- the record and a PostProcessor -------------------------------------------

// Layer values from the global fields (enabled flag unchanged).
void LayerFromGlobals(const DxfImportSettings& s, PPLayerSettings& layer);
void LayerFromEntry(const DxfLayerEntry& e, PPLayerSettings& layer);
void EntryFromLayer(const PPLayerSettings& layer, DxfLayerEntry& e);

// Gives one layer its values: the global ones, or (individual) those of the
// entry of its name, which is stamped.  False for an index out of range or,
// individual, a layer with contours and no entry of its name.
bool AssignDxfLayer(DxfImportSettings& s, PostProcessor& pp, int layerIndex, bool useGlobals);
// The options of the record into the post-processor and every layer
// assigned; false when some layer could not be assigned.
bool ApplyDxfSettings(DxfImportSettings& s, PostProcessor& pp);
// Remembers one layer's values under its name (the oldest entry when the
// name is new).
void StoreDxfLayerEntry(DxfImportSettings& s, const PostProcessor& pp, int layerIndex);

// Registers the owner of the "Importfilter" section of the parameter export
// (the DXF keys of "GuiSettings.txt"); once per process.
void RegisterImportFilterSection();
