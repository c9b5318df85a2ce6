// Tool records and the global tool table ("ToolTable.txt").
#pragma once
#include "config/coordinates.h"

#include <wx/string.h>

#include <mutex>
#include <vector>

class ParaFile;
class wxColour;

struct ToolRecord {
    int number = 0; // 0: no tool
    int place = 0;  // -1: any place
    int type = 0;   // 0..19, 0 no type
    double dia1 = 0;
    double dia2 = 0;
    double len1 = 0;
    double len2 = 0;
    double defaultS = 0;
    double defaultF = 0;
    double pressure = 0;
    double maxRpm = 0;
    double maxLife = 0; // minutes
    double useTime = 0; // minutes used
    double SW_ab = 0;
    double SW_zp = 0;
    double SW_zf = 0;
    double SW_fm = 0;
    double SW_fz = 0;
    double SW_zw = 0;
    wxString name;
    wxString material;
    int colour = 0; // index into the preview's palette
    Point3 offset;
    int altZaxis = 0; // 0 none, 1 U, 2 V, 3 W
    int altSpindle = 0;
    int toolOrient = 0;
    Point3 orientVector; // not stored
    bool selected = false; // not stored
    bool overrideS = false;
    bool overrideF = false;
    bool used = false; // not stored

    // Table order: by number, then by place (signed).
    bool LessThan(const ToolRecord& o) const
    {
        return number < o.number || (number == o.number && place < o.place);
    }
    // Same number and either place -1 or equal places.
    bool Matches(const ToolRecord& o) const
    {
        return number == o.number && (place == -1 || o.place == -1 || place == o.place);
    }
};

// Unit vector of an orientation code 0..4; (0,0,0) for any other code.
Point3 ToolOrientationVector(int code);
// The icon to show for a tool type: 0 becomes 20 (question mark).
int ToolTypeOrDefault(int type);
// Labels of the ten properties for label set 0 (general), 1 (plasma) and
// 2 (waterjet); long and short labels are translated, units are not.
wxString GetToolPropertyName(int set, int property);
wxString GetToolPropertyShortName(int set, int property);
wxString GetToolPropertyUnit(int set, int property);

// Sorted table of tools; every operation takes the table's own lock.  A walk
// with GetFirst/GetNext holds no lock between steps.  Load and Save hold it
// only for the table itself, never while the file's lock is taken: a caller
// may hold the file's lock around them.
class ToolTable {
public:
    int FindIndex(const ToolRecord& r) const;
    bool GetTool(ToolRecord& out, int number, int place) const;
    int FindTool(int number, int place) const;
    void AddTool(const ToolRecord& r);
    void RemoveTool(int number, int place);
    // Removes the tool of number and place and adds `r` in one step, so that
    // no reader sees the table between the two.
    void ReplaceTool(int number, int place, const ToolRecord& r);
    // Every record in table order, read in one step.
    std::vector<ToolRecord> GetAll() const;
    bool GetFirst(ToolRecord& out) const;
    bool GetNext(ToolRecord& r) const;
    int GetFreeNumber() const;
    void Load(ParaFile& file);
    // Writes every record and "numTools" into the file and the file to disk.
    void Save(ParaFile& file) const;
    void Clear();
    int Count() const;

    void SetSelected(int number, bool on);
    bool IsSelected(int number) const;
    void SetOverrideS(int number, bool on);
    void SetOverrideF(int number, bool on);
    bool GetOverrideS(int number) const;
    bool GetOverrideF(int number) const;
    void MarkUsed(int number);
    bool IsUsed(int number) const;
    void ClearFlags();

    // Stock yellow for tool 0, black for an unknown tool, else the
    // preview's palette colour (GUI library only).
    wxColour GetToolColour(int number) const;

private:
    int FindIndexLocked(const ToolRecord& r) const;
    int FindToolLocked(int number, int place) const;
    void AddToolLocked(const ToolRecord& r);
    void RemoveToolLocked(int number, int place);
    ToolRecord* RecordOf(int number);

    mutable std::mutex m_lock;
    std::vector<ToolRecord> m_tools; // guarded by m_lock
};

// The one global tool table (built on first use).
ToolTable& GetToolTable();

// Line-safe form of a tool's name and material in "ToolTable.txt": line
// breaks become backslash-n / backslash-r, and a backslash that would
// otherwise read as such an escape is doubled.  Texts without those
// characters are stored unchanged.
wxString EscapeToolText(const wxString& text);
wxString UnescapeToolText(const wxString& text);
