/*
 * Holds the operator-side settings in one global record and moves them between memory and a
 * ParaFile. Read and WriteEntries must use the same keys, built from the name tables here, so a
 * new setting needs a line in both. WriteEntries only fills the file object, while Write also
 * stores it on disk; the registered export section uses the former, and an import reads the
 * foreign file and then saves GuiSettingsFile. Window geometry enters through StoreGeometry, which
 * rejects unusable values, and is fitted to the present displays only when a window is restored.
 */
#include "gui/state/guiparameters.h"

#include "config/configfiles.h"
#include "config/coordinates.h"
#include "config/logsettings.h"
#include "config/parafile.h"
#include "machine/paraexport.h"

#include <wx/display.h>
#include <wx/toplevel.h>

#include <algorithm>
#include <cstdlib>

// Defined ahead of s_sectionRegistered, so it is constructed before the export callbacks that use
// it are registered. Its constructor may read kTextClasses that early because the table holds only
// constants.
GuiParameters guiParameters;

namespace {

// Defaults of one text class. The name is also the tail of its "Color" and "Style" keys, so
// renaming it orphans stored entries. A new class needs a row at its enum position and a place in
// kStyleWriteOrder; a missing row would leave a null name, which the key building cannot take.
struct TextClassDefault {
    const char* name;
    unsigned char r, g, b;
    int style;
};

// In the order of GuiTextClass.
const TextClassDefault kTextClasses[NumTextClasses] = {
    {"DEFAULT", 112, 112, 112, 0}, {"ACTIVE", 1, 1, 223, 0},      {"COMMENT", 112, 112, 112, 1},
    {"STRING", 60, 60, 255, 0},    {"LINENR", 0, 80, 0, 0},       {"LABEL", 128, 128, 128, 2},
    {"FEED", 0, 128, 0, 0},        {"SPINDLE", 255, 0, 0, 0},     {"TOOL", 159, 0, 143, 2},
    {"PARAM", 255, 128, 0, 0},     {"KEYWORD1", 174, 0, 0, 2},    {"KEYWORD2", 174, 0, 0, 2},
    {"MOVINGGS", 0, 0, 255, 2},    {"NONEMOVINGGS", 146, 0, 223, 0}, {"CONTROLMS", 255, 128, 0, 2},
    {"MS", 128, 128, 0, 0},        {"COORD", 0, 0, 0, 2},         {"NUMBER", 0, 0, 0, 1},
    {"OPERATOR", 223, 0, 0, 0},    {"IDENTIFIER", 1, 1, 223, 0},  {"INPUT", 0, 223, 0, 0},
    {"OUTPUT", 215, 180, 0, 0},    {"VARIABLE", 0, 202, 202, 0},  {"SPECIAL", 0, 3, 132, 0},
};

// The order the styles are written in.
const GuiTextClass kStyleWriteOrder[NumTextClasses] = {
    TextDEFAULT,  TextCOMMENT,      TextACTIVE,    TextIDENTIFIER, TextSTRING,  TextLINENR,
    TextLABEL,    TextFEED,         TextSPINDLE,   TextTOOL,       TextPARAM,   TextKEYWORD1,
    TextKEYWORD2, TextMOVINGGS,     TextNONEMOVINGGS, TextCONTROLMS, TextMS,    TextCOORD,
    TextNUMBER,   TextOPERATOR,     TextINPUT,     TextOUTPUT,     TextVARIABLE, TextSPECIAL,
};

// Window 12 keeps the prefix its stored files carry ("recentFiles" + "Max"
// and so on never collides with the indexed "recentFiles_NN" entries).
const char* const kWindowPrefix[NumWindowSizeIDs] = {
    "mainWindow",     "editorWindow", "mdiWindow", "macroWindow", "userLogin", "userModify", "userPassword",
    "userManagement", "camConfig",    "camDisplay", "",           "",          "recentFiles",
};

// Changes the colour only when all three components are present, so a partial entry keeps the old
// colour whole. Components are cut to their low 8 bits: 300 becomes 44.
bool ReadColour(ParaFile& file, const wxString& key, wxColour& colour)
{
    int rgb[3];
    const wxScopedCharBuffer k = key.utf8_str();
    for (int i = 0; i < 3; ++i)
        if (!file.ReadIndexedInt(k.data(), i, &rgb[i]))
            return false;
    colour.Set(rgb[0] & 0xFF, rgb[1] & 0xFF, rgb[2] & 0xFF, 255);
    return true;
}

void WriteColour(ParaFile& file, const wxString& key, const wxColour& colour)
{
    const wxScopedCharBuffer k = key.utf8_str();
    file.WriteIndexedInt(k.data(), 0, colour.Red());
    file.WriteIndexedInt(k.data(), 1, colour.Green());
    file.WriteIndexedInt(k.data(), 2, colour.Blue());
}

// Windows 10 and 11 share one set of entries.
bool SharesValidEntriesOf(const WindowGeometry* all, int id)
{
    // Both windows have an empty prefix and thus use the plain keys "Width", "Height", "PosX" and
    // "PosY". If one record is valid and the other is not, removing entries for the invalid one
    // would delete what belongs to the valid one.
    return (id == WinModbus && all[WinRotation].valid) || (id == WinRotation && all[WinModbus].valid);
}

// Key(0, "Width") gives "mainWindowWidth", Key(10, "Width") just "Width". The id is not checked
// here; callers loop over the valid range.
std::string Key(int id, const char* field) { return std::string(kWindowPrefix[id]) + field; }

// Tests a single point, so a window counts as visible by its top left corner alone.
bool PointOnSomeDisplay(int x, int y) { return wxDisplay::GetFromPoint(wxPoint(x, y)) != wxNOT_FOUND; }

// The GUI settings as one section of a parameter export and import.
const bool s_sectionRegistered = [] {
    // Export only adds entries to the file object it is given. Import changes the live settings
    // and then saves them to GuiSettingsFile, so they outlast the session.
    RegisterParaSection(PARA_GUI, {[](ParaFile& exportFile, int) { guiParameters.WriteEntries(exportFile); },
                                   [](ParaFile& importFile, int) {
                                       guiParameters.Read(importFile);
                                       guiParameters.Write(GuiSettingsFile);
                                       return 0;
                                   }});
    return true;
}();

} // namespace

const char* GuiParameters::TextClassName(int c)
{
    return c >= 0 && c < NumTextClasses ? kTextClasses[c].name : "";
}

const char* GuiParameters::WindowPrefix(int id)
{
    return id >= 0 && id < NumWindowSizeIDs ? kWindowPrefix[id] : "";
}

// Sets up the colours and styles from the table; the other defaults are the member initialisers in
// the class.
GuiParameters::GuiParameters()
    : SelForeColor(240, 240, 240), SelBackColorN(128, 128, 0), SelBackColorR(0, 159, 0), SelBackColorE(255, 0, 0),
      BackColorRun(0, 128, 0), BackColorNorm(0, 0, 0)
{
    (void)s_sectionRegistered;
    for (int c = 0; c < NumTextClasses; ++c) {
        TextColor[c].Set(kTextClasses[c].r, kTextClasses[c].g, kTextClasses[c].b, 255);
        TextStyle[c] = kTextClasses[c].style;
    }
}

// Most settings keep their value when their entry is missing, but those assigned just before their
// read call fall back to a default instead. This holds for an import too, so a file without
// "PreviewMaxLines" resets that limit.
void GuiParameters::Read(ParaFile& file)
{
    auto lock = file.Lock();
    // Starts from the current values, which are then taken back from the struct after reading.
    LogSettings log{LogLevel, LogMask};
    ReadLogSettings(file, log);
    LogLevel = log.level;
    LogMask = log.mask;
    file.ReadText("NcFilePath", &NcFilePath);
    file.ReadText("ExportParaPath", &ExportParaPath);
    file.ReadInt("JogSpeedIndex", &JogSpeedIndex);
    file.ReadDouble("JogSpeedValue", &JogSpeedValue);
    file.ReadInt("JogStepIndex", &JogStepIndex);
    file.ReadBool("JogRound", &JogRound);
    file.ReadInt("JogOnlyXY", &JogOnlyXY);
    for (int i = 0; i < NumRecentFiles; ++i)
        file.ReadIndexedString("recentFiles", i, &recentFiles[i]);

    file.ReadBool("CAMSUPPORT", &CamSupport);
    file.ReadInt("RULER_WIDTH", &RulerWidth);
    file.ReadInt("MARGIN_LINE_NUMBERS", &MarginLineNumbers);
    file.ReadInt("FONTSIZE", &FontSize);

    // The result of ReadColour is not needed: a missing or partial entry leaves the present colour
    // in place.
    for (int c = 0; c < NumTextClasses; ++c)
        ReadColour(file, wxString("Color") + kTextClasses[c].name, TextColor[c]);
    ReadColour(file, "SelForeColor", SelForeColor);
    ReadColour(file, "SelBackColorN", SelBackColorN);
    ReadColour(file, "SelBackColorR", SelBackColorR);
    ReadColour(file, "SelBackColorE", SelBackColorE);
    ReadColour(file, "BackColorRun", BackColorRun);
    ReadColour(file, "BackColorNorm", BackColorNorm);
    for (int c = 0; c < NumTextClasses; ++c)
        file.ReadInt((std::string("Style") + kTextClasses[c].name).c_str(), &TextStyle[c]);

    file.ReadDouble("CoordScale", &CoordScale);
    file.ReadFloat3("MachineFrameColor", MachineFrameColor);
    file.ReadInt("GraficMode", &GraficMode);
    file.ReadText("Vendor", &Vendor);
    file.ReadText("Version", &Version);
    file.ReadText("Renderer", &Renderer);
    file.ReadBool("ShowMachine", &ShowMachine);
    file.ReadBool("ShowCoordSys", &ShowCoordSys);
    file.ReadBool("ShowMainObject", &ShowMainObject);
    file.ReadBool("ShowToolPath", &ShowToolPath);
    file.ReadBool("simpleMachine", &SimpleMachine);
    file.ReadInt("ViewMode", &ViewMode);
    file.ReadBool("Opt_Flag", &OptFlag);
    file.ReadBool("Auto_Opt", &AutoOpt);
    // The distance is stored as whole thousandths: an entry of 300 gives 0.3. The member is
    // touched only when the entry was read.
    int thousandths = 0;
    if (file.ReadInt("Opt_Dist", &thousandths))
        OptDist = thousandths / 1000.0;

    file.ReadInt("RefreshCut", &RefreshCut);
    // The default goes in first, so a missing entry gives 100000. The clamp then bounds
    // hand-edited values: 5000 becomes 10000.
    PreviewMaxLines = DefaultLines;
    file.ReadInt("PreviewMaxLines", &PreviewMaxLines);
    PreviewMaxLines = std::clamp(PreviewMaxLines, PreviewLinesMin, PreviewLinesMax);
    file.ReadInt("PreviewCutMode", &PreviewCutMode);
    // Same scheme as for the preview, but with a lower upper limit: 2000000 becomes 1000000.
    ToolPathMaxLines = DefaultLines;
    file.ReadInt("ToolPathMaxLines", &ToolPathMaxLines);
    ToolPathMaxLines = std::clamp(ToolPathMaxLines, ToolPathLinesMin, ToolPathLinesMax);

    file.ReadBool("Tool_Enable", &ToolEnable);
    file.ReadInt("Tool_Delay", &ToolDelay);
    file.ReadInt("Tool_AutoPop", &ToolAutoPop);
    file.ReadInt("Tool_ReShow", &ToolReShow);
    // These three are reset before reading, so an absent entry switches the option off or empties
    // the path.
    PowerButtonShow = false;
    file.ReadBool("PowerButtonShow", &PowerButtonShow);
    ExternerEditor = false;
    file.ReadBool("ExternerEditor", &ExternerEditor);
    ExternEditorPath.clear();
    file.ReadString("ExternEditorPath", &ExternEditorPath);

    for (int id = 0; id < NumWindowSizeIDs; ++id) {
        int width = 0, height = 0, x = 0, y = 0;
        bool maximized = false;
        // The && chain stops at the first missing entry, and the position is only looked up for a
        // usable size. A record thus becomes valid only with all four numbers present.
        bool sized = file.ReadInt(Key(id, "Width").c_str(), &width) &&
                     file.ReadInt(Key(id, "Height").c_str(), &height) && width > 0 && height > 0;
        bool placed = false;
        if (sized)
            placed = file.ReadInt(Key(id, "PosX").c_str(), &x) && file.ReadInt(Key(id, "PosY").c_str(), &y);
        // Read regardless of the size, because a window without usable geometry can still be
        // restored maximized.
        file.ReadBool(Key(id, "Max").c_str(), &maximized);
        if (sized && placed)
            StoreGeometry(id, x, y, width, height, maximized);
        else
            StoreGeometry(id, 0, 0, -1, -1, maximized);
    }

    // Compares addresses, not contents: only the program's own settings file may change the hint
    // flags and the backup flag. WriteEntries puts them into every file, so an import file can
    // contain them and they are skipped here.
    if (&file == &GuiSettingsFile) {
        for (int i = 0; i < NumMsgBoxIDs; ++i)
            file.ReadIndexedBool("doNotAnoy", i, &m_doNotAnoy[i]);
        FullBackupDone = false;
        file.ReadBool("FullBackupDone", &FullBackupDone);
    }
}

// Leaves the disk untouched; the caller decides when the file is saved. Write already holds the
// lock when it calls this, so the lock has to allow nesting.
void GuiParameters::WriteEntries(ParaFile& file)
{
    auto lock = file.Lock();
    WriteLogSettings(file, LogSettings{LogLevel, LogMask});
    file.WriteText("NcFilePath", NcFilePath);
    file.WriteText("ExportParaPath", ExportParaPath);
    file.WriteInt("JogSpeedIndex", JogSpeedIndex);
    file.WriteDouble("JogSpeedValue", JogSpeedValue);
    file.WriteInt("JogStepIndex", JogStepIndex);
    file.WriteBool("JogRound", JogRound);
    file.WriteInt("JogOnlyXY", JogOnlyXY);
    for (int i = 0; i < NumRecentFiles; ++i)
        file.WriteIndexedString("recentFiles", i, recentFiles[i]);

    file.WriteBool("CAMSUPPORT", CamSupport);
    file.WriteInt("RULER_WIDTH", RulerWidth);
    file.WriteInt("MARGIN_LINE_NUMBERS", MarginLineNumbers);
    file.WriteInt("FONTSIZE", FontSize);
    for (int c = 0; c < NumTextClasses; ++c)
        WriteColour(file, wxString("Color") + kTextClasses[c].name, TextColor[c]);
    WriteColour(file, "SelForeColor", SelForeColor);
    WriteColour(file, "SelBackColorN", SelBackColorN);
    WriteColour(file, "SelBackColorR", SelBackColorR);
    WriteColour(file, "SelBackColorE", SelBackColorE);
    WriteColour(file, "BackColorRun", BackColorRun);
    WriteColour(file, "BackColorNorm", BackColorNorm);
    // The order only decides where new lines land in the file; each style is still found by its
    // key, so reading can use plain enum order.
    for (GuiTextClass c : kStyleWriteOrder)
        file.WriteInt((std::string("Style") + kTextClasses[c].name).c_str(), TextStyle[c]);

    file.WriteDouble("CoordScale", CoordScale);
    // A float holds about 7 digits: written with those, a colour read as
    // 0.1 is written back as 0.1, not as the float's 0.100000001.
    for (int i = 0; i < 3; ++i)
        file.WriteIndexedDouble("MachineFrameColor", i,
                                std::strtod(wxString::Format("%.7g", MachineFrameColor[i]).utf8_str(), nullptr));
    file.WriteInt("GraficMode", GraficMode);
    file.WriteText("Vendor", Vendor);
    file.WriteText("Version", Version);
    file.WriteText("Renderer", Renderer);
    file.WriteBool("ShowMachine", ShowMachine);
    file.WriteBool("ShowCoordSys", ShowCoordSys);
    file.WriteBool("ShowMainObject", ShowMainObject);
    file.WriteBool("ShowToolPath", ShowToolPath);
    file.WriteBool("simpleMachine", SimpleMachine);
    file.WriteInt("ViewMode", ViewMode);
    file.WriteBool("Opt_Flag", OptFlag);
    file.WriteBool("Auto_Opt", AutoOpt);
    // Rounded because the product may lie a hair below the whole number, and cutting it off would
    // lose a thousandth. 0.3 is written as 300.
    file.WriteInt("Opt_Dist", RoundToInt(OptDist * 1000.0));
    file.WriteInt("RefreshCut", RefreshCut);
    file.WriteInt("PreviewMaxLines", PreviewMaxLines);
    file.WriteInt("PreviewCutMode", PreviewCutMode);
    file.WriteInt("ToolPathMaxLines", ToolPathMaxLines);
    file.WriteBool("Tool_Enable", ToolEnable);
    file.WriteInt("Tool_Delay", ToolDelay);
    file.WriteInt("Tool_AutoPop", ToolAutoPop);
    file.WriteInt("Tool_ReShow", ToolReShow);
    file.WriteBool("PowerButtonShow", PowerButtonShow);
    file.WriteBool("ExternerEditor", ExternerEditor);
    file.WriteString("ExternEditorPath", ExternEditorPath);

    for (int id = 0; id < NumWindowSizeIDs; ++id) {
        const WindowGeometry& g = m_geometry[id];
        // Windows 10 and 11 share their entries: the later one wins, as it
        // would in a file written line by line.
        file.WriteBool(Key(id, "Max").c_str(), g.maximized);
        // The names must stay in the same order as the values array below, since both are indexed
        // by f.
        const char* fields[] = {"Width", "Height", "PosX", "PosY"};
        if (g.valid) {
            const int values[] = {g.width, g.height, g.x, g.y};
            for (int f = 0; f < 4; ++f)
                file.WriteInt(Key(id, fields[f]).c_str(), values[f]);
        } else if (file.GetMode() == ParaFile::FindReplace && !SharesValidEntriesOf(m_geometry, id)) {
            // A geometry that was reset must not come back from older lines.
            for (const char* f : fields)
                file.RemoveEntry(wxString::FromUTF8(Key(id, f)));
        }
    }
    for (int i = 0; i < NumMsgBoxIDs; ++i)
        file.WriteIndexedInt("doNotAnoy", i, m_doNotAnoy[i] ? 1 : 0);
    file.WriteBool("FullBackupDone", FullBackupDone);
}

// Returns false when the file could not be written; the entries are then still changed in memory.
bool GuiParameters::Write(ParaFile& file)
{
    auto lock = file.Lock();
    WriteEntries(file);
    return file.Write();
}

// Clears the record first, so a rejected geometry leaves no remains of the previous one, only the
// new maximized state. Read passes -1 x -1 on purpose to reach this result.
void GuiParameters::StoreGeometry(int id, int x, int y, int width, int height, bool maximized)
{
    wxCHECK_RET(id >= 0 && id < NumWindowSizeIDs, "id >= 0 && id < NumWindowSizeIDs");
    WindowGeometry& g = m_geometry[id];
    g = WindowGeometry();
    g.maximized = maximized;
    if (!PointOnSomeDisplay(x, y))
        return;
    // 10 x 10 is the smallest size accepted; 400 x 9 is rejected.
    if (width <= 9 || height <= 9)
        return;
    g.width = width;
    g.height = height;
    g.x = x;
    g.y = y;
    g.valid = true;
}

// Returns a reference to the live record, which changes with the next store, read or reset; copy
// it to keep a snapshot. A bad id yields a static invalid record, so the reference stays usable.
const WindowGeometry& GuiParameters::GetGeometry(int id) const
{
    static const WindowGeometry none;
    wxCHECK_MSG(id >= 0 && id < NumWindowSizeIDs, none, "id >= 0 && id < NumWindowSizeIDs");
    return m_geometry[id];
}

// A null window leaves the stored record as it was.
void GuiParameters::SaveWindowPosAndSize(wxTopLevelWindow* window, int id)
{
    wxCHECK_RET(id >= 0 && id < NumWindowSizeIDs, "id >= 0 && id < NumWindowSizeIDs");
    if (!window)
        return;
    const wxPoint pos = window->GetPosition();
    const wxSize size = window->GetSize();
    StoreGeometry(id, pos.x, pos.y, size.x, size.y, window->IsMaximized());
}

void GuiParameters::LoadWindowPos(wxWindow* window, int id)
{
    wxCHECK_RET(id >= 0 && id < NumWindowSizeIDs, "id >= 0 && id < NumWindowSizeIDs");
    const WindowGeometry& g = m_geometry[id];
    // A window already on screen with a maximized record is left alone, since moving it would
    // disturb that state.
    if (window && g.valid && !(window->IsShownOnScreen() && g.maximized)) {
        const wxPoint at(g.x, g.y);
        // Only the position is applied. The fitting may shrink its rectangle, but the window keeps
        // its size; one larger than the work area ends up at the area's top left corner.
        window->Move(FitIntoArea(wxRect(at, window->GetSize()), WorkAreaAt(at)).GetPosition());
    }
}

void GuiParameters::LoadWindowPosAndSize(wxTopLevelWindow* window, int id)
{
    wxCHECK_RET(id >= 0 && id < NumWindowSizeIDs, "id >= 0 && id < NumWindowSizeIDs");
    if (!window)
        return;
    const WindowGeometry& g = m_geometry[id];
    if (g.valid && !(window->IsShownOnScreen() && g.maximized)) {
        const wxPoint at(g.x, g.y);
        // For a maximized record the window keeps its current size, which serves only to fit the
        // position.
        const wxSize size = g.maximized ? window->GetSize() : wxSize(g.width, g.height);
        const wxRect fitted = FitIntoArea(wxRect(at, size), WorkAreaAt(at));
        if (!g.maximized)
            window->SetSize(fitted.GetSize());
        // The move comes before maximizing, so that the window is maximized on the display where
        // it was saved.
        window->Move(fitted.GetPosition());
    }
    // Outside the validity test, because the maximized state is kept even when the geometry was
    // rejected.
    if (g.maximized)
        window->Maximize(true);
}

// Changes memory only. The next WriteEntries in FindReplace mode also removes the stored sizes and
// positions, otherwise the following Read would bring them back.
void GuiParameters::ResetWindowGeometry()
{
    for (WindowGeometry& g : m_geometry)
        g = WindowGeometry();
}

// A bad id answers false, meaning the hint is not suppressed.
bool GuiParameters::GetDontAnoyFlag(int id) const
{
    wxCHECK_MSG(id >= 0 && id < NumMsgBoxIDs, false, "id >= 0 && id < NumMsgBoxIDs");
    return m_doNotAnoy[id];
}

// Saves the whole record, not just this flag, so other settings changed in memory reach the disk
// with it.
void GuiParameters::SetDontAnoyFlag(int id, bool value)
{
    wxCHECK_RET(id >= 0 && id < NumMsgBoxIDs, "id >= 0 && id < NumMsgBoxIDs");
    m_doNotAnoy[id] = value;
    Write(GuiSettingsFile);
}

// Unlike SetDontAnoyFlag this does not save; the caller has to call Write to make it last.
void GuiParameters::ResetDontAnoyFlags()
{
    for (bool& f : m_doNotAnoy)
        f = false;
}

// Shrinks first and moves second, because std::clamp needs a lower bound not above the upper one.
// With an area of 1920 x 1040 at 0, 0, a 400 x 300 window at 1800, 100 moves to 1520, 100; one
// 2500 wide becomes 1920 wide at x = 0.
wxRect FitIntoArea(const wxRect& window, const wxRect& area)
{
    if (area.IsEmpty())
        return window;
    wxRect r = window;
    r.width = std::min(r.width, area.width);
    r.height = std::min(r.height, area.height);
    r.x = std::clamp(r.x, area.x, area.x + area.width - r.width);
    r.y = std::clamp(r.y, area.y, area.y + area.height - r.height);
    return r;
}

wxRect WorkAreaAt(const wxPoint& point)
{
    int index = wxDisplay::GetFromPoint(point);
    if (index == wxNOT_FOUND)
        index = 0;
    // Without any display the result is an empty rectangle, which FitIntoArea takes as "leave the
    // window as it is".
    if (static_cast<unsigned>(index) >= wxDisplay::GetCount())
        return wxRect();
    return wxDisplay(static_cast<unsigned>(index)).GetClientArea();
}
