/*
 * Keeps the tool records in a vector sorted by number and place, guarded by one mutex, and moves
 * them to and from a parameter file. Public methods take the lock and call the Locked helpers,
 * which expect it to be held already. Lookups go through ToolRecord::Matches, where place -1 fits
 * any place, so a search returns the first fitting record in table order. Load and Save work on a
 * separate vector while they use the file. The label functions and the text escaping need no
 * table.
 */
#include "machine/tooltable.h"

#include "config/logging.h"
#include "config/parafile.h"

#include <wx/intl.h>

namespace {

// The two names are only marked for translation and get translated at lookup; the unit is shown as
// it stands.
struct PropertyLabel {
    const char* longName;
    const char* shortName;
    const char* unit;
};

// The second index is the same property number as in kProperties, so one stored field changes its
// meaning with the label set. Property 4, defaultS, is "Default S" in set 0, "Current" in set 1
// and "Sand flow" in set 2.
const PropertyLabel kLabels[3][10] = {
    {
        {wxTRANSLATE("Diameter 1"), wxTRANSLATE("Dia1"), "mm"},
        {wxTRANSLATE("Diameter 2"), wxTRANSLATE("Dia2"), "mm"},
        {wxTRANSLATE("Length 1"), wxTRANSLATE("Len1"), "mm"},
        {wxTRANSLATE("Length 2"), wxTRANSLATE("Len2"), "mm"},
        {wxTRANSLATE("Default S"), wxTRANSLATE("Def.S"), "/min"},
        {wxTRANSLATE("Default F"), wxTRANSLATE("Def.F"), "mm/min"},
        {wxTRANSLATE("Pressure"), wxTRANSLATE("Pres."), "bar"},
        {wxTRANSLATE("Max. RPM"), wxTRANSLATE("Max.S"), "/min"},
        {wxTRANSLATE("Max. life"), wxTRANSLATE("Life"), "min"},
        {wxTRANSLATE("Time used"), wxTRANSLATE("Used"), "min"},
    },
    {
        {wxTRANSLATE("Kerf width"), wxTRANSLATE("Kerf"), "mm"},
        {wxTRANSLATE("Mat. height"), wxTRANSLATE("MatH"), "mm"},
        {wxTRANSLATE("Pierce height"), wxTRANSLATE("P.ht."), "mm"},
        {wxTRANSLATE("Pierce delay"), wxTRANSLATE("Pdel."), "s"},
        {wxTRANSLATE("Current"), wxTRANSLATE("Curr"), "A"},
        {wxTRANSLATE("Default F"), wxTRANSLATE("Def.F"), "mm/min"},
        {wxTRANSLATE("Pressure"), wxTRANSLATE("Pres."), "bar"},
        {wxTRANSLATE("Material"), wxTRANSLATE("Mat."), ""},
        {wxTRANSLATE("Nozzle life"), wxTRANSLATE("Life"), "min"},
        {wxTRANSLATE("Time used"), wxTRANSLATE("Used"), "min"},
    },
    {
        {wxTRANSLATE("Kerf width"), wxTRANSLATE("Kerf"), "mm"},
        {wxTRANSLATE("Mat. height"), wxTRANSLATE("MatH"), "mm"},
        {wxTRANSLATE("Pierce strategy"), wxTRANSLATE("P.st."), "mm"},
        {wxTRANSLATE("Pierce delay"), wxTRANSLATE("Pdel."), "s"},
        {wxTRANSLATE("Sand flow"), wxTRANSLATE("Sand"), "g/min"},
        {wxTRANSLATE("Default F"), wxTRANSLATE("Def.F"), "mm/min"},
        {wxTRANSLATE("Pressure"), wxTRANSLATE("Pres."), "bar"},
        {wxTRANSLATE("Material"), wxTRANSLATE("Mat."), ""},
        {wxTRANSLATE("Nozzle life"), wxTRANSLATE("Life"), "min"},
        {wxTRANSLATE("Time used"), wxTRANSLATE("Used"), "min"},
    },
};

// Returns null outside sets 0..2 and properties 0..9, which the three public getters turn into an
// empty string.
const PropertyLabel* Label(int set, int property)
{
    if (set < 0 || set > 2 || property < 0 || property > 9)
        return nullptr;
    return &kLabels[set][property];
}

// The ten properties in file order.
double ToolRecord::*const kProperties[10] = {
    &ToolRecord::dia1,     &ToolRecord::dia2,     &ToolRecord::len1,   &ToolRecord::len2,
    &ToolRecord::defaultS, &ToolRecord::defaultF, &ToolRecord::pressure, &ToolRecord::maxRpm,
    &ToolRecord::maxLife,  &ToolRecord::useTime,
};
// Runs parallel to kProperties: Load and Save pair the two by index. Reordering only one of them
// would store values under the wrong key.
const char* const kPropertyKeys[10] = {"dia1",     "dia2",   "len1",   "len2",    "defaultS",
                                       "defaultF", "pressure", "maxRpm", "maxLife", "useTime"};
// Member pointers paired by index with kSmartWopKeys, in the same way as the ten properties.
double ToolRecord::*const kSmartWop[6] = {&ToolRecord::SW_ab, &ToolRecord::SW_zp, &ToolRecord::SW_zf,
                                          &ToolRecord::SW_fm, &ToolRecord::SW_fz, &ToolRecord::SW_zw};
const char* const kSmartWopKeys[6] = {"SW_ab", "SW_zp", "SW_zf", "SW_fm", "SW_fz", "SW_zw"};

} // namespace

Point3 ToolOrientationVector(int code)
{
    switch (code) {
    case 0: return Point3(0, 0, 1);
    case 1: return Point3(1, 0, 0);
    case 2: return Point3(-1, 0, 0);
    case 3: return Point3(0, 1, 0);
    case 4: return Point3(0, -1, 0);
    default: return Point3(0, 0, 0);
    }
}

int ToolTypeOrDefault(int type) { return type == 0 ? 20 : type; }

wxString GetToolPropertyName(int set, int property)
{
    const PropertyLabel* l = Label(set, property);
    return l ? wxGetTranslation(l->longName) : wxString();
}

wxString GetToolPropertyShortName(int set, int property)
{
    const PropertyLabel* l = Label(set, property);
    return l ? wxGetTranslation(l->shortName) : wxString();
}

wxString GetToolPropertyUnit(int set, int property)
{
    const PropertyLabel* l = Label(set, property);
    return l ? wxString(l->unit) : wxString();
}

// Works so that UnescapeToolText returns the original text. A backslash before b stays single,
// while a backslash before n is doubled, since it would otherwise be read back as a line break. A
// backslash at the end stays single, because the reader keeps it as it is.
wxString EscapeToolText(const wxString& text)
{
    wxString out;
    out.reserve(text.length());
    for (size_t i = 0; i < text.length(); ++i) {
        wxUniChar c = text[i];
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\\') {
            // Zero stands for the end of the text and matches none of the characters tested below.
            wxUniChar next = i + 1 < text.length() ? text[i + 1] : wxUniChar(0);
            // Doubled where the next stored character would make it an
            // escape: before n, r, a backslash or a line break.
            const bool doubled = next == 'n' || next == 'r' || next == '\\' || next == '\n' || next == '\r';
            out += doubled ? "\\\\" : "\\";
        } else {
            out += c;
        }
    }
    return out;
}

// Reads from left to right and consumes both characters of an escape, so two backslashes and n
// give one backslash and n, not a line break. A backslash before any other character is kept.
wxString UnescapeToolText(const wxString& text)
{
    wxString out;
    out.reserve(text.length());
    for (size_t i = 0; i < text.length(); ++i) {
        wxUniChar c = text[i];
        if (c == '\\' && i + 1 < text.length()) {
            wxUniChar next = text[i + 1];
            if (next == 'n' || next == 'r' || next == '\\') {
                out += next == 'n' ? wxUniChar('\n') : next == 'r' ? wxUniChar('\r') : wxUniChar('\\');
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// ---------------------------------------------------------------------------

ToolTable& GetToolTable()
{
    // C++ initialises a function-local static once, even when several threads make the first call
    // together.
    static ToolTable table;
    return table;
}

// Needs m_lock held by the caller; std::mutex is not recursive, so a method that holds it must
// call this and not FindIndex. The scan stops at the first match: with places 1 and 2 stored for
// tool 5, a search for place -1 finds place 1.
int ToolTable::FindIndexLocked(const ToolRecord& r) const
{
    for (size_t i = 0; i < m_tools.size(); ++i)
        if (r.Matches(m_tools[i]))
            return static_cast<int>(i);
    return -1;
}

int ToolTable::FindIndex(const ToolRecord& r) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return FindIndexLocked(r);
}

bool ToolTable::GetTool(ToolRecord& out, int number, int place) const
{
    // Number 0 means no tool and succeeds with a default record, without a look at the table.
    if (number == 0) {
        out = ToolRecord();
        return true;
    }
    // The output record also serves as the search key. After a failed search it carries the
    // requested number and place, and its other fields are unchanged.
    out.number = number;
    out.place = place;
    std::lock_guard<std::mutex> lock(m_lock);
    int i = FindIndexLocked(out);
    if (i < 0)
        return false;
    out = m_tools[i];
    return true;
}

// Needs m_lock held. For number 0 the given place is ignored and the search uses a default record,
// number 0 and place 0, which gives -1 unless the table holds a matching one.
int ToolTable::FindToolLocked(int number, int place) const
{
    ToolRecord r;
    if (number != 0) {
        r.number = number;
        r.place = place;
        int i = FindIndexLocked(r);
        if (i < 0)
            return -1;
        r = m_tools[i];
    }
    return FindIndexLocked(r);
}

int ToolTable::FindTool(int number, int place) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return FindToolLocked(number, place);
}

// Needs m_lock held and keeps the vector sorted, on which GetNext and GetFreeNumber rely.
void ToolTable::AddToolLocked(const ToolRecord& r)
{
    size_t i = 0;
    while (i < m_tools.size() && m_tools[i].LessThan(r))
        ++i;
    // Only the record at the insertion point is compared. With 5/1 and 5/2 stored, adding 5/-1
    // replaces 5/1 and leaves 5/2. With 5/-1 stored, adding 5/1 passes it and is inserted behind
    // it, so a wildcard can stand beside exact places.
    if (i < m_tools.size() && r.Matches(m_tools[i]))
        m_tools[i] = r;
    else
        m_tools.insert(m_tools.begin() + i, r);
}

void ToolTable::AddTool(const ToolRecord& r)
{
    std::lock_guard<std::mutex> lock(m_lock);
    AddToolLocked(r);
}

void ToolTable::RemoveTool(int number, int place)
{
    std::lock_guard<std::mutex> lock(m_lock);
    RemoveToolLocked(number, place);
}

// Needs m_lock held. Removes at most one record, the first match, so place -1 does not clear all
// places of a number. An unknown tool changes nothing.
void ToolTable::RemoveToolLocked(int number, int place)
{
    ToolRecord r;
    r.number = number;
    r.place = place;
    int i = FindIndexLocked(r);
    if (i >= 0)
        m_tools.erase(m_tools.begin() + i);
}

// The new record may have another number or place, which makes this the way to renumber a tool. If
// the old one is not found, the record is simply added.
void ToolTable::ReplaceTool(int number, int place, const ToolRecord& r)
{
    std::lock_guard<std::mutex> lock(m_lock);
    RemoveToolLocked(number, place);
    AddToolLocked(r);
}

// Returns a copy, so the caller can go through it without the lock and does not see later changes.
std::vector<ToolRecord> ToolTable::GetAll() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_tools;
}

bool ToolTable::GetFirst(ToolRecord& out) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_tools.empty()) {
        out = ToolRecord();
        return false;
    }
    out = m_tools.front();
    return true;
}

bool ToolTable::GetNext(ToolRecord& r) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The current record by its exact number and place first: a wildcard
    // place (-1) beside records of the same number would otherwise find an
    // earlier record and the walk would never end.
    int i = -1;
    for (size_t k = 0; k < m_tools.size(); ++k)
        if (m_tools[k].number == r.number && m_tools[k].place == r.place) {
            i = static_cast<int>(k);
            break;
        }
    // The fallback serves a caller whose number and place are not stored exactly, such as one that
    // starts with place -1.
    if (i < 0)
        i = FindIndexLocked(r);
    // A record removed since the last step, with no other match, ends the walk just as the last
    // record does; `r` then stays as it was.
    if (i < 0 || i + 1 >= static_cast<int>(m_tools.size()))
        return false;
    r = m_tools[i + 1];
    return true;
}

// Finds the lowest unused number from 1 up, relying on the sort order. Numbers 1, 2 and 4 raise
// the candidate to 3, and 4 then shows that 3 is free. Further places of a number already counted
// fall through both tests. The lock is released between steps, so another thread may take the
// number before the caller uses it.
int ToolTable::GetFreeNumber() const
{
    int candidate = 1;
    ToolRecord r;
    for (bool ok = GetFirst(r); ok; ok = GetNext(r)) {
        if (candidate < r.number)
            return candidate;
        if (candidate == r.number)
            ++candidate;
    }
    return candidate;
}

void ToolTable::Load(ParaFile& file)
{
    // The file is read before the table's lock is taken, and Save writes a
    // copy: the table's lock is never held while the file's is taken.
    std::vector<ToolRecord> read;
    int count = 0;
    file.ReadCount("numTools", &count);
    for (int i = 0; i < count; ++i) {
        ToolRecord r;
        // An index without a tool number (a count larger than the stored
        // tools) or with number 0 ("no tool") is no tool.
        if (!file.ReadIndexedInt("numT", i, &r.number) || r.number == 0) {
            LogMessage(0x12, "ToolTable: entry %d has no tool number, skipped", i);
            continue;
        }
        // From here on the results do not decide whether the tool is kept: only the number is
        // required.
        file.ReadIndexedInt("numP", i, &r.place);
        file.ReadIndexedInt("type", i, &r.type);
        for (int p = 0; p < 10; ++p)
            file.ReadIndexedDouble(kPropertyKeys[p], i, &(r.*kProperties[p]));
        // Only a text that was really read is unescaped.
        if (file.ReadIndexedString("name", i, &r.name))
            r.name = UnescapeToolText(r.name);
        if (file.ReadIndexedString("material", i, &r.material))
            r.material = UnescapeToolText(r.material);
        file.ReadIndexedBool("overrideS", i, &r.overrideS);
        file.ReadIndexedBool("overrideF", i, &r.overrideF);
        file.ReadIndexedInt("colour", i, &r.colour);
        file.ReadIndexedDouble("offsetX", i, &r.offset.x);
        file.ReadIndexedDouble("offsetY", i, &r.offset.y);
        file.ReadIndexedDouble("offsetZ", i, &r.offset.z);
        for (int p = 0; p < 6; ++p)
            file.ReadIndexedDouble(kSmartWopKeys[p], i, &(r.*kSmartWop[p]));
        file.ReadIndexedInt("altZaxis", i, &r.altZaxis);
        file.ReadIndexedInt("altSpindle", i, &r.altSpindle);
        file.ReadIndexedInt("toolOrient", i, &r.toolOrient);
        // The vector is not in the file and is derived from the code, so this must follow the
        // reading of toolOrient.
        r.orientVector = ToolOrientationVector(r.toolOrient);
        read.push_back(r);
    }
    // Clearing and refilling under one lock lets other threads see either the old table or the
    // complete new one.
    std::lock_guard<std::mutex> lock(m_lock);
    m_tools.clear();
    // Adding one by one sorts the records whatever their order in the file. If a number and place
    // occur twice, the later entry wins.
    for (const ToolRecord& r : read)
        AddToolLocked(r);
}

void ToolTable::Save(ParaFile& file) const
{
    // Works on a snapshot, so tools edited during the save neither shift the indexes nor make the
    // count disagree with the entries.
    const std::vector<ToolRecord> tools = GetAll();
    for (size_t k = 0; k < tools.size(); ++k) {
        const ToolRecord& r = tools[k];
        const int i = static_cast<int>(k);
        file.WriteIndexedDouble("numT", i, r.number);
        file.WriteIndexedDouble("numP", i, r.place);
        file.WriteIndexedDouble("type", i, r.type);
        for (int p = 0; p < 10; ++p)
            file.WriteIndexedDouble(kPropertyKeys[p], i, r.*kProperties[p]);
        // Name and material are escaped because a line break inside a value would split its entry.
        file.WriteIndexedString("name", i, EscapeToolText(r.name));
        file.WriteIndexedString("material", i, EscapeToolText(r.material));
        file.WriteIndexedInt("overrideS", i, r.overrideS ? 1 : 0);
        file.WriteIndexedInt("overrideF", i, r.overrideF ? 1 : 0);
        file.WriteIndexedInt("colour", i, r.colour);
        file.WriteIndexedDouble("offsetX", i, r.offset.x);
        file.WriteIndexedDouble("offsetY", i, r.offset.y);
        file.WriteIndexedDouble("offsetZ", i, r.offset.z);
        file.WriteIndexedInt("altZaxis", i, r.altZaxis);
        file.WriteIndexedInt("altSpindle", i, r.altSpindle);
        file.WriteIndexedInt("toolOrient", i, r.toolOrient);
        for (int p = 0; p < 6; ++p)
            file.WriteIndexedDouble(kSmartWopKeys[p], i, r.*kSmartWop[p]);
    }
    // Load reads only indexes below this count, so it ignores entries with higher ones.
    file.WriteInt("numTools", static_cast<int>(tools.size()));
    file.Write();
}

void ToolTable::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_tools.clear();
}

int ToolTable::Count() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return static_cast<int>(m_tools.size());
}

// Needs m_lock held, and the pointer may be used only until it is released: adding or removing a
// tool can move the records. Place -1 selects the first record of the number, so the flag setters
// and getters agree on one record where several places share a number.
ToolRecord* ToolTable::RecordOf(int number)
{
    int i = FindToolLocked(number, -1);
    return i >= 0 ? &m_tools[i] : nullptr;
}

void ToolTable::SetSelected(int number, bool on)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // An unknown number is ignored, as in the other flag setters.
    if (ToolRecord* r = RecordOf(number))
        r->selected = on;
}

bool ToolTable::IsSelected(int number) const
{
    if (number == 0)
        return false;
    std::lock_guard<std::mutex> lock(m_lock);
    int i = FindToolLocked(number, -1);
    // A tool that is not in the table counts as selected, unlike the override and used queries,
    // which answer false for it.
    return i < 0 ? true : m_tools[i].selected;
}

void ToolTable::SetOverrideS(int number, bool on)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (ToolRecord* r = RecordOf(number))
        r->overrideS = on;
}

void ToolTable::SetOverrideF(int number, bool on)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (ToolRecord* r = RecordOf(number))
        r->overrideF = on;
}

bool ToolTable::GetOverrideS(int number) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    int i = FindToolLocked(number, -1);
    return i >= 0 && m_tools[i].overrideS;
}

bool ToolTable::GetOverrideF(int number) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    int i = FindToolLocked(number, -1);
    return i >= 0 && m_tools[i].overrideF;
}

// The mark stays until ClearFlags, or until the record is removed or replaced; Load also drops it,
// since it builds new records.
void ToolTable::MarkUsed(int number)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (ToolRecord* r = RecordOf(number))
        r->used = true;
}

bool ToolTable::IsUsed(int number) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    int i = FindToolLocked(number, -1);
    return i >= 0 && m_tools[i].used;
}

void ToolTable::ClearFlags()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The two override flags are also stored in the file, so a Save after this writes them as 0.
    for (ToolRecord& r : m_tools)
        r.selected = r.overrideS = r.overrideF = r.used = false;
}
