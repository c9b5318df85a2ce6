// Parameter files: text files of "name=value" lines held in memory.
//
// A ParaFile keeps the whole file as a list of lines, each with the line
// ending it was read with (LF, CR LF, CR or none for a last line without
// one).  Callers look entries up by name, change or append them in memory
// and write the whole file back with Write(), which always writes UTF-8
// without a byte-order mark through a temporary file that replaces the old
// one, so a failed write never leaves a half-written file.
//
// Line kinds: an entry "name=value" (the name is everything before the first
// '=', nothing is trimmed; a line without '=' is a name with an empty
// value), a section header "[name]" (first character '[', last ']', only in
// export and import files), or anything else, which is kept as it is.
// Names compare exactly; when several lines carry one name, the first in the
// searched range wins.  A key index makes every lookup a hash look-up.
//
// Modes: 0 find and replace (configuration files; lookups cover the whole
// file, SetEntry replaces the first line of the name or appends), 1 read
// only (import files; SetEntry and RemoveEntry do nothing), 2 append
// (export files; SetEntry always appends).  In modes 1 and 2 lookups cover
// the current section only: from the line after its header (or the first
// line, before any section was entered) up to the next line that begins
// with '['.
//
// Threads: the configuration files are shared by the GUI thread and the
// machine worker thread.  Every operation takes the object's own (recursive)
// lock, so single calls never race.  A caller that needs several calls to
// act as one (empty the file, then write every entry anew; read-modify-write
// of a value) holds Lock() around them.
#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <wx/string.h>
#include <wx/textbuf.h>

// Key builders: "name_03", "inRegister_03" / "outRegister_03", "#100".
wxString IndexedKey(const char* name, int index);
wxString IoIndexedKey(bool output, const char* name, int index);
wxString VarKey(int number);

// Text values: every LF becomes backslash + "n" (and back).  Both change
// `text` in place and return the result.
wxString EscapeNewlines(wxString& text);
wxString UnescapeNewlines(wxString& text);

// Integer value form: like strtol base 10 (leading blanks, optional sign,
// digits up to the first other character, no digits give 0), clamped to
// the 32-bit range.
int ParaFileParseInt(const wxString& text);

// The process-wide start-up-done flag (set once through
// Parameters::SetStartupDone after the configuration has been loaded).
void SetParaFileStartupDone(bool done);
bool IsParaFileStartupDone();

// Decoding and encoding of parameter files, exposed for tests and tools:
// `bytes` in any supported encoding to lines with their endings, and back
// to UTF-8 bytes.
struct ParaFileLine {
    wxString text;
    wxTextFileType type;
};
std::vector<ParaFileLine> DecodeParaFileBytes(const std::string& bytes);
std::string EncodeParaFileLines(const std::vector<ParaFileLine>& lines);

class ParaFile {
public:
    enum { FindReplace = 0, ReadOnly = 1, Append = 2 };

    explicit ParaFile(int mode);
    // A dirty file is written (with a warning in the log).
    virtual ~ParaFile();
    ParaFile(const ParaFile&) = delete;
    ParaFile& operator=(const ParaFile&) = delete;

    // --- opening and closing -------------------------------------------
    // Opens the configuration file `name` of the parameter folder: true when
    // it existed and was read, false when it was created new and empty.
    // When it can neither be read nor created, the "Fatal error" box is shown
    // with the path and the system's reason, and the process ends at once
    // with exit status 1 (also when a termination signal comes while the box
    // is up).
    bool OpenFile(const char* name);
    // Reads the file at `path` and positions on the section `section`;
    // false (file closed) when the file can't be read or lacks the section.
    bool OpenAtSection(const wxString& path, const wxString& section);
    // Reads an existing file (encoding detected: byte-order mark, else UTF-8
    // when valid, else Windows-1252).  False when it can't be read.  A file
    // that is no such text (NUL or control bytes, damaged UTF-8) is read as
    // well as it goes, logged and shown in a box; its original bytes are
    // kept as "<name>.unreadable" before it is first written.  Cursor
    // and section end start at 0 (NextSection finds the first section).
    bool Open(const wxString& path);
    bool OpenPath(const wxString& path) { return Open(path); }
    // Creates a new, empty file at `path` and opens it; false when a file of
    // that name exists already or it can't be created.
    bool Create(const wxString& path);
    // A file that holds secrets: created, and every write leaves it, readable
    // by its owner only (mode 0600).  Set before the file is opened.
    void SetOwnerOnly(bool ownerOnly) { m_ownerOnly = ownerOnly; }
    // Writes a dirty file, then empties the buffer; the file counts as not
    // opened.
    void Close();
    bool IsOpened() const;
    // Whether the file exists on disk.
    bool Exists() const;
    wxString GetName() const;

    // --- sections and entries --------------------------------------------
    // The next section header at or after the current section end; cursor
    // and section then cover that section.  Empty when there is none.
    wxString NextSection();
    // The raw line at the cursor, which moves on; empty at the section end.
    wxString NextEntry();
    // Line index of the first entry `name` in the searched range, or -1.
    int FindEntry(const wxString& name);
    // The text after the first '=' of the found line; false (value
    // untouched) when there is none.
    bool GetEntry(const wxString& name, wxString& value);
    // Mode 0: replace the first line of that name (its ending stays) or
    // append; mode 2: append; mode 1: nothing.  Sets dirty unless mode 1.
    void SetEntry(const wxString& name, const wxString& value);
    // Mode 0 only: removes the first line of that name.
    void RemoveEntry(const wxString& name);
    void RemoveIndexedEntry(const char* name, int index);
    // Mode 2 only: appends the header line "[name]".
    void WriteSection(const wxString& name);

    // Writes the whole buffer; true on success (dirty cleared).  On failure
    // the old file stays as it was, the buffer stays dirty and the failure is
    // logged.
    bool Write();
    // The system's reason of the last failed Write (empty after a
    // successful one).
    wxString GetWriteError() const;
    // Keeps what the file holds on disk beside it, under the first free name
    // of "<name>.unreadable", "<name>.unreadable-2", ... (the rights as for
    // an undecodable original); the name kept in `keptAs`.  False when the
    // file cannot be read or the copy cannot be written.
    bool KeepCopyAside(wxString* keptAs);
    int GetMode() const { return m_mode; }
    bool IsDirty() const;
    // Process-wide; logs only (the files are flushed by Write already).
    static void SyncFile();

    // --- the lines themselves ----------------------------------------------
    size_t GetLineCount() const;
    wxString GetLine(size_t index) const;
    wxTextFileType GetLineType(size_t index) const;
    // Program-added lines end with CR LF.
    void AddLine(const wxString& text, wxTextFileType type = wxTextFileType_Dos);
    void InsertLine(const wxString& text, size_t index, wxTextFileType type = wxTextFileType_Dos);
    void RemoveLine(size_t index);
    void SetLine(size_t index, const wxString& text);
    // Empties the buffer (the file stays open; dirty is not changed).
    void Clear();

    // Holds this file's lock for a sequence of calls.
    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock<std::recursive_mutex>(m_lock); }

    // --- typed accessors -----------------------------------------------------
    // Writers go through SetEntry; readers through GetEntry and return true
    // when the entry exists, leaving the output untouched otherwise.
    void WriteInt(const char* name, int value);
    bool ReadInt(const char* name, int* value);
    // A count of indexed entries: as ReadInt, but since every entry needs a
    // line of its own, a count beyond the file's lines (a damaged file) is
    // refused with a log line and the line count is given instead; a negative
    // count gives 0.  Readers loop up to it without looking for billions of
    // entries that cannot be there.
    bool ReadCount(const char* name, int* count);
    void WriteBool(const char* name, bool value);
    bool ReadBool(const char* name, bool* value);
    // Doubles: 9 decimals, trailing zeros cut, '.' as the separator; a
    // magnitude beyond 4294967295 is written in full (never as "OVFL").
    void WriteDouble(const char* name, double value);
    bool ReadDouble(const char* name, double* value);
    // Texts: line breaks stored as backslash + "n".
    void WriteText(const char* name, const wxString& value);
    bool ReadText(const char* name, wxString* value);
    void WriteString(const char* name, const wxString& value);
    bool ReadString(const char* name, wxString* value);

    void WriteIndexedInt(const char* name, int index, int value);
    bool ReadIndexedInt(const char* name, int index, int* value);
    bool ReadIndexedBool(const char* name, int index, bool* value);
    void WriteIndexedDouble(const char* name, int index, double value);
    bool ReadIndexedDouble(const char* name, int index, double* value);
    void WriteIndexedString(const char* name, int index, const wxString& value);
    bool ReadIndexedString(const char* name, int index, wxString* value);

    void WriteIoInt(bool output, const char* name, int index, int value);
    bool ReadIoInt(bool output, const char* name, int index, int* value);
    bool ReadIoBool(bool output, const char* name, int index, bool* value);
    void WriteIoDouble(bool output, const char* name, int index, double value);
    bool ReadIoDouble(bool output, const char* name, int index, double* value);
    // Written unchanged; read with backslash + "n" turned into line breaks.
    void WriteIoString(bool output, const char* name, int index, const wxString& value);
    bool ReadIoString(bool output, const char* name, int index, wxString* value);

    // name_00 .. name_02 (name_03); readers stop with false at the first
    // missing element, the ones before it already stored.
    void WriteFloat3(const char* name, const float value[3]);
    bool ReadFloat3(const char* name, float value[3]);
    void WriteFloat4(const char* name, const float value[4]);
    bool ReadFloat4(const char* name, float value[4]);

    // "Axis#n" = the axis name of index `axisName` (0..27: "0", X .. W,
    // A1 .. Z3).  The reader stores 0 and returns false when the entry is
    // missing or names no axis.
    void WriteAxisLetter(int number, int axisName);
    bool ReadAxisLetter(int number, int* axisName);

private:
    // Write(); `translated`: the error text of a failure in the operator's
    // language (false in the destructor, which may run after the toolkit).
    bool WriteLines(bool translated);
    using Line = ParaFileLine;
    struct Chain {
        int first;
        int last;
    };
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::wstring_view s) const { return std::hash<std::wstring_view>()(s); }
    };
    struct KeyEq {
        using is_transparent = void;
        bool operator()(std::wstring_view a, std::wstring_view b) const { return a == b; }
    };

    static std::wstring_view KeyOf(const wxString& line);
    bool ReadFromDisk(const wxString& path);
    // Writes the kept original of an undecodable file beside it (the first
    // free name of "<name>.unreadable", "<name>.unreadable-2", ...); false
    // when it cannot, and then the file must not be written.
    bool KeepUndecodableOriginal();
    bool KeepBytesAside(const std::string& bytes, wxString* keptAs);
    void ResetState();
    void RebuildIndex();
    void Link(int index);
    void Unlink(int index);
    void ShiftIndex(int from, int delta);
    void AppendLine(const wxString& text, wxTextFileType type);
    int Lookup(std::wstring_view key);
    void SearchRange(int& begin, int& end);

    const int m_mode;
    mutable std::recursive_mutex m_lock;
    wxString m_path;
    bool m_opened = false;
    std::vector<Line> m_lines;
    int m_cursor = 0;
    int m_sectionStart = 0;
    int m_sectionEnd = 0;
    bool m_dirty = false;
    bool m_ownerOnly = false;   // mode 0600 (SetOwnerOnly)
    std::string m_undecodable;  // original bytes of a file that could not be decoded, until kept
    wxString m_writeError;      // the reason of the last failed Write

    // Key index: for every name the first and last line carrying it; lines
    // of one name are chained in ascending order through m_nextSame.
    std::unordered_map<std::wstring, Chain, KeyHash, KeyEq> m_index;
    std::vector<int> m_nextSame;
};
