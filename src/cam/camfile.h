// File helpers of the importers: a program is written through a temporary
// file in the target's folder that replaces (or, where an existing file must
// never be replaced, is linked to) the target only once it is complete, so a
// failed write leaves nothing behind and never half a program.  The per-user
// folder for converted programs when the input's folder is not writable is
// private (mode 0700, owned by the user, no symbolic link).
// Plain functions; any thread, no shared state.
#pragma once
#include <string>
#include <wx/string.h>

// Whether Commit waits until the data is on the disk before the file takes
// its name.  A program that is made again from its source whenever it is
// needed (a converted program, rebuilt on every load) does without; what
// the operator keeps as their program waits.
enum class FileSync { Durable, Skip };

// A file written in pieces that appears under its name only on Commit; an
// uncommitted writer removes its temporary file when destroyed.  Open
// removes the temporaries of the folder that a killed writer left (hidden
// ".qvtmp-" files of this user, untouched for an hour).
class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // replace false: Commit fails when `path` exists by then.
    bool Open(const std::string& path, bool replace, FileSync sync = FileSync::Durable);
    bool Write(const char* data, size_t size);
    bool Write(const std::string& text) { return Write(text.data(), text.size()); }
    bool Commit();
    const std::string& Error() const { return m_error; }

private:
    void Fail(const std::string& what);
    std::string m_path, m_tmp, m_error;
    int m_fd = -1;
    bool m_replace = true;
    FileSync m_sync = FileSync::Durable;
    bool m_ok = false;
};

// Writes `text` to `path`.  replace false: fails when `path` exists (the
// existing file is kept).  On failure *error (when given) holds the reason
// and no file of the write is left.
bool WriteFileAtomic(const std::string& path, const std::string& text, bool replace, std::string* error = nullptr,
                     FileSync sync = FileSync::Durable);

// The operator's text for a program that could not be written: the file's
// name and the system's reason.
std::string ProgramNotWrittenText(const std::string& path, const std::string& reason);

// The programs the drawing importers wrote, each with the size and a digest
// of its content as written ("ImportedPrograms.txt" in the user data
// folder), so that an import tells its own output, which it replaces freely,
// from a file that was edited since or that it never wrote.
bool IsOwnProgramAsWritten(const std::string& path);
// Notes `path` as written in that record; false, with the reason in *error
// when given, when the record could not be written (the next import then
// keeps a copy of the program).
bool NoteOwnProgram(const std::string& path, std::string* error = nullptr);
// Before an import replaces `path`: an existing file that is not the
// importers' own output as written is kept under a free name beside it
// (<path>.bak, <path>.bak2, ...), named in *copy (empty when nothing needed
// keeping).  False when no copy could be made: *error says why, and the
// file must not be replaced.
bool KeepForeignProgram(const std::string& path, std::string* copy, std::string* error);

// The private folder below the temporary folder, created when missing;
// empty when it cannot be made safe (exists but is a link, foreign or open
// to others).
std::string UserTempDir();

// The converted-program name of an input: <folder>/<base>.converted beside
// it, or in UserTempDir() when the input's folder is not writable; empty
// when neither is possible.
wxString ConvertedFileName(const wxString& input);
