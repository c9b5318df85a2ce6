/*
 * Moves the DXF import options between the settings record, the keys of a parameter file and the
 * layers of a post-processor. Two tables pair each key with a member pointer, and reading and
 * writing both walk them, so a row added there serves both directions. A read builds up in layers:
 * defaults, then the globals of the file, then the entries on top of those globals. On the way to
 * a drawing the layers take either the global values or those of the entry with their name. Time
 * stamps record the last use of an entry and decide which one gives way to a new name.
 */
#include "cam/dxfsettings.h"

#include <cmath>
#include <mutex>
#include <wx/log.h>
#include <wx/utils.h>

#include "cam/postprocessor.h"
#include "config/configfiles.h"
#include "config/parafile.h"
#include "machine/paraexport.h"

long DxfImportSettings::Now() const { return clock ? clock() : wxGetLocalTime(); }

void DxfImportSettings::SetDefaults()
{
    // The clock is part of the record, so assigning a fresh one would empty it; it is saved first
    // and carried over, or a test's own clock would be lost.
    const Clock keep = clock;
    const std::array<DxfLayerEntry, LayerCount> none{};
    DxfImportSettings fresh;
    fresh.clock = keep;
    fresh.layers = none;
    *this = fresh;
    // Runs after the assignment because ResetLayer copies the global fields and takes its stamp
    // from the clock; earlier, the entries would get the old globals.
    for (int i = 0; i < LayerCount; ++i)
        ResetLayer(i);
}

void DxfImportSettings::ResetLayer(int index)
{
    if (index < 0 || index >= LayerCount)
        return;
    DxfLayerEntry& e = layers[static_cast<size_t>(index)];
    e.used = true;
    // An empty name marks the entry as free, so a reset forgets the layer as well as its values.
    e.name.clear();
    e.spindleSpeed = spindleSpeed;
    e.tool = tool;
    e.depth = zDepth;
    e.materialTop = materialTop;
    e.safeZ = safeZ;
    e.zFeed = zFeed;
    e.xyFeed = xyFeed;
    e.drillDepth = drillDepth;
    e.drillRetract = drillRetract;
    e.drillDwell = drillDwell;
    e.drillPeck = drillPeck;
    e.drillCycle = drillCycle;
    e.drillFeed = drillFeed;
    e.drillTool = drillTool;
    e.timeStamp = Now();
}

// Upper and lower case differ: "Plate" does not find "plate". An empty name finds the first free
// entry.
int DxfImportSettings::FindLayerEntry(const wxString& name) const
{
    for (int i = 0; i < LayerCount; ++i)
        if (layers[static_cast<size_t>(i)].name == name)
            return i;
    return -1;
}

int DxfImportSettings::OldestLayerEntry() const
{
    int oldest = 0;
    // The strict comparison keeps the first of equal stamps: 5, 3, 3 gives index 1.
    for (int i = 1; i < LayerCount; ++i)
        if (layers[static_cast<size_t>(i)].timeStamp < layers[static_cast<size_t>(oldest)].timeStamp)
            oldest = i;
    return oldest;
}

// --- file ------------------------------------------------------------------------

namespace {

// The globals in their file order: key, kind and the field.
enum class Kind { Int, Double, Text };
// Only the member pointer that `kind` names is set; the other two are null and must not be
// dereferenced, so the users switch on `kind` first.
struct GlobalKey {
    const char* key;
    Kind kind;
    int DxfImportSettings::*i;
    double DxfImportSettings::*d;
    wxString DxfImportSettings::*t;
};

// Each macro sets the kind together with its matching pointer. A field of another type does not
// compile, because a member pointer to int does not convert to one to double.
#define QV_I(k, f) {k, Kind::Int, &DxfImportSettings::f, nullptr, nullptr}
#define QV_D(k, f) {k, Kind::Double, nullptr, &DxfImportSettings::f, nullptr}
#define QV_T(k, f) {k, Kind::Text, nullptr, nullptr, &DxfImportSettings::f}
// The row order is the order of writing. The key strings are the file format: after renaming one,
// the value saved under the old key is no longer found and the default stands.
const GlobalKey kGlobals[] = {
    QV_I("DXF_withLN", withLineNumbers),   QV_I("DXF_Individual", individual),
    QV_I("DXF_OffsetSel", offsetSelection), QV_D("DXF_ZTiefe", zDepth),
    QV_D("DXF_ZFeed", zFeed),              QV_D("DXF_SpindelSpeed", spindleSpeed),
    QV_D("DXF_Feedrate", xyFeed),          QV_I("DXF_Tool", tool),
    QV_D("DXF_TopMat", materialTop),       QV_D("DXF_ZG0", safeZ),
    QV_I("DXF_Inch", inch),                QV_I("DXF_CV", constantVelocity),
    QV_I("DXF_DrillCycle", drillCycle),    QV_D("DXF_DrillDepth", drillDepth),
    QV_D("DXF_DrillR", drillRetract),      QV_D("DXF_DrillQ", drillPeck),
    QV_D("DXF_DrillP", drillDwell),        QV_D("DXF_DrillFeed", drillFeed),
    QV_I("DXF_DrillTool", drillTool),      QV_I("DXF_Scale", scale),
    QV_D("DXF_ScaleValue", scaleValue),    QV_I("DXF_Laser", laser),
    QV_D("DXF_LaserPower", laserPower),    QV_I("DXF_TangKnife", tangentialKnife),
    QV_T("DXF_Leadin", leadIn),            QV_T("DXF_Leadout", leadOut),
};
#undef QV_I
#undef QV_D
#undef QV_T

// Like GlobalKey but without text: the loops below take every kind other than Int as Double, so a
// Text row would make them go through a null pointer.
struct EntryKey {
    const char* key;
    Kind kind;
    int DxfLayerEntry::*i;
    double DxfLayerEntry::*d;
};
// "DXF_LAYER_Name", "DXF_LAYER_used" and "DXF_LAYER_TimeStamp" are handled apart.
const EntryKey kEntryValues[] = {
    {"DXF_LAYER_Tool", Kind::Int, &DxfLayerEntry::tool, nullptr},
    {"DXF_LAYER_Drill", Kind::Int, &DxfLayerEntry::drillTool, nullptr},
    {"DXF_LAYER_Cycle", Kind::Int, &DxfLayerEntry::drillCycle, nullptr},
    {"DXF_LAYER_Spindle", Kind::Double, nullptr, &DxfLayerEntry::spindleSpeed},
    {"DXF_LAYER_MATTOP", Kind::Double, nullptr, &DxfLayerEntry::materialTop},
    {"DXF_LAYER_G0Z", Kind::Double, nullptr, &DxfLayerEntry::safeZ},
    {"DXF_LAYER_ZValue", Kind::Double, nullptr, &DxfLayerEntry::depth},
    {"DXF_LAYER_ZFeed", Kind::Double, nullptr, &DxfLayerEntry::zFeed},
    {"DXF_LAYER_XYFeed", Kind::Double, nullptr, &DxfLayerEntry::xyFeed},
    {"DXF_LAYER_drillZ", Kind::Double, nullptr, &DxfLayerEntry::drillDepth},
    {"DXF_LAYER_drillR", Kind::Double, nullptr, &DxfLayerEntry::drillRetract},
    {"DXF_LAYER_drillQ", Kind::Double, nullptr, &DxfLayerEntry::drillPeck},
    {"DXF_LAYER_drillP", Kind::Double, nullptr, &DxfLayerEntry::drillDwell},
    {"DXF_LAYER_drillFeed", Kind::Double, nullptr, &DxfLayerEntry::drillFeed},
};

} // namespace

void ReadDxfImportSettings(DxfImportSettings& s, ParaFile& file)
{
    // Kept in a local until the function returns, so the lock spans the whole set of keys and not
    // just single reads.
    auto lock = file.Lock();
    s.SetDefaults();
    for (const GlobalKey& k : kGlobals) {
        switch (k.kind) {
        case Kind::Int:
            file.ReadInt(k.key, &(s.*k.i));
            break;
        case Kind::Double:
            file.ReadDouble(k.key, &(s.*k.d));
            break;
        case Kind::Text:
            file.ReadText(k.key, &(s.*k.t));
            break;
        }
    }
    for (int n = 0; n < DxfImportSettings::LayerCount; ++n) {
        // Reset a second time, since SetDefaults filled the entries from the default globals. Now
        // the globals of the file are in place: with DXF_Tool 7 and no DXF_LAYER_Tool for this
        // entry, its tool becomes 7.
        s.ResetLayer(n);
        DxfLayerEntry& e = s.layers[static_cast<size_t>(n)];
        file.ReadIndexedString("DXF_LAYER_Name", n, &e.name);
        // The file holds an int but the field is a bool, hence the detour; without the key the
        // entry stays used, as the reset left it.
        int used = 1;
        if (file.ReadIndexedInt("DXF_LAYER_used", n, &used))
            e.used = used != 0;
        for (const EntryKey& k : kEntryValues) {
            if (k.kind == Kind::Int)
                file.ReadIndexedInt(k.key, n, &(e.*k.i));
            else
                file.ReadIndexedDouble(k.key, n, &(e.*k.d));
        }
        // An entry without a stamp in the file keeps the time of this read from ResetLayer, and so
        // counts as recent.
        int stamp = 0;
        if (file.ReadIndexedInt("DXF_LAYER_TimeStamp", n, &stamp))
            e.timeStamp = stamp;
    }
}

void WriteDxfImportEntries(const DxfImportSettings& s, ParaFile& file)
{
    auto lock = file.Lock();
    for (const GlobalKey& k : kGlobals) {
        switch (k.kind) {
        case Kind::Int:
            file.WriteInt(k.key, s.*k.i);
            break;
        case Kind::Double:
            file.WriteDouble(k.key, s.*k.d);
            break;
        case Kind::Text:
            file.WriteText(k.key, s.*k.t);
            break;
        }
    }
    for (int n = 0; n < DxfImportSettings::LayerCount; ++n) {
        const DxfLayerEntry& e = s.layers[static_cast<size_t>(n)];
        file.WriteIndexedString("DXF_LAYER_Name", n, e.name);
        // Written as 1 or 0, the counterpart of the test against 0 when reading.
        file.WriteIndexedInt("DXF_LAYER_used", n, e.used ? 1 : 0);
        for (const EntryKey& k : kEntryValues) {
            if (k.kind == Kind::Int)
                file.WriteIndexedInt(k.key, n, e.*k.i);
            else
                file.WriteIndexedDouble(k.key, n, e.*k.d);
        }
        file.WriteIndexedInt("DXF_LAYER_TimeStamp", n, static_cast<int>(e.timeStamp));
    }
}

bool WriteDxfImportSettings(const DxfImportSettings& s, ParaFile& file)
{
    // The file's buffer takes the new values before the disk is touched; when the write then
    // fails, the success message is skipped.
    WriteDxfImportEntries(s, file);
    if (!file.Write())
        return false;
    wxLogMessage("DXF_Import::Config saved");
    return true;
}

// --- the record and a PostProcessor -------------------------------------------

void LayerFromGlobals(const DxfImportSettings& s, PPLayerSettings& L)
{
    L.spindleSpeed = s.spindleSpeed;
    L.tool = s.tool;
    L.depth = s.zDepth;
    L.materialTop = s.materialTop;
    L.safeZ = s.safeZ;
    L.zFeed = s.zFeed;
    L.xyFeed = s.xyFeed;
    L.drillDepth = s.drillDepth;
    L.drillRetract = s.drillRetract;
    L.drillDwell = s.drillDwell;
    L.drillPeck = s.drillPeck;
    L.drillCycle = s.drillCycle;
    // The record has no field for this option, so the transfer switches it off whatever the layer
    // held before.
    L.drillDepthFromPoint = false;
    L.drillFeed = s.drillFeed;
    L.drillTool = s.drillTool;
}

// Unlike LayerFromGlobals this also sets the enabled flag, so an entry stored as unused disables
// the layer. The layer's name is left alone.
void LayerFromEntry(const DxfLayerEntry& e, PPLayerSettings& L)
{
    L.enabled = e.used;
    L.spindleSpeed = e.spindleSpeed;
    L.tool = e.tool;
    L.depth = e.depth;
    L.materialTop = e.materialTop;
    L.safeZ = e.safeZ;
    L.zFeed = e.zFeed;
    L.xyFeed = e.xyFeed;
    L.drillDepth = e.drillDepth;
    L.drillRetract = e.drillRetract;
    L.drillDwell = e.drillDwell;
    L.drillPeck = e.drillPeck;
    L.drillCycle = e.drillCycle;
    L.drillDepthFromPoint = false;
    L.drillFeed = e.drillFeed;
    L.drillTool = e.drillTool;
}

// Leaves the entry's name and stamp to the caller, and drops drillDepthFromPoint, which an entry
// cannot hold.
void EntryFromLayer(const PPLayerSettings& L, DxfLayerEntry& e)
{
    e.used = L.enabled;
    e.spindleSpeed = L.spindleSpeed;
    e.tool = L.tool;
    e.depth = L.depth;
    e.materialTop = L.materialTop;
    e.safeZ = L.safeZ;
    e.zFeed = L.zFeed;
    e.xyFeed = L.xyFeed;
    e.drillDepth = L.drillDepth;
    e.drillRetract = L.drillRetract;
    e.drillDwell = L.drillDwell;
    e.drillPeck = L.drillPeck;
    e.drillCycle = L.drillCycle;
    e.drillFeed = L.drillFeed;
    e.drillTool = L.drillTool;
}

bool AssignDxfLayer(DxfImportSettings& s, PostProcessor& pp, int index, bool useGlobals)
{
    if (index < 0 || index >= static_cast<int>(pp.layers.size()))
        return false;
    PPLayer& layer = pp.layers[static_cast<size_t>(index)];
    // The transfers set only part of the settings, so they work on a copy that keeps the rest,
    // such as the name. It is assigned back on success only; a layer without an entry keeps its
    // old values.
    PPLayerSettings copy = layer.settings;
    if (useGlobals) {
        LayerFromGlobals(s, copy);
        layer.settings = copy;
        return true;
    }
    // A layer without contours needs no entry: it counts as assigned, and its settings stay as
    // they are.
    if (layer.segments.empty())
        return true;
    const int entry = s.FindLayerEntry(wxString::FromUTF8(copy.name));
    if (entry < 0)
        return false;
    DxfLayerEntry& e = s.layers[static_cast<size_t>(entry)];
    LayerFromEntry(e, copy);
    // Using an entry renews its stamp, so layers in regular use are not the first to be displaced.
    // This is why the record is not const here.
    e.timeStamp = s.Now();
    layer.settings = copy;
    return true;
}

bool ApplyDxfSettings(DxfImportSettings& s, PostProcessor& pp)
{
    pp.lineNumbers = s.withLineNumbers != 0;
    pp.offsetSelection = s.offsetSelection;
    pp.zFeed = s.zFeed;
    pp.spindleSpeed = s.spindleSpeed;
    pp.xyFeed = s.xyFeed;
    pp.constantVelocity = s.constantVelocity != 0;
    pp.materialTop = s.materialTop;
    pp.safeZ = s.safeZ;
    pp.laserMode = s.laser != 0;
    // truncated toward zero; a power that is no number or out of range gives 0
    pp.laserPower = std::isfinite(s.laserPower) && std::fabs(s.laserPower) < 2e9 ? static_cast<int>(s.laserPower) : 0;
    pp.leadIn = std::string(s.leadIn.utf8_str());
    pp.leadOut = std::string(s.leadOut.utf8_str());
    pp.scale = s.scaleValue;
    // switched on, never off: the importer may have set it for the drawing
    pp.SetTangentialKnife(s.tangentialKnife != 0 || pp.IsTangentialKnife());
    // The loop goes on after a failure, so one unknown layer name does not keep the later layers
    // from getting their values.
    bool all = true;
    for (int i = 0; i < static_cast<int>(pp.layers.size()); ++i)
        if (!AssignDxfLayer(s, pp, i, s.individual == 0))
            all = false;
    return all;
}

void StoreDxfLayerEntry(DxfImportSettings& s, const PostProcessor& pp, int index)
{
    if (index < 0 || index >= static_cast<int>(pp.layers.size()))
        return;
    const PPLayerSettings& L = pp.layers[static_cast<size_t>(index)].settings;
    const wxString name = wxString::FromUTF8(L.name);
    int entry = s.FindLayerEntry(name);
    // A new name takes over the entry with the smallest stamp. With 20 named entries, a 21st name
    // thus replaces the one unused for longest, and its values are overwritten below.
    if (entry < 0) {
        entry = s.OldestLayerEntry();
        // The name is set here because EntryFromLayer does not write it.
        s.layers[static_cast<size_t>(entry)].name = name;
    }
    DxfLayerEntry& e = s.layers[static_cast<size_t>(entry)];
    EntryFromLayer(L, e);
    e.timeStamp = s.Now();
}

// --- the "Importfilter" section -------------------------------------------------

void RegisterImportFilterSection()
{
    // Repeated calls register nothing more; the flag is shared by all callers in the process.
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterParaSection(PARA_IMPORTFILTER,
                            {[](ParaFile& exportFile, int) {
                                 // Passing through a record fills the gaps: keys absent from the
                                 // GUI settings are exported with their defaults or the global
                                 // values. The values go into the export file's buffer only;
                                 // nothing is saved to disk here.
                                 DxfImportSettings s;
                                 ReadDxfImportSettings(s, GuiSettingsFile);
                                 WriteDxfImportEntries(s, exportFile);
                             },
                             [](ParaFile& importFile, int) {
                                 // The import replaces the whole set: a key absent from the
                                 // imported file becomes its default, and the value held so far in
                                 // the GUI settings is not kept.
                                 DxfImportSettings s;
                                 ReadDxfImportSettings(s, importFile);
                                 WriteDxfImportSettings(s, GuiSettingsFile);
                                 return 0;
                             }});
    });
}
