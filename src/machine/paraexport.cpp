/*
 * Packs a configuration into one sectioned text file and unpacks it again. ExportParameters walks
 * kSections in order, lets the parameter objects, the macro and icon exporters or a registered
 * owner write, and renames the finished file over the target. ImportParameterFile walks the
 * sections it finds and passes each wanted one through the object that owns the data, which is
 * then saved to its own table. ImportAllParameters mostly copies lines straight into the table
 * files instead. The owner map and the variables view are shared state, to be filled before an
 * export or import that needs them.
 */
#include "machine/paraexport.h"

#include "config/formatting.h"
#include "config/logging.h"
#include "config/messages.h"
#include "config/configfiles.h"
#include "config/parameters.h"
#include "config/paths.h"
#include "machine/axisconfig.h"
#include "machine/generalparams.h"
#include "machine/machineparams.h"
#include "machine/textfileio.h"
#include "machine/tooltable.h"

#include <wx/dir.h>
#include <wx/filename.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>

namespace fs = std::filesystem;

namespace {

// Ties a category bit to its section name. PARA_MODULES has no row, so a mask of that bit alone
// selects no section for export.
struct SectionInfo {
    int bit;
    const char* name;
};

// Export order.
const SectionInfo kSections[] = {
    {PARA_MACHINE, "MachineParameters"}, {PARA_OFFSETS, "Offsets"},   {PARA_TOOLS, "ToolList"},
    {PARA_HOTKEYS, "Hotkeys"},           {PARA_GUI, "GuiParameters"}, {PARA_VARIABLES, "UserVariables"},
    {PARA_IOMAPPING, "ioMapping"},       {PARA_MACROS, "Macros"},     {PARA_ICONS, "Icons"},
    {PARA_LOGIC, "Logic"},               {PARA_MODBUS, "Modbus"},     {PARA_PITCH, "PitchCompensation"},
    {PARA_IMPORTFILTER, "Importfilter"},
};

// Guards the map behind Owners(); hold it for every access to that map.
std::mutex g_ownersLock;
// Null until SetParaVariablesView installs a view. Being atomic, it needs no lock, and users load
// it once and test that copy.
std::atomic<ParaVariablesView> g_variablesView{nullptr};

// A function-local static is built on first use, so an owner may register during static
// initialisation of another source file. The caller must hold g_ownersLock while it uses the
// reference.
std::map<int, ParaSectionOwner>& Owners()
{
    static std::map<int, ParaSectionOwner> owners;
    return owners;
}

// Copies the owner out instead of returning a reference, so the lock is released before its
// callbacks run. A callback may then register or unregister sections without blocking on the same
// non-recursive mutex, and a concurrent erase cannot pull the functions away.
bool FindOwner(int bit, ParaSectionOwner& out)
{
    std::lock_guard<std::mutex> lock(g_ownersLock);
    auto it = Owners().find(bit);
    if (it == Owners().end())
        return false;
    out = it->second;
    return true;
}

// Splits at the first "=", so "A=b=c" gives key "A" and value "b=c". A line without "=" comes back
// whole as the key with an empty value; callers that must tell the two apart test for "="
// themselves.
wxString KeyOf(const wxString& line) { return line.BeforeFirst('='); }
wxString ValueOf(const wxString& line) { return line.AfterFirst('='); }

// A plain file name: no folder part, no drive, not "." or "..".
bool IsPlainFileName(const wxString& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    // The colon is refused as well as both slashes, so "C:x.txt" fails just as "sub/x.txt" does,
    // on every platform.
    return name.find_first_of("/\\:") == wxString::npos;
}

fs::path ToPath(const wxString& s) { return fs::path(s.utf8_string()); }

// Reads "Filename" and the count key of a [Macros] / [Icons] section, with
// an optional leading "ClearDirectory" line that empties `folder`.
bool ReadFileHeader(ParaFile& file, const wxString& folder, const char* countKey, wxString& name, int& count)
{
    // The header is read by position: optional ClearDirectory, then Filename, then the count. The
    // exporters write the last two in this order, and swapping them makes the section unreadable.
    wxString line = file.NextEntry();
    if (KeyOf(line) == "ClearDirectory") {
        // The folder is emptied before the name and count are checked, and files written by
        // earlier sections of the same import go too. A ClearDirectory line therefore belongs in
        // the first section for its folder.
        ClearFolder(folder);
        line = file.NextEntry();
    }
    bool haveName = false;
    if (KeyOf(line) == "Filename") {
        name = ValueOf(line);
        haveName = true;
    }
    // The count line is consumed even when Filename was missing; either gap ends in the same log
    // line and a false return.
    line = file.NextEntry();
    bool haveCount = KeyOf(line) == countKey && TryParseInt(ValueOf(line), &count);
    if (!haveName || !haveCount) {
        LogMessage(0x12, "Import: section without %s or %s passed over", "Filename", countKey);
        return false;
    }
    if (!IsPlainFileName(name)) {
        LogMessage(0x12, "Import: file name %s has a folder part, passed over", name.utf8_str().data());
        return false;
    }
    return true;
}

// The result comes from is_directory, not from create_directories, because the latter returns
// false when the folder already exists.
bool EnsureFolder(const wxString& folder)
{
    std::error_code ec;
    fs::create_directories(ToPath(folder), ec);
    return fs::is_directory(ToPath(folder), ec);
}

// A macro or icon file of an import, written whole or not at all; one that
// cannot be written is said in the message list (also before the list
// exists: the start with a parameter file) and logged.
bool WriteImportedFile(const wxString& folder, const fs::path& p, const std::string& bytes)
{
    // Cleared first so that the reason reported below cannot be a leftover from an earlier,
    // unrelated call.
    errno = 0;
    const bool folderOk = EnsureFolder(folder);
    if (folderOk && WriteFileReplacing(wxString::FromUTF8(p.string()), bytes))
        return true;
    // A failed folder takes the fixed text, since errno says nothing reliable about the error_code
    // calls in EnsureFolder.
    const wxString reason = folderOk && errno ? wxString(strerror(errno)) : wxString(_("the folder cannot be made"));
    LogMessage(0x11, "Import: cannot create file %s: %s", p.string().c_str(), reason.utf8_str().data());
    PrintForTheList(wxString::Format(_("The imported file %s could not be written: %s"),
                                     wxString::FromUTF8(p.string()), reason));
    return false;
}

// symlink_status looks at the link itself, so a symbolic link is removed and its target stays.
// Directories are left alone, and errors are ignored because a missing file is already the wanted
// result.
void RemoveFile(const fs::path& p)
{
    std::error_code ec;
    if (fs::is_regular_file(fs::symlink_status(p, ec)) || fs::is_symlink(fs::symlink_status(p, ec)))
        fs::remove(p, ec);
}

// Appends the lines of an "appending" section by key: an entry whose key the
// target already has replaces that line, so that imported values take
// effect; other lines are appended.
void MergeSectionLines(ParaFile& importFile, ParaFile& target)
{
    // NextEntry gives an empty string at the end, so an empty line inside the section ends the
    // merge too.
    for (wxString line = importFile.NextEntry(); !line.empty(); line = importFile.NextEntry()) {
        if (line.Find('=') == wxNOT_FOUND)
            target.AddLine(line);
        else
            target.SetEntry(KeyOf(line), ValueOf(line));
    }
}

// The folder texts an import brings, checked: folders outside the parameter
// folder only with the operator's consent.
void CheckImportedFolders(const wxString& oldMacroDir, const wxString& oldIconDir, ParaImportQuestions* q)
{
    // The table below holds references to the live settings, so putting back an old folder changes
    // GeneralParams directly. The old texts must be copies taken before the import overwrote them.
    GeneralParams& gp = GetGeneralParams();
    struct Item {
        const char* what;
        wxString& value;
        const wxString& old;
    } items[] = {{"MacroDir", gp.MacroDir, oldMacroDir}, {"IconDir", gp.IconDir, oldIconDir}};
    for (Item& it : items) {
        // An unchanged folder passes without a question even when it lies outside, because it was
        // already in use before the import.
        if (it.value == it.old || IsInsideParameterDir(it.value))
            continue;
        const wxString abs = Paths::ResolveConfigPath(it.value);
        // With no question object the test fails and the old folder is restored, which is how the
        // start-up import refuses foreign folders.
        if (q && q->ConfirmForeignFolder(it.what, abs))
            continue;
        LogMessage(0x12, "Import: %s %s lies outside the parameter folder, kept %s", it.what,
                   abs.utf8_str().data(), it.old.utf8_str().data());
        it.value = it.old;
    }
}

} // namespace

wxString ParaSectionName(int bit)
{
    for (const SectionInfo& s : kSections)
        if (s.bit == bit)
            return s.name;
    return wxString();
}

int ParaSectionMask(const wxString& name)
{
    for (const SectionInfo& s : kSections)
        if (name == s.name)
            return s.bit;
    return 0;
}

void SetParaVariablesView(ParaVariablesView view) { g_variablesView.store(view); }

void RegisterParaSection(int bit, ParaSectionOwner owner)
{
    std::lock_guard<std::mutex> lock(g_ownersLock);
    // Registering a bit again replaces its earlier owner.
    Owners()[bit] = std::move(owner);
}

void UnregisterParaSection(int bit)
{
    std::lock_guard<std::mutex> lock(g_ownersLock);
    Owners().erase(bit);
}

bool IsParaSectionRegistered(int bit)
{
    std::lock_guard<std::mutex> lock(g_ownersLock);
    return Owners().count(bit) != 0;
}

// Compares whole path components after resolving links and "..", so with the base "/cfg" the
// folder "/cfg/macros" is inside while "/cfg2" and "/cfg/../x" are not. A path that cannot be
// resolved counts as outside.
bool IsInsideParameterDir(const wxString& folder)
{
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(ToPath(Paths::GetParameterDir()), ec);
    if (ec)
        return false;
    const fs::path p = fs::weakly_canonical(ToPath(Paths::ResolveConfigPath(folder)), ec);
    if (ec)
        return false;
    auto b = base.begin();
    auto i = p.begin();
    for (; b != base.end(); ++b, ++i) {
        if (b->empty() && std::next(b) == base.end())
            break; // trailing separator of the base
        // Running out of components means the folder lies above the base, for example "/a" against
        // "/a/b".
        if (i == p.end() || *i != *b)
            return false;
    }
    return true;
}

// Adds one backslash when the line is any number of backslashes, including none, followed by "[".
// So "[A]" becomes "\[A]" and "\[A]" becomes "\\[A]", while "\x" stays. Covering lines that are
// already escaped keeps the step reversible.
wxString EscapeMacroLine(const wxString& line)
{
    size_t i = 0;
    while (i < line.length() && line[i] == '\\')
        ++i;
    if (i < line.length() && line[i] == '[')
        return "\\" + line;
    return line;
}

// Takes off exactly one backslash, the inverse of EscapeMacroLine: "\\[A]" gives "\[A]" and "\[A]"
// gives "[A]". A plain "[A]" has no backslash and is left unchanged. Change the two functions
// together.
wxString UnescapeMacroLine(const wxString& line)
{
    size_t i = 0;
    while (i < line.length() && line[i] == '\\')
        ++i;
    if (i > 0 && i < line.length() && line[i] == '[')
        return line.Mid(1);
    return line;
}

// --- export -------------------------------------------------------------------

void ExportMacroFiles(ParaFile& file)
{
    const wxString folder = Paths::GetMacroDir();
    wxDir dir;
    // A missing folder is not an error; the export then simply has no macro sections.
    if (!wxDir::Exists(folder) || !dir.Open(folder))
        return;
    wxString name;
    for (bool ok = dir.GetFirst(&name, "*.txt", wxDIR_FILES); ok; ok = dir.GetNext(&name)) {
        wxString text;
        if (!ReadTextFileAuto(wxFileName(folder, name).GetFullPath(), text))
            continue;
        // Lines as a text file counts them: a final line end adds no line.
        std::vector<wxString> lines = SplitLines(text);
        // Each macro file gets its own section of the same name, so a reader has to handle
        // "Macros" many times over.
        file.WriteSection("Macros");
        file.SetEntry("Filename", name);
        // The import reads exactly this many entries, so the number must match the lines added
        // below, empty ones included.
        file.SetEntry("NumLines", wxString::Format("%ld", static_cast<long>(lines.size())));
        for (const wxString& l : lines)
            file.AddLine(EscapeMacroLine(l));
    }
}

void ExportIconFiles(ParaFile& file)
{
    const wxString folder = Paths::GetIconDir();
    wxDir dir;
    if (!wxDir::Exists(folder) || !dir.Open(folder))
        return;
    // The patterns match those ClearFolder uses for images; a new image type has to be added in
    // both places.
    for (const char* pattern : {"*.png", "*.jpg"}) {
        wxString name;
        for (bool ok = dir.GetFirst(&name, pattern, wxDIR_FILES); ok; ok = dir.GetNext(&name)) {
            std::string bytes;
            if (!ReadFileBytes(wxFileName(folder, name).GetFullPath(), bytes))
                continue;
            file.WriteSection("Icons");
            file.SetEntry("Filename", name);
            file.SetEntry("Filesize", wxString::Format("%d", static_cast<int>(bytes.size())));
            // Writes 32 bytes, or 64 hex digits, per line. A file of 70 bytes gives lines of 32,
            // 32 and 6 bytes. ImportIconFile counts its lines by the same 32, so the two must
            // agree.
            for (size_t pos = 0; pos < bytes.size(); pos += 32) {
                wxString hex;
                size_t end = std::min(bytes.size(), pos + 32);
                for (size_t k = pos; k < end; ++k)
                    hex += FormatHex(static_cast<unsigned char>(bytes[k]), 2);
                file.AddLine(hex);
            }
        }
    }
}

bool ExportParameters(const wxString& path, int mask)
{
    const fs::path target = ToPath(path);
    std::random_device rd;
    // The building file sits in the target's own folder, so the final rename stays within one file
    // system. The random suffix keeps parallel or abandoned exports from sharing a name.
    const wxString tmp = wxString::FromUTF8(target.string() + ".part" + std::to_string(rd() % 1000000));
    ParaFile file(2);
    if (!file.Create(tmp))
        return false;

    GeneralParams& gp = GetGeneralParams();
    MachineParams& mp = GetMachineParams();
    for (const SectionInfo& s : kSections) {
        if (!(mask & s.bit))
            continue;
        switch (s.bit) {
        case PARA_MACHINE:
            file.WriteSection(s.name);
            // PARA_MODULES decides whether the controller address is written, so an export without
            // that bit can be passed on without tying the receiver to this controller.
            gp.Write(file, (mask & PARA_MODULES) != 0);
            GetAxisConfig().Save(file);
            mp.WriteAxes(file);
            break;
        case PARA_OFFSETS:
            file.WriteSection(s.name);
            mp.WriteOffsets(file);
            break;
        case PARA_TOOLS:
            file.WriteSection(s.name);
            // The table saves itself into the file it is given (here the
            // export file in its building place).
            GetToolTable().Save(file);
            break;
        case PARA_MACROS:
            // No WriteSection here: the macro and icon exporters open one section per file
            // themselves, and none when there are no files.
            ExportMacroFiles(file);
            break;
        case PARA_ICONS:
            ExportIconFiles(file);
            break;
        case PARA_VARIABLES:
            // The shared variables as the real machine's view holds them.
            file.WriteSection(s.name);
            if (ParaVariablesView view = g_variablesView.load())
                view().SaveVars(file);
            break;
        default: {
            ParaSectionOwner owner;
            // Tested before WriteSection, so a section without a writer leaves no empty header
            // behind.
            if (!FindOwner(s.bit, owner) || !owner.save) {
                LogMessage(0x12, "Export: no owner of section %s, left out", s.name);
                break;
            }
            file.WriteSection(s.name);
            owner.save(file, mask);
            break;
        }
        }
    }

    std::error_code ec;
    // Until this succeeds the target has not been touched, so a failure only has to remove the
    // building file.
    if (!file.Write()) {
        file.Close();
        fs::remove(ToPath(tmp), ec);
        return false;
    }
    // Closed before the rename, since Windows generally refuses to rename a file that is still
    // open.
    file.Close();
    fs::rename(ToPath(tmp), target, ec);
    if (ec) {
        LogMessage(0x11, "Export: cannot replace %s", path.utf8_str().data());
        fs::remove(ToPath(tmp), ec);
        return false;
    }
    return true;
}

// --- import -------------------------------------------------------------------

void ClearFolder(const wxString& folder)
{
    wxDir dir;
    if (!wxDir::Exists(folder) || !dir.Open(folder))
        return;
    // Names are collected first and deleted afterwards, so the directory does not change while it
    // is being enumerated.
    std::vector<wxString> names;
    // All three patterns apply whichever folder is given. When macros and icons share a folder,
    // clearing for one kind removes the other as well.
    for (const char* pattern : {"*.txt", "*.png", "*.jpg"}) {
        wxString name;
        for (bool ok = dir.GetFirst(&name, pattern, wxDIR_FILES); ok; ok = dir.GetNext(&name))
            names.push_back(name);
    }
    for (const wxString& name : names)
        RemoveFile(ToPath(wxFileName(folder, name).GetFullPath()));
    LogMessage(0x13, "ClearDirectory %s: %d files deleted", folder.utf8_str().data(), static_cast<int>(names.size()));
}

bool ImportMacroFile(ParaFile& file)
{
    const wxString folder = Paths::GetMacroDir();
    wxString name;
    int count = 0;
    if (!ReadFileHeader(file, folder, "NumLines", name, count))
        return false;
    const fs::path p = ToPath(wxFileName(folder, name).GetFullPath());
    // A count of zero or less is a request to delete the named file, and it reports success even
    // when the file did not exist.
    if (count <= 0) {
        RemoveFile(p);
        return true;
    }
    // Lines missing from the section become empty lines; a count beyond the
    // lines of the whole file can only be padding and is cut there.
    count = std::min<long long>(count, static_cast<long long>(file.GetLineCount()));
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        // Entries are taken by count, not up to an empty string, because an empty line is valid
        // macro content.
        bytes += UnescapeMacroLine(file.NextEntry()).utf8_string();
        bytes += "\r\n";
    }
    return WriteImportedFile(folder, p, bytes);
}

bool ImportIconFile(ParaFile& file)
{
    const wxString folder = Paths::GetIconDir();
    wxString name;
    int size = 0;
    if (!ReadFileHeader(file, folder, "Filesize", name, size))
        return false;
    const fs::path p = ToPath(wxFileName(folder, name).GetFullPath());
    if (size <= 0) {
        RemoveFile(p);
        return true;
    }
    // Filesize sets how many lines are read, the lines themselves give the bytes: 70 runs through
    // 70, 38 and 6, so three lines.
    std::string bytes;
    // Every line gives at most 32 bytes; no more lines than the file holds.
    size_t lines = 0;
    for (int remaining = size; remaining > 0 && lines < file.GetLineCount(); remaining -= 32, ++lines) {
        wxString line = file.NextEntry();
        // Two digits make one byte, so 12 characters give 6 bytes and an odd last digit is
        // dropped. Anything over 65 characters is cut to 32 bytes, which keeps an overlong line
        // from adding more than its share.
        size_t n = line.length() > 65 ? 32 : line.length() / 2;
        for (size_t k = 0; k < n; ++k)
            bytes += static_cast<char>(ParseHex(line.Mid(2 * k, 2)));
    }
    return WriteImportedFile(folder, p, bytes);
}

void CopySectionLines(ParaFile& importFile, ParaFile& target)
{
    for (wxString line = importFile.NextEntry(); !line.empty(); line = importFile.NextEntry())
        target.AddLine(line);
}

bool ImportParameterFile(const wxString& path, int mask, int& importedMask, ParaImportQuestions* questions)
{
    GeneralParams& gp = GetGeneralParams();
    MachineParams& mp = GetMachineParams();
    // The operator is asked only when the mask wants modules and hardware is configured. A refusal
    // drops just that bit; if it was the only one, the mask becomes 0 and the import ends with
    // false.
    if ((mask & PARA_MODULES) && gp.HasControllerHardware() && questions &&
        !questions->ConfirmModuleAddresses())
        mask &= ~PARA_MODULES;
    if (mask == 0)
        return false;

    ParaFile file(1);
    if (!file.OpenPath(path))
        return false;

    for (wxString name = file.NextSection(); !name.empty(); name = file.NextSection()) {
        const int bit = ParaSectionMask(name);
        // The I/O mapping section is also visited when only PARA_MODULES is wanted, because its
        // owner loads the module list from there. The owner gets the mask and can tell the two
        // cases apart.
        if (bit == 0 || !((mask & bit) || (bit == PARA_IOMAPPING && (mask & PARA_MODULES))))
            continue;
        importedMask |= bit;
        LogMessage(0x13, "Import section %s", name.utf8_str().data());
        switch (bit) {
        case PARA_MACHINE: {
            // Copies, taken before gp.Read replaces the folders, so that CheckImportedFolders has
            // something to go back to.
            const wxString oldMacroDir = gp.MacroDir;
            const wxString oldIconDir = gp.IconDir;
            GetAxisConfig().Load(file);
            mp.ReadAxes(file);
            // The controller address travels with the module addresses and
            // is taken only when they are.
            gp.Read(file, (mask & PARA_MODULES) != 0);
            // Has to run before gp.Write, otherwise a refused folder would already be stored in
            // the parameter table.
            CheckImportedFolders(oldMacroDir, oldIconDir, questions);
            GetAxisConfig().Save(ParameterTableFile);
            mp.WriteAxes(ParameterTableFile);
            gp.Write(ParameterTableFile, true);
            ParameterTableFile.Write();
            GetAxisConfig().Load(file);
            break;
        }
        case PARA_TOOLS:
            GetToolTable().Load(file);
            GetToolTable().Save(ToolTableFile);
            break;
        case PARA_OFFSETS:
            mp.ReadOffsets(file);
            // Offsets share ParameterTableFile with the machine parameters, so they are written
            // into the existing table without clearing it.
            mp.WriteOffsets(ParameterTableFile);
            ParameterTableFile.Write();
            break;
        case PARA_MACROS:
            ImportMacroFile(file);
            break;
        case PARA_ICONS:
            ImportIconFile(file);
            break;
        case PARA_VARIABLES:
            // The pointer is loaded once, so loading and saving go through the same view even if
            // another is installed meanwhile.
            if (ParaVariablesView view = g_variablesView.load()) {
                view().LoadVars(file);
                view().SaveVars(VariableTableFile);
            }
            break;
        default: {
            ParaSectionOwner owner;
            if (!FindOwner(bit, owner) || !owner.load) {
                LogMessage(0x12, "Import: no owner of section %s, passed over", name.utf8_str().data());
                break;
            }
            // The owner may report more than its own bit, such as PARA_MODULES, so the result is
            // ORed in.
            importedMask |= owner.load(file, mask);
            break;
        }
        }
    }
    file.Close();
    return true;
}

void ImportAllParameters(const wxString& path)
{
    ParaFile file(1);
    if (!file.OpenPath(path))
        return;

    struct Target {
        int bit;
        ParaFile* file;
        bool empty; // false: merged by key into the existing lines
    };
    // Two sections share ParameterTableFile. The machine section clears it and the offsets are
    // merged, so the machine section has to come first in the file, as the export order has it; in
    // reverse order the clearing would drop the imported offsets.
    const Target targets[] = {
        {PARA_MACHINE, &ParameterTableFile, true}, {PARA_OFFSETS, &ParameterTableFile, false},
        {PARA_TOOLS, &ToolTableFile, true},        {PARA_HOTKEYS, &HotkeysFile, true},
        // "GuiSettings.txt" also holds keys that no section carries (the
        // drawing import's and the cameras' settings): merged, never emptied.
        {PARA_GUI, &GuiSettingsFile, false},       {PARA_VARIABLES, &VariableTableFile, true},
        {PARA_IOMAPPING, &MappingTableFile, true}, {PARA_LOGIC, &LogicArrayFile, true},
        {PARA_MODBUS, &ModbusTableFile, true},     {PARA_PITCH, &SpindleMappingFile, true},
        {PARA_IMPORTFILTER, &GuiSettingsFile, false},
    };

    for (wxString name = file.NextSection(); !name.empty(); name = file.NextSection()) {
        const int bit = ParaSectionMask(name);
        LogMessage(0x13, "ImportAll section %s", name.utf8_str().data());
        if (bit == PARA_MACROS) {
            ImportMacroFile(file);
            continue;
        }
        if (bit == PARA_ICONS) {
            ImportIconFile(file);
            continue;
        }
        // The import filter's keys go in through their owner, as in the
        // interactive import: its complete key set is written, keys the file
        // lacks with the values the owner derives (the layer entries take
        // the imported globals and the time of the import).
        if (ParaSectionOwner owner; bit == PARA_IMPORTFILTER && FindOwner(bit, owner) && owner.load) {
            owner.load(file, PARA_ALL);
            continue;
        }
        // An import filter section with no registered loader also gets here and is merged by its
        // table row. Unknown sections have bit 0, match no row and are skipped.
        const Target* t = nullptr;
        for (const Target& x : targets)
            if (x.bit == bit)
                t = &x;
        if (!t)
            continue;

        if (bit == PARA_MACHINE) {
            // Folders outside the parameter folder are refused here (nobody
            // to ask at start): the stored folders stay, and so do their
            // lines in the copied section.
            GeneralParams& gp = GetGeneralParams();
            // Saved before the setters run, as the fallback for a folder that the check refuses.
            const wxString oldMacroDir = gp.MacroDir;
            const wxString oldIconDir = gp.IconDir;
            wxString dir;
            if (file.ReadText("MacroDir", &dir))
                Paths::SetMacroDir(dir);
            if (file.ReadText("IconDir", &dir))
                Paths::SetIconDir(dir);
            CheckImportedFolders(oldMacroDir, oldIconDir, nullptr);
            // Escaped as copies: the table needs each value on one line, while the settings in
            // memory keep the plain text.
            wxString macroDir = gp.MacroDir;
            wxString iconDir = gp.IconDir;
            EscapeNewlines(macroDir);
            EscapeNewlines(iconDir);
            ParameterTableFile.Clear();
            for (wxString line = file.NextEntry(); !line.empty(); line = file.NextEntry()) {
                // KeyOf returns a line without "=" whole, so a bare "MacroDir" would match as a
                // key. The extra Find test lets such a line be copied unchanged.
                const wxString key = KeyOf(line);
                if (key == "MacroDir" && line.Find('=') != wxNOT_FOUND)
                    ParameterTableFile.AddLine("MacroDir=" + macroDir);
                else if (key == "IconDir" && line.Find('=') != wxNOT_FOUND)
                    ParameterTableFile.AddLine("IconDir=" + iconDir);
                else
                    ParameterTableFile.AddLine(line);
            }
        } else if (t->empty) {
            // Clearing first means that keys missing from the imported section disappear from the
            // table instead of keeping their old values.
            t->file->Clear();
            CopySectionLines(file, *t->file);
        } else {
            MergeSectionLines(file, *t->file);
        }
        // Written after every section, so a table shared by two sections is stored twice and an
        // import that stops midway keeps the sections already done.
        t->file->Write();
    }
    file.Close();
}
